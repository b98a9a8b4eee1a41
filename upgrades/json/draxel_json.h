#pragma once
// A world's geometry file (draxel.qbd) rebuilt from the five JSON documents
// that the outside data tool writes when it unpacks one: metadata.json,
// textures.json, materials.json, models.json and nodes.json. The result is the
// byte image of the old file (header, textures, materials, models, nodes) as
// the old game laid it out, so that the world file reader takes it as if it
// came from the game's own data. The first value that its field cannot hold
// stops the conversion with one sentence naming the document, the line and the
// JSON path ("materials.json: line 40 (at $[3].Textured.soil): not one of
// ...").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qeffect/qeff_json_values.h"
#include "draxel/qutl_json/qutl_json.h"

namespace qcls {

// Gives the whole content of one file of a JSON folder or zip by its name
// ("metadata.json", "nodes.json"); empty when it is missing, unreadable or
// empty.
using JsonFileReader = std::function<std::string(std::string_view name)>;

// Differs from the old game: the metadata's slot counts were taken as they
// came, up to 2^31 slots, each written out whole; a few bytes of metadata
// could ask for gigabytes. Each array's slots must fit in this many bytes.
inline constexpr std::uint64_t kMaxSlotArrayBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kModelSlotBytes = 96;
inline constexpr std::uint64_t kNodeSlotBytes = 212;

// True with the whole world file in `*out`; false with the sentence in
// `*error` (`*out` is then of no use). The documents are asked for in the
// fixed order metadata, textures, materials, models, nodes, each once, and
// none after a failure.
bool draxel_from_json(const JsonFileReader& read, std::vector<std::uint8_t>* out, std::string* error);

// The materials section (header, `slots` records, then the texture cycles)
// from the parsed materials.json, with `textures` textures to refer to.
bool draxel_materials_from_json(std::string& error, const qutl_json::Value& document, std::uint32_t slots,
                                std::uint32_t textures, qeff::DefWriter& out);

// A string equal to one of the names: its position. Else "not one of " and
// all the names joined with ", ", at `path`.
bool json_choice(std::string& error, const qutl_json::Value& value, std::string_view path,
                 const char* const* names, std::size_t count, std::uint32_t& index);

// A list member of whole numbers 0..2147483647 (a node's parents, a world's
// lights), each reported at path.key[k].
bool json_index_list(std::string& error, const qutl_json::Value& object, std::string_view path,
                     std::string_view key, std::vector<std::uint32_t>& out);

// A member {r, g, b} of numbers that fit a float.
bool json_rgb(std::string& error, const qutl_json::Value& object, std::string_view path, std::string_view key,
              float out[3]);

// Where a node refers to other nodes by index: each reference, in document
// order, to be checked once the number of nodes is known.
class NodeRefs {
public:
    // Notes one index found in `value` at `path` (built only when needed).
    void note(const qutl_json::Value& value, const std::function<std::string()>& path, std::int64_t index);
    // Reports the first noted index, in document order, at or past `count`.
    bool check(std::string& error, std::int64_t count) const;

private:
    struct Seen {
        qutl_json::Value value;
        std::string path;
        std::int64_t index;
    };
    // Only indices above all before them: the first one past any bound is
    // always among them.
    std::vector<Seen> rising_;
};

// One node's class: checks the class name, reads the class data and appends
// its bytes; gives the class number. `object3d_message` receives the
// Object3d reader's own sentence when that refuses (the error then holds it
// too). `class_value` is null for a class given by name only.
bool draxel_node_data_from_json(std::string& error, const qutl_json::Value& node, std::string_view path,
                                std::string_view class_name, const qutl_json::Value* class_value,
                                qeff::DefWriter& data, std::uint32_t& class_number,
                                std::string& object3d_message, NodeRefs& refs);

}  // namespace qcls
