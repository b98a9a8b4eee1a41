/*
 * Carries out the calls the basic vehicle controls make on the engine and the old path nets,
 * through one shared object. The .def table declares the operations in the header and generates
 * default bodies here; operations marked as own get no generated body and are written by hand
 * below. The net calls walk the linked list from net105_first, and a node made by add_net_node
 * stays with its net until delete_net_node takes it out.
 */
#include "korv3/ai/basic_controls_hooks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "draxel/qutil/game_rand.h"
#include "draxel/qutil/math3d.h"
#include "korv3/ai/net105.h"
#include "korv3/veh_basic/vehicle_controls.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/basic_controls_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 30, "the basic controls hooks have 30 operations: slots 2 to 31");

// constinit makes the build fail if this object would need code run at start-up, so static
// initialisers elsewhere can already use it.
constinit BasicControlsHooks g_basic_controls;

// The side turned by these angles gives the spacing's left and right; the
// turn is in radians, as the old game's was.
constexpr float kSideTurn = 45.0f;

}  // namespace

BasicControlsHooks* basic_controls_hooks() {
    return &g_basic_controls;
}

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) \
    KV3_HOOK_DEFINE(BasicControlsHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/basic_controls_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

std::uint32_t BasicControlsHooks::identity(std::uint32_t value) {
    return value;
}

void BasicControlsHooks::setup_body(VehicleControls* controls) {
    if (controls != nullptr) controls->setup_body();
}

void BasicControlsHooks::start_controls(VehicleControls* controls, const qrdr::Node* block) {
    if (controls != nullptr) controls->start(block);
}

ai::Net105* BasicControlsHooks::net_by_number(std::int32_t number) {
    for (ai::Net105* net = ai::net105_first(); net != nullptr; net = net->next_net)
        if (net->net_number == number) return net;
    return nullptr;
}

float BasicControlsHooks::entry_float(const ControlsEntryTable* record, std::int32_t index) {
    // Differs from the old game: an index outside the table answers 0.0, not a read past its end.
    if (record == nullptr || index < 0 || static_cast<std::size_t>(index) >= record->entries.size())
        return 0.0f;
    return record->entries[static_cast<std::size_t>(index)].value;
}

std::int32_t BasicControlsHooks::position_of(std::uint32_t object) {
    return entity_position(object);
}

bool BasicControlsHooks::has_entries(const ControlsLists* record) {
    return record != nullptr && (!record->first.empty() || !record->second.empty());
}

std::int32_t BasicControlsHooks::random() {
    return game_rand();
}

void BasicControlsHooks::delete_net_node(ai::Net105Node* node) {
    if (node == nullptr) return;
    // The segments are freed first, even when the search below finds no net that holds the node;
    // in that case the node object itself is left alone.
    for (auto& segment : node->segments) segment.reset();
    for (ai::Net105* net = ai::net105_first(); net != nullptr; net = net->next_net) {
        auto& extras = net->extra_nodes;
        const auto found =
            std::find_if(extras.begin(), extras.end(), [node](const auto& n) { return n.get() == node; });
        if (found != extras.end()) {
            // Erasing drops the net's pointer to the node, so the caller must not use node
            // afterwards.
            extras.erase(found);
            return;
        }
    }
}

ai::Net105Node* BasicControlsHooks::add_net_node(const ControlsNet* record) {
    // Differs from the old game: a record without a net gets no node, not a write through null.
    if (record == nullptr || record->net == nullptr) return nullptr;
    ai::Net105Node* node = record->net->add_extra_node();
    node->segments[0] = std::make_unique<ai::Net105Node::Segment>();
    return node;
}

void BasicControlsHooks::fill_spacing(SpacingRecord* record, const float* a, const float* b, float radius) {
    if (record == nullptr || a == nullptr || b == nullptr) return;
    // With a = (3, 5, 4), b = (0, 1, 0) and radius 2, the ground distance is 5, the direction
    // (0.6, 4, 0.8), the gap 3 and the side (-0.8, 0, 0.6).
    float x = a[0] - b[0];
    float z = a[2] - b[2];
    const float ground = std::sqrt(x * x + z * z);
    // Differs from the old game: points straight above each other give no direction, not a 0/0.
    if (ground > 0.0f) {
        x /= ground;
        z /= ground;
    }
    record->direction[0] = x;
    record->direction[1] = a[1] - b[1];
    record->direction[2] = z;
    // The floor keeps the gap positive for a positive radius when the points are close: distance 5
    // with radius 8 would give -3, and gives 4.
    record->gap = std::max(ground - radius, radius * 0.5f);
    // A quarter turn of the ground direction, so it keeps unit length. With no ground distance it
    // is zero, and left and right are zero too.
    const math3d::Vec3 side{-z, 0.0f, x};
    math3d::Vec3 left;
    math3d::Vec3 right;
    math3d::rotate_about_y(&left, side, kSideTurn);
    math3d::rotate_about_y(&right, side, -kSideTurn);
    const math3d::Vec3* turned[] = {&side, &left, &right};
    float* out[] = {record->side, record->left, record->right};
    for (int i = 0; i < 3; ++i) {
        out[i][0] = turned[i]->x;
        out[i][1] = turned[i]->y;
        out[i][2] = turned[i]->z;
    }
    record->radius = radius;
}

}  // namespace korv3
