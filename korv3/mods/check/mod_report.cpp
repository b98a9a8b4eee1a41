/*
 * Turns the findings of the mod check into text and puts mod texts on disk. The report joins the
 * check's findings with the notes of the last mount and hands both to the description; a separate
 * writer stores an added mod's left-out warnings as tab-separated lines. Saved reports go into one
 * folder that carries a marker file, and a folder of that name without the marker is refused.
 */
#include "korv3/mods/check/mod_report.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "korv3/mods/check/mod_description.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_names.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

constexpr char kLeftOutHeader[] =
    "# Written by the game when it added this mod: the files it left out of it, and why (INFO on the MODS "
    "screen "
    "shows them).\n";
constexpr char kReportsMarker[] = "kv3-mod-reports.txt";
constexpr char kReportsMarkerLine[] =
    "Made by the game for INFO's text files (the MODS screen), one a mod, replaced each time INFO is "
    "opened.\n";

// Tabs separate the fields of a left-out record and a newline ends it, so one of these inside a
// text would shift the fields after it; each becomes a space.
std::string one_line_field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string generic(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// A key is one folder's name, so separators and ":" are refused outright: "a/b" would otherwise
// put the report in another folder.
bool key_names_a_file(std::string_view key) {
    if (key.empty() || key == "." || key == "..") return false;
    if (key.find_first_of("/\\:") != std::string_view::npos) return false;
    // Differs from the old game: a device name (con, aux, nul...) or a name
    // ending in a dot or a space cannot be a file on the player's system.
    return check_windows_name(std::string(key), nullptr);
}

}  // namespace

std::vector<std::string> mod_report(std::string_view mod_folder, std::string_view game_folder,
                                    std::string_view key, std::int32_t* errors, std::int32_t* warnings) {
    ModFindings findings;
    std::int32_t count = 0;
    // The count goes into a local first, because the caller may pass no `errors` pointer.
    mod_check(mod_folder, game_folder, &count, &findings);
    // A mod without notes from the last mount, or a call without a key, leaves the findings' notes
    // as the check left them.
    if (!key.empty()) {
        const auto& notes = mount_notes();
        const auto it = notes.find(std::string(key));
        if (it != notes.end()) findings.mount_notes = it->second;
    }
    if (errors) *errors = count;
    if (warnings) *warnings = static_cast<std::int32_t>(findings.warning_records.size());
    return describe_mod(findings);
}

bool write_left_out_file(std::string_view mod_folder, const std::vector<ModWarning>& warnings) {
    // Binary mode keeps "\n" as one byte on Windows too; truncation drops the records of an
    // earlier write.
    std::ofstream out(platform::u8path(mod_folder) / "kv3-mod-left-out.txt",
                      std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << kLeftOutHeader;
    for (const ModWarning& w : warnings) {
        out << one_line_field(w.file) << '\t' << one_line_field(w.defect.what) << '\t'
            << one_line_field(w.defect.handling) << '\t' << one_line_field(w.defect.old_game) << '\t'
            << one_line_field(w.defect.fix) << '\t' << one_line_field(w.defect.note) << '\n';
    }
    return static_cast<bool>(out);
}

std::string mod_reports_folder(std::string_view write_folder) {
    return generic(platform::u8generic(platform::u8path(write_folder) / "mod-reports"));
}

bool write_mod_report(std::string_view write_folder, std::string_view key,
                      const std::vector<std::string>& lines, std::string* path, std::string* error) {
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!key_names_a_file(key)) return fail("the mod's folder name cannot name a file");
    const std::string folder = mod_reports_folder(write_folder);
    const fs::path marker = platform::u8path(folder) / kReportsMarker;
    std::error_code ec;
    // symlink_status does not follow links, so a link named "mod-reports" is seen as a link and
    // refused below, even when it leads to a real folder.
    const fs::file_status st = fs::symlink_status(platform::u8path(folder), ec);
    if (ec || !fs::exists(st)) {
        fs::create_directories(platform::u8path(folder), ec);
        if (ec) return fail("cannot make " + folder + " (" + ec.message() + ")");
        // The marker is written in the same call that makes the folder. Later calls accept an
        // existing folder only with this file in it, so a folder the player made under that name
        // is not written into.
        std::ofstream m(marker, std::ios::binary | std::ios::trunc);
        m << kReportsMarkerLine;
        if (!m) return fail("cannot write in " + folder);
    } else if (fs::is_symlink(st) || !fs::is_directory(st) || !is_plain_file(marker)) {
        return fail(folder + " is not a folder the game made, so nothing is written into it");
    }
    const std::string file =
        generic(platform::u8generic(platform::u8path(folder) / platform::u8path(std::string(key) + ".txt")));
    // A report that does not exist yet passes; only a link or a folder in its place is refused.
    const fs::file_status fst = fs::symlink_status(platform::u8path(file), ec);
    if (fs::is_symlink(fst) || fs::is_directory(fst))
        return fail(file + " is not a file the game can replace");
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    // Replaced whole, and never in place of a fifo, a device or a socket.
    if (!platform::replace_file(platform::u8path(file), text, ".part"))
        return fail("cannot write " + file + " (" + platform::replace_failure_reason(errno) + ")");
    // Set on success only; after a failure the caller's string is unchanged.
    if (path) *path = file;
    return true;
}

}  // namespace korv3
