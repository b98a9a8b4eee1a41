#pragma once
// The game object of one mech, vehicle or turret in a mission: its place and
// motion, scene nodes, body parts, motions, equipment, heat, controls and
// detail level. It leads with the entity block every entity record has; the
// groups follow in their order. Also the module-wide records that go with it:
// the player's references, the live count. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/ai_records/entity_record.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/weapon/weapon.h"

namespace qcls {
struct Node;
}

namespace korv3 {

class MechAnim;
class MechAction;
class BlendAnim;
class MechConfig;
class MechControls;
struct MechData;
struct SkinEntry;
struct SkinInstance;
struct WeaponGroups;

// One surface under a point: its height and kind (1 water).
struct SurfaceHit {
    float height = 0.0f;
    std::int32_t kind = 0;
};
struct SurfaceHits {
    std::int32_t count = 0;
    SurfaceHit hits[24];
    // The horizontal part (x, z) of each surface's normal; 0, 0 is level.
    float slope[24][2] = {};
};

// The world's intersection database as the vehicle record asks it: the
// surfaces crossed by a vertical line through (x, z) from height y down;
// 0 when it ran. Empty: no world, no surfaces.
using WorldPointQuery = std::int32_t (*)(float x, float y, float z, SurfaceHits* out);
void set_world_point_query(WorldPointQuery query);
WorldPointQuery world_point_query();

// The player's references.
struct MechPlayerRefs {
    VehicleRecord* mech = nullptr;
    VehicleRecord* vehicle = nullptr;
    std::uint8_t feedback = 0;
    std::uint8_t death_toggle = 0;
    std::uint8_t all_players = 0;
    // The game clock in seconds: the present time of every mech timer.
    float clock = 0.0f;
    // The action the remote motion step last started on a copy of another
    // machine's mech (each copy keeps its own mark besides).
    std::int32_t remote_action = 0;
    float frame_step = 0.0f;
    std::uint32_t counter = 0;
    float engine_volume_floor = 0.0f;
};
MechPlayerRefs& mech_player_refs();
// The clock of the player's references, as the sound module's mission time
// reads it.
float mech_game_clock();

// Records made and not yet freed.
std::int32_t vehicle_live_count();

// A contact another module leaves for the body physics: valid while both
// flags are set, its scene frame is the scene's frame count and its frame
// index lies within the last five frames.
struct PendingContact {
    std::uint32_t scene_frame = 0;
    std::uint32_t frame_index = 0;
    std::uint8_t flags[2] = {};
    float normal[3] = {};
    float point[3] = {};
};

struct VehicleRecord : EntityRecord {
    VehicleRecord();
    ~VehicleRecord() override;

    // ---- 1. Entity block: the leading `block` (height, targets, ranges,
    // team masks) and these.
    void* sensor_entry = nullptr;
    std::uint8_t status_bits = 0;
    qcls::Node* root = nullptr;
    std::uint8_t shown = 1;
    float* transform = nullptr;  // the root's 4x3 matrix
    qcls::Node* target_node = nullptr;
    qcls::Node* centroid_node = nullptr;
    float forward[3] = {};
    float flat_forward[3] = {};
    float world_velocity[3] = {};
    float local_velocity[3] = {};
    float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float angular_velocity[3] = {};
    WeaponGroups* weapon_groups = nullptr;
    std::uint8_t shutdown_flags[3] = {};
    float last_refresh = -1.0f;
    MechPart* aim_part = nullptr;
    qcls::Node* aim_node = nullptr;
    std::int32_t list_index = -1;
    // The body part type chosen on the target (0 none), the point it last
    // gave, and the target a squad order waits to hand over.
    std::int32_t chosen_part = 0;
    float part_aim[3] = {};
    ai::Contact* awaited_target = nullptr;

    // ---- 2. Body physics block.
    float bounce = 0.1f;
    float turn_away = 0.01f;
    std::uint32_t probe_count = 11;
    float physics_pairs[3][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};

    // ---- 3. Control and link block.
    void* chat_panel = nullptr;
    void* controls_link = nullptr;
    // Object hit, mech bumped, overhead contact, collided.
    std::uint8_t physics_holds[4] = {};
    // The control source driving this record (not owned).
    MechControls* controls = nullptr;
    // The velocity given by pushes (slides, bumps), world axes.
    float push_velocity[3] = {};
    // The step values: the first is cleared by an overhead bounce, the
    // second is the jump jets' lift (an upward speed).
    float step_values[2] = {};
    float max_speed = 20.0f;
    float turning_speed = 1.0f;
    float mass = 50.0f;
    // The mech this one last bumped into (set by a bump).
    VehicleRecord* contacted = nullptr;
    // The contact other modules leave for the body physics (not owned).
    PendingContact* pending_contact = nullptr;
    // The body physics' probe points in body space, in the world now and at
    // the last step.
    float probes[15][3] = {};
    float probe_world[15][3] = {};
    float probe_last[15][3] = {};
    std::vector<MechPart*> hit_test;

    // ---- 4. Body parts, owned.
    Leg* legs[2] = {nullptr, nullptr};
    Arm* arms[2] = {nullptr, nullptr};
    Torso* torso = nullptr;
    Hip* hip = nullptr;
    Head* head = nullptr;
    qcls::Node* butt = nullptr;

    // ---- 5. Build and appearance block.
    std::array<std::int32_t, 15> equipment_counts{};
    SkinInstance* skin = nullptr;
    MechConfig* config = nullptr;
    // The anti-missile record (korv3::AntiMissile; not owned here).
    void* anti_missile = nullptr;
    std::uint32_t kill_notice = 0;
    // The kills this mech is credited with (korv3::credit_kill): mechs,
    // vehicles and other targets, each with its score.
    struct KillTally {
        std::int32_t mech_kills = 0;
        std::int32_t vehicle_kills = 0;
        std::int32_t other_kills = 0;
        std::int32_t mech_score = 0;
        std::int32_t vehicle_score = 0;
        std::int32_t other_score = 0;
    } kill_tally;
    float damage_speed = 1.0f;
    std::uint8_t damage_dirty = 1;
    std::uint8_t armour_wipe = 0;
    float time_alive = 0.0f;
    MechGroundProbe* ground = nullptr;

    // ---- 6. Motions block.
    std::array<std::unique_ptr<MechAnim>, 7> motions;
    std::array<std::unique_ptr<BlendAnim>, 4> blends;
    std::unique_ptr<BlendAnim> blend_in_play;
    std::unique_ptr<MechAnim> second_stand;
    std::array<std::unique_ptr<MechAction>, 10> actions;
    std::vector<void*> ai_items;

    // ---- 7. Movement block (the named values).
    std::vector<void*> net_peers;
    float hip_height = 0.0f;
    float crouch_depth = 0.0f;
    float speed_scale_06 = 0.0f;
    float speed_scale = 0.0f;
    // The motions' speed bands for the speed scale: (min, max) per motion
    // number, in fractions of the throttle.
    std::array<float, 26> speed_band_values{};
    float lean_factor = 1.0f;
    std::int32_t knee_flag = 0;

    // ---- 8. Heat block (its named defaults).
    float heat = 0.0f;
    float dissipation = 0.02f;
    float coolant = 1.0f;
    // Heat added this step, cleared at the end of every heat step.
    float heat_added = 0.0f;
    // The two heat inputs (the jump flag and a second one).
    std::uint8_t heat_inputs[2] = {};
    // The warning machine (bits 0..2), the overheat machine (3..5), the
    // override (24) and the shut-down mirror (25).
    std::uint32_t heat_state = 0;
    // t2 (overheat), t1 (warning), t3 (shut-down warning), game-clock seconds.
    float heat_timers[3] = {};
    std::uint32_t motion_state = 1;
    std::uint32_t motion_state_before = 1;
    std::uint8_t airborne = 0;
    std::uint8_t hud_equipment = 1;
    std::int32_t limp = -1;
    std::uint8_t physics_active = 1;
    // The age of the current motion state, in frames.
    float state_age = 0.0f;

    // The motion steps' fields (korv3/mech/mech_motion.h).
    MechMotion mech_motion;
    // The clips the gait step plays, over the motions above.
    std::array<std::unique_ptr<MotionClip>, 9> gait_clips;
    // The clips the action queue plays, over the actions above (index 0 and
    // 9 stay empty).
    std::array<std::unique_ptr<MotionClip>, 10> action_clips;

    // ---- 9. Sound and effect handles.
    std::array<void*, 28> sounds{};

    // ---- 10. Flags and counters.
    std::uint32_t not_player = 1;
    std::uint8_t hold = 0;
    std::uint8_t no_criticals = 0;
    std::uint32_t hook_bits = 0;
    std::int32_t tech = 3;
    std::int32_t heat_sinks = 10;
    std::uint8_t double_sinks = 0;
    // The source of the last hit, which the death credits with the kill.
    VehicleRecord* killer = nullptr;
    // What hits leave (korv3::take_hit_on_mech): a NARC beacon's timer in
    // seconds, which the update counts down while it is not negative, and the
    // count that keeps it off while positive (the knock-back goes to the
    // shake below); the heat taken from hits, and whether the last hit came from
    // the weapon of the game's named-weapon text. A mech that is down, or
    // whose hits knock nothing back (`hit_guard`, set at launch for an
    // invincible player), is told here too, and the damage link that a hit
    // with a location hands to the definition's damage link (not owned; the
    // game sets none: nothing tells what a mech's link is, so it stays null).
    float narc_timer = 0.0f;
    std::int32_t narc_block = 0;
    void* damage_link = nullptr;
    float hit_heat = 0.0f;
    std::uint8_t hit_by_named_weapon = 0;
    std::uint8_t hit_guard = 0;
    std::uint8_t down_flag = 0;

    // ---- 11. Identity and detail block.
    MechData* data = nullptr;
    // The mech's shade record (the build hooks' record of kind 36), which the
    // update's marker notice steps.
    void* brain_link = nullptr;
    std::int32_t detail_bits = -2;
    std::int32_t lod = 0;
    qcls::Node* trees[2] = {nullptr, nullptr};
    void* effect_link = nullptr;
    float death_time = 0.0f;
    float knockback[5] = {0.47f, 0.376f, 15.04f, 3.76f, 11.28f};
    std::vector<qcls::Node*> detached;

    // ---- Lifetime.
    static VehicleRecord* create(std::int32_t chassis, void* with_controls, std::int32_t loadout,
                                 const char* given_name);
    static VehicleRecord* create_with(MechData* with_data, void* with_controls, MechConfig* with_config,
                                      const char* given_name);
    void init_mech(MechData* with_data, void* with_controls, MechConfig* with_config, const char* given_name);
    void init_basic();
    // Rebuilds the record in place as the chassis; false when nothing was
    // built: the chassis's data or a configuration missing (the record left
    // as it was) or the model tree not copied.
    bool virirod(std::int32_t chassis, const char* new_name);
    void destroy();
    static void free(VehicleRecord* record);

    // ---- Placement.
    std::int32_t drop_to_ground(const float* position, float heading);
    void place(const float* position, float heading) override;
    // The mech's body (its root) and its sensors' eye (the target node).
    qcls::Node* own_node(int which) const override { return which == 0 ? root : which == 1 ? target_node : nullptr; }
    // The torso: the part whose destruction is the mech's.
    qcls::Node* damage_node() const override;
    void move_to(const float* position);
    void sync_from_node();
    // The NARC timer becomes 30 s when on and nothing blocks it, else 0.
    void set_narc_timer(bool on);
    // The body frame after a hit: the refresh time becomes the player
    // references' clock and the record follows its nodes.
    void refresh_body_frame();
    // The node-to-ancestor matrices (depth 3) of the target node and of the
    // centroid node rebuilt, inside one frame of the matrix stack; nothing for
    // a node the record lacks.
    void update_node_matrices();
    void integrate(float t);

    // ---- Heat and shut-down. shutdown_flags: shut down, latch, shutting down.
    void heat_step(float t);
    void coolant_flush();
    // The anti-missile system's shot of this step: true when a missile was
    // in range.
    bool ams_step();
    void set_override(std::uint8_t on);
    bool is_shut_down() const;
    void set_shut_down(std::int32_t on);
    void shut_down_progress();

    // ---- Hits, limping and death (korv3/mech/mech_hits.cpp).
    void die();
    // The mech's step when its torso is destroyed: bit 0 of the hook bits is
    // cleared; outside motion states 12 and 13 the chassis's eject effect
    // plays at the hip's world position (canned_effect_play, a copy of the
    // canned node) and, when it played, the hip dips by 0.75
    // (vehicle_callbacks' hip_hit when set) and a mech with detail bit 0 takes
    // pilot voice 10 into sound slot 10; then the player's vehicle aborts its
    // mission (mech_part_callbacks' mission_abort, when set).
    void torso_destroyed();
    float damage_factor();
    void part_lost(MechPart* part);
    void destroy_part(std::int32_t type);
    bool start_limp(std::int32_t side, bool knockdown);
    bool knock_down(std::int32_t kind);
    bool knock_down_by_speed();
    void set_speed_scale(float x);
    void scale_knockback(float factor);
    float mass_tons() const;
    bool has_equipment(std::int32_t kind, std::int32_t location) const;
    // The shake a hit's knockback adds (magnitude and vector).
    float shake = 0.0f;
    float shake_vector[3] = {};
    float damage_factor_value = 1.0f;
    // The last death's wreck class and death action (0 none).
    std::int32_t wreck_class = 0;
    std::int32_t death_action = 0;

    // ---- The step (korv3/mech/mech_update.cpp).
    // Time gathered since the last full update.
    float step_time = 0.0f;
    // Runs while the mech lies fallen; the get-up starts below 0.
    float down_timer = 0.0f;
    float lean = 0.0f;
    // A remote player's mech has its peer (not owned).
    void* network_peer = nullptr;

    // ---- The build (korv3/mech/mech_build.cpp).
    bool copy_tree(const char* given_name);
    bool build_parts();
    // Switches the mech to a skin entry of its chassis's skin table: false
    // when the chassis has no skin table, else whether the switch was made.
    bool apply_skin(const SkinEntry* entry);
    void load_motions();
    // The input devices (bit 0 mouse, bit 2 joystick) the controls take.
    void set_control_mode(std::uint32_t devices);
    bool apply_config(MechConfig* c);

    // ---- Aiming at a body part of the target (korv3/mech/mech_command.cpp).
    // Recomputes part_aim from the chosen part; true when a part gave it.
    bool aim_at_part();
    // Chooses a part type of the target to aim at; the same part again clears it.
    void choose_part(std::int32_t part_type);
    // The player's vehicle, once a frame after the entities moved: the point
    // on the target's chosen part follows the target.
    void refresh_player();
    // The fire points measured by the build, and their view for the weapons.
    std::vector<WeaponFirepoint> firepoints;
    FirepointList firepoint_list;
    // The anti-missile record the build makes (owned).
    std::unique_ptr<AntiMissile> anti_missile_record;

    // ---- Aiming: true when the aim notice accepts.
    bool aim_at(const float* point, void* out, bool check);

    // ---- Detail.
    std::int32_t update_detail();
    void switch_lod(std::int32_t tree);

    // ---- Parts.
    MechPart* part(std::int32_t type) const;
    Foot* foot(std::int32_t leg) const;
    Calf* calf(std::int32_t leg) const;

    // ---- The pose of the body (hip, legs, feet).
    void apply_motion_pose(MechAnim* motion, bool flag, const float* previous_local_velocity);
    void apply_motion_pose_plain();
    void hold_pose(MechAnim* motion, const float* hip_position, const float* hip_rotation);
    // The whole-body action of that number (1..8) put straight onto the
    // body at its time: the hip at the action's height and turn (its travel
    // is the root's), the legs, feet and arms as it holds them.
    void pose_action(std::int32_t action);
    void pose_toes(MechAnim* motion, float blend);
    float pose_blend(bool flag) const;

    // Its name (at most 63 characters).
    char name_text[64] = {};

    // ---- What the field bases' repair restores besides the parts.
    float jump_fuel = 1.0f;
    // 0 or 1 while a leg blend for one side plays (blend_in_play), -1 none.
    std::int32_t leg_blend_state = -1;
    // Bit n: body part type n goes with the next network state.
    std::uint32_t part_change_mask = 0;
    // The zone list the ground probe's last zone notice gave (a count byte and up
    // to three zone ids).
    std::uint32_t zones = 0;
};

// A replacement of the mech build's part making (the tests' small bodies);
// empty: the build makes the parts from the definition's part records.
using MechBodyBuild = bool (*)(VehicleRecord& vehicle);
void set_mech_body_build(MechBodyBuild build);
MechBodyBuild mech_body_build();

// The frame's detail budget: 1 when the player's vehicle has a throttle.
void detail_budget_reset(VehicleRecord* player, float throttle);
std::int32_t& detail_budget();

// The weapon groups a record makes, frees (handing each weapon back) and asks
// whether a beam is busy.
WeaponGroups* vehicle_weapon_groups_new(VehicleRecord* vehicle);
void vehicle_weapon_groups_free(WeaponGroups* groups);
bool vehicle_beam_busy(const WeaponGroups* groups);
// Stores the groups' aim point; null clears it.
void vehicle_aim_point_set(WeaponGroups* groups, const float* point);

// The lead point of a shot of speed s from S (velocity shooter_velocity) at a
// target at T moving with target_velocity; false when the shot is no faster
// than the target closes. The square root is the old fast one.
bool lead_point(const float* T, const float* S, const float* shooter_velocity, const float* target_velocity,
                float s, float* out);

// The footprint's Euler angles on a slope: the ground direction v, the ground
// normal n; false for an upright normal of zero height.
bool slope_angles(const float* v, const float* n, float* out);

std::int32_t count_take(std::int32_t* count_record, std::int32_t amount);

// The number an Instant Action tally files a vehicle's count under: 76 for the
// player's vehicle, 80 for one whose side shares a bit with the player's
// friends, 84 for any other and whenever there is no player's vehicle.
inline std::int32_t kill_notice_number(const VehicleRecord& v, const VehicleRecord* player) {
    if (&v == player) return 76;
    if (player != nullptr && (v.block.side & player->block.friends) != 0) return 80;
    return 84;
}

}  // namespace korv3
