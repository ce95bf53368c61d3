// The serial library stand-in Tamsel.so, loaded by name as the board command library loads it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "outside/tamsel/print_device_serial_port_virtual.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace {

using Controller = platform::ObjectPtr<CPrintDeviceSerialPortVirtual>;

class TamselTest : public ::testing::Test {
 protected:
  // Loads the library and hands over the one object its factory made. The checks are EXPECT
  // because gtest's ASSERT macros can't be used in a function that returns a value, so a failed
  // load comes back as an empty pointer.
  Controller Make() {
    auto loaded = platform::LoadObject<CPrintDeviceSerialPortVirtual>("Tamsel.dll", kTamselFactoryName,
                                                                      kTamselDestroyName);
    EXPECT_TRUE(loaded) << loaded.error;
    EXPECT_TRUE(loaded.warning.empty()) << loaded.warning;
    EXPECT_EQ(loaded.made, 1);
    // object is a member of loaded, so it isn't moved implicitly on return; the explicit move
    // passes ownership to the caller.
    return std::move(loaded.object);
  }
  void Setup(std::string_view body) { folder_.Write("config/Tamsel.ini", body); }
  // Returns 1 when the port opens and 0 when it doesn't. Only port and speed vary in these tests;
  // the other arguments stay fixed.
  static int Open(CPrintDeviceSerialPortVirtual& c, const char* port, int baud = 115200) {
    return c.OpenComm(port, baud, 8, 0, 0, 1, 0);
  }

  // Outlives the controllers, which are locals of the test bodies, so a second controller in the
  // same test finds what the first one saved.
  testsupport::TempProgramFolder folder_;
};

TEST_F(TamselTest, WithoutSetupNoPortOpens) {
  Controller c = Make();
  ASSERT_TRUE(c);
  for (const char* port : {"COM0", "COM1", "COM254"}) EXPECT_EQ(Open(*c, port), 0) << port;
  EXPECT_EQ(c->LineConnectionJudgment(), 0);
  // Filled with 7 beforehand, so a write by the failed request would show.
  float p[4] = {7, 7, 7, 7};
  EXPECT_EQ(c->GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 0);
  EXPECT_EQ(p[0], 7) << "an unanswered request leaves the outputs alone";
  EXPECT_EQ(c->PushInkA(), 0);
}

// Opening and answering are separate: a silent port opens but never answers, and so does the
// controller's port at the wrong speed. A port that is neither doesn't open. The name is matched
// without regard to case and its number by value, so COM05 is port 5, while trailing letters, a
// sign or a missing number are refused.
TEST_F(TamselTest, OnlyTheControllersPortAnswersAtItsSpeed) {
  Setup("[Tamsel]\nControllerPort=5\nSilentPorts=2, 7\n");
  Controller c = Make();
  ASSERT_TRUE(c);
  struct Case {
    const char* port;
    int baud;
    int opens;
    int answers;
  } cases[] = {
      {"COM5", 115200, 1, 1},  {"com5", 115200, 1, 1}, {"COM2", 115200, 1, 0},  {"COM7", 115200, 1, 0},
      {"COM5", 9600, 1, 0},    {"COM4", 115200, 0, 0}, {"COM05", 115200, 1, 1}, {"COM", 115200, 0, 0},
      {"COM5x", 115200, 0, 0}, {"LPT5", 115200, 0, 0}, {"COM-5", 115200, 0, 0}, {nullptr, 115200, 0, 0},
  };
  for (const Case& k : cases) {
    // A std::string can't be built from a null pointer, so the null case gets a printable name.
    const std::string name = k.port ? k.port : "(null)";
    EXPECT_EQ(Open(*c, k.port, k.baud), k.opens) << name << " at " << k.baud;
    // The order of the cases matters: COM05 answers and the malformed COM follows it on the same
    // object, so a failed open must also end the earlier connection.
    EXPECT_EQ(c->LineConnectionJudgment(), k.answers) << name << " at " << k.baud;
  }
  // Opening another port leaves the controller's port.
  ASSERT_EQ(Open(*c, "COM5"), 1);
  ASSERT_EQ(Open(*c, "COM2"), 1);
  EXPECT_EQ(c->LineConnectionJudgment(), 0);
}

TEST_F(TamselTest, ThresholdsAreKeptAndOnlySavedOnesOutliveTheObject) {
  Setup("[Tamsel]\nControllerPort=0\nThreshold0=-4\nThreshold1=-1\nThreshold2=-4.5\nThreshold3=-1.25\n");
  float t[4] = {};
  {
    Controller c = Make();
    ASSERT_EQ(Open(*c, "COM0"), 1);
    ASSERT_EQ(c->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
    // These values are exact in binary floating point, so comparing for equality is sound.
    EXPECT_EQ((std::array<float, 4>{t[0], t[1], t[2], t[3]}), (std::array<float, 4>{-4, -1, -4.5f, -1.25f}));

    ASSERT_EQ(c->SetPressureThresholdSet(-2.5f, -0.75f, -2.0f, -0.5f), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value that isn't finite, tried in the first and in the last place, refuses the whole
    // set.
    EXPECT_EQ(c->SetPressureThresholdSet(nan, 0, 0, 0), 0);
    EXPECT_EQ(c->SetPressureThresholdSet(0, 0, 0, std::numeric_limits<float>::infinity()), 0);
    ASSERT_EQ(c->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
    EXPECT_EQ(t[0], -2.5f) << "a refused set changes nothing";
    // All four outputs are required; a single null pointer makes the request fail.
    EXPECT_EQ(c->GetPressureThresholdSet(&t[0], nullptr, &t[2], &t[3]), 0);
    ASSERT_EQ(c->SavePressureThresholdSet(), 1);
    ASSERT_EQ(c->SetPressureThresholdSet(-9, -9, -9, -9), 1);  // not saved
  }
  // The first controller is gone by now. The new one must start from the saved -2.5, neither from
  // the -9 set after saving nor from the -4 in the setup file.
  Controller again = Make();
  ASSERT_EQ(Open(*again, "COM0"), 1);
  ASSERT_EQ(again->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
  EXPECT_EQ((std::array<float, 4>{t[0], t[1], t[2], t[3]}),
            (std::array<float, 4>{-2.5f, -0.75f, -2.0f, -0.5f}));
}

TEST_F(TamselTest, PushingRaisesThePushedSidesPressures) {
  Setup(
      "[Tamsel]\nControllerPort=3\nRestPressure0=-1\nRestPressure1=-2\nRestPressure2=-3\nRestPressure3=-4\n"
      "PushPressure=12.5\n");
  Controller c = Make();
  ASSERT_EQ(Open(*c, "COM3"), 1);
  using Push = int (CPrintDeviceSerialPortVirtual::*)();
  // The cases run in order on one object, so each push replaces the one before: after A, pushing B
  // puts the first two channels back to rest. A pushed channel reads PushPressure itself, 12.5,
  // not 12.5 added to its rest value.
  struct Case {
    const char* name;
    Push push;
    std::array<float, 4> expected;
  } cases[] = {
      {"A", &CPrintDeviceSerialPortVirtual::PushInkA, {12.5f, 12.5f, -3, -4}},
      {"B", &CPrintDeviceSerialPortVirtual::PushInkB, {-1, -2, 12.5f, 12.5f}},
      {"both", &CPrintDeviceSerialPortVirtual::PushInkBoth, {12.5f, 12.5f, 12.5f, 12.5f}},
      {"cancel", &CPrintDeviceSerialPortVirtual::PushInkCancel, {-1, -2, -3, -4}},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(((*c).*k.push)(), 1) << k.name;
    std::array<float, 4> p{};
    ASSERT_EQ(c->GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 1);
    EXPECT_EQ(p, k.expected) << k.name;
  }
}

TEST_F(TamselTest, ABadValueSelectsNoController) {
  Setup("[Tamsel]\nControllerPort=3x\n");
  Controller c = Make();
  EXPECT_EQ(Open(*c, "COM3"), 0);
  // COM0 is tried too, since a bad number quietly read as 0 would make that port the controller's.
  EXPECT_EQ(Open(*c, "COM0"), 0);
}

// Threshold0 in the saved file is well formed, but the bad Threshold1 discards the file as a
// whole: the result is -7 from the setup, not -1.
TEST_F(TamselTest, ACorruptSavedFileFallsBackToTheSetupThresholds) {
  Setup("[Tamsel]\nControllerPort=1\nThreshold0=-7\n");
  folder_.Write("config/TamselSaved.ini", "[Saved]\nThreshold0=-1\nThreshold1=oops\n");
  Controller c = Make();
  ASSERT_EQ(Open(*c, "COM1"), 1);
  float t[4] = {};
  ASSERT_EQ(c->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]), 1);
  EXPECT_EQ(t[0], -7);
}

}  // namespace
