// The cheat console: the code table with its normalising, the messages and
// their switches, the callbacks each code reaches, the silence while blocked,
// the console panel typed into over the measuring text host, the chat keys
// and Shift+Return.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/tests/fakes.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/cheat/chat_panel.h"
#include "korv3/cheat/cheat.h"

namespace {

// Keeps the character handler that an open console installs, so a test can feed it keystrokes
// directly.
class Host : public qtwod_test::TextHost {
public:
    void set_char_handler(qtwod::CharHandler h, std::uint64_t context) override {
        handler = h;
        handler_context = context;
    }
    void type(const char* s) {
        for (; *s != '\0'; ++s) {
            // Checked for each character, because a return or an escape closes the panel and takes
            // the handler away; any text after one of those fails here instead of calling through
            // null.
            ASSERT_NE(handler, nullptr);
            handler(static_cast<unsigned char>(*s), 0, handler_context);
        }
    }
    qtwod::CharHandler handler = nullptr;
    std::uint64_t handler_context = 0;
};

// The callbacks are plain function pointers, so the lambdas below cannot capture; what they record
// and read has to live at namespace scope.
std::vector<std::string> g_calls;
bool g_blocked = false;
// Just the addresses of these two count: they serve as the opaque vehicle keys.
int g_vehicle = 0;
int g_other = 0;

void fill_callbacks() {
    korv3::CheatCallbacks& c = korv3::cheat_callbacks();
    c.blocked = [] { return g_blocked; };
    c.player_vehicle = []() -> void* { return &g_vehicle; };
    c.show_message = [](const char* text, float seconds) {
        // std::to_string prints a float with six decimals, so five seconds is recorded as
        // "5.000000".
        g_calls.push_back("show " + std::string(text) + " " + std::to_string(seconds));
    };
    c.set_invulnerable = [](void* vehicle, bool on) {
        g_calls.push_back(std::string("invulnerable ") + (vehicle == &g_vehicle ? "player " : "other ") +
                          (on ? "1" : "0"));
    };
    c.fail_mission = [] { g_calls.push_back("fail"); };
    c.destroy_enemy = [](void*) {
        const korv3::CheatToggles& t = korv3::cheat_toggles();
        // Reads the switches at the moment of the call, the one time intact_salvage can be seen
        // set.
        g_calls.push_back("destroy salvage " + std::to_string(t.full_salvage) + " intact " +
                          std::to_string(t.intact_salvage));
    };
}

class Cheats : public ::testing::Test {
protected:
    void SetUp() override {
        host.sounds["snd_ricochet1"] = 5;
        qtwod::set_current_host(&host);
        g_calls.clear();
        g_blocked = false;
        korv3::cheat_toggles_clear();
        fill_callbacks();
    }
    void TearDown() override {
        // Panels close while the host is still current, since closing one gives the keyboard back
        // through it; the host itself dies with the fixture.
        korv3::close_console_panels();
        korv3::cheat_callbacks() = korv3::CheatCallbacks{};
        korv3::cheat_toggles_clear();
        qtwod::set_current_host(nullptr);
    }
    Host host;
};

struct KindCase {
    const char* text;
    std::int32_t kind;
};

TEST(CheatCodes, TextsAreNormalisedThenComparedByLength) {
    // The near misses take different ways to -1. "blue print zemo" has 15 characters and "reed
    // kiln fo" 12, lengths no code has, while "reed kiln foxx" has 14 and so is compared with
    // "blueprint zemo" and found unequal.
    const KindCase cases[] = {
        {"amber fjord pike", 0},
        {"reed kiln fox", 1},
        {"cedar thunderstorm", 2},
        {"stone at my elk river", 3},
        {"mist via harbour", 4},
        {"blueprint zemo", 5},
        // Capitals, leading, repeated and trailing white space (tabs too).
        {"  AMBER   fjord\tPike ", 0},
        {"\nMist Via  Harbour\t", 4},
        // Sixteen characters that are neither code 0 nor code 4.
        {"amber fjord pika", -1},
        {"mist via harbout", -1},
        // A space inside a word is not dropped.
        {"blue print zemo", -1},
        {"reed kiln fo", -1},
        {"reed kiln foxx", -1},
        {"", -1},
        {"   ", -1},
        {nullptr, -1},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(korv3::cheat_code_kind(c.text), c.kind) << (c.text != nullptr ? c.text : "(null)");
}

// The calls expected from applying a code twice in a row, starting with every switch off: a switch
// code reads enabled then disabled, a code that only acts gives the same list both times.
struct ApplyCase {
    const char* code;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

// The lists are compared in order, which fixes the sequence inside cheat_apply: set_invulnerable
// comes before the message, fail_mission and destroy_enemy after it.
TEST_F(Cheats, EachCodeShowsItsMessageAndReachesItsCallback) {
    const std::string five = " " + std::to_string(5.0f);
    const ApplyCase cases[] = {
        {"amber fjord pike",
         {"show Cheat enabled: amber fjord pike" + five},
         {"show Cheat disabled: amber fjord pike" + five}},
        {"reed kiln fox",
         {"show Cheat enabled: reed kiln fox" + five, "fail"},
         {"show Cheat enabled: reed kiln fox" + five, "fail"}},
        {"cedar thunderstorm",
         {"invulnerable player 1", "show Cheat enabled: cedar thunderstorm" + five},
         {"invulnerable player 0", "show Cheat disabled: cedar thunderstorm" + five}},
        {"stone at my elk river",
         {"show Cheat enabled: stone at my elk river" + five, "destroy salvage 1 intact 1"},
         {"show Cheat enabled: stone at my elk river" + five, "destroy salvage 1 intact 1"}},
        {"MIST via harbour ",
         {"show Cheat enabled: mist via harbour" + five},
         {"show Cheat disabled: mist via harbour" + five}},
        {"blueprint zemo",
         {"show Cheat enabled: blueprint zemo" + five},
         {"show Cheat disabled: blueprint zemo" + five}},
    };
    for (const ApplyCase& c : cases) {
        // Needed between cases: "stone at my elk river" leaves full_salvage on, so without the
        // clear "mist via harbour" would turn it off and show "disabled" first.
        korv3::cheat_toggles_clear();
        g_calls.clear();
        EXPECT_TRUE(korv3::cheat_apply(&g_vehicle, c.code)) << c.code;
        EXPECT_EQ(g_calls, c.first) << c.code;
        g_calls.clear();
        EXPECT_TRUE(korv3::cheat_apply(&g_vehicle, c.code)) << c.code;
        EXPECT_EQ(g_calls, c.second) << c.code;
    }
}

TEST_F(Cheats, SwitchesFlipAndTheDestructionLeavesFullSalvageOn) {
    // The reference stays good through the clear below, which assigns to the same object rather
    // than replacing it.
    const korv3::CheatToggles& t = korv3::cheat_toggles();
    korv3::cheat_apply(&g_vehicle, "amber fjord pike");
    korv3::cheat_apply(&g_vehicle, "cedar thunderstorm");
    korv3::cheat_apply(&g_vehicle, "blueprint zemo");
    EXPECT_EQ(t.radar_reveal, 1);
    EXPECT_EQ(t.invulnerable, 1);
    EXPECT_EQ(t.fast_weapons, 1);
    // Still off here, so the 1 seen after the next code can come from that code alone.
    EXPECT_EQ(t.full_salvage, 0);
    korv3::cheat_apply(&g_vehicle, "stone at my elk river");
    // A mech killed afterwards leaves its real damage: intact salvage is off again.
    EXPECT_EQ(t.full_salvage, 1);
    EXPECT_EQ(t.intact_salvage, 0);
    // The next mission load clears every switch.
    korv3::cheat_toggles_clear();
    // The fields are unsigned and added as int, so the sum is 0 just when each of them is 0.
    EXPECT_EQ(t.radar_reveal + t.invulnerable + t.full_salvage + t.fast_weapons + t.intact_salvage, 0);
}

TEST_F(Cheats, TheMessageIsLoggedOnStandardError) {
    // The on-screen message goes to the recording callback, so standard error holds the log lines
    // alone.
    testing::internal::CaptureStderr();
    korv3::cheat_apply(&g_vehicle, "stone at my elk river");
    korv3::cheat_apply(&g_vehicle, "blueprint zemo");
    korv3::cheat_apply(&g_vehicle, "blueprint zemo");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: Cheat enabled: stone at my elk river\nkv3: Cheat enabled: blueprint zemo\n"
              "kv3: Cheat disabled: blueprint zemo\n");
}

TEST_F(Cheats, UnknownTextsAndABlockedConsoleAreSilent) {
    testing::internal::CaptureStderr();
    // Tried before blocking starts, so the refusal comes from the text; the next call uses a real
    // code, so that one comes from the block.
    EXPECT_FALSE(korv3::cheat_apply(&g_vehicle, "amber fjord pika"));
    g_blocked = true;
    EXPECT_FALSE(korv3::cheat_apply(&g_vehicle, "amber fjord pike"));
    EXPECT_FALSE(korv3::open_cheat_console(&g_vehicle));
    // The handler returns 0 whether or not it opens anything; the null panel checked at the end is
    // the real evidence.
    EXPECT_EQ(korv3::cheat_key_command(157, 0, 0, 0), 0);
    EXPECT_FALSE(korv3::cheat_takes_chat(&g_vehicle));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(korv3::cheat_toggles().radar_reveal, 0);
    EXPECT_EQ(korv3::console_panel(&g_vehicle), nullptr);
}

TEST_F(Cheats, ALineTypedIntoTheConsoleIsAppliedAndClosesIt) {
    EXPECT_TRUE(korv3::open_cheat_console(&g_vehicle));
    korv3::ChatPanel* panel = korv3::console_panel(&g_vehicle);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "CHEAT");
    testing::internal::CaptureStderr();
    // The carriage return submits the line. The capitals and extra spaces reach cheat_apply as
    // typed, yet the log shows the code as the table spells it.
    host.type("  Amber  Fjord Pike\r");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: Cheat enabled: amber fjord pike\n");
    EXPECT_EQ(korv3::console_panel(&g_vehicle), nullptr);
    EXPECT_EQ(korv3::cheat_toggles().radar_reveal, 1);
    // The keyboard went back with the panel.
    EXPECT_EQ(host.handler, nullptr);

    // Escape closes it without applying anything.
    EXPECT_TRUE(korv3::open_cheat_console(&g_vehicle));
    host.type("reed kiln fox\x1b");
    EXPECT_EQ(korv3::console_panel(&g_vehicle), nullptr);
    // The one call is the message of the first code. Had Escape applied "reed kiln fox", its
    // message and "fail" would make three.
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Cheats, OpeningAConsoleReplacesTheVehiclesPanel) {
    // A plain ChatPanel stands for the chat console. Ownership passes to set_console_panel, so
    // from then on the test looks the panel up by vehicle and holds no pointer across the
    // replacement.
    auto chat = std::make_unique<korv3::ChatPanel>(&g_vehicle, "TEAM");
    korv3::set_console_panel(&g_vehicle, std::move(chat));
    ASSERT_EQ(korv3::console_panel(&g_vehicle)->title(), "TEAM");
    EXPECT_TRUE(korv3::open_cheat_console(&g_vehicle));
    EXPECT_EQ(korv3::console_panel(&g_vehicle)->title(), "CHEAT");
    // Another vehicle's panel is its own.
    EXPECT_EQ(korv3::console_panel(&g_other), nullptr);
}

TEST_F(Cheats, TheChatKeysOpenTheCheatConsoleOnlyOnThePlayersVehicle) {
    EXPECT_FALSE(korv3::cheat_takes_chat(&g_other));
    EXPECT_EQ(korv3::console_panel(&g_other), nullptr);
    EXPECT_TRUE(korv3::cheat_takes_chat(&g_vehicle));
    EXPECT_EQ(korv3::console_panel(&g_vehicle)->title(), "CHEAT");
}

// Runs on the input fixture because binding needs a current command map. The tests here apply no
// code, so neither the switches nor the recorded calls are reset.
class CheatKey : public qin_test::QinTest {
protected:
    void SetUp() override {
        QinTest::SetUp();
        start();
        // The map has to exist before bind_cheat_key, which stores both the key and the handler in
        // it.
        qin::command_map_create(167, "DefaultCmdMap");
        host.sounds["snd_ricochet1"] = 5;
        qtwod::set_current_host(&host);
        g_blocked = false;
        fill_callbacks();
    }
    void TearDown() override {
        korv3::close_console_panels();
        korv3::cheat_callbacks() = korv3::CheatCallbacks{};
        qtwod::set_current_host(nullptr);
        // The base goes last, the reverse of the set-up order.
        QinTest::TearDown();
    }
    Host host;
};

TEST_F(CheatKey, ShiftReturnOpensTheConsoleOnThePlayersVehicle) {
    korv3::bind_cheat_key();
    EXPECT_EQ(qin::command_key(korv3::kCheatCommand), korv3::kCheatKey);
    EXPECT_EQ(qin::command_map_current()->handlers[korv3::kCheatCommand], &korv3::cheat_key_command);
    // Called directly, with no key event sent, so this covers the handler; the two checks above
    // cover the binding that leads to it.
    korv3::cheat_key_command(157, 0, 0, 0);
    EXPECT_NE(korv3::console_panel(&g_vehicle), nullptr);
    // Blocked (a network game): the key does nothing.
    korv3::close_console_panels();
    g_blocked = true;
    korv3::cheat_key_command(157, 0, 0, 0);
    EXPECT_EQ(korv3::console_panel(&g_vehicle), nullptr);
}

TEST_F(CheatKey, AShiftReturnOfAnotherCommandIsKept) {
    // Command 20 takes key 1052 first, so bind_cheat_key finds a non-zero owner and leaves the key
    // alone. Command 157 still gets its handler, so it would work from another key.
    qin::set_command_key(korv3::kCheatKey, 20);
    korv3::bind_cheat_key();
    EXPECT_EQ(qin::command_of_any_key(korv3::kCheatKey), 20);
    EXPECT_EQ(qin::command_map_current()->handlers[korv3::kCheatCommand], &korv3::cheat_key_command);
}

}  // namespace
