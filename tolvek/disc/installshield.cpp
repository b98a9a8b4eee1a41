#include "tolvek/disc/installshield.h"

#include <algorithm>
#include <cstring>

#include "tolvek/archive/zip.h"
#include "tolvek/digest/md5.h"

namespace tolvek {

namespace {

constexpr std::uint8_t kFlagSplit = 1;
constexpr std::uint8_t kFlagObfuscated = 2;
constexpr std::uint8_t kFlagCompressed = 4;
constexpr std::uint8_t kFlagInvalid = 8;
constexpr std::uint64_t kDescriptorBytes = 58;
// How far past its expanded size a file's chunks are counted: beyond this the
// cabinet is plainly not the file's, and the count would only cost time.
constexpr std::uint64_t kMostCounted = std::uint64_t{1} << 20;
// The most room a file's inflated bytes are given before they come: a header
// may claim up to 4 GiB for a file of a few bytes.
constexpr std::uint64_t kRoomAtOnce = std::uint64_t{64} << 20;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Descriptor {
    std::string path;
    std::uint8_t flags = 0;
    std::uint32_t expanded = 0;
    std::uint32_t compressed = 0;
    std::uint32_t data_offset = 0;
    const std::uint8_t* md5 = nullptr;
};

std::string name_at(const std::vector<std::uint8_t>& h, std::uint64_t at) {
    if (at >= h.size()) return {};
    const auto* start = reinterpret_cast<const char*>(h.data() + at);
    const std::size_t room = h.size() - static_cast<std::size_t>(at);
    const void* nul = std::memchr(start, 0, room);
    return std::string(start, nul ? static_cast<const char*>(nul) - start : room);
}

// Walks the header's file table; `each` gets every file that is not passed
// over. `lister` words the version refusal the lister's way.
bool walk_header(const std::vector<std::uint8_t>& h, bool lister, std::string* error,
                 const std::function<bool(Descriptor&&)>& each) {
    if (h.size() < 20 || std::memcmp(h.data(), "ISc(", 4) != 0) {
        *error = "not an InstallShield header";
        return false;
    }
    const std::uint32_t version_word = le32(h.data() + 4);
    const std::uint32_t major = (version_word >> 24) == 1 ? (version_word >> 12) & 0xF : 0;
    if (major != 5) {
        *error = lister ? "not InstallShield 5"
                        : "InstallShield version " + std::to_string(major) + ", not 5 (version word " +
                              std::to_string(version_word) + ")";
        return false;
    }
    // Differs from the old game: every sum of header fields is formed in 64
    // bits, so large offsets cannot wrap around into the header.
    const std::uint64_t c = le32(h.data() + 12);
    if (c + 48 > h.size()) {
        *error = "cab descriptor out of the header";
        return false;
    }
    const std::uint64_t ft = c + le32(h.data() + c + 12);
    const std::uint64_t d = le32(h.data() + c + 28);
    const std::uint64_t f = le32(h.data() + c + 40);
    if (ft + (d + f) * 4 > h.size()) {
        *error = "file table out of the header";
        return false;
    }
    for (std::uint64_t i = 0; i < f; ++i) {
        const std::uint64_t p = ft + le32(h.data() + ft + (d + i) * 4);
        if (p + kDescriptorBytes > h.size()) {
            *error = "file descriptor out of the header";
            return false;
        }
        const std::uint8_t* e = h.data() + p;
        const std::uint32_t name_pos = le32(e);
        const std::uint32_t dir_index = le32(e + 4);
        Descriptor desc;
        desc.flags = e[8];
        desc.expanded = le32(e + 10);
        desc.compressed = le32(e + 14);
        desc.data_offset = le32(e + 38);
        desc.md5 = e + 42;
        if (dir_index >= d || name_pos == 0 || (desc.flags & kFlagInvalid) || desc.data_offset == 0) continue;
        const std::string dir = name_at(h, ft + le32(h.data() + ft + std::uint64_t{dir_index} * 4));
        const std::string name = name_at(h, ft + name_pos);
        desc.path = dir.empty() ? name : dir + "/" + name;
        for (char& ch : desc.path)
            if (ch == '\\') ch = '/';
        if (!each(std::move(desc))) return false;
    }
    return true;
}

}  // namespace

bool read_installshield_cab(const std::vector<std::uint8_t>& header, std::uint64_t cab_size,
                            const std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)>& read,
                            const std::function<bool(CabFile&&)>& take, std::string* error) {
    // One file's stored and inflated bytes, kept from file to file: a taker
    // that leaves the bytes it is handed gives their room back, so each file
    // is not read and inflated into memory the system must map and clear anew.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> data;
    return walk_header(header, false, error, [&](Descriptor&& desc) {
        const std::string& path = desc.path;
        if (desc.flags & kFlagSplit) {
            *error = path + " is split across volumes";
            return false;
        }
        if (desc.flags & kFlagObfuscated) {
            *error = path + " is obfuscated (not supported)";
            return false;
        }
        const bool compressed = (desc.flags & kFlagCompressed) != 0;
        const std::uint64_t stored = compressed ? desc.compressed : desc.expanded;
        if (std::uint64_t{desc.data_offset} + stored > cab_size) {
            *error = path + ": data past the cabinet's end";
            return false;
        }
        bytes.assign(static_cast<std::size_t>(stored), 0);
        if (stored > 0 && !read(desc.data_offset, stored, bytes.data())) {
            *error = path + ": cannot be read from the cabinet";
            return false;
        }
        data.clear();
        // What the chunks inflate to past the expanded size: counted, never kept.
        std::uint64_t over = 0;
        bool counted_all = true;
        // Each inflated chunk goes into the MD5 while it is still in the cache,
        // rather than in a second walk over the whole file.
        Md5 sum;
        if (compressed) {
            // Differs from the old game: no room is taken from the header's
            // expanded size up front, and no chunk keeps more than what is left
            // of it, so a lying header costs no more memory than the file it
            // promises; the rest is only counted, for the sentence below, and
            // past kMostCounted not even that. The room set aside at once is
            // the expanded size up to kRoomAtOnce (or four times the stored
            // bytes, already in memory, when that is more): the system gives
            // it pages only as the chunks fill them, and a file up to that
            // size is inflated in place with no copy of what it has.
            data.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(desc.expanded, std::max<std::uint64_t>(stored * 4, kRoomAtOnce))));
            std::size_t pos = 0;
            while (pos < bytes.size()) {
                if (bytes.size() - pos < 2) {
                    *error = path + ": bad chunk length";
                    return false;
                }
                const std::size_t length = bytes[pos] | (static_cast<std::size_t>(bytes[pos + 1]) << 8);
                pos += 2;
                if (length == 0 || length > bytes.size() - pos) {
                    *error = path + ": bad chunk length";
                    return false;
                }
                if (over > kMostCounted) {
                    counted_all = false;
                    pos += length;
                    continue;
                }
                const std::size_t left = desc.expanded > data.size() ? desc.expanded - data.size() : 0;
                std::uint64_t past = 0;
                const std::size_t before = data.size();
                if (!inflate_counting_after(bytes.data() + pos, length, data, left, &past)) {
                    *error = path + ": does not inflate";
                    return false;
                }
                sum.update(data.data() + before, data.size() - before);
                over += past;
                pos += length;
            }
        } else {
            data.swap(bytes);
            sum.update(data.data(), data.size());
        }
        if (data.size() != desc.expanded || over > 0) {
            *error = path + ": " + (counted_all ? "" : "at least ") + std::to_string(data.size() + over) +
                     " bytes, not " + std::to_string(desc.expanded);
            return false;
        }
        std::uint8_t digest[16];
        sum.final(digest);
        if (std::memcmp(digest, desc.md5, 16) != 0) {
            *error = path + ": MD5 does not match (a damaged cabinet?)";
            return false;
        }
        CabFile file{path, std::move(data)};
        const bool taken = take(std::move(file));
        data = std::move(file.data);
        if (!taken) {
            *error = path + ": not taken";
            return false;
        }
        return true;
    });
}

bool read_installshield(const std::vector<std::uint8_t>& hdr, const std::vector<std::uint8_t>& cab,
                        std::vector<CabFile>* files, std::string* error) {
    return read_installshield_cab(
        hdr, cab.size(),
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            std::memcpy(out, cab.data() + offset, static_cast<std::size_t>(length));
            return true;
        },
        [&](CabFile&& file) {
            files->push_back(std::move(file));
            return true;
        },
        error);
}

bool list_installshield(const std::vector<std::uint8_t>& hdr, std::vector<CabListing>& files, std::string* error) {
    return walk_header(hdr, true, error, [&](Descriptor&& desc) {
        files.push_back({desc.path, desc.expanded});
        return true;
    });
}

}  // namespace tolvek
