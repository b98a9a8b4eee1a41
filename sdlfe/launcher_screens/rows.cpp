// The game page's rows with their buttons, the download-place question's
// buttons, the game files the launcher made itself, the copies other games'
// programs report, and a game's own arguments.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_screens/screens.h"
#include "tolvek/files/join_path.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Builds the game page's rows and buttons in the launcher's lists, and works out which folders and
// arguments belong to a game. A row comes first and its buttons directly after it, because
// add_row_button attaches to whichever row is last. The two copy rows follow that order and take
// their version words from the entry texts. launcher_game_files is a chain of checks that gives an
// empty string at the first one that fails, and it compares folders only after both went through
// the path helper here.
fs::path weakly_canonical_or_normal(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

// Puts the separator between items only: "a" and "b" with " and " give "a and b", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* between) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? between : "") + items[i];
    return out;
}

}  // namespace

void add_row(Launcher& l, const std::string& title, const std::string& text, const std::string& path) {
    UiPanel row;
    row.title = title;
    // Taken before the push, so the size is this row's own index: the first row gets "r0".
    row.buttons = "r" + std::to_string(l.rows.size());
    row.on = true;
    row.lines = {UiLine{text, "text", 0}, UiLine{path, "path", 3}};
    l.rows.push_back(std::move(row));
}

void add_row_button(Launcher& l, std::int32_t action, const std::string& label, const std::string& log_name) {
    const std::size_t rows = l.rows.size();
    LauncherButton& b =
        add_button(l, action, "r" + std::to_string(rows == 0 ? 0 : rows - 1), label, "", !job_running(l));
    b.kind = "flat";
    b.log_name = log_name;
}

void launcher_copy_row(Launcher& l, const std::string& title, std::int32_t g,
                       const std::string& folder_name) {
    // Not range-checked here: the caller must pass a valid, non-negative game.
    const std::size_t i = static_cast<std::size_t>(g);
    // A folder recorded for this one game overrides the common games folder.
    const std::string& root = l.game_folder[i].empty() ? l.games_folder : l.game_folder[i];
    const std::string folder = platform::shown_path(tolvek::join_path(root, folder_name));
    // With a known tag this reads "Version ..., installed by the launcher", without one "Installed
    // by the launcher".
    const std::string text =
        first_capital(version_prefix(l.game_record[i].tag) + "installed by the launcher");
    add_row(l, title, text, folder);
    add_row_button(l, 182, "UNINSTALL", "");
}

void linked_copy_row(Launcher& l, const std::string& title, const std::string& words, std::int32_t g) {
    const std::size_t i = static_cast<std::size_t>(g);
    std::string path = l.linked_program[i];
    const std::size_t bundle = path.find(".app/Contents/MacOS/");
    // Shows the bundle instead of the program inside it: "/Applications/X.app/Contents/MacOS/x"
    // becomes "/Applications/X.app", the 4 being the length of ".app". Only the local copy is cut.
    if (path.size() > 19 && bundle != std::string::npos) path.resize(bundle + 4);
    const GameUninstaller& plan = l.game_uninstaller[i];
    std::string text = first_capital(version_prefix(l.linked_version[i]) + words);
    if (!plan.second.empty()) text += kDot + plan.second;
    add_row(l, title, text, path);
    add_row_button(l, 181, "UNLINK", "");
    // The label equals the one on the launcher's own copy, so the separate log name tells the two
    // apart.
    if (plan.kind != 0) add_row_button(l, 185, "UNINSTALL", "UNINSTALL LINKED");
}

void place_buttons(Launcher& l, std::int32_t& download_at) {
    add_button(l, 37, "go", "CHANGE FOLDER", "", true);
    // Must stand between the two calls: the count before DOWNLOAD is added is its index. With no
    // buttons beforehand, CHANGE FOLDER is 0 and this is 1.
    download_at = static_cast<std::int32_t>(l.buttons.size());
    add_button(l, 38, "go", "DOWNLOAD", "", true).kind = "amber";
    add_button(l, 12, "go", "BACK", "", true);
}

std::string launcher_game_files(const Launcher& l, std::int32_t g) {
    if (g < 0 || g > 1) return {};
    const std::size_t i = static_cast<std::size_t>(g);
    const bool here = l.in_games_folder[i];
    const bool linked = !l.linked_program[i].empty();
    // Exactly one of the two copies must exist; having both or neither ends the search, as does
    // any program set for game 2.
    if (here == linked || beside_program(l, g) || !game_program(l, 2).empty()) return {};
    const std::string unlinked = read_settings_key(
        l.opts.data_folder, "unlinked_" + std::string(upgrades::update::catalog_game(g).key));
    if (!unlinked.empty()) {
        std::error_code ec;
        // symlink_status does not follow links, so even a link whose target is gone counts as
        // still present.
        if (fs::exists(fs::symlink_status(platform::u8path(unlinked), ec))) return {};
    }
    // For game 0 the folder counts only once the install lookup is marked as known.
    const std::string install = g == 1                  ? l.vr_folder
                                : l.korv3_install_known ? l.korv3_install_folder
                                                        : std::string();
    if (install.empty()) return {};
    std::error_code ec;
    // The marker file must be a regular file; a failed status query gives no such type and ends
    // here too.
    if (!fs::is_regular_file(fs::status(platform::u8path(install) / "kv3-install.txt", ec))) return {};
    const fs::path folder = weakly_canonical_or_normal(platform::u8path(install));
    const std::string& data = g == 1 ? l.opts.vr_data_folder : l.opts.data_folder;
    for (const std::string& candidate : {l.game_folder[i], data}) {
        // An empty base would make "install" a relative path, resolved against the working
        // directory.
        if (candidate.empty()) continue;
        // Only a folder named "install" directly under the game's or the data folder qualifies:
        // for "/d" that is "/d/install". Normalising both sides lets different spellings of one
        // folder match.
        if (weakly_canonical_or_normal(platform::u8path(candidate) / "install").compare(folder) == 0)
            return platform::u8text(folder);
    }
    return {};
}

// No answer yet counts as no.
bool current_serves_setup(const Launcher& l) {
    const tolvek::KitAnswer* a = answer_of(l, l.current_game);
    return a && a->setup > 0;
}

void take_reported_copy(Launcher& l, const tolvek::SetupMessage& message) {
    if (message.copy.empty()) return;
    ReportedCopy copy;
    copy.folder = message.copy;
    // "unknown" is the word that copy_description turns into its own phrase, so the two must stay
    // the same.
    copy.data = message.data.empty() ? "unknown" : message.data;
    copy.in_use = message.in_use;
    copy.missing = message.missing;
    std::printf(
        "kv3: launcher: copy %s: %s%s%s\n", copy.folder.c_str(), copy.data.c_str(),
        copy.in_use ? ", in use" : "",
        copy.missing.empty() ? ", nothing missing" : (", missing " + joined(copy.missing, " and ")).c_str());
    // Comes after the log line because the move empties the strings printed there. Nothing is
    // merged: a folder reported twice gives two elements.
    l.found_copies.push_back(std::move(copy));
}

std::vector<std::string> add_game_args(const Launcher& l, std::vector<std::string> args, std::int32_t g) {
    if (g < 0) g = l.current_game;
    // The two games of this program's family name their data folder (the
    // expansion's as the launcher worked it out); the others the installs of
    // the games they need.
    if (g == 0 || g == 1) {
        const std::string& folder = g == 0 ? l.opts.data_folder : l.opts.vr_data_folder;
        // An empty folder adds neither element, so the option is not passed without its value.
        if (!folder.empty()) {
            args.push_back("--write-dir");
            args.push_back(folder);
        }
        return args;
    }
    // Appended behind the caller's arguments, whose order is kept.
    for (std::string& arg : with_args(l, g)) args.push_back(std::move(arg));
    return args;
}

}  // namespace sdlfe
