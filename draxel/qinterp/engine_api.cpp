/*
 * Fills one process-wide table of function pointers and hands it out. The first engine() call runs
 * korv3::bind_engine_api(), which empties g_api, resets the scroll lists and stores direct
 * addresses, small adapters that fit a function to its entry's signature, and functions that only
 * return 0. Entries it does not assign stay null. The file and folder functions share
 * write_folder_path(), whose empty result means they must leave the disk alone.
 */
#include "draxel/qinterp/engine_api.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qinterp/scroll.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qvideo/surface16.h"
#include "tolvek/files/safe_path.h"

namespace qint {
namespace {

EngineApi g_api;

// Where a script may delete or make something: the name (old-game spelling)
// joined under the write folder when it is a safe relative name with no link
// on the way; empty when refused. Each refused text is logged once.
std::filesystem::path write_folder_path(const char* what, const char* name) {
    // The key joins the caller's label and the text as it was before normalising. Two refused
    // DeleteFile calls for "a.txt" log one line, and a refused mkdir of "a.txt" logs its own.
    static std::set<std::string> told;
    const std::string text = name != nullptr ? name : "";
    const std::string folder = korv3::mount_list().write_folder;
    const std::string relative = korv3::normalize_game_path(text);
    std::filesystem::path out;
    const char* why = nullptr;
    // Tested first, so a missing folder is reported as such and the name is not judged at all.
    // safe_join() then runs only on a relative name that has passed is_safe_relative_path().
    if (folder.empty()) {
        why = "there is no write folder";
    } else if (!tolvek::is_safe_relative_path(relative) || !tolvek::safe_join(folder, relative, out)) {
        why = "only a name inside the write folder is accepted";
        out.clear();
    }
    if (why != nullptr) {
        if (told.insert(std::string(what) + '\n' + text).second)
            std::fprintf(stderr, "kv3: interp: %s \"%s\" refused: %s (logged once)\n", what, text.c_str(),
                         why);
        return {};
    }
    return out;
}

}  // namespace

EngineApi& engine() {
    static std::once_flag once;
    // Threads that arrive during the first call wait for it to finish, so none gets a half-filled
    // table. The binder writes g_api directly: calling engine() from inside it would enter the
    // same once_flag again and never return.
    std::call_once(once, [] { korv3::bind_engine_api(); });
    return g_api;
}

int api_get_model(Node* node, Model** out) {
    if (node == nullptr) return 5;
    // A null `out` is accepted, and the 0 then only says that the node was not null. On the
    // null-node path `out` is left unwritten.
    if (out != nullptr) *out = node->model;
    return 0;
}

int api_lens_flare_texture(int index, Texture* slot) {
    // The answer is 0 whatever the index, so a caller cannot learn from it that an index was out
    // of range.
    qmod::flare_set_texture(index, slot);
    return 0;
}

// Differs from the old game: the name resolved through the write path, which passes absolute names and falls
// back to the install, so a mod's script could delete any file; only a file under the write folder goes now.
int api_delete_file(const char* name) {
    const std::filesystem::path path = write_folder_path("DeleteFile", name);
    if (path.empty()) return 0;
    std::error_code ec;
    // symlink_status() does not follow a link, so a link counts as a link even when it points at a
    // regular file, and is left alone. A missing name or a folder also ends here with 0.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return 0;
    return std::filesystem::remove(path, ec) ? 1 : 0;
}

// Differs from the old game: folders are made under the write folder only (see api_delete_file).
int api_make_dir(const char* name) {
    const std::filesystem::path path = write_folder_path("mkdir", name);
    if (path.empty()) return 2;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    // A link whose target is gone still exists by this test and gives 17. If the status could not
    // be read, exists() is false and the creation below decides.
    if (std::filesystem::exists(status)) return 17;
    // Makes one level only: "a/b" fails with 2 when "a" is not there yet.
    return std::filesystem::create_directory(path, ec) ? 0 : 2;
}

int api_print(const char* text) {
    if (text != nullptr) std::fputs(text, stdout);
    return 0;
}

int return_zero_text(const char*) {
    return 0;
}
int return_zero_int(int) {
    return 0;
}
int return_zero_float(float) {
    return 0;
}

}  // namespace qint

namespace korv3 {

void bind_engine_api() {
    qint::EngineApi& api = qint::g_api;
    // Clearing comes before the assignments, so an entry that a test replaced and that has no
    // binding below goes back to null too.
    api = qint::EngineApi{};
    // Runs on each bind, not just the first, so putting the table back also resets the scroll
    // lists.
    qint::scroll_reset_lists();

    api.find_node = &qcls::list_find;
    api.find_in_tree = &qcls::node_find_in_tree;
    api.list_count = [](int list) { return static_cast<int>(qcls::list_count(list)); };
    api.node_alloc = &qcls::node_alloc;
    api.set_name = &qcls::node_set_name;
    // The flag is converted, not reduced to 0 or 1: -1 reaches the node function as 4294967295.
    api.set_active = [](qcls::Node* node, int on) {
        return gwNodeSetActive(node, static_cast<std::uint32_t>(on));
    };
    // Copies the pointer just stored, so this line must stay below the set_active assignment or it
    // would copy null. Replacing set_active later does not change this entry.
    api.camera_set_active = api.set_active;
    api.add_child = &qcls::node_add_child;
    api.get_model = &qint::api_get_model;
    api.set_action_callback = &qcls::node_set_action_callback;
    api.set_action_priority = [](qcls::Node* node, int priority) {
        return qcls::node_set_action_priority(node, static_cast<std::uint32_t>(priority));
    };
    api.read_qbd = &qcls::qbd_read;
    api.camera_set_clip = &qcls::camera_set_clip;
    api.display_set_clear_color = &qcls::display_set_clear_color;
    api.light_create = &qcls::light_create;
    api.light_set_ambient = &qcls::light_set_ambient;
    api.light_set_color = &qcls::light_set_color;
    api.light_set_diffuse = &qcls::light_set_diffuse;
    api.light_set_directed = &qcls::light_set_directed;
    api.light_set_directional = &qcls::light_set_aimed;
    api.light_set_orientation = &qcls::light_set_orientation;
    api.light_set_point = &qcls::light_set_point;
    api.light_set_ranges = &qcls::light_set_ranges;
    api.light_set_saturated = &qcls::light_set_saturated;
    api.light_set_static = &qcls::light_set_static;
    api.light_set_subdivide = &qcls::light_set_subdivide;
    api.light_set_translate = &qcls::light_set_translate;
    // The fog setters check neither the node nor its class: the commands do.
    api.world_set_fog_type = [](qcls::Node* world, int mode) {
        return qcls::world_set_fog_state(world, mode);
    };
    // The entry must return an int, so the comma runs the setter, drops what it gives and answers
    // 0. The colour, altitude and range adapters share this form.
    api.world_set_fog_color = [](qcls::Node* world, float r, float g, float b) {
        return qcls::world_set_fog_color(world, r, g, b), 0;
    };
    api.world_get_fog_color = [](qcls::Node* world, float* r, float* g, float* b) {
        return qcls::world_get_fog_color(world, r, g, b), 0;
    };
    api.world_set_fog_altitude = [](qcls::Node* world, float low, float high) {
        return qcls::world_set_fog_altitude(world, low, high), 0;
    };
    api.world_set_fog_density = &qcls::world_set_fog_density;
    api.world_set_fog_range = [](qcls::Node* world, float near_range, float far_range) {
        return qcls::world_set_fog_range(world, near_range, far_range), 0;
    };
    api.world_get_fog_range = [](qcls::Node* world, float* near_range, float* far_range) {
        return qcls::world_get_fog_range(world, near_range, far_range), 0;
    };
    api.lod_add_child = &qcls::node_link_child;
    api.object3d_create = &qcls::object3d_create;
    api.object3d_add_child = &qcls::object3d_add_child;
    api.texture_add = &qimg::find_or_add_texture;
    api.find_texture = &qimg::find_texture;
    api.pack_rgb = &qvid::pack_rgb16_float;
    api.lens_flare_texture = &qint::api_lens_flare_texture;
    api.anim_set_qbd_path = [](const char* name) { return qeff::anim_set_file(name), 0; };
    api.delete_file = &qint::api_delete_file;
    api.make_dir = &qint::api_make_dir;
    api.print = &qint::api_print;
    api.scroll_textures = &qmod::model_scroll_textures;
    // The model builder's setters answer the value they stored; the rows answer 0.
    api.coplanar_tolerance = [](float value) { return qmod::set_planarity_tolerance(value), 0; };
    api.colinear_tolerance = [](float value) { return qmod::set_colinearity_tolerance(value), 0; };

    // Binding these to functions that return 0, rather than leaving them null, means call_engine()
    // answers 0 without counting a skipped call.
    api.texture_directory = &qint::return_zero_text;
    api.material_array_size = &qint::return_zero_int;
    api.model3d_array_size = &qint::return_zero_int;
    api.perspective_delta_x = &qint::return_zero_int;
    api.perspective_inverse_z = &qint::return_zero_float;
    api.perspective_far_z = &qint::return_zero_float;
    api.rdr_add_path = &qint::return_zero_text;
    api.rdr_set_path = &qint::return_zero_text;
}

}  // namespace korv3
