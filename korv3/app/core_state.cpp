// The mission state: what it calls and when. The work of each step belongs to
// the operations of korv3::core_ops.

#include "korv3/app/core_state.h"
#include "korv3/net_editor/mods_edit.h"

#include <bit>
#include <cmath>

#include "draxel/qclass/tree.h"
#include "draxel/qin/input_state.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/menu_objects.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/shade.h"

namespace korv3 {
namespace {

constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kRestartMode = 6;
constexpr std::int32_t kStateMain = 2;
constexpr std::int32_t kStatePause = 3;
constexpr std::int32_t kUncoverFromLab = 4;
constexpr std::int32_t kUncoverStart = 7;

// The old globals the mission state reads: the current player record, the
// one the mission-start word names (+20 its vehicle, +89 its powered-up byte,
// +108 its game), the mission record (+4, +8 and +20 its view records, +88 the
// camera record whose word +4 is its kind, +100 the viewed vehicle), the
// overlay mode word.
constexpr std::uint32_t kPlayerVehicle = 20;
constexpr std::uint32_t kPlayerPoweredUp = 89;
constexpr std::uint32_t kPlayerGame = 108;
constexpr std::uint32_t kMissionRecord = 0x5F4C8C;
constexpr std::uint32_t kMissionFirstView = 4;
constexpr std::uint32_t kMissionSecondView = 8;
constexpr std::uint32_t kMissionThirdView = 20;
constexpr std::uint32_t kMissionCamera = 88;
constexpr std::uint32_t kMissionViewedVehicle = 100;
constexpr std::uint32_t kOverlayMode = 0x72F348;
// A vehicle's target view, and the record its word +12 names.
constexpr std::uint32_t kVehicleTargetView = 1668;
// The overlay mode's colour steps and the table they belong in.
constexpr std::uint32_t kOverlaySteps = 0x72F3F4;
constexpr std::uint32_t kOverlayTable = 0x72F400;
constexpr float kOverlayStepValues[3] = {25.5f, 51.0f, 76.5f};
// The old objects that the start clears with call 0x7C: 25, 1200 bytes apart.
constexpr std::uint32_t kOldLines = 0x5FC848;
constexpr std::uint32_t kOldLineSize = 1200;
constexpr std::uint32_t kOldLineCount = 25;
constexpr std::uint32_t kCallClearLine = 0x7C;
// Old calls: the game's record, the viewed object, drawing.
constexpr std::uint32_t kCallGameRecord = 52;
constexpr std::uint32_t kCallViewedObject = 80;
constexpr std::uint32_t kCallDraw = 4;
constexpr std::int32_t kMultiplayerKind = 3;

std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The view placed on the followed node once it is shown again: the camera
// object's view recomputed and made the one drawn.
void place_view(GameEngine& g) {
    g.slot_392();
}

// The engine's operations: what the facade and the game modules carry out
// goes to them; the old routines that this system does without are reported.
class EngineCoreOps final : public CoreOps {
public:
    static GameEngine* e() { return current_engine; }
    static Korv3App* app() { return dynamic_cast<Korv3App*>(qgame::App::instance()); }
    static void report(const char* label, qgame::UnportedArgs args = {}) {
        if (GameEngine* g = e()) g->unported(label, args);
    }
    static void switch_to(std::int32_t id, std::int32_t value, bool push) {
        Korv3App* a = app();
        if (a == nullptr) return;
        qgame::State* s = a->state_by_id(id);
        if (s == nullptr) return;
        if (push)
            a->push_state(s, value);
        else
            a->switch_state(s, value);
    }
    static std::uint32_t read32(std::uint32_t address) {
        GameEngine* g = e();
        return g != nullptr ? g->old_read32(address) : 0u;
    }
    static std::uint32_t player() { return read32(kOldMissionStartWord); }
    static std::uint32_t mission_record() { return read32(kMissionRecord); }
    static std::uint32_t old_call(std::uint32_t handle, std::uint32_t call, std::uint32_t value) {
        GameEngine* g = e();
        if (g == nullptr || handle == 0) return 0;
        const qgame::UnportedArg list[] = {qgame::arg(value)};
        return g->old_virtual_call(handle, call, qgame::UnportedArgs{list, list + 1});
    }
    static qcls::Node* node_of(std::uint32_t object) {
        GameEngine* g = e();
        return g != nullptr ? g->object_for_handle<qcls::Node>(object) : nullptr;
    }

    // ---- Entering and leaving.
    bool network_game_option() override {
        GameEngine* g = e();
        return g != nullptr && g->multiplayer();
    }
    bool network_mission() override {
        Korv3App* a = app();
        return a != nullptr && a->mission.network_mission;
    }
    void set_network_mission(bool on) override {
        if (Korv3App* a = app()) a->mission.network_mission = on;
    }
    void mission_prestart() override { report("mission pre-start step"); }
    bool player_ready() override {
        const std::uint32_t p = player();
        return p != 0 && read32(p + kPlayerVehicle) != 0;
    }
    void queue_main_state() override { switch_to(kStateMain, 0, false); }
    void mission_screen_mode() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        g->set_display_mode(g->ingame_vmode(), 0);
        // Differs from the old game: its frames cleared to the world's fog colour only when entering
        // the mission changed the screen mode; in the menus' mode they kept the colour set before the
        // world was read (black), a band of it between the sky's far edge and the horizon.
        g->fog_clear_colour();
    }
    void menu_screen_mode() override {
        if (GameEngine* g = e()) g->set_display_mode(g->menu_vmode(), 0);
    }
    std::int32_t screen_mode() override {
        GameEngine* g = e();
        return g != nullptr ? g->vmode() : 0;
    }
    bool overlay_mode() override { return read32(kOverlayMode) != 0; }
    // This system's screen modes have no second view.
    bool second_view() override { return false; }
    std::uint32_t make_message_box() override {
        GameEngine* g = e();
        return g != nullptr ? g->open_quit_box("dlgMessage.qrd", "MESSAGEBOX") : 0u;
    }
    // The update takes the frame time's float bits, the others a whole value.
    void screen_call(std::uint32_t screen, std::uint32_t call, float value) override {
        old_call(screen, call, call == kCallUpdate ? bits_of(value) : static_cast<std::uint32_t>(value));
    }
    bool player_force_set() override { return read32(kOldForceObject) != 0; }
    void force_start() override {
        if (GameEngine* g = e()) g->force_start();
    }
    void push_fade_in() override { push_fade(nullptr, kUncoverStart, -1, 0, 2.0f, 0, 0, 0); }
    bool powered_up() override {
        GameEngine* g = e();
        const std::uint32_t p = player();
        return g == nullptr || p == 0 || g->old_read8(p + kPlayerPoweredUp) != 0;
    }
    void play_sound(const char* name, float volume) override {
        GameEngine* g = e();
        if (g == nullptr) return;
        if (const std::uint32_t sound = g->find_sound(name)) g->play_sound(sound, volume);
    }
    void mouse_accel_from_options() override {
        if (GameEngine* g = e()) g->set_pointer_scale(g->mouse_accel_x(), g->mouse_accel_y());
    }
    // The input module's acceleration; the options keep the player's values.
    void set_mouse_accel(float x, float y) override {
        if (GameEngine* g = e()) g->set_pointer_scale(x, y);
    }
    void reset_steps(bool full) override { korv3::reset_steps(full); }
    void music_stop() override {
        if (GameEngine* g = e()) g->music_stop();
    }
    // The primary archive stays: the menus and the next mission read it. The
    // reader's flag false keeps it (true closes it too, and the next mission
    // found no weapons, mech data or craters' settings).
    void close_archives() override {
        if (GameEngine* g = e()) g->archives_close(false);
    }
    void finish_animations() override {
        if (GameEngine* g = e()) g->finish_anims();
    }
    void stop_sounds() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        const std::uint32_t playing = g->pause_sounds();
        g->stop_sound_list(playing);
        g->free_sound_list(playing);
        g->stop_all_sounds();
    }
    bool console_open() override {
        Korv3App* a = app();
        return a != nullptr && a->mission.console != 0;
    }
    void close_console() override {
        Korv3App* a = app();
        if (a == nullptr || a->mission.console == 0) return;
        old_call(a->mission.console, kCallUpdate, 1);
        a->mission.console = 0;
    }
    void lab_return() override {
        const std::uint32_t p = player();
        const std::uint32_t game = p != 0 ? read32(p + kPlayerGame) : 0u;
        if (game == 0) return;
        const std::uint32_t record = old_call(game, kCallGameRecord, 0);
        const std::uint32_t vehicle = read32(p + kPlayerVehicle);
        const std::uint32_t held = vehicle != 0 ? read32(read32(vehicle + kVehicleTargetView) + 12) : 0u;
        if (read32(record + 4) != held) {
            const qgame::UnportedArg list[] = {qgame::arg(vehicle), qgame::arg(read32(record + 4))};
            report("mission vehicle re-assignment", qgame::UnportedArgs{list, list + 2});
        }
        const qgame::UnportedArg list[] = {qgame::arg(read32(record + 8))};
        report("mission vehicle refit", qgame::UnportedArgs{list, list + 1});
    }
    void mission_begin(bool powered) override {
        qin::reset_all();
        if (!powered) {
            report("mission vehicle power-up");
            report("mission vehicle power-up sound");
        }
        GameEngine* g = e();
        if (g == nullptr) return;
        // The order pass puts the player and the squad first, which the contact update relies on;
        // it raises the contacts flag itself, so a launch that already ordered the list skips it.
        if (g->old_read8(kOldSensorEventFlag) == 0) (void)g->sensors_sort();
        // The mission map's start step: the mission's map is made ready (an
        // empty one the first time), where the HUD's map mode looks for it.
        (void)mission_map();
        // The brains stand their vehicles still until this flag is set.
        g->slot_435();
    }

    // ---- The start sequence.
    void time_step() override {
        if (GameEngine* g = e()) g->time_step();
    }
    // The game clock takes what the platform clock measures; the fixed steps
    // keep 30 a second.
    void set_frame_rate(std::int32_t) override {}
    void frame_label(const char* label) override {
        const qgame::UnportedArg list[] = {qgame::arg(label)};
        report("frame label", qgame::UnportedArgs{list, list + 1});
    }
    void start_input_and_view() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        g->set_view_draw_switch(1);
        // The old engine's HUD text timer would be cleared here: the HUD's
        // texts and the message box run their own show timers, reset as
        // they are shown, so no timer of the engine's is left to clear.
        qin::poll(false);
        qin::reset_all();
        g->centre_pointer();
        mission_edit_start();
    }
    // The engine offers no rear view, so there is none to switch off.
    bool rear_view_option() override { return false; }
    void rear_view_off() override {}
    void scene_update() override {
        if (GameEngine* g = e()) g->run_scene_lists();
    }
    void first_view_frame() override {
        GameEngine* g = e();
        const std::uint32_t mission = mission_record();
        if (g == nullptr || mission == 0) return;
        const std::uint32_t vehicle = read32(mission + kMissionViewedVehicle);
        qcls::Node* node = nullptr;
        if (vehicle != 0 && camera_kind() == 1) node = node_of(old_call(vehicle, kCallViewedObject, 0));
        if (node != nullptr) gwNodeSetActive(node, 0);
        old_call(mission, 8, bits_of(g->frame_step()));
        old_call(mission, 4, 0);
        if (node != nullptr) {
            gwNodeSetActive(node, 1);
            place_view(*g);
        }
    }
    void draw_first_frame() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        // The current shade, applied to every shaded object.
        shade_select(0, 0, 0);
        // The overlay mode draws inside the 3D frame's scene, the other
        // through the cleared 2D buffer.
        if (overlay_mode()) {
            (void)g->begin_3d_frame();
            (void)g->draw_camera_view();
            g->scene_end();
        } else {
            g->clear_canvas();
            (void)g->draw_camera_view();
        }
    }
    void nav_prebuild() override {
        if (GameEngine* g = e()) g->nav_prebuild();
    }
    void set_mission_started() override {
        if (Korv3App* a = app()) a->mission.mission_started = 1;
    }
    // Developer lines only; each is reported through the old call it had.
    void old_object_calls() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        for (std::uint32_t i = 0; i < kOldLineCount; ++i)
            g->report_old_call(kOldLines + i * kOldLineSize, kCallClearLine, {});
    }
    std::int32_t music_track_count() override {
        GameEngine* g = e();
        return g != nullptr ? g->music_track_count() : 0;
    }
    std::int32_t named_track() override {
        Korv3App* a = app();
        return a != nullptr ? a->mission.named_track : 0;
    }
    std::int32_t mission_number() override {
        GameEngine* g = e();
        return g != nullptr ? g->armed_request().mission_number : 0;
    }
    void play_track(std::int32_t track, std::int32_t mode) override {
        if (GameEngine* g = e()) g->play_track(track, mode);
    }
    void overlay_colours() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        bool same = true;
        for (std::uint32_t i = 0; i < 3; ++i) {
            g->old_write32(kOverlaySteps + 4 * i, bits_of(kOverlayStepValues[i]));
            if (g->old_read32(kOverlayTable + 4 * i) != bits_of(kOverlayStepValues[i])) same = false;
        }
        if (same) return;
        for (std::uint32_t i = 0; i < 3; ++i)
            g->old_write32(kOverlayTable + 4 * i, bits_of(kOverlayStepValues[i]));
        report("overlay colour table");
    }

    // ---- The frame.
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
    std::uint32_t viewed_vehicle() override {
        const std::uint32_t mission = mission_record();
        return mission != 0 ? read32(mission + kMissionViewedVehicle) : 0u;
    }
    std::uint32_t viewed_object(std::uint32_t vehicle) override {
        return old_call(vehicle, kCallViewedObject, 0);
    }
    std::int32_t camera_kind() override {
        const std::uint32_t mission = mission_record();
        const std::uint32_t camera = mission != 0 ? read32(mission + kMissionCamera) : 0u;
        return camera != 0 ? static_cast<std::int32_t>(read32(camera + 4)) : 0;
    }
    bool draw_view(std::int32_t kind, std::uint32_t object, bool follow) override;
    bool multiplayer_game() override {
        GameEngine* g = e();
        return g != nullptr && g->current_game_kind() == kMultiplayerKind;
    }
    // The multiplayer mission's quit box comes up (or goes) with Escape.
    void show_message_box() override {
        GameEngine* g = e();
        if (g != nullptr) g->toggle_quit_box(g->quit_box_address());
    }
    void present() override {
        if (GameEngine* g = e()) g->present_frame(0, 0, 0);
    }

    // ---- The fixed steps.
    void engine_time_setup() override {
        if (GameEngine* g = e()) g->spread_frame_step();
    }
    void network_service() override {
        if (GameEngine* g = e()) g->net_pump();
    }
    void sensors_update() override {
        if (GameEngine* g = e()) g->sensors_step();
    }
    void mission_update(float dt) override {
        if (GameEngine* g = e()) g->mission_step(g->old_mission_address(), dt);
    }
    void vehicle_update(float dt) override { update_entities(dt); }
    // The effect animations run as their nodes' actions in the scene's
    // update; what the step adds is the weather: the world's rain or snow
    // takes its values and moves on by the step (engine slot 385).
    void effects_step(float dt) override {
        if (GameEngine* g = e()) g->slot_385(dt);
    }
    // Each game step, once it ended: the torso notes the drawn frames show
    // the player's torso between, then the camera vehicle's HUD step.
    void hud_step() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        (void)g->camera_interpolation();
        g->hud_vehicle_step(0);
    }
    void interpolate(float fraction) override { korv3::interpolate(fraction); }
    void restore_nodes() override { korv3::restore_nodes(); }
    bool controls_frame_wanted() override { return frame_state().aim_preview_on != 0; }
    void controls_frame() override {
        if (GameEngine* g = e()) g->player_aim_step();
    }
    // The message panel's roll (up into sight while it has a message, down
    // out of it after), then the HUD's refresh before the drawing.
    void hud_pre_draw() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        message_panel_roll(g->frame_step());
        hud_refresh(g->frame_step());
    }
    void scene_post_step() override {
        if (GameEngine* g = e()) g->update_node_lists();
    }
    void hud_draw() override {
        GameEngine* g = e();
        if (g == nullptr) return;
        // After the 3D view: the overlays, the zoom window's picture, then the static.
        if (Hud* hud = hud_draw_overlays(g->frame_step()); hud != nullptr) {
            const auto handle = static_cast<std::uint32_t>(g->handle_for(hud));
            g->hud_zoom(handle, 0, 0);
            g->hud_damage_flash(handle, g->frame_step());
        }
    }
    void push_pause() override { switch_to(kStatePause, 0, true); }
    void begin_picture() override {
        if (GameEngine* g = e()) g->begin_frame_picture();
    }
    void end_picture() override {
        if (GameEngine* g = e()) g->end_frame_picture();
    }
};

// The old routines of the drawings that are reported as not carried out,
// each under its own name: this system's camera pass and 2D host do their
// work (the screen cleared, the view set up, the overlays drawn).
constexpr const char* kClearSurfaceRoutine = "mission clear-surface routine";
constexpr const char* kViewResetRoutine = "mission view-reset routine";
constexpr const char* kSecondViewRoutine = "mission second-view routines";
constexpr const char* kOverlayRoutine = "mission overlay routine";
void view_routine(const char* label, std::uint32_t which = 0) {
    if (which == 0) {
        EngineCoreOps::report(label);
        return;
    }
    const qgame::UnportedArg list[] = {qgame::arg(which)};
    EngineCoreOps::report(label, qgame::UnportedArgs{list, list + 1});
}

// The three drawings share their opening and their end; kind 1 adds the
// second view's routines and copies the followed object's view records into
// it, kind 2 draws inside the 3D frame's scene and updates the message box.
// Escape is tested once the view is prepared.
bool EngineCoreOps::draw_view(std::int32_t kind, std::uint32_t object, bool follow) {
    GameEngine* g = e();
    if (g == nullptr) return false;
    const float dt = g->frame_step();
    const std::uint32_t mission = mission_record();
    view_routine(kClearSurfaceRoutine);
    g->clear_canvas();
    report("mission video surface set-up");
    qcls::Node* followed = follow ? node_of(object) : nullptr;
    if (followed != nullptr) gwNodeSetActive(followed, 0);
    (void)g->frame_counter();
    old_call(mission, 4, 0);
    view_routine(kViewResetRoutine);
    if (kind == 1) view_routine(kSecondViewRoutine);
    if (kind == 2) (void)g->begin_3d_frame();
    // The viewed vehicle's camera: its controller takes the time in the player
    // node's frame action, once the mech has moved; here its mode and target
    // go to the camera record's old fields.
    // Differs from the old game: the camera stepped here, before the vehicles it follows had moved.
    if (viewed_vehicle() != 0) g->camera_mode_to_old();
    const bool escape = (g->key_down(kKeyEscape) & 3) != 0;
    // Differs from the old game: the pause menu's still picture is this
    // frame, drawn without the reticle (the old one showed the last frame's
    // cross under the menu's pointer); the world takes no step in it, as the
    // old frame stopped at Escape took none. A multiplayer Escape asks its
    // question over the game, which goes on: it stops here as it did.
    if (escape && multiplayer_game()) {
        if (followed != nullptr) gwNodeSetActive(followed, 1);
        if (kind == 2) g->scene_end();
        return true;
    }
    if (escape) hud_pause_reticle(true);
    if (frame_state().stepped == 0 && !escape) {
        g->sensors_step();
        mission_update(dt);
        vehicle_update(dt);
    }
    // The text box's and the camera's steps: the camera's here; the text box
    // (and the player's HUD) step once a frame in the HUD frame step below,
    // which covers the text-box slot.
    g->hud_camera_frame();
    // The first view record for surface 1 and (but in the overlay mode) the
    // 2D frame's end: the camera pass draws the view into its own target.
    // The mechs' frame work: the entities' shadows hang from their nodes
    // before the view draws them (slot 434).
    g->draw_part_shadows(0, 0, 0);
    // The view and overlay steps are the camera pass's drawing below.
    if (followed != nullptr) {
        gwNodeSetActive(followed, 1);
        place_view(*g);
    }
    if (kind == 1 && follow && mission != 0) {
        copy_view_rect(read32(mission + kMissionFirstView));
        copy_view_rect(read32(mission + kMissionThirdView));
    }
    // Differs from the old game: its clear colour was armed once, on a change of screen mode, and the
    // renderer here clears for one scene only; without a clear each frame, earlier frames' sky, tower
    // and HUD digits stayed behind as the view swung round.
    g->clear_view_to_fog();
    (void)g->draw_camera_view();
    // The editor's frame (and a MODS mission's edit step) draws its marks into
    // the view just drawn, once a frame.
    (void)g->editor_frame();
    // The overlay fade and the animated-view steps: the 2D host draws the
    // overlays; then the two old overlay routines.
    view_routine(kOverlayRoutine, 1);
    view_routine(kOverlayRoutine, 2);
    if (kind == 2) g->scene_end();
    // The frame's 2D step (the HUD's instruments, the console) draws into the
    // locked screen, which is laid over the 3D view when it is unlocked.
    g->lock_screen();
    g->hud_frame(0, 0, 0);
    Korv3App* a = app();
    if (a != nullptr && a->mission.console != 0)
        old_call(a->mission.console, kCallDraw, 0);
    else
        // The player's HUD window: the pointer step of the vehicle the aim
        // step of this frame aimed, over the frame's step time.
        g->player_aim_hud(static_cast<std::int32_t>(bits_of(dt)), 0, 0);
    // The open editor's menu over the HUD.
    g->editor_draw_menu();
    g->unlock_screen(0, 0, 0);
    CoreState::tick_target_view(object);
    if (kind == 2) old_call(g->quit_box_address(), kCallUpdate, bits_of(dt));
    return escape;
}

EngineCoreOps g_engine_ops;
CoreOps* g_ops = &g_engine_ops;

}  // namespace

void CoreOps::take_surfaces(std::uint32_t* ids) {
    ids[0] = 1;
    ids[1] = 2;
    ids[2] = 3;
}

void set_core_ops(CoreOps* ops) {
    g_ops = ops != nullptr ? ops : &g_engine_ops;
}
CoreOps& core_ops() {
    return *g_ops;
}

void copy_view_rect(std::uint32_t rect) {
    GameEngine* g = current_engine;
    if (g == nullptr || rect == 0) return;
    const std::uint32_t mission = g->old_read32(kMissionRecord);
    const std::uint32_t view = mission != 0 ? g->old_read32(mission + kMissionSecondView) : 0u;
    if (view == 0) return;
    std::int32_t first[4];
    std::int32_t second[4];
    bool differ = false;
    for (std::uint32_t i = 0; i < 4; ++i) {
        first[i] = static_cast<std::int32_t>(g->old_read32(rect + 4 * i));
        second[i] = static_cast<std::int32_t>(g->old_read32(view + 24 + 4 * i));
        differ = differ || first[i] != second[i];
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        g->old_write32(view + 8 + 4 * i, static_cast<std::uint32_t>(first[i]));
        g->old_write32(view + 24 + 4 * i, static_cast<std::uint32_t>(first[i]));
    }
    if (differ) {
        // Differs from the old game: a rectangle of no width or height scales by 1 instead of dividing by 0.
        const auto ratio = [](std::int32_t a, std::int32_t b) {
            return b != 0 ? static_cast<float>(a) / static_cast<float>(b) : 1.0f;
        };
        const std::int32_t w1 = first[2] - first[0], h1 = first[3] - first[1];
        const std::int32_t w2 = second[2] - second[0], h2 = second[3] - second[1];
        const float scales[4] = {ratio(w1, w2), ratio(h1, h2), ratio(w2, w1), ratio(h2, h1)};
        g->old_write32(view + 40, 1);
        for (std::uint32_t i = 0; i < 4; ++i) g->old_write32(view + 44 + 4 * i, bits_of(scales[i]));
    } else {
        g->old_write32(view + 40, 0);
    }
    const qgame::UnportedArg list[] = {qgame::arg(view)};
    g->unported("view size and origin", qgame::UnportedArgs{list, list + 1});
}

void CoreState::tick_target_view(std::uint32_t object) {
    GameEngine* g = current_engine;
    if (g == nullptr || object == 0) return;
    const std::uint32_t mission = g->old_read32(kMissionRecord);
    if (mission == 0 || object != g->old_read32(mission + kMissionViewedVehicle)) return;
    const std::uint32_t view = g->old_read32(object + kVehicleTargetView);
    if (view == 0) return;
    const qgame::UnportedArg list[] = {qgame::arg(g->frame_step())};
    g->old_virtual_call(view, kCallUpdate, qgame::UnportedArgs{list, list + 1});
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
    // A mission started from MODS shows its editor hint over the play.
    mods_edit_pause_line();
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
    o.begin_picture();
    const bool pause = draw_and_present_picture(dt, fixed);
    o.end_picture();
    return pause;
}

bool CoreState::draw_and_present_picture(float dt, bool fixed) {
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
        // A multiplayer frame whose drawing stopped at Escape drew no view for the HUD's
        // translucent panels to lie on: drawn all the same, they fell on the
        // last frame shown, over its HUD, and the pause menu's still picture
        // showed the weapons list darkened under a second panel.
        if (!escape || !o.multiplayer_game()) o.hud_draw();
        o.restore_nodes();
    }
    if (escape) {
        if (!o.multiplayer_game()) {
            // The still picture the pause menu takes of the screen.
            o.present();
            return true;
        }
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
