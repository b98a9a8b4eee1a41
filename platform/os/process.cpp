// The parts of starting programs that are the same on every system: the
// Windows command-line quoting, which the restart's log line shows everywhere.

#include "platform/os/process.h"

namespace platform::os {

std::string quote_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\r\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled and
        // one more escapes the quote itself.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    // Trailing backslashes are doubled so they do not escape the closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string join_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = "\"";
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quote_argument(argument);
    }
    return line;
}

}  // namespace platform::os
