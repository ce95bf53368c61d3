// The bidirectional test pair: how a pass's lines are shared out between its two images, and test jobs
// on the simulated board started with the pair and the normal write thread, the test playing the
// action side where it reads the records, and the pair's own action thread where the job ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drive/job/bidirection_rules.h"
#include "drive/motion/motion_rules.h"
#include "failing_reader.h"
#include "job_data_fixture.h"

namespace {

using namespace datathreadstest;  // NOLINT: the fixture's own names
namespace bjob = corvane::job;

// ----- The split.

TEST(BidirectionSplit, EachHeadTypeSharesThePassLinesAsDecided) {
  struct Row {
    const char* what;
    bjob::BidirectionHeads heads;
    bool evenOdd;
    std::uint32_t firstLines, shift;
  };
  const Row rows[] = {
      {"257, 1440 lines", {257, 1440, 4, 360, 4}, false, 720, 0},
      {"259 halves", {259, 180, 4, 180, 2}, false, 90, 0},
      {"260 halves", {260, 360, 6, 180, 2}, false, 180, 0},
      {"257, 720 lines of 8 colours", {257, 720, 8, 360, 2}, false, 360, 0},
      {"257, 720 lines of 4 colours", {257, 720, 4, 360, 2}, true, 0, 0},
      {"257 at 180, 360 lines on two groups", {257, 360, 4, 180, 2}, false, 168, 12},
      {"257 at 180, 180 lines on one group", {257, 180, 4, 180, 1}, false, 84, 10},
      {"257 at 180, 180 lines on two groups", {257, 180, 4, 180, 2}, true, 0, 0},
      {"257 at 360, 360 lines on two groups", {257, 360, 4, 360, 2}, true, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const bjob::BidirectionSplit s = bjob::SplitOfHeads(r.heads);
    EXPECT_EQ(s.evenOdd, r.evenOdd);
    if (!r.evenOdd) {
      EXPECT_EQ(s.firstLines, r.firstLines);
      EXPECT_EQ(s.shift, r.shift);
    }
  }
}

// Two planes of six lines of two bytes, line l of plane p holding 16p + l + 1.
TEST(BidirectionSplit, TheImagesKeepTheirLinesOfEveryPlaneAndClearTheRest) {
  constexpr std::uint32_t kPlanes = 2, kLines = 6, kLineBytes = 2;
  std::vector<std::uint8_t> pass(kPlanes * kLines * kLineBytes);
  for (std::uint32_t p = 0; p < kPlanes; ++p)
    for (std::uint32_t l = 0; l < kLines; ++l)
      for (std::uint32_t b = 0; b < kLineBytes; ++b)
        pass[(p * kLines + l) * kLineBytes + b] = static_cast<std::uint8_t>(16 * p + l + 1);
  // Per plane the value each line of an image holds (0: cleared).
  auto lines = [&](const std::vector<std::uint8_t>& image, std::uint32_t p) {
    std::vector<int> out;
    for (std::uint32_t l = 0; l < kLines; ++l) {
      const std::uint8_t v = image[(p * kLines + l) * kLineBytes];
      EXPECT_EQ(image[(p * kLines + l) * kLineBytes + 1], v);
      out.push_back(v == 0 ? 0 : v - 16 * static_cast<int>(p));
    }
    return out;
  };
  struct Row {
    const char* what;
    bjob::BidirectionSplit split;
    std::vector<int> one, two;
  };
  const Row rows[] = {
      {"even and odd", {true, 0, 0}, {1, 0, 3, 0, 5, 0}, {0, 2, 0, 4, 0, 6}},
      {"halves", {false, 3, 0}, {1, 2, 3, 0, 0, 0}, {0, 0, 0, 4, 5, 6}},
      {"first part moved down", {false, 2, 3}, {0, 0, 0, 1, 2, 0}, {0, 0, 3, 4, 5, 6}},
      {"moved past the plane's end", {false, 4, 3}, {0, 0, 0, 1, 2, 3}, {0, 0, 0, 0, 5, 6}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::uint8_t> one(pass.size(), 0xEE), two(pass.size(), 0xEE);
    bjob::SplitPass(pass.data(), kPlanes, kLines, kLineBytes, r.split, one.data(), two.data());
    for (std::uint32_t p = 0; p < kPlanes; ++p) {
      EXPECT_EQ(lines(one, p), r.one) << "plane " << p;
      EXPECT_EQ(lines(two, p), r.two) << "plane " << p;
    }
  }
}

// ----- Test jobs of the pair.

class BidirectionJobTest : public DataThreadsTest {
 protected:
  // A job of 1200 x 1440 pixels from memory. The file has twice the heads' Y resolution, so the pass
  // reads every second line: line l of the pass is line 2l of the file, inked where ink(l) says.
  __PRINT_TASK_INFO PairTask(const std::function<bool(std::uint32_t)>& ink) {
    __PRINT_TASK_INFO t = Task(1200, 1440, 1);
    const std::uint64_t lineBytes = std::uint64_t{header_.dwColorNum} * header_.dwBytesPerLine;
    std::vector<std::uint8_t> image(lineBytes * header_.dwHeight, 0);
    for (std::uint32_t y = 0; y < header_.dwHeight; y += 2)
      if (ink(y / 2)) std::memset(image.data() + y * lineBytes, 0x55, lineBytes);
    auto reader = std::make_unique<corvanetest::FailingReader>();
    reader->SetImage(header_, std::move(image));
    reader_ = reader.get();
    Poc().m_pGarnock = std::move(reader);
    return t;
  }
  // Starts the pair, the test reading the records in place of its action thread.
  void RunPair(__PRINT_TASK_INFO t) {
    Poc().m_StubTrace.Script("DoThreadBidirectionPrintActionProcess", {0, {}, [this] { Consume(); }});
    ASSERT_EQ(Poc().POCPrintImageBidirectionTest(&t), 1) << Poc().POCGetLastError();
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  }
  bool BlockInked(const Record& r) {
    const std::vector<std::uint8_t> bytes = Board().RingBytes(
        static_cast<std::uint64_t>(r.info.dwBoardAddress), static_cast<std::size_t>(r.info.nDataLength));
    for (std::uint8_t b : bytes)
      if (b != 0) return true;
    return false;
  }
  // The action thread's log lines so far that begin with the text.
  std::size_t Logged(const std::string& start) {
    std::size_t n = 0;
    for (const std::string& l : LogTexts(corvane::motion::kLogGeneral)) n += l.rfind(start, 0) == 0;
    return n;
  }
  corvanetest::FailingReader* reader_ = nullptr;
};

// The pair reads one pass and prints it twice, the first time with image 1, then with image 2: a file
// inked only on the lines one image keeps leaves the other pass's block blank. The direction reverses
// between the passes unless the direction mode is 2.
TEST_F(BidirectionJobTest, ThePassPrintsTwiceWithTheLinesEachImageKeeps) {
  struct Row {
    const char* what;
    std::uint16_t headType, headGroups;
    int directionMode;
    std::function<bool(std::uint32_t)> ink;
    bool inked1, inked2;
  };
  // The test configuration's heads have a native resolution of 180: a pass of 360 lines on two head
  // groups, of 180 on one.
  const Row rows[] = {
      {"259, the first half inked", 259, 2, 0, [](std::uint32_t l) { return l < 180; }, true, false},
      {"259, the second half inked", 259, 2, 1, [](std::uint32_t l) { return l >= 180; }, false, true},
      {"260, every line inked", 260, 2, 2, [](std::uint32_t) { return true; }, true, true},
      {"257 on two groups, the first 168 lines inked", 257, 2, 0, [](std::uint32_t l) { return l < 168; },
       true, false},
      {"257 on two groups, the lines from 168 on inked", 257, 2, 2, [](std::uint32_t l) { return l >= 168; },
       false, true},
      {"257 on one group, the first 84 lines inked", 257, 1, 1, [](std::uint32_t l) { return l < 84; }, true,
       false},
      {"257 on one group, the lines from 84 on inked", 257, 1, 0, [](std::uint32_t l) { return l >= 84; },
       false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DestroyPoc();
    records_.clear();
    SetUp();
    Config().stVersionManagerParam.wHeadType = r.headType;
    Config().wHeadGroupNums = r.headGroups;
    Config().nDirectionMode = r.directionMode;
    RunPair(PairTask(r.ink));
    CCorvanePoc& poc = Poc();
    ASSERT_EQ(poc.nYInterlaceCount, 2);
    EXPECT_EQ(poc.POCGetLastError(), 0u);
    EXPECT_EQ(Commands(), (std::vector<int>{COMMAND_BEGIN, COMMAND_PRINT, COMMAND_PRINT, COMMAND_END}));
    EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束测试双向打印数据线程!"));
    const std::vector<Record> prints = Prints();
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].info.nPassIndex, 1);
    EXPECT_EQ(prints[1].info.nPassIndex, 2);
    if (r.directionMode == 2)
      EXPECT_EQ(prints[1].info.wDirection, prints[0].info.wDirection);
    else
      EXPECT_NE(prints[1].info.wDirection, prints[0].info.wDirection);
    for (const Record& p : prints) EXPECT_EQ(p.info.bOneDirection, r.directionMode == 2 ? 1 : 0);
    EXPECT_EQ(BlockInked(prints[0]), r.inked1);
    EXPECT_EQ(BlockInked(prints[1]), r.inked2);
    EXPECT_EQ(poc.m_nPassesWritten.load(), 2);
  }
}

// The pass is read in up to seven attempts, each after a status test; the seventh failure ends the job
// with 10036 before any pass is printed.
TEST_F(BidirectionJobTest, ASeventhFailedReadEndsTheJobWithTheDataTimeout) {
  for (const int failures : {6, 7}) {
    SCOPED_TRACE(failures);
    DestroyPoc();
    records_.clear();
    SetUp();
    __PRINT_TASK_INFO t = PairTask([](std::uint32_t) { return true; });
    reader_->failReads.store(failures);
    RunPair(t);
    CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.POCGetLastError(), failures == 7 ? pocerror::kPrintFileDataTimeout : 0u);
    EXPECT_EQ(CountInHistory(pocerror::kPrintFileDataTimeout), failures == 7 ? 1u : 0u);
    EXPECT_EQ(Prints().size(), failures == 7 ? 0u : 2u);
  }
}

// The pair's own action thread prints both passes on the board, the carriage returning between them
// only when both print in one direction, and ends the run: ready after the last copy, 22 left for the
// scheduler while a repeat copy is due.
TEST_F(BidirectionJobTest, TheActionThreadPrintsBothPassesAndEndsTheRun) {
  struct Row {
    int copies, directionMode;
  };
  for (const Row& r : {Row{1, 0}, Row{2, 2}}) {
    SCOPED_TRACE(r.directionMode);
    DestroyPoc();
    records_.clear();
    SetUp();
    Config().nDirectionMode = r.directionMode;
    __PRINT_TASK_INFO t = PairTask([](std::uint32_t) { return true; });
    Poc().m_bIsXRepositionOut.store(1);
    Poc().m_bYRepositionExit.store(1);
    t.stTaskParam.nRePrintCopys = r.copies;
    t.stTaskParam.nReCurPrintTimes = 1;
    const char* const kToOrigin = "动作处理,原点X";
    const char* const kToEnd = "动作处理,终点X";
    const char* const kReturn = "动作处理,回车";
    const char* const kDone = "动作处理,当前打印的打印进度100.00";
    const std::size_t origin = Logged(kToOrigin), end = Logged(kToEnd), back = Logged(kReturn),
                      done = Logged(kDone);
    ASSERT_EQ(Poc().POCPrintImageBidirectionTest(&t), 1) << Poc().POCGetLastError();
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
    CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.POCGetLastError(), 0u);
    EXPECT_TRUE(WaitForLog(corvane::motion::kLogThread, "结束测试双向打印运动线程!"));
    EXPECT_EQ(poc.m_nPassesWritten.load(), 2);
    EXPECT_EQ(poc.m_nPrintedPass.load(), 2);
    // The last pass's lines have arrived.
    ASSERT_TRUE(Eventually([&] { return Logged(kDone) > done; }));
    const std::size_t toOrigin = Logged(kToOrigin) - origin, toEnd = Logged(kToEnd) - end;
    if (r.directionMode == 2) {
      EXPECT_TRUE(toOrigin == 2 || toEnd == 2) << toOrigin << " " << toEnd;
      EXPECT_EQ(Logged(kReturn) - back, 1u);
    } else {
      EXPECT_EQ(toOrigin, 1u);
      EXPECT_EQ(toEnd, 1u);
      EXPECT_EQ(Logged(kReturn) - back, 0u);
    }
    EXPECT_EQ(poc.POCGetPrinterStatus(), r.copies == 1 ? PRINTER_STATUS_READY : PRINTER_STATUS_COPY_DONE);
    EXPECT_EQ(poc.m_bJobActive.load(), 0);
  }
}

}  // namespace
