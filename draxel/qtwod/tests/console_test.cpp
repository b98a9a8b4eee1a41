// Text boxes and consoles over the measuring test host: terminal filling and
// scrolling, printing on top, shrinking, the console's prompt, typing,
// Enter, Escape, backspace at the prompt, recall, printed lines pushing the
// prompt down, 511-character lines, the disabled command map and the
// character handler, and texts shown verbatim.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qtwod/console.h"
#include "draxel/qtwod/tests/text_host.h"

namespace {

// Keeps the character handler that a console installs, so a test can type through the same
// callback the keyboard would use. The rest of the host's behaviour comes from TextHost.
class Host : public qtwod_test::TextHost {
public:
    // A null handler is stored like any other. That is how a test can see that a console has given
    // the characters back.
    void set_char_handler(qtwod::CharHandler h, std::uint64_t context) override {
        handler = h;
        handler_context = context;
    }
    // Keys without a character, such as the up arrow (code 200), pass character 0 and a code. The
    // ASSERT returns from this helper only, so a test goes on after a missing handler, with the
    // failure recorded.
    void type(std::int32_t character, std::int32_t code = 0) {
        ASSERT_NE(handler, nullptr);
        handler(character, code, handler_context);
    }
    qtwod::CharHandler handler = nullptr;
    std::uint64_t handler_context = 0;
};

class ConsoleTest : public ::testing::Test {
protected:
    // The sound is registered before a test body builds its console, and the click test relies on
    // this number 5 coming back from console_click_sound().
    void SetUp() override {
        host.sounds["snd_ricochet1"] = 5;
        qtwod::set_current_host(&host);
    }
    // Runs after the test body has ended, so a console local to the test is destroyed while the
    // host is still set. The pointer is cleared before the host member itself goes.
    void TearDown() override { qtwod::set_current_host(nullptr); }

    // Every line's text, hidden lines as "-".
    static std::vector<std::string> shown(const qtwod::TextBox& box) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < box.line_count(); ++i)
            out.push_back(box.line_hidden(i) ? "-" : box.lines[static_cast<std::size_t>(i)]->text);
        return out;
    }
    // The cast keeps bytes above 127 positive where plain char is signed; without it they would
    // reach the handler as negative characters.
    static void type_text(Host& h, const char* s) {
        for (; *s != '\0'; ++s) h.type(static_cast<unsigned char>(*s));
    }

    Host host;
};

TEST_F(ConsoleTest, ABoxFillsLikeATerminalAndScrollsWhenFull) {
    qtwod::TextBox box(4);
    for (int i = 1; i <= 5; ++i) box.print("print %d", i);
    EXPECT_EQ(shown(box), (std::vector<std::string>{"print 2", "print 3", "print 4", "print 5"}));
    EXPECT_EQ(box.current, 3);
    box.clear();
    EXPECT_EQ(shown(box), (std::vector<std::string>{"-", "-", "-", "-"}));
    box.print("%s", "again");
    EXPECT_EQ(shown(box)[0], "again");
}

TEST_F(ConsoleTest, PrintingOnTopMovesTheOlderLinesDown) {
    qtwod::TextBox box(4);
    for (int i = 1; i <= 3; ++i) box.print_top("top %d", i);
    EXPECT_EQ(shown(box), (std::vector<std::string>{"top 3", "top 2", "top 1", "-"}));
    // On a full box the oldest text goes.
    box.print_top("top 4");
    box.print_top("top 5");
    EXPECT_EQ(shown(box), (std::vector<std::string>{"top 5", "top 4", "top 3", "top 2"}));
}

TEST_F(ConsoleTest, AShrunkBoxKeepsItsFirstLinesAndTheNextPrintScrolls) {
    qtwod::TextBox box(4);
    for (int i = 1; i <= 4; ++i) box.print("p%d", i);
    box.set_line_count(2);
    EXPECT_EQ(shown(box), (std::vector<std::string>{"p1", "p2"}));
    // After the cut current equals the new count, one past the last index. current_line() must
    // therefore fall back to lines[1], and the next print scrolls "p1" out before it writes "p5".
    EXPECT_EQ(box.current, 2);
    EXPECT_EQ(&box.current_line(), box.lines[1].get()) << "past the end: the last line";
    box.print("p5");
    EXPECT_EQ(shown(box), (std::vector<std::string>{"p2", "p5"}));
    // The same count again empties the box.
    box.set_line_count(2);
    EXPECT_EQ(shown(box), (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(box.current, 0);
}

TEST_F(ConsoleTest, LinesAreStackedByTheLineHeight) {
    qtwod::TextBox box(3);
    box.move_to(10, 20);
    const std::int32_t h = box.line_height();
    // With a height of 0 all lines would be expected at 20 and the loop below would prove nothing
    // about stacking.
    ASSERT_GT(h, 0);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(box.lines[static_cast<std::size_t>(i)]->y_, 20 + i * h);
    EXPECT_EQ(box.total_height(), 3 * h);
}

TEST_F(ConsoleTest, TheConsolesPromptTypingEnterEscapeAndRecall) {
    qtwod::Console console;
    EXPECT_EQ(qtwod::current_console(), &console);
    EXPECT_EQ(shown(console)[0], "-") << "no prompt until something prints or cancels";
    console.cancel();
    EXPECT_EQ(shown(console)[0], "> ");

    // One move of the script: a nonzero code is sent alone and keys is ignored, otherwise the
    // characters of keys are typed one by one.
    struct Step {
        const char* keys;
        std::int32_t code;
        std::vector<std::string> first_lines;  // lines 0 to 2
        std::int32_t caret;
    };
    // The steps share one console and each starts from what the one before left, so their order
    // matters. Caret positions count the two characters of the prompt: "abc" ends at 2 + 3 = 5,
    // and five backspaces remove three letters and stop at 2.
    const Step steps[] = {
        {"abc", 0, {"> abc", "-", "-"}, 5},
        {"\b\b\b\b\b", 0, {"> ", "-", "-"}, 2},  // backspace stops at the prompt
        {"xyz\r", 0, {"> xyz", "> ", "-"}, 2},   // Enter keeps the line, a new prompt under it
        {"q", 0, {"> xyz", "> q", "-"}, 3},
        {"\x1b", 0, {"> xyz", "> ", "-"}, 2},   // Escape clears the typed line
        {"", 200, {"> xyz", "> xyz", "-"}, 5},  // the up arrow recalls the last line
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        if (s.code != 0) {
            host.type(0, s.code);
        } else {
            type_text(host, s.keys);
        }
        const std::vector<std::string> lines = shown(console);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), s.first_lines);
        EXPECT_EQ(console.input->caret, s.caret);
    }
    // The stored command includes its prompt, and neither Escape nor the recall has replaced it.
    EXPECT_STREQ(console.last_command, "> xyz");
    // The caret cannot pass the prompt either.
    console.cancel();
    console.input->key(2);
    console.input->key(2);
    EXPECT_EQ(console.input->caret, 2);
}

TEST_F(ConsoleTest, PrintingTakesAnEmptyPromptsLineAndScrollsAfter25Lines) {
    qtwod::Console console;
    console.cancel();
    console.print("%s", "message");
    EXPECT_EQ(shown(console)[0], "message");
    EXPECT_EQ(shown(console)[1], "> ");
    for (int i = 0; i < 30; ++i) console.print("line %d", i);
    const std::vector<std::string> lines = shown(console);
    EXPECT_EQ(lines[23], "line 29");
    EXPECT_EQ(lines[24], "> ");
    EXPECT_EQ(lines[0], "line 6");
}

TEST_F(ConsoleTest, OutsideTextsAreShownVerbatimAndCutAt511Characters) {
    qtwod::Console console;
    console.cancel();
    // Typed percent signs must stay plain text; used as a format, %s and %n would read and write
    // through arguments that do not exist.
    type_text(host, "%s%n%d");
    EXPECT_EQ(shown(console)[0], "> %s%n%d");
    host.type('\r');
    EXPECT_STREQ(console.last_command, "> %s%n%d");
    const std::string long_line(700, 'x');
    console.print("%s", long_line.c_str());
    EXPECT_EQ(std::string(console.lines[1]->text).size(), 511u);
    // Typing stops at the input's 511 characters, the prompt included.
    console.cancel();
    // The prompt takes 2 of the 511 characters, so 509 of the 600 typed letters fit and the rest
    // are dropped.
    for (int i = 0; i < 600; ++i) host.type('y');
    EXPECT_EQ(console.input->length(), 511);
}

TEST_F(ConsoleTest, NoGameCommandReadsAsPressedWhileAConsoleExists) {
    qin::CmdMap base;
    base.count = 4;
    base.own_words.assign(4, 0);
    // words points into own_words, so that vector must not be resized while the map is in use.
    base.words = reinterpret_cast<std::uint8_t*>(base.own_words.data());
    base.handlers.assign(4, nullptr);
    base.names.assign(4, "");
    base.enabled = 1;
    qin::command_map_push(&base);
    qin::set_command_key(0x1E, 2);
    // The key is held down directly in the global input state, so command 2 reads as pressed until
    // a console takes over.
    qin::input_state().keys[0x1E].state = 2;
    EXPECT_NE(qin::command_state(2), 0u);
    {
        qtwod::Console console;
        EXPECT_EQ(qin::command_state(2), 0u);
        EXPECT_NE(host.handler, nullptr);
    }
    EXPECT_EQ(qin::command_map_current(), &base);
    EXPECT_NE(qin::command_state(2), 0u);
    EXPECT_EQ(host.handler, nullptr) << "the keyboard's characters are given back";
    EXPECT_EQ(qtwod::current_console(), nullptr);
    // The input state and the map stack are global and base is a local, so both are put back
    // before the test returns. The checks above are EXPECTs, so a failing one still reaches this
    // cleanup.
    qin::input_state().keys[0x1E].state = 0;
    qin::command_map_pop();
}

TEST_F(ConsoleTest, TheKeysClickAndTheBoxTintsTheScreenGreen) {
    // Static, so the lambda can use it without a capture; cleared because it outlives one run of
    // the test.
    static std::vector<std::string> tints;
    tints.clear();
    qtwod::set_tint_hook([](std::uint16_t colour, float strength, const qtwod::Rect* clip) {
        tints.push_back(std::to_string(colour) + " " + std::to_string(strength) + (clip ? " clip" : " all"));
    });
    qtwod::Console console;
    EXPECT_EQ(qtwod::console_click_sound(), 5u);
    // Drops the calls made while the console was built, so the "play 5" found below comes from the
    // key.
    host.calls.clear();
    host.type('a');
    EXPECT_NE(host.take().find("play 5"), std::string::npos);
    console.draw_console();
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_NE(tints[0].find(" all"), std::string::npos);
    EXPECT_NE(tints[0].find("0.3"), std::string::npos);
    // Compares addresses: the layer refers to the console's own rect, not to a copy with equal
    // values.
    EXPECT_EQ(qtwod::console_layer().clips[0], &console.box_rect);
    EXPECT_EQ(console.box_rect.right - console.box_rect.left, 320);
    // The hook is global and would otherwise stay installed for the tests that follow.
    qtwod::set_tint_hook(nullptr);
}

}  // namespace
