// The flash object against the simulated board, once through a direct adapter onto its model and once
// through the transport stack the system uses: sector erases around a write, read pieces, the empty
// write, the head-data download; and, through the adapter, what a failed step leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "board/drumlin/models/flash_default.h"
#include "platform/clock.h"
#include "sim_stack.h"
#include "test_transport.h"

using boardsim::HostAction;
using modeltest::TestTransport;

namespace {

enum class Path { kAdapter, kStack };

class FlashTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    platform::clock::SetScale(20.0);  // the 120 ms erase pauses
    if (GetParam() == Path::kStack) {
      stack = std::make_unique<modeltest::SimStack>(board);
      flash.SetTransport(stack->Transport());
    } else {
      flash.SetTransport(&adapter);
    }
  }
  void TearDown() override { platform::clock::SetScale(1.0); }

  // The values the host wrote to a 16-bit register, in order.
  std::vector<std::uint16_t> Written(std::uint16_t reg) const {
    std::vector<std::uint16_t> v;
    for (const HostAction& a : board->Record())
      if (a.kind == HostAction::Kind::kRegisterWrite && a.reg == reg) v.push_back(a.value);
    return v;
  }
  // The values written to a 32-bit register (both halves in one write each).
  std::vector<std::uint32_t> Written32(std::uint16_t reg) const {
    std::vector<std::uint32_t> v;
    std::uint32_t low = 0;
    for (const HostAction& a : board->Record()) {
      if (a.kind != HostAction::Kind::kRegisterWrite) continue;
      if (a.reg == reg) low = a.value;
      if (a.reg == reg + 1) v.push_back(low | static_cast<std::uint32_t>(a.value) << 16);
    }
    return v;
  }

  std::shared_ptr<boardsim::Board> board = std::make_shared<boardsim::Board>();
  TestTransport adapter{board};
  std::unique_ptr<modeltest::SimStack> stack;
  CFlashDefault flash;
};

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST_P(FlashTest, WriteAcrossASectorBoundaryErasesBothSectors) {
  const auto old = Bytes(8192, 0);
  ASSERT_EQ(flash.WriteFlashBlock(0, old.data(), 8192), 1);
  ASSERT_EQ(board->FlashBytes(0, 8192), old);
  board->ClearRecord();

  const auto data = Bytes(10, 0xB0);
  ASSERT_EQ(flash.WriteFlashBlock(4090, data.data(), 10), 1);
  EXPECT_EQ(Written(528), (std::vector<std::uint16_t>{6, 0x20, 6, 2, 6, 0x20, 6, 2, 4}));
  // Erase sector 0, program 4090; erase 4096, program 4096.
  EXPECT_EQ(Written32(529), (std::vector<std::uint32_t>{0, 4090, 4096, 4096}));
  EXPECT_EQ(Written(531), (std::vector<std::uint16_t>{6, 4}));
  EXPECT_EQ(board->FlashBytes(4090, 10), data);
  // The rest of both sectors is erased, not kept.
  EXPECT_EQ(board->FlashBytes(0, 4090), std::vector<std::uint8_t>(4090, 0xFF));
  EXPECT_EQ(board->FlashBytes(4100, 4092), std::vector<std::uint8_t>(4092, 0xFF));
  EXPECT_EQ(board->FlashMisuseCount(), 0u);
}

TEST_P(FlashTest, ReadGoesInPiecesOf64Bytes) {
  const auto data = Bytes(100, 7);
  ASSERT_EQ(flash.WriteFlashBlock(8192, data.data(), 100), 1);
  board->ClearRecord();
  std::vector<std::uint8_t> read(100);
  ASSERT_EQ(flash.ReadFlashBlock(8192, read.data(), 100), 1);
  EXPECT_EQ(read, data);
  EXPECT_EQ(Written32(529), (std::vector<std::uint32_t>{8192, 8256}));
  EXPECT_EQ(Written(531), (std::vector<std::uint16_t>{33, 19}));
  EXPECT_EQ(Written(528), (std::vector<std::uint16_t>{59, 59}));
  if (GetParam() == Path::kAdapter) {
    std::vector<std::uint32_t> pieces;
    for (const auto& a : adapter.log)
      if (a.kind == modeltest::Access::kBlockRead) pieces.push_back(a.value);
    EXPECT_EQ(pieces, (std::vector<std::uint32_t>{64, 36}));
  }
}

TEST_P(FlashTest, EmptyWriteOnlyClosesTheFlash) {
  board->SetPanelWord(5, 0x0003);
  ASSERT_EQ(flash.WriteFlashBlock(100, nullptr, 0), 1);
  EXPECT_EQ(Written(528), (std::vector<std::uint16_t>{4}));
  EXPECT_TRUE(Written32(529).empty());
  EXPECT_EQ(board->PanelWord(5) & 0x3, 0) << "status bits cleared";
}

TEST_P(FlashTest, HeadDataOfAnOddLengthSendsWholeWordsOnly) {
  // Exactly two words: a third read would leave the buffer (the sanitizer build sees it).
  const auto words = std::make_unique<std::uint16_t[]>(2);
  words[0] = 0x1234;
  words[1] = 0xABCD;
  ASSERT_EQ(flash.WriteHeadData(words.get(), 5), 1);
  EXPECT_EQ(board->HeadDataStream(), (std::vector<std::uint16_t>{0x1234, 0xABCD}));
  EXPECT_EQ(board->Read16(272) & 0x8, 0x8);
  EXPECT_EQ(Written(4109), (std::vector<std::uint16_t>{312}));
  EXPECT_EQ(Written(512), (std::vector<std::uint16_t>{12, 0}));
}

INSTANTIATE_TEST_SUITE_P(Transports, FlashTest, ::testing::Values(Path::kAdapter, Path::kStack),
                         [](const auto& info) { return info.param == Path::kAdapter ? "Adapter" : "Stack"; });

TEST(FlashFaultTest, AFailedStepStopsTheWriteAndStillDisablesTheFlash) {
  platform::clock::SetScale(20.0);
  const auto data = Bytes(10, 1);
  for (const std::uint32_t failing : {529u, 531u, 532u}) {
    TestTransport plain;
    CFlashDefault flash;
    flash.SetTransport(&plain);
    plain.failWrite = {failing};
    EXPECT_EQ(flash.WriteFlashBlock(4090, data.data(), 10), 0) << failing;
    const auto writes = plain.Writes();
    ASSERT_FALSE(writes.empty()) << failing;
    EXPECT_EQ(writes.back().reg, 528u) << failing;
    EXPECT_EQ(writes.back().value, 4u) << failing;
    // Nothing was programmed or erased after the failure.
    int erases = 0;
    for (const auto& w : writes) erases += w.reg == 528 && w.value == 0x20;
    EXPECT_LE(erases, 1) << failing;
  }

  // A read that fails clears the status and reports it.
  TestTransport plain;
  CFlashDefault flash;
  flash.SetTransport(&plain);
  plain.aux[5] = 0x3;
  plain.failRead = {532};
  std::vector<std::uint8_t> buffer(100);
  EXPECT_EQ(flash.ReadFlashBlock(0, buffer.data(), 100), 0);
  EXPECT_EQ(plain.aux[5], 0);
  platform::clock::SetScale(1.0);
}

TEST(FlashFaultTest, StatusWordOnTheAuxiliaryChannel) {
  TestTransport plain;
  CFlashDefault flash;
  flash.SetTransport(&plain);
  plain.aux[5] = 0x0002;
  EXPECT_EQ(flash.IsFlashBusy(), 1);
  EXPECT_EQ(plain.aux[5], 0x0003) << "the poll bit was written";
  EXPECT_EQ(flash.ClearFlashStatus(), 1);
  EXPECT_EQ(plain.aux[5], 0);
  EXPECT_EQ(flash.IsFlashBusy(), 0);
  plain.failRead = {TestTransport::kAuxTag + 5};
  EXPECT_EQ(flash.IsFlashBusy(), 0);
  EXPECT_EQ(flash.ClearFlashStatus(), 0);
}

TEST(FlashFaultTest, StepwiseWriteRunsEachEraseAndSectorAsOneStep) {
  platform::clock::SetScale(20.0);
  auto board = std::make_shared<boardsim::Board>();
  TestTransport sim{board};
  CFlashDefault flash;
  flash.SetTransport(&sim);
  const auto data = Bytes(10, 0x40);
  int steps = 0;
  std::size_t accessesOutside = 0;
  std::size_t seen = 0;
  const auto runner = [&](const std::function<int()>& step) {
    accessesOutside += sim.log.size() - seen;
    ++steps;
    const int result = step();
    seen = sim.log.size();
    return result;
  };
  ASSERT_EQ(flash.WriteFlashStepwise(4090, data.data(), 10, runner), 1);
  EXPECT_EQ(steps, 5) << "erase, write, erase, write, close";
  EXPECT_EQ(accessesOutside, 0u) << "no board traffic between the steps";
  EXPECT_EQ(board->FlashBytes(4090, 10), data);
  // A range past the end of the address space is refused before anything is sent.
  sim.log.clear();
  EXPECT_EQ(flash.WriteFlashStepwise(0xFFFFFFF8u, data.data(), 10, runner), 0);
  EXPECT_TRUE(sim.log.empty());
  platform::clock::SetScale(1.0);
}

}  // namespace
