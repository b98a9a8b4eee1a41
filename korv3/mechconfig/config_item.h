#pragma once
// Configuration items: one entry of a mech configuration or of a game's item
// store: a chassis, a weapon, ammunition, a piece of equipment or an engine,
// with a count. Each kind answers its mass, critical spaces and location,
// writes and reads its binary record, and the item list record holds a count
// and the records in order.
//
// Item record (little-endian): kind, count, type, location, group word (four
// bytes each), then the variant: four bytes for weapons and equipment, one
// byte for engines. Base and ammunition records are 20 bytes, weapon and
// equipment records 24, engine records 21.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace korv3 {

class ConfigItem {
public:
    ConfigItem() = default;
    ConfigItem(const ConfigItem&) = default;
    ConfigItem& operator=(const ConfigItem&) = default;
    // Forgets the item's store id, so that no id names a freed item.
    virtual ~ConfigItem();

    // The mass in tons of `n` units (-1: the item's own count).
    virtual double mass(std::int32_t n = -1) const = 0;
    // Where the item sits on the chassis: its location field; a weapon answers
    // the body location of the chassis mount its field names.
    virtual std::int32_t location(std::int32_t chassis) const;
    virtual std::int32_t kind() const = 0;
    virtual void set_type(std::int32_t type);
    virtual std::int32_t type() const;
    // The critical spaces one item takes.
    virtual std::int32_t spaces() const = 0;
    // Writes the record, its kind first; the number of bytes written.
    virtual std::uint32_t write(std::FILE* file) const;
    // Reads the record after its kind word; false when the file ended early
    // (the fields not reached keep their values).
    virtual bool read(std::FILE* file);

    // Alike for merging counts: equipment of one type whose variants match (3
    // matches every variant); else the same kind and type, and for weapons the
    // same variant.
    bool same_as(const ConfigItem& other) const;
    // A new item of the same kind, type, variant and group word, with count
    // `n`, location -1 and the unlimited flag clear.
    std::unique_ptr<ConfigItem> copy_with_count(std::int32_t n) const;

    std::int32_t count = 0;
    // Kept with the item and copied with it: a weapon's group (-1 none), the
    // critical spaces of ferro-fibrous armour, else 0. The item store calls it
    // the item's extra value.
    std::int32_t group = 0;
    // A body location (1-8), or for a weapon the index of its chassis mount;
    // -1 when not placed.
    std::int32_t location_index = -1;
    // An item store's item that is never used up; not part of the record.
    bool unlimited = false;
    // Weapons: the tech side of the weapon's numbers (1 or 2); equipment: its
    // tech side, 3 for either; engines: the XL mark in the first byte.
    std::int32_t variant = 0;

protected:
    std::int32_t type_ = 0;
};

// The numbers by which the ported game code names store items: 0 for no
// item; an item keeps its id while it lives; a new item gets 0x5F000000 + 16 x
// the number of ids given so far. Ids are never given twice.
std::uint32_t store_item_id(ConfigItem* item);
// The live item of an id, or null.
ConfigItem* store_item_by_id(std::uint32_t id);

class MechConfig;

// A new item of a kind (0-4) with the kind's initial type and variant; null
// for another kind.
std::unique_ptr<ConfigItem> make_item(std::int32_t kind);

// Kind 0: a chassis; the type is its mech index.
class BaseItem : public ConfigItem {
public:
    double mass(std::int32_t n = -1) const override;
    std::int32_t kind() const override;
    std::int32_t spaces() const override;
    std::uint32_t write(std::FILE* file) const override;
    bool read(std::FILE* file) override;
};

// Kind 1: a weapon index with the tech side of its numbers as the variant.
class WeaponItem : public ConfigItem {
public:
    WeaponItem();
    double mass(std::int32_t n = -1) const override;
    std::int32_t location(std::int32_t chassis) const override;
    std::int32_t kind() const override;
    std::int32_t spaces() const override;
    std::uint32_t write(std::FILE* file) const override;
    bool read(std::FILE* file) override;
};

// Kind 2: the weapon index whose ammunition it is.
class AmmoItem : public ConfigItem {
public:
    AmmoItem();
    double mass(std::int32_t n = -1) const override;
    std::int32_t kind() const override;
    std::int32_t spaces() const override;
    std::uint32_t write(std::FILE* file) const override;
    bool read(std::FILE* file) override;
};

// Kind 3: an equipment index with its tech side.
class EquipmentItem : public ConfigItem {
public:
    double mass(std::int32_t n = -1) const override;
    std::int32_t kind() const override;
    std::int32_t spaces() const override;
    std::uint32_t write(std::FILE* file) const override;
    bool read(std::FILE* file) override;
};

// Kind 4: an engine table index; the first byte of the variant marks XL.
class EngineItem : public ConfigItem {
public:
    double mass(std::int32_t n = -1) const override;
    std::int32_t kind() const override;
    std::int32_t spaces() const override;
    std::uint32_t write(std::FILE* file) const override;
    bool read(std::FILE* file) override;
};

using ItemList = std::vector<std::unique_ptr<ConfigItem>>;

// The list's entry that is that very item, else the first alike, else null.
ConfigItem* find_item(const ItemList& list, const ConfigItem* item);
// The count and each item's record; with `empty` set (an unlimited store)
// only a count of 0. The number of bytes written.
std::uint32_t write_item_list(const ItemList& list, bool empty, std::FILE* file);
// Appends the items of an item list record; a list cut short keeps what was
// read, a kind outside 0-4 is skipped (its kind word counted as an entry).
void read_item_list(ItemList& list, std::FILE* file);

// A chassis's mount table, held by its mech definition: the body location of
// mount `mount` of chassis `chassis`, or -1 (no definition, no such mount, an
// empty one). The mech definitions install it; null empties the slot.
using MountLocationLookup = std::int32_t (*)(std::int32_t chassis, std::int32_t mount);
void set_mount_location_lookup(MountLocationLookup lookup);

// A count raised by n (n may be negative) as the game's 32-bit counts are:
// wrapping, and 0 when the result is below 1.
std::int32_t raised_count(std::int32_t count, std::int32_t n);

// Little-endian field helpers shared by the records of this module.
bool read_i32(std::FILE* file, std::int32_t& out);
bool read_u8(std::FILE* file, std::uint8_t& out);
std::uint32_t write_i32(std::FILE* file, std::int32_t value);
std::uint32_t write_u8(std::FILE* file, std::uint8_t value);

}  // namespace korv3
