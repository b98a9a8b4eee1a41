// One radar frame with 256 sensor contacts (their blips placed and updated,
// the target's triangle, the nav point, the circle and its lines), beside the
// same frame done the plain way (each contact's offset turned by the
// vehicle's heading, scaled to the radar, held to its circle, coloured by its
// side and its blip moved and ticked) and beside 256 plain crosses of two
// lines each, the radar's cheapest mark.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qtwod/primitives.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/tests/hud_test_hosts.h"

namespace {

constexpr int kContacts = 256;

struct FakeContact {
    float position[3];
    std::int32_t side;
};

class RadarHooks : public hud_test::Hooks {
public:
    RadarHooks() {
        for (int i = 0; i < kContacts; ++i) {
            const float a = static_cast<float>(i) * 0.0245f;
            contacts[i] =
                FakeContact{{600.0f * a - 300.0f, 0.0f, 300.0f - 2.0f * static_cast<float>(i)}, 1 << (i % 3)};
        }
    }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    float radar_range(korv3::VehicleRecord*) override { return 1000.0f; }
    void vehicle_orientation(korv3::VehicleRecord*, float* q) override {
        q[0] = 0.9238795f;
        q[1] = 0.0f;
        q[2] = 0.3826834f;
        q[3] = 0.0f;
    }
    void motion_position(korv3::VehicleRecord*, float* out) override { out[0] = out[1] = out[2] = 0.0f; }
    float normalise_vector(float* v) override {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0.0f)
            for (int i = 0; i < 3; ++i) v[i] /= l;
        return l;
    }
    std::int32_t contact_count(korv3::VehicleRecord*) override { return kContacts; }
    korv3::ai::Contact* contact_at(korv3::VehicleRecord*, std::int32_t i) override {
        return reinterpret_cast<korv3::ai::Contact*>(&contacts[i]);
    }
    korv3::ai::EntityRecord* target_entity_c(korv3::ai::Contact* c) override {
        return reinterpret_cast<korv3::ai::EntityRecord*>(c);
    }
    korv3::TargetHolder* target_holder(korv3::VehicleRecord*) override { return &holder; }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* h) override { return *h; }
    bool same_entity(korv3::ai::Contact* a, korv3::ai::Contact* b) override { return a == b; }
    bool contact_flag(korv3::ai::Contact*) override { return true; }
    void entity_world_position(korv3::VehicleRecord* e, float* out) override {
        const auto* c = reinterpret_cast<const FakeContact*>(e);
        for (int i = 0; i < 3; ++i) out[i] = c->position[i];
    }
    bool target_position(korv3::ai::EntityRecord*, float*) override { return false; }
    float target_range(korv3::ai::Contact* c) override {
        const auto* f = reinterpret_cast<const FakeContact*>(c);
        return std::sqrt(f->position[0] * f->position[0] + f->position[2] * f->position[2]);
    }
    std::int32_t entity_side_bits(korv3::ai::EntityRecord* e) override {
        return reinterpret_cast<const FakeContact*>(e)->side;
    }
    std::int32_t friendly_sides(korv3::VehicleRecord*) override { return 1; }
    std::int32_t hostile_sides(korv3::VehicleRecord*) override { return 2; }
    void* entity_icon(korv3::ai::EntityRecord* e, std::int32_t) override { return e; }
    void icon_place(void*, std::int32_t x, std::int32_t y) override { placed += x + y; }
    std::int32_t icon_update(void*) override { return 0; }
    void* nav_marker() override { return &nav; }
    void* nav_marker_icon(void*) override { return &nav; }
    void nav_marker_position(void*, float* out) override {
        out[0] = 100.0f;
        out[1] = 0.0f;
        out[2] = -700.0f;
    }
    const char* nav_marker_name(void*) override { return "Alpha"; }
    bool projectile_at(std::int32_t, float*, std::uint8_t*) override { return false; }
    std::int32_t mine_count() override { return 0; }

    FakeContact contacts[kContacts];
    korv3::TargetHolder holder = reinterpret_cast<korv3::ai::Contact*>(&contacts[7]);
    int nav = 0;
    long placed = 0;
};

// Counts the drawing a real host hands on.
class CountingHost : public hud_test::Host {
public:
    void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint16_t) override { ++drawn; }
    void pixel(std::int32_t, std::int32_t, std::uint16_t) override { ++drawn; }
    void circle(std::int32_t, std::int32_t, std::int32_t, std::uint16_t, const qtwod::Rect*) override {
        ++drawn;
    }
    void polyline(const qtwod::Point*, std::int32_t, const qtwod::Rect*, std::uint16_t) override { ++drawn; }
    std::int32_t message_text(char* buffer, std::int32_t size, std::int32_t,
                              std::span<const char* const>) override {
        if (size > 0) buffer[0] = '\0';
        return 1;
    }
    void screen_rect(qtwod::Rect* out) override { *out = qtwod::Rect{0, 0, 640, 480}; }
    std::size_t drawn = 0;
};

int g_vehicle = 0;

void BM_RadarFrame256Contacts(benchmark::State& state) {
    CountingHost host;
    RadarHooks hooks;
    korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&g_vehicle));
    hud.set_active(1);
    hud.target.holder = &hooks.holder;
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        hud.radar.tick(dt);
        host.calls.clear();
        benchmark::DoNotOptimize(hooks.placed);
    }
}
BENCHMARK(BM_RadarFrame256Contacts);

void BM_256PlainCrosses(benchmark::State& state) {
    CountingHost host;
    const std::uint16_t red = 0xF800;
    for (auto _ : state) {
        for (int i = 0; i < kContacts; ++i) {
            const std::int32_t x = 55 + (i % 50) - 25, y = 55 + (i / 10) - 12;
            qtwod::Line2D a(x - 1, y - 1, x + 1, y + 1, red);
            qtwod::Line2D b(x + 1, y - 1, x - 1, y + 1, red);
            a.tick(1.0f / 30.0f);
            b.tick(1.0f / 30.0f);
        }
        benchmark::DoNotOptimize(host.drawn);
    }
}
KV3_BASELINE(BM_RadarFrame256Contacts, BM_256PlainCrosses);

// The radar frame the plain way, asking the same hooks the radar asks: the
// heading's turn worked out once, then for each contact its place and side
// from the game, its offset turned and scaled to the radar's radius, kept
// when inside the circle, its colour picked by side and its icon placed and
// updated; the circle and its two lines drawn.
void BM_PlainRadarFrame(benchmark::State& state) {
    CountingHost host;
    RadarHooks hooks;
    // Through the hooks the radar asks, as the game installs them.
    korv3::HudHooks& h = korv3::hud_hooks();
    const std::int32_t cx = 55, cy = 55, radius = 50;
    for (auto _ : state) {
        float q[4];
        h.vehicle_orientation(nullptr, q);
        float own[3];
        h.motion_position(nullptr, own);
        const float yaw = 2.0f * std::atan2(q[2], q[0]);
        const float c = std::cos(yaw), sn = std::sin(yaw);
        const float scale = static_cast<float>(radius) / h.radar_range(nullptr);
        host.circle(cx, cy, radius, 0x07E0, nullptr);
        host.line(cx, cy, cx - radius / 2, cy - radius, 0x07E0);
        host.line(cx, cy, cx + radius / 2, cy - radius, 0x07E0);
        std::int32_t shown = 0;
        const std::int32_t count = h.contact_count(nullptr);
        for (std::int32_t i = 0; i < count; ++i) {
            korv3::ai::EntityRecord* e = h.target_entity_c(h.contact_at(nullptr, i));
            float p[3];
            h.entity_world_position(reinterpret_cast<korv3::VehicleRecord*>(e), p);
            const float dx = p[0] - own[0], dz = p[2] - own[2];
            const float rx = (c * dx - sn * dz) * scale, rz = (sn * dx + c * dz) * scale;
            if (rx * rx + rz * rz > static_cast<float>(radius * radius)) continue;
            const std::int32_t side = h.entity_side_bits(e);
            const std::uint16_t colour = (side & 1) != 0 ? 0x07E0 : (side & 2) != 0 ? 0xF800 : 0xFFE0;
            void* icon = h.entity_icon(e, colour);
            h.icon_place(icon, cx + static_cast<std::int32_t>(rx), cy - static_cast<std::int32_t>(rz));
            shown += h.icon_update(icon) + 1;
        }
        host.calls.clear();
        hooks.calls.clear();
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(hooks.placed);
    }
}
KV3_BASELINE(BM_RadarFrame256Contacts, BM_PlainRadarFrame);

}  // namespace

BENCHMARK_MAIN();
