/*
 * Turns a staged mod folder into an added mod, or refuses it with one sentence. The staged folder
 * is edited in place first: mod.txt is written if missing, game archives are reduced against the
 * installed game, and files the check rules out are deleted. Only then is it renamed into "mods"
 * under a free name, so a refused mod never appears there. The StagedMod is shared throughout, and
 * both refusal and success end by dropping its staging folder.
 */
#include "korv3/mods/add/mod_finish.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/mod_names.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

const char kNoFreeModName[] = "Not added: no free name for it in the mods folder.";
// Left open on purpose: the system's error text and ")." are appended where the rename fails.
const char kCannotMoveMod[] = "Not added: cannot move it into the mods folder (";

namespace {

// The two wordings are 25 and 27 bytes long, which are the sizes tested before searching for them
// below.
constexpr char kLeftNow[] = "IMPORT left this file out";
constexpr char kLeavesNow[] = "IMPORT leaves this file out";

// Used only to compare folder names. The cast matters because std::tolower is undefined for a
// negative char, which a UTF-8 byte can be.
std::string lower_bytes(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Without the cast, bytes from 0x80 up could be negative, count as below 0x20 and get every
// accented UTF-8 name refused.
bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The name goes in unescaped, so the caller must have ruled out control bytes. A game value of 0
// (not known) is written as "kv3", like 1.
void write_mod_txt(const fs::path& copy, const StagedMod& staged, std::int32_t game) {
    std::ofstream out(copy / "mod.txt", std::ios::binary | std::ios::trunc);
    out << "# Written by the game when this mod was added (it had no mod.txt).\n";
    out << "name=" << staged.name << '\n';
    out << "for=" << (game == 2 ? "kv3vr" : "kv3") << '\n';
    if (staged.moved_to_qbd != 0)
        out << "# It was packed as the contents of the game's qbd folder, with no qbd folder of its own: the "
               "game "
               "put\n# those files under qbd, where it reads them.\n";
    const std::vector<ModWorld> worlds = world_missions(platform::u8text(copy));
    if (worlds.empty()) return;
    std::vector<std::string> log;
    const std::vector<std::string> lines = write_world_missions(platform::u8text(copy), worlds, log);
    out << "# Worlds the game does not have, found in its qbd folder: each one's line, its Instant Action "
           "maps and "
           "a\n# campaign of its missions in number order.\n";
    for (const std::string& line : lines) out << line << '\n';
    for (const std::string& line : log) std::printf("kv3: import: %s\n", line.c_str());
}

// Every refusal returns through here. Dropping the staging folder also deletes the mod's files,
// which lie inside it, so nothing may use them afterwards.
ModFinish verdict(ModFinish result, StagedMod& staged, std::string words) {
    result.words = std::move(words);
    staged.drop_staging();
    return result;
}

// Whether a warning is about a path taken out, or an entry of an archive taken out.
bool about_left_out(const std::string& subject, const std::vector<std::string>& left_out) {
    // With "qbd/a.qbd" taken out, "qbd/a.qbd:maps/x" matches through the colon, but "qbd/a.qbd2"
    // does not.
    for (const std::string& p : left_out)
        if (subject == p ||
            (subject.size() > p.size() && subject.compare(0, p.size(), p) == 0 && subject[p.size()] == ':'))
            return true;
    return false;
}

}  // namespace

std::array<std::int32_t, 4> keep_changed_entries(const std::string& mod_folder, const std::string& install) {
    std::array<std::int32_t, 4> counts{};  // converted, entries kept, identical removed, not converted
    if (install.empty()) return counts;
    for (const std::string& rel : list_reader_files(mod_folder)) {
        if (!is_reader_archive(rel)) continue;
        const std::string game = find_ignoring_case(install, rel);
        std::error_code ec;
        // A link does not count as the game's archive, and a failed status query gives a type that
        // is not regular, so both land in "not converted".
        if (game.empty() || !fs::is_regular_file(fs::symlink_status(platform::u8path(game), ec))) {
            ++counts[3];
            continue;
        }
        const EntriesFileResult r = entries_from_archive(mod_folder + "/" + rel, game);
        if (r.status == 1) {
            ++counts[2];
        } else if (r.status == 2) {
            ++counts[0];
            // An archive with 3 changed and 2 added entries adds 1 to the converted count and 5
            // here.
            counts[1] += r.changed + r.added;
        } else {
            ++counts[3];
        }
    }
    return counts;
}

ModFinish finish_added_mod(const std::string& write_dir, StagedMod& staged, std::int32_t game,
                           const std::string& install) {
    ModFinish result;
    const fs::path copy(platform::u8path(staged.folder));
    std::error_code ec;
    // A second call with the same StagedMod ends here, since dropping the staging folder clears
    // its path.
    if (staged.staging.empty() || staged.folder.empty() || !fs::is_directory(fs::symlink_status(copy, ec)))
        return verdict(std::move(result), staged, "Not added: it is gone from the staging folder.");
    if (!staged.has_mod_txt) {
        // Differs from the old game: a name holding a line break or another
        // control byte would write lines of its own into mod.txt.
        if (has_control_byte(staged.name))
            return verdict(std::move(result), staged, "Not added: its name holds a control character.");
        // Done before the archives are reduced, so the search for new worlds sees them as they
        // came, and before the check, which then sees the final mod.txt.
        write_mod_txt(copy, staged, game);
    }
    result.archives = keep_changed_entries(staged.folder, install);
    ModFindings findings;
    result.check_lines = mod_check(staged.folder, install, &result.errors, &findings);
    for (const std::string& rel : findings.left_out) {
        // A path leading out of the mod folder must not reach the remove below, which would delete
        // something elsewhere.
        if (path_leaves_folder(rel)) continue;
        std::error_code rec;
        fs::remove(copy / platform::u8path(rel), rec);
        // Removing a file that is already gone sets no error, so it is listed too; one that could
        // not be deleted is not.
        if (!rec) result.left_out.push_back(rel);
    }
    result.warnings = static_cast<std::int32_t>(findings.warning_records.size());
    std::vector<ModWarning> left;
    // The check cannot report the dll's lost texts, so a warning is built by hand and counted on
    // top of the check's own.
    if (staged.dll.had_dll && !staged.dll.reason.empty()) {
        ModWarning dll;
        dll.file = "Korv3Msg.dll";
        dll.defect.what = staged.dll.reason;
        dll.defect.handling =
            "IMPORT left this file out, so the game's own texts are shown where the mod changed or added one";
        dll.defect.old_game = "not known";
        dll.kind = 0;
        left.push_back(std::move(dll));
        ++result.warnings;
    }
    if (result.errors > 0) {
        std::string first;
        // Only the first error is quoted: "error: bad map" gives "Not added: the game would refuse
        // this mod: bad map."
        for (const std::string& line : result.check_lines)
            if (line.size() >= 7 && line.compare(0, 7, "error: ") == 0) {
                first = line.substr(7);
                break;
            }
        std::string words = "Not added: the game would refuse this mod";
        if (!first.empty()) words += ": " + first;
        // Differs from the old game: a reason that ends its own sentence gets
        // no second full stop.
        if (words.back() != '.') words += '.';
        return verdict(std::move(result), staged, std::move(words));
    }
    const fs::path mods = platform::u8path(write_dir) / "mods";
    fs::create_directories(mods, ec);
    // Files count as well as folders, and case is ignored: with "alpha" present, "Alpha" becomes
    // "Alpha (2)".
    std::vector<std::string> taken;
    for (fs::directory_iterator it(mods, ec), end; !ec && it != end; it.increment(ec))
        taken.push_back(lower_bytes(platform::u8text(it->path().filename())));
    const std::string base = safe_file_name(staged.name);
    std::string name;
    for (int n = 1; n <= 999 && name.empty(); ++n) {
        const std::string candidate = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        if (std::find(taken.begin(), taken.end(), lower_bytes(candidate)) == taken.end()) name = candidate;
    }
    if (name.empty()) return verdict(std::move(result), staged, kNoFreeModName);

    for (const ModWarning& w : findings.warning_records) {
        // A warning is kept when its own text says the file was left out, or when its file was
        // really deleted above.
        const bool left_text =
            w.defect.handling.size() >= 25 && w.defect.handling.find(kLeftNow) != std::string::npos;
        if (!left_text && !about_left_out(w.file, result.left_out)) continue;
        if (w.text_only) continue;
        ModWarning kept = w;
        std::string& h = kept.defect.handling;
        // The file is gone by now, so the present tense becomes the past in the record that stays
        // with the mod.
        if (h.size() >= 27)
            if (const std::size_t at = h.find(kLeavesNow); at != std::string::npos)
                h.replace(at, sizeof(kLeavesNow) - 1, kLeftNow);
        left.push_back(std::move(kept));
    }
    if (left.empty()) {
        std::error_code rec;
        fs::remove(copy / "kv3-mod-left-out.txt", rec);
    } else {
        write_left_out_file(staged.folder, left);
    }
    {
        // The inner block closes this stream before the rename, because Windows can refuse to move
        // a folder with an open file in it.
        std::ofstream marker(copy / "kv3-mod-added.txt", std::ios::trunc);
        marker << "Added by the game from " << staged.source << ".\n"
               << "The game only ever removes or replaces a mod folder with this file in it.\n";
    }
    const fs::path target = mods / platform::u8path(name);
    // The call resets ec, so the test below sees only the rename's own result, not an earlier
    // failure.
    fs::rename(copy, target, ec);
    if (ec) return verdict(std::move(result), staged, kCannotMoveMod + ec.message() + ").");
    // Must follow the rename: before it, this would delete the mod itself.
    staged.drop_staging();
    result.added = true;
    result.folder = name;
    mod_parse(read_text_file(platform::u8text(target / "mod.txt")), result.info);
    result.info.folder = name;
    result.info.path = platform::u8generic(target);
    return result;
}

}  // namespace korv3
