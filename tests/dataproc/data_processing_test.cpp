// The data-processing object on the fake driver: slot 20, reader glue, pass counter, stage results,
// error history, the member forms of the combination and bit helpers, time stamp and dumps.
#include "dataproc/data_processing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "dataproc/time_stamp.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_garnock.h"
#include "fakes/fake_log.h"
#include "support/temp_program_folder.h"

namespace {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

// A driver with a fake reader it owns; the reader stays reachable for inspection.
struct WithReader {
  Driver dp;
  // The constructor hands this raw pointer to m_pGarnock, which deletes the fake. It stays valid
  // only while that member still holds it.
  dpfakes::FakeGarnock* reader = new dpfakes::FakeGarnock;
  WithReader() { dp.m_pGarnock.reset(reader); }
};

TEST(DataProcessing, MultipleSeamlessNamesHaveAnUnderscore) {
  Driver dp;
  EXPECT_EQ(dp.POCIsMultipleSeamlessEclosion("job_01.prn"), 1);
  EXPECT_EQ(dp.POCIsMultipleSeamlessEclosion("job01.prn"), 0);
  // Empty and null names count as single files: both answer 0, so a caller need not check the
  // pointer first.
  EXPECT_EQ(dp.POCIsMultipleSeamlessEclosion(""), 0);
  EXPECT_EQ(dp.POCIsMultipleSeamlessEclosion(nullptr), 0);
}

TEST(DataProcessing, OpensTheJobFileThroughTheReader) {
  WithReader w;
  std::strcpy(w.dp.stTaskParam.szPrnFilePath, "/jobs/a.prn");
  EXPECT_EQ(w.dp.POCSetPOCFilePath(2), 1);
  // The reader's own result becomes the result of the call, so a failed open is reported as 0.
  w.reader->openResult = 0;
  EXPECT_EQ(w.dp.POCSetPOCFilePath(0), 0);
  const auto calls = w.reader->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, "/jobs/a.prn");
  EXPECT_EQ(calls[0].args, std::vector<std::int64_t>{2});

  // The rotary machine opens its rotated copy elsewhere.
  w.dp.stPocPrintParam.nSpecialPrinterType = kRotaryMachine;
  // The reader is still set to fail, so the 1 returned below and the unchanged count of 2 opens
  // show that this path does not go to the reader.
  w.dp.bRotatePrint = 1;
  w.reader->openResult = 0;
  EXPECT_EQ(w.dp.POCSetPOCFilePath(0), 1);
  EXPECT_EQ(w.reader->CountOf("OpenPrintFile"), 2);
}

TEST(DataProcessing, ForwardsTheFeatheringCallsAndCloses) {
  WithReader w;
  char path[] = "/t/x.prn";
  EXPECT_EQ(w.dp.POCReadSeamlessEclosionData(path, 10, 1, 2, 3), 1);
  // The numbers all differ, so two arguments swapped on the way to the reader would show up in the
  // recorded list.
  EXPECT_EQ(w.dp.POCReadMultipleSeamlessEclosionData(path, 1, 2, 3, 4, 5, 6, 7, 8, 720), 1);
  EXPECT_EQ(w.dp.POCReadVerSeamlessEclosionTemplate(9, 2), 1);
  EXPECT_EQ(w.dp.POCGetSeamlessEclosionLine(), 7u);
  w.dp.FreeReadImageFile(1);
  // The line query is recorded too, as calls[3], which puts the close at index 4.
  const auto calls = w.reader->Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].args, (std::vector<std::int64_t>{10, 1, 2, 3}));
  EXPECT_EQ(calls[1].args, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 720}));
  EXPECT_EQ(calls[2].args, (std::vector<std::int64_t>{9, 2}));
  EXPECT_EQ(calls[4].operation, "ClosePrintFile");
  EXPECT_EQ(calls[4].args, std::vector<std::int64_t>{1});
}

TEST(DataProcessing, WithoutAReaderEveryGlueCallFailsAndSaysSo) {
  Driver dp;
  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  char path[] = "x";
  EXPECT_EQ(dp.POCSetPOCFilePath(0), 0);
  EXPECT_EQ(dp.POCReadSeamlessEclosionData(path, 1, 0, 0, 0), 0);
  EXPECT_EQ(dp.POCReadMultipleSeamlessEclosionData(path, 1, 1, 0, 0, 0, 1, 1, 1, 720), 0);
  EXPECT_EQ(dp.POCReadVerSeamlessEclosionTemplate(1, 1), 0);
  EXPECT_EQ(dp.POCGetSeamlessEclosionLine(), 0u);
  dp.FreeReadImageFile(0);
  // Six calls, one message each. FreeReadImageFile gives no result to check here, so its message
  // is the only sign that it noticed the absent reader.
  EXPECT_EQ(log.Count("no print-file reader"), 6);
}

TEST(DataProcessing, PassCounterIsSharedByTheJobThreads) {
  Driver dp;
  dp._POCAddPassCounts();
  dp._POCAddPassCounts();
  EXPECT_EQ(dp._POCGetPassCounts(), 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // An increment that is not atomic would lose updates here and leave the total short: 2 from
      // above plus 4 x 10000 must give 40002.
      for (int i = 0; i < 10000; ++i) dp._POCAddPassCounts();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(dp._POCGetPassCounts(), 40002);
}

TEST(DataProcessing, StageResultPostsTheCodeAndStopsOnlyOnAnError) {
  Driver dp;
  // Starting from 2 makes the difference visible: code 0 is posted but leaves the status alone,
  // while an error code is posted and moves it to 4.
  dp.POCSetPrinterStatus(2);
  dp.POCReportStageResult(0);
  EXPECT_EQ(dp.POCGetPrinterStatus(), 2u);
  dp.POCReportStageResult(kErrorColorBar);
  EXPECT_EQ(dp.POCGetPrinterStatus(), 4u);
  EXPECT_EQ(dp.PostedErrors(), (std::vector<std::uint32_t>{0, kErrorColorBar}));
}

TEST(DataProcessing, ErrorHistoryStaysDenseUnderConcurrentAppends) {
  Driver dp;
  constexpr int kThreads = 8, kEach = 500;
  std::atomic<bool> done{false};
  std::thread timer([&] {  // the main window's reader, walking the history as it grows
    std::uint32_t next = 0, code = 0;
    // The size is tested again after done, because entries may have arrived since the inner loop
    // ended. Once done reads true the posters have been joined, so the size is final and the
    // reader leaves only after seeing every entry.
    while (!done.load() || next < dp.POCGetErrorHistorySize()) {
      while (next < dp.POCGetErrorHistorySize()) {
        // An index below the reported size must already be readable, so an entry has to be
        // complete before the size that covers it is published.
        EXPECT_EQ(dp.POCGetErrorHistoryEntry(next, &code), 1);
        ++next;
      }
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      // Each thread posts its own code, so thread 3 is counted in perCode[3] through 10003 -
      // 10000, and a lost or doubled entry shows up per thread.
      for (int i = 0; i < kEach; ++i) dp.POCAppendErrorHistory(10000 + static_cast<std::uint32_t>(t));
    });
  for (auto& p : posters) p.join();
  // The flag may be set only after the posters are joined; set earlier, the reader could stop
  // while entries were still being added.
  done = true;
  timer.join();
  ASSERT_EQ(dp.POCGetErrorHistorySize(), static_cast<std::uint32_t>(kThreads * kEach));
  std::vector<int> perCode(kThreads, 0);
  std::uint32_t code = 0;
  for (std::uint32_t s = 0; s < kThreads * kEach; ++s) {
    ASSERT_EQ(dp.POCGetErrorHistoryEntry(s, &code), 1);
    ++perCode[code - 10000];
  }
  for (int n : perCode) EXPECT_EQ(n, kEach);
  // Valid indices run from 0 to size - 1, so index 4000 is refused.
  EXPECT_EQ(dp.POCGetErrorHistoryEntry(kThreads * kEach, &code), 0);
}

TEST(DataProcessing, SubstrTakesOneBasedPositionsAndStaysInBounds) {
  EXPECT_STREQ(CDataProcessing::POCSubstr("abcdef", 2, 3), "bcd");
  // A count beyond the end is cut to what is left: from position 5 only "ef" remains.
  EXPECT_STREQ(CDataProcessing::POCSubstr("abcdef", 5, 10), "ef");
  EXPECT_STREQ(CDataProcessing::POCSubstr("abcdef", 7, 1), "");
  EXPECT_STREQ(CDataProcessing::POCSubstr("abcdef", 0, 2), "");
  // Bad input yields an empty string and not a null pointer, which EXPECT_STREQ would tell apart.
  EXPECT_STREQ(CDataProcessing::POCSubstr(nullptr, 1, 2), "");
}

TEST(DataProcessing, CombinationReadsTheJobTheConfigurationAndSlot2) {
  Driver dp;
  dp.stPrnImageInfo.dwXDpi = 720;
  dp.stPocPrintParam.dwXGratingPrecision = 1440;
  dp.nXPassCount = 2;
  dp.nHeadRowMode = 1;
  dp.config.horCombinCode = 4;
  EXPECT_EQ(dp.POCHorCombinEnable(), 1);
  EXPECT_EQ(dp.POCGetHorCombinOpticOffset(1, 1, 0, 0), 2);   // code 4 forward: 2b
  EXPECT_EQ(dp.POCGetHorCombinOpticOffset(0, 1, 0, 1), -2);  // code 4 return
  EXPECT_EQ(dp.POCGetHorCombinDataOffset(0, 1, 0), 0);
  EXPECT_EQ(dp.POCXDpiSnToXDpiValue(4), 360);
}

TEST(DataProcessing, VerticalStepFollowsTheLineCount) {
  Driver dp;
  dp.stPrnImageInfo.dwYDpi = 720;
  dp.config.yMotorGearRate = 100;
  dp.config.yAdjustMotorGearRate = 0.5;
  // With the standard step off, step is overwritten with 0 while a and b keep these values.
  double step = -1, a = 3, b = 10;
  int lines = 72;
  dp.POCGetVorCombinOffsetPluse(&step, &a, &b, &lines);  // standard step off
  EXPECT_EQ(step, 0);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 10);

  dp.stPocPrintParam.bStepStandard = 1;
  dp.POCGetVorCombinOffsetPluse(&step, &a, &b, &lines);  // 2.54 mm with the adjustment
  // 72 lines at 720 dpi are 0.1 inch, or 2.54 mm. The rate is 100 + 0.5, giving 255.27, and the
  // step is that less the old b: 255.27 - 10 = 245.27. Then a and b both take the new value.
  EXPECT_NEAR(step, 2.54 * 100.5 - 10, 1e-9);
  EXPECT_NEAR(a, 2.54 * 100.5, 1e-9);
  EXPECT_EQ(a, b);

  dp.stPocPrintParam.nSpecialPrinterType = kRotaryMachine;
  dp.stPocPrintParam.dbXMotorMMRate = 50;
  dp.POCGetVorCombinOffsetPluse(&step, &a, &b, &lines);
  // The rotary machine uses its own rate without the adjustment: 2.54 x 50 = 127.
  EXPECT_NEAR(b, 127.0, 1e-9);
}

TEST(DataProcessing, BitTransformationWidensEveryChannel) {
  Driver dp;
  dp.nChannelNum = 2;
  dp.stPocPrintParam.nBitTransformationMode = 2;
  // Two channels of two rows, 4 bytes a row. Sixteen pixels at 2 bits fill those 4 bytes, while at
  // 1 bit they need 2 and the rest is padding.
  std::vector<std::uint8_t> one(2 * 2 * 4, 0), two(2 * 2 * 4, 0);
  for (int row = 0; row < 4; ++row) one[row * 4] = 0x80;  // pixel 0 of each row
  EXPECT_EQ(dp._POCBitTransformationProcess(one.data(), two.data(), 2, 16), 1);
  // In mode 2 a set pixel becomes the two-bit value 10, so pixel 0 gives 0x80.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(two[row * 4], 0x80) << row;
  dp.stPocPrintParam.nBitTransformationMode = 4;
  // Cleared first, so that a leftover 0x80 from mode 2 cannot pass for output of mode 4.
  std::fill(two.begin(), two.end(), 0);
  dp._POCBitTransformationProcess(one.data(), two.data(), 2, 16);
  EXPECT_EQ(two, std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(CDataProcessing::_POCFillBitBuf(two.data(), -1, 1, one.data(), 0), 0);
  EXPECT_EQ(CDataProcessing::_FillBitZero(two.data(), 0, 8), 1);
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime decide whether daylight saving applies; a fixed one could shift
  // the hour, and with it the digits expected on the stamp.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Returns the index of the first glyph that matches the cell, -1 for a blank cell and -2 for any
// other content.
int GlyphOfCell(const std::uint8_t* bitmap, int cell) {
  const std::uint8_t* p = bitmap + cell * dataproc::kGlyphBytes;
  for (int g = 0; g <= dataproc::kGlyphDefault; ++g)
    if (std::memcmp(p, dataproc::TimeStampGlyph(g), dataproc::kGlyphBytes) == 0) return g;
  for (int k = 0; k < dataproc::kGlyphBytes; ++k)
    if (p[k] != 0) return -2;
  return -1;
}

TEST(DataProcessing, TimeStampShowsTheInjectedClockAndReusesItsBitmap) {
  Driver dp;
  std::time_t now = LocalTime(2026, 1, 5, 7, 8, 9);
  // The clock captures now by reference, so assigning to it later moves the driver's time.
  dp.SetWallClock([&] { return now; });
  dp.POCGetCurTimePrnData();
  const std::uint8_t* bits = dp.pTimeStampBits.get();
  ASSERT_NE(bits, nullptr);
  // Cells read 2026, 01, 05, a blank, then 07, 08, 09 and a blank; 11 is the separator glyph in
  // the date and 10 the one in the time.
  const int expected[] = {2, 0, 2, 6, 11, 0, 1, 11, 0, 5, -1, 0, 7, 10, 0, 8, 10, 0, 9, -1};
  for (int cell = 0; cell < dataproc::kTimeStampCells; ++cell)
    EXPECT_EQ(GlyphOfCell(bits, cell), expected[cell]) << "cell " << cell;

  now = LocalTime(2031, 12, 31, 23, 59, 58);
  dp.POCGetCurTimePrnData();
  // The same address shows the buffer was redrawn in place, so bits can still be read below. After
  // POCFreeLattice it must not be.
  EXPECT_EQ(dp.pTimeStampBits.get(), bits);
  EXPECT_EQ(GlyphOfCell(bits, 3), 1);
  EXPECT_EQ(GlyphOfCell(bits, 18), 8);

  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  dp.POCGetLattice(3, dataproc::kTimeStampBytes - 10, 90);  // would run past the bitmap
  EXPECT_EQ(log.Count("POCGetLattice"), 1);
  dp.POCFreeLattice();
  EXPECT_EQ(dp.pTimeStampBits, nullptr);
}

TEST(DataProcessing, DumpsGoBelowTheRootOnlyWhenItIsSetAndHasRoom) {
  testsupport::TempProgramFolder folder;
  Driver dp;
  int asked = 0;
  std::uint64_t free = 1ull << 40;
  dp.GetDumpVolume().SetFreeSpaceQuery([&](const std::filesystem::path&) {
    ++asked;
    return std::optional<std::uint64_t>(free);
  });
  // 0xE4 is 11 10 01 00 in binary: four two-bit pixels of 3, 2, 1 and 0, which the dump stores as
  // grey bytes 255, 170, 85 and 0.
  const std::uint8_t row[4] = {0xE4, 0, 0, 0};
  const char* name = "E:\\pemrix\\Read\\ReadPass_01_0color.bmp";

  dp.GetDumpVolume().SetRoot({});
  // A result of 1 means no dump was written, 0 that it was. Without a root the free space is not
  // even queried.
  EXPECT_EQ(dp._POCTestSaveDib(name, row, 4, 1, 2, 0, 4), 1);
  EXPECT_EQ(asked, 0);

  dp.GetDumpVolume().SetRoot(folder.Path());
  EXPECT_EQ(dp._POCTestSaveDib(name, row, 4, 1, 2, 0, 4), 0);
  EXPECT_EQ(dp._POCTestSaveDib("e:\\pemrix\\sss01_0color.bmp", row, 4, 1, 2, 0, 4), 0);
  EXPECT_EQ(asked, 1);  // one pass, one question
  // The drive prefix is dropped and the backslashes become folders below the root.
  const auto file = folder.Path() / "pemrix" / "Read" / "ReadPass_01_0color.bmp";
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  // 1078 is the 14-byte file header, the 40-byte info header and a palette of 256 four-byte
  // entries; the 4 pixel bytes follow.
  ASSERT_EQ(bytes.size(), 1078u + 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()),
            (std::vector<std::uint8_t>{255, 170, 85, 0}));

  // The free-space answer is kept for the current pass, so the counter must advance before the new
  // value of free is noticed.
  dp._POCAddPassCounts();
  // One byte short of 500 MiB is already too little, so the dump is skipped.
  free = (500ull << 20) - 1;
  EXPECT_EQ(dp._POCTestSaveDib("E:\\pemrix\\Read\\ReadPass_02_0color.bmp", row, 4, 1, 2, 0, 4), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pemrix" / "Read" / "ReadPass_02_0color.bmp"));
}

}  // namespace
