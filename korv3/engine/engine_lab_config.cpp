// The mech lab's accessors on mech records and configurations by handle: each
// resolves its handle and answers the record's or the configuration's value;
// a handle that names nothing gives the neutral answer.

#include <memory>
#include <string>

#include "korv3/engine/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"

namespace korv3 {

namespace {

// Bounds both armor accessors, so places 0 to 10 are valid: place 10 reaches the array, while
// place 11 reads as 0 and is ignored on writing. It must not exceed the length of MechConfig's
// armor array.
constexpr std::int32_t kArmorPlaces = 11;
constexpr std::int32_t kEngineHeatSinks = 10;

}  // namespace

// The missing answer is -1 rather than 0, so a stored 0 can still be told from a handle that names
// no record.
std::int32_t GameEngine::mech_chassis(std::uint32_t mech) {
    const MechSlot* slot = object_for_handle<MechSlot>(mech);
    return slot != nullptr ? slot->mech : -1;
}

// Only the record's number changes. The configuration in the slot keeps its own chassis field, so
// mech_chassis and config_chassis can differ after this call.
void GameEngine::set_mech_chassis(std::uint32_t mech, std::int32_t chassis) {
    if (MechSlot* slot = object_for_handle<MechSlot>(mech)) slot->mech = chassis;
}

// The handle names the very object the slot holds, not a copy, so edits made through it show in
// the mech. A slot without a configuration gives 0, just as an unknown mech does.
std::uint32_t GameEngine::mech_config(std::uint32_t mech) {
    MechSlot* slot = object_for_handle<MechSlot>(mech);
    return slot != nullptr && slot->config != nullptr ? handle_for(slot->config.get()) : 0;
}

// The index isn't checked here; if game_mech's answer names no record, mech_config turns that into
// 0.
std::uint32_t GameEngine::game_mech_config(std::uint32_t game, std::int32_t index) {
    return mech_config(game_mech(game, index));
}

std::int32_t GameEngine::config_chassis(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->chassis : -1;
}

std::uint8_t GameEngine::config_changed(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->changed : 0;
}

// The field setters in this file don't raise this flag themselves, so a caller that edits a
// configuration through them has to set it.
void GameEngine::set_config_changed(std::uint32_t config, bool flag) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->changed = flag ? 1 : 0;
}

std::string GameEngine::config_name(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->name : std::string();
}

// The null check is needed because assigning a null pointer to a std::string is undefined; a null
// name clears it instead.
void GameEngine::set_config_name(std::uint32_t config, const char* name) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->name = name != nullptr ? name : "";
}

// The field setters here only store their value and never call update_spaces, so a caller that
// needs it run after an edit must ask for it.
void GameEngine::config_update(std::uint32_t config) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->update_spaces();
}

// The keys are fixed numbers that callers pass, so a case can't be renumbered alone. For example,
// key 40 answers the xl field. An unlisted key gives 0, which looks the same as a flag that is
// off.
std::int32_t GameEngine::config_flag(std::uint32_t config, std::int32_t key) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    if (c == nullptr) return 0;
    switch (key) {
        case 28:
            return c->user_made;
        case 30:
            return c->hidden;
        case 31:
            return c->changed;
        case 32:
            return c->endo_steel;
        case 40:
            return c->xl;
        case 52:
            return c->ferro;
        default:
            return 0;
    }
}

std::int32_t GameEngine::config_free_spaces(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->free_spaces() : 0;
}

std::int32_t GameEngine::config_ferro_spaces(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->ferro_spaces() : 0;
}

std::int32_t GameEngine::config_endo_spaces(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->endo_spaces() : 0;
}

std::int32_t GameEngine::config_engine_spaces(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->engine_spaces() : 0;
}

std::int32_t GameEngine::config_heat_sink_items(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->heat_sink_items() : 0;
}

// The handle is ignored: even one that names nothing gets the constant.
std::int32_t GameEngine::config_engine_heat_sinks(std::uint32_t) {
    return kEngineHeatSinks;
}

// Part -1 goes through the same path as a single part, so both calls share one calculation and one
// fallback of 0.
float GameEngine::config_mass(std::uint32_t config) {
    return config_mass_part(config, -1);
}

float GameEngine::config_mass_part(std::uint32_t config, std::int32_t part) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? static_cast<float>(c->mass(part)) : 0.0f;
}

std::int32_t GameEngine::config_weapon_count(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->weapon_count() : 0;
}

std::int32_t GameEngine::config_equipment_count(std::uint32_t config, std::int32_t kind, std::int32_t tech) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->equipment_count(kind, tech) : 0;
}

// Location -1 selects the total and 0 to 8 one entry of the free array, so 8 reads free[8] and 9
// gives 0. The range check has to come before the indexing. A result of 0 can also mean a location
// with nothing free.
std::int32_t GameEngine::config_free_spaces_at(std::uint32_t config, std::int32_t location) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    if (c == nullptr || location < -1 || location > 8) return 0;
    return location == -1 ? c->free_total : c->free[location];
}

float GameEngine::config_armor_tons(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->armor_tons : 0.0f;
}

std::int32_t GameEngine::config_armor_tech(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->armor_tech : 0;
}

std::uint8_t GameEngine::config_ferro(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->ferro : 0;
}

std::int32_t GameEngine::config_armor_at(std::uint32_t config, std::int32_t place) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr && place >= 0 && place < kArmorPlaces ? c->armor[place] : 0;
}

// The points are stored unclamped, and armor_tons isn't adjusted to match.
void GameEngine::set_config_armor_at(std::uint32_t config, std::int32_t place, std::int32_t points) {
    MechConfig* c = object_for_handle<MechConfig>(config);
    if (c != nullptr && place >= 0 && place < kArmorPlaces) c->armor[place] = points;
}

void GameEngine::config_distribute_armor(std::uint32_t config) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->distribute_armor();
}

// Takes the item by handle, so both handles must resolve before anything is changed.
void GameEngine::config_remove_item(std::uint32_t config, std::uint32_t item, std::int32_t count) {
    MechConfig* c = object_for_handle<MechConfig>(config);
    ConfigItem* it = object_for_handle<ConfigItem>(item);
    if (c == nullptr || it == nullptr) return;
    // The item is looked for among the configuration's own before it is touched.
    for (const auto& own : c->items) {
        // The match is by address, not by kind or type: an equal item that belongs to another
        // configuration is not found, and the call then does nothing.
        if (own.get() != it) continue;
        // The handle is dropped only when remove_count returns true; otherwise the item keeps its
        // handle and callers can go on using it.
        if (c->remove_count(it, count)) drop_handle(it);
        // Leaving at once matters: if remove_count erased an entry from items, stepping this loop
        // further would use an invalid iterator.
        return;
    }
}

std::int32_t GameEngine::config_engine(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->engine_index : 0;
}

// The index is stored without a range check, and no other field follows it.
void GameEngine::set_config_engine(std::uint32_t config, std::int32_t engine_index) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->engine_index = engine_index;
}

void GameEngine::set_config_xl(std::uint32_t config, bool on) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->xl = on ? 1 : 0;
}

void GameEngine::set_config_endo(std::uint32_t config, bool on) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->endo_steel = on ? 1 : 0;
}

std::int32_t GameEngine::config_heat_sinks(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->heat_sinks : 0;
}

std::uint8_t GameEngine::config_double_heat_sinks(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->double_sinks : 0;
}

// An unknown store answers 0, the same as a limited one.
std::uint8_t GameEngine::store_unlimited(std::uint32_t store) {
    const Store* s = object_for_handle<Store>(store);
    return s != nullptr && s->unlimited ? 1 : 0;
}

// Counts below 1 are refused, so this can't be used to take items out.
void GameEngine::store_add(std::uint32_t store, std::int32_t kind, std::int32_t type, std::int32_t count) {
    Store* s = object_for_handle<Store>(store);
    if (s == nullptr || count < 1) return;
    // A temporary item serves as the pattern. It is freed when this method returns, so the store
    // must not hold on to the pointer it is given. A kind for which make_item returns null adds
    // nothing.
    std::unique_ptr<ConfigItem> probe = make_item(kind);
    if (probe == nullptr) return;
    // The type has to be set before add_copy, which gets the item as it stands at that moment.
    probe->set_type(type);
    (void)s->add_copy(probe.get(), count);
}

// The store and the wanted configuration are required, but the mech is optional.
bool GameEngine::store_can_build(std::uint32_t store, std::int32_t chassis, std::uint32_t mech,
                                 std::uint32_t config) {
    const Store* s = object_for_handle<Store>(store);
    const MechConfig* wanted = object_for_handle<MechConfig>(config);
    if (s == nullptr || wanted == nullptr) return false;
    const MechSlot* slot = object_for_handle<MechSlot>(mech);
    // With no mech, or a slot without a configuration, present is null and the check still runs.
    // Otherwise it points into the mech's own item list, which is lent for this call and not
    // copied.
    const ItemList* present = slot != nullptr && slot->config != nullptr ? &slot->config->items : nullptr;
    return s->has_items(chassis, present, &wanted->items);
}

}  // namespace korv3
