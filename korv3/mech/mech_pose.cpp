// One frame of a mech's motion put onto its body: the hip, the legs solved
// from where the motion wants the feet, the feet, arms, hands, toes and torso,
// with the blend that softens the first frames after a change of state.

#include <algorithm>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"

namespace korv3 {

namespace {

using math3d::Quat;
using math3d::Vec3;

// The array order is w, x, y, z, the same order `store` writes, so a rotation can go through both
// unchanged; {1, 0, 0, 0} is no turn.
Quat quat(const float* q) {
    return {q[0], q[1], q[2], q[3]};
}
void store(const Quat& q, float* out) {
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}
// A weight of 0 keeps `from` and 1 gives `to`; nothing is clamped here, so the caller must keep b
// within 0..1.
float toward(float from, float to, float b) {
    return from + (to - from) * b;
}
Quat slerp(const Quat& a, const Quat& b, float t) {
    Quat out;
    math3d::quat_slerp(a, b, t, &out);
    return out;
}

// The motion's values for one frame, gathered before any part is written so that the blend can
// still change them. Index 0 of the feet is the left side, 1 the right.
struct Pose {
    Vec3 hip{};
    Quat hip_rotation{1, 0, 0, 0};
    Vec3 feet[2]{};
    Quat foot_rotations[2]{{1, 0, 0, 0}, {1, 0, 0, 0}};
    Quat torso{1, 0, 0, 0};
};

Pose pose_of(MechAnim& motion) {
    Pose p;
    motion.hip_pose(&p.hip, &p.hip_rotation);
    for (int side = 0; side < 2; ++side) motion.part_pose(side, &p.feet[side], &p.foot_rotations[side]);
    motion.torso_rotation(&p.torso);
    return p;
}

// Each leg: the foot's target from the hip's offset, the solve, the thigh,
// calf and foot posed.
void pose_legs(VehicleRecord& v, const Pose& p) {
    // The foot targets are taken relative to the shifted hip. With a hip offset of -0.2 in y, a
    // foot wanted at y -1.0 becomes a target at -0.8: the leg folds by the amount the hip sinks
    // and the foot stays where the motion put it.
    const float* offset = v.hip != nullptr ? v.hip->offset : nullptr;
    for (int side = 0; side < 2; ++side) {
        Leg* leg = v.legs[side];
        if (leg == nullptr) continue;
        float target[3] = {p.feet[side].x, p.feet[side].y, p.feet[side].z};
        if (offset != nullptr)
            for (int k = 0; k < 3; ++k) target[k] -= offset[k];
        // The solve has to come first, since thigh_rotation and knee_rotation are read straight
        // after it for the thigh and calf.
        leg->solve(target);
        leg->set_pose(nullptr, leg->thigh_rotation);
        if (leg->calf != nullptr) leg->calf->set_pose(nullptr, leg->knee_rotation);
        float rotation[4];
        store(p.foot_rotations[side], rotation);
        // The foot is placed at the same shifted target the leg was solved for, so that both
        // agree, but its rotation comes from the motion and not from the leg chain.
        if (leg->foot != nullptr) leg->foot->set_pose(target, rotation);
    }
}

void pose_hip_and_torso(VehicleRecord& v, const Pose& p) {
    const float hip[3] = {p.hip.x, p.hip.y, p.hip.z};
    float rotation[4];
    store(p.hip_rotation, rotation);
    if (v.hip != nullptr) v.hip->set_pose(hip, rotation);
    store(p.torso, rotation);
    if (v.torso != nullptr) v.torso->set_pose(nullptr, rotation);
}

}  // namespace

// Returns the weight of the new motion, or -1 for no blend: with the flag, in motion states below
// 4, or once the state is 20 old. An age of 10 gives 0.5; an age of 1 would give 0.05 and is
// raised to 0.15, so the pose leaves its old place from the first frame.
float VehicleRecord::pose_blend(bool flag) const {
    if (flag || motion_state < 4 || state_age >= 20.0f) return -1.0f;
    return std::clamp(state_age / 20.0f, 0.15f, 1.0f);
}

void VehicleRecord::apply_motion_pose(MechAnim* motion, bool flag, const float* previous) {
    if (motion == nullptr) return;
    // The ground objects under the feet come from the ground probe's contacts,
    // which carry no object matrix here; the motion keeps its own.
    Pose p = pose_of(*motion);
    const float b = pose_blend(flag);
    if (b >= 0.0f) {
        // While the hip has any vertical offset, the heights of feet and hip come straight from
        // the motion; only x and z are blended.
        const bool crouched = hip != nullptr && hip->offset[1] != 0.0f;
        for (int side = 0; side < 2; ++side) {
            Foot* f = foot(side);
            if (f == nullptr || f->position == nullptr) continue;
            // The blend starts from where the foot is now, not from a pose saved at the change of
            // state. At a weight of 0.15, a foot at x 0 wanted at x 1 is sent to 0.15, and the
            // next frame starts again from the position it then finds.
            p.feet[side].x = toward(f->position[0], p.feet[side].x, b);
            if (!crouched) p.feet[side].y = toward(f->position[1], p.feet[side].y, b);
            p.feet[side].z = toward(f->position[2], p.feet[side].z, b);
        }
        Foot* left = foot(0);
        Foot* right = foot(1);
        const Quat left_base = left != nullptr ? quat(left->base_rotation) : Quat{1, 0, 0, 0};
        const Quat right_base = right != nullptr ? quat(right->base_rotation) : Quat{1, 0, 0, 0};
        const Quat left_blended = slerp(left_base, p.foot_rotations[0], b);
        if (fixes_switch()) {
            p.foot_rotations[0] = left_blended;
            p.foot_rotations[1] = slerp(right_base, p.foot_rotations[1], b);
        } else {
            // The old blend: the left foot takes the right foot's base turned
            // towards its own blended rotation; the right foot is not blended.
            p.foot_rotations[0] = slerp(right_base, left_blended, b);
        }
        if (hip != nullptr) {
            p.hip_rotation = slerp(quat(hip->pose_rotation), p.hip_rotation, b);
            if (hip->position != nullptr) {
                p.hip.x = toward(hip->position[0], p.hip.x, b);
                if (!crouched) p.hip.y = toward(hip->position[1], p.hip.y, b);
                p.hip.z = toward(hip->position[2], p.hip.z, b);
            }
        }
        // local_velocity is pulled back towards the caller's earlier value by the same weight as
        // the pose, so speed and body change together; without `previous` it stays as it is.
        if (previous != nullptr)
            for (int k = 0; k < 3; ++k) local_velocity[k] = toward(previous[k], local_velocity[k], b);
        // The torso blends from no turn at all, not from its last rotation: at 0.15 it shows 15
        // percent of the motion's turn.
        p.torso = slerp(Quat{1, 0, 0, 0}, p.torso, b);
    }
    pose_legs(*this, p);
    for (int side = 0; side < 2; ++side) {
        Arm* arm = arms[side];
        // A destroyed arm takes its hand out of the posing too, as the hand is handled further
        // down in this same pass.
        if (arm == nullptr || arm->destroyed) continue;
        Vec3 at{};
        Quat q{1, 0, 0, 0};
        float rotation[4];
        // When the motion has no pose for the arm, the arm is left as it stands. The position it
        // fills in is dropped; only the rotation is passed on.
        if (motion->arm_pose(side, &at, &q)) {
            store(q, rotation);
            arm->set_pose(nullptr, rotation);
        }
        if (arm->hand != nullptr && motion->hand_pose(side, &at, &q)) {
            store(q, rotation);
            arm->hand->set_pose(nullptr, rotation);
        }
    }
    // Without a recent change of state the toes take the motion's rotations.
    if ((detail_bits & 2) != 0) pose_toes(motion, b >= 0.0f ? b : 1.0f);
    pose_hip_and_torso(*this, p);
}

// Poses the body at full weight from a standing motion, the second stand when there is one and
// motions[2] otherwise. Arms and hands are not touched.
void VehicleRecord::apply_motion_pose_plain() {
    MechAnim* motion = second_stand != nullptr ? second_stand.get() : motions[2].get();
    if (motion == nullptr) return;
    const Pose p = pose_of(*motion);
    pose_legs(*this, p);
    if ((detail_bits & 2) != 0) pose_toes(motion, 1.0f);
    pose_hip_and_torso(*this, p);
}

// Puts the motion's rotations on the parts directly, with no leg solve, no hip offset and no
// blend. The hip's place comes from the caller, not from the motion.
void VehicleRecord::hold_pose(MechAnim* motion, const float* hip_position, const float* hip_rotation) {
    if (motion == nullptr) return;
    auto put = [](MechPart* part, const float* at, const Quat* q) {
        if (part == nullptr || part->destroyed || part->node == nullptr) return;
        float rotation[4];
        if (q != nullptr) store(*q, rotation);
        part->pose_pending = 0;
        MechPart& common = *part;
        // The qualified call runs the common set_pose even for a hip, foot or torso, whose own
        // overrides are bypassed. The pending mark is cleared beforehand because this pose
        // replaces one still waiting.
        common.MechPart::set_pose(at, q != nullptr ? rotation : nullptr);
    };
    if (hip != nullptr && !hip->destroyed && hip->node != nullptr) {
        const Quat q = hip_rotation != nullptr ? quat(hip_rotation) : Quat{1, 0, 0, 0};
        put(hip, hip_position, hip_rotation != nullptr ? &q : nullptr);
    }
    Pose p = pose_of(*motion);
    for (int side = 0; side < 2; ++side) {
        const float at[3] = {p.feet[side].x, p.feet[side].y, p.feet[side].z};
        put(foot(side), at, &p.foot_rotations[side]);
    }
    put(torso, nullptr, &p.torso);
    // Only a MechAction gives thigh and calf poses. With another kind of motion the thighs and
    // calves keep the pose they have, since nothing is solved here.
    if (auto* action = dynamic_cast<MechAction*>(motion)) {
        for (int side = 0; side < 2; ++side) {
            Vec3 at{};
            Quat q{1, 0, 0, 0};
            action->thigh_pose(side, &at, &q);
            put(legs[side], nullptr, &q);
            action->calf_pose(side, &at, &q);
            put(calf(side), nullptr, &q);
        }
    }
    for (int side = 0; side < 2; ++side) {
        Vec3 at{};
        Quat q{1, 0, 0, 0};
        if (arms[side] != nullptr && motion->arm_pose(side, &at, &q)) put(arms[side], nullptr, &q);
        if (arms[side] != nullptr && arms[side]->hand != nullptr && motion->hand_pose(side, &at, &q))
            put(arms[side]->hand, nullptr, &q);
    }
    pose_toes(motion, 1.0f);
}

void VehicleRecord::pose_action(std::int32_t action) {
    // Valid actions are 1 to 8; 0 and anything beyond are ignored before the array is indexed.
    if (action < 1 || action > 8) return;
    MechAction* a = actions[static_cast<std::size_t>(action)].get();
    if (a == nullptr || hip == nullptr || hip->position == nullptr) return;
    Vec3 at{};
    Quat turn{1, 0, 0, 0};
    a->hip_pose(&at, &turn);
    // The action's way along the ground moves the root (its root motion); the
    // hip keeps its place over the root and takes the action's height.
    const float position[3] = {hip->position[0], at.y, hip->position[2]};
    float rotation[4];
    store(turn, rotation);
    hold_pose(a, position, rotation);
}

void VehicleRecord::pose_toes(MechAnim* motion, float b) {
    if (motion == nullptr) return;
    Foot* feet[2] = {foot(0), foot(1)};
    // The left foot's count leads; the right foot poses only its own toes.
    const std::int32_t count = feet[0] != nullptr ? feet[0]->toe_count : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            Foot* f = feet[side];
            // toe_rotations is indexed with the same i but not checked, so it must be at least as
            // long as `toes`.
            if (f == nullptr || i >= f->toe_count || static_cast<std::size_t>(i) >= f->toes.size()) continue;
            Quat q;
            if (!motion->toe_rotation(side, i, &q)) continue;
            auto& stored = f->toe_rotations[static_cast<std::size_t>(i)];
            // The stored rotation is both the start of the blend and the place its result goes, so
            // successive frames carry on from each other. A weight of exactly 1 skips the slerp
            // and takes the motion's rotation.
            if (b != 1.0f) q = slerp(quat(stored.data()), q, b);
            store(q, stored.data());
            if (qcls::Node* toe = f->toes[static_cast<std::size_t>(i)];
                toe != nullptr && toe->class_data != nullptr)
                qmath::matrix_from_quaternion(stored.data(), qcls::object3d_matrix(toe));
        }
    }
}

}  // namespace korv3
