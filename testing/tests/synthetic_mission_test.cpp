// The synthetic game's campaign missions read back through the game's own
// readers: the campaign's lookup of world c1 and missions 1 and 2, the world
// file and its textures, the world's parameters, the objectives, the vehicle
// records, the valves, the AI nets with the field base's net, the waynet and
// the region, the briefings and the message library's texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qvideo/fog.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/route.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_file.h"
#include "korv3/ai/waynet.h"
#include "korv3/briefing/briefing_controller.h"
#include "korv3/briefing/briefing_script.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/campaigns/mods_missions.h"
#include "korv3/mods/mod_info.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/pilot/game.h"
#include "testing/synthetic/mechs.h"
#include "testing/synthetic/tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::synthetic::GameBuild;
using kv3test::synthetic::Tree;

// The game-relative paths the readers open, under the folder written.
std::string& game_root() {
    static std::string root;
    return root;
}
std::FILE* open_in_game(const char* path, const char* mode) {
    return std::fopen((game_root() + "/" + path).c_str(), mode);
}

// The mission part alone written into `folder`, with what finish_game gathers.
void write_mission_folder(const fs::path& folder, kv3test::SyntheticOptions::Size size,
                          std::uint32_t seed = 1) {
    kv3test::GameFolderOptions options;
    options.size = size;
    options.seed = seed;
    GameBuild game{Tree(folder), options};
    kv3test::synthetic::write_mission(game);
    kv3test::synthetic::finish_game(game);
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Report {
    std::uint32_t kind;
    std::string source;
    std::string message;
};
std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}
std::string reports_text() {
    std::string out;
    for (const Report& r : reports()) out += r.source + ": " + r.message + "\n";
    return out;
}

class SyntheticMission : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kv3test::TempDir();
        write_mission_folder(dir_->path() / "game", kv3test::SyntheticOptions::Size::small);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        reports().clear();
        korv3::switches() = korv3::Switches{};
        game_root() = game().string();
        qutl::set_game_file_opener(&open_in_game);
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t, const char* message) {
            reports().push_back({kind, source ? source : "", message ? message : ""});
        });
        korv3::ai::valves_reset();
    }
    void TearDown() override {
        close_mission();
        qerr::set_handler(nullptr);
        qutl::set_game_file_opener(nullptr);
        korv3::switches() = korv3::Switches{};
    }
    static fs::path game() { return dir_->path() / "game"; }
    // What a mission's reading left: its edits, regions, nets, valves and archives.
    static void close_mission() {
        korv3::ai::aiv_file().clear_edits();
        korv3::ai::regions_clear();
        qnet::clear_nets();
        korv3::ai::valves_reset();
        qrdr::archives_end();
    }
    // The archives the load of mission `number` opens, in its order: the
    // world's, the mission's, the game's.
    void open_mission_archives(int number = 1) {
        qrdr::archives_reset();
        const std::string mission = "qbd/c1/readerm" + std::to_string(number) + ".qbd";
        for (const char* archive : {"qbd/c1/reader.qbd", mission.c_str(), "qbd/reader.qbd"}) {
            const char* refusal = nullptr;
            ASSERT_TRUE(qrdr::archive_open(archive, false, &refusal))
                << archive << ": " << (refusal ? refusal : "");
        }
    }

    static kv3test::TempDir* dir_;
};
kv3test::TempDir* SyntheticMission::dir_ = nullptr;

// ---- The campaign's lookup.

// The game's own campaign plays operation 1, missions 1 and 2 in world c1
// from their blocks m1 and m2; the MODS screen finds both among the
// install's worlds, and after them the three test grounds 5, 6 and 7.
TEST_F(SyntheticMission, TheCampaignsFirstMissionsAreC1M1AndC1M2) {
    for (const std::int32_t number : {1, 2}) {
        korv3::CampaignGame game(nullptr, 1, number);
        EXPECT_STREQ(korv3::world_name(game.world()), "c1") << number;
        EXPECT_EQ(korv3::mission_block_name(1, game.mission_number()), "m" + std::to_string(number));
    }

    const std::vector<korv3::ModsMission> missions =
        korv3::mod_and_game_missions(korv3::ModInfo{}, game().string());
    ASSERT_EQ(missions.size(), 5u);
    const std::int32_t numbers[] = {1, 2, 5, 6, 7};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(missions[i].world, "c1") << i;
        EXPECT_EQ(missions[i].number, numbers[i]) << i;
    }
}

// ---- The world.

class SyntheticWorld : public SyntheticMission {
protected:
    void SetUp() override {
        SyntheticMission::SetUp();
        qcls::scene_reset();
        qmod::materials_clear();
        qmod::models_reset();
        qimg::clear_textures();
        qvid::reset_fog();
    }
    void TearDown() override {
        qcls::scene_reset();
        qmod::materials_clear();
        qmod::models_reset();
        qimg::clear_textures();
        SyntheticMission::TearDown();
    }
    // Reads the world, its standard output kept in `said`.
    int read_world(const fs::path& root) {
        game_root() = root.string();
        ::testing::internal::CaptureStdout();
        const int result = qcls::qbd_read("qbd/c1/draxel.qbd");
        said = ::testing::internal::GetCapturedStdout();
        return result;
    }
    std::string said;
};

// The mission load's nodes are there by name, the grid holds every cell with
// its ground, the two lights are the world's, the textures and models read,
// and nothing was mended or refused.
TEST_F(SyntheticWorld, TheWorldReadsWholeWithTheNodesTheMissionLoadFinds) {
    ASSERT_EQ(read_world(game()), 0) << reports_text() << said;
    EXPECT_TRUE(reports().empty()) << reports_text();
    EXPECT_EQ(said, "");

    qcls::Node* world = qcls::list_find(qcls::kListWorld, "world1");
    ASSERT_NE(world, nullptr);
    EXPECT_NE(qcls::list_find(qcls::kListCamera, "camera1"), nullptr);
    EXPECT_NE(qcls::list_find(qcls::kListWindow, "window1"), nullptr);
    EXPECT_NE(qcls::list_find(qcls::kListDisplay, "display"), nullptr);
    qcls::Node* sun = qcls::list_find(qcls::kListAll, "sunlight");
    ASSERT_NE(sun, nullptr);
    EXPECT_NE(qcls::light_data(sun), nullptr);

    qcls::WorldData* w = qcls::world_data(world);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->columns, 4);
    EXPECT_EQ(w->rows, 4);
    ASSERT_EQ(w->light_count, 2);
    EXPECT_EQ(w->lights[0], sun);
    std::int32_t filed = 0, ground = 0, edge = 0;
    for (std::int32_t r = 0; r < w->rows; ++r) {
        for (std::int32_t c = 0; c < w->columns; ++c) {
            const qcls::Cell* cell = qcls::world_cell(w, c, r);
            ASSERT_NE(cell, nullptr);
            std::int32_t walls = 0;
            for (std::int16_t i = 0; i < cell->node_count; ++i) {
                filed += 1;
                ground += std::strcmp(cell->nodes[i]->name, "ground") == 0;
                walls += std::strcmp(cell->nodes[i]->name, "edge") == 0;
            }
            // A wall along every side of a cell that the world ends at: two
            // in a corner, one along a side, none inside.
            const std::int32_t outer = (c == 0) + (c == w->columns - 1) + (r == 0) + (r == w->rows - 1);
            EXPECT_EQ(walls, outer) << "cell " << c << ", " << r;
            edge += walls;
        }
    }
    EXPECT_EQ(ground, 16);
    EXPECT_EQ(edge, 16);
    EXPECT_EQ(filed - ground - edge, 5)
        << "the base, the tower, the target pad, the ramp and the fight's emplacement are "
           "filed in their cells";
    for (const char* prop : {"sky", "base", "tower", "target_pad", "ramp"}) {
        qcls::Node* n = qcls::list_find(qcls::kListAll, prop);
        ASSERT_NE(n, nullptr) << prop;
        ASSERT_NE(n->model, nullptr) << prop;
        EXPECT_GT(n->model->polygon_count, 0) << prop;
    }

    const char* const names[] = {"c1_ground", "c1_sky", "c1_rock", "c1_target"};
    for (std::int32_t i = 0; i < 4; ++i) {
        const qimg::TextureSlot* slot = qimg::slot_at(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::string(slot->name, strnlen(slot->name, sizeof slot->name)), names[i]);
        const qmod::Material* m = qmod::material_by_index(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->texture, slot) << "material " << i << " draws its texture";
    }
    // The ground's model is shared by every ground node.
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "ground")->model->parent_count, 16);
}

// The world's script names the world's animations, and their file binds the
// field base's destroy animation, under its type, to the world's model of
// that type.
TEST_F(SyntheticWorld, TheWorldsAnimationsGiveTheFieldBaseItsDestroyAnimation) {
    ASSERT_EQ(read_world(game()), 0) << reports_text() << said;
    std::ifstream script(game() / "c1.gs");
    std::stringstream lines;
    lines << script.rdbuf();
    EXPECT_NE(lines.str().find("AnimSetQBDFile qbd\\c1\\anim.qbd\n"), std::string::npos) << lines.str();
    qeff::anim_enable(1);
    qeff::anim_set_file("qbd/c1/anim.qbd");
    EXPECT_EQ(qeff::anim_load(), 0);
    qeff::AnimEntry* destroy = qeff::anim_by_name("mobilehq");
    ASSERT_NE(destroy, nullptr);
    EXPECT_EQ(destroy->root, qcls::list_find(qcls::kListAll, "mobilehq"));
    EXPECT_EQ(destroy->activation, qeff::kActOnCall);
    qeff::anim_unload();
}

// The dead mechs' effects of the mechs the missions field: the wreck
// effects of each class and the limbs' part effects, in their campaign and
// their "m" forms, each bound when the world loads to the world's carrier
// of their nodes, played when called for.
TEST_F(SyntheticWorld, TheWorldsAnimationsHoldTheDeadMechsEffects) {
    ASSERT_EQ(read_world(game()), 0) << reports_text() << said;
    qeff::anim_enable(1);
    qeff::anim_set_file("qbd/c1/anim.qbd");
    ASSERT_EQ(qeff::anim_load(), 0);
    qcls::Node* carrier = qcls::list_find(qcls::kListAll, kv3test::synthetic::kWreckCarrier);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->parent_count, 0) << "the carrier is never drawn";
    for (const char* key : {kv3test::synthetic::kPlayerMech.key, kv3test::synthetic::kEnemyMech.key}) {
        for (const char* form : {"", "m"}) {
            const std::string k = key;
            for (const std::string& name : {k + "_" + form + "disable", k + "_" + form + "destroy",
                                            k + "_fwd_" + form + "disable", k + "_back_" + form + "disable"}) {
                qeff::AnimEntry* e = qeff::anim_by_name(name.c_str());
                ASSERT_NE(e, nullptr) << name;
                EXPECT_EQ(e->activation, qeff::kActOnCall) << name;
                EXPECT_EQ(e->root, carrier) << name;
                ASSERT_EQ(e->nodes.size(), std::size(kv3test::synthetic::kBurnNodes) + 1) << name;
                for (std::size_t i = 1; i < e->nodes.size(); ++i) {
                    ASSERT_NE(e->nodes[i].node, nullptr) << name << " " << e->nodes[i].name;
                    EXPECT_STREQ(e->nodes[i].node->name, kv3test::synthetic::kBurnNodes[i - 1]) << name;
                }
            }
            for (const char* limb : kv3test::synthetic::kLimbNodes) {
                for (const char* kind : {"destroy", "detach"}) {
                    const std::string name = k + "_" + limb + "_" + form + kind;
                    qeff::AnimEntry* e = qeff::anim_by_name(name.c_str());
                    ASSERT_NE(e, nullptr) << name;
                    ASSERT_NE(e->root, nullptr) << name;
                    EXPECT_STREQ(e->root->name, limb) << name;
                    ASSERT_EQ(e->nodes.size(), 2u) << name;
                    EXPECT_EQ(e->nodes[1].node, e->root) << name << ": the limb itself is thrown";
                }
            }
        }
    }
    qeff::anim_unload();
}

// The mechs stand on the ground and the props: a point query from above
// finds the ground's height in every cell, and the base's roof above the
// ground where it stands.
TEST_F(SyntheticWorld, PointQueriesFindTheGroundAndTheProps) {
    ASSERT_EQ(read_world(game()), 0) << reports_text() << said;
    qcls::Node* world = qcls::list_find(qcls::kListWorld, "world1");
    ASSERT_NE(world, nullptr);
    const struct {
        float x, z, top;
    } cases[] = {{290.0f, 740.0f, 0.0f}, {10.0f, 1010.0f, 0.0f}, {1000.0f, 20.0f, 0.0f}, {200.0f, 800.0f, 30.0f}};
    for (const auto& c : cases) {
        qcls::DiResults results;
        ASSERT_EQ(qcls::di_point(world, c.x, 100.0f, c.z, &results), 0) << c.x << " " << c.z;
        float highest = -1000.0f;
        for (std::int32_t i = 0; i < results.count; ++i) highest = std::max(highest, results.hits[i].point[1]);
        EXPECT_NEAR(highest, c.top, 1e-3f) << c.x << " " << c.z;
    }
}

// Every texture the world names is in the world's texture archive and reads
// as an image.
TEST_F(SyntheticWorld, TheWorldsTexturesAreInItsTextureArchive) {
    // The mission registers the world's archive by its base name "texture";
    // the world's folder stands in front of it.
    qimg::TextureLoadState& state = qimg::texture_load_state();
    state.reset();
    state.prefix = "qbd/c1/";
    state.exists_test = [](const std::string& path) {
        return fs::is_regular_file(fs::path(game_root()) / path);
    };
    qimg::TextureArchive archive;
    archive.name = "texture";
    archive.r_prefix = true;
    const bool opened = archive.open();
    EXPECT_EQ(archive.name, "rtexture.qbd");
    ASSERT_TRUE(opened);
    EXPECT_EQ(archive.texture_count(), 4);
    for (const char* name : {"c1_ground", "c1_sky", "c1_rock", "c1_target"}) {
        qimg::Image* image = archive.read_texture(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 32);
        qimg::free_image(image);
    }
    EXPECT_TRUE(qimg::texture_defects().empty());
    archive.close();
    state.reset();
}

// The large world: 256 x 256 cells, each with its ground, read without a
// mend or a refusal.
TEST_F(SyntheticWorld, TheLargeWorldHasTwoHundredAndFiftySixCellsASide) {
    const fs::path large = dir_->path() / "large";
    write_mission_folder(large, kv3test::SyntheticOptions::Size::large);
    ASSERT_EQ(read_world(large), 0) << reports_text() << said;
    EXPECT_TRUE(reports().empty()) << reports_text();
    EXPECT_EQ(said, "");
    qcls::WorldData* w = qcls::world_data(qcls::list_find(qcls::kListWorld, "world1"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->columns, 256);
    EXPECT_EQ(w->rows, 256);
    // A cell inside holds its ground alone, a corner its ground and the edge's
    // two walls.
    EXPECT_EQ(qcls::world_cell(w, 128, 128)->node_count, 1);
    EXPECT_EQ(qcls::world_cell(w, 255, 255)->node_count, 3);
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "ground")->model->parent_count, 256 * 256);
}

// The same seed writes the same mission; another seed moves the target.
TEST_F(SyntheticMission, TheSameSeedWritesTheSameMission) {
    write_mission_folder(dir_->path() / "again", kv3test::SyntheticOptions::Size::small);
    write_mission_folder(dir_->path() / "other", kv3test::SyntheticOptions::Size::small, 2);
    for (const char* file : {"qbd/c1/draxel.qbd", "qbd/c1/rtexture.qbd", "qbd/c1/reader.qbd", "qbd/c1/readerm1.qbd",
                             "qbd/c1/readerm2.qbd", "qbd/reader.qbd", "Korv3Msg.dll"}) {
        EXPECT_EQ(file_bytes(game() / file), file_bytes(dir_->path() / "again" / file)) << file;
    }
    for (const char* file : {"qbd/c1/readerm1.qbd", "qbd/c1/readerm2.qbd"})
        EXPECT_NE(file_bytes(game() / file), file_bytes(dir_->path() / "other" / file)) << file;
}

// ---- The world's parameters.

// Blocks m1 to m7 of world.qrd, the network mission's mp1 and the Instant
// Action missions' ia1 to ia3 are found in the world's archive and give the
// fog; there is no m8.
TEST_F(SyntheticMission, TheWorldsParametersHoldTheMissionsBlocks) {
    open_mission_archives();
    qrdr::Node* entry = qrdr::load_entry("world.qrd");
    ASSERT_NE(entry, nullptr);
    qmod::Environment env;
    qmod::env_init(&env);
    for (const char* block : {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "mp1", "ia1", "ia2", "ia3"}) {
        env.fog_present = 0;
        env.fog_range[1] = 0.0f;
        EXPECT_TRUE(korv3::world_env_apply(&env, entry, "world.qrd", block)) << block;
        EXPECT_EQ(env.fog_present, 1) << block;
        EXPECT_FLOAT_EQ(env.fog_range[1], 2000.0f) << block;
    }
    EXPECT_FALSE(korv3::world_env_apply(&env, entry, "world.qrd", "m8"));
    qmod::env_release(&env);
    qrdr::free_node(entry);
    EXPECT_TRUE(reports().empty()) << reports_text();
}

// ---- The objectives.

// The objective hooks over the mission as the game has it loaded: the
// reader's entries, the message library's texts by id, the target vehicle
// by its name. Every other call is counted.
class MissionObjectiveHooks : public korv3::ObjectiveHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        other_calls.push_back(name != nullptr ? name : "");
        return 0;
    }
    qrdr::Node* load_reader(const char* file) override { return qrdr::load_entry(file); }
    void free_reader(qrdr::Node* root) override { qrdr::free_node(root); }
    const char* translate(const char* key) override { return qloc::translate(key); }
    const char* message(std::int32_t number) override {
        const auto it = texts.texts.find(number);
        return it != texts.texts.end() ? it->second.c_str() : nullptr;
    }
    std::uint32_t entity_by_name(const char* name) override {
        if (name == nullptr) return 0;
        return std::strcmp(name, "vexa_01") == 0 ? 7 : std::strcmp(name, "player") == 0 ? 9 : 0;
    }
    bool entity_alive(std::uint32_t entity) override { return entity == 7 || entity == 9; }
    const char* entity_display_name(std::uint32_t) override { return nullptr; }
    std::int32_t game_kind() override { return 1; }
    // Valves by name: 1 on.
    std::uint32_t valve_by_name(const char* name) override {
        valves.emplace_back(name != nullptr ? name : "");
        return static_cast<std::uint32_t>(valves.size());
    }

    qloc::TextTable texts;
    std::vector<std::string> valves;
    std::vector<std::string> other_calls;
};

// The primary list of a block: one objective, to destroy the target vehicle
// vexa_01, headed by the library's text 365.
void expect_destroy_the_target(const korv3::Objectives& record) {
    ASSERT_NE(record.primary, nullptr);
    EXPECT_EQ(record.primary->desc, "Primary objectives");
    ASSERT_EQ(record.primary->children.size(), 1u);
    const korv3::Objective& primary = *record.primary->children[0];
    ASSERT_EQ(primary.kind, korv3::kObjDestroy);
    const auto& destroy = static_cast<const korv3::DestroyObjective&>(primary);
    EXPECT_EQ(destroy.entity_name, "vexa_01");
    EXPECT_EQ(destroy.entity, 7u);
    EXPECT_EQ(destroy.desc, "Destroy the target vehicle");
    ASSERT_NE(record.secondary, nullptr);
    EXPECT_EQ(record.secondary->desc, "Secondary objectives");
    EXPECT_EQ(record.final, nullptr);
}

// Block m1, the fight: besides the target, the pad as the one secondary
// objective, no timer, and a fail list (text 3844) that the player's mech
// falling meets.
TEST_F(SyntheticMission, TheFirstMissionIsWonByTheTargetAndLostWithThePlayersMech) {
    open_mission_archives(1);
    MissionObjectiveHooks hooks;
    ASSERT_TRUE(qloc::read_message_dll((game() / "Korv3Msg.dll").string().c_str(), hooks.texts));
    korv3::Objectives record;
    ASSERT_TRUE(korv3::objectives_load("objectives.qrd", "m1", record, hooks, "c1"));
    expect_destroy_the_target(record);
    ASSERT_EQ(record.secondary->children.size(), 1u);
    EXPECT_EQ(record.secondary->children[0]->kind, korv3::kObjReachArea);
    ASSERT_NE(record.fail, nullptr);
    EXPECT_EQ(record.fail->desc, "Failure conditions");
    EXPECT_EQ(record.fail->goal_count, 1);
    ASSERT_EQ(record.fail->children.size(), 1u);
    ASSERT_EQ(record.fail->children[0]->kind, korv3::kObjDestroy);
    const auto& lost = static_cast<const korv3::DestroyObjective&>(*record.fail->children[0]);
    EXPECT_EQ(lost.entity_name, "player");
    EXPECT_EQ(lost.entity, 9u);
    EXPECT_EQ(record.objective_count(), 3u);
    EXPECT_FALSE(korv3::objectives_load("objectives.qrd", "m2", record, hooks, "c1")) << "m2 is in its own archive";
}

// Block m2, won by its valves: the secondary list holds a hidden time limit
// of 0 s, which sets raid_clock, then the pad; no fail list.
TEST_F(SyntheticMission, TheSecondMissionsHiddenTimeLimitStartsTheRaidsClock) {
    open_mission_archives(2);
    MissionObjectiveHooks hooks;
    ASSERT_TRUE(qloc::read_message_dll((game() / "Korv3Msg.dll").string().c_str(), hooks.texts));
    korv3::Objectives record;
    ASSERT_TRUE(korv3::objectives_load("objectives.qrd", "m2", record, hooks, "c1"));
    expect_destroy_the_target(record);
    ASSERT_EQ(record.secondary->children.size(), 2u);
    ASSERT_EQ(record.secondary->children[0]->kind, korv3::kObjTimeLimit);
    const korv3::Objective& clock = *record.secondary->children[0];
    EXPECT_EQ(static_cast<const korv3::TimeLimitObjective&>(clock).limit, 0.0f);
    EXPECT_FALSE(clock.visible);
    ASSERT_GE(clock.valve_to_set, 1u);
    ASSERT_LE(clock.valve_to_set, hooks.valves.size());
    EXPECT_EQ(hooks.valves[clock.valve_to_set - 1], "raid_clock");
    EXPECT_EQ(clock.value_to_set, 1);
    EXPECT_EQ(record.secondary->children[1]->kind, korv3::kObjReachArea);
    EXPECT_EQ(record.fail, nullptr);
    EXPECT_EQ(record.objective_count(), 3u);
    EXPECT_FALSE(korv3::objectives_load("objectives.qrd", "m1", record, hooks, "c1"));
}

// ---- The AI files.

// The vehicle records of both missions: the player's start with its mech
// brul, the stealth vehicle, the AI's mech vexa_01 on net 1 against the
// player, the field base on net 2, a ground vehicle of the AI's side; the
// mission's nets 1 and 2 compile from the archive. The vexa starts within
// its activation range of the player's start in mission 1 (the fight) and
// beyond it in mission 2, and its net leads it toward the player only in
// mission 1: the net's last node lies by the player's start; mission 2's
// patrol keeps beyond the range at which the vexa leaves its net.
TEST_F(SyntheticMission, TheVehicleRecordsNameThePlayersAndTheAisMechs) {
    const auto flat_distance = [](const float* a, float x, float z) {
        return std::hypot(a[0] - x, a[2] - z);
    };
    for (const int number : {1, 2}) {
        SCOPED_TRACE("mission " + std::to_string(number));
        open_mission_archives(number);
        float player_at[3] = {0, 0, 0};
        float vexa_range = 0.0f, vexa_distance = 0.0f;
        {
            korv3::ai::AivRecord r;
            ASSERT_TRUE(korv3::ai::aiv_file().loaded());
            // The first mission is the fight: its tank stands on a net of its own.
            EXPECT_EQ(korv3::ai::aiv_file().entry_count(), number == 1 ? 6 : 5);
            const struct {
                const char* name;
                std::int32_t net;
                std::int32_t team;
            } records[] = {{"player", 0, 1},      {"stealth", 0, 0},  {"vexa_01", 1, 2},
                           {"mobilehq_01", 2, 1}, {"truck_01", 0, 2}, {"tank_01", 3, 2}};
            for (const auto& want : records) {
                if (number != 1 && std::strcmp(want.name, "tank_01") == 0) continue;
                ASSERT_NE(korv3::ai::aiv_record_load(&r, want.name), nullptr) << want.name;
                EXPECT_EQ(r.net_number, want.net) << want.name;
                EXPECT_EQ(r.team, want.team) << want.name;
                if (std::strcmp(want.name, "player") == 0) std::copy_n(r.start_position, 3, player_at);
                if (std::strcmp(want.name, "vexa_01") == 0) {
                    vexa_range = std::sqrt(r.activation_range);
                    vexa_distance = flat_distance(r.start_position, player_at[0], player_at[2]);
                }
            }
            const char* name = nullptr;
            korv3::ai::aiv_record_at(&r, 0, &name);
            EXPECT_STREQ(name, "player");
            const qrdr::Node* player = korv3::ai::aiv_file().entry_node(0, nullptr);
            EXPECT_STREQ(qrdr::get_text(player, "p12"), "brul");
            const qrdr::Node* vexa = korv3::ai::aiv_file().entry_node(2, nullptr);
            EXPECT_STREQ(qrdr::get_text(vexa, "p12"), "vexa");
        }
        EXPECT_FLOAT_EQ(vexa_range, 600.0f);
        if (number == 1) {
            EXPECT_LT(vexa_distance, vexa_range);
            EXPECT_GT(vexa_distance, 400.0f) << "it starts on its net, beyond the range it leaves it at";
        } else {
            EXPECT_GT(vexa_distance, vexa_range);
        }
        korv3::ai::NetFile* file = korv3::ai::open_net_file(1, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_GE(file->entry_count(), 2);
        // Each record read is held only until the next read.
        const auto node_off = [&](std::int32_t i) {
            const korv3::ai::NodeRecord* node = file->net_at(i, nullptr);
            return node != nullptr ? std::hypot(node->x - player_at[0], node->z - player_at[2]) : -1.0f;
        };
        const float first_off = node_off(0);
        const float last_off = node_off(file->entry_count() - 1);
        ASSERT_GE(first_off, 0.0f);
        ASSERT_GE(last_off, 0.0f);
        if (number == 1) {
            EXPECT_LT(last_off, first_off / 3.0f);
        } else {
            EXPECT_GT(last_off, 400.0f) << "the patrol keeps beyond the range it leaves its net at";
        }
        korv3::ai::release_net_file(file);
        korv3::ai::load_mission_nets();
        for (std::int32_t n : {1, 2}) {
            qnet::Object* net = qnet::find_net(n);
            ASSERT_NE(net, nullptr) << "net " << n;
            EXPECT_NE(dynamic_cast<korv3::ai::CompiledNet*>(net), nullptr) << "net " << n;
        }
        if (number == 1)
            EXPECT_NE(dynamic_cast<korv3::ai::CompiledNet*>(qnet::find_net(3)), nullptr) << "the tank's net";
        else
            EXPECT_EQ(qnet::find_net(3), nullptr);
        EXPECT_TRUE(reports().empty()) << reports_text();
        close_mission();
    }
}

// The network mission's spawns, where each player stands by its number (the
// host 1, the joiners 2 and 3) once the game has set it 10 m off its spawn:
// each player has the others its spawn faces well inside the cockpit's view
// (1 rad across at 4:3), and two it faces stand far enough apart that
// neither hides the other. Players 1 and 2 face each other, so two players
// see each other from the start; of three, only player 2 has its back to
// player 3 (no three places do better in a view under 60 degrees).
TEST_F(SyntheticMission, TheNetworkSpawnsFaceThePlayersTheyAreToSee) {
    qrdr::archives_reset();
    for (const char* archive : {"qbd/c1/reader.qbd", "qbd/c1/readermp1.qbd", "qbd/reader.qbd"}) {
        const char* refusal = nullptr;
        ASSERT_TRUE(qrdr::archive_open(archive, false, &refusal))
            << archive << ": " << (refusal ? refusal : "");
    }
    // The game's offsets by player number.
    constexpr float kOffset[4][2] = {{-10, 10}, {0, 10}, {10, 10}, {10, 0}};
    float at[4][2] = {};
    float facing[4][2] = {};
    {
        // A record held keeps the file read.
        const korv3::ai::AivRecord held;
        ASSERT_TRUE(korv3::ai::aiv_file().loaded());
        for (int k = 0; k < 4; ++k) {
            float point[3] = {};
            float heading = 0.0f;
            const std::string name = "remote_" + std::to_string(k);
            ASSERT_EQ(korv3::ai::aiv_start(name.c_str(), point, &heading), 1) << name;
            at[k][0] = point[0] + kOffset[k][0];
            at[k][1] = point[2] + kOffset[k][1];
            // The heading (the record's degrees, read as radians) faces (-sin h, -cos h).
            const double h = heading;
            facing[k][0] = static_cast<float>(-std::sin(h));
            facing[k][1] = static_cast<float>(-std::cos(h));
        }
    }
    // The angle in degrees between player k's facing and the way to player j.
    const auto aside = [&](int k, int j) {
        const double dx = at[j][0] - at[k][0], dz = at[j][1] - at[k][1];
        const double across = facing[k][0] * dz - facing[k][1] * dx;
        const double along = facing[k][0] * dx + facing[k][1] * dz;
        return std::atan2(across, along) * 180.0 / 3.14159265358979;
    };
    constexpr double kHalfView = 28.6;   // half of 1 rad
    constexpr double kMechMargin = 6.0;  // half a brul's width at 60 m, and some
    const struct {
        int player;
        std::vector<int> sees;
    } views[] = {{1, {2, 3}}, {2, {1}}, {3, {1, 2}}, {0, {}}};
    for (const auto& view : views) {
        SCOPED_TRACE("player " + std::to_string(view.player));
        for (const int j : view.sees) {
            const double distance = std::hypot(at[j][0] - at[view.player][0], at[j][1] - at[view.player][1]);
            EXPECT_LE(std::abs(aside(view.player, j)), kHalfView - kMechMargin) << "player " << j;
            EXPECT_GT(distance, 40.0) << "player " << j;
            EXPECT_LT(distance, 150.0) << "player " << j;
        }
        if (view.sees.size() == 2) {
            EXPECT_GT(std::abs(aside(view.player, view.sees[0]) - aside(view.player, view.sees[1])),
                      2 * kMechMargin)
                << "one hides the other";
        }
    }
    // Player 0 (a game without numbers) faces the middle of the others.
    float middle[2] = {(at[1][0] + at[2][0] + at[3][0]) / 3, (at[1][1] + at[2][1] + at[3][1]) / 3};
    const double to_middle =
        std::atan2(facing[0][0] * (middle[1] - at[0][1]) - facing[0][1] * (middle[0] - at[0][0]),
                   facing[0][0] * (middle[0] - at[0][0]) + facing[0][1] * (middle[1] - at[0][1]));
    EXPECT_LT(std::abs(to_middle) * 180.0 / 3.14159265358979, kHalfView);
    close_mission();
}

// The vehicle types of the records' type words and the player's settings:
// the ground vehicle's and the field base's camera modes, the nominal gravity.
TEST_F(SyntheticMission, TheVehicleTypesAndThePlayersSettings) {
    open_mission_archives();
    qrdr::Node* types = qrdr::load_entry("vehicle.qrd");
    ASSERT_NE(types, nullptr);
    for (const auto& [type, mode] : {std::pair{"truck", 1}, std::pair{"mobilehq", 2}}) {
        const qrdr::Node* node = qrdr::find_value_silent(types, type, 0);
        ASSERT_NE(node, nullptr) << type;
        std::int32_t common_mode = 0;
        EXPECT_TRUE(qrdr::get_int(node, "common_mode", &common_mode)) << type;
        EXPECT_EQ(common_mode, mode) << type;
    }
    // The stealth vehicle every mission makes takes its motion from its
    // block's fourth item: the basic mode, and the supports and collision
    // points its bare node lacks.
    const qrdr::Node* stealth = qrdr::find_value_silent(types, "stealth", 0);
    ASSERT_NE(stealth, nullptr);
    ASSERT_EQ(stealth->type, qrdr::kList);
    ASSERT_GE(stealth->value.list[0].value.i, 5);
    const qrdr::Node* motion = &stealth->value.list[4];
    const char* mode = qrdr::get_text(motion, "mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode, "basic");
    for (const auto& [key, points] : {std::pair{"platform", 4}, std::pair{"collision", 2}}) {
        const qrdr::Node* list = qrdr::find_in_list(motion, key, 1);
        ASSERT_NE(list, nullptr) << key;
        ASSERT_EQ(list->type, qrdr::kList) << key;
        EXPECT_EQ(list->value.list[0].value.i - 1, points) << key;  // element 0 holds the count
    }
    qrdr::free_node(types);
    qrdr::Node* player = qrdr::load_entry("player.qrd");
    ASSERT_NE(player, nullptr);
    float gravity = 0.0f;
    EXPECT_TRUE(qrdr::get_float(player, "nom_gravity", &gravity));
    EXPECT_EQ(gravity, 60.0f);
    qrdr::free_node(player);
    EXPECT_TRUE(reports().empty()) << reports_text();
}

// The field base's net waits at its second node for the gate's valve in
// mission 1, which has no field-base point.
TEST_F(SyntheticMission, TheFieldBasesNetWaitsForItsCall) {
    open_mission_archives();
    korv3::ai::NetFile* file = korv3::ai::open_net_file(2, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->loaded());
    EXPECT_EQ(file->header().version, 106);
    ASSERT_EQ(file->entry_count(), 2);
    const korv3::ai::NodeRecord* wait = file->net_at(1, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->mcbwait_given);
    EXPECT_EQ(wait->mcbwait_valve, korv3::ai::valve_find("gate_open"));
    EXPECT_EQ(wait->links, (std::vector<std::int32_t>{0}));
    korv3::ai::release_net_file(file);
    EXPECT_TRUE(reports().empty()) << reports_text();
}

// Mission 2's field base can be called: its wait is for the field bases'
// deploy valve, whose second link leads round the base (node 4) to its
// place; the field-base point "mfb_alpha" on the player's start is an
// arrangenodes node linked to that place, a deploy node 30 m north of it that
// faces the point, sets the base's own valve and holds until the call ends.
TEST_F(SyntheticMission, TheSecondMissionsFieldBaseHasAPointAndAPlace) {
    open_mission_archives(2);
    korv3::ai::NetFile* file = korv3::ai::open_net_file(2, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->loaded());
    ASSERT_EQ(file->entry_count(), 8);
    const korv3::ai::NodeRecord* wait = file->net_at(1, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->mcbwait_given);
    EXPECT_EQ(wait->mcbwait_valve, korv3::ai::valve_find("mcbdeploy"));
    EXPECT_EQ(wait->links, (std::vector<std::int32_t>{0, 4}));
    const korv3::ai::NodeRecord* point = file->net_at(2, nullptr);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->arrange_given);
    EXPECT_EQ(point->aux_name.value_or(""), "mfb_alpha");
    EXPECT_EQ(point->links, (std::vector<std::int32_t>{3}));
    const float point_x = point->x, point_z = point->z;
    const korv3::ai::NodeRecord* place = file->net_at(3, nullptr);
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->deploy_given);
    EXPECT_EQ(place->deploy_first, korv3::ai::valve_find("mobilehq_01"));
    EXPECT_EQ(place->deploy_item2, 1);
    EXPECT_EQ(place->deploy_second, korv3::ai::valve_find("mfb_alpha_done"));
    EXPECT_EQ(place->deploy_item4, 1);
    EXPECT_EQ(place->deploy_item5, 2) << "it faces away from the point";
    EXPECT_EQ(place->z - point_z, 30.0f);
    EXPECT_EQ(place->x, point_x);
    korv3::ai::release_net_file(file);
    EXPECT_TRUE(reports().empty()) << reports_text();
}

// The valves of both missions: the gate and the target's fall start closed,
// their union is a condition that opens when both are open, and the target's
// fall asks for the mission's end. Mission 2 adds the raid's clock, whose
// delayed update sets raid_over, which destroys the target; in mission 1 no
// valve destroys anything and none waits on a clock.
TEST_F(SyntheticMission, TheValvesAreBuiltFromTheValveFile) {
    for (const int number : {1, 2}) {
        SCOPED_TRACE("mission " + std::to_string(number));
        open_mission_archives(number);
        korv3::ai::create_valve();
        EXPECT_TRUE(reports().empty()) << reports_text();
        korv3::ai::Valve* gate = korv3::ai::valve_find("gate_open");
        korv3::ai::Valve* down = korv3::ai::valve_find("target_down");
        korv3::ai::Valve* clear = korv3::ai::valve_find("all_clear");
        ASSERT_NE(gate, nullptr);
        ASSERT_NE(down, nullptr);
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(gate->value(), 0);
        EXPECT_FALSE(clear->holder().settable());
        EXPECT_EQ(clear->value(), 0);
        gate->holder().set(1);
        down->holder().set(1);
        EXPECT_NE(clear->value(), 0);
        korv3::ai::ValveFile& file = korv3::ai::valve_file();
        file.acquire();
        std::vector<std::string> names;
        bool ends = false;
        std::map<std::string, std::string> destroys, delays;
        for (std::int32_t i = 0; i < file.entry_count(); ++i) {
            const char* name = nullptr;
            const korv3::ai::ValveDef* d = file.def_at(i, &name);
            ASSERT_NE(d, nullptr);
            ASSERT_NE(name, nullptr);
            names.emplace_back(name);
            if (std::strcmp(name, "target_down") == 0) ends = d->complete_given && d->complete_trigger == 1;
            if (d->destroy_name) destroys[name] = *d->destroy_name;
            if (d->delay_name) delays[name] = *d->delay_name;
        }
        file.release();
        EXPECT_TRUE(ends);
        if (number == 1) {
            EXPECT_EQ(names, (std::vector<std::string>{"gate_open", "target_down", "all_clear"}));
            EXPECT_TRUE(destroys.empty());
            EXPECT_TRUE(delays.empty());
        } else {
            EXPECT_EQ(names,
                      (std::vector<std::string>{"gate_open", "target_down", "raid_clock", "raid_over", "all_clear"}));
            EXPECT_EQ(destroys, (std::map<std::string, std::string>{{"raid_over", "vexa_01"}}));
            EXPECT_EQ(delays, (std::map<std::string, std::string>{{"raid_clock", "raid_over"}}));
        }
        close_mission();
    }
}

// docs/synthetic-game.md tells c1m2's raid as its valves run it: the raid's
// clock sets raid_over, which destroys the target, the time its delayed
// update waits, and the mission is won that many seconds in.
TEST_F(SyntheticMission, TheDocumentsRaidTimeIsTheSecondMissionsDelay) {
    const std::string doc = kv3test::read_file(std::string(KV3_DOCS_DIR) + "/synthetic-game.md");
    const std::size_t row = doc.find("| `qbd/c1/readerm2.qbd` |");
    ASSERT_NE(row, std::string::npos);
    const std::string text = doc.substr(row, doc.find('\n', row) - row);
    const auto seconds_before = [&text](const std::string& words) {
        const std::size_t at = text.find(words);
        if (at == std::string::npos) return -1.0f;
        std::size_t start = at;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.'))
            --start;
        return start == at ? -1.0f : std::stof(text.substr(start, at - start));
    };
    const float delayed = seconds_before(" s later; `raid_over`, which destroys `vexa_01`");
    const float won = seconds_before(" s in, the target falls and the mission is won");
    ASSERT_GT(delayed, 0.0f) << text;
    EXPECT_EQ(won, delayed) << text;

    open_mission_archives(2);
    korv3::ai::create_valve();
    korv3::ai::ValveFile& file = korv3::ai::valve_file();
    file.acquire();
    float delay = -1.0f;
    for (std::int32_t i = 0; i < file.entry_count(); ++i) {
        const char* name = nullptr;
        const korv3::ai::ValveDef* d = file.def_at(i, &name);
        if (d != nullptr && name != nullptr && std::strcmp(name, "raid_clock") == 0 && d->delay_name &&
            *d->delay_name == "raid_over")
            delay = d->delay;
    }
    file.release();
    close_mission();
    EXPECT_EQ(delay, delayed);
}

// The player's waynet has its three navigation points; the region round the
// base, named after its mission, holds the base and not the pad.
TEST_F(SyntheticMission, TheWaynetAndTheRegionCompile) {
  for (const int number : {1, 2}) {
    SCOPED_TRACE("mission " + std::to_string(number));
    open_mission_archives(number);
    {
        // Mission N loads the waynet of its number.
        const std::string waynet = "waynet_" + std::to_string(number);
        korv3::ai::CQAiNetEdit edit(10020, waynet.c_str(), true);
        std::unique_ptr<korv3::Waynet> way(dynamic_cast<korv3::Waynet*>(edit.held()));
        ASSERT_NE(way, nullptr);
        EXPECT_EQ(way->table.size(), 3u);
        EXPECT_STREQ(edit.name(), waynet.c_str());
    }
    const std::string name = "reg_c1m" + std::to_string(number) + "_base";
    korv3::ai::Region* base = korv3::ai::region_get(name.c_str());
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->contains(200, 0, 800));
    EXPECT_FALSE(base->contains(760, 0, 300));
    EXPECT_TRUE(reports().empty()) << reports_text();
    close_mission();
  }
}

// ---- The briefing.

class CountingServices : public korv3::BriefingServices {
public:
    void briefing_report(std::uint32_t, const char*, std::int32_t, const char* format,
                         const char* text) override {
        char line[160];
        std::snprintf(line, sizeof line, format, text);
        refused.push_back(line);
    }
    std::uint32_t mission_waynet() override { return 1; }
    std::uint32_t nav_by_label(std::uint32_t, const char* label) override {
        return label != nullptr && std::strcmp(label, "nav_alpha") == 0 ? 3 : 0;
    }
    std::vector<std::string> refused;
};

// The campaign's briefing sections brief_c11 and brief_c12 of briefing.qrd,
// one for each mission: its voice, its two markers and the five map
// objects, none refused.
TEST_F(SyntheticMission, TheBriefingHasItsSectionsAndMapObjects) {
    open_mission_archives();
    qrdr::Node* briefing = qrdr::load_entry("briefing.qrd");
    ASSERT_NE(briefing, nullptr);
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    for (const char* name : {"brief_c11", "brief_c12"}) {
        SCOPED_TRACE(name);
        const qrdr::Node* section = korv3::briefing_section(briefing, name, nullptr, 0);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section, qrdr::find_value(briefing, name));
        EXPECT_STREQ(qrdr::get_text(section, "MAP"), "map_c1");
        EXPECT_STREQ(qrdr::get_text(section, "SOUND"), name);
        CountingServices services;
        korv3::BriefingScript script(services, section, nullptr, nullptr);
        EXPECT_TRUE(services.refused.empty()) << services.refused.front();
        EXPECT_EQ(script.map_items.size(), 6u);
        // The voice, three marker waits, a show for each object, the voice's end.
        EXPECT_EQ(script.steps.size(), 1u + 3u + 6u + 1u);
    }
    qtwod::set_current_host(nullptr);
    qrdr::free_node(briefing);
}

// The texts the game takes by id are in the message library.
TEST_F(SyntheticMission, TheMessageLibraryHoldsTheMissionsTexts) {
    qloc::TextTable table;
    ASSERT_TRUE(qloc::read_message_dll((game() / "Korv3Msg.dll").string().c_str(), table));
    const std::map<std::int32_t, std::string> want = {{365, "Primary objectives"},
                                                      {366, "Secondary objectives"},
                                                      {3843, "Final objectives"},
                                                      {3844, "Failure conditions"},
                                                      {541, "Operation %1, Mission %2"}};
    for (const auto& [id, text] : want) EXPECT_EQ(table.texts[id], text) << id;
}

}  // namespace
