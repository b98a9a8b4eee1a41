// The one-time repair of names written in the old code page.

#include "korv3/gamedata/old_names.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "draxel/qutil/cp1252.h"
#include "platform/os/code_page.h"
#include "platform/os/move_no_replace.h"
#include "platform/os/registry.h"
#include "platform/os/utf8_path.h"

namespace korv3 {
namespace fs = std::filesystem;

namespace {

constexpr unsigned kUtf8 = 65001;
constexpr unsigned kDefaultOldCodePage = 1252;
constexpr const char* kMarker = "names-utf8.done";
constexpr const char* kFolders[] = {"pilots", "configs", "keys", "export", "import"};
constexpr const char* kCodePageKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
// The value is read with room for 32 bytes, its closing NUL included.
constexpr std::size_t kCodePageRoom = 32;

std::optional<std::string> default_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

unsigned default_process_code_page() {
    const unsigned page = static_cast<unsigned>(platform::ansi_code_page());
    // A POSIX "C" locale's ASCII counts as UTF-8, by the platform's one rule.
    return platform::code_page_passes_utf8(static_cast<int>(page)) ? kUtf8 : page;
}

std::optional<std::string> default_code_page_text() {
    std::optional<std::string> text = platform::registry_read_text(kCodePageKey, "ACP");
    if (text && text->size() + 1 > kCodePageRoom) return std::nullopt;
    return text;
}

bool default_to_code_page(std::string_view utf8, unsigned code_page, std::string& out) {
    if (code_page == 1252) return utf8_to_cp1252(utf8, out);
    // Other code pages through the system's converter, which fails rather than
    // substituting a character the target lacks.
    return platform::utf8_to_code_page(utf8, code_page, out);
}

// A decimal number at the start of the text, as the C library's atoi would
// take it; 0 when there is none or it does not fit.
unsigned leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::uint64_t n = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
        if (n > 0xffffffffu) return 0;
        any = true;
    }
    return any ? static_cast<unsigned>(n) : 0;
}

bool anything_at(const fs::path& p, bool& unknown) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    unknown = ec && st.type() != fs::file_type::not_found;
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

void log_line(std::FILE* out, const char* format, const std::string& path) {
    if (!out) return;
    std::fprintf(out, format, path.c_str());
    std::fflush(out);
}

void fix_folder(const fs::path& folder, unsigned code_page, const OldNamesServices& sys) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, ec);
    // A listing error ends the listing; what was listed is handled.
    while (!ec && it != fs::directory_iterator()) {
        entries.push_back(it->path());
        it.increment(ec);
    }
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const std::string name = platform::u8text(e->filename());
        // The file system's name must be proper UTF-8 before it is taken as characters.
        if (!strict_utf8(name)) continue;
        std::string bytes;
        const bool converted = sys.to_code_page ? sys.to_code_page(name, code_page, bytes)
                                                : default_to_code_page(name, code_page, bytes);
        if (!converted) continue;
        bool plain = true;
        for (const char c : bytes) plain = plain && static_cast<unsigned char>(c) < 0x80;
        if (plain) continue;
        if (!strict_utf8(bytes)) continue;
        const fs::path right = folder / platform::u8path(bytes);
        bool unknown = false;
        if (anything_at(right, unknown) || unknown) {
            log_line(sys.out, "kv3: an old name left alone, the right one is taken: %s\n",
                     platform::u8text(*e));
            continue;
        }
        // Differs from the old game: the move never replaces a file that appeared
        // at the right name after the check.
        if (sys.move ? sys.move(platform::u8text(*e), platform::u8text(right))
                     : platform::os::move_without_replacing(*e, right)) {
            log_line(sys.out, "kv3: an old name put right: %s\n", platform::u8text(right));
        } else {
            log_line(sys.out, "kv3: an old name could not be put right: %s\n", platform::u8text(*e));
        }
    }
}

}  // namespace

bool strict_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1Fu, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0Fu, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

void fix_old_names(const std::string& write_folder, const OldNamesServices& sys) {
    const unsigned process_page = sys.process_code_page ? sys.process_code_page() : default_process_code_page();
    if (process_page != kUtf8) return;
    const std::optional<std::string> off =
        sys.env ? sys.env("KV3_OLD_WINDOWS") : default_env("KV3_OLD_WINDOWS");
    if (off) return;
    if (write_folder.empty()) return;

    const std::optional<std::string> acp =
        sys.system_code_page_text ? sys.system_code_page_text() : default_code_page_text();
    unsigned code_page = acp ? leading_number(*acp) : 0;
    if (code_page == 0) code_page = kDefaultOldCodePage;
    // A system that itself runs in UTF-8 never garbled a name.
    if (code_page == kUtf8) return;

    const fs::path base(platform::u8path(write_folder));
    const fs::path marker = base / kMarker;
    bool unknown = false;
    if (anything_at(marker, unknown)) return;

    for (const char* folder : kFolders) fix_folder(base / platform::u8path(folder), code_page, sys);

    // Made even when some moves failed; a marker that cannot be made only means
    // the next start looks again, where the names put right are found plain.
    if (std::FILE* f = platform::u8fopen(platform::u8text(marker), "wb")) std::fclose(f);
}

}  // namespace korv3
