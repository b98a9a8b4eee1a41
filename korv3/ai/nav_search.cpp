/*
 * Finds a route by settling both ends on standable cells, running A* over the cells between them
 * and cutting the resulting chain down to waypoints. Each move is judged in two parts: which layer
 * a step reaches, then whether the footprint stands there. Both parts exist twice, once through
 * the store's lookups and once over nine cell pointers read in place, and the two forms have to
 * give the same answers. Tests for open sky and nearby rises leave their results in the layer's
 * flags, so later searches reuse them. A search keeps its state between calls of step, which
 * resumes it until it ends.
 */
#include "korv3/ai/nav_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korv3::ai::nav {

namespace {

// Height limits in world units. The diagonal limit is 2.8 times the square root of 2, so both
// allow the same slope.
constexpr float kAxisStep = 2.8f;
constexpr float kDiagonalStep = 3.9597979f;
constexpr float kOverhead = 12.0f;
// Cells added on every side of the box round both ends, one entry for each stage.
constexpr std::int32_t kMargins[3] = {64, 128, 256};
constexpr std::int32_t kStageExpansions = 250000;
// Base cost of a step, 4 along an axis and 4 times the square root of 2 on a diagonal. The
// heuristic uses the same scale, so changing one without the other would spoil its estimate.
constexpr float kAxisCost = 4.0f;
constexpr float kDiagonalCost = 5.6568542f;
constexpr float kOctile = 0.41421357f;
// Slack for float rounding when a heap entry's cost is recovered by subtracting the heuristic from
// f.
constexpr float kStale = 0.001f;
constexpr std::int32_t kRings = 8;
constexpr std::int32_t kLookAhead = 128;

std::int32_t& cap_reports() {
    static std::int32_t n = 0;
    return n;
}

// Smallest f on top; on equal f the smaller node number. A type of its own,
// so the heap's sift loops compare inline rather than through a pointer.
struct LowerPriority {
    // The standard heap functions put the greatest element on top, so the comparison is reversed.
    // Settling ties by node number makes the order of expansion repeatable.
    bool operator()(const std::pair<float, std::int32_t>& a, const std::pair<float, std::int32_t>& b) const {
        return a.first > b.first || (a.first == b.first && a.second > b.second);
    }
};
constexpr LowerPriority lower_priority{};

// A missing layer reads as empty, so callers need only the one test to skip it.
std::uint16_t flags_of(const Layer* l) {
    return l == nullptr ? kEmpty : l->flags;
}

}  // namespace

std::int32_t window_cap_reports() {
    return cap_reports();
}

namespace {

// The 3 x 3 cells round (cx, cz), row by row from (cx - 1, cz - 1), when
// every one lies in a complete tile: such cells are whole and are read in
// place. False (and nothing completed) when one does not.
// Across a tile's edge the cells lie in two or four tiles: each is looked up once.
bool cells_around_edge(TileStore& store, std::int32_t cx, std::int32_t cz, Cell* around[9]) {
    const std::int32_t tx = tile_of(cx - 1);
    const std::int32_t tz = tile_of(cz - 1);
    Cell* tiles[4] = {};
    bool looked[4] = {};
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t x = cx + dx;
            const std::int32_t z = cz + dz;
            // Bit 0 is set when the cell lies in another tile column than the first corner, bit 1
            // when it lies in another tile row. With cx on the last column of its tile and cz well
            // inside, dx of -1 and 0 give 0 and dx of 1 gives 1.
            const std::int32_t k = (tile_of(x) != tx ? 1 : 0) + (tile_of(z) != tz ? 2 : 0);
            if (!looked[k]) {
                looked[k] = true;
                Cell* c = store.complete_cell(x, z);
                // Stepping back by the cell's own index gives the tile's first cell, from which
                // the tile's other cells are reached without another lookup.
                tiles[k] = c != nullptr ? c - cell_index(x, z) : nullptr;
            }
            if (tiles[k] == nullptr) return false;
            around[(dz + 1) * 3 + dx + 1] = tiles[k] + cell_index(x, z);
        }
    }
    return true;
}

inline bool cells_around(TileStore& store, std::int32_t cx, std::int32_t cz, Cell* around[9]) {
    const std::int32_t in_x = cx - kTileCells * tile_of(cx);
    const std::int32_t in_z = cz - kTileCells * tile_of(cz);
    // From 1 to kTileCells - 2 on both axes the whole 3 x 3 block stays in one tile, so one lookup
    // and plain pointer offsets are enough. On the rim those offsets would leave the tile.
    if (in_x < 1 || in_x > kTileCells - 2 || in_z < 1 || in_z > kTileCells - 2)
        return cells_around_edge(store, cx, cz, around);
    Cell* c = store.complete_cell(cx, cz);
    if (c == nullptr) return false;
    for (std::int32_t dz = -1; dz <= 1; ++dz)
        for (std::int32_t dx = -1; dx <= 1; ++dx) around[(dz + 1) * 3 + dx + 1] = c + dz * kTileCells + dx;
    return true;
}

// is_standable over cells read in place. Nearly every footprint stands, so
// each of its 27 layers is tested without a branch and the answers are
// gathered: the same answer as stopping at the first that fails.
bool standable_in(Cell* const around[9], std::int32_t layer) {
    const Layer& centre = around[4]->layers[layer];
    // The layer stood on must be a real surface, not an obstacle, and have headroom.
    if ((centre.flags & (kEmpty | kObstacle | kNoHeadroom)) != 0) return false;
    const float h = centre.height;
    bool fails = false;
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const Layer* layers = around[(dz + 1) * 3 + dx + 1]->layers;
            // The rise test leaves out the centre cell, but obstacles and walls count there too.
            const bool beside = dx != 0 || dz != 0;
            // A neighbour 3 units higher fails on an axis (3 is over 2.8) but passes on a diagonal
            // (3 is under 3.96). A drop does not fail the rise test, since d is then negative.
            const float e = (dx != 0 && dz != 0) ? kDiagonalStep : kAxisStep;
            for (std::int32_t i = 0; i < kLayers; ++i) {
                const Layer& l = layers[i];
                const std::uint16_t f = l.flags;
                const float d = l.height - h;
                const bool level = std::fabs(d) < kOverhead;
                // A cell's wall bits stand for its edges towards +x and +z. For the cells at dx 1
                // or dz 1 that edge is the outer rim of the footprint, so the wall is ignored
                // there.
                const bool fail = ((f & kObstacle) != 0 && level) | (beside && e < d && d < kOverhead) |
                                  (level && (f & kBlockedX) != 0 && dx != 1) |
                                  (level && (f & kBlockedZ) != 0 && dz != 1);
                // The height and other flags of an empty layer are not allowed to count.
                fails |= (f & kEmpty) == 0 && fail;
            }
        }
    }
    return !fails;
}

}  // namespace

bool is_standable(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer) {
    // Checked first, because layer indexes the cell's array directly on the fast path.
    if (layer < 0 || layer >= kLayers) return false;
    Cell* around[9];
    if (cells_around(store, cx, cz, around)) return standable_in(around, layer);
    // Some cell lies in a promised tile (read, it is completed) or in none.
    const Layer* centre = store.layer_at(cx, cz, layer);
    // From here on the rules are those of standable_in, stopping at the first failure. A change to
    // one has to be made in the other, or the answer would depend on whether the tiles are
    // complete.
    if (centre == nullptr || (centre->flags & (kEmpty | kObstacle | kNoHeadroom)) != 0) return false;
    const float h = centre->height;
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            // The three layers of a cell lie side by side.
            const Layer* layers = store.layer_at(cx + dx, cz + dz, 0);
            // A footprint that reaches over a cell without a tile does not stand, whereas a cell
            // whose layers are all empty does not fail it.
            if (layers == nullptr) return false;
            for (std::int32_t i = 0; i < kLayers; ++i) {
                const Layer* l = layers + i;
                if ((l->flags & kEmpty) != 0) continue;
                const float d = l->height - h;
                const bool level = std::fabs(d) < kOverhead;
                if ((l->flags & kObstacle) != 0 && level) return false;
                if (dx != 0 || dz != 0) {
                    const float e = (dx != 0 && dz != 0) ? kDiagonalStep : kAxisStep;
                    if (e < d && d < kOverhead) return false;
                }
                if (level && (l->flags & kBlockedX) != 0 && dx != 1) return false;
                if (level && (l->flags & kBlockedZ) != 0 && dz != 1) return false;
            }
        }
    }
    return true;
}

// Tells whether a cell has the given wall within 12 units of a height. Walls on other floors are
// passed over, and a layer that cannot be read counts as having none.
bool edge_blocked(TileStore& store, float height, std::int32_t cx, std::int32_t cz, std::uint16_t bit) {
    for (std::int32_t i = 0; i < kLayers; ++i) {
        const Layer* l = store.layer_at(cx, cz, i);
        if (l == nullptr) continue;
        if ((l->flags & kEmpty) == 0 && (l->flags & bit) != 0 && std::fabs(l->height - height) < kOverhead)
            return true;
    }
    return false;
}

namespace {

// The layer a step reaches in the neighbour before the footprint test there,
// -1 none.
std::int32_t step_reach(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer,
                        std::int32_t dx, std::int32_t dz) {
    const Layer* here = store.layer_at(cx, cz, layer);
    if (here == nullptr) return -1;
    const std::int32_t nx = cx + dx;
    const std::int32_t nz = cz + dz;
    std::int32_t reached = -1;
    // Axis steps follow the links stored in the layers; diagonal steps have no links and are
    // worked out from heights.
    if (dx == 0 || dz == 0) {
        const bool along_x = dz == 0;
        // Links point only towards +x and +z. A step the other way therefore looks in the
        // neighbour for the layer whose link leads back to this one.
        if (dx < 0 || dz < 0) {
            for (std::int32_t i = 0; i < kLayers && reached < 0; ++i) {
                const Layer* l = store.layer_at(nx, nz, i);
                if (l == nullptr) return -1;
                if ((along_x ? l->link_x : l->link_z) == layer) reached = i;
            }
        } else {
            reached = along_x ? here->link_x : here->link_z;
        }
        if (reached < 0) return -1;
    } else {
        const float h0 = here->height;
        reached = store.nearest_layer(nx, nz, h0);
        if (reached < 0) return -1;
        const Layer* there = store.layer_at(nx, nz, reached);
        if (there == nullptr || std::fabs(there->height - h0) > kDiagonalStep) return -1;
        // The corner is judged from the higher of the two surfaces. Going from height 0 to 3, a
        // side layer at 5 is 2 above and passes, while one at 6 is 3 above and blocks.
        const float h = std::max(h0, there->height);
        // The two cells beside the diagonal must both be clear, so a step cannot cut a corner past
        // an obstacle or a rise.
        for (const auto& [sx, sz] : {std::pair{nx, cz}, std::pair{cx, nz}}) {
            for (std::int32_t i = 0; i < kLayers; ++i) {
                const Layer* l = store.layer_at(sx, sz, i);
                if (l == nullptr) return -1;
                if ((l->flags & kEmpty) != 0) continue;
                const float d = l->height - h;
                if ((kAxisStep < d && d < kOverhead) ||
                    ((l->flags & kObstacle) != 0 && std::fabs(d) < kOverhead)) {
                    return -1;
                }
            }
        }
        // The wall between two columns belongs to the one with the smaller x: cx - 1 when stepping
        // left, cx when stepping right. It is tested in the row left and in the row entered.
        const std::int32_t wx = dx < 0 ? cx - 1 : cx;
        if (edge_blocked(store, h, wx, cz, kBlockedX) || edge_blocked(store, h, wx, cz + dz, kBlockedX))
            return -1;
        // The same for the wall between the two rows, tested in both columns.
        const std::int32_t wz = dz < 0 ? cz - 1 : cz;
        if (edge_blocked(store, h, cx, wz, kBlockedZ) || edge_blocked(store, h, cx + dx, wz, kBlockedZ))
            return -1;
    }
    return reached;
}

// A cell's layers' walls against a height, as edge_blocked reads them.
bool cell_edge_blocked(const Cell& cell, float height, std::uint16_t bit) {
    // Nearly every cell has no wall at all.
    if (((cell.layers[0].flags | cell.layers[1].flags | cell.layers[2].flags) & bit) == 0) return false;
    // The bit may still sit on an empty layer or on another floor, so each layer is now checked in
    // full.
    for (const Layer& l : cell.layers) {
        if ((l.flags & kEmpty) == 0 && (l.flags & bit) != 0 && std::fabs(l.height - height) < kOverhead)
            return true;
    }
    return false;
}

// step_reach over the 3 x 3 cells round the step's cell, read in place
// (cells_around): answers what step_reach answers.
std::int32_t step_reach_in(Cell* const around[9], std::int32_t layer, std::int32_t dx, std::int32_t dz) {
    const Layer* here = &around[4]->layers[layer];
    const Cell* next = around[(dz + 1) * 3 + dx + 1];
    if (dx == 0 || dz == 0) {
        const bool along_x = dz == 0;
        if (dx < 0 || dz < 0) {
            // The backward step again: the neighbour's layer that links to this one is the layer
            // reached.
            for (std::int32_t i = 0; i < kLayers; ++i) {
                const Layer& l = next->layers[i];
                if ((along_x ? l.link_x : l.link_z) == layer) return i;
            }
            return -1;
        }
        return along_x ? here->link_x : here->link_z;
    }
    const float h0 = here->height;
    // The nearest non-empty layer, the earlier on a tie.
    std::int32_t reached = -1;
    float best = 0;
    for (std::int32_t i = 0; i < kLayers; ++i) {
        const Layer& l = next->layers[i];
        if ((l.flags & kEmpty) != 0) continue;
        const float d = std::fabs(l.height - h0);
        // best means nothing until a layer has been taken, hence the test on reached. The strict
        // comparison keeps the earlier layer on a tie.
        if (reached < 0 || d < best) {
            reached = i;
            best = d;
        }
    }
    if (reached < 0) return -1;
    const Layer& there = next->layers[reached];
    if (std::fabs(there.height - h0) > kDiagonalStep) return -1;
    const float h = std::max(h0, there.height);
    // Index 4 + dx is the side cell in the current row, and (dz + 1) * 3 + 1 the side cell in the
    // current column.
    for (const Cell* side : {around[4 + dx], around[(dz + 1) * 3 + 1]}) {
        for (const Layer& l : side->layers) {
            if ((l.flags & kEmpty) != 0) continue;
            const float d = l.height - h;
            if ((kAxisStep < d && d < kOverhead) ||
                ((l.flags & kObstacle) != 0 && std::fabs(d) < kOverhead)) {
                return -1;
            }
        }
    }
    // The walls between the cells the step passes: across x in the two rows,
    // across z in the two columns.
    const std::int32_t wx = dx < 0 ? 0 : 1;
    // For dx -1 the walls are read from the left column of the block, for dx 1 from the middle
    // one, because the cell with the smaller x holds them.
    if (cell_edge_blocked(*around[3 + wx], h, kBlockedX) ||
        cell_edge_blocked(*around[(dz + 1) * 3 + wx], h, kBlockedX))
        return -1;
    // wz is the index at which the upper or middle row begins, so wz + 1 is the current column in
    // that row and wz + 1 + dx the column entered.
    const std::int32_t wz = dz < 0 ? 0 : 3;
    if (cell_edge_blocked(*around[wz + 1], h, kBlockedZ) ||
        cell_edge_blocked(*around[wz + 1 + dx], h, kBlockedZ))
        return -1;
    return reached;
}

// Answers from the flags after the first call; kRiseTested tells a tested "no" from a layer not
// yet looked at.
bool layer_near_rise(TileStore& store, Layer* here, std::int32_t cx, std::int32_t cz) {
    if ((here->flags & kRiseTested) != 0) return (here->flags & kNearRise) != 0;
    here->flags = static_cast<std::uint16_t>(here->flags | kRiseTested);
    const float h = here->height;
    for (std::int32_t dz = -2; dz <= 2; ++dz) {
        for (std::int32_t dx = -2; dx <= 2; ++dx) {
            // Only the 16 cells of the outer ring are looked at. The inner 3 x 3 belong to the
            // footprint test.
            if (std::max(std::abs(dx), std::abs(dz)) != 2) continue;
            // The permitted rise grows with distance at the slope of an axis step, 0.7 per unit:
            // 5.6 for a cell two columns away, about 7.9 for a corner of the ring.
            const float r = 0.7f * 4.0f * std::sqrt(static_cast<float>(dx * dx + dz * dz));
            for (std::int32_t i = 0; i < kLayers; ++i) {
                const std::uint16_t f = flags_of(store.layer_at(cx + dx, cz + dz, i));
                if ((f & kEmpty) != 0) continue;
                // This second lookup cannot be null here, because flags_of would have reported a
                // null layer as empty.
                const float d = store.layer_at(cx + dx, cz + dz, i)->height - h;
                if ((r < d && d < kOverhead) ||
                    ((f & (kBlockedX | kBlockedZ)) != 0 && std::fabs(d) < kOverhead)) {
                    here->flags = static_cast<std::uint16_t>(here->flags | kNearRise);
                    return true;
                }
            }
        }
    }
    return false;
}

bool layer_outside(TileStore& store, Layer* l, std::int32_t cx, std::int32_t cz) {
    if ((l->flags & kOutsideTested) == 0) {
        // Marked before the query, so the world is asked once for each layer. Without a world the
        // layer is recorded as not outside.
        l->flags = static_cast<std::uint16_t>(l->flags | kOutsideTested);
        if (store.world != nullptr && store.world->outside(cell_centre(cx), l->height, cell_centre(cz))) {
            l->flags = static_cast<std::uint16_t>(l->flags | kOutside);
        }
    }
    return (l->flags & kOutside) != 0;
}

}  // namespace

std::int32_t try_step(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer, std::int32_t dx,
                      std::int32_t dz) {
    const std::int32_t reached = step_reach(store, cx, cz, layer, dx, dz);
    // The footprint is read only when the step leads somewhere, which spares the larger test for
    // steps that fail.
    return reached >= 0 && is_standable(store, cx + dx, cz + dz, reached) ? reached : -1;
}

bool near_rise(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer) {
    Layer* here = store.layer_at(cx, cz, layer);
    return here != nullptr && layer_near_rise(store, here, cx, cz);
}

bool is_outside(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer) {
    Layer* l = store.layer_at(cx, cz, layer);
    return l != nullptr && layer_outside(store, l, cx, cz);
}

bool outside_at(TileStore& store, const Point& p) {
    const std::int32_t cx = cell_of(p.x);
    const std::int32_t cz = cell_of(p.z);
    // The point is matched to the layer nearest its height; a cell with no layer counts as not
    // outside.
    const std::int32_t layer = store.nearest_layer(cx, cz, p.y);
    return layer >= 0 && is_outside(store, cx, cz, layer);
}

namespace {

// The walk of a straight line over the cells it crosses; the layer reached in
// B's cell, or -1 when a move fails or the walk does not get there.
std::int32_t line_walk(TileStore& store, const Point& a, const Point& b, std::int32_t start_layer) {
    std::int32_t cx = cell_of(a.x);
    std::int32_t cz = cell_of(a.z);
    const std::int32_t bx = cell_of(b.x);
    const std::int32_t bz = cell_of(b.z);
    std::int32_t layer = start_layer;
    const float ddx = b.x - a.x;
    const float ddz = b.z - a.z;
    // A zero difference also gives -1, but that axis is not stepped along, because its crossing
    // stays at 1e30.
    const std::int32_t sx = ddx > 0 ? 1 : -1;
    const std::int32_t sz = ddz > 0 ? 1 : -1;
    float tx = 1e30f;
    float tz = 1e30f;
    // Crossings are measured as fractions of the line. With cells of 4 units and a line from x = 1
    // to x = 9, the first boundary comes at 3 / 8 = 0.375 and the next ones 0.5 apart.
    const float step_x = ddx != 0 ? kCellSize / std::fabs(ddx) : 1e30f;
    const float step_z = ddz != 0 ? kCellSize / std::fabs(ddz) : 1e30f;
    if (ddx != 0) {
        const float boundary =
            sx > 0 ? static_cast<float>(cx + 1) * kCellSize : static_cast<float>(cx) * kCellSize;
        tx = std::fabs(boundary - a.x) / std::fabs(ddx);
    }
    if (ddz != 0) {
        const float boundary =
            sz > 0 ? static_cast<float>(cz + 1) * kCellSize : static_cast<float>(cz) * kCellSize;
        tz = std::fabs(boundary - a.z) / std::fabs(ddz);
    }
    // The limit on moves ends a walk that misses b's cell through rounding; the test after the
    // loop then reports failure.
    for (std::int32_t moves = 0; moves < 4096 && (cx != bx || cz != bz); ++moves) {
        std::int32_t next;
        // The nearer boundary is crossed first. On a tie z goes first and x follows, so a line
        // through a corner is walked as two axis steps.
        if (tx < tz) {
            next = try_step(store, cx, cz, layer, sx, 0);
            cx += sx;
            tx += step_x;
        } else {
            next = try_step(store, cx, cz, layer, 0, sz);
            cz += sz;
            tz += step_z;
        }
        if (next < 0) return -1;
        layer = next;
    }
    if (cx != bx || cz != bz) return -1;
    return layer;
}

}  // namespace

bool walkable_line(TileStore& store, const Point& a, const Point& b) {
    const std::int32_t cx = cell_of(a.x);
    const std::int32_t cz = cell_of(a.z);
    const std::int32_t layer = store.nearest_layer(cx, cz, a.y);
    if (layer < 0 || !is_standable(store, cx, cz, layer)) return false;
    const std::int32_t reached = line_walk(store, a, b, layer);
    // Arriving in b's cell is not enough: a walk that ends on the floor below a bridge fails when
    // b lies on the bridge.
    return reached >= 0 && reached == store.nearest_layer(cell_of(b.x), cell_of(b.z), b.y);
}

bool nearest_standable(TileStore& store, std::int32_t cx, std::int32_t cz, float y, CellLayer& out) {
    for (std::int32_t r = 0; r <= kRings; ++r) {
        for (std::int32_t dz = -r; dz <= r; ++dz) {
            for (std::int32_t dx = -r; dx <= r; ++dx) {
                // Cells inside the ring were tried at a smaller r. The result is the first hit in
                // row order on the smallest ring, not the nearest by straight distance.
                if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
                const std::int32_t layer = store.nearest_layer(cx + dx, cz + dz, y);
                if (layer < 0 || !is_standable(store, cx + dx, cz + dz, layer)) continue;
                // Standing is not enough, since the nearest layer may belong to another floor. The
                // lookup is not null because is_standable has just read this layer.
                if (std::fabs(store.layer_at(cx + dx, cz + dz, layer)->height - y) >= kOverhead) continue;
                out = {cx + dx, cz + dz, layer};
                return true;
            }
        }
    }
    return false;
}

void Search::start(const Point& a, const Point& b, bool avoid) {
    *this = Search{};
    active = 1;
    avoid_outside = avoid ? 1 : 0;
    start_point = a;
    goal_point = b;
}

std::size_t Search::held_bytes() const {
    // Capacity is counted rather than size, since that is the memory actually held.
    return cost.capacity() * sizeof(float) + parent.capacity() * sizeof(std::int32_t) +
           open.capacity() * sizeof(std::pair<float, std::int32_t>) + node_state.capacity();
}

std::int32_t Search::end(std::int32_t result) {
    // The ends, the stage and found_cost are kept; only the working arrays go. The result is
    // handed back so that callers can end and return in one statement.
    active = 0;
    expanding = 0;
    // Differs from the old game: the arrays are given back when a search
    // ends, so idle followers hold no window's worth of memory.
    decltype(cost)().swap(cost);
    decltype(parent)().swap(parent);
    std::vector<std::pair<float, std::int32_t>>().swap(open);
    std::vector<std::uint8_t>().swap(node_state);
    return result;
}

std::int32_t Search::node_of(std::int32_t cx, std::int32_t cz, std::int32_t layer) const {
    // Nodes run row by row, with a cell's layers side by side. With width 100 and 3 layers, row 2,
    // column 5, layer 1 is 205 * 3 + 1 = 616. The number holds only for the current window, as x0,
    // z0 and width change with the stage.
    return ((cz - z0) * width + (cx - x0)) * kLayers + layer;
}

float Search::heuristic(std::int32_t node) const {
    const std::int32_t cell = node / kLayers;
    return heuristic_at(x0 + cell % width, z0 + cell / width);
}

float Search::heuristic_at(std::int32_t cx, std::int32_t cz) const {
    const std::int32_t dx = std::abs(cx - to.cx);
    const std::int32_t dz = std::abs(cz - to.cz);
    // The cost of the shortest unhindered route: for 5 by 2 cells, 3 axis steps (12) and 2
    // diagonal ones (11.31) make 23.31. Step costs are not below their base cost, so this does not
    // overestimate.
    return 4.0f * (static_cast<float>(std::max(dx, dz)) + kOctile * static_cast<float>(std::min(dx, dz)));
}

// A node is reached from up to eight neighbours: its footprint is read once a
// call. Nothing the search does in a call changes what the footprint reads
// (it sets only the outside and rise marks, and completes promised cells
// before they are read); between calls the tiles may change, so each call
// starts afresh.
bool Search::standable_node(TileStore& store, std::int32_t node, std::int32_t cx, std::int32_t cz,
                            std::int32_t layer) {
    std::uint8_t& known = node_state[static_cast<std::size_t>(node)];
    // A fresh byte carries mark 0, which no call uses, so it cannot pass for an answer.
    if (((known >> 1) & 63) == standable_mark) return (known & 1) != 0;
    const bool answer = is_standable(store, cx, cz, layer);
    // The reached bit must survive, or the node's cost would read as 1e30 again. A standing,
    // reached node under mark 5 becomes 0x80 + 10 + 1 = 0x8B.
    known = static_cast<std::uint8_t>((known & kReached) | standable_mark << 1 | (answer ? 1 : 0));
    return answer;
}

std::int32_t Search::step(TileStore& store, std::int32_t& budget, std::vector<Point>& out) {
    // Emptied on every call, so out holds points only when the result is kFound.
    out.clear();
    if (!prepared) {
        resets_seen = store.resets;
        start_cx = cell_of(start_point.x);
        start_cz = cell_of(start_point.z);
        goal_cx = cell_of(goal_point.x);
        goal_cz = cell_of(goal_point.z);
        auto request_ends = [&] {
            store.request_area(start_cx - 8, start_cz - 8, start_cx + 8, start_cz + 8);
            store.request_area(goal_cx - 8, goal_cz - 8, goal_cx + 8, goal_cz + 8);
        };
        // Without a tile under both ends nothing can be judged yet, so the ground round them is
        // asked for and the caller has to start again later.
        if (store.layer_at(start_cx, start_cz, 0) == nullptr ||
            store.layer_at(goal_cx, goal_cz, 0) == nullptr) {
            request_ends();
            return end(kNotNow);
        }
        if (!nearest_standable(store, start_cx, start_cz, start_point.y, from) ||
            !nearest_standable(store, goal_cx, goal_cz, goal_point.y, to)) {
            request_ends();
            // Tiles still waiting to be built may yet offer a footing, so "no path" is given only
            // when the queue is empty.
            return end(store.build_queue.empty() ? kNoPath : kNotNow);
        }
        avoid_outside = outside_at(store, goal_point) ? 0 : 1;
        prepared = 1;
    } else if (store.resets != resets_seen) {
        // The costs gathered so far came from tiles as they were before the reset, so the search
        // is dropped rather than resumed.
        return end(kNotNow);
    }
    // A fresh mark for this call's footprint answers; after 63 calls the
    // marks are cleared and begin again.
    if (++standable_mark > 63) {
        // Without this, an answer left from the previous round under the same mark would be taken
        // for one from this call.
        for (std::uint8_t& state : node_state) state = static_cast<std::uint8_t>(state & kReached);
        standable_mark = 1;
    }

    // Each pass opens a window or resumes the one under way, and expanding tells which. A stage
    // that does not reach the goal moves on to the next.
    for (;;) {
        if (!expanding) {
            if (stage > 2) return end(kNoPath);
            const std::int32_t margin = kMargins[stage];
            // With ends at columns 10 and 50 and a margin of 64, x runs from -54 to 114 and width
            // is 169, both ends included. from and to lie at most 8 cells from the ends, so they
            // fall inside even the smallest window.
            x0 = std::min(start_cx, goal_cx) - margin;
            x1 = std::max(start_cx, goal_cx) + margin;
            z0 = std::min(start_cz, goal_cz) - margin;
            z1 = std::max(start_cz, goal_cz) + margin;
            width = x1 - x0 + 1;
            const std::size_t nodes =
                static_cast<std::size_t>(z1 - z0 + 1) * static_cast<std::size_t>(width) * kLayers;
            // Tested before the arrays are sized. Later stages are only wider, so there is no
            // point in trying them.
            if (nodes > kMaxWindowNodes) {
                // Every refused window is counted, but only the first prints the message.
                if (cap_reports()++ == 0) {
                    std::fprintf(stderr, "kv3: %s\n",
                                 "path search: a route too long for its window is refused");
                }
                return end(kNoPath);
            }
            // All tiles of the window must be available before the stage begins. If one is not,
            // the whole window is requested and the search ends.
            for (std::int32_t tz = tile_of(z0); tz <= tile_of(z1); ++tz) {
                for (std::int32_t tx = tile_of(x0); tx <= tile_of(x1); ++tx) {
                    if (!store.tile_available(tx, tz)) {
                        store.request_area(x0, z0, x1, z1);
                        return end(kNotNow);
                    }
                }
            }
            // Emptied first, so a wider window copies nothing over.
            cost.clear();
            cost.resize(nodes);
            parent.clear();
            parent.resize(nodes);
            node_state.assign(nodes, 0);
            open.clear();
            const std::int32_t start_node = node_of(from.cx, from.cz, from.layer);
            cost[static_cast<std::size_t>(start_node)] = 0;
            // The -1 ends the walk back along the parents in finish_path.
            parent[static_cast<std::size_t>(start_node)] = -1;
            node_state[static_cast<std::size_t>(start_node)] = kReached;
            // A single entry is already a valid heap.
            open.emplace_back(heuristic(start_node), start_node);
            expansions = 0;
            expanding = 1;
        }
        const std::int32_t goal_node = node_of(to.cx, to.cz, to.layer);
        while (!open.empty() && expansions <= kStageExpansions - 1) {
            // Checked before the pop, so a paused search leaves its heap whole and carries on with
            // the same node.
            if (budget < 1) return kOutOfBudget;
            std::pop_heap(open.begin(), open.end(), lower_priority);
            const auto [f, node] = open.back();
            open.pop_back();
            const std::int32_t cell = node / kLayers;
            const std::int32_t layer = node % kLayers;
            const std::int32_t cx = x0 + cell % width;
            const std::int32_t cz = z0 + cell / width;
            const float node_cost = cost[static_cast<std::size_t>(node)];
            // A bettered node is pushed again and its old entry stays in the heap. An entry pushed
            // at cost 20 whose node has since dropped to 16 is skipped here, and uses up no
            // budget.
            if (f - heuristic_at(cx, cz) > node_cost + kStale) continue;
            // The goal is accepted when it leaves the heap, not when first reached, since a
            // cheaper way could still turn up until then. If a layer of the chain can no longer be
            // read, the answer is kNotNow.
            if (node == goal_node) return finish_path(store, out) ? end(kFound) : end(kNotNow);
            ++expansions;
            --budget;
            // Where the cells round this one lie in complete tiles, its
            // steps read them in place.
            Cell* around[9];
            const bool in_place = cells_around(store, cx, cz, around);
            for (std::int32_t dz = -1; dz <= 1; ++dz) {
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dz == 0) continue;
                    const std::int32_t nx = cx + dx;
                    const std::int32_t nz = cz + dz;
                    // Beyond the window's edge a node number would fall into a neighbouring row.
                    if (nx < x0 || nx > x1 || nz < z0 || nz > z1) continue;
                    // Every factor of a step's cost is at least 1, so a node
                    // already reached for no more than this step's base cost
                    // cannot be bettered: it is left before its footprint and
                    // its marks are read (as a plain search skips a closed node).
                    const float base_cost = (dx != 0 && dz != 0) ? kDiagonalCost : kAxisCost;
                    const float bound = node_cost + base_cost;
                    // Layer 0 of the neighbouring cell. With width 169 and 3 layers, dx -1 and dz
                    // 1 lie (169 - 1) * 3 = 504 nodes further on.
                    const std::int32_t cell_node = node - layer + (dz * width + dx) * kLayers;
                    if (in_place) {
                        // A step reaches only a surface of the cell (a layer
                        // that is not empty): when each is settled so, the
                        // step itself need not be tried.
                        const Cell* target = around[(dz + 1) * 3 + dx + 1];
                        bool open_layer = false;
                        for (std::int32_t i = 0; i < kLayers && !open_layer; ++i)
                            open_layer =
                                (target->layers[i].flags & kEmpty) == 0 && cost_of(cell_node + i) > bound;
                        if (!open_layer) continue;
                    }
                    const std::int32_t n = in_place ? step_reach_in(around, layer, dx, dz)
                                                    : step_reach(store, cx, cz, layer, dx, dz);
                    if (n < 0) continue;
                    const std::int32_t neighbour = cell_node + n;
                    // The test above covered the whole cell; now that the layer is known, it is
                    // made for that layer alone.
                    if (cost_of(neighbour) <= bound) continue;
                    if (!standable_node(store, neighbour, nx, nz, n)) continue;
                    Layer* next =
                        in_place ? &around[(dz + 1) * 3 + dx + 1]->layers[n] : store.layer_at(nx, nz, n);
                    float step_cost = base_cost;
                    if (next->depth > 1.2f) {
                        // The factor rises from 1 at depth 1.2 to 1 / 0.7 at 12, where the
                        // constant takes over without a jump. At 6.6 it is 1 / 0.85, about 1.18.
                        step_cost *= next->depth >= 12.0f
                                         ? 1.4285715f
                                         : 1.0f / (1.0f - 0.3f * (next->depth - 1.2f) / 10.8f);
                    }
                    if ((next->flags & kNearObstacle) != 0) step_cost *= 8.0f;
                    // Both marks are nearly always tested already.
                    const std::uint16_t marks = next->flags;
                    // The factors multiply: an axis step onto a layer both outside and near a rise
                    // costs 4 * 20 * 3 = 240.
                    if (avoid_outside && ((marks & kOutsideTested) != 0 ? (marks & kOutside) != 0
                                                                        : layer_outside(store, next, nx, nz)))
                        step_cost *= 20.0f;
                    if ((marks & kRiseTested) != 0 ? (marks & kNearRise) != 0
                                                   : layer_near_rise(store, next, nx, nz))
                        step_cost *= 3.0f;
                    const float total = node_cost + step_cost;
                    if (cost_of(neighbour) > total) {
                        cost[static_cast<std::size_t>(neighbour)] = total;
                        parent[static_cast<std::size_t>(neighbour)] = node;
                        // Set along with the cost and parent, which are meaningless until this bit
                        // is there.
                        node_state[static_cast<std::size_t>(neighbour)] |= kReached;
                        open.emplace_back(total + heuristic_at(nx, nz), neighbour);
                        std::push_heap(open.begin(), open.end(), lower_priority);
                    }
                }
            }
        }
        // The heap ran dry or the stage used up its expansions. The next stage starts from nothing
        // in a wider window.
        expanding = 0;
        ++stage;
    }
}

bool Search::hop_passes(TileStore& store, const Point& a, const Point& p) const {
    const std::int32_t ax = cell_of(a.x);
    const std::int32_t az = cell_of(a.z);
    const std::int32_t layer = store.nearest_layer(ax, az, a.y);
    if (layer < 0 || !is_standable(store, ax, az, layer)) return false;
    // The same demands as walkable_line, with the layer reached having to be the one nearest p.
    const std::int32_t reached = line_walk(store, a, p, layer);
    if (reached < 0 || reached != store.nearest_layer(cell_of(p.x), cell_of(p.z), p.y)) return false;
    auto bad = [&](const Point& q) {
        const std::int32_t qx = cell_of(q.x);
        const std::int32_t qz = cell_of(q.z);
        const std::int32_t l = store.nearest_layer(qx, qz, q.y);
        // A sample with no layer below or above it is not held against the hop.
        if (l < 0) return false;
        return (avoid_outside && is_outside(store, qx, qz, l)) || near_rise(store, qx, qz, l);
    };
    // When both ends are on bad ground, crossing more of it is accepted.
    if (bad(a) && bad(p)) return true;
    const float dx = p.x - a.x;
    const float dz = p.z - a.z;
    // Samples lie at most about 4 units apart: a hop of 10 units gives n = 3 and tests at 1/3, 2/3
    // and the end. The start is not sampled, so a hop may leave bad ground but not end on it.
    const std::int32_t n = static_cast<std::int32_t>(std::floor(std::sqrt(dx * dx + dz * dz) / 4.0f)) + 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        if (bad({a.x + (p.x - a.x) * t, a.y + (p.y - a.y) * t, a.z + (p.z - a.z) * t})) return false;
    }
    return true;
}

bool Search::finish_path(TileStore& store, std::vector<Point>& out) {
    active = 0;
    expanding = 0;
    std::vector<Point> chain;
    for (std::int32_t node = node_of(to.cx, to.cz, to.layer); node >= 0;
         node = parent[static_cast<std::size_t>(node)]) {
        const std::int32_t cell = node / kLayers;
        const std::int32_t cx = x0 + cell % width;
        const std::int32_t cz = z0 + cell / width;
        const Layer* l = store.layer_at(cx, cz, node % kLayers);
        // Returned before anything is written to out, so a failed finish leaves it empty.
        if (l == nullptr) return false;
        chain.push_back({cell_centre(cx), l->height, cell_centre(cz)});
    }
    // Read here because the arrays are freed when the search ends. It is the cost of the cell
    // chain, not of the shortened route.
    found_cost = cost[static_cast<std::size_t>(node_of(to.cx, to.cz, to.layer))];
    std::reverse(chain.begin(), chain.end());
    const std::int32_t count = static_cast<std::int32_t>(chain.size());
    // The first hop is measured from the real start point rather than from the centre of its cell.
    Point anchor = start_point;
    for (std::int32_t i = 0; i + 1 < count;) {
        std::int32_t j = i + 1;
        // The farthest cell is tried first. The next cell in the chain needs no test, as the
        // search itself stepped there, and taking it at worst keeps the loop moving forward.
        for (std::int32_t k = std::min(i + kLookAhead, count - 1); k >= i + 2; --k) {
            if (hop_passes(store, anchor, chain[static_cast<std::size_t>(k)])) {
                j = k;
                break;
            }
        }
        out.push_back(chain[static_cast<std::size_t>(j)]);
        anchor = chain[static_cast<std::size_t>(j)];
        i = j;
    }
    // When both ends share one node the loop does not run, and that cell becomes the only
    // waypoint.
    if (out.empty()) out.push_back(chain.back());
    const std::int32_t gx = cell_of(goal_point.x);
    const std::int32_t gz = cell_of(goal_point.z);
    const std::int32_t gl = store.nearest_layer(gx, gz, goal_point.y);
    // The route ends exactly at the goal if its own cell can be stood in; otherwise it stops at
    // the standable cell found near it.
    if (gl >= 0 && is_standable(store, gx, gz, gl)) out.back() = goal_point;
    return true;
}

std::int32_t find_path(TileStore& store, const Point& from, const Point& to, std::vector<Point>& out) {
    Search search;
    search.start(from, to, true);
    // Three stages of 250000 expansions stay far below this, so one call of step runs the search
    // to its end and kOutOfBudget does not occur.
    std::int32_t budget = 1 << 30;
    return search.step(store, budget, out);
}

}  // namespace korv3::ai::nav
