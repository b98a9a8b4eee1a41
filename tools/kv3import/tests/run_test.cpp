#include "tools/kv3import/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "korv3/fmvimport/mpeg1_decoder.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/disc/tests/disc_fixtures.h"
#include "tools/kv3import/movie_header.h"
#include "tools/kv3import/tests/avi_writer.h"
#include "tools/kv3import/tests/ffmpeg_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int code = -1;
    std::string out, err;
};

std::string drain(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

Ran run_import(const std::vector<std::string>& args, kv3import::RunHooks hooks = {}) {
    hooks.out = std::tmpfile();
    hooks.err = std::tmpfile();
    if (!hooks.settings_folder) hooks.settings_folder = [](std::string&) { return false; };
    Ran r;
    r.code = kv3import::run(args, hooks);
    r.out = drain(hooks.out);
    r.err = drain(hooks.err);
    return r;
}

// What comes before a run whose output could run away: a bound on the files
// it writes, so that a fault fills no disk. Windows' command interpreter sets
// none.
#ifdef _WIN32
const char* const kBoundedFiles = "";
#else
const char* const kBoundedFiles = "ulimit -f 4096; ";
#endif

// The built program, its standard output and error kept apart; `shell` comes
// before it on the command line (a ulimit, say).
Ran run_program(const std::string& args, const std::string& shell = "") {
    kv3test::TempDir tmp;
    const std::string out = (tmp / "out").string(), err = (tmp / "err").string();
    Ran r;
    r.code = kv3test::run(shell + std::string(KV3IMPORT_PROGRAM) + " " + args + " >" + out + " 2>" + err);
    r.out = kv3test::read_file(out);
    r.err = kv3test::read_file(err);
    return r;
}

const char* const kUsage =
    "usage: kv3import [--install DIR] [--write-dir DIR] [--only NAME] [--missing]\n"
    "                 [--cue DISC.cue [--music-only]] [--shapes] [--version]\n"
    "       kv3import --frames-out FILE.y4m --only NAME [--install DIR]\n";

TEST(ImportRun, CommandLineExitCodes) {
    kv3test::TempDir dir;
    const std::string w = dir.path().string();
    kv3test::write_file(dir / "kv3.cfg", "install=" + w + "\n");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--install"}, 2, kUsage},
        {{"--install", w, "--write-dir"}, 2, kUsage},
        {{"movie.avi"}, 2, kUsage},
        {{"--Install", w}, 2, kUsage},
        {{"stray", "--version"}, 2, kUsage},
        {{"--frames-out", "x.y4m"}, 2, "kv3import: --frames-out takes --only NAME and an install (--install DIR)\n"},
        {{"--frames-out", "x.y4m", "--only", "intro", "--write-dir", w},
         2,
         "kv3import: --frames-out takes --only NAME and an install (--install DIR)\n"},
        {{"--frames-out", "x.y4m", "--install", w}, 2,
         "kv3import: --frames-out takes --only NAME and an install (--install DIR)\n"},
        {{"--install", w}, 1, ""},  // the settings folder lookup failed (it says why itself)
        {{"--write-dir", (dir / "nothing").string()}, 1,
         "kv3import: no install: give --install DIR, or start kv3 once so it finds it\n"},
        {{"--write-dir", w}, 0, ""},  // kv3.cfg names the install; it has no video folder
    };
    for (const auto& c : cases) {
        const Ran r = run_import(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.code, c.code) << joined;
        EXPECT_EQ(r.err, c.err) << joined;
    }
    kv3import::RunHooks empty;
    empty.settings_folder = [](std::string& folder) {
        folder.clear();
        return true;
    };
    const Ran none = run_import({"--install", w}, empty);
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "kv3import: no write dir\n");

    const Ran version = run_import({"--version", "stray", "--bad"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("kv3import (Korvash 3 rebuild) v1.11.0\nFFmpeg libavcodec ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\nconfiguration: "), std::string::npos);
}

TEST(ImportRun, InstallLineOfKv3Cfg) {
    kv3test::TempDir dir;
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    kv3test::write_file(dir / "b" / "video" / "x.avi", "not a movie");
    const struct {
        std::string cfg;
        int code;
        std::string err;
    } cases[] = {
        {"install=" + a + "\ninstall=" + b + "\n", 1, "kv3import: " + b + "/video/x.avi: not an AVI\n"},
        {"install=" + b + "\r\nInstall=" + a + "\n", 1, "kv3import: " + b + "/video/x.avi: not an AVI\n"},
        {"install=" + b + "\ninstall=\n", 1,
         "kv3import: no install: give --install DIR, or start kv3 once so it finds it\n"},
        {" install=" + b + "\n", 1, "kv3import: no install: give --install DIR, or start kv3 once so it finds it\n"},
        {"install=" + a, 0, ""},
    };
    for (const auto& c : cases) {
        kv3test::write_file(dir / "w" / "kv3.cfg", c.cfg);
        const Ran r = run_import({"--write-dir", (dir / "w").string()});
        EXPECT_EQ(r.code, c.code) << c.cfg;
        EXPECT_EQ(r.err, kv3test::system_separators(c.err)) << c.cfg;
    }
}

TEST(ImportRun, MovieListFoldersCasesAndMissing) {
    kv3test::TempDir dir;
    const fs::path install = dir / "install";
    const std::string w = (dir / "w").string();
    // Broken movies fail fast, which is all the list needs.
    kv3test::write_file(install / "VIDEO" / "INTRO.AVI", "x");
    kv3test::write_file(install / "VIDEO" / "both.webm", "x");
    kv3test::write_file(install / "VIDEO" / "both.avi", "x");
    kv3test::write_file(install / "VIDEO" / "late.webm", "x");
    kv3test::write_file(install / "VIDEO" / "notes.txt", "x");
    kv3test::write_file(install / "video" / "late.avi", "x");
    kv3test::write_file(install / "video" / "intro.avi", "x");
    kv3test::write_file(install / "video" / "a b.avi", "x");
    kv3test::write_file(install / "Video.txt", "x");
    const std::string V = (install / "VIDEO").string(), v = (install / "video").string();
    const std::string out_dir = w + "/video";
    const struct {
        std::vector<std::string> extra;
        std::string out;
        std::string err_sorted;
    } cases[] = {
        {{},
         "progress 0 4\nprogress 1 4 a b\nprogress 2 4 both\nprogress 3 4 intro\nprogress 4 4 late\n"
         "kv3import: 0 movies into " + out_dir + ", some failed\n",
         "kv3import: " + V + "/INTRO.AVI: not an AVI\n" + "kv3import: " + V + "/both.avi: not an AVI\n" +
             "kv3import: " + v + "/a b.avi: not an AVI\n" + "kv3import: " + v + "/late.avi: not an AVI\n"},
        {{"--only", "INTRO"}, "progress 0 0\nkv3import: 0 movies into " + out_dir + "\n", ""},
        {{"--only", "intro"},
         "progress 0 1\nprogress 1 1 intro\nkv3import: 0 movies into " + out_dir + ", some failed\n",
         "kv3import: " + V + "/INTRO.AVI: not an AVI\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--install", install.string(), "--write-dir", w};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Ran r = run_import(args);
        EXPECT_EQ(r.code, c.err_sorted.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.out);
        // Error lines come in list order; the listing order within a folder
        // is the system's, so compare them as a set.
        std::vector<std::string> got, want;
        for (std::size_t i = 0, j; (j = r.err.find('\n', i)) != std::string::npos; i = j + 1) got.push_back(r.err.substr(i, j - i));
        for (std::size_t i = 0, j; (j = c.err_sorted.find('\n', i)) != std::string::npos; i = j + 1)
            want.push_back(c.err_sorted.substr(i, j - i));
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // With --missing an intro.fmv of any kind skips the movie.
    kv3test::write_file(fs::path(out_dir) / "intro.fmv", "");
    fs::create_directories(fs::path(out_dir) / "late.fmv");
    const Ran r = run_import({"--install", install.string(), "--write-dir", w, "--missing"});
    EXPECT_EQ(r.out, "progress 0 2\nprogress 1 2 a b\nprogress 2 2 both\nkv3import: 0 movies into " + out_dir +
                         ", some failed\n");
}

// The fixture of the whole run: video/INTRO.AVI with 15 frames and sound.
struct IntroFixture {
    kv3test::TempDir dir;
    fs::path install = dir / "fix";
    fs::path out = dir / "out";
    IntroFixture() {
        kv3test::write_file(install / "video" / "INTRO.AVI", kv3test::avi_bytes(kv3test::tiny_movie(15, true)));
    }
};

TEST(ImportRun, ConvertsTheIntroAndMarksItDoneLast) {
    IntroFixture fx;
    const std::string video = (fx.out / "video").string();
    const Ran r = run_program("--install " + fx.install.string() + " --write-dir " + fx.out.string() + " --missing");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "progress 0 1\nkv3import: intro: 15 frames (3 keys), 11025 sound bytes\nprogress 1 1 intro\n"
                     "kv3import: 1 movies into " + video + "\n");
    EXPECT_EQ(r.err, "");
    // The pictures: two for every frame.
    auto d = korv3::Mpeg1Decoder::open(video + "/intro.m1v");
    ASSERT_TRUE(d);
    korv3::Mpeg1Picture p;
    int pictures = 0;
    while (d->next_picture(p)) {
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 48);
        ++pictures;
    }
    EXPECT_EQ(pictures, 30);
    // The sound: the AVI's own bytes.
    const std::string wav = kv3test::read_file(video + "/intro.wav");
    std::string sound;
    for (int f = 0; f < 15; ++f)
        for (int i = 0; i < 735; ++i) sound += static_cast<char>((i + f * 7) & 0xFF);
    ASSERT_EQ(wav.size(), 8 + 12 + 18 + 8 + sound.size() + 1);
    EXPECT_EQ(wav.substr(20, 18), kv3test::wave_format_u8(1, 11025));
    EXPECT_EQ(wav.substr(46, sound.size()), sound);
    EXPECT_EQ(kv3test::read_file(video + "/intro.fmv"), kv3test::read_file(KV3IMPORT_FIXTURES "/intro.fmv"));
    for (const char* part : {"/intro.m1v.part", "/intro.wav.part", "/intro.fmv.part"})
        EXPECT_FALSE(fs::exists(video + part)) << part;

    const Ran again = run_program("--install " + fx.install.string() + " --write-dir " + fx.out.string() + " --missing");
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, "progress 0 0\nkv3import: 0 movies into " + video + "\n");

    // Differs from the old game: a header that cannot be put in place fails the movie.
    fs::remove(video + "/intro.fmv");
    fs::create_directories(video + "/intro.fmv");
    const Ran blocked = run_program("--install " + fx.install.string() + " --write-dir " + fx.out.string());
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.out, "progress 0 1\nprogress 1 1 intro\nkv3import: 0 movies into " + video + ", some failed\n");
    EXPECT_EQ(blocked.err, "kv3import: " + (fx.install / "video" / "INTRO.AVI").string() + ": cannot write\n");
    EXPECT_TRUE(fs::is_directory(video + "/intro.fmv"));
}

// A link planted at a temporary name while the movie converts is never
// written through: the file is made new, so the pictures, the sound and the
// header never land outside the write folder and no movie file becomes a link.
TEST(ImportRun, ALinkPlantedAtATemporaryNameIsNotWrittenThrough) {
    for (const char* part : {".m1v.part", ".wav.part", ".fmv.part"}) {
        SCOPED_TRACE(part);
        IntroFixture fx;
        const fs::path outside = fx.dir / "outside.bin";
        kv3test::write_file(outside, "kept");
        platform::set_file_fault([&](platform::FileOp op, const fs::path& path) {
            if (op == platform::FileOp::make_file && path.string().ends_with(std::string("intro") + part)) {
                std::error_code ec;
                fs::create_symlink(outside, path, ec);
            }
            return false;
        });
        const Ran r = run_import({"--install", fx.install.string(), "--write-dir", fx.out.string()});
        platform::set_file_fault(nullptr);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(": cannot write"), std::string::npos) << r.err;
        EXPECT_EQ(kv3test::read_file(outside), "kept");
        for (const char* name : {"intro.m1v", "intro.wav", "intro.fmv"})
            EXPECT_FALSE(fs::is_symlink(fx.out / "video" / name)) << name;
        EXPECT_FALSE(fs::exists(fx.out / "video" / "intro.fmv"));
    }
}

TEST(ImportRun, AFailedWriteLeavesNoHeader) {
    for (const char* failing : {".wav.part", ".fmv.part"}) {
        IntroFixture fx;
        const std::string video = (fx.out / "video").string();
        // An earlier run's whole set is there.
        kv3test::write_file(video + "/intro.fmv", "old");
        kv3import::RunHooks hooks;
        hooks.write_file = [&](const std::string& path, std::string_view bytes) {
            if (path.ends_with(failing)) return false;
            kv3test::write_file(path, bytes);
            return true;
        };
        const Ran r = run_import({"--install", fx.install.string(), "--write-dir", fx.out.string()}, hooks);
        EXPECT_EQ(r.code, 1) << failing;
        EXPECT_EQ(r.err, "kv3import: " + (fx.install / "video" / "INTRO.AVI").string() + ": cannot write\n");
        EXPECT_EQ(kv3test::read_file(video + "/intro.fmv"), "old") << failing;
        EXPECT_FALSE(fs::exists(video + "/intro.m1v.part")) << failing;
        EXPECT_FALSE(fs::exists(video + "/intro.m1v")) << failing;
    }
}

// A move into place that fails takes back this run's files: no intro.fmv
// stands beside a half set, whichever move fails and whatever an earlier run
// left, and the next run with --missing converts the movie again.
TEST(ImportRun, AFailedMoveLeavesNoHeaderBesideAHalfSet) {
    struct NoFaults {
        ~NoFaults() { platform::set_file_fault({}); }
    } no_faults;
    for (const bool earlier : {false, true})
        for (const char* failing : {"intro.m1v", "intro.wav", "intro.fmv"}) {
            SCOPED_TRACE(std::string(failing) + (earlier ? " over an earlier set" : ""));
            IntroFixture fx;
            const fs::path video = fx.out / "video";
            if (earlier)
                for (const char* name : {"intro.m1v", "intro.wav", "intro.fmv"})
                    kv3test::write_file(video / name, "old");
            const std::vector<std::string> args{"--install", fx.install.string(), "--write-dir",
                                                fx.out.string()};
            platform::set_file_fault([failing](platform::FileOp op, const fs::path& p) {
                return op == platform::FileOp::rename && p.filename() == failing;
            });
            const Ran r = run_import(args);
            platform::set_file_fault({});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "progress 0 1\nprogress 1 1 intro\nkv3import: 0 movies into " + video.string() +
                                 ", some failed\n");
            EXPECT_EQ(r.err,
                      "kv3import: " + (fx.install / "video" / "INTRO.AVI").string() + ": cannot write\n");
            EXPECT_FALSE(fs::exists(video / "intro.fmv"));
            // What is left is an earlier run's, never this one's.
            for (const char* name : {"intro.m1v", "intro.wav"})
                if (fs::exists(video / name)) {
                    EXPECT_EQ(kv3test::read_file(video / name), "old") << name;
                }
            for (const char* part : {"intro.m1v.part", "intro.wav.part", "intro.fmv.part"})
                EXPECT_FALSE(fs::exists(video / part)) << part;

            std::vector<std::string> missing = args;
            missing.push_back("--missing");
            const Ran again = run_import(missing);
            EXPECT_EQ(again.code, 0) << again.err;
            EXPECT_EQ(kv3test::read_file(video / "intro.fmv"),
                      kv3test::read_file(KV3IMPORT_FIXTURES "/intro.fmv"));
            EXPECT_NE(kv3test::read_file(video / "intro.wav"), "old");
        }
}

TEST(ImportRun, ShapesAfterTheRun) {
    IntroFixture fx;
    kv3test::write_file(fx.install / "video" / "broken.avi", "x");
    const Ran r = run_import({"--install", fx.install.string(), "--write-dir", fx.out.string(), "--shapes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nshape intro/15/64x48 0:"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("kv3import: broken: not measured\n"), std::string::npos) << r.err;
}

TEST(ImportRun, FramesOutFindsTheMovieIgnoringCase) {
    IntroFixture fx;
    kv3test::AviSpec zero = kv3test::tiny_movie(2, false);
    zero.streams[0].scale = 0;
    kv3test::write_file(fx.install / "video" / "zero.avi", kv3test::avi_bytes(zero));
    kv3test::write_file(fx.install / "video" / "only.webm", "x");
    const std::string y4m = (fx.dir / "f.y4m").string();
    const std::string inst = fx.install.string();
    const struct {
        std::string only, out;
        int code;
        std::string stdout_text, stderr_text, header;
    } cases[] = {
        {"INTRO", y4m, 0, "kv3import: INTRO: 15 frames at 15/1 into " + y4m + "\n", "", "F15:1"},
        {"zero", y4m, 0, "kv3import: zero: 2 frames at 15/0 into " + y4m + "\n", "", "F15:1"},
        {"only", y4m, 1, "", "kv3import: no video\\only.AVI in " + inst + "\n", ""},
        {"intro", (fx.dir / "no" / "f.y4m").string(), 1, "",
         kv3test::system_separators("kv3import: " + inst + "/video/INTRO.AVI: cannot write\n"), ""},
    };
    for (const auto& c : cases) {
        fs::remove(y4m);
        const Ran r = run_import({"--frames-out", c.out, "--only", c.only, "--install", inst});
        EXPECT_EQ(r.code, c.code) << c.only;
        EXPECT_EQ(r.out, c.stdout_text) << c.only;
        EXPECT_EQ(r.err, c.stderr_text) << c.only;
        if (!c.header.empty()) {
            EXPECT_NE(kv3test::read_file(y4m).find(c.header), std::string::npos);
        }
    }
}

// A disc image as the disc code's own tests make it: a data track holding a
// small ISO 9660 file system, then two audio tracks in the same BIN file, and
// a second sheet whose last track names a file that is not there.
// Sets the four bytes at `at` to a little-endian number.
void patch32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Differs from the old game: a header's frame count is no more than a claim;
// the movie stops where the file's frames do, and the output says so. The run
// may write 2 MiB at most, far more than the whole movie, so a run that
// repeats the last picture without end is stopped by the system.
TEST(ImportRun, AHeaderClaimingMoreFramesThanTheFileHoldsStopsAtItsData) {
    kv3test::TempDir dir;
    struct Case {
        const char* name;
        std::string avi;
        const char* keys;  // the final line's count of keys; null: not looked at
    };
    std::vector<Case> cases;
    for (const kv3test::AviIndex index : {kv3test::AviIndex::from_movi, kv3test::AviIndex::none}) {
        kv3test::AviSpec spec = kv3test::tiny_movie(3, false);
        spec.total_frames = 0xFFFFFFFFu;
        spec.streams[0].length = 0xFFFFFFFFu;
        spec.index = index;
        cases.push_back({index == kv3test::AviIndex::none ? "no index" : "index", kv3test::avi_bytes(spec),
                         index == kv3test::AviIndex::none ? "0" : "1"});
    }
    if (kv3test::have_ffmpeg()) {
        const std::string made = (dir / "made.avi").string();
        ASSERT_TRUE(kv3test::ffmpeg_movie(made, 3, "mjpeg", ""));
        std::string bytes = kv3test::read_file(made);
        const std::size_t avih = bytes.find("avih");
        const std::size_t strh = bytes.find("strh");
        ASSERT_NE(avih, std::string::npos);
        ASSERT_NE(strh, std::string::npos);
        ASSERT_EQ(bytes.substr(strh + 8, 4), "vids");
        patch32(bytes, avih + 8 + 16, 0xFFFFFFFFu);
        patch32(bytes, strh + 8 + 32, 0xFFFFFFFFu);
        cases.push_back({"made by ffmpeg", bytes, nullptr});
    }
    for (const Case& c : cases) {
        kv3test::TempDir run;
        kv3test::write_file(run / "install" / "video" / "INTRO.AVI", c.avi);
        const std::string video = (run / "out" / "video").string();
        const Ran r =
            run_program("--install " + (run / "install").string() + " --write-dir " + (run / "out").string(),
                        kBoundedFiles);
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        const std::string claim =
            "kv3import: intro: its header says 4294967295 frames, the file holds 3: 3 converted\n";
        if (c.keys) {
            EXPECT_EQ(r.out, "progress 0 1\n" + claim + "kv3import: intro: 3 frames (" + c.keys +
                                 " keys), 0 sound bytes\nprogress 1 1 intro\nkv3import: 1 movies into " +
                                 video + "\n")
                << c.name;
        } else {
            EXPECT_NE(r.out.find(claim), std::string::npos) << c.name << ": " << r.out;
        }
        auto d = korv3::Mpeg1Decoder::open(video + "/intro.m1v");
        ASSERT_TRUE(d) << c.name;
        korv3::Mpeg1Picture p;
        int pictures = 0;
        while (d->next_picture(p)) ++pictures;
        EXPECT_EQ(pictures, 6) << c.name;
        // The header beside the movie counts the frames it holds.
        kv3import::MovieHeader h;
        ASSERT_TRUE(kv3import::read_fmvh(video + "/intro.fmv", h)) << c.name;
        EXPECT_EQ(h.video.length, 3u) << c.name;
    }
}

// A movie whose RIFF says it holds 3 GB (a sparse file: the movie, then
// padding inside the RIFF) converts as the movie without the padding does:
// the same lines, the same files. Only the headers, the index and the chunks
// are read, so the run takes no more memory than the small movie's.
TEST(ImportRun, AMoviePaddedInsideItsRiffConvertsAsTheMovieItHolds) {
    const std::string avi = kv3test::avi_bytes(kv3test::tiny_movie(3, true));
    const auto convert = [](const fs::path& run) {
        return run_program(
            "--install " + (run / "install").string() + " --write-dir " + (run / "out").string(),
            kBoundedFiles);
    };
    kv3test::TempDir plain;
    kv3test::write_file(plain / "install" / "video" / "INTRO.AVI", avi);
    const Ran expected = convert(plain.path());
    ASSERT_EQ(expected.code, 0) << expected.err;
    const std::string plain_video = (plain / "out" / "video").string();
    // Padding before the index is left to the header's own test: the movie
    // decoder looks for the index chunk by chunk and so reads those zeros.
    for (const kv3test::AviPadding padding :
         {kv3test::AviPadding::junk_chunk, kv3test::AviPadding::zeros_at_end}) {
        SCOPED_TRACE(kv3test::padding_name(padding));
        kv3test::TempDir run;
        kv3test::write_padded_avi(run / "install" / "video" / "INTRO.AVI", avi, padding,
                                  std::uint64_t{3} << 30);
        const Ran r = convert(run.path());
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string video = (run / "out" / "video").string();
        std::string out = r.out;
        for (std::size_t at; (at = out.find(video)) != std::string::npos;)
            out.replace(at, video.size(), plain_video);
        EXPECT_EQ(out, expected.out);
        EXPECT_EQ(r.err, "");
        for (const char* file : {"/intro.m1v", "/intro.wav", "/intro.fmv"})
            EXPECT_EQ(kv3test::read_file(video + file), kv3test::read_file(plain_video + file)) << file;
    }
}

struct Disc {
    kv3test::TempDir dir;
    std::string track2 = disctest::audio_sectors(2, 75);    // 1.0 s
    std::string track3 = disctest::audio_sectors(3, 150);   // 2.0 s
    std::string cue = (dir / "disc.cue").string();
    std::string cue_gone = (dir / "gone.cue").string();
    Disc() {
        const std::string data = disctest::wrap_raw(disctest::make_iso({{"VIDEO/INTRO.AVI;1", "x"}}), 1);
        const int d = static_cast<int>(data.size() / 2352);
        kv3test::write_file(dir / "disc.bin", data + track2 + track3);
        const std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 " + disctest::cue_time(d) +
                                  "\n  TRACK 03 AUDIO\n    INDEX 01 " + disctest::cue_time(d + 75) + "\n";
        kv3test::write_file(cue, sheet);
        kv3test::write_file(cue_gone, sheet + "FILE \"gone.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n");
    }
};

TEST(ImportRun, MusicFromACueSheet) {
    Disc disc;
    const std::string none = (disc.dir / "none.cue").string();
    const std::string gone = (disc.dir / "gone.bin").string();
    const std::string install = (disc.dir / "install").string();  // no video folder: no movies
    const std::string tracks = "kv3import: music track02.wav, 1.0 s\nkv3import: music track03.wav, 2.0 s\n";
    const struct {
        const char* name;
        std::string cue;
        bool music_only;
        int code;
        std::string out_after_tracks;  // {W} stands for the write folder
        std::string err;
    } cases[] = {
        {"music only", disc.cue, true, 0, "kv3import: 2 music tracks into {W}/music\n", ""},
        {"music, then the movies", disc.cue, false, 0,
         "kv3import: 2 music tracks into {W}/music\nprogress 0 0\nkv3import: 0 movies into {W}/video\n", ""},
        {"a track's file is gone, music only", disc.cue_gone, true, 1, "kv3import: 2 music tracks into {W}/music\n",
         "kv3import: " + disc.cue_gone + ": cannot read " + gone + "\n"},
        {"a track's file is gone, then the movies", disc.cue_gone, false, 1,
         "kv3import: 2 music tracks into {W}/music\nprogress 0 0\nkv3import: 0 movies into {W}/video, some failed\n",
         "kv3import: " + disc.cue_gone + ": cannot read " + gone + "\n"},
        {"no sheet, music only", none, true, 1, "kv3import: 0 music tracks into {W}/music\n",
         "kv3import: " + none + ": cannot open " + none + "\n"},
        {"no sheet, then the movies", none, false, 1,
         "kv3import: 0 music tracks into {W}/music\nprogress 0 0\nkv3import: 0 movies into {W}/video, some failed\n",
         "kv3import: " + none + ": cannot open " + none + "\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (disc.dir / ("w" + std::to_string(++n))).string();
        std::vector<std::string> args{"--cue", c.cue, "--write-dir", w};
        if (c.music_only) args.push_back("--music-only");
        else args.insert(args.end(), {"--install", install});
        const Ran r = run_import(args);
        std::string want = c.out_after_tracks;
        for (std::size_t at; (at = want.find("{W}")) != std::string::npos;) want.replace(at, 3, w);
        if (c.cue != none) want = tracks + want;
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, kv3test::system_separators(want));
        EXPECT_EQ(r.err, c.err);
        if (c.cue == none) {
            EXPECT_FALSE(fs::exists(w + "/music"));
            continue;
        }
        // Each track is the CD audio of its sectors behind a 44-byte header.
        EXPECT_EQ(kv3test::read_file(w + "/music/track02.wav"), kv3test::bytes(tolvek::cd_wav_header(176400)) + disc.track2);
        EXPECT_EQ(kv3test::read_file(w + "/music/track03.wav"), kv3test::bytes(tolvek::cd_wav_header(352800)) + disc.track3);
        EXPECT_FALSE(fs::exists(w + "/music/track01.wav"));
        EXPECT_FALSE(fs::exists(w + "/music/track04.wav"));
    }
}

// A sheet whose FILE line holds a NUL byte is refused with its name, never
// read as the shorter name before the NUL (here the sheet itself, which holds
// no audio at the track's start: it used to pass as "0 music tracks").
TEST(ImportRun, SheetWithANulByteIsRefused) {
    kv3test::TempDir dir;
    // Not "nul.cue": Windows takes that name for its NUL device.
    const std::string cue = (dir / "nil.cue").string();
    kv3test::write_file(
        cue, std::string("FILE \"nil.cue\0.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 01:00:00\n", 66));
    const std::string w = (dir / "w").string();
    const Ran r = run_import({"--cue", cue, "--write-dir", w, "--music-only"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kv3test::system_separators("kv3import: 0 music tracks into " + w + "/music\n"));
    EXPECT_EQ(r.err, "kv3import: " + cue + ": a NUL byte in a FILE line of " + cue + "\n");
}

// kv3import --cue over a track that runs to the end of a 5 GiB sparse image
// writes the track up to the 80 minutes a CD holds, whose WAV header counts
// them, and ends with 1 and the line that says it was cut.
TEST(ImportRun, ATrackToTheEndOfAHugeImageIsCutAtTheDiscsEnd) {
    kv3test::TempDir dir;
    const std::string cue = (dir / "huge.cue").string();
    kv3test::write_file(dir / "huge.bin", "");
    fs::resize_file(dir / "huge.bin", std::uint64_t{5} << 30);
    kv3test::write_file(cue, "FILE huge.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                             "TRACK 02 AUDIO\nINDEX 01 79:58:00\n");
    const std::string w = (dir / "w").string();
    const Ran r = run_import({"--cue", cue, "--write-dir", w, "--music-only"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kv3test::system_separators("kv3import: music track02.wav, 2.0 s\nkv3import: 1 music tracks into " +
                                                w + "/music\n"));
    EXPECT_EQ(r.err, "kv3import: " + cue + ": track 2 runs past the 80 minutes a CD holds: cut there\n");
    const std::string wav = kv3test::read_file(w + "/music/track02.wav");
    EXPECT_EQ(wav, kv3test::bytes(tolvek::cd_wav_header(150 * 2352)) + std::string(150 * 2352, '\0'));
}

TEST(ImportRun, FramesOutKeepsItsCodeWhenTheMusicFailed) {
    IntroFixture fx;
    const std::string none = (fx.dir / "none.cue").string();
    const std::string y4m = (fx.dir / "f.y4m").string();
    // Without --write-dir the music folder is "music" in the working folder;
    // an unreadable sheet creates nothing there.
    const Ran r = run_import({"--cue", none, "--frames-out", y4m, "--only", "intro", "--install", fx.install.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "kv3import: 0 music tracks into music\nkv3import: intro: 15 frames at 15/1 into " + y4m + "\n");
    EXPECT_EQ(r.err, "kv3import: " + none + ": cannot open " + none + "\n");
}

// A compact copy's header is held to the packets its movie has, as an AVI's is.
TEST(ImportRun, ACompactHeaderClaimingMoreFramesStopsAtTheMoviesPackets) {
    if (!kv3test::have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes these fixtures";
    kv3test::TempDir dir;
    const fs::path v = dir / "install" / "video";
    fs::create_directories(v);
    ASSERT_TRUE(kv3test::ffmpeg_movie((v / "Intro.webm").string(), 4, "libvpx", ""));
    kv3test::write_file(v / "Intro.fmvh",
                        "fmv 1\navih 66666 4294967295 0 64 48\n"
                        "video vids - 0 0 0 0 1 15 0 4294967295 0 0 0 0 0 0 0\n"
                        "videof 28 00 00 00 40 00 00 00 30 00 00 00\nkeys 1 0\n");
    const std::string w = (dir / "w").string();
    const Ran r =
        run_program("--install " + (dir / "install").string() + " --write-dir " + w, kBoundedFiles);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "progress 0 1\nkv3import: intro: its header says 4294967295 frames, the file holds 4: 4 "
              "converted\nkv3import: intro: 4 frames (compact), 0 sound bytes\nprogress 1 1 intro\n"
              "kv3import: 1 movies into " +
                  w + "/video\n");
}

// Differs from the old game: a fifo among the movies (or as a compact copy's
// sound) is refused at once with a line, instead of holding the importer for good.
TEST(ImportRun, AFifoForAMovieOrItsSoundIsRefusedAtOnce) {
    kv3test::TempDir dir;
    const fs::path v = dir / "install" / "video";
    const std::string header =
        "fmv 1\navih 66666 2 0 64 48\nvideo vids - 0 0 0 0 1 15 0 2 0 0 0 0 0 0 0\n"
        "videof 28 00 00 00 40 00 00 00 30 00 00 00\nkeys 1 0\n";
    kv3test::make_fifo(v / "Apipe.webm");
    kv3test::write_file(v / "Apipe.fmvh", header);
    kv3test::make_fifo(v / "Bpipe.avi");
    const bool sound_case = kv3test::have_ffmpeg();
    if (sound_case) {
        ASSERT_TRUE(kv3test::ffmpeg_movie((v / "Csound.webm").string(), 2, "libvpx", ""));
        kv3test::write_file(v / "Csound.fmvh",
                            header +
                                "audio auds - 0 0 0 0 1 8000 0 800 0 0 2 0 0 0 0\n"
                                "audiof 01 00 01 00 40 1f 00 00 80 3e 00 00 02 00 10 00\n");
        kv3test::make_fifo(v / "Csound.flac");
    }
    const std::string w = (dir / "w").string();
    const Ran r = run_program("--install " + (dir / "install").string() + " --write-dir " + w);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("its header says"), std::string::npos) << r.out;
    std::string err = "kv3import: " + (v / "Apipe.webm").string() + ": cannot open: not a regular file\n" +
                      "kv3import: " + (v / "Bpipe.avi").string() + ": cannot open: not a regular file\n";
    if (sound_case)
        err += "kv3import: " + (v / "Csound.webm").string() + ": cannot open its sound: not a regular file\n";
    EXPECT_EQ(r.err, err);
}

TEST(ImportRun, CompactCopies) {
    if (!kv3test::have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes these fixtures";
    kv3test::TempDir dir;
    const fs::path v = dir / "install" / "video";
    fs::create_directories(v);
    ASSERT_TRUE(kv3test::ffmpeg_movie((v / "Intro.webm").string(), 15, "libvpx", ""));
    ASSERT_TRUE(kv3test::ffmpeg_sound((v / "Intro.flac").string(), "s16", "flac"));
    const std::string header =
        "fmv 1\navih 66666 15 0 64 48\nvideo vids - 0 0 0 0 1 15 0 15 0 0 0 0 0 0 0\n"
        "videof 28 00 00 00 40 00 00 00 30 00 00 00\naudio auds - 0 0 0 0 1 8000 0 800 0 0 2 0 0 0 0\n"
        "audiof 01 00 01 00 40 1f 00 00 80 3e 00 00 02 00 10 00\nkeys 1 0\n";
    kv3test::write_file(v / "Intro.fmvh", header);
    fs::copy_file(v / "Intro.webm", v / "nohead.webm");
    fs::copy_file(v / "Intro.webm", v / "bad.webm");
    kv3test::write_file(v / "bad.fmvh", "video vids - 0 0 0 0 1 15 0 15\n");
    const std::string w = (dir / "w").string();
    const Ran r = run_import({"--install", (dir / "install").string(), "--write-dir", w});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "progress 0 3\nprogress 1 3 bad\nkv3import: intro: 15 frames (compact), 1600 sound bytes\n"
                     "progress 2 3 intro\nprogress 3 3 nohead\nkv3import: 1 movies into " + w +
                         "/video, some failed\n");
    EXPECT_NE(r.err.find(": bad.fmvh is not a movie's header\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": no nohead.fmvh\n"), std::string::npos) << r.err;
    EXPECT_EQ(kv3test::read_file(w + "/video/intro.fmv"), header);
    EXPECT_EQ(kv3test::read_file(w + "/video/intro.wav").size(), 8u + 12 + 16 + 8 + 1600);

    // A header that cannot be copied fails the movie and leaves no header.
    fs::remove(w + "/video/intro.fmv");
    kv3import::RunHooks hooks;
    hooks.write_file = [](const std::string& path, std::string_view bytes) {
        if (path.ends_with(".fmv.part")) return false;
        kv3test::write_file(path, bytes);
        return true;
    };
    const Ran failed = run_import({"--install", (dir / "install").string(), "--write-dir", w, "--only", "intro"}, hooks);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "progress 0 1\nprogress 1 1 intro\nkv3import: 0 movies into " + w + "/video, some failed\n");
    EXPECT_EQ(failed.err.rfind("kv3import: intro: its header not copied (", 0), 0u) << failed.err;
    EXPECT_FALSE(fs::exists(w + "/video/intro.fmv"));
    EXPECT_FALSE(fs::exists(w + "/video/intro.fmv.part"));

    // Its sound that cannot be moved into place takes back the picture moved before it.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::rename && p.filename() == "intro.wav";
    });
    const Ran unmoved =
        run_import({"--install", (dir / "install").string(), "--write-dir", w, "--only", "intro"});
    platform::set_file_fault({});
    EXPECT_EQ(unmoved.code, 1);
    EXPECT_EQ(unmoved.err,
              "kv3import: intro: its header not copied (" + std::string(std::strerror(EACCES)) + ")\n");
    for (const char* name : {"intro.fmv", "intro.m1v", "intro.m1v.part", "intro.wav.part", "intro.fmv.part"})
        EXPECT_FALSE(fs::exists(w + "/video/" + name)) << name;
}

}  // namespace
