// Kills mode's lab visit over a fake lab: the salvaged weapons moved on the
// salvage screen are fitted on the mech part by part, a weapon taken off a
// part when nothing fits, and the launched mech is checked for the fit. Then
// the mission's censuses at core frame 30: the effect animations, and in retry
// mode the named nodes against the mission's first try.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "sdlfe/drivers/campaign_chain/campaign_chain.h"

namespace sdlfe {
namespace {

// A weapon: its type and the room it takes on a part.
struct Weapon {
    std::int32_t type = 0;
    std::int32_t size = 1;
};

// The lab as the chain reaches it: eight parts with their room and weapons,
// the store's rows (the unassigned list) and the assigned list built from the
// parts in the lab's own order, each part's heading before its weapons.
struct FakeLab {
    // Parts are numbered 1 to 8, so both arrays have nine slots and slot 0 stays empty. The part
    // number can then be used as the index without an offset.
    std::array<std::int32_t, 9> room{};  // by part, 1 to 8
    std::array<std::vector<Weapon>, 9> parts;
    std::vector<Weapon> store;
    // Store rows the list greys whatever the room (the lab's own refusals).
    std::vector<std::int32_t> refused_types;
    // -1 means no part chosen yet. Until `select_part` runs, `placeable` refuses every weapon, so
    // every store row answers nullopt.
    std::int32_t selected = -1;
    // When false, only `weapons_on_mech` changes: it answers nullopt, while the lists and the
    // moves keep working.
    bool config = true;
    // What the chain did to the lab, in order: "part P", "assign T to P" and "off T from P". The
    // tests search it for parts that must not be chosen, or expect it to be empty.
    std::vector<std::string> calls;

    // This order decides the assigned list's row numbers, so a row is not a part number. With one
    // weapon on part 2 and the rest empty, rows 0 to 3 are the headings of 6, 1, 7 and 8, row 4 is
    // the heading of 2, and row 5 is the weapon.
    static constexpr std::int32_t kListOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};

    // The part's room less the sizes of the weapons on it: room 2 holding one weapon of size 2
    // leaves 0. `part` must be 0 to 8, as it indexes the arrays directly.
    std::int32_t free_on(std::int32_t part) const {
        std::int32_t used = 0;
        for (const Weapon& w : parts[static_cast<std::size_t>(part)]) used += w.size;
        return room[static_cast<std::size_t>(part)] - used;
    }
    // The assigned list: (part, index in the part or -1 for the heading).
    std::vector<std::pair<std::int32_t, std::int32_t>> assigned() const {
        // Built afresh from `parts` on each call, so the row numbers shift as soon as a weapon is
        // put on or taken off. A row number is good only until the next change.
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;
        for (const std::int32_t part : kListOrder) {
            rows.emplace_back(part, -1);
            for (std::size_t i = 0; i < parts[static_cast<std::size_t>(part)].size(); ++i)
                rows.emplace_back(part, static_cast<std::int32_t>(i));
        }
        return rows;
    }
    // The test for a chosen part must come first: with `selected` at -1, `free_on` would index
    // outside the arrays. A refused type fails even on an empty part, which lets a test tell a
    // refusal from a lack of room.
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

    // The callbacks hold a pointer to this lab, so it must stay where it is and outlive the chain
    // that gets them. They read the fields when called, so a test may still change the store or
    // the room after wiring.
    void wire(ChainWorld::Lab& lab) {
        lab.select_part = [this](std::int32_t part) {
            selected = part;
            calls.push_back("part " + std::to_string(part));
        };
        lab.unassigned_rows = [this] { return static_cast<std::int32_t>(store.size()); };
        // The answer depends on the chosen part: a weapon of size 2 gives its type while a part
        // with 2 free is selected, and nullopt once a part with 1 free is. Rows must therefore be
        // asked again after each selection.
        lab.unassigned_weapon = [this](std::int32_t row) -> std::optional<std::int32_t> {
            const Weapon& w = store[static_cast<std::size_t>(row)];
            if (w.type < 0 || !placeable(w)) return std::nullopt;  // type -1: not a weapon
            return w.type;
        };
        lab.assign = [this](std::int32_t row) {
            const Weapon w = store[static_cast<std::size_t>(row)];
            // Logged before the room is checked, so a refused attempt leaves a trace in `calls`
            // although no weapon moves.
            calls.push_back("assign " + std::to_string(w.type) + " to " + std::to_string(selected));
            if (!placeable(w)) return;
            parts[static_cast<std::size_t>(selected)].push_back(w);
            // The weapon leaves the store as it joins the part, so it is never counted twice.
            // Later store rows move up by one.
            store.erase(store.begin() + row);
        };
        lab.assigned_rows = [this] { return static_cast<std::int32_t>(assigned().size()); };
        lab.assigned_row = [this](std::int32_t row) {
            const auto [part, index] = assigned()[static_cast<std::size_t>(row)];
            ChainWorld::AssignedRow shown{part, std::nullopt};
            // A heading has index -1 and keeps its weapon as nullopt, but it still names its part.
            if (index >= 0)
                shown.weapon = parts[static_cast<std::size_t>(part)][static_cast<std::size_t>(index)].type;
            return shown;
        };
        lab.take_off = [this](std::int32_t row) {
            const auto [part, index] = assigned()[static_cast<std::size_t>(row)];
            // A heading row has nothing to take off, and its index of -1 must not reach the list
            // below.
            if (index < 0) return;
            auto& list = parts[static_cast<std::size_t>(part)];
            calls.push_back("off " + std::to_string(list[static_cast<std::size_t>(index)].type) + " from " +
                            std::to_string(part));
            // Copied to the store before the erase, since afterwards the index would name the next
            // weapon or lie past the end. It goes to the end of the store, so the rows already
            // there keep their numbers.
            store.push_back(list[static_cast<std::size_t>(index)]);
            list.erase(list.begin() + index);
        };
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
    // The address of a state's element serves as its identity: the same state gives the same
    // pointer on every frame and another state a different one. Sixteen elements cover the
    // thirteen values of `ChainState`, and a new value must stay within that range.
    std::array<int, 16> identities{};
    std::vector<std::string> lines;
    bool lab_screen = true;
    // The salvage screen's mission rows by key; row 0 is never taken.
    std::vector<std::string> salvage_keys{"0/3"};
    ItemCounts player_store;
    // What the launched mech is said to carry. The test sets it by hand; it does not follow from
    // what the fake lab holds.
    std::int32_t player_carries = 0;
    // Declared last so that it is destroyed first, before the fields its callbacks point to.
    std::unique_ptr<CampaignChain> chain;

    // Wires the callbacks these tests need and leaves the others empty. Calling an empty
    // `std::function` throws, so a test that leads the chain into further states may have to set
    // more of them here.
    void start() {
        ChainWorld w;
        w.top = [this] { return ChainTop{&identities[static_cast<std::size_t>(top)], top, "a state"}; };
        // The clock stands still, so the 30 seconds that `chain_stuck` asks for besides its frames
        // never pass. No run here can end as stuck.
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
        // A key that starts with "1/" is a weapon, and the key's own address stands for the item.
        // Moving a row shifts the keys, so the pointer holds only until the next move.
        w.salvage_row_weapon = [this](std::int32_t row) -> const void* {
            const std::string& key = salvage_keys[static_cast<std::size_t>(row)];
            return key.rfind("1/", 0) == 0 ? &key : nullptr;
        };
        w.salvage_row = [this](std::int32_t row) {
            // The count is added before the erase because the key is read from the row being
            // removed. One move of "1/12" raises the player's count by 1 and lowers the mission's
            // by 1.
            add_counts(player_store, {{salvage_keys[static_cast<std::size_t>(row)], 1}});
            salvage_keys.erase(salvage_keys.begin() + row);
        };
        w.salvage_player_counts = [this] { return player_store; };
        // Counted from the remaining rows on each call, so the counts follow the moves. Two rows
        // with the same key add up to 2.
        w.salvage_mission_counts = [this] {
            ItemCounts counts;
            for (const std::string& key : salvage_keys) add_counts(counts, {{key, 1}});
            return counts;
        };
        w.mission_ended = [] { return false; };
        w.salvage_counts = [] { return ItemCounts{}; };
        w.enemies = [] { return std::vector<ChainWorld::Enemy>{}; };
        w.entity_weapon_types = [](std::uint32_t) { return std::vector<std::int32_t>{}; };
        // Answers the same number for whichever type is asked.
        w.player_weapons_of_type = [this](std::int32_t) { return player_carries; };
        // Must come before the world is moved into the chain, which keeps its own set of callbacks
        // from then on.
        lab.wire(w.lab);
        chain = std::make_unique<CampaignChain>(std::move(w), chain_options("kills", ""));
    }
    // The salvage screen's move, then the lab's frames 1 to 75.
    void salvage_then_lab() {
        // Called directly, without passing through a salvage state. It has to come before the
        // lab's frames, because the lab fits only weapon types recorded as moved.
        chain->move_salvaged_weapons();
        top = ChainState::kLab;
        for (int i = 0; i < 75; ++i) chain->frame();
    }
    // Keeps the lab's lines and the launched mech's line in log order, so tests can compare whole
    // lists without the chain's other lines.
    std::vector<std::string> lab_lines() const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("kv3: chain lab", 0) == 0 || l.rfind("kv3: chain the launched", 0) == 0)
                out.push_back(l);
        return out;
    }
};

// Each case sets the room and weapons by part, runs the salvage move and the lab visit, then
// compares the log, the fitted type and the parts that must not change. Array slot 0 is unused in
// every case.
TEST(CampaignChainLabTest, FitsTheSalvagedWeaponPartByPart) {
    struct Case {
        const char* what;
        std::vector<std::string> salvage;  // rows after the first
        std::array<std::int32_t, 9> room;
        std::array<std::vector<Weapon>, 9> parts;
        std::vector<Weapon> store;
        std::vector<std::int32_t> refused;
        std::vector<std::string> lab_lines;
        // The weapon type expected on the mech, or -1 when none was fitted.
        std::int32_t fitted;
        // The weapons of these parts must be where they were (4 and 5 are never used).
        std::vector<std::int32_t> untouched;
    };
    // In the first case weapon 5 fills part 2 (room 1, 0 free), so 12 goes to part 3, though part
    // 7 has room too. In the fourth, weapon 14 has size 2: clearing part 2 frees only 1, clearing
    // part 3 frees 2, and 14 goes there. Parts 4 and 5 would each free 3 but are left alone. In
    // the last, 12 is a refused type, so even the emptied parts do not take it.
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
        // A new run for each case, so that no log, call or fitted weapon carries over from the one
        // before.
        LabRun run;
        run.salvage_keys.insert(run.salvage_keys.end(), c.salvage.begin(), c.salvage.end());
        run.lab.room = c.room;
        run.lab.parts = c.parts;
        run.lab.refused_types = c.refused;
        run.start();
        // The moved weapon lands in the store the lab shows, after what was there.
        run.lab.store = c.store;
        // The fake salvage screen and the fake lab do not share a store, so the moved weapon is
        // put in by hand. Skipping two characters of "1/12" leaves 12 as the type. Type 14 gets
        // size 2, which the fourth case depends on.
        for (const std::string& key : c.salvage)
            run.lab.store.push_back({std::atoi(key.c_str() + 2), key == "1/14" ? 2 : 1});
        run.salvage_then_lab();
        EXPECT_EQ(run.lab_lines(), c.lab_lines);
        EXPECT_EQ(run.chain->fitted_weapon(), c.fitted);
        for (const std::int32_t part : c.untouched)
            EXPECT_EQ(run.lab.parts[static_cast<std::size_t>(part)].size(),
                      c.parts[static_cast<std::size_t>(part)].size())
                << "part " << part;
        // Only a selection writes "part N", and an assignment goes to the selected part, so this
        // rules out both for parts 4 and 5. A take-off reads "off T from 4" instead and shows up
        // through `untouched` in the cases that list those parts.
        for (const std::string& call : run.lab.calls) {
            EXPECT_EQ(call.find("part 4"), std::string::npos);
            EXPECT_EQ(call.find("part 5"), std::string::npos);
        }
    }
}

// Each case lacks one condition while the rest would allow a fit: weapon 12 lies in the lab's
// store and all eight parts have room for it. In the first case the salvage rows are of kinds 2
// and 3, so no weapon type is recorded as moved.
TEST(CampaignChainLabTest, NothingIsTriedWithoutMovedWeaponsAScreenOrAConfiguration) {
    struct Case {
        const char* what;
        std::vector<std::string> salvage;
        bool screen;
        bool config;
    };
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
        run.lab.store = {{12, 1}};
        run.lab_screen = c.screen;
        run.lab.config = c.config;
        run.start();
        run.salvage_then_lab();
        EXPECT_TRUE(run.lab_lines().empty());
        // Not even a part may have been selected, so a missing configuration has to be noticed
        // before the first choice.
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
        // Only part 1 has room, so weapon 12 can go nowhere else.
        run.lab.room = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        run.lab.store = {{12, 1}};
        run.start();
        run.salvage_then_lab();
        // The check at launch compares against this weapon; without a fit there would be nothing
        // for the rest of the test to see.
        ASSERT_EQ(run.chain->fitted_weapon(), 12);
        run.player_carries = c.carries;
        run.top = ChainState::kCore;
        for (int i = 0; i < 29; ++i) run.chain->frame();
        // The one line so far is the lab's own; 29 mission frames have added nothing.
        EXPECT_EQ(run.lab_lines().size(), 1u);
        for (int i = 0; i < 31; ++i) run.chain->frame();
        const std::vector<std::string> lines = run.lab_lines();
        // Sixty mission frames have now run, well past core frame 30, and exactly one line was
        // added, so the check does not repeat.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
        // The check clears the fitted weapon.
        EXPECT_EQ(run.chain->fitted_weapon(), -1);
    }
}

// A mission run from its briefing: LAUNCH, the core frames, and in retry mode
// the pause's REPLAY back to the briefing; each try shows the next node map.
struct CensusRun {
    ChainState top = ChainState::kLoad;
    std::array<int, 16> identities{};
    std::vector<std::string> lines;
    bool census_wanted = false;
    AnimCensus census;
    std::vector<std::map<std::int32_t, std::uint32_t>> tries;
    // Picks the node map the fake scene shows; each REPLAY moves it on by one.
    std::size_t try_index = 0;
    // How many times the mission is replayed, so retry mode needs one more map in `tries` than
    // this number.
    std::int32_t retries = 1;
    std::unique_ptr<CampaignChain> chain;

    void start(const char* option) {
        ChainWorld w;
        w.top = [this] { return ChainTop{&identities[static_cast<std::size_t>(top)], top, "a state"}; };
        w.real_time = [] { return 0.0f; };
        w.line = [this](const std::string& text) { lines.push_back(text); };
        w.campaign = []() -> std::optional<ChainGame> {
            ChainGame g;
            g.operation = 1;
            g.mission = 1;
            return g;
        };
        w.briefing_ready = [this] { return top == ChainState::kLoad; };
        // With no button enabled, the lab and salvage steps send no command and the walk goes on
        // to LAUNCH.
        w.briefing_enabled = [](std::int32_t) { return false; };
        // Command 1 is the launch here and puts the mission on top; other commands change nothing.
        w.briefing_command = [this](std::int32_t command) {
            if (command == 1) top = ChainState::kCore;
        };
        w.mission_ended = [] { return false; };
        w.salvage_counts = [] { return ItemCounts{}; };
        w.enemies = [] { return std::vector<ChainWorld::Enemy>{}; };
        w.retry_count = [this] { return retries; };
        // Returns to the briefing, so every try passes through the walk and the launch again
        // before its core frames.
        w.replay_mission = [this] {
            top = ChainState::kLoad;
            ++try_index;
        };
        w.anim_census_wanted = [this] { return census_wanted; };
        w.anim_census = [this] { return census; };
        // `at` throws when there is no map for this try, so a replay too many, or a node census in
        // a test that gives no maps, fails the test.
        w.named_node_flags = [this] { return tries.at(try_index); };
        w.node_name = [](std::int32_t index) {
            return index == 2 ? std::string("?") : "n" + std::to_string(index);
        };
        chain = std::make_unique<CampaignChain>(std::move(w), chain_options(option, ""));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) chain->frame();
    }
    std::vector<std::string> starting(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

// Entry 1 with its two copies, entry 2 with its one and entry 3 alone make 6. Running are entry 1
// (state 2), its first copy (6) and entry 2's copy (2), which makes 3. Two of those are copies;
// the copy in state 0 counts only toward the 6.
TEST(CampaignChainCensusTest, AnimationsCountTheTableFromEntryOneAndTheChainedCopies) {
    qeff::AnimTable table;
    const auto entry = [](std::uint8_t state) {
        auto e = std::make_unique<qeff::AnimEntry>();
        e->state = state;
        return e;
    };
    table.defs.push_back(entry(2));  // entry 0: never counted
    table.defs.push_back(entry(2));
    table.defs[1]->next = entry(6);
    table.defs[1]->next->next = entry(0);
    table.defs.push_back(entry(0));
    table.defs[2]->next = entry(2);
    table.defs.push_back(entry(5));
    const AnimCensus census = anim_census_of(table);
    EXPECT_EQ(census.defs_and_copies, 6);
    EXPECT_EQ(census.running, 3);
    EXPECT_EQ(census.copies, 2);
}

TEST(CampaignChainCensusTest, TheAnimationCensusIsLoggedOnceAtCoreFrameThirtyWhenAsked) {
    for (const bool wanted : {true, false}) {
        // Both a plain run and kills mode are tried, each with a wins target of 1, as the census
        // does not belong to one mode.
        for (const char* text : {":1", "kills:1"}) {
            SCOPED_TRACE(std::string(text) + (wanted ? " asked" : " not asked"));
            CensusRun run;
            run.census_wanted = wanted;
            // In field order: log 4, defs and copies 5, running 3, copies 2, nodes 9. The values
            // all differ, so a swapped field would show in the line.
            run.census = {4, 5, 3, 2, 9};
            run.start(text);
            // The briefing's walk launches on its seventh frame.
            run.frames(7);
            ASSERT_EQ(run.top, ChainState::kCore);
            // Thirty frames after the launching one are still too early; the next twenty contain
            // the census.
            run.frames(30);
            EXPECT_TRUE(run.starting("kv3: chain anim census").empty()) << "before core frame 30";
            run.frames(20);
            const std::vector<std::string> lines = run.starting("kv3: chain anim census");
            if (!wanted) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(
                lines[0],
                "kv3: chain anim census op 1 mission 1 at core frame 30: log 4, defs and copies 5, running 3 "
                "(copies 2), nodes 9");
        }
    }
}

TEST(CampaignChainCensusTest, RetryComparesEveryLaterTryWithTheFirst) {
    constexpr std::uint32_t kActive = 4;
    constexpr std::uint32_t kBit25 = 1u << 25;
    constexpr std::uint32_t kBit31 = 1u << 31;
    // Against this map the second try gives one of each count. Node 1 goes from 4 to 0, an active
    // flag; node 2 from 12 to 4, another flag; node 5 is gone and node 6 is new. Nodes 3 and 4
    // differ only in bits 31 and 25, which the comparison leaves out.
    const std::map<std::int32_t, std::uint32_t> first = {
        {1, kActive}, {2, kActive | 8}, {3, 0}, {4, kActive | kBit25}, {5, 16}};
    CensusRun run;
    // Two replays make three tries, one for each map below.
    run.retries = 2;
    run.tries = {first,
                 // active flipped on 1, bit 3 lost on 2, only bits 31 and 25 on 3 and 4, 5 gone, 6 new
                 {{1, 0}, {2, kActive}, {3, kBit31}, {4, kActive}, {6, 0}},
                 first};
    run.start("retry:1");
    run.frames(20);
    ASSERT_EQ(run.top, ChainState::kCore);
    // Enough frames to pass core frame 30 and reach the replay, which the try index confirms.
    run.frames(80);
    EXPECT_TRUE(run.starting("kv3: chain retry").empty()) << "the first try is stored silently";
    ASSERT_EQ(run.try_index, 1u);
    run.frames(100);
    std::vector<std::string> lines = run.starting("kv3: chain retry");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "kv3: chain retry node 1 n1: inactive, first try active");
    EXPECT_EQ(lines[1],
              "kv3: chain retry op 1 mission 1 at core frame 30 against the first try: 1 nodes' active flag "
              "differs, 1 other flags, 1 gone, 1 new");
    ASSERT_EQ(run.try_index, 2u);
    run.frames(100);
    lines = run.starting("kv3: chain retry");
    // Just the summary is added, as no active flag differs. All four counts are 0 only because the
    // first try stays the reference; measured against the second, they would not be.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "kv3: chain retry op 1 mission 1 at core frame 30 against the first try: 0 nodes' active flag "
              "differs, 0 other flags, 0 gone, 0 new")
        << "the third try is the first's again";
}

// All 70 nodes lose their active flag, but only the first 60 in index order, 0 to 59, get a line
// of their own. The summary still counts 70, so the limit shortens the log and not the result.
TEST(CampaignChainCensusTest, RetryLogsSixtyNodesAndCountsThemAll) {
    std::map<std::int32_t, std::uint32_t> first;
    std::map<std::int32_t, std::uint32_t> second;
    for (std::int32_t i = 0; i < 70; ++i) {
        first[i] = 4;
        second[i] = 0;
    }
    CensusRun run;
    run.tries = {first, second};
    run.start("retry:1");
    run.frames(220);
    const std::vector<std::string> nodes = run.starting("kv3: chain retry node ");
    ASSERT_EQ(nodes.size(), 60u);
    EXPECT_EQ(nodes.front(), "kv3: chain retry node 0 n0: inactive, first try active");
    // A node without a name is still listed, and its index tells it apart.
    EXPECT_EQ(nodes[2], "kv3: chain retry node 2 ?: inactive, first try active");
    EXPECT_EQ(nodes.back(), "kv3: chain retry node 59 n59: inactive, first try active");
    const std::vector<std::string> summary = run.starting("kv3: chain retry op ");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NE(summary[0].find(": 70 nodes' active flag differs, 0 other flags, 0 gone, 0 new"),
              std::string::npos);
}

}  // namespace
}  // namespace sdlfe
