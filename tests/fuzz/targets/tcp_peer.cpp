// tcp_peer: what the station of machine type 16 and its settings put before the print-drive library,
// chosen by the first byte: the station's answer (the bytes that arrived and whether one more followed)
// through the answer reader, or config/TcpPeer.ini through the settings reader. The promises: an
// answer acknowledges only as three bytes starting with '1', its log text is printable ASCII and shows
// no byte past what arrived; settings hold only dotted IPv4 addresses, a port within 16 bits (or -1)
// and a time-out within bounds.
#include <arpa/inet.h>

#include <string>

#include "drive/job/socket_communication.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "platform/program_folder.h"

PC_FUZZ_TARGET(tcp_peer) {
  pcfuzz::Input in(data, size);
  const std::uint8_t first = in.Byte();
  const std::string_view bytes = in.Rest();
  if (first % 2 == 0) {
    const bool extra = (first & 2) != 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const corvane::job::PeerAnswer a = corvane::job::ReadPeerAnswer(p, bytes.size(), extra);
    FUZZ_CHECK(a.ok == (bytes.size() == 3 && !extra && bytes[0] == '1'));
    std::size_t shown = 0;
    for (std::size_t i = 0; i < a.text.size(); ++i) {
      const char c = a.text[i];
      FUZZ_CHECK(c >= 0x20 && c < 0x7F);
      if (c == '\\') i += 3;  // \xNN
      ++shown;
    }
    FUZZ_CHECK(shown == bytes.size());
  } else {
    pcfuzz::PutFile(corvane::job::kTcpPeerSettingsFile, bytes);
    const corvane::job::TcpPeerSettings s =
        corvane::job::ReadTcpPeerSettings(platform::ProgramPath(corvane::job::kTcpPeerSettingsFile));
    in_addr parsed{};
    FUZZ_CHECK(s.peerAddress.empty() || inet_pton(AF_INET, s.peerAddress.c_str(), &parsed) == 1);
    FUZZ_CHECK(s.bindAddress.empty() || inet_pton(AF_INET, s.bindAddress.c_str(), &parsed) == 1);
    FUZZ_CHECK(s.port >= -1 && s.port <= 65535);
    FUZZ_CHECK(s.receiveTimeoutMs >= 1 && s.receiveTimeoutMs <= 3600000);
    pcfuzz::RemoveFile(corvane::job::kTcpPeerSettingsFile);
  }
  return 0;
}
