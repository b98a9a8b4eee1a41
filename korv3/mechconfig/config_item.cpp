// Configuration items and item lists.

#include "korv3/mechconfig/config_item.h"

#include <cstring>
#include <limits>

#include "korv3/mechtables/mod_numbers.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {
namespace {

// Shared by all weapon items; while it is null, every WeaponItem answers -1 for its location.
MountLocationLookup g_mounts = nullptr;

// Only -1 stands for the item's own count. Any other n is used as given, so 0 yields a mass of 0
// even for an item with a count.
std::int32_t units(const ConfigItem& item, std::int32_t n) {
    return n == -1 ? item.count : n;
}

}  // namespace

double BaseItem::mass(std::int32_t) const {
    return 0.0;
}
std::int32_t BaseItem::kind() const {
    return 0;
}
std::int32_t BaseItem::spaces() const {
    return 0;
}
std::uint32_t BaseItem::write(std::FILE* file) const {
    mod_refs_note_mech(type_);
    return ConfigItem::write(file);
}
bool BaseItem::read(std::FILE* file) {
    // The type is mapped after the base read and even when that read fails, so a cut record still
    // goes through map_mech_index before false is returned.
    const bool ok = ConfigItem::read(file);
    set_type(map_mech_index(type_));
    return ok;
}

// Overrides the base default of 0, so a fresh weapon does not name index 0 before set_type or read
// gives it a type.
WeaponItem::WeaponItem() {
    type_ = -1;
}
double WeaponItem::mass(std::int32_t n) const {
    return units(*this, n) * static_cast<double>(weapon_weight(type_, variant));
}
std::int32_t WeaponItem::location(std::int32_t chassis) const {
    return g_mounts && location_index >= 0 ? g_mounts(chassis, location_index) : -1;
}
std::int32_t WeaponItem::kind() const {
    return 1;
}
std::int32_t WeaponItem::spaces() const {
    return weapon_slots(type_, variant);
}
std::uint32_t WeaponItem::write(std::FILE* file) const {
    mod_refs_note_weapon(type_);
    return ConfigItem::write(file) + write_i32(file, variant);
}
bool WeaponItem::read(std::FILE* file) {
    const bool ok = ConfigItem::read(file);
    set_type(map_weapon_index(type_));
    // The variant is read only if the base fields were whole; otherwise it keeps its earlier
    // value.
    return ok && read_i32(file, variant);
}

AmmoItem::AmmoItem() {
    type_ = -1;
}
double AmmoItem::mass(std::int32_t n) const {
    return units(*this, n) * static_cast<double>(ammo_weight(type_));
}
std::int32_t AmmoItem::kind() const {
    return 2;
}
std::int32_t AmmoItem::spaces() const {
    return 1;
}
std::uint32_t AmmoItem::write(std::FILE* file) const {
    mod_refs_note_weapon(type_);
    return ConfigItem::write(file);
}
bool AmmoItem::read(std::FILE* file) {
    const bool ok = ConfigItem::read(file);
    set_type(map_weapon_index(type_));
    return ok;
}

double EquipmentItem::mass(std::int32_t n) const {
    return units(*this, n) * static_cast<double>(equipment_weight(type_, variant));
}
std::int32_t EquipmentItem::kind() const {
    return 3;
}
std::int32_t EquipmentItem::spaces() const {
    // Type 2 carries its spaces in the group word instead of taking them from the table, so group
    // must travel with every copy of the item.
    return type_ == 2 ? group : equipment_slots(type_, variant);
}
std::uint32_t EquipmentItem::write(std::FILE* file) const {
    return ConfigItem::write(file) + write_i32(file, variant);
}
bool EquipmentItem::read(std::FILE* file) {
    const bool ok = ConfigItem::read(file) && read_i32(file, variant);
    // Type 1 takes variant 3 whatever the file holds, so same_as matches it with any other item of
    // type 1.
    if (type_ == 1) variant = 3;
    return ok;
}

double EngineItem::mass(std::int32_t n) const {
    // Keeps the table index within 0..79: type -1 weighs as entry 0 and type 85 as entry 79. The
    // stored type itself is not changed.
    const std::int32_t index = type_ < 0 ? 0 : type_ > 79 ? 79 : type_;
    return units(*this, n) *
           static_cast<double>(engine_weight(static_cast<std::uint32_t>(index), (variant & 0xFF) != 0));
}
std::int32_t EngineItem::kind() const {
    return 4;
}
std::int32_t EngineItem::spaces() const {
    return 0;
}
std::uint32_t EngineItem::write(std::FILE* file) const {
    // Only the low byte of the variant is kept, the same byte that mass tests for XL; a variant of
    // 0x100 would be written as 0.
    return ConfigItem::write(file) + write_u8(file, static_cast<std::uint8_t>(variant & 0xFF));
}
bool EngineItem::read(std::FILE* file) {
    std::uint8_t byte = 0;
    const bool ok = ConfigItem::read(file) && read_u8(file, byte);
    if (ok) variant = byte;
    return ok;
}

// Differs from the old game: counts are raised in explicit 32-bit unsigned
// arithmetic (2147483647 + 1 wraps and reads as 0, as the game shows it)
// instead of a signed overflow.
std::int32_t raised_count(std::int32_t count, std::int32_t n) {
    const auto sum =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(n));
    // Removing more than there is gives 0, not a negative count: 5 raised by -7 sums to -2 and
    // returns 0.
    return sum < 1 ? 0 : sum;
}

bool read_i32(std::FILE* file, std::int32_t& out) {
    unsigned char b[4];
    if (!file || std::fread(b, 1, 4, file) != 4) return false;
    // Built from single bytes, so the host's byte order does not matter: 2C 01 00 00 reads as 300.
    // The casts come before the shifts because a top byte of 0x80 or more would not fit a signed
    // int shifted by 24. On a short read, out is left untouched.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 |
                                    static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool read_u8(std::FILE* file, std::uint8_t& out) {
    unsigned char b;
    if (!file || std::fread(&b, 1, 1, file) != 1) return false;
    out = b;
    return true;
}

std::uint32_t write_i32(std::FILE* file, std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    // Returns the bytes actually written, 0 for a null file, so a failed write shows only as a
    // smaller total.
    return file ? static_cast<std::uint32_t>(std::fwrite(b, 1, 4, file)) : 0;
}

std::uint32_t write_u8(std::FILE* file, std::uint8_t value) {
    return file ? static_cast<std::uint32_t>(std::fwrite(&value, 1, 1, file)) : 0;
}

std::int32_t ConfigItem::location(std::int32_t) const {
    return location_index;
}

void ConfigItem::set_type(std::int32_t type) {
    type_ = type;
}

std::int32_t ConfigItem::type() const {
    return type_;
}

std::uint32_t ConfigItem::write(std::FILE* file) const {
    return write_i32(file, kind()) + write_i32(file, count) + write_i32(file, type_) +
           write_i32(file, location_index) + write_i32(file, group);
}

bool ConfigItem::read(std::FILE* file) {
    // If the count or the type cannot be read, the type becomes 2147483647 instead of keeping its
    // initial value. The kind word is not read here, since read_item_list needs it first to choose
    // the class.
    std::int32_t type = std::numeric_limits<std::int32_t>::max();
    const bool ok = read_i32(file, count) && read_i32(file, type);
    type_ = type;
    return ok && read_i32(file, location_index) && read_i32(file, group);
}

bool ConfigItem::same_as(const ConfigItem& other) const {
    if (kind() == 3) {
        if (other.kind() != 3 || other.type() != type()) return false;
        // The match does not carry over: variant 1 matches 3 and 3 matches 2, yet 1 does not match
        // 2. Merging can therefore depend on the order of the entries.
        return variant == 3 || other.variant == 3 || variant == other.variant;
    }
    if (kind() != other.kind() || type() != other.type()) return false;
    // Kinds other than 1 ignore the variant here, so an XL engine and a plain one of the same type
    // are alike.
    return kind() != 1 || variant == other.variant;
}

std::unique_ptr<ConfigItem> ConfigItem::copy_with_count(std::int32_t n) const {
    // Built anew rather than copy-constructed, which leaves the location and the unlimited flag at
    // their defaults. The result is used unchecked, so each class's kind() needs a case in
    // make_item.
    std::unique_ptr<ConfigItem> item = make_item(kind());
    item->set_type(type());
    item->variant = variant;
    item->group = group;
    item->count = n;
    return item;
}

// These numbers are also the kind words in item records; each must agree with the kind() of the
// class it makes.
std::unique_ptr<ConfigItem> make_item(std::int32_t kind) {
    switch (kind) {
        case 0:
            return std::make_unique<BaseItem>();
        case 1:
            return std::make_unique<WeaponItem>();
        case 2:
            return std::make_unique<AmmoItem>();
        case 3:
            return std::make_unique<EquipmentItem>();
        case 4:
            return std::make_unique<EngineItem>();
        default:
            return nullptr;
    }
}

ConfigItem* find_item(const ItemList& list, const ConfigItem* item) {
    if (!item) return nullptr;
    // Identity is tried over the whole list first; otherwise an earlier entry that is merely alike
    // would be returned in place of the item itself. The pointer returned stays owned by the list.
    for (const auto& entry : list) {
        if (entry.get() == item) return entry.get();
    }
    for (const auto& entry : list) {
        if (entry->same_as(*item)) return entry.get();
    }
    return nullptr;
}

std::uint32_t write_item_list(const ItemList& list, bool empty, std::FILE* file) {
    if (empty) return write_i32(file, 0);
    // One weapon and one ammunition item make 4 + 24 + 20 = 48 bytes.
    std::uint32_t bytes = write_i32(file, static_cast<std::int32_t>(list.size()));
    for (const auto& item : list) bytes += item->write(file);
    return bytes;
}

// The list is not cleared first, and it stays as it was if the count cannot be read or is 0 or
// negative.
void read_item_list(ItemList& list, std::FILE* file) {
    std::int32_t count = 0;
    if (!read_i32(file, count)) return;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t kind = -1;
        if (!read_i32(file, kind)) return;  // the file has ended
        std::unique_ptr<ConfigItem> item = make_item(kind);
        if (!item) continue;
        // The result is kept in a local because the item is moved into the list before the test; a
        // partly read item is thus still appended, and reading then stops.
        const bool whole = item->read(file);
        list.push_back(std::move(item));
        if (!whole) return;
    }
}

void set_mount_location_lookup(MountLocationLookup lookup) {
    g_mounts = lookup;
}

}  // namespace korv3
