#pragma once
// The family's install folder: the root marker "vornhold-root.txt" in the
// family folder (key=value lines: root, scope, by, at), the default install
// folders for one user or every user, and the choice of where a new install
// of the family goes. Nothing here writes the marker.

#include <string>
#include <string_view>

namespace tolvek {

inline constexpr std::string_view kFamilyRootMarker = "vornhold-root.txt";

struct FamilyRoot {
    std::string root;   // the family's install folder
    std::string scope;  // "user" or "all"
    std::string by;
    std::string at;
};

// The marker's path in the family folder; empty when there is no family folder.
std::string family_root_marker_path();

// Reads the marker; true when it names a root.
bool read_family_root(FamilyRoot& record);

// Fills the record from the marker's text; true when `root` is not empty.
bool parse_family_root(std::string_view content, FamilyRoot& record);

// The text without leading and trailing spaces, tabs, CRs and LFs.
std::string trim_blanks(std::string_view text);

// <ProgramFiles>/Vornhold for every user, <LOCALAPPDATA>/Programs/Vornhold for
// one; empty when the variable is unset or empty.
std::string default_install_folder(bool all_users);

// The recorded root when it fits the install and can be written, else the
// default; `note` says why a recorded root was passed over (else empty).
std::string check_install_place(bool all_users, std::string& note);

// The system's folder of applications as the kit's place checks use it.
std::string applications_folder();

}  // namespace tolvek
