/*
 * Keeps one function pointer and asks it anew at each call, storing no step.
 */
#include "draxel/qmodel/frame_step.h"

namespace qmod {

namespace {

FrameStepSource g_frame_step = nullptr;

}  // namespace

void set_frame_step_source(FrameStepSource source) {
    g_frame_step = source;
}

float frame_step() {
    return g_frame_step ? g_frame_step() : 0.0f;
}

}  // namespace qmod
