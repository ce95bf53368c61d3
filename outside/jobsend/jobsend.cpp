// jobsend: the job sender of the main program's mailslot. Writes one message of the 296-byte layout
// (type at byte 0, the zero-terminated path in the 260 bytes from byte 1, the kind at byte 261, the rest
// zero) and sends it as one datagram. Exit status 0 when the message went, 1 on bad use, 2 when no
// program holds the slot.
//
//   jobsend [--type T] [--kind K] [--size N] [--slot NAME] [PATH]
//
// Type 0 (add a job, the default) needs PATH, which goes as given; kind defaults to 0 (a whole file).
// --size sends the first N bytes of the record, zero-padded past 296 (for short and long messages).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/mailslot.h"

namespace {

constexpr std::size_t kRecordSize = 296;
constexpr std::size_t kPathOffset = 1;
constexpr std::size_t kPathBytes = 260;
constexpr std::size_t kKindOffset = 261;
constexpr std::size_t kMaxSize = 65536;

std::optional<unsigned long> Number(const char* text, unsigned long max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v > max || text[0] == '-') return std::nullopt;
  return v;
}

int Usage() {
  std::cerr << "usage: jobsend [--type T] [--kind K] [--size N] [--slot NAME] [PATH]\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long type = 0;
  unsigned long kind = 0;
  std::size_t size = kRecordSize;
  std::string slot = "Lumvex_Mailslot";
  std::optional<std::string> path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::optional<unsigned long> n;
    if (a == "--slot" && i + 1 < argc) {
      slot = argv[++i];
    } else if ((a == "--type" || a == "--kind") && i + 1 < argc && (n = Number(argv[++i], 255))) {
      (a == "--type" ? type : kind) = *n;
    } else if (a == "--size" && i + 1 < argc && (n = Number(argv[++i], kMaxSize))) {
      size = *n;
    } else if (!a.starts_with("--") && !path) {
      path = a;
    } else {
      return Usage();
    }
  }
  if (type == 0 && !path) return Usage();
  if (path && path->size() >= kPathBytes) {
    std::cerr << "jobsend: the path is longer than " << kPathBytes - 1 << " bytes\n";
    return 1;
  }
  std::vector<std::uint8_t> record(std::max(size, kRecordSize), 0);
  record[0] = static_cast<std::uint8_t>(type);
  if (path) std::memcpy(record.data() + kPathOffset, path->data(), path->size());
  record[kKindOffset] = static_cast<std::uint8_t>(kind);
  if (!platform::MailslotSend(slot, record.data(), size)) {
    std::cerr << "jobsend: nobody holds the mailslot " << slot << " ("
              << std::strerror(static_cast<int>(platform::LastError())) << ")\n";
    return 2;
  }
  return 0;
}
