#include <windows.h>

#include <string>

#include "tolvek/download/start_helper.h"

namespace tolvek {
namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

bool start_helper(const std::vector<std::string>& arguments, const std::string& working_folder) {
    if (arguments.empty() || !helper_arguments_safe(arguments)) return false;
    std::wstring line = wide(helper_command_line(arguments));
    const std::wstring folder = wide(working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    if (!ok) return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

}  // namespace tolvek
