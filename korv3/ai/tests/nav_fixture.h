#pragma once
// A synthetic world for the navigation tests: up to three stacked surfaces
// under a point from plain functions (flat ground, ramps, a pond, a deck over
// the ground), thin walls as vertical boxes that block segments below their
// top, a list of standing vehicles and an allowed-area test.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "korv3/ai/nav_search.h"
#include "korv3/ai/nav_tiles.h"

namespace navtest {

using namespace korv3::ai::nav;

inline constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

struct Box {
    float x0, z0, x1, z1;
    float top;
};

struct TestWorld : World {
    // The ground height under (x, z); not a number: no ground there.
    std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
    // A deck (a second surface above the ground) and a water level.
    std::function<float(float, float)> deck = [](float, float) { return kNone; };
    std::function<float(float, float)> water = [](float, float) { return kNone; };
    std::vector<Box> walls;
    std::vector<Obstacle> standing;
    std::function<bool(float, float, float)> out_of_area = [](float, float, float) { return false; };
    int surface_calls = 0;
    std::vector<float> probe_heights;
    bool record_probes = false;

    std::int32_t surfaces_at(float x, float z, Surface* out, std::int32_t max) override {
        ++surface_calls;
        std::int32_t n = 0;
        const float d = deck(x, z);
        const float g = ground(x, z);
        for (float h : {d, g}) {
            if (std::isnan(h) || n >= max) continue;
            out[n++] = {h, kNone};
        }
        const float w = water(x, z);
        if (!std::isnan(w) && n > 0 && out[n - 1].height < w) out[n - 1].water = w;
        return n;
    }

    bool blocked(const float* a, const float* b) override {
        if (record_probes) probe_heights.push_back(a[1]);
        for (const Box& w : walls) {
            if (a[1] >= w.top) continue;
            // Segment against the box in x-z (slab test).
            float t0 = 0, t1 = 1;
            const float d[2] = {b[0] - a[0], b[2] - a[2]};
            const float p[2] = {a[0], a[2]};
            const float lo[2] = {w.x0, w.z0};
            const float hi[2] = {w.x1, w.z1};
            bool hit = true;
            for (int i = 0; i < 2 && hit; ++i) {
                if (d[i] == 0) {
                    hit = p[i] >= lo[i] && p[i] <= hi[i];
                    continue;
                }
                float ta = (lo[i] - p[i]) / d[i];
                float tb = (hi[i] - p[i]) / d[i];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                hit = t0 <= t1;
            }
            if (hit) return true;
        }
        return false;
    }

    void obstacles(std::vector<Obstacle>& out) override {
        out.insert(out.end(), standing.begin(), standing.end());
    }

    bool outside(float x, float y, float z) override { return out_of_area(x, y, z); }
};

// Builds every tile of the rectangle of tiles in full.
inline void build_tiles(TileStore& store, std::int32_t tx0, std::int32_t tz0, std::int32_t tx1,
                        std::int32_t tz1) {
    for (std::int32_t tz = tz0; tz <= tz1; ++tz) {
        for (std::int32_t tx = tx0; tx <= tx1; ++tx) {
            std::int32_t budget = 1 << 30;
            store.build_step(tx, tz, budget);
        }
    }
}

// Drains the build queue.
inline void build_queued(TileStore& store) {
    while (!store.build_queue.empty()) {
        const auto [tx, tz] = store.build_queue.front();
        std::int32_t budget = 1 << 30;
        if (store.build_step(tx, tz, budget)) store.build_queue.erase(store.build_queue.begin());
    }
}

// Runs a search to its end, building what it asks for; the last result.
inline std::int32_t search_to_end(TileStore& store, Search& search, std::vector<Point>& out, int rounds = 8) {
    std::int32_t result = kNotNow;
    for (int i = 0; i < rounds; ++i) {
        std::int32_t budget = 1 << 30;
        result = search.step(store, budget, out);
        if (result != kNotNow || store.build_queue.empty()) return result;
        build_queued(store);
        search.active = 1;
    }
    return result;
}

}  // namespace navtest
