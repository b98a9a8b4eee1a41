/*
 * Builds, moves and tears down a mech's record, with its parts, node trees, weapon groups and
 * reference to the shared chassis data. The factories take a data reference and pass it to
 * init_mech, destroy gives it back, and free is the counterpart that also deletes the record.
 * Placement writes orientation and position to the root node, and sync_from_node then derives the
 * forward directions that aiming reads. Detail is chosen per mech from its distance, with one
 * budget shared by all of them. Most links to other systems are optional table entries, tested
 * before they are called.
 */
#include "korv3/mech/vehicle_record.h"

#include "korv3/mech/body_physics.h"
#include "korv3/mech/mech_hits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/ground_pick/distance_pick.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/shot.h"

namespace korv3 {

namespace {

// Raised by the two factories and lowered by free. A rebuild in place leaves it alone, as the
// record stays the same one.
std::int32_t g_live = 0;
// Counts the units of close detail already handed out. update_detail compares and raises it, and
// detail_budget_reset starts it anew.
std::int32_t g_budget = 0;
WorldPointQuery g_world_query = nullptr;
MechBodyBuild g_body_build = nullptr;

// An index out of range or an empty slot falls back to the first loadout. The definition keeps
// ownership of the result, which is null when it has no loadouts.
MechConfig* loadout_of(MechDefinition* def, std::int32_t index) {
    if (def == nullptr || def->configs == nullptr || def->configs->configs.empty()) return nullptr;
    auto& list = def->configs->configs;
    if (index >= 0 && static_cast<std::size_t>(index) < list.size() && list[static_cast<std::size_t>(index)])
        return list[static_cast<std::size_t>(index)].get();
    return list[0].get();
}

// Names longer than 63 characters are cut, and the result is terminated either way.
void copy_name(char (&out)[64], const char* name) {
    std::snprintf(out, sizeof out, "%s", mech_build_hooks()->text_or_empty(name));
}

}  // namespace

MechPlayerRefs& mech_player_refs() {
    static MechPlayerRefs refs;
    // The sound module measures its minimum delays against this clock.
    static const bool linked = [] {
        // The sound module keeps this address. The clock sits in a static object, so the pointer
        // does not dangle, and the lambda hands it over once, on the first call.
        qsnd::set_mission_time(&refs.clock);
        return true;
    }();
    (void)linked;
    return refs;
}

float mech_game_clock() {
    return mech_player_refs().clock;
}

std::int32_t vehicle_live_count() {
    return g_live;
}

void set_world_point_query(WorldPointQuery query) {
    g_world_query = query;
}

WorldPointQuery world_point_query() {
    return g_world_query;
}

void set_mech_body_build(MechBodyBuild build) {
    g_body_build = build;
}

MechBodyBuild mech_body_build() {
    return g_body_build;
}

std::int32_t& detail_budget() {
    return g_budget;
}

// A throttle other than zero starts the count at 1, as if one unit were already taken. The first
// mech nearby then gets 28 from update_detail instead of full detail.
void detail_budget_reset(VehicleRecord*, float throttle) {
    g_budget = throttle != 0.0f ? 1 : 0;
}

// Takes amount from the count in record[1] and stops at zero: 5 less 8 leaves 0. The return value
// is 0 in every case and says nothing about what was taken.
std::int32_t count_take(std::int32_t* record, std::int32_t amount) {
    if (record != nullptr) record[1] = record[1] > amount ? record[1] - amount : 0;
    return 0;
}

VehicleRecord::VehicleRecord() : EntityRecord(EntityType::mech) {
    // The motion points back at its record, so a record must stay at its address. virirod
    // therefore rebuilds in place instead of moving one.
    mech_motion.owner = this;
}

VehicleRecord::~VehicleRecord() {
    // Differs from the old game: a record deleted while listed leaves the wreck
    // list first, so no caller can leave a dangling link behind.
    wreck_list_remove(this);
}

// ---- Lifetime.

VehicleRecord* VehicleRecord::create(std::int32_t chassis, void* with_controls, std::int32_t loadout,
                                     const char* given_name) {
    if (with_controls == nullptr) return nullptr;
    MechBuildHooks* h = mech_build_hooks();
    // This takes a reference on the data, so each exit from here on must either release it or pass
    // it to a record.
    MechData* data = h->chassis_data(chassis, true);
    if (data == nullptr) return nullptr;
    MechConfig* config = loadout_of(h->mech_definition(chassis), loadout);
    if (config == nullptr) {
        mech_data_release(data);
        return nullptr;
    }
    auto* v = new VehicleRecord;
    h->note_object(1752, v);
    ++g_live;
    v->init_mech(data, with_controls, config, given_name);
    return v;
}

VehicleRecord* VehicleRecord::create_with(MechData* with_data, void* with_controls, MechConfig* with_config,
                                          const char* given_name) {
    if (with_data == nullptr || with_controls == nullptr || with_config == nullptr) return nullptr;
    // The caller keeps its own reference. The record needs another, because destroy releases one.
    ++with_data->references;
    auto* v = new VehicleRecord;
    mech_build_hooks()->note_object(1752, v);
    ++g_live;
    v->init_mech(with_data, with_controls, with_config, given_name);
    return v;
}

void VehicleRecord::init_basic() {
    block = ai::AiTarget{};
    alive = 1;
    shown = 1;
}

// Expects a freshly constructed record and takes over the caller's reference on d. The controls
// are borrowed until destroy hands them back.
void VehicleRecord::init_mech(MechData* d, void* with_controls, MechConfig* c, const char* given_name) {
    MechBuildHooks* h = mech_build_hooks();
    data = d;
    controls_link = with_controls;
    config = c;
    copy_name(name_text, given_name);
    h->bind_controls(with_controls, this);
    weapon_groups = vehicle_weapon_groups_new(this);
    h->note_object(148, weapon_groups);
    h->note_object(84, weapon_groups);
    // The chassis gives the first value, and a config replaces it below along with the default
    // heat sinks.
    tech = d != nullptr ? mech_tech(d->chassis) : 3;
    heat_sinks = 10;
    double_sinks = 0;
    if (c != nullptr) {
        tech = c->armor_tech;
        heat_sinks = c->heat_sinks;
        double_sinks = c->double_sinks;
    }
    // The mech's shade record, set up for the mech's handle.
    void* record = h->new_record(36);
    // brain_link is set even when no record could be had, so it may be null afterwards.
    if (record != nullptr) (void)h->make_shade(record, this);
    brain_link = record;
    // A failed copy of the model tree is reported but does not undo the build. Callers still get a
    // record, one without a root, which is why later methods test root.
    const bool built = copy_tree(given_name);
    if (!built) h->show_message(3877, name_text);
    local_velocity[0] = local_velocity[2] = 0.0f;
}

// Releases what the record holds but does not end the object: free deletes it afterwards, and
// virirod constructs a new one in its place. The callbacks that receive the vehicle mostly run
// early, while its parts still exist.
void VehicleRecord::destroy() {
    PartReleaseCalls& calls = part_release_calls();
    MechPlayerRefs& refs = mech_player_refs();
    // 1. Differs from the old game, which did it only with its fixes on: a
    // homing shot in flight lets go of the vehicle, whose place and velocity
    // it would read from the freed record next frame.
    (void)shots_forget_target(this);
    // 2.
    if (refs.vehicle == this && calls.player_vehicle_gone) calls.player_vehicle_gone(this);
    // 3.
    for (qcls::Node* n : detached)
        if (calls.detached_node_back) calls.detached_node_back(n);
    if (skin != nullptr) {
        if (calls.skin_back) {
            calls.skin_back(skin);
        } else {
            // Differs from the old game: with no one to hand the skin back to,
            // the record gives its textures back itself, so their counts return.
            skin_instance_release(skin);
        }
        skin = nullptr;
    }
    if (calls.vehicle_goes) calls.vehicle_goes(this);
    if (calls.vehicle_test && calls.vehicle_test(this) && calls.vehicle_test_follow_up)
        calls.vehicle_test_follow_up();
    // 4. Target registrations go with the target code.
    // 5.
    for (std::size_t i = 0; i < 25; ++i) sounds[i] = nullptr;
    // 6.
    if (root != nullptr && calls.release_root) calls.release_root(this);
    // 7.
    vehicle_weapon_groups_free(weapon_groups);
    weapon_groups = nullptr;
    // 8.
    part_release_delete(hip);
    hip = nullptr;
    part_release_delete(torso);
    torso = nullptr;
    // The loop takes references to the pointers so that the array slots themselves become null.
    for (Arm*& a : arms) {
        part_release_delete(a);
        a = nullptr;
    }
    for (Leg*& l : legs) {
        part_release_delete(l);
        l = nullptr;
    }
    if (ground != nullptr) {
        delete ground;
        ground = nullptr;
    }
    part_release_delete(head);
    head = nullptr;
    for (auto& m : motions) m.reset();
    for (auto& b : blends) b.reset();
    blend_in_play.reset();
    second_stand.reset();
    for (auto& a : actions) a.reset();
    // 9.
    if (data != nullptr) {
        // The parts go before the data, since the data record may vanish with its last reference.
        mech_data_release(data);
        data = nullptr;
    }
    // 10.
    hit_test.clear();
    if (brain_link != nullptr && calls.brain_link_back) calls.brain_link_back(brain_link);
    brain_link = nullptr;
    // virirod empties controls_link before it calls destroy, so that a rebuild does not give the
    // controls away.
    if (controls_link != nullptr && calls.controls_back) calls.controls_back(controls_link);
    controls_link = nullptr;
    if (root != nullptr) {
        if (calls.root_out_of_lists) calls.root_out_of_lists(this);
        if (calls.root_second) calls.root_second(this);
        // A mech hung under the world node leaves it first: the world outlives
        // the mission's mechs, and a tree left in it would keep nodes whose
        // owners are freed for the next mission's queries to meet.
        if (qcls::Node* top = trees[0]; top != nullptr) {
            while (qcls::Node* parent = qcls::node_first_parent(top)) {
                // Only a world node is detached here. Any other parent, or a removal that fails,
                // ends the loop, which would otherwise see the same parent for ever.
                if (parent->class_type != qcls::kClassWorld || qcls::node_remove_child(parent, top) != 0)
                    break;
            }
            // A tree that still has a parent belongs to someone else as well and is not deleted.
            if (top->parent_count == 0) qcls::node_delete_tree(top);
        }
        root = nullptr;
        trees[0] = nullptr;
        transform = nullptr;
    }
    anti_missile_record.reset();
    anti_missile = nullptr;
    firepoints.clear();
    firepoint_list = FirepointList{};
    // 11.
    detached.clear();
    net_peers.clear();
    ai_items.clear();
}

// Accepts null. destroy has to come first, because the destructor does no more than leave the
// wreck list and let the members go.
void VehicleRecord::free(VehicleRecord* record) {
    if (record == nullptr) return;
    record->destroy();
    delete record;
    --g_live;
}

// Rebuilds this mech, on the same chassis for -1, and keeps its controls, skin name and vehicle
// net. Returns false when nothing was rebuilt or the new mech has no model.
bool VehicleRecord::virirod(std::int32_t chassis, const char* new_name) {
    MechBuildHooks* h = mech_build_hooks();
    const std::int32_t c = chassis == -1 && data != nullptr ? data->chassis : chassis;
    const bool same = chassis == -1 || (data != nullptr && c == data->chassis);
    // The same chassis keeps its current loadout, while a different one starts with its first.
    MechConfig* conf = same ? config : nullptr;
    // The new reference is taken before destroy drops the old one. On the same chassis the data
    // would otherwise lose its last user and be freed in between.
    MechData* d = h->chassis_data(c, true);
    if (d == nullptr) return false;
    void* kept_controls = controls_link;
    controls_link = nullptr;
    char kept_name[64];
    // Both names are copied out first, because new_name may point into this very record and the
    // skin is released by destroy.
    copy_name(kept_name, new_name);
    char kept_skin[64];
    copy_name(kept_skin, skin != nullptr ? skin->name.c_str() : "");
    if (conf == nullptr) conf = loadout_of(h->mech_definition(c), 0);
    const bool rebuilt = kept_controls != nullptr && conf != nullptr;
    if (rebuilt) {
        // Differs from the old game: the record is not zeroed over its
        // vectors and owned parts; it is destroyed and constructed afresh.
        // The vehicle net stays with the rebuilt mech: the brains that
        // follow it keep running it (the record's address is kept).
        auto kept_net = std::move(block.vehicle_net);
        destroy();
        this->~VehicleRecord();
        // Construction in the same storage keeps the address, so outside pointers to the mech
        // still reach it.
        new (this) VehicleRecord;
        block.vehicle_net = std::move(kept_net);
        init_mech(d, kept_controls, conf, kept_name);
    } else {
        // Without controls or a loadout the old mech stays: the extra data reference is returned
        // and the controls are linked again.
        mech_data_release(d);
        controls_link = kept_controls;
    }
    if (data != nullptr) {
        if (SkinTable* table = definition_skins(h->mech_definition(data->chassis))) {
            // The skin is looked up again by name, since a new chassis has its own table.
            const SkinEntry* entry = skin_find(table, kept_skin);
            skin_apply(skin, trees[0], trees[1], entry);
        }
    }
    // The new construction discarded this flag, so it is worked out again from the player's
    // vehicle.
    not_player = mech_player_refs().vehicle == this ? 0 : 1;
    // A build whose model tree could not be copied made no mech either.
    return rebuilt && root != nullptr;
}

// ---- Placement.

void VehicleRecord::set_narc_timer(bool on) {
    // Starts 30 seconds, unless a block is active. A call while blocked sets the timer to zero, so
    // it also ends one that was running.
    narc_timer = on && narc_block <= 0 ? 30.0f : 0.0f;
}

void VehicleRecord::refresh_body_frame() {
    last_refresh = mech_player_refs().clock;
    sync_from_node();
}

void VehicleRecord::update_node_matrices() {
    qmath::Matrix43 frame;
    // The nodes' matrices are built on the current matrix, so a frame is pushed to preserve the
    // caller's and popped at the end.
    qmath::matrix_push(&frame);
    for (qcls::Node* n : {target_node, centroid_node}) {
        if (n == nullptr) continue;
        qmath::matrix_identity();
        (void)gwNodeBuildNodeToAncestorMatrix(n, 3);
    }
    qmath::matrix_pop();
}

void VehicleRecord::sync_from_node() {
    // A root that hangs under no parent is skipped, and the forward directions keep their earlier
    // values.
    if (root == nullptr || root->parent_count < 1 || transform == nullptr) return;
    float* m = transform;
    // Forward is the negated third row of the rotation, so an identity rotation faces (0, 0, -1).
    forward[0] = -m[6];
    forward[1] = -m[7];
    forward[2] = -m[8];
    float flat[3] = {-m[6], 0.0f, -m[8]};
    qmath::vec3_normalize(flat);
    std::memcpy(flat_forward, flat, sizeof flat);
}

// Advances orientation first and position second, so the mech moves along its new heading during
// the step.
void VehicleRecord::integrate(float t) {
    // v is half the turn made in t, since a quaternion holds half angles. An angular velocity of 2
    // about y over 0.1 seconds gives 0.1 here and a turn of 0.2 radians.
    const float v[3] = {angular_velocity[0] * 0.5f * t, angular_velocity[1] * 0.5f * t,
                        angular_velocity[2] * 0.5f * t};
    const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    math3d::Quat inc{1.0f, 0.0f, 0.0f, 0.0f};
    // Without rotation the increment stays the identity, and the division by len is avoided.
    if (len2 != 0.0f) {
        const float len = std::sqrt(len2);
        const float k = std::sin(len) / len;
        inc = {std::cos(len), v[0] * k, v[1] * k, v[2] * k};
    }
    math3d::Quat q;
    math3d::quat_mul(inc, math3d::Quat{orientation[0], orientation[1], orientation[2], orientation[3]}, &q);
    // Repeated products drift away from unit length, which would scale the mech, so each step
    // normalises.
    const float norm = 1.0f / math3d::asqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    orientation[0] = q.w * norm;
    orientation[1] = q.x * norm;
    orientation[2] = q.y * norm;
    orientation[3] = q.z * norm;
    math3d::Vec3 w;
    // local_velocity is in the body's frame and is turned into the world by the updated
    // orientation.
    math3d::quat_rotate(math3d::Quat{orientation[0], orientation[1], orientation[2], orientation[3]},
                        math3d::Vec3{local_velocity[0], local_velocity[1], local_velocity[2]}, &w);
    world_velocity[0] = w.x;
    world_velocity[1] = w.y;
    world_velocity[2] = w.z;
    if (root != nullptr) qcls::object3d_translate(root, w.x * t, w.y * t, w.z * t);
    if (transform != nullptr) {
        qmath::matrix_from_quaternion(orientation, reinterpret_cast<qmath::Matrix43*>(transform));
        if (root != nullptr)
            qcls::object3d_set_matrix(root, reinterpret_cast<const qmath::Matrix43*>(transform));
    }
    sync_from_node();
}

bool VehicleRecord::aim_at(const float* point, void* out, bool check) {
    AimCallbacks& calls = aim_callbacks();
    // A null point clears the weapons' aim, and the notice entry is still told.
    if (point == nullptr) {
        vehicle_aim_point_set(weapon_groups, nullptr);
        return calls.aim_notice != nullptr && calls.aim_notice(this, nullptr, out, 1) == 1;
    }
    // Without the check the point is simply set. The false returned here means that no notice was
    // asked, not that the aim failed.
    if (!check) {
        vehicle_aim_point_set(weapon_groups, point);
        return false;
    }
    float d[3] = {0.0f, 0.0f, 0.0f};
    // When the veto entry answers other than zero, the facing test is skipped and the notice
    // receives a zero direction.
    if (!(calls.aim_veto != nullptr && calls.aim_veto(this) != 0)) {
        float at[3] = {0.0f, 0.0f, 0.0f};
        if (root != nullptr) qcls::node_world_position(root, at);
        for (int k = 0; k < 3; ++k) d[k] = point[k] - at[k];
        // The torso's aim limit belongs to its twist and aim; 0 without it.
        const float limit = 0.0f;
        // A negative dot product means that the point lies behind the mech, in which case the
        // weapons lose their aim point.
        if (forward[0] * d[0] + forward[1] * d[1] + forward[2] * d[2] < limit) {
            vehicle_aim_point_set(weapon_groups, nullptr);
            return false;
        }
        qmath::vec3_normalize(d);
    }
    const bool accepted = calls.aim_notice != nullptr && calls.aim_notice(this, d, out, 1) == 1;
    // The point is set whether or not the notice accepted it. Only the return value tells the
    // difference.
    vehicle_aim_point_set(weapon_groups, point);
    return accepted;
}

// Finds where a shot of speed s from S meets a target at T, with W the target's velocity relative
// to the shooter. s must not be zero.
bool lead_point(const float* T, const float* S, const float* shooter_velocity, const float* target_velocity,
                float s, float* out) {
    const float k = 1.0f / s;
    float W[3], Wk[3], Q[3];
    for (int i = 0; i < 3; ++i) {
        W[i] = target_velocity[i] - shooter_velocity[i];
        Wk[i] = W[i] * k;
        Q[i] = (T[i] - S[i]) * k;
    }
    const float C = 1.0f - (Wk[0] * Wk[0] + Wk[1] * Wk[1] + Wk[2] * Wk[2]);
    // C is zero or less when the relative speed reaches the shot's speed. The quadratic then has
    // no dependable solution, so out is left alone.
    if (C <= 0.0f) return false;
    const float b = Q[0] * Wk[0] + Q[1] * Wk[1] + Q[2] * Wk[2];
    const float q2 = Q[0] * Q[0] + Q[1] * Q[1] + Q[2] * Q[2];
    // The positive root of C t² - 2 b t - q2 = 0, which says that distance equals speed times
    // time. A target 100 away, receding at 30 from a shot of 50, has C = 0.64, b = 1.2, q2 = 4 and
    // t = 5: 100 + 150 = 250 = 50 * 5.
    const float t = (b + math3d::asqrt(q2 * C + b * b)) / C;
    for (int i = 0; i < 3; ++i) out[i] = T[i] + W[i] * t;
    return true;
}

// Gives the angles that face along v while standing on a surface with unit normal n. The height in
// v is ignored, and false leaves out untouched.
bool slope_angles(const float* v, const float* n, float* out) {
    // On level ground the heading alone is enough: v = (0, 0, -1) gives 0, and v = (-1, 0, 0)
    // gives a quarter turn.
    if (n[1] == 1.0f) {
        out[0] = 0.0f;
        out[1] = std::atan2(-v[0], -v[2]);
        out[2] = 0.0f;
        return true;
    }
    if (n[1] == 0.0f) return false;
    // The height is chosen to make f perpendicular to n. For n = (0, 0.8, 0.6) and v = (0, 0, -1)
    // it is 0.75, and 0.75 * 0.8 - 0.6 = 0.
    float f[3] = {v[0], -(v[0] * n[0] + v[2] * n[2]) / n[1], v[2]};
    qmath::vec3_normalize(f);
    // Rows: the side (f x n), the normal, the backward direction.
    const float side[3] = {f[1] * n[2] - f[2] * n[1], f[2] * n[0] - f[0] * n[2], f[0] * n[1] - f[1] * n[0]};
    qmath::Matrix43 m{};
    for (int i = 0; i < 3; ++i) {
        m.m[0][i] = side[i];
        m.m[1][i] = n[i];
        m.m[2][i] = -f[i];
    }
    qmath::euler_from_matrix(m, out);
    return true;
}

void VehicleRecord::move_to(const float* p) {
    // A move is a jump, not a motion, so all velocity is dropped. The orientation stays.
    for (float& f : angular_velocity) f = 0.0f;
    for (float& f : world_velocity) f = 0.0f;
    for (float& f : local_velocity) f = 0.0f;
    if (root != nullptr) qcls::object3d_set_translate(root, p[0], p[1], p[2]);
    sync_from_node();
    // Differs from the old game: its body probes stayed where they last were
    // (for a new mech, where the build made it), so the first body test after
    // a move ran segments from there to the new place, across the world.
    body_probes_at_body(*this);
}

void VehicleRecord::place(const float* p, float heading) {
    math3d::Quat q;
    math3d::quat_about_y(heading, &q);
    orientation[0] = q.w;
    orientation[1] = q.x;
    orientation[2] = q.y;
    orientation[3] = q.z;
    if (transform != nullptr)
        qmath::matrix_from_quaternion(orientation, reinterpret_cast<qmath::Matrix43*>(transform));
    if (root != nullptr) qcls::object3d_set_matrix(root, reinterpret_cast<const qmath::Matrix43*>(transform));
    // The position comes last, after the matrix has been written to the root.
    move_to(p);
}

std::int32_t VehicleRecord::drop_to_ground(const float* p, float heading) {
    float y = p[1];
    SurfaceHits hits;
    AimCallbacks& calls = aim_callbacks();
    // Starts as a failure, so without any query the mech is placed at the height it was given.
    std::int32_t answer = 1;
    if (calls.ground_query)
        answer = calls.ground_query(p[0], p[1] + 100.0f, p[2], &hits);
    else if (g_world_query != nullptr)
        answer = g_world_query(p[0], p[1] + 100.0f, p[2], &hits);
    if (answer == 0 && hits.count > 0) {
        const float margin = small_fixes_switch() ? 10.0f : p[1] + 10.0f;
        PickHit picks[24];
        // picks holds 24 entries, so a larger count is cut to fit.
        const std::int32_t n = std::clamp(hits.count, 0, 24);
        for (std::int32_t i = 0; i < n; ++i) picks[i] = {hits.hits[i].height, hits.hits[i].kind == 1};
        std::int32_t index = 0, in_band = 0;
        float water = 0.0f;
        // The extra 0.01 lifts the mech just clear of the surface it was put on.
        y = pick_by_distance(picks, n, p[1], margin, index, 1, in_band, water) + 0.01f;
    }
    if (calls.world_attach && root != nullptr) {
        calls.world_attach(root);
    } else if (qcls::Node* world = qmod::world_env().world;
               world != nullptr && root != nullptr && root->parent_count == 0) {
        // Under the world node the mech is found by the world's queries: the shots' and the weapons' hits.
        (void)qcls::node_add_child(world, root);
    }
    const float at[3] = {p[0], y, p[2]};
    // Placing follows the attachment, because sync_from_node ignores a root without a parent and
    // would leave the forward directions stale.
    place(at, heading);
    return 1;
}

// ---- Detail.

std::int32_t VehicleRecord::update_detail() {
    MechPlayerRefs& refs = mech_player_refs();
    DetailCallbacks& calls = detail_callbacks();
    // The player's own vehicle keeps its detail bits and model, and just the closing entry runs
    // for it.
    if (refs.vehicle != this) {
        // Without a sensor entry the mech counts as far away and gets no detail unless it is the
        // player's target. The thresholds are squares: 75, 250 and 800 give 5625, 62500 and
        // 640000.
        float d2 = 640000.0f;
        // The entry is an untyped pointer here, so the float is copied out byte by byte and not
        // read through a cast.
        if (sensor_entry != nullptr) std::memcpy(&d2, static_cast<const char*>(sensor_entry) + 12, sizeof d2);
        bool targeted = false;
        if (refs.vehicle != nullptr && calls.player_target)
            targeted = calls.player_target(refs.vehicle) == this;
        // Mechs are served in the order of their calls. If the unit is gone, a mech at 3000 falls
        // through to the next case and gets 28.
        if (d2 < 5625.0f && !(g_budget > 0)) {
            detail_bits = -1;
            ++g_budget;
        } else if (d2 < 62500.0f) {
            if (g_budget > 0) {
                detail_bits = 28;
            } else {
                // 29 is 28 with the lowest bit added, and that bit is what uses up the budget.
                detail_bits = 29;
                ++g_budget;
            }
        } else if (d2 < 640000.0f || targeted) {
            detail_bits = 16;
        } else {
            detail_bits = 0;
        }
        if (data != nullptr) {
            // Each direction has its own threshold, so a mech between the two keeps its model and
            // does not flicker. The player's target gets model 0 at any distance.
            if (lod == 1 && (targeted || d2 < data->switch_distances[1]))
                switch_lod(0);
            else if (lod == 0 && !targeted && d2 > data->switch_distances[0])
                switch_lod(1);
        }
    }
    return calls.after_detail ? calls.after_detail(this) : 1;
}

void VehicleRecord::switch_lod(std::int32_t i) {
    if (i < 0 || i > 1 || i == lod || trees[i] == nullptr) return;
    // A beam in use holds the switch back. lod is unchanged, so update_detail can try again on a
    // later call.
    if (vehicle_beam_busy(weapon_groups)) return;
    DetailCallbacks& calls = detail_callbacks();
    const bool had_link = effect_link != nullptr;
    // The effect link is released before the trees change and remade afterwards, and only if there
    // was one.
    if (had_link) {
        if (calls.release_effect_link) calls.release_effect_link(effect_link);
        effect_link = nullptr;
    }
    for (MechPart* p : hit_test) p->select_model(i);
    if (calls.tree_leaving) calls.tree_leaving(root, trees[lod]);
    if (calls.tree_coming) calls.tree_coming(root, trees[i]);
    // lod changes only after the leaving tree has been named by its old value.
    lod = i;
    // The node found earlier belonged to the other tree, so it is looked up again.
    butt = calls.find_node ? calls.find_node(root, "butt") : nullptr;
    if (had_link && calls.remake_effect_link) effect_link = calls.remake_effect_link(this);
}

// ---- Parts.

qcls::Node* VehicleRecord::damage_node() const {
    return torso != nullptr ? torso->node : nullptr;
}

// Maps a part number to the part, which the record still owns. 1, 7 and 8 all mean the torso, and
// an unknown number or a lost limb gives null.
MechPart* VehicleRecord::part(std::int32_t t) const {
    switch (t) {
        case 1:
        case 7:
        case 8:
            return torso;
        case 2:
            return arms[0];
        case 3:
            return arms[1];
        case 4:
            return legs[0];
        case 5:
            return legs[1];
        case 6:
            return head;
        case 9:
            // A hand hangs on its arm, so the arm is tested first. Calves and feet depend on their
            // leg in the same way.
            return arms[0] != nullptr ? arms[0]->hand : nullptr;
        case 10:
            return arms[1] != nullptr ? arms[1]->hand : nullptr;
        case 11:
            return legs[0] != nullptr ? legs[0]->calf : nullptr;
        case 12:
            return legs[1] != nullptr ? legs[1]->calf : nullptr;
        case 13:
            return legs[0] != nullptr ? legs[0]->foot : nullptr;
        case 14:
            return legs[1] != nullptr ? legs[1]->foot : nullptr;
        case 15:
            return hip;
        default:
            return nullptr;
    }
}

// leg is 0 or 1, matching parts 13 and 14. Any other value gives null and does not read past the
// array.
Foot* VehicleRecord::foot(std::int32_t leg) const {
    return leg >= 0 && leg < 2 && legs[leg] != nullptr ? legs[leg]->foot : nullptr;
}
Calf* VehicleRecord::calf(std::int32_t leg) const {
    return leg >= 0 && leg < 2 && legs[leg] != nullptr ? legs[leg]->calf : nullptr;
}

}  // namespace korv3
