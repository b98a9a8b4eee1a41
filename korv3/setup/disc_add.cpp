// The movies and music of the game's disc, and the expansion's sounds and
// music from its disc, added to an install afterwards.
#include "korv3/setup/disc_add.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "korv3/setup/disc_pick.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/source/source_rules.h"
#include "platform/os/utf8_path.h"
#include "tolvek/disc/disc_image.h"
#include "tolvek/disc/installshield.h"
#include "tolvek/files/windows_name.h"
#include "tolvek/staging/faults.h"
#include "tolvek/staging/staging.h"
#include "tolvek/staging/swap.h"

namespace korv3::setup {

namespace {

namespace fs = std::filesystem;

// Each of the four entry points adds something to an install and answers with a Result. The two
// add_from_disc style functions first let disc_pick look at the source. Either it names a path,
// which is then opened as a disc by the movie or sound step and, for a .cue, by add_music, or it
// leaves staged folders whose contents are moved into place. Progress of several steps is squeezed
// into one 0 to 1 scale. Movies pass through a staging folder, while the expansion's sounds are
// held in memory and written beside their target before a rename.
constexpr const char* kNoMusic =
    "There is no music in that: only a disc image that kept the CD audio (a .cue with its .bin files) has "
    "it.";
// Both the size of the copy buffer and the largest piece read into it, so the two must stay equal.
// It also sets how often a cancel is noticed: once per piece.
constexpr std::uint64_t kChunk = 1048576;

std::string movies_text(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " movie was added." : " movies were added.");
}

// Only the last extension counts, so "Korvash.CUE" gives ".cue", and a folder or drive without one
// gives an empty string.
std::string lower_extension(const std::string& path) {
    return tolvek::lowercase(platform::u8text(platform::u8path(path).extension()));
}

// Accepts "VIDEO/intro.avi" but not "VIDEO/old/intro.avi" or a file outside that folder. The least
// length is 11: six for "video/", four for ".avi" and at least one for the name, which also keeps
// the subtraction below from wrapping.
bool is_movie(const std::string& name) {
    const std::string low = tolvek::lowercase(name);
    return low.size() >= 11 && low.compare(0, 6, "video/") == 0 && low.find('/', 6) == std::string::npos &&
           low.compare(low.size() - 4, 4, ".avi") == 0;
}

// A step's reports passed on with their fraction mapped to start + width * fraction.
ProgressFn scaled(const ProgressFn& to, double start, double width) {
    // The target callback is captured by copy, so the result may outlive the caller's argument.
    // With start 0.6 and width 0.4, a step that is half done reports 0.6 + 0.4 * 0.5 = 0.8. The
    // callback's answer is handed back, so a stop still reaches the step.
    return [to, start, width](const Progress& p) {
        return to(Progress{p.label, start + width * p.fraction, p.detail});
    };
}

// The second step's outcome folded into the first's, which succeeded: its
// sentence after a blank when it went well, else among the notes.
void fold_music_into(Result& first, const Result& music) {
    // first.ok is left alone: what the first step put in place stays a success even when the music
    // failed or was cancelled.
    first.tracks = music.tracks;
    first.cancelled = music.cancelled;
    if (music.ok)
        first.message += " " + music.message;
    else
        first.notes.push_back(music.message);
    if (!music.details.empty()) first.details += music.details;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

// One movie into the staging folder, through the one buffer; false when it
// could not be created, read, written or closed, or the callback said stop.
bool copy_movie(tolvek::DiscImage& disc, const tolvek::DiscFile& movie, const fs::path& to,
                std::vector<std::uint8_t>& buffer, std::uint64_t& done, std::uint64_t total,
                const ProgressFn& progress, Result& r) {
    // Used for the progress text only; the caller has already built the full target path.
    const std::string file_name = platform::u8text(platform::u8path(movie.name).filename());
    if (tolvek::injected_write_fault(to) == 1) return false;
    std::unique_ptr<std::FILE, FileCloser> out(platform::u8fopen(platform::u8text(to), "wb"));
    if (!out) return false;
    // Code 1 stands for a file that cannot be created and code 2 for one whose write fails, so the
    // second is acted on only inside the loop.
    const bool write_fails = tolvek::injected_write_fault(to) == 2;
    // A movie of 2,500,000 bytes goes in pieces of 1,048,576, 1,048,576 and 402,848. An empty
    // movie skips the loop and leaves an empty file.
    for (std::uint64_t offset = 0; offset < movie.size;) {
        const std::uint64_t n = std::min<std::uint64_t>(movie.size - offset, kChunk);
        const bool read = disc.read_file(movie, offset, n, buffer.data());
        // done runs on across all movies, which makes the fraction that of the whole copy.
        // Counting before the check does no harm, since a failure ends the run.
        done += n;
        if (!read || write_fails || std::fwrite(buffer.data(), 1, n, out.get()) != n) return false;
        offset += n;
        const double fraction = total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
        if (!progress(Progress{"Copying the movies", fraction, file_name})) {
            // Tells the caller that this false is a cancel and not a damaged disc or a full one.
            r.cancelled = true;
            return false;
        }
    }
    // The file is released from its owner so that it is closed once, and the close is checked
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(out.release()) == 0;
}

}  // namespace

Result copy_disc_movies(const std::string& source, const std::string& movies_dir,
                        const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    Result r;
    tolvek::DiscImage disc;
    std::string complaint;
    if (!disc.open(source, &complaint)) {
        r.details = complaint;
        r.message =
            "That could not be read as the Korvash 3 disc: a disc in a drive, a disc image (.cue or .iso) or "
            "the "
            "disc's folder.";
        return r;
    }
    // These point into disc.entries, so disc must stay open and its list unchanged until the
    // copying ends.
    std::vector<const tolvek::DiscFile*> movies;
    std::uint64_t total = 0;
    for (const tolvek::DiscFile& f : disc.entries) {
        if (!is_movie(f.name)) continue;
        movies.push_back(&f);
        total += f.size;
    }
    if (movies.empty()) {
        r.message = "That has no VIDEO folder with the movies, so it is not the Korvash 3 disc.";
        return r;
    }
    const fs::path staging = platform::u8path(tolvek::stage_folder(movies_dir));
    // Files left by an earlier run must go first, or they would be moved in and counted with this
    // disc's movies.
    tolvek::remove_tree(staging);
    std::error_code ec;
    fs::create_directories(staging, ec);

    std::vector<std::uint8_t> buffer(kChunk, 0);
    std::uint64_t done = 0;
    for (const tolvek::DiscFile* movie : movies) {
        const std::string file_name = platform::u8text(platform::u8path(movie->name).filename());
        if (!copy_movie(disc, *movie, staging / platform::u8path(file_name), buffer, done, total, prog, r)) {
            // Nothing has been moved yet, so dropping the staging folder is all the undoing a
            // failed or cancelled copy needs.
            tolvek::remove_tree(staging);
            r.message = r.cancelled ? "Cancelled. The movies were not changed."
                                    : "The movie " + file_name +
                                          " could not be copied: the disc may be damaged, or the disk full.";
            return r;
        }
    }
    // Differs from the old game: each old movie is replaced by one rename over it, never deleted first,
    // so a move that fails leaves that old movie whole; only the movies that arrived are counted.
    const std::int32_t arrived = move_into(platform::u8text(staging), movies_dir);
    tolvek::remove_tree(staging);
    // The answer is ignored: the movies are in place and there is nothing left to cancel.
    prog(Progress{"Done", 1.0, ""});
    const auto count = static_cast<std::int32_t>(movies.size());
    // One movie in place is enough for success. If 10 of 12 arrive, ok is true, the message counts
    // 10 and a note tells of the rest.
    r.ok = arrived > 0;
    r.movies = arrived;
    r.bytes = total;
    r.message = movies_text(arrived);
    if (arrived < count) r.notes.push_back("Some of the movies could not be put in place.");
    return r;
}

Result add_from_disc(const std::string& source, const std::string& movies_dir, const std::string& music_dir,
                     const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    if (movies_dir.empty() && music_dir.empty()) return {};
    const fs::path staging =
        platform::u8path(tolvek::stage_folder(movies_dir.empty() ? music_dir : movies_dir));
    DiscPick pick;
    Result picked;
    // On false, picked already holds the outcome to show.
    if (!disc_pick(source, false, staging, pick, picked, prog)) return picked;

    if (!pick.path.empty()) {
        const bool both = !movies_dir.empty() && !music_dir.empty();
        const bool cue = lower_extension(pick.path) == ".cue";
        Result r;
        if (!movies_dir.empty()) {
            r = copy_disc_movies(pick.path, movies_dir, both ? scaled(prog, 0.0, 0.6) : prog);
            // Failed or cancelled movies end the run before the music is tried. Past this point
            // music_dir is never empty: either it was the only folder given, or this line would
            // have returned.
            if (!r.ok || music_dir.empty()) return r;
        }
        if (cue) {
            const Result music = add_music(pick.path, music_dir, both ? scaled(prog, 0.6, 0.4) : prog);
            if (movies_dir.empty()) return music;
            fold_music_into(r, music);
            return r;
        }
        // r.ok is true here only when movies were added, so the lack of music is a note; when
        // music was all that was asked for, it is the message.
        if (r.ok) {
            r.notes.push_back(kNoMusic);
        } else {
            r.message = kNoMusic;
        }
        return r;
    }

    Result r;
    // An empty folder name means that part was not asked for, and it counts as 0 without touching
    // the staged files.
    const std::int32_t movies = movies_dir.empty() ? 0 : move_into(pick.staged.video_folder, movies_dir);
    const std::int32_t tracks = music_dir.empty() ? 0 : move_into(pick.staged.music_folder, music_dir);
    tolvek::remove_tree(staging);
    r.ok = movies > 0 || tracks > 0;
    r.movies = movies;
    r.tracks = tracks;
    if (movies > 0) r.message = movies_text(movies);
    if (tracks > 0) r.message += (r.message.empty() ? "" : " ") + music_added_text(tracks);
    // Missing music is reported only if it was asked for, as a note beside added movies or as the
    // message when nothing was added.
    if (tracks == 0 && !music_dir.empty()) {
        if (r.ok)
            r.notes.push_back(kNoMusic);
        else
            r.message = kNoMusic;
    }
    // Reached with no message only when movies alone were asked for and none were moved.
    if (r.message.empty()) r.message = "That has no movies in it.";
    prog(Progress{"Done", 1.0, ""});
    return r;
}

Result add_vr_sounds(const std::string& disc_path, const std::string& settings_dir,
                     const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    Result r;
    r.expansion = true;
    if (settings_dir.empty()) {
        r.message = "There is no settings folder to put the sounds in.";
        return r;
    }
    const fs::path target = platform::u8path(settings_dir) / "qbd" / "soundsH.qbd";
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    // The type is tested before ec, because a missing file can set ec too and is the normal case
    // here, not an error.
    if (status.type() != fs::file_type::not_found) {
        std::uintmax_t size = 0;
        if (!ec && fs::is_regular_file(status)) size = fs::file_size(target, ec);
        if (ec) {
            // Differs from the old game: a sounds file whose size cannot be read was taken as one
            // that is there, so a damaged file was never replaced and the player was told all is well.
            r.message = "The sounds in your settings folder (" + platform::u8text(target) +
                        ") could not be read: " + ec.message() + ".";
            return r;
        }
        // A file with any bytes is kept without looking inside or opening the disc. An empty one
        // falls through and is replaced.
        if (fs::is_regular_file(status) && size != 0) {
            r.ok = true;
            r.message = "Your settings folder already has Varrow's Reach's sounds (" +
                        platform::u8text(target) + "): left as it is.";
            return r;
        }
    }

    tolvek::DiscImage disc;
    std::string complaint;
    const tolvek::DiscFile* hdr = nullptr;
    const tolvek::DiscFile* cab = nullptr;
    std::vector<std::uint8_t> header;
    bool readable = disc.open(disc_path, &complaint);
    if (readable) {
        // Only at the disc's root: find compares whole names.
        hdr = disc.find("DATA1.HDR");
        cab = disc.find("DATA1.CAB");
        // The order matters: neither entry is used before both are known to exist, and a header
        // above the limit is refused.
        readable = hdr != nullptr && cab != nullptr &&
                   disc.read_whole(*hdr, static_cast<std::size_t>(source::kHeaderLimit), header) ==
                       platform::ReadWhole::ok;
    }
    if (!readable) {
        r.details = complaint;
        r.message =
            "That could not be read as the Varrow's Reach disc: a disc in a drive, a disc image (.cue or "
            ".iso) or "
            "the disc's folder.";
        return r;
    }

    std::vector<std::uint8_t> sounds;
    bool found = false, mark = false;
    std::uint64_t read_bytes = 0;
    std::string cab_complaint;
    const std::uint64_t cab_size = cab->size;
    // The first callback feeds the cabinet's bytes to the reader, the second receives each
    // unpacked file. The walk goes on after both wanted files are seen, because false from the
    // second is kept for a cancel.
    const bool cab_ok = tolvek::read_installshield_cab(
        header, cab_size,
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            if (!disc.read_file(*cab, offset, length, out)) return false;
            read_bytes += length;
            return true;
        },
        [&](tolvek::CabFile&& file) {
            const std::string low = tolvek::lowercase(file.name);
            if (low == "qbd/soundsh.qbd") {
                // Only the data is moved out; file.name is still needed for the progress report
                // below.
                sounds = std::move(file.data);
                found = true;
            } else if (low == "qbd/c1/readersa1.qbd") {
                // A second file that must be present for the disc to be accepted; its contents are
                // not kept.
                mark = true;
            }
            const double fraction =
                cab_size == 0 ? 0.0 : static_cast<double>(read_bytes) / static_cast<double>(cab_size);
            if (!prog(Progress{"Reading the disc", fraction, file.name})) r.cancelled = true;
            return !r.cancelled;
        },
        &cab_complaint);
    // Tested before cab_ok, so that a walk stopped by the user is not told as a damaged disc. The
    // sounds are still only in memory at this point.
    if (r.cancelled) {
        r.message = "Cancelled. Nothing was changed.";
        return r;
    }
    if (!cab_ok || !mark || !found || sounds.empty()) {
        r.details = cab_complaint;
        r.message =
            cab_ok ? "That is not the Varrow's Reach disc: its sounds are not on it."
                   : "Part of the disc could not be read correctly. Clean the disc and try again, or make "
                     "a new image of it.";
        return r;
    }

    fs::create_directories(target.parent_path(), ec);
    // Written beside the target under another name, so a write cut short never leaves a partial
    // soundsH.qbd.
    const fs::path part = platform::u8path(platform::u8text(target) + ".new");
    bool written = false;
    if (tolvek::injected_write_fault(part) != 1) {
        std::unique_ptr<std::FILE, FileCloser> out(platform::u8fopen(platform::u8text(part), "wb"));
        if (out) {
            const bool all = tolvek::injected_write_fault(part) != 2 &&
                             std::fwrite(sounds.data(), 1, sounds.size(), out.get()) == sounds.size();
            written = std::fclose(out.release()) == 0 && all;
        }
    }
    // move_path answers with an error, so a false value means the move worked.
    if (written && !tolvek::move_path(part, target)) {
        prog(Progress{"Done", 1.0, ""});
        r.ok = true;
        r.files = 1;
        r.bytes = sounds.size();
        r.message = "Varrow's Reach's sounds were added from the disc (" + mb_text(sounds.size()) +
                    ", in your settings folder).";
        return r;
    }
    // Whether the write or the move failed, the partial copy is removed and the target is not
    // touched.
    fs::remove(part, ec);
    r.message = "The sounds could not be written to " + platform::u8text(target.parent_path()) +
                ". Is the disk full?";
    return r;
}

Result add_vr_from_disc(const std::string& source, const std::string& music_dir,
                        const std::string& settings_dir, const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    if (music_dir.empty() && settings_dir.empty()) return {};
    const fs::path staging = !music_dir.empty() ? platform::u8path(tolvek::stage_folder(music_dir))
                                                : platform::u8path(settings_dir) / "setup-staging";
    Result r;
    r.expansion = true;
    DiscPick pick;
    // r goes in with expansion already set, so a failed pick returns it marked as the expansion's.
    if (!disc_pick(source, true, staging, pick, r, prog)) return r;

    if (!pick.path.empty()) {
        const bool both = !music_dir.empty() && !settings_dir.empty();
        if (!settings_dir.empty()) {
            r = add_vr_sounds(pick.path, settings_dir, both ? scaled(prog, 0.0, 0.5) : prog);
            // Sounds that were already there count as ok, so the music is still added.
            if (!r.ok || music_dir.empty()) return r;
        }
        if (lower_extension(pick.path) == ".cue") {
            const Result music = add_music(pick.path, music_dir, both ? scaled(prog, 0.5, 0.5) : prog);
            if (settings_dir.empty()) return music;
            fold_music_into(r, music);
            return r;
        }
        if (r.ok)
            r.notes.push_back(kNoMusic);
        else
            r.message = kNoMusic;
        return r;
    }

    bool sounds_ok = false;
    if (!settings_dir.empty()) {
        // The staged disc folder is opened like a disc. This step reports from 0.8 to 0.95;
        // halfway through it is 0.8 + 0.15 * 0.5 = 0.875.
        r = add_vr_sounds(pick.staged.disc_folder, settings_dir, scaled(prog, 0.8, 0.15));
        sounds_ok = r.ok;
    }
    // Unlike the branch above, failed sounds do not hold back the music, whose tracks are already
    // staged; only a cancel does.
    if (!music_dir.empty() && !r.cancelled) {
        r.tracks = move_into(pick.staged.music_folder, music_dir);
        if (r.tracks > 0) {
            r.message += (r.message.empty() ? "" : " ") + music_added_text(r.tracks);
            // Tracks in place make the run a success even if the sounds failed, whose sentence
            // then stands before the music's.
            r.ok = true;
        } else if (sounds_ok) {
            r.notes.push_back(kNoMusic);
        } else {
            r.message += (r.message.empty() ? "" : " ") + std::string(kNoMusic);
        }
    }
    // Only now, since both steps above read from the staged folders.
    tolvek::remove_tree(staging);
    prog(Progress{"Done", 1.0, ""});
    return r;
}

}  // namespace korv3::setup
