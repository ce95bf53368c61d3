// The register dump of a board: 512 consecutive registers read in order and logged as 32 rows of
// sixteen words under a title line, on the logger's register-dump channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/kestrin/kestrin_interface.h"

class CLogClient;

namespace drumlin {

inline constexpr std::uint32_t kDumpRegisterCount = 512;

// The title line and the 32 rows; rows are labelled with offsets from firstRegister.
std::vector<std::string> DumpRegisterLines(CKestrinInfaceVirtual* transport, const char* title,
                                           std::uint32_t firstRegister);

// Logs the lines on the register-dump channel; returns 512.
int DumpRegistersToLog(CLogClient* logger, CKestrinInfaceVirtual* transport, const char* title,
                       std::uint32_t firstRegister);

}  // namespace drumlin
