#pragma once
// The part of the old Video-for-Windows AVI file calls that the movie player
// needs, in the old calls' terms and result numbers. The object owns only
// integer stream handles; whoever implements it owns the streams, their
// compressed frames and the decompressor.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Result numbers.
inline constexpr std::int32_t kAviOk = 0;
// The file could not be opened as an AVI stream of the asked type.
inline constexpr std::int32_t kAviErrFileOpen = static_cast<std::int32_t>(0x8004406Fu);
// What a call answers when the object cannot reach its streams at all (the
// movie player then plays the imported file instead); `length` answers 0.
inline constexpr std::int32_t kVfwFailed = -1;

// Stream types: the four-character codes as little-endian u32.
inline constexpr std::uint32_t kStreamTypeVideo = 0x73646976u;  // "vids"
inline constexpr std::uint32_t kStreamTypeAudio = 0x73647561u;  // "auds"

// One stream's description (the old 140-byte record, little-endian).
struct AviStreamInfo {
    std::uint32_t type;     // kStreamType...
    std::uint32_t handler;  // the codec's four-character code
    std::uint32_t flags;
    std::uint32_t caps;
    std::uint16_t priority;
    std::uint16_t language;
    std::uint32_t scale;  // rate / scale = samples per second
    std::uint32_t rate;
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t initial_frames;
    std::uint32_t suggested_buffer_size;
    std::uint32_t quality;
    std::uint32_t sample_size;
    std::int32_t frame_left, frame_top, frame_right, frame_bottom;
    std::uint32_t edit_count;
    std::uint32_t format_change_count;
    char name[64];
};
static_assert(sizeof(AviStreamInfo) == 140);

class VideoForWindows {
public:
    // Operation 0.
    virtual ~VideoForWindows() = default;
    // 1: whether the streams can be reached (for the helper: it runs and its
    // codec loaded).
    virtual bool hello() = 0;
    // 2: opens the stream of `stream_type` in the file at `path` (UTF-8);
    // `handle` is set to 0 first, to the new handle on success.
    virtual std::int32_t open(const std::string& path, std::uint32_t stream_type, std::int32_t& handle) = 0;
    // 3: the stream's format bytes (a video stream's bitmap info header)
    // replace the contents of `bytes`.
    virtual std::int32_t format(std::int32_t handle, std::vector<std::uint8_t>& bytes) = 0;
    // 4: fills at most the whole record.
    virtual std::int32_t info(std::int32_t handle, AviStreamInfo& record) = 0;
    // 5: the stream's length in samples; 0 on failure.
    virtual std::int32_t length(std::int32_t handle) = 0;
    // 6: reads `count` samples from `first`. For a video stream the frame
    // stays behind for `decompress` and nothing is copied; otherwise at most
    // `size` bytes land in `buffer` (which may be null).
    virtual std::int32_t read(std::int32_t handle, std::int32_t first, std::int32_t count, void* buffer,
                              std::int32_t size) = 0;
    // 7: the sample found from `position` by the find `flags`.
    virtual std::int32_t find(std::int32_t handle, std::int32_t position, std::int32_t flags) = 0;
    // 8: decodes the last frame read into at most `pixels_size` bytes of
    // `pixels`, in the layout the bitmap info `header` asks for.
    virtual std::int32_t decompress(std::int32_t handle, std::uint32_t flags, const void* header,
                                    std::int32_t header_size, void* pixels, std::int32_t pixels_size) = 0;
    // 9.
    virtual void release(std::int32_t handle) = 0;

protected:
    VideoForWindows() = default;
    VideoForWindows(const VideoForWindows&) = default;
    VideoForWindows& operator=(const VideoForWindows&) = default;
};

}  // namespace platform
