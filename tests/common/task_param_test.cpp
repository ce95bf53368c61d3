/*
 * Pins the values a new __TASK_PARAM_TO_PRINT starts with and checks that a raw byte copy carries
 * its fields over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/task_param.h"

TEST(TaskParam, Defaults) {
  __TASK_PARAM_TO_PRINT p;
  for (int v : {p.nPassMode, p.nPrintNum, p.nReCurPrintTimes, p.nRePrintCopys, p.nXPrintNum, p.nYPrintNum}) {
    EXPECT_EQ(v, 1);
  }
  EXPECT_EQ(p.dwCyclePrintCurPrintTimes, 1u);
  EXPECT_EQ(p.dwCyclePrintPrintCopys, 1u);
  EXPECT_EQ(p.wWhiteInkRepeatCount, 1);
  EXPECT_EQ(p.wColorInkRepeatCount, 1);
  EXPECT_EQ(p.wVarnishInkRepeatCount, 1);
  // The fields are unsigned and hold 0xFFFFFFFF; the cast reads that pattern as -1.
  for (std::uint32_t e : {p.dwRealPrintLeft, p.dwRealPrintTop, p.dwRealPrintRight, p.dwRealPrintBottom}) {
    EXPECT_EQ(static_cast<std::int32_t>(e), -1);
  }
  for (int level : p.nSaveInkIndex) EXPECT_EQ(level, 100);
  EXPECT_EQ(p.dwLinePerBlock, 256u);
  EXPECT_EQ(p.ptdPrintType, PRINT_TYPE_NORMAL);
  EXPECT_EQ(p.szPrnFilePath[0], '\0');
}

TEST(TaskParam, ByteCopyCarriesEveryField) {
  __TASK_PARAM_TO_PRINT a;
  a.dwSingleStationCycleCount = 100;
  a.dbYMarginWidth2 = 3.5;
  std::strcpy(a.szPrnFilePath, "/jobs/a.prn");
  __TASK_PARAM_TO_PRINT b;
  // This holds only while the struct is trivially copyable. A std::string member, for example,
  // would leave two objects owning one buffer.
  std::memcpy(&b, &a, sizeof a);
  EXPECT_EQ(b.dwSingleStationCycleCount, 100u);
  EXPECT_DOUBLE_EQ(b.dbYMarginWidth2, 3.5);
  EXPECT_STREQ(b.szPrnFilePath, "/jobs/a.prn");
}
