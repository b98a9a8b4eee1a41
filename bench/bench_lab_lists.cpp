// The mech lab's unassigned list refilled for a store of 300 items: every
// row judged by the placement rules and the rows put in the mass order,
// beside a plain std::sort of the same rows by the same key (the ratio is
// what the rules and the filter add to the sort).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/app/lab/rules.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"

namespace {

const korv3::WeaponLabRecord* one_ton(const char*) {
    static const korv3::WeaponLabRecord row{1.0f, 1, 1.0f, 1, 0.25f};
    return &row;
}

struct Fixture {
    Fixture() : config(1, "Bench") {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::set_weapon_lab_lookup(&one_ton);
        // 300 items: weapons of both techs, ammunition, equipment and engines.
        for (std::int32_t i = 0; i < 400 && store.items.size() < 300; ++i) {
            store.add_weapon(i % 37, 1 + i % 2);
            store.add_ammo(i % 37, 10 + i);
            store.add_equipment(i % 15, 1 + i % 2, 1 + i % 5);
            store.add_engine(i % 79, i / 79);
        }
        // The store merges alike items, so the kinds run out before the
        // count does: the rest are weapons of counts of their own, as a
        // store read from a file may hold them.
        for (std::int32_t i = 0; store.items.size() < 300; ++i) {
            std::unique_ptr<korv3::ConfigItem> gun = korv3::make_item(1);
            gun->set_type(i % 37);
            gun->variant = 1 + i % 2;
            gun->count = 2 + i;
            store.items.push_back(std::move(gun));
        }
        config.update_spaces();
        query.location = 2;
        query.mount_locations = {1, 2, 2, 7};
    }
    korv3::Store store{0};
    korv3::MechConfig config;
    korv3::LabPlaceQuery query;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LabUnassignedRefill(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.store.items.size() < 300) {
        state.SkipWithError(
            ("the store holds " + std::to_string(f.store.items.size()) + " items, not 300").c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<korv3::LabListRow> rows =
            korv3::lab_unassigned_rows(f.store, 1, false, 1, f.config, f.query);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_LabUnassignedRefill);

void BM_PlainSortOfTheRows(benchmark::State& state) {
    Fixture& f = fixture();
    struct Row {
        korv3::ConfigItem* item;
        float mass;
        std::int32_t order;
    };
    for (auto _ : state) {
        std::vector<Row> rows;
        for (const auto& item : f.store.items)
            if (item->kind() == 1)
                rows.push_back({item.get(), static_cast<float>(item->mass(1)), item->type()});
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.mass != b.mass ? a.mass < b.mass : a.order < b.order;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
KV3_BASELINE(BM_LabUnassignedRefill, BM_PlainSortOfTheRows);

}  // namespace

BENCHMARK_MAIN();
