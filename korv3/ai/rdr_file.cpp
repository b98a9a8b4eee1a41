/*
 * Loads ".qrd" files into node trees shared by counted references, and reads navigation nets from
 * them. A net is opened through a registry keyed by name; the first reference loads the tree, and
 * the header is parsed at once because it tells where the node entries begin. Node entries are
 * parsed only when asked for, into a scratch record that the next parse overwrites. Edits lie in a
 * map over the unchanged tree and take precedence in lookups by index. When the last reference
 * goes, the tree and the edits go with it, while the file object stays in the registry.
 */
#include "korv3/ai/rdr_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/valve.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3::ai {

using namespace korv3::weapon_values;
using qrdr::Node;

namespace {

constexpr const char* kAivSource = "C:\\morvane\\Korv3\\QRdrAiv";
constexpr const char* kNetSource = "C:\\morvane\\Korv3\\QRdrAiNet";
constexpr std::uint32_t kAiReport = 0x2000;

// The valve named by a text item, made when missing; none for anything else.
Valve* valve_of(const Node* node) {
    return valve_get(text_of(node));
}

bool is_number(const Node* node) {
    return node != nullptr && (node->type == qrdr::kWhole || node->type == qrdr::kDecimal);
}

// The key's value when it is a list, else null.
const Node* list_key(const Node* value, const char* key) {
    // A value that is no list counts as missing, so the readers below leave the record's field at
    // its default.
    const Node* v = qrdr::find_value(value, key);
    return v != nullptr && v->type == qrdr::kList ? v : nullptr;
}

std::int32_t number_after_prefix(const char* name) {
    // Skips five characters without looking at them: "node_12" gives 12, while "node_" or anything
    // shorter gives 0, as does a rest without digits.
    if (name == nullptr || std::strlen(name) <= 5) return 0;
    // As the C library's atoi, but without its overflow: the low 32 bits.
    return static_cast<std::int32_t>(std::strtoll(name + 5, nullptr, 10));
}

}  // namespace

AiDataCalls& ai_data_calls() {
    // Made on first use and shared by the whole process. An unset translate falls back to the text
    // table, and an unset find_sound leaves node sounds null.
    static AiDataCalls calls;
    return calls;
}

const char* translate_name(const char* key) {
    if (key == nullptr) return nullptr;
    if (ai_data_calls().translate != nullptr) return ai_data_calls().translate(key);
    return qloc::translate(key);
}

// ---- RdrFile

RdrFile::RdrFile(const char* name) {
    // Only settles the name; nothing is read until acquire or load. Whatever follows the last dot
    // is cut off, so "net_01", "net_01.qrd" and "net_01.txt" all become "net_01.qrd", the latter
    // two with a report.
    std::string n = name != nullptr ? name : "";
    const std::size_t dot = n.rfind('.');
    if (dot != std::string::npos) {
        if (n.compare(dot, std::string::npos, ".qrd") == 0) {
            qerr::reportf(kAiReport, kAivSource, 67, "%s: suffix is ignored", n.c_str());
        } else {
            qerr::reportf(kAiReport, kAivSource, 65, "%s: suffix should be \".qrd\" or nothing", n.c_str());
        }
        n.erase(dot);
    }
    name_ = n + ".qrd";
}

RdrFile::~RdrFile() {
    qrdr::free_node(root_);
}

bool RdrFile::unload() {
    qrdr::free_node(root_);
    // Cleared so that neither loaded() nor the destructor meets the freed tree again.
    root_ = nullptr;
    return true;
}

// True only when this very call loaded the tree. False is therefore no sign of failure: it also
// comes back when the file was loaded already.
bool RdrFile::acquire() {
    const std::int32_t c = references_;
    if (c >= kMostReferences) {
        // Differs from the old game: a reference past the most counted went
        // uncounted, so the last counted release freed a tree still in use.
        // It is refused (and its release later absorbed).
        ++refused_;
        std::fprintf(stderr, "kv3: %s: more than %d users at once; a reference is refused\n", name_.c_str(),
                     kMostReferences);
        return false;
    }
    // Counted before the load and kept even when the load fails, so every acquire is matched by
    // one release. A failed load is tried again here only after the count has returned to 0.
    references_ = c + 1;
    if (c <= 0 && !loaded()) return load();
    return false;
}

void RdrFile::release() {
    // Refused references are paid off first. With one refused, the next release leaves the count
    // alone and the tree loaded, whichever user it comes from.
    if (refused_ > 0) {
        --refused_;
        return;
    }
    const std::int32_t c = references_;
    if (c > 0) {
        references_ = c - 1;
        // Other users remain, so the tree stays. A release at a count of 0 falls through as well
        // and unloads a tree that was loaded without a reference.
        if (c > 1) return;
    }
    if (loaded()) unload();
}

bool RdrFile::load() {
    // The former tree is dropped first, so a failed load leaves the file empty rather than with
    // old data. after_load runs only once a new tree is in place.
    if (loaded()) unload();
    root_ = qrdr::load_entry(name_.c_str());
    if (root_ == nullptr) return false;
    after_load();
    return true;
}

const Node* RdrFile::entry_list() const {
    // List slots count from 1 and the count includes slot 0, so 2 means a root with exactly one
    // item, which must itself be a list.
    if (root_ == nullptr || list_count(root_) != 2) return nullptr;
    const Node* list = item(root_, 1);
    return list != nullptr && list->type == qrdr::kList ? list : nullptr;
}

std::int32_t RdrFile::entry_count() const {
    const Node* list = entry_list();
    if (list == nullptr) return 0;
    // Entries are pairs of name and value after the header items. A count of 7 with 2 header items
    // gives (7 - 2) / 2 = 2 entries; the division drops the odd slot 0.
    const std::int64_t n = (static_cast<std::int64_t>(list_count(list)) - header_items_) / 2;
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

const Node* RdrFile::entry_node(std::int32_t i, const char** name) const {
    if (name != nullptr) *name = nullptr;
    if (i < 0 || i >= entry_count()) return nullptr;
    const Node* list = entry_list();
    // With 2 header items, entry 0 has its name in slot 3 and its value in slot 4, entry 1 in
    // slots 5 and 6.
    const std::int64_t at = static_cast<std::int64_t>(header_items_) + 2 * static_cast<std::int64_t>(i) + 1;
    if (name != nullptr) *name = text_of(item(list, static_cast<std::int32_t>(at)));
    return item(list, static_cast<std::int32_t>(at + 1));
}

const Node* RdrFile::find(const char* key) const {
    return root_ != nullptr ? qrdr::find_value(root_, key) : nullptr;
}

// ---- Headers and node records

bool NetHeader::operator==(const NetHeader& o) const {
    // The coordinates matter only when a position was given, and header_items is left out: it
    // describes the file's layout, not the net.
    if (net_number != o.net_number || version != o.version || position_given != o.position_given || name != o.name) {
        return false;
    }
    return position_given == 0 || (x == o.x && y == o.y && z == o.z);
}

// store_edit relies on this to tell whether an edit still differs from the file. A field missing
// here would let a change to it be dropped as no change, so new record fields must be added.
// Floats are compared exactly.
bool NodeRecord::operator==(const NodeRecord& o) const {
    const auto pair_eq = [](const std::int32_t a[2], const std::int32_t b[2]) { return a[0] == b[0] && a[1] == b[1]; };
    return kind == o.kind && number == o.number && x == o.x && y == o.y && z == o.z && speed_on == o.speed_on &&
           speed == o.speed && wait_interval_on == o.wait_interval_on && wait_interval == o.wait_interval &&
           wait_time_on == o.wait_time_on && wait_time == o.wait_time && valve_value == o.valve_value &&
           valve == o.valve && valve_has_third == o.valve_has_third && valve_third == o.valve_third &&
           can_leave_on == o.can_leave_on && can_leave == o.can_leave && jump_on == o.jump_on && jump == o.jump &&
           pair_eq(scan_aim, o.scan_aim) && pair_eq(scan_hit, o.scan_hit) && pair_eq(scan_time, o.scan_time) &&
           hidden_given == o.hidden_given && hidden == o.hidden && fixed_given == o.fixed_given && fixed == o.fixed &&
           autonext_given == o.autonext_given && autonext == o.autonext && visible_given == o.visible_given &&
           visible == o.visible && deploy_given == o.deploy_given && deploy_item2 == o.deploy_item2 &&
           deploy_item4 == o.deploy_item4 && deploy_item5 == o.deploy_item5 && deploy_first == o.deploy_first &&
           deploy_second == o.deploy_second && arrange_given == o.arrange_given && arrange == o.arrange &&
           mcbwait_given == o.mcbwait_given && mcbwait_item2 == o.mcbwait_item2 &&
           mcbwait_item3 == o.mcbwait_item3 && mcbwait_valve == o.mcbwait_valve && sound == o.sound &&
           backup == o.backup && shunt == o.shunt && display_name == o.display_name && aux_name == o.aux_name &&
           links == o.links && gate == o.gate && valve_union == o.valve_union && valve_assign == o.valve_assign;
}

// Every key is optional and an absent one leaves its field untouched, so the record must be reset
// beforehand, as read_net_node does. Strings are copied, because the node texts go with the tree.
void read_node_keys(NodeRecord* r, const Node* value) {
    const auto on_value = [&](const char* key, std::int32_t* on, float* v) {
        if (const Node* l = list_key(value, key)) {
            *on = raw_word(item(l, 1));
            *v = raw_float_or_zero(item(l, 2));
        }
    };
    const auto two_words = [&](const char* key, std::int32_t* a, std::int32_t* b) {
        if (const Node* l = list_key(value, key)) {
            *a = raw_word(item(l, 1));
            *b = raw_word(item(l, 2));
        }
    };
    on_value("speed", &r->speed_on, &r->speed);
    two_words("canleave", &r->can_leave_on, &r->can_leave);
    on_value("wait_interval", &r->wait_interval_on, &r->wait_interval);
    on_value("wait_time", &r->wait_time_on, &r->wait_time);
    if (const Node* l = list_key(value, "valve")) {
        r->valve_value = raw_word(item(l, 1));
        r->valve = valve_of(item(l, 2));
        // A count of 4 is slot 0 and three items; the third is marked as present because 0 is a
        // value it may hold.
        if (list_count(l) == 4) {
            r->valve_has_third = true;
            r->valve_third = raw_word(item(l, 3));
        }
    }
    const char* untranslated = nullptr;
    if (const Node* l = list_key(value, "name")) {
        untranslated = text_of(item(l, 1));
        if (untranslated != nullptr) {
            const char* t = translate_name(untranslated);
            if (t != nullptr) r->display_name = std::string(t);
        }
    }
    // Without an auxname the untranslated name serves, so the auxiliary name does not change with
    // the language. An auxname that holds no text still blocks this fallback and leaves the field
    // unset.
    if (const Node* aux = qrdr::find_value(value, "auxname")) {
        const char* t = aux->type == qrdr::kList ? text_of(item(aux, 1)) : nullptr;
        if (t != nullptr) r->aux_name = std::string(t);
    } else if (untranslated != nullptr) {
        r->aux_name = std::string(untranslated);
    }
    on_value("jump", &r->jump_on, &r->jump);
    two_words("scan_aim", &r->scan_aim[0], &r->scan_aim[1]);
    two_words("scan_time", &r->scan_time[0], &r->scan_time[1]);
    two_words("scan_hit", &r->scan_hit[0], &r->scan_hit[1]);
    const struct {
        const char* key;
        bool* given;
        bool* on;
    } flags[] = {{"hidden", &r->hidden_given, &r->hidden},
                 {"fixed", &r->fixed_given, &r->fixed},
                 {"autonext", &r->autonext_given, &r->autonext},
                 {"visible", &r->visible_given, &r->visible}};
    for (const auto& f : flags) {
        if (const Node* l = list_key(value, f.key)) {
            *f.given = true;
            *f.on = is_number(item(l, 1)) && raw_word(item(l, 1)) != 0;
        }
    }
    if (const Node* l = list_key(value, "deploy")) {
        r->deploy_given = true;
        r->deploy_first = valve_of(item(l, 1));
        // Only the low 8 bits are kept: 300 would be stored as 44.
        r->deploy_item2 = static_cast<std::uint8_t>(raw_word(item(l, 2)));
        r->deploy_second = valve_of(item(l, 3));
        r->deploy_item4 = static_cast<std::uint8_t>(raw_word(item(l, 4)));
        r->deploy_item5 = static_cast<std::int16_t>(raw_word(item(l, 5)));
    }
    if (const Node* l = list_key(value, "mcbwait")) {
        r->mcbwait_given = true;
        r->mcbwait_valve = valve_of(item(l, 1));
        r->mcbwait_item2 = static_cast<std::uint8_t>(raw_word(item(l, 2)));
        raw_float(item(l, 3), &r->mcbwait_item3);
    }
    if (const Node* l = list_key(value, "arrangenodes")) {
        r->arrange_given = true;
        raw_float(item(l, 1), &r->arrange);
    }
    if (const Node* l = list_key(value, "sound")) {
        const char* name = text_of(item(l, 1));
        r->sound = name != nullptr && ai_data_calls().find_sound != nullptr ? ai_data_calls().find_sound(name) : nullptr;
    }
    // For backup and shunt the key's presence alone counts; its value is not looked at, so even a
    // 0 switches them on.
    if (qrdr::find_value(value, "backup") != nullptr) r->backup = true;
    if (const Node* l = list_key(value, "gate")) {
        if (const char* t = text_of(item(l, 1))) r->gate = std::string(t);
    }
    if (qrdr::find_value(value, "shunt") != nullptr) r->shunt = true;
    if (const Node* l = list_key(value, "valveunion")) {
        if (list_count(l) >= 2) {
            std::vector<ValvePair> pairs;
            for (std::int32_t i = 1; i < list_count(l); ++i) {
                const Node* entry = item(l, i);
                // An entry counts only when its first item is a number other than 0. Its value is
                // the third item, or 1 when the entry does not have exactly three: (1 "a" 5) gives
                // 5, (1 "a") gives 1 and (0 "a" 5) is skipped.
                if (list_count(entry) < 2 || !is_number(item(entry, 1)) || raw_word(item(entry, 1)) == 0) continue;
                pairs.push_back({valve_of(item(entry, 2)), list_count(entry) == 4 ? raw_word(item(entry, 3)) : 1});
            }
            // Stored even when every entry was skipped, and only after the loop, so it replaces
            // the field as a whole.
            r->valve_union = std::move(pairs);
        }
    }
    if (const Node* l = list_key(value, "valve_assign")) {
        r->valve_assign = ValvePair{valve_of(item(l, 1)), raw_word(item(l, 2))};
    }
}

// Tells two layouts apart by the first item. A list there is the link list itself and makes kind
// 1; a whole number makes kind 0, with the position second and the links third. Anything else
// leaves a default record, without even the number from its name.
void read_net_node(NodeRecord* r, const Node* value, const char* entry_name) {
    *r = NodeRecord{};
    if (value == nullptr || value->type != qrdr::kList) return;
    const Node* first_item = item(value, 1);
    if (first_item == nullptr) return;
    const Node* link_list = nullptr;
    if (first_item->type == qrdr::kList) {
        r->kind = 1;
        link_list = first_item;
    } else if (first_item->type == qrdr::kWhole) {
        r->kind = 0;
        const Node* position = item(value, 2);
        if (position != nullptr && position->type == qrdr::kList) {
            r->x = raw_float_or_zero(item(position, 1));
            r->y = raw_float_or_zero(item(position, 2));
            r->z = raw_float_or_zero(item(position, 3));
        }
        link_list = item(value, 3);
    } else {
        return;
    }
    r->number = number_after_prefix(entry_name);
    if (link_list != nullptr && link_list->type == qrdr::kList) {
        for (std::int32_t i = 1; i < list_count(link_list); ++i) {
            const std::int32_t link = raw_word(item(link_list, i));
            // Negative numbers are dropped, so the links hold only values from 0 up, in file order
            // and with duplicates kept.
            if (link >= 0) r->links.push_back(link);
        }
    }
    // For kind 0 a count of 4 is slot 0 and the three fixed items, so only a longer list can carry
    // keys. Kind 1 is always searched.
    if (r->kind == 1 || list_count(value) > 4) read_node_keys(r, value);
}

// ---- NetFile

NetFile::NetFile(std::int32_t number, const char* name) : RdrFile(name) {
    // The number comes from the caller, not from the file; read_header copies it into each header
    // it builds.
    header_.net_number = number;
}

const std::string& NetFile::base_name() {
    // Worked out on the first call and then kept, so the reference and its c_str() stay usable in
    // the reports of read_header.
    if (base_name_.empty()) {
        const std::size_t dot = name_.rfind('.');
        base_name_ = dot == std::string::npos ? name_ : name_.substr(0, dot);
    }
    return base_name_;
}

bool NetFile::unload() {
    // Unsaved edits are lost here. The entry and name pointers may lead into the tree, so they are
    // cleared before it is freed.
    edits_.clear();
    last_entry_ = nullptr;
    last_name_ = nullptr;
    last_record_ = nullptr;
    stored_entry_ = nullptr;
    return RdrFile::unload();
}

// Builds a fresh header and leaves header_ alone, which lets needs_saving compare the two.
// Problems are only reported, never refused: the header is returned in any case, and with report
// false nothing is written.
NetHeader NetFile::read_header(bool report) {
    NetHeader h;
    h.net_number = header_.net_number;
    const Node* list = entry_list();
    const char* base = base_name().c_str();
    const Node* version = qrdr::find_value(list, "version");
    if (version == nullptr) {
        if (report) qerr::reportf(kAiReport, kNetSource, 267, "%s has no version", base);
    } else if (version->type == qrdr::kList) {
        h.version = raw_word(item(version, 1));
        const char* text = list_count(version) >= 3 ? text_of(item(version, 2)) : nullptr;
        // Versions up to 104 are reported as past and those above 108 as future; 106 to 108 pass
        // without a word. For 105 the text beside the number decides, when there is one.
        if (h.version <= 104) {
            if (report) qerr::reportf(kAiReport, kNetSource, 251, "%s has past version: %d will update on save", base, h.version);
        } else if (h.version > 108) {
            if (report) qerr::reportf(kAiReport, kNetSource, 253, "%s has future version: %d", base, h.version);
        } else if (h.version == 105 && text != nullptr) {
            if (std::strcmp(text, "korv3") == 0) {
                // Version 105 with the text "korv3" is raised to 106 in memory, so the strict name
                // checks for 105 below no longer apply to it.
                h.version = 106;
            } else if (report) {
                qerr::reportf(kAiReport, kNetSource, 262, "%s has incompatible version string: expected %s got %s", base,
                              "korv3", text);
            }
        }
    }
    if (const Node* name = qrdr::find_value(list, "name")) {
        const char* text = name->type == qrdr::kList ? text_of(item(name, 1)) : nullptr;
        // The reserved name is passed over and the header's name stays as it was, just as if the
        // file had given none.
        if (text != nullptr && std::strcmp(text, "mcbwaynet") == 0) {
            if (report) {
                qerr::reportf(kAiReport, kNetSource, 278, "%s: ignoring attempt to assign reserved net name: %s", base,
                              text);
            }
        } else if (text != nullptr) {
            h.name = std::string(text);
        } else {
            h.name.reset();
        }
    }
    if (const Node* params = qrdr::find_value(list, "netparams")) {
        // A position counts as given only when "pos" is a list; with "netparams" alone the
        // coordinates are not to be used.
        h.position_given = 0;
        const Node* pos = qrdr::find_value(params, "pos");
        if (pos != nullptr && pos->type == qrdr::kList) {
            h.x = raw_float_or_zero(item(pos, 1));
            h.y = raw_float_or_zero(item(pos, 2));
            h.z = raw_float_or_zero(item(pos, 3));
            h.position_given = 1;
        }
    }
    if (report) {
        if (h.version == 108 && !h.name) {
            qerr::reportf(kAiReport, kNetSource, 329,
                          "%s.qrd: name field must be present and set to \"%s\" for this net version (%d)", base, base,
                          108);
        } else if (h.version == 107 && !h.name) {
            qerr::reportf(kAiReport, kNetSource, 324, "%s.qrd: name field must be present for this net version (%d)",
                          base, 107);
        } else if (h.version == 105 && h.name) {
            // Copied into a string because net_section_name returns a shared buffer that its next
            // call overwrites.
            const std::string expected = net_section_name(h.net_number);
            if (*h.name != expected) {
                qerr::reportf(kAiReport, kNetSource, 315,
                              "%s.qrd: name field (\"%s\") must be \"%s\" for this net version (%d)", base,
                              h.name->c_str(), expected.c_str(), 105);
            }
            if (base_name() != expected) {
                qerr::reportf(kAiReport, kNetSource, 318, "%s.qrd: file name must be \"%s.qrd\" for this net version (%d)",
                              base, expected.c_str(), 105);
            }
        }
    }
    // Header items are all those before the first text starting with "node_". With version, its
    // list, name, its list and then "node_01" in slot 5, that makes 4. Without any node the whole
    // list counts as header and entry_count becomes 0.
    std::int32_t items = list_count(list) > 0 ? list_count(list) - 1 : 0;
    for (std::int32_t i = 1; i < list_count(list); ++i) {
        const char* t = text_of(item(list, i));
        if (t != nullptr && std::strncmp(t, "node_", 5) == 0) {
            items = i - 1;
            break;
        }
    }
    h.header_items = items;
    return h;
}

void NetFile::after_load() {
    // The cached entry could belong to an earlier tree, so it is forgotten before the new one is
    // used. The item count then goes to the base class, whose entry functions give wrong slots
    // without it.
    stored_entry_ = nullptr;
    header_ = read_header(true);
    header_items_ = header_.header_items;
}

// Reads the file's own entry and ignores edits. The result points at scratch_ and holds only until
// the next parse, so a caller that keeps a record must copy it.
const NodeRecord* NetFile::parsed_at(std::int32_t i, const char** name) {
    const char* entry_name = nullptr;
    last_entry_ = entry_node(i, &entry_name);
    last_name_ = entry_name;
    if (name != nullptr) *name = entry_name;
    if (last_entry_ == nullptr) return last_record_ = nullptr;
    read_net_node(&scratch_, last_entry_, entry_name);
    return last_record_ = &scratch_;
}

const NodeRecord* NetFile::net_at(std::int32_t i, const char** name) {
    const char* entry_name = nullptr;
    const Node* value = entry_node(i, &entry_name);
    if (name != nullptr) *name = entry_name;
    if (value == nullptr) return nullptr;
    if (entry_name != nullptr) {
        auto it = edits_.find(entry_name);
        // An edit hides the file's entry. A null edit marks a removed node and gives null here,
        // although the name has been filled in. Nodes that exist only as edits have no index and
        // are found through node_named.
        if (it != edits_.end()) return last_record_ = it->second.get();
    }
    return parsed_at(i, name);
}

const NodeRecord* NetFile::node_named(const char* name) {
    if (name == nullptr) return nullptr;
    auto it = edits_.find(name);
    // A null edit falls through to the file's own entry here, whereas net_at returns null for it.
    if (it != edits_.end() && it->second) return last_record_ = it->second.get();
    const Node* value = find(name);
    if (value == nullptr) return nullptr;
    last_entry_ = value;
    last_name_ = name;
    read_net_node(&scratch_, value, name);
    return last_record_ = &scratch_;
}

// Keeps edits_ down to real differences from the file: a record equal to the file's own removes
// the edit instead of storing one. A null record removes the node.
void NetFile::store_edit(const char* name, const NodeRecord* record) {
    if (name == nullptr) return;
    const Node* own = find(name);
    const NodeRecord* file_record = nullptr;
    if (own != nullptr) {
        if (own != stored_entry_) {
            // Parsed into its own record, not into scratch_, because the caller may pass in the
            // very scratch record that a lookup returned. The parse is reused as long as the same
            // entry is edited.
            read_net_node(&stored_record_, own, name);
            stored_entry_ = own;
        }
        file_record = &stored_record_;
    }
    auto it = edits_.find(name);
    if (record != nullptr) {
        if (it != edits_.end()) {
            if (!it->second || !(*it->second == *record)) {
                if (file_record != nullptr && *file_record == *record) {
                    edits_.erase(it);
                } else {
                    it->second = std::make_unique<NodeRecord>(*record);
                }
            }
        } else if (file_record == nullptr || !(*file_record == *record)) {
            edits_[name] = std::make_unique<NodeRecord>(*record);
        }
        return;
    }
    if (it != edits_.end()) {
        // A node that existed only as an edit vanishes with it. One that is in the file needs a
        // null edit to hide it, since the tree itself is not changed.
        if (own == nullptr) {
            edits_.erase(it);
        } else {
            it->second.reset();
        }
    } else {
        edits_[name] = nullptr;
    }
}

bool NetFile::needs_saving() {
    // A net without a tree always needs saving, as there is nothing to compare with. Otherwise the
    // header is read again, silently, and compared with header_ to find changes made since the
    // load.
    if (!edits_.empty() || !loaded()) return true;
    return !(read_header(false) == header_);
}

// ---- Registry

const char* net_section_name(std::int32_t n) {
    // One buffer for all calls: copy the result before calling again. At least two digits are
    // written, so 3 gives "net_03" and 120 gives "net_120".
    static char buffer[32];
    std::snprintf(buffer, sizeof buffer, "net_%02d", n);
    return buffer;
}

namespace {
std::map<std::string, std::unique_ptr<NetFile>>& registry() {
    // The map holds pointers, so a NetFile keeps its address while others are added.
    static std::map<std::string, std::unique_ptr<NetFile>> files;
    return files;
}
}  // namespace

NetFile* open_net_file(std::int32_t number, const char* name) {
    const std::string key = name != nullptr ? name : net_section_name(number);
    auto& files = registry();
    auto it = files.find(key);
    // The number is used only when the file is first made; a later open under the same key returns
    // the existing object with its old number.
    if (it == files.end()) it = files.emplace(key, std::make_unique<NetFile>(number, key.c_str())).first;
    // The result is not passed on, so a net that could not be loaded still comes back as an
    // object; ask loaded() before relying on its tree. Each open needs one release_net_file.
    it->second->acquire();
    return it->second.get();
}

void release_net_file(NetFile* file) {
    if (file != nullptr) file->release();
}

const std::map<std::string, std::unique_ptr<NetFile>>& net_files() {
    return registry();
}

std::string net_node_name(std::int32_t number) {
    char name[24];
    // The counterpart of number_after_prefix: 7 gives "node_07", which reads back as 7.
    std::snprintf(name, sizeof name, "node_%02d", number);
    return name;
}

void visit_net_files(const std::function<bool(std::int32_t number, NetFile& net)>& visit) {
    constexpr std::int32_t kLastNet = 99;
    for (std::int32_t n = 1; n <= kLastNet; ++n) {
        const std::string file_name = std::string(net_section_name(n)) + ".qrd";
        // This load only tells whether the net exists.
        qrdr::Node* probe = qrdr::load_entry(file_name.c_str());
        if (probe == nullptr) continue;
        // The probe belongs to this function and not to the registry, so it is freed before the
        // net is opened properly. Probing first keeps missing nets out of the registry.
        qrdr::free_node(probe);
        NetFile* net = open_net_file(n, nullptr);
        // The net is held only for the visit. A visitor that wants the tree or its edits
        // afterwards must take a reference of its own.
        const bool more = visit(n, *net);
        // Released before the stop test, so a visitor that ends the walk early leaves no reference
        // behind.
        release_net_file(net);
        if (!more) return;
    }
}

}  // namespace korv3::ai
