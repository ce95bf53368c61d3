// Build-time generator of the feathering templates Template/tb11.tb to tb14.tb (1 bit per dot, 1020
// rows of 360 bytes) and tb21.tb to tb24.tb (2 bits, 1020 rows of 720 bytes), written into the
// program folder given as argv[1]. No template binary is checked in.
//
// A template pair splits the dots of a line between two passes: template 1 head keeps the pixels
// (x + y) even and its tail the odd ones; template 2 head keeps (x / 2 + y) even and its tail the
// rest. Head and tail of a pair are complementary, so each dot prints exactly once.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPixels = 2880;
constexpr int kRows = 1020;

std::vector<char> Make(int bits, int templ, bool head) {
  const int stride = kPixels * bits / 8;
  std::vector<char> out(static_cast<std::size_t>(kRows) * stride, 0);
  const unsigned mask = bits == 1 ? 1u : 3u;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kPixels; ++x) {
      const int phase = templ == 1 ? (x + y) & 1 : (x / 2 + y) & 1;
      if ((phase == 0) != head) continue;
      const int bit = x * bits;
      char& byte = out[static_cast<std::size_t>(y) * stride + bit / 8];
      byte = static_cast<char>(static_cast<unsigned char>(byte) | mask << (8 - bits - bit % 8));
    }
  }
  return out;
}

bool Write(const std::filesystem::path& path, const std::vector<char>& bytes) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Template";
  std::filesystem::create_directories(folder);
  // tbB1 template 1 tail, tbB2 template 1 head, tbB3 template 2 tail, tbB4 template 2 head.
  for (int bits = 1; bits <= 2; ++bits) {
    for (int n = 1; n <= 4; ++n) {
      const std::string name = "tb" + std::to_string(bits) + std::to_string(n) + ".tb";
      if (!Write(folder / name, Make(bits, n <= 2 ? 1 : 2, n % 2 == 0))) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
