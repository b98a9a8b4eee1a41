/*
 * Tests target selection, team masks, detection ranges and destructible targets against a hooks
 * object that plays the scene and logs what is done to it. TargetsTest installs the hooks and
 * fills a contact list; TargetFileTest adds records, entities and animations, which targets_load
 * turns into targets. Damage then runs from a target's health through its stages to valves, the
 * destroy animation and the hit handling. Targets live in a global list, so they are torn down
 * while the hooks are still installed. Line of sight has its own small fake of the brain hooks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"

namespace {

using korv3::EntityHeader;
using korv3::ai::Candidate;
using korv3::ai::TargetHooks;

// A recording target hooks object: objects are handles with team masks;
// entities of the scene are found by name; blocks are four words a handle;
// every report, valve set and notice is recorded.
class RecordingTargetHooks : public TargetHooks {
public:
    std::vector<std::string> labels;
    std::map<std::uint32_t, std::uint32_t> masks;
    std::vector<std::pair<korv3::ai::Valve*, std::int32_t>> valves;
    std::vector<std::string> reports;
    std::vector<std::string> calls;
    // Words 0 and 1 are the object and callback for weapon hits, words 2 and 3 the same for
    // collisions.
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> blocks;  // by node handle
    std::map<std::string, std::vector<std::uint32_t>> scene;       // entities by name
    std::map<std::uint32_t, std::uint32_t> animations;             // entity -> animation
    std::map<std::uint32_t, float> animation_healths;
    std::vector<korv3::ai::TargetRecord> records;
    std::vector<std::string> record_names;
    std::map<std::uint32_t, std::string> names;  // of handles, for reports
    // Handle 0 stands for no vehicle, so until a test sets this no handle counts as the player's.
    std::uint32_t player = 0;
    std::int32_t mode = 2;
    // Handles are given out in sequence from here, so a test can tell in advance which one the
    // next target will get.
    std::uint32_t next_handle = 1000;
    std::vector<std::uint32_t> search;
    std::size_t search_at = 0;
    std::int32_t teams_notices = 0;

    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        labels.emplace_back(name);
        return 0;
    }
    // Object, entity and vehicle handles are the same number in these tests, so a candidate's
    // entity can be looked up directly in masks.
    std::uint32_t seen_entity(std::uint32_t h) override { return h; }
    std::uint32_t vehicle_entity(std::uint32_t h) override { return h; }
    std::uint32_t own_team_mask(std::uint32_t h, std::uint32_t, std::uint32_t) override {
        auto it = masks.find(h);
        // An unknown handle has no team bits and so counts as neither friend nor enemy.
        return it != masks.end() ? it->second : 0;
    }
    void set_target(EntityHeader* record, Candidate* target, std::uint32_t) override {
        // Logged before the selection is carried out, with 0 for clearing it. An empty log
        // therefore means that no selection was attempted.
        calls.push_back("select " + std::to_string(target != nullptr ? target->entity : 0));
        korv3::set_target(record, target, false);
    }
    std::uint32_t player_vehicle_handle() override { return player; }
    std::int32_t game_mode() override { return mode; }
    std::int32_t self_query(std::uint32_t) override { return 0; }
    void teams_changed() override { ++teams_notices; }
    void open_records(bool traps) override { calls.push_back(traps ? "open traps" : "open targets"); }
    std::int32_t record_count(bool) override { return static_cast<std::int32_t>(records.size()); }
    korv3::ai::TargetRecord* read_record(bool, std::int32_t i, const char** name) override {
        *name = record_names[static_cast<std::size_t>(i)].c_str();
        // Hands out the stored record itself, so the vector must not be resized during a load.
        return &records[static_cast<std::size_t>(i)];
    }
    void close_records(bool) override { calls.emplace_back("close"); }
    std::uint32_t handle_for(void*) override { return next_handle++; }
    std::uint32_t start_node_search(const char* name, bool) override {
        // Takes a copy of the name's entities; next_search_node then gives them one by one and
        // ends with 0. A new search starts over, so two cannot run at once.
        search = scene[name];
        search_at = 0;
        return 0;
    }
    std::uint32_t next_search_node(bool) override {
        return search_at < search.size() ? search[search_at++] : 0;
    }
    std::int32_t node_extent(std::uint32_t, float* box) override {
        // Elements 1 and 4 are the low and high y of the box. A target without a height of its own
        // gets 14 - 2 = 12.
        box[1] = 2;
        box[4] = 14;
        return 0;
    }
    std::uint32_t find_animation(const char*, std::int32_t, std::uint32_t node) override {
        // The name is not looked at: an entity has an animation exactly when it is listed here.
        auto it = animations.find(node);
        return it != animations.end() ? it->second : 0;
    }
    float animation_health(std::uint32_t a) override { return animation_healths[a]; }
    float animation_full_health(std::uint32_t a) override { return 2 * animation_healths[a]; }
    std::uint32_t animation_node_handle(std::uint32_t a) override {
        // The map runs from entity to animation, so the way back is a search.
        for (const auto& [entity, animation] : animations) {
            if (animation == a) return entity;
        }
        return 0;
    }
    std::uint32_t animation_node2_handle(std::uint32_t) override { return 0; }
    void play_animation(std::uint32_t a) override { calls.push_back("play " + std::to_string(a)); }
    bool via_link(std::uint32_t a, std::uint32_t b, std::uint32_t) override {
        calls.push_back("link " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }
    std::uint32_t hit_block_handle(std::uint32_t node, std::uint32_t, std::uint32_t) override {
        // The node's own handle doubles as the block's handle, which lets the word functions below
        // use the same map.
        return blocks.count(node) != 0 ? node : 0;
    }
    std::uint32_t hit_block_word(std::uint32_t block, std::int32_t word) override {
        // The count check comes first because indexing a map creates the entry, and then
        // has_own_hit_block would report a block nobody attached.
        return blocks.count(block) != 0 ? blocks[block][static_cast<std::size_t>(word)] : 0;
    }
    void set_hit_block_word(std::uint32_t block, std::int32_t word, std::uint32_t value) override {
        if (blocks.count(block) != 0) blocks[block][static_cast<std::size_t>(word)] = value;
    }
    bool has_own_hit_block(std::uint32_t node, std::uint32_t, std::uint32_t) override {
        return blocks.count(node) != 0;
    }
    std::int32_t attach_hit_callback(std::uint32_t object, std::uint32_t node,
                                     std::uint32_t address) override {
        // Writes the weapons half and clears the collision half, so the quiet variant has to come
        // after this one or its words are lost.
        blocks[node] = {object, address, 0, 0};
        return 1;
    }
    std::int32_t attach_hit_callback_quiet(std::uint32_t object, std::uint32_t node,
                                           std::uint32_t address) override {
        // Fills in the collision half alone and leaves words 0 and 1 as they are.
        blocks[node][2] = object;
        blocks[node][3] = address;
        return 1;
    }
    void clear_hit_block(std::uint32_t node) override { blocks.erase(node); }
    void hit_handled() override { calls.emplace_back("kill"); }
    void set_hit_damage(float value) override { calls.push_back("fraction " + std::to_string(value)); }
    void set_valve(korv3::ai::Valve* valve, std::int32_t value) override {
        valves.emplace_back(valve, value);
    }
    void target_created(std::uint32_t, std::uint32_t, void*) override {}
    void target_rebinding(std::uint32_t) override {}
    void target_unregistered(std::uint32_t h) override { calls.push_back("unregister " + std::to_string(h)); }
    std::uint32_t load_image(const char* name) override {
        calls.push_back(std::string("image ") + name);
        // The image handle is the length of the log after this call: the first entry gives 1, the
        // second 2. Tests that rely on it must start with an empty log.
        return static_cast<std::uint32_t>(calls.size());
    }
    void delete_object(std::uint32_t h) override { calls.push_back("delete " + std::to_string(h)); }
    void clear_node_owner(std::uint32_t, std::uint32_t) override {}
    void set_node_owner(std::uint32_t, std::uint32_t) override {}
    void marker_nodes(std::uint32_t, std::uint32_t, std::uint32_t, const char*, const char*, std::uint32_t* t,
                      std::uint32_t* c) override {
        *t = 0;
        *c = 0;
    }
    void translate_object(std::uint32_t, const float*) override {}
    void report(std::int32_t line, const char* format, std::uint32_t a, std::uint32_t b) override {
        char text[512];
        // Handles are replaced by their names before formatting, with "?" for an unknown one, so
        // the expected texts can be written out.
        const std::string an = names.count(a) != 0 ? names[a] : "?";
        const std::string bn = names.count(b) != 0 ? names[b] : "?";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // Both names are passed whatever the format holds; snprintf ignores arguments the format
        // does not use, so messages with one name work too. The format comes from the caller,
        // hence the suppressed warning.
        std::snprintf(text, sizeof text, format, an.c_str(), bn.c_str());
#pragma GCC diagnostic pop
        reports.push_back(std::to_string(line) + " " + text);
    }
};

class TargetsTest : public ::testing::Test {
protected:
    void SetUp() override { korv3::ai::set_target_hooks(&hooks_); }
    // The targets go first because tearing them down calls the hooks. The candidates were made by
    // the fixture and are deleted by it, before the hooks are uninstalled.
    void TearDown() override {
        korv3::ai::targets_destroy_all();
        for (Candidate* c : header_.contacts) delete c;
        header_.contacts.clear();
        korv3::ai::set_target_hooks(nullptr);
    }
    // Adds a contact whose object has the given team mask. Bit 0 of its flags marks it as
    // selectable. Selection walks contacts in the order they were added, so the order of these
    // calls is part of a test's setup.
    Candidate* candidate(std::uint32_t object, std::uint32_t mask, bool selectable = true) {
        auto* c = new Candidate;
        c->observer = 1;
        c->key = object;
        c->entity = object;
        c->flags = selectable ? 1 : 0;
        hooks_.masks[object] = mask;
        header_.contacts.push_back(c);
        return c;
    }
    RecordingTargetHooks hooks_;
    EntityHeader header_;
};

// A team word with the own, friend and enemy masks expected from it.
struct TeamCase {
    std::uint32_t word;
    std::uint32_t own;
    std::uint32_t friends;
    std::uint32_t enemies;
};

// A team word is made of five-bit fields, each naming a team. 0x43 is 2 * 32 + 3, teams 2 and 3,
// so the own and friend masks are 0xC. Enemies are all bits outside the own mask, less bit 0:
// 0xFFFFFFF2. Team 0 never appears among friends or enemies, even when it is in the own mask.
TEST_F(TargetsTest, TeamWordsGiveTheThreeMasks) {
    for (const TeamCase& c : {TeamCase{0, 0x1, 0, 0xFFFFFFFE}, TeamCase{2, 0x4, 0x4, 0xFFFFFFFA},
                              TeamCase{0x43, 0xC, 0xC, 0xFFFFFFF2}, TeamCase{0x443, 0xE, 0xE, 0xFFFFFFF0},
                              // The seventh field counts alone; the empty ones below it are team 0.
                              TeamCase{0x40000000, 0x3, 0x2, 0xFFFFFFFC}}) {
        // The hooks are shared by all cases, so the counter is reset to check for one notice per
        // call.
        hooks_.teams_notices = 0;
        korv3::set_team_masks(&header_, c.word);
        EXPECT_EQ(header_.side, c.own) << std::hex << c.word;
        EXPECT_EQ(header_.friends, c.friends) << std::hex << c.word;
        EXPECT_EQ(header_.hostiles, c.enemies) << std::hex << c.word;
        EXPECT_EQ(hooks_.teams_notices, 1);
    }
}

// Packs set bits from the lowest up into five-bit fields. 0xF gives teams 1, 2 and 3: 1 + 2 * 32 +
// 3 * 1024. Team 0 is left out, as its field would look the same as an empty one.
TEST_F(TargetsTest, TeamWordFromMaskPacksTheSetBitsButBitZero) {
    struct Case {
        std::uint32_t mask;
        std::uint32_t word;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{0x4, 2}, Case{0xC, 2 | 3 << 5},
                          Case{0xF, 1 | 2 << 5 | 3 << 10}, Case{0x80000000u, 31}}) {
        EXPECT_EQ(korv3::team_word_from_mask(c.mask), c.word) << std::hex << c.mask;
        if (c.mask > 1) {
            // The way back gives the same mask less bit 0: 0xF returns as 0xE.
            EXPECT_EQ(korv3::team_masks(c.word).friends, c.mask & ~1u);
        }
    }
}

// Relation 0 asks for a shared bit with friends, 1 for one with the hostiles, and other numbers,
// here 2 and 7, for neither. Object 12 has an empty mask, so it is in neither group.
TEST_F(TargetsTest, RelationsReadTheObjectsMaskThroughTheHooks) {
    korv3::set_team_masks(&header_, 2);  // friends 0x4
    hooks_.masks = {{10, 0x4}, {11, 0x8}, {12, 0}};
    struct Case {
        std::uint32_t object;
        std::int32_t relation;
        bool holds;
    };
    for (const Case& c : {Case{10, 0, true}, Case{10, 1, false}, Case{11, 1, true}, Case{11, 0, false},
                          Case{12, 2, true}, Case{12, 1, false}, Case{12, 7, true}}) {
        EXPECT_EQ(korv3::team_relation(&header_, c.relation, c.object), c.holds)
            << c.object << " " << c.relation;
    }
    EXPECT_TRUE(korv3::is_friend(&header_, 10));
}

TEST_F(TargetsTest, SelectNextWrapsAndPrefersTheRememberedTarget) {
    korv3::set_team_masks(&header_, 2);
    Candidate* first = candidate(10, 0x4);
    candidate(11, 0x8);  // an enemy
    Candidate* second = candidate(12, 0x4);
    // Selecting a friend fills tracked1, the remembered friendly target; enemies are remembered
    // separately in tracked2.
    korv3::set_target(&header_, second, false);
    ASSERT_EQ(header_.tracked1, second);  // a friend is remembered as the friendly target
    // The remembered friend is the current target, so it gives no preference and the search goes
    // on. The second friend is last in the list, so the search wraps to the first.
    korv3::select_next(&header_, korv3::kFriend);
    EXPECT_EQ(header_.target, first);
    // Remembered friendly target other than the current one: it is chosen.
    header_.tracked1 = second;
    korv3::select_next(&header_, korv3::kFriend);
    EXPECT_EQ(header_.target, second);
    // Backwards from the second friend: the first one, over the enemy.
    korv3::select_previous(&header_, korv3::kFriend);
    EXPECT_EQ(header_.target, first);
    // _not: the remembered enemy target is none, so the first non-friend.
    korv3::select_next_not(&header_, korv3::kFriend);
    // With no enemy remembered yet, the choice falls to object 11, the one contact that is not a
    // friend.
    EXPECT_EQ(header_.target->entity, 11u);
    // The selection is itself remembered, so tracked2 is now set for a later search among
    // non-friends.
    EXPECT_EQ(header_.tracked2, header_.target);
}

TEST_F(TargetsTest, SelectionSkipsUnselectableCandidatesAndNothingQualifyingChangesNothing) {
    korv3::set_team_masks(&header_, 2);
    candidate(10, 0x4, false);
    Candidate* enemy = candidate(11, 0x8);
    // first_candidate tests the relation alone, while the select functions also ask for the
    // selectable flag.
    EXPECT_EQ(korv3::first_candidate(&header_, korv3::kFriend)->entity, 10u);  // selectable or not
    korv3::select_first(&header_, korv3::kFriend);
    EXPECT_EQ(header_.target, nullptr);
    // When nothing qualifies the hook is not called at all, so an existing target would stay as it
    // is.
    EXPECT_TRUE(hooks_.calls.empty());
    korv3::select_first_not(&header_, korv3::kFriend);
    EXPECT_EQ(header_.target, enemy);
    // Selecting null clears the current target and also the remembered enemy.
    korv3::set_target(&header_, nullptr, false);
    EXPECT_EQ(header_.target, nullptr);
    EXPECT_EQ(header_.tracked2, nullptr);
}

// The player's vehicle, handle 7, gets 50000 in modes 2 and 3 whatever was asked for. In mode 1,
// and for other vehicles, the request is capped at 1000, so 1010 becomes 1000 and 600 stays.
TEST_F(TargetsTest, DetectionRangeOfThePlayerAndOfOthers) {
    struct Case {
        std::uint32_t handle;
        std::int32_t state;
        float asked;
        float range;
    };
    hooks_.player = 7;
    for (const Case& c : {Case{7, 2, 2000, 50000}, Case{7, 3, 200, 50000}, Case{7, 1, 2000, 1000},
                          Case{8, 2, 2000, 1000}, Case{8, 2, 1010, 1000}, Case{8, 2, 600, 600}}) {
        hooks_.mode = c.state;
        korv3::set_range(&header_, c.handle, c.asked);
        // The request is kept uncapped next to the range in force.
        EXPECT_EQ(header_.range_wanted, c.asked);
        EXPECT_EQ(header_.range, c.range) << c.handle << " " << c.state << " " << c.asked;
        // The square is stored too and has to change together with the range.
        EXPECT_EQ(header_.range_sq, c.range * c.range);
    }
    // This way in skips the cap: 3000 stays 3000.
    korv3::set_range_direct(&header_, 3000);
    EXPECT_EQ(header_.range, 3000);
}

TEST_F(TargetsTest, LazyLengthIsComputedOnce) {
    // The -1 marks the length as not yet computed, and the last three numbers will receive the
    // unit vector.
    korv3::OffsetRecord r{{3, 0, 4}, -1, {0, 0, 0}};
    EXPECT_FLOAT_EQ(korv3::lazy_length(&r), 5);
    EXPECT_FLOAT_EQ(r.unit[2], 0.8f);
    r.offset[0] = 30;
    // The stored 5 is returned although the offset has changed. Code that changes an offset must
    // also set the length back to -1 to get a new one.
    EXPECT_FLOAT_EQ(korv3::lazy_length(&r), 5);
    korv3::OffsetRecord zero;
    // A zero offset gives length 0 and must not lead to a division by it.
    EXPECT_FLOAT_EQ(korv3::lazy_length(&zero), 0);
}

// A target file of one record "tower" with three stages given out of order.
class TargetFileTest : public TargetsTest {
protected:
    void SetUp() override {
        TargetsTest::SetUp();
        korv3::ai::TargetRecord r;
        r.name = "Tower";
        r.destroy_animation = "tower_die";
        r.health = 100;
        r.flags |= korv3::ai::kTargetHealthGiven | korv3::ai::kTargetRadar;
        r.kind = 0x43;
        // Each step is valve, value, threshold. The last one sets its valve to 1 when health
        // reaches 0, and the other two use the same number for both. They are out of order here so
        // that the sorting on load can be seen.
        r.health_steps = {{&valves_[1], 50, 50}, {&valves_[0], 75, 75}, {&valves_[2], 1, 0}};
        hooks_.records = {r, korv3::ai::TargetRecord{}};
        // This animation name is set, but entity 30 has no animation in the scene, so the record
        // must not make a target.
        hooks_.records[1].destroy_animation = "gone";
        hooks_.record_names = {"tower", "wall"};
        // Two entities share the name "tower", so that single record makes two targets.
        hooks_.scene = {{"tower", {20, 21}}, {"wall", {30}}};
        hooks_.animations = {{20, 200}, {21, 210}};
    }
    korv3::ai::Valve* valve(int i) { return &valves_[i]; }
    // Ordered by when they trigger, not as in the record, so valve(0) is the first to be set as
    // health falls. The targets point at these, and TearDown removes the targets before the
    // fixture's members go.
    korv3::ai::Valve valves_[3] = {korv3::ai::Valve("s75"), korv3::ai::Valve("s50"), korv3::ai::Valve("s0")};
};

TEST_F(TargetFileTest, RecordsMakeOneTargetPerNamedEntityWithAnAnimation) {
    korv3::ai::targets_load(0);
    auto& list = korv3::ai::target_list();
    ASSERT_EQ(list.size(), 2u);  // "wall" has no animation: no target
    const korv3::ai::Target* t = list[0];
    EXPECT_EQ(t->entity, 20u);
    EXPECT_EQ(t->animation, 200u);
    EXPECT_EQ(t->name, "Tower");
    // Radar comes from the record set up above; reticle and zoom are on by default.
    EXPECT_EQ(t->flags, korv3::ai::kShowRadar | korv3::ai::kReticuleSelect | korv3::ai::kZoomSelect);
    ASSERT_EQ(t->stages.size(), 3u);
    // Stages are sorted from the highest threshold down, the order in which falling health reaches
    // them.
    EXPECT_EQ(t->stages[0].threshold, 75);
    EXPECT_EQ(t->stages[2].threshold, 0);
    // The record's kind is used as a team word: 0x43 holds teams 3 and 2, hence bits 3 and 2.
    EXPECT_EQ(t->side, 0xCu);
    EXPECT_EQ(t->height, 12);  // the box's height
    // No block on the entity: the target's own callbacks are set.
    EXPECT_EQ(hooks_.blocks[20],
              (std::array<std::uint32_t, 4>{t->handle, korv3::ai::kTargetWeaponsCallback, t->handle,
                                            korv3::ai::kTargetCollideCallback}));
    // The file is opened before the first record is read and closed after the last target is made.
    EXPECT_EQ(hooks_.calls.front(), "open targets");
    EXPECT_EQ(hooks_.calls.back(), "close");
}

// Starts at health 100. Damage of 30 leaves 70, below 75, and sets the first valve; 50 more leaves
// 20, below 50, and sets the second; the last 30 would give -10, which is held at 0, triggers the
// last stage and destroys the target.
TEST_F(TargetFileTest, StagesTriggerAsTheHealthFallsAndTheLastDestroys) {
    korv3::ai::targets_load(0);
    korv3::ai::Target* t = korv3::ai::target_list()[0];
    hooks_.calls.clear();
    struct Step {
        float damage;
        // Counts the valves set since the start of the test, not those set by this step alone.
        std::size_t valves_set;
        bool destroyed;
    };
    for (const Step& s : {Step{30, 1, false}, Step{50, 2, false}, Step{30, 3, true}}) {
        korv3::ai::target_apply_weapon_damage(t, s.damage);
        EXPECT_EQ(hooks_.valves.size(), s.valves_set) << s.damage;
        EXPECT_EQ(t->destroyed, s.destroyed ? 1 : 0);
    }
    const std::vector<std::pair<korv3::ai::Valve*, std::int32_t>> want = {
        {valve(0), 75}, {valve(1), 50}, {valve(2), 1}};
    EXPECT_EQ(hooks_.valves, want);
    EXPECT_EQ(t->health, 0);
    EXPECT_EQ(t->alive[0], 0);
    // A hit that is survived reports the share of health left, 70 / 100 and then 20 / 100. The
    // destroying hit plays the animation and reports the kill instead.
    const std::vector<std::string> calls = {"fraction 0.700000", "fraction 0.200000", "play 200", "kill"};
    EXPECT_EQ(hooks_.calls, calls);
}

TEST_F(TargetFileTest, DestroyEventTriggersTheRemainingStagesAndReviveOnlyClearsTheFlag) {
    korv3::ai::targets_load(0);
    korv3::ai::Target* t = korv3::ai::target_list()[0];
    // The function returns the health that is left. 90 is above the first threshold, so no stage
    // triggers and the event below still finds all three waiting.
    EXPECT_EQ(korv3::ai::target_apply_collide_damage(t, 10), 90);
    korv3::ai::target_event(t, 56);
    EXPECT_EQ(hooks_.valves.size(), 3u);
    EXPECT_EQ(t->destroyed, 1);
    // Event 0 clears the destroyed flag but gives no health back and resets no valve.
    korv3::ai::target_event(t, 0);
    EXPECT_EQ(t->destroyed, 0);
    EXPECT_EQ(t->health, 0);
}

// A node that already has a hit block is taken over only when its callbacks are the animation's
// own and both point at the target's animation, handle 200. Each of the first four cases breaks
// one of these conditions, which gives one report and leaves all four words alone.
TEST_F(TargetFileTest, AnotherWeaponsCallbackIsReportedAndKept) {
    struct Case {
        std::array<std::uint32_t, 4> block;
        std::string report;  // empty: taken over
    };
    const std::uint32_t w = korv3::ai::kAnimWeaponsCallback;
    const std::uint32_t c = korv3::ai::kAnimCollideCallback;
    for (const Case& k :
         {Case{{200, 0x4A0000, 200, c},
               "189 target Tower: weapons callback is not qEffAnimApplyDestroyDamage"},
          Case{{999, w, 200, c}, "191 target Tower: weapons callback does not point to animation boom"},
          Case{{200, w, 200, 0x4A0000},
               "193 target Tower: collide callback is not qEffAnimApplyCollideDamage"},
          Case{{200, w, 999, c}, "195 target Tower: collide callback does not point to animation boom"},
          Case{{200, w, 200, c}, ""}}) {
        // The last case's target goes before the block map is replaced, because unbinding it works
        // on that map.
        korv3::ai::targets_destroy_all();
        hooks_.reports.clear();
        hooks_.blocks = {{20, k.block}};
        // One entity instead of the fixture's two, so that one target and at most one report
        // result.
        hooks_.scene = {{"tower", {20}}};
        // The coming target will be given next_handle, so its name has to be registered under that
        // number before the load.
        hooks_.names = {{hooks_.next_handle, "Tower"}, {200, "boom"}};
        korv3::ai::targets_load(0);
        ASSERT_EQ(korv3::ai::target_list().size(), 1u);
        const std::uint32_t handle = korv3::ai::target_list()[0]->handle;
        if (k.report.empty()) {
            EXPECT_TRUE(hooks_.reports.empty());
            EXPECT_EQ(hooks_.blocks[20][0], handle);
            EXPECT_EQ(hooks_.blocks[20][1], korv3::ai::kTargetWeaponsCallback);
        } else {
            EXPECT_EQ(hooks_.reports, std::vector<std::string>{k.report});
            // All four words are compared: a refused target must not have replaced part of the
            // block.
            EXPECT_EQ(hooks_.blocks[20], k.block);
        }
    }
}

TEST_F(TargetFileTest, TeardownSwapsTheLastTargetIntoItsPlace) {
    hooks_.scene = {{"tower", {20, 21}}};
    hooks_.animations = {{20, 200}, {21, 210}};
    korv3::ai::targets_load(0);
    hooks_.records[0].destroy_animation = nullptr;  // no animation needed
    // The second load finds one new tower and no wall, so it adds a single target to the two from
    // the first.
    hooks_.scene = {{"tower", {22}}, {"wall", {}}};
    korv3::ai::targets_load(1);
    auto& list = korv3::ai::target_list();
    ASSERT_EQ(list.size(), 3u);
    // The argument of targets_load is kept as list_kind, and both kinds share one list.
    EXPECT_EQ(list[2]->list_kind, 1);
    EXPECT_EQ(list[2]->max_health, 100);  // defaults without "destroy_anim"
    korv3::ai::Target* first = list[0];
    // teardown unbinds the target and takes it out of the list but does not free it, so the delete
    // is a step of its own and has to follow.
    first->teardown();
    delete first;
    ASSERT_EQ(list.size(), 2u);
    // The last entry, entity 22, moved into the freed place. Positions in the list therefore
    // change on removal: do not hold on to an index or remove targets in a plain forward loop.
    EXPECT_EQ(list[0]->entity, 22u);
    EXPECT_EQ(hooks_.blocks.count(20), 0u);  // its own callbacks are cleared at unbinding
}

TEST_F(TargetsTest, HudIconsLoadWithTheTargetsFileAndRelease) {
    korv3::hud_target_icons_load();
    // Loading the icons also loads the targets file, after the images. There are no records in
    // this test, so it is opened and closed at once.
    const std::vector<std::string> loaded = {"image hud_target_ally_sm", "image hud_target_enemy_sm",
                                             "image hud_target_other_sm", "open targets", "close"};
    EXPECT_EQ(hooks_.calls, loaded);
    EXPECT_EQ(korv3::hud_target_icon(0), 1u);
    EXPECT_EQ(korv3::hud_target_icon(2), 3u);
    // The icon numbers are 0 to 2; one beyond them gives 0, the same as an icon that is not
    // loaded.
    EXPECT_EQ(korv3::hud_target_icon(3), 0u);
    hooks_.calls.clear();
    korv3::hud_target_icons_release();
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"delete 1", "delete 2", "delete 3"}));
    // Release also forgets the handles, so a deleted image is not handed out again.
    EXPECT_EQ(korv3::hud_target_icon(0), 0u);
}

// Entities 1 and 2 with nodes 11 and 12 and target nodes 21 and 22 at x = 1
// and 2; the segment test hits what the test says.
class SightHooks : public korv3::ai::BrainHooks {
public:
    std::map<korv3::ai::EntityHandle, std::int32_t> zones;
    // One node starts on and the other off, so a restore that simply switched both on would be
    // noticed.
    std::map<korv3::ai::EntityHandle, bool> intersects = {{11, true}, {12, false}};
    std::vector<std::string> calls;
    std::uint8_t hits = 0;
    std::int32_t result = 0;
    float to[3] = {0, 0, 0};

    void team_word(korv3::ai::EntityHandle h, std::int32_t* word) override { *word = zones[h]; }
    korv3::ai::EntityHandle node_handle(korv3::ai::EntityHandle h) override { return h + 10; }
    korv3::ai::EntityHandle target_node_handle(korv3::ai::EntityHandle h) override { return h + 20; }
    void node_position(korv3::ai::EntityHandle node, float* p) override {
        // Target nodes are numbered from 20, so node 21 lies at x = 1 and node 22 at x = 2.
        p[0] = static_cast<float>(node - 20);
        p[1] = p[2] = 0;
    }
    bool node_intersects(korv3::ai::EntityHandle node) override { return intersects[node]; }
    void set_node_intersects(korv3::ai::EntityHandle node, std::uint8_t on) override {
        intersects[node] = on != 0;
        // Logs the value being set, so the log shows both the switching off and the restoring.
        calls.push_back("intersect " + std::to_string(node) + " " + std::to_string(on));
    }
    std::int32_t line_of_sight(const float* from, const float* at, std::int32_t value,
                               std::uint8_t* flag) override {
        calls.push_back("segment " + std::to_string(static_cast<int>(from[0])) + " " +
                        std::to_string(static_cast<int>(at[0])) + " " + std::to_string(value));
        *flag = hits;
        return result;
    }
};

TEST(LineOfSight, ZonesMustMeetAndTheSegmentMustBeClear) {
    SightHooks h;
    korv3::ai::set_brain_hooks(&h);
    // Packs a count in the low byte and up to three zone numbers above it, with 255 in unused
    // places. zone(2, 5, 4) has the bytes 2, 5, 4, 255 from the lowest up.
    const auto zone = [](std::uint8_t count, std::uint8_t a, std::uint8_t b = 255) {
        return static_cast<std::int32_t>(count | a << 8 | b << 16 | 255u << 24);
    };
    struct Case {
        std::int32_t za, zb;
        std::uint8_t hits;
        std::int32_t result;
        bool sees;
    };
    // Zones 4 and 5, 4 share zone 4 and can see each other; 4 and 5 alone cannot. A count of 0
    // sets no zone limit, even with a number in the next byte. With zones shared, a hit blocks the
    // view when the segment test returns 0 but not when it returns 1.
    for (const Case& c :
         {Case{zone(1, 4), zone(2, 5, 4), 0, 0, true}, Case{zone(1, 4), zone(1, 5), 0, 0, false},
          Case{zone(0, 4), zone(1, 5), 0, 0, true}, Case{zone(1, 4), zone(1, 4), 2, 0, false},
          Case{zone(1, 4), zone(1, 4), 2, 1, true}}) {
        h.zones = {{1, c.za}, {2, c.zb}};
        h.hits = c.hits;
        h.result = c.result;
        EXPECT_EQ(korv3::line_of_sight_between(1, 2, nullptr), c.sees) << c.za << " " << c.zb;
    }
    // The flags are restored after the test; a given point replaces b's target node.
    EXPECT_EQ(h.intersects[11], true);
    EXPECT_EQ(h.intersects[12], false);
    h.calls.clear();
    const float point[3] = {7, 0, 0};
    // With the point given, the segment ends at x = 7 and not at the second target node's x = 2.
    korv3::line_of_sight_between(1, 2, point);
    // Both nodes are made non-intersecting before the segment test, so that neither entity blocks
    // its own view. Afterwards each gets back the value it had, 1 for node 11 and 0 for node 12.
    const std::vector<std::string> want = {"intersect 11 0", "intersect 12 0", "segment 1 7 262144",
                                           "intersect 11 1", "intersect 12 0"};
    EXPECT_EQ(h.calls, want);
    korv3::ai::set_brain_hooks(nullptr);
}

// Calls the base class's own versions of the hooks, with only the label recorder overridden, and
// checks their labels and neutral results.
TEST(TargetHooksDefaults, ReportTheirLabels) {
    class Recording : public TargetHooks {
    public:
        std::vector<std::string> labels;
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            labels.emplace_back(name);
            return 0;
        }
    } h;
    h.open_records(true);
    h.open_records(false);
    h.record_count(true);
    h.close_records(true);
    // Non-zero at first, so the zeros checked below prove that marker_nodes wrote both results.
    std::uint32_t t = 5;
    std::uint32_t c = 6;
    h.marker_nodes(0, 1, 0, "centroid", "target", &t, &c);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(h.own_team_mask(1, 0, 0), 0u);
    EXPECT_EQ(h.handle_for(&h), 0u);
    h.report(189, "x", 1, 2);
    // Eight calls leave six labels, so two of the defaults answer without reporting one. The
    // records functions add "/traps" to tell the traps file from the targets file.
    const std::vector<std::string> want = {"0x004deb50/traps", "0x004deb50", "0x004decf0/traps",
                                           "0x004deba0/traps", "0x005a8390", "0x0049bfd0"};
    EXPECT_EQ(h.labels, want);
    // The default target selection sets the target by team.
    EntityHeader e;
    e.friends = 0x4;
    Candidate cand;
    // Unlike the hooks above, this default does real work: it makes the candidate the target, with
    // no override needed.
    h.set_target(&e, &cand, 0);
    EXPECT_EQ(e.target, &cand);
}

}  // namespace
