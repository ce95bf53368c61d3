// The reader's one way to say why a feathering feature is off for a job: a line on stderr, once per
// reason for the life of the process, so a tiled job of hundreds of tiles does not flood the log.
// Kept in one place so that the process logger can take it over.
#pragma once

#include <string_view>

namespace garnock {

// Writes "Garnock: <reason>[: <detail>]" the first time this reason is given.
void LogOnce(std::string_view reason, std::string_view detail = {});

}  // namespace garnock
