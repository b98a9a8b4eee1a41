/*
 * Answers the movie host interface from memory and writes many of the calls down as lines of text,
 * so a test can compare a whole sequence with one string. Opening a stream hands out a fixed
 * handle, which the format, length, info and read calls use to choose between the picture and
 * sound halves of the movie. A successful video read stores its frame number, and the next decode
 * puts that number in the log and the first pixel, so a read has to come before its decode. Sound
 * data is kept in a vector that locking exposes directly.
 */
#include "fake_movie_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/video_for_windows.h"

namespace qfmvtest {

namespace {

// Handles start at 1 because stream_open leaves 0 in the caller's variable when it fails.
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kAudio = 2;

// A null rectangle becomes the word null, which keeps it apart from an all-zero one, printed as
// 0,0,0,0.
std::string rect_text(const qfmv::Rect* r) {
    if (r == nullptr) return "null";
    return std::to_string(r->x) + "," + std::to_string(r->y) + "," + std::to_string(r->width) + "," +
           std::to_string(r->height);
}

}  // namespace

FakeMovieHost::FakeMovieHost() = default;
FakeMovieHost::~FakeMovieHost() = default;

void FakeMovieHost::log(const std::string& line) {
    // Searching with rfind at position 0 makes this a prefix test: the entry read_ drops both
    // read_video(...) and read_sound(...). The filter runs as a call arrives, so changing quiet
    // later does not alter lines already kept.
    for (const std::string& q : quiet)
        if (line.rfind(q, 0) == 0) return;
    calls.push_back(line);
}

std::string FakeMovieHost::joined() const {
    std::string out;
    // The space is added only once out holds text, so the result has no leading space and an empty
    // record gives an empty string.
    for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
}

std::int64_t FakeMovieHost::unported(const char* name, qgame::UnportedArgs) {
    // The label goes into the same record as the overridden calls, so an operation that falls
    // through to this report shows up in a test's comparison.
    log(std::string("unported:") + (name != nullptr ? name : "?"));
    return 0;
}

void FakeMovieHost::begin_draw() { log("begin_draw"); }
void FakeMovieHost::end_draw() { log("end_draw"); }
void FakeMovieHost::begin_back() { log("begin_back"); }
void FakeMovieHost::end_back() { log("end_back"); }
void FakeMovieHost::present(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    // The four numbers run together without commas: present(0, 0, 1, 1) is recorded as
    // present(0011), the form the script tests expect.
    log("present(" + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + ")");
}
std::int32_t FakeMovieHost::grab_screen(std::int32_t value) {
    log("grab_screen(" + std::to_string(value) + ")");
    // A fixed image handle. The fade tests look for 77 in blit_image and free_image to see that
    // the grabbed picture is the one drawn and released.
    return 77;
}
void FakeMovieHost::copy_to_screen(const qfmv::Rect* to, const qfmv::Rect* from) {
    log("copy_to_screen(" + rect_text(to) + ";" + rect_text(from) + ")");
}
void FakeMovieHost::copy_to_back(const qfmv::Rect* to, const qfmv::Rect* from) {
    log("copy_to_back(" + rect_text(to) + ";" + rect_text(from) + ")");
}
void FakeMovieHost::draw_frame(std::int32_t image, std::int32_t value, const qfmv::Rect* to, const qfmv::Rect* from) {
    log("draw_frame(" + std::to_string(image) + "," + std::to_string(value) + "," + rect_text(to) + ";" +
        rect_text(from) + ")");
}
void FakeMovieHost::scene_begin() { log("scene_begin"); }
void FakeMovieHost::scene_flush() { log("scene_flush"); }
void FakeMovieHost::scene_end() { log("scene_end"); }
void FakeMovieHost::set_target(std::int32_t surface, std::int32_t w, std::int32_t h, std::int32_t pitch) {
    log("set_target(" + std::to_string(surface) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
        std::to_string(pitch) + ")");
}
void FakeMovieHost::screen_size(std::int32_t* w, std::int32_t* h) {
    // Either pointer may be null, and the query leaves no line in the record.
    if (w != nullptr) *w = width;
    if (h != nullptr) *h = height;
}
void FakeMovieHost::blit_image(std::int32_t image, std::int32_t x, std::int32_t y, std::int32_t value,
                               const qfmv::Rect* clip) {
    log("blit_image(" + std::to_string(image) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
        std::to_string(value) + "," + rect_text(clip) + ")");
}
void FakeMovieHost::tint(std::uint16_t colour, const qfmv::Rect* area, double strength) {
    char buffer[96];
    // The colour is printed as at least four hex digits and the strength with three decimals, so
    // tiny floating-point differences do not change the text: 0.75 reads 0.750.
    std::snprintf(buffer, sizeof buffer, "tint(%04x,%s,%.3f)", colour, rect_text(area).c_str(), strength);
    log(buffer);
}
void FakeMovieHost::apply_overlay() { log("apply_overlay"); }
void FakeMovieHost::blur_pass(const qfmv::Rect* area, std::int32_t kind) {
    log("blur_pass(" + rect_text(area) + "," + std::to_string(kind) + ")");
}
std::int32_t FakeMovieHost::load_image(const char* name) {
    log(std::string("load_image(") + name + ")");
    // The name "missing" is the one way to get a failed load, answered with 0; other names share
    // handle 42. The name must not be null, because it is made into a std::string.
    return std::string(name) == "missing" ? 0 : 42;
}
void FakeMovieHost::free_image(std::int32_t image) { log("free_image(" + std::to_string(image) + ")"); }
void FakeMovieHost::set_image_path(const char* path) {
    // Null is accepted here because a script parsed without an IMAGE_PATH passes one, and the
    // tests expect set_image_path(null).
    log(std::string("set_image_path(") + (path != nullptr ? path : "null") + ")");
}
void FakeMovieHost::sound_group(const char* name) { log(std::string("sound_group(") + name + ")"); }
std::int32_t FakeMovieHost::sound_state() {
    log("sound_state");
    // An arbitrary value that a test can follow: ending a script by a skip key has to hand it back
    // as restore_sound_state(9).
    return 9;
}
void FakeMovieHost::restore_sound_state(std::int32_t value) {
    log("restore_sound_state(" + std::to_string(value) + ")");
}
std::int32_t FakeMovieHost::load_sound(const char* name) {
    log(std::string("load_sound(") + name + ")");
    // Differs from the 6 that play_sound returns, so a recorded number tells a loaded sound from a
    // playing voice.
    return 5;
}
std::int32_t FakeMovieHost::play_sound(std::int32_t sound, float level) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "play_sound(%d,%.1f)", sound, static_cast<double>(level));
    log(buffer);
    return 6;
}
void FakeMovieHost::stop_sound(std::int32_t voice) { log("stop_sound(" + std::to_string(voice) + ")"); }
void FakeMovieHost::clear_keys() { log("clear_keys"); }
std::int32_t FakeMovieHost::file_status(const char* path) {
    log(std::string("file_status(") + path + ")");
    // The path has to match an entry of files exactly, backslashes included; 0 means found and -1
    // not found.
    return files.count(path) != 0 ? 0 : -1;
}
void FakeMovieHost::avi_init() { log("avi_init"); }
void FakeMovieHost::avi_exit() { log("avi_exit"); }

std::int32_t FakeMovieHost::stream_open(std::int32_t* stream, const char* path, std::int32_t type) {
    *stream = 0;
    // Any type other than the video one is treated as sound.
    const bool video = static_cast<std::uint32_t>(type) == platform::kStreamTypeVideo;
    // Recorded before the checks below, so a failed open is visible as well.
    log(std::string("stream_open(") + path + "," + (video ? "vids" : "auds") + ")");
    if (files.count(path) == 0) return -1;
    // A known file can still lack sound: its video opens with 0, while its sound open answers -1
    // and leaves the handle at 0.
    if (!video && !movie.has_sound) return -1;
    *stream = video ? kVideo : kAudio;
    return 0;
}

// Serves the usual two calls: with a null format it only reports the size needed, and with a
// buffer it copies at most *size bytes and leaves *size as it was. An unknown handle answers -1
// and writes nothing.
std::int32_t FakeMovieHost::stream_format(std::int32_t stream, void* format, std::int32_t* size) {
    std::vector<std::uint8_t> bytes;
    if (stream == kVideo) {
        // A negative size is held at 0, since casting it to size_t would ask for an enormous
        // block.
        bytes.assign(static_cast<std::size_t>(std::max(movie.video_format_size, 0)), 0);
        qfmv::BitmapInfoHeader h;
        h.width = movie.width;
        h.height = movie.height;
        h.bit_count = 24;
        h.compression = 0x30355649;  // "IV50"
        // The smaller length is copied: a format size below the header's cuts the header short,
        // and a larger one leaves zero bytes behind it.
        std::memcpy(bytes.data(), &h, std::min(bytes.size(), sizeof h));
    } else if (stream == kAudio) {
        bytes.assign(16, 0);
        const std::uint16_t tag = 1, channels = 1, align = static_cast<std::uint16_t>(movie.block), bits = 16;
        // Bytes per second, which is 22050 * 2 = 44100 with the default movie.
        const std::uint32_t per_second = movie.sound_rate * movie.block;
        // Each field is copied to its byte offset in the 16-byte wave format: tag 0, channels 2,
        // rate 4, bytes per second 8, block size 12 and bits 14. Using memcpy avoids writing
        // through a cast pointer into a byte vector.
        std::memcpy(bytes.data(), &tag, 2);
        std::memcpy(bytes.data() + 2, &channels, 2);
        std::memcpy(bytes.data() + 4, &movie.sound_rate, 4);
        std::memcpy(bytes.data() + 8, &per_second, 4);
        std::memcpy(bytes.data() + 12, &align, 2);
        std::memcpy(bytes.data() + 14, &bits, 2);
    } else {
        return -1;
    }
    if (format == nullptr) {
        *size = static_cast<std::int32_t>(bytes.size());
    } else {
        std::memcpy(format, bytes.data(), std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(*size)));
    }
    return 0;
}

std::int32_t FakeMovieHost::stream_length(std::int32_t stream) {
    // Video is counted in frames; other handles get the sound length, which stream_info pairs with
    // sound_rate and a scale of 1.
    return stream == kVideo ? static_cast<std::int32_t>(movie.frames)
                            : static_cast<std::int32_t>(movie.sound_length);
}

std::int32_t FakeMovieHost::stream_info(std::int32_t stream, void* info, std::int32_t) {
    platform::AviStreamInfo record{};
    if (stream == kVideo) {
        record.type = platform::kStreamTypeVideo;
        // Rate over scale gives frames per second: the default 15 / 1 is the fps of 15 that the
        // playback test reads.
        record.rate = movie.rate;
        record.scale = movie.scale;
        record.length = movie.frames;
        record.suggested_buffer_size = movie.suggested;
    } else {
        record.type = platform::kStreamTypeAudio;
        record.rate = movie.sound_rate;
        record.scale = 1;
        record.length = movie.sound_length;
        record.suggested_buffer_size = movie.sound_suggested;
        record.sample_size = movie.block;
    }
    // The whole record is copied whatever size the caller passed, so info must have room for a
    // complete AviStreamInfo.
    std::memcpy(info, &record, sizeof record);
    return 0;
}

std::int32_t FakeMovieHost::stream_read(std::int32_t stream, std::int32_t start, std::int32_t count, void* buffer,
                                        std::int32_t size) {
    // Logged ahead of the range check, so a read past the end is recorded even though it fails.
    log((stream == kVideo ? "read_video(" : "read_sound(") + std::to_string(start) + "," + std::to_string(count) +
        "," + std::to_string(size) + ")");
    if (stream == kVideo) {
        // A frame outside 0 to frames - 1 fails and keeps the previous last_video_read. With 30
        // frames, 29 is the last one accepted.
        if (start < 0 || static_cast<std::uint32_t>(start) >= movie.frames) return -1;
        // Stands in for picture data: the buffer is left untouched, and decompress turns this
        // number into its output.
        last_video_read = static_cast<std::uint32_t>(start);
    } else if (buffer != nullptr && size > 0) {
        // Fills the buffer with a constant whatever the start position, so sound that came from
        // the stream can be told from zero bytes.
        std::memset(buffer, 0x11, static_cast<std::size_t>(size));
    }
    return 0;
}

std::int32_t FakeMovieHost::find_sample(std::int32_t, std::int32_t at, std::int32_t flags) {
    // Key frames are the multiples of key_every, which must not be 0 because it is a divisor
    // below.
    const std::int32_t every = static_cast<std::int32_t>(movie.key_every);
    // Rounds down to a key frame: with key_every 10, position 25 gives 25 / 10 * 10 = 20.
    if (flags == 0x14) return at < 0 ? -1 : at / every * every;
    if (flags == 0x11) {
        // Rounds up instead: with key_every 10, position 25 gives (25 + 9) / 10 * 10 = 30, while
        // 20 stays 20. A result at or past the frame count is answered with -1, so 30 fails in a
        // 30-frame movie.
        const std::int32_t k = (at + every - 1) / every * every;
        return k < static_cast<std::int32_t>(movie.frames) ? k : -1;
    }
    return at;
}

void FakeMovieHost::stream_release(std::int32_t stream) { log("stream_release(" + std::to_string(stream) + ")"); }

std::int32_t FakeMovieHost::codec_locate(std::int32_t, std::int32_t, const void*, const qfmv::BitmapInfoHeader*,
                                         std::int32_t) {
    log("codec_locate");
    return 3;
}
std::int32_t FakeMovieHost::codec_message(std::int32_t, std::int32_t message, const void*, const void*) {
    char buffer[32];
    // The message is printed in hex without a prefix, so 0x400c reads codec_message(400c).
    std::snprintf(buffer, sizeof buffer, "codec_message(%x)", message);
    log(buffer);
    return 0;
}
std::int32_t FakeMovieHost::decompress(std::int32_t, std::int32_t flags, const qfmv::BitmapInfoHeader*, const void*,
                                       const qfmv::BitmapInfoHeader* output, void* pixels) {
    char buffer[48];
    // The frame comes from the last successful video read and not from the data argument, so the
    // log shows which frame was really fetched before this decode.
    std::snprintf(buffer, sizeof buffer, "decode(%u,%x)", last_video_read, static_cast<std::uint32_t>(flags));
    log(buffer);
    if (output != nullptr) {
        // Keeps as many bytes as the header's own size field states, so anything the caller counts
        // as part of the format behind the fixed fields is captured. That many bytes must be
        // readable.
        last_out_format.assign(reinterpret_cast<const std::uint8_t*>(output),
                               reinterpret_cast<const std::uint8_t*>(output) + output->size);
    }
    // Only the first 16-bit pixel is written, with the low 16 bits of the frame number; frame 7
    // makes it 7. The rest of the picture stays as it was.
    if (pixels != nullptr) *static_cast<std::uint16_t*>(pixels) = static_cast<std::uint16_t>(last_video_read);
    return 0;
}
void FakeMovieHost::codec_close(std::int32_t) { log("codec_close"); }
std::int32_t FakeMovieHost::stream_image(void* playback) { return playback != nullptr ? 500 : 0; }

std::int32_t FakeMovieHost::create_sound_buffer(const void*, const void* data, std::int32_t bytes) {
    log("create_sound_buffer(" + std::to_string(bytes) + ")");
    // The bytes are copied, so the caller's block need not outlive the call. Assigning may move
    // the vector's storage, which ends the life of pointers from earlier locks.
    sound_buffer.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
    return 8;
}

std::int32_t FakeMovieHost::lock_sound_buffer(std::int32_t, std::int32_t offset, std::int32_t bytes, void** part1,
                                              std::int32_t* bytes1, void** part2, std::int32_t* bytes2) {
    // Hands out one part that points straight into sound_buffer, so what the caller writes is at
    // once visible to the test. No wrap to a second part is made, so the range has to lie inside
    // the buffer.
    log("lock(" + std::to_string(offset) + "," + std::to_string(bytes) + ")");
    *part1 = sound_buffer.data() + offset;
    *bytes1 = bytes;
    *part2 = nullptr;
    *bytes2 = 0;
    return 1;
}
void FakeMovieHost::unlock_sound_buffer(std::int32_t, void*, std::int32_t, void*, std::int32_t) { log("unlock"); }
// Not recorded, so polling the play position leaves a test's expected call list unchanged.
std::int32_t FakeMovieHost::sound_position(std::int32_t) { return position; }
void FakeMovieHost::release_sound_buffer(std::int32_t buffer) {
    log("release_sound_buffer(" + std::to_string(buffer) + ")");
}

}  // namespace qfmvtest
