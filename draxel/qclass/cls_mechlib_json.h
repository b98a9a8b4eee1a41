#pragma once
// The mechlib archive's entries from the JSON forms the outside data tool
// writes: the material list (materials.json) and a model's node tree with its
// Object3d data and meshes, turned back into the exact bytes of the binary
// entries, which the mechlib reader then reads as if they came from the
// archive. Every fault is one sentence naming the line and the JSON path.
// The Object3d data and the mesh converters serve the world reader as well.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qmodel/strips.h"
#include "draxel/qutl_json/members.h"

namespace qutl {
struct Archive;
}
namespace qmod {
struct Model;
}

namespace qcls {

struct Node;

// The node flags of the data tool's JSON forms (a mechlib's nodes and a
// world's), by name.
extern const qutl_json::FlagName kNodeFlagNames[17];
inline constexpr std::size_t kNodeFlagCount = 17;

// materials.json: a list of {"Textured": {texture_name, ptr}} or {"Colored":
// {color, alpha}} as the "materials" entry (a count, then 40-byte colour and
// 44 + n byte texture records). On failure `bytes` is left as it was.
bool mechlib_materials_from_json(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error);

// The twelve floats r00..r32 of a RotateTranslateScale transform, in float
// steps (sine and cosine in double, rounded).
void euler_matrix(const float rotate[3], const float scale[3], const float translate[3], float matrix[12]);

// Appends the 144 bytes of Object3d data read from the node's "data" member.
bool object3d_from_json(std::string& error, const qutl_json::Value& node, std::string_view path,
                        std::vector<std::uint8_t>& bytes);
// The world reader's form: a fresh error of its own, the bytes handed over on
// success, the sentence copied out on failure.
bool world_object3d_from_json(const qutl_json::Value& node, std::string_view path,
                              std::vector<std::uint8_t>& bytes, std::string& error);

// One model (mesh): its 92-byte header appended to `header`, everything after
// it to `body`. Lights are read only in world mode.
bool model_from_json(std::string& error, const qutl_json::Value& model, std::string_view path,
                     std::vector<std::uint8_t>& header, std::vector<std::uint8_t>& body, bool world_mode);
bool world_model_from_json(const qutl_json::Value& model, std::string_view path,
                           std::vector<std::uint8_t>& header, std::vector<std::uint8_t>& body,
                           std::string& error);

// A model document {"nodes": [...], "models": [...]} as the model entry: node 0's
// subtree, each node its 208-byte record, its Object3d data, its mesh when it
// has one and its children. On failure `bytes` is left as it was.
bool mechlib_model_from_json(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error);
// Appends node `index` and its subtree at `depth`.
bool mechlib_node_from_json(std::string& error, const qutl_json::Value& nodes, const qutl_json::Value& models,
                            std::uint32_t index, int depth, std::vector<bool>& visited,
                            std::vector<std::uint8_t>& bytes);

// What the archive check and the edge-map walk need of the mechlib reader and
// of the model code: the material list's reader and the edge-map builder,
// installed by those modules (until then nothing is called). The edge map is
// the strip builder, which works only in hardware mode.
struct MechlibServices {
    bool (*read_materials)(qutl::Archive& archive) = nullptr;
    void (*mesh_edge_map)(qmod::Model* model, std::int32_t limit,
                          std::int32_t vertex_limit) = &qmod::model_build_strips_in_hardware;
};
void set_mechlib_services(const MechlibServices& services);
// The services installed, so that one module can set its own entry and keep
// the other's.
const MechlibServices& mechlib_services();

// Opens a mechlib archive and keeps it only when its entry "version" holds 27
// and its entry "format" 1, the one kind the game reads; its materials are
// then read at once. Any other archive is closed again and refused.
bool mechlib_archive_open(qutl::Archive& archive, const char* path);

// Builds the edge map of every model in the tree, children before their
// parent. A null node does nothing.
void mechlib_edge_maps(Node* node);

}  // namespace qcls
