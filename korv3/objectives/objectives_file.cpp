// The objectives file: one block per mission with its description and the
// sections primary, secondary, final and fail, each a list of kind words and
// condition values. Keys are found two ways and the difference is part of the
// format: depth-first (the first equal text anywhere in the value, nested
// lists included) and own-items (only the list's own items).

#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/switches/switches.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"
#include "korv3/objectives/objectives.h"

namespace korv3 {

namespace {

// Turns one mission's block of a parsed reader tree into an Objectives record, resolving names
// through the caller's hooks on the way. Control runs from objectives_load through
// build_objectives_block and build_section to build_pairs, which hands each condition to
// build_condition; an obj_list condition calls build_pairs again. What cannot be built comes back
// as null and its caller leaves it out. The repair of c2's m3 then works on the finished record
// and needs its stem table filled beforehand, which install_objective_fix_stems does by building
// the same kind of block with hooks that find nothing.
constexpr std::uint32_t kReportLevel = 0x200;
constexpr std::int32_t kLineNoNode = 393;
constexpr std::int32_t kLineNoSubnode = 402;
// Both limits are inclusive: weapon indices 0 to 36 and mech indices 0 to 18 pass the checks
// below.
constexpr std::int32_t kLastStockWeapon = 36;
constexpr std::int32_t kLastStockMech = 18;

using qrdr::Node;

// The one stem table, shared by the installer, the repair and its emptiness check. As a function's
// static it is constructed at first use, so no caller can meet it unconstructed.
std::vector<std::string>& fix_stems() {
    static std::vector<std::string> stems;
    return stems;
}

// Item 0 of a list holds its count, and that count includes item 0 itself: a list of three values
// gives 4 and its values are items 1 to 3. Null or a node of another type gives 0, so loops from 1
// simply do not run.
std::int32_t count_of(const Node* list) {
    return list && list->type == qrdr::kList ? list->value.list[0].value.i : 0;
}

// Checks nothing: the caller must know that the node is a list and that i is below count_of.
const Node* item(const Node* list, std::int32_t i) {
    return &list->value.list[i];
}

bool is_list(const Node* n) {
    return n && n->type == qrdr::kList;
}

// The pointer leads into the tree and dies with it, so whatever the record keeps must be copied
// into a string.
const char* text_of(const Node* n) {
    return n && n->type == qrdr::kText ? n->value.text : nullptr;
}

// A text, or a list whose first item is a text.
const char* first_text(const Node* n) {
    // A count of 2 is the smallest with a value in it, because item 0 is counted.
    if (is_list(n)) return count_of(n) >= 2 ? text_of(item(n, 1)) : nullptr;
    return text_of(n);
}

// Takes a bare whole number or a list that begins with one. On false `out` is untouched, so a
// caller's starting value survives.
bool first_whole(const Node* n, std::int32_t* out) {
    if (is_list(n)) {
        if (count_of(n) < 2) return false;
        n = item(n, 1);
    }
    if (!n || n->type != qrdr::kWhole) return false;
    *out = n->value.i;
    return true;
}

// Leaves `out` alone unless the value is a boolean.
void read_bool(const Node* value, bool* out) {
    std::int32_t b = 0;
    if (value && qrdr::node_bool(value, &b)) *out = b != 0;
}

// A missing key and a key without a translation both end as no description. The text is copied, so
// the record does not depend on how long the hook's pointer lives.
std::optional<std::string> translated(ObjectiveHooks& hooks, const char* key) {
    if (key == nullptr) return std::nullopt;
    const char* t = hooks.translate(key);
    if (t == nullptr) return std::nullopt;
    return std::string(t);
}

// Makes a text safe to stand inside a report's format.
std::string escape_percent(const char* text) {
    // Each percent sign is doubled: "50%" becomes "50%%", which a format prints as "50%" again.
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
    return out;
}

// A node path: the first name through node_by_name, each further one under
// the node found so far. 0, reported, when a name is not found.
std::uint32_t node_path(const Node* path, ObjectiveHooks& hooks) {
    // A path that is no list, is empty or holds a non-text gives 0 without a report; only a name
    // that was looked up and not found is reported.
    if (!is_list(path) || count_of(path) < 2) return 0;
    const char* root_name = text_of(item(path, 1));
    if (root_name == nullptr) return 0;
    std::uint32_t node = hooks.node_by_name(root_name);
    if (node == 0) {
        hooks.report(kReportLevel, kLineNoNode, "Failed to find node (%s)", root_name, 0);
        return 0;
    }
    // For a path of a, b and c, a is the root found above, b is looked up under a and c under b. A
    // failure anywhere gives 0, never the part of the path found so far.
    for (std::int32_t i = 2; i < count_of(path); ++i) {
        const char* name = text_of(item(path, i));
        if (name == nullptr) return 0;
        const std::uint32_t child = hooks.child_node_by_name(node, name);
        if (child == 0) {
            // The report takes a single text argument, used for the missing child, so the root's
            // name has to be built into the format itself. That is why its percent signs are
            // escaped first.
            const std::string format =
                "Failed to find subnode (%s) of root (" + escape_percent(root_name) + ")";
            hooks.report(kReportLevel, kLineNoSubnode, format.c_str(), name, 0);
            return 0;
        }
        node = child;
    }
    return node;
}

// An entry without a text here counts as "sphere" (2); any text other than the two known words
// gives 3. The comparison is case-sensitive.
std::int32_t variant_of(const Node* word) {
    const char* t = text_of(word);
    if (t == nullptr) return 2;
    if (std::strcmp(t, "clan") == 0) return 1;
    if (std::strcmp(t, "sphere") == 0) return 2;
    return 3;
}

// Calls f for each item that is itself a list with at least `least` values, and passes over the
// rest. The callbacks rely on this: with a least of 2 they may read items 1 and 2 without checking
// the count.
template <class F>
void each_entry(const Node* list, std::int32_t least, F f) {
    if (!is_list(list)) return;
    for (std::int32_t i = 1; i < count_of(list); ++i) {
        const Node* e = item(list, i);
        if (is_list(e) && count_of(e) - 1 >= least) f(e);
    }
}

// A salvage store list; null when nothing in it makes an item.
std::unique_ptr<Store> salvage_list(const Node* list) {
    if (!is_list(list)) return nullptr;
    auto store = std::make_unique<Store>(0);
    if (const Node* mechs = qrdr::find_value(list, "mechs"); is_list(mechs)) {
        for (std::int32_t i = 1; i < count_of(mechs); ++i) {
            const char* key = text_of(item(mechs, i));
            if (key == nullptr) continue;
            const std::int32_t m = mech_index(key);
            // An unknown name and an index past the last stock mech are both passed over; the rest
            // of the list still counts.
            if (m >= 0 && m <= kLastStockMech) store->add_base(m);
        }
    }
    each_entry(qrdr::find_value(list, "equipment"), 2, [&](const Node* e) {
        const char* key = text_of(item(e, 1));
        if (key == nullptr) return;
        const std::int32_t index = equipment_index(key);
        if (index >= 0) store->add_equipment(index, variant_of(item(e, 2)), 1);
    });
    each_entry(qrdr::find_value(list, "weapons"), 2, [&](const Node* e) {
        const char* key = text_of(item(e, 1));
        const std::int32_t index = key ? weapon_index(key) : -1;
        if (index >= 0) store->add_weapon(index, variant_of(item(e, 2)));
    });
    each_entry(qrdr::find_value(list, "ammo"), 2, [&](const Node* e) {
        const char* key = text_of(item(e, 1));
        const std::int32_t index = key ? weapon_index(key) : -1;
        const Node* n = item(e, 2);
        // An amount of zero adds nothing, so a list with only such entries leaves the store empty
        // and yields null.
        if (index >= 0 && n->type == qrdr::kWhole && n->value.i != 0) store->add_ammo(index, n->value.i);
    });
    each_entry(qrdr::find_value(list, "engines"), 1, [&](const Node* e) {
        const Node* rating = item(e, 1);
        if (rating->type != qrdr::kWhole) return;
        // The count includes item 0, so 2 means the entry holds the rating alone. That passes 1;
        // any further value in the entry passes 0.
        store->add_engine(static_cast<std::int32_t>(engine_index(rating->value.i)), count_of(e) == 2 ? 1 : 0);
    });
    // Null stands for no salvage at all, so callers test the pointer and need not look into the
    // store.
    if (store->count() == 0) return nullptr;
    return store;
}

// Reads pairs of the word node_state and an entry list. An entry is kept only when its node is
// found and its salvage makes at least one item, so each element of the result has a nonzero node
// and a store.
std::vector<CondSalvage> cond_salvage_list(const Node* list, ObjectiveHooks& hooks) {
    std::vector<CondSalvage> out;
    if (!is_list(list)) return out;
    // The test on i + 1 leaves out a last word that has no value after it.
    for (std::int32_t i = 1; i + 1 < count_of(list); i += 2) {
        const char* word = text_of(item(list, i));
        if (word == nullptr || std::strcmp(word, "node_state") != 0) continue;
        const Node* entry = item(list, i + 1);
        if (!is_list(entry)) continue;
        const std::uint32_t node = node_path(qrdr::find_value(entry, "node"), hooks);
        if (node == 0) continue;
        auto store = salvage_list(qrdr::find_value(entry, "salvage"));
        if (!store) continue;
        // A missing state, like any word other than "active", is stored as false.
        const char* state = qrdr::get_text(entry, "state");
        out.push_back({node, state != nullptr && std::strcmp(state, "active") == 0, std::move(store)});
    }
    return out;
}

// The keys every condition may have; destroy_entity's trailing names follow them.
constexpr const char* kCommonKeys[] = {"desc",         "sound",   "visible",   "silent", "salvage",
                                       "cond_salvage", "persist", "set_valve", "nav"};

// Decides for which kinds apply_common reads the nav key; on other kinds it is ignored there.
bool takes_nav(std::uint8_t kind) {
    return kind == kObjDestroy || kind == kObjNodeChange || kind == kObjValveChange || kind == kObjGroup ||
           kind == kObjReachArea;
}

void apply_common(Objective& o, const Node* value, ObjectiveHooks& hooks) {
    // Searched among the condition's own items only: the entries of cond_salvage have a "salvage"
    // key of their own, and a depth-first search could take that one for the condition's.
    o.salvage = salvage_list(qrdr::find_in_list(value, "salvage", 1));
    o.cond_salvage = cond_salvage_list(qrdr::find_value(value, "cond_salvage"), hooks);
    if (const char* s = qrdr::get_text(value, "sound")) o.sound = hooks.sound_by_name(s);
    read_bool(qrdr::find_value(value, "visible"), &o.visible);
    read_bool(qrdr::find_value(value, "silent"), &o.silent);
    if (const char* p = qrdr::get_text(value, "persist")) o.persist = p;
    const Node* valve = qrdr::find_in_list(value, "set_valve", 1);
    // A count of 3 means two values, the valve's name and the number to set. Handle and number are
    // stored together or not at all, so an unknown valve leaves both members as they were.
    if (is_list(valve) && count_of(valve) >= 3) {
        const char* name = text_of(item(valve, 1));
        const Node* v = item(valve, 2);
        if (name && v->type == qrdr::kWhole) {
            const std::uint32_t handle = hooks.valve_by_name(name);
            if (handle != 0) {
                o.valve_to_set = handle;
                o.value_to_set = v->value.i;
            }
        }
    }
    if (takes_nav(o.kind)) {
        if (const char* n = qrdr::get_text(value, "nav")) o.nav = hooks.nav_by_name(n);
    }
}

// Ties a word of the file to the kind number that build_condition switches on.
struct KindWord {
    const char* word;
    std::uint8_t kind;
};
// Matched with strcmp, so case counts: "User_Command" must be written with its capitals. A new
// kind needs a row here and a case in build_condition, otherwise its conditions are skipped.
constexpr KindWord kKindWords[] = {
    {"obj_list", kObjGroup},
    {"destroy_entity", kObjDestroy},
    {"node_change", kObjNodeChange},
    {"reach_area", kObjReachArea},
    {"valve_change", kObjValveChange},
    {"reach_velocity", kObjReachVelocity},
    {"aim_at_object", kObjAimAt},
    {"target_object", kObjTarget},
    {"time_limit", kObjTimeLimit},
    {"view_object", kObjViewObject},
    {"face_object", kObjFaceObject},
    {"heat_warning", kObjHeatWarning},
    {"User_Command", kObjUserCommand},
    {"joystick_press", kObjJoystickPress},
    {"key_press", kObjKeyPress},
    {"mouse_press", kObjMousePress},
    {"weapon_fire", kObjWeaponFire},
    {"weapon_select", kObjWeaponSelect},
    {"weapon_group_select", kObjWeaponGroupSelect},
};

// Returns an int, wider than the kind itself, so that -1 can mean an unknown word.
int kind_of_word(const char* word) {
    for (const auto& k : kKindWords) {
        if (std::strcmp(k.word, word) == 0) return k.kind;
    }
    return -1;
}

// Declared ahead because build_pairs and build_condition call each other for nested obj_list
// conditions.
std::unique_ptr<Objective> build_condition(std::uint8_t kind, const Node* value, ObjectiveHooks& hooks);

// A section's (or obj_list's) pairs of kind word and condition value.
void build_pairs(const Node* list, ObjectiveGroup& group, ObjectiveHooks& hooks) {
    // Steps by two, so words must stand at odd items. In a section of desc, its text,
    // destroy_entity and its value the count is 5: item 1 is no kind word and is skipped together
    // with item 2, then items 3 and 4 are built. One stray single item would shift every pair
    // after it.
    for (std::int32_t i = 1; i + 1 < count_of(list); i += 2) {
        const char* word = text_of(item(list, i));
        if (word == nullptr) continue;
        const int kind = kind_of_word(word);
        if (kind < 0) continue;
        if (auto o = build_condition(static_cast<std::uint8_t>(kind), item(list, i + 1), hooks)) {
            group.children.push_back(std::move(o));
        }
    }
}

// The entity names have no key of their own, so they are found by counting: what remains after the
// common keys and their values must be names, and they must stand last. With desc, its text,
// visible, its value and two names there are 6 items and 2 common keys, so 6 - 4 = 2 names, items
// 5 and 6.
std::unique_ptr<Objective> build_destroy(const Node* value, const std::optional<std::string>& desc,
                                         ObjectiveHooks& hooks) {
    const std::int32_t items = count_of(value) - 1;
    std::int32_t common = 0;
    for (const char* key : kCommonKeys) {
        // Only own items may be counted here. A key found inside a nested list would take two
        // items too many from the number of names.
        if (qrdr::find_in_list(value, key, 1) != nullptr) ++common;
    }
    const std::int32_t names = items - 2 * common;
    if (names <= 0) return nullptr;
    std::vector<std::unique_ptr<Objective>> made;
    for (std::int32_t i = items - names + 1; i <= items; ++i) {
        auto d = std::make_unique<DestroyObjective>();
        d->desc = desc;
        // An item that is no text still makes an objective, but without an entity_name. The walks
        // over finished objectives therefore test the name before using it.
        if (const char* name = text_of(item(value, i))) d->entity_name = name;
        d->find_entity(hooks);
        made.push_back(std::move(d));
    }
    // One name gives the bare objective; several give a group, with the description on the group
    // and on each child.
    if (made.size() == 1) return std::move(made.front());
    auto group = std::make_unique<ObjectiveGroup>();
    group->desc = desc;
    group->children = std::move(made);
    return group;
}

// Ignores case for the letters A to Z. Only the given word is lowered, so the words compared with
// must be lower case. 0 means no known button and makes the caller drop the condition.
std::int32_t mouse_button_of(const char* word) {
    if (word == nullptr) return 0;
    const std::string_view w(word);
    auto same = [&](std::string_view other) {
        if (w.size() != other.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const char c = w[i] >= 'A' && w[i] <= 'Z' ? static_cast<char>(w[i] - 'A' + 'a') : w[i];
            if (c != other[i]) return false;
        }
        return true;
    };
    if (same("left")) return 1;
    if (same("right")) return 2;
    if (same("middle")) return 3;
    return 0;
}

// Combines modifiers and key codes into one number, -1 when nothing usable is named. The value
// must be a list even for a single key, unlike the button and weapon values, which may also stand
// bare.
std::int32_t key_of(const Node* keys, ObjectiveHooks& hooks) {
    std::int32_t key = -1;
    // The first part replaces the -1, because OR with -1 would stay -1; later parts are ORed in.
    // KEY_CTRL and a key of code 30 give 512, then 512 | 30 = 542.
    auto add = [&key](std::int32_t v) { key = key < 1 ? v : (key | v); };
    if (!is_list(keys)) return key;
    for (std::int32_t i = 1; i < count_of(keys); ++i) {
        const char* t = text_of(item(keys, i));
        if (t == nullptr) continue;
        if (std::strcmp(t, "KEY_CTRL") == 0) {
            add(512);
        } else if (std::strcmp(t, "KEY_ALT") == 0) {
            add(256);
        } else if (std::strcmp(t, "KEY_SHIFT") == 0) {
            add(1024);
        } else if (std::strncmp(t, "KEY_", 4) == 0) {
            // Any other word beginning with KEY_ is passed over without a lookup and does not
            // spoil the rest of the combination.
            continue;
        } else {
            const std::int32_t k = hooks.key_by_name(t);
            if (k >= 0) add(k);
        }
    }
    return key;
}

// Builds one condition of the given kind, or null when its value is no list or lacks something the
// kind cannot do without. Some cases act on the game while building, such as showing a nav or
// setting a valve, so building is not free of side effects. Description and common keys are added
// at the end for all kinds together.
std::unique_ptr<Objective> build_condition(std::uint8_t kind, const Node* value, ObjectiveHooks& hooks) {
    if (!is_list(value)) return nullptr;
    const std::optional<std::string> desc = translated(hooks, qrdr::get_text(value, "desc"));
    std::unique_ptr<Objective> made;
    switch (kind) {
        case kObjDestroy:
            made = build_destroy(value, desc, hooks);
            break;
        case kObjNodeChange: {
            const std::uint32_t node = node_path(qrdr::find_value(value, "node"), hooks);
            if (node == 0) return nullptr;
            auto o = std::make_unique<NodeChangeObjective>();
            o->node = node;
            const char* state = qrdr::get_text(value, "state");
            // Without a state the condition waits for the node to be not active, the same as for
            // any word but "active".
            o->wanted_active = state != nullptr && std::strcmp(state, "active") == 0;
            made = std::move(o);
            break;
        }
        case kObjReachArea: {
            auto o = std::make_unique<ReachAreaObjective>();
            float radius = 25.0f;
            qrdr::get_float(value, "radius", &radius);
            o->radius = radius;
            // Stored beside the radius and must change with it: the default of 25 gives 625.
            o->radius_squared = radius * radius;
            // The first of node, nav and point that is present decides. A node or nav that is
            // named but not found drops the condition; the next form is not tried in its place.
            if (const Node* path = qrdr::find_value(value, "node")) {
                o->node = node_path(path, hooks);
                if (o->node == 0) return nullptr;
                hooks.node_position(o->node, o->point);
            } else if (const char* nav = qrdr::get_text(value, "nav")) {
                o->nav = hooks.nav_by_name(nav);
                if (o->nav == 0) return nullptr;
                hooks.show_nav(o->nav, true);
            } else if (!qrdr::get_vec3(value, "point", o->point)) {
                return nullptr;
            }
            made = std::move(o);
            break;
        }
        case kObjValveChange: {
            const char* name = qrdr::get_text(value, "valve");
            if (name == nullptr) return nullptr;
            auto o = std::make_unique<ValveChangeObjective>();
            o->valve = hooks.valve_by_name(name);
            if (o->valve == 0) return nullptr;
            qrdr::get_int(value, "value", &o->value);
            // In this game kind the valve is set to 0 as the condition is built, so loading the
            // objectives changes the game's state.
            if (hooks.game_kind() == 3) hooks.set_valve(o->valve, 0);
            made = std::move(o);
            break;
        }
        case kObjReachVelocity: {
            auto o = std::make_unique<ReachVelocityObjective>();
            if (!qrdr::get_float(value, "velocity", &o->velocity)) return nullptr;
            // The position in this table is the stored comparison, so the order is fixed: GT is 0
            // and LT is 5. A missing or unknown test stays at 1, which is GE.
            static constexpr const char* kTests[] = {"GT", "GE", "EQ", "NE", "LE", "LT"};
            o->comparison = 1;
            if (const char* t = qrdr::get_text(value, "test")) {
                for (std::int32_t i = 0; i < 6; ++i) {
                    if (std::strcmp(t, kTests[i]) == 0) o->comparison = i;
                }
            }
            made = std::move(o);
            break;
        }
        case kObjAimAt: {
            const std::uint32_t node = node_path(qrdr::find_value(value, "node"), hooks);
            if (node == 0) return nullptr;
            auto o = std::make_unique<AimAtObjective>();
            o->node = node;
            made = std::move(o);
            break;
        }
        case kObjTarget:
        case kObjViewObject:
        case kObjFaceObject: {
            const char* name = qrdr::get_text(value, "entity");
            if (name == nullptr) return nullptr;
            // Both classes built here derive from DestroyObjective, so the name and the entity are
            // filled in once for the three kinds.
            std::unique_ptr<DestroyObjective> o;
            if (kind == kObjTarget) {
                auto t = std::make_unique<TargetObjective>();
                t->part = part_id(qrdr::get_text(value, "part"));
                o = std::move(t);
            } else {
                o = std::make_unique<FacingObjective>(kind);
            }
            o->entity_name = name;
            // Only a missing name drops the condition. An entity that is not found keeps its
            // objective, with the name stored beside the lookup's result.
            o->entity = hooks.entity_by_name(name);
            made = std::move(o);
            break;
        }
        case kObjTimeLimit: {
            auto o = std::make_unique<TimeLimitObjective>();
            // The limit has no key: the first number among the value's own items is taken, whole
            // or decimal. Items of desc and its text followed by 120 give 120, and without a
            // number the constructor's limit stays.
            for (std::int32_t i = 1; i < count_of(value); ++i) {
                const Node* n = item(value, i);
                if (n->type == qrdr::kWhole || n->type == qrdr::kDecimal) {
                    qrdr::node_float(n, &o->limit);
                    break;
                }
            }
            made = std::move(o);
            break;
        }
        case kObjHeatWarning:
            made = std::make_unique<HeatWarningObjective>();
            break;
        case kObjUserCommand: {
            const char* name = first_text(qrdr::find_value(value, "cmd"));
            if (name == nullptr) return nullptr;
            const std::int32_t command = hooks.command_by_name(name);
            auto o = std::make_unique<InputObjective>(kObjUserCommand);
            const std::int32_t key = hooks.command_key(command);
            o->input = key < 1 ? -1 : key;
            o->joystick_button = hooks.command_joystick_button(command);
            o->mouse_button = hooks.command_mouse_button(command);
            // A command with no key, joystick button or mouse button bound to it could not be
            // given by the player, so no objective is made. Any one of the three is enough.
            if (key < 1 && o->joystick_button == 0 && o->mouse_button == 0) return nullptr;
            made = std::move(o);
            break;
        }
        case kObjJoystickPress: {
            std::int32_t button = 0;
            if (!first_whole(qrdr::find_value(value, "button"), &button) || button == 0) return nullptr;
            auto o = std::make_unique<InputObjective>(kObjJoystickPress);
            o->input = button;
            made = std::move(o);
            break;
        }
        case kObjKeyPress: {
            const std::int32_t key = key_of(qrdr::find_value(value, "key"), hooks);
            if (key < 0) return nullptr;
            auto o = std::make_unique<InputObjective>(kObjKeyPress);
            o->input = key;
            made = std::move(o);
            break;
        }
        case kObjMousePress: {
            const std::int32_t button = mouse_button_of(first_text(qrdr::find_value(value, "button")));
            if (button == 0) return nullptr;
            auto o = std::make_unique<InputObjective>(kObjMousePress);
            o->input = button;
            made = std::move(o);
            break;
        }
        case kObjWeaponFire:
        case kObjWeaponSelect: {
            const char* key = first_text(qrdr::find_value(value, "weapon"));
            const std::int32_t w = key ? weapon_index(key) : -1;
            // Accepts 0 to kLastStockWeapon; an unknown name arrives as -1 and drops the
            // condition.
            if (w < 0 || w > kLastStockWeapon) return nullptr;
            auto o = std::make_unique<WeaponObjective>(kind);
            o->value = w;
            made = std::move(o);
            break;
        }
        case kObjWeaponGroupSelect: {
            std::int32_t g = 0;
            if (!first_whole(qrdr::find_value(value, "group"), &g) || g < 1 || g > 5) return nullptr;
            auto o = std::make_unique<WeaponObjective>(kind);
            // The file counts weapon groups from 1 to 5, the objective from 0 to 4: group 3 is
            // stored as 2.
            o->value = g - 1;
            made = std::move(o);
            break;
        }
        case kObjGroup: {
            const Node* list = qrdr::find_value(value, "list");
            // One kind word and its value are the least a list can hold, hence two values besides
            // the count.
            if (!is_list(list) || count_of(list) - 1 < 2) return nullptr;
            auto g = std::make_unique<ObjectiveGroup>();
            build_pairs(list, *g, hooks);
            // A group whose conditions were all dropped is dropped as well, so build_pairs never
            // adds an empty group built here.
            if (g->children.empty()) return nullptr;
            qrdr::get_int(value, "goal_count", &g->goal_count);
            read_bool(qrdr::find_value(value, "simultaneous"), &g->simultaneous);
            g->desc = desc;
            made = std::move(g);
            break;
        }
        default:
            return nullptr;
    }
    if (!made) return nullptr;
    // build_destroy has already put the description on what it made, group or single.
    if (kind != kObjDestroy) made->desc = desc;
    apply_common(*made, value, hooks);
    return made;
}

// A section of the block into a list; null when it makes no objective.
ObjectiveGroup* build_section(const Node* block, const char* name, std::int32_t fallback_message,
                              ObjectiveHooks& hooks) {
    // A null result covers both a missing section and one whose conditions were all dropped, so a
    // list that exists has at least one child when it leaves here.
    const Node* section = qrdr::find_value(block, name);
    if (!is_list(section)) return nullptr;
    auto g = std::make_unique<ObjectiveGroup>();
    // The fallback message is used only when the section has no desc key. A key without a
    // translation leaves the list with no description.
    if (const char* key = qrdr::get_text_from(section, "desc", 1)) {
        g->desc = translated(hooks, key);
    } else if (const char* m = hooks.message(fallback_message)) {
        g->desc = m;
    }
    build_pairs(section, *g, hooks);
    if (g->children.empty()) return nullptr;
    const Node* visible = qrdr::find_in_list(section, "visible", 1);
    if (visible) {
        // Here the mere presence of the key turns the flag off first, so a value that is no
        // boolean ends as false. In apply_common such a value leaves the objective's default. The
        // silent key below works the same way.
        g->visible = false;
        read_bool(visible, &g->visible);
    }
    const Node* silent = qrdr::find_in_list(section, "silent", 1);
    if (silent) {
        g->silent = false;
        read_bool(silent, &g->silent);
    }
    if (const char* s = qrdr::get_text_from(section, "sound", 1)) g->sound = hooks.sound_by_name(s);
    // Ownership passes to the record, which holds its lists as raw pointers.
    return g.release();
}

// Adds to the fail list a group with one destroy objective for each of mobilehq_01 to mobilehq_03
// that exists and is alive now. With none alive the record is unchanged.
void field_base_failure(Objectives& record, ObjectiveHooks& hooks) {
    auto g = std::make_unique<ObjectiveGroup>();
    g->desc = translated(hooks, "MSG_OBJ_0xA23");
    for (int n = 1; n <= 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "mobilehq_0%d", n);
        const std::uint32_t e = hooks.entity_by_name(name);
        if (e == 0 || !hooks.entity_alive(e)) continue;
        auto d = std::make_unique<DestroyObjective>();
        d->entity_name = name;
        d->entity = e;
        d->desc = translated(hooks, "MSG_OBJ_MFB_DESTROYED");
        d->find_entity(hooks);
        g->children.push_back(std::move(d));
    }
    if (g->children.empty()) return;
    // The block may have no fail section. The list is then made here, with the same message that
    // build_section falls back to for "fail".
    if (record.fail == nullptr) {
        record.fail = new ObjectiveGroup();
        record.fail->desc = hooks.message(3844);
    }
    record.fail->children.push_back(std::move(g));
}

// Swaps the two digits after the eight-character stem and looks the entity up again. The name must
// be set and ten characters long, which fix_walk checks. The old handle is cleared first so that
// it cannot outlive the name it belonged to.
void refind(DestroyObjective& d, const char* ending, ObjectiveHooks& hooks) {
    d.entity_name->replace(8, 2, ending);
    d.entity = 0;
    d.find_entity(hooks);
}

// Walks nested groups too and renames in place: with the stem "abcdefg_" in the table,
// "abcdefg_01" becomes "abcdefg_03" and "abcdefg_02" becomes "abcdefg_04". Endings 03 and 04 are
// left alone, so a second walk changes nothing more.
void fix_walk(ObjectiveGroup& group, ObjectiveHooks& hooks) {
    for (auto& child : group.children) {
        if (child->kind == kObjGroup) {
            fix_walk(static_cast<ObjectiveGroup&>(*child), hooks);
            continue;
        }
        if (!is_destroy_family(*child)) continue;
        auto& d = static_cast<DestroyObjective&>(*child);
        if (!d.entity_name || d.entity_name->size() != 10) continue;
        for (const std::string& stem : fix_stems()) {
            if (stem.size() != 8 || d.entity_name->compare(0, 8, stem) != 0) continue;
            if (d.entity_name->compare(8, 2, "01") == 0) {
                refind(d, "03", hooks);
            } else if (d.entity_name->compare(8, 2, "02") == 0) {
                refind(d, "04", hooks);
            }
            // A name has only one eight-character beginning, so no other stem can match. Stopping
            // also keeps a renamed objective from being looked at again.
            break;
        }
    }
}

}  // namespace

void set_objective_fix_stems(std::vector<std::string> stems) {
    // Replaces the whole table; stems from an earlier call do not remain.
    fix_stems() = std::move(stems);
}

namespace {

// The objectives read only for their names: nothing is looked up, told or reported.
class NamesOnly : public ObjectiveHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

// Collects names from all nesting levels. The set drops duplicates and keeps the names sorted,
// which gives the stems their name order.
void destroy_names(const ObjectiveGroup& group, std::set<std::string>& names) {
    for (const auto& child : group.children) {
        if (child->kind == kObjGroup) {
            destroy_names(static_cast<const ObjectiveGroup&>(*child), names);
        } else if (is_destroy_family(*child)) {
            const auto& d = static_cast<const DestroyObjective&>(*child);
            if (d.entity_name) names.insert(*d.entity_name);
        }
    }
}

}  // namespace

std::size_t install_objective_fix_stems(const std::string& install) {
    // Only before the game's own reading starts: the reader's archives are borrowed.
    if (install.empty() || qrdr::reader_state().archive_mode != 0) return 0;
    // The mission's archive is searched before the world's, as a mission load does.
    qrdr::archives_reset();
    // The archives are named by their full paths inside the install, which the
    // start's confinement to the game's relative names would refuse.
    const UnconfinedScope install_paths;
    // An archive that is not found is skipped, so either one alone is enough. The order matters,
    // since the mission's archive must be searched first.
    for (const char* archive : {"qbd/c2/readerm3.qbd", "qbd/c2/reader.qbd"}) {
        const std::string path = find_ignoring_case(install, archive);
        if (!path.empty()) (void)qrdr::archive_open(path.c_str(), false);
    }
    // With no archive open nothing is loaded and root stays null, which objective_fix_stems_from
    // answers with an empty list.
    Node* root = qrdr::reader_state().archives.empty() ? nullptr : qrdr::load_entry("objectives.qrd");
    std::vector<std::string> stems = objective_fix_stems_from(root);
    // The stems are copies, so the tree can be freed before they are used.
    if (root != nullptr) qrdr::free_node(root);
    // Done before the check for an empty result, so the reader's archives are closed whether or
    // not stems were found.
    qrdr::archives_end();
    if (stems.empty()) return 0;
    std::string names;
    for (const std::string& stem : stems) names += (names.empty() ? "" : " ") + stem;
    std::printf("kv3: objective: the repair names of c2/m3 from the install: %s\n", names.c_str());
    // Taken before the move, after which the vector's size can no longer be relied on.
    const std::size_t n = stems.size();
    set_objective_fix_stems(std::move(stems));
    return n;
}

std::vector<std::string> objective_fix_stems_from(const qrdr::Node* root) {
    const Node* block = root != nullptr ? qrdr::find_value(root, "m3") : nullptr;
    if (!is_list(block)) return {};
    NamesOnly hooks;
    // A scratch record used only to collect names; its destructor frees the lists. Entities need
    // not exist for this, because build_destroy keeps its objectives whether or not their entity
    // is found.
    Objectives record;
    (void)build_objectives_block(block, record, hooks);
    std::set<std::string> names;
    if (record.secondary != nullptr) destroy_names(*record.secondary, names);
    std::vector<std::string> stems;
    for (const std::string& name : names) {
        // Only names ending in 01 start a stem, so each pair is found once. "abcdefg_01" yields
        // "abcdefg_" if "abcdefg_02" is in the set too; without the partner it is passed over.
        if (name.size() != 10 || name[7] != '_' || name.compare(8, 2, "01") != 0) continue;
        const std::string stem = name.substr(0, 8);
        if (names.count(stem + "02") != 0) stems.push_back(stem);
    }
    return stems;
}

// The four list pointers are overwritten, not freed, so the record must hold no owned lists when
// this is called. A block without a desc key leaves the record's description as it was.
bool build_objectives_block(const Node* block, Objectives& record, ObjectiveHooks& hooks) {
    if (const char* key = qrdr::get_text_from(block, "desc", 1)) record.desc = translated(hooks, key);
    record.primary = build_section(block, "primary", 365, hooks);
    record.secondary = build_section(block, "secondary", 366, hooks);
    record.final = build_section(block, "final", 3843, hooks);
    record.fail = build_section(block, "fail", 3844, hooks);
    // Must follow the fail section, since it appends to that list or makes one where the section
    // gave none.
    if (hooks.game_kind() == 1) field_base_failure(record, hooks);
    // Set last so that it also reaches a fail list that field_base_failure has just made.
    if (record.fail) record.fail->goal_count = 1;
    return record.objective_count() > 0;
}

bool objectives_load(const char* file, const char* block, Objectives& record, ObjectiveHooks& hooks,
                     const char* world) {
    Node* root = hooks.load_reader(file);
    if (root == nullptr) return false;
    // A null block name is treated like a block that is not in the file.
    const Node* b = block ? qrdr::find_value(root, block) : nullptr;
    if (!is_list(b)) {
        hooks.free_reader(root);
        return false;
    }
    const bool any = build_objectives_block(b, record, hooks);
    // The tree can go before the repair, which works on the record and its own copies of the
    // names.
    hooks.free_reader(root);
    // The repair renames objectives but neither adds nor removes any, so the result taken above
    // still holds.
    fix_objective_data(world, block, record, hooks);
    return any;
}

// Does nothing unless the small fixes are switched on, world and block are exactly c2 and m3, and
// the record has a secondary list. The other three lists are never touched.
void fix_objective_data(const char* world, const char* block, Objectives& record, ObjectiveHooks& hooks) {
    if (!small_fixes_switch() || world == nullptr || block == nullptr) return;
    if (std::strcmp(world, "c2") != 0 || std::strcmp(block, "m3") != 0 || record.secondary == nullptr) return;
    if (fix_stems().empty()) {
        // Kept for the whole run, so later loads of the mission do not repeat the message.
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(
                stderr,
                "kv3: objective: no repair names for c2/m3 installed; its objectives load as written\n");
        }
        return;
    }
    fix_walk(*record.secondary, hooks);
}

}  // namespace korv3
