// Installing from what the source recognition found, moving staged files into
// a folder, and a cue sheet's CD audio into the music folder.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "draxel/qpaths/mounts.h"
#include "korv3/setup/disc_install.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/setup/disc_staging.h"
#include "korv3/setup/install_check.h"
#include "korv3/setup/install_record.h"
#include "korv3/source/compact_list.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/staging/copy_folder.h"
#include "tolvek/staging/staging.h"
#include "tolvek/staging/swap.h"

namespace korv3::setup {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCancelSentence = "The installation was cancelled. Nothing was changed.";
// The most that staged_failure_text will show as missing: 2^50 / 1048576 gives "1073741824 MB".
constexpr std::uint64_t kMostMissing = 1125899906842624;  // 2^50

std::string backslashed(std::string text) {
    return platform::shown_path(std::move(text));
}

// The last part of a path as the user gave it; empty for a drive's root.
std::string last_part(const std::string& path) {
    // Either separator counts on any platform, so "D:\games/kv3.zip" gives "kv3.zip". A text
    // without a separator comes back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Asks the disk, so two spellings of one folder, or a link to it, count as the same. If either
    // cannot be looked up, the answer is no.
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

// Whether `path` names `folder` or a place inside it, by their texts.
bool lies_within(const std::string& path, const std::string& folder) {
    // Neither place needs to exist, and links are not followed. With the folder "a", "a/b/../c"
    // leaves "c" and lies within, and "a" itself leaves "." and does too. "b" leaves "../b" and
    // does not, and a path with another root leaves nothing.
    const fs::path rest = platform::u8path(path).lexically_normal().lexically_relative(
        platform::u8path(folder).lexically_normal());
    return !rest.empty() && *rest.begin() != "..";
}

// The target holds something and no install record: not ours to replace.
bool holds_other_files(const std::string& target) {
    std::error_code ec;
    const fs::file_status status = fs::status(platform::u8path(target), ec);
    if (ec || !fs::exists(status)) return false;
    std::error_code look;
    if (fs::exists(platform::u8path(target) / kInstallRecordName, look) && !look) return false;
    std::error_code empty_ec;
    const bool empty = fs::is_empty(platform::u8path(target), empty_ec);
    // A folder whose contents cannot be listed counts as holding something, so the install refuses
    // it instead of replacing it.
    return empty_ec || !empty;
}

}  // namespace

// Turns the staging's failure code into the sentence the user sees. `path` is the source as the
// user named it.
std::string staged_failure_text(const StagedDisc& staged, const std::string& path) {
    switch (staged.code) {
        case StagedDisc::read_failed:
            return "Part of " + path +
                   " could not be read, so nothing was installed. The file may be damaged or incomplete.";
        case StagedDisc::no_space: {
            // The sizes are unsigned: when the free space is the larger one, the subtraction would
            // wrap to a huge number, so 0 is used.
            std::uint64_t missing =
                staged.space_needed >= staged.space_free ? staged.space_needed - staged.space_free : 0;
            missing = std::min(missing, kMostMissing);
            return "There is not enough free space for the game: about " + mb_text(missing) +
                   " more is needed on the disk that holds " + staged.space_folder +
                   ". Free some space and try again.";
        }
        case StagedDisc::write_failed:
            return "The game could not be written: " + staged.message +
                   ". Is the disk full, or the folder read-only?";
        case StagedDisc::cancelled:
            return kCancelSentence;
        case StagedDisc::unsafe_path:
            return "Nothing was installed: a file in " + last_part(path) +
                   " is named to go outside the game's folder, so it is not trusted.";
        // A code without a sentence of its own falls back on the staging's message.
        default:
            return "Nothing was installed: " + staged.message + ".";
    }
}

namespace {

// The installed-copy branch, once the copy lies in `stage`.
Result finish_copy(const source::Found& found, const std::string& target, const std::string& music_dir,
                   const std::string& settings_dir, const std::string& stage, const StagedDisc& staged,
                   const ProgressFn& prog, Result r) {
    const bool expansion = found.game == source::vr;
    // The early exits go through here so that no stage is left behind. `r` is captured by
    // reference, so a `cancelled` set just before the call is part of what is returned.
    auto give_up = [&](const std::string& message) {
        tolvek::remove_tree(platform::u8path(stage));
        r.message = message;
        return r;
    };
    // The game's main file is looked for again in the stage, in any case of its name, before
    // anything is built on the copy.
    if (korv3::find_ignoring_case(stage, "qbd/reader.qbd").empty())
        return give_up("Nothing was installed: the copy's qbd\\reader.qbd was not found again.");

    std::error_code ec;
    // The list file's presence alone makes this a compact copy, which is then checked against its
    // list. Other copies skip that check and keep an empty `list`.
    const bool compact = fs::exists(platform::u8path(stage) / kCompactListName, ec) && !ec;
    CompactList list;
    std::int32_t copy_tracks = 0;
    if (compact) {
        // The copying ended at 0.95 of the bar. The steps here go on with 0.95, 0.97 and 1.0, so
        // it does not run backwards.
        if (!prog(Progress{"Checking the files", 0.95, ""})) {
            r.cancelled = true;
            return give_up(kCancelSentence);
        }
        std::string error;
        if (!check_compact_copy(stage, expansion ? "vr" : "kv3", list, error))
            return give_up("Nothing was installed: " + error);
        // A compact copy's music goes to the music folder and is taken out of the stage, so it is
        // not swapped in with the game.
        const fs::path music = platform::u8path(stage) / "music";
        if (fs::is_directory(music, ec)) {
            if (!music_dir.empty()) copy_tracks = move_into(platform::u8text(music), music_dir);
            tolvek::remove_tree(music);
        }
    }
    // Written into the stage, not the target, so the record arrives together with the files in the
    // swap.
    const std::string record = source_install_record(found.path, staged.files, compact, list.name);
    if (!write_install_record(stage, record, nullptr))
        return give_up("The game could not be written to " + target + ".");
    // The last point where the user can cancel. After the swap, the callback's answer is ignored.
    if (!prog(Progress{"Finishing", 0.97, ""})) {
        r.cancelled = true;
        return give_up(kCancelSentence);
    }
    std::error_code swap_error;
    if (!swap_in_install(stage, target, swap_error))
        return give_up("The game could not be written to " + target + ": " + swap_error.message() + ".");

    // The check looks at the folder in its final place and gives a fresh result. `r` is dropped
    // here, so the log, the notes and the counts are put in again below.
    Result checked = check_game_folder(target, settings_dir, expansion);
    checked.details = found.scan_log;
    for (const std::string& note : staged.notes) checked.details += note + "\n";
    checked.files = staged.files;
    checked.bytes = staged.bytes;
    if (checked.ok) {
        const std::string head =
            version_text(checked.version, expansion) + " is installed in " + backslashed(target);
        if (compact) {
            checked.tracks = copy_tracks;
            checked.message = head + " from " + compact_title(list) + ", every file checked.";
            if (copy_tracks != 0) checked.message += " Its music was added too.";
            checked.message += " The movies are converted at the first start.";
        } else {
            checked.message = head + " (" + std::to_string(staged.files) + " files, " +
                              mb_text(staged.bytes) + "), copied from " + last_part(found.path) + ".";
        }
    }
    prog(Progress{"Done", 1.0, ""});
    return checked;
}

}  // namespace

// There are three ways through. A disc that lies in a folder is installed straight from there. An
// installed copy is brought into the stage and completed by finish_copy. A disc inside an image or
// archive is first unpacked into the staging folder and then installed from it.
Result install_from_source(const source::Found& found, const std::string& target, const std::string& patch,
                           const std::string& music_dir, const std::string& settings_dir,
                           const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    Result r;
    r.details = found.scan_log;
    if (found.game != source::kv3 && found.game != source::vr) {
        r.message = found.verdict.empty() ? source::describe_found(found) : found.verdict;
        return r;
    }
    const bool expansion = found.game == source::vr;
    // For the expansion this binds to a temporary empty string, which lives as long as the
    // reference does, so the patch is left out of that install.
    const std::string& used_patch = expansion ? std::string() : patch;
    const bool copy = found.kind == 1;
    if (found.in_folder) {
        if (!copy)
            return install_from_disc(found.path, target, used_patch, music_dir, progress, "", expansion);
        // The copy already is the target, so it is only checked. This must come before the tests
        // below, which could refuse the folder or go on to replace it with a copy of itself.
        if (same_folder(found.path, target)) return check_game_folder(found.path, settings_dir, expansion);
    }

    const std::string stage = tolvek::stage_folder(target);
    // Tested before anything is removed, so a refusal leaves the disk as it was.
    if (holds_other_files(target)) {
        r.message = "The folder " + target + " already has other files in it. Choose an empty folder.";
        return r;
    }
    const std::string staging = platform::u8text(platform::u8path(settings_dir) / "setup-staging");
    // Clears what a broken-off earlier run may have left, so that old files do not mix with the
    // new ones.
    tolvek::remove_tree(platform::u8path(stage));
    tolvek::remove_tree(platform::u8path(staging));

    // The share of the progress bar given to staging. A copy has little left to do afterwards; a
    // disc still has its whole install ahead.
    const double scale = copy ? 0.95 : 0.6;
    const std::string name = last_part(found.path);
    StagedDisc staged;
    if (found.in_folder) {
        const tolvek::CopyResult copied = tolvek::copy_folder(
            found.path, stage,
            [&](std::size_t done, std::size_t total, const std::string& file) {
                // An empty total would divide by zero. With 50 of 100 done, a copy shows 50 * 0.95
                // / 100 = 0.475.
                const double fraction =
                    total == 0 ? 0.0 : static_cast<double>(done) * scale / static_cast<double>(total);
                return prog(Progress{"Copying " + name, fraction, file});
            },
            {});
        staged.ok = copied.ok;
        // Chosen as if the copy had failed, with a write failure as the remaining case. Success
        // resets the code to none just below.
        staged.code = copied.cancelled  ? StagedDisc::cancelled
                      : copied.no_space ? StagedDisc::no_space
                                        : StagedDisc::write_failed;
        if (copied.ok) staged.code = StagedDisc::none;
        staged.message = copied.message;
        staged.files = copied.files_copied;
        staged.bytes = copied.bytes_copied;
        staged.space_needed = copied.needed;
        staged.space_free = copied.available;
        // The target may not exist yet, so the message about free space names its parent folder.
        staged.space_folder = platform::u8text(platform::u8path(target).parent_path());
        staged.notes.push_back("copied " + std::to_string(copied.files_copied) + " files from " + found.path);
    } else {
        // For a copy the second folder is the stage, so its files land where finish_copy expects
        // them. A disc passes an empty one and uses the staging folder.
        staged = stage_or_discard(found, staging, copy ? stage : std::string(),
                                  [&](double fraction, const std::string& entry) {
                                      return prog(Progress{"Reading " + name, fraction * scale, entry});
                                  });
    }
    for (const std::string& note : staged.notes) r.details += note + "\n";

    if (!staged.ok) {
        r.details += staged.message + "\n";
        r.cancelled = staged.code == StagedDisc::cancelled;
        r.message = staged_failure_text(staged, found.path);
        tolvek::remove_tree(platform::u8path(stage));
        return r;
    }

    // `r` takes the scan log and the staging notes along, so a failure in finish_copy still shows
    // them.
    if (copy) return finish_copy(found, target, music_dir, settings_dir, stage, staged, prog, std::move(r));

    // The music folder is passed empty because the staged tracks are moved below, once the install
    // has succeeded.
    Result disc = install_from_disc(
        platform::u8text(platform::u8path(staging) / "disc"), target, used_patch, "",
        [&](const Progress& p) {
            // Fits the install's own 0 to 1 into what staging left of the bar: halfway gives 0.6 +
            // 0.37 * 0.5 = 0.785. The end is 0.97, which leaves room for the music.
            return prog(Progress{p.label, scale + (0.97 - scale) * p.fraction, p.detail});
        },
        staged.video_folder, expansion);
    std::string details = found.scan_log + disc.details;
    for (const std::string& note : staged.notes) details += note + "\n";
    disc.details = std::move(details);
    if (disc.ok) {
        if (!music_dir.empty()) {
            disc.tracks = move_into(staged.music_folder, music_dir);
            // Tracks moved in under the install after its record was written are not in that record.
            if (disc.tracks > 0 && lies_within(music_dir, target)) disc.recorded = false;
            // Missing tracks become a note, not a failure: the game itself is already in place.
            if (disc.tracks < staged.tracks) disc.notes.push_back("Some of the music could not be copied.");
        }
        // Replaces the install's own message, which was made from the staging folder and before
        // the tracks were moved.
        disc.message = version_text(disc.version, expansion) + " is installed in " + backslashed(target) +
                       " (" + std::to_string(disc.files) + " files";
        if (!expansion) disc.message += " and " + std::to_string(disc.movies) + " movies";
        disc.message += "), from " + name + ".";
        if (disc.tracks == 1)
            disc.message += " The disc's music track was added too.";
        else if (disc.tracks > 1)
            disc.message += " The disc's " + std::to_string(disc.tracks) + " music tracks were added too.";
    }
    // Reached whether the install worked or not, so the unpacked disc does not stay in the
    // settings folder.
    tolvek::remove_tree(platform::u8path(staging));
    prog(Progress{"Done", 1.0, ""});
    return disc;
}

// Moves what lies directly in `from` and returns how many entries arrived; a folder counts as one,
// whatever it holds. What could not be moved stays in `from`, and the callers here delete that
// folder afterwards.
std::int32_t move_into(const std::string& from, const std::string& to) {
    if (from.empty()) return 0;
    std::error_code ec;
    fs::create_directories(platform::u8path(to), ec);
    std::int32_t arrived = 0;
    fs::directory_iterator it(platform::u8path(from), ec);
    if (ec) return 0;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The names are collected first, because moving entries out of a folder while it is being
        // listed may skip or repeat some.
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        const fs::path place = platform::u8path(to) / entry.filename();
        std::error_code status_ec;
        // An empty folder in the way goes; a file is replaced by the rename itself.
        if (fs::is_directory(fs::symlink_status(place, status_ec)) && fs::is_empty(place, status_ec) &&
            !status_ec)
            fs::remove(place, status_ec);
        // Differs from the old game: the old file is never deleted before the move; each
        // file goes over it in one rename, so a move that fails keeps the old one.
        if (!tolvek::move_path(entry, place)) {
            // move_path gives a false value when the move worked.
            ++arrived;
            continue;
        }
        std::error_code copy_ec;
        // Reached when the plain move failed, as a rename does between two disks. The file is
        // copied under a ".part" name beside its place and then renamed, so a half-written copy
        // never carries the final name.
        if (fs::is_regular_file(entry, copy_ec)) {
            const fs::path part = platform::u8path(platform::u8text(place) + ".part");
            fs::copy_file(entry, part, fs::copy_options::overwrite_existing, copy_ec);
            if (!copy_ec && !tolvek::move_path(part, place)) {
                ++arrived;
                continue;
            }
            // Both a failed copy and a failed rename end here, and neither may leave its ".part"
            // file behind.
            fs::remove(part, copy_ec);
        } else if (fs::is_directory(entry, copy_ec)) {
            // A folder is merged into one already there: files of the same name are overwritten
            // and the others stay.
            fs::copy(entry, place, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     copy_ec);
            if (!copy_ec) ++arrived;
        }
    }
    return arrived;
}

std::string music_added_text(std::int32_t count) {
    // One gives "1 music track was added."; zero takes the plural, "0 music tracks were added."
    return std::to_string(count) + (count == 1 ? " music track was" : " music tracks were") + " added.";
}

Result add_music(const std::string& cue, const std::string& music_dir, const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    Result r;
    std::vector<tolvek::CueTrack> tracks;
    std::string complaint;
    if (!tolvek::read_cue_sheet(cue, &tracks, &complaint)) {
        r.details = complaint;
        r.message = "That file could not be read as a cue sheet (.cue).";
        return r;
    }
    // Also true for a sheet without any tracks, so an empty one gets the same answer.
    if (std::none_of(tracks.begin(), tracks.end(), [](const tolvek::CueTrack& t) { return t.audio; })) {
        r.message =
            "That disc image has no CD audio tracks, so there is no music in it to add. (Only an image that "
            "kept "
            "the audio, such as a .cue with its .bin files, has the music.)";
        return r;
    }
    // The tracks are written in full beside the music folder first, so a cancelled or failed run
    // does not touch the music already there.
    const std::string staging = tolvek::stage_folder(music_dir);
    tolvek::remove_tree(platform::u8path(staging));
    complaint.clear();
    const int written =
        tolvek::write_cd_tracks(cue, staging, {}, &complaint, [&](std::uint64_t done, std::uint64_t total) {
            // Once cancelled it stays so, even if the writer calls again. The flag is also what
            // tells a cancel from a failure after the call.
            if (r.cancelled) return false;
            const double fraction = total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
            if (!prog(Progress{"Writing the music", fraction, ""})) r.cancelled = true;
            return !r.cancelled;
        });
    // A cancel discards the tracks that were already complete as well.
    if (written < 1 || r.cancelled) {
        tolvek::remove_tree(platform::u8path(staging));
        r.details = complaint;
        r.message = r.cancelled
                        ? "Cancelled. The music was not changed."
                        : "The music could not be copied from that disc image. Check that its .bin files "
                          "are beside the .cue.";
        return r;
    }
    // Differs from the old game: no track is deleted before its move; only the tracks that
    // arrived are counted and said, and a track whose move failed leaves the old one in place.
    const std::int32_t arrived = move_into(staging, music_dir);
    tolvek::remove_tree(platform::u8path(staging));
    prog(Progress{"Done", 1.0, ""});
    r.ok = true;
    r.tracks = arrived;
    r.message = music_added_text(arrived);
    // Two ways to fall short: the writer complained about a track, or a written track could not be
    // moved. Either leaves the result ok with a note.
    if (!complaint.empty() || arrived < written) {
        r.notes.push_back("Some of the tracks could not be copied.");
        r.details = complaint;
    }
    return r;
}

}  // namespace korv3::setup
