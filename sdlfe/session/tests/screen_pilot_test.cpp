// The screen pilot's eye and hand over invented screens: what it reads of the
// radar, the target display, the target's mark in the view and the texts; that
// it acts on what the screen showed a quarter of a second before, turns the
// view no faster than its mouse may, fires only with the target under the
// reticle and in reach, and ends a mission whose objectives the screen says
// are met with the mission-complete keys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdlfe/session/screen_pilot.h"

namespace {

using qtwod::draw_list::Seen;
using sdlfe::pilot::Act;
using sdlfe::pilot::Blip;
using sdlfe::pilot::Key;
using sdlfe::pilot::PilotBrain;
using sdlfe::pilot::PilotLimits;
using sdlfe::pilot::Side;
using sdlfe::pilot::Sight;

constexpr std::uint16_t kGreen = 0x07E0, kRed = 0xF800, kBlue = 0x001F, kDarkGreen = 0x0503;

Seen picture(const char* name, int l, int t, int r, int b, bool button = false, const char* control = "") {
    Seen s;
    s.kind = Seen::picture;
    s.words = name;
    s.rect = {l, t, r, b};
    s.button = button;
    s.control = control;
    return s;
}
Seen text(const char* words, int l, int t, int r, int b) {
    Seen s;
    s.kind = Seen::text;
    s.words = words;
    s.rect = {l, t, r, b};
    return s;
}
Seen figure(int l, int t, int r, int b, std::uint16_t colour) {
    Seen s;
    s.kind = Seen::figure;
    s.rect = {l, t, r, b};
    s.colour = colour;
    return s;
}

// The HUD as the 640 x 480 layout draws it: the radar's circle at 55, 55 of
// radius 50 and 1 km, its view cone straight ahead, the reticle in the middle.
std::vector<Seen> hud() {
    return {figure(5, 5, 105, 105, kGreen), text("1.0km", 90, 90, 124, 105), figure(30, 12, 55, 55, kGreen),
            figure(55, 12, 80, 55, kGreen), picture("ret_off", 308, 228, 333, 253),
            // Panels that are no target's mark: the target display's frame
            // and the coolant's bar.
            figure(530, 390, 630, 470, kDarkGreen), figure(17, 297, 22, 369, kBlue)};
}

// The held target's triangle in the view, its middle at (x, y), h high.
void add_triangle(std::vector<Seen>& seen, int x, int y, int h, std::uint16_t colour = kRed) {
    const int top = y - 2 * h / 3, base = y + h / 3, half = h * 577 / 1000;
    seen.push_back(figure(x - half, top, x, base, colour));
    seen.push_back(figure(x - half, base, x + half, base, colour));
    seen.push_back(figure(x, top, x + half, base, colour));
}

std::vector<Seen> with(std::vector<Seen> seen, const std::vector<Seen>& more) {
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
}

bool pressed(const Act& a, Key key) {
    for (const auto& [k, down] : a.keys)
        if (k == key && down) return true;
    return false;
}

TEST(ScreenPilotSight, ReadsTheRadarsBlipsAsBearingsAndRangesOnItsScale) {
    struct Case {
        int x, y;
        float bearing, distance;
        bool rim;
    };
    // Up is ahead; the circle's radius is its 1.0 km.
    for (const Case& c : {Case{55, 30, 0.0f, 500.0f, false}, Case{80, 55, 90.0f, 500.0f, false},
                          Case{55, 80, 180.0f, 500.0f, false}, Case{30, 55, -90.0f, 500.0f, false},
                          Case{105, 55, 90.0f, 1000.0f, true}}) {
        const Sight s = sdlfe::pilot::read_sight(
            with(hud(), {picture("hud_mech_enemy_sm", c.x - 2, c.y - 2, c.x + 3, c.y + 3),
                         picture("hud_veh_ally_sm", 60, 60, 65, 65)}),
            640, 480);
        ASSERT_TRUE(s.radar);
        EXPECT_FLOAT_EQ(s.radar_range, 1000.0f);
        ASSERT_EQ(s.blips.size(), 2u);
        const Blip& b = s.blips[0];
        EXPECT_EQ(b.kind, Blip::mech);
        EXPECT_EQ(b.side, Side::hostile);
        EXPECT_NEAR(std::fabs(b.bearing), std::fabs(c.bearing), 2.0f) << c.x << "," << c.y;
        if (c.bearing != 180.0f) {
            EXPECT_NEAR(b.bearing, c.bearing, 2.0f);
        }
        EXPECT_NEAR(b.distance, c.distance, 15.0f);
        EXPECT_EQ(b.on_rim, c.rim);
        EXPECT_EQ(s.blips[1].kind, Blip::vehicle);
        EXPECT_EQ(s.blips[1].side, Side::friendly);
        // The cone straight up: the torso looks where the legs go, 57 degrees wide.
        ASSERT_TRUE(s.view_seen);
        EXPECT_NEAR(s.view_bearing, 0.0f, 1.0f);
        EXPECT_NEAR(s.view_fov, 60.0f, 3.0f);
    }
}

TEST(ScreenPilotSight, ReadsTheTargetFromItsDisplayItsMarkAndItsTriangle) {
    struct Case {
        const char* line;
        float range;
        const char* name;
    };
    for (const Case& c : {Case{"Vexa: vexa_01 (52m)", 52.0f, "Vexa: vexa_01"}, Case{" (404m)", 404.0f, ""},
                          Case{"Vexa: vexa_01 (1.25km)", 1250.0f, "Vexa: vexa_01"}}) {
        std::vector<Seen> seen =
            with(hud(), {text(c.line, 10, 379, 123, 394),
                         // The target display's frame, in its side's red.
                         figure(10, 390, 110, 470, kRed),
                         // The radar's mark of the target: a small triangle in the circle.
                         figure(52, 25, 58, 30, kRed)});
        add_triangle(seen, 400, 200, 30);
        const Sight s = sdlfe::pilot::read_sight(seen, 640, 480);
        EXPECT_TRUE(s.target_box);
        EXPECT_FLOAT_EQ(s.target_range, c.range);
        EXPECT_EQ(s.target_name, c.name);
        ASSERT_TRUE(s.target_mark);
        EXPECT_NEAR(s.target_mark->bearing, 0.0f, 3.0f);
        ASSERT_TRUE(s.brackets);
        EXPECT_EQ(s.bracket_side, Side::hostile);
        // The triangle's middle is the target's: a third of its height over its base.
        EXPECT_NEAR(s.aim_x, 400.0f, 1.0f);
        EXPECT_NEAR(s.aim_y, 200.0f, 1.5f);
        EXPECT_EQ(s.reticle, Sight::off);
        EXPECT_FLOAT_EQ(s.reticle_x, 320.5f);
    }
    // No triangle in the view: the frame and the bars alone are no target's mark.
    const Sight none = sdlfe::pilot::read_sight(with(hud(), {figure(10, 390, 110, 470, kRed)}), 640, 480);
    EXPECT_FALSE(none.brackets);
    EXPECT_FALSE(none.target_box);
    const Sight away =
        sdlfe::pilot::read_sight(with(hud(), {picture("hud_enarrow_left", 0, 262, 11, 273)}), 640, 480);
    EXPECT_EQ(away.arrow, Sight::left);
}

TEST(ScreenPilotSight, TellsAMetPrimaryObjectiveFromItsWords) {
    struct Case {
        const char* words;
        bool met;
    };
    for (const Case& c :
         {Case{"ALL OBJECTIVES MET", true}, Case{"Press Ctrl-Q to leave the mission", true},
          Case{"MISSION FAILED", false}, Case{"F12: objectives", false},
          Case{"Objective met: Primary objectives", true},
          Case{"Objective met: Destroy every enemy mech", true},
          Case{"Objective met: Destroy the target vehicle", false}, Case{"Primary objectives", false}}) {
        const Sight s = sdlfe::pilot::read_sight(with(hud(), {text(c.words, 10, 150, 300, 165)}), 640, 480);
        EXPECT_EQ(sdlfe::pilot::tells_primary_met(s), c.met) << c.words;
    }
}

// A frame of w x h pixels: `top` above the row `split`, `bottom` below it.
std::vector<std::uint32_t> frame_of(int w, int h, std::uint32_t top, std::uint32_t bottom, int split) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y * w + x)] = y < split ? top : bottom;
    return pixels;
}

TEST(ScreenPilotSight, AViewBeforeAWallIsOneGreySurfaceInItsMiddle) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> pixels;
        bool blocked;
    };
    std::vector<std::uint32_t> wall_with_hud = frame_of(640, 480, 0x8A8A88, 0x8A8A88, 480);
    // The reticle's and the target triangle's strokes over it.
    for (int x = 300; x < 340; ++x) {
        wall_with_hud[static_cast<std::size_t>(240 * 640 + x)] = 0x00FF00;
        wall_with_hud[static_cast<std::size_t>(300 * 640 + x)] = 0xFF0000;
    }
    const std::vector<Case> cases = {
        {"a grey wall", frame_of(640, 480, 0x8A8A88, 0x8A8A88, 480), true},
        {"a grey wall under the HUD's strokes", wall_with_hud, true},
        {"the sky over the ground", frame_of(640, 480, 0x5A78B4, 0x3C8C3C, 240), false},
        {"the ground alone", frame_of(640, 480, 0x3C8C3C, 0x3C8C3C, 480), false},
        {"a wall beside the open ground", frame_of(640, 480, 0x8A8A88, 0x3C8C3C, 250), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::pilot::view_blocked(c.pixels, 640, 480), c.blocked) << c.what;
    EXPECT_FALSE(sdlfe::pilot::view_blocked({}, 640, 480));
}

// The frames a brain plays on one screen before a key goes down; -1 for never.
int frames_until(PilotBrain& brain, const std::vector<Seen>& before, int before_frames,
                 const std::vector<Seen>& after, Key key, int longest = 120) {
    for (int f = 0; f < before_frames; ++f) (void)brain.frame(sdlfe::pilot::read_sight(before, 640, 480));
    for (int f = 0; f < longest; ++f)
        if (pressed(brain.frame(sdlfe::pilot::read_sight(after, 640, 480)), key)) return f;
    return -1;
}

TEST(ScreenPilotBrain, ActsOnTheScreenAQuarterSecondLate) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        PilotBrain brain(seed, PilotLimits{});
        EXPECT_EQ(brain.delay_frames(), 8u);
        // A hostile mech comes onto the radar: E asks for it, never before the
        // eye has had the frame that showed it for the reaction's time.
        const int at = frames_until(
            brain, hud(), 30, with(hud(), {picture("hud_mech_enemy_sm", 80, 30, 85, 35)}), Key::target_next);
        EXPECT_GE(at, 8) << seed;
        EXPECT_LT(at, 40) << seed;
    }
}

TEST(ScreenPilotBrain, EndsTheMissionWithCtrlQOnlyOnceTheScreenSaysItIsWon) {
    PilotBrain brain(4, PilotLimits{});
    const std::vector<Seen> won = with(hud(), {text("Objective met: Primary objectives", 10, 150, 300, 165)});
    // Nothing met for a second: no mission-complete key.
    for (int f = 0; f < 30; ++f)
        EXPECT_FALSE(pressed(brain.frame(sdlfe::pilot::read_sight(hud(), 640, 480)), Key::mission_complete));
    std::vector<std::pair<Key, bool>> keys;
    int first = -1;
    for (int f = 0; f < 60; ++f) {
        const Act a = brain.frame(sdlfe::pilot::read_sight(won, 640, 480));
        for (const auto& k : a.keys) {
            if (k.first != Key::ctrl && k.first != Key::mission_complete) continue;
            if (first < 0) first = f;
            keys.push_back(k);
        }
    }
    EXPECT_GE(first, 8);
    const std::vector<std::pair<Key, bool>> chord = {
        {Key::ctrl, true}, {Key::mission_complete, true}, {Key::mission_complete, false}, {Key::ctrl, false}};
    EXPECT_EQ(keys, chord);
    EXPECT_TRUE(brain.ended_mission());
}

// The target held and in the view: the mouse takes the reticle onto it no
// faster than half a turn a second, and the trigger (or the alpha strike)
// goes down only with the reticle on it and the target in reach.
TEST(ScreenPilotBrain, AimsNoFasterThanItsMouseMayTurnAndFiresOnlyOnATargetInReach) {
    struct Case {
        int x, y;
        const char* range;
        bool fires;
    };
    for (const Case& c :
         {Case{320, 240, "Vexa: vexa_01 (200m)", true}, Case{322, 244, "Vexa: vexa_01 (90m)", true},
          Case{320, 240, "Vexa: vexa_01 (620m)", false}, Case{600, 240, "Vexa: vexa_01 (200m)", false}}) {
        PilotLimits limits;
        limits.degrees_a_pixel = 0.5f;  // 12 pixels a frame at most
        PilotBrain brain(7, limits);
        std::vector<Seen> seen =
            with(hud(), {text(c.range, 10, 379, 123, 394), figure(52, 25, 58, 30, kRed)});
        add_triangle(seen, c.x, c.y, 30);
        const Sight s = sdlfe::pilot::read_sight(seen, 640, 480);
        bool fired = false;
        float most = 0;
        for (int f = 0; f < 60; ++f) {
            const Act a = brain.frame(s);
            most = std::max(most, std::hypot(a.mouse_dx, a.mouse_dy));
            // The trigger, or the alpha strike that fires every weapon.
            for (const bool down : a.left_button) fired = fired || down;
            fired = fired || pressed(a, Key::alpha_strike);
        }
        EXPECT_EQ(fired, c.fires) << c.x << " " << c.range;
        EXPECT_LE(most, 180.0f / 30.0f / 0.5f + 1e-3f) << c.x;
        if (c.x == 600) {
            EXPECT_GT(most, 5.0f);
        }
    }
}

// A target beyond a wall: after two looks at the wall the pilot holds its
// fire and walks off to a side, turning, to get round it.
TEST(ScreenPilotBrain, WalksRoundAWallBeforeItsTargetHoldingItsFire) {
    PilotBrain brain(5, PilotLimits{});
    std::vector<Seen> seen =
        with(hud(), {text("Vexa: vexa_01 (90m)", 10, 379, 123, 394), figure(52, 25, 58, 30, kRed)});
    add_triangle(seen, 320, 240, 60);
    Sight open = sdlfe::pilot::read_sight(seen, 640, 480);
    Sight wall = open;
    bool fired_after_wall = false, turned = false, walked = false;
    int looks = 0;
    for (int f = 0; f < 150; ++f) {
        // A look every second, from the second second on at the wall.
        Sight now = f >= 30 ? wall : open;
        now.looked = f % 30 == 0;
        now.view_blocked = now.looked && f >= 30;
        looks += now.view_blocked ? 1 : 0;
        const Act a = brain.frame(now);
        // The wall is seen the second time at frame 60, acted on 8 frames on.
        if (f >= 68) {
            turned = turned || pressed(a, Key::turn_left) || pressed(a, Key::turn_right);
            walked = walked || pressed(a, Key::throttle_6);
        }
        if (f > 68) {
            for (const bool down : a.left_button) fired_after_wall = fired_after_wall || down;
            fired_after_wall = fired_after_wall || pressed(a, Key::alpha_strike);
        }
        if (f == 110) break;
    }
    EXPECT_GE(looks, 2);
    EXPECT_TRUE(turned);
    EXPECT_TRUE(walked);
    EXPECT_FALSE(fired_after_wall);
}

TEST(ScreenPilotBrain, SeedsMakeDifferentPeople) {
    // The same fight seen by two pilots: they do not do the same.
    std::vector<Seen> seen =
        with(hud(), {text("Vexa: vexa_01 (150m)", 10, 379, 123, 394), figure(52, 25, 58, 30, kRed)});
    add_triangle(seen, 330, 236, 24);
    const Sight s = sdlfe::pilot::read_sight(seen, 640, 480);
    std::vector<std::string> plays;
    for (std::uint32_t seed : {1u, 2u}) {
        PilotBrain brain(seed, PilotLimits{});
        std::string play;
        for (int f = 0; f < 150; ++f) {
            const Act a = brain.frame(s);
            for (const bool down : a.left_button) play += down ? 'D' : 'U';
            play += a.mouse_dx != 0.0f ? 'm' : '.';
        }
        plays.push_back(play);
    }
    EXPECT_NE(plays[0], plays[1]);
}

TEST(ScreenPilotBrain, ClicksAMenusButtonWithThePointerItSees) {
    PilotBrain brain(3, PilotLimits{}, {"INSTANTACTION"});
    const Seen button = picture("mm_0", 420, 50, 620, 86, true, "INSTANTACTION");
    // The pointer moves where the hand takes it (1.3 dots a pixel), the eye a
    // quarter second behind.
    float x = 320, y = 240;
    std::vector<Sight> shown;
    bool clicked = false;
    for (int f = 0; f < 150 && !clicked; ++f) {
        const Sight s = sdlfe::pilot::read_sight(
            {button, picture("cursor_circle_orange", static_cast<int>(x) - 6, static_cast<int>(y) - 6,
                             static_cast<int>(x) + 6, static_cast<int>(y) + 6)},
            640, 480);
        const Act a = brain.frame(s);
        x += 1.3f * a.mouse_dx;
        y += 1.3f * a.mouse_dy;
        for (const bool down : a.left_button) {
            if (!down) continue;
            clicked = true;
            EXPECT_GT(x, 420.0f);
            EXPECT_LT(x, 620.0f);
            EXPECT_GT(y, 50.0f);
            EXPECT_LT(y, 86.0f);
        }
    }
    EXPECT_TRUE(clicked);
}

}  // namespace
