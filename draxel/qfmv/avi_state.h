#pragma once
// One AVI movie playing through the current movie host: its video stream
// decoded on demand into a 16-bit picture the host can draw, its sound played
// from one host sound buffer, loaded whole or streamed through a double
// buffer refilled while it plays. A streamed sound's play position is the
// movie's clock.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video_for_windows.h"

namespace qfmv {

// The picture header in the form of the video layer's 16-bit surface record,
// so that the record itself can be drawn as a picture.
struct AviPicture {
    std::uint32_t bytes = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t* pixels = nullptr;
    std::int32_t pitch = 0;  // pixels from one row to the next
};

// The largest compressed frame and sound buffer a movie's headers may ask for;
// larger sizes are cut to it before anything is allocated.
inline constexpr std::uint32_t kAviBufferCap = 4u << 20;
// The largest picture side taken from a movie's format.
inline constexpr std::int32_t kAviMaxSide = 4096;

struct AviState {
    AviPicture picture;
    std::vector<std::uint16_t> pixels;
    std::string name;
    std::uint8_t video_ready = 0;
    std::int32_t video = 0;
    std::vector<std::uint8_t> video_format;
    std::vector<std::uint8_t> out_format;
    std::uint32_t frame_count = 0;
    platform::AviStreamInfo video_info{};
    std::uint32_t frame_bytes = 0;
    std::int32_t codec = 0;
    std::vector<std::uint8_t> frame_buffer;
    std::uint32_t row_bytes = 0;
    std::uint32_t fps = 0;
    std::uint32_t frame_ms = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t current_frame = 0;
    std::int32_t shown_frame = -1;
    std::uint8_t catch_up = 1;
    std::uint8_t sound_on = 0;
    std::int32_t sound = 0;
    platform::AviStreamInfo sound_info{};
    std::vector<std::uint8_t> sound_format;
    std::uint32_t half_bytes = 0;
    std::vector<std::uint8_t> sound_data;
    std::int32_t sound_buffer = 0;
    std::uint8_t start_pending = 1;
    std::uint32_t blocks_read = 0;
    std::uint8_t second_due = 0;
    std::uint8_t streamed = 0;
};

// Sets the record up and opens the movie, sound first, then video. A null path
// is taken as empty.
AviState* avi_state_init(AviState* record, const char* path, bool streamed);
// Closes everything the record opened and frees its memory.
void avi_state_release(AviState* record);
// Shows a frame (-1: the current one) and answers the frame to show next; 0
// after the last frame or on an error.
std::int32_t avi_frame(AviState* record, std::int32_t frame);
// The frame the streamed sound's play position stands at, -1 when the sound
// gives no clock; starts the sound on its first call (and answers 0 then).
std::int32_t avi_sound_clock(AviState* record);

// The internal steps, open for tests.
void avi_sound_buffer(AviState* record);
void avi_video_open(AviState* record);
std::int32_t avi_catch_up(AviState* record, std::int32_t frame);
void avi_sound_refill(AviState* record, std::uint32_t offset, std::uint32_t bytes);

// KV3_MOVIE_TRACE: the movies' timing lines; read once per process.
bool movie_trace();
void set_movie_trace(bool on);

}  // namespace qfmv
