/*
 * Chooses where an install of the family goes: the root recorded in the marker when it suits the
 * install, else a default built from environment variables. The choice reads and parses the marker
 * on each call, and nothing is cached. Missing values travel as empty strings, so callers must
 * test a returned path before using it.
 */
#include "tolvek/datafolder/family_root.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"

namespace tolvek {

namespace {

std::string env_value(const char* name) {
    // A std::string must not be built from a null pointer, so an unset variable becomes empty and
    // looks the same as one set to nothing.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The folder with the names below it, joined by the system's own separator
// (on Windows the player reads LOCALAPPDATA's folder, then Programs\Vornhold).
std::string joined_below(const std::string& base, std::initializer_list<std::string_view> names) {
    std::filesystem::path out = platform::u8path(base);
    for (const std::string_view name : names) out /= platform::u8path(name);
    return platform::u8text(out.make_preferred());
}

}  // namespace

std::string family_root_marker_path() {
    const std::string family = family_folder();
    if (family.empty()) return {};
    return join_path(family, kFamilyRootMarker);
}

bool read_family_root(FamilyRoot& record) {
    record = FamilyRoot{};
    const std::string path = family_root_marker_path();
    if (path.empty()) return false;
    return parse_family_root(read_file_text(platform::u8path(path)), record);
}

bool parse_family_root(std::string_view content, FamilyRoot& record) {
    // Cleared first, so a record used before keeps no old fields.
    record = FamilyRoot{};
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = content.substr(at, end - at);
        at = end + 1;
        // Splits at the first "=", so "root = D:/a=b" gives the root "D:/a=b". Unknown keys are
        // ignored, and the last of a repeated key wins.
        const std::size_t eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos) continue;
        const std::string key = trim_blanks(line.substr(0, eq));
        std::string value = trim_blanks(line.substr(eq + 1));
        if (key == "root")
            record.root = std::move(value);
        else if (key == "scope")
            record.scope = std::move(value);
        else if (key == "by")
            record.by = std::move(value);
        else if (key == "at")
            record.at = std::move(value);
    }
    return !record.root.empty();
}

std::string trim_blanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    // For two spaces, "a b" and a line end, `first` is 2 and `last` is 4, so 3 characters are
    // kept, the inner space among them.
    return std::string(text.substr(first, last - first + 1));
}

std::string default_install_folder(bool all_users) {
    if (all_users) {
        const std::string base = env_value("ProgramFiles");
        return base.empty() ? std::string() : joined_below(base, {kFamilyFolderName});
    }
    const std::string base = env_value("LOCALAPPDATA");
    return base.empty() ? std::string() : joined_below(base, {"Programs", kFamilyFolderName});
}

std::string check_install_place(bool all_users, std::string& note) {
    note.clear();
    FamilyRoot recorded;
    if (read_family_root(recorded)) {
        // Only an install for every user is held to the scope; a single user's install takes any
        // recorded root it can write.
        if (all_users && recorded.scope == "user") {
            note = "the recorded family folder " + recorded.root +
                   " is one user's, and this install is for every user";
        } else if (can_write_path(recorded.root)) {
            return recorded.root;
        } else {
            note = "the recorded family folder " + recorded.root + " can't be made or written by this user";
        }
    }
    const std::string fallback = default_install_folder(all_users);
    // Without a usable marker the note is still empty here and stays so, since no recorded root
    // was passed over.
    if (!note.empty()) note += ": the default " + fallback + " is used";
    return fallback;
}

std::string applications_folder() {
    // Any non-empty value switches to the test path, keeping the real applications folder out of
    // the checks.
    if (!env_value("TOL_VEK_TEST").empty()) return "/var/empty/tolvek-test-applications";
    return "/Applications";
}

}  // namespace tolvek
