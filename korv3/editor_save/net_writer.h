#pragma once
// An AI net edited in memory written back as the bytes of its net file. The
// top list of the file is rewritten in one pass: entries the editor did not
// touch are copied byte for byte, changed nodes are encoded anew, deleted
// ones dropped and new ones appended. Nothing here touches the disk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrdr {
struct Node;
}

namespace korv3 {

namespace ai {
struct NodeRecord;
}

// One node change: the entry name ("node_07") and the new record, or null for
// a deleted node.
using NetEdit = std::pair<std::string, const ai::NodeRecord*>;

// The net file's new bytes; empty when the old bytes do not read as a net
// (then nothing is to be saved). `old_tree` (the parsed file, or null) only
// gives the old values of changed nodes.
std::vector<std::uint8_t> write_net_file(const std::vector<std::uint8_t>& old_bytes,
                                         const qrdr::Node* old_tree, const std::vector<NetEdit>& edits);
// The same with the net file's own map of node changes.
std::vector<std::uint8_t> write_net_file(const std::vector<std::uint8_t>& old_bytes,
                                         const qrdr::Node* old_tree,
                                         const std::map<std::string, std::unique_ptr<ai::NodeRecord>>& edits);

// Appends the node's value list. `old_value` is the node's value in the old
// tree (null for a new node).
void write_net_node(std::vector<std::uint8_t>& out, const ai::NodeRecord& record,
                    const qrdr::Node* old_value);

// The body of a net that no archive holds yet: its version (106) and name.
std::vector<std::uint8_t> new_net_file(std::string_view net_name);

}  // namespace korv3
