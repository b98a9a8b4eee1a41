#pragma once
// A movie's pictures: decoded frame by frame into YUV 4:2:0 pictures of the
// decoded size, exactly as many as the movie's header counts, and encoded as
// an MPEG-1 video elementary stream at 30 pictures a second, each source
// picture twice.

#include <cstdint>
#include <functional>
#include <string>

struct AVFrame;

namespace kv3import {

using SizeCallback = std::function<bool(std::int32_t width, std::int32_t height)>;
using FrameCallback = std::function<bool(const AVFrame& picture)>;

// What the decoder could not read of a movie's pictures. With one asked for,
// the decoder's own messages are held back from standard error while the
// movie is read, and the first is kept here, so that the importer tells it in
// one line of its own.
struct UndecodedPictures {
    std::uint32_t count = 0;   // source pictures the decoder refused
    std::uint32_t of = 0;      // source pictures read
    std::string decoder;       // the decoder's name, such as "indeo5"
    std::string message;       // its first message, without its prefix and newline
};

// The line that says so: "NAME: C of N pictures could not be decoded (DECODER:
// MESSAGE); ..." (empty when every picture was decoded).
std::string undecoded_line(const std::string& name, const UndecodedPictures& undecoded);

// Hands exactly `frames` pictures to `on_frame` (black before the first
// decoded one, the last one repeated when the source ends early). Error
// texts: "cannot open", "no video", "no decoder for its video (NAME)",
// "cannot write".
bool convert_movie(const std::string& source, std::uint32_t frames, const SizeCallback& on_size,
                   const FrameCallback& on_frame, std::string& error, UndecodedPictures* undecoded = nullptr);

// How many packets the source's video stream holds, read to its end without
// decoding, in `count`; false (leaving it) when it cannot be opened or has no
// video.
bool count_video_packets(const std::string& source, std::uint32_t& count);

// Encodes the pictures into `output` as MPEG-1 video. Besides the texts above:
// "no MPEG-1 encoder", "no MPEG-1 video muxer", "cannot write", "header".
bool write_m1v(const std::string& source, const std::string& output, std::uint32_t frames, std::string& error,
               UndecodedPictures* undecoded = nullptr);

}  // namespace kv3import
