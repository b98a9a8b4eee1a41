#include "korv3/player/player_create.h"
#include "korv3/player/player_hooks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/screenshot.h"
#include "korv3/hud/hud.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/player_time.h"
#include "korv3/mission/vehicle_names.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/player/launch.h"
#include "korv3/veh_basic/veh_basic.h"

namespace korv3 {
namespace {

constexpr std::int32_t kReportLevel = 512;
constexpr std::size_t kReportBytes = 512;
constexpr std::uint32_t kPlayerActionPriority = 2;
// The intersection database's answer for a world without class data.
constexpr int kNoWorldData = 5;

qcls::Node* g_player_node = nullptr;

bool engine_quiet() {
    GameEngine* engine = wired_engine();
    return engine != nullptr && engine->quiet;
}

const char* or_null(const char* text) {
    return text != nullptr ? text : "(null)";
}

// The first value of a key's list in "player.qrd"; the default without one.
float read_nominal_gravity() {
    PlayerHooks& h = *player_hooks();
    float gravity = kDefaultNominalGravity;
    const std::uint32_t file = h.reader_load("player.qrd");
    if (file != 0) {
        if (const std::uint32_t list = h.reader_find(file, "nom_gravity"); list != 0)
            gravity = h.reader_list_float(list, 1);
        h.reader_free(file);
    }
    return gravity;
}

}  // namespace

qcls::Node* player_node() {
    return g_player_node;
}

std::string player_report_line(std::int32_t line, const std::string& text) {
    char out[kReportBytes + 64];
    std::snprintf(out, sizeof out, "kv3: report %#x player:%d %s\n", static_cast<unsigned>(kReportLevel),
                  static_cast<int>(line), text.c_str());
    return out;
}

std::string player_report(std::int32_t line, const char* format, ...) {
    char text[kReportBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!engine_quiet()) {
        std::fputs(player_report_line(line, text).c_str(), stderr);
        std::fflush(stderr);
    }
    return text;
}

EntryKind entry_kind(const char* name, std::int32_t mech_index, std::int32_t type_mech_index,
                     bool net_behaviour, const char* sub_type, bool type_has_node) {
    if (name == nullptr || std::strcmp(name, "player") == 0 || std::strcmp(name, "stealth") == 0)
        return EntryKind::kNothing;
    if (mech_index == -1) mech_index = type_mech_index;
    if (mech_index != -1) return EntryKind::kMech;
    if (net_behaviour || (sub_type != nullptr && std::strncmp(sub_type, "mech", 4) == 0))
        return EntryKind::kNetVehicle;
    return type_has_node ? EntryKind::kBasicVehicle : EntryKind::kNothing;
}

namespace {

// The old program's records for new controls, allocated before them.
constexpr std::uint32_t kAiControlsBytes = 800;
constexpr std::uint32_t kAiVehicleControlsBytes = 3288;
// The old offsets of the fields the module reaches by them.
constexpr std::uint32_t kOwnTeamMask = 192;
constexpr std::uint32_t kFriendsMask = 196;
constexpr std::uint32_t kEnemiesMask = 200;
constexpr std::uint32_t kVehicleNode = 4;
constexpr std::uint32_t kVehicleControls = 228;
constexpr std::uint32_t kSettleSwitch = 136;
// The controls' set-up block and driving record, by the old offsets into them.
constexpr std::uint32_t kControlsSetup = 1892;
constexpr std::uint32_t kDrivingRecord = 532;
// A shut-down mech settles on its feet in one step of this length first.
constexpr float kSettleStep = 0.1f;

PlayerHooks& hooks() {
    return *player_hooks();
}

// The record's heading as the old code passed it, a word of its float.
std::uint32_t heading_word(const ai::AivRecord& record) {
    std::uint32_t word = 0;
    std::memcpy(&word, &record.start_heading, sizeof word);
    return word;
}

// The three masks of the team, written together.
void write_team_masks(std::uint32_t entity, std::uint32_t team) {
    const TeamMasks masks = team_masks(team);
    hooks().poke32(entity, kOwnTeamMask, masks.own);
    hooks().poke32(entity, kFriendsMask, masks.friends);
    hooks().poke32(entity, kEnemiesMask, masks.enemies);
}

// The behaviour of the record's net: its compiled AI net; 0 when the net is
// none or no AI net.
std::uint32_t net_behaviour(std::int32_t net_number) {
    const std::uint32_t net = hooks().find_net(net_number);
    const std::uint32_t ai_net = net != 0 ? hooks().as_ai_net(net) : 0u;
    return ai_net != 0 ? hooks().compiled_net(ai_net) : 0u;
}

void* object_of(std::uint32_t handle) {
    GameEngine* engine = wired_engine();
    return engine != nullptr && handle != 0 ? engine->object_of_any_handle(handle) : nullptr;
}

void ignoring(const char* type, std::int32_t mech_index) {
    player_report(1141, "ignoring %s (%d)", or_null(type), static_cast<int>(mech_index));
}

}  // namespace

VehicleRecord* create_ai_mech(const char* type, const char* name, std::int32_t mech_index,
                              const ai::AivRecord& record, std::uint32_t behaviour) {
    const std::uint32_t mech = create_ai_mech_handle(type, name, mech_index, record, behaviour);
    return mech != 0 ? mech_entity(object_of(mech)) : nullptr;
}

std::uint32_t create_ai_mech_handle(const char* type, const char* name, std::int32_t mech_index,
                                    const ai::AivRecord& record, std::uint32_t behaviour) {
    PlayerHooks& h = hooks();
    const std::uint32_t at = h.old_address_of(&record);
    if (behaviour == 0) {
        behaviour = net_behaviour(record.net_number);
        if (behaviour == 0) {
            player_report(1113, "no mech net %d found for %s (%d)", static_cast<int>(record.net_number),
                          or_null(type), static_cast<int>(mech_index));
            ignoring(type, mech_index);
            return 0;
        }
    }
    const std::uint32_t controls = h.new_ai_controls(h.old_new(kAiControlsBytes), behaviour, at);
    if (controls == 0) {
        player_report(1120, "failed to create controller for %s (%d)", or_null(type),
                      static_cast<int>(mech_index));
        ignoring(type, mech_index);
        return 0;
    }
    const std::uint32_t mech = h.create_mech(mech_index, controls, record.p10_flag, name);
    if (mech == 0) {
        player_report(1128, "failed to create mech for %s (%d)", or_null(type), static_cast<int>(mech_index));
        ignoring(type, mech_index);
        h.delete_controls(h.controls_handle(controls));
        return 0;
    }
    // A skin from 1 to 7 within the definition's skins; 0 is the model's own.
    const std::uint32_t definition = h.entity_definition(mech);
    if (record.skin >= 1 && record.skin <= 7 && record.skin < h.skin_count(definition))
        h.mech_apply_skin(mech, h.skin_at(definition, record.skin));
    write_team_masks(mech, static_cast<std::uint32_t>(record.team));
    if (h.place_mech(mech, at, heading_word(record)) == 0) {
        h.delete_controls(h.controls_handle(controls));
        h.delete_mech(mech);
        return 0;
    }
    if ((record.flags & ai::kP12FlagB) != 0) {
        // The brain stays awake for the one step in which the mech settles.
        const std::uint32_t brain = h.controls_brain(h.controls_handle(controls));
        if (brain != 0) {
            const std::uint32_t kept = h.peek32(brain, kSettleSwitch);
            h.poke32(brain, kSettleSwitch, 1);
            h.update_mech(mech, kSettleStep);
            h.poke32(brain, kSettleSwitch, kept);
        }
        h.set_shut_down(mech, 1);
    }
    return mech;
}

namespace {

// The vehicle of the type (a field base for "mobilehq") on the controls
// (handle; 0: its own), set up from its type's node (handle; 0: none) at the
// record's place; its handle, 0 (reported) when it cannot be made.
std::uint32_t make_basic_vehicle(std::uint32_t type_node, const ai::AivRecord& record, const char* type,
                                 const char* name, std::uint32_t controls) {
    PlayerHooks& h = hooks();
    // The field base's word is compared whole, terminator included.
    const bool field_base = type != nullptr && std::strcmp(type, "mobilehq") == 0;
    const std::uint32_t v =
        field_base ? h.create_field_base(controls, type, name) : h.create_vehicle(controls, type, name);
    if (v == 0) {
        player_report(1059, "failed to create basic vehicle: type \"%s\", name \"%s\"", or_null(type),
                      or_null(name));
        return 0;
    }
    h.set_vehicle_name(v, name);
    write_team_masks(v, static_cast<std::uint32_t>(record.team));
    const std::uint32_t driver = h.peek32(v, kVehicleControls);
    const std::uint32_t at = h.old_address_of(&record);
    h.place_vehicle(v, at, heading_word(record));
    h.setup_vehicle(v, type_node != 0 ? h.reader_find(type_node, "common_mode") : 0u, name,
                    record.net_number);
    // A vehicle without controls (its own are not always made) has none to set up.
    if (driver != 0)
        h.setup_vehicle_controls(
            driver + kControlsSetup, h.peek32(v, kVehicleNode), type_node, name, type,
            static_cast<std::int32_t>((controls != 0 ? controls : driver) + kDrivingRecord));
    h.refresh_vehicle_mounts(v);
    h.watch_vehicle_hits(v, h.peek32(v, kVehicleNode));
    h.sync_vehicle(v);
    return v;
}

bool make_net_vehicle(std::uint32_t type_node, const char* type, const char* name,
                      const ai::AivRecord& record) {
    if (type_node == 0) return false;
    PlayerHooks& h = hooks();
    const std::uint32_t behaviour = net_behaviour(record.net_number);
    std::uint32_t controls = 0;
    if (behaviour != 0) {
        const std::uint32_t block = h.old_new_block(kAiVehicleControlsBytes);
        controls = h.new_ai_vehicle_controls(block, behaviour, h.old_address_of(&record));
    }
    if (make_basic_vehicle(type_node, record, type, name, controls) != 0) return true;
    if (controls != 0) h.delete_controls(h.controls_handle(controls));
    return false;
}

// The handle of a reader node the caller holds.
std::uint32_t node_handle(const qrdr::Node* node) {
    return node != nullptr ? hooks().old_address_of(node) : 0u;
}

}  // namespace

bool create_basic_vehicle(const qrdr::Node* type_node, const ai::AivRecord& record, const char* type,
                          const char* name, BasicVehicle** out_vehicle) {
    const std::uint32_t v = make_basic_vehicle(node_handle(type_node), record, type, name, 0);
    if (out_vehicle != nullptr) *out_vehicle = static_cast<BasicVehicle*>(object_of(v));
    return v != 0;
}

bool create_net_vehicle(const qrdr::Node* type_node, const char* type, const char* name,
                        const ai::AivRecord& record) {
    return make_net_vehicle(node_handle(type_node), type, name, record);
}

bool make_aiv_vehicle(const qrdr::Node* types, const ai::AivRecord& record, const char* record_name) {
    // Differs from the old game: without the fixes the old buffers' names
    // are reproduced on a copy of the record's bytes, which is never
    // written back: a name of 32 or more characters overwrote the record's
    // net number and the fields after it before the vehicle was made.
    VehicleRecordImage image = vehicle_record_image(record);
    const VehicleNames names = vehicle_names(record_name, fixes_switch(), image);
    const std::uint32_t types_handle = node_handle(types);
    const std::uint32_t type_node =
        types_handle != 0 ? hooks().reader_find(types_handle, names.type.c_str()) : 0u;
    const std::int32_t mech = record.chassis;
    const std::int32_t type_mech = hooks().stock_mech_index(names.type.c_str());
    switch (entry_kind(record_name, mech, type_mech, net_behaviour(record.net_number) != 0,
                       names.has_sub_type ? names.sub_type.c_str() : nullptr, type_node != 0)) {
        case EntryKind::kMech:
            return create_ai_mech(names.type.c_str(), names.name.c_str(), mech != -1 ? mech : type_mech, record) !=
                   nullptr;
        case EntryKind::kNetVehicle:
            return make_net_vehicle(type_node, names.type.c_str(), names.name.c_str(), record);
        case EntryKind::kBasicVehicle:
            return make_basic_vehicle(type_node, record, names.type.c_str(), names.name.c_str(), 0) != 0;
        case EntryKind::kNothing:
            break;
    }
    return false;
}

std::int32_t create_mission_vehicles(bool create) {
    PlayerHooks& h = hooks();
    if (create) h.reset_mission_lists();
    h.start_waynets();
    release_player_node();
    const std::uint32_t node = h.create_player_node();
    g_player_node = static_cast<qcls::Node*>(object_of(node));
    h.set_node_priority(node, static_cast<std::int32_t>(kPlayerActionPriority));
    h.set_node_action(node, kPlayerFrameAction);
    set_player_gravity(read_nominal_gravity());

    const std::int32_t kind = h.game_kind();
    if (!create || kind == kModeInstantAction || kind == kModeMultiplayer) return 0;

    std::int32_t made = 0;
    const std::uint32_t types = h.reader_load("vehicle.qrd");
    // A record held keeps the vehicle file loaded while the records are read.
    ai::AivRecord player;
    const bool has_player = h.aiv_find(&player, "player") != nullptr;
    const std::int32_t count = h.aiv_count();
    // In a campaign the configurable mechs of the player's side become the
    // lance's slots (made at launch), when the player's record has a team.
    const std::uint32_t campaign = kind == kModeCampaign ? h.campaign_game() : 0u;
    // In a training game the training's player unit takes the stock
    // configuration of the player's record: the loadout of that number in the
    // definition of the record's mech, when the definition has it.
    if (const std::int32_t training = h.training_game(); training != 0 && has_player) {
        const std::uint32_t definition = h.mech_definition(player.chassis);
        const std::int32_t loadout = player.p10_flag;
        if (loadout >= 0 && loadout < h.loadout_count(definition)) {
            const std::uint32_t config = h.loadout_at(definition, loadout);
            if (const std::uint32_t unit = h.training_unit(training); unit != 0) h.unit_set_config(unit, config);
        }
    }
    auto* game = static_cast<CampaignGame*>(object_of(campaign));
    const bool gather = game != nullptr && has_player && player.team != 0;
    std::size_t lance = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        ai::AivRecord record;
        const char* record_name = nullptr;
        if (h.aiv_at(&record, i, &record_name) == nullptr || record_name == nullptr) continue;
        if (std::strcmp(record_name, "player") == 0 || std::strcmp(record_name, "stealth") == 0) continue;
        if (gather && record.chassis != -1 && record.team == player.team && (record.flags & ai::kCanConfigure) != 0) {
            if (lance == game->lance.size())
                game->lance.push_back(std::make_unique<MechSlot>(record.chassis));
            game->lance[lance]->record_entry = i;
            ++lance;
            continue;
        }
        if (make_aiv_vehicle(static_cast<const qrdr::Node*>(object_of(types)), record, record_name)) ++made;
    }
    if (campaign != 0) h.campaign_set_lance_size(campaign, static_cast<std::int32_t>(lance));
    h.reader_free(types);
    return made;
}

void release_player_node() {
    if (g_player_node == nullptr) return;
    (void)qcls::node_set_action_callback(g_player_node, nullptr);
    qcls::node_delete(g_player_node);
    g_player_node = nullptr;
}

void player_frame_action(qcls::Node*) {
    (void)player_frame_time();
    // Last, once the player's mech has moved.
    camera_update(player_time_step());
}

namespace {

CameraControl g_camera;

// The mech model's node the cockpit camera hangs under.
constexpr const char* kCockpitNode = "cockpit";

bool mech_pose(void* vehicle, CameraTargetPose* out) {
    VehicleRecord* v = mech_entity(vehicle);
    if (v == nullptr || v->root == nullptr) return false;
    if (qcls::object3d_get_translate(v->root, &out->position[0], &out->position[1], &out->position[2]) != 0)
        return false;
    out->rotation = math3d::Quat{v->orientation[0], v->orientation[1], v->orientation[2], v->orientation[3]};
    out->speed = v->local_velocity[2];
    for (int k = 0; k < 3; ++k) out->velocity[k] = v->world_velocity[k];
    out->node = v->root;
    // The cockpit camera hangs under the model's "cockpit" node, the
    // pilot's eyes; a model without one keeps the cockpit view at the mech's
    // point.
    out->cockpit = qcls::node_find_in_tree(v->root, kCockpitNode);
    out->player = v == mech_player_refs().mech;
    out->motion_state = v->motion_state;
    return true;
}

// The surfaces the mission world's intersection database finds on the
// vertical through (x, z) at or below y, as the mechs' feet and the camera
// ask them; without a world, none (and not run).
std::int32_t world_surfaces(float x, float y, float z, SurfaceHits* out) {
    out->count = 0;
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr) return 1;
    qcls::DiResults results;
    if (qcls::di_point(world, x, y, z, &results) == kNoWorldData) return 1;
    for (std::int32_t i = 0; i < results.count && i < qcls::kDiMaxHits && out->count < 24; ++i) {
        const qcls::DiHit& hit = results.hits[i];
        SurfaceHit& s = out->hits[out->count];
        s.height = hit.point[1];
        s.kind = 0;
        out->slope[out->count][0] = hit.normal[0];
        out->slope[out->count][1] = hit.normal[2];
        ++out->count;
    }
    return 0;
}

CameraMode* mech_mode(void* vehicle, std::int32_t id) {
    VehicleRecord* v = mech_entity(vehicle);
    if (v == nullptr || v->data == nullptr) return nullptr;
    return CameraModes::find(static_cast<CameraModes*>(v->data->cameras), id);
}

}  // namespace

void fill_player_calls(bool on) {
    camera_pose_of() = on ? &mech_pose : nullptr;
    camera_mode_lookup() = on ? &mech_mode : nullptr;
    set_world_point_query(on ? &world_surfaces : nullptr);
    set_player_hooks(on ? &wired_player_hooks() : nullptr);
    mech_life_callbacks().release_object = on ? &release_vehicle_object : nullptr;
    if (!on) release_camera_control();
}

namespace {

}  // namespace

void camera_follow_vehicle(VehicleRecord* vehicle) {
    camera_follow(vehicle);
    if (vehicle == nullptr) return;
    if (CameraControl* camera = camera_control(); camera != nullptr) {
        const std::int32_t id = camera->mode != nullptr ? camera->mode->id : kCameraTether;
        CameraMode* mode = mech_mode(vehicle, id);
        if (mode == nullptr) mode = mech_mode(vehicle, kCameraTether);
        if (camera->set_target(vehicle, mode)) camera->snap();
    }
    // The followed vehicle's HUD (made on first use) is bound to it by its
    // layout read: until then the HUD has no vehicle and draws nothing.
    if (Hud* hud = vehicle_hud(vehicle); hud != nullptr) hud_layout_read(*hud, vehicle);
}

std::int32_t camera_cycle_next() {
    CameraControl* camera = camera_control();
    VehicleRecord* v = camera != nullptr ? mech_entity(camera->followed) : nullptr;
    if (v == nullptr || v->data == nullptr || v->data->cameras == nullptr) return -1;
    const std::vector<CameraMode>& list = static_cast<CameraModes*>(v->data->cameras)->modes;
    if (list.empty()) return -1;
    std::size_t at = 0;
    while (at < list.size() && &list[at] != camera->mode) ++at;
    const std::int32_t next = list[at < list.size() ? (at + 1) % list.size() : 0].id;
    camera_set_mode(next);
    return next;
}

namespace {

// Commands 97 (the next camera mode), 137 (the camera follows the next mech)
// and 139, 140 and 142 (camera modes 0, 3 and 1).
std::int64_t camera_cycle_command(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    return camera_cycle_next();
}

std::int64_t follow_next_mech_command(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return 0;
    std::vector<void*> objects;
    for (const ai::EntityHandle handle : ai::sensor_entities()) objects.push_back(engine->object_of_any_handle(handle));
    void* next = next_follow_target(objects, camera_target(), [](void* o) { return mech_entity(o) != nullptr; });
    if (VehicleRecord* mech = mech_entity(next); mech != nullptr) camera_follow_vehicle(mech);
    return 0;
}

std::int64_t camera_mode_command(std::int32_t command, std::int64_t, std::int64_t, std::int64_t) {
    switch (command) {
        case 139:
            camera_set_mode(kCameraTether);
            break;
        case 140:
            camera_set_mode(kCameraGodseye);
            break;
        case 142:
            camera_set_mode(kCameraAttach);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

void wire_player_module(const EngineLink* link) {
    const bool on = link != nullptr;
    // The handles of the player objects name nothing across two engines.
    reset_player_maps();
    fill_player_calls(on);
    MissionEntityCalls& calls = mission_entity_calls();
    calls.create_player = on ? &create_mission_vehicles : nullptr;
    calls.release_player_node = on ? &release_player_node : nullptr;
    calls.instant_action = on ? &place_instant_action_units : nullptr;
    calls.bind_camera = on ? &bind_camera_control : nullptr;
    calls.release_camera = on ? &release_camera_control : nullptr;
    // The unload leaves the player's AI parameters as a fresh record, when the
    // player has them, so no duty of this mission carries into the next.
    calls.reset_ai_params = on ? +[] {
        if (player_ai_params() != nullptr) player_ai_params() = std::make_unique<ai::AiParams>();
    } : nullptr;
    GameCommandCallbacks& commands = game_command_callbacks();
    commands.camera_cycle = on ? &camera_cycle_command : nullptr;
    commands.follow_next_mech = on ? &follow_next_mech_command : nullptr;
    commands.camera_mode = on ? &camera_mode_command : nullptr;
    static std::unique_ptr<WiredLaunch> launch;
    set_launch_hooks(nullptr);
    launch = on ? std::make_unique<WiredLaunch>(*link) : nullptr;
    set_launch_hooks(launch.get());
    if (GameEngine* engine = wired_engine(); on && engine != nullptr)
        engine->launch_player = [] { return launch_player_mech(); };
}

void bind_camera_control(qcls::Node* camera) {
    g_camera = CameraControl{};
    g_camera.camera = camera;
    set_camera_control(&g_camera);
    // The world's horizon, when it has one, is kept at the camera's place.
    if (camera != nullptr) {
        ViewHooks* view = view_hooks();
        view->camera_set_horizon(camera, view->find_node(qcls::kListAll, "horizon"));
    }
}

void release_camera_control() {
    if (camera_control() == &g_camera) set_camera_control(nullptr);
    g_camera = CameraControl{};
}

namespace {

constexpr IaEnemyGroup kIaEnemyGroups[20] = {
    {{8, 0}, {11, 3}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{8, 0}, {8, 0}, {3, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{14, 2}, {14, 3}, {14, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{12, 0}, {12, 2}, {11, 2}, {11, 0}, {-1, 0}, {-1, 0}},
    {{3, 0}, {3, 0}, {13, 2}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{10, 0}, {13, 0}, {13, 1}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{14, 4}, {14, 0}, {10, 0}, {10, 0}, {12, 2}, {-1, 0}},
    {{17, 3}, {17, 0}, {17, 1}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{9, 0}, {9, 2}, {18, 0}, {18, 3}, {-1, 0}, {-1, 0}},
    {{10, 0}, {12, 0}, {14, 2}, {9, 1}, {3, 0}, {-1, 0}},
    {{18, 2}, {5, 0}, {5, 0}, {17, 2}, {13, 1}, {-1, 0}},
    {{2, 1}, {2, 3}, {2, 4}, {9, 0}, {10, 0}, {5, 0}},
    {{0, 0}, {0, 0}, {1, 0}, {1, 2}, {1, 3}, {-1, 0}},
    {{6, 2}, {6, 1}, {6, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{9, 1}, {9, 4}, {9, 4}, {16, 0}, {16, 0}, {-1, 0}},
    {{15, 0}, {1, 0}, {5, 0}, {5, 0}, {17, 0}, {17, 1}},
    {{4, 0}, {4, 2}, {4, 3}, {9, 0}, {13, 0}, {-1, 0}},
    {{6, 1}, {6, 2}, {15, 1}, {15, 2}, {-1, 0}, {-1, 0}},
    {{16, 0}, {16, 0}, {16, 0}, {17, 1}, {9, 3}, {4, 0}},
    {{6, 0}, {6, 0}, {6, 1}, {6, 1}, {6, 2}, {6, 2}},
};

constexpr std::int32_t kPresetGroups = 2;
constexpr std::int32_t kFirstStartRecord = 2;
// The Instant Action game's and its units' fields by their old offsets.
constexpr std::uint32_t kIaMode = 68;
constexpr std::uint32_t kIaFieldBase = 72;
constexpr std::uint32_t kIaWave = 108;
constexpr std::uint32_t kIaUnitCount = 124;
constexpr std::uint32_t kUnitMech = 4;
constexpr std::uint32_t kUnitConfig = 8;
constexpr std::uint32_t kUnitVehicle = 12;
constexpr std::uint32_t kUnitSkin = 16;
constexpr std::uint32_t kMechControls = 892;

float squared_distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The field bases an Instant Action game wants: every record from the third
// on whose name begins with "mobilehq" becomes a net vehicle of that type,
// set up from the vehicle file's "mobilehq" node.
void place_instant_action_field_bases() {
    PlayerHooks& h = hooks();
    const std::uint32_t types = h.reader_load("vehicle.qrd");
    const std::uint32_t type_node = types != 0 ? h.reader_find(types, "mobilehq") : 0u;
    const std::int32_t n = h.aiv_count();
    for (std::int32_t i = kFirstStartRecord; i < n; ++i) {
        ai::AivRecord record;
        const char* name = nullptr;
        if (h.aiv_at(&record, i, &name) == nullptr || name == nullptr) continue;
        if (std::strncmp(name, "mobilehq", 8) == 0)
            (void)make_net_vehicle(type_node, "mobilehq", name, record);
    }
    if (types != 0) h.reader_free(types);
}

}  // namespace

const IaEnemyGroup* ia_enemy_group(std::int32_t n) {
    return n >= 0 && n < 20 ? &kIaEnemyGroups[n] : nullptr;
}

std::int32_t place_instant_action_wave(std::uint32_t game, bool first_wave) {
    PlayerHooks& h = hooks();
    const std::int32_t wave = static_cast<std::int32_t>(h.peek32(game, kIaWave));
    if (static_cast<std::int32_t>(h.peek32(game, kIaMode)) == kPresetGroups) {
        h.action_prune_units(game);
        const std::int32_t row = std::clamp(wave - 1, 0, 19);
        for (const IaEnemyPair& pair : *ia_enemy_group(row)) {
            if (pair.mech != -1) (void)h.action_add_unit(game, pair.mech, 0, 0, 0);
        }
    }
    if (first_wave && (h.peek32(game, kIaFieldBase) & 0xFFu) != 0) place_instant_action_field_bases();
    // The records a unit may start at: from the third on, none a field base.
    ai::AivRecord record;
    const std::int32_t n = h.aiv_count();
    std::vector<bool> used(static_cast<std::size_t>(n > 0 ? n : 0), false);
    // The player's vehicle as the mechs know it: the old global the hooks'
    // player vehicle reads is not kept.
    VehicleRecord* player = mech_player_refs().vehicle;
    const std::uint32_t player_friends = player != nullptr ? player->block.friends : team_masks(1).friends;
    float player_at[3] = {0.0f, 0.0f, 0.0f};
    if (player != nullptr && player->root != nullptr)
        (void)qcls::object3d_get_translate(player->root, &player_at[0], &player_at[1], &player_at[2]);

    // The player's skin within 0-7, kept: lancemates wear it, enemies the one before.
    const std::uint32_t lead = h.action_unit(game, 0);
    const std::int32_t lead_skin =
        lead != 0 ? std::clamp(static_cast<std::int32_t>(h.peek32(lead, kUnitSkin)), 0, 7) : 0;
    if (lead != 0) h.poke32(lead, kUnitSkin, static_cast<std::uint32_t>(lead_skin));

    std::int32_t placed = 0;
    std::int32_t wanted = 0;
    const std::int32_t count = static_cast<std::int32_t>(h.peek32(game, kIaUnitCount));
    for (std::int32_t j = 1; j <= count && j <= 10; ++j) {
        const std::uint32_t unit = h.action_unit(game, j);
        const bool lancemate = h.action_unit_present(game, j);
        if (unit == 0 || (lancemate && !first_wave)) continue;
        ++wanted;
        const std::int32_t mech = static_cast<std::int32_t>(h.peek32(unit, kUnitMech));
        const std::int32_t weight = h.mech_class(mech);
        std::vector<std::int32_t> candidates;
        for (std::int32_t distance = 0; distance <= 3 && candidates.empty(); ++distance) {
            for (std::int32_t i = kFirstStartRecord; i < n; ++i) {
                if (used[static_cast<std::size_t>(i)]) continue;
                const char* name = nullptr;
                if (h.aiv_at(&record, i, &name) == nullptr || name == nullptr) continue;
                if (std::strncmp(name, "mobilehq", 8) == 0) continue;
                const bool friendly =
                    (team_masks(static_cast<std::uint32_t>(record.team)).own & player_friends) != 0;
                if (friendly != lancemate) continue;
                const std::int32_t record_weight = record.chassis != -1 ? h.mech_class(record.chassis) : 0;
                if (std::abs(record_weight - weight) == distance) candidates.push_back(i);
            }
        }
        const char* key = h.mech_key(mech);
        if (candidates.empty()) continue;
        std::int32_t chosen = candidates.front();
        if (first_wave) {
            chosen = candidates[static_cast<std::size_t>(h.random()) % candidates.size()];
        } else {
            float farthest = -1.0f;
            for (std::int32_t i : candidates) {
                if (h.aiv_at(&record, i, nullptr) == nullptr) continue;
                const float d = squared_distance(record.start_position, player_at);
                if (d > farthest) farthest = d, chosen = i;
            }
        }
        used[static_cast<std::size_t>(chosen)] = true;
        const char* name = nullptr;
        if (h.aiv_at(&record, chosen, &name) == nullptr) continue;
        const std::uint32_t at = h.old_address_of(&record);
        // Lancemates follow the player's own net; an enemy takes its record's.
        const std::uint32_t behaviour = lancemate ? player_own_net() : 0u;
        if (const std::uint32_t vehicle = h.peek32(unit, kUnitVehicle); vehicle != 0) {
            // A unit that still has its vehicle keeps it; without controls it
            // gets them and starts again at the record.
            if (h.peek32(vehicle, kMechControls) != 0) continue;
            const std::uint32_t drive = lancemate ? behaviour : net_behaviour(record.net_number);
            const std::uint32_t controls =
                drive != 0 ? h.new_ai_controls(h.old_new(kAiControlsBytes), drive, at) : 0u;
            if (controls == 0) continue;
            h.attach_controls(vehicle, controls);
            (void)h.place_mech(vehicle, at, heading_word(record));
            write_team_masks(vehicle, static_cast<std::uint32_t>(record.team));
            continue;
        }
        const std::uint32_t made = create_ai_mech_handle(key, name, mech, record, behaviour);
        if (made == 0) continue;
        if (const std::uint32_t config = h.peek32(unit, kUnitConfig); config != 0)
            h.mech_apply_config(made, config);
        const std::int32_t skin = lancemate ? lead_skin : (lead_skin + 7) % 8;
        const std::uint32_t definition = h.entity_definition(made);
        if (skin < h.skin_count(definition)) h.mech_apply_skin(made, h.skin_at(definition, skin));
        h.poke32(unit, kUnitVehicle, made);
    }
    // Each unit's vehicle is told and forgotten: the next wave makes its own.
    for (std::int32_t j = 1; j <= count && j <= 10; ++j) {
        const std::uint32_t unit = h.action_unit(game, j);
        // Differs from the old game: a later wave, which leaves the lancemates
        // be, reported each of them as a unit it could not create.
        if (unit == 0 || (h.action_unit_present(game, j) && !first_wave)) continue;
        const std::uint32_t vehicle = h.peek32(unit, kUnitVehicle);
        const char* key = h.mech_key(static_cast<std::int32_t>(h.peek32(unit, kUnitMech)));
        if (vehicle == 0) {
            player_report(335, "InstantAction: Unable to Create [%s]", key);
        } else if (h.peek32(vehicle, kMechControls) == 0) {
            player_report(340, "InstantAction: Created [%s], no controller", key);
            h.delete_mech(vehicle);
        } else {
            ++placed;
        }
        h.poke32(unit, kUnitVehicle, 0);
    }
    // Differs from the old game: a wave that placed no unit went on without a
    // word, leaving nothing to fight; the log says so.
    if (placed == 0) {
        std::fprintf(stderr, "kv3: Instant Action: wave %d placed no unit (%d wanted)\n",
                     static_cast<int>(wave), static_cast<int>(wanted));
        std::fflush(stderr);
    }
    return placed;
}

std::uint32_t player_own_net() {
    PlayerHooks& h = hooks();
    const std::uint32_t player = h.player_vehicle_handle();
    return player != 0 ? h.player_vehicle_net(player) : 0u;
}

bool place_instant_action_units(bool first_wave) {
    PlayerHooks& h = hooks();
    if (h.game_kind() != kModeInstantAction) return false;
    const std::uint32_t game = h.action_game();
    if (game == 0) return false;
    (void)place_instant_action_wave(game, first_wave);
    return true;
}

}  // namespace korv3
