// The movie conversion at start against stand-in importers (POSIX shell
// scripts that print the importer's lines, write the converted files and end
// with a chosen code), with the progress window on SDL's offscreen video and
// software renderer, read back while the stand-in waits for the test.

#include "sdlfe/startup/movies/movie_import.h"

#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sdlfe/startup/log_file.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;

// The offscreen video loads the system's EGL and its software driver and unloads
// them again with SDL; held here, what they keep to the end stays theirs in the
// leak check instead of an unknown module's. An absent library is not held.
const bool gl_held = [] {
    for (const char* lib :
         {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

constexpr std::uint32_t kGreen = 0xFF00A000u;  // ARGB of (0, 160, 0, 255)
constexpr std::uint32_t kBlack = 0xFF000000u;

// The pixels of a renderer's target as ARGB8888.
struct Pixels {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> argb;
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * w + x)]; }
};

Pixels read_back(SDL_Renderer* renderer) {
    Pixels p;
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    if (shot == nullptr) return p;
    SDL_Surface* argb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(shot);
    if (argb == nullptr) return p;
    p.w = argb->w;
    p.h = argb->h;
    for (int y = 0; y < p.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch);
        p.argb.insert(p.argb.end(), row, row + p.w);
    }
    SDL_DestroySurface(argb);
    return p;
}

// The last green column of the fill's middle row (y 32), or -1.
int fill_end(const Pixels& p) {
    int last = -1;
    for (int x = 18; x < 462; ++x)
        if (p.at(x, 32) == kGreen) last = x;
    return last;
}

class MovieImport : public ::testing::Test {
protected:
    // SDL's offscreen video with the software renderer, held for the whole
    // test so that the conversion's own start and end of the video keep it.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        import_seams() = {};
        import_seams().stop_grace_ms = 200;
    }
    void TearDown() override {
        import_seams() = {};
        sdlfe::set_ready_file("");
        // SDL's copies of the environment and its drivers' memory go only with all of SDL.
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    static sdlfe::ImportSeams& import_seams() { return sdlfe::import_seams(); }

    void add_movies(const fs::path& folder, std::initializer_list<const char*> names) {
        for (const char* name : names) kv3test::write_file(folder / "video" / name, "avi");
    }

    // The stand-in: `body` runs once the arguments are checked; $2 is the
    // source, $4 the media folder; "$GO" appears when the test lets it go on.
    std::string importer(const std::string& body) {
        const fs::path script = dir / ("fake-kv3import" + std::to_string(++scripts));
        kv3test::write_file(script,
                            "#!/bin/sh\n"
                            "[ \"$1 $3 $5 $#\" = \"--install --write-dir --missing 5\" ] || exit 9\n"
                            "GO='" +
                                (dir / "go").string() +
                                "'\n"
                                "echo run >> '" +
                                (dir / "runs").string() + "'\n" + body);
        ::chmod(script.c_str(), 0755);
        return script.string();
    }

    bool convert(const std::string& program, bool forced, std::string& out) {
        ScopedEnv importer_env("KV3_IMPORTER", program.c_str());
        testing::internal::CaptureStdout();
        const bool ok = sdlfe::convert_movies_at_start(install.string(), media.string(), forced);
        out = testing::internal::GetCapturedStdout();
        return ok;
    }

    int runs() const {
        if (!fs::exists(dir / "runs")) return 0;
        const std::string text = kv3test::read_file(dir / "runs");
        int n = 0;
        for (std::size_t at = text.find("run"); at != std::string::npos; at = text.find("run", at + 1)) ++n;
        return n;
    }

    kv3test::TempDir dir;
    fs::path install = dir / "install";
    fs::path media = dir / "media";
    fs::path marker = dir / "media" / "video" / "import-failed";
    int scripts = 0;
};

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Makes two of five movies, waits until the test has seen the window at
// "2 of 5", then ends with 1.
constexpr const char* kTwoOfFive =
    "printf 'progress 0 5\\n'\n"
    "mkdir -p \"$4/video\" && : > \"$4/video/a.fmv\"\n"
    "printf 'progress 1 5 a\\r\\nkv3import: made a\\r\\n\\n'\n"
    ": > \"$4/video/b.fmv\"\n"
    "printf 'progress 2 5 b\\n'\n"
    "while [ ! -e \"$GO\" ]; do sleep 0.01; done\n"
    "printf 'progress 9 9 half'\n"
    "exit 1\n";

TEST_F(MovieImport, TwoOfFiveShowsItsTitleAndBarThenLeavesTheMarker) {
    add_movies(install, {"a.avi", "b.AVI", "c.webm", "d.avi", "e.avi"});
    sdlfe::set_ready_file((dir / "ready").string());
    std::vector<std::string> titles;
    Pixels seen;
    std::string status;
    import_seams().frame_shown = [&](SDL_Window* window, SDL_Renderer* renderer) {
        const std::string title = SDL_GetWindowTitle(window);
        if (titles.empty() || titles.back() != title) titles.push_back(title);
        if (title == "Korvash 3: converting the movies (2 of 5)" && seen.w == 0) {
            seen = read_back(renderer);
            status = kv3test::read_file(dir / "ready.status");
            kv3test::write_file(dir / "go", "");
        }
    };
    std::string out;
    EXPECT_FALSE(convert(importer(kTwoOfFive), false, out));

    ASSERT_EQ(seen.w, 480);
    ASSERT_EQ(seen.h, 64);
    // The frame's outline, the fill of 2/5 of 444 pixels from x 18, black beyond.
    EXPECT_EQ(seen.at(16, 32), kGreen);
    EXPECT_EQ(seen.at(463, 32), kGreen);
    EXPECT_EQ(seen.at(300, 20), kGreen);
    EXPECT_EQ(seen.at(300, 43), kGreen);
    EXPECT_EQ(seen.at(17, 32), kBlack);
    EXPECT_EQ(seen.at(18, 22), kGreen);
    EXPECT_NEAR(fill_end(seen), 18 + 444 * 2 / 5, 1);
    EXPECT_EQ(seen.at(300, 32), kBlack);
    EXPECT_EQ(seen.at(5, 5), kBlack);
    EXPECT_EQ(titles.back(), "Korvash 3: converting the movies (2 of 5)");
    // The launcher that waits is told the same.
    EXPECT_EQ(status, "Importing your movies (first start only): 2 of 5...");

    // The importer's other lines reach the log unchanged; the half line does not.
    EXPECT_TRUE(has_line(out, "kv3: converting 5 movies (about 3 s each)")) << out;
    EXPECT_NE(out.find("\nkv3import: made a\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("half"), std::string::npos) << out;
    EXPECT_TRUE(has_line(out, "kv3: the import failed (3 movies not made); the game plays without them"))
        << out;
    EXPECT_EQ(kv3test::read_file(marker), "kv3import exited 1, 3 movies not made\n");
    EXPECT_EQ(kv3test::read_file(dir / "ready.status"), "Starting Korvash 3...");

    // Later starts leave the movies alone, without a window, until --import.
    titles.clear();
    EXPECT_FALSE(convert(importer("exit 5\n"), false, out));
    EXPECT_EQ(out, "kv3: 3 movies not imported (an earlier import failed: kv3 --import tries again)\n");
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(runs(), 1);

    // A forced run that converts the rest removes the marker.
    const std::string rest = "for m in c d e; do : > \"$4/video/$m.fmv\"; done\nprintf 'progress 3 3 e\\n'\n";
    EXPECT_TRUE(convert(importer(rest), true, out));
    EXPECT_TRUE(has_line(out, "kv3: 3 movies imported")) << out;
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(MovieImport, NothingToConvertSaysNothing) {
    struct Case {
        const char* name;
        std::vector<const char*> movies;     // in the source's video folder
        std::vector<const char*> converted;  // in the media folder's video folder
    };
    const Case cases[] = {
        {"no video folder", {}, {}},
        {"every movie converted", {"intro.avi", "END.webm"}, {"intro.fmv", "end.fmv"}},
        {"no movies among the files", {"notes.txt", "intro.mpg"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        fs::remove_all(media);
        for (const char* m : c.movies) kv3test::write_file(install / "video" / m, "x");
        for (const char* m : c.converted) kv3test::write_file(media / "video" / m, "x");
        bool shown = false;
        import_seams().frame_shown = [&](SDL_Window*, SDL_Renderer*) { shown = true; };
        std::string out;
        EXPECT_TRUE(convert(importer("exit 3\n"), true, out));
        EXPECT_EQ(out, "");
        EXPECT_FALSE(shown);
        EXPECT_EQ(runs(), 0);
    }
}

TEST_F(MovieImport, AnImporterMissingOrUnableToStartIsOneLine) {
    add_movies(install, {"a.avi", "b.avi"});
    struct Case {
        std::string program;
        std::string line;
    };
    const Case cases[] = {
        {"", "kv3: 2 movies not converted: kv3import is not beside kv3 (README.txt)\n"},
        {(dir / "no-such-importer").string(), "kv3: the import could not start: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string out;
        EXPECT_FALSE(convert(c.program, true, out));
        // After the door's own line.
        EXPECT_NE(out.find("\n" + c.line), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(marker));
    }
}

// Closing the window stops the importer; one that ignores the polite stop
// is ended by force after the grace period. Either way no marker is written.
TEST_F(MovieImport, AStopLeavesTheRestForTheNextStart) {
    struct Case {
        const char* name;
        const char* wait;
    };
    const Case cases[] = {
        {"ends when asked", "read never\n"},
        {"ignores the stop", "trap '' TERM\nread never\nread never\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(media);
        add_movies(install, {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
        const std::string body =
            std::string(
                "mkdir -p \"$4/video\" && : > \"$4/video/a.fmv\" && : > \"$4/video/b.fmv\"\n"
                "printf 'progress 0 5\\nprogress 1 5 a\\nprogress 2 5 b\\n'\n") +
            c.wait + "exit 0\n";
        bool quit_pushed = false;
        import_seams().frame_shown = [&](SDL_Window* window, SDL_Renderer*) {
            if (quit_pushed || std::string(SDL_GetWindowTitle(window)).find("(2 of 5)") == std::string::npos)
                return;
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            quit_pushed = SDL_PushEvent(&quit);
        };
        std::string out;
        EXPECT_FALSE(convert(importer(body), false, out));
        EXPECT_TRUE(quit_pushed);
        EXPECT_TRUE(has_line(out, "kv3: the import was stopped; 3 movies left for the next start")) << out;
        EXPECT_FALSE(fs::exists(marker));
    }
}

TEST_F(MovieImport, ACleanExitWithAMovieLeftWritesTheMarkerWithCodeZero) {
    add_movies(install, {"a.avi", "b.avi"});
    std::string out;
    EXPECT_FALSE(convert(importer("mkdir -p \"$4/video\" && : > \"$4/video/a.fmv\"\nexit 0\n"), false, out));
    EXPECT_EQ(kv3test::read_file(marker), "kv3import exited 0, 1 movies not made\n");
}

TEST_F(MovieImport, AReaderThatCannotStartEndsTheImporterAndAnswersFalse) {
    add_movies(install, {"a.avi"});
    import_seams().start_reader = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    };
    std::string out;
    // The stand-in would wait for good: the call returns only because it was ended and waited for.
    EXPECT_FALSE(convert(importer("read never\n"), false, out));
    EXPECT_NE(out.find("\nkv3: the import could not read the importer's output: no thread"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(MovieImport, TheSameFolderForInstallAndMediaRunsTheImporterOnce) {
    struct Case {
        const char* name;
        bool link;  // the media folder named through a link to the install
        bool same;
    };
    const Case cases[] = {
        {"one path", false, true}, {"through a link", true, true}, {"two folders", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "runs");
        fs::remove_all(install);
        fs::remove_all(media);
        add_movies(install, {"a.avi"});
        fs::path to = install;
        if (c.link) {
            fs::create_directory_symlink(install, dir / "link");
            to = dir / "link";
        } else if (!c.same) {
            to = media;
            add_movies(media, {"own.avi"});
        }
        ScopedEnv importer_env("KV3_IMPORTER", importer("exit 0\n").c_str());
        testing::internal::CaptureStdout();
        // Forced: the first run's failure marker in the media folder does not stop the second.
        EXPECT_FALSE(sdlfe::convert_movies_for_install(install.string(), to.string(), true));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(runs(), c.same ? 1 : 2);
        fs::remove(dir / "link");
    }
}

// The bar drawn on a software renderer of its own: the fill grows with done
// and never leaves its frame.
TEST(ImportBar, TheFillStaysInsideItsFrame) {
    struct Case {
        std::int32_t done;
        std::int32_t total;
        int end;  // the last green column of the fill's row, -1 for none
    };
    const Case cases[] = {
        {3, 10, 18 + 133}, {10, 10, 461}, {0, 10, -1}, {7, 5, 461}, {-3, 5, -1}, {4, -1, -1}, {4, 0, -1},
    };
    SDL_Surface* surface = SDL_CreateSurface(480, 64, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        sdlfe::draw_import_bar(renderer, c.done, c.total);
        const Pixels p = read_back(renderer);
        ASSERT_EQ(p.w, 480);
        EXPECT_NEAR(fill_end(p), c.end, c.end < 0 ? 0 : 1);
        EXPECT_EQ(p.at(462, 32), kBlack);  // the gap inside the frame's right edge
        EXPECT_EQ(p.at(463, 32), kGreen);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}

}  // namespace
