#pragma once
// Test seam of the staging code: failures of single moves and writes are
// injected here, since a test run as root cannot make the disk refuse them.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tolvek {

struct StagingFaults {
    // Asked before each move of the swap, the staging, the folder copy's
    // clean-up and a backup's finishing rename; a non-zero error is taken as the move's result.
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    // Asked before each file written (the staging mark, each file of a copy):
    // 0 goes on, 1 fails the opening, 2 fails a write after the opening.
    std::function<int(const std::filesystem::path& file)> write;
    // Asked before each folder that a folder copy lists: a non-zero error is
    // taken as the listing's failure.
    std::function<std::error_code(const std::filesystem::path& folder)> list;
    // When not 0, stands in for the folder copy's limit of listed files, so
    // that a test reaches the limit without making 200,001 files.
    std::size_t copy_max_files = 0;
    // Asked after each file a journalled copy has put down (a game-files move,
    // a data move): true ends the work there as if the program had been
    // stopped, leaving the disk as it stands, so a test can show what the next
    // call makes of it.
    std::function<bool(const std::filesystem::path& file)> cut_off;
};

// Sets the faults for the whole process; default-made faults clear them.
void set_staging_faults(StagingFaults faults);

// What the staging code calls: the injected answers, or none.
std::error_code injected_move_fault(const std::filesystem::path& from, const std::filesystem::path& to);
int injected_write_fault(const std::filesystem::path& file);
std::error_code injected_list_fault(const std::filesystem::path& folder);
bool injected_cut_off(const std::filesystem::path& file);
// The folder copy's file limit: the injected one, or `limit`.
std::size_t copy_file_limit(std::size_t limit);

}  // namespace tolvek
