#pragma once
// An archive entry's tree built apart from the reader's own allocation, so
// that another thread can build it from bytes in memory while the reader's
// thread works on: the same nodes read_clean_entry gives, in blocks of its
// own that nothing else knows of. The reader's thread later takes the tree in
// (its blocks then are the reader's, as if it had read the entry itself) or
// throws it away; a tree thrown away was never seen, so no free hook hears
// of it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draxel/qreader/node.h"

namespace qrdr {

struct DetachedBlock {
    char* memory = nullptr;
    char* end = nullptr;
    std::size_t live = 0;  // the pieces carved from it
};

// A tree holds an entry exactly while its root's type is not kNone (no entry
// that reads cleanly has such a root; an empty tree's root is zero).
struct DetachedTree {
    Node root{};             // what read_clean_entry puts in its node
    std::uint32_t used = 0;  // the bytes the root took
    std::vector<DetachedBlock> blocks;
};

// read_clean_entry's reading of `size` bytes into `tree`, on any thread: true
// when the entry reads cleanly within them. Touches nothing shared; never
// throws (false, with nothing held, when memory runs out or for anything
// read_clean_entry would refuse).
bool build_detached(const unsigned char* bytes, std::size_t size, DetachedTree& tree) noexcept;

// Frees what the tree holds, on any thread; the tree is left empty.
void discard_detached(DetachedTree& tree) noexcept;

// On the reader's thread: puts the tree into `node` and `*used` as
// read_clean_entry would have put the entry, its blocks made the reader's;
// the tree is left empty. False (the tree discarded, `node` untouched) when
// the reader's records of the blocks find no memory.
bool adopt_detached(DetachedTree& tree, Node* node, std::uint32_t* used);

// Whether the blocks that trees give back are kept for the next trees (on
// any thread) up to what a walk through an archive has in flight: while an
// archive's entries are being read; otherwise only a few are kept and the
// rest go back to the C allocator. Any thread.
void keep_spare_blocks(bool reading) noexcept;

// Whether trees may be built apart now: not while a test build refuses the
// reader's blocks (the refusal counts the reader's own blocks only).
bool detached_building_allowed();

}  // namespace qrdr
