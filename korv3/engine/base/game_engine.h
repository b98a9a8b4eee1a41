#pragma once
// The engine's base/ folder: the facade's face (this class and its operations table)
// and its framework: handles, old globals, the unported report, the clock, the seeds,
// the frame steps and the wired facade. It includes no other engine folder;
// the slot folders above it (devices/ to scene/) carry the class out and facade/
// constructs it.
//
// The engine facade: the one object through which the ported game code reaches
// the rebuilt engine. Every operation that the old game program asked of its
// engine is a virtual operation of korv3::Engine, listed once in
// engine_ops.def; korv3::GameEngine carries them out over the platform
// objects the run hands it. There is one facade per game run: the run builds
// it after the platform objects and before the application, and destroys it
// after the application. Building it wires the game to it and sets a few
// process-wide values; destroying the current facade undoes them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qgame/hook_form.h"
#include "draxel/qloc/text_table.h"
#include "korv3/engine/base/aim_preview.h"
#include "korv3/engine/base/handles.h"
#include "korv3/engine/base/menu_objects.h"
#include "korv3/engine/base/mission_load.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/unported_log.h"
#include "korv3/mission/load_watchdog.h"
#include "platform/uninit_allocator.h"

namespace platform {
class Window;
class Alert;
class Clock;
class ForceDevice;
class VideoForWindows;
class SoundOutput;
class MusicOutput;
class Files;
class Render3D;
class Screen2D;
class Settings;
}  // namespace platform

namespace qin {
class Host;
}

namespace qrdr {
struct Node;
}

namespace qnet {
class Transport;
}

namespace qtwod {
class Dialog;
class Weather;
}

namespace qcls {
struct Node;
}

namespace qint {
struct Interp;
class InterpConsole;
}

namespace qfmv {
class Script;
class BlurAction;
}

namespace qvid {
struct FrameImage;
}

namespace korv3 {

class ChassisConfigs;
class ConfigItem;
struct ShadowSun;
class MechConfig;
struct MechStatusRecord;
class Game;
class MechSlot;
class PilotFile;
class Store;
struct JoystickSetAside;
struct LabWorld;
class LabScene;

// The interface the ported game code is written against.
class Engine : public qgame::AppHooks {
public:
    // How this machine can be reached by the other players.
    struct NetReach;

    Engine() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#define KV3_HOOK_CONST KV3_HOOK_CONST_DECLARE
#include "korv3/engine/base/engine_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
#undef KV3_HOOK_CONST

    // The menus' display mode, -1 until the menus compute it, and whether it
    // changed since the menus last looked.
    std::int32_t menu_display_mode = -1;
    bool menu_mode_changed = false;

protected:
    Engine(const Engine&) = default;
    Engine& operator=(const Engine&) = default;
};

struct Engine::NetReach {
    // The router port-mapping worker's state; 1 when there is no worker.
    std::int32_t state = 1;
    // An address, a colon and the port, for players on the same network; empty when none is known.
    std::string lan;
    // The same for players outside; empty unless the router reported a public outside address.
    std::string internet;
    std::uint16_t port = 0;
};

// What the run hands the facade: the platform's services and the run's own
// functions. Copied into the facade; the objects pointed at are not owned and
// outlive it.
struct Platform {
    platform::Window* window = nullptr;
    platform::Alert* alert = nullptr;
    // The clock that the game clock reads.
    platform::Clock* clock = nullptr;
    // A second, fixed-step clock, given only when the run's fixed game clock is on.
    platform::Clock* step_clock = nullptr;
    qin::Host* input = nullptr;
    platform::ForceDevice* force = nullptr;  // null without a force-feedback device
    platform::VideoForWindows* video = nullptr;
    platform::SoundOutput* sound = nullptr;
    platform::MusicOutput* music = nullptr;
    platform::Files* files = nullptr;
    platform::Render3D* render3d = nullptr;
    platform::Screen2D* screen2d = nullptr;
    platform::Settings* settings = nullptr;  // null when the run keeps no settings file
    std::uint32_t memory_mib = 0;
    // The size with which the window is opened.
    std::uint32_t window_width = 0;
    std::uint32_t window_height = 0;
    // Makes a fresh multiplayer transport (and router worker); null when no
    // UDP port could be opened. The run keeps ownership.
    std::function<qnet::Transport*()> make_transport;
    // Stops the router worker and destroys the transport.
    std::function<void()> stop_network;
    std::function<Engine::NetReach()> net_reach;
    // Asks the router worker to map the port (true) or to drop the mapping (false).
    std::function<void(bool)> open_port;
    // Puts the text on the system clipboard.
    std::function<void(const char*)> copy_text;
};

// Storage whose start is aligned to Align bytes (the 2D canvas is copied with
// wide vector loads).
template <class T, std::size_t Align>
struct AlignedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Align>;
    };

    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Align>&) {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Align}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{Align}); }

    template <class U>
    bool operator==(const AlignedAllocator<U, Align>&) const {
        return true;
    }
};

// 16-bit pixels of the 2D canvas.
using CanvasPixels = std::vector<std::uint16_t, AlignedAllocator<std::uint16_t, 32>>;

class Hud;
struct VehicleRecord;
struct ScreenRect;

class GameEngine : public Engine {
public:
    static constexpr std::uint32_t kCanvasWidth = 640;
    static constexpr std::uint32_t kCanvasHeight = 480;
    static constexpr std::uint32_t kCapabilityMask = 0x00070707;
    // The fixed ids by which the old 2D code names the screen's surfaces.
    static constexpr std::int32_t kSurfacePrimary = 0x10010;
    static constexpr std::int32_t kSurfaceBack = 0x10020;
    static constexpr std::int32_t kSurfaceWork = 0x10030;
    static constexpr std::int32_t kSurfaceCanvas = 0x10040;
    // The texture memory the renderer claims to have: enough that the
    // start-up never warns about too little.
    static constexpr std::int32_t kTextureMemory = 0x10000000;

    // Builds the facade, makes it the current one and wires the game to it.
    GameEngine(const Platform& record, std::string command_line);
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;
    // Undoes the wiring and the process-wide values when this facade is still
    // the current one.
    ~GameEngine() override;

    // ---- Operations of the table that the facade carries out.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    void time_step() override;
    void on_activate_late() override;
    // Creates the saved games' section registry and registers the mods record's section in it.
    void save_registry_start() override;
    // How this machine is reached, the router's port and the clipboard, through the run's functions.
    void net_reach(NetReach* reach) override;
    void vehicle_controller_call(std::uint32_t vehicle, std::int32_t ignored_a,
                                 std::int32_t ignored_b) override;
    void net_port_mapping(bool on) override;
    void set_clipboard(const char* text) override;
    // A word at a pilot's handle + 0x6C answers the handle of that pilot's
    // current game (0 when it has none); other words come from the old globals.
    std::uint32_t old_read32(std::uint32_t address) override;
    std::uint32_t old_read8(std::uint32_t address) override;
    void sensors_step() override;
    float sensors_sort() override;
    void old_write8(std::uint32_t address, std::uint32_t value) override;

    // ---- Screen, canvas, input and sound operations that the application's
    // start-up and finish use (the rest of these areas joins with their modules).
    bool texture_memory_size(std::int32_t ignored, std::int32_t* size) override;
    void clear_window_mode() override;
    std::int32_t surface_primary() override { return kSurfacePrimary; }
    std::int32_t surface_back() override { return kSurfaceBack; }
    std::int32_t surface_canvas() override { return kSurfaceCanvas; }
    std::int32_t surface_work() override { return kSurfaceWork; }
    void clear_canvas() override;
    // Slot 177: closes the mech library (its trees and materials) and frees
    // the loaded mech definitions.
    void release_mech_library() override;
    void present_frame(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) override;
    void music_stop() override;
    // The frame flags that the presentation keeps.
    bool frame_was_3d() const { return frame_was_3d_; }
    bool canvas_kept() const { return canvas_kept_; }
    bool canvas_untouched() const { return canvas_untouched_; }
    // Whether anybody will see or take the picture of the frame about to be
    // drawn: the run's rule, asked once a mission frame before it draws and by
    // each step's weather, which draws in the step (none:
    // every frame's picture is wanted). A frame whose picture nobody wants
    // prepares none: no model of the scene is drawn, the canvas is neither
    // cleared, filled, drawn into nor handed to the screen, no shadow image
    // is made; the scene walk, the HUD's steps and every hook of the frame
    // still run, and so does each shadow's walk of its caster's nodes (it
    // keeps the nodes' matrices, which the game's hits read).
    std::function<bool()> picture_wanted;
    // The rule asked: true when a rule is set and says no picture is wanted.
    bool picture_unwanted() const { return picture_wanted && !picture_wanted(); }
    void begin_frame_picture();
    void end_frame_picture();
    bool frame_unseen() const { return frame_unseen_; }
    // ---- End of the screen, input and sound block.

    // ---- Options, window, texts and library services that the application's
    // start-up and finish use.
    std::int32_t hw_card_flag() override;
    std::int32_t hw_card_dev() override;
    void set_hw_card_flag(std::int32_t v) override;
    void set_hw_card_dev(std::int32_t v) override;
    std::int32_t vmode() override;
    void set_vmode(std::int32_t mode) override;
    std::int32_t gfx_flags() override;
    std::int32_t window_record_height() override;
    void set_use_joystick(bool on) override;
    std::int32_t set_fast_menu(bool on) override;
    void apply_game_options() override;
    void set_effects_detail(std::int32_t level) override;
    bool read_detail_settings(const char* file_name, const void* reader_options) override;
    void settings_start(const char* a, const char* b, const char* c) override;
    void settings_stop() override;
    void save_settings() override;
    void archives_reset() override;
    void archive_open(const char* path, bool primary) override;
    void archives_close_all() override;
    void show_window(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    std::int32_t show_alert(std::int32_t ignored, const char* text, const char* title,
                            std::int32_t flags) override;
    void print(const char* format, const char* value) override;
    std::int32_t capabilities(std::int32_t mask) override;
    std::uint32_t open_window() override;
    void set_window_title(const char* text) override;
    const char* text_of_id(std::int32_t text_id) override;
    const char* version_text() override { return "1.0"; }
    const char* patch_version_text() override { return "1.2"; }
    void set_window_value(std::int32_t value) override { slot170_value_ = value; }
    bool open_message_table(const char* path) override;
    void exit_process(std::int32_t status) override;
    void report_to_log() override;
    void mount_archive(const char* name) override;
    void add_image_archive(std::int32_t value, bool flag) override;
    void set_decals_switch(std::int32_t value) override { decals_switch_ = value; }
    void set_render_mode(std::int32_t hardware, std::int32_t value) override;
    // Leaving a mission (the briefing and the debriefing): the mission unload,
    // and its world too when `value` is not 0; whether a mission was loaded.
    bool unload_mission(std::int32_t value) override;
    // Slots 167 and 178: the mission maps' definitions, read once at start-up
    // and destroyed at shutdown.
    bool read_mission_maps(const char* file) override;
    void free_mission_maps() override;
    // The pause menu's replay: fails the running mission at once; true (and
    // nothing done) in a multiplayer game.
    std::int32_t replay_mission() override;
    // ---- Application, interpreter, network, world and pilot services.
    void pop_state(std::int32_t value) override;
    std::uint32_t new_interpreter() override;
    void delete_interpreter(std::uint32_t handle) override;
    std::int32_t net_local_player() override;
    const char* net_player_name(std::int32_t id) override;
    bool net_session_up() override;
    const char* world_name(std::int32_t index) override;
    float slot_599() override;
    qrdr::Node* mech_definition_record(std::int32_t index) override;
    std::int32_t frame_counter() override;
    void reset_frame_counter() override;
    void save_pilot() override;
    // The canvas and the frame it is shown in; a frame side of 0 or less takes the canvas's.
    void set_canvas(std::int32_t canvas_width, std::int32_t canvas_height, std::int32_t frame_width,
                    std::int32_t frame_height);
    std::int32_t sound_start(std::int32_t window, std::int32_t value2, std::int32_t value3) override;
    void set_sound_value(std::int32_t value) override;
    std::int32_t sound_shutdown(std::uint32_t with_callback) override;
    std::int32_t sound_stop() override;
    // ---- End of the options, window and library services block.

    // ---- Module start and stop, and slots that pass a value to a module
    // (engine_module_slots.cpp).
    // Slot 5: the input devices are marked suspended until slot 6.
    void on_deactivate() override;
    void save_bindings() override;
    // Slots 139, 142: the effect animations' switch; the weapons' save switch.
    void slot_139(std::int32_t value) override;
    void slot_142(bool on) override;
    // Slots 148, 149, 152: the model module's, the renderer's and the weapons
    // module's starts; each answers 0.
    std::int32_t slot_148() override;
    std::int32_t slot_149() override;
    std::int32_t slot_152() override;
    // Slots 155, 156: the scene's and the launch view's graphics flags from
    // the named setting, else the value.
    std::int32_t slot_155(const char* name, std::int32_t value) override;
    std::int32_t slot_156(const char* name, std::int32_t value) override;
    void free_mech_library() override;
    // Slots 184, 197: the weapon definitions; the 3D sound sources (none kept).
    void slot_184() override;
    void slot_197() override;
    void fog_clear_colour() override;
    // One colour clear of the 3D view to the world's fog colour, for the
    // next scene only (the renderer's clear lasts one call).
    void clear_view_to_fog();
    void map_screens(std::int32_t to_record, std::int32_t from_record) override;
    float control_channel(std::int32_t channel, std::uint32_t handle) override;
    void select_sound_set(const char* name) override;
    void message_blink(std::int32_t a, std::int32_t b, std::int32_t c) override;
    void spread_frame_step() override;
    void draw_part_shadows(std::int32_t a, std::int32_t b, std::int32_t c) override;

    // ---- The game's own state: the network pump, the fixed states, the
    // in-game editor's frame, the pilot's campaign and Instant Action games
    // and the running mission's outcome flags.
    bool keep_running() override;
    void net_pump() override;
    void switch_to_state_4() override;
    std::int32_t editor_frame() override;
    // The open editor's menu rows, drawn into the locked screen.
    void editor_draw_menu();
    std::int32_t campaign_value() override;
    std::int32_t campaign_slot(std::int32_t index) override;
    void set_campaign_value(std::int32_t value) override;
    void campaign_clear_marks() override;
    std::int32_t action_game_values(std::int32_t* kind, std::int32_t* wave, std::int32_t* count) override;
    bool mission_flag_a() override;
    bool mission_flag_b() override;
    void restart_action_game() override;
    // Asks the player whether to leave the game; a yes replaces the top state
    // by the exit state.
    std::int32_t confirm_exit() override;
    // The main menu's reader record while the main menu is open; null otherwise.
    qrdr::Node* main_menu_record() override;
    // The open main menu's two selection values (true), else false.
    bool main_menu_selection(std::int32_t* a, std::int32_t* b) override;
    // Slot 498: the ids of the items of the store that the list's id names, in
    // the store's order; nothing for an id that names no store. Slot 493: a
    // store item's text, the menus' name of it ("" without one). Slot 501:
    // the first non-zero item of the list whose text is exactly the name; 0
    // for none, and for a null name without asking for the list.
    void list_item_numbers(std::uint32_t list, std::vector<std::uint32_t>* out) override;
    const char* list_item_text(std::uint32_t item) override;
    std::uint32_t find_list_item(std::uint32_t list, const char* name) override;
    // Slot 344: the record of the loaded mission for the old mission word
    // (the old game object's address); another word is reported (0).
    std::uint32_t mission_record(std::uint32_t word) override { return game_mission_address(word); }
    std::uint8_t game_states_value() override;
    std::int32_t app_value() override;
    std::uint8_t app_flag() override;
    void set_pending_training(std::int32_t value) override;
    // Replaces the top state by the game states' menu state when the value is
    // its current number; reports "0x00590250" otherwise.
    void switch_to_menu_state(std::int32_t state) override;
    // The item store of the id: one base item of the chassis type removed or
    // added; 0 without a store.
    std::int32_t config_remove_base(std::uint32_t store, std::int32_t type) override;
    std::int32_t config_add_base(std::uint32_t store, std::int32_t type) override;
    void start_fade(std::uint32_t target, std::int32_t pop_value, std::int32_t direction, std::int32_t picture_kind,
                    float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
    // The network game's message handling: the game start installs it; the
    // launch's install runs once in the facade's life.
    void net_game_start() override;
    void net_handlers_install() override;

    // ---- Options and game settings (the options module's settings as they stand).
    const char* current_pilot_name() override;
    float frame_step() override;
    std::int32_t reset_game_clock(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    std::int32_t ingame_vmode() override;
    float mouse_accel_x() override;
    float mouse_accel_y() override;
    std::int32_t options_word() override;
    std::int32_t display_depth() override;
    std::int32_t vstride() override;
    std::int32_t fast_menu() override;
    std::int32_t display_width() override;
    std::int32_t display_height() override;
    std::int32_t game_intensity() override;
    void set_game_intensity(std::int32_t level) override;
    std::int32_t camera_mode() override;
    void set_camera_mode(std::int32_t mode) override;
    std::int32_t invincible() override;
    void set_invincible(bool on) override;
    std::int32_t infinite_ammo() override;
    void set_infinite_ammo(bool on) override;
    std::int32_t heat_mgmt() override;
    std::int32_t set_heat_mgmt(bool on) override;
    std::int32_t torso_return() override;
    void set_torso_return(bool on) override;
    std::int32_t throttle_hold() override;
    void set_throttle_hold(bool on) override;
    std::int32_t jump_jets_mode() override;
    std::int32_t set_jump_jets_mode(bool on) override;
    void set_mouse_accel_y(float f) override;
    void set_mouse_accel_x(float f) override;
    float cd_volume() override;
    void set_cd_volume(float f) override;
    float sound_volume() override;
    void set_sound_volume(float f) override;
    std::int32_t texture_memory() override;
    void set_texture_memory(std::int32_t v) override;
    std::int32_t sound_lod() override;
    void set_sound_lod(std::int32_t v) override;
    std::int32_t object_lod() override;
    void set_object_lod(std::int32_t v) override;
    std::int32_t effects_level() override;
    void set_effects_level(std::int32_t v) override;
    std::int32_t shadow_parts() override;
    void set_shadow_parts(std::int32_t v) override;
    std::int32_t shadow() override;
    void set_shadow(std::int32_t v) override;
    void set_gfx_flags(std::int32_t v) override;
    void set_ingame_vmode(std::int32_t mode) override;
    std::int32_t vmode_range(std::int32_t device, std::int32_t* lowest, std::int32_t* highest) override;
    std::int32_t video_memory() override { return 0x10000000; }
    bool cheats_used() override;
    std::int32_t swap_fast_menu(bool on) override;
    // The mission's score does not count: cheats were used when it was loaded.
    bool score_disqualified() const { return score_disqualified_; }
    // Taken when a mission is loaded.
    void take_score_disqualified() { score_disqualified_ = cheats_used(); }

    // ---- Texts and message boxes.
    const char* text_format(std::int32_t text_id, qgame::UnportedArgs args) override;
    const char* text_number(std::int32_t text_id, std::int32_t number) override;
    std::string text_numbers(std::int32_t text_id, std::span<const std::int32_t> numbers) override;
    void delay(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    std::int32_t random_number() override;
    bool file_exists(const char* path) override;
    void list_folder(std::vector<std::string>* list, const char* folder) override;
    void archives_close(bool keep_primary) override;
    std::int32_t message_box(std::int32_t flags, std::int32_t title_id, const char* text) override;
    std::int32_t message_box_titled(std::int32_t flags, const char* title, const char* text) override;
    std::int32_t message_box_number(std::int32_t flags, std::int32_t title_id, std::int32_t text_id,
                                    std::int32_t number) override;
    std::int32_t message_box_args(std::int32_t flags, std::int32_t title_id, std::int32_t text_id,
                                  const char* text1, const char* text2, const char* text3) override;
    // Shows one box over the current picture and logs it: the game's message
    // box of "dlgMessage.qrd", which asks through the platform's alert when
    // that dialog cannot be had; `box_runner` instead when it is set.
    std::int32_t show_box(std::int32_t flags, std::int32_t title_id, const std::string& text, const char* title);
    // Runs a box in place of the game's: (text, title, flags) -> answer. Empty
    // unless a test sets it.
    std::function<std::int32_t(const std::string&, const std::string&, std::int32_t)> box_runner;
    // Whether a message box is up.
    bool message_box_open() const { return box_open_; }
    // The quit question: a box of kind 1 titled by text 3528 asking text 3553;
    // the answer (1 when the player confirms).
    std::int32_t quit_question();

    // ---- The briefing: questions about the current pilot's current game
    // ("no game" answers: -1, false with the outputs untouched, 0, null), and
    // the current briefing screen through which the mission load reports.
    std::int32_t current_game_kind();
    bool campaign_position(std::int32_t* operation, std::int32_t* mission);
    bool campaign_salvage_has_items();
    std::int32_t multiplayer_mission();
    std::int32_t unit_count();
    MechSlot* unit_at(std::int32_t index);
    Store* game_store();
    Store* campaign_salvage_store();
    std::int32_t campaign_field_bases();
    void campaign_commit();
    void campaign_record_lance();
    // Null while no briefing screen is up; the screen sets and clears it.
    BriefingScreenCalls* briefing_screen = nullptr;
    void show_reallocation(bool show);
    void rerun_reallocation();
    void briefing_line(const char* text);
    void set_briefing_progress(float fraction);
    void start_briefing();
    // (The briefing's operations below are virtual so that a test's facade can
    // stand in for the sound service, the waynet and the launch.)
    // The briefing's voice: the marker callback put on a sound (false when the
    // handle names no sound), a sound played with the handle of its playing
    // copy (0 when nothing plays), and whether that copy still plays.
    virtual bool set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t marker));
    virtual std::uint32_t play_sound_instance(std::uint32_t sound, float volume);
    virtual bool sound_playing(std::uint32_t playing);
    // Watches a playing copy: after each sound step, one that no longer plays
    // (or has gone) is told to sound_ended with its handle and forgotten.
    // Nothing for a handle that names no playing copy.
    void watch_sound(std::uint32_t playing);
    // The running mission's waynet (0 for none) and the nav point of a waynet
    // with a label (0 for none, and without the vehicle unit's entry).
    virtual std::uint32_t mission_waynet();
    virtual std::uint32_t nav_by_label(std::uint32_t waynet, const char* label);
    // The mission map (made on first use) by handle; whether a map shows
    // waypoints (it is a map and the mission's waynet has nav points); where a
    // nav point of the mission's waynet lies on a map, true when it lies on
    // the 640 x 640 map (false, outputs untouched, for a handle that names no
    // map or no nav point of that waynet).
    virtual std::uint32_t mission_map_handle();
    virtual bool map_has_waypoints(std::uint32_t map);
    virtual bool map_point(std::uint32_t map, std::uint32_t nav, std::int32_t* x, std::int32_t* y);
    // Makes the mission map whose name holds `name` (its picture loaded) the
    // mission state's current one; its handle, 0 when none is found (the
    // current map is then left as it was).
    std::uint32_t make_mission_map(const char* name);
    // The briefing's LAUNCH: launches the mission through `launch_player`;
    // when launched the salvage store is emptied and the mission's salvage
    // chance set (a campaign's from the mods, else -1). Whether it launched.
    virtual bool launch_mission();
    // Puts the player into the loaded mission; empty until the player's
    // launch exists (then the launch is reported and fails).
    std::function<bool()> launch_player;
    // The multiplayer game's launch step; empty until the network game has
    // one (then it is reported).
    std::function<void()> multiplayer_launch;
    void launch_multiplayer();
    // The player's mission result (won or not) through the current pilot's
    // game; reported as the old routine without a pilot.
    void mission_result(bool won);
    // Gives the Lab state the old current pilot, the store of the handle and
    // the stock-only flag, and pushes it; false, nothing pushed, when the
    // pilot or the store is missing, or there is no Lab state to take them.
    virtual bool open_lab(std::uint32_t store, bool stock_only);
    // The Lab state given those three; empty until the application sets it.
    std::function<qgame::State*(std::uint32_t pilot, Store* store, bool stock_only)> lab_state_for;
    // The lab state while it is entered (it sets and clears this); null otherwise.
    LabStateCalls* lab_state_calls = nullptr;
    // ---- The lab screen's operations. The lab screen registered at the
    // address (null for any other); the current lab screen is the lab state's.
    LabScreenCalls* lab_screen(std::uint32_t address);
    void lab_message(const char* text);
    // -1 without a lab screen.
    std::int32_t lab_selected_location();
    void lab_place_item(std::int32_t row);
    void lab_remove_item(std::int32_t row);
    // Reported as the old routine without a lab state.
    bool lab_select_mech(std::int32_t index);
    void lab_select_panel(std::uint32_t address, std::int32_t page);
    void lab_refresh(std::uint32_t address);
    // The configuration of the lab state's current mech (0 without one).
    std::uint32_t lab_current_config();
    // Gives the configuration the name, marks it unchanged and recomputes it.
    void name_config(const char* name, std::uint32_t config);
    // The shell's reallocation on the current briefing screen: rebuilt from
    // the game's store and the campaign's salvage store by the field bases
    // (the three values are the old store query's and are not needed), and
    // its list and OK shown (when it has items) or hidden.
    void briefing_fill_realloc(std::int32_t a, std::int32_t b, std::int32_t c);
    void briefing_realloc_mode(bool on);
    // Invalidating a 2D object (and a new image) marks it for both screen
    // buffers when on, for the current one only when off.
    void set_redraw_flags(bool on);
    // The current game's count of entries (its mech records, the player's
    // slot first; 0 without a game) and the handle of an entry (0 outside;
    // the game value is not consulted).
    std::int32_t game_count();
    std::uint32_t game_mech(std::uint32_t game, std::int32_t index);
    // Whether the current game's mission selection differs from the copy
    // kept at the last ask (a game's absence counts as no selection); the
    // copy becomes the current selection.
    bool selection_changed();

    // ---- Menu routines: the facade makes the screen or state of an old menu
    // routine (menu_routines.def) by the shell's maker, gives it an old address,
    // records it and answers the address; a routine without a row is reported
    // as "0x%08x" and gives the report's answer.
    std::uint32_t run_menu_routine(std::uint32_t key, qgame::UnportedArgs args);
    // Makers that take the place of a routine's row (a front end's or a test's own).
    using MenuRoutine = std::function<std::uint32_t(qgame::UnportedArgs)>;
    std::map<std::uint32_t, MenuRoutine> menu_routines;
    // The shell's makers by the table's factory names: a screen is given the
    // owner (the first argument) and its own old address, a state its own old address.
    using ScreenFactory = std::function<qtwod::Dialog*(GameEngine&, const MenuRoutineRow&, std::uint32_t owner,
                                                       std::uint32_t address, qgame::UnportedArgs)>;
    using StateFactory =
        std::function<qgame::State*(GameEngine&, const MenuRoutineRow&, std::uint32_t address, qgame::UnportedArgs)>;
    std::map<std::string, ScreenFactory, std::less<>> screen_factories;
    std::map<std::string, StateFactory, std::less<>> state_factories;
    // The game's fixed shell states by their old addresses; empty until the shell sets it.
    std::function<MenuStateCalls*(std::uint32_t)> fixed_shell_state;
    // The fade's values: the value the fade pops with, its direction, its
    // picture kind, its length in seconds and its colour.
    struct FadeValues {
        std::int32_t pop_value = 0;
        std::int32_t direction = 1;
        std::int32_t picture_kind = 2;
        float seconds = 2.0f;
        std::uint8_t red = 0, green = 0, blue = 0;
    };
    // Starts the fixed states' fade with the values into the fixed state kept
    // under the old address; false for an address that names none. Empty
    // until the shell sets it.
    std::function<bool(std::uint32_t address, const FadeValues& fade)> fade_to_fixed_state;
    // Widens a screen made for the window; empty until the wide menus exist.
    std::function<void(qtwod::Dialog*, std::uint32_t routine)> widen_hook;
    struct MenuObjectEntry {
        qtwod::Dialog* screen = nullptr;
        std::uint32_t old_size = 0;
        // 1 for a screen its maker owns (register_screen): the release leaves it.
        std::uint8_t made_outside = 0;
        // The routine that made it; 0 for a registered screen.
        std::uint32_t routine = 0;
    };
    // Records a screen the caller built and owns under a fresh old address.
    std::uint32_t register_screen(qtwod::Dialog* dialog, std::uint32_t old_size);
    // An old virtual call on a menu object: true when the address named one
    // (its answer in `out`); false lets the general router go on.
    bool call_menu_object(std::uint32_t address, std::uint32_t offset, qgame::UnportedArgs args, std::uint32_t& out);
    std::uint32_t old_virtual_call(std::uint32_t handle, std::uint32_t offset, qgame::UnportedArgs args) override;
    // The controls screen's popup state whose address is `address`, or null.
    MenuStateCalls* controls_popup_state(std::uint32_t address);
    // Deletes the quit box, every registered state and every screen the facade owns.
    void release_menus();
    void widen_screen(qtwod::Dialog* screen);
    // The screen whose range holds `address`; the screen at exactly `address`;
    // the registered state at `address`; each null for none.
    qtwod::Dialog* menu_screen_at(std::uint32_t address) const;
    qtwod::Dialog* menu_screen(std::uint32_t address) const;
    qgame::State* menu_state(std::uint32_t address) const;
    const MenuObjectEntry* menu_entry(std::uint32_t address) const;
    // The old routine being performed; 0 when none.
    std::uint32_t current_routine() const { return current_routine_; }
    // The quit box of a multiplayer mission: one at a time, under its own old
    // address; the shell's maker builds it hidden.
    using QuitBoxFactory = std::function<qtwod::Dialog*(GameEngine&, const char* file, const char* section)>;
    QuitBoxFactory quit_box_factory;
    std::uint32_t open_quit_box(const char* dialog_file, const char* section);
    void toggle_quit_box(std::uint32_t address);
    qtwod::Dialog* quit_box() const { return quit_box_; }
    std::uint32_t quit_box_address() const { return quit_box_address_; }
    // The facade's menu operations on screens and states by old address.
    void close_screen_file(std::uint32_t address);
    void invalidate_screen(std::uint32_t address);
    void draw_screen_background(std::uint32_t address);
    void close_state_screen(std::uint32_t address);
    void push_menu_state(std::uint32_t address, std::int32_t value);
    std::uint32_t state_screen(std::uint32_t address);
    qtwod::Dialog* reset_credits(std::uint32_t address);

    // ---- The shell's moves between the fixed states, the mission load, the
    // current game's campaign questions and the multiplayer pages.
    // The fixed state of an id (GameStates' numbers); empty until the application sets it.
    std::function<qgame::State*(std::int32_t)> fixed_state_by_id;
    // What the application and its game states lend the facade's slots 247,
    // 447, 448, 594 and 623 while the application lives; each is empty until
    // the application sets it, and the slot then answers 0 (or reports).
    struct AppLinks {
        std::function<std::uint8_t()> game_states_byte;
        std::function<std::int32_t()> app_value;
        std::function<std::uint8_t()> app_flag;
        std::function<void(bool)> set_pending_training;
        // The game states' menu state when `number` is its current number; null otherwise.
        std::function<qgame::State*(std::int32_t number)> menu_state_numbered;
    };
    AppLinks app_links;
    // Replaces the top state by the fixed state of the id (value 0).
    void switch_to_state(std::int32_t id);
    // Pushes the second Salvage state (old address 0x608bd8) with value 0.
    void push_salvage_state();
    // The current pilot's current game's kind (0 lab ... 4 training); -1 without one.
    std::int32_t current_game_kind() const;
    // The mission id a game gives (a, b, c) and the game's mission selection;
    // empty until the game kinds carry them (then -1 and kind 9 without a configuration).
    std::function<std::int32_t(Game&, std::int32_t, std::int32_t, std::int32_t)> game_mission_id;
    std::function<LoadSelection(Game&)> game_selection;
    // The Load state's entry: fills the request by the current game's kind and arms it.
    void prepare_mission_load(std::int32_t a, std::int32_t b, std::int32_t c);
    // Arms a load: the request kept, the old game and mission objects given
    // their old addresses once, the game's address written to the old current pilot.
    void arm_load(const LoadRequest& request);
    bool load_armed() const { return load_armed_; }
    void disarm_load() { load_armed_ = false; }
    const LoadRequest& armed_request() const { return armed_request_; }
    std::uint32_t old_game_address() const { return old_game_address_; }
    std::uint32_t old_mission_address() const { return old_mission_address_; }
    // Set once a load was done that must not be armed again.
    bool load_once = false;
    // Unattended and test runs clear the shell's progress lines.
    bool quiet = false;
    // The current pilot keeps its campaign game's next state (won when flag is not 0).
    void keep_campaign_game(std::int32_t value, std::int32_t flag);
    // Whether (operation, mission) ends the campaign, and whether the
    // debrief's mission flag is set, for the built-in campaign.
    bool campaign_last_mission(std::int32_t operation, std::int32_t mission) const;
    bool campaign_mission_flag(std::int32_t operation, std::int32_t mission) const;
    // (For a mod campaign's game: its last mission, and whether the mission starts an operation.)
    // The win movie: the playing mod campaign's end movie, else "c4win".
    const char* win_movie_name() const;
    // Clears the current pilot and forgets the other known pilots.
    void release_pilots();
    // The multiplayer game-menu state at `address` takes a page and the enter
    // flag; and is told its page was entered.
    void show_menu_screen(std::uint32_t address, std::int32_t page, std::int32_t enter);
    void menu_screen_entered(std::uint32_t address);
    // What entering a page asks of its screen (reset the connect screen's
    // session choice, rebuild the lobby's worlds, open the team screen); empty
    // until those screens come.
    std::function<void(std::int32_t page, std::uint32_t screen)> page_entered;
    std::int32_t lobby_entries() const { return lobby_entries_; }
    // The loaded mission's old object for the old game object's address;
    // another address is reported (0).
    std::uint32_t game_mission_address(std::uint32_t game_address);
    // After a mission: with undo, the campaign game takes the mission's items
    // back; otherwise the mission's mechs are collected (korv3::collect_salvage,
    // whole with the flag) into the game's salvage list: a campaign game's
    // returned items, any other game's store.
    void collect_salvage(bool undo, std::int32_t flag);
    // Replaces that collection from the mission's mechs when set (tests).
    std::function<void(Store& into, std::int32_t flag)> mission_salvage;
    // ---- The mission and world services (engine_mission.cpp).
    // Slot 340: the mission object's address for the game object's.
    std::uint32_t old_mission_object(std::uint32_t address) override { return game_mission_address(address); }
    // Slot 345: the world id for the game object; another address is reported.
    std::int32_t old_world_id(std::uint32_t address) override;
    // Slot 379: prepares the armed mission's world and names its waynet by the
    // engine mode; slot 380: loads the mission, tells a failed load, and
    // launches the player when asked. Both for the old mission object only.
    void waynet_names(std::uint32_t address) override;
    void load_mission(std::uint32_t address) override;
    // Slot 439: promises the navigation tiles around the player.
    void nav_prebuild() override;
    // The old virtual calls the emulated old objects answer: offset 80 on a
    // mech (the handle itself) and the mission object's questions (offsets 40,
    // 44, 52, 72, 76 and 84). True with the answer in `out`; false lets the
    // call go on to the report.
    bool call_emulated_object(std::uint32_t handle, std::uint32_t offset, std::uint32_t& out);
    // The camera entity's old methods: 8 (the frame's camera step) writes the
    // camera mode into the old fields, 4 makes the camera object's view the
    // one drawn. False for any other handle or method.
    bool call_camera_entity(std::uint32_t handle, std::uint32_t offset);
    std::uint32_t game_details_address() const { return game_details_address_; }
    // Slot 389: a mech's scene node handle, else the old word at the address
    // plus 4; slots 393 and 394: a scene node switched on or off and its
    // intersection flag (nothing for a handle that names no node).
    std::uint32_t slot_389(std::uint32_t handle) override;
    void slot_393(std::uint32_t handle, bool on) override;
    void slot_394(std::uint32_t handle, bool flag) override;
    // Slot 342: the entity whose handle is at the address plus 20 gives the
    // effects their reference position, when its node's position is known.
    void effects_reference_from(std::uint32_t address) override;
    // Slot 368: the player's vehicle takes its player word (the value while it
    // is the current mech, else 1); slot 370: its controls take the value as
    // a command. Any other handle is reported.
    void slot_368(std::uint32_t handle, std::int32_t value) override;
    void slot_370(std::uint32_t handle, std::int32_t value) override;
    // Slot 375: the mission's old call list of the address run empty, as the
    // mission hooks' slot 116 runs it.
    void slot_375(std::uint32_t address) override;
    // Slot 384: clip area 0 or 1 of the 2D weather layer becomes a copy of
    // the screen record of kind 1, 2 or 3 (slots 27 to 29: render, display,
    // window), or none for any other kind; any other index does nothing.
    void slot_384(std::int32_t index, std::int32_t kind) override;
    // Slot 385: the frame's weather step: each registered weather effect's
    // overlay takes its record's values, then the weather layer updates with
    // the step (its tint, ripples and overlays draw over the 3D views).
    void slot_385(float step) override;
    // Slot 388: the world object of the handle drawn through the camera
    // object (the options' camera handle); 1 when either is missing.
    std::int32_t slot_388(std::uint32_t handle) override;
    void slot_387(std::uint32_t address, std::int32_t value) override;
    // Slot 390: the first of the models a mech's chassis hangs on it, else
    // the old word at ((the word at the address plus 1668) plus 552) plus 4.
    // Slot 391: the scene node of a mech's arm (the second for the offset
    // 920), else the old word at (the word at the address plus the offset)
    // plus 8.
    std::uint32_t slot_390(std::uint32_t handle) override;
    std::uint32_t slot_391(std::uint32_t handle, std::int32_t offset) override;
    // Slot 392: the camera object's view recomputed and made the one drawn.
    void slot_392() override;
    // Slot 397: the camera object's motion report switched on (non-zero) or
    // off; nothing without a camera object.
    void slot_397(std::int32_t value) override;
    // The camera entity's old address (0: none), which the mission's camera
    // binding gives the facade.
    std::uint32_t camera_entity_address = 0;
    // Writes the active camera's mode and target into the camera entity's old
    // fields: at +88 the emulated object of the mode (made once a mode, its
    // +4 the mode's number; 0 without a mode), at +100 the handle of the
    // vehicle the camera follows (0 for none). Nothing without a camera entity.
    void camera_mode_to_old();
    // Slot 435: the AI brains' flag byte set.
    void slot_435() override;
    // Slot 432: opens the script interpreter's console and answers its handle
    // (the open one's when there is one); 0 without an interpreter. Old
    // method 0 on that handle closes it, method 4 draws it.
    std::uint32_t slot_432() override;
    std::uint32_t console_handle() const { return console_handle_; }
    // The console key's command: closes the interpreter's console when one is
    // open, else opens it as slot 432 does.
    void toggle_console();
    // Slot 443: a fade of the game states pushed over the current state
    // without a target state: the three fade values, the duration (a float's
    // bits) and the colour.
    void slot_443(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3, std::int32_t duration_bits,
                  std::int32_t red, std::int32_t green, std::int32_t blue) override;
    // The game states' fade (korv3::push_fade with no next state), which the
    // application puts here; empty: slot 443 does nothing.
    std::function<void(std::int32_t pop_value, std::int32_t direction, std::int32_t picture_kind, float duration,
                       std::uint8_t red, std::uint8_t green, std::uint8_t blue)>
        push_fade;
    // What a mission started from the command line asks of the facade.
    struct DirectStart {
        std::int32_t world = 0;
        std::int32_t engine_mode = 1;
        std::int32_t mission = 1;
        // The game values the emulated game-details object hands out.
        std::int32_t game_type = 0;
        std::uint32_t name_handle = 0;
        std::int32_t flag_value = 0;
        // The camera start: a position and two angles in radians.
        bool camera_given = false;
        float camera_position[3] = {0.0f, 0.0f, 0.0f};
        float camera_heading = 0.0f;
        float camera_pitch = 0.0f;
        bool launch_after_load = true;
        // Keep the old game object already at kOldMissionStartWord.
        bool keep_game_object = false;
        // The engine's refresh flag for this start.
        std::uint8_t refresh = 0;
    };
    // Arms the record's mission for slot 380 with a launch requested: the
    // campaign game dropped, the old game and mission objects given their
    // addresses and linked as the old game expects.
    void prepare_direct_start(const DirectStart& start);
    bool launch_requested() const { return launch_requested_; }
    // The refresh flag: 1 lets a changed selection of the current game make
    // the game-details object's values afresh (old method 52 on the mission
    // object). 0 after the facade is made; each direct start copies its
    // record's.
    std::uint8_t refresh_flag = 0;
    const DirectStart& direct_start() const { return direct_start_; }
    // How the mission load's watchdog reads time and starts its thread; the
    // defaults unless a test puts its own in.
    LoadWatchdogTiming load_watchdog_timing;
    // What slot 439 reaches in the navigation module, which lives above the
    // engine and fills it when the game is wired; an empty entry does nothing
    // (an empty `player_position` finds no player).
    struct NavPrebuildCalls {
        std::function<void()> reset;
        std::function<bool(float* position)> player_position;
        // Whether the AI of a registered entity uses the navigation tiles.
        std::function<bool(VehicleRecord* entity)> uses_tiles;
        std::function<void(std::int32_t tx, std::int32_t tz)> promise;
        // Removes the tile module's check callback.
        std::function<void()> remove_check;
        // Builds the reference tables of the nine tiles round the tile and
        // makes their comparison the tile module's check callback.
        std::function<void(std::int32_t tx, std::int32_t tz)> install_check;
    };
    NavPrebuildCalls nav_calls;

    // ---- The mech lab's accessors on mech records and configurations by
    // handle (engine_lab_config.cpp). A handle that names nothing gives 0, -1
    // (chassis, locations) or an empty name, and a setter does nothing.
    std::int32_t mech_chassis(std::uint32_t mech);
    void set_mech_chassis(std::uint32_t mech, std::int32_t chassis);
    std::uint32_t mech_config(std::uint32_t mech);
    // The configuration of the current game's entry of that index (0 without one).
    std::uint32_t game_mech_config(std::uint32_t game, std::int32_t index);
    std::int32_t config_chassis(std::uint32_t config);
    std::uint8_t config_changed(std::uint32_t config);
    void set_config_changed(std::uint32_t config, bool flag);
    std::string config_name(std::uint32_t config);
    // A copy of the name is kept; null leaves the configuration without a name.
    void set_config_name(std::uint32_t config, const char* name);
    void config_update(std::uint32_t config);
    // Key 28 own, 30 hidden, 31 changed, 32 Endo-Steel, 40 XL engine, 52
    // ferro-fibrous; any other key 0.
    std::int32_t config_flag(std::uint32_t config, std::int32_t key);
    std::int32_t config_free_spaces(std::uint32_t config);
    std::int32_t config_ferro_spaces(std::uint32_t config);
    std::int32_t config_endo_spaces(std::uint32_t config);
    std::int32_t config_engine_spaces(std::uint32_t config);
    std::int32_t config_heat_sink_items(std::uint32_t config);
    // Always 10.
    std::int32_t config_engine_heat_sinks(std::uint32_t config);
    float config_mass(std::uint32_t config);
    float config_mass_part(std::uint32_t config, std::int32_t part);
    std::int32_t config_weapon_count(std::uint32_t config);
    std::int32_t config_equipment_count(std::uint32_t config, std::int32_t kind, std::int32_t tech);
    // Location -1 all, 1 to 8 one body location; 0 outside -1..8.
    std::int32_t config_free_spaces_at(std::uint32_t config, std::int32_t location);
    float config_armor_tons(std::uint32_t config);
    std::int32_t config_armor_tech(std::uint32_t config);
    std::uint8_t config_ferro(std::uint32_t config);
    // Armour points of one of the eleven places (0, or nothing set, outside 0..10).
    std::int32_t config_armor_at(std::uint32_t config, std::int32_t place);
    void set_config_armor_at(std::uint32_t config, std::int32_t place, std::int32_t points);
    void config_distribute_armor(std::uint32_t config);
    // Takes count of an item of that configuration out of it; an item of
    // another configuration is left alone.
    void config_remove_item(std::uint32_t config, std::uint32_t item, std::int32_t count);
    std::int32_t config_engine(std::uint32_t config);
    void set_config_engine(std::uint32_t config, std::int32_t engine_index);
    void set_config_xl(std::uint32_t config, bool on);
    void set_config_endo(std::uint32_t config, bool on);
    std::int32_t config_heat_sinks(std::uint32_t config);
    std::uint8_t config_double_heat_sinks(std::uint32_t config);
    std::uint8_t store_unlimited(std::uint32_t store);
    // Adds count items of a kind (0 chassis ... 4 engine) and type to a store;
    // nothing for another kind or a count below 1.
    void store_add(std::uint32_t store, std::int32_t kind, std::int32_t type, std::int32_t count);
    // Whether the store holds what the configuration needs beyond the mech
    // record's present configuration; false without a store or configuration.
    bool store_can_build(std::uint32_t store, std::int32_t chassis, std::uint32_t mech, std::uint32_t config);
    // Where an item sits on a chassis (a weapon: its mount's body location);
    // -1 for a handle that names no item.
    std::int32_t item_location(std::uint32_t item, std::int32_t chassis);
    // "<maker> <rating><XL>" of an engine item's rating index and XL mark; ""
    // for a handle that names no item.
    std::string lab_engine_name(std::uint32_t item);
    // A mech record's skin number (its first value); 0 without a record.
    std::int32_t mech_skin(std::uint32_t mech);
    void set_mech_skin(std::uint32_t mech, std::int32_t skin);
    // Gives the mech record a copy of the configuration (0: none). With a
    // limited store the old configuration's items go back into it and the copy
    // is cut to what it holds and taken out of it; without a store the copy is
    // whole. A configuration of another chassis is refused.
    void set_mech_config(std::uint32_t mech, std::uint32_t config, std::uint32_t store);
    void clear_mech_config(std::uint32_t mech, std::uint32_t store);

    // ---- Game texts by number, and the lab's items, stores, chassis lists
    // and mech records by id (engine_lab_ids.cpp).
    // The game text of an id (the text table's, as text_of_id answers it)
    // copied into one of sixteen 512-byte buffers used in turn, so that it
    // stays valid for the next fifteen calls: at most 511 characters, "" when
    // the id has none; never null.
    static constexpr std::size_t kMessageStrings = 16;
    static constexpr std::size_t kMessageStringSize = 512;
    const char* message_string(std::int32_t text_id);
    // What an id names: a configuration item or an item store (ids are
    // engine handles); both null when it names neither.
    struct ItemById {
        ConfigItem* item = nullptr;
        Store* store = nullptr;
    };
    ItemById item_by_id(std::uint32_t id);
    // The id of a configuration item (made on first use; 0 for none).
    std::uint32_t item_id_of(ConfigItem* item) { return handles_.handle_for(item); }
    // Takes one chassis item of that chassis out of the store of the id and
    // answers true; nothing (false) without the store or such an item.
    bool store_take_chassis(std::uint32_t store, std::int32_t chassis);
    // A chassis index's list of configurations (stock first, then the
    // player's); null without a mech definition or without a list.
    ChassisConfigs* chassis_stock_configs(std::int32_t chassis);
    // The current game's mech record of that index (its handle) with its lab
    // flag cleared; 0, and nothing cleared, outside the game's entries.
    std::uint32_t clear_mech_lab_flag(std::uint32_t game, std::int32_t index);

    // ---- Chassis records (the mech definitions) by handle. A chassis
    // argument below is the record's handle, as chassis_record gives it.
    // The definition of a chassis index (loaded on first use); 0 without one.
    std::uint32_t chassis_record(std::int32_t chassis);
    // The record's engine ratings: the lowest offered and the highest (-1
    // without a record).
    std::int32_t chassis_min_engine(std::uint32_t chassis);
    std::int32_t chassis_max_engine(std::uint32_t chassis);
    // The weapon mounts in order: a mount is a firepoint, its body location
    // the firepoint's part and its value the firepoint's spread.
    struct ChassisMount {
        std::int32_t location = -1;
        float value = 0.0f;
    };
    std::vector<ChassisMount> chassis_mounts(std::uint32_t chassis);
    struct SkinRow {
        std::uint32_t handle = 0;
        bool has_name = false;
        std::string name;
    };
    // Empties the list and adds one row for each of the record's skins.
    void chassis_skins(std::uint32_t chassis, std::vector<SkinRow>& out);
    // The record's list of configurations (stock first, then the player's); 0 without one.
    std::uint32_t chassis_config_list(std::uint32_t chassis);
    std::vector<std::uint32_t> config_list_members(std::uint32_t list);
    // The list's first configuration of exactly that name; 0 for none or null.
    std::uint32_t config_list_find(std::uint32_t list, const char* name);
    // A configuration the engine holds loose (a copy or an import, or one
    // taken out of a list) joins the end of the list; any other is refused.
    void config_list_add(std::uint32_t list, std::uint32_t config);
    // Takes one of the player's configurations out of the list; the engine
    // holds it loose until it is added again or deleted. Stock ones stay.
    void config_list_remove(std::uint32_t list, std::uint32_t config);
    bool config_list_save(std::uint32_t list);
    // A new configuration of the player's, copied under the name; held loose.
    std::uint32_t config_copy(const char* name, std::uint32_t config);
    // Destroys a loose configuration; one a list or a mech record holds stays.
    void config_delete(std::uint32_t config);
    // Writes the configuration as a loadout file (false when not written).
    bool config_export(std::uint32_t config);
    // The first valid loadout of the import folder, held loose; 0 for none.
    std::uint32_t config_import();

    // The debrief's objective rows: the objectives of the running mission's
    // second list when group is not 0, else of its first; none without that
    // list. An objective's name is its description (null without one); other
    // handles name nothing.
    struct ObjectiveRow {
        std::uint32_t handle = 0;
        std::uint8_t state = 0;  // 1 once met
        std::uint8_t shown = 0;
    };
    std::vector<ObjectiveRow> objectives(std::int32_t group);
    const char* object_name(std::uint32_t handle);
    // One row for each mech of the mission (the sensors' entity list), in its
    // order: the handle, whether it is the player's, its own team bits, its
    // controller number (0 the player's, 1 up for the squad's mechs that a
    // brain drives, -1 for any other), its six kill tallies and its pilot's
    // name (the current pilot's for the player, the brain's pilot for an AI
    // mech, empty without one).
    struct DebriefMech {
        std::uint32_t handle = 0;
        std::uint8_t is_player = 0;
        std::uint32_t team = 0;
        std::int32_t controller = -1;
        std::array<std::int32_t, 6> score{};
        std::string name;
    };
    std::vector<DebriefMech> mission_mechs();
    // The damage diagram's record of the mech a handle names; false, the
    // record untouched, for anything else.
    bool mech_status(std::uint32_t handle, MechStatusRecord* out);
    // The debrief's mech values and total into the old mission object of the
    // old current pilot; the game when a debrief screen took them (none yet).
    Game* debrief_results(std::uint32_t address, std::int32_t count);
    // The id under which a store is registered (made on first use; 0 for
    // none), and the id of the process-wide salvage store.
    std::uint32_t item_id_of(Store* store) { return handles_.handle_for(store); }
    std::uint32_t salvage_store_id();
    // The handles of a configuration's items in order; none for a handle that
    // names no configuration.
    std::vector<std::uint32_t> config_items(std::uint32_t config);
    // The loaded mission's old object when `address` is the current game's
    // and a campaign game is loaded; otherwise reported (0).
    std::uint32_t game_mission(std::uint32_t address);
    // Writes the pilot's handle into the old current pilot (0 for none).
    void set_old_pilot(PilotFile* pilot);
    bool delete_pilot(const char* name);
    // A game text with one value: a number written as text, else a text.
    void format_message(std::string& out, std::int32_t id, const char* text, std::int32_t number,
                        bool as_number);
    // A game text with typed values (the first `count` of them).
    void format_message_v(std::string& out, std::int32_t id, std::int32_t count,
                          std::span<const qloc::TextArg> values);
    // A mod campaign's briefing name; none without a mod campaign game or
    // when its mission names none. Valid until the next call.
    const char* mod_campaign_briefing() const;
    // The briefing screen at `address` restarts its script; any other address
    // is an old briefing object whose restart flag and script are set by old offset.
    void restart_briefing(std::uint32_t address);
    void briefing_cursor_off(std::uint32_t address);
    void briefing_cursor_on(std::uint32_t address);
    // The Instant Action screen at `address` fills its lists.
    void fill_action_screen(std::uint32_t address);
    // The pilot state at `address` shows its screen in `mode`.
    void set_pilot_screen_mode(std::uint32_t address, std::int32_t mode);
    // The connect screen and the lobby take the current pilot.
    void attach_pilot_screens(std::uint32_t connect, std::uint32_t lobby);
    // The lobby at `address` is told the lab returned.
    void lobby_back_from_lab(std::uint32_t address);
    // The pause screen at `address` stops its sounds; the screen, or null.
    qtwod::Dialog* pause_screen_stop(std::uint32_t address);
    // ---- The question without argument texts, the Load state's mission
    // movie, the win music, the mission state's briefing value and flag, the
    // pending scores and the debrief's ally mask (engine_menu_ops.cpp).
    // The question box with the text's %1 filled by `text` and %2, %3 by empty texts.
    std::int32_t ask_with_no_texts(std::int32_t kind, std::int32_t title_id, std::int32_t text_id,
                                   const char* text);
    // The Load state's movie player loads and starts the mission's movie of
    // "fmv.qrd": a mod campaign's mission movie (none: nothing plays), else
    // "c<campaign>m<mission>" as the old mission object answers them. Any
    // other address is reported.
    void play_mission_movie(std::uint32_t address);
    // The second Win state's sound starts again: the playing one kept in the
    // old word at address + 28 is stopped and the new one kept there. Any
    // other address is reported.
    void restart_win_music(std::uint32_t address);
    // The running mission's waynet handle as the mission state keeps it (the
    // briefing's map places its nav points), and its load-complete flag (the
    // briefing's update waits for it).
    std::uint32_t mission_state_value() const;
    bool mission_state_flag() const;
    // Each mech of the sensors' list with a chassis and a pending score hands
    // the score to the Instant Action tally (76 the player's simulated mech,
    // 80 a mech on the player's side, 84 any other) and the score is cleared.
    void start_pending_motions();
    // The friendly team mask of the player's simulated mech, by which the
    // debrief tells the player's side; 0 without that mech.
    std::uint32_t player_score() const;
    // The application's movies flag (cleared by "-nofmv") and debug-text flag;
    // movies on and no debug text until the application answers them.
    std::function<bool()> app_movies;
    std::function<bool()> app_debug_text;
    std::uint8_t movies_on() const { return app_movies ? (app_movies() ? 1 : 0) : 1; }
    std::uint8_t debug_text_on() const { return app_debug_text && app_debug_text() ? 1 : 0; }

    // ---- Network play as the shell switches it.
    // The application's network marks that the multiplayer switch sets and clears.
    struct NetMarks {
        bool single_player = true;
        bool net_mark = false;
        bool choices[2] = {false, false};
    };
    NetMarks net_marks;
    // The transport a session is set up on; null until the connect screen makes one.
    qnet::Transport* net_transport = nullptr;
    // Removes the multiplayer game's message handling, and stops the
    // session's service object; empty until the game messages and the
    // session service exist.
    std::function<void()> net_game_remove;
    std::function<void()> stop_session_service;
    void leave_net_game();
    // Turns network play on or off; asking for the mode it has does nothing.
    // Answers the mode.
    bool set_multiplayer(bool on);
    bool multiplayer() const { return multiplayer_; }

    // ---- Screen, 2D canvas and frame presentation.
    static constexpr std::uint16_t kColourKey = 0xF81F;
    // The first number of a saved picture, and the step between numbers.
    static constexpr std::int32_t kFirstPicture = 0x10100;
    static constexpr std::int32_t kPictureStep = 16;
    const char* renderer_name(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) override;
    void lock_screen() override;
    void unlock_screen(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) override;
    void take_3d_frame() override;
    std::int32_t swap_display_value(std::int32_t value) override;
    // The second word of the drawing module's control record.
    void set_draw_word(std::int32_t value) override;
    // The view record's draw switch (the shadow switch).
    std::int32_t view_draw_switch() override;
    void set_view_draw_switch(std::int32_t value) override;
    std::int32_t save_picture(std::int32_t ignored) override;
    void restore_picture(std::int32_t number, std::int32_t x, std::int32_t y, std::int32_t a,
                         std::int32_t b) override;
    void drop_picture(std::int32_t number) override;
    // The 2D rasteriser's and the drawing surface's size: the canvas's, or the
    // render, display or window rectangle's for the ids that slots 27 to 29 answer.
    void set_raster_size(std::int32_t surface_id) override;
    std::int32_t set_display_mode(std::int32_t mode, std::int32_t ignored) override;
    void next_display_mode() override;
    std::int32_t set_canvas_for_mode(std::int32_t mode) override;
    // The screen lock: the canvas becomes the video module's drawing surface,
    // filled with the colour key, with the dirty map beside it.
    void screen_lock();
    // The screen unlock: what was drawn is laid over the picture (or a kept
    // picture comes back when nothing was). Over a frame with 3D drawing it
    // is laid at the next lock or at the frame's end, whichever comes first,
    // so that the 3D drawn after it (the HUD's panels and views) lies under
    // it, as under the old screen that was laid over everything when shown.
    void screen_unlock();
    // Lays the canvas (and its dirty map) over the scene drawn so far.
    void lay_canvas();
    // Slot 213: the canvas's rectangle at the old address (the whole 2D
    // surface for 0) is laid over the screen.
    void present_rect(std::uint32_t old_address) override;
    // Slot 231: the tint of the rectangle at the old address (the whole screen
    // for 0), at once in hardware mode, else pending for slot 238.
    void tint_rect(std::int32_t colour, std::uint32_t old_address, float alpha) override;
    // Slot 236: the rasteriser keeps no spans between fills; only the old
    // routine is reported.
    void reset_spans() override;
    // Slot 238: the pending tint applied to the 2D surface.
    void apply_fade() override;
    // The video module's tint asked for at once: the rectangle (left, top,
    // right, bottom; null for the whole screen) scaled from the display to the
    // render size, queued as the translucent screen quad that slot 225 draws.
    void tint_callback(std::uint16_t colour, const std::int32_t* rect, double opacity);
    // The video module's screen lock callbacks (with this facade as their user
    // data), its effect callback and the console's tint hook: set with true,
    // taken away with false while they are this facade's. Either way the lock
    // count starts again from 0, and with true the scene depth too.
    void install_video_callbacks(bool on);
    // The 2D host's captures over the game: a held 3D frame for menus, its
    // release, and the last frame read back scaled to the canvas.
    bool hold_3d_frame();
    void release_3d_frame();
    bool grab_3d_frame(std::uint16_t* pixels);
    // "%d x %d x 16" with the canvas size, in one buffer that the next call overwrites.
    const char* mode_text();
    // The menus' display mode, computed once (Engine::menu_display_mode), and
    // its refresh when the options change it.
    std::int32_t menu_vmode();
    // Set by the world drawing when the frame holds a 3D picture.
    void mark_drawn_3d() { drawn_3d_ = true; }
    bool held_3d() const { return held_3d_; }
    // The saved pictures: number -> (width, height, pixels).
    struct Picture {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint16_t> pixels;
    };
    const std::map<std::int32_t, Picture>& pictures() const { return pictures_; }
    std::span<std::uint16_t> canvas_pixels() { return canvas_; }

    // ---- Input and controls: one to one onto the input module.
    void on_activate() override;
    void new_command_map(std::int32_t index, const char* name) override;
    std::int32_t input_start(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    std::int32_t input_stop(std::int32_t value) override;
    void input_update(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    std::int32_t key_down(std::int32_t key_index) override;
    void flush_keyboard() override;
    void reacquire_devices() override;
    std::int32_t pointer_acquire() override;
    std::int32_t pointer_release() override;
    void centre_pointer() override;
    void set_pointer_pixels(std::int32_t x, std::int32_t y) override;
    void set_pointer_scale(float x, float y) override;
    std::int32_t keyboard_read(bool wait) override;
    std::int32_t keyboard_count() override;
    std::int32_t pointer_read(bool wait) override;
    std::int32_t joystick_read(bool wait) override;
    std::uint32_t input_device() override;
    std::int32_t joystick_acquire() override;
    std::int32_t joystick_release() override;
    std::int32_t command_key(std::int32_t command) override;
    std::int32_t command_key2(std::int32_t command) override;
    std::int32_t command_mouse(std::int32_t command) override;
    std::int32_t command_joystick(std::int32_t command) override;
    std::int32_t key_command(std::int32_t key) override;
    std::int32_t key2_command(std::int32_t key) override;
    std::int32_t mouse_command(std::int32_t button) override;
    std::int32_t joystick_command(std::int32_t button) override;
    void bind_key(std::int32_t key, std::int32_t command) override;
    void bind_key2(std::int32_t key, std::int32_t command) override;
    void bind_mouse(std::int32_t button, std::int32_t command) override;
    void bind_joystick(std::int32_t button, std::int32_t command) override;
    void command_name(std::int32_t command, char* buffer, std::int32_t size) override;
    void key_name(std::int32_t key, char* buffer, std::int32_t size) override;
    void mouse_button_name(std::int32_t button, char* buffer, std::int32_t size) override;
    void joystick_button_name(std::int32_t button, char* buffer, std::int32_t size) override;
    void use_command_map() override;
    void controls_defaults() override;
    void read_controls(const char* file) override;
    void write_controls(const char* file) override;
    std::int32_t command_group_count() override;
    const char* command_group_name(std::int32_t group) override;
    std::int32_t command_group_size(std::int32_t group) override;
    std::int32_t command_group_entry(std::int32_t group, std::int32_t row) override;
    const char* active_controls_name() override;
    void controls_reset() override;
    std::int32_t swap_input_value(std::int32_t value) override;
    bool joystick_in_use() override;
    std::int32_t joystick_force_capability() override;
    // The event pump of a dialog's own frames (the 2D host's poll, before the
    // input update): the application's pending messages dispatched; a quit
    // posted again and the running message box ended.
    void pump_events();
    // Puts back, once, the joystick bindings that the start set aside when a
    // joystick arrives: the joystick option when it was on, and the bindings
    // unless the player changed them since; then the force feedback anew.
    void restore_joystick_bindings();
    // The application's record of the set-aside bindings (not owned); null
    // while there is no application.
    JoystickSetAside* joystick_set_aside = nullptr;
    // The force-feedback object made anew: the old one (its handle in the old
    // globals) stopped, and a new one made when the joystick has force feedback.
    void renew_force_feedback();

    // ---- Sound, music and force feedback: one to one onto the sound module.
    std::int32_t menu_sounds_start(std::uint32_t window, const char* file, std::uint32_t with_callback,
                                   std::int32_t value) override;
    std::uint32_t force_start() override;
    void force_stop() override;
    void set_spring(std::int32_t ignored, std::int32_t on) override;
    std::int32_t music_track_count() override;
    void music_pause() override;
    void music_resume() override;
    void play_track(std::int32_t track, std::int32_t mode) override;
    void sound_frame(std::int32_t ignored, bool advance) override;
    std::uint32_t find_sound(const char* name) override;
    void play_sound(std::uint32_t sound_handle, float volume) override;
    void stop_sound(std::uint32_t sound_handle) override;
    std::uint32_t pause_sounds() override;
    void stop_sound_list(std::uint32_t list_handle) override;
    void free_sound_list(std::uint32_t list_handle) override;
    void resume_sounds(std::uint32_t list_handle) override;
    std::uint32_t take_sound_queue() override;
    void give_sound_queue(std::uint32_t handle) override;
    void free_sound_queue(std::uint32_t handle) override;
    void stop_all_sounds() override;
    std::int32_t load_sound_bank(const char* name) override;
    // The track and mode of the last play request, played again when the music
    // becomes audible.
    std::int32_t music_track() const { return music_track_; }
    std::int32_t music_mode() const { return music_mode_; }

    // The force-feedback effect bank as the facade uses it; the bank itself
    // comes with the force-feedback effects.
    class ForceEffects {
    public:
        virtual ~ForceEffects() = default;
        // Puts the bank into (takes it out of) the modules that play effects.
        virtual void install() = 0;
        virtual void uninstall() = 0;
        // Stops every effect of the "Spring" set; starts them again when `start`.
        virtual void spring(bool start) = 0;
    };
    // Builds a bank from the platform's force device; empty until the effects exist.
    std::function<std::unique_ptr<ForceEffects>(platform::ForceDevice*)> make_force_effects;
    ForceEffects* force_effects() const { return force_bank_.get(); }

    // The 3D textures' filtering at a texture level of the detail settings:
    // the anisotropy the level asks for and the one the renderer takes on
    // this device (less where that level would cost it far longer frames).
    struct TextureFiltering {
        float asked = 0.0f;
        float taken = 0.0f;
    };
    // Set by the run that draws in 3D; empty elsewhere.
    std::function<TextureFiltering(std::int32_t texture_level)> texture_filtering;

    // ---- Scene, effects and HUD services.
    // Slot 411: the entities' shadow pass of the frame (update_entity_shadows,
    // entity_queries.h), while the view record's draw switch is on, with the
    // running mission's sun record and its ground's light factor as these two
    // give them. Without `shadow_sun` the sun is the running mission's
    // (mission_sun, mission_world.h); without a sun record the pass casts
    // nothing and says so once. Without `shadow_ground` every ground has the
    // light factor 1.
    void draw_entity_shadows() override;
    std::function<const ShadowSun*()> shadow_sun;
    float (*shadow_ground)(const float* point) = nullptr;
    // The model shadows: numbers of the process-wide shadow table.
    std::int32_t new_model_shadow() override;
    void set_shadow_size(std::int32_t number, std::int32_t width, std::int32_t height) override;
    void set_shadow_node(std::int32_t number, std::int32_t value) override;
    void set_shadow_enabled(std::int32_t number, std::int32_t value) override;
    void set_shadow_value(std::int32_t number, std::int32_t value) override;
    void set_shadow_light(std::int32_t number, std::uint32_t address) override;
    std::int32_t shadow_project(std::int32_t number, std::uint32_t address, std::int32_t value) override;
    void draw_shadow(std::int32_t number) override;
    void release_shadow_image(std::int32_t number) override;
    void free_model_shadow(std::int32_t number) override;
    // The HUD's message panel: made once, deleted and forgotten.
    std::int32_t make_message_panel(std::int32_t ignored_a, std::int32_t ignored_b) override;
    void free_message_panel(std::int32_t ignored, std::int32_t value_a, std::int32_t value_b) override;
    // The HUD slots (279, 372, 425's HUD step, 427, 428), through hud_entries.
    // Slot 276: the player's HUD layout (slot 277) again for every handle of
    // the sensors' entity list that names a mech, as after a display change.
    void read_all_hud_layouts() override;
    void read_hud_layout(std::uint32_t hud, std::uint32_t vehicle) override;
    std::uint32_t hud_of(std::uint32_t vehicle) override;
    void hud_frame(std::int32_t a, std::int32_t b, std::int32_t c) override;
    void hud_vehicle_step(std::int32_t value) override;
    void hud_camera_frame() override;
    // Slot 429: the player's aim preview between a frame's steps and its
    // drawing (korv3/engine/base/aim_preview.h), counted in the frame-step record;
    // the vehicle it aimed is kept for slot 431.
    void player_aim_step() override;
    // Slot 430: the torso notes of the camera's player vehicle, once a step
    // (note_torso over the step count); answers the step count, 0 without one.
    std::int32_t camera_interpolation() override;
    // Slot 431: the vehicle slot 429 kept is forgotten; while the camera still
    // views it as the player's, its HUD (made on first use) takes the pointer
    // step with the three values (hud_entries.pointer_step).
    void player_aim_hud(std::int32_t value1, std::int32_t value2, std::int32_t value3) override;
    const TorsoNotes& torso_notes() const { return torso_notes_; }
    // Slot 373: the HUD's interference step; slot 374: its zoom window's draw.
    void hud_damage_flash(std::uint32_t hud, float step) override;
    std::int32_t hud_zoom(std::uint32_t hud, std::int32_t value_a, std::int32_t value_b) override;
    // The player's HUD layout and its point, found through the old records of
    // the byte store.
    std::uint32_t read_player_hud_layout(std::uint32_t vehicle, std::int32_t value) override;
    std::uint32_t player_hud_point(std::uint32_t vehicle, std::uint32_t address) override;
    // Clears the draw switch; in hardware mode begins the 3D output's scene
    // and then casts shadows again: the switch set, the shadow selections
    // emptied, black and white packed anew. Answers the switch.
    std::int32_t begin_3d_frame() override;
    // The video module's nested 3D scene bracket (only the outermost pair
    // opens and closes the output's scene) and the pending screen batch; the
    // same bodies as the camera table's entries.
    void scene_begin() override;
    void flush_polygons() override;
    void scene_end() override;
    // The scene's per-frame list passes.
    void run_scene_lists() override;
    void update_node_lists() override;
    // Frees the scene's node pool.
    void free_node_pool() override;
    // Empties the decal client's marks, patch nodes, texture entries and
    // feature registry at mission end.
    void release_decals() override;
    // The game's word in the camera being drawn; nothing without one.
    void set_camera_value(std::int32_t value) override;
    // 1 minus the fog amount of the world's fog at the distance and height;
    // 1 while the fog is off.
    float fog_factor(float distance, float height) override;
    void restart_texture_cycles(bool rewind, bool restamp) override;
    // The effect animations' save default and network default.
    void set_anim_save_mode(std::int32_t value) override;
    void set_anim_save_value(std::int32_t value) override;
    // Empties the effect module's active lists; 0.
    std::int32_t reset_effect_lists() override;
    // Unloads the effects and the animation definitions.
    void unload_effects() override;
    // Stops every running effect animation, at once with a mode of 1; 0.
    std::int32_t stop_anims(std::int32_t mode) override;
    // Stops every effect animation at once and ends what still runs; 0.
    std::int32_t finish_anims() override;

    // ---- The mission state's frame.
    // Slot 378: the mission object (the old address the load gave it) steps
    // the running mission by the step; any other address is reported.
    void mission_step(std::uint32_t address, float step) override;
    // The mission's camera view: the active camera control's camera draws
    // its world, and the frame holds a 3D picture; false without a camera.
    bool draw_camera_view();

    // The HUD's message panel as the facade holds it; the panel comes with the HUD.
    class MessagePanel {
    public:
        virtual ~MessagePanel() = default;
        // What the panel's end is given before it is deleted.
        virtual void finish(std::int32_t value_a, std::int32_t value_b) = 0;
    };
    // Makes the panel; empty until the HUD exists (then no panel is made).
    std::function<std::unique_ptr<MessagePanel>()> make_panel;
    // The HUD module's entries (it lives above the engine and fills them when
    // the game is wired); an empty entry leaves its slot reporting.
    struct HudEntries {
        std::function<Hud*(VehicleRecord* vehicle)> hud_of;
        // A HUD shown (1) or put away (0), and its weapon panel refreshed; the
        // view hooks use them as the camera takes up and leaves a vehicle.
        std::function<void(Hud* hud, std::int32_t flag)> show;
        std::function<void(Hud* hud)> refresh_weapons;
        std::function<void(Hud* hud, VehicleRecord* vehicle)> read_layout;
        std::function<void(float dt)> frame;
        std::function<void(std::int32_t value)> vehicle_step;
        // Slot 431's pointer step of a vehicle's HUD with its three values.
        std::function<void(Hud* hud, std::int32_t a, std::int32_t b, std::int32_t c)> pointer_step;
        std::function<void()> camera_frame;
        // Slot 275's screen records (null: the HUD keeps its record) and
        // slot 383's blink and player HUD step.
        std::function<void(const ScreenRect* first, const ScreenRect* screen)> map_screens;
        std::function<void(float dt)> message_blink;
        // The mechs' shading by the world's light: the options hooks' shading
        // switch, which resets every mech's shade.
        std::function<void(bool on)> shading;
        // Slots 373 and 374: a HUD's interference step over the frame time,
        // and its zoom window's draw.
        std::function<void(Hud* hud, float dt)> effects;
        std::function<void(Hud* hud, float dt)> zoom_draw;
        // The mission's message box: emptied at each load, its display
        // switched on or off by the mission.
        std::function<void()> message_reset;
        std::function<void(bool on)> message_switch;
    };
    HudEntries hud_entries;
    // The HUD's score board: the current pilot's multiplayer game's board,
    // recounted and built with widths 20 and 12, its line texts in order;
    // empty without such a game.
    bool has_hud_score_board() const;
    std::vector<std::string> hud_score_lines() const;
    MessagePanel* message_panel() const { return message_panel_.get(); }

    // ---- The mech lab world and the lab's list texts.
    // The next free emulated old address; it then moves on by the size
    // rounded up to a multiple of 256 bytes (a size of 0 taken as 1).
    std::uint32_t old_address_alloc(std::uint32_t size);
    bool has_scene_nodes() override;
    void lab_open() override;
    std::int32_t lab_close() override;
    std::int32_t lab_present() override;
    void lab_turn(std::int32_t ignored, float speed) override;
    void lab_set_motion(std::uint32_t record, std::int32_t motion) override;
    void lab_highlight(std::int32_t part) override;
    const char* mech_part_name(std::int32_t part, std::int32_t ignored, std::int32_t value) override;
    const char* mech_key(std::int32_t index) override;
    std::int32_t lab_item_kind(std::uint32_t item) override;
    const char* lab_item_name(std::uint32_t item) override;
    std::int32_t lab_item_extra(std::uint32_t item) override;
    std::int32_t lab_item_count(std::uint32_t item) override;
    float lab_item_mass(std::uint32_t item) override;
    std::int32_t lab_item_type(std::uint32_t item) override;
    const char* lab_item_label(std::uint32_t item) override;
    std::uint8_t lab_item_flag(std::uint32_t item) override;
    std::int32_t lab_equipment_a(std::uint32_t item) override;
    std::int32_t lab_equipment_b(std::uint32_t item) override;
    std::int32_t lab_item_value(std::uint32_t item) override;
    void set_lab_item_value(std::uint32_t item, std::int32_t value) override;
    std::int32_t lab_item_mass_of(std::uint32_t item, std::int32_t count) override;
    void lab_clear_colour() override;
    // Whether a configuration keeps the configuration rules, its stored
    // checksum aside (the lab accepts configurations the player just edited).
    bool config_is_valid(const MechConfig& config) const;
    // The lab world while the lab is open; null otherwise.
    const LabWorld* lab_world() const { return lab_world_.get(); }
    // The lab's 3D view for the lab state: the first lab record that shows
    // the chassis (0 without one or while the lab is closed); the record the
    // view turns and highlights (0: none); a skin of the chassis (a handle of
    // chassis_skins' rows) on the record's mech, kept until the lab closes.
    std::uint32_t lab_model_of(std::int32_t chassis);
    void lab_show_model(std::uint32_t record);
    void lab_view_skin(std::uint32_t record, std::uint32_t skin);
    // The mission loader, mech models and motions and model drawing the lab
    // uses: the facade's own (own_lab_scene_) unless another is set; with
    // none the lab shows no mech.
    LabScene* lab_scene = nullptr;
    // The store item of a lab list item; empty until the menus resolve them
    // (then no item is found).
    std::function<ConfigItem*(std::uint32_t)> lab_items;
    // The menus' name (false) or label (true) of a store item.
    std::function<std::string(const ConfigItem&, bool)> lab_item_texts;

    // ---- Object handles: the numbers by which the game logic names engine
    // objects. A handle resolves only as the type through which it was given.
    template <class T>
    ObjectHandle handle_for(T* object) {
        return handles_.handle_for(object);
    }
    template <class T>
    T* object_for_handle(ObjectHandle handle) const {
        return handles_.template object_for_handle<T>(handle);
    }
    template <class T>
    void drop_handle(const T* object) {
        handles_.drop_handle(object);
    }
    // The game logic's engine link names objects untyped, as the old program
    // named them by address (its entries 5, 6 and 10): any live handle of the
    // object or a new untyped one, the object of a handle whatever its type,
    // and forgetting every handle of an object.
    void* object_of_any_handle(std::uint32_t handle) override { return handles_.object_for_any_handle(handle); }
    ObjectHandle handle_for_any(void* object) { return handles_.handle_for_any(object); }
    void drop_all_handles(const void* object) { handles_.drop_all_handles(object); }
    // Logs each live handle whose object was freed without its handle being dropped ("kv3: stale
    // handle ..." with the moment named); only a build with the address sanitizer can see them.
    void report_stale_handles(const char* when) const;

    // ---- Movies (slots 251-261): the script players by handle, the engine's
    // blur, the framed frame drawing and the music paused around a movie.
    std::int32_t blur_create(std::int32_t frames, std::int32_t passes) override;
    void blur_start(double time) override;
    bool blur_step(double time) override;
    void blur_finish() override;
    std::int32_t movie_create() override;
    void movie_set_window(std::int32_t handle, std::int32_t value) override;
    // Loads the player's script from a reader file entry ("fmv.qrd") by name;
    // -1 for an invalid handle or an entry that does not load.
    std::int32_t movie_load(std::int32_t handle, const char* file, const char* name) override;
    bool movie_start(std::int32_t handle) override;
    std::int32_t movie_step(std::int32_t handle) override;
    void movie_stop(std::int32_t handle, bool discard) override;
    void movie_destroy(std::int32_t handle) override;
    // The two operations below have no slot of their own: the movie host and
    // the facade's time step call them.
    // Draws a 16-bit image into the 16-bit screen (the canvas), framed on a
    // screen wider than 4:3 when the rectangle covers it (band -1, -1: none).
    void draw_frame16(const qvid::FrameImage& image, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t band_top, std::int32_t band_bottom);
    // Once a frame, before the game clock advances: resumes music a movie
    // paused when the game state stayed what it was at the movie's end.
    void movie_music_check();
    // The movie scripts' drawing on the 16-bit screen and its presentation.
    void begin_draw16();
    void present_screen16(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    // Milliseconds that the movie host's clock reads instead of the
    // platform's; empty unless a test sets it.
    std::function<std::uint32_t()> movie_test_clock;
    // Called after a movie step that leaves the movie running, with the
    // movie clock's time of its next new picture (below 0: not known), the
    // time now and whether the step presented a frame; the run waits there
    // for the picture's time. Empty: no wait (the fixed-step runs and tests).
    std::function<void(double next_s, double now_s, bool presented)> movie_wait;
    // Measure a movie's shape before it plays (tests); off by default.
    bool measure_before_playing = false;
    // The movie counters that the movie viewer reports.
    std::int32_t movie_frames_drawn = 0;
    std::int32_t movie_last_frame = 0;
    std::int32_t movie_frame_count = 0;
    // The movie that paused the music (0: none) and the state on top when it ended.
    std::int32_t movie_paused_music() const { return music_paused_by_; }
    bool movie_blur_running() const { return blur_ != nullptr; }

    // ---- What the run reads or sets.
    const Platform& platform() const { return platform_; }
    // Slot 110: the old program's file name followed by the old switches.
    const char* command_line() override { return command_line_.c_str(); }
    UnportedLog& unported_log() { return log_; }
    const UnportedLog& unported_log() const { return log_; }

    // Called after each presented 3D frame with the number of frames presented so far.
    std::function<void(std::int32_t)> frame_observer;
    // Cleared by the run for unattended runs: the mission load shows its
    // failure box only when this is set or a box override exists.
    bool boxes_allowed = true;
    // Set by the run when nobody is there to answer a box (--hidden, a
    // driver): a box is logged and declined, and the run ends as failed.
    bool unattended = false;
    // The end at a box was told (once an engine).
    bool unattended_end_told = false;
    // Automatic answers to message boxes: (flags, kind, text id) -> answer;
    // empty unless the run sets it. Beside it, the text of the last box it answered.
    std::function<std::uint32_t(std::int32_t, std::int32_t, std::int32_t)> message_box_override;
    std::string last_override_text;
    // The title of that box when it is titled by its own words (empty for a title text).
    std::string last_override_title;
    // The quit question's own words were told to be in use (once an engine).
    bool quit_words_told = false;
    // Applies the enabled mods' texts to a freshly read text table and answers
    // the lines to log; empty until mods can be mounted.
    std::function<std::vector<std::string>(qloc::TextTable&)> mod_strings;
    // How slot 103 ends the process. Empty: the standard streams are flushed
    // and the process exits with the status. The run sets its own, which ends
    // the session through its usual end so that its log is complete.
    std::function<void(std::int32_t)> exit_hook;

    // ---- The facade's own state, read by the areas that use it.
    std::int32_t frames_presented() const { return frames_presented_; }
    bool window_mode_set() const { return window_mode_set_; }
    // Slot 102 (and 123, 446): the window number.
    std::uint32_t window_number() override { return window_number_; }
    // The value that slot 170 sets; -1 until then.
    std::int32_t slot170_value() const { return slot170_value_; }
    std::uint32_t capability_mask() const { return capability_mask_; }
    std::int32_t screen_number_source() const { return screen_number_source_; }
    const std::string& last_text() const { return last_text_; }
    // The switch that the decal and crater start reads (slot 143).
    std::int32_t decals_switch() const { return decals_switch_; }
    // The game text table read by slot 114; null before it was read.
    const qloc::TextTable* message_table() const { return message_table_.get(); }

    // ---- The 2D canvas.
    std::span<const std::uint16_t> canvas() const { return canvas_; }
    std::uint32_t canvas_width() const { return canvas_width_; }
    std::uint32_t canvas_height() const { return canvas_height_; }

private:
    // A colour clear with those flags to the world's fog colour (Render3D slot 9).
    void clear_to_world_fog(std::int32_t flags);
    std::int32_t frames_presented_ = 0;
    // Slots 429 to 431: the vehicle the aim step aimed this frame (compared,
    // and followed only while the camera still views it), the torso notes.
    VehicleRecord* aimed_vehicle_ = nullptr;
    TorsoNotes torso_notes_;
    // The movie operations' small state: joins with the movie issue.
    Platform platform_;
    std::string command_line_;
    bool window_mode_set_ = false;
    UnportedLog log_;
    OldGlobals old_globals_;
    std::uint32_t window_number_ = 0;
    std::int32_t slot170_value_ = -1;
    std::uint32_t capability_mask_ = kCapabilityMask;
    std::uint32_t canvas_width_ = kCanvasWidth;
    std::uint32_t canvas_height_ = kCanvasHeight;
    CanvasPixels canvas_;
    // The two further pixel arrays and the saved screens: join with the screen issue.
    std::int32_t screen_number_source_ = 1;
    std::unique_ptr<qloc::TextTable> message_table_;
    bool box_open_ = false;
    bool alert_hook_installed_ = false;
    std::int32_t decals_switch_ = 0;
    bool reports_installed_ = false;
    // The last text result.
    std::string last_text_;
    HandleTable handles_;
    // ---- Screen block: the frame flags. The last presented frame came from
    // the renderer; the canvas holds a kept picture rather than fresh 2D
    // drawing; 2D drawing was unlocked since the last present; every unlock
    // since then found the canvas all key colour; the world was drawn this
    // frame, and whether it was in the last one.
    bool frame_was_3d_ = false;
    bool canvas_kept_ = true;
    bool drawn_2d_ = false;
    bool canvas_untouched_ = true;
    bool drawn_3d_ = false;
    bool last_drawn_3d_ = false;
    // Between begin_frame_picture and end_frame_picture: nobody wants this
    // frame's picture; the node draw routine the frame set aside.
    bool frame_unseen_ = false;
    // The last lock of an unseen frame, over its world: its canvas is neither
    // filled nor drawn into.
    bool canvas_unseen_ = false;
    int (*set_aside_draw_)(qcls::Node*, std::int32_t) = nullptr;
    // The unlocked canvas is still to be laid over the frame's 3D drawing.
    bool canvas_pending_ = false;
    bool held_3d_ = false;
    std::int32_t display_value_ = 1;
    // The canvas as it was at a lock while it held a kept picture; empty otherwise.
    std::vector<std::uint16_t> backup_;
    // The dirty map handed to the 2D drawing at each lock.
    std::vector<std::uint8_t> dirty_flags_;
    // What a translucent draw wrote to each pixel it marked: read only where
    // the map is set, so left unwritten by its resize.
    std::vector<std::uint16_t, platform::UninitAllocator<std::uint16_t>> dirty_pixels_;
    // Whether an entry of the dirty map may be other than 0: true until an
    // unlock finds that no draw of its lock marked the map.
    bool dirty_flags_marked_ = true;
    std::map<std::int32_t, Picture> pictures_;
    std::unique_ptr<ForceEffects> force_bank_;
    std::unique_ptr<MessagePanel> message_panel_;
    std::unique_ptr<LabWorld> lab_world_;
    std::unique_ptr<LabScene> own_lab_scene_;
    // The lab's configurations no list or mech record holds yet: copies,
    // imports and those taken out of a list (engine_lab_config.cpp).
    std::vector<std::unique_ptr<MechConfig>> loose_configs_;
    // message_string's buffers and the one it fills next.
    std::array<std::array<char, kMessageStringSize>, kMessageStrings> message_strings_{};
    std::size_t next_message_string_ = 0;
    void forget_config(const MechConfig* config);
    // The interpreter instances made through slot 118, until slot 119 deletes them.
    std::vector<std::unique_ptr<qint::Interp>> interpreters_;
    // The emulated camera-mode objects by mode number.
    std::map<std::int32_t, std::uint32_t> camera_mode_objects_;
    // The script interpreter's console that slot 432 opened, and its handle.
    std::unique_ptr<qint::InterpConsole> console_;
    std::uint32_t console_handle_ = 0;
    bool call_console(std::uint32_t handle, std::uint32_t offset);
    void close_console();
    // 0 until the first allocation.
    std::uint32_t next_old_address_ = 0;
    // The menu registries (menu_objects.h): screens by old address (their
    // ranges never overlap), the registered states, which the facade owns.
    std::map<std::uint32_t, MenuObjectEntry> menu_screens_;
    std::map<std::uint32_t, qgame::State*> menu_states_;
    std::uint32_t current_routine_ = 0;
    bool load_armed_ = false;
    // Set by the first install of the network game's message handling.
    bool net_handlers_done_ = false;
    LoadRequest armed_request_;
    // The mission selection last compared by selection_changed.
    LoadSelection kept_selection_;
    // The playing copies watch_sound watches, and their look after a sound step.
    std::vector<std::uint32_t> watched_sounds_;
    void notice_ended_sounds();
    std::uint32_t old_game_address_ = 0;
    bool launch_requested_ = false;
    // The emulated game-details object; 0 until the mission object is asked for it.
    std::uint32_t game_details_address_ = 0;
    DirectStart direct_start_;
    std::uint32_t old_mission_address_ = 0;
    bool score_disqualified_ = false;
    std::int32_t lobby_entries_ = 0;
    bool multiplayer_ = false;
    // The multiplayer page last written to the log; 0 for none.
    std::int32_t page_written_ = 0;
    qtwod::Dialog* quit_box_ = nullptr;
    std::uint32_t quit_box_address_ = 0;
    void drop_quit_box();
    MenuStateCalls* menu_state_calls(std::uint32_t address);
    void place_lab_window();
    void set_background_clear();
    void drop_lab_world();
    qcls::Node* lab_mech_node(std::uint32_t record);
    ConfigItem* lab_item_of(std::uint32_t item);
    std::int32_t music_track_ = 0;
    std::int32_t music_mode_ = 0;
    // The play mode the music had when it was paused, given back on resuming.
    std::int32_t music_paused_mode_ = 0;
    // Every sound and group handed out by name: they go with the banks.
    std::vector<void*> sound_handles_;
    void forget_sound_handles();
    // The last command group name answered.
    std::string group_name_;
    // The renderer's last frame scaled to the canvas's size; false without one.
    bool read_frame_scaled(std::vector<std::uint16_t>& out);
    // ---- End of the screen block's state.
    // ---- The movie operations' state.
    std::map<std::int32_t, std::unique_ptr<qfmv::Script>> movie_players_;
    std::unique_ptr<qfmv::BlurAction> blur_;
    std::int32_t music_paused_by_ = 0;
    std::int32_t music_saved_state_ = 0;
    qgame::State* movie_end_state_ = nullptr;
    bool movie_end_pending_ = false;
    bool frame_taken_ = false;
    void movie_ended(std::int32_t handle);
    // Mission and world state, lab world, force-feedback bank, screen blur,
    // 3D-frame flags, canvas backup and the menus' records: join with their areas.
};

// The facade under construction or in use; null when none is. Only the
// current facade's destruction clears it.
extern GameEngine* current_engine;

// The player's launch into the loaded mission: the one the player module
// puts into GameEngine::launch_player; reported and false without it.
bool launch_player(GameEngine& engine);
// The engine mode a game of the kind loads in from the menus: 1 campaign,
// 2 Instant Action, 3 network game, 4 training; 0 for any other kind.
std::int32_t engine_mode_of_kind(std::int32_t kind);
// An Instant Action mission's reader archive, qbd\WORLD\readeriaN.qbd.
std::string action_mission_archive(const char* world, std::int32_t mission);
// The navigation tile of a world coordinate: floor(floor(x / 4) / 64).
std::int32_t nav_tile_of(float coordinate);

// The mission load's progress (the fraction, answered) and its step lines go
// to the current facade's briefing screen; nothing without one.
float set_load_progress(float fraction);
void print_load_step(const char* text);
// The current game's count of entries; 0 without one.
std::int32_t current_game_count();

// The end notice of a watched sound: keeps the value as the briefing voice's
// last finished sound (0 until one ends).
void sound_ended(std::uint32_t value);
std::uint32_t& last_ended_sound();

// The menus' feature switches: false until a facade is built, and left on
// when it is destroyed.
// The game options screen shows the mouse sensitivity, raw mouse and rumble controls.
extern bool options_extras_enabled;
// The game options screen offers the UPGRADES button.
extern bool upgrades_menu_enabled;
// The main menu offers MODS.
extern bool mods_menu_enabled;
// The Instant Action screen offers its MODS button.
extern bool ia_mods_enabled;
// The multiplayer connect screen offers its MODS button.
extern bool mp_mods_enabled;

}  // namespace korv3
