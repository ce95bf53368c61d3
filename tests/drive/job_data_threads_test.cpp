// The read, process and write threads of a job over the real reader, generated print files and the
// simulated board. The action thread's scripted stand-in runs the test's consumer of the pass-record
// ring in its place, which keeps the books the action thread keeps (printed pass, printed bytes, the
// first print) and waits for each block as the action thread does (POCWaitWriteDataToBoard).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failing_reader.h"
#include "job_data_fixture.h"

namespace {

using namespace datathreadstest;  // NOLINT: the fixture's own names

// ----- The whole data path.

// The single-thread pipeline over the same job values: each pass read at its step, processed into the
// heads' slots, arranged by its record's direction and laid out for the board, the stages of
// dataproc's round-trip test one after another.
std::vector<std::vector<std::uint8_t>> PipelineBlocks(CCorvanePoc& poc, const std::vector<Record>& prints) {
  const __VERSION_MANAGER_PARAM& ver = poc.stPocPrintParam.stVersionManagerParam;
  EXPECT_EQ(poc.POCSetPOCFilePath(0), 1);  // the job closed its file
  CCorvanePoc::PassShape s;
  EXPECT_TRUE(poc.JobPassShape(s, false));
  std::uint32_t leadIn = 0, readLine = 0, partRead[4];
  std::int64_t partLeadIn[4];
  poc.POCCalculateStartLine(s.passLines, s.featherLines, &leadIn, &readLine, partLeadIn, s.partLines,
                            s.partStep, partRead);
  const dataproc::PassGeometry& g = s.g;
  std::vector<std::uint8_t> line(g.lineScratchBytes + 4), pass(s.passBytes), scratch(s.passBytes);
  std::vector<std::uint8_t> bar(s.barPassSize + 4);
  std::vector<std::uint8_t*> pos(s.slotCount), start(s.slotCount);
  std::vector<std::uint32_t> offsets(std::max<std::uint32_t>(g.channelOffsetEntries, s.slotCount));
  for (std::uint32_t i = 0; i < ver.dwChannelCount; ++i)
    offsets[i] = static_cast<std::uint32_t>(std::max(poc.pnChannelYOffset[i], 0));
  std::vector<std::uint8_t> slotData(s.slotBlock * s.slotCount);
  std::vector<std::uint8_t*> slotRows;
  for (std::uint32_t i = 0; i < s.slotCount; ++i) slotRows.push_back(slotData.data() + i * s.slotBlock);
  std::vector<std::uint8_t> direction(static_cast<std::size_t>(poc.POCGetDirectionBufferBytes(s.outPixels)));
  const auto columns = static_cast<int>(poc.POCGetDirectionGeometry(s.outPixels).RegionColumns());
  int yLine = 0, phase = 0;
  poc.POCReadDataYOffset(&yLine, 0, &phase);
  std::vector<std::vector<std::uint8_t>> out;
  int delivered = 0;
  for (const Record& r : prints) {
    const int p = r.info.nPassIndex;
    // The line model: within the first cycle of the pass mode the lead-in shrinks, then the read line
    // advances by a step per pass.
    for (; delivered < p - 1; ++delivered) {
      job::CycleInput c;
      c.delivered = delivered + 1;
      c.passDivisor = s.passDivisor;
      c.interleave = std::max(poc.nYInterlaceCount, 1);
      if (job::InFirstCycle(c))
        leadIn -= std::min(leadIn, static_cast<std::uint32_t>(s.stepLines));
      else
        readLine += static_cast<std::uint32_t>(s.stepLines);
    }
    int blank = 0;
    std::fill(pass.begin(), pass.end(), 0);
    EXPECT_EQ(poc.ReadOnePassData(line.data(), pos.data(), start.data(), leadIn, readLine,
                                  std::max(s.passLines, leadIn), static_cast<std::uint32_t>(s.rows),
                                  pass.data(), yLine, offsets.data(), s.sourceWidth, 0, &blank, 0),
              1);
    poc.nColorBarStepBase = static_cast<std::int32_t>(readLine);
    EXPECT_EQ(poc.ProcessingOnePassData(scratch.data(), pass.data(), nullptr, slotRows.data(), bar.data(),
                                        s.sourceWidth, static_cast<std::uint32_t>(g.lineBytes), s.rows,
                                        s.outPixels, 0, 0, 0, s.featherLines, 0, p),
              0);
    EXPECT_EQ(poc.ProcessingOnePassDataDirection(direction.data(), slotRows.data(), s.outPixels,
                                                 r.info.wDirection, phase, p - 1),
              0);
    std::vector<std::uint8_t> board(static_cast<std::size_t>(poc.dwPassDataBytes) + 4);
    EXPECT_EQ(poc.ProcessingWriteBoardData(direction.data(), board.data(), columns, 0, columns), 1);
    board.resize(static_cast<std::size_t>(r.info.nDataLength), 0);
    out.push_back(std::move(board));
  }
  return out;
}

// Each printed block lies on the board where the pass-data ring's byte count put it (the headers' gaps
// included) and holds the single-thread pipeline's bytes.
void ExpectThePipelinesBlocksOnTheBoard(CCorvanePoc& poc, const std::vector<Record>& prints,
                                        boardsim::Board& board) {
  const std::vector<std::vector<std::uint8_t>> want = PipelineBlocks(poc, prints);
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < prints.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pass " << prints[i].info.nPassIndex);
    EXPECT_EQ(static_cast<std::uint64_t>(prints[i].info.dwBoardAddress), address);
    EXPECT_TRUE(board.RingBytes(address, want[i].size()) == want[i]);
    address += 16 + want[i].size();
  }
}

// The second job runs on the first one's kept buffers and ring pages, with a blank stretch where the
// first had dots: nothing of the first may show in its bytes.
TEST_F(DataThreadsTest, AJobThroughTheThreeThreadsLeavesThePipelinesBytesOnTheBoard) {
  Config().nDirectionMode = 2;       // both directions, so the arrangement alternates
  Config().nJumpWhitePrintMode = 0;  // blank passes print
  const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> blanks = {{}, {{150, 450}}};
  for (const auto& blank : blanks) {
    SCOPED_TRACE(blank.size());
    records_.clear();
    RunJob(Task(1200, 600, 1, blank));
    CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.POCGetLastError(), 0u);
    const std::vector<Record> prints = Prints();
    ASSERT_GE(prints.size(), 3u);
    EXPECT_EQ(Commands().front(), COMMAND_BEGIN);
    EXPECT_EQ(Commands().back(), COMMAND_END);
    // The passes follow each other; the direction alternates.
    for (std::size_t i = 0; i < prints.size(); ++i) {
      EXPECT_EQ(prints[i].info.nPassIndex, static_cast<int>(i + 1));
      if (i > 0) {
        EXPECT_NE(prints[i].info.wDirection, prints[i - 1].info.wDirection);
      }
    }
    ExpectThePipelinesBlocksOnTheBoard(poc, prints, Board());
    EXPECT_EQ(poc.m_nPassesWritten.load(), static_cast<int>(prints.size()));
    EXPECT_EQ(BulkWrites() > 0, true);
    EXPECT_EQ(poc.nTotalPasses.load(), static_cast<int>(prints.size()));
  }
}

// ----- Records.

// A record's command, with the pass index and the data length where they tell runs apart.
struct Cmd {
  int command, pass;
  std::int64_t length;
  bool operator==(const Cmd&) const = default;
};
void PrintTo(const Cmd& c, std::ostream* os) { *os << c.command << "/p" << c.pass << "/l" << c.length; }

constexpr std::int64_t kPassBlockBytes = 921600;  // one pass of the 1200-pixel job on the default heads

TEST_F(DataThreadsTest, BlankPassesBecomeSkipBlankRunsBeforeTheNextPrint) {
  struct Row {
    const char* what;
    int jumpMode, leadingMode;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blank;
    std::vector<Cmd> want;
  };
  constexpr int B = COMMAND_BEGIN, P = COMMAND_PRINT, E = COMMAND_END, IN = COMMAND_IN_JUMPWHITE,
                S = COMMAND_SMALL_JUMPWHITE, OUT = COMMAND_OUT_JUMPWHITE;
  const Row rows[] = {
      // Passes 3 to 5 blank: mode 2 sums them into one move of 16 bytes per pass, mode 1 queues one each.
      {"mode 2",
       2,
       0,
       {{360, 1800}},
       {{B, 0, 0},
        {P, 1, kPassBlockBytes},
        {P, 2, kPassBlockBytes},
        {IN, 6, 0},
        {S, 6, 48},
        {OUT, 5, 0},
        {P, 6, kPassBlockBytes},
        {P, 7, kPassBlockBytes},
        {P, 8, kPassBlockBytes},
        {E, 8, 0}}},
      {"mode 1",
       1,
       0,
       {{360, 1800}},
       {{B, 0, 0},
        {P, 1, kPassBlockBytes},
        {P, 2, kPassBlockBytes},
        {IN, 6, 0},
        {S, 6, 16},
        {S, 6, 16},
        {S, 6, 16},
        {OUT, 5, 0},
        {P, 6, kPassBlockBytes},
        {P, 7, kPassBlockBytes},
        {P, 8, kPassBlockBytes},
        {E, 8, 0}}},
      // Passes 1 to 3 and 6 to 8 blank: the leading skip skips only those before the first print.
      {"leading",
       0,
       1,
       {{0, 1200}, {1500, 2400}},
       {{B, 0, 0},
        {IN, 4, 0},
        {S, 4, 16},
        {S, 4, 16},
        {S, 4, 16},
        {OUT, 3, 0},
        {P, 4, kPassBlockBytes},
        {P, 5, kPassBlockBytes},
        {P, 6, kPassBlockBytes},
        {P, 7, kPassBlockBytes},
        {P, 8, kPassBlockBytes},
        {E, 8, 0}}},
      {"off",
       0,
       0,
       {{360, 1800}},
       {{B, 0, 0},
        {P, 1, kPassBlockBytes},
        {P, 2, kPassBlockBytes},
        {P, 3, kPassBlockBytes},
        {P, 4, kPassBlockBytes},
        {P, 5, kPassBlockBytes},
        {P, 6, kPassBlockBytes},
        {P, 7, kPassBlockBytes},
        {P, 8, kPassBlockBytes},
        {E, 8, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DestroyPoc();
    records_.clear();
    SetUp();
    Config().nJumpWhitePrintMode = r.jumpMode;
    Config().nFirstJumpWhiteMode = r.leadingMode;
    RunJob(Task(1200, 2400, 1, r.blank));
    std::vector<Cmd> got;
    for (const Record& x : Records()) got.push_back({x.info.nCommand, x.info.nPassIndex, x.info.nDataLength});
    EXPECT_EQ(got, r.want);
    // Every pass counts as written; the blank ones' blocks of length 0 never reach the board.
    CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.POCGetLastError(), 0u);
    EXPECT_EQ(poc.m_nPassesWritten.load(), 8);
    EXPECT_EQ(poc.m_nPassesProduced.load(), 8);
    EXPECT_EQ(BulkWrites(), static_cast<int>(Prints().size()));
  }
}

TEST_F(DataThreadsTest, AResumedJobWritesNothingBelowItsResumePassButCountsIt) {
  CCorvanePoc& poc = Poc();
  Config().nPowerFailureRecoveryPrintingMode = 1;
  __PRINT_TASK_INFO t = Task(1200, 2400, 1);
  ASSERT_EQ(poc.POCWritePowerFailureRecoveryPrintingFileInformation(t.stTaskParam), 1);
  ASSERT_EQ(poc.POCWritePowerFailureRecoveryPrintingPrintInformation(5, 2, 0), 1);
  Face().AnswerMessageBox(ui::IDOK, "检测到上次未打印完成");
  RunJob(t);
  ASSERT_EQ(poc.m_bPowerFailureResume.load(), 1);
  std::vector<int> passes;
  for (const Record& r : Prints()) passes.push_back(r.info.nPassIndex);
  EXPECT_EQ(passes, (std::vector<int>{6, 7, 8}));  // passes 1 to 5 were printed before
  EXPECT_EQ(poc.m_nPassesProduced.load(), 8);
  EXPECT_EQ(poc.m_nPassesWritten.load(), 8);
  EXPECT_EQ(BulkWrites(), 3);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
}

// The rotary machine's ring starts over before each pass while its action side has not counted one:
// only once the write thread has taken every block, so that none is lost.
TEST_F(DataThreadsTest, TheRotaryMachinesRingStartsOverOnlyOnceDrained) {
  Config().nSpecialPrinterType = 17;
  RunJob(Task(1200, 2400, 1));
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(CountInHistory(pocerror::kRingMagic), 0u);
  ASSERT_EQ(Prints().size(), 8u);
  EXPECT_EQ(poc.m_nPassesWritten.load(), 8);
  EXPECT_EQ(BulkWrites(), static_cast<int>(Prints().size()));
}

// ----- The board write.

TEST_F(DataThreadsTest, TheBoardWritePostsOnlyFiveFailuresOfAKindInARow) {
  struct Row {
    const char* what;
    boardsim::Fault fault;
    std::uint32_t count;
    int linkState;
    std::uint32_t code;
    int result;
  };
  const Row rows[] = {
      {"4 failed transfers, then a good one", boardsim::Fault::kBulkFail, 4, 1, 0, 1},
      {"5 failed transfers", boardsim::Fault::kBulkFail, 5, 1, pocerror::kDataTransfer, 0},
      {"5 wrong lengths", boardsim::Fault::kWrongLength, 5, 1, pocerror::kReadBackLength, 1},
      {"5 wrong sums", boardsim::Fault::kWrongSum, 5, 1, pocerror::kReadBackSum, 1},
      // A short break keeps the transfer count at 1; the board's length still counts.
      {"9 failed transfers in a short break", boardsim::Fault::kBulkFail, 9, 2, pocerror::kReadBackLength, 0},
  };
  // A block whose length is no multiple of 4: the last word is summed zero-padded, as the board does.
  std::vector<std::uint8_t> block(0x2002);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 5);
  const std::uint32_t address = 0x40000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CCorvanePoc& poc = Poc();
    poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    poc.POCSetUSBStatus(r.linkState);
    poc.m_bFirstPassPrinted.store(1);
    const std::size_t errors = poc.POCGetErrorHistorySize(),
                      transfers = CountInHistory(pocerror::kDataTransfer);
    Board().ClearRecord();
    Board().InjectFault(r.fault, r.count);
    EXPECT_EQ(poc.POCWriteDataToBoard(block.data(), static_cast<std::uint32_t>(block.size()), address, 0),
              r.result);
    EXPECT_EQ(poc.POCGetLastError(), r.code);
    EXPECT_EQ(poc.POCGetErrorHistorySize(), errors + (r.code != 0 ? 1 : 0));
    EXPECT_EQ(poc.POCGetPrinterStatus(), r.code != 0 ? PRINTER_STATUS_ERROR_STOP : PRINTER_STATUS_PRINTING);
    EXPECT_EQ(CountInHistory(pocerror::kDataTransfer),
              transfers + (r.code == pocerror::kDataTransfer ? 1 : 0));
    if (r.code == 0) {
      EXPECT_TRUE(Board().RingBytes(address, block.size()) == block);
    }
    while (Board().PendingFaults(r.fault) != 0) Board().ConsumeFault(r.fault);
  }
}

TEST_F(DataThreadsTest, BeforeTheFirstPrintABlockNearTheRingEndWaits) {
  CCorvanePoc& poc = Poc();
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  poc.m_bFirstPassPrinted.store(0);
  const std::uint64_t ring = dataproc::BoardRingSize(Config().nHardWareMemorySizeMultiple);
  const std::vector<std::uint8_t> block(0x1000, 0x5A);
  const auto address = static_cast<std::uint32_t>(ring - job::kHoldBackBytes - block.size() / 2);
  std::atomic<int> result{-1};
  std::thread writer([&] { result.store(poc.POCWriteDataToBoard(block.data(), 0x1000, address, 0)); });
  // Held in 100 ms steps of the process clock: a few dozen turns and still nothing sent.
  EXPECT_TRUE(Eventually([&] {
    std::size_t turns = 0;
    for (const std::string& text : LogTexts(LOG_LEVEL_ERROR))
      turns += text.rfind("开始写第0PASS数据", 0) == 0;
    return turns >= 5;
  }));
  EXPECT_EQ(BulkWrites(), 0);
  EXPECT_EQ(result.load(), -1);
  poc.m_bFirstPassPrinted.store(1);
  writer.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(BulkWrites(), 1);
}

TEST_F(DataThreadsTest, WithoutABoardEveryBlockCountsAtOnce) {
  Poc().POCSetInitPrinterStatus(0);  // not connected
  RunJob(Task(1200, 1200, 1));
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_GE(poc.m_nPassesWritten.load(), 3);
  EXPECT_EQ(poc.m_nPassesWritten.load(), poc.m_nPassesProduced.load());
  EXPECT_EQ(BulkWrites(), 0);
}

// ----- Stopping.

TEST_F(DataThreadsTest, ACancelAtAnyWaitEndsAllThreeAndReleasesBothRings) {
  struct Row {
    const char* what;
    bool firstPassPrinted;  // false: the write thread holds its block back (a tiny board ring)
    int holdAtPrint;        // the consumer stops taking records at this PRINT (0: never stops)
  };
  const Row rows[] = {
      {"the action side waits for a block, the rings fill", true, 1},
      {"the write thread holds back before the first print", false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DestroyPoc();
    records_.clear();
    SetUp();
    CCorvanePoc& poc = Poc();
    if (!r.firstPassPrinted) Config().nHardWareMemorySizeMultiple = 1;
    std::atomic<bool> held{false};
    beforeEach_ = [&](const __PARAMS_PASS_INFO& x) {
      if (x.nCommand != COMMAND_PRINT || x.nPassIndex != r.holdAtPrint) return;
      held.store(true);
      while (poc.POCGetPrinterStatus() == PRINTER_STATUS_PRINTING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ConsumeRecords();
    __PRINT_TASK_INFO t = Task(1200, 6000, 1);
    ASSERT_EQ(poc.POCPrintImage(&t), 1);
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // every thread in its wait
    poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
    EXPECT_EQ(poc.POCGetLastError(), 0u);
    EXPECT_EQ(poc.m_PassDataPool.GetPoolSize(), 0u);
    EXPECT_EQ(poc.m_PassParamPool.GetPoolSize(), 0u);
    EXPECT_LT(poc.m_nPassesWritten.load(), 20);
    beforeEach_ = nullptr;
  }
}

// ----- The read thread over a reader of its own.

// A job arriving in sections: the bytes stored so far are the test's; every section call is noted.
class ArrivingReader : public corvanetest::FailingReader {
 public:
  std::atomic<std::uint64_t> stored{0};
  std::function<void()> onOpen;  // runs as the job start opens the file, after its set-up
  int OpenPrintFile(const char* path, int kind) override {
    if (onOpen) onOpen();
    return FakeGarnock::OpenPrintFile(path, kind);
  }
  int SetSectionMode(int mode, std::uint32_t lines) override {
    return Note("SetSectionMode", {mode, lines}), 1;
  }
  int GetStoredByteCount(std::uint64_t* out) override {
    Note("GetStoredByteCount", {});
    *out = stored.load();
    return 1;
  }
  int CountCompleteSections() override { return Note("CountCompleteSections", {}), 0; }
  void ArmSectionScan(int arm) override { Note("ArmSectionScan", {arm}); }
  void SetGrowingFile(int growing) override { Note("SetGrowingFile", {growing}); }
  void SetAllSectionsReceived() override { Note("SetAllSectionsReceived", {}); }
  void DeleteUsedSections(int line) override {
    Note("DeleteUsedSections", {line});
    std::lock_guard lock(m_);
    deleted.push_back(line);
  }
  std::vector<std::string> Names() {
    std::lock_guard lock(m_);
    return names;
  }
  std::vector<std::int64_t> Deleted() {
    std::lock_guard lock(m_);
    return deleted;
  }

 private:
  void Note(const char* name, std::vector<std::int64_t> args) {
    std::lock_guard lock(m_);
    std::string n = name;
    for (std::int64_t a : args) n += " " + std::to_string(a);
    names.push_back(n);
  }
  std::mutex m_;  // protects names and deleted
  std::vector<std::string> names;
  std::vector<std::int64_t> deleted;
};

class ArrivingJobTest : public DataThreadsTest {
 protected:
  // A received job (kind 1) of 1200 x 2400 pixels in sections of 100 lines, served from memory.
  __PRINT_TASK_INFO ArrivingTask() {
    header_ = testsupport::MakePrnHeader(1200, 2400, Config().wColorNumber);
    header_.dwXDpi = header_.dwYDpi = 720;
    header_.dwPassNum = 1;
    lineBytes_ = std::uint64_t{header_.dwColorNum} * header_.dwBytesPerLine;
    std::vector<std::uint8_t> image(lineBytes_ * header_.dwHeight);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 300 + 1);
    auto reader = std::make_unique<ArrivingReader>();
    reader->SetImage(header_, std::move(image));
    reader_ = reader.get();
    Poc().m_pGarnock = std::move(reader);
    __PRINT_TASK_INFO t;
    std::memcpy(t.byPrnFileHeader, &header_, sizeof header_);
    t.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    t.stTaskParam.nPassMode = 1;
    t.stTaskParam.byJobType = 1;
    t.stTaskParam.dwLinePerBlock = 100;
    t.stTaskParam.uiSerialNumber = 90;
    std::snprintf(t.stTaskParam.szPrnFilePath, sizeof t.stTaskParam.szPrnFilePath, "arriving.prn");
    return t;
  }
  std::size_t Waits() { return CountLog(LOG_LEVEL_ERROR, "预读数据,正在等待RIP的数据"); }

  ArrivingReader* reader_ = nullptr;
  std::uint64_t lineBytes_ = 0;
};

TEST_F(ArrivingJobTest, TheReadThreadWaitsForEachPassesLinesAndDeletesUsedSections) {
  __PRINT_TASK_INFO t = ArrivingTask();
  reader_->stored.store(64 + 100 * lineBytes_);  // one section: not enough for the first pass
  ConsumeRecords();
  ASSERT_EQ(Poc().POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return Waits() >= 3; }));
  EXPECT_EQ(Poc().m_nPassesDelivered.load(), 0);
  // Each turn of the wait, in order: the used sections, the section mode, the bytes stored and the
  // complete sections, the section scan armed; then 10 ms.
  const std::vector<std::string> names = reader_->Names();
  ASSERT_GE(names.size(), 6u);
  const std::vector<std::string> turn(names.begin(), names.begin() + 5);
  EXPECT_EQ(turn[1], "SetSectionMode 1 100");
  EXPECT_EQ(turn[2], "GetStoredByteCount");
  EXPECT_EQ(turn[3], "CountCompleteSections");
  EXPECT_EQ(turn[4], "ArmSectionScan 1");
  EXPECT_EQ(turn[0].rfind("DeleteUsedSections ", 0), 0u);
  // More than the next pass needs: the reader is told the file grows, and the job goes on; the whole
  // file: every section is in.
  reader_->stored.store(64 + 1400 * lineBytes_);
  ASSERT_TRUE(Eventually([&] { return Poc().m_nPassesDelivered.load() >= 2; }));
  reader_->stored.store(64 + 2400 * lineBytes_);
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.m_nPassesWritten.load(), 8);
  const std::vector<std::string> all = reader_->Names();
  EXPECT_NE(std::find(all.begin(), all.end(), "SetGrowingFile 1"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "SetAllSectionsReceived"), all.end());
  // Sections are deleted below (read line - 2 x (step + feathering / pass mode)) x interleave - the
  // largest channel offset: one step further each pass once the first cycle is over.
  CCorvanePoc::PassShape s;
  ASSERT_TRUE(poc.JobPassShape(s, false));
  std::uint32_t leadIn = 0, readLine = 0, partRead[4];
  std::int64_t partLeadIn[4];
  poc.POCCalculateStartLine(s.passLines, s.featherLines, &leadIn, &readLine, partLeadIn, s.partLines,
                            s.partStep, partRead);
  const std::vector<std::int64_t> deleted = reader_->Deleted();
  ASSERT_FALSE(deleted.empty());
  std::int64_t largest = 0;
  for (std::uint32_t i = 0; i < Config().stVersionManagerParam.dwChannelCount; ++i)
    largest = std::max<std::int64_t>(largest, std::int64_t{poc.pnChannelYOffset[i]} * poc.nYInterlaceCount /
                                                  std::max<int>(poc.wHeadsPerColor, 1));
  EXPECT_EQ(deleted.front(),
            job::DeleteSectionsLine(readLine, s.stepLines, s.featherLines, poc.stTaskParam.nPassMode,
                                    poc.nYInterlaceCount, largest));
  for (std::size_t i = 1; i < deleted.size(); ++i) {
    if (deleted[i] != deleted[i - 1]) {
      EXPECT_EQ(deleted[i] - deleted[i - 1], std::int64_t{s.stepLines} * poc.nYInterlaceCount) << i;
    }
  }
}

TEST_F(ArrivingJobTest, ACancelEndsTheWaitForARipThatStoppedSending) {
  __PRINT_TASK_INFO t = ArrivingTask();
  reader_->stored.store(64);
  ConsumeRecords();
  ASSERT_EQ(Poc().POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return Waits() >= 3; }));
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  EXPECT_EQ(Poc().m_nPassesDelivered.load(), 0);
  EXPECT_EQ(Poc().POCGetErrorHistorySize(), 0u);
}

TEST_F(ArrivingJobTest, ASeventhFailedReadPostsItsCodeOnce) {
  struct Row {
    int failures;
    std::uint32_t code;
  };
  for (const Row& r : {Row{6, 0}, Row{7, pocerror::kPrintFileDataTimeout}}) {
    SCOPED_TRACE(r.failures);
    DestroyPoc();
    records_.clear();
    SetUp();
    __PRINT_TASK_INFO t = ArrivingTask();
    t.stTaskParam.byJobType = 0;  // a whole file
    reader_->stored.store(64 + 2400 * lineBytes_);
    reader_->failReads.store(r.failures);
    ConsumeRecords();
    ASSERT_EQ(Poc().POCPrintImage(&t), 1);
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
    EXPECT_EQ(Poc().POCGetLastError(), r.code);
    EXPECT_EQ(CountInHistory(pocerror::kPrintFileDataTimeout), r.code != 0 ? 1u : 0u);
    EXPECT_EQ(Poc().m_nPassesDelivered.load(), r.code != 0 ? 0 : 8);
  }
}

// A layered white plan (mode 1, two layer runs, a white step of two blocks): each run prints its
// passes, the first ends with WHITEINK_YMOTOBACK naming the next run's plan index, the last with END.
TEST_F(ArrivingJobTest, ALayeredWhitePlanReturnsTheMediaBetweenRunsAndEndsAfterTheLast) {
  __PRINT_TASK_INFO t = ArrivingTask();
  t.stTaskParam.byJobType = 0;
  reader_->stored.store(64 + 2400 * lineBytes_);
  CCorvanePoc& poc = Poc();
  // What the white-ink mode file gives the job: a colour step, then a white step of two blocks.
  reader_->onOpen = [&poc] {
    poc.bWhiteInkJob = 1;
    poc.wJobWhiteRepeatPrintMode = 1;
    poc.nWhiteRepeat = 2;
    poc.nVarnishRepeat = 0;
    poc.nRepeatFactor = 2;
    poc.ppnLayerRoleFlags = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}};
  };
  ConsumeRecords();
  ASSERT_EQ(poc.POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  // The run's first block of the white step has no white to print: a blank block that holds its pass,
  // noted as a skip run before the pass's printed block.
  std::vector<int> commands, printed;
  int returns = 0;
  for (const Record& r : Records()) {
    if (r.info.nCommand == COMMAND_PRINT) printed.push_back(r.info.nPassIndex);
    if (r.info.nCommand == COMMAND_WHITEINK_YMOTOBACK) {
      ++returns;
      EXPECT_EQ(r.info.nPrintColor, 1);     // the next run's plan index
      EXPECT_EQ(r.info.dwBoardAddress, 0);  // no back print
      EXPECT_EQ(printed.size(), 10u);       // after the first run's passes
    }
    commands.push_back(r.info.nCommand);
  }
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(commands.front(), COMMAND_BEGIN);
  EXPECT_EQ(commands.back(), COMMAND_END);
  ASSERT_EQ(printed.size(), 19u);
  for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(printed[i], static_cast<int>(i + 1));
  // The write thread counts the blocks as the process thread did, across the layer runs.
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.m_nPassesProduced.load(), 19);
  EXPECT_EQ(poc.m_nPassesWritten.load(), 19);
}

// A pass-data ring of two and a half blocks: blocks are laid out in place, cross its end (a header
// too) and follow after it, and the board still gets the single-thread pipeline's bytes.
TEST_F(ArrivingJobTest, BlocksAcrossTheEndOfASmallRingLeaveThePipelinesBytesOnTheBoard) {
  __PRINT_TASK_INFO t = ArrivingTask();
  t.stTaskParam.byJobType = 0;
  reader_->stored.store(64 + 2400 * lineBytes_);
  Config().nJumpWhitePrintMode = 0;
  CCorvanePoc& poc = Poc();
  std::uint64_t ringBytes = 0;
  reader_->onOpen = [&poc, &ringBytes] {
    const std::uint64_t block =
        16 + dataproc::AlignedBlockLength(static_cast<std::uint64_t>(poc.dwPassDataBytes),
                                          poc.stPocPrintParam.nUSBVersion);
    ringBytes = 2 * block + block / 2 + 4;
    ASSERT_EQ(poc.m_PassDataPool.Init(ringBytes), 1);
  };
  RunJob(t);
  reader_->onOpen = nullptr;
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  const std::vector<Record> prints = Prints();
  ASSERT_EQ(prints.size(), 8u);
  EXPECT_GT(poc.m_PassDataPool.GetWriteDataCount(), 3 * ringBytes);
  ExpectThePipelinesBlocksOnTheBoard(poc, prints, Board());
  EXPECT_EQ(poc.m_nPassesWritten.load(), 8);
}

}  // namespace
