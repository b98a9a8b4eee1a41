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

// Hands exactly `frames` pictures to `on_frame` (black before the first
// decoded one, the last one repeated when the source ends early). Error
// texts: "cannot open", "no video", "no decoder for its video (NAME)",
// "cannot write".
bool convert_movie(const std::string& source, std::uint32_t frames, const SizeCallback& on_size,
                   const FrameCallback& on_frame, std::string& error);

// How many packets the source's video stream holds, read to its end without
// decoding, in `count`; false (leaving it) when it cannot be opened or has no
// video.
bool count_video_packets(const std::string& source, std::uint32_t& count);

// Encodes the pictures into `output` as MPEG-1 video. Besides the texts above:
// "no MPEG-1 encoder", "no MPEG-1 video muxer", "cannot write", "header".
bool write_m1v(const std::string& source, const std::string& output, std::uint32_t frames, std::string& error);

}  // namespace kv3import
