// What the fuzz targets share: the process's program folder on tmpfs (the system's own code reads
// its files from there, as it does on a machine), the process clock scaled so that the system's waits
// pass at once, and a small reader that splits one input into the parts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pcfuzz {

// The program folder of this process: made once below /dev/shm (or the temporary folder) with the
// built pattern and template files of the default program folder, set as the program folder, and
// removed at exit. The process clock runs 10000 times fast from the first call on.
const std::filesystem::path& ProgramFolder();

// Writes bytes as a file of the program folder (rel in the system's form, "config\\x.ini"), making
// its folders; returns its path.
std::filesystem::path PutFile(std::string_view rel, std::string_view bytes);
void RemoveFile(std::string_view rel);

// The built default program folder (plug-ins, generated files) the targets load from.
std::filesystem::path BuiltProgramFolder();

// Every key of the settings file as it is now keeps its value through rewrite() (a line's layout may
// change: a key added to a section is written "k=v").
void CheckKeysKeptByRewrite(const std::filesystem::path& file, const std::function<void()>& rewrite);

// Splits an input: values taken from the front, the rest left as one block.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  std::uint8_t Byte() { return n_ == 0 ? 0 : (--n_, *p_++); }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // A block of at most max bytes whose length is the next byte (or two).
  std::string_view Block(std::size_t max) {
    std::size_t len = Byte();
    if (max > 255) len |= static_cast<std::size_t>(Byte()) << 8;
    if (len > max) len = max;
    return Take(len);
  }
  std::string_view Take(std::size_t len) {
    if (len > n_) len = n_;
    std::string_view s(reinterpret_cast<const char*>(p_), len);
    p_ += len;
    n_ -= len;
    return s;
  }
  std::string_view Rest() { return Take(n_); }
  std::size_t Left() const { return n_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace pcfuzz

class CGarnockVirtual;
namespace pcfuzz {
// A new reader of the print-file reader plug-in Garnock.so, loaded by name as the system loads it.
CGarnockVirtual* NewReader();
}  // namespace pcfuzz
