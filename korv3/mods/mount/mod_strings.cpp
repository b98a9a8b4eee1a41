#include "korv3/mods/mount/mod_strings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/cp1252.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/utf8_paths.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A KEY that begins with a digit is only ever a number, in C's base-0 notation
// (0x.. hexadecimal, a leading 0 octal), filling the whole key.
bool read_id(std::string_view key, std::int32_t& id) {
    const std::string text(key);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    if (value < 0 || value > 2147483647LL) return false;
    id = static_cast<std::int32_t>(value);
    return true;
}

bool resolve(std::string_view key, const IdsByName& names, std::int32_t& id) {
    if (!key.empty() && is_digit(key.front())) return read_id(key, id);
    const auto it = names.find(key);
    if (it == names.end()) return false;
    id = it->second;
    return true;
}

// "\n" becomes CR LF and a doubled backslash one; any other backslash stays.
std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Every mounted mod's strings.txt, the mod mounted last first, so that the
// mod mounted first is read last and its texts and names win. Answers the
// lines taken.
std::int32_t read_mod_files(TextsById& texts, const IdsByName& names, PendingNames& pending,
                            std::vector<std::string>& lines) {
    std::int32_t taken = 0;
    const Mounts mounts = mount_list();
    for (auto it = mounts.mod_folders.rbegin(); it != mounts.mod_folders.rend(); ++it) {
        const std::string path = platform::u8text(platform::u8path(*it) / "strings.txt");
        std::string label = path;
        for (char& c : label)
            if (c == '\\') c = '/';
        // Differs from the old game: a mod's links are never followed, so a
        // strings.txt that is one is left out with a word.
        // A plain file by the lists the lookups hold needs no look of its own.
        std::error_code ec;
        if (!plain_file_in(*it, "strings.txt") &&
            std::filesystem::is_symlink(std::filesystem::symlink_status(platform::u8path(path), ec))) {
            lines.push_back("mod strings: " + label + " is a link, which the game does not follow; not read");
            continue;
        }
        std::string bytes;
        if (read_mod_text(path, bytes) != platform::ReadWhole::ok) continue;
        taken += read_strings_file(bytes, label, texts, names, pending, lines);
    }
    return taken;
}

// The game's table as installed now; before one is, the install's message
// library (a tool mode reads no table), so that NAME keys find their ids.
ModStringsReport read_over_installed_table(std::string_view install) {
    qloc::TextTable table;
    if (const qloc::TextTable* installed = qloc::current_table()) {
        table = *installed;
    } else if (!install.empty()) {
        const std::string dll = platform::u8text(utf8_path(install) / "Korv3Msg.dll");
        if (!qloc::read_message_dll(dll.c_str(), table)) {
            table = {};
            std::printf("kv3: mod strings: %s did not read, so strings.txt's message names find no id\n",
                        dll.c_str());
        }
    }
    ModStringsReport report;
    PendingNames pending;
    report.taken = read_mod_files(table.texts, table.ids, pending, report.lines);
    return report;
}

ModStringsReader g_reader = nullptr;

}  // namespace

std::int32_t read_strings_file(std::string_view bytes, std::string_view path, TextsById& texts,
                               const IdsByName& names, PendingNames& pending,
                               std::vector<std::string>& lines) {
    const auto left_out = [&lines, path](std::int64_t number, const char* reason) {
        lines.push_back("  " + std::string(path) + " line " + std::to_string(number) + reason);
    };
    std::int32_t taken = 0;
    std::int64_t number = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            left_out(number, ": no id= here, left out");
            continue;
        }
        std::string_view key = trimmed(line.substr(0, eq));
        std::string_view new_name;
        if (const std::size_t sign = key.find('@'); sign != std::string_view::npos) {
            new_name = trimmed(key.substr(0, sign));
            key = trimmed(key.substr(sign + 1));
        }
        std::int32_t id = 0;
        if (!resolve(key, names, id)) {
            left_out(number, ": no id= here, left out");
            continue;
        }
        std::string text;
        if (!utf8_to_cp1252(unescaped(line.substr(eq + 1)), text)) {
            left_out(number, ": a character the game cannot show, left out");
            continue;
        }
        if (text.size() > kModTextMaxBytes) text.resize(kModTextMaxBytes);
        texts[id] = std::move(text);
        if (!new_name.empty()) pending.emplace_back(std::string(new_name), id);
        ++taken;
    }
    lines.push_back("mod strings: " + std::to_string(taken) + " from " + std::string(path));
    return taken;
}

std::vector<std::string> mod_strings(TextsById& texts, const IdsByName& names, IdsByName* new_names) {
    std::vector<std::string> lines;
    PendingNames pending;
    read_mod_files(texts, names, pending, lines);
    if (new_names != nullptr)
        for (auto& [name, id] : pending) (*new_names)[name] = id;
    return lines;
}

void set_mod_strings_reader(ModStringsReader reader) {
    g_reader = reader;
}

ModStringsReport mod_strings(std::string_view install) {
    return g_reader != nullptr ? g_reader() : read_over_installed_table(install);
}

}  // namespace korv3
