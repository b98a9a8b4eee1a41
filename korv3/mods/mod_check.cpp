#include "korv3/mods/mod_check.h"

#include <algorithm>
#include <any>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "korv3/mission/mission.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_worlds.h"
#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

const char kWarningPrefix[] = "warning: ";
const char kModTxtLineLeftOut[] = "this line of mod.txt is left out and the rest of the mod is used";
const char kModTxtOldGame[] = "has no mod.txt (mods are the rebuild's own)";
const char kImportLeavesOut[] = "IMPORT leaves this file out; the game's own, if it has one, is used";
const char kRebuildOwnKind[] = "does not read this kind of file (it is the rebuild's own)";

// What the check borrows while it reads a mod's files with the game's own
// readers. Differs from the old game: the check keeps all of it here, for this
// call and this thread, instead of swapping the process-wide mounts, reader
// archives, texture, model and animation tables and putting them back.
struct Borrowed {
    // Paths outside the game's folders are opened on this thread only.
    UnconfinedScope unconfined;
    // The check's own copy of the mounts, which its readers resolve through.
    const Mounts mounts = mount_list();
    // The state of the check's own reader, texture reader, models and
    // animations, made by the phases that read such files.
    std::any reader;
    std::any textures;
    std::any models;
    std::any animations;
};

// One check: its lines, findings and counts, and the phases in their order.
class Check {
public:
    Check(std::string_view folder, std::string_view install, std::int32_t& errors, ModFindings& findings)
        : folder_(folder), install_(install), errors_(errors), findings_(findings) {}

    std::vector<std::string> run() {
        errors_ = 0;
        findings_ = ModFindings();
        findings_.install_known = !install_.empty();
        Borrowed borrowed;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder_, ec)) {
            add_error(folder_ + " is no folder");
            return std::move(lines_);
        }
        read_mod_txt();
        worlds_ = world_missions(folder_);
        check_worlds();
        check_campaigns();
        check_rows();
        check_files();
        check_strings();
        for (const ModWarning& w : read_left_out_file(folder_)) add_warning(w.file, w.defect, true);
        give_verdict();
        match_warning_lines();
        lines_.push_back(summary());
        return std::move(lines_);
    }

private:
    // ---- Reporting.

    void add_error(const std::string& text) {
        lines_.push_back("error: " + text);
        ++errors_;
        findings_.errors.push_back(text);
    }

    void add_warning(const std::string& where, const qrdr::ReaderDefect& defect, bool own) {
        lines_.push_back(kWarningPrefix + qrdr::explain_defect(where, defect));
        ModWarning w;
        w.file = where;
        w.defect = qrdr::copy_defect(defect);
        w.kind = own ? 0 : defect.old_game.find("crash") != std::string::npos ? 1 : 2;
        findings_.warning_records.push_back(std::move(w));
    }

    void warn_mod_txt_line(const std::string& where, const std::string& what) {
        add_warning(where, qrdr::ReaderDefect{what, kModTxtLineLeftOut, kModTxtOldGame, {}, {}}, true);
    }

    void warn_left_out(const std::string& file, const std::string& what, const std::string& old) {
        add_warning(file, qrdr::ReaderDefect{what, kImportLeavesOut, old, {}, {}}, true);
        for (const std::string& f : findings_.left_out)
            if (f == file) return;
        findings_.left_out.push_back(file);
    }

    void warn_with(const std::string& file, const std::string& what, const std::string& rebuild) {
        add_warning(file, qrdr::ReaderDefect{what, rebuild, {}, {}, {}}, true);
    }

    void warn_virirod_kind(const std::string& file, const std::string& what, const std::string& rebuild) {
        add_warning(file, qrdr::ReaderDefect{what, rebuild, kRebuildOwnKind, {}, {}}, true);
    }

    // ---- The phases.

    // mod.txt, or an install overlay when there is none.
    void read_mod_txt() {
        const std::string path = folder_ + "/mod.txt";
        std::string text;
        const platform::ReadWhole read =
            platform::read_regular_file(path, text, std::numeric_limits<std::size_t>::max());
        if (read == platform::ReadWhole::missing) {
            lines_.push_back("no mod.txt: checked as an install overlay");
            findings_.overlay = true;
            return;
        }
        if (read != platform::ReadWhole::ok) {
            // Differs from the old game: a mod.txt that is there but is no file that can be read (a
            // folder, a fifo) is a refused mod.txt, not the sign of an install overlay.
            std::error_code ec;
            const std::filesystem::file_status st = std::filesystem::status(path, ec);
            add_error(std::string("mod.txt: ") +
                      (std::filesystem::is_directory(st) ? "mod.txt is a folder, not a file"
                       : !std::filesystem::is_regular_file(st)
                           ? "mod.txt is no regular file (a fifo, a socket or a device)"
                           : "mod.txt cannot be read"));
            return;
        }
        if (mod_parse(text, mod_))
            lines_.push_back("mod.txt: " + mod_.name + (mod_.version.empty() ? "" : " " + mod_.version));
        else
            add_error("mod.txt: " + mod_.problem);
    }

    // The world= and ia_world= lines and the new worlds mod.txt does not name.
    void check_worlds() {
        for (const std::string& v : mod_.worlds) {
            const ModWorld* scanned = scanned_world(v);
            const std::string where = "world " + v;
            if (is_builtin_world(v)) {
                warn_mod_txt_line(where, "there is a world " + v + " already");
                continue;
            }
            // A name that is no single folder name (a "..", a path) names no world of the mod.
            const bool odd = !v.empty() && v.find_first_of("/\\. ") != std::string::npos;
            if (odd || !mod_world_file(folder_, v)) {
                warn_mod_txt_line(where, "no qbd/" + v + "/draxel.qbd");
                continue;
            }
            std::error_code ec;
            if (!std::filesystem::is_regular_file(folder_ + "/" + v + ".gs", ec) &&
                (scanned == nullptr || !scanned->script_in_archive)) {
                add_warning(
                    where,
                    qrdr::ReaderDefect{
                        "no " + v + ".gs (its build script) at the mod's root or in its qbd/interp.qbd",
                        "the world is listed, but no mission on it can load until that file is there",
                        kModTxtOldGame,
                        {},
                        {}},
                    true);
                continue;
            }
            lines_.push_back("world " + v + ": ok");
            findings_.worlds.push_back(v);
            ++used_;
        }
        if (!findings_.overlay) {
            for (const ModWorld& world : worlds_) {
                bool named = false;
                for (const std::string& v : mod_.worlds)
                    named = named || ascii_lower(v) == ascii_lower(world.name);
                if (named) continue;
                add_warning(
                    "qbd/" + world.name,
                    qrdr::ReaderDefect{"a world the game does not have (qbd/" + world.name +
                                           "/draxel.qbd) that mod.txt does not name",
                                       "the world is not played: add world=" + world.name + " to mod.txt",
                                       kModTxtOldGame,
                                       {},
                                       {}},
                    true);
            }
        }
        for (const auto& [x, title] : mod_.ia_worlds) {
            const bool own = std::find(mod_.worlds.begin(), mod_.worlds.end(), x) != mod_.worlds.end();
            if (!own && world_index(x.c_str()) < 0) {
                warn_mod_txt_line("ia_world " + x, "no such world");
                continue;
            }
            const std::string shown = title.empty() ? x : title;
            lines_.push_back("ia_world " + x + " \"" + shown + "\": ok");
            findings_.ia_titles.push_back(shown);
            ++used_;
        }
    }

    const ModWorld* scanned_world(const std::string& name) const {
        for (const ModWorld& world : worlds_)
            if (ascii_lower(world.name) == ascii_lower(name)) return &world;
        return nullptr;
    }

    // The campaign= lines and the salvage keys.
    void check_campaigns() {
        std::filesystem::path folder = std::filesystem::path(folder_).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        const std::string mod_name = folder.filename().string();
        std::vector<std::string> keys;
        for (const std::string& c : mod_.campaigns) {
            CampaignFile campaign;
            if (!load_mod_campaign(folder_, mod_name, c, campaign)) {
                warn_mod_txt_line("campaign " + c, campaign.error);
                continue;
            }
            const std::string key = ascii_lower(campaign.key_name);
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                warn_mod_txt_line("campaign " + c,
                                  "the mod has a campaign " + campaign.key_name + " already");
                continue;
            }
            keys.push_back(key);
            lines_.push_back("campaign " + c + " \"" + campaign.name +
                             "\": " + std::to_string(campaign.missions.size()) + " missions");
            findings_.campaigns.push_back(campaign.name);
            ++used_;
            for (const CampaignMission& mission : campaign.missions) {
                if (world_playable(mission.world)) continue;
                lines_.push_back("warning: campaign " + c + ": line " + std::to_string(mission.line) +
                                 ": no world " + mission.world +
                                 " in the mod or the game: it plays only with a mod that adds it");
            }
        }
        // The salvage keys' lines and sentence come with the salvage odds' readers.
    }

    // Whether a campaign mission's world can be played with this mod.
    bool world_playable(const std::string& world) const {
        const bool listed = std::find(mod_.worlds.begin(), mod_.worlds.end(), world) != mod_.worlds.end();
        const bool mod_has = listed && mod_world_file(folder_, world);
        if (world_index(world.c_str()) < 0) return mod_has;
        if (install_.empty()) return true;
        std::error_code ec;
        const std::string found = find_ignoring_case(install_, "qbd/" + world + "/draxel.qbd");
        return (!found.empty() && std::filesystem::is_regular_file(found, ec)) || mod_has;
    }

    // The mech= and weapon= rows.
    void check_rows() {}
    // The mod's files, each counted, sorted and checked by its kind.
    void check_files() {}
    // strings.txt.
    void check_strings() {}

    // ---- The end.

    void give_verdict() {
        const bool warned = !findings_.left_out.empty() || !findings_.warning_records.empty();
        const bool none_left = findings_.files - static_cast<std::int32_t>(findings_.left_out.size()) <= 0;
        if (warned && none_left && used_ == 0 && errors_ == 0)
            add_error("the mod: nothing in it can be used (every file and line of it is left out)");
    }

    // Makes the warnings and their records follow the warning lines; a line no
    // phase recorded gets a record of its text alone.
    void match_warning_lines() {
        std::vector<ModWarning> records;
        std::size_t next = 0;
        const std::string prefix = kWarningPrefix;
        for (const std::string& line : lines_) {
            if (line.size() < prefix.size() || line.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = line.substr(prefix.size());
            findings_.warnings.push_back(rest);
            if (next < findings_.warning_records.size()) {
                ModWarning& w = findings_.warning_records[next];
                if (prefix + qrdr::explain_defect(w.file, w.defect) == line) {
                    records.push_back(std::move(w));
                    ++next;
                    continue;
                }
            }
            ModWarning bare;
            bare.defect.what = rest;
            bare.kind = 2;
            bare.text_only = true;
            records.push_back(std::move(bare));
        }
        findings_.warning_records = std::move(records);
    }

    std::string summary() const {
        const std::size_t warnings = findings_.warning_records.size();
        return std::to_string(file_list_.size()) + " files, " + std::to_string(archives_) + " archives, " +
               std::to_string(entries_) + " reader entries checked; " + std::to_string(errors_) +
               " errors, " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    }

    const std::string folder_;
    const std::string install_;
    std::int32_t& errors_;
    ModFindings& findings_;
    std::vector<std::string> lines_;
    ModInfo mod_;
    std::vector<ModWorld> worlds_;
    std::vector<std::string> file_list_;  // every regular file of the mod the walk found
    std::int32_t used_ = 0;               // mod.txt lines the phases took, and strings.txt
    std::int32_t archives_ = 0;
    std::int32_t entries_ = 0;
};

}  // namespace

std::vector<std::string> mod_check(std::string_view folder, std::string_view install, std::int32_t* errors,
                                   ModFindings* findings) {
    std::int32_t own_errors = 0;
    ModFindings own_findings;
    Check check(folder, install, errors != nullptr ? *errors : own_errors,
                findings != nullptr ? *findings : own_findings);
    return check.run();
}

}  // namespace korv3
