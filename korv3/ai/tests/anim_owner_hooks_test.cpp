// The animation-owner hooks' defaults: every slot's label and packed records
// in slot order (or silence), and the default instance's silence before an
// implementation is installed.

#include "korv3/ai/anim_owner_hooks.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "testing/unported_trace.h"

namespace {

using korv3::ai::AnimOwnerHooks;

using Recording = kv3test::TraceRecording<AnimOwnerHooks>;

// One expected report for one hook. The call also checks the answer that the default gives.
struct Row {
    int slot;
    const char* trace;  // null: reports nothing
    std::function<void(AnimOwnerHooks&)> call;
};

TEST(AnimOwnerHooks, EveryDefaultReportsItsOldRoutineOrNothing) {
    // The trace shows floats as their bit patterns, so 1, 2, -0.5 and the heading 1.5 appear as
    // 3f800000, 40000000, bf000000 and 3fc00000. Whole numbers are in hex: event 50 shows as 32
    // and signal 57 as 39.
    static const float point[3] = {1.0f, 2.0f, -0.5f};
    // Static, like the point above, because the row lambdas capture nothing and can reach just
    // objects of static storage.
    static int data = 0;
    const std::vector<Row> rows = {
        {2, "0x00508f20 100001", [](AnimOwnerHooks& h) { EXPECT_EQ(h.callback_kind(0x100001), 0); }},
        {3, nullptr, [](AnimOwnerHooks& h) { EXPECT_EQ(h.callback_data(0x100001), nullptr); }},
        {4, nullptr, [](AnimOwnerHooks& h) { h.take_callback(0x100001, &data); }},
        {5, "entity.vt+0x74 100002,100003,32",
         [](AnimOwnerHooks& h) { h.entity_event(0x100002, 0x100003, 50); }},
        {6, "0x004d3c00 100004,1", [](AnimOwnerHooks& h) { h.set_valve(0x100004, 1); }},
        {7, "0x004c3bd0 100005,39", [](AnimOwnerHooks& h) { h.object_signal(0x100005, 57); }},
        {8, "[0x0060861c]+0x14", [](AnimOwnerHooks& h) { EXPECT_EQ(h.player_vehicle_handle(), 0u); }},
        {9, "0x004f7fe0 6,\"viaNode\"", [](AnimOwnerHooks& h) { EXPECT_EQ(h.node_by_name("viaNode"), 0u); }},
        {10, nullptr,
         [](AnimOwnerHooks& h) {
             float x = 7, y = 7, z = 7;
             EXPECT_EQ(h.node_translation(0x100006, &x, &y, &z), 0);
         }},
        {11, nullptr,
         [](AnimOwnerHooks& h) {
             float x = 7, y = 7, z = 7;
             EXPECT_EQ(h.node_rotation(0x100006, &x, &y, &z), 0);
         }},
        {12, nullptr, [](AnimOwnerHooks& h) { EXPECT_EQ(h.node_position(0x100007), nullptr); }},
        {13, "vehicle.vt+0xdc 100008,3f800000,40000000,bf000000,3fc00000",
         [](AnimOwnerHooks& h) { h.place(0x100008, point, 1.5f); }},
        {14, "0x0050b570 0", [](AnimOwnerHooks& h) { EXPECT_EQ(h.animation_node_handle(0), 0u); }},
        {15, nullptr,
         [](AnimOwnerHooks& h) {
             // The 9 is a mark: the default must neither empty the list nor add to it.
             std::vector<std::uint32_t> list{9};
             h.visit_animation(0x100009, &list);
             EXPECT_EQ(list, std::vector<std::uint32_t>{9});
         }},
        {16, nullptr, [](AnimOwnerHooks& h) { EXPECT_EQ(h.object_node_handle(0x10000a), 0u); }},
        {17, "0x0040eee0 10000b", [](AnimOwnerHooks& h) { EXPECT_EQ(h.node_owner_handle(0x10000b), 0u); }},
        {18, nullptr, [](AnimOwnerHooks& h) { EXPECT_EQ(h.first_part_handle(0x10000c), 0u); }},
        {19, "0x004d3c40 10000d", [](AnimOwnerHooks& h) { EXPECT_EQ(h.valve_handle(0x10000d), 0u); }},
    };
    // Slots 2 to 19 make 18 rows. A new hook needs a row here, and this count has to follow.
    ASSERT_EQ(rows.size(), 18u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(rows[i].slot));
        // Row 0 is slot 2 and row 17 is slot 19, so a gap or two swapped rows fail here.
        EXPECT_EQ(rows[i].slot, static_cast<int>(i) + 2);
        // A new recorder for the row, so its trace holds nothing but this one call.
        Recording r;
        rows[i].call(r);
        const std::vector<std::string> expected =
            rows[i].trace ? std::vector<std::string>{rows[i].trace} : std::vector<std::string>{};
        EXPECT_EQ(r.trace, expected);
    }
}

TEST(AnimOwnerHooks, PlacingWithoutAPointPacksTheOriginAndAnswersComeFromTheReport) {
    Recording r;
    // A null point is packed as three zeros, followed by the heading's own zero.
    r.place(0x100001, nullptr, 0.0f);
    ASSERT_EQ(r.trace.size(), 1u);
    EXPECT_EQ(r.trace[0], "vehicle.vt+0xdc 100001,0,0,0,0");
    // The answer is wider than a handle: the low 32 bits of 0x100100002 are 0x100002, which is
    // what both hooks must return.
    r.answer = 0x1'0010'0002;
    EXPECT_EQ(r.player_vehicle_handle(), 0x100002u);
    EXPECT_EQ(r.valve_handle(1), 0x100002u);
}

TEST(AnimOwnerHooks, UninstalledTheDefaultInstanceAnswersZeroSilently) {
    // Fetched before anything is installed here and kept, to be compared with what is in place
    // after the reset at the end.
    AnimOwnerHooks* fallback = korv3::ai::anim_owner_hooks();
    ASSERT_NE(fallback, nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(fallback->player_vehicle_handle(), 0u);
    EXPECT_EQ(fallback->callback_kind(0x100001), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    Recording r;
    // From here on calls through the global getter must reach the recorder, which the one trace
    // entry proves.
    korv3::ai::set_anim_owner_hooks(&r);
    EXPECT_EQ(korv3::ai::anim_owner_hooks(), &r);
    korv3::ai::anim_owner_hooks()->callback_kind(0x100001);
    EXPECT_EQ(r.trace.size(), 1u);
    // Null brings the first instance back. It is also needed because the recorder is local and
    // would be gone while still installed.
    korv3::ai::set_anim_owner_hooks(nullptr);
    EXPECT_EQ(korv3::ai::anim_owner_hooks(), fallback);
}

}  // namespace
