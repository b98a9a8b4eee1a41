// A whole valve map of a synthetic mission, every source contributing, against
// its golden document (tests/golden/c1m3.md). On a mismatch the document made
// is left beside the test program as c1m3.md.actual.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "korv3/ai/valve.h"
#include "korv3/valvemap/tests/valve_map_fixture.h"

#ifndef KV3_VALVE_MAP_GOLDEN_DIR
#error "KV3_VALVE_MAP_GOLDEN_DIR names the folder of the golden documents"
#endif

namespace {

using namespace kv3test::valve_map;

// put hides the fixture's put of the same name, so a mission file written here through put also
// becomes a fuzz seed.
class ValveMapGolden : public ValveMapFixture {
protected:
    // Each file also seeds the collector's fuzz target.
    void put(const std::string& name, const Item& file) {
        kv3test::save_seed("fuzz_valve_map", name.c_str(), encode(file));
        // The qualified name reaches the fixture's version; a bare put would call this method
        // again without end.
        ValveMapFixture::put(name, file);
    }
    // The files share valve names on purpose, so that one valve gathers lines from several
    // sources: gate_open is a valve record, a member of all_clear's condition, a trigger's valve
    // in aiv, a gate in net_01 and an objective's valve. Alarm and alarm differ only in case and
    // stay two entries, because names are used unchanged.
    void put_mission() {
        put("valves",
            ai_file({text("gate_open"),
                     list({text("value"), list({whole(0)}), text("sound_once"),
                           list({text("gate_creak"), whole(1)}), text("update"), list({text("alarm")})}),
                     text("Alarm"), list({text("value"), list({whole(1)})}), text("alarm"),
                     list({text("delayupdate"), list({text("reinforce"), decimal(2.5f)}), text("setteam"),
                           list({text("raider_2"), whole(-1), whole(1)})}),
                     text("all_clear"),
                     list({text("all_nonzero"), list({whole(1)}), text("namelist"),
                           list({text("gate_open"), text("bunker_down")}), text("missioncomplete"),
                           list({whole(1)})}),
                     text("reinforce"),
                     list({text("teleport"),
                           list({text("raider_2"), list({decimal(120), decimal(0), decimal(-40.5f)}),
                                 decimal(180), whole(1)})})}));
        put("reg_yard", region_net("reg_yard"));
        Trigger hurt;
        hurt.set_to = 1, hurt.health = 1, hurt.health_limit = 0.25f, hurt.valve = "alarm";
        Trigger yard;
        yard.set_to = 1, yard.inside = 1, yard.region = "reg_yard", yard.valve = "gate_open";
        Trigger close;
        close.nearest = 1, close.nearest_range = 150, close.valve = "alarm";
        put("aiv", ai_file({text("player"), vehicle(1, {yard}), text("raider_2"), vehicle(2, {hurt, close}),
                            text("lance_1"), vehicle(1, {yard})}));
        put("targets",
            ai_file({text("bunker_b"),
                     list({text("health_below"), list({text("bunker_down"), whole(1), decimal(0)})})}));
        put("net_01",
            net({placed(0, 0, {1}, {text("valve"), list({whole(1), text("gate_open")})}),
                 placed(10, 0, {0},
                        {text("name"), list({text("Yard gate")}), text("deploy"),
                         list({text("base_1"), whole(1), text("gate_open"), whole(0), whole(0)})})}));
        // There is no net_02: the net source has to go on past a gap in the numbers.
        put("net_03", net({placed(0, 0, {},
                                  {text("mcbwait"), list({text("alarm"), whole(1), decimal(10)}),
                                   text("valve_assign"), list({text("Alarm"), whole(0)})})}));
        put("objectives",
            list(
                {text("m3"),
                 list({text("primary"),
                       list({text("valve_change"),
                             list({text("desc"), text("Open the gate"), text("valve"), text("gate_open")}),
                             text("obj_list"),
                             list({text("list"), list({text("destroy"),
                                                       list({text("nav"), text("nav_b"), text("set_valve"),
                                                             list({text("all_clear"), whole(1)})})})})})})}));
    }
};

TEST_F(ValveMapGolden, SyntheticMissionMatchesItsGoldenDocument) {
    put_mission();
    // The live game: a field base's deploy valve, an animation owned through
    // a valve handle, and values that moved since the mission's start.
    korv3::field_bases().deploy_valve = korv3::ai::valve_get("mcbdeploy");
    // Only the address of this variable matters, as the owner's identity; its value is not used.
    // The owner list pairs it with handle 1, which the resolver below turns into hatch_3.
    const int owner_record = 0;
    owners() = {{&owner_record, 1}};
    animation("hatch_swing", "hatch_3", &owner_record, {0x2b, 0x2c});
    korv3::ai::valve_get("Alarm")->set(1);
    // No mission file names stray, so it can enter the map only through the registry: its shown
    // start is 0 while its value at the collection is 2.
    korv3::ai::valve_get("stray")->set(2);
    // The collection reads the registry as it stands now, so the valves have to be set before this
    // call.
    const Builder b = korv3::collect_valve_map("c1m3", 3, resolver({"hatch_3"}));
    const std::string made = korv3::write_valve_map(b);
    const std::string golden = kv3test::read_file(std::string(KV3_VALVE_MAP_GOLDEN_DIR) + "/c1m3.md");
    // Binary mode keeps the line breaks as they were made, so the file left behind can be compared
    // byte by byte with the golden one.
    if (made != golden) std::ofstream("c1m3.md.actual", std::ios::binary) << made;
    EXPECT_EQ(made, golden);
    // Asked on its own, because a carriage return present in both texts would pass the comparison
    // above.
    EXPECT_EQ(made.find('\r'), std::string::npos);
}

}  // namespace
