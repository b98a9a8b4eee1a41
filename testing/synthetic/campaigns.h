#pragma once
// The synthetic game's worlds beyond c1's first missions: the campaign worlds
// c2 to c4b (campaigns.cpp), the training world t1 (training.cpp), and the
// files every world's missions share (the cockpit scripts, the mission maps,
// the craters' settings, the effects and turret types).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"

namespace kv3test {
struct LibraryTexture;
}

namespace kv3test::synthetic {

// The training world's missions, t1m1 .. t1m4: one a training scenario.
constexpr int kTrainingMissions = 4;

// mission.cpp: a world laid out as c1's (always on the small grid): its world
// file, its script "<world>.gs", its animations and its textures; with
// `wrap` its ground repeats past the grid's edges.
void write_world_files(GameBuild& game, const std::string& world, bool wrap = false);

// campaigns.cpp: c1's missions 3 and 4, the worlds c2, c3, c4 and c4b with
// their campaign missions, and the shared files. Needs the mechs' and c1's files (it names their keys).
void write_campaigns(GameBuild& game);
// The briefing sections of the campaign missions campaigns.cpp writes
// ("brief_c13" ...), each with the words of its target.
std::vector<std::pair<std::string, std::string>> campaign_briefings();
// The briefing sections of the Instant Action missions action.cpp writes
// ("brief_iac11": the game's briefing name of world c1's mission 1), each with
// its mission's description.
std::vector<std::pair<std::string, std::string>> action_briefings();
// training.cpp: world t1 and its four training missions.
void write_training(GameBuild& game);
// Where the player's mech starts in c1's, the campaign's and the training's
// missions: before the base, at heading 0 (a heading h faces (-sin h, -cos h))
// looking over open ground at its first navigation point, 60 m ahead.
constexpr float kPlayerStart[2] = {290.0f, 740.0f};
constexpr float kPlayerStartHeading = 0.0f;
// mission.cpp: the player's waynet `name` (mission N loads "waynet_N.qrd"):
// nav_alpha 60 m ahead of the start at `heading`, nav_beta before the tower,
// nav_target on the pad.
std::string player_waynet(const std::string& name, float heading, float metres = 60.0f);
// The Instant Action missions each of the worlds c1 .. c4 holds, ia1 .. ia3.
constexpr int kActionMissions = 3;
// action.cpp: the Instant Action missions' reader archives, readeria<n>.qbd.
void write_action_missions(GameBuild& game);
// campaigns.cpp: the mission maps' pictures, for the menus' picture library
// (only the briefing's map_c1 unless the whole game is written).
void write_map_pictures(const GameBuild& game, std::vector<LibraryTexture>& pictures);

// Pieces of the worlds' reader files (campaigns.cpp).
qrd::Item vec3_item(float x, float y, float z);
// A world.qrd block: its fog and sun.
qrd::Item weather_block(const std::string& block, float fog_near, float sun_heading);
// One world.qrd block of that weather for each name, the blocks one after another.
std::vector<qrd::Item> weather_blocks(const std::vector<std::string>& blocks, float fog_near,
                                      float sun_heading);
// The Instant Action missions' block names, "ia1" .. "ia3".
std::vector<std::string> action_blocks();
// An aiv.qrd record: net, place, heading and team, with its mech's p12 list
// when `mech` is given (no team word for a negative team).
qrd::Item vehicle_record(std::int32_t net, float x, float z, float heading, std::int32_t team,
                         const char* mech);
// The AI's vexa on net 1, with its AI parameters (its search for a target to
// fire at reaching 0 m: it never fires).
qrd::Item ai_vexa(float x, float z, float heading);
// An AI vexa's "params" items: it wakes for a target within `activation` m,
// may leave its net from the start for one nearer than 400 m and goes back
// beyond 900; it closes to 100 m of its target and comes no nearer than 60
// (between the two it has come close enough); its search for a target to
// fire at reaches `fire_range` m; it fires for a second, then waits `wait`
// seconds.
qrd::Item vexa_params(float activation, float fire_range, float wait);
// Its "p2" key and items: close enough, it circles its target, driving to and
// fro across its line to it 80 m out and turning back 40 m past it either
// side (its leash test on, no time limit or low-health test).
std::vector<qrd::Item> vexa_circling();
// Its "p8" key and items: the reader's defaults but for the circle's
// throttle, 0.3 of full; `pressing`: it stops to look round only when hit,
// never on a timer or when aimed at.
std::vector<qrd::Item> vexa_activity(bool pressing);
// The AI's net 1 (net_01.qrd): a patrol of four nodes round the pad.
std::string patrol_net();

}  // namespace kv3test::synthetic
