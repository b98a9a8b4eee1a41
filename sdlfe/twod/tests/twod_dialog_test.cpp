// A dialog on the SDL host, headless: the synthetic main menu laid out from
// reader text with pictures from a small image archive and a Liberation font,
// its screen written as a BMP and compared with a golden checked by eye; a
// scripted pointer over its button; and a message box of type 3 answered by
// a click on NO.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/input_state.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/widgets.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/message_pump.h"
#include "sdlfe/twod/tests/picture_archive.h"
#include "sdlfe/twod/text/font_files.h"
#include "sdlfe/twod/twod_host.h"
#include "testing/testing.h"

namespace {

constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 240;
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kMono = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

using sdlfe::test::archive_bytes;
using sdlfe::test::Picture;
using sdlfe::test::put32;

// The screen as a bottom-up 24-bit BMP (565 pixels widened).
std::string screen_bmp(const std::vector<std::uint16_t>& pixels) {
    // A BMP row is padded to a multiple of four bytes. Here 320 * 3 = 960 already is one, so no
    // padding is written; a width not divisible by 4 would need it.
    const std::int32_t row = kWidth * 3;
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    // The file's size: 54 bytes of headers and 960 * 240 = 230400 bytes of pixels, 230454 in all.
    put32(s, 2, 54 + row * kHeight);
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, kWidth);
    put32(s, 22, kHeight);
    s[26] = 1;
    s[28] = 24;
    put32(s, 34, row * kHeight);
    // A positive height in the header means that the bottom row comes first, so the rows are
    // walked from 239 down to 0.
    for (std::int32_t y = kHeight - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint16_t p = pixels[static_cast<std::size_t>(y * kWidth + x)];
            // Each channel is scaled so that its largest value becomes 255, rounding down: the
            // band's 0x4208 holds 8, 16 and 8, which become 65, 64 and 65.
            const auto r = static_cast<std::uint8_t>(((p >> 11) & 31) * 255 / 31);
            const auto g = static_cast<std::uint8_t>(((p >> 5) & 63) * 255 / 63);
            const auto b = static_cast<std::uint8_t>((p & 31) * 255 / 31);
            // BMP stores a pixel as blue, green, red.
            s += static_cast<char>(b);
            s += static_cast<char>(g);
            s += static_cast<char>(r);
        }
    }
    return s;
}

// Two sounds the facade finds by name. The sound module is not started, so
// their plays are refused; KV3_SOUND_LOG names each play in the log.
class SoundEngine : public korv3::GameEngine {
public:
    SoundEngine() : korv3::GameEngine(korv3::Platform{}, "kv3") {
        roll.name = "roll";
        click.name = "click";
    }
    // Compares the text of the names, not the pointers, and gives the handle of this object's own
    // sound; an unknown name gets 0.
    std::uint32_t find_sound(const char* name) override {
        for (qsnd::Sound* s : {&roll, &click}) {
            if (std::string(name) == s->name) return handle_for(static_cast<qsnd::Playable*>(s));
        }
        return 0;
    }
    void stop_sound(std::uint32_t) override {}
    void input_update(std::int32_t, std::int32_t, std::int32_t) override {}
    void present_frame(std::int32_t, std::int32_t, std::int32_t) override {}
    qsnd::Sound roll;
    qsnd::Sound click;
};

// The names of the menu sounds that `body` played, from the sound log.
template <class F>
std::vector<std::string> menu_sounds_played(F&& body) {
    // The log is switched on only around `body`. What stdout still buffers is flushed before the
    // capture begins, so that earlier output does not land in it, and again after `body`, so that
    // its last lines do.
    setenv("KV3_SOUND_LOG", "1", 1);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    unsetenv("KV3_SOUND_LOG");
    std::vector<std::string> names;
    const std::string mark = "kv3: menu sound ";
    // Each mark is followed by a name that runs to the next space. Names are kept in the order
    // played, repeats included, and no mark gives an empty list.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t begin = at + mark.size();
        names.push_back(text.substr(begin, text.find(' ', begin) - begin));
    }
    return names;
}

struct TreeFree {
    void operator()(qrdr::Node* n) const { qrdr::free_node(n); }
};

// The stream reads straight from `copy`, which therefore has to live until fclose. The caller owns
// the tree, and TreeFree releases it through free_node.
std::unique_ptr<qrdr::Node, TreeFree> parse(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
    std::unique_ptr<qrdr::Node, TreeFree> t(qrdr::read_text_file(f));
    std::fclose(f);
    return t;
}

// The tests' coordinates rest on these positions and the 100 by 30 pictures. PLAY spans x 110 to
// 209 and y 90 to 119. In the message box YES spans x 40 to 139 and NO 130 to 229, so they share
// ten columns; a click at x 150 is on NO alone.
const char* const kMenu = R"(
(MAINMENU (
  FONTS ((1 "Liberation Sans" 16 (255 255 0) 1 700 "CENTER") (2 "Liberation Sans" 12 (255 255 255)))
  BACKGROUND_IMAGES (("back") ("band" 20 200))
  BACKGROUND_TEXT (("MAIN MENU 100%" 160 20 1))
  BUTTONS (PLAY (POSITION (110 90) BITMAP ("play")
                 ROLLOVER (BITMAP ("play_over") SOUND ("roll"))
                 ACTIVATE (BITMAP ("play_down") SOUND ("click"))
                 LABEL ("Play" 20 6 2)))
 )
 MESSAGEBOX (
  FONTS ((1 "Liberation Sans" 12 (255 255 255)))
  BUTTONS (MB_YES (POSITION (40 150) BITMAP ("play")) MB_NO (POSITION (130 150) BITMAP ("play"))
           MB_CANCEL (POSITION (220 150) BITMAP ("play")))
  PRIMITIVES (TITLE (POSITION (40 60) TEXT "t" FONT 1) MESSAGE (POSITION (40 90) TEXT "m" FONT 1))))
)";

// The engine's frame would lock its own screen; these tests draw into theirs.
class Headless : public sdlfe::SdlTwodHost {
public:
    using SdlTwodHost::SdlTwodHost;
    void begin_frame() override {}
    void end_frame() override {}
};

// Mounts, image lists, surface, host and pointer record are global to the program: SetUp points
// them at this fixture's members, and TearDown takes them back before those members are destroyed.
class SdlDialog : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::install_game_paths();
        korv3::Mounts m;
        m.folders.push_back(dir.path().string());
        korv3::set_mount_list(m);
        // Both image lists are emptied and the load state reset, so that nothing an earlier test
        // loaded can answer for a picture here. List 1 is then made current, the one TearDown
        // drops.
        qimg::texture_load_state().reset();
        qimg::archive_list(0).clear();
        qimg::archive_list(1).clear();
        qimg::current_image_list() = 1;
        // The 5-6-5 layout has to agree with the shifts in screen_bmp and with the fill values
        // below, which the tests compare with screen pixels directly.
        qvid::set_pixel_format(5, 6, 5);
        // The file must be in the mounted folder before add_image_archive, which is given no path.
        // PLAY's three pictures have three different fills, so one pixel tells which is shown.
        kv3test::write_file(dir / "rimage.qbd", archive_bytes({{"back", kWidth, kHeight, 0x0008},
                                                               {"band", 280, 20, 0x4208},
                                                               {"play", 100, 30, 0x03E0},
                                                               {"play_over", 100, 30, 0xFBE0},
                                                               {"play_down", 100, 30, 0xF800}}));
        qimg::add_image_archive(true);
        // The program's own stand-in font, from Debian's Liberation fonts.
        if (std::FILE* f = std::fopen(kSans, "rb")) {
            std::fclose(f);
            std::filesystem::create_directories(dir / "program/assets/fonts");
            kv3test::write_file(dir / "program/assets/fonts/LiberationSans-Regular.ttf",
                                kv3test::read_file(kSans));
        }
        if (std::FILE* f = std::fopen(kMono, "rb")) {
            std::fclose(f);
            kv3test::write_file(dir / "program/assets/fonts/LiberationMono-Regular.ttf",
                                kv3test::read_file(kMono));
        }
        sdlfe::FontSearch search;
        search.program_folder = (dir / "program").string() + "/";
        sdlfe::set_font_search(search);
        // The last argument is the row length in bytes: 320 pixels of two bytes, 640. Drawing goes
        // straight into `screen`, where the tests read it.
        qvid::set_surface16(screen.data(), kWidth, kHeight, kWidth * 2);
        qtwod::set_current_host(&host);
    }
    void TearDown() override {
        qtwod::set_current_host(nullptr);
        qin::button_state() = qin::MouseRecord{};
        qimg::drop_archives(1);
        qimg::current_image_list() = 0;
        korv3::set_mount_list(korv3::Mounts{});
        qvid::set_surface16(nullptr, 0, 0, 0);
        sdlfe::reset_font_search();
    }
    // Replaces the whole record, so nothing of the previous step's pointer is left over. The tests
    // give `left` as 0 for up, 1 for pressed and 4 for released.
    void pointer(std::int32_t x, std::int32_t y, std::int32_t left) {
        qin::MouseRecord& r = qin::button_state();
        r = qin::MouseRecord{};
        r.x = x;
        r.y = y;
        r.left = left;
    }

    kv3test::TempDir dir;
    std::vector<std::uint16_t> screen = std::vector<std::uint16_t>(kWidth * kHeight, 0);
    // Declared before `host`, which is given its address: members are built in this order and
    // destroyed in reverse, so the engine outlives the host.
    SoundEngine engine;
    Headless host{&engine};
};

TEST_F(SdlDialog, TheSyntheticMainMenuMatchesItsGoldenAndAnswersThePointer) {
    if (std::FILE* f = std::fopen(kSans, "rb")) {
        std::fclose(f);
    } else {
        GTEST_SKIP() << "no Liberation Sans on this machine";
    }
    auto tree = parse(kMenu);
    qtwod::Dialog d;
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", false));
    qtwod::Control play;
    ASSERT_TRUE(d.BindButton(&play, "PLAY"));
    // (5, 5) is outside PLAY, so the golden shows the button's normal picture.
    pointer(5, 5, 0);
    d.set_active(1);
    d.update(0.0f);
    const std::string bmp = screen_bmp(screen);
    const std::string golden_path = std::string(KV3_TWOD_FIXTURES) + "/mainmenu.bmp";
    // With the variable set the golden is replaced before it is read, so that run compares the
    // screen with itself; the new picture has to be checked by eye.
    if (std::getenv("KV3_WRITE_GOLDEN") != nullptr) kv3test::write_file(golden_path, bmp);
    // Compared as a bool, so that a failure does not print 230454 bytes of binary.
    EXPECT_TRUE(bmp == kv3test::read_file(golden_path)) << "the screen differs from " << golden_path;

    // Enter, press, release over the button, then leave.
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return screen[static_cast<std::size_t>(y * kWidth + x)];
    };
    struct Step {
        std::int32_t x, left;
        std::uint16_t pixel;  // the button's pixel at (112, 92) afterwards
        std::vector<std::string> sounds;
    };
    // The steps depend on their order, as each starts from the state the last one left. Pressing
    // alone changes neither picture nor sound; it is the release, 4, that shows the activate
    // picture and plays the click.
    const Step steps[] = {
        {150, 0, 0xFBE0, {"roll"}},  // rollover picture, rollover sound
        {150, 1, 0xFBE0, {}},
        {150, 4, 0xF800, {"click"}},  // activate picture, activate sound
        {5, 0, 0x03E0, {}},           // normal again
    };
    for (const Step& s : steps) {
        pointer(s.x, 100, s.left);
        // Only this one update is captured, so a sound that played again in a later step would
        // show up there.
        const std::vector<std::string> played = menu_sounds_played([&] { d.update(0.0f); });
        EXPECT_EQ(at(112, 92), s.pixel) << s.x << " " << s.left;
        EXPECT_EQ(played, s.sounds) << s.x << " " << s.left;
    }
}

// The event pump presses on NO on the third frame and lets go on the fourth.
class Pump : public Headless {
public:
    using Headless::Headless;
    void poll_input(std::int32_t) override {
        ++frame;
        qin::MouseRecord& r = qin::button_state();
        r = qin::MouseRecord{};
        r.x = 150;
        r.y = 160;
        // Frames 1 and 2 only rest on NO, so the box sees the pointer there with the button up
        // before the press.
        r.left = frame == 3 ? 1 : frame == 4 ? 4 : 0;
        // A way out for a box that the click did not end: the test then fails on its checks
        // instead of running on.
        if (frame > 50 && box != nullptr) box->frames_left = 0;
    }
    int frame = 0;
    qtwod::MessageBox* box = nullptr;
};

TEST_F(SdlDialog, AMessageBoxOfType3AnswersNoWhenNoIsClicked) {
    Pump pump(&engine);
    qtwod::set_current_host(&pump);
    {
        // The box is declared after the tree it is built from, so it is destroyed first, and both
        // go while `pump` is still the current host.
        auto tree = parse(kMenu);
        qtwod::MessageBox box(tree.get(), "MESSAGEBOX", false);
        pump.box = &box;
        EXPECT_EQ(box.run("Leave the game?", "Quit", 3), 7);
        // The release comes in frame 4, so one more frame is allowed. This also shows that the
        // click ended the box, not the limit at frame 50.
        EXPECT_LE(pump.frame, 5);
        EXPECT_STREQ(box.message.text, "Leave the game?");
    }
    // `pump` is local to this test, so the global pointer has to leave it before it is destroyed.
    qtwod::set_current_host(&host);
}

// A window system's message queue: true is an ordinary message, false the
// quit request (a posted quit stays pending until it is dispatched).
class QueuePump : public platform::MessagePump {
public:
    bool peek() override { return !messages.empty(); }
    // An empty queue answers true, as an ordinary message does, but counts nothing in
    // `dispatched`; false comes only from a quit request taken off the queue.
    bool poll() override {
        if (messages.empty()) return true;
        const bool message = messages.front();
        messages.pop_front();
        ++dispatched;
        return message;
    }
    bool wait(std::int32_t) override { return false; }
    // The request goes to the back of the queue and is heard only when a later poll() reaches it,
    // after the messages already waiting.
    void quit() override {
        ++quits;
        messages.push_back(false);
    }
    bool raise_priority() override { return true; }
    std::deque<bool> messages;
    int dispatched = 0;
    int quits = 0;
};

// The box's first frame finds two ordinary messages waiting, its third the
// request to quit the program.
class QuitDuringBox : public Headless {
public:
    QuitDuringBox(korv3::GameEngine* engine, QueuePump& queue) : Headless(engine), pump(queue) {}
    // The messages are queued before the host's own poll_input runs, so they are already waiting
    // for it in that same frame. The queue is held by reference and must outlive this host.
    void poll_input(std::int32_t flag) override {
        ++frame;
        if (frame == 1) pump.messages = {true, true};
        if (frame == 3) pump.messages = {false};
        Headless::poll_input(flag);
    }
    QueuePump& pump;
    int frame = 0;
};

class BoxState : public qgame::State {
public:
    bool frame() override {
        ++frames;
        auto tree = parse(kMenu);
        qtwod::MessageBox box(tree.get(), "MESSAGEBOX", false);
        // run() goes through frames of its own inside this single frame of the application, so the
        // quit first reaches the box and not the application's loop.
        answer = box.run("Leave the game?", "Quit", 3);
        during = qtwod::running_message_box();
        return false;
    }
    int frames = 0;
    std::int32_t answer = -1;
    qtwod::MessageBox* during = nullptr;
};

// Frame 1 of the box dispatches two messages, frame 2 none, and frame 3 the quit, which ends the
// box and is posted once more. The application's loop dispatches that fourth one and returns 0.
TEST_F(SdlDialog, AQuitWhileAMessageBoxRunsEndsTheBoxAndThenTheApplicationsLoop) {
    QueuePump queue;
    QuitDuringBox host2(&engine, queue);
    qtwod::set_current_host(&host2);
    BoxState state;
    qgame::App app;
    app.set_first_state(&state);
    qgame::App::set_instance(&app);
    ASSERT_TRUE(app.start(0));
    EXPECT_EQ(app.main_loop(queue), 0);
    // `app` is local, so the global instance is cleared before it goes.
    qgame::App::set_instance(nullptr);
    qtwod::set_current_host(&host);
    EXPECT_EQ(host2.frame, 3)
        << "ordinary messages leave the box running; it ends in the frame that heard the quit";
    // `answer` starts at -1, so 0 also shows that run() returned.
    EXPECT_EQ(state.answer, 0) << "no button answered";
    EXPECT_EQ(state.during, nullptr) << "no box runs once run() returned";
    EXPECT_EQ(state.frames, 1) << "the posted quit ended the application's loop before another frame";
    EXPECT_EQ(queue.quits, 1);
    EXPECT_EQ(queue.dispatched, 4) << "two messages, the quit in the box, the quit posted again";
    EXPECT_TRUE(queue.messages.empty());
}

}  // namespace
