#pragma once
// The beam update's view of the world: the segment test over the scene's
// intersection database (the shot mask, the impact type, the owner left out),
// the segment nodes' placing and hiding, the impact effects, a frame's damage
// and its delivery to what a beam hits. The game's wiring fills them with the
// weapons module's own operations.

namespace korv3 {

// Fills the beam world's operations, or (false) empties them all.
void fill_beam_world(bool fill);

}  // namespace korv3
