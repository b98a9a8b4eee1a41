#pragma once
// Turn commands for the AI's steering: from the vehicle's facing and the
// direction it should face, both in the horizontal x-z plane, a turn between
// -1 and +1. No turn inside a dead band either side of the nose, a
// proportional turn beyond it with a floor and a ceiling, a full turn for a
// target behind. Free functions without state.

namespace korv3::ai {

struct TurnLimits {
    float dead_band_cos = 0.99619472f;   // cos 5 degrees
    float dead_band_sin = 0.087155744f;  // sin 5 degrees
    float gain = 1.2f;
    float minimum_turn = 0.1f;
};

// A horizontal distance and unit direction (y always 0; zero at distance 0).
struct FlatDirection {
    float distance = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The one shared record of the default limits (5 degrees).
const TurnLimits& default_turn_limits();

// Vectors are (x, y, z); only x and z are read.
void flat_direction(const float from[3], const float to[3], FlatDirection& out);

// The turn law. `fallback` is the previous turn command: a target straight
// behind keeps the turn going that way (+1 when it was 0).
float turn_toward(const float facing[3], const float desired[3], float& dot, float& cross, float fallback,
                  const TurnLimits& limits);
// The same law with the dot product given by the caller.
float turn_from_dot(const float facing[3], const float desired[3], float dot, float& cross, float fallback,
                    const TurnLimits& limits);
// Backs toward a target more than 135 degrees off the facing (the law on the
// reversed facing); `backing` tells which was chosen.
float turn_toward_or_back(const float facing[3], const float desired[3], float& dot, float& cross,
                          float fallback, bool& backing, const TurnLimits& limits);

}  // namespace korv3::ai
