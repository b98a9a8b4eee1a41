/*
 * Evaluates e^(-a) by a truncating table lookup; frame_decay either looks `a` up directly or looks
 * up the rate per 1/30 s and raises it with pow.
 */
#include "draxel/qmath/decay.h"

#include <array>
#include <cmath>

#include "draxel/switches/switches.h"

namespace qmath {
namespace {

const std::array<float, 256>& decay_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<float>(std::exp(-i / 51.0));
        return t;
    }();
    return table;
}

float lookup(float a) {
    // The bound fits the table: 5.0 * 51 gives index 255, its last entry.
    if (a > 5.0f) return 0.0f;
    if (a < 0.0f) return 1.0f;
    return decay_table()[static_cast<std::size_t>(static_cast<int>(a * 51.0f))];
}

}  // namespace

float frame_decay(float a, float dt) {
    constexpr float kStep = 1.0f / 30.0f;
    if (korv3::rate_fixes_switch() && a > 0.0f && dt > 0.000001f && dt != kStep) {
        const float per_step = lookup(a * (kStep / dt));
        return static_cast<float>(std::pow(per_step, dt * 30.0f));
    }
    return lookup(a);
}

}  // namespace qmath
