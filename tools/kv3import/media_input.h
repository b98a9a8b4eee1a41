#pragma once
// A movie or sound file opened for FFmpeg's demuxers through the regular-file
// opener, so that a fifo or a device in the player's folders is refused at once
// instead of blocking the importer for good (a path handed to the library
// would be opened by it, whatever it names).

#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace kv3import {

class MediaInput {
public:
    MediaInput() = default;
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the file and its container (the name picks nothing: the bytes
    // decide). False when it is no regular file or no container FFmpeg reads;
    // `not_a_file` tells the first apart.
    bool open(const std::string& path);
    bool not_a_file() const { return not_a_file_; }
    AVFormatContext* context() const { return context_; }

private:
    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    int fd_ = -1;
    bool not_a_file_ = false;
};

}  // namespace kv3import
