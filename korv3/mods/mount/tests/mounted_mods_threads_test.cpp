// The mods hash of mods large enough to be folded on several threads: each
// key's values and the list's, plain and against the game, are those of the
// bytes written out here in order, whatever thread folded which key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "korv3/mods/mod_files.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

// 64-bit FNV-1a as its definition gives it, from the mods hash's own start.
std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t v = 1469598103934665603ull;
    for (unsigned char b : bytes) v = (v ^ b) * 1099511628211ull;
    return v;
}

std::string z(const std::string& text) {
    return text + std::string(1, '\0');
}

// Each counted file changes a part named after it, with its content.
bool file_parts(const std::string& full, const std::string& rel, const std::string&, std::string*,
                std::string& name, std::string& content) {
    name = "part:" + rel;
    content = kv3test::read_file(full);
    return true;
}

// Six mods of five files each, some 7 MB in all; file sizes fall on and off
// the 64-byte blocks the list's low byte is followed in, and paths that differ
// in case sort one way as they are and another lower-cased.
struct LargeMods : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir.path()};
    std::string w = dir.path().string();
    std::map<std::string, std::string> plain, game;  // per key, the bytes each form folds
    std::map<std::string, std::map<std::string, std::string>>
        lower;  // per key, its files by lower-cased path
    std::string list_plain, list_game;

    void SetUp() override {
        std::mt19937 random(29);
        for (int m = 0; m < 6; ++m) {
            const std::string key = "big" + std::to_string(m);
            tree.mod_txt(key, {"name=Big " + std::to_string(m),
                               "weapon=gun" + std::to_string(m) + " ammo=yes tech=clan"});
            plain[key] = game[key] = z("weapon=gun" + std::to_string(m) + " 1 1");
            std::map<std::string, std::string> files;  // by path, in byte order
            for (int f = 0; f < 5; ++f) {
                std::string bytes(150000 + random() % 150000, '\0');
                for (char& c : bytes) c = static_cast<char>(random());
                files[(f % 2 == 0 ? "qbd/W" : "qbd/w") + std::to_string(f) + ".bin"] = bytes;
            }
            std::map<std::string, std::string> parts;  // by part name
            for (const auto& [path, bytes] : files) {
                tree.file(key, path, bytes);
                std::string lowered = path;
                std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                plain[key] += z(lowered) + bytes;
                lower[key][lowered] = bytes;
                parts[z("part:" + path)] = bytes;
            }
            for (const auto& [name, bytes] : parts) game[key] += name + bytes;
            list_plain += plain[key];
            list_game += game[key];
        }
    }
};

TEST_F(LargeMods, TheRecordGivesTheValuesOfTheBytesInOrder) {
    // A key without a mod and a repeated key add nothing.
    const Keys keys = {"big0", "big1", "none", "big2", "big0", "big3", "big4", "big5"};
    korv3::record_mounted_mods(korv3::ModsScan(w), keys, "G", file_parts);
    const korv3::MountedMods& got = korv3::mounted_mods();
    EXPECT_EQ(got.hash, fnv(list_plain));
    EXPECT_EQ(got.game_hash, fnv(list_game));
    EXPECT_EQ(got.names, (std::vector<std::string>{"Big 0", "Big 1", "Big 2", "Big 3", "Big 4", "Big 5"}));
    ASSERT_EQ(got.game_hashes.size(), 6u);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(got.game_hashes[m], fnv(game["big" + std::to_string(m)])) << m;
    EXPECT_EQ(korv3::mods_hash(w, keys), fnv(list_plain));
    EXPECT_EQ(korv3::mods_hash(w, keys, std::string("G"), file_parts), fnv(list_game));
}

// The start-up's own part reader, against a game whose copy of one file is
// the mod's: that file is no part, while its plain bytes still count (the
// reader leaves the bytes it does not take to the plain form); every other
// file is a part named by its lower-cased path.
TEST_F(LargeMods, AFileTheGameHasAsItIsCountsInThePlainFormOnly) {
    const fs::path same = tree.mod("big1") / "qbd" / "w1.bin";
    kv3test::write_file(dir.path() / "game" / "qbd" / "w1.bin", kv3test::read_file(same));
    const Keys keys = {"big0", "big1", "big2", "big3"};
    std::string list;
    std::vector<std::uint64_t> own;
    for (const std::string& key : keys) {
        std::string bytes = z("weapon=gun" + key.substr(3) + " 1 1");
        for (const auto& [path, content] : lower[key])
            if (key != "big1" || path != "qbd/w1.bin") bytes += z(path) + content;
        list += bytes;
        own.push_back(fnv(bytes));
    }
    korv3::record_mounted_mods(korv3::ModsScan(w), keys, (dir.path() / "game").string());
    const korv3::MountedMods& got = korv3::mounted_mods();
    EXPECT_EQ(got.hash, fnv(plain["big0"] + plain["big1"] + plain["big2"] + plain["big3"]));
    EXPECT_EQ(got.game_hash, fnv(list));
    EXPECT_EQ(got.game_hashes, own);
}

}  // namespace
