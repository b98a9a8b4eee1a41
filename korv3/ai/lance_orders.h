#pragma once
// The outcome of the player's lance orders, one log line each: which
// lancemate took or refused which order and why, or that no one heard it.
// These only report; the order itself is the brain's take_order. Also the
// scene routine that finds (or makes) a model's aim nodes.

#include <cstdint>
#include <string>

namespace qcls {
struct Node;
}

namespace korv3::ai {

class Brain;

// The order's text; numbers outside 0..12 do nothing.
const char* lance_order_text(std::int32_t order);

// Why the brain's vehicle would refuse the order with that target object;
// null when it has no reason of its own.
const char* refusal_reason(Brain* brain, std::int32_t order, void* target);

// "lance order: <name>: <text> (<n>): taken" or "...: refused: <reason>".
void lance_order(Brain* brain, std::int32_t order, void* target, bool taken);
// "lance order: <text> (<n>): no one heard it: <reason>".
void lance_order_unheard(std::int32_t order, const char* reason);

}  // namespace korv3::ai

namespace korv3 {

struct TargetNodes {
    qcls::Node* centroid = nullptr;
    qcls::Node* target = nullptr;
};

// The model's centroid and target nodes (by the given names, else "centroid"
// and "target"); a missing one is made as an empty child of the model. An
// answer is null when the model is null or the child could not be added.
TargetNodes find_target_nodes(qcls::Node* model, const char* centroid_name, const char* target_name);

}  // namespace korv3
