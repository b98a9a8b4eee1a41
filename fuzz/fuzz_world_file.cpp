// Feeds arbitrary bytes to the world file reader: reads them as a mission's
// world into the node pool, material table and model pool, walks every node's
// tree and lists, asks each world a point, a segment and a proximity query
// across its grid (the segment cut to a few hundred cells), draws the world through its first camera with no
// 3D output (the drawing's work is bounded by what the file holds), then empties all three for the next
// input. The world is opened from memory through the game-file opener, so no run touches the disk.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"

namespace {

constexpr double kMostSegmentCells = 256;

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

// The game-file opener of this target: the world's name reads the current input.
std::FILE* memory_opener(const char* path, const char* mode) {
    if (mode == nullptr || mode[0] != 'r' || std::strcmp(path, "fuzz_world_file.qbd") != 0) return nullptr;
    if (g_size == 0) return nullptr;  // an empty buffer is no file a stream can stand on
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(g_data), g_size, "rb");
    // Only this one stream is open at a time: its buffer is kept, not
    // allocated (and filled by the sanitizer) again for every input.
    static char buffer[BUFSIZ];
    if (f != nullptr) std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    return f;
}

int visit(qcls::Node* node) {
    volatile std::uint32_t sink = node->flags;
    (void)sink;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    qutl::set_game_file_opener(&memory_opener);

    if (qcls::qbd_read("fuzz_world_file.qbd") == 0) {
        for (qcls::ListEntry* e = qcls::list_head(qcls::kListAll); e != nullptr; e = e->next) {
            qcls::Node* node = e->node;
            qcls::node_root(node);
            qcls::node_visit_tree(node, visit);
            for (std::int32_t i = 0; i < node->parent_count; ++i) visit(node->parents[i]);
        }
        for (qcls::ListEntry* e = qcls::list_head(qcls::kListWorld); e != nullptr; e = e->next) {
            qcls::WorldData* w = qcls::world_data(e->node);
            for (std::int32_t r = 0; r < w->rows; ++r) {
                for (std::int32_t c = 0; c < w->columns; ++c) {
                    qcls::Cell* cell = qcls::world_cell(w, c, r);
                    for (std::int16_t i = 0; i < cell->node_count; ++i) visit(cell->nodes[i]);
                }
            }
            qcls::world_update(e->node);
            // The queries read the grid, the cells' nodes and their models.
            const float x0 = w->origin[0], z0 = w->origin[1];
            const float x1 = w->far_corner[0], z1 = w->far_corner[1];
            const float mid[3] = {x0 / 2 + x1 / 2, 1000.0f, z0 / 2 + z1 / 2};
            static qcls::DiResults results;
            qcls::di_point(e->node, mid[0], mid[1], mid[2], &results);
            // The segment runs from the grid's first corner towards its far
            // one, cut to cross at most kMostSegmentCells cells: the walk
            // visits every cell it crosses, and a grid (or a wrapping world)
            // of millions of cells made one input take as long as thousands.
            // A span that is no finite number is walked as the file gives it.
            float to[3] = {x1, -50.0f, z1};
            const double cells = std::fabs((double(x1) - x0) * w->inverse_cell[0]) +
                                 std::fabs((double(z1) - z0) * w->inverse_cell[1]);
            if (std::isfinite(cells) && cells > kMostSegmentCells) {
                const double part = kMostSegmentCells / cells;
                to[0] = static_cast<float>(x0 + (double(x1) - x0) * part);
                to[2] = static_cast<float>(z0 + (double(z1) - z0) * part);
            }
            const float from[3] = {x0, 50.0f, z0};
            qcls::di_segment_nearest(e->node, from, to, &results);
            qcls::di_proximity(e->node, mid, w->cell_size[0], nullptr, 1, 1, &results);
            qmath::matrix_stack_reset();
        }
        if (const qcls::ListEntry* cameras = qcls::list_head(qcls::kListCamera); cameras != nullptr) {
            qvid::set_render3d(nullptr);
            qvid::install_draw_ops();
            qmod::drawing_reset();
            qmod::draw_camera_tiled(cameras->node, 0);
            qvid::reset_pipeline();
            qmath::matrix_stack_reset();
        }
        qmod::materials_sweep();
        // A read that fails empties the scene, materials and models itself.
        qcls::scene_reset();
        qmod::materials_clear();
        qmod::models_reset();
    }
    qimg::clear_textures();
    return 0;
}
