#pragma once
// update.log: a short, human-readable history of the game's updates in the
// kit's folder. Each line begins with the local date and time; a line that opens
// one update attempt is a heading ("== " after the time stamp). The log keeps the
// last five attempts and never more than 200 lines.

#include <ctime>
#include <string>

namespace tolvek::sdl {

// Appends one line to `folder`/update.log through update.log.new, trimming the
// log as above. CR and LF in `message` become blanks. False when `folder` is
// empty or the new log could not be written or moved into place (the old log
// then stays as it was). Appends from several threads are serialised.
bool append_update_log(const std::string& folder, const std::string& message, bool heading);

// The same, with the time of the line given (for tests and callers that stamp
// several lines alike).
bool append_update_log_at(const std::string& folder, const std::string& message, bool heading,
                          std::time_t when);

}  // namespace tolvek::sdl
