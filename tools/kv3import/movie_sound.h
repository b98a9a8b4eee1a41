#pragma once
// A converted movie's sound: the WAV file around the movie's wave format
// record and its sound bytes, and the decoding of a compact copy's FLAC sound
// into the 8- or 16-bit PCM bytes its header's format record names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kv3import/movie_header.h"

namespace kv3import {

// The WAV file's bytes: RIFF, "WAVEfmt " with the audio format bytes, "data"
// with the sound bytes, each padded to an even length.
std::string wav_bytes(const MovieHeader& header);

// Writes a whole file; false when any write or the close fails.
using WriteFile = std::function<bool(const std::string& path, std::string_view bytes)>;
// Writes every byte through one C stream, each write and the close checked.
bool write_whole_file(const std::string& path, std::string_view bytes);

// Writes NAME.wav from the header's audio format bytes and its sound bytes.
// Differs from the old game: a file that cannot be written whole is a failure
// (false) instead of being left out without a word.
bool write_wav(const std::string& path, const MovieHeader& header, const WriteFile& write = write_whole_file);

// The compact copy's sound step: checks the header's audio format record and
// decodes `flac_path` into header.sound. False with the error text set.
bool decode_compact_sound(MovieHeader& header, const std::string& flac_path, std::string& error);

}  // namespace kv3import
