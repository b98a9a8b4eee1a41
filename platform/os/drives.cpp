/*
 * Reads the texts in which Linux describes mounted discs: the mountinfo table and the escaped
 * names of volume labels. A table line is split at its spaces first and its escapes are decoded
 * afterwards; the other way round, a space inside a mount point would break the field in two. The
 * split fields only point into the caller's text, while the decoded results are strings of their
 * own.
 */
#include "platform/os/drives.h"

#include <cstddef>

namespace platform::os {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The kernel writes space, tab, newline and backslash in mount points as a
// backslash and three octal digits.
std::string decode_octal(std::string_view field) {
    const auto oct = [](char d) { return d >= '0' && d <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && oct(field[i + 1]) &&
            oct(field[i + 2]) && oct(field[i + 3])) {
            // "\040" gives 0, 4 << 3 and 0, together 32, a space.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// A run of spaces counts as one separator, so no field is empty.
std::vector<std::string_view> split_spaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

std::string decode_label_escapes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            // "\x20" gives 2 * 16 + 0 = 32, a space. If either character is no hex digit, the
            // backslash is kept and the rest is read as ordinary text.
            const int hi = hex_digit(name[i + 2]), lo = hex_digit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::vector<OpticalDrive> disc_mounts_in_mountinfo(std::string_view text) {
    std::vector<OpticalDrive> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> fields = split_spaces(text.substr(pos, end - pos));
        // Moved on before the checks below, so that a line passed over is not read again.
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        if (fields.size() < 7) continue;
        // The number of optional fields varies, so the lone dash has to be searched for. In "36 35
        // 11:0 / /mnt ro shared:1 - udf /dev/sr0 ro" it is field 7, the type field 8 and the
        // source field 9.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // Also catches a line without a dash, where the search stopped at the end.
        if (dash + 2 >= fields.size()) continue;
        const std::string_view type = fields[dash + 1];
        if (type != "iso9660" && type != "udf") continue;
        mounts.push_back({decode_octal(fields[4]), decode_octal(fields[dash + 2])});
    }
    return mounts;
}

}  // namespace platform::os
