// A test child for the Windows build's process tests:
//   child args             writes each argument after the program's on a line of its own
//   child u8args           the same of the arguments read as UTF-8 texts
//   child env NAME         writes the variable's value (or "<none>")
//   child echo CODE        writes "to stderr" to standard error, copies standard
//                          input to standard output, then ends with exit code CODE
//   child exit CODE        ends at once with exit code CODE
//   child sleep            waits for standard input to end
//   child wait             waits until it is stopped
// Its output is binary: no carriage return is added to a line end.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/utf8_path.h"

int main(int argc, char** argv) {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (mode == "u8args") {
        platform::U8Arguments texts(argc, argv);
        for (int i = 2; i < texts.argc(); ++i) std::printf("%s\n", texts.argv()[i]);
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::printf("%s\n", value ? value : "<none>");
        return 0;
    }
    if (mode == "exit" && argc > 2) return static_cast<int>(std::strtoul(argv[2], nullptr, 10));
    if (mode == "echo" && argc > 2) {
        std::fputs("to stderr\n", stderr);
        std::fflush(stderr);
        char buffer[4096];
        for (;;) {
            const int n = _read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            if (_write(1, buffer, static_cast<unsigned>(n)) != n) return 1;
        }
        return static_cast<int>(std::strtoul(argv[2], nullptr, 10));
    }
    if (mode == "sleep") {
        char c;
        while (_read(0, &c, 1) > 0) {
        }
        return 0;
    }
    if (mode == "wait") {
        for (;;) Sleep(INFINITE);
    }
    return 2;
}
