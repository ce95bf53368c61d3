/*
 * Tests three groups of helpers: number formatting and parsing that ignores the locale, text
 * decoding and splitting, and file replacement that leaves either the old or the new contents. The
 * number and text tests compare calls with fixed expectations and keep no state. The file tests
 * share a fixture that gives each one a temporary directory, and it also clears the hook through
 * which a test can make a write fail just before its rename.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "common/locale_free.h"
#include "common/text_codec.h"

namespace fs = std::filesystem;

TEST(LocaleFree, FixedFormatMatchesPrintfInTheCLocale) {
  // The values include negative zero, ties near the sixth decimal and both ends of the double
  // range. snprintf is a valid reference only while the process stays in the C locale, in which a
  // program starts.
  for (double v : {0.0, -0.0, 1.5, -1.5, 3.47379, 380.228137, static_cast<double>(0.1f), 0.0000005, 0.0000015,
                   1e20, -2147483648.0, 4294967295.0, DBL_MAX, DBL_MIN}) {
    // DBL_MAX needs 309 digits, a point and six decimals, 316 characters in all, so a usual small
    // number buffer would cut it.
    char expected[512];
    std::snprintf(expected, sizeof expected, "%f", v);
    EXPECT_EQ(localefree::FormatFixed(v), expected) << v;
  }
  EXPECT_EQ(localefree::FormatInt(-2147483648LL), "-2147483648");
}

TEST(LocaleFree, LeadingIntegers) {
  struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"12abc", 12},
      {"  -7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {" 7.9", 7},
      {"4294967295", -1},
      {"3000000000", static_cast<std::int32_t>(3000000000u)},
      {"4294967296", INT32_MAX},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
  };
  // Parsing skips leading blanks, takes a sign and digits and stops at the first other character;
  // no digits give 0. Positive values up to 4294967295 keep their low 32 bits, so that one becomes
  // -1, while 4294967296 is clamped to INT32_MAX.
  for (const auto& c : cases) EXPECT_EQ(localefree::ParseLeadingInt32(c.text), c.expected) << c.text;
  EXPECT_EQ(localefree::ParseLeadingInt64("-9223372036854775808"), INT64_MIN);
  // The 64-bit parser has no such wrapping range: one above INT64_MAX is clamped at once.
  EXPECT_EQ(localefree::ParseLeadingInt64("9223372036854775808"), INT64_MAX);
}

TEST(LocaleFree, LeadingReals) {
  EXPECT_DOUBLE_EQ(localefree::ParseLeadingDouble(" 380.228137"), 380.228137);
  // A missing leading digit and an exponent are both accepted: -.5 × 10 = -5, and the x ends the
  // number.
  EXPECT_DOUBLE_EQ(localefree::ParseLeadingDouble("-.5e1x"), -5.0);
  EXPECT_DOUBLE_EQ(localefree::ParseLeadingDouble("x1"), 0.0);
  // A comma ends the number whatever the locale, so only the 3 counts.
  EXPECT_DOUBLE_EQ(localefree::ParseLeadingDouble("3,5"), 3.0);
}

TEST(TextCodec, Utf8Validity) {
  struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"中文", true},
      {"\xC3\xA9", true},
      {"\xC3", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF0\x9F\x98\x80", true},
      {"\xC4\xE3\xBA\xC3", false},
  };
  // The refused sequences are a lead byte without its continuation, overlong forms, a surrogate, a
  // value above U+10FFFF and legacy text whose second byte is no continuation byte.
  for (const auto& c : cases) EXPECT_EQ(textcodec::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextCodec, DecodesMarksAndLegacyText) {
  textcodec::Encoding e;
  EXPECT_EQ(textcodec::DecodeText("\xEF\xBB\xBFok", &e), "ok");
  EXPECT_EQ(e, textcodec::Encoding::Utf8Bom);
  // The length is given because the text contains zero bytes; building the view from the pointer
  // alone would stop after "A".
  EXPECT_EQ(textcodec::DecodeText(std::string_view("\xFF\xFE"
                                                   "A\0"
                                                   "B\0",
                                                   6),
                                  &e),
            "AB");
  EXPECT_EQ(e, textcodec::Encoding::Utf16LE);
  // Five bytes leave half a UTF-16 unit at the end, which becomes the replacement character U+FFFD
  // instead of being dropped.
  EXPECT_EQ(textcodec::DecodeText(std::string_view("\xFF\xFE"
                                                   "A\0"
                                                   "B",
                                                   5),
                                  &e),
            "A\xEF\xBF\xBD");
  EXPECT_EQ(textcodec::DecodeText("\xC4\xE3\xBA\xC3", &e), "你好");
  EXPECT_EQ(e, textcodec::Encoding::Gb18030);
  // Two bytes of the three-byte mark are not a mark, so they decode as legacy text. The literal is
  // split because "\xBBA" would be read as one hex escape.
  EXPECT_EQ(textcodec::DecodeText("\xEF\xBB"
                                  "A",
                                  &e),
            textcodec::Gb18030ToUtf8("\xEF\xBB") + "A");
}

TEST(TextCodec, PrefixNeverCutsACharacter) {
  const std::string s = "ab中文";  // 2 + 3 + 3 bytes
  EXPECT_EQ(textcodec::Utf8Prefix(s, 8), s);
  // Seven bytes end inside the second character, which goes whole, leaving 2 + 3 = 5.
  EXPECT_EQ(textcodec::Utf8Prefix(s, 7), "ab中");
  EXPECT_EQ(textcodec::Utf8Prefix(s, 5), "ab中");
  EXPECT_EQ(textcodec::Utf8Prefix(s, 4), "ab");
}

TEST(TextCodec, SplitLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(textcodec::SplitLines(""), V{});
  EXPECT_EQ(textcodec::SplitLines("a\r\nb\nc"), (V{"a", "b", "c"}));
  // An empty line in the middle is kept, but the line end at the end of the text does not open
  // another line.
  EXPECT_EQ(textcodec::SplitLines("a\n\nb\r\n"), (V{"a", "", "b"}));
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, not a literal.
    std::string tmpl = (fs::temp_directory_path() / "atomic-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The hook outlives the test that set it. Clearing it here, which also happens after a failed
    // assertion, keeps it from failing writes in later tests.
    atomicfile::SetBeforeRenameHookForTests(nullptr);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesKeepingModeAndFollowingLinks) {
  const fs::path real = dir_ / "real.cfg";
  ASSERT_TRUE(atomicfile::WriteFile(real, "one"));
  fs::permissions(real, fs::perms(0640));
  fs::create_symlink(real, dir_ / "link.cfg");
  // A rename onto the link's own path would replace the link with a regular file, so the write has
  // to go to the file it points to.
  ASSERT_TRUE(atomicfile::WriteFile(dir_ / "link.cfg", "two"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.cfg"));
  EXPECT_EQ(Read(real), "two");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
}

TEST_F(AtomicFileTest, FailureBeforeRenameKeepsOldContents) {
  const fs::path target = dir_ / "x.cfg";
  ASSERT_TRUE(atomicfile::WriteFile(target, "old"));
  // Returning false ends the write at the last moment before the target would change.
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) { return false; });
  std::error_code ec;
  EXPECT_FALSE(atomicfile::WriteFile(target, "new", &ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(Read(target), "old");
  // One entry means that only the target is left and the failed write removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_FALSE(atomicfile::WriteFile(dir_ / "missing" / "x.cfg", "new"));
}
