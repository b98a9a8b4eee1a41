// The bodies of the 39 event kinds of an animation sequence: for each kind
// the members its JSON value must hold, in the order they are read, and the
// bytes of the old record they become.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qutl_json/members.h"

namespace qeff {

namespace {

using qutl_json::Value;

constexpr const char* kXyz[] = {"x", "y", "z"};
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};
constexpr const char* kRgb[] = {"r", "g", "b"};
constexpr const char* kMinMax[] = {"min", "max"};
// Both codes are negative so that they cannot be taken for a list position, which starts at 1, or
// for 0, which means no node. Written as 16 bits, -200 becomes 0xFF38 and -100 becomes 0xFF9C.
constexpr std::int16_t kInputAtNode = -200;
constexpr std::int16_t kInputNode = -100;

// One body reader's state: the error text, the definition, the kind's value
// at its path D, and the writer.
struct Body {
    // These are references into the caller's objects, so a Body must not outlive the
    // anim_event_body_from_json call that builds it. The readers share the one error text and
    // return false at the first problem.
    std::string& e;
    const AnimDefContext& c;
    const Value& v;
    std::string D;
    DefWriter& w;

    // Builds the path used in messages: with D as "$.a", the key "name" gives "$.a.name".
    std::string at(std::string_view key) const { return D + "." + std::string(key); }
    // A null pointer means failure, and callers return false on it without a report of their own.
    // A JSON null is different: it comes back as a value of kind kNull, which many members use for
    // "not given".
    const Value* mem(std::string_view key) { return json_member(e, v, D, key); }
    // Names bound for a 32-byte field are read with a limit of 31, which leaves at least one byte
    // of the field over. The weapon name follows the same rule with 9 and 10.
    bool text(std::string_view key, std::uint64_t limit, std::string& out) {
        return qutl_json::text_member(e, v, D, key, out, limit);
    }
    bool flt(std::string_view key, float& out) { return qutl_json::float_member(e, v, D, key, out); }
    bool truth(std::string_view key, std::uint8_t& out) { return json_bool(e, v, D, key, out); }
    // The result is 64 bits wide so that one helper can serve both signed ranges and the full
    // unsigned 32-bit range; callers narrow it after the range check.
    bool whole(std::string_view key, std::int64_t min, std::int64_t max, std::int64_t& out) {
        return json_whole_member(e, v, D, key, min, max, out);
    }
    bool xyz(std::string_view key, float out[3]) { return json_xyz(e, v, D, key, out); }
    // `input` is the code handed on for the input node. Only active_state and opacity_state pass
    // kInputNode; the other readers that call this pass 0.
    bool node(std::string_view key, std::int16_t input, std::int16_t& out) {
        return json_node_ref(e, c, v, D, key, input, out);
    }
    // No count is written with the values, so the caller must pass the same `n` for a field
    // whatever the input held, or the later fields of the record would shift.
    void floats(const float* f, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) w.f32(f[i]);
    }
};

// Position + 1 of `name` in one of the definition's lists, or the message
// "no KIND \"X\" in the def's LIST" on `value` at `path`.
bool lookup(std::string& e, const std::vector<std::string>& list, const char* kind, const char* list_name,
            const Value& value, std::string_view path, const std::string& name, std::int32_t& out) {
    // In a list of "a" and "b", "b" gives 1 + 1 = 2. Zero is kept for "not found", so a record can
    // use 0 for "none" without clashing with the first entry.
    out = name_index(list, name);
    if (out != 0) return true;
    return qutl_json::report(e, value, path,
                             std::string("no ") + kind + " \"" + name + "\" in the def's " + list_name);
}

bool node_named(Body& b, const Value& value, std::string_view path, const std::string& name,
                bool input_special, std::int16_t& out) {
    // The special name is tested before the list, so with input_special set a definition's own
    // node called INPUT_NODE cannot be reached. With it clear, the name is looked up like any
    // other and fails if the list lacks it.
    if (input_special && name == "INPUT_NODE") {
        out = kInputAtNode;
        return true;
    }
    std::int32_t index = 0;
    const bool found = lookup(b.e, b.c.nodes, "node", "nodes", value, path, name, index);
    out = static_cast<std::int16_t>(index);
    return found;
}

// A node placement {name, pos} held by member `key` of `holder` at `path`.
struct Placement {
    // Points into the JSON tree and is kept so that placement_node can report a bad name on the
    // value it came from. It is null until placement has run.
    const Value* value = nullptr;
    std::string name;
    float pos[3] = {0, 0, 0};
};
// Reads the shape only and leaves the node lookup to placement_node. This lets a caller such as
// effect check its own name first, so that the error for that name comes before the one for the
// node.
bool placement(Body& b, const Value& holder, std::string_view path, std::string_view key, Placement& out) {
    out.value = json_member(b.e, holder, path, key);
    if (!out.value) return false;
    const std::string at = std::string(path) + "." + std::string(key);
    return qutl_json::text_member(b.e, *out.value, at, "name", out.name, 255) &&
           json_xyz(b.e, *out.value, at, "pos", out.pos);
}
// The placement's node, reported at path.name.
bool placement_node(Body& b, const Placement& p, std::string_view at, bool input_special, std::int16_t& out) {
    // The report goes to the name's own value when there is one, otherwise to the whole placement.
    // `p` must come from a successful placement call, since p.value is dereferenced.
    const Value* name_value = p.value->find("name");
    return node_named(b, name_value ? *name_value : *p.value, std::string(at) + ".name", p.name,
                      input_special, out);
}

// Plain true/false/null: -1 null, 1 true, 0 false.
bool tri(Body& b, const Value& holder, std::string_view path, std::string_view key, std::int32_t& out) {
    // The -1 for null is used in two ways: opacity_from_to stores it as 0xFFFF, while light_state
    // takes a value below 0 to mean that the switch's flag stays clear.
    const Value* v = json_member(b.e, holder, path, key);
    if (!v) return false;
    if (v->kind == qutl_json::kNull) {
        out = -1;
        return true;
    }
    if (v->kind != qutl_json::kBool)
        return qutl_json::report(b.e, *v, std::string(path) + "." + std::string(key),
                                 "not true, false or null");
    out = v->truth ? 1 : 0;
    return true;
}

// ---- Flow control and calls ----

bool loop(Body& b) {
    // The object must hold exactly one member, which picks the form. Both forms take 8 bytes: a
    // selector word of 1 or 2, then either a 16-bit count with 16 zero bits or a float.
    if (!qutl_json::expect_object(b.e, b.v, b.D)) return false;
    if (b.v.members().size() != 1) return qutl_json::report(b.e, b.v, b.D, "not one Count or RunTime");
    const std::string_view key = b.v.members()[0].name();
    const Value& value = b.v.members()[0].value;
    if (key == "Count") {
        std::int64_t count = 0;
        // The range covers signed and unsigned spellings of the same 16 bits: -1 and 65535 are
        // both accepted and both written as 0xFFFF.
        if (!json_whole(b.e, value, b.at(key), -32768, 65535, count)) return false;
        b.w.u32(1);
        b.w.u16(static_cast<std::uint16_t>(count));
        b.w.u16(0);
        return true;
    }
    if (key == "RunTime") {
        float time = 0;
        if (!qutl_json::get_float(b.e, value, b.at(key), time)) return false;
        b.w.u32(2);
        b.w.f32(time);
        return true;
    }
    return qutl_json::report(b.e, b.v, b.D, "not Count or RunTime");
}

// Each condition becomes three words, 12 bytes: a type, a second operand that only NodeUndercover
// uses, and the main operand. The type is a single bit, not a running number, and the member's
// name selects it.
bool condition(Body& b) {
    const Value* cond = b.mem("condition");
    if (!cond) return false;
    const std::string C = b.at("condition");
    if (!qutl_json::expect_object(b.e, *cond, C)) return false;
    if (cond->members().size() != 1) return qutl_json::report(b.e, *cond, C, "not one condition");
    const std::string_view key = cond->members()[0].name();
    const Value& value = cond->members()[0].value;
    const std::string K = C + "." + std::string(key);
    std::uint32_t type = 0, second = 0, word = 0;
    if (key == "RandomWeight" || key == "PlayerRange") {
        float f = 0;
        if (!qutl_json::get_float(b.e, value, K, f)) return false;
        type = key == "RandomWeight" ? 1 : 2;
        // The float's bits are copied unchanged into the word, not converted to a whole number: a
        // weight of 1.0 is stored as 0x3F800000.
        std::memcpy(&word, &f, sizeof word);
    } else if (key == "AnimationLod") {
        if (!qutl_json::get_whole(b.e, value, K, word, 0xFFFFFFFFu)) return false;
        type = 4;
    } else if (key == "NodeUndercover") {
        std::int64_t node = 0, distance = 0;
        // node_index is taken as a plain number and is not looked up in the definition's node
        // list, unlike the nodes that other kinds give by name.
        if (!json_whole_member(b.e, value, K, "node_index", 0, 0xFFFFFFFFll, node) ||
            !json_whole_member(b.e, value, K, "distance", 0, 0xFFFFFFFFll, distance))
            return false;
        type = 16;
        second = static_cast<std::uint32_t>(node);
        word = static_cast<std::uint32_t>(distance);
    } else if (key == "HwRender" || key == "PlayerFirstPerson") {
        if (value.kind != qutl_json::kBool) return qutl_json::report(b.e, value, K, "not true or false");
        type = key == "HwRender" ? 32 : 64;
        word = value.truth ? 1 : 0;
    } else {
        return qutl_json::report(b.e, *cond, C, "not a condition this format has: " + std::string(key));
    }
    b.w.u32(type);
    b.w.u32(second);
    b.w.u32(word);
    return true;
}

// Kinds without a body write no bytes, yet their value must still be a JSON object. Members inside
// it are not looked at.
bool empty_body(Body& b) {
    return qutl_json::expect_object(b.e, b.v, b.D);
}

bool callback(Body& b) {
    std::int64_t value = 0;
    if (!b.whole("value", 0, 0xFFFFFFFFll, value)) return false;
    b.w.u32(static_cast<std::uint32_t>(value));
    return true;
}

bool verbose(Body& b) {
    std::uint8_t on = 0;
    if (!b.truth("on", on)) return false;
    b.w.u32(on);
    return true;
}

// CallSequence, StopSequence (tail FF FF FF FF), StopAnimation, ResetAnimation
// and InvalidateAnimation (tail zero): a name field and a 32-bit tail.
bool named_call(Body& b, std::uint32_t tail) {
    // The body is 36 bytes: the name in a 32-byte field, then the tail. The name is not checked
    // against a list of the definition, so a misspelt one is not noticed here.
    std::string name;
    if (!b.text("name", 31, name)) return false;
    b.w.put_text(name, 32);
    b.w.u32(tail);
    return true;
}

// Checks that the four members are present, then reads their contents, and writes the 68 bytes
// last, so an error leaves the writer as it was. The flags are 0x1 AtNode, 0x2 a position, 0x4 a
// translate, 0x8 WithNode and 0x10 a wait. AtNode with both vectors and a wait gives 0x1 + 0x2 +
// 0x4 + 0x10 = 0x17.
bool call_animation(Body& b) {
    std::string name;
    if (!b.text("name", 31, name)) return false;
    const Value* operand = b.mem("operand_node");
    if (!operand) return false;
    const Value* wait = b.mem("wait_for_completion");
    if (!wait) return false;
    const Value* parameters = b.mem("parameters");
    if (!parameters) return false;
    // With null members the operand and parameter nodes stay 0, while the wait stays -1 and is
    // written as 0xFFFF, because 0 is a valid reference there.
    std::int16_t operand_node = 0, node = 0, wait_value = -1;
    std::uint16_t flags = 0;
    float position[3] = {0, 0, 0}, translate[3] = {0, 0, 0};
    if (operand->kind != qutl_json::kNull) {
        std::string operand_name;
        if (!qutl_json::get_text_1252(b.e, *operand, b.at("operand_node"), operand_name, 255) ||
            !node_named(b, *operand, b.at("operand_node"), operand_name, false, operand_node))
            return false;
    }
    if (wait->kind != qutl_json::kNull) {
        std::int64_t w = 0;
        // The number is a zero-based position among the definition's animation references: with
        // three of them 0 to 2 pass, and with none no number does.
        if (!json_whole(b.e, *wait, b.at("wait_for_completion"), 0,
                        static_cast<std::int64_t>(b.c.anim_refs) - 1, w))
            return false;
        wait_value = static_cast<std::int16_t>(w);
        flags |= 0x10;
    }
    if (parameters->kind != qutl_json::kNull) {
        // WithNode wins if both members are present, and AtNode is then ignored.
        const bool with = parameters->kind == qutl_json::kObject && parameters->find("WithNode");
        const bool at_node = !with && parameters->kind == qutl_json::kObject && parameters->find("AtNode");
        if (!with && !at_node)
            return qutl_json::report(b.e, *parameters, b.at("parameters"), "not WithNode or AtNode");
        const char* key = with ? "WithNode" : "AtNode";
        const Value& p = *parameters->find(key);
        const std::string P = b.at("parameters") + "." + key;
        flags |= with ? 0x8 : 0x1;
        std::string node_name;
        if (!qutl_json::text_member(b.e, p, P, "node", node_name, 255)) return false;
        // The find cannot return null here, as text_member has just read the same member. Keep the
        // two in this order.
        const Value* node_value = p.find("node");
        if (!node_named(b, *node_value, P + ".node", node_name, true, node)) return false;
        const Value* pos = json_member(b.e, p, P, "position");
        if (!pos) return false;
        if (pos->kind != qutl_json::kNull) {
            if (!qutl_json::float_members(b.e, *pos, P + ".position", kXyz, 3, position)) return false;
            flags |= 0x2;
        }
        // Only the AtNode form has a translate. Under WithNode it is not read, and the three
        // floats are written as zeros.
        if (at_node) {
            const Value* tr = json_member(b.e, p, P, "translate");
            if (!tr) return false;
            if (tr->kind != qutl_json::kNull) {
                if (!qutl_json::float_members(b.e, *tr, P + ".translate", kXyz, 3, translate)) return false;
                flags |= 0x4;
            }
        }
    }
    b.w.put_text(name, 32);
    b.w.u16(static_cast<std::uint16_t>(operand_node));
    b.w.u16(flags);
    b.w.u16(0);
    b.w.u16(static_cast<std::uint16_t>(wait_value));
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(0);
    b.floats(position, 3);
    b.floats(translate, 3);
    return true;
}

// ---- Object states ----

bool active_state(Body& b) {
    // The truth value is widened to a whole word, and the 16-bit node is followed by 16 zero bits,
    // which makes 8 bytes.
    std::uint8_t state = 0;
    std::int16_t node = 0;
    if (!b.truth("state", state) || !b.node("node", kInputNode, node)) return false;
    b.w.u32(state);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(0);
    return true;
}

// The record is 20 bytes: the relative switch, three floats and two 16-bit nodes. json_at_node
// gets the whole body value instead of a member, since it finds its own member there.
bool translate_state(Body& b) {
    std::uint8_t relative = 0;
    float state[3];
    std::int16_t node = 0, at_node = 0;
    if (!b.truth("relative", relative) || !b.xyz("state", state) || !b.node("node", 0, node) ||
        !json_at_node(b.e, b.c, b.v, b.D, at_node))
        return false;
    b.w.u32(relative);
    b.floats(state, 3);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(static_cast<std::uint16_t>(at_node));
    return true;
}

bool scale_state(Body& b) {
    float state[3];
    std::int16_t node = 0;
    if (!b.xyz("state", state) || !b.node("name", 0, node)) return false;
    b.floats(state, 3);
    // Here the node fills a signed 32-bit field, so a negative code would keep its sign; the kinds
    // with two nodes in one word store 16 bits each.
    b.w.i32(node);
    return true;
}

// The basis is either one of two plain strings or an object with one member that names a node. The
// codes are Absolute 0, Relative 1, AtNodeXYZ 2 and AtNodeMatrix 4. Only the object forms set
// basis_node; for the strings it is written as 0.
bool rotate_state(Body& b) {
    float state[3];
    std::int16_t node = 0, basis_node = 0;
    if (!b.xyz("state", state) || !b.node("name", 0, node)) return false;
    const Value* basis = b.mem("basis");
    if (!basis) return false;
    const std::string B = b.at("basis");
    std::uint32_t code = 0;
    if (basis->kind == qutl_json::kString && (basis->text() == "Relative" || basis->text() == "Absolute")) {
        code = basis->text() == "Relative" ? 1 : 0;
    } else if (basis->kind == qutl_json::kObject && basis->members().size() == 1 &&
               (basis->members()[0].name() == "AtNodeXYZ" || basis->members()[0].name() == "AtNodeMatrix")) {
        const std::string_view key = basis->members()[0].name();
        code = key == "AtNodeXYZ" ? 2 : 4;
        std::string name;
        if (!qutl_json::get_text_1252(b.e, basis->members()[0].value, B + "." + std::string(key), name,
                                      255) ||
            !node_named(b, *basis, B, name, true, basis_node))
            return false;
    } else {
        return qutl_json::report(b.e, *basis, B, "not Relative, Absolute, AtNodeXYZ or AtNodeMatrix");
    }
    b.w.u32(code);
    b.floats(state, 3);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(static_cast<std::uint16_t>(basis_node));
    return true;
}

bool opacity_state(Body& b) {
    std::uint8_t state = 0;
    std::int16_t node = 0;
    if (!b.truth("state", state) || !b.node("name", kInputNode, node)) return false;
    const Value* opacity = b.mem("opacity");
    if (!opacity) return false;
    float value = 0;
    if (opacity->kind != qutl_json::kNull && !qutl_json::get_float(b.e, *opacity, b.at("opacity"), value))
        return false;
    b.w.u16(state);
    // This half word tells a null opacity from a given 0.0, since the float that follows is 0 in
    // both cases.
    b.w.u16(opacity->kind != qutl_json::kNull ? 1 : 0);
    b.w.f32(value);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(0);
    return true;
}

// Writes 24 bytes: the node, the two states as 16 bits each, then from, to, delta and run time. A
// state is 1, 0 or, for null, 0xFFFF.
bool opacity_from_to(Body& b) {
    std::int16_t node = 0;
    float run_time = 0;
    if (!b.node("name", 0, node) || !b.flt("run_time", run_time)) return false;
    const Value* from = b.mem("opacity_from");
    if (!from) return false;
    const Value* to = b.mem("opacity_to");
    if (!to) return false;
    const Value* delta = b.mem("opacity_delta");
    if (!delta) return false;
    float from_opacity = 0, to_opacity = 0, delta_value = 0;
    std::int32_t from_state = 0, to_state = 0;
    const std::string F = b.at("opacity_from"), T = b.at("opacity_to");
    if (!qutl_json::float_member(b.e, *from, F, "opacity", from_opacity) ||
        !qutl_json::float_member(b.e, *to, T, "opacity", to_opacity) ||
        !tri(b, *from, F, "state", from_state) || !tri(b, *to, T, "state", to_state))
        return false;
    // A null delta is derived from the two opacities and the run time. A given one is stored as it
    // stands, even if it does not agree with them, so a file can carry a value that the formula
    // would not give.
    if (delta->kind == qutl_json::kNull)
        delta_value = rate(from_opacity, to_opacity, run_time);
    else if (!qutl_json::get_float(b.e, *delta, b.at("opacity_delta"), delta_value))
        return false;
    b.w.i32(node);
    b.w.u16(static_cast<std::uint16_t>(from_state));
    b.w.u16(static_cast<std::uint16_t>(to_state));
    b.w.f32(from_opacity);
    b.w.f32(to_opacity);
    b.w.f32(delta_value);
    b.w.f32(run_time);
    return true;
}

// Two event kinds share this body of two 16-bit nodes, the parent first. They differ only in the
// event number, which is not written here.
bool child(Body& b) {
    std::int16_t parent = 0, child_node = 0;
    if (!b.node("parent", 0, parent) || !b.node("child", 0, child_node)) return false;
    b.w.u16(static_cast<std::uint16_t>(parent));
    b.w.u16(static_cast<std::uint16_t>(child_node));
    return true;
}

bool cycle_texture(Body& b) {
    std::int16_t node = 0;
    std::int64_t reset = 0;
    if (!b.node("name", 0, node) || !b.whole("reset", 0, 65535, reset)) return false;
    // The leading word is a constant 1 and does not come from the JSON.
    b.w.u32(1);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(static_cast<std::uint16_t>(reset));
    return true;
}

// ---- Object motion and connectors ----

bool motion(Body& b) {
    // Builds a fixed record of 320 bytes. All ten optional members must be present, with null for
    // those not wanted, and each one given sets its flag bits. The parts not given are still
    // written, as zeros, so the offsets never move.
    std::int16_t node = 0;
    std::uint8_t impact = 0;
    if (!b.node("node", 0, node) || !b.truth("impact_force", impact)) return false;
    // The order matters: given(i) and m[i] below address these keys by position, so a key moved or
    // inserted here shifts the meaning of every number after it.
    static constexpr const char* kKeys[] = {
        "morph",        "gravity", "translation_range", "translation",  "forward_rotation",
        "xyz_rotation", "scale",   "bounce_sequence",   "bounce_sound", "run_time"};
    const Value* m[10];
    for (int i = 0; i < 10; ++i)
        if (!(m[i] = b.mem(kKeys[i]))) return false;
    auto given = [&](int i) { return m[i]->kind != qutl_json::kNull; };
    // impact_force has no field of its own in the record; it is held only as this flag.
    std::uint32_t flags = impact ? 0x2 : 0;
    float gravity = 0, morph = 0, range[8] = {}, translation[9] = {}, forward[2] = {}, rotation[6] = {},
          scale[6] = {}, run_time = 0;
    if (given(0)) {
        if (!qutl_json::get_float(b.e, *m[0], b.at("morph"), morph)) return false;
        flags |= 0x200;
    }
    if (given(1)) {
        const std::string G = b.at("gravity");
        std::uint8_t complex = 0, no_altitude = 0;
        if (!qutl_json::float_member(b.e, *m[1], G, "value", gravity) ||
            !json_bool(b.e, *m[1], G, "complex", complex) ||
            !json_bool(b.e, *m[1], G, "no_altitude", no_altitude))
            return false;
        // Gravity sets 0x1 and adds 0x2000 for complex and 0x4000 for no_altitude, so a gravity
        // with only complex true adds 0x2001.
        flags |= 0x1 | (complex ? 0x2000u : 0u) | (no_altitude ? 0x4000u : 0u);
    }
    if (given(2)) {
        const std::string R = b.at("translation_range");
        // The eight floats are four min and max pairs in the order xz, y, initial, delta.
        if (!json_min_max(b.e, *m[2], R, "xz", range) || !json_min_max(b.e, *m[2], R, "y", range + 2) ||
            !json_min_max(b.e, *m[2], R, "initial", range + 4) ||
            !json_min_max(b.e, *m[2], R, "delta", range + 6))
            return false;
        // The two ramps of the old game's worlds leave their range unscaled.
        const bool ramp = (b.c.name == "ramp1" || b.c.name == "ramp2") &&
                          (b.c.anim_name == "hit_ramp1" || b.c.anim_name == "hit_ramp2");
        flags |= ramp ? 0x8u : 0x18u;
    }
    if (given(3)) {
        const std::string T = b.at("translation");
        if (!json_xyz(b.e, *m[3], T, "initial", translation) ||
            !json_xyz(b.e, *m[3], T, "delta", translation + 3) ||
            !json_xyz(b.e, *m[3], T, "rnd_xz", translation + 6))
            return false;
        flags |= 0x4;
    }
    if (given(4)) {
        const std::string F = b.at("forward_rotation");
        // Time is looked for first and wins if both are present. The Distance form has no delta,
        // so the second float stays 0, and the flag, 0x80 or 0x40, tells the two forms apart.
        if (const Value* time = m[4]->find("Time")) {
            if (!qutl_json::float_member(b.e, *time, F + ".Time", "initial", forward[0]) ||
                !qutl_json::float_member(b.e, *time, F + ".Time", "delta", forward[1]))
                return false;
            flags |= 0x80;
        } else if (const Value* distance = m[4]->find("Distance")) {
            if (!qutl_json::float_member(b.e, *distance, F + ".Distance", "initial", forward[0]))
                return false;
            flags |= 0x40;
        } else {
            return qutl_json::report(b.e, *m[4], F, "not Time or Distance");
        }
    }
    if (given(5)) {
        const std::string X = b.at("xyz_rotation");
        if (!json_xyz(b.e, *m[5], X, "initial", rotation) || !json_xyz(b.e, *m[5], X, "delta", rotation + 3))
            return false;
        flags |= 0x20;
    }
    if (given(6)) {
        const std::string S = b.at("scale");
        if (!json_xyz(b.e, *m[6], S, "initial", scale) || !json_xyz(b.e, *m[6], S, "delta", scale + 3))
            return false;
        flags |= 0x100;
    }
    static constexpr const char* kGrounds[] = {"default", "water", "lava"};
    std::string bounce_names[3];
    std::int32_t bounce_sounds[3] = {0, 0, 0};
    float volumes[3] = {0, 0, 0};
    if (given(7)) {
        const std::string S = b.at("bounce_sequence");
        const Value* g[3];
        // The three grounds are checked for presence before any is read, so a missing one is
        // reported ahead of a wrong value in another. A ground that is null keeps an empty name.
        for (int i = 0; i < 3; ++i)
            if (!(g[i] = json_member(b.e, *m[7], S, kGrounds[i]))) return false;
        for (int i = 0; i < 3; ++i)
            if (g[i]->kind != qutl_json::kNull &&
                !qutl_json::get_text_1252(b.e, *g[i], S + "." + kGrounds[i], bounce_names[i], 31))
                return false;
        flags |= 0x800;
    }
    if (given(8)) {
        const std::string S = b.at("bounce_sound");
        const Value* g[3];
        for (int i = 0; i < 3; ++i)
            if (!(g[i] = json_member(b.e, *m[8], S, kGrounds[i]))) return false;
        for (int i = 0; i < 3; ++i) {
            // A null ground keeps sound index 0, which means none, and volume 0; the flag below is
            // set even when all three are null.
            if (g[i]->kind == qutl_json::kNull) continue;
            const std::string K = S + "." + kGrounds[i];
            std::string sound;
            if (!qutl_json::text_member(b.e, *g[i], K, "name", sound, 31) ||
                !qutl_json::float_member(b.e, *g[i], K, "volume", volumes[i]) ||
                !lookup(b.e, b.c.static_sounds, "sound", "static sounds", *g[i]->find("name"), K + ".name",
                        sound, bounce_sounds[i]))
                return false;
        }
        flags |= 0x1000;
    }
    if (given(9)) {
        if (!qutl_json::get_float(b.e, *m[9], b.at("run_time"), run_time)) return false;
        flags |= 0x400;
    }
    b.w.u32(flags);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.zeros(6);
    b.w.f32(gravity);
    b.w.f32(morph);
    b.floats(range, 8);
    // The translation array is written in two pieces with 24 zero bytes between them: initial and
    // delta here, then rnd_xz after the gap. The other zero runs are likewise fixed places in the
    // record that the JSON does not supply.
    b.floats(translation, 6);
    b.w.zeros(24);
    b.floats(translation + 6, 3);
    b.floats(forward, 2);
    b.w.zeros(4);
    b.floats(rotation, 6);
    b.w.zeros(12);
    b.floats(scale, 6);
    b.w.zeros(12);
    // The JSON keeps sequences and sounds in two members, but the record interleaves them by
    // ground: name, a constant 0xFFFF, sound index and volume, 40 bytes for each of default, water
    // and lava.
    for (int i = 0; i < 3; ++i) {
        b.w.put_text(bounce_names[i], 32);
        b.w.u16(0xFFFF);
        b.w.u16(static_cast<std::uint16_t>(bounce_sounds[i]));
        b.w.f32(volumes[i]);
    }
    b.w.f32(run_time);
    return true;
}

// Writes 132 bytes: flags, node, three morph floats, nine floats for each of translate, rotate and
// scale, and the run time. The run time is read first because the derived deltas need it.
bool motion_from_to(Body& b) {
    std::int16_t node = 0;
    float run_time = 0;
    if (!b.node("name", 0, node) || !b.flt("run_time", run_time)) return false;
    const Value* morph = b.mem("morph");
    if (!morph) return false;
    std::uint32_t flags = 0;
    float morphs[3] = {0, 0, 0};
    if (morph->kind != qutl_json::kNull) {
        if (!json_from_to(b.e, run_time, *morph, b.at("morph"), morphs)) return false;
        flags |= 0x8;
    }
    static constexpr const char* kParts[] = {"translate", "rotate", "scale"};
    // Each row holds from in 0 to 2, to in 3 to 5 and delta in 6 to 8.
    float parts[3][9] = {};
    for (int p = 0; p < 3; ++p) {
        const std::string key = kParts[p], delta_key = key + "_delta";
        const Value* x = b.mem(key);
        if (!x) return false;
        const Value* delta = b.mem(delta_key);
        if (!delta) return false;
        float* f = parts[p];
        if (x->kind != qutl_json::kNull) {
            if (!json_xyz(b.e, *x, b.at(key), "from", f) || !json_xyz(b.e, *x, b.at(key), "to", f + 3))
                return false;
            // Translate, rotate and scale get the bits 1, 2 and 4, and morph has 8. A script with
            // only rotate and morph has flags 2 + 8 = 10. A delta alone sets no bit, though its
            // floats are written.
            flags |= 1u << p;
        }
        if (delta->kind != qutl_json::kNull) {
            if (!qutl_json::float_members(b.e, *delta, b.at(delta_key), kXyz, 3, f + 6)) return false;
        } else {
            // A null delta is worked out for each axis. When the part itself is null too, both
            // ends are still the zeros they started with.
            for (int i = 0; i < 3; ++i) f[6 + i] = rate(f[i], f[3 + i], run_time);
        }
    }
    b.w.u32(flags);
    b.w.i32(node);
    b.floats(morphs, 3);
    for (const auto& part : parts) b.floats(part, 9);
    b.w.f32(run_time);
    return true;
}

// The frames come from one of two places: a file named by "script", fetched through the context's
// loader, or an entry of the context's script list, chosen by "index". Without a loader the
// "script" member is passed over and "index" is required. Both ways leave `doc` borrowed, so its
// owner must keep it alive until the frames are written.
bool motion_si_script(Body& b) {
    const Value* doc = nullptr;
    std::string B;
    std::int16_t node = 0;
    const Value* script = b.v.kind == qutl_json::kObject ? b.v.find("script") : nullptr;
    if (script && b.c.loader) {
        const std::string S = b.at("script");
        if (script->kind != qutl_json::kString)
            return qutl_json::report(b.e, *script, S, "not a script's file name");
        const std::string name(script->text());
        // Differs from the old game: the script's name went into a file name
        // as it stood; one that leaves the folder is refused unread.
        if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
            return qutl_json::report(b.e, *script, S, "not a plain file name (no /, \\, : or ..)");
        doc = b.c.loader(name);
        if (!doc) return qutl_json::report(b.e, *script, S, "no " + name + ".json beside it");
        if (!b.node("name", 0, node)) return false;
        // Paths in later messages start from the script's own root, with its name or number in
        // front, because the frames are not inside the event's value.
        B = "(" + name + ") $";
    } else {
        std::int64_t index = 0;
        if (!b.node("name", 0, node) || !b.whole("index", 0, 0xFFFFFFFFll, index)) return false;
        // The index is zero-based and must be below the list's size: with two scripts, 0 and 1 are
        // accepted. The find is not null, as the index has just been read.
        if (!b.c.scripts || b.c.scripts->size() <= static_cast<std::uint64_t>(index))
            return qutl_json::report(b.e, *b.v.find("index"), b.at("index"),
                                     "no script " + std::to_string(index));
        doc = &(*b.c.scripts)[static_cast<std::size_t>(index)];
        B = "(script " + std::to_string(index) + ") $";
    }
    const Value* frames = json_member(b.e, *doc, B, "frames");
    if (!frames || !qutl_json::expect_list(b.e, *frames, B + ".frames")) return false;
    // The header goes out before the frames are checked, so an error in a later frame returns
    // false with part of the record already in the writer. The caller must then not use those
    // bytes.
    b.w.i32(node);
    b.w.u32(static_cast<std::uint32_t>(frames->items().size()));
    b.w.zeros(16);
    static constexpr const char* kComponents[] = {"translate", "rotate", "scale"};
    static constexpr const char* kSplines[] = {"spline_x", "spline_y", "spline_z"};
    for (std::size_t i = 0; i < frames->items().size(); ++i) {
        const Value& frame = frames->items()[i];
        const std::string F = B + ".frames[" + std::to_string(i) + "]";
        float start = 0, end = 0;
        if (!qutl_json::float_member(b.e, frame, F, "start_time", start) ||
            !qutl_json::float_member(b.e, frame, F, "end_time", end))
            return false;
        const Value* parts[3];
        std::uint32_t flags = 0;
        for (int c = 0; c < 3; ++c) {
            // An absent component and a null one count the same here, unlike the members that
            // json_member requires. The flags are bit 1 for translate, 2 for rotate and 4 for
            // scale, and only flagged components are written, so the length of a frame varies.
            parts[c] = frame.find(kComponents[c]);
            if (parts[c] && parts[c]->kind == qutl_json::kNull) parts[c] = nullptr;
            if (parts[c]) flags |= 1u << c;
        }
        b.w.u32(flags);
        b.w.f32(start);
        b.w.f32(end);
        for (int c = 0; c < 3; ++c) {
            if (!parts[c]) continue;
            const Value& part = *parts[c];
            const std::string C = F + "." + kComponents[c];
            const Value* base = json_member(b.e, part, C, "base");
            if (!base) return false;
            // Each base takes 16 bytes: rotate has four floats, x to w, while translate and scale
            // have three followed by the "garbage" word from the JSON. With 12 bytes of delta and
            // three splines of 16, a component is 76 bytes, so a frame with two of them is 12 + 2
            // * 76 = 164.
            const bool rotate = c == 1;
            float base_floats[4];
            if (!qutl_json::float_members(b.e, *base, C + ".base", rotate ? kXyzw : kXyz, rotate ? 4 : 3,
                                          base_floats))
                return false;
            b.floats(base_floats, rotate ? 4 : 3);
            if (!rotate) {
                std::int64_t garbage = 0;
                if (!json_whole_member(b.e, part, C, "garbage", 0, 0xFFFFFFFFll, garbage)) return false;
                b.w.u32(static_cast<std::uint32_t>(garbage));
            }
            float delta[3];
            if (!json_xyz(b.e, part, C, "delta", delta)) return false;
            b.floats(delta, 3);
            for (const char* spline : kSplines) {
                std::vector<std::uint8_t> bytes;
                if (!json_base64(b.e, part, C, spline, bytes)) return false;
                // The splines are written without a length, so any other size would shift
                // everything after them.
                if (bytes.size() != 16)
                    return qutl_json::report(b.e, *part.find(spline), C + "." + spline, "not 16 bytes");
                b.w.block(bytes);
            }
        }
    }
    return true;
}

// from_t / to_t: {Scalar: f} or {Range: {min, max}}; null keeps `out`.
bool t_range(Body& b, const Value& value, std::string_view key, float out[2], std::uint32_t& flags,
             std::uint32_t scalar_bit) {
    // Null keeps the caller's range and sets no flag, which leaves connector's defaults of 0 to 0
    // and 1 to 1.
    if (value.kind == qutl_json::kNull) return true;
    const std::string T = b.at(key);
    if (value.kind == qutl_json::kObject) {
        if (const Value* scalar = value.find("Scalar")) {
            if (!qutl_json::get_float(b.e, *scalar, T + ".Scalar", out[0])) return false;
            // A single value is stored as both ends of the range; the flag alone tells it from a
            // Range with equal ends.
            out[1] = out[0];
            flags |= scalar_bit;
            return true;
        }
        if (value.find("Range")) {
            if (!json_min_max(b.e, value, T, "Range", out)) return false;
            // The range flag is the bit next above the scalar one: 0x800 for from_t, whose scalar
            // bit is 0x400, and 0x2000 for to_t, whose scalar bit is 0x1000.
            flags |= scalar_bit << 1;
            return true;
        }
    }
    return qutl_json::report(b.e, value, T, "not Scalar or Range");
}

// Writes 76 bytes that describe a line between two ends. Each end can have a node, a position and
// a parameter range, and the flags record which of these were given and in which form. The members
// are fetched before their contents are read, so a missing one is reported early.
bool connector(Body& b) {
    std::int16_t node = 0;
    float run_time = 0;
    if (!b.node("name", 0, node) || !b.flt("run_time", run_time)) return false;
    const Value* from_node = b.mem("from_node");
    if (!from_node) return false;
    const Value* to_node = b.mem("to_node");
    if (!to_node) return false;
    float from_point[3] = {0, 0, 0}, to_point[3] = {0, 0, 0};
    std::uint32_t from_kind = 0, to_kind = 0;
    if (!json_pos_or_input(b.e, b.v, b.D, "from_pos", from_point, from_kind) ||
        !json_pos_or_input(b.e, b.v, b.D, "to_pos", to_point, to_kind))
        return false;
    const Value* from_t = b.mem("from_t");
    if (!from_t) return false;
    const Value* to_t = b.mem("to_t");
    if (!to_t) return false;
    const Value* max_length = b.mem("max_length");
    if (!max_length) return false;
    std::uint32_t flags = 0;
    std::int16_t nodes[2] = {0, 0};
    const Value* ends[2] = {from_node, to_node};
    static constexpr const char* kEnds[] = {"from_node", "to_node"};
    for (int i = 0; i < 2; ++i) {
        if (ends[i]->kind == qutl_json::kNull) continue;
        std::string name;
        if (!qutl_json::get_text_1252(b.e, *ends[i], b.at(kEnds[i]), name, 255)) return false;
        // The input node is recorded by flag only, 0x2 for the from end or 0x40 for the to end,
        // and the node field stays 0. A named node sets 0x1 or 0x20 and stores its position in the
        // list.
        if (name == "INPUT_NODE") {
            flags |= i == 0 ? 0x2 : 0x40;
        } else {
            if (!node_named(b, *ends[i], b.at(kEnds[i]), name, false, nodes[i])) return false;
            flags |= i == 0 ? 0x1 : 0x20;
        }
    }
    // Kind 0 sets nothing, kind 1 and the other kind set one bit each: 0x8 or 0x10 for from, 0x100
    // or 0x200 for to.
    if (from_kind) flags |= from_kind == 1 ? 0x8 : 0x10;
    if (to_kind) flags |= to_kind == 1 ? 0x100 : 0x200;
    float from_range[2] = {0, 0}, to_range[2] = {1.0f, 1.0f};
    if (!t_range(b, *from_t, "from_t", from_range, flags, 0x400) ||
        !t_range(b, *to_t, "to_t", to_range, flags, 0x1000))
        return false;
    float length = 0;
    if (max_length->kind != qutl_json::kNull) {
        if (!qutl_json::get_float(b.e, *max_length, b.at("max_length"), length)) return false;
        flags |= 0x8000;
    }
    // Only kind 1 uses the point, so it is cleared for the others and the record does not depend
    // on what was left in it.
    if (from_kind != 1) from_point[0] = from_point[1] = from_point[2] = 0;
    if (to_kind != 1) to_point[0] = to_point[1] = to_point[2] = 0;
    b.w.u32(flags);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.w.u16(static_cast<std::uint16_t>(nodes[0]));
    b.w.u16(static_cast<std::uint16_t>(nodes[1]));
    b.w.u16(0);
    b.floats(from_point, 3);
    b.floats(to_point, 3);
    // Each range takes 16 bytes: both ends, the rate between them over the run time, and a zero
    // word. The from range has to come first.
    for (const float* r : {from_range, to_range}) {
        b.w.f32(r[0]);
        b.w.f32(r[1]);
        b.w.f32(rate(r[0], r[1], run_time));
        b.w.u32(0);
    }
    b.w.f32(run_time);
    b.w.f32(length);
    return true;
}

// Like connector it describes two ends, but it calls one by name and has its own flag layout. Each
// end owns a group of six bits: the to end uses the from end's bits shifted left by 6, so 0x10 for
// a from position matches 0x400 for a to position.
bool call_connector(Body& b) {
    std::string name;
    if (!b.text("name", 31, name)) return false;
    const Value* save_index = b.mem("save_index");
    if (!save_index) return false;
    const Value* from_node = b.mem("from_node");
    if (!from_node) return false;
    const Value* to_node = b.mem("to_node");
    if (!to_node) return false;
    float from_point[3] = {0, 0, 0}, to_point[3] = {0, 0, 0};
    std::uint32_t from_kind = 0, to_kind = 0;
    if (!json_pos_or_input(b.e, b.v, b.D, "from_pos", from_point, from_kind) ||
        !json_pos_or_input(b.e, b.v, b.D, "to_pos", to_point, to_kind))
        return false;
    // Stays -1 for a null save_index and is then written as 0xFFFF. A given one must be a
    // zero-based position among the animation references.
    std::int64_t save = -1;
    if (save_index->kind != qutl_json::kNull &&
        !json_whole(b.e, *save_index, b.at("save_index"), 0, static_cast<std::int64_t>(b.c.anim_refs) - 1,
                    save))
        return false;
    std::uint32_t flags = 0;
    if (from_kind) flags |= from_kind == 1 ? 0x10 : 0x20;
    if (to_kind) flags |= to_kind == 1 ? 0x400 : 0x800;
    std::int16_t nodes[2] = {0, 0};
    const Value* ends[2] = {from_node, to_node};
    static constexpr const char* kEnds[] = {"from_node", "to_node"};
    for (int i = 0; i < 2; ++i) {
        if (ends[i]->kind == qutl_json::kNull) continue;
        const std::string N = b.at(kEnds[i]);
        std::string end_name;
        std::uint8_t pos = 0;
        if (!qutl_json::text_member(b.e, *ends[i], N, "name", end_name, 255) ||
            !json_bool(b.e, *ends[i], N, "pos", pos))
            return false;
        std::uint32_t bits = 0;
        if (end_name == "INPUT_NODE") {
            // Within an end's group, 1 is a named node, 2 a named node with pos, 4 the input node
            // and 8 the input node with pos. The input node with pos as the to end gives 8 << 6 =
            // 0x200.
            bits = pos ? 8 : 4;
        } else {
            if (!node_named(b, *ends[i]->find("name"), N + ".name", end_name, false, nodes[i])) return false;
            bits = pos ? 2 : 1;
        }
        flags |= bits << (i == 0 ? 0 : 6);
    }
    if (from_kind != 1) from_point[0] = from_point[1] = from_point[2] = 0;
    if (to_kind != 1) to_point[0] = to_point[1] = to_point[2] = 0;
    b.w.u32(flags);
    b.w.put_text(name, 32);
    b.w.u16(0);
    b.w.u16(static_cast<std::uint16_t>(save));
    b.w.u16(static_cast<std::uint16_t>(nodes[0]));
    b.w.u16(static_cast<std::uint16_t>(nodes[1]));
    b.floats(from_point, 3);
    b.floats(to_point, 3);
    return true;
}

// ---- Sounds, effects, weapons and lights ----

bool sound(Body& b) {
    // Stores the sound's position in the static list, not its name. A null at_node leaves node 0
    // and a zero offset. INPUT_NODE has no special meaning here.
    std::string name;
    if (!b.text("name", 31, name)) return false;
    std::int32_t index = 0;
    if (!lookup(b.e, b.c.static_sounds, "sound", "static sounds", *b.v.find("name"), b.at("name"), name,
                index))
        return false;
    const Value* at_node = b.mem("at_node");
    if (!at_node) return false;
    std::int16_t node = 0;
    Placement p;
    if (at_node->kind != qutl_json::kNull &&
        (!placement(b, b.v, b.D, "at_node", p) || !placement_node(b, p, b.at("at_node"), false, node)))
        return false;
    b.w.u16(static_cast<std::uint16_t>(index));
    b.w.u16(static_cast<std::uint16_t>(node));
    b.floats(p.pos, 3);
    return true;
}

// SoundNode's and LightState's translate: placement kind 0 none, 1 Absolute,
// 2 AtNode.
bool translate_placement(Body& b, bool input_special, std::uint32_t& kind, std::int16_t& node,
                         float point[3]) {
    // `node` and `point` are written only for the forms that have them, so the caller must set
    // both to zero beforehand. AtNode is tried before Absolute. Only light_state allows
    // INPUT_NODE, through input_special.
    const Value* translate = b.mem("translate");
    if (!translate) return false;
    kind = 0;
    if (translate->kind == qutl_json::kNull) return true;
    const std::string T = b.at("translate");
    if (translate->kind == qutl_json::kObject && translate->find("AtNode")) {
        Placement p;
        if (!placement(b, *translate, T, "AtNode", p) ||
            !placement_node(b, p, T + ".AtNode", input_special, node))
            return false;
        std::copy(p.pos, p.pos + 3, point);
        kind = 2;
        return true;
    }
    if (translate->kind == qutl_json::kObject && translate->find("Absolute")) {
        if (!json_xyz(b.e, *translate, T, "Absolute", point)) return false;
        kind = 1;
        return true;
    }
    return qutl_json::report(b.e, *translate, T, "not AtNode or Absolute");
}

// Looks the name up among the dynamic sounds, where sound uses the static ones. The 60-byte record
// keeps both the name and the index, and `kind` is stored as a word of its own.
bool sound_node(Body& b) {
    std::string name;
    std::uint8_t active = 0;
    if (!b.text("name", 31, name) || !b.truth("active_state", active)) return false;
    std::int32_t index = 0;
    if (!lookup(b.e, b.c.dynamic_sounds, "sound", "dynamic sounds", *b.v.find("name"), b.at("name"), name,
                index))
        return false;
    std::uint32_t kind = 0;
    std::int16_t node = 0;
    float point[3] = {0, 0, 0};
    if (!translate_placement(b, false, kind, node, point)) return false;
    b.w.put_text(name, 32);
    b.w.i32(index);
    b.w.u32(kind);
    b.w.u32(active);
    b.w.i32(node);
    b.floats(point, 3);
    return true;
}

bool effect(Body& b) {
    std::string name;
    Placement p;
    if (!b.text("name", 31, name) || !placement(b, b.v, b.D, "at_node", p)) return false;
    std::int32_t index = 0;
    std::int16_t node = 0;
    // The effect's name is looked up before the node, so if both are unknown the message is about
    // the effect. The node may be INPUT_NODE, stored as kInputAtNode.
    if (!lookup(b.e, b.c.effects, "effect", "effects", *b.v.find("name"), b.at("name"), name, index) ||
        !placement_node(b, p, b.at("at_node"), true, node))
        return false;
    b.w.u16(static_cast<std::uint16_t>(index));
    b.w.u16(static_cast<std::uint16_t>(node));
    b.floats(p.pos, 3);
    return true;
}

// The weapon's name is stored as text in 10 bytes and not looked up, so an unknown weapon passes
// here. With the 16-bit node the floats start at byte 12, and the record is 24 bytes.
bool detonate_weapon(Body& b) {
    std::string weapon;
    Placement p;
    std::int16_t node = 0;
    if (!b.text("weapon", 9, weapon) || !placement(b, b.v, b.D, "at_node", p) ||
        !placement_node(b, p, b.at("at_node"), true, node))
        return false;
    b.w.put_text(weapon, 10);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.floats(p.pos, 3);
    return true;
}

bool light_animation(Body& b) {
    std::string name;
    if (!b.text("name", 31, name)) return false;
    const Value* range = b.mem("range");
    if (!range) return false;
    const Value* range_alt = b.mem("range_alt");
    if (!range_alt) return false;
    const Value* color = b.mem("color");
    if (!color) return false;
    // One array holds both ranges: the main one in 0 and 1, the alternative in 2 and 3. A null
    // range_alt leaves zeros there, and since this record has no flags, null and an explicit 0 to
    // 0 give the same bytes.
    float ranges[4] = {0, 0, 0, 0}, colors[3], run_time = 0;
    if (!qutl_json::float_members(b.e, *range, b.at("range"), kMinMax, 2, ranges) ||
        !qutl_json::float_members(b.e, *color, b.at("color"), kRgb, 3, colors) ||
        !b.flt("run_time", run_time))
        return false;
    if (range_alt->kind != qutl_json::kNull &&
        !qutl_json::float_members(b.e, *range_alt, b.at("range_alt"), kMinMax, 2, ranges + 2))
        return false;
    std::int32_t index = 0;
    if (!lookup(b.e, b.c.lights, "light", "lights", *b.v.find("name"), b.at("name"), name, index))
        return false;
    b.w.put_text(name, 32);
    b.w.i32(index);
    b.floats(ranges, 4);
    b.w.zeros(8);
    b.floats(colors, 3);
    b.w.zeros(24);
    b.w.f32(run_time);
    return true;
}

// Writes 120 bytes. The flags say which of the optional parts were given, so that a zero in the
// record can be told from a part left out.
bool light_state(Body& b) {
    static constexpr ChoiceName kTypes[] = {{"Directed", 0}, {"PointSource", 1}};
    std::string name;
    std::uint8_t active = 0;
    std::uint32_t type = 0;
    if (!b.text("name", 31, name) || !b.truth("active_state", active) ||
        !json_choice(b.e, b.v, b.D, "type_", kTypes, 2, type))
        return false;
    std::int32_t index = 0;
    if (!lookup(b.e, b.c.lights, "light", "lights", *b.v.find("name"), b.at("name"), name, index))
        return false;
    // These three members must be present and null. The record has no place for them, so another
    // value is refused instead of being dropped.
    for (const char* key : {"lightmap", "bicolored", "ambient_color"}) {
        const Value* v = b.mem(key);
        if (!v) return false;
        if (v->kind != qutl_json::kNull)
            return qutl_json::report(b.e, *v, b.at(key), "not in Korvash 3 (null)");
    }
    std::uint32_t kind = 0;
    std::int16_t node = 0;
    float point[3] = {0, 0, 0};
    if (!translate_placement(b, true, kind, node, point)) return false;
    // The placement kind serves directly as the lowest flags: 1 for Absolute, 2 for AtNode.
    std::uint32_t flags = kind;
    std::uint32_t switches[4] = {0, 0, 0, 0};
    static constexpr const char* kSwitches[] = {"directional", "saturated", "subdivide", "static_"};
    for (int i = 0; i < 4; ++i) {
        std::int32_t value = 0;
        if (!tri(b, b.v, b.D, kSwitches[i], value)) return false;
        // A false switch sets its flag with value 0; a null one leaves both at 0. The bits run
        // from 0x80 for directional to 0x400 for static_, so saturated set to false adds 0x100 and
        // stores 0.
        if (value >= 0) {
            switches[i] = static_cast<std::uint32_t>(value);
            flags |= 0x80u << i;
        }
    }
    static constexpr const char* kParts[] = {"orientation", "range", "color", "ambient", "diffuse"};
    const Value* parts[5];
    for (int i = 0; i < 5; ++i)
        if (!(parts[i] = b.mem(kParts[i]))) return false;
    float orientation[3] = {0, 0, 0}, range[2] = {0, 0}, color[3] = {0, 0, 0}, ambient = 0, diffuse = 0;
    auto given = [&](int i) { return parts[i]->kind != qutl_json::kNull; };
    if (given(0)) {
        if (!qutl_json::float_members(b.e, *parts[0], b.at("orientation"), kXyz, 3, orientation))
            return false;
        flags |= 0x4;
    }
    if (given(1)) {
        if (!qutl_json::float_members(b.e, *parts[1], b.at("range"), kMinMax, 2, range)) return false;
        flags |= 0x8;
    }
    if (given(2)) {
        if (!qutl_json::float_members(b.e, *parts[2], b.at("color"), kRgb, 3, color)) return false;
        flags |= 0x10;
    }
    if (given(3)) {
        if (!qutl_json::get_float(b.e, *parts[3], b.at("ambient"), ambient)) return false;
        flags |= 0x20;
    }
    if (given(4)) {
        if (!qutl_json::get_float(b.e, *parts[4], b.at("diffuse"), diffuse)) return false;
        flags |= 0x40;
    }
    b.w.put_text(name, 32);
    b.w.i32(index);
    b.w.u32(flags);
    b.w.u32(active);
    b.w.u32(type);
    for (std::uint32_t s : switches) b.w.u32(s);
    b.w.i32(node);
    b.floats(point, 3);
    b.floats(orientation, 3);
    b.floats(range, 2);
    b.floats(color, 3);
    b.w.f32(ambient);
    b.w.f32(diffuse);
    return true;
}

// ---- Camera, fog, screen effects and puffers ----

bool camera(Body& b, bool from_to) {
    // The index in this list is both the flag bit and the row in `values`, so the order must stay:
    // fov_h at position 3 has flag 8. The same body serves the plain form, with one float a member
    // and 36 bytes in all, and the from_to form, with three floats a member and a run time, 96
    // bytes in all.
    static constexpr const char* kMembers[] = {"clip_near", "clip_far", "lod_multiplier", "fov_h",
                                               "fov_v",     "zoom_h",   "zoom_v"};
    std::int16_t node = 0;
    float run_time = 0;
    // The run time exists only in the from_to form and must be read before the loop, since
    // json_from_to needs it.
    if (!b.node("name", 0, node) || (from_to && !b.flt("run_time", run_time))) return false;
    std::uint32_t flags = 0;
    float values[7][3] = {};
    for (int i = 0; i < 7; ++i) {
        const Value* m = b.mem(kMembers[i]);
        if (!m) return false;
        if (m->kind == qutl_json::kNull) continue;
        flags |= 1u << i;
        const bool ok = from_to ? json_from_to(b.e, run_time, *m, b.at(kMembers[i]), values[i])
                                : qutl_json::get_float(b.e, *m, b.at(kMembers[i]), values[i][0]);
        if (!ok) return false;
    }
    b.w.u32(flags);
    b.w.i32(node);
    for (const auto& v : values) b.floats(v, from_to ? 3 : 1);
    if (from_to) b.w.f32(run_time);
    return true;
}

// Writes 68 bytes under a fixed fog name that does not come from the JSON. A null type_ is stored
// as 1, the same number as Linear, but without flag 0x1, which is how the two differ.
bool fog(Body& b) {
    static constexpr ChoiceName kTypes[] = {{"Off", 0}, {"Linear", 1}, {"Exponential", 2}};
    const Value* m[4];
    static constexpr const char* kKeys[] = {"type_", "color", "altitude", "range"};
    for (int i = 0; i < 4; ++i)
        if (!(m[i] = b.mem(kKeys[i]))) return false;
    std::uint32_t flags = 0, type = 1;
    float color[3] = {0, 0, 0}, altitude[2] = {0, 0}, range[2] = {0, 0};
    if (m[0]->kind != qutl_json::kNull) {
        // json_choice is given the whole body, as it finds the member by its key; m[0] serves only
        // for the test for null.
        if (!json_choice(b.e, b.v, b.D, "type_", kTypes, 3, type)) return false;
        flags |= 0x1;
    }
    if (m[1]->kind != qutl_json::kNull) {
        if (!qutl_json::float_members(b.e, *m[1], b.at("color"), kRgb, 3, color)) return false;
        flags |= 0x2;
    }
    if (m[2]->kind != qutl_json::kNull) {
        if (!qutl_json::float_members(b.e, *m[2], b.at("altitude"), kMinMax, 2, altitude)) return false;
        flags |= 0x4;
    }
    if (m[3]->kind != qutl_json::kNull) {
        if (!qutl_json::float_members(b.e, *m[3], b.at("range"), kMinMax, 2, range)) return false;
        flags |= 0x8;
    }
    b.w.put_text("default_fog_name", 32);
    b.w.u32(flags);
    b.w.u32(type);
    b.floats(color, 3);
    b.floats(altitude, 2);
    b.floats(range, 2);
    return true;
}

// Writes 52 bytes: from, to and rate for each of r, g, b and a, then the run time. Only alpha may
// carry a delta of its own; those of the three colours are derived in every case.
bool fbfx_color(Body& b) {
    const Value* from = b.mem("from");
    if (!from) return false;
    const Value* to = b.mem("to");
    if (!to) return false;
    const Value* alpha_delta = b.mem("alpha_delta");
    if (!alpha_delta) return false;
    float run_time = 0;
    if (!b.flt("run_time", run_time)) return false;
    float f[4], t[4];
    static constexpr const char* kChannels[] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i)
        if (!qutl_json::float_member(b.e, *from, b.at("from"), kChannels[i], f[i]) ||
            !qutl_json::float_member(b.e, *to, b.at("to"), kChannels[i], t[i]))
            return false;
    float delta = 0;
    if (alpha_delta->kind == qutl_json::kNull)
        delta = rate(f[3], t[3], run_time);
    else if (!qutl_json::get_float(b.e, *alpha_delta, b.at("alpha_delta"), delta))
        return false;
    for (int i = 0; i < 3; ++i) {
        b.w.f32(f[i]);
        b.w.f32(t[i]);
        b.w.f32(rate(f[i], t[i], run_time));
    }
    b.w.f32(f[3]);
    b.w.f32(t[3]);
    b.w.f32(delta);
    b.w.f32(run_time);
    return true;
}

// Writes 100 bytes. The first four of the five keys may be null and set a flag when given; csin
// has to be given and has no flag.
bool fbfx_csinwave(Body& b) {
    float run_time = 0;
    if (!b.flt("run_time", run_time)) return false;
    static constexpr const char* kKeys[] = {"at_node", "screen_pos", "world_radius", "screen_radius", "csin"};
    const Value* m[5];
    for (int i = 0; i < 5; ++i)
        if (!(m[i] = b.mem(kKeys[i]))) return false;
    std::uint16_t flags = 0;
    std::int16_t node = 0;
    Placement p;
    float screen[6] = {}, world[2] = {}, radius[3] = {}, csin[9] = {};
    if (m[0]->kind != qutl_json::kNull) {
        if (!placement(b, b.v, b.D, "at_node", p) || !placement_node(b, p, b.at("at_node"), false, node))
            return false;
        flags |= 0x2;
    }
    // Reads `count` axes, each into three floats, so y starts at out[3] and z at out[6]. The
    // target must hold 3 * count floats: 6 for the screen position, 9 for csin. Presence of the
    // axes is checked before their contents. It uses run_time, which is why that is read at the
    // top.
    auto axes = [&](const Value& holder, const std::string& path, int count, float* out) {
        static constexpr const char* kAxes[] = {"x", "y", "z"};
        const Value* a[3];
        for (int i = 0; i < count; ++i)
            if (!(a[i] = json_member(b.e, holder, path, kAxes[i]))) return false;
        for (int i = 0; i < count; ++i)
            if (!json_from_to(b.e, run_time, *a[i], path + "." + kAxes[i], out + 3 * i)) return false;
        return true;
    };
    if (m[1]->kind != qutl_json::kNull) {
        if (!axes(*m[1], b.at("screen_pos"), 2, screen)) return false;
        flags |= 0x1;
    }
    if (m[2]->kind != qutl_json::kNull) {
        // This radius is stored as its two ends only, without the third float that json_from_to
        // fills for the screen radius.
        if (!qutl_json::float_member(b.e, *m[2], b.at("world_radius"), "from", world[0]) ||
            !qutl_json::float_member(b.e, *m[2], b.at("world_radius"), "to", world[1]))
            return false;
        flags |= 0x8;
    }
    if (m[3]->kind != qutl_json::kNull) {
        if (!json_from_to(b.e, run_time, *m[3], b.at("screen_radius"), radius)) return false;
        flags |= 0x4;
    }
    if (!axes(*m[4], b.at("csin"), 3, csin)) return false;
    b.w.u16(flags);
    b.w.u16(static_cast<std::uint16_t>(node));
    b.floats(p.pos, 3);
    b.floats(screen, 6);
    b.floats(world, 2);
    b.floats(radius, 3);
    b.floats(csin, 9);
    b.w.f32(run_time);
    return true;
}

// Builds a fixed record of 580 bytes: a header, the rows of floats, then six slots each for
// textures, colours and growth factors. The slots are checked while they are written, so on an
// error there the writer already holds part of the record.
bool puffer_state(Body& b) {
    std::string name;
    if (!b.text("name", 31, name)) return false;
    std::int32_t index = 0;
    if (!lookup(b.e, b.c.puffers, "puffer", "puffers", *b.v.find("name"), b.at("name"), name, index))
        return false;
    const Value* active = b.mem("active_state");
    if (!active) return false;
    const Value* at_node = b.mem("at_node");
    if (!at_node) return false;
    std::uint32_t flags = 0, active_state = 0;
    // Here -1 stands for no node, where the other kinds use 0; the flag 0x2 is set only when a
    // node is given.
    std::int32_t node = -1;
    if (active->kind != qutl_json::kNull) {
        if (!qutl_json::get_whole(b.e, *active, b.at("active_state"), active_state, 0xFFFFFFFFu))
            return false;
        flags |= 0x4;
    }
    if (at_node->kind != qutl_json::kNull) {
        std::string node_name;
        std::int16_t n = 0;
        if (!qutl_json::get_text_1252(b.e, *at_node, b.at("at_node"), node_name, 255) ||
            !node_named(b, *at_node, b.at("at_node"), node_name, false, n))
            return false;
        node = n;
        flags |= 0x2;
    }
    struct FloatsRow {
        const char* key;
        std::size_t count;
        std::uint32_t bit;
        const char* const* names;
    };
    // The row's position picks its place in `values`, and the writing below goes by those
    // positions: rows 0 to 5 have three floats, 6 to 8 two, 9 one, 10 and 11 two, 12 to 14 one.
    // Moving a row without changing those loops would put its floats in the wrong field. A null
    // names list marks a row with a single float.
    static constexpr FloatsRow kRows[] = {
        {"translate", 3, 0x1, kXyz},
        {"local_velocity", 3, 0x8, kXyz},
        {"world_velocity", 3, 0x10, kXyz},
        {"min_random_velocity", 3, 0x20, kXyz},
        {"max_random_velocity", 3, 0x40, kXyz},
        {"world_acceleration", 3, 0x10000, kXyz},
        {"size_range", 2, 0x200, kMinMax},
        {"lifetime_range", 2, 0x400, kMinMax},
        {"start_age_range", 2, 0x8000, kMinMax},
        {"deviation_distance", 1, 0x800, nullptr},
        {"unk_range", 2, 0x80000, kMinMax},
        {"fade_range", 2, 0x1000, kMinMax},
        {"friction", 1, 0x20000, nullptr},
        {"wind_factor", 1, 0x100000, nullptr},
        {"priority", 1, 0x400000, nullptr},
    };
    float values[15][3] = {};
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (!json_floats(b.e, b.v, b.D, kRows[i].key, flags, kRows[i].bit, kRows[i].count, values[i],
                         kRows[i].names))
            return false;
    const Value* number = b.mem("number");
    if (!number) return false;
    const Value* interval = b.mem("interval");
    if (!interval) return false;
    if (number->kind != qutl_json::kNull) flags |= 0x200000;
    std::uint32_t interval_type = 0;
    float interval_value = 0;
    if (interval->kind != qutl_json::kNull) {
        if (!json_interval(b.e, *interval, b.at("interval"), interval_value, interval_type)) return false;
        // A real interval sets both 0x80 and 0x100. When it is null, the optional interval_garbage
        // can supply the type and value, and each bit is then set only if its own has_ member is
        // true; the two words are written even with both clear.
        flags |= 0x180;
    } else if (const Value* garbage = b.v.find("interval_garbage");
               garbage && garbage->kind != qutl_json::kNull) {
        const std::string G = b.at("interval_garbage");
        std::uint8_t has_type = 0, has_value = 0;
        if (!json_interval(b.e, *garbage, G, interval_value, interval_type) ||
            !json_bool(b.e, *garbage, G, "has_interval_type", has_type) ||
            !json_bool(b.e, *garbage, G, "has_interval_value", has_value))
            return false;
        if (has_type) flags |= 0x80;
        if (has_value) flags |= 0x100;
    }
    static constexpr const char* kLists[] = {"textures", "colors", "growth_factors"};
    static constexpr std::uint32_t kListBits[] = {0x4000, 0x40000, 0x2000};
    const Value* lists[3];
    for (int i = 0; i < 3; ++i)
        if (!(lists[i] = b.mem(kLists[i]))) return false;
    for (int i = 0; i < 3; ++i) {
        if (lists[i]->kind == qutl_json::kNull) continue;
        if (!json_list_at_most_6(b.e, *lists[i], b.at(kLists[i]))) return false;
        flags |= kListBits[i];
    }
    // A null list counts as empty, so the loops below need no case for it. Call this only after
    // the lists have passed the checks above.
    auto slots = [&](int i) {
        return lists[i]->kind == qutl_json::kNull ? std::span<const Value>() : lists[i]->items();
    };
    b.w.put_text(name, 32);
    b.w.i32(index);
    b.w.u32(flags);
    b.w.i32(node);
    b.w.u32(active_state);
    for (int i = 0; i < 6; ++i) b.floats(values[i], 3);
    b.w.u32(interval_type);
    b.w.f32(interval_value);
    for (int i = 6; i < 9; ++i) b.floats(values[i], 2);
    b.floats(values[9], 1);
    b.floats(values[10], 2);
    b.floats(values[11], 2);
    for (int i = 12; i < 15; ++i) b.floats(values[i], 1);
    // Remembers where the timing word starts, as its value is known only after the textures have
    // been read. It goes out as 0 and its first byte is patched to 1 below.
    const std::size_t timing = b.w.size();
    b.w.u32(0);
    bool timed = false;
    const auto textures = slots(0);
    // Six slots are written whatever the list holds, so later offsets stay fixed. A used slot is a
    // float and a 32-byte name, the same 36 bytes as the zeros of an unused one: two textures make
    // 72 bytes of data and 144 of zeros.
    for (std::size_t i = 0; i < 6; ++i) {
        if (i >= textures.size()) {
            b.w.zeros(36);
            continue;
        }
        const std::string T = b.at("textures") + "[" + std::to_string(i) + "]";
        std::string texture;
        if (!qutl_json::text_member(b.e, textures[i], T, "name", texture, 31)) return false;
        const Value* run_time = json_member(b.e, textures[i], T, "run_time");
        if (!run_time) return false;
        float time = 0;
        if (run_time->kind != qutl_json::kNull) {
            if (!qutl_json::get_float(b.e, *run_time, T + ".run_time", time)) return false;
            // A single texture with a run time that is not null is enough, even if that time is 0.
            timed = true;
        }
        b.w.f32(time);
        b.w.put_text(texture, 32);
    }
    if (timed) b.w.bytes[timing] = 1;
    const auto colors = slots(1);
    // The count is what tells a used slot from a zero one, as the six slots of 20 bytes follow in
    // any case. The textures have no such count.
    b.w.u32(static_cast<std::uint32_t>(colors.size()));
    for (std::size_t i = 0; i < 6; ++i) {
        if (i >= colors.size()) {
            b.w.zeros(20);
            continue;
        }
        const std::string C = b.at("colors") + "[" + std::to_string(i) + "]";
        const Value* color = json_member(b.e, colors[i], C, "color");
        if (!color) return false;
        // The slot's order is unk00, the three colour floats, unk16, which makes the 20 bytes that
        // an empty slot fills with zeros.
        float f[5];
        if (!qutl_json::float_member(b.e, colors[i], C, "unk00", f[0]) ||
            !qutl_json::float_members(b.e, *color, C + ".color", kRgb, 3, f + 1) ||
            !qutl_json::float_member(b.e, colors[i], C, "unk16", f[4]))
            return false;
        b.floats(f, 5);
    }
    const auto growth = slots(2);
    b.w.u32(static_cast<std::uint32_t>(growth.size()));
    for (std::size_t i = 0; i < 6; ++i) {
        // The pair starts at zero for each slot, so a slot past the end of the list is written as
        // two zeros without a separate branch.
        float f[2] = {0, 0};
        if (i < growth.size() &&
            !qutl_json::float_members(b.e, growth[i], b.at("growth_factors") + "[" + std::to_string(i) + "]",
                                      kMinMax, 2, f))
            return false;
        b.floats(f, 2);
    }
    return true;
}

}  // namespace

// Turns one event's JSON value into its body bytes: the kind's name gives a number, and the number
// picks the reader. On false, `error` has the reason and `out` must not be used, since
// motion_si_script and puffer_state may have written part of a body by then. The event's number is
// not written here.
bool anim_event_body_from_json(std::string& error, const AnimDefContext& context, std::string_view kind,
                               const Value& value, std::string_view path, DefWriter& out) {
    const auto found = anim_event_kinds().find(kind);
    if (found == anim_event_kinds().end())
        return qutl_json::report(error, value, path, "not an event this format has");
    // The members are given in the order in which Body declares them: error, context, value, path,
    // writer.
    Body b{error, context, value, std::string(path), out};
    switch (found->second) {
        case 1:
            return sound(b);
        case 2:
            return sound_node(b);
        case 3:
            return effect(b);
        case 4:
            return light_state(b);
        case 5:
            return light_animation(b);
        case 6:
            return active_state(b);
        case 7:
            return translate_state(b);
        case 8:
            return scale_state(b);
        case 9:
            return rotate_state(b);
        case 10:
            return motion(b);
        case 11:
            return motion_from_to(b);
        case 12:
            return motion_si_script(b);
        case 13:
            return opacity_state(b);
        case 14:
            return opacity_from_to(b);
        case 15:
        case 16:
            return child(b);
        case 17:
            return cycle_texture(b);
        case 18:
            return connector(b);
        case 19:
            return call_connector(b);
        case 20:
            return camera(b, false);
        case 21:
            return camera(b, true);
        case 22:
        case 23:
            // The two sequence calls end in four FF bytes, while the three animation calls below
            // end in zeros. Apart from that tail the bodies are alike.
            return named_call(b, 0xFFFFFFFFu);
        case 24:
            return call_animation(b);
        case 25:
        case 26:
        case 27:
            return named_call(b, 0);
        case 28:
            return fog(b);
        case 30:
            return loop(b);
        case 31:
        case 33:
            return condition(b);
        case 32:
        case 34:
            return empty_body(b);
        case 35:
            return callback(b);
        case 36:
            return fbfx_color(b);
        case 37:
            return fbfx_csinwave(b);
        case 39:
            return verbose(b);
        case 41:
            return detonate_weapon(b);
        case 42:
            return puffer_state(b);
        // Reached by a number that the kind table knows but that has no reader here. It gives the
        // same message as an unknown name, so a kind added to the table needs a case as well.
        default:
            return qutl_json::report(error, value, path, "not an event this format has");
    }
}

}  // namespace qeff
