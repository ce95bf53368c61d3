// The log channel's byte layout and both sides of its lock-word protocol.
#include "common/log_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/log_client.h"

namespace {

// The tests read fields at raw byte offsets instead of through the struct's members, so a member
// that moves makes them fail even where the code under test still compiles and agrees with itself.
struct Channel {
  std::unique_ptr<_LOG_MEMSHARE_PARAM> mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  // Lock 0 and count 0 make this a free, empty channel. The zeroed rest lets AllZeroFrom notice a
  // stray write anywhere in the block.
  Channel() { std::memset(mem.get(), 0, sizeof *mem); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(mem.get()); }
  std::int32_t IntAt(std::size_t offset) const {
    std::int32_t v;
    std::memcpy(&v, Bytes() + offset, 4);
    return v;
  }
  bool AllZeroFrom(std::size_t offset) const {
    for (std::size_t i = offset; i < sizeof *mem; ++i) {
      if (Bytes()[i] != 0) return false;
    }
    return true;
  }
};

TEST(LogMemory, RecordsLandAtTheAgreedOffsetsAndDrainInOrder) {
  Channel ch;
  ASSERT_EQ(logmem::TryAppend(*ch.mem, 0x40, "first"), logmem::AppendResult::Appended);
  ASSERT_EQ(logmem::TryAppend(*ch.mem, 0x4000, "second"), logmem::AppendResult::Appended);
  EXPECT_EQ(ch.IntAt(0), 0);  // released
  EXPECT_EQ(ch.IntAt(4), 2);
  // Texts start after the two 4-byte words, one per 1024-byte slot. With 4096 slots the levels
  // begin at 8 + 4096 × 1024 = 4194312, four bytes each.
  EXPECT_STREQ(reinterpret_cast<const char*>(ch.Bytes() + 8), "first");
  EXPECT_STREQ(reinterpret_cast<const char*>(ch.Bytes() + 8 + 1024), "second");
  EXPECT_EQ(ch.IntAt(4194312), 0x40);
  EXPECT_EQ(ch.IntAt(4194312 + 4), 0x4000);

  std::vector<std::pair<int, std::string>> got;
  EXPECT_EQ(
      logmem::TryDrain(*ch.mem, [&](int level, std::string_view text) { got.emplace_back(level, text); }), 2);
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{0x40, "first"}, {0x4000, "second"}}));
  EXPECT_EQ(ch.IntAt(0), 0);
  EXPECT_EQ(ch.IntAt(4), 0);
  // A drain also empties the text slots it has read, besides setting the count back to 0.
  EXPECT_EQ(ch.Bytes()[8], 0);
  EXPECT_EQ(ch.Bytes()[8 + 1024], 0);
}

TEST(LogMemory, AWriterNeverWritesIntoALockedFullOrStaleChannel) {
  struct Case {
    const char* what;
    std::int32_t lock;
    std::int32_t count;
    logmem::AppendResult expected;
    std::int32_t lockAfter;
  };
  // A count of 4096 is the highest valid one and means full; 4097 is already a bad count. Only the
  // Busy case ends with the lock at 1: a writer that finds it taken must not free it, while a
  // refusal on a free lock has to leave it free.
  const Case cases[] = {
      {"locked by the server", 1, 0, logmem::AppendResult::Busy, 1},
      {"full", 0, 4096, logmem::AppendResult::Full, 0},
      {"count past the slots", 0, 4097, logmem::AppendResult::BadCount, 0},
      {"huge count", 0, 1 << 30, logmem::AppendResult::BadCount, 0},
      {"negative count", 0, -1, logmem::AppendResult::BadCount, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch;
    ch.mem->nLock = c.lock;
    ch.mem->nCount = c.count;
    EXPECT_EQ(logmem::TryAppend(*ch.mem, 0x40, "x"), c.expected);
    EXPECT_EQ(ch.mem->nLock, c.lockAfter);
    EXPECT_EQ(ch.mem->nCount, c.count);
    // The check starts at 8 to pass over the lock and count, which the case itself has set.
    EXPECT_TRUE(ch.AllZeroFrom(8));
  }
}

TEST(LogMemory, TextsAreCutAtTheSlotAndAlwaysTerminated) {
  struct Case {
    std::string text;
    std::size_t kept;
  };
  const std::string hanzi = "日";  // three bytes
  // A 1024-byte slot keeps 1023 bytes of text and a terminator. With 1021 bytes before it, a
  // three-byte character would end at 1024, so it is dropped; with 1020 it ends at 1023 and fits.
  const Case cases[] = {
      {std::string(1023, 'a'), 1023},         {std::string(1024, 'b'), 1023}, {std::string(5000, 'c'), 1023},
      {std::string(1021, 'd') + hanzi, 1021},  // a character across the cut goes whole
      {std::string(1020, 'e') + hanzi + "tail", 1023},  // one that ends at the cut stays
      {std::string("before\0after", 12), 6},   // as "%s" copies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    LOG_RECORD rec;
    // The fill holds no zero byte, so strlen can stop inside the slot only at a terminator that
    // CopyLogText wrote.
    std::memset(rec.szLog, 'z', sizeof rec.szLog);
    CopyLogText(rec.szLog, c.text);
    EXPECT_EQ(std::strlen(rec.szLog), c.kept);
    EXPECT_EQ(std::string(rec.szLog), c.text.substr(0, c.kept));

    Channel ch;
    ASSERT_EQ(logmem::TryAppend(*ch.mem, 1, std::string_view(rec.szLog)), logmem::AppendResult::Appended);
    EXPECT_EQ(std::strlen(ch.mem->szLog[0]), c.kept);
    EXPECT_EQ(ch.mem->nLevel[0], 1);
  }
  // Longer input straight into the channel is cut too, and its terminator stays in the slot.
  Channel ch;
  // This marks the neighbouring slot, so that a terminator or text running past slot 0 would
  // overwrite it.
  ch.mem->szLog[1][0] = 'n';
  ASSERT_EQ(logmem::TryAppend(*ch.mem, 1, std::string(3000, 'x')), logmem::AppendResult::Appended);
  EXPECT_EQ(ch.mem->szLog[0][1023], '\0');
  EXPECT_EQ(ch.mem->szLog[1][0], 'n');
}

TEST(LogMemory, TheServerSideWaitsForTheLockAndResetsAStaleCount) {
  Channel ch;
  ch.mem->nLock = 1;
  int handled = 0;
  // The -1 tells a held lock apart from 0, a drain that found nothing to hand over.
  EXPECT_EQ(logmem::TryDrain(*ch.mem, [&](int, std::string_view) { ++handled; }), -1);
  ch.mem->nLock = 0;
  // A count above the 4096 slots cannot be trusted as a number of records, so the drain calls no
  // handler and sets it to 0, which makes the channel usable again.
  ch.mem->nCount = 9999;
  EXPECT_EQ(logmem::TryDrain(*ch.mem, [&](int, std::string_view) { ++handled; }), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(ch.mem->nCount, 0);
  EXPECT_EQ(ch.mem->nLock, 0);
  // An unterminated slot is read to its end, not past it.
  std::memset(ch.mem->szLog[0], 'u', 1024);
  // Without this byte a read past slot 0 could stop at a zero right behind it and still report
  // 1024.
  ch.mem->szLog[1][0] = 'v';
  ch.mem->nCount = 1;
  std::size_t length = 0;
  EXPECT_EQ(logmem::TryDrain(*ch.mem, [&](int, std::string_view t) { length = t.size(); }), 1);
  EXPECT_EQ(length, 1024u);
}

}  // namespace
