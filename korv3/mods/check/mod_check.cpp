#include "korv3/mods/check/mod_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsis/si_script.h"
#include "draxel/qsnd/sound_wave.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/check/anim_defs.h"
#include "korv3/mods/check/mod_check_forms.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_worlds.h"
#include "korv3/mods/mount/mod_strings.h"
#include "korv3/mods/salvage_keys.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

const char kWarningPrefix[] = "warning: ";
const char kModTxtLineLeftOut[] = "this line of mod.txt is left out and the rest of the mod is used";
const char kModTxtOldGame[] = "has no mod.txt (mods are the rebuild's own)";
const char kImportLeavesOut[] = "IMPORT leaves this file out; the game's own, if it has one, is used";
const char kRebuildOwnKind[] = "does not read this kind of file (it is the rebuild's own)";

// What the check borrows while it reads a mod's files with the game's own
// readers. Differs from the old game: the reader's mode and archive list, the
// texture reader's loading state and the model table are the check's own for
// the call; the process-wide ones are set aside and put back whole afterwards,
// also when a file was refused (it left the model table empty and the reader
// in archive mode).
struct Borrowed {
    Borrowed() {
        std::swap(qrdr::reader_state(), reader);
        // Already in archive mode with an empty list: the check's reader never
        // touches an archive the process opened outside archive mode.
        qrdr::reader_state().archive_mode = 1;
        std::swap(qimg::texture_load_state(), textures);
        swap_models();
    }
    ~Borrowed() {
        swap_models();
        std::swap(qimg::texture_load_state(), textures);
        std::swap(qrdr::reader_state(), reader);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

    void swap_models() {
        qmod::ModelPool& pool = qmod::model_table();
        std::swap(pool.slots, models.slots);
        std::swap(pool.used, models.used);
        std::swap(pool.free_head, models.free_head);
    }

    // Paths outside the game's folders are opened on this thread only.
    UnconfinedScope unconfined;
    // The check's own copy of the mounts, which its readers resolve through.
    const Mounts mounts = mount_list();
    // Set aside while the check runs: the process's reader state, texture
    // loading state and model table (afterwards: the check's, dropped here).
    qrdr::ReaderState reader;
    qimg::TextureLoadState textures;
    qmod::ModelPool models;
};

// A script stops being read after this many lines: a script that runs on
// for ever cannot hold the check.
constexpr std::int32_t kMaxScriptLines = 1000000;

// The mounts while a reader that resolves through them reads a mod's file:
// the mod's folder alone, so no copy of the process's mounts answers for it.
class OnlyMount {
public:
    explicit OnlyMount(const std::string& folder) : saved_(mount_list()) {
        Mounts own;
        own.folders.push_back(folder);
        own.mod_folders.push_back(folder);
        own.write_folder = folder;
        own.confined = saved_.confined;
        set_mount_list(own);
    }
    ~OnlyMount() { set_mount_list(saved_); }
    OnlyMount(const OnlyMount&) = delete;
    OnlyMount& operator=(const OnlyMount&) = delete;

private:
    const Mounts saved_;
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
        if (!std::filesystem::is_directory(platform::u8path(folder_), ec)) {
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
        const platform::ReadWhole read = read_mod_text(path, text);
        if (read == platform::ReadWhole::missing) {
            lines_.push_back("no mod.txt: checked as an install overlay");
            findings_.overlay = true;
            return;
        }
        if (read != platform::ReadWhole::ok) {
            // Differs from the old game: a mod.txt that is there but is no file that can be read (a
            // folder, a fifo) is a refused mod.txt, not the sign of an install overlay.
            std::error_code ec;
            const std::filesystem::file_status st = std::filesystem::status(platform::u8path(path), ec);
            add_error(std::string("mod.txt: ") +
                      (read == platform::ReadWhole::too_large
                           ? "mod.txt is larger than " + std::to_string(platform::kMaxTextFileBytes) +
                                 " bytes, the most it may hold"
                       : std::filesystem::is_directory(st) ? "mod.txt is a folder, not a file"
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
        std::vector<std::string> taken;  // the world lines accepted so far
        for (const std::string& v : mod_.worlds) {
            const ModWorld* scanned = scanned_world(v);
            const std::string where = "world " + v;
            // Differs from the old game: a second line of a world this mod already named (any case) is
            // refused as the mount refuses it, instead of being reported as used twice.
            if (is_builtin_world(v) || holds_ignoring_case(taken, v)) {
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
            if (!std::filesystem::is_regular_file(platform::u8path(folder_ + "/" + v + ".gs"), ec) &&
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
            taken.push_back(v);
            findings_.worlds.push_back(v);
            ++used_;
            if (scanned != nullptr)
                for (std::string& sentence : world_description(*scanned))
                    findings_.world_notes.push_back(std::move(sentence));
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
        std::filesystem::path folder = platform::u8path(folder_).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        const std::string mod_name = platform::u8text(folder.filename());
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
        if (!mod_.salvage_chance.empty()) {
            std::int32_t chance = 0;
            if (salvage_chance_number(mod_.salvage_chance, chance)) {
                lines_.push_back("salvage_chance " + std::to_string(chance) + ": ok");
                ++used_;
            } else {
                warn_mod_txt_line("salvage_chance " + mod_.salvage_chance,
                                  "it is not a whole number from 0 to 100");
            }
        }
        for (const std::string& v : mod_.mission_salvage) {
            MissionSalvage entry;
            if (salvage_chance_key(v, entry)) {
                lines_.push_back("mission_salvage " + entry.world + " " + std::to_string(entry.mission) + " " +
                                 std::to_string(entry.chance) + ": ok");
                ++used_;
            } else {
                warn_mod_txt_line("mission_salvage " + v,
                                  "it wants a world, a mission number and a whole number from 0 to 100");
            }
        }
        findings_.salvage_text = salvage_keys_text(mod_);
    }

    // Whether a campaign mission's world can be played with this mod.
    bool world_playable(const std::string& world) const {
        // Differs from the old game: the mount finds a mission's world ignoring letter case, so a world
        // line written World1 serves a mission on world1 here too.
        const bool listed = holds_ignoring_case(mod_.worlds, world);
        const bool mod_has = listed && mod_world_file(folder_, world);
        if (world_index(world.c_str()) < 0) return mod_has;
        if (install_.empty()) return true;
        std::error_code ec;
        const std::string found = find_ignoring_case(install_, "qbd/" + world + "/draxel.qbd");
        return (!found.empty() && std::filesystem::is_regular_file(platform::u8path(found), ec)) || mod_has;
    }

    // The mech= and weapon= rows.
    void check_rows() {
        // Differs from the old game: a key that an earlier row of this mod added is refused as the
        // mount refuses it, instead of being accepted twice.
        std::vector<std::string> mech_keys;
        for (const std::string& v : mod_.mechs) {
            ModMechRow row;
            std::string error;
            if (!mech_row_parse(v, row, error)) {
                warn_mod_txt_line("mech " + v, error);
                continue;
            }
            const std::string& k = row.key;
            if (mech_index(k) >= 0 || holds_ignoring_case(mech_keys, k)) {
                warn_mod_txt_line("mech " + k, "there is a mech " + k + " already");
                continue;
            }
            if (!install_.empty()) {
                const std::string missing = mod_mech_files_missing(row, {folder_, install_});
                if (!missing.empty()) {
                    warn_mod_txt_line("mech " + k, missing + " (the mod's, else the install's)");
                    continue;
                }
            }
            mech_keys.push_back(k);
            findings_.mechs.push_back(k);
            std::error_code ec;
            const std::string dfn = "dfn_" + k + ".qrd";
            const bool loose = std::filesystem::is_regular_file(
                platform::u8path(folder_) / "qbd" / platform::u8path(dfn), ec);
            lines_.push_back("mech " + k + ": ok, " + std::to_string(row.mass) + " t, the models of " +
                             row.model +
                             (loose ? ", its qbd/" + dfn : ", its " + dfn + " from a reader archive"));
            ++used_;
        }
        std::vector<std::string> weapon_keys;
        for (const std::string& v : mod_.weapons) {
            ModWeaponRow row;
            std::string error;
            if (!weapon_row_parse(v, row, error)) {
                warn_mod_txt_line("weapon " + v, error);
                continue;
            }
            const std::string& k = row.key;
            // is_weapon_key takes the last stock key whether or not its option is set.
            if (is_weapon_key(k) || holds_ignoring_case(weapon_keys, k)) {
                warn_mod_txt_line("weapon " + k, "there is a weapon " + k + " already");
                continue;
            }
            weapon_keys.push_back(k);
            lines_.push_back("weapon " + k + ": ok, its definition from the mod's weapons.qrd");
            findings_.weapons.push_back(k);
            ++used_;
        }
    }

    static bool holds_ignoring_case(const std::vector<std::string>& keys, const std::string& key) {
        for (const std::string& k : keys)
            if (ascii_lower(k) == ascii_lower(key)) return true;
        return false;
    }

    // The mod's files, each counted, sorted and checked by its kind.
    void check_files() {
        ModFileList listed = list_mod_files(folder_);
        // Differs from the old game: links in a mod are never followed; the walk takes no linked file,
        // enters no linked folder, and leaves each link out with a word.
        for (const std::string& f : listed.files)
            if (!std::binary_search(listed.links.begin(), listed.links.end(), f)) file_list_.push_back(f);
        for (const std::string& link : listed.links)
            if (!is_mod_meta_file(link)) {
                warn_left_out(link, "it is a link, which the check does not follow", {});
                ++links_left_out_;
            }
        for (const std::string& p : file_list_) sort_file(p);
    }

    void sort_file(const std::string& p) {
        const std::string l = ascii_lower(p);
        if (is_mod_meta_file(l)) return;
        if (!is_game_side_path(p)) {
            lines_.push_back(p + ": the player's own kind of file, which a mod cannot replace (ignored)");
            ++findings_.player_files;
            return;
        }
        bool replacing = false;
        std::string note_path = l;
        const std::string archive = archive_of_entries_file(p);
        if (!archive.empty()) {
            replacing = install_holds(archive);
            const std::vector<std::string> names = read_archive_table(folder_ + "/" + p);
            const std::size_t n = names.size();
            lines_.push_back(p + ": the changed entries of " + archive + " (" + std::to_string(n) + ")");
            std::string shown;
            for (std::size_t i = 0; i < n && i < 6; ++i) shown += (i == 0 ? "" : ", ") + names[i];
            if (n > 6) shown += " and " + std::to_string(n - 6) + " more";
            findings_.changed_archives.push_back(archive + ": " + shown);
            findings_.changed_entries += static_cast<std::int32_t>(n);
            note_path = ascii_lower(archive);
        } else {
            replacing = install_holds(p);
            lines_.push_back(p + (replacing ? ": replaces the game's" : install_.empty() ? "" : ": added"));
        }
        ++findings_.files;
        ++(replacing ? findings_.replacing : findings_.added);
        note_replaced(note_path, replacing);
        check_by_kind(p, note_path);
    }

    bool install_holds(const std::string& rel) const {
        if (install_.empty()) return false;
        std::error_code ec;
        const std::string found = find_ignoring_case(install_, rel);
        return !found.empty() && std::filesystem::is_regular_file(platform::u8path(found), ec);
    }

    // The game's missions and worlds that a replacing file touches.
    void note_replaced(const std::string& l, bool replacing) {
        if (!replacing || l.compare(0, 4, "qbd/") != 0 || std::count(l.begin(), l.end(), '/') != 2) return;
        const std::size_t slash = l.find('/', 4);
        const std::string world = l.substr(4, slash - 4);
        const std::string name = l.substr(slash + 1);
        const std::string digits = name.size() > 11 && name.compare(0, 7, "readerm") == 0 &&
                                           name.compare(name.size() - 4, 4, ".qbd") == 0
                                       ? name.substr(7, name.size() - 11)
                                       : std::string();
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
            std::size_t first = digits.find_first_not_of('0');
            const std::string number = first == std::string::npos ? "0" : digits.substr(first);
            add_once(findings_.replaced_missions, world + " " + number);
            return;
        }
        if (name != "anim.qbd" && name != "reader.qbd" && name != "draxel.qbd") return;
        for (int k = 1; k <= 9; ++k) {
            if (install_holds("qbd/" + world + "/readerm" + std::to_string(k) + ".qbd")) {
                add_once(findings_.replaced_worlds, world);
                return;
            }
        }
    }

    static void add_once(std::vector<std::string>& list, const std::string& text) {
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }

    // The file's check by the kind its name tells.
    void check_by_kind(const std::string& p, const std::string& l) {
        const std::size_t slash = l.rfind('/');
        const std::string name = slash == std::string::npos ? l : l.substr(slash + 1);
        const std::string full = platform::u8generic(platform::u8path(folder_) / platform::u8path(p));
        const bool texture_library =
            name == "rimage.qbd" ||
            (name.ends_with(".qbd") && (name.starts_with("rtexture") || name.starts_with("rmechtex") ||
                                        name.starts_with("texture") || name.starts_with("mechtex")));
        if (expansion_skips_anim_path(l, this_game_key())) {
            lines_.push_back("  not read by Varrow's Reach, whose animations come from a world's anim.qbd only");
            ++findings_.expansion_skipped;
        } else if (texture_library) {
            check_texture_library(p, full);
        } else if (name == "interp.qbd") {
            check_scripts(p, full);
        } else if (name == "anim.qbd") {
            check_world_animations(p, full);
        } else if (name == "draxel.qbd") {
            check_world_archive(p, full);
        } else if (name.size() > 4 && name.ends_with(".qbd")) {
            check_archive(p, full, name);
        } else if (name.size() > 4 && name.ends_with(".qrd")) {
            check_loose_reader_file(p, full);
        } else if (!take_form(check_json_form(p, full, 1))) {
            // The mod's own animation node and definition files are read between the two groups.
            std::string world;
            if (anim_defs::is_model_file(p))
                check_mod_node(p, full);
            else if (anim_defs::is_def_file(folder_, p, world))
                check_mod_def(p, full, world);
            else
                take_form(check_json_form(p, full, 2));
        }
    }

    // A model file beside the mod's animations: the node the world load reads
    // where the world has none of that name.
    void check_mod_node(const std::string& p, const std::string& full) {
        std::string error;
        if (anim_defs::check_model_file(full, &error))
            lines_.push_back("  a node of its own for its animations, read in a world that has none of that name");
        else
            warn_virirod_kind(p, error, "this node is left out, and the animations on it");
        ++entries_;
    }

    // A definition file, as the world load reads it.
    void check_mod_def(const std::string& p, const std::string& full, const std::string& world) {
        std::string key, bytes, error;
        if (anim_defs::read_def_file(full, key, bytes, error))
            lines_.push_back("  the animation " + key + " for " + (world.empty() ? std::string("every world") : world) +
                             ": replaces the world's of that name, else added (" + std::to_string(bytes.size()) +
                             " bytes)");
        else
            warn_virirod_kind(p, error, "this animation is left out");
        ++entries_;
    }

    bool take_form(const FormCheck& form) {
        for (const FormNote& note : form.notes) {
            if (note.warning)
                warn_virirod_kind(note.text, note.what, note.rebuild);
            else
                lines_.push_back(note.text);
        }
        entries_ += form.entries;
        return form.taken;
    }

    void check_texture_library(const std::string& p, const std::string& full) {
        // The state is the check's own (Borrowed); each library starts it afresh.
        qimg::TextureLoadState& state = qimg::texture_load_state();
        state.reset();
        const std::size_t cut = full.rfind('/');
        state.prefix = full.substr(0, cut + 1);
        {
            qimg::TextureArchive library;
            library.name = full.substr(cut + 1, 127);
            library.needs_resolving = false;
            if (!library.open() || !library.has_table) {
                warn_left_out(p, "it is not a texture library the game can read (its table of names)", {});
            } else {
                for (const qimg::TableEntry& entry : std::vector<qimg::TableEntry>(library.table)) {
                    const std::string texture(entry.name, strnlen(entry.name, 31));
                    qimg::Image* image = library.read_texture(texture.c_str());
                    ++entries_;
                    const std::string where = p + ": texture " + texture;
                    for (const qrdr::ReaderDefect& d :
                         std::vector<qrdr::ReaderDefect>(qimg::texture_defects()))
                        add_warning(where, d, image == nullptr);
                    if (image == nullptr && qimg::texture_defects().empty())
                        add_warning(
                            where,
                            qrdr::ReaderDefect{"it cannot be read", "leaves this texture out", {}, {}, {}},
                            true);
                    qimg::free_image(image);
                }
            }
            library.close();
        }
        state.reset();
        ++archives_;
    }

    void check_world_archive(const std::string& p, const std::string& full) {
        qcls::QbdHeader header{};
        std::FILE* file = qcls::qbd_open(full.c_str(), &header);
        if (file == nullptr)
            warn_left_out(p, "not a world the game can read (its signature or version)", {});
        else
            std::fclose(file);
    }

    void check_archive(const std::string& p, const std::string& full, const std::string& name) {
        std::vector<std::string> names;
        {
            qutl::Archive archive;
            archive.init();
            const bool opened = archive.open(full.c_str());
            if (opened)
                for (std::int32_t i = 0; i < archive.count; ++i)
                    names.emplace_back(archive.index[i].name, strnlen(archive.index[i].name, 64));
            archive.destroy();
            if (!opened) {
                warn_left_out(p, "not an archive the game can read (its table)", {});
                return;
            }
        }
        ++archives_;
        if (name == "mechlib.qbd") {
            check_mechlib(p, full, names);
        } else if (name == "motion.qbd") {
            check_motions(p, full, names);
        } else if (name.starts_with("sounds")) {
            check_sounds(p, full, names);
        } else if (!name.starts_with("reader")) {
            lines_.push_back("  its table read; what its " + std::to_string(names.size()) +
                             " entries hold is not checked yet (docs/modding.md, M3)");
        } else {
            check_reader_archive(p, full, names);
        }
    }

    // A world build scripts' archive: every script read line by line as the interpreter reads it.
    void check_scripts(const std::string& p, const std::string& full) {
        const std::size_t cut = full.rfind('/');
        qint::Interp interp;
        interp.search_path = full.substr(0, cut + 1);
        interp.archive_name = full.substr(cut + 1);
        const OnlyMount only(folder_);
        if (!qint::open_archive(interp)) {
            warn_left_out(p, "not a script archive the game can read (its header or directory)", {});
            return;
        }
        const std::vector<qint::ArchiveEntry> scripts = interp.archive_entries;
        std::vector<char> buffer(4096, 0);
        for (const qint::ArchiveEntry& entry : scripts) {
            const std::string script(entry.name, strnlen(entry.name, sizeof entry.name));
            const std::string where = p + ": script " + script;
            ++entries_;
            if (!qint::find_archive_script(interp, script.c_str())) {
                warn_with(where, "its place in the file is past the file's end",
                          "this script is treated as not there; the rest of the file is used");
                continue;
            }
            interp.archive_mode = true;
            for (std::int32_t lines = 0; lines < kMaxScriptLines; ++lines)
                if (!qint::read_script_file(interp, interp.archive, buffer)) break;
            if (interp.archive.broken)
                warn_with(where, "a line of it runs past the script's end", "the script is read up to that line");
        }
    }

    // A world's animations, loaded as the world in play loads them into a table of the check's own; the
    // process's table is put back whole afterwards.
    void check_world_animations(const std::string& p, const std::string& full) {
        qeff::AnimTable own;
        own.enabled = 1;
        own.file_name = full;
        std::swap(qeff::anim_table(), own);
        {
            const OnlyMount only(folder_);
            qeff::anim_load();
        }
        const qeff::AnimTable& loaded = qeff::anim_table();
        if (loaded.loaded != 0 || !loaded.defs.empty())
            lines_.push_back("  " + std::to_string(static_cast<std::int16_t>(loaded.count())) +
                             " animations read (bound to the world in play)");
        else
            warn_left_out(p, "its animations cannot be read", {});
        qeff::anim_unload();
        std::swap(qeff::anim_table(), own);
    }

    // A motion archive: each motion loaded as a mech loads it, with the mod's folder as the only mount.
    void check_motions(const std::string& p, const std::string& full, const std::vector<std::string>& names) {
        const OnlyMount only(folder_);
        if (!motions_open(full.c_str())) {
            warn_left_out(p, "the motion archive cannot be opened", {});
            return;
        }
        for (const std::string& n : names) {
            qsis::Script motion;
            if (!load_motion(motion, n.c_str())) warn_left_out(p, "its motion " + n + " cannot be read", {});
            ++entries_;
        }
        motions_close();
    }

    // A sounds archive: each sound read and decoded as the game plays it.
    void check_sounds(const std::string& p, const std::string& full, const std::vector<std::string>& names) {
        qutl::Archive archive;
        archive.init();
        if (archive.open(full.c_str())) {
            for (const std::string& n : names) {
                qsnd::Sample sample;
                sample.name = n;
                if (sample.load_archive(archive) == 0)
                    warn_with(p + ": sound " + n, "it cannot be read as a sound",
                              "this sound is not played; the rest of the file is used");
                ++entries_;
            }
        }
        archive.destroy();
    }

    void check_mechlib(const std::string& p, const std::string& full, const std::vector<std::string>& names) {
        const MechlibModelReader reader = mechlib_model_reader();
        qutl::Archive archive;
        archive.init();
        const bool head =
            qcls::mechlib_archive_open(archive, full.c_str()) && archive.find_entry("materials") >= 0;
        if (!head) {
            warn_left_out(p, "its version, format or materials cannot be read", {});
        } else if (reader.read_model == nullptr) {
            std::printf("kv3: mod check: %s: its models are not read (no model reader)\n", p.c_str());
            std::fflush(stdout);
        } else {
            // The table is the check's own (Borrowed): made ready afresh for each library's models.
            qmod::models_reset();
            for (const std::string& n : names) {
                if (n == "format" || n == "version" || n == "materials") continue;
                const bool read = reader.read_model(archive, n.c_str());
                ++entries_;
                if (!read) warn_left_out(p, "its model " + n + " cannot be read", {});
            }
        }
        if (head && reader.close != nullptr) reader.close(archive);
        archive.destroy();
    }

    void check_reader_archive(const std::string& p, const std::string& full,
                              const std::vector<std::string>& names) {
        qrdr::archives_reset();
        if (!qrdr::archive_open(full.c_str(), true)) {
            warn_left_out(p, "the reader cannot open it", {});
            return;
        }
        for (const std::string& n : names) {
            const std::string where = p + ": " + n;
            qrdr::Node* node = qrdr::load_entry(n.c_str());
            ++entries_;
            if (node != nullptr) {
                for (const qrdr::ReaderDefect& d : std::vector<qrdr::ReaderDefect>(qrdr::entry_defects()))
                    add_warning(where, d, false);
                qrdr::free_node(node);
                continue;
            }
            qrdr::ReaderDefect d = qrdr::entry_defects().empty()
                                       ? qrdr::ReaderDefect{"it cannot be read", {}, {}, {}, {}}
                                       : qrdr::copy_defect(qrdr::entry_defects().front());
            d.handling = std::string("nothing of the entry can be read, so ") + kImportLeavesOut;
            add_warning(where, d, true);
            add_once(findings_.left_out, p);
        }
        qrdr::archives_close(true);
    }

    void check_loose_reader_file(const std::string& p, const std::string& full) {
        const char* rebuild = "this file is not read; an archive's entry of that name is used";
        qrdr::archives_reset();
        std::string problem;
        if (std::FILE* file = platform::open_regular_file(full)) {
            problem = qrdr::check_text_syntax(file);
            std::fclose(file);
        }
        if (!problem.empty()) {
            warn_virirod_kind(p, problem, rebuild);
            return;
        }
        qrdr::Node* node = qrdr::load_entry(full.c_str());
        if (node == nullptr)
            warn_virirod_kind(p, "not a text .qrd the reader can read", rebuild);
        else
            qrdr::free_node(node);
    }
    // strings.txt, read by the mod texts' reader through the mod's folder as the only mount.
    void check_strings() {
        std::error_code ec;
        const std::filesystem::file_status st =
            std::filesystem::symlink_status(platform::u8path(folder_ + "/strings.txt"), ec);
        // Differs from the old game: a strings.txt that is no regular file (a
        // fifo would have held the game's start for good) was passed over
        // without a word.
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
            !std::filesystem::is_symlink(st)) {
            warn_with("strings.txt", std::filesystem::is_directory(st)
                                         ? "it is a folder, not a file"
                                         : "it is no regular file (a fifo, a socket or a device)",
                      "the mod's texts are not read from it (passed over)");
            return;
        }
        // A strings.txt that is a link was left out with the mod's other links.
        if (!std::filesystem::is_regular_file(st)) return;
        ModStringsReport report;
        {
            const OnlyMount only(folder_);
            report = mod_strings(install_);
        }
        for (const std::string& line : report.lines)
            lines_.push_back(line.starts_with("  ") ? kWarningPrefix + line.substr(2) : line);
        // Differs from the old game: strings.txt counts as used only when its report took a line of it, so
        // a mod whose only file is a strings.txt of refused lines gets the verdict that nothing is used.
        if (report.taken > 0) ++used_;
    }

    // ---- The end.

    void give_verdict() {
        const bool warned = !findings_.left_out.empty() || !findings_.warning_records.empty();
        // The links left out are none of the sorted files, so they take no file away.
        const std::int32_t files_left_out =
            static_cast<std::int32_t>(findings_.left_out.size()) - links_left_out_;
        const bool none_left = findings_.files - files_left_out <= 0;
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
    std::int32_t links_left_out_ = 0;  // links of the mod, each left out once
    std::int32_t entries_ = 0;
};

MechlibModelReader g_model_reader;

}  // namespace

void set_mechlib_model_reader(const MechlibModelReader& reader) {
    g_model_reader = reader;
}

MechlibModelReader mechlib_model_reader() {
    return g_model_reader;
}

std::vector<std::string> mod_check(std::string_view folder, std::string_view install, std::int32_t* errors,
                                   ModFindings* findings) {
    std::int32_t own_errors = 0;
    ModFindings own_findings;
    Check check(folder, install, errors != nullptr ? *errors : own_errors,
                findings != nullptr ? *findings : own_findings);
    return check.run();
}

}  // namespace korv3
