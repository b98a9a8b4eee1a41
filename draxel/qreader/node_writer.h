#pragma once
// The reader's binary form written back: a node tree, as the starter-mod
// builder and the in-game editor build or change it, becomes reader data that
// qRdrReadNode reads again.

#include <cstdint>
#include <vector>

namespace qrdr {

struct Node;

// Appends the node and everything below it, little-endian: the type word, then
// a whole number's or decimal's 32 bits; a text's length (0 for a null text)
// and its bytes without the terminator; a list's count word (the count node
// included) and its items 1 to C - 1. A node of any other type writes nothing.
void write_node(std::vector<std::uint8_t>& bytes, const Node& node);

}  // namespace qrdr
