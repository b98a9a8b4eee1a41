#pragma once
// Reader nodes: one value of the old game's reader data (a whole number, a
// decimal, a text or a list), the binary form read from `.qrd` entries, and how
// node trees are allocated and freed.
//
// A list's value is a contiguous array of nodes: element 0 is a whole number
// holding the count C (items + 1, so an empty list has C = 1), elements 1 to
// C - 1 are the items, and one more element of type 0 closes the array.
// Nodes come from malloc. Texts and list arrays come from malloc too, or, for
// the trees read from archive entries, from blocks shared by one entry's
// pieces; free them only with `free_node` / `free_children`, or a lone text or
// list array with `free_piece`, never with the C library's free. Such a tree,
// while it stays as it was read, is freed in one step; a text or list array
// moved out of it or into it by hand is told with `note_tree_edit` (the edit
// functions of entry_edits.h tell it themselves).

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qrdr {

// Type words of a node.
inline constexpr std::uint32_t kNone = 0;     // only the closing element of a list array
inline constexpr std::uint32_t kWhole = 1;    // signed 32-bit integer
inline constexpr std::uint32_t kDecimal = 2;  // 32-bit float
inline constexpr std::uint32_t kText = 3;     // NUL-terminated 8-bit text (game code page), owned
inline constexpr std::uint32_t kList = 4;     // list array, owned

// Kinds of the guarded reader's first defect (the value kept is in brackets):
// the data ends where a word belongs [0]; a type word not 1 to 4 [the word]; a
// list count no file could hold [the count]; a text length negative or past the
// bound [the length]; lists nested more than 64 deep [the count].
inline constexpr std::int32_t kDefectDataEnds = 1;
inline constexpr std::int32_t kDefectBadType = 2;
inline constexpr std::int32_t kDefectBadCount = 3;
inline constexpr std::int32_t kDefectBadText = 4;
inline constexpr std::int32_t kDefectTooDeep = 5;

struct Node {
    std::uint32_t type;
    // Numbers occupy the first four bytes of the slot.
    union Value {
        std::int32_t i;
        float f;
        char* text;
        Node* list;
        std::uint64_t raw;
    } value;
};
static_assert(sizeof(Node::Value) == 8, "the value slot is 64 bits");

// Allocates `n` zeroed nodes and sets the first node's type; its value is left
// for the reader to fill. Throws std::bad_alloc when memory runs out.
Node* new_nodes(std::uint32_t type, std::size_t n);

// Allocates the array of a list of count `count`: max(count, 1) + 1 zeroed
// elements, so the closing element is in place. The caller fills element 0
// and the items. Throws std::bad_alloc when memory runs out.
Node* new_list_array(std::int32_t count);

// Frees one text or list array of a node (not what the array's nodes own),
// whichever way it was made; null-safe.
void free_piece(void* piece);

// Tells the node-free hook about `node`, then frees what it owns: the text, or
// the contents of list elements 0 to C - 1 (recursively) and the array; sets
// the value to null for texts and lists. Returns the node's type. The node
// itself is not freed. Null-safe (returns kNone).
std::uint32_t free_children(Node* node);

// Null-safe: free_children, then frees the node.
void free_node(Node* node);

// Tells the allocator that the tree holding `address` (a node, or a text or
// list array) no longer has the shape it was read with: a piece moved in or
// out. Such a tree is then freed node by node, each piece where it now lies.
// Null-safe; does nothing for memory no entry's tree holds.
void note_tree_edit(const void* address);

#ifdef KV3_TEST_DOORS
// Test builds: after `blocks` more blocks for entries' trees, the next is
// refused as if memory had run out (-1: no limit).
void test_refuse_blocks_after(int blocks);
#endif

// Called for every node that free_children visits. Empty unless installed;
// installing replaces the previous hook, installing null clears it.
using NodeFreeHook = void (*)(Node* node);
NodeFreeHook* node_free_hook();
void set_node_free_hook(NodeFreeHook hook);

// The process-wide reading state. The entry loader sets it before reading an
// archive entry and sets the bound back to -1 afterwards; readers of files and
// borrowed entries read with no bound. Positions of the guarded record are
// bytes from the entry start to the node's (or list's) type word.
struct ReadingState {
    long bound = -1;         // file offset where readable data ends, -1 for none
    long entry_start = 0;    // offset of the entry's first byte
    long entry_end = 0;      // offset of the byte after the entry's last
    std::int32_t depth = 0;  // nesting depth of the lists being read

    // Plain reader.
    bool broken = false;    // a count, text or nesting no file could hold
    bool ran_past = false;  // a node found no room before the bound
    bool bad_type = false;  // a word that is no node type was met

    // Guarded reader.
    bool stopped = false;          // a defect was met; every later read fails at once
    bool failed = false;           // the node just read failed
    std::int32_t defect_kind = 0;  // first defect: 0 none, else a kDefect kind
    long defect_position = 0;
    std::int32_t defect_value = 0;
    long short_position = -1;  // the short list, -1 when none
    std::int32_t short_declared = 0;
    std::int32_t short_held = 0;
    bool tail_seen = false;        // a list read on past the entry's end
    bool tail_items_read = false;  // an item was read, without failing, past the entry's end
    long tail_position = 0;
    std::int32_t tail_declared = 0;
    std::int32_t tail_index = 0;  // index of the first item past the entry's end
};

ReadingState& reading_state();

// Sets the bound and the entry's offsets, and clears depth, flags and the
// guarded record (short-list position -1).
void reset_reading_state(long bound, long entry_start, long entry_end);

// The guarded reader; used through qRdrReadNode when a bound is set and the
// fixes switch is on.
std::uint32_t read_node_guarded(std::FILE* file, Node* node);

// An archive entry whose bytes are all in memory (`size` of them, as its
// record gives), read into `node` when it reads without a defect inside those
// bytes: every node whole before their end, types 1 to 4, list counts of at
// least 1 that the bytes left could hold, lists nested at most 64 deep. The
// tree and `*used` (the bytes the root took) are then exactly what
// qRdrReadNode gives for the entry, either reader, and the reading state is
// left as that read leaves it. False for anything else, with `node` empty
// (type kNone) and nothing reported: the caller reads the entry from its file,
// which explains the defect or reads on past the entry.
bool read_clean_entry(const unsigned char* bytes, std::size_t size, Node* node, std::uint32_t* used);

}  // namespace qrdr

// Reads one node (recursively) at the file's position into `node` and returns
// the number of bytes consumed. With a bound set and the fixes switch on, it
// is the guarded reader; otherwise the plain reader.
std::uint32_t qRdrReadNode(std::FILE* file, qrdr::Node* node);
