// The synthetic game's training world, t1: c1's plan again with four
// training missions (the pilot screen's four training scenarios), each a
// list of lessons shown one after another.
//
//   t1.gs, qbd/t1/draxel.qbd, anim.qbd, rtexture.qbd   the world (mission.cpp)
//   qbd/t1/reader.qbd      world.qrd: the weather of blocks m1 .. m4;
//                          effects.qrd and aiTurrets.qrd as every world's
//   qbd/t1/readerm1.qbd .. readerm4.qbd   each mission's vehicle records and
//                          its lessons: objectives.qrd's "m<n>_set" list,
//                          one objectives block a lesson
//   Korv3Msg.dll           the scenarios' names and descriptions (542 .. 551)
//
// The lessons: 1 walking (to the tower, then the pad), 2 weapons (the drone
// by the tower, then the pad), 3 targets (the drone by the base, then back to
// the base), 4 a fight (both drones). The drones are the AI's vexas on their
// patrol net.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/qrd_writer.h"
#include "testing/synthetic/campaigns.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

namespace {

using namespace kv3test::qrd;

constexpr float kBase[2] = {200.0f, 800.0f};
constexpr float kTower[2] = {620.0f, 420.0f};
constexpr float kPad[2] = {760.0f, 300.0f};
// In front of the base, where the player starts.
constexpr float kBaseGate[2] = {kBase[0] + 90, kBase[1] - 120};

// One lesson: its description and its one primary objective.
Item lesson(const char* desc, const char* kind, std::vector<Item> condition) {
    condition.insert(condition.begin(), {text("desc"), text(desc)});
    return list({text("desc"), text(desc), text("primary"), list({text(kind), list(std::move(condition))})});
}

Item reach(const char* desc, const float at[2]) {
    return lesson(desc, "reach_area",
                  {text("radius"), decimal(40), text("point"), vec3_item(at[0], 0, at[1])});
}

Item destroy(const char* desc, const char* name) {
    return lesson(desc, "destroy_entity", {text(name)});
}

struct TrainingMission {
    const char* title;
    const char* description;
    std::vector<Item> lessons;
    // The AI's vexas to destroy: drone_01 by the base, drone_02 by the tower.
    bool base_drone;
    bool tower_drone;
};

}  // namespace

void write_training(GameBuild& game) {
    // The lessons send the trainee across open ground: the world has no edge
    // to walk off into the grey past it.
    write_world_files(game, "t1", true);
    const std::vector<TrainingMission> missions = {
        {"Walking",
         "Walk your mech from the base to the tower and on to the landing pad.",
         {reach("Walk to the tower", kTower), reach("Walk on to the landing pad", kPad)},
         false,
         false},
        {"Weapons",
         "Destroy the drone by the tower, then walk on to the landing pad.",
         {destroy("Destroy the drone by the tower", "drone_02"), reach("Walk on to the landing pad", kPad)},
         false,
         true},
        {"Targets",
         "Destroy the drone by the base, then walk back to the base.",
         {destroy("Destroy the drone by the base", "drone_01"), reach("Walk back to the base", kBaseGate)},
         true,
         false},
        // The nearer drone first: both come at the trainee, the one by the
        // base well before the one by the tower.
        {"Combat",
         "Destroy both drones: the one by the base, then the one by the tower.",
         {destroy("Destroy the drone by the base", "drone_01"),
          destroy("Destroy the drone by the tower", "drone_02")},
         true,
         true},
    };
    std::vector<Item> weather;
    for (int n = 1; n <= kTrainingMissions; ++n) {
        std::string name = "m";
        name += std::to_string(n);
        const Item block = weather_block(name, 700, 30.0f + 10.0f * static_cast<float>(n));
        weather.insert(weather.end(), block.items.begin(), block.items.end());
    }
    game.entry("qbd/t1/reader.qbd", "world.qrd", encode(list(std::move(weather))));

    for (int n = 1; n <= kTrainingMissions; ++n) {
        const TrainingMission& m = missions[static_cast<std::size_t>(n - 1)];
        const std::string archive = "qbd/t1/readerm" + std::to_string(n) + ".qbd";
        std::vector<Item> records{
            text("player"), vehicle_record(0, kPlayerStart[0], kPlayerStart[1], kPlayerStartHeading, 1, "brul"), text("stealth"),
            vehicle_record(0, kBase[0], kBase[1] - 200, 0, -1, nullptr)};
        if (m.base_drone) {
            records.push_back(text("drone_01"));
            records.push_back(ai_vexa(kBase[0] + 160, kBase[1] - 180, 270));
        }
        if (m.tower_drone) {
            records.push_back(text("drone_02"));
            records.push_back(ai_vexa(kTower[0] - 40, kTower[1] + 50, 300));
        }
        if (m.base_drone || m.tower_drone) game.entry(archive, "net_01.qrd", patrol_net());
        game.entry(archive, "aiv.qrd", encode(list({list(std::move(records))})));
        // The nav points lead from the start past the tower to the pad, the
        // way the walking lessons go. The first stands 240 m ahead: at 60 m
        // its name on the briefing's map lay under the lesson's description.
        const std::string waynet = "waynet_" + std::to_string(n);
        game.entry(archive, waynet + ".qrd", player_waynet(waynet, kPlayerStartHeading, 240.0f));
        std::string block = "m";
        block += std::to_string(n);
        game.entry(archive, "objectives.qrd", encode(list({text(block + "_set"), list(m.lessons)})));
        if (game.options.texts) {
            // The scenarios' names and descriptions on the pilot screen.
            static constexpr std::uint32_t kTitles[kTrainingMissions] = {542, 546, 548, 550};
            static constexpr std::uint32_t kDescriptions[kTrainingMissions] = {543, 547, 549, 551};
            game.text(kTitles[n - 1], m.title);
            game.text(kDescriptions[n - 1], m.description);
        }
    }
}

}  // namespace kv3test::synthetic
