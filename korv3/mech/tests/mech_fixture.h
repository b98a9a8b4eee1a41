#pragma once
// The mech body tests' common ground: a writer of mech library entries (the
// materials and the node trees) with mutators, a small synthetic mech, a
// definition file, motions, a height-field ground in the point-test record
// layout, and recording hooks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/vehicle_record.h"
#include "testing/testing.h"

namespace qcls {
struct Node;
}

namespace mechtest {

// ---- The library writer.

struct Material {
    std::string texture;  // empty: a colour material
};

struct Polygon {
    std::vector<std::uint32_t> vertices;
    std::uint32_t material = 0;
};

struct NodeSpec {
    std::string name;
    float at[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t klass = 5;
    std::vector<float> points;  // x, y, z each; a model when not empty
    std::vector<Polygon> polygons;
    std::vector<NodeSpec> children;
};

void put_u32(std::string& out, std::uint32_t v);
void put_f32(std::string& out, float v);
std::string materials_bytes(const std::vector<Material>& materials);
std::string tree_bytes(const NodeSpec& root);
// A chain of `depth` nested nodes.
NodeSpec chain(int depth);
// A small model: a triangle of three points, one polygon of material 0.
void give_model(NodeSpec& node, float bottom);

// The synthetic mech: root, hip at (0, 6.4, 0), torso, head, arms with hands,
// thighs at x -1 and 1, calves 3 below, feet 3 below (their models reach 0.4
// below their origin), the left foot with ltoe01, ltoe02 and lshadow.
NodeSpec mech_tree(const std::string& root_name);

// Writes a library archive "qbd/mechlib.qbd" under the folder with version
// 27, format 1, the materials and the given trees.
void write_library(const std::string& path, const std::string& materials,
                   const std::vector<std::pair<std::string, std::string>>& entries);

// ---- The height field: flat ground at 0, a slope, a 4-unit step down, and
// water, answered as the point test's 1544-byte result records.
enum class Ground { flat, slope, step, water };
inline constexpr std::size_t kPointRecordBytes = 1544;
inline constexpr std::size_t kHitBytes = 48;
std::string point_record(Ground ground, float x, float z);
// The first hit of a record (normal, point) and whether it is water.
bool read_hit(const std::string& record, mechtest::Ground ground, korv3::GroundContact* contact);

class FieldProbe : public korv3::MechGroundProbe {
public:
    Ground ground = Ground::flat;
    // The world (x, z) under each side's foot.
    float at[2][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}};
    float height_at(std::int32_t side, float x, korv3::GroundContact* contact) override;
    bool water_at(std::int32_t side, float x, float* level) override;
};

// ---- Recording hooks.

struct Call {
    std::string label;
    std::vector<std::uint32_t> values;
};

class RecordingData : public korv3::MechDataHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::vector<Call> calls;
    bool multiplayer = false;
    bool is_multiplayer() override { return multiplayer; }
    bool is_instant_action() override { return false; }
    void* effect_by_name(const char* name) override;
    std::vector<std::string> effects;
    std::vector<std::string> errors;
    void report_error(std::uint32_t kind, const char* source, std::int32_t line,
                      const char* message) override;
    void* cameras_new(korv3::MechData*) override { return nullptr; }
    // An effect play is told as "qeff.anim_play" (effect given or not), its
    // position and rotation kept; it answers `played` (null: nothing played).
    void* effect_play(void* effect, const float* position, const float* rotation) override;
    // A play on a node is told as "qeff.anim_play_at" (effect given, node given).
    void* effect_play_at(void* effect, qcls::Node* node, const float* motion) override;
    struct Play {
        void* effect;
        std::vector<float> position;
        std::vector<float> rotation;
    };
    std::vector<Play> plays;
    void* played = nullptr;
};

class RecordingBuild : public korv3::MechBuildHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::vector<Call> calls;
};

// A definition file's text with a skin list and two loadouts.
std::string dfn_text();

// A motion of `frames` frames (six unless given) of the given hip step; the
// right foot's stride runs `shift` frames ahead of the left's.
std::string motion(float step, int shift = 0, std::uint32_t frames = 6);

// The mech build's body step as the tests run it: the parts made in the
// build's order (hip, torso, head, left arm, right arm, left leg, right leg)
// and attached in its order (torso, hip, left arm, right arm, left leg, right
// leg, head), a flat height-field probe under the feet.
bool build_body(korv3::VehicleRecord& vehicle);
// The parts in the order they were attached (the on-attach entry).
std::vector<korv3::MechPart*>& attached();

// A fresh scene and a game folder holding the library (the synthetic mech of
// chassis 0 and its materials), the motion archive and the definition of
// chassis 0, with recording hooks installed. `motions` leaves out the named
// motions.
class World : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void write_motions(const std::vector<std::string>& left_out);
    // The frames by which the step motion's right foot runs ahead.
    int step_shift = 0;
    // The frames of each written motion.
    std::uint32_t motion_frames = 6;
    std::string key;
    // The definition file's text (dfn_text() at the start).
    static std::string& dfn();
    kv3test::TempDir dir;
    RecordingData data_hooks;
    RecordingBuild build_hooks;
};

}  // namespace mechtest
