#pragma once
// One open movie stream of the helper: the stream, what was read at its open,
// the compressed frame read last and the decompressor that decodes it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/kv3indeo/avi_file.h"

namespace indeo {

class Codec;

struct Decompressor {
    Codec* codec = nullptr;
    std::uintptr_t instance = 0;  // 0: none
    bool began = false;
};

struct StreamRecord {
    StreamRecord() = default;
    // Releases everything the record holds.
    ~StreamRecord();
    StreamRecord(const StreamRecord&) = delete;
    StreamRecord& operator=(const StreamRecord&) = delete;

    std::unique_ptr<AviStream> stream;
    std::array<std::uint8_t, kStreamInfoSize> stream_info{};
    std::vector<std::uint8_t> stream_format;
    std::vector<std::uint8_t> pending;
    std::uint32_t pending_size = 0;
    std::unique_ptr<Decompressor> decompressor;
    std::vector<std::uint8_t> out_format;
    std::vector<std::uint8_t> image;
};

// Where a path's bytes come from (the regular file by default).
using SourceOpener = std::function<std::unique_ptr<ByteSource>(const std::string& path)>;

// Opens the first stream of `type` in the movie at `path` into `record`.
bool open_stream(StreamRecord& record, const std::string& path, std::uint32_t type,
                 const SourceOpener& opener = open_file_source);

// The bytes of the picture a bitmap info header (at least 40 bytes) asks
// for: rows of (bit count x width / 8 + 3) rounded down to a multiple of 4,
// times the absolute height. Counted in 64 bits.
std::uint64_t image_bytes(std::span<const std::uint8_t> format);

// Decodes the record's pending frame into `image` in `out_format`: 0, or
// -2 for a format shorter than 40 bytes, -3 for a picture above the reply
// limit, -1 without a codec or decompressor, else the codec's result.
std::int32_t decode_frame(Codec* codec, StreamRecord& record, std::uint32_t flags,
                          std::span<const std::uint8_t> out_format);

void end_decompressor(Decompressor& decompressor);
void release_stream(StreamRecord& record);

}  // namespace indeo
