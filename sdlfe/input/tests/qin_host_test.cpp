/*
 * Checks SdlQinHost, through which the qin module reaches SDL and the korv3 settings, together
 * with the pointer geometry it maps with. The first tests feed tables of frames, window sizes and
 * points to the pure mapping functions and need no SDL. The next group builds a host on an
 * SdlInput, or on null, under SDL's offscreen driver, and the settings group runs against a
 * registry started and shut down around each test. The last group opens a real window to see where
 * the system pointer lands. Modifier state, the hands-off switch, the current host and the button
 * state are shared across the process, so tests that change them put them back.
 */
#include "sdlfe/input/qin_host.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/host.h"
#include "draxel/qin/input_state.h"
#include "korv3/settings/named_settings.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/input/input.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/render/window_frame.h"

namespace {

using sdlfe::PointerGeometry;
using sdlfe::SdlQinHost;
using sdlfe::WindowFrame;

// With the logical size left at 0, the geometry falls back to the frame's own size, so kept(640,
// 480) counts the pointer over 640 by 480. The same fallback holds for negative values.
WindowFrame kept(std::int32_t fw, std::int32_t fh, std::int32_t lw = 0, std::int32_t lh = 0) {
    WindowFrame f;
    f.frame_width = fw;
    f.frame_height = fh;
    f.keep_aspect = true;
    f.logical_width = lw;
    f.logical_height = lh;
    return f;
}

// The logical size stays at WindowFrame's own defaults because it plays no part here: without kept
// aspect the mapping runs over the game screen, just as it does with no frame at all.
WindowFrame stretched(std::int32_t fw, std::int32_t fh) {
    WindowFrame f;
    f.frame_width = fw;
    f.frame_height = fh;
    f.keep_aspect = false;
    return f;
}

// ---- The mapping geometry, without SDL.

struct GeometryCase {
    const char* what;
    // False means a null frame pointer is passed, and the frame beside it is then ignored.
    bool has_frame;
    WindowFrame frame;
    std::int32_t w, h;
    // These are floats, but the shown sizes and offsets come out as whole numbers, so exact
    // comparison holds. The logical size is compared only in rows that keep the aspect; the zeros
    // in the other rows assert nothing.
    float shown_w, shown_h, off_x, off_y, logical_w, logical_h;
};

// The picture takes the smaller of the two scales and is centred. For 640 x 480 in 1920 x 1080 the
// scales are 3 and 2.25, so it is shown 1440 x 1080 with (1920 - 1440) / 2 = 240 pixels on either
// side. Where the frame or the window lacks a positive size there is nothing to scale, and the
// shown size is simply the window's, negative values included.
TEST(SdlQinHostGeometry, ShownSizeOffsetsAndLogicalSize) {
    const GeometryCase cases[] = {
        {"double size", true, kept(640, 480), 1280, 960, 1280, 960, 0, 0, 640, 480},
        {"wide window: bars left and right", true, kept(640, 480), 1920, 1080, 1440, 1080, 240, 0, 640, 480},
        {"tall window: bars above and below", true, kept(640, 480), 800, 1000, 800, 600, 0, 200, 640, 480},
        // 640 x 1.4583333 = 933.33 rounds to 933; (1001 - 933) / 2 = 34.
        {"rounded shown width", true, kept(640, 480), 1001, 700, 933, 700, 34, 0, 640, 480},
        // (1283 - 1280) / 2 = 1.5 floors to 1.
        {"odd margin floors", true, kept(640, 480), 1283, 960, 1280, 960, 1, 0, 640, 480},
        {"logical size given", true, kept(640, 480, 800, 600), 1600, 1200, 1600, 1200, 0, 0, 800, 600},
        {"logical sizes not positive", true, kept(320, 200, -1, 0), 640, 400, 640, 400, 0, 0, 320, 200},
        {"frame without a size", true, kept(0, 480), 800, 600, 800, 600, 0, 0, 0, 480},
        {"window without a size", true, kept(640, 480), 0, 0, 0, 0, 0, 0, 640, 480},
        {"negative window", true, kept(640, 480), -5, 600, -5, 600, 0, 0, 640, 480},
        {"aspect not kept", true, stretched(640, 480), 1920, 1080, 1920, 1080, 0, 0, 0, 0},
        {"no frame", false, {}, 800, 600, 800, 600, 0, 0, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PointerGeometry g = sdlfe::pointer_geometry(c.has_frame ? &c.frame : nullptr, c.w, c.h);
        // A null frame must read as aspect not kept, which sends the mapping down the whole-number
        // path.
        EXPECT_EQ(g.keep_aspect, c.has_frame && c.frame.keep_aspect);
        EXPECT_EQ(g.window_width, c.w);
        EXPECT_EQ(g.window_height, c.h);
        EXPECT_EQ(g.shown_width, c.shown_w);
        EXPECT_EQ(g.shown_height, c.shown_h);
        EXPECT_EQ(g.offset_x, c.off_x);
        EXPECT_EQ(g.offset_y, c.off_y);
        if (g.keep_aspect) {
            EXPECT_EQ(g.logical_width, c.logical_w);
            EXPECT_EQ(g.logical_height, c.logical_h);
        }
    }
}

// The direction also selects the rounding when aspect is kept: to the window rounds to nearest, to
// the game floors.
enum class Dir { kToWindow, kToGame };

struct MapCase {
    const char* what;
    bool has_frame;
    WindowFrame frame;
    std::int32_t w, h;
    Dir dir;
    std::int32_t x, y;
    std::int32_t want_x, want_y;
};

// Results too large for 32 bits stop here instead of wrapping. This covers both scaling by a frame
// of size zero and plain growth: kMax x 4000 / 640 does not fit.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// To the game, the offset comes off before scaling: in the wide window x = 100 gives (100 - 240) x
// 640 / 1440 = -62.2, which floors to -63. Positions in the bars are therefore negative or past
// the far edge, not clamped. The whole-number path truncates toward zero instead, so -1 x 640 /
// 1024 gives 0 where flooring would give -1.
TEST(SdlQinHostGeometry, MapsPointsBothWays) {
    const MapCase cases[] = {
        // Kept in aspect at double size.
        {"double: game to window", true, kept(640, 480), 1280, 960, Dir::kToWindow, 320, 240, 640, 480},
        {"double: window to game", true, kept(640, 480), 1280, 960, Dir::kToGame, 640, 480, 320, 240},
        // Kept in aspect in a wide window: the picture starts 240 pixels in.
        {"wide: bar edge", true, kept(640, 480), 1920, 1080, Dir::kToGame, 240, 0, 0, 0},
        {"wide: in the left bar floors", true, kept(640, 480), 1920, 1080, Dir::kToGame, 100, 0, -63, 0},
        {"wide: far corner", true, kept(640, 480), 1920, 1080, Dir::kToGame, 1680, 1080, 640, 480},
        {"wide: game origin", true, kept(640, 480), 1920, 1080, Dir::kToWindow, 0, 0, 240, 0},
        {"wide: game corner", true, kept(640, 480), 1920, 1080, Dir::kToWindow, 640, 480, 1680, 1080},
        // 1.5 window pixels a game pixel: halves round away from zero, game
        // positions floor.
        {"half rounds up", true, kept(640, 480), 960, 720, Dir::kToWindow, 1, 3, 2, 5},
        {"negative half rounds down", true, kept(640, 480), 960, 720, Dir::kToWindow, -1, -3, -2, -5},
        {"fraction floors", true, kept(640, 480), 960, 720, Dir::kToGame, 1, 2, 0, 1},
        {"negative fraction floors", true, kept(640, 480), 960, 720, Dir::kToGame, -1, -2, -1, -2},
        // 933 x 1 / 640 + 34 = 35.46; 700 x 479 / 480 = 698.54.
        {"rounded width", true, kept(640, 480), 1001, 700, Dir::kToWindow, 1, 479, 35, 699},
        {"rounded width back", true, kept(640, 480), 1001, 700, Dir::kToGame, 966, 699, 639, 479},
        // The pointer counts in the logical size.
        {"logical: to window", true, kept(640, 480, 800, 600), 1600, 1200, Dir::kToWindow, 400, 300, 800,
         600},
        {"logical: to game", true, kept(640, 480, 800, 600), 1600, 1200, Dir::kToGame, 800, 600, 400, 300},
        {"logical not positive: the frame's own", true, kept(640, 480, 0, -3), 1280, 960, Dir::kToGame, 640,
         480, 320, 240},
        // A window without a size: positions stay, or collapse onto the
        // missing picture.
        {"no window size: to game stays", true, kept(640, 480), 0, 0, Dir::kToGame, 17, 23, 17, 23},
        {"no window size: to window", true, kept(640, 480), 0, 0, Dir::kToWindow, 17, 23, 0, 0},
        // A picture of no height (a frame 1000 x 1 in a 1 x 1 window).
        {"picture without height", true, kept(1000, 1), 1, 1, Dir::kToGame, 0, 5, 0, 0},
        // A frame without a size: nothing to scale by.
        {"frame without size: to game", true, kept(0, 0), 800, 600, Dir::kToGame, 400, 300, 0, 0},
        {"frame without size: to window", true, kept(0, 0), 800, 600, Dir::kToWindow, 10, 10, kMax, kMax},
        // Without a frame, or not kept in aspect: whole numbers, truncated.
        {"no frame: to game", false, {}, 800, 600, Dir::kToGame, 400, 300, 320, 240},
        {"no frame: to window", false, {}, 800, 600, Dir::kToWindow, 320, 240, 400, 300},
        {"no frame: truncation", false, {}, 1024, 768, Dir::kToGame, 1023, 767, 639, 479},
        {"no frame: truncation toward zero", false, {}, 1024, 768, Dir::kToGame, -1, -1, 0, 0},
        {"stretched frame", true, stretched(640, 480), 1920, 1080, Dir::kToGame, 960, 540, 320, 240},
        {"no frame: window without size", false, {}, 0, 600, Dir::kToGame, 5, 6, 5, 6},
        {"no frame: huge positions", false, {}, 4000, 3000, Dir::kToWindow, kMax, 0, kMax, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PointerGeometry g = sdlfe::pointer_geometry(c.has_frame ? &c.frame : nullptr, c.w, c.h);
        // The mapping functions overwrite the point they are given, so they get copies and the
        // table stays constant.
        std::int32_t x = c.x, y = c.y;
        // The 640 by 480 passed to both functions is the game screen. It decides the result when
        // there is no frame or a stretched one: x = 400 in an 800 wide window gives 400 x 640 /
        // 800 = 320. Kept frames use their logical size, as the 800 x 600 rows show.
        if (c.dir == Dir::kToWindow)
            sdlfe::game_to_window_point(g, 640, 480, x, y);
        else
            sdlfe::window_to_game_point(g, 640, 480, x, y);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
    }
}

// ---- The host on an input object, SDL without a display.

class SdlQinHostTest : public ::testing::Test {
protected:
    // The hint has to come before SDL_Init, since the video driver is chosen there. Modifiers and
    // the hands-off switch outlive a single test in the process, so both start from a known state.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        SDL_SetModState(SDL_KMOD_NONE);
        sdlfe::set_pointer_hands_off(false);
    }
    // The modifiers are cleared while SDL is still running. The driver hint is reset last, so that
    // the window tests further down, which start SDL again, do not come up on the offscreen
    // driver.
    void TearDown() override {
        SDL_SetModState(SDL_KMOD_NONE);
        sdlfe::set_pointer_hands_off(false);
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    }
};

// Without an input the point is not clamped either: -7 and 1000 lie outside the 640 by 480 screen
// and still come back as they were.
TEST_F(SdlQinHostTest, WithoutAnInputPositionsStayAndTheScreenIs640By480) {
    SdlQinHost host(nullptr);
    std::int32_t x = 320, y = 240;
    host.game_to_window(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    x = -7;
    y = 1000;
    host.window_to_game(x, y);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, 1000);
    std::int32_t w = 0, h = 0;
    host.screen_size(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    host.warp_pointer(10, 10);  // nothing to warp
}

// The game screen is reported unless a frame is kept in aspect. A stretched 800 x 600 frame still
// answers 640 x 480, which agrees with the mapping, where such a frame does not count either.
TEST_F(SdlQinHostTest, ScreenSizeIsTheKeptFramesLogicalSize) {
    struct Case {
        const char* what;
        bool has_frame;
        WindowFrame frame;
        std::int32_t want_w, want_h;
    } const cases[] = {
        {"no frame", false, {}, 640, 480},
        {"aspect not kept", true, stretched(800, 600), 640, 480},
        {"kept, logical given", true, kept(640, 480, 800, 600), 800, 600},
        {"kept, logical not positive", true, kept(320, 200, 0, -1), 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdlfe::SdlInput input;
        // The input holds a pointer to the frame and not a copy, so the frame must stay alive
        // while the host is used; here the table outlives both.
        input.window_frame = c.has_frame ? &c.frame : nullptr;
        SdlQinHost host(&input);
        std::int32_t w = -1, h = -1;
        host.screen_size(w, h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
}

// With a frame but no window, the shown picture is 640 x 480 and the logical size 800 x 600, so x
// = 800 becomes 800 x 640 / 800 = 640.
TEST_F(SdlQinHostTest, InputWithoutAWindowMapsOverTheGameScreen) {
    sdlfe::SdlInput input;
    const WindowFrame frame = kept(640, 480, 800, 600);
    input.window_frame = &frame;
    SdlQinHost host(&input);
    // The 640 by 480 screen stands in for the window.
    std::int32_t x = 800, y = 600;
    host.game_to_window(x, y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    // Takes the result of the first mapping as its input, so the pair checks a full round trip.
    host.window_to_game(x, y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 600);
}

// A code that some key produces comes back unchanged, any other gives 0. Codes outside a byte must
// be refused before any narrowing: 256 + 30 and -226 both have the low byte 30, and would pass for
// a real key if they were cut to eight bits.
TEST_F(SdlQinHostTest, MapKeyAnswersCodesSomeScancodeGives) {
    SdlQinHost host(nullptr);
    struct Case {
        std::int32_t key, want;
    } const cases[] = {
        {0, 0},     {1, 1},     {30, 30},      {43, 43},   {59, 59},   {84, 0},    {87, 87},
        {100, 100}, {141, 141}, {156, 156},    {183, 183}, {220, 220}, {221, 221}, {222, 0},
        {255, 0},   {256, 0},   {256 + 30, 0}, {-1, 0},    {-226, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host.map_key(c.key), c.want) << c.key;
}

// Held modifiers set the top bit, 0x80, in bytes 0x10 to 0x12, while the two locks set the low bit
// in 0x14 and 0x90. Left and right keys share one byte, and modifiers outside these five groups
// leave no trace.
TEST_F(SdlQinHostTest, KeyboardStateFromTheModifiers) {
    SdlQinHost host(nullptr);
    struct Case {
        const char* what;
        SDL_Keymod mods;
        std::uint8_t b10, b11, b12, b14, b90;
    } const cases[] = {
        {"none", SDL_KMOD_NONE, 0, 0, 0, 0, 0},
        {"left shift", SDL_KMOD_LSHIFT, 0x80, 0, 0, 0, 0},
        {"right shift", SDL_KMOD_RSHIFT, 0x80, 0, 0, 0, 0},
        {"left ctrl", SDL_KMOD_LCTRL, 0, 0x80, 0, 0, 0},
        {"right ctrl", SDL_KMOD_RCTRL, 0, 0x80, 0, 0, 0},
        {"left alt", SDL_KMOD_LALT, 0, 0, 0x80, 0, 0},
        {"right alt", SDL_KMOD_RALT, 0, 0, 0x80, 0, 0},
        {"caps lock", SDL_KMOD_CAPS, 0, 0, 0, 1, 0},
        {"num lock", SDL_KMOD_NUM, 0, 0, 0, 0, 1},
        {"others", SDL_KMOD_GUI | SDL_KMOD_MODE | SDL_KMOD_SCROLL | SDL_KMOD_LEVEL5, 0, 0, 0, 0, 0},
        {"all", SDL_KMOD_SHIFT | SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_CAPS | SDL_KMOD_NUM, 0x80, 0x80,
         0x80, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_SetModState(c.mods);
        std::uint8_t state[256];
        // The fill value makes a byte the host fails to write stand out. All 256 are compared, so
        // the host must clear the whole array and not just set its five bytes.
        std::memset(state, 0xee, sizeof state);
        EXPECT_TRUE(host.keyboard_state(state));
        std::uint8_t want[256] = {};
        want[0x10] = c.b10;
        want[0x11] = c.b11;
        want[0x12] = c.b12;
        want[0x14] = c.b14;
        want[0x90] = c.b90;
        for (int i = 0; i < 256; ++i) ASSERT_EQ(state[i], want[i]) << "byte " << i;
    }
}

// Hands off still reports success. A caller sees a valid keyboard with nothing held and both locks
// off, even though SDL has shift, ctrl and the locks set.
TEST_F(SdlQinHostTest, KeyboardStateHandsOffIsAllZero) {
    SdlQinHost host(nullptr);
    sdlfe::set_pointer_hands_off(true);
    SDL_SetModState(SDL_KMOD_LSHIFT | SDL_KMOD_CTRL | SDL_KMOD_CAPS | SDL_KMOD_NUM);
    std::uint8_t state[256];
    std::memset(state, 0xee, sizeof state);
    EXPECT_TRUE(host.keyboard_state(state));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(state[i], 0) << "byte " << i;
}

// The result is 1 with a character, or 0 when the key gives none. Shift counts by its top bit
// alone and caps lock by its low bit alone, hence the 0x7f and 0x80 rows that must not count. For
// letters the two cancel out: A with both gives 'a'. Delete is refused although 127 is an ASCII
// code, and so are the keypad keys, although keypad Enter resembles Return.
TEST_F(SdlQinHostTest, ToAsciiGivesPrintableAndFourControlCharacters) {
    SdlQinHost host(nullptr);
    struct Case {
        const char* what;
        std::int32_t key;
        std::uint8_t shift, caps;  // state bytes 0x10 and 0x14
        std::int32_t want_result;
        std::uint16_t want_char;
    } const cases[] = {
        {"A", 30, 0, 0, 1, 'a'},
        {"A with shift", 30, 0x80, 0, 1, 'A'},
        {"A with caps lock", 30, 0, 1, 1, 'A'},
        {"A with shift and caps lock", 30, 0x80, 1, 1, 'a'},
        {"shift byte without its top bit", 30, 0x7f, 0, 1, 'a'},
        {"caps byte without its low bit", 30, 0, 0x80, 1, 'a'},
        {"Z", 44, 0, 0, 1, 'z'},
        {"1", 2, 0, 0, 1, '1'},
        {"1 with shift", 2, 0x80, 0, 1, '!'},
        {"0", 11, 0, 0, 1, '0'},
        {"minus", 12, 0, 0, 1, '-'},
        {"space", 57, 0, 0, 1, ' '},
        {"grave with shift: 126", 41, 0x80, 0, 1, '~'},
        {"backslash, not the hash key sharing its code", 43, 0, 0, 1, '\\'},
        {"Backspace", 14, 0, 0, 1, 8},
        {"Tab", 15, 0, 0, 1, 9},
        {"Return", 28, 0, 0, 1, 13},
        {"Escape", 1, 0, 0, 1, 27},
        {"keypad Enter", 156, 0, 0, 0, 0},
        {"keypad 1", 79, 0, 0, 0, 0},
        {"keypad divide", 181, 0, 0, 0, 0},
        {"Delete (127)", 211, 0, 0, 0, 0},
        {"F1", 59, 0, 0, 0, 0},
        {"F1 with shift", 59, 0x80, 0, 0, 0},
        {"left shift itself", 42, 0, 0, 0, 0},
        {"code no key gives", 84, 0, 0, 0, 0},
        {"code 0", 0, 0, 0, 0, 0},
        {"code beyond a byte", 256 + 30, 0, 0, 0, 0},
        {"negative code", -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t state[256] = {};
        state[0x10] = c.shift;
        state[0x14] = c.caps;
        // The first argument must have no influence: zero, the key itself and an unrelated number
        // all give the same answer. The second argument alone names the key.
        for (std::int32_t first : {0, c.key, 12345}) {
            std::uint16_t ch = 0xbeef;
            EXPECT_EQ(host.to_ascii(first, c.key, state, ch), c.want_result) << "first argument " << first;
            // The character is compared only on success; after a result of 0 these rows make no
            // demand on what ch holds.
            if (c.want_result == 1) {
                EXPECT_EQ(ch, c.want_char);
            }
        }
    }
}

TEST_F(SdlQinHostTest, ToAsciiReadsOnlyTheGivenStateNotTheLiveModifiers) {
    SdlQinHost host(nullptr);
    SDL_SetModState(SDL_KMOD_LSHIFT | SDL_KMOD_CAPS);
    const std::uint8_t state[256] = {};
    std::uint16_t ch = 0;
    ASSERT_EQ(host.to_ascii(30, 30, state, ch), 1);
    EXPECT_EQ(ch, 'a');
}

// Chains the three calls: the mapped code goes in as the first argument, the raw code as the
// second, and the live modifiers arrive only through the state array. Right shift sets byte 0x10
// to 0x80, which turns key 30 into 'A'.
TEST_F(SdlQinHostTest, TurningAKeyIntoACharacterInTheModulesOrder) {
    SdlQinHost host(nullptr);
    SDL_SetModState(SDL_KMOD_RSHIFT);
    const std::int32_t mapped = host.map_key(30);
    std::uint8_t state[256];
    ASSERT_TRUE(host.keyboard_state(state));
    std::uint16_t ch = 0;
    ASSERT_EQ(host.to_ascii(mapped, 30, state, ch), 1);
    EXPECT_EQ(ch, 'A');
}

class SdlQinHostSettingsTest : public ::testing::Test {
protected:
    // The settings calls on the host need the registry but not SDL, so this fixture never starts
    // SDL.
    void SetUp() override { korv3::settings_init("a", "b", "c", nullptr, 0); }
    void TearDown() override { korv3::settings_shutdown(); }
};

// Asking for an unknown name creates the setting, here 167 x 4 = 668 zeroed bytes. The pointer
// returned is the registry's own storage, so writes through it are writes to the setting.
TEST_F(SdlQinHostSettingsTest, BlobIsMadeZeroedAsAUserByteSettingThenFound) {
    SdlQinHost host(nullptr);
    const qin::SettingBytes made = host.setting_blob("CmdMap", 167 * 4);
    auto* blob = static_cast<std::uint8_t*>(made.bytes);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(made.length, 167u * 4u);
    for (int i = 0; i < 167 * 4; ++i) ASSERT_EQ(blob[i], 0) << i;
    const korv3::NamedSetting* s = korv3::find_setting("CmdMap");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->storage, blob);
    EXPECT_EQ(s->kind, 7u);
    EXPECT_EQ(s->size, 167u * 4u);
    EXPECT_EQ(s->root, 1);

    // Found again, whatever size is asked, with its contents kept.
    blob[5] = 0x42;
    // The same address must come back with the byte just written still in it: a second ask neither
    // moves nor clears the storage.
    EXPECT_EQ(host.setting_blob("CmdMap", 167 * 4).bytes, blob);
    // A smaller ask finds the whole setting, and says how long it is.
    const qin::SettingBytes found = host.setting_blob("CmdMap", 8);
    EXPECT_EQ(found.bytes, blob);
    EXPECT_EQ(found.length, 167u * 4u);
    EXPECT_EQ(blob[5], 0x42);
    EXPECT_EQ(korv3::find_setting("CmdMap")->size, 167u * 4u);
}

TEST_F(SdlQinHostSettingsTest, BlobOfAnExistingSettingIsItsStorage) {
    float volume = 0.5f;
    // This setting lives in the caller's variable, so the host must hand out the address of volume
    // itself. Asking for 40 bytes neither grows it nor claims more than the 4 it has.
    korv3::register_setting("SoundVolume", 1, 0, 1, &volume);
    SdlQinHost host(nullptr);
    // A longer ask finds the 4-byte setting and its true length.
    const qin::SettingBytes found = host.setting_blob("SoundVolume", 40);
    EXPECT_EQ(found.bytes, &volume);
    EXPECT_EQ(found.length, 4u);
    EXPECT_EQ(volume, 0.5f);
}

// The settings file is the player's to edit: a "DefaultCmdMap" of 4 bytes
// found there must not take the map's 668 bytes of writes.
TEST_F(SdlQinHostSettingsTest, AShortCommandMapSettingIsNeverWrittenPastItsEnd) {
    // With a null storage pointer the registry provides the 4 bytes itself, and they are there to
    // write to straight away.
    korv3::NamedSetting* shortened = korv3::register_setting("DefaultCmdMap", 7, 4, 1, nullptr);
    ASSERT_NE(shortened, nullptr);
    // A marker in the short setting; if the map's defaults were written there, it would be
    // overwritten.
    shortened->storage[0] = 0x5A;
    SdlQinHost host(nullptr);
    // The command map asks the current host for its setting, so the host has to be installed
    // before the map is created and stay until the map is released.
    qin::set_current_host(&host);
    qin::command_map_create(167, "DefaultCmdMap");
    ASSERT_EQ(qin::command_map_defaults(), 1);
    // The map must still work in full. At 4 bytes an entry, entry 110 starts at byte 440, far past
    // the end of the short setting, and its default key is nevertheless readable.
    EXPECT_EQ(qin::command_index("CMD_MASC"), 110);
    EXPECT_EQ(qin::command_key(110), 0x2F);
    EXPECT_EQ(qin::command_key(166), 0);
    EXPECT_EQ(shortened->size, 4u);
    EXPECT_EQ(shortened->storage[0], 0x5A);
    qin::command_map_release();
    qin::set_current_host(nullptr);
}

// A null name or a size of zero or less yields no bytes, and the refused names must not be left
// behind in the registry. The smallest 32-bit value is tried as well because it cannot be negated
// and would become a huge length if cast to unsigned; the length must be 0.
TEST_F(SdlQinHostSettingsTest, NoBlobWhenTheRegistryGivesNone) {
    SdlQinHost host(nullptr);
    EXPECT_EQ(host.setting_blob(nullptr, 16).bytes, nullptr);
    EXPECT_EQ(host.setting_blob("Empty", 0).bytes, nullptr);
    EXPECT_EQ(korv3::find_setting("Empty"), nullptr);
    EXPECT_EQ(host.setting_blob("Negative", -4).bytes, nullptr);
    EXPECT_EQ(host.setting_blob("Negative", std::numeric_limits<std::int32_t>::min()).length, 0u);
    EXPECT_EQ(korv3::find_setting("Negative"), nullptr);
}

TEST_F(SdlQinHostTest, InstalledAsTheModulesHostItPlacesTheGamePointer) {
    sdlfe::SdlInput input;
    const WindowFrame frame = kept(640, 480, 320, 240);
    input.window_frame = &frame;
    SdlQinHost host(&input);
    qin::set_current_host(&host);
    // Window 640 x 480 (no window: the game screen) over a 320 x 240 logical screen.
    qin::set_pointer_pixels(101, 479);
    EXPECT_EQ(qin::button_state().x, 50);
    EXPECT_EQ(qin::button_state().y, 239);
    qin::set_current_host(nullptr);
    // The button state is a reference into the module's shared data, so it is reset by hand to
    // keep this position from reaching later tests.
    qin::button_state() = qin::MouseRecord{};
}

// ---- On a real window (needs a display: xvfb-run).

class SdlQinHostWindowTest : public ::testing::Test {
protected:
    // A missing display normally skips the test, but it fails where a display is required, so an
    // environment meant to run these tests cannot pass by skipping them.
    void SetUp() override {
        if (!sdlfe::test::display_present()) {
            if (sdlfe::test::display_required()) FAIL() << "no display, and KV3_REQUIRE_DISPLAY is set";
            GTEST_SKIP() << "no display; run under xvfb-run";
        }
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        inited_ = true;
        window_ = SDL_CreateWindow("kv3 input host test", 1280, 960, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        // Window requests can complete asynchronously. Waiting here lets the tests rely on the
        // size and position they read afterwards.
        SDL_SyncWindow(window_);
        input_.window = window_;
    }
    // This runs even when SetUp skipped or failed halfway, so each step is undone only if it was
    // reached. The window goes before SDL itself.
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (inited_) SDL_Quit();
    }

    // Where the system pointer is, in the window's coordinates.
    void pointer(float& x, float& y) {
        SDL_PumpEvents();
        float gx = 0, gy = 0;
        // Asks for the desktop-wide position and not SDL's own per-window one, because only the
        // former proves that the real pointer moved. Taking off the window's corner makes it
        // comparable with warp targets: a pointer at 150 with the window at 50 reads as 100.
        SDL_GetGlobalMouseState(&gx, &gy);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window_, &wx, &wy);
        x = gx - static_cast<float>(wx);
        y = gy - static_cast<float>(wy);
    }

    bool inited_ = false;
    SDL_Window* window_ = nullptr;
    // Starts with no frame and no callbacks set, the state in which the host is free to warp;
    // tests then switch on one obstacle at a time.
    sdlfe::SdlInput input_;
};

// Both paths must agree here. Without a frame 640 x 640 / 1280 = 320, and with one the scale is
// exactly 2 with no bars, so the same points come out.
TEST_F(SdlQinHostWindowTest, MapsThroughTheWindowsSize) {
    int w = 0, h = 0;
    ASSERT_TRUE(SDL_GetWindowSize(window_, &w, &h));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    SdlQinHost host(&input_);
    // No frame: whole numbers over the window.
    std::int32_t x = 640, y = 480;
    host.window_to_game(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    host.game_to_window(x, y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    // A 640 by 480 frame kept in aspect.
    const WindowFrame frame = kept(640, 480);
    input_.window_frame = &frame;
    x = 320;
    y = 240;
    host.game_to_window(x, y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    host.window_to_game(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

// After the windowed and editor cases, a warp to a new spot must work again. That shows the
// pointer stayed put because of the condition under test, and not because warping had stopped
// working altogether.
TEST_F(SdlQinHostWindowTest, WarpsOnlyFullScreenWithoutEditorOrRelativeMode) {
    SdlQinHost host(&input_);
    float x = 0, y = 0;

    host.warp_pointer(100, 200);
    pointer(x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 200.0f);

    // In a window on the desktop.
    input_.is_windowed = [] { return true; };
    // The callbacks take effect through update_capture, which refreshes the flags. The assertion
    // that follows makes sure the condition really holds before the blocked warp is tried.
    input_.update_capture();
    ASSERT_TRUE(input_.windowed_flag());
    host.warp_pointer(300, 400);
    pointer(x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 200.0f);
    input_.is_windowed = nullptr;
    input_.update_capture();
    ASSERT_FALSE(input_.windowed_flag());
    host.warp_pointer(110, 210);
    pointer(x, y);
    EXPECT_EQ(x, 110.0f);
    EXPECT_EQ(y, 210.0f);

    // The editor open over a mission.
    input_.in_mission = [] { return true; };
    input_.editor_open = [] { return true; };
    input_.update_capture();
    ASSERT_TRUE(input_.editor_open_flag());
    host.warp_pointer(300, 400);
    pointer(x, y);
    EXPECT_EQ(x, 110.0f);
    EXPECT_EQ(y, 210.0f);
    // Only the editor callback is dropped while the mission one stays true, so the next successful
    // warp also shows that being in a mission does not block warping by itself.
    input_.editor_open = nullptr;
    input_.update_capture();
    ASSERT_FALSE(input_.editor_open_flag());
    host.warp_pointer(120, 220);
    pointer(x, y);
    EXPECT_EQ(x, 120.0f);
    EXPECT_EQ(y, 220.0f);

    // The window without a window handle in the input.
    input_.window = nullptr;
    // The real window still exists, but the host knows only the one in its input; with none there,
    // the call does nothing.
    host.warp_pointer(300, 400);
    pointer(x, y);
    EXPECT_EQ(x, 120.0f);
    EXPECT_EQ(y, 220.0f);
    input_.window = window_;
}

TEST_F(SdlQinHostWindowTest, NoWarpInRelativeMode) {
    SdlQinHost host(&input_);
    host.warp_pointer(100, 200);
    if (!SDL_SetWindowRelativeMouseMode(window_, true))
        GTEST_SKIP() << "relative mode unavailable: " << SDL_GetError();
    ASSERT_TRUE(SDL_GetWindowRelativeMouseMode(window_));
    float x0 = 0, y0 = 0, x = 0, y = 0;
    // The reference position is taken after relative mode is on, so whatever entering the mode
    // does to the pointer is not mistaken for a warp.
    pointer(x0, y0);
    // In relative mode a warp would move only SDL's idea of the position.
    float sx0 = 0, sy0 = 0, sx = 0, sy = 0;
    SDL_GetMouseState(&sx0, &sy0);
    // The target is offset from the present position, so a warp that did go through could not land
    // on the reference point and go unnoticed.
    host.warp_pointer(static_cast<std::int32_t>(x0) + 37, static_cast<std::int32_t>(y0) + 41);
    pointer(x, y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    SDL_GetMouseState(&sx, &sy);
    EXPECT_EQ(sx, sx0);
    EXPECT_EQ(sy, sy0);
    SDL_SetWindowRelativeMouseMode(window_, false);
}

}  // namespace
