// The pass ring: full, empty and crossing conditions, waits released by the other side or a cancel,
// in-place reads and writes, restart, the refusals, and two threads moving random blocks and more
// than 4 GiB through it.
#include "dataproc/buffer_pool_manager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "fakes/fake_log.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// An empty ring of size bytes whose positions stand at pos.
void EmptyAt(CBufferPoolManager& ring, std::uint32_t size, std::uint32_t pos) {
  ASSERT_EQ(ring.Init(size), 1);
  const std::vector<std::uint8_t> lead(pos);
  ASSERT_EQ(ring.DataWrite(lead.data(), pos), 1);
  CBufferPoolManager::InPlace view;
  ASSERT_EQ(ring.DataPeek(pos, view), 1);
  ring.DataRelease(pos);
}

// A call that must still be waiting after a while.
template <class T>
bool StillWaiting(std::future<T>& f) {
  return f.wait_for(150ms) == std::future_status::timeout;
}

TEST(BufferPoolManager, FillsExactlyToCapacityAndWaitsWhenFull) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(64), 1);
  const auto all = Bytes(64, 1);
  ASSERT_EQ(ring.DataWrite(all.data(), 64), 1);
  EXPECT_EQ(ring.GetDataLen(), 64u);
  EXPECT_EQ(ring.GetWritePos(), ring.GetReadPos());

  const std::uint8_t one = 0xAB;
  auto writer = std::async(std::launch::async, [&] { return ring.DataWrite(&one, 1); });
  EXPECT_TRUE(StillWaiting(writer));

  std::vector<std::uint8_t> back(64);
  ASSERT_EQ(ring.DataRead(back.data(), 64), 1);
  EXPECT_EQ(back, all);
  EXPECT_EQ(writer.get(), 1);
  std::uint8_t got = 0;
  ASSERT_EQ(ring.DataRead(&got, 1), 1);
  EXPECT_EQ(got, one);
  EXPECT_EQ(ring.GetWriteDataCount(), 65u);
  EXPECT_EQ(ring.GetReadDataCount(), 65u);
}

TEST(BufferPoolManager, WriteJustShortOfTheEndDoesNotWrap) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(64), 1);
  const auto data = Bytes(63, 0);
  ASSERT_EQ(ring.DataWrite(data.data(), 63), 1);
  EXPECT_EQ(ring.GetWritePos(), 63u);
}

// Small blocks, and pass-sized ones (written with streaming stores) crossing at an odd place.
TEST(BufferPoolManager, WriteAndReadAcrossTheEndArriveWhole) {
  struct Case {
    std::uint32_t ring, lead, crossing;
  };
  for (const Case c : {Case{100, 70, 50}, Case{(10u << 20) + 3, 7u << 20, 5u << 20}}) {
    SCOPED_TRACE(c.ring);
    CBufferPoolManager ring;
    ASSERT_EQ(ring.Init(c.ring), 1);
    std::vector<std::uint8_t> scratch(c.lead);
    const auto lead = Bytes(c.lead, 0);
    ASSERT_EQ(ring.DataWrite(lead.data(), c.lead), 1);
    ASSERT_EQ(ring.DataRead(scratch.data(), c.lead), 1);

    const auto crossing = Bytes(c.crossing, 100);  // to the end, then on from the start
    ASSERT_EQ(ring.DataWrite(crossing.data(), c.crossing), 1);
    const std::uint32_t end = c.lead + c.crossing - c.ring;
    EXPECT_EQ(ring.GetWritePos(), end);
    std::vector<std::uint8_t> back(c.crossing);
    ASSERT_EQ(ring.DataRead(back.data(), c.crossing), 1);
    EXPECT_TRUE(back == crossing);
    EXPECT_EQ(ring.GetReadPos(), end);
    EXPECT_EQ(ring.GetDataLen(), 0u);
  }
}

// A peek shows the bytes where they lie, across the end in two pieces, and holds their room and the
// read side until it is released; a retired ring's storage serves the next ring of its size.
TEST(BufferPoolManager, APeekHoldsItsBytesInPlaceUntilReleased) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(100), 1);
  std::vector<std::uint8_t> scratch(70);
  ASSERT_EQ(ring.DataWrite(scratch.data(), 70), 1);
  ASSERT_EQ(ring.DataRead(scratch.data(), 70), 1);
  const auto crossing = Bytes(50, 100);
  ASSERT_EQ(ring.DataWrite(crossing.data(), 50), 1);

  CBufferPoolManager::InPlace view;
  ASSERT_EQ(ring.DataPeek(50, view), 1);
  ASSERT_EQ(view.firstLength, 30u);
  std::vector<std::uint8_t> seen(50);
  view.CopyTo(seen.data(), 50);
  EXPECT_EQ(seen, crossing);
  EXPECT_EQ(ring.GetReadDataCount(), 70u);
  CBufferPoolManager::InPlace again;
  EXPECT_EQ(ring.DataPeek(1, again), 0);
  const auto more = Bytes(51, 7);
  auto writer = std::async(std::launch::async, [&] { return ring.DataWrite(more.data(), 51); });
  EXPECT_TRUE(StillWaiting(writer));
  ring.DataRelease(50);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(ring.GetReadDataCount(), 120u);
  std::vector<std::uint8_t> back(51);
  ASSERT_EQ(ring.DataRead(back.data(), 51), 1);
  EXPECT_EQ(back, more);

  ASSERT_EQ(ring.DataWrite(crossing.data(), 10), 1);
  ASSERT_EQ(ring.DataPeek(10, view), 1);
  const std::uint8_t* storage = view.first - ring.GetReadPos();
  ring.DataRelease(10);
  ring.Retire();
  EXPECT_EQ(ring.GetPoolSize(), 0u);
  ASSERT_EQ(ring.Init(100), 1);
  ASSERT_EQ(ring.DataWrite(crossing.data(), 10), 1);
  ASSERT_EQ(ring.DataPeek(10, view), 1);
  EXPECT_EQ(view.first, storage);
  EXPECT_EQ(ring.GetReadDataCount(), 0u);
  ring.DataRelease(10);
}

// A reservation waits for its room, lies where the next write would, and holds the write side until
// its commit, which makes exactly the committed bytes readable after the earlier ones. One that would
// cross the end answers so at once, even with no room either.
TEST(BufferPoolManager, AReservationWaitsForRoomAndACommitPublishesItInOrder) {
  using R = CBufferPoolManager::Reservation;
  CBufferPoolManager ring;
  EmptyAt(ring, 100, 70);
  std::vector<std::uint8_t> scratch(10);
  const auto held = Bytes(70, 1);  // 30 to the end, 40 from the start: the write position is 40
  ASSERT_EQ(ring.DataWrite(held.data(), 70), 1);

  std::uint8_t* at = nullptr;
  EXPECT_EQ(ring.DataReserve(61, at), R::kWraps);
  EXPECT_EQ(at, nullptr);
  auto reserve = std::async(std::launch::async, [&] { return ring.DataReserve(40, at); });
  EXPECT_TRUE(StillWaiting(reserve));  // 30 bytes free
  ASSERT_EQ(ring.DataRead(scratch.data(), 10), 1);
  ASSERT_EQ(reserve.get(), R::kHeld);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(ring.GetWriteDataCount(), 140u);  // nothing readable yet

  std::uint8_t* again = nullptr;
  EXPECT_EQ(ring.DataReserve(1, again), R::kRefused);
  const std::uint8_t one = 0xCD;
  auto writer = std::async(std::launch::async, [&] { return ring.DataWrite(&one, 1); });
  EXPECT_TRUE(StillWaiting(writer));  // the write side is the reservation's
  const auto mine = Bytes(40, 200);
  std::memcpy(at, mine.data(), 40);
  ring.DataCommit(25);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(ring.GetWriteDataCount(), 166u);

  CBufferPoolManager::InPlace view;
  ASSERT_EQ(ring.DataPeek(86, view), 1);
  std::vector<std::uint8_t> seen(86);
  view.CopyTo(seen.data(), 86);
  std::vector<std::uint8_t> want(held.begin() + 10, held.end());
  want.insert(want.end(), mine.begin(), mine.begin() + 25);
  want.push_back(one);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(at, view.second + 40);  // the reservation lay in the ring's storage, at 40
  ring.DataRelease(86);
  EXPECT_EQ(ring.GetDataLen(), 0u);
}

// A cancel ends a reservation that waits and answers new ones at once; storage that a held
// reservation is written into stays until its commit.
TEST(BufferPoolManager, AReservationEndsOnCancelAndItsStorageOutlastsIt) {
  using R = CBufferPoolManager::Reservation;
  CBufferPoolManager ring;
  EmptyAt(ring, 10, 6);
  std::vector<std::uint8_t> scratch(8);
  ASSERT_EQ(ring.DataWrite(scratch.data(), 8), 1);  // the write position is 4, 2 bytes free
  std::uint8_t* at = scratch.data();
  auto reserve = std::async(std::launch::async, [&] { return ring.DataReserve(3, at); });
  EXPECT_TRUE(StillWaiting(reserve));
  ring.Cancel();
  ASSERT_EQ(reserve.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(reserve.get(), R::kCancelled);
  EXPECT_EQ(at, nullptr);
  EXPECT_EQ(ring.DataReserve(1, at), R::kCancelled);
  EXPECT_EQ(ring.GetWriteDataCount(), 14u);

  ring.Restart();
  ASSERT_EQ(ring.DataReserve(10, at), R::kHeld);
  auto uninit = std::async(std::launch::async, [&] { ring.UnInit(); });
  EXPECT_TRUE(StillWaiting(uninit));
  std::memset(at, 0x5A, 10);
  ring.DataCommit(10);
  ASSERT_EQ(uninit.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(ring.GetPoolSize(), 0u);
}

TEST(BufferPoolManager, ReadWaitsUntilAWriteSuppliesTheBytes) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(100), 1);
  const auto first = Bytes(10, 1), second = Bytes(30, 11);
  ASSERT_EQ(ring.DataWrite(first.data(), 10), 1);
  std::vector<std::uint8_t> back(40);
  auto reader = std::async(std::launch::async, [&] { return ring.DataRead(back.data(), 40); });
  EXPECT_TRUE(StillWaiting(reader));
  ASSERT_EQ(ring.DataWrite(second.data(), 30), 1);
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(back, Bytes(40, 1));
}

TEST(BufferPoolManager, CancelReleasesAWaitingReaderAndWriter) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(10), 1);
  const auto held = Bytes(5, 1);
  ASSERT_EQ(ring.DataWrite(held.data(), 5), 1);
  // 5 bytes held, 5 free: a read of 8 and a write of 8 both wait.
  std::vector<std::uint8_t> dest(8, 0xEE);
  const auto more = Bytes(8, 50);
  auto reader = std::async(std::launch::async, [&] { return ring.DataRead(dest.data(), 8); });
  auto writer = std::async(std::launch::async, [&] { return ring.DataWrite(more.data(), 8); });
  EXPECT_TRUE(StillWaiting(reader));
  EXPECT_TRUE(StillWaiting(writer));

  const auto start = std::chrono::steady_clock::now();
  ring.Cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // a hang guard, not a timing check
  ASSERT_EQ(reader.wait_for(1s), std::future_status::ready);
  ASSERT_EQ(writer.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(reader.get(), 0);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(dest, std::vector<std::uint8_t>(8, 0xEE));
  EXPECT_EQ(ring.GetDataLen(), 5u);
  EXPECT_EQ(ring.GetWriteDataCount(), 5u);

  // New calls end at once.
  std::uint8_t b = 0;
  EXPECT_EQ(ring.DataWrite(&b, 1), 1);
  EXPECT_EQ(ring.DataRead(&b, 1), 0);
  EXPECT_EQ(ring.GetWriteDataCount(), 5u);
}

TEST(BufferPoolManager, RestartDiscardsHeldBytesAndStartsTheTotalsAgain) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(16), 1);
  const auto data = Bytes(12, 1);
  ASSERT_EQ(ring.DataWrite(data.data(), 12), 1);
  std::uint8_t scratch[4];
  ASSERT_EQ(ring.DataRead(scratch, 4), 1);
  ring.Cancel();

  ring.Restart();
  EXPECT_FALSE(ring.IsCancelled());
  EXPECT_EQ(ring.GetDataLen(), 0u);
  EXPECT_EQ(ring.GetWritePos(), 0u);
  EXPECT_EQ(ring.GetReadPos(), 0u);
  EXPECT_EQ(ring.GetWriteDataCount(), 0u);
  EXPECT_EQ(ring.GetReadDataCount(), 0u);

  // The full capacity is usable again and what comes out is what went in after the restart.
  const auto fresh = Bytes(16, 100);
  ASSERT_EQ(ring.DataWrite(fresh.data(), 16), 1);
  std::vector<std::uint8_t> back(16);
  ASSERT_EQ(ring.DataRead(back.data(), 16), 1);
  EXPECT_EQ(back, fresh);
}

TEST(BufferPoolManager, RefusesWhatItCannotDoAndLogsIt) {
  dpfakes::FakeLog log;
  std::uint8_t buf[32] = {};

  CBufferPoolManager never;  // no Init
  never.SetLogger(&log);
  EXPECT_EQ(never.DataWrite(buf, 1), 0);
  EXPECT_EQ(never.DataRead(buf, 1), 0);

  CBufferPoolManager ring;
  ring.SetLogger(&log);
  EXPECT_EQ(ring.Init(0), 0);
  EXPECT_EQ(ring.Init(std::uint64_t{1} << 32), 0);  // 4 GiB
  EXPECT_EQ(ring.GetPoolSize(), 0u);
  EXPECT_EQ(ring.DataWrite(buf, 1), 0);  // a refused Init leaves the ring unusable

  ASSERT_EQ(ring.Init(16), 1);
  EXPECT_EQ(ring.DataWrite(buf, 17), 0);  // longer than the ring: would wait for ever
  EXPECT_EQ(ring.DataRead(buf, 17), 0);
  EXPECT_EQ(ring.DataWrite(nullptr, 4), 0);
  EXPECT_EQ(ring.GetWriteDataCount(), 0u);
  EXPECT_EQ(ring.DataWrite(buf, 0), 1);  // an empty block is fine
  std::uint8_t* at = nullptr;
  EXPECT_EQ(ring.DataReserve(17, at), CBufferPoolManager::Reservation::kRefused);
  EXPECT_EQ(ring.DataReserve(0, at), CBufferPoolManager::Reservation::kRefused);
  EXPECT_EQ(never.DataReserve(1, at), CBufferPoolManager::Reservation::kRefused);
  EXPECT_EQ(at, nullptr);

  const auto lines = log.Lines();
  EXPECT_EQ(lines.size(), 11u);
  for (const auto& [level, text] : lines) {
    EXPECT_EQ(level, 0x40);
    EXPECT_NE(text.find("CBufferPoolManager"), std::string::npos) << text;
  }
  ring.UnInit();
  EXPECT_EQ(ring.GetPoolSize(), 0u);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child process limited to 1 GiB of address space: 0 when a 3 GiB Init fails cleanly.
int InitUnderAddressLimit() {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = std::uint64_t{1} << 30;
  ::setrlimit(RLIMIT_AS, &limit);
  CBufferPoolManager ring;
  const int init = ring.Init(std::uint64_t{3} << 30);
  std::uint8_t b = 0;
  return init == 0 && ring.DataWrite(&b, 1) == 0 ? 0 : 1;
}
#endif

TEST(BufferPoolManager, InitReportsAnAllocationThatFails) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit does not combine with the sanitizers' shadow memory";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(::_exit(InitUnderAddressLimit()), ::testing::ExitedWithCode(0), "");
#endif
}

// Writer and reader with independent random sizes: every byte arrives once, in order. A write and a
// read together never ask for more than the capacity (else each would wait for the other).
TEST(BufferPoolManager, TwoThreadsWithRandomBlockSizesKeepEveryByte) {
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(4099), 1);  // odd size: wraps land everywhere
  constexpr std::uint64_t kTotal = 8u << 20;
  std::vector<std::uint8_t> source(kTotal);
  std::mt19937 gen(7);
  for (auto& b : source) b = static_cast<std::uint8_t>(gen());

  auto writer = std::async(std::launch::async, [&] {
    std::mt19937 sizes(1);
    std::uint64_t done = 0;
    while (done < kTotal) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizes() % 2049 + 1, kTotal - done));
      if (ring.DataWrite(source.data() + done, n) != 1) return false;
      done += n;
    }
    return true;
  });
  std::vector<std::uint8_t> sink(kTotal);
  std::mt19937 sizes(2);
  std::uint64_t done = 0;
  while (done < kTotal) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizes() % 2050 + 1, kTotal - done));
    ASSERT_EQ(ring.DataRead(sink.data() + done, n), 1);
    done += n;
  }
  EXPECT_TRUE(writer.get());
  EXPECT_TRUE(sink == source);
  EXPECT_EQ(ring.GetWriteDataCount(), kTotal);
  EXPECT_EQ(ring.GetReadDataCount(), kTotal);
}

// Large blocks past 2^32 bytes in total: the 64-bit totals keep counting and every block arrives.
TEST(BufferPoolManager, TotalsKeepCountingPastFourGiB) {
  constexpr std::uint32_t kBlock = 16u << 20;
  constexpr std::uint64_t kBlocks = ((std::uint64_t{1} << 32) / kBlock) + 8;  // 4.125 GiB
  CBufferPoolManager ring;
  ASSERT_EQ(ring.Init(std::uint64_t{48} << 20), 1);  // not a multiple of the block: blocks cross the end

  auto writer = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> block(kBlock);
    for (std::uint64_t i = 0; i < kBlocks; ++i) {
      std::memcpy(block.data(), &i, sizeof i);
      std::memcpy(block.data() + kBlock - sizeof i, &i, sizeof i);
      if (ring.DataWrite(block.data(), kBlock) != 1) return false;
      const std::uint64_t held = ring.GetWriteDataCount() - ring.GetReadDataCount();
      if (held > (std::uint64_t{48} << 20)) return false;
    }
    return true;
  });
  std::vector<std::uint8_t> block(kBlock);
  std::uint64_t bad = 0;
  for (std::uint64_t i = 0; i < kBlocks; ++i) {
    ASSERT_EQ(ring.DataRead(block.data(), kBlock), 1);
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, block.data(), sizeof head);
    std::memcpy(&tail, block.data() + kBlock - sizeof tail, sizeof tail);
    if (head != i || tail != i) ++bad;
  }
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(ring.GetWriteDataCount(), kBlocks * kBlock);
  EXPECT_GT(ring.GetReadDataCount(), std::uint64_t{1} << 32);
  EXPECT_EQ(ring.GetWriteDataCount() - ring.GetReadDataCount(), ring.GetDataLen());
}

}  // namespace
