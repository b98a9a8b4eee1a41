/*
 * Turns binary reader data into a tree of typed values, finds the weapons under BALLISTICS, and
 * reads, copies and edits them for writing back as binary or text. Lists double as maps: items at
 * even positions are keys, and each is followed by its value, so edits add or remove two items at
 * a time. Weapon reads from bytes begin with weapon_table_parse, which keeps both the tree and the
 * byte range of the BALLISTICS value. That range lets a new weapon be spliced in while the other
 * bytes are copied as they stand. Two further functions edit plain text directly, without building
 * a tree. Nothing is remembered between calls; failure shows as false, null or an empty result.
 */
#include "korv3/mechtables/weapon_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

// Bounds the recursion of reader_value_from_binary: the root is depth 0, and a value nested deeper
// than 64 makes the read fail instead of using up the stack.
constexpr int kMaxDepth = 64;

// Ignores case for the letters A to Z only, whatever the locale: "Ballistics" equals "BALLISTICS",
// while bytes outside ASCII must match exactly.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Little-endian on any host: bytes 04 00 00 00 give 4. Nothing is bounds-checked here, so the
// caller must know that four bytes are there. The casts come before the shifts so that a high top
// byte is not shifted into the sign of an int.
std::uint32_t u32_at(const std::uint8_t* data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A float as a whole number, truncated toward zero, within int32 (NaN 0).
std::int32_t truncated(float f) {
    if (!(f == f)) return 0;
    // As a float, 2147483647 becomes 2147483648, so this test catches the first value that no
    // longer fits. The range has to be settled before the cast, since casting an out-of-range
    // float is undefined.
    if (f >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

// Halves away from zero, within int32 (NaN 0).
std::int32_t rounded(float f) {
    if (!(f == f)) return 0;
    // A double holds both int32 limits exactly, so the comparisons below are exact. 2.5 gives 3
    // and -2.5 gives -3.
    const double r = std::round(static_cast<double>(f));
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The type codes are 1 for a whole number, 2 for a decimal, 3 for text and 4 for a list.
bool is_number(const ReaderValue& v) {
    return v.type == 1 || v.type == 2;
}

float number_as_float(const ReaderValue& v) {
    return v.type == 2 ? v.as_decimal() : static_cast<float>(v.as_whole());
}

// The number place of a value: itself, or its list's first item; null for an
// empty list.
const ReaderValue* number_place(const ReaderValue* v) {
    if (v == nullptr) return nullptr;
    // Opens one level only, so "HEAT" 3.0 and "HEAT" (3.0) lead to the same number, while a list
    // inside the list comes back as a list and is no number to the callers.
    if (v->type == 4) return v->items.empty() ? nullptr : &v->items[0];
    return v;
}

// The value came in as non-const, so casting the const away again gives the caller nothing it did
// not already have.
ReaderValue* number_place(ReaderValue* v) {
    return const_cast<ReaderValue*>(number_place(static_cast<const ReaderValue*>(v)));
}

// A number of the given old type holding `x`.
void hold_number(ReaderValue& target, float x) {
    // Differs from the old game: a text or a list in a number's place became
    // an empty text or list that had lost the number; it becomes a whole
    // number, so the value written is the one set.
    if (target.type != 2) target.type = 1;
    // Both number types share one 32-bit word, and a decimal keeps its float bits in it, so the
    // type must be settled before the word is written. Setting 2.5 stores 3 in a whole number and
    // 2.5 in a decimal.
    target.number = target.type == 2 ? ReaderValue::decimal(x).number : ReaderValue::whole(rounded(x)).number;
    target.text.clear();
    target.items.clear();
}

using TextFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

}  // namespace

// The order matters: WeaponEffects is indexed by these positions, and effect_section treats slots
// 6 and 7 differently because the IMPACT keys lie one list deeper. Moving a row means changing the
// test there as well.
const WeaponEffectSlot weapon_effect_slots[kWeaponEffectSlots] = {
    {"muzzle", "FIRE", "ANIMATION"},   {"firing sound", "FIRE", "SOUND"},
    {"projectile", "FLYOUT", "MODEL"}, {"projectile animation", "FLYOUT", "MODEL_ANIMATION"},
    {"trail", "FLYOUT", "ANIMATION"},  {"flyby sound", "FLYOUT", "SOUND"},
    {"impact", "IMPACT", "ANIMATION"}, {"impact sound", "IMPACT", "SOUND"},
};

// ---- The value.

ReaderValue ReaderValue::whole(std::int32_t v) {
    ReaderValue r;
    r.type = 1;
    // A negative number is kept as its two's complement word; as_whole turns it back.
    r.number = static_cast<std::uint32_t>(v);
    return r;
}

ReaderValue ReaderValue::decimal(float v) {
    ReaderValue r;
    r.type = 2;
    // Copies the bits and does not convert: the word is the float's own pattern, which is also
    // what the binary form stores.
    std::memcpy(&r.number, &v, sizeof v);
    return r;
}

ReaderValue ReaderValue::of_text(std::string_view t) {
    ReaderValue r;
    r.type = 3;
    r.text = std::string(t);
    return r;
}

ReaderValue ReaderValue::list(std::vector<ReaderValue> items) {
    ReaderValue r;
    r.type = 4;
    r.items = std::move(items);
    return r;
}

// Reads the word as an integer without looking at the type, so callers check for type 1 first; the
// bits of a decimal would come out as an unrelated integer.
std::int32_t ReaderValue::as_whole() const {
    return static_cast<std::int32_t>(number);
}

float ReaderValue::as_decimal() const {
    float f;
    std::memcpy(&f, &number, sizeof f);
    return f;
}

// Steps over whole pairs, so a text value that happens to equal the key is not taken for one. The
// first match wins, and a key left over at the end without a value is not found. The pointer leads
// into items and is lost once that vector grows or shrinks.
const ReaderValue* ReaderValue::find(std::string_view key) const {
    if (type != 4) return nullptr;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        if (items[i].type == 3 && same_key(items[i].text, key)) return &items[i + 1];
    return nullptr;
}

ReaderValue* ReaderValue::find(std::string_view key) {
    return const_cast<ReaderValue*>(static_cast<const ReaderValue*>(this)->find(key));
}

// Leaves `out` alone when there is no number, which lets weapon_stats_read keep a field's default
// for an absent key.
bool ReaderValue::number_of(std::string_view key, float& out) const {
    const ReaderValue* n = number_place(find(key));
    if (n == nullptr || !is_number(*n)) return false;
    out = number_as_float(*n);
    return true;
}

// True means a list of at least two items, not two numbers: an item that is no number counts as 0.
// Decimals lose their fraction, so (6.5 2) gives 6 and 2.
bool ReaderValue::pair_of(std::string_view key, std::int32_t& first, std::int32_t& second) const {
    const ReaderValue* v = find(key);
    if (v == nullptr || v->type != 4 || v->items.size() < 2) return false;
    auto whole_of = [](const ReaderValue& n) {
        return n.type == 2 ? truncated(n.as_decimal()) : n.type == 1 ? n.as_whole() : 0;
    };
    first = whole_of(v->items[0]);
    second = whole_of(v->items[1]);
    return true;
}

// A number already there is overwritten in place and keeps its type and any items after it.
// Otherwise a pair is appended, with the number as a decimal in a list of its own, so the value
// this is called on must be a list.
void ReaderValue::set_number(std::string_view key, float x) {
    if (ReaderValue* target = number_place(find(key))) {
        hold_number(*target, x);
        return;
    }
    items.push_back(of_text(key));
    items.push_back(list({decimal(x)}));
}

// Writes a whole list under `key` inside MASS, making MASS first when it is absent. Used for the
// clan and sphere pairs and for the single ammo count.
void ReaderValue::set_mass_numbers(std::string_view key, const std::vector<std::int32_t>& numbers) {
    ReaderValue* mass = find("MASS");
    if (mass == nullptr || mass->type != 4) {
        items.push_back(of_text("MASS"));
        items.push_back(list());
        // Taken after both additions, because either one may move the items in memory.
        mass = &items.back();
    }
    ReaderValue* old = mass->find(key);
    ReaderValue fresh = list();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ReaderValue item;
        // Each place keeps the number type it had: 6 and 3 written over (7.0 4) give (6.0 3).
        // Places the old list did not have become whole numbers.
        item.type = old != nullptr && old->type == 4 && old->items.size() > i ? old->items[i].type : 1;
        hold_number(item, static_cast<float>(numbers[i]));
        // Whole numbers go in unchanged, not through a float.
        if (item.type == 1) item.number = static_cast<std::uint32_t>(numbers[i]);
        fresh.items.push_back(std::move(item));
    }
    // The old list is replaced only now, since its item types were needed above. It ends up
    // exactly as long as `numbers`, so further old items go.
    if (old != nullptr) {
        *old = std::move(fresh);
        return;
    }
    mass->items.push_back(of_text(key));
    mass->items.push_back(std::move(fresh));
}

// Gives the list that directly holds the slot's key. Without `create` the tree is left unchanged
// and a missing list gives null; with it, missing lists are appended empty. The result points into
// this tree, so it must be used before the lists around it change size.
ReaderValue* ReaderValue::effect_section(int slot, bool create) {
    if (slot < 0 || slot >= kWeaponEffectSlots) return nullptr;
    const WeaponEffectSlot& s = weapon_effect_slots[slot];
    auto list_under = [create](ReaderValue& in, const char* name) -> ReaderValue* {
        ReaderValue* v = in.find(name);
        if (v != nullptr && v->type == 4) return v;
        if (!create) return nullptr;
        in.items.push_back(of_text(name));
        in.items.push_back(list());
        return &in.items.back();
    };
    ReaderValue* section = list_under(*this, s.section);
    // Slots 0 to 5 keep their key in the section itself; the two IMPACT slots keep theirs in its
    // "default" list.
    if (section == nullptr || slot < 6) return section;
    return list_under(*section, "default");
}

std::string ReaderValue::effect_text(int slot) const {
    // The cast is sound because effect_section changes nothing when `create` is false. It also
    // checks the slot, so the table lookup below stays in range.
    const ReaderValue* section = const_cast<ReaderValue*>(this)->effect_section(slot, false);
    if (section == nullptr) return {};
    const ReaderValue* v = number_place(section->find(weapon_effect_slots[slot].key));
    return v != nullptr && v->type == 3 ? v->text : std::string();
}

// ---- Binary and text forms.

bool reader_value_from_binary(const std::uint8_t* data, std::size_t size, std::size_t& offset,
                              ReaderValue& out, int depth) {
    // A value begins with eight bytes: its type and one word whose meaning depends on the type.
    // Testing offset > size first keeps the subtraction from wrapping around. After a failure
    // `offset` and `out` may already have changed, so callers drop both.
    if (data == nullptr || offset > size || size - offset < 8 || depth > kMaxDepth) return false;
    const std::uint32_t type = u32_at(data, offset);
    const std::uint32_t word = u32_at(data, offset + 4);
    offset += 8;
    out = ReaderValue();
    out.type = static_cast<std::int32_t>(type);
    switch (type) {
        case 1:
        case 2:
            out.number = word;
            return true;
        case 3:
            // The word is the text's length in bytes. It is compared with what remains rather than
            // added to the offset, so a huge length cannot overflow.
            if (size - offset < word) return false;
            out.text.assign(reinterpret_cast<const char*>(data + offset), word);
            offset += word;
            return true;
        case 4:
            // A list's word is its item count plus one: 1 is an empty list, 3 has two items, and 0
            // is refused.
            if (word == 0) return false;
            // Grown as read: the count is only trusted as far as items are there.
            for (std::uint32_t i = 1; i < word; ++i) {
                ReaderValue item;
                // One bad item fails the whole list, and with it the read from the root.
                if (!reader_value_from_binary(data, size, offset, item, depth + 1)) return false;
                out.items.push_back(std::move(item));
            }
            return true;
        default:
            return false;
    }
}

// The inverse of reader_value_from_binary. The list ("A" 5) becomes the words 4 and 3, then 3, 1
// and the byte A, then 1 and 5: 25 bytes in all. Numbers are written as their raw word, so
// decimals come back bit for bit.
void reader_value_to_binary(const ReaderValue& value, std::vector<std::uint8_t>& out) {
    put_u32(out, static_cast<std::uint32_t>(value.type));
    switch (value.type) {
        case 3:
            put_u32(out, static_cast<std::uint32_t>(value.text.size()));
            out.insert(out.end(), value.text.begin(), value.text.end());
            break;
        case 4:
            put_u32(out, static_cast<std::uint32_t>(value.items.size() + 1));
            for (const ReaderValue& item : value.items) reader_value_to_binary(item, out);
            break;
        default:
            put_u32(out, value.number);
            break;
    }
}

std::string reader_value_to_text(const ReaderValue& value) {
    switch (value.type) {
        case 2: {
            char buf[128];
            const double d = static_cast<double>(value.as_decimal());
            // Nine significant digits are enough to tell any two floats apart; 0.2f is written as
            // 0.200000003.
            std::snprintf(buf, sizeof buf, "%.9g", d);
            // Replaces exponent notation with plain digits: 1e+10 becomes 10000000000.000000000.
            // The largest float needs about fifty characters, well within the buffer.
            if (std::strchr(buf, 'e') != nullptr) std::snprintf(buf, sizeof buf, "%.9f", d);
            std::string s = buf;
            // Keeps a decimal from looking like a whole number: 5 becomes 5.0.
            if (s.find('.') == std::string::npos) s += ".0";
            return s;
        }
        case 3:
            return "\"" + value.text + "\"";
        case 4: {
            std::string s = "(";
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) s += ' ';
                s += reader_value_to_text(value.items[i]);
            }
            return s + ")";
        }
        default:
            return std::to_string(value.as_whole());
    }
}

// Gives an empty string when the data does not parse. Bytes after the root value are ignored.
std::string reader_binary_to_text(const std::uint8_t* data, std::size_t size) {
    ReaderValue root;
    std::size_t offset = 0;
    if (!reader_value_from_binary(data, size, offset, root, 0)) return {};
    return reader_value_to_text(root);
}

std::vector<std::uint8_t> reader_text_to_binary(std::string_view text, std::string& error) {
    // The text parser reads from a FILE, so the text passes through a temporary one, which the
    // system deletes on closing. Failures return no bytes and set `error`; success leaves `error`
    // as it was.
    TextFile file(std::tmpfile(), &std::fclose);
    if (!file) {
        error = "no temporary file";
        return {};
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        error = "no temporary file";
        return {};
    }
    // Moves back to the start, and is also required between writing and reading the same stream.
    std::rewind(file.get());
    qrdr::Node* tree = qrdr::read_text_file(file.get());
    file.reset();
    if (tree == nullptr) {
        error = "it does not read as a reader file";
        return {};
    }
    std::vector<std::uint8_t> bytes;
    // The tree is owned here, so it is written out first and then freed.
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return bytes;
}

// Walks the list that is the root's first item and notes where each value lies, without building
// values. `stopped` tells how far it got: 0 for a wrong beginning, the offset of the node that
// could not be skipped, or the end of the list on success. Spans are added to `keys`, and those
// found before a failure stay there.
bool reader_top_keys(const std::uint8_t* data, std::size_t size, std::vector<ReaderKeySpan>& keys,
                     std::uint64_t& stopped) {
    stopped = 0;
    if (data == nullptr || size < 16 || u32_at(data, 0) != 4 || u32_at(data, 8) != 4) return false;
    const std::uint32_t count = u32_at(data, 12);
    // The stored count is one more than the items, and a stored 0 is taken as none so that the
    // subtraction does not wrap.
    const std::uint32_t items = count == 0 ? 0 : count - 1;
    // The root's header takes bytes 0 to 7 and the inner list's header bytes 8 to 15, so the first
    // key starts at 16.
    std::size_t at = 16;
    for (std::uint32_t k = 0; k < items; k += 2) {
        const std::optional<std::size_t> key_end = qrdr::skip_reader_node(data, size, at, 2);
        if (!key_end) {
            stopped = at;
            return false;
        }
        // A key that is not text is recorded with an empty name, which keeps its value's span in
        // the result.
        std::string key;
        if (u32_at(data, at) == 3) {
            const std::uint32_t n = u32_at(data, at + 4);
            if (n <= size - (at + 8)) key.assign(reinterpret_cast<const char*>(data + at + 8), n);
        }
        // An odd count leaves a last key without a value. It gets no span, but the end moves past
        // it.
        if (k + 1 >= items) {
            at = *key_end;
            break;
        }
        const std::optional<std::size_t> value_end = qrdr::skip_reader_node(data, size, *key_end, 2);
        if (!value_end) {
            stopped = *key_end;
            return false;
        }
        keys.push_back({std::move(key), *key_end, *value_end});
        at = *value_end;
    }
    stopped = at;
    return true;
}

// ---- The weapon table.

bool weapon_table_parse(const std::uint8_t* data, std::size_t size, WeaponTable& out) {
    // Built in a local and moved out at the end, so `out` is untouched on failure. The data is
    // walked twice: once for the tree, and once for the byte offsets, which the tree does not
    // hold.
    WeaponTable t;
    std::size_t offset = 0;
    if (!reader_value_from_binary(data, size, offset, t.root, 0)) return false;
    if (t.root.type != 4 || t.root.items.empty() || t.root.items[0].type != 4) return false;
    std::vector<ReaderKeySpan> keys;
    std::uint64_t stopped = 0;
    if (!reader_top_keys(data, size, keys, stopped)) return false;
    for (const ReaderKeySpan& k : keys) {
        if (!same_key(k.key, "BALLISTICS")) continue;
        t.ballistics_at = k.value_at;
        t.ballistics_end = k.value_end;
    }
    // 0 can stand for "not found" because no value in the inner list begins before byte 16. The
    // value must be a list in the bytes too, since weapon_table_add_binary rewrites its header
    // there.
    if (t.ballistics_at == 0 || u32_at(data, t.ballistics_at) != 4 ||
        t.root.items[0].find("BALLISTICS") == nullptr)
        return false;
    out = std::move(t);
    return true;
}

// The pointer leads into `table`, which must stay alive and unchanged while it is used.
const ReaderValue* weapon_table_ballistics(const WeaponTable& table) {
    if (table.root.type != 4 || table.root.items.empty()) return nullptr;
    return table.root.items[0].find("BALLISTICS");
}

namespace {

// The weapon's value in a parsed table when it is a list; else null.
const ReaderValue* weapon_value(const WeaponTable& table, std::string_view key) {
    const ReaderValue* ballistics = weapon_table_ballistics(table);
    const ReaderValue* w = ballistics != nullptr ? ballistics->find(key) : nullptr;
    return w != nullptr && w->type == 4 ? w : nullptr;
}

}  // namespace

// Keys come in table order, with their case and any duplicates kept. A key counts even when its
// value is not a list, though weapon_value will not accept that one.
std::vector<std::string> weapon_table_keys(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> keys;
    WeaponTable table;
    if (!weapon_table_parse(data, size, table)) return keys;
    const ReaderValue* ballistics = weapon_table_ballistics(table);
    if (ballistics == nullptr || ballistics->type != 4) return keys;
    for (std::size_t i = 0; i + 1 < ballistics->items.size(); i += 2)
        if (ballistics->items[i].type == 3) keys.push_back(ballistics->items[i].text);
    return keys;
}

std::vector<std::string> weapon_table_known_keys(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> keys;
    for (std::string& k : weapon_table_keys(data, size))
        if (weapon_index(k) >= 0) keys.push_back(std::move(k));
    return keys;
}

// Numbers the weapon lacks keep the defaults of WeaponStats, and `out` is written only on success,
// so false leaves the caller's stats as they were.
bool weapon_stats_read(const std::uint8_t* data, std::size_t size, std::string_view key, WeaponStats& out) {
    WeaponTable table;
    if (!weapon_table_parse(data, size, table)) return false;
    const ReaderValue* w = weapon_value(table, key);
    if (w == nullptr) return false;
    WeaponStats s;
    // The presence of the BEAM key is what counts; its value is not looked at.
    for (std::size_t i = 0; i + 1 < w->items.size(); i += 2)
        if (w->items[i].type == 3 && same_key(w->items[i].text, "BEAM")) s.beam = true;
    w->number_of("DAMAGE", s.damage);
    w->number_of("HEAT", s.heat);
    w->number_of("RANGE", s.range);
    w->number_of("FIRE_RATE", s.fire_rate);
    w->number_of("VELOCITY", s.velocity);
    if (const ReaderValue* mass = w->find("MASS"); mass != nullptr && mass->type == 4) {
        const bool clan = mass->pair_of("clan", s.clan_tons, s.clan_slots);
        const bool sphere = mass->pair_of("sphere", s.sphere_tons, s.sphere_slots);
        // A weapon with one side's pair uses it for both: with only sphere (7 4), clan also
        // becomes 7 and 4. With neither pair, both sides are left with the sphere defaults.
        if (!clan) {
            s.clan_tons = s.sphere_tons;
            s.clan_slots = s.sphere_slots;
        }
        if (!sphere) {
            s.sphere_tons = s.clan_tons;
            s.sphere_slots = s.clan_slots;
        }
        if (const ReaderValue* ammo = mass->find("ammo");
            ammo != nullptr && ammo->type == 4 && !ammo->items.empty()) {
            const ReaderValue& n = ammo->items[0];
            s.ammo_rounds = n.type == 2 ? truncated(n.as_decimal()) : n.type == 1 ? n.as_whole() : 0;
        }
    }
    out = s;
    return true;
}

bool weapon_effects_read(const std::uint8_t* data, std::size_t size, std::string_view key,
                         WeaponEffects& out) {
    WeaponTable table;
    if (!weapon_table_parse(data, size, table)) return false;
    const ReaderValue* w = weapon_value(table, key);
    if (w == nullptr) return false;
    // A slot without a text comes out as an empty string, which weapon_apply_edit takes as "leave
    // as copied".
    for (int slot = 0; slot < kWeaponEffectSlots; ++slot) out[slot] = w->effect_text(slot);
    return true;
}

std::vector<std::string> weapon_effect_choices(const std::uint8_t* data, std::size_t size, int slot) {
    WeaponTable table;
    if (slot < 0 || slot >= kWeaponEffectSlots || !weapon_table_parse(data, size, table)) return {};
    const ReaderValue* ballistics = weapon_table_ballistics(table);
    // The set removes duplicates and sorts, so the choices come back in byte order; texts that
    // differ only in case stay separate.
    std::set<std::string> found;
    if (ballistics != nullptr && ballistics->type == 4)
        for (std::size_t i = 1; i < ballistics->items.size(); i += 2) {
            if (ballistics->items[i].type != 4) continue;
            std::string t = ballistics->items[i].effect_text(slot);
            if (!t.empty()) found.insert(std::move(t));
        }
    return {found.begin(), found.end()};
}

// Tries _B to _Z, then _B2 to _Z2, and so on up to _Z99: a copy of gun5 becomes gun5_B, or gun5_C
// if that is taken. Candidates over 31 characters are passed over, so a long name can run out
// early, and then the result is empty.
std::string weapon_new_key(std::string_view copied, const std::vector<std::string>& keys) {
    for (int n = 1; n <= 99; ++n)
        for (char letter = 'B'; letter <= 'Z'; ++letter) {
            std::string candidate = std::string(copied) + "_" + letter;
            if (n >= 2) candidate += std::to_string(n);
            if (candidate.size() > 31 || is_weapon_key(candidate)) continue;
            bool in_table = false;
            // Compared without regard to case, as find does; a key differing only in case would be
            // hidden behind the earlier one.
            for (const std::string& k : keys) in_table = in_table || same_key(k, candidate);
            if (!in_table) return candidate;
        }
    return {};
}

bool weapon_apply_edit(const WeaponTable& table, std::string_view copied, std::string_view new_key,
                       const WeaponStats& stats, int techs, bool ammo, const WeaponEffects* effects,
                       ReaderValue& out) {
    const ReaderValue* source = weapon_value(table, copied);
    if (source == nullptr) return false;
    // A deep copy, so the table keeps its weapon unchanged and whatever is not edited below
    // carries over.
    ReaderValue copy = *source;
    if (ReaderValue* name = number_place(copy.find("NAME")); name != nullptr && name->type == 3)
        name->text = std::string(new_key);
    copy.set_number("DAMAGE", stats.damage);
    copy.set_number("HEAT", stats.heat);
    copy.set_number("RANGE", stats.range);
    copy.set_number("FIRE_RATE", stats.fire_rate);
    // A beam keeps VELOCITY just as it was copied, even if the stats hold another number.
    if (!stats.beam) copy.set_number("VELOCITY", stats.velocity);
    // `techs` is a set of bits, and a pair whose bit is missing stays as copied. This matters
    // because weapon_stats_read fills a missing side from the other, and writing both would add a
    // pair the weapon never had.
    if ((techs & kWeaponClanPair) != 0) copy.set_mass_numbers("clan", {stats.clan_tons, stats.clan_slots});
    if ((techs & kWeaponSpherePair) != 0)
        copy.set_mass_numbers("sphere", {stats.sphere_tons, stats.sphere_slots});
    if (ammo) copy.set_mass_numbers("ammo", {stats.ammo_rounds});
    if (effects != nullptr)
        for (int slot = 0; slot < kWeaponEffectSlots; ++slot) {
            const std::string& t = (*effects)[slot];
            const char* key = weapon_effect_slots[slot].key;
            // An empty text leaves the effect as copied, while "(none)" removes it. A null
            // `effects` leaves all slots alone.
            if (t.empty()) continue;
            if (t == "(none)") {
                ReaderValue* section = copy.effect_section(slot, false);
                if (section == nullptr) continue;
                for (std::size_t i = 0; i + 1 < section->items.size(); i += 2)
                    if (section->items[i].type == 3 && same_key(section->items[i].text, key)) {
                        // Key and value go together, or the pairs after them would shift by one.
                        // The loop ends here because the erase has moved the items it was walking.
                        section->items.erase(section->items.begin() + static_cast<std::ptrdiff_t>(i),
                                             section->items.begin() + static_cast<std::ptrdiff_t>(i + 2));
                        break;
                    }
                continue;
            }
            // Never null here: the slot is in range and missing lists are created.
            ReaderValue* section = copy.effect_section(slot, true);
            if (ReaderValue* v = section->find(key)) {
                // Only the first item is replaced, so further items in the list survive. Any other
                // value becomes a list holding just the text.
                if (v->type == 4 && !v->items.empty())
                    v->items[0] = ReaderValue::of_text(t);
                else
                    *v = ReaderValue::list({ReaderValue::of_text(t)});
            } else {
                section->items.push_back(ReaderValue::of_text(key));
                section->items.push_back(ReaderValue::list({ReaderValue::of_text(t)}));
            }
        }
    out = std::move(copy);
    return true;
}

// Gives the edited weapon's value alone, without its key. An empty result means that the table did
// not parse or has no such weapon.
std::vector<std::uint8_t> weapon_edit_binary(const std::uint8_t* data, std::size_t size,
                                             std::string_view copied, std::string_view new_key,
                                             const WeaponStats& stats, int techs, bool ammo,
                                             const WeaponEffects* effects) {
    WeaponTable table;
    ReaderValue copy;
    std::vector<std::uint8_t> out;
    if (!weapon_table_parse(data, size, table) ||
        !weapon_apply_edit(table, copied, new_key, stats, techs, ammo, effects, copy))
        return out;
    reader_value_to_binary(copy, out);
    return out;
}

// Returns the whole table with the new pair added. `new_key` should not be in the list yet, since
// find stops at the first match and would not reach the new one; weapon_new_key supplies a free
// key.
std::vector<std::uint8_t> weapon_table_add_binary(const std::uint8_t* data, std::size_t size,
                                                  std::string_view copied, std::string_view new_key,
                                                  const WeaponStats& stats, int techs, bool ammo,
                                                  const WeaponEffects* effects) {
    WeaponTable table;
    ReaderValue copy;
    std::vector<std::uint8_t> out;
    if (!weapon_table_parse(data, size, table) ||
        !weapon_apply_edit(table, copied, new_key, stats, techs, ammo, effects, copy))
        return out;
    const std::size_t at = table.ballistics_at, end = table.ballistics_end;
    const std::uint32_t word = u32_at(data, at + 4);
    // A list with a key left over at its end (a hand-edited file) goes on
    // pairing the same way: the new pair goes before that key, else every
    // pair after it would shift and the copy would read as no weapon.
    std::size_t pairs_end = end;
    if ((word - 1) % 2 == 1) {
        // With a stored word of 6 there are five items; the loop reads four of them and leaves the
        // offset at the fifth, the key without a value.
        std::size_t offset = at + 8;
        for (std::uint32_t i = 1; i + 1 < word; ++i) {
            ReaderValue skipped;
            if (!reader_value_from_binary(data, size, offset, skipped, 1)) return {};
        }
        pairs_end = offset;
    }
    out.assign(data, data + at);
    put_u32(out, 4);
    // Two more items, key and value. The lists around this one need no change, because their
    // headers count items rather than bytes and their own item counts stay the same.
    put_u32(out, word + 2);
    out.insert(out.end(), data + at + 8, data + pairs_end);
    reader_value_to_binary(ReaderValue::of_text(new_key), out);
    reader_value_to_binary(copy, out);
    // Everything from the insertion point on follows unchanged, including a leftover key.
    out.insert(out.end(), data + pairs_end, data + size);
    return out;
}

// ---- Text files.

std::string weapon_text_insert(std::string_view file, std::string_view new_key, std::string_view value_text,
                               std::string& error) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    // `depth` counts open parentheses. `list_depth` is -1 until the BALLISTICS list opens, then
    // holds the depth of its items. `flag` is true while the last word seen was BALLISTICS, so
    // that the next opening parenthesis is its list.
    long depth = 0;
    long list_depth = -1;
    bool flag = false;
    // The list's items so far, and where its last one began: a key left over
    // at its end keeps its place after the new pair, as in the binary form.
    std::size_t items = 0;
    std::size_t last_item = 0;
    std::size_t i = 0;
    while (i < file.size()) {
        const char c = file[i];
        // Runs before the character is consumed, so each item counts once at its start: words are
        // skipped whole below, and an opening parenthesis raises the depth past this test.
        if (list_depth >= 0 && depth == list_depth && c != ')' && c != ';' && !space(c)) {
            ++items;
            last_item = i;
        }
        if (c == '"') {
            const std::size_t close = file.find('"', i + 1);
            // A quote that is never closed ends the scan, and the function reports an error.
            if (close == std::string_view::npos) break;
            const std::string_view word = file.substr(i + 1, close - i - 1);
            flag = list_depth < 0 && same_key(word, "BALLISTICS");
            i = close + 1;
        } else if (c == '(') {
            ++depth;
            if (flag) list_depth = depth;
            flag = false;
            ++i;
        } else if (c == ')') {
            if (list_depth >= 0 && depth == list_depth) {
                // With "a" (1) "b" there are three items, so the pair goes in front of "b"; with
                // an even count it goes right before the closing parenthesis.
                const std::size_t put = items % 2 == 1 ? last_item : i;
                std::string out(file.substr(0, put));
                out += "\n  \"";
                out += new_key;
                out += "\" ";
                out += value_text;
                out += "\n";
                out += file.substr(put);
                return out;
            }
            --depth;
            ++i;
        } else if (c == ';') {
            while (i < file.size() && file[i] != '\n') ++i;
        } else if (space(c)) {
            ++i;
        } else {
            const std::size_t start = i;
            while (i < file.size() && !space(file[i]) && file[i] != '"' && file[i] != '(' && file[i] != ')' &&
                   file[i] != ';')
                ++i;
            // The name is also accepted without quotes. Any other word clears the flag.
            flag = list_depth < 0 && same_key(file.substr(start, i - start), "BALLISTICS");
        }
    }
    error = "it has no BALLISTICS list";
    return {};
}

// Replaces the first line that sets weapon `key`, or appends `line` if there is none. `line` comes
// without a line ending, as one is added here.
std::string mod_txt_set_weapon(std::string_view mod_txt, std::string_view key, std::string_view line) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final newline does not produce an extra empty line. A last line without one gains it when
    // the text is put together again.
    while (start < mod_txt.size()) {
        const std::size_t nl = mod_txt.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(mod_txt.substr(start));
            break;
        }
        lines.push_back(mod_txt.substr(start, nl - start));
        start = nl + 1;
    }
    auto is_weapon_line = [key](std::string_view l) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const std::size_t eq = l.find('=');
        // The name before the equals sign must be exactly "weapon" apart from case; spaces before
        // the sign make it a different name.
        if (eq == std::string_view::npos || !same_key(l.substr(0, eq), "weapon")) return false;
        std::string_view rest = l.substr(eq + 1);
        const std::size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos) return false;
        rest = rest.substr(b);
        // Only the first word after the sign is compared, so "weapon= gun5 7" matches gun5 but not
        // gun.
        return same_key(rest.substr(0, rest.find_first_of(" \t")), key);
    };
    std::string out;
    bool replaced = false;
    for (std::string_view l : lines) {
        if (!replaced && is_weapon_line(l)) {
            replaced = true;
            out += line;
            // The new line takes over the line ending of the one it replaces. Other lines still
            // carry their own carriage return, so below they need just the newline.
            out += !l.empty() && l.back() == '\r' ? "\r\n" : "\n";
            continue;
        }
        out += l;
        out += '\n';
    }
    if (!replaced) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace korv3
