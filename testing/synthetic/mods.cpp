// The synthetic game's mods: "recolour", a folder mod that paints the player's
// mech another colour and renames the game in the main menu's version line,
// and recolour.zip, the same mod as one file for the MODS screen's ADD.

#include <string>
#include <utility>
#include <vector>

#include "testing/synthetic/tree.h"
#include "upgrades/json/tests/stored_zip.h"

namespace kv3test::synthetic {

namespace {

// The mod's files by their path in the mod, in name order.
std::vector<std::pair<std::string, std::string>> recolour_files(const SyntheticOptions& options) {
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back({"mod.txt",
                     "name=Recolour\n"
                     "version=1.0\n"
                     "author=kv3testgame\n"
                     "for=kv3\n"
                     "description=The synthetic game's player mech in another colour, and the game's title "
                     "changed in the main menu.\n"});
    for (auto& [name, bytes] : recoloured_mech_files(options)) files.push_back({name, std::move(bytes)});
    // The game's title (text 7), shown in the main menu's corner.
    files.push_back({"strings.txt",
                     "# The title in the main menu's corner, changed by the mod.\n"
                     "7=Korvash Test, recoloured\n"});
    return files;
}

}  // namespace

void write_mods(const Tree& mods, const SyntheticOptions& options) {
    const auto files = recolour_files(options);
    std::vector<std::pair<std::string, std::string>> zipped;
    for (const auto& [name, bytes] : files) {
        mods.file("recolour/" + name, bytes);
        zipped.push_back({"recolour/" + name, bytes});
    }
    mods.file("recolour.zip", zip_test::stored_zip(zipped));
}

}  // namespace kv3test::synthetic
