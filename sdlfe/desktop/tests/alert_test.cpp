/*
 * Checks the alert without ever opening a real box. Hidden alerts are run and their standard error
 * compared, a visible alert is asked only while a hook is set to answer for it, and the look of a
 * box is checked on the record question_box returns. The hook is shared by the whole process, so
 * the fixture clears it before and after each test; the QuestionBox tests do not touch it and need
 * no fixture.
 */
#include "sdlfe/desktop/alert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdlfe/desktop/message_box.h"

namespace {

// Empties the process-wide hook around each test, whatever the test leaves.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override { sdlfe::question_hook() = nullptr; }
    void TearDown() override { sdlfe::question_hook() = nullptr; }
};

struct Captured {
    std::string out;
    std::string err;
};

// Runs `f` at once and returns what it wrote to each stream. Calls must not be nested, because
// googletest allows one capture per stream at a time.
template <typename F>
Captured capture(F&& f) {
    // Text still buffered from before must go out now, or it would land in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    // Pushes out what `f` left in the buffers before the captures are read back.
    std::fflush(stdout);
    std::fflush(stderr);
    Captured c;
    c.err = ::testing::internal::GetCapturedStderr();
    c.out = ::testing::internal::GetCapturedStdout();
    return c;
}

TEST_F(AlertTest, HiddenAskLogsCaptionAndTextAndAnswersOk) {
    sdlfe::SdlAlert alert(nullptr, true);
    // The styles with and without a Cancel button must all give OK, as nobody is there to choose.
    for (const std::int32_t style : {0x00, 0x01, 0x11, 0x31, 0x24}) {
        std::int32_t answer = 0;
        const Captured c = capture([&] { answer = alert.ask("Quit the mission?", "Korvash 3", style); });
        EXPECT_EQ(answer, 1) << style;
        EXPECT_EQ(c.err, "kv3: [Korvash 3] Quit the mission?\n") << style;
        EXPECT_EQ(c.out, "");
    }
}

TEST_F(AlertTest, HiddenAskPassesTheHookBy) {
    int calls = 0;
    sdlfe::question_hook() = [&](const std::string&, const std::string&, std::int32_t) {
        ++calls;
        return 2;
    };
    sdlfe::SdlAlert alert(nullptr, true);
    std::int32_t answer = 0;
    const Captured c = capture([&] { answer = alert.ask("Save?", "Pilot", 0x31); });
    // The hook would have said 2, so a 1 shows that the alert answered by itself.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(c.err, "kv3: [Pilot] Save?\n");
}

TEST_F(AlertTest, HookAnswersWhenShownAndNothingIsLogged) {
    std::vector<std::string> seen;
    sdlfe::question_hook() = [&](const std::string& text, const std::string& caption, std::int32_t style) {
        seen.push_back(caption + "|" + text + "|" + std::to_string(style));
        // 7 is neither OK nor Cancel, which lets the test see that the answer is not narrowed to
        // those two.
        return style == 0x31 ? 2 : 7;
    };
    // Not hidden, so the hook must be in place before asking: without it, ask would open a real
    // box and wait.
    sdlfe::SdlAlert alert(nullptr, false);
    std::int32_t a = 0, b = 0;
    const Captured c = capture([&] {
        a = alert.ask("Delete the pilot?", "Pilots", 0x31);
        b = alert.ask("Ready", "Net", 0);
    });
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 7);  // the hook's answer as it is
    // The style is printed in decimal, so 0x31 shows up as 49.
    EXPECT_EQ(seen, std::vector<std::string>({"Pilots|Delete the pilot?|49", "Net|Ready|0"}));
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.out, "");
}

TEST_F(AlertTest, QuestionHookIsOneSlotThatEmptyingClears) {
    sdlfe::QuestionAnswerer& slot = sdlfe::question_hook();
    // Equal addresses show that each call returns the same object, not a copy.
    EXPECT_EQ(&slot, &sdlfe::question_hook());
    EXPECT_FALSE(slot);
    sdlfe::question_hook() = [](const std::string&, const std::string&, std::int32_t) { return 1; };
    sdlfe::question_hook() = [](const std::string&, const std::string&, std::int32_t) { return 9; };
    EXPECT_EQ(slot("a", "b", 0), 9);  // installing replaced the first
    sdlfe::question_hook() = nullptr;
    EXPECT_FALSE(sdlfe::question_hook());
    // Emptied: a hidden alert answers by itself again.
    sdlfe::SdlAlert alert(nullptr, true);
    std::int32_t answer = 0;
    // The captured text is dropped here; capturing only keeps the logged line out of the test's
    // own output.
    capture([&] { answer = alert.ask("t", "c", 1); });
    EXPECT_EQ(answer, 1);
}

TEST_F(AlertTest, HiddenNoticeOnlyLogs) {
    sdlfe::SdlAlert alert(nullptr, true);
    // The "%" at the end would upset the output if the text were used as a format string instead
    // of an argument.
    const Captured c = capture([&] { alert.notice("The mission file is damaged: 100%"); });
    EXPECT_EQ(c.err, "kv3: The mission file is damaged: 100%\n");
    EXPECT_EQ(c.out, "");
}

TEST(QuestionBox, IconAndButtonsFollowTheStyle) {
    struct Case {
        std::int32_t style;
        SDL_MessageBoxFlags icon;
        int buttons;
    };
    // Besides the plain styles, the table tries bits that must not matter. 0x1131 masks to 0x30
    // and 1, a warning with two buttons; 0x110 masks to 0x10 and 0, an error with one; -1 masks to
    // 0xF0 and 0xF, which match no special case and give information with OK alone.
    const Case cases[] = {
        {0x00, SDL_MESSAGEBOX_INFORMATION, 1}, {0x01, SDL_MESSAGEBOX_INFORMATION, 2},
        {0x10, SDL_MESSAGEBOX_ERROR, 1},       {0x11, SDL_MESSAGEBOX_ERROR, 2},
        {0x20, SDL_MESSAGEBOX_INFORMATION, 1}, {0x30, SDL_MESSAGEBOX_WARNING, 1},
        {0x31, SDL_MESSAGEBOX_WARNING, 2},     {0x40, SDL_MESSAGEBOX_INFORMATION, 1},
        {0x41, SDL_MESSAGEBOX_INFORMATION, 2}, {0xF0, SDL_MESSAGEBOX_INFORMATION, 1},
        {0x02, SDL_MESSAGEBOX_INFORMATION, 1}, {0x04, SDL_MESSAGEBOX_INFORMATION, 1},
        {0x0F, SDL_MESSAGEBOX_INFORMATION, 1}, {0x1131, SDL_MESSAGEBOX_WARNING, 2},
        {0x110, SDL_MESSAGEBOX_ERROR, 1},      {-1, SDL_MESSAGEBOX_INFORMATION, 1},
    };
    for (const Case& c : cases) {
        SDL_MessageBoxButtonData buttons[2];
        const SDL_MessageBoxData box = sdlfe::question_box("Text", "Caption", c.style, nullptr, buttons);
        // The hex output makes a failing style read as it does in the table.
        EXPECT_EQ(box.flags, c.icon) << std::hex << c.style;
        EXPECT_EQ(box.numbuttons, c.buttons) << std::hex << c.style;
        // The box must point at the caller's own array, not at storage inside question_box.
        EXPECT_EQ(box.buttons, buttons);
        EXPECT_EQ(box.colorScheme, nullptr);
    }
}

TEST(QuestionBox, OkTakesReturnCancelTakesEscape) {
    SDL_MessageBoxButtonData buttons[2];
    const std::string text = "Overwrite the saved game?";
    const std::string caption = "Save";
    // A made-up address is enough, since question_box only stores the pointer and this box is
    // never shown.
    auto* parent = reinterpret_cast<SDL_Window*>(static_cast<std::uintptr_t>(0x1000));
    const SDL_MessageBoxData box = sdlfe::question_box(text.c_str(), caption.c_str(), 0x31, parent, buttons);
    EXPECT_EQ(box.window, parent);
    // Compares addresses, not letters: the box keeps the caller's pointers, which is why both
    // strings are named variables that outlive it.
    EXPECT_EQ(box.title, caption.c_str());
    EXPECT_EQ(box.message, text.c_str());
    // Stops the test on a wrong count, before the buttons are looked at.
    ASSERT_EQ(box.numbuttons, 2);
    EXPECT_STREQ(box.buttons[0].text, "OK");
    EXPECT_EQ(box.buttons[0].buttonID, 1);
    EXPECT_EQ(box.buttons[0].flags, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
    EXPECT_STREQ(box.buttons[1].text, "Cancel");
    EXPECT_EQ(box.buttons[1].buttonID, 2);
    EXPECT_EQ(box.buttons[1].flags, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);

    // One button: OK alone, still taking Return.
    const SDL_MessageBoxData single = sdlfe::question_box("t", "c", 0x30, nullptr, buttons);
    ASSERT_EQ(single.numbuttons, 1);
    EXPECT_STREQ(single.buttons[0].text, "OK");
    EXPECT_EQ(single.buttons[0].buttonID, 1);
    EXPECT_EQ(single.buttons[0].flags, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
}

}  // namespace
