/*
 * Turns the outcome of a disc install, or of applying the 1.2 patch, into the sentences a player
 * reads. An install runs first; then its version is settled, its files are recorded, and the
 * message and notes are built from its counts. A failed install ends with a sentence chosen by its
 * code, while a failed recording only adds a note, because the game is already in place by then.
 * The patch step gathers its files under the settings folder and words its answer by how many were
 * found.
 */
#include "korv3/setup/disc_setup.h"

#include <utility>

#include "korv3/gamedata/data_version.h"
#include "korv3/setup/disc_install.h"
#include "korv3/setup/install_check.h"
#include "korv3/setup/patch_source.h"
#include "platform/shown_path.h"
#include "tolvek/manifest/files_record.h"

namespace korv3::setup {

namespace {

std::string backslashed(std::string text) {
    return platform::shown_path(std::move(text));
}

// The installer's own technical message is not used here; it goes into the result's details. With
// no default case a compiler can warn about a code added to the enum and not handled; none falls
// through to the general sentence at the end.
std::string failure_message(DiscInstall::Code code, bool expansion, const std::string& target) {
    switch (code) {
        case DiscInstall::unreadable:
            return "That could not be read as a disc, a disc image (.iso) or a cue sheet (.cue). Check that "
                   "the "
                   "disc is in the drive, or that the image file is complete.";
        case DiscInstall::not_the_disc:
            return expansion ? "That does not look like the Varrow's Reach disc: it has no Varrow's Reach "
                               "installer "
                               "data on it."
                             : "That does not look like the Korvash 3 disc: it has no Korvash 3 installer "
                               "data on it.";
        case DiscInstall::read_failed:
            return "Part of the disc could not be read correctly, so nothing was installed. Clean the disc "
                   "and try "
                   "again, or make a new image of it.";
        case DiscInstall::folder_not_empty:
            return "The folder " + target + " already has other files in it. Choose an empty folder.";
        case DiscInstall::write_failed:
            return "The game could not be written to " + target +
                   ". Is the disk full, or the folder read-only?";
        case DiscInstall::bad_patch:
            return "The game was not installed, because the 1.2 patch given with it is not the official "
                   "patch or is "
                   "damaged. Try again without the patch, or with another copy of it.";
        case DiscInstall::cancelled_code:
            return "The installation was cancelled. Nothing was changed.";
        case DiscInstall::none:
            break;
    }
    return "The installation failed.";
}

}  // namespace

Result install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                         const std::string& music_dir, const ProgressFn& progress,
                         const std::string& movies_dir, bool expansion) {
    const ProgressFn prog = forward_only(progress);
    DiscInstall disc = korv3::install_from_disc(
        source, target, patch, music_dir,
        [&](const std::string& label, double fraction, const std::string& detail) {
            return prog(Progress{label, fraction, detail});
        },
        movies_dir, expansion);

    Result r;
    r.ok = disc.ok;
    // Taken from the code, which also picks the sentence, so the flag and the text cannot
    // disagree.
    r.cancelled = disc.code == DiscInstall::cancelled_code;
    r.expansion = expansion;
    r.folder = target;
    r.version = disc.version;
    // The installer's answer stands unless it is "unknown". The second attempt passes the digests
    // summed during the writing, so it must come before disc.written is moved away below.
    if (r.ok && r.version == "unknown" && !expansion) r.version = recognise_version(target, "", &disc.written);
    r.files = disc.files;
    r.movies = disc.movies;
    r.tracks = disc.tracks;
    r.bytes = disc.bytes;
    for (const std::string& note : disc.notes) r.details += note + "\n";

    if (!r.ok) {
        r.details += disc.message + "\n";
        r.message = failure_message(disc.code, expansion, target);
        return r;
    }

    // From here on the answers of the progress callback are ignored: the game is already in its
    // folder, and a stop now would only leave it without its record.
    prog(Progress{"Recording the files", 1.0, ""});
    std::string error;
    bool recorded = false;
    // Made of the stage before it was put in place, the record still holds
    // when no music tracks were moved since (their folder may lie in the
    // install's): each file is told as a walk of the folder tells it.
    const auto tell = [&](const std::string& name) { prog(Progress{"Recording the files", 1.0, name}); };
    if (disc.files_record && disc.tracks == 0) {
        for (const std::string& name : disc.files_record->names) tell(name);
        recorded = tolvek::write_files_record(target, *disc.files_record, &error);
    } else {
        recorded = tolvek::write_manifest(
            target, {},
            [&](std::int32_t, std::int32_t, const std::string& name) {
                tell(name);
                return true;
            },
            &error, nullptr, &disc.written);
    }
    // A missing record does not undo the install: r.ok stays true, and the player learns of it
    // from a note.
    if (!recorded)
        r.notes.push_back("The record of the files (for CHECK MY FILES) could not be written: " + error +
                          ".");
    // Moved only now, since write_manifest above still reads the digests through a pointer.
    r.written = std::move(disc.written);
    r.recorded = recorded;

    // For 120 files and 8 movies the counts read "(120 files and 8 movies, " followed by the size.
    // The expansion's text leaves the movies out.
    r.message = version_text(r.version, expansion) + " is installed in " + backslashed(target) + " (" +
                std::to_string(r.files) + " files";
    if (!expansion) r.message += " and " + std::to_string(r.movies) + " movies";
    r.message += ", " + mb_text(r.bytes) + ").";
    if (r.tracks == 1)
        r.message += " The disc's music track was added too.";
    else if (r.tracks > 1)
        r.message += " The disc's " + std::to_string(r.tracks) + " music tracks were added too.";

    if (r.version == "1.0" && !expansion)
        r.notes.push_back("This is version 1.0. Applying the official 1.2 patch is recommended.");
    if (r.version == "unknown") r.notes.push_back(game_data_note(""));
    // Of the problems, only those tagged "music: " become notes. The tag is 7 characters long, so
    // "music: disk full" gives "The music could not be copied: disk full.".
    for (const std::string& problem : disc.problems)
        if (problem.starts_with("music: "))
            r.notes.push_back("The music could not be copied: " + problem.substr(7) + ".");
    return r;
}

Result apply_patch12(const std::string& patch, const std::string& settings, const ProgressFn& progress) {
    const ProgressFn prog = forward_only(progress);
    Result r;
    // The one point where this step can be cancelled: nothing has been written yet, so the
    // sentence holds. The answer to the later "Done" report is not looked at.
    if (!prog(Progress{"Reading the patch", 0.0, patch})) {
        r.cancelled = true;
        r.message = "Cancelled. Nothing was changed.";
        return r;
    }
    // Checked before the path is built, because an empty folder name would turn it into "/patch12"
    // at the root of the drive.
    if (settings.empty()) {
        r.message = "There is no settings folder to put the patch in.";
        return r;
    }
    const PatchFiles files = gather_patch12_files(patch, settings + "/patch12");
    for (const std::string& note : files.notes) r.details += note + "\n";
    r.files = files.found;
    if (files.ok) {
        prog(Progress{"Done", 1.0, ""});
        r.ok = true;
        r.version = "1.2";
        r.message = "The 1.2 patch is applied: " + std::to_string(files.found) +
                    " of the game's files are now 1.2's. Your Korvash 3 folder itself was not changed.";
        return r;
    }
    r.details += files.message + "\n";
    // Some files found means the right patch in a bad state, and none found means something else
    // was chosen. The player needs different advice for each, so the count decides the sentence.
    if (files.found > 0)
        r.message = "That patch is incomplete or damaged: " + std::to_string(files.found) +
                    " of its 28 files were found. Nothing was changed. Try another copy of the patch.";
    else
        r.message =
            "That is not the official Korvash 3 1.2 patch (none of its files were found). Choose the "
            "patch's .zip, or the folder you unpacked it into.";
    return r;
}

}  // namespace korv3::setup
