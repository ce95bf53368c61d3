// Output of the decrypt data mode: the stream of pass records and data blocks, the board layout and
// the feathering masks.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "dataproc/board_ring_address.h"
#include "decrypt_fixture.h"

using decrypttest::DecryptJob;
using decrypttest::JobShape;

namespace {

// One pass per area and no repair: what goes in comes out.
JobShape Plain(int totalPasses, int jumpWhiteMode) {
  JobShape s;
  s.passes = 1;
  s.groups = 0;
  s.nozzles = 20;  // 5-byte columns
  s.boardChannels = 1;
  s.columns = 200;  // 1000 bytes a pass
  s.totalPasses = totalPasses;
  s.jumpWhiteMode = jumpWhiteMode;
  return s;
}

}  // namespace

TEST(BoardRingAddress, WrapsAtTheBoardRingSize) {
  struct Case {
    std::uint64_t count;
    std::int32_t multiple;
    std::uint32_t address;
  };
  for (const Case c : {Case{0x10, 1, 0x10}, Case{0x8000010, 1, 0x10}, Case{0x8000010, 2, 0x8000010},
                       Case{0x10000010, 2, 0x10}, Case{0x8000010, 0, 0x10}, Case{0xF800'0010, 31, 0x10},
                       Case{0xF800'0010, 40, 0x10}}) {
    EXPECT_EQ(dataproc::BoardRingAddress(c.count, c.multiple), c.address) << c.count << " " << c.multiple;
  }
  for (const std::int32_t m : {0, 32, -1}) EXPECT_FALSE(dataproc::BoardRingMultipleFits(m)) << m;
  for (const std::int32_t m : {1, 31}) EXPECT_TRUE(dataproc::BoardRingMultipleFits(m)) << m;
  EXPECT_EQ(dataproc::AlignedBlockLength(1000, 0), 1024u);
  EXPECT_EQ(dataproc::AlignedBlockLength(1024, 0), 1024u);
  EXPECT_EQ(dataproc::AlignedBlockLength(1000, 1), 16384u);
}

TEST(DecryptOutput, BlocksAndRecordsWithSkippedBlankPassesInMode2) {
  DecryptJob job(Plain(100, 2));
  job.Start(0, 0.25);
  std::vector<std::uint8_t> stale(1024, 0xAA);
  // The board buffer holds an earlier, longer pass: its tail must not be sent again.
  ASSERT_EQ(job.E().DPEDSetHeadCacheLen(job.PassBytes(), 200, &job.D().m_PassDataPool, 1, stale.data(), 0,
                                        0.25, &job.passCounter_),
            1);
  job.Store(job.Pass(0x11), 0, 10.0);
  job.Store(job.Pass(0x00), 1, 20.0);
  job.Store(job.Pass(0x00), 2, 30.0);
  job.Store(job.Pass(0x22), 3, 40.0);
  EXPECT_EQ(job.passCounter_, 4);

  const auto blocks = job.TakeBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  const std::uint32_t lengths[] = {1024, 0, 0, 1024};
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i].header.dwMagic, kPassBlockMagic);
    EXPECT_EQ(blocks[i].header.dwPassNumber, i + 1);
    EXPECT_EQ(blocks[i].header.dwLength, lengths[i]);
    EXPECT_EQ(blocks[i].header.dwBoardAddress, written);  // headers of earlier blocks included
    written += 16 + lengths[i];
  }
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(blocks[0].data[i], i < 1000 ? 0x11 : 0) << i;

  const auto recs = job.D().Records();
  EXPECT_EQ(job.Commands(), (std::vector<int>{COMMAND_PRINT, COMMAND_IN_JUMPWHITE, COMMAND_SMALL_JUMPWHITE,
                                              COMMAND_OUT_JUMPWHITE, COMMAND_PRINT}));
  EXPECT_EQ(recs[0].info.dwBoardAddress, 0);
  EXPECT_EQ(recs[4].info.dwBoardAddress, static_cast<std::int32_t>(blocks[3].header.dwBoardAddress));
  // One move for the whole run: the passes' Y moves and the Y steps; the two 16-byte headers count.
  EXPECT_DOUBLE_EQ(recs[2].info.dbYOffsetPulse, 20.0 + 30.0 + 0.25 + 0.25);
  EXPECT_EQ(recs[2].info.nYMovePulse, 50);
  EXPECT_EQ(recs[2].info.nDataLength, 32);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(recs[i].info.nPassIndex, 4) << "pass number of the next block";
  // Pool B: a header before each record.
  auto& pool = job.D().m_PassParamPool;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    __PASS_PARAM_HEADER h;
    ASSERT_EQ(pool.DataRead(&h, sizeof h), 1);
    EXPECT_EQ(h.dwMagic, kPassBlockMagic);
    EXPECT_EQ(h.dwSize, PassInfoRingBytes(1));
  }
}

TEST(DecryptOutput, Mode1MovesPerPassAndAJobEndingOnBlankPasses) {
  DecryptJob job(Plain(3, 1));
  job.Start(0, 1.0);
  job.Store(job.Pass(0x11), 0, 5.0);
  job.Store(job.Pass(0x00), 1, 6.0);
  job.Store(job.Pass(0x00), 2, 7.0);  // the job's last pass
  EXPECT_EQ(job.Commands(), (std::vector<int>{COMMAND_PRINT, COMMAND_IN_JUMPWHITE, COMMAND_SMALL_JUMPWHITE,
                                              COMMAND_SMALL_JUMPWHITE, COMMAND_OUT_JUMPWHITE}));
  const auto recs = job.D().Records();
  EXPECT_EQ(recs[2].info.nYMovePulse, 7);
  EXPECT_EQ(recs[3].info.nYMovePulse, 8);
  EXPECT_EQ(recs[2].info.nDataLength, 16);
}

TEST(DecryptOutput, FlushEndsTheJobPartWithAMediaReturnRecord) {
  JobShape s = Plain(100, 0);
  s.passes = 3;
  DecryptJob job(s);
  job.Start();
  job.D().nPrintedCopies = 2;
  job.Store(job.Pass(0x11), 0);
  job.Store(job.Pass(0x22), 1);
  EXPECT_TRUE(job.D().Records().empty());
  job.E().DPEDProcessingResidualData(1);
  EXPECT_EQ(job.Commands(), (std::vector<int>{COMMAND_PRINT, COMMAND_PRINT, COMMAND_WHITEINK_YMOTOBACK}));
  EXPECT_EQ(job.D().Records()[2].info.nDoneCopies, 2);
  EXPECT_EQ(job.E().CycleStart(), 2u);
  const auto blocks = job.TakeBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].data[0], 0x22);
  // The next part starts at slot 0 again.
  job.Store(job.Pass(0x33), 2);
  EXPECT_EQ(job.E().SlotData(0)[0], 0x33);
}

TEST(DecryptOutput, StoppedPrinterAbandonsThePassWhileWaitingForRecordRoom) {
  DecryptJob job(Plain(100, 0));
  job.Start();
  job.D().m_PassParamPool.Init(64);  // smaller than one record with its header
  job.D().POCSetPrinterStatus(2);
  // Hang guard: with no room and no reader the wait must end on the status.
  auto f = std::async(std::launch::async, [&] { return job.Store(job.Pass(0x11), 0); });
  job.D().POCSetPrinterStatus(4);
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(job.D().Records().empty());
  EXPECT_EQ(job.D().m_PassDataPool.GetWriteDataCount(), 0u);
  EXPECT_EQ(job.E().PassesOut(), 0u);
}

TEST(DecryptLayout, UnitsOfAllChannelsSideBySide) {
  JobShape s = Plain(100, 0);
  s.boardChannels = 4;
  s.columns = 8;
  DecryptJob job(s);
  job.Start();
  const std::uint32_t K = 5, U = 20;
  std::vector<std::uint8_t> pass(8 * 4 * K);
  for (std::size_t i = 0; i < pass.size(); ++i) pass[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> board(job.E().BlockLength(), 0xEE);
  ASSERT_EQ(job.E().DPEDProcessingWriteBoardData(pass.data(), board.data(), 8, 0, 8), 1);
  for (std::uint32_t unit = 0; unit < 2; ++unit)
    for (std::uint32_t ch = 0; ch < 4; ++ch)
      for (std::uint32_t b = 0; b < U; ++b)
        ASSERT_EQ(board[(unit * 4 + ch) * U + b], pass[(ch * 8) * K + unit * U + b]) << unit << " " << ch;
  for (std::size_t i = 2 * 4 * U; i < board.size(); ++i) ASSERT_EQ(board[i], 0) << i;

  // Head select: heads 0 and 1 take each other's data, the others keep theirs.
  job.D().bEpson4HeadSelect = 1;
  job.D().wHeadsPerColor = 2;
  job.D().pnNozzleChannel = std::make_unique<std::int32_t[]>(4);
  const std::int32_t remap[] = {1, 0, 2, 3};
  std::copy(remap, remap + 4, job.D().pnNozzleChannel.get());
  ASSERT_EQ(job.E().DPEDProcessingWriteBoardData(pass.data(), board.data(), 8, 0, 8), 1);
  EXPECT_EQ(board[0], pass[8 * K]);
  EXPECT_EQ(board[U], pass[0]);
  EXPECT_EQ(board[2 * U], pass[16 * K]);
  // A head whose data went elsewhere and that takes none prints nothing.
  job.D().pnNozzleChannel[1] = 1;
  job.D().pnNozzleChannel[0] = 1;
  ASSERT_EQ(job.E().DPEDProcessingWriteBoardData(pass.data(), board.data(), 8, 0, 8), 1);
  EXPECT_EQ(board[0], 0);
  EXPECT_EQ(board[U], pass[0]);
}

TEST(DecryptLayout, PairedHeadsOfType260AlternateByColumn) {
  JobShape s = Plain(100, 0);
  s.headType = 260;
  s.nozzles = 400;  // 100-byte columns
  s.boardChannels = 2;
  s.columns = 4;
  s.width = 1280;
  s.interval = 14400;
  DecryptJob job(s);
  job.Start();
  std::vector<std::uint8_t> pass(4 * 2 * 100);
  for (std::size_t i = 0; i < pass.size(); ++i) pass[i] = static_cast<std::uint8_t>(i / 100);  // column id
  std::vector<std::uint8_t> board(job.E().BlockLength());
  ASSERT_EQ(job.E().DPEDProcessingWriteBoardData(pass.data(), board.data(), 4, 0, 4), 1);
  // Column 0 of head 0, column 0 of head 1, column 1 of head 0, ...
  const std::uint8_t expected[] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int piece = 0; piece < 8; ++piece) EXPECT_EQ(board[piece * 100 + 50], expected[piece]) << piece;
}

TEST(DecryptMasks, ComplementaryFeatheredAroundAFullCore) {
  DecryptJob job;  // half width 4: 16-column edges (4 bytes) around a 4-column core (1 byte)
  ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
  const std::uint32_t rows = job.E().MaskRows(), bytes = job.E().MaskRowBytes();
  ASSERT_EQ(rows, 16u);  // unit of 16-nozzle columns
  ASSERT_EQ(bytes, 9u);
  const std::uint8_t* head = job.E().HeadMask();
  const std::uint8_t* tail = job.E().TailMask();
  auto dot = [](const std::uint8_t* row, int i) { return (row[i / 4] >> (6 - 2 * (i % 4))) & 3; };
  int left = 0, right = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* h = head + r * bytes;
    for (std::uint32_t l = 0; l < bytes; ++l) ASSERT_EQ(h[l] ^ tail[r * bytes + l], 0xFF);
    EXPECT_EQ(h[4], 0xFF);
    // The right edge is the left edge mirrored, dot for dot.
    for (int j = 0; j < 16; ++j) {
      ASSERT_EQ(dot(h + 5, j), dot(h, 15 - j)) << r << " " << j;
      left += dot(h, j) != 0 && j < 8;
      right += dot(h, j) != 0 && j >= 8;
    }
  }
  // The edge fades in toward the core.
  EXPECT_LT(left, right);
}
