// The 2D host on SDL: shared pictures and their releases, picture folders in
// the mounts, surfaces made, grabbed and copied from the current surface, the
// screen's size and format, texts, the engine-backed operations with and
// without an engine, the pointer and its trace, music, and the text calls it
// hands to its TwodText.

#include "sdlfe/twod/twod_host.h"
#include "draxel/qpaths/mounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/input_state.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "sdlfe/twod/tests/picture_archive.h"
#include "testing/testing.h"

namespace {

using sdlfe::SdlTwodHost;

using sdlfe::test::archive_bytes;
using sdlfe::test::Picture;
using sdlfe::test::put32;

// Ends the capture begun by CaptureStderr and returns its text. The flush pushes out whatever the
// C library still buffers before the capture closes. gtest holds one stderr capture at a time, so
// each start needs one call here before the next start.
std::string captured_stderr() {
    std::fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

// ---- An engine facade that records what the host asks of it.

class RecordingEngine : public korv3::GameEngine {
public:
    // Built on an empty Platform. Calls that are not overridden below, such as old_write32 and
    // canvas_width, still run the base class's code.
    RecordingEngine() : korv3::GameEngine(korv3::Platform{}, "kv3") {}

    // The lookup is recorded before it is answered, so misses leave a trace too. The substitute
    // test depends on that order. An unknown name answers 0.
    std::uint32_t find_sound(const char* name) override {
        calls.push_back(std::string("find ") + name);
        const auto it = sounds.find(name);
        return it == sounds.end() ? 0 : it->second;
    }
    void play_sound(std::uint32_t handle, float volume) override {
        calls.push_back("play " + std::to_string(handle) + " " + std::to_string(volume));
    }
    void stop_sound(std::uint32_t handle) override { calls.push_back("stop " + std::to_string(handle)); }
    // Hands back the value it replaces. Starting from 1, a swap to 7 answers 1 and a following
    // swap to 9 answers 7.
    std::int32_t swap_display_value(std::int32_t value) override {
        const std::int32_t old = display_value;
        display_value = value;
        return old;
    }
    void input_update(std::int32_t a, std::int32_t b, std::int32_t c) override {
        calls.push_back("input " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void present_frame(std::int32_t a, std::int32_t b, std::int32_t c) override {
        calls.push_back("present " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void take_3d_frame() override { calls.emplace_back("take"); }

    std::map<std::string, std::uint32_t> sounds;
    std::vector<std::string> calls;
    std::int32_t display_value = 1;
};

// The mounts, image lists, current surface and text table are globals of the process. Each test
// therefore starts from a known state here and must leave nothing behind that points into its own
// locals.
class TwodHost : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::install_game_paths();
        korv3::Mounts m;
        m.folders.push_back(dir.path().string());
        // The test's temporary folder becomes the only mount, so file lookups through the mounts
        // see just what the test wrote there.
        korv3::set_mount_list(m);
        qimg::texture_load_state().reset();
        qimg::archive_list(0).clear();
        qimg::archive_list(1).clear();
        // List 1 is the current one for the whole test, and it is the list whose archives TearDown
        // drops before it makes list 0 current again.
        qimg::current_image_list() = 1;
        qvid::set_surface16(nullptr, 0, 0, 0);
    }
    void TearDown() override {
        qimg::drop_archives(1);
        qimg::current_image_list() = 0;
        korv3::set_mount_list(korv3::Mounts{});
        // The global surface holds a bare pointer to pixels that a test may have kept in a local
        // vector. Clearing it here stops the next test from reading freed memory.
        qvid::set_surface16(nullptr, 0, 0, 0);
        // A test installs its table by address, and by now that local is gone, so the global must
        // let go of it.
        qloc::install_table(nullptr);
    }
    // Writes the archive into the mounted folder and then registers it. The file has to exist
    // before add_image_archive runs, and a test has to call this before it loads a picture by
    // name.
    void pictures(const std::vector<Picture>& list) {
        kv3test::write_file(dir / "rimage.qbd", archive_bytes(list));
        qimg::add_image_archive(true);
    }
    kv3test::TempDir dir;
};

// ---- Shared pictures.

TEST_F(TwodHost, LoadingANameTwiceSharesThePictureAndReleasingTwiceFreesItOnce) {
    pictures({{"panel", 4, 2, 0x1234}});
    SdlTwodHost host(nullptr);
    qimg::Image* first = host.load_image("panel");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 4);
    // The picture is 4 x 2, eight pixels in all, so index 7 is the last one. Finding the fill
    // value there shows that the data reaches the end.
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(first->pixels)[7], 0x1234);
    EXPECT_EQ(host.load_image("panel"), first);
    EXPECT_EQ(host.image_count("panel"), 2);

    testing::internal::CaptureStderr();
    // release_image answers null whether or not the picture was freed, so the count is what tells
    // the two apart: two loads give 2, and the releases take it to 1 and then 0.
    EXPECT_EQ(host.release_image(first), nullptr);
    EXPECT_EQ(host.image_count("panel"), 1);
    EXPECT_EQ(host.release_image(first), nullptr);  // freed here (the sanitizer watches the rest)
    EXPECT_EQ(host.image_count("panel"), 0);
    EXPECT_EQ(captured_stderr(), "");

    char expected[64];
    // The expected line prints the address with the same %p conversion, so the text matches on any
    // C library. The pointer is stale by now and must not be dereferenced.
    std::snprintf(expected, sizeof expected, "kv3: image %p released after it was freed\n",
                  static_cast<void*>(first));
    testing::internal::CaptureStderr();
    host.release_image(first);  // only its address is looked at
    EXPECT_EQ(captured_stderr(), expected);
}

TEST_F(TwodHost, AMissingNameIsReportedOncePerHost) {
    pictures({{"panel", 1, 1, 1}});
    {
        SdlTwodHost host(nullptr);
        testing::internal::CaptureStderr();
        // Two failed loads of one name leave a single line in the log. The empty and null names
        // answer null without any message.
        EXPECT_EQ(host.load_image("nope"), nullptr);
        EXPECT_EQ(host.load_image("nope"), nullptr);
        EXPECT_EQ(host.load_image(""), nullptr);
        EXPECT_EQ(host.load_image(nullptr), nullptr);
        EXPECT_EQ(captured_stderr(), "kv3: image nope not found\n");
    }
    // The first host has been destroyed at the end of the block above. The new one reports the
    // same name again, so the list of names already reported belongs to a host and not to the
    // process.
    SdlTwodHost next(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(next.load_image("nope"), nullptr);
    EXPECT_EQ(captured_stderr(), "kv3: image nope not found\n");
}

TEST_F(TwodHost, APictureLoadedAgainAfterItWasFreedIsReleasedNormally) {
    pictures({{"panel", 2, 2, 5}});
    SdlTwodHost host(nullptr);
    // The allocator may hand a freed picture's address out again in the next round. Loading has to
    // strike that address from the freed ones, or the release would be reported as a second one.
    for (int round = 0; round < 3; ++round) {
        qimg::Image* image = host.load_image("panel");
        ASSERT_NE(image, nullptr);
        testing::internal::CaptureStderr();
        host.release_image(image);
        EXPECT_EQ(captured_stderr(), "") << "round " << round;
    }
}

TEST_F(TwodHost, ReleasingAnUnsharedSurfaceFreesItAndCatchesTheSecondRelease) {
    SdlTwodHost host(nullptr);
    // A surface made this way has no name and no sharers, so its first release frees it. Its
    // address is still remembered, which is how the second release is caught.
    qimg::Image* surface = host.new_surface(3, 3);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(host.release_image(surface), nullptr);
    testing::internal::CaptureStderr();
    host.release_image(surface);
    EXPECT_NE(captured_stderr().find("released after it was freed"), std::string::npos);
    EXPECT_EQ(host.release_image(nullptr), nullptr);
}

// ---- Picture folders.

TEST_F(TwodHost, ImagePathAddsEachItemUnderEveryMountButTheArchiveFolders) {
    korv3::Mounts m;
    m.folders = {"/i4-game", "/i4-game/qbd/x"};
    korv3::set_mount_list(m);
    SdlTwodHost host(nullptr);
    // Items are separated by semicolons and backslashes become slashes. The mount that lies under
    // a qbd folder gets no subfolders of its own, so two items add two folders and not four.
    host.add_image_path("menus;art\\mechs");
    const std::vector<std::string> expected = {"/i4-game", "/i4-game/qbd/x", "/i4-game/menus",
                                               "/i4-game/art/mechs"};
    EXPECT_EQ(korv3::mount_list().folders, expected);
    // Repeating the call must change nothing. If the folders added the first time served as bases,
    // /i4-game/menus/menus would turn up here.
    host.add_image_path("menus;art\\mechs");
    EXPECT_EQ(korv3::mount_list().folders, expected);

    // Folders the image path added are never bases; empty items are skipped.
    host.add_image_path(";maps;;");
    std::vector<std::string> more = expected;
    more.push_back("/i4-game/maps");
    EXPECT_EQ(korv3::mount_list().folders, more);
    host.add_image_path(nullptr);
    host.add_image_path("");
    EXPECT_EQ(korv3::mount_list().folders, more);
}

// A folder the mounts hold already is not added again; one that the image path
// did not add is a base like any other.
TEST_F(TwodHost, ImagePathSkipsAFolderTheMountsAlreadyHold) {
    korv3::Mounts m;
    m.folders = {"/i4-one", "/i4-two", "/i4-one/pics"};
    korv3::set_mount_list(m);
    SdlTwodHost host(nullptr);
    host.add_image_path("pics");
    // The three mounts are the bases, in their order. /i4-one/pics is already held and skipped,
    // /i4-two/pics is new, and /i4-one/pics came from the mounts and not from the image path, so
    // it gets a pics folder of its own.
    const std::vector<std::string> expected = {"/i4-one", "/i4-two", "/i4-one/pics", "/i4-two/pics",
                                               "/i4-one/pics/pics"};
    EXPECT_EQ(korv3::mount_list().folders, expected);
}

// ---- Surfaces.

// A current surface of width x height whose rows are `stride` pixels apart;
// pixel (x, y) holds y * 1000 + x (the padding holds 0xDEAD).
class Screen {
public:
    // Fills the visible pixels and makes them the global current surface. Values are cut to
    // sixteen bits, so from row 65 on they wrap and a test must apply the same cast to what it
    // expects.
    Screen(int width, int height, int stride)
        : stride_(stride), pixels_(static_cast<std::size_t>(stride * height), 0xDEAD) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels_[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint16_t>(y * 1000 + x);
        // The stride counts pixels while set_surface16 takes the distance between rows in bytes,
        // hence the factor of two.
        qvid::set_surface16(pixels_.data(), width, height, stride * 2);
    }
    // The body runs before the pixel vector is destroyed, so the global surface never points at
    // freed pixels.
    ~Screen() { qvid::set_surface16(nullptr, 0, 0, 0); }
    // There is no check against the width: an x between width and stride writes into the row's
    // padding, which the shared capture test uses on purpose.
    void set(int x, int y, std::uint16_t value) {
        pixels_[static_cast<std::size_t>(y * stride_ + x)] = value;
    }

private:
    int stride_;
    std::vector<std::uint16_t> pixels_;
};

// Steps from row to row by the image's row_length and not by its width, so it also reads pictures
// whose rows are stored wider than they are shown.
std::uint16_t pixel(const qimg::Image* image, int x, int y) {
    return reinterpret_cast<const std::uint16_t*>(image->pixels)[y * image->row_length + x];
}

TEST_F(TwodHost, NewSurfacesAreZeroedSixteenBitRecordsThatOwnTheirPixels) {
    SdlTwodHost host(nullptr);
    qimg::Image* s = host.new_surface(5, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pixel_count, 15);
    EXPECT_EQ(s->width, 5);
    EXPECT_EQ(s->height, 3);
    EXPECT_EQ(s->flags, 0x21);
    EXPECT_EQ(s->row_length, 5);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(reinterpret_cast<std::uint16_t*>(s->pixels)[i], 0);
    host.free_surface(s);

    qimg::Image* empty = host.new_surface(0, 0);  // still one pixel to point at
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixel_count, 0);
    EXPECT_NE(empty->pixels, nullptr);
    host.free_surface(empty);

    // A negative side is refused with null, and so is 32768, which is one more than a signed
    // sixteen-bit number can hold.
    EXPECT_EQ(host.new_surface(-1, 4), nullptr);
    EXPECT_EQ(host.new_surface(4, 32768), nullptr);
}

TEST_F(TwodHost, CopyScreenRectClipsToTheScreenAndWritesTheRectangleBack) {
    Screen screen(640, 480, 640);
    SdlTwodHost host(nullptr);
    // Clipping turns -10..20 into 0..20 on both axes, so the copy is 20 x 20 and not 30 x 30. Its
    // last pixel is screen pixel (19, 19), which holds 19019.
    qtwod::Rect r{-10, -10, 20, 20};
    qimg::Image* copy = host.grab_screen(0, &r, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 20);
    EXPECT_EQ(copy->height, 20);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(pixel(copy, 0, 0), 0);
    EXPECT_EQ(pixel(copy, 19, 19), 19019);

    // The far corner: a 10 x 10 block, into a surface that is large enough.
    qimg::Image* big = host.new_surface(12, 12);
    // The right edge is cut from 700 to 640 and the bottom from 500 to 480, which leaves 10 x 10.
    // That fits the 12 x 12 surface, so the same pointer comes back.
    qtwod::Rect part{630, 470, 700, 500};
    EXPECT_EQ(host.grab_screen(0, &part, big), big);
    EXPECT_EQ(part.left, 630);
    EXPECT_EQ(part.right, 640);
    EXPECT_EQ(part.bottom, 480);
    // 470 * 1000 + 630 is 470630, which wraps to 11878 in sixteen bits. Without the cast the
    // comparison would fail.
    EXPECT_EQ(pixel(big, 0, 0), static_cast<std::uint16_t>(470 * 1000 + 630));
    EXPECT_EQ(pixel(big, 9, 9), static_cast<std::uint16_t>(479 * 1000 + 639));
    // Column 10 lies just past the copied block and keeps the zero that new_surface put there.
    EXPECT_EQ(pixel(big, 10, 0), 0);
    host.free_surface(big);
    host.free_surface(copy);
}

TEST_F(TwodHost, CopyScreenRectUsesTheGivenSurfaceOnlyWhenItIsLargeEnough) {
    Screen screen(30, 20, 32);
    SdlTwodHost host(nullptr);
    // Four rows would be enough for the 6 x 3 rectangle but four columns are not, so the host
    // makes a fresh surface of exactly 6 x 3 and the caller then has both to free.
    qimg::Image* small = host.new_surface(4, 4);
    qtwod::Rect r{2, 3, 8, 6};  // 6 x 3
    qimg::Image* copy = host.grab_screen(0, &r, small);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, small);
    EXPECT_EQ(copy->width, 6);
    EXPECT_EQ(copy->height, 3);
    EXPECT_EQ(pixel(copy, 0, 0), 3002);
    // Position (5, 2) in the copy is screen pixel (2 + 5, 3 + 2), which holds 5007.
    EXPECT_EQ(pixel(copy, 5, 2), 5007);
    EXPECT_EQ(pixel(small, 0, 0), 0);  // left alone

    qimg::Image* wide = host.new_surface(10, 5);
    qtwod::Rect again{2, 3, 8, 6};
    EXPECT_EQ(host.grab_screen(0, &again, wide), wide);
    EXPECT_EQ(pixel(wide, 0, 0), 3002);
    EXPECT_EQ(pixel(wide, 5, 2), 5007);
    // The target's rows are ten pixels long. Had the six-pixel rows been packed together, the
    // pixel after the first row would hold 4002, the start of the second, instead of 0.
    EXPECT_EQ(pixel(wide, 6, 0), 0);  // rows placed at the surface's own width
    EXPECT_EQ(pixel(wide, 0, 1), 4002);
    for (qimg::Image* s : {small, copy, wide}) host.free_surface(s);
}

TEST_F(TwodHost, CopyScreenRectGivesNothingForAnEmptyRectangleOrNoScreen) {
    SdlTwodHost host(nullptr);
    qtwod::Rect r{0, 0, 10, 10};
    // No Screen exists yet, so there is no current surface to copy from.
    EXPECT_EQ(host.grab_screen(0, &r, nullptr), nullptr);
    Screen screen(30, 20, 30);
    // The right and bottom edges are exclusive. The cases are no width, bottom above top, starting
    // at the right edge, ending at the left edge and starting at the bottom edge; each leaves no
    // pixel after clipping.
    const qtwod::Rect cases[] = {{5, 5, 5, 9}, {5, 9, 9, 5}, {30, 0, 40, 10}, {-9, 0, 0, 10}, {0, 20, 5, 25}};
    for (const qtwod::Rect& c : cases) {
        qtwod::Rect in = c;
        EXPECT_EQ(host.grab_screen(0, &in, nullptr), nullptr);
        // The clipped rectangle is written back only when something was copied; a caller whose
        // grab failed still has its own numbers.
        EXPECT_EQ(in.left, c.left);  // left as it was
        EXPECT_EQ(in.bottom, c.bottom);
    }
    EXPECT_EQ(host.grab_screen(0, nullptr, nullptr), nullptr);
}

TEST_F(TwodHost, GrabSurfaceCopiesTheCurrentSurfaceRowByRow) {
    SdlTwodHost host(nullptr);
    EXPECT_EQ(host.capture_screen(0), nullptr);
    // Rows are 7 pixels wide but 9 apart. A copy that took the memory in one run would find the
    // padding value 0xDEAD where pixel (0, 1) should be 1000.
    Screen screen(7, 5, 9);
    // With no engine there is no 3D frame to hold, so kind 2 yields an ordinary copy just like
    // kind 0.
    for (std::int32_t kind : {0, 2}) {
        qimg::Image* copy = host.capture_screen(kind);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->width, 7);
        EXPECT_EQ(copy->height, 5);
        EXPECT_EQ(pixel(copy, 6, 0), 6);
        EXPECT_EQ(pixel(copy, 0, 1), 1000);
        EXPECT_EQ(pixel(copy, 6, 4), 4006);
        host.free_surface(copy);
    }
}

// With a 3D frame on the screen: kind 2 holds it under an all-key surface of
// the frame's size until that surface is freed; other kinds, or a renderer
// that cannot hold, read the rendered frame back at the screen's size.
TEST_F(TwodHost, GrabSurfaceOverA3DFrameHoldsItOrReadsItBack) {
    fakeplat::Record fake;
    // Each of the four pixels has its own colour: red and green above, blue and white below. After
    // scaling to the screen's size, each corner of the copy tells which source pixel it came from.
    fake.render.frame = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // 2 x 2
    fake.render.frame_width = 2;
    fake.render.frame_height = 2;
    korv3::GameEngine engine(fake.platform(), "kv3");
    const auto w = static_cast<std::int32_t>(engine.canvas_width());
    const auto h = static_cast<std::int32_t>(engine.canvas_height());
    qvid::set_surface16(engine.canvas_pixels().data(), w, h, w * 2);
    SdlTwodHost host(&engine);
    // The frame has to be marked as 3D before it is presented. The assertion below makes sure that
    // capture_screen really meets a 3D frame.
    engine.mark_drawn_3d();
    engine.present_frame(0, 0, 0);
    ASSERT_TRUE(engine.frame_was_3d());

    struct Case {
        std::int32_t kind;
        bool can_hold;
        bool held;
    };
    // The held case last: holding keeps the canvas's picture, so nothing is read back after it.
    for (const Case c :
         {Case{0, true, false}, Case{1, true, false}, Case{2, false, false}, Case{2, true, true}}) {
        fake.render.can_hold = c.can_hold;
        // Forgets the operations of the previous round, so a "release" found further down belongs
        // to this case alone.
        fake.render.ops.clear();
        qimg::Image* copy = host.capture_screen(c.kind);
        ASSERT_NE(copy, nullptr) << c.kind;
        EXPECT_EQ(copy->width, w);
        EXPECT_EQ(copy->height, h);
        EXPECT_EQ(engine.held_3d(), c.held) << c.kind << " " << c.can_hold;
        if (c.held) {
            // Samples the first pixel, the end of the first row and the very last pixel; all must
            // be the colour key for the held frame to show through.
            for (const std::int32_t at : {0, w - 1, w * h - 1})
                EXPECT_EQ(reinterpret_cast<std::uint16_t*>(copy->pixels)[at], korv3::GameEngine::kColourKey);
        } else {
            EXPECT_EQ(pixel(copy, 0, 0), qvid::pack_rgb16(0xFF, 0, 0)) << c.kind;
            EXPECT_EQ(pixel(copy, w - 1, 0), qvid::pack_rgb16(0, 0xFF, 0));
            EXPECT_EQ(pixel(copy, 0, h - 1), qvid::pack_rgb16(0, 0, 0xFF));
            EXPECT_EQ(pixel(copy, w - 1, h - 1), qvid::pack_rgb16(0xFF, 0xFF, 0xFF));
        }
        // Freeing the surface is also what ends the hold. The renderer must see a "release" in the
        // held case, and none in the cases that only read the frame back.
        host.free_surface(copy);
        EXPECT_FALSE(engine.held_3d()) << "freeing the surface ends the view";
        const bool released =
            std::find(fake.render.ops.begin(), fake.render.ops.end(), "release") != fake.render.ops.end();
        EXPECT_EQ(released, c.held);
    }
    // The current surface is the engine's own canvas, so it is taken away before the engine goes
    // out of scope.
    qvid::set_surface16(nullptr, 0, 0, 0);
}

// The shell screens are made one after another over the same screen: each
// dialog's saved screen is then one copy, freed once its last holder lets go.
TEST_F(TwodHost, KeptCapturesOfTheSameScreenAreOneCopyUntilTheLastHolderLetsGo) {
    Screen screen(6, 4, 8);
    SdlTwodHost host(nullptr);
    qimg::Image* first = host.capture_screen(1);
    ASSERT_NE(first, nullptr);
    // Rows are 6 pixels wide and 8 apart, so x = 7 is padding. The comparison with the kept copy
    // must skip it, or two captures of an unchanged screen would no longer be shared.
    screen.set(7, 2, 0x1234);  // past the row's end: not the screen's
    qimg::Image* second = host.capture_screen(1);
    EXPECT_EQ(second, first);
    // Kind 0 takes no part in the sharing, even though its pixels equal the kept copy's at this
    // moment.
    qimg::Image* plain = host.capture_screen(0);  // a screenshot's copy is its own
    EXPECT_NE(plain, first);
    host.free_surface(plain);
    testing::internal::CaptureStderr();
    // first and second are the same pointer with two holds on it. This gives up one of them, so
    // reading through second remains valid.
    host.release_image(first);
    EXPECT_EQ(pixel(second, 5, 3), 3005);  // still held
    // A visible pixel changes, so the next capture no longer matches the kept copy and gets a
    // surface of its own. The old copy still has 3 * 1000 + 5 = 3005 at that place.
    screen.set(5, 3, 0x4321);
    qimg::Image* changed = host.capture_screen(1);
    ASSERT_NE(changed, second);
    EXPECT_EQ(pixel(changed, 5, 3), 0x4321);
    EXPECT_EQ(pixel(second, 5, 3), 3005);
    // free_surface gives up a hold just as release_image does, and this was the last one on the
    // old copy.
    host.free_surface(second);
    // The screen has not changed since, so this adds a second hold to the same copy. That is why
    // two releases follow, and neither may be reported as one too many.
    EXPECT_EQ(host.capture_screen(1), changed);
    host.release_image(changed);
    host.release_image(changed);
    EXPECT_EQ(captured_stderr(), "");
    qimg::Image* after = host.capture_screen(1);  // the freed copy is not handed out again
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(pixel(after, 5, 3), 0x4321);
    host.release_image(after);
}

TEST_F(TwodHost, AGrabbedSurfaceAtAFreedAddressIsNoLongerTakenAsFreed) {
    Screen screen(4, 4, 4);
    SdlTwodHost host(nullptr);
    // Whether the allocator reuses the address is up to it, so several rounds make it likelier
    // that b lands where a was. Capturing must remove that address from the freed ones.
    for (int i = 0; i < 4; ++i) {
        qimg::Image* a = host.new_surface(4, 4);
        host.release_image(a);
        qimg::Image* b = host.capture_screen(0);
        testing::internal::CaptureStderr();
        host.release_image(b);  // b may sit at a's address: it must be freed, not refused
        EXPECT_EQ(captured_stderr(), "");
    }
}

// ---- The screen.

TEST_F(TwodHost, WithoutAnEngineTheScreenIs640By480) {
    SdlTwodHost host(nullptr);
    // The pitch is in bytes: 640 pixels of 16 bits give 1280. Each of the four results may be left
    // out by passing null, and screen_rect takes null as well.
    std::int32_t w = 0, h = 0, bits = 0, pitch = 0;
    EXPECT_EQ(host.screen_format(&w, &h, &bits, &pitch), 0x10010u);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(pitch, 1280);
    EXPECT_EQ(host.screen_format(nullptr, nullptr, nullptr, nullptr), 0x10010u);
    qtwod::Rect r{9, 9, 9, 9};
    host.screen_rect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    host.screen_rect(nullptr);
}

TEST_F(TwodHost, RoutineAddressAnswersItsArgument) {
    SdlTwodHost host(nullptr);
    for (std::uint32_t a : {0u, 1u, 0x0058a2c0u, 0xffffffffu}) EXPECT_EQ(host.old_routine(a), a);
}

// ---- Texts.

TEST_F(TwodHost, FormatTextFillsThePlaceholdersAndCutsToTheBuffer) {
    qloc::TextTable table;
    table.texts[40] = "%1 of %2";
    table.ids["MSG_HELLO"] = 41;
    table.texts[41] = "Hello";
    // The table is handed over by address and stays installed until the fixture's TearDown, so
    // nothing may ask for a text between the end of this body and that point.
    qloc::install_table(&table);
    SdlTwodHost host(nullptr);
    const char* args[] = {"three", "seven"};
    char buffer[32];
    // The answer is the number of characters without the terminating zero: 5 + 1 + 2 + 1 + 5 = 14.
    EXPECT_EQ(host.message_text(buffer, sizeof buffer, 40, args), 14);
    EXPECT_STREQ(buffer, "three of seven");
    char small[6];
    // Six bytes hold five characters and the terminating zero. The answer is the length after the
    // cut, 5, and not the 14 the whole text would need.
    EXPECT_EQ(host.message_text(small, sizeof small, 40, args), 5);
    EXPECT_STREQ(small, "three");
    char untouched[4] = "abc";
    // With no room at all, not even a terminating zero is written, so the buffer keeps its old
    // text.
    EXPECT_EQ(host.message_text(untouched, 0, 40, args), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(host.message_text(untouched, -3, 40, args), 0);
    EXPECT_EQ(host.message_text(nullptr, 10, 40, args), 0);

    // The name is turned into number 41 through ids and the text is found under that number. A
    // name that is not in the table comes back unchanged.
    EXPECT_STREQ(host.reader_text("MSG_HELLO"), "Hello");
    EXPECT_STREQ(host.reader_text("MSG_NONE"), "MSG_NONE");
}

// ---- Without and with an engine.

TEST_F(TwodHost, WithoutAnEngineTheEngineBackedOperationsAnswerNothing) {
    // A null engine is a supported state: calls with a result answer 0, and those without one
    // simply return.
    SdlTwodHost host(nullptr);
    EXPECT_EQ(host.overlay_mode(), 0u);
    EXPECT_EQ(host.set_flip(5), 0);
    EXPECT_EQ(host.load_sound("menu_select"), 0u);
    EXPECT_EQ(host.play_sound(0x100001, 1.0f), 0u);
    host.stop_sound(0x100001);
    host.begin_frame();
    host.present(0, 0, 1);
    host.poll_input(1);
    host.end_frame();
    host.leave_overlay_mode();
    host.set_window_handlers(1, 2, 3, 4);
}

TEST_F(TwodHost, TheEngineServesItsValuesSoundsAndFrames) {
    RecordingEngine engine;
    // overlay_mode reads this word from the engine's old address space. Its four bytes all differ,
    // so a cut or swapped read would show.
    engine.old_write32(0x0072F348, 0x01020304);
    SdlTwodHost host(&engine);
    EXPECT_EQ(host.overlay_mode(), 0x01020304u);
    // The flip value goes through swap_display_value, so each call answers what the one before it
    // set; the recording engine starts with 1.
    EXPECT_EQ(host.set_flip(7), 1);
    EXPECT_EQ(host.set_flip(9), 7);

    std::int32_t w = 0, h = 0, bits = 0, pitch = 0;
    EXPECT_EQ(host.screen_format(&w, &h, &bits, &pitch), 0x10010u);
    EXPECT_EQ(w, static_cast<std::int32_t>(engine.canvas_width()));
    EXPECT_EQ(pitch, w * 2);

    // begin_frame reaches the engine as "take", and poll_input passes its argument first with two
    // zeros after it. The handle 0x100002 is logged in decimal, 1048578.
    host.begin_frame();
    host.poll_input(1);
    host.present(0, 0, 1);
    host.stop_sound(0x100002);
    // A handle that names no sound plays nothing; menu sounds never go
    // through the facade's play.
    EXPECT_EQ(host.play_sound(0x100002, 0.5f), 0u);
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"take", "input 1 0 0", "present 0 0 1", "stop 1048578"}));
}

TEST_F(TwodHost, ASoundMissingFromTheDataIsLookedUpByItsSubstitute) {
    RecordingEngine engine;
    // The name asked for is tried first and its substitute once after that. lab_select falls back
    // to box_rollover, while brief_select falls back to menu_select, which is missing too, so the
    // answer is 0.
    engine.sounds = {{"menu_rollover", 0x100005}, {"box_rollover", 0x100006}};
    SdlTwodHost host(&engine);
    EXPECT_EQ(host.load_sound("menu_rollover"), 0x100005u);
    EXPECT_EQ(host.load_sound("lab_select"), 0x100006u);
    EXPECT_EQ(host.load_sound("brief_rollover"), 0x100005u);
    EXPECT_EQ(host.load_sound("brief_select"), 0u);
    // This name has no substitute and causes a single lookup. A null name causes none, which is
    // why the log ends with "find other".
    EXPECT_EQ(host.load_sound("other"), 0u);
    EXPECT_EQ(host.load_sound(nullptr), 0u);
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"find menu_rollover", "find lab_select", "find box_rollover",
                                        "find brief_rollover", "find menu_rollover", "find brief_select",
                                        "find menu_select", "find other"}));
    // Without the small fixes there are no substitutes.
    korv3::switches().small_fixes = 0;
    engine.calls.clear();
    EXPECT_EQ(host.load_sound("lab_select"), 0u);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"find lab_select"}));
    // The switches are shared by the whole process, so the value is put back for the tests that
    // run after this one.
    korv3::switches().small_fixes = 1;
}

// ---- The clock, the pointer and the input.

TEST_F(TwodHost, TheClockStepsAreTheGameClocks) {
    SdlTwodHost host(nullptr);
    // 0.125 is exact in binary, so comparing floats for equality is sound here.
    korv3::game_clock.step = 0.125f;
    EXPECT_EQ(host.frame_seconds(), 0.125f);
    host.clock_tick();  // without a clock source nothing elapses
    EXPECT_EQ(host.clock_tick(), 0u);
}

TEST_F(TwodHost, PointerStateCopiesTheInputModulesRecordAndFlushForgetsButtonsAndMotion) {
    SdlTwodHost host(nullptr);
    qin::InputState& state = qin::input_state();
    const std::int32_t was_open = state.mouse_open;
    state.mouse_open = 1;  // the reset acts on an opened mouse
    // This is a reference to the input module's own record: what the test writes here is what the
    // host reads.
    qin::MouseRecord& record = qin::button_state();
    record = qin::MouseRecord{};
    record.x = 120;
    record.y = 340;
    record.wheel = 500;
    record.dx = -3;
    record.dy = 4;
    record.left = 1;
    record.middle = 2;
    qin::MouseRecord out;
    host.mouse(&out);
    EXPECT_EQ(std::memcmp(&out, &record, sizeof out), 0);
    host.mouse(nullptr);
    // Clears motion and buttons but leaves the wheel alone, so the 500 is still there afterwards.
    host.flush_input();
    host.mouse(&out);
    EXPECT_EQ(out.dx, 0);
    EXPECT_EQ(out.dy, 0);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.middle, 0);
    EXPECT_EQ(out.wheel, 500);
    // The mouse state outlives the test, so the open flag goes back to what it was and the record
    // is emptied.
    state.mouse_open = was_open;
    record = qin::MouseRecord{};
}

TEST_F(TwodHost, TheMouseTraceWritesEveryThirtiethReadAndEveryReadWithButtons) {
    ::setenv("KV3_TRACE_MOUSE", "1", 1);
    // The variable is read while the host is constructed. It is removed right after, yet this host
    // goes on tracing, and the one built later in the test stays silent.
    SdlTwodHost host(nullptr);
    ::unsetenv("KV3_TRACE_MOUSE");
    qin::MouseRecord& record = qin::button_state();
    record = qin::MouseRecord{};
    record.x = 5;
    record.y = 6;
    record.dx = -1;
    record.dy = 2;
    testing::internal::CaptureStderr();
    // Reads with a null target count as well. With no button down, 29 of them write nothing and
    // the thirtieth writes one line.
    for (int i = 0; i < 29; ++i) host.mouse(nullptr);
    EXPECT_EQ(captured_stderr(), "");
    testing::internal::CaptureStderr();
    host.mouse(nullptr);
    EXPECT_EQ(captured_stderr(), "kv3: mouse 5,6 d -1,2 buttons 0 0\n");
    // While a button is down each read writes a line, whatever the count, so two reads give two
    // lines. The left button is printed first and the right one second.
    record.right = 4;
    testing::internal::CaptureStderr();
    host.mouse(nullptr);
    host.mouse(nullptr);
    EXPECT_EQ(captured_stderr(), "kv3: mouse 5,6 d -1,2 buttons 0 4\nkv3: mouse 5,6 d -1,2 buttons 0 4\n");
    record.right = 0;
    record.left = 1;
    testing::internal::CaptureStderr();
    host.mouse(nullptr);
    EXPECT_EQ(captured_stderr(), "kv3: mouse 5,6 d -1,2 buttons 1 0\n");
    record = qin::MouseRecord{};

    SdlTwodHost quiet(nullptr);
    testing::internal::CaptureStderr();
    // Sixty reads would reach the thirtieth twice, so a host that traced would have written two
    // lines by now.
    for (int i = 0; i < 60; ++i) quiet.mouse(nullptr);
    EXPECT_EQ(captured_stderr(), "");
}

// ---- Music.

class Files : public platform::Files {
public:
    // Only track 4 has a file. That lets the test tell a playable track from one whose file is
    // missing.
    bool exists(const char* path) override {
        return path != nullptr && std::string(path) == "music/track04.ogg";
    }
};

class Output : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        played.push_back(path);
        return true;
    }
    void stop() override { ++stops; }
    void pause() override {}
    void resume() override {}
    void set_volume(std::uint32_t, std::uint32_t) override {}
    std::vector<std::string> played;
    int stops = 0;
};

TEST_F(TwodHost, MusicGoesThroughTheSoundModulesPlayer) {
    Files files;
    Output output;
    // The player's state is global and is emptied before the setup, so an earlier test cannot
    // influence the play mode checked below.
    qsnd::cd_state() = {};
    qsnd::music_setup(&files, &output, "music");
    // The list gives the name "briefing" the single track 4, which music_track answers; a name
    // that is not listed answers 0.
    ASSERT_TRUE(qsnd::music_open({{"briefing", {4}}}));
    SdlTwodHost host(nullptr);
    EXPECT_EQ(host.music_track("briefing"), 4);
    EXPECT_EQ(host.music_track("none"), 0);
    EXPECT_TRUE(host.play_music(4, 2, 0));
    // The path is built from the folder given at setup and the track number in two digits. Track 3
    // would need a file that Files does not report, so playing it is refused.
    EXPECT_EQ(output.played, (std::vector<std::string>{"music/track04.ogg"}));
    EXPECT_FALSE(host.play_music(3, 2, 0));
    host.stop_music();
    EXPECT_EQ(qsnd::cd_state().play_mode, 0);
    // The player holds pointers to the local files and output. It is closed first and then given
    // null for both, before the two go out of scope.
    qsnd::music_close();
    qsnd::music_setup(nullptr, nullptr, "music");
    qsnd::cd_state() = {};
}

// ---- The ripple.

TEST_F(TwodHost, RippleDistortsTheCurrentSurfaceInsideACopyOfTheClip) {
    std::vector<std::uint16_t> pixels(48 * 48);
    // The 48 * 48 = 2304 pixels each get a different value, so a pixel fetched from any other
    // place counts as changed.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(i);
    const std::vector<std::uint16_t> original = pixels;
    qvid::set_surface16(pixels.data(), 48, 48, 96);
    SdlTwodHost host(nullptr);
    // The clip covers the left half, columns 0 to 23. Some pixels there have to change, while a
    // single change in the right half would mean the ripple wrote outside the clip.
    const qtwod::Rect clip{0, 0, 24, 48};
    host.ripple(24, 24, 2, 16, 3, 2, 0, &clip);
    int changed_left = 0, changed_right = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 48 + x);
            (x < 24 ? changed_left : changed_right) += pixels[i] != original[i];
        }
    EXPECT_GT(changed_left, 0);
    EXPECT_EQ(changed_right, 0);
    host.ripple(24, 24, 2, 16, 3, 2, 0, nullptr);
    qvid::set_surface16(nullptr, 0, 0, 0);
}

// ---- The text calls.

TEST_F(TwodHost, SurfaceContextsAreTheTextCallsContextsDrawingIntoTheSurface) {
    SdlTwodHost host(nullptr);
    qimg::Image* surface = host.new_surface(16, 16);
    const std::uint32_t dc = host.surface_dc(surface);
    EXPECT_GE(dc, 0x300000u);
    const sdlfe::DeviceContext* context = host.text().device_context(dc);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->surface, surface);
    // Selecting a font answers the one selected before: first 0, and then 0x123 when 0 is selected
    // again. The handle is only stored here, as no such font was created.
    EXPECT_EQ(host.context_font(dc, 0x123), 0u);
    EXPECT_EQ(host.context_font(dc, 0), 0x123u);
    EXPECT_EQ(host.font_object_size(dc), 0);
    host.release_surface_dc(surface, dc);
    EXPECT_EQ(host.text().device_context(dc), nullptr);

    // The first context has been released, yet the new handle is higher than the old one and not a
    // reuse of it. This context has no surface behind it.
    const std::uint32_t plain = host.create_context(0);
    EXPECT_GT(plain, dc);
    ASSERT_NE(host.text().device_context(plain), nullptr);
    EXPECT_EQ(host.text().device_context(plain)->surface, nullptr);
    host.set_text_color(plain, 0x0000ff);
    host.set_back_color(plain, 0x00ff00);
    host.set_back_mode(plain, 1);
    EXPECT_EQ(host.text().device_context(plain)->text_colour, 0x0000ffu);
    EXPECT_EQ(host.text().device_context(plain)->background_colour, 0x00ff00u);
    EXPECT_EQ(host.text().device_context(plain)->background_mode, 1);
    // Both start at 5 so that the zeros prove the failed measurement wrote its results and did not
    // just leave them alone.
    std::int32_t w = 5, h = 5;
    EXPECT_EQ(host.text_extent_point(plain, "abc", 3, &w, &h), 0);  // no font selected
    EXPECT_EQ(w + h, 0);
    qtwod::TextMetrics m;
    EXPECT_EQ(host.text_metrics(plain, &m), 0);
    qtwod::Rect r{0, 0, 10, 10};
    EXPECT_EQ(host.draw_text(plain, "abc", 3, &r, 0), 0);
    host.delete_context(plain);
    EXPECT_EQ(host.text().device_context(plain), nullptr);
    EXPECT_EQ(host.last_error(), 0u);
    EXPECT_EQ(host.stock_font(0), 0u);
    // From here on the handles name no font. The calls must answer zero or return quietly and not
    // look for a record that does not exist.
    EXPECT_EQ(host.font_info(0x300000).font, 0);
    host.font_ref(0x300000);
    host.font_unref(0x300000);
    host.delete_font(0x999);
    EXPECT_EQ(host.copy_font(0x999), 0u);
    host.free_surface(surface);
}

TEST_F(TwodHost, AFontInTheGameFolderOpensAndMeasures) {
    const char* sans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    if (std::FILE* f = std::fopen(sans, "rb")) {
        std::fclose(f);
    } else {
        GTEST_SKIP() << "no Liberation Sans on this machine";
    }
    // The file is put in the mounted folder as arial.ttf before the host asks for "Arial", so the
    // name leads to this file whether or not the machine has such a font.
    kv3test::write_file(dir / "arial.ttf", kv3test::read_file(sans));
    SdlTwodHost host(nullptr);
    ASSERT_TRUE(host.text().ttf_started());
    const std::uint32_t font = host.create_font(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, "Arial");
    ASSERT_NE(font, 0u);
    EXPECT_EQ(host.font_object_size(font), 60);
    const std::uint32_t dc = host.create_context(0);
    host.context_font(dc, font);
    std::int32_t w = 0, h = 0;
    // A length of -1 measures up to the terminating zero. This size is the reference for
    // text_extent below, which takes no length.
    EXPECT_EQ(host.text_extent_point(dc, "Korvash", -1, &w, &h), 1);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    host.delete_context(dc);
    // The 2D objects' measure (a menu row's hit test) takes the same size.
    std::int32_t ew = -1, eh = -1;
    // This call takes the font handle directly and needs no context, which has already been
    // deleted. Starting from -1 shows that both results are written.
    host.text_extent("Korvash", static_cast<std::int32_t>(font), &ew, &eh);
    EXPECT_EQ(ew, w);
    EXPECT_EQ(eh, h);
    // Font 0 means there is nothing to measure with, and both results become 0 instead of keeping
    // the size from the call before.
    host.text_extent("Korvash", 0, &ew, &eh);
    EXPECT_EQ(ew, 0);
    EXPECT_EQ(eh, 0);
    // Once deleted, the handle no longer names a font, so its object size drops from 60 to 0.
    host.delete_font(font);
    EXPECT_EQ(host.font_object_size(font), 0);
}

}  // namespace
