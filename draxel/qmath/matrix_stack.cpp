/*
 * Builds and applies 4x3 transforms through process-wide state: the stack, one fallback matrix,
 * the camera pair and the report counters. A push selects a caller's storage, the loading and
 * multiplying functions write through matrix_current, and the point functions read the result. The
 * identity mark of the top slot goes along with its contents: while it is 1, translations, scales
 * and axis rotations become plain writes and point transforms become copies or no-ops, so whatever
 * changes a slot must keep its mark true.
 */
#include "draxel/qmath/matrix_stack.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "draxel/switches/switches.h"
#include "platform/os/call_frames.h"

// Every float step is its own float expression and every double step its own
// double expression (contraction is off in the build), so each sum below is
// rounded exactly where its grouping says. Wide<T> picks the precision: T =
// double while the exact-float switch is on, float while it is off.

namespace qmath {

namespace {

// Starts all zero. Pushes fill slot top + 1, so slot 0 stays null unless it is given storage
// through matrix_stack().
MatrixStack g_stack{};
// One matrix stands in for every empty slot, and it is not reset between uses: what is written
// through it for one slot is read back for the next.
Matrix43 g_fallback{};
CameraView g_camera{};
std::uint32_t g_reports[4]{};

constexpr Matrix43 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

bool exact() {
    return korv3::exact_float_switch();
}

// Counts one occurrence; true for the first.
bool count_report(StackReport kind) {
    std::uint32_t& n = g_reports[static_cast<int>(kind)];
    const bool first = n == 0;
    // Saturates instead of wrapping, since a count back at 0 would make a later occurrence look
    // like the first and report it again.
    if (n != std::numeric_limits<std::uint32_t>::max()) ++n;
    return first;
}

// `out` is filled while a and b are still being read, which is why it may be neither of them. The
// missing fourth column is implied: 0 for the axis rows, which therefore ignore b's translation,
// and 1 for row 3, which adds it.
template <typename T>
void product(const Matrix43& A, const Matrix43& B, Matrix43* out) {
    const auto& a = A.m;
    const auto& b = B.m;
    auto& c = out->m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            c[i][j] = static_cast<float>((T(a[i][0]) * T(b[0][j]) + T(a[i][1]) * T(b[1][j])) +
                                         T(a[i][2]) * T(b[2][j]));
        }
        // Column 2 adds its products in another order than columns 0 and 1. Float addition is not
        // associative, so folding it into the loop above would change the last bits of results.
        c[i][2] =
            static_cast<float>((T(a[i][1]) * T(b[1][2]) + T(a[i][2]) * T(b[2][2])) + T(a[i][0]) * T(b[0][2]));
    }
    for (int j = 0; j < 2; ++j) {
        c[3][j] = static_cast<float>(
            ((T(a[3][1]) * T(b[1][j]) + T(a[3][0]) * T(b[0][j])) + T(a[3][2]) * T(b[2][j])) + T(b[3][j]));
    }
    c[3][2] = static_cast<float>((T(a[3][0]) * T(b[0][2]) + T(b[3][2])) +
                                 (T(a[3][1]) * T(b[1][2]) + T(a[3][2]) * T(b[2][2])));
}

// Both old values are saved first because each new row needs the two old ones. With c = 0 and s =
// 1, row i becomes the old row j and row j becomes minus the old row i.
template <typename T>
void rotate_rows(Matrix43* t, int i, int j, float c, float s) {
    for (int k = 0; k < 3; ++k) {
        const float ri = t->m[i][k];
        const float rj = t->m[j][k];
        t->m[i][k] = static_cast<float>(T(c) * T(ri) + T(s) * T(rj));
        t->m[j][k] = static_cast<float>(T(c) * T(rj) - T(s) * T(ri));
    }
}

// Only row 3 changes: the offset is given in the matrix's own axes, so it is carried through the
// axis rows before being added. With row 0 = (0, 0, 1), x = 2 moves the translation by (0, 0, 2).
template <typename T>
void translate_row(Matrix43* t, float x, float y, float z) {
    for (int k = 0; k < 3; ++k) {
        t->m[3][k] = static_cast<float>(
            ((T(x) * T(t->m[0][k]) + T(y) * T(t->m[1][k])) + T(z) * T(t->m[2][k])) + T(t->m[3][k]));
    }
}

template <typename T>
void transform_point(const Matrix43& m, const float* p, float* out) {
    const float x = p[0], y = p[1], z = p[2];
    for (int k = 0; k < 3; ++k) {
        out[k] = static_cast<float>(((T(x) * T(m.m[0][k]) + T(y) * T(m.m[1][k])) + T(z) * T(m.m[2][k])) +
                                    T(m.m[3][k]));
    }
}

// Subtracts the translation and multiplies by the transposed axis rows. That is the inverse only
// while those rows are orthonormal: with a uniform scale of 2 a transformed point comes back 4
// times its original size, not 1.
template <typename T>
void untransform_point(const Matrix43& m, const float* p, float* out) {
    const T dx = T(p[0]) - T(m.m[3][0]);
    const T dy = T(p[1]) - T(m.m[3][1]);
    const T dz = T(p[2]) - T(m.m[3][2]);
    for (int k = 0; k < 3; ++k) {
        out[k] = static_cast<float>((dx * T(m.m[k][0]) + dy * T(m.m[k][1])) + dz * T(m.m[k][2]));
    }
}

template <typename T>
void euler_rows(float sx, float cx, float sy, float cy, float sz, float cz, Matrix43* out) {
    auto& r = out->m;
    const float cycz = cy * cz;  // a single-precision factor in both precisions
    r[0][0] = static_cast<float>((T(sx) * T(sy)) * T(sz) + T(cy) * T(cz));
    // Elements made of one product need no T: the product of two floats is exact in double, so
    // rounding it to float gives the same value in both precisions.
    r[0][1] = cx * sz;
    r[0][2] = static_cast<float>((T(cy) * T(sz)) * T(sx) - T(sy) * T(cz));
    r[1][0] = static_cast<float>((T(sx) * T(sy)) * T(cz) - T(cy) * T(sz));
    r[1][1] = cx * cz;
    r[1][2] = static_cast<float>(T(sy) * T(sz) + T(sx) * T(cycz));
    r[2][0] = sy * cx;
    r[2][1] = -sx;
    r[2][2] = cy * cx;
}

// Writes X into the current matrix (identity mark set) or multiplies X x T.
void multiply_in(const Matrix43& x, bool drop_translation) {
    MatrixStack& st = g_stack;
    Matrix43* t = matrix_current();
    if (st.identity[st.top] == 1) {
        *t = x;
    } else {
        // The product goes through a local because matrix_product may not write over an operand.
        Matrix43 result;
        matrix_product(x, *t, &result);
        *t = result;
    }
    // Cleared after the product, so the slot's whole translation goes, including what T held
    // before, not just the part X brought.
    if (drop_translation) t->m[3][0] = t->m[3][1] = t->m[3][2] = 0.0f;
    st.identity[st.top] = 0;
}

// A refused push is only counted, and while that count is above 0 further pushes are refused too,
// so that pops pair up: matrix_pop takes from `refused` before it lowers `top`. At top 31, two
// pushes make `refused` 2; the next two pops undo them and the third brings top to 30.
void push_at(Matrix43* storage, std::uint64_t caller) {
    MatrixStack& st = g_stack;
    if (st.refused == 0 && st.top + 1 < kMatrixSlots) {
        st.top += 1;
        st.slots[st.top] = storage;
        // Nothing is known about what the caller's storage holds, so the new slot may not claim to
        // be the identity.
        st.identity[st.top] = 0;
        st.pushers[st.top] = caller;
        return;
    }
    if (count_report(StackReport::push_refused))
        matrix_stack_report("a push past the last slot, refused", st.top);
    st.refused += 1;
}

}  // namespace

MatrixStack& matrix_stack() {
    return g_stack;
}

std::uint32_t matrix_stack_report_count(StackReport kind) {
    return g_reports[static_cast<int>(kind)];
}

// Only the depth goes back to zero; slot pointers, identity marks and report counters keep their
// values.
void matrix_stack_reset() {
    g_stack.top = 0;
    g_stack.refused = 0;
}

void matrix_stack_frame_check() {
    if (g_stack.top == 0 && g_stack.refused == 0) return;
    // Reported before the reset, because the report lists the pushers of slots 1 to top. The
    // number given counts refused pushes as well: top 31 with 2 refused gives 33.
    if (count_report(StackReport::unbalanced_frame)) {
        matrix_stack_report("left unbalanced by the last frame", g_stack.top + g_stack.refused);
    }
    g_stack.top = 0;
    g_stack.refused = 0;
}

CameraView& camera_matrix() {
    return g_camera;
}

// `c` is the camera's pose in the world, with orthonormal axis rows. Negating rows 1 and 2 turns
// its Y and Z axes into the view's down and away axes; the translation stays.
void set_camera_matrix(const Matrix43& c) {
    Matrix43& v2w = g_camera.view_to_world;
    v2w = c;
    for (int k = 0; k < 3; ++k) {
        v2w.m[1][k] = -c.m[1][k];
        v2w.m[2][k] = -c.m[2][k];
    }
    // The inverse of an orthonormal rotation is its transpose, so the rows of view_to_world become
    // the columns here, signs included.
    Matrix43& w2v = g_camera.world_to_view;
    for (int i = 0; i < 3; ++i) {
        w2v.m[i][0] = c.m[0][i];
        w2v.m[i][1] = -c.m[1][i];
        w2v.m[i][2] = -c.m[2][i];
    }
    const float* t = c.m[3];
    auto dot = [&](int row) { return (t[0] * c.m[row][0] + t[1] * c.m[row][1]) + t[2] * c.m[row][2]; };
    // The inverse translation is minus the position projected on each view axis. Axes 1 and 2 are
    // already negated, so their two minus signs cancel. With unit axes and the camera at (0, 0,
    // 10), the world origin lands at view z = +10, in front of the camera.
    w2v.m[3][0] = -dot(0);
    w2v.m[3][1] = dot(1);
    w2v.m[3][2] = dot(2);
}

// Kept out of line so that the return address is the place that called the push; inlined, it would
// name the caller's own caller. The report prints these addresses.
__attribute__((noinline)) void matrix_push(Matrix43* storage) {
    push_at(storage, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
}

__attribute__((noinline)) void matrix_push_copy(Matrix43* storage) {
    const std::int32_t before = g_stack.top;
    const std::int32_t refused_before = g_stack.refused;
    push_at(storage, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
    // With the push refused no slot refers to `storage`, so it is left unwritten and the previous
    // top stays current.
    if (g_stack.refused != refused_before || g_stack.top == before) return;
    const std::int32_t below = g_stack.top - 1;
    // The mark is copied with the contents, since the copy is an identity exactly when its parent
    // is. For a push from top 0 the parent is slot 0, or the fallback matrix if that slot is
    // empty.
    g_stack.identity[g_stack.top] = g_stack.identity[below];
    const Matrix43* parent = g_stack.slots[below] ? g_stack.slots[below] : matrix_fallback(below);
    *storage = *parent;
}

void matrix_pop() {
    if (g_stack.refused > 0) {
        g_stack.refused -= 1;
    } else if (g_stack.top > 0) {
        g_stack.top -= 1;
    } else if (count_report(StackReport::pop_refused)) {
        matrix_stack_report("a pop with nothing pushed, refused", g_stack.top);
    }
}

Matrix43* matrix_fallback(std::int32_t index) {
    if (count_report(StackReport::empty_slot)) matrix_stack_report("a matrix asked of an empty slot", index);
    return &g_fallback;
}

Matrix43* matrix_current() {
    Matrix43* m = g_stack.slots[g_stack.top];
    return m ? m : matrix_fallback(g_stack.top);
}

void matrix_stack_load(const Matrix43* matrix) {
    *matrix_current() = *matrix;
    g_stack.identity[g_stack.top] = 0;
}

void matrix_identity() {
    *matrix_current() = kIdentity;
    g_stack.identity[g_stack.top] = 1;
}

void matrix_load_camera() {
    *matrix_current() = g_camera.world_to_view;
    g_stack.identity[g_stack.top] = 0;
}

// Leaves the slot below times world_to_view in the current slot. The current slot's earlier
// contents take no part and are lost, so a model matrix has to sit one slot down. At top 0,
// `below` is -1 and the fallback matrix serves as the parent.
void matrix_load_model_view() {
    Matrix43* t = matrix_current();
    *t = g_camera.world_to_view;
    const std::int32_t below = g_stack.top - 1;
    const Matrix43* parent =
        (below >= 0 && g_stack.slots[below]) ? g_stack.slots[below] : matrix_fallback(below);
    Matrix43 result;
    matrix_product(*parent, g_camera.world_to_view, &result);
    *t = result;
    g_stack.identity[g_stack.top] = 0;
}

void matrix_product(const Matrix43& a, const Matrix43& b, Matrix43* out) {
    if (exact()) {
        product<double>(a, b, out);
    } else {
        product<float>(a, b, out);
    }
}

void matrix_multiply(const Matrix43* x, std::int32_t mode) {
    multiply_in(*x, mode == 2);
}

void matrix_translate(float x, float y, float z) {
    Matrix43* t = matrix_current();
    // With unit axis rows and a zero translation the general sum reduces to x, y, z, so they are
    // stored directly. This relies on the mark being right: a stale 1 would discard the old
    // translation.
    if (g_stack.identity[g_stack.top] == 1) {
        t->m[3][0] = x;
        t->m[3][1] = y;
        t->m[3][2] = z;
    } else if (exact()) {
        translate_row<double>(t, x, y, z);
    } else {
        translate_row<float>(t, x, y, z);
    }
    g_stack.identity[g_stack.top] = 0;
}

void matrix_scale(float x, float y, float z) {
    Matrix43* t = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) {
        t->m[0][0] = x;
        t->m[1][1] = y;
        t->m[2][2] = z;
    } else {
        // Each factor scales a whole axis row and row 3 is left alone, so the scale acts on points
        // before the existing transform. A factor x = 2 turns row 0 (0, 3, 0) into (0, 6, 0).
        const float f[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) t->m[i][k] *= f[i];
        }
    }
    g_stack.identity[g_stack.top] = 0;
}

// Leaves the identity mark as it is. rotate_axis comes here only when the mark is 0; a direct call
// needs the same, or later calls would take the rotated matrix for the identity.
void matrix_rotate_rows(int i, int j, float c, float s) {
    Matrix43* t = matrix_current();
    if (exact()) {
        rotate_rows<double>(t, i, j, c, s);
    } else {
        rotate_rows<float>(t, i, j, c, s);
    }
}

namespace {

// One axis rotation: on an identity slot only the four changing elements are
// written; otherwise the two rows are mixed.
void rotate_axis(int i, int j, float angle, bool negate_s) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix43* t = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) {
        const float sv = negate_s ? -s : s;
        t->m[i][i] = c;
        t->m[i][j] = sv;
        t->m[j][i] = -sv;
        t->m[j][j] = c;
    } else {
        matrix_rotate_rows(i, j, c, negate_s ? -s : s);
    }
    g_stack.identity[g_stack.top] = 0;
}

}  // namespace

void matrix_rotate_x(float angle) {
    rotate_axis(1, 2, angle, false);
}

// Naming the rows as 0 and 2 reverses the cyclic order X, Y, Z that the other two axes follow, and
// the negated sine makes up for it: a quarter turn takes Z to X and X to -Z.
void matrix_rotate_y(float angle) {
    rotate_axis(0, 2, angle, true);
}

void matrix_rotate_z(float angle) {
    rotate_axis(0, 1, angle, false);
}

void euler_matrix(const float* angles, const float* position, const float* scale, Matrix43* out) {
    const float sx = std::sin(angles[0]), cx = std::cos(angles[0]);
    const float sy = std::sin(angles[1]), cy = std::cos(angles[1]);
    const float sz = std::sin(angles[2]), cz = std::cos(angles[2]);
    if (exact()) {
        euler_rows<double>(sx, cx, sy, cy, sz, cz, out);
    } else {
        euler_rows<float>(sx, cx, sy, cy, sz, cz, out);
    }
    for (int k = 0; k < 3; ++k) {
        const float p = position[k];
        // A NaN coordinate becomes 0, and the comparison also turns -0.0 into +0.0.
        out->m[3][k] = (p == 0.0f || std::isnan(p)) ? 0.0f : p;
    }
    for (int k = 0; k < 3; ++k) {
        const float f = scale[k];
        // A NaN factor counts as 1. The scale multiplies the finished axis rows, so it acts before
        // the rotation and never touches the translation.
        if (f == 1.0f || std::isnan(f)) continue;
        for (int c = 0; c < 3; ++c) out->m[k][c] *= f;
    }
}

void matrix_from_euler(const float* angles, const float* position, const float* scale) {
    Matrix43 x;
    euler_matrix(angles, position, scale, &x);
    multiply_in(x, false);
}

void matrix_transform_points(float* points, std::int32_t count) {
    if (count <= 0) return;
    // Fetched before the mark is tested, so an empty slot is counted even when its mark would end
    // the call.
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) return;
    const bool wide = exact();
    for (std::int32_t i = 0; i < count; ++i) {
        float* p = points + 3 * i;
        float out[3];
        if (wide) {
            transform_point<double>(*m, p, out);
        } else {
            transform_point<float>(*m, p, out);
        }
        std::memcpy(p, out, sizeof out);
    }
}

// Works in float whatever the exact-float switch says, so while it is on the last bits can differ
// from matrix_transform_points. Source and destination may be the same array, as each triple is
// finished in a local; a destination starting one triple into the source would overwrite input not
// yet read.
void transform_points_to(const float* source, float* destination, std::uint32_t count) {
    if (count == 0) return;
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) {
        std::memmove(destination, source, sizeof(float) * 3 * count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        float out[3];
        transform_point<float>(*m, source + 3 * i, out);
        std::memcpy(destination + 3 * i, out, sizeof out);
    }
}

namespace {

// Leaves out row 3, which suits directions: a translation does not move them, though a scale in
// the axis rows still changes their length.
void rotate_point(const Matrix43& m, const float* p, float* out) {
    for (int k = 0; k < 3; ++k) out[k] = (p[0] * m.m[0][k] + p[1] * m.m[1][k]) + p[2] * m.m[2][k];
}

}  // namespace

void rotate_points(float* points, std::int32_t count) {
    if (count <= 0) return;
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) return;
    for (std::int32_t i = 0; i < count; ++i) {
        // rotate_point reads all three inputs for each output, so writing straight into the points
        // would feed new values into the later sums.
        float out[3];
        rotate_point(*m, points + 3 * i, out);
        std::memcpy(points + 3 * i, out, sizeof out);
    }
}

void rotate_points_to(const float* source, float* destination, std::uint32_t count) {
    if (count == 0) return;
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) {
        std::memmove(destination, source, sizeof(float) * 3 * count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        float out[3];
        rotate_point(*m, source + 3 * i, out);
        std::memcpy(destination + 3 * i, out, sizeof out);
    }
}

// Multiplies by the transposed axis rows, which undoes rotate_points as long as those rows are
// orthonormal.
void unrotate_points(float* points, std::int32_t count) {
    if (count <= 0) return;
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) return;
    for (std::int32_t i = 0; i < count; ++i) {
        float* p = points + 3 * i;
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = (p[0] * m->m[k][0] + p[1] * m->m[k][1]) + p[2] * m->m[k][2];
        std::memcpy(p, out, sizeof out);
    }
}

void untransform_points_to(const float* source, float* destination, std::uint32_t count) {
    if (count == 0) return;
    const Matrix43* m = matrix_current();
    if (g_stack.identity[g_stack.top] == 1) {
        std::memmove(destination, source, sizeof(float) * 3 * count);
        return;
    }
    const bool wide = exact();
    for (std::uint32_t i = 0; i < count; ++i) {
        float out[3];
        if (wide) {
            untransform_point<double>(*m, source + 3 * i, out);
        } else {
            untransform_point<float>(*m, source + 3 * i, out);
        }
        std::memcpy(destination + 3 * i, out, sizeof out);
    }
}

__attribute__((noinline)) void matrix_stack_report(const char* message, std::int32_t number) {
    // Addresses are given relative to the program's load address so that they
    // can be looked up in its symbol map whatever address it was loaded at.
    const std::uint64_t base = platform::os::load_address_of(reinterpret_cast<const void*>(&matrix_stack_report));
    void* frames[7] = {};
    const int got = platform::os::call_frames(frames, 7);
    std::fprintf(stderr, "kv3: matrix stack: %s (top %d) (logged once; docs/fixes.md, W59), from:", message,
                 number);
    for (int i = 1; i < got; ++i) {
        std::fprintf(stderr, " kv3.exe+%#llx",
                     static_cast<unsigned long long>(reinterpret_cast<std::uint64_t>(frames[i]) - base));
    }
    std::fputs("; pushed by:", stderr);
    // `top` can be changed through matrix_stack(), so it is held to the last slot before it limits
    // reads of `pushers`. The list starts at 1 because no push fills slot 0.
    const std::int32_t last = g_stack.top < kMatrixSlots ? g_stack.top : kMatrixSlots - 1;
    for (std::int32_t s = 1; s <= last; ++s) {
        std::fprintf(stderr, " kv3.exe+%#llx", static_cast<unsigned long long>(g_stack.pushers[s] - base));
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace qmath
