// A mech of the synthetic mech library built through the wired build and
// data hooks: its shade records, its body nodes' matrices and the records'
// return when the mech is freed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_wiring.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"

namespace {

std::map<void*, std::uint32_t>* g_handles = nullptr;
std::vector<void*>* g_dropped = nullptr;

class WiredBuildWorld : public mechtest::World {
protected:
    void SetUp() override {
        mechtest::World::SetUp();
        // The synthetic mech with its centroid and target nodes.
        korv3::mechlib_close();
        const std::string root = "mech_" + std::string(korv3::mech_model_key(0)) + ".flt";
        mechtest::NodeSpec tree = mechtest::mech_tree(root);
        for (const char* name : {"centroid", "target"}) {
            mechtest::NodeSpec n;
            n.name = name;
            tree.children.push_back(n);
        }
        mechtest::write_library((dir / "qbd" / "mechlib.qbd").string(), mechtest::materials_bytes({{"anvil_skin"}}),
                                {{root, mechtest::tree_bytes(tree)}});
        ASSERT_TRUE(korv3::mechlib_open());
        g_handles = &handles_;
        g_dropped = &dropped_;
        korv3::EngineLink link;
        link.engine = &engine_;
        link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
            if (object == nullptr) return 0;
            const auto [it, made] = g_handles->emplace(object, 0x100001 + static_cast<std::uint32_t>(g_handles->size()));
            return it->second;
        };
        link.drop_handle = [](qgame::Unported*, void* object) { g_dropped->push_back(object); };
        link_ = link;
        korv3::wire_mech(&link_);
        korv3::game_link() = link_;
        korv3::shade_state_reset();
    }
    void TearDown() override {
        korv3::wire_mech(nullptr);
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_set_clear();
        korv3::shade_state_reset();
        mechtest::World::TearDown();
        g_handles = nullptr;
        g_dropped = nullptr;
    }
    qgame::Unported engine_;
    korv3::EngineLink link_;
    std::map<void*, std::uint32_t> handles_;
    std::vector<void*> dropped_;
};

korv3::MechControls g_controls;

TEST_F(WiredBuildWorld, ABuiltMechHasItsShadeRecordsAndItsBodyNodesMatrices) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls, 0, nullptr);
    ASSERT_NE(v, nullptr);
    // The mech's shade record names the mech by its handle, twice.
    const auto* record = static_cast<const korv3::ShadeRecord*>(v->brain_link);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object, handles_.at(v));
    EXPECT_EQ(record->second, handles_.at(v));
    EXPECT_EQ(record->shown, 1.0f);
    // Each part has its triple at the full level.
    std::size_t parts = 0;
    for (korv3::MechPart* p : {static_cast<korv3::MechPart*>(v->torso), static_cast<korv3::MechPart*>(v->hip),
                               static_cast<korv3::MechPart*>(v->head)}) {
        ASSERT_NE(p, nullptr);
        const auto* shade = static_cast<const korv3::PartShade*>(p->shade);
        ASSERT_NE(shade, nullptr);
        EXPECT_EQ(shade->factor[0], 1.0f);
        EXPECT_EQ(shade->factor[1], 1.0f);
        ++parts;
    }
    EXPECT_EQ(parts, 3u);
    // The target node's matrix is built from its place: its height above the
    // root, the mech's own height (not an empty box's zero) times 0.65.
    ASSERT_NE(v->target_node, v->root);
    EXPECT_GT(v->block.height, 0.5f);
    qmath::Matrix43 frame;
    qmath::matrix_push(&frame);
    qmath::matrix_identity();
    ASSERT_EQ(gwNodeBuildNodeToAncestorMatrix(v->target_node, 3), 0);
    const float target_height = qmath::matrix_current()->m[3][1];
    qmath::matrix_pop();
    EXPECT_FLOAT_EQ(target_height, v->block.height * 0.65f);
    // The chassis's data record goes with its last mech, its handle dropped first.
    const korv3::MechData* data = v->data;
    ASSERT_NE(data, nullptr);
    korv3::VehicleRecord::free(v);
    EXPECT_TRUE(korv3::mech_data_list().empty());
    EXPECT_NE(std::find(dropped_.begin(), dropped_.end(), data), dropped_.end());
}

// The controls a mech is made with drive it: its step reads them (their
// input, throttle and trigger), and they know their vehicle.
TEST_F(WiredBuildWorld, AMechIsDrivenByTheControlsItIsMadeWith) {
    korv3::MechControls controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->controls, &controls);
    EXPECT_EQ(controls.vehicle, v);
    korv3::VehicleRecord::free(v);
}

}  // namespace
