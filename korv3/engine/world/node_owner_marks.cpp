/*
 * Turns a record's set entries into one owner and kind for a whole node tree, and later works out
 * from a node's own marks which owner and kind to take back. Marking is a fixed priority chain
 * that ends in one tree-wide write. Clearing reads the node's kind word and owner, resolves a
 * related owner through the calls where the kind asks for it, and ends in one tree-wide removal
 * that matches both owner and kind.
 */
#include "korv3/engine/world/node_owner_marks.h"

#include "draxel/qclass/node.h"
#include "korv3/mech/mech_parts.h"

namespace korv3 {
namespace {

constexpr std::uint32_t kVehicleKinds = 0xF000;
constexpr std::uint32_t kPartKinds = 0xFF;
constexpr std::uint32_t kNestedKinds = kOwnerOuter | kOwnerMiddle | kOwnerTop;

// The second field of the owning part: the part's vehicle.
void* part_vehicle(qcls::Node*, void* owner, const NodeOwnerCalls*, std::uint32_t) {
    // The cast holds only for an owner that is a MechPart, so clearing asks this only for nodes
    // with a low-byte kind.
    return owner != nullptr ? static_cast<MechPart*>(owner)->vehicle : nullptr;
}

constexpr NodeOwnerCalls kNodeOwnerCalls{&part_vehicle, nullptr, nullptr};

void mark(qcls::Node* node, void* owner, std::uint32_t kind) {
    qcls::node_tree_set_owner(node, owner, kind, 0);
}

void unmark(qcls::Node* node, void* owner, std::uint32_t kind) {
    qcls::node_tree_clear_owner(node, owner, kind, 0);
}

void* part_owner(qcls::Node* node, void* owner, const NodeOwnerCalls* calls, std::uint32_t kind) {
    return calls != nullptr && calls->part_owner != nullptr ? calls->part_owner(node, owner, calls, kind)
                                                            : nullptr;
}

}  // namespace

const NodeOwnerCalls& node_owner_calls() {
    return kNodeOwnerCalls;
}

void set_node_owner(qcls::Node* node, void* fallback, const NodeOwnerRecord& record) {
    if (node == nullptr) return;
    void* const* e = record.entries;
    if (e[0] != nullptr) {
        mark(node, e[0], kOwnerFirst);
    } else if (e[1] != nullptr) {
        // Entries 2 and 3 count only under entry 1: a record with entry 3 alone reaches the
        // fallback below.
        if (e[2] != nullptr) {
            mark(node, e[2], kOwnerPartLink);
        } else if (e[3] != nullptr) {
            mark(node, e[3], kOwnerVehicle);
        } else {
            mark(node, e[1], kOwnerSecond);
        }
    } else if (e[4] == nullptr) {
        mark(node, fallback, kOwnerFallback);
    } else if (e[5] != nullptr) {
        mark(node, e[5], kOwnerTop);
    } else if (e[6] != nullptr) {
        mark(node, e[6], kOwnerMiddle);
    } else {
        mark(node, e[4], kOwnerOuter);
    }
}

void clear_node_owner(qcls::Node* node, void* owner, const NodeOwnerCalls* calls) {
    if (node == nullptr) return;
    // Both are read before any unmarking, which may reset them on this very node.
    const std::uint32_t kind = node->owner_bits;
    void* const marked = node->owner;
    if ((kind & kOwnerFirst) != 0 && marked != nullptr) {
        unmark(node, marked, kOwnerFirst);
        return;
    }
    // The owner the marks name, by the first kind that names one.
    void* candidate = nullptr;
    if ((kind & kOwnerSecond) != 0) {
        candidate = marked;
    } else {
        if ((kind & kVehicleKinds) != 0) candidate = marked;
        // A low-byte kind names a part, so the calls must supply the owner; without an answer the
        // 0x80000 bit is tried next.
        if (candidate == nullptr && (kind & kPartKinds) != 0)
            candidate = part_owner(node, marked, calls, kind);
        if (candidate == nullptr && (kind & kOwnerVehicle) != 0) candidate = marked;
    }
    if (candidate != nullptr) {
        if ((kind & kVehicleKinds) != 0 && marked != nullptr) {
            unmark(node, marked, kOwnerPartLink);
            return;
        }
        if ((kind & kPartKinds) != 0) {
            // For kind 0x05 on a part, the answer is the part's vehicle and that vehicle's 0x1000
            // marks go, while the part's mark stays.
            if (void* answer = part_owner(node, marked, calls, kind)) {
                unmark(node, answer, kOwnerPartLink);
                return;
            }
        }
        if ((kind & kOwnerVehicle) != 0 && marked != nullptr) {
            unmark(node, marked, kOwnerVehicle);
        } else {
            unmark(node, candidate, kOwnerSecond);
        }
        return;
    }
    if ((kind & kNestedKinds) != 0 && marked != nullptr) {
        if (calls != nullptr && calls->top_owner != nullptr) {
            // The first answer wins, so a top record hides the middle one; with neither, the
            // marked owner's 0x100000 marks go.
            if (void* top = calls->top_owner(marked, marked, calls, kind)) {
                unmark(node, top, kOwnerTop);
                return;
            }
        }
        if (calls != nullptr && calls->middle_owner != nullptr) {
            if (void* middle = calls->middle_owner(marked)) {
                unmark(node, middle, kOwnerMiddle);
                return;
            }
        }
        unmark(node, marked, kOwnerOuter);
        return;
    }
    // Reached also when a known kind has a null owner; this is the one use of the given owner.
    unmark(node, owner, kOwnerFallback);
}

}  // namespace korv3
