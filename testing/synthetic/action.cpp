// The synthetic game's Instant Action missions: the first four worlds (the
// Instant Action screen's c1 to c4) each hold its missions 1 to 3, the ones
// the screen's scenarios play (Battle and its waves on 1, Attack on 2, Defend
// on 3).
//
//   qbd/<world>/readeria<n>.qbd   aiv.qrd: the player's start, the stealth
//                        record, then the start places the game puts its
//                        units at (three of the player's side by the base,
//                        six of the other side by the tower and before it,
//                        the AI's on net 1); net_01.qrd: the patrol round the
//                        pad; objectives.qrd: block "ia<n>", its description
//                        and its fail list (the player's mech destroyed), and
//                        for Attack's mission 2 the primary one of reaching the
//                        pad; the enemies to destroy are added by the launch
//
// The worlds' weather holds the blocks ia1 .. ia3 beside the campaign's
// (mission.cpp, campaigns.cpp).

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

constexpr const char* kActionWorlds[] = {"c1", "c2", "c3", "c4"};
// The scenario Attack plays this mission.
constexpr int kAttackMission = 2;
constexpr const char* kDescriptions[kActionMissions] = {"Destroy every enemy mech",
                                                        "Break through to the pad", "Hold the base"};

}  // namespace

std::vector<std::pair<std::string, std::string>> action_briefings() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* world : kActionWorlds)
        for (int n = 1; n <= kActionMissions; ++n)
            out.emplace_back("brief_ia" + std::string(world) + std::to_string(n), kDescriptions[n - 1]);
    return out;
}

void write_action_missions(GameBuild& game) {
    for (const char* world : kActionWorlds) {
        for (int n = 1; n <= kActionMissions; ++n) {
            const std::string archive =
                "qbd/" + std::string(world) + "/readeria" + std::to_string(n) + ".qbd";
            // The player stands before the base facing the open ground toward the tower and the pad.
            std::vector<Item> records{
                text("player"), vehicle_record(0, kBase[0] + 90, kBase[1] - 60, 315, 1, "brul"),
                text("stealth"), vehicle_record(0, kBase[0], kBase[1] - 200, 0, -1, nullptr)};
            // The player's side: lancemates start beside the player.
            for (int i = 0; i < 3; ++i) {
                records.push_back(text("ally_0" + std::to_string(i + 1)));
                records.push_back(vehicle_record(0, kBase[0] + 60 + 30.0f * static_cast<float>(i),
                                                 kBase[1] - 30, 315, 1, i % 2 == 0 ? "brul" : "vexa"));
            }
            // The other side: four on the way to the tower and two in the
            // open ground before them, on the patrol net, all well within the
            // 600 m at which the AI's mechs wake (280 to 380 m and 170 to 270 m
            // from the player's start). By the pad, some 650 m off, they slept
            // through the fight; by the tower's near side (420 to 530 m) a
            // second enemy patrolled out of that reach while the player fought
            // the first, and stood asleep some 690 m off until sought out.
            const float near[2] = {kTower[0] - 120, kTower[1] + 60};
            const float field[2] = {(kBase[0] + kTower[0]) / 2 + 60, (kBase[1] + kTower[1]) / 2};
            const float enemies[6][2] = {{near[0] - 40, near[1] + 40},   {near[0] + 40, near[1] + 40},
                                         {near[0] - 40, near[1] - 40},   {near[0] + 40, near[1] - 40},
                                         {field[0] - 40, field[1] + 30}, {field[0] + 40, field[1] - 30}};
            for (int i = 0; i < 6; ++i) {
                records.push_back(text("enemy_0" + std::to_string(i + 1)));
                records.push_back(ai_vexa(enemies[i][0], enemies[i][1], 270));
            }
            game.entry(archive, "aiv.qrd", encode(list({list(std::move(records))})));
            game.entry(archive, "net_01.qrd", patrol_net());
            const std::string block = "ia" + std::to_string(n);
            std::vector<Item> objectives{text("desc"), text(kDescriptions[n - 1])};
            // Attack's enemies to destroy are only its secondary objectives: its
            // primary one is the mission's own, reaching the pad.
            if (n == kAttackMission)
                objectives.insert(
                    objectives.end(),
                    {text("primary"),
                     list({text("reach_area"),
                           list({text("desc"), text("Reach the landing pad"), text("radius"), decimal(40),
                                 text("point"), vec3_item(kPad[0], 0, kPad[1])})})});
            objectives.insert(
                objectives.end(),
                {text("fail"), list({text("destroy_entity"),
                                     list({text("desc"), text("Your mech is destroyed"), text("player")})})});
            game.entry(archive, "objectives.qrd", encode(list({text(block), list(std::move(objectives))})));
        }
    }
}

std::vector<Item> weather_blocks(const std::vector<std::string>& blocks, float fog_near, float sun_heading) {
    std::vector<Item> out;
    for (const std::string& block : blocks) {
        Item one = weather_block(block, fog_near, sun_heading);
        out.insert(out.end(), one.items.begin(), one.items.end());
    }
    return out;
}

std::vector<std::string> action_blocks() {
    std::vector<std::string> blocks;
    for (int n = 1; n <= kActionMissions; ++n) blocks.push_back("ia" + std::to_string(n));
    return blocks;
}

}  // namespace kv3test::synthetic
