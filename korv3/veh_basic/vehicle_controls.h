#pragma once
// The controls of a non-mech vehicle: its body parts and firepoints, its ten
// weapon slots, the motion values of its block in the vehicle definition file,
// its support and collision points, its dynamics mode and its gun's pitch
// limits. The per-step drive belongs to the vehicle motion code; the AI's
// controls (korv3/ai/ai_vehicle_controls.h) derive from these. The controls
// reach the engine through the current VehControlsHooks.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "draxel/qreader/node.h"
#include "korv3/weapon/shot.h"

namespace qcls {
struct Node;
}
namespace qeff {
struct AnimEntry;
}

namespace korv3 {

struct BasicVehicle;
struct WeaponDefinition;
class VehicleControls;

// The gun's pitch limits: directions whose y lies between the sines of the
// lowest and the highest pitch.
class TurretLimits {
public:
    virtual ~TurretLimits() = default;
    virtual bool accepts(const float* d) const;
    // 1 when `d` was inside (out = d), else 0 with out clamped to the nearer
    // limit.
    virtual std::int32_t clamp(const float* d, float* out) const;

    float sin_min = -1.0f;
    float cos_min = -4.371139e-08f;
    float sin_max = 1.0f;
    float cos_max = -4.371139e-08f;
};

// One hit that the collision sweep found: the world's hit record, the swept
// segment and a spare value.
struct SweepHit {
    float normal[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    float height = 0;
    std::uint32_t word = 0;
    void* object = nullptr;
    std::int32_t object_kind = 0;
    std::int32_t segment = 0;  // which segment of the query hit
};
struct HitEntry {
    SweepHit hit;
    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
    float spare = 0;
};

// Flag bits of a weapon slot.
inline constexpr std::uint32_t kSlotFlag = 1;
inline constexpr std::uint32_t kSlotPaired = 2;
inline constexpr std::uint32_t kSlotArmed = 4;

struct WeaponSlot {
    WeaponDefinition* weapon = nullptr;
    std::int32_t index = 0;
    qcls::Node* node = nullptr;
    qcls::Node* right_node = nullptr;
    std::uint32_t flags = 0;
    float value = 0;
    float zero = 0;
    std::uint32_t values[3] = {0, 0, 0};
    void* beam = nullptr;
};

inline constexpr std::int32_t kWeaponSlots = 10;
inline constexpr std::int32_t kSupportPoints = 8;
inline constexpr std::int32_t kCollisionPoints = 12;

// Dynamics modes.
enum VehicleMode : std::int32_t {
    kModeBasic = 0,
    kModeFly = 1,
    kModeSub = 2,
    kModeTrack = 3,
    kModeHover = 4,
    kModeAmphib = 5
};

// The reports of the motion reader.
inline constexpr const char* kPlayerSource = "C:\\morvane\\Korv3\\player";
inline constexpr std::int32_t kLineNoSupport = 727;
inline constexpr std::int32_t kLineNoCollision = 742;
inline constexpr std::int32_t kLineNoDestroyAnim = 974;

class VehControlsHooks : public qgame::Unported {
public:
    constexpr VehControlsHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/veh_basic/veh_controls_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// The current hooks, never null; null puts the default object back.
VehControlsHooks* veh_controls_hooks();
void set_veh_controls_hooks(VehControlsHooks* hooks);

// The controls' fourteen operations, in their order. The AI's controls
// (korv3/ai/ai_vehicle_controls.h) carry out in_turret_cone (their aim test),
// to_world, drive (their per-step run of the brain), notify_death and their
// own turret slew, turn_turret.
class VehicleControls {
public:
    VehicleControls() = default;
    explicit VehicleControls(void* item) : vehicle_item(item) {}
    // Others name controls by handle (the player's and the AI's): the freed
    // notice lets them forget these before the memory holds another object.
    virtual ~VehicleControls();
    VehicleControls(const VehicleControls&) = delete;
    VehicleControls& operator=(const VehicleControls&) = delete;

    virtual void start(const qrdr::Node* block);
    virtual void setup_body();
    virtual void clear_input() { throttle_input = 0.0f, turn_input = 0.0f, trigger = 0; }
    virtual bool in_turret_cone(const float* /*v*/, float /*cosine*/) { return false; }
    virtual void to_world(float* /*out*/, const float* /*v*/) {}
    virtual void drive(float /*dt*/) {}
    virtual bool is_dead() { return true; }
    virtual std::int32_t read_input(const void* /*frame*/) { return 0; }
    virtual std::int32_t has_dynamics_layer() { return 0; }
    virtual std::int32_t goal_node() { return 0; }
    virtual std::int32_t ai_mode() { return -1; }
    virtual bool is_ai_driven() { return false; }
    virtual void notify_death(std::int32_t /*a*/, std::int32_t /*b*/) {}

    // Stops the drive: no speed in any direction, not airborne, and the
    // given gravity (the player file's nominal one).
    void reset_drive(float nominal_gravity);

    float throttle_input = 0.0f;
    float turn_input = 0.0f;
    std::int32_t serial = 0;
    // The drive's state, kept here for the motion code.
    std::int32_t drive_state = 0;
    float speed = 0, side_speed = 0, vertical_speed = 0;
    std::uint8_t airborne = 0;
    std::uint8_t motion_off = 0;
    std::uint8_t beam_on = 0;
    float gravity = 0;
    std::int32_t collision_count = 0;
    float second_row[3] = {0, 0, 0};
    float start_angles[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    ThermalGlow thermal;
    qcls::Node* node = nullptr;
    WeaponSlot weapon_slots[kWeaponSlots];
    WeaponSlot* current_slot = nullptr;
    std::int32_t slot_cycle = 0;
    float fire_direction[3] = {0, 0, 1};
    float beam_position[3] = {0, 0, 0};
    float beam_direction[3] = {0, 0, -1};
    float firepoint_centre[3] = {0, 0, 0};
    float firepoint_left[3] = {1.51f, 0.396f, -2.46f};
    float firepoint_right[3] = {-1.51f, 0.396f, -2.46f};
    float centre_reciprocal = 1.0f;
    float gun_offset[3] = {0, 0, 0};
    qcls::Node* body = nullptr;
    qcls::Node* turret = nullptr;
    qcls::Node* gun = nullptr;
    qcls::Node* shadow_node = nullptr;
    float health_start = 0;
    float health = 0;
    std::int32_t mode = kModeBasic;
    float rates[2] = {0, 0};
    float turns[2] = {0, 0};
    float turn_damping = 0;
    float rate_damping[2] = {0, 0};
    float gun_pitch_max = 0, gun_pitch_min = 0;
    float friction[3] = {0, 0, 0};
    float stopping = 0;
    float chas_smooth = 0;
    float chas_pitch[3] = {0, 0, 0};
    float chas_roll[3] = {0, 0, 0};
    std::int32_t support_count = 0;
    float mode_alt = 0;
    float support_points[kSupportPoints][3] = {};
    float support_speeds[kSupportPoints] = {};
    float quicksand_slowdown = 0, lava_slowdown = 0;
    float collision_points[kCollisionPoints][3] = {};
    float collision_points_previous[kCollisionPoints][3] = {};
    float collision_points_world[kCollisionPoints][3] = {};
    float mass = 0, inverse_mass = 0, a_damping = 0;
    float wave[7] = {};
    float collision_d[2] = {0, 0};
    qcls::Node* right_morphs = nullptr;
    qcls::Node* left_morphs = nullptr;
    qcls::Node* chassis = nullptr;
    qcls::Node* rtracks = nullptr;
    qcls::Node* ltracks = nullptr;
    qeff::AnimEntry* destroy_anim = nullptr;
    TurretLimits limits;
    BasicVehicle* vehicle = nullptr;
    // The vehicle's type name, for the weapon reader's refusal (null: none).
    const char* type_name = nullptr;

    // The AI's controls' values.
    float turn_rate_value = 0.0f;
    float max_turn_rate = 0.0f;
    std::int32_t trigger = 0;
    std::int32_t kind = 0;  // 2 for AI controls
    void* turret_node = nullptr;
    void* vehicle_item = nullptr;

    // ---- The motion step's state (korv3/veh_basic/veh_motion.h). The
    // throttle and the steering are the two input words above.
    std::uint8_t was_airborne = 0;
    float pitch_rate = 0, roll_rate = 0, turn_rate = 0;
    float velocity[3] = {0, 0, 0};
    float last_velocity[3] = {0, 0, 0};
    float speed_limit = 0, turn_limit = 0;
    float previous_angles[3] = {0, 0, 0};
    float up[3] = {0, 1, 0};
    float support_points_world[kSupportPoints][3] = {};
    std::int32_t support_in_air[kSupportPoints] = {};
    float previous_matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float previous_heading_dir[2] = {0, -1};
    std::vector<HitEntry> vehicle_hits, ceiling_hits, wall_hits;
    std::int32_t sweep_clear = 1, vehicle_collided = 0, ceiling_hit = 0, wall_bumped = 0, kind5_contact = 0;
    // The probe's count of support points per ground class (0 dry, 1 water,
    // 3 quicksand, 4 lava).
    std::int32_t class_counts[5] = {0, 0, 0, 0, 0};
};

// The program-wide vehicle counter (each setup_body takes the next serial).
std::int32_t& vehicle_counter();

// The rotation matrix of a rotation triple; returns m[4].
float euler_matrix(const float angles[3], float m[9]);
// The same, with the sine and cosine of the heading (angles[1]) it worked out.
float euler_matrix(const float angles[3], float m[9], float& sin_heading, float& cos_heading);
// Divides by the length when it is not 0; returns the length.
float normalize3(float v[3]);

// Whether the motion reader looks up the vehicle's destroy animation.
enum class DestroyAnimation { look_up, none };

// Reads the motion keys, support and collision points and the destroy
// animation (named like `name`, else `second`); with DestroyAnimation::none,
// for a vehicle nothing destroys, it looks up none and answers null.
qeff::AnimEntry* read_motion(VehicleControls* controls, qcls::Node* node, const qrdr::Node* block,
                             const char* name, const char* second, std::int32_t* count,
                             DestroyAnimation destroy = DestroyAnimation::look_up);
// The weapon reading of the default hooks' read_weapons.
void read_vehicle_weapons(VehicleControls* controls, BasicVehicle* vehicle, const qrdr::Node* block);

}  // namespace korv3
