// The movies' conversion job with a stand-in importer that KV3_IMPORTER names:
// its stages over one or two importer runs, its three closing sentences, and
// the continuation run once at the job's end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/launcher_play/play.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

// Converts every movie of "$2/video" into "$4/video" and reports each; a
// "stop" file makes it wait for its end after the first.
constexpr const char* kImporter =
    "#!/bin/sh\n"
    "[ \"$1 $3 $5\" = \"--install --write-dir --missing\" ] || exit 9\n"
    "echo \"$2 -> $4\" >> \"$(dirname \"$0\")/runs\"\n"
    "mkdir -p \"$4/video\"\n"
    "n=$(ls \"$2/video\" | grep -c '\\.avi$')\n"
    "i=0\n"
    "for f in \"$2\"/video/*.avi; do\n"
    "  i=$((i+1)); b=$(basename \"$f\" .avi); : > \"$4/video/$b.fmv\"\n"
    "  printf 'progress %d %d %s\\n' $i $n \"$b\"\n"
    "  [ -e \"$(dirname \"$0\")/stop\" ] && read never\n"
    "done\n"
    "exit 0\n";

class MoviesJob : public ::testing::Test {
protected:
    // The script finds its own folder through $0, so "runs" and "stop" lie beside it in tools. The
    // game folder is made here because some tests put no movie into it; movies() fills the
    // install.
    void SetUp() override {
        const fs::path script = dir / "tools" / "kv3import";
        kv3test::write_file(script, kImporter);
        ::chmod(script.c_str(), 0755);
        importer_ = std::make_unique<kv3test::ScopedEnv>("KV3_IMPORTER", script.c_str());
        fs::create_directories(game);
    }

    void movies(const fs::path& folder, std::vector<std::string> names) {
        for (const std::string& n : names) kv3test::write_file(folder / "video" / (n + ".avi"), "avi");
    }

    // stop_after counts the report just received: with 1 the first report already answers false,
    // as 1 < 1 fails, and the job is to stop. The default -1 answers true each time.
    own::Result run(bool same, int stop_after = -1) {
        stages.clear();
        return convert_movies_job(install.string(), same ? install.string() : game.string(), same,
                                  [&](const own::Progress& p) {
                                      stages.push_back(p.stage);
                                      fractions.push_back(p.fraction);
                                      return stop_after < 0 || static_cast<int>(stages.size()) < stop_after;
                                  });
    }

    // The script adds one line, source and target, for each start; no file means that no importer
    // was started.
    std::string runs() const {
        return fs::exists(dir / "tools" / "runs") ? kv3test::read_file(dir / "tools" / "runs") : "";
    }

    // install and game are built from dir, so dir has to stay declared before them.
    kv3test::TempDir dir;
    fs::path install = dir / "install";
    fs::path game = dir / "game";
    std::vector<std::string> stages;
    std::vector<double> fractions;
    std::unique_ptr<kv3test::ScopedEnv> importer_;
};

TEST_F(MoviesJob, ThreeInTheInstallAndTwoInTheGameFolder) {
    movies(install, {"intro", "c1", "c2"});
    movies(game, {"end", "credits"});
    const own::Result r = run(false);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.movies, 5);
    EXPECT_EQ(r.message, "5 movies converted for this computer.");
    EXPECT_EQ(stages,
              (std::vector<std::string>{"Converting the movies (1 of 5)", "Converting the movies (2 of 5)",
                                        "Converting the movies (3 of 5)", "Converting the movies (4 of 5)",
                                        "Converting the movies (5 of 5)"}));
    // The fourth report is the second importer run's first, "progress 1 2 credits" from the
    // script. The job adds the three movies already done and gives 4 of 5, so the fraction doesn't
    // start over with the second run.
    EXPECT_DOUBLE_EQ(fractions[3], 0.8);
    EXPECT_EQ(runs(), install.string() + " -> " + game.string() + "\n" + game.string() + " -> " +
                          game.string() + "\n");
}

TEST_F(MoviesJob, OneFolderOneRunAndNothingLeftNoRun) {
    movies(install, {"intro", "c1"});
    own::Result r = run(true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.movies, 2);
    EXPECT_EQ(runs(), install.string() + " -> " + install.string() + "\n");
    // Everything converted now: no importer starts, and the job ends at once.
    fs::remove(dir / "tools" / "runs");
    // The .fmv files of the first run are still there, so no movie is missing. The "runs" file was
    // removed to make runs() speak of this run alone.
    r = run(true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "0 movies converted for this computer.");
    EXPECT_EQ(runs(), "");
    EXPECT_TRUE(stages.empty());
}

TEST_F(MoviesJob, AStopAndAFailureEndTheJobWithTheirSentences) {
    movies(install, {"intro", "c1"});
    movies(game, {"end"});
    // With this file the script blocks in read after its first movie, so the job comes back only
    // if it ends the importer itself once a report answers false.
    kv3test::write_file(dir / "tools" / "stop", "");
    own::Result r = run(false, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "Converting the movies was stopped; the rest are done when the game starts.");
    EXPECT_EQ(runs(), install.string() + " -> " + game.string() + "\n");  // the second run skipped

    // Nothing exists at this path, so no importer can run. The movies intro and end are still
    // unconverted after the stop, which gives this run something to fail on.
    kv3test::ScopedEnv none("KV3_IMPORTER", (dir / "no-importer").c_str());
    r = run(false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.message, "Some movies could not be converted; the game plays without them.");
}

TEST_F(MoviesJob, TheLaunchersOwnJobWhenTheGameDoesNotAnswerForItsInstall) {
    movies(install, {"intro"});
    reset_launcher_steps();
    LauncherOptions options;
    options.data_folder = game.string();  // the game folder in use without a marked one
    Launcher l(options);
    l.korv3_install_known = true;
    l.korv3_install_folder = install.string();
    // No program has answered for the install here, so the launcher's own job is chosen. The
    // continuation is only kept: the message changes at run_after_convert below, not when the job
    // ends.
    convert_movies(l, [](Launcher& again) { again.message = "went on"; });
    ASSERT_NE(l.work, nullptr);
    EXPECT_EQ(l.work->kind, WorkKind::movies);
    EXPECT_EQ(l.work->title(), "CONVERTING THE MOVIES");
    EXPECT_EQ(l.screen, screen_work);
    while (!l.work->done()) std::this_thread::yield();
    const own::Result r = l.work->take_result();
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "1 movies converted for this computer.");
    EXPECT_TRUE(fs::exists(game / "video" / "intro.fmv"));
    run_after_convert(l);
    EXPECT_EQ(l.message, "went on");
}

TEST(AfterConvert, TheContinuationRunsOnce) {
    LauncherOptions options;
    Launcher l(options);
    int runs = 0;
    l.after_convert = [&runs](Launcher&) { ++runs; };
    run_after_convert(l);
    // The slot is empty by now, and this call must notice it: calling an empty std::function
    // throws.
    run_after_convert(l);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(l.after_convert);
}

}  // namespace
}  // namespace sdlfe
