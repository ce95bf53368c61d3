// The transport's own few log lines (a missing controller program, a failed EEPROM piece, a refused
// network port). Each transport library keeps its own sink: the process's logger once the holder
// gave it through the optional export SetTransportLogger, standard error until then.
#pragma once

class CLogClient;

namespace transportlog {

// Error channel of the process's logger.
void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetLogger(CLogClient* logger);
CLogClient* Logger();

}  // namespace transportlog
