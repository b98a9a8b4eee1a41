#pragma once
// What the objectives ask of the running mission: every lookup, test and
// announcement goes through this interface, so the objectives run on a
// recording fake in tests and on the engine's implementation in the game. Each
// operation's default body reports its label through slot 1 and answers 0;
// the operations are listed once, in objective_hooks.def.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

class Store;

class ObjectiveHooks : public qgame::Unported {
public:
    constexpr ObjectiveHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/objectives/objective_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

}  // namespace korv3
