/*
 * Copies, compares and converts an entity's AI parameters, and runs the conditions that switch
 * valves. Values exist in two forms: plain units, and working units with some ranges squared and
 * the heading in radians. check_conditions compares ranges with squared distances, so it needs the
 * working form. The condition list is owned by its parameters and copied in depth, but its entries
 * still point to the same valves and regions. Equality is split into separate tests for the block,
 * the conditions and the texts.
 */
#include "korv3/ai/ai_params.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "korv3/ai_records/brain_controls.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/valve.h"

namespace korv3::ai {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308;
constexpr double kRadiansPerDegree = 0.01745329251994;

// Floats compare as neither less nor greater, so NaN equals anything.
bool same(float a, float b) {
    // Besides NaN, this makes 0.0 and -0.0 equal, which a comparison of bytes would not.
    return !(a < b) && !(a > b);
}
bool same(std::int32_t a, std::int32_t b) {
    return a == b;
}

float root(float v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}
float square(float v) {
    return v * v;
}

// Every field of the block but the flag bytes, in order.
#define KV3_PARAM_FIELDS(X)                                                                                  \
    X(net_number) X(start_position[0]) X(start_position[1]) X(start_position[2]) X(start_heading) X(team)   \
        X(activation_range) X(attack_range) X(leash_range) X(arrive_distance) X(near_distance) X(params_7)  \
            X(fire_delay_a) X(fire_delay_b) X(attack_enabled) X(movement_kind) X(circle_radius)              \
                X(circle_band) X(engagement_time) X(low_health_level) X(inert) X(rearm_delay)               \
                    X(rearm_delay_on) X(rearm_stop) X(scan_time_min) X(scan_time_max) X(manoeuvre_time_min) \
                        X(manoeuvre_time_max) X(station_far) X(station_near) X(jump_height) X(avoid_on)      \
                            X(cruise_throttle) X(always_active) X(wake_on_player) X(p4_value_3)             \
                                X(circle_throttle) X(scan_aim) X(scan_hit) X(scan_time) X(manoeuvre_kind)   \
                                    X(scan_aim_interval) X(fire_interval) X(scan_hit_interval)              \
                                        X(health_loss_limit) X(p10_value) X(p10_flag) X(p11_value)          \
                                            X(chassis) X(skin)

}  // namespace

// The separate flag lets a null result be remembered too, so the hook is asked at most once per
// cache. The answer is not tied to self: a cache must serve one entity only, and a new one is
// needed to see a changed contact.
Contact* ContactCache::get(EntityHandle self) {
    if (!looked_up) {
        contact = brain_hooks()->matching_reference(self, kContactFoe);
        looked_up = true;
    }
    return contact;
}

// An empty source list becomes a null pointer here, the same form that assignment and reset leave.
AiParams::AiParams(const AiParams& other) : AiParamBlock(other) {
    // The word outside the block stays zero.
    if (other.conditions != nullptr && !other.conditions->empty())
        conditions = std::make_unique<ConditionList>(*other.conditions);
    pilot = other.pilot;
    sound_tag = other.sound_tag;
}

AiParams& AiParams::operator=(const AiParams& other) {
    // Without this test, assigning an object to itself would go on to copy its list onto itself.
    if (this == &other) return *this;
    block() = other.block();
    // A source without entries drops the list; otherwise the list takes the
    // source's entries in order.
    if (other.conditions == nullptr || other.conditions->empty()) {
        conditions.reset();
    } else if (conditions == nullptr) {
        conditions = std::make_unique<ConditionList>(*other.conditions);
    } else {
        *conditions = *other.conditions;
    }
    pilot = other.pilot;
    sound_tag = other.sound_tag;
    return *this;
}

void AiParams::reset() {
    block() = AiParamBlock{};
    // Set after the block is cleared, which would otherwise overwrite it; 2 is also what
    // team_of_name gives for an unknown name.
    team = 2;
    conditions.reset();
    pilot.reset();
    sound_tag.reset();
}

namespace {

// The fields held squared in the working units go through `range`, the
// heading is scaled by `per_unit`: one list for both directions.
void convert_units(AiParams& p, float (*range)(float), double per_unit) {
    // A range of 500 is held as 250000 in working units, and the root brings back 500. Only the
    // ranges named here are converted: near_distance, arrive_distance and station_near stay as
    // they are in both forms.
    p.activation_range = range(p.activation_range);
    p.attack_range = range(p.attack_range);
    p.leash_range = range(p.leash_range);
    p.station_far = range(p.station_far);
    // A heading of 180 degrees becomes about 3.14159 radians; the product is formed in double and
    // rounded to float once.
    p.start_heading = static_cast<float>(static_cast<double>(p.start_heading) * per_unit);
    if (p.conditions != nullptr) {
        for (ParamCondition& c : *p.conditions) {
            c.near_range = range(c.near_range);
            c.sight_range = range(c.sight_range);
        }
    }
}

}  // namespace

// Expects working units. Nothing records which form the values are in, so a second call in a row
// would take the root again: 250000, 500, then about 22.4. Calls must alternate with
// to_working_units.
void AiParams::normalize() {
    convert_units(*this, root, kDegreesPerRadian);
}

void AiParams::to_working_units() {
    convert_units(*this, square, kRadiansPerDegree);
}

// Each condition with a valve is tested from the cheaper checks to the costlier ones, and one
// success is enough. The cache is shared by the whole list, so the contact is looked up once at
// most.
void AiParams::check_conditions(BrainControls& controls, EntityHandle self, ContactCache& cache) {
    if (conditions == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    for (ParamCondition& c : *conditions) {
        if (c.valve == nullptr) continue;
        const bool invert = (c.mode & kConditionInvert) != 0;
        // Armed only while the valve holds what the condition switches away from.
        if ((c.valve->value() != 0) == invert) continue;

        bool fires = false;
        // A failed test falls through to the next, so a mode with both the hit and heat bits fires
        // on either.
        if ((c.mode & kConditionHit) != 0 && controls.recently_hit()) {
            fires = true;
        } else if ((c.mode & kConditionHeat) != 0 && hooks->heat(self) >= c.heat_level) {
            fires = true;
        } else if ((c.mode & kConditionHealth) != 0 && hooks->health(self) <= c.health_level) {
            fires = true;
        } else if ((c.mode & kConditionAmmo) != 0) {
            float level = 0.0f;
            // When the hook reports no ammo level, the condition fires only if its threshold is
            // 1.0 or more.
            fires = hooks->ammo_level(self, &level) ? level <= c.ammo_level : c.ammo_level >= 1.0f;
        }
        if (!fires) {
            Contact* nearest = cache.get(self);
            if (nearest != nullptr) {
                // Both sides are squared: a near range of 100 is held as 10000 and compared with
                // dist_sq. Sight is asked for only after the distance test passes.
                if ((c.mode & kConditionNear) != 0 && nearest->dist_sq < c.near_range) {
                    fires = true;
                } else if ((c.mode & kConditionSight) != 0 && nearest->dist_sq < c.sight_range &&
                           hooks->can_see(self, nearest->entity)) {
                    fires = true;
                }
            }
        }
        if (!fires && c.region != nullptr && c.region_mode != 0) {
            // With both bits set, every position would match, so the condition fires without
            // asking for one.
            if (c.region_mode == (kRegionInside | kRegionOutside)) {
                fires = true;
            } else {
                float at[3];
                hooks->position(self, at);
                const bool inside = hooks->region_test(c.region, at) != 0;
                // Inside the region only the inside bit counts, outside only the outside bit; a
                // mode with neither bit does not fire.
                fires = (c.region_mode & (inside ? kRegionInside : kRegionOutside)) != 0;
            }
        }
        if (fires) c.valve->set(invert ? 1 : 0);
    }
}

// Covers the block alone; the conditions, pilot and sound_tag are not compared here.
bool AiParams::block_equal(const AiParams& other) const {
// Expands to one early return per listed field, so a new field of the block is ignored until it is
// added to KV3_PARAM_FIELDS.
#define KV3_SAME(F) \
    if (!same(F, other.F)) return false;
    KV3_PARAM_FIELDS(KV3_SAME)
#undef KV3_SAME
    if (flags != other.flags) return false;
    // By these two tests 0x02 equals 0x03, but 0x00 differs from 0x01. Higher bits are not
    // compared.
    if ((squad_flags & 0x02) != (other.squad_flags & 0x02)) return false;
    // The lower bit counts only while the upper one is clear.
    if ((squad_flags & 0x02) == 0 && (squad_flags & 0x01) != (other.squad_flags & 0x01)) return false;
    return true;
}

// Order matters, and valves and regions are compared as pointers. Two null lists are equal, but a
// null list and an empty one are not.
bool AiParams::conditions_equal(const AiParams& other) const {
    const ConditionList* a = conditions.get();
    const ConditionList* b = other.conditions.get();
    if (a == b) return true;
    if (a == nullptr || b == nullptr || a->size() != b->size()) return false;
    auto j = b->begin();
    for (auto i = a->begin(); i != a->end(); ++i, ++j) {
        if (i->valve != j->valve || i->mode != j->mode) return false;
        if (!same(i->ammo_level, j->ammo_level) || !same(i->health_level, j->health_level) ||
            !same(i->heat_level, j->heat_level) || !same(i->sight_range, j->sight_range) ||
            !same(i->near_range, j->near_range))
            return false;
        if ((i->region_mode & 0x03) != (j->region_mode & 0x03) || i->region != j->region) return false;
    }
    return true;
}

// Two absent texts do not count as equal: both must be present and hold the same characters.
bool AiParams::text_equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() && b.has_value() && *a == *b;
}

// The match is exact and case-sensitive, so "Player" gives 2, as does a null name.
std::int32_t AiParams::team_of_name(const char* name) {
    if (name == nullptr) return 2;
    if (std::strcmp(name, "stealth") == 0) return 0;
    if (std::strcmp(name, "player") == 0) return 1;
    return 2;
}

// Kinds 0 and 1 give 1 and 2; kind 2 and all other numbers give 0.
std::uint32_t AiParams::team_word(std::int32_t kind) {
    switch (kind) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 0;
    }
}

}  // namespace korv3::ai
