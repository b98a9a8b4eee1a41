#pragma once
// How this copy of the program was installed, worked out afresh at each call:
// by the Windows Setup for one user or the whole machine, as an unpacked
// folder, or as one of the kinds only the environment can name.

#include <cstdint>
#include <string_view>

namespace sdlfe {

// Texts: tolvek::install_kind_name.
enum InstallKind : std::int32_t {
    kind_unknown = 0,
    kind_development = 1,
    kind_windows_setup_user = 2,
    kind_windows_setup_machine = 3,
    kind_folder = 4,
    kind_appimage = 5,
    kind_mac_app = 6,
};

// KV3_INSTALL_KIND when set ("dev", "setup-user", "setup-machine", "folder",
// "appimage", "mac"; anything else is unknown); else by the program's folder.
InstallKind install_kind();

// The same for a program folder given (empty: unknown).
InstallKind install_kind_in(std::string_view program_folder);

}  // namespace sdlfe
