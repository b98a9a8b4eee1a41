/*
 * Implements the graph of behaviours that AI nets run on and builds it from the node records of an
 * editable net. A node has a position and several links, while a step has one successor and is
 * strung between a node and the link's target. Compilation first counts places, then makes nodes
 * and step chains that refer to each other by place in the table, and finally resolves those
 * places into pointers. One shared null behaviour marks an absent link and is recognised by its
 * address.
 */
#include "korv3/ai/behaviour.h"

#include <cstdio>
#include <cstring>

#include "korv3/ai/valve.h"

namespace korv3::ai {

namespace {

// Whether an element is the placeholder node of an editable net.
bool flagged(qnet::Element* element) {
    NetNode* node = element != nullptr ? element->as_net_node() : nullptr;
    return node != nullptr && node->placeholder;
}

Behaviour* behaviour_of(qnet::Element* element) {
    return element != nullptr ? element->as_behaviour() : nullptr;
}

}  // namespace

Behaviour* null_behaviour() {
    // Made on first use and not deleted, so pointers to it stay good through program exit.
    // Comparisons go by address, so another object of kNullKind would not count as an absent link.
    static Behaviour* shared = new Behaviour(kNullKind);
    return shared;
}

Behaviour* default_behaviour() {
    static Behaviour* shared = new Behaviour(kDefaultKind);
    return shared;
}

EditNetHooks& edit_net_hooks() {
    static EditNetHooks hooks;
    return hooks;
}

// ---- Behaviour

qnet::Element* Behaviour::missing_element(std::int32_t) {
    return null_behaviour();
}

Behaviour* Behaviour::link(std::int32_t) {
    return null_behaviour();
}

bool Behaviour::position(float[3]) const {
    // A plain behaviour has no place and leaves the output untouched; callers must check the
    // result or use position_or_default.
    return false;
}

void Behaviour::position_or_default(float out[3]) const {
    if (!position(out)) out[0] = out[1] = out[2] = 0;
}

std::int32_t Behaviour::index_of_link(qnet::Element* element) {
    // The search runs from the last link down, so an element linked twice gives its highest index.
    // NodeStep replaces this with a search from the front.
    for (std::int32_t i = link_count() - 1; i >= 0; --i) {
        if (link(i) == element) return i;
    }
    return -1;
}

bool Behaviour::has_link(qnet::Element* element) {
    const std::int32_t i = index_of_link(element);
    if (i < 0 || flagged(this)) return false;
    return link_usable(i);
}

// ---- Step

std::int32_t Step::link_count() {
    return next != null_behaviour() ? 1 : 0;
}

Behaviour* Step::link(std::int32_t i) {
    return i == 0 ? next : null_behaviour();
}

void Step::position_or_default(float out[3]) const {
    // A step has no place of its own and passes the question along its chain, which normally ends
    // at a node.
    if (next != nullptr) {
        next->position_or_default(out);
    } else {
        out[0] = out[1] = out[2] = 0;
    }
}

std::int32_t Step::index_of_link(qnet::Element* element) {
    return element != nullptr && element == next ? 0 : -1;
}

bool Step::add_link(qnet::Element* element) {
    Behaviour* b = behaviour_of(element);
    // A step holds one link, so a second is refused until the first has been removed; placeholder
    // nodes are refused as targets.
    if (b == nullptr || next != null_behaviour() || flagged(element)) return false;
    return set_link(b, 0);
}

bool Step::remove_link(qnet::Element* element) {
    if (element == nullptr || element != next || flagged(element)) return false;
    return clear_link(0);
}

bool Step::has_link(qnet::Element* element) {
    if (element == nullptr || element != next || flagged(element)) return false;
    return link_usable(0);
}

bool Step::set_link(qnet::Element* element, std::int32_t) {
    // The index is ignored and an existing link is overwritten; the check for a free link is made
    // in add_link.
    next = behaviour_of(element);
    return true;
}

bool Step::clear_link(std::int32_t) {
    next = null_behaviour();
    return true;
}

void Step::resolve(CompiledNet& net) {
    // pending makes this a one-time change from place to pointer; a second call leaves next as it
    // is.
    if (pending != 1) return;
    pending = 0;
    Behaviour* b = behaviour_of(net.node_at(next_index));
    if (b != nullptr && b != null_behaviour()) {
        next = b;
    } else {
        // A place that holds no real behaviour ends the chain in the null behaviour, and dangling
        // records that a target was expected.
        next = null_behaviour();
        dangling = 1;
    }
}

bool ValueStep::condition(const VehicleFacts* facts, Behaviour*) {
    // Speed and wait steps let everyone through. A jump step needs vehicle facts with a count
    // above 0, so missing facts close the link.
    if (kind != kJumpKind) return true;
    return facts != nullptr && facts->count > 0;
}

bool ValveStep::condition(const VehicleFacts*, Behaviour*) {
    return valve != nullptr && valve->value() == expected;
}

// has_name keeps a null text apart from an empty one, since both are stored as an empty string. A
// gate made from null is closed to every vehicle.
GateStep::GateStep(const char* text) : Step(kGateKind), gate(text != nullptr ? text : ""), has_name(text != nullptr) {}

bool GateStep::condition(const VehicleFacts* facts, Behaviour*) {
    if (facts == nullptr || has_name == 0 || facts->name == nullptr) return false;
    return std::strcmp(facts->name, gate.c_str()) == 0;
}

bool UnionStep::condition(const VehicleFacts*, Behaviour*) {
    // One matching pair is enough to open the link; an empty list keeps it closed.
    for (const ValvePair& p : pairs) {
        if (p.valve != nullptr && p.valve->value() == p.value) return true;
    }
    return false;
}

// ---- NodeStep

NodeStep::NodeStep(std::uint32_t tag, const float at[3], const std::int32_t* places, std::int32_t count)
    : Behaviour(tag) {
    pos[0] = at[0];
    pos[1] = at[1];
    pos[2] = at[2];
    // Only trailing -1 entries are cut: {4, -1, 7, -1, -1} is kept as {4, -1, 7}. The inner -1
    // stays so that the positions still agree with the record's links during compilation.
    std::int32_t last = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        if (places[i] != -1) last = i;
    }
    targets.assign(places, places + (last + 1));
}

std::int32_t NodeStep::link_count() {
    // Before resolving, this counts the wanted targets; afterwards it counts the links that were
    // found, which can be fewer.
    return static_cast<std::int32_t>(resolved != 0 ? links.size() : targets.size());
}

Behaviour* NodeStep::link(std::int32_t i) {
    if (resolved != 0 && i >= 0 && static_cast<std::size_t>(i) < links.size()) return links[static_cast<std::size_t>(i)];
    return null_behaviour();
}

bool NodeStep::position(float out[3]) const {
    out[0] = pos[0];
    out[1] = pos[1];
    out[2] = pos[2];
    return true;
}

std::int32_t NodeStep::link_position(qnet::Element* element) {
    Behaviour* b = behaviour_of(element);
    if (b == nullptr) return -1;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i] == b) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t NodeStep::index_of_link(qnet::Element* element) {
    return link_position(element);
}

bool NodeStep::set_position(const float point[3]) {
    pos[0] = point[0];
    pos[1] = point[1];
    pos[2] = point[2];
    return true;
}

bool NodeStep::add_link(qnet::Element* element) {
    Behaviour* b = behaviour_of(element);
    if (b == nullptr || link_position(element) >= 0) return false;
    // A place emptied by clear_link is used again before the list grows, so the indices of the
    // other links do not move.
    std::size_t at = links.size();
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i] == null_behaviour()) {
            at = i;
            break;
        }
    }
    if (at == links.size()) links.push_back(null_behaviour());
    if (flagged(element)) return false;
    return set_link(b, static_cast<std::int32_t>(at));
}

bool NodeStep::remove_link(qnet::Element* element) {
    const std::int32_t i = link_position(element);
    if (i < 0 || flagged(element)) return false;
    return clear_link(i);
}

bool NodeStep::has_link(qnet::Element* element) {
    const std::int32_t i = link_position(element);
    if (i < 0 || flagged(element)) return false;
    return link_usable(i);
}

bool NodeStep::set_link(qnet::Element* element, std::int32_t i) {
    // Differs from the old game: a position outside the links is refused
    // instead of written past them.
    if (i < 0 || static_cast<std::size_t>(i) >= links.size()) return false;
    links[static_cast<std::size_t>(i)] = behaviour_of(element);
    return true;
}

bool NodeStep::clear_link(std::int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= links.size()) return false;
    // The place is emptied but not erased, because erasing would shift the later links, and code
    // such as the McbWait state picks links by index.
    links[static_cast<std::size_t>(i)] = null_behaviour();
    return true;
}

void NodeStep::resolve(CompiledNet& net) {
    // The links are rebuilt from targets, so links added by hand are lost if this runs again.
    // Targets without a real behaviour are dropped and later ones move up: {4, -1, 7} gives two
    // links, with the behaviour of place 7 at index 1.
    links.clear();
    for (std::int32_t target : targets) {
        Behaviour* b = behaviour_of(net.node_at(target));
        if (b != nullptr && b != null_behaviour()) links.push_back(b);
    }
    resolved = 1;
}

void DeployNode::resolve(CompiledNet& net) {
    NodeStep::resolve(net);
    // The deploy target is kept beside the links and is not counted among them.
    deploy_target = behaviour_of(net.node_at(deploy_target_place));
}

// ---- Compilation

namespace {

// The first number of each pair says whether the setting is given, the second its value, so a scan
// setting given as off still needs a step.
bool scan_present(const NodeRecord& r) {
    return r.scan_aim[0] != 0 || r.scan_hit[0] != 0 || r.scan_time[0] != 0;
}

// Stores a behaviour at the next free place (the overflow list past the
// table's end) and moves the next free place on.
void store(CompileRecord& rec, std::unique_ptr<Behaviour> behaviour) {
    const std::int32_t place = rec.next_free++;
    if (place < 0 || static_cast<std::size_t>(place) >= rec.net->table.size()) {
        rec.overflow.push_back(std::move(behaviour));
        return;
    }
    qnet::Element*& slot = rec.net->table[static_cast<std::size_t>(place)];
    // Differs from the old game: when an earlier node's chain outran its
    // counted places, the step found here goes to the overflow list instead
    // of being lost under the new one.
    if (slot != null_behaviour() && slot != nullptr) rec.overflow.emplace_back(slot->as_behaviour());
    // release() passes the object to the table, which holds plain pointers; from here on the
    // record no longer frees it.
    slot = behaviour.release();
}

// Chains a made step behind the tail and stores it.
void chain(CompileRecord& rec, std::unique_ptr<Step> step) {
    step->next_index = *rec.tail;
    step->pending = 1;
    *rec.tail = rec.next_free;
    rec.tail = &step->next_index;
    store(rec, std::move(step));
}

// The slot of a node number, -1 for a number outside the map.
std::int32_t slot_of(const CompileRecord& rec, std::int64_t number) {
    if (number < 0 || number >= static_cast<std::int64_t>(rec.slot_map.size())) return -1;
    return rec.slot_map[static_cast<std::size_t>(number)];
}

}  // namespace

std::int32_t step_key_count(const NodeRecord& r) {
    // This must agree with compile_node_steps: one for each step made there per link. The scan
    // settings together count once, because they share a step. A step added in one function and
    // not in the other spoils the layout of the table.
    return (r.speed_on != 0) + (r.wait_interval_on != 0) + (r.wait_time_on != 0) + (r.valve_value != 0) +
           (r.can_leave_on != 0) + scan_present(r) + (r.jump_on != 0) + (r.sound != nullptr) + r.gate.has_value() +
           r.shunt + r.valve_union.has_value() + r.valve_assign.has_value();
}

// The order here is the order in which a vehicle meets the steps along the link, since chain()
// appends at the tail. Moving a line changes, for example, whether a wait comes before or after
// the valve test.
void compile_node_steps(CompileRecord& rec, const NodeRecord& r) {
    if (r.speed_on != 0) chain(rec, std::make_unique<ValueStep>(kSpeedKind, r.speed));
    if (r.wait_interval_on != 0) chain(rec, std::make_unique<ValueStep>(kWaitIntervalKind, r.wait_interval));
    if (r.wait_time_on != 0) chain(rec, std::make_unique<ValueStep>(kWaitTimeKind, r.wait_time));
    if (r.valve_value != 0) {
        // Without a stated value, the last link opens at valve value 1 and the others at 0. A node
        // with two links thus becomes a switch: link 0 at 0, link 1 at 1. With three links the
        // values are 0, 0, 1.
        const std::int32_t expected = r.valve_has_third ? r.valve_third : (rec.link_index == rec.link_count - 1 ? 1 : 0);
        chain(rec, std::make_unique<ValveStep>(r.valve, expected));
    }
    if (r.can_leave_on != 0) {
        const bool on = r.can_leave != 0;
        chain(rec, std::make_unique<ScanStep>(on ? kCanLeaveKind : kCanLeaveZeroKind,
                                              std::vector<ScanStep::Entry>{{on ? kCanLeaveOn : kCanLeaveOff, 0}}));
    }
    if (scan_present(r)) {
        std::vector<ScanStep::Entry> entries;
        if (r.scan_aim[0] != 0) entries.push_back({r.scan_aim[1] != 0 ? kScanAimOn : kScanAimOff, 0});
        if (r.scan_hit[0] != 0) entries.push_back({r.scan_hit[1] != 0 ? kScanHitOn : kScanHitOff, 0});
        if (r.scan_time[0] != 0) entries.push_back({r.scan_time[1] != 0 ? kScanTimeOn : kScanTimeOff, 0});
        chain(rec, std::make_unique<ScanStep>(kScanKind, std::move(entries)));
    }
    if (r.jump_on != 0) chain(rec, std::make_unique<ValueStep>(kJumpKind, r.jump));
    if (r.sound != nullptr) chain(rec, std::make_unique<SoundStep>(r.sound));
    if (r.gate) chain(rec, std::make_unique<GateStep>(r.gate->c_str()));
    if (r.shunt) chain(rec, std::make_unique<Step>(kShuntKind));
    if (r.valve_union) chain(rec, std::make_unique<UnionStep>(*r.valve_union));
    if (r.valve_assign) chain(rec, std::make_unique<AssignStep>(r.valve_assign->valve, r.valve_assign->value));
}

CompiledNet* compile_behaviour_net(EditNetSource& edit) {
    // Another version is refused before anything is touched, so a net compiled earlier stays in
    // place.
    if (edit.version() != 106) return nullptr;
    EditNetHooks& hooks = edit_net_hooks();
    std::unique_ptr<CompiledNet>& held = edit.compiled();
    CompiledNet* before = held.get();
    if (held) {
        // The hook hears of the removal while the old net still exists, so users can let go of
        // their pointers before it is destroyed.
        if (hooks.net_replaced != nullptr) hooks.net_replaced(held.get(), nullptr);
        held.reset();
    }

    CompileRecord rec;
    rec.edit = &edit;
    const std::int32_t count = edit.node_count() > 0 ? edit.node_count() : 0;
    // Differs from the old game: the slot map is indexed by node numbers
    // taken from entry names, so it is sized by the node table and a node
    // whose number lies outside it is left out instead of written past it.
    rec.slot_map.assign(static_cast<std::size_t>(count), -1);
    std::vector<const NodeRecord*> placed;
    std::vector<const NodeRecord*> link_nodes;
    for (std::int32_t i = 0; i < count; ++i) {
        const NodeRecord* r = edit.node(i);
        if (r == nullptr) continue;
        // Records of kind 1 describe steps for single links of a node: their links[0] is that
        // node's number and the rest are the targets concerned. Kind 0 records are the nodes
        // themselves, and other kinds are passed over.
        if (r->kind == 1) {
            link_nodes.push_back(r);
        } else if (r->kind == 0 && r->number >= 0 && r->number < count) {
            placed.push_back(r);
        }
    }
    // Counts the targets in a link record that the node really links to. A node with links {3, 5}
    // and a link record {2, 5, 9} give 1, for target 5. The search starts at 1 because entry 0 is
    // the owning node.
    const auto link_node_extra = [&](const NodeRecord& node, const NodeRecord& link_node) {
        std::int64_t n = 0;
        for (std::size_t j = 1; j < link_node.links.size(); ++j) {
            for (std::int32_t target : node.links) {
                if (link_node.links[j] == target) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    };
    std::vector<const NodeRecord*> counted;
    for (const NodeRecord* r : placed) {
        if (rec.slot_map[static_cast<std::size_t>(r->number)] != -1) continue;  // a repeated number counts once
        counted.push_back(r);
        rec.slot_map[static_cast<std::size_t>(r->number)] = static_cast<std::int32_t>(rec.slot_count);
        const std::int64_t links = static_cast<std::int64_t>(r->links.size());
        // A node takes one place for itself and one per step for each of its links. With three
        // links, a speed and a wait step it takes 1 + 3 * 2 = 7, so the next node starts seven
        // places on, or later if link records add steps.
        rec.slot_count += 1 + links * step_key_count(*r);
        if (links > rec.largest_link_count) rec.largest_link_count = static_cast<std::int32_t>(links);
        for (const NodeRecord* l : link_nodes) {
            if (l->links.size() >= 2 && l->links[0] == r->number) rec.slot_count += link_node_extra(*r, *l) * step_key_count(*l);
        }
        // Checked while the sum is still 64 bits wide, before it is narrowed for the table. By now
        // the old net is gone, so a refusal here leaves the editable net without a compiled one.
        if (rec.slot_count > kMostNetPlaces) {
            std::fprintf(stderr, "kv3: net %d has more than %lld places; it is not compiled\n", edit.net_number(),
                         static_cast<long long>(kMostNetPlaces));
            return nullptr;
        }
    }

    auto net = std::make_unique<CompiledNet>(edit.net_number(), static_cast<std::int32_t>(rec.slot_count));
    // Filling with the null behaviour makes an unused place read as an absent link, and lets
    // store() recognise a free one.
    net->table.assign(static_cast<std::size_t>(rec.slot_count), null_behaviour());
    rec.net = net.get();

    for (const NodeRecord* r : counted) {
        const std::int32_t own_slot = rec.slot_map[static_cast<std::size_t>(r->number)];
        // Filling starts again at the node's counted place: the node goes in first and its steps
        // follow, link by link.
        rec.next_free = own_slot;
        rec.link_count = static_cast<std::int32_t>(r->links.size());
        // A copy, so that the place_node hook can adjust the position without touching the record;
        // the node and the arranged_node hook below get the adjusted one.
        float position[3] = {r->x, r->y, r->z};
        if (hooks.place_node != nullptr) hooks.place_node(position);
        std::vector<std::int32_t> targets;
        targets.reserve(r->links.size());
        // A link to a number without a place becomes -1 and is dropped when the node is resolved.
        for (std::int32_t link : r->links) targets.push_back(slot_of(rec, link));

        std::unique_ptr<NodeStep> step;
        const char* aux = r->aux_name ? r->aux_name->c_str() : nullptr;
        // The order decides when a record carries several of these: deploy wins over McbWait, and
        // both win over backup. Only a backup node loses its name.
        if (r->deploy_given) {
            auto d = std::make_unique<DeployNode>(kDeployNodeKind, position, targets.data(), rec.link_count);
            d->first_valve = r->deploy_first;
            d->flag = r->deploy_item2;
            d->second_valve = r->deploy_second;
            d->value = r->deploy_item4;
            d->deploy_target_place = slot_of(rec, r->deploy_item5);
            step = std::move(d);
        } else if (r->mcbwait_given) {
            auto m = std::make_unique<McbWaitNode>(kMcbWaitNodeKind, position, targets.data(), rec.link_count);
            m->valve = r->mcbwait_valve;
            m->flag = r->mcbwait_item2;
            m->value = r->mcbwait_item3;
            step = std::move(m);
        } else {
            step = std::make_unique<NodeStep>(r->backup ? kBackupNodeKind : kNodeKind, position, targets.data(),
                                              rec.link_count);
            if (r->backup) aux = nullptr;
        }
        if (aux != nullptr) {
            step->name_text = aux;
            step->has_name = 1;
        }
        if (r->arrange_given && hooks.arranged_node != nullptr) hooks.arranged_node(r, position);

        // Taken before the step is moved into the table, because the chains below still write to
        // the node's targets.
        NodeStep* node_step = step.get();
        store(rec, std::move(step));

        for (std::int32_t k = 0; k < rec.link_count; ++k) {
            rec.spare = -1;
            // The constructor cut trailing links without a target, so such a link has no entry to
            // use as tail. Its steps are still made and fill their counted places, but hang on
            // spare, where no node reaches them.
            rec.tail = static_cast<std::size_t>(k) < node_step->targets.size() ? &node_step->targets[static_cast<std::size_t>(k)]
                                                                               : &rec.spare;
            rec.current_target = r->links[static_cast<std::size_t>(k)];
            rec.link_index = k;
            // The node's own steps come first on the link; those of matching link records are hung
            // behind them through the same tail.
            compile_node_steps(rec, *r);
            for (const NodeRecord* l : link_nodes) {
                if (l->links.size() < 2 || l->links[0] != r->number) continue;
                for (std::size_t j = 1; j < l->links.size(); ++j) {
                    if (l->links[j] == rec.current_target) compile_node_steps(rec, *l);
                }
            }
        }
    }

    // Resolving waits until the table is filled, because a link may point to a node that is stored
    // later.
    for (qnet::Element* e : net->table) {
        Behaviour* b = behaviour_of(e);
        if (b != nullptr) b->resolve(*net);
    }
    CompiledNet* made = net.get();
    held = std::move(net);
    // The editable net already holds the new net when the hook runs. The net that before points to
    // was destroyed above, so a hook may use that pointer only to recognise it, not to read from
    // it; it is null if there was none.
    if (hooks.net_replaced != nullptr) hooks.net_replaced(before, made);
    return made;
}

}  // namespace korv3::ai
