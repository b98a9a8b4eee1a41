#pragma once
// The developer's check of the navigation tiles (KV3_NAV_CHECK=1 at a
// mission's start): the nine tiles round the player are built whole, in cell
// order, into reference tables of their own, and every promised tile that the
// navigation store finishes (cell by cell, as the readers needed them) is
// compared with its reference and the outcome printed. Main thread only.

#include <cstdint>
#include <string>

#include "korv3/ai/nav_tiles.h"

namespace korv3::ai::nav {

// The reference tables: a store of their own, made on first use and
// destroyed at exit.
TileStore& nav_tables();

// Builds the references of the nine tiles from (tx - 1, tz - 1) to
// (tx + 1, tz + 1) over the store's world, and makes the comparison below the
// store's tile callback.
void nav_check_install(TileStore& store, std::int32_t tx, std::int32_t tz);

// A built tile against its reference (null: none). The places are the cells
// that matter: those where the reference has a surface in its first layer.
// Over them every layer whose heights or flags differ is counted.
struct NavCheck {
    bool reference = false;
    std::int32_t differing = 0;
    std::int32_t places = 0;
};
NavCheck nav_check_compare(const Tile& built, const Tile* reference);

// "kv3: nav check: tile %d,%d at %.3f s: %s (%d cells differ, %d of %d places)"
// with a line end: "same" when the reference exists and nothing differs.
std::string nav_check_line(std::int32_t tx, std::int32_t tz, float seconds, const NavCheck& check);

}  // namespace korv3::ai::nav
