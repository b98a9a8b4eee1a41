/*
 * Reads mod.txt from the folder of the mod at a given index and answers its anim_defs_only value,
 * or false for an index outside the list.
 */
#include "sdlfe/startup/anim_mods.h"

#include <cstddef>
#include <string>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"

namespace sdlfe {

bool mod_adds_anim_defs(int mod) {
    const korv3::Mounts mounts = korv3::mount_list();
    if (mod < 0 || static_cast<std::size_t>(mod) >= mounts.mod_folders.size()) return false;
    std::string text;
    // Any result but ok, under a limit of 1 << 20 bytes, answers false.
    if (platform::read_regular_file(mounts.mod_folders[static_cast<std::size_t>(mod)] + "/mod.txt", text,
                                    std::size_t{1} << 20) != platform::ReadWhole::ok)
        return false;
    korv3::ModInfo info;
    korv3::mod_parse(text, info);
    return info.anim_defs_only;
}

}  // namespace sdlfe
