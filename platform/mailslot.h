// Mailslots: one-way message boxes between processes of one user, as the job sender uses to hand print
// jobs to the main program.
//
// A mailslot is an owner-only Unix datagram socket "<name>.slot" in the per-user runtime folder, so
// every message keeps its bounds and nothing but the user's own processes can reach it. A slot has one
// holder: creating a name that a live process holds is refused, while the socket left behind by a dead
// holder is replaced. Datagrams whose sender is not this user are dropped unread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace platform {

class Mailslot {
 public:
  // Creates the slot; nullptr when a live holder has it or it cannot be made (LastError says why; the
  // caller logs it).
  static std::unique_ptr<Mailslot> Create(std::string_view name);

  ~Mailslot();  // closes and removes the socket file
  Mailslot(const Mailslot&) = delete;
  Mailslot& operator=(const Mailslot&) = delete;

  // Bytes of the next message; 0 when none is waiting; -1 on failure.
  long NextSize();
  // Reads the next message whole and keeps its first size bytes (the rest is dropped with it); bytes
  // kept, or -1 when none is waiting or the read fails.
  long Read(void* buffer, std::size_t size);

 private:
  Mailslot(NamedMutex holder, int fd, std::string path);

  NamedMutex holder_;  // held for the slot's life: a live holder is told from a stale socket by it
  int fd_ = -1;
  std::string path_;
};

// Sends one datagram to the slot of that name; false when no holder listens or the send fails.
bool MailslotSend(std::string_view name, const void* data, std::size_t size);

}  // namespace platform
