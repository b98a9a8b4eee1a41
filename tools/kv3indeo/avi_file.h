#pragma once
// The helper's own reader of RIFF AVI movies, answering the old AVI file
// library's stream calls: open the first stream of a type, its 140-byte info
// record, its format, reads of samples (a frame of video, bytes of sound that
// may span chunks) and the search for key frames. The file is read where the
// calls ask, never loaded whole; every size and offset in it is checked
// against the file's size before it is used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace indeo {

// Result numbers of the AVI file calls.
inline constexpr std::int32_t kAviErrBadParam = static_cast<std::int32_t>(0x8004406Au);
inline constexpr std::int32_t kAviErrFileRead = static_cast<std::int32_t>(0x8004406Cu);
inline constexpr std::int32_t kAviErrFileOpen = static_cast<std::int32_t>(0x8004406Fu);
inline constexpr std::int32_t kAviErrMemory = static_cast<std::int32_t>(0x80044067u);
inline constexpr std::int32_t kAviErrBufferTooSmall = static_cast<std::int32_t>(0x80044074u);

// Sample search flags.
inline constexpr std::int32_t kFindNext = 0x01;
inline constexpr std::int32_t kFindPrev = 0x04;
inline constexpr std::int32_t kFindFromStart = 0x08;
inline constexpr std::int32_t kFindKey = 0x10;
inline constexpr std::int32_t kFindAny = 0x20;
inline constexpr std::int32_t kFindFormat = 0x40;

inline constexpr std::uint32_t kStreamVideo = 0x73646976u;  // "vids"
inline constexpr std::uint32_t kStreamAudio = 0x73647561u;  // "auds"

inline constexpr std::size_t kStreamInfoSize = 140;

// Where the bytes come from: a file, or memory for tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly `n` bytes at `offset`; false when they cannot all be read.
    virtual bool read_at(std::uint64_t offset, void* to, std::size_t n) = 0;
};

// The regular file at `path` (UTF-8), or null when it is none.
std::unique_ptr<ByteSource> open_file_source(const std::string& path);
std::unique_ptr<ByteSource> memory_source(std::vector<std::uint8_t> bytes);

// One chunk of a stream's data in the file.
struct AviChunk {
    std::uint64_t offset = 0;  // of the data, past the chunk header
    std::uint32_t size = 0;
    bool key = false;
    std::uint64_t first_byte = 0;  // sound: the stream's byte count before this chunk
};

class AviStream {
public:
    // The first stream of `type` in the AVI the source holds; null when the
    // bytes are no AVI or have no such stream.
    static std::unique_ptr<AviStream> open(std::unique_ptr<ByteSource> source, std::uint32_t type);

    // The record the stream info call fills (little-endian, 140 bytes).
    const std::array<std::uint8_t, kStreamInfoSize>& info() const { return info_; }
    const std::vector<std::uint8_t>& format() const { return format_; }
    std::int32_t length() const { return length_; }
    std::uint32_t type() const { return type_; }

    // Reads `count` samples from `start` into `buffer` of `buffer_size`
    // bytes. With no buffer nothing is read and `bytes` and `samples` say
    // what a read would give. 0 or an AVI error.
    std::int32_t read(std::int32_t start, std::int32_t count, void* buffer, std::int64_t buffer_size,
                      std::int64_t* bytes, std::int64_t* samples);
    // The sample found from `position` by the search `flags`, or -1.
    std::int32_t find_sample(std::int32_t position, std::int32_t flags) const;

    const std::vector<AviChunk>& chunks() const { return chunks_; }

private:
    AviStream() = default;
    std::int32_t read_sound(std::int32_t start, std::int32_t count, void* buffer, std::int64_t buffer_size,
                            std::int64_t* bytes, std::int64_t* samples);

    std::unique_ptr<ByteSource> source_;
    std::uint32_t type_ = 0;
    std::uint32_t sample_size_ = 0;  // 0: one chunk a sample
    std::int32_t length_ = 0;
    std::array<std::uint8_t, kStreamInfoSize> info_{};
    std::vector<std::uint8_t> format_;
    std::vector<AviChunk> chunks_;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace indeo
