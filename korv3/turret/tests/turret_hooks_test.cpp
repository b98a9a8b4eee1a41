// The current turret hooks: the default until the game's are set, and the
// default again after null.

#include "korv3/turret/turret_hooks.h"

#include <gtest/gtest.h>

namespace {

class GameTurrets : public korv3::tur::TurretHooks {};

TEST(TurretHooks, NullPutsTheDefaultBack) {
    korv3::tur::TurretHooks* const fallback = korv3::tur::turret_hooks;
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, korv3::tur::default_turret_hooks());
    GameTurrets game;
    korv3::tur::set_turret_hooks(&game);
    EXPECT_EQ(korv3::tur::turret_hooks, &game);
    korv3::tur::set_turret_hooks(nullptr);
    EXPECT_EQ(korv3::tur::turret_hooks, fallback);
    EXPECT_EQ(korv3::tur::turret_hooks->unported("turret", {}), 0);
}

}  // namespace
