#pragma once
// Building a new copy of a folder's files in a stage and putting it in place
// by renames in two recorded phases, so that a swap cut off part-way is
// finished or undone at the next request.
//
// Inside a real target folder: the stage ".tolvek-stage", the old entries'
// place ".tolvek-old" and the mark ".tolvek-filling.txt", whose "phase=" line
// says "clear" (old entries going aside) or "up" (staged entries going up).
// A target that is no real folder is staged beside it, under its name + ".new".

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvek {

inline constexpr const char* kStageName = ".tolvek-stage";
inline constexpr const char* kOldName = ".tolvek-old";
inline constexpr const char* kFillingMarkName = ".tolvek-filling.txt";
inline constexpr const char* kStagingLockName = ".tolvek-lock";
inline constexpr const char* kFillingMarkFirstLine =
    "A new copy being put in place here (tol-setup-vek); removed when it is done.";

// The four names of the staging machinery, compared exactly.
bool is_staging_name(std::string_view name);

// The folder in which to build a new copy of `target`; recovers an unfinished
// swap of a real target folder first. The folder itself is not made.
std::string stage_folder(const std::string& target);

// Puts the staged copy in place; true when the new copy stands in the target
// and the mark is gone. A stage other than the target's ".tolvek-stage" goes to
// swap_in_folder.
bool swap_in_stage(const std::string& stage, const std::string& target, const std::string& marker,
                   std::error_code& error);

// Finishes or undoes an unfinished swap; true when the target had a mark.
bool recover_staging(const std::string& target);

bool has_filling_mark(const std::string& target);
bool write_filling_mark(const std::filesystem::path& target, std::string_view phase);
// The phase the mark names: the last "phase=" line after the first line,
// trailing spaces and carriage returns stripped; empty when there is none or
// no mark.
std::string read_filling_phase(const std::filesystem::path& target);

// Moves every entry of `from` but the staging names into `to` (made when
// missing); an entry of the same name in `to` is deleted first.
bool move_entries(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::vector<std::string>* moved, std::error_code& error);

// Completes a swap in phase "up".
void finish_swap(const std::filesystem::path& target, std::error_code& error);

// Moves the names moved up back into the stage and the names moved aside back
// into the target; deletes ".tolvek-old" and the mark only when all came back.
void undo_swap(const std::filesystem::path& target, const std::filesystem::path& stage,
               const std::vector<std::string>& moved_up, const std::vector<std::string>& moved_aside);

}  // namespace tolvek
