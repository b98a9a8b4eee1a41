#pragma once
// A byte-exact writer of small AVI files for the tests: the headers, the
// chunks of the movie data list and an index counted from the movie data list
// or from the file's start (or none), with raw 24-bit pictures and 8-bit PCM
// sound that the system's decoders read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv3test {

struct AviStreamSpec {
    std::string type = "vids";
    std::string handler = std::string(4, '\0');
    std::uint32_t flags = 0;
    std::uint16_t priority = 0, language = 0;
    std::uint32_t initial_frames = 0, scale = 1, rate = 15, start = 0, length = 0, buffer_size = 0;
    std::uint32_t quality = 0xFFFFFFFFu, sample_size = 0;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::string format;  // the strf chunk's bytes
};

struct AviChunkSpec {
    std::string code;  // "00dc", "01wb", ...
    std::string data;
    bool key = false;
};

enum class AviIndex { none, from_movi, from_file_start };

struct AviSpec {
    std::string riff_type = "AVI ";
    std::uint32_t microseconds_per_frame = 66666, total_frames = 0, buffer_size = 0, width = 0, height = 0;
    std::vector<AviStreamSpec> streams;
    std::vector<AviChunkSpec> chunks;
    AviIndex index = AviIndex::from_movi;
};

std::string le32(std::uint32_t v);
std::string le16(std::uint16_t v);
std::string riff_chunk(const std::string& code, const std::string& data);  // padded to an even length
std::string avi_bytes(const AviSpec& spec);

// A 40-byte bitmap info header of raw 24-bit pictures.
std::string bitmap_info(std::int32_t width, std::int32_t height);
// A wave format record of 8-bit PCM (18 bytes with the extra size).
std::string wave_format_u8(std::uint16_t channels, std::uint32_t rate);
// A raw 24-bit bottom-up picture whose colours depend on `frame`.
std::string raw_picture(std::int32_t width, std::int32_t height, int frame);

// The movie of the tests: `frames` raw 64 x 48 pictures at 15 a second, keys
// every 5 frames, and, with sound, 735 bytes of 8-bit mono 11025 Hz sound a frame.
AviSpec tiny_movie(std::uint32_t frames, bool with_sound);

// How a movie's RIFF is padded to gigabytes (the file stays sparse, so it
// costs no disk): the RIFF's size always says the padded size.
enum class AviPadding {
    junk_chunk,      // a JUNK chunk after the index that reaches the file's end
    zeros_at_end,    // zero bytes after the index
    zeros_in_front,  // zero bytes between the movie data list and the index, which ends the file
};
inline constexpr AviPadding kAviPaddings[] = {AviPadding::junk_chunk, AviPadding::zeros_at_end,
                                              AviPadding::zeros_in_front};
const char* padding_name(AviPadding padding);
// Writes the movie `avi` (avi_bytes of a spec with an index) at `path`, padded
// inside its RIFF to about `size` bytes.
void write_padded_avi(const std::filesystem::path& path, const std::string& avi, AviPadding padding,
                      std::uint64_t size);

}  // namespace kv3test
