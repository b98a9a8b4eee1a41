#pragma once
// A converted movie's sound: the WAV file around the movie's wave format
// record and its sound bytes, and the decoding of a compact copy's FLAC sound
// into the 8- or 16-bit PCM bytes its header's format record names.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kv3import/movie_header.h"

namespace kv3import {

// The WAV file's bytes: RIFF, "WAVEfmt " with the audio format bytes, "data"
// with the sound bytes, each padded to an even length.
std::string wav_bytes(const MovieHeader& header);

// The compact copy's sound step: checks the header's audio format record and
// decodes `flac_path` into header.sound. False with the error text set.
bool decode_compact_sound(MovieHeader& header, const std::string& flac_path, std::string& error);

}  // namespace kv3import
