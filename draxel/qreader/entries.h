#pragma once
// Reader entries: game code asks for reader data by file name ("aiv.qrd") and
// gets a node tree. The name is looked up in the reader's open .qbd archives in
// the order they were opened; a mounted mod may replace or add the entry with a
// loose text-form file or a JSON form; the entry's binary form is read bounded by
// the archive's data, its defects repaired and explained once in the log; and
// without archives the name is read as a loose text-form file through the game
// paths.
//
// The state here is process-wide and unlocked: reader data is read on the game
// thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qutl {
struct Archive;
}

namespace qrdr {

struct Node;

// Closes, destroys and frees an archive the reader owns.
struct ArchiveFree {
    void operator()(qutl::Archive* archive) const noexcept;
};
using ArchivePtr = std::unique_ptr<qutl::Archive, ArchiveFree>;

// The reader's state, one per process. Other parts walk the open archives
// (each record's path and index) through `reader_state()`.
struct ReaderState {
    // 1 while the reader reads from its archive list; 0 at start.
    std::uint8_t archive_mode = 0;
    // The open archives in the order they were opened; lookups go front to back.
    std::vector<ArchivePtr> archives;
    // One of the listed archives (or, when it was opened while archive mode was
    // off, one the reader holds unlisted), or null. It survives
    // archives_close(false).
    qutl::Archive* primary = nullptr;
    // The text form's directive state belongs here too; it is kept beside the
    // text reader (qrdr::text_directive_nesting in text_form.h).
};

ReaderState& reader_state();

// Archive mode off: turns it on with an empty list and no primary (a primary
// opened while the mode was off is closed). On: does nothing.
void archives_reset();
// Opens `path` (a game path is resolved through the game paths). On failure the
// record is destroyed and the result is false. A primary archive becomes the
// primary; in archive mode the archive is appended to the list. An archive that
// is neither listed nor primary is closed at once, since nothing could reach it.
// *refusal (when given) is the archive's refusal on failure (see
// qutl::Archive::refusal), null on success.
bool archive_open(const char* path, bool primary, const char** refusal = nullptr);
// Only in archive mode: closes and frees every listed archive; with `all`
// false the primary is spared and becomes the only listed archive, with `all`
// true it is closed too and forgotten.
void archives_close(bool all);
// archives_close(true), then archive mode off with an empty list.
void archives_end();

// The entry `name` as a node tree (malloc'ed; the caller frees it with
// qrdr::free_node), or null. Archive lookups, mod files, hooks and log lines use
// the entry name (the last component of `name`, cut to 255 characters); only
// the loose-file fallback uses `name` as written.
Node* load_entry(const char* name);

// Entry `index` of an open archive as a node tree read bounded by the entry's
// size and the archive's data, without the defect report or the entry fixes of
// load_entry; null when it cannot be reached or does not read. The caller frees
// it with qrdr::free_node.
Node* read_entry_quietly(qutl::Archive& archive, std::int32_t index);

// The node read_entry_quietly gives for an entry whose `size` bytes are in
// memory, when it reads cleanly within them (see read_clean_entry); null for
// any other, which the caller then reads from its archive. The reading state
// is left without a bound, as after read_entry_quietly.
Node* read_clean_bytes_quietly(const unsigned char* bytes, std::size_t size);

// A mounted mod's version of the entry `entry_name` of `archive`: `add` false
// when the archive has the entry and the mod would replace it, true when the
// mod would add it. Null when no mod has it or the mod's file fails (logged).
Node* merge_mod_entry(const qutl::Archive& archive, const char* entry_name, bool add);

// One explained defect of a data file; the reader, the texture checks and the
// mod check share it.
struct ReaderDefect {
    std::string what;      // what is wrong, in the entry's terms
    std::string handling;  // what this system does about it
    std::string old_game;  // what the old game did with it (may be empty)
    std::string fix;       // how to repair the file (may be empty)
    std::string note;      // shown in parentheses after the place (may be empty)
};

// The defects of the archive entry read last (emptied at the start of every
// archive entry read, filled only while the fixes switch is on).
std::vector<ReaderDefect>& entry_defects();

// "place (note): what. The rebuild: handling. The original game: old_game." and,
// with a fix, " To fix it: fix.".
std::string explain_defect(std::string_view place, const ReaderDefect& defect);
// "1 item", "0 items", "3 items".
std::string count_words(std::int64_t n);
// The repair advice for a list `position` bytes into its entry whose count
// declares more items than it holds.
std::string count_fix_advice(std::int64_t position, std::int64_t declared, std::int64_t held);
ReaderDefect copy_defect(const ReaderDefect& defect);

// Hooks: single process-wide slots, empty at start; installing replaces the
// previous function, installing null clears the slot.
//
// Called after an entry was read from an archive or supplied by a mod; it may
// change the tree in place.
using EntryLoadedHook = void (*)(const char* archive_path, const char* entry_name, Node* node);
// Asked whenever load_entry ends without a node from an archive or a loose
// file; its answer is returned.
using EntryMissingHook = Node* (*)(const char* entry_name);
// Called with every node load_entry returns from an archive, a mod or a loose file.
using EntryOpenHook = void (*)(const char* entry_name, Node* node);

void set_entry_loaded_hook(EntryLoadedHook hook);
void set_entry_missing_hook(EntryMissingHook hook);
void set_entry_open_hook(EntryOpenHook hook);

// How the reader reaches the mods. An engine module may not call the game's
// paths or mods directly, so the game side installs these functions
// (korv3::install_mod_entry_sources). Every slot may be empty; a source whose
// slots are empty is not consulted.
struct ModSources {
    // The number of mounted mod folders.
    int (*mod_count)() = nullptr;
    // The file-system path of the game-side file `path` (slashes, UTF-8) inside
    // the n-th mod folder, or empty when it is not there or a mod may not serve it.
    std::string (*mod_path_in)(int n, const std::string& path) = nullptr;
    // The n-th mod's file folder + base_name + "/" + file_name, loose or inside
    // folder + base_name + ".zip": 1 with its text and path, 0 when the mod has
    // neither, -1 with a message (and the path when one is known).
    int (*read_mod_file_or_zip)(int n, const std::string& folder, const std::string& base_name,
                                const std::string& file_name, std::string& text, std::string& path,
                                std::string& message) = nullptr;
    // A node tree from an entry written as JSON, or null with a message.
    Node* (*reader_from_json)(std::string_view text, std::string& message) = nullptr;
};

// Installs the mod sources (a default-constructed record clears them).
void set_mod_sources(const ModSources& sources);
const ModSources& mod_sources();

#ifdef KV3_TEST_DOORS
// Test builds: with `whole` set, a piece read ahead is taken only once it is
// read and the trees of all its entries are built (no race with the loader);
// and how many trees built ahead the loader has taken in since the start.
void test_build_pieces_whole(bool whole);
// Test builds: with `stall` set, a thread that builds a piece's trees stops
// in the first entry it claims until it is cleared, as a busy system may stop
// it (the threads are used whatever the load meanwhile).
void test_stall_building(bool stall);
long test_trees_taken_ahead();
#endif

}  // namespace qrdr
