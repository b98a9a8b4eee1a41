/*
 * Builds a small invented world for the chassis tests: a model library, a motion archive and a
 * definition text, all made in code. Node descriptions are turned into bytes, packed into archives
 * in the fixture's folder and read back through the ordinary loaders, while the definition is
 * parsed from a string whenever its entry is asked for. SetUp resets the shared state, writes the
 * files, installs the hooks and only then opens the library; TearDown frees the records before it
 * closes the archives and removes the hooks. The recording hooks store what the code under test
 * asks for, and the height field answers ground queries by formula.
 */
#include "korv3/mech/tests/mech_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/list.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechanim/tests/motion_writer.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"

namespace mechtest {

// Appends the least significant byte first, whatever the byte order of the machine: 0x01020304
// goes out as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void put_f32(std::string& out, float v) {
    std::uint32_t bits;
    // Copies the bits rather than converting the value, so 1.0f becomes 0x3F800000 and is written
    // as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}

// Writes the count and then, for each material, a fixed part of 40 bytes followed by the texture
// name if there is one. The single material anvil_skin takes 4 + 40 + 4 + 10 = 58 bytes.
std::string materials_bytes(const std::vector<Material>& materials) {
    std::string out;
    put_u32(out, static_cast<std::uint32_t>(materials.size()));
    for (const Material& m : materials) {
        out.push_back(static_cast<char>(255));
        // The low bit here and the word written further down both say whether a texture name
        // follows, so the two have to agree with the test at the end of the loop.
        out.push_back(m.texture.empty() ? 0x10 : 0x11);
        out.push_back(static_cast<char>(0xFF));
        out.push_back(0x7F);
        for (int k = 0; k < 3; ++k) put_f32(out, 255.0f);
        put_u32(out, m.texture.empty() ? 0u : 1u);
        put_u32(out, 0);
        put_f32(out, 0.0f);
        put_f32(out, 0.5f);
        put_f32(out, 0.5f);
        put_u32(out, 0);
        if (!m.texture.empty()) {
            // The name has its length in front and no closing zero.
            put_u32(out, static_cast<std::uint32_t>(m.texture.size()));
            out += m.texture;
        }
    }
    return out;
}

namespace {

// Writes a node and then its children, depth first, with no end marker: the child count and the
// model flag in the head tell a reader what follows. A leaf without a model takes 208 bytes of
// head and 144 of object data, 352 in all.
void node_bytes(std::string& out, const NodeSpec& n) {
    std::string head(208, '\0');
    // At most 35 characters are copied, so byte 35 stays zero and ends the name before the word at
    // 36. Longer names are cut.
    std::memcpy(head.data(), n.name.data(), std::min<std::size_t>(n.name.size(), 35));
    auto word = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    word(36, 0x4);  // active
    word(52, n.klass);
    // Must follow the same condition as the model block below, or a reader would take the model's
    // bytes for the next node.
    word(60, n.points.empty() ? 0u : 1u);
    word(92, static_cast<std::uint32_t>(n.children.size()));
    out += head;
    // Object3d data: flags (changed, matrix set), alpha, fog, rotation,
    // scale, the local matrix (identity with the translation), the cache.
    put_u32(out, 0x11);
    put_f32(out, 1.0f);
    for (int i = 0; i < 4; ++i) put_f32(out, 0.0f);
    for (int i = 0; i < 3; ++i) put_f32(out, 0.0f);
    for (int i = 0; i < 3; ++i) put_f32(out, 1.0f);
    for (int m = 0; m < 2; ++m) {
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (float f : id) put_f32(out, f);
        // Only the first matrix carries the node's translation; the second is a plain identity
        // with a zero offset.
        for (float f : n.at) put_f32(out, m == 0 ? f : 0.0f);
    }
    if (!n.points.empty()) {
        std::string model(92, '\0');
        auto mword = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                model[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        mword(16, static_cast<std::uint32_t>(n.polygons.size()));
        // Points are a flat list of coordinates, three to a point, so nine floats count as 3.
        mword(20, static_cast<std::uint32_t>(n.points.size() / 3));
        out += model;
        for (float f : n.points) put_f32(out, f);
        // All polygon records, nine words each, come before the first vertex index. The indices
        // follow in the same polygon order, and the vertex count in each record is what divides
        // them up again.
        for (const Polygon& p : n.polygons) {
            put_u32(out, static_cast<std::uint32_t>(p.vertices.size()));
            for (int w = 1; w < 7; ++w) put_u32(out, 0);
            put_u32(out, p.material);
            put_u32(out, 0);
        }
        for (const Polygon& p : n.polygons)
            for (std::uint32_t v : p.vertices) put_u32(out, v);
    }
    for (const NodeSpec& c : n.children) node_bytes(out, c);
}

}  // namespace

std::string tree_bytes(const NodeSpec& root) {
    std::string out;
    node_bytes(out, root);
    return out;
}

// Makes a line of nodes n1, n2 and so on, each the only child of the one before. A depth of 1 or
// less gives the root alone.
NodeSpec chain(int depth) {
    NodeSpec root{"n1", {}, 5, {}, {}, {}};
    NodeSpec* at = &root;
    for (int i = 2; i <= depth; ++i) {
        at->children.push_back(NodeSpec{"n" + std::to_string(i), {}, 5, {}, {}, {}});
        // The pointer stays good because each children vector is pushed to just once and so never
        // moves its element afterwards.
        at = &at->children.back();
    }
    return root;
}

// Gives the node one triangle with two corners at the given height and the third at 0.2, replacing
// any points and polygons it had.
void give_model(NodeSpec& node, float bottom) {
    node.points = {-0.5f, bottom, 0.0f, 0.5f, bottom, 0.0f, 0.0f, 0.2f, 0.5f};
    node.polygons = {Polygon{{0, 1, 2}, 0}};
}

// The heights are chosen so that the mech stands on zero: the hip is at 6.4, thigh, calf and foot
// add 0, -3 and -3, which puts the foot at 0.4, and its triangle reaches 0.4 below that.
NodeSpec mech_tree(const std::string& root_name) {
    auto node = [](const char* name, float x, float y, float z) {
        NodeSpec n;
        n.name = name;
        n.at[0] = x;
        n.at[1] = y;
        n.at[2] = z;
        return n;
    };
    NodeSpec root = node(root_name.c_str(), 0, 0, 0);
    NodeSpec hip = node("hip", 0, 6.4f, 0);
    NodeSpec torso = node("torso", 0, 1, 0);
    give_model(torso, 0.0f);
    torso.children.push_back(node("head", 0, 1, 0));
    for (const char* side : {"l", "r"}) {
        const float x = side[0] == 'l' ? -1.0f : 1.0f;
        NodeSpec arm = node((std::string(side) + "arm").c_str(), 2 * x, 0, 0);
        arm.children.push_back(node((std::string(side) + "hand").c_str(), 0, -1, 0));
        torso.children.push_back(arm);
    }
    // Pushing copies the node with its whole subtree, so a node has to be complete before it goes
    // into its parent. Children added to torso after this line would not reach the tree.
    hip.children.push_back(torso);
    for (const char* side : {"l", "r"}) {
        const float x = side[0] == 'l' ? -1.0f : 1.0f;
        NodeSpec thigh = node((std::string(side) + "thigh").c_str(), x, 0, 0);
        NodeSpec calf = node((std::string(side) + "calf").c_str(), 0, -3, 0);
        NodeSpec foot = node((std::string(side) + "foot").c_str(), 0, -3, 0);
        give_model(foot, -0.4f);
        // Only the left foot gets toes and a shadow node, so the two legs differ on purpose in
        // what can be found below them.
        if (side[0] == 'l') {
            foot.children.push_back(node("ltoe01", 0, 0, 0.5f));
            foot.children.push_back(node("ltoe02", 0, 0, 0.6f));
            NodeSpec shadow = node("lshadow", 0, 0, 0);
            give_model(shadow, 0.0f);
            foot.children.push_back(shadow);
        }
        calf.children.push_back(foot);
        thigh.children.push_back(calf);
        hip.children.push_back(thigh);
    }
    root.children.push_back(hip);
    return root;
}

void write_library(const std::string& path, const std::string& materials,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string version, format;
    put_u32(version, 27);
    put_u32(format, 1);
    // The version and format entries are put in front of everything the caller passes, and
    // materials are added only if there are bytes for them.
    std::vector<std::pair<std::string, std::string>> all = {{"version", version}, {"format", format}};
    if (!materials.empty()) all.emplace_back("materials", materials);
    for (const auto& e : entries) all.push_back(e);
    // A fatal assertion returns from this function only; the caller still goes on to its next
    // line.
    ASSERT_TRUE(kv3test::write_archive(path, all));
}

// ---- The height field.

namespace {

float field_height(Ground ground, float x, float z, float normal[3]) {
    // Straight up is the normal for all grounds but the slope, which overwrites two of its parts
    // below.
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    normal[2] = 0.0f;
    switch (ground) {
        case Ground::flat:
        case Ground::water:
            return 0.0f;
        case Ground::slope: {
            // Rising 1 in 4 along +z.
            const float len = std::sqrt(1.0f + 0.0625f);
            // The plane y = z / 4 has the normal (0, 1, -0.25) before scaling to unit length. At z
            // = 8 the height is 2.
            normal[1] = 1.0f / len;
            normal[2] = -0.25f / len;
            return z * 0.25f;
        }
        case Ground::step:
            // The ground falls 4 units for x beyond 0.
            return x > 0.0f ? -4.0f : 0.0f;
    }
    (void)x;
    return 0.0f;
}

}  // namespace

// Packs the hits at one place into a record of fixed size: the count in byte 0 and the hits from
// byte 8 on, kHitBytes each. The ground is always the first hit and water, if any, the second;
// read_hit and water_at depend on that order.
std::string point_record(Ground ground, float x, float z) {
    std::string record(kPointRecordBytes, '\0');
    std::uint8_t count = 0;
    auto hit = [&](float height, const float normal[3], std::uint8_t zone) {
        std::string h;
        for (int k = 0; k < 3; ++k) put_f32(h, normal[k]);
        put_f32(h, x);
        put_f32(h, height);
        put_f32(h, z);
        h.push_back(1);
        h.push_back(static_cast<char>(zone));
        h.push_back(static_cast<char>(255));
        h.push_back(static_cast<char>(255));
        // Padding to exactly kHitBytes makes the replace below swap equal lengths, so the record
        // keeps its size and later hits their offsets.
        h.resize(kHitBytes, '\0');
        record.replace(8 + kHitBytes * count, kHitBytes, h);
        ++count;
    };
    float normal[3];
    const float g = field_height(ground, x, z, normal);
    hit(g, normal, 0);
    if (ground == Ground::water) {
        const float up[3] = {0.0f, 1.0f, 0.0f};
        hit(1.0f, up, 1);  // the water surface, zone 1
    }
    record[0] = static_cast<char>(count);
    return record;
}

// Fills the contact from the first hit, the ground. The result is true only if there is a second
// hit, so false does not mean that no ground was found; on flat ground the contact is filled and
// the result is still false.
bool read_hit(const std::string& record, Ground, korv3::GroundContact* contact) {
    const auto count = static_cast<std::uint8_t>(record[0]);
    if (count == 0) return false;
    float values[6];
    std::memcpy(values, record.data() + 8, sizeof values);
    std::memcpy(contact->normal, values, 3 * sizeof(float));
    std::memcpy(contact->point, values + 3, 3 * sizeof(float));
    return count > 1;
}

// Goes through the packed record instead of asking field_height directly, so the layout is
// exercised too. The record always has a ground hit, so c is always filled, and the caller may
// pass null if only the height is wanted.
float FieldProbe::height_at(std::int32_t side, float, korv3::GroundContact* contact) {
    const std::string record = point_record(ground, at[side][0], at[side][1]);
    korv3::GroundContact c;
    read_hit(record, ground, &c);
    if (contact != nullptr) *contact = c;
    return c.point[1];
}

bool FieldProbe::water_at(std::int32_t side, float, float* level) {
    const std::string record = point_record(ground, at[side][0], at[side][1]);
    // Without a second hit there is no water, and the caller's level is left untouched.
    if (static_cast<std::uint8_t>(record[0]) < 2) return false;
    float water;
    // The height sits 16 bytes into a hit, after three normal floats and x. Skipping the 8 leading
    // bytes and the ground hit leads to the water surface, which is at 1.
    std::memcpy(&water, record.data() + 8 + kHitBytes + 16, sizeof water);
    *level = water;
    return true;
}

// ---- Recording hooks.

namespace {
// Copies the argument values out, so a recorded call stays readable after the call has returned. A
// null name is kept as an empty string.
Call call_of(const char* name, qgame::UnportedArgs args) {
    Call c{name != nullptr ? name : "", {}};
    for (std::size_t i = 0; i < args.size(); ++i) c.values.push_back(args[i].value);
    return c;
}
}  // namespace

std::int64_t RecordingData::unported(const char* name, qgame::UnportedArgs args) {
    calls.push_back(call_of(name, args));
    return 0;
}

// Notes the name and finds nothing, so every effect looked up through this hook comes back as
// null.
void* RecordingData::effect_by_name(const char* name) {
    effects.emplace_back(name);
    return nullptr;
}

void* RecordingData::effect_play_at(void* effect, qcls::Node* node, const float*) {
    // Pointers are recorded as 1 or 0, for present or null, so that tests can compare calls
    // without knowing addresses.
    calls.push_back(Call{"qeff.anim_play_at", {effect != nullptr ? 1u : 0u, node != nullptr ? 1u : 0u}});
    return nullptr;
}

void* RecordingData::effect_play(void* effect, const float* position, const float* rotation) {
    calls.push_back(Call{"qeff.anim_play", {effect != nullptr ? 1u : 0u}});
    Play play{effect, {}, {}};
    // A null position or rotation leaves its vector empty, which a test can tell apart from three
    // zeros that were really passed.
    if (position != nullptr) play.position.assign(position, position + 3);
    if (rotation != nullptr) play.rotation.assign(rotation, rotation + 3);
    plays.push_back(std::move(play));
    return played;
}

void RecordingData::report_error(std::uint32_t kind, const char*, std::int32_t line, const char* message) {
    // Gives texts such as "512 795 ..." with kind, line and message. The second argument is left
    // out of the text.
    errors.push_back(std::to_string(kind) + " " + std::to_string(line) + " " + message);
}

std::int64_t RecordingBuild::unported(const char* name, qgame::UnportedArgs args) {
    calls.push_back(call_of(name, args));
    return 0;
}

std::string dfn_text() {
    return "version 2\n"
           "skins (MSG_SKIN_A (anvil_skin (anvil_eye anvil_eye_alt) 7) MSG_SKIN_VARIANTD (_d) damage (1 2 "
           "dmg_a dmg_b "
           "dmg_c))\n"
           "animations (motion (walk (trans (0.2 0.6))))\n"
           "configurations (first (engine (rating 200)) second (engine (rating 300)))\n";
}

// Makes a looping motion of frames + 1 keys in which the feet swing and the hip moves by step. The
// shift moves the right foot alone, which changes its phase against the left. Frames must be at
// least 1, as it is the divisor of both remainders, and shift must not be negative.
std::string motion(float step, int shift, std::uint32_t frames) {
    using kv3test::moving;
    std::vector<kv3test::MotionObject> objects = {moving("hip", frames, 0, 0, 0, 0, 0, step)};
    kv3test::MotionObject lfoot{"lfoot", {}, {}};
    kv3test::MotionObject rfoot{"rfoot", {}, {}};
    for (std::uint32_t i = 0; i <= frames; ++i) {
        // The remainder makes the last key equal to the first, so the loop closes without a jump.
        // With 20 frames and a shift of 2, r is 2 at key 0 and 1 at key 19.
        const float k = static_cast<float>(i % frames);
        const float r = static_cast<float>((i + static_cast<std::uint32_t>(shift)) % frames);
        // The left foot's z is least at frame 2 and the right foot's where r is 5, which a shift
        // of 2 brings forward from frame 5 to frame 3.
        lfoot.positions.insert(lfoot.positions.end(), {-1.0f, 0.0f, std::fabs(k - 2.0f)});
        lfoot.rotations.insert(lfoot.rotations.end(), {1, 0, 0, 0});
        rfoot.positions.insert(rfoot.positions.end(), {1.0f, 0.5f * r, std::fabs(r - 5.0f)});
        rfoot.rotations.insert(rfoot.rotations.end(), {1, 0, 0, 0});
    }
    objects.push_back(lfoot);
    objects.push_back(rfoot);
    objects.push_back(moving("torso", frames, 0, 5, 0, 0, 0, 0));
    objects.push_back(moving("lcalf", frames, -1, 1, 0, 0, 0, 0));
    objects.push_back(moving("rcalf", frames, 1, 1, 0, 0, 0, 0));
    objects.push_back(moving("lthigh", frames, -1, 2, 0, 0, 0, 0));
    objects.push_back(moving("rthigh", frames, 1, 2, 0, 0, 0, 0));
    return kv3test::motion_bytes(1.0f, frames, objects);
}

// ---- The body.

std::vector<korv3::MechPart*>& attached() {
    // One list for the whole process, which the callback in build_body can reach without a
    // capture. It outlives each test, so TearDown empties it.
    static std::vector<korv3::MechPart*> parts;
    return parts;
}

bool build_body(korv3::VehicleRecord& v) {
    using korv3::PartDescription;
    // Has to be in place before the attach calls at the end, as it is what enters each part into
    // the vehicle's hit test list and the shared list.
    korv3::part_node_calls().on_attach = [](korv3::VehicleRecord* vehicle, korv3::MechPart* part) {
        vehicle->hit_test.push_back(part);
        attached().push_back(part);
    };
    v.ground = new FieldProbe;
    v.hip = korv3::make_hip(&v, PartDescription{nullptr, 15});
    v.torso = korv3::make_torso(&v, PartDescription{nullptr, 1});
    v.head = korv3::make_head(&v, PartDescription{nullptr, 6});
    // Each part has a number of its own, and the arm or leg at index 1 takes numbers one above
    // those at index 0: 2 and 9 against 3 and 10.
    v.arms[0] = korv3::make_arm(&v, PartDescription{nullptr, 2}, PartDescription{nullptr, 9});
    v.arms[1] = korv3::make_arm(&v, PartDescription{nullptr, 3}, PartDescription{nullptr, 10});
    v.legs[0] = korv3::make_leg(&v, PartDescription{nullptr, 4}, PartDescription{nullptr, 11},
                                PartDescription{nullptr, 13});
    v.legs[1] = korv3::make_leg(&v, PartDescription{nullptr, 5}, PartDescription{nullptr, 12},
                                PartDescription{nullptr, 14});
    // The parts are attached in a different order from the one they were made in, and the callback
    // stores them in this order, torso first and head last.
    for (korv3::MechPart* p : std::initializer_list<korv3::MechPart*>{v.torso, v.hip, v.arms[0], v.arms[1],
                                                                      v.legs[0], v.legs[1], v.head})
        p->attach();
    return true;
}

// ---- The world.

namespace {
qrdr::Node* parse(const std::string& text) {
    // The stream reads the string's own buffer, so the text has to live until the parse is done.
    // It is opened for reading only, which is why the const may be cast away.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}
}  // namespace

// Replaces the whole archive, so a test can call it again after SetUp. Names in left_out are given
// without the chassis key: "step" leaves out the entry made of the key and "_step". The key must
// be set by then.
void World::write_motions(const std::vector<std::string>& left_out) {
    korv3::motions_close();
    std::vector<std::pair<std::string, std::string>> entries;
    const std::pair<const char*, float> kMotions[] = {{"stand", 0.0f}, {"step", 0.1f}, {"walk", 1.0f},
                                                      {"trot", 2.0f},  {"run", 3.0f},  {"limp", 0.5f}};
    for (const auto& [name, step] : kMotions) {
        const std::string n = key + "_" + name;
        if (std::find(left_out.begin(), left_out.end(), name) == left_out.end())
            entries.emplace_back(n, motion(step, std::string(name) == "step" ? step_shift : 0, motion_frames));
    }
    // The falls and collapses are written with a hip step of 0 and no shift, so they differ from
    // one another only by name.
    for (const char* fall :
         {"fallf", "fallb", "landf", "landb", "getupf", "getupb", "collapsel", "collapser"}) {
        if (std::find(left_out.begin(), left_out.end(), fall) == left_out.end())
            entries.emplace_back(key + "_" + fall, motion(0.0f, 0, motion_frames));
    }
    ASSERT_TRUE(kv3test::write_archive((dir / "qbd" / "motion.qbd").string(), entries));
}

std::string& World::dfn() {
    // Static, because the entry hook set in SetUp has no capture and must reach the text through
    // this function. SetUp fills it afresh for each test.
    static std::string text;
    return text;
}

void World::SetUp() {
    dfn() = dfn_text();
    korv3::switches() = korv3::Switches{};
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    key = korv3::mech_key(0);
    qcls::scene_reset();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    qimg::texture_slots() = qimg::TextureTable{};
    korv3::mechlib_printed().clear();
    // Swallows the errors that reach this handler, so they are not printed among the test results.
    qerr::set_handler([](std::uint32_t, const char*, std::int32_t, const char*) {});
    korv3::set_mount_list({});
    korv3::set_write_folder(dir.path().string());
    korv3::install_game_paths();
    std::filesystem::create_directories(dir / "qbd");
    // The same name serves as the library entry and as the name of the root node inside it.
    const std::string root = "mech_" + std::string(korv3::mech_model_key(0)) + ".flt";
    write_library((dir / "qbd" / "mechlib.qbd").string(), materials_bytes({{"anvil_skin"}}),
                  {{root, tree_bytes(mech_tree(root))}});
    write_motions({});
    // Declared and assigned separately, since a static initialiser would run for the first test
    // only and later tests would keep its key.
    static std::string s_key;
    s_key = key;
    qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
        // Answers for the definition of chassis 0 alone and parses the text as it stands at that
        // moment. Any other entry stays missing.
        if (std::string(entry) == "dfn_" + s_key + ".qrd") return parse(World::dfn());
        return nullptr;
    });
    korv3::set_mech_data_hooks(&data_hooks);
    korv3::set_mech_build_hooks(&build_hooks);
    // Comes after the library file has been written and the paths to it installed, as it is the
    // step that opens it.
    ASSERT_TRUE(korv3::mechlib_open());
}

// Runs even if a test stopped at a fatal assertion, so records that were never released are freed
// here. They go first, while the library, the motions and the hooks are still in place.
void World::TearDown() {
    korv3::mech_data_free_all();
    korv3::mechlib_close();
    korv3::motions_close();
    // The hooks are members of the fixture, so these pointers must be gone before the fixture is
    // destroyed.
    korv3::set_mech_data_hooks(nullptr);
    korv3::set_mech_build_hooks(nullptr);
    korv3::set_mech_body_build(nullptr);
    // Takes out the callback that build_body installed, so that parts attached in a later test are
    // not entered by it.
    korv3::part_node_calls() = korv3::PartNodeCalls{};
    korv3::part_release_calls() = korv3::PartReleaseCalls{};
    korv3::detail_callbacks() = korv3::DetailCallbacks{};
    korv3::aim_callbacks() = korv3::AimCallbacks{};
    attached().clear();
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    qrdr::set_entry_missing_hook(nullptr);
    qerr::set_handler(nullptr);
    korv3::set_mount_list({});
    korv3::set_stock_tables(nullptr);
    korv3::reset_switches();
}

}  // namespace mechtest
