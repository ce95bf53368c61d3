// A transport for the register-model tests: CKestrinInfaceVirtual straight onto the simulated board's
// model (or, without a board, onto a plain register file that holds what it is given), with every
// access recorded in order and reads or writes of chosen registers made to fail.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "outside/boardsim/board.h"
#include "outside/kestrin/kestrin_interface.h"

namespace modeltest {

// One log entry per access that gets past its fault hook. The defaulted equality compares kind,
// register and value, so a test can check a whole sequence against an expected vector.
struct Access {
  enum Kind { kRead16, kWrite16, kRead32, kWrite32, kBlockWrite, kBlockRead, kAuxRead, kAuxWrite };
  Kind kind;
  std::uint32_t reg;    // register, window register or auxiliary address
  std::uint32_t value;  // value written or read; byte count for blocks
  bool operator==(const Access&) const = default;
};

// Each register call consults its fault set first, and a failed access returns 0 without reaching
// the log or the storage. With a board the access goes to its model; without one it goes to regs
// or aux, where an index past the end throws from at().
class TestTransport final : public CKestrinInfaceVirtual {
 public:
  explicit TestTransport(std::shared_ptr<boardsim::Board> board = nullptr) : board_(std::move(board)) {}

  // Fault hooks: every read (or write) of the register fails, until cleared.
  std::set<std::uint32_t> failRead;
  // Keys are register numbers, window registers for blocks, or kAuxTag plus an auxiliary address.
  // A 32-bit access checks only its first register, so a key of r + 1 does not stop an access at
  // r.
  std::set<std::uint32_t> failWrite;
  std::vector<Access> log;
  // The plain register file (used when there is no board).
  std::array<std::uint16_t, 0x2000> regs{};
  std::array<std::uint16_t, 16> aux{};
  std::vector<std::vector<std::uint8_t>> blocksWritten;

  boardsim::Board* Board() const { return board_.get(); }

  // Keeps the log's order but takes only 16-bit and 32-bit register writes; block and auxiliary
  // writes must be looked up in log itself.
  std::vector<Access> Writes() const {
    std::vector<Access> w;
    for (const Access& a : log)
      if (a.kind == Access::kWrite16 || a.kind == Access::kWrite32) w.push_back(a);
    return w;
  }

  int CheckLink() override { return 1; }
  int OpenDevice(int, int) override { return 1; }
  int ReservedSlot3() override { return 0; }
  int BulkWrite(const void*, std::uint32_t) override { return 0; }
  int ReadBulk(void*, std::uint32_t) override { return 0; }
  int WriteRegister(const std::uint16_t*, const void*, int) override { return 0; }
  int ReadRegister(const std::uint16_t*, void*, int) override { return 0; }

  int ReadReg16(std::uint32_t r, std::uint16_t* v) override {
    // Returns before touching *v, so after an injected failure the caller still holds whatever its
    // variable held before.
    if (failRead.count(r) != 0) return 0;
    *v = board_ ? board_->Read16(static_cast<std::uint16_t>(r)) : regs.at(r);
    log.push_back({Access::kRead16, r, *v});
    return 1;
  }
  int WriteReg16(std::uint32_t r, std::uint16_t v) override {
    if (failWrite.count(r) != 0) return 0;
    // Writes are logged before they are applied, while register reads are logged afterwards
    // because the entry needs the value obtained.
    log.push_back({Access::kWrite16, r, v});
    if (board_)
      board_->Write16(static_cast<std::uint16_t>(r), v);
    else
      regs.at(r) = v;
    return 1;
  }
  // Without a board the low half comes from r and the high half from r + 1: 0x5678 and 0x1234 read
  // as 0x12345678. The last usable r is therefore 0x1FFE.
  int ReadReg32(std::uint32_t r, std::uint32_t* v) override {
    if (failRead.count(r) != 0) return 0;
    *v = board_ ? board_->Read32(static_cast<std::uint16_t>(r))
                : static_cast<std::uint32_t>(regs.at(r)) | static_cast<std::uint32_t>(regs.at(r + 1)) << 16;
    log.push_back({Access::kRead32, r, *v});
    return 1;
  }
  int WriteReg32(std::uint32_t r, std::uint32_t v) override {
    if (failWrite.count(r) != 0) return 0;
    log.push_back({Access::kWrite32, r, v});
    if (board_) {
      board_->Write32(static_cast<std::uint16_t>(r), v);
    } else {
      // Same layout as ReadReg32, low half first, so a 32-bit write can be checked through two
      // 16-bit reads and the other way round.
      regs.at(r) = static_cast<std::uint16_t>(v);
      regs.at(r + 1) = static_cast<std::uint16_t>(v >> 16);
    }
    return 1;
  }
  int ReadBoardInformation(void*, int) override { return 0; }
  int WriteRegisterBlock(const void* data, std::uint32_t n, std::uint32_t window) override {
    if (failWrite.count(window) != 0) return 0;
    log.push_back({Access::kBlockWrite, window, n});
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Keeps its own copy of the bytes, so a test can inspect the block after the caller has reused
    // or freed its buffer.
    blocksWritten.emplace_back(bytes, bytes + n);
    if (board_) board_->WriteWindow(bytes, n);
    return 1;
  }
  // The window only selects the fault key and the log entry. Without a board the buffer is filled
  // with 0xA5 rather than with anything from blocksWritten.
  int ReadRegisterBlock(void* buffer, std::uint32_t n, std::uint32_t window) override {
    if (failRead.count(window) != 0) return 0;
    log.push_back({Access::kBlockRead, window, n});
    if (board_)
      board_->ReadWindow(static_cast<std::uint8_t*>(buffer), n);
    else
      std::memset(buffer, 0xA5, n);
    return 1;
  }
  int WriteFenwold(std::uint32_t address, const std::uint16_t* words, std::uint32_t count) override {
    // Only single-word transfers are accepted; any other count fails unlogged. The tag keeps the
    // keys apart: address 5 is looked up as 0x10005, so failing register 5 leaves it alone.
    if (failWrite.count(kAuxTag + address) != 0 || count != 1) return 0;
    log.push_back({Access::kAuxWrite, address, words[0]});
    if (board_) return board_->WritePanel(static_cast<std::uint16_t>(address), words, count) ? 1 : 0;
    aux.at(address) = words[0];
    return 1;
  }
  int ReadFenwold(std::uint32_t address, std::uint16_t* words, std::uint32_t count) override {
    if (failRead.count(kAuxTag + address) != 0 || count != 1) return 0;
    if (board_) {
      if (!board_->ReadPanel(static_cast<std::uint16_t>(address), words, count)) return 0;
    } else {
      words[0] = aux.at(address);
    }
    // Logged only once the read has succeeded, unlike WriteFenwold, whose entry stays even when
    // the board refuses the word.
    log.push_back({Access::kAuxRead, address, words[0]});
    return 1;
  }
  int TransportCall17(std::uint32_t, void*, std::uint32_t) override { return 0; }
  int TransportCall18(std::uint32_t, const void*, std::uint32_t) override { return 0; }
  int TransportCall19() override { return 0; }
  int GetNetworkPortConnectionStatus() override { return 1; }

  // failRead/failWrite key of an auxiliary address.
  static constexpr std::uint32_t kAuxTag = 0x10000;

 private:
  std::shared_ptr<boardsim::Board> board_;
};

}  // namespace modeltest
