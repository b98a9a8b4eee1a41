#include "sdlfe/startup/code_page.h"

#include <cerrno>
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

std::mutex g_seams_mutex;
CodePageSeams g_seams;

CodePageSeams seams() {
    const std::lock_guard<std::mutex> lock(g_seams_mutex);
    return g_seams;
}

std::optional<std::string> registry_code_page_text() {
    std::optional<std::string> text = platform::registry_read_text(
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP");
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

}  // namespace

void set_code_page_seams(CodePageSeams s) {
    const std::lock_guard<std::mutex> lock(g_seams_mutex);
    g_seams = std::move(s);
}

bool utf8_code_page_in_use() {
    const CodePageSeams s = seams();
    const int page = s.process_code_page ? s.process_code_page() : platform::ansi_code_page();
    return platform::program_texts_utf8(page);
}

std::u16string code_page_to_wide(unsigned code_page, const std::string& text) {
    std::u16string wide;
    if (code_page == kWesternPage) {
        // The game's own table, which like the system's conversion gives the
        // five bytes the code page leaves undefined as the C1 controls.
        platform::code_page_to_utf16(kUtf8Page, korv3::cp1252_to_utf8(text), wide);
    } else {
        platform::code_page_to_utf16(code_page, text, wide);
    }
    return wide;
}

std::string wide_to_utf8(const std::u16string& text) {
    std::string out;
    platform::utf16_to_utf8(text, out);
    return out;
}

std::string from_legacy_code_page(const std::string& text) {
    if (text.empty() || !utf8_code_page_in_use() || tolvek::is_valid_utf8(text)) return text;
    const CodePageSeams s = seams();
    const std::optional<std::string> acp =
        s.system_code_page_text ? s.system_code_page_text() : registry_code_page_text();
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
