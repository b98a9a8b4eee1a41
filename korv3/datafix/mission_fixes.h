#pragma once
// Game-data paths and the per-mission fixes: while a known game file is still
// its 1.0 version, the 1.2 behaviour is brought in as its data loads, without
// rewriting the user's files.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "draxel/qreader/node.h"
#include "draxel/qsnd/sound_banks.h"

namespace qloc {
struct TextTable;
}

namespace korv3 {

// What the sound hook answers: the sound to load instead and the seconds to cut
// off its end (0 for none). The sound module's own record.
using SoundSubstitute = qsnd::SoundSubstitute;

// A reader archive that 1.2 added, written into the write folder.
struct AddedArchive {
    const char* game_path;  // as written, with backslashes
    const unsigned char* bytes;
    std::uint32_t length;
};

// An entry the 1.0 archive lacks, read from another archive of the game.
struct BorrowedEntry {
    const char* archive;  // the archive the game reads (normalised)
    const char* entry;    // lower case
    const char* source;   // the archive to read it from
    std::uint32_t size;
    std::uint32_t crc;  // CRC-32 started from 0
};

// An entry given as reader text.
struct BuiltinEntry {
    const char* archive;
    const char* entry;
    const char* text;
};

// The tables. The borrowed-entry table is built in; the added archives' bytes
// and the built-in entries' texts are the 1.2 data's, empty until the build
// supplies them (a missing table is logged once when it is needed). Installing
// an empty span restores the built-in table; rows must outlive their use.
void set_added_archives(std::span<const AddedArchive> rows);
std::span<const AddedArchive> added_archives();
void set_borrowed_entries(std::span<const BorrowedEntry> rows);
std::span<const BorrowedEntry> borrowed_entries();
void set_builtin_entries(std::span<const BuiltinEntry> rows);
std::span<const BuiltinEntry> builtin_entries();

// Whether a mounted mod changes this entry of this archive (normalised archive
// path, lower-case entry). The mod mounting installs it; empty means no mod.
using ModEntryTest = bool (*)(const char* archive, const char* entry);
void set_mod_entry_test(ModEntryTest test);

// The normalised game path: slashes, lower case, one leading "./" removed, and
// the message library named "Korv3Msg.dll".
std::string game_data_path(std::string_view path);

// True when the known game file at this path is its 1.0 version. Cached.
bool is_1_0_file(std::string_view path);

// Writes the missing 1.2 archives into the write folder; how many were written.
int add_patch_data();

// Empties the 1.0 cache and installs the reader's entry hooks, the sound
// module's substitute hook and the world reader's open filter (the patch of
// the 1.0 world); removes them.
void install_data_hooks();
void remove_data_hooks();

void on_entry_loaded(const char* archive_path, const char* entry_name, qrdr::Node* node);
qrdr::Node* on_entry_missing(const char* entry_name);
bool on_sound_missing(const char* name, SoundSubstitute* substitute);

// Whether one of the reader's open archives has this name, both normalised.
bool archive_is_open(std::string_view archive);

qrdr::Node* read_borrowed_entry(const char* archive, const char* entry, const char* source,
                                std::uint32_t size, std::uint32_t crc);
bool fix_1_0_entry(const char* archive_path, const char* entry_name, qrdr::Node* node);

// Entry substitutes and fixes for the mod comparison, whatever the data's version.
using EntryLoader = std::function<qrdr::Node*(const char* archive, const char* entry)>;
qrdr::Node* entry_override(const char* archive, const char* entry, const EntryLoader& loader);
void fix_entry_for_compare(const char* archive, const char* entry, qrdr::Node* node);

// Applies the 1.2 message texts when the message library is the 1.0 version.
void fix_1_0_messages(qloc::TextTable& table);

}  // namespace korv3
