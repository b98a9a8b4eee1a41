/*
 * Adds one picked item to whichever of the two games it is for. The item is staged against an
 * install, its game is taken from the staging or asked for, and then it is either finished into
 * the running game's mods or handed over to the other game's folder. At its start, the other side
 * takes in such folders by running them through the same import. Staging is dropped here on the
 * paths that do not reach the finishing step.
 */
#include "korv3/mods/add/import_mod.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korv3/mods/add/mod_finish.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/export/mod_hand_over.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Games are numbered 1 and 2 throughout; every key other than "kv3vr" counts as 1.
std::int32_t running_game() {
    return this_game_key() == "kv3vr" ? 2 : 1;
}

const char* game_title(std::int32_t game) {
    return game == 2 ? "Varrow's Reach" : "Korvash 3";
}

// Whether a refusal passes with time, so a handed-over folder is kept for the
// next start rather than lost.
bool passing_refusal(const std::string& words) {
    // The first refusal must match whole, the second only at its start, so a move refusal may
    // carry details after the fixed words.
    return words == kNoFreeModName || words.rfind(kCannotMoveMod, 0) == 0;
}

}  // namespace

// A result with added false carries its reason in message. The exception is a loadout pick, which
// reports through loadouts_added and its own message and never sets added.
ModAddDone import_mod(const std::string& write_dir, const std::string& picked, const std::string& install,
                      const WhichGame& which_game, std::vector<std::string>* campaign_mods,
                      const std::string& source, const ArchiveOpener* archive, const AddLimits& limits) {
    ModAddDone done;
    // Only the install compared against varies, because a mod that turns out to be for the other
    // game is staged a second time with the same pick and limits.
    const auto stage = [&](const std::string& against) {
        return archive != nullptr ? add_mod_from(write_dir, picked, against, limits, *archive)
                                  : add_mod_from(write_dir, picked, against, limits);
    };
    StagedMod staged = stage(install);
    // This refusal is a signal and not a failure: the pick held mech loadouts, which the staging
    // has already dealt with. It has to be tested before the general refusal, which would report
    // "Not added: a loadout."
    if (staged.refusal == "a loadout") {
        for (const std::string& l : staged.loadouts.added)
            std::printf("kv3: import: mech loadout %s added to the import folder\n", l.c_str());
        for (const std::string& l : staged.loadouts.rows_left_out)
            std::printf("kv3: import: mech loadout %s\n", l.c_str());
        for (const std::string& l : staged.loadouts.not_added)
            std::printf("kv3: import: mech loadout %s\n", l.c_str());
        done.loadouts_added = static_cast<std::int32_t>(staged.loadouts.added.size());
        done.message = staged.loadouts.message;
        return done;
    }
    if (!staged.refusal.empty()) {
        done.message = "Not added: " + staged.refusal + ".";
        return done;
    }
    // Lets a caller that passes a temporary folder name the player's real pick in the bookkeeping.
    if (!source.empty()) staged.source = source;
    const std::int32_t running = running_game();
    std::int32_t game = staged.game;
    // Noted before an answer fills in the game, because the hand-over below stages again only when
    // the game was unknown.
    const bool game_was_known = game != 0;
    // The question is put only when the staging could not tell the game. An answer other than 1 or
    // 2 cancels the import, while having no question at all means game 1.
    if (game == 0 && which_game) {
        const std::int32_t answer = which_game(staged.name);
        if (answer != 1 && answer != 2) {
            staged.drop_staging();
            done.message = "Not added: no game chosen for " + staged.name + ".";
            return done;
        }
        game = answer;
    } else if (game == 0) {
        game = 1;
    }

    if (game == running) {
        ModFinish fin = finish_added_mod(write_dir, staged, game, install);
        if (!fin.added) {
            // The words go out unchanged, without the "Not added: " put before other refusals;
            // mods_take_incoming compares this message with the refusals that pass with time.
            done.message = fin.words;
            return done;
        }
        done.added = true;
        done.folder = fin.folder;
        done.name = fin.info.name.empty() ? fin.folder : fin.info.name;
        const ModInfo& info = fin.info;
        // True only for a mod that brings campaigns and no mechs, weapons or ia_worlds. One
        // campaign plus one mech gives false, and the mod is then treated as one to tick or switch
        // on.
        done.campaign_listed =
            !info.campaigns.empty() && info.mechs.empty() && info.weapons.empty() && info.ia_worlds.empty();
        const std::string& name = done.name;
        if (done.campaign_listed) {
            done.message = "Added " + name + ": its campaign is listed.";
        } else if (!campaign_mods) {
            done.message = info.makes_campaign() ? "Added " + name + ": its campaign is listed."
                                                 : "Added " + name + ": tick it for a campaign, then PLAY.";
        } else {
            // A mod added again under the same folder is already in the list; it is not entered
            // twice and the list is not rewritten.
            if (std::find(campaign_mods->begin(), campaign_mods->end(), done.folder) ==
                campaign_mods->end()) {
                campaign_mods->push_back(done.folder);
                write_current_campaign_mods(write_dir, *campaign_mods);
            }
            done.message = "Added " + name + ": " + on_for_current_campaign(write_dir) +
                           (info.campaigns.empty() ? "." : "; its campaign is listed.");
        }
        done.warnings = fin.warnings;
        done.errors = fin.errors;
        done.left_out = static_cast<std::int32_t>(fin.left_out.size());
        done.strings_tried = staged.dll.had_dll;
        // A dll that was present but gave a reason counts as tried and not read.
        done.strings_read = staged.dll.had_dll && staged.dll.reason.empty();
        done.texts_taken = staged.dll.taken;
        done.texts_named = staged.dll.named;
        done.strings_left_out_why = staged.dll.reason;
        // The four counts are, in order, archives cut down to their changed entries, the entries
        // kept in them, archives left out as the same, and archives kept whole.
        done.archives_cut = fin.archives[0];
        done.entries_kept = fin.archives[1];
        done.archives_same = fin.archives[2];
        done.archives_whole = fin.archives[3];
        done.had_mod_txt = staged.has_mod_txt;
        done.game_copy = staged.game_copy;
        if (fin.archives[0] != 0 || fin.archives[2] != 0)
            std::printf(
                "kv3: import: %s: reader archives: %d kept as the entries it changes (%d in all); %d the "
                "same as "
                "yours left out; %d whole\n",
                name.c_str(), fin.archives[0], fin.archives[1], fin.archives[2], fin.archives[3]);
        if (staged.moved_to_qbd != 0)
            std::printf(
                "kv3: import: %s: packed as the contents of the game's qbd folder (no qbd folder of its "
                "own): %d "
                "of its top items put under qbd\n",
                name.c_str(), staged.moved_to_qbd);
        if (done.strings_read)
            std::printf(
                "kv3: import: %s: %d texts taken from its Korv3Msg.dll into strings.txt (%d with a name of "
                "their own)\n",
                name.c_str(), staged.dll.taken, staged.dll.named);
        // Puts the warning count between the prefix and the rest, relying on each message above
        // starting with "Added <name>: ". With 2 warnings, "Added X: tick it for a campaign, then
        // PLAY." becomes "Added X: 2 warnings: INFO shows them. Tick it for a campaign, then
        // PLAY."
        if (done.warnings > 0) {
            const std::string prefix = "Added " + name + ": ";
            std::string rest = done.message.substr(prefix.size());
            if (!rest.empty()) rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
            done.message =
                prefix + std::to_string(done.warnings) +
                (done.warnings == 1 ? " warning: INFO shows it. " : " warnings: INFO shows them. ") + rest;
        }
        return done;
    }

    // Set before anything can fail, so a refused hand-over also tells that the mod was for the
    // other game.
    done.to_other_game = true;
    const std::string other = game_title(game);
    const OtherGameFolders folders = other_game_folders();
    // Both are needed: the write folder to put the mod in, the install to stage it against.
    if (folders.write_dir.empty() || folders.install.empty()) {
        staged.drop_staging();
        done.message = "Not added: " + staged.name + " is for " + other + ". IMPORT it from " + other +
                       "'s MODS screen.";
        return done;
    }
    // Differs from the old game: a mod whose game was not known while it was
    // staged was shaped against this game's install; it is staged again
    // against the other game's, so it is handed over as shaped for that game.
    if (!game_was_known) {
        // Copied out because the second staging replaces the whole object. They are put back
        // afterwards, so the mod keeps the name the player was asked about and the source chosen
        // above.
        const std::string name = staged.name;
        const std::string src = staged.source;
        staged.drop_staging();
        staged = stage(folders.install);
        if (!staged.refusal.empty()) {
            staged.drop_staging();
            done.message = "Not added: " + staged.refusal + ".";
            return done;
        }
        staged.name = name;
        staged.source = src;
    }
    std::string outcome;
    // The last argument has two meanings: the folder the mod was put in on success, the reason on
    // failure.
    const bool ok = hand_over_mod(staged.folder, staged.name, staged.source, folders, outcome);
    // Must follow the hand-over, which reads the staged folder, and is needed whether or not it
    // worked.
    staged.drop_staging();
    if (!ok) {
        done.message = "Not added: " + staged.name + " is for " + other + ", and it could not be put in " +
                       other + "'s folder (" + outcome + ").";
        return done;
    }
    done.added = true;
    done.name = staged.name;
    done.folder = outcome;
    std::printf("kv3: import: %s is for %s: handed to it in %s\n", done.name.c_str(), other.c_str(),
                outcome.c_str());
    done.message = done.name + " is for " + other + ". It was put in " + other +
                   "'s mods, and is listed on " + other + "'s MODS screen from its next start.";
    return done;
}

// Handles each folder on its own, so one refusal does not stop the rest. Empty paths or no
// incoming folder give no lines.
std::vector<std::string> mods_take_incoming(const std::string& write_dir, const std::string& install) {
    std::vector<std::string> lines;
    if (write_dir.empty() || install.empty()) return lines;
    const fs::path incoming = platform::u8path(write_dir) / "mods-incoming";
    std::error_code ec;
    // The status of the entry itself is read, so a link by this name is not followed.
    if (!fs::is_directory(fs::symlink_status(incoming, ec))) return lines;
    // Collected first, since the loop below removes folders. Only real folders with the marker
    // file are taken; others are left alone.
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(incoming, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!fs::is_directory(it->symlink_status(sec))) continue;
        if (!is_plain_file(it->path() / kIncomingMarker)) continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    const std::int32_t running = running_game();
    for (const fs::path& f : folders) {
        // Differs from the old game: a folder whose copy never became whole
        // (no "files") is left alone rather than added half.
        if (!fs::is_directory(fs::symlink_status(f / "files", ec))) continue;
        const std::string source = incoming_source(read_text_file(platform::u8text(f / kIncomingMarker)));
        // No player is asked: an unknown game is answered with the running one. No campaign list
        // is passed either, so the current campaign stays as it is.
        const ModAddDone done = import_mod(
            write_dir, platform::u8text(f / "files"), install,
            [running](const std::string&) { return running; }, nullptr, source);
        lines.push_back("import: handed over by the other game: " + done.message);
        // Differs from the old game: a refusal that passes with time (no free
        // name, a failed move) keeps the folder for the next start.
        if (!done.added && passing_refusal(done.message)) continue;
        // Reached by added mods and by those refused for a lasting reason, so the latter are not
        // tried again at each start.
        std::string reason;
        if (!remove_marked_folder(platform::u8text(f), kIncomingMarker, &reason))
            lines.push_back("import: " + platform::u8text(f) + " not removed: " + reason);
    }
    // Folders kept for later, or never marked, keep the parent folder in place.
    std::error_code rec;
    if (fs::is_directory(fs::symlink_status(incoming, rec)) && fs::is_empty(incoming, rec) && !rec)
        fs::remove(incoming, rec);
    return lines;
}

}  // namespace korv3
