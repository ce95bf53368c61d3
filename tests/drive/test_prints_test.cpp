// The calibration prints' entry operations and POCPrintTask on the simulated board: the refusals
// (10021), a missing or short pattern starting nothing, the task record a pattern gets, and the
// pattern names of the entry operations and the generated patterns they find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/prn_header.h"
#include "corvane_fixture.h"
#include "drive/maintenance/test_print_rules.h"

namespace corvanetest {
namespace {

// The head part and the layout part of a name run together without a separator: "R80016u" is R800
// followed by 16u.
constexpr const char* kDefaultHeadStatus = "HeadStatus_EPSON_DX5_R80016u_2g_4c.prn";

class TestPrintsTest : public CorvaneTest {
 protected:
  // Connect() is left to each test, so the refusals before a connection can be checked too.
  void SetUp() override { ReadConfiguration(); }
  // A one-line 2-bit pattern of the given size in the program folder's SpecialPRN/.
  void WritePattern(const std::string& name, std::uint32_t width, std::uint32_t lines) {
    _VUNT_Prn_Image_Info h;
    h.dwMagic = prn::kMagicVunt;
    h.dwXDpi = 720;
    h.dwYDpi = 720;
    h.dwWidth = width;
    h.dwHeight = lines;
    h.dwColorNum = 4;
    h.dwBitsPerPixel = 2;
    // Rounded up to whole bytes: a width of 64 gives (128 + 7) / 8 = 16 bytes a line.
    h.dwBytesPerLine = (width * 2 + 7) / 8;
    // The buffer starts at the size of the largest header and is then cut to the length
    // EncodeHeader returns, so the image data follows the header without a gap.
    std::string bytes(prn::kLargestHeader, '\0');
    bytes.resize(prn::EncodeHeader(1, h, reinterpret_cast<std::uint8_t*>(bytes.data())));
    // Each 0x55 byte holds four pixels of value 1. The size_t operand comes first so that the
    // product is formed in that type.
    bytes.append(std::size_t{h.dwBytesPerLine} * h.dwColorNum * lines, '\x55');
    folder_.Write("SpecialPRN/" + name, bytes);
  }
};

TEST_F(TestPrintsTest, RefusedWhileNotConnectedOrNotReady) {
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCBetweenNozzlesCalibrationVertical(2), 10021);
  EXPECT_EQ(poc.m_nBetweenNozzlesHeadIndex, 2);  // stored before the refusal
  EXPECT_EQ(poc.POCGetLastError(), 10021u);
  Connect();
  poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  // Cleared so that a 4 stored by the refused call would show; unlike the head index above, this
  // value must stay as it was.
  poc.m_nCalibrationPassCount = 0;
  EXPECT_EQ(poc.POCPrintStepCalibration(4), 10021);
  EXPECT_EQ(poc.m_nCalibrationPassCount, 0);
  EXPECT_EQ(poc.POCGetLastError(), 10021u);
  EXPECT_EQ(poc.POCPrintTask(kDefaultHeadStatus, PTD_HEAD_STATUS, 1, 1), 10021);
  EXPECT_EQ(poc.POCGetLastError(), 0u);  // POCPrintTask posts nothing
}

TEST_F(TestPrintsTest, AMissingOrBrokenPatternStartsNothing) {
  Connect();
  CCorvanePoc& poc = Poc();
  // The entry operation returns 1 even though no task starts; the missing file shows in the log,
  // not in the result or the last error.
  EXPECT_EQ(poc.POCPrintHeadStatus(), 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(poc.m_pTestPrintTask, nullptr);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR,
                         std::string("test print: cannot open ") +
                             (std::filesystem::path(Folder()) / "SpecialPRN" / kDefaultHeadStatus).string()));
  // Two bytes are too few for a header; called directly, POCPrintTask reports this with 0.
  folder_.Write(std::string("SpecialPRN/") + kDefaultHeadStatus, "vu");
  EXPECT_EQ(poc.POCPrintTask(kDefaultHeadStatus, PTD_HEAD_STATUS, 1, 1), 0);
  EXPECT_EQ(poc.m_pTestPrintTask, nullptr);
  // The empty name, ".." and names with a folder part are turned down with 0 as well.
  for (const char* name : {"../Config.ini", "", "..", "a/b.prn"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(poc.POCPrintTask(name, PTD_HEAD_STATUS, 1, 1), 0);
  }
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

TEST_F(TestPrintsTest, APatternBecomesATaskRecordOfItsPrintType) {
  Connect();
  CCorvanePoc& poc = Poc();
  WritePattern(kDefaultHeadStatus, 64, 40);
  poc.POCPrintHeadStatus();
  ASSERT_NE(poc.m_pTestPrintTask, nullptr);
  const __PRINT_TASK_INFO& t = *poc.m_pTestPrintTask;
  EXPECT_STREQ(t.szTaskName, kDefaultHeadStatus);
  EXPECT_EQ(std::string(t.stTaskParam.szPrnFilePath),
            (std::filesystem::path(Folder()) / "SpecialPRN" / kDefaultHeadStatus).string());
  // A 64-byte header, then 16 bytes a line for 4 colours and 40 lines: 64 + 2560 = 2624.
  EXPECT_EQ(t.dwPrnFileSize, 64u + 16u * 4u * 40u);
  EXPECT_EQ(t.nTaskState, TASK_WAITING);
  EXPECT_EQ(t.stTaskParam.ptdPrintType, PTD_HEAD_STATUS);
  EXPECT_EQ(t.stTaskParam.nPassMode, 1);
  EXPECT_EQ(t.stTaskParam.nReCurPrintTimes, 1);
  EXPECT_EQ(t.stTaskParam.nRePrintCopys, 1);
  EXPECT_EQ(t.stTaskParam.dwRealPrintLeft, 0u);
  EXPECT_EQ(t.stTaskParam.dwRealPrintTop, 0u);
  EXPECT_EQ(t.stTaskParam.dwRealPrintRight, 64u);
  EXPECT_EQ(t.stTaskParam.dwRealPrintBottom, 40u);
  _VUNT_Prn_Image_Info h;
  // The task keeps the header as raw bytes, so it is copied into a struct before its fields are
  // read.
  std::memcpy(&h, t.byPrnFileHeader, sizeof h);
  EXPECT_EQ(h.dwWidth, 64u);
  EXPECT_EQ(h.dwBitsPerPixel, 2u);
  // The job's threads (stand-ins until the test thread set lands) end it with status 1.
  ASSERT_TRUE(Eventually([&] {
    // READY is also the state before the print, so it alone would not prove that the job has run
    // to its end; the flag is needed too.
    return poc.POCGetPrinterStatus() == PRINTER_STATUS_READY && poc.m_bIsEndActionProcessThread.load() != 0;
  }));
}

// No pattern is written here, so every operation fails to open its file, and the path in the error
// log reveals the name it asked for. Nothing is started that the next case would have to wait for.
TEST_F(TestPrintsTest, PatternNamesOfTheEntryOperations) {
  Connect();
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = poc.stPocPrintParam;
  c.nPrinterOriginPos = 1;
  struct Case {
    int (*op)(CCorvanePoc&);
    std::string file;
  };
  // Head part and layout part are kept apart because "Left" goes between them, as in
  // "EPSON_DX5_R800Left16u_2g_4c.prn", and because the last check expects the layout part alone.
  const std::string s = "EPSON_DX5_R800", l = "16u_2g_4c.prn";
  const std::vector<Case> cases = {
      {[](CCorvanePoc& p) { return p.POCNozzlesAdjust(); }, "HeadStatus_" + s + l},
      {[](CCorvanePoc& p) { return p.POCPrintStepCalibration(6); }, "6Pass_Step_" + s + l},
      {[](CCorvanePoc& p) { return p.POCPrintHorizontalCalibrationLeft(); },
       "Horizontal_Origin_Right_" + s + "Left" + l},
      {[](CCorvanePoc& p) { return p.POCBetweenNozzlesCalibrationVertical(3); },
       "3Between_Nozzles_Vertical_" + s + l},
      {[](CCorvanePoc& p) { return p.POCBetweenNozzlesCalibrationHorizontalRight(); },
       "Between_Nozzles_Horizontal_RIGHT_" + s + l},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    EXPECT_EQ(k.op(poc), 1);
    EXPECT_TRUE(WaitForLog(
        LOG_LEVEL_ERROR,
        "test print: cannot open " + (std::filesystem::path(Folder()) / "SpecialPRN" / k.file).string()));
  }
  c.stVersionManagerParam.wHeadType = 258;  // no patterns: the name is the layout part alone
  EXPECT_EQ(poc.POCPrintStepCalibration(6), 1);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "test print: cannot open " +
                                              (std::filesystem::path(Folder()) / "SpecialPRN" / l).string()));
}

// The build writes a pattern for every file the entry operations ask for on the default set-up.
TEST_F(TestPrintsTest, TheDefaultSetUpFindsItsGeneratedPatterns) {
  const std::filesystem::path patterns = testsupport::DefaultProgramFolder() / "SpecialPRN";
  const __POC_PRINT_PARAM& c = Config();
  std::vector<std::string> names;
  // Types 8 and 14 are left out here: their names also depend on a pass count or a head number,
  // which the next two loops supply.
  for (int type : {1, 4, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17})
    names.push_back(Poc().POCMakeTestFileName(static_cast<__PRINT_TYPE_DEFINED>(type),
                                              corvane::testprint::PatternName(c, type, 0)));
  for (int passes = 1; passes <= 8; ++passes)
    names.push_back(Poc().POCMakeTestFileName(PTD_STEP, corvane::testprint::PatternName(c, 8, passes)));
  for (int head = 1; head <= 3; ++head)
    names.push_back(Poc().POCMakeTestFileName(PTD_BETWEEN_NOZZLES_VERTICAL,
                                              corvane::testprint::PatternName(c, 14, head)));
  // Spelled out by hand, since the default configuration yields names for its own head type only.
  for (const char* ricoh : {"RICOH_G5I", "RICOH_GH2220"})
    names.push_back(std::string("HeadStatus_") + ricoh + "16u_2g_4c.prn");
  EXPECT_EQ(names.front(), kDefaultHeadStatus);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream f(patterns / name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened gives an empty vector and stops here, before ConvertHeader
    // reads a header that is not there.
    ASSERT_GE(bytes.size(), 64u);
    const _VUNT_Prn_Image_Info h = prn::ConvertHeader(1, bytes.data());
    EXPECT_EQ(h.dwMagic, prn::kMagicVunt);
    EXPECT_EQ(h.dwBitsPerPixel, 2u);
    EXPECT_EQ(h.dwColorNum, c.wColorNumber);
    // The file must end exactly where the image does. A header without a valid image size counts
    // as 0 bytes, so it fails for any file longer than its header. Stopping here also keeps the
    // row comparison below inside the data.
    ASSERT_EQ(prn::ImageBytes(h).value_or(0) + 64, bytes.size());
    // Each colour plane its own pattern.
    const std::size_t row = h.dwBytesPerLine;
    // Plane 0's first row is the reference, so the loop starts at 1; the first row of plane p
    // begins at 64 + p * row.
    for (std::uint32_t plane = 1; plane < h.dwColorNum; ++plane)
      EXPECT_FALSE(std::equal(bytes.begin() + 64, bytes.begin() + 64 + static_cast<std::ptrdiff_t>(row),
                              bytes.begin() + 64 + static_cast<std::ptrdiff_t>(plane * row)));
  }
  // The operations look in the test's own folder, so the patterns must be there before the print.
  folder_.CopyFromDefault("SpecialPRN");
  Connect();
  Poc().POCPrintHeadStatus();
  ASSERT_NE(Poc().m_pTestPrintTask, nullptr);
  EXPECT_STREQ(Poc().m_pTestPrintTask->szTaskName, kDefaultHeadStatus);
  ASSERT_TRUE(Eventually([&] {
    return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY &&
           Poc().m_bIsEndActionProcessThread.load() != 0;
  }));
}

}  // namespace
}  // namespace corvanetest
