// The statistics object through its slots: what a job adds to the result file, what is not counted,
// damaged and unreadable result files, the log, a failed save and the factory.
#include "statistics/thornby_proc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/atomic_file.h"
#include "common/locale_free.h"
#include "platform/clock.h"
#include "statistics_fixture.h"
#include "ui/headless.h"
#include "ui/ui.h"

// Runs whole jobs through CThornbyProc and judges them by the files they leave in a temporary
// program folder. A job goes InitStatistics, then StartRavelin for ink blocks and
// StartPrintOutputStatistics for finished passes, then EndStatistics, which saves the totals. One
// object can run several jobs in turn, and each adds to what the result file already holds.
// InitStatistics returns 1 even for a job that is not counted, so the tests ask Active() or look
// at the later return values.
extern "C" int CreateObject_RAVELINVIRTUAL(CThornbyVirtual** object);

namespace {

using stattest::CountingFolder;
using stattest::JobSpec;
using stattest::MakeTask;
using stattest::ParseFile;
using stattest::ReadBytes;
using ::testing::HasSubstr;

constexpr int kHeadType = 257;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ThornbyJob, FirstCompletedJobStartsTheListAndLaterJobsAddToIt) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();  // 720 × 600 dpi, 2-bit, 4 passes
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  ASSERT_TRUE(proc.Active());
  // One byte of 2-bit data holds four pixels, here all of value 3. At 24 pL each they give 4 *
  // 24e-9 = 9.6e-8, the amount expected below.
  std::uint8_t ff = 0xFF;
  EXPECT_EQ(proc.StartRavelin(&ff, 1, 2), 1);
  // Pass 4 of 4 completes the image, so the whole area is printed and none is left unprinted.
  EXPECT_EQ(proc.StartPrintOutputStatistics(4), 1);
  // The pattern for the time text below wants at least one full second, so the clock has to move
  // during the job.
  platform::clock::Advance(1500);
  EXPECT_EQ(proc.EndStatistics(1), 1);
  EXPECT_FALSE(proc.Active());

  ravelin::RavelinResult r = ParseFile(folder.Result());
  ASSERT_EQ(r.names, std::vector<std::string>{"720*600"});
  EXPECT_DOUBLE_EQ(r.tables.completedInk[0][2], 9.6e-8);
  // Pixels over dpi give inches, and 25.4 / 1000 turns these into metres: about 0.03528 by
  // 0.02117, or 0.000747 square metres.
  const double area = (1000.0 / 720 * 25.4 / 1000) * (500.0 / 600 * 25.4 / 1000);
  EXPECT_DOUBLE_EQ(r.tables.printedArea[0], area);
  EXPECT_EQ(r.tables.unprintedArea[0], 0.0);
  EXPECT_THAT(r.timeText, ::testing::MatchesRegex("0D:0H:0M:[1-9][0-9]*S"));
  EXPECT_EQ(r.areaText, localefree::FormatFixed(area, 6));
  // After a save the backup holds the same bytes as the result file.
  EXPECT_EQ(ReadBytes(folder.Backup()), ReadBytes(folder.Result()));

  // The same resolution again adds to its row; 1-bit data at dot mode 3 counts 1.5 pL a dot.
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  EXPECT_EQ(proc.StartRavelin(&ff, 1, 2), 1);
  EXPECT_EQ(proc.EndStatistics(1), 1);
  JobSpec oneBit;
  oneBit.xDpi = 1440;
  oneBit.bits = 1;
  oneBit.dotMode = 3;
  __PRINT_TASK_INFO task2 = MakeTask(oneBit);
  ASSERT_EQ(proc.InitStatistics(&task2, kHeadType, 0), 1);
  // 0x03 has two bits set, so ten bytes make 20 dots of 1-bit data.
  const std::vector<std::uint8_t> twenty(10, 0x03);
  EXPECT_EQ(proc.StartRavelin(const_cast<std::uint8_t*>(twenty.data()), 10, 0), 1);
  EXPECT_EQ(proc.EndStatistics(1), 1);

  r = ParseFile(folder.Result());
  // The repeated resolution got no second entry; the new one was appended, and its place in the
  // list is its row in the tables.
  ASSERT_EQ(r.names, (std::vector<std::string>{"720*600", "1440*600"}));
  EXPECT_DOUBLE_EQ(r.tables.completedInk[0][2], 2 * 9.6e-8);
  EXPECT_DOUBLE_EQ(r.tables.completedInk[1][0], 20 * 1.5e-9);
}

TEST(ThornbyJob, AnUnfinishedJobGoesToTheOtherInkAndTheUnprintedArea) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  std::uint8_t ff = 0xFF;
  proc.StartRavelin(&ff, 1, 5);
  // Pass 1 of 4 prints a quarter of the area; the other three quarters are expected as unprinted.
  proc.StartPrintOutputStatistics(1);  // one of four passes
  EXPECT_EQ(proc.EndStatistics(0), 1);

  const ravelin::RavelinResult r = ParseFile(folder.Result());
  const double full = (1000.0 / 720 * 25.4 / 1000) * (500.0 / 600 * 25.4 / 1000);
  // The argument of EndStatistics picks the ink table: with 0 the job's ink goes to otherInk and
  // completedInk stays untouched.
  EXPECT_EQ(r.tables.completedInk[0][5], 0.0);
  EXPECT_DOUBLE_EQ(r.tables.otherInk[0][5], 9.6e-8);
  EXPECT_DOUBLE_EQ(r.tables.printedArea[0], full / 4);
  EXPECT_DOUBLE_EQ(r.tables.unprintedArea[0], full - full / 4);
  // The total area counts every job whole.
  EXPECT_EQ(r.areaText, localefree::FormatFixed(full, 6));
}

TEST(ThornbyJob, InactiveSlotsReturnZeroAndNothingIsWrittenOrDeleted) {
  testsupport::TempProgramFolder folder;  // no result file: nothing is counted until one exists
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  std::uint8_t ff = 0xFF;
  EXPECT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  // Without an active job the slots return 0, and a caller may go on calling them in the usual
  // order.
  EXPECT_EQ(proc.StartRavelin(&ff, 1, 0), 0);
  EXPECT_EQ(proc.StartPrintOutputStatistics(1), 0);
  EXPECT_EQ(proc.EndStatistics(1), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "Record/RavelinResult.bin"));
  EXPECT_THAT(ReadBytes(folder / "Log/Output_Ravelin_log.txt"),
              HasSubstr("m_fileOpen.Open(m_strStatisticsResultPath,CFile::modeRead) failed!"));

  // One that exists but cannot be read stays where it is (here a folder in its place).
  std::filesystem::create_directories(folder / "Record/RavelinResult.bin");
  EXPECT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  EXPECT_EQ(proc.EndStatistics(1), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Record/RavelinResult.bin"));
}

TEST(ThornbyJob, TheLogHoldsTheCurrentJobOnly) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  std::uint8_t ff = 0xFF;
  for (int job = 0; job < 2; ++job) {
    ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
    proc.StartRavelin(&ff, 1, 0);
    proc.EndStatistics(1);
  }
  const std::string log = ReadBytes(folder.Log());
  // Two jobs ran but each start line appears once, so the second job began the log anew.
  EXPECT_EQ(Count(log, "InitStatistics,LoadParamFile() start"), 1u);
  EXPECT_EQ(Count(log, "StartRavelin start"), 1u);
  EXPECT_THAT(log, HasSubstr("年"));
  EXPECT_THAT(log, HasSubstr("EndStatistics() success!"));
  EXPECT_THAT(log, ::testing::EndsWith("FreeResource()"));
}

TEST(ThornbyJob, DamagedResultFilesAreSetAsideAndReplacedByAnEmptyOne) {
  CountingFolder folder;
  ui::Application app;
  auto& face = *ui::Headless::Current();
  ravelin::RavelinResult sample;
  sample.names = {"720*600"};
  sample.tables.printedArea[0] = 1.0;
  const std::string good = ravelin::SerializeRavelinResult(sample);
  // Overwrites as many bytes as it is given, so the file keeps its size and the check on the
  // changed field is reached instead of the size check.
  auto damage = [&](std::size_t at, const std::string& with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // Puts a quiet NaN, lowest byte first, over the stored sum in the last eight bytes.
  std::string nanSum = good;
  const std::uint64_t nanBits = 0x7FF8000000000000ull;
  for (int i = 0; i < 8; ++i)
    nanSum[good.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>(nanBits >> (8 * i));
  struct Row {
    const char* what;
    std::string bytes;
    const char* box;
  };
  // The explicit lengths keep the zero bytes, which would otherwise end the literals. \x65 is 101,
  // one above the limit of 100. The bad sum is the double 10.0 against a table sum of 1.0, far
  // outside the tolerance of 2. A file of the wrong shape and one with wrong values bring up
  // different messages.
  const std::vector<Row> rows = {
      {"N of 101", damage(520, std::string("\x65\0\0\0", 4)), "Output_Ravelin serialize load Error!"},
      {"wrong size", good.substr(0, good.size() - 3), "Output_Ravelin serialize load Error!"},
      {"NaN", nanSum, "Output_RavelinResult.bin Changed!"},
      {"bad sum", damage(good.size() - 8, std::string("\0\0\0\0\0\0\x24\x40", 8)),
       "Output_RavelinResult.bin Changed!"},
  };
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    folder.Write("Record/RavelinResult.bin", row.bytes);
    // The answer has to be in place before InitStatistics, because the box opens during that call.
    face.AnswerMessageBox(ui::IDOK, row.box);
    EXPECT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
    EXPECT_FALSE(proc.Active());  // the job is not counted
    EXPECT_EQ(proc.EndStatistics(1), 0);
    EXPECT_EQ(ReadBytes(folder.Result()), "");
    EXPECT_THAT(ReadBytes(folder.Log()), HasSubstr("set aside as RavelinResult.bin.damaged-"));
  }
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
  // One box for each damaged file, and none beyond those.
  ASSERT_EQ(face.MessageBoxes().size(), rows.size());
  EXPECT_EQ(face.MessageBoxes()[0].request.caption, std::optional<std::string>("ERROR"));

  // Every damaged file is kept, none overwritten, even within one second.
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(folder / "Record"))
    if (e.path().filename().string().starts_with("RavelinResult.bin.damaged-"))
      kept.push_back(ReadBytes(e.path()));
  std::vector<std::string> expected;
  for (const Row& row : rows) expected.push_back(row.bytes);
  // A directory is listed in no fixed order, so the contents are compared as a set with repeats.
  EXPECT_THAT(kept, ::testing::UnorderedElementsAreArray(expected));

  // The empty file in place starts new totals.
  EXPECT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  EXPECT_TRUE(proc.Active());
  EXPECT_EQ(proc.EndStatistics(1), 1);
  // The job counted no ink, yet its resolution is listed.
  EXPECT_EQ(ParseFile(folder.Result()).names, std::vector<std::string>{"720*600"});
}

TEST(ThornbyJob, WhatLiesOutsideTheTablesIsNotCounted) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  std::uint8_t ff = 0xFF;
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  // Channels 32 and -1 lie just outside a row of 32. The slot still returns 1 and leaves the block
  // out, while 31 is the last column that counts.
  EXPECT_EQ(proc.StartRavelin(&ff, 1, 32), 1);
  EXPECT_EQ(proc.StartRavelin(&ff, 1, -1), 1);
  EXPECT_EQ(proc.StartRavelin(&ff, 1, 31), 1);
  EXPECT_EQ(proc.EndStatistics(1), 1);
  ravelin::RavelinResult r = ParseFile(folder.Result());
  EXPECT_DOUBLE_EQ(r.tables.completedInk[0][31], 9.6e-8);
  // The sum over all tables shows that the two refused blocks did not land in a neighbouring cell
  // either.
  EXPECT_DOUBLE_EQ(ravelin::TableSum(r.tables), 9.6e-8 + r.tables.printedArea[0]);
  // Two blocks were refused but one line is logged.
  EXPECT_EQ(Count(ReadBytes(folder.Log()), "outside 0 to 31, not counted"), 1u);

  // A 101st resolution: the job is not counted and the file stays as it was.
  ravelin::RavelinResult full;
  // Fills all 100 rows with X resolutions 100 to 199, none of which is the job's 720*600, so the
  // job would need a new row.
  for (int k = 0; k < 100; ++k)
    full.names.push_back(ravelin::ResolutionName(100 + static_cast<std::uint32_t>(k), 100));
  folder.WriteResult(full);
  const std::string before = ReadBytes(folder.Result());
  EXPECT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  EXPECT_FALSE(proc.Active());
  EXPECT_EQ(proc.EndStatistics(1), 0);
  EXPECT_EQ(ReadBytes(folder.Result()), before);
  EXPECT_THAT(ReadBytes(folder.Log()), HasSubstr("100 resolutions are listed already, 720*600 not counted"));
}

TEST(ThornbyJob, AZeroResolutionOrPassModeCountsNoAreaInsteadOfAnInfiniteOne) {
  // Either zero would end up as a divisor: yDpi in the height of the image, passMode in the share
  // of passes done.
  for (const JobSpec spec : {JobSpec{.yDpi = 0}, JobSpec{.passMode = 0}}) {
    CountingFolder folder;
    CThornbyProc proc;
    __PRINT_TASK_INFO task = MakeTask(spec);
    ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
    proc.StartPrintOutputStatistics(2);
    proc.EndStatistics(0);
    // ParseFile expects Ok, and the parser refuses any value that is not finite, so this line
    // already rules out an infinite or NaN area.
    const ravelin::RavelinResult r = ParseFile(folder.Result());  // finite values, a good sum
    EXPECT_EQ(r.tables.printedArea[0], 0.0);
    EXPECT_GE(r.tables.unprintedArea[0], 0.0);
    EXPECT_THAT(ReadBytes(folder.Log()), HasSubstr("printed area counted as 0"));
  }
}

// Returning false stops the save just before the new file would take the place of the old one.
bool CutBeforeRename(const std::filesystem::path&, const std::filesystem::path&) { return false; }

TEST(ThornbyJob, AFailedSaveLeavesTheOldFileAndStillSetsTheSavedEvent) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  // The first job saves normally, so there are real totals that the failed save could damage.
  proc.EndStatistics(1);
  const std::string before = ReadBytes(folder.Result());

  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  std::uint8_t ff = 0xFF;
  proc.StartRavelin(&ff, 1, 0);
  atomicfile::SetBeforeRenameHookForTests(&CutBeforeRename);
  // The return value is 1 although the save failed; only the log and the unchanged file show the
  // failure.
  EXPECT_EQ(proc.EndStatistics(1), 1);
  // The hook is not tied to this object, so it is removed at once, or later saves would fail too.
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(ReadBytes(folder.Result()), before);
  EXPECT_TRUE(proc.ResultSaved());  // DisplayStatistics does not wait for a save that failed
  EXPECT_THAT(ReadBytes(folder.Log()), HasSubstr("EndStatistics() failed!"));
}

// Ink blocks and pass reports arrive from two threads at the same time, and no block may get lost
// between them.
TEST(ThornbyJob, BlocksCountedOnTheProcessThreadWhileTheActionThreadRuns) {
  CountingFolder folder;
  CThornbyProc proc;
  __PRINT_TASK_INFO task = MakeTask();
  ASSERT_EQ(proc.InitStatistics(&task, kHeadType, 0), 1);
  std::vector<std::uint8_t> block(4096, 0xFF);  // 16384 pixels of value 3 per block
  std::thread process([&] {
    for (int pass = 0; pass < 50; ++pass)
      for (int c = 0; c < 4; ++c) proc.StartRavelin(block.data(), static_cast<int>(block.size()), c);
  });
  std::thread action([&] {
    for (int pass = 1; pass <= 50; ++pass) proc.StartPrintOutputStatistics(pass);
  });
  // Both threads must be finished before EndStatistics, or blocks could arrive after the totals
  // are saved.
  process.join();
  action.join();
  proc.EndStatistics(1);
  const ravelin::RavelinResult r = ParseFile(folder.Result());
  // Each channel should reach 50 * 16384 * 24e-9, about 0.01966. The tolerance covers rounding in
  // the repeated additions; a single lost block would be off by about 0.0004.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(r.tables.completedInk[0][c], 50 * 16384 * 24 * 1e-9, 1e-12);
}

TEST(ThornbyFactory, ReportsFailureWhenTheObjectCannotBeMade) {
  // Starts from a pointer that is not null, so the check below proves that the factory itself
  // clears it on failure.
  CThornbyVirtual* object = reinterpret_cast<CThornbyVirtual*>(1);
  CThornbyProc::FailAllocationsForTests(true);
  EXPECT_EQ(CreateObject_RAVELINVIRTUAL(&object), 0);
  CThornbyProc::FailAllocationsForTests(false);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CreateObject_RAVELINVIRTUAL(&object), 1);
  ASSERT_NE(object, nullptr);
  // The caller owns the object and deletes it through the base type.
  delete object;
  EXPECT_EQ(CreateObject_RAVELINVIRTUAL(nullptr), 0);
}

}  // namespace
