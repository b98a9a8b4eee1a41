#pragma once
// The updater's helper scripts. The game cannot replace its own files while it
// runs, so the last steps of an update are a script that runs after the game
// has closed: it waits for the game's process to end, runs the new Windows setup
// silently or swaps the copy's folder with the unpacked new one, notes failures
// and retries for the next start, starts the game again and deletes itself.
//
// The Windows scripts' text is the whole behaviour, so it is fixed line by line;
// each line ends with CR LF, the last one included. Values are inserted as UTF-8,
// unchanged; a value that the command interpreter would read as more than text
// makes the whole script empty text, and the caller refuses the update.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::sdl {

// The record files a script leaves in its own folder (the update work folder).
inline constexpr std::string_view kUpdateFailedFile = "tolvek-update-failed.txt";
inline constexpr std::string_view kUpdateRetriesFile = "tolvek-update-retries.txt";
// The line of the failed file when the folder route could not put the update in place.
inline constexpr std::string_view kMoveFailedLine =
    "The update was not put in place: the old copy could not be moved aside or replaced.";

// True when `value` may be inserted into a script: it holds none of '"', '%',
// '&', '|', '<', '>', '^', '!' and no control byte (below 32, or 127).
bool script_value_safe(std::string_view value);

// The opening lines: wait (at most 120 looks about a second apart) until the
// process `pid` is gone.
std::string script_wait_for_game(std::uint32_t pid);

// The closing lines: start `program` again (when not empty) and delete the script.
std::string script_start_again(const std::string& program);

// The line the setup route leaves in tolvek-update-failed.txt when the setup
// program no longer has the sums it was verified with.
inline constexpr std::string_view kSetupChangedLine =
    "The update was not put in place: the downloaded setup changed after it was checked.";

// The whole script of the Windows setup route; empty text when a value is
// unsafe or `setup_sha256` is not 64 lower-case hexadecimal digits.
std::string write_setup_script(const std::string& setup, bool all_users, std::uint32_t pid,
                               const std::string& program, const std::string& install_folder,
                               const std::string& setup_sha256);

// The whole script of the folder route: move the names that stay with this copy
// into the new copy, swap the new copy into the copy's place and remove the old
// one; on failure put things back and say so. Empty text when a value is unsafe.
std::string write_move_script(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                              const std::string& program, const std::vector<std::string>& keep_names);

// The POSIX shell twin of write_move_script: the same steps, waits, record files
// and lines, for systems without the command interpreter. Every value is
// single-quoted; the same values are refused, and so is a process id of 0 or one
// beyond the signed 32-bit range (kill would take it for a process group).
std::string write_move_script_sh(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                                 const std::string& program, const std::vector<std::string>& keep_names);

}  // namespace tolvek::sdl
