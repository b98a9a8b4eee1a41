#include "sdlfe/launcher/folders.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "sdlfe/startup/code_page.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/files/join_path.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

bool exists_no_throw(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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
    fs::directory_iterator it(folder.empty() ? std::string(".") : folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (same_ignoring_ascii_case(entry, name)) return entry;
    }
    return {};
}

}  // namespace

std::string game_folder_of(const std::string& program, const std::string& fallback) {
    if (program.empty()) return fallback;
    const fs::path folder = fs::path(program).parent_path();
    std::error_code ec;
    const fs::file_status st = fs::status(folder / "virirod-game-folder.txt", ec);
    if (!ec && fs::is_regular_file(st)) return folder.string();
    return fallback;
}

std::string usual_data_folder(const char* title) {
    if (const char* usual = std::getenv("KV3_USUAL_FOLDER")) return usual;
    char* pref = SDL_GetPrefPath("Vornhold", title);
    if (!pref) return {};
    std::string folder(pref);
    SDL_free(pref);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return tolvek::settle_family_folder(folder, own::data_game());
}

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
        start = end + 1;
        if (name.empty()) continue;
        std::string joined = tolvek::join_path(current, name);
        if (!exists_no_throw(joined)) {
            const std::string entry = entry_ignoring_case(current, name);
            if (entry.empty()) return {};
            joined = tolvek::join_path(current, entry);
        }
        current = std::move(joined);
    }
    return exists_no_throw(current) ? current : std::string();
}

}  // namespace sdlfe
