#pragma once
// Owner marks of scene node trees: every node carries an owner pointer and an
// owner-kind word, so that a hit on any node of a tree can be traced back to
// the vehicle, mech part, turret or target it belongs to (node_owner reads the
// marks). set_node_owner marks a tree with the owner and kind that a
// NodeOwnerRecord picks; clear_node_owner takes back the marks that a node
// carries.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}

namespace korv3 {

// Owner kinds of the marks.
inline constexpr std::uint32_t kOwnerPartLink = 0x1000;
inline constexpr std::uint32_t kOwnerFallback = 0x10000;
inline constexpr std::uint32_t kOwnerFirst = 0x20000;
inline constexpr std::uint32_t kOwnerSecond = 0x40000;
inline constexpr std::uint32_t kOwnerVehicle = 0x80000;
inline constexpr std::uint32_t kOwnerOuter = 0x100000;
inline constexpr std::uint32_t kOwnerMiddle = 0x200000;
inline constexpr std::uint32_t kOwnerTop = 0x400000;

// Seven optional owners; which entries are set decides the owner and kind
// that set_node_owner marks with.
struct NodeOwnerRecord {
    void* entries[7] = {};
};

// How clear_node_owner resolves an owner that the node's marks do not name
// directly; an empty entry resolves nothing.
struct NodeOwnerCalls {
    // A node of a low-byte kind to its owner record.
    void* (*part_owner)(qcls::Node* node, void* owner, const NodeOwnerCalls* calls,
                        std::uint32_t kind) = nullptr;
    // An owner of kind 0x100000, 0x200000 or 0x400000 to the record that
    // carries kind 0x400000.
    void* (*top_owner)(void* owner, void* same, const NodeOwnerCalls* calls, std::uint32_t kind) = nullptr;
    // The same owner to the record that carries kind 0x200000.
    void* (*middle_owner)(void* owner) = nullptr;
};

// The record the vehicle and turret hooks pass: only the first entry is set,
// answering the vehicle of the mech part that owns the node.
const NodeOwnerCalls& node_owner_calls();

// Marks the node's whole tree (no extra flags) with the owner and kind the
// record picks: entry 0 (0x20000); else with entry 1, entry 2 (0x1000),
// entry 3 (0x80000) or entry 1 itself (0x40000); else without entry 4 the
// fallback owner (0x10000); else entry 5 (0x400000), entry 6 (0x200000) or
// entry 4 (0x100000). Nothing for a null node.
void set_node_owner(qcls::Node* node, void* fallback, const NodeOwnerRecord& record);

// Takes back from the node's tree the marks of the owner and kind that the
// node carries, resolving owners through the calls (may be null); without a
// mark it knows, the given owner's fallback marks. Nothing for a null node.
void clear_node_owner(qcls::Node* node, void* owner, const NodeOwnerCalls* calls);

}  // namespace korv3
