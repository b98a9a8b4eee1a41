/*
 * Moves whole buffers over two descriptors by repeating the system calls until the count is met,
 * the input ends or a call fails. Read returns how much arrived, so a caller detects a cut-off by
 * comparing counts, while write only tells success or failure.
 */
#include "tools/kv3indeo/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace indeo {

namespace {

// The most bytes one call moves: Windows' calls take an unsigned int count.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

class FdIo final : public ServeIo {
public:
    FdIo(int in, int out) : in_(in), out_(out) {}
    ~FdIo() override { ::close(out_); }
    FdIo(const FdIo&) = delete;
    FdIo& operator=(const FdIo&) = delete;

    std::size_t read(void* to, std::size_t n) override {
        auto* out = static_cast<std::uint8_t*>(to);
        std::size_t done = 0;
        while (done < n) {
            const auto got = ::read(in_, out + done, n - done < kMostAtOnce ? n - done : kMostAtOnce);
            // A signal that interrupts the call before data moved is no failure, so the same piece
            // is tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    bool write(const void* from, std::size_t n) override {
        const auto* in = static_cast<const std::uint8_t*>(from);
        while (n > 0) {
            const auto put = ::write(out_, in, n < kMostAtOnce ? n : kMostAtOnce);
            if (put < 0 && errno == EINTR) continue;
            // A zero count ends the loop too, as repeating it could go on forever.
            if (put <= 0) return false;
            in += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }

private:
    int in_;
    int out_;
};

}  // namespace

std::unique_ptr<ServeIo> fd_io(int in, int out) {
    return std::make_unique<FdIo>(in, out);
}

}  // namespace indeo
