// Thornby.so as the print-drive library will use it: loaded from the program folder by its file name,
// created through its factory and driven through the slots of CThornbyVirtual, with the result file a
// real job leaves, and a power cut during the save.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "platform/dynamic_library.h"
#include "statistics/thornby_virtual.h"
#include "statistics_fixture.h"

namespace {

using stattest::CountingFolder;
using stattest::MakeTask;
using stattest::ReadBytes;

struct Deleter {
  void operator()(CThornbyVirtual* p) const { delete p; }  // slot 0
};

std::unique_ptr<CThornbyVirtual, Deleter> LoadThornby() {
  const std::optional<platform::Library> lib = platform::Library::Load("Thornby.dll");
  EXPECT_TRUE(lib.has_value()) << platform::LoadError();
  if (!lib) return nullptr;
  auto factory = lib->Function<CreateObject_RAVELINVIRTUAL_Fn>("CreateObject_RAVELINVIRTUAL");
  EXPECT_NE(factory, nullptr);
  if (!factory) return nullptr;
  CThornbyVirtual* object = nullptr;
  EXPECT_EQ(factory(&object), 1);
  return std::unique_ptr<CThornbyVirtual, Deleter>(object);
}

// One job as the pipeline drives it: the channel blocks of every pass, the pass count after each pass.
void PrintJob(CThornbyVirtual& stats, __PRINT_TASK_INFO& task, int passes, int channels, int completed) {
  ASSERT_EQ(stats.InitStatistics(&task, 257, 0), 1);
  std::vector<std::uint8_t> block(180 * 250, 0xE4);  // every 2-bit value once per byte
  for (int pass = 1; pass <= passes; ++pass) {
    for (int c = 0; c < channels; ++c)
      ASSERT_EQ(stats.StartRavelin(block.data(), static_cast<int>(block.size()), c), 1);
    ASSERT_EQ(stats.StartPrintOutputStatistics(pass), 1);
  }
  ASSERT_EQ(stats.EndStatistics(completed), 1);
}

TEST(ThornbyPlugin, LoadsByItsFactoryAndCountsAJobDrivenThroughItsSlots) {
  CountingFolder folder;
  auto stats = LoadThornby();
  ASSERT_NE(stats, nullptr);
  __PRINT_TASK_INFO task = MakeTask();
  PrintJob(*stats, task, 4, 4, 1);

  const ravelin::RavelinResult r = stattest::ParseFile(folder.Result());
  ASSERT_EQ(r.names, std::vector<std::string>{"720*600"});
  // 0xE4 holds the values 0, 1, 2, 3: one full, two high and two low pixels a byte.
  const double perBlock = 180.0 * 250 * (14 + 2 * 7 + 2 * 3) * 1e-9;
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(r.tables.completedInk[0][c], 4 * perBlock, 1e-12);
  EXPECT_EQ(r.tables.completedInk[0][4], 0.0);
  EXPECT_GT(r.tables.printedArea[0], 0.0);
}

bool PowerCut(const std::filesystem::path&, const std::filesystem::path&) { return false; }

TEST(ThornbyPlugin, ACutBeforeTheSavesRenameLeavesTheOldFileWhole) {
  CountingFolder folder;
  auto stats = LoadThornby();
  ASSERT_NE(stats, nullptr);
  __PRINT_TASK_INFO task = MakeTask();
  PrintJob(*stats, task, 2, 2, 1);
  const std::string before = ReadBytes(folder.Result());
  const std::string backup = ReadBytes(folder.Backup());

  atomicfile::SetBeforeRenameHookForTests(&PowerCut);
  PrintJob(*stats, task, 2, 2, 0);
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(ReadBytes(folder.Result()), before);
  EXPECT_EQ(ReadBytes(folder.Backup()), backup);
  // And the next job counts on from the old totals.
  PrintJob(*stats, task, 2, 2, 1);
  const ravelin::RavelinResult r = stattest::ParseFile(folder.Result());
  EXPECT_NEAR(r.tables.completedInk[0][0], 2 * 2 * 180.0 * 250 * 34 * 1e-9, 1e-12);
  EXPECT_EQ(r.tables.otherInk[0][0], 0.0);
}

}  // namespace
