/*
 * Generates the default host's operations from the table in host_ops.def and holds the one slot
 * that says which host is current. Entries marked KV3_HOOK_OWN expand to nothing in the generated
 * part, so their bodies are written out by hand. The code that plays movies asks host() for the
 * machine, and set_host changes what it gets.
 */
#include "draxel/qfmv/host.h"

namespace qfmv {

namespace {

#define KV3_HOOK_TABLE "draxel/qfmv/host_ops.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 61, "the movie host has 61 operations, slots 2 to 62");

constinit Host g_default_host;
constinit qgame::HookSlot<Host> g_host{&g_default_host};

}  // namespace

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(Host, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "draxel/qfmv/host_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

// The old routine answered the width and the height from two calls; each is
// reported on its own, the second under the label with ".h".
void Host::screen_size(std::int32_t* width, std::int32_t* height) {
    static constexpr char kHeightLabel[] = "0x00558080.h";
    // Both reports are made even when a pointer is null, so the two labels come in the same order
    // for every caller.
    const std::int32_t w = qgame::Report<std::int32_t>{this, kLabel_screen_size}();
    if (width != nullptr) *width = w;
    const std::int32_t h = qgame::Report<std::int32_t>{this, kHeightLabel}();
    if (height != nullptr) *height = h;
}

// The output is cleared first, so a caller that ignores the answer still reads stream 0.
std::int32_t Host::stream_open(std::int32_t* stream, const char* path, std::int32_t type) {
    if (stream != nullptr) *stream = 0;
    return qgame::Report<std::int32_t>{this, kLabel_stream_open}(path, type);
}

std::int32_t Host::lock_sound_buffer(std::int32_t buffer, std::int32_t offset, std::int32_t bytes,
                                     void** part1, std::int32_t* bytes1, void** part2, std::int32_t* bytes2) {
    if (part1 != nullptr) *part1 = nullptr;
    if (bytes1 != nullptr) *bytes1 = 0;
    if (part2 != nullptr) *part2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    return qgame::Report<std::int32_t>{this, kLabel_lock_sound_buffer}(buffer, offset, bytes);
}

void set_host(Host* host) {
    g_host.install(host);
}

Host* host() {
    return g_host.get();
}

}  // namespace qfmv
