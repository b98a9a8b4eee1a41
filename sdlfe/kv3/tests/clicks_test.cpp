// The launcher and the mech lab worked as a player works them: the real kv3
// in a window of its own on the virtual display, its buttons pressed by
// xdotool's pointer, and the window's pixels read back from the display after
// each press. No test door and no scripted click takes part, so a release
// build runs these too. The places come from the launcher's 854 x 480 layout
// (sdlfe/launcher_ui) and the synthetic dialogs (testing/synthetic), never
// from the program's own pictures.
//
// The pointer is the display's one pointer: these tests run where the test run
// gives the pointer tests a display of their own (KV3_POINTER_DISPLAY), else on
// a virtual display each starts for itself (DISPLAY where none can start), and
// never beside another pointer test.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/kv3/tests/shot_test.h"
#include "testing/picture.h"
#include "testing/program_run.h"
#include "testing/testing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kv3shots;
using kv3test::Area;
using kv3test::Picture;

// A virtual display of this test's own, started at its first use and ended
// with the process: on a display the other tests share (a plain xvfb-run), a
// window another test opens takes the focus from kv3's window, since no window
// manager decides, and a press then goes nowhere. It never resets: a server
// that starts afresh when its last client leaves refuses a connection made in
// that moment, such as kv3's as the test's last xdotool leaves. Empty when
// Xvfb cannot start.
class OwnDisplay {
public:
    explicit OwnDisplay(const char* screen = "1920x1080x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&files, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                          screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const bool started = posix_spawnp(&pid_, "Xvfb", &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        close(fds[1]);
        if (!started) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // The server writes its display number and a newline once it takes connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~OwnDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The display the pointer tests use: the one the test run gives them
// (KV3_POINTER_DISPLAY), else one of this test's own where the machine has
// Xvfb, else DISPLAY.
std::string pointer_display() {
    if (const char* p = std::getenv("KV3_POINTER_DISPLAY"); p != nullptr && *p != '\0') return p;
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || *d == '\0') return "";
    static const OwnDisplay own;
    return own.name().empty() ? std::string(d) : own.name();
}

using kv3test::display_required;

// A display and xdotool, or the test is skipped on a developer's machine and
// fails where the test run asks for every window test (KV3_REQUIRE_DISPLAY).
#define KV3_NEED_XDOTOOL()                                                                         \
    do {                                                                                           \
        if (pointer_display().empty()) {                                                           \
            if (display_required()) FAIL() << "no display";                                        \
            GTEST_SKIP() << "no display; run under xvfb-run";                                      \
        }                                                                                          \
        if (kv3test::run("command -v xdotool >/dev/null 2>&1") != 0) {                             \
            if (display_required()) FAIL() << "xdotool is missing (scripts/setup.sh installs it)"; \
            GTEST_SKIP() << "xdotool is missing (scripts/setup.sh installs it)";                   \
        }                                                                                          \
    } while (false)

// xdotool on the pointer display; its standard output.
std::string xdotool(const std::string& words) {
    const std::string cmd =
        "DISPLAY=" + kv3test::shell_quote(pointer_display()) + " xdotool " + words + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        pclose(p);
    }
    return out;
}

// A log the running program writes: what it holds now, or nothing while it is not
// there (the program moves an earlier log aside before it opens its own).
std::string log_now(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the log has not grown for a second: the launcher's start-up
// lookups have come in and each rebuilt its screen, so a press lands on the
// screen it was aimed at rather than on one rebuilt under the held button.
void wait_quiet(const fs::path& log) {
    std::size_t size = log_now(log).size();
    auto since = std::chrono::steady_clock::now();
    kv3test::wait_until(
        [&] {
            const std::size_t now = log_now(log).size();
            if (now != size) {
                size = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
        },
        std::chrono::seconds(30));
}

// "NAME=value" lines of `xdotool ... --shell`.
std::map<std::string, long> shell_values(const std::string& text) {
    std::map<std::string, long> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = std::strtol(line.c_str() + eq + 1, nullptr, 10);
    }
    return values;
}

struct Place {
    long x = 0, y = 0, width = 0, height = 0;
};

// The X errors of a read of a window that has just gone are answered here, not by an abort.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// kv3 started in the background with its own home and write folder, its
// output in out.txt beside them; stopped at the end of the test if it has not
// ended by itself.
class Kv3Window {
public:
    Kv3Window(const fs::path& folder, const std::vector<std::string>& env,
              const std::vector<std::string>& args)
        : folder_(folder) {
        fs::create_directories(folder / "home");
        std::vector<std::string> words = {"env",
                                          "-u",
                                          "KV3_MENU_AT",
                                          "-u",
                                          "KV3_MENU_SHOT",
                                          "-u",
                                          "KV3_EDITOR_AT",
                                          "-u",
                                          "KV3_LAUNCHER_MOUSE",
                                          "DISPLAY=" + pointer_display(),
                                          "HOME=" + (folder / "home").string(),
                                          "KV3_POINTER_HANDS_OFF=1",
                                          "SDL_AUDIO_DRIVER=dummy",
                                          "KV3_GPU_ANISOTROPY=0",
                                          "ASAN_OPTIONS=detect_leaks=0"};
        words.insert(words.end(), env.begin(), env.end());
        words.push_back(KV3_BINARY);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = (folder / "out.txt").string();
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawnp(&pid_, "env", &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Kv3Window() {
        if (pid_ <= 0 || code_) return;
        kill(pid_, SIGTERM);
        if (!wait_end(std::chrono::seconds(10))) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Kv3Window(const Kv3Window&) = delete;
    Kv3Window& operator=(const Kv3Window&) = delete;

    pid_t pid() const { return pid_; }
    std::string output() const { return log_now(folder_ / "out.txt"); }

    // Waits for the program's end; its exit code, or nothing after `limit`.
    bool wait_end(std::chrono::milliseconds limit) {
        if (code_) return true;
        const bool ended = kv3test::wait_until(
            [&] {
                int status = 0;
                const pid_t r = waitpid(pid_, &status, WNOHANG);
                if (r == pid_) code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return r == pid_ || r < 0;
            },
            limit);
        return ended && code_.has_value();
    }
    int code() const { return code_.value_or(-1); }

    // The program's shown window with this title, once it is mapped.
    std::string find_window(const std::string& title) {
        std::string id;
        kv3test::wait_until(
            [&] {
                std::istringstream found(xdotool("search --onlyvisible --pid " + std::to_string(pid_) +
                                                 " --name " + kv3test::shell_quote("^" + title + "$")));
                found >> id;
                if (!id.empty()) return true;
                return waitpid(pid_, nullptr, WNOHANG) != 0;
            },
            std::chrono::seconds(90));
        return id;
    }

private:
    fs::path folder_;
    pid_t pid_ = 0;
    std::optional<int> code_;
};

Place window_place(const std::string& window) {
    const auto v = shell_values(xdotool("getwindowgeometry --shell " + window));
    const auto at = [&](const char* k) { return v.contains(k) ? v.at(k) : 0L; };
    return {at("X"), at("Y"), at("WIDTH"), at("HEIGHT")};
}

Place screen_place() {
    std::istringstream words(xdotool("getdisplaygeometry"));
    Place s;
    words >> s.width >> s.height;
    return s;
}

// The window's pixels as the display shows them: the part of it on the
// screen, read from the root window; what lies off the screen stays black.
Picture capture(const std::string& window) {
    Picture p;
    const Place w = window_place(window);
    if (w.width <= 0 || w.height <= 0) return p;
    p.width = static_cast<std::int32_t>(w.width);
    p.height = static_cast<std::int32_t>(w.height);
    p.rgb.assign(p.pixels() * 3, 0);
    Display* d = XOpenDisplay(pointer_display().c_str());
    if (d == nullptr) return p;
    XSetErrorHandler(ignore_x_error);
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    const long x0 = std::max(0L, w.x), y0 = std::max(0L, w.y);
    const long x1 = std::min<long>(sw, w.x + w.width), y1 = std::min<long>(sh, w.y + w.height);
    if (x1 > x0 && y1 > y0) {
        XImage* image =
            XGetImage(d, DefaultRootWindow(d), static_cast<int>(x0), static_cast<int>(y0),
                      static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (image != nullptr) {
            for (long y = y0; y < y1; ++y)
                for (long x = x0; x < x1; ++x) {
                    const unsigned long px =
                        XGetPixel(image, static_cast<int>(x - x0), static_cast<int>(y - y0));
                    const std::size_t i =
                        (static_cast<std::size_t>(y - w.y) * static_cast<std::size_t>(w.width) +
                         static_cast<std::size_t>(x - w.x)) *
                        3;
                    p.rgb[i] = static_cast<std::uint8_t>((px & image->red_mask) >> 16);
                    p.rgb[i + 1] = static_cast<std::uint8_t>((px & image->green_mask) >> 8);
                    p.rgb[i + 2] = static_cast<std::uint8_t>(px & image->blue_mask);
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return p;
}

// A point of the window given in `unit_w` x `unit_h` units of a layout scaled
// to fit the window (the launcher's 854 x 480, the game's 640 x 480), on the
// screen: a point off the screen (a window larger than the display) is brought
// onto it first by moving the window, as a player would drag it. The point's
// place on the screen.
std::pair<long, long> into_view(const std::string& window, double x, double y, double unit_w, double unit_h) {
    Place w = window_place(window);
    const double scale =
        std::min(static_cast<double>(w.width) / unit_w, static_cast<double>(w.height) / unit_h);
    const long px = static_cast<long>(x * scale), py = static_cast<long>(y * scale);
    const Place s = screen_place();
    if (w.x + px < 8 || w.x + px >= s.width - 8 || w.y + py < 8 || w.y + py >= s.height - 8) {
        const long to_x = s.width / 2 - px;
        const long to_y = std::clamp(s.height / 2 - py, std::min(0L, s.height - w.height), 0L);
        xdotool("windowmove --sync " + window + " " + std::to_string(to_x) + " " + std::to_string(to_y));
        kv3test::wait_until(
            [&] {
                const Place now = window_place(window);
                return now.x == to_x && now.y == to_y;
            },
            std::chrono::seconds(10));
        w = window_place(window);
    }
    return {w.x + px, w.y + py};
}

// A left click there, as a hand makes it: the pointer comes to rest first and
// the button is held for a while, so that a game that reads its input once a
// frame sees the pointer there, the button down and the button up on frames
// of their own even when its frames are slow.
void click(const std::string& window, double x, double y, double unit_w, double unit_h) {
    const auto [sx, sy] = into_view(window, x, y, unit_w, unit_h);
    xdotool("mousemove --sync " + std::to_string(sx) + " " + std::to_string(sy));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool("mouseup 1");
}

// Presses until what the press brings about is seen, as a player clicks again
// when nothing happened: a press not taken within 20 s is made again (said in
// the test's output), three times at most. Whether it was taken in the end.
bool pressed(const std::function<void()>& press, const std::function<bool()>& taken) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (taken()) return true;
        if (attempt > 0) {
            std::printf("clicks test: the press was not taken within 20 s; pressed again\n");
            std::fflush(stdout);
        }
        press();
        if (kv3test::wait_until(taken, std::chrono::seconds(20))) return true;
    }
    return false;
}

// An area of the launcher's 854 x 480 layout in the 640 x 480 units the picture checks take.
Area layout_area(double x, double y, double w, double h) {
    const double k = 640.0 / 854.0;
    return {static_cast<std::int32_t>(x * k), static_cast<std::int32_t>(y), static_cast<std::int32_t>(w * k),
            static_cast<std::int32_t>(h)};
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The share of the picture's pixels for which `pred` holds.
template <typename Pred>
double share_where(const Picture& p, Pred pred) {
    if (p.pixels() == 0) return 0.0;
    std::size_t n = 0;
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < p.width; ++x)
            if (pred(p.at(x, y))) ++n;
    return static_cast<double>(n) / static_cast<double>(p.pixels());
}

// The launcher's amber button (a game's PLAY, the find screen's buttons): far redder than blue.
bool amber(const kv3test::Rgb& c) {
    return c.r > 120 && c.r > c.b + 60 && c.g > c.b + 20;
}

class Kv3Clicks : public ShotTest {};

// The launcher at twice its layout's size, worked by real clicks. With a
// known copy (kv3.cfg's install) --setup opens the find screen; FIND THE GAME
// (the find group's first button, below the screen's words: 24, 178 in the
// 854 x 480 layout) looks again, finds the copy and goes on to the main
// screen; its QUIT (the right one of the bottom row's two, 450, 436; 380 x 40)
// closes the launcher long before its frame limit. The picture written when the
// loop ends is of the layout's 854 x 480, not the window's 1708 x 960, and shows
// the main screen with the game's PLAY in amber at the right of its row.
TEST_F(Kv3Clicks, TheLaunchersButtonsAnswerTheirClicksInAWindowTwiceTheLayoutsSize) {
    KV3_NEED_XDOTOOL();
    const std::string install = game();
    const fs::path place = dir / "launcher";
    fs::create_directories(place / "w");
    kv3test::write_file(place / "w" / "kv3.cfg", "install=" + install + "\n");
    const fs::path shot = place / "f.bmp";
    const std::string none = "file://" + (place / "offline").string();
    Kv3Window kv3(place,
                  {"KV3_LAUNCHER_FRAMES=6000", "KV3_LAUNCHER_FRAME_SHOT=" + shot.string(),
                   "KV3_SEARCH_PROGRAM_DIR=", "KV3_CATALOG_URL=" + none + "/games.json",
                   "KV3_GAMES_API=" + none + "/{repo}", "KV3_UPDATE_API=" + none + "/releases"},
                  {"--write-dir", (place / "w").string(), "--window", "1708x960", "--nosound", "--setup"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash 3");
    const fs::path log = place / "w" / "kv3.log";
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    const auto logged = [&](const std::string& line, std::size_t times = 1) {
        return kv3test::wait_until([&] { return count_of(log_now(log), line) >= times; },
                                   std::chrono::seconds(60));
    };
    ASSERT_TRUE(logged("kv3: launcher: first frame shown")) << log_now(log);
    const std::string find_screen = "kv3: launcher: screen find: FIND THE GAME, PICK A FILE, PICK A FOLDER";
    ASSERT_TRUE(logged(find_screen)) << log_now(log);
    EXPECT_EQ(window_place(window).width, 1708);
    wait_quiet(log);

    // FIND THE GAME, drawn where its click lands: amber in the live window.
    into_view(window, 129, 198, 854, 480);
    const Picture find = capture(window);
    EXPECT_GT(share_where(kv3test::crop(find, layout_area(60, 186, 140, 22)), amber), 0.5)
        << "no FIND THE GAME under the pointer";
    const std::string main_screen =
        "kv3: launcher: screen main: KORVASH 3, KORVASH 3 SETTINGS, VARROW'S REACH";
    ASSERT_TRUE(pressed([&] { click(window, 129, 198, 854, 480); },
                        [&] { return log_now(log).find(main_screen) != std::string::npos; }))
        << log_now(log);
    EXPECT_TRUE(logged("kv3: launcher: find the game: looking for Korvash 3 again"));

    wait_quiet(log);
    ASSERT_TRUE(pressed([&] { click(window, 736, 456, 854, 480); },
                        [&] { return kv3.wait_end(std::chrono::milliseconds(10)); }))
        << "QUIT did not close the launcher\n"
        << log_now(log);
    const std::string text = log_now(log) + kv3.output();
    EXPECT_EQ(kv3.code(), 1) << text;
    EXPECT_NE(text.find("kv3: --setup: cancelled"), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: launcher: 6000 frames"), std::string::npos)
        << "the frame limit ended the launcher";

    Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
    EXPECT_EQ(picture.width, 854);
    EXPECT_EQ(picture.height, 480);
    // Korvash 3's row: PLAY at the right of its panel (612, 80; 210 x 34).
    EXPECT_GT(share_where(kv3test::crop(picture, layout_area(640, 86, 160, 22)), amber), 0.6)
        << "no PLAY in Korvash 3's row";
    // The find screen's words are gone: the main screen's rows stand there.
    EXPECT_LT(share_where(kv3test::crop(picture, layout_area(24, 181, 210, 34)), amber), 0.1)
        << "FIND THE GAME is still drawn";
}

// The mech lab of c1m2's briefing, reached and worked by real clicks. A first,
// hidden run makes the pilot "Briefing" with c1m2 as its campaign's current
// mission; the second opens a window, and the pointer clicks the way there
// as a player would: the main menu's campaign (70, 60), the pilot and its
// game on the pilots' screen and its ACCEPT, the briefing's MECHLAB (245,
// 420; 110 x 36), then the lab's criticals page (ICON_CRITICALS at 170, 8). The unassigned list (440, 90; 190
// x 108) shows the store's weapons; its kind buttons (440 + 48 k, 206; 44 x 16) and sort buttons (the same,
// at 226) each redraw it: SELECT_AMMO after the weapons, SORT_MASS after SORT_QTY and SELECT_ARMOR after that
// each change the list's pixels.
TEST_F(Kv3Clicks, TheLabsItemButtonsChangeTheUnassignedListWhenClicked) {
    KV3_NEED_XDOTOOL();
    const std::string install = game();
    const fs::path place = dir / "lab";
    const std::string w = (place / "w").string();
    fs::create_directories(place / "w");
    {
        Kv3Window prepare(place / "prepare", {},
                          {"--write-dir", w, "--install", install, "--hidden", "--nosound", "--frame-ms",
                           "33", "--briefing", "c1m2", "--frames", "20"});
        ASSERT_TRUE(prepare.wait_end(std::chrono::seconds(90))) << prepare.output();
        ASSERT_EQ(prepare.code(), 0) << prepare.output();
    }
    ASSERT_TRUE(fs::exists(place / "w" / "pilots" / "Briefing.kv3"));
    const fs::path log = place / "w" / "kv3.log";
    Kv3Window kv3(place, {},
                  {"--write-dir", w, "--install", install, "--window", "640x480", "--nosound", "--frame-ms",
                   "33", "--frames", "30000"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash 3");
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    // The window has the keyboard's focus and the pointer, as a window the player clicked into.
    xdotool("windowfocus --sync " + window);
    const auto logged = [&](const std::string& line, std::size_t times = 1) {
        return kv3test::wait_until([&] { return count_of(log_now(log), line) >= times; },
                                   std::chrono::seconds(60));
    };
    const auto in_game = [&](double x, double y) { click(window, x, y, 640, 480); };
    ASSERT_TRUE(logged("kv3: state Main State")) << log_now(log);
    // A picture that stays the same over a few frames in `area`, once it differs from `from` there.
    const auto settled = [&](const Area& area, const Picture* from, const char* what) {
        Picture now;
        const bool ok = kv3test::wait_until(
            [&] {
                Picture a = capture(window);
                if (from != nullptr &&
                    kv3test::share_off(kv3test::crop(a, area), kv3test::crop(*from, area)) <= 0.01)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                const Picture b = capture(window);
                if (kv3test::share_off(kv3test::crop(a, area), kv3test::crop(b, area)) > 0.001) return false;
                now = b;
                return true;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(ok) << what << "\n" << log_now(log);
        return now;
    };
    const Area whole{0, 0, 640, 480};
    Picture before = settled(whole, nullptr, "the main menu");
    const auto on_log = [&](const char* line) {
        return [&log, line] { return log_now(log).find(line) != std::string::npos; };
    };
    ASSERT_TRUE(pressed([&] { in_game(70, 60); }, on_log("kv3: state Pilot State"))) << log_now(log);
    before = settled(whole, nullptr, "the pilots' screen");
    // The pilots by name (Briefing before the game's own Ranna) from 130, 114 and
    // the chosen one's games from 126, 303, rows 18 apart: Briefing, then its
    // second game, Operation 1, Mission 2; each is marked in place.
    for (const auto& [x, y] : {std::pair{150.0, 114.0}, std::pair{150.0, 321.0}}) {
        in_game(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        before = settled(whole, nullptr, "a row chosen");
    }
    // ACCEPT (420, 300; 200 x 36) opens the game at its briefing.
    ASSERT_TRUE(pressed([&] { in_game(520, 318); }, on_log("kv3: state Load State"))) << log_now(log);
    // The briefing is up once its mission is ready and its MECHLAB button drawn (the
    // synthetic button's ramp in its light frame: many colours).
    ASSERT_TRUE(logged("kv3: load: Ready To Launch")) << log_now(log);
    const Area mechlab{245, 420, 110, 36};
    ASSERT_TRUE(kv3test::wait_until(
        [&] { return kv3test::colour_count(kv3test::crop(capture(window), mechlab)) > 8; },
        std::chrono::seconds(60)))
        << "no MECHLAB on the briefing";
    before = settled(mechlab, nullptr, "the briefing");
    ASSERT_TRUE(pressed([&] { in_game(300, 438); }, on_log("kv3: the mech lab is open with 1 mechs")))
        << log_now(log);
    const Area list{440, 90, 190, 108};
    // (The mech turns in the view: only the list's place stays still.)
    before = settled(list, nullptr, "the lab");
    in_game(188, 26);
    const Picture weapons = settled(list, &before, "the criticals page's list");
    ASSERT_GT(weapons.pixels(), 0u);
    EXPECT_TRUE(kv3test::holds_text(weapons, list, font("main_green"))) << "no weapon rows";

    struct Step {
        const char* button;
        double x, y;
        bool changes;  // the list is drawn anew with other rows
    };
    const Step steps[] = {{"SELECT_AMMO", 510, 214, true},
                          {"SELECT_WEAPON", 462, 214, true},
                          {"SORT_QTY", 510, 234, false},
                          {"SORT_MASS", 558, 234, true},
                          {"SELECT_ARMOR", 606, 214, true}};
    Picture last = weapons;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        in_game(s.x, s.y);
        if (s.changes) {
            const Picture after = settled(list, &last, s.button);
            ASSERT_GT(after.pixels(), 0u) << "the list did not change";
            ASSERT_GT(kv3test::share_off(kv3test::crop(last, list), kv3test::crop(after, list)), 0.01)
                << "the list stayed as it was";
            last = after;
        } else {
            // A sort that keeps the rows' order: the list settles as it was or redrawn.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            last = settled(list, nullptr, s.button);
        }
    }
}

// The quit box answers the keyboard as the window system brings the keys:
// Escape on the main menu asks the quit question, Escape in the box answers
// CANCEL (the menu stays), Tab then Space presses CANCEL too (the focus left
// OK), and Return presses OK, which ends the program. Each key is one press
// and release of xdotool's keyboard on the focused window.
TEST_F(Kv3Clicks, TheQuitBoxAnswersEscapeTabSpaceAndReturnFromTheKeyboard) {
    KV3_NEED_XDOTOOL();
    const std::string install = game();
    const fs::path place = dir / "keys";
    fs::create_directories(place / "w");
    const fs::path log = place / "w" / "kv3.log";
    // A run with --frames is unattended and declines its boxes unless
    // scripted input could answer them: the keys here come from outside
    // (xdotool), so a scripted tap far past the run's end marks it as a run
    // whose boxes are answered. The menu's frames are not held to the clock
    // on the test display (some 0.6 ms each): 30,000 frames ended the run
    // within 17 s, before the keys when the waits for a quiet log ran long.
    // The run ends by the test's Return, long before its last frame.
    Kv3Window kv3(place, {},
                  {"--write-dir", (place / "w").string(), "--install", install, "--window", "640x480",
                   "--nosound", "--frame-ms", "33", "--frames", "3000000", "--tap", "57@100000000"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash 3");
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    xdotool("windowfocus --sync " + window);
    const auto logged = [&](const std::string& line, std::size_t times) {
        return kv3test::wait_until([&] { return count_of(log_now(log), line) >= times; },
                                   std::chrono::seconds(30));
    };
    ASSERT_TRUE(logged("kv3: state Main State", 1)) << log_now(log);
    wait_quiet(log);
    const auto keys = [&](const std::string& names) {
        for (std::istringstream words(names); !words.eof();) {
            std::string key;
            words >> key;
            if (key.empty()) continue;
            // A player's keys go to the window they look at: on a busy test
            // display another program's window may have taken the focus since.
            xdotool("windowfocus --sync " + window);
            xdotool("keydown " + key);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            xdotool("keyup " + key);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    };
    const std::string asked = "kv3: message box: [Quit] Leave the game?";
    struct Step {
        const char* keys;  // in the box
        const char* answer;
    };
    const Step steps[] = {{"Escape", "kv3: message box answered 2"},
                          {"Tab space", "kv3: message box answered 2"},
                          {"Return", "kv3: message box answered 1"}};
    std::size_t n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        ++n;
        ASSERT_TRUE(pressed([&] { keys("Escape"); }, [&] { return count_of(log_now(log), asked) >= n; }))
            << log_now(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        keys(step.keys);
        ASSERT_TRUE(logged(step.answer, std::string(step.answer).back() == '2' ? n : 1)) << log_now(log);
        wait_quiet(log);
    }
    EXPECT_TRUE(kv3.wait_end(std::chrono::seconds(30))) << "OK did not end the program\n" << log_now(log);
    EXPECT_EQ(kv3.code(), 0) << log_now(log) << kv3.output();
}

// The "kv3: hud at T s: ..." lines of a log, each with its torso's twist.
std::vector<std::pair<float, float>> hud_twists(const std::string& text) {
    std::vector<std::pair<float, float>> out;
    for (std::size_t at = text.find("kv3: hud at "); at != std::string::npos; at = text.find("kv3: hud at ", at + 1)) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line still being written
        const std::string line = text.substr(at, end - at);
        const std::size_t twist = line.find(", its torso twisted ");
        float clock = 0.0f, radians = 0.0f;
        if (std::sscanf(line.c_str(), "kv3: hud at %f s:", &clock) == 1 && twist != std::string::npos &&
            std::sscanf(line.c_str() + twist, ", its torso twisted %f", &radians) == 1)
            out.emplace_back(clock, radians);
    }
    return out;
}

// The mouse aims as the window system moves it: a mission in a window of its
// own, the mouse taken once the window has the focus, and xdotool's pointer
// moved 400 px left in steps of 20 px twists the player's torso to the left
// (the HUD lines every 5 s of the mission give the twist), where it stays;
// 800 px right then twists it past the middle to the right. Nothing else
// turns the torso: it stands straight until the pointer moves. The controls
// once read the mouse only through an entry the game never fills, and the
// mouse turned nothing.
//
// The mission is the first training lesson, which has nothing that shoots:
// in the campaign's first fight the vexa reaches the player while the test
// still reads its lines, and a hit that knocks the mech down centres its
// torso, as every fall does, so the torso turned back with the pointer still
// on a machine slow enough to give the vexa those seconds.
TEST_F(Kv3Clicks, TheMouseTwistsThePlayersTorso) {
    KV3_NEED_XDOTOOL();
    const std::string install = game();
    const fs::path place = dir / "twist";
    fs::create_directories(place / "w");
    const fs::path log = place / "w" / "kv3.log";
    Kv3Window kv3(place, {},
                  {"--write-dir", (place / "w").string(), "--install", install, "--mission", "t1m1",
                   "--window", "640x480", "--nosound", "--fixed-clock", "--frame-ms", "33", "--seed", "3",
                   "--fight-report", "600", "--frames", "30000"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash.*");
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    // The focus given again every few seconds until the mouse is taken, as a
    // player clicks a window that did not come to the front: a focus given
    // while the mission still loads may be lost before its first frame.
    auto focused = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(kv3test::wait_until(
        [&] {
            if (log_now(log).find("kv3: mouse: taken") != std::string::npos) return true;
            if (std::chrono::steady_clock::now() - focused >= std::chrono::seconds(3)) {
                xdotool("windowfocus --sync " + window);
                focused = std::chrono::steady_clock::now();
            }
            return false;
        },
        std::chrono::seconds(60)))
        << log_now(log);
    // The twist of a HUD line written after everything done so far: the
    // second line from now on, as the one being written may be older.
    const auto twist_from_now = [&]() -> std::optional<float> {
        const std::size_t seen = hud_twists(log_now(log)).size();
        std::vector<std::pair<float, float>> lines;
        if (!kv3test::wait_until(
                [&] {
                    lines = hud_twists(log_now(log));
                    return lines.size() >= seen + 2;
                },
                std::chrono::seconds(60)))
            return std::nullopt;
        return lines.back().second;
    };
    // One xdotool for the whole stroke, its steps 40 ms apart, as a hand
    // moves the mouse: a process started for each step took a quarter of a
    // second on a busy machine, and a stroke then lasted seconds of the
    // mission's time.
    const auto move = [&](int dx, int times) {
        std::string steps;
        for (int i = 0; i < times; ++i)
            steps += (i > 0 ? " sleep 0.04 " : "") + std::string("mousemove_relative -- ") +
                     std::to_string(dx) + " 0";
        xdotool(steps);
    };
    const std::optional<float> before = twist_from_now();
    ASSERT_TRUE(before) << log_now(log);
    EXPECT_EQ(*before, 0.0f) << log_now(log);
    move(-20, 20);
    const std::optional<float> left = twist_from_now();
    ASSERT_TRUE(left) << log_now(log);
    EXPECT_GT(*left, 0.1f) << log_now(log);
    const std::optional<float> still = twist_from_now();
    ASSERT_TRUE(still) << log_now(log);
    EXPECT_EQ(*still, *left) << "the torso turned with the pointer still\n" << log_now(log);
    move(20, 40);
    const std::optional<float> right = twist_from_now();
    ASSERT_TRUE(right) << log_now(log);
    EXPECT_LT(*right, -0.1f) << log_now(log);
}

// The in-game video mode 16 (the desktop's size) on a display of 1280 x 1024:
// a mission started as a player starts it (no --frames, which would make the
// run unattended and leave the display's size unasked; no --window) draws
// its frames at the display's 1280 x 1024 and opens a window that fits on
// the display, whatever size the settings kept from another display (1920 x
// 1080 here); so does one with a window size asked for that is larger than
// the display. A first, hidden run makes the settings file; the mode is then
// set in it as the graphics page sets it. Each run is ended by the test.
TEST_F(Kv3Clicks, ModeSixteenOpensAWindowWithinA1280By1024Display) {
    KV3_NEED_XDOTOOL();
    static const OwnDisplay small("1280x1024x24");
    if (small.name().empty()) GTEST_SKIP() << "no Xvfb to start";
    const std::string install = game();
    const fs::path place = dir / "mode16";
    const fs::path w = place / "w";
    fs::create_directories(w);
    {
        Kv3Window prepare(place / "prepare", {"DISPLAY=" + small.name()},
                          {"--write-dir", w.string(), "--install", install, "--hidden", "--nosound", "--frames", "2"});
        ASSERT_TRUE(prepare.wait_end(std::chrono::seconds(90))) << prepare.output();
    }
    const fs::path settings = w / "settings.reg";
    std::string text = kv3test::read_file(settings);
    const std::string mode = "\"InGameVMode\"=dword:";
    const std::size_t at = text.find(mode);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at + mode.size(), 8, "00000010");
    for (const auto& [name, value] : {std::pair{"\"ScreenWidth\"=dword:", "00000780"},
                                      std::pair{"\"ScreenHeight\"=dword:", "00000438"}}) {
        const std::size_t v = text.find(name);
        if (v != std::string::npos) text.replace(v + std::string(name).size(), 8, value);
    }
    kv3test::write_file(settings, text);
    const auto on_small = [&](const std::string& words) {
        std::string out;
        const std::string cmd = "DISPLAY=" + kv3test::shell_quote(small.name()) + " xdotool " + words + " 2>/dev/null";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
            pclose(p);
        }
        return out;
    };
    // As a player starts it, and with a window size asked for that is larger than the display.
    for (const std::vector<std::string>& more : {std::vector<std::string>{},
                                                 std::vector<std::string>{"--window", "1920x1080"}}) {
        SCOPED_TRACE(more.empty() ? "no --window" : "--window 1920x1080");
        std::vector<std::string> args = {"--write-dir", w.string(), "--install", install, "--nosound", "--mission",
                                         "c1m1", "--frame-ms", "33"};
        args.insert(args.end(), more.begin(), more.end());
        Kv3Window kv3(place, {"DISPLAY=" + small.name()}, args);
        ASSERT_GT(kv3.pid(), 0);
        const fs::path log = w / "kv3.log";
        // The mission's frame size is the second the screen is given: the
        // first is the loading's 640 x 480.
        ASSERT_TRUE(kv3test::wait_until([&] { return count_of(log_now(log), "kv3: screen: frame ") >= 2; },
                                        std::chrono::seconds(90)))
            << log_now(log) << kv3.output();
        const std::string seen = log_now(log);
        const std::size_t frame = seen.rfind("kv3: screen: frame ");
        ASSERT_NE(frame, std::string::npos) << seen;
        int fw = 0, fh = 0;
        ASSERT_EQ(std::sscanf(seen.c_str() + frame, "kv3: screen: frame %d x %d", &fw, &fh), 2) << seen;
        EXPECT_EQ(fw, 1280) << seen;
        EXPECT_EQ(fh, 1024) << seen;
        std::string id;
        kv3test::wait_until(
            [&] {
                std::istringstream found(on_small("search --onlyvisible --pid " + std::to_string(kv3.pid()) +
                                                  " --name '^Korvash 3$'"));
                found >> id;
                return !id.empty();
            },
            std::chrono::seconds(30));
        ASSERT_FALSE(id.empty()) << log_now(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto v = shell_values(on_small("getwindowgeometry --shell " + id));
        ASSERT_TRUE(v.contains("WIDTH") && v.contains("HEIGHT")) << log_now(log);
        EXPECT_LE(v.at("WIDTH"), 1280) << log_now(log);
        EXPECT_LE(v.at("HEIGHT"), 1024) << log_now(log);
        EXPECT_GT(v.at("WIDTH"), 640);
    }
}

}  // namespace

namespace {

// A player's first start: no install known, the game's files beside the
// program. The launcher's find screen offers them on its found plate; INSTALL
// (the bottom row's left button, 450, 436; 187 x 40) copies them in and the
// main screen comes up; Korvash 3's PLAY (612, 80; 210 x 34) goes on into the
// game in the same window. The start's notes (the synthetic files look
// modded; no music) stand in "First start" boxes over the main menu, drawn in
// the game's own window (the 640 x 480 game centred in the 854 x 480 window):
// their lines in the box's green, where the main menu draws none. Together
// they are longer than one box holds, so each note has a box of its own, the
// second after the first one's OK (190, 365; 120 x 30), and each is whole.
TEST_F(Kv3Clicks, TheFirstStartsNotesStandInABoxOverTheMainMenuAfterPlay) {
    KV3_NEED_XDOTOOL();
    const fs::path place = dir / "first";
    const fs::path beside = place / "apps" / "Korvash 3";
    fs::create_directories(place / "apps" / "kv3");
    fs::create_directories(place / "w");
    fs::copy(game(), beside, fs::copy_options::recursive);
    const fs::path log = place / "w" / "kv3.log";
    const std::string none = "file://" + (place / "offline").string();
    Kv3Window kv3(place,
                  {"KV3_SEARCH_PROGRAM_DIR=" + (place / "apps" / "kv3").string(),
                   "KV3_CATALOG_URL=" + none + "/games.json", "KV3_GAMES_API=" + none + "/{repo}",
                   "KV3_UPDATE_API=" + none + "/releases"},
                  {"--write-dir", (place / "w").string(), "--window", "854x480", "--nosound"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash 3");
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    const auto logged = [&](const std::string& line) {
        return kv3test::wait_until([&] { return log_now(log).find(line) != std::string::npos; },
                                   std::chrono::seconds(60));
    };
    ASSERT_TRUE(logged("kv3: launcher: found plate: Korvash 3")) << log_now(log);
    ASSERT_TRUE(logged("kv3: launcher: screen confirm: Korvash 3, INSTALL, BACK")) << log_now(log);
    wait_quiet(log);
    ASSERT_TRUE(pressed(
        [&] { click(window, 543, 458, 854, 480); },
        [&] { return log_now(log).find("kv3: launcher: work: INSTALLING KORVASH 3") != std::string::npos; }))
        << log_now(log);
    ASSERT_TRUE(logged("kv3: launcher: screen main: KORVASH 3, ")) << log_now(log);
    xdotool("windowfocus --sync " + window);
    wait_quiet(log);
    ASSERT_TRUE(pressed([&] { click(window, 717, 97, 854, 480); },
                        [&] {
                            return log_now(log).find("kv3: launcher: its window goes on to the game") !=
                                   std::string::npos;
                        }))
        << log_now(log);
    ASSERT_TRUE(logged("kv3: message box: [First start] Some files look modded")) << log_now(log);
    // The box's lines from 70, 155 of the game's screen; the menu itself has no green words there.
    const Area lines = layout_area(107 + 70, 155, 500, 100);
    const kv3test::Rgb green{57, 231, 57};
    const auto green_words = [&] {
        return kv3test::pixels_near(kv3test::crop(capture(window), lines), green, 40);
    };
    EXPECT_TRUE(kv3test::wait_until([&] { return green_words() > 100; }, std::chrono::seconds(30)))
        << "no First start box over the main menu";
    wait_quiet(log);
    ASSERT_TRUE(pressed(
        [&] { click(window, 107 + 250, 380, 854, 480); },
        [&] { return log_now(log).find("kv3: message box: [First start] No music: ") != std::string::npos; }))
        << log_now(log);
    EXPECT_TRUE(kv3test::wait_until([&] { return green_words() > 100; }, std::chrono::seconds(30)))
        << "no second First start box";
    // Each note stands whole in a box of its own: its log line is the box's text.
    const std::string text = log_now(log);
    for (const char* start : {"Some files look modded", "No music: "}) {
        const std::size_t at = text.find(std::string("kv3: note: ") + start);
        ASSERT_NE(at, std::string::npos) << start << "\n" << text;
        const std::string note = text.substr(at + 11, text.find('\n', at) - at - 11);
        EXPECT_NE(text.find("kv3: message box: [First start] " + note + "\n"), std::string::npos)
            << note << "\n"
            << text;
    }
}

// A press that reaches the window in one batch of events with the focus it is
// given is a click all the same: a busy machine brings both at once (here the
// program is held still while the focus goes back to its window and INSTALL,
// 450, 436; 187 x 40, is pressed and released), and one press, made once,
// starts the install.
TEST_F(Kv3Clicks, APressThatComesWithTheWindowsFocusIsTaken) {
    KV3_NEED_XDOTOOL();
    const fs::path place = dir / "focus";
    fs::create_directories(place / "apps" / "kv3");
    fs::create_directories(place / "w");
    fs::copy(game(), place / "apps" / "Korvash 3", fs::copy_options::recursive);
    const fs::path log = place / "w" / "kv3.log";
    const std::string none = "file://" + (place / "offline").string();
    Kv3Window kv3(place,
                  {"KV3_SEARCH_PROGRAM_DIR=" + (place / "apps" / "kv3").string(),
                   "KV3_CATALOG_URL=" + none + "/games.json", "KV3_GAMES_API=" + none + "/{repo}",
                   "KV3_UPDATE_API=" + none + "/releases"},
                  {"--write-dir", (place / "w").string(), "--window", "854x480", "--nosound"});
    ASSERT_GT(kv3.pid(), 0);
    const std::string window = kv3.find_window("Korvash 3");
    ASSERT_FALSE(window.empty()) << kv3.output() << log_now(log);
    ASSERT_TRUE(kv3test::wait_until(
        [&] {
            return log_now(log).find("kv3: launcher: screen confirm: Korvash 3, INSTALL, BACK") !=
                   std::string::npos;
        },
        std::chrono::seconds(60)))
        << log_now(log);
    wait_quiet(log);
    const auto [x, y] = into_view(window, 543, 458, 854, 480);
    xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    // The focus goes to the display's root window, and back to ours while the program stands still.
    const std::string root = xdotool("search --maxdepth 0 --name \"\"");
    ASSERT_FALSE(root.empty());
    xdotool("windowfocus --sync " + root.substr(0, root.find('\n')));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(kv3.pid(), SIGSTOP), 0);
    xdotool("windowfocus " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xdotool("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xdotool("mouseup 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(kv3.pid(), SIGCONT), 0);
    EXPECT_TRUE(kv3test::wait_until(
        [&] { return log_now(log).find("kv3: launcher: work: INSTALLING KORVASH 3") != std::string::npos; },
        std::chrono::seconds(30)))
        << "the press was not taken\n"
        << log_now(log);
}

}  // namespace
