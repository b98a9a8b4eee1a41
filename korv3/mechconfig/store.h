#pragma once
// The item store every game owns: the chassis, weapons, ammunition, equipment
// and engines the pilot has at hand, each with a count. The campaign draws
// its lance's configurations from it and returns them; salvage and rewards add
// to it; the lab and the other game kinds get a store that holds one of
// everything and never runs out.

#include <cstdint>
#include <memory>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"

namespace korv3 {

class Store {
public:
    explicit Store(int flag = 0) : unlimited(flag != 0) {}

    std::int64_t count() const { return static_cast<std::int64_t>(items.size()); }

    void clear();  // every item goes
    void empty();  // every item goes; the store stays usable
    ConfigItem* find_same(const ConfigItem* item) const;
    ConfigItem* find_base(std::int32_t mech) const;
    // The sum of the counts of the items the same as `item`; 0 for null.
    std::int64_t count_of(const ConfigItem* item) const;
    ConfigItem* add_copy(const ConfigItem* item, std::int32_t n);
    ConfigItem* add_base(std::int32_t mech);
    ConfigItem* add_weapon(std::int32_t weapon, std::int32_t variant);
    ConfigItem* add_engine(std::int32_t type, std::int32_t rating_code);
    ConfigItem* add_ammo(std::int32_t weapon, std::int32_t n);
    ConfigItem* add_equipment(std::int32_t equipment, std::int32_t variant, std::int32_t n);
    // True when the item was taken out because n or more were removed.
    bool remove_count(const ConfigItem* item, std::int32_t n);
    void remove_base(std::int32_t mech);
    void add_all(const Store& other);
    void replace_with(const Store& other);
    // Whether the store (with list a's items) can supply list b.
    bool has_items(std::int32_t mech, const ItemList* a, const ItemList* b) const;
    void fill_all();

    ItemList items;
    bool unlimited;

private:
    ConfigItem* add_one(std::unique_ptr<ConfigItem> probe, bool weapon);
    ConfigItem* add_units(std::unique_ptr<ConfigItem> probe, std::int32_t n);
};

// A copy of the configuration under a new name, cut down to what a limited
// store holds and, with `take`, taken out of it.
std::unique_ptr<MechConfig> config_copy_store(const char* name, const MechConfig& config, Store* store,
                                              bool take);

// The process-wide salvage store, unlimited.
Store& salvage_store();

}  // namespace korv3
