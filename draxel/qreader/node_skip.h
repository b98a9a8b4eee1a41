#pragma once
// Where a node of the reader's binary form ends, found from its bytes alone
// without building the tree: the one walker for code that copies or patches
// reader data byte for byte (the editor's net file writer, the vehicle file's
// record patching).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qrdr {

// The offset just past the node at `position`; none when it does not read:
// null bytes, a type and value word that do not fit before `size`, a text
// longer than the bytes left, a type that is not 1 to 4, a list word of 0, an
// item missing, or lists nested more than 64 deep. `depth` is the nesting of
// the node itself (callers at the top pass 0; below 0 counts as 0): a node
// read at a depth over 64 fails. No recursion, so any input is safe.
std::optional<std::size_t> skip_reader_node(const std::uint8_t* bytes, std::size_t size, std::size_t position,
                                            int depth);

}  // namespace qrdr
