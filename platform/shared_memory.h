// Named shared memory between processes of one user (the log channel, the cleaning hand-over record):
// a POSIX shared-memory segment mapped whole, owner-only.
//
// A segment lives until it is removed, even when its creator crashes, so whoever creates one for a
// session removes an old one first (Remove, then Create) and readers never trust a segment's
// contents without checking them. Segments of another user are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  enum class Access { Read, ReadWrite };

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens an existing segment and maps all of it. nullopt (LastError set) when it does not exist
  // (ENOENT), is not ours (EACCES) or is still empty because its creator has not sized it (EAGAIN).
  static std::optional<SharedMemory> Open(std::string_view name, Access access);

  // Opens the segment, creating it zero-filled with size bytes when it is missing; *created tells
  // which. An existing segment keeps its own size (check Size()).
  static std::optional<SharedMemory> Create(std::string_view name, std::size_t size, bool* created = nullptr);

  // Removes the name; mappings that are open stay valid. False when there was nothing to remove.
  static bool Remove(std::string_view name);

  void* Data() { return data_; }
  const void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool IsOpen() const { return data_ != nullptr; }
  bool IsWritable() const { return writable_; }
  void Close();

 private:
  // Maps the whole segment behind fd and closes fd; an empty segment is sized first when asked.
  static std::optional<SharedMemory> MapDescriptor(int fd, bool writable, std::size_t sizeIfEmpty);

  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool writable_ = false;
};

}  // namespace platform
