#pragma once
// The interpreter's process-wide record of the models the commands act on,
// the switch that reads scripts from the compiled archive, and the two ways
// its commands print besides the console.

#include <cstdint>

namespace qmod {
struct Model;
}

namespace qint {

struct InterpGlobals {
    // The model the last "Object3DSetColor", "Object3DSetPriority" or
    // "Object3DSetShowBackFace" acted on.
    qmod::Model* color_model = nullptr;
    // The model the CycleTexture commands act on.
    qmod::Model* cycle_model = nullptr;
    // Where the get_model entry writes the current node's model.
    qmod::Model* model_answer = nullptr;
    // Scripts are looked up in the compiled archive first (the mission hooks
    // set it to 1).
    std::int32_t compiled_scripts = 0;
};
InterpGlobals& interp_globals();

// Formats into 1024 bytes and sends it to the engine error report (kind 512).
void report(std::int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into 1024 bytes and calls the API table's print entry.
void engine_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qint
