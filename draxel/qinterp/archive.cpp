// The compiled script archive: a table of 128-byte entries (name, the source
// file's time, the offset of the first record) and the scripts' records, each
// a length, a token count and the tokens as zero-terminated strings.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "draxel/qinterp/interp.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace qint {
namespace {

// Puts the value together from its bytes, lowest first, so the result does not depend on the
// host's byte order: 01 02 00 00 gives 0x201 = 513. On a short read out is left untouched.
bool read_u32(std::FILE* file, std::uint32_t& out) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    out = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

// The low 32 bits of the game file's modification time, when it exists.
bool game_file_time(const char* name, std::uint32_t& out) {
    const std::string path = korv3::find_game_file(name);
    // False means there is no time to compare with; both callers then carry on with the archive's
    // entry.
    if (path.empty()) return false;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(platform::u8path(path), ec);
    if (ec) return false;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    // Cut to 32 bits because an entry stores its time in four bytes; both sides of the comparison
    // need the same width.
    out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds.time_since_epoch().count()));
    return true;
}

// Reads the header and the entries; false for anything that is no archive.
bool load_archive(Interp& interp, std::FILE* file, long& size, std::uint32_t header[2],
                  std::vector<ArchiveEntry>& entries) {
    // The size is found by seeking to the end, then the file is rewound for the header. On false
    // the file stays open, and closing it is up to the caller.
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    if (!read_u32(file, header[0]) || !read_u32(file, header[1])) return false;
    if (header[0] != kArchiveMagic || header[1] != kArchiveVersion) return false;
    std::uint32_t count = 0;
    if (!read_u32(file, count) || count > kArchiveMaxCount) return false;
    // Never more entries than the file could hold, whatever the count says.
    entries.reserve(std::min<std::size_t>(count, static_cast<std::size_t>(size) / kArchiveEntrySize));
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char raw[kArchiveEntrySize];
        // A table cut short rejects the whole archive, not just the missing entries.
        if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return false;
        ArchiveEntry entry;
        std::memcpy(entry.name, raw, sizeof entry.name);
        // The last byte is forced to zero, so a name that fills its field still ends inside it for
        // the string calls later on.
        entry.name[sizeof entry.name - 1] = '\0';
        entry.time = static_cast<std::uint32_t>(raw[120]) | static_cast<std::uint32_t>(raw[121]) << 8 |
                     static_cast<std::uint32_t>(raw[122]) << 16 | static_cast<std::uint32_t>(raw[123]) << 24;
        entry.offset = static_cast<std::uint32_t>(raw[124]) | static_cast<std::uint32_t>(raw[125]) << 8 |
                       static_cast<std::uint32_t>(raw[126]) << 16 |
                       static_cast<std::uint32_t>(raw[127]) << 24;
        entries.push_back(entry);
    }
    // A script whose source changed since the archive was made rejects it all.
    for (const ArchiveEntry& entry : entries) {
        // A source that cannot be found does not count as changed. Any difference in time rejects
        // here, older as well as newer.
        std::uint32_t time = 0;
        if (game_file_time(entry.name, time) && time != entry.time) return false;
    }
    (void)interp;
    return true;
}

}  // namespace

// Does nothing when an archive is already open. Otherwise interp is changed only after the table
// has loaded, so a failed call leaves it as it was.
bool open_archive(Interp& interp) {
    if (interp.archive.file != nullptr) return true;
    char name[256];
    char ext[256];
    compat::split_name_ext(interp.archive_name.c_str(), name, ext);
    std::string resolved;
    std::FILE* file = nullptr;
    const std::string& folders = interp.search_path;
    std::size_t start = 0;
    // Tries the folders in order until one yields a file. Allowing start to equal the size covers
    // a trailing ';': "a;" gives "a", then an empty folder that is skipped, then start is 3 and
    // the loop ends.
    while (file == nullptr && start <= folders.size()) {
        std::size_t end = folders.find(';', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // Moved on before the continue statements below; otherwise a skipped folder would be tried
        // forever.
        start = end + 1;
        if (folder.empty()) continue;
        std::string path = folder;
        if (path.back() != '\\' && path.back() != '/') path += '/';
        path += name;
        path += ext;
        if (!korv3::mount_exists(path)) continue;
        resolved = korv3::find_game_file(path);
        if (!resolved.empty()) file = platform::open_regular_file(resolved);
    }
    if (file == nullptr) {
        resolved = korv3::find_game_file(interp.archive_name);
        if (!resolved.empty()) file = platform::open_regular_file(resolved);
    }
    if (file == nullptr) return false;
    long size = 0;
    std::uint32_t header[2] = {};
    std::vector<ArchiveEntry> entries;
    // A file that opens but fails to load ends the search; later folders are not tried.
    if (!load_archive(interp, file, size, header, entries)) {
        std::fclose(file);
        return false;
    }
    // A fresh Reader clears what an earlier archive left behind, and from here interp holds the
    // open file.
    interp.archive = Reader{};
    interp.archive.file = file;
    interp.archive.text_mode = false;
    interp.archive_header[0] = header[0];
    interp.archive_header[1] = header[1];
    // Taken before the entries are moved away on the next line.
    interp.archive_count = static_cast<std::int32_t>(entries.size());
    interp.archive_entries = std::move(entries);
    // Clamped where long is wider than 32 bits; a script that starts at or past the clamped size
    // is then refused as out of range.
    interp.archive_size = size > INT_MAX ? INT_MAX : static_cast<std::int32_t>(size);
    interp.archive_path = resolved.empty() ? interp.archive_name : resolved;
    return true;
}

// Points the interpreter at one script inside the open archive. There is one Reader and one file
// position for all scripts, so a second successful call takes them away from the script found
// before.
bool find_archive_script(Interp& interp, const char* name) {
    if (name == nullptr || interp.archive.file == nullptr) return false;
    const ArchiveEntry* found = nullptr;
    for (const ArchiveEntry& entry : interp.archive_entries) {
        if (compat::stricmp_ascii(entry.name, name) == 0) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) return false;
    std::uint32_t loose_time = 0;
    // A loose file newer than the entry wins over the archive: with an entry time of 1000, a file
    // at 1001 refuses the archived script, one at 1000 does not.
    if (game_file_time(name, loose_time) && loose_time > found->time) return false;
    const std::int64_t size = interp.archive_size;
    const std::int64_t offset = found->offset;
    // Three 4-byte header values, then the table: with 3 entries the records can start at 12 + 384
    // = 396 at the earliest.
    const std::int64_t data_start = 12 + 128 * static_cast<std::int64_t>(interp.archive_count);
    if (size >= 0 && (offset < data_start || offset >= size)) {
        std::printf("kv3: %s: script %s is broken (its offset past the file), not read\n",
                    interp.archive_path.c_str(), found->name);
        return false;
    }
    // Entries store no length, so a script ends at the nearest higher offset, or at the end of the
    // file. The table need not be sorted: with offsets 400, 900 and 600 in a file of 1200 bytes,
    // the script at 400 ends at 600 and the one at 900 at 1200.
    std::int64_t end = size;
    for (const ArchiveEntry& entry : interp.archive_entries) {
        const std::int64_t o = entry.offset;
        if (o > offset && o < size && o < end) end = o;
    }
    if (std::fseek(interp.archive.file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    Reader& reader = interp.archive;
    // The flags may still hold the outcome of the script read before, so they are reset along with
    // the new end.
    reader.text_mode = false;
    reader.at_end = false;
    reader.failed = false;
    reader.end_offset = static_cast<std::int32_t>(end);
    reader.broken = false;
    reader.name = interp.archive_path + ": script " + found->name;
    // Set last, so a failed call leaves the current reader pointer alone. It points into interp
    // itself and is not to be freed.
    interp.reader = &reader;
    return true;
}

}  // namespace qint
