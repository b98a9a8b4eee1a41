/*
 * Works out the folders the launcher uses and builds a few short texts for its screens. Path
 * lookups go name by name from an existing folder, try the exact spelling first and list a folder
 * only when that fails. File system errors are not thrown but count as "not there", so callers
 * test for an empty string.
 */
#include "sdlfe/launcher/folders.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/startup/code_page.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/files/join_path.h"
#include "tolvek/gamefolder/game_folder_mark.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Follows links, so a link whose target is gone counts as missing, as does a path whose status
// cannot be read.
bool exists_no_throw(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return !ec && fs::exists(st);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded. Other bytes must match exactly, so names that differ in the case of an
// accented letter are different names.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// The entry of `folder` equal to `name` but for ASCII case, in listing order; empty when none.
std::string entry_ignoring_case(const std::string& folder, std::string_view name) {
    std::error_code ec;
    // An empty folder means the current one, which the iterator needs spelled as ".".
    fs::directory_iterator it(platform::u8path(folder.empty() ? std::string(".") : folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = platform::u8text(it->path().filename());
        if (same_ignoring_ascii_case(entry, name)) return entry;
    }
    return {};
}

}  // namespace

std::string game_folder_of(const std::string& program, const std::string& fallback) {
    return tolvek::marked_game_folder(program, fallback);
}

std::string usual_data_folder(const char* title) {
    // The override is returned as it stands: no separators are cut and the family folder rules are
    // not applied.
    if (const char* usual = std::getenv("KV3_USUAL_FOLDER")) return usual;
    char* pref = SDL_GetPrefPath("Vornhold", title);
    if (!pref) return {};
    std::string folder(pref);
    // SDL hands over ownership of the text, so it is freed once copied.
    SDL_free(pref);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return tolvek::settle_family_folder(folder, own::data_game());
}

// A missing folder is itself looked up in its parent first. If "/opt/Games" is missing but "/opt"
// exists, the call repeats with "/opt" and "Games" and may find "/opt/games". Each repeat has a
// shorter folder, so it ends; a missing folder directly under "/" or one without a "/" gives an
// empty answer.
std::string find_ignoring_case(const std::string& folder, const std::string& relative) {
    std::string current = folder;
    if (!folder.empty() && !exists_no_throw(folder)) {
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return {};
        current = find_ignoring_case(folder.substr(0, slash), folder.substr(slash + 1));
        if (current.empty()) return {};
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string_view name(relative.data() + start, end - start);
        // At the last name `end` is the size, so `start` goes one past it and the loop stops.
        // Doubled or trailing slashes give empty names, which are skipped.
        start = end + 1;
        if (name.empty()) continue;
        std::string joined = tolvek::join_path(current, name);
        // The exact name wins when both "Data" and "data" exist.
        if (!exists_no_throw(joined)) {
            const std::string entry = entry_ignoring_case(current, name);
            if (entry.empty()) return {};
            joined = tolvek::join_path(current, entry);
        }
        current = std::move(joined);
    }
    return exists_no_throw(current) ? current : std::string();
}

std::string install_folder(const InstallFolderFacts& facts) {
    // Only this answer goes out without "install" added. A folder the player picked overrides the
    // kit, and the expansion's data folder is taken ahead of game_folder even when it is empty.
    if (facts.kit_game && facts.chosen_folder.empty()) return facts.kit_into;
    const std::string& base = !facts.chosen_folder.empty() ? facts.chosen_folder
                              : facts.expansion            ? facts.expansion_data_folder
                              : !facts.game_folder.empty() ? facts.game_folder
                                                           : facts.data_folder;
    // Differs from the old game: the folder keeps this system's separators instead of having every "/"
    // made a backslash, so the path names a folder that exists on disk.
    return tolvek::join_path(base, "install");
}

std::string join_commas(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

void add_two_lines(UiPanel& panel, const std::string& first, const std::string& second) {
    panel.lines.push_back(UiLine{first, "", 0});
    panel.lines.push_back(UiLine{second, "", 0});
}

// For the text "1.2" and the name "film", both missing gives "1.2 · no music or film", and only
// the film missing gives "1.2 · no film".
std::string with_lacks(const std::string& text, bool no_music, const std::string& name, bool no_name) {
    static const std::string dot = " \xC2\xB7 ";
    if (no_music && no_name) return text + dot + "no music or " + name;
    if (no_music) return text + dot + "no music";
    if (no_name) return text + dot + "no " + name;
    return text;
}

std::string version_with_data(const std::string& version, const std::string& data) {
    if (data.empty() || data == "unknown") return version;
    return version + " " + data;
}

}  // namespace sdlfe
