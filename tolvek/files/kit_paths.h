#pragma once
// The kit's small path and file helpers: folder and file locations travel as
// UTF-8 texts; these turn paths into such texts without throwing, compare,
// rebase and normalise them, tell the kit's own bookkeeping files from the
// player's data, and read and write whole files. No state of their own; the
// faults a test injects into the file writes are platform::set_file_fault's.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// ---- Texts of paths ----

// True when the bytes are well-formed UTF-8 (no over-long forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The path as the program's narrow text (UTF-8) in `out`, true; false and `out`
// untouched when the path's bytes are not UTF-8.
bool path_utf8(const std::filesystem::path& path, std::string& out);

// The UTF-8 text of the path, or `fallback` when it has none.
std::string path_text_or(const std::filesystem::path& path, std::string_view fallback);

// The program's own file as UTF-8; empty when the system cannot tell, when
// the path is longer than 4095 bytes or is not UTF-8.
std::string program_path();
// The rule of program_path over the system's raw answer.
std::string program_path_text(std::string_view raw);

// The folder of the running program with its closing separator; empty when the
// program's own path is unknown.
std::string base_folder();

// The lexically normal form: "\" and "/" both separate and come out as "/",
// "." dropped, ".." taken back against the element before it, separators
// collapsed, no trailing "/" (a lone "/" stays); a drive root "C:\" becomes "C:".
std::string normal_path_text(std::string_view path);

// The path without its last element, "/" and "\" both separating: "C:\Games"
// gives "C:\", "a/b//c" gives "a/b"; a root ("/", "C:\", "C:") gives itself and
// a single relative name gives empty.
std::string parent_text(std::string_view path);

// True when `path` is `base` or lies beneath it (normalised, byte-exact).
bool path_within(std::string_view path, std::string_view base);

// Where the absolute `path` lies after `old_base` moved to `new_base`: the new
// base with "/" separators followed by the rest of the normalised path; the
// path unchanged when it is empty, relative or not within the old base.
std::string rebased_path(std::string_view path, std::string_view old_base, std::string_view new_base);

// Equal normalised texts, or the same file-system object; false on any error.
bool same_folder(std::string_view a, std::string_view b);

// The kit's bookkeeping names, left out of the player's data: the pointer, the
// marker and the move journal, logs, and the file browsers' own files.
bool is_bookkeeping_file(std::string_view name);

// True when the folder holds anything but bookkeeping files, or cannot be
// listed (a missing folder included).
bool holds_data_files(std::string_view folder);

// Every ancestor folder of the relative paths, each once, longest first.
std::vector<std::string> ancestor_folders(const std::vector<std::string>& paths);

// Removes the folder when it is an empty directory, then its parent, and so on,
// at most `levels` folders; stops at the first that is not removed.
void remove_empty_folders_up(std::string_view folder, int levels);

// "development", "windows-setup-user", "windows-setup-machine", "folder",
// "appimage", "mac-app" for 1 to 6; "unknown" for every other number.
std::string install_kind_name(int kind);

// ---- Whole files ----

// The whole file byte for byte; empty when it cannot be opened or is not a
// regular file (a fifo or a device would block for good).
std::string read_file_text(const std::filesystem::path& path);

// The first line of a file (up to the first "\n", at most `limit` bytes) in
// `line`, true; false when the file cannot be opened as a regular file.
bool read_first_line(const std::filesystem::path& path, std::string& line, std::size_t limit = 4096);

// Creates or truncates the file and writes the bytes as they are; true when no
// error occurred.
bool write_file_text(const std::filesystem::path& path, std::string_view text);

// Replaces the file through the name + ".new" (platform::replace_file); a
// failure leaves the old file byte for byte and removes the new one.
bool replace_file_text(const std::filesystem::path& path, std::string_view text);

// ---- Switches ----

// TOL_VEK_TEST is exactly "1".
bool kit_test_run();
// TOL_LAUNCHER is set and not empty.
bool started_by_launcher();

}  // namespace tolvek
