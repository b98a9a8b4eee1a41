#pragma once
// Installing the old game's data from its disc (a drive's root, a copy of the
// disc's folder, a disc image or a CUE sheet): the installer's cabinet is
// unpacked into a stage, judged against release 1.0, and only then put in
// place of the target folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tolvek/disc/disc_image.h"
#include "tolvek/manifest/files_record.h"

namespace korv3 {

struct DiscInstall {
    enum Code : std::int32_t {
        none = 0,
        unreadable = 1,
        not_the_disc = 2,
        read_failed = 3,
        folder_not_empty = 4,
        write_failed = 5,
        bad_patch = 6,
        cancelled_code = 7,
    };
    bool ok = false;
    bool cancelled = false;
    Code code = none;
    std::string message;
    std::string patch_error;
    std::vector<std::string> notes;
    std::vector<std::string> problems;
    std::int32_t files = 0;
    std::int32_t movies = 0;
    std::int32_t tracks = 0;
    std::uint64_t bytes = 0;
    std::string version;
    // The digests of the files the run wrote (the cabinet's, the movies),
    // taken from their bytes as they were written, by their names in the
    // install: the judgement, the recognition and the record of the files
    // take them instead of reading the files back.
    tolvek::WrittenSums written;
    // The files record of the install, made of the stage before it was put
    // in place (while the cabinet's last MD5 was still summed): the same
    // record the folder has once in place. Empty when it could not be made.
    std::optional<tolvek::FilesRecordText> files_record;
};

using DiscProgress = std::function<bool(const std::string& label, double fraction, const std::string& detail)>;

// What the placing steps see of a run.
struct DiscRun {
    const std::string& source;
    const std::string& target;
    const std::string& patch;
    const std::string& music_dir;
    const std::string& movies_dir;
    bool expansion;
    std::string stage;                           // the staging folder, filled with the cabinet's files
    tolvek::DiscImage& disc;
    std::vector<const tolvek::DiscFile*> movies;  // files directly in the disc's video folder
    DiscInstall& result;
    std::uint64_t& done;                         // progress bytes; `expected` scales them
    std::uint64_t& expected;
    // Reports a label and a detail; false once the run was stopped.
    std::function<bool(const std::string& label, const std::string& detail)> report;
};

// The steps that put the staged game in place. Each answers true to go on;
// on false it has set the result's code and message.
class DiscPlacing {
public:
    virtual ~DiscPlacing() = default;
    virtual bool copy_movies(DiscRun& run) = 0;   // the disc's movies into the stage
    virtual bool move_movies(DiscRun& run) = 0;   // movies prepared earlier into the stage
    virtual bool apply_patch(DiscRun& run) = 0;   // the 1.2 patch, when one is given
    virtual bool write_music(DiscRun& run) = 0;   // CD music into its own staging folder
    virtual bool write_record(DiscRun& run) = 0;  // kv3-install.txt into the stage
    virtual bool swap_in(DiscRun& run) = 0;       // the stage in place of the target
    virtual bool move_music(DiscRun& run) = 0;    // the tracks into the music folder
    virtual void undo(DiscRun& run) = 0;          // after a failure: what these steps left besides the stage
};

// The placing of a real install: the disc's movies copied through one 1 MiB
// buffer, prepared movies, the 1.2 patch, the CD music in its own stage, the
// record, the swap and the tracks moved into the music folder.
std::unique_ptr<DiscPlacing> full_placing();

// Puts a staged install in place of the target; an earlier install (its
// record present) is replaced whole.
bool swap_in_install(const std::string& stage, const std::string& target, std::error_code& error);

DiscInstall install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                              const std::string& music_dir, const DiscProgress& progress,
                              const std::string& movies_dir, bool expansion);

DiscInstall install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                              const std::string& music_dir, const DiscProgress& progress,
                              const std::string& movies_dir, bool expansion, DiscPlacing& placing);

// Whether a target may be installed into: missing, empty, or holding the
// record of an earlier install.
bool target_allows_install(const std::string& target);

}  // namespace korv3
