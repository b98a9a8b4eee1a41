// The game's turret hooks: report lines on the log, the live set, the zone
// line when no ground is found, and the aim-point map.

#include "korv3/turret/wired_turrets.h"

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "korv3/turret/turret.h"

namespace {

using korv3::tur::Turret;
using korv3::tur::WiredTurrets;

// Handles 1 to n name the objects in `objects`.
std::map<std::uint32_t, void*> g_objects;
bool g_ground = false;

korv3::tur::TurretCalls calls() {
    korv3::tur::TurretCalls c;
    c.resolve = [](qgame::Unported*, std::uint32_t h) -> void* {
        auto it = g_objects.find(h);
        return it != g_objects.end() ? it->second : nullptr;
    };
    c.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        for (const auto& [h, o] : g_objects) {
            if (o == object) return h;
        }
        return 0;
    };
    c.ground_zones = [](qgame::Unported*, std::uint32_t, std::uint8_t zones[4]) {
        if (!g_ground) return false;
        zones[0] = 1, zones[1] = 7;
        return true;
    };
    return c;
}

std::string read_all(std::FILE* f) {
    std::rewind(f);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    return out;
}

TEST(WiredTurrets, ReportsLiveSetZonesAndAimPoints) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    WiredTurrets wired(calls(), log);
    Turret turret;
    turret.node = 0;  // no node: the zone step does nothing
    float target[3] = {4, 5, 6};
    g_objects = {{1, &turret}, {2, target}};
    EXPECT_EQ(wired.handle_of(&turret), 1u);
    EXPECT_EQ(wired.handle_of(nullptr), 0u);

    wired.report(550, "No destroy animation for (%s)", nullptr);
    wired.register_turret(1);
    wired.register_turret(99);
    EXPECT_EQ(wired.live().size(), 1u);
    EXPECT_EQ(wired.aim_point(2), 2u);
    float at[3];
    wired.entity_position(2, at);
    EXPECT_EQ(at[2], 6.0f);
    turret.target_entity = 2;
    turret.aim_point = 2;
    wired.set_fire_context(&turret, true);
    ASSERT_EQ(wired.fire_contexts().size(), 1u);
    EXPECT_EQ(wired.fire_contexts().at(&turret).target, target);
    wired.unregister_turret(1);
    EXPECT_TRUE(wired.live().empty());
    EXPECT_TRUE(wired.fire_contexts().empty());

    // A node with no ground under it: the zone line; with ground: its zones.
    korv3::tur::set_turret_hooks(&wired);
    turret.node = 3;
    wired.init_zone(1, 0, 0);
    g_ground = true;
    wired.init_zone(1, 0, 0);
    EXPECT_EQ(turret.zones[1], 7);
    korv3::tur::set_turret_hooks(nullptr);

    EXPECT_EQ(
        read_all(log),
        "kv3: report 0x200 turret:550 No destroy animation for (?)\n"
        "kv3: report 0x100 qent_init:125 No ground intersections for node \"\", zone information invalid.\n");
    std::fclose(log);
    g_objects.clear();
}

}  // namespace
