#pragma once
// The camera callbacks: the game's table that the camera draw passes call at
// fixed points (the scene bracket, the flushes, the lights being ready, the
// zone lookup, the window outlines) and the camera's motion report calls
// (the speed limit and the listener). Entry 0 is a value handed first to the
// routines that take it. The entries are listed once, in storage order, in
// camera_callbacks.def; the engine's call tables check and describe them.
//
// Main thread only.

#include <cstdint>

namespace qcls {

struct Node;

struct CameraCallbacks {
#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS) R(*NAME) PARAMS = nullptr;
#define KV3_CALL_SLOT(SLOT) void (*slot_##SLOT)() = nullptr;
#define KV3_CALL_VALUE(SLOT, NAME, T) T NAME = 0;
#include "draxel/qclass/camera_callbacks.def"
#undef KV3_CALL_ENTRY
#undef KV3_CALL_SLOT
#undef KV3_CALL_VALUE
};
static_assert(sizeof(CameraCallbacks) == 15 * sizeof(void*));
CameraCallbacks& camera_callbacks();

}  // namespace qcls
