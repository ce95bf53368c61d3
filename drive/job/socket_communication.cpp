// The TCP server of machine type 16 over POSIX sockets, its settings file and the reader of the
// peer's answer. The client socket is closed only by the caller's thread (a send error, a drain that
// finds the peer gone) and by the destructor; the accept thread only sets it while no client is
// online, under the lock.
#include "drive/job/socket_communication.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ini_file.h"
#include "platform/clock.h"

namespace {

constexpr int kBacklog = 100;
constexpr std::uint32_t kAcceptPollMs = 100;    // real time: how soon the quit flag is seen
constexpr std::uint32_t kAcceptCycleMs = 1000;  // process time between accept cycles
constexpr std::uint32_t kReceiveStepMs = 10;    // real time of one poll step
// How long a complete answer is watched for a surplus byte.
constexpr std::uint32_t kExtraByteMs = 200;
// With the pause below, a drain that keeps failing sleeps 50 ms in all before the client is given
// up.
constexpr int kDrainRetries = 5;
constexpr std::uint32_t kDrainRetryMs = 10;

// Accepts only four dotted decimal numbers; host names and short forms fail, so no lookup is ever
// made.
bool ParseIPv4(const std::string& text, in_addr& out) { return inet_pton(AF_INET, text.c_str(), &out) == 1; }

}  // namespace

namespace corvane::job {

// Each setting stands alone: a missing or refused value keeps its default from TcpPeerSettings and
// the others are still read. A file that does not load gives all defaults, with no reason in why.
TcpPeerSettings ReadTcpPeerSettings(const std::filesystem::path& file, std::string* why) {
  TcpPeerSettings s;
  CIniFile ini;
  ini.SetFileName(file.string());
  if (ini.Load(0) == 0) return s;
  const auto refuse = [&](const std::string& key, const std::string& value) {
    // Only the first refusal is kept, and only if the caller's string was empty. The value is cut
    // to 64 characters, so a damaged file cannot flood the message.
    if (why != nullptr && why->empty()) *why = "TcpPeer " + key + " \"" + value.substr(0, 64) + "\" refused";
  };
  // Scratch for the syntax check; what is stored is the text.
  in_addr parsed{};
  const std::string peer = ini.GetString("TcpPeer", "PeerAddress", "");
  if (!peer.empty() && ParseIPv4(peer, parsed))
    s.peerAddress = peer;
  else if (!peer.empty())
    refuse("PeerAddress", peer);
  const std::string bind = ini.GetString("TcpPeer", "BindAddress", "");
  if (!bind.empty() && ParseIPv4(bind, parsed))
    s.bindAddress = bind;
  else if (!bind.empty())
    refuse("BindAddress", bind);
  const std::string port = ini.GetString("TcpPeer", "Port", "");
  if (!port.empty()) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would look like a failure
    // of this call.
    errno = 0;
    const long v = std::strtol(port.c_str(), &end, 10);
    // The whole text must be a number: "80x" stops before its end and "70000" is out of range. 0
    // is allowed and lets the system choose the port, which CSCServerBind then reads back.
    if (errno == 0 && end != port.c_str() && *end == '\0' && v >= 0 && v <= 65535)
      s.port = static_cast<int>(v);
    else
      refuse("Port", port);
  }
  const std::string timeout = ini.GetString("TcpPeer", "ReceiveTimeoutMs", "");
  if (!timeout.empty()) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(timeout.c_str(), &end, 10);
    // From 1 ms to one hour; 0 is refused, as it would leave no time for an answer.
    if (errno == 0 && end != timeout.c_str() && *end == '\0' && v >= 1 && v <= 3600000)
      s.receiveTimeoutMs = static_cast<std::uint32_t>(v);
    else
      refuse("ReceiveTimeoutMs", timeout);
  }
  return s;
}

// Makes a printable form of the answer for any input and judges it separately: even a short or
// wrong answer can be shown in full.
PeerAnswer ReadPeerAnswer(const std::uint8_t* data, std::size_t received, bool extraByte) {
  PeerAnswer a;
  for (std::size_t i = 0; data != nullptr && i < received; ++i) {
    const std::uint8_t b = data[i];
    // The backslash is escaped as well, so a literal one cannot be mistaken for the start of an
    // escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      a.text += static_cast<char>(b);
    } else {
      char hex[8];
      // Always four characters: a line feed becomes \x0A.
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      a.text += hex;
    }
  }
  // The length is tested before data[0] is read. A surplus byte spoils the answer even if the
  // expected bytes were right.
  a.ok = data != nullptr && received == kPeerAnswerBytes && !extraByte && data[0] == '1';
  return a;
}

}  // namespace corvane::job

// The quit flag goes up first so that the accept loop takes no further turns. The destructor does
// not wait for that loop: CSCServerAccept must have returned before the object goes, since it uses
// the members.
CSocketCommunication::~CSocketCommunication() {
  m_bQuit.store(1);
  CloseClient(kAnyClient);
  const int l = m_sListen.exchange(-1);
  if (l >= 0) _CloseSocket(l);
}

// Either flag ends the waits: the object's own, or the caller's through m_pStop, which may be
// null.
bool CSocketCommunication::Stopping() const {
  return m_bQuit.load() != 0 || (m_pStop != nullptr && m_pStop->load() != 0);
}

void CSocketCommunication::Log(const std::string& text) {
  if (m_fnLog) m_fnLog(text);
}

// Stores the port and address only; no socket exists until CSCServerBind or CSCClientConnect,
// which read both, so this call comes before them.
int CSocketCommunication::InitSocket(std::uint16_t wPort, std::string strAddress) {
  m_wPort = wPort;
  m_strAddress = std::move(strAddress);
  _GetHostAddress(m_strAddress);
  _OpenSocket();
  return 1;
}

// The accept loop reads the peer address without a lock, so it is set before that loop starts. An
// empty address means that nobody is accepted.
void CSocketCommunication::SetPeer(std::string strPeerAddress, std::uint32_t dwReceiveTimeoutMs) {
  m_strPeerAddress = std::move(strPeerAddress);
  m_dwReceiveTimeoutMs = dwReceiveTimeoutMs;
}

// Binding the host's own address would put the server on the machine's network unasked: the
// configured address stands (loopback unless set), as a dotted IPv4 address.
int CSocketCommunication::_GetHostAddress(std::string& strOut) {
  in_addr parsed{};
  if (!ParseIPv4(strOut, parsed)) strOut = "127.0.0.1";
  return 1;
}

int CSocketCommunication::_OpenSocket() { return 1; }

void CSocketCommunication::_CloseSocket(int s) {
  if (s < 0) return;
  linger l{};
  // Linger on with a time of 0 makes close drop unsent data and reset the connection at once
  // instead of waiting for the peer.
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(s);
}

// Closes the client when it is still the one the caller used (kAnyClient: whichever it is), so a
// failure seen on an old connection never closes the one the accept thread has taken since.
void CSocketCommunication::CloseClient(int s) {
  {
    // Comparing and clearing happen under one lock, so the socket cannot change in between. Once
    // m_sClient is -1 no other caller can pick up the number, and the close itself can run outside
    // the lock.
    std::lock_guard lock(m_mClient);
    if (s != kAnyClient && s != m_sClient) return;
    s = m_sClient;
    m_sClient = -1;
    // Cleared together with the socket: the accept loop takes a new client only when it sees 0
    // here.
    m_bServerOnline.store(0);
  }
  _CloseSocket(s);
}

// Creates and binds the listening socket and returns 1, or 0 with any earlier one still in place.
// CSCServerListen has to follow before a peer can connect.
int CSocketCommunication::CSCServerBind() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric address and port only, so getaddrinfo never waits for a name server.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(m_wPort);
  if (::getaddrinfo(m_strAddress.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return 0;
  const int s = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  int ok = 0;
  if (s >= 0) {
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s, found->ai_addr, found->ai_addrlen) == 0) {
      // Reads back the port really bound, which differs from m_wPort when that is 0.
      sockaddr_in bound{};
      socklen_t len = sizeof bound;
      if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
        m_wBoundPort.store(ntohs(bound.sin_port));
      // The new socket is published in one step and the one it replaces is closed.
      const int old = m_sListen.exchange(s);
      if (old >= 0) ::close(old);
      ok = 1;
    } else {
      ::close(s);
    }
  }
  ::freeaddrinfo(found);
  return ok;
}

// Needs a successful CSCServerBind; without one the socket is -1 and the result is 0.
int CSocketCommunication::CSCServerListen() {
  const int s = m_sListen.load();
  return s >= 0 && ::listen(s, kBacklog) == 0 ? 1 : 0;
}

// Blocks until Stopping, so it belongs on a thread of its own. It serves one client at a time:
// while one is online no accept is made, and further connections wait in the backlog.
int CSocketCommunication::CSCServerAccept() {
  const int l = m_sListen.load();
  if (l < 0) return 1;
  while (!Stopping()) {
    if (m_bServerOnline.load() == 0) {
      pollfd p{l, POLLIN, 0};
      // The bounded wait lets the loop look at the quit flag, and accept4 is called only when a
      // connection is reported.
      if (::poll(&p, 1, static_cast<int>(kAcceptPollMs)) <= 0 || (p.revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const int s = ::accept4(l, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
      if (s < 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
      in_addr peer{};
      // Without a valid peer address the connection is taken and closed at once rather than left
      // in the backlog. The exchange below makes sure this is logged once only.
      if (m_strPeerAddress.empty() || !ParseIPv4(m_strPeerAddress, peer)) {
        _CloseSocket(s);
        if (!m_bNoPeerLogged.exchange(true)) Log("TcpPeer: no PeerAddress set, no peer accepted");
        continue;
      }
      // Both sides are in network byte order, so they compare directly. The peer's port is not
      // considered.
      if (from.sin_addr.s_addr != peer.s_addr) {
        _CloseSocket(s);
        Log(std::string("TcpPeer: connection from ") + text + " refused, not the peer");
        continue;
      }
      {
        // Socket and flag change under one lock. Nothing is overwritten: the flag was 0, and
        // CloseClient clears it only together with the socket.
        std::lock_guard lock(m_mClient);
        m_sClient = s;
        m_bServerOnline.store(1);
      }
      Log(std::string("TcpPeer: peer ") + text + " connected");
    }
    // The next accept at most a second later, in short steps so that the quit flag is seen.
    const std::uint32_t start = platform::clock::TickCount();
    while (!Stopping() && platform::clock::Since(start) < kAcceptCycleMs)
      platform::clock::Sleep(kAcceptPollMs);
  }
  return 1;
}

// Throws away whatever has arrived, byte by byte, and returns 1 once nothing is waiting. 0 means
// that the socket is missing, failed or closed by the peer.
int CSocketCommunication::_CleanBuff(int s) {
  if (s < 0) return 0;
  for (;;) {
    pollfd p{s, POLLIN, 0};
    // A time-out of 0 only asks and never waits.
    const int r = ::poll(&p, 1, 0);
    if (r < 0) return 0;
    if (r == 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return 1;
    char byte = 0;
    // After a close poll reports the socket readable and recv returns 0, which is how a departed
    // peer is noticed.
    if (::recv(s, &byte, 1, MSG_DONTWAIT) <= 0) return 0;
  }
}

// Returns 1 when the client is there and its input is empty, 0 when there is none or it has just
// been closed.
int CSocketCommunication::CSPServerCleanBuff() {
  int s = -1;
  {
    std::lock_guard lock(m_mClient);
    s = m_sClient;
  }
  if (s < 0) return 0;
  int r = _CleanBuff(s);
  // A single failure is not final, since poll may merely have been interrupted by a signal; only
  // repeated failure closes the client.
  for (int i = 0; r == 0 && i < kDrainRetries; ++i) {
    platform::clock::Sleep(kDrainRetryMs);
    r = _CleanBuff(s);
  }
  // A peer that is gone is closed here too, so its socket does not leak when the next one arrives.
  if (r == 0) CloseClient(s);
  return r;
}

// Returns the bytes taken by the system, which may be fewer than nLength; 0 when nothing was
// tried; -1 after a failed send, which also closes the client.
int CSocketCommunication::CSPServerSend(const char* pData, int nLength) {
  // Drained first so that a late answer to an earlier message is not read as the answer to this
  // one. This also finds a departed peer and clears the online flag, so the test of the flag must
  // come after it.
  CSPServerCleanBuff();
  if (m_bServerOnline.load() == 0 || pData == nullptr || nLength <= 0) return 0;
  int s = -1;
  {
    // The lock covers only the read of the socket number; a slow send would otherwise hold up the
    // accept thread.
    std::lock_guard lock(m_mClient);
    s = m_sClient;
  }
  if (s < 0) return 0;
  // MSG_NOSIGNAL turns a broken connection into an error result; without it SIGPIPE would by
  // default end the process.
  const ssize_t n = ::send(s, pData, static_cast<std::size_t>(nLength), MSG_NOSIGNAL);
  if (n < 0) {
    CloseClient(s);
    return -1;
  }
  return static_cast<int>(n);
}

// Up to nSize bytes that arrive within the time-out (process time); 0 at the time-out or a close,
// -1 on an error.
int CSocketCommunication::ReceiveSome(char* pBuffer, int nSize, std::uint32_t dwTimeoutMs) {
  int s = -1;
  {
    std::lock_guard lock(m_mClient);
    s = m_sClient;
  }
  if (s < 0 || pBuffer == nullptr || nSize <= 0) return 0;
  const std::uint32_t start = platform::clock::TickCount();
  for (;;) {
    pollfd p{s, POLLIN, 0};
    // Short steps instead of one long wait, so that a stop is noticed within about 10 ms.
    const int r = ::poll(&p, 1, static_cast<int>(kReceiveStepMs));
    if (r < 0 && errno != EINTR) return -1;
    if (r > 0) {
      const ssize_t n = ::recv(s, pBuffer, static_cast<std::size_t>(nSize), MSG_DONTWAIT);
      if (n > 0) return static_cast<int>(n);
      if (n == 0) return 0;
      // These errors only mean that nothing could be read just now, and the loop goes on.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
    // Tested after the poll, so even a time-out of 0 gets one step and data already waiting is
    // returned.
    if (Stopping() || platform::clock::Since(start) >= dwTimeoutMs) return 0;
  }
}

// Errors, time-outs and closes all come back as 0. The client is not closed here; the drain before
// the next send does that.
int CSocketCommunication::CSCServerRecv(char* pBuffer, int nSize) {
  if (m_bServerOnline.load() == 0) return 0;
  const int n = ReceiveSome(pBuffer, nSize, m_dwReceiveTimeoutMs);
  return n > 0 ? n : 0;
}

// TCP may deliver the answer in pieces, so it is collected until complete. A partial answer is
// passed on too: it is judged not ok, but its text shows what arrived.
corvane::job::PeerAnswer CSocketCommunication::CSCServerRecvAnswer() {
  std::uint8_t bytes[corvane::job::kPeerAnswerBytes] = {};
  std::size_t got = 0;
  bool extra = false;
  if (m_bServerOnline.load() != 0) {
    const std::uint32_t start = platform::clock::TickCount();
    while (got < sizeof bytes) {
      const std::uint32_t spent = platform::clock::Since(start);
      // One time-out covers all pieces: with 1000 ms allowed and 300 spent, the next read gets
      // 700. The test comes before the subtraction, which would wrap below 0.
      if (spent >= m_dwReceiveTimeoutMs) break;
      const int n = ReceiveSome(reinterpret_cast<char*>(bytes) + got, static_cast<int>(sizeof bytes - got),
                                m_dwReceiveTimeoutMs - spent);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof bytes) {
      char more = 0;
      // A good answer followed by silence therefore costs the full 200 ms more.
      extra = ReceiveSome(&more, 1, kExtraByteMs) > 0;
    }
  }
  return corvane::job::ReadPeerAnswer(bytes, got, extra);
}

// ----- Client side.

int CSocketCommunication::CSCClientConnect() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(m_wPort);
  if (::getaddrinfo(m_strAddress.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return 0;
  const int s = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  int ok = 0;
  if (s >= 0 && ::connect(s, found->ai_addr, found->ai_addrlen) == 0) {
    // The old connection is replaced only after the new one stands; a failed connect leaves it
    // untouched.
    const int old = m_sListen.exchange(s);
    if (old >= 0) _CloseSocket(old);
    ok = 1;
  } else if (s >= 0) {
    ::close(s);
  }
  ::freeaddrinfo(found);
  return ok;
}

// One wait of the full receive time-out, without looking at the quit flags. 0 stands for a
// time-out, a close and an error alike.
int CSocketCommunication::CSCClientRecv(char* pBuffer, int nSize) {
  const int s = m_sListen.load();
  if (s < 0 || pBuffer == nullptr || nSize <= 0) return 0;
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(m_dwReceiveTimeoutMs)) <= 0) return 0;
  const ssize_t n = ::recv(s, pBuffer, static_cast<std::size_t>(nSize), MSG_DONTWAIT);
  return n > 0 ? static_cast<int>(n) : 0;
}

// Unlike CSPServerSend, a failed send gives -1 but leaves the socket open. The drain's result is
// not used, so a departed peer shows up only in the send.
int CSocketCommunication::CSPClientSend(const char* pData, int nLength) {
  CSPClientCleanBuff();
  const int s = m_sListen.load();
  if (s < 0 || pData == nullptr || nLength <= 0) return 0;
  const ssize_t n = ::send(s, pData, static_cast<std::size_t>(nLength), MSG_NOSIGNAL);
  return n < 0 ? -1 : static_cast<int>(n);
}

// A single attempt without the server side's retries; with no connection the socket is -1 and the
// result 0.
int CSocketCommunication::CSPClientCleanBuff() { return _CleanBuff(m_sListen.load()); }
