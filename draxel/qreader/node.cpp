#include "draxel/qreader/node.h"
#include "draxel/qreader/detached_tree.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qutil/stdio_nolock.h"
#include "draxel/switches/switches.h"
#include "platform/os/atomic_wait.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV3_QRDR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV3_QRDR_ASAN 1
#endif
#if defined(KV3_QRDR_ASAN)
#include <sanitizer/asan_interface.h>
#define KV3_POISON_MEMORY(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KV3_UNPOISON_MEMORY(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KV3_POISON_MEMORY(p, n) ((void)(p), (void)(n))
#define KV3_UNPOISON_MEMORY(p, n) ((void)(p), (void)(n))
#endif

namespace qrdr {

namespace {

ReadingState g_state;
NodeFreeHook g_free_hook = nullptr;

// The end of the file last read without a bound (-1 when it cannot be
// measured), and which file that was.
std::FILE* g_measured_file = nullptr;
long g_measured_end = -1;

// Lists nested deeper than this are refused by both readers.
constexpr std::int32_t kMaxDepth = 64;
// Counts up to this are taken even when the data left is too short to hold
// them (the old game's data has such lists, and the arrays stay small).
constexpr std::int32_t kSmallCount = 4096;
// The smallest node in the binary form: a type word and a number.
constexpr long kSmallestNode = 8;
// Items that the plain reader may add, per root node, to lists whose counts
// say more than the data holds (each such item reads as whole number 0).
// Differs from the old game: it padded every short list to its full count, so a
// file of many short lists claiming 4096 items each made the reader allocate
// thousands of times the file's size; the padding is now limited per root, and
// a list past that limit keeps only the items its data can hold.
constexpr std::int32_t kPaddingPerRoot = kSmallCount;
std::int32_t g_padding_left = kPaddingPerRoot;

void make_whole_zero(Node* node) {
    node->type = kWhole;
    node->value.raw = 0;
}

// Positions are computed in 64 bits so that no sum near the 2 GiB limit of
// 32-bit file positions can overflow.
using Pos = long long;

// The file position while one root node is read: the reader only reads
// forward, so it counts what it consumes instead of asking stdio for the
// position at every node (each query costs a lock, and after a seek a system
// call, which dominated the loading of large archives).
struct Cursor {
    std::FILE* file = nullptr;
    Pos pos = 0;
    bool active = false;
};
Cursor g_cursor;

// An archive entry (a root read with a bound) is read from memory: its bytes
// come in with one read, and the few reads that go on past the entry (a list
// that runs into the next entry) load more as they need it. What each read
// gives, and where the file stands after the root, are exactly what reading
// the file itself gives.
struct Window {
    std::FILE* file = nullptr;
    bool active = false;
    Pos base = 0;                      // file offset of bytes[0]
    std::vector<unsigned char> bytes;  // loaded so far; its capacity is kept between entries
    std::size_t at = 0;                // the read position within `bytes`
    bool at_end = false;               // the file ends at base + bytes.size()
};
Window g_window;

// Loads more of the file so that `want` bytes from the window's start are
// held, or as many as the file has; a read past the entry loads a good piece
// more, so that a long tail takes few reads.
void window_load(std::size_t want, bool exact) {
    Window& w = g_window;
    const std::size_t have = w.bytes.size();
    const std::size_t target =
        exact ? want : std::max<std::size_t>(want, have + std::max<std::size_t>(have, 64 * 1024));
    w.bytes.resize(target);
    const Pos from = w.base + static_cast<Pos>(have);
    const std::size_t got = compat::read_at(w.file, from, w.bytes.data() + have, target - have);
    w.bytes.resize(have + got);
    if (got < target - have) w.at_end = true;
}

// The first read takes the entry whole, up to this much; a record that claims
// more is read on as the reading needs it.
constexpr Pos kFirstRead = Pos{4} << 20;

bool window_open(std::FILE* file, Pos here, Pos first_bytes) {
    Window& w = g_window;
    w.file = file;
    w.base = here;
    w.bytes.clear();
    w.at = 0;
    w.at_end = false;
    if (first_bytes > 0) window_load(static_cast<std::size_t>(std::min(first_bytes, kFirstRead)), true);
    w.active = true;
    return true;
}

// Puts the file where reading it would have left it.
void window_close() {
    Window& w = g_window;
    w.active = false;
    std::fseek(w.file, static_cast<long>(w.base + static_cast<Pos>(w.at)), SEEK_SET);
}

// The pieces of an archive entry's tree (its list arrays and texts) are
// carved from a few blocks of memory while the entry is read, instead of one
// allocation each. A block counts its pieces still alive and goes when the
// last of them is freed, so freeing a part of a tree, or moving a part into
// another tree, works as it does with pieces of their own.
//
// The blocks of one entry make its arena. While the tree stays as it was read
// (no piece of it freed alone, none moved in or out through the edit
// functions), freeing its root without a free hook gives the arena's blocks
// back at once instead of visiting every node: the blocks hold that tree's
// pieces and nothing else.
struct Arena;
struct Block {
    char* end = nullptr;
    std::size_t live = 0;
    Arena* arena = nullptr;
};
using Blocks = std::map<const char*, Block>;
// By the block's first byte. Kept for the whole process: trees held by other
// objects may be freed while the program's statics are destroyed.
Blocks& g_blocks = *new Blocks();
// The block the last freed piece was found in: a tree's pieces are freed one
// after the other, mostly from the same block.
Blocks::iterator g_last_block;
bool g_last_block_set = false;

struct Arena {
    const void* root = nullptr;       // the first piece carved: the root's list array
    std::vector<const char*> blocks;  // the first bytes of its blocks still held
    bool whole = true;                // the tree is as it was read
    bool carving = false;             // its entry is being read
};
// Arenas whose blocks all went, kept for the next entries (with their lists' room).
std::vector<Arena*>& g_spare_arenas = *new std::vector<Arena*>();

Arena* take_arena() {
    Arena* arena = nullptr;
    if (g_spare_arenas.empty()) {
        arena = new Arena();
    } else {
        arena = g_spare_arenas.back();
        g_spare_arenas.pop_back();
    }
    arena->root = nullptr;
    arena->blocks.clear();
    arena->whole = true;
    arena->carving = true;
    return arena;
}

void put_back_arena(Arena* arena) {
    // A few are enough: entries are read one after the other.
    if (g_spare_arenas.size() < 8) {
        g_spare_arenas.push_back(arena);
    } else {
        delete arena;
    }
}

// The block holding `p`, or the map's end.
Blocks::iterator block_of(const void* p) {
    const auto* c = static_cast<const char*>(p);
    auto it = g_blocks.upper_bound(c);
    if (it == g_blocks.begin() || (--it, c >= it->second.end)) return g_blocks.end();
    return it;
}

// A piece of the block was freed alone (or the tree changed shape around
// it): the block's tree is no longer the one read.
[[gnu::always_inline]] inline void break_arena(Block& block) {
    if (block.arena != nullptr) block.arena->whole = false;
}

struct Carver {
    bool active = false;
    char* next = nullptr;  // the free room of the current block
    char* end = nullptr;
    Blocks::iterator block;
    std::size_t block_bytes = 0;  // the size of the next block
    Arena* arena = nullptr;       // the entry's blocks, made with its first block
};
Carver g_carver;

// Pieces larger than this get a block of their own.
constexpr std::size_t kLargestCarved = 16 * 1024;

void carver_close();

// The size of the blocks an entry of `entry_bytes` is carved from: its tree
// takes about twice its bytes.
std::size_t entry_block_bytes(std::size_t entry_bytes) {
    return std::clamp<std::size_t>(entry_bytes * 5 / 2, 4096, 1u << 20);
}

void carver_open(std::size_t entry_bytes) {
    // An entry read while another is being read (from a hook) leaves the other's
    // tree to be freed piece by piece: its pieces may now lie anywhere.
    if (Arena* other = g_carver.active ? g_carver.arena : nullptr) {
        other->whole = false;
        other->carving = false;
        if (other->blocks.empty()) put_back_arena(other);
    }
    g_carver.active = true;
    g_carver.next = g_carver.end = nullptr;
    g_carver.arena = nullptr;
    g_carver.block_bytes = entry_block_bytes(entry_bytes);
}

// Blocks given back are kept for the next entries' trees: entries are read
// and freed one after the other, with trees of about the same size, so a
// block given back serves the next entry instead of going back to the C
// allocator and coming from it again. The threads that build trees ahead
// take their blocks from the same store and the reader's thread gives them
// back there, so that memory made on one thread and freed on another does
// not go back to the system (the C allocator gives a thread's memory back as
// soon as the thread's arena has room to spare) to be faulted in afresh for
// the next piece's trees. While an archive's entries are being read, the
// store keeps what a walk through the file has in flight; otherwise only a
// few blocks. A kept block is poisoned for the address sanitizer while it
// waits, so that a tree used after it was freed is still caught.
struct SpareBlock {
    char* memory;
    std::size_t size;
};
constexpr std::size_t kSpareBlocksIdle = 4;
constexpr std::size_t kSpareBlocksReading = 512;
constexpr std::size_t kSpareBytesReading = 8 * 1024 * 1024;
constexpr std::size_t kLargestSpare = 256 * 1024;
struct SpareStore {
    // Taken for a few steps at a time by the reader's thread and the threads
    // building ahead, which each take and give back a block an entry.
    platform::os::BriefLock lock;
    SpareBlock blocks[kSpareBlocksReading];
    std::size_t count = 0;
    std::size_t bytes = 0;
    bool reading = false;
};
// Kept for the whole process: trees may be freed while the statics are destroyed.
SpareStore& g_spares = *new SpareStore();

// Any thread.
void give_back_block(char* memory, std::size_t size) noexcept {
    {
        std::lock_guard<platform::os::BriefLock> hold(g_spares.lock);
        const bool room = g_spares.reading ? g_spares.count < kSpareBlocksReading &&
                                                 g_spares.bytes + size <= kSpareBytesReading
                                           : g_spares.count < kSpareBlocksIdle;
        if (size <= kLargestSpare && room) {
            KV3_POISON_MEMORY(memory, size);
            g_spares.blocks[g_spares.count++] = {memory, size};
            g_spares.bytes += size;
            return;
        }
    }
    std::free(memory);
}

// Any thread: a kept block of at least `*size` bytes and at most twice that
// many (so that a small tree kept for long does not hold a large block), its
// size then in `*size`: the one given back last among them; null when none
// fits.
char* take_spare_block(std::size_t* size) noexcept {
    std::lock_guard<platform::os::BriefLock> hold(g_spares.lock);
    for (std::size_t k = g_spares.count; k > 0; --k) {
        const SpareBlock spare = g_spares.blocks[k - 1];
        if (spare.size < *size || spare.size / 2 > *size) continue;
        for (std::size_t j = k; j < g_spares.count; ++j) g_spares.blocks[j - 1] = g_spares.blocks[j];
        --g_spares.count;
        g_spares.bytes -= spare.size;
        KV3_UNPOISON_MEMORY(spare.memory, spare.size);
        *size = spare.size;
        return spare.memory;
    }
    return nullptr;
}

void release_block(Blocks::iterator it) {
    if (g_last_block_set && g_last_block == it) g_last_block_set = false;
    if (Arena* arena = it->second.arena) {
        std::erase(arena->blocks, it->first);
        if (arena->blocks.empty() && !arena->carving) put_back_arena(arena);
    }
    give_back_block(const_cast<char*>(it->first), static_cast<std::size_t>(it->second.end - it->first));
    g_blocks.erase(it);
}

void carver_close() {
    Carver& c = g_carver;
    if (c.next != nullptr && c.block->second.live == 0) release_block(c.block);
    if (c.arena != nullptr) {
        c.arena->carving = false;
        if (c.arena->blocks.empty()) put_back_arena(c.arena);
    }
    c = Carver{};
}

#ifdef KV3_TEST_DOORS
// The entry blocks that may still be made before one is refused as if memory
// had run out; -1 for no limit.
int g_blocks_before_refusal = -1;
#endif

// A new block of `size` bytes in the entry's arena. Throws std::bad_alloc
// when memory runs out.
Blocks::iterator carver_block(std::size_t size) {
    Carver& c = g_carver;
#ifdef KV3_TEST_DOORS
    if (g_blocks_before_refusal == 0) throw std::bad_alloc();
    if (g_blocks_before_refusal > 0) --g_blocks_before_refusal;
#endif
    char* memory = take_spare_block(&size);
    if (memory == nullptr) memory = static_cast<char*>(std::malloc(size));
    if (memory == nullptr) throw std::bad_alloc();
    if (c.arena == nullptr) c.arena = take_arena();
    Blocks::iterator it;
    try {
        c.arena->blocks.push_back(memory);
        it = g_blocks.emplace(memory, Block{memory + size, 0, c.arena}).first;
    } catch (const std::bad_alloc&) {
        std::erase(c.arena->blocks, memory);
        give_back_block(memory, size);
        throw;
    }
    return it;
}

// Zeroed room for `bytes` bytes (left as it is when `zeroed` is false):
// carved while an entry is read, else its own allocation. Throws
// std::bad_alloc when memory runs out.
void* new_piece(std::size_t bytes, bool zeroed = true) {
    Carver& c = g_carver;
    if (!c.active) {
        void* piece = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (piece == nullptr) throw std::bad_alloc();
        return piece;
    }
    const std::size_t rounded = ((bytes == 0 ? 1 : bytes) + 7) & ~std::size_t{7};
    char* piece = nullptr;
    if (rounded > kLargestCarved) {
        // A large piece is a block of its own in the entry's arena.
        const Blocks::iterator it = carver_block(rounded);
        it->second.live = 1;
        piece = const_cast<char*>(it->first);
    } else {
        if (c.next == nullptr || static_cast<std::size_t>(c.end - c.next) < rounded) {
            if (c.next != nullptr && c.block->second.live == 0) release_block(c.block);
            c.next = c.end = nullptr;
            c.block = carver_block(std::max(c.block_bytes, rounded));
            c.next = const_cast<char*>(c.block->first);
            c.end = c.block->second.end;
        }
        piece = c.next;
        c.next += rounded;
        ++c.block->second.live;
    }
    if (c.arena->root == nullptr) c.arena->root = piece;
    if (zeroed) std::memset(piece, 0, rounded);
    return piece;
}

void release_piece_slow(void* piece);

void release_in(Blocks::iterator it) {
    break_arena(it->second);
    // The block being carved stays until its entry is read.
    if (--it->second.live == 0 && !(g_carver.next != nullptr && g_carver.block == it)) release_block(it);
}

// Gives back the blocks of the tree whose root list array is `array` when the
// tree is as it was read and its entry is no longer being read; false (and
// nothing done) for any other array.
bool release_whole_tree(const Node* array) {
    const Blocks::iterator it = block_of(array);
    if (it == g_blocks.end()) return false;
    Arena* arena = it->second.arena;
    if (arena == nullptr || !arena->whole || arena->carving || arena->root != array) return false;
    // release_block takes each block off the arena's list; the last puts the arena back.
    for (std::size_t n = arena->blocks.size(); n > 0; --n) release_block(g_blocks.find(arena->blocks[n - 1]));
    return true;
}

// Frees a piece made by new_piece (or by the C allocator).
[[gnu::always_inline]] inline void release_piece(void* piece) {
    if (piece == nullptr) return;
    const auto* p = static_cast<const char*>(piece);
    if (g_last_block_set && p >= g_last_block->first && p < g_last_block->second.end) {
        if (g_last_block->second.live > 1) {
            break_arena(g_last_block->second);
            --g_last_block->second.live;
        } else {
            release_in(g_last_block);
        }
        return;
    }
    release_piece_slow(piece);
}

void release_piece_slow(void* piece) {
    const auto* p = static_cast<const char*>(piece);
    Blocks::iterator it;
    {
        it = g_blocks.upper_bound(p);
        if (it == g_blocks.begin() || (--it, p >= it->second.end)) {
            std::free(piece);
            return;
        }
        g_last_block = it;
        g_last_block_set = true;
    }
    release_in(it);
}

[[gnu::always_inline]] inline Pos tell(std::FILE* file) {
    if (g_window.active && g_window.file == file) return g_window.base + static_cast<Pos>(g_window.at);
    if (g_cursor.active && g_cursor.file == file) return g_cursor.pos;
    return std::ftell(file);
}

void consumed(std::FILE* file, std::size_t n) {
    if (g_cursor.active && g_cursor.file == file) g_cursor.pos += static_cast<Pos>(n);
}

// Reads up to `n` bytes; returns how many the file held.
std::size_t read_bytes(std::FILE* file, void* out, std::size_t n) {
    Window& w = g_window;
    if (w.active && w.file == file) {
        if (w.bytes.size() - w.at < n && !w.at_end) window_load(w.at + n, false);
        const std::size_t got = std::min(n, w.bytes.size() - w.at);
        if (got != 0) std::memcpy(out, w.bytes.data() + w.at, got);
        w.at += got;
        return got;
    }
    const std::size_t got = compat::fread_nolock(out, 1, n, file);
    consumed(file, got);
    return got;
}

std::size_t read_word_slow(std::FILE* file, std::uint32_t* out);

// Reads a little-endian word; returns how many of its bytes the file held
// (missing bytes read as zero).
[[gnu::always_inline]] inline std::size_t read_word(std::FILE* file, std::uint32_t* out) {
    Window& w = g_window;
    if (w.active && w.file == file && w.bytes.size() - w.at >= 4) {
        const unsigned char* b = w.bytes.data() + w.at;
        w.at += 4;
        *out = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return 4;
    }
    return read_word_slow(file, out);
}

std::size_t read_word_slow(std::FILE* file, std::uint32_t* out) {
    unsigned char b[4] = {0, 0, 0, 0};
    std::size_t got = read_bytes(file, b, 4);
    *out = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return got;
}

// Room for a four-byte word at `pos` before `limit`.
bool room(Pos pos, Pos limit) {
    return pos + 4 <= limit;
}

long measure_end(std::FILE* file) {
    long here = std::ftell(file);
    if (here < 0) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) return -1;
    return end;
}

// Where the readable data ends: the bound, or without one the file's end,
// measured once per root node (at depth 0) or when the file changes.
[[gnu::always_inline]] inline long data_limit(std::FILE* file) {
    if (g_state.bound >= 0) return g_state.bound;
    if (g_state.depth == 0 || file != g_measured_file) {
        g_measured_file = file;
        g_measured_end = measure_end(file);
    }
    return g_measured_end;
}

// Whole items of the smallest size that fit between `pos` and `limit`.
Pos items_left(Pos pos, Pos limit) {
    if (limit < 0 || limit <= pos) return 0;
    return (limit - pos) / kSmallestNode;
}

void set_number(Node* node, std::uint32_t type, std::uint32_t word) {
    node->type = type;
    node->value.raw = 0;
    if (type == kWhole) {
        node->value.i = static_cast<std::int32_t>(word);
    } else {
        node->value.f = std::bit_cast<float>(word);
    }
}

// The bytes of a counted text whose length word was just read and checked
// against the bound: read straight on, without seeking back to the length
// (a seek drops stdio's buffer and makes every later position query a system call).
std::uint32_t read_checked_text(std::FILE* file, std::int32_t length, Node* node) {
    const auto size = static_cast<std::size_t>(length);
    auto* text = static_cast<char*>(new_piece(size + 1, false));
    const std::size_t got = size > 0 ? read_bytes(file, text, size) : 0;
    std::memset(text + got, 0, size + 1 - got);  // what the file did not hold, and the terminator
    node->type = kText;
    node->value.text = text;
    return static_cast<std::uint32_t>(4 + got);
}

void report_bad_type() {
    qerr::report(1024, "qReader\\qreader", 1204, "Invalid reader node type in qRdrReadNode");
}

Node* start_list(Node* node, std::int32_t count) {
    Node* array = new_list_array(count);
    array[0].type = kWhole;
    array[0].value.i = count;
    node->type = kList;
    node->value.list = array;
    return array;
}

// The plain reader: with a bound it never reads past it and turns what is
// missing into whole number 0; without one it reads on to the file's end.
std::uint32_t read_plain(std::FILE* file, Node* node) {
    ReadingState& st = g_state;
    const bool bounded = st.bound >= 0;
    const Pos pos = tell(file);
    node->value.raw = 0;
    if (bounded) {
        if (st.broken) {
            make_whole_zero(node);
            return 0;
        }
        if (!room(pos, st.bound)) {
            st.ran_past = true;
            make_whole_zero(node);
            return 0;
        }
    }
    const Pos limit = data_limit(file);
    if (st.depth == 0) g_padding_left = kPaddingPerRoot;

    std::uint32_t type = 0;
    std::size_t got = read_word(file, &type);
    if (got < 4) {
        // Differs from the old game: a node cut off by the file's end reads as whole number 0 rather
        // than as whatever the node's memory held.
        if (bounded) st.ran_past = true;
        make_whole_zero(node);
        return static_cast<std::uint32_t>(got);
    }
    node->type = type;

    switch (type) {
        case kWhole:
        case kDecimal: {
            if (bounded && !room(pos + 4, st.bound)) {
                st.ran_past = true;
                make_whole_zero(node);
                return 4;
            }
            std::uint32_t word = 0;
            got = read_word(file, &word);
            set_number(node, type, word);
            return static_cast<std::uint32_t>(4 + got);
        }
        case kText: {
            if (bounded) {
                if (!room(pos + 4, st.bound)) {
                    st.broken = true;
                    make_whole_zero(node);
                    return 4;
                }
                std::uint32_t word = 0;
                read_word(file, &word);
                const auto length = static_cast<std::int32_t>(word);
                if (length < 0 || pos + 8 + length > st.bound) {
                    st.broken = true;
                    make_whole_zero(node);
                    return 4;
                }
                return 4 + read_checked_text(file, length, node);
            }
            // Without a bound the counted-text reader clamps the length to the file's end.
            char* text = nullptr;
            std::uint32_t used = qutl::read_counted_text(file, &text);
            consumed(file, used);
            node->value.text = text;
            return 4 + used;
        }
        case kList: {
            if (bounded && !room(pos + 4, st.bound)) {
                st.ran_past = true;
                make_whole_zero(node);
                return 4;
            }
            std::uint32_t word = 0;
            got = read_word(file, &word);
            std::int32_t count = static_cast<std::int32_t>(word);
            const Pos left = items_left(pos + 4 + static_cast<Pos>(got), limit);
            const bool short_of_data = static_cast<Pos>(count) - 1 > left;
            // Differs from the old game: without a bound it allocated whatever a count said and
            // nested without limit; the file's end now limits counts as a bound does, and nesting
            // stops at 64 levels, so no file can ask for more memory or stack than its size allows.
            if (count < 0 || (short_of_data && count > kSmallCount) || st.depth >= kMaxDepth) {
                if (bounded) st.broken = true;
                count = 0;
            } else if (short_of_data) {
                if (bounded) st.ran_past = true;
                const Pos padding = static_cast<Pos>(count) - 1 - left;
                if (padding <= g_padding_left) {
                    g_padding_left -= static_cast<std::int32_t>(padding);
                } else {
                    count = static_cast<std::int32_t>(left + 1);
                }
            }
            Node* array = start_list(node, count);
            std::uint32_t used = 8;
            ++st.depth;
            for (std::int32_t i = 1; i < count; ++i) used += qRdrReadNode(file, &array[i]);
            --st.depth;
            return used;
        }
        default:
            // The node keeps the word as its type; reading goes on from the next four bytes.
            report_bad_type();
            if (bounded) st.bad_type = true;
            return 0;
    }
}

// The guarded reader's common items, a number or a text that lies whole in
// the window and before `limit`, read straight from memory: the same node and
// the same count as read_node_guarded gives them. 0 for anything else, which
// read_node_guarded then reads.
[[gnu::always_inline]] inline std::uint32_t read_item_in_window(std::FILE* file, Node* node, Pos limit) {
    Window& w = g_window;
    if (!w.active || w.file != file || g_state.stopped) return 0;
    const std::size_t held = w.bytes.size() - w.at;
    const Pos q = w.base + static_cast<Pos>(w.at);
    if (held < 8 || q + 8 > limit) return 0;
    const unsigned char* b = w.bytes.data() + w.at;
    const auto word_at = [](const unsigned char* x) {
        return static_cast<std::uint32_t>(x[0]) | (static_cast<std::uint32_t>(x[1]) << 8) |
               (static_cast<std::uint32_t>(x[2]) << 16) | (static_cast<std::uint32_t>(x[3]) << 24);
    };
    const std::uint32_t type = word_at(b);
    if (type == kWhole || type == kDecimal) {
        set_number(node, type, word_at(b + 4));
        w.at += 8;
        return 8;
    }
    if (type != kText) return 0;
    const auto length = static_cast<std::int32_t>(word_at(b + 4));
    if (length < 0 || q + 8 + length > limit || held - 8 < static_cast<std::size_t>(length)) return 0;
    const auto size = static_cast<std::size_t>(length);
    auto* text = static_cast<char*>(new_piece(size + 1, false));
    if (size != 0) std::memcpy(text, b + 8, size);
    text[size] = '\0';
    node->type = kText;
    node->value.text = text;
    w.at += 8 + size;
    return static_cast<std::uint32_t>(8 + size);
}

// Frees what the nodes of one list array own, without recursion: the frames
// are the list nodes whose arrays are being walked.
struct FreeFrame {
    Node* owner;
    std::int32_t next;
    std::int32_t count;
};

// The pieces one free_children call lets go of, counted against their block
// and given back when the walk is done: a tree read from an archive entry
// lies in one or two blocks, so its thousands of pieces cost a compare each
// and the block goes at once, instead of a lookup and a count per piece.
// Nothing is given back before the walk ends, so the hook and the walk never
// meet memory already freed.
class PieceBatch {
public:
    PieceBatch() = default;
    PieceBatch(const PieceBatch&) = delete;
    PieceBatch& operator=(const PieceBatch&) = delete;
    ~PieceBatch() { settle(); }

    [[gnu::always_inline]] void add(void* piece) {
        const auto* p = static_cast<const char*>(piece);
        if (p >= begin_ && p < end_) {
            ++pending_;
            return;
        }
        add_elsewhere(piece);
    }

    // add(piece) when `take` is true; nothing otherwise. The usual case (a
    // text of the block being counted, or no text) takes no branch.
    [[gnu::always_inline]] void add_if(bool take, void* piece) {
        const auto* p = static_cast<const char*>(piece);
        const bool here = p >= begin_ && p < end_;
        pending_ += static_cast<std::size_t>(take & here);
        if (take & !here) [[unlikely]]
            add_elsewhere(piece);
    }

    const char* begin() const { return begin_; }
    const char* end() const { return end_; }
    // Pieces of the block being counted, counted by the caller.
    void add_counted(std::size_t n) { pending_ += n; }

    // Gives back what was counted so far.
    void settle() {
        for (void* piece : loose_) std::free(piece);
        loose_.clear();
        if (pending_ == 0) return;
        const std::size_t n = pending_;
        pending_ = 0;
        begin_ = end_ = nullptr;
        break_arena(block_->second);
        block_->second.live -= n;
        // The block being carved stays until its entry is read.
        if (block_->second.live == 0 && !(g_carver.next != nullptr && g_carver.block == block_))
            release_block(block_);
    }

private:
    void add_elsewhere(void* piece) {
        if (piece == nullptr) return;
        const auto* p = static_cast<const char*>(piece);
        auto it = g_blocks.upper_bound(p);
        if (it == g_blocks.begin() || (--it, p >= it->second.end)) {
            // A piece of its own (too large to carve, or made by the C allocator).
            loose_.push_back(piece);
            return;
        }
        settle();
        block_ = it;
        begin_ = it->first;
        end_ = it->second.end;
        pending_ = 1;
    }

    Blocks::iterator block_;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    std::size_t pending_ = 0;
    std::vector<void*> loose_;
};

// Tells the hook, counts a text for freeing, or returns true for a list whose
// array must be walked.
template <bool kHook>
[[gnu::always_inline]] inline bool visit_for_free(Node* node, PieceBatch& batch) {
    if constexpr (kHook) {
        if (g_free_hook != nullptr) g_free_hook(node);
    }
    if (node->type == kText) {
        if (node->value.text != nullptr) batch.add(node->value.text);
        node->value.text = nullptr;
        return false;
    }
    return node->type == kList && node->value.list != nullptr;
}

}  // namespace

ReadingState& reading_state() {
    return g_state;
}

void reset_reading_state(long bound, long entry_start, long entry_end) {
    g_state = ReadingState{};
    g_state.bound = bound;
    g_state.entry_start = entry_start;
    g_state.entry_end = entry_end;
}

Node* new_nodes(std::uint32_t type, std::size_t n) {
    auto* nodes = static_cast<Node*>(std::calloc(n == 0 ? 1 : n, sizeof(Node)));
    if (nodes == nullptr) throw std::bad_alloc();
    nodes[0].type = type;
    return nodes;
}

Node* new_list_array(std::int32_t count) {
    const std::size_t elements = static_cast<std::size_t>(count < 1 ? 1 : count) + 1;
    if (elements > SIZE_MAX / sizeof(Node)) throw std::bad_alloc();
    return static_cast<Node*>(new_piece(elements * sizeof(Node)));
}

void free_piece(void* piece) {
    release_piece(piece);
}

namespace {

// free_children's walk without a hook (the usual case). Nothing looks at the
// nodes while it runs and nothing is given back before it ends, so the order
// of the visits does not matter: each list array is scanned in one run, its
// texts counted and its lists put on a stack of arrays still to scan, without
// a branch on the kind of each item (the kinds of a record's items follow no
// pattern the processor could guess). Trees may be deep or wide (other
// builders than the binary readers make them); the stack grows as it needs.
void free_walk_plain(Node* node, PieceBatch& batch) {
    if (!visit_for_free<false>(node, batch)) return;
    constexpr std::size_t kNear = 256;
    Node* near[kNear];
    std::vector<Node*> far;
    Node** stack = near;
    std::size_t capacity = kNear;
    std::size_t top = 0;
    stack[top++] = node->value.list;
    node->value.list = nullptr;
    while (top > 0) {
        Node* const array = stack[--top];
        if (array == nullptr) continue;
        const std::int32_t count = array[0].value.i;
        if (count > 1) {
            const auto items = static_cast<std::size_t>(count) - 1;
            if (items > capacity - top) {
                std::vector<Node*> grown(std::max(capacity * 2, top + items));
                std::copy(stack, stack + top, grown.begin());
                far = std::move(grown);
                stack = far.data();
                capacity = far.size();
            }
            // The texts of the block being counted are counted; a text
            // elsewhere (rare: a piece of its own or of another block) sends
            // the array through the batch item by item instead.
            const auto begin = reinterpret_cast<std::uintptr_t>(batch.begin());
            const std::uintptr_t span = reinterpret_cast<std::uintptr_t>(batch.end()) - begin;
            std::size_t counted = 0;
            bool elsewhere = false;
            for (Node *child = array + 1, *const stop = array + count; child < stop; ++child) {
                const std::uint32_t type = child->type;
                Node* const list = child->value.list;
                const bool text = type == kText;
                const bool here = reinterpret_cast<std::uintptr_t>(list) - begin < span;
                counted += static_cast<std::size_t>(text & here);
                elsewhere |= text & !here;
                // A list with no array is put on the stack too, and passed over there.
                stack[top] = list;
                top += static_cast<std::size_t>(type == kList);
            }
            if (elsewhere) [[unlikely]] {
                counted = 0;
                for (Node *child = array + 1, *const stop = array + count; child < stop; ++child)
                    if (child->type == kText) batch.add(child->value.text);
            }
            batch.add_counted(counted);
        }
        batch.add(array);
    }
}

// free_children's walk with a hook: every node is told, in the order of a
// recursive walk. A hook can only be installed during a walk by a hook, so a
// walk that started without one stays without.
template <bool kHook>
void free_walk(Node* node, PieceBatch& batch) {
    if (!visit_for_free<kHook>(node, batch)) return;

    // Trees may be deep (other builders than the binary readers make them), so
    // walk them with a stack of our own, in the same order as a recursive walk.
    // The list being walked is held in locals; the lists around it wait in
    // frames, those of the usual depths without an allocation.
    constexpr std::size_t kNearFrames = 72;
    FreeFrame near[kNearFrames];
    std::vector<FreeFrame> far;
    std::size_t waiting = 0;
    Node* owner = node;
    Node* array = node->value.list;
    std::int32_t next = 0;
    std::int32_t count = array[0].value.i;
    for (;;) {
        if (next >= count) {
            batch.add(array);
            owner->value.list = nullptr;
            if (waiting == 0) break;
            --waiting;
            FreeFrame frame;
            if (waiting < kNearFrames) {
                frame = near[waiting];
            } else {
                frame = far.back();
                far.pop_back();
            }
            owner = frame.owner;
            array = owner->value.list;
            next = frame.next;
            count = frame.count;
            continue;
        }
        Node* child = &array[next++];
        if (!visit_for_free<kHook>(child, batch)) continue;
        const FreeFrame frame{owner, next, count};
        if (waiting < kNearFrames) {
            near[waiting] = frame;
        } else {
            far.push_back(frame);
        }
        ++waiting;
        owner = child;
        array = child->value.list;
        next = 0;
        count = array[0].value.i;
    }
}

}  // namespace

std::uint32_t free_children(Node* node) {
    if (node == nullptr) return kNone;
    const std::uint32_t type = node->type;
    // A tree as it was read from an entry goes in one step when no hook is told of its nodes.
    if (g_free_hook == nullptr && type == kList && node->value.list != nullptr &&
        release_whole_tree(node->value.list)) {
        node->value.list = nullptr;
        return type;
    }
    PieceBatch batch;
    if (g_free_hook != nullptr) {
        free_walk<true>(node, batch);
    } else {
        free_walk_plain(node, batch);
    }
    return type;
}

void free_node(Node* node) {
    if (node == nullptr) return;
    free_children(node);
    std::free(node);
}

#ifdef KV3_TEST_DOORS
void test_refuse_blocks_after(int blocks) {
    g_blocks_before_refusal = blocks;
}
#endif

void note_tree_edit(const void* address) {
    if (address == nullptr) return;
    const Blocks::iterator it = block_of(address);
    if (it != g_blocks.end()) break_arena(it->second);
}

NodeFreeHook* node_free_hook() {
    return &g_free_hook;
}

void set_node_free_hook(NodeFreeHook hook) {
    g_free_hook = hook;
}

std::uint32_t read_node_guarded(std::FILE* file, Node* node) {
    ReadingState& st = g_state;
    make_whole_zero(node);
    if (st.stopped) {
        st.failed = true;
        return 0;
    }
    const Pos p = tell(file);
    const Pos limit = data_limit(file);

    // Every later read fails at once, so the tree keeps what came before the
    // first defect and nothing after it.
    auto defect = [&](std::int32_t kind, std::int32_t value, std::uint32_t consumed) -> std::uint32_t {
        if (st.defect_kind == 0) {
            st.defect_kind = kind;
            st.defect_position = static_cast<long>(p - st.entry_start);
            st.defect_value = value;
        }
        // The innermost list around the failing node records itself as the reading unwinds.
        st.short_position = -1;
        st.short_declared = 0;
        st.short_held = 0;
        st.stopped = true;
        st.failed = true;
        return consumed;
    };

    if (!room(p, limit)) return defect(kDefectDataEnds, 0, 0);
    std::uint32_t type = 0;
    std::size_t got = read_word(file, &type);
    if (got < 4) return defect(kDefectDataEnds, 0, static_cast<std::uint32_t>(got));

    switch (type) {
        case kWhole:
        case kDecimal: {
            if (!room(p + 4, limit)) return defect(kDefectDataEnds, 0, 4);
            std::uint32_t word = 0;
            got = read_word(file, &word);
            if (got < 4) return defect(kDefectDataEnds, 0, static_cast<std::uint32_t>(4 + got));
            set_number(node, type, word);
            return 8;
        }
        case kText: {
            if (!room(p + 4, limit)) return defect(kDefectDataEnds, 0, 4);
            std::uint32_t word = 0;
            read_word(file, &word);
            const auto length = static_cast<std::int32_t>(word);
            if (length < 0 || p + 8 + length > limit) {
                return defect(kDefectBadText, length, 8);
            }
            return 4 + read_checked_text(file, length, node);
        }
        case kList: {
            if (!room(p + 4, limit)) return defect(kDefectDataEnds, 0, 4);
            std::uint32_t word = 0;
            read_word(file, &word);
            const auto count = static_cast<std::int32_t>(word);
            if (st.depth >= kMaxDepth) return defect(kDefectTooDeep, count, 8);
            if (count < 0 ||
                (count > kSmallCount && static_cast<Pos>(count) - 1 > items_left(p + 8, limit))) {
                return defect(kDefectBadCount, count, 8);
            }
            // Every item takes at least eight bytes, so at most `left` items can be read
            // and the one after them fails: the array needs no room beyond that, however
            // large the count (the count only caps how many items are tried).
            const Pos left = items_left(p + 8, limit);
            const std::int32_t slots =
                static_cast<Pos>(count) > left + 2 ? static_cast<std::int32_t>(left + 2) : count;
            Node* array = start_list(node, slots);
            std::int32_t kept = slots;
            std::uint32_t used = 8;
            ++st.depth;
            for (std::int32_t i = 0; i + 1 < slots; ++i) {
                const Pos q = tell(file);
                const bool past_entry = q >= st.entry_end;
                if (past_entry && !st.tail_seen) {
                    st.tail_seen = true;
                    st.tail_position = static_cast<long>(p - st.entry_start);
                    st.tail_declared = count - 1;
                    st.tail_index = i;
                }
                st.failed = false;
                if (const std::uint32_t n = read_item_in_window(file, &array[i + 1], limit)) {
                    used += n;
                    if (past_entry) st.tail_items_read = true;
                    continue;
                }
                used += read_node_guarded(file, &array[i + 1]);
                if (!st.failed) {
                    if (past_entry) st.tail_items_read = true;
                    continue;
                }
                // The list keeps the items before the failed one; that slot closes the array.
                kept = i + 1;
                array[i + 1].type = kNone;
                array[i + 1].value.raw = 0;
                if (st.short_position == -1) {
                    st.short_position = static_cast<long>(p - st.entry_start);
                    st.short_declared = count - 1;
                    st.short_held = i;
                }
                break;
            }
            --st.depth;
            st.failed = false;
            array[0].value.i = kept < 1 ? 1 : kept;
            return used;
        }
        default:
            report_bad_type();
            return defect(kDefectBadType, static_cast<std::int32_t>(type), 4);
    }
}

namespace {

// read_clean_entry's room past its fast path: a piece of a fresh block, or of
// its own when large, or null when memory runs out (the reader then cuts what
// it read before it throws, so no exception crosses the reading loop and its
// state stays in registers).
void* carve_slow(std::size_t piece_bytes) noexcept {
    try {
        return new_piece(piece_bytes, false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Texts shorter than this are copied with a run of fixed length: keys and
// names, and the one-line descriptions beside them, which a copy of their own
// length would take through a call and the carving's checks, and whose
// lengths vary too much for that branch to be foreseen.
constexpr std::size_t kShortText = 96;

[[gnu::always_inline]] inline std::uint32_t word_at(const unsigned char* x) {
    return static_cast<std::uint32_t>(x[0]) | (static_cast<std::uint32_t>(x[1]) << 8) |
           (static_cast<std::uint32_t>(x[2]) << 16) | (static_cast<std::uint32_t>(x[3]) << 24);
}

// Writes a node as two words, the type word with the four zero bytes after
// it and the value: two plain stores, where one store of both would first
// put them together in a vector register (two more steps for every node).
[[gnu::always_inline]] inline void put_node(Node* node, std::uint32_t type, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little && sizeof(Node) == 16 &&
                  offsetof(Node, value) == 8) {
        const std::uint64_t word = type;
        std::memcpy(static_cast<void*>(node), &word, sizeof word);
        std::memcpy(reinterpret_cast<char*>(node) + 8, &value, sizeof value);
    } else {
        node->type = type;
        node->value.raw = value;
    }
}

}  // namespace

namespace {

// What build_entry ends with.
enum class Built { clean, unclean, out_of_memory };

// The reading of an entry's bytes in memory into `node`, its pieces carved
// from `room`: `room.next` and `room.end` are the free room of the block
// being carved; `room.settle(next, end, carved)` hands back that room and
// counts the pieces carved from it, before `room.slow(bytes, next, end)`
// makes a piece past the room (null when memory runs out) and gives the room
// to carve on. When the reading is not clean, the counts of the lists read
// are cut to the items written, so that the tree frees as it is.
template <class Room>
Built build_entry(const unsigned char* bytes, std::size_t size, Node* node, std::uint32_t* used, Room& room) {
    // The room of the block being carved, and the pieces carved from it, in
    // locals while the entry is read; handed back before anything else
    // carves, frees or ends the carving.
    char* room_next = room.next;
    char* room_end = room.end;
    std::size_t carved = 0;
    const auto give_back = [&] {
        if (carved == 0) return;
        room.settle(room_next, room_end, carved);
        carved = 0;
    };
    const auto carve = [&](std::size_t piece_bytes) -> void* {
        const std::size_t rounded = (piece_bytes + 7) & ~std::size_t{7};
        if (piece_bytes <= kLargestCarved && static_cast<std::size_t>(room_end - room_next) >= rounded) {
            char* piece = room_next;
            room_next += rounded;
            ++carved;
            return piece;
        }
        give_back();
        return room.slow(piece_bytes, room_next, room_end);
    };

    // The list being filled is held in locals (its array, the slot being
    // read, the slot that closes it); the lists around it wait in frames.
    struct Frame {
        Node* array;
        Node* target;
        Node* last;
    };
    Frame waiting[kMaxDepth];
    int depth = 0;  // the lists open, the one being filled included
    Node* array = nullptr;
    Node* last = nullptr;
    Node* target = node;
    const unsigned char* at = bytes;
    const unsigned char* const stop = bytes + size;
    bool clean = false;
    bool out_of_memory = false;
    // The run below reads on while kShortText + 8 bytes of the entry and
    // kShortText bytes of room are left: each bound is one address it stops
    // at (0 when it cannot start), so that a node costs one compare for each.
    const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t run_stop = size >= kShortText + 8 ? address(stop) - (kShortText + 7) : 0;
    for (;;) {
        if (depth > 0) {
            // Inside a list, numbers, short texts and lists that fit the room
            // (the bulk of an entry) are read in a run of their own that keeps
            // its state in registers (a position kept on the stack costs a
            // store and a load on every node). A short text is copied as a run
            // of 16 bytes, or of kShortText, into its room and the room not yet
            // carved after it (the bytes after the text are the entry's own).
            // The run ends at any other node, which the steps below read, or
            // when the root's list is whole.
            bool done = false;
            // The room's end moves only past the run.
            const std::uintptr_t room_stop = static_cast<std::size_t>(room_end - room_next) >= kShortText
                                                 ? address(room_end) - (kShortText - 1)
                                                 : 0;
            for (;;) {
                if (address(at) >= run_stop || address(room_next) >= room_stop) break;
                const std::uint32_t type = word_at(at);
                const std::uint32_t value = word_at(at + 4);
                if (type == kWhole || type == kDecimal) {
                    // The word is the number's bits either way.
                    put_node(target, type, value);
                    at += 8;
                } else if (type == kText) {
                    // A longer text is the steps' below.
                    if (value >= kShortText) break;
                    char* const text = room_next;
                    // Most texts are keys and names, which one run of 16 bytes
                    // takes with their terminator.
                    std::memcpy(text, at + 8, 16);
                    if (value >= 16) {
                        for (std::size_t k = 16; k < kShortText; k += 16)
                            std::memcpy(text + k, at + 8 + k, 16);
                    }
                    text[value] = '\0';
                    put_node(target, kText, reinterpret_cast<std::uintptr_t>(text));
                    room_next += (std::size_t{value} + 8) & ~std::size_t{7};
                    ++carved;
                    at += 8 + std::size_t{value};
                } else if (type == kList) {
                    const auto items = static_cast<std::int32_t>(value);
                    const std::size_t bytes_needed = (static_cast<std::size_t>(value) + 1) * sizeof(Node);
                    // The run's bounds stand for the entry's end and the
                    // room's: at least kShortText bytes of the entry follow
                    // the list's word (room for that many of the smallest
                    // items without a look at the end), and the room ends
                    // kShortText - 1 bytes past room_stop.
                    constexpr auto kItemsSure = static_cast<std::int32_t>(kShortText / kSmallestNode);
                    if (items < 1 || depth >= kMaxDepth || bytes_needed > kLargestCarved ||
                        (items - 1 > kItemsSure &&
                         static_cast<std::size_t>(items - 1) > static_cast<std::size_t>(stop - at - 8) /
                                                                   static_cast<std::size_t>(kSmallestNode)) ||
                        address(room_next) + bytes_needed > room_stop + (kShortText - 1))
                        break;
                    auto* list = reinterpret_cast<Node*>(room_next);
                    room_next += bytes_needed;
                    ++carved;
                    put_node(list, kWhole, value);
                    put_node(list + items, kNone, 0);
                    put_node(target, kList, reinterpret_cast<std::uintptr_t>(list));
                    at += 8;
                    if (items > 1) {
                        // The numbers the list begins with (often all it holds:
                        // a position, a colour, a row of flags) are written in
                        // a loop of their own; the count was checked against
                        // the bytes left, so its items' words lie in the entry.
                        Node* item = list + 1;
                        Node* const list_last = list + items;
                        while (item < list_last) {
                            const std::uint32_t item_type = word_at(at);
                            if (item_type != kWhole && item_type != kDecimal) break;
                            put_node(item, item_type, word_at(at + 4));
                            at += 8;
                            ++item;
                        }
                        if (item < list_last) {
                            waiting[depth - 1] = {array, target, last};
                            ++depth;
                            array = list;
                            target = item;
                            last = list_last;
                            continue;
                        }
                    }
                } else {
                    break;
                }
                // The node is whole: on to the next item of the lists it closes.
                if (++target < last) continue;
                for (;;) {
                    if (--depth == 0) {
                        done = true;
                        break;
                    }
                    array = waiting[depth - 1].array;
                    target = waiting[depth - 1].target;
                    last = waiting[depth - 1].last;
                    if (++target < last) break;
                }
                if (done) break;
            }
            if (done) {
                clean = true;
                break;
            }
        }
        if (stop - at < 8) break;
        const std::uint32_t type = word_at(at);
        const std::uint32_t value = word_at(at + 4);
        at += 8;
        if (type == kWhole || type == kDecimal) {
            // The word is the number's bits either way.
            target->type = type;
            target->value.raw = value;
        } else if (type == kText) {
            const auto left = static_cast<std::size_t>(stop - at);
            if (value > left) break;
            const std::size_t rounded = (std::size_t{value} + 8) & ~std::size_t{7};
            char* text;
            if (value < kShortText && left >= kShortText &&
                static_cast<std::size_t>(room_end - room_next) >= kShortText) {
                // A short text is copied as a whole run of kShortText bytes, into
                // its room and the room not yet carved after it (the bytes after
                // the text are the entry's own): no branch on its length.
                text = room_next;
                room_next += rounded;
                ++carved;
                for (std::size_t k = 0; k < kShortText; k += 16) std::memcpy(text + k, at + k, 16);
            } else {
                text = static_cast<char*>(carve(std::size_t{value} + 1));
                if (text == nullptr) {
                    out_of_memory = true;
                    break;
                }
                std::memcpy(text, at, value);
            }
            text[value] = '\0';
            target->type = kText;
            target->value.raw = 0;
            target->value.text = text;
            at += value;
        } else if (type == kList) {
            const auto items = static_cast<std::int32_t>(value);
            // Each item takes at least the smallest node's bytes.
            if (items < 1 || depth >= kMaxDepth ||
                static_cast<std::size_t>(items - 1) >
                    static_cast<std::size_t>(stop - at) / static_cast<std::size_t>(kSmallestNode))
                break;
            // The items are written as they are read; when reading stops
            // early the counts are cut to what was written (below).
            auto* list = static_cast<Node*>(carve((static_cast<std::size_t>(items) + 1) * sizeof(Node)));
            if (list == nullptr) {
                out_of_memory = true;
                break;
            }
            list[0].type = kWhole;
            list[0].value.raw = value;
            list[items].type = kNone;
            list[items].value.raw = 0;
            target->type = kList;
            target->value.list = list;
            if (items > 1) {
                if (depth > 0) waiting[depth - 1] = {array, target, last};
                ++depth;
                array = list;
                target = list + 1;
                last = list + items;
                continue;
            }
        } else {
            break;
        }
        // The node is whole: on to the next item of the lists it closes.
        for (;;) {
            if (depth == 0) {
                clean = true;
                break;
            }
            if (++target < last) break;
            if (--depth == 0) {
                clean = true;
                break;
            }
            array = waiting[depth - 1].array;
            target = waiting[depth - 1].target;
            last = waiting[depth - 1].last;
        }
        if (clean) break;
    }
    give_back();
    if (!clean) {
        // What was read before the stop, as a tree that frees: each list
        // keeps the items written (the one being read is not), the lists
        // around it theirs and the one that leads in.
        if (depth > 0) {
            array[0].value.i = static_cast<std::int32_t>(target - array);
            for (int d = depth - 2; d >= 0; --d)
                waiting[d].array[0].value.i =
                    static_cast<std::int32_t>(waiting[d].target - waiting[d].array) + 1;
        }
        return out_of_memory ? Built::out_of_memory : Built::unclean;
    }
    *used = static_cast<std::uint32_t>(at - bytes);
    return Built::clean;
}

// The reader's own room: the carver's block, pieces past it from new_piece.
struct CarverRoom {
    char* next;
    char* end;
    void settle(char* at, char* room_end, std::size_t carved) {
        g_carver.next = at;
        g_carver.end = room_end;
        g_carver.block->second.live += carved;
    }
    void* slow(std::size_t piece_bytes, char*& at, char*& room_end) noexcept {
        void* piece = carve_slow(piece_bytes);
        at = g_carver.next;
        room_end = g_carver.end;
        return piece;
    }
};

// A detached tree's room: blocks of its own from the C allocator, sized as
// the carver sizes an entry's (pieces larger than kLargestCarved get one each).
struct DetachedRoom {
    std::vector<DetachedBlock>& blocks;
    std::size_t block_bytes;
    std::size_t current = 0;  // the block being carved, when next is not null
    char* next = nullptr;
    char* end = nullptr;
    void settle(char*, char*, std::size_t carved) { blocks[current].live += carved; }
    void* slow(std::size_t piece_bytes, char*& at, char*& room_end) noexcept {
        const std::size_t rounded = ((piece_bytes == 0 ? 1 : piece_bytes) + 7) & ~std::size_t{7};
        const bool own = rounded > kLargestCarved;
        std::size_t bytes = own ? rounded : std::max(block_bytes, rounded);
        char* memory = take_spare_block(&bytes);
        if (memory == nullptr) memory = static_cast<char*>(std::malloc(bytes));
        if (memory == nullptr) return nullptr;
        try {
            blocks.push_back({memory, memory + bytes, 1});
        } catch (const std::bad_alloc&) {
            give_back_block(memory, bytes);
            return nullptr;
        }
        if (!own) {
            current = blocks.size() - 1;
            at = memory + rounded;
            room_end = memory + bytes;
        }
        return memory;
    }
};

}  // namespace

bool read_clean_entry(const unsigned char* bytes, std::size_t size, Node* node, std::uint32_t* used) {
    node->type = kNone;
    node->value.raw = 0;
    if (bytes == nullptr || size > 0xFFFFFFFFu) return false;
    carver_open(size);
    CarverRoom room{g_carver.next, g_carver.end};
    const Built got = build_entry(bytes, size, node, used, room);
    if (got != Built::clean) {
        free_children(node);
        node->type = kNone;
        node->value.raw = 0;
        carver_close();
        if (got == Built::out_of_memory) throw std::bad_alloc();
        return false;
    }
    carver_close();
    return true;
}

bool build_detached(const unsigned char* bytes, std::size_t size, DetachedTree& tree) noexcept {
    discard_detached(tree);
    if (bytes == nullptr || size > 0xFFFFFFFFu) return false;
    DetachedRoom room{tree.blocks, entry_block_bytes(size)};
    Node node{};
    node.type = kNone;
    node.value.raw = 0;
    if (build_entry(bytes, size, &node, &tree.used, room) != Built::clean) {
        discard_detached(tree);
        return false;
    }
    tree.root = node;
    return true;
}

void discard_detached(DetachedTree& tree) noexcept {
    for (const DetachedBlock& block : tree.blocks)
        give_back_block(block.memory, static_cast<std::size_t>(block.end - block.memory));
    tree.blocks.clear();
    tree.root = Node{};
    tree.used = 0;
}

bool adopt_detached(DetachedTree& tree, Node* node, std::uint32_t* used) {
    if (!tree.blocks.empty()) {
        Arena* arena = nullptr;
        try {
            arena = take_arena();
            arena->carving = false;
            // The first piece carved, as the carver's arena records it: the
            // first block's first byte (the first piece always starts one).
            arena->root = tree.blocks.front().memory;
            arena->blocks.reserve(tree.blocks.size());
            for (const DetachedBlock& block : tree.blocks) {
                g_blocks.emplace(block.memory, Block{block.end, block.live, arena});
                arena->blocks.push_back(block.memory);
            }
        } catch (const std::bad_alloc&) {
            if (arena != nullptr) {
                for (const DetachedBlock& block : tree.blocks) {
                    const auto it = g_blocks.find(block.memory);
                    if (it != g_blocks.end() && it->second.arena == arena) g_blocks.erase(it);
                }
                arena->blocks.clear();
                put_back_arena(arena);
            }
            discard_detached(tree);
            return false;
        }
        tree.blocks.clear();
    }
    *node = tree.root;
    *used = tree.used;
    tree.root = Node{};
    tree.used = 0;
    return true;
}

void keep_spare_blocks(bool reading) noexcept {
    SpareBlock freed[kSpareBlocksReading];
    std::size_t n = 0;
    {
        std::lock_guard<platform::os::BriefLock> hold(g_spares.lock);
        g_spares.reading = reading;
        if (reading) return;
        while (g_spares.count > kSpareBlocksIdle) {
            freed[n++] = g_spares.blocks[--g_spares.count];
            g_spares.bytes -= freed[n - 1].size;
        }
    }
    // Freed outside the lock: the building threads may be waiting for it.
    for (std::size_t k = 0; k < n; ++k) {
        KV3_UNPOISON_MEMORY(freed[k].memory, freed[k].size);
        std::free(freed[k].memory);
    }
}

bool detached_building_allowed() {
#ifdef KV3_TEST_DOORS
    return g_blocks_before_refusal < 0;
#else
    return true;
#endif
}

}  // namespace qrdr

std::uint32_t qRdrReadNode(std::FILE* file, qrdr::Node* node) {
    if (file == nullptr || node == nullptr) return 0;
    // The outermost call starts the position count; the nested calls of its
    // lists share it, and it ends with the root (callers may seek between roots).
    const bool root = !qrdr::g_cursor.active && !qrdr::g_window.active;
    bool windowed = false;
    // Whatever happens in the reading (a refused allocation throws), the root's
    // reading state ends with it.
    struct RootEnd {
        bool root;
        bool& windowed;
        ~RootEnd() {
            if (windowed) {
                qrdr::window_close();
                qrdr::carver_close();
            }
            if (root) qrdr::g_cursor.active = false;
        }
    } root_end{root, windowed};
    if (root) {
        const long here = std::ftell(file);
        const qrdr::ReadingState& st = qrdr::reading_state();
        if (here >= 0 && st.bound >= 0) {
            // An archive entry: its bytes up to its end (or the bound) in one read.
            const long end = std::min(st.entry_end, st.bound);
            windowed = qrdr::window_open(file, here, end - here);
            qrdr::carver_open(end > here ? static_cast<std::size_t>(end - here) : 0);
        } else if (here >= 0) {
            qrdr::g_cursor = {file, here, true};
        }
    }
    std::uint32_t used = 0;
    if (qrdr::reading_state().bound >= 0 && korv3::switches().fixes != 0) {
        used = qrdr::read_node_guarded(file, node);
    } else {
        used = qrdr::read_plain(file, node);
    }
    return used;
}
