/*
 * Turns game events into stops, settings and starts of effects on the force device. A ForceEffects
 * bank gathers the device's ids for each effect name when it is built, and force_effects_install
 * makes one bank current and fills the game modules' call tables. The lambdas put there hold no
 * bank: they go through g_current when called, so a missing bank or effect ends in a null handle
 * and no device call. Gains reach the device on a scale of 0 to 10000, set before the start they
 * are meant for.
 */
#include "korv3/forcefx/force_effects.h"

#include <cmath>

#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon_keys.h"
#include "platform/force_device.h"

namespace korv3 {
namespace {

// Not owned: the bank belongs to whoever holds the unique_ptr, and its destructor clears this
// pointer.
ForceEffects* g_current = nullptr;

// Returns null for a name without instances, so a handle that exists has at least one id. gain()
// and direction() rely on that when they take instances.front() unchecked.
std::unique_ptr<ForceEffect> create(platform::ForceDevice* device, const char* name) {
    std::vector<std::int32_t> ids = device->create_effects(name);
    if (ids.empty()) return nullptr;
    auto effect = std::make_unique<ForceEffect>();
    effect->device = device;
    effect->instances = std::move(ids);
    return effect;
}

void stop(const ForceEffect* e) {
    if (e == nullptr) return;
    for (std::int32_t id : e->instances) e->device->stop(id);
}
void start(const ForceEffect* e) {
    if (e == nullptr) return;
    for (std::int32_t id : e->instances) e->device->start(id);
}
// Sets the first instance only, while stop() and start() go through all of them; direction() does
// the same.
void gain(const ForceEffect* e, std::int32_t value) {
    if (e != nullptr) e->device->set_gain(e->instances.front(), value);
}
void direction(const ForceEffect* e, std::int32_t value) {
    if (e != nullptr) e->device->set_direction(e->instances.front(), value);
}

// Takes a pointer to member so that the bank is checked before the handle is read. Callers may
// pass the result straight on, as the helpers above accept null.
ForceEffect* current(std::unique_ptr<ForceEffect> ForceEffects::*member) {
    return g_current != nullptr ? (g_current->*member).get() : nullptr;
}

// Truncates x (NaN as 0) and keeps it within lo..hi; a value out of the int
// range is clamped before the conversion, where it would be undefined.
std::int32_t truncate_clamped(float x, std::int32_t lo, std::int32_t hi) {
    // Only NaN differs from itself. The test has to come first, because NaN fails both comparisons
    // below and would reach the conversion.
    if (!(x == x)) return lo < 0 ? 0 : lo;
    if (x <= static_cast<float>(lo)) return lo;
    if (x >= static_cast<float>(hi)) return hi;
    return static_cast<std::int32_t>(x);
}

// Stops first, so an effect still running from the last event starts anew with the new gain.
void play_with_gain(ForceEffect* e, std::int32_t g) {
    if (e == nullptr) return;
    stop(e);
    gain(e, g);
    start(e);
}

}  // namespace

// Hands out the pointer itself: assigning through it changes the bank without touching the call
// tables or the two player flags, which force_effects_install sets.
ForceEffects*& force_effects_current() {
    return g_current;
}

ForceEffects::ForceEffects(platform::ForceDevice* device) {
    if (device == nullptr) return;
    loaded = device->load("force_eff.ifr") ? 1 : 0;
    if (loaded == 0) return;
    weapon_kick = create(device, "Recoil");
    spin = create(device, "Spin_Move");
    laser_buzz = create(device, "laser_buzz");
    impact = create(device, "impact_force");
    footfall = create(device, "footfall");
    jets = create(device, "jets1");
    spring_effect = create(device, "Spring");
    dead_spring = create(device, "dead_spring");
    dead_dance = create(device, "dead_dance");
    water = create(device, "water");
    land = create(device, "impact_land");
    fall = create(device, "i_fall");
    // Differs from the old game: it asked only for "i_fall", a name its own
    // effect file never held, so falls played nothing; the updated file's
    // "impact fall" stands in while the fixes are on.
    if (fall == nullptr && fixes_switch()) fall = create(device, "impact_fall");
}

ForceEffects::~ForceEffects() {
    // A bank freed while current would leave the callbacks a dangling bank.
    if (g_current == this) g_current = nullptr;
}

void ForceEffects::install() {
    force_effects_install(this);
}
void ForceEffects::uninstall() {
    force_effects_install(nullptr);
}
void ForceEffects::spring(bool on) {
    // The handle is this bank's own, but the switch also wants a current bank, so nothing plays
    // while none is installed.
    force_effects_switch(spring_effect.get(), on ? 1 : 0);
}

std::unique_ptr<GameEngine::ForceEffects> make_force_effects(platform::ForceDevice* device) {
    return std::make_unique<ForceEffects>(device);
}

WeaponForce weapon_force(std::int32_t kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 13:
        case 14:
        case 15:
        case 26:
        case 27:
        case 28:
            return {1, 6000};
        case 7:
        case 9:
        case 17:
        case 18:
        case 19:
        case 20:
        case 33:
        case 34:
        case 35:
            return {1, 10000};
        case 29:
        case 30:
        case 31:
            return {1, 4000};
        case 4:
        case 10:
        case 23:
            return {2, 5000};
        case 5:
        case 11:
        case 24:
            return {2, 8000};
        case 6:
        case 12:
        case 25:
            return {2, 10000};
        // A kind not listed gives effect 0, on which force_effects_weapon returns before it
        // touches the device.
        default:
            return {0, 0};
    }
}

// Uses v[0] and v[2] only. For v = (0, 0, -1) atan2 gives zero, the angle is pi, and the result is
// 180 * 100 = 18000. Fractions of a degree are dropped before the scaling, so results are
// multiples of 100 from 0 to 36000.
std::int32_t impact_direction(const float* v) {
    constexpr float kPi = 3.14159265358979f;
    constexpr float kTwoPi = 6.28318530717959f;
    float angle = kPi - std::atan2(-v[0], -v[2]);
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(angle >= 0.0f)) angle = 0.0f;
    if (angle > kTwoPi) angle = kTwoPi;
    return truncate_clamped(angle * 57.29577951308f, 0, 360) * 100;
}

// Whole percents, then hundredths: 0.555 becomes 55 and then 5500. Strengths above 1 give 10000;
// negative ones and NaN give 0.
std::int32_t strength_gain(float s) {
    return truncate_clamped(s * 100.0f, 0, 100) * 100;
}

void force_effects_stop_all() {
    if (g_current == nullptr) return;
    // A new effect handle in the bank must be added to this list too, or it keeps playing through
    // a stop of everything.
    for (auto member : {&ForceEffects::weapon_kick, &ForceEffects::laser_buzz, &ForceEffects::spin,
                        &ForceEffects::impact, &ForceEffects::footfall, &ForceEffects::jets,
                        &ForceEffects::spring_effect, &ForceEffects::dead_spring, &ForceEffects::dead_dance,
                        &ForceEffects::water, &ForceEffects::land, &ForceEffects::fall}) {
        stop(current(member));
    }
}

void force_effects_weapon(std::int32_t kind) {
    const WeaponForce w = weapon_force(kind);
    if (w.effect == 0) return;
    play_with_gain(current(w.effect == 1 ? &ForceEffects::weapon_kick : &ForceEffects::laser_buzz), w.gain);
}

void force_effects_impact(const float* v, float strength) {
    ForceEffect* e = current(&ForceEffects::impact);
    if (e == nullptr || v == nullptr) return;
    // Gain and direction are set between stop and start, so the new run begins with this hit's
    // values.
    stop(e);
    gain(e, strength_gain(strength));
    direction(e, impact_direction(v));
    start(e);
}

void force_effects_footfall(float strength) {
    play_with_gain(current(&ForceEffects::footfall), strength_gain(strength));
}

void force_effects_land(float strength) {
    play_with_gain(current(&ForceEffects::land), strength_gain(strength));
}

void force_effects_fall() {
    ForceEffect* e = current(&ForceEffects::fall);
    if (e == nullptr) return;
    // Falls have no strength of their own: full gain and a fixed direction, with no stop
    // beforehand.
    gain(e, 10000);
    direction(e, 0);
    start(e);
}

void force_effects_spin(float a) {
    if (!(a >= 0.0f)) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    // The strongest spin reaches 8000, not 10000: 1.0 gives 80 * 100, and 0.5 gives 4000.
    play_with_gain(current(&ForceEffects::spin), truncate_clamped(a * 80.0f, 0, 80) * 100);
}

void force_effects_switch(ForceEffect* e, std::int32_t on) {
    if (g_current == nullptr || e == nullptr) return;
    stop(e);
    // Any value other than 1 only stops the effect, so flags passed through from the game must be
    // exactly 1 to start it.
    if (on == 1) start(e);
}

// Also the way to uninstall. The flags and the three remote hooks are set for null as well; the
// callbacks further down stay from an earlier install and find no bank through current().
void force_effects_install(ForceEffects* bank) {
    g_current = bank;
    weapon_player_refs().force_notices = bank != nullptr ? 1 : 0;
    mech_player_refs().feedback = bank != nullptr ? 1 : 0;

    RemoteMessageHooks& net = remote_message_hook15();
    net.stop_all = [] { force_effects_stop_all(); };
    net.spring = [] { force_effects_switch(current(&ForceEffects::spring_effect), 1); };
    net.respawn = [] {
        force_effects_switch(current(&ForceEffects::dead_spring), 0);
        force_effects_switch(current(&ForceEffects::spring_effect), 1);
    };
    if (bank == nullptr) return;

    MechPartCallbacks& parts = mech_part_callbacks();
    // Handled routines answer 0, and any other number goes back unchanged, so the caller can tell
    // the two apart. `flag` matters only to the two dead effects.
    parts.force_command = [](std::uint32_t routine, std::int32_t flag) -> std::uint32_t {
        switch (routine) {
            case 0x433530:
                force_effects_stop_all();
                return 0;
            case 0x433840:
                force_effects_fall();
                return 0;
            case 0x4338D0:
                force_effects_switch(current(&ForceEffects::dead_spring), flag);
                return 0;
            case 0x433900:
                force_effects_switch(current(&ForceEffects::dead_dance), flag);
                return 0;
            default:
                return routine;
        }
    };
    parts.hit = [](const float* v, float s) {
        if (v != nullptr) force_effects_impact(v, s);
    };
    weapon_callbacks().weapon_fired = [](std::int32_t kind) { force_effects_weapon(kind); };
    MechCallbackTable& mech = mech_callback_table();
    mech.jet_notice = [](std::int32_t on) { force_effects_switch(current(&ForceEffects::jets), on); };
    mech.landing_shake = [](float s) { force_effects_land(s); };
    part_node_calls().footfall = [](float s) { force_effects_footfall(s); };
    vehicle_callbacks().spin = [](float s) { force_effects_spin(s); };
}

}  // namespace korv3
