#pragma once
// The game clock's frame step in seconds, as the scene and the models read it
// each frame, through the one source that the engine's facade installs (0
// while none is installed).

namespace qmod {

using FrameStepSource = float (*)();
void set_frame_step_source(FrameStepSource source);
float frame_step();

}  // namespace qmod
