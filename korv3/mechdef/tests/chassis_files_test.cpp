// Chassis configuration archives and loadout files in a scratch write folder.

#include "korv3/mechdef/chassis_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and zero bytes as they are, which the byte comparisons need. A file
// that cannot be opened gives an empty string.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test writes into its own scratch folder and uses the invented tables, where mech 0 has the
// key "anvil"; the expected file names are built from that.
class ChassisFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        // Drops a folder that an earlier test may have set, since the setting does not live in the
        // fixture.
        korv3::set_configs_folder("");
    }
    void TearDown() override {
        korv3::set_mount_list({});
        korv3::set_stock_tables(nullptr);
    }
    // Marked as user-made because a save writes no others. Index 6 is the head, so the values 1 to
    // 9 used by most tests fit within the 16 points, while 100 does not.
    static std::unique_ptr<korv3::MechConfig> user_config(const char* name, std::int32_t armor) {
        auto c = std::make_unique<korv3::MechConfig>(0, name);
        c->user_made = 1;
        c->armor_tons = 1.0f;  // 16 points, room for the head's
        c->armor[6] = armor;
        return c;
    }
    kv3test::TempDir dir_;
};

// Three configurations go in, but the archive also has 3 entries: the version and the two
// user-made ones. Loading into an empty list therefore gives 2, in the order they were saved.
TEST_F(ChassisFilesTest, SavesUserMadeOnlyAndReadsThemBack) {
    korv3::ChassisConfigs list;
    list.mech = 0;
    list.configs.push_back(std::make_unique<korv3::MechConfig>(0, "stock"));
    list.configs.push_back(user_config("Mine", 5));
    list.configs.push_back(user_config("Other", 7));
    ASSERT_TRUE(korv3::chassis_configs_save(list));
    const fs::path file = dir_ / "configs" / "anvil.kv3";
    ASSERT_TRUE(fs::exists(file));
    kv3test::save_seed("fuzz_chassis_file", "two", bytes_of(file));

    qutl::Archive archive{};
    archive.init();
    ASSERT_TRUE(archive.open(file.string().c_str()));
    ASSERT_EQ(archive.count, 3);
    EXPECT_STREQ(archive.index[0].name, "version");
    EXPECT_STREQ(archive.index[1].name, "Mine");
    EXPECT_STREQ(archive.index[2].name, "Other");
    archive.destroy();

    korv3::ChassisConfigs back;
    back.mech = 0;
    std::string reason;
    ASSERT_TRUE(korv3::chassis_configs_load(back, &reason)) << reason;
    ASSERT_EQ(back.configs.size(), 2u);
    EXPECT_EQ(back.configs[0]->name, "Mine");
    EXPECT_EQ(back.configs[1]->armor[6], 7);
    EXPECT_EQ(korv3::chassis_configs_find(back, "Other"), back.configs[1].get());
    // The lookup respects case, so "other" does not find "Other".
    EXPECT_EQ(korv3::chassis_configs_find(back, "other"), nullptr);

    // Equal bytes also show that loaded configurations keep their user-made mark, since the second
    // save would otherwise leave them out.
    const std::string first = bytes_of(file);
    ASSERT_TRUE(korv3::chassis_configs_save(back));
    EXPECT_EQ(bytes_of(file), first) << "a file read and saved again is the same bytes";
}

// Each configuration's entry is exactly as long as its own write said, and
// the writer writes nothing into no file.
TEST_F(ChassisFilesTest, EachEntrysSizeIsTheCountItsWriteGave) {
    korv3::ChassisConfigs list;
    list.mech = 0;
    list.configs.push_back(user_config("A", 5));
    // Names of 1 and 40 characters make the two entries differ in length, so that mixed-up counts
    // cannot pass unnoticed; the ASSERT_NE below confirms the difference.
    list.configs.push_back(user_config(std::string(40, 'n').c_str(), 7));
    std::vector<std::uint32_t> counts;
    for (const auto& config : list.configs) {
        // Each entry is first written alone to a scratch file, which gives a count that does not
        // depend on the archive's own bookkeeping.
        std::FILE* scratch = std::tmpfile();
        ASSERT_NE(scratch, nullptr);
        counts.push_back(korv3::write_config_entry(scratch, config.get()));
        std::fclose(scratch);
    }
    EXPECT_EQ(korv3::write_config_entry(nullptr, list.configs[0].get()), 0u);
    ASSERT_NE(counts[0], counts[1]);
    ASSERT_TRUE(korv3::chassis_configs_save(list));
    qutl::Archive archive{};
    archive.init();
    ASSERT_TRUE(archive.open((dir_ / "configs" / "anvil.kv3").string().c_str()));
    ASSERT_EQ(archive.count, 3);
    EXPECT_EQ(archive.index[1].size, counts[0]);
    EXPECT_EQ(archive.index[2].size, counts[1]);
    // Entries lie one after the other with no gap, so the second begins where the first one's
    // counted bytes end.
    EXPECT_EQ(archive.index[2].offset, archive.index[1].offset + static_cast<std::int32_t>(counts[0]));
    archive.destroy();
}

TEST_F(ChassisFilesTest, AnEmptyFolderTextPutsConfigsBack) {
    // The path is text with backslashes and is compared as such; no file is touched in this test.
    EXPECT_EQ(korv3::chassis_file_path(0), "configs\\anvil.kv3");
    korv3::set_configs_folder("mods\\camp\\configs");
    EXPECT_EQ(korv3::configs_folder(), "mods\\camp\\configs");
    EXPECT_EQ(korv3::chassis_file_path(0), "mods\\camp\\configs\\anvil.kv3");
    korv3::set_configs_folder("");
    EXPECT_EQ(korv3::configs_folder(), "configs");
}

// Builds an archive holding nothing but a 4-byte version of 14. The refused load has to block the
// save that follows, or that save would replace a file whose contents were never read.
TEST_F(ChassisFilesTest, AnotherVersionAnswersFalseAndBlocksSaving) {
    fs::create_directories(dir_ / "configs");
    const fs::path file = dir_ / "configs" / "anvil.kv3";
    qutl::Archive archive{};
    archive.init();
    ASSERT_TRUE(archive.create(file.string().c_str()));
    const std::int32_t old_version = 14;
    archive.add_entry("version", &old_version, 4);
    archive.close();
    archive.destroy();
    const std::string before = bytes_of(file);
    kv3test::save_seed("fuzz_chassis_file", "v14", before);

    korv3::ChassisConfigs list;
    list.mech = 0;
    std::string reason;
    EXPECT_FALSE(korv3::chassis_configs_load(list, &reason));
    EXPECT_EQ(reason, "version 14, not 15");
    EXPECT_TRUE(list.save_blocked);
    // Gives the save something to write, so its refusal comes from the block and not from an empty
    // list.
    list.configs.push_back(user_config("New", 1));
    EXPECT_FALSE(korv3::chassis_configs_save(list));
    EXPECT_EQ(bytes_of(file), before);

    // Mech 1 has no file in the fresh folder. Loading answers false here too, and only
    // save_blocked tells this case from a refusal; read_dfn_tree sets load_ok from that flag for
    // the same reason.
    korv3::ChassisConfigs missing;
    missing.mech = 1;
    EXPECT_FALSE(korv3::chassis_configs_load(missing, &reason));
    EXPECT_FALSE(missing.save_blocked) << "a chassis without a file yet may be saved";
}

// Null and stock configurations are refused. A successful removal hands ownership to taken, which
// is why the pointer in mine can still be compared afterwards.
TEST_F(ChassisFilesTest, RemoveTakesOnlyUserMade) {
    korv3::ChassisConfigs list;
    list.configs.push_back(std::make_unique<korv3::MechConfig>(0, "stock"));
    list.configs.push_back(user_config("Mine", 1));
    korv3::MechConfig* stock = list.configs[0].get();
    korv3::MechConfig* mine = list.configs[1].get();
    std::unique_ptr<korv3::MechConfig> taken;
    EXPECT_FALSE(korv3::chassis_configs_remove(list, nullptr, &taken));
    EXPECT_FALSE(korv3::chassis_configs_remove(list, stock, &taken));
    EXPECT_TRUE(korv3::chassis_configs_remove(list, mine, &taken));
    EXPECT_EQ(taken.get(), mine);
    ASSERT_EQ(list.configs.size(), 1u);
}

TEST_F(ChassisFilesTest, LoadoutExportAndImportRoundTrip) {
    auto best = user_config("Best", 9);
    ASSERT_TRUE(korv3::loadout_export(*best));
    const fs::path exported = dir_ / "export" / "anvil_Best.k3c";
    ASSERT_TRUE(fs::exists(exported));
    const std::string bytes = bytes_of(exported);
    ASSERT_GE(bytes.size(), 8u);
    // The file opens with the name's length as a 32-bit number, low byte first, then the name: 4
    // and "Best". The explicit 8 is needed because the literal contains zero bytes that would
    // otherwise end the string.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x04\0\0\0Best", 8));
    kv3test::save_seed("fuzz_chassis_file", "k3c", bytes);
    ASSERT_TRUE(korv3::loadout_export(*best));
    EXPECT_EQ(bytes_of(exported), bytes) << "exporting again replaces the file";

    fs::create_directories(dir_ / "import");
    fs::copy_file(exported, dir_ / "import" / "b.k3c");
    // A loadout placing more armour than its tons allow comes first and is dropped.
    auto greedy = user_config("Greedy", 100);
    // Export accepts 100 points on one ton, so the armour limit is shown to be enforced by import
    // alone.
    ASSERT_TRUE(korv3::loadout_export(*greedy));
    fs::rename(dir_ / "export" / "anvil_Greedy.k3c", dir_ / "import" / "a.k3c");
    // A single call passes over a.k3c and returns the loadout from b.k3c. Both files are renamed
    // with .done, so the call at the end of the test finds nothing left to import.
    std::unique_ptr<korv3::MechConfig> got = korv3::loadout_import();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "Best");
    EXPECT_EQ(got->armor[6], 9);
    EXPECT_TRUE(fs::exists(dir_ / "import" / "a.k3c.done"));
    EXPECT_TRUE(fs::exists(dir_ / "import" / "b.k3c.done"));
    EXPECT_FALSE(fs::exists(dir_ / "import" / "b.k3c"));
    EXPECT_EQ(korv3::loadout_import(), nullptr);
}

// Covers both slashes, a colon and steps to a parent folder. The checks after the loop look in the
// export folder and just above it, where a file named x could have landed.
TEST_F(ChassisFilesTest, UnsafeConfigurationNamesAreNotExported) {
    const char* names[] = {"a/b", "a\\b", "c:d", "../x", "x/../../y"};
    for (const char* name : names) {
        auto c = user_config(name, 1);
        std::string reason;
        EXPECT_FALSE(korv3::loadout_export(*c, &reason)) << name;
        EXPECT_NE(reason.find("cannot be a file name"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "export" / "x.k3c"));
    EXPECT_FALSE(fs::exists(dir_ / "x.k3c"));
}

}  // namespace

namespace {

// Registers one mod weapon "modgun" and answers its index.
std::int32_t enable_mod_gun() {
    // Clearing first lets a test call this repeatedly without registering the weapon twice. The
    // function returns a value, so it has to use EXPECT, because the ASSERT macros only work in
    // functions returning void.
    korv3::clear_mod_weapons();
    korv3::ModWeaponRow row;
    std::string error;
    EXPECT_TRUE(korv3::weapon_row_parse("modgun ammo=yes tech=any", row, error)) << error;
    EXPECT_TRUE(korv3::add_mod_weapon(row, error)) << error;
    return korv3::weapon_index("modgun");
}

// The mod weapons are cleared before the base class takes the stock tables away.
class ChassisModsTest : public ChassisFilesTest {
protected:
    void TearDown() override {
        korv3::clear_mod_weapons();
        ChassisFilesTest::TearDown();
    }
    // A user-made configuration carrying shots of the mod weapon.
    static std::unique_ptr<korv3::MechConfig> with_mod_ammo(const char* name, std::int32_t gun) {
        auto c = user_config(name, 1);
        korv3::ConfigItem* ammo = c->add_ammo(gun, 10);
        EXPECT_NE(ammo, nullptr);
        // A failed EXPECT does not stop the function, so the pointer still needs its own test
        // before use.
        if (ammo) ammo->location_index = 1;  // placed in the centre torso
        return c;
    }
};

TEST_F(ChassisModsTest, AChassisFileNamingAModNoLongerEnabledIsRefusedAndKept) {
    const std::int32_t gun = enable_mod_gun();
    ASSERT_GE(gun, 0);
    korv3::ChassisConfigs list;
    list.mech = 0;
    list.configs.push_back(with_mod_ammo("Modded", gun));
    ASSERT_TRUE(korv3::chassis_configs_save(list));
    const fs::path file = dir_ / "configs" / "anvil.kv3";
    ASSERT_TRUE(fs::exists(dir_ / "configs" / "anvil.kv3.rows"))
        << "the mod's number is named beside the file";
    const std::string before = bytes_of(file);
    kv3test::save_seed("fuzz_chassis_file", "modded", before);

    struct Case {
        bool mod_enabled;
        bool answer;
        std::size_t kept;
        bool blocked;
    };
    // The same file is loaded twice. With the mod registered one configuration is added and saving
    // stays open; without it nothing is added and saving is blocked.
    const Case cases[] = {{true, true, 1, false}, {false, false, 0, true}};
    for (const Case& c : cases) {
        if (c.mod_enabled) {
            enable_mod_gun();
        } else {
            korv3::clear_mod_weapons();
        }
        korv3::ChassisConfigs back;
        back.mech = 0;
        // A stock entry is already in the list, so the expected sizes are 2 and 1. The second
        // shows that a refused load leaves existing entries in place.
        back.configs.push_back(std::make_unique<korv3::MechConfig>(0, "stock"));
        std::string reason;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(korv3::chassis_configs_load(back, &reason), c.answer) << c.mod_enabled;
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(back.configs.size(), 1 + c.kept) << c.mod_enabled;
        EXPECT_EQ(back.save_blocked, c.blocked) << c.mod_enabled;
        if (!c.mod_enabled) {
            EXPECT_EQ(reason, "it names mechs or weapons of mods that are not enabled");
            EXPECT_NE(log.find("not loaded"), std::string::npos) << log;
            // The list now holds a stock and a user-made entry but not the modded one, so saving
            // it would lose "Modded" from the file.
            back.configs.push_back(user_config("Shorter", 1));
            EXPECT_FALSE(korv3::chassis_configs_save(back));
            EXPECT_EQ(bytes_of(file), before) << "the file is not replaced by a shorter one";
        }
    }
}

TEST_F(ChassisModsTest, ALoadoutNamingAModNoLongerEnabledStaysUnderItsName) {
    const std::int32_t gun = enable_mod_gun();
    auto modded = with_mod_ammo("Modded", gun);
    ASSERT_TRUE(korv3::loadout_export(*modded));
    fs::create_directories(dir_ / "import");
    fs::rename(dir_ / "export" / "anvil_Modded.k3c", dir_ / "import" / "m.k3c");
    // The .rows file that names the mod's numbers has to travel with the loadout under the same
    // base name.
    fs::rename(dir_ / "export" / "anvil_Modded.k3c.rows", dir_ / "import" / "m.k3c.rows");
    korv3::clear_mod_weapons();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::loadout_import(), nullptr);
    ::testing::internal::GetCapturedStdout();
    // Unlike the loadout with too much armour, this one is not renamed to .done, so it can still
    // be imported once the mod is enabled again.
    EXPECT_TRUE(fs::exists(dir_ / "import" / "m.k3c")) << "tried again by the next import";
    EXPECT_FALSE(fs::exists(dir_ / "import" / "m.k3c.done"));
}

TEST_F(ChassisFilesTest, AWriteThatCannotBePutInPlaceAnswersFalseAndLeavesNoTemporaryFile) {
    // A folder where the file would go: nothing can replace it.
    fs::create_directories(dir_ / "configs" / "anvil.kv3");
    // Despite its name this creates a folder, so the export fails at the same step as the save
    // does.
    fs::create_directories(dir_ / "export" / "anvil_Best.k3c");
    korv3::ChassisConfigs list;
    list.mech = 0;
    list.configs.push_back(user_config("Mine", 5));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(korv3::chassis_configs_save(list));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("could not be written; the old file is kept"), std::string::npos) << log;
    std::string reason;
    EXPECT_FALSE(korv3::loadout_export(*user_config("Best", 9), &reason));
    EXPECT_EQ(reason, "the file could not be written");
    EXPECT_TRUE(fs::is_directory(dir_ / "configs" / "anvil.kv3"));
    // Neither failed write may leave its .tmp file behind, and the folder standing in the way must
    // still be there.
    EXPECT_FALSE(fs::exists(dir_ / "configs" / "anvil.kv3.tmp"));
    EXPECT_FALSE(fs::exists(dir_ / "export" / "anvil_Best.k3c.tmp"));
}

}  // namespace
