// The camera's frustum footprint on the ground and the diamond tiler, which
// sorts the area cells the camera can see into rings by their grid distance
// from the camera's own cell, so that the draw pass goes from near to far.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/view.h"

namespace qcls {

namespace {

// Source name passed along with the error reports in this code.
constexpr char kSrcCamera[] = "qClass\\Camera";
constexpr float kTiltLimit = 0.174533f;  // 10 degrees

// The rings belong to current_camera(), not to the camera handed to the tile functions. Resetting
// the counts is enough, since add_to_ring overwrites the old cells as it counts up again.
void empty_rings() {
    for (Ring& r : current_camera()->rings) r.count = 0;
}

// Appends a cell to its ring, or reports and drops it.
void add_to_ring(std::int32_t ring, const RingCell& cell, std::int32_t rings_line, std::int32_t cells_line) {
    // The ring is a sum of two absolute distances, so just the upper limit needs a test.
    // bound_range limits the axes separately: with 50 rings, a cell 30 columns and 30 rows away
    // passes it, asks for ring 60 and is dropped here.
    if (ring >= kTilerRings) {
        qerr::report(512, kSrcCamera, rings_line, "Error: Need more diamond tiler rings.");
        return;
    }
    Ring& r = current_camera()->rings[ring];
    if (r.count >= kCellsPerRing) {
        qerr::report(512, kSrcCamera, cells_line, "Error: Need more diamond tiler cells per ring.");
        return;
    }
    r.cells[r.count++] = cell;
}

// Differs from the old game: the scan stops 50 cells from the camera's cell
// on each axis (every cell past that is beyond the last ring), so a huge
// footprint over a huge or repeating grid costs no more than the rings hold.
void bound_range(std::int32_t centre, std::int32_t* low, std::int32_t* high) {
    *low = std::max(*low, centre - kTilerRings);
    *high = std::min(*high, centre + kTilerRings);
}

}  // namespace

// Turns the view pyramid into a ground outline, hands that to the point-in-polygon code and
// returns its x and z bounds. It multiplies onto the current matrix, so the caller pushes and
// loads the identity first and pops afterwards. `line` just goes into the error text.
float camera_footprint(CameraData* camera, std::int32_t line, float* x_min, float* x_max, float* z_min,
                       float* z_max) {
    qmath::matrix_translate(camera->world_position[0], camera->world_position[1], camera->world_position[2]);
    qmath::matrix_rotate_y(camera->world_angles[1]);
    std::int32_t count = 3;
    // Near level, the x and z rotations are left out and the first three pyramid points serve as
    // the outline. Beyond the limit five points are used, whose ground order is not known, so they
    // need the hull. An x angle of 0.1 keeps three points, 0.2 takes five.
    if (std::fabs(camera->world_angles[0]) > kTiltLimit || std::fabs(camera->world_angles[2]) > kTiltLimit) {
        qmath::matrix_rotate_x(camera->world_angles[0]);
        qmath::matrix_rotate_z(camera->world_angles[2]);
        count = 5;
    }
    // Five pyramid points plus the copy of the start that find_convex_hull_xz writes at index
    // count.
    float points[6 * 3];
    qmath::transform_points_to(camera->pyramid, points, static_cast<std::uint32_t>(count));
    if (count == 5) count = find_convex_hull_xz(points, count);
    if (gModDIPointInPolygonInit(points, count) == 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%s: Line %d: ERROR from gModDIPointInPolygonInit() for camera frustrum footprint.\n",
                      kSrcCamera, static_cast<int>(line));
        fatal(text);
    }
    // A failed hull gives count 0. The bounds then span the five points, which the hull's swaps
    // have reordered but not lost.
    const std::int32_t n = count > 0 ? count : 5;
    *x_min = *x_max = points[0];
    *z_min = *z_max = points[2];
    for (std::int32_t i = 1; i < n; ++i) {
        *x_min = std::min(*x_min, points[3 * i]);
        *x_max = std::max(*x_max, points[3 * i]);
        *z_min = std::min(*z_min, points[3 * i + 2]);
        *z_max = std::max(*z_max, points[3 * i + 2]);
    }
    return *z_max;
}

// Gift wrapping in the x-z plane, done in place: the corners are swapped to the front of p in
// outline order and their number is returned, or 0 on failure. p must have room for count + 1
// points.
std::int32_t find_convex_hull_xz(float* p, std::int32_t count) {
    if (count <= 0) return 0;
    std::int32_t start = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        // The point with the highest z, and the lowest x among equals, is sure to be a corner. No
        // other point lies above it, so the turn can start at direction +x, which is b = 0.
        if (p[3 * i + 2] > p[3 * start + 2] ||
            (p[3 * i + 2] == p[3 * start + 2] && p[3 * i] < p[3 * start])) {
            start = i;
        }
    }
    // Copied before the swaps move the start. Meeting this copy again is how the search knows that
    // the outline has closed.
    std::memcpy(p + 3 * count, p + 3 * start, 3 * sizeof(float));
    float b = 0.0f;
    std::int32_t chosen = start;
    for (std::int32_t i = 0; i < count; ++i) {
        if (chosen != i) {
            for (int k = 0; k < 3; ++k) std::swap(p[3 * i + k], p[3 * chosen + k]);
        }
        const float x0 = p[3 * i], z0 = p[3 * i + 2];
        std::int32_t best = -1;
        float best_m = 0.0f, best_h = 0.0f;
        for (std::int32_t j = i + 1; j <= count; ++j) {
            const float dx = p[3 * j] - x0;
            const float dz = z0 - p[3 * j + 2];
            const float h = std::fabs(dx) + std::fabs(dz);
            // A point on the same spot has no direction, and h = 0 would divide by zero below.
            if (!(h > 0.0f)) continue;
            const float l = dz / h;
            // m replaces the angle without trigonometry, growing from 0 towards 4 as the direction
            // turns from +x through -z and -x to +z. For steps of one unit on both axes, +x -z
            // gives 0.5, -x -z gives 1.5, -x +z gives 2.5 and +x +z gives 3.5.
            const float m = dx < 0.0f ? 2.0f - l : (dz < 0.0f ? l + 4.0f : l);
            // The outline turns one way, so directions before the last edge are passed over.
            if (m < b) continue;
            // On equal directions the farther point wins, which leaves points in the middle of an
            // edge out of the outline.
            if (best < 0 || m < best_m || (m == best_m && h > best_h)) {
                best = j;
                best_m = m;
                best_h = h;
            }
        }
        if (best < 0) break;
        if (best == count) return i + 1;
        b = best_m;
        chosen = best;
    }
    qerr::report(512, kSrcCamera, 4446, "Returning from find_convex_hull_xz in unexpected line.");
    return 0;
}

// Fills the rings from a grid with fixed edges. They are emptied before the early return, so a
// world without a grid leaves no cells of an earlier call behind.
void tile_footprint(Node* world, CameraData* camera) {
    empty_rings();
    WorldData* w = world_data(world);
    if (w == nullptr || w->grid == nullptr) return;
    std::int32_t ccol, crow;
    world_cell_clamped(world, &ccol, camera->world_position[0], camera->world_position[2], &crow);
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    float x_min, x_max, z_min, z_max;
    camera_footprint(camera, 4607, &x_min, &x_max, &z_min, &z_max);
    std::int32_t c0, r0, c1, r1;
    world_cell_clamped(world, &c0, x_min, z_min, &r0);
    world_cell_clamped(world, &c1, x_max, z_max, &r1);
    // The row found for z_min can be the higher one, and the loop needs r0 to be the lower.
    if (r0 > r1) std::swap(r0, r1);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, w->columns - 1);
    r1 = std::min(r1, w->rows - 1);
    bound_range(ccol, &c0, &c1);
    bound_range(crow, &r0, &r1);
    const Cell* own = world_cell(w, ccol, crow);
    // Two cells see each other when their visibility words share a bit. Without an own cell, -1
    // has all bits set, so just cells with visibility 0 are left out.
    const std::int32_t seen_from = own != nullptr ? own->visibility : -1;
    for (std::int32_t col = c0; col <= c1; ++col) {
        for (std::int32_t row = r0; row <= r1; ++row) {
            Cell* cell = world_cell(w, col, row);
            if (cell == nullptr || (cell->visibility & seen_from) == 0) continue;
            const float point[3] = {cell->corner[0] + w->half_cell[0], 0.0f,
                                    cell->corner[1] + w->half_cell[1]};
            if (!gModDIPointInPolygonTest(point, w->radius_word)) continue;
            // Starts afresh for each cell, because sphere_in_camera gets its address and the
            // result is stored with the cell.
            std::int32_t mask = qmod::kClipAll;
            const bool known = (cell->flags & 0x100) != 0;
            if (qmod::sphere_in_camera(known ? cell->centre : point, &mask,
                                       known ? cell->radius : -w->radius_word) != 0) {
                continue;
            }
            // From camera cell column 10, row 20, the cell at column 12, row 17 is in ring 3 + 2 =
            // 5.
            const std::int32_t ring = std::abs(row - crow) + std::abs(col - ccol);
            add_to_ring(ring, RingCell{col, row, 0, 0.0f, 0.0f, mask}, 4799, 4793);
        }
    }
    qmath::matrix_pop();
}

// Like tile_footprint, but columns and rows run on past the grid's edges and are wrapped to find
// the cell. The range is not clamped to the grid, so bound_range alone limits the scan.
void tile_footprint_repeating(Node* world, CameraData* camera) {
    empty_rings();
    WorldData* w = world_data(world);
    if (w == nullptr || w->grid == nullptr) return;
    std::int32_t ccol, crow, wcol, wrow, inside;
    world_cell_of_point(world, &ccol, camera->world_position[0], camera->world_position[2], &crow, &wcol,
                        &wrow, &inside);
    const Cell* own = world_cell(w, wcol, wrow);
    const std::int32_t seen_from = own != nullptr ? own->visibility : -1;
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    float x_min, x_max, z_min, z_max;
    camera_footprint(camera, 5007, &x_min, &x_max, &z_min, &z_max);
    std::int32_t c0, r0, c1, r1, unused_c, unused_r;
    world_cell_of_point(world, &c0, x_min, z_min, &r0, &unused_c, &unused_r, &inside);
    world_cell_of_point(world, &c1, x_max, z_max, &r1, &unused_c, &unused_r, &inside);
    if (r0 > r1) std::swap(r0, r1);
    bound_range(ccol, &c0, &c1);
    bound_range(crow, &r0, &r1);
    for (std::int32_t col = c0; col <= c1; ++col) {
        for (std::int32_t row = r0; row <= r1; ++row) {
            std::int32_t cc, rr, in;
            world_cell_wrap(world, col, row, &cc, &rr, &in);
            Cell* cell = world_cell(w, cc, rr);
            if (cell == nullptr || (cell->visibility & seen_from) == 0) continue;
            float offset[2] = {0.0f, 0.0f};
            if (in == 0) {
                // Distance from the stored cell to the copy being drawn: if column 9 wraps to 1
                // and cells are 100 wide, the offset is 800.
                offset[0] = w->cell_size[0] * static_cast<float>(col - cc);
                offset[1] = w->cell_size[1] * static_cast<float>(row - rr);
            }
            const float point[3] = {cell->corner[0] + w->half_cell[0] + offset[0], 0.0f,
                                    cell->corner[1] + w->half_cell[1] + offset[1]};
            if (!gModDIPointInPolygonTest(point, w->radius_word)) continue;
            std::int32_t mask = qmod::kClipAll;
            // The cell's own centre is not shifted by the offset, so copies outside the grid skip
            // the sphere test and keep the full clip mask.
            if (in != 0) {
                const bool known = (cell->flags & 0x100) != 0;
                if (qmod::sphere_in_camera(known ? cell->centre : point, &mask,
                                           known ? cell->radius : -w->radius_word) != 0) {
                    continue;
                }
            }
            const std::int32_t ring = std::abs(row - crow) + std::abs(col - ccol);
            // The wrapped cell is stored with its offset, while the ring comes from the unwrapped
            // position. One cell can thus appear several times, at different distances.
            add_to_ring(ring, RingCell{cc, rr, in == 0 ? 1 : 0, offset[0], offset[1], mask}, 5209, 5203);
        }
    }
    qmath::matrix_pop();
}

}  // namespace qcls
