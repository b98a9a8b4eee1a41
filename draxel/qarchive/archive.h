#pragma once
// The old game's `.qbd` archive container. The entries' bytes lie back to
// back from the start of the file; an index of 148-byte entry records and an
// 8-byte footer {int32 version = 1, int32 count} close the file, so the index
// starts at file size - count x 148 - 8 (the "data end"). All numbers are
// little-endian. Offsets and sizes are 32-bit, so an archive holds at most
// 2 GiB - 1 bytes.
//
// The reader reads the old game's archives through this, the save archive
// writes and reads saved games with it, and the mech lab, the mods' merged
// archives and the mod tools use it too. Counted texts and the archive CRC-32
// travel with it.
//
// Records and their files are used by one thread at a time; `crc32` and the
// opener functions may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qutl {

// ---- The game-file opener.
// Archives open and create their files through the game paths' opener, which
// resolves a game-relative path through the mounts (and writes into the write
// folder). The game paths module lives above the engine, so it installs its
// opener here at start; every archive and the reader's loose-file fallback
// call `open_game_file`.
using GameFileOpener = std::FILE* (*)(const char* path, const char* mode);

// Installs the process-wide opener, replacing the previous one; null restores
// the default (plain `std::fopen` of the path as given).
void set_game_file_opener(GameFileOpener opener);

// Opens `path` with the C `fopen` mode `mode` through the installed opener, or
// with `std::fopen` when none is installed. Null when the file cannot be opened.
std::FILE* open_game_file(const char* path, const char* mode);

// Beside the opener, the game paths' finder: where a game file is to be read
// (empty when it is nowhere). Without one installed, the path itself when it
// names a regular file, else empty.
using GameFileFinder = std::string (*)(const char* path);
void set_game_file_finder(GameFileFinder finder);
std::string find_game_file(const char* path);

// ---- One record of the index, exactly as it lies in the file.
struct ArchiveEntry {
    std::int32_t offset;        // file offset of the entry's first byte
    std::uint32_t size;         // the entry's length in bytes
    char name[64];              // NUL-padded; a 64-character name has no NUL
    std::uint8_t reserved[76];  // written as zero, never read
};
static_assert(sizeof(ArchiveEntry) == 148, "an index record is 148 bytes in the file");

// Results of `read_entry` besides 0.
inline constexpr std::uint32_t kArchiveBadEntry = 0x10001;        // 65537: no such entry (or a broken record)
inline constexpr std::uint32_t kArchiveBufferTooSmall = 0x10002;  // 65538: the size was stored

// The refusal of `Archive::open` when the opener gives no file.
inline constexpr const char* kArchiveNotOpened = "cannot be opened";

// The largest archive file, in bytes: offsets are signed 32-bit numbers.
inline constexpr std::int64_t kArchiveMaxFileSize = 0x7fffffff;

// The most index records an archive may count. Its index is held whole in
// memory (148 bytes a record), and a 2 GiB file could count 14 million records
// of nothing; the game's largest archives, merged mods included, hold a few
// thousand entries.
inline constexpr std::int32_t kArchiveMaxRecords = 1 << 18;

// One open archive. A C-style record: the caller owns it, it owns everything
// it points to. Lifecycle: `init` -> `open` or `create` -> lookups and reads,
// or adds -> `close` (the index is written when entries were added) ->
// `destroy`. Entries are never removed or rewritten in place.
// Whether a stored entry name (up to its first NUL or the end of its 64-byte
// field) equals `key`, ignoring the case of A-Z only: the match of find_entry.
bool entry_name_matches(const char (&stored)[64], const char* key);

struct Archive {
    char* path = nullptr;           // heap copy of the path it was opened or created with
    std::FILE* file = nullptr;      // the open file, null when closed
    std::uint8_t index_dirty = 0;   // 1 when entries were added, so `close` writes the index
    std::int32_t count = 0;         // number of entry records
    std::int32_t capacity = 0;      // number of records `index` can hold
    ArchiveEntry* index = nullptr;  // heap array, a copy of the file's index
    // 1 when a write of this record's file failed or an add was refused (see
    // `add_entry`); `close` always answers true, so writers test this after
    // closing. Cleared by `init`, `open` and `create`; kept by `close`.
    std::uint8_t write_failed = 0;
    // Where the entries' bytes end: the data end found by `read_index`, or the
    // file's end after the last add. Records reaching past it are not read.
    std::int64_t data_limit = 0;
    // Why the last `open` or `read_index` refused the file, a short sentence
    // for the log that follows the file's name ("is too short for an archive
    // ..."); null after one that succeeded. Points at a constant text.
    const char* refusal = nullptr;
    // 1 when `file` is the caller's (see `create_in`): `close` flushes it and
    // leaves it open.
    std::uint8_t borrowed_file = 0;

    // Clears every field.
    void init();

    // Opens `path` in mode "rb" through the game-file opener and reads the
    // index. False when the file cannot be opened or the index is refused, with
    // `refusal` saying why; the path is kept either way (when the file opened),
    // and the file may stay open: destroy the record.
    bool open(const char* path);

    // Reads the footer and the index of the open file. False for a file of
    // fewer than 8 bytes or of more than 2 GiB - 1, a footer version other than
    // 1, a negative count, a count above kArchiveMaxRecords, or an index larger
    // than the file.
    bool read_index();

    // file size - count x 148 - 8, the first byte of the index; 0 with no file
    // open. The file position is kept.
    std::int32_t data_end();

    // The first record, in index order, whose name equals `name` ignoring the
    // case of A-Z only; -1 when none does. A stored name ends at its first NUL
    // or at the end of its 64-byte field.
    std::int32_t find_entry(const char* name) const;

    // For a valid entry i: stores its size in `size` (when given), positions
    // the file at its first byte and returns the archive's file, which the
    // caller reads but does not close. Null, with nothing stored, for any other
    // i and for a record whose bytes lie outside the archive's data.
    std::FILE* seek_entry(std::int32_t i, std::uint32_t* size);

    // `size` holds the buffer's capacity on entry. Returns kArchiveBadEntry,
    // changing nothing, for a bad i or a record whose bytes lie outside the
    // data. Otherwise stores the entry's size in `size`, then returns
    // kArchiveBufferTooSmall when the capacity is smaller; 0 without reading
    // when `buffer` is null; else reads the entry into `buffer` and returns 0.
    // Usual use: a first call with capacity 0 for the size, then a second with
    // a buffer of that size.
    std::uint32_t read_entry(std::int32_t i, void* buffer, std::uint32_t* size);

    // Opens `path` in mode "w+b" through the game-file opener and keeps a copy
    // of the path; returns whether the file opened.
    bool create(const char* path);

    // The same in a file the caller opened (for reading and writing, empty)
    // and closes itself, such as the temporary file of a file replacement;
    // `path` is kept as the archive's name. False when `into` is null.
    bool create_in(std::FILE* into, const char* path);

    // Appends `length` bytes of `data` at the file's end and a record for them
    // (the name cut to 64 bytes). Refused, with nothing written, no record
    // added, `write_failed` set and false returned, when the archive would
    // pass 2 GiB - 1 bytes with its index and footer. True when the record was
    // added (a failed write still adds it and sets `write_failed`).
    bool add_entry(const char* name, const void* data, std::uint32_t length);

    // The same, but `writer` writes the bytes at the file's end and returns how
    // many it wrote, which becomes the entry's size. When the result would pass
    // the 2 GiB limit the writer's bytes are cut off again and the add is
    // refused as above.
    bool add_entry_with(const char* name, std::uint32_t (*writer)(std::FILE* file, void* user), void* user);

    // Writes the index and footer when entries were added, closes the file (or
    // flushes a borrowed one) and,
    // when an index array exists, frees it and the path copy and clears the
    // record (all but `write_failed`). Always true.
    bool close();

    // `close`, then frees the path copy if one is left.
    void destroy();
};

// The index of an archive whose file is held whole in memory (`size` bytes),
// read and checked as `Archive::read_index` reads and checks a file's: the
// records in index order and the data end (`*data_limit`), or false with
// `records` empty and `*refusal` (when given) set to the same sentence. For a
// file already read for other reasons, so that it is not read again.
bool read_index_of_bytes(const unsigned char* bytes, std::size_t size, std::vector<ArchiveEntry>& records,
                         std::int64_t* data_limit, const char** refusal = nullptr);

// ---- Files read once.
// What a whole read of a file works out is kept under the file's stamp
// (platform/os/file_stamp.h) and taken by the next reader of the same,
// unchanged file instead of reading it again: its size and CRC-32, and its
// index when it ends in an archive's (an archive's `read_index` keeps and takes
// indexes too). A file changed since is read again.

struct FileFingerprint {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // crc32 from 0 over every byte
};

// Reads `file` from its position to its end in pieces, handing each to `take`
// (when given), and keeps what it worked out (above). False when a read
// failed; nothing is kept then.
bool read_file_through(std::FILE* file, FileFingerprint& out,
                       const std::function<void(const unsigned char* bytes, std::size_t size)>& take = {});

// The fingerprint an earlier whole read left for the file at the file-system
// path `path`, while the file is unchanged; false when there is none.
bool kept_fingerprint(const std::string& path, FileFingerprint& out);

// Reads a counted text at the file's position: a little-endian signed 32-bit
// length L, then L bytes. L is clamped to what is left of the file (0 when
// negative or when the length word is incomplete). `*out` receives a new
// zero-filled buffer of the bytes taken plus a NUL, to be freed with
// `std::free`. Returns the bytes consumed (length word and text).
std::uint32_t read_counted_text(std::FILE* file, char** out);

// Writes the text's length (0 for null) as 4 little-endian bytes, then its
// bytes without a NUL. Returns the number of bytes written.
std::uint32_t write_counted_text(std::FILE* file, const char* text);

// CRC-32 of polynomial 0x04C11DB7, most significant bit first, no final
// inversion, continuing from `start` (0 for a fresh sum). "abc" from 0 gives
// 0x2C17398C.
std::uint32_t crc32(std::uint32_t start, const void* data, std::size_t length);

}  // namespace qutl
