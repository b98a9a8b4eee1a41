#pragma once
// Test seam of the staging code: failures of single moves and writes are
// injected here, since a test run as root cannot make the disk refuse them.

#include <filesystem>
#include <functional>
#include <system_error>

namespace tolvek {

struct StagingFaults {
    // Asked before each move of the swap, the staging and the folder copy's
    // clean-up; a non-zero error is taken as the move's result.
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    // Asked before each file written (the staging mark, each file of a copy):
    // 0 goes on, 1 fails the opening, 2 fails a write after the opening.
    std::function<int(const std::filesystem::path& file)> write;
};

// Sets the faults for the whole process; default-made faults clear them.
void set_staging_faults(StagingFaults faults);

// What the staging code calls: the injected answers, or none.
std::error_code injected_move_fault(const std::filesystem::path& from, const std::filesystem::path& to);
int injected_write_fault(const std::filesystem::path& file);

}  // namespace tolvek
