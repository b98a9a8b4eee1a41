// Effect animation events: the checks at load, the dispatch by kind, the
// callback table and the screen colour, screen wave and puffer kinds.

#include "draxel/qeffect/anim_events.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"

namespace qeff {

namespace {

// Works on sequences of packed event bytes in two stages. At load, anim_events_check walks the
// data and proves lengths and indexes against the owning entry; at play, anim_event_run takes the
// kind byte of the current event and calls the function in that slot of g_ops. The operations read
// fields by raw byte offset, so the length, index and puffer tables must change together with
// them. Their results reach the game through g_callbacks, whose pointers are tested before use.
// The wave and puffer operations also write computed values back into the event, so event data
// changes during play.
constexpr char kSrcRun[] = "C:\\morvane\\DraxelKorv3\\qEffect\\qeff_anim_run";

AnimEventCallbacks g_callbacks;
AnimScreen g_screen;

// Passes the whole event on, unparsed. Answers 2 even with no callback installed, so the sequence
// never waits on text.
int show_text(AnimEntry*, AnimSequence*, std::uint8_t* ev) {
    if (g_callbacks.show_text) g_callbacks.show_text(g_callbacks.context, ev);
    return 2;
}

int nothing(AnimEntry*, AnimSequence*, std::uint8_t*) {
    return 2;
}

// This module's own kinds: the screen colour, the screen wave, the text, the
// two that do nothing, and the puffer.
AnimEventOps own_ops() {
    AnimEventOps o;
    o.ops[kEvFbfxColorFromTo] = anim_event_fbfx_color;
    o.ops[kEvFbfxCsinwaveFromTo] = anim_event_fbfx_csinwave;
    o.ops[kEvShowText] = show_text;
    o.ops[39] = nothing;
    o.ops[40] = nothing;
    o.ops[kEvPufferState] = anim_event_puffer_state;
    return o;
}

// Filled during static initialisation. Another module should install its operations after that,
// since a slot set from a static initialiser elsewhere could be overwritten here.
AnimEventOps g_ops = own_ops();

// The smallest lengths by kind: the header and every field the kind reads.
constexpr std::uint32_t kMinLength[kEventKindCount + 1] = {
    12,                                          // 0 (not a kind)
    28,  72, 28, 132, 112, 18, 32,  26, 32, 332,  // 1 to 10
    144, 36, 22, 36,  16,  12, 20,  88, 52, 12,   // 11 to 20
    12,  48, 48, 80,  48,  48, 48,  80, 12, 20,  // 21 to 30
    24,  12, 24, 12,  16,  64, 112, 16, 12, 12,  // 31 to 40
    36,  60,                                     // 41, 42
};

// Where each kind keeps its references: the field's offset, its width and
// which list it indexes.
enum class List : std::uint8_t { Node, Light, Sound, Puffer, Static, Effect, Sequence, Definition, Ref };
// One row per reference, so a kind with several references has several rows. A one-byte offset is
// enough because the largest in the table is 76.
struct IndexField {
    std::uint8_t kind;
    std::uint8_t offset;
    std::uint8_t width;  // 2 or 4
    List list;
};
constexpr IndexField kIndexFields[] = {
    {1, 12, 2, List::Static},      {1, 14, 2, List::Node},        {2, 44, 4, List::Sound},
    {2, 56, 4, List::Node},        {3, 12, 2, List::Effect},      {3, 14, 2, List::Node},
    {4, 44, 4, List::Light},       {4, 76, 4, List::Node},        {5, 44, 4, List::Light},
    {6, 16, 2, List::Node},        {7, 28, 2, List::Node},        {7, 30, 2, List::Node},
    {8, 24, 2, List::Node},        {9, 28, 2, List::Node},        {9, 30, 2, List::Node},
    {10, 16, 2, List::Node},       {11, 16, 4, List::Node},       {12, 12, 4, List::Node},
    {13, 20, 2, List::Node},       {14, 12, 4, List::Node},       {15, 12, 2, List::Node},
    {15, 14, 2, List::Node},       {17, 16, 2, List::Node},       {18, 16, 2, List::Node},
    {19, 48, 2, List::Definition}, {19, 50, 2, List::Ref},        {22, 44, 4, List::Sequence},
    {23, 44, 4, List::Sequence},   {24, 44, 2, List::Node},       {24, 48, 2, List::Definition},
    {24, 50, 2, List::Ref},        {24, 52, 2, List::Node},       {25, 44, 4, List::Definition},
    {26, 44, 4, List::Definition}, {27, 44, 4, List::Definition}, {31, 16, 2, List::Node},
    {33, 16, 2, List::Node},       {37, 14, 2, List::Node},       {41, 22, 2, List::Node},
    {42, 44, 4, List::Puffer},     {42, 52, 4, List::Node},
};

// Gives the exclusive upper bound for an index. The definition count comes from the caller because
// the entry does not hold that list; a list value outside the switch gives 0, which refuses every
// positive index.
std::int32_t list_size(const AnimEntry& e, List l, std::int32_t definitions) {
    switch (l) {
        case List::Node:
            return static_cast<std::int32_t>(e.nodes.size());
        case List::Light:
            return static_cast<std::int32_t>(e.lights.size());
        case List::Sound:
            return static_cast<std::int32_t>(e.dynamic_sounds.size());
        case List::Puffer:
            return static_cast<std::int32_t>(e.puffers.size());
        case List::Static:
            return static_cast<std::int32_t>(e.static_sounds.size());
        case List::Effect:
            return static_cast<std::int32_t>(e.effects.size());
        case List::Sequence:
            return static_cast<std::int32_t>(e.sequences.size());
        case List::Definition:
            return definitions;
        case List::Ref:
            return static_cast<std::int32_t>(e.refs.size());
    }
    return 0;
}

// The puffer event's groups by flag: offset and size.
struct PufferGroup {
    std::uint32_t flag;
    std::uint16_t offset;
    std::uint16_t size;
};
// The blocks for 0x40000 and 0x2000 are left out because their size depends on a count stored in
// the event. The 0x180 row covers two bits, and either one selects it. Flag 0x2 needs no row, as
// its field at 52 ends at 56, inside the 60 bytes the kind always has.
constexpr PufferGroup kPufferGroups[] = {
    {0x4, 56, 4},       {0x1, 60, 12},      {0x8, 72, 12},      {0x10, 84, 12},   {0x20, 96, 12},
    {0x40, 108, 12},    {0x10000, 120, 12}, {0x180, 132, 8},    {0x200, 140, 8},  {0x400, 148, 8},
    {0x8000, 156, 8},   {0x800, 164, 4},    {0x80000, 168, 8},  {0x1000, 176, 8}, {0x20000, 184, 4},
    {0x100000, 188, 4}, {0x200000, 192, 4}, {0x4000, 196, 220},
};

float round_single(double v) {
    return static_cast<float>(v);
}

}  // namespace

AnimEventCallbacks& anim_event_callbacks() {
    return g_callbacks;
}
AnimEventOps& anim_event_ops() {
    return g_ops;
}
AnimScreen& anim_screen() {
    return g_screen;
}

// Operations installed by other modules are dropped too, so they have to be installed again after
// this call.
void anim_event_ops_reset() {
    g_ops = own_ops();
}

// A kind above 42 asks for the header alone, so it can pass the load check; anim_event_run is what
// refuses it.
std::uint32_t anim_event_min_length(std::uint8_t kind) {
    return kind <= kEventKindCount ? kMinLength[kind] : kEventHeaderSize;
}

// Takes the furthest end among the flagged blocks, not their sum, because each block has a fixed
// place. Flags 0x4 and 0x1 give ends of 60 and 72, so 72 bytes are needed.
std::uint32_t anim_puffer_length(std::uint32_t flags, const std::uint8_t* event, std::uint32_t length) {
    std::uint32_t need = kMinLength[kEvPufferState];
    for (const PufferGroup& g : kPufferGroups)
        if (flags & g.flag) need = std::max<std::uint32_t>(need, g.offset + g.size);
    if (flags & 0x40000) {
        need = std::max<std::uint32_t>(need, 420);
        // The count at 416 is read only when the event reaches past it. A shorter event already
        // fails on the 420 asked above. A count of 3 asks for 420 + 60 = 480 bytes, and the limit
        // of 6 ends at 540, where the next counted block starts.
        if (length >= 420) {
            const std::int32_t n = std::clamp(ev_get<std::int32_t>(event, 416), 0, 6);
            need = std::max<std::uint32_t>(need, 420 + 20 * static_cast<std::uint32_t>(n));
        }
    }
    if (flags & 0x2000) {
        need = std::max<std::uint32_t>(need, 544);
        if (length >= 544) {
            const std::int32_t n = std::clamp(ev_get<std::int32_t>(event, 540), 0, 6);
            need = std::max<std::uint32_t>(need, 544 + 8 * static_cast<std::uint32_t>(n));
        }
    }
    return need;
}

// Differs from the old game: every event is checked when the file is read
// (its length covers its kind's fields, stays within the sequence's data and
// is never 0; its indexes lie within their lists), so a broken definition is
// refused instead of being read past.
bool anim_events_check(const AnimEntry& e, const std::vector<std::uint8_t>& data, std::int32_t definitions,
                       const char** reason) {
    std::size_t at = 0;
    // Empty data passes. A tail shorter than a header is refused, and because a length of 0 is
    // refused as well, each pass moves forward and the loop ends.
    while (at < data.size()) {
        if (data.size() - at < kEventHeaderSize) {
            *reason = "an event header past its sequence";
            return false;
        }
        const std::uint8_t* ev = data.data() + at;
        const AnimEvent h = ev_header(ev);
        if (h.length == 0 || h.length > data.size() - at) {
            *reason = "an event length of 0 or past its sequence";
            return false;
        }
        std::uint32_t need = anim_event_min_length(h.kind);
        // The flags occupy bytes 48 to 51, so they are read only from 52 bytes up. A shorter
        // puffer event keeps the plain minimum of 60 and is refused just below.
        if (h.kind == kEvPufferState && h.length >= 52)
            need = anim_puffer_length(ev_get<std::uint32_t>(ev, 48), ev, h.length);
        if (h.length < need) {
            *reason = "an event shorter than its fields";
            return false;
        }
        for (const IndexField& f : kIndexFields) {
            if (f.kind != h.kind) continue;
            // Two-byte fields are read as signed, so the special node values -200 and -100 keep
            // their sign.
            const std::int32_t v =
                f.width == 2 ? ev_get<std::int16_t>(ev, f.offset) : ev_get<std::int32_t>(ev, f.offset);
            // Zero and negative values pass, since they mean no element, a special node or a
            // puffer still to be found by name. With 5 nodes, 4 passes and 5 is refused.
            if (v > 0 && v >= list_size(e, f.list, definitions)) {
                *reason = "an index past its list";
                return false;
            }
        }
        at += h.length;
    }
    return true;
}

// Element 0 of the list is never returned, because 0 stands for no node. The result can be null,
// so callers must allow for that.
qcls::Node* anim_event_node(AnimEntry* e, std::int32_t index) {
    if (index == -200) return e->follow_source;
    if (index == -100) return e->root;
    if (index <= 0 || static_cast<std::size_t>(index) >= e->nodes.size()) return nullptr;
    return e->nodes[static_cast<std::size_t>(index)].node;
}

// Answers -1 for a missing event, a refused kind or an operation result outside 0 to 2, so the
// caller sees only -1, 0, 1 or 2. Only the refused kind is reported.
int anim_event_run(AnimEntry* e, AnimSequence* s) {
    std::uint8_t* ev = s->event();
    if (ev == nullptr) return -1;
    const std::uint8_t kind = ev[0];
    if (kind < 1 || kind > kEventKindCount || kind == kEvRefused) {
        qerr::reportf(1024, kSrcRun, 6022, "Invalid Sequence Event.\n  Animation: %s\n", e->name);
        return -1;
    }
    AnimEventOp op = g_ops.ops[kind];
    if (op == nullptr) return 2;
    const int r = op(e, s, ev);
    return (r >= 0 && r <= 2) ? r : -1;
}

// Each channel is a from, to and rate triple, starting at 12, 24, 36 and 48, with the duration at
// 60. The first three are packed into the colour and the fourth goes out as a 0 to 1 alpha.
int anim_event_fbfx_color(AnimEntry*, AnimSequence* s, std::uint8_t* ev) {
    AnimTable& t = anim_table();
    const float d = ev_get<float>(ev, 60);
    const float sec = s->event_time;
    float ch[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t g = 12 + 12 * static_cast<std::size_t>(i);
        const float from = ev_get<float>(ev, g), to = ev_get<float>(ev, g + 4),
                    rate = ev_get<float>(ev, g + 8);
        // The stored rate drives the fade, and the end value is used exactly once time is up, so
        // rounding in the rate cannot leave the final colour slightly off.
        float v = sec < d ? from + rate * sec : to;
        if (!(v >= 0.0f)) v = 0.0f;  // NaN too
        if (v > 1.0f) v = 1.0f;
        ch[i] = v;
    }
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 128. The clamp above keeps the input
    // within 0 to 1, so the result fits a byte. Without an installed packer, 255, 128, 0 becomes
    // 0xFC00.
    auto byte = [](float v) { return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f + 0.5f)); };
    const std::uint8_t r = byte(ch[0]), g = byte(ch[1]), b = byte(ch[2]);
    const std::uint16_t colour =
        g_screen.pack_colour ? g_screen.pack_colour(r, g, b)
                             : static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    if (g_callbacks.screen_colour) g_callbacks.screen_colour(g_callbacks.context, colour, ch[3]);
    if (sec < d) {
        t.frame_time_left = 0;
        return 1;
    }
    // Time beyond the duration is handed back: at 1.25 seconds into a 1 second fade, 0.25 is left.
    // While the fade still runs, the value is set to 0 instead.
    t.frame_time_left = sec - d;
    return 2;
}

int anim_event_fbfx_csinwave(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    AnimTable& t = anim_table();
    const bool exact = g_screen.exact_float;
    // Rounds each intermediate result to single precision unless the exact switch is on. Removing
    // or merging these calls changes the computed values in the default mode.
    auto r1 = [exact](double v) -> double { return exact ? v : static_cast<double>(round_single(v)); };
    const std::uint16_t flags = ev_get<std::uint16_t>(ev, 12);
    const float duration = ev_get<float>(ev, 108);
    // Runs while the sequence is entering the event and flag 8 is set. It stores the from, to and
    // rate of the first channel at 60, 64 and 68, where the later frames read them as ordinary
    // fields.
    if (s->state == kSeqEntering && (flags & 8)) {
        float dsq;
        if (g_callbacks.wave_distance) {
            dsq = g_callbacks.wave_distance(g_callbacks.context, e->anim_root, ev);
        } else {
            float p[3] = {0, 0, 0};
            if (e->anim_root) qcls::node_world_position(e->anim_root, p);
            const double dx = r1(p[0] - t.reference[0]), dy = r1(p[1] - t.reference[1]),
                         dz = r1(p[2] - t.reference[2]);
            dsq = static_cast<float>(r1(dx * dx + dy * dy + dz * dz));
        }
        // The old approximate square root: half the bits plus 0x1FC00000.
        const float dist = std::bit_cast<float>((std::bit_cast<std::uint32_t>(dsq) >> 1) + 0x1FC00000u);
        // A quarter of the larger screen side bounds the amplitude: 160 on a 640 by 480 screen.
        const double cap = r1(std::max(g_screen.width, g_screen.height) / 4.0);
        double amp[2];
        for (int i = 0; i < 2; ++i) {
            const float factor = ev_get<float>(ev, 52 + 4 * static_cast<std::size_t>(i));
            double a = r1(r1(g_screen.projection_scale * static_cast<double>(factor)) / dist);
            amp[i] = std::min(a, cap);
        }
        ev_put<float>(ev, 60, static_cast<float>(amp[0]));
        ev_put<float>(ev, 64, static_cast<float>(amp[1]));
        // A zero duration would divide by zero. The rate is then unused anyway, because the end
        // values are taken at once. From 160 to 40 over 2 seconds the rate is -60.
        const double rate = duration != 0 ? r1((amp[1] - amp[0]) / duration) : 0.0;
        ev_put<float>(ev, 68, static_cast<float>(rate));
    }
    const double tm = std::min(s->event_time, duration);
    float applied = 0;
    int result = anim_time_budget(s, duration, &applied);
    double x = 0, y = 0;
    // The centre comes from a node only when the index is 1 or more, so the special negative
    // references do not apply here and fall through to flag 1. With neither source the centre
    // stays at 0, 0.
    if ((flags & 2) && ev_get<std::int16_t>(ev, 14) >= 1) {
        qcls::Node* n = anim_event_node(e, ev_get<std::int16_t>(ev, 14));
        float point[3] = {ev_get<float>(ev, 16), ev_get<float>(ev, 20), ev_get<float>(ev, 24)};
        if (n && g_callbacks.node_point) {
            g_callbacks.node_point(g_callbacks.context, n, point);
        } else if (n) {
            qcls::node_point_to_world(n, point);
        }
        float screen[2] = {0, 0};
        // A nonzero answer from the projection ends this frame early: no wave is sent and the
        // event asks for more time.
        if (g_callbacks.screen_point && g_callbacks.screen_point(g_callbacks.context, point, screen) != 0)
            return 1;
        x = std::floor(screen[0] + 0.5);
        y = std::floor(screen[1] + 0.5);
    } else if (flags & 1) {
        x = r1(ev_get<float>(ev, 28) + r1(ev_get<float>(ev, 36) * tm));
        y = r1(ev_get<float>(ev, 40) + r1(ev_get<float>(ev, 48) * tm));
    }
    double ch[4];
    for (int i = 0; i < 4; ++i) {
        // The four channels start at 60, 72, 84 and 96, each a from, to and rate triple, which
        // ends right at the duration field at 108.
        const std::size_t g = 60 + 12 * static_cast<std::size_t>(i);
        ch[i] = r1(ev_get<float>(ev, g) + r1(ev_get<float>(ev, g + 8) * tm));
    }
    if (s->event_time >= duration) {
        if (flags & 1) {
            x = ev_get<float>(ev, 32);
            y = ev_get<float>(ev, 44);
        }
        for (int i = 0; i < 4; ++i) ch[i] = ev_get<float>(ev, 64 + 12 * static_cast<std::size_t>(i));
        result = 2;
    } else {
        result = 1;
    }
    // Cuts toward zero, so 7.9 becomes 7 and -7.9 becomes -7, because the callback takes these two
    // channels as whole numbers.
    ch[0] = std::trunc(ch[0]);
    ch[1] = std::trunc(ch[1]);
    if (g_callbacks.screen_wave)
        g_callbacks.screen_wave(g_callbacks.context, static_cast<float>(x), static_cast<float>(y), 0,
                                static_cast<std::int32_t>(ch[0]), static_cast<std::int32_t>(ch[1]),
                                static_cast<float>(ch[2]), static_cast<float>(ch[3]));
    (void)applied;
    return result;
}

int anim_event_puffer_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    std::int32_t index = ev_get<std::int32_t>(ev, 44);
    // Without an index the puffer is looked up by the name at 12. The extra byte in the buffer
    // ends a name that fills all 32. The index found is written back, so later runs skip the
    // lookup, and an unknown name simply finishes the event.
    if (index <= 0) {
        char name[33] = {};
        std::memcpy(name, ev + 12, 32);
        index = anim_puffer_index(e, name);
        if (index <= 0) return 2;
        ev_put<std::int32_t>(ev, 44, index);
    }
    if (static_cast<std::size_t>(index) >= e->puffers.size()) return 2;
    void* puffer = e->puffers[static_cast<std::size_t>(index)].puffer;
    if (puffer == nullptr) return 2;
    const AnimGameCalls& g = anim_game_calls();
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 48);
    const std::uint32_t length = ev_get<std::uint32_t>(ev, 4);
    if (g.puffer_set) {
        // Sends the flagged groups in table order, then the two counted blocks, and attaches the
        // node last. A group is sent under its table flag, so either bit of 0x180 arrives as
        // 0x180.
        for (const PufferGroup& grp : kPufferGroups)
            if (flags & grp.flag) g.puffer_set(puffer, grp.flag, ev + grp.offset, grp.size);
        if (flags & 0x40000) {
            const std::int32_t n = std::clamp(ev_get<std::int32_t>(ev, 416), 0, 6);
            // The block starts with its own count, hence the extra 4 bytes: a count of 2 sends 44.
            // The clamp matches the one in anim_puffer_length, so the size sent stays within the
            // length checked at load.
            g.puffer_set(puffer, 0x40000, ev + 416, 4 + 20 * static_cast<std::size_t>(n));
        }
        if (flags & 0x2000) {
            const std::int32_t n = std::clamp(ev_get<std::int32_t>(ev, 540), 0, 6);
            g.puffer_set(puffer, 0x2000, ev + 540, 4 + 8 * static_cast<std::size_t>(n));
        }
    }
    (void)length;
    if ((flags & 0x2) && g.puffer_attach)
        g.puffer_attach(puffer, anim_event_node(e, ev_get<std::int32_t>(ev, 52)));
    return 2;
}

}  // namespace qeff
