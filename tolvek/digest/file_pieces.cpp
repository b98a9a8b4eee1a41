#include "tolvek/digest/file_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/os/regular_file.h"

namespace tolvek {

bool digest_file_pieces(const std::filesystem::path& path,
                        const std::function<void(const std::uint8_t* data, std::size_t size)>& piece) {
    constexpr std::size_t kPiece = 1u << 20;
    const int fd = platform::open_regular_fd(path.c_str());
    if (fd < 0) return false;
#if defined(POSIX_FADV_SEQUENTIAL)
    // Read once from start to end: the system may read ahead further and
    // drop what was read sooner.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kPiece]);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kPiece);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        piece(buffer.get(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

}  // namespace tolvek
