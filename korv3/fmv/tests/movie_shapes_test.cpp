/*
 * Checks the path a movie's shape takes: the key is built, frames are scanned for bright rows and
 * cell brightness, the scans become segments, and the store looks them up, saves them and reads
 * them back. The parsing, scanning and segment tests call free functions on tables and small
 * synthetic frames. The store tests run against a file in a temporary folder, with a fake movie
 * standing in for the decoder. Where a measurement runs on its own thread, the tests follow it
 * through an atomic counter and measuring(), so the order of open, lookup and release matters
 * there.
 */
#include "korv3/fmv/movie_shapes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "testing/testing.h"

namespace {

using korv3::MovieFrameScan;
using korv3::MovieShapeSegment;
using korv3::MovieShapeStore;

// Only the last extension is dropped, so "My Intro.v2.avi" keeps its ".v2", and both kinds of
// slash end a folder. A negative height gives the same key as a positive one. A path that ends in
// a slash leaves an empty name but still yields a key, "/5/8x6".
TEST(MovieShapeKey, FromThePathTheCountAndTheSize) {
    struct Case {
        const char* path;
        std::uint32_t frames;
        std::int32_t w, h;
        const char* key;
    } cases[] = {
        {"C:\\Game\\FMV\\C1.AVI", 870, 640, 480, "c1/870/640x480"},
        {"movies/My Intro.v2.avi", 12, 320, -240, "my_intro.v2/12/320x240"},
        {"fmv/", 5, 8, 6, "/5/8x6"},
        {"noext", 1, 2, 2, "noext/1/2x2"},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::movie_shape_key(c.path, c.frames, c.w, c.h), c.key);
}

// The accepted lines show that spaces and tabs may surround and separate the parts. The rejected
// ones fix the rules: at least one segment, the first at frame 0, later starts strictly rising,
// top not above bottom, rows up to 32767, "whole" in lower case and no signs. Ten digits are
// refused even when their value is 0.
TEST(MovieShapeParse, AcceptedAndRejectedLines) {
    struct Case {
        const char* line;
        bool ok;
        const char* text;  // the segments written back
    } cases[] = {
        {"intro/2737/640x480 0:79-400", true, " 0:79-400"},
        {"c4win/1083/640x480 0:98-378 1022:whole", true, " 0:98-378 1022:whole"},
        {"  k\t0:whole   5:1-2 ", true, " 0:whole 5:1-2"},
        {"k 0:0-32767", true, " 0:0-32767"},
        {"k 5:whole", false, ""},
        {"k 0:whole 0:whole", false, ""},
        {"k 0:whole 9:whole 4:whole", false, ""},
        {"k 0:10-9", false, ""},
        {"k 0:1-32768", false, ""},
        {"k 0000000000:whole", false, ""},
        {"k 0:1234567890-1234567891", false, ""},
        {"k 0whole", false, ""},
        {"k 0:", false, ""},
        {"k 0:5", false, ""},
        {"k 0:Whole", false, ""},
        {"k :whole", false, ""},
        {"k 0:-5", false, ""},
        {"k 0:+1-5", false, ""},
        {"k", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string key;
        std::vector<MovieShapeSegment> segments;
        // The pointer difference is the case's index, which gives each seed its own name. It
        // depends on c being a reference into cases; with a copy the subtraction would be
        // meaningless.
        kv3test::save_seed("fuzz_movie_shape_parse", std::to_string(&c - cases), c.line);
        EXPECT_EQ(korv3::movie_shape_parse(c.line, key, segments), c.ok) << c.line;
        // A rejected line is judged by the return value alone; what it leaves in key and segments
        // is not checked.
        if (c.ok) {
            EXPECT_EQ(korv3::movie_shape_text(segments), c.text) << c.line;
        }
    }
}

TEST(MovieShapeParse, TheBuiltInLinesAllParse) {
    // A built-in line that is added or removed has to change this count too.
    ASSERT_EQ(korv3::movie_shapes_builtin().size(), 19u);
    for (const char* line : korv3::movie_shapes_builtin()) {
        std::string key;
        std::vector<MovieShapeSegment> segments;
        EXPECT_TRUE(korv3::movie_shape_parse(line, key, segments)) << line;
    }
}

// A 16 x 12 frame of 565 pixels whose rows top..bottom are grey `level`.
std::vector<std::uint16_t> band_frame(int top, int bottom, int level = 200, int w = 16, int h = 12) {
    // Zero is black in 5-6-5, so the rows outside the band stay dark.
    std::vector<std::uint16_t> px(static_cast<std::size_t>(w * h), 0);
    // Level 200 becomes 25 in the five-bit channels and 50 in the six-bit one, packed as 0xCE59.
    const std::uint16_t grey =
        static_cast<std::uint16_t>((level >> 3) << 11 | (level >> 2) << 5 | level >> 3);
    // Both ends are included, and a bottom above the top, as in band_frame(0, -1), paints nothing.
    // The limit on y keeps a band that is too tall inside the buffer; a negative top is not
    // caught.
    for (int y = top; y <= bottom && y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y * w + x)] = grey;
    return px;
}

TEST(MovieFrameScan, BrightRowsAndCells) {
    const auto px = band_frame(3, 7);
    // The pitch is in bytes: 16 pixels of 2 bytes make 32.
    const MovieFrameScan s = korv3::movie_frame_scan(px.data(), 16, 12, 32, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(s.first_bright_row, 3);
    EXPECT_EQ(s.last_bright_row, 7);
    // Bands of 2 rows: band 0 dark, band 1 half bright (row 3 of rows 2-3), band 2 bright.
    EXPECT_EQ(s.cells[0], 0);
    // The five-bit 25 expands to 206 and the six-bit 50 to 203. The weights add up to 256, so the
    // shift by 8 divides them out and grey is 204; the half-bright band 1 is then 102.
    const int grey = (77 * 206 + 150 * 203 + 29 * 206) >> 8;  // 200 through 5-6-5 and back
    EXPECT_EQ(s.cells[8], grey / 2);
    EXPECT_EQ(s.cells[16], grey);
    // The last cell belongs to band 5, rows 10-11, which lie below the lit rows.
    EXPECT_EQ(s.cells[47], 0);

    const auto dark = band_frame(0, -1);
    const MovieFrameScan d = korv3::movie_frame_scan(dark.data(), 16, 12, 32, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(d.first_bright_row, -1);
    EXPECT_EQ(d.last_bright_row, -1);
    // Too small for the grid: no cells; no pixels: nothing.
    const auto lit = band_frame(0, 11);
    // A width of 4 cannot fill 8 columns, nor 3 rows 6 bands. The pitch stays at 32 because the
    // buffer is still 16 pixels wide, so the scan covers its top left corner.
    const MovieFrameScan tiny = korv3::movie_frame_scan(lit.data(), 4, 3, 32, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(tiny.cells[0], 0);
    EXPECT_EQ(tiny.first_bright_row, 0) << "a bright row still counts";
    EXPECT_EQ(korv3::movie_frame_scan(nullptr, 16, 12, 32, 0xF800, 0x07E0, 0x001F).first_bright_row, -1);
}

// Builds a scan without pixels. All 48 cells get one level, so that neighbouring scenes can be set
// clearly apart, such as 60 against 200.
MovieFrameScan scan_of(int top, int bottom, std::uint8_t cell = 0) {
    MovieFrameScan s;
    s.first_bright_row = static_cast<std::int16_t>(top);
    s.last_bright_row = static_cast<std::int16_t>(bottom);
    for (auto& c : s.cells) c = cell;
    return s;
}

// The default rate of 15 makes 30 frames the shortest band scene that is kept as a band.
std::string shape_of(const std::vector<MovieFrameScan>& scans, int h = 480, double rate = 15) {
    return korv3::movie_shape_text(korv3::movie_shape_from_scans(scans, h, rate));
}

std::vector<MovieFrameScan> repeat(const MovieFrameScan& s, int n) {
    return std::vector<MovieFrameScan>(static_cast<std::size_t>(n), s);
}

// A frame's number is its position in the joined list, so a part starts at the summed lengths of
// those before it. These sums are the segment starts the tests expect.
std::vector<MovieFrameScan> join(std::initializer_list<std::vector<MovieFrameScan>> parts) {
    std::vector<MovieFrameScan> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MovieShapeFromScans, TheShapeCases) {
    const auto band = scan_of(79, 400, 60);
    const auto whole = scan_of(0, 479, 200);
    const auto dark = scan_of(-1, -1, 0);
    EXPECT_EQ(shape_of(repeat(band, 100)), " 0:79-400");
    // Without a bright row there is no band to measure, so a wholly dark movie is shown whole, as
    // is one without frames.
    EXPECT_EQ(shape_of(repeat(dark, 50)), " 0:whole");
    EXPECT_EQ(shape_of({}), " 0:whole");
    // A band then the whole frame from a later scene on.
    EXPECT_EQ(shape_of(join({repeat(scan_of(98, 378, 60), 1022), repeat(whole, 61)})),
              " 0:98-378 1022:whole");
    // A band scene shorter than twice the frame rate between whole scenes:
    // shown whole, the three merged.
    EXPECT_EQ(shape_of(join({repeat(whole, 40), repeat(band, 29), repeat(whole, 40)})), " 0:whole");
    // One frame more than above reaches the limit of 30, so the band keeps its own segment; the
    // last one starts at 40 + 30 = 70.
    EXPECT_EQ(shape_of(join({repeat(whole, 40), repeat(band, 30), repeat(whole, 40)})),
              " 0:whole 40:79-400 70:whole");
    // Band scenes widen one band while the union stays a band; a dark scene
    // between them does not cut it.
    EXPECT_EQ(shape_of(join(
                  {repeat(scan_of(100, 300, 60), 40), repeat(dark, 10), repeat(scan_of(90, 310, 10), 40)})),
              " 0:90-310");
    // A union taller than 7/8 of the frame starts a new segment.
    EXPECT_EQ(shape_of(join({repeat(scan_of(10, 200, 60), 40), repeat(scan_of(300, 465, 10), 40)})),
              " 0:10-200 40:300-465");
    // The first segment starts at frame 0 whatever its scene's first frame.
    EXPECT_EQ(shape_of(join({repeat(dark, 10), repeat(band, 40)})), " 0:79-400");
    // Whole by the edges: a top above row 8 or a bottom below H - 9.
    EXPECT_EQ(shape_of(repeat(scan_of(7, 300, 60), 40)), " 0:whole");
    // Rows 8 and 471 pass the edge rule, so the height alone decides: 464 rows exceed 420, which
    // is 7/8 of 480.
    EXPECT_EQ(shape_of(repeat(scan_of(8, 471, 60), 40)), " 0:whole") << "taller than 7/8";
    // Rows 8 to 426 are 419 rows, just within the 420.
    EXPECT_EQ(shape_of(repeat(scan_of(8, 426, 60), 40)), " 0:8-426");
    // Short bands at the end count to the scan's end; at least 2 frames.
    EXPECT_EQ(shape_of(repeat(band, 1), 480, 0.5), " 0:whole");
    // Twice the rate of 0.5 would be a single frame; the minimum of 2 is what separates this case
    // from the one above.
    EXPECT_EQ(shape_of(repeat(band, 2), 480, 0.5), " 0:79-400");
}

// A scan callback over a list of frames, counting how often it asks to go on.
struct FakeMovie {
    std::vector<MovieFrameScan> scans;
    // Atomic because the measuring thread raises it while the test thread polls it.
    std::atomic<int> asked{0};
    bool fail = false;
    // The callback holds a pointer to this object, so the movie must outlive the measurement.
    // Tests that open without waiting therefore declare the movie before the store, whose
    // destructor runs first.
    korv3::MovieScanCallback callback() {
        return [this](const std::function<bool()>& go_on, std::vector<MovieFrameScan>& out, std::int32_t& w,
                      std::int32_t& h) {
            for (const MovieFrameScan& s : scans) {
                // Counted before asking, so a value of 1 tells the test that the thread has come
                // to its first question and has delivered no frame yet.
                ++asked;
                if (!go_on()) return false;
                out.push_back(s);
            }
            w = 640;
            h = 480;
            // Failing only after all the scans are filled in checks that the result counts, not
            // whether frames arrived.
            return !fail;
        };
    }
};

class ShapeStore : public ::testing::Test {
protected:
    std::string path() const { return (dir_ / "movie-shapes.txt").string(); }
    kv3test::TempDir dir_;
};

TEST_F(ShapeStore, RowsForFrameOfTheBuiltInShapes) {
    MovieShapeStore store(path());
    struct Case {
        const char* key;
        std::int32_t frame;
        bool band;
        std::int32_t top, bottom;
    } cases[] = {
        {"intro/2737/640x480", 0, true, 79, 400},    {"intro/2737/640x480", 2736, true, 79, 400},
        {"c4win/1083/640x480", 1021, true, 98, 378}, {"c4win/1083/640x480", 1022, false, 0, 0},
        {"c1/870/640x480", 5, false, 0, 0},          {"unknown/1/2x2", 0, false, 0, 0},
        {"intro/2737/640x480", -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A new playback for each case, since the store keeps state in it from one lookup to the
        // next.
        korv3::MovieShapePlayback playback;
        // No band in the table has a row -7, so a lookup that returns true without setting the
        // rows is noticed.
        std::int32_t top = -7, bottom = -7;
        EXPECT_EQ(store.rows_for_frame(c.key, playback, c.frame, top, bottom), c.band)
            << c.key << " " << c.frame;
        if (c.band) {
            EXPECT_EQ(top, c.top);
            EXPECT_EQ(bottom, c.bottom);
        }
    }
}

// The replaced line ends in CR LF, which must not spoil its last number. The "broken" line fails
// because its first segment starts at 5, and the line after it must still be read.
TEST_F(ShapeStore, FileLinesReplaceBuiltInOnesAndBadLinesAreSkipped) {
    kv3test::write_file(path(),
                        "# comment\n\nintro/2737/640x480 0:10-300\r\nbroken 5:whole\nnew/3/8x6 0:1-4\n");
    MovieShapeStore store(path());
    korv3::MovieShape shape;
    ASSERT_TRUE(store.shape("intro/2737/640x480", shape));
    EXPECT_EQ(korv3::movie_shape_text(shape.segments), " 0:10-300");
    EXPECT_TRUE(store.shape("new/3/8x6", shape));
    EXPECT_FALSE(store.shape("broken", shape));
}

TEST_F(ShapeStore, WaitingOpenMeasuresWritesAndLogs) {
    FakeMovie movie;
    // 40 frames at rate 15 are more than the 30 a band needs.
    movie.scans = repeat(scan_of(79, 400, 60), 40);
    MovieShapeStore store(path());
    testing::internal::CaptureStdout();
    // No release() follows, yet the call returns: a waiting measurement is not held back by the
    // video just opened.
    store.open("m/40/640x480", 15, movie.callback(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: movie m/40/640x480 measured: 0:79-400\n");
    EXPECT_EQ(kv3test::read_file(path()),
              "# The movies' shapes on a wide screen, measured once each (docs/fmv.md section 8).\n"
              "m/40/640x480 0:79-400\n");
    korv3::MovieShape shape;
    ASSERT_TRUE(store.shape("m/40/640x480", shape));
    EXPECT_EQ(shape.known, 1);
    // A second store reads it back; a second save appends without a header.
    store.save("n/1/2x2", shape.segments);
    MovieShapeStore again(path());
    EXPECT_TRUE(again.shape("m/40/640x480", shape));
    EXPECT_TRUE(again.shape("n/1/2x2", shape));
}

TEST_F(ShapeStore, BackgroundMeasuringWaitsForNoVideoAndOnlyOneRuns) {
    FakeMovie first, second;
    first.scans = repeat(scan_of(79, 400, 60), 40);
    second.scans = first.scans;
    MovieShapeStore store(path());
    testing::internal::CaptureStdout();
    store.open("a/40/640x480", 15, first.callback(), false);
    store.open("b/40/640x480", 15, second.callback(), false);  // measuring: not started
    // Two videos open: the thread waits before its first frame.
    while (first.asked.load() == 0) std::this_thread::yield();
    korv3::MovieShape shape;
    ASSERT_TRUE(store.shape("a/40/640x480", shape));
    EXPECT_EQ(shape.known, 0) << "a placeholder while measured";
    EXPECT_TRUE(store.measuring());
    std::int32_t top = 0, bottom = 0;
    korv3::MovieShapePlayback playback;
    // This lookup also marks the playback as begun before the shape was known, which the check on
    // frame 5 below relies on.
    EXPECT_FALSE(store.rows_for_frame("a/40/640x480", playback, 0, top, bottom)) << "the lookup stays free";
    // Both opens count as open videos, though only the first started a measurement, so it takes
    // two releases to let the thread go on.
    store.release();
    store.release();
    store.release();  // never below 0
    while (store.measuring()) std::this_thread::yield();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(store.shape("b/40/640x480", shape)) << "measured at a later open";
    ASSERT_TRUE(store.shape("a/40/640x480", shape));
    EXPECT_EQ(shape.known, 1);
    // The shape known since the playback began applies only from its next
    // segment; a later playback sees it at once.
    EXPECT_FALSE(store.rows_for_frame("a/40/640x480", playback, 5, top, bottom));
    korv3::MovieShapePlayback fresh;
    EXPECT_TRUE(store.rows_for_frame("a/40/640x480", fresh, 5, top, bottom));
}

TEST_F(ShapeStore, ANewSegmentDuringAPlaybackThatStartedUnmeasured) {
    kv3test::write_file(path(), "");
    MovieShapeStore store(path());
    korv3::MovieShapePlayback playback;
    std::int32_t top = 0, bottom = 0;
    EXPECT_FALSE(store.rows_for_frame("p/100/640x480", playback, 0, top, bottom));
    FakeMovie movie;
    // Measures as 0:whole 50:79-400. Frame 10 lies in the segment the playback began in, frame 60
    // in the next one, where the new shape may take effect.
    movie.scans = join({repeat(scan_of(0, 479, 200), 50), repeat(scan_of(79, 400, 60), 50)});
    testing::internal::CaptureStdout();
    store.open("p/100/640x480", 15, movie.callback(), true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(store.rows_for_frame("p/100/640x480", playback, 10, top, bottom))
        << "the segment of the start";
    EXPECT_TRUE(store.rows_for_frame("p/100/640x480", playback, 60, top, bottom));
    EXPECT_EQ(top, 79);
}

TEST_F(ShapeStore, FailedOrStoppedMeasurementsLeaveNothing) {
    FakeMovie movie;
    movie.scans = repeat(scan_of(79, 400, 60), 5);
    movie.fail = true;
    {
        MovieShapeStore store(path());
        testing::internal::CaptureStdout();
        store.open("f/5/640x480", 15, movie.callback(), true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        korv3::MovieShape shape;
        EXPECT_FALSE(store.shape("f/5/640x480", shape)) << "measured again at the next open";
        EXPECT_FALSE(store.measuring());
    }
    {
        // Destroyed while the thread waits for the open video: it stops unwritten.
        movie.fail = false;
        // The inner block ends the store's life while the movie still exists, so the callback
        // stays valid until the destructor has stopped the thread.
        MovieShapeStore store(path());
        store.open("f/5/640x480", 15, movie.callback(), false);
        while (movie.asked.load() < 2) std::this_thread::yield();
    }
    // Both stores used this path, so a missing file shows that neither measurement was written and
    // that loading does not create it.
    EXPECT_FALSE(std::ifstream(path()).good());
}

TEST_F(ShapeStore, AThreadThatCannotStartClearsItsPlaceholderAndIsToldOnce) {
    // This starter refuses every thread and never runs the body, so the movie is not scanned at
    // all.
    MovieShapeStore store(path(), [](std::function<void()>, std::thread&) { return false; });
    FakeMovie movie;
    movie.scans = repeat(scan_of(79, 400, 60), 5);
    testing::internal::CaptureStdout();
    store.open("t/5/640x480", 15, movie.callback(), false);
    // With wait set, the call has to return even though no measurement will ever finish, and the
    // message must not be repeated.
    store.open("t/5/640x480", 15, movie.callback(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: the movie shapes could not be measured: no thread could be started\n");
    korv3::MovieShape shape;
    EXPECT_FALSE(store.shape("t/5/640x480", shape));
    EXPECT_FALSE(store.measuring());
}

}  // namespace
