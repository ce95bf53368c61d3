// mailslot_message: any bytes as one datagram into the main program's mailslot, read back the way the
// main frame reads it (size first, then the message whole, cut to the reader's size): what comes back
// is the message's own first bytes, and nothing is left behind.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "platform/ipc_names.h"
#include "platform/mailslot.h"

namespace {

// The fuzz run's own namespace, removed at exit after the slot has gone.
struct Namespace {
  Namespace() { platform::SetIpcNamespace("fuzz-mailslot-" + std::to_string(::getpid())); }
  ~Namespace() {
    std::error_code ec;
    if (auto folder = platform::RuntimeFolder()) std::filesystem::remove_all(*folder, ec);
  }
};

platform::Mailslot& Slot() {
  static Namespace ns;
  static const std::unique_ptr<platform::Mailslot> slot = platform::Mailslot::Create("Lumvex_Mailslot");
  FUZZ_CHECK(slot != nullptr);
  return *slot;
}

}  // namespace

PC_FUZZ_TARGET(mailslot_message) {
  platform::Mailslot& slot = Slot();
  pcfuzz::Input in(data, size);
  // The frame's size (296) most of the time, any other cut now and then.
  const std::uint8_t pick = in.Byte();
  const std::size_t cut = pick < 200 ? 296 : pick;
  const std::string_view message = in.Rest();
  FUZZ_CHECK(platform::MailslotSend("Lumvex_Mailslot", message.data(), message.size()));

  const long next = slot.NextSize();
  FUZZ_CHECK(next == static_cast<long>(message.size()));
  std::vector<char> buffer(cut, '\x5A');
  const long n = slot.Read(buffer.data(), buffer.size());
  if (message.empty()) {
    FUZZ_CHECK(n == -1);
  } else {
    FUZZ_CHECK(n == static_cast<long>(std::min(message.size(), cut)));
    FUZZ_CHECK(std::string_view(buffer.data(), static_cast<std::size_t>(n)) == message.substr(0, cut));
  }
  FUZZ_CHECK(slot.NextSize() == 0);
  return 0;
}
