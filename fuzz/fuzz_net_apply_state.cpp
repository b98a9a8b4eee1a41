// Hands any bytes as one vehicle state message to a remote entity, then
// steps it a few frames: the state's floats, event count, part words and
// state-word changes, with the mech standing in as a recording fake.
#include <cstddef>
#include <cstdint>

#include "korv3/net/net_game.h"
#include "korv3/net/tests/fake_net_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv3test::FakeNetWorld world;
    kv3test::FakeMech& mech = world.made.emplace_back();
    mech.view.has_controls = true;
    mech.view.has_weapon_groups = true;
    mech.view.has_switch = true;
    for (int type = 1; type <= 8; ++type) mech.parts[type] = {1.0F, 1.0F, 1.0F};
    korv3::VehicleRecord* v = kv3test::as_vehicle(&mech);
    korv3::net_state(v).player_id = 2;
    korv3::net_apply_state(v, data, size);
    for (int i = 0; i < 3; ++i) korv3::net_remote_step(v, 1.0F / 30.0F);
    korv3::forget_net_state(v);
    return 0;
}
