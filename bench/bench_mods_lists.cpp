// The MODS screen's two lists refilled over 500 mods (the campaigns list and
// the chosen campaign's mods, with their ticks, shared files, warnings and
// the details of the chosen row), against one scan of the same mods folder.
// Every refill reads the folder afresh, as the screen does at every change;
// the ratio is what the lists cost beyond the scans they cannot avoid.
//
// The mods are made once in the bench folder (see README.md).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/mods_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mods_settings.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 500;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

const fs::path& write_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mods-lists";
        for (int i = 0; i < kMods; ++i) {
            const fs::path mod = root / "mods" / ("mod" + std::to_string(i));
            if (fs::exists(mod / "mod.txt")) continue;
            // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of +.
            const std::string n = std::to_string(i);
            std::string text = "name=Mod ";
            text += n;
            text += "\nversion=1.";
            text += std::to_string(i % 10);
            text += "\nauthor=Bench\nworld=w";
            text += n;
            text += "\n";
            write(mod / "mod.txt", text);
            // Each mod its own file, and every tenth one a file it shares with the next.
            write(mod / "qbd" / ("w" + n) / "readerm1.qbd", "m");
            if (i % 10 == 0) write(mod / "qbd" / "rimage.qbd", "shared");
            if (i % 10 == 1) write(mod / "qbd" / "rimage.qbd", "shared too");
        }
        std::string ticks;
        for (int i = 0; i < 20; ++i) ticks += "mod=mod" + std::to_string(i * 3) + "\n";
        write(root / "campaigns" / "kv3" / "kv3-campaign.txt", "Made by the game\n");
        write(root / "campaigns" / "kv3" / "mods.txt", ticks);
        return root;
    }();
    return folder;
}

void BM_RefillBothModsLists(benchmark::State& state) {
    korv3::app_test::FakeClock clock;
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    korv3::mods_write_folder() = write_folder().string();
    {
        korv3::app_test::QuietEngine engine(korv3::app_test::record_with(clock));
        korv3::ModsScreen screen(&engine, 0);
        for (auto _ : state) {
            screen.show_campaigns();
            benchmark::DoNotOptimize(screen.mods_list.mod_rows.data());
        }
    }
    korv3::mods_write_folder().clear();
    qtwod::set_current_host(nullptr);
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(BM_RefillBothModsLists)->Unit(benchmark::kMillisecond);

// The reference: one scan of the same mods folder.
void BM_ScanTheSameMods(benchmark::State& state) {
    const std::string folder = write_folder().string();
    for (auto _ : state) {
        std::vector<korv3::ModInfo> mods = korv3::scan_mods(folder);
        benchmark::DoNotOptimize(mods.data());
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
KV3_BASELINE(BM_RefillBothModsLists, BM_ScanTheSameMods)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
