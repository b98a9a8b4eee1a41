#pragma once
// A movie's stream headers: read from an old AVI file (its main header, the
// stream headers and formats, the index's key frames and the sound chunks),
// written as the text header file NAME.fmv that the main program reads beside
// NAME.m1v and NAME.wav, and read back from a compact copy's STEM.fmvh.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kv3import {

struct StreamHeader {
    std::string type;     // "vids" or "auds"; empty when unset
    std::string handler;  // the codec's four bytes as stored, zero bytes included
    std::uint32_t flags = 0;
    std::uint32_t priority = 0;
    std::uint32_t language = 0;
    std::uint32_t initial_frames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t suggested_buffer_size = 0;
    std::uint32_t quality = 0;
    std::uint32_t sample_size = 0;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::uint8_t> format;  // the stream format chunk's bytes
};

struct MovieHeader {
    std::uint32_t microseconds_per_frame = 0;
    std::uint32_t total_frames = 0;
    std::uint32_t suggested_buffer_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    StreamHeader video;
    StreamHeader audio;
    bool has_audio = false;
    std::vector<std::uint32_t> keys;    // key-frame numbers from the index
    std::vector<std::uint8_t> sound;    // the sound chunks joined in index order
    std::int32_t video_chunk_count = 0;  // working value of the index walk
    std::uint32_t movi_video_chunks = 0;  // video chunks lying whole in the file's movi list
    bool has_fmv_mark = false;           // read_fmvh saw the "fmv" line
};

// Fills `header` from an AVI file held in memory. False with "not an AVI" or
// "no video stream"; nothing outside `bytes` is ever read.
bool read_avi_bytes(std::string_view bytes, MovieHeader& header, std::string& error);
// The same for a file, read in places: the chunks' headers, the stream headers
// and formats, the index and the sound chunks it names, within the RIFF and
// the file's real size, however large the RIFF says it is (a file that cannot
// be read is empty).
bool read_avi_header(const std::string& path, MovieHeader& header, std::string& error);

// How many video frames the file holds: the more of the index's video entries
// and the video chunks in its movi list. A header's frame count is no more
// than a claim; nothing beyond this many frames is converted.
std::uint32_t video_frames_held(const MovieHeader& header);

// The handler as written in a header file: "-" when empty or when its first
// byte is zero, else with every zero byte, blank and other control byte as "_".
std::string printable_handler(std::string_view handler);

// One stream's two lines ("video ..." and "videof ...").
void write_fmvh(std::string& out, std::string_view kind, const StreamHeader& stream);
// The whole header file's text.
std::string fmv_text(const MovieHeader& header);

// Reads a header file's text into `header`.
void read_fmvh_text(std::string_view text, MovieHeader& header);
// Reads a header file; false when it cannot be opened.
bool read_fmvh(const std::string& path, MovieHeader& header);

}  // namespace kv3import
