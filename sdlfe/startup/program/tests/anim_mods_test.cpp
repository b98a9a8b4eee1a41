// The world load's choice of mods for a whole animation file from JSON: a mod
// whose mod.txt says anim=defs is passed over, and the lookup then takes the
// next mod's anim folder.

#include "sdlfe/startup/program/anim_mods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"
#include "upgrades/json/anim_from_mod.h"

namespace {

namespace fs = std::filesystem;

TEST(AnimMods, AModOfAnimDefsIsPassedOver) {
    const korv3::Mounts saved = korv3::mount_list();
    kv3test::TempDir dir;
    korv3::set_mount_list({});
    const char* const kFolders[] = {"m0", "m1", "m2"};
    const char* const texts[] = {"name=defs only\nanim=DEFS\n", "name=whole\n", nullptr};
    for (int m = 0; m < 3; ++m) {
        const fs::path folder = dir.path() / kFolders[m];
        fs::create_directories(folder);
        if (texts[m]) kv3test::write_file(folder / "mod.txt", texts[m]);
        korv3::add_mod_mount(folder.string());
    }
    EXPECT_TRUE(sdlfe::mod_adds_anim_defs(0));
    EXPECT_FALSE(sdlfe::mod_adds_anim_defs(1));
    EXPECT_FALSE(sdlfe::mod_adds_anim_defs(2)) << "no mod.txt";
    EXPECT_FALSE(sdlfe::mod_adds_anim_defs(3));
    EXPECT_FALSE(sdlfe::mod_adds_anim_defs(-1));

    // Mod 0 holds a broken JSON form, mod 1 a good one: mod 0 is not looked into.
    kv3test::write_file(dir.path() / "m0" / "qbd" / "w1" / "anim" / "metadata.json", "{}");
    kv3test::write_file(dir.path() / "m1" / "qbd" / "w1" / "anim" / "metadata.json",
                        R"({"mission": "Unknown", "gravity": 0, "anim_list": null, "anim_def_names": null,
                            "script_names": null})");
    std::vector<std::uint8_t> out;
    std::string source, error;
    EXPECT_EQ(qeff::anim_from_mod("qbd/w1/anim.qbd", &out, &source, &error, sdlfe::mod_adds_anim_defs), 1)
        << error;
    EXPECT_EQ(source, (dir.path() / "m1" / "qbd" / "w1" / "anim").string() + "/");
    EXPECT_EQ(qeff::anim_from_mod("qbd/w1/anim.qbd", &out, &source, &error, nullptr), -1);
    korv3::set_mount_list(saved);
}

}  // namespace
