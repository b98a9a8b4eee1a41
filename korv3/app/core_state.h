#pragma once
// What the mission state asks of the engine and the game modules, one
// operation a step: the state fixes the order and the arguments, the
// operations do the work. The engine's implementation (EngineCoreOps, made by
// default) forwards to the engine facade what the facade carries out and
// reports the rest as not carried out; the tests put a recording one in place.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

class CoreOps {
public:
    virtual ~CoreOps() = default;

#define KV3_CORE_OP(R, NAME, PARAMS, DEFAULT) \
    virtual R NAME PARAMS { return static_cast<R>(DEFAULT); }
#define KV3_CORE_OP_OWN(R, NAME, PARAMS) virtual R NAME PARAMS;
#include "korv3/app/core_ops.def"
#undef KV3_CORE_OP
#undef KV3_CORE_OP_OWN
};

// The mission state's operations; never null. Null puts the engine's back.
void set_core_ops(CoreOps* ops);
CoreOps& core_ops();

// The second view's record takes the rectangle (four words at the old
// address `rect`), with its scale factors against its other copy, and the
// engine is asked to set that view's size and origin.
void copy_view_rect(std::uint32_t rect);

// A label's fade by squared distance: 1 up to 2500, 0 from 10000, linear between.
float label_fade(float d);
// A label's alpha, 0..255.
std::int32_t label_alpha(float a, float b, float c, float d);

// The music the mission starts with: the named track when 0 < t < n, else a
// random one of 1..n when n > 5, else (mission mod (n - 1)) + 2 when n > 1;
// 0 for none. `random` gives a value of the seeded source.
std::int32_t mission_track(std::int32_t n, std::int32_t named, std::int32_t mission, std::int32_t random);

}  // namespace korv3
