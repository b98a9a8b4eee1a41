#pragma once
// The dock sequence's test fixture: three fake bases on flat ground around
// a named point, a fake mech, and a step that runs the dock queue and every
// base, recording the front state's changes.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/valve.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/fieldbase/tests/field_base_fake.h"

namespace korv3::testing {

inline const char* state_name(DockStep* s) {
    FieldBases& o = field_bases();
    if (s == &o.idle_state) return "Idle";
    if (s == &o.places_state) return "Places";
    if (s == &o.contact_state) return "Contact";
    if (s == &o.deploy_state) return "Deploy";
    if (s == &o.repair_state) return "Repair";
    if (s == &o.close_state) return "Close";
    if (s == &o.reset_state) return "Reset";
    if (s == &o.parked_state) return "Parked";
    return "?";
}

class DockRun : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 30.0f;

    void SetUp() override {
        set_veh_basic_hooks(&vehicles);
        set_field_base_hooks(&hooks);
        regroup_before = switches().mfb_regroup;
        switches().mfb_regroup = 0;
        field_bases_reset();
        point.name = "Depot";
        point.position[0] = 100.0f, point.position[2] = 200.0f;
        hooks.point = &point;
        mech.position[0] = 100.0f, mech.position[2] = 200.0f;
        hooks.mechs.insert(&mech);
        float points[6][3];
        dock_points(point.position, points);
        // Nodes of no class: the step may ask what a node is, so each is a
        // whole, zeroed node rather than a bare address.
        static qcls::Node nodes[3];
        for (int i = 0; i < 3; ++i) {
            auto base = std::make_unique<FieldBaseVehicle>();
            owned_controls.push_back(std::make_unique<VehicleControls>());
            VehicleControls& c = *owned_controls.back();
            base->controls = &c;
            c.vehicle = base.get();
            c.mode = kModeBasic;
            c.rates[0] = 10, c.rates[1] = 30;
            c.turns[0] = 0.6f, c.turns[1] = 2.0f;
            c.turn_damping = 30, c.rate_damping[0] = 30, c.rate_damping[1] = 30;
            c.mode_alt = 0.0f;
            c.support_count = 1;
            base->node = &nodes[i];
            vehicles.names[base->node] = "mfb_test_" + std::to_string(i);
            for (int k = 0; k < 3; ++k) base->position[k] = points[3 + i][k];
            // Facing away from the point, so that backing in closes on it.
            const float dx = points[3 + i][0] - point.position[0], dz = points[3 + i][2] - point.position[2];
            c.angles[1] = std::atan2(-dx, -dz);
            base->script = new MobileHqScript;
            base->update_flag = 1;
            ASSERT_TRUE(field_bases_register(base.get()));
            bases.push_back(std::move(base));
        }
    }
    void TearDown() override {
        field_bases_reset();
        for (auto& b : bases) {
            for (DockStep* s : b->steps) {
                auto* d = dynamic_cast<FieldBaseDrive*>(s);
                if (d != nullptr && d->owned_by_queue) delete d;
            }
            delete b->script;
        }
        field_bases_reset();
        switches().mfb_regroup = regroup_before;
        set_field_base_hooks(nullptr);
        set_veh_basic_hooks(nullptr);
    }

    // One game step: the dock queue, then every base.
    void step() {
        hooks.clock += kDt;
        ++hooks.frame;
        field_bases_update(kDt);
        for (auto& b : bases) field_base_update(b.get(), kDt);
        const char* now = field_bases().queue.empty() ? "-" : state_name(field_bases().queue.front());
        if (states.empty() || states.back() != now) {
            states.emplace_back(now);
            entered_at.push_back(hooks.clock);
        }
    }
    void run_until(const char* state, int limit = 3000) {
        for (int i = 0; i < limit && (states.empty() || states.back() != state); ++i) step();
    }
    void arrive_all() {
        for (int i = 0; i < 3; ++i) ai::valve_find(("mfb_test_" + std::to_string(i)).c_str())->set(1);
    }

    FakeVehicles vehicles;
    FakeFieldBases hooks;
    FakePoint point;
    FakeMech mech;
    std::vector<std::unique_ptr<VehicleControls>> owned_controls;
    std::vector<std::unique_ptr<FieldBaseVehicle>> bases;
    std::vector<std::string> states;
    std::vector<float> entered_at;
    std::uint8_t regroup_before = 1;
};

}  // namespace korv3::testing
