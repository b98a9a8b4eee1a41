/*
 * Keeps the user-made configurations of a chassis in one archive and passes single configurations
 * out and in as loadout files. Both writers go through replace_game_file, which fills a temporary
 * file and leaves the old one alone unless the new one is whole. Mod numbers are recorded around
 * each transfer: mod_refs_begin and mod_refs_end around writing, mod_numbers_begin and
 * mod_numbers_end around reading, and a recording once begun has to be ended on every way out. A
 * load that meets unknown mods or another version sets save_blocked on the list, and saving then
 * refuses to touch the file.
 */
#include "korv3/mechdef/chassis_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/mod_numbers.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/safe_path.h"

namespace korv3 {
namespace {

std::string g_configs_folder = "configs";

void tell(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// is_valid is asked only after a complete read, so a half-filled configuration is never checked.
bool usable(MechConfig& config, bool read_ok) {
    return read_ok && config.is_valid(false);
}

// Replaces the game file `path` in the write folder (its folders made) through
// "<path>.tmp", filled by `write`. `began` tells whether the temporary file
// was made and `write` ran.
bool replace_game_file(const std::string& path, bool& began, const std::function<bool(std::FILE*)>& write) {
    // Cleared first, so that an early return also reads as not begun. Callers rely on it: while it
    // is false no mod number recording was opened and there is none to end.
    began = false;
    const std::string target = write_path(path);
    if (target.empty()) return false;
    std::error_code ec;
    // The error code keeps this from throwing. A folder that could not be made shows up when the
    // temporary file cannot be created in it.
    std::filesystem::create_directories(platform::u8path(target).parent_path(), ec);
    return platform::replace_file_with(platform::u8path(target), ".tmp", [&](std::FILE* file) {
        began = true;
        return write(file);
    });
}

// Ends the mod number recording of a write that failed: nothing of it is kept.
void drop_number_recording(const std::string& path) {
    // The recording is ended under the temporary name and its number file then deleted, so the
    // number file beside the kept old file is not touched.
    const std::string temporary = path + ".tmp";
    mod_refs_end(temporary);
    platform::u8remove(number_file_path(temporary));
}

}  // namespace

std::uint32_t write_config_entry(std::FILE* file, void* config) {
    return config != nullptr ? static_cast<MechConfig*>(config)->write(file) : 0;
}

void set_configs_folder(const std::string& folder) {
    g_configs_folder = folder.empty() ? "configs" : folder;
}

const std::string& configs_folder() {
    return g_configs_folder;
}

std::string chassis_file_path(std::int32_t chassis) {
    return g_configs_folder + "\\" + mech_key(chassis) + ".kv3";
}

bool chassis_configs_load(ChassisConfigs& list, std::string* reason) {
    const std::string path = chassis_file_path(list.mech);
    qutl::Archive archive{};
    archive.init();
    if (!archive.open(path.c_str())) {
        archive.destroy();
        tell(reason, "no chassis file");
        return false;
    }
    mod_numbers_begin(path);
    // Remembers where this call's additions start. If the list held 2 and the file adds 3 but
    // names unknown mods, it is cut back to the first 2.
    const std::size_t before = list.configs.size();
    std::int32_t version = 0;
    // Goes in as the room available and is compared again after the read, so a version entry of
    // another length counts as no version.
    std::uint32_t size = sizeof version;
    const std::int32_t v = archive.find_entry("version");
    const bool version_read = v >= 0 && archive.read_entry(v, &version, &size) == 0 && size == sizeof version;
    if (version_read && version == kChassisFileVersion) {
        for (std::int32_t i = 0; i < archive.count; ++i) {
            if (i == v) continue;
            std::FILE* file = archive.seek_entry(i, nullptr);
            if (!file) continue;
            // The index holds 64 name bytes that need not end in a zero. The 65th byte, zeroed
            // here, ends the longest name.
            char name[65] = {};
            std::memcpy(name, archive.index[i].name, 64);
            // Saving passes the name as the entry's name, so it is taken back from the index. The
            // chassis starts as -1 until read fills the configuration.
            auto config = std::make_unique<MechConfig>(-1, name);
            const bool ok = config->read(file);
            if (usable(*config, ok)) list.configs.push_back(std::move(config));
        }
    }
    archive.destroy();
    // Ended even when the version was wrong and nothing was read, because the recording was begun
    // above. Its result is tested first, so unknown mods are the reason given when both apply.
    const bool mods_ok = mod_numbers_end();
    if (!mods_ok) {
        list.configs.resize(before);
        list.save_blocked = true;
        tell(reason, "it names mechs or weapons of mods that are not enabled");
        return false;
    }
    if (!version_read || version != kChassisFileVersion) {
        // Differs from the old game: a file of another version answers false
        // with its reason and is kept from being overwritten.
        list.save_blocked = true;
        tell(reason, version_read ? "version " + std::to_string(version) + ", not 15" : "no version entry");
        return false;
    }
    return true;
}

bool chassis_configs_save(const ChassisConfigs& list) {
    if (list.save_blocked) return false;
    const std::string path = chassis_file_path(list.mech);
    // Differs from the old game: the archive is written under a temporary name
    // and put in place only when whole, so a failed write keeps the old file.
    bool began = false;
    const bool saved = replace_game_file(path, began, [&](std::FILE* file) {
        qutl::Archive archive{};
        archive.init();
        archive.create_in(file, (path + ".tmp").c_str());
        // Has to come before the first configuration is written, so that the mods each one names
        // are recorded.
        mod_refs_begin();
        const std::int32_t version = kChassisFileVersion;
        archive.add_entry("version", &version, sizeof version);
        for (const auto& config : list.configs) {
            if (!config->user_made) continue;
            archive.add_entry_with(config->name.c_str(), write_config_entry, config.get());
        }
        archive.close();
        // Read after close, so that a failure while closing counts too, and before destroy gives
        // the archive up.
        const bool whole = archive.write_failed == 0;
        archive.destroy();
        return whole;
    });
    if (!began) return false;
    if (!saved) {
        drop_number_recording(path);
        std::printf("kv3: %s could not be written; the old file is kept\n", path.c_str());
        return false;
    }
    // Only now is the new archive in place, so the recorded numbers are stored under its final
    // name.
    mod_refs_end(path);
    return true;
}

MechConfig* chassis_configs_find(const ChassisConfigs& list, const char* name) {
    // Comparing a std::string with a null pointer is undefined, so null is answered here. With
    // equal names the first in the list wins, and the list keeps ownership of what is returned.
    if (!name) return nullptr;
    for (const auto& config : list.configs) {
        if (config->name == name) return config.get();
    }
    return nullptr;
}

bool chassis_configs_remove(ChassisConfigs& list, MechConfig* config, std::unique_ptr<MechConfig>* taken) {
    if (!config || !config->user_made) return false;
    for (auto it = list.configs.begin(); it != list.configs.end();) {
        if (it->get() == config) {
            // Ownership leaves the list before erase, which then destroys only an empty pointer.
            // Without `taken`, the caller's own `config` pointer is the one that must later be
            // freed.
            if (taken) {
                *taken = std::move(*it);
            } else {
                (void)it->release();  // the caller owns it now
            }
            it = list.configs.erase(it);
        } else {
            ++it;
        }
    }
    list.changed = true;
    return true;
}

bool loadout_export(const MechConfig& config, std::string* reason) {
    const std::string file_name = std::string(mech_key(config.chassis)) + "_" + config.name + ".k3c";
    // Differs from the old game: the name becomes part of a path only when it
    // stays a plain name inside the export folder.
    if (!tolvek::is_safe_relative_path(file_name) || file_name.find_first_of("/\\:") != std::string::npos) {
        tell(reason, "the configuration's name \"" + config.name + "\" cannot be a file name");
        std::printf("kv3: loadout not exported: the configuration's name \"%s\" cannot be a file name\n",
                    config.name.c_str());
        return false;
    }
    const std::string path = "export\\" + file_name;
    // Differs from the old game: an older loadout is replaced only by a whole new one.
    bool began = false;
    const bool saved = replace_game_file(path, began, [&](std::FILE* file) {
        mod_refs_begin();
        // The name goes before the configuration, and loadout_read takes them in the same order.
        // An empty name is written as null and comes back as an empty string.
        qutl::write_counted_text(file, config.name.empty() ? nullptr : config.name.c_str());
        const_cast<MechConfig&>(config).write(file);
        // The stream's error flag stays set once a write fails, so one test at the end covers both
        // writes.
        return std::ferror(file) == 0;
    });
    if (!began) {
        tell(reason, "the file could not be made");
        return false;
    }
    if (!saved) {
        drop_number_recording(path);
        tell(reason, "the file could not be written");
        return false;
    }
    mod_refs_end(path);
    return true;
}

LoadoutRead loadout_read(std::FILE* file, const std::string& path) {
    LoadoutRead got;
    char* text = nullptr;
    qutl::read_counted_text(file, &text);
    got.config = std::make_unique<MechConfig>(-1, text ? text : "");
    // The text buffer belongs to the caller and has been copied into the configuration; free
    // accepts null when there was no name.
    std::free(text);
    mod_numbers_begin(path);
    const bool ok = got.config->read(file);
    got.mods_known = mod_numbers_end();
    got.usable = usable(*got.config, ok);
    return got;
}

std::unique_ptr<MechConfig> loadout_import() {
    for (const std::string& name : mount_list_dir("import\\*.k3c")) {
        const std::string path = "import\\" + name;
        std::FILE* file = open_game_file(path, "rb");
        if (!file) continue;
        LoadoutRead got = loadout_read(file, path);
        // Closed before the renaming below, since Windows may refuse to rename a file that is
        // still open.
        std::fclose(file);
        if (!got.mods_known) continue;  // kept under its name for a later import
        const std::string from = write_path(path);
        const std::string to = write_path(path + ".done");
        // The file is set aside whether or not it was usable, so the next call goes on to another
        // one. An earlier ".done" makes way first, and the number file moves along to stay beside
        // its loadout.
        if (!from.empty() && !to.empty()) {
            platform::u8remove(to);
            platform::u8rename(from, to);
            move_number_file(path, path + ".done");
        }
        if (got.usable) return std::move(got.config);
    }
    return nullptr;
}

}  // namespace korv3
