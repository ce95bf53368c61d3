// The transport's own few log lines (a missing controller program, a failed EEPROM piece, a refused
// network port), written by the transport library Kestrin.so and the USB transport plug-ins, and the
// optional export SetTransportLogger through which their holder hands them the process's logger.
//
// Each transport library links the sink as a static library of its own (target transport_log, hidden
// visibility), so each keeps its own: the process's logger once the holder gave it, standard error
// until then.
#pragma once

class CLogClient;

// Optional export of Kestrin.so and of the USB transport plug-ins. Look it up with the factory; a
// library without it simply logs to standard error.
extern "C" {
typedef void (*PFN_SetTransportLogger)(CLogClient* pLog);
}

inline constexpr const char* kTransportLoggerExport = "SetTransportLogger";

namespace transportlog {

// Error channel of the process's logger.
void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetLogger(CLogClient* logger);
CLogClient* Logger();

}  // namespace transportlog
