// lanthorn_send: sends a print file to the receiver the way a RIP does, in sections of the protocol, and
// reports what the receiver answers. Exit status: 0 the job landed, 1 bad use or file, 2 the receiver
// refused it (error number printed), 3 the receiver asked to stop (serial printed), 4 the link failed.
//
//   lanthorn_send [--address A] [--port P] [--serial N] [--name TEXT] [--pause-ms MS] [--wait-stop MS]
//                 FILE
//
// Address and port default to config/Lanthorn.ini of the program folder. --pause-ms waits between
// sections (a RIP still producing); --wait-stop keeps the link open that long after the job landed,
// for a stop of the finished job.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outside/lanthorn/protocol.h"
#include "outside/lanthorn/settings.h"

namespace {

using namespace lanthorn;

enum Exit { kLanded = 0, kBadUse = 1, kRefused = 2, kStopped = 3, kLinkFailed = 4 };

struct Options {
  std::string address;
  int port = -1;
  std::optional<std::uint32_t> serial;
  std::optional<std::string> name;
  int pauseMs = 0;
  int waitStopMs = 0;
  std::string file;
};

std::optional<long long> Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return std::nullopt;
  return v;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    std::optional<long long> n;
    if (a == "--address" && hasValue) {
      o.address = argv[++i];
    } else if (a == "--name" && hasValue) {
      o.name = argv[++i];
    } else if ((a == "--port" || a == "--serial" || a == "--pause-ms" || a == "--wait-stop") && hasValue &&
               (n = Number(argv[++i]))) {
      if (a == "--port" && *n <= 65535)
        o.port = static_cast<int>(*n);
      else if (a == "--serial" && *n <= 0xFFFFFFFFll)
        o.serial = static_cast<std::uint32_t>(*n);
      else if (a == "--pause-ms" && *n <= 3600000)
        o.pauseMs = static_cast<int>(*n);
      else if (a == "--wait-stop" && *n <= 3600000)
        o.waitStopMs = static_cast<int>(*n);
      else
        return false;
    } else if (!a.starts_with("--") && o.file.empty()) {
      o.file = a;
    } else {
      return false;
    }
  }
  return !o.file.empty();
}

int Connect(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The receiver's replies, gathered as they come.
class Replies {
 public:
  explicit Replies(int fd) : fd_(fd) {}

  // The next reply within waitMs (0: only what is there); nullopt when none came. Sets failed_ when the
  // link ended or spoke something that is no reply.
  std::optional<Reply> Next(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
      if (bytes_.size() >= kFrameHeaderSize + 4) {
        const auto reply = DecodeReply(std::span(bytes_.data(), kFrameHeaderSize + 4));
        if (!reply) return failed_ = true, std::nullopt;
        bytes_.erase(bytes_.begin(), bytes_.begin() + kFrameHeaderSize + 4);
        return reply;
      }
      if (failed_) return std::nullopt;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return std::nullopt;
      std::uint8_t chunk[256];
      const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) return failed_ = true, std::nullopt;
      bytes_.insert(bytes_.end(), chunk, chunk + n);
    }
  }
  bool Failed() const { return failed_; }

 private:
  int fd_;
  std::vector<std::uint8_t> bytes_;
  bool failed_ = false;
};

// What a reply means for this sender: an exit status, or nullopt to go on.
std::optional<int> Judge(const Reply& r, std::uint32_t serial) {
  if (r.type == kError) {
    std::printf("error %u\n", r.value);
    return kRefused;
  }
  if (r.type == kStop && r.value == serial) {
    std::printf("stop %u\n", r.value);
    return kStopped;
  }
  return std::nullopt;
}

int Send(const Options& o, int fd) {
  std::ifstream in(o.file, std::ios::binary);
  std::uint8_t header[prn::kLargestHeader] = {};
  in.read(reinterpret_cast<char*>(header), 4);
  if (in.gcount() != 4) return std::cerr << "lanthorn_send: " << o.file << " has no header\n", kBadUse;
  const int dialect = prn::DialectOf(ReadU32(header));
  const std::uint32_t headerSize = prn::HeaderSize(dialect);
  in.read(reinterpret_cast<char*>(header + 4), headerSize - 4);
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, header);
  const auto image = prn::ImageBytes(h);
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(o.file, ec);
  if (!in || !image || ec || fileSize != headerSize + *image) {
    std::cerr << "lanthorn_send: " << o.file << " is not a whole print file\n";
    return kBadUse;
  }
  const std::uint32_t serial = o.serial.value_or(static_cast<std::uint32_t>(std::time(nullptr)));
  const std::string name = o.name.value_or(std::filesystem::path(o.file).filename().string());
  const auto job = EncodeJob(serial, name, std::span(header, headerSize));
  if (!SendAll(fd, job.data(), job.size())) return kLinkFailed;

  Replies replies(fd);
  JobCheck check;
  check.header = h;
  check.rowBytes = prn::BytesPerLineAllColours(h);
  check.sectionCount = prn::SectionCount(h.dwHeight, kLinesPerSection);
  std::vector<std::uint8_t> data;
  for (std::uint32_t k = 0; k < check.sectionCount; ++k) {
    if (k > 0 && o.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.pauseMs));
    while (auto r = replies.Next(0)) {
      if (auto exit = Judge(*r, serial)) return *exit;
    }
    if (replies.Failed()) return kLinkFailed;
    data.resize(SectionDataBytes(check, k));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) return std::cerr << "lanthorn_send: " << o.file << " cannot be read\n", kBadUse;
    const auto head = EncodeSectionHeader(k, data.size());
    if (!SendAll(fd, head.data(), head.size()) || !SendAll(fd, data.data(), data.size())) break;
  }
  const auto end = EncodeFrame(kEnd, {});
  (void)SendAll(fd, end.data(), end.size());

  // The verdict: done, or why not (a refusal may also have cut the sending short above).
  while (auto r = replies.Next(60000)) {
    if (auto exit = Judge(*r, serial)) return *exit;
    if (r->type == kDone && r->value == serial) {
      std::printf("done %u\n", serial);
      std::fflush(stdout);
      while (auto late = replies.Next(o.waitStopMs)) {
        if (auto exit = Judge(*late, serial)) return *exit;
      }
      return kLanded;
    }
  }
  std::cerr << "lanthorn_send: the receiver did not confirm the job\n";
  return kLinkFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::cerr << "usage: lanthorn_send [--address A] [--port P] [--serial N] [--name TEXT] [--pause-ms MS]"
                 " [--wait-stop MS] FILE\n";
    return kBadUse;
  }
  if (o.port < 0 || o.address.empty()) {
    std::string why;
    const auto s = ReadListenSettings(why);
    if (!s && o.port < 0) return std::cerr << "lanthorn_send: " << why << '\n', kBadUse;
    if (o.address.empty()) o.address = s ? s->address : "127.0.0.1";
    if (o.port < 0) o.port = s->port;
  }
  const int fd = Connect(o.address, o.port);
  if (fd < 0) {
    std::cerr << "lanthorn_send: nobody listens on " << o.address << " port " << o.port << '\n';
    return kLinkFailed;
  }
  const int status = Send(o, fd);
  std::fflush(stdout);
  ::close(fd);
  return status;
}
