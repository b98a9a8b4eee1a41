// A frame of the AI's fight: 1, 8 or 32 AI mechs in a ring about the player
// on a small scene, each mech's fire control (korv3::ai::FireControl) run
// once a frame over its contacts (the player and the other mechs, friends)
// through its choose, aim, fire and wait states as the clock moves on. The
// brains and their fire controls are the game's; the world they ask (where a
// mech stands, its torso's turn toward the aim, its weapons) is a small set
// of brain hooks, so that the figure is the fire control's alone.
//
// Two references: a plain loop over the same mechs that only computes each
// one's distance and unit direction to the player (the arithmetic the aim
// cannot avoid), and one mech's fight run as often as there are mechs. The
// second gives the per-mech cost: a fight of 32 should cost little more
// than 32 fights of one, the contacts each mech looks at growing with it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/still_controls.h"
#include "korv3/ai/brain.h"
#include "korv3/ai_records/brain_controls.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/fire_control.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kPlayer = 0x100000;
constexpr EntityHandle kFirstMech = 0x100001;
constexpr float kStep = 1.0f / 30.0f;

// The scene: the player at the centre, the mechs on a ring of 120 m.
class FightHooks : public BrainHooks {
public:
    explicit FightHooks(int mechs) {
        player.side = 1;
        records.resize(static_cast<std::size_t>(mechs));
        torsos.resize(static_cast<std::size_t>(mechs));
        at.resize(static_cast<std::size_t>(mechs) + 1);
        // Every mech's contacts: the player first, then the other mechs.
        contacts.resize(static_cast<std::size_t>(mechs) * static_cast<std::size_t>(mechs));
        for (int i = 0; i < mechs; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(mechs);
            Point& p = at[static_cast<std::size_t>(i) + 1];
            p.x = 120.0f * std::cos(a);
            p.z = 120.0f * std::sin(a);
        }
        for (int i = 0; i < mechs; ++i) {
            AiTarget& self = records[static_cast<std::size_t>(i)];
            self.side = 2;
            self.friends = 2;
            self.range = 400.0f;
            const Point& me = at[static_cast<std::size_t>(i) + 1];
            for (int j = 0; j < mechs; ++j) {
                Contact& c = contacts[static_cast<std::size_t>(i * mechs + j)];
                c.observer = kFirstMech + static_cast<EntityHandle>(i);
                // Slot j holds the player in place of the mech itself.
                const EntityHandle other = j == i ? kPlayer : kFirstMech + static_cast<EntityHandle>(j);
                const Point& o = at[static_cast<std::size_t>(other - kPlayer)];
                c.entity = other;
                c.dx = o.x - me.x;
                c.dz = o.z - me.z;
                c.dist_sq = c.dx * c.dx + c.dz * c.dz;
                if (other == kPlayer)
                    self.contacts.insert(self.contacts.begin(), &c);
                else
                    self.contacts.push_back(&c);
            }
        }
    }
    AiTarget* target_of(EntityHandle h) override {
        if (h == kPlayer) return &player;
        const EntityHandle i = h - kFirstMech;
        return i < records.size() ? &records[i] : nullptr;
    }
    bool is_alive(EntityHandle) override { return true; }
    float health(EntityHandle) override { return 1.0f; }
    float heat(EntityHandle) override { return 0.25f; }
    bool can_aim_at(EntityHandle, const float* d) override { return d[1] < 0.5f; }
    bool can_see(EntityHandle, EntityHandle) override { return true; }
    void ground_position(EntityHandle h, float* x, float* z) override {
        const Point& p = point(h);
        *x = p.x, *z = p.z;
    }
    void position(EntityHandle h, float* p) override {
        const Point& q = point(h);
        p[0] = q.x, p[1] = 2.0f, p[2] = q.z;
    }
    EntityHandle weapon_set_handle(EntityHandle h) override { return h + 0x100000; }
    std::int32_t fire_solution(EntityHandle, const void*) override { return 1; }
    float mission_time() override { return now; }
    EntityHandle selected_weapon_handle(EntityHandle h) override { return h + 0x200000; }
    float weapon_value(EntityHandle) override { return 1.0f; }
    float definition_float(EntityHandle) override { return 400.0f; }
    std::int32_t weapon_call5(EntityHandle, std::int32_t, std::int32_t) override { return 1; }
    void fire_for(EntityHandle, float) override { ++fired; }
    // Each mech's torso turns a fifth of the way toward the aim each time it
    // is asked; the aim is met once the torso points within the cosine.
    bool clamp_aim(EntityHandle h, const float* direction, float* out) override {
        Torso& t = torso(h);
        float len = 0.0f;
        for (int k = 0; k < 3; ++k) {
            out[k] = direction[k];
            t.aim[k] = direction[k];
            t.facing[k] += 0.2f * (direction[k] - t.facing[k]);
            len += t.facing[k] * t.facing[k];
        }
        len = std::sqrt(len);
        for (float& f : t.facing) f = len > 0.0f ? f / len : 0.0f;
        return true;
    }
    bool aimed_within(EntityHandle h, float c) override {
        const Torso& t = torso(h);
        return t.facing[0] * t.aim[0] + t.facing[1] * t.aim[1] + t.facing[2] * t.aim[2] >= c;
    }
    struct Torso {
        float facing[3] = {0.0f, 0.0f, 1.0f};
        float aim[3] = {0.0f, 0.0f, 1.0f};
    };
    Torso& torso(EntityHandle h) {
        const EntityHandle i = h - kFirstMech;
        return i < torsos.size() ? torsos[i] : torsos[0];
    }
    std::vector<Torso> torsos;
    std::int32_t random() override {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int32_t>((seed >> 16) & 0x7fffu);
    }
    bool weapon_ready(EntityHandle) override { return true; }
    // A weapon's handle and its set's lead back to their mech's.
    void mount_position(EntityHandle h, float* p) override { position((h & 0xFFFFFu) + kPlayer, p); }
    void centroid_position(EntityHandle h, float* p) override { position(h, p); }
    void orientation(EntityHandle, float* m) override {
        for (int k = 0; k < 9; ++k) m[k] = k % 4 == 0 ? 1.0f : 0.0f;
    }
    std::uint32_t seed = 7;
    std::int64_t fired = 0;
    void object_created(std::int32_t, void*) override {}
    void object_freed(void*) override {}

    struct Point {
        float x = 0.0f, z = 0.0f;
    };
    const Point& point(EntityHandle h) const {
        const EntityHandle i = h - kPlayer;
        return i < at.size() ? at[i] : at[0];
    }

    float now = 1.0f;
    AiTarget player;
    std::vector<AiTarget> records;
    std::vector<Point> at;  // the player's, then each mech's
    std::vector<Contact> contacts;
};

struct Fight {
    explicit Fight(int mechs) : hooks(mechs) {
        set_brain_hooks(&hooks);
        AiParams params;
        params.params_7 = 400.0f;
        for (int i = 0; i < mechs; ++i) {
            controls.push_back(
                std::make_unique<kv3bench::StillControls>(kFirstMech + static_cast<EntityHandle>(i)));
            brains.push_back(std::make_unique<Brain>(nullptr, params));
            brains.back()->controls = controls.back().get();
        }
    }
    ~Fight() {
        brains.clear();
        set_brain_hooks(nullptr);
    }
    // One frame: each mech's contacts take new directions, its fire control steps.
    std::int64_t pulls() const {
        std::int64_t n = hooks.fired;
        for (const auto& c : controls) n += c->pulls;
        return n;
    }
    void frame() {
        hooks.now += kStep;
        for (Contact& c : hooks.contacts) c.w = -1.0f;
        for (auto& brain : brains) brain->fire_plan.update(kStep);
    }
    FightHooks hooks;
    std::vector<std::unique_ptr<kv3bench::StillControls>> controls;
    std::vector<std::unique_ptr<Brain>> brains;
};

void BM_AiFightFrame(benchmark::State& state) {
    const auto mechs = static_cast<int>(state.range(0));
    Fight fight(mechs);
    for (auto _ : state) {
        fight.frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mechs);
    // The trigger's pulls a mech a frame: a fight whose mechs never fire measures nothing.
    state.counters["pulls"] =
        benchmark::Counter(static_cast<double>(fight.pulls()) / mechs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AiFightFrame)->Arg(1)->Arg(8)->Arg(32);

// The same mechs: each one's distance and unit direction to the player.
void BM_PlainMechLoop(benchmark::State& state) {
    const auto mechs = static_cast<int>(state.range(0));
    FightHooks hooks(mechs);
    float direction[3] = {};
    for (auto _ : state) {
        for (int i = 0; i < mechs; ++i) {
            const FightHooks::Point& p = hooks.at[static_cast<std::size_t>(i) + 1];
            const float dx = -p.x, dz = -p.z;
            const float len = std::sqrt(dx * dx + dz * dz);
            direction[0] = dx / len;
            direction[2] = dz / len;
            benchmark::DoNotOptimize(direction);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mechs);
}
KV3_BASELINE(BM_AiFightFrame, BM_PlainMechLoop)->Arg(1)->Arg(8)->Arg(32);

// One mech's fight frame, run as often as the argument's mechs.
void BM_OneMechFrameAsOften(benchmark::State& state) {
    const auto times = static_cast<int>(state.range(0));
    Fight fight(1);
    for (auto _ : state) {
        for (int i = 0; i < times; ++i) fight.frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * times);
}
KV3_BASELINE(BM_AiFightFrame, BM_OneMechFrameAsOften)->Arg(32);

}  // namespace
BENCHMARK_MAIN();
