#pragma once
// What the mission state asks of the engine and the game modules, one
// operation a step: the state fixes the order and the arguments, the
// operations do the work. The engine's implementation (EngineCoreOps, made by
// default) forwards to the engine facade what the facade carries out and
// reports the rest as not carried out; the tests put a recording one in place.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

class CoreOps {
public:
    virtual ~CoreOps() = default;

    // ---- Entering and leaving.
    virtual bool network_game_option() { return false; }
    virtual bool network_mission() { return false; }
    virtual void set_network_mission(bool /*on*/) {}
    virtual void mission_prestart() {}
    // A current player with a vehicle.
    virtual bool player_ready() { return false; }
    virtual void queue_main_state() {}
    virtual void mission_screen_mode() {}
    virtual void menu_screen_mode() {}
    virtual std::int32_t screen_mode() { return 0; }
    virtual bool overlay_mode() { return false; }
    virtual bool second_view() { return false; }
    // The mission's message box ("dlgMessage.qrd", "MESSAGEBOX"); 0 none.
    virtual std::uint32_t make_message_box() { return 0; }
    // An old screen call (0 update, 4 set active, 8 delete) on a screen handle.
    virtual void screen_call(std::uint32_t /*screen*/, std::uint32_t /*call*/, float /*value*/) {}
    virtual bool player_force_set() { return false; }
    virtual void force_start() {}
    virtual void push_fade_in() {}
    virtual bool powered_up() { return true; }
    virtual void play_sound(const char* /*name*/, float /*volume*/) {}
    virtual void mouse_accel_from_options() {}
    virtual void set_mouse_accel(float /*x*/, float /*y*/) {}
    // The frame-step counters reset; with the step-begin notice when asked.
    virtual void reset_steps(bool /*notice*/) {}
    virtual void music_stop() {}
    virtual void close_archives() {}
    virtual void finish_animations() {}
    virtual void stop_sounds() {}
    virtual bool console_open() { return false; }
    virtual void close_console() {}
    // Back from the lab during a mission (the old re-assignment and refit).
    virtual void lab_return() {}
    // The mission begins after the fade-in: input reset, the power-up, the
    // sensors' and the map's start, the running flag.
    virtual void mission_begin(bool /*powered_up*/) {}

    // ---- The start sequence.
    virtual void time_step() {}
    virtual void set_frame_rate(std::int32_t /*rate*/) {}
    virtual void frame_label(const char* /*label*/) {}
    virtual void start_input_and_view() {}
    virtual bool rear_view_option() { return false; }
    virtual void rear_view_off() {}
    virtual void scene_update() {}
    virtual void take_surfaces(std::uint32_t* ids) {
        ids[0] = 1;
        ids[1] = 2;
        ids[2] = 3;
    }
    virtual void first_view_frame() {}
    virtual void draw_first_frame() {}
    virtual void nav_prebuild() {}
    virtual void set_mission_started() {}
    virtual void old_object_calls() {}
    virtual std::int32_t music_track_count() { return 0; }
    // The track the application names (0 none).
    virtual std::int32_t named_track() { return 0; }
    virtual std::int32_t mission_number() { return 0; }
    virtual void play_track(std::int32_t /*track*/, std::int32_t /*mode*/) {}
    virtual void overlay_colours() {}

    // ---- The frame.
    virtual float frame_time() { return 0.0f; }
    virtual void poll_input(bool /*dispatch*/) {}
    virtual void sound_frame() {}
    virtual std::uint32_t viewed_vehicle() { return 0; }
    // Old call 80 on the viewed vehicle.
    virtual std::uint32_t viewed_object(std::uint32_t /*vehicle*/) { return 0; }
    virtual std::int32_t camera_kind() { return 0; }
    // One of the three drawings; true when Escape went down or is held.
    virtual bool draw_view(std::int32_t /*kind*/, std::uint32_t /*object*/, bool /*follow*/) { return false; }
    // The player's game answers old call 44 with 3.
    virtual bool multiplayer_game() { return false; }
    virtual void show_message_box() {}
    virtual void present() {}

    // ---- The fixed steps.
    virtual void engine_time_setup() {}
    virtual void network_service() {}
    virtual void sensors_update() {}
    virtual void mission_update(float /*dt*/) {}
    virtual void vehicle_update(float /*dt*/) {}
    virtual void effects_step(float /*dt*/) {}
    virtual void hud_step() {}
    virtual void interpolate(float /*fraction*/) {}
    // After the drawing: the interpolated nodes get their true values back.
    virtual void restore_nodes() {}
    virtual bool controls_frame_wanted() { return false; }
    virtual void controls_frame() {}
    virtual void hud_pre_draw() {}
    virtual void scene_post_step() {}
    virtual void hud_draw() {}
    virtual void push_pause() {}
};

// The mission state's operations; never null. Null puts the engine's back.
void set_core_ops(CoreOps* ops);
CoreOps& core_ops();

// The second view's record takes the rectangle (four words at the old
// address `rect`), with its scale factors against its other copy, and the
// engine is asked to set that view's size and origin.
void copy_view_rect(std::uint32_t rect);

// A label's fade by squared distance: 1 up to 2500, 0 from 10000, linear between.
float label_fade(float d);
// A label's alpha, 0..255.
std::int32_t label_alpha(float a, float b, float c, float d);

// The music the mission starts with: the named track when 0 < t < n, else a
// random one of 1..n when n > 5, else (mission mod (n - 1)) + 2 when n > 1;
// 0 for none. `random` gives a value of the seeded source.
std::int32_t mission_track(std::int32_t n, std::int32_t named, std::int32_t mission, std::int32_t random);

}  // namespace korv3
