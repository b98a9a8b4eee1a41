// Feeds arbitrary lines to the setup message reader; every message it reads
// is written again, and the written line must read back to the same line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/updater/setup_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    tolvek::SetupMessage m;
    if (!tolvek::read_setup_message(line, m)) return 0;
    if (!(m.at >= 0.0 && m.at <= 1.0)) __builtin_trap();
    const std::string written = tolvek::setup_message_json(m);
    tolvek::SetupMessage back;
    if (!tolvek::read_setup_message(written, back)) __builtin_trap();
    if (tolvek::setup_message_json(back) != written) __builtin_trap();
    return 0;
}
