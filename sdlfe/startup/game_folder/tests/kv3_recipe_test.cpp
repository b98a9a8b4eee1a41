// This game's recipe for the setup kit and the checked search for the game
// files in use: the candidates' order, found by the search, the catalog keys,
// the note on the expansion, the copies, and what a disc can add.
#include "sdlfe/startup/game_folder/kv3_recipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "korv3/oldgame/old_install.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/sources/scan_source.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;
using tolvek::sdl::InstallResult;
using tolvek::sdl::Progress;

class Recipe : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("WINEPREFIX", (dir.path() / "prefix").c_str(), 1);
        setenv("KV3_SEARCH_PROGRAM_DIR", "", 1);
        fs::create_directories(dir / "drives");
        setenv("KV3_DISC_DRIVES", (dir / "drives").c_str(), 1);
        korv3::set_old_game_data({"Testpub", ""});
        fs::create_directories(settings);
    }
    void TearDown() override {
        unsetenv("WINEPREFIX");
        unsetenv("KV3_SEARCH_PROGRAM_DIR");
        unsetenv("KV3_DISC_DRIVES");
        korv3::set_old_game_data({});
    }
    sdlfe::RecipePlaces places(const std::string& install = "", const std::string& games = "") {
        sdlfe::RecipePlaces p;
        p.settings_folder = settings.string();
        p.cfg_install = install;
        p.candidates = {(settings / "install").string()};
        p.games_kv3 = games;
        return p;
    }
    kv3test::TempDir dir;
    fs::path settings = dir / "settings";
};

InstallResult run(const tolvek::sdl::GameStep& step, const std::string& argument) {
    try {
        return step(argument, {}, [](const Progress&) { return true; });
    } catch (const std::runtime_error& e) {
        InstallResult failed;
        failed.message = std::string("thrown: ") + e.what();
        return failed;
    }
}

TEST_F(Recipe, TheCandidatesInOrderAndFoundByTheSearch) {
    kv3test::write_game_folder(dir / "games/install");
    kv3test::write_game_folder(dir / "chosen");

    // The launcher's copy wins over the settings' install.
    sdlfe::FilesInUse f = sdlfe::files_in_use(places((dir / "chosen").string(), (dir / "games").string()));
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.folder, (dir / "games/install").string());
    EXPECT_TRUE(f.launcher_copy);
    EXPECT_FALSE(f.found_by_search);

    // The settings' install with the setup's record: found by the search only when a games folder is set,
    // even one that holds no copy.
    kv3test::write_file(dir / "chosen/kv3-install.txt", "source=disc\n");
    f = sdlfe::files_in_use(places((dir / "chosen").string()));
    EXPECT_EQ(f.folder, (dir / "chosen").string());
    EXPECT_FALSE(f.launcher_copy);
    EXPECT_FALSE(f.found_by_search);
    f = sdlfe::files_in_use(places((dir / "chosen").string(), (dir / "empty games").string()));
    EXPECT_EQ(f.folder, (dir / "chosen").string());
    EXPECT_FALSE(f.launcher_copy);
    EXPECT_TRUE(f.found_by_search);

    // A guessed folder (here one beside the program) counts as found by the search only with the record.
    const fs::path program = dir / "apps/kv3";
    const fs::path beside = dir / "apps/Korvash 3";
    fs::create_directories(program);
    kv3test::write_game_folder(beside);
    setenv("KV3_SEARCH_PROGRAM_DIR", program.c_str(), 1);
    f = sdlfe::files_in_use(places());
    EXPECT_EQ(f.folder, beside.string());
    EXPECT_FALSE(f.found_by_search);
    // Beside the program, it is offered rather than taken.
    EXPECT_TRUE(f.offer);
    EXPECT_TRUE(f.beside_program);
    // A settings' folder that exists but holds no game files is passed over for the guess.
    fs::create_directories(dir / "emptied");
    f = sdlfe::files_in_use(places((dir / "emptied").string()));
    EXPECT_EQ(f.folder, beside.string());
    kv3test::write_file(beside / "kv3-install.txt", "source=disc\n");
    f = sdlfe::files_in_use(places());
    EXPECT_TRUE(f.found_by_search);
    // The settings folder's own install comes before every guess.
    kv3test::write_game_folder(settings / "install");
    f = sdlfe::files_in_use(places());
    EXPECT_EQ(f.folder, (settings / "install").string());
    EXPECT_FALSE(f.found_by_search);
    EXPECT_FALSE(f.offer);
}

TEST_F(Recipe, TheKitSeesCatalogKeysAndTheExpansionNote) {
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    EXPECT_EQ(game.key, "korv3");
    EXPECT_EQ(game.title, "Korvash 3");
    EXPECT_EQ(game.mark_key, "kv3");
    EXPECT_EQ(game.program, "Korv3.exe");
    ASSERT_FALSE(game.rules.rules.empty());
    const std::string k10 = korv3test::reader_bytes(3001, 1, 1);
    const std::string vr = korv3test::reader_bytes(3001, 2, 1);
    // Describing a source clears what an earlier recognition saw.
    game.describe_found(tolvek::Found{});
    EXPECT_EQ(game.other_game_note("anything"), "");
    const auto& reader = game.rules.rules.front();
    EXPECT_EQ(reader.identify(std::vector<std::uint8_t>(k10.begin(), k10.end())).key, "korv3");
    EXPECT_EQ(game.other_game_note("anything"), "");
    EXPECT_EQ(reader.identify(std::vector<std::uint8_t>(vr.begin(), vr.end())).key, "korv3-vr");
    EXPECT_EQ(
        game.other_game_note("anything"),
        "This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click VARROW'S REACH, then "
        "GAME FILES, and give it there.");
    EXPECT_EQ(reader.identify({'x'}).key, "");
    game.describe_found(tolvek::Found{});
    EXPECT_EQ(game.other_game_note("anything"), "");
}

// A copy of the old game's own files is played where it lies; one this
// program's setup made (its install record) is not.
TEST_F(Recipe, ACopyIsPlayedInPlaceOnlyWithoutTheSetupsRecord) {
    kv3test::write_game_folder(dir / "copy");
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    const tolvek::Found found = tolvek::scan_source((dir / "copy").string(), game.rules, {});
    ASSERT_EQ(found.kind, tolvek::Found::installed_copy) << found.report;
    EXPECT_EQ(found.key, "korv3");
    EXPECT_FALSE(game.describe_found(found).empty());
    EXPECT_EQ(game.play_in_place(found), (dir / "copy").string());
    kv3test::write_file(dir / "copy/kv3-install.txt", "source=disc\n");
    EXPECT_EQ(game.play_in_place(found), "");
}

// The install from a disc image hands the kit the sums it took of every file
// it wrote, the same the files record holds, so the kit's record of the
// install reads none of them again.
TEST_F(Recipe, TheDiscInstallHandsOnTheSumsOfWhatItWrote) {
    kv3test::write_game_folder(dir / "source");
    kv3test::write_file(dir / "disc.iso", kv3test::game_disc_image(dir / "source"));
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    const tolvek::Found found = tolvek::scan_source((dir / "disc.iso").string(), game.rules, {});
    ASSERT_EQ(found.key, "korv3") << found.report;
    const fs::path target = dir / "installed";
    const InstallResult r =
        game.install_step(found, target.string(), "", [](const Progress&) { return true; });
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<tolvek::FileSum> recorded;
    ASSERT_TRUE(tolvek::read_manifest(kv3test::read_file(target / tolvek::kFilesRecordName), recorded));
    ASSERT_FALSE(recorded.empty());
    for (const tolvek::FileSum& file : recorded) {
        if (file.name == "kv3-install.txt") continue;  // the install's own few lines, summed when recorded
        const tolvek::WrittenSum* kept =
            tolvek::still_written(&r.written, file.name, (target / file.name).string());
        ASSERT_NE(kept, nullptr) << file.name;
        EXPECT_EQ(kept->sha256, file.sha256) << file.name;
    }
}

// An empty progress function asks for no reports: the disc install and the
// disc's added files run through without one, and the install's own record of
// its files is the one the kit keeps.
TEST_F(Recipe, AnEmptyProgressFunctionReportsNothing) {
    const fs::path source = dir / "source";
    kv3test::write_game_folder(source);
    kv3test::write_file(dir / "disc.iso", kv3test::game_disc_image(source));
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    const tolvek::Found found = tolvek::scan_source((dir / "disc.iso").string(), game.rules, {});
    ASSERT_EQ(found.key, "korv3") << found.report;
    const fs::path target = settings / "install";
    const InstallResult r = game.install_step(found, target.string(), "", {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.recorded);
    EXPECT_TRUE(fs::exists(target / tolvek::kFilesRecordName));

    fs::remove_all(target / "video");
    const tolvek::sdl::Game installed = sdlfe::kv3_recipe(places());
    const InstallResult added = installed.add_disc_files((dir / "disc.iso").string(), {}, {});
    ASSERT_TRUE(added.ok) << added.message;
    EXPECT_TRUE(fs::exists(settings / "video/INTRO.AVI"));
}

TEST_F(Recipe, FirstRunSteps) {
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    const struct {
        const char* step;
        bool ok;
        const char* message;
    } cases[] = {
        {"movies", true, "The movies play as they are on Windows."},
        {"Movies", false, "thrown: There is no first-run step Movies."},
        {"", false, "thrown: There is no first-run step ."},
    };
    for (const auto& c : cases) {
        const InstallResult r = run(game.first_run_step, c.step);
        EXPECT_EQ(r.ok, c.ok) << c.step;
        EXPECT_EQ(r.message, c.message) << c.step;
    }
}

TEST_F(Recipe, AddDiscFilesRefusesInOrder) {
    // No game files in use: said before any drive is looked at.
    tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    EXPECT_EQ(run(game.add_disc_files, "").message,
              "thrown: Korvash 3 is not set up yet: there is nothing to add to.");

    // Files in use that lack nothing: no drive is still a failure; a source given is not read.
    kv3test::write_game_folder(settings / "install");
    kv3test::write_file(settings / "music/track02.wav", "music");
    game = sdlfe::kv3_recipe(places());
    EXPECT_EQ(run(game.add_disc_files, "").message, "thrown: No disc in a drive.");
    const InstallResult nothing = run(game.add_disc_files, (dir / "not there.iso").string());
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nothing.message, "The game files in use lack nothing a disc has.");
}

TEST_F(Recipe, AddDiscFilesBringsTheMoviesAndThreeTracks) {
    const fs::path install = settings / "install";
    kv3test::write_game_folder(install);
    const std::string iso = kv3test::game_disc_image(install);
    fs::remove_all(install / "video");
    // The image as a cue sheet: its data track and three audio tracks.
    std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    kv3test::write_file(dir / "image/disc.bin", disctest::wrap_raw(iso, 1));
    for (int t = 2; t <= 4; ++t) {
        const std::string bin = "track" + std::to_string(t) + ".bin";
        cue +=
            "FILE \"" + bin + "\" BINARY\n  TRACK 0" + std::to_string(t) + " AUDIO\n    INDEX 01 00:00:00\n";
        kv3test::write_file(dir / "image" / bin, disctest::audio_sectors(t, 4));
    }
    kv3test::write_file(dir / "image/disc.cue", cue);

    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    ASSERT_EQ(game.list_copies({}).size(), 1u);
    EXPECT_EQ(game.list_copies({})[0].lacks, (std::vector<std::string>{"music", "movies"}));
    const InstallResult r = run(game.add_disc_files, (dir / "image/disc.cue").string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "2 movies were added. 3 music tracks were added.");
    // Without a marked game folder the disc's files go to the settings folder.
    EXPECT_TRUE(fs::exists(settings / "video/INTRO.AVI"));
    EXPECT_TRUE(fs::exists(settings / "music/track04.wav"));
    const std::vector<tolvek::sdl::CopyRow> after = game.list_copies({});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].in_use);
    EXPECT_TRUE(after[0].lacks.empty() || after[0].lacks == std::vector<std::string>{"the 1.2 patch"});
}

TEST_F(Recipe, CopiesListedOnceEachAndOnlyWhenTheyPass) {
    kv3test::write_game_folder(dir / "chosen");
    fs::create_directory_symlink(dir / "chosen", dir / "link");
    kv3test::write_file(dir / "no game/readme.txt", "x");
    sdlfe::RecipePlaces p = places((dir / "chosen").string());
    p.candidates.push_back((dir / "link").string());
    p.candidates.push_back((dir / "no game").string());
    std::vector<tolvek::sdl::CopyRow> rows = sdlfe::kv3_recipe(p).list_copies({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].folder, (dir / "chosen").string());
    EXPECT_TRUE(rows[0].in_use);

    // No files in use: no row is in use.
    p.cfg_install.clear();
    rows = sdlfe::kv3_recipe(p).list_copies({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].folder, (dir / "link").string());
    EXPECT_TRUE(rows[0].in_use);  // the link is the files in use now, found among the further folders
}

}  // namespace

namespace {

// The shared sources table: empty in this build, so the recipe offers no
// shared copy; filled (as a test build's door does from its file), the recipe
// hands it to the kit whole.
TEST_F(Recipe, TheSharedSourcesTableIsEmptyUntilFilled) {
    ASSERT_TRUE(sdlfe::shared_sources().empty());
    EXPECT_TRUE(sdlfe::kv3_recipe(places()).shared_originals.empty());
    const std::string a(64, 'a'), b(64, 'b');
    sdlfe::shared_sources() = {{a, "Invented Disc 1", {{"DATA/ONE.QBD", b, 12}}}};
    const tolvek::sdl::Game game = sdlfe::kv3_recipe(places());
    ASSERT_EQ(game.shared_originals.size(), 1u);
    EXPECT_EQ(game.shared_originals[0].sha256, a);
    EXPECT_EQ(game.shared_originals[0].name, "Invented Disc 1");
    ASSERT_EQ(game.shared_originals[0].files.size(), 1u);
    EXPECT_EQ(game.shared_originals[0].files[0].name, "DATA/ONE.QBD");
    EXPECT_EQ(game.shared_originals[0].files[0].size, 12u);
    sdlfe::shared_sources().clear();
}

TEST(SharedSourcesText, RowsAndWhatIsLeftOut) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> sources;  // "name: file, file"
        std::vector<std::string> refused;
    };
    const auto show = [](const std::vector<tolvek::SourceFiles>& rows) {
        std::vector<std::string> out;
        for (const tolvek::SourceFiles& r : rows) {
            std::string line = r.sha256.substr(0, 1) + " " + r.name + ":";
            for (const tolvek::OriginalFile& f : r.files)
                line += " " + f.name + "=" + f.sha256.substr(0, 1) + "/" + std::to_string(f.size);
            out.push_back(line);
        }
        return out;
    };
    const Case cases[] = {
        {"two sources, names with spaces, CR LF and comments",
         "# invented\r\nsource " + a + " Disc One\r\nfile " + b + " 12 Movies/Intro Movie.avi\r\n\r\nsource " + c +
             " Two\nfile " + a + " 0 x\n",
         {"a Disc One: Movies/Intro Movie.avi=b/12", "c Two: x=a/0"},
         {}},
        {"a file before any source", "file " + b + " 1 x\nsource " + a + " S\n", {"a S:"}, {"line 1: file " + b + " 1 x"}},
        {"a short or upper-case digest",
         "source " + a.substr(1) + " S\nsource " + std::string(64, 'A') + " T\n",
         {},
         {"line 1: source " + a.substr(1) + " S", "line 2: source " + std::string(64, 'A') + " T"}},
        {"no name, no size, another word",
         "source " + a + "\nsource " + a + " S\nfile " + b + " x y\nfile " + b + " 3\nthing\n",
         {"a S:"},
         {"line 1: source " + a, "line 3: file " + b + " x y", "line 4: file " + b + " 3", "line 5: thing"}},
        {"nothing", "", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> refused;
        EXPECT_EQ(show(sdlfe::read_shared_sources(k.text, &refused)), k.sources);
        EXPECT_EQ(refused, k.refused);
    }
}

}  // namespace
