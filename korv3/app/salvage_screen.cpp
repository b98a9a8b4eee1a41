#include "korv3/app/salvage_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draxel/qgame/app.h"
#include "draxel/qloc/text_table.h"
#include "korv3/engine/game_engine.h"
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
        c = std::min<std::int64_t>(item->count, 2 * static_cast<std::int64_t>(std::floor(capacity - load)));
    } else if (item->kind() == kAmmoKind) {
        c = ammo_step(item->type(), item->count);
    } else if (item->kind() == kMechKind && 2 * n - salvage_mechs(*player) < 1) {
        return false;
    }
    if (c <= 0) return false;
    if (capacity < load + counted_mass(*item, c)) return false;
    if (player->add_copy(item, c) != nullptr) (void)mission->remove_count(item, c);
    return true;
}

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
    if (fast) (void)engine->set_fast_menu(false);
    sounds.add("MENU");
    sounds.add("MECHLAB");
    if (load("dlgSalvage.qrd", "SALVAGEDIALOG", false)) {
        BindPrimitive(&background_image, "BACKGROUND");
        BindButton(&mission_list, "MISSION_SALVAGE");
        BindButton(&player_list, "PLAYER_SALVAGE");
        BindButton(&title, "SALVAGE_TEXT");
        BindButton(&accept_icon, "ICON_ACCEPT");
        set_menu_button_sounds(accept_icon);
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
        player_list.store = own != nullptr ? engine->item_id_of(own) : 0u;
        mission_list.store = campaign != nullptr ? engine->item_id_of(&campaign->salvage) : engine->salvage_store_id();
    }
    player_list.refill();
    mission_list.refill();
    refresh();
    if (fast) (void)engine->set_fast_menu(true);
}

SalvageScreen::~SalvageScreen() {
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{&accept_icon, &player_list, &mission_list,
                                                                      &background_image, &title}) {
        remove(o);
    }
}

std::int32_t SalvageScreen::salvage_count() const {
    const CampaignGame* campaign = current_campaign();
    return campaign != nullptr ? campaign->field_bases : 0;
}

Store* SalvageScreen::store_of(const SalvageList& list) const {
    return list.store != 0 && engine != nullptr ? engine->object_for_handle<Store>(list.store) : nullptr;
}

ConfigItem* SalvageScreen::item_at(const SalvageList& list, std::uint32_t row) const {
    if (row < 1 || row >= static_cast<std::uint32_t>(list.count())) return nullptr;
    return store_item_by_id(static_cast<std::uint32_t>(list.entries[row].value));
}

void SalvageScreen::refresh() {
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
        default:
            return;
    }
    if (!moved) return;
    play_menu_sound("icon_select");
    refresh();
}

void register_salvage_screen(GameEngine& engine) {
    engine.screen_factories["make_salvage_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                        std::uint32_t address,
                                                        qgame::UnportedArgs) -> qtwod::Dialog* {
        return new SalvageScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
