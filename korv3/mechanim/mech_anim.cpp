/*
 * Builds playable mech motions from loaded scripts and samples them for poses and hip speed.
 * MechAnim binds script objects to role slots, measures the stride and turns a reference speed
 * into a rate factor; MechAction adds the leg parts and plays once, forwards or backwards;
 * BlendAnim keeps no keys of its own but mixes two other motions by a weight. Loading and binding
 * come before prepare, and prepare before playback. The shared clock rule is that a change of
 * speed rescales time so that speed times time stays the same.
 */
#include "korv3/mechanim/mech_anim.h"

#include <cmath>
#include <cstdio>

#include "draxel/qerror/qerr.h"
#include "korv3/mechanim/motion_archive.h"

namespace korv3 {

namespace {

// Indices into roles. A right part follows its left one (right arm 5, right hand 7), which lets
// callers add the side, 0 or 1. Toes take four slots per side from 8, so the third right toe is 8
// + 4 + 2 = 14.
constexpr int kLeftFoot = 0, kRightFoot = 1, kHip = 2, kTorso = 3, kLeftArm = 4, kLeftHand = 6, kFirstToe = 8;

// Loads and checks a motion's script: the report of a script that does not
// load, the roles bound, and whether feet, hip and torso are all there (the
// report when not).
bool load_and_bind(MechAnim& anim, const char* name, bool* loaded) {
    *loaded = load_motion(anim, name);
    // The flag lets the caller tell the two failures apart: a false return with loaded set means
    // the script was read but a required part is missing.
    if (!*loaded) {
        qerr::reportf(1024, qsis::kScriptSource, 117, "Script (%s) not loaded", name ? name : "");
        return false;
    }
    anim.set_frame_rate(30.0f);
    anim.bind_roles();
    const auto& r = anim.roles;
    if (r[kLeftFoot] && r[kRightFoot] && r[kHip] && r[kTorso]) return true;
    // The hex fields carry 1 for a part that was found and 0 for a missing one, not addresses.
    qerr::reportf(1024, kMechAnimSource, 180, "Motion (%s):  feet=( 0x%08x, 0x%08x ) hip=0x%08x, torso=0x%08x",
                  name ? name : "", r[kLeftFoot] ? 1u : 0u, r[kRightFoot] ? 1u : 0u, r[kHip] ? 1u : 0u,
                  r[kTorso] ? 1u : 0u);
    return false;
}

// The table entry that holds the object, or null.
std::unique_ptr<qsis::ScriptObject>* entry_of(qsis::Script& s, const qsis::ScriptObject* o) {
    for (auto& e : s.objects) {
        if (e.get() == o) return &e;
    }
    return nullptr;
}

// For the duration of one blended sample, both motions' objects are timed by
// the blend's own script.
class TimedBy {
public:
    // Both old scripts are saved in the initialisers, before the body overwrites either, so the
    // restore is right even when a and b are the same object.
    TimedBy(qsis::ScriptObject* a, qsis::ScriptObject* b, qsis::Script* s)
        : a_(a), b_(b), sa_(a->script), sb_(b->script) {
        a->script = s;
        b->script = s;
    }
    ~TimedBy() {
        a_->script = sa_;
        b_->script = sb_;
    }
    // A copy would put the old scripts back a second time, possibly in the middle of another
    // sample.
    TimedBy(const TimedBy&) = delete;
    TimedBy& operator=(const TimedBy&) = delete;

private:
    qsis::ScriptObject* a_;
    qsis::ScriptObject* b_;
    qsis::Script* sa_;
    qsis::Script* sb_;
};

}  // namespace

// ---- MechAnim.

std::unique_ptr<MechAnim> MechAnim::create(const char* name, float reference, std::uint32_t frames) {
    auto anim = std::make_unique<MechAnim>();
    bool loaded = false;
    if (!load_and_bind(*anim, name, &loaded)) return nullptr;
    anim->prepare(reference, frames);
    return anim;
}

void MechAnim::bind_roles() {
    static const char* const kNames[8] = {"lfoot", "rfoot", "hip", "torso", "larm", "rarm", "lhand", "rhand"};
    for (int i = 0; i < 8; ++i) roles[static_cast<std::size_t>(i)] = find_object(kNames[i], true);
    for (int side = 0; side < 2; ++side) {
        for (int toe = 0; toe < 4; ++toe) {
            char toe_name[16];
            std::snprintf(toe_name, sizeof toe_name, side == 0 ? "ltoe%02d" : "rtoe%02d", toe + 1);
            roles[static_cast<std::size_t>(kFirstToe + 4 * side + toe)] = find_object(toe_name, true);
        }
    }
}

// A negative stride means not measured yet. The result is never negative, so a second call, as
// from mirror, keeps the first measurement.
void MechAnim::prepare(float reference, std::uint32_t frames) {
    qsis::ScriptObject* hip = roles[kHip];
    qsis::ScriptObject* lfoot = roles[kLeftFoot];
    if (stride < 0.0f && hip && frame_count > 0 && hip->positions.size() >= frame_count) {
        // Differs from the old game: the stride is the hip's travel over the
        // whole loop as its velocity keys carry it, the span from the first
        // key to the last and the closing frame's step, which the velocities
        // take as the mean of the first and the last step. The span alone is
        // one frame short of the loop the motion plays: the hip moved n / (n
        // - 1) times the speed the motion was matched to, and the speed gauge
        // read under the mech's ground speed.
        const auto& key = hip->positions;
        // With five keys at z = 0, 1, 2, 3, 4 the span is 4 and the closing step is 0.5 * (1 + 1)
        // = 1, giving a stride of 5. With a single key there is no step to average and the travel
        // is 0.
        const std::uint32_t last = frame_count - 1;
        float travel = key[last].z - key[0].z;
        if (last > 0) travel += 0.5f * ((key[1].z - key[0].z) + (key[last].z - key[last - 1].z));
        stride = std::fabs(travel);
        // A hip that moves less than one unit counts as standing still, which later leaves the
        // rate factor at 1 instead of dividing by a tiny stride.
        if (stride < 1.0f) stride = 0.0f;
    }
    if (reference > 0.0f) {
        if (hip) hip->make_velocities();
        reference_speed = reference;
        // The playback rate at which the stride covers ground at the reference speed: reference
        // 20, loop time 2 and stride 10 give 20 * 2 / 10 = 4.
        rate_factor = stride > 1.0f ? reference * loop_time / stride : 1.0f;
    }
    // The left foot is still read after this call, so the roles must be bound before prepare runs.
    free_unclaimed();
    // Looks for the frame where the left foot has its smallest z and hands it to rotate_start. On
    // equal values the earliest frame wins.
    if (lfoot && lfoot->positions.size() >= frame_count) {
        std::uint32_t k = 0;
        for (std::uint32_t i = 1; i < frame_count; ++i) {
            if (lfoot->positions[i].z < lfoot->positions[k].z) k = i;
        }
        rotate_start(k);
    }
    resample(frames);
}

void MechAnim::set_speed(float x) {
    const float scaled = x * rate_factor;
    // Keeps speed times time unchanged so the pose does not jump: at speed 1 and time 0.6, a new
    // scaled speed of 2 gives time 0.3. A zero speed cannot be divided by, so the time then stays
    // as it is.
    if (scaled != 0.0f) time = speed * time / scaled;
    speed = scaled;
}

void MechAnim::set_hip_transform(const float* matrix) {
    set_part_transform(kHip, matrix);
}

void MechAnim::set_part_transform(int role, const float* matrix) {
    if (role < 0 || role >= kRoleCount) return;
    if (qsis::ScriptObject* o = roles[static_cast<std::size_t>(role)]) o->set_transform(matrix);
}

void MechAnim::hip_speed(Vec3* out) {
    qsis::ScriptObject* hip = roles[kHip];
    if (!hip) {
        out->z = 0.0f;
        return;
    }
    Vec3 v;
    hip->velocity_at(time, &v);
    const float size = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A velocity longer than 1000 in all three axes together is dropped as zero. Only z is written
    // here; the caller's x and y keep their values.
    out->z = size > 1000.0f ? 0.0f : v.z;
}

bool MechAnim::pose_of(qsis::ScriptObject* object, Vec3* position, Quat* rotation) {
    // On false the outputs are untouched, so callers that ignore the result must fill them
    // beforehand. Either pointer may be null to skip that half.
    if (!object) return false;
    if (position) object->position_at(time, position);
    if (rotation) object->rotation_at(time, rotation);
    return true;
}

void MechAnim::part_pose(int role, Vec3* position, Quat* rotation) {
    if (role < 0 || role >= kRoleCount) return;
    pose_of(roles[static_cast<std::size_t>(role)], position, rotation);
}

bool MechAnim::arm_pose(int side, Vec3* position, Quat* rotation) {
    if (side < 0 || side > 1) return false;
    return pose_of(roles[static_cast<std::size_t>(kLeftArm + side)], position, rotation);
}

bool MechAnim::hand_pose(int side, Vec3* position, Quat* rotation) {
    if (side < 0 || side > 1) return false;
    return pose_of(roles[static_cast<std::size_t>(kLeftHand + side)], position, rotation);
}

void MechAnim::hip_pose(Vec3* position, Quat* rotation) {
    pose_of(roles[kHip], position, rotation);
}

void MechAnim::torso_pose(Vec3* position, Quat* rotation) {
    pose_of(roles[kTorso], position, rotation);
}

void MechAnim::torso_rotation(Quat* rotation) {
    pose_of(roles[kTorso], nullptr, rotation);
}

bool MechAnim::toe_rotation(int side, int toe, Quat* rotation) {
    if (side < 0 || side > 1 || toe < 0 || toe > 3) return false;
    return pose_of(roles[static_cast<std::size_t>(kFirstToe + 4 * side + toe)], nullptr, rotation);
}

void MechAnim::swap_roles(qsis::ScriptObject*& a, qsis::ScriptObject*& b) {
    // All or nothing: if a part is absent or has no table entry, both roles stay as they were.
    // Otherwise the table entries and the role pointers are exchanged together so that they keep
    // agreeing.
    if (!a || !b) return;
    std::unique_ptr<qsis::ScriptObject>* ea = entry_of(*this, a);
    std::unique_ptr<qsis::ScriptObject>* eb = entry_of(*this, b);
    if (!ea || !eb) return;
    qsis::swap_objects(*ea, *eb);
    std::swap(a, b);
}

void MechAnim::mirror(float reference, std::uint32_t frames) {
    for (int i = 0; i < 8; ++i) {
        if (qsis::ScriptObject* o = roles[static_cast<std::size_t>(i)]) o->mirror(frames);
    }
    swap_roles(roles[kLeftFoot], roles[kRightFoot]);
    swap_roles(roles[kLeftArm], roles[kLeftArm + 1]);
    swap_roles(roles[kLeftHand], roles[kLeftHand + 1]);
    for (int toe = 0; toe < 4; ++toe) swap_roles(roles[static_cast<std::size_t>(kFirstToe + toe)],
                                                 roles[static_cast<std::size_t>(kFirstToe + 4 + toe)]);
    prepare(reference, frames);
}

void MechAnim::set_phase(int index) {
    time = index >= 0 && index < 3 ? speed * phases[static_cast<std::size_t>(index)] : 0.0f;
}

float MechAnim::sync_to(const MechAnim& other) {
    const float r = speed * other.loop_time;
    // Puts this motion at the same fraction of its loop as the other. If the other has speed 1,
    // time 0.5 and loop 2, it is a quarter through; with speed 2 and loop 4 here, r is 4 and time
    // becomes 0.5, again 2 * 0.5 / 4 = a quarter. A returned 0 means the time was not changed.
    if (r != 0.0f) time = other.speed * other.time * loop_time / r;
    return r;
}

float MechAnim::set_reference_speed(float x) {
    reference_speed = x;
    // Only the factor changes here; the current speed and time follow at the next set_speed. The
    // return value is the stride, not the new factor.
    rate_factor = stride > 1.0f ? x * loop_time / stride : 1.0f;
    return stride;
}

// ---- MechAction.

std::unique_ptr<MechAction> MechAction::create(const char* name, std::uint32_t frames) {
    auto action = std::make_unique<MechAction>();
    bool loaded = false;
    const bool whole = load_and_bind(*action, name, &loaded);
    if (loaded && !whole) action->loaded = 0;
    action->bind_leg_roles();
    // Must follow load_and_bind, which sets 30 frames a second.
    action->set_frame_rate(15.0f);
    if (!loaded || !whole) return nullptr;
    action->prepare(0.0f, frames);
    return action;
}

// Besides binding the legs this resets the playback state, so any caller also rewinds the action
// to time 0, playing forwards.
void MechAction::bind_leg_roles() {
    leg_roles[0] = find_object("lthigh", true);
    leg_roles[1] = find_object("rthigh", true);
    leg_roles[2] = find_object("lcalf", true);
    leg_roles[3] = find_object("rcalf", true);
    loops = 0;
    time = 0.0f;
    finished = 0;
    reversed = 0;
}

// Ignores both arguments and does no start rotation or resampling, so the action keeps its own
// first frame. The zero stride holds the rate factor at 1 in set_reference_speed.
void MechAction::prepare(float, std::uint32_t) {
    stride = 0.0f;
    free_unclaimed();
}

void MechAction::advance(float dt) {
    if (finished) return;
    const float t = reversed ? time - dt : time + dt;
    // Assumes the end is reached and takes it back only when the new time lies within the loop.
    // With loop time 2, time 1.9 and dt 0.2, 2.1 is clamped to 2 and the action is finished;
    // landing exactly on 2 is not yet the end.
    finished = 1;
    if (t > loop_time) {
        time = loop_time;
    } else if (t < 0.0f) {
        time = 0.0f;
    } else {
        time = t;
        finished = 0;
    }
}

void MechAction::mirror(float reference, std::uint32_t frames) {
    for (qsis::ScriptObject* o : leg_roles) {
        if (o) o->mirror(frames);
    }
    swap_roles(leg_roles[2], leg_roles[3]);
    swap_roles(leg_roles[0], leg_roles[1]);
    MechAnim::mirror(reference, frames);
}

void MechAction::calf_pose(int side, Vec3* position, Quat* rotation) {
    if (side == 0 || side == 1) pose_of(leg_roles[static_cast<std::size_t>(2 + side)], position, rotation);
}

void MechAction::thigh_pose(int side, Vec3* position, Quat* rotation) {
    if (side == 0 || side == 1) pose_of(leg_roles[static_cast<std::size_t>(side)], position, rotation);
}

void MechAction::restart() {
    time = 0.0f;
    finished = 0;
    reversed = 0;
}

// Keeps the current time, so a finished forward action runs back from its end. At time 0 the first
// positive step finishes it at once.
void MechAction::play_backwards() {
    finished = 0;
    reversed = 1;
}

// ---- BlendAnim.

std::unique_ptr<BlendAnim> BlendAnim::create(MechAnim* a, MechAnim* b) {
    // The blend keeps plain pointers to both motions, so they must stay alive for as long as it is
    // used.
    if (!a || !b) return nullptr;
    auto blend = std::make_unique<BlendAnim>();
    blend->first = a;
    blend->second = b;
    blend->frame_count = a->frame_count;
    blend->set_loop_time(a->loop_time);
    blend->reference_speed = std::max(a->reference_speed, b->reference_speed);
    // Set before set_blend, which divides by the old factor.
    blend->rate_factor = 1.0f;
    blend->set_blend(0.0f);
    return blend;
}

void BlendAnim::set_speed(float x) {
    // The two motions take the unscaled speed directly, bypassing their own rate factors; only the
    // blend's speed is scaled, by its own factor.
    first->speed = x;
    second->speed = x;
    MechAnim::set_speed(x);
}

void BlendAnim::advance(float dt) {
    time += dt;
    first->advance(dt);
    second->advance(dt);
}

void BlendAnim::set_blend(float w) {
    weight = w;
    if (loop_time != 0.0f) {
        const float l = first->loop_time + (second->loop_time - first->loop_time) * w;
        // Keeps the fraction of the loop, and so needs the old loop time before it is replaced.
        // Loops of 2 and 4 at weight 0.5 give 3, and a time of 1 out of 2 becomes 1.5 out of 3.
        time = l * time / loop_time;
        set_loop_time(l);
    }
    stride = first->stride + w * (second->stride - first->stride);
    if (stride > 1.0f) {
        const float c = reference_speed * loop_time / stride;
        // Differs from the old game: with no reference speed the time is kept instead of becoming infinite.
        if (c == 0.0f) return;
        // Swaps the old factor for the new one in speed and divides it out of time, so their
        // product holds. Going from factor 3 to 6, speed 3 becomes 6 and time 1 becomes 0.5. The
        // factor itself must be stored last, since both lines read the old one.
        speed = c * speed / rate_factor;
        time = time * rate_factor / c;
        rate_factor = c;
    } else {
        rate_factor = 1.0f;
    }
}

void BlendAnim::set_hip_transform(const float* matrix) {
    first->set_hip_transform(matrix);
    second->set_hip_transform(matrix);
}

void BlendAnim::set_part_transform(int role, const float* matrix) {
    first->set_part_transform(role, matrix);
    second->set_part_transform(role, matrix);
}

void BlendAnim::hip_speed(Vec3* out) {
    qsis::ScriptObject* a = first->roles[kHip];
    qsis::ScriptObject* b = second->roles[kHip];
    Vec3 v{0, 0, 0};
    if (a && b) {
        // Makes both hips use the blend's clock while they are sampled; their own scripts return
        // at the end of the block.
        TimedBy timed(a, b, this);
        a->blend_velocity_at(time, *b, weight, &v);
    }
    *out = {0.0f, 0.0f, v.z};
}

bool BlendAnim::blended(int role, Vec3* position, Quat* rotation) {
    if (role < 0 || role >= kRoleCount) return false;
    qsis::ScriptObject* a = first->roles[static_cast<std::size_t>(role)];
    qsis::ScriptObject* b = second->roles[static_cast<std::size_t>(role)];
    if (!a || !b) return false;
    {
        TimedBy timed(a, b, this);
        if (position) a->blend_position_at(time, *b, weight, position);
        if (rotation) a->blend_rotation_at(time, *b, weight, rotation);
    }
    // Done once on the mixed position, with the first motion's transform and after the scripts are
    // restored.
    if (position) a->apply_transform(position);
    return true;
}

void BlendAnim::part_pose(int role, Vec3* position, Quat* rotation) {
    blended(role, position, rotation);
}

bool BlendAnim::limb_pose(int role, int side, bool arm, Vec3* position, Quat* rotation) {
    if (side < 0 || side > 1) return false;
    const bool in_first = first->roles[static_cast<std::size_t>(role)] != nullptr;
    const bool in_second = second->roles[static_cast<std::size_t>(role)] != nullptr;
    if (in_first && in_second) return blended(role, position, rotation);
    // A limb found in just one motion is taken from it whole, whatever the weight, and at that
    // motion's own time. This is why advance and set_phase move both motions' clocks as well as
    // the blend's.
    MechAnim* one = in_first ? first : in_second ? second : nullptr;
    if (!one) return false;
    return arm ? one->arm_pose(side, position, rotation) : one->hand_pose(side, position, rotation);
}

bool BlendAnim::arm_pose(int side, Vec3* position, Quat* rotation) {
    return limb_pose(kLeftArm + side, side, true, position, rotation);
}

bool BlendAnim::hand_pose(int side, Vec3* position, Quat* rotation) {
    return limb_pose(kLeftHand + side, side, false, position, rotation);
}

void BlendAnim::hip_pose(Vec3* position, Quat* rotation) {
    blended(kHip, position, rotation);
}

void BlendAnim::torso_rotation(Quat* rotation) {
    blended(kTorso, nullptr, rotation);
}

bool BlendAnim::toe_rotation(int side, int toe, Quat* rotation) {
    if (side < 0 || side > 1 || toe < 0 || toe > 3) return false;
    return blended(kFirstToe + 4 * side + toe, nullptr, rotation);
}

void BlendAnim::set_phase(int index) {
    first->set_phase(index);
    second->set_phase(index);
    time = first->time;
}

// ---- Copies and phases.

void copy_motion(MechAnim& copy, const MechAnim& source) {
    copy.copy_from(source);
    copy.reference_speed = source.reference_speed;
    copy.time = source.time;
    copy.phases = source.phases;
    // Binds again by name so the roles point at the copy's own objects rather than the source's.
    copy.bind_roles();
}

void copy_motion(MechAction& copy, const MechAction& source) {
    // The casts pick the MechAnim overload; without them this function would call itself forever.
    copy_motion(static_cast<MechAnim&>(copy), static_cast<const MechAnim&>(source));
    copy.bind_leg_roles();
}

void find_walk_phases(MechAnim& m) {
    qsis::ScriptObject* l = m.roles[kLeftFoot];
    qsis::ScriptObject* r = m.roles[kRightFoot];
    if (!l || !r) return;
    // The search leaves the motion's speed and time changed, so callers must set both again before
    // playing it.
    m.set_speed(1.0f);
    m.seek(0.01f);
    float best_e = 10.0f;
    float best_height = -10.0f;
    for (float d = 0.0f; !(d > m.loop_time); d += 0.01f) {
        Vec3 lp, rp;
        l->position_at(d, &lp);
        r->position_at(d, &rp);
        const float e = std::fabs(std::fabs(lp.z) - std::fabs(rp.z));
        // Seeks the moment when the feet are about equally far from z = 0 and the right foot is
        // highest. Any difference under 0.2 is good enough, and among those samples height alone
        // decides.
        if ((e < best_e || e < 0.2f) && rp.y > best_height) {
            m.phases[0] = d;
            best_e = e;
            best_height = rp.y;
        }
    }
    const float h = m.loop_time / 2.0f;
    // The second phase lies half a loop from the first and the third midway between them, stepping
    // back when forward would pass the end. With loop time 2, a first phase of 1.5 gives 0.5 and
    // 1.0, while 0.4 gives 1.4 and 0.9.
    if (m.phases[0] + h > m.loop_time) {
        m.phases[1] = m.phases[0] - h;
        m.phases[2] = m.phases[0] - h / 2.0f;
    } else {
        m.phases[1] = m.phases[0] + h;
        m.phases[2] = m.phases[0] + h / 2.0f;
    }
}

}  // namespace korv3
