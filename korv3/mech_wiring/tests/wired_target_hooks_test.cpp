// The target code's hooks as the game wiring installs them, over a recording
// engine link: handles, old words, the two record slots, the scene's named
// nodes, node extents and the report line.

#include "korv3/mech_wiring/wired_target_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/ai/target_record.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mech_wiring/mech_wiring.h"
#include "korv3/weapon/shot.h"

namespace {

// The engine link's side: objects by handle, old words by address, and the
// labels reported.
struct FakeHost {
    std::map<std::uint32_t, void*> objects;
    std::map<std::uint32_t, std::uint32_t> words;
    std::uint32_t game = 0;
    std::vector<std::string> reports;

    std::uint32_t give(void* object) {
        for (const auto& [h, o] : objects)
            if (o == object) return h;
        const std::uint32_t h = 0x100001 + static_cast<std::uint32_t>(objects.size());
        objects[h] = object;
        return h;
    }
};
FakeHost* g_host = nullptr;

korv3::EngineLink fake_link(FakeHost& host) {
    g_host = &host;
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(&host);
    link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_host->reports.emplace_back(name);
        return 0;
    };
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        auto it = g_host->objects.find(h);
        return it != g_host->objects.end() ? it->second : nullptr;
    };
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object != nullptr ? g_host->give(object) : 0;
    };
    link.old_read = [](qgame::Unported*, std::uint32_t address) -> std::uint32_t {
        auto it = g_host->words.find(address);
        return it != g_host->words.end() ? it->second : 0;
    };
    link.current_game = [](qgame::Unported*) { return g_host->game; };
    link.drop_handle = [](qgame::Unported*, void* object) {
        std::erase_if(g_host->objects, [object](const auto& entry) { return entry.second == object; });
    };
    return link;
}

class WiredTargets : public ::testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        link_ = fake_link(host_);
        korv3::wire_mech(&link_);
        korv3::game_link() = link_;
        report_ = std::tmpfile();
        korv3::set_target_report_stream(report_);
    }
    void TearDown() override {
        korv3::set_target_report_stream(nullptr);
        std::fclose(report_);
        korv3::wire_mech(nullptr);
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_set_clear();
        qeff::anim_table().defs.clear();
        qcls::scene_reset();
        g_host = nullptr;
    }
    std::string reported() {
        std::string text;
        std::rewind(report_);
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, report_) != nullptr) text += buffer;
        return text;
    }
    korv3::ai::TargetHooks* hooks() { return korv3::ai::target_hooks(); }
    void fresh_report() {
        std::fclose(report_);
        report_ = std::tmpfile();
        korv3::set_target_report_stream(report_);
    }

    FakeHost host_;
    korv3::EngineLink link_;
    std::FILE* report_ = nullptr;
};

TEST_F(WiredTargets, TheWiringInstallsThemAndTheUnwiringPutsTheDefaultBack) {
    korv3::ai::TargetHooks* wired = hooks();
    korv3::wire_mech(nullptr);
    korv3::ai::TargetHooks* fallback = hooks();
    EXPECT_NE(wired, fallback);
    korv3::wire_mech(&link_);
    EXPECT_EQ(hooks(), wired);
    // Reports go to the engine through the link.
    (void)hooks()->old_4d28e0(7);
    EXPECT_EQ(host_.reports, (std::vector<std::string>{"0x004d28e0"}));
}

// The report's format is the caller's text: it is filled by hand with the two
// names, "?" for a handle that names no target nor effect animation, and no
// other conversion is read (the C library would have taken "%n" as a store).
TEST_F(WiredTargets, TheReportFillsTheNamesByHandAndPrintsOtherConversionsAsText) {
    auto anim = std::make_unique<qeff::AnimEntry>();
    std::snprintf(anim->name, sizeof anim->name, "%s", "gate_blast");
    const std::uint32_t anim_h = host_.give(anim.get());
    qeff::anim_table().defs.push_back(nullptr);
    qeff::anim_table().defs.push_back(std::move(anim));
    // A node whose memory begins with a name is still no named target.
    qcls::Node* lookalike = qcls::object3d_create();
    qcls::node_set_name(lookalike, "impostor");
    const std::uint32_t node_h = host_.give(lookalike);

    struct Case {
        const char* format;
        std::uint32_t a, b;
        std::string line;
    };
    const std::string long_format(600, 'x');
    const std::vector<Case> cases = {
        {"target %s: collide callback does not point to animation %s", node_h, anim_h,
         "kv3: report 0x200 QAiTarget.cpp:195 target ?: collide callback does not point to animation "
         "gate_blast\n"},
        {"%s and %s", anim_h, 0, "kv3: report 0x200 QAiTarget.cpp:195 gate_blast and ?\n"},
        {"%n %x %d %p 100%% %s", 0, 0, "kv3: report 0x200 QAiTarget.cpp:195 %n %x %d %p 100% ?\n"},
        {nullptr, anim_h, anim_h, "kv3: report 0x200 QAiTarget.cpp:195 \n"},
        {long_format.c_str(), 0, 0, "kv3: report 0x200 QAiTarget.cpp:195 " + std::string(511, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        fresh_report();
        hooks()->report(195, c.format, c.a, c.b);
        std::fflush(report_);
        EXPECT_EQ(reported(), c.line) << (c.format != nullptr ? c.format : "(null)");
    }
    EXPECT_EQ(korv3::target_report_line(12, "%s/%s", "a", nullptr),
              "kv3: report 0x200 QAiTarget.cpp:12 a/?\n");
}

TEST_F(WiredTargets, TwoOpensAndOneCloseLeaveOneReferenceAndNoRecord) {
    korv3::ai::RecordFile& file = korv3::ai::targets_file();
    const std::int32_t before = file.references();
    hooks()->open_records(false);
    hooks()->open_records(false);
    EXPECT_EQ(file.references(), before + 2);
    hooks()->close_records(false);
    EXPECT_EQ(file.references(), before + 1);
    const char* name = "untouched";
    EXPECT_EQ(hooks()->read_record(false, 0, &name), nullptr);
    EXPECT_STREQ(name, "untouched");
    // The traps file has its own slot and count.
    EXPECT_EQ(korv3::ai::traps_file().references(), 0);
    hooks()->close_records(false);
    EXPECT_EQ(file.references(), before);
}

TEST_F(WiredTargets, ANodesExtentAnswersByItsFlagAndNothingForAnUnknownHandle) {
    float out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(hooks()->node_extent(0x100777, out), 5);
    for (float v : out) EXPECT_EQ(v, 9.0f);

    qcls::Node* node = qcls::object3d_create();
    for (int i = 0; i < 6; ++i) node->node_bbox[i] = static_cast<float>(i + 1);
    const std::uint32_t h = host_.give(node);
    node->flags |= 0x1u;
    EXPECT_EQ(hooks()->node_extent(h, out), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], static_cast<float>(i + 1));
    node->flags &= ~0x1u;
    EXPECT_EQ(hooks()->node_extent(h, out), 1);
    // A node without class data has no extent.
    qcls::Node bare{};
    EXPECT_EQ(hooks()->node_extent(host_.give(&bare), out), 5);
}

TEST_F(WiredTargets, AHandleIsAMechsOnlyWhenItsObjectWasBuiltAsOne) {
    korv3::VehicleRecord mech;
    korv3::VehicleRecord vehicle;
    korv3::mech_set_add(&mech);
    const std::uint32_t mech_h = host_.give(&mech);
    EXPECT_EQ(hooks()->mech_entity(mech_h), mech_h);
    EXPECT_EQ(hooks()->mech_entity(host_.give(&vehicle)), 0u);
    EXPECT_EQ(hooks()->mech_entity(0), 0u);
    EXPECT_EQ(hooks()->seen_entity(mech_h), mech_h);
    EXPECT_EQ(hooks()->vehicle_entity(mech_h), mech_h);
}

TEST_F(WiredTargets, TheGameRecordGivesThePlayersVehicleHandle) {
    EXPECT_FALSE(hooks()->game_running());
    EXPECT_EQ(hooks()->player_vehicle_handle(), 0u);
    host_.game = 0x7000;
    host_.words[0x7014] = 0x100042;
    EXPECT_TRUE(hooks()->game_running());
    EXPECT_EQ(hooks()->player_vehicle_handle(), 0x100042u);
    // The game kind is the engine's: none while no facade is wired.
    korv3::set_engine_mode(3);
    EXPECT_EQ(hooks()->game_mode(), korv3::engine_mode());
    korv3::set_engine_mode(0);
}

// The search runs over the scene's list of every node, newest first.
TEST_F(WiredTargets, ANodeSearchStartsWithNothingAndThenWalksTheMatches) {
    std::vector<std::uint32_t> handles;
    for (const char* name : {"gate1", "wall", "gate2", "gate"}) {
        qcls::Node* node = qcls::object3d_create();
        qcls::node_set_name(node, name);
        handles.push_back(host_.give(node));
    }
    EXPECT_EQ(hooks()->start_node_search("gate", true), 0u);
    EXPECT_EQ(hooks()->next_search_node(true), handles[3]);
    EXPECT_EQ(hooks()->next_search_node(true), handles[2]);
    EXPECT_EQ(hooks()->next_search_node(true), handles[0]);
    EXPECT_EQ(hooks()->next_search_node(true), 0u);
    EXPECT_EQ(hooks()->start_node_search("gate", false), 0u);
    EXPECT_EQ(hooks()->next_search_node(false), handles[3]);
    EXPECT_EQ(hooks()->next_search_node(false), 0u);
}

}  // namespace

namespace {

// An effect animation's health figures and play, by the handle of an entry
// of the table; a handle of anything else is no animation.
TEST_F(WiredTargets, AnAnimationHandleIsOneOfTheTablesEntries) {
    auto anim = std::make_unique<qeff::AnimEntry>();
    anim->health = 80.0f;
    anim->current_health = 30.0f;
    const std::uint32_t h = host_.give(anim.get());
    qeff::AnimEntry stranger;
    stranger.health = 5.0f;
    const std::uint32_t stranger_h = host_.give(&stranger);
    qeff::anim_table().defs.push_back(nullptr);
    qeff::anim_table().defs.push_back(std::move(anim));
    EXPECT_EQ(hooks()->animation_health(h), 30.0f);
    EXPECT_EQ(hooks()->animation_full_health(h), 80.0f);
    EXPECT_EQ(hooks()->animation_health(stranger_h), 0.0f);
    EXPECT_EQ(hooks()->animation_full_health(0), 0.0f);
    hooks()->play_animation(stranger_h);
    hooks()->play_animation(0);
}

// Only a marker image the set made is deleted through it; its handle is
// dropped first.
TEST_F(WiredTargets, OnlyTheSetsOwnMarkersAreDeleted) {
    const std::uint32_t marker = hooks()->load_image("marker.tga");
    ASSERT_NE(marker, 0u);
    qcls::Node* node = qcls::object3d_create();
    const std::uint32_t node_h = host_.give(node);
    hooks()->delete_object(node_h);
    EXPECT_EQ(host_.objects[node_h], node);
    hooks()->delete_object(0x100777);
    hooks()->delete_object(marker);
    EXPECT_EQ(host_.objects.count(marker), 0u);
    hooks()->delete_object(marker);
}

}  // namespace

namespace {

// A target marks its object's node tree as its own, kind 0x200000 for a
// target and 0x400000 for a trap, and takes the marks back; a handle that is
// no live target marks nothing.
TEST_F(WiredTargets, ATargetMarksAndUnmarksItsObjectsNodes) {
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* child = qcls::object3d_create();
    ASSERT_EQ(qcls::node_add_child(root, child), 0);
    const std::uint32_t root_h = host_.give(root);
    korv3::ai::DamagePart part;
    part.name = "bunker";
    for (const std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}}) {
        auto* target = new korv3::ai::Target(0, 0, part, nullptr, kind);
        const std::uint32_t target_h = host_.give(target);
        const std::uint32_t bits = kind == 0 ? 0x200000u : 0x400000u;
        hooks()->set_node_owner(root_h, target_h);
        EXPECT_EQ(root->owner, target);
        EXPECT_EQ(child->owner, target);
        EXPECT_EQ(child->owner_bits, bits);
        // Its name is what the report prints for it.
        fresh_report();
        hooks()->report(1, "%s/%s", target_h, root_h);
        std::fflush(report_);
        EXPECT_EQ(reported(), "kv3: report 0x200 QAiTarget.cpp:1 bunker/?\n");
        hooks()->clear_node_owner(root_h, target_h);
        EXPECT_EQ(root->owner, nullptr);
        EXPECT_EQ(child->owner, nullptr);
        EXPECT_EQ(child->owner_bits, 0u);
        target->teardown();
        delete target;
    }
    // Not a target: nothing is marked.
    qcls::Node* other = qcls::object3d_create();
    hooks()->set_node_owner(root_h, host_.give(other));
    EXPECT_EQ(root->owner, nullptr);
}

// The marker nodes are found below the object of the handle; without an
// object both answers are 0.
TEST_F(WiredTargets, TheMarkerNodesAreFoundBelowTheObject) {
    qcls::Node* model = qcls::object3d_create();
    qcls::Node* aim = qcls::object3d_create();
    qcls::node_set_name(aim, "aim");
    ASSERT_EQ(qcls::node_add_child(model, aim), 0);
    std::uint32_t target = 7;
    std::uint32_t centroid = 7;
    hooks()->marker_nodes(0, host_.give(model), 0, "middle", "aim", &target, &centroid);
    EXPECT_EQ(target, host_.give(aim));
    EXPECT_NE(centroid, 0u);
    EXPECT_NE(centroid, target);
    hooks()->marker_nodes(0, 0x100777, 0, "middle", "aim", &target, &centroid);
    EXPECT_EQ(target, 0u);
    EXPECT_EQ(centroid, 0u);
}

}  // namespace

namespace {

// An animation by name runs on the object of the handle: entry 0 is never
// one, a broken entry is free, and only the first characters count.
TEST_F(WiredTargets, AnAnimationByNameIsTheFirstOfTheObjectsEntriesThatMatch) {
    qcls::Node* door = qcls::object3d_create();
    qcls::Node* gate = qcls::object3d_create();
    struct Row {
        const char* name;
        qcls::Node* root;
        std::uint8_t state;
    };
    const std::vector<Row> rows = {{"door_open", door, qeff::kStateReady},
                                   {"door_open", door, qeff::kStateBroken},
                                   {"door_open", gate, qeff::kStateReady},
                                   {"door_opening", door, qeff::kStateRunning},
                                   {"door_open", door, qeff::kStateReady}};
    std::vector<std::uint32_t> handles;
    for (const Row& row : rows) {
        auto entry = std::make_unique<qeff::AnimEntry>();
        std::snprintf(entry->name, sizeof entry->name, "%s", row.name);
        entry->root = row.root;
        entry->anim_root = gate;
        entry->state = row.state;
        handles.push_back(host_.give(entry.get()));
        qeff::anim_table().defs.push_back(std::move(entry));
    }
    const std::uint32_t door_h = host_.give(door);
    const std::uint32_t gate_h = host_.give(gate);
    EXPECT_EQ(hooks()->find_animation("door_open_fast", 9, door_h), handles[3]);
    EXPECT_EQ(hooks()->find_animation("door_open", 9, gate_h), handles[2]);
    EXPECT_EQ(hooks()->find_animation("window", 6, door_h), 0u);
    EXPECT_EQ(hooks()->find_animation("door_open", 0, door_h), 0u);
    EXPECT_EQ(hooks()->find_animation("door_open", 9, 0), 0u);
    EXPECT_EQ(hooks()->find_animation(nullptr, 9, door_h), 0u);
    // The nodes an entry runs on; none for a broken one.
    EXPECT_EQ(hooks()->animation_node_handle(handles[3]), door_h);
    EXPECT_EQ(hooks()->animation_node2_handle(handles[3]), gate_h);
    EXPECT_EQ(hooks()->animation_node_handle(handles[1]), 0u);
    EXPECT_EQ(hooks()->animation_node_handle(0x100777), 0u);
}

}  // namespace

namespace {

// The scene's side of the hit-callback blocks: the block word of a node and
// its tree, as the engine's entries keep them.
void fill_block_entries() {
    korv3::fill_projectile_entries();
    korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    p.child_count = [](void* n) { return static_cast<qcls::Node*>(n)->child_count; };
    p.child_at = [](void* n, std::int32_t i) -> void* { return static_cast<qcls::Node*>(n)->children[i]; };
    p.parent_count = [](void* n) { return static_cast<qcls::Node*>(n)->parent_count; };
    p.parent_at = [](void* n, std::int32_t i) -> void* { return static_cast<qcls::Node*>(n)->parents[i]; };
    p.set_proximity = [](void* n, std::int32_t on) {
        qcls::node_set_proximity(static_cast<qcls::Node*>(n), on);
    };
}

// A live target of the target list, torn down with the test.
struct LiveTarget {
    korv3::ai::Target* target;
    std::uint32_t handle;
    explicit LiveTarget(FakeHost& host, float health = 100.0f) {
        korv3::ai::DamagePart part;
        part.name = "depot";
        part.health = part.max_health = health;
        target = new korv3::ai::Target(0, 0, part, nullptr, 0);
        handle = host.give(target);
    }
    ~LiveTarget() {
        target->teardown();
        delete target;
    }
};

class WiredTargetBlocks : public WiredTargets {
protected:
    void SetUp() override {
        WiredTargets::SetUp();
        fill_block_entries();
        korv3::projectile_state_reset();
    }
    void TearDown() override {
        korv3::projectile_callbacks() = korv3::ProjectileCallbacks{};
        korv3::projectile_state_reset();
        WiredTargets::TearDown();
    }
    qcls::Node* node(std::uint32_t* h) {
        qcls::Node* n = qcls::object3d_create();
        *h = host_.give(n);
        return n;
    }
};

std::int32_t foreign_hit(void*, korv3::WeaponDefinition*, korv3::HitRecord*, float) {
    return 0;
}

// The target code reads and writes a block as old words: the owners by handle,
// the callbacks by the old program's addresses.
TEST_F(WiredTargetBlocks, ABlocksWordsAreItsOwnersByHandleAndItsCallbacksByOldAddress) {
    LiveTarget depot(host_);
    std::uint32_t node_h = 0;
    qcls::Node* n = node(&node_h);
    EXPECT_EQ(hooks()->hit_block_handle(node_h, 0, 0), 0u);
    EXPECT_EQ(hooks()->attach_hit_callback(depot.handle, node_h, korv3::ai::kTargetWeaponsCallback), 1);
    EXPECT_NE(n->flags & qcls::kProximity, 0u);
    EXPECT_EQ(hooks()->attach_hit_callback_quiet(depot.handle, node_h, korv3::ai::kTargetCollideCallback), 1);
    // Each entry is taken once.
    EXPECT_EQ(hooks()->attach_hit_callback(depot.handle, node_h, korv3::ai::kTargetWeaponsCallback), 0);
    const std::uint32_t block = hooks()->hit_block_handle(node_h, 0, 0);
    ASSERT_NE(block, 0u);
    struct Word {
        std::int32_t word;
        std::uint32_t value;
    };
    for (const Word& w : std::vector<Word>{{0, depot.handle},
                                           {1, korv3::ai::kTargetWeaponsCallback},
                                           {2, depot.handle},
                                           {3, korv3::ai::kTargetCollideCallback},
                                           {4, 0},
                                           {-1, 0}})
        EXPECT_EQ(hooks()->hit_block_word(block, w.word), w.value) << w.word;

    // Written back: only a target-record callback of the entry's own kind is stored.
    struct Write {
        std::int32_t word;
        std::uint32_t value;
        std::uint32_t reads;
    };
    for (const Write& w :
         std::vector<Write>{{1, korv3::ai::kAnimWeaponsCallback, 0},
                            {1, korv3::ai::kTargetWeaponsCallback, korv3::ai::kTargetWeaponsCallback},
                            {1, korv3::ai::kTargetCollideCallback, 0},
                            {3, korv3::ai::kAnimCollideCallback, 0},
                            {3, korv3::ai::kTargetWeaponsCallback, 0},
                            {3, korv3::ai::kTargetCollideCallback, korv3::ai::kTargetCollideCallback},
                            {0, 0, 0},
                            {0, depot.handle, depot.handle}}) {
        hooks()->set_hit_block_word(block, w.word, w.value);
        EXPECT_EQ(hooks()->hit_block_word(block, w.word), w.reads) << w.word << " " << std::hex << w.value;
    }
    // Unknown addresses and missing nodes attach nothing.
    std::uint32_t other_h = 0;
    (void)node(&other_h);
    EXPECT_EQ(hooks()->attach_hit_callback(depot.handle, other_h, korv3::ai::kAnimWeaponsCallback), 0);
    EXPECT_EQ(hooks()->hit_block_handle(other_h, 0, 0), 0u);
    EXPECT_EQ(hooks()->attach_hit_callback(depot.handle, 0x100777, korv3::ai::kTargetWeaponsCallback), 0);
    hooks()->clear_hit_block(node_h);
    EXPECT_EQ(n->reserved_ptr, nullptr);
}

// The effect animations' callbacks answer their own old addresses; any other
// callback answers a handle of its own, never one of the table's addresses.
TEST_F(WiredTargetBlocks, AnAnimationsCallbacksAnswerTheirAddressesAndAForeignOneAHandle) {
    qeff::AnimEntry anim;
    std::uint32_t node_h = 0;
    qcls::Node* n = node(&node_h);
    ASSERT_EQ(korv3::set_hit_callback(&anim, n, &korv3::anim_weapons_hit), 1);
    ASSERT_EQ(korv3::set_collide_callback(&anim, n, &korv3::anim_collide_hit), 1);
    const std::uint32_t block = hooks()->hit_block_handle(node_h, 0, 0);
    EXPECT_EQ(hooks()->hit_block_word(block, 1), korv3::ai::kAnimWeaponsCallback);
    EXPECT_EQ(hooks()->hit_block_word(block, 3), korv3::ai::kAnimCollideCallback);
    EXPECT_EQ(hooks()->hit_block_word(block, 0), host_.give(&anim));

    std::uint32_t other_h = 0;
    qcls::Node* other = node(&other_h);
    ASSERT_EQ(korv3::set_hit_callback(&anim, other, &foreign_hit), 1);
    const std::uint32_t foreign = hooks()->hit_block_word(hooks()->hit_block_handle(other_h, 0, 0), 1);
    EXPECT_NE(foreign, 0u);
    for (std::uint32_t address : {korv3::ai::kTargetWeaponsCallback, korv3::ai::kTargetCollideCallback,
                                  korv3::ai::kAnimWeaponsCallback, korv3::ai::kAnimCollideCallback})
        EXPECT_NE(foreign, address);
    (void)korv3::clear_hit_callbacks(n);
    (void)korv3::clear_hit_callbacks(other);
}

// A block handle names its block only while its node holds it: once the block
// is cleared (and freed), its old handle reads nothing and writes nothing.
TEST_F(WiredTargetBlocks, AClearedBlocksHandleIsNoBlock) {
    LiveTarget depot(host_);
    std::uint32_t node_h = 0;
    qcls::Node* n = node(&node_h);
    ASSERT_EQ(hooks()->attach_hit_callback(depot.handle, node_h, korv3::ai::kTargetWeaponsCallback), 1);
    const std::uint32_t block = hooks()->hit_block_handle(node_h, 0, 0);
    hooks()->clear_hit_block(node_h);
    EXPECT_EQ(n->reserved_ptr, nullptr);
    EXPECT_EQ(hooks()->hit_block_word(block, 0), 0u);
    EXPECT_EQ(hooks()->hit_block_word(block, 1), 0u);
    hooks()->set_hit_block_word(block, 0, depot.handle);
    hooks()->set_hit_block_word(block, 1, korv3::ai::kTargetWeaponsCallback);
    EXPECT_EQ(n->reserved_ptr, nullptr);
    // A handle the slot never gave is no block either.
    EXPECT_EQ(hooks()->hit_block_word(depot.handle, 0), 0u);
    EXPECT_EQ(hooks()->hit_block_word(0, 0), 0u);
}

// A node's block is its own while none of its children holds the same one.
TEST_F(WiredTargetBlocks, ABlockIsTheNodesOwnUnlessAChildSharesIt) {
    LiveTarget depot(host_);
    std::uint32_t root_h = 0;
    std::uint32_t child_h = 0;
    qcls::Node* root = node(&root_h);
    qcls::Node* child = node(&child_h);
    ASSERT_EQ(qcls::node_add_child(root, child), 0);
    EXPECT_FALSE(hooks()->has_own_hit_block(root_h, 0, 0));
    EXPECT_FALSE(hooks()->has_own_hit_block(0x100777, 0, 0));
    // The attach hands the block down to the child.
    ASSERT_EQ(hooks()->attach_hit_callback(depot.handle, root_h, korv3::ai::kTargetWeaponsCallback), 1);
    EXPECT_EQ(child->reserved_ptr, root->reserved_ptr);
    EXPECT_FALSE(hooks()->has_own_hit_block(root_h, 0, 0));
    EXPECT_TRUE(hooks()->has_own_hit_block(child_h, 0, 0));
    child->reserved_ptr = nullptr;
    EXPECT_TRUE(hooks()->has_own_hit_block(root_h, 0, 0));
    (void)korv3::clear_hit_callbacks(root);
}

// A shot on a target's block lowers its health through the target code, which
// tells the hit being delivered its health left, or that it was destroyed.
TEST_F(WiredTargetBlocks, AHitOnATargetsBlockReachesTheTargetAndTheHitBeingDelivered) {
    LiveTarget depot(host_, 40.0f);
    std::uint32_t node_h = 0;
    qcls::Node* n = node(&node_h);
    ASSERT_EQ(hooks()->attach_hit_callback(depot.handle, node_h, korv3::ai::kTargetWeaponsCallback), 1);
    ASSERT_EQ(hooks()->attach_hit_callback_quiet(depot.handle, node_h, korv3::ai::kTargetCollideCallback), 1);
    auto* block = static_cast<korv3::HitBlock*>(n->reserved_ptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->weapons_callback(block->weapons_owner, nullptr, nullptr, 10.0f), 0);
    EXPECT_EQ(depot.target->health, 30.0f);
    EXPECT_FLOAT_EQ(korv3::projectile_state().health_fraction, 0.75f);
    EXPECT_EQ(korv3::projectile_state().kill_flag, 0);
    block->collide_callback(block->collide_owner, 10.0f);
    EXPECT_EQ(depot.target->health, 20.0f);
    EXPECT_EQ(block->weapons_callback(block->weapons_owner, nullptr, nullptr, 25.0f), 0);
    EXPECT_EQ(depot.target->destroyed, 1);
    EXPECT_EQ(korv3::projectile_state().kill_flag, 1);
    // An owner that is no live target takes nothing.
    korv3::ai::Target* gone = depot.target;
    block->weapons_owner = &host_;
    EXPECT_EQ(block->weapons_callback(block->weapons_owner, nullptr, nullptr, 5.0f), 0);
    EXPECT_EQ(gone->health, 0.0f);
    (void)korv3::clear_hit_callbacks(n);

    hooks()->set_hit_damage(0.25f);
    EXPECT_EQ(korv3::projectile_state().health_fraction, 0.25f);
}

// An animation reached through a target: one link at most, its events reach
// the target while it lives, and clearing the target's links frees it.
TEST_F(WiredTargetBlocks, AnAnimationIsReachedThroughOneTargetAtATime) {
    LiveTarget depot(host_);
    LiveTarget bunker(host_);
    auto anim = std::make_unique<qeff::AnimEntry>();
    qeff::AnimEntry* entry = anim.get();
    const std::uint32_t anim_h = host_.give(entry);
    qeff::anim_table().defs.push_back(std::move(anim));

    EXPECT_FALSE(hooks()->via_link(depot.handle, 0, 0));
    EXPECT_FALSE(hooks()->via_link(depot.handle, 0x100777, 0));
    EXPECT_TRUE(hooks()->via_link(depot.handle, anim_h, 0));
    EXPECT_TRUE(hooks()->via_link(depot.handle, anim_h, 0));
    EXPECT_FALSE(hooks()->via_link(bunker.handle, anim_h, 0));
    ASSERT_NE(entry->owner_callback, nullptr);
    entry->owner_callback(entry, entry->owner_data, 56);
    EXPECT_EQ(depot.target->destroyed, 1);
    EXPECT_EQ(bunker.target->destroyed, 0);
    entry->owner_callback(entry, entry->owner_data, 0);
    EXPECT_EQ(depot.target->destroyed, 0);

    hooks()->via_clear(bunker.handle);
    EXPECT_NE(entry->owner_callback, nullptr);
    hooks()->via_clear(depot.handle);
    EXPECT_EQ(entry->owner_callback, nullptr);
    EXPECT_TRUE(hooks()->via_link(bunker.handle, anim_h, 0));
    // A link naming a target that is gone reaches nothing.
    host_.objects.erase(bunker.handle);
    entry->owner_callback(entry, entry->owner_data, 56);
    EXPECT_EQ(bunker.target->destroyed, 0);
    // The animation's own handle clears its link too.
    hooks()->via_clear(anim_h);
    EXPECT_EQ(entry->owner_callback, nullptr);
}

// The own team mask is that of the record the sensors give for the handle.
TEST_F(WiredTargets, TheOwnTeamMaskIsTheSensorsRecords) {
    struct Sensors : korv3::ai::SensorHooks {
        korv3::ai::AiTarget record;
        korv3::ai::AiTarget* ai_target(std::uint32_t h) override { return h == 0x100005 ? &record : nullptr; }
    } sensors;
    sensors.record.side = 0x10;
    korv3::ai::set_sensor_hooks(&sensors);
    EXPECT_EQ(hooks()->own_team_mask(0x100005, 0, 0), 0x10u);
    EXPECT_EQ(hooks()->own_team_mask(0x100006, 0, 0), 0u);
    EXPECT_EQ(hooks()->own_team_mask(0, 0, 0), 0u);
    korv3::ai::set_sensor_hooks(nullptr);
}

}  // namespace

namespace {

// The target code over the wired slots: a target made on an object whose
// block is its destruction animation's takes the block over and links the
// animation, so a shot on the object reaches the target; its teardown frees
// the block.
TEST_F(WiredTargetBlocks, ATargetTakesItsAnimationsBlockOverAndGivesItBack) {
    std::uint32_t object_h = 0;
    qcls::Node* object = node(&object_h);
    auto anim = std::make_unique<qeff::AnimEntry>();
    qeff::AnimEntry* entry = anim.get();
    entry->root = object;
    const std::uint32_t anim_h = host_.give(entry);
    qeff::anim_table().defs.push_back(nullptr);
    qeff::anim_table().defs.push_back(std::move(anim));
    ASSERT_EQ(korv3::set_hit_callback(entry, object, &korv3::anim_weapons_hit), 1);
    ASSERT_EQ(korv3::set_collide_callback(entry, object, &korv3::anim_collide_hit), 1);

    korv3::ai::DamagePart part;
    part.name = "tower";
    part.animation = anim_h;
    part.health = part.max_health = 50.0f;
    auto* target = static_cast<korv3::ai::Target*>(::operator new(sizeof(korv3::ai::Target)));
    const std::uint32_t target_h = host_.give(target);
    new (target) korv3::ai::Target(target_h, object_h, part, nullptr, 0);

    auto* block = static_cast<korv3::HitBlock*>(object->reserved_ptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->weapons_owner, target);
    EXPECT_EQ(block->collide_owner, target);
    EXPECT_EQ(block->weapons_callback(block->weapons_owner, nullptr, nullptr, 20.0f), 0);
    EXPECT_EQ(target->health, 30.0f);
    EXPECT_FLOAT_EQ(korv3::projectile_state().health_fraction, 0.6f);
    EXPECT_EQ(entry->owner_data, reinterpret_cast<void*>(static_cast<std::uintptr_t>(target_h)));
    // Nothing was reported as a mismatch.
    std::fflush(report_);
    EXPECT_EQ(reported(), "");

    target->teardown();
    EXPECT_EQ(object->reserved_ptr, nullptr);
    target->~Target();
    ::operator delete(target);
}

}  // namespace
