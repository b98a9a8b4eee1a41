// The engine's in-game commands on a real command map over the input
// module's fakes: the registration's order and keys, what each handler does
// with and without its callback, and the fixes switch's part.

#include "korv3/engine/entries/game_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/tests/fakes.h"
#include "korv3/calls/call_tables.h"
#include "korv3/cheat/cheat.h"

namespace {

// One line per fake call, in call order. SetUp empties it, so a test sees only its own calls.
std::vector<std::string> g_calls;

// The text keeps the command and its three values, so a test can tell a handler that forwards its
// arguments from one that sends zeros. The answer differs by command and is not 0 for the commands
// used here: 97 gives 137, while a handler without a callback gives 0.
std::int64_t recorded(const char* what, std::int32_t command, std::int64_t a, std::int64_t b,
                      std::int64_t c) {
    g_calls.push_back(std::string(what) + " " + std::to_string(command) + " " + std::to_string(a) + " " +
                      std::to_string(b) + " " + std::to_string(c));
    return 40 + command;
}
std::int64_t camera(std::int32_t i, std::int64_t a, std::int64_t b, std::int64_t c) {
    return recorded("camera", i, a, b, c);
}
std::int64_t view(std::int32_t i, std::int64_t a, std::int64_t b, std::int64_t c) {
    return recorded("view", i, a, b, c);
}
std::int64_t message(std::int32_t i, std::int64_t a, std::int64_t b, std::int64_t c) {
    return recorded("message", i, a, b, c);
}
std::int64_t shot(std::int32_t i, std::int64_t a, std::int64_t b, std::int64_t c) {
    return recorded("screenshot", i, a, b, c);
}
// Wired only as vehicle_ai_editor. The expected log has no "other" line, which shows that the
// commands sent there do not reach that slot.
std::int64_t other(std::int32_t i, std::int64_t a, std::int64_t b, std::int64_t c) {
    return recorded("other", i, a, b, c);
}
void toggle_editor() {
    g_calls.push_back("editor");
}

class GameCommands : public qin_test::QinTest {
protected:
    // The callback table and the editor toggle are process-wide, so both are set anew here: the
    // table empty, the toggle wired to the recording fake. The command map has to exist before a
    // test binds or reads handlers.
    void SetUp() override {
        QinTest::SetUp();
        start();
        qin::command_map_create(167, "DefaultCmdMap");
        g_calls.clear();
        korv3::game_command_callbacks() = korv3::GameCommandCallbacks{};
        korv3::editor_toggle = &toggle_editor;
    }
    // The fakes are unhooked before the base class takes its part down, so no later test calls
    // into them.
    void TearDown() override {
        korv3::game_command_callbacks() = korv3::GameCommandCallbacks{};
        korv3::editor_toggle = nullptr;
        QinTest::TearDown();
    }
    // Reads the current map without a check, so it needs the map SetUp made and a command inside
    // its table.
    static qin::Handler handler(std::int32_t c) { return qin::command_map_current()->handlers[c]; }
};

TEST_F(GameCommands, RegistrationBindsEachCommandToItsHandler) {
    qin::set_command_key(0x2D, 97);  // X
    qin::set_command_key(0x29, 112);
    qin::set_command_key(0x2F | 0x400, 108);
    EXPECT_EQ(korv3::game_commands_register(), 1);
    EXPECT_EQ(handler(97), &korv3::game_command);
    EXPECT_EQ(handler(112), &korv3::game_command);
    EXPECT_EQ(handler(108), &korv3::game_command);
    EXPECT_EQ(handler(126), &korv3::game_command_126);  // no key: kept with the fixes on
    EXPECT_EQ(handler(157), &korv3::cheat_key_command);
    EXPECT_EQ(handler(154), &korv3::game_command);
    // The test gave 154 no key, so this one comes from the registration, which fills the first key
    // and leaves the second key and the button at 0.
    EXPECT_EQ(qin::command_key(154), korv3::kShiftF12);
    EXPECT_EQ(qin::command_key2(154), 0);
    EXPECT_EQ(qin::command_button(154), 0);
    EXPECT_EQ(qin::command_key(157), korv3::kShiftReturn);
}

TEST_F(GameCommands, WithoutTheFixes126HasNoHandlerUntilRegisteredAgain) {
    // The switch is read while registering. With it off, a command 126 without a key is left
    // unbound.
    korv3::switches().fixes = 0;
    korv3::game_commands_register();
    EXPECT_EQ(handler(126), nullptr);
    qin::set_command_key(0x58, 126);  // a key bound later gives it no handler
    EXPECT_EQ(handler(126), nullptr);
    // The switch is still off, but 126 now has key 0x58, and that is enough for this registration
    // to bind it.
    korv3::game_commands_register();
    EXPECT_EQ(handler(126), &korv3::game_command_126);
}

TEST_F(GameCommands, ShiftReturnGoesTo157OnlyWhenFree) {
    // The default key for 157 is already taken by command 20, so the registration must neither
    // move it nor replace the 0x1C that 157 has.
    qin::set_command_key(korv3::kShiftReturn, 20);
    qin::set_command_key(0x1C, 157);  // 157's own binding, kept
    korv3::game_commands_register();
    EXPECT_EQ(qin::command_key(157), 0x1C);
    EXPECT_EQ(qin::command_of_any_key(korv3::kShiftReturn), 20);
}

TEST_F(GameCommands, SharedAndForwardingHandlers) {
    // No wiring: nothing happens, nothing is reported.
    for (std::int32_t c : {97, 108, 112}) EXPECT_EQ(korv3::game_command(c, 1, 2, 3), 0) << c;
    EXPECT_EQ(korv3::game_command_126(126, 1, 2, 3), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(qin_test::g_reports.empty());

    korv3::GameCommandCallbacks& t = korv3::game_command_callbacks();
    t.camera_cycle = &camera;
    t.view_mode = &view;
    t.message_toggle = &message;
    t.screenshot = &shot;
    t.vehicle_ai_editor = &other;
    // The shared handler passes zeros in place of 1, 2 and 3 and hands back the callback's answer,
    // 40 + 97 = 137.
    EXPECT_EQ(korv3::game_command(97, 1, 2, 3), 137);
    EXPECT_EQ(korv3::game_command(108, 1, 2, 3), 148);
    EXPECT_EQ(korv3::game_command(112, 1, 2, 3), 152);
    EXPECT_EQ(korv3::game_command(98, 1, 2, 3), 0);
    // Unlike the shared handler, this one forwards its three values unchanged.
    EXPECT_EQ(korv3::game_command_126(126, 5, 6, 7), 166);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"camera 97 0 0 0", "view 108 0 0 0", "message 112 0 0 0",
                                                 "screenshot 126 5 6 7"}));
}

TEST_F(GameCommands, TheEditorTogglesOnlyWhenAllowed) {
    // The toggle is wired, so the silence comes from editor_allowed being 0 after SetUp.
    korv3::game_command(154, 0, 0, 0);
    EXPECT_TRUE(g_calls.empty());
    korv3::game_command_callbacks().editor_allowed = 1;
    korv3::game_command(154, 0, 0, 0);
    korv3::game_command(154, 0, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"editor", "editor"}));
}

}  // namespace

namespace {

std::int64_t module_handler(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    return 0;
}
// Logs at the moment it runs whether 154 already has its handler. The 1 in the expected text
// therefore proves the order, not just the end state.
void bind_130() {
    g_calls.push_back("binder 130, 154 bound: " +
                      std::to_string(qin::command_map_current()->handlers[154] == &korv3::game_command));
    qin::command_bind(130, &module_handler);
}

// The modules above the engine add their commands: bound after the engine's
// own, once however often added, and no more once taken out.
TEST_F(GameCommands, AddedBindersRunAfterTheEnginesOwnBindings) {
    korv3::add_command_binder(&bind_130);
    korv3::add_command_binder(&bind_130);
    korv3::add_command_binder(nullptr);
    korv3::game_commands_register();
    EXPECT_EQ(g_calls, std::vector<std::string>{"binder 130, 154 bound: 1"});
    EXPECT_EQ(handler(130), &module_handler);
    // Neither SetUp nor TearDown empties the binder list, so the test must take its binder out
    // itself.
    korv3::remove_command_binder(&bind_130);
    // Drops the handler the first registration gave 130. Without this the null check below would
    // find the old binding.
    qin::command_map_clear(true);
    g_calls.clear();
    korv3::game_commands_register();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(handler(130), nullptr);
}

}  // namespace
