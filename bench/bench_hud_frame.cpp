// One cockpit HUD frame (the refresh, the layer's update and the overlay pass)
// with sixteen weapon lines in three groups, beside as many plain 2D objects
// ticked once each. The ratio of the two is what a HUD frame costs over the
// 2D objects' own bookkeeping.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/tests/hud_test_hosts.h"

namespace {

struct FakeWeapon {
    std::string name;
    std::int32_t group = 0;
};

struct FakeGroup {
    std::vector<FakeWeapon*> weapons;
};

class FrameHooks : public hud_test::Hooks {
public:
    FrameHooks() {
        for (int i = 0; i < 16; ++i) {
            weapons[i].name = "weapon " + std::to_string(i);
            weapons[i].group = i < 6 ? 0 : i < 11 ? 1 : 2;
            groups[weapons[i].group].weapons.push_back(&weapons[i]);
        }
    }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    korv3::WeaponGroups* weapon_groups(korv3::VehicleRecord*) override {
        return reinterpret_cast<korv3::WeaponGroups*>(this);
    }
    std::int32_t selected_group(korv3::WeaponGroups*) override { return 1; }
    korv3::WeaponGroup* group_at(korv3::WeaponGroups*, std::int32_t i) override {
        return i < 3 ? reinterpret_cast<korv3::WeaponGroup*>(&groups[i]) : nullptr;
    }
    std::int32_t group_size(korv3::WeaponGroup* g) override {
        return static_cast<std::int32_t>(reinterpret_cast<FakeGroup*>(g)->weapons.size());
    }
    korv3::Weapon* group_weapon(korv3::WeaponGroup* g, std::int32_t j) override {
        return reinterpret_cast<korv3::Weapon*>(reinterpret_cast<FakeGroup*>(g)->weapons[static_cast<std::size_t>(j)]);
    }
    korv3::Weapon* current_weapon(korv3::WeaponGroups*) override {
        return reinterpret_cast<korv3::Weapon*>(&weapons[6]);
    }
    std::int32_t weapon_group_number(korv3::Weapon* w) override { return reinterpret_cast<FakeWeapon*>(w)->group; }
    const char* weapon_name(korv3::Weapon* w) override { return reinterpret_cast<FakeWeapon*>(w)->name.c_str(); }
    float weapon_recharge(korv3::Weapon*) override { return 0.5f; }
    bool weapon_ready(korv3::Weapon*) override { return true; }
    std::int32_t weapon_ammo(korv3::Weapon*) override { return 12; }
    std::int32_t equipment_count(korv3::VehicleRecord*, std::int32_t kind) override { return kind == 3 ? 2 : 0; }
    float mech_value(korv3::VehicleRecord*, std::int32_t code) override { return code == 1320 ? 20.0f : 0.5f; }
    float controls_value_a(korv3::VehicleRecord*) override { return 0.7f; }
    float throttle(korv3::VehicleRecord*) override { return 0.6f; }

    FakeWeapon weapons[16];
    FakeGroup groups[3];
};

// The tests' host writes a line of text for every picture and polygon drawn,
// which would be most of a frame's time; here the drawing is only counted, as
// a real host hands it on.
class CountingHost : public hud_test::Host {
public:
    void draw_picture(const qimg::Image*, std::int32_t, std::int32_t, std::int32_t, const qtwod::Rect*) override {
        ++drawn;
    }
    void fill_polygon(const qtwod::Point3*, std::int32_t, std::int32_t, std::uint16_t) override { ++drawn; }
    // The radar's circle and lines.
    void circle(std::int32_t, std::int32_t, std::int32_t, std::uint16_t, const qtwod::Rect*) override { ++drawn; }
    void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint16_t) override { ++drawn; }
    void polyline(const qtwod::Point*, std::int32_t, const qtwod::Rect*, std::uint16_t) override { ++drawn; }
    std::size_t drawn = 0;
};

int g_vehicle = 0;

void BM_HudFrameWith16WeaponLines(benchmark::State& state) {
    CountingHost host;
    FrameHooks hooks;
    korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&g_vehicle));
    hud.set_active(1);
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        hud.refresh(dt);
        hud.update(dt);
        hud.draw_overlays(dt);
        host.calls.clear();
        hooks.calls.clear();
        benchmark::DoNotOptimize(hud.timer.text);
    }
}
BENCHMARK(BM_HudFrameWith16WeaponLines);

void BM_SixteenPlainObjectTicks(benchmark::State& state) {
    CountingHost host;
    std::vector<qtwod::Object2D> objects(16);
    for (auto _ : state) {
        for (qtwod::Object2D& object : objects) object.tick(1.0f / 30.0f);
        host.calls.clear();
        benchmark::DoNotOptimize(objects.data());
    }
}
KV3_BASELINE(BM_HudFrameWith16WeaponLines, BM_SixteenPlainObjectTicks);

}  // namespace

BENCHMARK_MAIN();
