/*
 * Converts between Euler angles, quaternions and matrices, inverts matrices, and carries boxes and
 * points through them, keeping no state of its own. Angles are radians in the order x, y, z,
 * quaternions start with w, and the conversions share the element layout of euler_matrix, so they
 * can be chained. The box corner functions read the exact-float switch; for inverses the caller
 * picks the precision by picking the function.
 */
#include "draxel/qmath/rotation.h"

#include <cmath>

#include "draxel/switches/switches.h"

// As in matrix_stack.cpp: every step is its own expression of the precision it
// names, and nothing is regrouped.

namespace qmath {

namespace {

constexpr float kRightAngle = 1.5707964f;

// The corners of a box in the engine's order: 0 picks the minimum, 1 the maximum.
constexpr int kCorner[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                               {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};

// Which steps of a corner's component are rounded to float while exact-float is
// on: 1 the x product, 2 the y product, 4 the translation plus the z product.
// The old code kept some of its values in registers and spilled others; these
// are the spills, corner by corner and component by component.
constexpr int kCornerRounding[8][3] = {{1, 1, 1}, {3, 3, 4}, {3, 3, 0}, {5, 5, 5},
                                       {1, 1, 5}, {3, 3, 6}, {7, 7, 6}, {5, 5, 5}};

// A box is its minimum in elements 0 to 2 and its maximum in 3 to 5. Corner 1, {1, 0, 1},
// therefore reads box[3], box[1] and box[5].
void corner_point(const float* box, int corner, float* p) {
    for (int k = 0; k < 3; ++k) p[k] = box[kCorner[corner][k] * 3 + k];
}

}  // namespace

// Reads the angles back from the products euler_matrix writes: element (2, 1) is -sin x, and in
// each remaining pair the common factor cos x cancels inside atan2. The axis rows must carry no
// scale.
void euler_from_matrix(const Matrix43& m, float* angles) {
    const float m21 = m.m[2][1];
    // At x = +-90 degrees, y and z turn about the same axis and cannot be told apart, so z is set
    // to 0 and y takes the whole turn. Testing >= also catches values rounded slightly past 1, for
    // which asin would give NaN.
    if (std::fabs(m21) >= 1.0f) {
        angles[0] = m21 > 0.0f ? -kRightAngle : kRightAngle;
        angles[2] = 0.0f;
        angles[1] =
            static_cast<float>(std::atan2(-static_cast<double>(m.m[0][2]), static_cast<double>(m.m[0][0])));
        return;
    }
    angles[0] = static_cast<float>(std::asin(-static_cast<double>(m21)));
    angles[1] =
        static_cast<float>(std::atan2(static_cast<double>(m.m[2][0]), static_cast<double>(m.m[2][2])));
    angles[2] =
        static_cast<float>(std::atan2(static_cast<double>(m.m[0][1]), static_cast<double>(m.m[1][1])));
}

// The arguments come as y, x, z, while the result is w, x, y, z. A quarter turn about x alone
// gives about (0.707, 0.707, 0, 0).
void quaternion_from_euler(float y, float x, float z, float* q) {
    const float ca = static_cast<float>(std::cos(static_cast<double>(y) * 0.5));
    const float sa = static_cast<float>(std::sin(static_cast<double>(y) * 0.5));
    const float cb = static_cast<float>(std::cos(static_cast<double>(x) * 0.5));
    const float sb = static_cast<float>(std::sin(static_cast<double>(x) * 0.5));
    const float cc = static_cast<float>(std::cos(static_cast<double>(z) * 0.5));
    const float sc = static_cast<float>(std::sin(static_cast<double>(z) * 0.5));
    q[0] = cc * ca * cb + sc * sb * sa;
    q[1] = sc * cb * sa + cc * sb * ca;
    q[2] = cc * cb * sa - sc * sb * ca;
    q[3] = sc * ca * cb - cc * sb * sa;
}

void quaternion_from_yaw_pitch(float y, float x, float* q) {
    quaternion_from_euler(y, x, 0.0f, q);
}

// Expects a unit quaternion and writes the axis rows only; row 3 of `out` keeps what it held. For
// (0.707, 0.707, 0, 0) row 1 becomes about (0, 0, 1), the same turn of Y to Z as matrix_rotate_x.
void matrix_from_quaternion(const float* q, Matrix43* out) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    auto& r = out->m;
    r[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    r[0][1] = 2.0f * x * y + 2.0f * w * z;
    r[0][2] = 2.0f * x * z - 2.0f * w * y;
    r[1][0] = 2.0f * x * y - 2.0f * w * z;
    r[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    r[1][2] = 2.0f * y * z + 2.0f * w * x;
    r[2][0] = 2.0f * x * z + 2.0f * w * y;
    r[2][1] = 2.0f * y * z - 2.0f * w * x;
    r[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

void euler_from_quaternion(const float* q, float* angles) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // The steps of euler_from_matrix without building the matrix: g is its element (2, 1), and in
    // the branch below a is minus element (0, 2) and b is element (0, 0).
    const float g = 2.0f * (y * z - w * x);
    if (std::fabs(g) >= 1.0f) {
        angles[0] = g > 0.0f ? -kRightAngle : kRightAngle;
        angles[2] = 0.0f;
        const float a = 2.0f * (w * y - x * z);
        const float b = 1.0f - 2.0f * y * y - 2.0f * z * z;
        angles[1] = static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
        return;
    }
    angles[0] = static_cast<float>(std::asin(-static_cast<double>(g)));
    const float ya = 2.0f * (w * y + x * z);
    const float yb = 1.0f - 2.0f * x * x - 2.0f * y * y;
    angles[1] = static_cast<float>(std::atan2(static_cast<double>(ya), static_cast<double>(yb)));
    const float za = 2.0f * (w * z + x * y);
    const float zb = 1.0f - 2.0f * z * z - 2.0f * x * x;
    angles[2] = static_cast<float>(std::atan2(static_cast<double>(za), static_cast<double>(zb)));
}

// The rotation is by twice the length of v: v = (pi/4, 0, 0) gives about (0.707, 0.707, 0, 0), a
// quarter turn about x.
void quaternion_exp(const float* v, float* q) {
    const float s2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    // False for a zero vector, for one so small that its square underflows, and for NaN; these
    // give the identity and avoid dividing by zero.
    if (s2 > 0.0f) {
        const float a = std::sqrt(s2);
        const float f = static_cast<float>(std::sin(static_cast<double>(a)) / static_cast<double>(a));
        q[0] = static_cast<float>(std::cos(static_cast<double>(a)));
        q[1] = f * v[0];
        q[2] = f * v[1];
        q[3] = f * v[2];
        return;
    }
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
}

// As a rotation the product applies b first, then a. `out` must be neither input, since out[0] is
// written before a[0] and b[0] are read again.
void quaternion_multiply(const float* a, const float* b, float* out) {
    out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    out[1] = a[0] * b[1] + b[0] * a[1] + (a[2] * b[3] - a[3] * b[2]);
    out[2] = a[0] * b[2] + b[0] * a[2] + (a[3] * b[1] - a[1] * b[3]);
    out[3] = a[0] * b[3] + b[0] * a[3] + (a[1] * b[2] - a[2] * b[1]);
}

namespace {

// The nine cofactors of the axis rows, cof[i][j] for element (i, j).
template <typename T>
void cofactors(const Matrix43& m, T cof[3][3]) {
    // No separate signs are needed: the order of each subtraction already carries the alternating
    // sign.
    auto e = [&](int i, int j) { return T(m.m[i][j]); };
    cof[0][0] = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
    cof[0][1] = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
    cof[0][2] = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
    cof[1][0] = e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2);
    cof[1][1] = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
    cof[1][2] = e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1);
    cof[2][0] = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
    cof[2][1] = e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2);
    cof[2][2] = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
}

// Uses the inverted axis rows, so they must be in `out` already. Row 3 of m is read while row 3 of
// `out` is written, so here the two must be different matrices.
void inverse_translation(const Matrix43& m, Matrix43* out) {
    const float* t = m.m[3];
    for (int k = 0; k < 3; ++k) {
        out->m[3][k] = -((t[0] * out->m[0][k] + t[1] * out->m[1][k]) + t[2] * out->m[2][k]);
    }
}

}  // namespace

bool matrix_inverse_exact(const Matrix43& m, Matrix43* out, int with_translation) {
    double cof[3][3];
    cofactors<double>(m, cof);
    const double d =
        double(m.m[0][0]) * cof[0][0] + (double(m.m[0][2]) * cof[0][2] + double(m.m[0][1]) * cof[0][1]);
    // Refused before anything is written, so `out` is unchanged on false. Only a determinant of
    // exactly 0 or NaN is refused.
    if (d == 0.0 || std::isnan(d)) return false;
    const double r = 1.0 / d;
    for (int i = 0; i < 3; ++i) {
        // The swapped indices transpose the cofactors, which the inverse requires.
        for (int j = 0; j < 3; ++j) out->m[i][j] = static_cast<float>(cof[j][i] * r);
    }
    if (with_translation != 0) inverse_translation(m, out);
    return true;
}

bool matrix_inverse_float(const Matrix43& m, Matrix43* out, int with_translation) {
    float cof[3][3];
    cofactors<float>(m, cof);
    const float d = m.m[0][0] * cof[0][0] + (m.m[0][2] * cof[0][2] + m.m[0][1] * cof[0][1]);
    if (d == 0.0f || std::isnan(d)) return false;
    for (int i = 0; i < 3; ++i) {
        // Divides each cofactor rather than multiplying by a reciprocal as the double version
        // does; in float the two can round differently.
        for (int j = 0; j < 3; ++j) out->m[i][j] = cof[j][i] / d;
    }
    if (with_translation != 0) inverse_translation(m, out);
    return true;
}

namespace {

// Finds the transformed extent along one axis without visiting the corners: each term takes
// whichever end of the box makes it smallest or largest. For f = -2 and a range of 1 to 3, lo gets
// -6 and hi gets -2.
void box_axis(const Matrix43& m, const float* box, int k, float* out) {
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float f = m.m[i][k];
        const float mn = box[i], mx = box[3 + i];
        lo += f * (f < 0.0f ? mx : mn);
        hi += f * (f < 0.0f ? mn : mx);
    }
    out[k] = m.m[3][k] + lo;
    out[3 + k] = m.m[3][k] + hi;
}

// The sum of the x and y products is rounded to float in every case; the mask decides only the
// other steps. Mask 3 rounds both products and keeps `inner` in T. With T = float the mask changes
// nothing.
template <typename T>
float corner_component(const Matrix43& m, const float* p, int k, int rounding) {
    T xp = T(p[0]) * T(m.m[0][k]);
    T yp = T(p[1]) * T(m.m[1][k]);
    if (rounding & 1) xp = T(static_cast<float>(xp));
    if (rounding & 2) yp = T(static_cast<float>(yp));
    const float first = static_cast<float>(yp + xp);
    T inner = T(m.m[3][k]) + T(p[2]) * T(m.m[2][k]);
    if (rounding & 4) inner = T(static_cast<float>(inner));
    return static_cast<float>(T(first) + inner);
}

}  // namespace

void box_transform(const Matrix43& m, const float* box, float* out) {
    // Collected in a local so that `out` may be the same array as `box`.
    float r[6];
    for (int k = 0; k < 3; ++k) box_axis(m, box, k, r);
    for (int i = 0; i < 6; ++i) out[i] = r[i];
}

// Writes only the x and z bounds; out[1] and out[4] keep their values.
void box_transform_ground(const Matrix43& m, const float* box, float* out) {
    float r[6];
    box_axis(m, box, 0, r);
    box_axis(m, box, 2, r);
    out[0] = r[0];
    out[3] = r[3];
    out[2] = r[2];
    out[5] = r[5];
}

void box_corners_transform(const Matrix43& m, const float* box, float* out) {
    const bool exact = korv3::exact_float_switch();
    for (int c = 0; c < 8; ++c) {
        float p[3];
        corner_point(box, c, p);
        for (int k = 0; k < 3; ++k) {
            out[3 * c + k] = exact ? corner_component<double>(m, p, k, kCornerRounding[c][k])
                                   : corner_component<float>(m, p, k, 7);
        }
    }
}

// Stores packed x, z pairs, 16 floats in all, with corner c at 2c. The exact path rounds once at
// the end and ignores kCornerRounding, so its last bits can differ from box_corners_transform.
void box_corners_ground(const Matrix43& m, const float* box, float* out) {
    const bool exact = korv3::exact_float_switch();
    for (int c = 0; c < 8; ++c) {
        float p[3];
        corner_point(box, c, p);
        const int ks[2] = {0, 2};
        for (int n = 0; n < 2; ++n) {
            const int k = ks[n];
            if (exact) {
                const double v = ((double(p[1]) * m.m[1][k] + double(p[0]) * m.m[0][k]) +
                                  (double(m.m[3][k]) + double(p[2]) * m.m[2][k]));
                out[2 * c + n] = static_cast<float>(v);
            } else {
                out[2 * c + n] = (p[1] * m.m[1][k] + p[0] * m.m[0][k]) + (m.m[3][k] + p[2] * m.m[2][k]);
            }
        }
    }
}

// Gives the angles that turn the Z axis from q toward p. dy is taken the other way round because a
// positive x angle tips Z downwards: p one unit up and one ahead in z gives a pitch of -pi/4.
void angles_to_point(const float* p, const float* q, float* out) {
    const float dx = p[0] - q[0];
    const float dz = p[2] - q[2];
    const float dy = q[1] - p[1];
    const float flat = std::sqrt(dx * dx + dz * dz);
    out[1] = static_cast<float>(std::atan2(static_cast<double>(dx), static_cast<double>(dz)));
    out[0] = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(flat)));
    out[2] = 0.0f;
}

float pitch_to_point(const float* p, const float* q) {
    float a[3];
    angles_to_point(p, q, a);
    return a[0];
}

float vec3_normalize(float* v) {
    const float squared = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    const float length = std::sqrt(squared);
    // A zero vector is left as it is and 0 is returned. (3, 0, 4) becomes (0.6, 0, 0.8) and
    // returns 5.
    if (squared != 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
    return length;
}

// `count` is in triples. Each element depends only on its own index, so `out` may be `base` or
// `dir` itself.
void points_add_scaled(float* out, const float* base, const float* dir, int count, float s) {
    for (int i = 0; i < 3 * count; ++i) out[i] = base[i] + s * dir[i];
}

}  // namespace qmath
