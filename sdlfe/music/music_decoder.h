#pragma once
// Decodes a music file (ogg, flac, wav or mp3) chunk by chunk into one buffer of
// a fixed size, the way the music output feeds its stream: each call fills the
// buffer with whole sample frames, and the end of the data and a decoding error
// are flags that the caller reads after the chunk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sdlfe {

// The format the decoder delivers, chosen from the file: 16-bit signed samples
// for files of at most 16-bit integer samples, 32-bit float for all others.
// Samples are in native byte order, channels interleaved.
struct DecodedFormat {
    enum class Sample { s16, f32 };
    Sample sample = Sample::s16;
    int channels = 0;
    int rate = 0;

    std::size_t bytes_per_frame() const;
};

class MusicDecoder {
public:
    // The decode buffer the music output asks for.
    static constexpr std::size_t kBufferSize = 65536;

    // Opens a file with a decode buffer of `buffer_size` bytes. Null with a
    // reason in `error` when the file cannot be opened, is not a format the
    // decoder knows, or holds no sound it can deliver.
    static std::unique_ptr<MusicDecoder> open(const std::string& path, std::size_t buffer_size,
                                              std::string& error);

    ~MusicDecoder();
    MusicDecoder(const MusicDecoder&) = delete;
    MusicDecoder& operator=(const MusicDecoder&) = delete;

    // Decodes the next chunk into the buffer and answers its size in bytes;
    // 0 once the end or an error was reached. A chunk shorter than the buffer
    // sets the end flag, or the error flag when the decoder failed.
    std::size_t decode();

    const std::uint8_t* buffer() const;
    std::size_t buffer_size() const;
    bool at_end() const { return at_end_; }
    bool failed() const { return failed_; }
    // The decoder's reason for the error flag.
    const std::string& error() const { return error_; }
    const DecodedFormat& format() const { return format_; }

private:
    struct File;
    explicit MusicDecoder(std::unique_ptr<File> file);

    std::unique_ptr<File> file_;
    DecodedFormat format_;
    bool at_end_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace sdlfe
