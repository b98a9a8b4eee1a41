#include "tolvek/download/start_helper.h"

#include <algorithm>
#include <cctype>

#include "platform/os/process.h"

namespace tolvek {
namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string helper_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += platform::os::quote_argument(arguments[i]);
    }
    return line;
}

bool runs_through_command_interpreter(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::string program = lower(arguments[0]);
    const std::size_t slash = program.find_last_of("/\\");
    if (slash != std::string::npos) program.erase(0, slash + 1);
    return program == "cmd" || program == "cmd.exe" || ends_with(program, ".cmd") || ends_with(program, ".bat");
}

bool helper_arguments_safe(const std::vector<std::string>& arguments) {
    // Differs from the old game: the quoting suits the C runtime's splitter, but the command interpreter still
    // acts on these characters inside quotes, so arguments holding them are refused for it.
    if (!runs_through_command_interpreter(arguments)) return true;
    return std::none_of(arguments.begin() + 1, arguments.end(), [](const std::string& argument) {
        return argument.find_first_of("&|<>^%!\"\r\n") != std::string::npos;
    });
}

}  // namespace tolvek
