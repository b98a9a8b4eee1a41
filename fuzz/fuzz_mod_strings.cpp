// A strings.txt: the input is the file's bytes, read over a small table with
// names. Every report line but the last names a line of the file that is left
// out; the last is the summary with the count taken; no stored text is longer
// than the game can hold, and every name given points at a text stored.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korv3/mods/mount/mod_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    korv3::TextsById texts = {{1, "one"}, {5, "five"}};
    const korv3::IdsByName names = {{"MENU_START", 1}, {"NAME", 70000}};
    korv3::PendingNames pending;
    std::vector<std::string> lines;
    const std::int32_t taken = korv3::read_strings_file(file, "M/strings.txt", texts, names, pending, lines);

    std::size_t file_lines = 0;
    for (std::size_t at = 0; at < file.size(); ++file_lines) {
        const std::size_t end = file.find('\n', at);
        at = end == std::string_view::npos ? file.size() : end + 1;
    }
    if (lines.empty() || lines.back() != "mod strings: " + std::to_string(taken) + " from M/strings.txt")
        std::abort();
    if (taken < 0 || static_cast<std::size_t>(taken) + lines.size() - 1 > file_lines) std::abort();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!l.starts_with("  M/strings.txt line ")) std::abort();
        if (!l.ends_with(": no id= here, left out") &&
            !l.ends_with(": a character the game cannot show, left out"))
            std::abort();
    }
    for (const auto& [id, text] : texts)
        if (id < 0 || text.size() > korv3::kModTextMaxBytes) std::abort();
    for (const auto& [name, id] : pending)
        if (name.empty() || !texts.contains(id)) std::abort();
    return 0;
}
