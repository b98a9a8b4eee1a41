// The run's campaign identity, recorded at start-up for a campaign with ten
// ticked mods (the hash of the ticks, of the mount list and of each ticked
// mod alone, and the chain of bases), against one mods hash of the same ten
// mods. The ratio is what the identity costs in units of that one hash.
//
// The mods are made once in the bench folder (see README.md).

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/mount/saved_mods.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 10;
constexpr int kFiles = 100;
constexpr std::size_t kFileBytes = 8 * 1024;

const fs::path& write_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "campaign-identity";
        kv3test::write_file_once(root / "mods" / "tour" / "mod.txt", "name=Tour\nkind=campaign\n");
        std::string ticks;
        for (int m = 0; m < kMods; ++m) {
            const std::string n = std::to_string(m);
            const fs::path mod = root / "mods" / ("mod" + n);
            std::string text = "name=Mod ";
            text += n;
            text += "\n";
            kv3test::write_file_once(mod / "mod.txt", text);
            for (int i = 0; i < kFiles; ++i) {
                std::string file = "f";
                file += std::to_string(i);
                file += ".bin";
                kv3test::write_file_once(mod / "qbd" / "w" / file,
                      std::string(kFileBytes, static_cast<char>('a' + (m + i) % 26)));
            }
            ticks += "mod=mod";
            ticks += n;
            ticks += "\n";
        }
        kv3test::write_file_once(root / "campaigns" / "tour" / "mods.txt", ticks);
        return root;
    }();
    return folder;
}

void BM_RecordCampaignIdentity(benchmark::State& state) {
    const std::string folder = write_folder().string();
    const std::optional<korv3::CampaignEntry> entry =
        korv3::find_campaign(korv3::list_campaigns(folder), "tour");
    if (!entry) {
        state.SkipWithError("no campaign entry");
        return;
    }
    for (auto _ : state) {
        korv3::record_campaign_identity(folder, *entry);
        benchmark::DoNotOptimize(korv3::campaign_identity().mounted);
    }
}
BENCHMARK(BM_RecordCampaignIdentity)->Unit(benchmark::kMillisecond);

// The reference: one mods hash of the same ten mods.
void BM_ModsHashOfTheTicks(benchmark::State& state) {
    const std::string folder = write_folder().string();
    std::vector<std::string> keys;
    for (int m = 0; m < kMods; ++m) keys.push_back("mod" + std::to_string(m));
    for (auto _ : state) benchmark::DoNotOptimize(korv3::mods_hash(folder, keys));
}
KV3_BASELINE(BM_RecordCampaignIdentity, BM_ModsHashOfTheTicks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
