// Feeds arbitrary bytes as one sequence of effect-animation events: what the
// runner's load check accepts is run record by record through the game's
// event handlers for a few frames, on an entry whose lists are small and
// whose nodes are absent, so every index a record names is tested.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "korv3/animevents/anim_event_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        korv3::install_anim_event_handlers();
        return true;
    }();
    (void)installed;
    qeff::AnimEntry entry;
    entry.nodes.resize(2);
    entry.static_sounds.resize(2);
    entry.sequences.resize(2);
    qeff::AnimSequence sequence;
    sequence.data.assign(data, data + size);
    const char* reason = nullptr;
    if (!qeff::anim_events_check(entry, sequence.data, 1, &reason)) return 0;
    std::size_t at = 0;
    while (at + qeff::kEventHeaderSize <= sequence.data.size()) {
        const qeff::AnimEvent h = qeff::ev_header(sequence.data.data() + at);
        const qeff::AnimEventOp op =
            h.kind <= qeff::kEventKindCount ? qeff::anim_event_ops().ops[h.kind] : nullptr;
        for (int frame = 0; op != nullptr && frame < 3; ++frame) {
            sequence.current = static_cast<std::int32_t>(at);
            sequence.state = frame == 0 ? qeff::kSeqEntering : qeff::kSeqInside;
            sequence.event_time = 0.1f * static_cast<float>(frame);
            qeff::anim_table().frame_time_left = 0.1f;
            op(&entry, &sequence, sequence.data.data() + at);
            // A handler may move the sequence; the walk keeps its own place.
            if (sequence.current < 0 || static_cast<std::size_t>(sequence.current) >= sequence.data.size())
                break;
        }
        at += h.length;
    }
    return 0;
}
