// The facade's pilot hooks: installed while a facade lives, reports and boxes
// through it, the salvage store; the default hooks again once it is gone.

#include <gtest/gtest.h>

#include <cstdint>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/pilot_hooks.h"

namespace {

using korv3::GameEngine;

TEST(ProgramPilotHooks, InstalledWithTheFacadeAndTakenAwayWithIt) {
    korv3::PilotHooks* const fallback = korv3::default_pilot_hooks();
    EXPECT_NE(fallback, korv3::program_pilot_hooks());
    EXPECT_EQ(fallback->salvage_store(), nullptr);
    {
        GameEngine engine(korv3::Platform{}, "");
        korv3::PilotHooks* h = korv3::default_pilot_hooks();
        EXPECT_EQ(h, korv3::program_pilot_hooks());
        EXPECT_EQ(h->salvage_store(), &korv3::salvage_store());

        // The report reaches the facade's log with the packed values.
        testing::internal::CaptureStderr();
        engine.message_box_override = nullptr;
        korv3::Store store(1);
        EXPECT_TRUE(h->add_loadout(&store, 3, "x"));
        EXPECT_EQ(h->unported("0x004ac150", {}), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine.unported_log().counts().count("0x004ac150"), 1u);

        // The message box is the facade's numbered box, with the number 0.
        std::int32_t seen[3] = {};
        engine.message_box_override = [&](std::int32_t flags, std::int32_t title, std::int32_t text) {
            seen[0] = flags;
            seen[1] = title;
            seen[2] = text;
            return 6u;
        };
        EXPECT_EQ(h->message_box(0x24, 480, 4019), 6);
        EXPECT_EQ(seen[0], 0x24);
        EXPECT_EQ(seen[1], 480);
        EXPECT_EQ(seen[2], 4019);
    }
    EXPECT_EQ(korv3::default_pilot_hooks(), fallback);
    // Without a facade the program hooks answer 0 and report nothing.
    korv3::PilotHooks* p = korv3::program_pilot_hooks();
    EXPECT_EQ(p->unported("0x004ac150", {}), 0);
    EXPECT_EQ(p->message_box(1, 2, 3), 0);
    korv3::unwire_call_tables();
}

}  // namespace
