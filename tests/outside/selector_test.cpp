// The selector file in the program folder: which board the device list shows, and what a broken file
// does (nothing, with a reason).
#include "outside/boardsim/selector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "outside/boardsim/ini_lite.h"
#include "outside/cyapi/usb_device.h"
#include "support/temp_program_folder.h"

namespace {

using boardsim::Board;
using boardsim::Fault;
using boardsim::MotorId;
using boardsim::UsbVariant;

// Each test gets its own program folder and sees only simulated boards, so hardware plugged into
// the test machine can't change a device count. folder_ is declared first, so it is built before
// only_ and destroyed after it.
class Selector : public ::testing::Test {
 protected:
  testsupport::TempProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
};

// A missing file is not a fault: no board is selected and SelectorError stays empty, while a file
// with a bad value leaves a reason there. The count is 0 because the fixture leaves only the
// simulated backend in the list.
TEST_F(Selector, WithoutTheFileOnlyRealDevicesAreListed) {
  EXPECT_EQ(boardsim::SelectedDevice(), nullptr);
  EXPECT_EQ(cyapi::UsbDevice().DeviceCount(), 0);
  EXPECT_EQ(boardsim::SelectorError(), "");
}

// Follows one file through both ways of reaching the board: the device list that callers of
// UsbDevice see, and SelectedDevice, whose model shows the settings the keys produced.
TEST_F(Selector, TheFileSelectsABoardWithItsKeys) {
  folder_.Write("config/boardsim.ini",
                "; simulated USB 2.0 board\n"
                "[BoardSim]\n"
                "Usb = 2.0\n"
                "BoardKind=0x8103\n"
                "RingSizeMultiple=2\n"
                "MotorTimeScale=0\n"
                "FirmwareVersion=3.1.4.1\n"
                "[Limits]\nYEndless=1\n"
                "[Faults]\nBulkFail=3\nStuckReadPointer=1\n");
  cyapi::UsbDevice d;
  ASSERT_EQ(d.DeviceCount(), 1);
  EXPECT_EQ(d.DeviceName(0), "Tavenor Printer V1.0.1");
  auto dev = boardsim::SelectedDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->Variant(), UsbVariant::kUsb2);
  const auto& c = dev->Model().Config();
  EXPECT_EQ(c.boardKind, 0x8103);
  // A RingSizeMultiple of 2 must give 256 << 20 = 268435456 bytes, so the key is a factor and not
  // a size.
  EXPECT_EQ(c.ringBytes, std::uint64_t{256} << 20);
  EXPECT_EQ(c.motorTimeScale, 0.0);
  // YEndless=1 works in reverse: setting the key turns the Y axis limits off.
  EXPECT_FALSE(c.limits[static_cast<std::size_t>(MotorId::kY)].enabled);
  // No key names this file; its path is expected beside boardsim.ini in the same config folder.
  EXPECT_EQ(c.nvmFile, folder_ / "config/boardsim.nvm");
  EXPECT_EQ(dev->Model().PendingFaults(Fault::kBulkFail), 3u);
  std::uint8_t info[10];
  dev->Model().InformationBlock(info, sizeof info);
  EXPECT_EQ(info[6], 3);
  EXPECT_EQ(info[9], 1);
}

TEST_F(Selector, AxisInputsTheInkStackAndTheNewFaultsHaveTheirKeys) {
  std::string error;
  // ParseSelection takes the text itself, so this test writes no file and no device is created;
  // the result holds the board settings and the fault counts.
  const auto s = boardsim::ParseSelection(
      "[BoardSim]\n[Limits]\nInkStackMaxPulses=30000\n"
      "[Inputs]\nPaperProbeX=100,5000\nTableLimit1Y=-10,0\nTableLimit2Y=90000,0x20000\n"
      "[Faults]\nNoColumns=2\nRegisterWriteFail=3\n",
      error);
  ASSERT_TRUE(s.has_value()) << error;
  const auto& ink = s->board.limits[static_cast<std::size_t>(MotorId::kInkStack)];
  EXPECT_EQ(ink.max, 30000);
  // The one InkStackMaxPulses key sets both the upper limit and the start position.
  EXPECT_EQ(ink.start, 30000) << "up at power-up";
  ASSERT_EQ(s->board.axisInputs.size(), 3u);
  const auto& probe = s->board.axisInputs[0];
  EXPECT_EQ(probe.reg, boardsim::reg::kHeadInputs);
  EXPECT_EQ(probe.mask, boardsim::reg::kPaperProbeBit);
  EXPECT_EQ(probe.motor, MotorId::kX);
  EXPECT_EQ(probe.from, 100);
  EXPECT_EQ(probe.to, 5000);
  // Ranges may begin below zero, and the 0x20000 checked below shows that hexadecimal is accepted
  // next to decimal.
  EXPECT_EQ(s->board.axisInputs[1].from, -10);
  EXPECT_EQ(s->board.axisInputs[1].mask, boardsim::reg::kTableLimit1Bit);
  EXPECT_EQ(s->board.axisInputs[2].to, 0x20000);
  EXPECT_EQ(s->board.axisInputs[2].motor, MotorId::kY);
  EXPECT_EQ(s->faults[static_cast<std::size_t>(Fault::kNoColumns)], 2u);
  EXPECT_EQ(s->faults[static_cast<std::size_t>(Fault::kRegisterWriteFail)], 3u);
  // Three ways to spoil a range: only one number, a start above its end (5,4), and a start that is
  // no number. The reason must name the section.
  for (const char* bad : {"[BoardSim]\n[Inputs]\nPaperProbeX=5\n", "[BoardSim]\n[Inputs]\nPaperProbeX=5,4\n",
                          "[BoardSim]\n[Inputs]\nTableLimit1Y=a,4\n"}) {
    EXPECT_FALSE(boardsim::ParseSelection(bad, error).has_value()) << bad;
    EXPECT_NE(error.find("bad value for [Inputs]"), std::string::npos) << error;
  }
}

TEST_F(Selector, ABrokenOrDisabledFileSelectsNothing) {
  struct Case {
    const char* text;
    const char* reason;  // empty: selects nothing without complaint
  };
  // Only Enabled=0 is a deliberate "no board", so it alone leaves the error empty. The others
  // cover a bad value, a misspelt key, an unclosed header, a key before any header and a file
  // lacking the main section.
  const Case cases[] = {
      {"[BoardSim]\nEnabled=0\n", ""},
      {"[BoardSim]\nUsb=4.0\n", "bad value for [BoardSim] Usb"},
      {"[BoardSim]\nRingSizeMultiple=zero\n", "bad value"},
      {"[BoardSim]\nMotorTimeScale=-1\n", "bad value"},
      {"[BoardSim]\nBoardKnd=1\n", "unknown key [BoardSim] BoardKnd"},
      {"[BoardSim\nUsb=3.0\n", "line 1"},
      {"Usb=3.0\n", "key outside any section"},
      {"[Faults]\nBulkFail=1\n", "no [BoardSim] section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh string for each case, so a reason left by the previous one can't satisfy the check.
    std::string error;
    EXPECT_FALSE(boardsim::ParseSelection(c.text, error).has_value());
    if (*c.reason) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
  // The same bad value once more, now through the real file: the device list stays empty and the
  // reason also names the file.
  folder_.Write("config/boardsim.ini", "[BoardSim]\nUsb=4.0\n");
  EXPECT_EQ(cyapi::UsbDevice().DeviceCount(), 0);
  EXPECT_NE(boardsim::SelectorError().find("boardsim.ini"), std::string::npos);
}

// Lines appended to the control file act once each on the running board, also while its cable is out;
// a line still being written waits for its end, a wrong one is skipped.
TEST_F(Selector, TheControlFileActsOnEachAppendedLineOnce) {
  folder_.Write("config/boardsim.ini", "[BoardSim]\nControl=1\nMotorTimeScale=0\n");
  auto dev = boardsim::SelectedDevice();
  ASSERT_NE(dev, nullptr);
  Board& board = dev->Model();
  // Opened for appending, because the board acts on what is added at the end of this file.
  std::ofstream control(folder_ / "config/boardsim.control", std::ios::binary | std::ios::app);
  // One poll of the control file: flush so the lines leave the stream's buffer, wait, then list
  // the devices. The result is 0 while the cable is out and 1 when it is in.
  auto look = [&] {
    control.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past the poll's rate limit
    return boardsim::PresentedDevices().size();
  };
  // Bogus is unknown, yet PullCable after it still acts. The last line has no newline, so
  // WrongLength stays at 0 until the next write adds "gth 4" and completes it.
  control << "BulkFail 2\nWrongSum 0x3\nBogus 1\nPullCable\nWrongLen";
  EXPECT_EQ(look(), 0u) << "the cable is out";
  EXPECT_EQ(board.PendingFaults(Fault::kBulkFail), 2u);
  EXPECT_EQ(board.PendingFaults(Fault::kWrongSum), 3u);
  EXPECT_EQ(board.PendingFaults(Fault::kWrongLength), 0u);
  control << "gth 4\nReturnCable\nPressKey 0x21\n";
  EXPECT_EQ(look(), 1u);
  EXPECT_EQ(look(), 1u);  // nothing acts twice
  EXPECT_EQ(board.PendingFaults(Fault::kBulkFail), 2u);
  EXPECT_EQ(board.PendingFaults(Fault::kWrongLength), 4u);
  std::uint16_t words[5] = {};
  ASSERT_TRUE(board.ReadPanel(0, words, 5));
  // The key code sits in the high byte of panel word 3.
  EXPECT_EQ(words[3] >> 8, 0x21);

  // A line put off until so many more bulk transfers have come.
  control << "AfterBulk 2 NoColumns 1\nAfterBulk 0 ShortRun 1\n";
  look();
  EXPECT_EQ(board.PendingFaults(Fault::kShortRun), 1u);
  std::uint8_t data[4] = {};
  // The check comes before each transfer: NoColumns must still be 0 ahead of the first and the
  // second, and is 1 once both are done. What Bulk returns doesn't matter here, only that it was
  // called.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(board.PendingFaults(Fault::kNoColumns), 0u) << i;
    std::size_t length = sizeof data;
    dev->Bulk(dev->BulkOutAddress(), data, length);
  }
  EXPECT_EQ(board.PendingFaults(Fault::kNoColumns), 1u);
  // NoColumns was 1 just before, so its 0 below can only come from this command.
  control << "ClearFaults\n";
  look();
  for (Fault f : {Fault::kBulkFail, Fault::kWrongSum, Fault::kWrongLength, Fault::kNoColumns})
    EXPECT_EQ(board.PendingFaults(f), 0u);
}

// The text packs in a byte order mark, both comment signs, spaces around names and values, a
// repeated key and a CRLF ending. The first k wins, giving "v w" and not "2"; x=1 is commented out
// of section A; a value is split off at the first equals sign, so x=1=2 gives "1=2".
TEST(IniLite, HeadersKeysCommentsAndFirstKeyWins) {
  const auto ini =
      boardsim::ParseIni("\xEF\xBB\xBF# c\n [ A ] \n k = v w \n;x=1\nk=2\nempty=\n[B]\nx=1=2\r\n");
  EXPECT_TRUE(ini.errors.empty());
  EXPECT_EQ(ini.sections.at("A").at("k"), "v w");
  EXPECT_EQ(ini.sections.at("A").at("empty"), "");
  EXPECT_EQ(ini.sections.at("A").count("x"), 0u);
  EXPECT_EQ(ini.sections.at("B").at("x"), "1=2");
}

TEST(LibusbBackend, ListsWithoutASimulatedBoardAndWithoutFailing) {
  // CI has no board, so the list is usually empty; whatever it holds, listing is stable and an index
  // past it opens nothing.
  cyapi::ScopedBackend only(cyapi::LibusbBackend());
  cyapi::UsbDevice d;
  const int count = d.DeviceCount();
  d.Refresh();
  EXPECT_EQ(d.DeviceCount(), count);
  // Valid indices run from 0 to count - 1, so count is the first one past the end, even when the
  // list is empty.
  EXPECT_FALSE(d.Open(count));
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.Control(), nullptr);
}

}  // namespace
