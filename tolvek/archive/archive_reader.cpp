#include "tolvek/archive/archive_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include <unistd.h>

#if !defined(_WIN32)
#include <locale.h>
#endif

#include "platform/os/regular_file.h"
#include "tolvek/archive/archive_library.h"

namespace tolvek {

namespace {

constexpr std::size_t kBlock = 65536;

// The library's functions; only called once library_loaded has answered true
// (every handle the reader holds was made after it did).
const ArchiveLibrary& api() {
    return *archive_library().functions;
}

// True when the library could be loaded; else the reader's error says why,
// and the open fails as it would on a damaged archive.
bool library_loaded(std::string& error) {
    const ArchiveLibraryLoad& load = archive_library();
    if (!load.functions) error = load.error;
    return load.functions != nullptr;
}

constexpr std::size_t kSectorSize = 2048;
constexpr std::size_t kRawSectorSize = 2352;
constexpr std::uint32_t kMaxDataOffset = kRawSectorSize - kSectorSize;

// Where an ISO 9660 image's volume descriptors start (sector 16).
constexpr std::size_t kDescriptorsStart = 16 * kSectorSize;

// The reserved ranges of a primary volume descriptor, as [first, last], that
// libarchive insists are zero before it accepts the descriptor.
constexpr std::array<std::pair<std::size_t, std::size_t>, 5> kPvdReserved{{
    {7, 7},
    {72, 79},
    {88, 119},
    {882, 882},
    {1395, 2047},
}};

// libarchive converts entry names (UTF-8 zip names, 7-Zip's and Joliet's UTF-16)
// into the character set of the current locale, and in the default C locale it
// drops every name with a letter outside ASCII. Paths are UTF-8 throughout the
// program, so each call into the library runs with a UTF-8 character set for
// this thread only; nothing else in the process sees the change. (On Windows
// the program's manifest already makes UTF-8 the process code page.)
#if defined(_WIN32)
struct Utf8Names {};
#else
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_) uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_{};
};
#endif

// ARCHIVE_RETRY (for instance a damaged tar header) lies above ARCHIVE_WARN in
// the library's numbering, so "r < ARCHIVE_WARN" would take it for success.
bool succeeded(int r) {
    return r == ARCHIVE_OK || r == ARCHIVE_WARN;
}

std::string error_or(archive* handle, const char* fallback) {
    const char* text = handle ? api().archive_error_string(handle) : nullptr;
    return (text && *text) ? std::string(text) : std::string(fallback);
}

// The filters of `wanted` that the library runs in its own code. A filter it
// can only offer by starting an outside program answers ARCHIVE_WARN when it
// is added; that is found out once, on a handle of its own, so that the real
// handle never carries it.
unsigned internal_filters(unsigned wanted) {
    static const unsigned internal = [] {
        unsigned found = 0;
        archive* probe = api().archive_read_new();
        if (!probe) return found;
        if (api().archive_read_support_filter_gzip(probe) == ARCHIVE_OK) found |= ArchiveKinds::gzip;
        if (api().archive_read_support_filter_bzip2(probe) == ARCHIVE_OK) found |= ArchiveKinds::bzip2;
        if (api().archive_read_support_filter_xz(probe) == ARCHIVE_OK) found |= ArchiveKinds::xz;
        api().archive_read_free(probe);
        return found;
    }();
    return wanted & internal;
}

// Every format and filter the library has, or only those of `kinds`.
void add_support(archive* handle, const ArchiveKinds* kinds) {
    if (!kinds) {
        api().archive_read_support_filter_all(handle);
        api().archive_read_support_format_all(handle);
        return;
    }
    const unsigned filters = internal_filters(kinds->filters);
    if (filters & ArchiveKinds::gzip) api().archive_read_support_filter_gzip(handle);
    if (filters & ArchiveKinds::bzip2) api().archive_read_support_filter_bzip2(handle);
    if (filters & ArchiveKinds::xz) api().archive_read_support_filter_xz(handle);
    if (kinds->formats & ArchiveKinds::zip) api().archive_read_support_format_zip(handle);
    if (kinds->formats & ArchiveKinds::sevenzip) api().archive_read_support_format_7zip(handle);
    if (kinds->formats & ArchiveKinds::rar) api().archive_read_support_format_rar(handle);
    if (kinds->formats & ArchiveKinds::rar5) api().archive_read_support_format_rar5(handle);
    if (kinds->formats & ArchiveKinds::tar) api().archive_read_support_format_tar(handle);
}

}  // namespace

struct ArchiveReader::State {
    archive* handle = nullptr;
    int fd = -1;  // the file opened by path, closed after the handle
    ByteSource source;
    std::vector<unsigned char> buffer;
    bool has_entry = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The handle goes first: closing it may still call back into the source.
    ~State() {
        if (handle) api().archive_read_free(handle);
        if (fd >= 0) ::close(fd);
    }

    static la_ssize_t read_callback(archive* handle, void* self, const void** out) {
        auto* state = static_cast<State*>(self);
        *out = nullptr;
        if (!state->source) return -1;
        // An exception must not unwind through libarchive's C frames; it becomes
        // the library's failure with the exception's text.
        try {
            if (state->buffer.empty()) state->buffer.resize(kBlock);
            std::int64_t got = state->source(state->buffer.data(), state->buffer.size());
            if (got < 0) return -1;
            // A source that claims more than it was given room for has broken its
            // contract; the bytes past the buffer cannot be trusted.
            if (static_cast<std::uint64_t>(got) > state->buffer.size()) {
                api().archive_set_error(handle, EIO, "byte source overran its buffer");
                return -1;
            }
            *out = state->buffer.data();
            return static_cast<la_ssize_t>(got);
        } catch (const std::exception& e) {
            api().archive_set_error(handle, EIO, "%s", e.what());
            return -1;
        }
    }
};

ArchiveReader::ArchiveReader() = default;
ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::open(const std::string& path) {
    return open_path(path, nullptr);
}

bool ArchiveReader::open(const std::string& path, const ArchiveKinds& kinds) {
    return open_path(path, &kinds);
}

// A fresh reading state with a handle that reads the kinds asked for; false,
// with the error set, when the library cannot make one.
bool ArchiveReader::new_handle(const ArchiveKinds* kinds) {
    state_.reset();
    if (!library_loaded(error_)) return false;
    state_ = std::make_unique<State>();
    state_->handle = api().archive_read_new();
    if (!state_->handle) {
        error_ = "cannot open";
        return false;
    }
    add_support(state_->handle, kinds);
    return true;
}

bool ArchiveReader::open_path(const std::string& path, const ArchiveKinds* kinds) {
    [[maybe_unused]] Utf8Names utf8;
    if (!new_handle(kinds)) return false;
    // Only a regular file: a fifo or a device would block the reader for good.
    state_->fd = platform::open_regular_fd(path.c_str());
    if (state_->fd < 0) {
        error_ = "Failed to open '" + path + "'";  // the library's own text for a file it cannot open
        return false;
    }
    if (!succeeded(api().archive_read_open_fd(state_->handle, state_->fd, kBlock))) {
        error_ = error_or(state_->handle, "cannot open");
        return false;
    }
    return true;
}

bool ArchiveReader::open_memory(const void* data, std::size_t size, const ArchiveKinds& kinds) {
    [[maybe_unused]] Utf8Names utf8;
    if (!new_handle(&kinds)) return false;
    // The library only reads the bytes; its signature predates const.
    if (!succeeded(api().archive_read_open_memory(state_->handle, const_cast<void*>(data), size))) {
        error_ = error_or(state_->handle, "cannot open");
        return false;
    }
    return true;
}

bool ArchiveReader::open_source(ByteSource source, bool iso_only, const ArchiveKinds* kinds,
                                const char* fallback) {
    [[maybe_unused]] Utf8Names utf8;
    state_.reset();
    if (!library_loaded(error_)) return false;
    state_ = std::make_unique<State>();
    state_->source = std::move(source);
    state_->handle = api().archive_read_new();
    if (!state_->handle) {
        error_ = fallback;
        return false;
    }
    if (iso_only) {
        api().archive_read_support_format_iso9660(state_->handle);
    } else {
        add_support(state_->handle, kinds);
    }
    if (!succeeded(
            api().archive_read_open(state_->handle, state_.get(), nullptr, &State::read_callback, nullptr))) {
        error_ = error_or(state_->handle, fallback);
        return false;
    }
    return true;
}

bool ArchiveReader::open_stream(ByteSource source) {
    return open_source(std::move(source), false, nullptr, "not an archive");
}

bool ArchiveReader::open_stream(ByteSource source, const ArchiveKinds& kinds) {
    return open_source(std::move(source), false, &kinds, "not an archive");
}

bool ArchiveReader::open_iso(ByteSource source) {
    return open_source(reserved_fields_cleared(std::move(source)), true, nullptr, "not an ISO 9660 image");
}

bool ArchiveReader::next(Entry& entry) {
    if (!state_ || !state_->handle) {
        error_ = "damaged archive";
        return false;
    }
    [[maybe_unused]] Utf8Names utf8;
    archive_entry* ae = nullptr;
    for (;;) {
        int r = api().archive_read_next_header(state_->handle, &ae);
        if (r == ARCHIVE_EOF) return false;
        // A warning still delivers the entry.
        if (!succeeded(r) || !ae) {
            error_ = error_or(state_->handle, "damaged archive");
            return false;
        }
        const char* name = api().archive_entry_pathname(ae);
        entry.name = name ? name : "";
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        // An ISO image's record of its root folder is no entry of it.
        if (entry.name != "." || api().archive_entry_filetype(ae) != AE_IFDIR) break;
    }
    entry.size = api().archive_entry_size_is_set(ae) ? api().archive_entry_size(ae) : -1;
    const auto type = api().archive_entry_filetype(ae);
    entry.is_folder = type == AE_IFDIR;
    entry.is_other = (type != AE_IFDIR && type != AE_IFREG) || api().archive_entry_hardlink(ae) != nullptr ||
                     api().archive_entry_symlink(ae) != nullptr;
    entry.mode = static_cast<std::uint16_t>(api().archive_entry_perm(ae) & 07777);
    state_->has_entry = true;
    return true;
}

std::int64_t ArchiveReader::read(void* buffer, std::size_t size) {
    if (!state_ || !state_->handle || !state_->has_entry) return -1;
    size = std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<la_ssize_t>::max()));
    [[maybe_unused]] Utf8Names utf8;
    la_ssize_t got = api().archive_read_data(state_->handle, buffer, size);
    if (got < 0) {
        error_ = error_or(state_->handle, "damaged entry");
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

ArchiveKinds ArchiveReader::kinds_found() const {
    ArchiveKinds found;
    if (!state_ || !state_->handle) return found;
    archive* handle = state_->handle;
    switch (api().archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_ZIP:
            found.formats = ArchiveKinds::zip;
            break;
        case ARCHIVE_FORMAT_7ZIP:
            found.formats = ArchiveKinds::sevenzip;
            break;
        case ARCHIVE_FORMAT_RAR:
            found.formats = ArchiveKinds::rar;
            break;
        case ARCHIVE_FORMAT_RAR_V5:
            found.formats = ArchiveKinds::rar5;
            break;
        case ARCHIVE_FORMAT_TAR:
            found.formats = ArchiveKinds::tar;
            break;
        default:
            return {};
    }
    for (int i = 0; i < api().archive_filter_count(handle); ++i) {
        switch (api().archive_filter_code(handle, i)) {
            case ARCHIVE_FILTER_NONE:
                break;
            case ARCHIVE_FILTER_GZIP:
                found.filters |= ArchiveKinds::gzip;
                break;
            case ARCHIVE_FILTER_BZIP2:
                found.filters |= ArchiveKinds::bzip2;
                break;
            case ARCHIVE_FILTER_XZ:
                found.filters |= ArchiveKinds::xz;
                break;
            default:
                return {};
        }
    }
    return found;
}

ByteSource ArchiveReader::entry_stream() {
    return [this](void* buffer, std::size_t size) { return read(buffer, size); };
}

std::int64_t ArchiveReader::bytes_read() const {
    if (!state_ || !state_->handle) return 0;
    // -1 names the filter nearest the archive file itself: its bytes before
    // any decompression. The library answers -1 when it has no filters.
    la_int64_t n = api().archive_filter_bytes(state_->handle, -1);
    return n > 0 ? static_cast<std::int64_t>(n) : 0;
}

ByteSource reserved_fields_cleared(ByteSource source) {
    struct Filter {
        ByteSource source;
        std::vector<unsigned char> head;
        std::size_t served = 0;
    };
    auto f = std::make_shared<Filter>();
    f->source = std::move(source);

    // Read the head at once; a failure only makes the image look short.
    f->head.resize(kBlock);
    std::size_t have = 0;
    while (f->source && have < f->head.size()) {
        std::int64_t got = f->source(f->head.data() + have, f->head.size() - have);
        if (got <= 0 || static_cast<std::uint64_t>(got) > f->head.size() - have) break;
        have += static_cast<std::size_t>(got);
    }
    f->head.resize(have);

    for (std::size_t at = kDescriptorsStart; at + kSectorSize <= f->head.size(); at += kSectorSize) {
        unsigned char* d = f->head.data() + at;
        if (std::memcmp(d + 1, "CD001", 5) != 0) break;
        if (d[0] == 255) break;
        if (d[0] != 1) continue;
        for (const auto& [first, last] : kPvdReserved) std::memset(d + first, 0, last - first + 1);
    }

    return [f](void* buffer, std::size_t size) -> std::int64_t {
        if (f->served < f->head.size()) {
            // Never mixes head and source bytes in one answer: a request that
            // reaches the end of the head is answered short.
            std::size_t n = std::min(size, f->head.size() - f->served);
            if (n) std::memcpy(buffer, f->head.data() + f->served, n);
            f->served += n;
            return static_cast<std::int64_t>(n);
        }
        if (!f->source) return -1;
        return f->source(buffer, size);
    };
}

ByteSource cooked_sectors(ByteSource source, std::uint32_t data_offset) {
    // Differs from the old game: an offset that would put the data past the end
    // of the raw sector gives a source that fails instead of reading out of bounds.
    if (data_offset > kMaxDataOffset) return [](void*, std::size_t) -> std::int64_t { return -1; };

    struct Filter {
        ByteSource source;
        std::uint32_t data_offset = 0;
        std::array<unsigned char, kRawSectorSize> sector{};
        std::uint64_t pos = kSectorSize;  // data bytes of `sector` already served
        bool ended = false;
    };
    auto f = std::make_shared<Filter>();
    f->source = std::move(source);
    f->data_offset = data_offset;

    return [f](void* buffer, std::size_t size) -> std::int64_t {
        if (size == 0) return 0;
        size =
            std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (f->pos == kSectorSize) {
                if (f->ended) break;
                if (!f->source) return -1;
                std::size_t have = 0;
                while (have < kRawSectorSize) {
                    std::int64_t got = f->source(f->sector.data() + have, kRawSectorSize - have);
                    if (got < 0 || static_cast<std::uint64_t>(got) > kRawSectorSize - have) return -1;
                    if (got == 0) {
                        // A partial last sector holds no whole data block: dropped.
                        f->ended = true;
                        return static_cast<std::int64_t>(done);
                    }
                    have += static_cast<std::size_t>(got);
                }
                f->pos = 0;
            }
            std::size_t n = std::min<std::size_t>(kSectorSize - f->pos, size - done);
            std::memcpy(out + done, f->sector.data() + f->data_offset + f->pos, n);
            f->pos += n;
            done += n;
        }
        return static_cast<std::int64_t>(done);
    };
}

bool is_archive_name(std::string_view name) {
    if (name.size() < 3) return false;
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::string_view kEndings[] = {".zip", ".7z", ".rar", ".tar", ".tgz",
                                                    ".txz", ".gz", ".xz",  ".iso"};
    return std::any_of(std::begin(kEndings), std::end(kEndings),
                       [&](std::string_view end) { return lower.ends_with(end); });
}

}  // namespace tolvek
