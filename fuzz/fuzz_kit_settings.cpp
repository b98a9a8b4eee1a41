// The kit's settings text: laid over the defaults, and its tree written back
// and read again as a live layer is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/json/json.h"
#include "tolvek/kit/json_writer.h"
#include "tolvek/kit/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t messages = 0;
    const tolvek::SettingsLog log = [&messages](const std::string&) { ++messages; };
    const tolvek::SetupSettings s = tolvek::read_setup_settings(text, tolvek::SetupSettings{}, log);
    if (s.catalogs.size() > 5 || s.hint_starts < 0 || s.hint_starts > 20 || !(s.hint_seconds >= 3) ||
        s.download_switch_bytes_per_second > 10485760) {
        __builtin_trap();
    }

    tolvek::JsonValue value;
    tolvek::JsonParser parser(text);
    if (tolvek::json_parse_value(parser, value, 0)) {
        std::string written;
        tolvek::write_json_value(value, written);
        const tolvek::SetupSettings again = tolvek::read_setup_settings(written, tolvek::SetupSettings{}, log);
        // A tree written back reads as the same settings whenever the text was one object.
        if (value.kind == tolvek::kJsonObject && parser.pos == text.size() && !(again == s)) __builtin_trap();
    }
    return 0;
}
