#include "draxel/qerror/qerr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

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

}  // namespace qerr
