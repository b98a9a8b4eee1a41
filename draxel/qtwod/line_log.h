#pragma once
// The line log: short messages centred near the top of the screen during a
// mission (the texts the game's animation scripts show). Each new message
// takes the top line for its time and pushes the messages still shown down
// one line; fifteen lines, the oldest lost.
//
// Main thread only.

#include <array>
#include <cstdint>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/text.h"

namespace qtwod {

class LineLog : public Layer {
public:
    static constexpr int kLines = 15;

    LineLog();
    ~LineLog() override;

    // Shows `text` (verbatim) on line 0 for `seconds`; a different text
    // showing there first moves every shown line down one. Answers line 0.
    FontText& show_line(float seconds, const char* text);

    std::array<FontText, kLines> lines;
};

// The program's one line log, made on first use.
LineLog& line_log();

// The engine's entry: `text` on the line log for `seconds`.
void log_line(const char* text, float seconds);

}  // namespace qtwod
