/*
 * Checks what counts as present movies or music, which movies still need converting, and which
 * sentences the player gets from those answers. The tests build small trees in a temporary folder
 * and pass in plain path strings. Several trees hold names that differ only in case, such as
 * VIDEO, Video and video, so they need a file system that tells case apart.
 */
#include "korv3/oldgame/media.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/gamedata/data_version.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::write_file;

namespace {

TEST(MoviesPresent, AnyMovieInEitherVideoFolder) {
    kv3test::TempDir dir;
    write_file(dir / "upper" / "VIDEO" / "MOVIE.AVI", "x");
    write_file(dir / "fmv" / "Video" / "intro.fmv", "x");
    write_file(dir / "webm" / "video" / "a.WebM", "x");
    write_file(dir / "other" / "video" / "readme.txt", "x");
    write_file(dir / "other" / "video" / ".avi", "x");  // a name that only begins with a dot has no extension
    fs::create_directories(dir / "folderish" / "video" / "clip.avi");
    // A movie in a subfolder of video is not seen; together with the two names in "other" it gives
    // the later call two folders that exist but hold nothing that counts.
    write_file(dir / "deep" / "video" / "sub" / "a.avi", "x");
    const auto p = [&](const char* name) { return (dir / name).string(); };
    EXPECT_TRUE(korv3::movies_present(p("upper"), ""));
    EXPECT_TRUE(korv3::movies_present("", p("fmv")));
    EXPECT_TRUE(korv3::movies_present(p("other"), p("webm")));
    EXPECT_TRUE(korv3::movies_present(p("folderish"), ""));  // the entry's kind is not looked at
    EXPECT_FALSE(korv3::movies_present(p("other"), p("deep")));
    EXPECT_FALSE(korv3::movies_present(p("gone"), ""));
    EXPECT_FALSE(korv3::movies_present("", ""));
}

TEST(MusicPresent, TrackNamesTwoToTwenty) {
    kv3test::TempDir dir;
    struct Case {
        const char* file;
        bool music;
    };
    // 01 and 21 lie just outside the range, track2 lacks its second digit, Track03 fails on the
    // capital letter and aac is not an accepted type.
    const Case cases[] = {
        {"track01.ogg", false}, {"track20.mp3", true}, {"track21.ogg", false}, {"track2.ogg", false},
        {"track05.flac", true}, {"track10.wav", true}, {"track03.aac", false}, {"Track03.ogg", false},
    };
    for (const Case& c : cases) {
        // Each file gets a folder of its own, named after it, so that a track from one case cannot
        // make another case true.
        const fs::path folder = dir / c.file;
        write_file(folder / c.file, "x");
        EXPECT_EQ(korv3::music_present({folder.string()}), c.music) << c.file;
    }
    // Unlike a movie, a track has to be a real file: a folder with a fitting name does not count,
    // nor does the dangling link made next.
    fs::create_directories(dir / "dirs" / "track05.ogg");
    EXPECT_FALSE(korv3::music_present({(dir / "dirs").string()}));
    fs::create_symlink(dir / "dirs" / "missing", dir / "dirs" / "track06.ogg");
    EXPECT_FALSE(korv3::music_present({(dir / "dirs").string()}));
    // An empty name and a folder without music do not end the search. The last entry is the folder
    // from the loop above, which holds the file of the same name.
    EXPECT_TRUE(korv3::music_present({"", (dir / "dirs").string(), (dir / "track20.mp3").string()}));
}

TEST(MoviesToImport, DistinctNamesWithoutAConvertedFile) {
    kv3test::TempDir dir;
    const fs::path install = dir / "install";
    write_file(install / "video" / "intro.avi", "x");
    // Case and extension do not make a new movie: intro.avi and INTRO.webm count once. With
    // end.AVI that makes two, since done has its converted file and only.fmv needs no converting.
    write_file(install / "VIDEO" / "INTRO.webm", "x");
    write_file(install / "Video" / "end.AVI", "x");
    write_file(install / "video" / "done.avi", "x");
    write_file(install / "video" / "only.fmv", "x");
    write_file(dir / "data" / "video" / "done.fmv", "x");
    // The order is by character code, where capitals come before small letters, so VIDEO precedes
    // Video and Video precedes video.
    EXPECT_EQ(korv3::video_folders(install.string()),
              (std::vector<std::string>{(install / "VIDEO").string(), (install / "Video").string(),
                                        (install / "video").string()}));
    EXPECT_EQ(korv3::movies_to_import(install.string(), (dir / "data").string()), 2u);  // intro, end
    write_file(dir / "data" / "video" / "intro.fmv", "x");
    // A small-letter end.fmv settles end.AVI, so the names are matched without regard to case here
    // too.
    write_file(dir / "data" / "video" / "end.fmv", "x");
    EXPECT_EQ(korv3::movies_to_import(install.string(), (dir / "data").string()), 0u);
    EXPECT_EQ(korv3::movies_to_import((dir / "gone").string(), ""), 0u);
}

TEST(MediaStatusText, TheSentencesByTheFlags) {
    const std::string folder = "C:\\Users\\u\\data\\music";
    const std::string tail =
        "or put your own rip of the music in C:\\Users\\u\\data\\music as track02.ogg, track03.ogg and so "
        "on.";
    EXPECT_TRUE(korv3::media_status_text("1.2", true, true, folder).empty());
    EXPECT_EQ(korv3::media_status_text("unknown", true, true, folder),
              std::vector<std::string>{korv3::game_data_note("")});
    // The version is compared exactly: a capital letter or a trailing blank already means that no
    // note is given.
    EXPECT_TRUE(korv3::media_status_text("Unknown", true, true, folder).empty());
    EXPECT_TRUE(korv3::media_status_text("unknown ", true, true, folder).empty());
    EXPECT_EQ(
        korv3::media_status_text("1.0", true, false, folder),
        std::vector<std::string>{
            "Your install has no movies: they stayed on the CD. ADD FROM MY DISC takes them from your disc "
            "in a drive, a disc image (.cue or .iso), a download (.zip) or the disc's folder."});
    EXPECT_EQ(
        korv3::media_status_text("1.0", false, true, folder),
        std::vector<std::string>{
            "No music yet: the original played it from the CD's audio tracks, which an install does not "
            "have. ADD FROM MY DISC takes it from your disc image (a .cue and its .bin, also in a .zip), " +
            tail});
    const std::vector<std::string> both = korv3::media_status_text("unknown", false, false, folder);
    // The version note comes first, and the two missing kinds share one sentence, so three
    // findings give two entries, not three.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(
        both[1],
        "Your install has no movies (they stayed on the CD) and no music (the original played it from the "
        "CD's audio tracks). ADD FROM MY DISC takes them from your disc in a drive, a disc image, a "
        "download (.zip) or the disc's folder (the music only from a .cue image and its .bin), " +
            tail);
}

}  // namespace
