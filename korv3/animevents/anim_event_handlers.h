#pragma once
// The game's handlers of effect-animation events: the runner finds the next
// due event and calls the handler of its kind. Each handler takes the running
// animation, its sequence and the event record and answers 2 (finished, go
// on at once), 1 (still running, call again next frame) or 0 (the sequence's
// current record was moved by the handler, or a Loop ended this frame).

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"

namespace korv3 {

// One surface the event callbacks' ground query lists under a point; the
// query's result list is a std::vector<AnimSurface>.
struct AnimSurface {
    float height = 0;
    std::int32_t ground_kind = 0;
    std::int32_t valid = 0;
};

// The surface to use under world point p, probing from `depth` above it: the
// first listed, replaced by a later one nearer in height to p and not more than
// 10 above it. False when none is listed or no query is installed.
bool surface_below(const float* p, float depth, AnimSurface* out);

// Fills the runner's operation slots with these handlers.
void install_anim_event_handlers();

// What the If conditions ask of the view that the animation module does not
// know: whether the renderer's fog state has its first flag set, and whether
// the view is the first-person one. Empty entries answer false.
struct AnimViewQueries {
    bool (*hw_fog)() = nullptr;
    bool (*first_person)() = nullptr;
};
AnimViewQueries& anim_view_queries();

// The animation module's message list that the message-line event (kind 38)
// shows from: an entry is a text, or a message number that the game's message
// lookup exchanges for its text the first time the entry is shown.
struct AnimMessage {
    std::string text;
    std::int32_t number = 0;
    bool has_number = false;
};
std::vector<AnimMessage>& anim_messages();
// The game's side of the message line: the message of a number (null for
// none), and the line log that shows a text for some seconds. Empty entries
// do nothing.
struct AnimMessageHooks {
    const char* (*message)(std::int32_t number) = nullptr;
    void (*show_line)(const char* text, float seconds) = nullptr;
};
AnimMessageHooks& anim_message_hooks();
// The message-line event as the runner hands it on (its show-text callback):
// the entry of the record's index, when the list holds one, is shown for 3 s.
void anim_show_message(std::uint64_t context, std::uint8_t* event);

int anim_ev_sound(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_sound_node(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_light_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
// Kind 17: with its reset flag, the node's texture cycle restarts at the record's frame.
int anim_ev_cycle_texture(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_connector(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_call_connector(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_effect(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_light_animation(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_add_child(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_fog_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_active_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_translate_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_scale_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_rotate_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_object_motion(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_motion_from_to(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_si_script(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_opacity_state(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_opacity_from_to(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_call_sequence(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_stop_sequence(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_call_animation(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_stop_animation(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_reset_animation(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_invalidate_animation(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_loop(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_if(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_else(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_endif(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_callback(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);
int anim_ev_detonate_weapon(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev);

}  // namespace korv3

namespace qeff {

// Places a connector node at a, turned toward b (pitch and yaw, roll 0), with
// its z scale the distance from a to b and its x and y scales kept; gives
// the distance.
float place_connector(qcls::Node* node, const float* a, const float* b);
// The same for the piece of the line a to b between the fractions t0 and t1.
float place_connector_part(qcls::Node* node, const float* a, float t0, const float* b, float t1);

}  // namespace qeff
