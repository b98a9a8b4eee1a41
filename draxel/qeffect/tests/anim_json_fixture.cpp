/*
 * Describes one animation world twice: as JSON documents and as the binary image expected for
 * them. kind_rows() pairs each event's JSON with its body bytes; all_kinds_world() joins the JSON
 * halves into one sequence, and all_kinds_image() writes the byte halves behind event headers in
 * the same order. Rows refer to nodes, lights and the rest by their place in the lists of
 * kinds_def(), which kinds_context() repeats, so a change to one of these usually needs a matching
 * change in the others.
 */
#include "draxel/qeffect/tests/anim_json_fixture.h"

#include "draxel/qutl_json/qutl_json.h"

namespace anim_json_test {

// Values are raw JSON text: a string carries its own escaped quotes, while null, false and 10
// stand bare.
Members default_def() {
    return {
        {"name", "\"door\""},
        {"anim_name", "\"door_root\""},
        {"anim_root_name", "\"door\""},
        {"has_callbacks", "false"},
        {"auto_reset_node_states", "false"},
        {"local_nodes_only", "false"},
        {"proximity_damage", "false"},
        {"active", "true"},
        {"activation", "\"OnCall\""},
        {"health", "10"},
        {"activ_prereq_min_to_satisfy", "0"},
        {"network_log", "null"},
        {"save_log", "null"},
        {"execution", "\"None\""},
        {"reset_time", "null"},
        {"objects", "null"},
        {"nodes", "null"},
        {"lights", "null"},
        {"puffers", "null"},
        {"dynamic_sounds", "null"},
        {"static_sounds", "null"},
        {"effects", "null"},
        {"activ_prereqs", "null"},
        {"anim_refs", "null"},
        {"sequences", "null"},
        {"reset_state", "null"},
        {"ptrs", "null"},
    };
}

// Replaces the value in place, so the member keeps its position in the document. A key that is not
// there yet is appended at the end, which means a misspelt key adds a member and leaves the
// intended one as it was.
void set(Members& m, const std::string& key, const std::string& json) {
    for (auto& [k, v] : m)
        if (k == key) {
            v = json;
            return;
        }
    m.emplace_back(key, json);
}

std::string to_json(const Members& m) {
    std::string out = "{";
    for (const auto& [k, v] : m) {
        // A size above 1 means something already follows the opening brace, so the first member
        // gets no comma and an empty list gives {}. Keys and values are not escaped here.
        if (out.size() > 1) out += ", ";
        out += "\"" + k + "\": " + v;
    }
    return out + "}";
}

namespace {

// The vector is a function-local static because kinds_context() keeps a pointer to it; a local
// copy would leave that pointer dangling.
const std::vector<qutl_json::Value>& one_script() {
    static const std::vector<qutl_json::Value> scripts = [] {
        std::vector<qutl_json::Value> s(1);
        qutl_json::parse("{\"frames\": []}", s[0]);
        return s;
    }();
    return scripts;
}

}  // namespace

const qeff::AnimDefContext& kinds_context() {
    static const qeff::AnimDefContext context = [] {
        qeff::AnimDefContext c;
        c.name = "all";
        c.anim_name = "all_root";
        // Order counts: the rows expect n1 as 1 and n2 as 2, so swapping the names would change
        // their bodies.
        c.nodes = {"n1", "n2"};
        c.lights = {"l1"};
        c.puffers = {"p1"};
        c.dynamic_sounds = {"d1"};
        c.static_sounds = {"s1"};
        c.effects = {"e1"};
        // A count, not a list: it stands for the single CallAnimation entry in the anim_refs of
        // kinds_def().
        c.anim_refs = 1;
        c.scripts = &one_script();
        return c;
    }();
    return context;
}

// Starts from the defaults and fills only the lists the rows refer to. The sequences member stays
// null until all_kinds_world() sets it.
Members kinds_def() {
    Members m = default_def();
    set(m, "name", "\"all\"");
    set(m, "anim_name", "\"all_root\"");
    set(m, "anim_root_name", "\"all\"");
    set(m, "nodes", R"([{"name": "n1", "ptr": 0}, {"name": "n2", "ptr": 0}])");
    set(m, "lights", R"([{"name": "l1", "ptr": 0}])");
    set(m, "puffers", R"([{"name": "p1", "ptr": 0, "flags": 0}])");
    set(m, "dynamic_sounds", R"([{"name": "d1", "ptr": 0}])");
    set(m, "static_sounds", R"([{"name": "s1", "pad": null}])");
    set(m, "effects", R"([{"name": "e1", "pad": null, "index": 5}])");
    set(m, "anim_refs", R"([{"CallAnimation": {"name": "x", "name_pad": null}}])");
    return m;
}

// Bodies exclude the 12-byte event header, which all_kinds_image() adds. Names become 1-based list
// positions, but INPUT_NODE has no single encoding: it is -100 in ObjectActiveState (bytes 9C FF),
// -200 in fields such as the at_node of Effect and ObjectTranslateState, and 0 in ObjectScaleState
// and the two connector rows. Copying a body from one kind to another can therefore give the wrong
// value.
const std::vector<KindRow>& kind_rows() {
    static const std::vector<KindRow> rows = [] {
        // Shared tail of the two camera rows. It has no trailing comma or closing brace; the row
        // adds the brace after it.
        const std::string nulls7 =
            R"("clip_near": null, "clip_far": null, "lod_multiplier": null, "fov_v": null, "zoom_v": null)";
        const std::string puffer_nulls =
            R"("translate": null, "local_velocity": null, "world_velocity": null, "min_random_velocity": null,
               "max_random_velocity": null, "world_acceleration": null, "size_range": null,
               "lifetime_range": null, "start_age_range": null, "deviation_distance": null, "unk_range": null,
               "fade_range": null, "friction": null, "wind_factor": null, "priority": null, "number": null,
               "interval": null)";
        // The ObjectMotion body with its optional parts null: 4 + 2 + 190 + 3 * 40 + 4 = 320
        // bytes, where the 1 is node n1.
        Exp motion;
        motion.u32(0).i16(1).zeros(190);
        // Each 40-byte block holds a -1 after 32 zero bytes, so the three blocks cannot be folded
        // into the zeros around them.
        for (int i = 0; i < 3; ++i) motion.zeros(32).i16(-1).u16(0).f(0);
        motion.f(0);
        // The from/to rows also store a rate, (to - from) / run_time, that the JSON does not give.
        // ObjectMotionFromTo moves x from 0 to 4 in 2 seconds, hence 2; ObjectOpacityFromTo goes
        // from 0 to 1 in 2, hence 0.5; FbfxColorFromTo takes alpha from 1 to 0 in 4, hence -0.25.
        // Changing a run_time means working these out again. The PufferState row writes 48 bytes
        // of fields and pads with zeros to a 580-byte body.
        std::vector<KindRow> r = {
            {"Sound", 1, R"({"name": "s1", "at_node": null})", Exp().u16(1).u16(0).zeros(12).b},
            {"SoundNode", 2, R"({"name": "d1", "active_state": true, "translate": null})",
             Exp().text("d1", 32).i32(1).u32(0).u32(1).i32(0).zeros(12).b},
            {"Effect", 3,
             R"({"name": "e1", "at_node": {"name": "INPUT_NODE", "pos": {"x": 1, "y": 2, "z": 3}}})",
             Exp().u16(1).i16(-200).fs({1, 2, 3}).b},
            {"LightState", 4,
             R"({"name": "l1", "active_state": true, "type_": "PointSource", "lightmap": null, "bicolored": null,
                 "ambient_color": null, "translate": null, "directional": null, "saturated": null,
                 "subdivide": null, "static_": null, "orientation": null, "range": null, "color": null,
                 "ambient": null, "diffuse": null})",
             Exp().text("l1", 32).i32(1).u32(0).u32(1).u32(1).zeros(16).i32(0).zeros(52).b},
            {"LightAnimation", 5,
             R"({"name": "l1", "range": {"min": 1, "max": 2}, "range_alt": null,
                 "color": {"r": 0.5, "g": 0.25, "b": 1}, "run_time": 4})",
             Exp().text("l1", 32).i32(1).fs({1, 2, 0, 0}).zeros(8).fs({0.5f, 0.25f, 1}).zeros(24).f(4).b},
            {"ObjectActiveState", 6, R"({"state": true, "node": "INPUT_NODE"})",
             Bytes{0x01, 0, 0, 0, 0x9C, 0xFF, 0, 0}},
            {"ObjectTranslateState", 7,
             R"({"relative": false, "state": {"x": 1, "y": 0, "z": 0}, "node": "n2", "at_node": "INPUT_NODE"})",
             Exp().u32(0).fs({1, 0, 0}).i16(2).i16(-200).b},
            {"ObjectScaleState", 8, R"({"state": {"x": 1, "y": 1, "z": 1}, "name": "INPUT_NODE"})",
             Exp().fs({1, 1, 1}).i32(0).b},
            {"ObjectRotateState", 9,
             R"({"state": {"x": 0, "y": 0, "z": 0}, "name": "n1", "basis": {"AtNodeMatrix": "INPUT_NODE"}})",
             Exp().u32(4).zeros(12).i16(1).i16(-200).b},
            {"ObjectMotion", 10,
             R"({"node": "n1", "impact_force": false, "morph": null, "gravity": null, "translation_range": null,
                 "translation": null, "forward_rotation": null, "xyz_rotation": null, "scale": null,
                 "bounce_sequence": null, "bounce_sound": null, "run_time": null})",
             motion.b},
            {"ObjectMotionFromTo", 11,
             R"({"name": "n1", "run_time": 2, "morph": null,
                 "translate": {"from": {"x": 0, "y": 0, "z": 0}, "to": {"x": 4, "y": 0, "z": 0}},
                 "translate_delta": null, "rotate": null, "rotate_delta": null, "scale": null,
                 "scale_delta": null})",
             Exp().u32(1).i32(1).zeros(12).fs({0, 0, 0, 4, 0, 0, 2, 0, 0}).zeros(72).f(2).b},
            {"ObjectMotionSiScript", 12, R"({"name": "n1", "index": 0})", Exp().i32(1).u32(0).zeros(16).b},
            {"ObjectOpacityState", 13, R"({"state": true, "name": "n1", "opacity": null})",
             Exp().u16(1).u16(0).f(0).i16(1).u16(0).b},
            {"ObjectOpacityFromTo", 14,
             R"({"name": "n1", "run_time": 2, "opacity_from": {"opacity": 0, "state": null},
                 "opacity_to": {"opacity": 1, "state": true}, "opacity_delta": null})",
             Exp().i32(1).i16(-1).i16(1).fs({0, 1, 0.5f, 2}).b},
            {"ObjectAddChild", 15, R"({"parent": "n1", "child": "n2"})", Bytes{1, 0, 2, 0}},
            {"ObjectDeleteChild", 16, R"({"parent": "n2", "child": "n1"})", Bytes{2, 0, 1, 0}},
            {"ObjectCycleTexture", 17, R"({"name": "n2", "reset": 7})", Exp().u32(1).i16(2).u16(7).b},
            {"ObjectConnector", 18,
             R"({"name": "n1", "run_time": 0, "from_node": "INPUT_NODE", "to_node": "n2", "from_pos": null,
                 "to_pos": "Input", "from_t": null, "to_t": null, "max_length": null})",
             Exp()
                 .u32(0x222)
                 .i16(1)
                 .u16(0)
                 .u16(2)
                 .u16(0)
                 .zeros(24)
                 .fs({0, 0, 0})
                 .u32(0)
                 .fs({1, 1, 0})
                 .u32(0)
                 .fs({0, 0})
                 .b},
            {"CallObjectConnector", 19,
             R"({"name": "c", "save_index": null, "from_node": {"name": "INPUT_NODE", "pos": true},
                 "to_node": {"name": "n1", "pos": false}, "from_pos": null, "to_pos": null})",
             Exp().u32(0x48).text("c", 32).u16(0).i16(-1).u16(0).u16(1).zeros(24).b},
            {"CameraState", 20, R"({"name": "n1", "fov_h": 1.5, "zoom_h": null, )" + nulls7 + "}",
             Exp().u32(0x8).i32(1).fs({0, 0, 0, 1.5f, 0, 0, 0}).b},
            {"CameraFromTo", 21,
             R"({"name": "n1", "run_time": 2, "fov_h": null, "zoom_h": {"from": 1, "to": 3}, )" + nulls7 +
                 "}",
             Exp().u32(0x20).i32(1).zeros(60).fs({1, 3, 1}).zeros(12).f(2).b},
            {"CallSequence", 22, R"({"name": "walk"})", Exp().text("walk", 32).u32(0xFFFFFFFFu).b},
            {"StopSequence", 23, R"({"name": "walk"})", Exp().text("walk", 32).u32(0xFFFFFFFFu).b},
            {"CallAnimation", 24,
             R"({"name": "x", "operand_node": null, "wait_for_completion": 0,
                 "parameters": {"WithNode": {"node": "INPUT_NODE", "position": null}}})",
             Exp().text("x", 32).u16(0).u16(0x18).u16(0).i16(0).i16(-200).u16(0).zeros(24).b},
            {"StopAnimation", 25, R"({"name": "x"})", Exp().text("x", 32).u32(0).b},
            {"ResetAnimation", 26, R"({"name": "x"})", Exp().text("x", 32).u32(0).b},
            {"InvalidateAnimation", 27, R"({"name": "x"})", Exp().text("x", 32).u32(0).b},
            {"FogState", 28, R"({"type_": null, "color": null, "altitude": null, "range": null})",
             Exp().text("default_fog_name", 32).u32(0).u32(1).zeros(28).b},
            {"Loop", 30, R"({"Count": 3})", Bytes{1, 0, 0, 0, 3, 0, 0, 0}},
            {"If", 31, R"({"condition": {"HwRender": true}})", Exp().u32(32).u32(0).u32(1).b},
            {"Else", 32, "{}", Bytes{}},
            {"Elseif", 33, R"({"condition": {"NodeUndercover": {"node_index": 2, "distance": 30}}})",
             Exp().u32(16).u32(2).u32(30).b},
            {"Endif", 34, "{}", Bytes{}},
            {"Callback", 35, R"({"value": 4294967295})", Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
            {"FbfxColorFromTo", 36,
             R"({"from": {"r": 0, "g": 0, "b": 0, "a": 1}, "to": {"r": 0, "g": 1, "b": 0, "a": 0},
                 "alpha_delta": null, "run_time": 4})",
             Exp().fs({0, 0, 0, 0, 1, 0.25f, 0, 0, 0, 1, 0, -0.25f, 4}).b},
            {"FbfxCsinwaveFromTo", 37,
             R"({"run_time": 2, "at_node": null, "screen_pos": null, "world_radius": null, "screen_radius": null,
                 "csin": {"x": {"from": 0, "to": 2}, "y": {"from": 0, "to": 0}, "z": {"from": 1, "to": 1}}})",
             Exp().u16(0).u16(0).zeros(56).fs({0, 2, 1, 0, 0, 0, 1, 1, 0, 2}).b},
            {"AnimVerbose", 39, R"({"on": true})", Bytes{1, 0, 0, 0}},
            {"DetonateWeapon", 41,
             R"({"weapon": "rocket", "at_node": {"name": "n2", "pos": {"x": 0, "y": 0, "z": 0}}})",
             Exp().text("rocket", 10).i16(2).zeros(12).b},
            {"PufferState", 42,
             R"({"name": "p1", "active_state": null, "at_node": null, )" + puffer_nulls +
                 R"(, "textures": null, "colors": null, "growth_factors": null})",
             Exp().text("p1", 32).i32(1).u32(0).i32(-1).u32(0).zeros(580 - 48).b},
        };
        return r;
    }();
    return rows;
}

std::string metadata(const std::vector<std::string>& defs, const std::vector<std::string>& scripts) {
    auto list = [](const std::vector<std::string>& names) {
        std::string out = "[";
        // The size test tells the first name from later ones: a and b give ["a", "b"], and no
        // names give []. Names go in unescaped.
        for (const std::string& n : names) out += (out.size() > 1 ? ", \"" : "\"") + n + "\"";
        return out + "]";
    };
    return R"({"mission": "Unknown", "gravity": -9.5, "anim_list": null, "anim_def_names": )" + list(defs) +
           R"(, "script_names": )" + list(scripts) + "}";
}

std::map<std::string, std::string> all_kinds_world() {
    Members def = kinds_def();
    std::string events = "[";
    // Walks the rows in table order, as all_kinds_image() does; the two must agree or the events
    // would no longer line up.
    for (const KindRow& row : kind_rows()) {
        if (events.size() > 1) events += ",\n";
        events += R"({"start": null, "data": {")" + std::string(row.kind) + "\": " + row.json + "}}";
    }
    events += "]";
    set(def, "sequences",
        R"([{"name": "seq", "seq_state": "Initial", "reset_state": "OnCall", "pointer": 7, "events": )" +
            events + "}]");
    // The names in the metadata match the document keys without .json: all for the definition,
    // spin for the script.
    return {{"metadata.json", metadata({"all"}, {"spin"})},
            {"all.json", to_json(def)},
            {"spin.json", R"({"frames": []})"}};
}

// Fields are appended strictly in file order with nothing to mark where a record starts, so one
// field of the wrong width shifts all that follows.
Bytes all_kinds_image() {
    Exp e;
    e.u32(0x08170616).u32(39).u32(0);
    // The -9.5 is the gravity that metadata() writes; the two have to change together.
    e.zeros(10).u16(2).u32(0xDEADBEEF).zeros(8).u32(0xDEADBEEF).f(-9.5f).zeros(28).u32(1).u32(0);
    // A 380-byte block, zero except for a 3 at offset 153. The definition that follows has its own
    // 3 at the same offset from its start: 148 bytes of names and padding, a 4-byte field, one
    // byte, then the 3.
    e.zeros(153).u8(3).zeros(380 - 154);
    const std::uint32_t all = 0xFFFFFFFFu;
    e.text("all_root", 32).text("all", 32).u32(all).text("all", 32).u32(all).zeros(44);
    e.u32(0).u8(0).u8(3).u8(4).u8(2).fs({0, 0, -1}).u32(0).fs({10, 10}).zeros(16).u32(all);
    e.text("RESET_SEQUENCE", 32).zeros(24).u32(0).u32(0);
    // Counts for the name lists include a blank first entry: two nodes give 3, and one light,
    // puffer, dynamic sound, static sound or effect gives 2. The animation reference has no blank
    // entry, so its count is 1.
    e.u8(1).u8(0).u8(3).u8(2).u8(2).u8(2).u8(2).u8(2).u8(0).u8(0).u8(1).u8(0);
    // The six name lists with entries and the animation reference have all ones here; the
    // remaining fields are zero.
    e.u32(0).u32(all).u32(all).u32(all).u32(all).u32(all).u32(all).u32(0).u32(all).u32(0);
    // The 40 zero bytes are the blank entry, as long as one node record (32 + 4 + 4), which is why
    // n1 is number 1. node_name leaves the rest of the default text behind the terminator: after
    // n1 and its zero byte, ault_node_name is still there.
    e.zeros(40).node_name("n1").u32(0).u32(0).node_name("n2").u32(0).u32(0);
    e.zeros(44).node_name("l1").u32(0).u32(0).u32(0);
    // Puffers, static sounds and effects use text(), so their names are padded with zeros, unlike
    // the node, light and dynamic sound names.
    e.zeros(44).text("p1", 32).u32(0).u32(0).u32(0);
    e.zeros(44).node_name("d1").u32(0).u32(0).u32(0);
    e.zeros(36).text("s1", 32).u32(0);
    // The 5 is the index given to e1 in kinds_def().
    e.zeros(36).text("e1", 32).i32(5);
    e.text("x", 64).u32(0).u32(0);
    // The empty reset sequence appears a second time, now heading the sequence data. Its 64 bytes
    // have the layout of the seq header below: name, 24 bytes, pointer and byte length, the last
    // two zero here.
    e.text("RESET_SEQUENCE", 32).zeros(24).u32(0).u32(0);
    // Built in a buffer of its own because the sequence header stores the total byte length ahead
    // of the events.
    Exp events;
    // The size field covers the header too: 1 + 1 + 2 + 4 + 4 = 12 bytes plus the body. Loop with
    // its 8-byte body gives 20, and Else with none gives 12.
    for (const KindRow& row : kind_rows())
        events.u8(row.number)
            .u8(1)
            .u16(0)
            .u32(static_cast<std::uint32_t>(12 + row.body.size()))
            .f(0)
            .bytes(row.body);
    // The 7 is the pointer value that all_kinds_world() gives this sequence, kept as it is.
    e.text("seq", 32)
        .u8(0)
        .u8(3)
        .zeros(22)
        .u32(7)
        .u32(static_cast<std::uint32_t>(events.b.size()))
        .bytes(events.b);
    return e.b;
}

}  // namespace anim_json_test
