/*
 * Compares finished navigation tiles with reference copies built in a separate store and prints
 * one line for each comparison. nav_check_install fills the references first and then hooks the
 * comparison into the live store, whose callback finds them again through nav_tables.
 */
#include "korv3/ai/nav_check.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/nav_world.h"

namespace korv3::ai::nav {

TileStore& nav_tables() {
    static const std::unique_ptr<TileStore> tables = std::make_unique<TileStore>();
    return *tables;
}

// With no reference the counts stay zero, and the line printed reads "differs" with 0 cells and 0
// places.
NavCheck nav_check_compare(const Tile& built, const Tile* reference) {
    NavCheck check;
    check.reference = reference != nullptr;
    if (reference == nullptr) return check;
    for (std::int32_t i = 0; i < kCellsPerTile; ++i) {
        const Cell& want = reference->cells[static_cast<std::size_t>(i)];
        if ((want.layers[0].flags & kEmpty) != 0) continue;
        ++check.places;
        const Cell& got = built.cells[static_cast<std::size_t>(i)];
        for (std::int32_t l = 0; l < kLayers; ++l) {
            const Layer& a = got.layers[l];
            const Layer& b = want.layers[l];
            // Counts layers, not cells: one cell can add up to kLayers. The comparison is exact,
            // so the smallest height difference counts.
            if (a.height != b.height || a.depth != b.depth || a.flags != b.flags) ++check.differing;
        }
    }
    return check;
}

std::string nav_check_line(std::int32_t tx, std::int32_t tz, float seconds, const NavCheck& check) {
    char line[160];
    std::snprintf(
        line, sizeof line, "kv3: nav check: tile %d,%d at %.3f s: %s (%d cells differ, %d of %d places)\n",
        static_cast<int>(tx), static_cast<int>(tz), static_cast<double>(seconds),
        check.reference && check.differing == 0 ? "same" : "differs", static_cast<int>(check.differing),
        static_cast<int>(check.places), static_cast<int>(kCellsPerTile));
    return line;
}

void nav_check_install(TileStore& store, std::int32_t tx, std::int32_t tz) {
    TileStore& tables = nav_tables();
    // The references must come from the same world as the live tiles, or the comparison would mean
    // nothing.
    World* world = store.world != nullptr ? store.world : &scene_world();
    // This mission's references: the last mission's go.
    tables.reset(world);
    for (std::int32_t z = tz - 1; z <= tz + 1; ++z) {
        for (std::int32_t x = tx - 1; x <= tx + 1; ++x) {
            // Set afresh for each tile, and as large as it can be, so that the budget does not cut
            // a reference short.
            std::int32_t budget = std::numeric_limits<std::int32_t>::max();
            (void)tables.build_step(x, z, budget);
        }
    }
    // The lambda captures nothing and reaches the references through the accessor, so it holds no
    // pointer to a local. It replaces a callback set earlier.
    store.tile_callback = [](std::int32_t x, std::int32_t z, const Tile& tile) {
        const Tile* reference = nav_tables().find_tile(x, z, false);
        const std::string line =
            nav_check_line(x, z, brain_hooks()->mission_time(), nav_check_compare(tile, reference));
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
}

}  // namespace korv3::ai::nav
