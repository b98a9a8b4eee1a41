// The game's movie host and the engine's movie operations: streams opened
// through the video service or from the imported copy, the codec calls, the
// frame drawn by its shape on a wide screen, the script players and the music
// paused around a movie.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qfmv/host.h"
#include "draxel/qfmv/script.h"
#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/screen.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/movies/movie_stream.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/music_output.h"
#include "platform/video_for_windows.h"
#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

using korv3::GameEngine;

// A clock that stands still until a test sets `ms`: `delay` returns at once and moves nothing, so
// no test really waits. Both readings come from the one field, so 1500 ms also reads as
// 1,500,000,000 ns.
class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return ms; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return ms * 1000000u; }
    std::uint64_t ms = 0;
};

// Finds a path when its exact text is in `paths`; no slashes or letter case are adjusted, so a
// test has to list the name just as the code under test asks for it.
class FakeFiles : public platform::Files {
public:
    bool exists(const char* path) override { return paths.count(path) != 0; }
    std::set<std::string> paths;
};

class FakeMusic : public platform::MusicOutput {
public:
    bool play(const std::string&) override { return true; }
    void stop() override {}
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void set_volume(std::uint32_t, std::uint32_t) override {}
    int pauses = 0;
    int resumes = 0;
};

// A video service serving 640 x 480 movies of 30 frames, each row of a
// decoded frame holding its row number; no sound streams.
class FakeVideo : public platform::VideoForWindows {
public:
    bool hello() override { return running; }
    // The path is noted before any refusal, so the size of `opened` counts attempts, failed ones
    // included. Handles run 1, 2, 3 and are not reused, which lets a test tell from a number which
    // open it belongs to; a refusal leaves 0.
    std::int32_t open(const std::string& path, std::uint32_t type, std::int32_t& handle) override {
        handle = 0;
        opened.push_back(path);
        if (!running || type != platform::kStreamTypeVideo) return platform::kAviErrFileOpen;
        handle = next++;
        return platform::kAviOk;
    }
    // Builds a 40-byte bitmap header: its own size, the width and the height as the first three
    // 32-bit values, then the bit depth at byte 14. The stored movie claims 24 bits, while
    // `decompress` below writes 16-bit pixels.
    std::int32_t format(std::int32_t, std::vector<std::uint8_t>& bytes) override {
        bytes.assign(40, 0);
        const std::int32_t v[3] = {40, width, 480};
        std::memcpy(bytes.data(), v, sizeof v);
        bytes[14] = 24;
        return 0;
    }
    std::int32_t info(std::int32_t, platform::AviStreamInfo& record) override {
        record = {};
        record.type = platform::kStreamTypeVideo;
        // Rate over scale is the frame rate: 15 / 1 gives 15 frames a second, so the 30 frames
        // last two seconds.
        record.rate = 15;
        record.scale = 1;
        record.length = 30;
        record.suggested_buffer_size = 1000;
        return 0;
    }
    std::int32_t length(std::int32_t) override { return 30; }
    std::int32_t read(std::int32_t, std::int32_t, std::int32_t, void*, std::int32_t) override {
        return running ? 0 : -1;
    }
    // Answers with the position asked for, as if every frame were a key frame, so a seek never has
    // to go back and decode earlier frames.
    std::int32_t find(std::int32_t, std::int32_t position, std::int32_t) override { return position; }
    std::int32_t decompress(std::int32_t handle, std::uint32_t, const void*, std::int32_t, void* pixels,
                            std::int32_t size) override {
        decoded.push_back(handle);
        last_size = size;
        auto* p = static_cast<std::uint16_t*>(pixels);
        // Rounds a row of 16-bit pixels up to 8 bytes; adding 6 is enough because `width * 2` is
        // even. 640 pixels: 1286 & ~7 = 1280, no padding. 641 pixels: 1288 & ~7 = 1288, six bytes
        // of padding.
        const std::int32_t pitch = (width * 2 + 6) & ~7;
        // Pixel `i` starts at byte `i * 2`, and dividing by the row's bytes gives its row: at 640
        // wide, pixel 3200 gives 6400 / 1280 = 5. A pixel on the screen thus tells which source
        // row it was drawn from.
        for (std::int32_t i = 0; i < size / 2; ++i) p[i] = static_cast<std::uint16_t>(i * 2 / pitch);
        return 0;
    }
    void release(std::int32_t handle) override { released.push_back(handle); }

    bool running = true;
    std::int32_t width = 640;
    std::int32_t next = 1;
    std::vector<std::string> opened;
    std::vector<std::int32_t> decoded;
    std::vector<std::int32_t> released;
    std::int32_t last_size = 0;
};

// Runs a real engine over the fakes, with a temporary folder as the one mounted and writable
// place. Mounts, call tables and the current engine are shared by the whole process, so each test
// sets them up and puts them back.
class FacadeMovies : public ::testing::Test {
protected:
    void SetUp() override {
        // An engine left over from another test would still own the current host and tables, so
        // the set-up stops here.
        ASSERT_EQ(korv3::current_engine, nullptr);
        saved_ = korv3::mount_list();
        korv3::Mounts m;
        m.write_folder = dir_.path().string();
        m.folders = {dir_.path().string()};
        korv3::set_mount_list(m);
        kv3test::write_file(dir_ / "video" / "intro.avi", "RIFF");
        // Gives the shape of a 30-frame 640 x 480 `intro` with picture in rows 79 to 400. The key
        // holds the size, so the same movie at another width does not match it.
        kv3test::write_file(dir_ / "movie-shapes.txt", "intro/30/640x480 0:79-400\n");
        korv3::unwire_call_tables();
        korv3::Platform record;
        record.clock = &clock_;
        record.files = &files_;
        record.music = &music_;
        record.video = &video_;
        engine_ = std::make_unique<GameEngine>(record, "KORV3.EXE");
        // A 16:9 canvas for 4:3 movies, so that a frame's shape matters when it is drawn.
        engine_->set_canvas(1920, 1080, 0, 0);
    }
    void TearDown() override {
        // The music is closed while the engine and the fake output still exist. The engine goes
        // next, before the tables are unwired and the old mounts return; a test that has already
        // reset it loses nothing by the second reset.
        qsnd::music_close();
        engine_.reset();
        korv3::unwire_call_tables();
        korv3::set_mount_list(saved_);
    }
    std::uint16_t at(std::int32_t x, std::int32_t y) const {
        return engine_->canvas()[static_cast<std::size_t>(y) * engine_->canvas_width() + static_cast<std::size_t>(x)];
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    FakeClock clock_;
    FakeFiles files_;
    FakeMusic music_;
    FakeVideo video_;
    // Declared after the fakes it holds pointers to, so it would be destroyed before them even
    // without `TearDown`.
    std::unique_ptr<GameEngine> engine_;
};

TEST_F(FacadeMovies, TheEngineInstallsItsHostAndTakesItAway) {
    qfmv::Host* h = qfmv::host();
    EXPECT_EQ(h->screen_width(), 1920);
    EXPECT_EQ(h->screen_height(), 1080);
    EXPECT_EQ(h->screen_pitch(), 3840);
    EXPECT_EQ(h->target_surface(), 0x10030);
    EXPECT_EQ(h->screen_bits(), 16);
    clock_.ms = 1500;
    // The expected value is multiplied in single precision on purpose: 1500.0f * 0.001f is about
    // 1.50000012, and a host that worked in double would return 1.5 and fail the comparison.
    EXPECT_DOUBLE_EQ(h->time(), static_cast<double>(1500.0f * 0.001f));
    // Once set, the test clock takes the place of the platform's clock, which still reads 1500
    // here.
    engine_->movie_test_clock = [] { return 250u; };
    EXPECT_DOUBLE_EQ(h->time(), static_cast<double>(250.0f * 0.001f));
    engine_.reset();
    // `h` is compared as an address and not used: removing the engine's host deletes it.
    EXPECT_NE(qfmv::host(), h);
}

// Rows 79 to 400 are 322 rows. Filling the width scales by 1920 / 640 = 3, so the band is 966 rows
// high, and (1080 - 966) / 2 = 57 rows stay black above and below: the picture covers rows 57 to
// 1022.
TEST_F(FacadeMovies, AMovieFrameIsDrawnByItsShapeOnAWideScreen) {
    qfmv::AviState avi;
    qfmv::avi_state_init(&avi, "./video\\intro.avi", true);
    ASSERT_EQ(avi.video_ready, 1);
    EXPECT_EQ(video_.opened.back(), (dir_ / "video" / "intro.avi").string()) << "slashes, \"./\" stripped, found";
    // Decoding comes before drawing, since it fills the pixels that are drawn. The result is the
    // frame to show next, so frame 0 gives 1.
    EXPECT_EQ(qfmv::avi_frame(&avi, 0), 1);
    qfmv::Host* h = qfmv::host();
    const qfmv::Rect screen{0, 0, 1920, 1080};
    h->draw_frame(h->stream_image(&avi), 0, nullptr, &screen);
    EXPECT_EQ(at(960, 56), 0) << "black above";
    EXPECT_EQ(at(0, 57), 79) << "the band 79-400, 966 rows high from row 57";
    EXPECT_EQ(at(1919, 1022), 400);
    EXPECT_EQ(at(960, 1023), 0);
    EXPECT_EQ(engine_->movie_frames_drawn, 1);
    EXPECT_EQ(engine_->movie_frame_count, 30);
    // Released by hand while the host that opened its streams is still installed.
    qfmv::avi_state_release(&avi);
}

// The codec calls carry no stream handle, so the host has to choose one: `codec_locate` makes the
// open stream with the largest handle current, and `decompress` works on that one until it is
// released.
TEST_F(FacadeMovies, ICLocateTakesTheLargestHandleAndDecompressNeedsSixteenBits) {
    qfmv::Host* h = qfmv::host();
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(h->stream_open(&a, "video/intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), 0);
    ASSERT_EQ(h->stream_open(&b, "video/intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), 0);
    EXPECT_NE(a, b) << "the same movie twice: two handles";
    qfmv::BitmapInfoHeader out;
    out.width = 640;
    // A negative height in a bitmap header means the rows run from the top down.
    out.height = -480;
    out.bit_count = 16;
    std::vector<std::uint16_t> pixels(640 * 480);
    EXPECT_EQ(h->decompress(1, 0, nullptr, nullptr, &out, pixels.data()), -1) << "no current stream";
    EXPECT_EQ(h->codec_locate(0, 0, nullptr, nullptr, 2), 1);
    EXPECT_EQ(h->decompress(1, 0, nullptr, nullptr, &out, pixels.data()), 0);
    EXPECT_EQ(video_.decoded.back(), 2) << "the larger handle's service stream";
    out.bit_count = 24;
    EXPECT_EQ(h->decompress(1, 0, nullptr, nullptr, &out, pixels.data()), -1);
    // Back to 16 bits, so that the next failure can come from nothing but the released stream.
    out.bit_count = 16;
    h->stream_release(b);
    EXPECT_EQ(h->decompress(1, 0, nullptr, nullptr, &out, pixels.data()), -1) << "released current";
    // The service's handle 2 was given back with `b`; handle 1 has to stay open for the checks on
    // `a`.
    EXPECT_EQ(video_.released, (std::vector<std::int32_t>{2}));
    std::int32_t size = 0;
    // With no buffer the call reports the size needed, 40 bytes here, as a caller asks before it
    // allocates.
    EXPECT_EQ(h->stream_format(a, nullptr, &size), 0) << "the other still works";
    EXPECT_EQ(size, 40);
    EXPECT_EQ(h->stream_length(a), 30);
    h->stream_release(a);
    // Invalid handles.
    EXPECT_EQ(h->stream_format(a, nullptr, &size), -1);
    // For an invalid handle the length is 0, where the other queries answer -1.
    EXPECT_EQ(h->stream_length(a), 0);
    platform::AviStreamInfo info{};
    EXPECT_EQ(h->stream_info(a, &info, sizeof info), -1);
    EXPECT_EQ(h->stream_read(a, 0, 1, nullptr, 0), -1);
    EXPECT_EQ(h->find_sample(a, 0, 0x14), -1);
    // Releasing a handle that was already given back has to pass quietly.
    h->stream_release(a);
}

// The same movie name is served from two sources: from the service while it runs, otherwise from
// the `.fmv` text and `.wav` sound beside the `.avi`. The caller's name and calls do not change.
TEST_F(FacadeMovies, AStoppedServiceGivesWayToTheImportedCopy) {
    qfmv::Host* h = qfmv::host();
    EXPECT_EQ(h->file_status("video\\intro.avi"), 0);
    EXPECT_EQ(h->file_status("video\\none.avi"), -1);
    video_.running = false;
    // Taken after the service is stopped; `open` on the fake would note even a refused path, so an
    // unchanged count shows that it was not called.
    const std::size_t asked = video_.opened.size();
    std::int32_t s = 0;
    EXPECT_EQ(h->stream_open(&s, "video\\intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), -1)
        << "no imported copy either";
    EXPECT_EQ(video_.opened.size(), asked) << "a service that does not start is not asked";
    EXPECT_EQ(s, 0);
    kv3test::write_file(dir_ / "video" / "intro.fmv",
                        "fmv 1\nvideo vids cvid 0 0 0 0 1 15 0 20 0 0 0 0 0 64 48\n"
                        "videof 28 00 00 00 40 00 00 00 30 00 00 00\n"
                        "audio auds - 0 0 0 0 1 8000 0 8 0 0 1 0 0 0 0\n"
                        "audiof 01 00 01 00 40 1f 00 00 40 1f 00 00 01 00 08 00\n");
    // The lengths are passed explicitly because the text contains zero bytes, at which a plain C
    // string would end. The four bytes after `data` are the chunk's size, lowest byte first: 4,
    // for `wxyz`.
    kv3test::write_file(dir_ / "video" / "intro.wav",
                        std::string("RIFF\0\0\0\0WAVE", 12) + "data" + std::string("\x04\0\0\0", 4) + "wxyz");
    EXPECT_EQ(h->file_status("video\\intro.avi"), 0);
    ASSERT_EQ(h->stream_open(&s, "video\\intro.avi", static_cast<std::int32_t>(platform::kStreamTypeAudio)), 0);
    platform::AviStreamInfo info{};
    EXPECT_EQ(h->stream_info(s, &info, sizeof info), 0);
    EXPECT_EQ(info.rate, 8000u);
    // The length is the one written in the `.fmv` text; the `.wav` holds four bytes of sound.
    EXPECT_EQ(h->stream_length(s), 8);
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(h->stream_read(s, 0, 4, bytes, 4), 0);
    EXPECT_EQ(std::string(bytes, bytes + 4), "wxyz");
    h->stream_release(s);
}

TEST_F(FacadeMovies, BlursRunOnTheCanvas) {
    qfmv::Host* h = qfmv::host();
    h->begin_draw();
    auto canvas = engine_->canvas_pixels();
    // Index 1920 * 2 + 2 is the pixel at x 2, y 2. Its value is 28 in the blue bits alone; one
    // pass leaves 14 there and 7 in the pixel to its left, so no carry into green can hide an
    // error.
    canvas[1920 * 2 + 2] = 0x001C;
    h->blur_pass(nullptr, 1);
    EXPECT_EQ(at(2, 2), 0x000E);
    EXPECT_EQ(at(1, 2), 0x0007);
    // Two frames: the first step returns true and the second, being the last, false. The time
    // stays 0.0, so it is the steps that are counted. `blur_finish` then drops the blur, and a
    // step without one is false.
    EXPECT_EQ(engine_->blur_create(2, 1), 0);
    EXPECT_TRUE(engine_->movie_blur_running());
    engine_->blur_start(0.0);
    EXPECT_TRUE(engine_->blur_step(0.0));
    EXPECT_FALSE(engine_->blur_step(0.0));
    engine_->blur_finish();
    EXPECT_FALSE(engine_->movie_blur_running());
    EXPECT_FALSE(engine_->blur_step(0.0)) << "none";
}

// The game states reach the movie operations through the engine's table
// (slots 251-261): the facade carries them out, nothing is reported.
TEST_F(FacadeMovies, TheTablesMovieSlotsReachTheFacade) {
    kv3test::write_file(dir_ / "fmv.qrd", "intro ((WAIT 1.0))\n");
    const std::string fmv = (dir_ / "fmv.qrd").string();
    // Calling through the base class takes the same virtual slots as the game states do, instead
    // of naming the facade's methods directly.
    korv3::Engine& table = *engine_;

    EXPECT_EQ(table.blur_create(1, 1), 0);
    EXPECT_TRUE(engine_->movie_blur_running());
    table.blur_start(0.0);
    EXPECT_FALSE(table.blur_step(0.0)) << "one frame";
    table.blur_finish();
    EXPECT_FALSE(engine_->movie_blur_running());

    const std::int32_t movie = table.movie_create();
    auto* player = engine_->object_for_handle<qfmv::Script>(static_cast<korv3::ObjectHandle>(movie));
    ASSERT_NE(player, nullptr);
    table.movie_set_window(movie, 0x55);
    EXPECT_EQ(player->window, 0x55);
    EXPECT_EQ(table.movie_load(movie, fmv.c_str(), "intro"), 1);
    EXPECT_EQ(table.movie_load(movie + 1, fmv.c_str(), "intro"), -1) << "no such player";
    // The clock is held at 0, so the one-second wait cannot run out and the step has to report a
    // running movie.
    engine_->movie_test_clock = [] { return 0u; };
    EXPECT_TRUE(table.movie_start(movie));
    EXPECT_EQ(table.movie_step(movie), 1);
    table.movie_stop(movie, true);
    EXPECT_EQ(table.movie_step(movie), 0) << "its actions discarded";
    table.movie_destroy(movie);
    EXPECT_EQ(engine_->object_for_handle<qfmv::Script>(static_cast<korv3::ObjectHandle>(movie)), nullptr);
    for (std::uint32_t slot = 251; slot <= 261; ++slot) {
        char label[24];
        // A slot's label holds its byte offset at four bytes a slot: 251 gives 0x3ec and 261 gives
        // 0x414. A count of 0 means that no call landed in the log of unported operations.
        std::snprintf(label, sizeof label, "engine.vt+0x%x", slot * 4);
        EXPECT_EQ(engine_->unported_log().counts().count(label), 0u) << label;
    }
}

// The canvas is overwritten after the grab, so getting white back proves that the still is a copy
// of the pixels and not a view of the canvas.
TEST_F(FacadeMovies, FadesLayTheirColourOverAStillOfTheScreen) {
    qfmv::Host* h = qfmv::host();
    auto canvas = engine_->canvas_pixels();
    std::fill(canvas.begin(), canvas.end(), std::uint16_t{0xFFFF});
    const std::int32_t still = h->grab_screen(1);
    ASSERT_NE(still, 0);
    std::fill(canvas.begin(), canvas.end(), std::uint16_t{0x1234});
    h->blit_image(still, 0, 0, 0, nullptr);
    EXPECT_EQ(at(5, 5), 0xFFFF) << "the still drawn back";
    h->tint(0x0000, nullptr, 0.5);
    h->apply_overlay();
    // White is 31, 63, 31 in its three channels; half of each, rounded down, is 15, 31, 15.
    // Halving the 16-bit value as a whole would mix bits of neighbouring channels.
    EXPECT_EQ(at(5, 5), (15u << 11) | (31u << 5) | 15u) << "half way to black, channel by channel";
    h->tint(0x0000, nullptr, 1.0);
    h->apply_overlay();
    EXPECT_EQ(at(5, 5), 0);
    h->free_image(still);
    // Freeing has to take the still out of the engine's picture table, or each fade would leave a
    // screen-sized picture behind.
    EXPECT_EQ(engine_->pictures().count(still), 0u);
}

// The fade is the facade's tint (slot 231) and fade (slot 238): in hardware
// mode the tint goes at once to the translucent screen quad and leaves the
// 16-bit screen alone.
TEST_F(FacadeMovies, InHardwareModeTheFadeIsTheScreenQuad) {
    qfmv::Host* h = qfmv::host();
    // The quad and the pending tint are globals that outlive a test, so they are cleared first and
    // the quad again at the end.
    qvid::reset_screen_quad();
    qvid::pending_tint() = qvid::PendingTint{};
    engine_->old_write32(korv3::kOldHardware3dSwitch, 1);
    auto canvas = engine_->canvas_pixels();
    std::fill(canvas.begin(), canvas.end(), std::uint16_t{0xFFFF});
    h->tint(0x0000, nullptr, 0.5);
    h->apply_overlay();
    EXPECT_EQ(at(5, 5), 0xFFFF);
    ASSERT_EQ(qvid::screen_quad().pending, 1);
    // The top byte is the alpha: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(qvid::screen_quad().vertices[0].diffuse >> 24, 127u);
    // Nothing may be left pending for the 16-bit screen, or `apply_overlay` would darken it as
    // well as the quad.
    EXPECT_FALSE(qvid::pending_tint().pending);
    EXPECT_EQ(engine_->unported_log().counts().count("engine.vt+0x39c"), 0u);
    qvid::reset_screen_quad();
}

TEST_F(FacadeMovies, AMovieWithoutAShapeIsMeasuredThroughTheServiceInEightByteRows) {
    // The shapes file knows `intro` at 640 x 480, so a width of 641 makes it a movie without a
    // shape. The odd width also needs row padding: 1282 bytes become 1288.
    video_.width = 641;
    engine_->measure_before_playing = true;
    qfmv::Host* h = qfmv::host();
    std::int32_t s = 0;
    ASSERT_EQ(h->stream_open(&s, "video/intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), 0);
    EXPECT_EQ(video_.last_size, 1288 * 480) << "rows of 641 pixels on 8-byte boundaries";
    // Measuring opens a service stream of its own; the one behind `s` is still open at this point.
    EXPECT_EQ(video_.released.size(), 1u) << "the measuring stream was released";
    h->stream_release(s);
    // The file is read once the engine is gone, when the measured shape must have been written at
    // the latest.
    engine_.reset();
    std::ifstream file(dir_ / "movie-shapes.txt");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("intro/30/641x480 "), std::string::npos) << text;
}

TEST_F(FacadeMovies, DialogVideosOpenAsMovieStreamsOfTheHost) {
    EXPECT_EQ(korv3::open_movie_stream("video/none.avi"), nullptr);
    auto stream = korv3::open_movie_stream("video/intro.avi");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->frame_count(), 30);
    EXPECT_EQ(stream->rate(), 15);
    EXPECT_EQ(stream->width(), 640);
    EXPECT_EQ(stream->height(), 480);
    // Decodes frame 3 and returns 4, the next to show. The picture lies over the record's own
    // pixels, so it has to be read after this call.
    EXPECT_EQ(korv3::movie_stream_frame(stream.get(), 3), 4);
    const qimg::Image* picture = stream->frame_picture();
    ASSERT_NE(picture, nullptr);
    // The picture's width is the decoder's padded row; 640 pixels need no padding, so it equals
    // the movie's width here.
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(picture->pixels)[640 * 5], 5) << "row 5 of the decoded frame";
    EXPECT_EQ(korv3::movie_stream_frame(nullptr, 3), 0);
}

// An empty state: the music check compares states by address, so two objects of this type are
// enough to stand for a change.
class Still : public qgame::State {};

// A movie step that leaves the movie running tells the run's wait when its
// next change is due (a wait's end here), the time now and whether the step
// presented a frame; an ended movie asks for no wait.
TEST_F(FacadeMovies, AMovieStepTellsTheWaitWhenItsNextChangeIsDue) {
    kv3test::write_file(dir_ / "fmv.qrd", "intro ((WAIT 1.0))\n");
    const std::string fmv = (dir_ / "fmv.qrd").string();
    struct Wait {
        double next_s, now_s;
        bool presented;
    };
    std::vector<Wait> waits;
    // Both this callback and the clock below refer to locals of the test, so the movie must not be
    // stepped once the test's body has ended.
    engine_->movie_wait = [&waits](double next_s, double now_s, bool presented) {
        waits.push_back({next_s, now_s, presented});
    };
    const std::int32_t movie = engine_->movie_create();
    ASSERT_EQ(engine_->movie_load(movie, fmv.c_str(), "intro"), 1);
    std::uint32_t ms = 500;
    engine_->movie_test_clock = [&ms] { return ms; };
    EXPECT_TRUE(engine_->movie_start(movie));
    ms = 750;
    EXPECT_EQ(engine_->movie_step(movie), 1);
    ASSERT_EQ(waits.size(), 1u);
    // Started at 0.5 s, a wait of 1.0 s ends at 1.5 s; the step at 0.75 s reports that end, not
    // the 0.75 s still to go.
    EXPECT_NEAR(waits[0].next_s, 1.5, 1e-6) << "the wait's end on the movie's clock";
    EXPECT_NEAR(waits[0].now_s, 0.75, 1e-6);
    EXPECT_FALSE(waits[0].presented);
    ms = 2000;
    EXPECT_EQ(engine_->movie_step(movie), 1) << "ended; true once more";
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_LT(waits[1].next_s, 0.0) << "nothing runs";
    EXPECT_TRUE(waits[1].presented) << "the wait's end presents the screen";
    EXPECT_EQ(engine_->movie_step(movie), 0);
    // The step that returns 0 takes the other path in `movie_step`, which ends the movie and skips
    // the wait.
    EXPECT_EQ(waits.size(), 2u);
    engine_->movie_destroy(movie);
}

TEST_F(FacadeMovies, MusicPausedByAMovieResumesNextFrameOnlyIfTheStateStayed) {
    // The one track the music player can find; `music_play(2, 5)` below needs it.
    files_.paths = {"music/track02.wav"};
    ASSERT_TRUE(qsnd::music_open({}));
    qgame::App app;
    qgame::App::set_instance(&app);
    Still first, second;
    app.apply_state_command(qgame::StateCommand{qgame::StateCommand::kPush, &first, 0}, nullptr);
    ASSERT_EQ(app.current_state(), &first);
    kv3test::write_file(dir_ / "fmv.qrd", "intro ((WAIT 1.0))\n");
    const std::string fmv = (dir_ / "fmv.qrd").string();

    // The round without a change has to come first, because the replaced state is not put back
    // afterwards.
    for (const bool change_state : {false, true}) {
        ASSERT_TRUE(qsnd::music_play(2, 5));
        const std::int32_t movie = engine_->movie_create();
        const std::int32_t other = engine_->movie_create();
        EXPECT_EQ(engine_->movie_load(movie, fmv.c_str(), "intro"), 1);
        EXPECT_EQ(engine_->movie_load(other, fmv.c_str(), "intro"), 1);
        EXPECT_EQ(engine_->movie_load(-5, fmv.c_str(), "intro"), -1);
        engine_->movie_test_clock = [] { return 0u; };
        EXPECT_TRUE(engine_->movie_start(movie));
        // Play mode 5 is at least 2, so starting the movie pauses the music, notes the movie's
        // handle and keeps the 5 for resuming. The second movie finds a handle already noted and
        // leaves it alone.
        EXPECT_EQ(engine_->movie_paused_music(), movie);
        EXPECT_EQ(qsnd::cd_state().play_mode, 1);
        EXPECT_TRUE(engine_->movie_start(other));
        EXPECT_EQ(engine_->movie_paused_music(), movie) << "already paused by another movie";
        EXPECT_EQ(engine_->movie_step(movie), 1);
        engine_->movie_test_clock = [] { return 2000u; };
        EXPECT_EQ(engine_->movie_step(other), 1);
        engine_->movie_destroy(other);
        EXPECT_EQ(engine_->movie_paused_music(), movie) << "the other movie's end changes nothing";
        EXPECT_EQ(engine_->movie_step(movie), 1) << "ended; true once more";
        // This step ends the movie: the handle is cleared and the current state, `first`, is
        // remembered. The music stays paused until `movie_music_check` runs.
        EXPECT_EQ(engine_->movie_step(movie), 0);
        EXPECT_EQ(engine_->movie_paused_music(), 0);
        if (change_state)
            app.apply_state_command(qgame::StateCommand{qgame::StateCommand::kReplace, &second, 0}, nullptr);
        engine_->movie_music_check();
        // With `first` still on top the music returns to mode 5; with `second` there it stays
        // paused at 1, so the new state can choose its own music.
        EXPECT_EQ(qsnd::cd_state().play_mode, change_state ? 1 : 5) << change_state;
        engine_->movie_destroy(movie);
        EXPECT_EQ(engine_->movie_step(movie), 0) << "invalid handle";
        qsnd::music_stop();
    }
    // `app` is a local, so the global pointer to it is cleared before it goes out of scope;
    // `TearDown` runs after that.
    qgame::App::set_instance(nullptr);
}

}  // namespace
