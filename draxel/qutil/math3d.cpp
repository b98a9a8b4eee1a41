/*
 * Computes vectors, distances, quaternions, interpolation and interception in functions that share
 * no state. The small helpers make precision visible: sq works in float, dsq in double, and wide
 * and narrow mark where a value changes between them. Many results are built in a local and stored
 * last. Divisions by a length are mostly guarded by an exact zero test, and asqrt stands in for
 * the true root where the result depends on its approximation.
 */
#include "draxel/qutil/math3d.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "draxel/qutil/compat.h"

// Every float step below is its own float expression and every double step its
// own double expression; the build keeps contraction off, so nothing is fused.
// Sums are grouped exactly as the old game grouped them. sin, cos and atan2 are
// always the double functions of the C library on widened floats.

namespace math3d {

namespace {

inline float sq(float a) {
    return a * a;
}
inline double dsq(double a) {
    return a * a;
}
inline double wide(float a) {
    return static_cast<double>(a);
}
inline float narrow(double a) {
    return static_cast<float>(a);
}

// The float nearest to 0.96 and to pi, as the old game stored them.
constexpr float kSlerpLinear = 0.96f;
constexpr float kPi = 3.1415927f;

}  // namespace

float asqrt(float s) {
    // The shift halves the exponent and the constant restores half of its bias. For 4.0f,
    // 0x40800000 becomes 0x20400000 and the sum 0x40000000 is 2.0f. An input of 0 gives a tiny
    // positive number, not 0, so its reciprocal stays finite.
    const std::int32_t bits = std::bit_cast<std::int32_t>(s);
    // C++20 defines >> on a negative value as the arithmetic shift; the sum
    // stays inside the 32-bit range for every input.
    return std::bit_cast<float>((bits >> 1) + 0x1fc00000);
}

// ---- Vectors

float vec3_normalize(Vec3* v) {
    const float s = v->y * v->y + (v->z * v->z + v->x * v->x);
    const float r = std::sqrt(s);
    // The test is on the sum, so a vector too short for its squares to be held in a float also
    // counts as zero.
    if (s == 0.0f) return r;
    const float k = 1.0f / r;
    v->x = v->x * k;
    v->y = v->y * k;
    v->z = k * v->z;
    return r;
}

void vec3_normalize_exact(Vec3* v) {
    const double x = wide(v->x), y = wide(v->y), z = wide(v->z);
    const double s = dsq(y) + (dsq(z) + dsq(x));
    const double r = std::sqrt(s);
    // The test uses the length rounded to float: one that is nonzero only in double leaves v
    // unchanged.
    if (narrow(r) == 0.0f) return;
    const double k = 1.0 / r;
    v->x = narrow(x * k);
    v->y = narrow(y * k);
    v->z = narrow(z * k);
}

float vec_xz_normalize(const Vec3& v, Vec3* out) {
    const float x = v.x, z = v.z;
    const float s = sq(z) + sq(x);
    const float r = std::sqrt(s);
    // With no x-z part r is 0 and serves as the factor, so both outputs become zero without a
    // division.
    const float k = s != 0.0f ? 1.0f / r : r;
    out->x = x * k;
    out->z = k * z;
    return out->x;
}

float vec3_dir_and_dist(const Vec3& a, const Vec3& b, Vec3* out) {
    const Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    *out = d;
    const float s = sq(d.y) + (sq(d.z) + sq(d.x));
    const float r = std::sqrt(s);
    if (s == 0.0f) return 0.0f;
    const float k = 1.0f / r;
    out->x = d.x * k;
    out->y = d.y * k;
    out->z = d.z * k;
    return r;
}

void vec3_add_scaled(const Vec3& a, const Vec3& b, float t, Vec3* out) {
    const Vec3 r{a.x + t * b.x, a.y + t * b.y, b.z * t + a.z};
    *out = r;
}

void vec3_reflect(const Vec3& n, const Vec3& v, Vec3* out) {
    const float p = n.z * v.z + (n.y * v.y + n.x * v.x);
    if (p == 0.0f) {
        const Vec3 r{-v.x, -v.y, -v.z};
        *out = r;
        return;
    }
    // For n = (0, 1, 0) and v = (1, -1, 0), p is -1 and k is 1; y goes from -1 to 0 to 1, giving
    // (1, 1, 0).
    const float k = -p;
    // The product is made once and added twice; v + 2kn rounds differently.
    const float kx = k * n.x, ky = k * n.y, kz = k * n.z;
    const float sx = v.x + kx, sy = v.y + ky, sz = v.z + kz;
    const Vec3 r{sx + kx, sy + ky, sz + kz};
    *out = r;
}

void rotate_about_y(Vec3* out, const Vec3& v, float angle) {
    const float s = narrow(std::sin(wide(angle)));
    const float c = narrow(std::cos(wide(angle)));
    // Callers rotate in place, so read all of v before writing.
    const Vec3 in = v;
    out->y = in.y;
    // A positive angle turns +z towards +x: a quarter turn takes (0, 0, 1) to about (1, 0, 0).
    out->z = in.z * c - in.x * s;
    out->x = in.z * s + in.x * c;
}

void triangle_normal(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* out) {
    const double e1x = wide(b.x) - wide(a.x);
    const double e1y = wide(b.y) - wide(a.y);
    const double e1z = wide(b.z) - wide(a.z);
    // The old code made this one difference in float.
    const double e2x = wide(c.x - a.x);
    const double e2y = wide(c.y) - wide(a.y);
    const double e2z = wide(c.z) - wide(a.z);
    // The cross product of a-to-b and a-to-c, so the order of the corners picks the side: (0,0,0),
    // (1,0,0), (0,1,0) gives +z, and swapping b and c gives -z.
    double nx = e1y * e2z - e1z * e2y;
    double ny = e1z * e2x - e1x * e2z;
    double nz = e1x * e2y - e1y * e2x;
    const double r = std::sqrt(dsq(nx) + dsq(ny) + dsq(nz));
    // If the length rounds to zero in float, so does each component, which is how a degenerate
    // triangle yields the zero vector.
    if (narrow(r) != 0.0f) {
        const double k = 1.0 / r;
        nx = nx * k;
        ny = ny * k;
        nz = nz * k;
    }
    const Vec3 n{narrow(nx), narrow(ny), narrow(nz)};
    *out = n;
}

void dir_from_angles(const Vec2& angles, Vec3* out) {
    const float a0 = angles.x, a1 = angles.y;
    const float c0 = narrow(std::cos(wide(a0)));
    const float y = narrow(std::sin(wide(a0)));
    const float s1 = narrow(std::sin(wide(a1)));
    const float c1 = narrow(std::cos(wide(a1)));
    // Both horizontal parts carry this minus sign, so two zero angles point along -z.
    const float nc0 = -c0;
    const Vec3 r{s1 * nc0, y, nc0 * c1};
    *out = r;
}

void perp2d_unit(const Vec2& p, Vec3* out) {
    const Vec2 in = p;
    out->z = 0.0f;
    // This case also catches the zero vector, which therefore gets the x axis.
    if (in.x == 0.0f) {
        out->x = 1.0f;
        out->y = 0.0f;
        return;
    }
    // The length is only near 1 because of asqrt: for p = (1, 1) the root is taken as 1.5, and out
    // is about (0.667, -0.667).
    const float k = 1.0f / asqrt(sq(in.x) + sq(in.y));
    out->x = in.y * k;
    out->y = -in.x * k;
}

// ---- Distances

float vec3_dist_sq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sq(dz) + (sq(dy) + sq(dx));
}

namespace {

// The wide distance: float differences, widened, squared and summed in double.
double dist_sq_wide(const Vec3& a, const Vec3& b) {
    const double dx = wide(a.x - b.x), dy = wide(a.y - b.y), dz = wide(a.z - b.z);
    return dsq(dz) + (dsq(dy) + dsq(dx));
}

}  // namespace

float vec3_dist_sq_exact(const Vec3& a, const Vec3& b) {
    return narrow(dist_sq_wide(a, b));
}

float vec3_dist(const Vec3& a, const Vec3& b) {
    return std::sqrt(vec3_dist_sq(a, b));
}

float vec3_dist_exact(const Vec3& a, const Vec3& b) {
    // The root is taken of the unrounded double sum. Going through vec3_dist_sq_exact would round
    // twice and could differ in the last bit.
    return narrow(std::sqrt(dist_sq_wide(a, b)));
}

// ---- Quaternions

float quat_about_x(float angle, Quat* q) {
    // A quaternion holds half the angle it turns by: a quarter turn gives w and x of about 0.707.
    // The y and z versions work alike.
    const float h = angle * 0.5f;
    const Quat r{narrow(std::cos(wide(h))), narrow(std::sin(wide(h))), 0.0f, 0.0f};
    *q = r;
    return r.w;
}

float quat_about_y(float angle, Quat* q) {
    const float h = angle * 0.5f;
    const Quat r{narrow(std::cos(wide(h))), 0.0f, narrow(std::sin(wide(h))), 0.0f};
    *q = r;
    return r.w;
}

float quat_about_z(float angle, Quat* q) {
    const float h = angle * 0.5f;
    const Quat r{narrow(std::cos(wide(h))), 0.0f, 0.0f, narrow(std::sin(wide(h)))};
    *q = r;
    return r.w;
}

void quat_from_axis_angle(const Vec3& axis, float angle, Quat* q) {
    const float h = angle * 0.5f;
    const float w = narrow(std::cos(wide(h)));
    const float s = narrow(std::sin(wide(h)));
    const Quat r{w, axis.x * s, axis.y * s, s * axis.z};
    *q = r;
}

void quat_conjugate(const Quat& q, Quat* out) {
    // Unary minus flips the sign bit only (0 - x would turn +0 into +0).
    const Quat r{q.w, -q.x, -q.y, -q.z};
    *out = r;
}

void quat_normalize_fast(const Quat& q, Quat* out) {
    const float s = sq(q.w) + (sq(q.z) + (sq(q.y) + sq(q.x)));
    // Without a zero test the zero quaternion still comes out as zero, since asqrt(0) is a tiny
    // positive number and k stays finite.
    const float k = 1.0f / asqrt(s);
    const Quat r{q.w * k, q.x * k, q.y * k, q.z * k};
    *out = r;
}

void quat_mul(const Quat& a, const Quat& b, Quat* out) {
    // The order of the factors matters: rotating by a * b with quat_rotate turns by b first and
    // then by a.
    const float w = ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z;
    const float x = (a.y * b.z + (a.w * b.x + a.x * b.w)) - a.z * b.y;
    const float y = (a.z * b.x + (a.y * b.w + a.w * b.y)) - a.x * b.z;
    const float z = (a.x * b.y + (a.z * b.w + a.w * b.z)) - a.y * b.x;
    const Quat r{w, x, y, z};
    *out = r;
}

float quat_rotate(const Quat& q, const Vec3& v, Vec3* out) {
    const double w = wide(q.w), x = wide(q.x), y = wide(q.y), z = wide(q.z);
    const double vx = wide(v.x), vy = wide(v.y), vz = wide(v.z);
    const double tw = 2.0 * w;
    // For a unit q this is the cosine of the full angle. The result is c * v + 2w * (q x v) + 2(q
    // . v) * q, which avoids two quaternion products but keeps v's length only when q is a unit.
    const double c = w * tw - 1.0;
    // The dot product is rounded to float here in every mode of the old code.
    const double d = vz * z + (vy * y + vx * x);
    const double d2 = 2.0 * wide(narrow(d));
    const double kx = y * vz - vy * z;
    const double ky = z * vx - vz * x;
    const double kz = vy * x - y * vx;
    const Vec3 r{narrow(c * vx + (tw * kx + d2 * x)), narrow(c * vy + (tw * ky + d2 * y)),
                 narrow(d2 * z + (tw * kz + c * vz))};
    *out = r;
    return r.z;
}

void quat_from_rotvec(const Vec3& v, Quat* q) {
    const float s = sq(v.z) + (sq(v.x) + sq(v.y));
    // Without this exit the sine would be divided by a zero length; no rotation is the identity.
    if (s == 0.0f) {
        *q = Quat{1.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float len = std::sqrt(s);
    const float w = narrow(std::cos(wide(len)));
    const float k = narrow(std::sin(wide(len))) / len;
    const Quat r{w, v.x * k, v.y * k, k * v.z};
    *q = r;
}

void quat_to_rotvec(const Quat& q, Vec3* out) {
    const float s = sq(q.z) + (sq(q.x) + sq(q.y));
    if (s == 0.0f) {
        *out = Vec3{0.0f, 0.0f, 0.0f};
        return;
    }
    // atan2 depends only on the ratio of r to w, so q need not be exactly a unit. For w = -0.707
    // and z = 0.707 the angle is -pi/4 and out is about (0, 0, -0.785).
    const double r = std::sqrt(wide(s));
    // Of the two quaternions of a rotation, answer for the one with w >= 0.
    const double a = q.w < 0.0f ? -std::atan2(r, -wide(q.w)) : std::atan2(r, wide(q.w));
    const double k = a / r;
    const Vec3 o{narrow(wide(q.x) * k), narrow(wide(q.y) * k), narrow(wide(q.z) * k)};
    *out = o;
}

void quat_pow(const Quat& q, float t, Quat* out) {
    const float s = sq(q.z) + (sq(q.x) + sq(q.y));
    // With no vector part there is no axis to scale about, so q is returned for any t, its sign of
    // w included.
    if (s == 0.0f) {
        *out = q;
        return;
    }
    // The approximate length goes into both the angle and the final division, so even t = 1 need
    // not return exactly q.
    const float yl = asqrt(s);
    const double a = q.w < 0.0f ? -std::atan2(wide(yl), -wide(q.w)) : std::atan2(wide(yl), wide(q.w));
    const float b = compat::fmul_f32(a, wide(t));
    const float w = narrow(std::cos(wide(b)));
    const float k = narrow(std::sin(wide(b))) / yl;
    const Quat r{w, q.x * k, q.y * k, q.z * k};
    *out = r;
}

float quat_slerp(const Quat& a, const Quat& b_in, float t, Quat* out) {
    if (t == 0.0f) {
        *out = a;
        return a.z;
    }
    // The end value is b as given, even where the blend would use -b; both stand for the same
    // rotation. Only exactly 0 and 1 are caught, and other values of t are not clamped.
    if (t == 1.0f) {
        *out = b_in;
        return b_in.z;
    }
    Quat b = b_in;
    const float p = (a.z * b.z + (a.x * b.x + a.y * b.y)) + a.w * b.w;
    const float np = -p;
    const float c = np > p ? np : p;
    // b and -b are the same rotation; taking the one with a non-negative dot product gives the
    // shorter arc.
    if (p < 0.0f) b = Quat{-b.w, -b.x, -b.y, -b.z};
    Quat r;
    // The threshold is the double 0.95, compared with c widened.
    if (wide(c) > 0.95) {
        const float u = 1.0f - t;
        r = Quat{u * a.w + t * b.w, u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z};
        *out = r;
        return r.z;
    }
    // For unit inputs c is at most 0.95 here, so the value under the root is at least about 0.0975
    // and dividing by sn later cannot blow up.
    const float sn = asqrt(1.0f - c * c);
    const double ang = std::atan2(wide(sn), wide(c));
    const float u = 1.0f - t;
    // The weights are sin((1 - t) * ang) and sin(t * ang), divided by sn below. At right angles
    // and t = 0.5 both are about 0.707.
    const double w0 = std::sin(wide(compat::fmul_f32(wide(u), ang)));
    const double w1 = std::sin(wide(compat::fmul_f32(ang, wide(t))));
    const float bw = compat::fmul_f32(w1, wide(b.w)) + compat::fmul_f32(wide(a.w), w0);
    const float bx = compat::fmul_f32(w1, wide(b.x)) + compat::fmul_f32(wide(a.x), w0);
    const float by = compat::fmul_f32(w1, wide(b.y)) + compat::fmul_f32(wide(a.y), w0);
    const float bz = compat::fmul_f32(w1, wide(b.z)) + compat::fmul_f32(wide(a.z), w0);
    const float inv = 1.0f / sn;
    r = Quat{bw * inv, bx * inv, by * inv, bz * inv};
    *out = r;
    return r.z;
}

namespace {

// The half-turn about an axis across u in the x-y plane.
Quat half_turn_across(const Vec3& u) {
    // A w of 0 makes a half-turn. When u has no x part, the x axis itself lies across it.
    if (u.x == 0.0f) return Quat{0.0f, 1.0f, 0.0f, 0.0f};
    const float m = 1.0f / asqrt(sq(u.x) + sq(u.y));
    return Quat{0.0f, u.y * m, -u.x * m, 0.0f};
}

}  // namespace

void quat_from_to(const Vec3& u, const Vec3& v, Quat* q) {
    // The sum points halfway between u and v. Once it is normalised, its dot and cross products
    // with u are the cosine and the scaled sine of half the angle, so no trigonometry is needed.
    // For u = +x and v = +y, w and z are both about 0.707.
    const Vec3 hv{u.x + v.x, u.y + v.y, u.z + v.z};
    if (hv.x == 0.0f && hv.y == 0.0f && hv.z == 0.0f) {
        *q = half_turn_across(u);
        return;
    }
    const float s = sq(hv.y) + (sq(hv.z) + sq(hv.x));
    Vec3 n = hv;
    if (s != 0.0f) {
        const float m = 1.0f / std::sqrt(s);
        n = Vec3{hv.x * m, hv.y * m, hv.z * m};
    }
    const float kx = u.y * n.z - u.z * n.y;
    const float ky = u.z * n.x - u.x * n.z;
    const float kz = u.x * n.y - u.y * n.x;
    // A zero cross product means n is parallel to u. Rounding can leave a small sum for opposite
    // vectors, so the dot product of u and v separates that case from equal directions, which go
    // on to the identity.
    if (kx == 0.0f && ky == 0.0f && kz == 0.0f) {
        const float dot = v.z * u.z + (v.y * u.y + v.x * u.x);
        if (dot < 0.0f) {
            *q = half_turn_across(u);
            return;
        }
    }
    const Quat r{u.z * n.z + (u.y * n.y + u.x * n.x), kx, ky, kz};
    *q = r;
}

// ---- Special

void vec3_slerp(const Vec3& a, const Vec3& b, float t, Vec3* out) {
    // Written as a negation so that a NaN t also returns a. Together with the next test it clamps
    // t, unlike quat_slerp.
    if (!(t > 0.0f)) {
        *out = a;
        return;
    }
    if (t >= 1.0f) {
        *out = b;
        return;
    }
    const float p = a.z * b.z + (a.y * b.y + a.x * b.x);
    const float u = 1.0f - t;
    Vec3 r;
    if (p > kSlerpLinear) {
        r = Vec3{b.x * t + a.x * u, b.y * t + a.y * u, b.z * t + a.z * u};
    } else if (p >= -kSlerpLinear) {
        // The dot product lies within 0.96 of zero here, so sn is at least about 0.28 and its
        // reciprocal stays small. No sign is flipped: a and -a are different directions.
        const float sn = std::sqrt(1.0f - p * p);
        const float ang = narrow(std::atan2(wide(sn), wide(p)));
        const float w0 = narrow(std::sin(wide(u * ang)));
        const float w1 = narrow(std::sin(wide(t * ang)));
        const float k = 1.0f / sn;
        r = Vec3{k * (w1 * b.x + w0 * a.x), k * (w1 * b.y + w0 * a.y), (w1 * b.z + a.z * w0) * k};
    } else {
        // Nearly opposite (or NaN): turn a by t half-turns toward a direction
        // across it in the x-y plane.
        Vec3 e{1.0f, 0.0f, 0.0f};
        if (a.x != 0.0f) {
            const float m = 1.0f / asqrt(sq(a.x) + sq(a.y));
            e = Vec3{a.y * m, -a.x * m, 0.0f};
        }
        // b is not read in this branch. At t = 0.5 the result is about e, and as t nears 1 it
        // nears -a, close to b when the two are nearly opposite.
        const float ang = t * kPi;
        const float s = narrow(std::sin(wide(ang)));
        const float c = narrow(std::cos(wide(ang)));
        r = Vec3{a.x * c + e.x * s, a.y * c + e.y * s, c * a.z + e.z * s};
    }
    *out = r;
}

int intercept_dir(const Vec3& a, const Vec3& b, float speed, const Vec3& vel, Vec3* out) {
    const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    const float dd = sq(d.z) + (sq(d.y) + sq(d.x));
    if (dd == 0.0f) return 0;
    // d points from the target to the shooter, so a positive h means the target is closing in. A
    // negative g means the shot is faster than the target.
    float h = d.z * vel.z + (d.y * vel.y + d.x * vel.x);
    const float g = (sq(vel.z) + (sq(vel.y) + sq(vel.x))) - speed * speed;
    // k is the reciprocal of the meeting time, the stable root of
    // D k^2 - 2 h k + g = 0.
    float k;
    if (g == 0.0f) {
        // At equal speeds the quadratic term in time drops out, and only a closing target can be
        // met.
        if (!(h > 0.0f)) return 0;
        k = (h + h) / dd;
    } else {
        const float q = h * h - dd * g;
        // A negative value has no real root, so no meeting exists; the negated test also rejects
        // NaN.
        if (!(q >= 0.0f)) return 0;
        const float r = asqrt(q);
        // Flipping h along with g lets both signs share the divisions below, which avoid
        // subtracting nearly equal numbers for a fast shot. With a at the origin, a still target
        // at (0, 0, 4) and speed 4, g is -16, q 256 and r 16, so k is 1 and the meeting comes
        // after one unit of time.
        if (g < 0.0f) h = -h;
        const float ng = -g;
        const float gg = ng > g ? ng : g;
        if (h > r) {
            k = gg / (h - r);
        } else if (r + h > 0.0f) {
            k = gg / (r + h);
        } else {
            return 0;
        }
    }
    // This is the shot's velocity: the target's own plus the gap covered in the time 1 / k. Only
    // its direction is kept.
    Vec3 o{vel.x - d.x * k, vel.y - d.y * k, vel.z - d.z * k};
    *out = o;
    const float len = sq(o.y) + (sq(o.z) + sq(o.x));
    if (len != 0.0f) {
        const float m = 1.0f / std::sqrt(len);
        o = Vec3{o.x * m, o.y * m, o.z * m};
        *out = o;
    }
    return 1;
}

void edge_ratios_2d(const Vec2& p0, const Vec2& p1, const Vec2& p2, float g, float h, float l, float* out1,
                    float* out2) {
    // Some differences are made in double and others in float and then widened; the mix is part of
    // the result.
    const double dx1 = wide(p2.x) - wide(p1.x);
    const double dy1 = wide(p2.y) - wide(p1.y);
    const double dx0 = wide(p0.x - p1.x);
    const double dy0 = wide(p0.y - p1.y);
    const double u = wide(l) - wide(h);
    const double w = wide(g - h);
    // t is twice the signed area of the triangle, up to sign. The outputs are the slopes along x
    // and y of the plane that has the values g, h and l at p0, p1 and p2. With p1 = (0, 0), p2 =
    // (1, 0), p0 = (0, 1), h = 0, g = 2 and l = 3, t is -1 and the outputs are 3 and 2.
    const double t = dy1 * dx0 - dx1 * dy0;
    if (t == 0.0) {
        *out1 = 0.0f;
        *out2 = 0.0f;
        return;
    }
    const float i = 1.0f / narrow(t);
    const double di = wide(i);
    // dy1 is rounded to float in this product only; t above used it in full.
    const double r1 = (dy0 * u - wide(narrow(dy1)) * w) * di;
    const double r2 = (dx1 * w - u * dx0) * di;
    *out1 = -narrow(r1);
    *out2 = -narrow(r2);
}

}  // namespace math3d
