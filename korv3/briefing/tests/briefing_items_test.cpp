// Every item a campaign has, counted from one briefing to the next: the game's
// store, the campaign's salvage store and what the units were fitted with.
// Whatever way the mission goes (won, lost, aborted, a failed launch, the mech
// lab in between), nothing is doubled, and nothing is lost but what the
// mission destroyed and, after a win, what the field bases left on the field.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "korv3/briefing/briefing_controller.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_hooks.h"

namespace korv3 {
namespace {

using Counts = std::map<std::pair<int, int>, std::int64_t>;

constexpr int kChassis = 0;
constexpr int kWeapon = 1;

void add(Counts& c, const Store& s) {
    for (const auto& i : s.items) c[{i->kind(), i->type()}] += i->count;
}

// The game's store, its salvage store and, once a briefing has fitted them,
// its units' mechs (before, a unit's configuration is what it asks for, and
// the store holds it).
Counts everything(CampaignGame& game, bool fitted = true) {
    Counts c;
    add(c, game.store);
    add(c, game.salvage);
    for (std::int32_t i = 0; fitted && i < game.lance_count(); ++i) {
        const MechSlot* unit = game.slot(i);
        if (unit == nullptr || unit->mech == -1) continue;
        ++c[{kChassis, unit->mech}];
        if (unit->config) {
            for (const auto& item : unit->config->items) c[{item->kind(), item->type()}] += item->count;
        }
    }
    std::erase_if(c, [](const auto& e) { return e.second == 0; });
    return c;
}

// Mech 5 and mech 2 have definitions; mech 5's first stock configuration
// holds one of weapon 6, mech 2's none.
MechStock invented_stock(std::int32_t mech) {
    static const std::unique_ptr<MechConfig> five = [] {
        auto c = std::make_unique<MechConfig>(5, "five_stock");
        Store s(1);
        c->add_copy(s.add_weapon(6, 1), 1);
        return c;
    }();
    if (mech == 5) return {true, five.get()};
    if (mech == 2) return {true, nullptr};
    return {};
}

std::unique_ptr<MechConfig> config_of(std::int32_t mech, std::int32_t weapon, std::int32_t n) {
    auto c = std::make_unique<MechConfig>(mech, "plan");
    Store s(1);
    c->add_copy(s.add_weapon(weapon, 1), n);
    return c;
}

// The campaign's salvage store of the program, which a won mission's next
// game takes its salvage from.
class SalvageHooks : public PilotHooks {
public:
    Store salvage{0};
    Store* salvage_store() override { return &salvage; }
};

// The briefing's questions answered by one campaign game, as the engine
// answers them for the current pilot's game.
class CampaignScreen : public BriefingScreenServices {
public:
    explicit CampaignScreen(CampaignGame& g) : game(&g) {}
    CampaignGame* game;
    bool launches = true;
    std::function<void()> lab;

    std::int32_t current_game_kind() override { return 1; }
    bool campaign_position(std::int32_t* operation, std::int32_t* mission) override {
        *operation = game->operation;
        *mission = game->mission;
        return true;
    }
    // The mission starts: the lance's equipment is recorded in the mission stock.
    bool launch() override {
        (void)game->next_game(false, false);
        return launches;
    }
    // The pilot keeps the lost mission's game (and records what is at risk).
    void mission_lost() override { (void)game->next_game(false, false); }
    void campaign_commit() override { game->commit(); }
    void campaign_record_lance() override { game->record_lance(); }
    void open_lab() override {
        if (lab) lab();
    }
    std::int32_t unit_count() override { return game->lance_count(); }
    MechSlot* unit_at(std::int32_t i) override { return game->slot(i); }
    Store* game_store() override { return &game->store; }
    Store* campaign_salvage_store() override { return &game->salvage; }
    std::int32_t campaign_field_bases() override { return game->field_bases; }
};

// The mission's briefing runs to the end of the load: the units are fitted.
std::unique_ptr<BriefingController> brief(CampaignScreen& screen) {
    auto c = std::make_unique<BriefingController>(screen, nullptr);
    c->stock = invented_stock;
    c->update(0.1f, true, 0, 0, 0);
    return c;
}

// The lab replaces the player's configuration as the lab does: the old one's
// items back into the store it was handed, the new one's taken from it.
void replace_in_lab(MechSlot& unit, Store& store, const MechConfig& wanted) {
    for (const auto& item : unit.config->items) store.add_copy(item.get(), item->count);
    unit.config = config_copy_store(wanted.name.c_str(), wanted, &store, true);
}

enum class Way {
    Won,
    WonPlayerLost,
    Lost,
    Aborted,
    LaunchFailed,
    LabThenLost,
    LabThenAborted,
    Quit,
    LabThenQuit
};

TEST(BriefingItems, EveryItemIsCountedFromOneBriefingToTheNext) {
    struct Case {
        const char* what;
        Way way;
        std::int32_t operation, mission;
        // What the next briefing has less than the first: the chassis of a lost mech.
        Counts destroyed;
    };
    const Case cases[] = {
        {"won, every mech back", Way::Won, 2, 3, {}},
        {"won, the player's mech lost, its weapons salvaged", Way::WonPlayerLost, 2, 3, {{{kChassis, 5}, 1}}},
        {"lost", Way::Lost, 2, 3, {}},
        {"aborted", Way::Aborted, 2, 3, {}},
        {"the launch failed", Way::LaunchFailed, 2, 3, {}},
        {"the lab replaced the player's configuration, then lost", Way::LabThenLost, 2, 3, {}},
        {"the lab replaced the player's configuration, then aborted", Way::LabThenAborted, 2, 3, {}},
        {"the last mission keeps the lance, lost", Way::Lost, 4, 6, {}},
        {"the last mission keeps the lance, aborted", Way::Aborted, 4, 6, {}},
        // Before, the pilot file saved at the briefing held the store without
        // the fitted mechs, and the next briefing found no chassis for them.
        {"the game quit at the briefing", Way::Quit, 2, 3, {}},
        {"the lab replaced the player's configuration, then the game quit", Way::LabThenQuit, 2, 3, {}},
        {"the last mission keeps the lance, the game quit", Way::Quit, 4, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SalvageHooks hooks;
        set_pilot_hooks(&hooks);
        CampaignGame game(nullptr, c.operation, c.mission);
        // The store holds the lance's two mechs 5 and a spare mech 2, five
        // of weapon 6; the salvage store two of weapon 7.
        game.store.add_base(5);
        game.store.add_base(5);
        game.store.add_base(2);
        Store weapons(0);
        const ConfigItem* six = weapons.add_weapon(6, 1);
        game.store.add_copy(six, 5);
        game.salvage.add_copy(weapons.add_weapon(7, 1), 2);
        game.player.mech = 5;
        game.player.config = config_of(5, 6, 2);
        game.lance.push_back(std::make_unique<MechSlot>(5));
        game.lance.back()->config = config_of(5, 6, 1);
        game.lance_size = 1;
        const Counts before = everything(game, false);

        CampaignScreen screen(game);
        auto first = brief(screen);
        const Counts briefed = everything(game);
        EXPECT_EQ(briefed, before) << "the fitting only moves items";
        ASSERT_EQ(game.player.mech, 5);

        CampaignGame* next_game = &game;
        Counts left_behind;
        std::unique_ptr<CampaignGame> made;
        const bool lab =
            c.way == Way::LabThenLost || c.way == Way::LabThenAborted || c.way == Way::LabThenQuit;
        if (lab) {
            const auto wanted = config_of(5, 7, 1);
            screen.lab = [&] { replace_in_lab(game.player, first->work_store, *wanted); };
            first->on_command(kBriefMechLab);
            first->lab_returned();
            EXPECT_EQ(everything(game), before) << "the lab only moves items";
            // The replaced configuration's two of weapon 6 are in the stores again.
            EXPECT_EQ(game.store.count_of(six) + game.salvage.count_of(six), 4);
        }
        switch (c.way) {
            case Way::Won:
            case Way::WonPlayerLost: {
                first->on_command(kBriefLaunch);
                // The mission's end: the player's mech comes back into the
                // returned items, the lance's into the salvage store.
                if (c.way == Way::Won) game.returned_items().add_base(5);
                for (const auto& item : game.player.config->items)
                    game.returned_items().add_copy(item.get(), item->count);
                hooks.salvage.add_base(5);
                for (const auto& item : game.lance.front()->config->items)
                    hooks.salvage.add_copy(item.get(), item->count);
                // What the field bases could not carry stays on the field.
                add(left_behind, game.salvage);
                made = game.next_game(true, false).made;
                ASSERT_NE(made, nullptr);
                next_game = made.get();
                // The next mission's load sets its lance's size.
                next_game->lance_size = game.lance_size;
                break;
            }
            case Way::Lost:
            case Way::LabThenLost:
                first->on_command(kBriefLaunch);
                game.commit();
                break;
            case Way::Aborted:
            case Way::LabThenAborted:
                first->on_command(kBriefAbort);
                break;
            case Way::LaunchFailed:
                screen.launches = false;
                first->on_command(kBriefLaunch);
                break;
            case Way::Quit:
            case Way::LabThenQuit:
                // The pilot file written as the game stands and read again:
                // its stores come back whole and the load commits them.
                game.commit();
                break;
        }
        first.reset();

        CampaignScreen next_screen(*next_game);
        auto second = brief(next_screen);
        Counts expected = before;
        for (const auto& [item, n] : c.destroyed) expected[item] -= n;
        for (const auto& [item, n] : left_behind) expected[item] -= n;
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        EXPECT_EQ(everything(*next_game), expected);
        EXPECT_EQ(next_game->player.mech, 5) << "the player's unit is fitted with a mech 5 again";
        set_pilot_hooks(nullptr);
    }
}

}  // namespace
}  // namespace korv3
