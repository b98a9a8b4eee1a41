#pragma once
// The dialogs' background videos: the 2D movie object's stream, an AVI
// playback record played through the current movie host with its sound
// loaded whole, and its frame picture for the 2D host to draw.

#include <cstdint>
#include <memory>

#include "draxel/qtwod/image.h"

namespace korv3 {

// Opens a movie for a 2D movie object; null when the movie host finds no
// such movie or its video does not open.
std::unique_ptr<qtwod::MovieStream> open_movie_stream(const char* name);
// Decodes `frame` into the stream's frame picture (the 2D host's movie_frame);
// the frame to show next, 0 after the last one, on an error or for a stream
// this module did not open.
std::int32_t movie_stream_frame(qtwod::MovieStream* stream, std::int32_t frame);

}  // namespace korv3
