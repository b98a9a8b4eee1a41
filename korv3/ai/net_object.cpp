/*
 * Keeps the process-wide list of nets and the node tables of compiled nets. A net joins the list
 * in its constructor and leaves it in its destructor; the lookup by number, the search for a free
 * number and the mass deletion walk that list. A compiled net owns its nodes, apart from two
 * shared behaviours.
 */
#include "korv3/ai/net_object.h"

#include <algorithm>
#include <cmath>

#include "draxel/qutil/freed_notice.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/rdr_file.h"

namespace qnet {

namespace {

struct Registry {
    std::list<Object*> nets;
    bool clearing = false;
};

// The first net's constructor makes the registry, so a net with static storage finds it ready and
// can still leave it at program exit.
Registry& registry() {
    static Registry r;  // made once, safely against concurrent first use
    return r;
}

}  // namespace

Object::Object(std::int32_t n) : number(n), construction_number(n) {
    registry().nets.push_back(this);
}

Element::~Element() {
    qutil::tell_freed(this);
}

Object::~Object() {
    qutil::tell_freed(this);
    Registry& r = registry();
    // While clear_nets walks the list, no entry may be erased under its loop; it empties slots and
    // drops them afterwards.
    if (!r.clearing) r.nets.remove(this);
}

std::list<Object*>& net_list() {
    return registry().nets;
}

Object* find_net(std::int32_t n) {
    for (Object* net : registry().nets) {
        if (net != nullptr && net->number == n) return net;
    }
    return nullptr;
}

std::optional<std::int32_t> free_net_number(std::int32_t preferred, std::int32_t low, std::int32_t high) {
    // A negative preference counts as low. With a range of 100 to 200, a free 5 is returned at
    // once, while a taken 5 starts the search at 100.
    const std::int32_t p = preferred < 0 ? low : preferred;
    const std::int64_t start = (low < p && p < high) ? p : low;
    if ((p < low || p >= high) && find_net(p) == nullptr) return p;
    std::int64_t n = start;
    while (find_net(static_cast<std::int32_t>(n)) != nullptr) {
        ++n;
        if (n >= high) n = low;
        if (n == low) return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
}

bool clearing_nets() {
    return registry().clearing;
}

void clear_nets() {
    Registry& r = registry();
    r.clearing = true;
    for (Object*& net : r.nets) {
        if (net != nullptr && net->number <= 9999) {
            Object* doomed = net;
            // Emptied before the delete, so that find_net, if a destructor calls it, skips this
            // net instead of returning a half-destroyed one.
            net = nullptr;
            delete doomed;
        }
    }
    r.clearing = false;
    r.nets.remove(nullptr);
}

}  // namespace qnet

namespace korv3::ai {

const char* AiNet::name() {
    return net_section_name(number);
}

float normalize(float v[3]) {
    const double length =
        std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);
    const float l = static_cast<float>(length);
    if (l != 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
    return l;
}

CompiledNet::CompiledNet(std::int32_t n, std::int32_t capacity) : AiNet(n) {
    if (capacity > 0) table.reserve(static_cast<std::size_t>(capacity));
}

CompiledNet::~CompiledNet() {
    Behaviour* shared[2] = {null_behaviour(), default_behaviour()};
    // Runs before the base destructor, so the net may still be listed while its nodes die. Slots
    // are deleted one by one, so an owned node may stand in the table only once.
    for (qnet::Element*& e : table) {
        if (e != nullptr && e != shared[0] && e != shared[1]) delete e;
        e = nullptr;
    }
}

qnet::Element* CompiledNet::node_at(std::int32_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < table.size()) return table[static_cast<std::size_t>(index)];
    if (table.empty() || table[0] == nullptr) return nullptr;
    return table[0]->missing_element(index);
}

std::int32_t CompiledNet::index_of(const qnet::Element* element) const {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == element) return static_cast<std::int32_t>(i);
    }
    return -1;
}

Behaviour* CompiledNet::nearest_node(const float p[3]) {
    float best = 3.4028235e38f;
    Behaviour* nearest = nullptr;
    for (qnet::Element* e : table) {
        Behaviour* b = e != nullptr ? e->as_behaviour() : nullptr;
        float at[3];
        if (b == nullptr || !b->position(at)) continue;
        const double dx = static_cast<double>(at[0]) - p[0];
        const double dy = static_cast<double>(at[1]) - p[1];
        const double dz = static_cast<double>(at[2]) - p[2];
        const float d = static_cast<float>(dx * dx + dy * dy + dz * dz);
        // Squared distances are enough for comparing, and the strict test keeps the earlier node
        // on a tie.
        if (d < best) {
            best = d;
            nearest = b;
        }
    }
    if (nearest != nullptr) return nearest;
    if (table.empty() || table[0] == nullptr) return nullptr;
    return table[0]->as_behaviour();
}

bool CompiledNet::lock_search(bool on) {
    // A false result means nothing changed: a search begun inside another learns that the lock is
    // held, and the outer one's marks stay as they are.
    if (((search_lock & 1) != 0) == on) return false;
    search_lock = static_cast<std::uint8_t>(on ? (search_lock | 1) : (search_lock & ~1));
    if (on) {
        for (qnet::Element* e : table) {
            Behaviour* b = e != nullptr ? e->as_behaviour() : nullptr;
            if (b != nullptr) b->mark = static_cast<std::uint8_t>(b->mark & ~1);
        }
    }
    return true;
}

}  // namespace korv3::ai
