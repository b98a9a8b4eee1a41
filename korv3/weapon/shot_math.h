#pragma once
// Small vector helpers of the shot code (three floats, y up, forward -z).

#include <cmath>

namespace korv3::shotmath {

inline float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline float length(const float a[3]) {
    return std::sqrt(dot(a, a));
}
inline float distance_sq(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot(d, d);
}
inline void copy(float out[3], const float a[3]) {
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}
// Leaves a zero vector as it is.
inline void normalise(float a[3]) {
    const float l = length(a);
    if (l > 0) {
        a[0] /= l;
        a[1] /= l;
        a[2] /= l;
    }
}
// Pitch and yaw that turn the forward axis (0, 0, -1) onto a unit direction.
inline float pitch_of(const float d[3]) {
    return std::asin(std::fmax(-1.0f, std::fmin(1.0f, d[1])));
}
inline float yaw_of(const float d[3]) {
    return std::atan2(-d[0], -d[2]);
}
// Normalised spherical interpolation from unit a to unit b by t.
inline void slerp(float out[3], const float a[3], const float b[3], float t) {
    const float c = std::fmax(-1.0f, std::fmin(1.0f, dot(a, b)));
    const float angle = std::acos(c);
    const float s = std::sin(angle);
    float wa = 1 - t;
    float wb = t;
    if (s > 1e-6f) {
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    for (int i = 0; i < 3; ++i) out[i] = a[i] * wa + b[i] * wb;
    normalise(out);
}

}  // namespace korv3::shotmath
