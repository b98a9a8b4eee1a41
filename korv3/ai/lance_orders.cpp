/*
 * Puts the player's lance orders into words for the log and works out why a vehicle would refuse
 * one. An order's number selects both its text and its branch in the refusal check, so the table
 * and the switch must agree. lance_order consults refusal_reason only for an order that was not
 * taken, and both reporters end in the same flushed print. Nothing here gives or changes an order.
 * The node lookup at the end is separate: it searches a model for two named nodes and adds those
 * it lacks.
 */
#include "korv3/ai/lance_orders.h"

#include <cstdio>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/field_base_wait.h"

namespace korv3::ai {
namespace {

constexpr const char* kNothing = "an order that does nothing";
constexpr const char* kOwnReasons = "the lancemate's own reasons";
constexpr const char* kNoTarget = "no target";
constexpr const char* kNotToFollow = "the target is not one to follow";

// Indexed by order number, so the position of an entry is its meaning. Some numbers share a text,
// such as 0 and 8 or 3 and 10; the number printed beside the text tells them apart.
constexpr const char* kOrderText[kOrderCount] = {"follow me",
                                                 "hold position",
                                                 "an order that does nothing",
                                                 "attack my target",
                                                 "defend my target",
                                                 "go to my target",
                                                 "an order that does nothing",
                                                 "repair in MFB",
                                                 "follow me",
                                                 "stop",
                                                 "attack my target",
                                                 "defend my target",
                                                 "repair in MFB"};

// Gives handle 0 when there is no brain or it has no controls; the callers pass that 0 on to the
// hooks.
EntityHandle vehicle_of(Brain* brain) {
    return brain != nullptr && brain->controls != nullptr ? brain->controls->vehicle() : 0;
}

// A target to follow has a vehicle net.
const char* follow_reason(BrainHooks* h, EntityHandle t) {
    return h->vehicle_net_of(t) != nullptr ? nullptr : kNotToFollow;
}

// The flush makes each line appear at once, even when stdout is buffered into a file or pipe.
void write_line(const std::string& line) {
    std::printf("kv3: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

const char* lance_order_text(std::int32_t order) {
    return order >= 0 && order < kOrderCount ? kOrderText[order] : kNothing;
}

// Reads the world as it is at the time of the call, and the first reason that applies wins. Null
// is an answer too: the caller then prints its general wording.
const char* refusal_reason(Brain* brain, std::int32_t order, void* target) {
    BrainHooks* h = brain_hooks();
    const EntityHandle self = vehicle_of(brain);
    switch (order) {
        case 0:
        case 5:
        case 8: {
            const EntityHandle t = target != nullptr ? h->handle_for(target) : 0;
            return t != 0 ? follow_reason(h, t) : kNoTarget;
        }
        case 1:
            return h->formation_net() != nullptr ? nullptr : "no formation to take";
        case 2:
        case 9:
            return nullptr;
        case 6:
            return "the order does nothing (as in the original)";
        case 7:
        case 12:
            // With no base up, the net decides the text: if it exists the bases are merely down,
            // otherwise the mission has none. Every path of this case returns a text, never null.
            if (h->field_bases_up() < 1) {
                return h->has_field_base_net() ? "no field base is up" : "no field bases in this mission";
            }
            if (const char* text = h->field_base_refusal(self)) return text;
            return "no field base point";
        case 3:
        case 4:
        case 10:
        case 11: {
            const EntityHandle t = target != nullptr ? h->handle_for(target) : 0;
            // Neither record is looked up for handle 0, so a null target object ends as "no
            // target" just below.
            AiTarget* own = t != 0 ? h->target_of(self) : nullptr;
            AiTarget* theirs = t != 0 ? h->target_of(t) : nullptr;
            if (own == nullptr || theirs == nullptr) return kNoTarget;
            // Sides are bit masks: a target with side 2 against friends 6 gives 2, an ally. Attack
            // orders (3, 10) then refuse, while defend orders (4, 11) refuse when the result is 0.
            const bool ally = (theirs->side & own->friends) != 0;
            if (ally && (order == 3 || order == 10)) return "the target is an ally";
            if (!ally && (order == 4 || order == 11)) return "the target is not an ally";
            return follow_reason(h, t);
        }
        default:
            return nullptr;
    }
}

void lance_order(Brain* brain, std::int32_t order, void* target, bool taken) {
    BrainHooks* h = brain_hooks();
    const char* pilot = brain != nullptr && brain->params.pilot ? brain->params.pilot->c_str() : nullptr;
    const char* raw = nullptr;
    // A missing and an empty pilot name count alike; only then is the vehicle described to supply
    // a name.
    if (pilot == nullptr || pilot[0] == '\0') {
        VehicleFacts facts;
        h->describe(vehicle_of(brain), &facts);
        raw = facts.name;
    }
    std::string line = "lance order: " + lancemate_name(pilot, raw) + ": " + lance_order_text(order) + " (" +
                       std::to_string(order) + "): ";
    if (taken) {
        line += "taken";
    } else {
        const char* reason = refusal_reason(brain, order, target);
        line += "refused: ";
        line += reason != nullptr ? reason : kOwnReasons;
    }
    write_line(line);
}

void lance_order_unheard(std::int32_t order, const char* reason) {
    write_line(std::string("lance order: ") + lance_order_text(order) + " (" + std::to_string(order) +
               "): no one heard it: " + (reason != nullptr ? reason : "no lancemate"));
}

}  // namespace korv3::ai

namespace korv3 {

TargetNodes find_target_nodes(qcls::Node* model, const char* centroid_name, const char* target_name) {
    TargetNodes out;
    if (model == nullptr) return out;
    auto find_or_make = [model](const char* name) -> qcls::Node* {
        // The search comes first, so a later call on the same model reuses the node instead of
        // adding a second one.
        if (qcls::Node* found = qcls::node_find_in_tree(model, name)) return found;
        qcls::Node* made = qcls::object3d_create();
        if (made == nullptr) return nullptr;
        qcls::node_set_name(made, name);
        // Nonzero means the node did not join the model. No one else holds it then, so it is
        // deleted here.
        if (qcls::node_add_child(model, made) != 0) {
            qcls::node_delete(made);
            return nullptr;
        }
        return made;
    };
    out.centroid = find_or_make(centroid_name != nullptr ? centroid_name : "centroid");
    out.target = find_or_make(target_name != nullptr ? target_name : "target");
    return out;
}

}  // namespace korv3
