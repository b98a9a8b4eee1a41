// The steps before the game: the codec helper found and started, the notes on
// what is missing, and the note kept for the main menu.

#include "sdlfe/startup/movies/movie_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/app/game_states.h"
#include "korv3/gamedata/data_version.h"
#include "platform/video_for_windows.h"
#include "sdlfe/startup/args.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The cases sit around the limit of six: six names are joined in full, while seven and eight give
// the same text, since the ellipsis does not say how many were left out.
TEST(JoinNames, SixNamesThenAnEllipsis) {
    struct Case {
        std::vector<std::string> names;
        const char* joined;
    };
    const Case cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a, b"},
        {{"1", "2", "3", "4", "5", "6"}, "1, 2, 3, 4, 5, 6"},
        {{"1", "2", "3", "4", "5", "6", "7"}, "1, 2, 3, 4, 5, 6, ..."},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, "1, 2, 3, 4, 5, 6, ..."},
    };
    for (const Case& c : cases) EXPECT_EQ(sdlfe::join_names(c.names), c.joined);
}

// Besides the joined spaces, the cases pin down what stays. A space or newline at the very start
// leaves one space, because nothing stands before it, and in "cr\r\nlf" the carriage return
// remains with the newline's space after it.
TEST(OneLine, NewlinesBecomeOneSpace) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"first\n  second", "first second"},
        {"a\n\nb", "a b"},
        {"  lead", " lead"},
        {"\nx", " x"},
        {"a \n b", "a b"},
        {"cr\r\nlf", "cr\r lf"},
        {"tab\t\tstays", "tab\t\tstays"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sdlfe::one_line(c.text), c.line) << c.text;
}

// Calls the variant that is given the folder, so the result does not depend on where the test
// program itself lies.
TEST(FindIndeoHelper, ByTheOptionOrBesideTheProgram) {
    kv3test::TempDir dir;
    const fs::path with = dir / "with";
    const fs::path dangling = dir / "dangling";
    const fs::path without = dir / "without";
    kv3test::write_file(with / "kv3indeo", "helper");
    fs::create_directories(dangling);
    // The link's target is never made. The lookup follows links, so the name is present in the
    // folder and still counts as absent.
    fs::create_symlink(dir / "nowhere", dangling / "kv3indeo");
    fs::create_directories(without);
    struct Case {
        const char* option;
        std::string folder;
        std::string found;
    };
    // With "-" the folder does hold a helper, which shows that the option wins over the file. The
    // last row has neither an option nor a folder, which must not lead to a search in the current
    // folder.
    const Case cases[] = {
        {"-", with.string(), ""},
        {"/no/such/helper", without.string(), "/no/such/helper"},  // taken unchanged, not checked
        {"", with.string(), (with / "kv3indeo").string()},
        {"", dangling.string(), ""},
        {"", without.string(), ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " in " + c.folder);
        EXPECT_EQ(sdlfe::find_indeo_helper_in(c.option, c.folder), c.found);
    }
}

// Every row but the first changes one field of a default Args, so each condition is seen to work
// on its own. The first row shows that the defaults want movies, without which the false results
// would prove nothing.
TEST(MoviesWanted, NotInRunsThatShowNone) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*set)(sdlfe::Args&);
        bool wanted;
    };
    const Case cases[] = {
        {"plain", [](sdlfe::Args&) {}, true},
        {"--hidden", [](sdlfe::Args& a) { a.hidden = true; }, false},
        {"--frames", [](sdlfe::Args& a) { a.frames = 100; }, false},
        {"--frames below 0", [](sdlfe::Args& a) { a.frames = -1; }, false},
        {"--shot", [](sdlfe::Args& a) { a.shot_file = "s.bmp"; }, false},
        {"--campaign-chain", [](sdlfe::Args& a) { a.campaign_chain = "c"; }, false},
        {"--action-chain", [](sdlfe::Args& a) { a.action_chain = "c"; }, false},
        {"--mission", [](sdlfe::Args& a) { a.mission = "m"; }, false},
        {"--fly", [](sdlfe::Args& a) { a.fly = true; }, false},
        {"--dialog", [](sdlfe::Args& a) { a.dialog_file = "d"; }, false},
        {"--movie", [](sdlfe::Args& a) { a.movie = "m"; }, false},
        {"-nofmv", [](sdlfe::Args& a) { a.old_switches = " -window -nofmv"; }, false},
        {"other switches", [](sdlfe::Args& a) { a.old_switches = " -window"; }, true},
    };
    for (const Case& c : cases) {
        // Made anew for every row, so that one row's setting does not reach the next.
        sdlfe::Args args;
        c.set(args);
        EXPECT_EQ(sdlfe::movies_wanted(args), c.wanted) << c.name;
    }
}

// The flag is passed outright instead of left to its default, so both forms are checked on
// whichever system runs the test. With an empty folder there is no separator and the two agree.
TEST(MusicFolderText, NativeOrWindowsSeparators) {
    EXPECT_EQ(sdlfe::music_folder_text("C:/Users/p/kv3", true), "C:\\Users\\p\\kv3\\music");
    EXPECT_EQ(sdlfe::music_folder_text("/home/p/kv3", false), "/home/p/kv3/music");
    EXPECT_EQ(sdlfe::music_folder_text("", true), "music");
    EXPECT_EQ(sdlfe::music_folder_text("", false), "music");
}

// The mounts of one test: the settings folder and one game folder.
class MissingFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The mount list is shared by the whole program, so it is saved first and then emptied;
        // otherwise music found through an earlier mount could hide the music note.
        saved_ = korv3::mount_list();
        korv3::set_mount_list({});
        korv3::set_write_folder(settings.string());
        korv3::add_mount(game.string());
        fs::create_directories(settings);
        fs::create_directories(game);
    }
    // Puts the earlier mounts back. GoogleTest also calls this after a failed assertion in the
    // test body, so later tests do not search folders that are gone.
    void TearDown() override { korv3::set_mount_list(saved_); }

    // Must stay above the two paths: members are initialised in the order of their declaration,
    // and both paths are built from this one.
    kv3test::TempDir dir;
    fs::path settings = dir / "settings";
    fs::path game = dir / "game";

private:
    korv3::Mounts saved_;
};

// Holds the folder /p/kv3 and the importer's name without .exe, so it matches just those calls
// that pass this media folder and false for the Windows form.
const char kLinuxMusicNote[] =
    "No music: the original played it from the CD's audio tracks, which an install does not have. With a "
    "disc "
    "image (a .cue and its .bin):\n    kv3import --cue \"<the disc's .cue>\" --music-only\nor put your own "
    "rip "
    "in /p/kv3/music as track02.ogg, track03.ogg and so on (README.txt, Music).";

// The expected texts are spelled out and not built with the tested helpers, so a change in wording
// or in the order of the notes shows up here.
TEST_F(MissingFiles, TheNotesWordForWord) {
    korv3::GameDataVersion incomplete;
    incomplete.verdict = "incomplete";
    // Eight names, two above the limit. The joined text ends in ", ..." and the sentence's own
    // full stop follows, hence the four dots in the expected note.
    incomplete.explained = {"a", "b", "c", "d", "e", "f", "g", "h"};
    korv3::GameDataVersion unknown;
    unknown.verdict = "unknown";
    unknown.explained = {"qbd/x.qbd"};
    korv3::GameDataVersion whole;
    // A version number is neither of the two verdicts that add a note, so the music note stands
    // alone in the Windows check.
    whole.verdict = "1.2";

    EXPECT_EQ(
        sdlfe::check_missing_files(incomplete, "/p/kv3", false),
        (std::vector<std::string>{"Some Korvash 3 files are missing from the install: a, b, c, d, e, f, "
                                  ".... Reinstall Korvash 3 from its disc.",
                                  kLinuxMusicNote}));
    // The expected text comes from the same function that the code calls, so this checks the name
    // handed over and the order of the notes, not that function's wording.
    EXPECT_EQ(sdlfe::check_missing_files(unknown, "/p/kv3", false),
              (std::vector<std::string>{korv3::game_data_note("qbd/x.qbd"), kLinuxMusicNote}));
    const std::vector<std::string> windows = sdlfe::check_missing_files(whole, "C:/Users/p/kv3", true);
    // An assertion that ends the test, because the next check reads the first element.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(
        windows[0],
        "No music: the original played it from the CD's audio tracks, which an install does not have. With "
        "a disc image (a .cue and its .bin):\n    kv3import.exe --cue \"<the disc's .cue>\" --music-only\n"
        "or put your own rip in C:\\Users\\p\\kv3\\music as track02.ogg, track03.ogg and so on (README.txt, "
        "Music).");
}

// Tests both ends of the range: tracks 2 and 20 count, 1 and 21 do not. The other refusals are an
// unknown extension and a number without its leading zero.
TEST_F(MissingFiles, MusicIsTracksTwoToTwentyInAnyOfFourKinds) {
    struct Case {
        const char* file;  // under the folder's "music"
        bool in_game;      // in the game folder rather than the settings folder
        bool music;
    };
    // The rows with music are spread over the settings folder and the game folder, since a track
    // in either one has to be found.
    const Case cases[] = {
        {nullptr, false, false},       {"track20.mp3", false, true},  {"track02.ogg", true, true},
        {"track05.flac", false, true}, {"track09.wav", true, true},   {"track21.ogg", false, false},
        {"track01.ogg", false, false}, {"track02.aac", false, false}, {"track2.ogg", false, false},
    };
    korv3::GameDataVersion whole;
    whole.verdict = "1.0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        // Both folders are emptied before each row, or the track of an earlier row would still
        // count as music.
        fs::remove_all(settings / "music");
        fs::remove_all(game / "music");
        if (c.file) kv3test::write_file((c.in_game ? game : settings) / "music" / c.file, "x");
        // The verdict adds no note of its own here, so an empty list means exactly that music was
        // found.
        EXPECT_EQ(sdlfe::check_missing_files(whole, "/p/kv3", false).empty(), c.music);
    }
}

// prepare_movies over a run with the helper turned off and the conversion
// turned off: the notes are logged on one line each and kept for the main
// menu only for a game the launcher started that wants movies.
TEST_F(MissingFiles, TheFirstStartNoteIsKeptOnlyForALauncherStartWithMovies) {
    korv3::GameDataVersion incomplete;
    incomplete.verdict = "incomplete";
    incomplete.explained = {"qbd/reader.qbd"};
    // Its address stands in for the launcher's window; prepare_movies compares the pointer with
    // null and does not look behind it.
    int window = 0;
    struct Case {
        const char* name;
        bool launcher;
        std::int32_t frames;
        bool kept;
    };
    // The first row meets both conditions and the other two each lack one. All three runs produce
    // notes, so an empty text is due to the condition and not to a lack of notes.
    const Case cases[] = {
        {"launcher", true, 0, true},
        {"launcher, --frames 100", true, 100, false},
        {"command line", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // prepare_movies leaves this text alone when it keeps nothing, so the first row's notes
        // would still be there in the later rows.
        korv3::first_start_note().clear();
        sdlfe::Args args;
        args.install = (dir / "install").string();
        args.write_dir = settings.string();
        // A dash gives an empty helper path, so no client is made and no line about the helper is
        // printed; the output consists of the notes alone.
        args.vfw_helper = "-";
        args.no_import = true;
        args.frames = c.frames;
        if (c.launcher) args.launcher_window = &window;
        testing::internal::CaptureStdout();
        const std::unique_ptr<platform::VideoForWindows> helper = sdlfe::prepare_movies(args, incomplete);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(helper, nullptr);
        // Uses the default for the Windows form, as prepare_movies does, so the comparison holds
        // on either system. The settings folder is passed because the install here lies in no
        // folder made by the kit.
        const std::vector<std::string> notes = sdlfe::check_missing_files(incomplete, settings.string());
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(out, "kv3: note: " + sdlfe::one_line(notes[0]) +
                           "\nkv3: note: " + sdlfe::one_line(notes[1]) + "\n");
        // The kept text has the notes as they are, joined by an empty line, while the log above
        // has them flattened by one_line.
        EXPECT_EQ(korv3::first_start_note(), c.kept ? notes[0] + "\n\n" + notes[1] : "");
    }
    // The text is shared by the whole program, so it is left empty for the tests that follow.
    korv3::first_start_note().clear();
}

// The codec the helper is started with: its own libavcodec back end by name,
// with nothing copied or checked, whatever the install holds; or the install's
// library, placed and checked (refused here: this build knows no shipped
// digest and kv3.cfg allows no other).
TEST_F(MissingFiles, TheHelpersCodecIsItsOwnDecoderOrTheCheckedLibrary) {
    const fs::path with = dir / "with-codec";
    const fs::path without = dir / "without-codec";
    // The content is no real codec, so a digest check cannot accept it; the file's name is what
    // makes the install seem to have one.
    kv3test::write_file(with / "Ir50_32.dll", "an invented codec");
    fs::create_directories(without);
    struct Case {
        fs::path install;
        bool libavcodec;
        std::string codec;
        bool note;
    };
    // All four pairs of install and back end. An install without the library gives an empty codec
    // and no note, so a note stands for a refusal and not for an absence.
    const Case cases[] = {
        {with, true, "libavcodec", false},
        {without, true, "libavcodec", false},
        {with, false, "", true},
        {without, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.install.filename().string() + (c.libavcodec ? ", libavcodec" : ", the library"));
        // A copy placed for an earlier row would otherwise spoil the check that libavcodec copies
        // nothing.
        fs::remove_all(settings / "codec");
        // Filled beforehand to show that helper_codec clears the text itself, also on the way out
        // that needs no file.
        std::string note = "left over";
        EXPECT_EQ(sdlfe::helper_codec(c.install.string(), settings.string(), c.libavcodec, note), c.codec);
        EXPECT_EQ(!note.empty(), c.note) << note;
        if (c.note) {
            EXPECT_NE(note.find(" is not the one Korvash 3 shipped: it is not loaded"), std::string::npos);
        }
        // Without the library's route nothing is copied into the settings folder.
        if (c.libavcodec) {
            EXPECT_FALSE(fs::exists(settings / "codec"));
        }
    }
}

#ifdef KV3_FAKE_HELPER
// Where the helper decodes with libavcodec it is started without any codec
// file in the install and without kv3.cfg's leave for another codec, and the
// log says once which back end decodes.
TEST_F(MissingFiles, WithLibavcodecTheHelperNeedsNoCodecFile) {
    // Skipped at run time and not left out by the preprocessor, so the body is compiled on every
    // system that has the fake helper.
    if (!sdlfe::kHelperDecodesWithLibavcodec) GTEST_SKIP() << "this system's helper loads the codec library";
    // One track silences the music note and the verdict below adds none, so the whole output can
    // be compared with a single line.
    kv3test::write_file(settings / "music" / "track02.ogg", "x");
    korv3::GameDataVersion whole;
    whole.verdict = "1.2";
    sdlfe::Args args;
    args.install = (dir / "install").string();
    // The install exists but stays empty: there is no codec library the helper could have been
    // given.
    fs::create_directories(args.install);
    args.write_dir = settings.string();
    args.vfw_helper = KV3_FAKE_HELPER;
    args.no_import = true;
    testing::internal::CaptureStdout();
    std::unique_ptr<platform::VideoForWindows> helper = sdlfe::prepare_movies(args, whole);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(helper, nullptr) << out;
    // Comparing the whole output also shows that no note about the codec was printed before this
    // line.
    EXPECT_EQ(out, "kv3: movies through the Indeo helper (Indeo 5 from libavcodec)\n");
    helper.reset();
}

// The helper is started when a codec was placed; one that does not start is
// logged and let go, and the game goes on without it.
TEST_F(MissingFiles, TheHelperIsStartedAndLoggedOrLetGo) {
    const fs::path install = dir / "install";
    // Matters where the helper loads the library: there an empty codec would keep prepare_movies
    // from starting the helper, and neither expected line would appear. With libavcodec the file
    // is not looked at.
    kv3test::write_file(install / "Ir50_32.dll", "an invented codec");
    // The player lets an unknown codec of an own install be used.
    kv3test::write_file(settings / "kv3.cfg", "indeo_any_codec=1\n");
    kv3test::write_file(settings / "music" / "track02.ogg", "x");
    korv3::GameDataVersion whole;
    whole.verdict = "1.2";
    struct Case {
        std::string helper;
        std::string line;
        bool running;
    };
    // The expected texts are beginnings of lines, because the rest of the status depends on the
    // back end or on the reason for the failure. The second helper does not exist, but a path
    // given by option is not checked, so the failure shows up when the client is started.
    const Case cases[] = {
        {KV3_FAKE_HELPER, "kv3: movies through the Indeo helper (", true},
        {(dir / "no-such-helper").string(),
         "kv3: movies not through the Indeo helper (the helper did not start: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helper);
        sdlfe::Args args;
        args.install = install.string();
        args.write_dir = settings.string();
        args.vfw_helper = c.helper;
        args.no_import = true;
        testing::internal::CaptureStdout();
        std::unique_ptr<platform::VideoForWindows> helper = sdlfe::prepare_movies(args, whole);
        const std::string out = testing::internal::GetCapturedStdout();
        // After the codec's own note, when there is one.
        EXPECT_NE(("\n" + out).find("\n" + c.line), std::string::npos) << out;
        // A client that did not start must come back as null, since the conversion and the game
        // take a non-null one as a running helper.
        EXPECT_EQ(helper != nullptr, c.running) << out;
        helper.reset();
    }
}
#endif

}  // namespace
