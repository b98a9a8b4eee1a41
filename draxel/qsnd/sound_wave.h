#pragma once
// Wave files and output buffers: reading a wave file from a sound archive or
// a loose file, walking its chunks, refusing broken files, making a sound's
// buffer with the controls its flags ask for, its cue points, releasing its
// buffers, standalone stream buffers, and the names of the output's errors.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qsnd/sound_state.h"

namespace qutl {
struct Archive;
}

namespace qsnd {

struct Sample {
    std::int32_t read = 0;
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t data_size = 0;
    std::uint8_t has_format = 0;
    PrimaryFormat format;
    std::uint32_t cue_count = 0;
    std::uint64_t cue_offset = 0;
    std::uint64_t data_offset = 0;

    // Walks the RIFF chunks of the bytes; the read flag.
    std::int32_t parse();
    // Reads the file named by `name` through the game paths; 1 when read and whole.
    std::int32_t load_file();
    // Reads the archive's entry named by `name`; 1 when read and whole.
    std::int32_t load_archive(qutl::Archive& archive);
    // 1, or 0 after "kv3: %s: sound %s is broken (%s), not read" (the sample
    // is then emptied).
    std::int32_t check(const char* place);
};

// 1 for code 0; otherwise reports "DirectSound Error [%s]" (kind 1024) with
// the source and line, and answers 0.
std::int32_t sound_error_name(std::int32_t code, const char* source, std::int32_t line);
// The code's name from the table, "UNKNOWN" for the rest.
const char* error_name(std::int32_t code);

std::int32_t create_buffer(Sound* sound, const Sample& sample);
std::int32_t read_cues(Sound* sound, const Sample& sample);
std::int32_t release_buffers(Sound* sound);

Sound* create_stream_buffer(const PrimaryFormat* format, const void* data, std::uint32_t size);
std::int32_t lock_stream(Sound* stream, std::uint32_t offset, std::uint32_t bytes, void** first,
                         std::uint32_t* first_size, void** second, std::uint32_t* second_size);
std::int32_t unlock_stream(Sound* stream, void* first, std::uint32_t first_size, void* second,
                           std::uint32_t second_size);
std::int32_t stream_position(Sound* stream);
void free_stream_buffer(Sound* stream);

}  // namespace qsnd

namespace qsnd {
// The status bit of a buffer whose memory the output lost.
bool buffer_lost(std::int32_t status);
}  // namespace qsnd
