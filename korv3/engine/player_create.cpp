/*
 * Builds the player's node and the mission's vehicles from the vehicle file's records, places
 * Instant Action waves, and supplies the camera with its target's pose, the ground and the camera
 * modes. create_mission_vehicles walks the records; make_aiv_vehicle works out the names and kind
 * of one and passes it on to the mech, net vehicle or basic vehicle path. Once the node exists,
 * its action callback advances the player's time and then the camera each time it runs.
 * wire_player_module puts these functions into the engine's call tables, and takes them out of the
 * tables again when the link is null. The player node and the one camera control are file-wide
 * state, so each is released or reset before it is set up anew.
 */
#include "korv3/engine/player_create.h"
#include "korv3/engine/player_hooks.h"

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
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/launch.h"
#include "korv3/engine/screenshot.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/engine/wiring.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/hud_wiring.h"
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
#include "korv3/veh_basic/veh_basic.h"
#include "upgrades/switches/switches.h"

namespace korv3 {
namespace {

// Printed with %#x, so a report line shows it as 0x200.
constexpr std::int32_t kReportLevel = 512;
// Room for one formatted message with its terminator: text past 511 characters is cut.
// player_report_line adds 64 bytes for the prefix, the line number and the newline.
constexpr std::size_t kReportBytes = 512;
constexpr std::uint32_t kPlayerActionPriority = 2;
// The intersection database's answer for a world without class data.
constexpr int kNoWorldData = 5;

// The only pointer to the node made by create_mission_vehicles; null whenever there is none to
// release.
qcls::Node* g_player_node = nullptr;

// Without an engine the answer is false, so reports made before or after its lifetime still reach
// stderr.
bool engine_quiet() {
    GameEngine* engine = wired_engine();
    return engine != nullptr && engine->quiet;
}

// Report arguments go to %s, where a null pointer is undefined behaviour.
const char* or_null(const char* text) {
    return text != nullptr ? text : "(null)";
}

// The first value of a key's list in "player.qrd"; the default without one.
float read_nominal_gravity() {
    float gravity = kDefaultNominalGravity;
    qrdr::Node* file = qrdr::load_entry("player.qrd");
    if (file != nullptr) {
        // The lookup writes to a local, so the default survives a file that lacks the key.
        float value = 0.0f;
        if (qrdr::get_float(file, "nom_gravity", &value)) gravity = value;
        qrdr::free_node(file);
    }
    return gravity;
}

// A number can name a net object of another class. The cast makes that count the same as no net at
// all.
bool net_has_behaviour(std::int32_t net_number) {
    qnet::Object* net = qnet::find_net(net_number);
    return net != nullptr && dynamic_cast<ai::AiNet*>(net) != nullptr;
}

// The skin of that number from the mech's definition, when the number lies
// from `lowest` to 7 and below the definition's count of skins.
void apply_skin_number(VehicleRecord* v, std::int32_t skin, std::int32_t lowest) {
    // create_ai_mech passes 1 as the lowest, so skin 0 in a record leaves the mech as it was
    // built. With a definition of four skins, 1 to 3 are applied and 4 falls out at the table
    // check below.
    if (v == nullptr || v->data == nullptr || skin < lowest || skin > 7) return;
    const SkinTable* table = definition_skins(mech_build_hooks()->mech_definition(v->data->chassis));
    if (table == nullptr || skin >= static_cast<std::int32_t>(table->skins.size())) return;
    (void)v->apply_skin(table->skins[static_cast<std::size_t>(skin)]);
}

// Masks from the record's team; every change clears the sensor flag.
void give_team(VehicleRecord* v, std::uint32_t team) {
    set_team_masks(&v->block, team);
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

// Returns the message without the prefix, cut to the buffer, also when a quiet engine keeps it off
// stderr.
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

// The order of the tests decides. A mech index, from the record or else from the type, wins over a
// net; a net wins over a plain type node. With indexes -1 and 7 the entry is a mech; with -1 and
// -1, a behaviour net makes it a net vehicle even if the type has no node. Only the first four
// characters of the sub-type are compared.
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

// Makes the controls, then the mech around them, then applies skin, team and position from the
// record. Returns null after two reports if any of the three early steps fails. With own_net false
// the record's net is not checked, which lets Instant Action lancemates start from records without
// a behaviour net.
VehicleRecord* create_ai_mech(const char* type, const char* name, std::int32_t mech_index,
                              const ai::AivRecord& record, bool own_net) {
    if (own_net && !net_has_behaviour(record.net_number)) {
        player_report(1113, "no mech net %d found for %s (%d)", static_cast<int>(record.net_number),
                      or_null(type), static_cast<int>(mech_index));
        player_report(1141, "ignoring %s (%d)", or_null(type), static_cast<int>(mech_index));
        return nullptr;
    }
    // The controls come first because the mech's creation takes them; attach below gives them the
    // finished mech in return.
    AiControls* controls = AiControls::create(nullptr, nullptr, &record);
    if (controls == nullptr) {
        player_report(1120, "failed to create controller for %s (%d)", or_null(type),
                      static_cast<int>(mech_index));
        player_report(1141, "ignoring %s (%d)", or_null(type), static_cast<int>(mech_index));
        return nullptr;
    }
    VehicleRecord* v =
        VehicleRecord::create(mech_index, static_cast<MechControls*>(controls), record.p10_flag, name);
    if (v == nullptr) {
        player_report(1128, "failed to create mech for %s (%d)", or_null(type), static_cast<int>(mech_index));
        player_report(1141, "ignoring %s (%d)", or_null(type), static_cast<int>(mech_index));
        // No mech took the controls, so they are still this function's to delete.
        delete controls;
        return nullptr;
    }
    static_cast<MechControls*>(controls)->attach(v);
    apply_skin_number(v, record.skin, 1);
    if (GameEngine* engine = wired_engine(); engine != nullptr)
        controls->handle = static_cast<ai::EntityHandle>(engine->handle_for(v));
    give_team(v, static_cast<std::uint32_t>(record.team));
    v->place(record.start_position, record.start_heading);
    if ((record.flags & ai::kP12FlagB) != 0) v->set_shut_down(1);
    // Registered last, when team, position and the shut-down state are already set.
    register_entity(v, static_cast<MechControls*>(controls), name);
    return v;
}

// Runs the vehicle unit's calls in a fixed order: create, load, dynamics, start. A missing create
// call counts as a failure, while the later ones are skipped if absent. On false the controls
// passed in still belong to the caller, which must delete them.
bool create_basic_vehicle(const qrdr::Node* type_node, const ai::AivRecord& record, const char* type,
                          const char* name, VehicleControls* controls, BasicVehicle** out_vehicle) {
    // Cleared before anything can fail, so a caller that ignores the result still finds null.
    if (out_vehicle != nullptr) *out_vehicle = nullptr;
    const VehicleUnitCalls& calls = vehicle_unit_calls();
    // The field base's word is compared whole, terminator included.
    const bool field_base = type != nullptr && std::strcmp(type, "mobilehq") == 0;
    BasicVehicle* v =
        calls.create_vehicle != nullptr ? calls.create_vehicle(controls, type, name, field_base) : nullptr;
    if (v == nullptr) {
        player_report(1059, "failed to create basic vehicle: type \"%s\", name \"%s\"", or_null(type),
                      or_null(name));
        return false;
    }
    if (v->node != nullptr && name != nullptr) qcls::node_set_name(v->node, name);
    set_team_masks(v, static_cast<std::uint32_t>(record.team));
    veh_basic_place(v, record.start_position, record.start_heading);
    if (calls.load_vehicle != nullptr)
        calls.load_vehicle(
            v, type_node != nullptr ? qrdr::find_value_silent(type_node, "common_mode", 0) : nullptr, name,
            record.net_number);
    // The vehicle's own controls (or those given) drive it with the mission's
    // nominal gravity, read from the type's settings.
    if (v->controls != nullptr) v->controls->gravity = player_gravity();
    // Comes after the gravity has been written to the controls, and before the vehicle is started.
    if (calls.setup_dynamics != nullptr) (void)calls.setup_dynamics(v, type_node, name, type);
    if (calls.start_vehicle != nullptr) calls.start_vehicle(v);
    if (out_vehicle != nullptr) *out_vehicle = v;
    return true;
}

// Gives the vehicle AI controls when its record names a behaviour net. An entry chosen only for
// its "mech" sub-type may have no such net; it is then created with null controls, like a basic
// vehicle.
bool create_net_vehicle(const qrdr::Node* type_node, const char* type, const char* name,
                        const ai::AivRecord& record) {
    // entry_kind can choose this path without looking at the type node, so the check is needed
    // here.
    if (type_node == nullptr) return false;
    qnet::Object* net = qnet::find_net(record.net_number);
    ai::AiVehicleControls* controls = nullptr;
    if (net != nullptr && dynamic_cast<ai::AiNet*>(net) != nullptr)
        controls = new ai::AiVehicleControls(nullptr, net, record);
    if (create_basic_vehicle(type_node, record, type, name, controls, nullptr)) return true;
    // Creation failed, so the controls made above are freed here; deleting null does nothing.
    delete controls;
    return false;
}

// Returns true only if a vehicle was made. An entry of no kind and a failed creation both give
// false, and the caller's count leaves them out.
bool make_aiv_vehicle(const qrdr::Node* types, const ai::AivRecord& record, const char* record_name) {
    // Differs from the old game: without the fixes the old buffers' names
    // are reproduced on a copy of the record's bytes, which is never
    // written back: a name of 32 or more characters overwrote the record's
    // net number and the fields after it before the vehicle was made.
    VehicleRecordImage image = vehicle_record_image(record);
    const VehicleNames names = vehicle_names(record_name, fixes_switch(), image);
    const qrdr::Node* type_node = types != nullptr ? qrdr::find_value_silent(types, names.type.c_str(), 0) : nullptr;
    const std::int32_t mech = record.chassis;
    const std::int32_t type_mech = mech_index(names.type);
    switch (entry_kind(record_name, mech, type_mech, net_has_behaviour(record.net_number),
                       names.has_sub_type ? names.sub_type.c_str() : nullptr, type_node != nullptr)) {
        case EntryKind::kMech:
            // The record's own chassis goes before the type's index, the same preference
            // entry_kind used. So a record with chassis -1 and a type of index 5 builds mech 5,
            // and -1 cannot reach the mech's creation from here.
            return create_ai_mech(names.type.c_str(), names.name.c_str(), mech != -1 ? mech : type_mech, record) !=
                   nullptr;
        case EntryKind::kNetVehicle:
            return create_net_vehicle(type_node, names.type.c_str(), names.name.c_str(), record);
        case EntryKind::kBasicVehicle:
            return create_basic_vehicle(type_node, record, names.type.c_str(), names.name.c_str(), nullptr, nullptr);
        case EntryKind::kNothing:
            break;
    }
    return false;
}

// Returns the number of vehicles made; records kept for the lance are not among them. The player's
// node and the gravity are set up even when create is false or the mode is one that makes no
// vehicles here.
std::int32_t create_mission_vehicles(bool create) {
    // The mission's path nets 1 to 99, compiled afresh through the net editor.
    if (create) ai::load_mission_nets();
    // The old node goes first: assigning over g_player_node would lose the only pointer to it.
    release_player_node();
    g_player_node = qcls::object3d_create();
    if (g_player_node != nullptr) {
        g_player_node->flags |= qcls::kActive;
        (void)qcls::node_set_action_priority(g_player_node, kPlayerActionPriority);
        (void)qcls::node_set_action_callback(g_player_node, &player_frame_action);
    }
    // Must come before the vehicles are made, because create_basic_vehicle copies this gravity
    // into their controls.
    set_player_gravity(read_nominal_gravity());

    const std::int32_t kind = engine_mode();
    // Instant Action gets its units from place_instant_action_units instead.
    if (!create || kind == kModeInstantAction || kind == kModeMultiplayer) return 0;

    std::int32_t made = 0;
    qrdr::Node* types = qrdr::load_entry("vehicle.qrd");
    // A record held keeps the vehicle file loaded while the records are read.
    const ai::AivRecord holder;
    const std::int32_t count = ai::aiv_file().entry_count();
    // In a campaign the configurable mechs of the player's side become the
    // lance's slots (made at launch), when the player's record has a team.
    PilotFile* pilot = kind == kModeCampaign ? current_pilot() : nullptr;
    CampaignGame* campaign = pilot != nullptr ? pilot->campaign_game() : nullptr;
    ai::AivRecord player;
    // Team 0 in the player's record turns gathering off, and the configurable mechs are then made
    // like other vehicles.
    const bool gather = campaign != nullptr && ai::aiv_record_load(&player, "player") != nullptr && player.team != 0;
    std::size_t lance = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        ai::AivRecord record;
        const char* record_name = nullptr;
        if (ai::aiv_record_at(&record, i, &record_name) == nullptr || record_name == nullptr) continue;
        // entry_kind refuses these two names as well, but only after the lance test below. Without
        // this line a configurable "player" record would match its own team and take a lance slot.
        if (std::strcmp(record_name, "player") == 0 || std::strcmp(record_name, "stealth") == 0) continue;
        if (gather && record.chassis != -1 && record.team == player.team && (record.flags & ai::kCanConfigure) != 0) {
            // Slots are reused in order and new ones are added only past the end. A slot that
            // already exists keeps its mech; only its record entry changes.
            if (lance == campaign->lance.size()) campaign->lance.push_back(std::make_unique<MechSlot>(record.chassis));
            campaign->lance[lance]->record_entry = i;
            ++lance;
            continue;
        }
        if (make_aiv_vehicle(types, record, record_name)) ++made;
    }
    // The list of slots is never shortened here, so this count says how many belong to the
    // mission. With three slots from before and two matching records now, the list still holds
    // three and the size is 2. It becomes 0 when nothing was gathered.
    if (campaign != nullptr) campaign->lance_size = static_cast<std::int32_t>(lance);
    // Freed only after the loop, since the type nodes given to the vehicle functions were looked
    // up in this tree.
    if (types != nullptr) qrdr::free_node(types);
    return made;
}

// May be called at any time and more than once. The callback is taken off before the node is
// deleted, and the pointer is cleared so that a second call returns at once.
void release_player_node() {
    if (g_player_node == nullptr) return;
    (void)qcls::node_set_action_callback(g_player_node, nullptr);
    qcls::node_delete(g_player_node);
    g_player_node = nullptr;
}

// The player node's action callback. The time is advanced first, then the camera is moved by the
// resulting step.
void player_frame_action(qcls::Node*) {
    (void)player_frame_time();
    // Last, once the player's mech has moved.
    camera_update(player_time_step());
}

namespace {

// Storage for the control that bind_camera_control makes current. camera_control() may point here,
// so it is reset in place and never reallocated.
CameraControl g_camera;

// Takes the position from the root node and the rotation and velocities from the vehicle record.
// False for anything that is not a mech, for one without a root, or when the node gives no
// position; the pose is then not to be used.
bool mech_pose(void* vehicle, CameraTargetPose* out) {
    VehicleRecord* v = mech_entity(vehicle);
    if (v == nullptr || v->root == nullptr) return false;
    if (qcls::object3d_get_translate(v->root, &out->position[0], &out->position[1], &out->position[2]) != 0)
        return false;
    out->rotation = math3d::Quat{v->orientation[0], v->orientation[1], v->orientation[2], v->orientation[3]};
    out->speed = v->local_velocity[2];
    for (int k = 0; k < 3; ++k) out->velocity[k] = v->world_velocity[k];
    return true;
}

// The highest surface under the point no higher than it.
bool ground_under(float x, float y, float z, float* ground) {
    // This is the query fill_player_calls installs, normally world_surfaces. From y 6 with
    // surfaces at 2, 10 and 5, the loop takes 2, passes over 10 and ends at 5. With no surface low
    // enough, *ground stays untouched and the result is false.
    WorldPointQuery query = world_point_query();
    SurfaceHits hits;
    if (query == nullptr || query(x, y, z, &hits) != 0) return false;
    bool found = false;
    for (std::int32_t i = 0; i < hits.count && i < 24; ++i) {
        const float h = hits.hits[i].height;
        if (h <= y && (!found || h > *ground)) *ground = h, found = true;
    }
    return found;
}

// The surfaces the mission world's intersection database finds on the
// vertical through (x, z) at or below y, as the mechs' feet and the camera
// ask them; without a world, none (and not run).
std::int32_t world_surfaces(float x, float y, float z, SurfaceHits* out) {
    // Set before the early returns, so a caller that reads the count after a failure sees no
    // surfaces. The result 1 means the test could not run; 0 with a count of 0 means it ran and
    // found nothing.
    out->count = 0;
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr) return 1;
    qcls::DiResults results;
    if (qcls::di_point(world, x, y, z, &results) == kNoWorldData) return 1;
    // Bounded by both arrays: the hits read from the database and the 24 places in the output.
    for (std::int32_t i = 0; i < results.count && i < qcls::kDiMaxHits && out->count < 24; ++i) {
        const qcls::DiHit& hit = results.hits[i];
        SurfaceHit& s = out->hits[out->count];
        s.height = hit.point[1];
        s.kind = 0;
        // Only the x and z parts of the surface normal are kept, in that order.
        out->slope[out->count][0] = hit.normal[0];
        out->slope[out->count][1] = hit.normal[2];
        ++out->count;
    }
    return 0;
}

// The mission world's segment test, the followed mech's own node out of it
// while it runs.
bool world_segment_hit(void* vehicle, const float* from, const float* to, float* hit) {
    // The followed mech is left out because a segment that starts or ends near it would otherwise
    // hit the mech itself.
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr) return false;
    VehicleRecord* v = mech_entity(vehicle);
    qcls::Node* own = v != nullptr ? v->root : nullptr;
    // Remembers whether the node took part in intersection tests, so that one already out of them
    // is not switched in afterwards.
    const std::uint32_t kept = own != nullptr ? own->flags & qcls::kIntersectSurface : 0;
    if (own != nullptr) (void)qcls::node_set_intersect(own, 0);
    qcls::DiResults results;
    // Here count is the index of the nearest hit, not a number of hits as in world_surfaces, so it
    // must lie below kDiMaxHits before it is used.
    const bool found = qcls::di_segment_nearest(world, from, to, &results) == 0 && results.count < qcls::kDiMaxHits;
    // Restored ahead of the check on the result, so that a miss also leaves the node as it was.
    if (own != nullptr && kept != 0) (void)qcls::node_set_intersect(own, 1);
    if (!found) return false;
    for (int k = 0; k < 3; ++k) hit[k] = results.hits[results.count].point[k];
    return true;
}

// Modes belong to the mech's data, so the same id gives a different object for a mech with other
// data. That is why a change of target looks the mode up again.
CameraMode* mech_mode(void* vehicle, std::int32_t id) {
    VehicleRecord* v = mech_entity(vehicle);
    if (v == nullptr || v->data == nullptr) return nullptr;
    return CameraModes::find(static_cast<CameraModes*>(v->data->cameras), id);
}

}  // namespace

// Switching off also releases the camera control, since the functions it depends on are gone.
// Switching on leaves the control alone; bind_camera_control sets it later.
void fill_player_calls(bool on) {
    camera_pose_of() = on ? &mech_pose : nullptr;
    camera_ground_at() = on ? &ground_under : nullptr;
    camera_mode_lookup() = on ? &mech_mode : nullptr;
    camera_segment_hit() = on ? &world_segment_hit : nullptr;
    set_world_point_query(on ? &world_surfaces : nullptr);
    set_player_hooks(on ? &wired_player_hooks() : nullptr);
    if (!on) release_camera_control();
}

namespace {

}  // namespace

// A null vehicle is passed to camera_follow and nothing else is done. Otherwise the new mech's
// mode with the current id is used, or its tether mode if it lacks that id, and the camera jumps
// to the new place once the target is accepted.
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

// Returns the id of the mode it set, or -1 when there is no camera control, no followed mech or no
// list of modes.
std::int32_t camera_cycle_next() {
    CameraControl* camera = camera_control();
    VehicleRecord* v = camera != nullptr ? mech_entity(camera->followed) : nullptr;
    if (v == nullptr || v->data == nullptr || v->data->cameras == nullptr) return -1;
    const std::vector<CameraMode>& list = static_cast<CameraModes*>(v->data->cameras)->modes;
    if (list.empty()) return -1;
    std::size_t at = 0;
    while (at < list.size() && &list[at] != camera->mode) ++at;
    // Wraps at the end: with ids 0, 3 and 1 and the last in use, (2 + 1) % 3 picks id 0 again. A
    // current mode that is not in this list leads to the first one.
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

// Resolves the sensor entities to objects, because the camera's target is held as an object and
// not as a handle. If no mech comes next, the camera stays where it is.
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

// Called with a link to install the module and with null to remove it. Each table entry is written
// in both cases, so no pointer from an earlier wiring stays in them.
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
    GameCommandCallbacks& commands = game_command_callbacks();
    commands.camera_cycle = on ? &camera_cycle_command : nullptr;
    commands.follow_next_mech = on ? &follow_next_mech_command : nullptr;
    commands.camera_mode = on ? &camera_mode_command : nullptr;
    static std::unique_ptr<WiredLaunch> launch;
    // Assigning launch destroys the previous WiredLaunch. The hooks are cleared first, so they
    // never point at a destroyed object, and set again once the new one exists.
    set_launch_hooks(nullptr);
    launch = on ? std::make_unique<WiredLaunch>(*link) : nullptr;
    set_launch_hooks(launch.get());
    if (GameEngine* engine = wired_engine(); on && engine != nullptr)
        engine->launch_player = [] { return launch_player_mech(); };
}

// Starts from an empty control, so no mode or followed vehicle is carried over from an earlier
// binding.
void bind_camera_control(qcls::Node* camera) {
    g_camera = CameraControl{};
    g_camera.camera = camera;
    set_camera_control(&g_camera);
}

void release_camera_control() {
    // A control that someone else made current is left in place; only this file's own is
    // withdrawn.
    if (camera_control() == &g_camera) set_camera_control(nullptr);
    g_camera = CameraControl{};
}

namespace {

// Each row holds up to six mechs, and a mech of -1 marks an unused place. Row 0 thus adds mechs 8
// and 11 and nothing more.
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

// The game mode that takes its enemies from the table; in other modes the wave uses the units the
// game already holds.
constexpr std::int32_t kPresetGroups = 2;
constexpr std::int32_t kFirstStartRecord = 2;

// Distances are only compared with each other, so the square root is left out.
float squared_distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Null outside 0 to 19. The wave code clamps its row first and may therefore dereference the
// result directly.
const IaEnemyGroup* ia_enemy_group(std::int32_t n) {
    return n >= 0 && n < 20 ? &kIaEnemyGroups[n] : nullptr;
}

// Matches each unit to a free start record of the right side and nearest class, then makes a mech
// there. Returns how many were made, which can be fewer than wanted when records run out or a
// creation fails.
std::int32_t place_instant_action_wave(ActionGame& game, bool first_wave) {
    if (game.mode == kPresetGroups) {
        game.remove_unflagged();
        // Waves count from 1: wave 1 uses row 0, and wave 20 and later ones all use row 19.
        const std::int32_t row = std::clamp(game.wave - 1, 0, 19);
        for (const IaEnemyPair& pair : *ia_enemy_group(row)) {
            if (pair.mech != -1) (void)game.add_unit(pair.mech, 0, nullptr, 0);
        }
    }
    // The records a unit may start at: from the third on, none a field base.
    const ai::AivRecord holder;
    const std::int32_t n = ai::aiv_file().entry_count();
    // One mark per record keeps two units of a wave from starting in the same place. An empty file
    // gives an empty list and no candidates.
    std::vector<bool> used(static_cast<std::size_t>(n > 0 ? n : 0), false);
    VehicleRecord* player = mech_player_refs().vehicle;
    // Without a player vehicle, the friends of team 1 decide which records count as friendly.
    const std::uint32_t player_friends = player != nullptr ? player->block.friends : team_masks(1).friends;
    float player_at[3] = {0.0f, 0.0f, 0.0f};
    if (player != nullptr && player->root != nullptr)
        (void)qcls::object3d_get_translate(player->root, &player_at[0], &player_at[1], &player_at[2]);

    std::int32_t placed = 0;
    std::int32_t wanted = 0;
    // Units are numbered from 1, and those past the tenth are not placed.
    for (std::int32_t j = 1; j <= game.unit_count && j <= 10; ++j) {
        MechSlot* unit = game.unit(j);
        const bool lancemate = game.unit_flag(j);
        // Lancemates are placed only with the first wave; in later ones they are skipped and do
        // not count as wanted.
        if (unit == nullptr || (lancemate && !first_wave)) continue;
        ++wanted;
        const std::int32_t weight = mech_class(unit->mech);
        std::vector<std::int32_t> candidates;
        // Widens the search one class at a time and stops at the first distance that yields a
        // record. For a class 2 unit with only classes 1 and 3 free, distance 0 finds nothing and
        // distance 1 collects both. A difference above 3 never matches.
        for (std::int32_t distance = 0; distance <= 3 && candidates.empty(); ++distance) {
            for (std::int32_t i = kFirstStartRecord; i < n; ++i) {
                if (used[static_cast<std::size_t>(i)]) continue;
                ai::AivRecord record;
                const char* name = nullptr;
                if (ai::aiv_record_at(&record, i, &name) == nullptr || name == nullptr) continue;
                // Only the first eight characters count, so names with something after the word
                // are left out too.
                if (std::strncmp(name, "mobilehq", 8) == 0) continue;
                const bool friendly =
                    (team_masks(static_cast<std::uint32_t>(record.team)).own & player_friends) != 0;
                // A lancemate needs a record friendly to the player, an enemy one that is not.
                if (friendly != lancemate) continue;
                // A record without a chassis is matched as class 0.
                const std::int32_t record_weight = record.chassis != -1 ? mech_class(record.chassis) : 0;
                if (std::abs(record_weight - weight) == distance) candidates.push_back(i);
            }
        }
        const char* key = mech_key(unit->mech);
        if (candidates.empty()) {
            player_report(335, "InstantAction: Unable to Create [%s]", key);
            continue;
        }
        std::int32_t chosen = candidates.front();
        if (first_wave) {
            // The modulo is defined because an empty list has already moved on to the next unit.
            chosen = candidates[static_cast<std::size_t>(game_rand()) % candidates.size()];
        } else {
            // Later waves start at the candidate farthest from the player. Starting at -1 lets
            // even a distance of 0 win over no choice, and on a tie the earlier record stays.
            float farthest = -1.0f;
            for (std::int32_t i : candidates) {
                ai::AivRecord record;
                if (ai::aiv_record_at(&record, i, nullptr) == nullptr) continue;
                const float d = squared_distance(record.start_position, player_at);
                if (d > farthest) farthest = d, chosen = i;
            }
        }
        // Marked before the mech is made, so a failed creation also uses up the place for this
        // wave.
        used[static_cast<std::size_t>(chosen)] = true;
        ai::AivRecord record;
        const char* name = nullptr;
        // The candidates hold only indexes, so the chosen record is read again here, this time
        // with its name for the mech.
        if (ai::aiv_record_at(&record, chosen, &name) == nullptr) continue;
        // Lancemates follow the player's own net; an enemy takes its record's.
        if (create_ai_mech(key, name, unit->mech, record, !lancemate) != nullptr) {
            ++placed;
        } else {
            player_report(335, "InstantAction: Unable to Create [%s]", key);
        }
    }
    // Differs from the old game: a wave that placed no unit went on without a
    // word, leaving nothing to fight; the log says so.
    if (placed == 0) {
        std::fprintf(stderr, "kv3: Instant Action: wave %d placed no unit (%d wanted)\n",
                     static_cast<int>(game.wave), static_cast<int>(wanted));
        std::fflush(stderr);
    }
    return placed;
}

// True means that this is an Instant Action game with a pilot and a game to place units for. It
// does not say that a unit was placed.
bool place_instant_action_units(bool first_wave) {
    if (engine_mode() != kModeInstantAction) return false;
    PilotFile* pilot = current_pilot();
    ActionGame* game = pilot != nullptr ? pilot->action_game() : nullptr;
    if (game == nullptr) return false;
    (void)place_instant_action_wave(*game, first_wave);
    return true;
}

}  // namespace korv3
