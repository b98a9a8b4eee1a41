// The item store.

#include "korv3/mechconfig/store.h"

#include <algorithm>

#include "korv3/mechtables/mech_tables.h"

namespace korv3 {
namespace {

// Keeps a stock of items and decides whether a configuration can be fitted out from it. Adding
// builds a temporary item, looks for its match and either raises that entry's count or keeps the
// new item as an entry; removing lowers the count and erases the entry when nothing is left.
// Entries marked unlimited are never reduced, and a store marked unlimited passes every
// availability check. config_copy_store joins this to configurations by copying one, cutting it to
// what the store holds and, if asked, taking the items out.
std::unique_ptr<ConfigItem> probe(std::int32_t kind, std::int32_t type, std::int32_t variant) {
    std::unique_ptr<ConfigItem> item = make_item(kind);
    item->set_type(type);
    item->variant = variant;
    return item;
}

// Adds up all matching entries, not just the first, in 64 bits so that several large counts cannot
// overflow.
std::int64_t count_in(const ItemList& list, const ConfigItem& item) {
    std::int64_t total = 0;
    for (const auto& e : list) {
        if (e->same_as(item)) total += e->count;
    }
    return total;
}

}  // namespace

// Also asks the list to give back its memory, while empty keeps the capacity for refilling.
// Neither resets the unlimited flag.
void Store::clear() {
    items.clear();
    items.shrink_to_fit();
}

void Store::empty() {
    items.clear();
}

ConfigItem* Store::find_same(const ConfigItem* item) const {
    return find_item(items, item);
}

ConfigItem* Store::find_base(std::int32_t mech) const {
    BaseItem base;
    base.set_type(mech);
    return find_item(items, &base);
}

std::int64_t Store::count_of(const ConfigItem* item) const {
    return item ? count_in(items, *item) : 0;
}

// A match has its location reset, to 0 for a weapon and -1 for the rest, since stocked units have
// no place on a mech. A new entry never starts below 0 units, and a kind that make_item cannot
// build gives null.
ConfigItem* Store::add_copy(const ConfigItem* item, std::int32_t n) {
    if (!item) return nullptr;
    if (ConfigItem* found = find_same(item)) {
        found->count = raised_count(found->count, n);
        found->location_index = found->kind() == 1 ? 0 : -1;
        return found;
    }
    std::unique_ptr<ConfigItem> made = make_item(item->kind());
    if (!made) return nullptr;
    made->set_type(item->type());
    const std::int32_t kind = item->kind();
    if (kind == 1 || kind == 3 || kind == 4) made->variant = item->variant;
    made->count = std::max(n, 0);
    made->group = item->group;
    items.push_back(std::move(made));
    return items.back().get();
}

// Takes ownership of the probe. On a match the probe is destroyed and the existing entry returned;
// otherwise the probe itself becomes the entry.
ConfigItem* Store::add_one(std::unique_ptr<ConfigItem> probe_item, bool weapon) {
    if (ConfigItem* found = find_same(probe_item.get())) {
        found->count = raised_count(found->count, 1);
        if (weapon) found->location_index = -1;
        return found;
    }
    probe_item->count = 1;
    items.push_back(std::move(probe_item));
    return items.back().get();
}

// Works like add_one for n units, but leaves the location of a matched entry alone.
ConfigItem* Store::add_units(std::unique_ptr<ConfigItem> probe_item, std::int32_t n) {
    if (ConfigItem* found = find_same(probe_item.get())) {
        found->count = raised_count(found->count, n);
        return found;
    }
    probe_item->count = n;
    items.push_back(std::move(probe_item));
    return items.back().get();
}

// Index -1 and kStockMechs are refused with null, so callers must check the result.
ConfigItem* Store::add_base(std::int32_t mech) {
    if (mech == -1 || mech == kStockMechs) return nullptr;
    return add_one(probe(0, mech, 0), false);
}

ConfigItem* Store::add_weapon(std::int32_t weapon, std::int32_t variant) {
    return add_one(probe(1, weapon, variant), true);
}

ConfigItem* Store::add_engine(std::int32_t type, std::int32_t rating_code) {
    return add_one(probe(4, type, rating_code), false);
}

ConfigItem* Store::add_ammo(std::int32_t weapon, std::int32_t n) {
    return add_units(probe(2, weapon, 0), n);
}

// Equipment 1 is always filed under variant 3, so units of any variant end up in one entry;
// fill_all files it the same way.
ConfigItem* Store::add_equipment(std::int32_t equipment, std::int32_t variant, std::int32_t n) {
    return add_units(probe(3, equipment, equipment == 1 ? 3 : variant), n);
}

// Asking for more than is there takes the whole entry: with 5 units, removing 3 leaves 2 and gives
// false, while removing 5 or 8 erases it and gives true. If item is the stored entry itself, it is
// gone after a true result.
bool Store::remove_count(const ConfigItem* item, std::int32_t n) {
    if (!item || n <= 0) return false;
    ConfigItem* found = find_same(item);
    if (!found || found->unlimited) return false;
    if (found->count > n) {
        found->count -= n;
        return false;
    }
    std::erase_if(items, [found](const std::unique_ptr<ConfigItem>& e) { return e.get() == found; });
    return true;
}

void Store::remove_base(std::int32_t mech) {
    BaseItem base;
    base.set_type(mech);
    remove_count(&base, 1);
}

void Store::add_all(const Store& other) {
    // Adding a store to itself goes by index up to the starting size, because add_copy may grow
    // the list and invalidate the iterators of a range loop.
    if (&other == this) {
        for (std::size_t i = 0, n = items.size(); i < n; ++i) add_copy(items[i].get(), items[i]->count);
        return;
    }
    for (const auto& item : other.items) add_copy(item.get(), item->count);
}

void Store::replace_with(const Store& other) {
    // Without this test, emptying the store would destroy the very items to be copied.
    if (&other == this) return;
    empty();
    add_all(other);
}

// Tells whether the store, together with the items in a, covers the list b: with one unit in the
// store and one in a, an entry of two passes. A mech of -1 skips the test for its base item.
bool Store::has_items(std::int32_t mech, const ItemList* a, const ItemList* b) const {
    if (!b || a == b || unlimited) return true;
    if (mech != -1 && !find_base(mech)) return false;
    for (const auto& item : *b) {
        std::int64_t have = count_of(item.get());
        if (a) have += count_in(*a, *item);
        if (have < item->count) return false;
    }
    return true;
}

void Store::fill_all() {
    empty();
    unlimited = true;
    // Every mech, up to three items a weapon and two an equipment: set aside
    // once (each pilot's games fill a store of their own when it is read).
    items.reserve(static_cast<std::size_t>(std::max(0, mech_count())) +
                  3 * static_cast<std::size_t>(std::max(0, weapon_count())) + 2 * kEquipmentCount);
    // The count is 1 only so that the entry is not empty; the unlimited flag is what keeps
    // remove_count from using it up.
    auto put = [this](std::int32_t kind, std::int32_t type, std::int32_t variant) {
        std::unique_ptr<ConfigItem> item = probe(kind, type, variant);
        item->count = 1;
        item->unlimited = true;
        items.push_back(std::move(item));
    };
    for (std::int32_t m = 0; m < mech_count(); ++m) {
        if (m != 7 && m != kStockMechs) put(0, m, 0);
    }
    for (std::int32_t w = 0; w < weapon_count(); ++w) {
        // A weapon open to both techs gets two entries, one a variant. Its ammunition has a single
        // entry under variant 0, the one add_ammo looks for.
        if (weapon_for_tech(w, 2)) put(1, w, 2);
        if (weapon_for_tech(w, 1)) put(1, w, 1);
        if (weapon_uses_ammo(w)) put(2, w, 0);
    }
    for (std::int32_t e = 0; e < kEquipmentCount; ++e) {
        if (e == 1) {
            put(3, 1, 3);
            continue;
        }
        if (equipment_for_tech(e, 2)) put(3, e, 2);
        if (equipment_for_tech(e, 1)) put(3, e, 1);
    }
}

// With no store, or an unlimited one, the result is a plain copy and nothing is taken.
std::unique_ptr<MechConfig> config_copy_store(const char* name, const MechConfig& config, Store* store,
                                              bool take) {
    std::unique_ptr<MechConfig> copy = config_copy(name, config);
    if (!store || store->unlimited) return copy;
    // Differs from the old game: an item's need is the count of all the
    // copy's entries alike (a weapon on two mounts is two entries), not each
    // entry's alone; the old game let two entries of one each pass against a
    // store of one, and the take then gave the copy an item the store never
    // had.
    const auto earlier_alike = [&copy](std::size_t index) {
        // Counts the units in entries before this one that compare equal. With 3 in store and two
        // entries of 2, the second needs 2 + 2 = 4, so the copy is short.
        std::int64_t n = 0;
        for (std::size_t i = 0; i < index; ++i)
            if (copy->items[i]->same_as(*copy->items[index])) n += copy->items[i]->count;
        return n;
    };
    bool short_of_some = false;
    for (std::size_t i = 0; i < copy->items.size() && !short_of_some; ++i)
        short_of_some = store->count_of(copy->items[i].get()) < earlier_alike(i) + copy->items[i]->count;
    if (short_of_some) {
        // Each entry is cut to what the store has left of it after the entries
        // alike before it.
        for (std::size_t i = 0; i < copy->items.size(); ++i) {
            ConfigItem& item = *copy->items[i];
            // Going in list order matters, because the entries before this one have already been
            // cut. In the same example the first keeps 2 and the second is left with 3 - 2 = 1.
            const std::int64_t have = store->count_of(&item) - earlier_alike(i);
            if (have < item.count) item.count = static_cast<std::int32_t>(std::max<std::int64_t>(have, 0));
        }
        // Waits until the loop is done, since erasing inside it would shift the indexes that
        // earlier_alike uses.
        std::erase_if(copy->items, [](const std::unique_ptr<ConfigItem>& e) { return e->count == 0; });
        copy->changed = 1;
        // Cut heat sinks are gone from the list by now, so the number is counted again from those
        // left.
        copy->heat_sinks = 10 + copy->heat_sink_items();
        copy->heat_sink_tech = config.heat_sink_tech;
        copy->double_sinks = config.double_sinks;
    }
    // Every count now fits what the store holds, so the copy gets no unit the store did not have.
    if (take) {
        for (const auto& item : copy->items) store->remove_count(item.get(), item->count);
    }
    return copy;
}

// One store shared by all callers, built on the first call and kept until the program ends.
Store& salvage_store() {
    static Store store(1);
    return store;
}

}  // namespace korv3
