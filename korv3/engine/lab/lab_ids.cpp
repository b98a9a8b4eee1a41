// Game texts by number for the menus, and the lab's items, stores, chassis
// lists and mech records by id.

#include <cstring>
#include <vector>

#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/pilot/game.h"

namespace korv3 {

// Each call takes the next buffer of a ring and moves the index on modulo kMessageStrings, so
// callers get a pointer they must not free and that holds only until the ring comes round to it
// again. Copy the text out if it must last longer.
const char* GameEngine::message_string(std::int32_t text_id) {
    char* out = message_strings_[next_message_string_].data();
    next_message_string_ = (next_message_string_ + 1) % kMessageStrings;
    // The one lookup of the text table; the copy outlives a table replaced later.
    const char* text = text_of_id(text_id);
    // Looks at no more than kMessageStringSize - 1 characters, which leaves room for the
    // terminator; a longer text is cut there.
    const std::size_t n = strnlen(text, kMessageStringSize - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

GameEngine::ItemById GameEngine::item_by_id(std::uint32_t id) {
    // The id is looked up once for each type, so at most the matching pointer is set; an id of
    // some other kind of object leaves both null.
    return ItemById{object_for_handle<ConfigItem>(id), object_for_handle<Store>(id)};
}

bool GameEngine::store_take_chassis(std::uint32_t store, std::int32_t chassis) {
    Store* s = object_for_handle<Store>(store);
    ConfigItem* base = s != nullptr ? s->find_base(chassis) : nullptr;
    // Covers both an id that names no store and a store without this chassis; nothing has been
    // changed by then.
    if (base == nullptr) return false;
    // The last one taken leaves the store, and its id with it.
    if (s->remove_count(base, 1)) drop_handle(base);
    return true;
}

void GameEngine::list_item_numbers(std::uint32_t list, std::vector<std::uint32_t>* out) {
    if (out == nullptr) return;
    out->clear();
    Store* store = item_by_id(list).store;
    if (store == nullptr) return;
    // Ids follow the store's own order, which is what makes find_list_item return the first of
    // several items with the same name.
    for (const auto& item : store->items) out->push_back(item_id_of(item.get()));
}

const char* GameEngine::list_item_text(std::uint32_t item) {
    return lab_item_name(item);
}

std::uint32_t GameEngine::find_list_item(std::uint32_t list, const char* name) {
    // Checked before the list is asked for, and it keeps null away from strcmp.
    if (name == nullptr) return 0;
    std::vector<std::uint32_t> items;
    list_item_numbers(list, &items);
    for (const std::uint32_t item : items) {
        if (item == 0) continue;
        const char* text = list_item_text(item);
        if (text != nullptr && std::strcmp(text, name) == 0) return item;
    }
    return 0;
}

std::int32_t GameEngine::config_remove_base(std::uint32_t store, std::int32_t type) {
    return store_take_chassis(store, type) ? 1 : 0;
}

std::int32_t GameEngine::config_add_base(std::uint32_t store, std::int32_t type) {
    Store* s = item_by_id(store).store;
    ConfigItem* item = s != nullptr ? s->add_base(type) : nullptr;
    // The answer is the new item's id, not a yes or no; 0 means that nothing was added.
    return item != nullptr ? static_cast<std::int32_t>(item_id_of(item)) : 0;
}

ChassisConfigs* GameEngine::chassis_stock_configs(std::int32_t chassis) {
    MechDefinition* definition = mech_definition(chassis);
    return definition != nullptr ? definition->configs.get() : nullptr;
}

std::uint32_t GameEngine::clear_mech_lab_flag(std::uint32_t game, std::int32_t index) {
    const std::uint32_t mech = game_mech(game, index);
    // An index without a record gives no slot, so no flag is touched and the caller gets back the
    // id as game_mech answered it.
    if (MechSlot* slot = object_for_handle<MechSlot>(mech)) slot->lab_flag = 0;
    return mech;
}

}  // namespace korv3
