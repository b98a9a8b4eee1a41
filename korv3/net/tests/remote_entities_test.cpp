// The registry of remote entities before and after the multiplayer game's
// handlers are installed.

#include "korv3/net/remote_entities.h"

#include <gtest/gtest.h>

namespace {

// The registry is shared by the whole program, so the start values hold only if nothing in this
// process has touched it before this test.
TEST(RemoteEntities, StartValuesAndTheHandlersDecayRate) {
    korv3::RemoteEntityRegistry& r = korv3::remote_entity_registry();
    EXPECT_EQ(r.handlers_installed, 0);
    EXPECT_TRUE(r.remote_entities.empty());
    EXPECT_TRUE(r.remote_configurations.empty());
    EXPECT_TRUE(r.refused_players.empty());
    EXPECT_FLOAT_EQ(r.position_smoothing_rate, -6.5f);
    EXPECT_FLOAT_EQ(r.velocity_decay_rate, -3.5f);
    EXPECT_EQ(r.report_sequence, 1u);
    EXPECT_EQ(r.applying_remote_event, 0);
    korv3::remote_handlers_installed(true);
    EXPECT_EQ(r.handlers_installed, 1);
    EXPECT_FLOAT_EQ(r.velocity_decay_rate, -0.3f);
    // Taking the handlers out clears the flag but leaves the decay rate at -0.3; it does not go
    // back to -3.5.
    korv3::remote_handlers_installed(false);
    EXPECT_EQ(r.handlers_installed, 0);
    EXPECT_FLOAT_EQ(r.velocity_decay_rate, -0.3f);
    // Assigning a fresh value restores the start values for whatever uses the registry next.
    r = korv3::RemoteEntityRegistry{};
}

}  // namespace
