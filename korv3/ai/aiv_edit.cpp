/*
 * Turns edited vehicle records back into the bytes of aiv.qrd while keeping what the edit did not
 * touch. Applying an edit finds the stored record, patches it item by item and keeps the result in
 * the edit store under the vehicle's name; saving splices the stored records into a freshly read
 * file and hands that to the editor's services. Services must be set before either step, since the
 * default reader fails. Unchanged items are copied byte for byte and only changed ones are encoded
 * anew. Empty bytes mean failure from the patch and rebuild functions, as an encoded list has at
 * least its eight header bytes.
 */
#include "korv3/ai/aiv_edit.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "korv3/ai/region.h"
#include "korv3/ai/valve.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

using ai::AiParamBlock;
using ai::AiParams;
using ai::AivRecord;
using ai::NetSave;

namespace {

// The type word that opens an encoded value. A whole number 5 is the word 1 followed by the word
// 5, eight bytes in all.
constexpr std::uint32_t kWhole = 1;
constexpr std::uint32_t kDecimal = 2;
constexpr std::uint32_t kText = 3;
constexpr std::uint32_t kList = 4;

constexpr const char* kNoAiv = "no aiv.qrd in the open archives";

// ---- Bytes.

std::uint32_t word_at(const std::uint8_t* b, std::size_t o) {
    // Reads the low byte first whatever the machine's own byte order. Nothing is checked here: the
    // caller must know that four bytes are there from o on.
    return static_cast<std::uint32_t>(b[o]) | static_cast<std::uint32_t>(b[o + 1]) << 8 |
           static_cast<std::uint32_t>(b[o + 2]) << 16 | static_cast<std::uint32_t>(b[o + 3]) << 24;
}

void put_word(AivBytes& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
}

void put_whole(AivBytes& out, std::int32_t v) {
    put_word(out, kWhole);
    put_word(out, static_cast<std::uint32_t>(v));
}

void put_decimal(AivBytes& out, float v) {
    put_word(out, kDecimal);
    put_word(out, std::bit_cast<std::uint32_t>(v));
}

void put_text(AivBytes& out, const std::string& text) {
    put_word(out, kText);
    // The length counts bytes and no closing zero is written, so "p2" takes ten bytes: two words
    // and two letters.
    put_word(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A list of the items already encoded one after the other.
AivBytes make_list(std::uint32_t items, const AivBytes& body) {
    AivBytes out;
    out.reserve(body.size() + 8);
    put_word(out, kList);
    // The stored count is one more than the number of items: three decimals give a count of 4, and
    // an empty list has a count of 1. The readers below start counting at 1 for the same reason.
    put_word(out, items + 1);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void append(AivBytes& out, const AivBytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void append(AivBytes& out, const std::uint8_t* b, std::size_t from, std::size_t to) {
    // Takes the bytes from `from` up to but not including `to`, both offsets from b.
    out.insert(out.end(), b + from, b + to);
}

// ---- The key table.

enum class ItemKind { kDecimalItem, kWholeItem, kFlag, kChassis, kLancemate };

// One value in a tag's list. The kind decides which member counts: decimal or whole points at a
// field of the block, bit is a mask in its flags, and the chassis and lancemate kinds use none of
// them because item_bits and encode_row name their fields directly.
struct KeyItem {
    ItemKind kind;
    float AiParamBlock::*decimal = nullptr;
    std::int32_t AiParamBlock::*whole = nullptr;
    std::uint8_t bit = 0;
};

KeyItem d(float AiParamBlock::*field) {
    return {ItemKind::kDecimalItem, field, nullptr, 0};
}
KeyItem w(std::int32_t AiParamBlock::*field) {
    return {ItemKind::kWholeItem, nullptr, field, 0};
}
KeyItem f(std::uint8_t bit) {
    return {ItemKind::kFlag, nullptr, nullptr, bit};
}

// A tag of the record and the values of its list. The values carry no names in the file, so the
// order of items here is the order on disk.
struct KeyRow {
    const char* key;
    std::vector<KeyItem> items;
};

// The table drives both the comparison and the encoding of a tag, so a field added to a row is
// covered by both. The order of rows is also the order in which the patch adds missing tags. The
// vector is built once and never changed, which lets row_of hand out pointers into it.
const std::vector<KeyRow>& aiv_edit_keys() {
    using B = AiParamBlock;
    static const std::vector<KeyRow> rows = {
        {"params",
         {d(&B::activation_range), w(&B::attack_enabled), d(&B::attack_range), d(&B::leash_range),
          d(&B::arrive_distance), d(&B::near_distance), d(&B::params_7), d(&B::fire_delay_a),
          d(&B::fire_delay_b)}},
        {"p2",
         {w(&B::movement_kind), f(ai::kLeashTest), f(ai::kTimeLimitTest), f(ai::kLowHealthTest),
          d(&B::circle_radius), d(&B::circle_band), d(&B::engagement_time), d(&B::low_health_level)}},
        {"p6", {w(&B::inert), d(&B::rearm_delay), w(&B::rearm_delay_on), w(&B::rearm_stop)}},
        {"p8",
         {d(&B::scan_time_min), d(&B::scan_time_max), d(&B::manoeuvre_time_min), d(&B::manoeuvre_time_max),
          w(&B::avoid_on), d(&B::station_far), d(&B::station_near), d(&B::jump_height),
          d(&B::cruise_throttle), w(&B::always_active), w(&B::wake_on_player), d(&B::p4_value_3),
          d(&B::circle_throttle), w(&B::scan_aim), w(&B::scan_hit), w(&B::scan_time), w(&B::manoeuvre_kind)}},
        {"p9",
         {d(&B::scan_aim_interval), d(&B::fire_interval), d(&B::scan_hit_interval), f(ai::kHealthLossTest),
          d(&B::health_loss_limit)}},
        {"p10", {d(&B::p10_value), w(&B::p10_flag)}},
        {"p11", {d(&B::p11_value)}},
        {"p12", {{ItemKind::kChassis}, f(ai::kP12FlagA), f(ai::kP12FlagB)}},
        {"p13", {f(ai::kP13Flag)}},
        {"skin", {w(&B::skin)}},
        {"lancemate", {{ItemKind::kLancemate}}},
    };
    return rows;
}

// The 32-bit pattern of an item's field.
std::uint32_t item_bits(const KeyItem& item, const AiParamBlock& p) {
    switch (item.kind) {
        case ItemKind::kDecimalItem:
            // Decimals are compared by bit pattern, so 0.0 and -0.0 count as a change, while a NaN
            // equals another with the same bits.
            return std::bit_cast<std::uint32_t>(p.*item.decimal);
        case ItemKind::kWholeItem:
            return static_cast<std::uint32_t>(p.*item.whole);
        case ItemKind::kFlag:
            return (p.flags & item.bit) != 0 ? 1u : 0u;
        case ItemKind::kChassis:
            return static_cast<std::uint32_t>(p.chassis);
        case ItemKind::kLancemate:
            // Only the low two bits belong to the tag: squad_flags of 0x07 gives 3, and a change
            // in a higher bit alone does not mark the row as changed.
            return p.squad_flags & 0x03u;
    }
    return 0;
}

bool row_changed(const KeyRow& row, const AiParamBlock& a, const AiParamBlock& b) {
    for (const KeyItem& item : row.items) {
        if (item_bits(item, a) != item_bits(item, b)) return true;
    }
    return false;
}

// Writes the whole row even when one value changed, since a list is replaced as a unit. Values are
// taken as they stand, so p must already be in the file's units.
AivBytes encode_row(const KeyRow& row, const AiParamBlock& p) {
    AivBytes body;
    for (const KeyItem& item : row.items) {
        switch (item.kind) {
            case ItemKind::kDecimalItem:
                put_decimal(body, p.*item.decimal);
                break;
            case ItemKind::kChassis:
                // A negative chassis means none is chosen and is written as the word "default";
                // others are written by their key, not by number.
                put_text(body, p.chassis < 0 ? "default" : korv3::mech_key(p.chassis));
                break;
            default:
                // Whole numbers, flags and the lancemate bits share one form; item_bits has
                // already reduced a flag to 0 or 1.
                put_whole(body, static_cast<std::int32_t>(item_bits(item, p)));
                break;
        }
    }
    return make_list(static_cast<std::uint32_t>(row.items.size()), body);
}

// Null tells the caller that the tag is not in the table. Otherwise the pointer lies inside the
// table's vector, so its distance from the start is the row's index.
const KeyRow* row_of(const std::string& key) {
    for (const KeyRow& row : aiv_edit_keys()) {
        if (key == row.key) return &row;
    }
    return nullptr;
}

// ---- Record comparisons.

bool texts_same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent texts are the same here, unlike AiParams::text_equal, which wants both present.
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
}

const AiParams& default_params() {
    static const AiParams* made = new AiParams();
    return *made;
}

bool can_configure(const AiParams& p) {
    return (p.flags & ai::kCanConfigure) != 0;
}

// ---- Reading one stored value list.

struct Item {
    std::size_t start;
    std::size_t end;
};

// The items of the list at the start of `b`; false when it is no list or an
// item does not fit.
// Differs from the old game: the file's counts sized the item tables ahead, so
// a count no file could hold asked for a huge block; items are now taken as
// they are found and a count beyond the bytes fails at the first missing item.
bool list_items(const std::uint8_t* b, std::size_t length, std::vector<Item>& items) {
    // The eight bytes are the type word and the count, which must be there before either is read.
    if (length < 8 || word_at(b, 0) != kList) return false;
    const std::uint32_t count = word_at(b, 4);
    std::size_t at = 8;
    // Starts at 1 because the count includes one extra, so a count of 0 or 1 gives no items and
    // still succeeds. On failure the items found so far remain in the vector.
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::optional<std::size_t> end = qrdr::skip_reader_node(b, length, at, 0);
        if (!end) return false;
        items.push_back({at, *end});
        at = *end;
    }
    return true;
}

// The stored value list parsed as the game reads it, through an anonymous
// temporary file.
bool parse_stored(const std::uint8_t* b, std::size_t length, const char* name, AivRecord& out) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return false;
    const bool written = std::fwrite(b, 1, length, file) == length;
    // The stream was just written, so it must be repositioned before it can be read. A short write
    // leaves node null and ends in failure after the file is closed.
    std::rewind(file);
    qrdr::Node* node = written ? qrdr::new_nodes(qrdr::kNone, 1) : nullptr;
    if (node != nullptr) qRdrReadNode(file, node);
    std::fclose(file);
    if (node == nullptr) return false;
    const bool parsed = ai::aiv_parse_record(&out, node, name) != nullptr;
    // The node is freed whether or not the record parsed.
    qrdr::free_node(node);
    return parsed;
}

std::string item_text(const std::uint8_t* b, const Item& item) {
    // Skips the type word and the length, eight bytes, to reach the letters. The item must be a
    // text: nothing is checked here.
    return std::string(reinterpret_cast<const char*>(b + item.start + 8), item.end - item.start - 8);
}

bool is_text(const std::uint8_t* b, const Item& item) {
    return word_at(b, item.start) == kText;
}

// ---- The edit store.

struct EditStore {
    std::map<std::string, AivBytes> records;
    std::string error;
};

EditStore& store() {
    // Never deleted, so the reference stays good until the program ends.
    static EditStore* made = new EditStore();
    return *made;
}

// ---- The editor's services.

bool no_read(std::string&, AivBytes&) {
    return false;
}
bool always_ready(EditorSaveOperation) {
    return true;
}
NetSave no_save(const std::string&, const std::string&, const AivBytes&, bool) {
    NetSave result;
    result.texts[3] = "no editor to save with";
    return result;
}
void keep_nothing(const std::string&, const AivBytes&) {}

EditorServices& services() {
    // Until services are given, reading and saving fail and the readiness test passes, so a save
    // still ends with a message instead of a call through null.
    static EditorServices s{no_read, always_ready, no_save, keep_nothing};
    return s;
}

// Handed to the readiness test, so that the service has a call that starts the save from the
// beginning. The result is dropped because such a call has nowhere to return it.
void save_again() {
    (void)aiv_save_edits();
}

}  // namespace

void set_editor_services(const EditorServices& given) {
    EditorServices& s = services();
    // A null member falls back to its default, so the editor_ functions below can call without a
    // test. Passing null also removes a service given earlier.
    s.read_aiv = given.read_aiv != nullptr ? given.read_aiv : no_read;
    s.save_ready = given.save_ready != nullptr ? given.save_ready : always_ready;
    s.save_changes = given.save_changes != nullptr ? given.save_changes : no_save;
    s.keep_saved = given.keep_saved != nullptr ? given.keep_saved : keep_nothing;
}

EditorServices editor_services() {
    return services();
}

bool editor_read_aiv(std::string& path, AivBytes& bytes) {
    return services().read_aiv(path, bytes);
}

bool editor_save_ready(EditorSaveOperation operation) {
    return services().save_ready(operation);
}

NetSave editor_save_changes(const std::string& archive, const std::string& entry, const AivBytes& bytes,
                            bool may_add) {
    return services().save_changes(archive, entry, bytes, may_add);
}

void editor_keep_saved(const std::string& archive, const AivBytes& bytes) {
    services().keep_saved(archive, bytes);
}

// ---- File operations.

bool aiv_index_records(const std::uint8_t* file, std::size_t length, std::vector<AivRecordPlace>& entries,
                       std::size_t& end) {
    // The file is a list whose first item is the list of records. The outer count sits at 4, the
    // inner type word at 8 and the inner count at 12, so the first record's name starts at 16.
    if (file == nullptr || length <= 15 || word_at(file, 0) != kList || word_at(file, 8) != kList)
        return false;
    const std::uint32_t count = word_at(file, 12);
    std::size_t at = 16;
    std::uint32_t i = 1;
    while (i < count) {
        const std::optional<std::size_t> e = qrdr::skip_reader_node(file, length, at, 0);
        if (!e) return false;
        // A record is a text followed by a list. The offset test keeps the type word after the
        // text within the file, and i + 1 < count keeps the pair within the inner list. With a
        // count of 5, two pairs take i from 1 to 3 to 5.
        if (*e <= length - 8 && i + 1 < count && word_at(file, at) == kText && word_at(file, *e) == kList) {
            const std::optional<std::size_t> f = qrdr::skip_reader_node(file, length, *e, 0);
            if (!f) return false;
            // start and end enclose the record's list only, not its name.
            entries.push_back({item_text(file, Item{at, *e}), *e, *f});
            at = *f;
            i += 2;
        } else {
            // An item that opens no pair is passed over alone, so the next item can still be a
            // record's name.
            at = *e;
            i += 1;
        }
    }
    // Where the inner list stops. Later items of the outer list begin here and are kept by the
    // rebuild.
    end = at;
    return true;
}

AivBytes aiv_encode_key(const char* key, const AivRecord& record) {
    // A null or unknown key gives empty bytes, which no known key can give.
    const KeyRow* row = key != nullptr ? row_of(key) : nullptr;
    return row != nullptr ? encode_row(*row, record) : AivBytes{};
}

AivBytes aiv_encode_pilot(const AivRecord& record) {
    AivBytes body;
    // An absent pilot still needs its place in the list and is written as an empty text, since the
    // can_configure pair follows it.
    put_text(body, record.pilot.value_or(""));
    put_text(body, "can_configure");
    AivBytes flag;
    put_text(flag, can_configure(record) ? "true" : "false");
    append(body, make_list(1, flag));
    return make_list(3, body);
}

AivBytes aiv_encode_sound_tag(const std::string& tag) {
    AivBytes body;
    put_text(body, tag);
    return make_list(1, body);
}

AivBytes aiv_encode_vlist(const AivRecord& record) {
    AivBytes body;
    std::uint32_t entries = 0;
    if (record.conditions != nullptr) {
        // Each condition becomes a list of 17 values told apart by position alone, so a value is
        // written even when its bit is off. Ranges are written as they stand, which is why the
        // patch passes its normalized copy.
        for (const ai::ParamCondition& c : *record.conditions) {
            AivBytes e;
            const auto on = [&](std::uint8_t bits, std::uint8_t bit) {
                put_whole(e, (bits & bit) != 0 ? 1 : 0);
            };
            const auto name_or_zero = [&](const char* name) {
                if (name != nullptr) {
                    put_text(e, name);
                } else {
                    // A missing region or valve is a whole 0 where the name would be, so the later
                    // positions do not shift.
                    put_whole(e, 0);
                }
            };
            on(c.mode, ai::kConditionInvert);
            on(c.mode, ai::kConditionAmmo);
            put_decimal(e, c.ammo_level);
            on(c.mode, ai::kConditionHit);
            on(c.mode, ai::kConditionHealth);
            put_decimal(e, c.health_level);
            on(c.mode, ai::kConditionHeat);
            put_decimal(e, c.heat_level);
            on(c.region_mode, ai::kRegionInside);
            name_or_zero(c.region != nullptr ? c.region->name() : nullptr);
            on(c.mode, ai::kConditionSight);
            put_decimal(e, c.sight_range);
            on(c.mode, ai::kConditionNear);
            put_decimal(e, c.near_range);
            on(c.mode, ai::kConditionAlways);
            name_or_zero(c.valve != nullptr ? c.valve->name().c_str() : nullptr);
            on(c.region_mode, ai::kRegionOutside);
            append(body, make_list(17, e));
            ++entries;
        }
    }
    return make_list(entries, body);
}

AivBytes aiv_patch_record(const std::uint8_t* stored, std::size_t length, const AivRecord& edited,
                          std::int32_t has_korv3, std::int32_t korv3_value, const char* name) {
    // 1. The stored record.
    AivRecord old;
    std::vector<Item> items;
    // With no stored record, old stays as constructed and items stays empty. What gets written is
    // then the fixed opening items and whatever differs from a fresh record.
    const bool have_stored = stored != nullptr && length != 0;
    if (have_stored) {
        if (!list_items(stored, length, items)) return {};
        if (!parse_stored(stored, length, name, old)) return {};
    }
    // 2. The output copy, in the file's units.
    AivRecord out;
    // Changes are judged between old and edited; out only supplies the values to write, because
    // normalize has converted its ranges and heading. The assignment takes the AiParams part
    // alone, and the korv3 values come from the arguments.
    static_cast<AiParams&>(out) = edited;
    out.normalize();

    // Items are counted from 1 here and in the walk below, hence the k - 1 at each access.
    const auto has_item = [&](std::size_t k) { return k >= 1 && k <= items.size(); };
    const auto copy_item = [&](AivBytes& body, std::size_t k) {
        append(body, stored, items[k - 1].start, items[k - 1].end);
    };
    AivBytes body;
    std::uint32_t count = 0;

    // 3. Kind, position and yaw always; the team when needed.
    if (has_item(1) && old.net_number == edited.net_number) {
        copy_item(body, 1);
    } else {
        put_whole(body, out.net_number);
    }
    ++count;
    bool same_place = true;
    for (int k = 0; k < 3; ++k) {
        // The position is one list of three decimals, so one changed coordinate has the whole list
        // written anew.
        same_place = same_place && std::bit_cast<std::uint32_t>(old.start_position[k]) ==
                                       std::bit_cast<std::uint32_t>(edited.start_position[k]);
    }
    if (has_item(2) && same_place) {
        copy_item(body, 2);
    } else {
        AivBytes place;
        for (float v : out.start_position) put_decimal(place, v);
        append(body, make_list(3, place));
    }
    ++count;
    if (has_item(3) && std::bit_cast<std::uint32_t>(old.start_heading) ==
                           std::bit_cast<std::uint32_t>(edited.start_heading)) {
        copy_item(body, 3);
    } else {
        put_decimal(body, out.start_heading);
    }
    ++count;
    // A stored fourth item that is a text is the first tag of a record
    // without a team: a team item goes in before it only when the team
    // changed, and the tags are walked from it.
    const bool fourth_is_tag = has_item(4) && is_text(stored, items[3]) && items.size() > 4;
    std::size_t first_tag = 5;
    if (fourth_is_tag) {
        first_tag = 4;
        if (edited.team != old.team) {
            put_whole(body, out.team);
            ++count;
        }
    } else if (items.size() > 3 || edited.team != AiParams::team_of_name(name)) {
        // A record without a fourth item gets a team only if it differs from the one its name
        // implies: a new "player" with team 1 writes none, with team 0 it writes 0.
        if (has_item(4) && old.team == edited.team) {
            copy_item(body, 4);
        } else {
            put_whole(body, out.team);
        }
        ++count;
    }

    // 4. The conflict facts.
    const bool p8_same = !row_changed(*row_of("p8"), old, edited);
    const bool vlist_same = old.conditions_equal(edited);
    bool holds_p4 = false;
    for (std::size_t k = first_tag; k < items.size(); ++k) {
        if (is_text(stored, items[k - 1]) && item_text(stored, items[k - 1]) == "p4") holds_p4 = true;
    }
    const bool pilot_same =
        texts_same(old.pilot, edited.pilot) && can_configure(old) == can_configure(edited);
    // With no pilot text and the default can_configure, the tag has nothing to say and is dropped
    // or left out.
    const bool pilot_wanted =
        edited.pilot.has_value() || can_configure(edited) != can_configure(default_params());
    const bool korv3_same = old.has_korv3 == has_korv3 && old.korv3_value == korv3_value;
    const auto korv3_list = [&] {
        AivBytes v;
        put_whole(v, korv3_value);
        return make_list(1, v);
    };

    // 5. The stored tags and items.
    std::vector<bool> seen(aiv_edit_keys().size(), false);
    bool met_pilot = false, met_sound = false, met_vlist = false, met_korv3 = false;
    for (std::size_t k = first_tag; k <= items.size(); ++k) {
        // An item that is no text, or a last text with no value after it, is copied alone. Past
        // this point item k + 1 exists.
        if (!is_text(stored, items[k - 1]) || k == items.size()) {
            copy_item(body, k);
            ++count;
            continue;
        }
        const std::string tag = item_text(stored, items[k - 1]);
        // Keeping is the default, so a tag that none of the branches knows passes through with its
        // value unchanged.
        enum { kKeep, kReplace, kDrop } how = kKeep;
        AivBytes value;
        if (const KeyRow* row = row_of(tag)) {
            // Marked even when nothing changed, so that step 6 does not add the tag a second time.
            seen[static_cast<std::size_t>(row - aiv_edit_keys().data())] = true;
            if (row_changed(*row, old, edited)) {
                how = kReplace;
                value = encode_row(*row, out);
            }
        } else if (tag == "sound_tag") {
            met_sound = true;
            if (!texts_same(old.sound_tag, edited.sound_tag)) {
                if (edited.sound_tag.has_value()) {
                    how = kReplace;
                    value = aiv_encode_sound_tag(*edited.sound_tag);
                } else {
                    how = kDrop;
                }
            }
        } else if (tag == "pilot") {
            met_pilot = true;
            if (!pilot_same) {
                if (pilot_wanted) {
                    how = kReplace;
                    value = aiv_encode_pilot(out);
                } else {
                    how = kDrop;
                }
            }
        } else if (tag == "vlist") {
            met_vlist = true;
            // p4 is dropped when either p8 or the conditions change. The vlist is therefore
            // written in full as well when only p8 changed and a p4 was stored.
            if (!(vlist_same && (p8_same || !holds_p4))) {
                how = kReplace;
                value = aiv_encode_vlist(out);
            }
        } else if (tag == "korv3") {
            met_korv3 = true;
            if (!korv3_same) {
                how = kReplace;
                value = korv3_list();
            }
        } else if (tag == "p3" || tag == "p5" || tag == "p7") {
            // The p8 row itself is then written, in place if the record has one and in step 6 if
            // not.
            if (!p8_same) how = kDrop;
        } else if (tag == "p4") {
            if (!(p8_same && vlist_same)) how = kDrop;
        }
        if (how == kKeep) {
            copy_item(body, k);
            copy_item(body, k + 1);
            count += 2;
        } else if (how == kReplace) {
            // The tag's own bytes are kept and only the value after it is new, so the tag holds
            // its place in the record.
            copy_item(body, k);
            append(body, value);
            count += 2;
        }
        ++k;  // the value went with its tag
    }

    // 6. What the stored record lacked.
    const auto add = [&](const std::string& key, const AivBytes& value) {
        put_text(body, key);
        append(body, value);
        // A tag and its value are two items of the record's list.
        count += 2;
    };
    for (std::size_t r = 0; r < aiv_edit_keys().size(); ++r) {
        const KeyRow& row = aiv_edit_keys()[r];
        // A missing tag is added only when its values differ from what the stored record parsed
        // to, so an untouched record gains no tags.
        if (!seen[r] && row_changed(row, old, edited)) add(row.key, encode_row(row, out));
    }
    if (!met_pilot && !pilot_same && pilot_wanted) add("pilot", aiv_encode_pilot(out));
    if (!met_sound && edited.sound_tag.has_value() && !texts_same(old.sound_tag, edited.sound_tag))
        add("sound_tag", aiv_encode_sound_tag(*edited.sound_tag));
    if (!met_vlist && (!vlist_same || (!p8_same && holds_p4))) add("vlist", aiv_encode_vlist(out));
    // A record that had no korv3 tag gets one only when the caller sets has_korv3.
    if (!met_korv3 && has_korv3 != 0 && !korv3_same) add("korv3", korv3_list());

    // 7.
    return make_list(count, body);
}

AivBytes aiv_virirod_file(const std::uint8_t* file, std::size_t length, const std::vector<AivEdit>& edits) {
    std::vector<AivRecordPlace> entries;
    std::size_t records_end = 0;
    if (!aiv_index_records(file, length, entries, records_end)) return {};
    AivBytes body;
    body.reserve(length);
    std::vector<bool> used(edits.size(), false);
    // The edits of each name in the order given; each replaces one record.
    std::unordered_map<std::string_view, std::deque<std::size_t>> waiting;
    // The keys are views of the names in edits, which must stay unchanged while the map is in use.
    // Two edits of one name go to the first and second record of that name.
    for (std::size_t e = 0; e < edits.size(); ++e) waiting[edits[e].first].push_back(e);
    // The offset up to which the old file has been dealt with. Records come in file order, so it
    // only moves forward, and each gap copied includes the next record's name.
    std::size_t copied = 16;
    for (const AivRecordPlace& entry : entries) {
        const auto found = waiting.find(entry.name);
        if (found == waiting.end() || found->second.empty()) continue;
        const std::size_t e = found->second.front();
        found->second.pop_front();
        used[e] = true;
        append(body, file, copied, entry.start);
        append(body, edits[e].second);
        copied = entry.end;
    }
    append(body, file, copied, records_end);
    std::uint32_t added = 0;
    for (std::size_t e = 0; e < edits.size(); ++e) {
        // An edit that found no record becomes a new one at the end of the inner list.
        if (used[e]) continue;
        put_text(body, edits[e].first);
        append(body, edits[e].second);
        added += 2;
    }
    AivBytes out;
    out.reserve(body.size() + (length - records_end) + 16);
    put_word(out, kList);
    // New records go into the inner list, so the outer count stays. Two records added to an inner
    // count of 5 give 9, as each brings a name and a list.
    put_word(out, word_at(file, 4));
    put_word(out, kList);
    put_word(out, word_at(file, 12) + added);
    append(out, body);
    append(out, file, records_end, length);
    return out;
}

// ---- The edit store.

void aiv_apply_edit(const char* name, const AivRecord& record, std::int32_t has_korv3,
                    std::int32_t korv3_value) {
    // The file is read again on each apply and the patch is made against its stored record, not
    // against an earlier result in the store. A failed apply sets the error and leaves earlier
    // results in place.
    EditStore& s = store();
    std::string path;
    AivBytes file;
    std::vector<AivRecordPlace> entries;
    std::size_t records_end = 0;
    if (!editor_read_aiv(path, file) || !aiv_index_records(file.data(), file.size(), entries, records_end)) {
        s.error = kNoAiv;
        return;
    }
    const std::string key = name != nullptr ? name : "";
    // Differs from the old game: the apply patched the last record of the
    // name while the save put the result in the place of the first; both now
    // take the first, so a second record of the name stays as it was.
    const AivRecordPlace* found = nullptr;
    for (const AivRecordPlace& entry : entries) {
        if (entry.name == key) {
            found = &entry;
            break;
        }
    }
    AivBytes patched = found != nullptr
                           ? aiv_patch_record(file.data() + found->start, found->end - found->start, record,
                                              has_korv3, korv3_value, key.c_str())
                           : aiv_patch_record(nullptr, 0, record, has_korv3, korv3_value, key.c_str());
    // A patched record is never empty, so this can only be a stored record that failed to read.
    if (patched.empty()) {
        s.error = "record " + key + " does not read";
        return;
    }
    s.records[key] = std::move(patched);
}

void aiv_clear_edits() {
    EditStore& s = store();
    s.records.clear();
    s.error.clear();
}

NetSave aiv_save_edits() {
    NetSave result;
    // Asked before anything is read. When the service is not ready, the edits stay in the store
    // for the later call.
    if (!editor_save_ready(save_again)) {
        result.texts[3] = "the copy's name is asked first";
        return result;
    }
    EditStore& s = store();
    if (s.records.empty()) {
        // A failed apply is reported only when nothing else is there to save.
        result.texts[3] = s.error.empty() ? "no vehicle applied" : s.error;
        return result;
    }
    std::string path;
    AivBytes file;
    if (!editor_read_aiv(path, file)) {
        result.texts[3] = kNoAiv;
        return result;
    }
    // The map yields one edit per name, in name order, so new vehicles are appended in that order
    // and a second record of a name is not touched.
    const std::vector<AivEdit> edits(s.records.begin(), s.records.end());
    AivBytes rebuilt = aiv_virirod_file(file.data(), file.size(), edits);
    if (rebuilt.empty()) {
        result.texts[3] = "aiv.qrd does not read as a reader file";
        return result;
    }
    result = editor_save_changes(path, "aiv.qrd", rebuilt, false);
    // Only status 1 counts as saved; any other becomes 0 while the service's texts are passed on.
    // The store is not emptied here, so the same edits go into the next save until aiv_clear_edits
    // is called.
    if (result.status == 1) {
        editor_keep_saved(path, rebuilt);
    } else {
        result.status = 0;
    }
    return result;
}

}  // namespace korv3
