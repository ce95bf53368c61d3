// Print-data streaming through the whole stack into the simulated board: chunking, the stop states,
// and the flow control of write mode 1 (room in the ring, the allowance, the write-enable gate).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "board/drumlin/drumlin_proc.h"
#include "drumlin_fixture.h"

namespace drumlintest {
namespace {

constexpr std::uint32_t kRing = 1u << 27;  // the simulated board's default ring
constexpr std::uint32_t kChunk = drumlin::kMaxChunkBytes;

class StreamTest : public DrumlinTest {
 protected:
  void SetUp() override {
    platform::clock::SetScale(100);  // 300 ms waits pass in 3 ms
  }
  // Places the host write pointer and the board read pointer.
  void Pointers(std::uint32_t write, std::uint32_t read) {
    board_->Write32(kWritePointer, write);
    board_->Write32(kReadPointer, read);
    board_->ClearRecord();
  }
  // The order of pointer readings (R) and chunks (B) as the board saw them.
  std::string Trace() const {
    std::string out;
    for (const HostAction& a : board_->Record()) {
      if (a.kind == HostAction::Kind::kControl && (a.requestType & 0x80) &&
          (a.value & 0x7FFF) == kReadPointer)
        out += 'R';
      if (a.kind == HostAction::Kind::kBulkOut) out += 'B';
    }
    return out;
  }
};

TEST_F(StreamTest, ChunksWithoutFlowControlNeverLookAtPointersOrGate) {
  CDrumlinVirtual& d = Open();
  SetGate(0);  // closed: a stream that consulted it would hang (the hang guard is ctest's time-out)
  struct Case {
    std::uint32_t length;
    int writeMode;
    int firstPassPrinted;
    std::vector<std::uint32_t> chunks;
  } cases[] = {
      {1, 0, 0, {1}},
      {kChunk, 0, 1, {kChunk}},
      {kChunk + 1, 1, 0, {kChunk, 1}},
      {2 * kChunk + 7, 2, 1, {kChunk, kChunk, 7}},
      {0, 0, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    Pointers(0x1000, 0);
    const auto block = Pattern(k.length, static_cast<std::uint8_t>(k.length));
    EXPECT_EQ(d.WritePrintData(block.data(), k.length, kRing, 0, k.writeMode, k.firstPassPrinted), 1);
    EXPECT_EQ(BulkLengths(), k.chunks);
    EXPECT_EQ(ReadsOf(kWritePointer) + ReadsOf(kReadPointer), 0u);
    EXPECT_EQ(board_->RingBytes(0x1000, k.length), block);
  }
}

TEST_F(StreamTest, StopStatesEndTheTransferWithOneAndPauseDoesNot) {
  CDrumlinVirtual& d = Open();
  const auto block = Pattern(kChunk + 10);
  for (std::uint32_t status : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(status);
    Pointers(0, 0);
    SetStatus(status);
    EXPECT_EQ(d.WritePrintData(block.data(), kChunk + 10, kRing, 0, 0, 0), 1);
    const bool stops = status == 1 || status == 4 || status == 5;
    EXPECT_EQ(BulkCount(), stops ? 0u : 2u);
  }
}

TEST_F(StreamTest, WaitsWhileSeventeenMegabytesOrLessAreFree) {
  CDrumlinVirtual& d = Open();
  for (std::uint32_t length : {0u, 3 * kChunk}) {
    SCOPED_TRACE(length);
    // Exactly the threshold free: not enough.
    Pointers(0, static_cast<std::uint32_t>(drumlin::kFreeThresholdBytes));
    const auto block = Pattern(length);
    std::atomic<int> result{-1};
    std::thread stream([&] { result = d.WritePrintData(block.data(), length, kRing, 0, 1, 1); });
    ASSERT_TRUE(Eventually([&] { return ReadsOf(kReadPointer) >= 3; })) << "hang guard";
    EXPECT_EQ(BulkCount(), 0u);
    EXPECT_EQ(result.load(), -1);
    board_->Write32(kReadPointer, 64u << 20);  // the board printed on
    stream.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(board_->RingBytes(0, length), block);
  }
}

TEST_F(StreamTest, PointersAreReadAgainOnlyOnceTheAllowanceIsSpent) {
  CDrumlinVirtual& d = Open();
  Pointers(0, 0);  // an empty ring
  const std::uint32_t length = 16u << 20;
  const auto block = Pattern(length);
  ASSERT_EQ(d.WritePrintData(block.data(), length, kRing, 0, 1, 1), 1);
  // 4 MiB after each good reading covers two chunks of 1.375 MiB, not a third.
  EXPECT_EQ(Trace(), "RBBRBBRBBRBBRBBRBB");
  EXPECT_EQ(board_->RingBytes(0, length), block);
}

TEST_F(StreamTest, ClosedGateHoldsTheStreamAndStopStateEndsIt) {
  CDrumlinVirtual& d = Open();
  const auto block = Pattern(2 * kChunk);
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "gate opens" : "job cancelled");
    Pointers(0, 0);
    SetStatus(2);
    SetGate(0);
    std::atomic<int> result{-1};
    std::thread stream([&] { result = d.WritePrintData(block.data(), 2 * kChunk, kRing, 0, 1, 1); });
    ASSERT_TRUE(Eventually([&] { return ReadsOf(kReadPointer) >= 1; })) << "hang guard";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // many 10 ms gate checks
    EXPECT_EQ(BulkCount(), 0u);
    if (open) {
      SetGate(1);
    } else {
      SetStatus(5);
    }
    stream.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(BulkCount(), open ? 2u : 0u);
  }
}

TEST_F(StreamTest, AFailedPointerReadingIsNoRoom) {
  CDrumlinVirtual& d = Open();
  Pointers(0, 0);  // plenty of room, if only it could be read
  board_->InjectFault(boardsim::Fault::kPointerReadFail, 1000000);
  const auto block = Pattern(kChunk);
  std::atomic<int> result{-1};
  std::thread stream([&] { result = d.WritePrintData(block.data(), kChunk, kRing, 0, 1, 1); });
  ASSERT_TRUE(Eventually([&] {
    return board_->PendingFaults(boardsim::Fault::kPointerReadFail) <= 1000000 - 5;
  })) << "hang guard";
  EXPECT_EQ(BulkCount(), 0u);
  SetStatus(5);
  stream.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(BulkCount(), 0u);
}

TEST_F(StreamTest, FailuresAndRefusals) {
  CDrumlinVirtual& d = Open();
  const auto block = Pattern(2 * kChunk);
  Pointers(0, 0);
  board_->InjectFault(boardsim::Fault::kBulkFail);
  EXPECT_EQ(d.WritePrintData(block.data(), 2 * kChunk, kRing, 0, 0, 0), 0);
  EXPECT_EQ(BulkCount(), 0u) << "nothing after the failed chunk";

  // A ring size of 0 (multiple 0, or 32 shifted out of 32 bits) is refused before anything moves.
  EXPECT_EQ(d.WritePrintData(block.data(), 2 * kChunk, 0, 0, 1, 1), 0);
  EXPECT_EQ(d.WritePrintData(block.data(), 2 * kChunk, 0, 0, 0, 0), 0);
  EXPECT_EQ(d.WritePrintData(nullptr, 16, kRing, 0, 0, 0), 0);
  EXPECT_EQ(Trace(), "");

  std::uint32_t bytes = 0;
  for (int multiple : {0, -1, 32, 33}) EXPECT_FALSE(DrumlinBoardRingBytes(multiple, bytes)) << multiple;
  ASSERT_TRUE(DrumlinBoardRingBytes(31, bytes));
  EXPECT_EQ(bytes, 31u << 27);
}

TEST(RingFreeBytes, PointersTakenModuloTheRing) {
  struct Case {
    std::uint32_t write, read, ring;
    std::int64_t free;
  } cases[] = {
      {0, 0, kRing, kRing},                    // equal: empty
      {100, 100 + kRing, kRing, kRing},        // equal modulo the ring
      {100, 300, kRing, 200},                  // read ahead of write
      {300, 100, kRing, kRing - 200},          // wrapped
      {0xFFFFFFFF, 0, 31u << 27, 0xF0000001},  // 2^32 - 1 is 31 * 2^27 + (2^27 - 1)
  };
  for (const Case& k : cases)
    EXPECT_EQ(drumlin::RingFreeBytes(k.write, k.read, k.ring), k.free) << k.write << " " << k.read;
}

}  // namespace
}  // namespace drumlintest
