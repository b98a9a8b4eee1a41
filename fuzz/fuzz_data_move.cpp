// The data move's rebase of a settings file over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/datafolder/data_move.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = tolvek::rebase_settings_text(text, "/old/data", "/new/place");
    // Every line comes back ended by one line feed, and a text of plain LF
    // lines that never name the old folder comes back as it was.
    if (!out.empty() && out.back() != '\n') __builtin_trap();
    if (text.find('\r') == std::string_view::npos && text.find("old") == std::string_view::npos &&
        !text.empty() && text.back() == '\n' && out != text)
        __builtin_trap();
    return 0;
}
