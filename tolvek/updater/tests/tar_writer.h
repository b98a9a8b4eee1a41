/*
 * Builds a tar archive in memory as one string, so a test can write it to disk, cut it short or
 * keep it as a seed. Each entry becomes a 512-byte header, and plain files add their bytes, padded
 * to whole blocks; 1024 zero bytes close the archive.
 */
#pragma once
// A small ustar writer for update archives made by the tests: files, folders,
// links and devices with any name, mode and bytes.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kv3test {

struct TarEntry {
    TarEntry(std::string n, char t = '0', unsigned m = 0644, std::string d = {}, std::string l = {})
        : name(std::move(n)), type(t), mode(m), data(std::move(d)), link(std::move(l)) {}
    std::string name;
    char type = '0';  // '0' file, '5' folder, '1' hard link, '2' symbolic link, '3' device
    unsigned mode = 0644;
    std::string data;
    std::string link;
};

inline std::string tar_of(const std::vector<TarEntry>& entries) {
    std::string out;
    for (const TarEntry& e : entries) {
        std::string h(512, '\0');
        const auto put = [&h](std::size_t at, std::size_t width, const std::string& text) {
            h.replace(at, std::min(width, text.size()), text.substr(0, width));
        };
        // Writes width - 1 digits with leading zeros and leaves the last byte as the zero it was
        // filled with: mode 0644 in a field of 8 becomes "0000644" and a NUL.
        const auto octal = [&put](std::size_t at, std::size_t width, unsigned long long value) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%0*llo", static_cast<int>(width - 1), value);
            put(at, width - 1, buf);
        };
        put(0, 100, e.name);
        octal(100, 8, e.mode);
        octal(108, 8, 0);
        octal(116, 8, 0);
        // Only plain files are followed by data, so other types must state size 0 or a reader
        // would skip over the next header.
        octal(124, 12, e.type == '0' ? e.data.size() : 0);
        octal(136, 12, 0);
        h[156] = e.type;
        put(157, 100, e.link);
        // The explicit length keeps the NUL that belongs to the magic.
        put(257, 6, std::string("ustar\0", 6));
        put(263, 2, "00");
        // The checksum counts its own field as eight spaces, so this comes after every other field
        // is set and before the sum.
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06o", sum);
        h.replace(148, 7, std::string(buf, 6) + '\0');
        out += h;
        if (e.type == '0') {
            out += e.data;
            // 5000 bytes leave 392 in the last block and get 120 zeros; the outer remainder turns
            // a full 512 into none.
            out.append((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    out.append(1024, '\0');
    return out;
}

}  // namespace kv3test
