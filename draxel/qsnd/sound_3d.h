#pragma once
// The listener that positional sounds are placed against, and the speed of
// sound that moving sources' pitch is shifted by. The camera hands both over
// through its call table each time it moves.
//
// Main thread only.

namespace qsnd {

// Rows: four rows of three floats (the right axis first, the position last),
// or none to keep the stored ones; velocity: three floats, or none likewise.
// The listener counts as set from the first call on. Answers 1.
int set_listener(const float* rows, const float* velocity);

float speed_of_sound();
// Stores the speed and its reciprocal.
void set_speed_of_sound(float speed);

}  // namespace qsnd
