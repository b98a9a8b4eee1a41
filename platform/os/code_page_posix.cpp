#include "platform/os/code_page.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace platform {

namespace {

std::string upper_without_dashes(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '-' || c == '_') continue;
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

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
    if (name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return 20127;
    if (name.starts_with("ISO8859")) {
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
    if (loc == static_cast<locale_t>(0)) return code_page_of_charset("ANSI_X3.4-1968");
    const int page = code_page_of_charset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return page;
}

}  // namespace platform
