#include "sdlfe/music/music_decoder.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/shared_library.h"

namespace sdlfe {

namespace {

// libsndfile, loaded when the first track is opened: linked into the program it
// would be loaded, with the seven codec libraries it pulls in, at every start,
// and every symbol of a library loaded after them (the GPU driver's) would be
// looked up through all of them.
struct SoundFileCalls {
    decltype(&::sf_open_fd) sf_open_fd = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
    decltype(&::sf_readf_short) sf_readf_short = nullptr;
    decltype(&::sf_readf_float) sf_readf_float = nullptr;
    decltype(&::sf_error) sf_error = nullptr;
};

// The calls, or null (and why in `error`) when the library or one of them is missing.
const SoundFileCalls* sound_file_calls(std::string& error) {
    struct Loaded {
        SoundFileCalls calls;
        std::string error;
        bool ok = false;
    };
    static const Loaded loaded = [] {
        Loaded l;
#ifdef _WIN32
        // Its own Windows build names the file sndfile.dll, MinGW's libsndfile-1.dll.
        auto library = platform::os::load_shared_library("sndfile.dll", l.error);
        if (!library) library = platform::os::load_shared_library("libsndfile-1.dll", l.error);
#else
        // The library's file has carried major version 1 since it was first made.
        const auto library =
            platform::os::load_shared_library(platform::os::shared_library_file("sndfile", 1), l.error);
#endif
        if (!library) return l;
        bool all = true;
        auto bind = [&](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library->symbol(name));
            if (call == nullptr && all) {
                l.error = std::string("libsndfile has no ") + name;
                all = false;
            }
        };
        bind(l.calls.sf_open_fd, "sf_open_fd");
        bind(l.calls.sf_close, "sf_close");
        bind(l.calls.sf_strerror, "sf_strerror");
        bind(l.calls.sf_readf_short, "sf_readf_short");
        bind(l.calls.sf_readf_float, "sf_readf_float");
        bind(l.calls.sf_error, "sf_error");
        l.ok = all;
        return l;
    }();
    if (!loaded.ok) {
        error = "the music decoder cannot be loaded: " + loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

}  // namespace

std::size_t DecodedFormat::bytes_per_frame() const {
    const std::size_t sample_bytes = sample == Sample::s16 ? sizeof(std::int16_t) : sizeof(float);
    return channels > 0 ? static_cast<std::size_t>(channels) * sample_bytes : 0;
}

struct MusicDecoder::File {
    const SoundFileCalls* sf = nullptr;
    SNDFILE* handle = nullptr;
    int fd = -1;  // the file the handle reads, closed after it
    std::size_t buffer_bytes = 0;
    sf_count_t frames_a_chunk = 0;
    // Only the one of the delivered format is used; each holds the whole buffer.
    std::vector<std::int16_t> s16;
    std::vector<float> f32;

    ~File() {
        if (handle != nullptr) sf->sf_close(handle);
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// Files of at most 16-bit integer samples lose nothing as 16-bit samples;
// everything else (24 and 32 bits, float, the compressed formats) is
// delivered as float so that nothing is cut down on the way.
DecodedFormat::Sample sample_for(int sf_format) {
    switch (sf_format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return DecodedFormat::Sample::s16;
        default:
            return DecodedFormat::Sample::f32;
    }
}

}  // namespace

MusicDecoder::MusicDecoder(std::unique_ptr<File> file) : file_(std::move(file)) {}

MusicDecoder::~MusicDecoder() = default;

std::unique_ptr<MusicDecoder> MusicDecoder::open(const std::string& path, std::size_t buffer_size,
                                                 std::string& error) {
    error.clear();
    const SoundFileCalls* sf = sound_file_calls(error);
    if (sf == nullptr) return nullptr;
    SF_INFO info{};
    // Only a regular file: a fifo or a device in the music folder would block the game for good.
    const int fd = platform::open_regular_fd(path.c_str());
    if (fd < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return nullptr;
    }
    SNDFILE* handle = sf->sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (handle == nullptr) {
        error = sf->sf_strerror(nullptr);
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<File>();
    file->sf = sf;
    file->handle = handle;
    file->fd = fd;
    DecodedFormat format;
    format.sample = sample_for(info.format);
    format.channels = info.channels;
    format.rate = info.samplerate;
    const std::size_t frame_bytes = format.bytes_per_frame();
    if (info.channels < 1 || info.samplerate < 1 || frame_bytes > buffer_size) {
        error = "no sound that can be played";
        return nullptr;
    }
    file->buffer_bytes = buffer_size;
    file->frames_a_chunk = static_cast<sf_count_t>(buffer_size / frame_bytes);
    const std::size_t samples = static_cast<std::size_t>(file->frames_a_chunk) * format.channels;
    if (format.sample == DecodedFormat::Sample::s16) {
        file->s16.resize(samples);
    } else {
        file->f32.resize(samples);
    }
    std::unique_ptr<MusicDecoder> decoder(new MusicDecoder(std::move(file)));
    decoder->format_ = format;
    return decoder;
}

std::size_t MusicDecoder::decode() {
    if (at_end_ || failed_) return 0;
    File& f = *file_;
    const sf_count_t got = format_.sample == DecodedFormat::Sample::s16
                               ? f.sf->sf_readf_short(f.handle, f.s16.data(), f.frames_a_chunk)
                               : f.sf->sf_readf_float(f.handle, f.f32.data(), f.frames_a_chunk);
    const sf_count_t frames = got < 0 ? 0 : got;
    if (frames < f.frames_a_chunk) {
        if (f.sf->sf_error(f.handle) != SF_ERR_NO_ERROR) {
            failed_ = true;
            error_ = f.sf->sf_strerror(f.handle);
        } else {
            at_end_ = true;
        }
    }
    return static_cast<std::size_t>(frames) * format_.bytes_per_frame();
}

const std::uint8_t* MusicDecoder::buffer() const {
    // Read as bytes: the stream takes the samples as they lie in memory.
    return format_.sample == DecodedFormat::Sample::s16
               ? reinterpret_cast<const std::uint8_t*>(file_->s16.data())
               : reinterpret_cast<const std::uint8_t*>(file_->f32.data());
}

std::size_t MusicDecoder::buffer_size() const {
    return file_->buffer_bytes;
}

}  // namespace sdlfe
