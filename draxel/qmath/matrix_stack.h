#pragma once
// The guarded matrix stack through which every transform of the 3D code goes.
//
// A 4x3 matrix holds three axis rows (the images of X, Y and Z) and then the
// translation row; points are row vectors (p' = p.x r0 + p.y r1 + p.z r2 + r3)
// and a product A x B applies A first. The stack keeps pointers to matrices
// its callers own: a caller pushes a slot with its own storage, fills it,
// multiplies local transforms in, reads or transforms points, and pops.
//
// The stack never writes outside its 32 slots. A push past the last slot, a
// pop with nothing pushed and a matrix asked of an empty slot are refused or
// redirected to one fallback matrix, counted, and each kind is reported once
// per run on standard error with the code addresses that led to it.
//
// Sums of products follow the exact-float switch (korv3::exact_float_switch):
// on, every product and partial sum is formed in double and rounded once when
// stored; off, every product and partial sum is rounded to float as formed.
// The grouping of each sum is fixed and must not be changed.
//
// Main thread only.

#include <cstdint>

namespace qmath {

struct Matrix43 {
    float m[4][3];
};

inline constexpr int kMatrixSlots = 32;

struct MatrixStack {
    Matrix43* slots[kMatrixSlots];
    std::int32_t identity[kMatrixSlots];
    std::int32_t top;
    std::int32_t refused;
    std::uint64_t pushers[kMatrixSlots];
};

// The camera's world-to-view matrix (x right, y down, z away from the camera)
// and its exact inverse.
struct CameraView {
    Matrix43 world_to_view;
    Matrix43 view_to_world;
};

// The four kinds of one-time report, in the order of their counters.
enum class StackReport { push_refused = 0, pop_refused = 1, empty_slot = 2, unbalanced_frame = 3 };

MatrixStack& matrix_stack();
// How often each kind has occurred this run (nothing resets them).
std::uint32_t matrix_stack_report_count(StackReport kind);

// top = 0, refused = 0.
void matrix_stack_reset();
// At the start of a tiled camera draw: a stack left unbalanced is counted,
// reported once and set back to empty.
void matrix_stack_frame_check();

CameraView& camera_matrix();
void set_camera_matrix(const Matrix43& camera);

// Push and pop. The storage must stay valid until the matching pop.
void matrix_push(Matrix43* storage);
void matrix_push_copy(Matrix43* storage);
void matrix_pop();

// The current matrix: the slot at top, or the fallback matrix when that slot
// is empty (counted and reported as an empty slot).
Matrix43* matrix_current();
// The fallback matrix; counts an empty slot and reports the first.
Matrix43* matrix_fallback(std::int32_t index);

// Filling the current slot; each clears the current identity mark except
// matrix_identity, which sets it.
void matrix_stack_load(const Matrix43* matrix);
void matrix_identity();
void matrix_load_camera();
void matrix_load_model_view();

// out = a x b; out must be neither a nor b.
void matrix_product(const Matrix43& a, const Matrix43& b, Matrix43* out);

// Multiplying X into the current matrix T as X x T (X acts first); with the
// identity mark set the result is X itself. Mode 2 drops the translation.
void matrix_multiply(const Matrix43* x, std::int32_t mode);
void matrix_translate(float x, float y, float z);
void matrix_scale(float x, float y, float z);
void matrix_rotate_x(float angle);
void matrix_rotate_y(float angle);
void matrix_rotate_z(float angle);
void matrix_rotate_rows(int i, int j, float c, float s);
// Scale, then the rotation Rz x Rx x Ry, then the translation; each argument
// points to three floats.
void matrix_from_euler(const float* angles, const float* position, const float* scale);
// The Euler matrix alone (what matrix_from_euler multiplies in).
void euler_matrix(const float* angles, const float* position, const float* scale, Matrix43* out);

// Transforming packed float triples by the current matrix. With the identity
// mark set the in-place forms do nothing and the copying forms copy.
void matrix_transform_points(float* points, std::int32_t count);
void transform_points_to(const float* source, float* destination, std::uint32_t count);
void rotate_points(float* points, std::int32_t count);
void rotate_points_to(const float* source, float* destination, std::uint32_t count);
void unrotate_points(float* points, std::int32_t count);
void untransform_points_to(const float* source, float* destination, std::uint32_t count);

// The one-time report line (to standard error).
void matrix_stack_report(const char* message, std::int32_t number);

}  // namespace qmath
