// The vertical seamless template of rotary jobs: the line's last pixels are copied in front of it
// through the template and kept at the end through its complement.
#include "feathering_fixture.h"

namespace {

class VerticalTemplate : public FeatheringTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // A one-colour job of `width` pixels, opened, so the template knows the line's width.
  _VUNT_Prn_Image_Info OpenJob(std::uint32_t width, unsigned bits) {
    const auto h = testsupport::MakePrnHeader(width, 4, 1, bits);
    const std::string path = WriteJob("rotary.prn", h, RandomData(4 * h.dwBytesPerLine, 9));
    EXPECT_EQ(reader_->OpenPrintFile(path.c_str(), 0), 1);
    return h;
  }
};

TEST_P(VerticalTemplate, CopyInFrontAndLineEndAddUpToTheEnd) {
  const unsigned bits = GetParam();
  const std::uint32_t width = 100, lines = 64, copied = lines / 2;  // template rows = copied pixels
  const std::uint32_t front = copied * bits / 8;                    // bytes in front of the line
  const auto h = OpenJob(width, bits);
  ASSERT_EQ(reader_->ReadVerSeamlessEclosionTemplate(lines, bits), 1);
  EXPECT_TRUE(InitsMatchReleases());

  std::vector<std::uint8_t> atLine5;
  for (std::uint32_t M : {0u, 5u, 17u, 31u, 7205u}) {
    SCOPED_TRACE(M);
    auto buf = RandomData(front + h.dwBytesPerLine, 3);
    std::fill(buf.begin(), buf.begin() + front, 0);
    const auto original = buf;
    ASSERT_EQ(reader_->ApplyVerSeamlessMask(M, buf.data(), 2 * front), 1);
    for (std::uint32_t i = 0; i < copied; ++i) {
      const unsigned copy = Pixel(buf.data(), i, bits), end = Pixel(buf.data(), width + i, bits);
      const unsigned was = Pixel(original.data(), width + i, bits);
      ASSERT_EQ(copy | end, was) << i;
      ASSERT_EQ(copy & end, 0u) << i;
    }
    // The rest of the line is untouched.
    for (std::uint32_t x = copied; x < width; ++x)
      ASSERT_EQ(Pixel(buf.data(), x, bits), Pixel(original.data(), x, bits));
    for (std::uint32_t x = width + copied; x < (front + h.dwBytesPerLine) * 8 / bits; ++x) {
      ASSERT_EQ(Pixel(buf.data(), x, bits), Pixel(original.data(), x, bits));
    }
    if (M == 5) atLine5 = buf;
    if (M == 7205) {
      EXPECT_EQ(buf, atLine5) << "the template repeats every 7200 lines";
    }
  }

  // The copy fades in towards the line's start: nothing of the first copied pixel, all of the last.
  std::vector<std::uint8_t> full(front + h.dwBytesPerLine, 0xFF);
  int firstKept = 0, lastKept = 0;
  for (std::uint32_t M = 0; M < 64; ++M) {
    auto buf = full;
    std::fill(buf.begin(), buf.begin() + front, 0);
    ASSERT_EQ(reader_->ApplyVerSeamlessMask(M, buf.data(), 2 * front), 1);
    firstKept += Pixel(buf.data(), 0, bits) != 0;
    lastKept += Pixel(buf.data(), copied - 1, bits) != 0;
  }
  EXPECT_EQ(firstKept, 0);
  EXPECT_EQ(lastKept, 64);
}

INSTANTIATE_TEST_SUITE_P(Bits, VerticalTemplate, ::testing::Values(1u, 2u),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

TEST_F(VerticalTemplate, RefusedTemplatesAndLines) {
  std::vector<std::uint8_t> buf(64, 0xFF);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 16), 0);  // no template yet
  EXPECT_EQ(reader_->ReadVerSeamlessEclosionTemplate(1, 2), 0);    // no rows
  EXPECT_EQ(reader_->ReadVerSeamlessEclosionTemplate(64, 4), 0);   // no 4-bit masks
  TemplateTestSetFailures(1, 0);
  EXPECT_EQ(reader_->ReadVerSeamlessEclosionTemplate(64, 2), 0);
  TemplateTestSetFailures(0, 1);
  EXPECT_EQ(reader_->ReadVerSeamlessEclosionTemplate(64, 2), 0);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 16), 0);
  TemplateTestSetFailures(0, 0);
  EXPECT_TRUE(InitsMatchReleases());

  OpenJob(100, 1);
  ASSERT_EQ(reader_->ReadVerSeamlessEclosionTemplate(64, 2), 1);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 16), 0);  // a 1-bit job, a 2-bit template
  OpenJob(20, 2);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 16), 0);  // 32 pixels to copy, 20 in the line
  OpenJob(100, 2);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 18), 0);  // more bytes than a template row
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, nullptr, 16), 0);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, buf.data(), 16), 1);
}

}  // namespace
