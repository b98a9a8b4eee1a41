// The engine command table against the recording API.

#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qinterp/tests/fixture.h"
#include "draxel/switches/switches.h"

namespace qinterp_test {
namespace {

// One line to execute and what must come of it: calls is the joined record of engine calls,
// printed is the interpreter's own output. An empty string means that nothing may appear there.
struct Case {
    const char* current;  // the current node's name, or null
    const char* line;
    const char* calls;
    const char* printed;
};

// Nodes made for every case: a camera, a world, a light, an object3d, a
// level-of-detail node and a window.
void make_nodes() {
    make_node("cam", qcls::kClassCamera);
    make_node("world", qcls::kClassWorld);
    make_node("light", qcls::kClassLight);
    make_node("obj", qcls::kClassObject3d);
    make_node("lod", qcls::kClassLod);
    make_node("win", qcls::kClassWindow);
}

// The lookup goes through the recording API and is recorded itself, so the record is cleared to
// leave only the calls of the line under test.
qcls::Node* node_named(const char* name) {
    qint::EngineApi& api = qint::engine();
    qcls::Node* n = api.find_node(6, name);
    calls().clear();
    return n;
}

// Runs each line on its own against the recording API and compares both the engine calls and the
// text. Many commands appear several times, to cover a good call, a missing current node, a node
// of the wrong class and a missing argument.
TEST_F(InterpTest, CommandsCallTheirEntriesOrSayWhyNot) {
    // A "skip" line names an engine entry that was not called, with its count. These lines follow
    // the recorded calls, whatever the order of events: NewCamera shows set_name with a null node
    // first, though that null comes from the skipped camera_create. Angles are given in degrees
    // and arrive in radians, so 90 becomes 1.57079637. Commands that set one end of a range read
    // the range first and pass the other end back: CameraSetNearClip 4 keeps the far value 900.
    // Fog states match by their start, so "offish" counts as off.
    const Case cases[] = {
        {"light", "LightSetAmbient 0.5", "light_set_ambient(light, 0.5)\n", ""},
        {nullptr, "LightSetAmbient 0.5", "", "LightSetAmbient Failed: no current node\n"},
        {"obj", "LightSetColor 1 2 3", "",
         "Interp: keyword [LightSetColor] has node [obj] of class=5, expected=9\n"},
        {"light", "LightSetOrientation 90 0 180", "light_set_orientation(light, 1.57079637, 0, 3.14159274)\n",
         ""},
        {"light", "LightSetStatic on", "light_set_static(light, 1)\n", ""},
        {nullptr, "LightSetSubdivide on", "", "LightSetSubdivide Failed: no current node\n"},
        {"light", "LightSetSaturated on", "skip fn x1\n", ""},
        {"world", "WorldSetFogColor 1 2 3", "world_set_fog_color(world, 1, 2, 3)\n", ""},
        {nullptr, "WorldSetFogDensity 2", "", "WorldSetFogDensity Failed: no current node\n"},
        {"cam", "WorldSetFogDensity 2", "",
         "Interp: keyword [WorldSetFogDensity] has node [cam] of class=1, expected=2\n"},
        {"world", "WorldSetFogRangeFar 50",
         "world_get_fog_range(world)\nworld_set_fog_range(world, 10, 50)\n", ""},
        {"world", "WorldSetFogRangeFar", "",
         "Interp: keyword [WorldSetFogRangeFar] requires (1) args, found (0) args\n"},
        {"world", "WorldSetFogState exponential2", "world_set_fog_type(world, 2)\n", ""},
        {"world", "WorldSetFogState offish", "world_set_fog_type(world, 0)\n", ""},
        {"world", "WorldSetFogState foggy", "print(Did not understand: foggy\n)\n", ""},
        {"lod", "LODAddChild obj", "find_node(6, obj)\nlod_add_child(lod, obj)\n", ""},
        {"lod", "LODAddChild", "", "LODAddChild Failed: a name is needed\n"},
        {nullptr, "LODAddChild obj", "", "LODAddChild Failed: no current node\n"},
        {"cam", "CameraSetRotXYZ 1 2 3", "camera_set_rotate(cam, 1, 2, 3)\n", ""},
        {"cam", "CameraSetRotation 1 2 3", "camera_set_rotate(cam, 1, 2, 3)\n", ""},
        {"cam", "CameraSetFOV 90 45", "camera_set_fov(cam, 1.57079637, 0.785398185)\n", ""},
        {"cam", "CameraSetNearClip 4", "camera_get_clip(cam)\ncamera_set_clip(cam, 4, 900)\n", ""},
        {"cam", "CameraSetNearClipX 4", "", "BadCommand (CameraSetNearClipX): CameraSetNearClipX 4\n"},
        {"cam", "CameraSetLODMultiplier 2", "skip e.camera_set_lod_multiplier x1\n", ""},
        {"cam", "CountCameraNodesNow", "skip e.list_count x1\n", "# of nodes in camera list = 0\n\n"},
        {nullptr, "DirectedLightFluctuate on", "clouds_on(1)\n", ""},
        {nullptr, "DirectedLightFluctuate on x", "",
         "BadCommand (DirectedLightFluctuate): DirectedLightFluctuate on x\n"},
        {nullptr, "DirectedLightFluctuateHeading 90", "clouds_heading(1.57079637)\n", ""},
        {nullptr, "DirectedLightFluctuateBaseAndAmp 1 2", "skip e.clouds_level x1\n", ""},
        {nullptr, "NewObject3D box", "object3d_create()\nset_name(, box)\n", ""},
        {nullptr, "NewObject3D", "", "NewObject3D Failed: a name is needed\n"},
        {nullptr, "LightNew sun", "light_create()\nset_name(, sun)\n", ""},
        {nullptr, "NewCamera eye", "set_name(null, eye)\nskip e.camera_create x1\n", ""},
        {nullptr, "LensFlareTexture 2 flare", "texture_add(flare)\nlens_flare_texture(2, slot)\n", ""},
        {nullptr, "CycleTextureSetMap tex", "texture_add(tex)\nskip e.cycle_set_map x1\n", ""},
        {nullptr, "RdrAddPath x", "", ""},
        {nullptr, "RdrSetPath x", "skip e.rdr_set_path x1\n", ""},
        {nullptr, "Isomething odd", "", ""},
        {nullptr, "SEQwhatever", "", ""},
        {"obj", "SEQSetLoop 1", "skip e.seq_set_loop x1\n", ""},
        {"obj", "SEQSetPauseX 1", "", ""},
        {nullptr, "mystery", "", "BadCommand (mystery): mystery\n"},
        {nullptr, "SetAltitudeSurface on", "skip fn x1\n", ""},
        {nullptr, "SetBFETolerance", "",
         "Interp: keyword [SetBFETolerance] requires (1) args, found (0) args\n"},
        {"cam", "WindowBuffer 2", "",
         "Interp: keyword [WindowBuffer] has node [cam] of class=1, expected=3\n"},
        {"obj", "AddChild missing", "find_node(6, missing)\n",
         "AddChild missing FAILED because node [missing] wasn't found\n"},
        {nullptr, "AddChild obj", "find_node(6, obj)\n",
         "AddChild obj FAILED because current node is NULL\n"},
        {"obj", "AddChild cam", "find_node(6, cam)\nadd_child(obj, cam)\n", ""},
        {nullptr, "FindNode nowhere", "find_node(6, nowhere)\n", "FindNode nowhere: FAILED\n"},
        {nullptr, "FindSubNode x", "", "FindSubNode x: FAILED\n"},
        {nullptr, "PrintTree", "", "No current node\n"},
        {nullptr, "GetBFETolerance", "skip e.get_bfe_tolerance x1\n", "BFE Tolerance: 0.0000000\n"},
        {nullptr, "DeleteFile", "delete_file((null))\n", ""},
        {nullptr, "TextureAdd", "", "TextureAdd Failed: a name is needed\n"},
        {nullptr, "echo a", "print(echo )\nprint(a )\nprint(\n)\n", ""},
        {nullptr, "mEcho", "", "BadCommand (mEcho): mEcho\n"},
        {nullptr, "ModelNew tank Facade",
         "object3d_create()\nset_name(, tank)\nmodel_new()\nset_model(tank, model)\n"
         "model_set_facade(model, 1)\n",
         ""},
        {nullptr, "ModelNew hut",
         "object3d_create()\nset_name(, hut)\nmodel_new()\nset_model(hut, model)\n"
         "model_set_facade(model, 0)\n",
         ""},
    };
    // The same lines, behind a leading byte of value 4, become a seed for the line fuzzer, so a
    // command added to the table reaches the fuzzer as well.
    std::string seed(1, '\4');
    for (const Case& c : cases) seed += std::string(c.line) + "\n";
    kv3test::save_seed("fuzz_interp_line", "commands", seed);
    for (const Case& c : cases) {
        // The API and the nodes are set up again for each case, because commands such as AddChild
        // act on them. The nodes must exist before node_named looks one up.
        install_recording_api();
        make_nodes();
        // Set to null explicitly where no node is wanted, since the interpreter is shared by the
        // cases and a command may have left its own current node.
        interp.current_node = c.current != nullptr ? node_named(c.current) : nullptr;
        qint::execute_line(interp, c.line);
        EXPECT_EQ(joined_calls(), c.calls) << c.line;
        EXPECT_EQ(printed_text(), c.printed) << c.line;
    }
}

// Eleven vertices are sent and the eleventh is refused. One UV goes in before ModelPolygonEnd and
// ten after it; the End does not reset the count, so nine of those ten are kept and the last is
// refused. Each refusal prints one message.
TEST_F(InterpTest, PolygonsKeepAtMostTenPointsEach) {
    run({"ModelNew m", "ModelPolygonBegin"});
    for (int k = 1; k <= 11; ++k) {
        const std::string line = "ModelPolygonVertex " + std::to_string(k) + " 0 " + std::to_string(k);
        run({line.c_str()});
    }
    run({"ModelPolygonUV 0.5 0.25", "ModelPolygonEnd"});
    for (int k = 0; k < 10; ++k) run({"ModelPolygonUV 1 1"});
    std::int32_t vertices = 0;
    std::int32_t uvs = 0;
    // The polygon is a raw byte block, so the counts are copied out by offset. The vertex count is
    // at 40, and ten vertices of three 4-byte numbers fill 44 to 164, where the UV count stands.
    // Ten UVs of two numbers then fill 168 to 248. An eleventh vertex would overwrite the UV
    // count, and an eleventh UV the field at 248.
    std::memcpy(&vertices, interp.polygon.get() + 40, 4);
    std::memcpy(&uvs, interp.polygon.get() + 164, 4);
    EXPECT_EQ(vertices, 10);
    EXPECT_EQ(uvs, 10);
    EXPECT_EQ(calls().back(), "polygon_add(model, 10, 10, 0.5, 0)");
    EXPECT_EQ(printed_text(),
              "ModelPolygonVertex Failed: a polygon has at most 10\n"
              "ModelPolygonUV Failed: a polygon has at most 10\n");
    // The fields behind the arrays were not touched.
    std::int32_t extra = 0;
    std::memcpy(&extra, interp.polygon.get() + 248, 4);
    EXPECT_EQ(extra, 0);
}

// The same misspelled keyword is an unknown command with the switch at 0 and is accepted silently
// with it at 1.
TEST_F(InterpTest, TheMisspelledScrollAlwaysNeedsTheFixesSwitch) {
    // A copy of the switches, which other tests share. It is put back at the end, and the checks
    // between are EXPECTs, so a failing one does not skip that step.
    const auto saved = korv3::switches();
    korv3::switches().fixes = 0;
    run({"Object3DSetScrllAlways on 1 1"});
    EXPECT_EQ(printed_text(), "BadCommand (Object3DSetScrllAlways): Object3DSetScrllAlways on 1 1\n");
    // Dropped so that the second check sees only what the second command prints.
    printed().clear();
    korv3::switches().fixes = 1;
    run({"Object3DSetScrllAlways off 1 1"});
    EXPECT_EQ(printed_text(), "");
    korv3::switches() = saved;
}

// Four commands run with a current node and one without. The last must reach the error handler
// instead of the engine, so get_model is recorded four times and cycle_set_on is skipped once, not
// twice.
TEST_F(InterpTest, CycleTexturesAndModelCommandsUseTheCurrentModel) {
    std::vector<std::string> reports;
    // Static because the handler is a lambda without captures and can reach the report list only
    // through something that is not a local variable.
    static std::vector<std::string>* sink = nullptr;
    sink = &reports;
    qerr::set_handler([](std::uint32_t kind, const char*, std::int32_t line, const char* message) {
        sink->push_back(std::to_string(kind) + " " + std::to_string(line) + " " + message);
    });
    qcls::Node* obj = make_node("obj", qcls::kClassObject3d);
    obj->model = make_model();
    interp.current_node = obj;
    run({"Object3DRegisterTexturesToWorld on", "CycleTextureSetOn 1"});
    // Registering the textures sets the value 4 in the model's flags, and the "off" further down
    // clears it again.
    EXPECT_EQ(obj->model->flags, 4u);
    run({"Object3DSetMorphVertex 0.5", "Object3DRegisterTexturesToWorld off"});
    // The factor reads 1 and not the 0.5 given, because the morph entry is among the skipped calls
    // listed at the end.
    EXPECT_EQ(obj->model->morph_factor, 1.0f);
    EXPECT_EQ(obj->model->flags, 0u);
    // The command remembers the model in the globals even though its engine entry is skipped.
    EXPECT_EQ(qint::interp_globals().cycle_model, obj->model);
    interp.current_node = nullptr;
    run({"CycleTextureSetOn 1"});
    // Removed before the checks and before the function returns, because sink points to the local
    // report list.
    qerr::set_handler(nullptr);
    // Each report is the kind, the line number and the message; the handler leaves out its second
    // argument.
    EXPECT_EQ(
        reports,
        (std::vector<std::string>{
            "512 428 No current node to enable cycle textures.  Take note of preceding \"FindNode\" Error"}));
    EXPECT_EQ(joined_calls(),
              "get_model(obj)\nget_model(obj)\nget_model(obj)\nget_model(obj)\n"
              "skip e.cycle_set_on x1\nskip e.model_set_morph x1\n");
}

}  // namespace
}  // namespace qinterp_test
