/*
 * Runs the trading of salvage between two stores and draws the result. A pick in either list
 * arrives in on_command() with its row, which item_at() turns into an item; salvage_take() or
 * salvage_return() then decides how many units go and moves them. After a successful move
 * refresh() rebuilds the cards, both lists and the figures from the stores. The screen keeps store
 * ids, not pointers, and looks the stores up again through store_of() at each use.
 */
#include "korv3/app/salvage_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draxel/qgame/app.h"
#include "draxel/qloc/text_table.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

constexpr std::int32_t kMechKind = 0;
constexpr std::int32_t kAmmoKind = 2;
constexpr std::int32_t kEquipmentKind = 3;
constexpr double kTonsPerCount = 300.0;

// Null without a pilot, and also when the pilot's current game is of another kind, since the
// dynamic_cast then fails.
CampaignGame* current_campaign() {
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? dynamic_cast<CampaignGame*>(pilot->current) : nullptr;
}

// The mass of `n` units of the item as salvage counts it: mechs weigh nothing.
double counted_mass(const ConfigItem& item, std::int32_t n) {
    return item.kind() == kMechKind ? 0.0 : item.mass(n);
}

// The count an armour item moves back by, from its size in tons (half its count).
std::int32_t armour_return_step(std::int32_t count) {
    // The thresholds are in tons but the result is in half-ton counts. A count of 45 gives 22 tons
    // and so a step of 10, which is 5 tons.
    const std::int32_t tons = count / 2;
    if (tons < 10) return 1;
    if (tons < 20) return 2;
    if (tons < 50) return 10;
    if (tons < 200) return 20;
    if (tons < 500) return 40;
    return 100;
}

}  // namespace

double salvage_load(const Store& store) {
    double load = 0.0;
    for (const auto& item : store.items) load += counted_mass(*item, -1);
    return load;
}

std::int32_t salvage_mechs(const Store& store) {
    std::int32_t mechs = 0;
    for (const auto& item : store.items) {
        if (item->kind() == kMechKind) mechs += item->count;
    }
    return mechs;
}

bool salvage_is_armour(const ConfigItem& item) {
    return item.kind() == kEquipmentKind && (item.type() == 1 || item.type() == 2);
}

bool salvage_take(Store* player, Store* mission, ConfigItem* item, std::int32_t n) {
    if (player == nullptr || mission == nullptr || item == nullptr) return false;
    const double capacity = n * kTonsPerCount;
    const double load = salvage_load(*player);
    std::int32_t c = 1;
    if (salvage_is_armour(*item)) {
        // Armour moves as much as fits, in whole tons of free room. With n = 2 and a load of
        // 597.4, the room is 2.6 tons, floored to 2, so at most 4 half-tons go. An overloaded
        // store gives a negative number, which the c <= 0 test below refuses.
        c = std::min<std::int64_t>(item->count, 2 * static_cast<std::int64_t>(std::floor(capacity - load)));
    } else if (item->kind() == kAmmoKind) {
        c = ammo_step(item->type(), item->count);
    } else if (item->kind() == kMechKind && 2 * n - salvage_mechs(*player) < 1) {
        // Mechs are limited by places, not mass: with n = 2 and 4 mechs held, 2 * 2 - 4 is 0 and
        // the move is refused.
        return false;
    }
    if (c <= 0) return false;
    // The whole step must fit, or nothing moves. A mech adds 0 here, so it fails this test only
    // when the store is already over its capacity.
    if (capacity < load + counted_mass(*item, c)) return false;
    // The copy is added first, and units leave the source only once that has worked, so a failed
    // add loses nothing.
    if (player->add_copy(item, c) != nullptr) (void)mission->remove_count(item, c);
    return true;
}

// No limit is checked in this direction, so an overloaded player can always unload as long as both
// stores exist.
bool salvage_return(Store* mission, Store* player, ConfigItem* item) {
    if (mission == nullptr || player == nullptr || item == nullptr) return false;
    std::int32_t c = 1;
    if (salvage_is_armour(*item)) {
        c = armour_return_step(item->count);
    } else if (item->kind() == kAmmoKind) {
        c = ammo_step(item->type(), item->count);
    }
    if (mission->add_copy(item, c) != nullptr) (void)player->remove_count(item, c);
    return true;
}

SalvageScreen::SalvageScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      accept_icon(facade, kAccept),
      player_list(facade, kReturn),
      mission_list(facade, kTake),
      title(facade, -1),
      owner(owner_address) {
    // Laid out with FastMenu off: this screen has no still of its own.
    const bool fast = engine != nullptr && korv3::fast_menu() != 0;
    // The setting is switched back at the very end of the constructor; an early return added in
    // between would leave it off for the rest of the shell.
    if (fast) (void)engine->set_fast_menu(false);
    sounds.add("MENU");
    sounds.add("MECHLAB");
    // Cards 6 to 9 (the lance) report 4 to 7; card b + 2i of the two columns
    // of mechs reports 4 + 3b + i.
    for (std::size_t k = 0; k < kCards; ++k) {
        const auto i = static_cast<std::int32_t>(k);
        // Cards 0 to 5 come out as 4, 7, 5, 8, 6, 9, all below kAccept, so no card can set off one
        // of the screen's own commands.
        const std::int32_t command = k >= 6 ? i - 2 : 4 + 3 * (i % 2) + i / 2;
        cards.push_back(std::make_unique<LanceCard>(facade, command));
    }
    if (load("dlgSalvage.qrd", "SALVAGEDIALOG", false)) {
        BindPrimitive(&background_image, "BACKGROUND");
        BindButton(&mission_list, "MISSION_SALVAGE");
        BindButton(&player_list, "PLAYER_SALVAGE");
        BindButton(&title, "SALVAGE_TEXT");
        BindButton(&accept_icon, "ICON_ACCEPT");
        set_menu_button_sounds(accept_icon);
        for (std::size_t k = 0; k < kCards; ++k) {
            LanceCard& card = *cards[k];
            if (!BindButton(&card, "ICON_PILOT")) break;
            const auto i = static_cast<std::int32_t>(k);
            const std::int32_t x = card.x_;
            const std::int32_t y = card.y_;
            // Every card is bound at the same ICON_PILOT spot and then spread out from it. Card 3
            // is column 1, row 1 and goes 120 right and 110 down; card 8 is the third of the lance
            // and goes 120 right and 70 up.
            const std::int32_t to_x = k >= 6 ? x + 60 * (i - 6) : x + 120 * (i % 2);
            const std::int32_t to_y = k >= 6 ? y - 70 : y + 80 * (i / 2) + 30;
            // The card's parts move with it.
            for (qtwod::Text* label : card.labels)
                if (label != nullptr) label->move_to(label->x_ + to_x - x, label->y_ + to_y - y);
            if (card.diagram) card.diagram->shift(to_x - x);
            card.move_to(to_x, to_y);
        }
        close_file();
    }
    for (StoreList* list : {static_cast<StoreList*>(&mission_list), static_cast<StoreList*>(&player_list)}) {
        list->rollover_sound_id = menu_sound("box_rollover");
    }
    set_active(1);
    set_children_flags(0u);
    PilotFile* pilot = current_pilot();
    Store* own = pilot != nullptr ? pilot->current_store() : nullptr;
    CampaignGame* campaign = current_campaign();
    if (engine != nullptr) {
        // An id of 0 stands for no store, and store_of() answers it with null. Outside a campaign
        // the mission list falls back to the engine's own salvage store, while salvage_count()
        // gives 0 and so a capacity of 0 tons.
        player_list.store = own != nullptr ? engine->item_id_of(own) : 0u;
        mission_list.store = campaign != nullptr ? engine->item_id_of(&campaign->salvage) : engine->salvage_store_id();
    }
    player_list.refill();
    mission_list.refill();
    refresh();
    if (fast) (void)engine->set_fast_menu(true);
}

SalvageScreen::~SalvageScreen() {
    // The controls are members, which C++ destroys before the base class destructor runs, so they
    // are taken out of the dialog while they still exist.
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{&accept_icon, &player_list, &mission_list,
                                                                      &background_image, &title}) {
        remove(o);
    }
    for (auto& card : cards) remove(card.get());
}

std::int32_t SalvageScreen::salvage_count() const {
    const CampaignGame* campaign = current_campaign();
    return campaign != nullptr ? campaign->field_bases : 0;
}

Store* SalvageScreen::store_of(const SalvageList& list) const {
    return list.store != 0 && engine != nullptr ? engine->object_for_handle<Store>(list.store) : nullptr;
}

ConfigItem* SalvageScreen::item_at(const SalvageList& list, std::uint32_t row) const {
    // Row 0 is refused, so items start at row 1. An entry's value is the item's id, not its
    // position in the store.
    if (row < 1 || row >= static_cast<std::uint32_t>(list.count())) return nullptr;
    return store_item_by_id(static_cast<std::uint32_t>(list.entries[row].value));
}

void SalvageScreen::refresh_cards() {
    constexpr std::int32_t kShown = 1;
    constexpr std::int32_t kEmpty = 3;
    const auto first_part = [](LanceCard& card, const std::string& text, bool shown) {
        if (card.labels.empty() || card.labels.front() == nullptr) return;
        card.labels.front()->set_text(text.c_str());
        if (shown)
            card.labels.front()->show(-1.0f);
        else
            card.labels.front()->hide();
    };
    const auto name_of = [](std::int32_t chassis) {
        const char* name = chassis_name(chassis);
        return std::string(name != nullptr ? name : "");
    };
    // The lance: unit i of the current game on card 6 + i, its name under its picture.
    const std::int32_t units = engine != nullptr ? engine->unit_count() : 0;
    for (std::int32_t i = 0; i < 4; ++i) {
        LanceCard& card = *cards[static_cast<std::size_t>(6 + i)];
        const MechSlot* slot = i < units ? engine->unit_at(i) : nullptr;
        if (slot != nullptr && slot->mech >= 0) {
            card.set_picture(slot->mech, kShown);
            card.show_name(true);
        } else {
            card.set_picture(-1, kEmpty);
            card.show_name(false);
        }
        first_part(card, "", false);
        card.show(-1.0f);
    }
    // The mechs held: one card a unit of each mech item's count, up to six.
    std::size_t next = 0;
    if (const Store* own = store_of(player_list)) {
        for (const auto& item : own->items) {
            if (item->kind() != kMechKind) continue;
            // An item with a count of 3 fills three cards. Mechs beyond the sixth card are held
            // but not drawn.
            for (std::int32_t u = 0; u < item->count && next < 6; ++u) {
                LanceCard& card = *cards[next++];
                card.set_picture(item->type(), kShown);
                first_part(card, name_of(item->type()), true);
                card.show(-1.0f);
            }
        }
    }
    // The free places (2n of them) show the empty picture; the rest are hidden.
    const std::int32_t places = 2 * salvage_count();
    // Continues from the first card the held mechs left over. With n = 2 and one mech, card 0
    // shows the mech, cards 1 to 3 the empty picture, and cards 4 and 5 are hidden.
    for (; next < 6; ++next) {
        LanceCard& card = *cards[next];
        if (static_cast<std::int32_t>(next) < places) {
            card.set_picture(-1, kEmpty);
            first_part(card, "", true);
            card.show(-1.0f);
        } else {
            first_part(card, "", false);
            card.hide();
        }
    }
}

void SalvageScreen::refresh() {
    refresh_cards();
    player_list.refresh_rows();
    mission_list.refresh_rows();
    player_list.refill();
    mission_list.refill();
    const std::int32_t n = salvage_count();
    const Store* own = store_of(player_list);
    const char* tons = engine != nullptr ? engine->text_of_id(kTonsText) : "";
    char line[64];
    std::snprintf(line, sizeof line, "%.1f %s", n * kTonsPerCount, tons);
    capacity_text = line;
    std::snprintf(line, sizeof line, "%.1f %s", own != nullptr ? salvage_load(*own) : 0.0, tons);
    load_text = line;
    count_text.clear();
    if (engine != nullptr) {
        const qloc::TextArg value[] = {n};
        engine->format_message_v(count_text, n == 1 ? kCountOneText : kCountText, 1, value);
    }
    // The figures go into fixed label positions of the title; a position the layout did not
    // provide is skipped.
    const auto part = [this](std::size_t i, const std::string& text) {
        if (title.labels.size() > i && title.labels[i] != nullptr) title.labels[i]->set_text(text.c_str());
    };
    part(4, capacity_text);
    part(3, load_text);
    part(5, count_text);
}

void SalvageScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t row) {
    bool moved = false;
    switch (command) {
        case kAccept:
            if (qgame::App* a = qgame::App::instance()) a->pop_state(0);
            return;
        case kReturn:
            moved = salvage_return(store_of(mission_list), store_of(player_list), item_at(player_list, row));
            break;
        case kTake:
            moved = salvage_take(store_of(player_list), store_of(mission_list), item_at(mission_list, row),
                                 salvage_count());
            break;
        // Card clicks end here, since the cards report 4 to 9.
        default:
            return;
    }
    // A refused move leaves the screen as it was, without a sound.
    if (!moved) return;
    play_menu_sound("icon_select");
    refresh();
}

void register_salvage_screen(GameEngine& engine) {
    // The address handed in by the engine becomes the screen handle. The menu row and the
    // arguments are not used.
    engine.screen_factories["make_salvage_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                        std::uint32_t address,
                                                        qgame::UnportedArgs) -> qtwod::Dialog* {
        return new SalvageScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
