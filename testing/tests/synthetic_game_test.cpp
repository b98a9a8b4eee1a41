// The synthetic game's tree as a whole: the same seed writes the same bytes,
// its disc installs through the game's own disc step into a copy of its game
// folder, its patch is taken whole by the patch step, its mod passes the mod
// check, and kv3testgame reads its command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/setup/disc_setup.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/archive/zip.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

// Every regular file under `root`, by its path under it.
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

class SyntheticGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = new kv3test::TempDir;
        kv3test::write_synthetic_game(tree_->path());
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    static const fs::path& out() { return tree_->path(); }
    kv3test::TempDir dir;

private:
    static kv3test::TempDir* tree_;
};

kv3test::TempDir* SyntheticGame::tree_ = nullptr;

TEST_F(SyntheticGame, TheSameSeedWritesTheSameTreeAndAnotherSeedAnother) {
    kv3test::SyntheticOptions seven;
    seven.seed = 7;
    kv3test::write_synthetic_game(dir / "a", seven);
    kv3test::write_synthetic_game(dir / "b", seven);
    const std::string a = kv3test::tree_digest(dir / "a");
    EXPECT_EQ(a, kv3test::tree_digest(dir / "b"));
    EXPECT_EQ(files_under(dir / "a"), files_under(dir / "b"));
    kv3test::SyntheticOptions eight;
    eight.seed = 8;
    kv3test::write_synthetic_game(dir / "c", eight);
    EXPECT_NE(a, kv3test::tree_digest(dir / "c"));
    // One byte changed anywhere changes the digest.
    const fs::path any = dir / "b" / "game" / "Korv3Msg.dll";
    std::string bytes = kv3test::read_file(any);
    bytes[bytes.size() / 2] ^= 1;
    kv3test::write_file(any, bytes);
    EXPECT_NE(a, kv3test::tree_digest(dir / "b"));
}

// The disc image and the cue sheet's .bin install through the game's own
// disc step, and what lands in the install is the game folder, byte for byte.
TEST_F(SyntheticGame, TheDiscInstallsTheGameFolder) {
    struct Case {
        const char* source;
        std::int32_t tracks;
    };
    for (const Case c : {Case{"disc.iso", 0}, Case{"disc.cue", 1}}) {
        SCOPED_TRACE(c.source);
        const fs::path target = dir / c.source / "install";
        const fs::path music = dir / c.source / "music";
        const korv3::setup::Result r = korv3::setup::install_from_disc(
            (out() / c.source).string(), target.string(), "", music.string(), nullptr, "", false);
        ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
        EXPECT_EQ(r.tracks, c.tracks);
        const std::vector<std::string> game = files_under(out() / "game");
        std::int32_t movies = 0;
        for (const std::string& name : game) {
            SCOPED_TRACE(name);
            // The disc names its movies in capitals, as the old disc does.
            std::string on_disc = name;
            if (name.starts_with("video/")) {
                ++movies;
                for (char& ch : on_disc)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                on_disc = "video/" + on_disc.substr(6);
            }
            ASSERT_TRUE(fs::is_regular_file(target / on_disc));
            EXPECT_TRUE(kv3test::read_file(target / on_disc) == kv3test::read_file(out() / "game" / name));
        }
        EXPECT_EQ(r.movies, movies);
        EXPECT_EQ(r.files, static_cast<std::int32_t>(game.size()) - movies);
        if (c.tracks > 0) {
            EXPECT_TRUE(fs::is_regular_file(music / "track02.wav"));
        }
    }
}

// No fingerprints of the 1.2 patch are built in; with a table made of the
// synthetic patch's own files, the patch step takes every one of them.
TEST_F(SyntheticGame, ThePatchIsTakenWholeByThePatchStep) {
    int count = 0;
    const korv3::KnownFile* built_in = korv3::known_game_files(&count);
    ASSERT_GT(count, 0);
    std::vector<std::string> names, digests;
    for (int i = 0; i < count; ++i) names.push_back(built_in[i].name);
    std::vector<korv3::KnownFile> rows;
    digests.reserve(names.size());
    for (const std::string& name : names) {
        const std::string bytes = kv3test::read_file(out() / "patch12" / name);
        ASSERT_FALSE(bytes.empty()) << name;
        digests.push_back(tolvek::sha256_text(bytes.data(), bytes.size()));
        const std::uint32_t crc = qutl::crc32(0, bytes.data(), bytes.size());
        rows.push_back({nullptr, 0, 0, static_cast<std::uint32_t>(bytes.size()), crc, nullptr, nullptr});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].name = names[i].c_str();
        rows[i].sha256_12 = digests[i].c_str();
    }
    korv3::set_known_game_files(rows.data(), static_cast<int>(rows.size()));
    const korv3::setup::Result r =
        korv3::setup::apply_patch12((out() / "patch12").string(), (dir / "settings").string(), nullptr);
    korv3::set_known_game_files(nullptr, 0);
    EXPECT_TRUE(r.ok) << r.message << "\n" << r.details;
    EXPECT_EQ(r.files, count);
    EXPECT_EQ(files_under(dir / "settings" / "patch12").size(), static_cast<std::size_t>(count));
}

// The mod passes the mod check with neither error nor warning, and the zip
// holds the folder's files under the mod's name.
TEST_F(SyntheticGame, TheModPassesTheCheckAndTheZipHoldsTheFolder) {
    std::int32_t errors = 0;
    korv3::ModFindings findings;
    const std::vector<std::string> lines = korv3::mod_check((out() / "mods" / "recolour").string(),
                                                            (out() / "game").string(), &errors, &findings);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_EQ(errors, 0) << all;
    EXPECT_TRUE(findings.warnings.empty()) << all;
    EXPECT_NE(all.find("mod.txt: Recolour"), std::string::npos) << all;

    tolvek::ZipFile zip;
    ASSERT_TRUE(tolvek::zip_open(zip, out() / "mods" / "recolour.zip"));
    std::vector<std::string> zipped;
    for (const tolvek::ZipEntry& e : zip.entries) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(tolvek::zip_read_entry(zip, e, bytes, error)) << error;
        ASSERT_TRUE(e.name.starts_with("recolour/")) << e.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kv3test::read_file(out() / "mods" / e.name))
            << e.name;
        zipped.push_back(e.name.substr(9));
    }
    tolvek::zip_close(zip);
    std::sort(zipped.begin(), zipped.end());
    EXPECT_EQ(zipped, files_under(out() / "mods" / "recolour"));
}

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun kv3testgame(const kv3test::TempDir& dir, const std::string& args) {
    const std::string cmd = std::string(KV3TESTGAME_BINARY) + " " + args + " >" + (dir / "o.txt").string() +
                            " 2>" + (dir / "e.txt").string();
    ToolRun r;
    r.code = kv3test::run(cmd);
    r.out = kv3test::read_file(dir / "o.txt");
    r.err = kv3test::read_file(dir / "e.txt");
    return r;
}

TEST(Kv3TestGame, ReadsItsCommandLineAndWritesThePartsAsked) {
    kv3test::TempDir dir;
    struct Case {
        std::string args;
        int code;
        std::string err;
    };
    const Case refused[] = {
        {"", 2, "kv3testgame: no output folder given\n"},
        {"--only all T", 2, "kv3testgame: --only takes game, disc or mods, not all\n"},
        {"--seed x T", 2, "kv3testgame: --seed takes a whole number up to 4294967295, not x\n"},
        {"--seed 4294967296 T", 2,
         "kv3testgame: --seed takes a whole number up to 4294967295, not 4294967296\n"},
        {"--size huge T", 2, "kv3testgame: --size takes small or large, not huge\n"},
        {"--bogus T", 2, "kv3testgame: unknown or incomplete option --bogus\n"},
        {"A B", 2, "kv3testgame: one output folder only, not also B\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        const ToolRun r = kv3testgame(dir, c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_NE(r.err.find("usage: kv3testgame"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "T"));

    const fs::path mods = dir / "mods-only";
    ToolRun r = kv3testgame(dir, "--only mods " + mods.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "kv3testgame: wrote " + mods.string() + "\n");
    EXPECT_TRUE(fs::is_directory(mods / "mods" / "recolour"));
    EXPECT_FALSE(fs::exists(mods / "game"));
    EXPECT_FALSE(fs::exists(mods / "disc.iso"));

    const fs::path game = dir / "game-only";
    r = kv3testgame(dir, "--only game --seed 3 " + game.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(game / "game" / "qbd" / "reader.qbd"));
    EXPECT_FALSE(fs::exists(game / "disc.iso"));
    EXPECT_FALSE(fs::exists(game / "mods"));
    // The library with the same seed writes the same game.
    kv3test::SyntheticOptions three;
    three.seed = 3;
    three.only = kv3test::SyntheticOptions::Part::game;
    kv3test::write_synthetic_game(dir / "library", three);
    EXPECT_EQ(kv3test::tree_digest(game), kv3test::tree_digest(dir / "library"));

    // A folder that cannot be made is one line and 1.
    kv3test::write_file(dir / "file", "x");
    r = kv3testgame(dir, (dir / "file").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("kv3testgame: cannot write ")) << r.err;
}

}  // namespace
