// The data-folder code's readers of outside text: the first byte picks one
// ('S' the settings file's absolute-folder sniff, 'P' a pointer's line, 'R' the
// family root marker, 'C' the rewrite of moved paths in kv3.cfg), the rest is
// the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/datafolder/data_folder.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/datafolder/portable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 'S':
            (void)tolvek::names_absolute_folder(text);
            break;
        case 'P': {
            const std::string line = tolvek::pointer_line(text);
            if (line.size() > text.size()) __builtin_trap();
            break;
        }
        case 'R': {
            tolvek::FamilyRoot root;
            if (tolvek::parse_family_root(text, root) != !root.root.empty()) __builtin_trap();
            break;
        }
        case 'C': {
            const tolvek::MovedPairs pairs = {{"/s/Virirod/Korvash 3", "/s/Vornhold/Korvash 3"},
                                              {"C:\\old", "D:\\new"}};
            bool changed = false;
            const std::string out = tolvek::rewrite_settings_text(text, pairs, changed);
            // Every line comes back ended by one line feed.
            if (!out.empty() && out.back() != '\n') __builtin_trap();
            break;
        }
        default:
            break;
    }
    return 0;
}
