// The register steps of the board models over the transport.
#include "board/drumlin/models/register_access.h"

namespace drumlin {

// Wraps the transport's int results and pointer outputs as bools and references. Read16 and
// Write16 carry the bit operations, which therefore inherit their null check and stop when a step
// fails. The readers fill a local first, so the caller's variable keeps its old value on failure.
bool Read16(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t& value) {
  if (transport == nullptr) return false;
  std::uint16_t v = 0;
  if (transport->ReadReg16(reg, &v) == 0) return false;
  value = v;
  return true;
}

bool Write16(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t value) {
  return transport != nullptr && transport->WriteReg16(reg, value) != 0;
}

bool Read32(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint32_t& value) {
  if (transport == nullptr) return false;
  std::uint32_t v = 0;
  if (transport->ReadReg32(reg, &v) == 0) return false;
  value = v;
  return true;
}

bool Write32(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint32_t value) {
  return transport != nullptr && transport->WriteReg32(reg, value) != 0;
}

// Clearing and setting share one write. Mask 4 turned on over 0x0013 keeps 0x0013 and writes
// 0x0017; turned off over 0x0017 it writes 0x0013.
bool SetBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask, bool on) {
  return UpdateBits(transport, reg, static_cast<std::uint16_t>(~mask), on ? mask : 0);
}

// Nothing here locks the register between read and write, so callers must serialise access or a
// change made in between is overwritten.
bool UpdateBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t keep, std::uint16_t set) {
  std::uint16_t old = 0;
  if (!Read16(transport, reg, old)) return false;
  return Write16(transport, reg, static_cast<std::uint16_t>((old & keep) | set));
}

bool PulseBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask) {
  std::uint16_t old = 0;
  if (!Read16(transport, reg, old)) return false;
  if (!Write16(transport, reg, static_cast<std::uint16_t>(old | mask))) return false;
  // Writes the bits clear instead of restoring old, so a bit that was set beforehand also ends at
  // 0.
  return Write16(transport, reg, static_cast<std::uint16_t>(old & ~mask));
}

bool ReadBit(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask, bool& set) {
  std::uint16_t v = 0;
  if (!Read16(transport, reg, v)) return false;
  // Comparing with mask, not with zero, demands every bit: mask 3 over value 1 gives false.
  set = (v & mask) == mask;
  return true;
}

bool WriteBlock(CKestrinInfaceVirtual* transport, const std::uint8_t* data, std::uint32_t bytes,
                std::uint32_t window) {
  return transport != nullptr && transport->WriteRegisterBlock(data, bytes, window) != 0;
}

bool ReadBlock(CKestrinInfaceVirtual* transport, std::uint8_t* buffer, std::uint32_t bytes,
               std::uint32_t window) {
  return transport != nullptr && transport->ReadRegisterBlock(buffer, bytes, window) != 0;
}

bool ReadAux(CKestrinInfaceVirtual* transport, std::uint32_t address, std::uint16_t& value) {
  if (transport == nullptr) return false;
  std::uint16_t v = 0;
  // The count of 1 matches the single local word that receives the data.
  if (transport->ReadFenwold(address, &v, 1) == 0) return false;
  value = v;
  return true;
}

bool WriteAux(CKestrinInfaceVirtual* transport, std::uint32_t address, std::uint16_t value) {
  return transport != nullptr && transport->WriteFenwold(address, &value, 1) != 0;
}

}  // namespace drumlin
