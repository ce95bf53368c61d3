// The pass rings and their blocks: the record's ring form byte for byte, the BEGIN record, where the
// board places each data block, a pass laid out in the ring, and when the writers and readers act or
// give up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane_fixture.h"
#include "dataproc/board_ring_address.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/pass_record_form.h"

namespace {

using corvane::job::RingRead;

// Blanks only group the digits: they are dropped first, so a field may end one string literal and
// the next literal carry on without a gap. Pairs of digits then become bytes in reading order,
// "9cffffff" giving 9c ff ff ff. A single digit left at the end is ignored, which is why the
// caller checks the golden size.
std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The fixture gives the tests a printer object with 8 channels, a record ring, a 1 MiB data ring
// and the printing status. Tests that need another ring size call Init again, which also starts
// the ring's byte counts from zero.
class PassRingsTest : public corvanetest::CorvaneTest {
 protected:
  // The record's size depends on this count: 86 fixed bytes and 4 for a channel make 86 + 4 * 8 =
  // 118, and the 8-byte block header brings a block to 126.
  static constexpr std::uint32_t kChannels = 8;

  void SetUp() override {
    ReadConfiguration();
    Poc().stPocPrintParam.stVersionManagerParam.dwChannelCount = kChannels;
    ASSERT_EQ(Poc().m_PassParamPool.Init(corvane::job::kPassRecordRingBytes), 1);
    ASSERT_EQ(Poc().m_PassDataPool.Init(1 << 20), 1);
    // Writers and readers give up at once in a stopped state, so without this status the block
    // calls in the tests would return 0 or kStopped.
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  }

  // One record with every field and channel shift distinct.
  static __PARAMS_PASS_INFO Sample(std::int32_t* shifts) {
    __PARAMS_PASS_INFO r;
    r.nPassIndex = 1;
    r.nSubBlock = 2;
    r.nCommand = COMMAND_PRINT;
    // Four different bytes make the byte order visible: the ring must hold 04 03 02 01.
    r.nDataStartOptic = 0x01020304;
    r.nFireLen = 5;
    r.nPrintOriginPulse = -1;
    r.nPrintEndPulse = 7;
    r.nRunOriginPulse = 8;
    r.nRunEndPulse = 9;
    r.bStartAtZero = 1;
    r.dbYOffsetPulse = 1.5;
    r.wDirection = -2;
    r.nJobDirectionMode = 2;
    r.bOneDirection = 0;
    r.bYMove = 1;
    r.nDataLength = 0x1000;
    r.nDoneCopies = 3;
    r.nYMovePulse = -100;
    r.dwBoardAddress = 0x08000010;
    r.bContinuePass = 1;
    r.nPrintColor = 3;
    // The values cover zero, a negative number, one that needs the second byte (256) and the
    // largest positive one, so a wrong width, sign or byte order shows in the golden bytes.
    const std::int32_t values[kChannels] = {0, 1, -1, 256, 7, 8, 9, 0x7fffffff};
    std::memcpy(shifts, values, sizeof values);
    // The record only points at the caller's array. That array must outlive the record and have
    // room for kChannels values.
    r.nChannelShift = shifts;
    return r;
  }
};

TEST_F(PassRingsTest, AnEightChannelRecordBlockInItsRingForm) {
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.GetSizeParamsPassInfo(), 118);
  std::int32_t shifts[kChannels];
  const __PARAMS_PASS_INFO record = Sample(shifts);
  ASSERT_EQ(poc.POCWritePassParamBlock(&record, corvane::job::kPassRecordRingBytes), 1);
  // Numbers are little-endian and packed without padding: -100 is 9cffffff and 1.5 is
  // 000000000000f83f. wDirection takes two bytes at offset 48 of the record, so the fields after
  // it start at offset 50, off the four-byte grid.
  const std::vector<std::uint8_t> golden =
      Hex("11110000 76000000"                                                        // header: magic, 118
          "01000000 02000000 02000000 04030201 05000000 ffffffff 07000000 08000000"  // to nRunOriginPulse
          "09000000 01000000 000000000000f83f feff"                                  // to wDirection
          "02000000 00000000 01000000 00100000 03000000 9cffffff 10000008 01000000 03000000"
          "00000000 01000000 ffffffff 00010000 07000000 08000000 09000000 ffffff7f");  // channel shifts
  ASSERT_EQ(golden.size(), 8u + 118u);
  ASSERT_EQ(poc.m_PassParamPool.GetWriteDataCount(), golden.size());
  std::vector<std::uint8_t> bytes(golden.size());
  // Taking the raw bytes out also empties the ring, so the block written next is the one the
  // record reader meets.
  ASSERT_EQ(poc.m_PassParamPool.DataRead(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 1);
  EXPECT_EQ(bytes, golden);

  // And back, field by field.
  ASSERT_EQ(poc.POCWritePassParamBlock(&record, corvane::job::kPassRecordRingBytes), 1);
  std::int32_t back[kChannels] = {};
  __PARAMS_PASS_INFO read;
  read.nChannelShift = back;
  ASSERT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kRead);
  // The two records hold different shift pointers, so their encoded forms are compared instead.
  // The encoding follows the pointers and takes in the shift values too.
  EXPECT_EQ(corvane::job::EncodePassInfo(read, kChannels), corvane::job::EncodePassInfo(record, kChannels));
  // The reader must fill the array it was given and leave the pointer alone; otherwise the
  // comparison above could pass on some other storage.
  EXPECT_EQ(read.nChannelShift, back);
}

TEST_F(PassRingsTest, TheBeginRecordByFlashTankMode) {
  CCorvanePoc& poc = Poc();
  poc.dbXStartPosition = 30;
  poc.nPassCounts.store(6);
  struct Row {
    int mode;
    double originMM, endMM;
  };
  // FCB start 100, edge 120, width 500, back end 900, X start 30.
  for (const Row r : {Row{0, 30, 530}, Row{1, 100, 620}, Row{2, 30, 900}, Row{3, 30, 530}}) {
    SCOPED_TRACE(r.mode);
    poc.nFlashTankMode = r.mode;
    std::int32_t shifts[kChannels];
    __PARAMS_PASS_INFO record = Sample(shifts);  // a reused record: cleared first
    // Direction 2 must report 0 through oneDirection and direction 1 must report 1. Direction 1
    // comes last, so its record is the second in the ring.
    for (const int direction : {2, 1}) {
      int oneDirection = 0;
      ASSERT_EQ(poc.POCGenerateBeginPrintingParameters(&record, 100, 120, 500.0, 900, 1, direction,
                                                       corvane::job::kPassRecordRingBytes, &oneDirection),
                1);
      EXPECT_EQ(oneDirection, direction == 2 ? 0 : 1);
    }
    // The shifts start at -5 so that the zeros expected below can only come from the ring.
    std::int32_t back[kChannels] = {-5, -5, -5, -5, -5, -5, -5, -5};
    __PARAMS_PASS_INFO read;
    read.nChannelShift = back;
    // Two records were written in this round. Reading both leaves the direction 1 record in read
    // and empties the ring for the next mode.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kRead);
    // Fields not set here keep their initial values. Leftovers of Sample, such as its data length
    // or channel shifts, would therefore make the comparison fail.
    __PARAMS_PASS_INFO expected;
    expected.nPassIndex = 6;
    expected.nCommand = COMMAND_BEGIN;
    expected.nPrintOriginPulse = poc.POCXMMtoPulse(r.originMM);
    expected.nPrintEndPulse = poc.POCXMMtoPulse(r.endMM);
    expected.wDirection = 1;
    expected.nJobDirectionMode = 1;
    EXPECT_EQ(corvane::job::EncodePassInfo(read, kChannels),
              corvane::job::EncodePassInfo(expected, kChannels));
    // Guards the comparison itself: if the conversion gave the same pulse for both ends, swapped
    // or lost positions would go unseen.
    EXPECT_NE(expected.nPrintOriginPulse, expected.nPrintEndPulse);
  }
}

TEST_F(PassRingsTest, BoardAddressesWrapAtTheBoardRing) {
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.nHardWareMemorySizeMultiple = 2;  // a 256 MiB board ring
  // 8 MiB is already a whole number of transfer units, so no zeros are added and a block takes
  // exactly 8 MiB + 16 bytes of the ring.
  constexpr std::uint32_t kBlock = 8u << 20;
  constexpr std::uint64_t kRing = 24u << 20;  // the pass-data ring: three blocks and their headers
  ASSERT_EQ(poc.m_PassDataPool.Init(kRing), 1);
  const std::vector<std::uint8_t> block(kBlock, 0x5A);
  std::vector<std::uint8_t> back(kBlock);
  bool differsFromRing = false, differsFromMask = false, wrapped = false;
  // 34 blocks are enough to pass 256 MiB. Block 32 starts at 32 * (8388608 + 16) = 268435968,
  // which is 512 bytes past the board ring's end, so its address is 512.
  for (std::uint64_t k = 0; k < 34; ++k) {
    poc.nPassCounts.store(static_cast<std::int32_t>(k));
    const std::uint64_t before = k * (kBlock + sizeof(__PASS_DATA_HEADER));
    std::uint32_t address = 0;
    ASSERT_EQ(poc.POCWritePassDataBlock(block.data(), kBlock, &address), 1) << k;
    const std::uint64_t expected = before % (256u << 20);
    EXPECT_EQ(address, expected) << k;
    // These flags show that the run can tell the right wrap from two near misses. Block 3 starts
    // at 25165872, which is 48 in the 24 MiB ring but stays 25165872 on the board. Block 16 starts
    // at 134217984, which a 128 MiB mask would turn into 256.
    differsFromRing |= address != before % kRing;
    differsFromMask |= address != (before & 0x7FFFFFF);
    wrapped |= expected < before;

    __PASS_DATA_HEADER header;
    ASSERT_EQ(poc.POCReadPassDataBlock(&header, back.data(), kBlock, nullptr), RingRead::kRead);
    EXPECT_EQ(header.dwPassNumber, k);
    EXPECT_EQ(header.dwBoardAddress, address);
    EXPECT_EQ(header.dwLength, kBlock);
    // Space comes back only when the printed count moves on, not when a block is read. Without
    // this the third write would need 48 bytes more than the 24 MiB ring has and would wait
    // without end.
    poc.m_ullPrintedDataBytes.store(poc.m_PassDataPool.GetReadDataCount());
  }
  EXPECT_EQ(back, block);
  EXPECT_TRUE(differsFromRing);
  EXPECT_TRUE(differsFromMask);
  EXPECT_TRUE(wrapped);
}

TEST_F(PassRingsTest, ADataBlockIsRaisedToTheTransferUnitWithZeros) {
  CCorvanePoc& poc = Poc();
  for (const int usb : {1, 3}) {
    SCOPED_TRACE(usb);
    poc.stPocPrintParam.nUSBVersion = usb;
    // 1000 bytes become one unit of 16384 in the first case and two units of 512, 1024 bytes, in
    // the second.
    const std::uint32_t unit = usb == 1 ? 16384 : 1024;  // units of 16384 and 512 bytes
    const std::vector<std::uint8_t> data(1000, 0xEE);
    ASSERT_EQ(poc.POCWritePassDataBlock(data.data(), 1000, nullptr), 1);
    // The buffer is filled with 0x11 so that the zeros after byte 1000 must have been read from
    // the ring.
    std::vector<std::uint8_t> back(unit, 0x11);
    __PASS_DATA_HEADER header;
    ASSERT_EQ(poc.POCReadPassDataBlock(&header, back.data(), unit, nullptr), RingRead::kRead);
    EXPECT_EQ(header.dwLength, unit);
    std::vector<std::uint8_t> expected(unit, 0);
    std::fill_n(expected.begin(), 1000, 0xEE);
    EXPECT_EQ(back, expected);
  }
  // A block the ring can never hold is refused rather than waited for.
  std::vector<std::uint8_t> huge(1 << 20);
  // The ring is 1 MiB, and the block needs its 16-byte header on top of 1 MiB of data, so even an
  // empty ring is too small.
  EXPECT_EQ(poc.POCWritePassDataBlock(huge.data(), 1 << 20, nullptr), 0);
}

// A pass laid out straight into the ring leaves there what the copying path leaves (the layout's
// bytes past the block's length cleared, zeros up to the transfer unit) and queues the same sum at
// its header. A block that would cross the ring's end, one of 0 bytes, one beyond the pass and one on
// a cancelled ring are left to the copying path, untouched; a stopped job gives up.
TEST_F(PassRingsTest, APassLaidOutInTheRingIsTheCopiedOne) {
  CCorvanePoc& poc = Poc();
  CBufferPoolManager& ring = poc.m_PassDataPool;
  poc.stPocPrintParam.nUSBVersion = 3;  // 512-byte units
  const __VERSION_MANAGER_PARAM& v = poc.stPocPrintParam.stVersionManagerParam;
  // Bytes for one column of a nozzle row, rounded up to whole bytes: 9 bits would take (9 + 7) / 8
  // = 2.
  const std::int64_t k = (std::int64_t{v.wNozzlesPerRow} * v.wBitsPerDot + 7) / 8;
  // The three columns beyond the 100 groups are in the input but not counted in the layout's size.
  constexpr int kColumns = 403;  // 100 groups of four columns
  const std::int64_t layout = 100 * 4 * k * kChannels;
  poc.dwPassDataBytes = static_cast<std::int32_t>(layout + 777);  // zeros after the groups
  const auto pass = static_cast<std::uint32_t>(poc.dwPassDataBytes);
  std::vector<std::uint8_t> dirOut(static_cast<std::size_t>(kChannels * kColumns * k));
  // The i / 977 term shifts the pattern along the buffer. Without it the bytes would repeat after
  // 256 and a block copied from the wrong place could still match.
  for (std::size_t i = 0; i < dirOut.size(); ++i)
    dirOut[i] = static_cast<std::uint8_t>(i * 131 + i / 977 + 1);
  std::vector<std::uint8_t> board(pass + 4);
  // This is the reference: the layout made in ordinary memory, which the copying path then writes
  // to the ring.
  ASSERT_EQ(poc.ProcessingWriteBoardData(dirOut.data(), board.data(), kColumns, 0, kColumns), 1);

  const auto readBlock = [&](__PASS_DATA_HEADER& h, std::uint32_t& queued) {
    std::vector<std::uint8_t> back(pass + 1024);
    // A block's sum is queued under the ring position of its header, so the position must be noted
    // before the read moves it.
    const std::uint64_t at = ring.GetReadDataCount();
    std::uint32_t sum = 0;
    EXPECT_EQ(
        poc.POCReadPassDataBlock(&h, back.data(), static_cast<std::uint32_t>(back.size()), nullptr, &sum),
        RingRead::kRead);
    EXPECT_TRUE(poc.TakeBlockSum(at, queued));
    // The sum queued by the writer covers the data before the zeros are added, while the reader's
    // covers the stored block. They agree because added zeros leave the sum as it is.
    EXPECT_EQ(queued, sum);
    // Frees the block just read. Otherwise the blocks of both rounds would stay counted as held.
    poc.m_ullPrintedDataBytes.store(ring.GetReadDataCount());
    back.resize(h.dwLength);
    return back;
  };
  // The full pass ends in zeros after the groups. The second length cuts 1001 bytes off the
  // layout, so laid-out bytes reach past the block's end and must be cleared where they fall
  // within the transfer unit.
  for (const std::uint32_t length : {pass, static_cast<std::uint32_t>(layout - 1001)}) {
    SCOPED_TRACE(length);
    const std::uint32_t sum = corvane::job::BlockWordSum(board.data(), length);
    // The copied block is written first and the laid-out one right behind it, so they are read
    // back in that order and the second address follows from the first.
    ASSERT_EQ(poc.POCWritePassDataBlock(board.data(), length, nullptr, 5, &sum), 1);
    ASSERT_EQ(poc.POCLayOutPassDataBlock(dirOut.data(), kColumns, length, 5), 1);
    __PASS_DATA_HEADER copied, laidOut;
    std::uint32_t copiedSum = 0, laidOutSum = 0;
    const std::vector<std::uint8_t> want = readBlock(copied, copiedSum);
    const std::vector<std::uint8_t> got = readBlock(laidOut, laidOutSum);
    EXPECT_EQ(laidOut.dwPassNumber, 5u);
    EXPECT_EQ(laidOut.dwLength, copied.dwLength);
    EXPECT_EQ(laidOut.dwBoardAddress, copied.dwBoardAddress + 16 + copied.dwLength);
    EXPECT_EQ(laidOutSum, copiedSum);
    EXPECT_TRUE(got == want);
  }

  // One block from the end: the next would cross it.
  const std::uint64_t room = 16 + dataproc::AlignedBlockLength(pass, 3);
  // After one block, room - 1000 bytes remain before the ring's end, so a second block of room
  // bytes would cross it by 1000.
  ASSERT_EQ(ring.Init(2 * room - 1000), 1);
  // Init starts the ring's counts at zero. The printed count is kept apart and would otherwise
  // still hold the total of the old ring.
  poc.m_ullPrintedDataBytes.store(0);
  ASSERT_EQ(poc.POCLayOutPassDataBlock(dirOut.data(), kColumns, pass, 5), 1);
  __PASS_DATA_HEADER h;
  std::uint32_t queued = 0;
  // Reading the first block also marks it printed. The ring then holds nothing, so the refusal
  // below comes from the ring's end and not from a lack of space.
  readBlock(h, queued);
  struct Case {
    const char* what;
    const std::uint8_t* dirOut;
    std::uint32_t length;
  };
  for (const Case c : {Case{"crossing the end", dirOut.data(), pass}, Case{"no layout", nullptr, pass},
                       Case{"0 bytes", dirOut.data(), 0}, Case{"beyond the pass", dirOut.data(), pass + 1}}) {
    SCOPED_TRACE(c.what);
    // -1 tells the caller to use the copying path, whereas 0 means that the job has stopped. The
    // write count and the queued sums must stay untouched, or the copying path would write behind
    // a half-made block.
    EXPECT_EQ(poc.POCLayOutPassDataBlock(c.dirOut, kColumns, c.length, 5), -1);
    EXPECT_EQ(ring.GetWriteDataCount(), room);
    EXPECT_FALSE(poc.TakeBlockSum(room, queued));
  }
  ASSERT_EQ(ring.Init(4 * room), 1);
  ring.Cancel();
  // A cancelled ring gives -1 although the printer status is still printing; the status is what
  // turns the answer into 0 below.
  EXPECT_EQ(poc.POCLayOutPassDataBlock(dirOut.data(), kColumns, pass, 5), -1);
  ring.Restart();
  poc.m_ullPrintedDataBytes.store(0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  EXPECT_EQ(poc.POCLayOutPassDataBlock(dirOut.data(), kColumns, pass, 5), 0);
  EXPECT_EQ(ring.GetWriteDataCount(), 0u);
}

TEST_F(PassRingsTest, WritersAndReadersSeeingAStoppedJobGiveUp) {
  CCorvanePoc& poc = Poc();
  std::int32_t shifts[kChannels];
  const __PARAMS_PASS_INFO record = Sample(shifts);
  const std::vector<std::uint8_t> data(512, 1);
  for (const std::uint32_t status :
       {PRINTER_STATUS_READY, PRINTER_STATUS_ERROR_STOP, PRINTER_STATUS_CANCEL}) {
    SCOPED_TRACE(status);
    poc.m_StubTrace.ClearCalls();
    poc.POCSetPrinterStatus(status);
    // Set beforehand so that a 0 after the write proves that the clean-up was run by the failing
    // writer.
    poc.m_bSkipFlashBeforePrint.store(1);
    EXPECT_EQ(poc.POCWritePassParamBlock(&record, corvane::job::kPassRecordRingBytes), 0);
    EXPECT_EQ(poc.m_bSkipFlashBeforePrint.load(), 0);  // the cancel clean-up ran
    EXPECT_EQ(poc.POCWritePassDataBlock(data.data(), 512, nullptr), 0);
    int oneDirection = 5;
    EXPECT_EQ(poc.POCGenerateBeginPrintingParameters(&const_cast<__PARAMS_PASS_INFO&>(record), 0, 0, 1, 0, 1,
                                                     1, corvane::job::kPassRecordRingBytes, &oneDirection),
              0);
    // On failure the output keeps its old value, so a caller must check the return value before
    // using it.
    EXPECT_EQ(oneDirection, 5);
    EXPECT_EQ(poc.m_PassParamPool.GetWriteDataCount(), 0u);
    EXPECT_EQ(poc.m_PassDataPool.GetWriteDataCount(), 0u);
  }
  // Readers: a block is there, yet the job has stopped.
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  ASSERT_EQ(poc.POCWritePassParamBlock(&record, corvane::job::kPassRecordRingBytes), 1);
  ASSERT_EQ(poc.POCWritePassDataBlock(data.data(), 512, nullptr), 1);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  std::int32_t back[kChannels];
  __PARAMS_PASS_INFO read;
  read.nChannelShift = back;
  __PASS_DATA_HEADER header;
  std::vector<std::uint8_t> buffer(512);
  EXPECT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kStopped);
  EXPECT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), 512, nullptr), RingRead::kStopped);
  // The status is back to printing, so only the exit flag can stop the calls below.
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  poc.m_bIsExitSoft.store(1);
  EXPECT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kStopped);
  EXPECT_EQ(poc.POCWritePassDataBlock(data.data(), 512, nullptr), 0);
}

TEST_F(PassRingsTest, AReaderEndsWithItsWriterOnlyOnceNoWholeBlockIsLeft) {
  CCorvanePoc& poc = Poc();
  std::atomic<std::int32_t> writerExit{1};
  const std::vector<std::uint8_t> data(512, 3);
  ASSERT_EQ(poc.POCWritePassDataBlock(data.data(), 512, nullptr), 1);
  __PASS_DATA_HEADER header;
  std::vector<std::uint8_t> buffer(512);
  // The writer's exit flag is already set, but a whole block is waiting and must still be
  // delivered. Ending on the flag alone would lose the last pass.
  EXPECT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), 512, &writerExit), RingRead::kRead);
  EXPECT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), 512, &writerExit), RingRead::kStopped);
  // A header whose body never comes.
  ASSERT_EQ(poc.m_PassDataPool.DataWrite(&header, sizeof header), 1);
  // Here the ring is not empty, yet no whole block is in it and the writer has gone. Waiting for
  // the body would never end.
  EXPECT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), 512, &writerExit), RingRead::kStopped);
}

TEST_F(PassRingsTest, ABlockOfAnotherFormIsBad) {
  CCorvanePoc& poc = Poc();
  __PASS_DATA_HEADER header;
  std::vector<std::uint8_t> buffer(512);
  struct Row {
    std::uint32_t magic, length, capacity;
  };
  // The first row has a wrong magic with a fitting length. The second has the right magic, but
  // 1024 bytes do not fit a buffer of 512.
  for (const Row r : {Row{0x2222, 512, 512}, Row{kPassBlockMagic, 1024, 512}}) {
    ASSERT_EQ(poc.m_PassDataPool.Init(1 << 20), 1);
    __PASS_DATA_HEADER bad;
    bad.dwMagic = r.magic;
    bad.dwLength = r.length;
    // Only the header is written. The reader must judge it before it waits for the body, since no
    // body follows.
    ASSERT_EQ(poc.m_PassDataPool.DataWrite(&bad, sizeof bad), 1);
    EXPECT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), r.capacity, nullptr), RingRead::kBadBlock)
        << r.magic;
  }
  std::int32_t back[kChannels];
  __PARAMS_PASS_INFO read;
  read.nChannelShift = back;
  for (const __PASS_PARAM_HEADER h :
       {__PASS_PARAM_HEADER{0x1112, 118}, __PASS_PARAM_HEADER{kPassBlockMagic, 114}}) {
    ASSERT_EQ(poc.m_PassParamPool.Init(corvane::job::kPassRecordRingBytes), 1);
    ASSERT_EQ(poc.m_PassParamPool.DataWrite(&h, sizeof h), 1);
    std::vector<std::uint8_t> body(118);
    ASSERT_EQ(poc.m_PassParamPool.DataWrite(body.data(), 118), 1);
    EXPECT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kBadBlock) << h.dwMagic << " " << h.dwSize;
  }
}

TEST_F(PassRingsTest, WritersWaitForRoom) {
  CCorvanePoc& poc = Poc();
  // Data: the ring holds 64 KiB; what is not yet printed counts as held.
  ASSERT_EQ(poc.m_PassDataPool.Init(64 << 10), 1);
  const std::vector<std::uint8_t> data(16 << 10, 7);
  // Three blocks with their headers take 3 * 16400 = 49200 bytes. A fourth would bring that to
  // 65600, over the ring's 65536.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(poc.POCWritePassDataBlock(data.data(), 16 << 10, nullptr), 1);
  __PASS_DATA_HEADER header;
  std::vector<std::uint8_t> buffer(16 << 10);
  // If reading freed the space, 32800 bytes would be held and the next block would fit. That the
  // writer still waits shows that the printed count decides.
  ASSERT_EQ(poc.POCReadPassDataBlock(&header, buffer.data(), 16 << 10, nullptr),
            RingRead::kRead);  // read, not printed
  const std::uint64_t written = poc.m_PassDataPool.GetWriteDataCount();
  std::atomic<int> result{-1};
  std::thread writer([&] { result.store(poc.POCWritePassDataBlock(data.data(), 16 << 10, nullptr)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // many 50 ms steps at the scaled clock
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(poc.m_PassDataPool.GetWriteDataCount(), written);
  // Printing catches up with reading and frees 16400 bytes, which lets the waiting writer finish;
  // without it the join would hang.
  poc.m_ullPrintedDataBytes.store(poc.m_PassDataPool.GetReadDataCount());
  writer.join();
  EXPECT_EQ(result.load(), 1);

  // Records: below the limit the caller gives.
  std::int32_t shifts[kChannels];
  const __PARAMS_PASS_INFO record = Sample(shifts);
  constexpr std::uint32_t kLimit = 3 * 126;  // two blocks fit, a third would reach the limit
  // Two blocks hold 252 bytes. A third would make 378, equal to the limit, and the total has to
  // stay below it.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(poc.POCWritePassParamBlock(&record, kLimit), 1);
  std::atomic<int> recordResult{-1};
  std::thread recordWriter([&] { recordResult.store(poc.POCWritePassParamBlock(&record, kLimit)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(recordResult.load(), -1);
  std::int32_t back[kChannels];
  __PARAMS_PASS_INFO read;
  read.nChannelShift = back;
  // For records the read itself frees the space, with no printed count involved: 126 bytes remain
  // and the waiting block makes 252.
  ASSERT_EQ(poc.POCReadPassParamBlock(&read, nullptr), RingRead::kRead);
  recordWriter.join();
  EXPECT_EQ(recordResult.load(), 1);
}

TEST_F(PassRingsTest, TheTwoReusedRecords) {
  CCorvanePoc& poc = Poc();
  __PARAMS_PASS_INFO* first = nullptr;
  __PARAMS_PASS_INFO* second = nullptr;
  ASSERT_EQ(poc.POCRequestParamsPassInfoMemory(kChannels, &first, &second), 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (const __PARAMS_PASS_INFO* r : {first, second}) {
    ASSERT_NE(r->nChannelShift, nullptr);
    for (std::uint32_t c = 0; c < kChannels; ++c) EXPECT_EQ(r->nChannelShift[c], 0);
  }
  // Separate arrays let one record be filled while the other keeps its shifts.
  EXPECT_NE(first->nChannelShift, second->nChannelShift);
  __PARAMS_PASS_INFO* other = nullptr;
  // A request with a record already in first is refused and leaves other null, so the caller's
  // existing record is neither replaced nor leaked.
  EXPECT_EQ(poc.POCRequestParamsPassInfoMemory(kChannels, &first, &other), 0);  // already made
  EXPECT_EQ(other, nullptr);
  poc.POCFreeParamsPassInfoMemory(first, second);
}

}  // namespace
