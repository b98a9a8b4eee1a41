// The synthetic game's other campaign worlds and what every world's missions
// share besides c1's own files (mission.cpp):
//
//   qbd/c2 .. qbd/c4b    c1's plan again (mission.cpp's write_world_files),
//                        each with its weather and its campaign missions:
//                        destroy the AI's vexas on their patrol net
//   qbd/c1/readerm3.qbd, readerm4.qbd   c1's last two campaign missions
//   qbd/<world>/reader.qbd    world.qrd (the weather of its missions'
//                        blocks), effects.qrd (the world's effects) and
//                        aiTurrets.qrd (its turret types), for c1 too
//   qbd/interp.qbd       the compiled scripts: the cockpit's three cycle
//                        scripts, which the launch runs on the cockpit model's
//                        cpit_ania .. cpit_anic nodes
//   qbd/reader.qbd       maps.qrd (the mission maps of every world's
//                        missions) and declient.qrd (the craters' settings)
//   qbd/rimage.qbd       the maps' pictures and the briefing's map picture
//
// Every world has c1's layout: the base at (200, 800), the tower at (620,
// 420), the pad at (760, 300), on a grid of 4 x 4 cells of 256 units whose top
// edge lies at z = 1024.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/interp_archive_writer.h"
#include "testing/mod_tree.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/campaigns.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

using namespace kv3test::qrd;

Item vec3_item(float x, float y, float z) {
    return list({decimal(x), decimal(y), decimal(z)});
}

Item weather_block(const std::string& block, float fog_near, float sun_heading) {
    return list({text(block), list({text("fog"),
                                    list({text("range"), list({decimal(fog_near), decimal(2000)}),
                                          text("color"), vec3_item(0.6f, 0.6f, 0.65f)}),
                                    text("sun"),
                                    list({text("orientation"), vec3_item(-50, sun_heading, 0),
                                          text("diffuse"), decimal(0.8f), text("ambient"), decimal(0.3f)}),
                                    text("ambient_temperature"), decimal(18)})});
}

Item vehicle_record(std::int32_t net, float x, float z, float heading, std::int32_t team, const char* mech) {
    std::vector<Item> r{whole(net), vec3_item(x, 0, z), decimal(heading)};
    if (team >= 0) r.push_back(whole(team));
    if (mech != nullptr) {
        r.push_back(text("p12"));
        r.push_back(list({text(mech), whole(0), whole(0)}));
    }
    return list(std::move(r));
}

Item vexa_params(float activation, float fire_range, float wait) {
    // Its approach distance above its least distance: the other way round
    // (10 and 30) it never came close enough to circle, and held its target
    // 30 m off, backing away inside that, inside the radar's middle.
    return list({decimal(activation), whole(1), decimal(400), decimal(900), decimal(100), decimal(60),
                 decimal(fire_range), decimal(1), decimal(wait)});
}

std::vector<Item> vexa_circling() {
    return {text("p2"), list({whole(1), whole(1), whole(0), whole(0), decimal(80), decimal(40), decimal(20),
                              decimal(0.1f)})};
}

std::vector<Item> vexa_activity(bool pressing) {
    // At full throttle its runs across the line swept the bearing 20 degrees
    // a second at 80 m, and a player who stood and never fired lived 300 s
    // and more; at half the pilot of the program tests, who looks every 5 s,
    // lost c1m1 on six seeds of six; at 0.3 it won three, and a player who
    // stands is destroyed 110 to 220 s in.
    const std::int32_t scans = pressing ? 0 : 1;
    return {text("p8"), list({decimal(5), decimal(15), decimal(10), decimal(20), whole(1), decimal(30),
                              decimal(15), decimal(50), decimal(1), whole(0), whole(1), decimal(0.2f),
                              decimal(0.3f), whole(scans), whole(1), whole(scans), whole(0)})};
}

Item ai_vexa(float x, float z, float heading) {
    std::vector<Item> r = vehicle_record(1, x, z, heading, 2, "vexa").items;
    r.push_back(text("params"));
    r.push_back(vexa_params(600, 0, 2));
    for (Item& item : vexa_circling()) r.push_back(std::move(item));
    for (Item& item : vexa_activity(false)) r.push_back(std::move(item));
    return list(std::move(r));
}

namespace {

constexpr float kBase[2] = {200.0f, 800.0f};
constexpr float kTower[2] = {620.0f, 420.0f};
constexpr float kPad[2] = {760.0f, 300.0f};

}  // namespace

// The AI's net 1 (a behaviour net, version 106): a patrol of four nodes
// round the pad, node_00 to node_03, each linked to the next.
std::string patrol_net() {
    std::vector<Item> entries{text("version"), list({whole(106)})};
    const float corners[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (int i = 0; i < 4; ++i) {
        entries.push_back(text("node_0" + std::to_string(i)));
        entries.push_back(list({whole(0), vec3_item(kPad[0] + corners[i][0], 0, kPad[1] + corners[i][1]),
                                list({whole((i + 1) % 4)})}));
    }
    return encode(list({list(std::move(entries))}));
}

namespace {

// The world's effects: an impact flash and a smoke plume on the world's
// textures. The scene nodes they name are the effect carriers a world model
// holds; this one holds none, so the effects are listed but never shown.
std::string effects_file() {
    return encode(list(
        {text("EFFECTS"),
         list({list({text("fx_flash"), text("NAME"), text("impact_flash"), text("MAPS"),
                     list({text("c1_target"), text("c1_rock")}), text("SPEED"), decimal(12), text("LOOPING"),
                     text("OFF")}),
               list({text("fx_smoke"), text("NAME"), text("smoke_plume"), text("MAPS"),
                     list({text("c1_sky")}), text("SPEED"), decimal(4), text("LOOPING"), text("ON")})})}));
}

// The turret types: a gun on a turning base, its nodes named as a world
// model's turret would name them. The worlds hold no such node, so no turret
// is built; the fallen ones take the field base's destroy animation.
std::string turrets_file() {
    return encode(list(
        {text("GENERIC_DESTROY_ANIM"), list({text("mobilehq")}), text("TURRET"),
         list({text("turret_gun"),
               list({text("PARTS"), list({text("turret_base"), text("turret_barrel"), text("turret_fp")}),
                     text("HEALTH"), decimal(2), text("LIMITS"),
                     list({text("YAW"), list({decimal(-120), decimal(120)})}), text("WEAPON"),
                     list({text("NAME"), list({text("kelvra")}), text("DETECTION_RANGE"), decimal(300),
                           text("FIRE_RATE"), decimal(1.5f)}),
                     text("TURRET_HEIGHT"), decimal(6)}),
               // The fight's gun emplacement: a housing that turns, a barrel
               // that pitches and one firepoint, firing the light gun (a
               // cannon's shell would end the fight before the player's fire
               // could win it).
               text("turret_cannon"),
               list({text("PARTS"), list({text("tur_housing"), text("tur_barrel"), text("tur_fp")}),
                     text("HEALTH"), decimal(40), text("WEAPON"),
                     list({text("NAME"), list({text("prennic")}), text("DETECTION_RANGE"), decimal(200),
                           text("FIRE_RATE"), decimal(2)})})})}));
}

// The craters' settings: eight-sided pits on the rock texture, and
// quicksand on the ground's.
std::string decals_file() {
    return encode(list({text("CRATER"),
                        list({text("POINTS"), whole(8), text("DEPTH"), decimal(3), text("RADIUS"),
                              decimal(12), text("DEFAULT_TEXTURE"), text("c1_rock")}),
                        text("QUICK_SAND"),
                        list({text("DEFAULT_TEXTURE"), list({decimal(4), text("c1_ground")}), text("RADIUS"),
                              decimal(15), text("DEPTH"), decimal(2)})}));
}

// One campaign mission: the AI's vexas to destroy (vexa_01 by the pad,
// vexa_02 by the tower), and the AI's truck by the tower as scenery. The
// campaign plays operations of 4, 4, 6 and 6 missions: c1's m1 and m2 are
// mission.cpp's, the others these, so that a campaign runs to its end; c4b
// holds the last operation's missions 4 to 6 and its own m1.
struct CampaignMission {
    const char* world;
    int number;
    const char* desc;
    bool pad_vexa;
    bool tower_vexa;
    bool truck;
};

constexpr CampaignMission kMissions[] = {
    {"c1", 3, "Sweep the landing pad", true, false, false},
    {"c1", 4, "Take the tower", false, true, true},
    {"c2", 1, "Break the scout screen", true, false, false},
    {"c2", 2, "Clear the tower", false, true, true},
    {"c2", 3, "Hold the pad", true, true, false},
    {"c2", 4, "Drive off the raiders", true, false, true},
    {"c3", 1, "Clear the tower", false, true, true},
    {"c3", 2, "Break the scout screen", true, false, false},
    {"c3", 3, "Hold the pad", true, true, true},
    {"c3", 4, "Take the tower", false, true, false},
    {"c3", 5, "Sweep the landing pad", true, false, true},
    {"c3", 6, "Clear the valley", true, true, false},
    {"c4", 1, "Hold the pad", true, true, true},
    {"c4", 2, "Break the scout screen", true, false, false},
    {"c4", 3, "Take the tower", false, true, true},
    {"c4b", 1, "Clear the landing ground", true, false, false},
    {"c4b", 4, "Clear the landing ground", true, false, false},
    {"c4b", 5, "Take the tower", false, true, true},
    {"c4b", 6, "The last stand", true, true, true},
};

// A campaign world beside c1: its world files, its weather for each of its
// missions' blocks and the Instant Action's, its effects and turret types.
void write_campaign_world(GameBuild& game, const std::string& w, float sun_heading) {
    write_world_files(game, w);
    const std::string world_reader = "qbd/" + w + "/reader.qbd";
    std::vector<std::string> blocks;
    for (const CampaignMission& m : kMissions)
        if (w == m.world) blocks.push_back("m" + std::to_string(m.number));
    const std::vector<std::string> action = action_blocks();
    blocks.insert(blocks.end(), action.begin(), action.end());
    game.entry(world_reader, "world.qrd", encode(list(weather_blocks(blocks, 500, sun_heading))));
    game.entry(world_reader, "effects.qrd", effects_file());
    game.entry(world_reader, "aiTurrets.qrd", turrets_file());
}

void write_campaign_mission(GameBuild& game, const CampaignMission& m) {
    const std::string w = m.world;
    const std::string n = std::to_string(m.number);
    const std::string mission = "qbd/" + w + "/readerm" + n + ".qbd";
    std::vector<Item> records{text("player"), vehicle_record(0, kPlayerStart[0], kPlayerStart[1], kPlayerStartHeading, 1, "brul"),
                              text("stealth"), vehicle_record(0, kBase[0], kBase[1] - 200, 0, -1, nullptr)};
    std::vector<Item> targets;
    if (m.pad_vexa) {
        records.push_back(text("vexa_01"));
        records.push_back(ai_vexa(kPad[0] - 40, kPad[1] + 40, 270));
        targets.push_back(text("vexa_01"));
    }
    if (m.tower_vexa) {
        records.push_back(text("vexa_02"));
        records.push_back(ai_vexa(kTower[0] - 40, kTower[1] + 50, 300));
        targets.push_back(text("vexa_02"));
    }
    if (m.pad_vexa || m.tower_vexa) game.entry(mission, "net_01.qrd", patrol_net());
    if (m.truck) {
        records.push_back(text("truck_01"));
        records.push_back(vehicle_record(0, kTower[0] + 40, kTower[1] - 30, 180, 2, nullptr));
    }
    game.entry(mission, "aiv.qrd", encode(list({list(std::move(records))})));
    game.entry(mission, "waynet_" + n + ".qrd", player_waynet("waynet_" + n, kPlayerStartHeading));
    std::vector<Item> destroy{text("desc"), text(m.desc)};
    destroy.insert(destroy.end(), targets.begin(), targets.end());
    game.entry(mission, "objectives.qrd",
               encode(list({text("m" + n),
                            list({text("desc"), text(m.desc), text("primary"),
                                  list({text("destroy_entity"), list(std::move(destroy))}), text("secondary"),
                                  list({text("reach_area"),
                                        list({text("desc"), text("Reach the landing pad"), text("radius"),
                                              decimal(40), text("point"), vec3_item(kPad[0], 0, kPad[1])})}),
                                  text("fail"), list({text("destroy_entity"), list({text("player")})})})})));
}

// The mission maps: for each world's missions a large and a small map over
// the same picture (the worlds share one plan), and the briefing's map
// picture of c1, which the briefing loads by its section's MAP name.
constexpr std::int32_t kMapSide = 128;
constexpr float kWorldSide = 1024.0f;

// The world's plan seen from above as the map's pixels lie: pixel (0, 0) at
// the world's (1024, 1024), x toward the world's -x, y toward its -z.
std::string map_picture(std::int32_t side) {
    const float mpp = kWorldSide / static_cast<float>(side);
    const auto near = [mpp](std::int32_t px, std::int32_t py, const float at[2], float half) {
        const float wx = kWorldSide - (static_cast<float>(px) + 0.5f) * mpp;
        const float wz = kWorldSide - (static_cast<float>(py) + 0.5f) * mpp;
        return wx > at[0] - half && wx < at[0] + half && wz > at[1] - half && wz < at[1] + half;
    };
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(side * side));
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            std::uint16_t p =
                (x * 4 / side + y * 4 / side) % 2 == 0 ? rgb565(70, 110, 50) : rgb565(60, 95, 45);
            if (near(x, y, kBase, 60)) p = rgb565(150, 140, 130);
            if (near(x, y, kTower, 14)) p = rgb565(200, 200, 200);
            if (near(x, y, kPad, 20)) p = rgb565(230, 60, 40);
            pixels.push_back(p);
        }
    }
    return picture16(side, side, pixels);
}

std::string maps_file(const std::vector<std::string>& missions) {
    std::vector<Item> maps;
    for (const std::string& key : missions) {
        for (const auto& [size, side] : {std::pair{"large", kMapSide}, std::pair{"small", kMapSide / 2}}) {
            maps.push_back(list({text("name"), text("map_" + key + "_" + size), text("bitmap"),
                                 text(std::string("map_synthetic_") + size), text("offset"),
                                 vec3_item(kWorldSide, 0, kWorldSide), text("mpp"),
                                 decimal(kWorldSide / static_cast<float>(side))}));
        }
    }
    return encode(list({text("maps"), list(std::move(maps))}));
}

// The cockpit's cycle scripts: each tells the log which cockpit node it ran on.
std::string interp_archive() {
    std::vector<InterpScript> scripts;
    for (const char cycle : {'A', 'B', 'C'}) {
        const std::string name = std::string("support\\cpit_cycle") + cycle + ".gw";
        // A record of length 0 ends the script.
        scripts.emplace_back(name,
                             std::vector<std::vector<std::string>>{
                                 {"Echo", "cockpit", "cycle", std::string(1, cycle), "running"}},
                             0u, std::nullopt, std::string(4, '\0'));
    }
    return build_interp_archive(scripts);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> campaign_briefings() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CampaignMission& m : kMissions)
        out.emplace_back("brief_" + std::string(m.world) + std::to_string(m.number),
                         std::string("Target: ") + m.desc);
    return out;
}

void write_campaigns(GameBuild& game) {
    Rng rng(game.options.seed ^ 0x63327733u);
    for (const char* world : {"c2", "c3", "c4", "c4b"})
        write_campaign_world(game, world, rng.between(20.0f, 70.0f));
    for (const CampaignMission& m : kMissions) write_campaign_mission(game, m);
    // c1's world and the training world have the same effects and turret types.
    for (const char* world : {"c1", "t1"}) {
        game.entry(std::string("qbd/") + world + "/reader.qbd", "effects.qrd", effects_file());
        game.entry(std::string("qbd/") + world + "/reader.qbd", "aiTurrets.qrd", turrets_file());
    }
    game.entry("qbd/reader.qbd", "declient.qrd", decals_file());
    std::vector<std::string> keys = {"c1m1", "c1m2", "c1m5", "c1m6", "c1m7", "c1mp1"};
    for (const CampaignMission& m : kMissions)
        keys.push_back(std::string(m.world) + "m" + std::to_string(m.number));
    for (int n = 1; n <= kTrainingMissions; ++n) keys.push_back("t1m" + std::to_string(n));
    game.entry("qbd/reader.qbd", "maps.qrd", maps_file(keys));
    game.tree.file("qbd/interp.qbd", interp_archive());
    // The lobby's list of worlds names the network mission c1mp1 by this text.
    if (game.options.texts) game.text(800, "Pad Ring");
}

void write_map_pictures(const GameBuild& game, std::vector<LibraryTexture>& pictures) {
    // The briefing's map of world c1 (its MAP): every game has the briefing.
    pictures.push_back({"map_c1", map_picture(256)});
    if (game.options.content != GameFolderOptions::Content::whole) return;
    pictures.push_back({"map_synthetic_large", map_picture(kMapSide)});
    pictures.push_back({"map_synthetic_small", map_picture(kMapSide / 2)});
}

}  // namespace kv3test::synthetic
