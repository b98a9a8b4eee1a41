// Images, movie objects and ripples: centred placing, pictures owned and
// shown, reading a primitive, the movie seam's frames and backdrop, and the
// ripple applied once per clip rectangle of its layer.

#include "draxel/qtwod/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "draxel/switches/switches.h"

namespace {

using qtwod_test::FakeHost;

TEST(ImageTest, ACentredImageIsStoredByItsCentreWithHalvesRoundedTowardZero) {
    FakeHost host;
    host.add_picture("five", 5, 3);
    struct Case {
        bool centred;
        std::int32_t x, y;
        std::int32_t stored_x, stored_y;
    };
    const Case cases[] = {
        {true, 10, 10, 8, 9},
        {true, -10, -10, -12, -11},  // toward zero, not down
        {false, 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        // A 5x3 picture has integer halves 2 and 1, so the first row stores 10 - 2 = 8 and 10 - 1
        // = 9, and the second stores -12 and -11. The accessors add the same halves back, so x()
        // and y() return the place that was asked for whether or not the image is centred.
        qtwod::Image image("five", c.x, c.y, c.centred);
        EXPECT_EQ(image.x_, c.stored_x);
        EXPECT_EQ(image.y_, c.stored_y);
        EXPECT_EQ(image.x(), c.x);
        EXPECT_EQ(image.y(), c.y);
        EXPECT_EQ(image.flags, 0x0Cu);
        EXPECT_EQ(image.owns_picture, 1);
    }
    // Without a picture the centre is the place.
    qtwod::Image empty(true);
    // With no picture there is no size to halve, so centring takes nothing off and x_ and x()
    // agree even though the image was built as centred.
    empty.move_to(10, 10);
    EXPECT_EQ(empty.x_, 10);
    EXPECT_EQ(empty.x(), 10);
}

TEST(ImageTest, LoadingAMissingNameReleasesTheOwnedPictureAndLeavesNone) {
    FakeHost host;
    qimg::Image* logo = host.add_picture("logo", 4, 4);
    qtwod::Image image("logo", 0, 0, false);
    // Loading by name takes one reference on the host's picture. The count drops to 0 below when
    // the failed load gives it back.
    EXPECT_EQ(host.refs[logo], 1);
    EXPECT_EQ(image.load_picture(nullptr), nullptr);  // changes nothing
    EXPECT_EQ(image.picture, logo);
    // Cleared by hand so that the 0x0C seen below can come only from the failed load. Losing a
    // picture changes what is on screen, so it marks both buffers for redrawing.
    image.flags = 0;
    EXPECT_EQ(image.load_picture("missing"), nullptr);
    EXPECT_EQ(host.refs[logo], 0);
    EXPECT_EQ(image.picture, nullptr);
    EXPECT_EQ(image.owns_picture, 0);
    EXPECT_EQ(image.flags, 0x0Cu);
    // Empties the host's call log, so the empty string expected below speaks for draw() and
    // fit_backdrop() alone.
    host.take();
    image.draw(0.0f);  // draws nothing without a picture
    image.fit_backdrop();
    EXPECT_EQ(host.take(), "");
    EXPECT_EQ(qtwod_test::rect_text(&image.backdrop_rect), "0,0,0,0");
}

TEST(ImageTest, AShownPictureIsNeverReleasedByTheImage) {
    FakeHost host;
    qimg::Image* shared = host.add_picture("shared", 6, 2);
    host.refs[shared] = 1;  // the owner's reference
    {
        // Single buffering holds only around the constructor. The image takes its dirty bits from
        // the mask in force when it is built, so it gets 0x04 and keeps it after the switch back,
        // which also restores the global setting for later tests.
        qtwod::set_double_buffered(false);
        qtwod::Image image(shared, 20, 30, true);
        qtwod::set_double_buffered(true);
        EXPECT_EQ(image.flags, 0x04u);  // the global mask at that time
        // The 6x2 picture has halves 3 and 1: 20 - 3 = 17 and 30 - 1 = 29. The backdrop rectangle
        // then runs from that corner by the full size, to 17 + 6 = 23 and 29 + 2 = 31.
        EXPECT_EQ(image.x_, 17);
        EXPECT_EQ(image.y_, 29);
        image.fit_backdrop();
        EXPECT_EQ(qtwod_test::rect_text(&image.backdrop_rect), "17,29,23,31");
        image.draw(0.0f);
        EXPECT_EQ(host.take(), "draw shared 17 29 0 whole; ");
        qtwod::Image other(false);
        other.load_picture("shared");
        EXPECT_EQ(host.refs[shared], 2);
        // Switching to a shown picture drops ownership without releasing the old reference. The
        // count stays at 2 until the explicit release below, and neither destructor lowers it
        // further, which is why 1 is left after the block.
        other.use_picture(shared);  // the loaded reference is the caller's to release
        EXPECT_EQ(other.owns_picture, 0);
        host.release_image(shared);
    }
    EXPECT_EQ(host.refs[shared], 1);
}

qrdr::Node* parse(const char* text) {
    // The stream is opened for reading, so the cast never leads to a write into the literal. The
    // length leaves out the terminating zero. The returned node outlives the closed stream and the
    // caller must free it with free_node.
    std::FILE* f = fmemopen(const_cast<char*>(text), std::char_traits<char>::length(text), "r");
    qrdr::Node* node = qrdr::read_text_file(f);
    std::fclose(f);
    return node;
}

TEST(ImageTest, ReadPrimitiveLoadsTheBitmapCentresAndPlacesFromTheOrigin) {
    FakeHost host;
    host.add_picture("knob", 10, 6);
    // A dialog keeps the global origin it finds when constructed. Setting the origin back to zero
    // right afterwards shows that the reads below use the dialog's own copy, and leaves nothing
    // behind for other tests.
    qtwod::set_dialog_origin({100, 50});
    const qtwod::Dialog dialog;
    qtwod::set_dialog_origin({0, 0});
    struct Case {
        const char* entry;
        const qtwod::Dialog* dialog;
        bool has_picture;
        std::int32_t centred, stored_x, stored_y;
    };
    // With the 10x6 picture the first row gives 100 + 20 - 5 = 115 and 50 + 30 - 3 = 77. Without
    // CENTER the halves stay in (120, 80), and without a dialog the origin drops out (15, 27). The
    // last row has no POSITION and keeps the preset place.
    const Case cases[] = {
        {"(BITMAP \"knob\") (CENTER 1) (POSITION (20 30))", &dialog, true, 1, 115, 77},
        {"(BITMAP \"knob\") (POSITION (20 30))", &dialog, true, 0, 120, 80},
        {"(BITMAP \"knob\") (CENTER 1) (POSITION (20 30))", nullptr, true, 1, 15, 27},
        {"(BITMAP \"nothing\") (CENTER 0)", nullptr, false, 0, 3, 4},
    };
    for (const Case& c : cases) {
        qrdr::Node* node = parse(c.entry);
        ASSERT_NE(node, nullptr);
        qtwod::Image image(false);
        // Preset to values that no POSITION in the table yields, so an entry without one can be
        // seen to leave the place alone.
        image.x_ = 3;
        image.y_ = 4;
        // A bitmap that cannot be found still counts as a successful read; the image just ends up
        // with no picture. Only the null node below is refused.
        EXPECT_TRUE(image.read_primitive(node, c.dialog)) << c.entry;
        EXPECT_EQ(image.picture != nullptr, c.has_picture) << c.entry;
        EXPECT_EQ(image.centred, c.centred) << c.entry;
        EXPECT_EQ(image.x_, c.stored_x) << c.entry;
        EXPECT_EQ(image.y_, c.stored_y) << c.entry;
        qrdr::free_node(node);
    }
    qtwod::Image image(false);
    EXPECT_FALSE(image.read_primitive(nullptr, &dialog));
}

// ---- Movies.

class FakeMovie : public qtwod::MovieStream {
public:
    FakeMovie(std::int32_t frames, std::int32_t fps) : frames_(frames), fps_(fps) {
        picture.width = 40;
        picture.height = 30;
    }
    std::int32_t frame_count() const override { return frames_; }
    std::int32_t rate() const override { return fps_; }
    std::int32_t width() const override { return 40; }
    std::int32_t height() const override { return 30; }
    // One picture serves for all frames and belongs to the movie, so the pointer is good only
    // while the movie lives. Frame numbers are checked through the host's call log, not through
    // this picture.
    qimg::Image* frame_picture() override { return &picture; }

    qimg::Image picture;

private:
    std::int32_t frames_, fps_;
};

// Stands in for the real opener. An unknown name gives null, a movie that failed to open, while
// "empty" opens properly but has no frames; the two take different paths in Movie2D.
std::unique_ptr<qtwod::MovieStream> open_fake(const char* name) {
    const std::string n(name);
    if (n == "loop15") return std::make_unique<FakeMovie>(15, 15);
    if (n == "empty") return std::make_unique<FakeMovie>(0, 15);
    return nullptr;
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override { qtwod::set_movie_opener(open_fake); }
    // The opener is global, so it is taken out again after each test.
    void TearDown() override { qtwod::set_movie_opener(nullptr); }
    FakeHost host;
};

TEST_F(MovieTest, AMovieOfFifteenFramesAtFifteenAFrameSecondLoopsAfterOneSecond) {
    qtwod::Movie2D movie;
    movie.open("loop15");
    ASSERT_NE(movie.movie, nullptr);
    std::string frames;
    for (int i = 0; i < 17; ++i) {
        // The frame comes from the time before this step is added. Tick 1 uses 0, tick 2 uses 1/16
        // (0.94, frame 0), tick 3 uses 2/16 (1.88, frame 1), and tick 17 uses 1.0, where 15 wraps
        // to 0. Sixteenths add up exactly in a float, so no rounding blurs the wrap.
        movie.tick(1.0f / 16);  // frame = truncate(15 x elapsed)
        for (const std::string& call : host.calls) {
            if (call.rfind("frame ", 0) == 0) frames += call.substr(6) + " ";
        }
        host.calls.clear();
    }
    EXPECT_EQ(frames, "0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 ");
}

TEST_F(MovieTest, AHiddenMovieKeepsItsTimeAndResumesFromTheSameFrame) {
    qtwod::Movie2D movie;
    movie.open("loop15");
    movie.tick(0.2f);
    movie.tick(0.2f);
    movie.hide();
    host.take();
    movie.tick(0.5f);
    movie.tick(0.5f);
    EXPECT_EQ(host.take(), "");
    EXPECT_FLOAT_EQ(movie.elapsed, 0.4f);
    movie.show(-1.0f);
    // Elapsed is still 0.4, as the two hidden ticks added nothing, and 15 x 0.4 gives frame 6. The
    // 0.1 passed here counts only from the next tick.
    movie.tick(0.1f);
    EXPECT_EQ(host.calls.front(), "frame 6");
}

TEST_F(MovieTest, TheBackdropRectangleStartsAtTheScreenAndIsCutToTheBackdrop) {
    qimg::Image* screen = host.add_picture("screen", 50, 200);
    qtwod::Movie2D movie;
    movie.move_to(-20, 10);
    movie.open("loop15");
    // The left edge is raised from -20 to 0, but the full width of 40 is still laid off from
    // there, so the right edge is 40 and not 20.
    EXPECT_EQ(qtwod_test::rect_text(&movie.backdrop_rect), "0,10,40,40");
    movie.set_backdrop(screen, nullptr);
    movie.move_to(30, 10);
    movie.fit_backdrop();
    // The right edge would be 30 + 40 = 70 and is cut to the backdrop's width of 50. The bottom,
    // 10 + 30 = 40, lies well inside its height of 200.
    EXPECT_EQ(qtwod_test::rect_text(&movie.backdrop_rect), "30,10,50,40");
    movie.set_key(0xF81F);
    EXPECT_EQ(movie.key, 0xF81F);
    EXPECT_TRUE(movie.movie->frame_picture()->flags & qimg::kImageColourKey);
    host.take();
    movie.draw(0.0f);
    // Order matters: the backdrop goes down first and the keyed frame over it, so the backdrop
    // shows through where the frame has the key colour. 63519 is 0xF81F in decimal.
    EXPECT_EQ(host.take(), "draw screen 30 10 0 30,10,50,40; draw surface 30 10 63519 whole; ");
}

TEST_F(MovieTest, AMissingMovieDrawsOnlyItsBackdrop) {
    qimg::Image* screen = host.add_picture("screen", 50, 50);
    qtwod::Movie2D movie;
    const std::string long_name(300, 'm');
    movie.open(long_name.c_str());
    EXPECT_EQ(std::string(movie.name), std::string(259, 'm'));
    EXPECT_EQ(movie.movie, nullptr);
    movie.set_key(5);
    // The key is kept only when there is a movie whose picture can carry it.
    EXPECT_EQ(movie.key, 0);
    movie.open(nullptr);
    EXPECT_STREQ(movie.name, "");
    const qtwod::Rect part{0, 0, 8, 8};
    movie.set_backdrop(screen, &part);
    movie.move_to(-4, 2);
    host.take();
    movie.tick(0.1f);
    EXPECT_EQ(host.take(), "draw screen 0 2 0 0,0,8,8; ");
    // A movie without frames asks for none.
    movie.open("empty");
    ASSERT_NE(movie.movie, nullptr);
    movie.tick(0.1f);
    for (const std::string& call : host.calls) EXPECT_NE(call.rfind("frame", 0), 0u) << call;
}

TEST_F(MovieTest, TimesBeyondAnyFrameShowTheFirstFrame) {
    qtwod::Movie2D movie;
    movie.open("loop15");
    // 15 x 1e30 does not fit a 32-bit integer, and converting such a float is undefined in C++, so
    // times like this and negative ones have to end at frame 0 without relying on the conversion.
    movie.elapsed = 1e30f;
    movie.tick(0.0f);
    movie.elapsed = -3.0f;
    movie.tick(0.0f);
    std::vector<std::string> frames;
    for (const std::string& call : host.calls) {
        if (call.rfind("frame", 0) == 0) frames.push_back(call);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"frame 0", "frame 0"}));
}

// ---- Ripples.

TEST(RippleTest, AppliesOncePerClipRectangleOfItsWeatherLayerOrOnceAlone) {
    FakeHost host;
    qtwod::Ripple ripple;
    ripple.set(40, 30, 5, 20, 3, 8, 0.5f);
    EXPECT_EQ(ripple.x(), 40);
    ripple.draw(0.0f);  // in no layer: once, with its own clip
    EXPECT_EQ(host.take(), "ripple 40 30 5 20 3 8 0.50 whole; ");

    const qtwod::Rect left{0, 0, 50, 60}, right{50, 0, 100, 60};
    qtwod::WeatherLayer weather;
    weather.add(&ripple);
    // Being in a weather layer replaces the ripple's own clip with the layer's, so a layer with no
    // rectangles suppresses the drawing altogether.
    ripple.draw(0.0f);  // no clip rectangles: nothing
    EXPECT_EQ(host.take(), "");
    weather.clips[0] = &left;
    weather.clips[1] = &right;
    ripple.draw(0.0f);
    EXPECT_EQ(host.take(), "ripple 40 30 5 20 3 8 0.50 0,0,50,60; ripple 40 30 5 20 3 8 0.50 50,0,100,60; ");
    // After drawing, the ripple's clip is what slot 0 holds, not the last rectangle applied. With
    // slot 0 empty it is null, as checked further down.
    EXPECT_EQ(ripple.clip, &left);
    // An empty slot is skipped and does not end the list, so slot 1 is still applied.
    weather.clips[0] = nullptr;
    ripple.draw(0.0f);
    EXPECT_EQ(host.take(), "ripple 40 30 5 20 3 8 0.50 50,0,100,60; ");
    EXPECT_EQ(ripple.clip, nullptr);
    // An object has a single next and owner, so it must leave this layer before the plain one can
    // take it.
    weather.remove(&ripple);

    qtwod::Layer plain;
    plain.add(&ripple);
    // A plain layer has no clip rectangles to offer, so nothing is drawn, unlike for a ripple in
    // no layer at all.
    ripple.draw(0.0f);
    EXPECT_EQ(host.take(), "");
    plain.remove(&ripple);
}

}  // namespace
