#pragma once
// Two modes beside the conversion: one movie's pictures written once each as
// a YUV4MPEG2 file, and the picture shape of every converted movie measured
// the way the main program measures an imported movie.

#include <cstdint>
#include <string>

namespace kv3import {

// Writes the source's `frames` pictures as YUV4MPEG2 at rate/scale frames a
// second. Error texts: those of convert_movie and "cannot write".
bool write_y4m(const std::string& source, const std::string& output, std::uint32_t frames, std::uint32_t rate,
               std::uint32_t scale, std::string& error);

// The shape line of the imported movie at `base` (the output folder joined
// with its name), or an empty text when it cannot be measured.
std::string measure_shapes(const std::string& base);

}  // namespace kv3import
