#pragma once
// Euler angles, quaternions, the inverse of a 4x3 matrix, boxes through a
// matrix, aiming angles and a scaled vector sum, in the engine's conventions
// (see matrix_stack.h): Euler angles (x, y, z) in radians build Rz x Rx x Ry,
// quaternions are (w, x, y, z), boxes are (min x, y, z, max x, y, z).
//
// These answers differ in their last bits from math3d's quaternion and vector
// routines on purpose: each keeps the rounding of the code it replaces.

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qutil/math3d.h"

namespace qmath {

// The approximate square root of the lighting, fog, bounds and grid code.
inline float fast_sqrt(float s) {
    return math3d::asqrt(s);
}

void euler_from_matrix(const Matrix43& m, float* angles);

// Note the argument order: y, then x, then z.
void quaternion_from_euler(float y, float x, float z, float* q);
void quaternion_from_yaw_pitch(float y, float x, float* q);
// Writes the three axis rows of out; its translation row is left alone.
void matrix_from_quaternion(const float* q, Matrix43* out);
void euler_from_quaternion(const float* q, float* angles);
void quaternion_exp(const float* v, float* q);
// out = a x b; out must be neither a nor b.
void quaternion_multiply(const float* a, const float* b, float* out);

// The inverse in double (exact) or single precision; false, with out
// untouched, when the determinant is zero or not a number. A nonzero
// with_translation also writes the translation row.
bool matrix_inverse_exact(const Matrix43& m, Matrix43* out, int with_translation);
bool matrix_inverse_float(const Matrix43& m, Matrix43* out, int with_translation);

void box_transform(const Matrix43& m, const float* box, float* out);
// Only the x and z extents; out's y extent is left as it was.
void box_transform_ground(const Matrix43& m, const float* box, float* out);
// The eight corners (24 floats), and their (x, z) pairs (16 floats).
void box_corners_transform(const Matrix43& m, const float* box, float* out);
void box_corners_ground(const Matrix43& m, const float* box, float* out);

// The Euler angles (pitch, yaw, 0) that turn a -Z-forward object at p to q.
void angles_to_point(const float* p, const float* q, float* out);
float pitch_to_point(const float* p, const float* q);

// Normalises v (three floats) in place by dividing each component by its
// length; a zero vector stays zero. Returns the length.
float vec3_normalize(float* v);

// out[i] = base[i] + s dir[i] for count packed triples.
void points_add_scaled(float* out, const float* base, const float* dir, int count, float s);

}  // namespace qmath
