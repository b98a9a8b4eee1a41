/*
 * Shows messages as a stack of text objects that the layer itself holds and ticks. They are built
 * once in the constructor and then reused: showing and shifting only rewrite texts, colours and
 * timers. log_line reaches the shared log, whose show_line moves older messages down before it
 * writes the new one on top.
 */
#include "draxel/qtwod/line_log.h"

#include <cstring>

namespace qtwod {

namespace {

constexpr std::uint32_t kTopColour = 0x996A00;
constexpr std::uint32_t kBottomColour = 0x95C7FF;

bool visible(const Object2D& o) {
    return (o.flags & kHidden) == 0;
}

}  // namespace

LineLog::LineLog() {
    for (int i = 0; i < kLines; ++i) {
        FontText& line = lines[static_cast<std::size_t>(i)];
        line.set_colours(kTopColour, kBottomColour);
        line.set_font_face("Arial", 10, 500, 6, 0, 0, 2);
        line.shadow = 1;
        line.shadow_dx = -1;
        line.shadow_dy = -1;
        line.align = 1;
        line.move_to(320, 30 + 18 * i);
        line.hide();
        add(&line);
    }
}

LineLog::~LineLog() {
    // The lines are members: out of the list before they go.
    for (FontText& line : lines) remove(&line);
}

FontText& LineLog::show_line(float seconds, const char* text) {
    set_active(1);
    if (text == nullptr) text = "";
    FontText& top = lines[0];
    if (visible(top) && std::strncmp(top.text, text, kTextCapacity - 1) != 0) {
        for (int k = kLines - 2; k >= 0; --k) {
            FontText& from = lines[static_cast<std::size_t>(k)];
            if (!visible(from)) continue;
            from.hide();
            FontText& to = lines[static_cast<std::size_t>(k + 1)];
            to.printf("%s", from.text);
            to.set_colours(from.top_colour, from.bottom_colour);
            // The time left goes with the text: its timer keeps running.
            to.show(from.show_time);
        }
    }
    top.printf("%s", text);
    top.show(seconds);
    return top;
}

LineLog& line_log() {
    static LineLog log;
    return log;
}

void log_line(const char* text, float seconds) {
    line_log().show_line(seconds, text);
}

}  // namespace qtwod
