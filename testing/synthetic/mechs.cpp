// The synthetic game's mechs: the 19 stock chassis of testing/synthetic/mechs.h
// (the player's "brul", the AI's "vexa" and 17 small ones made from one body
// plan), each with
//   - its definition dfn_<key>.qrd in the reader's archive (limits, firepoints,
//     motion bands, stock loadouts whose equipment carries tech words and
//     whose mass fits its tonnage);
//   - its models in the mech library qbd/mechlib.qbd: mech_<key>.flt (boxes
//     on the body-part nodes the mech build looks for), the simple model
//     mech_<key>_1.flt and the cockpit mech_<key>_hud.flt, over one material
//     list;
//   - its motions <key>_<gait> and falls <key>_<fall> in qbd/motion.qbd
//     (with the field base's "mobilehq");
// brul's and vexa's textures in qbd/rmechtex.qbd (a hull and a trim texture,
// which the small chassis share); the weapons table weapons.qrd naming the
// weapons the loadouts carry, out of their numbers' order, each with the
// message of its number's text; the names of the mechs, weapons and
// equipment in the message library, and one pilot in pilots/. The game
// numbers them all from these files, as it does a player's install.

#include "testing/synthetic/mechs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qeffect/tests/anim_writer.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"
#include "testing/world_writer.h"

namespace kv3test::synthetic {

namespace {

// A list reference word that tells the library reader that a list follows
// (what the data tool writes for one it has no address of).
constexpr std::uint32_t kListFollows = 0xDEFA0175u;
constexpr float kPi = 3.14159265358979f;

// ---- Textures.

struct Colour {
    int r, g, b;
};

// A hull: the colour in plates with darker seams, a rivet at each plate's
// corner and a little grain.
std::string hull_texture(int size, Colour c, Rng& rng) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(size * size));
    const int plate = size / 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int px = x % plate, py = y % plate;
            int k = 100 + static_cast<int>(rng.below(13)) - 6;
            if (px == 0 || py == 0)
                k = 55;
            else if ((px == 2 || px == plate - 3) && (py == 2 || py == plate - 3))
                k = 130;
            else if (py < plate / 3)
                k += 6;
            pixels.push_back(rgb565(c.r * k / 100, c.g * k / 100, c.b * k / 100));
        }
    }
    return picture16(size, size, pixels);
}

// A trim: diagonal stripes of the colour and a dark one.
std::string trim_texture(int size, Colour c, Rng& rng) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(size * size));
    const int band = std::max(4, size / 8);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool light = ((x + y) / band) % 2 == 0;
            const int grain = static_cast<int>(rng.below(9)) - 4;
            if (light)
                pixels.push_back(rgb565(c.r + grain, c.g + grain, c.b + grain));
            else
                pixels.push_back(rgb565(38 + grain, 36 + grain, 34 + grain));
        }
    }
    return picture16(size, size, pixels);
}

// A wreck's fire or smoke: tongues of the light colour rising through the
// dark one, brightest at the bottom, with a little grain.
std::string fire_texture(int size, Colour dark, Colour light, Rng& rng) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(size * size));
    const int tongue = std::max(4, size / 6);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // y grows downward in the picture: its bottom rows are the flame's foot.
            const float up = 1.0f - static_cast<float>(y) / static_cast<float>(size);
            const float wave = 0.5f + 0.5f * std::sin(6.2831853f * static_cast<float>(x % tongue) / tongue);
            float k = std::clamp(1.0f - up * (1.2f - 0.6f * wave), 0.0f, 1.0f);
            k = std::clamp(k + (static_cast<float>(rng.below(21)) - 10.0f) / 100.0f, 0.0f, 1.0f);
            const auto mix = [k](int a, int b) { return static_cast<int>(static_cast<float>(a) + (b - a) * k); };
            pixels.push_back(rgb565(mix(dark.r, light.r), mix(dark.g, light.g), mix(dark.b, light.b)));
        }
    }
    return picture16(size, size, pixels);
}

// Each chassis's two colours, a little off by the seed.
struct MechColours {
    Colour hull;
    Colour trim;
};

MechColours colours_for(Rng& rng, Colour hull, Colour trim) {
    auto nudge = [&](Colour c) {
        return Colour{c.r + static_cast<int>(rng.below(21)) - 10, c.g + static_cast<int>(rng.below(21)) - 10,
                      c.b + static_cast<int>(rng.below(21)) - 10};
    };
    return {nudge(hull), nudge(trim)};
}

// ---- Model trees.

struct Vec {
    float x = 0, y = 0, z = 0;
};

struct Box {
    Vec lo, hi;
};

// The library's material list: the two textures of each chassis, the feet's
// shadow and the cockpit glass.
enum Material : std::uint32_t {
    kBrulHull,
    kBrulTrim,
    kVexaHull,
    kVexaTrim,
    kShadow,
    kGlass,
    kFire,   // a wreck's flames, orange
    kFlame,  // and their yellow core
    kSmoke,  // its smoke, dark and half see-through
    kMaterialCount
};

struct Piece {
    std::string name;
    Vec at;
    bool has_box = false;
    Box box;
    std::uint32_t material = 0;
    bool flat = false;  // one upward quad at the box's bottom (a foot's shadow)
    bool hidden = false;  // inactive and never hit, until an effect lights it (a wreck's fire)
    std::vector<Piece> children;
};

Piece node(const std::string& name, Vec at) {
    Piece p;
    p.name = name;
    p.at = at;
    return p;
}

Piece boxed(const std::string& name, Vec at, Box box, std::uint32_t material) {
    Piece p = node(name, at);
    p.has_box = true;
    p.box = box;
    p.material = material;
    return p;
}

struct Mesh {
    std::vector<float> points;
    std::vector<float> normals;
    struct Quad {
        std::uint32_t vertices[4];
        std::uint32_t normal;
        float uv[8];
        std::uint32_t material;
    };
    std::vector<Quad> quads;
};

Vec add(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec scale(Vec a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}

// One face of `steps` x `steps` quads from `origin` along u and v, whose cross
// product is the outward normal (the winding the game's models have).
void face(Mesh& m, Vec origin, Vec u, Vec v, Vec normal, std::uint32_t material, int steps) {
    const auto normal_index = static_cast<std::uint32_t>(m.normals.size() / 3);
    m.normals.insert(m.normals.end(), {normal.x, normal.y, normal.z});
    const auto first = static_cast<std::uint32_t>(m.points.size() / 3);
    const float ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const float vl = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    constexpr float kTile = 2.0f;  // metres one texture covers
    for (int j = 0; j <= steps; ++j) {
        for (int i = 0; i <= steps; ++i) {
            const Vec p = add(origin, add(scale(u, static_cast<float>(i) / static_cast<float>(steps)),
                                          scale(v, static_cast<float>(j) / static_cast<float>(steps))));
            m.points.insert(m.points.end(), {p.x, p.y, p.z});
        }
    }
    const auto row = static_cast<std::uint32_t>(steps + 1);
    for (int j = 0; j < steps; ++j) {
        for (int i = 0; i < steps; ++i) {
            Mesh::Quad q{};
            const std::uint32_t a =
                first + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
            q.vertices[0] = a;
            q.vertices[1] = a + 1;
            q.vertices[2] = a + 1 + row;
            q.vertices[3] = a + row;
            q.normal = normal_index;
            const float u0 = ul / kTile * static_cast<float>(i) / static_cast<float>(steps);
            const float u1 = ul / kTile * static_cast<float>(i + 1) / static_cast<float>(steps);
            const float v0 = vl / kTile * static_cast<float>(j) / static_cast<float>(steps);
            const float v1 = vl / kTile * static_cast<float>(j + 1) / static_cast<float>(steps);
            const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
            std::memcpy(q.uv, uv, sizeof uv);
            q.material = material;
            m.quads.push_back(q);
        }
    }
}

Mesh box_mesh(const Piece& p, int steps) {
    Mesh m;
    const Vec lo = p.box.lo, hi = p.box.hi;
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    if (p.flat) {
        face(m, {lo.x, lo.y, lo.z}, {0, 0, dz}, {dx, 0, 0}, {0, 1, 0}, p.material, 1);
        return m;
    }
    face(m, {lo.x, hi.y, lo.z}, {0, 0, dz}, {dx, 0, 0}, {0, 1, 0}, p.material, steps);   // top
    face(m, {lo.x, lo.y, lo.z}, {dx, 0, 0}, {0, 0, dz}, {0, -1, 0}, p.material, steps);  // bottom
    face(m, {hi.x, lo.y, lo.z}, {0, dy, 0}, {0, 0, dz}, {1, 0, 0}, p.material, steps);   // right
    face(m, {lo.x, lo.y, lo.z}, {0, 0, dz}, {0, dy, 0}, {-1, 0, 0}, p.material, steps);  // left
    face(m, {lo.x, lo.y, hi.z}, {dx, 0, 0}, {0, dy, 0}, {0, 0, 1}, p.material, steps);   // front
    face(m, {lo.x, lo.y, lo.z}, {0, dy, 0}, {dx, 0, 0}, {0, 0, -1}, p.material, steps);  // back
    return m;
}

// The model's 92-byte header and its lists: points, normals, the 36-byte
// polygon records, then each polygon's vertex and normal indices and its
// texture coordinates.
std::string model_bytes(const Mesh& m, Box bounds, std::uint32_t lighting = 0x1) {
    Record head(92);
    const auto vertex_count = static_cast<std::uint32_t>(m.points.size() / 3);
    const auto normal_count = static_cast<std::uint32_t>(m.normals.size() / 3);
    const auto polygon_count = static_cast<std::uint32_t>(m.quads.size());
    head.u32(8, lighting);
    head.u32(16, polygon_count);
    head.u32(20, vertex_count);
    head.u32(24, normal_count);
    head.u32(52, kListFollows);  // polygons
    head.u32(56, kListFollows);  // vertices
    head.u32(60, kListFollows);  // normals
    const Vec mid = {(bounds.lo.x + bounds.hi.x) * 0.5f, (bounds.lo.y + bounds.hi.y) * 0.5f,
                     (bounds.lo.z + bounds.hi.z) * 0.5f};
    const Vec half = {(bounds.hi.x - bounds.lo.x) * 0.5f, (bounds.hi.y - bounds.lo.y) * 0.5f,
                      (bounds.hi.z - bounds.lo.z) * 0.5f};
    head.f32(72, mid.x);
    head.f32(76, mid.y);
    head.f32(80, mid.z);
    head.f32(84, std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z));
    std::string out = std::move(head.bytes);
    for (const float f : m.points) put_f32(out, f);
    for (const float f : m.normals) put_f32(out, f);
    for (const Mesh::Quad& q : m.quads) {
        put_u32(out, 4u | 0x200u);  // four vertices with normals
        put_u32(out, 0);            // priority
        put_u32(out, kListFollows);
        put_u32(out, kListFollows);  // normal indices follow
        put_u32(out, kListFollows);  // texture coordinates follow
        put_u32(out, 0);             // no vertex colours
        put_u32(out, 0);
        put_u32(out, q.material);
        put_u32(out, 0xFFFFFF00u);  // no zones
    }
    for (const Mesh::Quad& q : m.quads) {
        for (const std::uint32_t v : q.vertices) put_u32(out, v);
        for (int k = 0; k < 4; ++k) put_u32(out, q.normal);
        for (const float f : q.uv) put_f32(out, f);
    }
    return out;
}

// One node: its 208-byte record, its 144 bytes of Object3d data (no rotation,
// unit scale, the translation in the local matrix), its model, its children.
void piece_bytes(std::string& out, const Piece& p, bool root, int steps) {
    Record record(208);
    record.text(0, p.name.substr(0, 35));
    // Active, in one tree (the matrix chain of a world node reaches it) and,
    // but for a foot's shadow, hit by the world's intersection queries (shots).
    record.u32(36, p.hidden ? 0x80000u : p.flat ? 0x80004u : 0x80014u);
    record.u32(52, 5);    // an Object3d
    record.u32(60, p.has_box ? 1u : 0u);
    record.u32(68, 1);
    record.u32(76, 0xFFFFFFFFu);  // in no area cell
    record.u32(80, 0xFFFFFFFFu);
    record.u32(84, root ? 0u : 1u);
    record.u32(92, static_cast<std::uint32_t>(p.children.size()));
    if (p.has_box) {
        const float b[6] = {p.box.lo.x, p.box.lo.y, p.box.lo.z, p.box.hi.x, p.box.hi.y, p.box.hi.z};
        for (int k = 0; k < 6; ++k) record.f32(140 + 4 * static_cast<std::size_t>(k), b[k]);
    }
    out += record.bytes;
    put_u32(out, 0x20);                              // the cached matrix is to be made
    for (int k = 0; k < 5; ++k) put_f32(out, 0.0f);  // alpha, fog point, fog amount
    for (int k = 0; k < 3; ++k) put_f32(out, 0.0f);  // rotation
    for (int k = 0; k < 3; ++k) put_f32(out, 1.0f);  // scale
    for (const float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) put_f32(out, f);
    put_f32(out, p.at.x);
    put_f32(out, p.at.y);
    put_f32(out, p.at.z);
    out.append(48, '\0');
    if (p.has_box) {
        Box bounds = p.box;
        if (p.flat) bounds.hi.y = bounds.lo.y;
        // A wreck's fire glows whatever the light: its model is not lit.
        out += model_bytes(box_mesh(p, steps), bounds, p.hidden ? 0x0 : 0x1);
    }
    for (const Piece& c : p.children) piece_bytes(out, c, false, steps);
}

std::string tree_bytes(const Piece& root, int steps) {
    std::string out;
    piece_bytes(out, root, true, steps);
    return out;
}

// The body plan of a chassis, in metres.
struct BodyPlan {
    float hip_height;  // above the soles
    float hip_width;   // between the thighs
    Box pelvis;
    Box torso;       // from the torso node
    Box side_torso;  // each side torso, from its node
    float side_torso_x;
    Box head;
    float head_up;
    Box arm;  // from the shoulder down
    float shoulder_x, shoulder_up;
    Box hand;
    float thigh_length, calf_length;
    float thigh_half, calf_half;
    Box foot;  // from the ankle
    std::uint32_t hull, trim;
};

Box mirror_x(Box b) {
    return {{-b.hi.x, b.lo.y, b.lo.z}, {-b.lo.x, b.hi.y, b.hi.z}};
}

// The fire of a mech's wreck: where each flame and smoke of kBurnNodes
// burns, in the hip's frame of the model (its front at -z), and how big:
// flames out of the torso's top and the pelvis's front, smoke over them.
// In the model each is a small cube at the hip, out of sight and never
// hit, which the wreck effect moves to its place and swells to its size:
// kept small and inside the pelvis, it changes nothing of a live mech (its
// bounds, and with them its height and the shots that meet it, stay).
struct Burn {
    Vec at;
    float half, high;
    std::uint32_t material;
};
constexpr float kBurnCube = 0.2f;

std::vector<Burn> burn_plan(const BodyPlan& b) {
    const float w = b.torso.hi.x - b.torso.lo.x, th = b.torso.hi.y, base = b.pelvis.hi.y;
    // The flames stand as tall as the torso is wide and more, so that a
    // wreck is seen to burn from as far as the fights go (60 to 100 m).
    return {{{0, base + 0.6f * th, 0}, 0.45f * w, 1.2f * w, kFire},
            {{0.15f * w, base + 0.85f * th, -0.1f * w}, 0.3f * w, 0.8f * w, kFlame},
            {{-0.2f * w, -0.3f, -(b.pelvis.hi.z + 0.1f)}, 0.35f * w, 0.8f * w, kFire},
            {{-0.15f * w, base + 1.2f * th, 0.1f * w}, 0.3f * w, 0.6f * w, kSmoke},
            {{0.2f * w, base + 1.7f * th, -0.1f * w}, 0.38f * w, 0.75f * w, kSmoke}};
}

// The game's mechs face -z (the way they walk; their left is -x), and so do
// their cockpits. The plans below are written with the front towards +z; the
// tree is mirrored in z before it is written. The meshes are built from the
// mirrored boxes, so their faces keep facing out. (The motions keep their
// keys as written: mirrored too, the walked mech passed through the base's
// wall and the AI's mech no longer closed in.)
void face_forward(Piece& p) {
    p.at.z = -p.at.z;
    if (p.has_box) p.box = {{p.box.lo.x, p.box.lo.y, -p.box.hi.z}, {p.box.hi.x, p.box.hi.y, -p.box.lo.z}};
    for (Piece& c : p.children) face_forward(c);
}

// The mech's model: the node names are those the mech build and the motions
// look for (hip, torso, head, ltorso/rtorso, larm/lhand, lthigh/lcalf/lfoot
// with ltoe01-02 and lshadow, and the right side's), the firepoints the
// definition names, centroid and target, and the cockpit camera's node
// "cockpit" in the head. The simple model has the same
// body without firepoints, toes and shadows.
Piece mech_model(const std::string& root_name, const BodyPlan& b, bool simple) {
    Piece root = node(root_name, {0, 0, 0});
    if (!simple) {
        root.children.push_back(node("centroid", {0, 0, 0}));
        root.children.push_back(node("target", {0, 0, 0}));
    }
    Piece hip = boxed("hip", {0, b.hip_height, 0}, b.pelvis, b.trim);
    Piece torso = node("torso", {0, b.pelvis.hi.y, 0});
    torso.children.push_back(boxed("torso_polys", {0, 0, 0}, b.torso, b.hull));
    Piece head = boxed("head", {0, b.head_up, 0.2f}, b.head, b.trim);
    if (!simple) head.children.push_back(node("fp_head", {0, b.head.hi.y * 0.5f, b.head.hi.z + 0.1f}));
    // Where the cockpit camera sits: the pilot's eyes in the head.
    if (!simple) head.children.push_back(node("cockpit", {0, b.head.hi.y * 0.6f, b.head.hi.z * 0.5f}));
    torso.children.push_back(head);
    for (const char side : {'l', 'r'}) {
        const float sx = side == 'l' ? -1.0f : 1.0f;
        const std::string s(1, side);
        Piece st = boxed(s + "torso", {sx * b.side_torso_x, b.torso.hi.y * 0.45f, 0},
                         side == 'l' ? b.side_torso : mirror_x(b.side_torso), b.hull);
        if (!simple)
            st.children.push_back(
                node("fp_" + s + "torso", {0, b.side_torso.hi.y * 0.6f, b.side_torso.hi.z + 0.1f}));
        torso.children.push_back(st);
        Piece arm = boxed(s + "arm", {sx * b.shoulder_x, b.shoulder_up, 0}, b.arm, b.hull);
        Piece hand = boxed(s + "hand", {0, b.arm.lo.y, 0}, b.hand, b.trim);
        if (!simple)
            hand.children.push_back(node("fp_" + s + "arm", {0, b.hand.lo.y * 0.5f, b.hand.hi.z + 0.1f}));
        arm.children.push_back(hand);
        torso.children.push_back(arm);
    }
    hip.children.push_back(torso);
    // The wreck's fire, out of sight (burn_plan).
    if (!simple) {
        const std::vector<Burn> burns = burn_plan(b);
        for (std::size_t i = 0; i < burns.size(); ++i) {
            const float h = kBurnCube * 0.5f;
            Piece fire = boxed(kBurnNodes[i], {0, 0, 0}, {{-h, 0, -h}, {h, kBurnCube, h}}, burns[i].material);
            fire.hidden = true;
            hip.children.push_back(fire);
        }
    }
    for (const char side : {'l', 'r'}) {
        const float sx = side == 'l' ? -1.0f : 1.0f;
        const std::string s(1, side);
        Piece thigh = boxed(
            s + "thigh", {sx * b.hip_width * 0.5f, 0, 0},
            {{-b.thigh_half, -b.thigh_length, -b.thigh_half}, {b.thigh_half, 0.3f, b.thigh_half}}, b.hull);
        Piece calf =
            boxed(s + "calf", {0, -b.thigh_length, 0},
                  {{-b.calf_half, -b.calf_length, -b.calf_half}, {b.calf_half, 0, b.calf_half}}, b.trim);
        Piece foot = boxed(s + "foot", {0, -b.calf_length, 0}, b.foot, b.trim);
        if (!simple) {
            const float toe_z = b.foot.hi.z;
            const float w = (b.foot.hi.x - b.foot.lo.x) * 0.25f;
            const Box toe = {{-w * 0.8f, 0, 0}, {w * 0.8f, 0.35f, 0.6f}};
            foot.children.push_back(boxed(s + "toe01", {-w, b.foot.lo.y, toe_z}, toe, b.trim));
            foot.children.push_back(boxed(s + "toe02", {w, b.foot.lo.y, toe_z}, toe, b.trim));
            Piece shadow = boxed(
                s + "shadow", {0, b.foot.lo.y, 0},
                {{b.foot.lo.x * 1.3f, 0, b.foot.lo.z * 1.3f}, {b.foot.hi.x * 1.3f, 0.0f, b.foot.hi.z * 1.3f}},
                kShadow);
            shadow.flat = true;
            foot.children.push_back(shadow);
        }
        calf.children.push_back(foot);
        thigh.children.push_back(calf);
        hip.children.push_back(thigh);
    }
    root.children.push_back(hip);
    face_forward(root);
    return root;
}

// The cockpit: a frame of struts round a pane of glass, and the cycle
// scripts' nodes cpit_ania .. cpit_anic.
Piece hud_model(const std::string& root_name, std::uint32_t trim) {
    Piece root = node(root_name, {0, 0, 0});
    root.children.push_back(
        boxed("hud_sill", {0, -0.9f, 1.2f}, {{-1.4f, -0.15f, -0.3f}, {1.4f, 0.15f, 0.3f}}, trim));
    root.children.push_back(
        boxed("hud_brow", {0, 0.9f, 1.2f}, {{-1.4f, -0.1f, -0.3f}, {1.4f, 0.1f, 0.3f}}, trim));
    root.children.push_back(
        boxed("hud_lpost", {-1.3f, 0, 1.2f}, {{-0.1f, -0.9f, -0.1f}, {0.1f, 0.9f, 0.1f}}, trim));
    root.children.push_back(
        boxed("hud_rpost", {1.3f, 0, 1.2f}, {{-0.1f, -0.9f, -0.1f}, {0.1f, 0.9f, 0.1f}}, trim));
    root.children.push_back(
        boxed("hud_glass", {0, 0, 1.3f}, {{-1.2f, -0.8f, 0}, {1.2f, 0.8f, 0.02f}}, kGlass));
    // The nodes the launch runs the cockpit's cycle scripts on.
    for (const char* cycle : {"cpit_ania", "cpit_anib", "cpit_anic"})
        root.children.push_back(node(cycle, {0, 0, 1.0f}));
    face_forward(root);
    return root;
}

BodyPlan brul_plan() {
    BodyPlan b{};
    b.hip_height = 6.6f;
    b.hip_width = 2.4f;
    b.pelvis = {{-1.4f, -0.6f, -0.8f}, {1.4f, 0.6f, 0.8f}};
    b.torso = {{-1.6f, 0, -1.2f}, {1.6f, 2.6f, 1.3f}};
    b.side_torso = {{-0.6f, -1.0f, -1.0f}, {0.6f, 1.2f, 1.1f}};
    b.side_torso_x = 2.1f;
    b.head = {{-0.7f, 0, -0.6f}, {0.7f, 0.9f, 0.8f}};
    b.head_up = 2.6f;
    b.arm = {{-0.45f, -2.2f, -0.45f}, {0.45f, 0.3f, 0.45f}};
    b.shoulder_x = 3.1f;
    b.shoulder_up = 1.8f;
    b.hand = {{-0.5f, -0.9f, -0.4f}, {0.5f, 0, 1.2f}};
    b.thigh_length = 3.0f;
    b.calf_length = 3.0f;
    b.thigh_half = 0.55f;
    b.calf_half = 0.5f;
    b.foot = {{-0.7f, -0.6f, -0.9f}, {0.7f, 0.2f, 1.3f}};
    b.hull = kBrulHull;
    b.trim = kBrulTrim;
    return b;
}

BodyPlan vexa_plan() {
    BodyPlan b{};
    b.hip_height = 7.4f;
    b.hip_width = 2.0f;
    b.pelvis = {{-1.1f, -0.5f, -0.9f}, {1.1f, 0.5f, 0.7f}};
    b.torso = {{-1.2f, 0, -1.6f}, {1.2f, 1.8f, 1.0f}};
    b.side_torso = {{-0.5f, -0.6f, -1.2f}, {0.5f, 0.8f, 0.8f}};
    b.side_torso_x = 1.6f;
    b.head = {{-0.5f, 0, -0.4f}, {0.5f, 0.6f, 0.9f}};
    b.head_up = 1.8f;
    b.arm = {{-0.3f, -1.6f, -0.3f}, {0.3f, 0.2f, 0.3f}};
    b.shoulder_x = 2.3f;
    b.shoulder_up = 1.1f;
    b.hand = {{-0.35f, -0.6f, -0.3f}, {0.35f, 0, 1.4f}};
    b.thigh_length = 3.6f;
    b.calf_length = 3.3f;
    b.thigh_half = 0.4f;
    b.calf_half = 0.35f;
    b.foot = {{-0.55f, -0.5f, -0.8f}, {0.55f, 0.15f, 1.2f}};
    b.hull = kVexaHull;
    b.trim = kVexaTrim;
    return b;
}

// The "materials" entry: a count, then 40-byte records (alpha, flags 0x11
// textured or 0x10 coloured, the 16-bit colour, three colour floats, the
// texture word, its index, three floats, the soil word), each textured one
// followed by its texture's name.
std::string materials_bytes() {
    std::string out;
    put_u32(out, kMaterialCount);
    auto textured = [&](const char* name, int alpha = 255) {
        out += static_cast<char>(alpha);
        out += static_cast<char>(0x11);
        out += static_cast<char>(0xFF);
        out += static_cast<char>(0x7F);
        for (int k = 0; k < 3; ++k) put_f32(out, 255.0f);
        put_u32(out, 1);  // a texture follows
        put_u32(out, 0);
        put_f32(out, 0.5f);
        put_f32(out, 0.5f);
        put_u32(out, 0);
        put_u32(out, 0);
        put_u32(out, static_cast<std::uint32_t>(std::strlen(name)));
        out += name;
    };
    auto coloured = [&](int alpha, float r, float g, float b) {
        out += static_cast<char>(alpha);
        out += static_cast<char>(0x10);
        out += std::string(2, '\0');
        put_f32(out, r);
        put_f32(out, g);
        put_f32(out, b);
        put_u32(out, 0);
        put_u32(out, 0);
        put_f32(out, 0.5f);
        put_f32(out, 0.5f);
        put_u32(out, 0);
        put_u32(out, 0);
    };
    textured("brul_hull");
    textured("brul_trim");
    textured("vexa_hull");
    textured("vexa_trim");
    coloured(255, 20.0f, 20.0f, 24.0f);
    coloured(160, 90.0f, 140.0f, 170.0f);
    textured("wreck_fire");
    textured("wreck_flame");
    textured("wreck_smoke", 190);
    return out;
}

std::string word_entry(std::int32_t v) {
    std::string out;
    put_i32(out, v);
    return out;
}

// ---- Motions.

struct Key {
    Vec p;
    float q[4] = {1, 0, 0, 0};  // w, x, y, z
};

struct Track {
    std::string name;
    std::vector<Key> keys;  // frames + 1, the last the loop's closing key
};

// A rotation of `angle` radians about the x axis.
void pitch(float q[4], float angle) {
    q[0] = std::cos(angle * 0.5f);
    q[1] = std::sin(angle * 0.5f);
    q[2] = 0;
    q[3] = 0;
}

// The binary SI script: version 4, loop time, frames, object count, stride
// (-1: measured by the game), rate factor, then each object's counted name,
// its flags (8 positions, 4 rotations) and its keys.
std::string script_bytes(float loop, std::uint32_t frames, const std::vector<Track>& tracks) {
    std::string out;
    put_u32(out, 4);
    put_f32(out, loop);
    put_u32(out, frames);
    put_u32(out, static_cast<std::uint32_t>(tracks.size()));
    put_f32(out, -1.0f);
    put_f32(out, 1.0f);
    for (const Track& t : tracks) {
        put_u32(out, static_cast<std::uint32_t>(t.name.size()));
        out += t.name;
        put_u32(out, 8 | 4);
        for (const Key& k : t.keys) {
            put_f32(out, k.p.x);
            put_f32(out, k.p.y);
            put_f32(out, k.p.z);
        }
        for (const Key& k : t.keys) {
            for (const float f : k.q) put_f32(out, f);
        }
    }
    return out;
}

// A gait: the hip moves `stride` forward over the loop, each foot is planted
// half the loop and swings forward the other half (the right foot half a loop
// behind the left), the hip bobs and the arms swing against the legs. A limp
// drags the right foot. The closing key is the first again, as in a loop.
std::string gait(const BodyPlan& b, std::uint32_t frames, float loop, float stride, float lift, float bob,
                 bool limp) {
    const float ankle = -b.foot.lo.y;
    const float half_width = b.hip_width * 0.5f;
    std::vector<Track> t = {{"hip", {}},    {"torso", {}},  {"lfoot", {}},  {"rfoot", {}},
                            {"larm", {}},   {"rarm", {}},   {"lhand", {}},  {"rhand", {}},
                            {"ltoe01", {}}, {"ltoe02", {}}, {"rtoe01", {}}, {"rtoe02", {}},
                            {"lthigh", {}}, {"rthigh", {}}, {"lcalf", {}},  {"rcalf", {}}};
    for (Track& track : t) track.keys.resize(frames + 1);
    for (std::uint32_t i = 0; i <= frames; ++i) {
        const std::uint32_t frame = i == frames ? 0 : i;
        const float phase = static_cast<float>(frame) / static_cast<float>(frames);
        const float hip_z = stride * phase;
        // A foot's z before the hip and its height at its own phase: planted
        // (0 to 0.5) it goes from reach / 2 before the hip to reach / 2
        // behind, which keeps it still on the ground while the hip moves half
        // a stride; then it swings forward again.
        auto foot = [&](float ph, float reach, float up) {
            ph -= std::floor(ph);
            if (ph < 0.5f) return Vec{0, ankle, reach * 0.5f * (1.0f - 4.0f * ph)};
            const float s = (ph - 0.5f) * 2.0f;
            return Vec{0, ankle + up * std::sin(kPi * s), reach * 0.5f * (2.0f * s - 1.0f)};
        };
        Vec l = foot(phase, stride * 0.5f, lift);
        Vec r = foot(phase + 0.5f, limp ? stride * 0.3f : stride * 0.5f, limp ? lift * 0.4f : lift);
        l.x = -half_width;
        r.x = half_width;
        l.z += hip_z;
        r.z += hip_z;
        const float bounce = bob * std::cos(4.0f * kPi * phase);
        auto at = [&](std::size_t track) -> Key& { return t[track].keys[i]; };
        at(0).p = {0, b.hip_height + bounce - (limp ? 0.2f : 0.0f), hip_z};
        at(1).p = {0, b.hip_height + b.pelvis.hi.y + bounce, hip_z};
        pitch(at(1).q, limp ? 0.08f : 0.03f * std::sin(2.0f * kPi * phase));
        at(2).p = l;
        at(3).p = r;
        const float swing = 0.35f * std::sin(2.0f * kPi * phase) * (stride > 0.5f ? 1.0f : 0.1f);
        for (int side = 0; side < 2; ++side) {
            const float sx = side == 0 ? -1.0f : 1.0f;
            const float a = side == 0 ? -swing : swing;
            Key& arm = at(4 + static_cast<std::size_t>(side));
            arm.p = {sx * b.shoulder_x, b.hip_height + b.pelvis.hi.y + b.shoulder_up + bounce, hip_z};
            pitch(arm.q, a);
            Key& hand = at(6 + static_cast<std::size_t>(side));
            hand.p = {sx * b.shoulder_x, arm.p.y + b.arm.lo.y * std::cos(a),
                      hip_z - b.arm.lo.y * std::sin(a)};
            pitch(hand.q, a);
        }
        for (int toe = 0; toe < 4; ++toe) {
            const Vec& f = toe < 2 ? l : r;
            Key& tk = at(8 + static_cast<std::size_t>(toe));
            tk.p = {f.x + (toe % 2 == 0 ? -0.3f : 0.3f), f.y + b.foot.lo.y, f.z + b.foot.hi.z};
            const float curl = f.y > ankle + 0.05f ? 0.3f : 0.0f;
            pitch(tk.q, curl);
        }
        for (int side = 0; side < 2; ++side) {
            const Vec& f = side == 0 ? l : r;
            const float sx = side == 0 ? -half_width : half_width;
            const Vec knee = {sx, (b.hip_height + f.y) * 0.5f + 0.3f, (hip_z + f.z) * 0.5f + 0.4f};
            at(12 + static_cast<std::size_t>(side)).p = {sx, b.hip_height + bounce, hip_z};
            at(14 + static_cast<std::size_t>(side)).p = knee;
        }
    }
    return script_bytes(loop, frames, t);
}

// A whole-body pose of an action, from standing (all 0): the hip's travel
// along the ground (along +z, the mech's way forward as the gaits' strides
// have it, and x, its right), which the game gives the mech's root; the
// hip's turn about x and then about z in the model's frame (the front at -z:
// a pitch below 0 tips the top forward, a roll below 0 to the right); each
// thigh's turn about x from the hip (above 0 the knee goes forward) and each
// calf's from its thigh (below 0 the shin goes back).
struct BodyPose {
    float travel = 0, side = 0;
    float pitch = 0, roll = 0;
    float thigh = 0, knee = 0;
};

struct Quat4 {
    float w = 1, x = 0, y = 0, z = 0;
};

Quat4 about(float angle, int axis) {
    Quat4 q;
    q.w = std::cos(angle * 0.5f);
    const float s = std::sin(angle * 0.5f);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

Quat4 times(const Quat4& a, const Quat4& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Vec turned(const Quat4& q, Vec v) {
    // v + 2w (u x v) + 2 u x (u x v), u the quaternion's vector part.
    const Vec u{q.x, q.y, q.z};
    const Vec t{2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z), 2 * (u.x * v.y - u.y * v.x)};
    return {v.x + q.w * t.x + (u.y * t.z - u.z * t.y), v.y + q.w * t.y + (u.z * t.x - u.x * t.z),
            v.z + q.w * t.z + (u.x * t.y - u.y * t.x)};
}

Quat4 hip_turn(const BodyPose& p) {
    return times(about(p.roll, 2), about(p.pitch, 0));
}

// The corners of a box placed at `at` and turned by `q` about it.
void corners(const Box& b, Vec at, const Quat4& q, std::vector<Vec>& out) {
    for (int i = 0; i < 8; ++i) {
        const Vec c{(i & 1) ? b.hi.x : b.lo.x, (i & 2) ? b.hi.y : b.lo.y, (i & 4) ? b.hi.z : b.lo.z};
        out.push_back(add(at, turned(q, c)));
    }
}

// How high the hip stands in a pose so that the lowest point of the body
// (its boxes' corners: pelvis, torso, side torsos, arms and hands, thighs,
// calves and feet) just clears the ground. The boxes are the model's, turned
// to face -z as face_forward leaves them.
float hip_height_for(const BodyPlan& b, const BodyPose& p) {
    const auto model = [](Box box) { return Box{{box.lo.x, box.lo.y, -box.hi.z}, {box.hi.x, box.hi.y, -box.lo.z}}; };
    const Quat4 hip = hip_turn(p);
    std::vector<Vec> points;
    corners(model(b.pelvis), {0, 0, 0}, hip, points);
    const Vec torso_at = turned(hip, {0, b.pelvis.hi.y, 0});
    corners(model(b.torso), torso_at, hip, points);
    for (const float sx : {-1.0f, 1.0f}) {
        const Box side = sx < 0 ? b.side_torso : mirror_x(b.side_torso);
        corners(model(side), add(torso_at, turned(hip, {sx * b.side_torso_x, b.torso.hi.y * 0.45f, 0})), hip,
                points);
        const Vec shoulder = add(torso_at, turned(hip, {sx * b.shoulder_x, b.shoulder_up, 0}));
        corners(model(b.arm), shoulder, hip, points);
        corners(model(b.hand), add(shoulder, turned(hip, {0, b.arm.lo.y, 0})), hip, points);
        const Quat4 thigh = times(hip, about(p.thigh, 0));
        const Quat4 calf = times(thigh, about(p.knee, 0));
        const Vec hip_joint = turned(hip, {sx * b.hip_width * 0.5f, 0, 0});
        corners({{-b.thigh_half, -b.thigh_length, -b.thigh_half}, {b.thigh_half, 0.3f, b.thigh_half}}, hip_joint,
                thigh, points);
        const Vec knee = add(hip_joint, turned(thigh, {0, -b.thigh_length, 0}));
        corners({{-b.calf_half, -b.calf_length, -b.calf_half}, {b.calf_half, 0, b.calf_half}}, knee, calf, points);
        corners(model(b.foot), add(knee, turned(calf, {0, -b.calf_length, 0})), calf, points);
    }
    float lowest = 0;
    for (const Vec& v : points) lowest = std::min(lowest, v.y);
    return 0.05f - lowest;
}

// A one-shot action from pose `from` to pose `to`, eased over its frames:
// the hip's height follows the poses (each standing its lowest point on the
// ground), its travel runs from 0 to `to`'s less `from`'s. Each track holds
// what the game's pose of an action puts straight onto the nodes: the hip's
// height, travel and turn, the thighs' and calves' turns, the feet's places
// under their calves (their nodes' own) and the arms, hands and torso at rest.
std::string action(const BodyPlan& b, std::uint32_t frames, const BodyPose& from, const BodyPose& to) {
    const float half_width = b.hip_width * 0.5f;
    std::vector<Track> t = {{"hip", {}},    {"torso", {}},  {"lfoot", {}}, {"rfoot", {}},
                            {"larm", {}},   {"rarm", {}},   {"lhand", {}}, {"rhand", {}},
                            {"lthigh", {}}, {"rthigh", {}}, {"lcalf", {}}, {"rcalf", {}}};
    for (Track& track : t) track.keys.resize(frames + 1);
    const float low_from = hip_height_for(b, from), low_to = hip_height_for(b, to);
    const auto set = [](Key& k, const Quat4& q) {
        k.q[0] = q.w;
        k.q[1] = q.x;
        k.q[2] = q.y;
        k.q[3] = q.z;
    };
    // An action ends standing at its last frame's key (the one after it would
    // close a loop): the pose reaches `to` there.
    const float last = static_cast<float>(std::max<std::uint32_t>(frames - 1, 1));
    for (std::uint32_t i = 0; i <= frames; ++i) {
        const float s = std::min(1.0f, static_cast<float>(i) / last);
        const float e = s * s * (3.0f - 2.0f * s);
        const auto mix = [e](float a, float z) { return a + (z - a) * e; };
        BodyPose p;
        p.pitch = mix(from.pitch, to.pitch);
        p.roll = mix(from.roll, to.roll);
        p.thigh = mix(from.thigh, to.thigh);
        p.knee = mix(from.knee, to.knee);
        auto at = [&](std::size_t track) -> Key& { return t[track].keys[i]; };
        at(0).p = {(to.side - from.side) * e, mix(low_from, low_to), (to.travel - from.travel) * e};
        set(at(0), hip_turn(p));
        at(1).p = {0, b.pelvis.hi.y, 0};
        for (int side = 0; side < 2; ++side) {
            const float sx = side == 0 ? -1.0f : 1.0f;
            at(2 + static_cast<std::size_t>(side)).p = {0, -b.calf_length, 0};
            at(4 + static_cast<std::size_t>(side)).p = {sx * b.shoulder_x, b.shoulder_up, 0};
            at(6 + static_cast<std::size_t>(side)).p = {0, b.arm.lo.y, 0};
            at(8 + static_cast<std::size_t>(side)).p = {sx * half_width, 0, 0};
            set(at(8 + static_cast<std::size_t>(side)), about(p.thigh, 0));
            at(10 + static_cast<std::size_t>(side)).p = {0, -b.thigh_length, 0};
            set(at(10 + static_cast<std::size_t>(side)), about(p.knee, 0));
        }
    }
    return script_bytes(static_cast<float>(frames) / 20.0f, frames, t);
}

// The gaits the mech data loads (<key>_<gait>) of `frames` keys and, with
// `fall` frames, the falls (<key>_<fall>).
void add_motions(std::vector<QbdRow>& rows, const std::string& key, const BodyPlan& b, std::uint32_t frames,
                 std::uint32_t fall) {
    const float walk = b.hip_height * 0.6f;
    rows.push_back({key + "_stand", gait(b, frames, 2.0f, 0.0f, 0.0f, 0.03f, false)});
    rows.push_back({key + "_step", gait(b, frames, 1.2f, 0.6f, 0.3f, 0.04f, false)});
    rows.push_back({key + "_walk", gait(b, frames, 1.2f, walk, 0.7f, 0.12f, false)});
    rows.push_back({key + "_trot", gait(b, frames, 1.0f, walk * 1.4f, 0.9f, 0.16f, false)});
    rows.push_back({key + "_run", gait(b, frames, 0.8f, walk * 1.8f, 1.1f, 0.2f, false)});
    rows.push_back({key + "_limp", gait(b, frames, 1.4f, walk * 0.7f, 0.5f, 0.1f, true)});
    if (fall == 0) return;
    // Falls onto the front and onto the back (the fall carries the mech on
    // 3 m), the landings that slide it half a metre back, the get-ups that
    // bring it back to standing where the fall began, and the collapses of a
    // mech that dies on its feet: down on its knees and over onto its side
    // (2 m aside), the left one the right one mirrored.
    const BodyPose stand{};
    const BodyPose prone{3.0f, 0.0f, -1.45f, 0.0f, 0.15f, -0.3f};
    const BodyPose supine{-3.0f, 0.0f, 1.45f, 0.0f, 0.4f, -0.9f};
    const BodyPose right{0.5f, 2.0f, -0.4f, -1.35f, 0.8f, -1.9f};
    const BodyPose left{0.5f, -2.0f, -0.4f, 1.35f, 0.8f, -1.9f};
    const auto sliding = [](BodyPose p, float travel) {
        p.travel = travel;
        return p;
    };
    rows.push_back({key + "_fallf", action(b, fall, stand, prone)});
    rows.push_back({key + "_fallb", action(b, fall, stand, supine)});
    rows.push_back({key + "_landf", action(b, fall / 2, sliding(prone, 0.5f), sliding(prone, 0.0f))});
    rows.push_back({key + "_landb", action(b, fall / 2, sliding(supine, -0.5f), sliding(supine, 0.0f))});
    rows.push_back({key + "_getupf", action(b, fall, prone, stand)});
    rows.push_back({key + "_getupb", action(b, fall, supine, stand)});
    rows.push_back({key + "_collapsel", action(b, fall, stand, left)});
    rows.push_back({key + "_collapser", action(b, fall, stand, right)});
}

// The field base's "mobilehq" motion: over its one-second loop the four arms
// and the three covers turn open by a quarter turn about x, from where they
// stand.
std::string mobilehq_motion() {
    constexpr std::uint32_t frames = 30;
    std::vector<Track> t;
    for (const char* name : {"arm01", "arm02", "arm03", "arm04", "cover_left", "cover_right", "cover_middle"}) {
        Track track{name, {}};
        track.keys.resize(frames + 1);
        for (std::uint32_t i = 0; i <= frames; ++i)
            pitch(track.keys[i].q, 0.5f * kPi * static_cast<float>(i) / static_cast<float>(frames));
        t.push_back(std::move(track));
    }
    return script_bytes(1.0f, frames, t);
}

// ---- Reader data.

using namespace kv3test::qrd;

// Key-value items of a reader list.
struct Pairs {
    std::vector<Item> items;
    Pairs& add(const std::string& key, Item value) {
        items.push_back(text(key));
        items.push_back(std::move(value));
        return *this;
    }
    Item done() { return list(std::move(items)); }
};

Item decimals(std::initializer_list<float> values) {
    std::vector<Item> out;
    for (const float v : values) out.push_back(decimal(v));
    return list(std::move(out));
}

Item wholes(std::initializer_list<std::int32_t> values) {
    std::vector<Item> out;
    for (const std::int32_t v : values) out.push_back(whole(v));
    return list(std::move(out));
}

struct Armor {
    float tons;
    std::int32_t head, legs, arms;
    std::int32_t torso[2], torsolr[2];
};

struct Mounted {
    const char* weapon;
    const char* firepoint;
    std::int32_t group;
    std::int32_t shots;  // 0: no ammunition
    const char* ammo_part;
};

struct Loadout {
    const char* name;
    std::int32_t rating;
    float turn_rate;
    Armor armor;
    std::vector<std::pair<const char*, const char*>> equipment;  // key, part
    std::vector<Mounted> weapons;
    const char* tech;  // the tech word of each equipment item
};

Item loadout_block(const Loadout& l) {
    Pairs p;
    p.add("engine", Pairs{}
                        .add("rating", whole(l.rating))
                        .add("xl", whole(0))
                        .add("max_turn_rate", decimal(l.turn_rate))
                        .done());
    p.add("internal", text("standard"));
    p.add("armor", Pairs{}
                       .add("ferro-fibrous", whole(0))
                       .add("mass", decimal(l.armor.tons))
                       .add("head", whole(l.armor.head))
                       .add("legs", whole(l.armor.legs))
                       .add("arms", whole(l.armor.arms))
                       .add("torso", wholes({l.armor.torso[0], l.armor.torso[1]}))
                       .add("torsolr", wholes({l.armor.torsolr[0], l.armor.torsolr[1]}))
                       .done());
    std::vector<Item> equipment;
    for (const auto& [key, part] : l.equipment)
        equipment.push_back(list({text(key), text(part), text(l.tech)}));
    p.add("equipment", list(std::move(equipment)));
    std::vector<Item> weapons;
    for (const Mounted& m : l.weapons) {
        std::vector<Item> entry = {text(m.weapon), text(m.firepoint)};
        if (m.shots > 0) {
            entry.push_back(text("ammo"));
            entry.push_back(list({whole(m.shots), text("part"), text(m.ammo_part)}));
        }
        entry.push_back(text("group"));
        entry.push_back(whole(m.group));
        weapons.push_back(list(std::move(entry)));
    }
    p.add("weapons", list(std::move(weapons)));
    return p.done();
}

struct Firepoint {
    const char* node;
    float radius, share;
    const char* part;
};

struct Chassis {
    std::string key;
    float turn_rate, accel, decel;
    std::int32_t engine_min, engine_max;
    float torso_limits[3];
    float aim_yaw;
    std::vector<Firepoint> firepoints;
    std::vector<Loadout> loadouts;
};

// dfn_<key>.qrd: the header values first (the reader finds keys depth first,
// so none may sit behind a block that holds a key of the same name), then the
// firepoints, the motion bands and the loadouts.
std::string definition(const Chassis& c) {
    Pairs p;
    p.add("version", whole(2));
    p.add("chicken", whole(0));
    p.add("max_turn_rate", decimal(c.turn_rate));
    p.add("accel_rate", decimal(c.accel));
    p.add("decel_rate", decimal(c.decel));
    p.add("turn_accel_factor", decimal(1.5f));
    p.add("crouch_height", decimal(1.0f));
    p.add("engine_minmax", wholes({c.engine_min, c.engine_max}));
    p.add("torso_limits", decimals({c.torso_limits[0], c.torso_limits[1], c.torso_limits[2]}));
    p.add("torso_shake", Pairs{}
                             .add("pitch_amp", decimal(20.0f))
                             .add("yaw_amp", decimal(18.0f))
                             .add("roll_amp", decimal(9.0f))
                             .add("freq", decimal(12.0f))
                             .add("damp_freq", decimal(2.6f))
                             .done());
    // The wreck's fire burns on the full model's nodes alone, so a mech keeps
    // that model as far as any weapon reaches (the Dobrak's 540 m): a kill
    // is seen to burn at any range it can be made from.
    p.add("lod_range", decimals({600.0f, 560.0f}));
    p.add("lean_angle", decimal(20.0f));
    p.add("lean_factor", decimal(1.0f));
    p.add("lean_speed", decimal(1.2f));
    p.add("recoil_bend", decimal(12.0f));
    p.add("recoil_slide", decimal(0.2f));
    p.add("recoil_twist", decimal(15.0f));
    p.add("aim_slerp_freq", decimal(3.0f));
    p.add("aim_min_pitch", decimal(-60.0f));
    p.add("aim_max_pitch", decimal(60.0f));
    p.add("aim_min_yaw", decimal(-c.aim_yaw));
    p.add("aim_max_yaw", decimal(c.aim_yaw));
    p.add("aim_arm_pitch_factor", decimal(0.3f));
    p.add("aim_ignore_arms", whole(0));
    Pairs fps;
    for (const Firepoint& f : c.firepoints)
        fps.add(f.node, Pairs{}
                            .add("radius", decimal(f.radius))
                            .add("share", decimal(f.share))
                            .add("part", text(f.part))
                            .done());
    p.add("firepoints", fps.done());
    auto band = [](float lo, float hi) { return Pairs{}.add("trans", decimals({lo, hi})).done(); };
    p.add("animations", Pairs{}
                            .add("motion", Pairs{}
                                               .add("stand", band(0.0f, 0.01f))
                                               .add("step", band(0.0f, 0.05f))
                                               .add("walk", band(0.02f, 0.45f))
                                               .add("trot", band(0.41f, 0.85f))
                                               .add("run", band(0.75f, 1.0f))
                                               .done())
                            .done());
    Pairs configurations;
    for (const Loadout& l : c.loadouts) configurations.add(l.name, loadout_block(l));
    p.add("configurations", configurations.done());
    return encode(p.done());
}

Chassis brul_chassis() {
    Chassis c;
    c.key = kPlayerMech.key;
    c.turn_rate = 1.1f;
    c.accel = 0.5f;
    c.decel = 1.3f;
    c.engine_min = 150;
    c.engine_max = 300;
    c.torso_limits[0] = 110.0f;
    c.torso_limits[1] = -20.0f;
    c.torso_limits[2] = 30.0f;
    c.aim_yaw = 70.0f;
    c.firepoints = {{"fp_larm", 0.3f, 0.5f, "larm"},
                    {"fp_rarm", 0.3f, 0.5f, "rarm"},
                    {"fp_ltorso", 0.4f, 1.0f, "ltorso"},
                    {"fp_rtorso", 0.4f, 1.0f, "rtorso"},
                    {"fp_head", 0.2f, 1.0f, "head"}};
    // 8 tons of armour: 128 points. The aim error can lay a pair of beams'
    // whole discharge on the head (some 21 damage at 150 m), which took an
    // 8-point head and the mech with it: the head holds twice that, from the
    // rear armour a head-on fight seldom meets.
    const Armor armor = {8.0f, 16, 16, 12, {20, 2}, {14, 3}};
    c.loadouts.push_back({kPrimaryLoadout,
                          250,
                          1.1f,
                          armor,
                          {{"sink", "ltorso"}, {"sink", "rtorso"}, {"jjets", "lleg"}, {"jjets", "rleg"}},
                          {{"kelvra", "fp_larm", 1, 0, nullptr},
                           {"kelvra", "fp_rarm", 1, 0, nullptr},
                           {"dobrak", "fp_rtorso", 2, 20, "rtorso"},
                           {"swivvet", "fp_ltorso", 3, 30, "ltorso"}},
                          "sphere"});
    c.loadouts.push_back({kPlayerSecondLoadout,
                          200,
                          1.0f,
                          armor,
                          {{"sink", "ltorso"}, {"sink", "rtorso"}, {"sink", "torso"}},
                          {{"dobrak", "fp_rarm", 1, 40, "rtorso"},
                           {"dobrak", "fp_larm", 1, 20, "ltorso"},
                           // A full ton for the gun: no lighter chassis than 50 tons carries it.
                           {"prennic", "fp_head", 2, 200, "torso"}},
                          "sphere"});
    return c;
}

Chassis vexa_chassis() {
    Chassis c;
    c.key = kEnemyMech.key;
    c.turn_rate = 1.5f;
    c.accel = 0.7f;
    c.decel = 1.6f;
    c.engine_min = 140;
    c.engine_max = 245;
    c.torso_limits[0] = 90.0f;
    c.torso_limits[1] = -15.0f;
    c.torso_limits[2] = 25.0f;
    c.aim_yaw = 60.0f;
    c.firepoints = {{"fp_larm", 0.25f, 0.5f, "larm"},
                    {"fp_rarm", 0.25f, 0.5f, "rarm"},
                    {"fp_ltorso", 0.3f, 1.0f, "ltorso"},
                    {"fp_rtorso", 0.3f, 1.0f, "rtorso"}};
    // 6 tons of armour: 96 points; a head that outlasts a beam pair's
    // discharge (it takes 28), from the rear armour, as the brul's.
    const Armor armor = {6.0f, 11, 10, 8, {17, 4}, {11, 3}};
    c.loadouts.push_back({kPrimaryLoadout,
                          210,
                          1.5f,
                          armor,
                          {{"ecm", "torso"}, {"jjets", "lleg"}, {"jjets", "rleg"}},
                          {{"kelvra", "fp_larm", 1, 0, nullptr},
                           {"kelvra", "fp_rarm", 1, 0, nullptr},
                           {"prennic", "fp_ltorso", 2, 100, "ltorso"},
                           {"prennic", "fp_rtorso", 2, 0, nullptr}},
                          "clan"});
    c.loadouts.push_back({kEnemySecondLoadout,
                          210,
                          1.4f,
                          armor,
                          {{"sink", "ltorso"}, {"sink", "rtorso"}},
                          {{"swivvet", "fp_ltorso", 1, 60, "ltorso"},
                           {"swivvet", "fp_rtorso", 1, 0, nullptr},
                           {"kelvra", "fp_larm", 2, 0, nullptr},
                           {"kelvra", "fp_rarm", 2, 0, nullptr}},
                          "clan"});
    return c;
}

// ---- The small chassis: brul's body scaled to the tonnage, one loadout
// whose mass comes to within a ton under it (so no lighter multiple of 5
// carries it), its equipment with the chassis's tech word.

Box scaled(Box b, float k) {
    return {scale(b.lo, k), scale(b.hi, k)};
}

BodyPlan small_plan(const SyntheticMech& m) {
    BodyPlan b = brul_plan();
    const float k = 0.6f + m.tonnage / 250.0f;
    for (float* f : {&b.hip_height, &b.hip_width, &b.side_torso_x, &b.head_up, &b.shoulder_x, &b.shoulder_up,
                     &b.thigh_length, &b.calf_length, &b.thigh_half, &b.calf_half})
        *f *= k;
    for (Box* box : {&b.pelvis, &b.torso, &b.side_torso, &b.head, &b.arm, &b.hand, &b.foot})
        *box = scaled(*box, k);
    if (m.tech == 1) {
        b.hull = kVexaHull;
        b.trim = kVexaTrim;
    }
    return b;
}

// A standard engine's tons for the ratings the small chassis carry (4 x tons).
float engine_tons(std::int32_t rating) {
    static const std::pair<std::int32_t, float> kTons[] = {
        {100, 3.0f},  {160, 6.0f},  {180, 7.0f},  {200, 8.5f},  {220, 10.0f}, {240, 11.5f},
        {260, 13.5f}, {280, 16.0f}, {300, 19.0f}, {340, 27.0f}, {360, 33.0f}, {400, 52.5f}};
    for (const auto& [r, tons] : kTons)
        if (r == rating) return tons;
    return 0.0f;
}

struct SmallWeapon {
    const char* key;
    float clan_tons, sphere_tons;
    std::int32_t shots;  // its ammunition: a ton or half of one
    float ammo_tons;
};

Chassis small_chassis(const SyntheticMech& m) {
    static const SmallWeapon kPattern[] = {
        {"kelvra", 1.0f, 1.0f, 0, 0.0f},     {"swivvet", 1.0f, 1.5f, 100, 0.5f},
        {"kelvra", 1.0f, 1.0f, 0, 0.0f},     {"dobrak", 5.0f, 6.0f, 20, 1.0f},
        {"prennic", 0.25f, 0.5f, 100, 0.5f}, {"kelvra", 1.0f, 1.0f, 0, 0.0f},
        {"dobrak", 5.0f, 6.0f, 20, 1.0f},    {"swivvet", 1.0f, 1.5f, 100, 0.5f}};
    static const char* const kFirepoints[] = {"fp_larm", "fp_rarm", "fp_ltorso", "fp_rtorso", "fp_head"};
    static const char* const kSinkParts[] = {"ltorso", "rtorso", "torso", "larm", "rarm", "lleg", "rleg"};
    const auto tons = static_cast<std::int32_t>(m.tonnage);
    Chassis c;
    c.key = m.key;
    c.turn_rate = 1.6f - m.tonnage / 200.0f;
    c.accel = 0.6f;
    c.decel = 1.4f;
    const std::int32_t rating = std::min(400, 4 * tons);
    c.engine_min = std::max(10, rating - 60);
    c.engine_max = std::min(400, rating + 60);
    c.torso_limits[0] = 100.0f;
    c.torso_limits[1] = -20.0f;
    c.torso_limits[2] = 30.0f;
    c.aim_yaw = 65.0f;
    c.firepoints = {{"fp_larm", 0.3f, 0.5f, "larm"},
                    {"fp_rarm", 0.3f, 0.5f, "rarm"},
                    {"fp_ltorso", 0.4f, 1.0f, "ltorso"},
                    {"fp_rtorso", 0.4f, 1.0f, "rtorso"},
                    {"fp_head", 0.2f, 1.0f, "head"}};
    // About 15% of the tonnage in armour, every point it gives placed.
    const float armor_tons = std::round(m.tonnage * 0.3f) * 0.5f;
    const auto points = static_cast<std::int32_t>(std::floor(armor_tons * 16.000099182128906));
    Armor armor{armor_tons, 8, points / 10, points / 12, {0, points / 20}, {points / 12, points / 30}};
    armor.torso[0] = points - armor.head - armor.torso[1] - 2 * armor.torsolr[0] - 2 * armor.torsolr[1] -
                     2 * armor.arms - 2 * armor.legs;
    const bool clan = m.tech == 1;
    Loadout l{kPrimaryLoadout, rating, 1.0f, armor, {}, {}, clan ? "clan" : "sphere"};
    // What the lab weighs: engine, structure, armour, cockpit and gyro.
    double left =
        m.tonnage - (engine_tons(rating) + m.tonnage * 0.1 + armor_tons + 3.0 + std::ceil(rating * 0.009999));
    // A heat sink first, so that every loadout carries its tech word.
    l.equipment.push_back({"sink", "torso"});
    left -= 1.0;
    if (tons <= 55) {
        l.equipment.push_back({"jjets", "lleg"});
        l.equipment.push_back({"jjets", "rleg"});
        left -= 1.0;
    }
    std::int32_t group = 1;
    for (const SmallWeapon& w : kPattern) {
        const double cost = (clan ? w.clan_tons : w.sphere_tons) + w.ammo_tons;
        if (cost > left) continue;
        left -= cost;
        const char* firepoint = kFirepoints[l.weapons.size() % std::size(kFirepoints)];
        l.weapons.push_back({w.key, firepoint, group, w.shots, w.shots > 0 ? "torso" : nullptr});
        group = group % 3 + 1;
    }
    for (std::size_t k = 0; left >= 1.0; ++k, left -= 1.0)
        l.equipment.push_back({"sink", kSinkParts[k % std::size(kSinkParts)]});
    c.loadouts.push_back(std::move(l));
    return c;
}

// One weapon's record of weapons.qrd. The keys the weapons reader takes as
// raw four bytes (RANGE, VELOCITY, FIRE_RATE, HEAT) are decimals. A shot's
// heat is a share of the level at which a mech overheats (1). MILITARY_NAME
// is the message of the weapon's name, whose id is its number's fixed text.
struct WeaponSpec {
    const char* key;
    const char* name;
    const char* message;
    std::uint32_t text_id;
    float damage, range, velocity, fire_rate, heat;
    float force;  // what its recoil and impact force are made from
    float clan_tons, sphere_tons;
    std::int32_t clan_slots, sphere_slots;
    std::int32_t ammo;  // shots a ton; 0 without ammunition
    bool beam;
    std::int32_t salvo;
};

// In the file's order, which is not their numbers' (6, 34, 26, 21).
const WeaponSpec kWeapons[] = {
    // A hit's damage is scaled by 0.0062, then takes 0.62 x 100 over the
    // part's armour points of its armour, and of its structure (which never
    // falls below the armour left) 1.2 less the armour, times 100 over its
    // structure points: a part goes with its armour, at about 2.6 damage per
    // armour point. So no single hit breaks a fresh part (the weakest, a
    // vexa's 8-point arm, takes 21): a Dobrak shell takes all
    // but a sliver of a vexa's leg armour and a third of its structure, a
    // Kelvra discharge (0.5 s at 16 a second) a sixth of a centre torso's
    // armour or under a third of a vexa's leg's, and group 1 held on the
    // vexa circling 80 m off destroys it 46 to 90 s in on nine seeds of twelve
    // (docs/synthetic-game.md; the fight tests tell the rest).
    // A beam's fire rate is its charge's units a second: 90, so its half
    // second of fire is 45 units, 3 a frame, and it refills at one a frame,
    // in 1.5 s (refilled in as long as it fired, a held pair standing 80 m
    // before a vexa took its leg in two discharges, 2.4 s).
    // A shot's heat is a share of the level at which a mech overheats (1.5
    // shuts it down), and 12 sinks shed 1.5 a second (0.9 at full
    // throttle): a pair of Kelvras adds 0.8 a discharge, shed before the
    // pair has charged again, so bursts and held fire warm the brul but
    // never shut it down. The AI fires a group only while its heat is at
    // most 0.9 less two thirds of the mech's heat: the pair's 0.8 goes
    // while the mech is below 0.15, which its sinks bring it to within a
    // fraction of the recharge (at 0.9 a beam, the pair never went).
    {"kelvra", "Kelvra Beam", "MSG_WEAPON_KELVRA", 733, 16.0f, 450.0f, 10000.0f, 1.0f / 90.0f, 0.4f, 5.0f,
     1.0f, 1.0f, 1, 1, 0, true, 0},
    {"dobrak", "Dobrak Cannon", "MSG_WEAPON_DOBRAK", 762, 20.0f, 540.0f, 600.0f, 0.4f, 0.25f, 10.0f, 5.0f,
     6.0f, 3, 4, 20, false, 0},
    {"swivvet", "Swivvet Rack", "MSG_WEAPON_SWIVVET", 754, 6.0f, 300.0f, 600.0f, 0.3f, 0.15f, 2.0f, 1.0f,
     1.5f, 1, 2, 50, false, 4},
    {"prennic", "Prennic Gun", "MSG_WEAPON_PRENNIC", 748, 1.0f, 220.0f, 400.0f, 8.0f, 0.02f, 0.4f, 0.25f,
     0.5f, 1, 1, 200, false, 0},
};

std::string weapons_file() {
    Pairs ballistics;
    for (const WeaponSpec& w : kWeapons) {
        Pairs p;
        p.add("NAME", text(w.name));
        p.add("MILITARY_NAME", text(w.message));
        p.add("DAMAGE", decimal(w.damage));
        p.add("RANGE", list({decimal(w.range)}));
        if (!w.beam) p.add("VELOCITY", list({decimal(w.velocity)}));
        p.add("FIRE_RATE", list({decimal(w.fire_rate)}));
        p.add("HEAT", decimals({w.heat, 0.0f}));
        p.add("RECOIL", decimal(w.force * 0.1f));
        p.add("IMPACT_FORCE", decimal(w.force * 20.0f));
        Pairs mass;
        mass.add("clan", list({decimal(w.clan_tons), whole(w.clan_slots)}));
        mass.add("sphere", list({decimal(w.sphere_tons), whole(w.sphere_slots)}));
        if (w.ammo > 0) mass.add("ammo", whole(w.ammo));
        p.add("MASS", mass.done());
        if (w.salvo > 0) {
            p.add("SALVO", Pairs{}.add("count", whole(w.salvo)).add("delta", decimal(0.12f)).done());
            p.add("FLYOUT", Pairs{}.add("MODEL", list({text(kFlyoutModelName)})).done());
        }
        if (w.beam) {
            p.add("U_FIRE_TIME", decimal(0.5f));
            p.add("U_RECHARGE_TIME", decimal(1.5f));
            // Its segments show the world's beam model (mission.cpp).
            p.add("FLYOUT", Pairs{}.add("MODEL", list({text("kelvra_beam")})).done());
            p.add("BEAM", Pairs{}
                              .add("ENERGY", decimal(1.0f))
                              .add("TIME_TO_MAX_RANGE", decimal(0.05f))
                              .add("DAMAGE_AT_MAX_RANGE", decimal(0.5f))
                              .done());
        }
        ballistics.add(w.key, p.done());
    }
    Pairs top;
    top.add("VERSION", wholes({2}));
    top.add("MAX_CRATER_RADIUS", decimals({30.0f}));
    top.add("BALLISTICS", ballistics.done());
    // The game's weapons.qrd holds its table as the one item of its root list.
    return encode(list({top.done()}));
}

// ---- The pilot.

// A pilot file: the header (1, 47, 0), then the training, multiplayer,
// instant-action and lab game records, each led by its player's mech slot
// (mech, two values, no configuration) and an empty item list, then no
// campaign games beyond the one a pilot always has.
std::string pilot_file() {
    std::string out;
    for (const std::int32_t w : {1, 47, 0}) put_i32(out, w);
    auto game = [&](std::int32_t mech) {
        put_i32(out, mech);
        put_i32(out, 0);
        put_i32(out, 0);
        put_i32(out, 0);  // no configuration
        put_i32(out, 0);  // no items
    };
    game(kPlayerMech.index);  // training
    put_i32(out, 1);          // lesson
    put_i32(out, 0);
    game(kPlayerMech.index);  // multiplayer
    for (const std::int32_t w : {0, 0, 0}) put_i32(out, w);
    put_f32(out, 10.0f);
    for (const char b : {1, 0, 0, 0}) out += b;
    put_i32(out, 0);  // world
    put_i32(out, 1);  // mission
    out += static_cast<char>(1);
    put_i32(out, 90);
    game(kPlayerMech.index);  // instant action
    for (int i = 0; i < 8 + 20; ++i) put_i32(out, 0);
    game(kPlayerMech.index);  // lab
    put_i32(out, 0);          // no further campaign games
    return out;
}

// The texture library of both chassis; `recoloured` paints the player's hull
// another colour.
std::string texture_library(std::uint32_t seed, bool large, bool recoloured) {
    Rng rng(seed * 7u + 3u);
    const int size = large ? 256 : 64;
    const MechColours brul = colours_for(rng, {150, 128, 84}, {200, 150, 40});
    const MechColours vexa = colours_for(rng, {80, 96, 120}, {190, 60, 50});
    const Colour brul_hull = recoloured ? Colour{60, 140, 70} : brul.hull;
    std::vector<LibraryTexture> textures;
    // Each texture's grain from its own source, so that a recolour changes
    // only its own bytes.
    Rng g1(seed * 11u + 1u), g2(seed * 11u + 2u), g3(seed * 11u + 3u), g4(seed * 11u + 4u);
    textures.push_back({"brul_hull", hull_texture(size, brul_hull, g1)});
    textures.push_back({"brul_trim", trim_texture(size, brul.trim, g2)});
    textures.push_back({"vexa_hull", hull_texture(size, vexa.hull, g3)});
    textures.push_back({"vexa_trim", trim_texture(size, vexa.trim, g4)});
    Rng g5(seed * 11u + 5u), g6(seed * 11u + 6u), g7(seed * 11u + 7u);
    textures.push_back({"wreck_fire", fire_texture(size, {255, 90, 10}, {255, 190, 40}, g5)});
    textures.push_back({"wreck_flame", fire_texture(size, {255, 200, 40}, {255, 250, 190}, g6)});
    textures.push_back({"wreck_smoke", fire_texture(size, {34, 32, 30}, {70, 66, 62}, g7)});
    return build_texture_library(textures);
}

}  // namespace

namespace {

// ---- The effects of a mech's destruction.

// The event kinds the effects use and their lengths.
constexpr std::uint8_t kEvActive = 6, kEvPlace = 7, kEvMotion = 10, kEvFromTo = 11, kEvLoop = 30;
constexpr std::uint32_t kActiveLength = 20, kPlaceLength = 32, kMotionLength = 332, kFromToLength = 144,
                        kLoopLength = 20;
// Definition flags: names looked up in the played-on tree only, no node
// states saved for a reset.
constexpr std::uint32_t kLocalNodesOnly = 0x80000, kNoStateSave = 0x40000;

// A node of the definition's list (1 the first) lit, `after` seconds into
// the play (a sequence's first event counts from the play's start).
anim_test::Bytes light_up(std::int16_t node, float after) {
    anim_test::Bytes e = anim_test::event(kEvActive, kActiveLength, 1, after);
    anim_test::put<std::uint32_t>(e, 12, 1);
    anim_test::put<std::int16_t>(e, 16, node);
    return e;
}

// A node put at a place in its parent's frame.
anim_test::Bytes place(std::int16_t node, Vec at) {
    anim_test::Bytes e = anim_test::event(kEvPlace, kPlaceLength);
    anim_test::put<float>(e, 16, at.x);
    anim_test::put<float>(e, 20, at.y);
    anim_test::put<float>(e, 24, at.z);
    anim_test::put<std::int16_t>(e, 28, node);
    return e;
}

// A node's scale from `from` to `to` over `seconds`.
anim_test::Bytes grow(std::int16_t node, Vec from, Vec to, float seconds) {
    anim_test::Bytes e = anim_test::event(kEvFromTo, kFromToLength);
    anim_test::put<std::uint32_t>(e, 12, 4);
    anim_test::put<std::int32_t>(e, 16, node);
    const Vec rate = {(to.x - from.x) / seconds, (to.y - from.y) / seconds, (to.z - from.z) / seconds};
    std::size_t at = 104;
    for (const Vec& v : {from, to, rate})
        for (const float f : {v.x, v.y, v.z}) {
            anim_test::put<float>(e, at, f);
            at += 4;
        }
    anim_test::put<float>(e, 140, seconds);
    return e;
}

// Back to the sequence's first event, for good.
anim_test::Bytes again() {
    return anim_test::event(kEvLoop, kLoopLength);
}

// A wreck's fire: each flame and each smoke lit a moment after the death,
// put at its place over the body and then swelling and shrinking about its
// size, each at its own pace, for as long as the wreck lies.
anim_test::Definition wreck_effect(const std::string& name, const BodyPlan& b) {
    anim_test::Definition d;
    d.name = name;
    d.anim_name = kWreckCarrier;
    d.flags = kLocalNodesOnly | kNoStateSave;
    d.reset_time = -1.0f;
    for (const char* n : kBurnNodes) d.nodes.push_back(n);
    struct Flicker {
        float after, up, down, low, high;
    };
    const Flicker kFlickers[] = {{0.2f, 0.35f, 0.3f, 0.75f, 1.15f},
                                 {0.3f, 0.22f, 0.27f, 0.65f, 1.2f},
                                 {0.4f, 0.3f, 0.4f, 0.7f, 1.2f},
                                 {0.6f, 0.9f, 1.1f, 0.8f, 1.25f},
                                 {0.8f, 1.1f, 0.9f, 0.75f, 1.3f}};
    const std::vector<Burn> burns = burn_plan(b);
    for (std::size_t i = 0; i < burns.size(); ++i) {
        const auto node = static_cast<std::int16_t>(i + 1);
        const Flicker& f = kFlickers[i];
        // The cube's scale that gives the burn its size, and that size
        // lowered and raised (wider a little, taller more).
        const Vec size = {2.0f * burns[i].half / kBurnCube, burns[i].high / kBurnCube,
                          2.0f * burns[i].half / kBurnCube};
        const auto scaled_by = [&size](float k, float tall) { return Vec{size.x * k, size.y * tall, size.z * k}; };
        const Vec low = scaled_by(0.5f + 0.5f * f.low, f.low), high = scaled_by(0.5f + 0.5f * f.high, f.high);
        d.sequences.push_back({kBurnNodes[i],
                               0,
                               {light_up(node, f.after), place(node, burns[i].at), grow(node, low, high, f.up),
                                grow(node, high, low, f.down), again()}});
    }
    return d;
}

// A blown-off limb thrown: off in a drawn direction, 35 to 65 degrees up at
// 8 to 14 m/s, tumbling, down under gravity onto the ground, where it
// bounces and comes to rest.
anim_test::Definition limb_effect(const std::string& name, const char* limb) {
    constexpr std::uint32_t kGravity = 0x1, kRandom = 0x8, kSpin = 0x20;
    anim_test::Definition d;
    d.name = name;
    d.anim_name = limb;
    d.flags = kLocalNodesOnly | kNoStateSave;
    d.reset_time = -1.0f;
    d.nodes.push_back(limb);
    anim_test::Bytes e = anim_test::event(kEvMotion, kMotionLength);
    anim_test::put<std::uint32_t>(e, 12, kGravity | kRandom | kSpin);
    anim_test::put<std::int16_t>(e, 16, 1);
    anim_test::put<float>(e, 24, -9.8f);
    const float ranges[] = {0.0f, 360.0f, 35.0f, 65.0f, 8.0f, 14.0f, 0.0f, 0.0f};
    for (std::size_t k = 0; k < std::size(ranges); ++k) anim_test::put<float>(e, 32 + 4 * k, ranges[k]);
    const float spin[] = {2.5f, 1.0f, 3.5f};
    for (std::size_t k = 0; k < 3; ++k) anim_test::put<float>(e, 136 + 4 * k, spin[k]);
    d.sequences.push_back({"thrown", 0, {e}});
    return d;
}

}  // namespace

void add_mech_effects(anim_test::File& file) {
    const std::pair<const SyntheticMech*, BodyPlan> mechs[] = {{&kPlayerMech, brul_plan()},
                                                               {&kEnemyMech, vexa_plan()}};
    for (const auto& [mech, plan] : mechs) {
        const std::string key = mech->key;
        for (const std::string form : {"", "m"}) {
            // The "m" comes before "disable" or "destroy": fwd_mdisable.
            for (const char* kind : {"disable", "destroy", "fwd_disable", "back_disable"}) {
                const std::string k = kind;
                const std::size_t cut = k.rfind('_') == std::string::npos ? 0 : k.rfind('_') + 1;
                file.definitions.push_back(wreck_effect(key + "_" + k.substr(0, cut) + form + k.substr(cut), plan));
            }
            for (const char* limb : kLimbNodes)
                for (const char* kind : {"destroy", "detach"})
                    file.definitions.push_back(limb_effect(key + "_" + limb + "_" + form + kind, limb));
        }
    }
}

std::string mech_texture_library(std::uint32_t seed, bool large, bool recoloured) {
    return texture_library(seed, large, recoloured);
}

void write_mechs(GameBuild& game) {
    const bool large = game.large();
    const std::uint32_t seed = game.options.seed;
    const int steps = large ? 4 : 1;

    // Every chassis's body, definition and motions' length: brul and vexa
    // in full, the small ones with the least a chassis needs (short gaits and
    // falls, the coarsest boxes).
    struct Made {
        const SyntheticMech* mech;
        BodyPlan plan;
        Chassis chassis;
        int steps;
        std::uint32_t frames, fall;
    };
    std::vector<Made> made;
    for (const SyntheticMech& m : kSyntheticMechs) {
        if (m.index == kPlayerMech.index)
            made.push_back({&m, brul_plan(), brul_chassis(), steps, large ? 60u : 30u, large ? 40u : 20u});
        else if (m.index == kEnemyMech.index)
            made.push_back({&m, vexa_plan(), vexa_chassis(), steps, large ? 60u : 30u, large ? 40u : 20u});
        else
            made.push_back({&m, small_plan(m), small_chassis(m), 1, large ? 8u : 2u, large ? 8u : 2u});
    }

    // The mech library.
    std::vector<QbdRow> library = {
        {"version", word_entry(27)}, {"format", word_entry(1)}, {"materials", materials_bytes()}};
    for (const Made& m : made) {
        const std::string k = m.mech->key;
        if (k != game.options.missing_chassis_model)
            library.push_back(
                {"mech_" + k + ".flt", tree_bytes(mech_model("mech_" + k + ".flt", m.plan, false), m.steps)});
        library.push_back(
            {"mech_" + k + "_1.flt", tree_bytes(mech_model("mech_" + k + "_1.flt", m.plan, true), 1)});
        library.push_back(
            {"mech_" + k + "_hud.flt", tree_bytes(hud_model("mech_" + k + "_hud.flt", m.plan.trim), 1)});
    }
    game.tree.file("qbd/mechlib.qbd", build_qbd(library));

    // The textures.
    game.tree.file(kMechTextureLibrary, texture_library(seed, large, false));

    // The motions.
    std::vector<QbdRow> motions;
    for (const Made& m : made) add_motions(motions, m.mech->key, m.plan, m.frames, m.fall);
    motions.push_back({"mobilehq", mobilehq_motion()});
    game.tree.file("qbd/motion.qbd", build_qbd(motions));

    // The definitions and the weapons table.
    for (const Made& m : made)
        game.entry("qbd/reader.qbd", "dfn_" + std::string(m.mech->key) + ".qrd", definition(m.chassis));
    game.entry("qbd/reader.qbd", "weapons.qrd", weapons_file());

    // The pilot.
    game.tree.file("pilots/" + std::string(kPilotName) + ".kv3", pilot_file());

    // The names the lab and the lists show: the mechs' (3458 + number), the
    // weapons' and equipment's (their numbers' fixed texts), the body parts',
    // and the primary loadout's.
    if (game.options.texts) {
        for (const SyntheticMech& m : kSyntheticMechs) {
            std::string name = m.key;
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
            game.text(3458 + static_cast<std::uint32_t>(m.index), name);
        }
        for (const WeaponSpec& w : kWeapons) game.named_text(w.message, w.text_id, w.name);
        game.text(454 + 8, "Mistbox Jammer");
        game.text(454 + 9, "Coolfin Heat Sink");
        game.text(454 + 11, "Hopjet");
        game.text(403, "Head");
        game.text(404, "Centre Torso");
        game.text(405, "Right Torso");
        game.text(406, "Left Torso");
        game.text(407, "Left Arm");
        game.text(408, "Right Arm");
        game.text(409, "Left Leg");
        game.text(410, "Right Leg");
        game.named_text(kPrimaryLoadout, 3872, "Primary");
    }
}

}  // namespace kv3test::synthetic
