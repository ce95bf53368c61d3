// The TCP server of machine type 16 against the station stand-in on loopback: the move sequences'
// codes and acknowledgements, the answers that fail, the drain, time-outs, refused strangers, a
// vanished peer, and the accept thread's end with the object.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane_fixture.h"
#include "drive/job/socket_communication.h"
#include "outside/stationpeer/station_peer.h"

namespace corvanetest {
namespace {

using stationpeer::Reply;
using stationpeer::Step;

// An answer counts only when it is exactly three bytes, begins with '1' and nothing follows it.
// "1OK" with the extra flag set therefore fails just as "1" and "0OK" do.
TEST(PeerAnswerRule, OnlyThreeBytesStartingWithOneAcknowledge) {
  const auto read = [](const std::string& bytes, bool extra) {
    return corvane::job::ReadPeerAnswer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                        extra);
  };
  EXPECT_TRUE(read("1OK", false).ok);
  EXPECT_FALSE(read("1OK", true).ok);
  EXPECT_FALSE(read("1", false).ok);
  EXPECT_FALSE(read("0OK", false).ok);
  EXPECT_FALSE(read("", false).ok);
  // The explicit length of 3 keeps the zero byte, where a plain literal would end after "1".
  // Unprintable bytes come back as \xNN text.
  EXPECT_EQ(read(std::string("1\0\xff", 3), false).text, "1\\x00\\xFF");
  // The backslash is escaped too, so a literal one in the answer cannot be mistaken for the start
  // of an escape.
  EXPECT_EQ(read("a\\b", false).text, "a\\x5Cb");
}

// Port 0 is a valid setting, distinct from -1, which stands for no usable port in the file.
TEST(TcpPeerSettings, RefusedValuesKeepTheirDefaults) {
  testsupport::TempProgramFolder folder;
  const auto file = folder.Path() / "TcpPeer.ini";
  folder.Write("TcpPeer.ini",
               "[TcpPeer]\nPeerAddress=10.0.0.7\nBindAddress=0.0.0.0\nPort=0\nReceiveTimeoutMs=500\n");
  auto s = corvane::job::ReadTcpPeerSettings(file);
  EXPECT_EQ(s.peerAddress, "10.0.0.7");
  EXPECT_EQ(s.bindAddress, "0.0.0.0");
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.receiveTimeoutMs, 500u);
  // Each of the three values is unusable in its own way: a name instead of an address, a port
  // above 65535, a negative time-out.
  folder.Write("TcpPeer.ini", "[TcpPeer]\nPeerAddress=station\nPort=70000\nReceiveTimeoutMs=-4\n");
  std::string why;
  s = corvane::job::ReadTcpPeerSettings(file, &why);
  EXPECT_EQ(s.peerAddress, "");
  EXPECT_EQ(s.port, -1);
  EXPECT_EQ(s.receiveTimeoutMs, 30000u);
  // Although three values are refused, the reason holds the PeerAddress refusal alone.
  EXPECT_EQ(why, "TcpPeer PeerAddress \"station\" refused");
  s = corvane::job::ReadTcpPeerSettings(folder.Path() / "none.ini");
  EXPECT_EQ(s.bindAddress, "");
  EXPECT_EQ(s.port, -1);
}

// Runs a real server on loopback with the station as its client. A test calls Serve(), then
// Station(), scripts the peer's answers and only then starts a move, because the answers must be
// ready when the codes arrive.
class StationMovesTest : public CorvaneTest {
 protected:
  static constexpr std::uint32_t kTimeoutMs = 10000;  // 200 ms of wall time, far above the peer's gaps
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = 16;
    c.nYLocateMode = 3;
    __PARAMS_SIGNAL_PRINT_PARAM_16& p = c.stSignalPrintParam16;
    p.db1PositionX = 10, p.db2PositionX = 20, p.db3PositionX = 30, p.db4PositionX = 40, p.db5PositionX = 50;
    p.db6PositionX = 60;
    p.db1PositionY = 5, p.db2PositionY = 10, p.db3PositionY = 15, p.db4PositionY = 20, p.db5PositionY = 25;
    p.db6PositionY = 30;
  }
  // The settings file is written before the server starts. It asks for port 0, which lets the
  // system choose a free one, so tests take the port from Port() and do not rely on 9104.
  void Serve(const std::string& peer = "127.0.0.1") {
    folder_.Write("config/TcpPeer.ini", "[TcpPeer]\nPeerAddress=" + peer + "\nPort=0\nReceiveTimeoutMs=" +
                                            std::to_string(kTimeoutMs) + "\n");
    Poc().StartSocketServer(9104, "127.0.0.1");
    ASSERT_NE(Poc().m_SocketCommunication.BoundPort(), 0);
  }
  std::uint16_t Port() { return Poc().m_SocketCommunication.BoundPort(); }
  // Connects the station and waits until the server holds it as its client.
  void Station(stationpeer::Peer& peer) {
    ASSERT_TRUE(peer.Connect("127.0.0.1", Port()));
    // A TCP connect can succeed before the server has accepted it, so the online state is polled.
    // Without this wait a move could start with no client.
    ASSERT_TRUE(Eventually([&] { return Poc().POCGetServerOnline() == 1; }));
  }
  // The end of every sequence: the carriage homed, status 1.
  void ExpectHomed() {
    // The flag is read once, so it must already be set when the move returns; the ready status may
    // follow later and is polled.
    EXPECT_EQ(Poc().m_bIsXRepositionOut.load(), 1);
    EXPECT_TRUE(Eventually([&] { return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  }
};

TEST_F(StationMovesTest, TheSequenceSendsItsCodesAndReadsOneMoreAcknowledgement) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  // A default step answers "1OK" once and the last step answers it twice, so four codes bring 3 +
  // 2 = 5 acknowledgements.
  peer.Script({Step{}, Step{}, Step{}, Step{Reply::kAnswer, "1OK", 2}});
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCMoveToTheSpecifiedCoordinates(5, 1, 2, 0, 4, 5), 1);
  EXPECT_EQ(peer.Codes(), (std::vector<int>{1, 5, 6, 9}));
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  ExpectHomed();
  // The log lines reach the server after the call returns.
  EXPECT_TRUE(WaitForLog(1, "---1OK---", 5));
  EXPECT_EQ(CountLog(1, "---1OK---"), 5u);

  // Without the last acknowledgement the sequence fails.
  peer.Script({Step{}, Step{}});
  // The call returns 1 even when the sequence fails; the failure shows only in POCGetLastError().
  // Both codes are acknowledged here, but the additional answer never comes.
  EXPECT_EQ(poc.POCMoveToTheSpecifiedCoordinates(0, 3, 2, 0, 0, 0), 1);
  // Codes() keeps what earlier sequences sent, so the new codes 3 and 2 stand after the first
  // four.
  EXPECT_EQ(peer.Codes(), (std::vector<int>{1, 5, 6, 9, 3, 2}));
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kSocketMove);
  ExpectHomed();
}

TEST_F(StationMovesTest, TheUpSequenceAcknowledgesPositionSixTwice) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  // Three codes need four acknowledgements, the last two both following code 10.
  peer.Script({Step{}, Step{}, Step{Reply::kAnswer, "1OK", 2}});
  EXPECT_EQ(Poc().POCMoveToTheSpecifiedCoordinatesUp(0, 3, 4, 0), 1);
  EXPECT_EQ(peer.Codes(), (std::vector<int>{3, 4, 10}));
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  ExpectHomed();
  // A refused first position skips the rest.
  peer.Script({Step{Reply::kAnswer, "0NG"}});
  EXPECT_EQ(Poc().POCMoveToTheSpecifiedCoordinatesUp(0, 7, 8, 0), 1);
  // Only 7 is added: after its refusal neither 8 nor the closing 10 goes out.
  EXPECT_EQ(peer.Codes(), (std::vector<int>{3, 4, 10, 7}));
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kSocketMove);
}

TEST_F(StationMovesTest, AnswersOfTheWrongLengthFailAndTwoSegmentsPass) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  CCorvanePoc& poc = Poc();
  struct Case {
    const char* name;
    Step step;
    int ok;
  };
  const Case cases[] = {
      {"three bytes", Step{}, 1},
      {"one byte", Step{Reply::kAnswer, "1"}, 0},
      {"four bytes", Step{Reply::kAnswer, "1OKX"}, 0},
      {"wrong first byte", Step{Reply::kAnswer, "0OK"}, 0},
      {"two segments", Step{Reply::kTwoSegments, "1OK"}, 1},
  };
  // All cases share one connection, so the good answer at the end also shows that the failed ones
  // before it, including the surplus byte of "1OKX", do not spoil a later exchange.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    peer.Script({k.step});
    // The move reports only that the message was sent; POCSocketGetSuccess() then reads and judges
    // the answer.
    ASSERT_EQ(poc.POCSocketMovePosition(1), 1);
    EXPECT_EQ(poc.POCSocketGetSuccess(), k.ok);
  }
}

TEST_F(StationMovesTest, NoFirstStepMovesNothingPostsTheErrorAndHomes) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  Board().ClearRecord();
  // The second argument is 0, and the nonzero positions after it are not sent either.
  EXPECT_EQ(Poc().POCMoveToTheSpecifiedCoordinates(5, 0, 2, 3, 4, 5), 1);
  EXPECT_TRUE(peer.Codes().empty());
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kSocketMove);
  ExpectHomed();
  EXPECT_TRUE(WaitForLog(0x4000, "开始X复位线程!"));
}

TEST_F(StationMovesTest, UnaskedBytesAreDroppedBeforeAMessage) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  // These are three bytes starting with '0', so taking them for the answer would make the move
  // fail. Success means they were discarded first.
  ASSERT_TRUE(peer.SendUnasked("0xx"));
  platform::clock::Sleep(500);
  EXPECT_EQ(Poc().POCSocketMovePosition(2), 1);
  EXPECT_EQ(Poc().POCSocketGetSuccess(), 1);
}

TEST_F(StationMovesTest, APeerThatClosedIsOfflineAfterTheDrain) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  peer.Close();
  EXPECT_TRUE(Eventually([&] { return Poc().POCGetServerOnline() == 0; }));
  // With no client the move returns 0, unlike the 1 it gives when an answer is merely bad.
  EXPECT_EQ(Poc().POCSocketMovePosition(1), 0);
  // The accept loop takes the next connection.
  stationpeer::Peer again;
  Station(again);
}

TEST_F(StationMovesTest, ASilentPeerFailsAfterTheTimeOut) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  peer.Script({Step{Reply::kSilent}});
  const std::uint32_t start = platform::clock::TickCount();
  EXPECT_EQ(Poc().POCMoveToTheSpecifiedCoordinates(0, 1, 0, 0, 0, 0), 1);
  // Measured on the same clock as the time-out, this shows that the move waited the full time and
  // did not fail early for another reason.
  EXPECT_GE(platform::clock::Since(start), kTimeoutMs);
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kSocketMove);
  ExpectHomed();
}

TEST_F(StationMovesTest, AnotherAddressNeverBecomesTheClient) {
  Serve();
  stationpeer::Peer stranger;
  // The third argument is the stranger's own source address. Its connect still succeeds, since the
  // server can judge the address only after accepting; the refusal shows as a close.
  ASSERT_TRUE(stranger.Connect("127.0.0.1", Port(), "127.0.0.2"));
  EXPECT_TRUE(WaitForLog(1, "TcpPeer: connection from 127.0.0.2 refused, not the peer"));
  EXPECT_TRUE(Eventually([&] { return !stranger.Open(); }));
  EXPECT_EQ(Poc().POCGetServerOnline(), 0);
  stationpeer::Peer peer;
  // The refusal must leave the accept loop running for the real peer.
  Station(peer);
}

TEST_F(StationMovesTest, WithoutAPeerAddressNobodyIsAccepted) {
  Serve("");
  stationpeer::Peer a, b;
  ASSERT_TRUE(a.Connect("127.0.0.1", Port()));
  ASSERT_TRUE(b.Connect("127.0.0.1", Port()));
  EXPECT_TRUE(Eventually([&] { return !a.Open() && !b.Open(); }));
  EXPECT_EQ(Poc().POCGetServerOnline(), 0);
  EXPECT_TRUE(WaitForLog(1, "TcpPeer: no PeerAddress set, no peer accepted"));
  // Two connections were turned away, yet the message is logged once.
  EXPECT_EQ(CountLog(1, "TcpPeer: no PeerAddress set, no peer accepted"), 1u);
}

TEST_F(StationMovesTest, SendingToAVanishedPeerLeavesTheProcessRunning) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  peer.Script({Step{Reply::kClose}});
  EXPECT_EQ(Poc().POCSocketMovePosition(1), 1);  // the peer closes once both went out
  ASSERT_TRUE(Eventually([&] { return !peer.Open(); }));
  peer.Close();  // and resets the connection
  // Writing to a reset connection raises SIGPIPE, which by default ends the process, so reaching
  // the checks after this loop is part of the test.
  for (int i = 0; i < 3; ++i) EXPECT_LE(Poc().m_SocketCommunication.CSPServerSend("EW,1", 4), 0);
  EXPECT_EQ(Poc().POCSocketGetSuccess(), 0);
  EXPECT_EQ(Poc().POCGetServerOnline(), 0);
}

TEST_F(StationMovesTest, TheAcceptThreadEndsWithTheObject) {
  Serve();
  stationpeer::Peer peer;
  Station(peer);
  // The port is saved first because Port() asks the object that is about to be destroyed.
  const std::uint16_t port = Port();
  DestroyPoc();
  EXPECT_TRUE(Eventually([&] { return !peer.Open(); }));
  stationpeer::Peer late;
  // A refused connect shows that the listening socket is gone too, not just the client's
  // connection.
  EXPECT_FALSE(late.Connect("127.0.0.1", port));
}

}  // namespace
}  // namespace corvanetest
