#pragma once
// The per-step decay of the smoothing code: e^(-a) for one frame step, read
// from a table of 256 values e^(-i/51). With the frame-time scaling switch on
// and a step other than 1/30 s, the rate is taken per 1/30 s and the value
// raised to the step's share, so smoothing runs alike at any frame rate.

namespace qmath {

float frame_decay(float a, float dt);

}  // namespace qmath
