// Read-only files, file mappings and views, for readers that must never hold more than one window of
// a many-gigabyte file in memory.
//
// A mapping remembers the size it was made for; a view that would reach past it is refused instead of
// being mapped (on Linux a view past the end of a file maps and then kills the process with SIGBUS
// when touched). Views are made at the allocation granularity, 64 KiB by default; tests make it small
// so that window edges can be exercised with small files. Offsets need not be page-aligned: a view
// maps from the page below and points into it.
//
// Errors are results: a failed call returns false or an empty object and leaves LastError() set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

std::uint32_t AllocationGranularity();
// Tests only; 0 restores the default.
void SetAllocationGranularity(std::uint32_t bytes);

// A file opened for reading; others may keep writing to it (growing print files).
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  static std::optional<ReadOnlyFile> Open(const std::filesystem::path& path);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The current size in bytes, read anew; nullopt on failure.
  std::optional<std::uint64_t> Size() const;
  // Reads up to n bytes at offset; returns the count read (short at the end), or nullopt on failure.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, void* dst, std::size_t n) const;
  void Close();

 private:
  int fd_ = -1;
};

// A read-only mapping of the first Size() bytes of a file.
class FileMapping {
 public:
  FileMapping() = default;
  // Fails when the file is shorter than size, or size is 0.
  static std::optional<FileMapping> Create(const ReadOnlyFile& file, std::uint64_t size);

  std::uint64_t Size() const { return size_; }
  int Descriptor() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // borrowed from the file, which outlives its mappings
  std::uint64_t size_ = 0;
};

// A view of [offset, offset + length) of a mapping.
class MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Refused (nullopt, LastError EINVAL) when offset is not a multiple of the allocation granularity,
  // length is 0, or the view would pass the mapping's size.
  static std::optional<MappedView> Map(const FileMapping& mapping, std::uint64_t offset,
                                       std::size_t length);

  const std::uint8_t* Data() const { return data_; }
  std::size_t Length() const { return length_; }
  std::uint64_t Offset() const { return offset_; }
  void Unmap();

 private:
  void* base_ = nullptr;
  std::size_t baseLength_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  std::uint64_t offset_ = 0;
};

// Copies n bytes out of a mapped view. A file cut short under its view turns a touch of the lost pages
// into SIGBUS; here that ends the copy with false (LastError EIO) instead of the process. dst may
// then hold part of the bytes.
bool CopyFromView(void* dst, const std::uint8_t* src, std::size_t n);

}  // namespace platform
