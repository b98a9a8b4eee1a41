// Kills mode's lab visit over a fake lab: the salvaged weapons moved on the
// salvage screen are fitted on the mech part by part, a weapon taken off a
// part when nothing fits, and the launched mech is checked for the fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdlfe/session/campaign_chain.h"

namespace sdlfe {
namespace {

// A weapon: its type and the room it takes on a part.
struct Weapon {
    // The type is the number after the slash in a salvage key: key "1/12" stands for a weapon of
    // type 12. A negative type marks a store row that is no weapon.
    std::int32_t type = 0;
    std::int32_t size = 1;
};

// The lab as the chain reaches it: eight parts with their room and weapons,
// the store's rows (the unassigned list) and the assigned list built from the
// parts in the lab's own order, each part's heading before its weapons.
struct FakeLab {
    // Index 0 is unused, so parts index directly by their number. Room is the total a part can
    // hold; what its weapons use is taken off in `free_on`.
    std::array<std::int32_t, 9> room{};  // by part, 1 to 8
    std::array<std::vector<Weapon>, 9> parts;
    std::vector<Weapon> store;
    // Store rows the list greys whatever the room (the lab's own refusals).
    std::vector<std::int32_t> refused_types;
    // Nothing can be placed until `select_part` has run.
    std::int32_t selected = -1;
    bool config = true;
    // The chain's selections, assignments and removals in order, so that a test can show what was
    // tried and not only what ended up on the mech.
    std::vector<std::string> calls;

    // The row order on the screen, which differs from the order in which the chain tries parts:
    // here 7 stands before 3, while the first case below expects part 3 to be filled first.
    static constexpr std::int32_t kListOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};

    // Room less the sizes of the weapons there. Part 3 with room 2 and one weapon of size 2 has 0
    // free.
    std::int32_t free_on(std::int32_t part) const {
        std::int32_t used = 0;
        for (const Weapon& w : parts[static_cast<std::size_t>(part)]) used += w.size;
        return room[static_cast<std::size_t>(part)] - used;
    }
    // The assigned list: (part, index in the part or -1 for the heading).
    std::vector<std::pair<std::int32_t, std::int32_t>> assigned() const {
        // Rebuilt from the parts on each call, so a row number holds only until the next `assign`
        // or `take_off`. In the third case below part 6 gives rows 0 and 1, part 1 rows 2 and 3,
        // and weapon 5 on part 2 is row 9.
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;
        for (const std::int32_t part : kListOrder) {
            rows.emplace_back(part, -1);
            for (std::size_t i = 0; i < parts[static_cast<std::size_t>(part)].size(); ++i)
                rows.emplace_back(part, static_cast<std::int32_t>(i));
        }
        return rows;
    }
    // The test on `selected` must come first: with -1 it stops the expression before `free_on`
    // would index the arrays out of range.
    bool placeable(const Weapon& w) const {
        return selected >= 1 && w.size <= free_on(selected) &&
               std::find(refused_types.begin(), refused_types.end(), w.type) == refused_types.end();
    }
    std::int32_t on_mech(std::int32_t type) const {
        std::int32_t n = 0;
        for (const auto& part : parts)
            for (const Weapon& w : part) n += w.type == type ? 1 : 0;
        return n;
    }

    void wire(ChainWorld::Lab& lab) {
        lab.select_part = [this](std::int32_t part) {
            selected = part;
            calls.push_back("part " + std::to_string(part));
        };
        lab.unassigned_rows = [this] { return static_cast<std::int32_t>(store.size()); };
        // A greyed row answers nothing instead of its type. The answer depends on the selected
        // part, so the same row can be greyed for part 2 and open for part 3.
        lab.unassigned_weapon = [this](std::int32_t row) -> std::optional<std::int32_t> {
            const Weapon& w = store[static_cast<std::size_t>(row)];
            if (w.type < 0 || !placeable(w)) return std::nullopt;  // type -1: not a weapon
            return w.type;
        };
        lab.assign = [this](std::int32_t row) {
            const Weapon w = store[static_cast<std::size_t>(row)];
            // Recorded before the refusal below, so an attempt on a greyed row also shows in
            // `calls`.
            calls.push_back("assign " + std::to_string(w.type) + " to " + std::to_string(selected));
            if (!placeable(w)) return;
            parts[static_cast<std::size_t>(selected)].push_back(w);
            store.erase(store.begin() + row);
        };
        lab.assigned_rows = [this] { return static_cast<std::int32_t>(assigned().size()); };
        lab.assigned_row = [this](std::int32_t row) {
            // The binding copies the pair, which therefore outlives the temporary list that
            // `assigned` returns.
            const auto [part, index] = assigned()[static_cast<std::size_t>(row)];
            ChainWorld::AssignedRow shown{part, std::nullopt};
            if (index >= 0) shown.weapon = parts[static_cast<std::size_t>(part)][static_cast<std::size_t>(index)].type;
            return shown;
        };
        lab.take_off = [this](std::int32_t row) {
            const auto [part, index] = assigned()[static_cast<std::size_t>(row)];
            // A heading holds no weapon: nothing is removed and nothing recorded.
            if (index < 0) return;
            auto& list = parts[static_cast<std::size_t>(part)];
            calls.push_back("off " + std::to_string(list[static_cast<std::size_t>(index)].type) + " from " +
                            std::to_string(part));
            // The weapon goes to the end of the store, so the rows already there keep their
            // numbers. It has to be copied before the erase below destroys it.
            store.push_back(list[static_cast<std::size_t>(index)]);
            list.erase(list.begin() + index);
        };
        // No value means that the mech's configuration can't be read, which differs from a count
        // of 0.
        lab.weapons_on_mech = [this](std::int32_t type) -> std::optional<std::int32_t> {
            if (!config) return std::nullopt;
            return on_mech(type);
        };
    }
};

// The chain with the lab, a salvage screen whose rows move as asked, and a
// state the test sets.
struct LabRun {
    FakeLab lab;
    ChainState top = ChainState::kLab;
    // One address for each state: the same state shows the chain the same object on every frame,
    // and a change of `top` shows it another one.
    std::array<int, 16> identities{};
    std::vector<std::string> lines;
    bool lab_screen = true;
    // The salvage screen's mission rows by key; row 0 is never taken.
    std::vector<std::string> salvage_keys{"0/3"};
    ItemCounts player_store;
    std::int32_t player_carries = 0;
    std::unique_ptr<CampaignChain> chain;

    // The callbacks capture `this` and read the fields when called, so a test may change the
    // fields after `start`, but the `LabRun` must stay where it is in memory.
    void start() {
        ChainWorld w;
        w.top = [this] { return ChainTop{&identities[static_cast<std::size_t>(top)], top, "a state"}; };
        w.real_time = [] { return 0.0f; };
        w.line = [this](const std::string& text) { lines.push_back(text); };
        w.lab_slots = [this]() -> std::optional<std::int32_t> {
            if (!lab_screen) return std::nullopt;
            return 4;
        };
        w.lab_command = [](std::int32_t) {};
        w.salvage_rows = [this]() -> std::optional<std::int32_t> {
            return static_cast<std::int32_t>(salvage_keys.size());
        };
        // Keys that begin with "1/" are weapons. The address of the key serves as the non-null
        // mark and holds only until a row is erased.
        w.salvage_row_weapon = [this](std::int32_t row) -> const void* {
            const std::string& key = salvage_keys[static_cast<std::size_t>(row)];
            return key.rfind("1/", 0) == 0 ? &key : nullptr;
        };
        w.salvage_row = [this](std::int32_t row) {
            // The key is counted for the player before its row is erased; the rows after it then
            // move up by one.
            add_counts(player_store, {{salvage_keys[static_cast<std::size_t>(row)], 1}});
            salvage_keys.erase(salvage_keys.begin() + row);
        };
        w.salvage_player_counts = [this] { return player_store; };
        // Counted from the rows still on the screen, so a moved item leaves these counts as it
        // enters the player's.
        w.salvage_mission_counts = [this] {
            ItemCounts counts;
            for (const std::string& key : salvage_keys) add_counts(counts, {{key, 1}});
            return counts;
        };
        w.mission_ended = [] { return false; };
        w.salvage_counts = [] { return ItemCounts{}; };
        w.enemies = [] { return std::vector<ChainWorld::Enemy>{}; };
        w.entity_weapon_types = [](std::uint32_t) { return std::vector<std::int32_t>{}; };
        // The type asked for is ignored; the test sets one count for whatever weapon is checked.
        w.player_weapons_of_type = [this](std::int32_t) { return player_carries; };
        // The lab must be wired before `w` is moved into the chain.
        lab.wire(w.lab);
        chain = std::make_unique<CampaignChain>(std::move(w), chain_options("kills", ""));
    }
    // The salvage screen's move, then the lab's frames 1 to 75.
    void salvage_then_lab() {
        // The move comes first because the chain fits only weapons it has moved itself; without
        // one it leaves the lab alone.
        chain->move_salvaged_weapons();
        top = ChainState::kLab;
        for (int i = 0; i < 75; ++i) chain->frame();
    }
    // Keeps the lab's lines and the launch check's, so other lines the chain writes don't affect
    // the comparisons.
    std::vector<std::string> lab_lines() const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("kv3: chain lab", 0) == 0 || l.rfind("kv3: chain the launched", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(CampaignChainLabTest, FitsTheSalvagedWeaponPartByPart) {
    struct Case {
        const char* what;
        std::vector<std::string> salvage;  // rows after the first
        std::array<std::int32_t, 9> room;
        std::array<std::vector<Weapon>, 9> parts;
        std::vector<Weapon> store;
        std::vector<std::int32_t> refused;
        std::vector<std::string> lab_lines;
        // -1 when no salvaged weapon was fitted.
        std::int32_t fitted;
        // The weapons of these parts must be where they were (4 and 5 are never used).
        std::vector<std::int32_t> untouched;
    };
    // Room and parts are indexed by part number with entry 0 empty. In the fourth case weapon 14
    // has size 2: taking weapon 5 off part 2 frees only 1, so the chain goes on to part 3, where
    // weapon 6 frees 2 and 14 fits. In the second case weapon 7 would fit but was in the store
    // before the salvage, so it stays there.
    const Case cases[] = {
        {"the first part of the order with room takes it; part 3 before 7",
         {"1/12"},
         {0, 0, 1, 1, 0, 0, 0, 1, 0},
         {{{}, {}, {{5, 1}}, {}, {}, {}, {}, {}, {}}},
         {},
         {},
         {"kv3: chain lab: salvaged weapon 12 put on part 3 (1 carried now)"},
         12,
         {2}},
        {"a weapon the salvage did not bring is not fitted; a refused row is passed over",
         {"1/12"},
         {0, 0, 1, 0, 0, 0, 0, 1, 0},
         {},
         {{7, 1}},
         {12},
         {"kv3: chain lab: no salvaged weapon fits the mech"},
         -1,
         {}},
        {"no room: the part 2 weapon comes off and the salvaged one goes in its place",
         {"1/12"},
         {0, 1, 1, 1, 0, 0, 1, 1, 1},
         {{{}, {{6, 1}}, {{5, 1}}, {{9, 1}}, {}, {}, {{8, 1}}, {{8, 1}}, {{8, 1}}}},
         {},
         {},
         {"kv3: chain lab: salvaged weapon 12 put on part 2, after weapon 5 came off part 2 (1 carried now)"},
         12,
         {1, 3, 6, 7, 8}},
        {"one weapon off part 2 is not room enough: it stays off, part 3's comes off next",
         {"1/14"},
         {0, 0, 1, 2, 3, 3, 0, 0, 0},
         {{{}, {}, {{5, 1}}, {{6, 2}}, {{4, 3}}, {{4, 3}}, {}, {}, {}}},
         {},
         {},
         {"kv3: chain lab: salvaged weapon 14 put on part 3, after weapon 6 came off part 3 (1 carried now)"},
         14,
         {4, 5}},
        {"nothing fits: one weapon off each of the six parts, none off 4 and 5",
         {"1/12"},
         {0, 1, 1, 1, 1, 1, 1, 1, 1},
         {{{}, {{6, 1}}, {{5, 1}}, {{9, 1}}, {{4, 1}}, {{4, 1}}, {{8, 1}}, {{8, 1}}, {{8, 1}}}},
         {},
         {12},
         {"kv3: chain lab: no salvaged weapon fits the mech"},
         -1,
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabRun run;
        run.salvage_keys.insert(run.salvage_keys.end(), c.salvage.begin(), c.salvage.end());
        run.lab.room = c.room;
        run.lab.parts = c.parts;
        run.lab.refused_types = c.refused;
        run.start();
        // The moved weapon lands in the store the lab shows, after what was there.
        run.lab.store = c.store;
        // The type is read after the two characters "1/": "1/12" becomes type 12 of size 1, and
        // "1/14" type 14 of size 2.
        for (const std::string& key : c.salvage) run.lab.store.push_back({std::atoi(key.c_str() + 2), key == "1/14" ? 2 : 1});
        run.salvage_then_lab();
        EXPECT_EQ(run.lab_lines(), c.lab_lines);
        EXPECT_EQ(run.chain->fitted_weapon(), c.fitted);
        // A part counts as untouched when it holds as many weapons as it began with.
        for (const std::int32_t part : c.untouched)
            EXPECT_EQ(run.lab.parts[static_cast<std::size_t>(part)].size(), c.parts[static_cast<std::size_t>(part)].size())
                << "part " << part;
        // Only `select_part` writes the word "part" into the record, so this shows that parts 4
        // and 5 are not even selected.
        for (const std::string& call : run.lab.calls) {
            EXPECT_EQ(call.find("part 4"), std::string::npos);
            EXPECT_EQ(call.find("part 5"), std::string::npos);
        }
    }
}

TEST(CampaignChainLabTest, NothingIsTriedWithoutMovedWeaponsAScreenOrAConfiguration) {
    struct Case {
        const char* what;
        std::vector<std::string> salvage;
        bool screen;
        bool config;
    };
    // Each case removes one condition and leaves the others met.
    const Case cases[] = {
        {"no weapon in the salvage", {"2/12", "3/4"}, true, true},
        {"no lab screen", {"1/12"}, false, true},
        {"no configuration", {"1/12"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabRun run;
        run.salvage_keys.insert(run.salvage_keys.end(), c.salvage.begin(), c.salvage.end());
        run.lab.room = {0, 1, 1, 1, 1, 1, 1, 1, 1};
        // Weapon 12 is in the store and every part has room for it, so only the missing condition
        // can keep it from being fitted.
        run.lab.store = {{12, 1}};
        run.lab_screen = c.screen;
        run.lab.config = c.config;
        run.start();
        run.salvage_then_lab();
        EXPECT_TRUE(run.lab_lines().empty());
        // Not even a part was selected: the chain gives up before it touches the lab.
        EXPECT_TRUE(run.lab.calls.empty());
        EXPECT_EQ(run.chain->fitted_weapon(), -1);
    }
}

// The launched mech is checked once, at the mission's core frame 30.
TEST(CampaignChainLabTest, TheLaunchedMechCarriesWhatTheLabFitted) {
    struct Case {
        std::int32_t carries;
        const char* line;
    };
    const Case cases[] = {
        {1, "kv3: chain the launched mech carries weapon 12 x1 (the lab fitted 1): fitted"},
        {0, "kv3: chain the launched mech carries weapon 12 x0 (the lab fitted 1): not fitted"},
    };
    for (const Case& c : cases) {
        LabRun run;
        run.salvage_keys.push_back("1/12");
        // Part 1 alone has room, so weapon 12 can go nowhere else.
        run.lab.room = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        run.lab.store = {{12, 1}};
        run.start();
        run.salvage_then_lab();
        // The launch check has nothing to compare unless the lab fitted a weapon, so the test
        // stops here if it did not.
        ASSERT_EQ(run.chain->fitted_weapon(), 12);
        run.player_carries = c.carries;
        run.top = ChainState::kCore;
        // After 29 mission frames only the lab's own line is there.
        for (int i = 0; i < 29; ++i) run.chain->frame();
        EXPECT_EQ(run.lab_lines().size(), 1u);
        // Runs on to frame 60, well past the check; a repeated check would make a third line.
        for (int i = 0; i < 31; ++i) run.chain->frame();
        const std::vector<std::string> lines = run.lab_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
        // The check also clears the fitted weapon.
        EXPECT_EQ(run.chain->fitted_weapon(), -1);
    }
}

}  // namespace
}  // namespace sdlfe
