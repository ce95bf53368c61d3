// Pieces the benchmark programs share: the realistic job file that the reader and pass benchmarks read,
// a data block of the streaming benchmarks, the memcpy bound of a chunked stream into a ring, and a
// program folder of the benchmark's own over the built libraries.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/prn_header.h"
#include "platform/program_folder.h"

namespace benchsupport {

// n bytes of print data whose every byte depends on its position.
inline std::vector<std::uint8_t> PatternBlock(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return v;
}

// A "vunt" job file of header h (in the temporary folder unless named), written once and kept for
// later runs (it is hundreds of megabytes). Every byte depends on its line and position.
inline std::filesystem::path JobFile(const _VUNT_Prn_Image_Info& h, std::filesystem::path path = {}) {
  if (path.empty()) path = std::filesystem::temp_directory_path() / "pc-bench-reader-job.prn";
  const std::uint64_t size = 64 + prn::ImageBytes(h).value();
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == size) return path;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint8_t header[64];
  prn::EncodeHeader(1, h, header);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<char> line(static_cast<std::size_t>(prn::BytesPerLineAllColours(h)));
  for (std::uint32_t y = 0; y < h.dwHeight; ++y) {
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>((y * 131 + i * 7) >> 3);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return path;
}

// The bound of a stream of `src` chunks into a ring of ringBytes: memcpy of the same bytes.
inline void MemcpyIntoRing(benchmark::State& state, const std::vector<std::uint8_t>& src,
                           std::size_t ringBytes) {
  const std::size_t chunk = src.size();
  std::vector<std::uint8_t> ring(ringBytes);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + chunk > ring.size()) at = 0;
    std::memcpy(ring.data() + at, src.data(), chunk);
    benchmark::DoNotOptimize(ring.data() + at);
    at += chunk;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

// The bound of reading a pass row by row: `lines` rows of lineBytes bytes copied from memory into a
// pass buffer, from a source twice the pass that the passes step through.
inline void MemcpyPassRows(benchmark::State& state, std::uint64_t lineBytes, std::uint32_t lines) {
  const std::uint64_t passBytes = lineBytes * lines;
  std::vector<std::uint8_t> source(passBytes * 2);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> pass(passBytes);
  std::uint32_t n = 0;
  for (auto _ : state) {
    const std::uint8_t* src = source.data() + (n++ % 8) * (passBytes / 8);
    std::uint8_t* dst = pass.data();
    for (std::uint32_t i = 0; i < lines; ++i, dst += lineBytes, src += lineBytes)
      std::memcpy(dst, src, lineBytes);
    benchmark::DoNotOptimize(pass.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * passBytes));
}

// A temporary program folder with the built libraries of `binDir` linked in and nothing else (no
// selector file, no settings), made the process's program folder while it lives; the logger's notes
// and the stand-ins' settings stay out of the build's program folder.
class LinkedProgramFolder {
 public:
  explicit LinkedProgramFolder(const std::filesystem::path& binDir) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "pc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(binDir, ec))
      if (e.path().extension() == ".so" || e.path().filename().string().find(".so.") != std::string::npos)
        fs::create_symlink(e.path(), path_ / e.path().filename(), ec);
    platform::OverrideProgramFolder(path_);
  }
  ~LinkedProgramFolder() {
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  LinkedProgramFolder(const LinkedProgramFolder&) = delete;
  LinkedProgramFolder& operator=(const LinkedProgramFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The default machine set-up of the program folder binDir (configuration, languages, patterns) into
// folder.
inline void CopyMachineSetUp(const std::filesystem::path& binDir, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* rel : {"Config.ini", "Language", "config", "system"})
    fs::copy(binDir / rel, folder / rel, fs::copy_options::recursive, ec);
  fs::create_symlink(binDir / "SpecialPRN", folder / "SpecialPRN", ec);
}

}  // namespace benchsupport
