/*
 * Feeds FFmpeg's demuxer through read and seek callbacks over a descriptor opened here. open
 * builds the descriptor, the I/O context and the format context in that order and stores each in a
 * member, so the destructor can clean up after a failure at any stage. Call open once per object:
 * another call would overwrite the held descriptor.
 */
#include "tools/kv3import/media_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "platform/os/regular_file.h"

namespace kv3import {

namespace {

constexpr int kBufferBytes = 65536;

int read_packet(void* opaque, std::uint8_t* to, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, to, static_cast<std::size_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // 64-bit sizes and offsets on every system (a movie may lie past 2 GiB).
    if (whence & AVSEEK_SIZE) {
        std::uint64_t size = 0;
        return platform::open_fd_size(fd, size) ? static_cast<std::int64_t>(size) : AVERROR(errno);
    }
    const std::int64_t at = platform::seek_fd(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

MediaInput::~MediaInput() {
    // The demuxer goes first, since it reads through io_. The buffer is freed through io_ because
    // FFmpeg may have replaced the one allocated in open, and avio_context_free does not free it.
    avformat_close_input(&context_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (fd_ >= 0) ::close(fd_);
}

bool MediaInput::open(const std::string& path) {
    fd_ = platform::open_regular_fd(path.c_str());
    if (fd_ < 0) {
        not_a_file_ = errno == EINVAL;
        return false;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
    // The callbacks keep the address of fd_, so this object must outlive the context and stay in
    // place.
    if (buffer) io_ = avio_alloc_context(buffer, kBufferBytes, 0, &fd_, read_packet, nullptr, seek);
    if (!io_) {
        // No context took the buffer over, so it is freed here; av_free accepts null.
        av_free(buffer);
        return false;
    }
    context_ = avformat_alloc_context();
    if (!context_) return false;
    context_->pb = io_;
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the library frees the context and sets it to null; the
    // input stays ours to free.
    return avformat_open_input(&context_, path.c_str(), nullptr, nullptr) >= 0;
}

}  // namespace kv3import
