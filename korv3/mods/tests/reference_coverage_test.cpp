// The pages follow their readers: each reader runs over small fixtures of
// its own file with the key observer installed; every key or member name it
// looks up must stand on its page, and every name on the page (the
// not-checked rows aside) must be one the reader looked up.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qeffect/tests/anim_json_fixture.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qreader/key_observer.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsis/si_script_json.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "draxel/qvideo/fog.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/target_record.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/ai/valve_file.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/player_time.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_info.h"
#include "korv3/objectives/objectives.h"
#include "korv3/objectives/tests/reader_tree.h"
#include "korv3/objectives/tests/recording_objective_hooks.h"
#include "korv3/player/player_create.h"
#include "korv3/player/player_hooks.h"
#include "korv3/turret/tests/turret_fixture.h"
#include "korv3/turret/turret.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/vehicle_controls.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/weapon/tests/weapon_fixture.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"
#include "upgrades/json/draxel_json.h"
#include "upgrades/json/tests/world_json.h"
#include "upgrades/reference/reference.h"
#include "upgrades/reference/tests/reference_check.h"

namespace {

using namespace reference_check;

const char* const kMotion = R"({"name": "walk", "loop_time": 1.5, "frame_count": 2, "parts": [
  {"name": "torso", "frames": [
    {"translation": {"x": 0, "y": 1, "z": 2}, "rotation": {"w": 1, "x": 0, "y": 0, "z": 0}},
    {"translation": {"x": 0, "y": 1, "z": 3}, "rotation": {"w": 0, "x": 1, "y": 0, "z": 0}}]}]})";

const char* const kMaterials = R"([
  {"Colored": {"color": {"r": 255, "g": 0, "b": 0}, "alpha": 255}},
  {"Textured": {"texture_name": "skin", "ptr": 0}}])";

const char* const kBox = R"({"a": {"x": -1, "y": -2, "z": -3}, "b": {"x": 1, "y": 2, "z": 3}})";

// One node: `transform` is the node's transform member, `model` its model index.
std::string node(const std::string& name, int index, const std::string& parents, const std::string& children,
                 const std::string& model, const std::string& transform) {
    return R"({"name": ")" + name +
           R"(", "flags": {}, "update_flags": 0, "zone_id": 0, "data_ptr": 0, "index": )" +
           std::to_string(index) + R"(, "parent_indices": )" + parents + R"(, "child_indices": )" + children +
           R"(, "parent_array_ptr": 0, "child_array_ptr": 0, "field192": 0, "field196": 0, "field200": 0,
  "field204": 0, "model_index": )" +
           model + R"(, "area_partition": {"x": 1, "z": 2},
  "node_bbox": )" +
           kBox + R"(, "model_bbox": )" + kBox + R"(, "child_bbox": )" + kBox + R"(,
  "data": {"Object3d": {"opacity": 0.5, "color": {"r": 1, "g": 0.5, "b": 0}, "unk": 0, "signs": 0,
  "transform": )" +
           transform + "}}}";
}

// A mesh light: a mechlib model may hold none, a world's model may.
const char* const kLight = R"({"unk00": 1, "unk04": 2, "unk08": 0.5, "vertices": [{"x": 0, "y": 1, "z": 0}],
    "unk24": 3, "color": {"r": 1, "g": 1, "b": 1}, "flags": 0, "vertices_ptr": 0, "unk48": 0, "unk52": 0,
    "unk56": 0, "unk60": 0, "unk64": 0, "unk68": 0, "unk72": 0})";

// A model of one polygon with each of its lists; `lights` its light list.
std::string mesh(const std::string& lights) {
    return R"({"model_type": "Default", "facade_mode": "CylindricalY", "flags": {"lighting": true},
    "parent_count": 1,
    "vertices": [{"x": 0, "y": 0, "z": 0}, {"x": 1, "y": 0, "z": 0}, {"x": 0, "y": 1, "z": 0}],
    "normals": [{"x": 0, "y": 0, "z": 1}], "morphs": null, "lights": )" +
           lights + R"(,
    "polygons": [{"flags": {"show_backface": true}, "priority": -3, "zone_set": [5, -1],
      "vertex_indices": [0, 1, 2], "normal_indices": [0, 0, 0],
      "vertex_colors": [{"r": 1, "g": 0, "b": 0}, {"r": 0, "g": 1, "b": 0}, {"r": 0, "g": 0, "b": 1}],
      "materials": [{"material_index": 0, "uv_coords": [{"u": 0, "v": 1}, {"u": 1, "v": 0}, {"u": 1, "v": 1}]}],
      "vertex_indices_ptr": 0, "normal_indices_ptr": 0, "uvs_ptr": 0, "vertex_colors_ptr": 0, "matl_refs_ptr": 0}],
    "texture_scroll": {"u": 0.5, "v": 0}, "bbox_mid": {"x": 1, "y": 2, "z": 3}, "bbox_diag": 4,
    "polygons_ptr": 0, "vertices_ptr": 0, "normals_ptr": 0, "lights_ptr": 0, "morphs_ptr": 0})";
}

const char* const kMatrix = R"({"Matrix": {"r00": 1, "r01": 0, "r02": 0, "r10": 0, "r11": 1, "r12": 0,
    "r20": 0, "r21": 0, "r22": 1, "r30": 1, "r31": 2, "r32": 3}})";
const char* const kRotateTranslateScale = R"({"RotateTranslateScale": {"rotate": {"x": 0, "y": 0, "z": 0},
    "translate": {"x": 1, "y": 2, "z": 3}, "scale": {"x": 1, "y": 1, "z": 1},
    "original": {"r00": 1, "r01": 0, "r02": 0, "r10": 0, "r11": 1, "r12": 0,
                 "r20": 0, "r21": 0, "r22": 1, "r30": 0, "r31": 0, "r32": 0}}})";

// A root with the Initial transform, a child with a Matrix and one with
// rotate, translate and scale: every transform form the reader takes.
std::string model() {
    const std::string matrix = kMatrix;
    const std::string rts = kRotateTranslateScale;
    return R"({"nodes": [)" + node("root", 0, "[]", "[1, 2]", "null", R"("Initial")") + "," +
           node("arm", 1, "[0]", "[]", "0", matrix) + "," + node("leg", 0, "[0]", "[]", "null", rts) +
           R"(], "models": [)" + mesh("[]") + "]}";
}

const char* const kLandmines = "weapon (mine_gun) radius (5.0) m1 ((1.0 2.0 3.0) (4.0 5.0 6.0))";

bool read_landmines(std::string& error) {
    static korv3::WeaponDefinition weapon;
    korv3::LandmineCalls& calls = korv3::landmine_calls();
    calls = korv3::LandmineCalls{};
    calls.load = [](const char*, const char*) { return text_tree(kLandmines); };
    calls.free_tree = [](qrdr::Node* tree) { qrdr::free_node(tree); };
    calls.find_weapon = [](const char*) { return &weapon; };
    const bool read = korv3::landmines_load("landmines.qrd", "m1", "m1") && korv3::landmine_count() == 2;
    korv3::landmines_clear();
    calls = korv3::LandmineCalls{};
    if (!read) error = "the mines were not read";
    return read;
}

// One targets.qrd record, read as the mission's target list reads each.
bool read_targets(std::string& error) {
    qrdr::Node* tree = text_tree("bunker (2 health (50.0) height (4.0))");
    const qrdr::Node* value = tree != nullptr ? qrdr::find_value(tree, "bunker") : nullptr;
    korv3::ai::TargetRecord record;
    const bool read = value != nullptr &&
                      korv3::ai::read_target_record(&record, value, "bunker") != nullptr &&
                      record.health == 50.0f && record.height == 4.0f;
    qrdr::free_node(tree);
    if (!read) error = "the target record was not read";
    return read;
}

// A reader of documents by name over a fixture's set of them.
template <typename Documents>
auto documents_reader(const Documents& docs) {
    return [&docs](std::string_view name) {
        const auto it = docs.find(std::string(name));
        return it == docs.end() ? std::string() : it->second;
    };
}

// weapons.qrd with one weapon, read with its keys as the game loads it.
bool read_weapons(std::string& error) {
    using namespace kv3test::qrd;
    kv3test::weapons::install_calls();
    korv3::weapon_key_calls() = korv3::WeaponKeyCalls{};
    korv3::set_weapon_material_kinds({});
    kv3test::QrdEntrySource source;
    // A beam with a block of each kind, each with one key (the reader looks
    // up the others), and a weapon that fires shots.
    const std::vector<Item> keys = {text("FIRE"),   list({text("SOUND"), list({text("lock")})}),
                                    text("BEAM"),   list({text("ENERGY"), list({decimal(1)})}),
                                    text("MASS"),   list({text("ammo"), list({whole(1)})}),
                                    text("SALVO"),  list({text("count"), list({whole(1)})}),
                                    text("BURST"),  list({text("wep"), list({text("gun")})}),
                                    text("CRATER"), list({text("radius"), list({decimal(1), decimal(2)})})};
    source.put("weapons.qrd", encode(kv3test::weapons::weapon_file({{"gun", keys}, {"shell", {}}})));
    const bool read = korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys) == 0 &&
                      korv3::weapon_definition_by_name("gun") != nullptr;
    korv3::weapon_file_unload(korv3::release_weapon_keys);
    korv3::weapon_file_calls() = korv3::WeaponFileCalls{};
    if (!read) error = "the weapons were not read";
    return read;
}

// A mod.txt of every key, its mech= and weapon= values read as the mod's
// tables read them.
bool read_mod_txt(std::string& error) {
    korv3::ModInfo info;
    const bool read = korv3::mod_parse("name=Test\nversion=1\nia_world=w1 Somewhere\n", info) &&
                      info.name == "Test" && info.ia_worlds.size() == 1;
    korv3::ModMechRow mech;
    korv3::ModWeaponRow weapon;
    if (!read) error = "the mod.txt was not read";
    return read &&
           korv3::mech_row_parse("walker tech=clan mass=45 class=medium model=atlas title=The walker", mech,
                                 error) &&
           korv3::weapon_row_parse("gun ammo=yes tech=any title=The gun", weapon, error);
}

bool read_campaign(std::string& error) {
    korv3::CampaignFile campaign;
    const bool read = korv3::campaign_parse(
        "name=C\nstock=default\nmovie_start=a\nmovie_end=b\nop=First bases=1\nmission=c1 1\n", campaign);
    if (!read) error = campaign.error;
    return read && campaign.missions.size() == 1;
}

// The animation form's world: the fixture's definition with an event of
// each kind, grown so that each optional part the reader takes is given at
// least once: objects, pointers, prerequisites, a range execution, a dated
// animation list, a script with one frame of each component, an event with a
// start, and events whose placements, motions and intervals take each form.
std::map<std::string, std::string> anim_world() {
    using anim_json_test::set;
    const std::string splines =
        R"("spline_x": "AAAAAAAAAAAAAAAAAAAAAA==", "spline_y": "AAAAAAAAAAAAAAAAAAAAAA==",
        "spline_z": "AAAAAAAAAAAAAAAAAAAAAA==")";
    const std::string xyz = R"({"x": 0, "y": 0, "z": 0})";
    const std::string move =
        R"({"base": )" + xyz + R"(, "garbage": 0, "delta": )" + xyz + ", " + splines + "}";
    const std::string turn =
        R"({"base": {"x": 0, "y": 0, "z": 0, "w": 1}, "delta": )" + xyz + ", " + splines + "}";
    const std::string spin = R"({"frames": [{"start_time": 0, "end_time": 1, "translate": )" + move +
                             R"(, "rotate": )" + turn + R"(, "scale": )" + move + "}]}";

    const std::string range = R"({"min": 0, "max": 1})";
    const std::string motion =
        R"({"node": "n1", "impact_force": false, "morph": 0.5,
            "gravity": {"value": -9, "complex": true, "no_altitude": false},
            "translation_range": {"xz": )" +
        range + R"(, "y": )" + range + R"(, "initial": )" + range + R"(, "delta": )" + range + R"(},
            "translation": {"initial": )" +
        xyz + R"(, "delta": )" + xyz + R"(, "rnd_xz": )" + xyz + R"(},
            "forward_rotation": {"Time": {"initial": 0, "delta": 1}},
            "xyz_rotation": {"initial": )" +
        xyz + R"(, "delta": )" + xyz + R"(}, "scale": {"initial": )" + xyz + R"(, "delta": )" + xyz + R"(},
            "bounce_sequence": {"default": "seq", "water": null, "lava": null},
            "bounce_sound": {"default": {"name": "s1", "volume": 1}, "water": null, "lava": null},
            "run_time": 2})";
    std::string by_distance = motion;
    const std::string time = R"({"Time": {"initial": 0, "delta": 1}})";
    by_distance.replace(by_distance.find(time), time.size(), R"({"Distance": {"initial": 2}})");

    std::vector<std::pair<std::string, std::string>> events;
    for (const anim_json_test::KindRow& row : anim_json_test::kind_rows())
        events.emplace_back(row.kind, row.json);
    events.emplace_back("ObjectMotion", motion);
    events.emplace_back("ObjectMotion", by_distance);
    events.emplace_back("SoundNode", R"({"name": "d1", "active_state": true,
        "translate": {"AtNode": {"name": "n1", "pos": )" +
                                         xyz + "}}}");
    events.emplace_back("CallAnimation", R"({"name": "x", "operand_node": null, "wait_for_completion": 0,
        "parameters": {"AtNode": {"node": "INPUT_NODE", "position": null, "translate": null}}})");
    events.emplace_back("ObjectConnector", R"({"name": "n1", "run_time": 0, "from_node": "INPUT_NODE",
        "to_node": "n2", "from_pos": {"Pos": )" +
                                               xyz + R"(}, "to_pos": "Input", "from_t": null, "to_t": null,
        "max_length": null})");
    // A puffer with an interval, and one with only the interval's leftovers.
    for (const anim_json_test::KindRow& row : anim_json_test::kind_rows()) {
        if (std::string(row.kind) != "PufferState") continue;
        const std::string none = R"("interval": null)";
        std::string timed = row.json, leftover = row.json;
        timed.replace(timed.find(none), none.size(),
                      R"("interval": {"interval_type": "Time", "interval_value": 1})");
        leftover.replace(
            leftover.find(none), none.size(),
            R"("interval": null, "interval_garbage": {"interval_type": "Distance", "interval_value": 2,
                             "has_interval_type": true, "has_interval_value": false})");
        events.emplace_back(row.kind, timed);
        events.emplace_back(row.kind, leftover);
    }
    std::string events_json = "[";
    for (const auto& [kind, json] : events) {
        if (events_json.size() > 1) events_json += ",\n";
        events_json += std::string(R"({"start": )") +
                       (events_json.size() == 1 ? R"({"offset": "Event", "time": 1})" : "null") +
                       R"(, "data": {")" + kind + "\": " + json + "}}";
    }
    events_json += "]";

    anim_json_test::Members def = anim_json_test::kinds_def();
    set(def, "execution", R"({"ByRange": {"min": 1, "max": 2}})");
    set(def, "objects", R"([{"name": "o1", "ptr": 0, "flags_merged": 0, "flags": 0,
        "affine": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}])");
    set(def, "activ_prereqs", R"([{"Animation": {"name": "x", "required": true}}])");
    std::string ptrs = "{";
    for (const char* key : {"anim_ptr", "anim_root_ptr", "seq_defs_ptr", "objects_ptr", "nodes_ptr",
                            "lights_ptr", "puffers_ptr", "dynamic_sounds_ptr", "static_sounds_ptr",
                            "effects_ptr", "activ_prereqs_ptr", "anim_refs_ptr"})
        ptrs += std::string(ptrs.size() > 1 ? ", \"" : "\"") + key + "\": 0";
    set(def, "ptrs", ptrs + "}");
    set(def, "sequences",
        R"([{"name": "seq", "seq_state": "Initial", "reset_state": "OnCall", "pointer": 7, "events": )" +
            events_json + "}]");
    std::string meta = anim_json_test::metadata({"all"}, {"spin"});
    const std::string no_list = R"("anim_list": null)";
    meta.replace(meta.find(no_list), no_list.size(),
                 R"("anim_list": [{"name": "all", "datetime": "2000-01-02T03:04:05", "garbage": ""}])");
    return {{"metadata.json", meta}, {"all.json", anim_json_test::to_json(def)}, {"spin.json", spin}};
}

bool read_anim(std::string& error) {
    const auto docs = anim_world();
    std::vector<std::uint8_t> out;
    return qeff::anim_from_json(documents_reader(docs), out, error);
}

// The world form's small world: a node of each class, cycling materials.
bool read_draxel(std::string& error) {
    world_json::Documents docs = world_json::sample_world();
    // The first model made the mesh with a light, a polygon and its lists,
    // and the model node's transform one of rotation, translation and scale.
    std::string& models = docs["models.json"];
    models.replace(1, models.find(",\n {") - 1, mesh(std::string("[") + kLight + "]"));
    std::string& nodes = docs["nodes.json"];
    const std::string initial = "\"transform\": \"Initial\"";
    nodes.replace(nodes.find(initial), initial.size(),
                  std::string("\"transform\": ") + kRotateTranslateScale);
    std::vector<std::uint8_t> out;
    return qcls::draxel_from_json(documents_reader(docs), &out, &error);
}

// One aiv.qrd record with a pilot block, read as a mission reads each.
bool read_aiv(std::string& error) {
    qrdr::Node* tree = text_tree("v1 (3 (10.0 0.0 20.0) 90.0 2 pilot (can_configure 1))");
    const qrdr::Node* value = tree != nullptr ? qrdr::find_value(tree, "v1") : nullptr;
    korv3::ai::AivRecord record;
    const bool read = value != nullptr && korv3::ai::aiv_parse_record(&record, value, "v1") != nullptr;
    qrdr::free_node(tree);
    if (!read) error = "the vehicle record was not read";
    return read;
}

// One valves.qrd record, read as the mission's valves are.
bool read_valves(std::string& error) {
    qrdr::Node* tree = text_tree("gate (value (0) any_nonzero (1) namelist (a b))");
    const qrdr::Node* value = tree != nullptr ? qrdr::find_value(tree, "gate") : nullptr;
    korv3::ai::ValveDef def;
    const bool read = value != nullptr && korv3::ai::read_valve_def(&def, value) != nullptr;
    qrdr::free_node(tree);
    if (!read) error = "the valve was not read";
    return read;
}

// A net with its header and two nodes (the second with keys), read as the
// AI opens its nets.
bool read_net(std::string& error) {
    using namespace kv3test::qrd;
    kv3test::QrdEntrySource source;
    const Item file = list({list(
        {text("version"), list({whole(106)}), text("name"), list({text("net_03")}), text("netparams"),
         list({text("pos"), list({decimal(1), decimal(2), decimal(3)})}), text("node_00"),
         list({whole(0), list({decimal(0), decimal(0), decimal(0)}), list({whole(1)})}), text("node_01"),
         list({whole(1), list({decimal(5), decimal(0), decimal(5)}), list({whole(0)}), text("hidden"),
               list({whole(1)})})})});
    source.put("net_03.qrd", encode(file));
    korv3::ai::NetFile* net = korv3::ai::open_net_file(3, nullptr);
    const char* name = nullptr;
    const bool read = net != nullptr && net->net_at(0, &name) != nullptr && net->net_at(1, &name) != nullptr;
    if (net != nullptr) korv3::ai::release_net_file(net);
    if (!read) error = "the net was not read";
    return read;
}

// objectives.qrd's block with one condition of every kind and each optional
// part of a condition, loaded as a mission loads its goals.
constexpr const char* kObjectives = R"(
(m1 (desc "MSG_M1"
 primary (desc "P" sound "cue_p" visible 1 silent 0
   destroy_entity (desc "D1" salvage (mechs ("anvil") weapons ("gun") equipment ("x") ammo ("y") engines ("z"))
                   cond_salvage (node_state ("gate" "active")) persist ("p") nav ("nav1") "tank")
   destroy_entity (group "g1")
   node_change (node ("gate") state "active" sound "snd_gate")
   reach_area (radius 5 point (10 0 0))
   valve_change (valve "door" value 3 set_valve ("reward" 7))
   reach_velocity (test "GT" velocity 20)
   aim_at_object (node ("tower" "top"))
   target_object (entity "tank2" part "torso")
   time_limit ("x" 90)
   view_object (entity "tank2")
   face_object (entity "tank3")
   heat_warning ()
   User_Command (cmd ("fire"))
   joystick_press (button (2))
   key_press (key ("KEY_CTRL" "KEY_SHIFT"))
   mouse_press (button ("Left"))
   weapon_fire (weapon ("gun3"))
   weapon_select (weapon ("gun4"))
   weapon_group_select (group (2))
   obj_list (list (key_press (key ("a")) key_press (key ("b"))) simultaneous 1 goal_count 2))
 secondary (desc "S" time_limit (500))
 final (desc "F" time_limit (600))
 fail (time_limit (1000))))
)";

bool read_objectives(std::string& error) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    korv3::testing::Tree tree = korv3::testing::reader_tree(kObjectives);
    korv3::testing::RecordingObjectiveHooks hooks;
    hooks.files["objectives.qrd"] = tree.get();
    // The world the conditions name, so that each is built whole.
    hooks.sounds = {{"cue_p", 11}, {"snd_gate", 12}};
    hooks.entities = {{"tank", 5}, {"tank2", 6}, {"tank3", 7}};
    hooks.alive[5] = true;
    hooks.nodes["gate"] = 20;
    hooks.nodes["tower"] = 40;
    hooks.child_nodes[{40, "top"}] = 41;
    hooks.commands["fire"] = 1;
    hooks.keys = {{"a", 30}, {"b", 31}};
    korv3::Objectives record;
    const bool read = tree != nullptr && korv3::objectives_load("objectives.qrd", "m1", record, hooks, "c1");
    korv3::clear_mission_objectives(record, hooks);
    korv3::set_stock_tables(nullptr);
    if (!read) error = "the objectives were not read";
    return read;
}

// aiTurrets.qrd with one turret type whose block gives each of its parts,
// built for one turret node of a synthetic scene.
bool read_turrets(std::string& error) {
    using namespace turret_test;
    Scene scene;
    korv3::tur::set_turret_hooks(&scene);
    scene.anim("boom");
    scene.add_turret("post_1");
    const qrdr::Node block = L({
        T("PARTS"),
        L({T("base"), T("barrel"), T("fpnt_a"), T("fpnt_b")}),
        T("HEALTH"),
        F(50.0f),
        T("SOUNDS"),
        L({T("FIRE"), L({T("shot")})}),
        T("LIMITS"),
        L({T("YAW"), L({F(-90.0f), F(90.0f)})}),
        T("WEAPON"),
        L({T("NAME"), L({T("cannon")}), T("AMMO"), I(10), T("FIRE_LIMITS"), L({F(2.0f), F(3.0f)}),
           T("FIRE_RATE"), F(0.5f), T("DETECTION_RANGE"), F(500.0f)}),
    });
    scene.definition =
        root(L({T("GENERIC_DESTROY_ANIM"), L({T("boom")}), T("TURRET"), L({T("post"), block})}));
    const bool read = korv3::tur::build_turrets("aiTurrets.qrd", 0) && korv3::tur::turret_list().size() == 1;
    for (korv3::tur::Turret* t : korv3::tur::turret_list()) scene.free_turret(t);
    korv3::tur::turret_list().clear();
    korv3::tur::release_turret_build();
    qrdr::free_node(scene.definition);
    korv3::tur::set_turret_hooks(nullptr);
    if (!read) error = "the turret was not built";
    return read;
}

// world.qrd's mission block with every part, applied to an environment with
// a bare sunlight node, a snow maker and hardware fog (the parts read only
// then), and no world behind it.
bool read_world(std::string& error) {
    qrdr::Node* tree = text_tree(R"(m1 (
        fog (range (10 200) hwrange (30 400) color (0.5 0.25 0.125) altitude (5 50) state 2 node sky)
        underwater (range (1 2) hwrange (3 4) color (9 8 7) altitude (0 10))
        jet_ceiling 300
        global_wind (max_speed 4 random_accel 0.5 random_angvel 90 velocity (1 2 3))
        sun (orientation (0 -1 0) diffuse 0.5 ambient 0.5)
        ambient_temperature 10
        weather (type SNOW particles 40 color (255 0 0) wind (dir 1.5 vel 3) gravity 9 alpha_gradient (0.25 0.75))
        fluctuate (period 2 wavelength 100 base 0.5 amplitude 0.25 heading 10)
    ))");
    qmod::world_env() = qmod::WorldEnv{};
    qmod::world_env().weather_snow = [](std::int32_t) -> void* {
        static qmod::WeatherFields weather{};
        return &weather;
    };
    const std::int32_t accelerated = qvid::fog_state().accelerated;
    qvid::fog_state().accelerated = 1;
    qmod::Environment env{};
    qmod::env_init(&env);
    qcls::Node sun{};
    qcls::Node* sun_cell = &sun;
    env.sunlight = &sun_cell;
    const bool read = tree != nullptr && korv3::world_env_apply(&env, tree, "world.qrd", "m1");
    env.sunlight = nullptr;  // neither is the environment's to let go
    env.weather = nullptr;
    qmod::env_release(&env);
    qvid::fog_state().accelerated = accelerated;
    qmod::world_env() = qmod::WorldEnv{};
    qrdr::free_node(tree);
    if (!read) error = "the world block was not read";
    return read;
}

// vehicle.qrd with one type whose motion block gives every key, made as a
// mission makes a vehicle of an aiv.qrd record: its type found among the
// file's records, a basic vehicle with a model node (without support or
// collide nodes, so that the block's own points are read), its common mode
// block loaded and started (sounds, start animations, health, weapons and
// their firepoint) and its motion read from the type.
constexpr const char* kVehicles = R"(
truck (common_mode (
    sounds (engine hum) motion_anim roll start_anims (spin) health (50.0)
    weapons (firepoint fp_gun (cannon 1 0 5))
    platform ((0 0 0) (1 0 0) (1 0 1) (0 0 1)) collision ((0 0 0) (1 1 1))
    rates (10.0 30.0) friction (10000.0 10.0 0.0) stopping (8.0) quicksand_slowdown (0.9) lava_slowdown (0.8)
    turns (0.6 2.0) turn_damping (30.0) rate_damping (30.0 30.0) a_damping (8.0) mass (2.0) gun_pitch (-0.25 0.5)
    mode (track) amphib_wave (1 2 3 4 5 6 7) hover_wave (1 2 3 4 5 6 7) sub_wave (1 2 3 4 5 6 7) mode_alt (2.0)
    chas_smooth (0.5) chas_pitch (1.0 2.0 3.0) chas_roll (1.0 2.0 3.0) collision_d (0.5 0.15)))
)";

korv3::BasicVehicle* g_made_vehicle = nullptr;

bool read_vehicles(std::string& error) {
    qrdr::Node* types = text_tree(kVehicles);
    korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    calls = korv3::VehicleUnitCalls{};
    calls.create_vehicle = [](korv3::VehicleControls* controls, const char*, const char*,
                              bool) -> korv3::BasicVehicle* {
        auto* v = new korv3::BasicVehicle;
        v->node = qcls::object3d_create();
        v->controls = controls != nullptr ? controls : new korv3::VehicleControls;
        v->controls->vehicle = v;
        g_made_vehicle = v;
        return v;
    };
    // The vehicle unit lists what it makes as live, so the weapons mounted on
    // it know their owner for a vehicle, not a mech.
    korv3::live_entity_test() = [](const void* object) { return object != nullptr && object == g_made_vehicle; };
    // The vehicle unit's own readers, as its wiring hands them to the mission.
    calls.load_vehicle = &korv3::vehicle_load;
    calls.setup_dynamics = &korv3::vehicle_dynamics_setup;
    // The player module makes the vehicle through the engine's player hooks.
    fakeplat::Record fake;
    fakeplat::ReportingEngine engine{fake.platform()};
    korv3::reset_player_maps();
    korv3::set_player_hooks(&korv3::wired_player_hooks());
    // As the mission's vehicle list finds a record's type.
    const qrdr::Node* type = types != nullptr ? qrdr::find_value_silent(types, "truck", 0) : nullptr;
    korv3::ai::AivRecord record;
    korv3::BasicVehicle* v = nullptr;
    const bool made = type != nullptr && korv3::create_basic_vehicle(type, record, "truck", "truck_01", &v);
    const bool read = made && v != nullptr && v->controls != nullptr && v->controls->health == 50.0f &&
                      v->controls->mass == 2.0f && v->controls->support_count == 4;
    if (!read)
        error = "the vehicle was not made from its type: " + std::to_string(made) + " " +
                (v != nullptr && v->controls != nullptr
                     ? std::to_string(v->controls->health) + " " + std::to_string(v->controls->mass) + " " +
                           std::to_string(v->controls->support_count)
                     : std::string("no vehicle"));
    if (v != nullptr) {
        delete static_cast<korv3::WeaponGroups*>(v->weapons);
        qcls::node_delete_tree(v->node);
        delete v->controls;
        delete v;
    }
    calls = korv3::VehicleUnitCalls{};
    korv3::live_entity_test() = nullptr;
    g_made_vehicle = nullptr;
    korv3::set_player_hooks(nullptr);
    korv3::reset_player_maps();
    qrdr::free_node(types);
    return read;
}

struct Form {
    const char* page;
    std::vector<bool (*)(std::string&)> readings;  // each reads a fixture and says whether it took it
    // Names the fixtures give their records and blocks (the page's record
    // blocks): looked up by the reader, but no keys of the file.
    std::set<std::string> own_names = {};
};

TEST(ReferenceCoverage, PagesNameEveryKeyTheirReadersTake) {
    const Form forms[] = {
        {"mod.txt", {read_mod_txt}},
        {"campaign", {read_campaign}},
        {"weapons.qrd", {read_weapons}, {"gun", "shell"}},
        {"json:motion", {[](std::string& error) {
             std::string out;
             return qsis::motion_from_json(kMotion, out, error);
         }}},
        {"json:mechlib",
         {[](std::string& error) {
              std::vector<std::uint8_t> bytes;
              return qcls::mechlib_materials_from_json(kMaterials, bytes, error);
          },
          [](std::string& error) {
              std::vector<std::uint8_t> bytes;
              return qcls::mechlib_model_from_json(model(), bytes, error);
          }}},
        {"json:anim", {read_anim}},
        {"json:draxel", {read_draxel}},
        {"aiturrets.qrd", {read_turrets}, {"post"}},
        {"vehicle.qrd", {read_vehicles}, {"truck"}},
        {"landmines.qrd", {read_landmines}, {"m1"}},
        {"aiv.qrd", {read_aiv}, {"v1"}},
        {"net", {read_net}},
        {"objectives.qrd", {read_objectives}, {"m1"}},
        {"targets.qrd", {read_targets}, {"bunker"}},
        {"valves.qrd", {read_valves}, {"gate"}},
        {"world.qrd", {read_world}, {"m1"}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.page);
        KeyRecorder recorder;
        for (auto* reading : form.readings) {
            std::string error;
            EXPECT_TRUE(reading(error)) << error;
        }
        expect_page_follows(form.page, recorder.keys(), form.own_names);
    }
}

// Every command word the game's interpreter tests, learnt by running words
// that are none: a word is tried against every name of its first letter's
// group, and a name followed by a character no name holds reaches the names
// tested only under it (the "SEQ" words), until no new name comes up.
std::set<std::string> interpreter_words() {
    KeyRecorder recorder;
    qint::Interp interp;
    korv3::create_game_interp(interp);
    std::set<std::string> tried;
    std::vector<std::string> words;
    for (char c = 'A'; c <= 'Z'; ++c) words.push_back(std::string(1, c) + "~");
    for (char c = 'a'; c <= 'z'; ++c) words.push_back(std::string(1, c) + "~");
    while (!words.empty()) {
        for (const std::string& word : words) {
            interp.skip_depth = 0;  // an "ifdef" without a name would skip the rest
            qint::execute_line(interp, word.c_str());
        }
        words.clear();
        for (const std::string& name : recorder.keys())
            if (tried.insert(name).second) words.push_back(name + "~");
    }
    return recorder.keys();
}

// The script commands page against the interpreter's own tables: the
// directives, the game's pre-command hook and the engine command table. The
// interpreter often tests a shorter start than the page's name
// ("CountCameraNod" takes "CountCameraNodes"): a row stands for the longest
// tested name its own begins with, and every tested name must be some row's.
TEST(ReferenceCoverage, ScriptCommandsPageIsTheInterpretersTable) {
    std::set<std::string> read = interpreter_words();
    ASSERT_GT(read.size(), 100u);
    // The misspelt word the fixes switch takes beside Object3DSetScrollAlways.
    read.erase("Object3DSetScrllAlways");
    std::set<std::string> page;
    std::set<std::string> matched;
    for (const korv3::ReferencePage& p : korv3::modding_reference_pages()) {
        if (p.key != "interp") continue;
        for (const korv3::ReferenceRow& row : p.rows) {
            const std::string key(row.key);
            EXPECT_TRUE(page.insert(key).second) << key << " stands twice";
            std::string longest;
            for (const std::string& name : read)
                if (name.size() > longest.size() && key.compare(0, name.size(), name) == 0) longest = name;
            if (row.limits == "exact name") {
                EXPECT_EQ(longest, key) << "an exact name the interpreter does not test whole";
            }
            EXPECT_FALSE(longest.empty())
                << key << " is on the page but no table of the interpreter tests it";
            matched.insert(longest);
        }
    }
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(joined(minus(read, matched)), "") << "tested by the interpreter but not on the page";
}

// sounds.qrd with each setting and a set whose sounds give every key, read
// by the sound module's configuration as the game starts it. The *_DEFAULT
// formats and a sound's A3DDIST are taken and never looked at, so they are
// no keys of the page.
using SoundsPage = qsndtest::SoundTest;

TEST_F(SoundsPage, NamesEveryKeyTheSoundConfigurationTakes) {
    KeyRecorder recorder;
    ASSERT_EQ(configure(R"(
SYNTAX 2
CD_TRACKS (1 2)
SOUND_PATH "sfx"
SPEED_OF_SOUND 300
HIGH_DEFAULT (44100 16 2)
MEDIUM_DEFAULT (22050 16 2)
LOW_DEFAULT (11025 8 2)
PLAYBACK_FORMAT (HIGH (44100 16 2) MEDIUM (22050 16 2) LOW (11025 8 2))
SETS (
  base ( (click "click.wav") )
  weapons (
    (laser "laser.wav" VOLUME 0.5 LOOPED 3D FREQUENCY HARDWARE PURGEABLE VOICE QUEUE (2.5) RANGE (10.0 90.0)
       A3DDIST 2.0 MINDELAY (2.0) SUBTITLE (hello) HIGH (44100 16 2))
    SUB_SET (base)
  )
)
SOUND_GROUPS ( (mix (click)) )
)"),
              1);
    expect_page_follows("sounds.qrd", recorder.keys(), {});
}

// A region's net file with its header and four placed corners, read as the
// AI reads a region by name.
using RegionPage = kv3test::ai::AiFixture;

TEST_F(RegionPage, NamesEveryKeyTheRegionReaderTakes) {
    using namespace kv3test::ai;
    std::vector<Item> entries = net_header(108, "reg_home");
    entries.push_back(text("netparams"));
    entries.push_back(list({text("pos"), list({decimal(1), decimal(2), decimal(3)})}));
    add_node(entries, 0, placed(0, 0, {1}));
    add_node(entries, 1, placed(0, 10, {2}));
    add_node(entries, 2, placed(10, 10, {3}));
    add_node(entries, 3, placed(10, 0, {0}));
    put("reg_home", ai_file(entries));
    KeyRecorder recorder;
    ASSERT_NE(korv3::ai::region_get("reg_home"), nullptr);
    expect_page_follows("region", recorder.keys(), {});
}

// hud.qrd with the reference section's every piece, laid out by a HUD made
// for a stretched screen (which takes that section).
class LayoutHooks : public hud_test::Hooks {
public:
    qrdr::Node* hud_layout() override {
        return text_tree(R"((
 "V640x480" (
   "MFD" ("size" (80 90) "position" (500 300))
   "TARGET" ("size" (70 60) "position" (12 380))
   "TIMER" ("position" (560 20))
   "WEAPONS" ("position" (10 10) "width" (100))
   "EQUIPMENT" ("position" (10 100) "width" (100))
   "COMPASS" ("tape" (245 19) "frame" (240 15))
   "GAUGES" ("speed_frame" (1 1) "fuel_frame" (2 2) "coolant_frame" (3 3) "heat_bar" (4 4)
             "heat_meter" (5 5) "heat_text" (6 6) "heat_arrow" (7 7))
 )
))");
    }
    std::int32_t screen_mode() override { return 12; }
    std::int32_t screen_width() override { return 1280; }
    std::int32_t screen_height() override { return 720; }
};

TEST(HudPage, NamesEveryKeyTheLayoutTakes) {
    hud_test::Host host;
    LayoutHooks hooks;
    KeyRecorder recorder;
    int vehicle = 0;
    {
        korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
        EXPECT_EQ(hud.layout_tree, nullptr);  // read and let go
    }
    expect_page_follows("hud.qrd", recorder.keys(), {"V640x480"});
}

// A mech's definition with every header key, a skin, a firepoint, a loadout
// giving each of its parts, canned effects, the gaits and a HUD block, read
// by the three readers of the file: the definition's, the skins' and the
// mech data's (effects, gaits, the HUD cage).
constexpr const char* kDfn = R"(
version 2 chicken 0 max_turn_rate 2.0 accel_rate 0.75 decel_rate 0.5 turn_accel_factor 1.0 crouch_height 2.5
engine_minmax (50 300) torso_limits (90 -10 20) lod_range (70 60)
torso_shake (pitch_amp 10 yaw_amp 5 roll_amp 3 freq 7 damp_freq 2)
lean_angle 20 lean_factor 1 lean_speed 1 recoil_bend 90 recoil_slide 0.5 recoil_twist 10
aim_slerp_freq 3 aim_min_pitch -30 aim_max_pitch 30 aim_min_yaw -45 aim_max_yaw 45 aim_arm_pitch_factor 0.5
aim_ignore_arms 1
skins (desert (sand))
firepoints (fp_arm (radius 0.5 share 0.25 part rarm))
parts ()
hud ()
animations (
  canned (eject (boom ofs (0 1 0) node torso) jumpjets (jet ofs (0 0 0) node foot) narc (beacon ofs (0 0 0)))
  motion (stand (anim m_stand trans (0 1)) step (trans (0 1)) walk (trans (0 1)) trot (trans (0 1))
          run (trans (0 1)) limp (trans (0 1))))
configurations (
  MSG_CONFIG_PRIMARY (internal EndoSteel equipment (eq3 (eq4 larm clan))
    engine (rating 300 xl 1 max_turn_rate 0.9)
    armor (ferro-fibrous 1 mass 9.8 head 8 torso (30 10) torsolr (20 8) arms (8) legs (20))
    weapons ((gun1 fp_arm group 1 ammo (10 part ltorso extra (5 0 1))))))
)";

// The mech data's hooks over the one definition, with a HUD model that is
// only a handle.
class DfnHooks : public korv3::MechDataHooks {
public:
    explicit DfnHooks(korv3::MechDefinition* definition) : definition_(definition) {}
    korv3::MechDefinition* mech_definition(std::int32_t) override { return definition_; }
    qcls::Node* hud_model(std::int32_t) override { return &model_; }
    void set_translate(qcls::Node*, float, float, float) override {}
    void set_intersect(qcls::Node*, std::int32_t) override {}
    void set_altitude_surface(qcls::Node*, std::int32_t) override {}

private:
    korv3::MechDefinition* definition_;
    qcls::Node model_{};
};

TEST(DfnPage, NamesEveryKeyItsReadersTake) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    KeyRecorder recorder;
    std::unique_ptr<korv3::MechDefinition> def = korv3::read_dfn_tree(0, text_tree(kDfn));
    ASSERT_TRUE(def);
    ASSERT_NE(def->tree, nullptr);
    korv3::SkinTable* skins = korv3::skin_table_read(def->tree);
    EXPECT_NE(skins, nullptr);
    korv3::skin_table_free(skins);
    DfnHooks hooks(def.get());
    korv3::set_mech_data_hooks(&hooks);
    {
        korv3::MechData data;
        data.key = "testmech";
        korv3::mech_motions_load(data);
        korv3::mech_hud_cage_make(data, 0, 0);
    }
    korv3::set_mech_data_hooks(nullptr);
    korv3::set_stock_tables(nullptr);
    // The camera block's views are read by no reader of this build yet: the
    // mech's cameras take their defaults. Their rows carry no not-checked
    // mark all the same: that mark is for keys no shipped mission reaches,
    // and every mech's file reaches these.
    const std::set<std::string> cameras = {
        "camera",      "tether",    "attach",           "morvanecam", "godseye",     "mcbtether",
        "area",        "dist",      "dist_vary_factor", "dist_vary",  "dist_factor", "dist_catch_up",
        "desired_pos", "delta_rot", "look_limits",      "left",       "right",       "up",
        "down"};
    std::set<std::string> read = recorder.keys();
    for (const std::string& key : cameras)
        EXPECT_EQ(read.count(key), 0u) << key << " is read now: drop it here";
    read.insert(cameras.begin(), cameras.end());
    expect_page_follows("dfn", read, {});
}

}  // namespace
