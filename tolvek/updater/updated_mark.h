#pragma once
// The updated mark a game leaves in the kit's folder just before its helper
// puts an update in place, and the report of that update at the next start:
// the helper's retries and failure notes, the outcome in the update log, and
// the update's usage count when it finished.

#include <string>
#include <vector>

#include "tolvek/updater/update_fetch.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

inline constexpr const char* kUpdatedMarkName = "tolvek-updated.txt";
inline constexpr const char* kUpdateRetriesName = "tolvek-update-retries.txt";
inline constexpr const char* kUpdateFailedName = "tolvek-update-failed.txt";

struct UpdatedMark {
    std::string from;
    std::string to;
    std::string counts;
    bool src = false;  // true: from the "github" home, else the "mirror"
    std::string agent;
    bool operator==(const UpdatedMark&) const = default;
};

// The mark's whole text.
std::string updated_mark_text(const UpdatedMark& mark);
// Writes the mark into the kit's folder (made when missing); true when whole.
bool write_updated_mark(const std::string& kit_folder, const UpdatedMark& mark);
// Fills the mark from its text (the reader's rules; starts from a fresh record).
UpdatedMark parse_updated_mark(std::string_view text);
// Reads and removes the mark; false (mark untouched) when there is none, else
// whether it names the version the update was to install.
bool read_updated_mark(const std::string& kit_folder, UpdatedMark& mark);

// The helper's retries note as lines: trailing spaces and CRs dropped, empty lines left out.
std::vector<std::string> retries_lines(std::string_view text);
// "the helper waited on held files, N try/tries failed: " and the first line,
// the second for two, " ... " and the last for more; empty for none.
std::string retries_summary(const std::vector<std::string>& lines);
// The helper's failure note: trailing LF, CR and spaces dropped.
std::string failed_message(std::string_view text);

// Consumes the mark and the helper's notes, logs the outcome and sends the
// update's count when it finished. The version still owed when the update did
// not finish, else empty.
std::string report_update_retries(const UpdateSource& source, const std::string& kit_folder,
                                  const KeepGoing& keep_going, std::string* finished, bool* found_mark);

}  // namespace tolvek::sdl
