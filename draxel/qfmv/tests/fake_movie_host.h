/*
 * Gives tests a host whose behaviour is set through plain public fields. A test fills in the
 * movie, files, keys and screen size, runs the code, then reads calls or the captured sound and
 * format data. The overrides consult those fields at each call, so a test can change the play
 * position or the held keys between two steps. Time and position do not advance by themselves.
 */
#pragma once
// A movie host for tests: records the calls the scripts and the playback
// record make, in order, and serves one synthetic movie (a video stream whose
// frames decode to their own number, and optionally a sound stream) from
// memory, with a sound buffer whose play position the test sets.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "draxel/qfmv/host.h"

namespace qfmvtest {

// With the defaults the picture runs 30 / 15 = 2 seconds and the sound 88200 / 22050 = 4 seconds,
// so a test that wants them equally long sets frames to 60.
struct FakeMovie {
    std::int32_t width = 64;
    std::int32_t height = 48;
    std::uint32_t frames = 30;
    std::uint32_t rate = 15;
    std::uint32_t scale = 1;
    // The default exceeds the frame count, so frame 0 is the only key frame. Must stay above 0,
    // since find_sample divides by it.
    std::uint32_t key_every = 1000;  // frames between key frames
    // Passed on as the suggested buffer size in stream_info; sound_suggested does the same for the
    // sound stream.
    std::uint32_t suggested = 4096;
    // Affects only whether the sound stream opens; the path has to be in files as well.
    bool has_sound = false;
    std::uint32_t sound_rate = 22050;
    // Bytes per sound block: reported as block size and sample size, and multiplied by sound_rate
    // for the bytes per second.
    std::uint32_t block = 2;
    std::uint32_t sound_suggested = 22050;
    // Counted in blocks, so the default stands for 88200 * 2 = 176400 bytes.
    std::uint32_t sound_length = 22050 * 4;
    // The size stream_format reports for the video format; bytes beyond the header are zero.
    std::int32_t video_format_size = 40;
};

class FakeMovieHost : public qfmv::Host {
public:
    FakeMovieHost();
    ~FakeMovieHost() override;

    std::vector<std::string> calls;
    // Calls whose name begins with one of these are not recorded.
    std::set<std::string> quiet;
    std::string joined() const;
    // Empties only the record. The files, the keys, the play position and the last frame read
    // stay, so a test can look at one step alone.
    void clear() { calls.clear(); }

    // The answer of page_mode; the script tests use 0, 1 and 2 to reach the different drawing
    // paths.
    std::int32_t page = 0;
    // Both the screen and the back surface take their size from these, and their pitch is width *
    // 2, for example 1280 at a width of 640.
    std::int32_t width = 640, height = 480;
    // Scan codes that count as held. A key stays down until the test removes it, because
    // clear_keys is only recorded.
    std::set<std::int32_t> keys;
    std::set<std::string> files;  // paths file_status and stream_open know
    // Returned by time(). The script tests pass their times to start and step directly.
    double now = 0.0;
    FakeMovie movie;
    std::int32_t position = 0;  // the sound buffer's play position in bytes
    // A copy of the data given to create_sound_buffer, later overwritten in place by writes
    // through a lock.
    std::vector<std::uint8_t> sound_buffer;
    // The frame of the last video read that succeeded. The starting value lies outside any frame
    // range used in the tests, so a decode without a read stands out in the log.
    std::uint32_t last_video_read = 0xFFFFFFFF;
    // The output format of the latest decode, as raw bytes; a decode without an output header
    // leaves the earlier one.
    std::vector<std::uint8_t> last_out_format;

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    // 0x10030 is 65584 in decimal, the number the script tests expect in
    // set_target(65584,640,480,1280).
    std::int32_t target_surface() override { return 0x10030; }
    std::int32_t screen_width() override { return width; }
    std::int32_t screen_height() override { return height; }
    std::int32_t screen_pitch() override { return width * 2; }
    std::int32_t back_surface() override { return 0x10030; }
    std::int32_t back_pitch() override { return width * 2; }
    std::int32_t back_width() override { return width; }
    std::int32_t back_height() override { return height; }
    std::int32_t page_mode() override { return page; }
    void begin_draw() override;
    void end_draw() override;
    void begin_back() override;
    void end_back() override;
    void present(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override;
    std::int32_t grab_screen(std::int32_t value) override;
    void copy_to_screen(const qfmv::Rect* to, const qfmv::Rect* from) override;
    void copy_to_back(const qfmv::Rect* to, const qfmv::Rect* from) override;
    void draw_frame(std::int32_t image, std::int32_t value, const qfmv::Rect* to, const qfmv::Rect* from) override;
    void scene_begin() override;
    void scene_flush() override;
    void scene_end() override;
    void set_target(std::int32_t surface, std::int32_t w, std::int32_t h, std::int32_t pitch) override;
    void screen_size(std::int32_t* w, std::int32_t* h) override;
    void blit_image(std::int32_t image, std::int32_t x, std::int32_t y, std::int32_t value,
                    const qfmv::Rect* clip) override;
    void tint(std::uint16_t colour, const qfmv::Rect* area, double strength) override;
    void apply_overlay() override;
    void blur_pass(const qfmv::Rect* area, std::int32_t kind) override;
    std::int32_t load_image(const char* name) override;
    void free_image(std::int32_t image) override;
    void set_image_path(const char* path) override;
    void sound_group(const char* name) override;
    std::int32_t sound_state() override;
    void restore_sound_state(std::int32_t value) override;
    std::int32_t load_sound(const char* name) override;
    std::int32_t play_sound(std::int32_t sound, float level) override;
    void stop_sound(std::int32_t voice) override;
    void clear_keys() override;
    std::int32_t key_down(std::int32_t scan_code) override { return keys.count(scan_code) != 0 ? 1 : 0; }
    std::int32_t file_status(const char* path) override;
    double time() override { return now; }
    void avi_init() override;
    void avi_exit() override;
    std::int32_t stream_open(std::int32_t* stream, const char* path, std::int32_t type) override;
    std::int32_t stream_format(std::int32_t stream, void* format, std::int32_t* size) override;
    std::int32_t stream_length(std::int32_t stream) override;
    std::int32_t stream_info(std::int32_t stream, void* info, std::int32_t size) override;
    std::int32_t stream_read(std::int32_t stream, std::int32_t start, std::int32_t count, void* buffer,
                             std::int32_t size) override;
    std::int32_t find_sample(std::int32_t stream, std::int32_t position, std::int32_t flags) override;
    void stream_release(std::int32_t stream) override;
    std::int32_t codec_locate(std::int32_t type, std::int32_t handler, const void* input,
                              const qfmv::BitmapInfoHeader* output, std::int32_t mode) override;
    std::int32_t codec_message(std::int32_t codec, std::int32_t message, const void* p1, const void* p2) override;
    std::int32_t decompress(std::int32_t codec, std::int32_t flags, const qfmv::BitmapInfoHeader* input,
                            const void* data, const qfmv::BitmapInfoHeader* output, void* pixels) override;
    void codec_close(std::int32_t codec) override;
    // 16 bits a pixel fits the pitch of two bytes a pixel above and the 16-bit pixel that
    // decompress writes.
    std::uint16_t screen_bits() override { return 16; }
    std::int32_t stream_image(void* playback) override;
    std::int32_t create_sound_buffer(const void* format, const void* data, std::int32_t bytes) override;
    std::int32_t lock_sound_buffer(std::int32_t buffer, std::int32_t offset, std::int32_t bytes, void** part1,
                                   std::int32_t* bytes1, void** part2, std::int32_t* bytes2) override;
    void unlock_sound_buffer(std::int32_t buffer, void* part1, std::int32_t bytes1, void* part2,
                             std::int32_t bytes2) override;
    std::int32_t sound_position(std::int32_t buffer) override;
    void release_sound_buffer(std::int32_t buffer) override;

    void log(const std::string& line);
};

}  // namespace qfmvtest
