/*
 * Turns character-set names into code page numbers, and code page numbers into converter names for
 * iconv. The system's code page is found by asking a temporary locale for its character set and
 * looking that name up. The three conversions all end in one iconv call over the whole text, which
 * either succeeds completely or leaves the output empty. UTF-16 passes through it as little-endian
 * bytes, split and joined by hand here, so the machine's own byte order does not matter.
 */
#include "platform/os/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <string>

namespace platform {

namespace {

// Brings the spellings of a name together: "iso-8859_15" and "ISO8859-15" both become "ISO885915".
// Only ASCII letters are raised, whatever the locale.
std::string upper_without_dashes(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '-' || c == '_') continue;
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// 0 stands for no number: the text is empty, has a character that is not a digit, or is longer
// than five digits. The length limit also keeps the sum far from overflowing an int.
int digits_value(std::string_view s) {
    if (s.empty() || s.size() > 5) return 0;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

int code_page_of_charset(std::string_view charset) {
    const std::string name = upper_without_dashes(charset);
    if (name == "UTF8") return 65001;
    // The first name is "ANSI_X3.4-1968" after its underscore and dash were dropped.
    if (name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return 20127;
    if (name.starts_with("ISO8859")) {
        // "ISO885915" leaves "15", which gives 28590 + 15 = 28605. A part of 0 or one that is no
        // number gives 0.
        const int part = digits_value(std::string_view(name).substr(7));
        return part > 0 ? 28590 + part : 0;
    }
    if (name.starts_with("CP")) return digits_value(std::string_view(name).substr(2));
    if (name.starts_with("WINDOWS")) return digits_value(std::string_view(name).substr(7));
    return 0;
}

int ansi_code_page() {
    // A locale object of its own, made from the environment, so the program's
    // locale (and every number it reads and writes) stays "C".
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // An environment naming a locale the system does not have counts as plain ASCII, 20127.
    if (loc == static_cast<locale_t>(0)) return code_page_of_charset("ANSI_X3.4-1968");
    // The name belongs to the locale object, so it is looked up before that object is freed.
    const int page = code_page_of_charset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return page;
}

namespace {

std::string iconv_name(unsigned code_page) {
    return code_page == 65001 ? std::string("UTF-8") : "CP" + std::to_string(code_page);
}

// Converts all of `in`; false when the converter is unknown, a byte sequence
// has no character in the target, or the converter would have substituted one
// (a non-reversible conversion counts the characters it replaced).
bool iconv_all(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string bytes(in);
    // Room for four bytes per input byte, and some to spare for a closing sequence. Should the
    // output still not fit, iconv fails and the whole conversion is false; a cut text is never
    // handed out.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = bytes.data();
    std::size_t src_left = bytes.size();
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t replaced = iconv(cd, &src, &src_left, &dst, &dst_left);
    // An error comes back as the largest size_t, so testing for 0 rules out both errors and
    // substituted characters.
    bool ok = replaced == 0 && src_left == 0;
    // With no input, iconv writes the bytes that bring a stateful encoding back to its first
    // state. They belong to the text, so this comes before the length is taken from dst_left.
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buffer.data(), buffer.size() - dst_left);
    return ok;
}

}  // namespace

bool code_page_to_utf16(unsigned code_page, std::string_view bytes, std::u16string& out) {
    out.clear();
    std::string le;
    if (!iconv_all("UTF-16LE", iconv_name(code_page).c_str(), bytes, le)) return false;
    out.resize(le.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Without the unsigned casts a byte from 0x80 up would be sign-extended and spoil the
        // other half. The bytes AC 20 give 0x20AC.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * i]) |
                                       (static_cast<unsigned char>(le[2 * i + 1]) << 8));
    }
    return true;
}

bool utf16_to_utf8(std::u16string_view text, std::string& out) {
    std::string le(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        le[2 * i] = static_cast<char>(text[i] & 0xFF);
        le[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return iconv_all("UTF-8", "UTF-16LE", le, out);
}

bool utf8_to_code_page(std::string_view utf8, unsigned code_page, std::string& out) {
    return iconv_all(iconv_name(code_page).c_str(), "UTF-8", utf8, out);
}

}  // namespace platform
