#pragma once
// The valve map's sources over a synthetic mission: reader files served by
// name, the effect animation table, the animation owner list and the field
// bases set by hand, emptied again after each test.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/valvemap/valve_map.h"

namespace kv3test::valve_map {

using namespace kv3test::ai;
using korv3::valve_map::Builder;

// A vlist trigger: items 1 to 17 (16 when `outside` is left out).
struct Trigger {
    std::int32_t set_to = 0;
    std::int32_t ammo = 0;
    float ammo_limit = 0;
    std::int32_t hit = 0;
    std::int32_t health = 0;
    float health_limit = 0;
    std::int32_t heat = 0;
    float heat_limit = 0;
    std::int32_t inside = 0;
    const char* region = nullptr;
    std::int32_t clear = 0;
    float clear_range = 0;
    std::int32_t nearest = 0;
    float nearest_range = 0;
    const char* valve = nullptr;
    std::int32_t outside = 0;
    bool seventeen = true;

    Item item() const {
        std::vector<Item> i{whole(set_to),
                            whole(ammo),
                            decimal(ammo_limit),
                            whole(hit),
                            whole(health),
                            decimal(health_limit),
                            whole(heat),
                            decimal(heat_limit),
                            whole(inside),
                            region != nullptr ? text(region) : whole(0),
                            whole(clear),
                            decimal(clear_range),
                            whole(nearest),
                            decimal(nearest_range),
                            whole(1),
                            valve != nullptr ? text(valve) : whole(0)};
        if (seventeen) i.push_back(whole(outside));
        return list(std::move(i));
    }
};

// A vehicle record of the given team with its vlist.
inline Item vehicle(std::int32_t team, const std::vector<Trigger>& triggers) {
    std::vector<Item> v;
    for (const Trigger& t : triggers) v.push_back(t.item());
    return list({whole(1), list({decimal(0), decimal(0), decimal(0)}), decimal(0), whole(team), text("vlist"),
                 list(std::move(v))});
}

// A net file of node entries (node_00 ...) after its header.
inline Item net(const std::vector<Item>& nodes, std::vector<Item> header = net_header(106)) {
    std::vector<Item> entries = std::move(header);
    for (std::size_t i = 0; i < nodes.size(); ++i) add_node(entries, static_cast<std::int32_t>(i), nodes[i]);
    return ai_file(std::move(entries));
}

// A region net of four corners.
inline Item region_net(const char* name) {
    std::vector<Item> entries = net_header(108, name);
    add_node(entries, 0, placed(0, 0, {1}));
    add_node(entries, 1, placed(0, 10, {2}));
    add_node(entries, 2, placed(10, 10, {3}));
    add_node(entries, 3, placed(10, 0, {0}));
    return ai_file(std::move(entries));
}

// One callback event of the animation's sequences.
inline std::vector<std::uint8_t> callback_event(std::int32_t value) {
    std::vector<std::uint8_t> e(16, 0);
    e[0] = qeff::kEvCallback;
    const std::uint32_t length = 16;
    std::memcpy(e.data() + 4, &length, 4);
    std::memcpy(e.data() + 12, &value, 4);
    return e;
}

class ValveMapFixture : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        qeff::anim_table().defs.clear();
        qeff::anim_table().defs.push_back(std::make_unique<qeff::AnimEntry>());
        owners() = {};
        korv3::set_anim_owner_list_source([] { return owners(); });
    }
    void TearDown() override {
        for (auto& d : qeff::anim_table().defs)
            if (d) d->root = nullptr;
        qeff::anim_table().defs.clear();
        korv3::set_anim_owner_list_source(nullptr);
        korv3::FieldBases& f = korv3::field_bases();
        f.deploy_valve = nullptr;
        for (auto*& v : f.arrival_valves) v = nullptr;
        AiFixture::TearDown();
    }

    static std::vector<korv3::AnimOwner>& owners() {
        static std::vector<korv3::AnimOwner> list;
        return list;
    }

    // An in-use animation with callback events, bound to a node of that name
    // (none for null) and owned by `owner`.
    qeff::AnimEntry& animation(const char* name, const char* node, const void* owner,
                               const std::vector<std::int32_t>& events) {
        auto e = std::make_unique<qeff::AnimEntry>();
        std::snprintf(e->name, sizeof e->name, "%s", name);
        e->flags = qeff::kAnimHasCallbacks;
        e->state = qeff::kStateReady;
        e->owner_data = const_cast<void*>(owner);
        qeff::AnimSequence s;
        for (std::int32_t v : events) {
            const std::vector<std::uint8_t> ev = callback_event(v);
            s.data.insert(s.data.end(), ev.begin(), ev.end());
        }
        e->sequences.push_back(std::move(s));
        if (node != nullptr) {
            nodes_.push_back(std::make_unique<qcls::Node>());
            std::snprintf(nodes_.back()->name, sizeof nodes_.back()->name, "%s", node);
            e->root = nodes_.back().get();
        }
        qeff::anim_table().defs.push_back(std::move(e));
        return *qeff::anim_table().defs.back();
    }

    // The lines of a valve's three blocks.
    const korv3::valve_map::ValveEntry& at(const Builder& b, const std::string& name) {
        static const korv3::valve_map::ValveEntry none;
        auto it = b.valves.find(name);
        EXPECT_NE(it, b.valves.end()) << name;
        return it != b.valves.end() ? it->second : none;
    }

    std::vector<std::unique_ptr<qcls::Node>> nodes_;
};

// Resolves the handles 1.. to the names given.
inline korv3::ObjectResolver resolver(std::vector<std::string> names) {
    return [names = std::move(names)](std::uint32_t handle) -> const char* {
        return handle >= 1 && handle <= names.size() ? names[handle - 1].c_str() : nullptr;
    };
}

}  // namespace kv3test::valve_map
