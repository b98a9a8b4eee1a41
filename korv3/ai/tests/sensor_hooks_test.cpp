// The sensor hooks' defaults: the vehicle questions report the name of their
// offset, the other operations report their old routine or answer neutrally.

#include "korv3/ai/sensor_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/ai/sensors.h"
#include "testing/unported_trace.h"

namespace {

using korv3::ai::QueryArgs;
using korv3::ai::SensorHooks;
using Recording = kv3test::TraceRecording<SensorHooks>;

// Pins down what SensorHooks answers when nothing overrides it. The first two tests call a
// recording wrapper and compare its whole trace, so an extra, lost or reordered line fails as well
// as a wrong value. The last test goes through the global instance instead, and reads the block
// that handles share when they have none of their own.
TEST(SensorHooks, VehicleQuestionsReportTheNameOfTheirOffset) {
    struct Row {
        std::uint32_t offset;
        const char* name;
    };
    // Besides named offsets, the rows try unnamed 0x20, unaligned 0x2e and 0x13f, and the
    // neighbours 0x18 and 0x144 just beyond the first and last names.
    const Row rows[] = {
        {0x1c, "veh.vt+0x1c"}, {0x20, "vt+?"},        {0x24, "veh.vt+0x24"}, {0x28, "veh.vt+0x28"},
        {0x2c, "veh.vt+0x2c"}, {0x2e, "vt+?"},        {0x40, "veh.vt+0x40"}, {0x50, "veh.vt+0x50"},
        {0x54, "ctl.vt+0x54"}, {0xa0, "veh.vt+0xa0"}, {0xb4, "veh.vt+0xb4"}, {0xc8, "veh.vt+0xc8"},
        {0xcc, "veh.vt+0xcc"}, {0xd0, "veh.vt+0xd0"}, {0xec, "veh.vt+0xec"}, {0x140, "veh.vt+0x140"},
        {0x144, "vt+?"},       {0x18, "vt+?"},        {0x13f, "vt+?"},       {0, "vt+?"},
    };
    for (const Row& r : rows) {
        Recording h;
        // A nonzero answer shows that the query returns the recorder's value, not a fixed 0.
        h.answer = 0x100007;
        EXPECT_EQ(h.vehicle_query(0x100001, r.offset, QueryArgs{}), 0x100007u);
        EXPECT_EQ(h.trace, (std::vector<std::string>{std::string(r.name) + " 100001"}))
            << std::hex << r.offset;
    }
}

TEST(SensorHooks, DefaultsReportOrAnswerNeutrally) {
    Recording h;
    const float point[3] = {1.0f, 2.0f, 3.0f};
    // Starts nonzero so that the zeros checked below must have been written by sensor_position.
    float out[3] = {5.0f, 5.0f, 5.0f};
    EXPECT_EQ(h.ai_target(0x100001), nullptr);
    EXPECT_EQ(h.side_of(0x100001), 0u);  // nobody's friend or hostile
    EXPECT_EQ(h.equipment_count(0x100001, 4), 0u);
    EXPECT_EQ(h.target_active(0x100001), 1);
    h.sensor_position(0x100001, out);
    EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
    EXPECT_TRUE(h.target_handles().empty());
    EXPECT_EQ(h.brain_flags(1), 0);
    EXPECT_EQ(h.brain_name(1), nullptr);
    // Divides the test: the calls above must leave no line, while those below each add one, in
    // call order.
    EXPECT_TRUE(h.trace.empty());
    h.refresh_pose(0x100002);
    h.play_engine_sound(0x100003, point);
    EXPECT_EQ(h.game_text(3604), nullptr);
    h.forget_handle(0x100004);
    EXPECT_EQ(h.player_vehicle(), 0u);
    EXPECT_EQ(h.view_vehicle(), 0u);
    EXPECT_EQ(h.reserved_entity(), 0u);
    // Arguments appear in hex: 3604 becomes e14, and the floats show their bit patterns, 1.0 as
    // 3f800000.
    EXPECT_EQ(h.trace,
              (std::vector<std::string>{"0x005a85c0 100002", "0x004adce0 100003,3f800000,40000000,40400000",
                                        "0x00576040 e14", "0x004d5100 100004", "[0x0060861c]+0x14",
                                        "[0x005f4c8c]+0x64", "[0x00609a2c]"}));
}

TEST(SensorHooks, TheDefaultInstanceStaysSilentAndNeverNull) {
    // Passing null selects the default instance, so the pointer fetched next is still usable.
    korv3::ai::set_sensor_hooks(nullptr);
    SensorHooks* h = korv3::ai::sensor_hooks();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->player_vehicle(), 0u);
    EXPECT_EQ(h->vehicle_query(0x100001, 0x2c, QueryArgs{}), 0u);
    // A handle without a block reads and writes the one shared default.
    korv3::ai::AiTarget* a = korv3::ai::ai_target_of(0x100001);
    // Two different handles, one of them 0, must yield the same address, so a write through either
    // would show through the other.
    EXPECT_EQ(a, korv3::ai::ai_target_of(0));
    EXPECT_EQ(a->range_sq, 1000000.0f);
    // Each bit except the lowest is set.
    EXPECT_EQ(a->hostiles, 0xFFFFFFFEu);
}

}  // namespace
