/*
 * Turns what the player picked into an added mod, comparing it with the install first where that
 * applies. A pick is tried as an installer and then as a folder; one that neither comparison
 * recognises goes to the ordinary import untouched. For a recognised one the comparison leaves a
 * staged mod folder, import_mod adds that folder, and the staging is then discarded. The
 * comparison's verdict travels through all of this and, completed with the add's text results,
 * becomes the sentences for the log and the screen.
 */
#include "korv3/mods/add/import_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/add/install_compare.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/utf8_paths.h"

namespace korv3 {

namespace fs = std::filesystem;

// Anything that is not a regular file, a folder included, comes back unchanged. The archive
// endings are tested before the walk, or an archive lying inside a copy of the game would be
// replaced by that copy's folder.
std::string folder_of_picked_file(const std::string& picked) {
    std::error_code ec;
    const fs::path p = utf8_path(picked);
    if (!fs::is_regular_file(p, ec)) return picked;
    const std::string lower = ascii_lower(utf8_text(p.filename()));
    for (const char* end : {".zip", ".7z", ".rar", ".k3c"})
        if (lower.ends_with(end)) return picked;
    fs::path folder = p.parent_path();
    // Looks at the file's own folder and up to three above it. For K/qbd/art/a.bmp it tries
    // K/qbd/art, then K/qbd, then stops at K, which holds qbd.
    for (int i = 0; i < 4 && !folder.empty(); ++i) {
        std::error_code e1, e2;
        if (fs::is_regular_file(folder / "mod.txt", e1) || fs::is_directory(folder / "qbd", e2))
            return utf8_text(folder);
        const fs::path up = folder.parent_path();
        // The parent of a root is the root itself, so the climb ends here.
        if (up == folder) break;
        folder = up;
    }
    return picked;
}

std::string count_files_words(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Builds one sentence from clauses, leaving out those whose count is 0. With 12 taken, 300 the
// same and 2 program files it reads "Took 12 files that differ from your install; left 300 the
// same; the program and its dlls are not part of a mod here (2)."
std::string import_sentence(const InstallCompare& v) {
    if (!v.recognised) return {};
    std::string s;
    if (!v.version_note.empty()) s += v.version_note + " ";
    s += "Took " + count_files_words(v.files_taken) + (v.from_installer ? " from the installer" : "") +
         " that differ from your install";
    if (v.same_count != 0) s += "; left " + std::to_string(v.same_count) + " the same";
    if (v.program_count != 0)
        s +=
            "; the program and its dlls are not part of a mod here (" + std::to_string(v.program_count) + ")";
    if (v.user_count != 0)
        s += "; pilots, saves and settings stay yours (" + std::to_string(v.user_count) + ")";
    if (v.outside_count != 0)
        s += "; " + count_files_words(v.outside_count) + " outside the game's folders left";
    for (const std::string& l : v.linked_folders) s += "; a linked folder was left out: " + l;
    // The wording depends on the add's results, which import_folder_run copies into the verdict
    // before it asks for the sentence. The last branch is for a verdict whose texts were not
    // tried.
    if (v.library_taken) {
        if (v.strings_tried && v.strings_read && v.texts_taken > 0)
            s += "; took " + std::to_string(v.texts_taken) + (v.texts_taken == 1 ? " text" : " texts") +
                 " from its Korv3Msg.dll";
        else if (v.strings_tried && v.strings_read)
            s += "; its Korv3Msg.dll's texts are the same as yours";
        else if (v.strings_tried)
            s += "; its Korv3Msg.dll was left out (" + v.strings_left_out_why +
                 "), so texts it changes or adds are not shown";
        else
            s += "; its Korv3Msg.dll's texts go into the mod's strings.txt";
    }
    if (v.installers_carried != 0)
        s += "; this installer also carries " + std::to_string(v.installers_carried) + " more " +
             (v.installers_carried == 1 ? "installer" : "installers") + ": import each on its own";
    return s + ".";
}

// A version note takes the place of the other clauses, so the installer and the program files go
// unmentioned then.
std::string import_short_sentence(const InstallCompare& v) {
    if (!v.recognised) return {};
    if (!v.version_note.empty())
        return "Took " + count_files_words(v.files_taken) + ": this folder is version " + v.folder_version +
               " and your game " + v.install_version + ", so their differences are in the mod too.";
    return "Took " + count_files_words(v.files_taken) + (v.from_installer ? " from the installer" : "") +
           " that differ from your install" +
           (v.program_count != 0 ? "; the program and its dlls are not part of a mod here." : ".");
}

// With 50 files there are lines at 20 and 40 but none at 50. The flush makes each line show while
// the reading still goes on.
void import_progress(std::uint32_t done, std::uint32_t total) {
    if (total > 20 && done % 20 == 0) {
        std::printf("kv3: import: %u of %u files read from the installer\n", done, total);
        std::fflush(stdout);
    }
}

// Leaves the sentence empty unless a recognised pick was really added.
ModAddDone import_folder_run(const std::string& write_dir, const std::string& picked,
                             const std::string& install, const WhichGame& which_game,
                             std::vector<std::string>* campaign_mods, std::string* sentence) {
    if (sentence) sentence->clear();
    const ImportLimits limits;
    InstallCompare v = compare_installer_with_install(write_dir, picked, install, limits, import_progress);
    if (!v.recognised) v = compare_with_install(write_dir, picked, install, limits);
    std::string compared_install = install;
    const OtherGameFolders other = other_game_folders();
    // The pick belongs to the other game, so it is compared again with that game's install,
    // provided both its folders are known. The first staging is discarded before the verdict
    // holding its path is overwritten.
    if (v.recognised && v.other_game && !other.write_dir.empty() && !other.install.empty()) {
        discard_import_staging(v);
        v = compare_installer_with_install(write_dir, picked, other.install, limits, {});
        if (!v.recognised) v = compare_with_install(write_dir, picked, other.install, limits);
        compared_install = other.install;
    }
    if (!v.recognised) {
        // The pick goes on as it is, with an empty source, so the bookkeeping names the pick
        // itself.
        ModAddDone done = import_mod(write_dir, picked, install, which_game, campaign_mods, {});
        if (!done.added && ascii_lower(picked).ends_with(".rar"))
            done.message = "Not added: unpack this .rar first, then IMPORT the program inside it.";
        return done;
    }
    if (!v.reason.empty()) {
        ModAddDone done;
        done.message = "Not added: " + v.reason + ".";
        return done;
    }
    const std::int32_t decided = v.game;
    // import_mod falls back to game 1 only when it gets no question at all. This wrapper is never
    // empty, so it has to give that fallback itself.
    const WhichGame ask = [decided, &which_game](const std::string& name) -> std::int32_t {
        if (decided == 1 || decided == 2) return decided;
        return which_game ? which_game(name) : 1;
    };
    // Differs from the old game: the mod was cut against the install of the
    // game it is for, so the add (its pruning and its Korv3Msg.dll texts)
    // compares it with that same install, not the running game's.
    ModAddDone done = import_mod(write_dir, v.mod_folder, compared_install, ask, campaign_mods, picked);
    // Only now, because import_mod read the mod from this staging. The counts in the verdict
    // survive for the sentences below.
    discard_import_staging(v);
    v.strings_tried = done.strings_tried;
    v.strings_read = done.strings_read;
    // A negative count would turn into a huge number in the unsigned field, so it becomes 0.
    v.texts_taken = static_cast<std::uint32_t>(done.texts_taken < 0 ? 0 : done.texts_taken);
    v.strings_left_out_why = done.strings_left_out_why;
    if (done.added) {
        std::printf("kv3: import: %s: %s\n", done.name.c_str(), import_sentence(v).c_str());
        std::fflush(stdout);
        if (sentence) *sentence = import_short_sentence(v);
    }
    return done;
}

}  // namespace korv3
