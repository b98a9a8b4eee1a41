// The mission state: what it calls and when. The work of each step belongs to
// the operations of korv3::core_ops.

#include "korv3/app/core_state.h"

#include <cmath>

#include "draxel/qutil/game_rand.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/engine/frame_steps.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/menu_objects.h"

namespace korv3 {
namespace {

constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kRestartMode = 6;
constexpr std::int32_t kStateMain = 2;
constexpr std::int32_t kStatePause = 3;
constexpr std::int32_t kUncoverFromLab = 4;
constexpr std::int32_t kUncoverStart = 7;

// The engine's operations: what the facade carries out goes to it, the rest
// is reported as not carried out.
class EngineCoreOps final : public CoreOps {
public:
    static GameEngine* e() { return current_engine; }
    static void report(const char* label) {
        if (GameEngine* g = e()) g->unported(label, {});
    }
    static void switch_to(std::int32_t id, std::int32_t value, bool push) {
        Korv3App* a = dynamic_cast<Korv3App*>(qgame::App::instance());
        if (a == nullptr) return;
        qgame::State* s = a->state_by_id(id);
        if (s == nullptr) return;
        if (push)
            a->push_state(s, value);
        else
            a->switch_state(s, value);
    }

    void mission_prestart() override { report("mission pre-start step"); }
    bool player_ready() override {
        GameEngine* g = e();
        if (g == nullptr) return false;
        const std::uint32_t player = g->old_read32(0x60861C);
        return player != 0 && g->old_read32(player + 20) != 0;
    }
    void queue_main_state() override { switch_to(kStateMain, 0, false); }
    void mission_screen_mode() override { report("mission screen mode"); }
    void menu_screen_mode() override { report("menu screen mode"); }
    std::uint32_t make_message_box() override {
        report("mission message box");
        return 0;
    }
    void force_start() override {
        if (GameEngine* g = e()) g->force_start();
    }
    void push_fade_in() override { push_fade(nullptr, kUncoverStart, -1, 0, 2.0f, 0, 0, 0); }
    void play_sound(const char* name, float volume) override {
        GameEngine* g = e();
        if (g == nullptr) return;
        if (const std::uint32_t sound = g->find_sound(name)) g->play_sound(sound, volume);
    }
    void set_mouse_accel(float x, float y) override {
        if (GameEngine* g = e()) {
            g->set_mouse_accel_x(x);
            g->set_mouse_accel_y(y);
        }
    }
    void reset_steps(bool) override { korv3::reset_steps(true); }
    void music_stop() override {
        if (GameEngine* g = e()) g->music_stop();
    }
    void stop_sounds() override {
        if (GameEngine* g = e()) g->stop_all_sounds();
    }
    void lab_return() override { report("mission return from the lab"); }
    void mission_begin(bool) override { report("mission begin"); }
    void time_step() override {
        if (GameEngine* g = e()) g->time_step();
    }
    void frame_label(const char* label) override { report(label); }
    void scene_update() override { report("mission scene update"); }
    void nav_prebuild() override {
        if (GameEngine* g = e()) g->nav_prebuild();
    }
    std::int32_t music_track_count() override {
        GameEngine* g = e();
        return g != nullptr ? g->music_track_count() : 0;
    }
    void play_track(std::int32_t track, std::int32_t mode) override {
        if (GameEngine* g = e()) g->play_track(track, mode);
    }
    float frame_time() override {
        GameEngine* g = e();
        return g != nullptr ? g->frame_step() : 0.0f;
    }
    void poll_input(bool dispatch) override {
        if (GameEngine* g = e()) g->input_update(dispatch ? 1 : 0, 0, 0);
    }
    void sound_frame() override {
        if (GameEngine* g = e()) g->sound_frame(0, true);
    }
    bool draw_view(std::int32_t, std::uint32_t, bool) override {
        report("mission view drawing");
        GameEngine* g = e();
        return g != nullptr && (g->key_down(kKeyEscape) & 3) != 0;
    }
    void sensors_update() override {
        if (GameEngine* g = e()) g->sensors_step();
    }
    void push_pause() override { switch_to(kStatePause, 0, true); }
};

EngineCoreOps g_engine_ops;
CoreOps* g_ops = &g_engine_ops;

}  // namespace

void set_core_ops(CoreOps* ops) {
    g_ops = ops != nullptr ? ops : &g_engine_ops;
}
CoreOps& core_ops() {
    return *g_ops;
}

float label_fade(float d) {
    if (d <= 2500.0f) return 1.0f;
    if (d >= 10000.0f) return 0.0f;
    return (10000.0f - d) * 0.00013333333f;
}

std::int32_t label_alpha(float a, float b, float c, float d) {
    const float product = a - b * c;
    const float f = product != 0.0f ? product : 1.0f;
    const float r = 1.0f - (a != 0.0f ? a / f : 0.0f);
    const float alpha = d * r * -255.0f + 255.5f;
    // Kept within 0..255 before the conversion, where a value out of range
    // (or NaN) would be undefined.
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 255.0f) return 255;
    return static_cast<std::int32_t>(alpha);
}

std::int32_t mission_track(std::int32_t n, std::int32_t named, std::int32_t mission, std::int32_t random) {
    if (named > 0 && named < n) return named;
    if (n > 5)
        return 1 +
               static_cast<std::int32_t>(static_cast<std::uint32_t>(random) % static_cast<std::uint32_t>(n));
    if (n > 1) return mission % (n - 1) + 2;
    return 0;
}

void CoreState::set_active(bool) {
    // The engine's mission activation does nothing in this system.
}

std::int32_t CoreState::compute_view_kind() {
    CoreOps& o = core_ops();
    if (o.overlay_mode()) return 2;
    return o.second_view() ? 1 : 0;
}

bool CoreState::enter() {
    CoreOps& o = core_ops();
    if (o.network_game_option()) o.set_network_mission(true);
    o.mission_prestart();
    if (!o.player_ready()) o.queue_main_state();
    o.mission_screen_mode();
    view_kind = compute_view_kind();
    last_mode = o.screen_mode();
    message_box = o.make_message_box();
    if (message_box != 0) o.screen_call(message_box, kCallSetActive, 0.0f);
    start_sequence();
    if (o.player_force_set()) o.force_start();
    if (o.second_view())
        resume(kUncoverStart);
    else
        o.push_fade_in();
    if (!o.powered_up()) o.play_sound("mech_powerup", 1.0f);
    o.mouse_accel_from_options();
    in_mission = 1;
    o.reset_steps(true);
    return true;
}

void CoreState::start_sequence() {
    CoreOps& o = core_ops();
    o.time_step();
    o.set_frame_rate(30);
    o.time_step();
    o.frame_label("Dummy Frame");
    o.start_input_and_view();
    if (o.rear_view_option()) o.rear_view_off();
    o.scene_update();
    o.take_surfaces(surfaces);
    o.first_view_frame();
    o.draw_first_frame();
    o.nav_prebuild();
    elapsed = 0.0f;
    o.frame_label(" L e t s  P l a y ! ");
    o.set_mission_started();
    o.old_object_calls();
    const std::int32_t n = o.music_track_count();
    const std::int32_t named = o.named_track();
    // The seeded source is drawn from only when the table picks at random.
    const bool random = !(named > 0 && named < n) && n > 5;
    const std::int32_t track = mission_track(n, named, o.mission_number(), random ? game_rand() : 0);
    if (track != 0) o.play_track(track, kRestartMode);
    if (o.overlay_mode()) o.overlay_colours();
}

bool CoreState::frame() {
    if (run_frame()) core_ops().push_pause();
    CoreOps& o = core_ops();
    const std::int32_t mode = o.screen_mode();
    if (mode != last_mode) {
        view_kind = compute_view_kind();
        last_mode = mode;
    }
    return false;
}

bool CoreState::run_frame() {
    if (fixed_clock_in_force() != 0) {
        fixed_step_frame();
        return pause_asked_;
    }
    CoreOps& o = core_ops();
    const float dt = o.frame_time();
    elapsed += dt;
    o.poll_input(true);
    o.scene_update();
    o.sound_frame();
    return draw_and_present(dt, false);
}

void CoreState::fixed_step_frame() {
    CoreOps& o = core_ops();
    const std::uint64_t k = begin_frame();
    for (std::uint64_t i = 0; i < k; ++i) {
        begin_step();
        o.engine_time_setup();
        const float dt = o.frame_time();
        elapsed += dt;
        o.poll_input(true);
        o.network_service();
        o.scene_update();
        o.sensors_update();
        o.mission_update(dt);
        o.vehicle_update(dt);
        o.effects_step(dt);
        end_step();
        o.hud_step();
    }
    end_steps();
    o.interpolate(step_fraction());
    if (o.controls_frame_wanted()) o.controls_frame();
    o.sound_frame();
    pause_asked_ = draw_and_present(o.frame_time(), true);
    end_frame();
}

bool CoreState::draw_and_present(float dt, bool fixed) {
    CoreOps& o = core_ops();
    std::uint32_t object = 0;
    bool follow = false;
    if (const std::uint32_t v = o.viewed_vehicle(); v != 0) {
        object = o.viewed_object(v);
        follow = object != 0 && o.camera_kind() == 1;
    }
    if (fixed) o.hud_pre_draw();
    bool escape = false;
    if (view_kind >= 0 && view_kind <= 2) escape = o.draw_view(view_kind, object, follow);
    if (fixed) {
        o.scene_post_step();
        o.hud_draw();
    }
    if (escape) {
        if (!o.multiplayer_game()) return true;
        o.show_message_box();
    }
    if (view_kind != 2 && message_box != 0) o.screen_call(message_box, kCallUpdate, dt);
    o.present();
    return false;
}

void CoreState::leave() {
    CoreOps& o = core_ops();
    o.set_mouse_accel(1.3f, 1.3f);
    o.menu_screen_mode();
    o.music_stop();
    o.close_archives();
    o.finish_animations();
    o.stop_sounds();
    view_kind = -1;
    if (message_box != 0) {
        o.screen_call(message_box, kCallDelete, 1.0f);
        message_box = 0;
    }
    if (o.network_mission() && o.network_game_option()) o.set_network_mission(false);
    in_mission = 0;
}

void CoreState::cover(std::int32_t) {
    CoreOps& o = core_ops();
    o.set_mouse_accel(1.3f, 1.3f);
    if (o.console_open()) o.close_console();
}

void CoreState::resume(std::int32_t value) {
    CoreOps& o = core_ops();
    o.reset_steps(value == kUncoverStart);
    o.mouse_accel_from_options();
    o.mission_screen_mode();
    view_kind = compute_view_kind();
    last_mode = o.screen_mode();
    if (value == kUncoverFromLab) o.lab_return();
    if (value == kUncoverStart) o.mission_begin(o.powered_up());
}

}  // namespace korv3
