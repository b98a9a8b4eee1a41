// One cockpit HUD frame (the refresh, the layer's update and the overlay pass)
// with sixteen weapon lines in three groups, beside the same frame's work done
// the plain way (as many 2D objects ticked as the HUD holds, each weapon line's
// and status readout's text formatted anew) and beside sixteen plain 2D
// objects ticked once each, the least of the 2D objects' own bookkeeping.

#include <cstdio>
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

// The frame the plain way: the HUD's 60 or so 2D objects ticked once each, and
// every text it shows formatted again with snprintf into a string of its own:
// sixteen weapon lines (group, name, ammunition, recharge), the two equipment
// lines and eight readouts (timer, speed, throttle, heat, armour, range, target
// and its distance).
void BM_PlainHudFrame(benchmark::State& state) {
    CountingHost host;
    FrameHooks hooks;
    std::vector<qtwod::Object2D> objects(60);
    std::vector<std::string> lines(26);
    float clock = 0.0f;
    for (auto _ : state) {
        clock += 1.0f / 30.0f;
        for (qtwod::Object2D& object : objects) object.tick(1.0f / 30.0f);
        char text[96];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(text, sizeof text, "%d %s %3d %3.0f%%", hooks.weapons[i].group + 1,
                          hooks.weapons[i].name.c_str(), 12, 50.0);
            lines[static_cast<std::size_t>(i)] = text;
        }
        for (int i = 0; i < 2; ++i) {
            std::snprintf(text, sizeof text, "equipment %d: %d", i, 2);
            lines[static_cast<std::size_t>(16 + i)] = text;
        }
        for (int i = 0; i < 8; ++i) {
            std::snprintf(text, sizeof text, "%02d:%05.2f %4.0f", static_cast<int>(clock) / 60,
                          static_cast<double>(clock) - 60.0 * (static_cast<int>(clock) / 60), 20.0 * i);
            lines[static_cast<std::size_t>(18 + i)] = text;
        }
        host.calls.clear();
        hooks.calls.clear();
        benchmark::DoNotOptimize(lines.data());
        benchmark::DoNotOptimize(objects.data());
    }
}
KV3_BASELINE(BM_HudFrameWith16WeaponLines, BM_PlainHudFrame);

}  // namespace

BENCHMARK_MAIN();
