// Mech configurations: items, rules, mass, spaces, armour, records, checksum
// and the remote record.

#include "korv3/mechconfig/mech_config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "draxel/qarchive/archive.h"
#include "draxel/qutil/freed_notice.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/mod_numbers.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {
namespace {

// Holds the working logic of a mech configuration: a list of items plus scalar settings such as
// engine, armour tons and heat sinks. The add and remove methods change the list and keep the
// settings derived from it in step, while the free-space counts change only when update_spaces
// runs. Mass and rule checks read both, with the total mass going through mass_parts to the shared
// mass rule. to_remote packs the configuration into words that also feed the checksum, and
// from_remote rebuilds one through the same add methods. write and read share one fixed field
// order and have to change together.
constexpr std::int32_t kSpaces[9] = {0, 12, 12, 12, 6, 6, 6, 12, 12};

// Appends the value lowest byte first whatever the host's byte order, so the checksum is the same
// on every machine: 0x01020304 becomes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Space arithmetic over counts a file or a peer gave: wrapping, never a signed
// overflow.
std::int32_t minus(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
std::uint32_t float_bits(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

float bits_float(std::uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool read_f32(std::FILE* file, float& out) {
    std::int32_t v;
    if (!read_i32(file, v)) return false;
    out = bits_float(static_cast<std::uint32_t>(v));
    return true;
}

std::uint32_t write_f32(std::FILE* file, float value) {
    return write_i32(file, static_cast<std::int32_t>(float_bits(value)));
}

}  // namespace

// A null name becomes the empty string. Both tech settings start from the chassis, so a chassis
// index changed later leaves them as they were.
MechConfig::MechConfig(std::int32_t chassis_index, const char* config_name)
    : chassis(chassis_index), name(config_name ? config_name : "") {
    armor_tech = mech_tech(chassis);
    heat_sink_tech = mech_tech(chassis);
}

MechConfig::~MechConfig() {
    qutil::tell_freed(this);
}

// The list owns the item. The returned pointer survives growth of the list, since only the owning
// pointers move, and ends when the entry is erased.
ConfigItem* MechConfig::append(std::unique_ptr<ConfigItem> item) {
    items.push_back(std::move(item));
    return items.back().get();
}

// Returns the first entry that same_as accepts, so with several alike entries the list order
// decides which one the caller gets.
ConfigItem* MechConfig::find_equal(const ConfigItem* item) const {
    if (!item) return nullptr;
    for (const auto& entry : items) {
        if (entry->same_as(*item)) return entry.get();
    }
    return nullptr;
}

// Merges into an existing entry only for kinds 0 and 4; kind 3 follows add_equipment's rules, and
// kinds 1 and 2 get a new entry each time. A kind 4 item with no match is refused with null,
// though changed is already set by then. The location is not carried over: config_copy_with sets
// it afterwards.
ConfigItem* MechConfig::add_copy(const ConfigItem* item, std::int32_t n) {
    if (!item) return nullptr;
    ConfigItem* found = find_item(items, item);
    changed = 1;
    const std::int32_t kind = item->kind();
    if (found && (kind == 0 || kind == 4)) {
        found->count = raised_count(found->count, n);
        return found;
    }
    if (kind == 3) return add_equipment(item->type(), item->variant, n);
    if (kind == 4 || kind < 0 || kind > 4) return nullptr;
    std::unique_ptr<ConfigItem> copy = make_item(kind);
    copy->set_type(item->type());
    if (kind == 1) copy->variant = item->variant;
    copy->count = n;
    copy->group = item->group;
    return append(std::move(copy));
}

// Works in three ways by type. Types 1 and 2 share a joined armour entry whose count is in half
// tons, types 9 and 10 become n separate entries of one unit, and any other type becomes one entry
// holding n units. With n at 0 or less, types 9 and 10 add nothing and give null.
ConfigItem* MechConfig::add_equipment(std::int32_t type, std::int32_t variant, std::int32_t n) {
    changed = 1;
    if (type == 1 || type == 2) {
        const std::int32_t v = armour_item_variant(type, variant);
        ConfigItem* item = nullptr;
        for (const auto& entry : items) {
            // armour_joins, not same_as, decides whether the new armour merges, and the first
            // entry it accepts takes the units.
            if (entry->kind() == 3 && armour_joins(entry->type(), entry->variant, type, v)) {
                item = entry.get();
                break;
            }
        }
        if (item) {
            item->count = raised_count(item->count, n);
        } else {
            std::unique_ptr<ConfigItem> made = make_item(3);
            made->set_type(type);
            made->variant = v;
            made->count = n;
            item = append(std::move(made));
        }
        // The armour settings are derived again from the whole entry, not just the added part: a
        // count of 19 gives 9.5 tons.
        armor_tons = static_cast<float>(item->count * 0.5);
        ferro = type == 2 ? 1 : 0;
        armor_tech = item->variant;
        return item;
    }
    if (type == 9 || type == 10) {
        ConfigItem* last = nullptr;
        // One entry per unit lets each heat sink have its own location, and equipment_count relies
        // on it because it counts entries, not units.
        for (std::int32_t i = 0; i < n; ++i) {
            std::unique_ptr<ConfigItem> made = make_item(3);
            made->set_type(type);
            made->variant = variant;
            made->count = 1;
            last = append(std::move(made));
        }
        // Ten sinks are counted without any item, so three heat sink entries give 13. Recounting
        // the list keeps the figure right after repeated adds.
        heat_sinks = 10 + heat_sink_items();
        heat_sink_tech = variant;
        // Adding type 9 leaves the flag as it was, so one earlier type 10 keeps it set.
        if (type == 10) double_sinks = 1;
        return last;
    }
    std::unique_ptr<ConfigItem> made = make_item(3);
    made->set_type(type);
    made->variant = variant;
    made->count = n;
    return append(std::move(made));
}

ConfigItem* MechConfig::add_ammo(std::int32_t type, std::int32_t n) {
    changed = 1;
    AmmoItem probe;
    probe.set_type(type);
    if (ConfigItem* found = find_equal(&probe)) {
        // The sum is made in double, so large counts cannot overflow before the comparison.
        const double tons = (static_cast<double>(found->count) + n) * static_cast<double>(ammo_weight(type));
        if (tons <= 1.0) {
            found->count = raised_count(found->count, n);
            return found;
        }
    }
    std::unique_ptr<ConfigItem> made = make_item(2);
    made->set_type(type);
    made->count = n;
    return append(std::move(made));
}

// Refusing n of 0 or less also makes the negation below well defined, since the lowest 32-bit
// value has no positive counterpart. A true result means the entry is gone; if the caller passed
// that very entry, its pointer must not be used again.
bool MechConfig::remove_count(ConfigItem* item, std::int32_t n) {
    if (!item || n <= 0) return false;
    ConfigItem* found = find_item(items, item);
    if (!found) return false;
    found->count = raised_count(found->count, -n);
    if (found->kind() == 3) {
        const std::int32_t type = found->type();
        if (type == 9 || type == 10) {
            // Subtracts as unsigned so that an extreme heat_sinks value read from a file wraps
            // instead of overflowing a signed integer.
            heat_sinks = static_cast<std::int32_t>(static_cast<std::uint32_t>(heat_sinks) -
                                                   static_cast<std::uint32_t>(n));
        }
        if (type == 1 || type == 2) {
            // Runs before the entry can be erased, because the tons come from its remaining count:
            // a count of 0 gives 0 tons.
            armor_tons = static_cast<float>(found->count * 0.5);
            ferro = type == 2 ? 1 : 0;
            armor_tech = type == 2 ? found->variant : 3;
        }
    }
    if (found->count != 0) return false;
    // Erases by address, so other entries that compare equal stay.
    std::erase_if(items, [found](const std::unique_ptr<ConfigItem>& e) { return e.get() == found; });
    return true;
}

// Variant 3 matches every variant here. The result equals the number of sinks because
// add_equipment gives each its own entry.
std::int32_t MechConfig::heat_sink_items() const {
    return equipment_count(9, 3) + equipment_count(10, 3);
}

std::int32_t MechConfig::jump_jet_items() const {
    return equipment_count(11, 3);
}

// Equipment of type 13 counts as a weapon as well, although it is not of kind 1.
std::int32_t MechConfig::weapon_count() const {
    std::int32_t n = 0;
    for (const auto& e : items) n += e->kind() == 1 ? 1 : 0;
    return n + equipment_count(13, 3);
}

// Counts entries and ignores their unit counts. A variant of 3 is a wildcard; any other value must
// match exactly.
std::int32_t MechConfig::equipment_count(std::int32_t type, std::int32_t variant) const {
    std::int32_t n = 0;
    for (const auto& e : items) {
        if (e->kind() == 3 && e->type() == type && (variant == 3 || e->variant == variant)) ++n;
    }
    return n;
}

// Both limits belong to the lower class: 40 tons allows 2, 65 tons allows 3 and 70 tons allows 4.
std::int32_t MechConfig::max_jump_jets() const {
    const float tons = mech_mass(chassis);
    if (tons <= 40.0f) return 2;
    return tons > 65.0f ? 4 : 3;
}

std::int32_t MechConfig::set_engine_rating(std::int32_t rating) {
    // The namespace prefix is needed, as the member of the same name hides the function here.
    engine_index = static_cast<std::int32_t>(korv3::engine_index(rating));
    return engine_index;
}

// Depends on the tech of the armour, while endo_spaces and engine_spaces go by the tech of the
// chassis.
std::int32_t MechConfig::ferro_spaces() const {
    if (!ferro) return 0;
    return armor_tech == 1 ? 7 : 14;
}

std::int32_t MechConfig::endo_spaces() const {
    if (!endo_steel) return 0;
    return mech_tech(chassis) == 1 ? 7 : 14;
}

// The XL figures are the 6 centre spaces plus the two side torso shares that update_spaces takes:
// 6 + 2 * 2 = 10 or 6 + 2 * 3 = 12.
std::int32_t MechConfig::engine_spaces() const {
    if (!xl) return 6;
    return mech_tech(chassis) == 1 ? 10 : 12;
}

// Starts from free_total, so it is only as fresh as the last update_spaces call. With a standard
// engine, no items, no endo steel and no ferro armour it gives 78 - 21 - 6 = 51.
std::int32_t MechConfig::free_spaces() const {
    return minus(minus(minus(free_total, endo_spaces()), engine_spaces()), ferro_spaces());
}

// Recomputes the free spaces from nothing. The add and remove methods, read and from_remote do not
// call it, so a caller has to before using free or free_total.
void MechConfig::update_spaces() {
    for (int l = 1; l <= 8; ++l) free[l] = kSpaces[l];
    free_total = 78;
    for (const auto& e : items) {
        const std::int32_t at = e->location(chassis);
        // An item without a place takes no spaces from any count. One with a place outside 1 to 8
        // still lowers the total.
        if (at == -1) continue;
        const std::int32_t spaces = e->spaces();
        free_total = minus(free_total, spaces);
        if (at >= 1 && at <= 8) free[at] = minus(free[at], spaces);
    }
    // The fixed spaces wrap like the item sums: a remote record's items can
    // bring the counts anywhere.
    const std::int32_t fixed[] = {0, 10, 2, 2, 4, 4, 5};
    for (int l = 1; l <= 6; ++l) free[l] = minus(free[l], fixed[l]);
    // The fixed spaces above add up to 27, but 6 of them are the engine's and free_spaces takes
    // those through engine_spaces. Subtracting 27 here would count the engine twice.
    free_total = minus(free_total, 21);
    // The side torso shares lower only the per-location counts, since engine_spaces already has
    // them in the total.
    if (xl) {
        const std::int32_t side = mech_tech(chassis) == 1 ? 2 : 3;
        free[7] = minus(free[7], side);
        free[8] = minus(free[8], side);
    }
}

// Sums item masses for the item parts and works the others out from the settings. An unknown part
// gives 0.
double MechConfig::mass(std::int32_t part) const {
    auto sum_of = [this](auto pick) {
        double total = 0.0;
        for (const auto& e : items) {
            if (pick(*e)) total += e->mass(-1);
        }
        return total;
    };
    switch (part) {
        case 0:
            return engine_weight(static_cast<std::uint32_t>(engine_index), xl != 0);
        case 1: {
            // Only sinks beyond the first ten weigh anything: 13 sinks at 1 ton each give 3 tons,
            // and fewer than ten give 0 instead of a negative mass.
            const double unit = equipment_weight(double_sinks ? 10 : 9, heat_sink_tech);
            return std::max(0.0, (static_cast<double>(heat_sinks) - 10.0) * unit);
        }
        case 2:
            return sum_of([](const ConfigItem& e) { return e.kind() == 3 && e.type() == 11; });
        case 3:
            return structure_mass(mech_mass(chassis), endo_steel != 0);
        case 4:
            return armor_tons;
        case 5:
            return sum_of([](const ConfigItem& e) { return e.kind() == 1; });
        case 6:
            return sum_of([](const ConfigItem& e) { return e.kind() == 2; });
        case 7:
            // Leaves out armour, heat sinks and jump jets because parts 4, 1 and 2 already carry
            // them; without this the total would count them twice.
            return sum_of([](const ConfigItem& e) {
                const std::int32_t t = e.type();
                return e.kind() == 3 && t != 1 && t != 2 && t != 9 && t != 10 && t != 11;
            });
        case 8:
            return mech_mass(chassis);
        case -1:
            // mass_parts calls back into this method, but only with parts 0 to 7, so the recursion
            // ends after one level.
            return loadout_mass(mass_parts(), mech_mass(chassis), chassis);
        default:
            return 0.0;
    }
}

LoadoutMass MechConfig::mass_parts() const {
    LoadoutMass parts;
    for (int p = 0; p <= 7; ++p)
        if (p != 3) parts.part[p] = mass(p);
    parts.endo_steel = endo_steel != 0;
    parts.engine_rating = engine_rating(static_cast<std::uint32_t>(engine_index));
    return parts;
}

// The chassis exemption comes first and skips the checksum too, even when the caller asks for it.
bool MechConfig::is_valid(bool check_checksum) const {
    if (chassis_takes_any_loadout(chassis)) return true;
    if (check_checksum && static_cast<std::uint32_t>(stored_checksum) != checksum()) return false;
    return fits_rules();
}

// Tests the mass, then that each item needing spaces has a place, then the jump jets, then the
// armour. An item that takes no spaces may stay unplaced.
bool MechConfig::fits_rules() const {
    if (!mass_within(mass(-1), mech_mass(chassis))) return false;
    for (const auto& e : items) {
        if (e->location_index == -1 && e->spaces() != 0) return false;
    }
    if (jump_jet_items() > max_jump_jets()) return false;
    // The sum is 64 bits wide because eleven 32-bit values from a file or a remote record could
    // overflow a narrower one.
    std::int64_t placed = 0;
    for (std::int32_t a : armor) placed += a;
    // Leaving armour points unplaced is allowed; placing more than the tonnage gives is not.
    return armor_points(armor_tech, ferro != 0, armor_tons) >= placed;
}

// Spreads the points that the armour tonnage gives over the eleven places, scaling the present
// spread and then correcting it one point at a time. Each front and rear torso pair shares one
// limit, twice the internal points of that location, and the head holds at most 9.
void MechConfig::distribute_armor() {
    const std::int64_t p = armor_points(armor_tech, ferro != 0, armor_tons);
    const std::int32_t s1 = internal_points(chassis, 1), s2 = internal_points(chassis, 2);
    const std::int32_t s3 = internal_points(chassis, 3), s4 = internal_points(chassis, 4);
    // Points beyond the body's capacity leave the spread untouched. With internal points of 16,
    // 12, 8 and 12 the capacity is 2 * (16 + 24 + 16 + 24) + 9 = 169. Without this return the
    // filling loop at the end would never finish.
    if (2 * (s1 + 2 * s2 + 2 * s3 + 2 * s4) + 9 < p) return;
    const std::int32_t most[11] = {2 * s1, 2 * s2, 2 * s2, 2 * s1, 2 * s2, 2 * s2,
                                   9,      2 * s3, 2 * s3, 2 * s4, 2 * s4};
    auto sum = [this] {
        std::int64_t total = 0;
        for (std::int32_t a : armor) total += a;
        return total;
    };
    // A spread that already adds up is kept exactly, even if its places are over their limits.
    if (sum() == p) return;
    // Also keeps the division by p below from meeting zero.
    if (p <= 0) {
        for (std::int32_t& a : armor) a = 0;
        return;
    }
    // The head is served first and the rest is shared in proportion: with 100 points the head gets
    // 9, and a place that had 20 gets 20 / 100 * 91 + 0.5, floored to 18.
    const std::int32_t head = static_cast<std::int32_t>(std::min<std::int64_t>(p, 9));
    const std::int64_t rest = p - head;
    for (int i = 0; i < 11; ++i) {
        if (i == 6) continue;
        const float share = std::floor(
            static_cast<float>(armor[i]) / static_cast<float>(p) * static_cast<float>(rest) + 0.5f);
        // Negative shares become 0. The upper bound is the largest float below 2^31, because
        // converting a bigger one to a 32-bit integer is undefined.
        std::int32_t v = share > 0.0f ? static_cast<std::int32_t>(std::min(share, 2147483520.0f)) : 0;
        armor[i] = std::min(v, most[i]);
    }
    armor[6] = head;
    for (int front = 0; front < 3; ++front) {
        // When a pair exceeds its shared limit the rear gives way and the front keeps its points.
        if (armor[front] + armor[front + 3] > most[front]) armor[front + 3] = most[front] - armor[front];
    }
    int at = 0;
    // Takes surplus points off in turn and spares the head. It ends because the head never holds
    // more than p, so the other places can always absorb the surplus.
    while (sum() > p) {
        if (at != 6 && armor[at] > 0) --armor[at];
        at = (at + 1) % 11;
    }
    at = 0;
    // Hands out missing points one per place and round. It ends because p was checked against the
    // full capacity above.
    while (sum() < p) {
        std::int32_t room;
        if (at == 6) {
            room = 9 - armor[6];
        } else if (at < 6) {
            // Front and rear draw on the same limit, so the room left also depends on the partner
            // three places away.
            room = most[at] - armor[at] - armor[at < 3 ? at + 3 : at - 3];
        } else {
            room = most[at] - armor[at];
        }
        if (room > 0) ++armor[at];
        at = (at + 1) % 11;
    }
}

// Layout: word 0 has the chassis and byte length, word 1 the settings, words 2 to 12 the armour,
// then three words an item. Kinds other than 1 to 3 are left out, so the vector can end in unused
// zero words; the length in word 0 says where the record stops.
std::vector<std::uint32_t> MechConfig::to_remote() const {
    std::vector<std::uint32_t> words(14 + 3 * items.size(), 0);
    std::uint32_t m = 0;
    std::size_t at = 13;
    for (const auto& e : items) {
        const std::int32_t kind = e->kind();
        if (kind < 1 || kind > 3) continue;
        const std::uint32_t variant = kind == 2 ? 0 : static_cast<std::uint32_t>(e->variant) & 3u;
        // Kind sits in bits 0-2, type in 3-18, variant in 19-20 and count in 21-31. Kind 3, type
        // 9, variant 1, count 1 gives 3 + 72 + 524288 + 2097152 = 2621515. A count above 2047
        // loses its high bits.
        words[at] = static_cast<std::uint32_t>(kind) |
                    (static_cast<std::uint32_t>(e->type()) & 0xFFFFu) << 3 | variant << 19 |
                    (static_cast<std::uint32_t>(e->count) & 0x7FFu) << 21;
        words[at + 1] = static_cast<std::uint32_t>(e->group);
        words[at + 2] = static_cast<std::uint32_t>(e->location_index);
        at += 3;
        ++m;
    }
    // The length covers 13 leading words and 12 bytes an item, so two items give 52 + 24 = 76.
    words[0] = static_cast<std::uint32_t>(chassis) << 16 | ((52u + 12u * m) & 0xFFFFu);
    // The range test comes before the conversion, since converting a negative, huge or NaN value
    // would be undefined; those become 0. 9.5 tons is sent as 19.
    const double half_tons = static_cast<double>(armor_tons) * 2.0;
    const std::uint32_t halves =
        half_tons >= 0.0 && half_tons < 524288.0 ? static_cast<std::uint32_t>(half_tons) : 0u;
    // Bit 0 is user_made, 1 endo steel, 2-8 the engine index, 9 XL, 10 ferro, 11-29 the half tons
    // and 30-31 the armour tech. from_remote has to use the same positions.
    words[1] = (user_made ? 1u : 0u) | (endo_steel ? 2u : 0u) |
               (static_cast<std::uint32_t>(engine_index) & 0x7Fu) << 2 | (xl ? 1u << 9 : 0u) |
               (ferro ? 1u << 10 : 0u) | (halves & 0x7FFFFu) << 11 |
               (static_cast<std::uint32_t>(armor_tech) & 3u) << 30;
    for (int i = 0; i < 11; ++i) words[2 + i] = static_cast<std::uint32_t>(armor[i]);
    return words;
}

// Runs the CRC over the name, the remote record and then the reserved and motion fields,
// interleaved as in write. The record includes user_made, so changing that flag changes the
// result, while changed, hidden and the heat sink settings take no part.
std::uint32_t MechConfig::checksum() const {
    std::string bytes = name;
    const std::vector<std::uint32_t> remote = to_remote();
    // Cuts off the unused trailing words, and the minimum keeps the length inside the words that
    // exist.
    const std::size_t length = std::min<std::size_t>(remote[0] & 0xFFFFu, remote.size() * 4);
    std::string record;
    for (std::uint32_t w : remote) put_u32(record, w);
    bytes.append(record, 0, length);
    put_u32(bytes, static_cast<std::uint32_t>(reserved[0]));
    put_u32(bytes, float_bits(motion[0]));
    put_u32(bytes, static_cast<std::uint32_t>(reserved[1]));
    for (int i = 1; i < 4; ++i) put_u32(bytes, float_bits(motion[i]));
    return qutl::crc32(0, bytes.data(), bytes.size());
}

// Reads the header through word, which gives 0 for anything past the end, then replays the items
// through the add methods. The chassis comes from 16 unsigned bits, so a sent -1 arrives as 65535.
// The free spaces are not computed here.
std::unique_ptr<MechConfig> MechConfig::from_remote(const std::uint32_t* words, std::size_t count) {
    auto word = [&](std::size_t i) { return words && i < count ? words[i] : 0u; };
    auto config = std::make_unique<MechConfig>(static_cast<std::int32_t>(word(0) >> 16), "remote config");
    MechConfig& c = *config;
    c.user_made = 1;
    const std::uint32_t w1 = word(1);
    c.endo_steel = (w1 >> 1) & 1u;
    // Seven bits can hold up to 127, so the index is capped at 79.
    c.engine_index = static_cast<std::int32_t>(std::min<std::uint32_t>((w1 >> 2) & 0x7Fu, 79u));
    c.xl = (w1 >> 9) & 1u;
    c.ferro = (w1 >> 10) & 1u;
    c.armor_tons = static_cast<float>(((w1 >> 11) & 0x7FFFFu) * 0.5);
    c.armor_tech = c.ferro ? static_cast<std::int32_t>(w1 >> 30) : 3;
    for (int i = 0; i < 11; ++i) c.armor[i] = static_cast<std::int32_t>(word(2 + i));
    // The arithmetic is unsigned, so a length below 52 wraps to a huge entry count. by_words then
    // sets the limit from the words really passed in.
    const std::uint32_t by_length = ((word(0) & 0xFFFFu & ~3u) - 52u) / 12u;
    const std::size_t by_words = count > 13 ? (count - 13) / 3 : 0;
    const std::size_t entries = std::min<std::size_t>(by_length, by_words);
    for (std::size_t i = 0; i < entries; ++i) {
        // Differs from the old game: a record made the items its words asked
        // for without a bound (2047 heat sinks an entry, thousands of
        // entries); the heat sinks stop at the 78 critical spaces and the
        // items at what a configuration can hold.
        if (c.items.size() >= kMaxRemoteItems) break;
        const std::uint32_t w = words[13 + 3 * i];
        const std::int32_t group = static_cast<std::int32_t>(words[14 + 3 * i]);
        const std::int32_t location = static_cast<std::int32_t>(words[15 + 3 * i]);
        const std::int32_t type = static_cast<std::int32_t>((w >> 3) & 0xFFFFu);
        const std::int32_t variant = static_cast<std::int32_t>((w >> 19) & 3u);
        std::int32_t units = static_cast<std::int32_t>(w >> 21);
        ConfigItem* item = nullptr;
        switch (w & 7u) {
            case 3:
                if (type == 9 || type == 10) {
                    // With 70 sinks already present, an entry asking for 20 gets 8.
                    units = std::min(units, std::max(0, 78 - c.heat_sink_items()));
                    units = std::min<std::int32_t>(
                        units, static_cast<std::int32_t>(kMaxRemoteItems - c.items.size()));
                }
                // An armour entry makes add_equipment set armor_tons, ferro and armor_tech again,
                // so the item replaces what word 1 said.
                item = c.add_equipment(type, variant, units);
                break;
            case 2:
                item = c.add_ammo(type, units);
                break;
            case 1: {
                std::unique_ptr<ConfigItem> weapon = make_item(1);
                weapon->set_type(type);
                weapon->variant = variant;
                // A weapon entry is always one weapon, whatever count the word carries.
                weapon->count = 1;
                item = c.append(std::move(weapon));
                // append does not mark the change, unlike add_equipment and add_ammo.
                c.changed = 1;
                break;
            }
            default:
                // Goes on to the next entry of the loop, so an unknown kind is skipped and the
                // rest are still read.
                continue;
        }
        // Null when a heat sink entry was cut down to no units.
        if (item) {
            item->group = group;
            item->location_index = location;
        }
    }
    return config;
}

// Refreshes stored_checksum before anything is written, so the record carries the sum of its
// present contents. The result is the sum of the bytes the writers report. user_made and hidden
// are not in the record.
std::uint32_t MechConfig::write(std::FILE* file) {
    if (!file) return 0;
    stored_checksum = static_cast<std::int32_t>(checksum());
    std::uint32_t bytes = qutl::write_counted_text(file, name.empty() ? nullptr : name.c_str());
    bytes += write_item_list(items, false, file);
    mod_refs_note_mech(chassis);
    bytes += write_i32(file, chassis);
    bytes += write_i32(file, reserved[0]);
    bytes += write_f32(file, motion[0]);
    bytes += write_i32(file, reserved[1]);
    for (int i = 1; i < 4; ++i) bytes += write_f32(file, motion[i]);
    bytes += write_u8(file, endo_steel);
    bytes += write_i32(file, stored_checksum);
    bytes += write_u8(file, reserved_byte);
    bytes += write_u8(file, changed);
    bytes += write_f32(file, armor_tons);
    bytes += write_i32(file, armor_tech);
    bytes += write_u8(file, ferro);
    for (std::int32_t a : armor) bytes += write_i32(file, a);
    bytes += write_i32(file, engine_index);
    bytes += write_u8(file, xl);
    bytes += write_i32(file, heat_sink_tech);
    bytes += write_i32(file, heat_sinks);
    bytes += write_u8(file, double_sinks);
    return bytes;
}

// Even when the fields end early, the configuration is marked as user made and judged by the
// rules, so a false result can leave it partly filled. The stored checksum is read but not
// compared here.
bool MechConfig::read(std::FILE* file) {
    if (!file) return false;
    char* text = nullptr;
    qutl::read_counted_text(file, &text);
    name = text ? text : "";
    std::free(text);
    read_item_list(items, file);
    // Each field is read while the file lasts; the rest keep their values.
    [&] {
        std::int32_t stored = 0;
        if (!read_i32(file, stored)) return;
        chassis = map_mech_index(stored);
        if (!read_i32(file, reserved[0]) || !read_f32(file, motion[0]) || !read_i32(file, reserved[1]))
            return;
        for (int i = 1; i < 4; ++i) {
            if (!read_f32(file, motion[i])) return;
        }
        if (!read_u8(file, endo_steel) || !read_i32(file, stored_checksum) || !read_u8(file, reserved_byte) ||
            !read_u8(file, changed) || !read_f32(file, armor_tons) || !read_i32(file, armor_tech) ||
            !read_u8(file, ferro)) {
            return;
        }
        for (std::int32_t& a : armor) {
            if (!read_i32(file, a)) return;
        }
        if (!read_i32(file, engine_index) || !read_u8(file, xl) || !read_i32(file, heat_sink_tech) ||
            !read_i32(file, heat_sinks)) {
            return;
        }
        read_u8(file, double_sinks);
    }();
    user_made = 1;
    return is_valid(false);
}

// Rebuilds the items with add_copy, then copies the settings over whatever those calls derived.
// heat_sinks is not copied but follows from the items added, and stored_checksum stays 0 until
// write fills it.
std::unique_ptr<MechConfig> config_copy_with(const char* new_name, const MechConfig& source,
                                             const ConfigCopyOptions* options) {
    auto copy = std::make_unique<MechConfig>(source.chassis, nullptr);
    MechConfig& c = *copy;
    c.user_made = 1;
    c.armor_tech = 0;
    c.heat_sink_tech = 3;
    for (const auto& item : source.items) {
        if (ConfigItem* added = c.add_copy(item.get(), item->count))
            added->location_index = item->location_index;
    }
    c.armor_tons = source.armor_tons;
    c.ferro = source.ferro;
    c.armor_tech = source.armor_tech;
    std::copy(std::begin(source.armor), std::end(source.armor), std::begin(c.armor));
    c.heat_sink_tech = source.heat_sink_tech;
    c.double_sinks = source.double_sinks;
    c.chassis = source.chassis;
    c.reserved[0] = source.reserved[0];
    c.reserved[1] = source.reserved[1];
    std::copy(std::begin(source.motion), std::end(source.motion), std::begin(c.motion));
    c.endo_steel = source.endo_steel;
    c.engine_index = source.engine_index;
    c.xl = source.xl;
    c.hidden = source.hidden;
    c.reserved_byte = source.reserved_byte;
    c.name = new_name ? new_name : "";
    // Cleared only after the items are in, because add_copy sets it. A callback that adds items
    // marks the copy as changed again.
    c.changed = 0;
    if (options && options->callback) options->callback(c, options->user);
    // Comes after the callback so that the counts include whatever it did to the items.
    c.update_spaces();
    return copy;
}

std::unique_ptr<MechConfig> config_copy(const char* new_name, const MechConfig& source) {
    return config_copy_with(new_name, source, nullptr);
}

// The chassis of -1 is a placeholder until read fills it in. read also replaces the name with the
// one in the file.
std::unique_ptr<MechConfig> config_read_new(const char* config_name, std::FILE* file) {
    if (!config_name || !file) return nullptr;
    auto config = std::make_unique<MechConfig>(-1, config_name);
    if (!config->read(file)) return nullptr;
    return config;
}

}  // namespace korv3
