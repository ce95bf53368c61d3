// Mailslots as Unix datagram sockets.
//
// The holder keeps a named mutex "mailslot\<name>" for as long as the slot lives, so a creator tells a
// live holder (mutex held: refused) from the socket file of a holder that died (mutex free: the file is
// replaced) without racing another creator. The socket asks for the sender's credentials on every
// datagram (SO_PASSCRED); the kernel fills them in and a sender cannot forge another user's without
// privileges, so a datagram whose uid is not ours is dropped before anybody sees it.
//
// A socket path longer than sun_path allows is reached through the folder's descriptor
// (/proc/self/fd/N/<file>), so deep runtime folders still work.
#include "platform/mailslot.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace platform {
namespace {

void SetErrno() { SetLastError(static_cast<std::uint32_t>(errno)); }

std::optional<std::filesystem::path> SlotPath(std::string_view name) {
  if (name.empty()) {
    SetLastError(EINVAL);
    return std::nullopt;
  }
  auto folder = RuntimeFolder();
  if (!folder) return std::nullopt;
  return *folder / (EncodeObjectName(name) + ".slot");
}

// A socket address for path; keeps the folder open while a long path goes through its descriptor.
class SlotAddress {
 public:
  explicit SlotAddress(const std::filesystem::path& path) {
    addr_.sun_family = AF_UNIX;
    std::string text = path.string();
    if (text.size() >= sizeof(addr_.sun_path)) {
      folder_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      text = "/proc/self/fd/" + std::to_string(folder_) + "/" + path.filename().string();
      if (text.size() >= sizeof(addr_.sun_path)) return;
    }
    std::memcpy(addr_.sun_path, text.c_str(), text.size() + 1);
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  }
  ~SlotAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  SlotAddress(const SlotAddress&) = delete;
  SlotAddress& operator=(const SlotAddress&) = delete;

  bool Valid() const { return length_ > 0; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t Length() const { return length_; }

 private:
  sockaddr_un addr_{};
  socklen_t length_ = 0;
  int folder_ = -1;
};

struct Received {
  long bytes = -1;  // the datagram's whole length (MSG_TRUNC), -1 on failure
  bool ours = false;
};

// One recvmsg with the sender's credentials; flags add MSG_PEEK for a look without taking.
Received ReceiveOne(int fd, void* buffer, std::size_t size, int flags) {
  iovec iov{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  Received r;
  const ssize_t n = ::recvmsg(fd, &msg, flags | MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) return r;
  r.bytes = static_cast<long>(n);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred{};
      std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
      r.ours = cred.uid == ::getuid();
    }
  }
  return r;
}

}  // namespace

Mailslot::Mailslot(NamedMutex holder, int fd, std::string path)
    : holder_(std::move(holder)), fd_(fd), path_(std::move(path)) {}

Mailslot::~Mailslot() {
  // The file goes first, while the mutex still says we hold the name.
  ::unlink(path_.c_str());
  ::close(fd_);
}

std::unique_ptr<Mailslot> Mailslot::Create(std::string_view name) {
  const auto path = SlotPath(name);
  if (!path) return nullptr;
  bool exists = false;
  auto holder = NamedMutex::Create("mailslot\\" + std::string(name), &exists);
  if (!holder) return nullptr;  // LastError: EEXIST while a live holder has it
  ::unlink(path->c_str());      // a dead holder's socket; nobody can be bound to it any more

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetErrno();
    return nullptr;
  }
  const int on = 1;
  const SlotAddress address(*path);
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 || !address.Valid() ||
      ::bind(fd, address.Get(), address.Length()) != 0) {
    if (!address.Valid()) errno = ENAMETOOLONG;
    SetErrno();
    ::close(fd);
    return nullptr;
  }
  // The folder is owner-only already; the socket is too, whatever the umask was.
  ::chmod(path->c_str(), 0600);
  return std::unique_ptr<Mailslot>(new Mailslot(std::move(*holder), fd, path->string()));
}

long Mailslot::NextSize() {
  while (true) {
    char probe = 0;
    const Received r = ReceiveOne(fd_, &probe, sizeof(probe), MSG_PEEK);
    if (r.bytes < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      SetErrno();
      return -1;
    }
    // Another user's datagram is dropped; so is an empty one, which would read as "none waiting"
    // and hold every later message back.
    if (r.ours && r.bytes > 0) return r.bytes;
    (void)ReceiveOne(fd_, &probe, sizeof(probe), 0);
  }
}

long Mailslot::Read(void* buffer, std::size_t size) {
  while (true) {
    const Received r = ReceiveOne(fd_, buffer, size, 0);
    if (r.bytes < 0) {
      SetErrno();
      return -1;
    }
    if (r.ours && r.bytes > 0)
      return static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(r.bytes), size));
  }
}

bool MailslotSend(std::string_view name, const void* data, std::size_t size) {
  const auto path = SlotPath(name);
  if (!path) return false;
  const SlotAddress address(*path);
  if (!address.Valid()) {
    SetLastError(ENAMETOOLONG);
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetErrno();
    return false;
  }
  // A datagram must fit the send buffer whole; a full slot is waited on for a while, not for ever.
  const int wanted = static_cast<int>(std::min<std::size_t>(size + 4096, 1u << 30));
  int current = 0;
  socklen_t len = sizeof(current);
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &current, &len) == 0 && current < wanted) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof(wanted));
  }
  const timeval wait{1, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  const ssize_t sent = ::sendto(fd, data, size, MSG_NOSIGNAL, address.Get(), address.Length());
  const bool ok = sent >= 0 && static_cast<std::size_t>(sent) == size;
  if (!ok) SetErrno();
  ::close(fd);
  return ok;
}

}  // namespace platform
