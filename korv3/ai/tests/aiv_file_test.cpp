/*
 * Builds small aiv files out of nested items, hands them to the fixture and checks what the loader
 * makes of them. The builders at the top compose records, parse serves a file with one entry and
 * copies the loaded values out, and the look-up and edit tests work on AivRecord directly. The
 * switches, the voice table, the data calls and the stored edits are global, so the test class
 * resets them before and after a test. The report list is shared too, and loops over several cases
 * empty it before the next parse.
 */
#include "korv3/ai/aiv_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "draxel/switches/switches.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

// A record as read, kept after the file has been let go.
struct Parsed {
    // Filled by converting the loaded AivRecord to plain AiParams, while the two korv3 numbers are
    // copied one by one.
    AiParams params;
    std::int32_t has_korv3 = 0;
    std::int32_t korv3_value = 0;
};

// The positional items of a record: kind 3 at (10, 0, 20), yaw 90.
std::vector<Item> head(std::int32_t team = -1) {
    std::vector<Item> items{whole(3), list({decimal(10), decimal(0), decimal(20)}), decimal(90)};
    // A negative team leaves the fourth item out, so that the record's name decides the team. Team
    // 0 would still be written as an item.
    if (team >= 0) items.push_back(whole(team));
    return items;
}

// A record of the positional items (team 2) and the given keys.
Item record(std::vector<Item> keys) {
    // The four positional items take indexes 0 to 3, so the given keys start at index 4, and the
    // team does not depend on the record's name.
    std::vector<Item> items = head(2);
    for (Item& k : keys) items.push_back(std::move(k));
    return list(std::move(items));
}

// A record with one key, so that the keys are read.
Item keyed() {
    return record({text("skin"), list({whole(0)})});
}

// Items of a list of decimals.
Item decimals(std::vector<float> values) {
    std::vector<Item> items;
    for (float v : values) items.push_back(decimal(v));
    return list(std::move(items));
}

// An order entry of `size` items: open the valve "gate" when health is at or
// below 0.25 or the target is nearer than 40 units; leaves switch 1 when present.
Item order(std::size_t size, const char* valve = "gate") {
    // The items that are 1 at indexes 0, 4, 12 and 14 match the four mode flags that the order
    // test expects. The health level stands at index 5, the distance at 13, the valve name at 15
    // and the leaves switch at 16.
    std::vector<Item> items{whole(1), whole(0),    decimal(0), whole(0),    whole(1), decimal(0.25f),
                            whole(0), decimal(0),  whole(0),   whole(0),    whole(0), decimal(0),
                            whole(1), decimal(40), whole(1),   text(valve), whole(1)};
    // A size of 17 keeps the whole entry and 16 cuts off just the leaves switch. A larger size
    // would append default-made items.
    items.resize(size);
    return list(std::move(items));
}

class AivFileTest : public AiFixture {
protected:
    // The base fixture is set up first, then the globals get known values, so that nothing from an
    // earlier test can change how a record is read.
    void SetUp() override {
        AiFixture::SetUp();
        korv3::switches() = korv3::Switches{};
        set_lancemate_voices({});
        ai_data_calls() = AiDataCalls{};
        // Stands in for the text look-up: "pilot_key" becomes "Pilot One" and any other key comes
        // back unchanged, so a translated pilot name can be told from a raw one.
        ai_data_calls().translate = [](const char* key) -> const char* {
            return std::strcmp(key, "pilot_key") == 0 ? "Pilot One" : key;
        };
    }
    void TearDown() override {
        // Edits must go before the next test, because they keep the file loaded and answer
        // look-ups in its place.
        aiv_file().clear_edits();
        ai_data_calls() = AiDataCalls{};
        set_lancemate_voices({});
        korv3::switches() = korv3::Switches{};
        AiFixture::TearDown();
    }
    // Serves an aiv file of (name, value) entries.
    void serve(std::vector<std::pair<const char*, Item>> entries, const char* seed = nullptr) {
        // The file is one flat list in which names and values alternate, so two entries become
        // four items while entry_count() still gives 2.
        std::vector<Item> items;
        for (auto& [name, value] : entries) {
            items.push_back(text(name));
            items.push_back(std::move(value));
        }
        put("aiv", ai_file(std::move(items)), seed);
    }
    // The record of `name` in a file holding that one entry.
    std::optional<Parsed> parse(const char* name, Item value, const char* seed = nullptr) {
        serve({{name, std::move(value)}}, seed);
        // The record is local, so it is gone when parse returns. With no edits stored nothing then
        // holds the file, and the next parse in the same test sees the newly served one.
        AivRecord r;
        if (aiv_record_load(&r, name) == nullptr) return std::nullopt;
        return Parsed{r, r.has_korv3, r.korv3_value};
    }
    // Gives the line numbers of the reports in the order they were made, so one comparison checks
    // the count, the order and the place.
    std::vector<std::int32_t> report_lines() const {
        std::vector<std::int32_t> lines;
        for (const Report& r : reports()) lines.push_back(r.line);
        return lines;
    }
};

TEST_F(AivFileTest, PositionalItemsAndTheTeamByName) {
    const struct {
        const char* name;
        // The team expected when the record has just three positional items and the name has to
        // decide.
        std::int32_t team;
    } cases[] = {{"tank", 2}, {"player", 1}, {"stealth", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = parse(c.name, list(head()), "aiv_positional");
        ASSERT_TRUE(p);
        const AiParams& a = p->params;
        EXPECT_EQ(a.net_number, 3);
        EXPECT_EQ(a.start_position[0], 10.0f);
        EXPECT_EQ(a.start_position[2], 20.0f);
        // The product is formed in double and then narrowed, because the comparison is exact and a
        // product formed in float could differ in the last bit. 90 degrees give about 1.5708.
        EXPECT_EQ(a.start_heading, static_cast<float>(90.0 * 0.01745329251994));
        EXPECT_EQ(a.team, c.team);
        // Every key at its default, back in working units.
        EXPECT_EQ(a.activation_range, 250000.0f);
        // Ranges are compared as squares: the defaults here are 500, 100, 200 and 30 units, giving
        // 250000, 10000, 40000 and 900.
        EXPECT_EQ(a.attack_range, 10000.0f);
        EXPECT_EQ(a.leash_range, 40000.0f);
        EXPECT_EQ(a.station_far, 900.0f);
        EXPECT_EQ(a.flags, 0xC1);
        EXPECT_EQ(a.squad_flags, 0x02);
        EXPECT_EQ(a.conditions, nullptr);
        EXPECT_FALSE(a.pilot.has_value());
    }
    // A fourth item gives the team whatever the name.
    std::vector<Item> four = head(5);
    EXPECT_EQ(parse("player", list(std::move(four)))->params.team, 5);
    // A value that is no list keeps the defaults.
    const auto bare = parse("tank", whole(4));
    ASSERT_TRUE(bare);
    // The bare 4 is not taken as the net number, which stays 0, while the team still follows from
    // the name "tank".
    EXPECT_EQ(bare->params.net_number, 0);
    EXPECT_EQ(bare->params.team, 2);
    EXPECT_EQ(bare->params.activation_range, 250000.0f);
}

TEST_F(AivFileTest, NumbersAreTakenUnconvertedAndSquaredInPlay) {
    // The items at indexes 0, 2 and 3 are ranges and come back squared: 400 gives 160000, 150
    // gives 22500 and 250 gives 62500. The 60 at index 4 and the 4 at index 8 come back as
    // written.
    const auto p = parse("tank", record({text("params"), decimals({400, 0, 150, 250, 60, 30, 210, 3, 4})}),
                         "aiv_params");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->params.activation_range, 160000.0f);
    EXPECT_EQ(p->params.attack_range, 22500.0f);
    EXPECT_EQ(p->params.leash_range, 62500.0f);
    EXPECT_EQ(p->params.arrive_distance, 60.0f);
    EXPECT_EQ(p->params.fire_delay_b, 4.0f);
    // A whole number where a decimal belongs gives its bit pattern.
    const auto w = parse("tank", record({text("params"), list({whole(400)})}));
    // Read as a float, the bits of the integer 400 are a subnormal of about 5.6e-43. Its square
    // underflows to 0, so the range expected below is 0 and not 160000.
    const float tiny = std::bit_cast<float>(std::int32_t{400});
    EXPECT_EQ(w->params.activation_range, tiny * tiny);
    // A key whose list lacks items sets them to 0.
    EXPECT_EQ(w->params.arrive_distance, 0.0f);
}

TEST_F(AivFileTest, OldScanFormsAndTheirReports) {
    const struct {
        const char* what;
        std::vector<Item> keys;
        // Order: scan minimum, scan maximum, manoeuvre minimum, manoeuvre maximum. The p4 and p7
        // lists hold the scan maximum before the minimum, at indexes 4 and 5, so 7, 8, 9, 10 in p4
        // is expected as 8, 7, 9, 10.
        std::vector<float> delays;
        // A report is due just when p3 and p7 disagree. The p7 list ending in 2, 1, 3, 4 means the
        // same delays as p3's 1, 2, 3, 4 once the scan pair is swapped, so it stays silent. p4
        // beside p3 is silent even with other values.
        std::vector<std::int32_t> reports;
    } cases[] = {
        {"p3 alone", {text("p3"), decimals({1, 2, 3, 4, 5, 6})}, {0, 0, 0, 0}, {}},
        {"p3 with p4",
         {text("p3"), decimals({1, 2, 3, 4, 5, 6}), text("p4"), decimals({0, 1, 0.2f, 1, 7, 8, 9, 10})},
         {8, 7, 9, 10},
         {}},
        {"p3 with an equal p7",
         {text("p3"), decimals({1, 2, 3, 4, 5, 6}), text("p7"), decimals({0, 1, 0.2f, 1, 2, 1, 3, 4})},
         {1, 2, 3, 4},
         {}},
        {"p3 with another p7",
         {text("p3"), decimals({1, 2, 3, 4, 5, 6}), text("p7"), decimals({0, 1, 0.2f, 1, 9, 9, 9, 9})},
         {9, 9, 9, 9},
         {875}},
        {"p4 without p3", {text("p4"), decimals({0, 1, 0.2f, 1, 7, 8, 9, 10})}, {5, 15, 10, 20}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports pile up across parses, so the list is emptied for the comparison to see this
        // case alone.
        reports().clear();
        const auto p = parse("scout", record(c.keys), "aiv_old_forms");
        ASSERT_TRUE(p);
        const AiParams& a = p->params;
        EXPECT_EQ((std::vector<float>{a.scan_time_min, a.scan_time_max, a.manoeuvre_time_min,
                                      a.manoeuvre_time_max}),
                  c.delays);
        EXPECT_EQ(report_lines(), c.reports);
    }
    const auto p3 = parse("scout", record({text("p3"), decimals({1, 2, 3, 4, 5, 6})}));
    // The fifth p3 item, 5, is squared to 25, but the sixth, 6, is kept as written.
    EXPECT_EQ(p3->params.station_far, 25.0f);
    EXPECT_EQ(p3->params.station_near, 6.0f);
    // Emptied again so that the single report checked below must come from the parse that follows.
    reports().clear();
    parse("scout", record({text("p3"), decimals({1, 2, 3, 4, 5, 6}), text("p7"),
                           decimals({0, 1, 0.2f, 1, 9, 9, 9, 9})}));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 0x2000u);
    EXPECT_EQ(reports()[0].source, "C:\\morvane\\Korv3\\QRdrAiv");
    EXPECT_EQ(reports()[0].message, "scout: p3 scan parameters are ignored in favor of p7 parameters");
}

TEST_F(AivFileTest, ScanOrJumpFromP5) {
    // Scan and jump are the last two items of p5. Kind 1 needs a jump of 2 with scan at 0. A jump
    // of 1 leaves kind 0, and with scan 1 beside jump 2 the scan wins and the clash is reported.
    const struct {
        std::int32_t scan, jump, kind;
        bool reported;
    } cases[] = {{1, 2, 0, true}, {0, 2, 1, false}, {1, 0, 0, false}, {0, 1, 0, false}, {5, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scan << " " << c.jump);
        reports().clear();
        const auto p = parse(
            "scout",
            record({text("p5"), list({decimal(60), decimal(0.5f), whole(0), whole(c.scan), whole(c.jump)})}),
            "aiv_p5");
        EXPECT_EQ(p->params.manoeuvre_kind, c.kind);
        EXPECT_EQ(p->params.jump_height, 60.0f);
        EXPECT_EQ(p->params.avoid_on, 0);
        EXPECT_EQ(report_lines(), c.reported ? std::vector<std::int32_t>{885} : std::vector<std::int32_t>{});
    }
    // The loop's last case reports nothing, so the list is empty here and at(0) below must come
    // from the next parse.
    EXPECT_EQ(reports().size(), 0u);
    parse("scout", record({text("p5"), list({decimal(60), decimal(0.5f), whole(0), whole(1), whole(2)})}));
    EXPECT_EQ(reports().at(0).message, "scout: p3: setting both scan and jump is not allowed, ignoring jump");
}

TEST_F(AivFileTest, P8BesideTheOldFormsIsReportedAndStands) {
    std::vector<Item> p4_items{whole(0),   whole(1),   decimal(0.2f), decimal(1),
                               decimal(7), decimal(8), decimal(9),    decimal(10)};
    // Fourteen zeros fill indexes 8 to 21 and leave every switch of the order off, so the valve
    // name lands at index 22, the end of the long p4 form.
    for (int k = 0; k < 14; ++k) p4_items.push_back(whole(0));
    p4_items.push_back(text("alarm"));
    const auto p =
        parse("scout",
              record({text("p4"), list(std::move(p4_items)), text("p5"),
                      list({decimal(1), decimal(1), whole(1), whole(0), whole(1)}), text("p8"),
                      list({decimal(2), decimal(3), decimal(4), decimal(6), whole(0), decimal(12),
                            decimal(13), decimal(14), decimal(0.75f), whole(1), whole(0), decimal(0.3f),
                            decimal(0.9f), whole(0), whole(1), whole(0), whole(1)})}),
              "aiv_p8");
    ASSERT_TRUE(p);
    const AiParams& a = p->params;
    // p4 and p5 both clash with p8, yet one report covers the whole record.
    EXPECT_EQ(report_lines(), std::vector<std::int32_t>{855});
    EXPECT_EQ(reports()[0].message, "record \"scout\": tag p8 is incompatible with tags p3, p4, p5, and p7");
    // p8 lists its delays with the minimum first, so items 0 and 3 are taken straight as 2 and 6.
    // p4 alone would have given 8 and 10 here.
    EXPECT_EQ(a.scan_time_min, 2.0f);
    EXPECT_EQ(a.manoeuvre_time_max, 6.0f);
    EXPECT_EQ(a.avoid_on, 0);
    // The 12 at index 5 of p8, squared.
    EXPECT_EQ(a.station_far, 144.0f);
    // p5 puts its first item, 1, into the jump height. The 14 from index 7 of p8 shows that p8 has
    // the last word.
    EXPECT_EQ(a.jump_height, 14.0f);
    EXPECT_EQ(a.always_active, 1);
    EXPECT_EQ(a.wake_on_player, 0);
    EXPECT_EQ(a.scan_aim, 0);
    EXPECT_EQ(a.manoeuvre_kind, 1);
    // The order that p4 adds stays: active, no switch on, valve "alarm".
    ASSERT_NE(a.conditions, nullptr);
    ASSERT_EQ(a.conditions->size(), 1u);
    EXPECT_EQ(a.conditions->front().valve, valve_find("alarm"));
    EXPECT_EQ(a.conditions->front().mode, kConditionAlways);
    EXPECT_EQ(a.conditions->front().region_mode, 0);
}

TEST_F(AivFileTest, SwitchesKeywordsAndTexts) {
    const auto p = parse(
        "scout",
        record({text("p2"),
                list({whole(2), whole(0), whole(1), whole(1), decimal(70), decimal(40), decimal(25),
                      decimal(0.3f)}),
                text("p9"), list({decimal(1), decimal(2), decimal(3), whole(1), decimal(0.6f)}), text("p12"),
                list({text("default"), whole(1), whole(0)}), text("p13"), list({whole(0)}), text("pilot"),
                list({text("pilot_key"), text("can_configure"), list({text("false")})}), text("sound_tag"),
                list({text("v_scout")}), text("skin"), list({whole(4)}), text("korv3"), list({whole(7)})}),
        "aiv_keys");
    ASSERT_TRUE(p);
    const AiParams& a = p->params;
    EXPECT_EQ(a.movement_kind, 2);
    // The flags are compared as a whole, so a bit left over from the default 0xC1 that is not
    // among these four would fail the test.
    EXPECT_EQ(a.flags, kTimeLimitTest | kLowHealthTest | kHealthLossTest | kP12FlagA);
    EXPECT_EQ(a.circle_radius, 70.0f);
    EXPECT_EQ(a.low_health_level, 0.3f);
    EXPECT_EQ(a.fire_interval, 2.0f);
    EXPECT_EQ(a.health_loss_limit, 0.6f);
    EXPECT_EQ(a.chassis, -1);
    // The record holds "pilot_key", so this text shows that the pilot name went through the
    // translate call.
    EXPECT_EQ(a.pilot, std::optional<std::string>("Pilot One"));
    EXPECT_EQ(a.sound_tag, std::optional<std::string>("v_scout"));
    EXPECT_EQ(a.skin, 4);
    EXPECT_EQ(p->has_korv3, 1);
    // The item is 7 but the value comes back as 1. That the key was there at all is told by
    // has_korv3, which stays 0 for the record without keys below.
    EXPECT_EQ(p->korv3_value, 1);
    const auto none = parse("scout", list(head()));
    EXPECT_EQ(none->has_korv3, 0);

    const struct {
        Item value;
        std::uint8_t state;
    } lancemates[] = {{list({whole(7)}), 2}, {list({text("on")}), 1}, {list({text("default")}), 0}};
    // The lancemate state sits in the two low bits of squad_flags, and the mask keeps other bits
    // out of the comparison. The number 7 gives 2, "on" gives 1 and "default" gives 0.
    for (const auto& c : lancemates) {
        EXPECT_EQ(parse("scout", record({text("lancemate"), c.value}))->params.squad_flags & 0x03, c.state);
    }
}

TEST_F(AivFileTest, OrderListsInlineOrdersAndNameCorrections) {
    const auto p =
        parse("scout", record({text("vlist"), list({order(16), order(17), whole(9)})}), "aiv_vlist");
    ASSERT_TRUE(p);
    ASSERT_NE(p->params.conditions, nullptr);
    // The vlist has three items, but the bare 9 is no list and adds no order.
    ASSERT_EQ(p->params.conditions->size(), 2u);
    const ParamCondition& first = p->params.conditions->front();
    const ParamCondition& second = p->params.conditions->back();
    EXPECT_EQ(first.mode, kConditionAlways | kConditionInvert | kConditionHealth | kConditionNear);
    EXPECT_EQ(first.health_level, 0.25f);
    // The distance of 40 is kept squared, as 1600, whereas the health level above is kept as
    // written.
    EXPECT_EQ(first.near_range, 1600.0f);
    EXPECT_EQ(first.valve, valve_find("gate"));
    EXPECT_EQ(first.region, nullptr);
    EXPECT_EQ(first.region_mode, 0);  // 16 items: no leaves switch
    EXPECT_EQ(second.region_mode, kRegionOutside);

    // Without a vlist an order written straight into the record counts only
    // with the small fixes; a list after a key's name is that key's value.
    for (const int fixes : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(fixes));
        // Set before the parse, because the switch takes effect while the record is being read.
        korv3::switches().small_fixes = static_cast<std::uint8_t>(fixes);
        std::vector<Item> items = head(2);
        // This order stands at index 4, where a key name could be, with no name before it. That is
        // what sets it apart from the one after "other_key".
        items.push_back(order(17, "inline_gate"));
        items.push_back(text("other_key"));
        items.push_back(order(17, "not_an_order"));
        const auto q = parse("scout", list(std::move(items)), "aiv_inline");
        ASSERT_TRUE(q);
        if (fixes == 0) {
            EXPECT_EQ(q->params.conditions, nullptr);
        } else {
            ASSERT_NE(q->params.conditions, nullptr);
            ASSERT_EQ(q->params.conditions->size(), 1u);
            EXPECT_EQ(q->params.conditions->front().valve, valve_find("inline_gate"));
        }
    }
    // A valve of this name would mean that the list after "other_key" had been taken for an order
    // under one of the two settings.
    EXPECT_EQ(valve_find("not_an_order"), nullptr);

    for (const int fixes : {0, 1}) {
        // With the small fixes on, a leading "reg_" is dropped from the valve name, so
        // "reg_outside_c4m5" becomes "outside_c4m5". With them off the name is used as written.
        korv3::switches().small_fixes = static_cast<std::uint8_t>(fixes);
        const auto q = parse("scout", record({text("vlist"), list({order(17, "reg_outside_c4m5")})}));
        EXPECT_EQ(q->params.conditions->front().valve,
                  valve_find(fixes ? "outside_c4m5" : "reg_outside_c4m5"));
    }
}

// A named vehicle's start comes from its record; nothing is written for a name without one.
TEST_F(AivFileTest, StartPointAndHeadingOfANamedVehicle) {
    serve({{"tank", list({whole(7), list({decimal(1), decimal(2), decimal(3)}), decimal(90)})}}, "aiv_start");
    AivRecord expected;
    ASSERT_NE(aiv_record_load(&expected, "tank"), nullptr);
    // The nines are marks: a value still at 9 after a call was not written.
    float point[3] = {9, 9, 9};
    float heading = 9;
    EXPECT_EQ(aiv_start("tank", point, &heading), 1);
    EXPECT_EQ((std::vector<float>{point[0], point[1], point[2]}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // Compared with the loaded record, not with a number worked out here, so the two ways of
    // reading the heading must agree exactly. The next check makes sure it was written at all.
    EXPECT_EQ(heading, expected.start_heading);
    EXPECT_NE(heading, 9.0f);
    // Both outputs may be null, and the answer still tells that the name has a record.
    EXPECT_EQ(aiv_start("tank", nullptr, nullptr), 1);
    point[0] = 9;
    heading = 9;
    EXPECT_EQ(aiv_start("nobody", point, &heading), 0);
    EXPECT_EQ(aiv_start(nullptr, point, &heading), 0);
    EXPECT_EQ(point[0], 9.0f);
    EXPECT_EQ(heading, 9.0f);
}

TEST_F(AivFileTest, LookUpsByNameAndIndex) {
    // "tank" also stands as a valve name inside the first record.
    serve({{"scout", record({text("vlist"), list({order(17, "tank")})})},
           {"tank", list({whole(7), list({decimal(1), decimal(2), decimal(3)}), decimal(0)})}},
          "aiv_lookups");
    AivRecord r;
    ASSERT_NE(aiv_record_load(&r, "tank"), nullptr);
    EXPECT_EQ(r.net_number, 7);
    EXPECT_EQ(r.team, 2);
    // A mark that is not in the file, so that a failed look-up writing to the record would show.
    r.net_number = 99;
    EXPECT_EQ(aiv_record_load(&r, "nobody"), nullptr);
    EXPECT_EQ(aiv_record_load(&r, nullptr), nullptr);
    EXPECT_EQ(r.net_number, 99);  // left as it was

    EXPECT_EQ(aiv_file().entry_count(), 2);
    // Starts as a non-null text, so the null found after the failed call must have been written by
    // it.
    const char* name = "x";
    EXPECT_EQ(aiv_record_at(&r, -1, &name), nullptr);
    EXPECT_EQ(name, nullptr);
    // Valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(aiv_record_at(&r, 2, &name), nullptr);
    ASSERT_NE(aiv_record_at(&r, 1, &name), nullptr);
    EXPECT_STREQ(name, "tank");
    // The successful call has replaced the mark 99 with the number from the file.
    EXPECT_EQ(r.net_number, 7);

    // An edit answers every later look-up instead of the file.
    AivRecord edited(r);
    edited.net_number = 12;
    EXPECT_TRUE(aiv_file().store_edit("tank", edited));
    // Edits are kept by name: storing one for "tank" leaves "scout" answered from the file.
    EXPECT_FALSE(aiv_file().unedited("tank"));
    EXPECT_TRUE(aiv_file().unedited("scout"));
    AivRecord again;
    // The edit must come back by index as well as by name, so both ways in have to ask the edits
    // first.
    ASSERT_NE(aiv_record_at(&again, 1, &name), nullptr);
    EXPECT_EQ(again.net_number, 12);
    ASSERT_NE(aiv_record_load(&again, "tank"), nullptr);
    EXPECT_EQ(again.net_number, 12);
}

TEST_F(AivFileTest, StoringEditsAndTheFileLifetime) {
    serve({{"tank", record({})}});
    {
        // The record lives in this inner block, so that once it ends just the stored edits can be
        // holding the file.
        AivRecord r;
        ASSERT_NE(aiv_record_load(&r, "tank"), nullptr);
        EXPECT_FALSE(aiv_file().store_edit(nullptr, r));
        // Without a pilot name two records never count as equal.
        EXPECT_TRUE(aiv_file().store_edit("tank", r));
        EXPECT_TRUE(aiv_file().store_edit("tank", r));
        r.pilot = "Pilot One";
        r.sound_tag = "v_tank";
        EXPECT_TRUE(aiv_file().store_edit("tank", r));
        // The result tells whether anything was stored. With a pilot name set, the same record a
        // second time counts as equal and gives false.
        EXPECT_FALSE(aiv_file().store_edit("tank", r));
        r.has_korv3 = 1;  // not compared
        EXPECT_FALSE(aiv_file().store_edit("tank", r));
        r.leash_range = 1;
        EXPECT_TRUE(aiv_file().store_edit("tank", r));
        // The edit keeps the value exactly as the record held it. It is already in working units
        // and is not squared again.
        EXPECT_EQ(aiv_file().edited_record("tank")->leash_range, 1.0f);
    }
    // The edits keep the file loaded; clearing them lets it go.
    EXPECT_TRUE(aiv_file().loaded());
    aiv_file().clear_edits();
    EXPECT_FALSE(aiv_file().loaded());
    EXPECT_EQ(aiv_file().references(), 0);

    // A missing file gives no records.
    source_.remove("aiv.qrd");
    AivRecord r;
    r.net_number = 5;
    EXPECT_EQ(aiv_record_load(&r, "tank"), nullptr);
    EXPECT_EQ(r.net_number, 5);
}

TEST_F(AivFileTest, LancemateVoicesComeFromTheInstalledTable) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse("mate_one", keyed())->params.sound_tag.has_value());
    // The second parse is there for the log: two records without a voice table must give one line,
    // not two.
    parse("mate_one", keyed());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        log, "kv3: aiv: the lancemates' voice table is not installed; lancemate records keep no voice tag\n");

    // A row holds a name, a voice and a mark for the other spelling. "mate_2nd" and the marked
    // "mate_two" share the voice "v_two".
    set_lancemate_voices(
        {{"mate_one", "v_one", false}, {"mate_2nd", "v_two", false}, {"mate_two", "v_two", true}});
    EXPECT_EQ(parse("mate_one", keyed())->params.sound_tag, std::optional<std::string>("v_one"));
    // Found through the marked row, which works here because the switches as reset in SetUp have
    // the fixes on.
    EXPECT_EQ(parse("mate_two", keyed())->params.sound_tag, std::optional<std::string>("v_two"));
    // Its own tag wins.
    EXPECT_EQ(parse("mate_one", record({text("sound_tag"), list({text("own")})}))->params.sound_tag,
              std::optional<std::string>("own"));
    // The other spelling counts only with the always-on fixes.
    korv3::switches().fixes = 0;
    EXPECT_FALSE(parse("mate_two", keyed())->params.sound_tag.has_value());
    // "tank" has no row in the table, so it gets no voice tag.
    EXPECT_FALSE(parse("tank", keyed())->params.sound_tag.has_value());
}

}  // namespace
