// The moves of machine type 16 to its stored working positions together with the outside station:
// at each position the carriage and the media stop, the station is told which position was reached
// ("EW,%d", then "TA") and its three-byte acknowledgement is awaited. A position not acknowledged
// skips the rest and posts 10048; every sequence ends with the carriage homed. Also the server's
// start and the accept thread's body.
#include <cstdio>
#include <string>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/socket_communication.h"
#include "drive/motion/motion_rules.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kBetweenMessagesMs = 200;
constexpr std::uint32_t kHomingPollMs = 500;
constexpr int kUpCode = 10;

// The code sent at a step: the step's value, with the four substitutions of the station's protocol.
int StationCode(int step, int value, int type) {
  if (step == 2 && value == 2 && type == 5) return 5;
  if (step == 3 && value == 5 && type == 3) return 7;
  if (step == 4 && value == 4 && type == 5) return 6;
  if (step == 5 && value == 5 && type == 5) return 9;
  return value;
}

}  // namespace

void CCorvanePoc::StartSocketServer(std::uint16_t wPort, const std::string& strAddress) {
  // Once per object: the accept thread reads the settings while it runs.
  if (m_SocketCommunication.m_sListen.load() >= 0) return;
  std::string why;
  const corvane::job::TcpPeerSettings s =
      corvane::job::ReadTcpPeerSettings(platform::ProgramPath(corvane::job::kTcpPeerSettingsFile), &why);
  if (!why.empty()) PocLog(LOG_LEVEL_ERROR, "%s: %s", corvane::job::kTcpPeerSettingsFile, why.c_str());
  CSocketCommunication& sc = m_SocketCommunication;
  sc.InitSocket(s.port >= 0 ? static_cast<std::uint16_t>(s.port) : wPort,
                s.bindAddress.empty() ? strAddress : s.bindAddress);
  sc.SetPeer(s.peerAddress, s.receiveTimeoutMs);
  sc.SetLog([this](const std::string& text) { PocLog(kLogGeneral, "%s", text.c_str()); });
  sc.SetStopFlag(&m_bIsExitSoft);
  // A failed bind is not reported: the server then accepts nothing and every sequence fails.
  if (sc.CSCServerBind() == 0 || sc.CSCServerListen() == 0) return;
  CreateThreadSocketCommunication();
}

void CCorvanePoc::DoThreadSocketCommunication() { m_SocketCommunication.CSCServerAccept(); }

int CCorvanePoc::POCSocketMovePosition(int nCode) {
  char message[24];
  const int length = std::snprintf(message, sizeof message, "EW,%d", nCode);
  const bool first = m_SocketCommunication.CSPServerSend(message, length) == length;
  platform::clock::Sleep(kBetweenMessagesMs);
  if (!first) return 0;
  return m_SocketCommunication.CSPServerSend("TA", 2) == 2 ? 1 : 0;
}

int CCorvanePoc::POCSocketGetSuccess() {
  if (m_SocketCommunication.CSPGetServerOnline() == 0) return 0;
  const corvane::job::PeerAnswer answer = m_SocketCommunication.CSCServerRecvAnswer();
  PocLog(kLogGeneral, "---%s---", answer.text.c_str());
  return answer.ok ? 1 : 0;
}

int CCorvanePoc::POCGetServerOnline() {
  m_SocketCommunication.CSPServerCleanBuff();
  return m_SocketCommunication.CSPGetServerOnline();
}

bool CCorvanePoc::StationGo(double dbX, double dbY, int nCode) {
  POCXMoveToPosition(dbX, 0, 5);
  POCYMoveToPosition(dbY);
  return POCSocketMovePosition(nCode) != 0 && POCSocketGetSuccess() != 0;
}

void CCorvanePoc::StationMovesEnd(bool bOk) {
  if (!bOk) {
    POCSetLastError(pocerror::kSocketMove);
    POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
  }
  POCReposition(1);
  while (m_bIsXRepositionOut.load() != 1 && m_bIsExitSoft.load() == 0 && Connected())
    platform::clock::Sleep(kHomingPollMs);
}

int CCorvanePoc::POCMoveToTheSpecifiedCoordinates(int nType, int s1, int s2, int s3, int s4, int s5) {
  const __PARAMS_SIGNAL_PRINT_PARAM_16& p = stPocPrintParam.stSignalPrintParam16;
  const double positions[6][2] = {{p.db1PositionX, p.db1PositionY}, {p.db2PositionX, p.db2PositionY},
                                  {p.db3PositionX, p.db3PositionY}, {p.db4PositionX, p.db4PositionY},
                                  {p.db5PositionX, p.db5PositionY}, {p.db6PositionX, p.db6PositionY}};
  POCSetPrinterStatus(PRINTER_STATUS_SOCKET_MOVE);
  const int values[5] = {s1, s2, s3, s4, s5};
  double x = 0, y = 0;
  bool ok = false, lastRan = false;
  for (int step = 1; step <= 5; ++step) {
    const int v = values[step - 1];
    if (step > 1 && !ok) break;
    if (v == 0) continue;
    // Another value keeps the previous step's coordinates.
    if (v >= 1 && v <= 5) x = positions[v - 1][0], y = positions[v - 1][1];
    ok = StationGo(x, y, StationCode(step, v, nType));
    lastRan = step == 5;
  }
  const bool done = ok && (lastRan || s5 == 0) && POCSocketGetSuccess() != 0;
  StationMovesEnd(done);
  return 1;
}

int CCorvanePoc::POCMoveToTheSpecifiedCoordinatesUp(int /*nSpare*/, int a, int b, int /*nSpare2*/) {
  const __PARAMS_SIGNAL_PRINT_PARAM_16& p = stPocPrintParam.stSignalPrintParam16;
  POCSetPrinterStatus(PRINTER_STATUS_SOCKET_MOVE);
  bool ok = StationGo(p.db1PositionX, p.db1PositionY, a) && StationGo(p.db2PositionX, p.db2PositionY, b) &&
            StationGo(p.db6PositionX, p.db6PositionY, kUpCode);
  // Position 6 is acknowledged twice.
  if (ok) ok = POCSocketGetSuccess() != 0;
  StationMovesEnd(ok);
  return 1;
}
