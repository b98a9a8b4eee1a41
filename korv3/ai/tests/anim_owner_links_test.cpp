// The animation owner links over a recording animation-owner hooks object:
// linking and its refusals, unlinking, the mission's clear and free, the scan
// by event codes (owners, secondary owners through the object chain, codes
// skipped) and the owner events with code 17's "viaNode".

#include "korv3/ai/anim_owner_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "korv3/ai/anim_owner_hooks.h"

namespace {

using korv3::AnimOwnerLink;

// Plays the animation system from plain maps that a test fills in, and writes down as text the
// calls that change something, so that a whole sequence can be compared at once.
class Hooks final : public korv3::ai::AnimOwnerHooks {
public:
    std::int32_t callback_kind(std::uint32_t animation) override {
        // The foreign mark is looked at first, so an animation in both maps counts as another
        // module's (2). One with a record gives 1 and an unknown one 0.
        if (foreign.count(animation) != 0) return 2;
        return data.count(animation) != 0 ? 1 : 0;
    }
    void* callback_data(std::uint32_t animation) override {
        const auto it = data.find(animation);
        return it != data.end() ? it->second : nullptr;
    }
    void take_callback(std::uint32_t animation, void* record) override {
        // Keeping the record makes callback_kind answer 1 for this animation from now on, so a
        // later link or scan finds it already taken.
        data[animation] = record;
        calls.push_back("take " + std::to_string(animation));
    }
    void entity_event(std::uint32_t entity, std::uint32_t by, std::int32_t event) override {
        calls.push_back("event " + std::to_string(entity) + " " + std::to_string(by) + " " +
                        std::to_string(event));
    }
    void set_valve(std::uint32_t valve, std::int32_t value) override {
        calls.push_back("valve " + std::to_string(valve) + " " + std::to_string(value));
    }
    void object_signal(std::uint32_t object, std::int32_t value) override {
        calls.push_back("signal " + std::to_string(object) + " " + std::to_string(value));
    }
    std::uint32_t player_vehicle_handle() override { return player; }
    std::uint32_t node_by_name(const char* name) override {
        // A via of 0 stands for a scene without the node, whatever name is asked for.
        return via != 0 && std::string(name) == "viaNode" ? via : 0;
    }
    std::int32_t node_translation(std::uint32_t node, float* x, float* y, float* z) override {
        // Any answer but 0 means failure, and the outputs are then left alone.
        if (node != via) return 5;
        *x = 1.0f, *y = 2.0f, *z = 3.0f;
        return 0;
    }
    std::int32_t node_rotation(std::uint32_t node, float* x, float* y, float* z) override {
        if (node != via) return 5;
        *x = 0.25f, *y = 1.5f, *z = 0.5f;
        return 0;
    }
    const float* node_position(std::uint32_t) override { return position; }
    void place(std::uint32_t entity, const float* p, float heading) override {
        // std::to_string writes floats with six decimals, which is why the expected texts read
        // like 11.000000.
        calls.push_back("place " + std::to_string(entity) + " " + std::to_string(p[0]) + " " +
                        std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(heading));
    }
    std::uint32_t animation_node_handle(std::uint32_t animation) override {
        // Gives the next higher handle and relies on the map being sorted. With animations 1 to 5,
        // asking with 0 gives 1, with 1 gives 2, and with 5 gives 0 for the end.
        for (const auto& [handle, list] : codes)
            if (handle > animation) return handle;
        return 0;
    }
    void visit_animation(std::uint32_t animation, std::vector<std::uint32_t>* list) override {
        *list = codes[animation];
    }
    // A fixed offset keeps object handles apart from animation handles: animation 1 has object
    // 1001.
    std::uint32_t object_node_handle(std::uint32_t animation) override { return animation + 1000; }
    std::uint32_t first_part_handle(std::uint32_t object) override {
        // One step along the object chain. An object without an entry ends it with 0.
        const auto it = parent.find(object);
        return it != parent.end() ? it->second : 0;
    }
    std::uint32_t node_owner_handle(std::uint32_t node) override {
        const auto it = owner.find(node);
        return it != owner.end() ? it->second : 0;
    }

    std::map<std::uint32_t, void*> data;
    // Just the key counts here, the number stored with it is never read.
    std::map<std::uint32_t, int> foreign;
    std::map<std::uint32_t, std::vector<std::uint32_t>> codes;
    std::map<std::uint32_t, std::uint32_t> parent;
    std::map<std::uint32_t, std::uint32_t> owner;
    std::vector<std::string> calls;
    std::uint32_t player = 0;
    std::uint32_t via = 0;
    float position[3] = {10.0f, 20.0f, 30.0f};
};

class AnimOwnerLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // The links are global, so any left by an earlier test are dropped before this test's
        // hooks go in.
        korv3::anim_owner_links_free();
        korv3::ai::set_anim_owner_hooks(&hooks);
    }
    void TearDown() override {
        // The hooks object is a member of the fixture, so it has to be taken out before the
        // fixture is destroyed.
        korv3::ai::set_anim_owner_hooks(nullptr);
        korv3::anim_owner_links_free();
    }
    AnimOwnerLink* record_of(std::uint32_t animation) {
        // Null when no record was ever taken for the animation, which the scan test uses to see
        // that none was made.
        return static_cast<AnimOwnerLink*>(hooks.callback_data(animation));
    }
    Hooks hooks;
};

TEST_F(AnimOwnerLinks, LinkingRefusesEntityZeroAndAnotherModulesEntity) {
    EXPECT_FALSE(korv3::anim_owner_link(7, 0));
    hooks.foreign[5] = 1;
    EXPECT_FALSE(korv3::anim_owner_link(7, 5));
    // Both refusals come before anything is recorded: no callback is taken and no link is listed.
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_TRUE(korv3::anim_owner_links().empty());
}

TEST_F(AnimOwnerLinks, TheSameOwnerLinksAgainAnotherDoesNotUntilUnlinked) {
    EXPECT_TRUE(korv3::anim_owner_link(7, 5));
    EXPECT_TRUE(korv3::anim_owner_link(7, 5));
    ASSERT_EQ(korv3::anim_owner_links().size(), 1u);
    // The pointer handed to the hooks is the listed record itself and not a copy, so a change to
    // one is seen through the other.
    EXPECT_EQ(record_of(5), &korv3::anim_owner_links().front());
    EXPECT_EQ(record_of(5)->owner, 7);
    EXPECT_FALSE(korv3::anim_owner_link(8, 5));
    EXPECT_EQ(record_of(5)->owner, 7);

    // Unlinking goes by owner and sets it to 0. The record stays listed, so owner 8 can take it
    // over without a second one being made.
    korv3::anim_owner_unlink(7);
    EXPECT_EQ(record_of(5)->owner, 0);
    EXPECT_TRUE(korv3::anim_owner_link(8, 5));
    EXPECT_EQ(korv3::anim_owner_links().size(), 1u);

    // A mission reset clears the owners and keeps the records; the unload frees them.
    korv3::anim_owner_links_clear_owners();
    EXPECT_EQ(record_of(5)->owner, 0);
    EXPECT_EQ(korv3::anim_owner_links().size(), 1u);
    // The hooks still hold the old pointer for entity 5 after this, so it must not be followed
    // until the entity has been linked again.
    korv3::anim_owner_links_free();
    EXPECT_TRUE(korv3::anim_owner_links().empty());
    // A record no longer listed counts as fresh: a new one is made.
    EXPECT_TRUE(korv3::anim_owner_link(9, 5));
    EXPECT_EQ(korv3::anim_owner_links().size(), 1u);
    EXPECT_EQ(record_of(5), &korv3::anim_owner_links().front());
}

TEST_F(AnimOwnerLinks, TheScanLinksByEventCodes) {
    // Animation 1: code 0, its object 1001 owned by entity 77.
    hooks.codes[1] = {0};
    hooks.owner[1001] = 77;
    // Animation 2: code 44, one step from 1002 to 500, owned by valve 88; code 56 with no owner.
    hooks.codes[2] = {44, 56};
    hooks.parent[1002] = 500;
    hooks.owner[500] = 88;
    // Animation 3: code 46 needs two steps and only one is there; codes above 60 are skipped.
    hooks.codes[3] = {46, 61, 70};
    hooks.parent[1003] = 501;
    // Animation 4: code 58 alone wants a link without owners.
    hooks.codes[4] = {58};
    // Animation 5: another module's; its codes are skipped.
    hooks.codes[5] = {0, 57};
    hooks.foreign[5] = 1;
    korv3::anim_owner_scan();

    // Animations are visited in rising order of their handles. 3 is missing because its chain ends
    // early, and 5 because it is foreign.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"take 1", "take 2", "take 4"}));
    ASSERT_EQ(korv3::anim_owner_links().size(), 3u);
    EXPECT_EQ(record_of(1)->owner, 77);
    EXPECT_EQ(record_of(1)->secondary, 0);
    EXPECT_EQ(record_of(2)->owner, 0);
    EXPECT_EQ(record_of(2)->secondary, 88);
    EXPECT_EQ(record_of(3), nullptr);
    // Code 58 gets a record even though both owners are 0.
    EXPECT_EQ(record_of(4)->owner, 0);
    EXPECT_EQ(record_of(4)->secondary, 0);

    // A second scan keeps the records: an owner already set stays.
    hooks.owner[1001] = 78;
    korv3::anim_owner_scan();
    EXPECT_EQ(korv3::anim_owner_links().size(), 3u);
    EXPECT_EQ(record_of(1)->owner, 77);
}

TEST_F(AnimOwnerLinks, OwnerEventsReachTheOwnerTheValveTheEntityAndThePlayer) {
    // Owner 77 and secondary owner 88. The event call works on the record it is given, so this one
    // need not be linked first.
    AnimOwnerLink record{77, 88};
    struct Case {
        std::int32_t code;
        std::vector<std::string> calls;
    };
    // With an owner set, the event goes to it first and the code's own effect follows: 43 sets the
    // secondary owner's valve to 1, 48 sets it to 0, and 58 signals the entity itself.
    const Case cases[] = {
        {0, {"event 77 5 0"}},
        {43, {"event 77 5 43", "valve 88 1"}},
        {48, {"event 77 5 48", "valve 88 0"}},
        {58, {"event 77 5 58", "signal 5 58"}},
        {61, {"event 77 5 61"}},
        // No player's vehicle or no "viaNode": nothing moves.
        {17, {"event 77 5 17"}},
    };
    for (const Case& c : cases) {
        hooks.calls.clear();
        korv3::anim_owner_event(5, &record, c.code);
        EXPECT_EQ(hooks.calls, c.calls) << c.code;
    }
    // A player's vehicle alone is not enough: via is still 0, so code 17 moves nothing.
    hooks.player = 9;
    hooks.calls.clear();
    korv3::anim_owner_event(5, &record, 17);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"event 77 5 17"}));
    hooks.via = 40;
    hooks.calls.clear();
    // With no owner there is no event line, which leaves the placing as the single call.
    AnimOwnerLink bare{0, 0};
    korv3::anim_owner_event(5, &bare, 17);
    // The place is the node's position plus its translation: 10 + 1, 20 + 2 and 30 + 3. The
    // heading 1.5 is the y part of the rotation, and the 0.25 and 0.5 beside it are not used.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"place 9 11.000000 22.000000 33.000000 1.500000"}));
    // Without a secondary owner codes 42-49 set no valve.
    hooks.calls.clear();
    korv3::anim_owner_event(5, &bare, 43);
    EXPECT_TRUE(hooks.calls.empty());
}

}  // namespace
