// The facade's mission and world services: the direct start's record, the
// world's preparation and the mission load with its launch, the world id of
// the emulated game object, and the navigation tiles promised around the
// player at a mission's start.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qinterp/interp_console.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/weather.h"
#include "draxel/switches/switches.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_waynet.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/world/weather_effects.h"
#include "korv3/mech/call_lists.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

// Byte offsets inside the emulated game object. prepare_direct_start writes the mission object's
// address at 108 and a zero at 20.
constexpr std::uint32_t kGameMissionField = 108;
constexpr std::uint32_t kGameZeroField = 20;
// Bytes allocated for an emulated object, used both for the game details and for the per-mode
// camera objects. The furthest word written to either here is at offset 16, well inside the block.
constexpr std::uint32_t kEmulatedObjectSize = 256;
constexpr std::int32_t kLabWorld = 6;
constexpr const char* kLoadFailureTitle = "Mission files missing";
constexpr std::int32_t kCoreState = 5;

// The argument array lives on this function's stack, so the range handed to unported is good only
// during the call. The answer is passed back because old_world_id returns it as the world id for
// an address it does not know.
std::int64_t report_address(GameEngine& engine, const char* label, std::uint32_t address) {
    const qgame::UnportedArg parts[] = {qgame::arg(address)};
    return engine.unported(label, qgame::UnportedArgs{parts, parts + 1});
}

// A plain function, so its address can go to chassis_first_config as the callback that turns a
// configuration into a handle. The downcast is unchecked: the engine passed along must really be a
// GameEngine, as it is when call_emulated_object passes this.
std::uint32_t handle_of_config(qgame::Unported* engine, void* config) {
    return static_cast<std::uint32_t>(static_cast<GameEngine*>(engine)->handle_for_any(config));
}

void report_pair(GameEngine& engine, const char* label, std::uint32_t handle, std::int32_t value) {
    const qgame::UnportedArg parts[] = {qgame::arg(handle), qgame::arg(value)};
    (void)engine.unported(label, qgame::UnportedArgs{parts, parts + 2});
}

// The camera object: the camera node of the options' camera handle, which
// the mission's set-up stores.
qcls::Node* camera_object(GameEngine& engine) {
    // Both tests matter to callers: a handle may resolve to no node, or to a node without camera
    // data. slot_392 and the reset call store camera_data of the result as the current camera
    // without testing it again.
    qcls::Node* camera = engine.object_for_handle<qcls::Node>(static_cast<std::uint32_t>(camera_handle()));
    return camera != nullptr && qcls::camera_data(camera) != nullptr ? camera : nullptr;
}

}  // namespace

// Until the player's launch is carried out, the player module puts it into
// GameEngine::launch_player; without it the launch is reported and fails.
bool launch_player(GameEngine& engine) {
    if (engine.launch_player) return engine.launch_player();
    (void)engine.unported("korv3::launch_player", qgame::UnportedArgs{});
    return false;
}

// One tile spans 256 units: 300 gives 75, then 1.17, so tile 1. Both steps round down rather than
// toward zero, so negative coordinates get tiles of their own: -1 gives -0.25, floored to -1, then
// -0.016, floored to tile -1. Plain truncation would put it in tile 0 with the positive side.
std::int32_t nav_tile_of(float coordinate) {
    return static_cast<std::int32_t>(std::floor(std::floor(coordinate * 0.25f) / 64.0f));
}

// The test against zero keeps a null address from matching while no game object address is set. An
// address that is not the game object's is reported, and the report's answer becomes the world id.
std::int32_t GameEngine::old_world_id(std::uint32_t address) {
    if (address != 0 && address == old_game_address_) return armed_request_.world;
    return static_cast<std::int32_t>(report_address(*this, "0x00479420", address));
}

// Answers a call on an emulated object by the byte offset of the entry called. True means the call
// was answered and out is set; false leaves out untouched. Offset 80 is handled first because it
// takes the handle of a mech and gives the same handle back, while the other offsets belong to the
// mission object alone.
bool GameEngine::call_emulated_object(std::uint32_t handle, std::uint32_t offset, std::uint32_t& out) {
    constexpr std::uint32_t kItself = 80;
    if (offset == kItself) {
        if (mech_entity(object_of_any_handle(handle)) == nullptr) return false;
        out = handle;
        return true;
    }
    if (handle == 0 || handle != old_mission_address_) return false;
    switch (offset) {
        case 40:
            out = 0;
            return true;
        case 44:
            out = static_cast<std::uint32_t>(engine_mode());
            return true;
        case 52:
            // The game-details object: made once with the game values; asked
            // again it is answered as it is, unless the refresh flag lets a
            // changed selection of the current game write the values afresh.
            if (game_details_address_ != 0 && !(refresh_flag == 1 && selection_changed())) {
                out = game_details_address_;
                return true;
            }
            // A refresh writes into the block already made, so an address handed out earlier stays
            // good and shows the new values. A new block is allocated when prepare_direct_start
            // has set the address to 0.
            if (game_details_address_ == 0) game_details_address_ = old_address_alloc(kEmulatedObjectSize);
            old_write32(game_details_address_ + 4, static_cast<std::uint32_t>(direct_start_.game_type));
            // Without a name the details name the first configuration of the
            // chassis the game type stands for (0 when it has none).
            old_write32(game_details_address_ + 8,
                        direct_start_.name_handle != 0
                            ? direct_start_.name_handle
                            : chassis_first_config(direct_start_.game_type, this, &handle_of_config));
            old_write32(game_details_address_ + 16, static_cast<std::uint32_t>(direct_start_.flag_value));
            out = game_details_address_;
            return true;
        case 72:
            out = static_cast<std::uint32_t>(campaign_world());
            return true;
        case 76:
            out = static_cast<std::uint32_t>(armed_request_.mission_number);
            return true;
        case 84:
            out = static_cast<std::uint32_t>(armed_request_.world);
            return true;
        default:
            return false;
    }
}

// Records the start that load_mission and the game details later read, then arms the load. The two
// writes into the game object stay last because they use the game and mission addresses as they
// stand after arm_load.
void GameEngine::prepare_direct_start(const DirectStart& start) {
    direct_start_ = start;
    refresh_flag = start.refresh;
    // A new start's game details are made afresh.
    game_details_address_ = 0;
    launch_requested_ = true;
    set_engine_mode(start.engine_mode);
    drop_campaign_game();
    LoadRequest request;
    request.world = start.world;
    request.mission_number = start.mission;
    const std::uint32_t current = old_read32(kOldMissionStartWord);
    // The existing game object is taken over when the start asks for it and the old start word
    // holds an address. This has to happen before arm_load, so that the load is armed with that
    // address in place.
    if (start.keep_game_object && current != 0) old_game_address_ = current;
    arm_load(request);
    old_write32(old_game_address_ + kGameMissionField, old_mission_address_);
    old_write32(old_game_address_ + kGameZeroField, 0);
}

// Prepares the world for the armed request: clears what the previous mission left, sets the reader
// paths, loads the sound banks and then the waynet. An address other than the mission object's is
// reported and changes nothing.
void GameEngine::waynet_names(std::uint32_t address) {
    if (address == 0 || address != old_mission_address_) {
        (void)report_address(*this, "0x00490720", address);
        return;
    }
    // The last mission's world and camera are not this one's.
    qmod::WorldEnv& env = qmod::world_env();
    env.world = nullptr;
    env.camera = nullptr;
    loaded_world() = nullptr;
    MissionState& state = mission_state();
    const std::int32_t world = armed_request_.world;
    const std::int32_t mission = armed_request_.mission_number;
    const std::string name = korv3::world_name(world);
    if (old_game_address_ != 0) {
        state.sound_set_mission = mission;
        set_reader_paths(name.c_str());
    }
    // Four banks are loaded: the two shared ones, the world's own, and the one whose name is the
    // world name followed by the mission block name. World 6 loads none of them. Load results are
    // dropped, so one failed bank stops neither the rest nor the waynet.
    if (world != kLabWorld) {
        for (const std::string& bank : {std::string("common"), std::string("mech"), name,
                                        name + mission_block_name(engine_mode(), mission)})
            (void)load_sound_bank(bank.c_str());
    }
    (void)load_mission_waynet(this, engine_mode(), mission);
}

// Loads the armed mission and, for a direct start that asks for it, launches the player and enters
// the core state. The mission state is reset before the load fills it, and the launch comes after
// the load because it needs a loaded mission.
void GameEngine::load_mission(std::uint32_t address) {
    if (address == 0 || address != old_mission_address_) {
        (void)report_address(*this, "0x00490880", address);
        return;
    }
    report_stale_handles("the mission load");
    mission_load_reset();
    // Differs from the old game: the score's disqualification is the cheats' mark at load, which is
    // what the mission's own hooks reported there.
    take_score_disqualified();
    MissionState& state = mission_state();
    std::string message;
    const bool loaded = run_watched_mission_load(state, quiet, &message, load_watchdog_timing);
    // Differs from the old game: the box is titled by what is missing, not by
    // the title text its other boxes share (a mech's, the salvage question's).
    // An unattended run logs the box's text and ends there as failed.
    if (!loaded && (boxes_allowed || message_box_override || unattended))
        (void)message_box_titled(0, kLoadFailureTitle, message.c_str());
    // The start's camera place: pitched by the negated pitch, turned half
    // round from the heading.
    if (qcls::Node* camera = camera_object(*this);
        launch_requested_ && direct_start_.camera_given && camera) {
        // Half a turn in radians, so a heading of 0 turns the camera by 3.14159265 and its roll
        // stays 0.
        constexpr float kHalfTurn = 3.14159265f;
        const float* at = direct_start_.camera_position;
        (void)qcls::camera_set_rotate(camera, -direct_start_.camera_pitch,
                                      direct_start_.camera_heading + kHalfTurn, 0.0f);
        (void)qcls::camera_set_translate(camera, at[0], at[1], at[2]);
    }
    // A failed load returns here and not earlier, so a given camera place has already been applied
    // by then. Without a requested start, or with one that does not launch after the load, the
    // mission stays loaded and the state is not switched here.
    if (!launch_requested_ || !direct_start_.launch_after_load || !loaded) return;
    // A zero current_map means the load left no map, so one is made by name: world name "x" and
    // mission 3 give "xm3". The buffer holds 31 characters and the terminator; a longer name is
    // cut.
    if (state.current_map == 0) {
        char map_name[32];
        std::snprintf(map_name, sizeof map_name, "%sm%d", korv3::world_name(armed_request_.world),
                      static_cast<int>(armed_request_.mission_number));
        (void)make_mission_map(map_name);
    }
    // Done before the launch, so the handlers are in place when the player's mech is made.
    // Repeating it for a later mission is harmless, as net_handlers_install returns at once after
    // its first run.
    if (engine_mode() == kModeMultiplayer) net_handlers_install();
    MechSnapshot snapshot;
    snapshot.chassis_index = -1;
    // The order of the two tests matters: the player's vehicle is read for the snapshot after the
    // launch has succeeded, and a failed launch skips the snapshot.
    if (!korv3::launch_player(*this) || !mech_snapshot(mech_player_refs().vehicle, &snapshot)) {
        std::fputs("kv3: the launch made no mech\n", stderr);
    } else {
        const char* key = mech_key(snapshot.chassis_index);
        std::fprintf(stderr,
                     "kv3: launched the %s: %d parts, %d weapons, %d heat sinks, %.1f m tall, %.1f m/s\n",
                     key != nullptr ? key : "", static_cast<int>(snapshot.parts),
                     static_cast<int>(snapshot.weapons), static_cast<int>(snapshot.heat_sinks),
                     static_cast<double>(snapshot.height), static_cast<double>(snapshot.top_speed));
    }
    std::fflush(stderr);
    switch_to_state(kCoreState);
}

// The handle can be of two kinds. One that resolves to a mech gives the handle of its root node,
// or kNoHandle without a root; any other is taken as an emulated address, whose word at offset 4
// is the answer. slot_390 and slot_391 split the same way.
std::uint32_t GameEngine::slot_389(std::uint32_t handle) {
    if (VehicleRecord* mech = mech_entity(object_of_any_handle(handle)); mech != nullptr)
        return mech->root != nullptr ? handle_for(mech->root) : kNoHandle;
    return old_read32(handle + 4);
}

void GameEngine::slot_393(std::uint32_t handle, bool on) {
    if (qcls::Node* node = object_for_handle<qcls::Node>(handle); node != nullptr)
        (void)gwNodeSetActive(node, on ? 1 : 0);
}

void GameEngine::slot_394(std::uint32_t handle, bool flag) {
    if (qcls::Node* node = object_for_handle<qcls::Node>(handle); node != nullptr)
        (void)qcls::node_set_intersect(node, flag ? 1 : 0);
}

// The word at offset 20 of the emulated object is the handle of a vehicle. When the vehicle, its
// root or its world position cannot be had, the animation reference keeps its former value instead
// of moving to the origin.
void GameEngine::effects_reference_from(std::uint32_t address) {
    VehicleRecord* entity = object_for_handle<VehicleRecord>(old_read32(address + 20));
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (entity != nullptr && entity->root != nullptr &&
        qcls::node_world_position(entity->root, position) == 0)
        qeff::anim_set_reference(position);
}

// Acts on the player's own vehicle and reports the call for others. The null test is needed
// besides the comparison: with no player vehicle, an unresolved handle would otherwise compare
// equal to it.
void GameEngine::slot_368(std::uint32_t handle, std::int32_t value) {
    const MechPlayerRefs& refs = mech_player_refs();
    VehicleRecord* vehicle = object_for_handle<VehicleRecord>(handle);
    if (vehicle == nullptr || vehicle != refs.vehicle) {
        report_pair(*this, "0x0041ca30", handle, value);
        return;
    }
    set_view_word(vehicle, value);
}

void GameEngine::slot_370(std::uint32_t handle, std::int32_t value) {
    VehicleRecord* vehicle = object_for_handle<VehicleRecord>(handle);
    if (vehicle == nullptr || vehicle != mech_player_refs().vehicle) {
        report_pair(*this, "0x0041cc30", handle, value);
        return;
    }
    if (vehicle->controls != nullptr) vehicle->controls->command(value);
}

// Sets the clip area of weather layer 0 or 1; other indexes are ignored, as the array has two
// entries. The kinds are values asked from the engine at run time, so they are compared in turn,
// and a kind that matches none removes the layer's clip.
void GameEngine::slot_384(std::int32_t index, std::int32_t kind) {
    // The layer keeps pointers: the copies live as long as the layer does.
    static qtwod::Rect areas[2];
    if (index < 0 || index > 1) return;
    const ScreenRect* screen = kind == slot_27()   ? &render_rect()
                               : kind == slot_28() ? &display_rect()
                               : kind == slot_29() ? &window_rect()
                                                   : nullptr;
    if (screen == nullptr) {
        qtwod::weather_set_clip(index, nullptr);
        return;
    }
    // The copy is refreshed before its address is handed over. A repeated call for the same index
    // overwrites the rectangle the layer already points to.
    areas[index] = qtwod::Rect{screen->x0, screen->y0, screen->x1, screen->y1};
    qtwod::weather_set_clip(index, &areas[index]);
}

void GameEngine::slot_375(std::uint32_t address) {
    call_list_run_at(address);
}

// The unseen mark is cleared right after the step, so it covers this one step and does not carry
// over to later weather calls.
void GameEngine::slot_385(float step) {
    // The weather draws its streaks in its step: for a frame whose picture
    // nobody wants it only moves its particles and draws new ones.
    qtwod::set_weather_unseen(picture_unwanted());
    weather_effects_step(step);
    qtwod::set_weather_unseen(false);
}

namespace {

// The game values the world environment asks for, noted when its read starts.
std::int32_t g_env_mode = 0;
std::int32_t g_env_mission = 0;

}  // namespace

void fill_world_env_game(GameEngine* engine) {
    g_env_mode = engine != nullptr ? engine_mode() : 0;
    g_env_mission = engine != nullptr ? engine->armed_request().mission_number : 0;
    qmod::WorldEnv& t = qmod::world_env();
    t.game_mode = [] { return g_env_mode; };
    t.game_variant = [] { return g_env_mission; };
    // The environment holds the weather as the pointer weather_fields_of gives; each later
    // callback turns that pointer back into its effect with weather_effect_of. The two conversions
    // must stay a matching pair.
    t.weather_snow = [](std::int32_t particles) { return weather_fields_of(weather_new_snow(particles)); };
    t.weather_rain = [](std::int32_t particles) { return weather_fields_of(weather_new_rain(particles)); };
    t.weather_ready = [](void* weather) { weather_register(weather_effect_of(weather)); };
    t.weather_release = [](void* weather) { weather_unregister(weather_effect_of(weather)); };
    t.weather_free = [](void* weather) { weather_destroy(weather_effect_of(weather)); };
    // The end of the read shows the overlay with no time limit (-1).
    t.weather_step = [](void* weather, float time) {
        if (WeatherEffect* effect = weather_effect_of(weather); effect != nullptr && effect->overlay != nullptr)
            (void)effect->overlay->show(time);
    };
    t.weather_hide = [](void* weather) {
        if (WeatherEffect* effect = weather_effect_of(weather); effect != nullptr && effect->overlay != nullptr)
            effect->overlay->hide();
    };
    // The camera's pitch and heading, zeros without a camera record.
    t.viewer_angles = [](qmod::Environment*) -> const float* {
        // Static because the caller receives a pointer to it, which must outlive the call; the
        // next call overwrites the values. Zeroing first keeps a missing camera from returning the
        // angles of an earlier one.
        static float angles[2];
        angles[0] = angles[1] = 0.0f;
        GameEngine* facade = wired_engine();
        qcls::Node* camera = facade != nullptr ? camera_object(*facade) : nullptr;
        if (const qcls::CameraData* data = camera != nullptr ? qcls::camera_data(camera) : nullptr) {
            angles[0] = data->world_angles[0];
            angles[1] = data->world_angles[1];
        }
        return angles;
    };
    t.fluctuate_step = [](const float*) -> double {
        GameEngine* facade = wired_engine();
        return facade != nullptr ? static_cast<double>(facade->frame_step()) : 0.0;
    };
}

std::int32_t GameEngine::slot_388(std::uint32_t handle) {
    qcls::Node* camera = camera_object(*this);
    qcls::Node* node = object_for_handle<qcls::Node>(handle);
    // The draw is called even when the camera or the node is missing, and its result is returned
    // as it is. The frame is marked as drawn in 3D when both exist.
    const std::int32_t result = qmod::draw_camera(camera, node, 1);
    if (camera != nullptr && node != nullptr) mark_drawn_3d();
    return result;
}

std::uint32_t GameEngine::slot_390(std::uint32_t handle) {
    if (VehicleRecord* mech = mech_entity(object_of_any_handle(handle)); mech != nullptr) {
        const MechData* data = mech->data;
        return data != nullptr && !data->mounts.empty() && data->mounts.front() != nullptr
                   ? handle_for(data->mounts.front())
                   : kNoHandle;
    }
    // Follows three words through emulated memory: the pointer at 1668 of the object, the pointer
    // at 552 of what that names, and the answer at 4.
    return old_read32(old_read32(old_read32(handle + 1668) + 552) + 4);
}

std::uint32_t GameEngine::slot_391(std::uint32_t handle, std::int32_t offset) {
    constexpr std::int32_t kSecondArm = 920;
    if (VehicleRecord* mech = mech_entity(object_of_any_handle(handle)); mech != nullptr) {
        // For a mech the offset merely selects the arm: 920 means part 3, any other value part 2.
        // For an emulated object the same number is a real byte offset, read further down.
        const MechPart* arm = mech->part(offset == kSecondArm ? 3 : 2);
        return arm != nullptr && arm->node != nullptr ? handle_for(arm->node) : kNoHandle;
    }
    return old_read32(old_read32(handle + static_cast<std::uint32_t>(offset)) + 8);
}

void GameEngine::slot_392() {
    qcls::Node* camera = camera_object(*this);
    if (camera == nullptr) return;
    (void)qcls::camera_update(camera);
    qcls::current_camera()->current = qcls::camera_data(camera);
}

// Slot 397: the camera object's switch that reports its motion.
void GameEngine::slot_397(std::int32_t value) {
    if (qcls::Node* camera = camera_object(*this); camera != nullptr)
        (void)qcls::camera_set_report_motion(camera, value);
}

// The camera entity's look: the controller's current mode looks that way.
void GameEngine::slot_387(std::uint32_t address, std::int32_t value) {
    // A call for another address, or one made while no camera controller exists, goes to the base
    // class unchanged.
    if (address == 0 || address != camera_entity_address || camera_control() == nullptr) {
        Engine::slot_387(address, value);
        return;
    }
    camera_mode_notify(value);
}

bool GameEngine::call_camera_entity(std::uint32_t handle, std::uint32_t offset) {
    constexpr std::uint32_t kCallReset = 4;
    constexpr std::uint32_t kCallStep = 8;
    if (handle == 0 || handle != camera_entity_address) return false;
    if (offset == kCallStep) {
        // The controller's own step with the frame time runs from the player
        // node's frame action, once the player's mech has moved; stepping it
        // here as well would move the camera twice a frame.
        camera_mode_to_old();
        return true;
    }
    if (offset == kCallReset) {
        if (qcls::Node* camera = camera_object(*this); camera != nullptr) {
            (void)qcls::camera_update(camera);
            qcls::current_camera()->current = qcls::camera_data(camera);
            mark_drawn_3d();
        }
        return true;
    }
    return false;
}

// Mirrors the current camera mode and target into the emulated camera entity, where code reading
// old addresses finds them. A negative mode writes 0 as the mode object.
void GameEngine::camera_mode_to_old() {
    if (camera_entity_address == 0) return;
    const std::int32_t mode = camera_mode_id();
    std::uint32_t object = 0;
    if (mode >= 0) {
        // Each mode id gets one block, made on first use and then kept. Mode 2 first allocates a
        // block and writes 2 at offset 4; later calls find the entry and give the same address, so
        // comparing addresses still tells modes apart.
        auto [entry, made] = camera_mode_objects_.try_emplace(mode, 0u);
        if (made) {
            entry->second = old_address_alloc(kEmulatedObjectSize);
            old_write32(entry->second + 4, static_cast<std::uint32_t>(mode));
        }
        object = entry->second;
    }
    old_write32(camera_entity_address + 88, object);
    old_write32(camera_entity_address + 100, handle_for_any(camera_target()));
}

void GameEngine::slot_435() {
    if (auto* set = sensor_calls().set_brain_flag) set();
}

// Opens the console on first use and gives the same handle until close_console. The console is
// built on a reference to the current interpreter, so without one nothing is made.
std::uint32_t GameEngine::slot_432() {
    qint::Interp* interp = current_interp();
    if (interp == nullptr) return kNoHandle;
    if (console_ == nullptr) {
        console_ = std::make_unique<qint::InterpConsole>(*interp);
        console_handle_ = handle_for(console_.get());
    }
    return console_handle_;
}

bool GameEngine::call_console(std::uint32_t handle, std::uint32_t offset) {
    constexpr std::uint32_t kClose = 0;
    constexpr std::uint32_t kDraw = 4;
    // Closing sets console_handle_ to kNoHandle, so that value must be refused before the
    // comparison; otherwise a call with it would match a closed console and reach a null pointer.
    if (handle == kNoHandle || handle != console_handle_ || (offset != kClose && offset != kDraw))
        return false;
    if (offset == kClose) {
        close_console();
    } else {
        console_->draw_console();
    }
    return true;
}

void GameEngine::toggle_console() {
    if (console_handle_ != kNoHandle) {
        close_console();
        return;
    }
    (void)slot_432();
}

void GameEngine::close_console() {
    if (console_ == nullptr) return;
    // The handle is dropped while the object still exists, since its pointer is the key. Resetting
    // first would leave the handle naming a destroyed console.
    drop_handle(console_.get());
    console_.reset();
    console_handle_ = kNoHandle;
}

void GameEngine::slot_443(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3,
                          std::int32_t duration_bits, std::int32_t red, std::int32_t green,
                          std::int32_t blue) {
    if (!push_fade) return;
    // The duration arrives as the bits of a float in an integer: 1065353216 means 1.0, which a
    // numeric conversion would get wrong. Colours keep their low 8 bits, so 255 stays 255 and 256
    // becomes 0.
    push_fade(value_1, value_2, value_3, std::bit_cast<float>(duration_bits), static_cast<std::uint8_t>(red),
              static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue));
}

void GameEngine::nav_prebuild() {
    const NavPrebuildCalls& nav = nav_calls;
    // Comes before the early returns, so with the improved AI on the reset happens even when no
    // tiles are promised afterwards.
    if (improved_ai_switch() && nav.reset) nav.reset();
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (!nav.player_position || !nav.player_position(position)) return;
    std::int32_t count = 0;
    const NamedEntity* entities = named_entities(&count);
    bool wanted = false;
    // Stops at the first entity that uses tiles; one is enough to want them. With none, no tiles
    // are promised.
    for (std::int32_t i = 0; i < count && !wanted; ++i)
        wanted = nav.uses_tiles && nav.uses_tiles(entities[i].entity);
    if (!wanted) return;
    const std::int32_t tx = nav_tile_of(position[0]);
    const std::int32_t tz = nav_tile_of(position[2]);
    // KV3_NAV_CHECK starting with 1 compares the tiles the module finishes
    // with references built whole; set or not, the last check goes first.
    if (nav.remove_check) nav.remove_check();
    if (const char* check = std::getenv("KV3_NAV_CHECK");
        check != nullptr && check[0] == '1' && nav.install_check)
        nav.install_check(tx, tz);
    std::int32_t promised = 0;
    // A three by three block centred on the player's tile: tile (1, -1) covers x from 0 to 2 and z
    // from -2 to 0, nine in all.
    for (std::int32_t z = tz - 1; z <= tz + 1; ++z) {
        for (std::int32_t x = tx - 1; x <= tx + 1; ++x) {
            if (nav.promise) nav.promise(x, z);
            ++promised;
        }
    }
    std::printf("kv3: nav: %d tiles round the player promised\n", static_cast<int>(promised));
    std::fflush(stdout);
}

}  // namespace korv3
