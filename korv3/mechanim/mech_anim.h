#pragma once
// A mech's motions: a looping motion (walk, run, limp, stand ...) whose script
// objects are found by body-part names, a one-shot action (falls, get-ups,
// collapses) that plays once forward or backward, and a blend of two motions
// by a weight. All answer where the feet, hip, torso, arms, hands and toes are
// at the current time and how fast the hip moves forward; a motion's rate
// factor makes its hip move at the mech's own speed.

#include <array>
#include <cstdint>
#include <memory>

#include "draxel/qsis/si_script.h"

namespace korv3 {

using qsis::Quat;
using qsis::Vec3;

inline constexpr const char* kMechAnimSource = "C:\\Morvane\\Korv3\\mech_anim";

// Role numbers: 0 lfoot, 1 rfoot, 2 hip, 3 torso, 4 larm, 5 rarm, 6 lhand,
// 7 rhand, 8-11 ltoe01-04, 12-15 rtoe01-04.
inline constexpr int kRoleCount = 16;

class MechAnim : public qsis::Script {
public:
    MechAnim() = default;
    virtual ~MechAnim() = default;
    MechAnim(const MechAnim&) = delete;
    MechAnim& operator=(const MechAnim&) = delete;

    // A prepared motion resampled to `frames`, or null (reported).
    static std::unique_ptr<MechAnim> create(const char* name, float reference, std::uint32_t frames);

    virtual void set_speed(float x);
    virtual void set_time(float t) { time = t; }
    virtual void advance(float dt) { time += dt; }
    virtual void set_blend(float) {}
    virtual void set_hip_transform(const float* matrix);
    virtual void set_part_transform(int role, const float* matrix);
    virtual void hip_speed(Vec3* out);
    virtual void part_pose(int role, Vec3* position, Quat* rotation);
    virtual bool arm_pose(int side, Vec3* position, Quat* rotation);
    virtual bool hand_pose(int side, Vec3* position, Quat* rotation);
    virtual void hip_pose(Vec3* position, Quat* rotation);
    virtual void torso_pose(Vec3* position, Quat* rotation);
    virtual void torso_rotation(Quat* rotation);
    virtual bool toe_rotation(int side, int toe, Quat* rotation);
    virtual void mirror(float reference, std::uint32_t frames);
    virtual void set_phase(int index);
    virtual void prepare(float reference, std::uint32_t frames);

    void bind_roles();
    float sync_to(const MechAnim& other);
    float set_reference_speed(float x);

    float time = 0.0f;
    float reference_speed = 0.0f;
    std::array<qsis::ScriptObject*, kRoleCount> roles{};
    std::array<float, 3> phases{};

protected:
    // Exchanges two roles' objects in the table (each entry keeps its name)
    // and the role pointers with them, where both are present.
    void swap_roles(qsis::ScriptObject*& a, qsis::ScriptObject*& b);
    bool pose_of(qsis::ScriptObject* object, Vec3* position, Quat* rotation);
};

class MechAction : public MechAnim {
public:
    // A prepared action at 15 frames a second, or null (reported).
    static std::unique_ptr<MechAction> create(const char* name, std::uint32_t frames);

    void advance(float dt) override;
    void mirror(float reference, std::uint32_t frames) override;
    void prepare(float reference, std::uint32_t frames) override;
    void calf_pose(int side, Vec3* position, Quat* rotation);
    void thigh_pose(int side, Vec3* position, Quat* rotation);

    void bind_leg_roles();
    void restart();
    void play_backwards();
    bool is_under_way() const { return time > 0.0f || reversed != 0; }

    // 0 lthigh, 1 rthigh, 2 lcalf, 3 rcalf.
    std::array<qsis::ScriptObject*, 4> leg_roles{};
    std::uint8_t finished = 0;
    std::uint8_t reversed = 0;
};

class BlendAnim : public MechAnim {
public:
    // A blend at weight 0; null when either motion is.
    static std::unique_ptr<BlendAnim> create(MechAnim* first, MechAnim* second);

    void set_speed(float x) override;
    void advance(float dt) override;
    void set_blend(float w) override;
    void set_hip_transform(const float* matrix) override;
    void set_part_transform(int role, const float* matrix) override;
    void hip_speed(Vec3* out) override;
    void part_pose(int role, Vec3* position, Quat* rotation) override;
    bool arm_pose(int side, Vec3* position, Quat* rotation) override;
    bool hand_pose(int side, Vec3* position, Quat* rotation) override;
    void hip_pose(Vec3* position, Quat* rotation) override;
    void torso_rotation(Quat* rotation) override;
    bool toe_rotation(int side, int toe, Quat* rotation) override;
    void set_phase(int index) override;

    float weight = 0.0f;
    MechAnim* first = nullptr;
    MechAnim* second = nullptr;

private:
    bool blended(int role, Vec3* position, Quat* rotation);
    bool limb_pose(int role, int side, bool arm, Vec3* position, Quat* rotation);
};

// The copy shares the source's keys, takes its reference speed, time and
// phases, and finds its roles by name.
void copy_motion(MechAnim& copy, const MechAnim& source);
void copy_motion(MechAction& copy, const MechAction& source);
// The three start times of a walk: feet level front to back with the right
// foot highest, half a loop on, and a quarter loop between.
void find_walk_phases(MechAnim& motion);

}  // namespace korv3
