// Network jobs: the receiver listens on a free loopback port; jobs come from the sender program or, for
// the messages no sender would write, from a raw socket. The intake tick hands a landed job to the task
// list with its serial, passes the task list's stop on, and ends a failed job with its error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "common/prn_header.h"
#include "frame_fixture.h"
#include "outside/lanthorn/protocol.h"
#include "support/prn_file_writer.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using frametest::FrameTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kLines = 1100;  // five sections

class NetworkTest : public FrameTest {
 protected:
  NetworkTest() : header_(testsupport::MakePrnHeader(40, kLines, 4)) {
    folder_.Write("config/Lanthorn.ini", "[Lanthorn]\nAddress=127.0.0.1\nPort=0\n");
  }
  ~NetworkTest() override {
    for (auto& s : senders_)
      if (s.valid()) s.wait();
  }

  void SetUp() override {
    ASSERT_TRUE(Start(connect_));
    port_ = Frame().m_NWReceive.ListeningPort();
    ASSERT_GT(port_, 0);
    job_ = folder_ / "job.prn";
    testsupport::PrnFileWriter(1, header_).WriteWhole(job_);
    ViewCalls().Clear();
  }

  std::string JobPath(std::uint32_t serial) const {
    return (folder_ / "temp").string() + "/" + lanthorn::JobFileName(serial);
  }
  std::string SectionPath(std::uint32_t serial, int k) const {
    return prn::SectionFileName(JobPath(serial), k);
  }

  // The sender program with its exit status and what it printed.
  std::shared_future<std::pair<int, std::string>> Send(const std::string& options) {
    const std::string cmd = (testsupport::DefaultProgramFolder() / "lanthorn_send").string() + " --port " +
                            std::to_string(port_) + " " + options + " " + job_.string() + " 2>&1";
    senders_.push_back(
        std::async(std::launch::async, [cmd] {
          std::string out;
          FILE* p = ::popen(cmd.c_str(), "r");
          if (p == nullptr) return std::pair<int, std::string>{-1, ""};
          char buffer[256];
          while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
          const int status = ::pclose(p);
          return std::pair<int, std::string>{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
        }).share());
    return senders_.back();
  }

  // Intake ticks until pred holds (bounded in wall time).
  bool TickUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      Tick(CMainFrame::kJobIntakePeriodMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }
  bool Called(const std::string& call) { return ViewCalls().Count(call) > 0; }
  bool Posted(std::uint32_t code) {
    const auto e = Errors();
    return std::find(e.begin(), e.end(), code) != e.end();
  }

  // A raw link's frames: the job's announcement and section k with its data (zeros).
  Bytes JobFrame(std::uint32_t serial) const {
    Bytes header(prn::HeaderSize(1));
    prn::EncodeHeader(1, header_, header.data());
    return lanthorn::EncodeJob(serial, "raw", header);
  }
  Bytes SectionFrame(std::uint32_t k) const {
    const std::uint64_t bytes =
        std::uint64_t{lanthorn::kLinesPerSection} * prn::BytesPerLineAllColours(header_);
    Bytes frame = lanthorn::EncodeSectionHeader(k, bytes);
    frame.resize(frame.size() + bytes, 0);
    return frame;
  }

  _VUNT_Prn_Image_Info header_;
  fs::path job_;
  int port_ = 0;
  bool connect_ = false;  // the intake needs no board; a print does
  std::vector<std::shared_future<std::pair<int, std::string>>> senders_;
};

TEST_F(NetworkTest, AJobLandsAsItsSectionsAndIsTakenWithItsSerial) {
  auto sender = Send("--serial 4711");
  ASSERT_TRUE(TickUntil([&] { return Called("StartNetworkJobThread(" + JobPath(4711) + ")"); }))
      << ::testing::PrintToString(ViewCalls().All());
  EXPECT_THAT(ViewCalls().All(),
              ElementsAre("SetReceiveSerial", "StartNetworkJobThread(" + JobPath(4711) + ")"));
  EXPECT_EQ(Tasks().serial, 4711u);
  const auto [status, out] = sender.get();
  EXPECT_EQ(status, 0) << out;
  EXPECT_THAT(out, HasSubstr("done 4711"));
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(fs::exists(SectionPath(4711, k))) << k;
  EXPECT_TRUE(Errors().empty());
}

TEST_F(NetworkTest, TheTaskListsStopReachesTheSender) {
  // Long pauses between sections: the stop must come while the job is still being sent, also on a
  // loaded machine; the stop ends the wait.
  auto sender = Send("--serial 4712 --pause-ms 2000");
  ASSERT_TRUE(TickUntil([&] { return Called("StartNetworkJobThread(" + JobPath(4712) + ")"); }));
  Tasks().stopRequest = JobPath(4712);
  Tick(CMainFrame::kJobIntakePeriodMs);
  EXPECT_TRUE(Called("TakeStopRipRequest(" + JobPath(4712) + ")"));
  const auto [status, out] = sender.get();
  EXPECT_EQ(status, 3) << out;
  EXPECT_THAT(out, HasSubstr("stop 4712"));
  EXPECT_FALSE(fs::exists(SectionPath(4712, 4)));
  Tick(CMainFrame::kJobIntakePeriodMs);
  EXPECT_TRUE(Errors().empty()) << "a stop the task list asked for is no failure";
}

struct FailCase {
  const char* name;
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
  int error;
};

class FailedNetworkJob : public NetworkTest, public ::testing::WithParamInterface<FailCase> {
 protected:
  // A loopback socket to the receiver.
  int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  static void SendAll(int fd, const Bytes& b) { (void)!::send(fd, b.data(), b.size(), MSG_NOSIGNAL); }
};

TEST_P(FailedNetworkJob, EndsWithItsErrorAndTheReceivedTasksGo) {
  constexpr std::uint32_t kSerial = 4720;
  int fd = -1;
  switch (GetParam().error) {
    case lanthorn::kErrLinkLost:  // the sender goes after the first section
      fd = Connect();
      SendAll(fd, JobFrame(kSerial));
      SendAll(fd, SectionFrame(0));
      ::close(fd);
      fd = -1;
      break;
    case lanthorn::kErrMalformed:  // a section out of order
      fd = Connect();
      SendAll(fd, JobFrame(kSerial));
      SendAll(fd, SectionFrame(0));
      SendAll(fd, SectionFrame(2));
      break;
    case lanthorn::kErrWrite:  // a folder stands where the second section goes
      Send("--serial " + std::to_string(kSerial) + " --pause-ms 300");
      ASSERT_TRUE(frametest::Eventually([&] { return fs::exists(SectionPath(kSerial, 0)); }));
      fs::create_directories(SectionPath(kSerial, 1));
      break;
  }
  const std::uint32_t code = 11000 + static_cast<std::uint32_t>(GetParam().error);
  EXPECT_TRUE(TickUntil([&] { return Posted(code); })) << ::testing::PrintToString(Errors());
  const auto calls = ViewCalls().All();
  const auto deletion = std::find(calls.begin(), calls.end(), "DeleteTasks(1)");
  ASSERT_NE(deletion, calls.end()) << ::testing::PrintToString(calls);
  ASSERT_NE(deletion + 1, calls.end());
  EXPECT_EQ(*(deletion + 1), "RequestAbortFileJob");
  for (int i = 0; i < 5; ++i) Tick(CMainFrame::kJobIntakePeriodMs);
  EXPECT_EQ(ViewCalls().Count("DeleteTasks(1)"), 1u) << "each error once";
  if (fd >= 0) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedNetworkJob,
                         ::testing::Values(FailCase{"LinkLost", lanthorn::kErrLinkLost},
                                           FailCase{"Malformed", lanthorn::kErrMalformed},
                                           FailCase{"WriteFailed", lanthorn::kErrWrite}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The network job with the real task list: it waits for its data, starts by itself and prints on the
// simulated board. Written against what the job pipeline reports (statuses and the list), so that it
// holds whichever action thread runs the job.
class NetworkPrintTest : public NetworkTest {
 protected:
  NetworkPrintTest() {
    views = std::make_shared<frametest::RealTaskList>();
    views_ = views;
    connect_ = true;
    folder_.CopyFromDefault("SpecialPRN");  // the job start's ink-saving patterns
    header_.dwYDpi = 720;                   // a resolution of the machine
  }
  CPrintTaskListForm& List() { return *views->real; }
  std::shared_ptr<frametest::RealTaskList> views;
};

TEST_F(NetworkPrintTest, AReceivedJobStartsByItselfAtHalfItsDataAndPrintsOnTheBoard) {
  Config().bAutoRIPPrintTask = 1;
  Config().nRipDataPercentNeedToPrint = 50;
  Config().bDeletePrnAfterTaskFinish = 1;
  Board().ClearRecord();
  auto sender = Send("--serial 51 --pause-ms 400");

  bool waited = false, started = false, startedEarly = false, failed = false, sawDone = false;
  const bool ended = TickUntil([&] {
    sawDone = sawDone || Poc().POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE ||
              Poc().POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE_SEEN;
    if (List().PrintTasks().empty()) return started;
    const __PRINT_TASK_INFO& t = *List().PrintTasks()[0];
    waited = waited || t.nTaskState == TASK_WAIT_RIP_DATA;
    failed = failed || t.nTaskState == TASK_ERROR;
    if (t.nTaskState == TASK_PRINTING && !started) {
      started = true;
      startedEarly = !fs::exists(SectionPath(51, 4));
    }
    return false;
  });
  ASSERT_TRUE(ended) << "the job left the list; status " << Poc().POCGetPrinterStatus() << ", state "
                     << (List().PrintTasks().empty() ? -1 : List().PrintTasks()[0]->nTaskState) << ", errors "
                     << ::testing::PrintToString(Errors()) << ", started " << started
                     << ::testing::PrintToString(LogTexts(LOG_LEVEL_ERROR));
  EXPECT_TRUE(waited) << "it was listed waiting for its data";
  EXPECT_TRUE(startedEarly) << "it started before its last section";
  EXPECT_FALSE(failed);
  EXPECT_TRUE(PumpUntil([&] { return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  const auto record = Board().Record();
  EXPECT_TRUE(std::any_of(record.begin(), record.end(), [](const auto& a) {
    return a.kind == boardsim::HostAction::Kind::kBulkOut;
  })) << "print data reached the board";
  // A job that ran to its end (status 6) is in the history; the stand-in action thread ends at 1.
  if (sawDone) {
    EXPECT_EQ(List().HistoryTasks().size(), 1u);
  }
  EXPECT_EQ(sender.get().first, 0) << sender.get().second;
}

TEST_F(NetworkPrintTest, DeletingTheWaitingNetworkTaskStopsItsSender) {
  auto sender = Send("--serial 52 --pause-ms 400");
  ASSERT_TRUE(TickUntil([&] { return !List().PrintTasks().empty(); }));
  List().PrintList()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  List().DeleteTasks(0);
  EXPECT_TRUE(List().PrintTasks().empty());
  ASSERT_TRUE(
      TickUntil([&] { return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(sender.get().first, 3) << sender.get().second;
  EXPECT_THAT(sender.get().second, HasSubstr("stop 52"));
}

}  // namespace
