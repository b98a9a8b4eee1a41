// The gait step's clips over the record's motions, and its speeds from the
// record's band array.

#include "korv3/mech/gait_clips.h"

#include <cstddef>
#include <memory>

#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"

namespace korv3 {

namespace {

// One gait of one record. The motion is looked up at each use: the limp's
// blend comes and goes with the limp, and a rebuild replaces the motions.
class GaitClip : public MotionClip {
public:
    GaitClip(VehicleRecord* v, MechGait gait) : v_(v), gait_(gait) {}

    void set_speed(float speed) override { speed_ = speed; }

    void step(float dt) override {
        MechAnim* a = anim();
        if (a == nullptr) return;
        // The blend first: it changes the loop time and the rate factor that
        // the speed is then taken through.
        if (blended()) a->set_blend(v_->mech_motion.blend);
        a->set_speed(speed_);
        a->advance(dt);
    }

    // The new gait's motion is put at the same fraction of its loop as the
    // motion it takes over from, at the speed it is about to play at.
    void take_phase(const MotionClip& previous) override {
        const auto* before = dynamic_cast<const GaitClip*>(&previous);
        MechAnim* a = anim();
        MechAnim* b = before != nullptr ? before->anim() : nullptr;
        if (a == nullptr || b == nullptr || a == b) return;
        if (blended()) a->set_blend(v_->mech_motion.blend);
        a->set_speed(speed_);
        a->sync_to(*b);
    }

    // Motions loop; only actions end.
    bool ended() const override { return false; }

    void root_position(float out[3]) const override {
        MechAnim* a = anim();
        Vec3 p{0.0f, 0.0f, 0.0f};
        Quat q{};
        if (a != nullptr) a->hip_pose(&p, &q);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }

    // The motions give only a forward speed: the hip's, sampled through the
    // script's speed (whose rate factor matches it to the mech). The mech's
    // forward is its negative z, the motions' its positive z; the sideways
    // and vertical velocities stay the ground's and the jets'.
    void velocity(float out[3]) const override {
        MechAnim* a = anim();
        if (a == nullptr) return;
        Vec3 h{0.0f, 0.0f, 0.0f};
        a->hip_speed(&h);
        out[2] = -h.z;
    }

private:
    bool blended() const {
        return gait_ == kGaitStepWalk || gait_ == kGaitWalkTrot || gait_ == kGaitTrotRun ||
               gait_ == kGaitLimp;
    }

    MechAnim* anim() const {
        switch (gait_) {
            case kGaitStand:
                return v_->motions[2].get();
            case kGaitStep:
                return v_->motions[3].get();
            case kGaitWalk:
                return v_->motions[4].get();
            case kGaitTrot:
                return v_->motions[5].get();
            case kGaitRun:
                return v_->motions[6].get();
            case kGaitStepWalk:
                return v_->blends[1].get();
            case kGaitWalkTrot:
                return v_->blends[2].get();
            case kGaitTrotRun:
                return v_->blends[3].get();
            case kGaitLimp:
                return v_->blend_in_play.get();
        }
        return nullptr;
    }

    VehicleRecord* v_;
    MechGait gait_;
    float speed_ = 0.0f;
};

// One action of one record: plays once from its start, ends when the action
// has run out (forwards, or backwards for a get-up cut short by death).
class ActionClip : public MotionClip {
public:
    ActionClip(VehicleRecord* v, std::size_t k) : v_(v), k_(k) {}

    void restart() override {
        if (MechAction* a = anim()) a->restart();
    }
    void step(float dt) override {
        if (MechAction* a = anim()) a->advance(dt);
    }
    bool ended() const override {
        const MechAction* a = anim();
        return a == nullptr || a->finished != 0;
    }
    // The root is the hip's place on the ground plane: its sideways and
    // forward offsets, the forward one turned to the mech's negative z. The
    // hip's height stays with the body's pose; the ground and the physics
    // decide where the root stands.
    void root_position(float out[3]) const override {
        Vec3 p{0.0f, 0.0f, 0.0f};
        Quat q{};
        if (MechAction* a = anim()) a->hip_pose(&p, &q);
        out[0] = p.x;
        out[1] = 0.0f;
        out[2] = -p.z;
    }
    void velocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }

private:
    MechAction* anim() const { return v_->actions[k_].get(); }

    VehicleRecord* v_;
    std::size_t k_;
};

}  // namespace

void bind_action_clips(VehicleRecord& v) {
    MechMotion& mo = v.mech_motion;
    for (std::size_t k = 0; k < v.action_clips.size(); ++k) {
        if (k == 0 || k > 8 || v.actions[k] == nullptr) {
            v.action_clips[k].reset();
            mo.actions[k] = nullptr;
            continue;
        }
        v.action_clips[k] = std::make_unique<ActionClip>(&v, k);
        mo.actions[k] = v.action_clips[k].get();
    }
}

void bind_gait_clips(VehicleRecord& v) {
    MechMotion& mo = v.mech_motion;
    for (std::size_t g = 0; g < v.gait_clips.size(); ++g) {
        auto gait = static_cast<MechGait>(g);
        v.gait_clips[g] = std::make_unique<GaitClip>(&v, gait);
        mo.gaits[g] = v.gait_clips[g].get();
    }
}

void gait_speeds_from_bands(VehicleRecord& v) {
    // The band array holds (min, max) per motion in fractions of the
    // throttle: stand 2, step 3, walk 4, trot 5, run 6. The gait step's speeds
    // are the edges where one gait hands over to the next: the overlap of two
    // neighbouring bands is where their blend plays, which is what the data's
    // band checks (the first one's max above the second one's min) keep open.
    const auto lo = [&v](int k) { return v.speed_band_values[static_cast<std::size_t>(2 * k)]; };
    const auto hi = [&v](int k) { return v.speed_band_values[static_cast<std::size_t>(2 * k + 1)]; };
    ChassisMotion& c = v.mech_motion.chassis;
    c.stand = hi(2);
    c.step = lo(4);
    c.walk = hi(3);
    c.walk_trot = lo(5);
    c.trot = hi(4);
    c.trot_run = lo(6);
    c.run = hi(5);
    c.top_speed = v.max_speed;
    c.boost_speed = v.max_speed;
    if (v.mech_motion.boost == 0.0f) v.mech_motion.top_speed = v.max_speed;
}

}  // namespace korv3
