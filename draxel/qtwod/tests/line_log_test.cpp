// The line log: new texts push the shown ones down, the same text only
// restarts its time, fifteen lines at most, timed shows, texts verbatim.

#include "draxel/qtwod/line_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qtwod/tests/text_host.h"

namespace {

using qtwod_test::TextHost;

// The shown lines' texts from the top; hidden lines as "-".
std::vector<std::string> shown(const qtwod::LineLog& log) {
    std::vector<std::string> out;
    for (const qtwod::FontText& line : log.lines)
        out.push_back((line.flags & qtwod::kHidden) ? "-" : std::string(line.text));
    while (!out.empty() && out.back() == "-") out.pop_back();
    return out;
}

TEST(LineLog, LinesStartHiddenInPlaceWithTheirLook) {
    TextHost host;
    qtwod::LineLog log;
    EXPECT_EQ(log.active, 0);
    int i = 0;
    for (const qtwod::Object2D* o = log.first; o != nullptr; o = o->next, ++i) {
        const qtwod::FontText& line = log.lines[static_cast<std::size_t>(i)];
        ASSERT_EQ(o, &line);
        EXPECT_EQ(line.x_, 320);
        EXPECT_EQ(line.y_, 30 + 18 * i);
        EXPECT_TRUE(line.flags & qtwod::kHidden);
        EXPECT_EQ(line.top_colour, 0x996A00u);
        EXPECT_EQ(line.bottom_colour, 0x95C7FFu);
        EXPECT_EQ(line.align, 1);
        EXPECT_EQ(line.shadow, 1);
        EXPECT_EQ(line.shadow_dx, -1);
        EXPECT_EQ(line.shadow_dy, -1);
    }
    EXPECT_EQ(i, 15);
}

TEST(LineLog, NewTextsPushDownAndTheSameTextOnlyRestartsItsTime) {
    TextHost host;
    qtwod::LineLog log;
    log.show_line(3.0f, "one");
    EXPECT_EQ(log.active, 1);
    log.update(1.0f);
    log.show_line(3.0f, "two");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"two", "one"}));
    EXPECT_FLOAT_EQ(log.lines[1].show_time, 2.0f);  // the moved line's timer keeps running
    log.update(0.5f);
    log.show_line(3.0f, "two");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"two", "one"}));
    EXPECT_FLOAT_EQ(log.lines[0].show_time, 3.0f);
    // "one" runs out first; "two" stays on top.
    log.update(1.6f);
    EXPECT_EQ(shown(log), (std::vector<std::string>{"two"}));
}

TEST(LineLog, SixteenTextsLeaveTheFifteenNewest) {
    TextHost host;
    qtwod::LineLog log;
    for (int i = 0; i < 16; ++i) log.show_line(10.0f, ("text " + std::to_string(i)).c_str());
    std::vector<std::string> want;
    for (int i = 15; i >= 1; --i) want.push_back("text " + std::to_string(i));
    EXPECT_EQ(shown(log), want);
}

TEST(LineLog, ZeroSecondsIsDrawnOnceThenHidden) {
    TextHost host;
    qtwod::LineLog log;
    log.show_line(0.0f, "flash");
    const std::size_t before = host.drawn.size();
    log.update(0.02f);
    // Laid out and drawn in this update (the text and its shadow), then hidden.
    const std::size_t after = host.drawn.size();
    ASSERT_GT(after, before);
    for (std::size_t i = before; i < after; ++i) EXPECT_EQ(host.drawn[i], "flash");
    EXPECT_TRUE(log.lines[0].flags & qtwod::kHidden);
    const std::size_t calls = host.calls.size();
    log.update(0.02f);
    EXPECT_EQ(host.drawn.size(), after);
    EXPECT_EQ(host.calls.size(), calls);
}

TEST(LineLog, TextsAreVerbatimAndCutAt511) {
    TextHost host;
    qtwod::LineLog log;
    log.show_line(1.0f, "100%s %n done");
    EXPECT_STREQ(log.lines[0].text, "100%s %n done");
    const std::string long_text(700, 'x');
    log.show_line(1.0f, long_text.c_str());
    EXPECT_EQ(std::string(log.lines[0].text), long_text.substr(0, 511));
    EXPECT_STREQ(log.lines[1].text, "100%s %n done");
    // The cut text again is the same text: nothing moves.
    log.show_line(1.0f, long_text.c_str());
    EXPECT_EQ(shown(log).size(), 2u);
}

}  // namespace
