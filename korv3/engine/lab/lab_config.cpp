// The mech lab's accessors on mech records and configurations by handle: each
// resolves its handle and answers the record's or the configuration's value;
// a handle that names nothing gives the neutral answer.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "korv3/engine/base/game_engine.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/pilot/game.h"

namespace korv3 {

namespace {

// Bounds the armour place index for both the getter and the setter, so valid places run from 0 to
// 10 and a place of 11 is refused.
constexpr std::int32_t kArmorPlaces = 11;
constexpr std::int32_t kEngineHeatSinks = 10;

}  // namespace

std::int32_t GameEngine::mech_chassis(std::uint32_t mech) {
    const MechSlot* slot = object_for_handle<MechSlot>(mech);
    return slot != nullptr ? slot->mech : -1;
}

// Only the number is replaced; the slot's configuration stays as it is. set_mech_config compares a
// new configuration's chassis with this value, so the number has to be set before a configuration
// for the new chassis is assigned.
void GameEngine::set_mech_chassis(std::uint32_t mech, std::int32_t chassis) {
    if (MechSlot* slot = object_for_handle<MechSlot>(mech)) slot->mech = chassis;
}

// The handle names the configuration object the slot owns, not a copy, so edits made through it
// change the mech itself. set_mech_config puts a new object in the slot and drops the old handles,
// so callers must ask again after it. Zero stands both for an unknown mech and for a slot without
// a configuration.
std::uint32_t GameEngine::mech_config(std::uint32_t mech) {
    MechSlot* slot = object_for_handle<MechSlot>(mech);
    return slot != nullptr && slot->config != nullptr ? handle_for(slot->config.get()) : 0;
}

// The result of game_mech needs no check here, since mech_config answers 0 for a handle that
// resolves to nothing.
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

// The mark is kept apart from the edits: set_config_name and set_config_engine, for instance,
// write their own field and leave it alone, so a caller that wants an edit to count as a change
// sets it here.
void GameEngine::set_config_changed(std::uint32_t config, bool flag) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->changed = flag ? 1 : 0;
}

std::string GameEngine::config_name(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->name : std::string();
}

void GameEngine::set_config_name(std::uint32_t config, const char* name) {
    // A null name is stored as an empty one, because assigning a null pointer to a std::string is
    // undefined.
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->name = name != nullptr ? name : "";
}

void GameEngine::config_update(std::uint32_t config) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->update_spaces();
}

// Reads one of the configuration's marks by number. Key 31 gives the same value as config_changed
// and key 52 the same as config_ferro. An unknown key answers 0, which a caller can't tell from a
// mark that is off.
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

// The handle is ignored, so the answer is 10 whatever is passed, even for a handle that names no
// configuration.
std::int32_t GameEngine::config_engine_heat_sinks(std::uint32_t) {
    return kEngineHeatSinks;
}

float GameEngine::config_mass(std::uint32_t config) {
    // Part -1 is what asks MechConfig::mass for the mass of the whole configuration.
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

std::int32_t GameEngine::config_free_spaces_at(std::uint32_t config, std::int32_t location) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    // Location -1 is let through because it selects the total on the next line; 0 to 8 index the
    // per-location array. So 8 reads free[8], while 9 and -2 answer 0 without touching the array.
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

// A place outside 0 to 10 is ignored without notice. The points are stored as given, with no upper
// or lower limit applied, and armor_tons is not adjusted here.
void GameEngine::set_config_armor_at(std::uint32_t config, std::int32_t place, std::int32_t points) {
    MechConfig* c = object_for_handle<MechConfig>(config);
    if (c != nullptr && place >= 0 && place < kArmorPlaces) c->armor[place] = points;
}

void GameEngine::config_distribute_armor(std::uint32_t config) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->distribute_armor();
}

void GameEngine::config_remove_item(std::uint32_t config, std::uint32_t item, std::int32_t count) {
    MechConfig* c = object_for_handle<MechConfig>(config);
    ConfigItem* it = object_for_handle<ConfigItem>(item);
    if (c == nullptr || it == nullptr) return;
    // The item is looked for among the configuration's own before it is touched.
    for (const auto& own : c->items) {
        // Handles are resolved independently of each other, so the item may belong to another
        // configuration or to none of this one's. Comparing addresses against the owned items
        // makes such a call do nothing.
        if (own.get() != it) continue;
        // A true result from remove_count is the signal that the item's handle must go; on false
        // the item keeps its handle. The return that follows matters too: remove_count may have
        // altered the list being walked, so the loop must not take another step.
        if (c->remove_count(it, count)) drop_handle(it);
        return;
    }
}

std::int32_t GameEngine::config_engine(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr ? c->engine_index : 0;
}

// The index is stored as given; the limits that chassis_min_engine and chassis_max_engine report
// are not applied here.
void GameEngine::set_config_engine(std::uint32_t config, std::int32_t engine_index) {
    if (MechConfig* c = object_for_handle<MechConfig>(config)) c->engine_index = engine_index;
}

// Only the mark is written. The space figures are not recomputed here; config_update is the call
// that runs update_spaces.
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

std::uint8_t GameEngine::store_unlimited(std::uint32_t store) {
    const Store* s = object_for_handle<Store>(store);
    return s != nullptr && s->unlimited ? 1 : 0;
}

// Builds a temporary item of the given kind and type to serve as the pattern for add_copy. A count
// below 1, or a kind for which make_item gives nothing, leaves the store untouched.
void GameEngine::store_add(std::uint32_t store, std::int32_t kind, std::int32_t type, std::int32_t count) {
    Store* s = object_for_handle<Store>(store);
    if (s == nullptr || count < 1) return;
    std::unique_ptr<ConfigItem> probe = make_item(kind);
    if (probe == nullptr) return;
    // The type has to be set before add_copy, which is handed the pattern as it stands. The
    // pattern remains owned by this function and is freed on return.
    probe->set_type(type);
    (void)s->add_copy(probe.get(), count);
}

// Asks whether the store can supply the wanted configuration, taking into account the parts
// already on the mech. Only the store and the configuration must resolve.
bool GameEngine::store_can_build(std::uint32_t store, std::int32_t chassis, std::uint32_t mech,
                                 std::uint32_t config) {
    const Store* s = object_for_handle<Store>(store);
    const MechConfig* wanted = object_for_handle<MechConfig>(config);
    if (s == nullptr || wanted == nullptr) return false;
    const MechSlot* slot = object_for_handle<MechSlot>(mech);
    // An unknown mech or an empty slot is passed on as a null list, meaning no parts present, and
    // the store is still asked.
    const ItemList* present = slot != nullptr && slot->config != nullptr ? &slot->config->items : nullptr;
    return s->has_items(chassis, present, &wanted->items);
}

std::int32_t GameEngine::item_location(std::uint32_t item, std::int32_t chassis) {
    const ConfigItem* it = object_for_handle<ConfigItem>(item);
    return it != nullptr ? it->location(chassis) : -1;
}

std::string GameEngine::lab_engine_name(std::uint32_t item) {
    const ConfigItem* it = object_for_handle<ConfigItem>(item);
    if (it == nullptr) return std::string();
    // The rating index is the item's type and the XL mark the variant's first byte.
    return engine_name(it->type(), (it->variant & 0xFF) != 0,
                       [this](std::int32_t id) -> const char* { return message_string(id); });
}

// The record's first value is its skin number, as for the units and lance slots.
std::int32_t GameEngine::mech_skin(std::uint32_t mech) {
    const MechSlot* slot = object_for_handle<MechSlot>(mech);
    return slot != nullptr ? slot->first : 0;
}

void GameEngine::set_mech_skin(std::uint32_t mech, std::int32_t skin) {
    if (MechSlot* slot = object_for_handle<MechSlot>(mech)) slot->first = skin;
}

// Drops the handles of a configuration's items and then its own. It must run while the
// configuration is still alive, because it walks the item list; afterwards no handle is left
// naming memory about to be freed. Null is accepted, so set_mech_config can call it for an empty
// slot.
void GameEngine::forget_config(const MechConfig* config) {
    if (config == nullptr) return;
    for (const auto& item : config->items) drop_handle(item.get());
    drop_handle(config);
}

// Gives the mech its own copy of a configuration, or empties the slot when the handle is 0. The
// caller's configuration keeps its owner. With a store, the old parts go back first and the copy
// is then made through the store; without one it is a plain copy.
void GameEngine::set_mech_config(std::uint32_t mech, std::uint32_t config, std::uint32_t store) {
    MechSlot* slot = object_for_handle<MechSlot>(mech);
    if (slot == nullptr) return;
    const MechConfig* wanted = nullptr;
    if (config != 0) {
        wanted = object_for_handle<MechConfig>(config);
        // A non-zero handle that resolves to nothing, or a configuration for another chassis, ends
        // the call before the store or the slot has been touched. Only a literal 0 means empty the
        // slot.
        if (wanted == nullptr || wanted->chassis != slot->mech) return;
    }
    Store* s = object_for_handle<Store>(store);
    // The return comes before the copy, so config_copy_store sees the old parts back in stock:
    // with none on the shelf and two on the mech, two are there when the new configuration is
    // made. An unlimited store gets nothing back.
    if (s != nullptr && !s->unlimited && slot->config != nullptr) {
        for (const auto& item : slot->config->items) (void)s->add_copy(item.get(), item->count);
    }
    // The copy is made before the old configuration goes: it may be the one given.
    std::unique_ptr<MechConfig> copy;
    if (wanted != nullptr) {
        // The copy keeps the source's name. The korv3:: prefix on the plain copy is needed because
        // the member function config_copy hides the free function of that name.
        copy = s != nullptr ? config_copy_store(wanted->name.c_str(), *wanted, s, true)
                            : korv3::config_copy(wanted->name.c_str(), *wanted);
    }
    // Handles go while the old configuration still exists; the assignment after this destroys it.
    // If the given configuration was the slot's own, its handle is dead from here on and
    // mech_config must be asked for the new one.
    forget_config(slot->config.get());
    slot->config = std::move(copy);
}

void GameEngine::clear_mech_config(std::uint32_t mech, std::uint32_t store) {
    // Handle 0 skips the chassis comparison and the copy, so what remains is returning the parts
    // to a limited store and emptying the slot.
    set_mech_config(mech, 0, store);
}

// Here chassis is the chassis number; the chassis_ functions that follow take the handle returned
// by this one.
std::uint32_t GameEngine::chassis_record(std::int32_t chassis) {
    MechDefinition* definition = mech_definition(chassis);
    return definition != nullptr ? handle_for(definition) : 0;
}

std::int32_t GameEngine::chassis_min_engine(std::uint32_t chassis) {
    const MechDefinition* d = object_for_handle<MechDefinition>(chassis);
    return d != nullptr ? d->engine_min : -1;
}

std::int32_t GameEngine::chassis_max_engine(std::uint32_t chassis) {
    const MechDefinition* d = object_for_handle<MechDefinition>(chassis);
    return d != nullptr ? d->engine_max : -1;
}

std::vector<GameEngine::ChassisMount> GameEngine::chassis_mounts(std::uint32_t chassis) {
    std::vector<ChassisMount> out;
    const MechDefinition* d = object_for_handle<MechDefinition>(chassis);
    if (d == nullptr) return out;
    // Each firepoint yields one entry, empty ones included, so an index into the result is also
    // the index of the firepoint.
    for (const Firepoint& fp : d->firepoints) {
        // A mount without a part is empty.
        out.push_back(fp.part < 0 ? ChassisMount{} : ChassisMount{fp.part, fp.radius});
    }
    return out;
}

void GameEngine::chassis_skins(std::uint32_t chassis, std::vector<SkinRow>& out) {
    // Cleared before anything is looked up, so a caller reusing the vector gets no rows left from
    // an earlier chassis.
    out.clear();
    MechDefinition* d = object_for_handle<MechDefinition>(chassis);
    const SkinTable* table = definition_skins(d);
    if (table == nullptr) return;
    for (SkinEntry* skin : table->skins) {
        // Null entries are left out, so row numbers can differ from table positions: with the
        // second of three entries null, the third becomes row 1. Callers should identify a skin by
        // the handle in its row.
        if (skin == nullptr) continue;
        out.push_back(SkinRow{handle_for(skin), !skin->name.empty(), skin->name});
    }
}

std::uint32_t GameEngine::chassis_config_list(std::uint32_t chassis) {
    const MechDefinition* d = object_for_handle<MechDefinition>(chassis);
    return d != nullptr && d->configs != nullptr ? handle_for(d->configs.get()) : 0;
}

std::vector<std::uint32_t> GameEngine::config_list_members(std::uint32_t list) {
    std::vector<std::uint32_t> out;
    const ChassisConfigs* l = object_for_handle<ChassisConfigs>(list);
    if (l == nullptr) return out;
    // The handles come in list order and name the list's own configurations, which stay owned by
    // the list.
    for (const auto& c : l->configs) out.push_back(handle_for(c.get()));
    return out;
}

std::uint32_t GameEngine::config_list_find(std::uint32_t list, const char* name) {
    const ChassisConfigs* l = object_for_handle<ChassisConfigs>(list);
    if (l == nullptr) return 0;
    MechConfig* found = chassis_configs_find(*l, name);
    return found != nullptr ? handle_for(found) : 0;
}

void GameEngine::config_list_add(std::uint32_t list, std::uint32_t config) {
    ChassisConfigs* l = object_for_handle<ChassisConfigs>(list);
    const MechConfig* c = object_for_handle<MechConfig>(config);
    if (l == nullptr || c == nullptr) return;
    // Differs from the old game: only a configuration the engine holds loose
    // joins a list, so no configuration is ever held (and freed) twice.
    const auto own = std::find_if(loose_configs_.begin(), loose_configs_.end(),
                                  [c](const std::unique_ptr<MechConfig>& p) { return p.get() == c; });
    // A configuration already in a list or fitted to a mech is not among the loose ones, so the
    // call leaves everything as it was.
    if (own == loose_configs_.end()) return;
    // Ownership moves before the erase; erasing first would free the configuration. The object
    // itself stays at the same address, so pointers to it remain good.
    l->configs.push_back(std::move(*own));
    loose_configs_.erase(own);
    l->changed = true;
}

// Takes a configuration out of the list without destroying it. It becomes loose, so it can
// afterwards be passed to config_list_add or config_delete.
void GameEngine::config_list_remove(std::uint32_t list, std::uint32_t config) {
    ChassisConfigs* l = object_for_handle<ChassisConfigs>(list);
    MechConfig* c = object_for_handle<MechConfig>(config);
    if (l == nullptr || c == nullptr) return;
    // Membership is checked first, so chassis_configs_remove is only asked for a configuration
    // this list really holds.
    const bool held = std::any_of(l->configs.begin(), l->configs.end(),
                                  [c](const std::unique_ptr<MechConfig>& p) { return p.get() == c; });
    std::unique_ptr<MechConfig> taken;
    if (held && chassis_configs_remove(*l, c, &taken) && taken != nullptr)
        loose_configs_.push_back(std::move(taken));
}

bool GameEngine::config_list_save(std::uint32_t list) {
    const ChassisConfigs* l = object_for_handle<ChassisConfigs>(list);
    return l != nullptr && chassis_configs_save(*l);
}

// The new configuration is held in loose_configs_ and belongs to no list or mech. It stays there
// until config_list_add moves it into a list or config_delete destroys it.
std::uint32_t GameEngine::config_copy(const char* name, std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    if (c == nullptr) return 0;
    std::unique_ptr<MechConfig> copy = korv3::config_copy(name, *c);
    if (copy == nullptr) return 0;
    loose_configs_.push_back(std::move(copy));
    // The local pointer is empty after the move, so the address is taken from the element just
    // added.
    return handle_for(loose_configs_.back().get());
}

void GameEngine::config_delete(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    if (c == nullptr) return;
    // Differs from the old game: a configuration that a list or a mech record
    // still holds is not destroyed under it.
    const auto own = std::find_if(loose_configs_.begin(), loose_configs_.end(),
                                  [c](const std::unique_ptr<MechConfig>& p) { return p.get() == c; });
    if (own == loose_configs_.end()) return;
    // This must come before the erase, which frees the configuration: c would then dangle and its
    // item list could no longer be read.
    forget_config(c);
    loose_configs_.erase(own);
}

bool GameEngine::config_export(std::uint32_t config) {
    const MechConfig* c = object_for_handle<MechConfig>(config);
    return c != nullptr && loadout_export(*c);
}

// An imported configuration starts out loose, just like one from config_copy, and answers 0 when
// loadout_import yields nothing. Fitting it with set_mech_config copies it, so the loose original
// remains until it is deleted or added to a list.
std::uint32_t GameEngine::config_import() {
    std::unique_ptr<MechConfig> imported = loadout_import();
    if (imported == nullptr) return 0;
    loose_configs_.push_back(std::move(imported));
    return handle_for(loose_configs_.back().get());
}

}  // namespace korv3
