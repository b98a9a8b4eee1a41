// The synthetic game's campaign missions: world c1 and its missions m1 and
// m2, which the game's own campaign plays as operation 1, missions 1 and 2.
//
//   qbd/c1/draxel.qbd    the world: ground cells, sky, two lights, a few
//                        models, a camera, window and display
//   c1.gs                the world's script, which reads the world and
//                        names its animations
//   qbd/c1/anim.qbd      the world's animations: the field base's destroy
//                        animation
//   qbd/c1/rtexture.qbd  the world's textures
//   qbd/c1/reader.qbd    world.qrd: the sky and weather of blocks m1 and m2
//                        (and of the Instant Action missions' ia1 .. ia3)
//   qbd/c1/readermp1.qbd the network mission c1mp1: the player's start and four spawns
//   qbd/c1/readerm1.qbd  mission 1, a fight: objectives (with a fail list),
//                        vehicle records, valves, AI nets, the field base's
//                        net, the waynet, a region, the editor's teleport places
//   qbd/c1/readerm2.qbd  mission 2, won by its valves, with the same kinds of
//                        files
//   qbd/reader.qbd       briefing.qrd: the missions' briefings (brief_c11,
//                        brief_c12, the other campaign missions', the
//                        training's and Instant Action's); vehicle.qrd: the vehicle types;
//                        player.qrd: the nominal gravity
//   Korv3Msg.dll         the texts the objectives and the campaign take by id
//
// The player's mech is "brul" and the AI's "vexa" (mechs.cpp writes them);
// the mission names them in its vehicle records.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "draxel/qeffect/tests/anim_writer.h"
#include "testing/mod_tree.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/campaigns.h"
#include "testing/synthetic/dialog_items.h"
#include "testing/synthetic/mechs.h"
#include "testing/synthetic/tree.h"
#include "testing/world_writer.h"

namespace kv3test::synthetic {

namespace {

using namespace kv3test::qrd;

// ---- The world's plan.

constexpr float kCell = 256.0f;
constexpr std::int32_t kSmallCells = 4;
constexpr std::int32_t kLargeCells = 256;

// Node classes of the world file.
enum : std::int32_t { kCamera = 1, kWorld = 2, kWindow = 3, kDisplay = 4, kObject3d = 5, kLight = 9 };

// The fixed nodes, in file order; the ground's cells follow them.
enum MissionNode : std::int32_t {
    kNodeCamera,
    kNodeWindow,
    kNodeDisplay,
    kNodeWorld,
    kNodeSun,
    kNodeFill,
    kNodeSky,
    kNodeBase,
    kNodeTower,
    kNodePad,
    kNodeTruck,
    kNodeFieldBase,
    kNodeBeam,
    // The field base's drive points under its model: four support points,
    // then twelve collision points.
    kNodeFieldBasePoints,
    // The salvo rack's shot model, which each of its shots in flight shows.
    kNodeFlyout = kNodeFieldBasePoints + 16,
    // The tank type's model: its hull, the turret on it, the gun in the
    // turret and the gun's firepoint, then its drive points as the field
    // base's.
    kNodeTank,
    kNodeTankTurret,
    kNodeTankGun,
    kNodeTankFirepoint,
    kNodeTankPoints,
    // The gun emplacement by the player's start: its pedestal, the healthy
    // marker, the turning housing, the barrel and its firepoint.
    kNodeTurret = kNodeTankPoints + 16,
    kNodeTurretHealthy,
    kNodeTurretBase,
    kNodeTurretBarrel,
    kNodeTurretFirepoint,
    kNodeTurretCentroid,
    kNodeTurretTarget,
    // The navigation point's marker, which the waynet moves to the current
    // point and puts into the world itself.
    kNodeWaypoint,
    // The truck type's drive points under its model, as the field base's.
    kNodeTruckPoints,
    // The ramp in the south-west corner, far from the missions' views.
    kNodeRamp = kNodeTruckPoints + 16,
    // The carrier of a dead mech's effects (under no parent) and its nodes:
    // the fire's, then the limbs'.
    kNodeWreckCarrier,
    kNodeWreckParts,
    kFirstGround = kNodeWreckParts + static_cast<std::int32_t>(std::size(kBurnNodes) + std::size(kLimbNodes))
};

// Textures and their materials share their numbers.
enum MissionTexture : std::int32_t { kTexGround, kTexSky, kTexRock, kTexTarget, kTextureCount };
constexpr const char* kTextureNames[kTextureCount] = {"c1_ground", "c1_sky", "c1_rock", "c1_target"};

// The models.
enum MissionModel : std::int32_t {
    kModelGround,
    kModelSky,
    kModelBase,
    kModelTower,
    kModelPad,
    kModelTruck,
    kModelFieldBase,
    kModelFlyout,
    kModelBeam,
    kModelTankHull,
    kModelTankTurret,
    kModelTankGun,
    kModelTurretPedestal,
    kModelTurretHousing,
    kModelTurretBarrel,
    kModelWaypoint,
    kModelRamp,
    // The world's edge: a wall along each edge cell's outer side, one
    // running along x (north and south) and one along z (east and west).
    kModelEdgeX,
    kModelEdgeZ,
    kModelCount
};

// One quad of a mesh: four point numbers, counter-clockwise seen from outside.
struct Quad {
    std::int32_t p[4];
    float normal[3];
};

struct Mesh {
    std::vector<float> points;  // x, y, z
    std::vector<Quad> quads;
    std::int32_t material = 0;
    float colour[3] = {255, 255, 255};  // on the 0..255 scale the draw operations use
    std::int32_t uses = 0;  // the nodes that show it
};

// A horizontal quad from (x0, z0) to (x1, z1) at height y, facing up (or down).
Mesh flat(float x0, float z0, float x1, float z1, float y, bool down, std::int32_t material) {
    Mesh m;
    m.points = {x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z1};
    m.quads.push_back(down ? Quad{{0, 3, 2, 1}, {0, -1, 0}} : Quad{{0, 1, 2, 3}, {0, 1, 0}});
    m.material = material;
    return m;
}

// A box standing on the ground, centred on the origin: four walls and a roof.
Mesh box(float half_x, float half_z, float height, std::int32_t material) {
    Mesh m;
    for (float y : {0.0f, height}) {
        for (auto [x, z] :
             {std::pair{-half_x, -half_z}, {half_x, -half_z}, {half_x, half_z}, {-half_x, half_z}}) {
            m.points.insert(m.points.end(), {x, y, z});
        }
    }
    // Every face wound as the ground is, so that it faces out as its normal
    // does: the intersection database's segment test meets a face from its
    // front only, so a wall wound inwards lets a mech walk in through it.
    m.quads = {{{0, 4, 5, 1}, {0, 0, -1}},
               {{1, 5, 6, 2}, {1, 0, 0}},
               {{2, 6, 7, 3}, {0, 0, 1}},
               {{3, 7, 4, 0}, {-1, 0, 0}},
               {{7, 6, 5, 4}, {0, 1, 0}}};
    m.material = material;
    return m;
}

// A beam weapon's segment: a square rod of a metre from its node ahead
// (along -z), its four sides facing out; the beam scales its length.
Mesh rod(float half, std::int32_t material) {
    Mesh m;
    for (float z : {0.0f, -1.0f}) {
        for (auto [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
            m.points.insert(m.points.end(), {x, y, z});
    }
    m.quads = {{{1, 5, 6, 2}, {1, 0, 0}},
               {{4, 0, 3, 7}, {-1, 0, 0}},
               {{3, 2, 6, 7}, {0, 1, 0}},
               {{1, 0, 4, 5}, {0, -1, 0}}};
    m.material = material;
    return m;
}

// A gun's barrel: a square bar of `length` from its node ahead (along -z),
// capped at its muzzle.
Mesh bar(float half, float length, std::int32_t material) {
    Mesh m = rod(half, material);
    for (std::size_t i = 12; i < m.points.size(); i += 3) m.points[i + 2] = -length;
    m.quads.push_back({{4, 7, 6, 5}, {0, 0, -1}});
    return m;
}

// The model section: the pool's head, the 96-byte records, then each model's
// points, normals, polygon records and each polygon's point numbers, normal
// numbers, texture coordinates and colours.
std::string model_section(const std::vector<Mesh>& meshes) {
    std::string out;
    put_i32(out, static_cast<std::int32_t>(meshes.size()));  // slots
    put_i32(out, static_cast<std::int32_t>(meshes.size()));  // in use
    put_i32(out, -1);                                        // no free slot
    for (const Mesh& m : meshes) {
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (std::size_t i = 0; i < m.points.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], m.points[i]);
            hi[i % 3] = std::max(hi[i % 3], m.points[i]);
        }
        const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        Record r(96);
        r.u32(8, 3)  // lit and fogged
            .i32(12, m.uses)
            .i32(16, static_cast<std::int32_t>(m.quads.size()))
            .i32(20, static_cast<std::int32_t>(m.points.size() / 3))
            .i32(24, static_cast<std::int32_t>(m.quads.size()))
            .f32(72, (lo[0] + hi[0]) / 2)
            .f32(76, (lo[1] + hi[1]) / 2)
            .f32(80, (lo[2] + hi[2]) / 2)
            .f32(84, std::sqrt(dx * dx + dy * dy + dz * dz))
            .i32(92, -1);
        out += r.bytes;
    }
    for (const Mesh& m : meshes) {
        for (float v : m.points) put_f32(out, v);
        for (const Quad& q : m.quads) {
            for (float v : q.normal) put_f32(out, v);
        }
        for (std::size_t i = 0; i < m.quads.size(); ++i) {
            Record poly(36);
            poly.u32(0, 4 | 0x200).i32(28, m.material).u32(32, 0xFFFFFF00u);
            out += poly.bytes;
        }
        for (std::size_t i = 0; i < m.quads.size(); ++i) {
            const Quad& q = m.quads[i];
            out += i32_list({q.p[0], q.p[1], q.p[2], q.p[3]});
            const std::int32_t n = static_cast<std::int32_t>(i);
            out += i32_list({n, n, n, n});
            for (float v : {0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f}) put_f32(out, v);
            for (int k = 0; k < 4; ++k) {
                for (float c : m.colour) put_f32(out, c);
            }
        }
    }
    return out;
}

// The material section: one textured material for each texture, in one used
// list, no texture cycles.
std::string material_section() {
    std::string out;
    put_i32(out, kTextureCount);  // slots
    put_i32(out, kTextureCount);  // in use
    put_i32(out, -1);             // no free slot
    put_i32(out, 0);              // the used list starts at 0
    for (std::int32_t i = 0; i < kTextureCount; ++i) {
        Record m(44);
        m.u8(0, 255).u8(1, 0x01).f32(4, 255).f32(8, 255).f32(12, 255).i32(16, i);
        m.f32(24, 0.5f).f32(28, 0.5f).i32(32, i == kTexGround ? 1 : 2);  // soil: earth, stone
        m.i16(40, static_cast<std::int16_t>(i - 1))
            .i16(42, static_cast<std::int16_t>(i + 1 < kTextureCount ? i + 1 : -1));
        out += m.bytes;
    }
    return out;
}

// An object3d's data: fully opaque, unit scale, placed at (x, y, z).
std::string object3d(float x, float y, float z) {
    Record o(144);
    o.f32(4, 1.0f).f32(36, 1.0f).f32(40, 1.0f).f32(44, 1.0f);
    for (std::size_t at : {std::size_t{48}, std::size_t{96}}) {
        o.f32(at, 1.0f).f32(at + 16, 1.0f).f32(at + 32, 1.0f);
        o.f32(at + 36, x).f32(at + 40, y).f32(at + 44, z);
    }
    return o.bytes;
}

// Where the mission's things stand (x, z), inside the first 4 x 4 cells.
constexpr float kBase[2] = {200.0f, 800.0f};
constexpr float kTower[2] = {620.0f, 420.0f};
constexpr float kPad[2] = {760.0f, 300.0f};
// The gun emplacement of mission 1, south of the vexa's way to the player's
// start and some 400 m from that start, beyond the emplacement's reach: it
// fires at a player who goes out to meet the vexa.
constexpr float kTurretAt[2] = {660.0f, 580.0f};
// The points of the fight's tank's round, beyond the emplacement: more than
// its 300 m waking range from the player's start.
constexpr float kTankNet[3][2] = {{720.0f, 500.0f}, {640.0f, 460.0f}, {600.0f, 540.0f}};
// The ramp's foot (x, z): it rises 10 m eastward over 60 m, to a top 20 m long.
constexpr float kRamp[2] = {60.0f, 60.0f};
constexpr float kRampRise = 10.0f;
// The world's edge walls stand this high, above a mech's head.
constexpr float kEdgeWallHeight = 25.0f;

// The world's plan: `cells` x `cells` ground cells of 256 units, the grid's
// top edge at z = cells x 256, the ground one quad a cell. Only the fight's
// world (`fight`) stands its gun emplacement in the world; the others keep
// its nodes out of it under a name no turret type takes. A world that wraps
// (`wrap`) has no edge: a ring of bare ground cells round the plan, and past
// the grid the nearest of them repeats, drawn and walked on (a cell with a
// building in it would repeat the building too, unseen but in the way).
WorldPlan mission_world(std::int32_t plan_cells, bool fight, bool wrap) {
    const std::int32_t margin = wrap ? 1 : 0;
    const std::int32_t cells = plan_cells + 2 * margin;
    const float left = -kCell * static_cast<float>(margin);
    const float top = kCell * static_cast<float>(plan_cells + margin);
    const float size = kCell * static_cast<float>(cells);
    WorldPlan s;
    s.textures.assign(kTextureNames, kTextureNames + kTextureCount);
    s.materials = material_section();

    std::vector<Mesh> meshes(kModelCount);
    meshes[kModelGround] = flat(0, 0, kCell, -kCell, 0, false, kTexGround);
    meshes[kModelGround].colour[0] = 204.0f;
    meshes[kModelGround].uses = cells * cells;
    // Low and wide enough that the narrow view from the ground sees it above
    // the horizon, out to the camera's far distance.
    meshes[kModelSky] = flat(-12 * kCell, 12 * kCell, 12 * kCell, -12 * kCell, 0, true, kTexSky);
    meshes[kModelSky].uses = 1;
    meshes[kModelBase] = box(60, 40, 30, kTexRock);
    meshes[kModelBase].uses = 1;
    meshes[kModelTower] = box(12, 12, 90, kTexRock);
    meshes[kModelTower].uses = 1;
    meshes[kModelPad] = flat(-20, 20, 20, -20, 0.5f, false, kTexTarget);
    meshes[kModelPad].uses = 1;
    meshes[kModelTruck] = box(4, 3, 8, kTexRock);
    meshes[kModelTruck].uses = 1;
    meshes[kModelFieldBase] = box(8, 6, 16, kTexRock);
    meshes[kModelFieldBase].uses = 1;
    meshes[kModelFlyout] = box(0.5f, 0.5f, 1.0f, kTexTarget);
    meshes[kModelFlyout].uses = 1;
    meshes[kModelBeam] = rod(0.3f, kTexTarget);
    meshes[kModelBeam].colour[1] = 80.0f;
    meshes[kModelBeam].colour[2] = 80.0f;
    meshes[kModelBeam].uses = 1;
    meshes[kModelTankHull] = box(3.5f, 5, 2.5f, kTexRock);
    meshes[kModelTankTurret] = box(2.2f, 2.2f, 1.5f, kTexTarget);
    meshes[kModelTankGun] = bar(0.25f, 5, kTexRock);
    meshes[kModelTurretPedestal] = box(3, 3, 3, kTexRock);
    meshes[kModelTurretHousing] = box(2, 2, 2, kTexTarget);
    meshes[kModelTurretBarrel] = bar(0.3f, 5, kTexRock);
    // A post a mech's height and more, seen over the ground from the cockpit.
    meshes[kModelWaypoint] = box(1.0f, 1.0f, 24.0f, kTexTarget);
    // The ramp about its middle: the slope from x -30 (the ground) to 30,
    // then its top to 50, both facing up and 30 m wide.
    {
        Mesh& ramp = meshes[kModelRamp];
        ramp.points = {-30, 0,         15, 30, kRampRise, 15, 30, kRampRise, -15, -30, 0,         -15,
                       30,  kRampRise, 15, 50, kRampRise, 15, 50, kRampRise, -15, 30,  kRampRise, -15};
        const float length = std::hypot(60.0f, kRampRise);
        ramp.quads = {{{0, 1, 2, 3}, {-kRampRise / length, 60.0f / length, 0}}, {{4, 5, 6, 7}, {0, 1, 0}}};
        ramp.material = kTexRock;
    }
    for (const MissionModel m : {kModelTankHull, kModelTankTurret, kModelTankGun, kModelTurretPedestal,
                                 kModelTurretHousing, kModelTurretBarrel, kModelWaypoint, kModelRamp})
        meshes[m].uses = 1;
    // A world that does not wrap is closed by walls along its grid's edges,
    // higher than a mech, so that nobody walks off it into the grey.
    struct EdgeWall {
        MissionModel model;
        float x, z;
        std::pair<std::int32_t, std::int32_t> cell;
    };
    std::vector<EdgeWall> edges;
    if (!wrap) {
        constexpr float kHalfThick = 2.0f;
        for (std::int32_t i = 0; i < cells; ++i) {
            const float along = kCell * static_cast<float>(i) + kCell / 2;
            edges.push_back({kModelEdgeX, left + along, top - kHalfThick, {i, 0}});
            edges.push_back({kModelEdgeX, left + along, top - size + kHalfThick, {i, cells - 1}});
            edges.push_back({kModelEdgeZ, left + kHalfThick, top - along, {0, i}});
            edges.push_back({kModelEdgeZ, left + size - kHalfThick, top - along, {cells - 1, i}});
        }
        meshes[kModelEdgeX] = box(kCell / 2, kHalfThick, kEdgeWallHeight, kTexRock);
        meshes[kModelEdgeZ] = box(kHalfThick, kCell / 2, kEdgeWallHeight, kTexRock);
    }
    meshes[kModelEdgeX].uses = std::max<std::int32_t>(1, 2 * (wrap ? 0 : cells));
    meshes[kModelEdgeZ].uses = meshes[kModelEdgeX].uses;
    s.models = model_section(meshes);

    WorldNode camera{"camera1", kCamera};
    Record cam(488);
    cam.i32(0, kNodeWorld).i32(4, kNodeWindow).i32(8, -1).i32(12, -1);
    cam.f32(20, kBase[0]).f32(24, 40.0f).f32(28, kBase[1] - 150.0f);
    cam.f32(176, 1.0f).f32(180, 2000.0f).f32(208, 1.0f).f32(212, 1.0f).f32(216, 1.0f).f32(220, 1.0f);
    cam.f32(224, 1.0f).f32(228, 0.75f);
    camera.data = cam.bytes;
    camera.parents = {kNodeWorld};

    WorldNode window{"window1", kWindow};
    window.data = std::string(248, '\0');

    WorldNode display{"display", kDisplay};
    Record d(28);
    d.i32(0, 640).i32(4, 480).f32(16, 0.4f).f32(20, 0.5f).f32(24, 0.7f);
    display.data = d.bytes;

    WorldNode world{"world1", kWorld};
    Record w(188);
    w.i32(16, 1).f32(20, 0.55f).f32(24, 0.6f).f32(28, 0.7f).f32(32, 600.0f).f32(36, 2000.0f);
    w.f32(40, 200.0f).f32(44, 0.0f).f32(48, 0.002f);
    w.f32(52, left).f32(56, top).f32(60, size).f32(64, -size).f32(68, left + size).f32(72, top - size);
    w.i32(76, 16).i32(84, 1).i32(88, 1);
    // Columns and rows outside the grid map onto the last, or the first below 0.
    if (wrap) w.i32(80, 1).i32(92, cells - 1).i32(96, cells - 1);
    w.f32(100, kCell).f32(104, -kCell).f32(108, kCell / 2).f32(112, -kCell / 2);
    w.f32(116, 1.0f / kCell).f32(120, -1.0f / kCell).f32(124, -192.0f).f32(128, 3.0f).f32(132, 3.0f);
    w.i32(136, cells).i32(140, cells).f32(148, 1.0f).f32(152, 1.0f).f32(156, 1.0f).i32(160, 2);
    world.data = w.bytes;
    world.lists = i32_list({kNodeSun, kNodeFill});  // the lights; no sounds
    world.children = {kNodeCamera, kNodeSun, kNodeFill, kNodeSky, kNodeBase, kNodeTower, kNodePad, kNodeRamp};
    if (fight) world.children.push_back(kNodeTurret);
    for (std::size_t i = 0; i < edges.size(); ++i)
        world.children.push_back(kFirstGround + cells * cells + static_cast<std::int32_t>(i));

    // The props stand in the cells their points fall in.
    const auto cell_of = [left, top](const float at[2]) {
        return std::pair{static_cast<std::int32_t>((at[0] - left) / kCell),
                         static_cast<std::int32_t>((top - at[1]) / kCell)};
    };
    std::vector<std::vector<std::int32_t>> filed(static_cast<std::size_t>(cells) *
                                                 static_cast<std::size_t>(cells));
    const auto file_in = [&](std::int32_t node, std::pair<std::int32_t, std::int32_t> at) {
        filed[static_cast<std::size_t>(at.second) * static_cast<std::size_t>(cells) +
              static_cast<std::size_t>(at.first)]
            .push_back(node);
    };
    for (std::int32_t row = 0; row < cells; ++row) {
        for (std::int32_t col = 0; col < cells; ++col) file_in(kFirstGround + row * cells + col, {col, row});
    }
    const struct {
        MissionNode node;
        const char* name;
        MissionModel model;
        const float* at;
    } props[] = {{kNodeBase, "base", kModelBase, kBase},
                 {kNodeTower, "tower", kModelTower, kTower},
                 {kNodePad, "target_pad", kModelPad, kPad}};
    for (const auto& p : props) file_in(p.node, cell_of(p.at));
    file_in(kNodeRamp, cell_of(kRamp));
    // The edge walls' nodes follow the ground cells'.
    const std::int32_t first_edge = kFirstGround + cells * cells;
    for (std::size_t i = 0; i < edges.size(); ++i)
        file_in(first_edge + static_cast<std::int32_t>(i), edges[i].cell);
    if (fight) file_in(kNodeTurret, cell_of(kTurretAt));
    for (std::int32_t row = 0; row < cells; ++row) {
        for (std::int32_t col = 0; col < cells; ++col) {
            const std::vector<std::int32_t>& nodes =
                filed[static_cast<std::size_t>(row) * static_cast<std::size_t>(cells) +
                      static_cast<std::size_t>(col)];
            Record cell(72);
            const float x = left + kCell * static_cast<float>(col), z = top - kCell * static_cast<float>(row);
            cell.i32(0, 256).i32(4, -1).f32(8, x).f32(12, z);
            cell.f32(16, x).f32(24, z - kCell).f32(28, x + kCell).f32(32, 90.0f).f32(36, z);
            cell.f32(40, x + kCell / 2).f32(48, z - kCell / 2).f32(52, 192.0f);
            cell.i16(58, static_cast<std::int16_t>(nodes.size()));
            world.lists += cell.bytes;
            world.lists += i32_list(nodes);
        }
    }

    // The sun ("sunlight", which the world's parameters turn) and a fill light.
    const auto light = [](const char* name, float diffuse, float ambient, float r, float g, float b) {
        WorldNode n{name, kLight};
        Record l(208);
        l.f32(0, -0.8f).f32(4, 0.6f).f32(156, diffuse).f32(160, ambient).f32(164, r).f32(168, g).f32(172, b);
        l.u32(176, 0x233).f32(180, 20.0f).f32(184, 5000.0f).i32(200, 1);
        n.data = l.bytes;
        n.lists = i32_list({kNodeWorld});
        n.parents = {kNodeWorld};
        return n;
    };

    const auto prop = [&](const char* name, MissionModel model, float x, float y, float z, std::int32_t cx,
                          std::int32_t cz) {
        WorldNode n{name, kObject3d};
        // Active, with a bounding box; the ground and the props are the
        // surfaces the mechs stand on and the camera keeps out of.
        n.flags = 0x4 | 0x100;
        if (model != kModelSky) n.flags |= 0x8 | 0x10;
        n.model = model;
        const std::vector<float>& p = meshes[static_cast<std::size_t>(model)].points;
        for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
            for (std::size_t a = 0; a < 3; ++a) {
                if (k == 0 || p[k + a] < n.bbox[a]) n.bbox[a] = p[k + a];
                if (k == 0 || p[k + a] > n.bbox[3 + a]) n.bbox[3 + a] = p[k + a];
            }
        }
        n.cell_x = cx;
        n.cell_z = cz;
        n.data = object3d(x, y, z);
        n.parents = {kNodeWorld};
        return n;
    };

    s.nodes = {camera,
               window,
               display,
               world,
               light("sunlight", 0.8f, 0.3f, 1.0f, 0.95f, 0.85f),
               light("filllight", 0.3f, 0.1f, 0.6f, 0.7f, 0.9f)};
    s.nodes.push_back(prop("sky", kModelSky, kBase[0], 220.0f, kBase[1], -1, -1));
    for (const auto& p : props) {
        const auto [cx, cz] = cell_of(p.at);
        s.nodes.push_back(prop(p.name, p.model, p.at[0], 0.0f, p.at[1], cx, cz));
    }
    // The vehicle types' models, which the vehicles of those types copy, and
    // the beam weapon's: in no cell and under no parent, so that they are
    // never drawn themselves.
    for (const auto& [name, model] : {std::pair{"truck", kModelTruck}, std::pair{"mobilehq", kModelFieldBase},
                                      std::pair{"kelvra_beam", kModelBeam}}) {
        WorldNode n = prop(name, model, 0.0f, 0.0f, 0.0f, -1, -1);
        n.parents.clear();
        // A beam is no surface: the segment tests go through it.
        if (model == kModelBeam) n.flags &= ~(0x8 | 0x10);
        if (model == kModelFieldBase) {
            for (std::int32_t i = 0; i < 16; ++i) n.children.push_back(kNodeFieldBasePoints + i);
        }
        // Shots meet a truck, but nothing stands on it (as the tank).
        if (model == kModelTruck) {
            n.flags &= ~0x8u;
            for (std::int32_t i = 0; i < 16; ++i) n.children.push_back(kNodeTruckPoints + i);
        }
        s.nodes.push_back(n);
    }
    // A vehicle's drive points: its support points at its corners and its
    // collision points round its sides, low and high.
    const auto drive_points = [&s](std::int32_t parent, float half_x, float half_z, float low, float high) {
        for (std::int32_t i = 0; i < 16; ++i) {
            char name[24];
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (i < 4) {
                std::snprintf(name, sizeof name, "support%02d", i);
                // Round the vehicle, corner after corner: its attitude
                // takes each point's neighbours as the next ones.
                x = i == 1 || i == 2 ? half_x : -half_x;
                z = i >= 2 ? half_z : -half_z;
            } else {
                const std::int32_t k = i - 4;
                std::snprintf(name, sizeof name, "collide%02d", k);
                x = static_cast<float>(k % 3 - 1) * half_x;
                z = (k / 3) % 2 != 0 ? half_z : -half_z;
                y = k < 6 ? low : high;
            }
            WorldNode point{name, kObject3d};
            point.data = object3d(x, y, z);
            point.parents = {parent};
            s.nodes.push_back(point);
        }
    };
    drive_points(kNodeFieldBase, 8.0f, 6.0f, 1.0f, 5.0f);
    // The shot model, like the vehicle types' models in no cell and under no
    // parent: the shots hang it under their own nodes while they fly.
    {
        WorldNode n = prop(kFlyoutModelName, kModelFlyout, 0.0f, 0.0f, 0.0f, -1, -1);
        n.parents.clear();
        s.nodes.push_back(n);
    }
    // A part of a model under `parent`, placed in its parent's frame.
    const auto part = [&](const char* name, std::int32_t model, std::int32_t parent, float x, float y,
                          float z, std::vector<std::int32_t> children) {
        WorldNode n = model >= 0 ? prop(name, static_cast<MissionModel>(model), x, y, z, -1, -1)
                                 : WorldNode{name, kObject3d};
        if (model < 0) n.data = object3d(x, y, z);
        n.parents = {parent};
        n.children = std::move(children);
        return n;
    };
    // The tank type, copied by the vehicles of that type like the truck: its
    // hull, the turret the AI slews, the gun in it and the gun's firepoint,
    // from which its weapons fire. Both face -z, as the vehicle does.
    {
        WorldNode hull = prop("tank", kModelTankHull, 0.0f, 0.0f, 0.0f, -1, -1);
        hull.parents.clear();
        // Shots meet its hull, but nothing stands on it: its own ground
        // probes would find its roof.
        hull.flags &= ~0x8u;
        hull.children = {kNodeTankTurret};
        for (std::int32_t i = 0; i < 16; ++i) hull.children.push_back(kNodeTankPoints + i);
        s.nodes.push_back(hull);
        // Its parts above the hull are no surfaces: the tank's own ground
        // probes and collision sweeps would meet them.
        for (auto [name, model, parent, y, z, child] :
             {std::tuple{"turret", kModelTankTurret, kNodeTank, 2.5f, 0.0f, kNodeTankGun},
              std::tuple{"gun", kModelTankGun, kNodeTankTurret, 0.8f, -1.5f, kNodeTankFirepoint}}) {
            WorldNode n = part(name, model, parent, 0.0f, y, z, {child});
            n.flags &= ~(0x8u | 0x10u);
            s.nodes.push_back(n);
        }
        s.nodes.push_back(part("firepoint", -1, kNodeTankGun, 0.0f, 0.0f, -5.5f, {}));
        drive_points(kNodeTank, 3.5f, 5.0f, 0.5f, 2.0f);
    }
    // The gun emplacement: a pedestal, its "healthy" marker, the housing
    // that turns, the barrel that pitches, the barrel's firepoint, its
    // centroid and its target point. Out of
    // the fight's world it stands nowhere, under a name no type begins.
    {
        WorldNode pedestal = prop(fight ? "turret_cannon_01" : "emplacement", kModelTurretPedestal,
                                  kTurretAt[0], 0.0f, kTurretAt[1], -1, -1);
        if (fight) {
            const auto [cx, cz] = cell_of(kTurretAt);
            pedestal.cell_x = cx;
            pedestal.cell_z = cz;
        } else {
            pedestal.parents.clear();
        }
        pedestal.children = {kNodeTurretHealthy, kNodeTurretBase, kNodeTurretCentroid, kNodeTurretTarget};
        s.nodes.push_back(pedestal);
        s.nodes.push_back(part("healthy", -1, kNodeTurret, 0.0f, 0.0f, 0.0f, {}));
        s.nodes.push_back(
            part("tur_housing", kModelTurretHousing, kNodeTurret, 0.0f, 3.0f, 0.0f, {kNodeTurretBarrel}));
        s.nodes.push_back(part("tur_barrel", kModelTurretBarrel, kNodeTurretBase, 0.0f, 1.0f, -1.0f,
                               {kNodeTurretFirepoint}));
        s.nodes.push_back(part("tur_fp", -1, kNodeTurretBarrel, 0.0f, 0.0f, -5.5f, {}));
        // The points the turret puts at its middle and where it is aimed at
        // (without them it would move its own node there).
        s.nodes.push_back(part("centroid", -1, kNodeTurret, 0.0f, 2.0f, 0.0f, {}));
        s.nodes.push_back(part("target", -1, kNodeTurret, 0.0f, 3.0f, 0.0f, {}));
    }
    // The marker is no surface (mechs walk through it and shots pass it),
    // and its box is its model's, which the world files it by wherever the
    // waynet moves it.
    WorldNode waypoint = prop("waypoint", kModelWaypoint, 0.0f, 0.0f, 0.0f, -1, -1);
    waypoint.parents.clear();
    waypoint.flags &= ~(0x8 | 0x10);
    waypoint.flags |= 0x200;
    s.nodes.push_back(waypoint);
    drive_points(kNodeTruck, 4.0f, 3.0f, 1.0f, 4.0f);
    {
        const auto [cx, cz] = cell_of(kRamp);
        s.nodes.push_back(prop("ramp", kModelRamp, kRamp[0] + 30.0f, 0.0f, kRamp[1], cx, cz));
    }
    // The dead mechs' effects are bound to this carrier when the world loads
    // (the effects name its nodes) and to a dead mech's model when they play.
    {
        WorldNode carrier{kWreckCarrier, kObject3d};
        carrier.data = object3d(0.0f, 0.0f, 0.0f);
        std::vector<const char*> names(std::begin(kBurnNodes), std::end(kBurnNodes));
        names.insert(names.end(), std::begin(kLimbNodes), std::end(kLimbNodes));
        for (std::size_t i = 0; i < names.size(); ++i)
            carrier.children.push_back(kNodeWreckParts + static_cast<std::int32_t>(i));
        s.nodes.push_back(carrier);
        for (const char* name : names) s.nodes.push_back(part(name, -1, kNodeWreckCarrier, 0, 0, 0, {}));
    }
    s.nodes.reserve(s.nodes.size() + static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells));
    for (std::int32_t row = 0; row < cells; ++row) {
        for (std::int32_t col = 0; col < cells; ++col) {
            const float x = left + kCell * static_cast<float>(col), z = top - kCell * static_cast<float>(row);
            s.nodes.push_back(prop("ground", kModelGround, x, 0.0f, z, col, row));
            // Terrain: the one kind of node the copies of a wrapping world's cells draw.
            s.nodes.back().flags |= 0x8000;
        }
    }
    for (const EdgeWall& e : edges) s.nodes.push_back(prop("edge", e.model, e.x, 0.0f, e.z, e.cell.first, e.cell.second));
    return s;
}

// A 32 x 32 sixteen-bit (5-6-5) texture: a checker of two shades of its
// colour with a little seeded noise, so that each texture is told apart.
std::string texture_image(Rng& rng, int r, int g, int b) {
    constexpr int kSide = 32;
    std::vector<std::uint16_t> pixels;
    pixels.reserve(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int shade = ((x / 8 + y / 8) % 2 == 0 ? 200 : 160) + static_cast<int>(rng.below(40));
            pixels.push_back(rgb565(r * shade / 255, g * shade / 255, b * shade / 255));
        }
    }
    return picture16(kSide, kSide, pixels);
}

// ---- The reader files.

// An AI reader file: a one-item list holding the entry list.
Item ai_file(std::vector<Item> entries) {
    return list({list(std::move(entries))});
}

Item vec3(float x, float y, float z) {
    return list({decimal(x), decimal(y), decimal(z)});
}

// A net file of `version` named `name` (none for a behaviour net) whose nodes
// node_00, node_01 ... stand at `points` (x, z) with their links and keys.
struct NetNode {
    float x, z;
    std::vector<std::int32_t> links;
    std::vector<Item> keys;
};
std::string net_file(std::int32_t version, const char* name, const std::vector<NetNode>& nodes) {
    std::vector<Item> entries{text("version"), list({whole(version)})};
    if (name != nullptr) {
        entries.push_back(text("name"));
        entries.push_back(list({text(name)}));
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NetNode& n = nodes[i];
        std::vector<Item> links;
        for (std::int32_t l : n.links) links.push_back(whole(l));
        std::vector<Item> items{whole(0), vec3(n.x, 0, n.z), list(std::move(links))};
        items.insert(items.end(), n.keys.begin(), n.keys.end());
        char entry[16];
        std::snprintf(entry, sizeof entry, "node_%02d", static_cast<int>(i));
        entries.push_back(text(entry));
        entries.push_back(list(std::move(items)));
    }
    return encode(ai_file(std::move(entries)));
}

// The world's animations. A field base's controls take their destroy
// animation by the vehicle's name, else by its type: one definition under the
// type "mobilehq" serves every field base, its root the world's model of that
// type, played when it is called for; the turrets' definitions name it as
// their generic destroy animation. Its sequence holds one event that does
// nothing: an empty sequence is a sequence error when it plays, which breaks
// the definition for the rest of the world's missions (the next mission's
// turrets then found no destroy animation and took no hits).
std::string world_animations() {
    constexpr std::uint8_t kEventNothing = 39;
    constexpr std::uint32_t kEventNothingLength = 12;
    anim_test::File file;
    // The same for the tank type.
    for (const char* type : {"mobilehq", "tank"}) {
        anim_test::Definition destroy;
        destroy.name = type;
        destroy.anim_name = type;
        destroy.activation = 3;  // on call
        destroy.sequences.push_back({"destroyed", 0, {anim_test::event(kEventNothing, kEventNothingLength)}});
        file.definitions.push_back(destroy);
    }
    add_mech_effects(file);
    const anim_test::Bytes bytes = anim_test::write(file).bytes;
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string player_waynet(const std::string& name, float heading, float metres) {
    const float h = heading * 3.14159265f / 180.0f;
    const float ahead[2] = {kPlayerStart[0] - metres * std::sin(h), kPlayerStart[1] - metres * std::cos(h)};
    return net_file(107, name.c_str(),
                    {{ahead[0], ahead[1], {1}, {text("name"), list({text("nav_alpha")})}},
                     {kTower[0], kTower[1] + 60, {2}, {text("name"), list({text("nav_beta")})}},
                     {kPad[0], kPad[1], {}, {text("name"), list({text("nav_target")})}}});
}

void write_mission(GameBuild& game) {
    Rng rng(game.options.seed ^ 0x6d31u);
    const std::int32_t cells = game.large() ? kLargeCells : kSmallCells;

    // The world: its nodes, materials, models and the cells of its ground,
    // read by the world's script when the mission loads.
    game.tree.file("qbd/c1/draxel.qbd", write_world(mission_world(cells, true, false)));
    game.tree.file("c1.gs", "DraxelReadQBDFile qbd\\c1\\draxel.qbd\nAnimSetQBDFile qbd\\c1\\anim.qbd\n");
    game.tree.file("qbd/c1/anim.qbd", world_animations());

    // Its textures, by the names the world's texture directory gives.
    const int colours[kTextureCount][3] = {{110, 150, 70}, {120, 160, 235}, {150, 140, 130}, {230, 60, 40}};
    std::vector<LibraryTexture> textures;
    for (std::int32_t i = 0; i < kTextureCount; ++i)
        textures.push_back(
            {kTextureNames[i], texture_image(rng, colours[i][0], colours[i][1], colours[i][2])});
    game.tree.file("qbd/c1/rtexture.qbd", build_texture_library(textures));

    // The world's reader archive: the sky and weather of missions m1, m2 and
    // mp1, the same for each (their fog, the sun's angle and light, the jet
    // ceiling, the air's temperature and its snow).
    const float sun_heading = rng.between(20.0f, 70.0f);
    const Item weather =
        list({text("fog"),
              list({text("range"), list({decimal(600), decimal(2000)}), text("hwrange"),
                    list({decimal(800), decimal(2400)}), text("color"), vec3(0.55f, 0.6f, 0.7f), text("altitude"),
                    list({decimal(200), decimal(0)})}),
              text("sun"),
              list({text("orientation"), vec3(-45, sun_heading, 0), text("diffuse"), decimal(0.8f), text("ambient"),
                    decimal(0.3f)}),
              text("jet_ceiling"), decimal(160), text("ambient_temperature"), decimal(22), text("weather"),
              list({text("type"), text("SNOW"), text("particles"), whole(300), text("color"), vec3(255, 255, 255),
                    text("wind"), list({text("dir"), decimal(0.5f), text("vel"), decimal(1)}), text("gravity"),
                    decimal(1), text("alpha_gradient"), list({decimal(1), decimal(0.05f)})})});
    // The network mission mp1 has the same sky and weather.
    std::vector<Item> blocks = {text("m1"), weather, text("m2"),  weather, text("m3"), weather,
                                text("m4"), weather, text("m5"),  weather, text("m6"), weather,
                                text("m7"), weather, text("mp1"), weather};
    for (const std::string& block : action_blocks()) blocks.insert(blocks.end(), {text(block), weather});
    game.entry("qbd/c1/reader.qbd", "world.qrd", encode(list(std::move(blocks))));

    // Where the AI's vexa starts in each mission: by the pad in mission 2,
    // some 650 m from the player's start and so beyond its 600 m activation
    // range; in mission 1 due east of the player's start across open ground,
    // some 470 m off and inside it.
    const float raid_x = kPad[0] + rng.between(-30, 30), raid_z = kPad[1] + rng.between(-30, 30);
    const float fight_x = kPad[0] + rng.between(-20, 20), fight_z = kBase[1] - 100 + rng.between(-20, 20);

    // The vehicle records: the player's start (its mech brul), the stealth
    // vehicle, the AI's mech vexa on net 1, the field base on net 2 and a
    // ground vehicle of the AI's side.
    const auto head = [](std::int32_t net, float x, float z, float heading) {
        return std::vector<Item>{whole(net), vec3(x, 0, z), decimal(heading)};
    };
    const float(&start)[2] = kPlayerStart;
    // The player faces the open ground and its first navigation point, 60 m
    // ahead (a heading h faces (-sin h, -cos h)); in mission 2 over it
    // toward the tower and the pad.
    constexpr float kRaidHeading = 315.0f;
    const auto player_record = [&](float heading) {
        std::vector<Item> player = head(0, start[0], start[1], heading);
        player.insert(player.end(), {whole(1), text("p12"), list({text("brul"), whole(0), whole(0)})});
        return player;
    };
    // The vexa's record at (x, z) with the AI's parameters (vexa_params): it
    // wakes when the player comes within 600 m and fights it 60 to 100 m off,
    // circling it; `fire_range` is the first of its three fire-control
    // numbers, the range its search for a volley's target grows to (the old
    // mission's 0 in mission 2, the reader's default in mission 1), and it
    // fires for 1 s and then waits 3 (at 80 m, circling at its full
    // throttle, a wait of 5 s left a player who stood and never fired alive
    // after 300 s).
    const auto vexa_record = [&head](float x, float z, float heading, float fire_range, bool pressing) {
        std::vector<Item> vexa = head(1, x, z, heading);
        vexa.insert(vexa.end(), {whole(2), text("p12"), list({text("vexa"), whole(0), whole(0)}),
                                 text("params"), vexa_params(600, fire_range, 3)});
        for (Item& item : vexa_circling()) vexa.push_back(std::move(item));
        // Pressing on: it does not stop to look round on a timer or when
        // aimed at, only when hit.
        for (Item& item : vexa_activity(pressing)) vexa.push_back(std::move(item));
        return vexa;
    };
    std::vector<Item> base = head(2, kBase[0] - 80, kBase[1], 90);
    base.insert(base.end(), {whole(1), text("korv3"), list({whole(1)})});
    // A ground vehicle of the AI's side standing by the tower, on no net.
    // Its driver's name is what the target display shows for it.
    std::vector<Item> truck = head(0, kTower[0] + 40, kTower[1] - 30, 180);
    truck.insert(truck.end(), {whole(2), text("pilot"), list({text("Cpl. Dessa Kol")})});
    // The fight's tank of the AI's side on its own net (3), awake with the
    // player within 300 m, which keeps to its round (it leaves it for no
    // target), seeks targets out to 400 m and, once aimed, fires for 4 s
    // (longer than its cannon's 2.5 s between rounds), then waits 10 s: a
    // tank that drives its round and fires all the time wins the fight for
    // its side before the player's beams destroy the AI's mech.
    std::vector<Item> tank = head(3, kTankNet[0][0], kTankNet[0][1], 90);
    tank.insert(tank.end(), {whole(2), text("params"),
                             list({decimal(200), whole(0), decimal(400), decimal(900), decimal(10),
                                   decimal(30), decimal(400), decimal(4), decimal(10)}),
                             text("pilot"), list({text("Sgt. Orrin Vale")})});
    const auto vehicle_records = [&](std::vector<Item> vexa, float player_heading, bool fight) {
        std::vector<Item> records = {text("player"),      list(player_record(player_heading)),
                                     text("stealth"),     list(head(0, kBase[0], kBase[1] - 200, 0)),
                                     text("vexa_01"),     list(std::move(vexa)),
                                     text("mobilehq_01"), list(base),
                                     text("truck_01"),    list(truck)};
        if (fight) records.insert(records.end(), {text("tank_01"), list(tank)});
        return encode(ai_file(std::move(records)));
    };

    // What both missions hold besides: the field base's way out of the base
    // and its wait for a call (net 2), the player's waynet of three
    // navigation points from the base to the pad, a region round the base
    // (the ground the field base keeps to) and the editor's one teleport
    // place, by the pad.
    //
    // Mission 2's field base can be called: its net has the field-base point
    // "mfb_alpha" on the player's start (an arrangenodes node, so the bases'
    // waynet holds it) and, linked from it, the base's place 30 m north of
    // it, a deploy node that faces away from the point. The base waits at its
    // start for the call (the deploy valve), then takes the wait's second
    // link round the north of the base to its place; there the place's
    // deploy sets the base's own valve (its arrival) while the call holds,
    // and once the call is over it drives back round the north to its start.
    const auto common_files = [&](const std::string& archive, const std::string& mission, bool callable,
                                  float heading) {
        const float point[2] = {start[0], start[1]};
        const Item wait = callable ? list({text("mcbdeploy"), whole(1), decimal(5)})
                                   : list({text("gate_open"), whole(1), decimal(5)});
        std::vector<NetNode> base_net = {{kBase[0] - 80, kBase[1], {1}, {}},
                                         {kBase[0] + 40, kBase[1] - 160, {0}, {text("mcbwait"), wait}}};
        if (callable) {
            base_net[1].links.push_back(4);
            const float north = kBase[1] + 80;
            const std::vector<Item> point_keys = {text("name"), list({text("mfb_alpha")}),
                                                  text("arrangenodes"), list({decimal(30)})};
            const std::vector<Item> place_keys = {
                text("deploy"),
                list({text("mobilehq_01"), whole(1), text("mfb_alpha_done"), whole(1), whole(2)})};
            base_net.push_back({point[0], point[1], {3}, point_keys});
            base_net.push_back({point[0], point[1] + 30, {6}, place_keys});
            // The way there (4, 5) and the way back (6, 7).
            base_net.push_back({kBase[0] - 80, north, {5}, {}});
            base_net.push_back({point[0] + 10, north, {3}, {}});
            base_net.push_back({point[0] + 50, north - 20, {7}, {}});
            base_net.push_back({kBase[0] - 90, north, {0}, {}});
        }
        game.entry(archive, "net_02.qrd", net_file(106, nullptr, base_net));
        // Mission N loads the waynet "waynet_N".
        const std::string waynet = "waynet_" + mission.substr(mission.rfind('m') + 1);
        game.entry(archive, waynet + ".qrd", player_waynet(waynet, heading));
        const std::string region = "reg_" + mission + "_base";
        game.entry(archive, region + ".qrd",
                   net_file(108, region.c_str(),
                            {{kBase[0] - 150, kBase[1] - 150, {1}, {}},
                             {kBase[0] - 150, kBase[1] + 150, {2}, {}},
                             {kBase[0] + 150, kBase[1] + 150, {3}, {}},
                             {kBase[0] + 150, kBase[1] - 150, {0}, {}}}));
        game.entry(archive, "location.qrd",
                   encode(list({list({text("Pad Gate"), list({list({decimal(kPad[0]), decimal(0), decimal(kPad[1] - 50)}),
                                                             decimal(90)})})})));
    };
    // The objective met when the target vehicle falls, which sets
    // target_down, and the secondary one of reaching the pad.
    const Item destroy_target = list({text("destroy_entity"),
                                      list({text("desc"), text("Destroy the target vehicle"), text("set_valve"),
                                            list({text("target_down"), whole(1)}), text("vexa_01")})});
    const Item reach_pad = list({text("reach_area"), list({text("desc"), text("Reach the landing pad"), text("radius"),
                                                          decimal(40), text("point"), vec3(kPad[0], 0, kPad[1])})});
    // The valves both missions have: the base's gate, the target's fall
    // (which asks for the mission's completion) and their union.
    const std::vector<Item> gate_and_target = {
        text("gate_open"),
        list({text("value"), list({whole(0)})}),
        text("target_down"),
        list({text("value"), list({whole(0)}), text("missioncomplete"), list({whole(1)})}),
        text("all_clear"),
        list({text("all_nonzero"), list({whole(1)}), text("namelist"), list({text("gate_open"), text("target_down")})})};

    // ---- Mission 1 (c1m1), a fight: the vexa starts within its activation
    // range of the player and comes at it along its net; the mission is won
    // by destroying it and lost with the player's mech. No timer and no valve
    // ends it.
    const std::string m1 = "qbd/c1/readerm1.qbd";
    // Its second secondary objective names a navigation point of the
    // player's waynet, which the objectives list shows beside its words.
    const Item secondary_m1 =
        list({reach_pad.items[0], reach_pad.items[1], text("reach_area"),
              list({text("desc"), text("Scout the tower"), text("radius"), decimal(40), text("nav"),
                    text("nav_beta")})});
    game.entry(m1, "objectives.qrd",
               encode(list({text("m1"),
                            list({text("desc"), text("Stop the raider"), text("primary"), destroy_target,
                                  text("secondary"), secondary_m1, text("fail"),
                                  list({text("destroy_entity"),
                                        list({text("desc"), text("Your mech is destroyed"), text("player")})})})})));
    game.entry(m1, "aiv.qrd", vehicle_records(vexa_record(fight_x, fight_z, 270, 200, true), kPlayerStartHeading, true));
    game.entry(m1, "valves.qrd", encode(ai_file(gate_and_target)));
    // Net 1: from the vexa's start across the open ground to the player's
    // start, its last leg back and forth by the player's start.
    game.entry(m1, "net_01.qrd",
               net_file(106, nullptr,
                        {{fight_x, fight_z, {1}, {}},
                         {(fight_x + start[0]) / 2, (fight_z + start[1]) / 2, {2}, {}},
                         {start[0] + 60, start[1] - 40, {1}, {}}}));
    // Net 3: the tank's round by the emplacement.
    game.entry(m1, "net_03.qrd",
               net_file(106, nullptr,
                        {{kTankNet[0][0], kTankNet[0][1], {1}, {}},
                         {kTankNet[1][0], kTankNet[1][1], {2}, {}},
                         {kTankNet[2][0], kTankNet[2][1], {0}, {}}}));
    common_files(m1, "c1m1", false, kPlayerStartHeading);

    // ---- Mission 2 (c1m2), won by the player's fire or, failing that, by
    // its valves: a hidden time limit of 0 s sets raid_clock on the first
    // step, whose delayed update sets raid_over 240 s later, which destroys
    // the vexa, which meets the primary objective. The vexa patrols round the
    // pad, beyond its activation range of the player's start: the delay gives
    // a player the time to walk there and destroy it first.
    const std::string m2 = "qbd/c1/readerm2.qbd";
    game.entry(m2, "objectives.qrd",
               encode(list({text("m2"),
                            list({text("desc"), text("Destroy the raider"), text("primary"), destroy_target,
                                  text("secondary"),
                                  list({text("time_limit"),
                                        list({whole(0), text("visible"), whole(0), text("set_valve"),
                                              list({text("raid_clock"), whole(1)})}),
                                        reach_pad.items[0], reach_pad.items[1]})})})));
    game.entry(m2, "aiv.qrd", vehicle_records(vexa_record(raid_x, raid_z, 270, 0, false), kRaidHeading, false));
    std::vector<Item> raid_valves(gate_and_target.begin(), gate_and_target.begin() + 4);
    raid_valves.insert(
        raid_valves.end(),
        {text("raid_clock"),
         list(
             {text("value"), list({whole(0)}), text("delayupdate"), list({text("raid_over"), decimal(240)})}),
         text("raid_over"),
         list({text("value"), list({whole(0)}), text("destroy"), list({text("vexa_01"), whole(1)})})});
    raid_valves.insert(raid_valves.end(), gate_and_target.begin() + 4, gate_and_target.end());
    game.entry(m2, "valves.qrd", encode(ai_file(raid_valves)));
    // Net 1: the vexa's patrol round the pad, its last leg held by the gate.
    game.entry(
        m2, "net_01.qrd",
        net_file(
            106, nullptr,
            {{kPad[0] - 120, kPad[1] - 120, {1}, {}},
             {kPad[0] + 120, kPad[1] - 120, {2}, {}},
             {kPad[0] + 120, kPad[1] + 120, {3}, {}},
             {kPad[0] - 120, kPad[1] + 120, {0}, {text("valve"), list({whole(1), text("gate_open")})}}}));
    common_files(m2, "c1m2", true, kRaidHeading);

    // ---- Missions 5 and 6 (c1m5, c1m6), in no campaign: ground where the
    // world's walls and slopes meet what moves. A primary objective far off
    // in the north-east keeps each going until the player's mech falls.
    const Item far_corner =
        list({text("reach_area"), list({text("desc"), text("Reach the far corner"), text("radius"),
                                        decimal(10), text("point"), vec3(1000, 0, 1000)})});
    const auto test_ground = [&](const std::string& archive, const char* block, std::vector<Item> records) {
        game.entry(
            archive, "objectives.qrd",
            encode(list(
                {text(block),
                 list({text("desc"), text("Test ground"), text("primary"), far_corner, text("fail"),
                       list({text("destroy_entity"),
                             list({text("desc"), text("Your mech is destroyed"), text("player")})})})})));
        game.entry(archive, "aiv.qrd", encode(ai_file(std::move(records))));
    };
    // Pressing on, as the fight's vexa: no look round on a timer or when
    // aimed at.
    const Item pressing_on = list({decimal(5), decimal(15), decimal(10), decimal(20), whole(1), decimal(30),
                                   decimal(15), decimal(50), decimal(1), whole(0), whole(1), decimal(0.2f),
                                   decimal(1), whole(0), whole(1), whole(0), whole(0)});
    // An AI ground vehicle of the other side on `net`, awake wherever the
    // player is, that drives its net without leaving it for the player or
    // stopping to look round.
    const auto ai_truck = [&head, &pressing_on](std::int32_t net, float x, float z, float heading) {
        std::vector<Item> record = head(net, x, z, heading);
        record.insert(record.end(), {whole(2), text("params"),
                                     list({decimal(2000), whole(0), decimal(400), decimal(900), decimal(10),
                                           decimal(30), decimal(400), decimal(4), decimal(2)}),
                                     text("p8"), pressing_on});
        return record;
    };
    // c1m5: truck_01 drives west along z 420 from east of the tower to west
    // of it, through the tower; truck_02 drives east up the ramp and back.
    // The player's mech stands north-east of the tower, facing it.
    const std::string m5 = "qbd/c1/readerm5.qbd";
    std::vector<Item> onlooker = head(0, kTower[0] + 80, kTower[1] + 100, 38.66f);
    onlooker.insert(onlooker.end(), {whole(1), text("p12"), list({text("brul"), whole(0), whole(0)})});
    test_ground(m5, "m5",
                {text("player"), list(onlooker), text("truck_01"), list(ai_truck(2, 700, kTower[1], 90)),
                 text("truck_02"), list(ai_truck(3, kRamp[0] - 30, kRamp[1], 270))});
    game.entry(
        m5, "net_02.qrd",
        net_file(106, nullptr, {{kTower[0] + 50, kTower[1], {1}, {}}, {kTower[0] - 60, kTower[1], {0}, {}}}));
    game.entry(
        m5, "net_03.qrd",
        net_file(106, nullptr, {{kRamp[0] - 20, kRamp[1], {1}, {}}, {kRamp[0] + 65, kRamp[1], {0}, {}}}));
    // c1m6: the player's mech north-east of the tower and a vexa of the
    // player's side as far south-west of it, so that the tower stands in the
    // middle of the straight way between them. The vexa, the player's
    // lancemate, follows the player: it must find its way round the tower.
    const std::string m6 = "qbd/c1/readerm6.qbd";
    std::vector<Item> watcher = head(0, kTower[0] + 90, kTower[1] + 120, 36.87f);
    watcher.insert(watcher.end(), {whole(1), text("p12"), list({text("brul"), whole(0), whole(0)})});
    // The vexa south-west of the tower, of the side `team`, awake wherever
    // the player is and free to leave its net from the start.
    const auto tower_vexa = [&head, &pressing_on](std::int32_t team) {
        std::vector<Item> vexa = head(1, kTower[0] - 90, kTower[1] - 120, 216.87f);
        vexa.insert(vexa.end(),
                    {whole(team), text("p12"), list({text("vexa"), whole(0), whole(0)}), text("params"),
                     list({decimal(2000), whole(1), decimal(400), decimal(900), decimal(10), decimal(30),
                           decimal(0), decimal(1), decimal(2)}),
                     text("p8"), pressing_on});
        return vexa;
    };
    const std::vector<Item> follower = tower_vexa(1);
    test_ground(m6, "m6", {text("player"), list(watcher), text("vexa_01"), list(follower)});

    // c1m7: the same places, the vexa of the AI's side: awake and free to
    // leave its net for the player from the start, it fights its way to the
    // player's mech round the tower that stands in the straight way.
    const std::string m7 = "qbd/c1/readerm7.qbd";
    test_ground(m7, "m7", {text("player"), list(watcher), text("vexa_01"), list(tower_vexa(2))});
    // The vexa's net in both, by its start.
    for (const std::string& archive : {m6, m7})
        game.entry(archive, "net_01.qrd",
                   net_file(106, nullptr,
                            {{kTower[0] - 90, kTower[1] - 120, {1}, {}},
                             {kTower[0] - 120, kTower[1] - 140, {0}, {}}}));

    // The network mission c1mp1 on the same world: the player's start and the
    // numbered spawns "remote_0" to "remote_3" by the pad, where each
    // player's mech is placed by its player number, and no AI. The host is
    // player 1 and the joiners 2 and 3. Players 1 and 2 stand 60 m apart,
    // each with the other some 10 degrees aside, well inside the cockpit's
    // view of 57 degrees, so that two players see each other from the start.
    // Player 3 stands beyond player 2, as seen from player 1: it has 1 and 2
    // either side of straight ahead and player 1 has 2 and 3 either side;
    // only player 2 has its back to player 3 (no three places give each of
    // three players both others inside a view narrower than 60 degrees: the
    // angles of their triangle make 180). Player 0 stands 100 m south of the
    // middle, facing it. The game sets each player 10 m off its spawn by its
    // number (player 1 north, 2 north-east, 3 east, 0 north-west), so each
    // spawn stands that far the other way.
    const std::string mp1 = "qbd/c1/readermp1.qbd";
    std::vector<Item> mp_records = {text("player"), list(player_record(135))};
    constexpr float kMpMiddle[2] = {kPad[0] + 90, kPad[1] - 80};
    constexpr float kSetOff[4][2] = {{-10, 10}, {0, 10}, {10, 10}, {10, 0}};
    // Where each player stands, from the middle, and the players it faces:
    // its heading halves the angle between them (player 2 faces a point 10 m
    // beside player 1).
    struct MpStand {
        float x, z;
        float look[2][2];
    };
    static constexpr MpStand kStands[4] = {{0, -100, {{0, 0}, {0, 0}}},
                                           {-30, 0, {{30, 0}, {85, -40}}},
                                           {30, 0, {{-30, -10}, {-30, -10}}},
                                           {85, -40, {{-30, 0}, {30, 0}}}};
    for (std::int32_t k = 0; k < 4; ++k) {
        const MpStand& at = kStands[k];
        float dx = 0, dz = 0;
        for (const auto& look : at.look) {
            const float lx = look[0] - at.x, lz = look[1] - at.z;
            const float length = std::hypot(lx, lz);
            dx += lx / length;
            dz += lz / length;
        }
        // A heading h faces (-sin h, -cos h).
        const float heading = std::atan2(-dx, -dz) * 180.0f / 3.14159265f;
        std::vector<Item> spawn =
            head(0, kMpMiddle[0] + at.x - kSetOff[k][0], kMpMiddle[1] + at.z - kSetOff[k][1], heading);
        spawn.insert(spawn.end(), {whole(1), text("p12"), list({text("brul"), whole(0), whole(0)})});
        mp_records.push_back(text("remote_" + std::to_string(k)));
        mp_records.push_back(list(spawn));
    }
    game.entry(mp1, "aiv.qrd", encode(ai_file(mp_records)));
    game.entry(mp1, "objectives.qrd",
               encode(list({text("mp1"), list({text("desc"), text("Last mech standing")})})));

    // The vehicle types the records' type words name: the ground vehicle and
    // the field base, each with its camera mode and its drive's settings.
    game.entry("qbd/reader.qbd", "vehicle.qrd",
               encode(list({text("truck"),
                            list({text("common_mode"), list({whole(1)}), text("speed"), list({decimal(12)}),
                                  text("turn"), list({decimal(40)})}),
                            // The tank: its light gun in the gun, fired from
                            // the gun's firepoint, and its engine's sound.
                            text("tank"),
                            list({text("common_mode"),
                                  list({whole(1), text("weapons"),
                                        list({list({text("prennic"), whole(1), whole(0), whole(0)})}),
                                        text("sounds"), list({text("engine"), text("tank_engine")})}),
                                  text("speed"), list({decimal(8)}), text("turn"), list({decimal(30)})}),
                            text("mobilehq"),
                            list({text("common_mode"), list({whole(2)}), text("speed"), list({decimal(6)}),
                                  text("turn"), list({decimal(20)})}),
                            // The free camera every mission makes: its motion
                            // is its block's fourth item. Its node is bare, so
                            // its supports and collision points are given here.
                            text("stealth"),
                            list({text("common_mode"), list({whole(1)}), text("motion"),
                                  list({text("mode"), list({text("basic")}), text("platform"),
                                        list({list({decimal(-1), decimal(0), decimal(-1)}),
                                              list({decimal(1), decimal(0), decimal(-1)}),
                                              list({decimal(1), decimal(0), decimal(1)}),
                                              list({decimal(-1), decimal(0), decimal(1)})}),
                                        text("collision"),
                                        list({list({decimal(0), decimal(0), decimal(-1)}),
                                              list({decimal(0), decimal(0), decimal(1)})})})})})));
    // The player module's settings: the nominal gravity of the vehicles' drives.
    game.entry("qbd/reader.qbd", "player.qrd", encode(list({text("nom_gravity"), list({decimal(60)})})));

    // The briefings of campaign world c1's missions 1 and 2 ("brief_c11",
    // "brief_c12"). The briefing's buttons along the foot of the screen; their pictures
    // are the menus' (brief_ABORT ...).
    std::vector<Item> briefing_buttons;
    {
        static constexpr struct {
            const char* name;
            int x, y;
        } kButtons[] = {{"ABORT", 20, 420},   {"REPLAY", 130, 420},  {"MECHLAB", 245, 420},
                        {"SALVAGE", 360, 420}, {"LAUNCH", 510, 420}, {"LOADING", 510, 375}};
        for (const auto& b : kButtons) {
            briefing_buttons.push_back(text(b.name));
            briefing_buttons.push_back(list({text("POSITION"), list({whole(b.x), whole(b.y)}), text("BITMAP"),
                                             list({text(std::string("brief_") + b.name)})}));
        }
        // The lance's reallocation box over the map, hidden until it is asked for.
        briefing_buttons.push_back(text("REALLOC_LIST"));
        briefing_buttons.push_back(list({text("POSITION"), list({whole(200), whole(120)}), text("BITMAP"),
                                         list({text("brief_rlist")}), text("NORMAL_FONT"), text("main_green"),
                                         text("SELECTED_FONT"), text("main_red"), text("SPACING"),
                                         list({whole(0), whole(18)}), text("OFFSET"), list({whole(6), whole(6)}),
                                         text("SIZE"), whole(8)}));
        briefing_buttons.push_back(text("REALLOC_OK"));
        briefing_buttons.push_back(list({text("POSITION"), list({whole(270), whole(330)}), text("BITMAP"),
                                         list({text("brief_rok")})}));
    }
    // A mission's section: its map, its voice (named as the section), then at
    // the voice's markers the pad's circle, the waypoint and the texts.
    const auto briefing = [](const char* name, const char* target = "Target: the raider") {
        return list(
            {// The voice's progress over the map's foot.
             text("BUTTONS"),
             list({text("TRANSPORT_PROGRESS"),
                   list({text("POSITION"), list({whole(245), whole(395)}), text("BITMAP"),
                         list({text("sliderunfilled")}), text("FILLBITMAP"), list({text("sliderfilled")})})}),
             text("MAP"), text("map_c1"), text("SOUND"),
             list({text(name), text("MARKERS"),
                   list({list({text("scenario_name"), list({text("at"), list({whole(40), whole(30)})}),
                               text("scenario_desc"), list({text("at"), list({whole(40), whole(50)})})}),
                         list({text("circle"),
                               list({text("at"), list({whole(420), whole(260)}), text("radius"),
                                     list({whole(40), whole(8)}), text("color"),
                                     list({whole(230), whole(60), whole(40)})}),
                               text("text"),
                               list({text("at"), list({whole(440), whole(280)}), text("string"),
                                     text(target)})}),
                         list({text("waypoint"), list({text("label"), text("nav_alpha")}), text("line"),
                               list({text("points"),
                                     list({list({whole(120), whole(120)}), list({whole(420), whole(260)})})})})})})});
    };
    std::vector<Item> briefings = {
        text("BRIEFINGDIALOG"), list({text("BUTTONS"), list(briefing_buttons)}), text("brief_c11"),
        briefing("brief_c11"), text("brief_c12"), briefing("brief_c12"),
        // The training world's four lessons, each with its map and its task.
        text("brief_t11"), briefing("brief_t11", "Walk to the tower, then the pad"), text("brief_t12"),
        briefing("brief_t12", "Destroy the drone by the tower"), text("brief_t13"),
        briefing("brief_t13", "Destroy the drone by the base"), text("brief_t14"),
        briefing("brief_t14", "Destroy both drones")};
    // The other campaign missions', each with its target's words.
    for (const auto& [section, target] : campaign_briefings())
        briefings.insert(briefings.end(), {text(section), briefing(section.c_str(), target.c_str())});
    // The Instant Action missions', each with its mission's task (without one
    // the briefing showed its buttons alone on a black screen).
    for (const auto& [section, task] : action_briefings())
        briefings.insert(briefings.end(), {text(section), briefing(section.c_str(), task.c_str())});
    game.entry("qbd/reader.qbd", "briefing.qrd", encode(dialog_file(std::move(briefings))));

    if (!game.options.texts) return;
    // Taken by id: the objective lists' headings, the line of a met
    // objective and the campaign's title.
    game.text(365, "Primary objectives");
    game.text(366, "Secondary objectives");
    game.text(3843, "Final objectives");
    game.text(3844, "Failure conditions");
    game.text(541, "Operation %1, Mission %2");
    game.text(611, "Objective met: %1");
    // An objective's navigation object, named after its words.
    game.text(512, "(%1)");
}

void write_world_files(GameBuild& game, const std::string& world, bool wrap) {
    // Always the small grid: the other worlds are there to be loaded, and the
    // large game's benchmarks need only c1's large world.
    game.tree.file("qbd/" + world + "/draxel.qbd", write_world(mission_world(kSmallCells, false, wrap)));
    game.tree.file(world + ".gs", "DraxelReadQBDFile qbd\\" + world + "\\draxel.qbd\nAnimSetQBDFile qbd\\" +
                                      world + "\\anim.qbd\n");
    game.tree.file("qbd/" + world + "/anim.qbd", world_animations());
    std::uint32_t salt = 0x6d31u;
    for (const char c : world) salt = salt * 31u + static_cast<unsigned char>(c);
    Rng rng(game.options.seed ^ salt);
    const int colours[kTextureCount][3] = {{150, 130, 80}, {120, 160, 235}, {140, 140, 150}, {230, 60, 40}};
    std::vector<LibraryTexture> textures;
    for (std::int32_t i = 0; i < kTextureCount; ++i)
        textures.push_back(
            {kTextureNames[i], texture_image(rng, colours[i][0], colours[i][1], colours[i][2])});
    game.tree.file("qbd/" + world + "/rtexture.qbd", build_texture_library(textures));
}

}  // namespace kv3test::synthetic
