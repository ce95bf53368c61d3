/*
 * These tests drive CIniFile through real files: a test puts exact bytes on disk, loads them, asks
 * for values or writes some, saves, and compares the bytes that end up on disk. Lookups and line
 * placement are tables of cases, while encodings, tracking, unchanged and interrupted saves and
 * the locale have tests of their own. Load and Save report failure as 0. The atomicfile hook and
 * the locale outlive a single object, so whatever changes them has to put them back before the
 * next test.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>

#include "common/atomic_file.h"
#include "common/text_codec.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own, which lets a test count the entries in it and notice a
// leftover temporary file.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ini-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so the buffer must be writable and is
    // read only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "t.ini").string();
  }
  void TearDown() override {
    // Reset here too, because an ASSERT that fails leaves the test body early and the hook would
    // then act on the saves of later tests.
    atomicfile::SetBeforeRenameHookForTests(nullptr);
    fs::remove_all(dir_);
  }
  void Put(std::string_view bytes) {
    // Binary mode keeps marks and CR LF as given. The stream is a temporary, so the file is
    // flushed and closed by the end of the statement, before any load.
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // All objects made here share path_: a second call in one test overwrites the file of the first.
  // The check is an EXPECT because ASSERT needs a function returning void.
  CIniFile Loaded(std::string_view bytes, int tracking = 0) {
    Put(bytes);
    CIniFile ini;
    ini.SetFileName(path_);
    EXPECT_NE(ini.Load(tracking), 0);
    return ini;
  }
  fs::path dir_;
  std::string path_;
};

// The converters that name a byte order emit no mark, so it is put in front by hand.
std::string Utf16(std::string_view utf8, bool little) {
  auto body = textcodec::Convert(utf8, "UTF-8", little ? "UTF-16LE" : "UTF-16BE");
  return std::string(little ? "\xFF\xFE" : "\xFE\xFF") + body.value();
}

struct LookupCase {
  const char* what;
  // A std::string and not a pointer, since UTF-16 text holds zero bytes ('A' is 41 00 in little
  // endian) that would end a C string.
  std::string file;
  const char* section;
  const char* key;
  const char* expected;  // "<default>" when the default must come back
};

TEST_F(IniFileTest, Lookup) {
  // Key, equals sign and value can be converted in one piece: '=' stays the single byte 3D in
  // GB18030 and is never part of a longer character there.
  const std::string gbName = textcodec::Utf8ToGb18030("名称=中文打印机").value();
  const LookupCase cases[] = {
      {"utf-8 mark is skipped", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},
      {"EF BB without BF is text", "\xEF\xBB[A]\nk=1\n", "A", "k", "<default>"},
      {"utf-16le", Utf16("[A]\r\nk=值\r\n", true), "A", "k", "值"},
      {"utf-16be", Utf16("[A]\nk=值\n", false), "A", "k", "值"},
      {"crlf line ends", "[A]\r\nk=1\r\nm=2\r\n", "A", "m", "2"},
      {"gb18030 without a mark", "[A]\r\n" + gbName + "\r\n", "A", "名称", "中文打印机"},
      {"blanks around everything", "  [ A ]  \n   key   =   two words   \n", "A", "key", "two words"},
      {"keys are case sensitive", "[A]\nKey=1\n", "A", "key", "<default>"},
      {"sections are case sensitive", "[a]\nk=1\n", "A", "k", "<default>"},
      {"only the first section of a name", "[A]\nx=1\n[A]\ny=2\n", "A", "y", "<default>"},
      {"first match in the section wins", "[A]\nx=1\nx=2\n", "A", "x", "1"},
      {"comment is not a key", "[A]\n;k=1\n  ;k=2\n", "A", "k", "<default>"},
      {"value after the first equals sign", "[A]\nx=1=2\n", "A", "x", "1=2"},
      {"empty value is a value", "[A]\nx=\n", "A", "x", ""},
      {"header without closing bracket", "[A\nk=1\n", "A", "k", "<default>"},
      {"key of a later section is not found", "[A]\n[B]\nk=1\n", "A", "k", "<default>"},
      {"last line without line end", "[A]\nk=last", "A", "k", "last"},
  };
  for (const auto& c : cases) {
    CIniFile ini = Loaded(c.file);
    EXPECT_EQ(ini.GetString(c.section, c.key, "<default>"), c.expected) << c.what;
  }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndKeepsLines) {
  CIniFile ini = Loaded("[A]\nk=1\n");
  // The file goes away after a good load. The second load fails and leaves the two lines in
  // memory, yet the gets answer with defaults, so the result of the last load decides and not the
  // lines.
  fs::remove(path_);
  EXPECT_EQ(ini.Load(0), 0);
  EXPECT_EQ(ini.Lines().size(), 2u);
  EXPECT_EQ(ini.GetString("A", "k", "d"), "d");
  EXPECT_EQ(ini.GetInt("A", "k", 9), 9);
}

// The default is for a missing key only. A key whose text has no leading number gives 0: "abc"
// gives 0 and not 5, ",5" gives 0.0 and not 3.
TEST_F(IniFileTest, TypedGetsConvertTheLeadingNumber) {
  CIniFile ini = Loaded("[N]\na=12abc\nb=abc\nc= -7\nd=2.5xyz\ne=4294967295\nf=1e3\ng=7.000000\nh=,5\n");
  EXPECT_EQ(ini.GetInt("N", "a", 5), 12);
  EXPECT_EQ(ini.GetInt("N", "b", 5), 0);
  EXPECT_EQ(ini.GetInt("N", "missing", 5), 5);
  EXPECT_EQ(ini.GetLong("N", "c", 5), -7);
  // The value is above the signed 32-bit maximum; what must survive is its 32-bit pattern, hence
  // the cast back to unsigned.
  EXPECT_EQ(static_cast<std::uint32_t>(ini.GetInt("N", "e", 0)), 4294967295u);
  EXPECT_EQ(ini.GetInt("N", "g", 0), 7);
  EXPECT_DOUBLE_EQ(ini.GetDouble("N", "d", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.GetDouble("N", "f", 0), 1000.0);
  EXPECT_DOUBLE_EQ(ini.GetDouble("N", "h", 3), 0.0);
  EXPECT_DOUBLE_EQ(ini.GetDouble("N", "missing", 0.25), 0.25);
}

struct WriteCase {
  const char* what;
  const char* before;
  const char* section;
  const char* key;
  const char* after;
};

// Every case writes 7. Blanks around the equals sign tell the paths apart: a replaced line and the
// first key of a new section read "k = 7", a key added to an existing section reads "n=7".
TEST_F(IniFileTest, WritePlacesLines) {
  const WriteCase cases[] = {
      {"existing key is replaced with blanks", "[A]\nk=5\n", "A", "k", "[A]\nk = 7\n"},
      {"new key goes just above the next header", "[A]\nk=5\n\n[B]\nm=1\n", "A", "n",
       "[A]\nk=5\n\nn=7\n[B]\nm=1\n"},
      {"new key in the last section goes at the end", "[A]\nk=5\n[B]\nm=1\n", "B", "n",
       "[A]\nk=5\n[B]\nm=1\nn=7\n"},
      {"header on the last line", "[A]\nk=5\n[B]", "B", "n", "[A]\nk=5\n[B]\nn=7\n"},
      {"missing section is appended", "[A]\nk=5\n", "S", "n", "[A]\nk=5\n[S]\nn = 7\n"},
      {"comments and crlf of other lines survive", "; top\r\n[A]\r\nk=5\r\n", "A", "k",
       "; top\n[A]\nk = 7\n"},
  };
  for (const auto& c : cases) {
    CIniFile ini = Loaded(c.before);
    ini.WriteInt(c.section, c.key, 7);
    ASSERT_NE(ini.Save(), 0) << c.what;
    EXPECT_EQ(Contents(), c.after) << c.what;
  }
}

TEST_F(IniFileTest, WriteToNewFileAndValuesStayOnOneLine) {
  CIniFile ini;
  ini.SetFileName(path_);
  EXPECT_EQ(ini.Load(0), 0);
  // A line feed kept in the value would start a second line in the file, so it becomes a blank.
  ini.WriteString("A", "k", "two\nlines");
  ini.WriteDouble("A", "d", -1.5);
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), "[A]\nk = two lines\nd=-1.500000\n");
  EXPECT_EQ(ini.GetString("A", "k", ""), "two lines");
}

// With tracking on, a save leaves out comments, blank lines and keys that were not written: old=2
// and the whole of [B] are gone although they were loaded.
TEST_F(IniFileTest, TrackingWritesOnlyTheHeaderAndWrittenLines) {
  const char* file = "; machine\n[A]\nk=1\nold=2\n\n; note\nj=3\n[B]\nz=1\n";
  CIniFile ini = Loaded(file, 1);
  ini.WriteInt("A", "k", 5);
  ini.WriteInt("A", "j", 6);
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), "[A]\nk = 5\nj = 6\n");

  // The save above replaced the file with its short form, so the full text is put back and loaded
  // into a new object.
  CIniFile more = Loaded(file, 1);
  more.WriteInt("A", "fresh", 1);
  more.WriteInt("C", "c", 2);
  ASSERT_NE(more.Save(), 0);
  EXPECT_EQ(Contents(), "[A]\nfresh=1\n[C]\nc = 2\n");
}

TEST_F(IniFileTest, SaveWritesUtf8WithLineFeeds) {
  const std::string gb = textcodec::Utf8ToGb18030("[A]\r\n名=值\r\n").value();
  CIniFile ini = Loaded(gb);
  EXPECT_EQ(ini.LoadedEncoding(), textcodec::Encoding::Gb18030);
  ini.WriteInt("A", "n", 1);
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF[A]\n名=值\nn=1\n");
}

// Legacy files whose bytes happen to be valid UTF-8, and UTF-8 files with one legacy line, read as a
// user of an older machine wrote them, and a save keeps every text as it was read.
TEST_F(IniFileTest, LegacyAndMarkedFilesReadRightAndSaveKeepsTheirTexts) {
  const std::string legacy = textcodec::Utf8ToGb18030(
                                 "[CLEAN_MODE0]\nstrCleanMode=模式1\n[CLEAN_MODE1]\nstrCleanMode=模式2\n"
                                 "[CLEAN_DEPTH0]\nstrCleanDepth=强\n[CLEAN_DEPTH1]\nstrCleanDepth=浅\n")
                                 .value();
  ASSERT_TRUE(textcodec::IsValidUtf8(legacy));  // the trap: it would pass for UTF-8
  // The mark says UTF-8, but the last value is in GB18030 bytes; both texts must still read right.
  const std::string marked =
      "\xEF\xBB\xBF[CLEAN_MODE0]\nstrCleanMode=标准清洗\n[CLEAN_MODE1]\nstrCleanMode=" +
      textcodec::Utf8ToGb18030("强力清洗").value() + "\n";
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> texts;
  };
  const Case cases[] = {
      {legacy, {{"CLEAN_MODE0", "模式1"}, {"CLEAN_MODE1", "模式2"}}},
      {marked, {{"CLEAN_MODE0", "标准清洗"}, {"CLEAN_MODE1", "强力清洗"}}},
  };
  for (const Case& c : cases) {
    CIniFile ini = Loaded(c.bytes);
    for (const auto& [section, text] : c.texts) EXPECT_EQ(ini.GetString(section, "strCleanMode", ""), text);
    if (c.bytes == legacy) {
      EXPECT_EQ(ini.GetString("CLEAN_DEPTH0", "strCleanDepth", ""), "强");
      EXPECT_EQ(ini.GetString("CLEAN_DEPTH1", "strCleanDepth", ""), "浅");
    }
    // Neither file has this section, so the save adds lines beside the texts it has to keep.
    ini.WriteInt("PARAMS_NUM", "nCleanModeNum", 2);
    ASSERT_NE(ini.Save(), 0);
    // Saved once and read again (the file now marked UTF-8), and saved again: the same texts.
    for (int round = 0; round < 2; ++round) {
      CIniFile back;
      back.SetFileName(path_);
      ASSERT_NE(back.Load(0), 0);
      EXPECT_EQ(back.LoadedEncoding(), textcodec::Encoding::Utf8Bom);
      for (const auto& [section, text] : c.texts)
        EXPECT_EQ(back.GetString(section, "strCleanMode", ""), text);
      ASSERT_NE(back.Save(), 0);
    }
  }
}

// ASCII bytes are the same in UTF-8, so no mark is added on save, unlike the GB18030 file above,
// which gains one.
TEST_F(IniFileTest, PlainAsciiFilesStayByteForByte) {
  const std::string ascii = "[A]\nk=1\n; note\n";
  CIniFile ini = Loaded(ascii);
  EXPECT_EQ(ini.LoadedEncoding(), textcodec::Encoding::Utf8);
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), ascii);
  // A marked ASCII file keeps its mark.
  CIniFile marked = Loaded("\xEF\xBB\xBF" + ascii);
  ASSERT_NE(marked.Save(), 0);
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF" + ascii);
}

std::atomic<int> gRewrites{0};

TEST_F(IniFileTest, ASaveOfTheBytesTheFileHoldsLeavesItAsItIs) {
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) {
    ++gRewrites;
    return true;
  });
  const std::string old = "[A]\nk=1\n";
  CIniFile ini = Loaded(old);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  // Cleared so that the count starts afresh when the test is repeated in one process.
  gRewrites = 0;
  ASSERT_NE(ini.Save(), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_EQ(gRewrites.load(), 0);
  // A rename over the target would bring a new inode, so an equal number shows the file was not
  // replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ini.GetInt("A", "k", -1), 1);
  // Changed on disk since the load, or changed here: rewritten.
  Put("[A]\nk=2\n");
  // Nothing was written to the object, but the disk now says k=2: the save has to compare with the
  // file's present bytes, and puts k=1 back.
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), old);
  ini.WriteInt("A", "k", 3);
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), "[A]\nk = 3\n");
  // One rewrite for the change on disk and one for the WriteInt.
  EXPECT_EQ(gRewrites.load(), 2);
}

TEST_F(IniFileTest, InterruptedSaveLeavesTheOldFileWhole) {
  const std::string old = "[A]\nk=1\nm=2\n";
  CIniFile ini = Loaded(old);
  ini.WriteInt("A", "k", 99);
  // False stops the save. It is returned only when the temporary file exists and has contents;
  // otherwise the save would succeed and the check for 0 below would fail.
  atomicfile::SetBeforeRenameHookForTests([](const fs::path& tmp, const fs::path&) {
    // The new contents are complete on disk beside the target when the power goes.
    return !fs::exists(tmp) || fs::file_size(tmp) == 0;
  });
  EXPECT_EQ(ini.Save(), 0);
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(Contents(), old);
  // The one entry is t.ini, so the failed save removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A failed save counts as a failed open: gets give defaults until the next load or save.
  EXPECT_EQ(ini.GetInt("A", "m", -1), -1);
  // The written line outlives the failure: this save stores 99 without a new WriteInt.
  ASSERT_NE(ini.Save(), 0);
  EXPECT_EQ(Contents(), "[A]\nk = 99\nm=2\n");
}

TEST_F(IniFileTest, SaveIntoMissingFolderFails) {
  CIniFile ini;
  ini.SetFileName((dir_ / "no" / "such.ini").string());
  ini.WriteInt("A", "k", 1);
  EXPECT_EQ(ini.Save(), 0);
}

TEST_F(IniFileTest, NumbersIgnoreACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  // Copied at once, because later setlocale calls may overwrite the string the pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* chosen = nullptr;
  for (const char* n : names) {
    // A successful setlocale has already switched the locale, even if its mark is no comma, which
    // is why the skip below restores the previous one.
    if (std::setlocale(LC_ALL, n) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
      chosen = n;
      break;
    }
  }
  if (chosen == nullptr) {
    std::setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a comma decimal mark is installed (scripts/deps generates de_DE.UTF-8)";
  }
  // Sets the C++ global locale as well as the C one, so number conversion through streams would be
  // affected too.
  std::locale::global(std::locale(chosen));
  CIniFile ini = Loaded("[N]\nd=0.25\ne=3,5\n");
  // The results are kept in variables and checked after the locale is restored.
  const double d = ini.GetDouble("N", "d", 0);
  const double e = ini.GetDouble("N", "e", 0);
  const double missing = ini.GetDouble("N", "missing", 1.75);
  ini.WriteDouble("N", "w", 1.5);
  // This call also sets the C locale to "C", so the previous one has to be restored after it, not
  // before.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_DOUBLE_EQ(d, 0.25);
  // Reading "3,5" stops at the comma and gives 3; a reader that followed the locale would give
  // 3.5.
  EXPECT_DOUBLE_EQ(e, 3.0);
  EXPECT_DOUBLE_EQ(missing, 1.75);
  EXPECT_EQ(ini.GetString("N", "w", ""), "1.500000");
}

}  // namespace
