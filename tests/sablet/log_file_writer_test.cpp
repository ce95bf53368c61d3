// The log server's writer and drain in-process, as one table: the channel table, the size and
// free-space rules and the line form with an injected free-space probe and clock; then the drain's
// refusals (a stale lock word, a bad count).
#include "tools/Sablet/log_file_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sablet_fixture.h"
#include "tools/Sablet/log_drain.h"

namespace {

namespace fs = std::filesystem;
using sablettest::DecodeLog;
using sablettest::ReadBytes;

class LogFileWriterTest : public ::testing::Test {
 protected:
  LogFileWriterTest() {
    writer_.SetMask(kLogServerChannelMask);
    writer_.SetEnabled(1);
    writer_.SetFreeSpaceProbe(
        [this](const fs::path&) { return std::optional<std::uint64_t>(freeMiB_ * 0x100000); });
    writer_.SetLocalClock([] {
      platform::LocalTime t;
      t.year = 2024, t.month = 3, t.day = 5, t.hour = 7, t.minute = 8, t.second = 9;
      return t;
    });
  }
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_ / "Log"))
      names.push_back(e.path().filename().string());
    return names;
  }

  testsupport::TempProgramFolder folder_;
  std::uint64_t freeMiB_ = 500;
  CLogFileWriter writer_;
};

TEST_F(LogFileWriterTest, RecordsFollowTheChannelTableAndTheFileRules) {
  constexpr char kLine[] = "\r\n2024年03月05日07:08:09 abc";
  const std::uint64_t line = sizeof kLine - 1;
  struct Case {
    const char* what;
    std::uint32_t channel;
    const char* text;
    std::uint64_t freeMiB;
    std::optional<std::uint64_t> existing;  // bytes of the channel's file before the record
    const char* file;                       // the file written, or null: nothing written anywhere
    std::uint64_t sizeAfter;
  };
  const Case cases[] = {
      {"0x1000 goes to logReadData.txt", 0x1000, "abc", 500, {}, "logReadData.txt", line},
      {"every written channel has its file", 0x8000, "abc", 500, {}, "historySablet.txt", line},
      {"0x400 is masked off", 0x400, "abc", 500, {}, nullptr, 0},
      {"0x200 is masked off", 0x200, "abc", 500, {}, nullptr, 0},
      {"0x100 has no file", 0x100, "abc", 500, {}, nullptr, 0},
      {"two bits", 0x3, "abc", 500, {}, nullptr, 0},
      {"a bit above 0x8000", 0x10000, "abc", 500, {}, nullptr, 0},
      {"a bit outside the mask", 0x100000, "abc", 500, {}, nullptr, 0},
      {"no channel", 0, "abc", 500, {}, nullptr, 0},
      {"empty text", 0x1, "", 500, {}, nullptr, 0},
      {"a file of exactly 0x3200000 bytes is appended to", 0x1, "abc", 500, 0x3200000, "log.txt",
       0x3200000 + line},
      {"one byte more and it is deleted first", 0x1, "abc", 500, 0x3200001, "log.txt", line},
      {"499 MiB free: dropped", 0x1, "abc", 499, {}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "Log");
    fs::create_directories(folder_ / "Log");
    const std::string file = c.file ? c.file : "log.txt";
    if (c.existing) {
      std::ofstream(folder_ / "Log" / file).close();
      fs::resize_file(folder_ / "Log" / file, *c.existing);
    }
    freeMiB_ = c.freeMiB;
    writer_.WriteRecord(c.channel, c.text);
    if (c.file == nullptr) {
      EXPECT_EQ(LogFiles(), (c.existing ? std::vector<std::string>{file} : std::vector<std::string>{}));
      continue;
    }
    EXPECT_EQ(LogFiles(), std::vector<std::string>{c.file});
    const fs::path path = folder_ / "Log" / c.file;
    ASSERT_EQ(fs::file_size(path), c.sizeAfter);
    // The write is stored with the first two bytes plain and every later one inverted.
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(c.sizeAfter - line));
    std::string stored(line, '\0');
    in.read(stored.data(), static_cast<std::streamsize>(line));
    EXPECT_EQ(stored.substr(0, 2), "\r\n");
    EXPECT_EQ(static_cast<unsigned char>(stored[2]), 0xFFu - '2');
    EXPECT_EQ(DecodeLog(stored), std::vector<std::string>{"2024年03月05日07:08:09 abc"});
  }

  // Disabled (as constructed), the writer writes nothing; the table's written rows are the mask.
  fs::remove_all(folder_ / "Log");
  fs::create_directories(folder_ / "Log");
  writer_.SetEnabled(0);
  writer_.WriteRecord(0x1, "abc");
  EXPECT_TRUE(LogFiles().empty());
  for (const LogChannelEntry& e : LogChannelTable()) {
    EXPECT_EQ((kLogServerChannelMask & e.nChannel) != 0, e.bWritten) << e.szFileName;
    EXPECT_EQ(CLogFileWriter::ChannelFileName(e.nChannel), e.szFileName);
    EXPECT_EQ(1u << CLogFileWriter::ChannelIndex(e.nChannel), e.nChannel);
  }
}

TEST_F(LogFileWriterTest, SuccessiveLinesOfAFileDecodeOneByOne) {
  fs::remove_all(folder_ / "Log");  // removed while the server runs: made again
  writer_.WriteRecord(0x40, "打印数据 1");
  writer_.WriteRecord(0x40, std::string(1023, 'x'));
  writer_.WriteRecord(0x1, "elsewhere");
  EXPECT_EQ(DecodeLog(ReadBytes(folder_ / "Log/datalog.txt")),
            (std::vector<std::string>{"2024年03月05日07:08:09 打印数据 1",
                                      "2024年03月05日07:08:09 " + std::string(1023, 'x')}));
}

TEST_F(LogFileWriterTest, TheDrainTakesAStaleLockAndRefusesABadCount) {
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  std::vector<std::pair<std::uint32_t, std::string>> got;
  const LogRecordSink sink = [&](std::uint32_t channel, std::string_view text) {
    got.emplace_back(channel, text);
  };
  auto place = [&](std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      std::snprintf(mem->szLog[i], LOG_TEXT_SIZE, "record %d", i);
      mem->nLevel[i] = 0x1 << i;
    }
    mem->nCount = n;
  };

  // A writer that died holding the lock word: held through 3 s of ticks, then reset and drained.
  place(3);
  mem->nLock = 1;
  StaleLockWatch watch;
  for (std::uint32_t now : {1000u, 1100u, 2500u, 3999u}) {
    const DrainReport r = DrainLogChannel(*mem, sink, watch, now);
    EXPECT_TRUE(r.bBusy) << now;
    EXPECT_FALSE(r.bStaleReset);
  }
  DrainReport r = DrainLogChannel(*mem, sink, watch, 4000);
  EXPECT_TRUE(r.bStaleReset);
  EXPECT_EQ(r.nRecords, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (std::pair<std::uint32_t, std::string>{0x4, "record 2"}));
  EXPECT_EQ(mem->nLock, 0);
  EXPECT_EQ(mem->nCount, 0);
  EXPECT_EQ(mem->szLog[0][0], '\0');

  // A lock word held by live writers now and then is never taken: each free tick starts the count anew.
  got.clear();
  place(1);
  mem->nLock = 1;
  EXPECT_TRUE(DrainLogChannel(*mem, sink, watch, 10000).bBusy);
  mem->nLock = 0;
  EXPECT_EQ(DrainLogChannel(*mem, sink, watch, 12000).nRecords, 1);
  mem->nLock = 1;
  EXPECT_TRUE(DrainLogChannel(*mem, sink, watch, 14000).bBusy);
  EXPECT_TRUE(DrainLogChannel(*mem, sink, watch, 16999).bBusy);
  mem->nLock = 0;

  // A count no writer can have made: nothing read, the count reset, the report says so.
  for (std::int32_t bad : {5000, -1}) {
    got.clear();
    place(4);
    mem->nCount = bad;
    r = DrainLogChannel(*mem, sink, watch, 20000);
    EXPECT_TRUE(r.bBadCount) << bad;
    EXPECT_EQ(r.nCount, bad);
    EXPECT_EQ(r.nRecords, 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(mem->nCount, 0);
    EXPECT_EQ(mem->nLock, 0);
  }

  // The same drain over bytes (the fuzz targets' form): short input is an empty channel.
  got.clear();
  place(2);
  mem->nLock = 1;
  EXPECT_EQ(DrainLogMemoryBytes(reinterpret_cast<const std::uint8_t*>(mem.get()), sizeof *mem, sink), 2);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(DrainLogMemoryBytes(reinterpret_cast<const std::uint8_t*>(mem.get()), 4, sink), 0);
}

}  // namespace
