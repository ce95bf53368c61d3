// Paged ring storage and the streaming word sum.
#include "outside/boardsim/data_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace boardsim {

void WordSum::Add(const std::uint8_t* data, std::size_t n) {
  std::size_t i = 0;
  while (partialBytes_ != 0 && i < n) {
    partial_ |= static_cast<std::uint32_t>(data[i++]) << (8 * partialBytes_);
    if (++partialBytes_ == 4) {
      sum_ += partial_;
      partial_ = 0;
      partialBytes_ = 0;
    }
  }
  // Whole words: native loads on a little-endian host, which the compiler turns into vector adds.
  std::uint32_t acc = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      std::uint32_t w;
      std::memcpy(&w, data + i, 4);
      acc += w;
    }
  } else {
    for (; i + 4 <= n; i += 4) {
      acc += static_cast<std::uint32_t>(data[i]) | static_cast<std::uint32_t>(data[i + 1]) << 8 |
             static_cast<std::uint32_t>(data[i + 2]) << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24;
    }
  }
  sum_ += acc;
  for (; i < n; ++i) {
    partial_ |= static_cast<std::uint32_t>(data[i]) << (8 * partialBytes_);
    ++partialBytes_;
  }
}

std::uint32_t WordSum::Value() const { return sum_ + partial_; }

DataRing::DataRing(std::uint64_t size) : size_(std::max<std::uint64_t>(size, 1)) {
  pages_.resize(static_cast<std::size_t>((size_ + kPageBytes - 1) / kPageBytes));
}

std::uint8_t* DataRing::Page(std::uint64_t pageIndex) {
  auto& page = pages_[static_cast<std::size_t>(pageIndex)];
  if (!page) page = std::make_unique<std::uint8_t[]>(kPageBytes);  // value-initialised: zeros
  return page.get();
}

void DataRing::Write(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
  offset %= size_;
  while (n > 0) {
    const std::uint64_t page = offset / kPageBytes;
    const std::uint64_t inPage = offset % kPageBytes;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({n, kPageBytes - inPage, size_ - offset}));
    std::memcpy(Page(page) + inPage, data, piece);
    data += piece;
    n -= piece;
    offset = (offset + piece) % size_;
  }
}

void DataRing::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  offset %= size_;
  while (n > 0) {
    const std::uint64_t page = offset / kPageBytes;
    const std::uint64_t inPage = offset % kPageBytes;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({n, kPageBytes - inPage, size_ - offset}));
    const auto& p = pages_[static_cast<std::size_t>(page)];
    if (p) {
      std::memcpy(out, p.get() + inPage, piece);
    } else {
      std::memset(out, 0, piece);
    }
    out += piece;
    n -= piece;
    offset = (offset + piece) % size_;
  }
}

std::uint32_t DataRing::Sum(std::uint64_t offset, std::uint64_t n) const {
  WordSum sum;
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(n, kPageBytes));
  while (n > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    Read(offset, buffer.data(), piece);
    sum.Add(buffer.data(), piece);
    offset += piece;
    n -= piece;
  }
  return sum.Value();
}

}  // namespace boardsim
