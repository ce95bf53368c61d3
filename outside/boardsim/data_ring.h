// The board's print-data ring: byte storage of the ring size, allocated page by page as data lands, so
// that a ring of several 128 MiB units costs only what a test or a job actually streams into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace boardsim {

// The wrapping 32-bit sum of little-endian 32-bit words, fed in pieces: a word split across pieces is
// carried, and the reported value counts a pending partial word as if padded with zeros.
class WordSum {
 public:
  void Add(const std::uint8_t* data, std::size_t n);
  // Add of n bytes that also copies them to dst, in one pass over them.
  void AddCopy(std::uint8_t* dst, const std::uint8_t* data, std::size_t n);
  std::uint32_t Value() const;
  void Reset() { *this = WordSum(); }
  void Set(std::uint32_t value) {
    Reset();
    sum_ = value;
  }

 private:
  std::uint32_t sum_ = 0;
  std::uint32_t partial_ = 0;  // bytes of the unfinished word, in their places
  unsigned partialBytes_ = 0;
};

class DataRing {
 public:
  explicit DataRing(std::uint64_t size);

  std::uint64_t Size() const { return size_; }
  // Copies n bytes in at a ring offset, wrapping at the ring size.
  void Write(std::uint64_t offset, const std::uint8_t* data, std::size_t n);
  // Write that adds the bytes to sum as they are copied.
  void WriteSummed(std::uint64_t offset, const std::uint8_t* data, std::size_t n, WordSum& sum);
  // Copies n bytes out; bytes never written read as 0.
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const;
  // The word sum of n bytes from an offset (the pass checks of the print engine).
  std::uint32_t Sum(std::uint64_t offset, std::uint64_t n) const;

 private:
  static constexpr std::size_t kPageBytes = std::size_t{1} << 20;
  std::uint8_t* Page(std::uint64_t pageIndex);
  template <typename Copy>
  void WritePieces(std::uint64_t offset, const std::uint8_t* data, std::size_t n, Copy copy);

  std::uint64_t size_;
  std::vector<std::unique_ptr<std::uint8_t[]>> pages_;
};

}  // namespace boardsim
