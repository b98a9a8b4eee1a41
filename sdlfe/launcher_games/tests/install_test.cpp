// Installing a catalog game into the games folder: a release from file://
// homes whose SHA256SUMS is signed by a key made at run time, a picked
// download, and the folders a player picks for a game.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "sdlfe/launcher_games/game_installs.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_games/tests/zip_writer.h"
#include "sdlfe/update/download_checked.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "upgrades/update/game_check.h"

namespace fs = std::filesystem;
using kv3test::ZipItem;
using sdlfe::games::Done;
using upgrades::update::Release;

namespace {

const std::string kAsset = "KV3-alone-v1.2.3-win64.zip";
const std::string kVersionMarker = std::string("KV3-PROGRAM") + "-VERSION:";

// With a version, the marker and the version are followed by a zero byte that ends the text.
// std::string(1, '\0') is needed, as appending "\0" would add nothing. Without a version there is
// no marker, and the install is recorded with the tag "unknown".
std::string program_bytes(const std::string& version) {
    return version.empty() ? std::string("MZ program")
                           : "MZ " + kVersionMarker + version + std::string(1, '\0');
}

std::string sha(const std::string& bytes) {
    return tolvek::sha256_text(bytes.data(), bytes.size());
}

// Every entry below the folder, as "name" or "name/" for a folder, sorted.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives an empty list, and an error part
    // way ends the walk with what was found so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), folder).generic_string() + (it->is_directory() ? "/" : ""));
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

struct Progressed {
    double fraction;
    std::string text;
};

// Members are built in the order they are declared, and that order matters: tmp_ first, then the
// folder inside it, then the TMPDIR setting that names it.
class Installs : public ::testing::Test {
protected:
    // key_ already exists when the constructor body runs. From here on, a release signed with it
    // counts as signed by the game.
    Installs() { sdlfe::set_release_keys({key_.public_hex()}); }
    // Runs even when an ASSERT ends a test early, so a key or a file fault cannot leak into the
    // next test.
    ~Installs() override {
        sdlfe::reset_release_keys();
        platform::set_file_fault({});
    }

    // A release of Korvash 3 on one file:// home: the zip, and its SHA256SUMS
    // signed by the run's key unless `sign` is false.
    Release release(const std::string& zip, bool sign = true, const std::string& asset = kAsset) {
        const fs::path home = tmp_ / "home";
        // Each call wipes the home, so files of a Release made earlier are gone. Make the release
        // right before installing it.
        fs::remove_all(home);
        fs::create_directories(home);
        Release r;
        r.tag = "v1.2.3";
        r.assets.push_back(updatetest::put_asset(home, asset, zip));
        const std::string sums = updatetest::sums_text({{asset, zip}});
        r.assets.push_back(updatetest::put_asset(home, "SHA256SUMS", sums));
        // The signature covers the SHA256SUMS text, and the zip is vouched for by its hash in that
        // text. When `sign` is false the signature file is left out altogether, not made wrong.
        if (sign) r.assets.push_back(updatetest::put_asset(home, "SHA256SUMS.sig", key_.sign(sums)));
        return r;
    }
    std::string games() const { return (tmp_ / "games").string(); }
    // Returns a callback that notes each step and gives the same answer each time; false asks the
    // install to stop. It holds `this`, so it must not outlive the fixture.
    sdlfe::games::InstallProgress record(bool answer = true) {
        return [this, answer](double f, const std::string& text) {
            seen_.push_back({f, text});
            return answer;
        };
    }

    // Creates the folder and hands back its path, so temp_ can be initialised with a folder that
    // already exists.
    static std::string made(const fs::path& folder) {
        fs::create_directories(folder);
        return folder.string();
    }

    kv3test::TempDir tmp_;
    std::string temp_ = made(tmp_ / "temp");
    kv3test::ScopedEnv tmpdir_{"TMPDIR", temp_.c_str()};
    kv3test::ScopedEnv api_{"KV3_GAMES_API", "file:///unused/{repo}"};
    updatetest::SigningKey key_;
    updatetest::RealCurl curl_;
    std::vector<Progressed> seen_;
};

// Everything sits below one top folder, which the install drops: KV3-alone/kv3.exe ends up as
// kv3/kv3.exe.
const std::string kGameZip = kv3test::zip_bytes({{"KV3-alone/", "", ZipItem::folder},
                                                 {"KV3-alone/kv3.exe", program_bytes("v1.2.3")},
                                                 {"KV3-alone/data/readme.txt", "read me"}});

TEST_F(Installs, AReleaseInstallsFlattenedWithItsRecordAndNothingLeftOver) {
    const Release r = release(kGameZip);
    const Done d = sdlfe::games::install_release(games(), 0, r, record());
    EXPECT_TRUE(d.ok) << d.message;
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(d.message, "Korvash 3 1.2.3 is installed.");
    EXPECT_EQ(d.program_path, (tmp_ / "games" / "kv3" / "kv3.exe").string());
    // The whole tree is compared, so a leftover ".incoming" or an undropped top folder would fail
    // here.
    EXPECT_EQ(listing(tmp_ / "games"),
              (std::vector<std::string>{"kv3/", "kv3/data/", "kv3/data/readme.txt", "kv3/kv3.exe",
                                        "kv3/virirod-game.txt", "virirod-games.txt"}));
    upgrades::update::InstallRecord rec;
    ASSERT_TRUE(upgrades::update::read_install_record(
        kv3test::read_file(tmp_ / "games" / "kv3" / "virirod-game.txt"), rec));
    EXPECT_EQ(rec.game, "kv3");
    EXPECT_EQ(rec.tag, "v1.2.3");
    EXPECT_EQ(rec.file, kAsset);
    // The recorded hash is that of the downloaded zip, not of the unpacked program.
    EXPECT_EQ(rec.sha256, sha(kGameZip));
    EXPECT_EQ(rec.from, "github");
    // The download went, and the download folder is the temporary folder's.
    EXPECT_TRUE(fs::is_directory(tmp_ / "temp" / "KV3-Vevazur-games"));
    EXPECT_FALSE(fs::exists(tmp_ / "temp" / "KV3-Vevazur-games" / kAsset));

    // Progress: the download up to 0.8, then one step to 0.85.
    ASSERT_GE(seen_.size(), 2u);
    double last = 0;
    // The last entry is left out because it is the install step, checked separately below.
    // Fractions may repeat but must not go back.
    for (std::size_t i = 0; i + 1 < seen_.size(); ++i) {
        EXPECT_EQ(seen_[i].text, "Downloading Korvash 3 1.2.3");
        EXPECT_GE(seen_[i].fraction, last);
        EXPECT_LE(seen_[i].fraction, 0.8);
        last = seen_[i].fraction;
    }
    EXPECT_EQ(seen_.back().text, "Installing Korvash 3 1.2.3");
    EXPECT_DOUBLE_EQ(seen_.back().fraction, 0.85);

    // An update replaces the copy whole and leaves no old copy aside.
    const std::string newer = kv3test::zip_bytes({{"kv3.exe", program_bytes("v1.2.3")}, {"new.txt", "n"}});
    const Done again = sdlfe::games::install_release(games(), 0, release(newer), {});
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(listing(tmp_ / "games"),
              (std::vector<std::string>{"kv3/", "kv3/kv3.exe", "kv3/new.txt", "kv3/virirod-game.txt",
                                        "virirod-games.txt"}));
}

// The table holds releases refused before any download. The part after it covers a zip that
// arrives properly signed but holds the wrong program.
TEST_F(Installs, AReleaseThatInstallsNothing) {
    const std::string no_program = kv3test::zip_bytes({{"kv3vr.exe", "another game"}});
    struct Case {
        const char* name;
        Release r;
        std::string message;
        bool cancelled;
    };
    // Signed and complete, but under a linux name, while the install looks for the win64 one.
    Release no_asset = release(kGameZip, true, "KV3-alone-v1.2.3-linux.zip");
    // A tag that would make the file's name a path leaves no file for this computer.
    Release pathlike;
    // The asset below is named exactly as this tag would have it, "KV3-alone-" + tag +
    // "-win64.zip". So the name does match, and it is the path inside it that gets it turned down.
    pathlike.tag = "v1.2.3/../../x";
    pathlike.assets.push_back({"KV3-alone-v1.2.3/../../x-win64.zip", "file:///nowhere/x.zip", 1});
    const Case cases[] = {
        {"no file for this computer", no_asset, "This release of Korvash 3 has no file for this computer.",
         false},
        {"a name that is a path", pathlike, "This release of Korvash 3 has no file for this computer.",
         false},
        {"unsigned SHA256SUMS", release(kGameZip, false),
         "SHA256SUMS not signed by the game: nothing downloaded.", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp_ / "games");
        const Done d = sdlfe::games::install_release(games(), 0, c.r, {});
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        // The games folder and its index are made before the release is judged, so the index is
        // there even after a refusal.
        EXPECT_EQ(listing(tmp_ / "games"), std::vector<std::string>{"virirod-games.txt"}) << c.name;
    }
    // A zip without the game's program leaves the installed copy as it was.
    fs::remove_all(tmp_ / "games");
    ASSERT_TRUE(sdlfe::games::install_release(games(), 0, release(kGameZip), {}).ok);
    const std::vector<std::string> before = listing(tmp_ / "games");
    // The check for the program comes before the old copy is touched, so a failed update leaves
    // the game playable.
    const Done d = sdlfe::games::install_release(games(), 0, release(no_program), {});
    EXPECT_EQ(d.message, kAsset + " does not hold Korvash 3's program, so nothing was installed.");
    EXPECT_EQ(listing(tmp_ / "games"), before);
}

TEST_F(Installs, CancelDuringTheDownloadInstallsNothingAfterItInstalls) {
    // The callback answers false from its first call, so the install stops while it is still
    // downloading.
    const Done stopped = sdlfe::games::install_release(games(), 0, release(kGameZip), record(false));
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "The download was cancelled. Nothing was installed.");
    EXPECT_FALSE(fs::exists(tmp_ / "games" / ".incoming"));
    EXPECT_FALSE(fs::exists(tmp_ / "games" / "kv3"));

    // CANCEL pressed once the download is in: the install runs to its end.
    seen_.clear();
    const Done d = sdlfe::games::install_release(games(), 0, release(kGameZip),
                                                 [this](double f, const std::string& text) {
                                                     // rfind with position 0 matches only at the start of
                                                     // the text. The answer is therefore true for
                                                     // "Downloading ..." and false once "Installing ..."
                                                     // comes, at 0.85, where the answer no longer stops
                                                     // anything.
                                                     seen_.push_back({f, text});
                                                     return text.rfind("Installing", 0) != 0;
                                                 });
    EXPECT_TRUE(d.ok) << d.message;
    EXPECT_EQ(seen_.back().text, "Installing Korvash 3 1.2.3");
}

TEST_F(Installs, AGamesFolderWithForeignFilesIsRefused) {
    // The folder has a file but no index, so it is not taken for a games folder.
    kv3test::write_file(tmp_ / "games" / "mine.txt", "x");
    const Done d = sdlfe::games::install_release(games(), 0, release(kGameZip), {});
    EXPECT_EQ(d.message, "Nothing was installed: " + games() +
                             " holds files that are not the launcher's: move them and try again.");
}

// The record that cannot be written names its file (it once gave "Nothing was installed: .").
TEST_F(Installs, ARecordThatCannotBeWrittenNamesItsFile) {
    kv3test::write_file(tmp_ / "pick" / "KV3-alone.zip", kGameZip);
    // Fails the creation of the record alone. The index, virirod-games.txt, differs by one letter
    // and is still written.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == "virirod-game.txt";
    });
    // The record is written in ".incoming", before the game is moved into its place, so a failure
    // here leaves no half-made kv3 folder.
    const std::string record = (tmp_ / "games" / ".incoming" / "virirod-game.txt").string();
    const Done from_release = sdlfe::games::install_release(games(), 0, release(kGameZip), {});
    EXPECT_EQ(from_release.message, "Nothing was installed: could not write " + record + ".");
    // The same fault through the other entry point, which must give the same message.
    const Done from_file =
        sdlfe::games::install_file(games(), (tmp_ / "pick" / "KV3-alone.zip").string(), "", {});
    EXPECT_EQ(from_file.message, "Nothing was installed: could not write " + record + ".");
    platform::set_file_fault({});
    EXPECT_EQ(listing(tmp_ / "games"), std::vector<std::string>{"virirod-games.txt"});
}

TEST_F(Installs, AFileHoldsOneGameOrIsRefused) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        std::string message;  // empty: installed
        std::string program;  // inside the game's folder
        std::string tag;
    };
    // A lone top folder is dropped: top/kv3vr.exe becomes kv3vr.exe. The next three have a second
    // entry at the top, so their paths are kept whole, as in squashfs-root/usr/bin/kv3.exe. An
    // empty program marks a zip that must be refused.
    const Case cases[] = {
        {"at the top",
         {{"kv3.exe", program_bytes("v1.11.0")}},
         "Korvash 3 1.11.0 is installed from g.zip.",
         "kv3.exe",
         "v1.11.0"},
        {"one top folder",
         {{"top/kv3vr.exe", program_bytes("vr-v2.0.1")}},
         "Varrow's Reach 2.0.1 is installed from g.zip.",
         "kv3vr.exe",
         "vr-v2.0.1"},
        {"usr/bin",
         {{"usr/bin/kv3.exe", program_bytes("")}, {"readme.txt", "r"}},
         "Korvash 3 is installed from g.zip.",
         "usr/bin/kv3.exe",
         "unknown"},
        {"squashfs-root",
         {{"squashfs-root/usr/bin/kv3.exe", program_bytes("")}, {"notes.txt", "x"}},
         "Korvash 3 is installed from g.zip.",
         "squashfs-root/usr/bin/kv3.exe",
         "unknown"},
        {".app",
         {{"Game.app/Contents/MacOS/kv3.exe", program_bytes("")}, {"notes.txt", "n"}},
         "Korvash 3 is installed from g.zip.",
         "Game.app/Contents/MacOS/kv3.exe",
         "unknown"},
        {"two games",
         {{"kv3.exe", "a"}, {"kv3vr.exe", "b"}},
         "g.zip holds more than one game (the full package): pick one game's own download.",
         "",
         ""},
        {"no game",
         {{"other.exe", "a"}},
         "g.zip holds none of the games (kv3, kv3vr or kv1), so nothing was installed.",
         "",
         ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp_ / "games");
        kv3test::write_file(tmp_ / "pick" / "g.zip", kv3test::zip_bytes(c.items));
        // Keeps each zip as a starting input for the fuzz test of that name.
        kv3test::save_seed("fuzz_install_file", c.name, kv3test::zip_bytes(c.items));
        // The hash is handed in by the caller and copied into the record as it is. "abc" is not
        // this zip's hash, and the install still succeeds.
        const Done d = sdlfe::games::install_file(games(), (tmp_ / "pick" / "g.zip").string(), "abc", {});
        EXPECT_FALSE(d.cancelled) << c.name;
        EXPECT_FALSE(fs::exists(tmp_ / "games" / ".incoming")) << c.name;
        if (!c.program.empty()) {
            EXPECT_TRUE(d.ok) << c.name << ": " << d.message;
            EXPECT_EQ(d.message, c.message) << c.name;
            // The longer name is looked for because "kv3vr" also contains "kv3".
            const std::string key = c.program.find("kv3vr") != std::string::npos ? "vr" : "kv3";
            EXPECT_EQ(d.game, key == "vr" ? upgrades::update::vr : upgrades::update::kv3) << c.name;
            EXPECT_EQ(d.program_path, (tmp_ / "games" / key / c.program).string()) << c.name;
            upgrades::update::InstallRecord rec;
            ASSERT_TRUE(upgrades::update::read_install_record(
                kv3test::read_file(tmp_ / "games" / key / "virirod-game.txt"), rec))
                << c.name;
            EXPECT_EQ(rec.tag, c.tag) << c.name;
            EXPECT_EQ(rec.file, "g.zip") << c.name;
            EXPECT_EQ(rec.sha256, "abc") << c.name;
            EXPECT_EQ(rec.from, "file") << c.name;
        } else {
            EXPECT_FALSE(d.ok) << c.name;
            EXPECT_EQ(d.message, c.message) << c.name;
            EXPECT_EQ(listing(tmp_ / "games"), std::vector<std::string>{"virirod-games.txt"}) << c.name;
        }
    }
}

TEST_F(Installs, AFileInstallsOnlyWhenItIsThereAndNotStopped) {
    // A folder with a zip's name does not count as a file. It is refused before the games folder
    // is even created.
    fs::create_directories(tmp_ / "pick" / "folder.zip");
    const Done folder = sdlfe::games::install_file(games(), (tmp_ / "pick" / "folder.zip").string(), "", {});
    EXPECT_EQ(folder.message, "folder.zip is not there.");
    EXPECT_FALSE(fs::exists(tmp_ / "games"));

    kv3test::write_file(tmp_ / "pick" / "g.zip", kv3test::zip_bytes({{"kv3.exe", program_bytes("")}}));
    // Unlike a release that has been downloaded, a picked file can still be stopped at its first
    // step, 0.1, and the unpacking folder is cleared away.
    const Done stopped =
        sdlfe::games::install_file(games(), (tmp_ / "pick" / "g.zip").string(), "", record(false));
    EXPECT_EQ(stopped.message, "Nothing was installed: cancelled.");
    EXPECT_FALSE(fs::exists(tmp_ / "games" / ".incoming"));
    ASSERT_FALSE(seen_.empty());
    EXPECT_DOUBLE_EQ(seen_.front().fraction, 0.1);
    EXPECT_EQ(seen_.front().text, "Unpacking g.zip");

    const Done d = sdlfe::games::install_file(games(), (tmp_ / "pick" / "g.zip").string(), "", {});
    EXPECT_TRUE(d.ok) << d.message;
    const std::string text = kv3test::read_file(tmp_ / "games" / "kv3" / "virirod-game.txt");
    // An empty hash is still written as a line with no value, and a program without a version
    // marker gives the tag "unknown".
    EXPECT_NE(text.find("\nsha256=\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntag=unknown\n"), std::string::npos) << text;
}

// A pick is used as it is when it is missing, empty or already holds this game's record. Otherwise
// the game's own folder name is added: pick "p2" with a foreign file, for game 1, becomes a
// subfolder of "p2".
TEST(GameFolders, APickedFolderBecomesTheGamesFolder) {
    kv3test::TempDir tmp;
    const std::string root = tmp.path().string();
    const std::string record = "# A game's folder.\ngame=kv3\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // "" : an empty folder at the root
        std::int32_t game;
        bool inside;  // the game's own folder inside the pick
    };
    // CR LF line ends are accepted in a record, but a "game=kv3" line with no line end at all does
    // not count as one.
    const Case cases[] = {
        {"missing", {}, 0, false},
        {"empty", {{"", ""}}, 0, false},
        {"other files", {{"mine.txt", "x"}}, 1, true},
        {"this game's record", {{"virirod-game-folder.txt", record}, {"kv3.exe", "p"}}, 0, false},
        {"this game's record with CR LF",
         {{"virirod-game-folder.txt", "# r\r\ngame=kv3\r\n"}, {"x", "p"}},
         0,
         false},
        {"another game's record", {{"virirod-game-folder.txt", "game=vr\n"}}, 0, true},
        {"a record without its line end", {{"virirod-game-folder.txt", "game=kv3"}, {"x", "p"}}, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered folder, so files from one case cannot change the next.
        // For "missing" the folder is never created.
        const fs::path picked = tmp / ("p" + std::to_string(n++));
        for (const auto& [name, bytes] : c.files) {
            if (name.empty())
                fs::create_directories(picked);
            else
                kv3test::write_file(picked / name, bytes);
            if (name == "virirod-game-folder.txt")
                kv3test::save_seed("fuzz_game_folder_record", c.name, bytes);
        }
        const std::string want =
            c.inside ? (picked / sdlfe::games::game_folder_name(c.game)).string() : picked.string();
        EXPECT_EQ(sdlfe::games::folder_for_game(picked.string(), c.game), want) << c.name;
    }
    (void)root;
    EXPECT_EQ(sdlfe::games::game_folder_name(0), "Korvash 3");
    EXPECT_EQ(sdlfe::games::game_folder_name(3), "Korvash 1 Vevazur");
    EXPECT_EQ(sdlfe::games::game_folder_name(5), "Glasswing Remake");
}

// mark_game_folder takes a folder that is missing or already this game's, and otherwise returns
// false with the reason in `error`, which begins with the folder's path.
TEST(GameFolders, MarkingClaimsAFreeFolderAndRefusesOthers) {
    kv3test::TempDir tmp;
    std::string error;
    // A missing folder is made, indexed and claimed; claiming it again touches nothing.
    const fs::path fresh = tmp / "fresh" / "Korvash 3";
    // The parent folder is missing as well, so the whole path has to be created.
    ASSERT_TRUE(sdlfe::games::mark_game_folder(fresh.string(), 0, error)) << error;
    EXPECT_EQ(
        kv3test::read_file(fresh / "virirod-game-folder.txt"),
        "# A game's folder, made by the Korvash 3 Vevazur launcher or the game's setup: its program and its "
        "game files.\ngame=kv3\n");
    EXPECT_TRUE(fs::is_regular_file(fresh / "virirod-games.txt"));
    // The first line is changed to "# kept", so a record written afresh would show even though its
    // game line is the same.
    kv3test::write_file(fresh / "virirod-game-folder.txt", "# kept\ngame=kv3\n");
    EXPECT_TRUE(sdlfe::games::mark_game_folder(fresh.string(), 0, error));
    EXPECT_EQ(kv3test::read_file(fresh / "virirod-game-folder.txt"), "# kept\ngame=kv3\n");
    // Differs from the old game: a record saved with CR LF is still this game's.
    kv3test::write_file(tmp / "crlf" / "virirod-game-folder.txt", "# kept\r\ngame=kv3\r\n");
    EXPECT_TRUE(sdlfe::games::mark_game_folder((tmp / "crlf").string(), 0, error)) << error;

    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"another game's record", "virirod-game-folder.txt", "game=vr\n",
         " is another game's folder: pick another"},
        {"other files", "mine.txt", "x", " holds files that are not this game's: pick an empty folder"},
    };
    for (const Case& c : cases) {
        const fs::path folder = tmp / c.name;
        kv3test::write_file(folder / c.file, c.bytes);
        // Cleared so that the text compared below comes from this case.
        error.clear();
        EXPECT_FALSE(sdlfe::games::mark_game_folder(folder.string(), 0, error)) << c.name;
        EXPECT_EQ(error, folder.string() + c.reason) << c.name;
        // A refused folder is left without an index, so it cannot be taken for a games folder
        // later.
        EXPECT_FALSE(fs::exists(folder / "virirod-games.txt")) << c.name;
    }
    // A plain file in place of a folder gets the same answer as a folder with foreign files.
    kv3test::write_file(tmp / "a file", "x");
    EXPECT_FALSE(sdlfe::games::mark_game_folder((tmp / "a file").string(), 0, error));
    EXPECT_EQ(error,
              (tmp / "a file").string() + " holds files that are not this game's: pick an empty folder");
}

}  // namespace
