// The register steps every board model is made of, over the transport: 16- and 32-bit reads and
// writes, read-modify-write of bits, pulses, the flash data window and the auxiliary channel.
//
// Each step reports plain success or failure. A read-modify-write never writes back a word whose read
// failed: the value would be a guess, and writing it could change bits that belong to someone else.
// A missing transport (a board that was never opened) fails every step.
#pragma once

#include <cstdint>

#include "outside/kestrin/kestrin_interface.h"

namespace drumlin {

// The int results of the models: non-zero for success.
inline int Result(bool ok) { return ok ? 1 : 0; }

bool Read16(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t& value);
bool Write16(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t value);
bool Read32(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint32_t& value);
bool Write32(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint32_t value);

// Reads a register and writes (old & ~mask) | (on ? mask : 0).
bool SetBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask, bool on);
// Reads a register and writes (old & keep) | set; the write is skipped when the read fails.
bool UpdateBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t keep, std::uint16_t set);
// Reads a register, writes it with the bits set, then with them clear; stops at the first failure.
bool PulseBits(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask);
// Reads a register and reports whether all bits of mask are set.
bool ReadBit(CKestrinInfaceVirtual* transport, std::uint32_t reg, std::uint16_t mask, bool& set);

bool WriteBlock(CKestrinInfaceVirtual* transport, const std::uint8_t* data, std::uint32_t bytes,
                std::uint32_t window);
bool ReadBlock(CKestrinInfaceVirtual* transport, std::uint8_t* buffer, std::uint32_t bytes,
               std::uint32_t window);

// One word of the auxiliary (panel) channel.
bool ReadAux(CKestrinInfaceVirtual* transport, std::uint32_t address, std::uint16_t& value);
bool WriteAux(CKestrinInfaceVirtual* transport, std::uint32_t address, std::uint16_t value);

}  // namespace drumlin
