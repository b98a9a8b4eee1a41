#include "upgrades/editor/archive_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "draxel/qutil/compat.h"

namespace korv3 {

namespace {

constexpr std::size_t kRecord = 148;
constexpr std::size_t kFooter = 8;
constexpr std::size_t kNameBytes = 64;

std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void set_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string record_name(const std::uint8_t* record) {
    const char* field = reinterpret_cast<const char*>(record + 8);
    std::size_t n = 0;
    while (n < kNameBytes && field[n] != '\0') ++n;
    return std::string(field, n);
}

}  // namespace

std::vector<std::uint8_t> archive_set_entry(std::span<const std::uint8_t> image, std::string_view name,
                                            std::span<const std::uint8_t> bytes, bool add) {
    if (image.size() < kFooter) return {};
    const std::uint8_t* footer = image.data() + image.size() - kFooter;
    if (get_u32(footer) != 1) return {};
    const std::uint64_t count = get_u32(footer + 4);
    if (count * kRecord > image.size() - kFooter) return {};
    const std::size_t data_end = image.size() - kFooter - static_cast<std::size_t>(count * kRecord);

    std::vector<std::uint8_t> index(image.begin() + static_cast<std::ptrdiff_t>(data_end),
                                    image.end() - static_cast<std::ptrdiff_t>(kFooter));
    // Differs from the old game: a new entry's name kept 63 bytes while the
    // archive writer keeps 64 (a full field has no zero), so a mod's entry of a
    // 64-byte name, written into its entries file whole, was laid over the
    // game's archive under another name; both now keep the same 64 bytes.
    const std::string wanted(name.substr(0, std::min(name.size(), kNameBytes)));
    std::int64_t match = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = index.data() + i * kRecord;
        const std::uint64_t offset = get_u32(record);
        const std::uint64_t size = get_u32(record + 4);
        if (offset > data_end || size > data_end - offset) return {};
        if (match < 0 && compat::stricmp_ascii(record_name(record).c_str(), wanted.c_str()) == 0)
            match = static_cast<std::int64_t>(i);
    }
    std::size_t records = static_cast<std::size_t>(count);
    if (match < 0) {
        if (!add) return {};
        std::uint8_t record[kRecord] = {};
        std::memcpy(record + 8, wanted.data(), wanted.size());
        index.insert(index.end(), record, record + kRecord);
        match = static_cast<std::int64_t>(records++);
    }

    // The new image's size is known before a byte is laid: it is made in one
    // piece rather than grown (an archive is tens of megabytes).
    std::uint64_t data_size = 0;
    for (std::size_t i = 0; i < records; ++i)
        data_size += static_cast<std::int64_t>(i) == match ? bytes.size() : get_u32(index.data() + i * kRecord + 4);
    // Offsets are signed 32-bit numbers in the format: an image past that
    // could not be read back.
    if (data_size > 0x7fffffffu) return {};
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(data_size) + index.size() + kFooter);
    for (std::size_t i = 0; i < records; ++i) {
        std::uint8_t* record = index.data() + i * kRecord;
        const std::size_t at = out.size();
        if (static_cast<std::int64_t>(i) == match) {
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else {
            const std::size_t offset = get_u32(record);
            const std::size_t size = get_u32(record + 4);
            out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                       image.begin() + static_cast<std::ptrdiff_t>(offset + size));
        }
        set_u32(record, static_cast<std::uint32_t>(at));
        set_u32(record + 4, static_cast<std::uint32_t>(out.size() - at));
    }
    out.insert(out.end(), index.begin(), index.end());
    put_u32(out, 1);
    put_u32(out, static_cast<std::uint32_t>(records));
    return out;
}

}  // namespace korv3
