// Edge feathering over the first and last passes, the band masks' placement and wrap-around, the
// feathering templates (loading, schedule, the guards of their periods), and the job set-up of the
// band masks with and without the feathering library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pass_fixture.h"

namespace {

using passtest::Driver;

// A plane of a rows of 4 bytes; the masks clear every dot (head) or keep every dot but the last
// pixel (tail), so each masked row is recognisable.
struct FogJob {
  Driver dp;
  int a = 12;
  std::vector<std::uint8_t> plane;
  explicit FogJob(int width = 4) {
    auto& v = dp.stPocPrintParam.stVersionManagerParam;
    v.wBitsPerDot = 2;
    v.wNozzlesPerRow = static_cast<std::uint16_t>(a);
    dp.wHeadsPerColor = 1;
    dp.bEdgeEclosion = 1;
    dp.nEclosionTemplateWidth = width;
    dp.nEclosionTemplateParam = 4;  // 1 byte at 2 bits
    dp.nEclosionTemplateHeight = 1;
    dp.pbyEclosionTemplate1 = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width));
    dp.pbyEclosionTemplate2 = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width));
    std::fill_n(dp.pbyEclosionTemplate2.get(), width, 0xFC);
    dp.stTaskParam.nPassMode = 1;
    Reset();
  }
  void Reset() { plane.assign(static_cast<std::size_t>(a) * 4, 0xFF); }
  // 'H' head-masked, 'T' tail-masked, '.' untouched, per row.
  std::string Rows() const {
    std::string s;
    for (int r = 0; r < a; ++r) {
      const std::uint8_t v = plane[static_cast<std::size_t>(r) * 4];
      s += v == 0 ? 'H' : v == 0xFC ? 'T' : v == 0xFF ? '.' : '?';
    }
    return s;
  }
};

TEST(EdgeEclosion, FirstPassesGetNoHeadMaskAndLastPassesNoTailMask) {
  FogJob job;
  job.dp.nTotalPasses = 12;
  job.dp.stTaskParam.nPassMode = 4;
  job.dp.nChannelsPerGroup = 1;
  for (int p = 0; p < 12; ++p) {
    job.Reset();
    ASSERT_EQ(job.dp._POCAddEdgeEclosionPrint(job.plane.data(), 16, p), 1);
    const std::string rows = job.Rows();
    EXPECT_EQ(rows.substr(0, 4) == "HHHH", p >= 4) << "pass " << p << " " << rows;
    EXPECT_EQ(rows.find('T') != std::string::npos, p < 8) << "pass " << p << " " << rows;
  }
  // A white-ink job counts within each repetition.
  job.dp.bWhiteInkJob = 1;
  job.dp.nRepeatFactor = 2;  // 6 passes per repetition
  job.Reset();
  job.dp._POCAddEdgeEclosionPrint(job.plane.data(), 16, 7);  // pass 1 of the second: no head, a tail
  EXPECT_EQ(job.Rows().substr(0, 4), "....");
  EXPECT_NE(job.Rows().find('T'), std::string::npos);
}

TEST(EdgeEclosion, BandsSitAfterClosedRowsAndTheTailWrapsAroundThePlane) {
  struct Case {
    int closeStart, closeEnd, nozzles, passMode, first;
    const char* rows;
  };
  const Case cases[] = {
      {0, 0, 12, 1, 0, "HHHH....TTTT"},  {1, 2, 12, 1, 0, ".HHHH.TTTT.."},
      {0, 0, 11, 4, 0, "HHHH.TTTT..."},   // remainder 11 mod 4 = 3
      {0, 0, 12, 1, 10, "HH....TTTTHH"},  // first row 10: the head band wraps to rows 0 and 1
      {0, 9, 12, 1, 0, "HHHH.......T"},   // the tail starts at row -1: row 11, then rows 0 to 2
  };
  for (const Case& c : cases) {
    FogJob job;
    job.dp.wCloseNozzleStart = static_cast<std::uint16_t>(c.closeStart);
    job.dp.wCloseNozzleEnd = static_cast<std::uint16_t>(c.closeEnd);
    job.dp.wJobNozzles = static_cast<std::uint16_t>(c.nozzles);
    job.dp.stTaskParam.nPassMode = c.passMode;
    ASSERT_EQ(job.dp._POCAddEdgeEclosionFogPrint(job.plane.data(), job.a, 4, c.first, 2, 1, 1), 1);
    EXPECT_EQ(job.Rows(), c.rows) << c.closeStart << "/" << c.closeEnd << "/" << c.nozzles << "/" << c.first;
  }
}

TEST(EdgeEclosion, OneHeadTwoBitMasksCoverEveryHeadRow) {
  FogJob job;
  job.dp.nHeadRowMode = 2;
  job.dp.wJobNozzles = 12;
  ASSERT_EQ(job.dp._POCAddEdgeEclosionFogPrintOneHead(job.plane.data(), job.a, 4, 0, 1, 1, 1), 1);
  EXPECT_EQ(job.Rows(), "HHHH....TTTT");
}

TEST(EdgeEclosion, APeriodOfZeroOrNoWidthMasksNothing) {
  FogJob job;
  job.dp.nEclosionTemplateParam = 0;  // 2 × 0 / 8 bytes
  EXPECT_EQ(job.dp._POCAddEdgeEclosionFogPrint(job.plane.data(), job.a, 4, 0, 2, 1, 1), 1);
  EXPECT_EQ(job.Rows(), "............");
  job.dp.nEclosionTemplateParam = 4;
  EXPECT_EQ(job.dp._POCAddEdgeEclosionFogPrint(job.plane.data(), job.a, 4, 0, 0, 1, 1), 1);
  EXPECT_EQ(job.Rows(), "............");
  EXPECT_EQ(job.dp._POCAddEdgeEclosionFogPrint(nullptr, job.a, 4, 0, 2, 1, 1), 0);
  // A half width beyond the masks' rows uses the rows there are.
  EXPECT_EQ(job.dp._POCAddEdgeEclosionFogPrint(job.plane.data(), job.a, 4, 0, 50, 1, 0), 1);
  EXPECT_EQ(job.Rows(), "HHHH........");
}

// Templates of 1020 rows; the processing uses nPassStepRows of them cyclically.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromDefault("Template");
    auto& v = dp_.stPocPrintParam.stVersionManagerParam;
    v.wBitsPerDot = 1;
    v.wNozzlesPerRow = 8;
    dp_.wHeadsPerColor = 1;
    dp_.wJobNozzles = 8;
    dp_.stTaskParam.nPassMode = 1;
    dp_.SetLogger(&log_);
  }
  testsupport::TempProgramFolder folder_;
  dpfakes::FakeLog log_;
  Driver dp_;
};

TEST_F(TemplateTest, LoadsTheFilesOfTheDotDepth) {
  for (int bits : {1, 2}) {
    dp_.stPocPrintParam.stVersionManagerParam.wBitsPerDot = static_cast<std::uint16_t>(bits);
    ASSERT_EQ(dp_._POCInitVerTemplate(), 1);
    const int stride = bits == 1 ? 360 : 720;
    EXPECT_EQ(dp_.nTemplateStride, stride);
    EXPECT_EQ(dp_.nTemplateRows, 1020);
    const std::string prefix = "Template/tb" + std::to_string(bits);
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(std::filesystem::file_size(folder_ / (prefix + std::to_string(n) + ".tb")), 1020u * stride);
    // Each pair is complementary, and the spare rows keep their fill values.
    for (std::size_t i = 0; i < 1020u * stride; i += 97) {
      EXPECT_EQ(dp_.pTemplate1Head[i] ^ dp_.pTemplate1Tail[i], 0xFF);
      EXPECT_EQ(dp_.pTemplate2Head[i] ^ dp_.pTemplate2Tail[i], 0xFF);
    }
    EXPECT_EQ(dp_.pTemplate1Head[1020u * stride + 5], 0xFF);
    EXPECT_EQ(dp_.pTemplate2Tail[1020u * stride + 5], 0);
  }
  dp_.stPocPrintParam.stVersionManagerParam.wBitsPerDot = 3;
  EXPECT_EQ(dp_._POCInitVerTemplate(), 1);  // nothing to load
}

TEST_F(TemplateTest, AMissingOrShortFileStopsTheLoading) {
  std::filesystem::remove(folder_ / "Template/tb14.tb");
  EXPECT_EQ(dp_._POCInitVerTemplate(), 0);
  ASSERT_TRUE(dp_.pTemplate2Head);
  EXPECT_EQ(dp_.pTemplate2Head[0], 0xFF);  // filled, not loaded
  EXPECT_NE(dp_.pTemplate1Tail[1], 0);     // tb11 was read
  folder_.Write("Template/tb14.tb", std::string(1020 * 360 - 1, '\0'));
  EXPECT_EQ(dp_._POCInitVerTemplate(), 0);
  EXPECT_GE(log_.Count("tb14.tb"), 2);
}

TEST_F(TemplateTest, OddPassesTakeTheHeadTemplateAndEvenPassesTheTail) {
  ASSERT_EQ(dp_._POCInitVerTemplate(), 1);
  dp_.nTemplateCombineMode = 1;
  dp_.nChannelNum = 1;
  dp_.nXPassCount = 1;
  dp_.nPassStepRows = 8;
  // 8 rows of 2880 pixels at 1 bit: 360 bytes, all set.
  for (int pass : {0, 1}) {
    std::vector<std::uint8_t> plane(8 * 360, 0xFF);
    ASSERT_EQ(dp_._POCProcessingTemplateData(plane.data(), 2880, pass), 1);
    const std::uint8_t* t = pass % 2 ? dp_.pTemplate1Head.get() : dp_.pTemplate1Tail.get();
    EXPECT_EQ(std::vector<std::uint8_t>(plane.begin(), plane.end()),
              std::vector<std::uint8_t>(t, t + 8 * 360))
        << "pass " << pass;
  }
}

TEST_F(TemplateTest, StepRowsOfZeroSkipAndLongerPeriodsWrapAtTheTemplateRows) {
  ASSERT_EQ(dp_._POCInitVerTemplate(), 1);
  std::vector<std::uint8_t> plane(8 * 360, 0xFF);
  EXPECT_EQ(dp_._POCProcessingTemplate1(plane.data(), 2880, 1, 0, 0, 1, 1), 1);
  EXPECT_EQ(plane, std::vector<std::uint8_t>(8 * 360, 0xFF));
  // 2000 rows advanced per pass: rows 1020 on wrap to template row 0; with 1030 nozzles a plane row
  // past 1019 reads template row (k mod 2000) mod 1020.
  dp_.stPocPrintParam.stVersionManagerParam.wNozzlesPerRow = 1030;
  dp_.wJobNozzles = 1030;
  std::vector<std::uint8_t> big(1030u * 360, 0xFF);
  EXPECT_EQ(dp_._POCProcessingTemplate1(big.data(), 2880, 1, 0, 2000, 1, 0), 1);
  EXPECT_EQ(big[1025u * 360], dp_.pTemplate1Head[5u * 360]);
}

TEST(EdgeEclosionSetUp, WithoutTheLibraryEdgeFeatheringIsOff) {
  Driver dp;
  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  dp.bEdgeEclosion = 1;
  dp.nEclosionTemplateWidth = 8;
  EXPECT_EQ(dp.POCInitEdgeEclosion(1), 1);
  EXPECT_EQ(dp.bEdgeEclosion, 0);
  EXPECT_EQ(dp.nEclosionTemplateWidth, 0);
  EXPECT_EQ(log.Count("no feathering library"), 1);
  std::vector<std::uint8_t> pass(64, 0xFF);
  EXPECT_EQ(dp._POCAddEdgeEclosionPrint(pass.data(), 16, 3), 1);
  EXPECT_EQ(pass, std::vector<std::uint8_t>(64, 0xFF));
  dp.POCFinishEdgeEclosion();
}

TEST(EdgeEclosionSetUp, TheLibraryFillsComplementaryMasks) {
  testsupport::TempProgramFolder folder;
  auto loaded =
      platform::LoadObject<CPrintEclosionVirtual>("Ostrel.dll", "CreateObject_PRINTECLOSIONVIRTUAL");
  ASSERT_TRUE(loaded) << loaded.error;
  ASSERT_EQ(loaded.made, 1);
  Driver dp;
  dp.m_pPrintEclosion = std::move(loaded.object);
  dp.wJobNozzles = 180;
  dp.wHeadsPerColor = 2;
  dp.stPocPrintParam.wEclosionDstPercent = 20;
  ASSERT_EQ(dp.POCInitEdgeEclosion(1), 1);
  EXPECT_EQ(dp.bEdgeEclosion, 1);
  EXPECT_EQ(dp.nEclosionTemplateWidth, 36);  // 20 % of 360 rows / 2
  const int bytes = dp.nEclosionTemplateWidth * dp.nEclosionTemplateHeight;
  for (int i = 0; i < bytes; ++i)
    EXPECT_EQ(dp.pbyEclosionTemplate1[i] ^ dp.pbyEclosionTemplate2[i], 0xFF) << i;
  dp.POCFinishEdgeEclosion();
  EXPECT_EQ(dp.m_pPrintEclosion->GetTemplateWidth(), 0);
  dp.POCFreeEclosionBuffers();
  EXPECT_FALSE(dp.pbyEclosionTemplate1);
}

}  // namespace
