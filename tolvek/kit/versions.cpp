/*
 * Cuts version numbers out of tags, splits them into integers and compares them piece by piece,
 * and words the warning for a code page other than UTF-8. compare_versions relies on split_version
 * to refuse malformed text, so tags go through parse_version first.
 */
#include "tolvek/kit/versions.h"

#include "platform/os/code_page.h"

namespace tolvek {

std::string parse_version(std::string_view text) {
    if (text.empty()) return {};
    const std::size_t v = text.find_last_of("vV");
    if (v != std::string_view::npos) text.remove_prefix(v + 1);
    const std::size_t end = text.find_first_not_of("0123456789.");
    // When nothing follows the digits and dots, end is npos and substr keeps the whole text.
    text = text.substr(0, end);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return std::string(text);
}

bool split_version(std::string_view text, std::vector<std::uint64_t>& numbers) {
    if (text.empty()) return false;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        // Nine digits reach at most 999999999, so the sum below cannot overflow.
        if (piece.empty() || piece.size() > 9) return false;
        std::uint64_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // The vector is added to and never cleared here, so it should come in empty; after a false
        // return it still holds the earlier pieces.
        numbers.push_back(value);
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

int compare_versions(std::string_view a, std::string_view b) {
    std::vector<std::uint64_t> na;
    std::vector<std::uint64_t> nb;
    if (!split_version(a, na) || !split_version(b, nb)) return -2;
    const std::size_t n = na.size() > nb.size() ? na.size() : nb.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A missing piece counts as 0, which makes "1.2" equal to "1.2.0" and lower than "1.2.1".
        const std::uint64_t x = i < na.size() ? na[i] : 0;
        const std::uint64_t y = i < nb.size() ? nb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::string code_page_warning(int code_page) {
    if (code_page == 65001) return {};
    return "Windows is not using UTF-8 for this program (code page " + std::to_string(code_page) +
           "; Windows 10 version 1903 or later reads the program's own setting): a folder or file name outside "
           "that code page, such as the user's own name, will not work";
}

std::string check_code_page() {
    return code_page_warning(platform::ansi_code_page());
}

}  // namespace tolvek
