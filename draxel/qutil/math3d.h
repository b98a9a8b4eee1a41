#pragma once
// Directions, distances, rotations and interpolation for the game logic.
//
// Aiming, movement, collision and animation decide what happens in a mission,
// so every operation keeps the old game's order of additions, its choice of
// single or double precision for each step, and the approximate square root
// where the old code used it. Do not "simplify" a formula here: a regrouped
// sum, a fused multiply-add or a true square root in place of asqrt changes
// results. The wide operations (marked below) carry their intermediates in
// double and round once, as the old game did with its exact-float mode on.
//
// Outputs go through pointers given by the caller. An output may alias an
// input only where a function says so.

namespace math3d {

struct Vec3 {
    float x, y, z;
};

struct Vec2 {
    float x, y;
};

// w is the scalar part. Unit length is assumed wherever a rotation is meant.
struct Quat {
    float w, x, y, z;
};

// The old game's approximate square root: the bit pattern of s shifted right
// by one (as a signed number) plus 0x1fc00000. Exact for even powers of two,
// linear in between (asqrt(2) is 1.5).
float asqrt(float s);

// ---- Vectors

// Normalises v in place and returns its length before. A vector whose sum of
// squares is exactly 0 is left as it is (and 0 returned).
float vec3_normalize(Vec3* v);
// Wide: normalises v in place in double precision.
void vec3_normalize_exact(Vec3* v);
// Normalises the x-z part of v into out.x and out.z (out.y is not written);
// returns out.x.
float vec_xz_normalize(const Vec3& v, Vec3* out);
// out = the unit direction from a to b; returns the distance (0, with out the
// plain difference, when its sum of squares is 0).
float vec3_dir_and_dist(const Vec3& a, const Vec3& b, Vec3* out);
// out = a + t * b.
void vec3_add_scaled(const Vec3& a, const Vec3& b, float t, Vec3* out);
// Reflects v off the plane with normal n; a v lying in the plane gives -v.
void vec3_reflect(const Vec3& n, const Vec3& v, Vec3* out);
// Rotates v by angle (radians) about the y axis. out and v may be the same.
void rotate_about_y(Vec3* out, const Vec3& v, float angle);
// Wide: the unit normal of the triangle a, b, c; the zero vector when it is
// degenerate.
void triangle_normal(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* out);
// The unit direction of two angles: angles.x the elevation (out.y is its
// sine), angles.y the heading.
void dir_from_angles(const Vec2& angles, Vec3* out);
// A unit vector in the x-y plane across the 2D vector p (z = 0).
void perp2d_unit(const Vec2& p, Vec3* out);

// ---- Distances

float vec3_dist_sq(const Vec3& a, const Vec3& b);
// Wide.
float vec3_dist_sq_exact(const Vec3& a, const Vec3& b);
float vec3_dist(const Vec3& a, const Vec3& b);
// Wide.
float vec3_dist_exact(const Vec3& a, const Vec3& b);

// ---- Quaternions

// Rotations by angle (radians) about one axis; each returns q->w.
float quat_about_x(float angle, Quat* q);
float quat_about_y(float angle, Quat* q);
float quat_about_z(float angle, Quat* q);
// axis must be a unit vector.
void quat_from_axis_angle(const Vec3& axis, float angle, Quat* q);
// (w, -x, -y, -z) by flipping sign bits, so +0 becomes -0.
void quat_conjugate(const Quat& q, Quat* out);
// Normalises with the approximate square root; the zero quaternion is not
// special-cased.
void quat_normalize_fast(const Quat& q, Quat* out);
// out = a * b.
void quat_mul(const Quat& a, const Quat& b, Quat* out);
// Wide: out = v rotated by q; returns out->z.
float quat_rotate(const Quat& q, const Vec3& v, Vec3* out);
// The rotation whose half-angle is the length of v, about v's direction.
void quat_from_rotvec(const Vec3& v, Quat* q);
// The inverse of quat_from_rotvec for the shorter of a rotation's two
// quaternions.
void quat_to_rotvec(const Quat& q, Vec3* out);
// q raised to the power t (the rotation scaled by t).
void quat_pow(const Quat& q, float t, Quat* out);
// Spherical interpolation from a (t = 0) to b (t = 1) on the shorter arc;
// nearly equal rotations are blended linearly without normalising. Returns
// out->z.
float quat_slerp(const Quat& a, const Quat& b, float t, Quat* out);
// The rotation turning the unit vector u onto the unit vector v; a half-turn
// about an axis across u in the x-y plane when they are opposite.
void quat_from_to(const Vec3& u, const Vec3& v, Quat* q);

// ---- Special

// Spherical interpolation between the unit vectors a and b.
void vec3_slerp(const Vec3& a, const Vec3& b, float t, Vec3* out);
// The unit direction in which a shot of the given speed leaves a to meet a
// point that starts at b and moves with velocity vel. Returns 1, or 0 with out
// untouched when there is no such direction.
int intercept_dir(const Vec3& a, const Vec3& b, float speed, const Vec3& vel, Vec3* out);
// Wide: with the 2D points p0, p1, p2 and the three values g, h, l (one
// coordinate of three points), the two ratios the geometry code uses to place
// a point relative to a triangle's edges. Both 0 for a degenerate triangle.
void edge_ratios_2d(const Vec2& p0, const Vec2& p1, const Vec2& p2, float g, float h, float l, float* out1,
                    float* out2);

}  // namespace math3d
