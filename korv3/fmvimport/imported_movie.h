#pragma once
// The main program's reader of imported movies: the header text NAME.fmv with
// the old AVI's stream headers, the pictures NAME.m1v (two MPEG-1 pictures for
// each frame of the AVI) and the sound NAME.wav, served to the movie host in
// the terms of the old AVI stream calls, and scanned for the movie shapes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/fmv/movie_shapes.h"
#include "korv3/fmvimport/mpeg1_decoder.h"
#include "platform/video_for_windows.h"

namespace korv3 {

inline constexpr std::uint32_t kImportedVideo = platform::kStreamTypeVideo;
inline constexpr std::uint32_t kImportedAudio = platform::kStreamTypeAudio;
inline constexpr std::int32_t kFindKey = 0x10;
inline constexpr std::int32_t kFindPrevious = 0x04;

// What a header file gives.
struct FmvHeader {
    platform::AviStreamInfo video_info{};
    platform::AviStreamInfo audio_info{};
    std::vector<std::uint8_t> video_format;
    std::vector<std::uint8_t> audio_format;
    std::vector<std::int32_t> key_frames;
    bool has_video = false;  // a "video" line was read whole
    bool has_audio = false;  // an "audio" line was read whole
    bool bad_format = false;  // a format line held a token that is no hexadecimal number
};

// Reads the rest of a "video" or "audio" line; true when every field was read.
bool fmv_stream_line_read(std::string_view rest, platform::AviStreamInfo& info);
// Reads the rest of a "videof" or "audiof" line; false on a token that is no
// hexadecimal number.
bool fmv_format_read(std::string_view rest, std::vector<std::uint8_t>& format);
// Reads a header file's text; true when the header is valid (a whole "video"
// line and video format bytes, every format token readable).
bool fmv_header_read(std::string_view text, FmvHeader& header);

// The base path of the imported movie a script names ("VIDEO\INTRO.AVI",
// "video/intro"): its header found by the game's file lookup without ".fmv";
// empty when there is none.
std::string imported_movie_base(const char* name);

class ImportedMovie {
public:
    // Null for an empty base, another type or an invalid header, and for a
    // video stream whose pictures cannot be opened.
    static std::unique_ptr<ImportedMovie> open(const std::string& base, std::uint32_t type);

    // Video: remembers the frame to decode. Sound: copies from sample `start`
    // and fills the rest of the buffer with silence. Always 0.
    std::int32_t read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t bytes);
    // The position itself, or the key frame before (kFindKey | kFindPrevious)
    // or after (kFindKey) it; -1 when there is none.
    std::int32_t find_sample(std::int32_t position, std::int32_t flags) const;
    // Draws the frame last read into 16-bit pixels; -1 without a decoder or
    // before a read, else 0.
    std::int32_t decode_frame(void* buffer, std::int32_t width, std::int32_t height, std::int32_t pitch,
                              std::uint32_t red_mask, std::uint32_t green_mask, std::uint32_t blue_mask);

    bool is_video = false;
    platform::AviStreamInfo video_info{};
    platform::AviStreamInfo audio_info{};
    std::vector<std::uint8_t> video_format;
    std::vector<std::uint8_t> audio_format;
    std::vector<std::int32_t> key_frames;
    bool has_audio = false;
    std::string base;
    std::vector<std::uint8_t> sound;
    std::unique_ptr<Mpeg1Decoder> decoder;
    std::int32_t requested_frame = -1;
    std::int32_t pictures_decoded = 0;
    std::vector<std::uint8_t> rgb;
    std::int32_t rgb_width = 0, rgb_height = 0;
    bool has_picture = false;
};

// The data chunk of a WAV file's bytes; empty when it has none.
std::vector<std::uint8_t> wav_data_chunk(std::string_view bytes);

// Scans every frame of the imported movie at `base` for its shape; false when
// it cannot be opened, its size is not 1..4096 either way, a frame fails or
// `go_on` said stop.
bool imported_movie_scan(const std::string& base, std::vector<MovieFrameScan>& scans, std::int32_t& width,
                         std::int32_t& height, const std::function<bool()>& go_on);

}  // namespace korv3
