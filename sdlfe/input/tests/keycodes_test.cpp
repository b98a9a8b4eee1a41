/*
 * Holds scancode_to_key to a hand-written table of old key codes, then checks the modifier masks
 * that scripted key events carry. The table covers SDL's scancodes from 0 to 511, with a missing
 * entry meaning code 0; further tests look just outside that range, at the edges of its runs, and
 * backwards from code to key. The scripted modifiers are state that stays between calls, so the
 * rows of that test build on one another and must run in their order.
 */
#include "sdlfe/input/keycodes.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Every key with an old code, by SDL's own scancode names; all other scancodes
// from 0 to 511 have none.
const std::map<int, int>& expected_codes() {
    // Built once, on the first call, and handed out by reference. A scancode listed twice would
    // not be an error here: std::map keeps the first entry and drops the second without a word,
    // which is why the test below counts the entries.
    static const std::map<int, int> table = {
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_B, 0x30},
        {SDL_SCANCODE_C, 0x2E},
        {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_F, 0x21},
        {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_I, 0x17},
        {SDL_SCANCODE_J, 0x24},
        {SDL_SCANCODE_K, 0x25},
        {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_N, 0x31},
        {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_R, 0x13},
        {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_T, 0x14},
        {SDL_SCANCODE_U, 0x16},
        {SDL_SCANCODE_V, 0x2F},
        {SDL_SCANCODE_W, 0x11},
        {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_2, 3},
        {SDL_SCANCODE_3, 4},
        {SDL_SCANCODE_4, 5},
        {SDL_SCANCODE_5, 6},
        {SDL_SCANCODE_6, 7},
        {SDL_SCANCODE_7, 8},
        {SDL_SCANCODE_8, 9},
        {SDL_SCANCODE_9, 10},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_MINUS, 12},
        {SDL_SCANCODE_EQUALS, 13},
        {SDL_SCANCODE_LEFTBRACKET, 26},
        {SDL_SCANCODE_RIGHTBRACKET, 27},
        {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_SEMICOLON, 39},
        {SDL_SCANCODE_APOSTROPHE, 40},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_COMMA, 51},
        {SDL_SCANCODE_PERIOD, 52},
        {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F2, 60},
        {SDL_SCANCODE_F3, 61},
        {SDL_SCANCODE_F4, 62},
        {SDL_SCANCODE_F5, 63},
        {SDL_SCANCODE_F6, 64},
        {SDL_SCANCODE_F7, 65},
        {SDL_SCANCODE_F8, 66},
        {SDL_SCANCODE_F9, 67},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_END, 207},
        {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_KP_2, 80},
        {SDL_SCANCODE_KP_3, 81},
        {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_KP_5, 76},
        {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_8, 72},
        {SDL_SCANCODE_KP_9, 73},
        {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_APPLICATION, 221},
        {SDL_SCANCODE_KP_EQUALS, 141},
        {SDL_SCANCODE_F13, 100},
        {SDL_SCANCODE_F14, 101},
        {SDL_SCANCODE_F15, 102},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_RGUI, 220},
    };
    return table;
}

TEST(ScancodeToKey, EveryScancodeFrom0To511) {
    const auto& table = expected_codes();
    // The terms follow the table from top to bottom: letters, digits, Return to Caps Lock, F1 to
    // F10, F11 to Num Lock, the keypad, non-US backslash to F15, and the eight modifiers, 110 in
    // all. A new key needs its entry and its count here.
    ASSERT_EQ(table.size(), 26u + 10u + 18u + 10u + 16u + 16u + 6u + 8u);  // Power has none
    for (int s = 0; s < 512; ++s) {
        const auto it = table.find(s);
        // A scancode that is not in the table must give 0, so the loop also catches a code handed
        // to a key that should have none.
        const int want = it == table.end() ? 0 : it->second;
        EXPECT_EQ(sdlfe::scancode_to_key(s), want) << "scancode " << s;
    }
}

TEST(ScancodeToKey, OutsideSdlsRangeHasNoCode) {
    // -1 and 512 are the first values past either end, and 0x7FFFFFFF is the largest int; the
    // lookup has to check both ends.
    for (const int s : {-1, -512, 512, 1000, 0x7FFFFFFF}) EXPECT_EQ(sdlfe::scancode_to_key(s), 0) << s;
}

TEST(ScancodeToKey, TheTextsCases) {
    // Plain numbers on both sides, so these hold without the table above. They sit where the runs
    // break: 58 to 67 are the scancode plus one, but 68 jumps to 87.
    EXPECT_EQ(sdlfe::scancode_to_key(50), 43);    // non-US hash
    EXPECT_EQ(sdlfe::scancode_to_key(49), 43);    // backslash
    EXPECT_EQ(sdlfe::scancode_to_key(102), 0);    // Power
    EXPECT_EQ(sdlfe::scancode_to_key(58), 59);    // F1
    EXPECT_EQ(sdlfe::scancode_to_key(67), 68);    // F10
    EXPECT_EQ(sdlfe::scancode_to_key(68), 87);    // F11
    EXPECT_EQ(sdlfe::scancode_to_key(106), 102);  // F15
    EXPECT_EQ(sdlfe::scancode_to_key(107), 0);    // F16
    // 223 and 232 are the neighbours of the modifier run, 224 to 231.
    EXPECT_EQ(sdlfe::scancode_to_key(223), 0);
    EXPECT_EQ(sdlfe::scancode_to_key(231), 220);
    EXPECT_EQ(sdlfe::scancode_to_key(232), 0);
}

// The test drivers and the input host go from a code back to a key by
// searching the scancodes: every code but the shared 43 has exactly one key.
TEST(ScancodeToKey, SearchingBackFindsOneKeyPerCode) {
    std::map<int, std::set<int>> keys_of;
    for (int s = 0; s < 512; ++s) {
        const int code = sdlfe::scancode_to_key(s);
        // 0 stands for no key and is shared by many scancodes, so it stays out of the reverse map.
        if (code != 0) keys_of[code].insert(s);
    }
    for (const auto& [code, keys] : keys_of) {
        EXPECT_GE(code, 1);
        EXPECT_LE(code, 221);
        if (code == 43) {
            // Scancodes 49 and 50 both give 43, so a search upwards from 0 meets the backslash
            // first.
            EXPECT_EQ(keys, (std::set<int>{SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH}));
        } else {
            EXPECT_EQ(keys.size(), 1u) << "code " << code;
        }
    }
    // 84 lies in the gap between the keypad period, 83, and the non-US backslash, 86.
    EXPECT_EQ(keys_of.count(84), 0u);  // no key gives 84
}

// The scripted presses of the modifier keys are held until let go: each
// scripted key event carries those held, its own counted; other keys change
// nothing.
TEST(ScriptedMods, AScriptedKeyCarriesTheModifiersTheScriptHolds) {
    // carries is the whole mask expected after the step, not just the bit of the key that moved.
    struct Step {
        int scancode;
        bool down;
        std::uint16_t carries;
    };
    // Starts and ends with nothing held. Left Shift and left Alt go down and give both bits, F1
    // changes nothing, and letting go of Shift leaves Alt alone: a release carries the mask
    // without its own key.
    const Step steps[] = {
        {SDL_SCANCODE_LSHIFT, true, SDL_KMOD_LSHIFT},
        {SDL_SCANCODE_LALT, true, SDL_KMOD_LSHIFT | SDL_KMOD_LALT},
        {SDL_SCANCODE_F1, true, SDL_KMOD_LSHIFT | SDL_KMOD_LALT},
        {SDL_SCANCODE_F1, false, SDL_KMOD_LSHIFT | SDL_KMOD_LALT},
        {SDL_SCANCODE_LSHIFT, false, SDL_KMOD_LALT},
        {SDL_SCANCODE_RCTRL, true, SDL_KMOD_LALT | SDL_KMOD_RCTRL},
        {SDL_SCANCODE_RGUI, true, SDL_KMOD_LALT | SDL_KMOD_RCTRL | SDL_KMOD_RGUI},
        {SDL_SCANCODE_A, true, SDL_KMOD_LALT | SDL_KMOD_RCTRL | SDL_KMOD_RGUI},
        {SDL_SCANCODE_RGUI, false, SDL_KMOD_LALT | SDL_KMOD_RCTRL},
        {SDL_SCANCODE_RCTRL, false, SDL_KMOD_LALT},
        {SDL_SCANCODE_LALT, false, SDL_KMOD_NONE},
        {SDL_SCANCODE_LALT, false, SDL_KMOD_NONE},  // a release of a key not held
    };
    for (const Step& s : steps) {
        // This call changes the held modifiers, so it comes before the query below, which must
        // then report the same mask.
        EXPECT_EQ(sdlfe::scripted_key_mod(s.scancode, s.down), s.carries) << s.scancode << (s.down ? " down" : " up");
        EXPECT_EQ(sdlfe::scripted_mods_held(), s.carries);
    }
}

}  // namespace
