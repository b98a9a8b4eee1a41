// Feeds arbitrary bytes to the message-library reader, then installs what it read
// and formats every text it found (and the input itself, as a text) through the
// formatters with values of both kinds, as a text from a mod would be.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"

namespace {

// Keeps one run short whatever the file holds.
constexpr int kMaxTextsFormatted = 64;
constexpr std::size_t kMaxInputText = 4096;

void format_all_ways(std::int32_t id) {
    std::string out;
    qloc::format_text(out, id, "arg");
    const std::array<const char*, 3> texts{"a", nullptr, "c"};
    qloc::text(out, id, texts);
    qloc::format_text_v(out, id, 3, "two", -1, nullptr, 0x7fffffff, "six", 7, 8, "nine");
    qloc::format_text_v(out, id, "one");
    qloc::format_text_v(out, id);
    const std::array<std::int32_t, 4> numbers{-2147483647 - 1, 0, 5, 9};
    qloc::fill_placeholders(out, id, numbers);
    if (const char* fetched = qloc::callbacks().id_to_text(id)) {
        if (std::string(fetched).size() > 511) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read from memory, as the file reader hands the library's bytes on: a
    // file written and read back for each input cost more than its parse.
    qloc::TextTable table;
    const bool ok = qloc::read_message_dll_bytes(std::vector<std::uint8_t>(data, data + size), table);
    if (ok && table.texts.empty()) std::abort();

    // The input as a text of its own, cut short, so the formatters see any bytes.
    table.texts[-1].assign(reinterpret_cast<const char*>(data), size < kMaxInputText ? size : kMaxInputText);
    qloc::install_table(&table);

    int formatted = 0;
    for (const auto& [id, text] : table.texts) {
        if (formatted++ >= kMaxTextsFormatted) break;
        format_all_ways(id);
    }
    int keys = 0;
    for (const auto& [key, id] : table.ids) {
        if (keys++ >= kMaxTextsFormatted) break;
        if (qloc::key_to_id(key.c_str()) == 0 && id != 0 && key.find('\0') == std::string::npos) std::abort();
        (void)qloc::translate(key.c_str());
    }
    qloc::install_table(nullptr);
    return 0;
}
