/*
 * Makes the nets and shared behaviours that the AI supplies for itself, and tells the nodes of a
 * vehicle net apart by their place in its table. A vehicle net takes its number first, then fills
 * its table in the order of kVehicleNetKinds, which the lookups by index depend on. Its end can
 * start from the record that holds it or from a plain delete, and the holder pointer tells the two
 * paths apart. The stand, hold and manoeuvre behaviours are single objects that several nets or
 * callers may point to at once.
 */
#include "korv3/ai/ai_nets.h"

#include <cstdio>

#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

bool is_combat_kind(std::uint32_t kind) {
    switch (kind) {
        case kVeerKind:
        case kStationKind:
        case kOrbitKind:
        case kCircleKind:
        case kFollowKind:
        case kFightKind:
            return true;
        default:
            return false;
    }
}

Behaviour* stand_behaviour() {
    static Behaviour* shared = new Behaviour(kStandKind);
    return shared;
}

Behaviour* hold_behaviour() {
    static Behaviour* shared = new Behaviour(kHoldKind);
    return shared;
}

Behaviour* manoeuvre_behaviour(std::int32_t choice) {
    static Behaviour* scan = nullptr;
    static Behaviour* jump = nullptr;
    // The reference picks which static pointer is tested and filled, so each manoeuvre is made
    // once: choice 0 uses scan, while 1 or 5 both use jump.
    Behaviour*& slot = choice == 0 ? scan : jump;
    if (slot == nullptr) slot = new Behaviour(choice == 0 ? kManoeuvreScanKind : kManoeuvreJumpKind);
    return slot;
}

BuiltinNet::BuiltinNet(std::int32_t n) : CompiledNet(n, 1) {
    table.push_back(default_behaviour());
}

std::int32_t vehicle_net_number() {
    if (auto n = qnet::free_net_number(kVehicleNetFirst, kVehicleNetFirst, kVehicleNetEnd)) return *n;
    // Differs from the old game: with 300..399 all taken a new vehicle net
    // got the number -1; it takes a number of a spare range instead.
    static bool told = false;
    const auto spare = qnet::free_net_number(kVehicleNetSpareFirst, kVehicleNetSpareFirst, kVehicleNetSpareEnd);
    // If the spare range has no free number either, the result is 10000 - 1 = 9999.
    const std::int32_t n = spare.value_or(kVehicleNetSpareEnd - 1);
    // The message appears once per process, however many nets are numbered from the spare range.
    if (!told) {
        told = true;
        std::fprintf(stderr, "kv3: vehicle nets 300-399 are all taken; new vehicle nets are numbered from %d\n", n);
    }
    return n;
}

// The loop keeps the order of the kinds: index 0 becomes follow and index 1 fight, where
// combat_behaviour_of and fight_behaviour_of look for them. Each node is reported to the hooks
// once it is built.
VehicleNet::VehicleNet(EntityHandle owner_handle) : CompiledNet(vehicle_net_number(), 7), owner(owner_handle) {
    for (std::uint32_t kind : kVehicleNetKinds) {
        Behaviour* node = new Behaviour(kind);
        brain_hooks()->object_created(static_cast<std::int32_t>(sizeof(Behaviour)), node);
        table.push_back(node);
    }
}

VehicleNet::~VehicleNet() {
    brains_let_go_of(this);
    // A net freed by someone else (clearing the mission's nets): its record
    // forgets it without freeing it again.
    if (holder != nullptr && holder->vehicle_net.get() == this) (void)holder->vehicle_net.release();
    brain_hooks()->object_freed(this);
}

namespace {

// Clearing holder first makes the destructor skip its release step, so it does not touch the
// record's pointer while that record is freeing the net.
void free_vehicle_net(VehicleNet* net) {
    net->holder = nullptr;
    delete net;
}

// Initialising this constant installs the function during static initialisation; the comma
// expression only gives it a value.
[[maybe_unused]] const bool g_release_set = (VehicleNetRelease::release = &free_vehicle_net, true);

}  // namespace

namespace {

VehicleNet* as_vehicle_net(qnet::Object* net) {
    return dynamic_cast<VehicleNet*>(net);
}

// A null net, a table too short for the index and an empty slot all give null, so callers need to
// test only the result.
Behaviour* node_behaviour(VehicleNet* net, std::size_t index) {
    if (net == nullptr || net->table.size() <= index || net->table[index] == nullptr) return nullptr;
    return net->table[index]->as_behaviour();
}

}  // namespace

Behaviour* combat_behaviour_of(qnet::Object* net) {
    Behaviour* first = node_behaviour(as_vehicle_net(net), 0);
    return first != nullptr && is_combat_kind(first->kind) ? first : nullptr;
}

Behaviour* fight_behaviour_of(qnet::Object* net) {
    Behaviour* second = node_behaviour(as_vehicle_net(net), 1);
    return second != nullptr && second->kind == kFightKind ? second : nullptr;
}

// Each formation net points to the same stand object, so the destructor empties the table before
// the base class destructor runs.
FormationNet::FormationNet(std::int32_t n) : CompiledNet(n, 1) {
    table.push_back(stand_behaviour());
}

FormationNet::~FormationNet() {
    // The stand behaviour is shared: the net does not own it.
    table.clear();
}

}  // namespace korv3::ai
