// A world's animations from a mounted mod's anim folder or anim.zip: which mod
// is looked into, the zip's index of names in small letters, its refusals, and
// the animation loader's slot filled with it.

#include "upgrades/json/anim_from_mod.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/tests/anim_json_fixture.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"
#include "upgrades/json/tests/stored_zip.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// Hands out the fixture's documents as name and text pairs. With `capitals` set the whole name is
// raised, extension included ("metadata.json" becomes "METADATA.JSON"), and the text is left
// alone.
Files world_files(bool capitals = false) {
    Files out;
    for (const auto& [stored, text] : anim_json_test::all_kinds_world()) {
        std::string name = stored;
        // toupper is undefined for a negative int other than EOF, so the char goes through
        // unsigned char first.
        if (capitals)
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.emplace_back(name, text);
    }
    return out;
}

class AnimFromMod : public ::testing::Test {
protected:
    // The mount list outlives a test, so it is kept here and put back in TearDown. The order of
    // mounting gives the numbers that place() and named() count on: "one" is mod 0, "two" is mod
    // 1.
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::set_mount_list({});
        for (const char* m : {"one", "two"}) {
            fs::create_directories(dir_ / m);
            korv3::add_mod_mount((dir_ / m).string());
        }
    }
    void TearDown() override { korv3::set_mount_list(saved_); }

    // Both strings start as "untouched", so a comparison with a real source or sentence passes
    // only if the call wrote it.
    int lookup(const std::function<bool(int)>& skip = nullptr) {
        out_.clear();
        source_ = error_ = "untouched";
        return qeff::anim_from_mod("qbd\\w1\\anim.qbd", &out_, &source_, &error_, skip);
    }
    fs::path place(int mod) const { return dir_ / (mod == 0 ? "one" : "two") / "qbd" / "w1"; }
    // A source as the lookup names it: the mod's folder as it was mounted,
    // then the game's path in it, joined by "/" on both systems.
    std::string named(int mod, const std::string& rest) const {
        return (dir_ / (mod == 0 ? "one" : "two")).string() + "/qbd/w1/" + rest;
    }
    void put_zip(int mod, const Files& files) {
        kv3test::write_file(place(mod) / "anim.zip", zip_test::stored_zip(files));
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    std::vector<std::uint8_t> out_;
    std::string source_, error_;
};

// Mod 0 has its own anim.qbd, which ends the search with 0. Once the predicate passes over mod 0,
// the search reaches mod 1's folder and answers 1.
TEST_F(AnimFromMod, ThePredicatePassesOverAMod) {
    kv3test::write_file(place(0) / "anim.qbd", "the mod's own file");
    for (const auto& [name, text] : world_files()) kv3test::write_file(place(1) / "anim" / name, text);
    EXPECT_EQ(lookup(), 0) << "mod 0's own file decides";
    EXPECT_EQ(lookup([](int mod) { return mod == 0; }), 1) << error_;
    EXPECT_EQ(source_, named(1, "anim/"));
    EXPECT_EQ(out_, anim_json_test::all_kinds_image());
}

TEST_F(AnimFromMod, ZipNamesAreFoundWithoutRegardToCase) {
    put_zip(0, world_files(true));
    EXPECT_EQ(lookup(), 1) << error_;
    EXPECT_EQ(source_, named(0, "anim.zip"));
    EXPECT_EQ(out_, anim_json_test::all_kinds_image());
}

// Names that differ only in case share one place in the index. The empty "{}" does no harm in
// front of the real metadata, but wins when it stands last, and then lacks its "mission".
TEST_F(AnimFromMod, TheLaterOfTwoEntriesOfOneNameIsRead) {
    Files files = world_files();
    files.insert(files.begin(), {"Metadata.json", "{}"});
    put_zip(0, files);
    EXPECT_EQ(lookup(), 1) << error_;
    files = world_files();
    files.emplace_back("Metadata.json", "{}");
    put_zip(0, files);
    EXPECT_EQ(lookup(), -1);
    EXPECT_EQ(error_, "metadata.json: line 1 (at $): no \"mission\"");
}

TEST_F(AnimFromMod, ZipRefusals) {
    Files nested;
    for (const auto& [name, text] : world_files()) nested.emplace_back("anim/" + name, text);
    put_zip(0, nested);
    EXPECT_EQ(lookup(), -1);
    EXPECT_EQ(error_, "no metadata.json in it");
    EXPECT_EQ(source_, named(0, "anim.zip"));

    // A definition entry whose bytes no longer match its CRC reads as absent.
    const Files files = world_files();
    std::string zip = zip_test::stored_zip(files);
    // Walks to the local header of all.json. An entry takes 30 fixed bytes, its name and its
    // uncompressed text, so those sizes are added up for the entries before it.
    std::size_t at = 0;
    for (const auto& [name, text] : files) {
        if (name == "all.json") break;
        at += 30 + name.size() + text.size();
    }
    // Skips this entry's header and name and flips one bit of the text's fourth byte. The sizes
    // stay right, so only the CRC disagrees.
    zip[at + 30 + std::string("all.json").size() + 3] ^= 0x01;
    kv3test::write_file(place(0) / "anim.zip", zip);
    EXPECT_EQ(lookup(), -1);
    EXPECT_EQ(error_, "all.json: not there");

    kv3test::write_file(place(0) / "anim.zip", "not a zip");
    EXPECT_EQ(lookup(), -1);
    EXPECT_EQ(error_, "not a zip the game can read");
}

TEST_F(AnimFromMod, TheLoadersSlotGivesBytesTheLoaderReads) {
    put_zip(1, world_files());
    korv3::install_anim_from_mods([](int mod) { return mod == 0; });
    std::string bytes, source, error;
    ASSERT_NE(qeff::anim_game_calls().anim_from_mod, nullptr);
    EXPECT_EQ(qeff::anim_game_calls().anim_from_mod("qbd/w1/anim.qbd", &bytes, &source, &error), 1) << error;
    // The slot is global. It is emptied straight after the call, before an assertion can leave the
    // test and hand the mod lookup to later tests.
    qeff::anim_game_calls() = qeff::AnimGameCalls{};
    EXPECT_EQ(source, named(1, "anim.zip"));
    // The stream reads from the string's own storage, so `bytes` must stay alive and unchanged
    // until fclose.
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(qeff::anim_read(file, "anim.qbd"), 0);
    std::fclose(file);
    EXPECT_EQ(qeff::anim_table().count(), 2);
    ASSERT_EQ(qeff::anim_table().defs[1]->sequences.size(), 1u);
    qeff::anim_unload();
}

}  // namespace
