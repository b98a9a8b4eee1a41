/*
 * Builds an ordered list of folders where an earlier install may lie, out of registry texts,
 * environment variables and the start folder. Registry reads go through registry_reader(), which
 * hands out an injected reader or else system_registry; the text is checked for length, cleaned by
 * normalise_install_path and appended by add, which drops empty texts and repeats. A repeat keeps
 * its first position, so the order of the blocks in find_old_game_install is the ranking of the
 * candidates. The one state that lasts between calls is the reader in reader_slot().
 */
#include "tolvek/datafolder/old_install.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/registry.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// Begins with "SOFTWARE\", so system_registry can put the 32-bit view's part behind it, and ends
// with "\", so a program name can follow directly.
constexpr std::string_view kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// Read through the user hive, where system_registry changes nothing in the key, so the WOW6432Node
// form has to be spelled out here.
constexpr std::string_view kVirtualStorePrefixes[] = {
    "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\",
    "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\",
};

bool is_separator_or_blank(char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '\\';
}

std::string trim_end(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && is_separator_or_blank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

std::string slashes_to_backslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The system's registry. Away from Windows the compatibility prefix's export
// files stand in, and the drive paths they hold become paths of this system.
std::optional<std::string> system_registry(RegistryHive hive, std::string_view key, std::string_view value) {
    std::string path;
    if (hive == RegistryHive::user) {
        path = "HKEY_CURRENT_USER\\";
        path += key;
    } else {
        path = "HKEY_LOCAL_MACHINE\\";
        std::string_view rest = key;
        // A 32-bit program's view of the machine's software lives below
        // "SOFTWARE\WOW6432Node".
        if (hive == RegistryHive::machine_32 && lower_ascii(rest.substr(0, 9)) == "software\\") {
            // "SOFTWARE\Maker\Game" becomes "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Maker\Game";
            // the 9 characters of "SOFTWARE\" are dropped from the rest so they do not appear
            // twice.
            path += "SOFTWARE\\WOW6432Node\\";
            rest.remove_prefix(9);
        }
        path += rest;
    }
    std::optional<std::string> text = platform::registry_read_text(path, value);
    if (!text) return text;
#ifndef _WIN32
    // The conversion gets the path without its quotes. When it yields nothing, the text is
    // returned as read, quotes included, and normalise_install_path removes them later.
    std::string_view bare = *text;
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') bare = bare.substr(1, bare.size() - 2);
    std::string local = platform::registry_path_to_local(bare);
    if (!local.empty()) return local;
#endif
    return text;
}

// A function's static is built at its first use, so the slot works whatever order globals start
// in. It holds an empty function until set_registry_reader fills it.
RegistryReader& reader_slot() {
    static RegistryReader reader;
    return reader;
}

// Adds the text unless it is empty or already listed.
void add(std::vector<std::string>& list, std::string text) {
    if (text.empty()) return;
    if (std::find(list.begin(), list.end(), text) != list.end()) return;
    list.push_back(std::move(text));
}

void add_registry(std::vector<std::string>& list, RegistryHive hive, const std::string& key,
                  std::string_view value) {
    const std::optional<std::string> text = registry_reader()(hive, key, value);
    // The limit applies to the raw text, before cleaning: 1023 bytes pass, 1024 count as absent.
    if (!text || text->size() > kRegistryTextLimit) return;
    add(list, normalise_install_path(*text));
}

// The folder's real subfolders (no links, no names beginning with "."), at
// most the limit of them, in byte order.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> kept;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (kept.size() >= kSubfolderLimit) break;
        std::error_code kind_ec;
        // symlink_status looks at the entry itself, so a link to a folder is no directory here and
        // the search does not leave through it.
        const fs::file_status link = it->symlink_status(kind_ec);
        if (kind_ec || !fs::is_directory(link)) continue;
        std::string name;
        if (!path_utf8(it->path().filename(), name) || name.empty() || name[0] == '.') continue;
        std::string text;
        if (!path_utf8(it->path(), text)) continue;
        kept.push_back(std::move(text));
    }
    // Directory iteration has no defined order; the sort keeps the candidate order stable between
    // runs.
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace

void set_registry_reader(RegistryReader reader) {
    reader_slot() = std::move(reader);
}

const RegistryReader& registry_reader() {
    static const RegistryReader system = system_registry;
    const RegistryReader& injected = reader_slot();
    return injected ? injected : system;
}

std::string normalise_install_path(std::string_view text) {
    // The size test matters for a lone quote, which is both first and last character: 1 - 2 would
    // wrap around.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    // Only spaces and separators: a tab is a character of the name as the registry holds it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '/' || text.back() == '\\'))
        text.remove_suffix(1);
    std::string folder(text);
    // "C:\Old\GAME.EXE" gives "C:\Old"; the text ".exe" alone has 4 characters and stays.
    if (folder.size() > 4 && lower_ascii(std::string_view(folder).substr(folder.size() - 4)) == ".exe")
        folder = parent_text(folder);
    return folder;
}

std::vector<std::string> find_old_game_install(const OldInstallHints& hints, std::string_view start_folder) {
    std::vector<std::string> found;

    for (const RegistryHive hive : {RegistryHive::machine_32, RegistryHive::machine_64}) {
        for (const auto& [key, value] : hints.registry_values)
            add_registry(found, hive, "SOFTWARE\\" + key, value);
        for (const std::string& program : hints.programs) {
            const std::string key = std::string(kAppPaths) + program;
            add_registry(found, hive, key, "Path");
            // The default value usually holds the program's full path. "C:\Old\game.exe" here and
            // "C:\Old\" under "Path" both become "C:\Old", so add keeps one.
            add_registry(found, hive, key, "");
        }
    }

    for (const std::string_view prefix : kVirtualStorePrefixes)
        for (const auto& [key, value] : hints.registry_values)
            add_registry(found, RegistryHive::user, std::string(prefix) + key, value);

    // Two of these often hold the same folder, depending on whether the process is 32-bit or
    // 64-bit; add drops the repeats.
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "ProgramW6432"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        for (const std::string& folder : hints.folders)
            add(found, std::string(value) + "\\" + slashes_to_backslashes(folder));
    }

    const char* system_drive = std::getenv("SystemDrive");
    const std::string drive = system_drive ? system_drive : "C:";
    for (const std::string& folder : hints.folders) add(found, drive + "\\" + slashes_to_backslashes(folder));
    for (const std::string& folder : hints.drive_folders)
        add(found, drive + "\\" + slashes_to_backslashes(folder));

    if (start_folder.empty()) return found;
    const std::string start = trim_end(start_folder);
    std::vector<std::string> around{start, parent_text(start)};
    const std::string lower = lower_ascii(start);
    // For "/Apps/Old.app/Contents/MacOS" the cut at bundle + 4 keeps "/Apps/Old.app", whose parent
    // is "/Apps". Lower-casing keeps the length, so the position also holds in start.
    const std::size_t bundle = lower.find(".app/contents/");
    if (bundle != std::string::npos) around.push_back(parent_text(start.substr(0, bundle + 4)));
    for (const std::string& folder : around) {
        // A start folder of "/" is trimmed to nothing and must not reach subfolders.
        if (folder.empty()) continue;
        add(found, folder);
        if (hints.list_subfolders)
            for (std::string& sub : subfolders(folder)) add(found, std::move(sub));
    }
    return found;
}

}  // namespace tolvek
