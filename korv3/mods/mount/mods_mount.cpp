/*
 * Turns the ticked keys into mounted folders, filled tables and a report, in two passes. The first
 * pass takes the keys in order: each usable mod is mounted, its worlds, mechs and weapons go
 * straight into the tables, and its files are reported. What may depend on a later mod, the
 * Instant Action worlds and the campaigns, is only collected in a MountRun. The second pass judges
 * those against the folders of all mounted mods and the game, then builds the merged archives. A
 * failing item costs a report line and a note, and the run goes on.
 */
#include "korv3/mods/mount/mods_mount.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_worlds.h"
#include "korv3/mods/mount/mod_merge.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/salvage_keys.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// An existing entry that is neither a folder nor a link.
bool is_plain_file(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a link to a good archive does not count.
    // With the error code, a path that cannot be read gives false and does not throw.
    return !path.empty() && fs::is_regular_file(fs::symlink_status(platform::u8path(path), ec));
}

// Compares the key exactly, case included. The pointer goes into the scan's own list, so it holds
// only while that list stands unchanged.
const ModInfo* find_key(const std::vector<ModInfo>& mods, const std::string& key) {
    for (const ModInfo& m : mods)
        if (m.folder == key) return &m;
    return nullptr;
}

// Takes the null that find_key gives for an unknown key, so the two can be chained without a check
// between them.
bool usable(const ModInfo* mod) {
    return mod != nullptr && mod->problem.empty();
}

// One mounting run: its lines and what it carries from the mods to the checks
// after the last one.
struct MountRun {
    std::vector<std::string> lines;
    std::vector<IaWorldClaim> claims;
    std::vector<CampaignFile> campaigns;

    // The line goes to the report in the order made; the note is filed under the mod's key and so
    // does not name the mod again.
    void left_out(const std::string& key, const std::string& line, const std::string& note) {
        lines.push_back(line);
        add_mount_note(key, note);
    }
};

void mount_worlds(MountRun& run, const std::string& key, const ModInfo& mod) {
    for (const std::string& name : mod.worlds) {
        // Asked before the mod's files are looked at, so a taken name is reported as taken even
        // when the mod has no world file for it.
        if (world_index(name.c_str()) >= 0) {
            run.left_out(key, "  world " + name + ": there is a world " + name + " already, left out",
                         "world " + name + ": there is a world " + name + " already");
            continue;
        }
        // The name becomes one folder in qbd/<name>/draxel.qbd, so a slash, backslash, dot or
        // blank is refused before it is put in a path: "../x" stops here. The order of the next
        // test matters too, as add_mod_world changes the table and may run only once the name and
        // the file have passed.
        const bool bad_name = name.find_first_of("/\\. ") != std::string::npos;
        if (bad_name || !mod_world_file(mod.path, name) || !add_mod_world(name, true)) {
            run.left_out(key, "  world " + name + ": no qbd/" + name + "/draxel.qbd in the mod, left out",
                         "world " + name + ": there is no qbd/" + name + "/draxel.qbd in the mod");
            continue;
        }
        run.lines.push_back("  world " + name + " added (world " + std::to_string(world_count() - 1) + ")");
    }
}

// Nothing is judged yet, since a claim may name a world that a mod further down the list adds. A
// claim without a shown name gets the world's folder name.
void note_ia_claims(MountRun& run, const std::string& key, const ModInfo& mod) {
    for (const auto& [world, name] : mod.ia_worlds)
        run.claims.push_back({key, world, name.empty() ? world : name});
}

void take_campaigns(MountRun& run, const std::string& key, const ModInfo& mod) {
    for (const std::string& file : mod.campaigns) {
        CampaignFile campaign;
        if (!load_mod_campaign(mod.path, key, file, campaign)) {
            run.left_out(key, "  campaign " + file + ": " + campaign.error + ", left out",
                         "campaign " + file + ": " + campaign.error);
            continue;
        }
        const std::string lower = ascii_lower(campaign.key_name);
        // Only campaigns of the same mod clash, and case does not tell them apart: "Raid" and
        // "RAID" in one mod leave the first, while two mods may each bring a "Raid".
        const bool repeated = std::any_of(
            run.campaigns.begin(), run.campaigns.end(),
            [&](const CampaignFile& c) { return c.mod == campaign.mod && ascii_lower(c.key_name) == lower; });
        if (repeated) {
            run.left_out(
                key,
                "  campaign " + file + ": the mod has a campaign " + campaign.key_name + " already, left out",
                "campaign " + file + ": the mod has a campaign " + campaign.key_name + " already");
            continue;
        }
        run.campaigns.push_back(std::move(campaign));
    }
}

void take_mechs_and_weapons(MountRun& run, const std::string& key, const ModInfo& mod,
                            const std::vector<std::string>& mech_folders) {
    for (const std::string& text : mod.mechs) {
        ModMechRow row;
        std::string reason;
        if (mech_row_parse(text, row, reason)) {
            // An empty reason is what lets the row go on to add_mod_mech, so each check has to
            // fill it in to stop the row. The table is asked first, and the files are looked for
            // only when the key is free.
            if (mech_index(row.key) >= 0)
                reason = "there is a mech " + row.key + " already";
            else
                reason = mod_mech_files_missing(row, mech_folders);
            if (reason.empty() && add_mod_mech(row, reason)) {
                // The new mech is taken to be the last row, so its number is the count less one:
                // when the count has become 13, the line says mech 12.
                run.lines.push_back("  mech " + row.key + " added (mech " + std::to_string(mech_count() - 1) +
                                    ", " + std::to_string(row.mass) + " t, the models of " + row.model + ")");
                continue;
            }
        }
        // Reached from a failed parse, a taken key, missing files or a refused add, with the
        // reason set by whichever failed. A row whose key was not read is named in the note by its
        // whole text.
        run.left_out(key, "  mech " + text + ": " + reason + ", left out",
                     "mech " + (row.key.empty() ? text : row.key) + ": " + reason);
    }
    for (const std::string& text : mod.weapons) {
        ModWeaponRow row;
        std::string reason;
        // No files are looked for here, unlike for a mech. The add runs only after a good parse,
        // and either call leaves its own reason for the line below.
        if (weapon_row_parse(text, row, reason) && add_mod_weapon(row, reason)) {
            run.lines.push_back("  weapon " + row.key + " added (weapon " +
                                std::to_string(weapon_count() - 1) + ")");
            continue;
        }
        run.left_out(key, "  weapon " + text + ": " + reason + ", left out",
                     "weapon " + (row.key.empty() ? text : row.key) + ": " + reason);
    }
}

// Puts each file in one class, first match first: the mod's own description files are passed over
// silently, then come ignored files, entries files, and files that replace or add. The result is
// the report only; no file is mounted or changed here.
void report_files(MountRun& run, const std::string& key, const ModInfo& mod, const ModFileList& list,
                  const std::vector<std::string>& game_folders) {
    for (const std::string& link : list.links_out)
        add_mount_note(key, link + ": a link to a file outside the mod, which the game does not read");
    int replaced = 0, added = 0, ignored = 0;
    for (const std::string& file : list.files) {
        if (is_mod_meta_file(file)) continue;
        if (!is_game_side_path(file)) {
            run.lines.push_back("  " + file + ": the player's own kind of file, ignored");
            ++ignored;
            continue;
        }
        // An entries file counts as one replacement however many entries it changes. With 5
        // changed entries, one new file and one ignored file, the last line reads "1 replaced, 1
        // added, 1 ignored".
        const std::string archive = archive_of_entries_file(file);
        if (!archive.empty()) {
            const std::size_t count = read_archive_table(mod.path + "/" + file).size();
            run.lines.push_back("  " + archive + ": its changed entries (" + std::to_string(count) + ")");
            ++replaced;
            continue;
        }
        // Only the game's folders are asked, so a file that two mods carry and the game lacks is
        // reported as added for both.
        const bool in_game = std::any_of(game_folders.begin(), game_folders.end(),
                                         [&file](const std::string& g) { return plain_file_in(g, file); });
        if (in_game) {
            run.lines.push_back("  " + file + " replaces the game's");
            ++replaced;
        } else {
            run.lines.push_back("  " + file + " added");
            ++added;
        }
    }
    run.lines.push_back("  " + std::to_string(replaced) + " replaced, " + std::to_string(added) + " added, " +
                        std::to_string(ignored) + " ignored");
}

// The script names come from the first folder that has the archive and are not joined with those
// of later folders, so the caller has to pass the folders highest precedence first. All the
// folders are kept in the result, whether or not they hold the archive.
ScriptPlaces script_places(const std::vector<std::string>& folders) {
    ScriptPlaces places;
    places.folders = folders;
    for (const std::string& folder : folders) {
        const std::string found = find_ignoring_case(folder, "qbd/interp.qbd");
        // Differs from the old game: a folder named interp.qbd is passed over, as
        // the game's own reading of its files passes it over.
        std::error_code ec;
        if (found.empty() || !fs::is_regular_file(platform::u8path(found), ec)) continue;
        places.script_names = interp_script_names(found);
        break;
    }
    return places;
}

void judge_ia_claims(MountRun& run, const ScriptPlaces& places) {
    for (const IaWorldClaim& claim : run.claims) {
        const std::string& w = claim.world;
        // The table is asked before the script, so that a misspelt world is reported as no world
        // and not as one without a build script.
        if (world_index(w.c_str()) < 0) {
            run.left_out(claim.mod,
                         "mod " + claim.mod + ": Instant Action world " + w + " is no world, left out",
                         "ia_world " + w + ": there is no such world");
        } else if (world_has_script(places, w)) {
            ia_mod_worlds().emplace_back(w, claim.shown_name);
            run.lines.push_back("mod " + claim.mod + ": Instant Action world \"" + claim.shown_name +
                                "\" on " + w);
        } else {
            run.left_out(claim.mod,
                         "mod " + claim.mod + ": Instant Action world " + w + ": no " + w +
                             ".gs (its build script), left out",
                         "ia_world " + w + ": its build script " + w +
                             ".gs is in no interp.qbd or folder the game reads");
        }
    }
}

// One hit in one folder is enough, in any of three forms. Mission 3 of world "w" is looked for as
// qbd/w/readerm3.qbd, then .qbd.entries, then .zip, in one folder before the next.
bool mission_archive_found(const std::vector<std::string>& folders, const CampaignMission& m) {
    const std::string stem = "qbd/" + m.world + "/readerm" + std::to_string(m.number);
    for (const std::string& folder : folders)
        for (const char* ending : {".qbd", ".qbd.entries", ".zip"})
            if (is_plain_file(find_ignoring_case(folder, stem + ending))) return true;
    return false;
}

void judge_campaigns(MountRun& run, const std::vector<std::string>& folders, const ScriptPlaces& places) {
    for (CampaignFile& c : run.campaigns) {
        const std::string head = "mod " + c.mod + ": campaign " + c.file + ": line ";
        // Both are needed: a place in the world table and a world file in one of the folders read.
        const auto world_there = [&folders](const CampaignMission& m) {
            if (world_index(m.world.c_str()) < 0) return false;
            return std::any_of(folders.begin(), folders.end(),
                               [&m](const std::string& f) { return mod_world_file(f, m.world); });
        };
        if (const CampaignMission* m = c.find_failing_mission(world_there)) {
            const std::string line = std::to_string(m->line);
            run.left_out(c.mod,
                         head + line + ": no world " + m->world +
                             " in an enabled mod or the game, the campaign left out",
                         "campaign " + c.file + ": line " + line + " needs the world " + m->world +
                             ", which no enabled mod or the game has");
            continue;
        }
        std::string reason;
        // The check writes the reason just before it returns false, so the text belongs to the
        // failing mission as long as the search stops there.
        const CampaignMission* failing = c.find_failing_mission([&](const CampaignMission& m) {
            if (!world_has_script(places, m.world)) {
                reason = "its world's build script " + m.world +
                         ".gs is in no interp.qbd or folder the game reads";
                return false;
            }
            if (!mission_archive_found(folders, m)) {
                reason = "there is no qbd/" + m.world + "/readerm" + std::to_string(m.number) +
                         ".qbd (the mission's own archive)";
                return false;
            }
            return true;
        });
        if (failing != nullptr) {
            const std::string line = std::to_string(failing->line);
            run.left_out(c.mod, head + line + ": " + reason + ", the campaign left out",
                         "campaign " + c.file + ": line " + line + ": " + reason);
            continue;
        }
        run.lines.push_back("mod " + c.mod + ": campaign \"" + c.name + "\" (" + c.file + ", " +
                            std::to_string(c.missions.size()) + " missions) added");
        // Moves the campaign out of the run, so the report line above, which reads its name and
        // missions, has to come first.
        mod_campaigns().push_back(std::move(c));
    }
}

}  // namespace

std::vector<std::string> mods_mount(const ModsScan& scan, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& given_game_folders) {
    const std::string& write_folder = scan.write_folder();
    // An empty text names no folder (the patch folder of a run without a write
    // folder), never the working folder.
    std::vector<std::string> game_folders;
    for (const std::string& g : given_game_folders)
        if (!g.empty()) game_folders.push_back(g);
    // The notes and tables are shared by the whole program and are only added to below, so they
    // are emptied before the first key is looked at.
    mount_notes().clear();
    const std::vector<ModInfo>& mods = scan.mods();
    // Only this run's mods feed the tables: the stock mechs keep their definitions.
    free_mech_definitions_from(kStockMechs);
    clear_mod_mechs();
    clear_mod_weapons();
    salvage_reset();
    mod_campaigns().clear();

    const std::string mods_folder = platform::u8generic(platform::u8path(write_folder) / "mods");
    // Where a new mech's files are looked for: every usable ticked mod, also
    // those mounted after the one whose row it is, then the game.
    std::vector<std::string> mech_folders;
    // Filled before any mod is mounted, because the mech rows are judged inside the mounting loop.
    // The search in the list keeps a key ticked twice from adding its folder twice.
    for (const std::string& key : keys) {
        const ModInfo* mod = find_key(mods, key);
        if (usable(mod) &&
            std::find(mech_folders.begin(), mech_folders.end(), mod->path) == mech_folders.end())
            mech_folders.push_back(mod->path);
    }
    mech_folders.insert(mech_folders.end(), game_folders.begin(), game_folders.end());

    MountRun run;
    std::vector<std::string> met;
    std::vector<std::string> mod_folders;
    for (const std::string& key : keys) {
        // A repeated key counts at its first place only and gives no second line: "a", "b", "a"
        // mounts a, then b.
        if (std::find(met.begin(), met.end(), key) != met.end()) continue;
        met.push_back(key);
        const ModInfo* mod = find_key(mods, key);
        if (mod == nullptr) {
            run.left_out(key, "mod " + key + ": not in " + mods_folder + ", left out",
                         "the mod: it is not in " + mods_folder);
            continue;
        }
        if (!mod->problem.empty()) {
            run.left_out(key, "mod " + key + ": " + mod->problem + ", left out", "the mod: " + mod->problem);
            continue;
        }
        add_mod_mount(mod->path);
        apply_salvage_keys(*mod);
        run.lines.push_back("mod " + key + " (" + mod->name +
                            (mod->version.empty() ? "" : " " + mod->version) + ") mounted");
        // Holds only the mods really mounted, in ticked order; the judging and the merge below
        // work from this list and not from the keys.
        mod_folders.push_back(mod->path);
        mount_worlds(run, key, *mod);
        note_ia_claims(run, key, *mod);
        take_campaigns(run, key, *mod);
        take_mechs_and_weapons(run, key, *mod, mech_folders);
        report_files(run, key, *mod, scan.files(*mod), game_folders);
    }

    // Mods first, then the game, so that the first interp.qbd found is that of the highest mod
    // that has one.
    std::vector<std::string> read_folders = mod_folders;
    read_folders.insert(read_folders.end(), game_folders.begin(), game_folders.end());
    const ScriptPlaces places = script_places(read_folders);
    judge_ia_claims(run, places);
    judge_campaigns(run, read_folders, places);

    // Appends its own lines to the report, so it has to run before the lines are handed back. An
    // empty result means there is no merged folder to mount; otherwise it goes in front, ahead of
    // the mods whose archives it merges.
    const std::string merged = mod_merge_build(write_folder, mod_folders, game_folders, &run.lines);
    if (!merged.empty()) add_mount_front(merged);
    // The lines are a member of a local, which a plain return would copy.
    return std::move(run.lines);
}

}  // namespace korv3
