/*
 * Writes edited nodes back into a binary net file while copying what was not edited byte for byte.
 * write_net_file walks the old bytes to find the key and value pairs of the inner list, then
 * copies, replaces or drops each pair, appends new ones and corrects the list's word.
 * write_net_node turns one record into a value, and looks into the old parsed tree for texts the
 * record does not hold. The put_ helpers emit the format: a type word, then the number, or a
 * length and its bytes, or a list's count plus one and its items.
 */
#include "korv3/editor_save/net_writer.h"

#include <bit>
#include <cstring>
#include <optional>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "draxel/qutil/bytes.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/valve.h"

namespace korv3 {

namespace {

// Reads byte by byte, because texts are written without padding and a word after one can start at
// any offset. The caller must have checked that four bytes are there.
std::uint32_t word_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_whole(std::vector<std::uint8_t>& out, std::int32_t v) {
    append_u32_le(out, qrdr::kWhole);
    append_u32_le(out, static_cast<std::uint32_t>(v));
}

void put_real(std::vector<std::uint8_t>& out, float v) {
    append_u32_le(out, qrdr::kDecimal);
    // Stores the exact bits of the float, so a value goes back unrounded.
    append_u32_le(out, std::bit_cast<std::uint32_t>(v));
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
    append_u32_le(out, qrdr::kText);
    append_u32_le(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A list of `items` items: its word counts them plus one.
void put_list(std::vector<std::uint8_t>& out, std::uint32_t items) {
    append_u32_le(out, qrdr::kList);
    append_u32_le(out, items + 1);
}

// A valve item: its name as a text, or the whole number 0 when there is none.
void put_valve(std::vector<std::uint8_t>& out, const ai::Valve* valve) {
    if (valve == nullptr)
        put_whole(out, 0);
    else
        put_text(out, valve->name());
}

// A real differs only when it is less or greater: NaN never differs.
bool real_differs(float value, float start) {
    return value < start || value > start;
}

// Returns the list's own word, which is the number of items plus one: a list of two items gives 3
// and its items are at 1 and 2. Anything that is not a list gives 0, so item_of finds nothing in
// it.
std::int32_t count_of(const qrdr::Node* list) {
    if (list == nullptr || list->type != qrdr::kList || list->value.list == nullptr) return 0;
    return list->value.list[0].value.i;
}

const qrdr::Node* item_of(const qrdr::Node* list, std::int32_t i) {
    return i >= 1 && i < count_of(list) ? &list->value.list[i] : nullptr;
}

const char* text_of(const qrdr::Node* node) {
    return node != nullptr && node->type == qrdr::kText ? node->value.text : nullptr;
}

// The first item of the key's value in the old node when that is a list whose
// first item is a text.
const char* old_key_text(const qrdr::Node* old_value, const char* key) {
    if (old_value == nullptr) return nullptr;
    const qrdr::Node* v = qrdr::find_value(old_value, key);
    if (v == nullptr || v->type != qrdr::kList) return nullptr;
    return text_of(item_of(v, 1));
}

// The key items of one node, counted as they are written.
class KeyItems {
public:
    // Starts a key and its list; the caller must then append exactly `items` items to bytes, or
    // everything after them is misread. The count goes up by two because the key text and its list
    // are separate items of the node.
    void key(const char* name, std::uint32_t items) {
        put_text(bytes, name);
        put_list(bytes, items);
        count += 2;
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
};

// The old value of a key of the old tree's top list: the item after the first
// text at an odd place equal to the key.
const qrdr::Node* old_top_value(const qrdr::Node* old_tree, const std::string& key) {
    // The tree is the outer list and its first item is the list of pairs, with keys at 1, 3, 5 and
    // each value one place later. A last key without a value gives null through item_of.
    const qrdr::Node* top = item_of(old_tree, 1);
    const std::int32_t c = count_of(top);
    for (std::int32_t i = 1; i < c; i += 2) {
        const char* t = text_of(item_of(top, i));
        if (t != nullptr && key == t) return item_of(top, i + 1);
    }
    return nullptr;
}

struct Extent {
    std::size_t begin = 0;
    std::size_t end = 0;
};

}  // namespace

// The keys are collected in a buffer of their own because the node's list word comes first and
// must count them. Keys whose values are at their starting state are left out. old_value may be
// null, as for a new node; then no table key and no sound name can be recovered.
void write_net_node(std::vector<std::uint8_t>& out, const ai::NodeRecord& r, const qrdr::Node* old_value) {
    KeyItems k;
    std::vector<std::uint8_t>& b = k.bytes;

    // The record keeps the node's name after the text-table look-up
    // (display_name) and the name as written or its auxname (aux_name). A
    // name that came from the text table goes back as its key while the text
    // it stands for is still the node's name.
    std::optional<std::string> name_written;
    if (r.display_name) {
        name_written = *r.display_name;
        if (const char* key = old_key_text(old_value, "name")) {
            // If the old name "k7" looks up to "Gate" and the node is still called "Gate", "k7" is
            // written, so the name stays tied to the table. Once the node is renamed the texts
            // differ and the new name is written as it is.
            const char* looked_up = ai::translate_name(key);
            if (looked_up != nullptr && *r.display_name == looked_up) name_written = std::string(key);
        }
    }
    if (name_written) {
        k.key("name", 1);
        put_text(b, *name_written);
        if (r.aux_name && *r.aux_name != *name_written) {
            k.key("auxname", 1);
            put_text(b, *r.aux_name);
        }
    } else if (r.aux_name) {
        k.key("auxname", 1);
        put_text(b, *r.aux_name);
    }

    // The key is left out only when it is off and its value is the starting one. A speed that is
    // off but set to 2.5 is still written, as 0 and 2.5, so the number is not lost.
    const auto on_real = [&](const char* key, std::int32_t on, float value, float start) {
        if (on == 0 && !real_differs(value, start)) return;
        k.key(key, 2);
        put_whole(b, on);
        put_real(b, value);
    };
    const auto two_wholes = [&](const char* key, std::int32_t a, std::int32_t bv, std::int32_t a0,
                                std::int32_t b0) {
        if (a == a0 && bv == b0) return;
        k.key(key, 2);
        put_whole(b, a);
        put_whole(b, bv);
    };
    // A flag that was given as off is written as 0, while one that was not given has no key at
    // all, so the two stay distinct.
    const auto flag = [&](const char* key, bool given, bool on) {
        if (!given) return;
        k.key(key, 1);
        put_whole(b, on ? 1 : 0);
    };

    on_real("speed", r.speed_on, r.speed, 1.0f);
    on_real("wait_interval", r.wait_interval_on, r.wait_interval, 0.0f);
    on_real("wait_time", r.wait_time_on, r.wait_time, 0.0f);
    if (r.valve != nullptr || r.valve_value != 0 || r.valve_has_third || r.valve_third != 0) {
        k.key("valve", r.valve_has_third ? 3 : 2);
        // The number goes before the valve here, whereas valve_assign below puts the valve first.
        put_whole(b, r.valve_value);
        put_valve(b, r.valve);
        if (r.valve_has_third) put_whole(b, r.valve_third);
    }
    two_wholes("canleave", r.can_leave_on, r.can_leave, 0, 1);
    on_real("jump", r.jump_on, r.jump, 10.0f);
    two_wholes("scan_aim", r.scan_aim[0], r.scan_aim[1], 0, 0);
    two_wholes("scan_time", r.scan_time[0], r.scan_time[1], 0, 0);
    two_wholes("scan_hit", r.scan_hit[0], r.scan_hit[1], 0, 0);
    flag("hidden", r.hidden_given, r.hidden);
    flag("fixed", r.fixed_given, r.fixed);
    flag("autonext", r.autonext_given, r.autonext);
    flag("visible", r.visible_given, r.visible);
    if (r.deploy_given) {
        k.key("deploy", 5);
        put_valve(b, r.deploy_first);
        put_whole(b, r.deploy_item2);
        put_valve(b, r.deploy_second);
        put_whole(b, r.deploy_item4);
        put_whole(b, static_cast<std::int32_t>(r.deploy_item5));
    }
    if (r.mcbwait_given) {
        k.key("mcbwait", 3);
        put_valve(b, r.mcbwait_valve);
        put_whole(b, r.mcbwait_item2);
        put_real(b, r.mcbwait_item3);
    }
    if (r.arrange_given) {
        k.key("arrangenodes", 1);
        put_real(b, r.arrange);
    }
    // The record holds the sound itself, not its name: the name comes back
    // from the old value, so a new node never has one.
    if (r.sound != nullptr) {
        if (const char* sound = old_key_text(old_value, "sound")) {
            k.key("sound", 1);
            put_text(b, sound);
        }
    }
    // An empty list follows the key: here the key's presence is the whole value. The shunt key
    // works the same way.
    if (r.backup) k.key("backup", 0);
    if (r.gate) {
        k.key("gate", 1);
        put_text(b, *r.gate);
    }
    if (r.shunt) k.key("shunt", 0);
    if (r.valve_assign) {
        k.key("valve_assign", 2);
        put_valve(b, r.valve_assign->valve);
        put_whole(b, r.valve_assign->value);
    }
    if (r.valve_union) {
        // A union that is present but empty is written as one inner list holding a 0, which keeps
        // it apart from a record without a union, where the key is missing.
        if (r.valve_union->empty()) {
            k.key("valveunion", 1);
            put_list(b, 1);
            put_whole(b, 0);
        } else {
            k.key("valveunion", static_cast<std::uint32_t>(r.valve_union->size()));
            for (const ai::ValvePair& element : *r.valve_union) {
                put_list(b, 3);
                put_whole(b, 1);
                put_valve(b, element.valve);
                put_whole(b, element.value);
            }
        }
    }

    // Counts the items ahead of the keys: kind 1 has only its links, other kinds have the number
    // 12, the position and the links. With a name and a speed key such a node has 4 + 3 = 7 items,
    // so its list word is 8.
    const std::uint32_t lead = r.kind == 1 ? 1 : 3;
    put_list(out, k.count + lead);
    if (r.kind != 1) {
        put_whole(out, 12);
        put_list(out, 3);
        put_real(out, r.x);
        put_real(out, r.y);
        put_real(out, r.z);
    }
    put_list(out, static_cast<std::uint32_t>(r.links.size()));
    for (const std::int32_t link : r.links) put_whole(out, link);
    out.insert(out.end(), b.begin(), b.end());
}

// An edit with a null record removes its pair, one whose key is found replaces the value in place,
// and the rest are appended in the order given. An empty result means the old bytes could not be
// walked as a net file. old_tree should be the parse of the same bytes, since it is searched by
// key for the old values.
std::vector<std::uint8_t> write_net_file(const std::vector<std::uint8_t>& old_bytes,
                                         const qrdr::Node* old_tree, const std::vector<NetEdit>& edits) {
    const std::uint8_t* bytes = old_bytes.data();
    const std::size_t size = old_bytes.size();
    // Each size test stands before the read it guards. A list's word counts itself, so n below 2
    // means there is no inner list, and m of 0 cannot be a list at all; an m of 1 is an empty one
    // and passes.
    if (size < 8 || word_at(bytes) != qrdr::kList) return {};
    const std::uint32_t n = word_at(bytes + 4);
    if (n < 2 || size < 16 || word_at(bytes + 8) != qrdr::kList) return {};
    const std::uint32_t m = word_at(bytes + 12);
    if (m == 0) return {};

    // The top list's items, each by its extent.
    std::vector<Extent> items;
    std::size_t at = 16;
    for (std::uint32_t i = 1; i < m; ++i) {
        const std::optional<std::size_t> next = qrdr::skip_reader_node(bytes, size, at, 0);
        if (!next) return {};
        items.push_back({at, *next});
        at = *next;
    }
    const std::size_t tail = at;
    // The outer list's other items are walked only to check that they are whole. They are copied
    // later as one block from tail, together with any bytes after them.
    for (std::uint32_t i = 2; i < n; ++i) {
        const std::optional<std::size_t> next = qrdr::skip_reader_node(bytes, size, at, 0);
        if (!next) return {};
        at = *next;
    }

    const auto key_of = [&](const Extent& e) -> std::string_view {
        if (word_at(bytes + e.begin) != qrdr::kText) return std::string_view();
        // The text starts after 8 bytes, the type word and the length word. The view points into
        // old_bytes, which stays unchanged throughout.
        return std::string_view(reinterpret_cast<const char*>(bytes + e.begin + 8), e.end - e.begin - 8);
    };
    const auto copy = [&](std::vector<std::uint8_t>& out, const Extent& e) {
        out.insert(out.end(), bytes + e.begin, bytes + e.end);
    };

    // The top list's word is patched in once the pairs are written.
    std::vector<std::uint8_t> out;
    out.reserve(size + 256 * edits.size());
    append_u32_le(out, qrdr::kList);
    append_u32_le(out, n);
    append_u32_le(out, qrdr::kList);
    append_u32_le(out, m);
    // Marks edits already used, so each is applied once. When a key occurs twice in the file, a
    // single edit changes the first pair and the second is copied as it was.
    std::vector<char> taken(edits.size(), 0);
    std::uint32_t new_m = m;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const bool has_value = i + 1 < items.size();
        // An odd last item is a key without a value: kept with no key.
        const std::string_view key = has_value ? key_of(items[i]) : std::string_view();
        std::size_t found = edits.size();
        if (!key.empty()) {
            for (std::size_t e = 0; e < edits.size(); ++e) {
                if (taken[e] == 0 && edits[e].first == key) {
                    found = e;
                    break;
                }
            }
        }
        // Nothing has been copied for this pair yet, so skipping ahead drops both key and value,
        // and the word goes down by two.
        if (found < edits.size() && edits[found].second == nullptr) {
            taken[found] = 1;
            new_m -= 2;
            continue;
        }
        copy(out, items[i]);
        if (!has_value) continue;
        if (found < edits.size()) {
            taken[found] = 1;
            write_net_node(out, *edits[found].second, old_top_value(old_tree, std::string(key)));
        } else {
            copy(out, items[i + 1]);
        }
    }
    for (std::size_t e = 0; e < edits.size(); ++e) {
        // A removal whose key was not in the file has nothing to do and must not be appended.
        if (taken[e] != 0 || edits[e].second == nullptr) continue;
        put_text(out, edits[e].first);
        write_net_node(out, *edits[e].second, nullptr);
        new_m += 2;
    }
    // The inner list's word sits at offset 12, after the three words written before it. With two
    // pairs m is 5; removing one and adding two gives 5 - 2 + 4 = 7, which is three pairs.
    for (std::size_t i = 0; i < 4; ++i) out[12 + i] = static_cast<std::uint8_t>(new_m >> (8 * i));
    out.insert(out.end(), bytes + tail, bytes + size);
    return out;
}

std::vector<std::uint8_t> write_net_file(
    const std::vector<std::uint8_t>& old_bytes, const qrdr::Node* old_tree,
    const std::map<std::string, std::unique_ptr<ai::NodeRecord>>& edits) {
    std::vector<NetEdit> list;
    list.reserve(edits.size());
    // A null pointer in the map is passed on as null and so removes the node. The map keeps
    // ownership of the records, and new nodes are appended in key order.
    for (const auto& [name, record] : edits) list.emplace_back(name, record.get());
    return write_net_file(old_bytes, old_tree, list);
}

// The smallest file write_net_file can add nodes to: an outer list with one item, the inner list,
// whose four items are two keys and their one-item lists. Its inner word is 5, and each added node
// raises it by two.
std::vector<std::uint8_t> new_net_file(std::string_view net_name) {
    std::vector<std::uint8_t> out;
    put_list(out, 1);
    put_list(out, 4);
    put_text(out, "version");
    put_list(out, 1);
    put_whole(out, 106);
    put_text(out, "name");
    put_list(out, 1);
    put_text(out, net_name);
    return out;
}

}  // namespace korv3
