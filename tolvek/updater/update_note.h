#pragma once
// The updater's own log lines: "tolvek: update: " and a sentence on standard
// output.

#include <string_view>

namespace tolvek::sdl {

// Prints "tolvek: update: " and `line`, with a line break added when missing.
void update_note(std::string_view line);

}  // namespace tolvek::sdl
