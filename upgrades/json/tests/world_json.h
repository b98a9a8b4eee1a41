/*
 * Puts together the JSON text of a sample world from string pieces: small builders for a node, a
 * partition and the world's class feed the node list, and sample_world files the five documents
 * under their names. The documents refer to each other by position, so nodes, models, materials
 * and textures have to keep their order and the sizes in the metadata have to cover them. Each
 * call builds a fresh map, so a caller may change its copy freely. joined turns such a map into a
 * single input.
 */
#pragma once
// Test-only JSON documents of a small world in the data tool's form: three
// textures, four materials (two cycling), two models and one node of each
// class, with two free node slots. Tests edit single documents to damage them.

#include <map>
#include <string>

namespace world_json {

using Documents = std::map<std::string, std::string>;

// The arguments go in as raw JSON with nothing escaped or quoted: data is an object or a text with
// its own quotes, as "\"Empty\"" for the gun, and the parents and children are lists such as
// "[0]". extra lands between two keys, so a text given there has to start with a comma. The
// numbers, the pointers and the boxes are fixed; a node that needs others is written out by hand,
// as the quad is.
inline std::string node(const std::string& name, const std::string& data, const std::string& parents,
                        const std::string& children, const std::string& extra = "") {
    return "{\"name\": \"" + name + "\", \"flags\": {\"active\": true}, \"data\": " + data +
           ", \"update_flags\": 0, \"zone_id\": -1, \"model_index\": -1, \"parent_indices\": " + parents +
           ", \"child_indices\": " + children +
           ", \"data_ptr\": 0, \"parent_array_ptr\": 0, \"child_array_ptr\": 0, \"field192\": 0, "
           "\"field196\": 0, "
           "\"field200\": 0, \"field204\": 0, \"area_partition\": null" +
           extra +
           ", \"node_bbox\": {\"a\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"b\": {\"x\": 0, \"y\": 0, \"z\": 0}}"
           ", \"model_bbox\": {\"a\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"b\": {\"x\": 0, \"y\": 0, \"z\": 0}}"
           ", \"child_bbox\": {\"a\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"b\": {\"x\": 0, \"y\": 0, \"z\": "
           "0}}}";
}

// x is the left edge and z the upper one, so z falls as the row grows. Row 1, column 1 gives x =
// 256 and z = 256, a square from 256 to 512 in x and from 0 to 256 in z. Only row 0, column 0
// holds a node, index 4, and it alone has a height of 10 and a pointer that is not zero.
inline std::string partition(int row, int col) {
    const int x = 256 * col, z = 512 - 256 * row;
    const bool holds = row == 0 && col == 0;
    return "{\"x\": " + std::to_string(x) + ", \"z\": " + std::to_string(z) +
           ", \"min\": {\"x\": " + std::to_string(x) + ", \"y\": 0, \"z\": " + std::to_string(z - 256) +
           "}, \"max\": {\"x\": " + std::to_string(x + 256) + ", \"y\": " + (holds ? "10" : "5") +
           ", \"z\": " + std::to_string(z) + "}, \"node_indices\": " + (holds ? "[4]" : "[]") +
           ", \"nodes_ptr\": " + (holds ? "99" : "0") + "}";
}

// The four partitions of 256 by 256, given row by row, cover the area of 512 by 512 exactly. The
// light index 6 is the position of "sun" in the node list. The six pointers have different values,
// so two fields exchanged would show in a comparison.
inline std::string world_class() {
    return "{\"World\": {\"fog\": {\"fog_type\": \"Linear\", \"fog_color\": {\"r\": 0.5, \"g\": 0.25, \"b\": "
           "0.125},"
           " \"fog_range\": {\"min\": 100, \"max\": 900}, \"fog_altitude\": {\"min\": 10, \"max\": 50},"
           " \"fog_density\": 0.01},\n"
           " \"area\": {\"left\": 0, \"top\": 0, \"right\": 512, \"bottom\": 512}, \"unk\": -7,"
           " \"partition_max_dec_feature_count\": 16, \"light_indices\": [6], \"sound_indices\": [],"
           " \"virtual_partition\": true,\n"
           " \"ptrs\": {\"area_partition_ptr\": 11, \"virt_partition_ptr\": 12, \"light_nodes_ptr\": 13,"
           " \"light_data_ptr\": 14, \"sound_nodes_ptr\": 15, \"sound_data_ptr\": 16},\n"
           " \"partitions\": [[" +
           partition(0, 0) + ", " + partition(0, 1) + "],\n [" + partition(1, 0) + ", " + partition(1, 1) +
           "]]}}";
}

// A node's index is its place in the returned list: world 0, camera 1, window 2, display 3, quad
// 4, lod 5, sun 6, gun 7. The parent and child lists, the camera's window_index, the world's light
// index and the partition's node index all rely on it, so a node put in the middle means changing
// them too.
inline std::string sample_nodes() {
    const std::string camera =
        "{\"Camera\": {\"world_index\": 0, \"window_index\": 2, \"focus_node_xy\": -1, \"focus_node_xz\": -1,"
        " \"clip_near\": 1, \"clip_far\": 1000, \"lod_multiplier\": 2, \"fov_h_scale\": 2, \"fov_v_scale\": "
        "1,"
        " \"fov_h_base\": 0.5, \"fov_v_base\": 0.75}}";
    const std::string window =
        "{\"Window\": {\"origin_x\": 0, \"origin_y\": 0, \"resolution_x\": 640, \"resolution_y\": 480}}";
    const std::string display =
        "{\"Display\": {\"origin_x\": 1, \"origin_y\": 2, \"resolution_x\": 640, \"resolution_y\": 480,"
        " \"clear_color\": {\"r\": 0.1, \"g\": 0.2, \"b\": 0.3}}}";
    const std::string object3d =
        "{\"Object3d\": {\"opacity\": null, \"color\": null, \"unk\": 0, \"signs\": 0, \"transform\": "
        "\"Initial\"}}";
    const std::string lod =
        "{\"Lod\": {\"field00\": 3, \"range\": {\"min\": 2, \"max\": 3}, \"field48\": -9, \"field68\": 77,"
        " \"field16\": 1, \"field20\": 2, \"field24\": 3, \"field28\": 4, \"field32\": 5, \"field36\": 6,"
        " \"field40\": 7, \"field44\": 8, \"field52\": 10, \"field56\": 11, \"field60\": 12, \"field64\": 13,"
        " \"field72\": 20, \"field76\": 21}}";
    const std::string light =
        "{\"Light\": {\"flags\": {\"point_source\": true, \"color\": true, \"light_map\": true, \"recalc\": "
        "false,"
        " \"directional\": true}, \"orientation\": {\"x\": 0, \"y\": -1, \"z\": 0},"
        " \"translate\": {\"x\": 1, \"y\": 2, \"z\": 3}, \"diffuse\": 0.75, \"ambient\": 0.25,"
        " \"color\": {\"r\": 1, \"g\": 0.9, \"b\": 0.8}, \"range\": {\"min\": 10, \"max\": 20},"
        " \"parent_indices\": [0], \"parent_ptr\": 64}}";
    std::string world = node("world", world_class(), "[]", "[1, 4, 5, 6]");
    // The world needs more flags than node() writes, so its flags object is replaced in the
    // finished text. The first match is the node's own, as the flags come before the data, and 16
    // is the length of the text searched for. If node() wrote its flags differently, find would
    // give npos and replace would throw.
    const std::size_t flags = world.find("{\"active\": true}");
    world.replace(flags, 16, "{\"active\": true, \"terrain\": true, \"landmark\": false}");
    // Unlike the other nodes, the quad has a model (index 0), a zone, a partition and pointers
    // that are not zero, and its three boxes hold different numbers. It names the gun, 7, as its
    // child, and the gun names 4 as its parent.
    std::string quad =
        "{\"name\": \"quad\", \"flags\": {\"active\": true, \"bbox_node\": true}, \"data\": " + object3d +
        ", \"update_flags\": 7, \"zone_id\": 5, \"model_index\": 0, \"parent_indices\": [0], "
        "\"child_indices\": [7],"
        " \"data_ptr\": 4096, \"parent_array_ptr\": 8192, \"child_array_ptr\": 12288, \"field192\": 1,"
        " \"field196\": 2, \"field200\": 3, \"field204\": -4, \"area_partition\": {\"x\": 0, \"z\": 0},"
        " \"node_bbox\": {\"a\": {\"x\": -1, \"y\": -2, \"z\": -3}, \"b\": {\"x\": 1, \"y\": 2, \"z\": 3}},"
        " \"model_bbox\": {\"a\": {\"x\": -4, \"y\": -5, \"z\": -6}, \"b\": {\"x\": 4, \"y\": 5, \"z\": 6}},"
        " \"child_bbox\": {\"a\": {\"x\": -7, \"y\": -8, \"z\": -9}, \"b\": {\"x\": 7, \"y\": 8, \"z\": 9}}}";
    return "[\n" + world + ",\n" + node("camera", camera, "[0]", "[]") + ",\n" +
           node("window", window, "[]", "[]") + ",\n" + node("display", display, "[]", "[]") + ",\n" + quad +
           ",\n" + node("lod", lod, "[0]", "[]") + ",\n" + node("sun", light, "[0]", "[]") + ",\n" +
           node("gun", "\"Empty\"", "[4]", "[]") + "\n]\n";
}

inline std::string sample_models() {
    // The text ends with the brace that closes a model, so each model below leaves its object open
    // and appends this last.
    const std::string ptrs =
        ", \"polygons_ptr\": 0, \"vertices_ptr\": 0, \"normals_ptr\": 0, \"lights_ptr\": 0, \"morphs_ptr\": "
        "0}";
    // The first model has one vertex and an empty list for its normals; the second gives null for
    // its vertices and no flags at all, so both ways of writing "none" are read.
    return "[{\"model_type\": \"Default\", \"facade_mode\": \"CylindricalY\", \"flags\": {\"lighting\": "
           "true},"
           " \"parent_count\": 1, \"vertices\": [{\"x\": 1.5, \"y\": 2.5, \"z\": 3.5}], \"normals\": [],"
           " \"morphs\": [], \"lights\": [], \"polygons\": [], \"texture_scroll\": {\"u\": 0.25, \"v\": 0},"
           " \"bbox_mid\": {\"x\": 1, \"y\": 2, \"z\": 3}, \"bbox_diag\": 4" +
           ptrs +
           ",\n {\"model_type\": \"Default\", \"facade_mode\": \"CylindricalX\", \"flags\": {}, "
           "\"parent_count\": 0,"
           " \"vertices\": null, \"normals\": [], \"morphs\": [], \"lights\": [], \"polygons\": [],"
           " \"texture_scroll\": {\"u\": 0, \"v\": 0}, \"bbox_mid\": {\"x\": 0, \"y\": 0, \"z\": 0},"
           " \"bbox_diag\": 0" +
           ptrs + "]";
}

inline Documents sample_world() {
    Documents d;
    // The array sizes are larger than the lists: 6 for four materials, 3 for two models and 10 for
    // eight nodes. What is left over are the free slots, so adding an entry uses one up.
    d["metadata.json"] =
        "{\"material_array_size\": 6, \"model_array_size\": 3, \"node_array_size\": 10, \"node_last_free\": "
        "-1,"
        " \"name\": \"sample\"}";
    // The three textures give mip_index in three ways: absent, null and 0. The last name has more
    // than one dot.
    d["textures.json"] =
        "[{\"name\": \"rock1.tif\"}, {\"name\": \"sky\", \"mip_index\": null},\n"
        " {\"name\": \"a.b.c\", \"mip_index\": 0}]";
    // The first cycle lists textures 1, 2 and 0, all within the three above, and its frame 2 is
    // the last of them. The second has an empty list, a frame of -3 and looping written as 1
    // instead of true. The second material also leaves out soil and flag.
    d["materials.json"] =
        "[{\"Textured\": {\"texture_index\": 0, \"soil\": \"Water\", \"flag\": true}},\n"
        " {\"Textured\": {\"texture_index\": 1, \"cycle\": {\"looping\": true, \"texture_indices\": [1, 2, "
        "0],"
        " \"current_frame\": 2, \"speed\": 15.5, \"cycle_ptr\": 4660, \"tex_map_ptr\": 7}}},\n"
        " {\"Colored\": {\"color\": {\"r\": 0.5, \"g\": 0.25, \"b\": 1}, \"alpha\": 128, \"soil\": "
        "\"NoSlip\"}},\n"
        " {\"Textured\": {\"texture_index\": 2, \"soil\": \"Silt\", \"flag\": true, \"cycle\": {\"looping\": "
        "1,"
        " \"texture_indices\": [], \"current_frame\": -3, \"speed\": 0.5, \"cycle_ptr\": 0, \"tex_map_ptr\": "
        "0}}}]";
    d["models.json"] = sample_models();
    d["nodes.json"] = sample_nodes();
    return d;
}

// The five documents as one input, each ended by a zero byte (the fuzz
// target's form).
inline std::string joined(const Documents& d) {
    std::string out;
    // The order is this list's and not the map's, which would put materials.json first. Documents
    // under other names are left out.
    for (const char* name :
         {"metadata.json", "textures.json", "materials.json", "models.json", "nodes.json"}) {
        const auto it = d.find(name);
        if (it != d.end()) out += it->second;
        // The zero byte is written even when the document is missing, so the position still tells
        // which document is which. A map with only "{}" as metadata.json gives 7 bytes: the two
        // characters and five zeros.
        out += '\0';
    }
    return out;
}

}  // namespace world_json
