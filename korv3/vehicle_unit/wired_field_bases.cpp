// The field-base queries and the field-base hook slots that reach the
// scene, the sound, the mechs, the camera and the campaign game.

#include <cstdio>
#include <memory>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qsis/si_script.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/mech_hit.h"
#include "korv3/hud/message_panel.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace korv3 {
namespace {

constexpr const char* kStationTemplate = "mfb_station01";
// With the two-digit format in place_stations the first station placed is named mfb_station_04,
// the next mfb_station_05.
constexpr std::int32_t kFirstStationNumber = 4;

// The position of a net element that is a behaviour node with one.
bool element_position(qnet::Element* element, float* out) {
    // A null element, or one that is no behaviour node, gives a null behaviour; the test before
    // the call then answers false, so callers may pass the result of a node lookup unchecked.
    ai::Behaviour* b = element != nullptr ? element->as_behaviour() : nullptr;
    return b != nullptr && b->position(out);
}

}  // namespace

// ---- Queries.

McbWaynet* mcb_waynet() {
    // Null while the waynet module holds no field base waynet. It is read anew on each call, so
    // the queries below test it every time instead of keeping a copy.
    return waynet_module().field_base_waynet;
}

bool field_base_waynet_exists() {
    return mcb_waynet() != nullptr;
}

bool field_base_take_mech(void* mech) {
    // The order matters: without a field base waynet the take-over is not attempted and the answer
    // is false.
    return field_base_waynet_exists() && field_base_take_over(mech);
}

bool field_base_point_position(float* out) {
    McbWaynet* w = mcb_waynet();
    if (w == nullptr || out == nullptr) return false;
    // The position goes into a local first, so a false answer leaves the caller's point as it was.
    float at[3];
    if (!element_position(w->node_at(w->current), at)) return false;
    out[0] = at[0];
    out[1] = at[1];
    out[2] = at[2];
    return true;
}

bool field_base_docking() {
    return field_bases_contact();
}

void field_bases_step(float frame_time, std::int32_t, std::int32_t) {
    field_bases_update(frame_time);
}

void field_base_call(void* entity) {
    // A call without a field base waynet is dropped silently; field_base_call_done keeps the same
    // rule for the end of the guidance.
    if (field_base_waynet_exists()) field_base_key(entity);
}

void field_base_call_done(std::int32_t, std::int32_t, std::int32_t) {
    if (field_base_waynet_exists()) field_base_end_guidance();
}

// Puts a named copy of the template node at each waypoint that has a position and returns how many
// were placed. A waypoint that is skipped uses up no number: with three entries of which the
// second has no position, the first and third become mfb_station_04 and mfb_station_05 and the
// answer is 2.
std::int32_t place_stations(Waynet* waynet) {
    if (waynet == nullptr) return 0;
    // The template must already be in the node list under its name; if it is not found, nothing is
    // changed and the answer is 0.
    qcls::Node* pattern = qcls::list_find(qcls::kListAll, kStationTemplate);
    if (pattern == nullptr || waynet->table.empty()) return 0;
    qcls::Node* world = qmod::world_env().world;
    std::int32_t placed = 0;
    std::int32_t number = kFirstStationNumber;
    for (std::size_t i = 0; i < waynet->table.size(); ++i) {
        qnet::Element* element = waynet->node_at(static_cast<std::int32_t>(i));
        float at[3];
        // Tested before the copy is made, so an element without a position leaves no stray node
        // behind.
        if (!element_position(element, at)) continue;
        qcls::Node* marker = qcls::node_copy_with(pattern, 0, 0);
        if (marker == nullptr) continue;
        char name[qcls::kNameSize];
        std::snprintf(name, sizeof name, "mfb_station_%02d", static_cast<int>(number));
        // Without a world the marker is still placed, named and counted, but it gets no parent
        // here.
        if (world != nullptr) qcls::node_add_child(world, marker);
        qcls::object3d_set_translate(marker, at[0], at[1], at[2]);
        qcls::node_set_name(marker, name);
        ::gwNodeSetActive(marker, 1);
        // The waypoint takes the marker's name, so the field base hooks' slot 47 and the
        // waynet queries find it by name.
        if (auto* point = dynamic_cast<WaynetPoint*>(element)) {
            point->name_text = name;
            point->has_name = true;
        }
        // An element that is not a WaynetPoint takes no name, yet its marker counts and uses up a
        // number.
        ++placed;
        ++number;
    }
    return placed;
}

CampaignGame* current_campaign_game() {
    const PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->campaign_game() : nullptr;
}

// ---- The field-base hook slots.

// Differs from the old game: the cue's minimum delay holds, but no caption is
// shown yet; the captions join with the cue sounds' captions.
void WiredFieldBases::play_radio(void* sound) {
    (void)qsnd::play_limited_plain(static_cast<qsnd::Playable*>(sound), 1.0f);
}

void WiredFieldBases::ai_attacked(BasicVehicle* vehicle, void* attacker, std::int32_t part, float amount,
                                  void* entity) {
    // A null vehicle gives null controls, and dynamic_cast of null is null, so that case falls
    // through to the base hook together with vehicles under other controls. AI controls are told
    // only the entity, not the attacker, part or amount.
    VehicleControls* controls = vehicle != nullptr ? vehicle->controls : nullptr;
    if (auto* ai_controls = dynamic_cast<ai::AiVehicleControls*>(controls)) {
        ai_controls->on_vehicle_hit(entity);
        return;
    }
    FieldBaseHooks::ai_attacked(vehicle, attacker, part, amount, entity);
}

// The record is returned even when the motion fails to load, so a non-null result does not prove
// there is an animation. The caller gives it back through mobilehq_free.
MobileHqScript* WiredFieldBases::mobilehq_new() {
    auto* hq = new MobileHqScript;
    hq->loading = true;
    // Held by a unique_ptr until the load succeeds, so a failed load frees the script; release()
    // then hands ownership to the record.
    auto motion = std::make_unique<qsis::Script>();
    motion->name = "mobilehq";
    if (load_motion(*motion, "mobilehq")) {
        motion->set_frame_rate(30.0f);
        motion->set_loop_time(1.0f);
        hq->frame_rate = 30.0f;
        hq->motion = motion.release();
    } else {
        veh_basic_hooks()->report(1024, "si_script", 117, "Script (mobilehq) not loaded");
    }
    hq->loop_time = 1.0f;
    hq->loading = false;
    return hq;
}

void WiredFieldBases::mobilehq_free(MobileHqScript* script) {
    if (script == nullptr) return;
    // The cast restores the type mobilehq_new allocated, so the right destructor runs. It comes
    // before the record is deleted, as the record holds the pointer; a null motion is harmless to
    // delete.
    delete static_cast<qsis::Script*>(script->motion);
    delete script;
}

// The sample methods below cast the pointer back to qsis::ScriptObject. Null, for a missing
// script, motion or name, is accepted there and goes to the base hooks.
void* WiredFieldBases::script_animation(MobileHqScript* script, const char* name) {
    auto* motion = script != nullptr ? static_cast<qsis::Script*>(script->motion) : nullptr;
    return motion != nullptr && name != nullptr ? motion->find_object(name, true) : nullptr;
}

void WiredFieldBases::script_sample_position(void* animation, float t, float* out) {
    if (animation == nullptr) {
        FieldBaseHooks::script_sample_position(animation, t, out);
        return;
    }
    math3d::Vec3 at{};
    static_cast<qsis::ScriptObject*>(animation)->position_at(t, &at);
    // The caller's buffer is not tested for null here and must hold three floats.
    out[0] = at.x, out[1] = at.y, out[2] = at.z;
}

void WiredFieldBases::script_sample_rotation(void* animation, float t, float* out) {
    if (animation == nullptr) {
        FieldBaseHooks::script_sample_rotation(animation, t, out);
        return;
    }
    math3d::Quat q{};
    static_cast<qsis::ScriptObject*>(animation)->rotation_at(t, &q);
    // Four floats are written, the scalar part w first; a reader that expects x first would get a
    // wrong rotation.
    out[0] = q.w, out[1] = q.x, out[2] = q.y, out[3] = q.z;
}

// The mission clock: the dock sequence times its radio cues against it.
float WiredFieldBases::clock_seconds() {
    return mech_player_refs().clock;
}

std::int32_t WiredFieldBases::frame_count() {
    return static_cast<std::int32_t>(qcls::class_state().frame_counter);
}

bool WiredFieldBases::is_shut_down(void* entity) {
    const VehicleRecord* mech = mech_entity(entity);
    return mech != nullptr && mech->is_shut_down();
}

bool WiredFieldBases::point_position(void* point, float* out) {
    // Starts at zero, so a null point gives the origin along with false, where
    // field_base_point_position leaves its output alone.
    float at[3] = {0, 0, 0};
    const bool found = element_position(static_cast<qnet::Element*>(point), at);
    if (out != nullptr) {
        out[0] = at[0];
        out[1] = at[1];
        out[2] = at[2];
    }
    return found;
}

// The dock sequence's camera: the active camera control's.
void* WiredFieldBases::camera_target() {
    // The leading :: is needed: the unqualified name would find this method and call itself
    // without end.
    return ::korv3::camera_target();
}

std::int32_t WiredFieldBases::camera_mode() {
    return ::korv3::camera_mode_id();
}

void WiredFieldBases::set_camera_mode(std::int32_t mode) {
    ::korv3::camera_set_mode(mode);
}

void WiredFieldBases::place_at(void* entity, const float* position) {
    VehicleRecord* mech = mech_entity(entity);
    if (mech == nullptr || position == nullptr) {
        FieldBaseHooks::place_at(entity, position);
        return;
    }
    mech->move_to(position);
}

void* WiredFieldBases::start_effect(qeff::AnimEntry* effect, qcls::Node* node) {
    return effect != nullptr ? qeff::anim_play_dir(effect, node, 0.0f, 0.0f, 0.0f) : nullptr;
}

bool WiredFieldBases::station_ready() {
    // The flag is a function that may not be set; the base hook answers then.
    const auto flag = waynet_access().multiplayer_flag;
    return flag != nullptr ? flag() : FieldBaseHooks::station_ready();
}

void* WiredFieldBases::station_player() {
    return mech_player_refs().vehicle;
}

void* WiredFieldBases::campaign_game() {
    return current_campaign_game();
}

// Only the current campaign game is cut: any other pointer is not read.
void WiredFieldBases::field_cut(void* game) {
    CampaignGame* campaign = current_campaign_game();
    // The null test is not redundant: with no campaign running both pointers are null and equal,
    // and the call below would go through a null campaign.
    if (game == nullptr || game != campaign) {
        FieldBaseHooks::field_cut(game);
        return;
    }
    // The cut works directly on the campaign's base count and stores through pointers, and the
    // record holding them lives only for the callback. The korv3:: prefix is needed because this
    // method hides the free function of the same name.
    campaign->lose_field_base([](std::int32_t& base_count, Store& items, Store& lost) {
        FieldCutGame cut{&base_count, &items, &lost};
        korv3::field_cut(cut);
    });
}

// ---- The brain hooks' field-base slots.

std::int64_t WiredBrainHooks::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

std::int32_t WiredBrainHooks::field_bases_up() {
    return ::korv3::field_bases_up();
}

bool WiredBrainHooks::has_field_base_net() {
    return field_base_waynet_exists();
}

bool WiredBrainHooks::field_base_position(float* point) {
    if (point == nullptr) return false;
    // The query leaves the point untouched when it fails, so it is zeroed afterwards; the caller
    // never reads an unset position.
    if (field_base_point_position(point)) return true;
    point[0] = point[1] = point[2] = 0.0f;
    return false;
}

bool WiredBrainHooks::field_bases_called() {
    return ::korv3::field_bases_called();
}

bool WiredBrainHooks::field_base_docked() {
    return field_base_docking();
}

// ---- The field cut's slot.

void WiredFieldCut::show_message(float seconds, std::int32_t text_id, const char* text) {
    hud_game_text(seconds, text_id, text);
}

// ---- The friendly-fire rule of a field base.

std::int32_t WiredFieldBases::player_friend_mask() {
    const VehicleRecord* player = mech_player_refs().vehicle;
    // Without a player vehicle the mask is 0, which shares no bit with any team mask.
    return player != nullptr ? static_cast<std::int32_t>(player->block.friends) : 0;
}

float WiredFieldBases::friendly_damage_factor() {
    return mech_hit_rules().player_damage_factor;
}

}  // namespace korv3
