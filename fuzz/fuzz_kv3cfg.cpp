// Reads any bytes as the text of kv3.cfg.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv3/config/kv3cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korv3::CfgValues values;
    korv3::parse_settings_text(std::string_view(reinterpret_cast<const char*>(data), size), values);
    const korv3::StartSwitches decided = korv3::decide_start_switches({}, values, nullptr);
    // The decision must always make a log line.
    if (korv3::clock_log_line(decided).empty()) __builtin_trap();
    return 0;
}
