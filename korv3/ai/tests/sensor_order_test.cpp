// The order pass: player first, reserved entity last, friends with the squad
// leading them, squad names by rank; the squad range and turning the squad on
// the player; and the order's own sort on random entity sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "korv3/ai/sensors.h"
#include "korv3/ai/tests/fake_entities.h"

namespace {

using namespace korv3::ai;
using kv3test::FakeSensorHooks;
using kv3test::Kind;

constexpr std::uint32_t kPlayer = 0x100010;
constexpr std::uint32_t kReserved = 0x100001;

TEST(SensorOrder, NoneOrOneHandleIsNotSortedAndSetsTheRangeToTheLength) {
    for (const std::size_t n : {0u, 1u}) {
        FakeSensorHooks h;
        if (n == 1) h.add(0x100005, Kind::mech, 0.0f);
        sensors_order();
        EXPECT_EQ(squad_first(), n);
        EXPECT_EQ(squad_end(), n);
        EXPECT_EQ(h.events, 1);
    }
}

TEST(SensorOrder, PlayerSquadByNameFriendsOthersReserved) {
    FakeSensorHooks h;
    h.player = kPlayer;
    h.reserved = kReserved;
    h.add(kReserved, Kind::target, 0.0f);
    korv3::ai::sensor_entities().push_back(kReserved);
    h.add(0x100020, Kind::mech, 0.0f).block.side = 8;     // hostile mech
    h.add(0x100021, Kind::mech, 0.0f).block.side = 2;     // squad, no name
    h.add(0x100022, Kind::mech, 0.0f).block.side = 2;     // squad "Bravo"
    h.add(0x100023, Kind::vehicle, 0.0f).block.side = 2;  // friendly vehicle, not squad
    h.add(0x100024, Kind::mech, 0.0f).block.side = 2;     // squad "Alpha"
    korv3::ai::sensor_entities().push_back(0x100099);     // no vehicle
    korv3::ai::sensor_entities().push_back(0);
    auto& p = h.add(kPlayer, Kind::mech, 0.0f);
    p.block.side = 1;
    p.block.friends = 2;
    h.give_brain(kPlayer, 0x200010, 0x02);  // by bit 1 the player is never its own squad
    h.give_brain(0x100021, 0x200021, 0x01);
    h.give_brain(0x100022, 0x200022, 0x02, "Bravo");
    h.give_brain(0x100024, 0x200024, 0x01, "Alpha");
    h.give_brain(0x100020, 0x200020, 0x02);  // bit 1 on a hostile: no squad

    sensors_order();
    EXPECT_EQ(sensor_entities(), (std::vector<std::uint32_t>{kPlayer, 0x100024, 0x100022, 0x100021, 0x100023,
                                                             0x100020, 0, 0x100099, kReserved}));
    EXPECT_EQ(squad_first(), 1u);
    // The friendly vehicle ends the run of friendly mechs.
    EXPECT_EQ(squad_end(), 4u);
    EXPECT_FALSE(h.entities[kPlayer].block.flags & kSquadFlag);
    EXPECT_FALSE(h.entities[0x100020].block.flags & kSquadFlag);
    EXPECT_TRUE(h.entities[0x100022].block.flags & kSquadFlag);

    // The squad turns on the player: the player's side becomes hostile, side 31 a friend.
    h.entities[0x100021].block.hostiles = 0x80000000u;
    p.block.hostiles = 0xFFFFFFFEu;
    squad_turn_on_player();
    for (std::uint32_t x : {0x100024u, 0x100022u, 0x100021u}) {
        EXPECT_EQ(h.entities[x].block.friends, 0x80000000u) << x;
        EXPECT_EQ(h.entities[x].block.hostiles & 0x80000001u, 1u) << x;
    }
    EXPECT_EQ(h.entities[0x100023].block.friends, 0u);
    EXPECT_EQ(p.block.hostiles, 0x7FFFFFFEu);
    EXPECT_EQ(p.block.friends, 2u);
}

TEST(SensorOrder, SquadBitOneFollowsFriendship) {
    for (const bool is_friend : {false, true}) {
        FakeSensorHooks h;
        h.player = kPlayer;
        auto& p = h.add(kPlayer, Kind::mech, 0.0f);
        p.block.friends = is_friend ? 2 : 0;
        h.add(0x100030, Kind::mech, 0.0f).block.side = 2;
        h.give_brain(0x100030, 0x200030, 0x02);
        sensors_order();
        EXPECT_EQ((h.entities[0x100030].block.flags & kSquadFlag) != 0, is_friend);
    }
}

// On random sets the order is irreflexive and asymmetric, and the pass keeps
// the player first and the reserved entity last whatever else the set holds.
TEST(SensorOrder, RandomSetsKeepPlayerFirstAndReservedLast) {
    std::mt19937 rng(65);
    for (int round = 0; round < 40; ++round) {
        FakeSensorHooks h;
        h.player = kPlayer;
        h.reserved = kReserved;
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<std::uint32_t> handles;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t handle = 0x100100 + static_cast<std::uint32_t>(rng() % 64);
            const unsigned what = rng() % 6;
            if (what == 0) {
                handles.push_back(0);
                continue;
            }
            if (what == 1) {
                handles.push_back(0x200000 + handle);  // no vehicle
                continue;
            }
            if (h.find(handle) == nullptr) {
                auto& e = h.entities[handle];
                e.kind = what == 2 ? Kind::vehicle : Kind::mech;
                e.block.side = 1u << (rng() % 3);
                e.block.flags = (rng() % 2) ? kSquadFlag : 0;
                if (rng() % 2) {
                    static const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", nullptr};
                    h.give_brain(handle, 0x300000 + handle, static_cast<std::uint8_t>(rng() % 4),
                                 names[rng() % 5]);
                }
            }
            handles.push_back(handle);
        }
        h.entities[kPlayer].block.friends = 3;
        h.entities[kReserved];
        handles.insert(handles.begin() + static_cast<long>(rng() % handles.size()), kReserved);
        handles.insert(handles.begin() + static_cast<long>(rng() % handles.size()), kPlayer);
        for (std::uint32_t x : handles) {
            EXPECT_FALSE(sensor_order_before(x, x, kPlayer, kReserved));
            for (std::uint32_t y : handles) {
                EXPECT_FALSE(sensor_order_before(x, y, kPlayer, kReserved) &&
                             sensor_order_before(y, x, kPlayer, kReserved))
                    << std::hex << x << " " << y;
            }
        }
        sensor_entities() = handles;
        sensors_order();
        const std::vector<std::uint32_t>& out = sensor_entities();
        ASSERT_EQ(out.size(), handles.size());
        EXPECT_EQ(out.front(), kPlayer);
        EXPECT_EQ(out.back(), kReserved);
        std::vector<std::uint32_t> a = handles;
        std::vector<std::uint32_t> b = out;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "the pass only reorders";
    }
}

}  // namespace
