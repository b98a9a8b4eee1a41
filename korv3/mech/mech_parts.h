#pragma once
// A mech's body parts: the hip, torso, head, arms with their hands and legs
// with their calves and feet, each bound to one 3D object node of the mech's
// two model trees. A part carries its section's armour and structure, places
// its node from the pose the motions give, and releases its nodes when the
// mech goes. The makers build the whole part tree in five calls. The hip, legs
// and feet crouch, solve their two-bone chain and keep contact with the
// ground given by the mech's ground probe. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3 {

struct VehicleRecord;
class MechPart;
class Leg;

// The least structure a part of another machine's mech (its copy here,
// marked by its network peer) keeps under what happens on this machine: a
// hit, a fall or a critical brings it there, never to no structure. Only
// its owner's part words destroy it here, after the owner was told.
constexpr float kCopyLeastStructure = 0.001f;

// Whether the vehicle is a copy of another machine's mech.
bool is_copy_of_remote(const VehicleRecord* vehicle);

// The torso's twist mode that turns it by nothing of its own (no inputs, no
// aim): the heat override holds it forward, and a copy of another machine's
// mech holds it at the turn its owner sent.
constexpr std::int32_t kTorsoHeldForward = 2;

// Part types 1..15 (their names are the body part names), -1 none.
const char* body_part_name(std::int32_t type);

struct PartDescription {
    const char* name = nullptr;
    std::int32_t type = -1;
};

// A contact under a foot: the surface normal and the hit point (the 48-byte
// hit record's first fields), the surface handle and its soil class.
struct GroundContact {
    float normal[3] = {0.0f, 1.0f, 0.0f};
    float point[3] = {0.0f, 0.0f, 0.0f};
    void* surface = nullptr;
    std::int32_t soil = 0;
};

// What the feet ask of the mech's ground probe: the ground height under a
// point of a ski (side 0 left, 1 right; x its forward place along the ski),
// its contact, and the water there.
class MechGroundProbe {
public:
    virtual ~MechGroundProbe() = default;
    virtual float height_at(std::int32_t side, float x, GroundContact* contact) = 0;
    virtual bool water_at(std::int32_t side, float x, float* level) = 0;
    // The probe's first flag (sliding); footprints wait while it is set.
    virtual bool sliding() { return false; }
};

class MechPart {
public:
    MechPart();
    // 1: frees the object only (releasing is `release`).
    virtual ~MechPart();
    virtual void release();                                                          // 2
    virtual void select_model(std::int32_t which);                                   // 3
    virtual bool attach();                                                           // 4
    virtual bool load_armour(const std::int32_t* values);                            // 5
    virtual void update(float t);                                                    // 6
    virtual void push_transform();                                                   // 7
    virtual void on_hit(void* shot, void* hit, float damage, const float* impulse);  // 8
    virtual void on_impulse(const float* impulse, float strength);                   // 9
    virtual void destroy(std::int32_t variant, std::int32_t blow_off);               // 10
    virtual bool critical_hit(std::int32_t kind, std::int32_t section);              // 11
    virtual void apply_damage(float damage, std::int32_t section);                   // 12
    virtual void set_structure(float value, std::int32_t section);                   // 13
    virtual void set_armour(float value, std::int32_t section);                      // 14
    virtual float armour(std::int32_t section);                                      // 15
    virtual float structure(std::int32_t section);                                   // 16
    virtual float armour_scale(std::int32_t section);                                // 17
    virtual float structure_scale(std::int32_t section);                             // 18
    virtual void set_pose(const float* position, const float* rotation);             // 19
    virtual qcls::Node* blow_off(float* velocity, std::int32_t* flag);               // 20

    // The part's own location holds an equipment item of that index
    // (destroyed or not); false without a node.
    bool has_equipment(std::int32_t kind) const;
    // Marks the part destroyed and takes its items out of service.
    void lose_items();
    // The destruction effects of the part, with its blow-off for an arm or leg.
    void wreck(std::int32_t variant, std::int32_t blow_off);

    void bind(VehicleRecord* vehicle, PartDescription description);
    void rebind(qcls::Node* node);
    void tag_nodes(std::int32_t type, qcls::Node* node);

    VehicleRecord* vehicle = nullptr;
    qcls::Node* node = nullptr;
    qcls::Node* detailed_node = nullptr;
    qcls::Node* simple_node = nullptr;
    float* matrix = nullptr;  // 4x3: three rotation rows, then the translation
    float* position = nullptr;
    float* rows[4] = {nullptr, nullptr, nullptr, nullptr};
    float kick_gain = 0.0f;
    float spare = 0.0f;
    float kick = 0.0f;
    std::int32_t type = -1;
    float structure_value = 1.0f;
    float structure_scale_value = 1.0f;
    float armour_value = 1.0f;
    float armour_scale_value = 100.0f;
    std::uint8_t destroyed = 0;
    std::uint8_t submerged = 0;
    std::uint8_t pose_pending = 0;
    float pending_position[3] = {0.0f, 0.0f, 0.0f};
    float pending_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    void* shade = nullptr;
    void* destruction_effects[2] = {nullptr, nullptr};

protected:
    void submerged_test();
    void write_pose(const float* position, const float* rotation);
};

class Torso : public MechPart {
public:
    void release() override;
    bool attach() override;
    bool load_armour(const std::int32_t* values) override;
    void update(float t) override;
    void destroy(std::int32_t variant, std::int32_t blow_off) override;
    void set_structure(float value, std::int32_t section) override;
    void set_armour(float value, std::int32_t section) override;
    float armour(std::int32_t section) override;
    float structure(std::int32_t section) override;
    float armour_scale(std::int32_t section) override;
    float structure_scale(std::int32_t section) override;
    void set_pose(const float* position, const float* rotation) override;

    // Faces 1..5 (face 0 is the common armour), the side parts' structure.
    float faces[6] = {};
    float face_scales[6] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
    float side_structure[2] = {};
    float side_scale[2] = {1.0f, 1.0f};
    void* death_effects[2] = {nullptr, nullptr};
    // The footprint's half width and half depth, measured once from the
    // "torso_polys" box.
    float footprint[2] = {};

    // ---- Twist and aim (korv3/mech/torso_twist.cpp).
    void set_twist_inputs(float yaw, float look_yaw);
    void set_pitch_inputs(float pitch, float look_pitch);
    void set_mode(std::int32_t mode);
    void set_free_look(bool on);
    // Aims at a direction (null clears the aim); true when inside the limits.
    bool aim_at(const float* direction, bool in_body_frame);
    // The clamped aim: true when a limit acted.
    bool aim_angles(float* out_direction, float* out_pitch, float* out_yaw);
    // Clamps a body-frame direction into the arc; true when already inside.
    bool clamp_to_arc(const float* direction, float* out) const;
    // The definition's yaw limit and pitch range, kept for the twist's steps;
    // a torso without a definition keeps its own.
    void load_limits();
    // The limits load_limits kept, back in place (nothing when none were).
    void restore_limits();
    // The twist, aim, kick, wobble and spring of one step.
    void twist_step(float t);
    // The node's matrix: motion rotation x aim x kick x wobble x spring.
    void push_transform() override;
    void on_impulse(const float* impulse, float strength) override;
    // Centres the torso; `value` becomes the turn-to-torso state.
    void centre(std::int32_t value);
    // Resets the torso: its centring, turning the mech to the torso with the
    // flag.
    void reset(bool flag);
    // The twist one frame ahead for the camera; false when inputs do not
    // twist the torso now.
    bool preview_twist(VehicleRecord* vehicle, float yaw_in, float pitch_in, float* out_yaw,
                       float* out_pitch);
    // Whether a world direction lies inside the vehicle's torso arc; beside
    // it whether the yaw alone is within the limit.
    static bool in_arc(VehicleRecord* vehicle, const float* direction, bool* yaw_within);
    // Aims the vehicle's torso at a world direction (null clears the aim).
    static void aim_world(VehicleRecord* vehicle, const float* direction);
    // Holds the torso at an orientation another machine sent (w, x, y, z):
    // its aim rotation, yaw and pitch take it and the node is posed with it.
    void hold_orientation(const float* quaternion);
    // Hangs the chassis's mount model under the torso node or takes it off.
    void mount_model(bool on);
    // The torso rotation the motion gives.
    float motion_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};

    // 1 twisted by inputs, 0 aimed when the aim flag is set, 2 held forward.
    std::int32_t twist_mode = 0;
    std::uint8_t aim_in_body = 0;
    float aim_direction[3] = {};
    float aim_cosine = 0.0f;
    std::int32_t aim_flag = 0;
    std::uint8_t position_control = 0;
    std::uint8_t pitch_return = 0;
    std::uint8_t free_look = 0;
    float view_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float look_yaw = 0.0f;
    float look_pitch = 0.0f;
    float yaw_input = 0.0f;
    float pitch_input = 0.0f;
    float look_yaw_input = 0.0f;
    float look_pitch_input = 0.0f;
    float twist_kick = 0.0f;  // yaw kick from the arms' weapons
    float kick_follower = 0.0f;
    float hit_impulse[3] = {};
    float wobble[3] = {};
    float wobble_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float spring_velocity[3] = {};
    float spring_angle[3] = {};
    float aim_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float pitch = 0.0f;
    float yaw = 0.0f;
    float pitch_down = -12.0f * 0.017453292f;
    float pitch_up = 20.0f * 0.017453292f;
    float yaw_limit = 100.0f * 0.017453292f;
    // The definition's yaw limit, pitch up and pitch down, once loaded.
    float definition_limits[3] = {};
    std::uint8_t has_definition_limits = 0;
    float wobble_gains[3] = {};
    float spring_rate = 0.0f;
    float spring_damping = 0.0f;
    float forward_direction[3] = {0.0f, 0.0f, -1.0f};
    float flat_forward_direction[3] = {0.0f, 0.0f, -1.0f};
    std::int32_t turn_to_torso = 0;
    // The view's lock on the torso: 1 locked, 0 free.
    std::uint8_t lock = 0;
    // The motor's sound (the vehicle's sound 4) while the twist moves.
    void* motor_sound = nullptr;
    // Whether a twist limit stopped the last rate step.
    bool at_limit = false;
};

// Starts and stops the torso motor's sound (empty: silent), and the view's
// centring hook a centred torso of the player runs (empty: nothing).
struct TorsoSoundCalls {
    void* (*start)(VehicleRecord* vehicle, std::int32_t sound, float volume) = nullptr;
    void (*stop)(VehicleRecord* vehicle, void* handle) = nullptr;
    void (*centre_view)(VehicleRecord* vehicle) = nullptr;
};
TorsoSoundCalls& torso_sound_calls();

class Head : public MechPart {
public:
    void update(float t) override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    void destroy(std::int32_t variant, std::int32_t blow_off) override;
};

class Hand : public MechPart {
public:
    void update(float t) override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    void set_structure(float value, std::int32_t section) override;
    float base_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float rest_position[3] = {};
    MechPart* owner = nullptr;
};

class Arm : public MechPart {
public:
    void release() override;
    qcls::Node* blow_off(float* velocity, std::int32_t* flag) override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    bool attach() override;
    void update(float t) override;
    void destroy(std::int32_t variant, std::int32_t blow_off) override;
    Hand* hand = nullptr;

    // Holds the aim angles within the arm's limits, mirrored for the right
    // arm (a2 in [-outer, -inner]).
    void clamp_angles();
    // The aim towards the vehicle's aim point (or back to rest) and the pose
    // it gives the arm and hand.
    void aim_step(float t);
    void pose_step();
    // The arm (or its hand) tilted and pushed back by the kick.
    void kick_pose();
    float rest_position[3] = {};
    float arm_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // A weapon of this arm fired: the arm kicks and the torso twists.
    Torso* kick_arm(float amount);
    float kick_angle_gain = 0.0f;
    float kick_push = 0.0f;
    float kick_twist = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float aim_rate = 0.0f;
    float a1_min = 0.0f;
    float a1_max = 0.0f;
    float a2_inner = 0.0f;
    float a2_outer = 0.0f;
    float hand_share = 0.0f;
    std::uint8_t hand_follows = 0;
    // 0 left, 1 right.
    std::int32_t side = 0;
};

class Calf : public MechPart {
public:
    void update(float t) override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    bool critical_hit(std::int32_t kind, std::int32_t section) override;
    void set_structure(float value, std::int32_t section) override;
    Leg* leg = nullptr;
};

class Foot : public MechPart {
public:
    void release() override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    void select_model(std::int32_t which) override;
    bool attach() override;
    void update(float t) override;
    void set_structure(float value, std::int32_t section) override;
    void set_pose(const float* position, const float* rotation) override;

    float ground_contact();
    void ground_orientation(const GroundContact& contact);

    float sole_height = 0.0f;
    float ground_normal[3] = {0.0f, 1.0f, 0.0f};
    std::uint8_t pressed = 0;
    float clearance = 0.0f;
    float previous_clearance = 0.0f;
    std::int32_t contact_state = 3;
    std::int32_t toe_counts[2] = {0, 0};
    std::int32_t toe_count = 0;
    std::vector<qcls::Node*> toes;
    std::vector<std::array<float, 4>> toe_rotations;
    float base_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    qcls::Node* shadow = nullptr;
    std::uint8_t in_water = 0;
    std::uint8_t turn_start = 0;
    float turn_rate = 0.0f;
    float turn_angle = 0.0f;
    float water_depth = 0.0f;
    float water_level = 0.0f;
    void* wake = nullptr;
    std::int32_t step_effect = 0;
    char side_letter = '\0';
    Leg* leg = nullptr;
    GroundContact last_contact;
};

class Leg : public MechPart {
public:
    void release() override;
    qcls::Node* blow_off(float* velocity, std::int32_t* flag) override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    bool critical_hit(std::int32_t kind, std::int32_t section) override;
    bool attach() override;
    void update(float t) override;
    void destroy(std::int32_t variant, std::int32_t blow_off) override;

    bool solve(const float* target);

    Calf* calf = nullptr;
    Foot* foot = nullptr;
    std::int32_t reverse_knee = 0;
    float thigh_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float knee_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float thigh_pitch = 0.0f;
    float knee_angle = 0.0f;
    float roll = 0.0f;
    float hip_joint[3] = {0.0f, 0.0f, 0.0f};
    float foot_rest[3] = {0.0f, 0.0f, 0.0f};
    float thigh = 0.0f;
    float shin = 0.0f;
    float law_sum = 0.0f;      // -(thigh^2 + shin^2)
    float law_inverse = 0.0f;  // 1 / (2 thigh shin)
};

struct CrouchRecord {
    std::int32_t mode = 0;
    float target = 0.0f;
    float rate = 0.0f;
};

class Hip : public MechPart {
public:
    bool attach() override;
    void on_hit(void* shot, void* hit, float damage, const float* impulse) override;
    void update(float t) override;
    void set_pose(const float* position, const float* rotation) override;
    void destroy(std::int32_t variant, std::int32_t blow_off) override;

    void set_crouch(const CrouchRecord& record);
    // Lowers the hip by the impact (clamped to 0..1) of its mech's crouch
    // depth, kept within -depth..0; a mech that starts its own sounds (detail
    // bit 0) then takes the landing sound into its sound slot 12 (none without
    // the mech table's sound start).
    void dip(float impact);

    float pose_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float base_rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float leg_spacing = 0.0f;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    CrouchRecord crouch;
};

// ---- The makers.
Hip* make_hip(VehicleRecord* vehicle, PartDescription hip);
Torso* make_torso(VehicleRecord* vehicle, PartDescription torso);
Head* make_head(VehicleRecord* vehicle, PartDescription head);
Arm* make_arm(VehicleRecord* vehicle, PartDescription arm, PartDescription hand);
Leg* make_leg(VehicleRecord* vehicle, PartDescription thigh, PartDescription calf, PartDescription foot);
Foot* make_foot(VehicleRecord* vehicle, PartDescription foot);

// Releases and deletes a part (null-safe).
void part_release_delete(MechPart* part);

}  // namespace korv3
