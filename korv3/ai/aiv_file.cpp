/*
 * Answers look-ups in the vehicle file by parsing an entry's value list into an AivRecord each
 * time, unless an edit kept under that name is copied out instead. A parse resets the record,
 * reads the leading items by place, lets read_keys fill parameters and orders key by key, and
 * converts to working units last. Every AivRecord, including the edits the file itself keeps,
 * acquires the shared file while it lives and releases it at its end. A caller therefore makes its
 * record before the look-up, and the file can unload when the last record goes.
 */
#include "korv3/ai/aiv_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/region.h"
#include "korv3/ai/valve.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3::ai {

using namespace korv3::weapon_values;
using qrdr::Node;

namespace {

constexpr const char* kAivSource = "C:\\morvane\\Korv3\\QRdrAiv";
constexpr std::uint32_t kAiReport = 0x2000;

bool is_number(const Node* node) {
    return node != nullptr && (node->type == qrdr::kWhole || node->type == qrdr::kDecimal);
}

// A switch item: on when it is a number whose 32 bits are not all zero.
bool switch_on(const Node* node) {
    // The test is on the bits, not the value: a decimal 0.5 is on, and so is a decimal minus zero,
    // whose sign bit is set.
    return raw_word(node) != 0;
}

void set_flag(std::uint8_t* flags, std::uint8_t bit, bool on) {
    *flags = static_cast<std::uint8_t>(on ? (*flags | bit) : (*flags & ~bit));
}

// The key's value anywhere in the record when it is a list, else null.
const Node* list_key(const Node* value, const char* key) {
    const Node* v = qrdr::find_value(value, key);
    return v != nullptr && v->type == qrdr::kList ? v : nullptr;
}

// The four delays from a list's items, in the order given.
void take_four(const Node* list, const std::int32_t order[4], float out[4]) {
    // Output slot k takes item order[k], so the caller's order array decides which item becomes
    // which delay.
    for (std::int32_t k = 0; k < 4; ++k) out[k] = raw_float_or_zero(item(list, order[k]));
}

// The slots are scan minimum, scan maximum, manoeuvre minimum, manoeuvre maximum; each order array
// passed to take_four has to produce that sequence.
void set_delays(AiParams* p, const float d[4]) {
    p->scan_time_min = d[0];
    p->scan_time_max = d[1];
    p->manoeuvre_time_min = d[2];
    p->manoeuvre_time_max = d[3];
}

// Items 1 to 4 of p4 and p7: activity, what the activation range is measured
// to, the fourth fire-control number and the attack throttle.
void read_activity(AiParams* p, const Node* list) {
    p->always_active = raw_word(item(list, 1));
    p->wake_on_player = raw_word(item(list, 2));
    p->p4_value_3 = raw_float_or_zero(item(list, 3));
    p->circle_throttle = raw_float_or_zero(item(list, 4));
}

// The region and valve names of orders that the old missions misspelt.
const char* corrected_region(const char* name) {
    // An order may name no region, so null passes through before the comparisons; any other name
    // comes back unchanged.
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "reg_inside_c4m7") == 0) return "reg_inside_c4bm7";
    if (std::strcmp(name, "reg_outside_c4m7") == 0) return "reg_outside_c4bm7";
    return name;
}
const char* corrected_valve(const char* name) {
    if (name != nullptr && std::strcmp(name, "reg_outside_c4m5") == 0) return "outside_c4m5";
    return name;
}

// An order from items 1 to 14 of an order entry (found from item `first` of
// the list on), the active switch and the valve name at the items given, and
// the leaves switch at its item when one is given (else none).
struct OrderPlaces {
    // Places are item numbers in the list, counted from 1. Zero is free to mean "no such item":
    // for `active` it makes the order always active, for `leaves` it leaves the outside bit clear.
    std::int32_t first;
    std::int32_t active;
    std::int32_t valve;
    std::int32_t leaves;
};
ParamCondition read_order(const Node* list, const OrderPlaces& places, bool correct_names) {
    // Maps the entry's own numbering onto the list. With first = 9, as for p4, at(1) is item 9 and
    // at(14) is item 22; with first = 1 the two numberings agree.
    const auto at = [&](std::int32_t k) { return item(list, places.first + k - 1); };
    ParamCondition c;
    std::uint8_t mode = 0;
    set_flag(&mode, kConditionInvert, switch_on(at(1)));
    set_flag(&mode, kConditionAmmo, switch_on(at(2)));
    c.ammo_level = raw_float_or_zero(at(3));
    set_flag(&mode, kConditionHit, switch_on(at(4)));
    set_flag(&mode, kConditionHealth, switch_on(at(5)));
    c.health_level = raw_float_or_zero(at(6));
    set_flag(&mode, kConditionHeat, switch_on(at(7)));
    c.heat_level = raw_float_or_zero(at(8));
    std::uint8_t region_mode = 0;
    set_flag(&region_mode, kRegionInside, switch_on(at(9)));
    const char* region_name = text_of(at(10));
    set_flag(&mode, kConditionSight, switch_on(at(11)));
    c.sight_range = raw_float_or_zero(at(12));
    set_flag(&mode, kConditionNear, switch_on(at(13)));
    c.near_range = raw_float_or_zero(at(14));
    // The zero test comes first because place 0 stands for a form without an active switch, not
    // for an item to be read.
    set_flag(&mode, kConditionAlways, places.active == 0 || switch_on(item(list, places.active)));
    const char* valve_name = text_of(item(list, places.valve));
    if (places.leaves != 0) set_flag(&region_mode, kRegionOutside, switch_on(item(list, places.leaves)));
    // The names have to be corrected before the look-ups below, which go by name.
    if (correct_names) {
        region_name = corrected_region(region_name);
        valve_name = corrected_valve(valve_name);
    }
    c.mode = mode;
    c.region_mode = region_mode;
    // An order without a region or valve name keeps a null pointer there; the look-up is not
    // called with null.
    c.region = region_name != nullptr ? region_get(region_name) : nullptr;
    c.valve = valve_name != nullptr ? valve_get(valve_name) : nullptr;
    return c;
}

void append_order(AiParams* p, const ParamCondition& c) {
    // The list is made with the first order, so a record without orders has a null `conditions`.
    // Orders keep the sequence in which they are read: the one in p4 comes before those of vlist.
    if (p->conditions == nullptr) p->conditions = std::make_unique<ConditionList>();
    p->conditions->push_back(c);
}

std::vector<LancemateVoice>& voice_rows() {
    static std::vector<LancemateVoice> rows;
    return rows;
}
bool g_voices_missing_told = false;

// The lancemates' records get their radio voices by their record names.
void lancemate_voice(AiParams* p, const char* name) {
    // A tag that the record's own sound_tag key gave is not replaced, which is why read_keys calls
    // this only after reading that key.
    if (name == nullptr || p->sound_tag.has_value()) return;
    if (voice_rows().empty()) {
        // Told once per installed table, since records are parsed at every look-up and the line
        // would otherwise repeat for each of them.
        if (!g_voices_missing_told) {
            g_voices_missing_told = true;
            std::fprintf(stderr,
                         "kv3: aiv: the lancemates' voice table is not installed; lancemate records keep no "
                         "voice tag\n");
        }
        return;
    }
    for (const LancemateVoice& row : voice_rows()) {
        // A row that does not count is skipped rather than ending the search, so a later row of
        // the same name can still match. Among the rows that count, the first match wins.
        if (row.fixes_only && !korv3::fixes_switch()) continue;
        if (row.record_name == name) {
            p->sound_tag = row.voice_tag;
            return;
        }
    }
}

// What the old forms p3, p4, p5 and p7 leave when p8 is absent, and the report
// when p8 stands beside them.
void settle_old_forms(AiParams* p, const char* name, const Node* p3, const Node* p4, const Node* p5,
                      const Node* p7, const Node* p8) {
    // The name may be null, and the reports below print it as text.
    const char* shown = name != nullptr ? name : "";
    // With p8 present nothing is settled here: read_keys read p8 after the old forms, so its
    // values already stand in the fields they share.
    if (p8 != nullptr) {
        if (p3 != nullptr || p4 != nullptr || p5 != nullptr || p7 != nullptr) {
            qerr::reportf(kAiReport, kAivSource, 855,
                          "record \"%s\": tag p8 is incompatible with tags p3, p4, p5, and p7", shown);
        }
        return;
    }
    // The scan maximum stands before the minimum in p4 and p7, hence 6 before 5. Items 5 to 8 of
    // 4, 2, 1, 3 give the delays 2, 4, 1, 3.
    static constexpr std::int32_t kScanOrder[4] = {6, 5, 7, 8};
    float scan[4] = {0, 0, 0, 0};
    // p7 goes before p4: when both are present, p4's delays are not looked at.
    if (p7 != nullptr) {
        take_four(p7, kScanOrder, scan);
    } else if (p4 != nullptr) {
        take_four(p4, kScanOrder, scan);
    }
    if (p3 != nullptr) {
        if (p7 != nullptr) {
            static constexpr std::int32_t kPlain[4] = {1, 2, 3, 4};
            float given[4];
            take_four(p3, kPlain, given);
            bool differ = false;
            for (std::int32_t k = 0; k < 4; ++k) differ = differ || given[k] != scan[k];
            // A p3 that repeats p7's delays is not reported. The comparison is exact and made
            // after the reordering, so a p3 of 2, 4, 1, 3 agrees with p7 items 5 to 8 of 4, 2, 1,
            // 3.
            if (differ) {
                qerr::reportf(kAiReport, kAivSource, 875,
                              "%s: p3 scan parameters are ignored in favor of p7 parameters", shown);
            }
        }
        set_delays(p, scan);
    }
    if (p5 != nullptr) {
        const std::int64_t s = static_cast<std::int64_t>(raw_word(item(p5, 4))) + raw_word(item(p5, 5));
        if (s == 1) {
            p->manoeuvre_kind = 0;
        } else if (s == 2) {
            p->manoeuvre_kind = 1;
        } else if (s == 3) {
            qerr::reportf(kAiReport, kAivSource, 885,
                          "%s: p3: setting both scan and jump is not allowed, ignoring jump", shown);
            p->manoeuvre_kind = 0;
        }
    }
}

// Keys are found by name, so their order in the file does not matter, but the order of the blocks
// here does: p4, p7 and p8 write some of the same fields and the later block wins. A key that is
// absent leaves its fields as they were after the reset. Values go in as the file has them;
// aiv_parse_record converts them afterwards.
void read_keys(AivRecord* r, const Node* v, const char* name) {
    AiParams* p = r;
    if (const Node* l = list_key(v, "params")) {
        p->activation_range = raw_float_or_zero(item(l, 1));
        p->attack_enabled = raw_word(item(l, 2));
        p->attack_range = raw_float_or_zero(item(l, 3));
        p->leash_range = raw_float_or_zero(item(l, 4));
        p->arrive_distance = raw_float_or_zero(item(l, 5));
        p->near_distance = raw_float_or_zero(item(l, 6));
        p->params_7 = raw_float_or_zero(item(l, 7));
        p->fire_delay_a = raw_float_or_zero(item(l, 8));
        p->fire_delay_b = raw_float_or_zero(item(l, 9));
    }
    if (const Node* l = list_key(v, "p2")) {
        p->movement_kind = raw_word(item(l, 1));
        set_flag(&p->flags, kLeashTest, switch_on(item(l, 2)));
        set_flag(&p->flags, kTimeLimitTest, switch_on(item(l, 3)));
        set_flag(&p->flags, kLowHealthTest, switch_on(item(l, 4)));
        p->circle_radius = raw_float_or_zero(item(l, 5));
        p->circle_band = raw_float_or_zero(item(l, 6));
        p->engagement_time = raw_float_or_zero(item(l, 7));
        p->low_health_level = raw_float_or_zero(item(l, 8));
    }
    const Node* p3 = list_key(v, "p3");
    if (p3 != nullptr) {
        static constexpr std::int32_t kPlain[4] = {1, 2, 3, 4};
        float d[4];
        take_four(p3, kPlain, d);
        set_delays(p, d);
        p->station_far = raw_float_or_zero(item(p3, 5));
        p->station_near = raw_float_or_zero(item(p3, 6));
    }
    const Node* p4 = list_key(v, "p4");
    if (p4 != nullptr) {
        read_activity(p, p4);
        // The valve's name decides whether p4 carries an order at all; without a text at item 23,
        // items 9 to 22 are ignored.
        if (text_of(item(p4, 23)) != nullptr) {
            // Items 9 to 22 are the order entry's items 1 to 14, item 23 its
            // valve; the order is active and has no leaves switch.
            append_order(p, read_order(p4, OrderPlaces{9, 0, 23, 0}, false));
        }
    }
    if (const Node* l = list_key(v, "pilot")) {
        if (const char* key = text_of(item(l, 1))) {
            const char* shown = translate_name(key);
            // When the key has no translation, the pilot stays as the reset left it.
            if (shown != nullptr) p->pilot = std::string(shown);
        }
        std::uint8_t can_configure = 0;
        // The flag is touched only when the key is found, so a pilot list without can_configure
        // keeps the flag's earlier state.
        if (qrdr::get_bool(l, "can_configure", &can_configure))
            set_flag(&p->flags, kCanConfigure, can_configure != 0);
    }
    const Node* p5 = list_key(v, "p5");
    // Items 4 and 5 are not read here; settle_old_forms looks at them, and only when the record
    // has no p8.
    if (p5 != nullptr) {
        p->jump_height = raw_float_or_zero(item(p5, 1));
        p->cruise_throttle = raw_float_or_zero(item(p5, 2));
        p->avoid_on = raw_word(item(p5, 3));
    }
    if (const Node* l = list_key(v, "p6")) {
        p->inert = raw_word(item(l, 1));
        p->rearm_delay = raw_float_or_zero(item(l, 2));
        p->rearm_delay_on = raw_word(item(l, 3));
        p->rearm_stop = raw_word(item(l, 4));
    }
    const Node* p7 = list_key(v, "p7");
    // Read after p4, so where both are present p7's four activity values replace p4's.
    if (p7 != nullptr) read_activity(p, p7);
    const Node* p8 = list_key(v, "p8");
    // Has to stay after p3, p4, p5 and p7, whose fields it writes again in full; moved earlier,
    // the old forms would overwrite it.
    if (p8 != nullptr) {
        static constexpr std::int32_t kPlain[4] = {1, 2, 3, 4};
        float d[4];
        take_four(p8, kPlain, d);
        set_delays(p, d);
        p->avoid_on = raw_word(item(p8, 5));
        p->station_far = raw_float_or_zero(item(p8, 6));
        p->station_near = raw_float_or_zero(item(p8, 7));
        p->jump_height = raw_float_or_zero(item(p8, 8));
        p->cruise_throttle = raw_float_or_zero(item(p8, 9));
        p->always_active = raw_word(item(p8, 10));
        p->wake_on_player = raw_word(item(p8, 11));
        p->p4_value_3 = raw_float_or_zero(item(p8, 12));
        p->circle_throttle = raw_float_or_zero(item(p8, 13));
        p->scan_aim = raw_word(item(p8, 14));
        p->scan_hit = raw_word(item(p8, 15));
        p->scan_time = raw_word(item(p8, 16));
        p->manoeuvre_kind = raw_word(item(p8, 17));
    }
    if (const Node* l = list_key(v, "p9")) {
        p->scan_aim_interval = raw_float_or_zero(item(l, 1));
        p->fire_interval = raw_float_or_zero(item(l, 2));
        p->scan_hit_interval = raw_float_or_zero(item(l, 3));
        set_flag(&p->flags, kHealthLossTest, switch_on(item(l, 4)));
        p->health_loss_limit = raw_float_or_zero(item(l, 5));
    }
    if (const Node* l = list_key(v, "p10")) {
        p->p10_value = raw_float_or_zero(item(l, 1));
        p->p10_flag = raw_word(item(l, 2));
    }
    if (const Node* l = list_key(v, "p11")) p->p11_value = raw_float_or_zero(item(l, 1));
    if (const Node* l = list_key(v, "p12")) {
        const char* key = text_of(item(l, 1));
        // -1 marks a p12 list that names no chassis, and keeps a null key from reaching the
        // look-up.
        p->chassis = key != nullptr ? korv3::mech_index(key) : -1;
        set_flag(&p->flags, kP12FlagA, switch_on(item(l, 2)));
        set_flag(&p->flags, kP12FlagB, switch_on(item(l, 3)));
    }
    if (const Node* l = list_key(v, "p13")) set_flag(&p->flags, kP13Flag, switch_on(item(l, 1)));
    if (const Node* l = list_key(v, "sound_tag")) {
        char* tag = nullptr;
        if (qrdr::node_text(l, &tag) && tag != nullptr) {
            p->sound_tag = std::string(tag);
        } else {
            // A sound_tag list without a text clears the tag, and the lancemates' table below may
            // then still supply one.
            p->sound_tag.reset();
        }
    }
    lancemate_voice(p, name);
    if (const Node* l = list_key(v, "skin")) p->skin = raw_word(item(l, 1));
    if (const Node* l = list_key(v, "lancemate")) {
        std::int32_t state = 0;
        if (qrdr::node_keyword(l, &state)) {
            // Only the two low bits hold the lancemate state; the others are kept. Flags of 0x0E
            // with state 1 become 0x0C | 0x01 = 0x0D.
            p->squad_flags = static_cast<std::uint8_t>((p->squad_flags & ~0x03) | (state & 0x03));
        }
    }
    const Node* vlist = list_key(v, "vlist");
    // This is a different switch from the one lancemate_voice asks for its `fixes_only` rows.
    const bool fixes = korv3::small_fixes_switch();
    // The count includes the length element, so 2 means at least one entry. An empty vlist is
    // treated like a missing one and falls through to the search for bare orders.
    if (vlist != nullptr && list_count(vlist) >= 2) {
        for (std::int32_t i = 1; i < list_count(vlist); ++i) {
            const Node* entry = item(vlist, i);
            if (entry == nullptr || entry->type != qrdr::kList) continue;
            // Item 17 exists only when the count is 18 or more. A shorter entry of 16 items is
            // still read as an order, without the leaves switch.
            const std::int32_t leaves = list_count(entry) >= 18 ? 17 : 0;
            append_order(p, read_order(entry, OrderPlaces{1, 15, 16, leaves}, fixes));
        }
    } else if (fixes) {
        // Orders written straight into the record: a list of 17 items or more
        // that is no key's value and does not start with a text.
        for (std::int32_t i = 5; i < list_count(v); ++i) {
            // The search starts at item 5 because items 1 to 4 are read by place.
            const Node* entry = item(v, i);
            if (entry == nullptr || entry->type != qrdr::kList || list_count(entry) < 18) continue;
            // A list right after a text is taken as that key's value, and a list that starts with
            // a text is no order. Both tests are needed to keep keyed lists from being read as
            // orders.
            if (text_of(item(entry, 1)) != nullptr || text_of(item(v, i - 1)) != nullptr) continue;
            // Place 17 needs no check of its own here, as shorter lists were skipped above.
            append_order(p, read_order(entry, OrderPlaces{1, 15, 16, 17}, true));
        }
    }
    if (const Node* l = list_key(v, "korv3")) {
        // Presence and value are kept apart: a korv3 key with 0, or with something other than a
        // number, gives has_korv3 1 and korv3_value 0.
        r->has_korv3 = 1;
        r->korv3_value = is_number(item(l, 1)) && raw_word(item(l, 1)) != 0 ? 1 : 0;
    }
    // Runs last because it compares the old forms with one another and replaces fields set above.
    settle_old_forms(p, name, p3, p4, p5, p7, p8);
}

}  // namespace

// ---- Records

AivRecord::AivRecord() {
    // Each constructor takes one hold on the file and the destructor gives one back. Assignment
    // takes none, since both records already have theirs.
    aiv_file().acquire();
}

AivRecord::AivRecord(const AivRecord& other)
    : AiParams(other), has_korv3(other.has_korv3), korv3_value(other.korv3_value) {
    // The copy is destroyed on its own, so it needs its own hold; without it the file would be
    // released once too often.
    aiv_file().acquire();
}

AivRecord::~AivRecord() {
    aiv_file().release();
}

// ---- The file

AivFile::AivFile() : RdrFile("aiv") {}

AivFile::~AivFile() {
    // Goes through clear_edits rather than leaving the map to its own destruction, so that
    // `edits_` is already null while the records release the file.
    clear_edits();
}

bool AivFile::unload() {
    // The edits go first, so none of them outlives the file's contents and answers look-ups after
    // a reload.
    clear_edits();
    return RdrFile::unload();
}

// The pointer stays good until the edits are cleared: a later store under the same name changes
// the record in place. Callers that need it longer have to copy it.
const AivRecord* AivFile::edited_record(const char* name) const {
    if (name == nullptr || edits_ == nullptr) return nullptr;
    const auto found = edits_->find(name);
    return found != edits_->end() ? found->second.get() : nullptr;
}

bool AivFile::store_edit(const char* name, const AivRecord& record) {
    if (name == nullptr) return false;
    if (edits_ != nullptr) {
        const auto found = edits_->find(name);
        if (found != edits_->end()) {
            AivRecord& kept = *found->second;
            if (AiParams::text_equal(kept.pilot, record.pilot) &&
                AiParams::text_equal(kept.sound_tag, record.sound_tag) && kept.conditions_equal(record) &&
                kept.block_equal(record)) {
                return false;
            }
            // Assigned in place so that pointers from edited_record stay valid. The base part goes
            // over as a whole; the two korv3 fields lie outside it and follow separately.
            static_cast<AiParams&>(kept) = record;
            kept.has_korv3 = record.has_korv3;
            kept.korv3_value = record.korv3_value;
            return true;
        }
    } else {
        // Made with the first edit; a null map means that there are no edits.
        edits_ = std::make_unique<std::map<std::string, std::unique_ptr<AivRecord>>>();
    }
    // The kept record acquires the file like any other, so the file stays in use as long as an
    // edit exists.
    auto made = std::make_unique<AivRecord>();
    static_cast<AiParams&>(*made) = record;
    made->has_korv3 = record.has_korv3;
    made->korv3_value = record.korv3_value;
    (*edits_)[name] = std::move(made);
    return true;
}

void AivFile::clear_edits() {
    // Detached first: the last record's release may unload the file, which
    // clears the edits again and must find none.
    std::unique_ptr<std::map<std::string, std::unique_ptr<AivRecord>>> doomed = std::move(edits_);
    doomed.reset();
}

AivFile& aiv_file() {
    static AivFile file;
    return file;
}

// ---- Look-ups and parsing

namespace {

AivRecord* copy_edit(AivRecord* record, const AivRecord& edit) {
    // No unit conversion happens here, so an edit has to be stored in working units, as a parsed
    // record has them.
    static_cast<AiParams&>(*record) = edit;
    record->has_korv3 = edit.has_korv3;
    record->korv3_value = edit.korv3_value;
    return record;
}

}  // namespace

std::int32_t aiv_start(const char* name, float* point, float* heading) {
    // Constructing this record acquires the file, so it has to come before the look-up; the hold
    // ends on return.
    AivRecord record;
    // Goes through the normal look-up, so an edited start answers before the one in the file, and
    // the heading comes out in working units.
    if (aiv_record_load(&record, name) == nullptr) return 0;
    if (point != nullptr) std::copy_n(record.start_position, 3, point);
    if (heading != nullptr) *heading = record.start_heading;
    return 1;
}

AivRecord* aiv_record_load(AivRecord* record, const char* name) {
    AivFile& file = aiv_file();
    // Edits are asked before the entries, so an edited vehicle that the file lacks is found as
    // well.
    if (const AivRecord* edit = file.edited_record(name)) return copy_edit(record, *edit);
    if (name == nullptr) return nullptr;
    // Differs from the old game: the record was found by a key search of the
    // whole file, so a vehicle whose name stood as a text inside an earlier
    // record (a valve or region name) got the value after that text. Only a
    // record's own name matches now.
    const std::int32_t count = file.entry_count();
    for (std::int32_t i = 0; i < count; ++i) {
        const char* entry_name = nullptr;
        const Node* value = file.entry_node(i, &entry_name);
        // The comparison is exact, including case, and of two entries with the same name the first
        // one answers.
        if (entry_name != nullptr && std::strcmp(entry_name, name) == 0)
            return aiv_parse_record(record, value, name);
    }
    return nullptr;
}

AivRecord* aiv_record_at(AivRecord* record, std::int32_t index, const char** name) {
    // Cleared before the range check so that the caller has a null name, not an old one, when the
    // index is refused.
    if (name != nullptr) *name = nullptr;
    AivFile& file = aiv_file();
    if (index < 0 || index >= file.entry_count()) return nullptr;
    const char* entry_name = nullptr;
    const Node* value = file.entry_node(index, &entry_name);
    // Written before the parse: an entry that has a name but no value still reports its name while
    // the result is null.
    if (name != nullptr) *name = entry_name;
    if (const AivRecord* edit = file.edited_record(entry_name)) return copy_edit(record, *edit);
    return aiv_parse_record(record, value, entry_name);
}

AivRecord* aiv_parse_record(AivRecord* record, const Node* v, const char* name) {
    // Checked before the reset, so a failed parse leaves the caller's record untouched.
    if (v == nullptr) return nullptr;
    // The caller may reuse a record, so the fields are put back first; otherwise keys absent here
    // would keep the previous vehicle's values.
    record->reset();
    record->normalize();
    // A value that is no list still succeeds, giving the reset record.
    if (v->type == qrdr::kList) {
        // The list's count includes its length element: a count of 5 means 4 items, a record with
        // a team but no keys.
        const std::int32_t items = list_count(v) - 1;
        record->net_number = raw_word(item(v, 1));
        if (const Node* position = item(v, 2); position != nullptr && position->type == qrdr::kList) {
            for (std::int32_t k = 0; k < 3; ++k)
                record->start_position[k] = raw_float_or_zero(item(position, k + 1));
        }
        record->start_heading = raw_float_or_zero(item(v, 3));
        if (items >= 4) {
            // A team written in the record wins over the one its name implies, even when it is 0.
            record->team = raw_word(item(v, 4));
        } else {
            // A record without a name belongs to no side, as the stealth vehicle.
            record->team = name != nullptr ? AiParams::team_of_name(name) : 0;
        }
        // korv3_value is written only when the key is present, so has_korv3 is to be tested first.
        record->has_korv3 = 0;
        if (items >= 5) read_keys(record, v, name);
    }
    // Has to run exactly once and after all keys, as it replaces the plain values in their own
    // fields. A squared range of 300 becomes 90000; a second run would square it again.
    record->to_working_units();
    return record;
}

void set_lancemate_voices(std::vector<LancemateVoice> rows) {
    // Replaces the whole table. Records parsed earlier keep their tags; the next look-up uses the
    // new rows.
    voice_rows() = std::move(rows);
    // Allows the missing-table line to be told again should the new table be empty.
    g_voices_missing_told = false;
}

const std::vector<LancemateVoice>& lancemate_voices() {
    // Refers to the live table, so rows taken from it do not survive the next
    // set_lancemate_voices.
    return voice_rows();
}

}  // namespace korv3::ai
