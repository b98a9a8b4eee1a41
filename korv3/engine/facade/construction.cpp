// The engine's facade/ folder: the facade's construction and destruction and the
// operations it carries out itself. It includes every folder below it (the slot
// folders, mission_hooks/ and wiring/) and is the engine's top folder: the
// player module and the mission's wiring stand above the AI (korv3/player/,
// korv3/mission_wiring/).
//
#include "draxel/qutil/freed_notice.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mech/mechlib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qfmv/script.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/interp_console.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qmodel/strips.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qsave/save_archive.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/weather.h"
#include "draxel/qtwod/widgets.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/engine_options.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/rumble.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/lab/lab_world.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/engine/movies/fmv_host.h"
#include "korv3/engine/options/wired_options.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/mount/saved_mods.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/sound/mech_sounds.h"
#include "platform/alert.h"
#include "platform/screen2d.h"
#include "platform/window.h"

namespace korv3 {

namespace {

// The sound module's operations that the scene's sound nodes use; removed
// again when the engine goes.
void install_scene_sounds(bool on) {
    qcls::SoundServices& s = qcls::sound_services();
    if (!on) {
        s = qcls::SoundServices{};
        qcls::sound_set_lookup(nullptr);
        return;
    }
    s.play = [](void* sound, float volume) -> void* {
        return qsnd::play(static_cast<qsnd::Playable*>(sound), volume);
    };
    s.play_at = [](void* sound, const float* position, float volume) -> void* {
        return qsnd::play_at(static_cast<qsnd::Playable*>(sound), position, volume, nullptr);
    };
    s.move = [](void* v, const float* position) {
        qsnd::update_3d(static_cast<qsnd::InstanceHead*>(v), position, nullptr, 0);
    };
    s.stop = [](void* v) { qsnd::stop(static_cast<qsnd::InstanceHead*>(v)); };
    s.set_request = [](void* v) { return static_cast<int>(qsnd::reserve_instance(static_cast<qsnd::InstanceHead*>(v))); };
    s.clear_request = [](void* v) {
        return static_cast<int>(qsnd::unreserve_instance(static_cast<qsnd::InstanceHead*>(v)));
    };
    qcls::sound_set_lookup([](const char* name) -> void* { return qsnd::find_sound(name); });
}

// The MODS flow's mission start: the world is looked up among the game's own
// worlds and those the mounted mods add.
bool start_mods_mission(GameEngine& engine, const std::string& key, const std::string& world,
                        std::int32_t mission, bool edit, std::string& problem) {
    if (world_index(world.c_str()) < 0) {
        problem = "no world " + world;
        return false;
    }
    // The mission is armed as a direct start and the load state entered; the
    // in-game editor may be switched on for it (the edit start opens it by
    // itself), and the switch is put back when the mission's record ends.
    GameEngine::DirectStart start;
    start.world = world_index(world.c_str());
    start.mission = mission;
    engine.prepare_direct_start(start);
    GameCommandCallbacks& commands = game_command_callbacks();
    const auto allowed_before = commands.editor_allowed;
    commands.editor_allowed = 1;
    const auto put_back = [allowed_before] { game_command_callbacks().editor_allowed = allowed_before; };
    if (const ModsEditBegin& begin = mods_edit_begin_call())
        begin(key, put_back, edit ? 1 : 0);
    else
        put_back();
    // The load state, by the shell's state number.
    constexpr std::int32_t kLoadStateId = 6;
    engine.switch_to_state(kLoadStateId);
    problem.clear();
    return true;
}

}  // namespace

// ---- GameEngine: construction and destruction.

void GameEngine::report_stale_handles(const char* when) const {
    for (const HandleTable::StaleHandle& stale : handles_.stale_handles())
        std::fprintf(stderr, "kv3: stale handle 0x%x (%s) at %s: its object was freed\n",
                     static_cast<unsigned>(stale.handle), stale.type.c_str(), when);
}

GameEngine::GameEngine(const Platform& record, std::string command_line)
    : platform_(record),
      command_line_(std::move(command_line)),
      canvas_(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight, 0) {
    current_engine = this;
    // What others name by handle (the lab's items and configurations, the
    // mech definitions, the objectives, the animations, the AI's nets, the
    // HUDs) tells the freed-object notice as it goes: its handles go with it.
    qutil::set_freed_object_watch([](const void* object) {
        if (current_engine != nullptr) current_engine->drop_all_handles(object);
    });
    // Each lock of the screen starts from a cleared canvas (the frame shows
    // the 3D scene or a cleared screen under it), so nothing drawn stays from
    // one frame to the next.
    qtwod::set_screen_keeps_drawing(false);
    set_clock_source(platform_.clock);
    // The scene graph takes its frame step from the game clock, and its frame
    // counter starts high so that nothing counts as recently moved at first.
    qcls::set_frame_step_source([] { return game_clock.step; });
    qcls::class_state().frame_counter = 1000000;
    // Texture scrolling moves a model once per scene frame.
    qmod::set_frame_counter_source(&qcls::frame_counter);
    // Sound nodes play through the sound module and find their sounds by name.
    install_scene_sounds(true);
    // The music that stands in for the disc's tracks is looked for in the "music" folder.
    qsnd::music_setup(platform_.files, platform_.music, "music");
    options_hooks_install(&wired_options_hooks());
    wire_engine(this);
    install_program_pilot_hooks(this);
    fmv_host_install(this);
    // A weapon's location is its mount's body location in the chassis's definition.
    set_mount_location_lookup(&definition_mount_location);
    // The old 2D code reaches the canvas through the video module's screen lock,
    // and its tints asked for at once come back here.
    install_video_callbacks(true);
    // The mech lab's world and mechs come from the mission loader and the mech library.
    own_lab_scene_ = std::make_unique<LibraryLabScene>();
    lab_scene = own_lab_scene_.get();
    // View hooks' call record filled and installed: joins with the view issue.
    // Reader module's game-file callbacks installed: joins with the game-file issue.
    // A reset of the settings turns force feedback back on through the rumble switch.
    set_rumble_on([] { set_rumble(true); });
    options_extras_enabled = true;
    upgrades_menu_enabled = true;
    mods_menu_enabled = true;
    ia_mods_enabled = true;
    mp_mods_enabled = true;
    // A message box that finds no dialog of its own asks through the platform's alert.
    qtwod::set_message_alert(platform_.alert);
    // The MODS flow's two mission starts: with editing allowed (--edit), and without.
    mods_edit_mission_start() = [this](const std::string& key, const std::string& world, std::int32_t mission,
                                       std::string& problem) {
        return start_mods_mission(*this, key, world, mission, true, problem);
    };
    mods_play_mission_start() = [this](const std::string& key, const std::string& world, std::int32_t mission,
                                       std::string& problem) {
        return start_mods_mission(*this, key, world, mission, false, problem);
    };
    // The patch data copied into the write folder when missing: joins with the game-file issue.
}

GameEngine::~GameEngine() {
    // Differs from the old game: the alert's hook and the text source are
    // another facade's once a later facade was built, so only the current
    // facade takes them away.
    const bool current = current_engine == this;
    if (current && platform_.alert != nullptr) platform_.alert->clear_hook();
    // The console lets go of its interpreter before any interpreter goes.
    console_.reset();
    for (const std::unique_ptr<qint::Interp>& interp : interpreters_) {
        if (current_interp() == interp.get()) current_interp() = nullptr;
    }
    force_stop();
    drop_lab_world();
    // The force-feedback bank uninstalled and deleted: joins with the force-feedback issue.
    release_menus();
    if (current) {
        current_engine = nullptr;
        qutil::set_freed_object_watch(nullptr);
        qtwod::set_screen_keeps_drawing(true);
        if (qtwod::message_alert() == platform_.alert) qtwod::set_message_alert(nullptr);
        set_clock_source(nullptr);
        qcls::set_frame_step_source(nullptr);
        qmod::set_frame_counter_source(nullptr);
        install_scene_sounds(false);
        qsnd::music_setup(nullptr, nullptr, std::string());
        set_rumble_on({});
        qsnd::sound_device().instance_released = nullptr;
        options_hooks_install(nullptr);
        wire_engine(nullptr);
        install_program_pilot_hooks(nullptr);
        fmv_host_install(nullptr);
        set_mount_location_lookup(nullptr);
        // The mission starts reach this facade: they go with it.
        mods_edit_mission_start() = nullptr;
        mods_play_mission_start() = nullptr;
        // The saved games' section registry ends with the engine's modules.
        qsave::shutdown();
        // View hooks uninstalled: joins with the view issue.
    }
    // Only while the lock callbacks are still this facade's.
    install_video_callbacks(false);
    if (current && message_table_ != nullptr && qloc::current_table() == message_table_.get())
        qloc::install_table(nullptr);
    if (reports_installed_) qerr::set_handler(nullptr);
    // The game-file callbacks removed when no facade is current: joins with the game-file issue.
}

// ---- GameEngine: the operations it carries out.

std::int64_t GameEngine::unported(const char* name, qgame::UnportedArgs args) {
    return log_.record(name, args);
}

void GameEngine::time_step() {
    movie_music_check();
    game_clock_tick();
    // The scene's action callbacks run once a pass.
    qcls::actions_run();
    // The frame step and game time go to the modules' frame records.
    set_frame_step(game_clock.step, game_clock.game_time);
}

// Nothing is left to do once the devices are back.
void GameEngine::on_activate_late() {}

void GameEngine::save_registry_start() {
    qsave::init();
    // Every saved game records the MODS campaign or the mods it was made with, first of all sections.
    register_mods_section();
}

void GameEngine::net_reach(NetReach* reach) {
    if (reach == nullptr) return;
    *reach = platform_.net_reach ? platform_.net_reach() : NetReach{1, "", "", 0};
}

void GameEngine::net_port_mapping(bool on) {
    if (platform_.open_port) platform_.open_port(on);
}

void GameEngine::set_clipboard(const char* text) {
    if (platform_.copy_text && text != nullptr) platform_.copy_text(text);
}

std::uint32_t GameEngine::old_read32(std::uint32_t address) {
    if (address >= kOldPilotGameOffset) {
        if (PilotFile* pilot = object_for_handle<PilotFile>(address - kOldPilotGameOffset)) {
            return pilot->current != nullptr ? handle_for(pilot->current) : kNoHandle;
        }
    }
    return Engine::old_read32(address);
}

std::uint32_t GameEngine::old_read8(std::uint32_t address) {
    // The sensors' live event flag, while the sensors are wired.
    if (address == kOldSensorEventFlag) {
        if (auto* flag = sensor_calls().event_flag) return flag();
    }
    return old_globals_.old_read8(address);
}

// Slot 382: the sensors' contact update of the mission step.
void GameEngine::sensors_step() {
    if (auto* update = sensor_calls().update) update();
}

// Slot 376: the sensors' order pass.
float GameEngine::sensors_sort() {
    if (auto* order = sensor_calls().order) order();
    return 0.0f;
}

void GameEngine::old_write8(std::uint32_t address, std::uint32_t value) {
    old_globals_.old_write8(address, value);
}

// ---- GameEngine: application, network, world and pilot services.

// Slot 85: a pop of the top state, queued; nothing without an application.
void GameEngine::pop_state(std::int32_t value) {
    if (qgame::App* app = qgame::App::instance()) (void)app->pop_state(value);
}

// Slot 118: a new instance of the game's interpreter, made the current one.
std::uint32_t GameEngine::new_interpreter() {
    auto interp = std::make_unique<qint::Interp>();
    create_game_interp(*interp);
    qint::Interp* const made = interp.get();
    interpreters_.push_back(std::move(interp));
    current_interp() = made;
    return handle_for(made);
}

// Slot 119: a handle that names no instance changes nothing.
void GameEngine::delete_interpreter(std::uint32_t handle) {
    qint::Interp* const interp = object_for_handle<qint::Interp>(handle);
    if (interp == nullptr) return;
    if (current_interp() == interp) current_interp() = nullptr;
    if (console_ != nullptr && console_->interpreter == interp) close_console();
    drop_handle(interp);
    // Its open archive closes with it.
    std::erase_if(interpreters_,
                  [interp](const std::unique_ptr<qint::Interp>& p) { return p.get() == interp; });
}

// Slot 350.
std::int32_t GameEngine::net_local_player() {
    return static_cast<std::int32_t>(net_local_player_id());
}

// Slot 351: an empty text for an id that names no player.
const char* GameEngine::net_player_name(std::int32_t id) {
    const char* name = korv3::net_player_name(static_cast<std::uint32_t>(id));
    return name != nullptr ? name : "";
}

// Slot 440.
bool GameEngine::net_session_up() {
    return korv3::net_session_up();
}

// Slot 599: the running mission's clock in seconds.
float GameEngine::slot_599() {
    return mission_state().clock;
}

// Slot 381.
const char* GameEngine::world_name(std::int32_t index) {
    return korv3::world_name(index);
}

// Slot 353: null for a mech without a definition.
qrdr::Node* GameEngine::mech_definition_record(std::int32_t index) {
    const MechDefinition* definition = mech_definition(index);
    return definition != nullptr ? definition->tree : nullptr;
}

// Slots 403 and 404: the scene's frame counter.
std::int32_t GameEngine::frame_counter() {
    return static_cast<std::int32_t>(qcls::class_state().frame_counter);
}
void GameEngine::reset_frame_counter() {
    qcls::class_state().frame_counter = 0;
}

// Slot 620: the current pilot's file; nothing while no pilot is chosen.
void GameEngine::save_pilot() {
    if (PilotFile* pilot = current_pilot()) (void)pilot->save();
}

// ---- GameEngine: screen, canvas, input and sound operations of the start-up and finish.

// Slot 174: the renderer manages its own texture memory, so the old check always sees plenty.
bool GameEngine::unload_mission(std::int32_t value) {
    const bool unloaded = korv3::unload_mission(mission_state(), value != 0);
    report_stale_handles("the mission unload");
    // The mission's valves go with it, however it is left (the debriefing's
    // CONTINUE, a retry, a failed load): the next mission's valves of the same
    // names are made afresh from its own files.
    if (const auto release = mission_entity_calls().release_valves; release != nullptr) release();
    // So do the HUDs of its vehicles, which are known by the vehicles'
    // addresses: a vehicle of the next mission made at a freed one's address
    // found that one's HUD, whose weapon lines named freed weapons.
    if (const auto forget = mission_entity_calls().forget_vehicle_huds; unloaded && forget != nullptr) forget();
    return unloaded;
}

bool GameEngine::read_mission_maps(const char* file) {
    return load_mission_maps(file);
}

void GameEngine::free_mission_maps() {
    clear_mission_maps();
}

std::int32_t GameEngine::replay_mission() {
    return mission_replay() ? 1 : 0;
}

bool GameEngine::texture_memory_size(std::int32_t, std::int32_t* size) {
    // Differs from the old game: a null output is not written through.
    if (size != nullptr) *size = kTextureMemory;
    return true;
}

// Slot 194: the window leaves the mode that set_render_mode chose.
void GameEngine::clear_window_mode() {
    window_mode_set_ = false;
}

// Slot 212.
void GameEngine::release_mech_library() {
    mechlib_release();
}

void GameEngine::clear_canvas() {
    qtwod::draw_list::screen_cleared();
    if (!frame_unseen_) std::fill(canvas_.begin(), canvas_.end(), std::uint16_t{0});
}

// Slot 318: stops the track when music plays.
void GameEngine::music_stop() {
    qsnd::music_stop();
}

// ---- GameEngine: options, window, texts and library services of the start-up and finish.

// Slots 19 to 25 and 32: the options module's settings as they stand.
std::int32_t GameEngine::hw_card_flag() {
    return engine_options::hw_card_flag();
}
std::int32_t GameEngine::hw_card_dev() {
    return engine_options::hw_card_dev();
}
void GameEngine::set_hw_card_flag(std::int32_t v) {
    engine_options::set_hw_card_flag(v);
}
void GameEngine::set_hw_card_dev(std::int32_t v) {
    engine_options::set_hw_card_dev(v);
}
std::int32_t GameEngine::vmode() {
    return engine_options::vmode();
}
void GameEngine::set_vmode(std::int32_t mode) {
    engine_options::set_vmode(mode);
}
std::int32_t GameEngine::gfx_flags() {
    return engine_options::gfx_flags();
}
std::int32_t GameEngine::window_record_height() {
    return engine_options::window_record_height();
}

// Slot 33.
void GameEngine::set_use_joystick(bool on) {
    engine_options::set_use_joystick(on);
}

// Slot 34: answers the game options word with the new "FastMenu".
std::int32_t GameEngine::set_fast_menu(bool on) {
    return engine_options::set_fast_menu(on);
}

// Slot 39.
void GameEngine::apply_game_options() {
    engine_options::apply_game_options();
}

// Slot 87: the same as the options hooks' effects detail.
void GameEngine::set_effects_detail(std::int32_t level) {
    engine_options::set_effects_detail(level);
}

// Slot 88: the reader options are the old reader's and are not needed by the rebuilt one.
bool GameEngine::read_detail_settings(const char* file_name, const void*) {
    return engine_options::read_detail_settings(file_name);
}

// Slot 133: the registry restarts with the three key parts, the fixed description of a
// machine with the run's memory and the facade's capability mask; the run's settings file
// becomes its store.
void GameEngine::settings_start(const char* a, const char* b, const char* c) {
    engine_options::settings_start(a, b, c, platform_.memory_mib, kCapabilityMask, platform_.settings);
}

// Slot 200: the settings are written at the end of the run.
void GameEngine::save_settings() {
    if (!engine_options::save_settings() && platform_.settings != nullptr)
        std::printf("kv3: the settings could not be written\n");
}

// Slot 201.
void GameEngine::settings_stop() {
    engine_options::settings_stop();
}

// Slots 136 and 137: the reader's archive list.
void GameEngine::archives_reset() {
    qrdr::archives_reset();
}
void GameEngine::archive_open(const char* path, bool primary) {
    // The old open gave no answer; a failed open leaves the list as it was.
    const char* refusal = nullptr;
    if (qrdr::archive_open(path, primary, &refusal) || path == nullptr) return;
    // Differs from the old game: the archive that does not open is named once, with why, so that a
    // damaged or unreadable file does not show only as the data it should have held being missing.
    const std::string found = find_game_file(path);
    const std::string line =
        refusal == nullptr || std::string_view(refusal) == qutl::kArchiveNotOpened || found.empty()
            ? why_not_readable(path)
            : found + " " + refusal;
    std::printf("kv3: %s\n", line.c_str());
}

// Slot 193: every archive but the primary one closes. The rebuilt reader keeps no loose-file
// flag or list of loose paths, so there is nothing else to clear.
void GameEngine::archives_close_all() {
    qrdr::archives_close(false);
}

// ---- Window, texts and library services.

// Slot 99: the platform window shows itself as the old one did; its show takes none of the three values.
void GameEngine::show_window(std::int32_t, std::int32_t, std::int32_t) {
    if (platform_.window != nullptr) platform_.window->show();
}

// Slot 101.
std::int32_t GameEngine::show_alert(std::int32_t, const char* text, const char* title, std::int32_t flags) {
    if (platform_.alert == nullptr) return 1;
    return platform_.alert->ask(text ? text : "", title ? title : "", flags);
}

// Slot 111.
void GameEngine::print(const char* format, const char* value) {
    if (format == nullptr) return;
    if (value == nullptr) {
        std::fputs(format, stdout);
        return;
    }
    // Differs from the old game: the format is not handed to printf, so a conversion other than
    // the one "%s" the value fills cannot read arguments that were never passed.
    std::string out;
    bool used = false;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !used) {
            out += value;
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    std::fputs(out.c_str(), stdout);
}

// Slot 117.
std::int32_t GameEngine::capabilities(std::int32_t mask) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(mask) & capability_mask_);
}

// Slot 122.
std::uint32_t GameEngine::open_window() {
    constexpr std::uint32_t kNoWindowNumber = 0x20000;
    window_number_ = kNoWindowNumber;
    if (platform_.window != nullptr) {
        window_number_ =
            platform_.window->create(std::string(), static_cast<std::int32_t>(platform_.window_width),
                                     static_cast<std::int32_t>(platform_.window_height));
    }
    return window_number_;
}

// Slot 124.
void GameEngine::set_window_title(const char* text) {
    if (platform_.window != nullptr) platform_.window->set_title(text ? text : "");
}

// Slot 126: through the installed text lookup.
const char* GameEngine::text_of_id(std::int32_t text_id) {
    const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
    const char* text = lookup != nullptr ? lookup(text_id) : nullptr;
    return text != nullptr ? text : "";
}

// Slot 114: the game text table, read from the old message library as a file.
bool GameEngine::open_message_table(const char* path) {
    auto table = std::make_unique<qloc::TextTable>();
    const auto read = [&table](const char* name) {
        const std::string found = find_game_file(name != nullptr ? name : "");
        return !found.empty() && qloc::read_message_dll(found.c_str(), *table);
    };
    bool read_one = read(path);
    if (!read_one) {
        *table = qloc::TextTable{};
        read_one = read("Korv3Msg.dll");
    }
    if (!read_one) {
        if (platform_.alert != nullptr) {
            constexpr std::int32_t kBoxStop = 16;
            platform_.alert->ask(
                std::string("Cannot read ") + (path != nullptr ? path : "") + " from the game folder.",
                "Korvash 3", kBoxStop);
        }
        exit_process(1);
        return false;
    }
    // The mounted mods' texts over the game's; the game's own folders are always
    // mounted, so only the mod folders tell whether there is anything to read.
    if (mod_strings && !mount_list().mod_folders.empty()) {
        for (const std::string& line : mod_strings(*table)) std::printf("kv3: %s\n", line.c_str());
    }
    message_table_ = std::move(table);
    qloc::install_table(message_table_.get());
    return true;
}

// Slot 103.
void GameEngine::exit_process(std::int32_t status) {
    if (exit_hook) {
        exit_hook(status);
        return;
    }
    std::fflush(nullptr);
    std::exit(status);
}

namespace {

void report_line(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    std::fprintf(stderr, "kv3: report %#x %s:%d %s\n", kind, source != nullptr ? source : "", line,
                 message != nullptr ? message : "");
}

}  // namespace

// Slot 125: the engine modules' error reports go to the log; no error file is written.
void GameEngine::report_to_log() {
    qerr::set_handler(&report_line);
    reports_installed_ = true;
}

// Slot 145: only the game's own "qbd" folder holds the 2D images.
void GameEngine::mount_archive(const char* name) {
    if (name != nullptr && std::string(name) == "qbd") {
        qtwod::current_host()->add_image_path(name);
        return;
    }
    qgame::Report<void>{this, "0x00516f50"}(name);
}

// Slot 158.
void GameEngine::add_image_archive(std::int32_t value, bool flag) {
    (void)qimg::add_image_archive(true);
    if (flag) qgame::Report<void>{this, "0x00519e50"}(value);
}

// Slot 171: the video is opened with the window; the canvas takes the "Display"
// record's size and the frame the "Render" record's.
void GameEngine::set_render_mode(std::int32_t hardware, std::int32_t) {
    old_write32(kOldHardware3dSwitch, hardware != 0 ? 1 : 0);
    // The mech library's reader builds its models' triangle strips only while this is 1.
    *qmod::hardware_3d_switch() = hardware != 0 ? 1 : 0;
    if (hardware == 0) qgame::Report<void>{this, "0x00579c60 software"}();
    window_mode_set_ = true;
    std::int32_t canvas_width = 0;
    std::int32_t canvas_height = 0;
    engine_options::display_size(canvas_width, canvas_height);
    if (canvas_width <= 0 || canvas_height <= 0) {
        canvas_width = static_cast<std::int32_t>(kCanvasWidth);
        canvas_height = static_cast<std::int32_t>(kCanvasHeight);
    }
    std::int32_t frame_width = 0;
    std::int32_t frame_height = 0;
    engine_options::render_size(frame_width, frame_height);
    set_canvas(canvas_width, canvas_height, frame_width, frame_height);
}

// ---- Sound.

// Slot 150: the sound module's device record, then its start.
std::int32_t GameEngine::sound_start(std::int32_t window, std::int32_t, std::int32_t) {
    qsnd::SoundDevice& device = qsnd::sound_device();
    device.output = platform_.sound;
    // Only these two names are answered, spelled exactly so.
    device.setting = [](const char* name) -> void* {
        if (name == nullptr) return nullptr;
        const std::string n(name);
        if (n != "SoundLOD" && n != "SoundVolume") return nullptr;
        return engine_options::setting_value(name);
    };
    // Opening the music looks for the files of tracks 1 to 99 and keeps the named track groups.
    device.cd_tracks = [](const qrdr::Node* tracks) { (void)qsnd::music_open(qsnd::read_cd_tracks(tracks)); };
    device.shutdown = [](qsnd::ExtrasFreer) { qsnd::music_close(); };
    // A released instance (a sound's copy or a group's play) drops whatever
    // handle the game held of it.
    device.instance_released = [this](qsnd::InstanceHead* instance) {
        drop_handle(instance);
        // Differs from the old game: the mech sounds' table kept a freed instance and used it later.
        mech_sounds_forget(instance);
    };
    return qsnd::init(static_cast<std::uint32_t>(window));
}

// Slot 154: the start switches the quality archives on.
void GameEngine::set_sound_value(std::int32_t value) {
    (void)qsnd::set_use_archives(value);
}

}  // namespace korv3
