/*
 * Files nodes into the cells of a flat grid by their boxes and keeps the cells' height ranges and
 * bounding spheres current. A node that fits one cell is listed there, otherwise in the world's
 * plain child list, and cell_x and cell_z on the node record which, so removal and refiling depend
 * on them. Changes only queue a cell or raise a flag; world_update later recomputes the queued
 * cells and sends the fog values. Origin and extents must be set before the partition, since cells
 * store absolute corners. Lights and sounds have lists of their own, linked both ways.
 */
#include "draxel/qclass/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qvideo/fog.h"

namespace qcls {

namespace {

constexpr char kSrcWorld[] = "qClass\\cls_world";

template <typename T>
void append(T**& array, std::int32_t count, T* item) {
    // Grows by exactly one on each call, so the array never has spare room to rely on. The caller
    // raises its own count afterwards. An empty list may be null: the copy is skipped and delete[]
    // accepts null.
    T** grown = new T*[static_cast<std::size_t>(count) + 1];
    if (count > 0) std::memcpy(grown, array, sizeof(T*) * static_cast<std::size_t>(count));
    grown[count] = item;
    delete[] array;
    array = grown;
}

template <typename T>
std::int32_t find(T* const* array, std::int32_t count, const T* item) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (array[i] == item) return i;
    }
    return -1;
}

template <typename T>
void remove_at(T** array, std::int32_t count, std::int32_t at) {
    // Closes the gap and keeps the order. Lowering the count is left to the caller; until then the
    // last slot still holds its old pointer.
    for (std::int32_t k = at + 1; k < count; ++k) array[k - 1] = array[k];
}

void add_parent(Node* node, Node* world) {
    append(node->parents, node->parent_count, world);
    node->parent_count += 1;
    // With two parents there is no single path to a root, so the tree is marked not valid and a
    // to-world matrix is no longer kept for the node.
    if (node->parent_count > 1) node_set_tree_valid(node, 0);
}

void mark_cell_changed(Node* world, WorldData* w, Cell* cell) {
    // The flag value 1 marks a cell already in the changed list, so a cell touched many times
    // between updates is queued once. world_update clears it.
    if (!(cell->flags & 1)) {
        if (w->changed_count >= w->changed_capacity) {
            Cell** grown = new Cell*[static_cast<std::size_t>(w->changed_count) + 1];
            if (w->changed_count > 0)
                std::memcpy(grown, w->changed, sizeof(Cell*) * static_cast<std::size_t>(w->changed_count));
            delete[] w->changed;
            w->changed = grown;
            w->changed_capacity = w->changed_count + 1;
        }
        w->changed[w->changed_count++] = cell;
        cell->flags |= 1;
    }
    // Raised even for a cell already queued: a lone world returns early from world_update when no
    // change flag is set, and the mark on the node is what gets that update asked for.
    w->change_flags |= kWorldCellsChanged;
    node_mark_update_back(world);
}

// The node's box in the world's space, with bbox_node; else the whole area.
void placed_box(Node* node, WorldData* w, float* box) {
    if (node->flags & kBboxNode) {
        if (const qmath::Matrix43* own = node_own_matrix(node)) {
            qmath::box_transform(*own, node->node_bbox, box);
        } else {
            std::memcpy(box, node->node_bbox, sizeof node->node_bbox);
        }
        return;
    }
    // Without a box the whole area stands in. z is sorted because the area may run from the origin
    // toward smaller z. An area much larger than one cell fails the fit test, so such a node goes
    // to the child list.
    box[0] = w->origin[0];
    box[3] = w->far_corner[0];
    box[2] = std::min(w->origin[1], w->far_corner[1]);
    box[5] = std::max(w->origin[1], w->far_corner[1]);
    box[1] = box[4] = 0.0f;
}

void cell_of_placed_box(Node* world, Node* node, const float* box, std::int32_t* column, std::int32_t* row) {
    *column = *row = -1;
    // A landmark gets -1, -1 whatever its box, which keeps it in the child list.
    if (node->flags & kLandmark) return;
    // world_cell_of_box wants x min, x max, z min, z max, a different order from the six-value
    // boxes.
    const float flat[4] = {box[0], box[3], box[2], box[5]};
    world_cell_of_box(world, column, flat, row);
}

void apply_fog(WorldData* w) {
    // Fog types 1 and 2 turn the switch on and every other type turns it off.
    if (w->change_flags & kWorldFogState) qvid::set_fog_switch(w->fog_type == 1 || w->fog_type == 2 ? 1 : 0);
    bool any = false;
    if (w->change_flags & kWorldFogColour) {
        qvid::set_colour_record(w->fog_colour[0], w->fog_colour[1], w->fog_colour[2]);
        qvid::set_fog_colour(w->fog_colour[0], w->fog_colour[1], w->fog_colour[2]);
        any = true;
    }
    if (w->change_flags & kWorldFogRange) {
        qvid::set_fog_near(w->fog_range[0]);
        qvid::set_fog_far(w->fog_range[1]);
        any = true;
    }
    if (w->change_flags & kWorldFogAltitude) {
        qvid::set_fog_top(w->fog_altitude[0]);
        qvid::set_fog_bottom(w->fog_altitude[1]);
        any = true;
    }
    // Runs once, after all changed values are in. A change of the switch alone does not trigger
    // it.
    if (any) qvid::reapply_fog_colour();
}

std::int32_t wrap_one(std::int32_t v, std::int32_t count, std::int32_t period, std::int32_t restart,
                      bool* outside) {
    // Inside indices pass through. Below zero the first period cells repeat: with period 4, -1
    // gives 3, -4 gives 0 and -5 gives 3. Past the end, period cells repeat from restart: with 10
    // cells, period 4 and restart 6, 10 gives 6, 13 gives 9 and 14 gives 6. A period of zero or
    // less becomes 1, so the remainder never divides by zero.
    if (v >= 0 && v < count) return v;
    *outside = true;
    if (period <= 0) period = 1;
    if (v < 0) return period - ((-v - 1) % period) - 1;
    return ((v - count) % period) + restart;
}

}  // namespace

WorldData* world_data(Node* node) {
    return node ? static_cast<WorldData*>(node->class_data) : nullptr;
}

// The grid is indexed row first. Anything out of range, including the -1 of a node in the child
// list, gives null, so callers test the pointer and not the indices.
Cell* world_cell(WorldData* w, std::int32_t column, std::int32_t row) {
    if (w == nullptr || w->grid == nullptr || column < 0 || row < 0 || column >= w->columns || row >= w->rows)
        return nullptr;
    return &w->grid[row][column];
}

Node* world_create() {
    Node* node = node_alloc();
    node->class_type = kClassWorld;
    auto* w = new WorldData{};
    w->ones[0] = w->ones[1] = w->ones[2] = 1.0f;
    // The fog state starts as pending, so the first world_update sends the switch.
    w->change_flags = kWorldFogState;
    w->max_dec_features = 16;
    w->wrap_period[0] = w->wrap_period[1] = 1;
    node->class_data = w;
    list_push_front(kListWorld, node);
    return node;
}

int world_set_origin(Node* world, float x, float z) {
    WorldData* w = world_data(world);
    // far_corner is derived from origin and size and must follow either one. Existing cells are
    // not moved: their corners were computed from the origin at the time of the partition.
    w->origin[0] = x;
    w->origin[1] = z;
    w->far_corner[0] = w->origin[0] + w->size[0];
    w->far_corner[1] = w->origin[1] + w->size[1];
    return 0;
}

int world_set_extents(Node* world, float width, float height) {
    WorldData* w = world_data(world);
    w->size[0] = width;
    w->size[1] = height;
    w->far_corner[0] = w->origin[0] + w->size[0];
    w->far_corner[1] = w->origin[1] + w->size[1];
    return 0;
}

int world_set_partition(Node* world, float cw, float ch) {
    // The old grid goes first, while columns and rows still describe it. The release also zeroes
    // the cell size, so the new size can only be stored after it.
    world_release_grid(world);
    WorldData* w = world_data(world);
    w->cell_size[0] = cw;
    w->cell_size[1] = ch;
    // The minus makes the z tolerance positive for a negative ch, which is what the tests in
    // world_cell_of_box expect: cells of 100 by -100 give 12.5 on both axes.
    w->tolerance[0] = 0.125f * cw;
    w->tolerance[1] = -0.125f * ch;
    w->half_cell[0] = 0.5f * cw;
    w->half_cell[1] = 0.5f * ch;
    w->inverse_cell[0] = 1.0f / cw;
    w->inverse_cell[1] = 1.0f / ch;
    w->radius_word = -0.5f * qmath::fast_sqrt(cw * cw + ch * ch);
    // Columns: whole cells, plus one when the area reaches past them.
    auto count = [](float extent, float cell) {
        // The negated comparison also turns away a quotient that is not a number. A width of 250
        // with cells of 100 gives 2 whole cells, and 200 < 250 adds a third. When both values are
        // negative the same test adds none: -250 by -100 gives 2.
        const float q = extent / cell;
        if (!(q >= 0.0f) || q > 1.0e6f) return 0;
        std::int32_t n = static_cast<std::int32_t>(q);
        if (static_cast<float>(n) * cell < extent && static_cast<float>(n) < q) n += 1;
        return n;
    };
    w->columns = count(w->size[0], cw);
    w->rows = count(w->size[1], ch);
    // A grid needs cells in both directions. Zeroed counts make every lookup miss, so nodes then
    // go to the child list.
    if (w->columns <= 0 || w->rows <= 0) {
        w->columns = w->rows = 0;
        return 0;
    }
    w->grid = new Cell*[static_cast<std::size_t>(w->rows)];
    for (std::int32_t r = 0; r < w->rows; ++r) {
        w->grid[r] = new Cell[static_cast<std::size_t>(w->columns)]{};
        for (std::int32_t c = 0; c < w->columns; ++c) {
            Cell& cell = w->grid[r][c];
            // The cell starts with its height range counted as set, until world_cell_bounds first
            // clears the bit and measures again.
            cell.flags = 0x100;
            cell.visibility = -1;
            cell.corner[0] = w->origin[0] + static_cast<float>(c) * cw;
            cell.corner[1] = w->origin[1] + static_cast<float>(r) * ch;
            cell.box_min[0] = cell.corner[0];
            cell.box_max[0] = cell.corner[0] + cw;
            // A row reaches from its corner by ch, so with a negative ch the far edge is the
            // minimum: row 0 from z 0 with -100 spans -100 to 0.
            cell.box_min[2] = cell.corner[1] + ch;
            cell.box_max[2] = cell.corner[1];
            box_sphere(cell.box_min, cell.box_max, cell.centre, &cell.radius);
        }
    }
    return 0;
}

int world_release_grid(Node* world) {
    WorldData* w = world_data(world);
    // For a borrowed grid only the cells' node lists are freed; the rows and the row table are
    // left alone. Filed nodes are not unlinked here: world_unfile_cells does that and needs the
    // grid still in place.
    if (w->grid != nullptr) {
        for (std::int32_t r = 0; r < w->rows; ++r) {
            if (w->grid[r] == nullptr) continue;
            for (std::int32_t c = 0; c < w->columns; ++c) {
                delete[] w->grid[r][c].nodes;
                w->grid[r][c].nodes = nullptr;
            }
            if (!w->grid_borrowed) delete[] w->grid[r];
        }
        if (!w->grid_borrowed) delete[] w->grid;
    }
    w->grid = nullptr;
    // The changed list points into the grid.
    w->changed_count = 0;
    w->cell_size[0] = w->cell_size[1] = 0.0f;
    w->columns = w->rows = 0;
    return 0;
}

int world_add_child(Node* world, Node* node) {
    WorldData* w = world_data(world);
    float box[6];
    // The cell is chosen from the node's box and matrix as they stand now. Later moves arrive
    // through world_refile.
    placed_box(node, w, box);
    std::int32_t column, row;
    cell_of_placed_box(world, node, box, &column, &row);
    return world_file_node(world, node, column, row);
}

void world_cell_of_box(Node* world, std::int32_t* column, const float* box, std::int32_t* row) {
    *column = *row = -1;
    WorldData* w = world_data(world);
    if (w->columns <= 0 || w->rows <= 0) return;
    const float tx = w->tolerance[0], tz = w->tolerance[1];
    // The whole box must lie in the area, give or take the tolerance. z runs from the origin
    // toward smaller values, so its two tests are mirrored. The negated form also rejects
    // coordinates that are not numbers.
    if (!(box[0] >= w->origin[0] - tx && box[1] < w->far_corner[0] + tx && box[3] <= w->origin[1] + tz &&
          box[2] > w->far_corner[1] - tz))
        return;
    // The centre picks the candidate cell, and the whole box must then fit it. From origin 0 with
    // cells of 100, x 95 to 125 has its centre at 110, column 1, and passes because the widened
    // edge is 87.5. x 80 to 130 also picks column 1 but starts before 87.5, so the result stays
    // -1.
    const float fc = ((box[0] + box[1]) / 2.0f - w->origin[0]) * w->inverse_cell[0];
    const float fr = ((box[2] + box[3]) / 2.0f - w->origin[1]) * w->inverse_cell[1];
    if (std::isnan(fc) || std::isnan(fr)) return;
    // Converting a float beyond the integer range is undefined in C++, so huge values are replaced
    // by an edge cell first. The clamp below then covers a centre in the tolerance strip just
    // outside the grid.
    std::int32_t c = fc >= 1.0e9f ? w->columns - 1 : fc <= -1.0e9f ? 0 : static_cast<std::int32_t>(fc);
    std::int32_t r = fr >= 1.0e9f ? w->rows - 1 : fr <= -1.0e9f ? 0 : static_cast<std::int32_t>(fr);
    c = std::clamp(c, 0, w->columns - 1);
    r = std::clamp(r, 0, w->rows - 1);
    const Cell& cell = w->grid[r][c];
    // The cell's x edges and z edges, each widened by the tolerance.
    const float x0 = cell.box_min[0] - tx, x1 = cell.box_max[0] + tx;
    const float z0 = cell.box_min[2] - tz, z1 = cell.box_max[2] + tz;
    if (box[0] >= x0 && box[1] <= x1 && box[2] >= z0 && box[3] <= z1) {
        *column = c;
        *row = r;
    }
}

int world_file_node(Node* world, Node* node, std::int32_t column, std::int32_t row) {
    WorldData* w = world_data(world);
    Cell* cell = world_cell(w, column, row);
    // A missing cell, as for -1, -1 or a world without a grid, and a cell marked kCellFull both
    // lead to the child list below. Filing thus finds a place for the node either way.
    if (cell != nullptr && cell->node_count != kCellFull) {
        append(cell->nodes, cell->node_count, node);
        cell->node_count += 1;
        node->cell_x = column;
        node->cell_z = row;
        add_parent(node, world);
        mark_cell_changed(world, w, cell);
        return 0;
    }
    append(world->children, world->child_count, node);
    world->child_count += 1;
    world->update_flags |= kChildrenChanged;
    // world_remove_child reads -1 in both as the sign for the child list, so the pair must always
    // match the list the node is in.
    node->cell_x = node->cell_z = -1;
    add_parent(node, world);
    return 0;
}

int world_remove_child(Node* world, Node* node) {
    if (node->cell_x == -1 && node->cell_z == -1) return node_unlink_child(world, node);
    WorldData* w = world_data(world);
    Cell* cell = world_cell(w, node->cell_x, node->cell_z);
    const std::int32_t at = cell ? find(cell->nodes, cell->node_count, node) : -1;
    // Nothing has been changed yet at this point, so a failed search leaves both nodes as they
    // were.
    if (at < 0) {
        qerr::reportf(512, kSrcWorld, 0, "ERROR deleting child node %s from parent node %s", node->name,
                      world->name);
        return 1;
    }
    remove_at(cell->nodes, cell->node_count, at);
    cell->node_count -= 1;
    node->cell_x = node->cell_z = -1;
    if (const std::int32_t p = find(node->parents, node->parent_count, world); p >= 0) {
        remove_at(node->parents, node->parent_count, p);
        node->parent_count -= 1;
    }
    // The cell's height range may have come from this node, so it has to be measured again.
    mark_cell_changed(world, w, cell);
    return 0;
}

void world_refile(Node* world, Node* node, const float* box) {
    std::int32_t column, row;
    cell_of_placed_box(world, node, box, &column, &row);
    // Removal comes first and filing follows only if it succeeded, so the node is never listed
    // twice. In an unchanged cell just the height may differ, so the cell is refreshed; a node
    // that stays in the child list needs nothing.
    if (column != node->cell_x || row != node->cell_z) {
        if (world_remove_child(world, node) == 0) world_file_node(world, node, column, row);
    } else if (column >= 0) {
        world_refresh_cell(world, column, row);
    }
}

int world_cell_wrap(Node* world, std::int32_t column, std::int32_t row, std::int32_t* out_column,
                    std::int32_t* out_row, std::int32_t* inside) {
    WorldData* w = world_data(world);
    // One flag serves both axes and is only ever raised, so inside is 1 just when neither index
    // had to wrap.
    bool outside = false;
    *out_column = wrap_one(column, w->columns, w->wrap_period[0], w->wrap_restart[0], &outside);
    *out_row = wrap_one(row, w->rows, w->wrap_period[1], w->wrap_restart[1], &outside);
    *inside = outside ? 0 : 1;
    return 0;
}

int world_cell_of_point(Node* world, std::int32_t* raw_column, float x, float z, std::int32_t* raw_row,
                        std::int32_t* column, std::int32_t* row, std::int32_t* inside) {
    WorldData* w = world_data(world);
    // Rounding down matters left of the origin: half a cell outside is -0.5, which must become -1.
    // A plain cast would give 0 and pass for inside.
    const float fc = std::floor((x - w->origin[0]) * w->inverse_cell[0]);
    const float fr = std::floor((z - w->origin[1]) * w->inverse_cell[1]);
    // Differs from the old game: a point far outside the grid (or no number)
    // converted out of range.
    *raw_column = std::isnan(fc) ? 0 : static_cast<std::int32_t>(std::clamp(fc, -1.0e9f, 1.0e9f));
    *raw_row = std::isnan(fr) ? 0 : static_cast<std::int32_t>(std::clamp(fr, -1.0e9f, 1.0e9f));
    return world_cell_wrap(world, *raw_column, *raw_row, column, row, inside);
}

int world_cell_clamped(Node* world, std::int32_t* column, float x, float z, std::int32_t* row) {
    WorldData* w = world_data(world);
    // Pulls the point at least 0.1 inside the area, so one far out lands in a border cell: in an
    // area 400 wide from 0 with cells of 100, x 500 becomes 399.9 and column 3. The inner max
    // keeps the upper bound from falling below the lower one in a very narrow area, which
    // std::clamp does not allow. z works the same way with its sides swapped.
    x = std::clamp(x, w->origin[0] + 0.1f, std::max(w->origin[0] + 0.1f, w->far_corner[0] - 0.1f));
    z = std::clamp(z, std::min(w->far_corner[1] + 0.1f, w->origin[1] - 0.1f), w->origin[1] - 0.1f);
    // std::clamp lets a value that is not a number through, and casting that is undefined, so it
    // becomes 0 first.
    auto convert = [](float v) {
        return std::isnan(v) ? 0 : static_cast<std::int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
    };
    *column = convert((x - w->origin[0]) * w->inverse_cell[0]);
    *row = convert((z - w->origin[1]) * w->inverse_cell[1]);
    return 0;
}

int world_refresh_cell(Node* world, std::int32_t column, std::int32_t row) {
    if (world == nullptr) {
        qerr::report(1024, kSrcWorld, 0, kNullNode);
        return 5;
    }
    WorldData* w = world_data(world);
    if (w == nullptr) {
        qerr::report(1024, kSrcWorld, 0, kNullData);
        return 5;
    }
    // A cell outside the grid is passed over and still counts as success.
    if (Cell* cell = world_cell(w, column, row)) mark_cell_changed(world, w, cell);
    return 0;
}

void node_height_range(Node* node, float* min_y, float* max_y) {
    // node_bbox is read without a test, so the caller has to check kBboxNode first.
    if (const qmath::Matrix43* own = node_own_matrix(node)) {
        float box[6];
        qmath::box_transform(*own, node->node_bbox, box);
        *min_y = box[1];
        *max_y = box[4];
    } else {
        *min_y = node->node_bbox[1];
        *max_y = node->node_bbox[4];
    }
}

namespace {

// Widens the cell's height range by lo .. hi; the first range sets it.
void widen_height(Cell* cell, float lo, float hi) {
    if (!(cell->flags & 0x100)) {
        cell->box_min[1] = lo;
        cell->box_max[1] = hi;
        cell->flags |= 0x100;
    } else {
        cell->box_min[1] = std::min(cell->box_min[1], lo);
        cell->box_max[1] = std::max(cell->box_max[1], hi);
    }
}

}  // namespace

int world_cell_bounds(WorldData* /*w*/, Cell* cell) {
    // Clearing the bit lets the first range found replace the old one, so a cell can shrink as
    // well as grow. An empty cell returns with the bit clear and its last box and sphere in place.
    cell->flags &= ~0x100;
    const std::int32_t placed = cell->placed != nullptr ? cell->placed_count : 0;
    if (cell->node_count <= 0 && placed <= 0) return 0;
    for (std::int16_t i = 0; i < cell->node_count; ++i) {
        Node* n = cell->nodes[i];
        if (n == nullptr || !(n->flags & kBboxNode)) continue;
        float lo, hi;
        node_height_range(n, &lo, &hi);
        widen_height(cell, lo, hi);
    }
    // The placed instances count only where no filed node gave a range.
    if (!(cell->flags & 0x100)) {
        for (std::int32_t i = 0; i < placed; ++i) {
            const PlacedInstance& p = cell->placed[i];
            if (p.node == nullptr || !(p.node->flags & kBboxNode)) continue;
            float box[6];
            qmath::box_transform(p.matrix, p.node->node_bbox, box);
            widen_height(cell, box[1], box[4]);
        }
    }
    // Just the heights have changed, as the x and z sides are fixed by the partition. With no
    // range found the old sphere stays.
    if (cell->flags & 0x100) box_sphere(cell->box_min, cell->box_max, cell->centre, &cell->radius);
    return 0;
}

namespace {

// The world lists the member and its class data; the member's data, when it
// has any, lists the world back.
template <typename Data>
void add_member(Node* world, Node* member, Node**& nodes, Data**& data, std::int32_t& count, Data* d) {
    // Both arrays grow together, with a null entry when the member has no data, so one index
    // serves both. The count is raised only after both calls because each of them needs the old
    // length.
    append(nodes, count, member);
    append(data, count, d);
    count += 1;
    if (d != nullptr) {
        append(d->worlds, d->world_count, world);
        d->world_count += 1;
    }
}

template <typename Data>
int remove_member(Node* world, Node* member, Node** nodes, Data** data, std::int32_t& count, Data* d,
                  const char* word, std::int32_t line_list, std::int32_t line_world) {
    // The world's side is undone first. If the link back is then missing, the member has already
    // left the world's lists although the result is 5.
    const std::int32_t at = find(nodes, count, member);
    if (at < 0) {
        report_old(5, kSrcWorld, line_list, " ERROR deleting %s; not found in world list.", word);
        return 5;
    }
    remove_at(nodes, count, at);
    remove_at(data, count, at);
    count -= 1;
    const std::int32_t back = d ? find(d->worlds, d->world_count, world) : -1;
    if (back < 0) {
        report_old(5, kSrcWorld, line_world, " ERROR deleting %s; world not found.", word);
        return 5;
    }
    remove_at(d->worlds, d->world_count, back);
    d->world_count -= 1;
    return 0;
}

// A world file's light or sound list may name a node of another class; its
// class data is then no light's or sound's, and is left alone: the member
// still leaves the world's list, and the removal reports the world as not
// found in it.
template <typename Data>
Data* member_data(Node* member, std::uint32_t class_type, Data* (*data_of)(Node*)) {
    return member != nullptr && member->class_type == class_type ? data_of(member) : nullptr;
}

}  // namespace

int world_add_light(Node* world, Node* light) {
    WorldData* w = world_data(world);
    add_member(world, light, w->lights, w->light_data, w->light_count, light_data(light));
    return 0;
}

int world_add_sound(Node* world, Node* sound) {
    WorldData* w = world_data(world);
    add_member(world, sound, w->sounds, w->sound_data, w->sound_count, sound_data(sound));
    return 0;
}

int world_remove_light(Node* world, Node* light) {
    WorldData* w = world_data(world);
    return remove_member(world, light, w->lights, w->light_data, w->light_count,
                         member_data(light, kClassLight, light_data), "light", 4780, 4819);
}

int world_remove_sound(Node* world, Node* sound) {
    WorldData* w = world_data(world);
    return remove_member(world, sound, w->sounds, w->sound_data, w->sound_count,
                         member_data(sound, kClassSound, sound_data), "sound", 5099, 5138);
}

int world_set_fog_state(Node* world, std::int32_t state) {
    // The fog setters only store the value and raise its bit; nothing reaches qvid before the next
    // world_update.
    WorldData* w = world_data(world);
    w->fog_type = state;
    w->change_flags |= kWorldFogState;
    return 0;
}

void world_set_fog_color(Node* world, float r, float g, float b) {
    WorldData* w = world_data(world);
    w->fog_colour[0] = r;
    w->fog_colour[1] = g;
    w->fog_colour[2] = b;
    w->change_flags |= kWorldFogColour;
}

void world_get_fog_color(Node* world, float* r, float* g, float* b) {
    WorldData* w = world_data(world);
    *r = w->fog_colour[0];
    *g = w->fog_colour[1];
    *b = w->fog_colour[2];
}

void world_set_fog_range(Node* world, float near_range, float far_range) {
    WorldData* w = world_data(world);
    w->fog_range[0] = near_range;
    w->fog_range[1] = far_range;
    w->change_flags |= kWorldFogRange;
}

void world_get_fog_range(Node* world, float* near_range, float* far_range) {
    WorldData* w = world_data(world);
    *near_range = w->fog_range[0];
    *far_range = w->fog_range[1];
}

void world_set_fog_altitude(Node* world, float bottom, float top) {
    WorldData* w = world_data(world);
    // Stored top first, the reverse of the parameter order. apply_fog and the getter read it that
    // way, so all three have to change together.
    w->fog_altitude[0] = top;
    w->fog_altitude[1] = bottom;
    w->change_flags |= kWorldFogAltitude;
}

void world_get_fog_altitude(Node* world, float* bottom, float* top) {
    WorldData* w = world_data(world);
    *top = w->fog_altitude[0];
    *bottom = w->fog_altitude[1];
}

int world_set_fog_density(Node* world, float density) {
    WorldData* w = world_data(world);
    w->fog_density = density;
    w->change_flags |= kWorldFogDensity;
    return 0;
}

int world_update(Node* world) {
    WorldData* w = world_data(world);
    if (w == nullptr) return 0;
    // A lone world with no change flag has nothing to do. The fog values in qvid are not kept for
    // each world, so with two or more worlds a fixed set of flags is raised and the early return
    // is never taken.
    if (list_count(kListWorld) < 2) {
        if (w->change_flags == 0) return 0;
    } else {
        w->change_flags |= 0x2F;
    }
    apply_fog(w);
    for (std::int32_t i = 0; i < w->changed_count; ++i) {
        world_cell_bounds(w, w->changed[i]);
        // The mark has to fall together with the list: a cell that kept it would never be queued
        // again and its heights would stop following its nodes.
        w->changed[i]->flags &= ~1;
    }
    w->changed_count = 0;
    w->change_flags = 0;
    return 0;
}

int world_delete(Node* world) {
    world_release_grid(world);
    WorldData* w = world_data(world);
    // The member arrays go only when no child, parent or model is left; pointers and counts are
    // then cleared so that nothing refers to freed memory. The lights and sounds are not unlinked
    // here, which is the work of world_release_members.
    if (world->child_count == 0 && world->parent_count == 0 && world->model == nullptr) {
        delete[] w->lights;
        delete[] w->light_data;
        delete[] w->sounds;
        delete[] w->sound_data;
        delete[] w->changed;
        w->lights = w->sounds = nullptr;
        w->light_data = nullptr;
        w->sound_data = nullptr;
        w->changed = nullptr;
        w->light_count = w->sound_count = w->changed_count = w->changed_capacity = 0;
    }
    return node_delete_plain(world);
}

int world_release_members(Node* world) {
    WorldData* w = world_data(world);
    if (w == nullptr) return 0;
    // Each removal shortens its list, or ends the release with its result.
    while (w->light_count > 0) {
        // The first entry is taken each time because the rest move down after a removal.
        if (int r = world_remove_light(world, w->lights[0]); r != 0) return r;
    }
    while (w->sound_count > 0) {
        if (int r = world_remove_sound(world, w->sounds[0]); r != 0) return r;
    }
    return 0;
}

int world_unfile_cells(Node* world) {
    WorldData* w = world_data(world);
    if (w == nullptr || w->grid == nullptr) return 0;
    for (std::int32_t row = 0; row < w->rows; ++row) {
        for (std::int32_t column = 0; column < w->columns; ++column) {
            // This is a reference, so the loop below sees node_count fall with each removal; a
            // copy would keep the old count. A cell marked kCellFull is passed over.
            const Cell& cell = w->grid[row][column];
            // Each removal shortens the cell, or ends the unfiling with its result.
            while (cell.node_count > 0 && cell.node_count != kCellFull) {
                if (int r = world_remove_child(world, cell.nodes[0]); r != 0) return r;
            }
        }
    }
    return 0;
}

void box_sphere(const float* min, const float* max, float* centre, float* radius) {
    float sum = 0.0f;
    // The centre is the midpoint and the radius half the diagonal: a box of 6 by 8 by 0 has halves
    // 3, 4 and 0, which gives a radius of about 5.
    for (int k = 0; k < 3; ++k) {
        const float half = (max[k] - min[k]) / 2.0f;
        centre[k] = min[k] + half;
        sum += half * half;
    }
    *radius = qmath::fast_sqrt(sum);
}

void release_world_data(Node* node) {
    // Unlike world_delete this frees the lists whatever they still hold. class_data must not be
    // null, and it still points at the freed block afterwards, so the caller must not read it
    // again. The grid goes first because releasing it needs the data.
    auto* w = static_cast<WorldData*>(node->class_data);
    world_release_grid(node);
    delete[] w->lights;
    delete[] w->light_data;
    delete[] w->sounds;
    delete[] w->sound_data;
    delete[] w->changed;
    delete w;
}

}  // namespace qcls
