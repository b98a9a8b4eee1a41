#include "draxel/qreader/entries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/detached_tree.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qutil/compat.h"
#include "draxel/qutil/stdio_nolock.h"
#include "draxel/switches/switches.h"
#include "platform/os/atomic_wait.h"
#include "platform/os/piece_ahead.h"
#include "platform/os/regular_file.h"

namespace qrdr {

namespace {

ReaderState g_state;
// A primary archive opened while archive mode was off: not listed, but the
// reader still owns it until it is replaced or archive mode starts afresh.
ArchivePtr g_unlisted_primary;

std::vector<ReaderDefect> g_defects;
// Mod log lines already printed, each as its file path, a line feed and the line.
std::set<std::string> g_logged_once;

EntryLoadedHook g_loaded_hook = nullptr;
EntryMissingHook g_missing_hook = nullptr;
EntryOpenHook g_open_hook = nullptr;

ModSources g_mod_sources;

// Defect texts are formatted into a 400-byte buffer: longer results are cut
// to 399 characters.
std::string format400(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format400(const char* format, ...) {
    char buffer[400];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    return buffer;
}

// The last component of the requested name, its name and extension each cut
// to 255 characters, the whole cut to 255.
std::string entry_name_of(const char* requested) {
    // A last component of at most 255 characters is the entry's name as it
    // stands (neither part is cut), as the game asks for its entries.
    const char* component = compat::last_component(requested);
    const std::size_t length = std::strlen(component);
    if (length <= 255) return std::string(component, length);
    char name[256];
    char ext[256];
    compat::split_name_ext(requested, name, ext);
    std::string joined = std::string(name) + ext;
    if (joined.size() > 255) joined.resize(255);
    return joined;
}

const char* archive_path(const qutl::Archive& archive) {
    return archive.path != nullptr ? archive.path : "";
}

void tell_open_hook(const std::string& entry, Node* node) {
    if (g_open_hook != nullptr && node != nullptr) g_open_hook(entry.c_str(), node);
}

// Prints a mod's log line unless the same file has had the same line before.
void log_mod_once(const std::string& file_path, const std::string& line) {
    if (!g_logged_once.insert(file_path + '\n' + line).second) return;
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void log_mod_success(const std::string& file_path, const char* archive, bool add) {
    const std::string line = add ? "kv3: mod: " + file_path + " added to " + archive + "\n"
                                 : "kv3: mod: " + file_path + " instead of " + archive + "'s entry\n";
    log_mod_once(file_path, line);
}

void log_mod_failure(const std::string& file_path, const std::string& message, const char* archive,
                     bool add) {
    const std::string line =
        add ? "kv3: mod: " + file_path + ": " + message + "; not added to " + archive + "\n"
            : "kv3: mod: " + file_path + ": " + message + "; " + archive + "'s entry read instead\n";
    log_mod_once(file_path, line);
}

// ---- Defects of an archive entry, from the guarded record.

const char* main_old_game(std::int32_t kind) {
    switch (kind) {
        case 2:
            return "keeps the value as a node of no kind and reads on from the next four bytes, out of step "
                   "(seen in the emulator): what it reads after that is chance, and it can crash when this "
                   "entry is loaded";
        case 3:
            return "asks for memory for that many items, gets none, and writes there all the same: a likely "
                   "crash when this entry is loaded (seen in the emulator)";
        case 4:
            return "asks for that much memory and reads to the end of the file; when the memory is refused "
                   "(seen in the emulator for 2 GB) it writes there all the same: a likely crash when this "
                   "entry is loaded";
        case 5:
            return "has no limit and reads them all";
        default:
            return "reads on through the archive's index and past the end of the file, taking whatever is "
                   "there as items: it usually gets by, and can crash";
    }
}

std::string main_what(const ReadingState& st) {
    const long position = st.defect_position;
    const std::int32_t value = st.defect_value;
    switch (st.defect_kind) {
        case 2:
            return format400(
                "a value that is not a node type (%d; the types are 1 a whole number, 2 a decimal, 3 a text, "
                "4 a list) %ld bytes into the entry",
                value, position);
        case 3:
            return format400("a list count of %d, %ld bytes into the entry, that no file could hold", value,
                             position);
        case 4:
            return format400(
                "a text said to be %d bytes long, %ld bytes into the entry, which runs past the archive's "
                "data",
                value, position);
        case 5:
            return format400("lists nested more than 64 deep, %ld bytes into the entry", position);
        default:
            return format400(
                "the archive's data ends %ld bytes into the entry, before the entry's lists are full",
                position);
    }
}

std::vector<ReaderDefect> build_defects(const ReadingState& st, bool root_failed) {
    std::vector<ReaderDefect> defects;
    const bool tail = st.tail_seen && st.tail_items_read;
    const bool same_list = tail && st.defect_kind == 1 && st.short_position == st.tail_position;

    if (tail) {
        ReaderDefect d;
        d.what = format400("its list %ld bytes into the entry says %s and the entry holds %d%s",
                           st.tail_position, count_words(st.tail_declared).c_str(), st.tail_index,
                           same_list ? "; reading on, the archive's data ends before the list is full" : "");
        d.handling = same_list
                         ? "reads the items the entry holds and what follows it in the archive as the rest, "
                           "as far as the data goes; the items still missing are left out"
                         : "reads the items the entry holds, and what follows it in the archive (the next "
                           "entry) as the rest";
        d.old_game = same_list
                         ? "reads on the same way, then through the archive's index and past the end of the "
                           "file, taking whatever is there as items: it usually gets by, and can crash"
                         : "does the same (it reads on into the next entry), so the file works there, by "
                           "luck: the extra items are the next entry's data";
        d.fix = count_fix_advice(st.tail_position, st.tail_declared, st.tail_index);
        defects.push_back(std::move(d));
    }

    if (st.stopped && !same_list) {
        ReaderDefect d;
        std::string what = main_what(st);
        if (tail && st.short_position == st.tail_position) {
            what += " (the same list, still short of its items)";
        } else if (st.short_position != -1) {
            what += format400(" (its list %ld bytes into the entry says %s and holds %d)", st.short_position,
                              count_words(st.short_declared).c_str(), st.short_held);
        }
        d.what = format400("%s", what.c_str());
        d.handling = root_failed ? "nothing of the entry can be read, so it is treated as not there"
                                 : "reads what comes before it; the rest of the entry is left out";
        d.old_game = main_old_game(st.defect_kind);
        if (st.defect_kind == 1 && st.short_position != -1) {
            d.fix = count_fix_advice(st.short_position, st.short_declared, st.short_held);
        }
        defects.push_back(std::move(d));
    }
    return defects;
}

// The data end of an archive as the index was read (the same as data_end()
// measures, without measuring the file again for every entry); an archive
// being written has no index yet to measure from.
long archive_bound(qutl::Archive& archive) {
    return archive.index_dirty == 0 ? static_cast<long>(archive.data_limit) : archive.data_end();
}

bool take_built_ahead(const qutl::Archive& archive, long start, std::uint32_t size, Node* node,
                      std::uint32_t* used);

#ifdef KV3_TEST_DOORS
bool g_build_pieces_whole = false;
std::atomic<bool> g_stall_building{false};
long g_trees_taken_ahead = 0;
#endif

// Reads the entry that starts at `start`: from `bytes` (the entry's bytes in
// memory, or null) when it reads cleanly within them (its tree built ahead
// from the same bytes, when there is one), else from the archive's file. Null
// when nothing of it can be used.
Node* read_archive_entry(qutl::Archive& archive, long start, std::uint32_t size, const std::string& entry,
                         const unsigned char* bytes) {
    const char* path = archive_path(archive);
    const long bound = archive_bound(archive);

    struct RootGuard {
        Node* node;
        ~RootGuard() { free_node(node); }
    } root{new_nodes(kList, 1)};

    long after = 0;
    std::uint32_t used = 0;
    if (bytes != nullptr && (take_built_ahead(archive, start, size, root.node, &used) ||
                             read_clean_entry(bytes, size, root.node, &used))) {
        // What the file reader leaves after an entry that reads cleanly.
        reset_reading_state(bound, start, start + static_cast<long>(size));
        g_defects.clear();
        after = start + static_cast<long>(used);
    } else {
        std::FILE* file = archive.file;
        if (file == nullptr || std::fseek(file, start, SEEK_SET) != 0) return nullptr;
        reset_reading_state(bound, start, start + static_cast<long>(size));
        g_defects.clear();
        qRdrReadNode(file, root.node);
        after = std::ftell(file);
    }
    ReadingState& st = reading_state();
    st.bound = -1;

    if (korv3::fixes_switch()) {
        const bool root_failed = st.failed;
        std::vector<ReaderDefect> defects = build_defects(st, root_failed);
        // An entry that reads cleanly, as most do, writes no line and has
        // nothing to flush (a flush takes the stream's lock).
        if (!defects.empty()) {
            const std::string place = std::string(path) + ": " + entry;
            for (ReaderDefect& d : defects) {
                std::printf("kv3: %s\n", explain_defect(place, d).c_str());
                g_defects.push_back(std::move(d));
            }
            std::fflush(stdout);
        }
        if (root_failed) return nullptr;
    } else {
        if (st.broken) {
            std::printf(
                "kv3: %s: its entry %s is broken (a count, a string or nesting no file could hold), not "
                "read\n",
                path, entry.c_str());
            std::fflush(stdout);
            return nullptr;
        }
        const long excess = (after - start) - static_cast<long>(size);
        if (st.ran_past) {
            std::printf(
                "kv3: %s: its entry %s says more items than the archive holds after it; those it has are "
                "read, "
                "the rest left empty\n",
                path, entry.c_str());
        } else if (st.bad_type) {
            std::printf(
                "kv3: %s: its entry %s has a word that is no node type; read on, as the original does\n",
                path, entry.c_str());
        } else if (excess > 0) {
            std::printf(
                "kv3: %s: its entry %s says more items than it holds; the %ld bytes after it read as its "
                "tail, "
                "as the original does\n",
                path, entry.c_str(), excess);
        }
        std::fflush(stdout);
    }
    return std::exchange(root.node, nullptr);
}

// Whether entry i can be read, with its size as the record says it. A record
// whose bytes run past the archive's data is still read: the reading is
// bounded by the data end, and what the data does not hold is explained as a
// defect. A record that starts outside the data (a negative offset, or past
// the data end) cannot be read at all: it is said once and false returned.
bool entry_readable(qutl::Archive& archive, std::int32_t i, std::uint32_t* size, const std::string& entry) {
    if (archive.file == nullptr || archive.index == nullptr || i < 0 || i >= archive.count) return false;
    const qutl::ArchiveEntry& record = archive.index[i];
    if (record.offset < 0 || record.offset > archive.data_limit) {
        const std::string line = std::string("kv3: ") + archive_path(archive) + ": its entry " + entry +
                                 " lies outside the archive's data (at " + std::to_string(record.offset) +
                                 "), not read\n";
        if (g_logged_once.insert(line).second) {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
        return false;
    }
    *size = record.size;
    return true;
}

// The trees of the entries that lie whole in a piece read ahead, built on the
// reading thread once the piece is read, from the piece's last entry back,
// while the loader loads the entries before from the front: each entry is
// claimed by whichever of the two comes to it first, so that neither ever
// waits for the other (a busy system may stop the thread for milliseconds in
// the middle of an entry), and the thread ends where it meets the loader's
// claims. A tree is built from the file's bytes that the view then holds, by
// the same reading, so taking it in gives the entry read_clean_entry would;
// an entry that does not read cleanly is left to the loader, which explains
// it.
struct BuiltAhead {
    struct Span {
        long long offset;
        std::uint32_t size;
    };
    // Who has an entry: nobody yet, the thread while it builds it, the
    // thread's built tree (the loader's to take in), or the loader.
    enum Claim : std::uint8_t { kFree = 0, kBuilding, kBuilt, kLoaders };
    std::vector<Span> spans;  // the loader's, before the piece is asked
    // One for each span, made before the piece is asked: a tree is the
    // thread's while its claim is kBuilding, the loader's once it is kBuilt,
    // each holding its entry while it read cleanly and is not taken yet.
    std::vector<DetachedTree> trees;
    std::unique_ptr<std::atomic<std::uint8_t>[]> claims;
    // Set when the loader lets go of the piece's trees: the thread builds no more.
    std::atomic<bool> let_go{false};
    std::size_t next = 0;  // the loader's: the tree after the one taken last

    BuiltAhead() = default;
    BuiltAhead(const BuiltAhead&) = delete;
    BuiltAhead& operator=(const BuiltAhead&) = delete;
    ~BuiltAhead() {
        for (DetachedTree& tree : trees) discard_detached(tree);
    }
};

// The loader has done with the trees of a piece.
void let_go(std::shared_ptr<BuiltAhead>& trees) {
    if (trees) trees->let_go.store(true, std::memory_order_relaxed);
    trees.reset();
}

// A piece read ahead on a thread of its own, and the trees its thread builds.
struct PieceAsked {
    std::unique_ptr<platform::PieceAhead> reader;
    long long size = 0;  // the bytes asked
    // Shared with the thread's work, which may outlive a piece dropped.
    std::shared_ptr<BuiltAhead> trees;

    bool asked() const { return reader != nullptr && reader->asked(); }
    long long end() const { return reader->offset() + size; }
    void drop() {
        if (reader != nullptr) reader->drop();
        let_go(trees);
    }
};

// The entries of one archive by name, built once: a name folded to lower case
// (A-Z only, as the archive's own lookup compares) to its first record. Beside
// it, a view of the archive's data: a piece of the file read at once, from
// which the entries that lie in it are read without a call to the system, so
// that loading the entries in file order reads the file through in large
// reads. While the loads walk the file forward, the two pieces after the view
// are read ahead on threads of the archive's own as the entries of the view
// are built, and each thread builds the trees of its piece's entries until
// the loader reaches them. An archive's data is never rewritten (entries are
// only added past its end), so what the view holds stays what the file holds.
struct NameIndex {
    const qutl::Archive* archive = nullptr;
    const qutl::ArchiveEntry* records = nullptr;  // the index array it was built from
    std::int32_t count = 0;
    std::FILE* file = nullptr;  // the file it was built for
    // Open addressing over the records: each slot the first record of a name
    // (-1 empty), found by the folded name's hash and compared in place
    // against the record's own name, so that building it allocates one array
    // instead of a node and a key for each of the archive's thousands of
    // names.
    std::vector<std::int32_t> slots;
    // Whether each record is the first of its name (the one a lookup gives),
    // and the record the last lookup found. Entries loaded in the archive's
    // order are found at the record after that one, which is looked at
    // before the map: it lies beside the record read last, where the map's
    // nodes lie anywhere in memory and are seldom still in the cache after
    // an entry's bytes and tree have passed through it.
    std::vector<std::uint8_t> first_of_name;
    std::int32_t last_found = -1;
    // The file's bytes from view_start on, view_size of them, view_begin
    // bytes into the buffer.
    platform::PieceBuffer view;
    std::size_t view_begin = 0;
    std::size_t view_size = 0;
    long long view_start = 0;
    // The two pieces after the view, read ahead (made at the first step
    // forward), each on a thread of its own, for an archive whose data ended
    // at ahead_bound: ahead[0] continues the view, ahead[1] continues
    // ahead[0]. Each thread so has the time of two pieces to read its piece
    // and build the trees of its last entries, and builds on in it beside the
    // loader.
    PieceAsked ahead[2];
    long long ahead_bound = 0;
    // Whether pieces are read ahead on threads, asked of the system again
    // every kLoadAskedEvery steps of a walk (a walk of 50 MB takes some
    // tens of steps; the answer costs a read of the system's own figures).
    bool threads_pay = true;
    int steps_until_load_asked = 0;
    // Buffers for the next pieces: those of the views left. A view's thread
    // may still be in its last step there, or halted for its next read, when
    // the loader moves on; its buffer serves once the thread is out.
    platform::PieceBuffer spares[3];
    // The trees built in the piece that is now the view; the records in
    // file order, made at the first ask.
    std::shared_ptr<BuiltAhead> view_trees;
    std::vector<std::int32_t> by_offset;

    void drop_ahead() {
        for (PieceAsked& piece : ahead) piece.drop();
    }

    // A buffer no thread reads, when one is kept; else an empty one.
    platform::PieceBuffer& spare() {
        for (platform::PieceBuffer& b : spares) {
            if (b.own()) return b;
        }
        for (platform::PieceBuffer& b : spares) {
            if (b.capacity() == 0) return b;
        }
        spares[0] = platform::PieceBuffer();
        return spares[0];
    }
    // Keeps `buffer` in place of an empty one or one a thread still reads
    // (which lives on with it), else of the first.
    void keep_spare(platform::PieceBuffer&& buffer) {
        platform::PieceBuffer* slot = &spares[0];
        for (platform::PieceBuffer& b : spares) {
            if (b.capacity() == 0 || !b.own()) {
                slot = &b;
                break;
            }
        }
        *slot = std::move(buffer);
    }

    // Forgets the view and a piece read ahead (what a read in flight brings
    // is never used).
    void empty_view() {
        drop_ahead();
        steps_until_load_asked = 0;
        let_go(view_trees);
        by_offset.clear();
        view_begin = 0;
        view_size = 0;
        view_start = 0;
    }
};
// Kept for the whole process: the reader's archives may be freed by the
// reader state's own destruction at exit, which asks for it.
std::vector<NameIndex>& name_indexes() {
    static auto* indexes = new std::vector<NameIndex>();
    return *indexes;
}

// The hash of a name folded to lower case (A-Z only, as the archive's own
// lookup compares), over its first `n` bytes.
std::uint32_t folded_hash(const char* name, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < n; ++k) {
        auto c = static_cast<unsigned char>(name[k]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// The slot of the first record named `name` (`n` bytes and a terminator, at
// most a stored name's), or the empty slot where it would go.
std::size_t name_slot(const std::vector<std::int32_t>& slots, const qutl::ArchiveEntry* records,
                      const char* name, std::size_t n) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = folded_hash(name, n) & mask;; at = (at + 1) & mask) {
        const std::int32_t i = slots[at];
        if (i < 0) return at;
        if (qutl::entry_name_matches(records[i].name, name)) return at;
    }
}

// The archive's index record, rebuilt (with its view emptied) when the
// archive's record array or file changed (reopened or added to).
NameIndex& name_index(const qutl::Archive& archive) {
    NameIndex* index = nullptr;
    for (NameIndex& n : name_indexes()) {
        if (n.archive == &archive) index = &n;
    }
    if (index == nullptr) {
        index = &name_indexes().emplace_back();
        keep_spare_blocks(true);
    }
    if (index->archive != &archive || index->records != archive.index || index->count != archive.count ||
        index->file != archive.file) {
        index->archive = &archive;
        index->records = archive.index;
        index->count = archive.count;
        index->file = archive.file;
        index->empty_view();
        const auto count = static_cast<std::size_t>(std::max(archive.count, 0));
        // At most half full, so that a probe ends soon.
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        index->slots.assign(size, -1);
        index->first_of_name.assign(count, 0);
        index->last_found = -1;
        // A stored name of 64 bytes has no terminator: it is compared against
        // a copy that has one.
        char name[sizeof(qutl::ArchiveEntry::name) + 1];
        for (std::size_t i = 0; i < count; ++i) {
            const qutl::ArchiveEntry& record = archive.index[i];
            const std::size_t n = strnlen(record.name, sizeof record.name);
            std::memcpy(name, record.name, n);
            name[n] = '\0';
            std::int32_t& slot = index->slots[name_slot(index->slots, archive.index, name, n)];
            if (slot >= 0) continue;
            slot = static_cast<std::int32_t>(i);
            index->first_of_name[i] = 1;
        }
    }
    return *index;
}

// The same answer as qutl::Archive::find_entry, through the index.
std::int32_t find_indexed(const qutl::Archive& archive, const char* name) {
    if (name == nullptr || archive.index == nullptr) return -1;
    NameIndex& index = name_index(archive);
    const std::size_t length = std::strlen(name);
    // A stored name holds at most 64 bytes.
    if (length > sizeof(qutl::ArchiveEntry::name)) return -1;
    const std::int32_t next = index.last_found + 1;
    if (next < index.count && index.first_of_name[static_cast<std::size_t>(next)] != 0 &&
        qutl::entry_name_matches(archive.index[next].name, name)) {
        index.last_found = next;
        return next;
    }
    const std::int32_t found = index.slots[name_slot(index.slots, archive.index, name, length)];
    if (found < 0) return -1;
    index.last_found = found;
    return found;
}

// How much of the file the view reads at once, and the largest entry it takes.
constexpr long long kViewPiece = 256 * 1024;
constexpr long long kViewLargest = 4 * 1024 * 1024;
// How much a piece read ahead holds: a walk through the file is read in
// fewer, larger reads, each handed over between the threads once. Not more:
// the two pieces ahead and the trees their threads build are the memory a
// walk has in flight, and each byte of it is a fresh page the first time,
// which on a virtual machine costs microseconds, and more while the other
// threads of the process fault too (a walk of 4,000 entries on a quiet
// machine: 1,624 page faults with pieces of 512 KiB, 1,103 with these, and a
// tenth less time).
constexpr long long kAheadPiece = 256 * 1024;
// Room before a piece read ahead for the end of the view that it continues
// (an entry that begins in the view and ends in the piece): an entry's rest
// longer than this is read again from the file with the rest of the piece.
constexpr long long kViewHead = 64 * 1024;

// The trees of the entries that lie whole in the `size` bytes at `next`, to
// be built by the thread that reads them, and its work; none when the
// reader's blocks are refused (test builds) or memory runs out.
platform::PieceAhead::Work build_ahead_work(const qutl::Archive& archive, NameIndex& index, long long next,
                                            long long size, std::shared_ptr<BuiltAhead>& out) {
    out.reset();
    if (!detached_building_allowed()) return {};
    try {
        if (index.by_offset.empty()) {
            index.by_offset.resize(static_cast<std::size_t>(std::max(archive.count, 0)));
            for (std::size_t i = 0; i < index.by_offset.size(); ++i)
                index.by_offset[i] = static_cast<std::int32_t>(i);
            std::stable_sort(index.by_offset.begin(), index.by_offset.end(),
                             [&](std::int32_t a, std::int32_t b) {
                                 return archive.index[a].offset < archive.index[b].offset;
                             });
        }
        auto trees = std::make_shared<BuiltAhead>();
        auto first =
            std::lower_bound(index.by_offset.begin(), index.by_offset.end(), next,
                             [&](std::int32_t i, long long at) { return archive.index[i].offset < at; });
        for (; first != index.by_offset.end(); ++first) {
            const qutl::ArchiveEntry& record = archive.index[*first];
            if (static_cast<long long>(record.offset) + record.size > next + size) break;
            // An empty entry, or a second record of the same bytes: read by the loader.
            if (record.size == 0 || (!trees->spans.empty() && trees->spans.back().offset == record.offset))
                continue;
            trees->spans.push_back({record.offset, record.size});
        }
        if (trees->spans.empty()) return {};
        const std::size_t count = trees->spans.size();
        trees->trees.resize(count);
        // Value-initialised: every entry kFree.
        trees->claims = std::make_unique<std::atomic<std::uint8_t>[]>(count);
        out = trees;
        return [trees, next](const unsigned char* bytes, std::size_t got,
                             const platform::PieceAhead::Halt& halt) {
            const long long read_end = next + static_cast<long long>(got);
            // From the end, past the trees built before the thread was halted.
            for (std::size_t k = trees->spans.size(); k-- > 0;) {
                const BuiltAhead::Span& span = trees->spans[k];
                if (span.offset + span.size > read_end) continue;
                if (halt.now() || trees->let_go.load(std::memory_order_relaxed)) return;
                std::uint8_t claim = BuiltAhead::kFree;
                if (!trees->claims[k].compare_exchange_strong(claim, BuiltAhead::kBuilding,
                                                              std::memory_order_acquire)) {
                    if (claim == BuiltAhead::kBuilt) continue;
                    // The loader has come this far: the entries before are its own.
                    return;
                }
#ifdef KV3_TEST_DOORS
                while (g_stall_building.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
                build_detached(bytes + (span.offset - next), span.size, trees->trees[k]);
                claim = BuiltAhead::kBuilding;
                if (!trees->claims[k].compare_exchange_strong(claim, BuiltAhead::kBuilt,
                                                              std::memory_order_release)) {
                    // The loader did not wait for it and read the entry itself.
                    discard_detached(trees->trees[k]);
                    return;
                }
            }
        };
    } catch (const std::bad_alloc&) {
        // No trees ahead: the loader builds them all.
        out.reset();
        return {};
    }
}

constexpr int kLoadAskedEvery = 16;

// Whether the walk goes on with pieces read ahead on their two threads: only
// while the system leaves them processors. On a busy one a thread woken waits
// milliseconds for its turn, longer than its pieces ahead last the loader, so
// the loader reads and builds most of what they were to, and their switches
// and fresh buffers cost more processor time than they save (at a load above
// the processors, a walk of 4,000 entries took as long or up to a sixth
// longer with the threads as without, though the loader never waits for
// them). Without them the loader reads each view in turn itself: the same
// bytes and the same trees.
bool pieces_ahead_pay(NameIndex& index) {
#ifdef KV3_TEST_DOORS
    // Tests that count the trees built ahead, or stop their threads, have
    // the threads whatever the load.
    if (g_build_pieces_whole || g_stall_building.load()) return true;
#endif
    if (index.steps_until_load_asked <= 0) {
        index.threads_pay = platform::processors_to_spare(2);
        index.steps_until_load_asked = kLoadAskedEvery;
    }
    --index.steps_until_load_asked;
    return index.threads_pay;
}

// Asks for the pieces after the view, up to two, when the view holds all it
// was to hold and the data goes on past it, in an archive read as it is (one
// being written has its data end still moving).
void ask_next_pieces(const qutl::Archive& archive, NameIndex& index, long long bound, bool full) {
    if (!full || archive.index_dirty != 0) return;
    if (!pieces_ahead_pay(index)) return;
    for (PieceAsked& piece : index.ahead) {
        if (piece.asked()) continue;
        const PieceAsked& before = index.ahead[0];
        const long long next = &piece != &before && before.asked()
                                   ? before.end()
                                   : index.view_start + static_cast<long long>(index.view_size);
        if (next >= bound) return;
        if (piece.reader == nullptr) piece.reader = std::make_unique<platform::PieceAhead>();
        const long long size = std::min(kAheadPiece, bound - next);
        platform::PieceAhead::Work work = build_ahead_work(archive, index, next, size, piece.trees);
        if (!piece.reader->ask(archive.file, next, static_cast<std::size_t>(size), kViewHead, index.spare(),
                               std::move(work))) {
            piece.trees.reset();
            return;
        }
        index.ahead_bound = bound;
        piece.size = size;
    }
}

// The view made of its own end from `from` on and the piece read ahead after
// it, when that piece holds the rest of [from, to); false (the piece dropped)
// when it does not.
bool view_from_piece_ahead(const qutl::Archive& archive, NameIndex& index, long long from, long long to,
                           long long bound) {
    PieceAsked& ahead = index.ahead[0];
    const long long held_end = index.view_start + static_cast<long long>(index.view_size);
    const long long tail = std::max(held_end - from, 0LL);
    if (!ahead.asked() || ahead.reader->offset() != held_end || index.ahead_bound != bound ||
        archive.index_dirty != 0 || tail > kViewHead || to > held_end + ahead.size) {
        index.drop_ahead();
        return false;
    }
    std::size_t got = 0;
#ifdef KV3_TEST_DOORS
    const bool whole = g_build_pieces_whole;
#else
    const bool whole = false;
#endif
    using Wait = platform::PieceAhead::Wait;
    platform::PieceBuffer piece = ahead.reader->take(got, whole ? Wait::for_work : Wait::briefly);
    std::shared_ptr<BuiltAhead> trees = std::move(ahead.trees);
    if (got == 0) {
        // Not read in time (the system gave its thread no processor): read
        // here, the same bytes, so that the piece after it stays asked.
        let_go(trees);
        if (!piece.own()) std::swap(piece, index.spare());
        piece.reserve(static_cast<std::size_t>(kViewHead + ahead.size));
        got = compat::read_at(archive.file, held_end, piece.data() + kViewHead,
                              static_cast<std::size_t>(ahead.size));
    }
    const bool full = static_cast<long long>(got) == ahead.size;
    // The piece after it is the first one ahead now.
    std::swap(index.ahead[0], index.ahead[1]);
    if (!full) index.drop_ahead();
    if (to > held_end + static_cast<long long>(got)) {
        // The file ends sooner than the data said (cut short since it was
        // opened), or the read failed: the plain read tells what is there.
        index.keep_spare(std::move(piece));
        return false;
    }
    // The trees are the view's now, and the thread's while it builds on
    // from the piece's end.
    index.view_trees = std::move(trees);
    const std::size_t begin = static_cast<std::size_t>(kViewHead - tail);
    if (tail > 0) {
        std::memcpy(piece.data() + begin,
                    index.view.data() + index.view_begin + static_cast<std::size_t>(from - index.view_start),
                    static_cast<std::size_t>(tail));
    }
    const long long skip = std::max(from - held_end, 0LL);
    index.keep_spare(std::move(index.view));
    index.view = std::move(piece);
    index.view_begin = begin + static_cast<std::size_t>(skip);
    index.view_size = static_cast<std::size_t>(held_end + static_cast<long long>(got) - from);
    index.view_start = from;
    ask_next_pieces(archive, index, bound, full);
    return true;
}

// The `size` bytes at `start` of an archive whose data ends at `bound`, from
// the view (read on from `start` when it does not hold them); null when they
// lie outside the data, are too many for the view, or cannot be read.
const unsigned char* view_bytes(const qutl::Archive& archive, long start, std::uint32_t size, long bound) {
    // In 64 bits: a long is 32 bits on some systems, and offsets reach 2 GiB.
    const long long from = start;
    const long long to = from + static_cast<long long>(size);
    if (archive.file == nullptr || archive.index == nullptr || from < 0 || size > kViewLargest || to > bound)
        return nullptr;
    NameIndex& index = name_index(archive);
    const long long held_from = index.view_start;
    if (from >= held_from && to <= held_from + static_cast<long long>(index.view_size))
        return index.view.data() + index.view_begin + (from - held_from);
    // A step forward from the view: the piece after it is read ahead from
    // here on (random loads read only what they ask for).
    const bool forward = index.view_size > 0 && from >= held_from;
    if (index.ahead[0].asked()) {
        if (forward && view_from_piece_ahead(archive, index, from, to, bound))
            return index.view.data() + index.view_begin;
    }
    index.drop_ahead();
    let_go(index.view_trees);
    const long long want = std::min(std::max(kViewPiece, static_cast<long long>(size)), bound - from);
    index.view.reserve(static_cast<std::size_t>(want));
    const std::size_t got =
        compat::read_at(archive.file, from, index.view.data(), static_cast<std::size_t>(want));
    index.view_begin = 0;
    index.view_size = got;
    index.view_start = from;
    if (forward) ask_next_pieces(archive, index, bound, static_cast<long long>(got) == want);
    return got >= size ? index.view.data() : nullptr;
}

// How long the loader waits for an entry's tree the thread is building: about
// what the loader takes to read an entry of its size itself.
constexpr std::chrono::microseconds kBuildingSpin{20};

// The tree built ahead for the entry of `size` bytes at `start`, put into
// `node`; false when there is none (the loader reads the entry itself, the
// entry claimed for it).
bool take_built_ahead(const qutl::Archive& archive, long start, std::uint32_t size, Node* node,
                      std::uint32_t* used) {
    NameIndex& index = name_index(archive);
    BuiltAhead* built = index.view_trees.get();
    if (built == nullptr) return false;
    // Entries are mostly loaded in file order: the one after the last taken
    // is looked at first.
    const std::size_t held = built->trees.size();
    std::size_t k = built->next;
    if (k >= held || built->spans[k].offset != start) {
        const auto first = built->spans.begin();
        const auto at = std::lower_bound(
            first, first + static_cast<std::ptrdiff_t>(held), start,
            [](const BuiltAhead::Span& span, long long offset) { return span.offset < offset; });
        k = static_cast<std::size_t>(at - first);
        if (k >= held || at->offset != start) return false;
    }
    if (built->spans[k].size != size) return false;
    built->next = k + 1;
    std::atomic<std::uint8_t>& claim = built->claims[k];
    std::uint8_t now = claim.load(std::memory_order_acquire);
    if (now == BuiltAhead::kBuilding) {
        // The thread is building it, done within microseconds unless the
        // system stopped the thread there.
        platform::os::spin_until(
            [&] { return claim.load(std::memory_order_acquire) != BuiltAhead::kBuilding; }, kBuildingSpin);
        now = claim.load(std::memory_order_acquire);
    }
    while (now != BuiltAhead::kBuilt) {
        // Taken in before (a record of the same bytes), or the loader's now.
        if (now == BuiltAhead::kLoaders ||
            claim.compare_exchange_weak(now, BuiltAhead::kLoaders, std::memory_order_acquire))
            return false;
    }
    claim.store(BuiltAhead::kLoaders, std::memory_order_relaxed);
    if (built->trees[k].root.type == kNone) return false;
    if (!adopt_detached(built->trees[k], node, used)) return false;
#ifdef KV3_TEST_DOORS
    ++g_trees_taken_ahead;
#endif
    return true;
}

// Drops the index of an archive that is being freed: a later archive may get
// the same address.
void forget_name_index(const qutl::Archive* archive) {
    std::erase_if(name_indexes(), [&](const NameIndex& n) { return n.archive == archive; });
    if (name_indexes().empty()) keep_spare_blocks(false);
}

Node* ask_missing_hook(const std::string& entry) {
    return g_missing_hook != nullptr ? g_missing_hook(entry.c_str()) : nullptr;
}

}  // namespace

void ArchiveFree::operator()(qutl::Archive* archive) const noexcept {
    if (archive == nullptr) return;
    forget_name_index(archive);
    std::unique_ptr<qutl::Archive> owner(archive);
    owner->destroy();
}

ReaderState& reader_state() {
    return g_state;
}

void archives_reset() {
    if (g_state.archive_mode != 0) return;
    g_state.archive_mode = 1;
    g_state.archives.clear();
    g_state.primary = nullptr;
    // Differs from the old game: it forgot a primary opened outside archive mode without closing it,
    // leaving its file open for the rest of the process.
    g_unlisted_primary.reset();
}

bool archive_open(const char* path, bool primary, const char** refusal) {
    if (refusal != nullptr) *refusal = nullptr;
    if (path == nullptr) return false;
    ArchivePtr archive(std::make_unique<qutl::Archive>().release());
    archive->init();
    if (!archive->open(path)) {
        if (refusal != nullptr) *refusal = archive->refusal;
        return false;
    }
    if (g_state.archive_mode != 0) {
        if (primary) g_state.primary = archive.get();
        g_state.archives.push_back(std::move(archive));
    } else if (primary) {
        g_state.primary = archive.get();
        g_unlisted_primary = std::move(archive);
    }
    // An archive opened outside archive mode that is not the primary cannot be
    // reached by anything, so it is closed here (archive goes out of scope).
    return true;
}

void archives_close(bool all) {
    if (g_state.archive_mode == 0) return;
    ArchivePtr kept;
    for (ArchivePtr& archive : g_state.archives) {
        if (!all && archive.get() == g_state.primary) kept = std::move(archive);
    }
    g_state.archives.clear();
    if (kept) {
        g_state.archives.push_back(std::move(kept));
    } else {
        g_state.primary = nullptr;
    }
}

void archives_end() {
    archives_close(true);
    g_state.archive_mode = 0;
    g_state.archives.clear();
}

Node* load_entry(const char* name) {
    if (name == nullptr) name = "";
    const std::string entry = entry_name_of(name);

    if (g_state.archive_mode != 0) {
        // Hooks may load other entries, so the list is walked by position.
        for (std::size_t a = 0; a < g_state.archives.size(); ++a) {
            qutl::Archive& archive = *g_state.archives[a];
            const std::int32_t i = find_indexed(archive, entry.c_str());
            if (i < 0) continue;
            std::uint32_t size = 0;
            if (!entry_readable(archive, i, &size, entry)) continue;

            if (Node* mod = merge_mod_entry(archive, entry.c_str(), false)) {
                tell_open_hook(entry, mod);
                return mod;
            }
            // Read from the view of the archive's data where it holds the
            // entry, else from the file (positioned afresh: the mod's reading,
            // or a hook, may have moved it). The record is looked at again for
            // the same reason.
            if (!entry_readable(archive, i, &size, entry)) return ask_missing_hook(entry);
            const long start = archive.index[i].offset;
            const unsigned char* bytes = view_bytes(archive, start, size, archive_bound(archive));
            Node* root = read_archive_entry(archive, start, size, entry, bytes);
            if (root == nullptr) return ask_missing_hook(entry);
            if (g_loaded_hook != nullptr) g_loaded_hook(archive_path(archive), entry.c_str(), root);
            tell_open_hook(entry, root);
            return root;
        }
        for (std::size_t a = 0; a < g_state.archives.size(); ++a) {
            if (Node* mod = merge_mod_entry(*g_state.archives[a], entry.c_str(), true)) {
                tell_open_hook(entry, mod);
                return mod;
            }
        }
    }

    if (std::FILE* file = qutl::open_game_file(name, "rb")) {
        Node* node = read_text_file(file);
        std::fclose(file);
        tell_open_hook(entry, node);
        return node;
    }
    return ask_missing_hook(entry);
}

Node* read_entry_quietly(qutl::Archive& archive, std::int32_t index) {
    std::uint32_t size = 0;
    std::FILE* file = archive.seek_entry(index, &size);
    if (file == nullptr) return nullptr;
    const long start = std::ftell(file);
    if (start < 0) return nullptr;
    Node* node = new_nodes(kNone, 1);
    reset_reading_state(archive.data_end(), start, start + static_cast<long>(size));
    qRdrReadNode(file, node);
    ReadingState& st = reading_state();
    const bool failed = st.failed || st.broken;
    st.bound = -1;
    if (failed) {
        free_node(node);
        return nullptr;
    }
    return node;
}

Node* read_clean_bytes_quietly(const unsigned char* bytes, std::size_t size) {
    struct Held {
        Node* node;
        ~Held() { free_node(node); }
    } held{new_nodes(kNone, 1)};
    std::uint32_t used = 0;
    if (!read_clean_entry(bytes, size, held.node, &used)) return nullptr;
    reset_reading_state(-1, 0, static_cast<long>(size));
    return std::exchange(held.node, nullptr);
}

Node* merge_mod_entry(const qutl::Archive& archive, const char* entry_name, bool add) {
    const ModSources& mods = g_mod_sources;
    if (mods.mod_count == nullptr || archive.path == nullptr || entry_name == nullptr) return nullptr;
    const int mod_count = mods.mod_count();
    if (mod_count <= 0) return nullptr;

    std::string archive_file = archive.path;
    std::replace(archive_file.begin(), archive_file.end(), '\\', '/');
    std::string folder;
    const std::size_t slash = archive_file.rfind('/');
    if (slash != std::string::npos) {
        folder = archive_file.substr(0, slash + 1);
        archive_file.erase(0, slash + 1);
    }
    const std::string base_name = archive_file.substr(0, archive_file.rfind('.'));
    std::string entry = entry_name;
    std::replace(entry.begin(), entry.end(), '\\', '/');
    const char* shown_archive = archive.path;

    for (int n = 0; n < mod_count; ++n) {
        const std::string loose =
            mods.mod_path_in != nullptr ? mods.mod_path_in(n, folder + entry) : std::string();
        if (!loose.empty()) {
            std::FILE* file = platform::open_regular_file(loose);
            if (file == nullptr) return nullptr;
            const std::string message = check_text_syntax(file);
            if (!message.empty()) {
                std::fclose(file);
                log_mod_failure(loose, message, shown_archive, add);
                return nullptr;
            }
            Node* node = read_text_file(file);
            std::fclose(file);
            if (node == nullptr) {
                log_mod_failure(loose, "it does not read", shown_archive, add);
                return nullptr;
            }
            log_mod_success(loose, shown_archive, add);
            if (g_loaded_hook != nullptr) g_loaded_hook(shown_archive, entry_name, node);
            return node;
        }

        if (mods.read_mod_file_or_zip == nullptr || mods.reader_from_json == nullptr) continue;
        std::string text;
        std::string path;
        std::string message;
        const int found =
            mods.read_mod_file_or_zip(n, folder, base_name, entry + ".json", text, path, message);
        if (found == 0) continue;
        if (found < 0) {
            log_mod_failure(path, message, shown_archive, add);
            return nullptr;
        }
        Node* node = mods.reader_from_json(text, message);
        if (node == nullptr) {
            log_mod_failure(path, message, shown_archive, add);
            return nullptr;
        }
        log_mod_success(path, shown_archive, add);
        if (g_loaded_hook != nullptr) g_loaded_hook(shown_archive, entry_name, node);
        return node;
    }
    return nullptr;
}

std::vector<ReaderDefect>& entry_defects() {
    return g_defects;
}

std::string explain_defect(std::string_view place, const ReaderDefect& defect) {
    std::string out(place);
    if (!defect.note.empty()) out += " (" + defect.note + ")";
    out += ": " + defect.what;
    out += ". The rebuild: " + defect.handling;
    out += ". The original game: ";
    out += defect.old_game.empty() ? std::string("not known") : defect.old_game;
    out += ".";
    if (!defect.fix.empty()) out += " To fix it: " + defect.fix + ".";
    return out;
}

std::string count_words(std::int64_t n) {
    return format400("%lld item%s", static_cast<long long>(n), n == 1 ? "" : "s");
}

std::string count_fix_advice(std::int64_t position, std::int64_t declared, std::int64_t held) {
    const std::int64_t missing = declared - held;
    return format400(
        "set the list's count (the four bytes %lld bytes into the entry) to %lld (%s and the count itself), "
        "or "
        "add the %s that %s missing",
        static_cast<long long>(position + 4), static_cast<long long>(held + 1), count_words(held).c_str(),
        count_words(missing).c_str(), missing == 1 ? "is" : "are");
}

ReaderDefect copy_defect(const ReaderDefect& defect) {
    return defect;
}

void set_entry_loaded_hook(EntryLoadedHook hook) {
    g_loaded_hook = hook;
}

void set_entry_missing_hook(EntryMissingHook hook) {
    g_missing_hook = hook;
}

void set_entry_open_hook(EntryOpenHook hook) {
    g_open_hook = hook;
}

void set_mod_sources(const ModSources& sources) {
    g_mod_sources = sources;
}

#ifdef KV3_TEST_DOORS
void test_build_pieces_whole(bool whole) {
    g_build_pieces_whole = whole;
}
void test_stall_building(bool stall) {
    g_stall_building.store(stall);
}
long test_trees_taken_ahead() {
    return g_trees_taken_ahead;
}
#endif

const ModSources& mod_sources() {
    return g_mod_sources;
}

}  // namespace qrdr
