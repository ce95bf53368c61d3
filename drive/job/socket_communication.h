// CSocketCommunication: the TCP server object of machine type 16, held by value in the print-drive
// object. This is its least form: it opens no socket, so both handles stay -1 and the set-up calls
// fail cleanly.
#pragma once

#include <cstdint>
#include <string>

class CSocketCommunication {
 public:
  CSocketCommunication() = default;
  ~CSocketCommunication() = default;
  CSocketCommunication(const CSocketCommunication&) = delete;
  CSocketCommunication& operator=(const CSocketCommunication&) = delete;

  // Keeps the port and address; 0 (no socket library here).
  int InitSocket(std::uint16_t wPort, std::string strAddress) {
    m_wPort = wPort;
    m_strAddress = std::move(strAddress);
    return 0;
  }
  // 0: nothing is bound.
  int CSCServerBind() { return 0; }
  // The accept loop of the socket thread: nothing to accept without a bound socket.
  int CSCServerAccept() { return 0; }
  int CSPGetServerOnline() const { return m_bServerOnline; }

  int m_bQuit = 0;
  std::string m_strAddress;
  std::uint16_t m_wPort = 0;
  int m_sListen = -1;  // listening socket
  int m_sClient = -1;  // accepted client
  int m_bServerOnline = 0;
};
