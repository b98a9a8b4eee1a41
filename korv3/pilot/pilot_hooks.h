#pragma once
// The pilot hooks: what the pilot module (the current pilot's file and its
// campaign progress) and the game kinds with their saved games and item stores
// ask of the rest of the game. Nearly every operation is carried out by the
// interface's own body, which both implementations share: the default pilot
// hooks, current whenever no engine facade exists, and the facade's program
// pilot hooks, which differ only in the report, the salvage store and the
// message box. The operations are listed once, in pilot_hooks.def.
//
// The same unit holds the text bodies that several hook tables share and the
// Instant Action screen's remembered choices.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "draxel/qgame/hook_form.h"

namespace korv3 {

class MechConfig;
class Store;

class PilotHooks : public qgame::Unported {
public:
    constexpr PilotHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/pilot/pilot_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    PilotHooks(const PilotHooks&) = default;
    PilotHooks& operator=(const PilotHooks&) = default;
};

// Makes `hooks` the current pilot hooks; null makes the default pilot hooks current.
void set_pilot_hooks(PilotHooks* hooks);

// The current pilot hooks; never null. The pilot module asks at every use and
// keeps no copy.
PilotHooks* default_pilot_hooks();

// The game text of an id through the text table's id-to-text callback; the
// empty text (never null) without the callback or when the id has none.
const char* text_of_id(std::int32_t text_id);

// The id's text with its "%1".."%n" filled from the argument texts, into
// `out`; answers `out`.
std::string& text_with_args(std::string& out, std::int32_t text_id, std::span<const char* const> args);

// The Instant Action screen's remembered choices: words that the screen and
// the facade's restart of an Instant Action game read and write; the
// instant-action game's record keeps all twenty in the pilot's file.
struct ActionScreenChoices {
    std::array<std::int32_t, 20> words{};
};
ActionScreenChoices& action_screen_choices();

}  // namespace korv3
