// The serial flash behind registers 512..532 as the host's sequences drive it, and the file that keeps
// flash and EEPROM between runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/atomic_file.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/nvm.h"
#include "sim_host.h"
#include "support/temp_program_folder.h"

namespace {

using boardsim::Board;
using boardsim::BoardConfig;
namespace reg = boardsim::reg;
using Bytes = std::vector<std::uint8_t>;

// The host's steps: program pieces of at most 64 bytes, erase sectors, read pieces.
void ProgramPage(Board& b, std::uint32_t address, const std::uint8_t* data, std::uint32_t length) {
  while (length > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(length, 64);
    simtest::Pulse(b, reg::kFlashControl, 1u << 2);
    b.WriteWindow(data, n);
    b.Write32(reg::kFlashAddress, address);
    b.Write16(reg::kFlashLength, static_cast<std::uint16_t>(n));
    b.Write16(reg::kFlashCommand, 6);
    b.Write16(reg::kFlashCommand, 2);
    address += n;
    data += n;
    length -= n;
  }
}

void EraseSector(Board& b, std::uint32_t sector) {
  b.Write32(reg::kFlashAddress, sector);
  b.Write16(reg::kFlashCommand, 6);
  b.Write16(reg::kFlashCommand, 0x20);
}

void WriteFlash(Board& b, std::uint32_t address, const Bytes& data) {
  std::uint32_t sector = address & ~0xFFFu;
  std::size_t done = 0;
  while (done < data.size()) {
    EraseSector(b, sector);
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::size_t>(data.size() - done, sector + 4096 - address));
    ProgramPage(b, address, data.data() + done, n);
    address += n;
    done += n;
    sector += 4096;
  }
  b.Write16(reg::kFlashCommand, 4);
}

Bytes ReadFlash(Board& b, std::uint32_t address, std::uint32_t length) {
  Bytes out(length);
  std::uint8_t* p = out.data();
  while (length > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(length, 64);
    b.Write32(reg::kFlashAddress, address);
    b.Write16(reg::kFlashLength, static_cast<std::uint16_t>(n / 2 + 1));
    b.Write16(reg::kFlashCommand, 59);
    b.ReadWindow(p, n);
    address += n;
    p += n;
    length -= n;
  }
  return out;
}

TEST(Flash, ProgramEraseAndReadSequences) {
  Board b;
  EXPECT_EQ(b.FlashBytes(0, 4), Bytes(4, 0xFF)) << "a new flash is erased";
  const Bytes config = simtest::Pattern(1024, 5);
  WriteFlash(b, 0, config);
  EXPECT_EQ(ReadFlash(b, 0, 1024), config);
  EXPECT_EQ(ReadFlash(b, 1024, 100), Bytes(100, 0xFF)) << "the rest of the sector was erased";

  // Ten bytes across a sector boundary erase both sectors whole.
  const Bytes neighbours = simtest::Pattern(8, 77);
  WriteFlash(b, 4080, neighbours);
  const Bytes ten = simtest::Pattern(10, 200);
  WriteFlash(b, 4090, ten);
  EXPECT_EQ(ReadFlash(b, 4090, 10), ten);
  EXPECT_EQ(ReadFlash(b, 4080, 8), Bytes(8, 0xFF));
  EXPECT_EQ(ReadFlash(b, 0, 4), Bytes(4, 0xFF)) << "sector 0 erased again";
  EXPECT_EQ(b.FlashMisuseCount(), 0u);
}

TEST(Flash, ProgramWithoutWriteEnableIsIgnoredAndFlaggedAndProgramOnlyClearsBits) {
  Board b;
  const Bytes data(16, 0x0F);
  simtest::Pulse(b, reg::kFlashControl, 1u << 2);
  b.WriteWindow(data.data(), data.size());
  b.Write32(reg::kFlashAddress, 256);
  b.Write16(reg::kFlashLength, 16);
  b.Write16(reg::kFlashCommand, 2);
  EXPECT_EQ(b.FlashBytes(256, 16), Bytes(16, 0xFF));
  EXPECT_EQ(b.FlashMisuseCount(), 1u);
  // Programming over unerased bytes can only clear bits, as on the part itself.
  ProgramPage(b, 256, data.data(), 16);
  const Bytes f0(16, 0xF0);
  ProgramPage(b, 256, f0.data(), 16);
  EXPECT_EQ(b.FlashBytes(256, 16), Bytes(16, 0x00));
}

TEST(Flash, HeadDataDownloadGoesToTheHeadDataStreamOnly) {
  Board b;
  b.Write16(reg::kHeadData, 0x1111);  // an ordinary wave-apply write
  b.Write16(reg::kWaveApply, static_cast<std::uint16_t>(b.Read16(reg::kWaveApply) | 8));
  b.Write16(reg::kFlashControl, 12);
  for (std::uint16_t w : {0xA1, 0xB2, 0xC3}) b.Write16(reg::kHeadData, w);
  b.Write16(reg::kFlashControl, 0);
  b.Write16(reg::kHeadData, 0x2222);
  EXPECT_EQ(b.HeadDataStream(), (std::vector<std::uint16_t>{0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(b.Read16(reg::kWaveApply) & 8, 8);
}

TEST(Flash, FlashAndEepromSurviveInTheirFileAndABadFileIsSetAside) {
  testsupport::TempProgramFolder folder;
  BoardConfig c;
  c.nvmFile = folder / "config/boardsim.nvm";
  const Bytes config = simtest::Pattern(300, 11);
  const Bytes piece = simtest::Pattern(256, 42);
  {
    Board b(c);
    WriteFlash(b, 0, config);
    const std::uint8_t one = 1, zero = 0, image[4] = {2, 0, 0, 0};
    b.ControllerProgram(0xE600, &one, 1);
    b.ControllerProgram(0, image, sizeof image);
    b.ControllerProgram(0xE600, &zero, 1);
    ASSERT_TRUE(b.WriteEeprom(0x100, piece.data(), piece.size()));
  }
  {
    Board b(c);
    EXPECT_EQ(b.NvmLoadError(), "");
    EXPECT_EQ(b.FlashBytes(0, 300), config);
    EXPECT_EQ(b.EepromBytes(0x100, 256), piece);
  }
  std::filesystem::resize_file(c.nvmFile, std::filesystem::file_size(c.nvmFile) / 2);  // a cut-off copy
  Board b(c);
  EXPECT_NE(b.NvmLoadError().find("truncated"), std::string::npos) << b.NvmLoadError();
  EXPECT_EQ(b.FlashBytes(0, 4), Bytes(4, 0xFF));
  EXPECT_TRUE(std::filesystem::exists(folder / "config/boardsim.nvm.bad")) << "the bad file is kept";
}

// The memory file is replaced only whole (a power cut before the rename keeps the old one), and one of
// any size is judged by its size before a byte of it is read.
TEST(Flash, TheMemoryFileIsReplacedWholeAndJudgedByItsSizeFirst) {
  testsupport::TempProgramFolder folder;
  const auto file = folder / "config/boardsim.nvm";
  {
    boardsim::Nvm nvm(64, 32, file);
    nvm.Flash()[0] = 1;
    nvm.MarkDirty();
    ASSERT_TRUE(nvm.Save());
  }
  const auto before = std::filesystem::file_size(file);
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  boardsim::Nvm again(64, 32, file);
  again.Flash()[0] = 2;
  again.MarkDirty();
  EXPECT_FALSE(again.Save());
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(boardsim::Nvm(64, 32, file).Flash()[0], 1);
  EXPECT_EQ(std::filesystem::file_size(file), before);

  // A 6 GiB file (sparse) is refused at once; reading it first would take all the memory there is.
  std::filesystem::resize_file(file, 6ull << 30);
  boardsim::Nvm big(64, 32, file);
  EXPECT_NE(big.LoadError().find("too long"), std::string::npos) << big.LoadError();
}

}  // namespace
