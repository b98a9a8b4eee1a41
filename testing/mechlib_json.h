#pragma once
// The mechlib JSON forms of the outside data tool, in the least text each
// needs, for the tests of their readers and of the files that carry them (a
// mod's model files): a node around the members a case sets, and a mesh of
// one triangle whose polygon's members a case can override.

#include <string>

namespace kv3test {

// The members every node needs, around the ones a case sets.
inline std::string node(const std::string& name, const std::string& children, const std::string& model_index,
                 int index, const std::string& extra = "") {
    return "{" + extra + R"("name": ")" + name + R"(", "flags": {}, "update_flags": 0, "zone_id": 0, "data_ptr": 0, "index": )" +
           std::to_string(index) + R"(, "parent_indices": [], "child_indices": )" + children +
           R"(, "parent_array_ptr": 0, "child_array_ptr": 0, "field192": 0, "field196": 0, "field200": 0,
  "field204": 0, "model_index": )" + model_index + R"(, "area_partition": null,
  "node_bbox": {"a": {"x": 0, "y": 0, "z": 0}, "b": {"x": 0, "y": 0, "z": 0}},
  "model_bbox": {"a": {"x": 0, "y": 0, "z": 0}, "b": {"x": 0, "y": 0, "z": 0}},
  "child_bbox": {"a": {"x": 0, "y": 0, "z": 0}, "b": {"x": 0, "y": 0, "z": 0}},
  "data": {"Object3d": {"opacity": null, "color": null, "unk": 0, "signs": 0, "transform": "Initial"}}})";
}

inline constexpr const char* kBox = R"({"a": {"x": -1, "y": -2, "z": -3}, "b": {"x": 1, "y": 2, "z": 3}})";

inline std::string mesh(const std::string& overrides = "", const std::string& polygon_overrides = "") {
    std::string polygon = "{" + polygon_overrides + R"("flags": {"show_backface": true, "unk3": true}, "priority": -3, "zone_set": [5, -1],
      "vertex_indices": [0, 1, 2], "normal_indices": null, "vertex_colors": [],
      "materials": [{"material_index": 7, "uv_coords": [{"u": 0, "v": 1}, {"u": 1, "v": 0}, {"u": 1, "v": 1}]},
                    {"material_index": 9, "uv_coords": null}],
      "vertex_indices_ptr": 17, "normal_indices_ptr": 34, "uvs_ptr": 0, "vertex_colors_ptr": 0,
      "matl_refs_ptr": 51})";
    return "{" + overrides + R"("model_type": "Default", "facade_mode": "CylindricalY", "flags": {"lighting": true},
    "parent_count": 1,
    "vertices": [{"x": 0, "y": 0, "z": 0}, {"x": 1, "y": 0, "z": 0}, {"x": 0, "y": 1, "z": 0}],
    "normals": [], "morphs": null, "lights": [], "polygons": [)" + polygon + R"(],
    "texture_scroll": {"u": 0.5, "v": 0}, "bbox_mid": {"x": 1, "y": 2, "z": 3}, "bbox_diag": 4,
    "polygons_ptr": 0, "vertices_ptr": 256, "normals_ptr": 512, "lights_ptr": 0, "morphs_ptr": 0})";
}

}  // namespace kv3test
