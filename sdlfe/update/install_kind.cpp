/*
 * Decides the install kind from the environment first, then from the uninstaller beside the
 * program, and last from whether the folder lies under a system program folder. Nothing is cached,
 * so a changed environment shows at the next call.
 */
#include "sdlfe/update/install_kind.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace sdlfe {

namespace {

// A trailing separator would give the path an empty last element and disturb the comparison of
// folders.
fs::path without_trailing_separators(std::string_view text) {
    return platform::u8path(tolvek::without_end_separators(text));
}

}  // namespace

InstallKind install_kind_in(std::string_view program_folder) {
    if (const char* value = std::getenv("KV3_INSTALL_KIND")) {
        const std::string_view v(value);
        if (v == "dev") return kind_development;
        if (v == "setup-user") return kind_windows_setup_user;
        if (v == "setup-machine") return kind_windows_setup_machine;
        if (v == "folder") return kind_folder;
        if (v == "appimage") return kind_appimage;
        if (v == "mac") return kind_mac_app;
        // A variable set to empty text ends here too, without a look at the folder.
        return kind_unknown;
    }
    if (program_folder.empty()) return kind_unknown;
    const fs::path folder = without_trailing_separators(program_folder);
    std::error_code ec;
    // A failed lookup also counts as no uninstaller.
    if (!fs::is_regular_file(folder / "unins000.exe", ec)) return kind_folder;
    for (const char* name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::error_code e1, e2;
        const fs::path program = fs::weakly_canonical(folder, e1);
        const fs::path programs = fs::weakly_canonical(without_trailing_separators(value), e2);
        if (e1 || e2) continue;
        // "C:/Program Files/Game" against "C:/Program Files" gives "Game", so a machine install. A
        // folder outside gives "../..." and another drive gives empty text; neither matches.
        const fs::path relative = program.lexically_relative(programs);
        const std::string text = platform::u8generic(relative);
        if (!text.empty() && text[0] != '.') return kind_windows_setup_machine;
    }
    return kind_windows_setup_user;
}

InstallKind install_kind() {
    return install_kind_in(tolvek::base_folder());
}

}  // namespace sdlfe
