// The decrypt data mode's strip positions, pass cache and lack ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "decrypt_fixture.h"
#include "outside/template/template_library.h"
#include "platform/program_folder.h"

using decrypttest::DecryptJob;
using decrypttest::JobShape;

namespace {

JobShape DefaultStrips() {
  JobShape s;
  s.width = 32;
  s.interval = 7200;
  return s;
}

}  // namespace

TEST(EpsonDecryptPositions, SequenceRunsDownAndRestartsAlternately) {
  DecryptJob job(DefaultStrips());
  ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
  std::vector<std::int32_t> got;
  for (std::uint32_t k = 0; k < 230; ++k) got.push_back(job.E().DPEDGetDecryWhitePos(k));
  // 7136 down in steps of 64 to 96, then 6880 down to 96, then 7136 again.
  EXPECT_EQ(got[0], 7136);
  EXPECT_EQ(got[1], 7072);
  EXPECT_EQ(got[110], 96);
  EXPECT_EQ(got[111], 6880);
  EXPECT_EQ(got[111 + 106], 96);
  EXPECT_EQ(got[218], 7136);
  for (std::size_t k = 1; k < got.size(); ++k)
    if (got[k] < got[k - 1]) {
      EXPECT_EQ(got[k - 1] - got[k], 64) << k;
    }
  EXPECT_EQ(job.E().DPEDGetDecryWhiteInterval(), 7200);
  EXPECT_EQ(job.E().DPEDGetDecryWhiteWidth(), 32);
}

TEST(EpsonDecryptPositions, DoubledOnlyForHalfResolutionInterleaves) {
  struct Case {
    std::uint32_t xDpi;
    int interleave;
    bool doubled;
  };
  for (const Case c : {Case{360, 2, true}, Case{720, 4, true}, Case{720, 2, false}, Case{360, 4, false}}) {
    DecryptJob job(DefaultStrips());
    job.D().stPrnImageInfo.dwXDpi = c.xDpi;
    job.D().nXPassCount = c.interleave;
    ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
    const int f = c.doubled ? 2 : 1;
    EXPECT_EQ(job.E().DPEDGetDecryWhitePos(0), 7136 * f) << c.xDpi << "/" << c.interleave;
    EXPECT_EQ(job.E().DPEDGetDecryWhiteInterval(), 7200 * f);
    EXPECT_EQ(job.E().DPEDGetDecryWhiteWidth(), 32);  // never doubled
  }
}

TEST(EpsonDecryptPositions, HeadType260UsesItsRegionWord) {
  JobShape s;
  s.headType = 260;
  s.nozzles = 400;  // 100-byte columns, 400-byte units
  s.width = 1280;
  s.interval = 14400;
  DecryptJob job(s);
  ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
  // b = a = h + 128 = 768, c = 3h = 1920.
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(0), 14400 - 768);
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(1), 14400 - 768 - 1920);
  std::int32_t last = 0;
  for (std::uint32_t k = 2; k < 8; ++k) last = job.E().DPEDGetDecryWhitePos(k);
  EXPECT_EQ(last, 14400 - 768);         // 13632, 11712, ... 2112, then 13632 again
  EXPECT_EQ(job.E().MaskRows(), 400u);  // one mask row per byte of the head's unit
}

TEST(EpsonDecryptPositions, CatchUpLateQueriesAndStatusExits) {
  DecryptJob job(DefaultStrips());
  ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
  // Ahead of the sequence: the intermediate positions are computed and dropped.
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(5), 7136 - 5 * 64);
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(6), 7136 - 6 * 64);
  // Below it: the last position, at once.
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(2), 7136 - 6 * 64);
  // A stopped printer ends the catch-up before any step: 0, and the sequence has not moved.
  for (std::uint32_t status : {1u, 4u, 5u}) {
    job.D().POCSetPrinterStatus(status);
    EXPECT_EQ(job.E().DPEDGetDecryWhitePos(100), 0) << status;
  }
  job.D().POCSetPrinterStatus(2);
  EXPECT_EQ(job.E().DPEDGetDecryWhitePos(7), 7136 - 7 * 64);
}

TEST(EpsonDecryptPositions, QueriesFromAnotherThreadWhileCyclesRestart) {
  DecryptJob job(DefaultStrips());
  job.Start();
  std::atomic<bool> done{false};
  std::thread action([&] {
    for (std::uint32_t k = 0; !done.load(); k = (k + 1) % 300) {
      const std::int32_t p = job.E().DPEDGetDecryWhitePos(k);
      ASSERT_TRUE(p == 0 || (p >= 64 && p <= 7136)) << p;
    }
  });
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(job.E().DPEDSetHeadCacheLen(job.PassBytes(), job.Shape().columns, &job.D().m_PassDataPool, 2,
                                          nullptr, 1000, 0, nullptr),
              1);
  done.store(true);
  action.join();
}

TEST(EpsonDecryptCache, SizedToTheJobSlotOrderAndRecordCopy) {
  JobShape s;
  s.passes = 20;  // more than sixteen passes over one area
  s.groups = 0;   // no repair: the cache is seen as stored
  DecryptJob job(s);
  job.Start();
  EXPECT_EQ(job.E().DPEDGetSavePassDataNum(), 20);
  int order[20];
  std::uint32_t base = 99;
  job.E().DPEDGetCurPassNumSort(order, &base);
  EXPECT_EQ(base, 0u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[19], 0);  // the pass to repair comes last

  for (int p = 0; p < 19; ++p) ASSERT_EQ(job.Store(job.Pass(static_cast<std::uint8_t>(p + 1)), p), 1);
  for (std::uint32_t slot = 0; slot < 19; ++slot) EXPECT_EQ(job.E().SlotData(slot)[17], slot + 1);
  EXPECT_EQ(job.E().PassesOut(), 0u);  // nothing is handed over before the cache is full

  std::vector<std::int32_t> shift{3, 1};
  __PARAMS_PASS_INFO r;
  r.nPassIndex = 20;
  r.nSubBlock = 7;
  r.nCommand = COMMAND_PRINT;
  r.nDataStartOptic = 11;
  r.nFireLen = 256;
  r.nPrintOriginPulse = 12;
  r.nPrintEndPulse = 13;
  r.nRunOriginPulse = 14;
  r.nRunEndPulse = 15;
  r.bStartAtZero = 1;
  r.dbYOffsetPulse = 2.5;
  r.wDirection = 1;
  r.nJobDirectionMode = 2;
  r.bOneDirection = 1;
  r.bYMove = 1;
  r.nDataLength = 1024;
  r.nDoneCopies = 3;
  r.nYMovePulse = 77;
  r.dwBoardAddress = 5;
  r.bContinuePass = 1;
  r.nPrintColor = 3;
  r.nChannelShift = shift.data();
  std::vector<std::uint8_t> pass = job.Pass(0);
  ASSERT_EQ(job.E().DPEDSetHeadCacheData(pass.data(), 19, 0, &r), 1);
  // The last slot filled the cache; its record went out first, as copied into the slot.
  const auto recs = job.D().Records();
  ASSERT_EQ(recs.size(), 1u);
  const __PARAMS_PASS_INFO& c = recs[0].info;
  EXPECT_EQ(c.nPassIndex, 1);  // the record of slot 0 (pass 0) leaves first
  const __PARAMS_PASS_INFO* slot19 = job.E().SlotRecord(19);
  ASSERT_NE(slot19, nullptr);
  EXPECT_EQ(slot19->nSubBlock, 0);
  EXPECT_EQ(slot19->bStartAtZero, 0);
  EXPECT_EQ(slot19->nPassIndex, 20);
  EXPECT_EQ(slot19->nDataStartOptic, 11);
  EXPECT_EQ(slot19->nRunEndPulse, 15);
  EXPECT_DOUBLE_EQ(slot19->dbYOffsetPulse, 2.5);
  EXPECT_EQ(slot19->wDirection, 1);
  EXPECT_EQ(slot19->nYMovePulse, 77);
  EXPECT_EQ(slot19->nPrintColor, 3);
  EXPECT_NE(slot19->nChannelShift, shift.data());
  EXPECT_EQ(slot19->nChannelShift[0], 3);
  EXPECT_EQ(slot19->nChannelShift[1], 1);
}

TEST(EpsonDecryptCache, SlotOrderOnceTheCacheRuns) {
  JobShape s;
  s.passes = 3;
  DecryptJob job(s);
  job.Start();
  for (int p = 0; p < 3; ++p) job.Store(job.Pass(0), p);
  // Three passes repaired: the order is the cache order, based on the oldest pass.
  int order[3];
  std::uint32_t base = 99;
  job.E().DPEDGetCurPassNumSort(order, &base);
  EXPECT_EQ(job.E().PassesRepaired(), 3u);
  EXPECT_EQ((std::vector<int>{order[0], order[1], order[2]}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(base, 0u);
  job.Store(job.Pass(0), 3);
  job.E().DPEDGetCurPassNumSort(order, &base);
  EXPECT_EQ(base, 1u);
}

TEST(EpsonDecryptFailures, ReportedWithStatusFour) {
  {  // a pass that cannot be cached
    DecryptJob job;
    ASSERT_EQ(job.E().DPEDInit(&job.D()), 1);
    EXPECT_EQ(job.E().DPEDSetHeadCacheLen(0x7FFFFFFF, 0x7FFFFFF, &job.D().m_PassDataPool, 2, nullptr, 0, 0,
                                          nullptr),
              0);
    EXPECT_EQ(job.D().ErrorCodes(), std::vector<std::uint32_t>{kErrorDecryptBuffers});
    EXPECT_EQ(job.D().POCGetPrinterStatus(), 4u);
    EXPECT_EQ(job.Store(job.Pass(1), 0), 0);  // no cycle: nothing stored, nothing read
  }
  {  // the template library refuses
    DecryptJob job;
    TemplateTestSetFailures(1, 0);
    EXPECT_EQ(job.E().DPEDInit(&job.D()), 0);
    TemplateTestReset();
    EXPECT_EQ(job.D().ErrorCodes(), std::vector<std::uint32_t>{kErrorDecryptBuffers});
    EXPECT_EQ(job.D().POCGetPrinterStatus(), 4u);
    EXPECT_EQ(job.E().HeadMask(), nullptr);
  }
  {  // the transform fails: the library is released
    DecryptJob job;
    TemplateTestReset();
    TemplateTestSetFailures(0, 1);
    EXPECT_EQ(job.E().DPEDInit(&job.D()), 0);
    int inits = 0, releases = 0;
    TemplateTestCounts(&inits, &releases);
    TemplateTestReset();
    EXPECT_EQ(inits, releases);
    EXPECT_EQ(job.D().POCGetPrinterStatus(), 4u);
  }
}

TEST(EpsonDecryptFailures, MissingTemplateFileIsReported) {
  DecryptJob job;
  std::filesystem::remove(platform::ProgramPath("SpecialPRN\\SpecialPRN.prn"));
  EXPECT_EQ(job.E().DPEDInit(&job.D()), 0);
  EXPECT_EQ(job.D().ErrorCodes(), std::vector<std::uint32_t>{kErrorDecryptBuffers});
}

TEST(EpsonDecryptLackRing, FullRingDropsRecordsInsteadOfWaiting) {
  DecryptJob job;
  job.Start();
  const std::uint64_t capacity = job.E().LackRing().GetPoolSize();
  ASSERT_EQ(capacity, 2ull * job.PassBytes());
  // Hang guard: the ring's only reader is this thread, so a blocking write would never return.
  auto f = std::async(std::launch::async, [&] {
    for (std::uint64_t i = 0; i < capacity / 40 + 10; ++i)
      job.E().DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(0, 0, 1);
  });
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_GE(job.E().LackRecordsDropped(), 10u);
  EXPECT_LE(job.E().LackRing().GetWriteDataCount(), capacity);
}
