/*
 * Converts text between UTF-8 and Windows-1252, one table serving both directions. Going to bytes
 * can fail, and stops at the first sequence it can't convert; coming back has a character for
 * every byte.
 */
#include "draxel/qutil/cp1252.h"

#include <cstdint>

#include "draxel/qutil/utf8.h"

namespace korv3 {

namespace {

// Characters of the bytes 0x80 to 0x9F; every other byte is the character of
// its own number.
constexpr std::uint16_t kHighRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The byte for a character, or -1 when Windows-1252 has none.
int byte_of(std::uint32_t cp) {
    // 0x80 to 0x9F must go through the table: 0x0081 is found there, 0x0080 is not and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighRow[i] == cp) return 0x80 + i;
    }
    return -1;
}

}  // namespace

bool utf8_to_cp1252(std::string_view text, std::string& out) {
    // `text` must not view `out`, which is emptied here; after a false return it holds the part
    // converted so far.
    out.clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            if (n - i < 2) return false;
            cp = (std::uint32_t{b} & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (n - i < 3) return false;
            // The euro sign, E2 82 AC: 0x2000 | 0x80 | 0x2C = 0x20AC, entry 0 of the table, so
            // byte 0x80.
            cp = (std::uint32_t{b} & 0x0F) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            i += 3;
        } else {
            // Four-byte sequences end here too; their characters lie above 0xFFFF, beyond the
            // table.
            return false;
        }
        const int c = byte_of(cp);
        if (c < 0) return false;
        out += static_cast<char>(c);
    }
    return true;
}

std::string cp1252_to_utf8(std::string_view text) {
    std::string out;
    // A lower bound: bytes from 0x80 up grow to two or three.
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        qutl::append_utf8(out, (b >= 0x80 && b <= 0x9F) ? kHighRow[b - 0x80] : b);
    }
    return out;
}

}  // namespace korv3
