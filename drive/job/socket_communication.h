// CSocketCommunication: the TCP server of machine type 16, held by value in the print-drive object.
// The outside station (the peer) connects as its only client; the move sequences send it the
// position reached and read its three-byte acknowledgement. POSIX sockets.
//
// Only the configured peer address is accepted: any other connection is closed at once (logged with
// its address), so a stranger can neither move the machine nor hold the single client slot. Answers
// are read with a time-out, assembled across TCP segments. Sends never raise SIGPIPE, so a vanished
// peer cannot end the process. The accept loop polls, so the quit flag (or the owner's stop flag)
// ends it within a poll step; the owner joins the thread before the object goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace corvane::job {

// config/TcpPeer.ini [TcpPeer], read at server start. Absent keys keep the values given.
struct TcpPeerSettings {
  std::string peerAddress;  // the station accepted (dotted IPv4); empty: no peer
  std::string bindAddress;  // empty: the start-up's address
  int port = -1;            // -1: the start-up's port; 0 a free port
  std::uint32_t receiveTimeoutMs = 30000;
};
// A value that is not what its key takes is refused (why says which) and its default kept.
TcpPeerSettings ReadTcpPeerSettings(const std::filesystem::path& file, std::string* why = nullptr);
inline constexpr const char* kTcpPeerSettingsFile = "config\\TcpPeer.ini";

// The peer's answer as received: success only with exactly three bytes whose first is '1'.
struct PeerAnswer {
  bool ok = false;
  std::string text;  // the bytes that arrived, escaped for the log (\xNN outside printable ASCII)
};
PeerAnswer ReadPeerAnswer(const std::uint8_t* data, std::size_t received, bool extraByte);
inline constexpr std::size_t kPeerAnswerBytes = 3;

}  // namespace corvane::job

class CSocketCommunication {
 public:
  using LogFn = std::function<void(const std::string&)>;
  CSocketCommunication() = default;
  // Sets the quit flag and closes both sockets hard.
  ~CSocketCommunication();
  CSocketCommunication(const CSocketCommunication&) = delete;
  CSocketCommunication& operator=(const CSocketCommunication&) = delete;

  // Stores the port and the address to bind; 1.
  int InitSocket(std::uint16_t wPort, std::string strAddress);
  // The peer accepted, the answer time-out, where to log and a stop flag besides the quit flag.
  void SetPeer(std::string strPeerAddress, std::uint32_t dwReceiveTimeoutMs);
  void SetLog(LogFn fnLog) { m_fnLog = std::move(fnLog); }
  void SetStopFlag(const std::atomic<std::int32_t>* pStop) { m_pStop = pStop; }
  int CSCServerBind();    // 1 bound; 0 failed
  int CSCServerListen();  // 1 listening (backlog 100)
  int CSCServerAccept();  // the accept loop; 1 when it ends
  // Bytes sent; 0 without a client; -1 on a send error (the client is then closed hard).
  int CSPServerSend(const char* pData, int nLength);
  // Bytes received from the client within the time-out; 0 without a client, at the time-out or when
  // the peer closed.
  int CSCServerRecv(char* pBuffer, int nSize);
  // The three-byte answer, assembled within the time-out; a further byte within 200 ms spoils it.
  corvane::job::PeerAnswer CSCServerRecvAnswer();
  // 1 when the client is alive and drained; 0 when it is gone (then closed, server online 0).
  int CSPServerCleanBuff();
  int CSPGetServerOnline() const { return m_bServerOnline.load(); }
  // Client side, on the listening socket field (a station's test bench uses it).
  int CSCClientConnect();
  int CSCClientRecv(char* pBuffer, int nSize);
  int CSPClientSend(const char* pData, int nLength);
  int CSPClientCleanBuff();
  // The port actually bound (the configured one, or the free one chosen for port 0).
  std::uint16_t BoundPort() const { return m_wBoundPort.load(); }

  // Written before the accept thread starts, read by it.
  std::string m_strAddress;
  std::uint16_t m_wPort = 0;
  std::string m_strPeerAddress;
  std::uint32_t m_dwReceiveTimeoutMs = 30000;
  // 1 tells the accept loop to end (destructor; owner).
  std::atomic<std::int32_t> m_bQuit{0};
  std::atomic<int> m_sListen{-1};
  // 1 while a client is connected (accept thread sets, the move sequences' drains and sends clear).
  std::atomic<std::int32_t> m_bServerOnline{0};

 private:
  int _GetHostAddress(std::string& strOut);  // the address to bind: the configured one, never the host's own
  int _OpenSocket();                         // nothing to start on POSIX; 1
  int _CleanBuff(int s);                     // 1 alive and drained, 0 gone
  void _CloseSocket(int s);                  // hard close: linger 0
  static constexpr int kAnyClient = -2;
  void CloseClient(int s);
  bool Stopping() const;
  void Log(const std::string& text);
  int ReceiveSome(char* pBuffer, int nSize, std::uint32_t dwTimeoutMs);

  std::mutex m_mClient;  // protects m_sClient's replacement and close against its use
  int m_sClient = -1;    // the accepted client; -1 when none
  std::atomic<std::uint16_t> m_wBoundPort{0};
  const std::atomic<std::int32_t>* m_pStop = nullptr;
  LogFn m_fnLog;
  std::atomic<bool> m_bNoPeerLogged{false};
};
