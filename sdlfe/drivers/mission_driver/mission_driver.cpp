#include "sdlfe/drivers/mission_driver/mission_driver.h"

#include <filesystem>
#include <system_error>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qtwod/dialog.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/valve.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/drive/soak_drive.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/turret/turret.h"
#include "korv3/valvemap/valve_map.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"
#include "platform/os/utf8_path.h"
#include "platform/printf_check.h"
#include "sdlfe/drivers/fight_check/fight_check.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/session.h"
#include "sdlfe/session/test_hooks/test_hooks.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/window/window.h"

namespace sdlfe {

namespace {

constexpr std::uint64_t kSoakLineMs = 500;
constexpr std::int32_t kFireCommand = 61;
constexpr std::int32_t kWalkCommand = 36;
constexpr std::int32_t kShotLinesEvery = 5;
constexpr std::uint32_t kHeld = 2;
constexpr std::int32_t kClickStateFrames = 40;


DriverShared g_shared;

#ifdef KV3_TEST_DOORS
// Test door KV3_TEST_TRACK=N: every N counted frames of a mission, each
// sensed entity's node name and world place, so that a program test can
// follow where the mission's mechs and vehicles go.
void track_entities(std::int32_t frame) {
    static const std::int32_t every = [] {
        const char* text = std::getenv("KV3_TEST_TRACK");
        return text != nullptr ? std::atoi(text) : 0;
    }();
    if (every <= 0 || frame % every != 0) return;
    for (const std::uint32_t handle : korv3::ai::sensor_entities()) {
        qcls::Node* const node = korv3::entity_scene_node(handle, 0);
        float at[3];
        if (node == nullptr || node->name[0] == '\0' || qcls::node_world_position(node, at) != 0) continue;
        std::printf("kv3: track frame %d: %s at %.2f %.2f %.2f\n", frame, node->name,
                    static_cast<double>(at[0]), static_cast<double>(at[1]), static_cast<double>(at[2]));
    }
}
#endif

KV3_PRINTF_CHECK(1, 2) void say(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
    std::fflush(stdout);
}

long long wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DriverShared& driver_shared() {
    return g_shared;
}

double soak_elapsed(float clock_start, float clock, bool counts_down) {
    return counts_down ? static_cast<double>(clock_start - clock) : static_cast<double>(clock - clock_start);
}

std::string series_name(const std::string& shot, std::int32_t frame) {
    // Differs from the old game: a shot given as a device, a fifo or a folder
    // (/dev/full) made the series' pictures beside it (/dev/full_3.bmp); such
    // a shot has no series, and its own failure is told.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(platform::u8path(shot), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return {};
    std::string stem = shot;
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".bmp") == 0) stem.resize(stem.size() - 4);
    return stem + "_" + std::to_string(frame + 1) + ".bmp";
}

double staged_kill_due(std::int32_t kills_made, std::int64_t drive) {
    return static_cast<double>(kills_made) * 120.0 + static_cast<double>(drive % 4) * 29.0 + 60.0;
}

MissionDriver::MissionDriver(const Args& args, MissionWorld& world, bool multiplayer, bool& stop,
                             std::vector<double>& frame_times, std::function<void(std::int32_t)> valve_map)
    : args_(args),
      world_(world),
      multiplayer_(multiplayer),
      stop_(stop),
      frame_times_(frame_times),
      valve_map_(std::move(valve_map)),
      fight_(args, world) {
    g_shared.drive_number = static_cast<std::uint32_t>(args.net_drive);
}

void MissionDriver::soak() {
    const bool in_mission = world_.state() == DriverState::mission;
    // The soak's start.
    if (multiplayer_ && in_mission && !started_) {
        started_ = true;
        g_shared.soak_start_s = static_cast<double>(world_.now_ms()) / 1000.0;
        if (args_.net_minutes > 0) world_.count_down_from(static_cast<float>(args_.net_minutes) * 60.0f);
        g_shared.clock_start = world_.mission_clock();
    }
    if (!started_ || over_) return;
    // The staged kills: the first 60, 89, 118 or 147 s in, by the drive
    // number, then every 120 s; one that cannot be made is tried again.
    if (args_.net_drive >= 0 && args_.net_staged && in_mission) {
        const double since = static_cast<double>(world_.now_ms()) / 1000.0 - g_shared.soak_start_s;
        if (since >= staged_kill_due(g_shared.staged_kills, args_.net_drive) && world_.staged_kill())
            say("kv3: soak staged kill %d\n", ++g_shared.staged_kills);
    }
    if (args_.net_ahead > 0.0f && in_mission) world_.keep_ahead(args_.net_ahead);
    if (!args_.net_soak) return;
    if (in_mission && world_.now_ms() >= next_report_ms_) {
        next_report_ms_ = world_.now_ms() + kSoakLineMs;
        say("kv3: soak %lld rss %zu clock %.1f shots %d %s\n", wall_ms(), world_.working_set_kib(),
            static_cast<double>(world_.mission_clock()), world_.shots_in_flight(), world_.status_line().c_str());
    }
    const DriverState state = world_.state();
    if (state != DriverState::mission && state != DriverState::fade && state != DriverState::pause) {
        stop_ = true;
        over_ = true;
        say("kv3: soak game over, scores %s\n", world_.scores_text().c_str());
    }
}

void MissionDriver::operator()(std::int32_t) {
    soak();
    if (valve_map_ && !stop_) valve_map_(0);
    // The frame count: from the first drawn mission frame, or with
    // --shot-any from the first call.
    // Differs from the old game: a mission whose load failed never draws a
    // mission frame, and its run would never end; it counts from then on.
    if (!counting_) {
        counting_ = args_.shot_any || world_.mission_frame_drawn();
        if (!counting_ && world_.mission_load_failed()) counting_ = load_failed_ = true;
    }
    if (!counting_) return;
    ++frame_;
    counted_frame();
    // Differs from the old game: an unattended run with no frames to count
    // (no --frames, no --shot) whose mission did not load waited in the menus
    // until its limit; it ends at once.
    const bool no_frames_to_count = args_.frames <= 0 && args_.shot_file.empty();
    if (load_failed_ && no_frames_to_count && session::unattended_run(args_) && !session::scripted_input(args_))
        stop_ = true;
    // Differs from the old game: a mission run nothing leads on whose mission
    // ended into the menus (the debriefing, the main menu) waited there until
    // its limit; it ends as failed, with a line.
    if (!stop_ && !load_failed_ && !ended_ && session::nothing_leads_on(args_) && world_.mission_left()) {
        say("kv3: the mission is over and nothing the run was given leads it on through the menus: it ends as "
            "failed\n");
        stop_ = true;
        end_run(1);
    }
    // Differs from the old game: a run whose mission did not load ended
    // with 0 once its frames had been counted, as if it had played it.
    if (stop_ && load_failed_ && !ended_) {
        say("kv3: the run ends as failed: its mission did not load\n");
        end_run(1);
    }
}

void MissionDriver::counted_frame() {
    const bool in_mission = world_.state() == DriverState::mission;
    // The fight checks, unless they run from the fixed steps.
    if (in_mission) fight_check_frame();
#ifdef KV3_TEST_DOORS
    if (in_mission) track_entities(frame_);
#endif
    if (fight_check().finished()) stop_ = true;
    // Differs from the old game: a state print whose step the mission never
    // reached (it was won, lost or left first) waited for good, the steps no
    // longer counting; the run ends as a failure with a line.
    if (args_.step_state > 0 && world_.mission_left() && fight_check().tell_state_missed("the mission ended")) {
        stop_ = true;
        end_run(1);
    }
    // The frame times.
    if (args_.frame_times > 0 && frame_ >= args_.frame_times) {
        const std::uint64_t reading = world_.counter();
        const std::uint64_t frequency = world_.counter_frequency();
        if (last_reading_ != 0 && frequency != 0 && reading >= last_reading_)
            frame_times_.push_back(static_cast<double>(reading - last_reading_) * 1000.0 /
                                   static_cast<double>(frequency));
        last_reading_ = reading;
    }
    // Vehicle hold: the player back where it stood, facing the placed vehicle.
    if (placed_ && args_.vehicle_hold) (void)world_.hold_at_vehicle(placed_->handle, placed_->player_at);
    // Vehicle ahead: a vehicle, armed ones first, put ahead of the player on frame 1.
    if (args_.vehicle_ahead > 0.0f && frame_ == 1) {
        if ((placed_ = world_.place_vehicle_ahead(args_.vehicle_ahead)))
            say("kv3: %s placed %.0f m ahead (%d weapons)\n", placed_->name.c_str(),
                static_cast<double>(args_.vehicle_ahead), placed_->weapons);
    }
    // Turret ahead: the player put near the nearest turret on frame 1, facing it afterwards.
    if (args_.turret_ahead > 0.0f) {
        if (frame_ == 1) {
            if (const auto near = world_.nearest_turret()) {
                near_turret_ = near->handle;
                world_.move_player_toward(near->handle, args_.turret_ahead);
                say("kv3: the player %.0f m from the nearest turret (%.0f m away)\n",
                    static_cast<double>(args_.turret_ahead), static_cast<double>(near->distance));
            }
        } else if (near_turret_ != 0) {
            world_.face(near_turret_);
        }
    }
    // Mech ahead, then the fire's start.
    fight_.mech_ahead(frame_);
    fight_.fire(frame_);
    if (args_.objectives > 0 && frame_ == args_.objectives) world_.toggle_objectives();
    if (args_.hurt.value >= 0.0f && frame_ == args_.hurt.frame) world_.set_hud_damage(args_.hurt.value);
    // Walk: the first key of command 36 down on frame 2, up on frame 4.
    if (args_.walk && (frame_ == 2 || frame_ == 4)) (void)world_.push_key(world_.command_key(kWalkCommand), frame_ == 2);
    // Taps: a press at the first frame, a release at the last.
    for (const ScriptedTap& tap : args_.taps) {
        if (tap.first_frame == frame_) (void)world_.push_key(tap.key, true);
        if (tap.last_frame == frame_ && tap.last_frame != tap.first_frame) (void)world_.push_key(tap.key, false);
    }
    // Clicks at places (--click-at, --hover-at): the pointer put there, the
    // button pressed and let go two frames later.
    // Differs from the old game: a mission run ignored them.
    for (const session::ScriptedPointer& p : session::scripted_pointer_at(args_.clicks, frame_, session::kMenuScreenWidth)) {
        world_.place_pointer(p.x, p.y);
        if (p.button >= 0) world_.push_mouse_button(p.button != 0);
    }
    // Clicks of the mouse button.
    if (args_.click_from > 0) {
        if (args_.fire_group > 0 && frame_ + 1 == args_.click_from) {
            const auto [group, description] = world_.weapon_group(args_.fire_group - 1);
            say("kv3: group %d: %s\n", group, description.c_str());
        }
        if (frame_ == args_.click_from) world_.push_mouse_button(true);
        if (frame_ == args_.click_to) world_.push_mouse_button(false);
        // The current group's weapon state for the 40 frames from the press on.
        if (frame_ >= args_.click_from && frame_ < args_.click_from + kClickStateFrames) {
            const double dt_ms = static_cast<double>(world_.last_step_s()) * 1000.0;
            if (const auto g = world_.group_state(); g && g->beam) {
                // clang-format off
                say("kv3: frame %d dt %.1f ms: trigger %d/%d state %d, firing %d beam %d, ready %.2f, origin off %.2f m\n",
                    frame_, dt_ms, g->trigger_pressed, g->trigger_held, g->trigger_state, g->firing,
                    g->beam_segments, static_cast<double>(g->ready), static_cast<double>(g->origin_off));
                // clang-format on
            } else if (g) {
                say("kv3: frame %d dt %.1f ms: group %d ammo %d ready %.2f\n", frame_, dt_ms, g->group,
                    g->ammo, static_cast<double>(g->ready));
            }
        }
    }
    // Screenshots: a series on the frames before the shot, then the shot.
    if (!args_.shot_file.empty()) {
        if (args_.shot_series >= 2 && args_.shot_frame - args_.shot_series <= frame_ && frame_ < args_.shot_frame - 1) {
            if (std::string name = series_name(args_.shot_file, frame_); !name.empty()) {
                tell_series_picture();
                series_.push_back(std::move(name));
                world_.next_picture(series_.back().c_str());
                series_pending_ = true;
            }
        }
        if (frame_ == args_.shot_frame - 1) {
            tell_series_picture();
            world_.next_picture(args_.shot_file.c_str());
            shot_asked_ = true;
        }
        if (frame_ == args_.shot_frame) {
            // Differs from the old game: a shot of frame 1 was asked for at
            // frame 0, which is never counted, and no picture was written; the
            // frame just presented is drawn again for it.
            if (!shot_asked_) {
                tell_series_picture();
                world_.next_picture(args_.shot_file.c_str());
                world_.redraw_frame();
            }
            const std::string why = world_.picture_failure(args_.shot_file);
            write_draw_list(frame_);
            if (why.empty()) {
                say("kv3: wrote %s (frame %d)\n", args_.shot_file.c_str(), frame_);
            } else {
                say("kv3: %s not written (frame %d): %s\n", args_.shot_file.c_str(), frame_, why.c_str());
            }
            // The shot is still taken after a series picture failed; the run
            // then ends with 1 as it does for the shot.
            if (!why.empty() || series_failed_) end_run(1);
        }
    }
    fight_.fire_lines(frame_);
    if ((!args_.shot_file.empty() && frame_ >= args_.shot_frame) || (args_.frames > 0 && frame_ >= args_.frames))
        stop_ = true;
}

void MissionDriver::end_run(int status) {
    if (ended_) return;
    ended_ = true;
    world_.end_run(status);
}

// A series picture that could not be written is told as the shot is, and
// the run goes on to the shot.
void MissionDriver::tell_series_picture() {
    if (!series_pending_) return;
    series_pending_ = false;
    const std::string& picture = series_.back();
    if (const std::string failed = world_.picture_failure(picture); !failed.empty()) {
        say("kv3: %s not written: %s\n", picture.c_str(), failed.c_str());
        series_failed_ = true;
    }
}

void ScriptedFight::mech_ahead(std::int32_t frame) {
    // The nearest mech found on frame 1, the player kept at the distance
    // from it, facing it, until it is destroyed.
    if (args_.mech_ahead <= 0.0f) return;
    if (frame == 1) {
        if (const auto near = world_.nearest_mech()) {
            near_mech_ = near->handle;
            say("kv3: the player %.0f m from %s (it was %.0f m off)\n", static_cast<double>(args_.mech_ahead),
                near->name.c_str(), static_cast<double>(near->distance));
        }
    }
    if (near_mech_ != 0 && !world_.keep_near_mech(near_mech_, args_.mech_ahead)) near_mech_ = 0;
}

void ScriptedFight::fire(std::int32_t frame) {
    if (args_.fire <= 0 || frame != args_.fire) return;
    g_shared.fire_now = true;
    const auto [group, description] = world_.weapon_group(args_.fire_group >= 1 ? args_.fire_group - 1 : -1);
    say("kv3: firing group %d: %s\n", group, description.c_str());
}

void ScriptedFight::fire_lines(std::int32_t frame) {
    if (args_.fire <= 0 || frame < args_.fire) return;
    if ((frame - args_.fire) % kShotLinesEvery == 0)
        say("kv3: frame %d, %d shots in flight\n", frame, world_.shots_in_flight());
    // Held fire heats the mech: its shut-down and its restart are told.
    if (const auto h = world_.player_heat(); h && h->shut_down != player_shut_down_) {
        player_shut_down_ = h->shut_down;
        say("kv3: frame %d, the player's mech %s (heat %.2f)\n", frame,
            h->shut_down ? "shut down" : "restarted", static_cast<double>(h->heat));
    }
}

void MenusFight::operator()() {
    if (world_.state() == DriverState::other) fight_.left_mission();
    // As the mission run driver counts: the frames from the first the
    // mission drew (the launch's fade over it counts none).
    if (!world_.mission_frame_drawn()) return;
    ++frame_;
    fight_.mech_ahead(frame_);
    fight_.fire(frame_);
    fight_.fire_lines(frame_);
}

std::uint32_t fire_provider(std::int32_t command) {
    std::uint32_t state = qin::command_state(command);
    if (command == kFireCommand && g_shared.fire_now) state |= kHeld;
    return state;
}

std::uint32_t drive_provider(std::int32_t command) {
    const std::uint32_t state = qin::command_state(command);
    if (g_shared.soak_start_s < 0.0) return state;
    const korv3::MissionState& mission = korv3::mission_state();
    const double seconds = soak_elapsed(g_shared.clock_start, mission.clock, mission.countdown != 0);
    return state | (korv3::soak_command(command, seconds, g_shared.drive_number) ? kHeld : 0u);
}

void install_mission_providers(const Args& args) {
    if (args.fire > 0) korv3::controls_callbacks().command_state = &fire_provider;
    if (args.net_drive >= 0) korv3::controls_callbacks().command_state = &drive_provider;
}

void install_fire_provider() {
    korv3::controls_callbacks().command_state = &fire_provider;
}

void remove_mission_providers() {
    auto& slot = korv3::controls_callbacks().command_state;
    if (slot == &fire_provider || slot == &drive_provider) slot = nullptr;
    g_shared = DriverShared{};
}

namespace {

class GameMissionWorld final : public MissionWorld {
public:
    GameMissionWorld(korv3::GameEngine& engine, korv3::Korv3App& app, SdlWindow& window)
        : engine_(engine), app_(app), window_(window) {}

    DriverState state() override {
        const korv3::GameStates& states = korv3::GameStates::instance();
        const qgame::State* top = app_.current_state();
        if (top == &states.core) return DriverState::mission;
        if (top == &states.fade) return DriverState::fade;
        if (top == &states.pause) return DriverState::pause;
        return DriverState::other;
    }
    bool mission_frame_drawn() override { return state() == DriverState::mission && engine_.frame_was_3d(); }
    bool mission_left() override {
        return state() == DriverState::other && app_.current_state() != &korv3::GameStates::instance().key_list;
    }
    bool mission_load_failed() override {
        const korv3::MissionState& s = korv3::mission_state();
        if (s.load_complete != 0 && s.load_failed != 0) return true;
        // Differs from the old game: a launch that made no mech for the
        // player draws no mission frame, and the run waited for one for good;
        // it counts as a failed load.
        // The mission left at once for the menus (its core state drew no
        // frame, so the driver never saw it on top) counts alike.
        const korv3::GameStates& states = korv3::GameStates::instance();
        const qgame::State* top = app_.current_state();
        const bool back_in_menus = top == &states.main || top == &states.attract;
        if (s.load_complete == 0 || (state() != DriverState::mission && !back_in_menus) || player() != nullptr)
            return false;
        if (!told_no_mech_) {
            told_no_mech_ = true;
            std::printf("kv3: the mission's launch made no mech for the player: counted as a failed load\n");
            std::fflush(stdout);
        }
        return true;
    }
    float mission_clock() override { return korv3::mission_state().clock; }
    bool clock_counts_down() override { return korv3::mission_state().countdown != 0; }
    void count_down_from(float seconds) override {
        // The time limit's seconds left, as the lobby's start sets them; the clock goes on counting up.
        korv3::mission_state().timer = seconds;
        korv3::mission_state().countdown = 1;
    }
    std::uint64_t now_ms() override { return SDL_GetTicks(); }
    std::size_t working_set_kib() override { return static_cast<std::size_t>(sdlfe::working_set_kib()); }
    bool staged_kill() override { return korv3::soak_staged_kill(); }
    void keep_ahead(float metres) override { (void)korv3::soak_place_near(metres); }
    std::string status_line() override { return korv3::soak_status_line(); }
    std::string scores_text() override { return korv3::net_counters_text(); }
    std::int32_t shots_in_flight() override { return korv3::shot_pool_stats().live; }
    std::optional<PlayerHeat> player_heat() override {
        const korv3::VehicleRecord* mech = korv3::mech_player_refs().mech;
        if (mech == nullptr) return std::nullopt;
        return PlayerHeat{mech->heat, mech->is_shut_down()};
    }
    void next_picture(const char* path) override {
        if (window_.renderer) window_.renderer->screenshot_path = path;
    }
    void redraw_frame() override {
        if (window_.renderer) window_.renderer->end_frame();
    }
    std::string picture_failure(const std::string& path) override {
        return window_.renderer ? window_.renderer->screenshot_failure(path) : "nothing draws the frames";
    }
    void end_run(int status) override {
        if (engine_.exit_hook) engine_.exit_hook(status);
    }
    std::pair<std::int32_t, std::string> weapon_group(std::int32_t group) override {
        korv3::VehicleRecord* const me = player();
        korv3::WeaponGroups* const groups = me != nullptr ? me->weapon_groups : nullptr;
        if (groups == nullptr) return {group + 1, "no weapons"};
        if (group >= 0 && group < static_cast<std::int32_t>(groups->groups.size())) groups->selected = group;
        const korv3::WeaponGroup* chosen = groups->selected_group();
        const std::int32_t count = chosen != nullptr ? chosen->count : 0;
        return {groups->selected + 1, std::to_string(count) + " weapons"};
    }
    void toggle_objectives() override { korv3::hud_toggle_objectives(); }
    void set_hud_damage(float value) override {
        if (korv3::hud_set_damage(value))
            std::printf("kv3: hurt %.2f: the HUD's damage value set\n", static_cast<double>(value));
        else
            std::printf("kv3: hurt %.2f: no HUD to set it on\n", static_cast<double>(value));
    }
    bool push_key(std::int32_t key, bool down) override {
        if (key <= 0) return false;
        int scancode = 0;
        while (scancode < SDL_SCANCODE_COUNT && scancode_to_key(scancode) != key) ++scancode;
        if (scancode == SDL_SCANCODE_COUNT) return false;
        SDL_Event event{};
        event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        event.key.scancode = static_cast<SDL_Scancode>(scancode);
        event.key.key = SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, false);
        event.key.mod = scripted_key_mod(scancode, down);
        event.key.down = down;
        event.key.windowID = SDL_GetWindowID(window_.window);
        event.key.timestamp = SDL_GetTicksNS();
        return SDL_PushEvent(&event);
    }
    void push_mouse_button(bool down) override {
        SDL_Event event{};
        event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.down = down;
        event.button.windowID = SDL_GetWindowID(window_.window);
        event.button.timestamp = SDL_GetTicksNS();
        (void)SDL_PushEvent(&event);
    }
    void place_pointer(std::int32_t x, std::int32_t y) override {
        // In the mission the dialogs stand at the dialog origin.
        const qtwod::Point origin = qtwod::dialog_origin();
        qin::MouseRecord& mouse = qin::input_state().mouse;
        mouse.x = x + origin.x;
        mouse.y = y + origin.y;
    }
    std::int32_t command_key(std::int32_t command) override {
        const qin::CmdMap* map = qin::command_map_current();
        if (map == nullptr) return 0;
        for (std::size_t key = 1; key < map->key_table.size(); ++key)
            if (map->key_table[key] == command) return static_cast<std::int32_t>(key);
        return 0;
    }
    std::optional<NearMech> nearest_mech() override {
        const korv3::VehicleRecord* const me = player();
        if (me == nullptr) return std::nullopt;
        std::optional<NearMech> nearest;
        for (const korv3::ListedEntity& e : korv3::list_entities()) {
            if (std::string_view(e.kind) != "mech" || e.name.empty() || e.name == "?") continue;
            const korv3::VehicleRecord* mech = mech_of(e.handle);
            if (mech == nullptr) continue;
            float sum = 0.0f;
            for (int i = 9; i < 12; ++i)
                sum += (mech->transform[i] - me->transform[i]) * (mech->transform[i] - me->transform[i]);
            const float distance = std::sqrt(sum);
            if (!nearest || distance < nearest->distance) nearest = NearMech{e.handle, e.name, distance};
        }
        return nearest;
    }
    bool keep_near_mech(std::uint32_t handle, float distance) override {
        const korv3::VehicleRecord* mech = mech_of(handle);
        // A destroyed mech is let go: the view stays where the kill left it,
        // on the wreck, as a player's would.
        if (mech == nullptr || mech->mech_motion.dead != 0) return false;
        // Differs from the player placing of the other drivers: the player is
        // put at the distance on every frame, not only once it stands 1.5
        // times as far, so that it does not drift to half as far again.
        (void)korv3::hold_player_near(korv3::entity_scene_node(handle, 0), distance);
        (void)korv3::turn_player_toward(mech->transform + 9);
        pitch_onto(*mech);
        return true;
    }
    std::optional<PlacedVehicle> place_vehicle_ahead(float metres) override {
        korv3::VehicleRecord* const me = player();
        if (me == nullptr) return std::nullopt;
        const float* const t = me->transform;
        const float heading = std::atan2(t[6], t[8]);
        // Ahead is against the back row of the player's rotation.
        const float ahead[3] = {t[9] - std::sin(heading) * metres, t[10], t[11] - std::cos(heading) * metres};
        // The mission's vehicles whose place can be read, armed ones first:
        // those of the entity records and the ground vehicles and field
        // bases the vehicle unit keeps.
        for (const bool armed : {true, false}) {
            for (const std::uint32_t handle : korv3::ai::sensor_entities()) {
                float at[3];
                if (!entity_place(handle, at)) continue;
                korv3::EntityRecord* const record = korv3::entity_record(handle);
                korv3::BasicVehicle* const ground = record == nullptr ? ground_vehicle(handle) : nullptr;
                const korv3::WeaponGroups* set = nullptr;
                if (record != nullptr && record->type == korv3::EntityType::vehicle && record != me) {
                    if (const auto* v = dynamic_cast<const korv3::VehicleRecord*>(record))
                        set = v->weapon_groups;
                } else if (ground == nullptr) {
                    continue;
                } else {
                    set = static_cast<const korv3::WeaponGroups*>(ground->weapons);
                }
                const auto weapons = set != nullptr ? static_cast<std::int32_t>(set->weapons.size()) : 0;
                if (armed && weapons == 0) continue;
                if (ground != nullptr)
                    korv3::vehicle_place(ground, ahead, heading);
                else
                    record->place(ahead, heading);
                const qcls::Node* node = korv3::entity_scene_node(handle, 0);
                return PlacedVehicle{handle,
                                     node != nullptr && node->name[0] != '\0' ? node->name : "?",
                                     weapons,
                                     {t[9], t[10], t[11]}};
            }
        }
        return std::nullopt;
    }
    bool hold_at_vehicle(std::uint32_t handle, const std::array<float, 3>& at) override {
        korv3::VehicleRecord* const me = player();
        float there[3];
        if (me == nullptr || !korv3::entity_alive(handle) || !entity_place(handle, there)) return false;
        // Facing the vehicle: the back row points from it to the player.
        korv3::place_entity(me, at.data(), std::atan2(at[0] - there[0], at[2] - there[2]));
        return true;
    }
    std::optional<NearTurret> nearest_turret() override {
        const korv3::VehicleRecord* const me = player();
        if (me == nullptr) return std::nullopt;
        std::optional<NearTurret> nearest;
        for (const korv3::tur::Turret* turret : korv3::tur::turret_list()) {
            if (turret == nullptr) continue;
            // Mode 1: switched off. A turret of the turret module keeps no
            // entity record; its life is its own.
            const korv3::EntityRecord* record = korv3::entity_record(turret->entity);
            if ((record != nullptr && record->mode == 1) || !korv3::entity_alive(turret->entity)) continue;
            float at[3];
            if (!entity_place(turret->entity, at)) continue;
            const float dx = at[0] - me->transform[9];
            const float dz = at[2] - me->transform[11];
            const float distance = std::sqrt(dx * dx + dz * dz);
            if (!nearest || distance < nearest->distance) nearest = NearTurret{turret->entity, distance};
        }
        return nearest;
    }
    void move_player_toward(std::uint32_t handle, float distance) override {
        (void)korv3::move_player_near(korv3::entity_scene_node(handle, 0), distance, false);
    }
    void face(std::uint32_t handle) override {
        float at[3];
        if (entity_place(handle, at)) (void)korv3::turn_player_toward(at);
    }
    std::optional<GroupState> group_state() override {
        const korv3::VehicleRecord* const me = player();
        korv3::WeaponGroups* const groups = me != nullptr ? me->weapon_groups : nullptr;
        const korv3::WeaponGroup* const group = groups != nullptr ? groups->selected_group() : nullptr;
        if (group == nullptr) return std::nullopt;
        GroupState g;
        g.group = groups->selected + 1;
        const korv3::Weapon* weapon = group->current != nullptr ? group->current : group->weapons[0];
        if (weapon == nullptr) return g;
        g.ready = weapon->readiness();
        g.ammo = weapon->rounds();
        if (const auto* beam = dynamic_cast<const korv3::BeamWeapon*>(weapon)) {
            g.beam = true;
            g.trigger_pressed = groups->trigger_pressed;
            g.trigger_held = groups->trigger_held;
            g.trigger_state = groups->trigger_state;
            g.firing = beam->beam_on() ? 1 : 0;
            g.beam_segments = beam->beam != nullptr ? beam->beam->segments_in_use : 0;
            // How far the beam starts from the weapon's muzzle.
            if (beam->beam != nullptr && beam->beam->muzzle != nullptr) {
                float sum = 0.0f;
                for (int i = 0; i < 3; ++i)
                    sum += (beam->beam->muzzle[i] - weapon->muzzle[i]) *
                           (beam->beam->muzzle[i] - weapon->muzzle[i]);
                g.origin_off = std::sqrt(sum);
            }
        }
        return g;
    }
    float last_step_s() override { return engine_.frame_step(); }
    std::uint64_t counter() override { return SDL_GetPerformanceCounter(); }
    std::uint64_t counter_frequency() override { return SDL_GetPerformanceFrequency(); }

private:
    static korv3::VehicleRecord* player() {
        korv3::MechPlayerRefs& refs = korv3::mech_player_refs();
        korv3::VehicleRecord* const me = refs.vehicle != nullptr ? refs.vehicle : refs.mech;
        return me != nullptr && me->transform != nullptr ? me : nullptr;
    }
    // Where the entity's first scene node stands in the world.
    static bool entity_place(std::uint32_t handle, float* at) {
        qcls::Node* const node = korv3::entity_scene_node(handle, 0);
        return node != nullptr && qcls::node_world_position(node, at) == 0;
    }
    // The player's torso twisted and pitched so that the view's centre,
    // where the reticle's ray starts, looks at the middle of the mech's
    // torso, half way from its torso's node up to its head's: from a taller
    // mech a level view passes over a light one's head, and the mech's own
    // target node at its hips lies between its legs. The view's own forward
    // is measured, as the hips' sway and the head's place turn it off the
    // body's, and the twist and pitch are moved by what is off.
    static void pitch_onto(const korv3::VehicleRecord& mech) {
        korv3::VehicleRecord* const me = korv3::mech_player_refs().mech;
        qcls::Node* const eye = korv3::active_camera_node();
        float from[3], to[3], top[3], ahead[3] = {0.0f, 0.0f, -1.0f};
        if (me == nullptr || me->torso == nullptr || mech.torso == nullptr || mech.torso->node == nullptr ||
            eye == nullptr || qcls::node_world_position(eye, from) != 0 ||
            qcls::node_point_to_world(eye, ahead) != 0 ||
            qcls::node_world_position(mech.torso->node, to) != 0)
            return;
        if (mech.head != nullptr && mech.head->node != nullptr &&
            qcls::node_world_position(mech.head->node, top) == 0)
            for (int i = 0; i < 3; ++i) to[i] = (to[i] + top[i]) * 0.5f;
        const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        const float f[3] = {ahead[0] - from[0], ahead[1] - from[1], ahead[2] - from[2]};
        const float flat = std::hypot(d[0], d[2]);
        const float flat_f = std::hypot(f[0], f[2]);
        if (!(flat > 1.0f) || !(flat_f > 0.01f)) return;
        // A positive twist turns the view toward the angle atan2(-x, -z) grows in.
        float off = std::atan2(-d[0], -d[2]) - std::atan2(-f[0], -f[2]);
        if (off > 3.14159265f) off -= 6.28318531f;
        if (off < -3.14159265f) off += 6.28318531f;
        // What is off is measured on the view a frame old: moved by all of
        // it the torso overshoots and swings; by 0.4 of it, it settles.
        constexpr float kShare = 0.4f;
        korv3::Torso& torso = *me->torso;
        torso.yaw = std::clamp(torso.yaw + kShare * off, -torso.yaw_limit, torso.yaw_limit);
        torso.pitch = std::clamp(torso.pitch + kShare * (std::atan2(d[1], flat) - std::atan2(f[1], flat_f)),
                                 torso.pitch_down, torso.pitch_up);
    }
    // The ground vehicle or field base the vehicle unit keeps under the
    // handle; null for any other handle.
    static korv3::BasicVehicle* ground_vehicle(std::uint32_t handle) {
        const korv3::VehicleEntityCalls& calls = korv3::vehicle_entity_calls();
        korv3::EntityHeader* const header = calls.header != nullptr ? calls.header(handle) : nullptr;
        return header != nullptr ? static_cast<korv3::BasicVehicle*>(header) : nullptr;
    }
    static const korv3::VehicleRecord* mech_of(std::uint32_t handle) {
        const auto* record = static_cast<const korv3::VehicleRecord*>(korv3::entity_record(handle));
        if (record == nullptr || record->type != korv3::EntityType::mech || record->transform == nullptr) return nullptr;
        return record;
    }
    korv3::GameEngine& engine_;
    korv3::Korv3App& app_;
    SdlWindow& window_;
    bool told_no_mech_ = false;
};

}  // namespace

std::unique_ptr<MissionWorld> make_game_mission_world(korv3::GameEngine& engine, korv3::Korv3App& app,
                                                      SdlWindow& window) {
    return std::make_unique<GameMissionWorld>(engine, app, window);
}

std::function<void(std::int32_t)> valve_map_frame_hook(const Args& args, std::int32_t mission_number,
                                                       std::function<bool()> in_mission,
                                                       std::function<const char*(std::uint32_t)> valve_name,
                                                       std::function<void(int)> end_run) {
    if (args.valve_map.empty()) return {};
    return [&args, mission_number, done = false, in_mission = std::move(in_mission),
            valve_name = std::move(valve_name), end_run = std::move(end_run)](std::int32_t) mutable {
        if (done || !in_mission()) return;
        done = true;
        const korv3::ValveMapReport report =
            korv3::valve_map_step(args.mission, args.valve_map, mission_number, valve_name);
        // Its line, in the log already, also reaches the caller's standard output.
        echo_report_text(report.line);
        // Differs from the old game: a map that was not written ends the run
        // with 1, not as a success.
        end_run(report.written ? 0 : 1);
    };
}

namespace {

// The missions' drivers of one run: --mech-ahead and --fire in the missions a
// start into the menus enters, after the hooks before it (the fire provider
// holds the trigger); for a mission opened from the command line the mission
// run driver, once a presented frame, with the fire or the drive provider in
// the controls' input slot. --valve-map DIR writes the valve map to
// DIR/NAME.md on the first frame presented in the running mission and ends
// the run; valve handles name the animations' owner valves.
class MissionsRun final : public RunDriver {
public:
    explicit MissionsRun(DriverRun& run) {
        const Args& args = run.args;
        if (run.menus_start && (args.fire > 0 || args.mech_ahead > 0.0f)) {
            menus_world_ = make_game_mission_world(run.engine, run.app, run.window);
            menus_fight_ = std::make_unique<MenusFight>(args, *menus_world_);
            if (args.fire > 0) install_fire_provider();
            run.engine.frame_observer = [inner = std::move(run.engine.frame_observer),
                                         fight = menus_fight_.get()](std::int32_t frame) {
                if (inner) inner(frame);
                (*fight)();
            };
            run.counters.unobserved_pass = [hook = run.engine.frame_observer] { hook(0); };
        }
        if (run.mission_start) {
            auto valve_map = valve_map_frame_hook(
                args, run.mission_number,
                [&app = run.app] { return app.current_state() == &korv3::GameStates::instance().core; },
                [&engine = run.engine](std::uint32_t handle) -> const char* {
                    const korv3::ai::Valve* valve = engine.object_for_handle<korv3::ai::Valve>(handle);
                    return valve != nullptr ? valve->name().c_str() : nullptr;
                },
                run.end_run);
            install_mission_providers(args);
            mission_world_ = make_game_mission_world(run.engine, run.app, run.window);
            const bool multiplayer = args.host || !args.join.empty();
            run.engine.frame_observer = MissionDriver(args, *mission_world_, multiplayer, run.stop_run,
                                                      run.mission_frame_times, std::move(valve_map));
        }
    }
    ~MissionsRun() override {
        mission_world_.reset();
        menus_fight_.reset();
        menus_world_.reset();
        remove_mission_providers();
    }
    MissionsRun(const MissionsRun&) = delete;
    MissionsRun& operator=(const MissionsRun&) = delete;

private:
    std::unique_ptr<MissionWorld> menus_world_;
    std::unique_ptr<MenusFight> menus_fight_;
    std::unique_ptr<MissionWorld> mission_world_;
};

}  // namespace

void use_mission_driver() {
    run_drivers().missions = [](DriverRun& run) -> std::unique_ptr<RunDriver> {
        return std::make_unique<MissionsRun>(run);
    };
}

}  // namespace sdlfe

