// The seamless band: the head band printed at the start and the end band printed after the last line
// cover the same job lines; together they must print each dot of those lines exactly once.
#include "feathering_fixture.h"
#include "reader/grey_template_file.h"

namespace {

struct BandCase {
  const char* name;
  std::uint32_t lines;  // L
  int nDouble;
  std::uint16_t shifted;
  std::uint32_t bits;
  std::uint32_t width;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class SeamlessBand : public FeatheringTest, public ::testing::WithParamInterface<BandCase> {};

int Popcount(const std::vector<std::uint8_t>& v) {
  int n = 0;
  for (auto b : v) n += __builtin_popcount(b);
  return n;
}

// Odd L and L = 1 included: every band row is feathered, also the last of an odd band.
TEST_P(SeamlessBand, TwoPassesOverTheBandPrintEachDotOnce) {
  const BandCase& p = GetParam();
  const std::uint32_t colours = 4;
  const auto h = testsupport::MakePrnHeader(p.width, 3 * p.lines + 4, colours, p.bits);
  const auto data = RandomData(static_cast<std::size_t>(h.dwHeight) * colours * h.dwBytesPerLine, p.lines);
  std::string path = WriteJob("job.prn", h, data);

  ASSERT_EQ(reader_->ReadSeamlessEclosionData(path.data(), p.lines, p.nDouble, 0, p.shifted), 1);
  const std::uint32_t R = reader_->GetSeamlessEclosionLine();
  ASSERT_EQ(R, p.nDouble ? 2 * p.lines : p.lines);
  ASSERT_EQ(reader_->OpenPrintFile(path.c_str(), 0), 1);
  EXPECT_TRUE(InitsMatchReleases());

  std::vector<int> headShare(R, 0), rowBits(R, 0);
  for (std::uint32_t c = 0; c < colours; ++c) {
    for (std::uint32_t r = 0; r < R; ++r) {
      std::vector<std::uint8_t> head(h.dwBytesPerLine), end(h.dwBytesPerLine);
      ASSERT_EQ(reader_->CopyLineB(static_cast<int>(r), head.data(), static_cast<int>(c)), 1);
      ASSERT_EQ(reader_->CopyLineA(static_cast<int>(r), end.data(), static_cast<int>(c)), 1);
      const std::uint8_t* job = data.data() + (static_cast<std::size_t>(r) * colours + c) * h.dwBytesPerLine;
      for (std::uint32_t i = 0; i < h.dwBytesPerLine; ++i) {
        ASSERT_EQ(head[i] | end[i], job[i]) << "row " << r << " colour " << c << " byte " << i;
        ASSERT_EQ(head[i] & end[i], 0) << "row " << r << " colour " << c << " byte " << i;
      }
      if (p.nDouble) {
        // Shifted colours print their first band only at the end, the others their second band only
        // at the start.
        const bool firstBand = r < p.lines;
        if (c < p.shifted && firstBand) {
          EXPECT_EQ(Popcount(head), 0) << r;
        }
        if (c >= p.shifted && !firstBand) {
          EXPECT_EQ(Popcount(end), 0) << r;
        }
      } else {
        headShare[r] += Popcount(head);
        rowBits[r] += Popcount(head) + Popcount(end);
      }
    }
  }
  // The head band fades in: little of its first row, all of its last.
  if (!p.nDouble && p.lines >= 4) {
    EXPECT_LT(headShare[0], rowBits[0] / 10);
    EXPECT_EQ(headShare[R - 1], rowBits[R - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, SeamlessBand,
    ::testing::Values(BandCase{"even_2bit", 8, 0, 0, 2, 100}, BandCase{"odd_2bit", 5, 0, 0, 2, 100},
                      BandCase{"one_line_1bit", 1, 0, 0, 1, 100}, BandCase{"odd_1bit", 7, 0, 0, 1, 200},
                      // Lines wider than the template take the mask again after 7200 pixels.
                      BandCase{"wide_2bit", 6, 0, 0, 2, 7400}, BandCase{"doubled_shifted", 6, 1, 2, 2, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// A template of an odd width: its rows lie at the padded stride, and a two-row template maps its
// first row to the first mask row and its second to the last.
TEST_F(FeatheringTest, TemplateRowsAreTakenAtTheirStride) {
  const auto bmp = specialprn::MakeGreyBitmap(7201, 2, [](std::uint32_t row, std::uint32_t) {
    return static_cast<std::uint8_t>(row == 0 ? 0 : 255);
  });
  folder_.Write("SpecialPRN/SpecialPRN.prn", std::string(bmp.begin(), bmp.end()));
  const auto h = testsupport::MakePrnHeader(64, 10, 1, 2);
  const auto data = RandomData(10 * h.dwBytesPerLine, 7);
  std::string path = WriteJob("job.prn", h, data);
  ASSERT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 2, 0, 0, 0), 1);
  std::vector<std::uint8_t> head(h.dwBytesPerLine);
  ASSERT_EQ(reader_->CopyLineB(0, head.data(), 0), 1);
  EXPECT_EQ(head, std::vector<std::uint8_t>(h.dwBytesPerLine, 0));
  ASSERT_EQ(reader_->CopyLineB(1, head.data(), 0), 1);
  EXPECT_EQ(head,
            std::vector<std::uint8_t>(data.begin() + h.dwBytesPerLine, data.begin() + 2 * h.dwBytesPerLine));
}

// Whatever fails while the masks are built, no band is left in use: the job prints without one, the
// reason is logged, and every initialise of the library was released.
TEST_F(FeatheringTest, AFailedMaskBuildTurnsTheBandOff) {
  const auto h = testsupport::MakePrnHeader(64, 20, 2, 2);
  std::string path = WriteJob("job.prn", h, RandomData(20 * 2 * h.dwBytesPerLine, 1));
  struct Failure {
    const char* name;
    int failInit, failTransform;
    const char* templateBytes;  // replaces the template; null keeps the built one
  };
  for (const Failure& f : {Failure{"init", 1, 0, nullptr}, Failure{"transform", 0, 1, nullptr},
                           Failure{"not a bitmap", 0, 0, "BMnonsense"}, Failure{"short bitmap", 0, 0, ""}}) {
    SCOPED_TRACE(f.name);
    // A good band first, so that the failure must also retire it.
    folder_.CopyFromDefault("SpecialPRN");
    TemplateTestSetFailures(0, 0);
    ASSERT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 4, 0, 0, 0), 1);
    TemplateTestSetFailures(f.failInit, f.failTransform);
    if (f.templateBytes != nullptr && *f.templateBytes != '\0') {
      folder_.Write("SpecialPRN/SpecialPRN.prn", f.templateBytes);
    } else if (f.templateBytes != nullptr) {
      auto bmp = specialprn::MakeRamp();
      bmp.resize(bmp.size() / 2);
      folder_.Write("SpecialPRN/SpecialPRN.prn", std::string(bmp.begin(), bmp.end()));
    }
    EXPECT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 4, 0, 0, 0), 0);
    EXPECT_EQ(reader_->GetSeamlessEclosionLine(), 0u);
    std::vector<std::uint8_t> row(h.dwBytesPerLine);
    EXPECT_EQ(reader_->CopyLineB(0, row.data(), 0), 0);
    EXPECT_EQ(reader_->CopyLineA(0, row.data(), 0), 0);
    EXPECT_TRUE(InitsMatchReleases());
  }
  std::filesystem::remove(folder_ / "SpecialPRN/SpecialPRN.prn");
  TemplateTestSetFailures(0, 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 4, 0, 0, 0), 0);
  EXPECT_TRUE(InitsMatchReleases());
}

TEST_F(FeatheringTest, BandsOfFilesThatCannotHoldThemAreRefused) {
  const auto h = testsupport::MakePrnHeader(64, 6, 2, 2);
  std::string path = WriteJob("job.prn", h, RandomData(6 * 2 * h.dwBytesPerLine, 2));
  auto noWidth = h;
  noWidth.dwWidth = 0;
  std::string zeroWidth = WriteJob("nowidth.prn", noWidth, RandomData(6 * 2 * h.dwBytesPerLine, 2));
  const auto fourBit = testsupport::MakePrnHeader(64, 6, 2, 4);
  std::string deep = WriteJob("deep.prn", fourBit, RandomData(6 * 2 * fourBit.dwBytesPerLine, 2));
  std::string missing = PathOf("missing.prn");
  std::string cut = WriteJob("cut.prn", h, RandomData(2 * 2 * h.dwBytesPerLine, 2));  // 2 of 6 lines

  EXPECT_EQ(reader_->ReadSeamlessEclosionData(missing.data(), 4, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(nullptr, 4, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 0, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 4, 1, 0, 0), 0);  // 8 band lines of 6
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(zeroWidth.data(), 4, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(deep.data(), 4, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(cut.data(), 4, 0, 0, 0), 0);
  EXPECT_EQ(reader_->GetSeamlessEclosionLine(), 0u);
  EXPECT_TRUE(InitsMatchReleases());

  // The band's rows and colours bound its copies.
  ASSERT_EQ(reader_->ReadSeamlessEclosionData(path.data(), 4, 0, 0, 0), 1);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  EXPECT_EQ(reader_->CopyLineB(3, row.data(), 1), 1);
  EXPECT_EQ(reader_->CopyLineB(4, row.data(), 0), 0);
  EXPECT_EQ(reader_->CopyLineA(-1, row.data(), 0), 0);
  EXPECT_EQ(reader_->CopyLineA(0, row.data(), 2), 0);
  EXPECT_EQ(reader_->CopyLineA(0, nullptr, 0), 0);
  reader_->FreeLineBuffers();
  EXPECT_EQ(reader_->CopyLineB(0, row.data(), 0), 0);
  EXPECT_EQ(reader_->GetSeamlessEclosionLine(), 0u);
}

}  // namespace
