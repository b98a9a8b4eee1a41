// Feeds arbitrary bytes to the reader of a world's animation file: every
// count, size, name and event is held against what the bytes can hold, and
// whatever was read is walked (names, lists, every event of every sequence).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"

namespace {

std::uint32_t g_sink = 0;

void walk(const qeff::AnimSequence& s) {
    for (std::size_t at = 0; at < s.data.size();) {
        if (s.data.size() - at < qeff::kEventHeaderSize) std::abort();
        const qeff::AnimEvent h = qeff::ev_header(s.data.data() + at);
        if (h.length == 0 || h.length > s.data.size() - at) std::abort();  // the load refuses these
        g_sink = g_sink * 31 + s.data[at + h.length - 1];
        at += h.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    if (qeff::anim_read(f, "anim.qbd") == 0) {
        for (const auto& e : qeff::anim_table().defs) {
            g_sink += static_cast<std::uint32_t>(std::strlen(e->name) + std::strlen(e->anim_name) +
                                                 std::strlen(e->anim_root_name));
            walk(e->reset_sequence);
            for (const qeff::AnimSequence& s : e->sequences) walk(s);
            for (const qeff::AnimPrereq& p : e->prereqs)
                g_sink += static_cast<std::uint32_t>(std::strlen(p.name));
        }
        for (const qeff::ScriptName& n : qeff::anim_table().script_names)
            g_sink += static_cast<std::uint32_t>(std::strlen(n.name));
    }
    std::fclose(f);
    return 0;
}
