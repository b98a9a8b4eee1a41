// The synthetic game's worlds beyond c1's first missions, read back through
// the game's own readers: the install check finds every world's missions and
// the compiled scripts, each mission's archives hold its records, objectives
// and weather, the training missions their lessons, the mission maps place
// the worlds' pictures, the HUD layout has the sections the 1.0 fix derives
// from, and the shared reader files are there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/datafix/added_elements.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/setup/install_check.h"
#include "testing/synthetic/campaigns.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// A list's item (1 the first), its count of items.
const qrdr::Node* item(const qrdr::Node* list, std::int32_t i) {
    if (list == nullptr || list->type != qrdr::kList || i < 1 || i >= list->value.list[0].value.i)
        return nullptr;
    return &list->value.list[i];
}
std::int32_t items(const qrdr::Node* list) {
    return list != nullptr && list->type == qrdr::kList ? list->value.list[0].value.i - 1 : 0;
}

std::string& game_root() {
    static std::string root;
    return root;
}
std::FILE* open_in_game(const char* path, const char* mode) {
    return std::fopen((game_root() + "/" + path).c_str(), mode);
}

class SyntheticContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kv3test::TempDir();
        kv3test::write_game_folder(dir_->path() / "game", {});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        game_root() = game().string();
        qutl::set_game_file_opener(&open_in_game);
        qrdr::archives_reset();
    }
    void TearDown() override {
        qrdr::archives_end();
        qutl::set_game_file_opener(nullptr);
    }
    static fs::path game() { return dir_->path() / "game"; }
    // Opens the archives as the mission load does: the world's, the mission's, the game's.
    static void open(const std::vector<std::string>& archives) {
        qrdr::archives_end();
        qrdr::archives_reset();
        for (const std::string& archive : archives) {
            const char* refusal = nullptr;
            ASSERT_TRUE(qrdr::archive_open(archive.c_str(), false, &refusal))
                << archive << ": " << (refusal ? refusal : "");
        }
    }
    static kv3test::TempDir* dir_;
};
kv3test::TempDir* SyntheticContent::dir_ = nullptr;

// The install check finds every world's missions and the compiled scripts:
// no note of missing or empty files.
TEST_F(SyntheticContent, TheInstallCheckFindsEveryWorldAndTheScripts) {
    const korv3::setup::Result r = korv3::setup::install_problems(game().string(), "", false);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.notes.empty()) << (r.notes.empty() ? "" : r.notes.front());
    for (const char* world : {"c1", "c2", "c3", "c4", "c4b", "t1"}) {
        EXPECT_FALSE(korv3::mission_files_missing("", game().string(), world)) << world;
        EXPECT_TRUE(fs::is_regular_file(game() / (std::string(world) + ".gs"))) << world;
    }
}

// Each campaign world's mission m1: the player's brul, the AI's vexas on
// their net, and the objectives' primary list naming them; the world's
// weather has the block.
TEST_F(SyntheticContent, EachCampaignWorldHasAMissionWithItsTargets) {
    const struct {
        const char* world;
        std::vector<const char*> targets;
    } cases[] = {
        {"c2", {"vexa_01"}}, {"c3", {"vexa_02"}}, {"c4", {"vexa_01", "vexa_02"}}, {"c4b", {"vexa_01"}}};
    for (const auto& c : cases) {
        const std::string w = c.world;
        open({"qbd/" + w + "/reader.qbd", "qbd/" + w + "/readerm1.qbd", "qbd/reader.qbd"});
        qrdr::Node* aiv = qrdr::load_entry("aiv.qrd");
        ASSERT_NE(aiv, nullptr) << w;
        const qrdr::Node* records = item(aiv, 1);
        ASSERT_NE(records, nullptr) << w;
        EXPECT_NE(qrdr::find_value(records, "player"), nullptr) << w;
        for (const char* target : c.targets)
            EXPECT_NE(qrdr::find_value(records, target), nullptr) << w << target;
        qrdr::free_node(aiv);

        qrdr::Node* objectives = qrdr::load_entry("objectives.qrd");
        ASSERT_NE(objectives, nullptr) << w;
        const qrdr::Node* block = qrdr::find_value(objectives, "m1");
        ASSERT_NE(block, nullptr) << w;
        const qrdr::Node* destroy = qrdr::find_value(qrdr::find_value(block, "primary"), "destroy_entity");
        ASSERT_NE(destroy, nullptr) << w;
        for (const char* target : c.targets)
            EXPECT_TRUE(qrdr::find_in_list(destroy, target, 1) != nullptr) << w;
        EXPECT_NE(qrdr::find_value(block, "fail"), nullptr) << w;
        qrdr::free_node(objectives);
        // The vexas patrol their net.
        qrdr::Node* net = qrdr::load_entry("net_01.qrd");
        EXPECT_NE(net, nullptr) << w;
        if (net != nullptr) qrdr::free_node(net);

        for (const char* entry : {"world.qrd", "effects.qrd", "aiTurrets.qrd"}) {
            qrdr::Node* node = qrdr::load_entry(entry);
            EXPECT_NE(node, nullptr) << w << " " << entry;
            if (node != nullptr) qrdr::free_node(node);
        }
    }
}

// Each Instant Action world the screen offers (c1 to c4) holds its missions
// 1 to 3 as readeria<n>.qbd: the player's record first and the stealth
// record second, which the game never gives a unit, then start places enough
// for the screen's most units (three of the player's team, six of another),
// each with its mech; the objectives' block ia<n> with its fail list, and a
// primary list only in Attack's mission 2; the world's weather block.
TEST_F(SyntheticContent, EachInstantActionWorldHoldsItsThreeMissions) {
    for (const char* world : {"c1", "c2", "c3", "c4"}) {
        for (int n = 1; n <= kv3test::synthetic::kActionMissions; ++n) {
            const std::string w = world;
            const std::string block = "ia" + std::to_string(n);
            SCOPED_TRACE(w + " " + block);
            open({"qbd/" + w + "/reader.qbd", "qbd/" + w + "/reader" + block + ".qbd", "qbd/reader.qbd"});
            qrdr::Node* aiv = qrdr::load_entry("aiv.qrd");
            ASSERT_NE(aiv, nullptr);
            const qrdr::Node* records = item(aiv, 1);
            ASSERT_GE(items(records), 4);
            EXPECT_STREQ(item(records, 1)->value.text, "player");
            EXPECT_STREQ(item(records, 3)->value.text, "stealth");
            const std::int32_t player_team = item(item(records, 2), 4)->value.i;
            int own = 0, other = 0;
            for (std::int32_t i = 5; i + 1 <= items(records); i += 2) {
                const qrdr::Node* record = item(records, i + 1);
                ASSERT_NE(record, nullptr);
                EXPECT_NE(qrdr::find_value(record, "p12"), nullptr) << item(records, i)->value.text;
                ++(item(record, 4)->value.i == player_team ? own : other);
            }
            EXPECT_GE(own, 3);
            EXPECT_GE(other, 6);
            qrdr::free_node(aiv);
            qrdr::Node* objectives = qrdr::load_entry("objectives.qrd");
            ASSERT_NE(objectives, nullptr);
            const qrdr::Node* section = qrdr::find_value(objectives, block.c_str());
            ASSERT_NE(section, nullptr);
            EXPECT_NE(qrdr::find_value(section, "fail"), nullptr);
            // Attack puts the enemies among the secondary objectives: its primary is the mission's.
            EXPECT_EQ(qrdr::find_value_silent(section, "primary", 1) != nullptr, n == 2);
            qrdr::free_node(objectives);
            qrdr::Node* weather = qrdr::load_entry("world.qrd");
            ASSERT_NE(weather, nullptr);
            EXPECT_NE(qrdr::find_value(weather, block.c_str()), nullptr);
            EXPECT_NE(qrdr::find_value(weather, "m1"), nullptr);
            qrdr::free_node(weather);
        }
    }
}

// Every campaign and training mission starts the player facing its first
// navigation point (node_00 of the waynet its number names, which the HUD
// marks) over open ground: the line from the start to it passes nowhere near
// the base, the one building by the start (a player put nose to its wall
// sees nothing else).
TEST_F(SyntheticContent, EachMissionStartsFacingItsFirstNavPointOverOpenGround) {
    constexpr float kBaseX = 200, kBaseZ = 800, kClear = 100;
    const char* const missions[] = {"c1m1", "c1m2", "c1m3", "c1m4", "c2m1", "c2m4", "c3m6",
                                    "c4m3", "c4bm1", "c4bm6", "t1m1", "t1m2", "t1m3", "t1m4"};
    for (const std::string mission : missions) {
        SCOPED_TRACE(mission);
        const std::size_t m = mission.rfind('m');
        const std::string world = mission.substr(0, m), number = mission.substr(m + 1);
        open({"qbd/" + world + "/reader.qbd", "qbd/" + world + "/readerm" + number + ".qbd", "qbd/reader.qbd"});
        qrdr::Node* aiv = qrdr::load_entry("aiv.qrd");
        ASSERT_NE(aiv, nullptr);
        const qrdr::Node* player = qrdr::find_value(item(aiv, 1), "player");
        ASSERT_NE(player, nullptr);
        const qrdr::Node* at = item(player, 2);
        ASSERT_NE(item(player, 3), nullptr);
        const float x = item(at, 1)->value.f, z = item(at, 3)->value.f;
        const float heading = item(player, 3)->value.f * 3.14159265f / 180.0f;
        qrdr::free_node(aiv);
        const std::string waynet = "waynet_" + number + ".qrd";
        qrdr::Node* net = qrdr::load_entry(waynet.c_str());
        ASSERT_NE(net, nullptr) << waynet;
        const qrdr::Node* nav = item(qrdr::find_value(item(net, 1), "node_00"), 2);
        ASSERT_NE(nav, nullptr);
        const float dx = item(nav, 1)->value.f - x, dz = item(nav, 3)->value.f - z;
        qrdr::free_node(net);
        const float length = std::hypot(dx, dz);
        ASSERT_GT(length, 20.0f);
        // A heading h faces (-sin h, -cos h).
        const float facing = (-std::sin(heading) * dx - std::cos(heading) * dz) / length;
        EXPECT_GT(facing, std::cos(5.0f * 3.14159265f / 180.0f)) << "the nav point is not ahead";
        // The base's distance from the segment start -> nav point.
        const float t = std::clamp(((kBaseX - x) * dx + (kBaseZ - z) * dz) / (length * length), 0.0f, 1.0f);
        EXPECT_GT(std::hypot(x + t * dx - kBaseX, z + t * dz - kBaseZ), kClear) << "the base stands in the way";
    }
}

// The four training missions: each its lessons as a list of two blocks under
// "m<n>_set" (no plain block, which would be taken instead), each lesson one
// primary objective with its description.
TEST_F(SyntheticContent, TheTrainingMissionsHoldTwoLessonsEach) {
    const char* const kinds[kv3test::synthetic::kTrainingMissions][2] = {
        {"reach_area", "reach_area"},
        {"destroy_entity", "reach_area"},
        {"destroy_entity", "reach_area"},
        {"destroy_entity", "destroy_entity"}};
    for (int n = 1; n <= kv3test::synthetic::kTrainingMissions; ++n) {
        std::string block = "m";
        block += std::to_string(n);
        open({"qbd/t1/reader.qbd", "qbd/t1/reader" + block + ".qbd", "qbd/reader.qbd"});
        qrdr::Node* objectives = qrdr::load_entry("objectives.qrd");
        ASSERT_NE(objectives, nullptr) << block;
        EXPECT_EQ(qrdr::find_value(objectives, block.c_str()), nullptr) << block;
        const qrdr::Node* sets = qrdr::find_value(objectives, (block + "_set").c_str());
        ASSERT_NE(sets, nullptr) << block;
        ASSERT_EQ(items(sets), 2) << block;
        for (int i = 0; i < 2; ++i) {
            const qrdr::Node* lesson = item(sets, i + 1);
            EXPECT_NE(qrdr::get_text(lesson, "desc"), nullptr) << block << " " << i;
            EXPECT_NE(qrdr::find_value(qrdr::find_value(lesson, "primary"), kinds[n - 1][i]), nullptr)
                << block << " " << i;
        }
        qrdr::free_node(objectives);
        qrdr::Node* weather = qrdr::load_entry("world.qrd");
        ASSERT_NE(weather, nullptr);
        EXPECT_NE(qrdr::find_value(weather, block.c_str()), nullptr) << block;
        qrdr::free_node(weather);
    }
}

// The objective hooks over the loaded archives: the reader's entries, the
// targets by name (any name is a living entity), the game kind training.
class TrainingHooks : public korv3::ObjectiveHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    qrdr::Node* load_reader(const char* file) override { return qrdr::load_entry(file); }
    void free_reader(qrdr::Node* root) override { qrdr::free_node(root); }
    std::uint32_t entity_by_name(const char* name) override { return name != nullptr ? 7 : 0; }
    bool entity_alive(std::uint32_t entity) override { return entity == 7; }
    const char* entity_display_name(std::uint32_t) override { return nullptr; }
    std::int32_t game_kind() override { return 4; }
};

// The training missions' lessons build as the training game's objective
// sets: two a mission, shown one after the other, each with its kind of
// primary objective; after the second none is left.
TEST_F(SyntheticContent, TheTrainingLessonsBuildAsObjectiveSets) {
    const std::uint8_t kinds[kv3test::synthetic::kTrainingMissions][2] = {
        {korv3::kObjReachArea, korv3::kObjReachArea},
        {korv3::kObjDestroy, korv3::kObjReachArea},
        {korv3::kObjDestroy, korv3::kObjReachArea},
        {korv3::kObjDestroy, korv3::kObjDestroy}};
    for (int n = 1; n <= kv3test::synthetic::kTrainingMissions; ++n) {
        std::string block = "m";
        block += std::to_string(n);
        open({"qbd/t1/reader.qbd", "qbd/t1/reader" + block + ".qbd", "qbd/reader.qbd"});
        TrainingHooks hooks;
        korv3::Objectives record;
        korv3::ObjectiveSets sets;
        ASSERT_TRUE(korv3::load_objective_sets("objectives.qrd", block.c_str(), record, hooks, sets))
            << block;
        ASSERT_EQ(sets.sets.size(), 2u) << block;
        EXPECT_EQ(sets.current, 0) << block;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(block + " lesson " + std::to_string(i + 1));
            ASSERT_NE(record.primary, nullptr);
            ASSERT_EQ(record.primary->children.size(), 1u);
            EXPECT_EQ(record.primary->children[0]->kind, kinds[n - 1][i]);
            EXPECT_EQ(korv3::next_objective_set(sets, record), i == 0 ? 1 : -1);
        }
        korv3::clear_objective_sets(sets);
    }
}

// The mission maps: a large and a small map of every mission (c1's first two,
// its three test grounds and its network mission, every campaign mission, every
// training lesson),
// placed so that the world's corner (1024, 1024) is the pictures' top left;
// the briefing's "map_c1" picks c1's large map.
TEST_F(SyntheticContent, TheMissionMapsPlaceTheWorldsPictures) {
    open({"qbd/reader.qbd"});
    korv3::reset_mission_maps();
    ASSERT_TRUE(korv3::load_mission_maps("maps.qrd"));
    const std::size_t missions =
        6 + kv3test::synthetic::campaign_briefings().size() + kv3test::synthetic::kTrainingMissions;
    ASSERT_EQ(korv3::mission_map_count(), 2 * missions);
    const korv3::MissionMap* first = korv3::mission_map_at(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, std::string("map_c1m1_large"));
    EXPECT_EQ(first->bitmap, std::string("map_synthetic_large"));
    EXPECT_FLOAT_EQ(first->mpp, 8.0f);
    const struct {
        float x, z;
        bool inside;
        std::int32_t px, py;
    } points[] = {{1024, 1024, true, 0, 0},
                  {760, 300, true, 33, 90},
                  {0, 0, true, 128, 128},
                  {1040, 1024, false, 0, 0},
                  {200, 800, true, 103, 28}};
    for (const auto& p : points) {
        const float at[3] = {p.x, 0, p.z};
        std::int32_t px = -1, py = -1;
        EXPECT_EQ(first->world_to_pixel(at, &px, &py), p.inside) << p.x << " " << p.z;
        if (p.inside) {
            EXPECT_EQ(px, p.px) << p.x;
            EXPECT_EQ(py, p.py) << p.z;
        }
    }
    const korv3::MissionMap* small = korv3::mission_map_at(1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->name, std::string("map_c1m1_small"));
    EXPECT_FLOAT_EQ(small->mpp, 16.0f);
    korv3::reset_mission_maps();
}

// hud.qrd: the three screens' sections, each with the panels at its own
// corners; the 1.0 fix derives its larger modes from the 1024 x 768 one.
TEST_F(SyntheticContent, TheHudLayoutHasTheLargerScreensSections) {
    open({"qbd/reader.qbd"});
    qrdr::Node* hud = qrdr::load_entry("hud.qrd");
    ASSERT_NE(hud, nullptr);
    const struct {
        const char* section;
        std::int32_t mfd_x, mfd_y;
    } cases[] = {{"V640x480", 530, 390}, {"V800x600", 690, 510}, {"V1024x768", 914, 678}};
    for (const auto& c : cases) {
        const qrdr::Node* section = qrdr::find_value(hud, c.section);
        ASSERT_NE(section, nullptr) << c.section;
        const qrdr::Node* position = qrdr::find_value(qrdr::find_value(section, "MFD"), "position");
        ASSERT_NE(position, nullptr) << c.section;
        EXPECT_EQ(item(position, 1)->value.i, c.mfd_x) << c.section;
        EXPECT_EQ(item(position, 2)->value.i, c.mfd_y) << c.section;
    }
    ASSERT_TRUE(korv3::add_hud_modes(hud));
    EXPECT_NE(qrdr::find_value(hud, "V1600x1200"), nullptr);
    qrdr::free_node(hud);
}

// The game's reader archive holds the craters' settings; the compiled
// scripts archive is there beside it.
TEST_F(SyntheticContent, TheSharedReaderFilesAndTheScriptsAreThere) {
    open({"qbd/c1/reader.qbd", "qbd/reader.qbd"});
    for (const char* entry : {"declient.qrd", "effects.qrd", "aiTurrets.qrd", "maps.qrd"}) {
        qrdr::Node* node = qrdr::load_entry(entry);
        EXPECT_NE(node, nullptr) << entry;
        if (node != nullptr) qrdr::free_node(node);
    }
    EXPECT_GT(fs::file_size(game() / "qbd" / "interp.qbd"), 12u);
}

// The texts the screens fill with numbers carry the number form the message
// library's formatter reads, so a player reads the numbers, not a marker; and
// the debriefing's bonus rows have their labels.
TEST_F(SyntheticContent, TheScreensNumberTextsReadAsNumbers) {
    qloc::TextTable table;
    ASSERT_TRUE(qloc::read_message_dll((game() / "Korv3Msg.dll").string().c_str(), table));
    qloc::install_table(&table);
    struct Case {
        std::int32_t id;
        std::vector<qloc::TextArg> values;
        const char* shown;
    };
    const Case cases[] = {
        {388, {7}, "Kills: 7"},
        {389, {3}, "Allies' kills: 3"},
        {390, {4}, "Enemies' kills: 4"},
        {391, {12}, "Attacks won: 12"},
        {392, {2}, "Attacks lost: 2"},
        {393, {5}, "Defences won: 5"},
        {394, {900}, "Defences lost: 900"},
        {3511, {61}, "Best wave: 61"},
        {638, {2, 1, 9}, "Kill limit 2"},
        {375, {1, 2}, "Operation 1, Mission 2"},
    };
    for (const Case& c : cases) {
        std::string out;
        qloc::format_text_v(out, c.id, c.values);
        EXPECT_EQ(out, c.shown) << c.id;
    }
    for (std::int32_t id : {4011, 4012, 4013}) {
        const auto it = table.texts.find(id);
        ASSERT_NE(it, table.texts.end()) << id;
        EXPECT_FALSE(it->second.empty()) << id;
        EXPECT_EQ(it->second.find('%'), std::string::npos) << id;
    }
    qloc::install_table(nullptr);
}

// The mech lab's chassis table labels each row with the mass it shows: rows 0
// to 7 the engine, the heat sinks, the jump jets, the internal structure, the
// armour, the weapons, their rounds and the other equipment, then the total
// and the chassis's maximum, named as the mech table names the same two.
TEST_F(SyntheticContent, TheLabsMassRowsNameTheMassTheyShow) {
    qloc::TextTable table;
    ASSERT_TRUE(qloc::read_message_dll((game() / "Korv3Msg.dll").string().c_str(), table));
    const std::pair<std::int32_t, const char*> rows[] = {
        {595, "Engine"},  {605, "Heat sinks"}, {726, "Jump jets"},  {606, "Internal"}, {607, "Armor"},
        {661, "WEAPONS"}, {662, "AMMUNITION"}, {663, "EQUIPMENT"}, {602, "Total"},    {608, "Maximum"},
        {603, "Maximum"}};
    for (const auto& [id, label] : rows) {
        const auto it = table.texts.find(id);
        ASSERT_NE(it, table.texts.end()) << id;
        EXPECT_EQ(it->second, label) << id;
    }
}

}  // namespace
