// The keypad and the touch screen of the simulated board, as the host meets them: the operator's keys
// and edits reach the words at the host's next read, so its read-modify-write of words 0..4 never loses
// them; held keys, keys shown once, cycles counted, the other panel words left to the host; the touch
// key held in 303 and the status word 304.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "outside/boardsim/board.h"

namespace {

using boardsim::Board;
using boardsim::Fault;
namespace reg = boardsim::reg;

// One host cycle: read words 0..4, let the host change them, write them back.
std::array<std::uint16_t, 5> Cycle(Board& b,
                                   const std::function<void(std::array<std::uint16_t, 5>&)>& host = {}) {
  std::array<std::uint16_t, 5> w{};
  EXPECT_TRUE(b.ReadPanel(0, w.data(), w.size()));
  std::array<std::uint16_t, 5> back = w;
  if (host) host(back);
  EXPECT_TRUE(b.WritePanel(0, back.data(), back.size()));
  return w;
}

TEST(BoardPanel, HeldKeysStayUntilReleasedAndKeysFrom0x20ShowOnce) {
  Board b;
  b.SetPanelWord(3, 0x0055);  // the low byte is the host's
  b.PressKey(0x01);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The host writes the word back as it likes; the held code shows at every read.
    EXPECT_EQ(Cycle(b, [](auto& w) { w[3] &= 0x00FF; })[3], 0x0155);
  }
  b.PressKey(0x02);  // replaces the held code
  EXPECT_EQ(Cycle(b)[3], 0x0255);
  b.ReleaseKey();
  EXPECT_EQ(Cycle(b)[3], 0x0055);
  EXPECT_EQ(Cycle(b)[3], 0x0055);

  b.PressKey(0x20);
  EXPECT_EQ(Cycle(b, [](auto& w) { w[3] &= 0x00FF; })[3], 0x2055);
  EXPECT_EQ(Cycle(b)[3], 0x0055);  // the host's 0 sticks
  b.ReleaseKey();
  b.PressKey(0x20);
  EXPECT_EQ(Cycle(b, [](auto& w) { w[3] &= 0x00FF; })[3], 0x2055);

  // A held key replaced by one shown once is released by it.
  b.PressKey(0x03);
  EXPECT_EQ(Cycle(b)[3], 0x0355);
  b.PressKey(0x21);
  EXPECT_EQ(Cycle(b, [](auto& w) { w[3] &= 0x00FF; })[3], 0x2155);
  EXPECT_EQ(Cycle(b)[3], 0x0055);
}

TEST(BoardPanel, EditsOfWordsOneAndTwoSurviveTheHostsWriteBack) {
  Board b;
  b.SetPanelWord(1, 0x1234);
  std::array<std::uint16_t, 5> read{};
  ASSERT_TRUE(b.ReadPanel(0, read.data(), read.size()));
  b.EditPanelWord(1, 0x0003, 0x0002);  // between the host's read and its write
  b.EditPanelWord(1, 0x0040, 0x0040);
  b.EditPanelWord(2, 0xFFFF, 77);
  b.EditPanelWord(0, 0xFFFF, 9);  // not the operator's: ignored
  ASSERT_TRUE(b.WritePanel(0, read.data(), read.size()));
  const auto seen = Cycle(b);
  EXPECT_EQ(seen[1], 0x1276);
  EXPECT_EQ(seen[2], 77);
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(Cycle(b)[1], 0x1276) << "applied once, then the words are the host's";
}

TEST(BoardPanel, CyclesCountWritesOfTheKeypadWordsOnly) {
  Board b;
  Cycle(b);
  Cycle(b);
  EXPECT_EQ(b.PanelCycles(), 2u);
  // The print drive's shutdown clears the flash bit in word 2 alone.
  std::uint16_t word = 0x0041;
  ASSERT_TRUE(b.WritePanel(2, &word, 1));
  EXPECT_EQ(b.PanelWord(2), 0x0041);
  const std::uint16_t calibration[2] = {7, 0xFFFD};
  ASSERT_TRUE(b.WritePanel(6, calibration, 2));
  std::uint16_t back[2] = {};
  ASSERT_TRUE(b.ReadPanel(6, back, 2));
  EXPECT_EQ(back[0], 7);
  EXPECT_EQ(back[1], 0xFFFD);
  EXPECT_EQ(b.PanelCycles(), 2u);
}

TEST(BoardPanel, AnInjectedReadFaultFailsAReadOfTheKeypadWordsOnly) {
  Board b;
  b.PressKey(0x01);
  b.InjectFault(Fault::kPanelReadFail, 1);
  std::uint16_t w[5] = {};
  ASSERT_TRUE(b.ReadPanel(5, w, 1));  // the flash status word is not the keypad's
  EXPECT_FALSE(b.ReadPanel(0, w, 5));
  EXPECT_EQ(b.PendingFaults(Fault::kPanelReadFail), 0u);
  ASSERT_TRUE(b.ReadPanel(0, w, 5));
  EXPECT_EQ(w[3], 0x0100) << "the key waits for a read that succeeds";
}

TEST(BoardPanel, TheTouchKeyIsHeldUntilReleasedAndTheStatusWordIsReadable) {
  Board b;
  b.TouchKey(7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Read16(reg::kKeyCode), 7);
  EXPECT_EQ(b.TouchKeyReads(), 3u);
  b.Write16(reg::kKeyCode, 0);  // a host write never clears it
  EXPECT_EQ(b.Read16(reg::kKeyCode), 7);
  b.ReleaseTouchKey();
  EXPECT_EQ(b.Read16(reg::kKeyCode), 0);

  b.Write16(reg::kScreenStatus, 21);
  EXPECT_EQ(b.ScreenStatus(), 21);
  EXPECT_EQ(b.Read16(reg::kScreenStatus), 21);
}

}  // namespace
