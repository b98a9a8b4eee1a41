#include "tolvek/digest/file_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "platform/os/regular_file.h"

namespace tolvek {

bool digest_file_pieces(const std::filesystem::path& path,
                        const std::function<void(const std::uint8_t* data, std::size_t size)>& piece) {
    constexpr std::size_t kPiece = 1u << 20;
    const int fd = platform::open_regular_fd(path.string().c_str());
    if (fd < 0) return false;
#if defined(POSIX_FADV_SEQUENTIAL)
    // Read once from start to end: the system may read ahead further and
    // drop what was read sooner.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // On a page boundary: the kernel's copy into a buffer that starts a few
    // bytes into a page takes some 40 % longer (measured on a fresh process,
    // whose first large block the allocator places 16 bytes past a page).
    constexpr std::align_val_t kPage{4096};
    struct Free {
        void operator()(std::uint8_t* p) const { ::operator delete(p, kPage); }
    };
    const std::unique_ptr<std::uint8_t, Free> buffer(
        static_cast<std::uint8_t*>(::operator new(kPiece, kPage)));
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
