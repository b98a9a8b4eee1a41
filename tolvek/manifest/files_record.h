#pragma once
// virirod-files.sha256: every file of an install folder with the SHA-256 of
// its contents, so that the folder can be checked file by file later.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/file_stamp.h"
#include "tolvek/staging/leave_out.h"

namespace tolvek {

inline constexpr const char* kFilesRecordName = "virirod-files.sha256";
inline constexpr const char* kFilesRecordPartName = "virirod-files.sha256.part";

struct FileSum {
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::string name;    // relative, "/" between parts
};

struct FilesCheck {
    bool has_record = false;
    bool cancelled = false;
    std::int32_t as_installed = 0;
    std::vector<std::string> missing;
    std::vector<std::string> changed;
    std::string message;
};

// A file's SHA-256 taken from the bytes as they were written, with the stamp
// the file had just after: while the file at that place keeps its device,
// inode, size and content time, the sum stands for it and the file is not
// read again.
struct WrittenSum {
    std::string sha256;
    std::optional<std::uint32_t> crc32;  // the game archives' CRC-32, when the writer took one
    platform::FileStamp stamp;
};
// By the name relative to the folder, "/" between parts.
using WrittenSums = std::map<std::string, WrittenSum>;

// The stamp of the file at `path`, just written, into `sum`; false when none
// can be told (the sum then never stands for the file).
bool stamp_written(const std::string& path, WrittenSum& sum);
// The sum kept for the file at `path` while the file is still the one it was
// taken of; else null.
const WrittenSum* still_written(const WrittenSums* sums, const std::string& name, const std::string& path);

// Told the items done (from 1), the total and the name just handled; false stops.
using FilesProgress = std::function<bool(std::int32_t, std::int32_t, const std::string&)>;

// Lists the folder (links not followed or recorded), takes each kept file's
// digest and replaces the record in one move. False with the sentence in
// *error; *stopped (may be null) tells a stop through the progress function.
// A file that `written` (may be null) holds a sum of, and that is still the
// file it was taken of, is not read: its kept sum is recorded.
bool write_manifest(const std::string& folder, const std::vector<LeaveOut>& leave_out,
                    const FilesProgress& progress, std::string* error, bool* stopped = nullptr,
                    const WrittenSums* written = nullptr);

// A folder's record, made and not yet written: its text, and the names of the
// files it holds in their order.
struct FilesRecordText {
    std::string text;
    std::vector<std::string> names;
};

// The record write_manifest would write of the folder now, asking no
// progress; false with the sentence in *error. Written (write_files_record)
// into this folder, or into the one it is then moved to whole, it is that
// folder's record.
bool make_files_record(const std::string& folder, const std::vector<LeaveOut>& leave_out, std::string* error,
                       const WrittenSums* written, FilesRecordText& out);

// Replaces the folder's record with one made earlier, in one move; false with
// the sentence in *error.
bool write_files_record(const std::string& folder, const FilesRecordText& record, std::string* error);

// The record's lines; false with an empty list when any line is refused.
bool read_manifest(const std::string& text, std::vector<FileSum>& out);

// The record's lines for a table of known files: one CR dropped from each
// LF-ended line, empty lines and lines beginning "#" skipped, every other line
// "<sha256>  <name>" (or "*" before the name) with a plain relative name.
// False at the first other line, with "line N: " and what is wrong in
// `error`; the list is emptied first either way.
bool read_files_record(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                       std::string& error);

// Compares the folder with its record; files left out by either list are not
// looked at.
FilesCheck check_files(const std::string& folder, const std::vector<LeaveOut>& leave_out,
                       const FilesProgress& progress, const std::vector<LeaveOut>& not_checked);

// The kit's own top-level names, never the player's: ".DS_Store",
// "virirod-game.txt", "virirod-games.txt", "virirod-game-folder.txt" and every
// "tolvek-*.txt" record; exact in case.
bool is_kit_file_name(std::string_view name);

// The files of `folder` that its record does not list, at most `max_names` of
// them; the record, the kit's own top-level files and everything under one of
// the `extra` top-level names are passed over. `no_record` is set when the
// record cannot be opened, is no list of files or lists none (nothing is
// returned then), `unreadable` when part of the folder could not be read or
// named; both are cleared first.
std::vector<std::string> files_record_check(const std::string& folder, const std::vector<std::string>& extra,
                                            std::size_t max_names, bool& no_record, bool& unreadable);

}  // namespace tolvek
