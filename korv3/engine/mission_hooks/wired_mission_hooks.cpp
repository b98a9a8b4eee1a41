#include "korv3/engine/mission_hooks/wired_mission_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qgame/hook_form.h"
#include "draxel/qin/command_map.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/scroll.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/node_draw.h"
#include "draxel/qreader/entries.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qutil/fill_by_hand.h"
#include "draxel/qvideo/output.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/mission/mission_waynet.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/world_hooks/world_load_hooks.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/call_lists.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/load_watchdog.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/mods/mount/saved_mods.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "upgrades/editor/editor.h"

namespace korv3 {
namespace {

// A mission entity call answers for its hook when the program has wired it;
// the hook set's own body answers otherwise.
template <class Call, class Own>
void wired_or(Call call, Own own) {
    if (call != nullptr)
        call();
    else
        own();
}

// The old mech record's motion state number.
constexpr std::int32_t kMotionStateOffset = 0x578;
constexpr std::int32_t kDeadMechState = 10;
// The old entity record's word naming its driver part, which the HUD of the
// entity hangs on.
constexpr std::int32_t kHudOwnerOffset = 1668;
// The longest report text: 511 characters and the terminating NUL.
constexpr std::size_t kReportTextMax = 511;

// The old globals the mission code reads and writes.
constexpr std::uint32_t kOldHoles = 0x006061cc;
constexpr std::uint32_t kOldCameraRecord = 0x005f4c8c;
constexpr std::uint32_t kOldWorldRecord = 0x00608c84;
constexpr std::uint32_t kOldStealth = 0x00609a2c;
constexpr char kMotionArchive[] = "qbd/motion.qbd";

}  // namespace

std::string fill_report_text(const char* format, const char* argument) {
    // Only "%s" takes the argument and "%%" gives a percent sign: a format
    // asking for anything else has it printed as it stands, never read from an
    // argument that is not there.
    return qutil::fill_by_hand(format, {argument}, std::nullopt, kReportTextMax);
}

namespace {

// The mission module's hooks while an engine is wired. Its reports go to the
// wired engine's report of old routines; the operations the mission code needs
// carried out are overridden as their areas are ported.
class WiredMissionHooks final : public WorldLoadHooks {
public:
    WiredMissionHooks()
        : start_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count()) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return engine != nullptr ? engine->unported(name, args) : 0;
    }

    // The mission's own commands (the exit and its second command) reach the
    // mission's command handler with their code; a binding to any other old
    // handler is reported.
    void bind_command(std::int32_t command, std::int32_t handler) override {
        if (handler == kMissionCommandHandler) {
            (void)qin::command_bind(command, &mission_command);
            return;
        }
        MissionHooks::bind_command(command, handler);
    }
    static std::int64_t mission_command(std::int32_t command, std::int64_t, std::int64_t, std::int64_t) {
        mission_on_command(command);
        return 0;
    }

    // The mission set-up's defaults for the call-table entries still empty;
    // they only make sense while an engine is linked.
    void fill_default_calls() override {
        if (engine != nullptr) korv3::fill_default_calls();
    }

    // The world's unload releases the mech library, whose close frees the loaded
    // mech definitions: the next world reads them again.
    void release_mech_library() override { mechlib_release(); }
    // The mission's end: the ambient sound stopped, the control sources'
    // lists freed.
    void reset_sound() override { qsnd::ambient_stop(1); }
    void release_controls() override { control_lists_free(); }

    // The load's progress and step lines go to the briefing screen shown while it loads; a
    // progress of exactly 0 starts the load's clock, and each step is logged with the
    // milliseconds since then.
    void load_progress(float fraction) override {
        if (fraction == 0.0f) load_start_ns = now_ns();
        (void)set_load_progress(fraction);
    }
    void load_step(const char* text) override {
        print_load_step(text);
        load_watchdog_label(text);
        if (text == nullptr || *text == '\0') return;
        std::printf("kv3: load: %s (%lld ms)\n", text,
                    static_cast<long long>((now_ns() - load_start_ns) / 1000000));
        std::fflush(stdout);
    }
    static std::int64_t now_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // ---- The mission's entities: the animation owner links and the turret registry of the
    // modules above the engine (mission_entity_calls).
    void scan_entities() override {
        wired_or(mission_entity_calls().scan_entities, [this] { MissionHooks::scan_entities(); });
    }
    // The unload's first release: the squad command menu is reset, the
    // editor closes and its edited nets end while the mission's nets they
    // stand for still exist; the AI's inside/outside sets go.
    void release_mission_lists() override {
        if (const auto end = mission_entity_calls().squad_menu_end; end != nullptr) end();
        editor_mission_end();
        if (const auto free = mission_entity_calls().inout_nets_free; free != nullptr) free();
        if (const auto clear = mission_entity_calls().clear_owner_links; clear != nullptr) return clear();
        MissionHooks::release_mission_lists();
    }
    void release_entity_lists() override {
        wired_or(mission_entity_calls().free_owner_links, [this] { MissionHooks::release_entity_lists(); });
    }
    void build_turrets(const char* file, std::int32_t value) override {
        if (const auto build = mission_entity_calls().build_turrets; build != nullptr)
            return build(file, value);
        MissionHooks::build_turrets(file, value);
    }
    // A known waynet (the mission's own), a mech (the player's, once the
    // player references let go of it), a turret or a registered vehicle (the
    // stealth vehicle among them) is freed by its module, the handles with
    // it; any other object is reported.
    void release_entity(std::int32_t handle) override {
        const MissionEntityCalls& calls = mission_entity_calls();
        const auto key = static_cast<std::uint32_t>(handle);
        const auto unload = vehicle_unit_calls().unload_waynet;
        Waynet* waynet = engine != nullptr ? engine->object_for_handle<Waynet>(static_cast<ObjectHandle>(handle))
                                           : nullptr;
        if (waynet != nullptr && unload != nullptr && unload(waynet)) {
            engine->drop_all_handles(waynet);
            return;
        }
        if (engine != nullptr && free_mech(engine->object_for_handle<VehicleRecord>(key))) return;
        if (calls.release_turret != nullptr && calls.release_turret(key)) return;
        if (calls.free_vehicle != nullptr && calls.free_vehicle(key)) return;
        MissionHooks::release_entity(handle);
    }
    void release_entity_facts() override {
        wired_or(mission_entity_calls().turrets_mission_end,
                 [this] { MissionHooks::release_entity_facts(); });
    }

    // The mission's end: a fade into the second Win state or the training's
    // state; any other state is the old routine's report.
    void end_transition(std::int32_t state) override {
        const auto address = static_cast<std::uint32_t>(state);
        const bool known = address == static_cast<std::uint32_t>(kWinState) ||
                           address == static_cast<std::uint32_t>(kTrainingState);
        if (known && engine != nullptr && engine->fade_to_fixed_state && engine->fade_to_fixed_state(address, GameEngine::FadeValues{}))
            return;
        MissionHooks::end_transition(state);
    }
    // The mission's running time is the clock of every mech timer and of the objectives.
    void set_clock(float seconds) override { mech_player_refs().clock = seconds; }
    void create_valves() override {
        wired_or(mission_entity_calls().create_valves, [this] { MissionHooks::create_valves(); });
    }
    // The delayed updates wait on the mission clock, which the mission's step has advanced.
    void step_valves(float seconds) override {
        if (const auto step = mission_entity_calls().step_valves; step != nullptr) return step(mission_state().clock);
        MissionHooks::step_valves(seconds);
    }

    // A mission load sets up the squad command menu first, switches every
    // cheat off, makes the deploy state afresh, reads the world's
    // inside/outside sets and resets the weapons' per-mission state.
    void reset_mission_modules() override {
        const MissionEntityCalls& calls = mission_entity_calls();
        if (calls.squad_menu_start != nullptr) calls.squad_menu_start();
        cheat_toggles_clear();
        if (calls.deploy_state_reset != nullptr) calls.deploy_state_reset();
        if (calls.inout_nets_load != nullptr) calls.inout_nets_load();
        // Only the weapons' per-mission state: the definitions the world's
        // load read just before stay (the weapons module's full reset is the
        // facade's module start).
        reset_weapon_ready_times();
    }

    // The engine's in-game commands join the command map at each mission set-up.
    void game_commands_register() override { korv3::game_commands_register(); }

    // Differs from the old game: mines outlived their mission, so an earlier
    // mission's mines could explode in the next; the list, weapon and radius
    // are cleared whenever a mission loads or unloads.
    void load_landmines(std::int32_t, const char* file, const char* block) override {
        landmines_clear();
        landmines_load(file, block, block);
    }
    // A failed load unloads through the facade, as every other way out of a mission does.
    void unload_mission(std::int32_t full) override {
        if (engine == nullptr) return MissionHooks::unload_mission(full);
        (void)engine->unload_mission(full);
        landmines_clear();
    }

    // Before a world is read: the scene's nodes, then its models, materials and
    // drawing, with the scene, camera draw and camera tables filled again.
    void reset_scene() override { mission_scene_reset(); }
    void reset_models() override { mission_models_reset(); }

    // The world's environment and parameters (mission_world.cpp).
    void read_world_params(const char* file, const char* block) override {
        fill_world_env_game(engine);
        mission_world_params_read(mission_state().world_params, file, block);
    }

    // The running mission's objectives (mission_objectives.cpp).
    void load_objectives(const char* file, const char* block, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t) override {
        mission_load_objectives(engine, file, block);
    }
    bool update_group(std::int32_t group) override { return mission_update_group(engine, group); }
    std::int32_t group_met(std::int32_t group) override { return mission_group_met(engine, group); }
    bool test_group(std::int32_t group) override { return mission_test_group(engine, group); }
    bool met_groups_visible(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return mission_met_groups_visible();
    }
    void clear_objectives(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        mission_clear_objectives(engine);
    }
    void add_destroy_all(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        mission_add_destroy_all(engine);
    }
    void load_training_objectives(const char* file, const char* block, std::int32_t a, std::int32_t b,
                                  std::int32_t c, std::int32_t d, std::int32_t e) override {
        if (training_game_current()) {
            mission_load_training_objectives(engine, file, block);
        } else {
            MissionHooks::load_training_objectives(file, block, a, b, c, d, e);
        }
    }
    std::int32_t training_active(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return mission_training_active() ? 1 : 0;
    }
    bool training_next_set(std::int32_t flag) override { return mission_training_next_set(engine, flag != 0); }

    // The field base's stations and the station call reach the vehicle unit's waynets; without
    // its entries they report.
    void bind_mp_waynet(std::int32_t waynet) override {
        if (!mission_place_stations(engine, waynet)) MissionHooks::bind_mp_waynet(waynet);
    }
    void step_waynet(std::int32_t waynet, float seconds, std::int32_t entity) override {
        if (!mission_station_call(engine, waynet, entity)) MissionHooks::step_waynet(waynet, seconds, entity);
    }
    // The field bases' dock sequence runs with the mission step; the unload
    // ends a call under way.
    void step_field_bases(float seconds) override {
        const auto step = vehicle_unit_calls().field_bases_step;
        if (step == nullptr) return MissionHooks::step_field_bases(seconds);
        step(seconds);
    }
    void release_field_bases(std::int32_t value) override {
        const auto done = vehicle_unit_calls().field_base_call_done;
        if (done == nullptr) return MissionHooks::release_field_bases(value);
        done();
    }

    // ---- The player: its node, the gravity and the records' vehicles when the
    // mission loads; the node goes with the mission's sensor entities; the
    // later waves of Instant Action.
    // The player module lives above the engine: its entries do the work.
    void create_player(std::uint8_t flag) override {
        if (const auto create = mission_entity_calls().create_player; create != nullptr) (void)create(flag != 0);
    }
    // The unload empties the sensed entities' list from its head: each entity
    // is freed by the first module that knows it (the turrets, the mechs, the
    // vehicles); one that none frees but the AI's lookup knows (the squad
    // menu's command marker, which its menu keeps) is left to its owner; any
    // other is reported. Each leaves the list with every copy of its handle,
    // so none is freed twice. Then the player's node goes.
    void release_sensor_entities() override {
        if (std::vector<std::uint32_t>* list = command_target_env().sensor_entities) {
            const auto known = mission_entity_calls().entity_known;
            while (!list->empty()) {
                const std::uint32_t handle = list->front();
                if (!free_sensed_entity(handle) && (known == nullptr || !known(handle)))
                    (void)qgame::Report<void>{this, "entity vt+0x0"}(handle, 1u);
                std::erase(*list, handle);
            }
        }
        if (const auto release = mission_entity_calls().release_player_node; release != nullptr) release();
    }
    bool free_sensed_entity(std::uint32_t handle) {
        const MissionEntityCalls& calls = mission_entity_calls();
        if (calls.release_turret != nullptr && calls.release_turret(handle)) return true;
        if (engine != nullptr && free_mech(engine->object_for_handle<VehicleRecord>(handle))) return true;
        return calls.free_vehicle != nullptr && calls.free_vehicle(handle);
    }
    void instant_action(std::uint8_t flag) override {
        if (const auto place = mission_entity_calls().instant_action; place != nullptr) (void)place(flag != 0);
    }
    // The view's window object: the record keeps the window node's handle,
    // after the old routine is reported.
    std::int32_t bind_window(std::int32_t record, std::int32_t window_node) override {
        MissionHooks::bind_window(record, window_node);
        if (engine != nullptr) engine->old_write32(static_cast<std::uint32_t>(record + 4), static_cast<std::uint32_t>(window_node));
        return record;
    }
    // The window, display and camera the mission shows take the settings'
    // render and display rectangles and the render's shape.
    void set_current_window(std::int32_t node) override { set_render_handle(node); }
    void set_current_display(std::int32_t node) override { set_display_handle(node); }
    void set_current_camera(std::int32_t node) override { set_camera_handle(node); }
    // The render rectangle's left, top, right and bottom.
    ScreenRecord screen_rect() override {
        const ScreenRect& r = render_rect();
        return ScreenRecord{r.x0, r.y0, r.x1, r.y1};
    }
    // A window node's size (the 3D output's viewport too) and origin.
    void set_window_size(std::int32_t node, std::int32_t width, std::int32_t height) override {
        if (qcls::Node* window = node_of(node)) (void)qcls::window_set_resolution(window, width, height);
        if (engine != nullptr && engine->platform().render3d != nullptr)
            engine->platform().render3d->set_viewport(0, 0, width, height);
    }
    void set_window_origin(std::int32_t node, std::int32_t x, std::int32_t y) override {
        if (qcls::Node* window = node_of(node)) (void)qcls::window_set_origin(window, x, y);
    }

    // The camera control over the mission's camera node; the unload drops it.
    std::int32_t bind_camera(std::int32_t record, std::int32_t camera_node, std::int32_t, std::int32_t) override {
        if (const auto bind = mission_entity_calls().bind_camera; bind != nullptr) bind(node_of(camera_node));
        return record;
    }
    // The unload's view goes back to the camera's first mode before the control stops.
    void reset_view(std::int32_t) override { korv3::camera_set_mode(0); }
    void release_camera_controller(std::int32_t) override {
        if (const auto release = mission_entity_calls().release_camera; release != nullptr) release();
    }
    // The camera of the handle, else the one the controller drives, stops the
    // motion report the launch turned on: the sound listener no longer follows it.
    void release_camera_node(std::int32_t node) override {
        qcls::Node* camera = node_of(node);
        if (camera == nullptr) {
            const CameraControl* control = camera_control();
            camera = control != nullptr ? control->camera : nullptr;
        }
        if (camera != nullptr) (void)qcls::camera_set_report_motion(camera, 0);
    }

    // Once after a saved game was loaded: how the mods in use differ from the save's.
    const char* compare_save_mods() override {
        static std::string sentence;
        sentence = korv3::compare_save_mods();
        return sentence.c_str();
    }

    // ---- The old fields behind handles: the instant-action record's, a mech's
    // motion state, else the byte store.
    ActionGame* action_game_of(std::int32_t handle) const {
        if (engine == nullptr || handle == 0) return nullptr;
        ActionGame* game = engine_action_game();
        return game != nullptr && engine->handle_for(game) == static_cast<ObjectHandle>(handle) ? game : nullptr;
    }
    std::int32_t ia_game() override {
        ActionGame* game = engine != nullptr ? engine_action_game() : nullptr;
        return game != nullptr ? static_cast<std::int32_t>(engine->handle_for(game)) : 0;
    }
    // The motion state number of the handle's mech (10 once dead); -1 for no mech.
    std::int32_t mech_state_of(std::int32_t handle) const {
        const auto* mech = engine != nullptr ? engine->object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(handle))
                                             : nullptr;
        if (mech == nullptr || mech->type != EntityType::mech) return -1;
        return mech->alive == 0 ? kDeadMechState : static_cast<std::int32_t>(mech->motion_state);
    }
    std::int32_t peek(std::int32_t handle, std::int32_t offset) override {
        if (engine == nullptr) return 0;
        if (ActionGame* game = action_game_of(handle)) {
            if (const std::uint8_t* byte = game->old_byte(offset)) return *byte;
            if (const std::int32_t* word = game->old_word(offset)) return *word;
        }
        if (offset == kMotionStateOffset) {
            if (const std::int32_t state = mech_state_of(handle); state != -1) return state;
        }
        // A vehicle is its own driver part here: hud_of takes the vehicle's
        // handle (a word no one writes, so the mission step's success and
        // failure found no player's HUD to show the objectives on).
        if (offset == kHudOwnerOffset &&
            engine->object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(handle)) != nullptr)
            return handle;
        return static_cast<std::int32_t>(engine->old_read32(static_cast<std::uint32_t>(handle + offset)));
    }
    void poke(std::int32_t handle, std::int32_t offset, std::int32_t value) override {
        if (engine == nullptr) return;
        if (ActionGame* game = action_game_of(handle)) {
            if (std::uint8_t* byte = game->old_byte(offset)) {
                *byte = static_cast<std::uint8_t>(value);
                return;
            }
            if (std::int32_t* word = game->old_word(offset)) {
                *word = value;
                return;
            }
        }
        write_old_word(static_cast<std::uint32_t>(handle + offset), static_cast<std::uint32_t>(value),
                       [this](std::uint32_t a, std::uint32_t v) { engine->old_write8(a, v); });
    }
    void poke8(std::int32_t handle, std::int32_t offset, std::uint8_t value) override {
        if (engine != nullptr) engine->old_write8(static_cast<std::uint32_t>(handle + offset), value);
    }

    // The mission code's error report, its text filled by a formatter that
    // reads no more than the one argument given.
    void report(std::int32_t code, const char*, std::int32_t line, const char* format,
                const char* argument) override {
        const std::string text = fill_report_text(format, argument);
        std::fprintf(stderr, "kv3: report %#x mission.cpp:%d %s\n", static_cast<unsigned>(code), line, text.c_str());
    }

    // ---- The world's stealth vehicle: its controls, the vehicle built from
    // them, and its node's name; the vehicle unit's entries do the work.
    std::int32_t new_stealth_controls(std::int32_t size) override {
        const auto make = vehicle_unit_calls().stealth_controls_new;
        if (make == nullptr) return MissionHooks::new_stealth_controls(size);
        VehicleControls* controls = engine != nullptr ? make() : nullptr;
        return controls != nullptr ? static_cast<std::int32_t>(engine->handle_for(controls)) : 0;
    }
    std::int32_t controls_handle(std::int32_t handle, std::int32_t) override { return handle; }
    std::int32_t new_stealth_entity(std::int32_t record, std::int32_t controls) override {
        const auto set = vehicle_unit_calls().stealth_vehicle_set;
        if (set == nullptr) return MissionHooks::new_stealth_entity(record, controls);
        if (controls == 0 || engine == nullptr) return 0;
        VehicleControls* made = engine->object_for_handle<VehicleControls>(static_cast<ObjectHandle>(controls));
        if (made == nullptr) return 0;
        // The vehicle owns its controls from here on.
        engine->drop_handle(made);
        BasicVehicle* vehicle = set(made);
        return vehicle != nullptr ? static_cast<std::int32_t>(engine->handle_for(vehicle)) : 0;
    }
    void name_entity_node(std::int32_t entity, const char* name) override {
        BasicVehicle* stealth = stealth_vehicle_of(entity);
        if (stealth == nullptr) return MissionHooks::name_entity_node(entity, name);
        if (stealth->node != nullptr && name != nullptr) (void)qcls::node_set_name(stealth->node, name);
    }
    // The stealth vehicle when the handle names it; null for any other handle.
    BasicVehicle* stealth_vehicle_of(std::int32_t handle) const {
        const auto current = vehicle_unit_calls().stealth_vehicle;
        BasicVehicle* stealth = current != nullptr ? current() : nullptr;
        if (handle == 0 || stealth == nullptr || engine == nullptr) return nullptr;
        return engine->object_for_handle<BasicVehicle>(static_cast<ObjectHandle>(handle)) == stealth ? stealth
                                                                                                   : nullptr;
    }

    // ---- The mission's set-up of the field bases, the AI's inside/outside
    // set and the weapons.
    void prepare_field_bases(std::int32_t value) override {
        const auto init = vehicle_unit_calls().field_bases_init;
        if (init == nullptr) return MissionHooks::prepare_field_bases(value);
        init();
    }
    void load_inout_nets() override {
        const auto select = mission_entity_calls().inout_net_select;
        if (select == nullptr) return MissionHooks::load_inout_nets();
        select();
    }
    // The weapon module's hit callbacks are the projectile and shot tables'
    // entries, filled when the engine is wired and kept while it is: a
    // mission has nothing left to set up.
    void prepare_weapon_calls(std::int32_t) override {}
    // Each mech chassis's shared record reads its motions when it is made
    // (mech_data_setup), so the mission's load has none left to read.
    void prepare_mech_data() override {}
    // The projectile module keeps no ground record between shots (each
    // ground probe fills its caller's own), so there is nothing to clear.
    void clear_projectile_ground() override {}
    // The option byte 0x00608e45: start-up clears it and nothing in the game
    // sets it.
    bool option_off_switch() override { return false; }

    // ---- The mission's sounds: found by name, played, asked and stopped by the
    // handles the plays give.
    std::int32_t find_sound(const char* name) override {
        return engine != nullptr ? static_cast<std::int32_t>(engine->find_sound(name)) : 0;
    }
    std::int32_t play_sound(std::int32_t sound, float volume) override {
        drop_ended_sounds();
        if (engine == nullptr) return 0;
        const std::uint32_t playing = engine->play_sound_instance(static_cast<std::uint32_t>(sound), volume);
        if (playing != 0 && std::find(played_sounds.begin(), played_sounds.end(), playing) == played_sounds.end())
            played_sounds.push_back(playing);
        return static_cast<std::int32_t>(playing);
    }
    std::int32_t sound_playing(std::int32_t sound) override {
        drop_ended_sounds();
        qsnd::InstanceHead* playing = playing_sound(sound);
        if (!qsnd::sound_on() || playing == nullptr) return -1;
        return qsnd::is_playing(playing);
    }
    void stop_sound(std::int32_t sound) override {
        if (qsnd::InstanceHead* playing = playing_sound(sound)) (void)qsnd::stop(playing);
        drop_ended_sounds();
    }
    qsnd::InstanceHead* playing_sound(std::int32_t sound) const {
        return engine != nullptr ? engine->object_for_handle<qsnd::InstanceHead>(static_cast<ObjectHandle>(sound))
                                 : nullptr;
    }
    // Differs from the old game: its play handle was the playing copy itself,
    // which the sound module hands to the next play of that sound once this one
    // has ended, so a later stop or question about the ended sound reached
    // whatever played in its copy then. A handle of this slot names nothing
    // once its sound has ended.
    void drop_ended_sounds() {
        std::erase_if(played_sounds, [this](std::uint32_t handle) {
            qsnd::InstanceHead* playing = playing_sound(static_cast<std::int32_t>(handle));
            if (playing != nullptr && qsnd::is_playing(playing) == 1) return false;
            if (playing != nullptr) engine->drop_handle(playing);
            return true;
        });
    }

    // ---- The game's facts and the old program's globals the mission keeps.
    // A saved campaign game is loaded once the menus have launched the pilot's
    // game; any other game kind has nothing to load and answers true.
    bool load_saved_game() override {
        if (engine == nullptr || engine->refresh_flag != 1) return false;
        PilotFile* pilot = current_pilot();
        return pilot != nullptr && pilot->current != nullptr && pilot->current->load_saved_game();
    }
    bool mp_waynet_switch() override { return multiplayer_game_flag(); }
    std::int32_t is_multiplayer() override { return engine_mode() == kModeMultiplayer ? 1 : 0; }
    // The bytes of the old globals 0x00608e41 and 0x00608e4a are cleared at
    // start-up and nothing sets them.
    std::int32_t holes_switch() override { return 0; }
    bool transition_busy() override { return false; }
    // The flag goes to the old program's global and, while the entity module
    // is wired, to the waynet module's byte of it.
    void set_holes(std::uint8_t flag) override {
        old_write8(kOldHoles, flag);
        if (auto* byte = mission_entity_calls().waynet_old_flag) *byte() = flag;
    }
    void scripts_from_archives() override { qint::interp_globals().compiled_scripts = 1; }
    // The camera record is the camera entity the facade's old calls and
    // camera slots act on.
    void set_camera_record(std::int32_t record) override {
        old_write32(kOldCameraRecord, record);
        if (engine != nullptr) engine->camera_entity_address = static_cast<std::uint32_t>(record);
    }
    std::int32_t camera_record() override { return old_read32(kOldCameraRecord); }
    void set_world_record(std::int32_t record) override { old_write32(kOldWorldRecord, record); }
    std::int32_t world_record() override { return old_read32(kOldWorldRecord); }
    void set_stealth(std::int32_t entity) override { old_write32(kOldStealth, entity); }
    std::int32_t stealth() override { return old_read32(kOldStealth); }
    // The player's record: the word at 20 of the record the old global 0x0060861c names.
    std::int32_t player_entity() override {
        const std::int32_t record = old_read32(kOldMissionStartWord);
        return record != 0 ? old_read32(static_cast<std::uint32_t>(record) + kOldGamePlayerWord) : 0;
    }
    void old_write8(std::uint32_t address, std::uint8_t value) {
        if (engine != nullptr) engine->old_write8(address, value);
    }
    void old_write32(std::uint32_t address, std::int32_t value) {
        if (engine != nullptr) engine->old_write32(address, static_cast<std::uint32_t>(value));
    }
    std::int32_t old_read32(std::uint32_t address) const {
        return engine != nullptr ? static_cast<std::int32_t>(engine->old_read32(address)) : 0;
    }

    // ---- The world's script: its symbols are macros of the game's interpreter.
    void define_symbol(const char* name) override {
        if (qint::Interp* interp = current_interp(); interp != nullptr && name != nullptr) qint::define(*interp, name);
    }
    // After a load the always-scrolling textures start a new frame; the unload empties their list.
    void reset_script_objects(std::int32_t flag) override { qint::scroll_frame(flag != 0); }

    // ---- The options the mission asks: the three switches the facade answers
    // too; the HUD's two layout values; the texture memory.
    std::int32_t option_bit_a() override { return engine != nullptr ? engine->invincible() : 0; }
    std::int32_t option_bit_b() override { return engine != nullptr ? engine->infinite_ammo() : 0; }
    std::int32_t option_bit_c() override { return engine != nullptr ? engine->heat_mgmt() : 0; }
    std::int32_t hud_arg_a() override { return engine != nullptr ? engine->slot_29() : 3; }
    std::int32_t hud_arg_b() override { return engine != nullptr ? engine->slot_28() : 2; }
    std::int32_t texture_memory(std::int32_t value, std::int32_t* total, std::int32_t* available) override {
        std::int32_t size = 0;
        const bool known = engine != nullptr && engine->texture_memory_size(value, &size);
        if (total != nullptr) *total = size;
        if (available != nullptr) *available = size;
        return known ? 1 : 0;
    }
    std::int32_t texture_query_refused(std::int32_t) override { return engine != nullptr ? engine->slot_173() : 0; }

    // ---- The texts the load shows: the 3D output's name, the screen mode and
    // the message table's texts.
    const char* driver_name() override {
        platform::Render3D* output = engine != nullptr ? engine->platform().render3d : nullptr;
        const char* name = output != nullptr ? output->driver_name() : nullptr;
        return name != nullptr ? name : "Default";
    }
    const char* screen_mode_text() override {
        static char text[32];
        const std::int32_t width = engine != nullptr ? engine->display_width() : 0;
        const std::int32_t height = engine != nullptr ? engine->display_height() : 0;
        std::snprintf(text, sizeof text, "%d x %d x 16", width, height);
        return text;
    }
    // The version the load's title line shows: the facade's patch version.
    const char* version_text() override { return engine != nullptr ? engine->patch_version_text() : ""; }
    const char* message_text(std::int32_t number) override {
        const char* text = engine != nullptr ? engine->text_of_id(number) : nullptr;
        return text != nullptr ? text : "";
    }

    // ---- The scene's lists: the update pass and the flush of what it marked.
    void update_node_lists() override { scene_lists_pass(nullptr); }
    void flush_node_lists() override { (void)qcls::lists_flush(); }

    // ---- Steps whose old routines did nothing the rebuild keeps.
    void idle_576270(std::int32_t) override {}
    void idle_4e7b00() override {}
    void idle_56f530() override {}
    void idle_4c3240() override {}

    // ---- The mission's old call lists, run empty (engine slot 375 too).
    void clear_entity_list(std::int32_t list) override { call_list_run_at(static_cast<std::uint32_t>(list)); }
    // The sensed entities' list: a handle joins it, or leaves it with every copy.
    void sensor_add(std::int32_t handle) override {
        if (std::vector<std::uint32_t>* list = command_target_env().sensor_entities)
            list->push_back(static_cast<std::uint32_t>(handle));
    }
    void sensor_remove(std::int32_t handle) override {
        if (std::vector<std::uint32_t>* list = command_target_env().sensor_entities)
            std::erase(*list, static_cast<std::uint32_t>(handle));
    }
    // The unload releases the mission maps' pictures (the next mission loads
    // those it shows) and empties the land-mine list.
    std::int32_t release_mission_map(std::int32_t) override {
        release_map_pictures();
        return 0;
    }
    void clear_hit_list() override { landmines_clear(); }
    // The unload puts every material's texture cycle back on its first texture.
    void reset_materials() override { qmod::cycles_restart(true, true); }

    // The keyboard starts the mission with no key held (the facade's body).
    void reset_keyboard() override {
        if (engine != nullptr) engine->flush_keyboard();
    }
    // The mechs' shared sounds are found by name and the motion archive the
    // mechs read their motions from is opened, before the mission's mechs are
    // built.
    // The mech parts' damage constants follow the options' detail byte (the
    // one of option_off_switch) first.
    void prepare_mechs() override {
        set_damage_rules(option_off_switch() ? 1 : 0);
        mech_sounds_load();
        (void)motions_open(kMotionArchive);
    }

    // The HUD's message box, through the HUD module's entries.
    void clear_messages() override {
        if (engine == nullptr || !engine->hud_entries.message_reset) return MissionHooks::clear_messages();
        engine->hud_entries.message_reset();
    }
    void hold_messages(std::uint8_t flag) override {
        if (engine == nullptr || !engine->hud_entries.message_switch) return MissionHooks::hold_messages(flag);
        engine->hud_entries.message_switch(flag != 0);
    }
    // The HUD of the vehicle of the handle, through the HUD module's entry.
    std::int32_t hud_of(std::int32_t vehicle) override {
        if (engine == nullptr || !engine->hud_entries.hud_of) return MissionHooks::hud_of(vehicle);
        return static_cast<std::int32_t>(engine->hud_of(static_cast<std::uint32_t>(vehicle)));
    }

    // ---- The unload's sounds and archives: the facade's bodies.
    std::int32_t playing_sounds() override {
        return engine != nullptr ? static_cast<std::int32_t>(engine->pause_sounds()) : 0;
    }
    void stop_sound_list(std::int32_t list) override {
        if (engine != nullptr) engine->stop_sound_list(static_cast<std::uint32_t>(list));
    }
    void free_sound_list(std::int32_t list) override {
        if (engine != nullptr) engine->free_sound_list(static_cast<std::uint32_t>(list));
    }
    void stop_3d_sounds() override {
        if (engine != nullptr) engine->stop_all_sounds();
    }
    void release_decals() override {
        if (engine != nullptr) engine->release_decals();
    }
    void close_archives() override { qrdr::archives_close(false); }
    void release_sound_bank(const char* name) override {
        if (engine != nullptr) engine->select_sound_set(name);
    }
    // The wreck list goes with the mech module: a wreck still sliding when a
    // world's last mission ended was run on over the nodes the world's unload
    // had freed (a new campaign after the credits crashed in its first mission).
    void release_mech_module() override {
        mechlib_free();
        wreck_list_clear();
    }

    // ---- The mission's targets and the HUD's target icons: the icons with the
    // targets at the load, then the traps; both go at the unload.
    void load_target_icons() override {
        wired_or(mission_entity_calls().load_target_icons, [this] { MissionHooks::load_target_icons(); });
    }
    void setup_targets() override {
        wired_or(mission_entity_calls().load_traps, [this] { MissionHooks::setup_targets(); });
    }
    void release_targets() override {
        wired_or(mission_entity_calls().release_targets, [this] { MissionHooks::release_targets(); });
    }
    void release_target_records() override {
        wired_or(mission_entity_calls().release_target_icons,
                 [this] { MissionHooks::release_target_records(); });
    }

    // ---- The player HUD's objectives panel, named by the HUD's handle plus
    // the panel's old offset: shown for the seconds, or rebuilt.
    static constexpr std::int32_t kObjectivesPanelOffset = 96612;
    void show_objectives(std::int32_t id, float seconds) override {
        const auto show = mission_entity_calls().show_objectives;
        if (show != nullptr && show(static_cast<std::uint32_t>(id - kObjectivesPanelOffset), seconds)) return;
        MissionHooks::show_objectives(id, seconds);
    }
    void refresh_objectives(std::int32_t id) override {
        const auto refresh = mission_entity_calls().refresh_objectives;
        if (refresh != nullptr && refresh(static_cast<std::uint32_t>(id - kObjectivesPanelOffset))) return;
        MissionHooks::refresh_objectives(id);
    }

    // Each material's texture cycle takes one step (Instant Action's next wave).
    void reset_material_cycles() override { qmod::cycles_step(); }

    // ---- A mech's part by its type, and that part's structure set to 0 at its
    // first section, which destroys it (a network game's failure takes the
    // player's torso so).
    std::int32_t mech_part(std::int32_t entity, std::int32_t index) override {
        if (engine == nullptr) return 0;
        const auto* mech = engine->object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(entity));
        MechPart* part = mech != nullptr && mech->type == EntityType::mech ? mech->part(index) : nullptr;
        return part != nullptr ? static_cast<std::int32_t>(engine->handle_for(part)) : 0;
    }
    void zero_structure(std::int32_t part) override {
        MechPart* object = engine != nullptr ? engine->object_for_handle<MechPart>(static_cast<ObjectHandle>(part)) : nullptr;
        if (object != nullptr) object->set_structure(0.0f, 0);
    }

    // The scene's deferred-delete switch: a full unload holds it off while the
    // mission's nodes go, then puts the value it read back.
    std::int32_t node_mode() override { return *qcls::lists_active(); }
    void set_node_mode(std::int32_t value) override { *qcls::lists_active() = value; }

    // The unload's player record: a value is the player's entity; 0 lets the
    // player's entity go, the mech module's current vehicle first.
    void clear_player(std::int32_t value) override {
        const std::int32_t record = old_read32(kOldMissionStartWord);
        if (record == 0) return;
        const auto field = static_cast<std::uint32_t>(record) + kOldGamePlayerWord;
        if (value != 0) {
            old_write32(field, value);
            return;
        }
        // The rebuilt vehicle record keeps no value of an attached model
        // record, so nothing is written at the record's offset 128.
        mech_player_refs().mech = nullptr;
        mech_player_refs().vehicle = nullptr;
        old_write32(field, 0);
    }

    // ---- The unload's releases of the modules the mission used.
    void release_map_list() override { mission_map_reset(); }
    // The radar's shot list and its node go with the mission.
    void release_weapons() override { radar_teardown(); }
    // Shots in flight stop.
    // Differs from the old game: it freed the projectile nodes here, which only the weapons file's load builds, so a mission loaded again into the same world (a replay) had none; they stay until the world's unload releases the weapons file.
    void release_shots() override { shots_stop_all(); }
    void clear_waynets() override {
        wired_or(mission_entity_calls().release_field_base_waynet, [this] { MissionHooks::clear_waynets(); });
    }
    void release_waynets() override {
        wired_or(mission_entity_calls().release_waynets, [this] { MissionHooks::release_waynets(); });
    }
    void clear_brain_list() override {
        wired_or(mission_entity_calls().clear_brain_flag, [this] { MissionHooks::clear_brain_list(); });
    }
    void release_ai_nets() override {
        wired_or(mission_entity_calls().clear_nets, [this] { MissionHooks::release_ai_nets(); });
    }
    void release_regions() override {
        wired_or(mission_entity_calls().clear_regions, [this] { MissionHooks::release_regions(); });
    }
    void reset_ai_params() override {
        wired_or(mission_entity_calls().reset_ai_params, [this] { MissionHooks::reset_ai_params(); });
    }
    void release_vehicle_sounds() override { engine_sounds_stop_all(); }
    // The motion archive the load opened is closed; the mechs' motions went
    // with the mech library.
    void release_mech_motions() override { motions_close(); }

    // The handles the mission's plays gave that may still name a playing sound.
    std::vector<std::uint32_t> played_sounds;
    // Taken when the program starts: the mission callbacks measure from it.
    const std::int64_t start_ns;
    // Taken when a load reports its progress 0: the load's step lines measure from it.
    std::int64_t load_start_ns = 0;
};


WiredMissionHooks g_mission_hooks;

}  // namespace

MissionHooks& wired_mission_hooks(GameEngine* engine) {
    // The handles belonged to the engine that goes.
    if (g_mission_hooks.engine != engine) g_mission_hooks.played_sounds.clear();
    g_mission_hooks.engine = engine;
    return g_mission_hooks;
}

bool multiplayer_game_flag() {
    const MultiplayerGame* game = current_net_game();
    return game != nullptr && game->waynet != 0;
}

}  // namespace korv3
