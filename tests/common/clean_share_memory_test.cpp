// The tool's side of the cleaning hand-over: the printer-runs check, the done-flag protocol, and what
// a try puts into the shared record.
#include "common/clean_share_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/clean_programme_file.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"

namespace {

using Try = CCleanShareMemory::TryResult;

class CleanShareMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetIpcNamespace("clean-" + std::to_string(::getpid())); }
  void TearDown() override {
    platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
    platform::ClearIpcNamespace();
  }
  // The printer's side: it creates the record and holds its mutex.
  void StartPrinter(const char* mutex = kCleanPartnerMutex) {
    printerMutex_ = platform::NamedMutex::Create(mutex);
    ASSERT_TRUE(printerMutex_);
    printerMemory_ =
        platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
    ASSERT_TRUE(printerMemory_);
  }
  __CLEAN_PRINT_CONFIG_STRUCT& Shared() {
    return *static_cast<__CLEAN_PRINT_CONFIG_STRUCT*>(printerMemory_->Data());
  }
  // The printer runs the record and marks it done.
  void PrinterRuns() { Shared().nReMark = 1; }

  std::optional<platform::NamedMutex> printerMutex_;
  std::optional<platform::SharedMemory> printerMemory_;
};

TEST_F(CleanShareMemoryTest, TryWritesOverTheDoneRecordAndKeepsItsOtherFields) {
  StartPrinter();
  // What the printer wrote back after its last action.
  Shared().nOutput = 0;
  Shared().bOpenPumpingInk = 1;
  Shared().nSameID = 13;
  Shared().nRunSpeed = 77;
  SetCleanRemark(CleanXRepositionRemark(Shared()), "old remark");
  PrinterRuns();

  CCleanShareMemory tool;
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_X_REPOSITION, nullptr), Try::Sent);
  EXPECT_EQ(Shared().nOutput, 18);
  EXPECT_EQ(Shared().nReMark, 0);
  EXPECT_STREQ(CleanXRepositionRemark(Shared()), "");
  EXPECT_EQ(Shared().bOpenPumpingInk, 1);
  EXPECT_EQ(Shared().nSameID, 13);
  EXPECT_EQ(Shared().nRunSpeed, 77);

  // A second try while the first is pending is dropped, whatever it carries.
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_FLASH, [](__CLEAN_PRINT_CONFIG_STRUCT& r) { r.nFlashTime = 5; }),
            Try::Pending);
  EXPECT_EQ(Shared().nOutput, 18);
  EXPECT_EQ(Shared().nFlashTime, 0);

  PrinterRuns();
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_FLASH, [](__CLEAN_PRINT_CONFIG_STRUCT& r) { r.nFlashTime = 5; }),
            Try::Sent);
  EXPECT_EQ(Shared().nOutput, 15);
  EXPECT_EQ(Shared().nFlashTime, 5);
}

TEST_F(CleanShareMemoryTest, WithoutThePrinterNothingIsWritten) {
  // The memory exists (a stopped printer may leave it) but no mutex does.
  printerMemory_ =
      platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
  ASSERT_TRUE(printerMemory_);
  PrinterRuns();
  CCleanShareMemory tool;
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_WAIT, nullptr), Try::NoPrinter);
  EXPECT_EQ(Shared().nReMark, 1);
  EXPECT_EQ(Shared().nOutput, 0);
}

TEST_F(CleanShareMemoryTest, TheMainProgramsMutexAlsoCounts) {
  StartPrinter(kCleanMainProgramMutex);
  PrinterRuns();
  CCleanShareMemory tool;
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_WAIT, nullptr), Try::Sent);
}

TEST_F(CleanShareMemoryTest, UnusableMemoryAndForeignKindsSendNothing) {
  auto mutex = platform::NamedMutex::Create(kCleanPartnerMutex);
  ASSERT_TRUE(mutex);
  CCleanShareMemory tool;
  EXPECT_FALSE(tool.Open());
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_WAIT, nullptr), Try::NotSent);

  // A segment of the wrong size is not the record.
  auto wrong = platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, 100);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_WAIT, nullptr), Try::NotSent);
  wrong.reset();
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);

  printerMemory_ =
      platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
  PrinterRuns();
  for (std::int32_t kind : {-1, 19, 1000}) EXPECT_EQ(tool.TryAction(kind, nullptr), Try::Refused) << kind;
  EXPECT_EQ(Shared().nReMark, 1);
}

TEST_F(CleanShareMemoryTest, ARestartedPrintersNewMemoryIsReached) {
  StartPrinter();
  CCleanShareMemory tool;
  ASSERT_TRUE(tool.Open());
  // The printer restarts: its old segment is removed and a new one made.
  printerMemory_.reset();
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
  printerMemory_ =
      platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
  PrinterRuns();
  EXPECT_EQ(tool.TryAction(CLEAN_ACTION_WAIT, [](__CLEAN_PRINT_CONFIG_STRUCT& r) { r.dwWaitTime = 250; }),
            Try::Sent);
  EXPECT_EQ(Shared().dwWaitTime, 250u);
  EXPECT_EQ(Shared().nReMark, 0);
}

}  // namespace
