#pragma once
// The events of an effect animation's sequences: the common header, the
// checks every event passes at load, the dispatch by kind, the callback table
// through which events reach the game, and the operations of the screen
// colour, screen wave and puffer kinds. The other kinds are the mech module's
// operations, installed into `anim_event_ops`.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "draxel/qeffect/anim.h"

namespace qeff {

inline constexpr int kEventKindCount = 42;

enum : std::uint8_t {
    kEvSound = 1,
    kEvSoundNode = 2,
    kEvEffect = 3,
    kEvLightState = 4,
    kEvLightAnimation = 5,
    kEvObjectActiveState = 6,
    kEvCallObjectConnector = 19,
    kEvCallSequence = 22,
    kEvStopSequence = 23,
    kEvCallAnimation = 24,
    kEvStopAnimation = 25,
    kEvResetAnimation = 26,
    kEvInvalidateAnimation = 27,
    kEvRefused = 29,
    kEvLoop = 30,
    kEvIf = 31,
    kEvElse = 32,
    kEvElseif = 33,
    kEvEndif = 34,
    kEvCallback = 35,
    kEvFbfxColorFromTo = 36,
    kEvFbfxCsinwaveFromTo = 37,
    kEvShowText = 38,
    kEvDetonateWeapon = 41,
    kEvPufferState = 42,
};

// The header every event begins with.
struct AnimEvent {
    std::uint8_t kind;
    std::uint8_t start_mode;
    std::uint16_t pad;
    std::uint32_t length;
    float start_time;
};
static_assert(sizeof(AnimEvent) == kEventHeaderSize);

// Little-endian field access inside an event (the load checks keep every
// field the kinds read within the event).
template <class T>
T ev_get(const std::uint8_t* event, std::size_t offset) {
    T v;
    std::memcpy(&v, event + offset, sizeof v);
    return v;
}
template <class T>
void ev_put(std::uint8_t* event, std::size_t offset, T v) {
    std::memcpy(event + offset, &v, sizeof v);
}
inline AnimEvent ev_header(const std::uint8_t* event) {
    return ev_get<AnimEvent>(event, 0);
}

// Checks the events of one sequence's data against the entry's lists and the
// table's definition count: every length at least its kind's fields, inside
// the data and never 0, every index within its list. False, with the reason,
// on the first fault.
bool anim_events_check(const AnimEntry& entry, const std::vector<std::uint8_t>& data,
                       std::int32_t definition_count, const char** reason);

// ---- The event callback table (filled by the mission hooks).
struct AnimEventCallbacks {
    std::uint64_t context = 0;
    void (*play_sound)(std::uint64_t context, std::uint64_t sound, float volume) = nullptr;
    void (*play_sound_at)(std::uint64_t context, std::uint64_t sound, const float* position,
                          float volume) = nullptr;
    void (*ground_query)(std::uint64_t context, qcls::Node* world, float x, float height, float z,
                         void* result_list) = nullptr;
    std::int32_t (*condition_query)(std::uint64_t context, qcls::Node* node, const float* position,
                                    float value, std::int32_t* out_flag) = nullptr;
    void (*camera_state)(std::uint64_t context, AnimEntry* entry, std::uint8_t* event) = nullptr;
    std::int32_t (*camera_from_to)(std::uint64_t context, AnimEntry* entry, AnimSequence* sequence,
                                   std::uint8_t* event) = nullptr;
    void (*delete_child)(std::uint64_t context, AnimEntry* entry, std::uint8_t* event) = nullptr;
    void (*detonate_weapon)(std::uint64_t context, const char* weapon, const float* position) = nullptr;
    void (*screen_colour)(std::uint64_t context, std::uint16_t colour, float alpha) = nullptr;
    float (*wave_distance)(std::uint64_t context, qcls::Node* anim_root, std::uint8_t* event) = nullptr;
    void (*node_point)(std::uint64_t context, qcls::Node* node, float* point) = nullptr;
    std::int32_t (*screen_point)(std::uint64_t context, const float* world_point,
                                 float* screen_point) = nullptr;
    // (x, y, 0, the amplitude and the first channel as whole numbers, the
    // second and third channels).
    void (*screen_wave)(std::uint64_t context, float x, float y, std::int32_t zero, std::int32_t amplitude,
                        std::int32_t first, float second, float third) = nullptr;
    void (*show_text)(std::uint64_t context, std::uint8_t* event) = nullptr;
};
AnimEventCallbacks& anim_event_callbacks();

// ---- The operations by kind: (entry, sequence, event) -> 0 moved the
// current event itself, 1 needs more time, 2 done.
using AnimEventOp = int (*)(AnimEntry* entry, AnimSequence* sequence, std::uint8_t* event);

// Slots 1 to 42 (0 unused): the mech module's operations (1 to 28, 30 to 35,
// 41) go here when installed; 36 to 40 and 42 are this module's own and are
// in place from the start. An empty slot does nothing and answers 2.
struct AnimEventOps {
    AnimEventOp ops[kEventKindCount + 1] = {};
};
AnimEventOps& anim_event_ops();
// Puts this module's own operations back and empties the others.
void anim_event_ops_reset();

// What the screen needs: the 16-bit colour of 8-bit channels by the screen's
// pixel format (5-6-5 unless installed), the view's projection scale and the
// screen's size, the scene's world point of a node's point and projection.
struct AnimScreen {
    std::uint16_t (*pack_colour)(std::uint8_t r, std::uint8_t g, std::uint8_t b) = nullptr;
    float projection_scale = 1.0f;
    float width = 640.0f, height = 480.0f;
    // The exact-float switch: intermediate values are not rounded to single
    // precision while it is on.
    bool exact_float = false;
};
AnimScreen& anim_screen();

// Runs the event at the sequence's current event (the sequence step's
// dispatch): kinds outside 1 to 42 and kind 29 are refused (-1, with the
// report). Otherwise the kind's result.
int anim_event_run(AnimEntry* entry, AnimSequence* sequence);

// This module's own kinds.
int anim_event_fbfx_color(AnimEntry* entry, AnimSequence* sequence, std::uint8_t* event);
int anim_event_fbfx_csinwave(AnimEntry* entry, AnimSequence* sequence, std::uint8_t* event);
int anim_event_puffer_state(AnimEntry* entry, AnimSequence* sequence, std::uint8_t* event);

// The smallest length of an event of a kind (its header and its fields); for
// the puffer kind the least, the flags asking more.
std::uint32_t anim_event_min_length(std::uint8_t kind);
// The length the puffer event's flags ask for.
std::uint32_t anim_puffer_length(std::uint32_t flags, const std::uint8_t* event, std::uint32_t length);

// A node reference of an event: -200 the play's follow-source node, -100
// (where allowed) the root, else the `nodes` element, none for 0 or less.
qcls::Node* anim_event_node(AnimEntry* entry, std::int32_t index);

}  // namespace qeff
