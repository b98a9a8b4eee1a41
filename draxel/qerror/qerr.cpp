#include "draxel/qerror/qerr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qerr {

namespace {

// Installed once by the engine's facade before the engine modules run; atomic
// only so that a late install is never a torn read.
std::atomic<Handler> g_handler{nullptr};

}  // namespace

void set_handler(Handler handler) {
    g_handler.store(handler, std::memory_order_release);
}

void report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    if (Handler handler = g_handler.load(std::memory_order_acquire)) handler(kind, source, line, message);
}

void reportf(std::uint32_t kind, const char* source, std::int32_t line, const char* format, ...) {
    Handler handler = g_handler.load(std::memory_order_acquire);
    if (!handler) return;
    if (!format) {
        handler(kind, source, line, nullptr);
        return;
    }
    char message[512];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // An encoding error leaves the buffer undefined; pass an empty text then.
    if (written < 0) message[0] = '\0';
    handler(kind, source, line, message);
}

void fatal(const char* message) {
    const std::size_t length = message ? std::strlen(message) : 0;
    const char* end = (length > 0 && message[length - 1] == '\n') ? "" : "\n";
    for (std::FILE* stream : {stdout, stderr}) {
        std::fprintf(stream, "%s%s", message ? message : "", end);
        std::fputs("ABORT.  Shutting down...\n", stream);
        std::fflush(stream);
    }
    // Differs from the old game: it ended with exit code 0, as if all had gone well.
    std::_Exit(1);
}

}  // namespace qerr
