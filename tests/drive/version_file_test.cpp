/*
 * Checks how the version record is read from config/PTD.pdc, where its 548 bytes are stored
 * inverted. The helpers build such files by hand, the tests write them to the test folder, and
 * cfg_ reads them into the record bound to it. A read either takes over the whole record or
 * returns 0 and leaves the record's defaults in place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/text_codec.h"
#include "config_fixture.h"
#include "drive/corvane_config.h"
#include "drive/version_manager_file.h"

namespace {

using VersionFileTest = ConfigFileTest;

std::string Inverted(std::string bytes) {
  // ~ works on a promoted int, so the result is cut back to one byte: 0x00 becomes 0xFF.
  for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
  return bytes;
}

// 548 bytes of 0xFF (a record of zeros) with the channel count set.
std::string ZerosWithChannels(std::uint32_t channels, std::size_t size = 548) {
  // The size is a parameter so that files too short or too long can be made; it must reach past
  // the channel count at bytes 20 to 23.
  std::string plain(size, '\0');
  std::memcpy(plain.data() + 20, &channels, 4);
  return Inverted(plain);
}

TEST_F(VersionFileTest, AllOnesDecodeToZeros) {
  const std::string ones(548, '\xFF');
  const __VERSION_MANAGER_PARAM v = versionfile::Decode(reinterpret_cast<const std::uint8_t*>(ones.data()));
  // Cleared by memset because a default-constructed record holds the defaults, such as 16
  // channels, and because memcmp also compares padding.
  const __VERSION_MANAGER_PARAM zero = [] {
    __VERSION_MANAGER_PARAM z;
    std::memset(static_cast<void*>(&z), 0, sizeof z);
    return z;
  }();
  EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0);

  // A channel count of 0 would leave the machine without channels: the read refuses it.
  folder_.Write("config/PTD.pdc", ones);
  EXPECT_EQ(cfg_.PCFGoReadVersionManagerParam(Folder()), 0);
  EXPECT_EQ(record_->stVersionManagerParam.dwChannelCount, 16u);
  EXPECT_EQ(record_->stVersionManagerParam.wHeadType, 257);
}

TEST_F(VersionFileTest, SizesAndChannelRange) {
  struct {
    const char* what;
    std::string file;
    int result;
  } cases[] = {
      {"exact size", ZerosWithChannels(4), 1},
      {"longer file, tail ignored", ZerosWithChannels(4, 600), 1},
      {"one byte short", ZerosWithChannels(4, 547), 0},
      {"empty", "", 0},
      {"64 channels", ZerosWithChannels(64), 1},
      {"65 channels", ZerosWithChannels(65), 0},
      {"count from garbage", ZerosWithChannels(0xFFFFFFF0u), 0},
  };
  for (const auto& c : cases) {
    // A new record for each case, so that values accepted by one case cannot hide the defaults a
    // refused one must keep.
    __POC_PRINT_PARAM fresh;
    CPrintConfigFile cfg;
    cfg.PCFSetPrintParam(&fresh);
    folder_.Write("config/PTD.pdc", c.file);
    EXPECT_EQ(cfg.PCFGoReadVersionManagerParam(Folder()), c.result) << c.what;
    const auto& v = fresh.stVersionManagerParam;
    if (c.result) {
      EXPECT_EQ(v.wBitsPerDot, 0) << c.what;
      EXPECT_EQ(v.wHeadType, 0) << c.what;
      EXPECT_EQ(v.szTitle1[0], '\0') << c.what;
    } else {
      // Untouched: still the defaults.
      EXPECT_EQ(v.wBitsPerDot, 2) << c.what;
      EXPECT_EQ(v.dwChannelCount, 16u) << c.what;
      EXPECT_EQ(v.wResolutionY, 360) << c.what;
    }
  }
}

TEST_F(VersionFileTest, MissingFileAndUnboundObject) {
  EXPECT_EQ(cfg_.PCFGoReadVersionManagerParam(Folder()), 0);
  CPrintConfigFile unbound;
  // The file is now valid, so the refusal can only come from the missing record.
  folder_.Write("config/PTD.pdc", ZerosWithChannels(4));
  EXPECT_EQ(unbound.PCFGoReadVersionManagerParam(Folder()), 0);
}

TEST_F(VersionFileTest, TitlesAreTerminatedAndDecoded) {
  __VERSION_MANAGER_PARAM v;
  v.dwChannelCount = 8;
  // Every byte is filled, so the read has to give up the last one for the terminator: 259 letters
  // remain.
  std::memset(v.szTitle1, 'A', sizeof v.szTitle1);  // no terminator in the file
  const std::string gb = textcodec::Utf8ToGb18030("喷墨打印机").value();
  std::memcpy(v.szTitle2, gb.data(), gb.size());
  const auto bytes = versionfile::Encode(v);
  folder_.Write("config/PTD.pdc", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_EQ(corvaneconfig::POCGoReadVersionManagerParam(cfg_, *record_, Folder()), 1);
  EXPECT_EQ(std::string(record_->stVersionManagerParam.szTitle1), std::string(259, 'A'));
  EXPECT_STREQ(record_->stVersionManagerParam.szTitle2, "喷墨打印机");
  EXPECT_EQ(record_->stVersionManagerParam.dwChannelCount, 8u);
}

TEST_F(VersionFileTest, GeneratedDefaultFileHoldsTheDefaults) {
  folder_.CopyFromDefault("config/PTD.pdc");
  EXPECT_EQ(Read("config/PTD.pdc").size(), 548u);
  // Moved off its default first, so that the match below proves the file was really read.
  record_->stVersionManagerParam.wHeadType = 1;
  ASSERT_EQ(cfg_.PCFGoReadVersionManagerParam(Folder()), 1);
  const __VERSION_MANAGER_PARAM defaults;
  EXPECT_EQ(std::memcmp(&record_->stVersionManagerParam, &defaults, sizeof defaults), 0);
}

}  // namespace
