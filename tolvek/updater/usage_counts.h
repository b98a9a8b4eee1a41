#pragma once
// Usage counts: one request of the counts address when a copy was installed
// or updated, each sent at most once, never in a kit test run and never with
// the counts switched off; and the first-setup mark through which a setup
// tells the next start to count an install.

#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/updater/update_fetch.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

inline constexpr const char* kFirstSetupMarkName = "tolvek-first-setup.txt";
inline constexpr const char* kFirstSetupMarkText =
    "# A fresh setup ended ready: the next start counts it once as an install (tol-setup-vek, "
    "docs/counts.md)\n";

// The first 40 bytes with everything but ASCII letters, digits, "-" and "."
// made "_"; "unknown" when empty.
std::string count_value(std::string_view value);

// The address, "?" (or "&" when it already holds a "?") and the seven cleaned
// parameters; the install's from-version stays empty.
std::string count_query(std::string_view address, std::string_view kind, std::string_view game,
                        std::string_view from, std::string_view to, std::string_view launcher,
                        std::string_view via, std::string_view src);

// The query of an update the updater installed.
std::string update_count_query(std::string_view address, const UpdateSource& source, std::string_view from,
                               std::string_view to, bool github, std::string_view agent);

// 0 nothing to count, 1 an install, 2 an update by hand.
std::int32_t count_kind(std::string_view last_version, std::string_view version, bool first_setup,
                        std::string_view launcher_tag);

// Sends one count into the update work folder's count.txt (removed after).
void send_count(const UpdateSource& source, const std::string& address, const KeepGoing& keep_going);

// The install and update-by-hand counts of this start, and the recorded
// version raised to this copy's; the kind that was due.
std::int32_t count_after_start(const UpdateSource& source, const std::string& kit_folder,
                               const std::string& check_counts, bool found_updated_mark,
                               const KeepGoing& keep_going);
// The same with the program's path given (empty: unknown).
std::int32_t count_after_start_for(const UpdateSource& source, const std::string& kit_folder,
                                   const std::string& check_counts, bool found_updated_mark,
                                   const KeepGoing& keep_going, const std::string& program);

// Writes the first-setup mark; false for an empty folder or a failed write.
bool mark_first_setup(const std::string& kit_folder);
// Removes the mark; whether one was there and is gone.
bool take_first_setup_mark(const std::string& kit_folder);

}  // namespace tolvek::sdl
