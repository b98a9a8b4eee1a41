// The contact update: visibility, ranges, near contacts, the made-up player
// and squad records, lost targets, sharing by link, freeing at the next
// clearing, and the update without a player vehicle.

#include "korv3/ai/sensors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "korv3/ai/tests/fake_entities.h"

namespace {

using korv3::ai::AiTarget;
using korv3::ai::Contact;
using korv3::ai::SensorEntry;
using kv3test::FakeSensorHooks;
using kv3test::Kind;

constexpr std::uint32_t kA = 0x100001;
constexpr std::uint32_t kB = 0x100002;
constexpr std::uint32_t kC = 0x100003;
constexpr std::uint32_t kD = 0x100004;
constexpr std::uint32_t kE = 0x100005;

// Entities of a list, nearest first, as "entity:visible".
std::vector<std::string> list_of(const AiTarget& b) {
    std::vector<std::string> out;
    for (const Contact* c : b.contacts) {
        out.push_back(std::to_string(c->entity & 0xff) + ":" + ((c->flags & 1) ? "seen" : "unseen"));
    }
    return out;
}

using namespace korv3::ai;

TEST(SensorVisibility, RulesApplyInOrder) {
    struct Row {
        std::uint8_t observer;
        std::uint8_t sensed;
        bool hidden;
        bool visible;
    };
    const Row rows[] = {
        // Nothing special: seen.
        {0, 0, false, true},
        // A hidden entity or a shut-down observer: never seen, radar or not.
        {kEntryRadar, 0, true, false},
        {kEntryShutDown | kEntryRadar, 0, false, false},
        {kEntryShutDown, kEntryMasked, false, false},
        // An unmasked radar sees what is not radar-proof, shut down and masked included.
        {kEntryRadar, kEntryShutDown, false, true},
        {kEntryRadar, kEntryMasked, false, true},
        {kEntryRadar, kEntryShutDown | kEntryMasked, false, true},
        // Radar-proof or a masked radar: the later rules decide.
        {kEntryRadar, kEntryRadarProof | kEntryShutDown, false, false},
        {kEntryRadar, kEntryRadarProof, false, true},
        {kEntryRadar | kEntryMasked, kEntryShutDown, false, false},
        {kEntryRadar | kEntryMasked, kEntryMasked, false, false},
        {kEntryRadar | kEntryMasked, 0, false, true},
        // Without radar: a shut-down entity is not seen; two masked ones miss each other.
        {0, kEntryShutDown, false, false},
        {kEntryMasked, kEntryMasked, false, false},
        {kEntryMasked, 0, false, true},
        {0, kEntryMasked, false, true},
        {kEntryRadarProof, kEntryRadarProof, false, true},
    };
    for (const Row& r : rows) {
        SensorEntry o;
        SensorEntry s;
        o.flags = r.observer;
        s.flags = r.sensed;
        s.hidden = r.hidden;
        EXPECT_EQ(sensor_visible(o, s), r.visible)
            << "observer " << int(r.observer) << " sensed " << int(r.sensed) << " hidden " << r.hidden;
    }
}

// The player's mech with radar, a masked mech, a shut-down mech, a radar-proof
// shut-down mech and a hidden target record on a line; the masked
// mech is a friend of the player with a squad brain.
class FiveEntities : public ::testing::Test {
protected:
    void SetUp() override {
        auto& a = h.add(kA, Kind::mech, 0.0f);
        a.equipment[4] = 1;
        a.block.side = 4;
        a.block.friends = 2;
        auto& d = h.add(kD, Kind::mech, 45.0f);
        d.equipment[8] = 1;
        d.shut_down = 1;
        d.block.side = 8;
        auto& c = h.add(kC, Kind::mech, 25.0f);
        c.shut_down = 1;
        c.block.side = 8;
        auto& b = h.add(kB, Kind::mech, 10.0f);
        b.block.flags = kMaskedFlag;
        b.block.side = 2;
        h.give_brain(kB, 0x200001, 0x01);
        auto& e = h.add(kE, Kind::target, 70.0f);
        e.hidden = 1;
        e.block.side = 8;
        h.player = kA;
    }
    FakeSensorHooks h;
};

TEST_F(FiveEntities, OneUpdateGivesTheTableTheListsAndTheOrder) {
    sensors_order();
    EXPECT_EQ(sensor_entities(), (std::vector<std::uint32_t>{kA, kB, kC, kD}));
    EXPECT_EQ(squad_first(), 1u);
    EXPECT_EQ(squad_end(), 2u);
    EXPECT_EQ(h.events, 1);
    EXPECT_TRUE(h.entities[kB].block.flags & kSquadFlag);
    EXPECT_FALSE(h.entities[kA].block.flags & kSquadFlag);

    sensors_update();
    // Nearest first, each with its visibility.
    EXPECT_EQ(list_of(h.entities[kA].block),
              (std::vector<std::string>{"2:seen", "3:seen", "4:unseen", "5:unseen"}));
    EXPECT_EQ(list_of(h.entities[kB].block),
              (std::vector<std::string>{"1:seen", "3:unseen", "4:unseen", "5:unseen"}));
    EXPECT_EQ(list_of(h.entities[kC].block),
              (std::vector<std::string>{"2:unseen", "4:unseen", "1:unseen", "5:unseen"}));
    EXPECT_EQ(list_of(h.entities[kD].block),
              (std::vector<std::string>{"3:unseen", "5:unseen", "2:unseen", "1:unseen"}));
    // The target record's list is made but neither sorted nor finished.
    EXPECT_EQ(h.entities[kE].block.contacts.size(), 4u);
    std::vector<std::string> target_list = list_of(h.entities[kE].block);
    std::sort(target_list.begin(), target_list.end());
    EXPECT_EQ(target_list, (std::vector<std::string>{"1:seen", "2:seen", "3:unseen", "4:unseen"}));

    // Flags: seen by the player's radar; spotted by hostiles whose side their hostiles hold.
    EXPECT_EQ(h.entities[kB].block.flags & (kSeenByPlayerFlag | kSpottedByHostileFlag),
              kSeenByPlayerFlag | kSpottedByHostileFlag);
    EXPECT_EQ(h.entities[kC].block.flags & kSeenByPlayerFlag, kSeenByPlayerFlag);
    EXPECT_EQ(h.entities[kD].block.flags & kSeenByPlayerFlag, 0);
    EXPECT_EQ(h.entities[kA].block.flags & kSpottedByHostileFlag, kSpottedByHostileFlag);
    EXPECT_EQ(h.entities[kA].block.flags & kSeenByPlayerFlag, 0);

    // Every other entity describes the player; the squad mech is the nearest
    // squad member of those behind it.
    for (std::uint32_t x : {kB, kC, kD, kE}) {
        ASSERT_NE(h.entities[x].block.player_contact, nullptr) << x;
        EXPECT_EQ(h.entities[x].block.player_contact->entity, kA);
    }
    EXPECT_EQ(h.entities[kB].block.squad_contact->entity, kA);
    EXPECT_EQ(h.entities[kC].block.squad_contact->entity, kB);
    EXPECT_EQ(h.entities[kD].block.squad_contact->entity, kB);
    EXPECT_EQ(h.entities[kE].block.squad_contact->entity, kB);
    EXPECT_EQ(h.entities[kA].block.player_contact, nullptr);

    // Every entity begun is active, the player's own vehicle is not.
    EXPECT_EQ(h.entities[kA].active, 0);
    EXPECT_EQ(h.entities[kB].active, 1);
    EXPECT_EQ(h.entities[kE].active, 1);
}

TEST_F(FiveEntities, RecordsLiveUntilTheNextClearing) {
    sensors_update();
    int made = 0;
    for (auto& [handle, e] : h.entities) made += static_cast<int>(e.block.contacts.size());
    EXPECT_EQ(h.freed, 0);
    sensors_update();
    EXPECT_EQ(h.freed, made);
}

// The records freed at a step are made again at the next: each must come back
// as a fresh record, with nothing of what the brains wrote into the last one.
TEST_F(FiveEntities, ARecordMadeAgainKeepsNothingOfItsLastUse) {
    sensors_update();
    std::map<std::uint32_t, std::vector<std::string>> first;
    for (auto& [handle, e] : h.entities) {
        first[handle] = list_of(e.block);
        for (Contact* c : e.block.contacts) {
            c->direction[0] = c->direction[1] = c->direction[2] = 7.0f;
            c->w = 3.0f;
            c->flags = 0xff;
        }
    }
    sensors_update();
    for (auto& [handle, e] : h.entities) {
        EXPECT_EQ(list_of(e.block), first[handle]) << handle;
        for (const Contact* c : e.block.contacts) {
            EXPECT_EQ(c->direction[0], 0.0f) << handle;
            EXPECT_EQ(c->direction[2], 0.0f) << handle;
            EXPECT_EQ(c->w, -1.0f) << handle;
            EXPECT_EQ(c->flags & ~kContactVisible, 0) << handle;
        }
    }
}

TEST(SensorRanges, NineHundredNinetyNineIsSeenAThousandIsNot) {
    for (const float apart : {999.0f, 1000.0f}) {
        FakeSensorHooks h;
        h.add(kA, Kind::mech, 0.0f);
        h.add(kB, Kind::mech, apart);
        h.add(kC, Kind::mech, 0.0f, apart);
        h.player = kA;
        sensors_update();
        const std::size_t expected = apart < 1000.0f ? 1 : 0;
        EXPECT_EQ(h.entities[kB].block.contacts.size(), expected) << apart;
        EXPECT_EQ(h.entities[kA].block.contacts.size(), 2 * expected) << apart;
        // The player's contact is made up where the range does not reach.
        for (std::uint32_t x : {kB, kC}) {
            AiTarget& b = h.entities[x].block;
            ASSERT_NE(b.player_contact, nullptr);
            EXPECT_EQ(b.player_contact->entity, kA);
            EXPECT_EQ(b.player_contact->dist_sq, apart * apart);
            EXPECT_EQ(b.player_record != nullptr, apart >= 1000.0f);
        }
    }
}

TEST(SensorRanges, NearContactBelowEight) {
    for (const float apart : {7.9f, 8.0f}) {
        FakeSensorHooks h;
        h.add(kA, Kind::mech, 0.0f);
        h.add(kB, Kind::mech, apart);
        h.player = kA;
        sensors_update();
        const Contact* near = h.entities[kA].block.near_contact;
        if (apart < 8.0f) {
            ASSERT_NE(near, nullptr);
            EXPECT_EQ(near->entity, kB);
        } else {
            EXPECT_EQ(near, nullptr);
        }
    }
}

TEST(SensorTargets, LostTargetRetargetsFriendOnlyWhenItWasTracked) {
    for (const bool tracked : {false, true}) {
        FakeSensorHooks h;
        auto& a = h.add(kA, Kind::mech, 0.0f);
        a.block.friends = 8;
        h.add(kB, Kind::mech, 10.0f).block.side = 2;  // the target, about to leave
        h.add(kC, Kind::mech, 30.0f).block.side = 8;  // a friend
        h.add(kD, Kind::mech, 20.0f).block.side = 2;  // not a friend
        h.player = 0x100009;                          // nobody the list holds
        sensors_update();
        AiTarget& own = a.block;
        ASSERT_EQ(own.contacts.front()->entity, kB);
        own.target = own.contacts.front();
        if (tracked) own.tracked1 = own.target;
        h.entities[kB].pos[0] = 5000.0f;
        h.log.clear();
        sensors_update();
        ASSERT_NE(own.target, nullptr);
        EXPECT_EQ(own.target->entity, tracked ? kC : kD);
        EXPECT_EQ(own.tracked1, nullptr);
        // Targeted only while a contact of it was made for its observer.
        EXPECT_EQ(h.entities[kB].block.flags & kTargetedFlag, 0);
    }
}

TEST(SensorTargets, KeptTargetIsRepointedAndMarked) {
    FakeSensorHooks h;
    auto& a = h.add(kA, Kind::mech, 0.0f);
    h.add(kB, Kind::mech, 10.0f);
    h.add(kC, Kind::mech, 20.0f);
    sensors_update();
    a.block.target = a.block.contacts[1];
    a.block.tracked4 = a.block.contacts[0];
    a.block.tracked5 = a.block.contacts[1];
    h.entities[kB].pos[0] = 5000.0f;
    sensors_update();
    ASSERT_NE(a.block.target, nullptr);
    EXPECT_EQ(a.block.target->entity, kC);
    EXPECT_EQ(a.block.contacts.size(), 1u);
    EXPECT_EQ(a.block.target, a.block.contacts[0]);
    EXPECT_EQ(a.block.tracked4, nullptr);
    EXPECT_EQ(a.block.tracked5, a.block.contacts[0]);
    EXPECT_TRUE(h.entities[kC].block.flags & kTargetedFlag);
}

TEST(SensorSharing, LinkedFriendGivesWhatItSenses) {
    for (const bool linked : {false, true}) {
        FakeSensorHooks h;
        auto& p = h.add(kA, Kind::mech, 0.0f);
        p.equipment[6] = 1;
        p.block.range_sq = 400.0f;
        auto& m = h.add(kB, Kind::mech, 10.0f);
        m.equipment[7] = linked ? 1 : 0;
        m.block.friends = 1;
        h.add(kC, Kind::mech, 100.0f).block.flags = kMaskedFlag;
        h.player = kA;
        sensors_update();
        const std::vector<std::string> expected =
            linked ? std::vector<std::string>{"2:seen", "3:seen"} : std::vector<std::string>{"2:seen"};
        EXPECT_EQ(list_of(p.block), expected);
        if (linked) {
            EXPECT_EQ(p.block.contacts[1]->dist_sq, 10000.0f);
        }
    }
}

TEST(SensorPlayer, WithoutPlayerTheFirstEntityLeadsButNobodyIsSeenByThePlayer) {
    FakeSensorHooks h;
    h.add(kA, Kind::mech, 0.0f);
    h.add(kB, Kind::mech, 5000.0f);
    h.add(kC, Kind::mech, 10.0f);
    sensors_update();
    EXPECT_EQ(h.entities[kA].block.player_contact, nullptr);
    EXPECT_EQ(h.entities[kA].block.player_record, nullptr);
    ASSERT_NE(h.entities[kB].block.player_contact, nullptr);
    EXPECT_EQ(h.entities[kB].block.player_contact->entity, kA);
    EXPECT_EQ(h.entities[kC].block.player_contact->entity, kA);
    for (auto& [handle, e] : h.entities) EXPECT_EQ(e.block.flags & kSeenByPlayerFlag, 0) << handle;
    // Nobody is stood down as the player's vehicle.
    EXPECT_EQ(h.entities[kA].active, 1);
}

TEST(SensorPlayer, DeadOrVehicleLessEntitiesAreClearedAndStoodDown) {
    FakeSensorHooks h;
    h.add(kA, Kind::mech, 0.0f);
    h.add(kB, Kind::mech, 10.0f).alive = 0;
    h.add(kC, Kind::mech, 20.0f).awake = 0;
    h.player = kA;
    sensors_update();
    EXPECT_EQ(h.entities[kB].active, 0);
    EXPECT_TRUE(h.entities[kB].block.contacts.empty());
    EXPECT_EQ(h.entities[kC].active, 0);
    EXPECT_EQ(h.entities[kC].block.contacts.size(), 1u);
    EXPECT_NE(std::find(h.log.begin(), h.log.end(), "set_target 2 null"), h.log.end());
}

TEST(SensorForget, ForgettingAnEntityDropsItEverywhere) {
    FakeSensorHooks h;
    h.add(kA, Kind::mech, 0.0f);
    h.add(kB, Kind::mech, 10.0f);
    h.add(kC, Kind::mech, 20.0f);
    h.player = kA;
    sensors_update();
    AiTarget& c = h.entities[kC].block;
    c.target = c.contacts[0];
    ASSERT_EQ(c.target->entity, kB);
    forget_entity(kB);
    EXPECT_EQ(list_of(c), (std::vector<std::string>{"1:seen"}));
    EXPECT_EQ(c.target, nullptr);
    EXPECT_EQ(list_of(h.entities[kA].block), (std::vector<std::string>{"3:seen"}));
    forget_contact(kC, kC);
    EXPECT_TRUE(c.contacts.empty());
    EXPECT_EQ(c.player_contact, nullptr);
}

TEST(SensorEngineSound, NearestGroundVehicleOfTheViewPlays) {
    FakeSensorHooks h;
    h.add(kA, Kind::mech, 0.0f);
    h.add(kB, Kind::mech, 10.0f);
    h.add(kC, Kind::vehicle, 30.0f);
    h.add(kD, Kind::vehicle, 20.0f);
    h.player = kA;
    h.view = kA;
    sensors_update();
    std::vector<std::string> sounds;
    for (const std::string& line : h.log) {
        if (line.rfind("engine_sound", 0) == 0) sounds.push_back(line);
    }
    EXPECT_EQ(sounds, (std::vector<std::string>{"engine_sound 4 20.000000"}));
}

}  // namespace
