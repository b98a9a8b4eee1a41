#pragma once
// The salvage screen, after a mission: items move between the mission's
// salvage and the player's own store within the campaign's carrying limits,
// n x 300 tons and 2n mechs (n the campaign's salvage count; 0 outside a
// campaign). Every move goes straight into the two stores.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/app/lance_card.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/store_list.h"
#include "korv3/sound/menu_sounds.h"

namespace korv3 {

class ConfigItem;
class Store;

// A store list of every category whose selection reports its row to the
// screen (as every shell button reports) under its command id.
class SalvageList : public StoreList {
public:
    SalvageList(GameEngine* facade, std::int32_t command_id) : StoreList(facade, 0, 5) { command = command_id; }
};

class SalvageScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kAccept = 10, kReturn = 11, kTake = 12 };
    // The text ids: the tonnage unit, the salvage count line for several and for one.
    static constexpr std::int32_t kTonsText = 580;
    static constexpr std::int32_t kCountText = 355;
    static constexpr std::int32_t kCountOneText = 356;

    SalvageScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~SalvageScreen() override;

    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t row) override;
    // The lists refilled and the figures written.
    void refresh();
    // The campaign's salvage count n (0 without a campaign game).
    std::int32_t salvage_count() const;

    static constexpr std::size_t kCards = 10;
    ShellButton accept_icon;
    // Cards 0 to 5: the mechs the player's store holds; 6 to 9: the game's
    // units (the lance). All laid out from ICON_PILOT's one place.
    std::vector<std::unique_ptr<LanceCard>> cards;
    SalvageList player_list;
    SalvageList mission_list;
    qtwod::Image background_image;
    ShellButton title;
    ScreenSounds sounds;
    const std::uint32_t owner;
    // The figures last written: the load, the capacity and the count line.
    std::string load_text;
    std::string capacity_text;
    std::string count_text;

private:
    void refresh_cards();
    // The item behind a row of the list, or null.
    ConfigItem* item_at(const SalvageList& list, std::uint32_t row) const;
    Store* store_of(const SalvageList& list) const;
};

// The load of a store in tons: every item's mass but the mechs'.
double salvage_load(const Store& store);
// The mechs a store holds: the counts of its mech items summed.
std::int32_t salvage_mechs(const Store& store);
// Whether the item is armour (equipment of types 1 and 2, counted in half-tons).
bool salvage_is_armour(const ConfigItem& item);
// Moves the item (of `mission`) into `player` within the limits of n; false when refused.
bool salvage_take(Store* player, Store* mission, ConfigItem* item, std::int32_t n);
// Moves the item (of `player`) back into `mission`; false without item or stores.
bool salvage_return(Store* mission, Store* player, ConfigItem* item);

// Registers the salvage screen's maker with the engine's screen factory.
void register_salvage_screen(GameEngine& engine);

}  // namespace korv3
