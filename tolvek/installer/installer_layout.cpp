// Where an installer's files go: the installer folder that holds the game's
// "qbd" folder stands for the game's folder; without such a name, the default
// install folder's part from its "qbd" folder on says where the files go.

#include <string_view>
#include <vector>

#include "tolvek/files/windows_name.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/installer/installer.h"

namespace tolvek {

namespace {

std::vector<std::string> split_parts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool is_qbd(const std::string& part) {
    return tolvek::lowercase(part) == "qbd";
}

bool fail(std::string* message, std::string why) {
    if (message) *message = std::move(why);
    return false;
}

}  // namespace

bool read_installer_mod_layout(InstallerArchive& archive, std::string* message) {
    // The landmark in the names: the parts before the first "qbd" folder.
    bool have_prefix = false;
    std::string first_prefix;
    for (const InstallerFile& f : archive.files) {
        const std::vector<std::string> parts = split_parts(f.name);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!is_qbd(parts[i])) continue;
            std::string prefix;
            for (std::size_t k = 0; k < i; ++k) prefix += parts[k] + "/";
            if (!have_prefix) {
                have_prefix = true;
                first_prefix = prefix;
            } else if (tolvek::lowercase(prefix) != tolvek::lowercase(first_prefix)) {
                return fail(message, "its files name the game's qbd folder in two places (" + first_prefix +
                                         "qbd and " + prefix + "qbd)");
            }
            break;
        }
    }

    // Else the landmark in the default folder: its part from the "qbd" folder on.
    std::string tail;
    if (!have_prefix) {
        const std::vector<std::string> parts = split_parts(archive.default_folder);
        std::size_t at = parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (is_qbd(parts[i])) {
                at = i;
                break;
            }
        }
        if (at == parts.size())
            return fail(message,
                        "it does not say where its files go in the game's folder (no qbd folder in its names or "
                        "its default folder)");
        for (std::size_t i = at; i < parts.size(); ++i) tail += parts[i] + "/";
        // Differs from the old game: the default folder comes from the installer's texts, unchecked; a
        // tail such as qbd/../../x placed every file outside the game's folder.
        if (!is_safe_relative_path(tail))
            return fail(message, "its default folder leads out of the game's folder (" + archive.default_folder + ")");
    }

    std::vector<std::string> dests;
    dests.reserve(archive.files.size());
    const std::string lower_prefix = tolvek::lowercase(first_prefix);
    for (const InstallerFile& f : archive.files) {
        std::string dest;
        if (!have_prefix) {
            dest = tail + f.name;
        } else if (first_prefix.empty()) {
            dest = f.name;
        } else if (f.name.size() > first_prefix.size() &&
                   tolvek::lowercase(f.name.substr(0, first_prefix.size())) == lower_prefix) {
            dest = f.name.substr(first_prefix.size());
        }
        // Differs from the old game: every place is checked as a path inside the game's folder before
        // anything is written there.
        if (!dest.empty() && !is_safe_relative_path(dest))
            return fail(message, "a file's place is not one inside the game's folder (" + dest + ")");
        dests.push_back(std::move(dest));
    }

    archive.game_prefix = first_prefix;
    for (std::size_t i = 0; i < archive.files.size(); ++i) archive.files[i].dest = std::move(dests[i]);
    return true;
}

}  // namespace tolvek
