// Gap repair of the decrypt data mode on a tiny job: two board channels (the second without data),
// 256 columns of 4-byte columns, strips of half width 4 every 200 columns, so each pass has one
// strip: pass 0 at column 184 (region 168..203, blank core 184..187), pass 1 at 168 (core 168..171).
#include <gtest/gtest.h>

#include <vector>

#include "decrypt_fixture.h"

using decrypttest::DecryptJob;
using decrypttest::JobShape;
using Lack = CDataProcessingEpsonDecrypt::LackRecord;

namespace {

constexpr std::uint32_t kColumnBytes = 4;

struct ReadRecord {
  Lack rec;
  std::vector<std::uint8_t> data;
};

std::vector<ReadRecord> TakeLack(DecryptJob& job) {
  std::vector<ReadRecord> out;
  auto& ring = job.E().LackRing();
  while (ring.GetWriteDataCount() - ring.GetReadDataCount() >= sizeof(Lack)) {
    ReadRecord r;
    ring.DataRead(&r.rec, sizeof r.rec);
    r.data.resize(r.rec.dwLength);
    if (r.rec.dwLength) ring.DataRead(r.data.data(), r.rec.dwLength);
    out.push_back(std::move(r));
  }
  return out;
}

bool In(std::uint32_t x, std::uint32_t lo, std::uint32_t hi) { return x >= lo && x <= hi; }

JobShape TwoPassJob() {
  JobShape s;
  return s;  // defaults: see decrypt_fixture.h
}

DecryptJob& WithEmptySecondChannel(DecryptJob& job) {
  job.D().pChannelOrder[1] = 10;
  return job;
}

}  // namespace

TEST(GapRepairMerge, EachDotGoesToTheFirstByteWithoutOne) {
  struct Case {
    std::vector<std::uint8_t> in, out;
  };
  const Case cases[] = {
      {{0xC0, 0x00}, {0x00, 0xC0}},              // moved
      {{0xC0, 0xC0, 0x00}, {0x00, 0xC0, 0xC0}},  // skips a full byte
      {{0xC0, 0xC0}, {0xC0, 0xC0}},              // no room: stays
      {{0x00, 0xFF}, {0x00, 0xFF}},              // nothing to move
      {{0xFF, 0xC0, 0x3F}, {0x00, 0xFF, 0xFF}},  // dot by dot
      {{0x81, 0x40, 0x00}, {0x00, 0x41, 0x80}},  // a partial dot counts as a dot
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = c.in;
    CDataProcessingEpsonDecrypt::EclosionMergeBytes(b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(b, c.out);
  }
}

TEST(GapRepair, StripDotsMoveIntoTheNeighbourAndNoneIsLostOrDoubled) {
  DecryptJob job(TwoPassJob());
  WithEmptySecondChannel(job);
  job.Start();
  ASSERT_EQ(job.Store(job.Pass(0xFF), 0), 1);
  ASSERT_EQ(job.Store(job.Pass(0x00), 1), 1);
  EXPECT_EQ(job.E().PassesRepaired(), 2u);
  EXPECT_EQ(job.E().PassesOut(), 1u);
  int moved = 0;
  for (std::uint32_t x = 0; x < 256; ++x) {
    for (std::uint32_t nb = 0; nb < kColumnBytes; ++nb) {
      const std::uint8_t a = job.At(0, 0, x, nb), b = job.At(1, 0, x, nb);
      ASSERT_EQ(a & b, 0) << x;
      ASSERT_EQ(a | b, 0xFF) << x;
      if (In(x, 184, 187)) {
        EXPECT_EQ(a, 0) << "pass 0 prints nothing in its strip, column " << x;
      }
      if (In(x, 168, 171)) {
        EXPECT_EQ(b, 0) << "pass 1 prints nothing in its strip, column " << x;
      }
      if (!In(x, 152, 203)) {
        EXPECT_EQ(a, 0xFF) << "untouched outside the regions, column " << x;
      }
      moved += b != 0;
      EXPECT_EQ(job.At(0, 1, x, nb), 0xFF) << "the channel without data keeps its bytes";
    }
  }
  EXPECT_GT(moved, 16);  // the blank core and part of the feathered edges

  // Records: each pass begins, each channel begins and ends, the empty channel has no strip.
  std::vector<std::uint32_t> kinds;
  for (const auto& r : TakeLack(job)) {
    kinds.push_back(r.rec.dwKind);
    if (r.rec.dwKind == 2) {
      EXPECT_EQ(r.rec.dwChannel, 0u);
      EXPECT_EQ(r.rec.dwLength, 0u);  // everything found room: nothing is carried
    }
  }
  const std::vector<std::uint32_t> onePass{0, 1, 2, 3, 1, 3, 4};
  std::vector<std::uint32_t> both = onePass;
  both.insert(both.end(), onePass.begin(), onePass.end());
  EXPECT_EQ(kinds, both);
}

TEST(GapRepair, DotsWithoutRoomStayInTheEdgesAndTheStripIsCarried) {
  DecryptJob job(TwoPassJob());
  WithEmptySecondChannel(job);
  job.Start();
  job.Store(job.Pass(0xFF), 0);
  job.Store(job.Pass(0xFF), 1);
  for (std::uint32_t x = 0; x < 256; ++x) {
    for (std::uint32_t nb = 0; nb < kColumnBytes; ++nb) {
      EXPECT_EQ(job.At(0, 0, x, nb), In(x, 184, 187) ? 0 : 0xFF) << x;
      EXPECT_EQ(job.At(1, 0, x, nb), In(x, 168, 171) ? 0 : 0xFF) << x;
    }
  }
  const auto recs = TakeLack(job);
  ASSERT_GE(recs.size(), 3u);
  const ReadRecord& strip = recs[2];
  ASSERT_EQ(strip.rec.dwKind, 2u);
  EXPECT_EQ(strip.rec.dwStripPos, 184u);
  ASSERT_EQ(strip.data.size(), 9u * 16);  // nine units of 16 bytes
  for (std::size_t i = 0; i < strip.data.size(); ++i) EXPECT_EQ(strip.data[i], i / 16 == 4 ? 0xFF : 0) << i;
}

TEST(GapRepair, CarriedStripReachesALaterPass) {
  DecryptJob job(TwoPassJob());
  WithEmptySecondChannel(job);
  job.Start();
  job.Store(job.Pass(0xFF), 0);
  job.Store(job.Pass(0xFF), 1);
  job.Store(job.Pass(0x00), 2);  // slot 0 again; repair reads back what pass 0 carried
  EXPECT_EQ(job.E().PassesRepaired(), 3u);
  for (std::uint32_t x = 0; x < 256; ++x)
    for (std::uint32_t nb = 0; nb < kColumnBytes; ++nb)
      EXPECT_EQ(job.At(0, 0, x, nb), In(x, 184, 187) ? 0xFF : 0) << x;
}

TEST(GapRepair, MirroredPassesOfABidirectionalJob) {
  DecryptJob job(TwoPassJob());
  WithEmptySecondChannel(job);
  job.D().stPocPrintParam.nDirectionMode = 2;
  job.Start();
  job.Store(job.Pass(0xFF), 0);
  job.Store(job.Pass(0x00), 1);  // odd pass: paper column x sits at index 255 - x
  for (std::uint32_t x = 0; x < 256; ++x) {
    for (std::uint32_t nb = 0; nb < kColumnBytes; ++nb) {
      const std::uint8_t a = job.At(0, 0, x, nb), b = job.At(1, 0, 255 - x, nb);
      ASSERT_EQ(a & b, 0) << x;
      ASSERT_EQ(a | b, 0xFF) << x;
      if (In(x, 184, 187)) {
        EXPECT_EQ(a, 0) << x;
      }
      if (!In(255 - x, 152, 203)) {
        EXPECT_EQ(job.At(1, 0, x, nb), 0) << "index " << x;
      }
    }
  }
}

TEST(GapRepair, OnlyTheFirstThreePassesOfEachCycle) {
  JobShape s;
  s.passes = 4;
  DecryptJob job(s);
  job.Start();
  for (int p = 0; p < 6; ++p) job.Store(job.Pass(0x55), p);
  EXPECT_EQ(job.E().PassesRepaired(), 3u);
  // A new job part (the next white-ink layer) is a new cycle and is repaired again.
  job.E().DPEDProcessingResidualData(5);
  EXPECT_EQ(job.E().PassesOut(), 6u);
  EXPECT_EQ(job.E().CycleStart(), 6u);
  for (int p = 6; p < 10; ++p) job.Store(job.Pass(0x55), p);
  EXPECT_EQ(job.E().PassesRepaired() - job.E().CycleStart(), 3u);
}

TEST(GapRepair, CloseNozzleVariantRepairsEveryPassInsideItsWindows) {
  JobShape s;
  s.passes = 2;
  DecryptJob job(s);
  WithEmptySecondChannel(job);
  job.D().stPocPrintParam.nCloseNozzleOption = 1;
  // Windows of rows: group count 2, 16 rows; window 1 = rows [0, 8), window 2 = rows [0, 8).
  job.D().wCloseNozzleStart = 0;
  job.D().wCloseNozzleEnd = 8;
  job.Start();
  for (int p = 0; p < 5; ++p) job.Store(job.Pass(p % 2 ? 0x00 : 0xFF), p);
  EXPECT_EQ(job.E().PassesRepaired(), 5u);
  // Pass 4 (slot 0) was repaired only in nozzle rows 0..7: bytes 0 and 1 of each column.
  for (std::uint32_t nb = 0; nb < kColumnBytes; ++nb) {
    bool changed = false;
    for (std::uint32_t x = 0; x < 256; ++x) changed |= job.At(0, 0, x, nb) != 0xFF;
    EXPECT_EQ(changed, nb < 2) << nb;
  }
}
