/*
 * Decides whether the running copy may replace itself and builds the sentence that tells the
 * player why not. The checks run from the install kind, through the program's path and the copy's
 * place, to the folder's contents and a test write beside it; the first that fails supplies the
 * answer, and empty text means no objection. Paths are compared and probed in normalised form and
 * turned to the system's separators only for display. A separate search matches a setup's copy
 * against the system's program folders and names the family folder it moves into.
 */
#include "tolvek/updater/self_update.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/launcher_records.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/updater/update_note.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

// Kind 0 has no name here; update_refusals_for refuses it together with the development kind.
constexpr std::int32_t kKindDevelopment = 1;
constexpr std::int32_t kKindSetupUser = 2;
constexpr std::int32_t kKindSetupMachine = 3;
constexpr std::int32_t kKindFolder = 4;
constexpr std::int32_t kKindAppImage = 5;
constexpr std::int32_t kKindMacApp = 6;

// A fragment without a capital or full stop, because the refusals set it after a colon or after
// "or" and go on or close the sentence themselves.
constexpr const char* kReleasePage = "get the new version from its release page";

// Differs from the old game: only a Mac is told to move the copy to
// Applications; the other systems name a remedy that exists there.
#if defined(__APPLE__)
constexpr const char* kNoOwnPath =
    "This copy runs from a place it can't replace itself in (Downloads or its disk image). Move it to "
    "Applications, start it from there, and update again.";
#elif defined(_WIN32)
constexpr const char* kNoOwnPath =
    "This copy runs from a place it can't replace itself in (Downloads or a zip file it was not unpacked "
    "from). Unpack it into a folder of its own, start it from there, and update again.";
#else
constexpr const char* kNoOwnPath =
    "This copy runs from a place it can't replace itself in (a read-only or temporary mount). Move it into "
    "a folder of its own in your home folder, start it from there, and update again.";
#endif

// Works on its own copy of the path, so the one used for checks keeps its form. On Windows
// "C:/Games/x" is shown as "C:\Games\x"; elsewhere the text stays the same.
std::string shown(const fs::path& place) {
    fs::path p = place;
    p.make_preferred();
    return p.string();
}

// "C:\" has a root path and nothing after it, so it counts; "C:\Games" leaves "Games" as its
// relative part and does not. An empty path has no root and gives false.
bool is_drive_root(const fs::path& place) {
    const fs::path normal = place.lexically_normal();
    return normal.has_root_path() && normal.relative_path().empty();
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The place without a closing separator, so that its parent is the folder holding it.
fs::path trimmed(const std::string& place) {
    // Normalising "/games/x/" leaves an empty last part, so parent_path gives "/games/x". A bare
    // "/" has no relative part and is kept whole, which is_drive_root relies on.
    fs::path p = platform::u8path(place).lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

}  // namespace

std::string copy_place(const UpdateSource& source, std::int32_t kind, const std::string& program,
                       std::string& relative) {
    // The ".new" and ".old" names are made by appending to this text, so a
    // closing separator (which would put them inside the copy) is dropped.
    std::string place = source.install_dir;
    // "C:\Game\\" loses both separators, while "/" (one character) and "C:\" (three, with the
    // colon second) keep theirs, since without it they would no longer name the root.
    while (place.size() > 1 && (place.back() == '/' || place.back() == '\\') &&
           !(place.size() == 3 && place[1] == ':'))
        place.pop_back();
    relative = source.program_rel;
    // A recorded install_dir wins in each branch; the program's own path only fills in what the
    // source leaves empty.
    if (kind == kKindFolder) {
        if (place.empty()) place = platform::u8path(program).parent_path().string();
        if (relative.empty()) relative = platform::u8path(program).lexically_relative(place).string();
    } else if (kind == kKindAppImage) {
        // The AppImage is one file, so the place is the program file itself and `relative` stays
        // as the source gave it.
        if (place.empty()) place = program;
    } else if (kind == kKindMacApp) {
        if (place.empty()) {
            // Climbs from the program to the nearest folder ending in ".app":
            // "/Applications/X.app/Contents/MacOS/x" reaches "/Applications/X.app" in three steps.
            // The root is its own parent, so comparing `up` with `at` is what ends the climb when
            // there is no bundle.
            fs::path at = platform::u8path(program);
            while (true) {
                if (at.extension() == ".app") {
                    place = at.string();
                    break;
                }
                const fs::path up = at.parent_path();
                if (up.empty() || up == at) {
                    // The empty place returned here is what update_refusals_for turns into its
                    // "not inside a Mac app" sentence.
                    relative = source.program_rel;
                    return {};
                }
                at = up;
            }
        }
        // For a bundle the relative path is worked out from the program each time and replaces the
        // source's program_rel.
        relative = platform::u8path(program).lexically_relative(place).string();
    }
    return place;
}

// Creating a real file answers for permissions and read-only mounts alike. A file already bearing
// the probe's name is emptied and removed. A failed removal is ignored: the folder was still
// writable.
bool probe_write(const std::string& folder) {
    const fs::path probe = platform::u8path(folder) / kWriteProbeName;
    std::FILE* file = platform::u8fopen(platform::u8text(probe), "wb");
    if (file == nullptr) return false;
    std::fclose(file);
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

std::string update_refusals(const UpdateSource& source, std::int32_t kind) {
    return update_refusals_for(source, kind, program_path());
}

std::string update_refusals_for(const UpdateSource& source, std::int32_t kind, const std::string& program) {
    if (kind == 0 || kind == kKindDevelopment)
        return std::string("This copy can't update itself: ") + kReleasePage + ".";
    if (program.empty()) return kNoOwnPath;
    if (launcher_installed(program)) return "The launcher installed this copy: update it from the launcher.";
    // Setup kinds stop here, so neither the folder's contents nor the right to write beside it is
    // tested for them.
    if (kind == kKindSetupUser || kind == kKindSetupMachine) return {};
    if (kind != kKindFolder && kind != kKindAppImage && kind != kKindMacApp) return {};

    std::string relative;
    const std::string place = copy_place(source, kind, program, relative);
    if (place.empty()) return "This copy is not inside a Mac app, so it can't update itself.";
    const fs::path where = trimmed(place);
    // Must come before the probe: the parent of a root is the root itself, so there is no folder
    // beside the copy to hold its ".new" and ".old" names.
    if (is_drive_root(where))
        return "This copy sits at the top of its drive (" + shown(where) +
               "), so it can't update itself: move its files into a folder, or " + kReleasePage + ".";
    if (kind == kKindFolder) {
        bool no_record = false;
        bool incomplete = false;
        const std::vector<std::string> names =
            files_record_check(where.string(), source.keep_names, 3, no_record, incomplete);
        // Order matters for the three outcomes. An incomplete check that still found foreign names
        // skips this answer and, if a record exists, reaches the sentence that lists them, which
        // tells the player more.
        if (incomplete && names.empty())
            return "Not everything in this copy's folder (" + shown(where) +
                   ") could be checked, and an update replaces the whole folder, so it can't update "
                   "itself: " +
                   kReleasePage + ".";
        if (no_record)
            return "This copy's folder (" + shown(where) +
                   ") has no record of the game's files, so it can't update "
                   "itself: " +
                   kReleasePage + ".";
        if (!names.empty()) {
            update_note("refused: " + shown(where) +
                        " holds files the game's record doesn't name: " + joined(names));
            return "This copy's folder (" + shown(where) + ") also holds other files (" + joined(names) +
                   "), and an update replaces the whole folder, so it can't update itself: " + kReleasePage +
                   ", or move the game into a folder of its own.";
        }
    }
    // The test is made in the parent, because the swap creates and renames entries there: for
    // "/home/u/tolvek" the probe goes into "/home/u".
    const fs::path holder = where.parent_path();
    if (!probe_write(holder.string()))
        return "This copy's folder (" + shown(holder) +
               ") can't be changed by this user, so it can't update itself: " + kReleasePage + ".";
    return {};
}

std::string install_places(const UpdateSource& source, const std::string& program_folder, bool all_users) {
    if (source.title.empty() || source.folder_names.empty()) return {};
    std::vector<fs::path> roots;
    // Unset or empty variables are skipped, and with no roots at all the result is empty. Two
    // variables may name the same folder; that does no harm, since the first match ends the
    // search.
    for (const char* name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') roots.emplace_back(value);
    }
    if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0')
        roots.push_back(platform::u8path(local) / "Programs");
    const fs::path folder = trimmed(program_folder);
    for (const fs::path& root : roots) {
        for (const std::string& name : source.folder_names) {
            const fs::path candidate = (root / platform::u8path(name)).lexically_normal();
            std::error_code ec;
            bool match = false;
            // fs::equivalent needs both paths to exist and then recognises one folder under two
            // spellings or through a link. Otherwise the normalised texts are compared, which
            // distinguishes spellings. An error counts as no match.
            if (fs::exists(candidate, ec) && fs::exists(folder, ec)) {
                match = fs::equivalent(candidate, folder, ec) && !ec;
            } else {
                match = trimmed(candidate.string()) == folder;
            }
            if (!match) continue;
            std::string note;
            const std::string family = check_install_place(all_users, note);
            if (!note.empty()) update_note(note);
            // No family folder ends the whole search with empty text; later candidates are not
            // tried.
            if (family.empty()) return {};
            return (platform::u8path(family) / platform::u8path(source.title)).string();
        }
    }
    return {};
}

}  // namespace tolvek::sdl
