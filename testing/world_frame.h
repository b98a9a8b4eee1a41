#pragma once
// Test-only scene for drawing a whole world: the tiny world of
// world_writer.h read through the world reader, its camera moved to look
// over the grid, a 640 x 480 window, and four more quads (model 0) filed into
// its cells: an opaque one in the camera's own cell, a translucent one
// (alpha 0.5) a ring out, and one with the override flag, drawn over
// everything. The world's own quad is moved into the far cell, where the file
// filed it. The scene callbacks (the caller's) bring the moved nodes up to
// date when the camera pass asks. The 3D output
// is the caller's, reached through the video module with the draw operations
// installed and the output accelerated; the drawing is reset with the node
// draw routine in its hook. The caller fills the game's camera tables.
//
// Header-only: the tests that include it link the scene, model and video
// modules.

#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "platform/render3d.h"
#include "testing/testing.h"
#include "testing/world_writer.h"

namespace world_frame {

struct Scene {
    qcls::Node* camera = nullptr;
    qcls::Node* world = nullptr;
    qcls::Node* near_quad = nullptr;     // opaque, ring 0
    qcls::Node* world_quad = nullptr;    // the file's quad, opaque, ring 2
    qcls::Node* glass_quad = nullptr;    // alpha 0.5, ring 1
    qcls::Node* overlay_quad = nullptr;  // override flag, ring 0
};

inline Scene& scene() {
    static Scene s;
    return s;
}

inline std::string& world_path() {
    static std::string path;
    return path;
}

inline std::FILE* open_world(const char* path, const char* mode) {
    if (std::strcmp(path, "frame/world.qbd") == 0) return std::fopen(world_path().c_str(), mode);
    return nullptr;
}

// A quad node of model 0 at (x, 0, z), filed in its cell.
inline qcls::Node* place_quad(qcls::Node* world, const char* name, float x, float z, std::int32_t column,
                              std::int32_t row) {
    qcls::Node* n = qcls::object3d_create();
    qcls::node_set_name(n, name);
    qcls::node_set_model(n, qmod::model_by_index(0));
    qcls::world_file_node(world, n, column, row);
    qcls::object3d_set_translate(n, x, 0.0f, z);
    return n;
}

// Reads the world and builds the scene; false when the world did not read.
inline bool load_tiny_scene(const kv3test::TempDir& dir, platform::Render3D* output) {
    qcls::scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    qimg::clear_textures();
    qvid::reset_fog();
    qmath::matrix_stack_reset();
    world_path() = (dir.path() / "world.qbd").string();
    kv3test::write_file(world_path(), kv3test::write_world(kv3test::tiny_world()));
    qutl::set_game_file_opener(&open_world);
    const int read = qcls::qbd_read("frame/world.qbd");
    qutl::set_game_file_opener(nullptr);
    if (read != 0) return false;
    Scene& s = scene();
    s = Scene{};
    s.camera = qcls::node_by_index(kv3test::kTinyCamera);
    s.world = qcls::node_by_index(kv3test::kTinyWorld);
    s.world_quad = qcls::node_by_index(kv3test::kTinyQuad);
    qcls::window_set_resolution(qcls::node_by_index(kv3test::kTinyWindow), 640, 480);
    // Camera at the grid's near edge on the line between columns 0 and 1,
    // 30 up, looking along +z and a little down.
    qcls::camera_set_translate(s.camera, 256.0f, 30.0f, -100.0f);
    qcls::camera_set_rotate(s.camera, -0.2f, 3.1415927f, 0.0f);
    // The file's quad moves into cell (0, 0), where the file filed it.
    qcls::node_set_model(s.world_quad, s.world_quad->model);
    qcls::object3d_set_scale(s.world_quad, 1.0f, 1.0f, 1.0f);
    qcls::object3d_set_rotate(s.world_quad, 0.0f, 0.0f, 0.0f);
    qcls::object3d_set_translate(s.world_quad, 240.0f, 0.0f, 300.0f);
    // The quad's vertex colours: a warm grey on the 0 to 255 scale.
    qmod::Polygon& poly = qmod::model_by_index(0)->polygons[0];
    for (int k = 0; k < 4; ++k) {
        poly.colours[3 * k] = 200.0f;
        poly.colours[3 * k + 1] = 160.0f;
        poly.colours[3 * k + 2] = 120.0f;
    }
    s.near_quad = place_quad(s.world, "near", 270.0f, 60.0f, 1, 1);
    s.glass_quad = place_quad(s.world, "glass", 300.0f, 300.0f, 1, 0);
    qcls::object3d_set_alpha(s.glass_quad, 0.5f);
    qcls::object3d_set_flag2(s.glass_quad, 1);
    s.overlay_quad = place_quad(s.world, "overlay", 262.0f, 150.0f, 1, 1);
    s.overlay_quad->flags |= qcls::kOverride;
    // The world's fog stays out of the picture.
    qvid::reset_fog();
    qvid::reset_pipeline();
    qvid::set_render3d(output);
    qvid::install_draw_ops();
    qvid::fog_state().accelerated = 1;
    qvid::bind_clip_buffers();
    qmod::drawing_reset();
    return true;
}

inline void unload() {
    qvid::reset_pipeline();
    qvid::set_render3d(nullptr);
    qvid::fog_state().accelerated = 0;
    qcls::scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    qimg::clear_textures();
}

}  // namespace world_frame
