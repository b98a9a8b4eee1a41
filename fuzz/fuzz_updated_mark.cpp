// The updated mark's reader and the helper's two notes over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/updater/updated_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvek::sdl::UpdatedMark mark = tolvek::sdl::parse_updated_mark(text);
    // Only an https address or the launcher are ever taken from outside.
    if (!mark.counts.empty() && !mark.counts.starts_with("https://")) __builtin_trap();
    if (!mark.agent.empty() && mark.agent != "launcher") __builtin_trap();
    // What is written reads back the same, for values that end in no CR
    // (the reader drops one at a line's end).
    const auto plain = [](const std::string& v) { return v.find('\r') == std::string::npos; };
    if (!mark.from.empty() && !mark.to.empty() && plain(mark.from) && plain(mark.to) && plain(mark.counts) &&
        !(tolvek::sdl::parse_updated_mark(tolvek::sdl::updated_mark_text(mark)) == mark))
        __builtin_trap();
    const auto lines = tolvek::sdl::retries_lines(text);
    for (const std::string& line : lines)
        if (line.empty() || line.back() == ' ' || line.back() == '\r' || line.find('\n') != std::string::npos)
            __builtin_trap();
    const std::string summary = tolvek::sdl::retries_summary(lines);
    if (lines.empty() != summary.empty()) __builtin_trap();
    const std::string message = tolvek::sdl::failed_message(text);
    if (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        __builtin_trap();
    return 0;
}
