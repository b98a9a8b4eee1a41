#pragma once
// Arithmetic shared by the intersection queries and their polygon tests.

#include <cmath>

#include "draxel/switches/switches.h"

namespace qcls::di {

// One step of float-faithful arithmetic: kept in double while the exact-float
// switch is on, rounded to float as formed while it is off.
struct Fa {
    bool exact = korv3::exact_float_switch();
    double operator()(double v) const { return exact ? v : static_cast<double>(static_cast<float>(v)); }
};

inline bool sign_bit(float v) {
    return std::signbit(v);
}

}  // namespace qcls::di
