#pragma once
// The player's own configurations of a chassis, kept between runs in one
// archive per chassis ("configs\<key>.kv3"), and single configurations
// leaving the game as loadout files ("export\<key>_<name>.k3c") and coming
// back through the folder "import".

#include <cstdio>
#include <memory>
#include <string>

#include "korv3/mechdef/mech_definition.h"

namespace korv3 {

inline constexpr std::int32_t kChassisFileVersion = 15;

void set_configs_folder(const std::string& folder);  // empty: "configs"
const std::string& configs_folder();
// The archive's writer of one configuration entry (a MechConfig): the
// configuration's own write into the open file where the archive put it, its
// count unchanged, which the archive records as the entry's size. It neither
// seeks, flushes nor closes; a null file writes nothing and gives 0.
std::uint32_t write_config_entry(std::FILE* file, void* config);
// "<configs folder>\<key>.kv3".
std::string chassis_file_path(std::int32_t chassis);

// Adds the chassis file's configurations to the list. False, with the reason,
// when the file does not open as an archive, holds another version or names
// mods that are not enabled; the last two also block saving the list so the
// file is never replaced by what could not be read.
bool chassis_configs_load(ChassisConfigs& list, std::string* reason = nullptr);
// Writes the user-made configurations (under a temporary name, put in place
// when whole); false when save-blocked or the file cannot be written.
bool chassis_configs_save(const ChassisConfigs& list);
MechConfig* chassis_configs_find(const ChassisConfigs& list, const char* name);
// Takes a user-made configuration out of the list without destroying it (the
// caller takes it back); false for null or a stock configuration.
bool chassis_configs_remove(ChassisConfigs& list, MechConfig* config, std::unique_ptr<MechConfig>* taken = nullptr);

// "export\<key>_<name>.k3c"; false when it is not written, with the reason.
bool loadout_export(const MechConfig& config, std::string* reason = nullptr);
// The first valid loadout of "import", or null.
std::unique_ptr<MechConfig> loadout_import();

// One loadout file read from an open stream (`path` its game path, whose mod
// numbers are recorded beside it): the configuration, whether it read whole
// and is valid, and whether the mods it names were all known (a loadout that
// names others is kept under its name for a later import).
struct LoadoutRead {
    std::unique_ptr<MechConfig> config;
    bool usable = false;
    bool mods_known = false;
};
LoadoutRead loadout_read(std::FILE* file, const std::string& path);

}  // namespace korv3
