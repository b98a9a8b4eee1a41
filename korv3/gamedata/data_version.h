#pragma once
// The game data's version: the user's copy of the old game may be release 1.0,
// release 1.2, a 1.0 install with some 1.2 files, incomplete, or modified. Each
// of the known data files is fingerprinted (its size and the archive CRC-32)
// and compared with the fingerprints of both releases.
//
// The fingerprints of the two releases' files are data of the shipped game,
// which this source tree does not carry. They live in one table that the build
// or a test installs with set_known_game_files; the built-in table holds the
// names only, and while a row has no fingerprints its file can be of neither
// release (game_data_version says so in the log).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One known game file.
struct KnownFile {
    const char* name;       // the game path, as the mounts resolve it
    std::uint32_t size_10;  // size in release 1.0; 0 when 1.0 has no such file
    std::uint32_t crc_10;   // CRC-32 in release 1.0
    std::uint32_t size_12;  // size in release 1.2; 0 when the fingerprints are not known
    std::uint32_t crc_12;   // CRC-32 in release 1.2
    const char* sha256_12;  // SHA-256 of the 1.2 file (64 lower-case hex digits); "" when not known
    const char* sha256_10;  // SHA-256 of the 1.0 file; null when 1.0 has no such file or it is not known
};

// The table of known files in use and its row count (28 for the built-in one).
const KnownFile* known_game_files(int* count);

// Installs a table in place of the built-in one (rows and their texts must
// outlive its use: a static table); null or a count of 0 restores the built-in
// table. Made for the build's data and for tests.
void set_known_game_files(const KnownFile* rows, int count);

// Whether a row carries the fingerprints of its releases (every known file
// exists in 1.2 with some bytes, so a 1.2 size of 0 marks a row without them).
inline bool has_fingerprints(const KnownFile& row) {
    return row.size_12 != 0;
}

// 12 when a file of `size` bytes with the CRC-32 `crc` is the row's 1.2 file;
// else 10 when it is the row's 1.0 file; else 0 (always 0 for a row without
// fingerprints).
int row_release(const KnownFile& row, std::uint32_t size, std::uint32_t crc);

// One file of the expansion as its release 1.0 installs it.
struct ExpansionFile {
    const char* name;    // relative to the install, "/" between folders
    std::uint32_t size;  // 0 when the fingerprint is not known
    std::uint32_t crc;   // CRC-32 (from 0) of the whole file
};

// The expansion's 14 files, old-game data like the table above: the built-in
// table holds the names only, and a build or a test installs the fingerprints
// with set_known_expansion_files (null or a count of 0 restores the built-in
// one). Asking for the table says once in the log when it lacks them.
const ExpansionFile* known_expansion_files(int* count);
void set_known_expansion_files(const ExpansionFile* rows, int count);

// The SHA-256 of the program file that the 1.0 game disc's installer holds
// (64 lower-case hexadecimal digits), old-game data like the rows above: empty
// in this tree until the build or a test installs it. Null restores empty.
const char* disc_program_sha256_10();
void set_disc_program_sha256_10(const char* sha256);

// ---- The merged mod archives' slot.
// The mod mounting installs a function that, for a game archive a merged mod
// archive stands for (letter case ignored), answers the path of the game's own
// file behind it, else empty. Installing null clears the slot.
using MergedGamePathFn = std::string (*)(std::string_view game_path);
void set_merged_game_path(MergedGamePathFn fn);
// Empty when the slot is empty or the function answers nothing.
std::string merged_game_path(std::string_view game_path);

// The file's size and CRC-32 (from 0), read whole in pieces of 64 KiB or
// taken from an earlier whole read of the same unchanged file; false when it
// cannot be opened or read. A game archive behind a merged mod archive
// is read from the game's own file; anything else through the mounts.
bool file_fingerprint(std::string_view name, std::uint32_t* size, std::uint32_t* crc);

// -1 when the file cannot be read; 12 when its fingerprint is 1.2's; else 10
// when the row has a 1.0 version and the fingerprint is 1.0's; else 0. A name
// not in the table (compared with slashes for backslashes and letter case
// ignored) gives 0 without reading anything.
int file_version(std::string_view name);

struct GameDataVersion {
    std::string verdict;  // "1.0", "1.2", "1.0 with 1.2 files", "incomplete" or "unknown"
    std::int32_t count_10 = 0;
    std::int32_t count_12 = 0;
    std::int32_t missing = 0;
    std::vector<std::string> patched;    // kept only with "1.0 with 1.2 files"
    std::vector<std::string> explained;  // "unknown": files of neither release; "incomplete": missing files
};

// Fingerprints every known file once. Changes no file.
GameDataVersion game_data_version();

// "data version " + the verdict, with the counts or names the verdict calls for.
std::string describe_game_data(const GameDataVersion& report);

// The note shown when the files look modified; `names` is the report's
// `explained` list joined (empty: no names in the note).
std::string game_data_note(std::string_view names);

}  // namespace korv3
