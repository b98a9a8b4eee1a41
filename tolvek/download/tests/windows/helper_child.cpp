// The test child of the Windows side's start-helper tests, started the way the
// updater's helper is (tolvek::start_helper):
//   helper_child pid          writes its process id to pid.txt in its working
//                             folder, waits for a file "go" there, then ends
//   helper_child answer       waits for a file "in" in its working folder, then
//                             writes to "out" the line in it, "held" or "closed"
//                             (whether any handle is open on the file "held"
//                             there) and its working folder
//   helper_child parent HELD  opens HELD with a handle its children may inherit,
//                             starts "helper_child answer" in HELD's folder and
//                             ends: exit code 0 when the start was told to work
// A wait that sees nothing for two minutes ends the child with exit code 3.
// The files it writes appear whole (written under another name, then renamed).

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tolvek/download/start_helper.h"

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool wait_for(const wchar_t* name) {
    for (int i = 0; i < 120000; ++i) {
        if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(1);
    }
    return false;
}

bool write_whole(const wchar_t* name, const std::string& text) {
    const std::wstring part = std::wstring(name) + L".tmp";
    {
        std::ofstream out(part.c_str(), std::ios::binary);
        out << text;
        if (!out) return false;
    }
    return MoveFileExW(part.c_str(), name, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

std::wstring own_path() {
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pid") {
        if (!write_whole(L"pid.txt", std::to_string(GetCurrentProcessId()))) return 1;
        return wait_for(L"go") ? 0 : 3;
    }
    if (mode == "answer") {
        if (!wait_for(L"in")) return 3;
        std::ifstream in(L"in", std::ios::binary);
        std::string line;
        std::getline(in, line);
        // No sharing asked: the open fails while any process holds the file open.
        const HANDLE held = CreateFileW(L"held", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool open_elsewhere = held == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        wchar_t folder[MAX_PATH + 1] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        return write_whole(L"out", line + (open_elsewhere ? " held " : " closed ") + utf8(folder) + "\n") ? 0 : 1;
    }
    if (mode == "parent" && argc > 2) {
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        const HANDLE held = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 2;
        std::string folder = argv[2];
        folder.erase(folder.find_last_of("\\/"));
        const bool started = tolvek::start_helper({utf8(own_path()), "answer"}, folder);
        return started ? 0 : 1;
    }
    return 2;
}
