#pragma once
// A pilot that plays from the screen as a person plays: a test aid (the door
// KV3_TEST_PILOT, test builds only) that wins a mission, or loses it, from
// what the screen shows and through the keys and the mouse alone.
//
// What it sees is the screen's 2D layer as the draw list keeps it (the
// radar's circle, blips and target mark, the target display's words, the
// target's brackets in the view and the arrow toward it, the reticle, the
// texts, the menus' buttons and the pointer); never the game's state. What it
// does is the default controls' keys and the mouse's motion and buttons. It
// acts on what the screen showed a quarter of a second before, and its mouse
// turns the view at most half a turn a second; its seed varies its
// reactions, its aim and its ways of fighting.
//
// This file is the part that sees and decides; pilot_door.cpp sends what it
// decides as the window system's events. Main thread only.

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/draw_list.h"

namespace sdlfe::pilot {

enum class Side { hostile, friendly, other };

// A mark on the radar: a blip, the held target's triangle or a nav point.
struct Blip {
    enum Kind { mech, vehicle, turret, nav } kind = mech;
    Side side = Side::other;
    float x = 0, y = 0;   // its centre on the screen
    float bearing = 0;    // degrees right of where the mech faces (the radar's up)
    float distance = 0;   // metres, on the radar's scale
    bool on_rim = false;  // at the radar's edge: as far or farther
};

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    float cx() const { return 0.5f * (left + right); }
    float cy() const { return 0.5f * (top + bottom); }
};

// What one frame of the screen shows.
struct Sight {
    std::int32_t width = 640, height = 480;
    // The radar: its circle and the range its rim stands for.
    bool radar = false;
    float radar_x = 0, radar_y = 0, radar_radius = 0, radar_range = 0;
    std::vector<Blip> blips;
    // Where the view looks on the radar (its cone's middle), degrees right of
    // where the mech faces: the torso's twist.
    bool view_seen = false;
    float view_bearing = 0;
    float view_fov = 0;  // the cone's width in degrees
    // The held target's triangle on the radar.
    std::optional<Blip> target_mark;
    // The target display: its range line ("NAME (404m)", "(1.25km)") and name.
    bool target_box = false;
    std::string target_name;
    float target_range = -1;
    // The held target's mark in the view (a triangle about it, red for a
    // hostile one) and the target's middle, which the triangle's middle
    // shows; the arrow at the screen's edge toward it when it is out of the
    // view.
    std::optional<Box> brackets;
    Side bracket_side = Side::other;
    float aim_x = 0, aim_y = 0;
    enum Arrow { no_arrow = -1, left = 0, right = 1, up = 2, down = 3 } arrow = no_arrow;
    // The reticle: where it stands and which of its pictures shows.
    enum Reticle { no_reticle, off, on, over, cant } reticle = no_reticle;
    float reticle_x = 0, reticle_y = 0;
    // Every text on the screen.
    std::vector<std::string> texts;
    // The menus' buttons by their controls' names, and the pointer.
    struct Button {
        std::string control;
        std::string dialog;
        Box rect;
    };
    std::vector<Button> buttons;
    // Every text with its place (its words in `control`).
    std::vector<Button> words;
    bool cursor = false;
    float cursor_x = 0, cursor_y = 0;
    // A look at the view's pixels this frame, and whether it stands before a
    // wall (view_blocked).
    bool looked = false;
    bool view_blocked = false;
};

// Whether a frame's pixels (0xRRGGBB, row by row) show the view standing
// before a wall: the middle of the view one grey surface.
bool view_blocked(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);

// Reads a frame's sight from the draw list's record of the screen.
Sight read_sight(const std::vector<qtwod::draw_list::Seen>& seen, std::int32_t width, std::int32_t height);

// Whether the screen tells the player that the mission's primary objectives
// are met: the message line or the objectives list says so.
bool tells_primary_met(const Sight& sight);

// The controls a player knows from the default keys.
enum class Key {
    turn_left,   // Left
    turn_right,  // Right
    throttle_1,  // 1 stops; 2 to 9 ask 20 % to 90 %, throttle_10 (0) 100 %
    throttle_2,
    throttle_3,
    throttle_4,
    throttle_5,
    throttle_6,
    throttle_7,
    throttle_8,
    throttle_9,
    throttle_10,
    target_next,       // E
    ctrl,              // left Ctrl, held for the next
    mission_complete,  // Q, with Ctrl held
    objectives,        // F12
    alpha_strike,      // keypad Enter
    count
};

// What the pilot does in one frame: keys down and up in order, the mouse's
// motion in pixels and its left button.
struct Act {
    std::vector<std::pair<Key, bool>> keys;
    float mouse_dx = 0, mouse_dy = 0;
    std::vector<bool> left_button;  // each a press (true) or a release
    // For the pointer in the menus: a click is a press and a release.
    bool empty() const { return keys.empty() && mouse_dx == 0 && mouse_dy == 0 && left_button.empty(); }
};

// How a person's limits and the pilot's ways are set.
struct PilotLimits {
    float frame_s = 1.0f / 30.0f;   // the time a frame stands for
    float reaction_s = 0.25f;       // what it acts on is this old
    float turn_limit_dps = 180.0f;  // the fastest the mouse turns the view, degrees a second
    // How far a pixel of the mouse turns the view: the default mouse
    // sensitivity turns it 0.052 degrees (0.57 dots of the 640-wide screen).
    float degrees_a_pixel = 0.052f;
};

// Where the pilot is going in the menus: the controls it clicks in order
// (each a dialog entry's name), waiting on each screen for the next one's
// button. Empty for a mission started straight away.
using MenuRoute = std::vector<std::string>;

class PilotBrain {
public:
    PilotBrain(std::uint32_t seed, PilotLimits limits, MenuRoute route = {});

    // One frame: `now` is what the screen shows this frame; the pilot acts
    // on the sight its reaction time ago (none yet at the start: it waits).
    Act frame(const Sight& now);

    // One line on what it saw and did of late, every second of its time;
    // empty between.
    std::string take_trace();
    // Whether it pressed the mission-complete keys.
    bool ended_mission() const { return complete_presses_ > 0; }

    // Whether it would look at the view's pixels now: while it fires at a
    // target (the wall it may be firing into shows there alone).
    bool wants_look() const { return frame_ - trigger_from_ < wants_look_frames_; }

    // ", through the menus: A, B, ..." for a route, else empty.
    std::string route_text() const;

    // A trace line every frame instead of every second.
    void trace_every_frame(bool on) { every_frame_ = on; }

    // The delay in frames that the reaction time makes.
    std::size_t delay_frames() const { return delay_; }

private:
    Act fight(const Sight& s);
    Act menus(const Sight& s);
    void hold(Act& a, Key key, bool down);
    void throttle(Act& a, int tenths);
    // Plans a move of the mouse toward an error of (dx, dy) dots on the screen.
    // `steady`: the target is far enough off that the view's move is the
    // hand's alone, to learn from.
    void aim(float dx, float dy, float degrees_a_dot, bool steady);
    // The planned move's share of this frame; a move that turns the view
    // keeps to the turn limit.
    void steer_mouse(Act& a, bool turning = true);
    float uniform(float lo, float hi);
    std::string describe(const Sight& s) const;

    PilotLimits limits_;
    std::mt19937 rng_;
    std::size_t delay_ = 8;
    std::deque<Sight> seen_;
    std::int64_t frame_ = 0;
    MenuRoute route_;
    std::size_t route_at_ = 0;
    std::int64_t clicked_at_ = -1000;
    // How far the menus' pointer goes for a pixel of the mouse (the default
    // mouse sensitivity's 1.3); the eye corrects what is off.
    float pointer_gain_ = 1.3f;
    bool pointer_known_ = false;
    float pointer_x_ = 0, pointer_y_ = 0;
    std::deque<std::pair<float, float>> moves_;  // the mouse's moves the eye has yet to see

    // Its ways, drawn from the seed.
    float close_range_ = 120;      // where it slows to fight
    float burst_s_ = 0.6f;         // how long it holds the trigger
    float rest_s_ = 0.5f;          // and rests between bursts
    float aim_slack_ = 0.25f;      // of the brackets' half-size it takes as on target
    float aim_share_ = 0.8f;       // of the error a move of the hand takes up
    std::int64_t aim_settle_ = 3;  // frames it waits after a move has shown
    float weapon_reach_ = 440;     // the range it fires at (its beams reach 450 m)
    float alpha_reach_ = 280;      // its missiles reach 300 m
    float alpha_share_ = 0.3f;     // of its bursts it makes alpha strikes
    int weave_ = 1;                // the side it walks off to round a wall
    float aim_off_x_ = 0, aim_off_y_ = 0;

    // What it holds and did.
    bool held_[static_cast<int>(Key::count)] = {};
    int throttle_ = 0;  // tenths asked, 0 for none yet
    bool trigger_ = false;
    std::int64_t trigger_from_ = -1000, rest_until_ = 0;
    static constexpr std::int64_t wants_look_frames_ = 90;
    std::int64_t target_asked_at_ = -1000;
    int target_asks_ = 0;
    std::size_t mech_blips_before_ = 0;
    std::int64_t complete_at_ = -1;
    int complete_presses_ = 0;
    std::int64_t met_seen_at_ = -1;
    bool target_ok_ = false;
    int last_side_ = 1;  // the side it last saw the enemy on
    // Looks in a row at a wall before the view, and the walk round it.
    int walled_looks_ = 0;
    std::int64_t avoid_turn_until_ = 0, avoid_until_ = 0;
    std::int64_t aim_next_at_ = 0;
    int move_left_ = 0;
    float move_x_ = 0, move_y_ = 0;
    // What the hand has learnt: the screen's dots the view moves for a pixel
    // of the mouse (0 until its first move), from its last move and the
    // error before it.
    float dots_a_pixel_ = 0, first_dots_a_pixel_ = 0;
    bool last_steady_ = false;
    float last_move_x_ = 0, last_move_y_ = 0, last_error_x_ = 0, last_error_y_ = 0;
    const char* did_ = nullptr;  // what it did this frame, for the trace
    std::string did_control_;
    std::string trace_;
    std::int64_t traced_at_ = 0;
    bool every_frame_ = false;
};

}  // namespace sdlfe::pilot
