#pragma once
// Copying what an install needs out of a source that can only be read through
// archive readers (an archive, archives inside archives, a disc image inside
// them) into plain folders, in one forward pass: an installed copy's files
// into a target folder, or the disc's installer, program, movies and CD tracks
// into the "disc", "video" and "music" folders of a staging folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korv3/source/look_for_game.h"

namespace korv3 {

struct StagedDisc {
    // The callers compare against no_space and cancelled: the numbers are fixed.
    enum Code : std::int32_t {
        none = 0,
        open_failed = 1,
        read_failed = 2,
        no_space = 3,
        write_failed = 4,
        cancelled = 5,
        unsafe_path = 6,
    };
    bool ok = false;
    std::int32_t code = none;
    std::string message;       // the first failure's text
    std::string disc_folder;   // DATA1.HDR, DATA1.CAB and KORV3.EXE
    std::string video_folder;  // the movies
    std::string music_folder;  // the tracks as WAV files; set only when one was written
    std::int32_t files = 0;
    std::int32_t movies = 0;
    std::int32_t tracks = 0;
    std::uint64_t bytes = 0;  // file data written, WAV headers not counted
    std::uint64_t space_needed = 0;
    std::uint64_t space_free = 0;
    std::string space_folder;
    std::vector<std::string> notes;
};

// Fraction done (0 to 1) and the archive entry in hand; false stops.
using StageProgress = std::function<bool(double, const std::string&)>;

// The staging itself. `target` receives an installed copy's files (the found
// source's kind 1) and must then not be empty; a disc goes into `staging`.
StagedDisc stage_disc(const source::Found& found, const std::string& staging, const std::string& target,
                      const StageProgress& progress);

// stage_disc, and after a failure the staging folder and the target (when
// given) removed with all they hold, the staged folders' names emptied.
StagedDisc stage_or_discard(const source::Found& found, const std::string& staging, const std::string& target,
                            const StageProgress& progress);

}  // namespace korv3
