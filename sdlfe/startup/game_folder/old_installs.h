#pragma once
// Earlier installs of this rebuild that the maker's setups left: where to look
// (the program folders and the family folders), what to look for, and the
// report the start-up logs. The search itself, which clears what it finds file
// by file, is the file-set code's; its steps are slots here so a test can
// stand in for them.

#include <functional>
#include <string>
#include <vector>

#include "sdlfe/startup/game_folder/game_files.h"
#include "tolvek/gamefolder/old_installs.h"

namespace sdlfe {

struct OldInstallPlaces {
    std::vector<std::string> program_places;
    std::vector<std::string> family_places;
};

// What the old game's setups used, which only a table can give: the folder
// they made under the program folders, the two setups' uninstall keys and the
// known-files table (the install record's format) of the installs that carried
// no record. Empty until a table is installed; a search without it looks only
// in the family folders and knows no files.
struct OldInstallData {
    std::string product_folder;
    std::vector<std::string> uninstall_keys;
    std::string known_files;
};
void set_old_install_data(OldInstallData data);
const OldInstallData& old_install_data();

// The steps of the search; an empty member takes tolvek's.
struct OldInstallSeams {
    std::function<std::vector<tolvek::OldInstall>(const tolvek::OldInstallSearch&, const std::string&)> look;
    std::function<std::string(const tolvek::OldInstall&, const std::string&)> describe;
    std::function<std::string(const std::string&, const std::vector<tolvek::OldInstall>&, const std::string&)>
        list;
};
void set_old_install_seams(OldInstallSeams seams);

// Appends the folder text unless it is empty or names (lexically) a folder the
// list holds already; the text is kept as given.
void add_place(std::vector<std::string>& places, const std::string& folder);

// The places to look in: a test root (KV3_OLD_INSTALLS_ROOT, in test builds
// only) when TOL_VEK_TEST is set, else the system's program folders and the
// family folders.
OldInstallPlaces find_old_installs();

// Fills `search` for the places; false, with the known-files table's fault in
// `reason` and `search` untouched, when the table is refused.
bool old_install_keys(const OldInstallPlaces& places, const std::string& settings_folder,
                      tolvek::OldInstallSearch& search, std::string& reason);

struct OldInstallReport {
    std::vector<std::string> lines;  // "old installs: " and each install's description
    std::string note;
};
OldInstallReport report_old_installs(const tolvek::OldInstallSearch& search,
                                     const std::string& program_folder, const std::string& settings_folder);

// The start-up's search: places, keys and report, as the start logs them.
OldInstallsReport old_installs_at_start(const std::string& settings_folder);

}  // namespace sdlfe
