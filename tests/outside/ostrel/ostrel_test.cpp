// The feathering library stand-in as the system loads it: Ostrel.so by name, its factory, its
// refusals, and masks that ramp row by row with start and end rows complementary.
#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <vector>

#include "outside/ostrel/print_eclosion_virtual.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace {

class OstrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded =
        platform::LoadObject<CPrintEclosionVirtual>("Ostrel.dll", "CreateObject_PRINTECLOSIONVIRTUAL");
    ASSERT_TRUE(loaded) << loaded.error;
    ASSERT_EQ(loaded.made, 1);
    lib_ = std::move(loaded.object);
    // The factory is also kept as a plain function, so a test can call it with a null pointer.
    create_ =
        loaded.library.Function<CreateObject_PRINTECLOSIONVIRTUAL_Fn>("CreateObject_PRINTECLOSIONVIRTUAL");
  }
  CreateObject_PRINTECLOSIONVIRTUAL_Fn create_ = nullptr;
  testsupport::TempProgramFolder folder_;
  std::unique_ptr<CPrintEclosionVirtual> lib_;
};

// Kept pixels of a mask row.
int Kept(const std::uint8_t* row, int bytes, int bits) {
  // Counts bits and divides by the bits of a pixel, so 6 set bits at 2 bits are 3 pixels. This
  // holds only while both bits of a pixel are alike, which the ramp test checks first.
  int bitsSet = 0;
  for (int i = 0; i < bytes; ++i) bitsSet += static_cast<int>(std::bitset<8>(row[i]).count());
  return bitsSet / bits;
}

TEST_F(OstrelTest, RefusesJobsItCannotFeather) {
  EXPECT_EQ(lib_->GetTemplateWidth(), 0);
  // Each call spoils one argument of a set that is accepted elsewhere: 3 bits, then a 0 as second
  // argument, then a 0 as sixth.
  EXPECT_EQ(lib_->Initialize(257, 180, 3, 8, 4, 2, 1), 0);
  EXPECT_EQ(lib_->Initialize(257, 0, 2, 8, 4, 2, 1), 0);
  EXPECT_EQ(lib_->Initialize(257, 180, 2, 8, 4, 0, 1), 0);
  std::vector<std::uint8_t> buf(1024);
  // After refused calls the object is still not initialised, so even a large enough buffer is not
  // filled.
  EXPECT_EQ(lib_->FillStartMask(buf.data(), 1024), 0);
  EXPECT_EQ(create_(nullptr), 0);
}

TEST_F(OstrelTest, MasksRampAndAreComplementary) {
  for (int bits : {1, 2}) {
    ASSERT_EQ(lib_->Initialize(257, 180, bits, 8, 4, 2, 1), 1);
    lib_->SetFeatheringPercent(25);
    lib_->SetPassCount(4);
    // Width counts the mask's rows and height the bytes in each row, so row r starts at r * h.
    const int w = lib_->GetTemplateWidth(), h = lib_->GetTemplateHeight();
    // 360 / 2 is 180, a quarter of that is 45, and the even number below is 44.
    EXPECT_EQ(w, 44);  // 25 % of 360 rows / 2, even
    EXPECT_EQ(h, bits * lib_->GetTemplateParam() / 8);
    std::vector<std::uint8_t> start(static_cast<std::size_t>(w * h)), end(start.size());
    EXPECT_EQ(lib_->FillStartMask(start.data(), w * h - 1), 0);  // too small
    ASSERT_EQ(lib_->FillStartMask(start.data(), w * h), 1);
    ASSERT_EQ(lib_->FillEndMask(end.data(), w * h), 1);
    int previous = -1;
    for (int r = 0; r < w; ++r) {
      const std::uint8_t* s = start.data() + r * h;
      // Every bit is set in exactly one of the two masks, so together they print each pixel once.
      for (int i = 0; i < h; ++i) EXPECT_EQ(s[i] ^ end[static_cast<std::size_t>(r * h + i)], 0xFF) << r;
      if (bits == 2) {  // whole pixels: both bits alike
        // The low bit of each pair, moved up, must equal the high one: 0xC3 gives 0x82 on both
        // sides, while 0x40 gives 0x80 and 0.
        for (int i = 0; i < h; ++i) EXPECT_EQ((s[i] & 0x55) << 1, s[i] & 0xAA);
      }
      const int kept = Kept(s, h, bits);
      EXPECT_GE(kept, previous) << r;
      previous = kept;
    }
    // A flat mask would pass the row by row check, so the last row must keep more than the first.
    EXPECT_GT(previous, Kept(start.data(), h, bits));
  }
  lib_->SetFeatheringPercent(0);
  EXPECT_EQ(lib_->GetTemplateWidth(), 0);
  lib_->SetFeatheringPercent(500);  // counts as 100
  EXPECT_EQ(lib_->GetTemplateWidth(), 180);
}

TEST_F(OstrelTest, NozzleAdjustMasksNeedPreparingAndAreComplementary) {
  ASSERT_EQ(lib_->Initialize(257, 180, 2, 8, 4, 2, 0), 1);
  EXPECT_EQ(lib_->GetTemplateWidth(), 0);  // initialised for the adjust masks only
  EXPECT_EQ(lib_->GetAdjustTemplateWidth(), 0);
  // Initialize alone leaves the adjust width at 0; this call makes the masks that the fill calls
  // hand out.
  ASSERT_EQ(lib_->PrepareNozzleAdjustMasks(), 1);
  const int w = lib_->GetAdjustTemplateWidth(), h = lib_->GetAdjustTemplateHeight();
  ASSERT_GT(w, 0);
  EXPECT_LE(lib_->GetAdjustTemplateParam(), h);
  std::vector<std::uint8_t> above(static_cast<std::size_t>(w * h)), below(above.size());
  ASSERT_EQ(lib_->FillAdjustMaskAbove(above.data(), w * h), 1);
  ASSERT_EQ(lib_->FillAdjustMaskBelow(below.data(), w * h), 1);
  for (std::size_t i = 0; i < above.size(); ++i) EXPECT_EQ(above[i] ^ below[i], 0xFF);
  lib_->Finish();
  EXPECT_EQ(lib_->GetAdjustTemplateWidth(), 0);
  EXPECT_EQ(lib_->GetTemplateParam(), 0);
}

}  // namespace
