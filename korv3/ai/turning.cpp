/*
 * Works out a steering turn from the dot and cross products of the facing and the wanted
 * direction. The dot picks the case in law(): ahead, behind or to the side. The cross gives the
 * side and, for a target in front, the strength through side_turn(). Both vectors must have unit
 * length, as flat_direction() makes them, because the products are compared with a sine and a
 * cosine.
 */
#include "korv3/ai/turning.h"

#include <cmath>

namespace korv3::ai {

namespace {

float dot_of(const float f[3], const float d[3]) {
    return static_cast<float>(static_cast<double>(d[0]) * f[0] + static_cast<double>(d[2]) * f[2]);
}

// Positive means toward +x for a facing along +z: facing (0, 0, 1) and desired (1, 0, 0) give +1.
float cross_of(const float f[3], const float d[3]) {
    return static_cast<float>(static_cast<double>(d[0]) * f[2] - static_cast<double>(f[0]) * d[2]);
}

// Steps 6 to 8 of the law: the proportional turn outside the dead band.
float side_turn(float cross, const TurnLimits& l) {
    if (cross < -l.dead_band_sin) {
        const float t = l.gain * (cross + l.dead_band_sin);
        if (t < -1.0f) return -1.0f;
        if (t > -l.minimum_turn) return -l.minimum_turn;
        return t;
    }
    if (cross > l.dead_band_sin) {
        // The turn is measured from the edge of the band. With the default limits a cross of 0.5
        // gives 1.2 * (0.5 - 0.087) = 0.495, while 0.1 gives 0.015 and is raised to the floor of
        // 0.1.
        const float t = l.gain * (cross - l.dead_band_sin);
        if (t > 1.0f) return 1.0f;
        if (t < l.minimum_turn) return l.minimum_turn;
        return t;
    }
    return 0.0f;
}

float law(const float f[3], const float d[3], float dot, float& cross, float fallback, const TurnLimits& l) {
    cross = 0.0f;
    // Nearly straight behind, a tiny movement can flip the sign of the cross, so the previous turn
    // decides and cross stays 0.
    if (dot < -l.dead_band_cos) return fallback != 0.0f ? fallback : 1.0f;
    if (dot >= l.dead_band_cos) return 0.0f;
    cross = cross_of(f, d);
    if (dot < 0.0f) return cross < 0.0f ? -1.0f : 1.0f;
    return side_turn(cross, l);
}

}  // namespace

const TurnLimits& default_turn_limits() {
    static const TurnLimits limits{};
    return limits;
}

void flat_direction(const float from[3], const float to[3], FlatDirection& out) {
    const double dx = static_cast<double>(to[0]) - from[0];
    const double dz = static_cast<double>(to[2]) - from[2];
    out.distance = static_cast<float>(std::sqrt(dx * dx + dz * dz));
    out.y = 0.0f;
    if (out.distance == 0.0f) {
        out.x = out.z = 0.0f;
        return;
    }
    out.x = static_cast<float>(dx / out.distance);
    out.z = static_cast<float>(dz / out.distance);
}

float turn_toward(const float facing[3], const float desired[3], float& dot, float& cross, float fallback,
                  const TurnLimits& limits) {
    dot = dot_of(facing, desired);
    return law(facing, desired, dot, cross, fallback, limits);
}

float turn_from_dot(const float facing[3], const float desired[3], float dot, float& cross, float fallback,
                    const TurnLimits& limits) {
    return law(facing, desired, dot, cross, fallback, limits);
}

float turn_toward_or_back(const float facing[3], const float desired[3], float& dot, float& cross,
                          float fallback, bool& backing, const TurnLimits& limits) {
    const float forward = dot_of(facing, desired);
    backing = forward < -0.70710680f;
    if (!backing) {
        dot = forward;
        return law(facing, desired, forward, cross, fallback, limits);
    }
    dot = -forward;
    cross = 0.0f;
    // The reversed dot is above 0.707 here, so the cases of law() for a target behind cannot arise
    // and `fallback` plays no part.
    if (-forward >= limits.dead_band_cos) return 0.0f;
    const float reversed[3] = {-facing[0], -facing[1], -facing[2]};
    cross = cross_of(reversed, desired);
    return side_turn(cross, limits);
}

}  // namespace korv3::ai
