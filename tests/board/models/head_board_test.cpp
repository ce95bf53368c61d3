// The head-board model against the simulated board: SetWave with the shipped and with made-up wave
// tables, the dot-parameter packing, the ink-status polarity, the per-head register numbers, and the
// register dumps reaching the log channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "board/drumlin/models/head_board_default.h"
#include "board/drumlin/models/main_board_default.h"
#include "common/log_client.h"
#include "common/log_memory.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "sim_stack.h"
#include "support/temp_program_folder.h"
#include "test_transport.h"

using modeltest::Access;
using modeltest::TestTransport;

namespace {

// Checks the head-board model by what reaches the registers. The fixture's TestTransport logs the
// accesses and also acts on a simulated board, so a test can look at the order of the traffic as
// well as its result. Tests that need preset registers or failing accesses build a TestTransport
// without a board and set its regs, failRead and failWrite directly. The wave tests put a
// system/PW.bat into the temporary program folder, then call LoadWaveTable, then SetWave, which
// looks up the head type given to SetTransport. The dump test plays both ends of the log channel
// in one process.
class HeadBoardTest : public ::testing::Test {
 protected:
  // 257 is the head type SetWave searches the table for, so made-up tables use nHeadTypeID=257 for
  // the entries that should match.
  void SetUp() override { model.SetTransport(&sim, 257); }

  void WriteTable(const std::string& text) { folder.Write("system/PW.bat", text); }
  std::vector<Access> Writes() const { return sim.Writes(); }

  testsupport::TempProgramFolder folder;
  std::shared_ptr<boardsim::Board> board = std::make_shared<boardsim::Board>();
  TestTransport sim{board};
  CHeadBoardDefault model;
};

TEST_F(HeadBoardTest, DefaultTableSelectsTheWaveOfTheDefaultHeadType) {
  folder.CopyFromDefault("system/PW.bat");
  ASSERT_EQ(model.LoadWaveTable(), 1);
  // sel1 starts at 99 so that a SetWave that leaves the out argument alone shows up as a mismatch.
  std::uint32_t sel0 = 0, sel1 = 99;
  ASSERT_EQ(model.SetWave(0, &sel0, &sel1), 1);
  // The expected selections come from the model's own loaded table, so these checks do not pin the
  // shipped numbers. Registers 4354 and 4358 take only the low 16 bits of a selection, while the
  // configuration bits fill the 32-bit pair at 4355.
  const PRINT_WAVE_DOT_MODE_PARAM& record = model.WaveTable()[0].dotMode[0];
  EXPECT_EQ(sel0, record.dwWaveSel_0);
  EXPECT_EQ(sel1, record.dwWaveSel_1);
  EXPECT_EQ(board->Read16(4359), 0xE4E4);
  EXPECT_EQ(board->Read16(4354), static_cast<std::uint16_t>(record.dwWaveSel_0));
  EXPECT_EQ(board->Read16(4358), static_cast<std::uint16_t>(record.dwWaveSel_1));
  EXPECT_EQ(board->Read32(4355), record.dwWaveConfBits);
}

TEST(HeadBoardStackTest, DefaultWaveThroughTheTransportStack) {
  auto board = std::make_shared<boardsim::Board>();
  modeltest::SimStack stack(board);
  // The stack brings its own program folder, so the table has to be copied there, and before
  // LoadWaveTable looks for it.
  stack.Folder().CopyFromDefault("system/PW.bat");
  CHeadBoardDefault model;
  model.SetTransport(stack.Transport(), 257);
  ASSERT_EQ(model.LoadWaveTable(), 1);
  std::uint32_t sel0 = 0, sel1 = 0;
  ASSERT_EQ(model.SetWave(1, &sel0, &sel1), 1);
  EXPECT_EQ(board->Read16(4359), 0xE4E4);
  EXPECT_EQ(board->Read16(4354), static_cast<std::uint16_t>(sel0));
  ASSERT_EQ(model.SetPassDotParam(0xAD), 1);
  // 0xAD is 10101 101 in binary: the low three bits stay as 0x0005 and the upper five (0x15) move
  // up to bit 9 as 0x2A00. The mask 0x3E07 picks out just these two fields.
  EXPECT_EQ(board->Read16(4100) & 0x3E07, 0x2A05);
}

TEST_F(HeadBoardTest, FirstEntryOfADuplicateHeadTypeWins) {
  WriteTable(
      "[GENERAL_PARAMS]\nnHeadTypeNums=3\n"
      "[PRINT_WAVE_PARAM_0]\nnHeadTypeID=513\nnPrintDotModeNum=1\n"
      "[PRINT_WAVE_PARAM_0_DOT_MODE_0]\ndwWaveSel_0=111\n"
      "[PRINT_WAVE_PARAM_1]\nnHeadTypeID=257\nnPrintDotModeNum=1\n"
      "[PRINT_WAVE_PARAM_1_DOT_MODE_0]\ndwWaveSel_0=222\ndwWaveSel_1=7\nbyWaveNum_1=2\nbyWaveChmask_0=1\n"
      "[PRINT_WAVE_PARAM_2]\nnHeadTypeID=257\nnPrintDotModeNum=2\n"
      "[PRINT_WAVE_PARAM_2_DOT_MODE_0]\ndwWaveSel_0=333\n");
  // Entry 0 holds type 513 and is passed over. Entry 1 is the first with 257, so the selections
  // must be 222 and 7, not the 333 of entry 2.
  ASSERT_EQ(model.LoadWaveTable(), 1);
  std::uint32_t sel0 = 0, sel1 = 0;
  ASSERT_EQ(model.SetWave(0, &sel0, &sel1), 1);
  EXPECT_EQ(sel0, 222u);
  EXPECT_EQ(sel1, 7u);
  EXPECT_EQ(board->Read16(4359), 0xE214);
  // The first entry has one dot mode: mode 1 of the later duplicate is not reached.
  EXPECT_EQ(model.SetWave(1, &sel0, &sel1), 0);
  // A refusal overwrites the out arguments with 16960 and 0, so the 222 and 7 of the earlier call
  // do not linger as if they were a result.
  EXPECT_EQ(sel0, 16960u);
  EXPECT_EQ(sel1, 0u);
}

TEST_F(HeadBoardTest, WithoutATableSetWaveSucceedsAndTouchesNothing) {
  ASSERT_EQ(model.LoadWaveTable(), 0) << "no system/PW.bat";
  EXPECT_FALSE(model.IsWaveTableLoaded());
  std::uint32_t sel0 = 16960, sel1 = 0;
  // Without a table SetWave answers 1 and leaves the out arguments as the caller set them. A
  // loaded table that lacks the requested wave is different: that answers 0 and resets them to
  // 16960 and 0.
  EXPECT_EQ(model.SetWave(0, &sel0, &sel1), 1);
  EXPECT_EQ(sel0, 16960u);
  EXPECT_EQ(sel1, 0u);
  EXPECT_TRUE(sim.log.empty());

  // A refused file leaves the model in the same state, also after a table was loaded.
  folder.CopyFromDefault("system/PW.bat");
  ASSERT_EQ(model.LoadWaveTable(), 1);
  WriteTable("[GENERAL_PARAMS]\nnHeadTypeNums=-5\n");
  // The refused load also drops the table loaded just before. Had it stayed, SetWave would have
  // written registers and replaced the 1 in sel0.
  EXPECT_EQ(model.LoadWaveTable(), 0);
  sel0 = 1;
  EXPECT_EQ(model.SetWave(0, &sel0, &sel1), 1);
  EXPECT_EQ(sel0, 1u);
  EXPECT_TRUE(sim.log.empty());
}

TEST_F(HeadBoardTest, SetWaveRefusesWhatTheTableDoesNotHold) {
  struct Case {
    const char* what;
    std::string table;
    std::uint16_t headType;
    int dotMode;
  };
  const std::string one =
      "[GENERAL_PARAMS]\nnHeadTypeNums=1\n[PRINT_WAVE_PARAM_0]\nnHeadTypeID=257\nnPrintDotModeNum=";
  const Case cases[] = {
      {"empty table", "[GENERAL_PARAMS]\nnHeadTypeNums=0\n", 257, 0},
      {"other head type", one + "2\n", 260, 0},
      {"no dot modes", one + "0\n", 257, 0},
      {"dot mode past the count", one + "2\n", 257, 2},
      {"negative dot mode", one + "2\n", 257, -1},
      {"dot mode past the sixteen kept", one + "20\n", 257, 16},
  };
  for (const Case& c : cases) {
    WriteTable(c.table);
    model.SetTransport(&sim, c.headType);
    ASSERT_EQ(model.LoadWaveTable(), 1) << c.what;
    // Cleared after the load, so the emptiness check below covers SetWave alone.
    sim.log.clear();
    std::uint32_t sel0 = 1, sel1 = 1;
    EXPECT_EQ(model.SetWave(c.dotMode, &sel0, &sel1), 0) << c.what;
    EXPECT_EQ(sel0, 16960u) << c.what;
    EXPECT_EQ(sel1, 0u) << c.what;
    EXPECT_TRUE(sim.log.empty()) << c.what;
  }
  // The sixteenth mode of an over-long head type still works.
  EXPECT_EQ(model.SetWave(15, nullptr, nullptr), 1);
}

TEST_F(HeadBoardTest, PassDotParamPacking) {
  struct Case {
    std::uint16_t before;
    int value;
    std::uint16_t after;
  };
  const Case cases[] = {
      {0x0000, 0x00AD, 0x2A05},  // bits 3..7 of the value to 9..13, bits 0..2 in place
      {0xFFFF, 0x0000, 0xC1F8},  // bits 0..2 and 9..13 cleared, the rest kept
      {0x00C0, 0x0107, 0x00C7},  // value bits above 7 are ignored; the ink polarity bits stay
      {0x3E07, 0x00F8, 0x3E00},
  };
  for (const Case& c : cases) {
    TestTransport plain;
    CHeadBoardDefault m;
    m.SetTransport(&plain, 257);
    plain.regs[4100] = c.before;
    EXPECT_EQ(m.SetPassDotParam(c.value), 1);
    EXPECT_EQ(plain.regs[4100], c.after) << std::hex << c.before << " " << c.value;
  }
}

TEST_F(HeadBoardTest, InkStatusFollowsThePolarityBits) {
  struct Case {
    std::uint16_t reg4100, reg4508, status;
  };
  // Bit 6 of register 4100 governs status bits 0..7 and bit 7 governs status bit 8; a clear
  // polarity bit inverts. With 0x0080, 0x4123 keeps bit 8, its low byte 0x23 becomes 0xDC, and bit
  // 14 passes through: 0x41DC.
  const Case cases[] = {
      {0x00C0, 0x0123, 0x0123},  // both as read
      {0x0000, 0x0123, 0x00DC},  // both inverted
      {0x0040, 0x0123, 0x0023},  // bit 8 inverted only
      {0x0080, 0x4123, 0x41DC},  // bits 0..7 inverted only; the Z limit bits pass
  };
  for (const Case& c : cases) {
    TestTransport plain;
    CHeadBoardDefault m;
    m.SetTransport(&plain, 257);
    plain.regs[4100] = c.reg4100;
    plain.regs[4508] = c.reg4508;
    std::uint16_t status = 0;
    ASSERT_EQ(m.GetInkStatus(&status), 1);
    EXPECT_EQ(status, c.status) << std::hex << c.reg4100 << " " << c.reg4508;
  }
  TestTransport plain;
  CHeadBoardDefault m;
  m.SetTransport(&plain, 257);
  plain.failRead = {4100};
  std::uint16_t status = 7;
  EXPECT_EQ(m.GetInkStatus(&status), 0) << "without the polarity the status means nothing";
  EXPECT_EQ(status, 7);
}

TEST_F(HeadBoardTest, PerHeadRegisterNumbers) {
  struct Case {
    int head;
    std::uint32_t temperature, offset;
  };
  // In these cases heads 1 to 8 read their temperature at 4367 + head and heads 1 to 16 write
  // their offset at 4411 + head, so head 9 gives 4420. Numbers outside the range fall back to the
  // register of head 1, which is why head 9 has its own offset but reads temperature 4368.
  const Case cases[] = {{0, 4368, 4412}, {1, 4368, 4412},  {2, 4369, 4413},  {8, 4375, 4419},
                        {9, 4368, 4420}, {16, 4368, 4427}, {17, 4368, 4412}, {-3, 4368, 4412}};
  for (const Case& c : cases) {
    TestTransport plain;
    CHeadBoardDefault m;
    m.SetTransport(&plain, 257);
    plain.regs[c.temperature] = 0x1234;
    std::uint16_t t = 0;
    ASSERT_EQ(m.GetHeadTemperature(c.head, &t), 1);
    EXPECT_EQ(t, 0x1234) << c.head;
    ASSERT_EQ(m.SetWaveOffset(c.head, 0x55), 1);
    ASSERT_EQ(plain.Writes().size(), 1u);
    EXPECT_EQ(plain.Writes()[0].reg, c.offset) << c.head;
  }
}

TEST_F(HeadBoardTest, ModeWordsAndTheLatchedRaster) {
  TestTransport plain;
  CHeadBoardDefault m;
  m.SetTransport(&plain, 257);
  // The start value is 0xFFFD. Mode 3 must replace the low three bits with 010 and keep the
  // thirteen above them, giving 0xFFFA.
  plain.regs[4130] = 0xFFF8 | 0x5;
  ASSERT_NE(m.SetTurnAroundMode(3), 0);
  EXPECT_EQ(plain.regs[4130], 0xFFFA) << "any mode but 0 and 1 sets bit 1 alone";
  ASSERT_NE(m.SetTurnAroundMode(1), 0);
  EXPECT_EQ(plain.regs[4130], 0xFFF9);
  ASSERT_NE(m.SetDecryptType(2), 0);
  EXPECT_EQ(plain.regs[4392], 1);
  ASSERT_NE(m.SetDecryptType(7), 0);
  EXPECT_EQ(plain.regs[4392], 1);
  ASSERT_NE(m.SetDecryptType(1), 0);
  EXPECT_EQ(plain.regs[4392], 0);

  // The raster is read only after the latch pulse; a failed pulse reads nothing.
  plain.log.clear();
  std::uint32_t raster = 0;
  ASSERT_EQ(m.GetXRasterPosition(&raster), 1);
  // Four accesses are expected, and the last three are checked in order: write 1, write 0, then
  // the 32-bit read. Reading before the pulse would return an older position.
  ASSERT_EQ(plain.log.size(), 4u);
  EXPECT_EQ(plain.log[1], (Access{Access::kWrite16, 4116, 1}));
  EXPECT_EQ(plain.log[2], (Access{Access::kWrite16, 4116, 0}));
  EXPECT_EQ(plain.log[3].kind, Access::kRead32);
  plain.failWrite = {4116};
  EXPECT_EQ(m.GetXRasterPosition(&raster), 0);
}

TEST_F(HeadBoardTest, HeadZRunKeepsTheStopBitOfTheControlWord) {
  TestTransport plain;
  CHeadBoardDefault m;
  m.SetTransport(&plain, 257);
  plain.regs[4224] = 0x0002;
  // The load adds the direction bit to the stop bit already there (0x0002 becomes 0x0006), then
  // bit 0 is raised and dropped to start the run.
  ASSERT_EQ(m.MotorZRun(1, 500, 256, 1000, 0), 1);
  std::vector<std::uint32_t> control;
  for (const Access& a : plain.Writes())
    if (a.reg == 4224) control.push_back(a.value);
  EXPECT_EQ(control, (std::vector<std::uint32_t>{0x0006, 0x0007, 0x0006}));
  EXPECT_EQ(plain.regs[4226] | plain.regs[4227] << 16, 204800000);
  plain.log.clear();
  // Speed 0 is refused before any access, so not even the control word is read.
  EXPECT_EQ(m.MotorZRun(1, 500, 256, 0, 0), 0);
  EXPECT_TRUE(plain.log.empty());
}

// The log server's side of the channel, played by the test.
class LogServer {
 public:
  LogServer() {
    // The process id in the namespace keeps test programs running at the same time from sharing
    // one channel. It is set before the mutex and the memory are created, so that both names fall
    // under it.
    platform::SetIpcNamespace("board-models-" + std::to_string(::getpid()));
    mutex_ = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME);
    // Clears away a block of the same name left by an earlier run before a new one is created.
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    shm_ = platform::SharedMemory::Create(LOG_MEMSHARE_NAME, sizeof(_LOG_MEMSHARE_PARAM));
  }
  ~LogServer() {
    // Teardown runs backwards: the mapping is released before its name is removed, and the
    // namespace is cleared last because the names depend on it.
    shm_.reset();
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    mutex_.reset();
    platform::ClearIpcNamespace();
  }
  bool Ready() const { return mutex_ && shm_; }
  std::vector<std::pair<int, std::string>> Drain() {
    std::vector<std::pair<int, std::string>> lines;
    // The callback receives a string_view, so the text is copied into a string that outlives the
    // drain.
    logmem::TryDrain(*static_cast<_LOG_MEMSHARE_PARAM*>(shm_->Data()),
                     [&](int level, std::string_view text) { lines.emplace_back(level, std::string(text)); });
    return lines;
  }

 private:
  std::optional<platform::NamedMutex> mutex_;
  std::optional<platform::SharedMemory> shm_;
};

TEST_F(HeadBoardTest, DumpsReachTheRegisterDumpChannel) {
  // The server side has to exist before the client is created and its sender started.
  LogServer server;
  ASSERT_TRUE(server.Ready());
  CMainBoardDefault mainBoard;
  mainBoard.SetTransport(&sim);
  {
    CLogClient log;
    log.SetEnable(LOG_ENABLE_ALL);
    mainBoard.SetLogger(&log);
    model.SetLogger(&log);
    EXPECT_EQ(mainBoard.DumpRegisters(), 512);
    EXPECT_EQ(model.DumpRegisters(), 512);
    log.StartSender();
  }  // sends what is queued before it goes
  const auto lines = server.Drain();
  // Each dump is one heading and 512 / 16 = 32 rows, so two dumps give 66 lines. The head board's
  // heading is at index 33 and its rows are 34 to 65.
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[0].second, "MAIN BOARD:");
  EXPECT_EQ(lines[33].second, "HEAD BOARD:");
  for (const auto& [level, text] : lines) EXPECT_EQ(level, LOG_LEVEL_PROGRESS) << text;
  for (std::size_t i : {1u, 34u}) EXPECT_EQ(lines[i].second.substr(0, 12), "0000-0010 : ") << i;
  for (std::size_t i : {32u, 65u}) EXPECT_EQ(lines[i].second.substr(0, 12), "01F0-0200 : ") << i;
  // A row is the 12-character label followed by sixteen values of four hex digits and a space.
  EXPECT_EQ(lines[1].second.size(), 12u + 16u * 5u);
}

}  // namespace
