#include "sdlfe/startup/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "draxel/qutil/cp1252.h"
#include "platform/os/code_page.h"
#include "platform/os/registry.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

namespace {

constexpr unsigned kUtf8Page = 65001;
constexpr unsigned kWesternPage = 1252;
constexpr unsigned kAsciiPage = 20127;

std::mutex g_seams_mutex;
CodePageSeams g_seams;

CodePageSeams seams() {
    const std::lock_guard<std::mutex> lock(g_seams_mutex);
    return g_seams;
}

std::optional<std::string> registry_code_page_text() {
    std::optional<std::string> text =
        platform::registry_read_text("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP");
    // The value is read into 16 UTF-16 units with the closing zero: a longer one is unreadable.
    if (text && text->size() > 15) return std::nullopt;
    return text;
}

// The decimal number the text begins with; 0 when it begins with none.
unsigned leading_number(const std::string& text) {
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 0xFFFFFFFFul) return 0;
    }
    return static_cast<unsigned>(value);
}

// Converts all of `in` with iconv; false when the converter is unknown or a
// byte sequence has no character in the target.
bool iconv_all(const char* to, const char* from, const char* in, std::size_t in_size, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in_size * 4 + 8, '\0');
    char* src = const_cast<char*>(in);
    std::size_t src_left = in_size;
    char* dst = out.data();
    std::size_t dst_left = out.size();
    bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(ok ? out.size() - dst_left : 0);
    return ok;
}

}  // namespace

void set_code_page_seams(CodePageSeams s) {
    const std::lock_guard<std::mutex> lock(g_seams_mutex);
    g_seams = std::move(s);
}

bool utf8_code_page_in_use() {
    const CodePageSeams s = seams();
    const int page = s.process_code_page ? s.process_code_page() : platform::ansi_code_page();
    if (std::getenv("KV3_OLD_WINDOWS")) return false;
    // The plain "C" locale is ASCII, which UTF-8 contains: file names and texts
    // pass through it untouched, so it counts as UTF-8 here.
    return static_cast<unsigned>(page) == kUtf8Page || static_cast<unsigned>(page) == kAsciiPage;
}

std::u16string code_page_to_wide(unsigned code_page, const std::string& text) {
    if (text.empty()) return {};
    std::string bytes;
    if (code_page == kWesternPage) {
        // The game's own table, which like the system's conversion gives the
        // five bytes the code page leaves undefined as the C1 controls.
        const std::string utf8 = korv3::cp1252_to_utf8(text);
        if (!iconv_all("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), bytes)) return {};
    } else {
        const std::string name = code_page == kUtf8Page ? std::string("UTF-8") : "CP" + std::to_string(code_page);
        if (!iconv_all("UTF-16LE", name.c_str(), text.data(), text.size(), bytes)) return {};
    }
    std::u16string wide(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return wide;
}

std::string wide_to_utf8(const std::u16string& text) {
    if (text.empty()) return {};
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string out;
    if (!iconv_all("UTF-8", "UTF-16LE", bytes.data(), bytes.size(), out)) return {};
    return out;
}

std::string from_legacy_code_page(const std::string& text) {
    if (text.empty() || !utf8_code_page_in_use() || tolvek::is_valid_utf8(text)) return text;
    const CodePageSeams s = seams();
    const std::optional<std::string> acp = s.system_code_page_text ? s.system_code_page_text() : registry_code_page_text();
    unsigned page = acp ? leading_number(*acp) : 0;
    if (page == 0) page = kWesternPage;
    std::string utf8 = wide_to_utf8(code_page_to_wide(page, text));
    // Differs from the old game: a text the conversion fails on comes back as it was, not empty, so a
    // folder or a setting is never silently lost.
    if (utf8.empty()) return text;
    return utf8;
}

namespace own {

const tolvek::data_folder::Game& data_game() {
    static const tolvek::data_folder::Game record = [] {
        tolvek::data_folder::Game g;
        g.title = "Korvash 3";
        g.settings_files = {"kv3.cfg"};
        g.plain_names_only = !utf8_code_page_in_use();
        g.folder_text = from_legacy_code_page;
        g.log_prefix = "kv3: ";
        return g;
    }();
    return record;
}

}  // namespace own

}  // namespace sdlfe
