// The fire control, the volley plan, the lead and the aim error.
//
// The brain hooks' operations stand for the old game's calls, so the firing
// plan's questions go to them as follows: the clock is `mission_time`; the
// vehicle's record, flags and contacts are `target_of`, `target_flag` and
// `record_list`; the ground heading is `ground_position`; the clear line is
// `can_see`; the weapon system and its selected weapon are
// `weapon_set_handle` and `selected_weapon_handle`; the weapon choice is
// `fire_solution`; a weapon's firing time, fire test and recycle start are
// `weapon_value`, `weapon_call5` and `weapon_reload`; fire-all and stop-aiming
// are `fire_for` and `clear_aim_point`; a target's body node and aim point are
// `reset_centroid` and `centroid_position`; the muzzle, projectile speed and
// lead flags are `mount_position`, `definition_float` and `definition_word`;
// the aim direction goes through `clamp_aim`; the error scale is
// `option_value_b`, the unsteady shooter `has_damage_marks`, and the weapon
// system's aim point `set_aim_point`.
#include "korv3/ai/fire_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "draxel/qmath/rotation.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/targets.h"

namespace korv3::ai {
namespace {

// Contacts past this many in the list are not considered for a volley.
constexpr std::size_t kMaxCandidates = 256;
// Either bit set in a weapon's definition_word makes lead_point keep the plain aim point.
constexpr std::uint32_t kNoLeadFlags = 0x802;

EntityHandle vehicle_of(const Brain* brain) {
    return brain != nullptr && brain->controls != nullptr ? brain->controls->vehicle() : 0;
}

// The contact's length and unit direction, computed once per contact update.
void refresh(Contact* c) {
    // A negative w marks a contact whose length is not worked out yet; once w is set, later calls
    // return here. A zero-length contact keeps an all-zero direction, so dot products with it are
    // 0.
    if (c->w >= 0.0f) return;
    const float len = std::sqrt(c->dx * c->dx + c->dy * c->dy + c->dz * c->dz);
    c->w = len;
    for (int i = 0; i < 3; ++i) c->direction[i] = 0.0f;
    if (len > 0.0f) {
        c->direction[0] = c->dx / len;
        c->direction[1] = c->dy / len;
        c->direction[2] = c->dz / len;
    }
}

float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float normalize3(float* v) {
    const float len = std::sqrt(dot3(v, v));
    if (len > 0.0f) {
        for (int i = 0; i < 3; ++i) v[i] /= len;
    }
    return len;
}

// The clear-line cone: near and far distances round an entity of radius 10.
struct Cone {
    // The half-angle is what a radius of 10 covers: cos_near = 30 / 31.62 = 0.9487 (about 18
    // degrees) at 30 units, cos_far = 200 / 200.25 = 0.9988 (about 3 degrees) at 200. line_clear
    // blends between the two cosines over the span of 170 units.
    float radius = 10.0f, near_d = 30.0f, far_d = 200.0f, span = 170.0f, inv_span = 1.0f / 170.0f;
    float cos_near = 0.0f, cos_far = 0.0f, cos_diff = 0.0f;
};

const Cone& cone() {
    static const Cone c = [] {
        Cone k;
        k.cos_near = k.near_d / std::hypot(k.radius, k.near_d);
        k.cos_far = k.far_d / std::hypot(k.radius, k.far_d);
        k.cos_diff = k.cos_far - k.cos_near;
        return k;
    }();
    return c;
}

// d rotated about the unit axis n, d being square to n.
void turn_about(const float* n, float angle, float* d) {
    float nd[3];
    // The cross product is taken first because the loop overwrites d. With d square to n, the part
    // of the rotation formula along n is zero, so the two remaining parts suffice.
    cross3(n, d, nd);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) d[i] = d[i] * c + nd[i] * s;
}

float draw_unit(BrainHooks* h) {
    return static_cast<float>(h->random()) / 32767.0f;
}

}  // namespace

// ---- Volley plan.

Contact* VolleyPlan::target() const {
    BrainHooks* h = brain_hooks();
    // With a record the plan follows the record's current target, even if that has changed since
    // the plan was made; entity is not consulted then.
    if (through_record) {
        AiTarget* record = h->target_of(vehicle);
        return record != nullptr ? record->target : nullptr;
    }
    if (entity == 0) return nullptr;
    if (std::vector<Contact*>* list = h->record_list(vehicle)) {
        for (Contact* c : *list) {
            if (c != nullptr && c->entity == entity) return c;
        }
    }
    return nullptr;
}

bool VolleyPlan::aimed(float c) {
    return brain_hooks()->aimed_within(vehicle, c);
}

bool VolleyPlan::ready() {
    const Contact* t = target();
    // The answer is stored because the firing states of FireControl::update read clear_shot
    // without asking again.
    clear_shot = t != nullptr && brain_hooks()->can_see(vehicle, t->entity) ? 1 : 0;
    return clear_shot != 0;
}

bool VolleyPlan::aim(float) {
    BrainHooks* h = brain_hooks();
    Contact* t = target();
    // The body node is reset before lead_point reads the aim point through centroid_position.
    if (t != nullptr && t->entity != 0) h->reset_centroid(t->entity);
    const EntityHandle weapons = h->weapon_set_handle(vehicle);
    if (weapons == 0 || t == nullptr) return false;
    const EntityHandle w = h->selected_weapon_handle(weapons);
    if (w == 0) return false;
    float point[3];
    if (!lead_point(vehicle, t, w, point)) return false;
    float muzzle[3];
    h->mount_position(w, muzzle);
    float d[3] = {point[0] - muzzle[0], point[1] - muzzle[1], point[2] - muzzle[2]};
    normalize3(d);
    // The orientation's rows are the vehicle's axes in the world.
    float m[9];
    h->orientation(vehicle, m);
    // The dot product with each row turns the world direction into the vehicle's own axes for
    // clamp_aim. The false returns above leave aim_direction at its last value.
    const float local[3] = {dot3(m, d), dot3(m + 3, d), dot3(m + 6, d)};
    h->clamp_aim(vehicle, local, aim_direction);
    return true;
}

FirePlan* VolleyPlan::next_plan(bool& exhausted) {
    BrainHooks* h = brain_hooks();
    Contact* t = target();
    if (t == nullptr || t->entity == 0 || !h->is_alive(t->entity)) {
        exhausted = true;
        return nullptr;
    }
    // Unlike a lost or dead target, a hidden one leaves exhausted alone, and so does a weapon set
    // with no volley to offer. choose_plan then keeps the source and can ask it again later.
    if (!h->can_see(vehicle, t->entity)) return nullptr;
    const std::int32_t m = h->fire_solution(h->weapon_set_handle(vehicle), t);
    if (m == kVolleyNone) return nullptr;
    mode = m;
    return aim(1.0f) ? this : nullptr;
}

// ---- Lead.

bool lead_point(EntityHandle shooter, const Contact* target, EntityHandle weapon, float* point) {
    BrainHooks* h = brain_hooks();
    const EntityHandle t = target != nullptr ? target->entity : 0;
    h->centroid_position(t, point);
    float muzzle[3];
    h->mount_position(weapon, muzzle);
    const auto flags = static_cast<std::uint32_t>(h->definition_word(weapon));
    const double s = h->definition_float(weapon);
    // point already holds the target's centroid, so this counts as a solution. The test of s also
    // keeps zero out of the divisions by s below.
    if ((flags & kNoLeadFlags) != 0 || s == 0.0) return true;

    const float d[3] = {point[0] - muzzle[0], point[1] - muzzle[1], point[2] - muzzle[2]};
    float vt[3], vs[3];
    h->velocity(t, vt);
    h->velocity(shooter, vs);
    // The target's velocity is taken relative to the shooter, so two vehicles moving alike need no
    // lead.
    const double v[3] = {static_cast<double>(vt[0]) - vs[0], static_cast<double>(vt[1]) - vs[1],
                         static_cast<double>(vt[2]) - vs[2]};
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double a = static_cast<float>(static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1] +
                                        static_cast<double>(d[2]) * d[2]);
    const double b = static_cast<float>(d[0] * v[0] + d[1] * v[1] + d[2] * v[2]);
    const double u = static_cast<float>(s * s - v2);
    const double tiny = std::ldexp(1.0, -150);
    double time = 0.0;
    if (u == 0.0) {
        if (b == 0.0 || std::isnan(b)) return false;
        time = a / (2.0 * s * b);
    } else if (v2 < 0.001) {
        return qmath::fast_sqrt(static_cast<float>(a)) / s > 0.0;
    } else {
        // The sign of g decides whether a real solution exists. Values within the tiny band round
        // zero count as zero; below it the function returns false with point still on the target.
        const double g = b * b + a * u;
        if (g > tiny) {
            const double q = qmath::fast_sqrt(static_cast<float>(g));
            // The roots take -B: a target going away is met after |D|/(s + |V|).
            time = (-b - q) / u;
            if (!(time > 0.0)) time = (q - b) / u;
        } else if (g >= -tiny) {
            time = -b / u;
        } else {
            return false;
        }
    }
    // Written as a negation so that a NaN time fails as well.
    if (!(time > 0.0)) return false;
    if (v2 >= 0.001) {
        // With the target at 10 units per second along x, the shooter at 4 and a time of 0.5,
        // point moves by (10 - 4) * 0.5 = 3 units.
        for (int i = 0; i < 3; ++i) point[i] = static_cast<float>(point[i] + v[i] * time);
    }
    return true;
}

// ---- Aim error.

namespace {

// The spread factor of the brain's vehicle; 0 turns the error off.
float spread(Brain* brain) {
    BrainHooks* h = brain_hooks();
    float e = h->option_value_b() * brain->params.p10_value;
    if (h->has_damage_marks(vehicle_of(brain))) e *= brain->params.p11_value;
    return e;
}

// n: the unit vector from the target's aim point to the muzzle; R their distance.
float line_of_fire(const Contact* target, EntityHandle weapon, float* aim_point, float* muzzle, float* n) {
    BrainHooks* h = brain_hooks();
    h->centroid_position(target->entity, aim_point);
    h->mount_position(weapon, muzzle);
    for (int i = 0; i < 3; ++i) n[i] = muzzle[i] - aim_point[i];
    return normalize3(n);
}

// A unit vector square to n: n crossed with the axis of its smallest part.
void square_to(const float* n, float* a) {
    // The axis of the smallest part lies furthest from n, which keeps the cross product well away
    // from zero length. For n = (0, 0, 1) k stays 0 and the result is (0, 1, 0).
    int k = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(n[i]) < std::fabs(n[k])) k = i;
    }
    float axis[3] = {0.0f, 0.0f, 0.0f};
    axis[k] = 1.0f;
    cross3(n, axis, a);
    normalize3(a);
}

// Points the drift from the offset back to the line, turned by a random angle
// within a quarter turn about n, with the given speed.
void point_drift_back(AimError& err, const float* n, float speed) {
    float d[3] = {-err.offset[0], -err.offset[1], -err.offset[2]};
    // A zero offset has no way back, so a direction across the line takes its place; otherwise the
    // drift would be zero and the error would stand still.
    if (normalize3(d) == 0.0f) square_to(n, d);
    // A draw of 0 gives -45 degrees and one of 32767 gives +45, so the drift always has a part
    // that leads inward.
    const float angle = (draw_unit(brain_hooks()) * 2.0f - 1.0f) * std::numbers::pi_v<float> / 4.0f;
    turn_about(n, angle, d);
    for (int i = 0; i < 3; ++i) err.drift[i] = d[i] * speed;
}

}  // namespace

void AimError::start(Brain* brain, const Contact* target, EntityHandle weapon) {
    if (brain == nullptr) return;
    const float e = spread(brain);
    // active is settled before the target test, so it follows the spread even when target is null.
    active = e != 0.0f ? 1 : 0;
    if (active == 0 || target == nullptr) return;
    BrainHooks* h = brain_hooks();
    float p[3], m[3], n[3];
    const float r = line_of_fire(target, weapon, p, m, n);
    float a[3], b[3];
    square_to(n, a);
    cross3(n, a, b);
    // Separate statements fix the order of the draws: radius, angle, then the drift's angle in
    // point_drift_back.
    const float r1 = static_cast<float>(h->random());
    const float r2 = static_cast<float>(h->random());
    // The stray grows with distance: a spread of 1 at 200 units gives a reach of 0.02 * 200 = 4
    // units, and the radius then falls between 2.4 and 4. The same reach serves as limit and as
    // drift speed per second.
    const float reach = e * 0.02f * r;
    const float radius = (0.6f + r1 * 0.4f / 32767.0f) * reach;
    const float angle = (r2 * 2.0f / 32767.0f - 1.0f) * std::numbers::pi_v<float>;
    for (int i = 0; i < 3; ++i) offset[i] = a[i] * std::sin(angle) * radius + b[i] * std::cos(angle) * radius;
    limit_sq = reach * reach;
    point_drift_back(*this, n, reach);
    turn_time = h->mission_time() + 0.5f;
}

void AimError::step(Brain* brain, float dt, const Contact* target, EntityHandle weapon,
                    EntityHandle weapons) {
    if (brain == nullptr || target == nullptr) return;
    BrainHooks* h = brain_hooks();
    // The spread is worked out again on each step, so new damage or a changed option acts during a
    // burst. At 0 the weapon system gets the plain aim point.
    const float e = spread(brain);
    active = e != 0.0f ? 1 : 0;
    float p[3], m[3], n[3];
    const float r = line_of_fire(target, weapon, p, m, n);
    float aim[3] = {p[0], p[1], p[2]};
    if (active != 0) {
        for (int i = 0; i < 3; ++i) offset[i] += drift[i] * dt;
        if (dot3(offset, offset) > limit_sq) {
            // Carry the offset along the line of sight back to the target's distance.
            const float q[3] = {p[0] + offset[0] - m[0], p[1] + offset[1] - m[1], p[2] + offset[2] - m[2]};
            // n points from the target to the muzzle, so the minus sign makes distance towards the
            // target positive.
            const float ahead = -dot3(q, n);
            // A point level with or behind the muzzle cannot be scaled out to the target; the
            // negated test sends NaN the same way. The offset is then zeroed and the drift starts
            // afresh across the line.
            bool zero = !(ahead > 0.0f);
            if (!zero) {
                // Scaling from the muzzle puts the point back on the plane through the aim point,
                // square to the line. With r = 100, a point 110 ahead and 11 to the side is scaled
                // by 100 / 110 and ends 100 ahead with an offset of 10. This keeps the offset
                // square to n, as turn_about needs.
                for (int i = 0; i < 3; ++i) offset[i] = m[i] + q[i] * (r / ahead) - p[i];
                zero = dot3(offset, offset) == 0.0f;
            }
            if (zero) offset[0] = offset[1] = offset[2] = 0.0f;
            const float reach = e * 0.02f * r;
            point_drift_back(*this, n, reach);
            // The limit is renewed from the present distance, so it shrinks as the target comes
            // closer. The offset itself is not clamped to it; the new drift carries it back
            // inside.
            limit_sq = reach * reach;
            turn_time = h->mission_time() + 0.5f;
        }
        for (int i = 0; i < 3; ++i) aim[i] = p[i] + offset[i];
    }
    h->set_aim_point(weapons, aim);
}

// ---- Fire control.

FireControl::FireControl(Brain* owner) : brain(owner), aim_error(std::make_unique<AimError>()) {
    brain_hooks()->object_created(static_cast<std::int32_t>(sizeof(AimError)), aim_error.get());
}

FireControl::~FireControl() {
    // This must come before the members are destroyed: kept_source goes before plan in reverse
    // order of declaration, so a plan still pointing at the kept source would delete it a second
    // time. The hook is also told of the aim error while that object still exists.
    drop_plan();
    brain_hooks()->object_freed(aim_error.get());
}

void FireControl::drop_plan() {
    // The plan may be the kept source itself, which owns it.
    if (plan != nullptr && kept_source != nullptr &&
        plan.get() == dynamic_cast<FirePlan*>(kept_source.get())) {
        (void)plan.release();
    }
    plan.reset();
}

void FireControl::friend_hit(EntityHandle victim) {
    // The handle outlives the reset; choose_volley reads it once the retry delay is over.
    friend_hit_handle = victim;
    reset();
}

Contact* FireControl::plan_target() const {
    // A plan of another type gives null here, and update then gives it up in the aiming and firing
    // states.
    auto* volley = dynamic_cast<VolleyPlan*>(plan.get());
    return volley != nullptr ? volley->target() : nullptr;
}

void FireControl::give_up(float delay) {
    BrainHooks* h = brain_hooks();
    if (brain != nullptr && brain->controls != nullptr) brain->controls->set_trigger(0);
    // state is left alone, so callers set kWait themselves; this deadline then marks the end of
    // the wait.
    deadline = h->mission_time() + delay;
    drop_plan();
    h->clear_aim_point(h->weapon_set_handle(vehicle_of(brain)));
}

void FireControl::give_up_and_wait() {
    give_up(retry_delay);
    if (brain != nullptr) brain->manoeuvre_flag = 0;
    state = kWait;
}

Brain* FireControl::reset() {
    give_up_and_wait();
    return brain;
}

bool FireControl::line_clear(const Contact* target) const {
    if (target == nullptr) return true;
    std::vector<Contact*>* list = brain_hooks()->record_list(vehicle_of(brain));
    if (list == nullptr) return true;
    // refresh writes the cached length and direction, hence the cast.
    Contact* t = const_cast<Contact*>(target);
    refresh(t);
    const Cone& k = cone();
    for (Contact* c : *list) {
        // The list runs nearest first, so reaching the target ends the search and contacts beyond
        // it do not count. Sides are not looked at: an enemy standing nearer in the line blocks
        // the shot just as a friend does.
        if (c == target) break;
        if (c == nullptr) continue;
        refresh(c);
        const float d = c->w;
        // At 115 units f = (115 - 30) / 170 = 0.5, and the threshold is 0.9487 + 0.5 * 0.0501 =
        // 0.9737, about 13 degrees from the line.
        const float f = d <= k.near_d ? 0.0f : (d >= k.far_d ? 1.0f : (d - k.near_d) * k.inv_span);
        if (dot3(t->direction, c->direction) > k.cos_near + f * k.cos_diff) return false;
    }
    return true;
}

void FireControl::choose_plan(float now) {
    FirePlan* chosen = nullptr;
    if (kept_source != nullptr) {
        bool exhausted = false;
        chosen = kept_source->next_plan(exhausted);
        const bool from_kept = chosen != nullptr && chosen == dynamic_cast<FirePlan*>(kept_source.get());
        // A source that is exhausted yet returned itself must stay, since chosen points into it.
        if (exhausted && !from_kept) kept_source.reset();
    }
    if (chosen == nullptr && one_shot_source != nullptr) {
        bool exhausted = false;
        chosen = one_shot_source->next_plan(exhausted);
    }
    one_shot_source.reset();
    // Ownership leaves the unique_ptr here and is taken up again by plan.reset below.
    if (chosen == nullptr) chosen = choose_volley(brain).release();
    if (chosen == nullptr) {
        give_up_and_wait();
        return;
    }
    // drop_plan has to run before reset: when plan is the kept source, reset alone would delete an
    // object that kept_source still owns.
    drop_plan();
    plan.reset(chosen);
    plan->aim(coarse_aim_cos);
    state = kAim;
    auto* volley = dynamic_cast<VolleyPlan*>(chosen);
    // By default the vehicle gets 3 seconds to bring its aim round when can_aim was set at the
    // choice, otherwise 6 seconds along with a manoeuvre check.
    if (volley != nullptr && volley->can_aim != 0) {
        deadline = now + aim_time_can_aim;
    } else {
        deadline = now + aim_time_other;
        if (brain != nullptr && brain->controls != nullptr) brain->controls->manoeuvre_check();
    }
}

void FireControl::wait_step(float now) {
    auto set_look = [this](float x, float z) {
        look_direction[0] = x;
        look_direction[1] = 0.0f;
        look_direction[2] = z;
    };
    // The look goes to -z for 5 seconds, to -x for 2.5 and to +x for 5, then step 4 leads back to
    // 1, so a round takes about 12.5 seconds. look_step and look_next last from one wait to the
    // next; kStart sets the step back to 1.
    switch (look_step) {
        case 1:
            set_look(0.0f, -1.0f);
            look_next = now + 5.0f;
            look_step = 2;
            break;
        case 2:
            if (now > look_next) {
                set_look(-1.0f, 0.0f);
                look_next = now + 2.5f;
                look_step = 3;
            }
            break;
        case 3:
            if (now > look_next) {
                set_look(1.0f, 0.0f);
                look_next = now + 5.0f;
                look_step = 4;
            }
            break;
        default:
            if (now > look_next) look_step = 1;
            break;
    }
}

void FireControl::update(float dt) {
    if (brain == nullptr) return;
    BrainHooks* h = brain_hooks();
    const float now = h->mission_time();
    const EntityHandle v = vehicle_of(brain);
    const EntityHandle weapons = h->weapon_set_handle(v);
    if (weapons == 0) return;
    AiTarget* record = h->target_of(v);

    // Without a record the vehicle can choose and wait, but the aiming and firing states give up.
    // Only kWait gets past this block with a null record, which is why kStart below may read
    // record->range.
    if (record == nullptr) {
        switch (state) {
            case kStart:
                search_range = 0.0f;
                look_step = 1;
                choose_plan(now);
                return;
            case kChoose:
            case kWaitOver:
                choose_plan(now);
                return;
            case kWait:
                break;
            default:
                give_up(retry_delay);
                state = kWait;
                return;
        }
    }

    // A continue takes up the new state within the same update: kStart goes on to choose, and
    // kAimed can fire at once. The other paths return.
    for (;;) {
        switch (state) {
            case kStart:
                search_range = record->range;
                look_step = 1;
                state = kChoose;
                continue;
            case kChoose:
            case kWaitOver:
                choose_plan(now);
                return;
            case kAim:
            case kAimed: {
                Contact* t = plan_target();
                if (plan == nullptr || t == nullptr) {
                    give_up_and_wait();
                    return;
                }
                // With the default cosine the aim must lie within 20 degrees. The first success
                // only moves kAim to kAimed, so a shot needs a second update that passes; a miss
                // in between does not fall back to kAim.
                if (plan->aim(coarse_aim_cos) && plan->aimed(fine_aim_cos)) {
                    if (state == kAim) {
                        state = kAimed;
                        return;
                    }
                    if (plan->ready()) {
                        const EntityHandle w = h->selected_weapon_handle(weapons);
                        aim_error->start(brain, t, w);
                        auto* volley = dynamic_cast<VolleyPlan*>(plan.get());
                        if (volley != nullptr && volley->mode == kVolleyAtOnce) {
                            // The strayed aim point must be set before the weapons fire. The wait
                            // afterwards is the sum of both delays: 2 and 1 give 3 seconds.
                            aim_error->step(brain, dt, t, w, weapons);
                            h->fire_for(weapons, 0.2f);
                            give_up(brain->params.fire_delay_b + brain->params.fire_delay_a);
                            brain->manoeuvre_flag = 0;
                            state = kWait;
                            return;
                        }
                        state = kFire;
                        deadline = now + brain->params.fire_delay_a;
                        continue;
                    }
                }
                // The deadline is passed only when strictly later.
                if (now > deadline) {
                    // Last chance once time has run out: an aim within 45 degrees by default is
                    // enough, but not for a vehicle with the squad flag. In kAim ready() is not
                    // called, so clear_shot stays as it was; if it is 0, the trigger stays off
                    // through kHoldFire.
                    if (plan->aimed(fire_cos) && (h->target_flag(v) & kSquadFlag) == 0 &&
                        (state == kAim || plan->ready())) {
                        aim_error->start(brain, t, h->selected_weapon_handle(weapons));
                        state = kHoldFire;
                        deadline = now + brain->params.fire_interval;
                    } else {
                        give_up_and_wait();
                    }
                }
                return;
            }
            case kFire:
            case kHoldFire: {
                Contact* t = plan_target();
                if (plan == nullptr || t == nullptr) {
                    give_up_and_wait();
                    return;
                }
                const EntityHandle w = h->selected_weapon_handle(weapons);
                bool go = false;
                if (state == kFire) {
                    // The order counts, as each test runs only when those before it pass:
                    // weapon_call5 is not called for a weapon that is not ready or has too little
                    // time left. With a deadline of 12 and a weapon_value of 0.5, firing goes on
                    // before 11.5.
                    go = h->weapon_ready(w) && now < deadline - h->weapon_value(w) &&
                         h->weapon_call5(w, 0, 0) != 0 && plan->aim(fire_cos);
                } else {
                    // The aim is kept up here but its result is ignored; kHoldFire depends on time
                    // alone and still accepts the exact moment 11.5 in the same example.
                    plan->aim(coarse_aim_cos);
                    go = now + h->weapon_value(w) <= deadline;
                }
                if (go) {
                    auto* volley = dynamic_cast<VolleyPlan*>(plan.get());
                    const bool clear = volley != nullptr && volley->clear_shot != 0;
                    // A blocked line or a lost aim only lets go of the trigger; state and deadline
                    // stay, so fire can resume while time remains. The aim error drifts only on
                    // updates that shoot, because step is called here alone in this state.
                    if (plan->aimed(fire_cos) && clear && line_clear(t)) {
                        aim_error->step(brain, dt, t, w, weapons);
                        h->weapon_reload(w);
                        if (brain->controls != nullptr) brain->controls->set_trigger(1);
                    } else if (brain->controls != nullptr) {
                        brain->controls->set_trigger(0);
                    }
                    return;
                }
                // One failed test ends the whole shot, not just this update: the plan is dropped
                // and the vehicle waits for fire_delay_b before it chooses again.
                if (brain->controls != nullptr) brain->controls->set_trigger(0);
                deadline = now + brain->params.fire_delay_b;
                drop_plan();
                h->clear_aim_point(weapons);
                brain->manoeuvre_flag = 0;
                state = kWait;
                return;
            }
            case kWait:
            default:
                h->center_torso(v);
                // The wait ends at the exact deadline, while the aiming states run until strictly
                // after theirs.
                if (deadline <= now) {
                    state = kWaitOver;
                    choose_plan(now);
                    return;
                }
                wait_step(now);
                return;
        }
    }
}

// ---- Choosing a volley.

std::unique_ptr<VolleyPlan> choose_volley(Brain* brain) {
    if (brain == nullptr) return nullptr;
    BrainHooks* h = brain_hooks();
    FireControl& fc = brain->fire_plan;
    const EntityHandle v = vehicle_of(brain);
    AiTarget* record = h->target_of(v);
    std::vector<Contact*>* list = h->record_list(v);
    const float r = brain->params.params_7;
    auto widen = [&] {
        // The range doubles only while the result stays within r: from 50 with r = 500 it goes
        // 100, 200, 400 and stops there. The list already fetched is not searched again, so the
        // wider range serves a later choice.
        if (fc.search_range * 2.0f <= r) {
            fc.search_range *= 2.0f;
            if (record != nullptr) korv3::set_range(record, v, fc.search_range);
        }
    };
    if (list == nullptr || list->empty()) {
        widen();
        return nullptr;
    }

    struct Choice {
        Contact* contact;
        float score = 0.0f;
        std::uint8_t can_aim = 0;
        std::uint8_t clear = 0;
        bool dropped = false;
    };
    std::vector<Choice> cands;
    const std::size_t n = std::min(list->size(), kMaxCandidates);
    cands.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Contact* c = (*list)[i];
        if (c == nullptr) continue;
        const bool alive = c->entity != 0 && h->is_alive(c->entity);
        // The list is nearest first: nothing after the first live contact out of range counts.
        if (alive && c->dist_sq >= 1.0f && c->dist_sq > r * r) break;
        if (!alive || c->dist_sq < 1.0f) continue;
        AiTarget* other = h->target_of(c->entity);
        // The side test needs both records; a contact without one is treated as a possible target.
        if (record != nullptr && other != nullptr && (other->side & record->friends) != 0) continue;
        refresh(c);
        // A vertical part of 0.5 is the sine of 30 degrees, so steeper targets are left out. This
        // also keeps 0.25 - u[1] * u[1] in the score from going negative.
        if (std::fabs(c->direction[1]) > 0.5f) continue;
        cands.push_back({c});
    }

    // A friend this vehicle hit: candidates in line with it are passed over
    // until the first one off that line.
    if (fc.friend_hit_handle != 0) {
        const EntityHandle f = fc.friend_hit_handle;
        const bool friend_alive = h->is_alive(f);
        float fdir[3] = {0.0f, 0.0f, 0.0f};
        float fd = 0.0f;
        if (friend_alive) {
            float fp[3], vp[3];
            h->position(f, fp);
            h->position(v, vp);
            for (int i = 0; i < 3; ++i) fdir[i] = fp[i] - vp[i];
            fd = normalize3(fdir);
        }
        // The first candidate off the line, or any candidate once the friend is dead, clears the
        // handle and ends the loop, so later ones are kept even if they are in line. When every
        // candidate is dropped the handle stays for the next choice.
        for (Choice& cand : cands) {
            if (friend_alive) {
                const float c = dot3(cand.contact->direction, fdir);
                // Closer than 10 units the friend rules out whatever lies in the half-space ahead.
                // Otherwise the bound is about 20 units sideways at the friend's distance: at 100
                // units a cosine of 0.99 gives 201 and is dropped, while 0.98 gives 404 and
                // passes.
                if (c > 0.0f && (fd < 10.0f || (1.0f - c * c) / c * fd * fd < 400.0f)) {
                    cand.dropped = true;
                    continue;
                }
            }
            fc.friend_hit_handle = 0;
            break;
        }
    }

    float hx = 0.0f, hz = 0.0f;
    h->ground_position(v, &hx, &hz);
    for (Choice& cand : cands) {
        if (cand.dropped) continue;
        const Contact* c = cand.contact;
        const float* u = c->direction;
        // Lower scores win. With a unit heading, a level target straight ahead gives s = 1 and one
        // straight behind gives 3, which squared makes it nine times worse: 100 units ahead scores
        // 10000, 50 units behind scores 22500.
        const float s = (2.0f - (u[0] * hx + u[2] * hz)) * 0.25f / (0.25f - u[1] * u[1]);
        // Below 40 units distance no longer matters: 39 units counts as 100, not 1521.
        float m = (c->dist_sq >= 1600.0f ? c->dist_sq : 100.0f) * s * s;
        cand.can_aim = h->can_aim_at(v, u) ? 1 : 0;
        if (cand.can_aim == 0) m *= 2.0f;
        // A health of 1 and a heat of 0 leave the score as it is; a health of 0 or a heat of 1
        // each cut it to a third, so such targets are preferred.
        m = ((h->health(c->entity) + 0.5f) * m * 0.6666667f) * (1.5f - h->heat(c->entity)) * 0.6666667f;
        cand.clear = h->can_see(v, c->entity) ? 1 : 0;
        if (cand.clear == 0) m *= 10.0f;
        cand.score = m;
    }
    std::erase_if(cands, [](const Choice& c) { return c.dropped; });
    // One pass brings the lowest score to the front; the rest stay as they are.
    for (std::size_t i = 1; i < cands.size(); ++i) {
        if (cands[i].score < cands[0].score) std::swap(cands[0], cands[i]);
    }

    const Choice* taken = nullptr;
    for (const Choice& cand : cands) {
        // set_target may refuse a contact, and the next one is tried in list order, not by score.
        // Without a record there is nothing to set and the front candidate is taken.
        if (record == nullptr || h->set_target(v, cand.contact) != 0) {
            taken = &cand;
            break;
        }
    }
    if (taken == nullptr) {
        widen();
        return nullptr;
    }

    // The range closes in on the target but at most halves at a time. With a target at 72 units, r
    // = 1000 and a range of 800, reach is 200 and the new range 400; the next such choice gives
    // 200.
    const float reach = std::min(r, taken->contact->w + 128.0f);
    fc.search_range = std::max(reach, fc.search_range * 0.5f);
    if (record != nullptr) korv3::set_range(record, v, fc.search_range);

    const std::int32_t mode = h->fire_solution(h->weapon_set_handle(v), taken->contact);
    // The record's target and range have been changed by now and stay so, even though no plan is
    // returned.
    if (mode == kVolleyNone) return nullptr;
    auto plan = std::make_unique<VolleyPlan>();
    plan->through_record = record != nullptr;
    plan->entity = taken->contact->entity;
    plan->can_aim = taken->can_aim;
    // The sight test made for the score serves as the plan's first clear_shot until ready() renews
    // it.
    plan->clear_shot = taken->clear;
    plan->mode = mode;
    plan->score = taken->score;
    plan->vehicle = v;
    return plan;
}

}  // namespace korv3::ai
