// One motion frame onto the made body: the state-change blend (with the
// fixes, the right foot blends from its own base; without, the old mix-up),
// the legs solved from the feet, and the toes within each foot's count.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"

namespace {

using math3d::Quat;
using math3d::Vec3;

// Returns the quaternion by value, so that it can be used in initialisers and as an argument.
Quat about_y(float a) {
    Quat q;
    math3d::quat_about_y(a, &q);
    return q;
}
Quat slerp(const Quat& a, const Quat& b, float t) {
    Quat out;
    math3d::quat_slerp(a, b, t, &out);
    return out;
}

// A motion of fixed poses.
class FixedMotion : public korv3::MechAnim {
public:
    // Index 0 is the left foot, 1 the right. At 5.5 below the hip both are within the 6 that the
    // made legs can span.
    Vec3 feet[2] = {{-1.0f, -5.5f, 0.5f}, {1.0f, -5.5f, -0.5f}};
    Quat foot_rotations[2] = {about_y(0.8f), about_y(-0.6f)};
    // Counts the toe queries for each side, which shows how many toes the pose code walked.
    int toes_asked[2] = {0, 0};
    void hip_pose(Vec3* p, Quat* q) override {
        *p = {0.0f, 6.4f, 0.0f};
        *q = {1, 0, 0, 0};
    }
    void part_pose(int role, Vec3* p, Quat* q) override {
        // Roles other than the two feet leave the outputs as the caller set them.
        if (role < 0 || role > 1) return;
        *p = feet[role];
        *q = foot_rotations[role];
    }
    void torso_rotation(Quat* q) override { *q = about_y(0.2f); }
    // False means that the motion has no pose for this part, and the outputs are not written.
    bool arm_pose(int, Vec3*, Quat*) override { return false; }
    bool hand_pose(int, Vec3*, Quat*) override { return false; }
    bool toe_rotation(int side, int, Quat* q) override {
        ++toes_asked[side];
        *q = about_y(0.1f);
        return true;
    }
};

// The stored floats are in the order w, x, y, z. They are compared one by one, so a quaternion and
// its negative count as different although they turn alike.
void expect_quat(const float* got, const Quat& want, const char* what) {
    EXPECT_NEAR(got[0], want.w, 1e-5f) << what;
    EXPECT_NEAR(got[1], want.x, 1e-5f) << what;
    EXPECT_NEAR(got[2], want.y, 1e-5f) << what;
    EXPECT_NEAR(got[3], want.z, 1e-5f) << what;
}

using PoseTest = mechtest::World;

TEST_F(PoseTest, TheBlendAfterAStateChangeAndTheFixesRightFoot) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    FixedMotion motion;
    struct Case {
        bool fixes;
    };
    // Both passes use one vehicle, so everything the blend reads is set again in each: the state,
    // its age and both base rotations.
    for (const Case c : {Case{true}, Case{false}}) {
        korv3::switches().fixes = c.fixes ? 1 : 0;
        v->motion_state = 4;
        v->state_age = 10.0f;  // half way: blend 0.5
        // With the ground orientation off, pending_rotation holds the result of the blend alone.
        v->detail_bits = 0;    // no ground orientation, no toes
        ASSERT_FLOAT_EQ(v->pose_blend(false), 0.5f);
        const Quat left_base = about_y(0.3f), right_base = about_y(-0.2f);
        korv3::Foot* left = v->foot(0);
        korv3::Foot* right = v->foot(1);
        // Copies the bytes straight over, which relies on Quat being four floats in the order of
        // the stored rotation.
        std::memcpy(left->base_rotation, &left_base, sizeof left_base);
        std::memcpy(right->base_rotation, &right_base, sizeof right_base);
        v->apply_motion_pose(&motion, false, nullptr);
        const Quat left_blended = slerp(left_base, motion.foot_rotations[0], 0.5f);
        if (c.fixes) {
            expect_quat(left->pending_rotation, left_blended, "left, fixes");
            expect_quat(right->pending_rotation, slerp(right_base, motion.foot_rotations[1], 0.5f),
                        "right, fixes");
        } else {
            // Two blends in a row: the left foot goes from its own base towards the motion, and
            // that result is then blended from the right foot's base. The nesting matters, as the
            // other order gives another rotation.
            expect_quat(left->pending_rotation, slerp(right_base, left_blended, 0.5f), "left, old");
            expect_quat(right->pending_rotation, motion.foot_rotations[1], "right, old: unblended");
        }
    }
    // The switches are shared by the whole program, so the defaults come back before anything else
    // is checked.
    korv3::reset_switches();
    struct Blend {
        bool flag;
        std::uint32_t state;
        float age;
        // The blend is age / 20 with a floor of 0.15: age 19 gives 0.95, while age 1 would give
        // 0.05 and is raised to 0.15. -1 means no blend, as with the flag set, in state 3, or from
        // age 20 on.
        float blend;
    };
    for (const Blend b : {Blend{true, 4, 5, -1}, Blend{false, 3, 5, -1}, Blend{false, 4, 20, -1},
                          Blend{false, 4, 1, 0.15f}, Blend{false, 5, 19, 0.95f}}) {
        v->motion_state = b.state;
        v->state_age = b.age;
        EXPECT_FLOAT_EQ(v->pose_blend(b.flag), b.blend) << b.state << " " << b.age;
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(PoseTest, WithoutABlendTheLegsReachTheMotionsFeetAndTheToesStayInTheirCounts) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    FixedMotion motion;
    motion.feet[1] = {1.0f, -12.0f, 0.0f};  // out of reach: the right leg straight
    // This bit turns the toes on, and state 1 below is one that does not blend, so the feet take
    // the motion's pose directly.
    v->detail_bits = 2;
    v->motion_state = 1;
    // toe_count is 0 until a model is selected, and without this no toe would be asked for.
    for (int side = 0; side < 2; ++side) v->foot(side)->select_model(0);
    v->apply_motion_pose(&motion, false, nullptr);
    EXPECT_FLOAT_EQ(v->legs[1]->knee_angle, 0.0f);
    EXPECT_NE(v->legs[0]->knee_angle, 0.0f);
    EXPECT_FLOAT_EQ(v->foot(0)->position[2], 0.5f) << "the foot at the motion's place";
    EXPECT_FLOAT_EQ(v->foot(0)->position[1], -5.5f);
    // One query for each toe in one frame, so the count equals the foot's toe_count.
    EXPECT_EQ(motion.toes_asked[0], 2) << "the left foot's two toes";
    EXPECT_EQ(motion.toes_asked[1], 0) << "the right foot has none of its own";
    expect_quat(v->foot(0)->toe_rotations[1].data(), about_y(0.1f), "a toe takes the motion's rotation");
    korv3::VehicleRecord::free(v);
}

}  // namespace
