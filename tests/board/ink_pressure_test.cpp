// The ink-pressure controller slots of the facade over the serial library stand-in Tamsel.so: the
// port search, forwarding, and a missing library or object.
#include <array>
#include <filesystem>
#include <string>

#include "drumlin_fixture.h"

namespace drumlintest {
namespace {

class InkPressureTest : public DrumlinTest {
 protected:
  void Controller(const std::string& keys) { folder_.Write("config/Tamsel.ini", "[Tamsel]\n" + keys); }
  static bool EverySlotRefuses(CDrumlinVirtual& d) {
    float f[4] = {};
    return d.ZELQ_Open_Comm() == 0 && d.ZELQ_LineConnectionJudgment() == 0 &&
           d.ZELQ_GetPressureThresholdSet(&f[0], &f[1], &f[2], &f[3]) == 0 &&
           d.ZELQ_SetPressureThresholdSet(1, 2, 3, 4) == 0 && d.ZELQ_SavePressureThresholdSet() == 0 &&
           d.ZELQ_GetPressureAcquisition(&f[0], &f[1], &f[2], &f[3]) == 0 && d.ZELQ_PushInkA() == 0 &&
           d.ZELQ_PushInkB() == 0 && d.ZELQ_PushInkBoth() == 0 && d.ZELQ_PushInkCancel() == 0;
  }
};

TEST_F(InkPressureTest, BeforeInitAndWithoutTamselEverySlotAnswersZero) {
  Controller("ControllerPort=0\n");
  CDrumlinVirtual& d = Make();
  EXPECT_TRUE(EverySlotRefuses(d)) << "before ZELQ_Init_Comm";
  std::filesystem::remove(folder_ / "Tamsel.so");
  EXPECT_EQ(d.ZELQ_Init_Comm(), 0);
  EXPECT_TRUE(EverySlotRefuses(d)) << "without Tamsel";
  // A library without the factory is no better.
  std::filesystem::create_symlink(testsupport::DefaultProgramFolder() / "Wendrel.so", folder_ / "Tamsel.so");
  EXPECT_EQ(d.ZELQ_Init_Comm(), 0);
  EXPECT_TRUE(EverySlotRefuses(d)) << "Tamsel without its factory";
}

TEST_F(InkPressureTest, TheFirstPortWhereTheControllerAnswersIsFound) {
  struct Case {
    const char* keys;
    int found;
  } cases[] = {
      {"ControllerPort=0\n", 1},
      {"ControllerPort=254\nSilentPorts=0,1,2\n",
       1},                                       // ports that open without answering do not end the search
      {"ControllerPort=255\n", 0},               // past COM254
      {"ControllerPort=5\nBaudRate=9600\n", 0},  // the search speaks 115200 only
      {"ControllerPort=-1\nSilentPorts=3\n", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    Controller(k.keys);
    CDrumlinVirtual& d = Make();
    ASSERT_EQ(d.ZELQ_Init_Comm(), 1);
    EXPECT_EQ(d.ZELQ_Open_Comm(), k.found);
    EXPECT_EQ(d.ZELQ_LineConnectionJudgment(), k.found);
  }
}

TEST_F(InkPressureTest, SlotsReachTheController) {
  Controller(
      "ControllerPort=9\nRestPressure0=-1\nRestPressure1=-1\nRestPressure2=-2\nRestPressure3=-2\n"
      "PushPressure=20\n");
  CDrumlinVirtual& d = Make();  // no board: the controller does not need one
  ASSERT_EQ(d.ZELQ_Init_Comm(), 1);
  ASSERT_EQ(d.ZELQ_Open_Comm(), 1);
  ASSERT_EQ(d.ZELQ_SetPressureThresholdSet(-3.5f, -0.5f, -3.25f, -0.75f), 1);
  ASSERT_EQ(d.ZELQ_SavePressureThresholdSet(), 1);
  std::array<float, 4> t{}, p{};
  ASSERT_EQ(d.ZELQ_GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
  EXPECT_EQ(t, (std::array<float, 4>{-3.5f, -0.5f, -3.25f, -0.75f}));
  ASSERT_EQ(d.ZELQ_PushInkB(), 1);
  ASSERT_EQ(d.ZELQ_GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 1);
  EXPECT_EQ(p, (std::array<float, 4>{-1, -1, 20, 20}));
  ASSERT_EQ(d.ZELQ_PushInkBoth(), 1);
  ASSERT_EQ(d.ZELQ_PushInkCancel(), 1);
  ASSERT_EQ(d.ZELQ_PushInkA(), 1);
  ASSERT_EQ(d.ZELQ_GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 1);
  EXPECT_EQ(p, (std::array<float, 4>{20, 20, -2, -2}));

  // A second facade (the next program run) finds the saved thresholds in the controller.
  facade_.reset();
  CDrumlinVirtual& again = Make();
  ASSERT_EQ(again.ZELQ_Init_Comm(), 1);
  ASSERT_EQ(again.ZELQ_Open_Comm(), 1);
  ASSERT_EQ(again.ZELQ_GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
  EXPECT_EQ(t[2], -3.25f);
}

}  // namespace
}  // namespace drumlintest
