#pragma once
// One entry of the user's install read for a tool that derives new game
// content from it (the starter mods): the entry's bytes from the install's
// qbd/reader.qbd, the node tree of a binary reader file, and a list's
// elements as lines of reader text, the form a mod's loose .qrd files take.
// Main thread only (the reader's state is process-wide).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qreader/node.h"

namespace korv3 {

struct NodeTreeFree {
    void operator()(qrdr::Node* node) const { qrdr::free_node(node); }
};
using NodeTree = std::unique_ptr<qrdr::Node, NodeTreeFree>;

// The bytes of entry `name` (letter case ignored) of <install>/qbd/reader.qbd;
// empty when the archive does not open, has no such entry or it cannot be read.
std::vector<std::uint8_t> install_reader_entry(const std::string& install, std::string_view name);

// The top-level items of the bytes' reader text as one root list: for a
// binary reader file, whose content is one list, element 1 is that list.
// Bytes that do not parse give an empty root list; null when no temporary
// file could be made.
NodeTree reader_node_from_bytes(const std::vector<std::uint8_t>& bytes);

// The list's elements 1 to n-1, each as one line of reader text ending in LF
// (an element with no text gives an empty line).
std::string reader_lines(const qrdr::Node& list);

}  // namespace korv3
