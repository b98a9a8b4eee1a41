// The files of the recolour mod that change the player's mech: the mech
// texture library with the player's hull painted another colour. The other
// textures keep their bytes, so the mod differs from the game in one texture.

#include "testing/synthetic/mechs.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

std::vector<std::pair<std::string, std::string>> recoloured_mech_files(const SyntheticOptions& options) {
    const bool large = options.size == SyntheticOptions::Size::large;
    return {{kMechTextureLibrary, mech_texture_library(options.seed, large, true)}};
}

}  // namespace kv3test::synthetic
