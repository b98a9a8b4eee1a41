/*
 * Cuts the map into tiles, samples each cell's stacked surfaces through a World, and links each
 * usable layer to its +x and +z neighbours. nav_update drives the work each frame: it finishes
 * promised tiles first, then spends the build budget on the head of build_queue. Readers come in
 * through layer_at, which on a promised tile completes the touched cell on the spot. progress
 * counts units done, and a tile is whole at 8192. A non-empty cell_state is what marks a tile as
 * promised, so both fields together decide who may read it. generation rises whenever tiles are
 * promised, built or reset.
 */
#include "korv3/ai/nav_tiles.h"

#include <algorithm>
#include <cmath>

#include "korv3/ai/inout.h"

namespace korv3::ai::nav {

namespace {

// The greatest height difference, up or down, that a link may bridge between two neighbouring
// cells.
constexpr float kMaxStep = 2.8f;
// Shared by fresh_candidates and sample_cell. Both must apply the same limit, or a link across a
// tile border would judge a surface differently from a link inside the tile.
constexpr float kHeadroom = 12.0f;
// So far from real heights that the difference to any layer exceeds kMaxStep, which makes
// link_cell skip the slot without a separate test.
constexpr float kUnset = 1e30f;

// The heights of up to three surfaces under a cell centre, as linking compares
// them: a surface with less than 12 units of headroom cannot be stepped onto.
std::int32_t fresh_candidates(World& world, std::int32_t cx, std::int32_t cz, float* heights) {
    Surface surfaces[kLayers];
    std::int32_t n = world.surfaces_at(cell_centre(cx), cell_centre(cz), surfaces, kLayers);
    // Keeps an answer outside 0 to 3 from running the loop past either array. Slots from n upward
    // are not written, so the caller fills heights with kUnset beforehand.
    n = std::clamp(n, 0, kLayers);
    for (std::int32_t i = 0; i < n; ++i) {
        heights[i] = surfaces[i].height;
        if (i > 0 && surfaces[i - 1].height - surfaces[i].height < kHeadroom) heights[i] = kUnset;
    }
    return n;
}

}  // namespace

std::uint64_t fnv1a_key(TileKey key) {
    // The multiplication wraps modulo 2^64, which unsigned arithmetic guarantees. The low four
    // bytes come from tz and the high four from tx, so both coordinates reach the hash.
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i) {
        h ^= (key >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
    }
    return h;
}

std::size_t TileKeyHash::operator()(TileKey key) const noexcept {
    return static_cast<std::size_t>(fnv1a_key(key));
}

std::int32_t cell_of(float coordinate) {
    // floor rather than a bare cast, which would round toward zero: coordinate -0.5 gives -0.125
    // and so cell -1, where the cast alone would put it in cell 0 with its positive neighbours.
    return static_cast<std::int32_t>(std::floor(coordinate / kCellSize));
}

float cell_centre(std::int32_t c) {
    return (static_cast<float>(c) + 0.5f) * kCellSize;
}

// Returns a tile in whatever state it is, including half built, so callers look at progress and
// cell_state themselves. The raw pointer outlives a rehash of ready, because the table owns tiles
// through unique_ptr and moves only the pointers.
Tile* TileStore::find_tile(std::int32_t tx, std::int32_t tz, bool create) {
    const TileKey key = tile_key(tx, tz);
    auto it = ready.find(key);
    if (it != ready.end()) return it->second.get();
    if (!create) return nullptr;
    auto tile = std::make_unique<Tile>();
    Tile* raw = tile.get();
    ready.emplace(key, std::move(tile));
    return raw;
}

bool TileStore::tile_available(std::int32_t tx, std::int32_t tz) const {
    auto it = ready.find(tile_key(tx, tz));
    if (it == ready.end()) return false;
    // A tile partly built by build_step counts as unavailable, since its cells cannot be read yet.
    return it->second->progress >= kTileUnits || !it->second->cell_state.empty();
}

// The cached pointer stays valid because the two places that drop a tile from ready, reset and the
// swap in build_step, call forget_cached first. A miss is not cached, so a tile created later is
// found. The cached tile may be incomplete; cached_complete_cell checks progress for that reason.
Tile* TileStore::ready_tile(TileKey key) {
    if (cached_tile_ != nullptr && cached_key_ == key) return cached_tile_;
    auto it = ready.find(key);
    if (it == ready.end()) return nullptr;
    cached_key_ = key;
    cached_tile_ = it->second.get();
    return cached_tile_;
}

// Relies on layer_at for the range check of layer. On a promised tile it completes the cell before
// handing out the pointer, and the reader whose cell brings progress to 8192 also ends the
// promise.
Layer* TileStore::layer_at_slow(std::int32_t cx, std::int32_t cz, std::int32_t layer) {
    const std::int32_t tx = tile_of(cx);
    const std::int32_t tz = tile_of(cz);
    Tile* found = ready_tile(tile_key(tx, tz));
    if (found == nullptr) return nullptr;
    Tile& tile = *found;
    const std::int32_t index = cell_index(cx, cz);
    if (tile.progress < kTileUnits) {
        if (tile.cell_state.empty()) return nullptr;
        complete_cell(tile, tx, tz, index);
        if (tile.progress >= kTileUnits) finish_promise(tile, tile_key(tx, tz));
    }
    return &tile.cells[static_cast<std::size_t>(index)].layers[layer];
}

// Returns -1 both for a cell without surfaces and for a tile that cannot be read. With layers at
// 30 and 10 and y = 18 the distances are 12 and 8, so the result is 1.
std::int32_t TileStore::nearest_layer(std::int32_t cx, std::int32_t cz, float y) {
    std::int32_t best = -1;
    float best_distance = 0;
    for (std::int32_t i = 0; i < kLayers; ++i) {
        const Layer* l = layer_at(cx, cz, i);
        if (l == nullptr) return -1;
        if ((l->flags & kEmpty) != 0) continue;
        const float d = std::fabs(l->height - y);
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Has no effect on a tile that is complete or already promised. The zeroed cell_state opens the
// tile to readers at once, before any cell is sampled.
void TileStore::promise_tile(std::int32_t tx, std::int32_t tz) {
    Tile* tile = find_tile(tx, tz, true);
    if (tile->progress < kTileUnits && tile->cell_state.empty()) {
        tile->cell_state.assign(kCellsPerTile, 0);
        promised.push_back(tile_key(tx, tz));
        ++generation;
    }
}

// A tile already waiting keeps its place, so repeated requests neither lengthen the queue nor
// delay the entry.
void TileStore::enqueue(std::int32_t tx, std::int32_t tz) {
    const auto entry = std::make_pair(tx, tz);
    if (std::find(build_queue.begin(), build_queue.end(), entry) == build_queue.end())
        build_queue.push_back(entry);
}

// Both corners are inclusive. Cells -1 to 64 along one axis touch tiles -1, 0 and 1, because
// tile_of rounds down.
void TileStore::request_area(std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1) {
    for (std::int32_t tz = tile_of(cz0); tz <= tile_of(cz1); ++tz) {
        for (std::int32_t tx = tile_of(cx0); tx <= tile_of(cx1); ++tx) {
            if (!tile_available(tx, tz)) enqueue(tx, tz);
        }
    }
}

void TileStore::sample_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index) {
    Cell& cell = tile.cells[static_cast<std::size_t>(index)];
    // Without a world the layers stay kEmpty, yet the callers still count the unit as done.
    if (world == nullptr) return;
    // index runs along x first. In tile (-1, -1), index 70 is local cell (6, 1), which is cell
    // (-58, -63).
    const std::int32_t cx = tx * kTileCells + index % kTileCells;
    const std::int32_t cz = tz * kTileCells + index / kTileCells;
    Surface surfaces[kLayers];
    const std::int32_t n =
        std::clamp(world->surfaces_at(cell_centre(cx), cell_centre(cz), surfaces, kLayers), 0, kLayers);
    for (std::int32_t i = 0; i < n; ++i) {
        Layer& l = cell.layers[i];
        l.height = surfaces[i].height;
        l.flags = 0;
        const float water = surfaces[i].water;
        // The water height may be NaN for a dry surface, hence the finite test. A floor at 10
        // under water at 14 gets depth 4.
        l.depth = (std::isfinite(water) && water > l.height) ? water - l.height : 0.0f;
        // Relies on surfaces coming highest first. With surfaces at 30 and 20 the gap is 10, so
        // the lower one is flagged; the top one has nothing above it and never is. Layers from n
        // upward keep kEmpty.
        if (i >= 1 && surfaces[i - 1].height - surfaces[i].height < kHeadroom) l.flags = kNoHeadroom;
    }
}

// Needs this cell and its +x and +z neighbours inside the tile to be sampled already, since it
// reads their layers directly. A link that fails for lack of a near surface stays -1 without a
// flag, while one stopped by geometry also sets kBlockedX or kBlockedZ.
void TileStore::link_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index) {
    if (world == nullptr) return;
    Cell& cell = tile.cells[static_cast<std::size_t>(index)];
    const std::int32_t local_x = index % kTileCells;
    const std::int32_t cx = tx * kTileCells + local_x;
    const std::int32_t cz = tz * kTileCells + index / kTileCells;
    for (Layer& layer : cell.layers) {
        if ((layer.flags & (kEmpty | kNoHeadroom)) != 0) continue;
        for (int dir = 0; dir < 2; ++dir) {
            const bool along_x = dir == 0;
            const std::int32_t nx = along_x ? cx + 1 : cx;
            const std::int32_t nz = along_x ? cz : cz + 1;
            float heights[kLayers] = {kUnset, kUnset, kUnset};
            std::int32_t count = 0;
            // The last column has no +x neighbour in this tile and the last row no +z neighbour.
            const bool inside = along_x ? local_x < kTileCells - 1 : index < kCellsPerTile - kTileCells;
            if (inside) {
                const Cell& next = tile.cells[static_cast<std::size_t>(index + (along_x ? 1 : kTileCells))];
                for (std::int32_t i = 0; i < kLayers; ++i) {
                    const Layer& l = next.layers[i];
                    heights[i] = (l.flags & (kEmpty | kNoHeadroom)) != 0 ? kUnset : l.height;
                    if ((l.flags & kEmpty) == 0) count = i + 1;
                }
            } else {
                // Across the tile border the neighbour tile may not exist yet.
                count = fresh_candidates(*world, nx, nz, heights);
            }
            std::int32_t pick = -1;
            float pick_diff = 0;
            for (std::int32_t i = 0; i < count; ++i) {
                const float diff = std::fabs(heights[i] - layer.height);
                if (diff > kMaxStep) continue;
                // With surfaces highest first, two that have headroom lie at least 12 apart, so at
                // most one can be within 2.8 of this layer.
                if (pick < 0 || diff <= pick_diff) {
                    pick = i;
                    pick_diff = diff;
                }
            }
            if (pick < 0) continue;
            // Probing from the higher of the two floors keeps the step itself out of the lines:
            // from 10 to 12 they run level at 14.5 and 18.5. A hit on either one blocks the link.
            const float h = std::max(layer.height, heights[pick]);
            const float from_low[3] = {cell_centre(cx), h + 2.5f, cell_centre(cz)};
            const float to_low[3] = {cell_centre(nx), h + 2.5f, cell_centre(nz)};
            const float from_high[3] = {cell_centre(cx), h + 6.5f, cell_centre(cz)};
            const float to_high[3] = {cell_centre(nx), h + 6.5f, cell_centre(nz)};
            const bool low = world->blocked(from_low, to_low);
            const bool high = world->blocked(from_high, to_high);
            if (low || high) {
                layer.flags = static_cast<std::uint16_t>(layer.flags | (along_x ? kBlockedX : kBlockedZ));
            } else if (along_x) {
                layer.link_x = static_cast<std::int8_t>(pick);
            } else {
                layer.link_z = static_cast<std::int8_t>(pick);
            }
        }
    }
}

// Bit 1 marks a cell as sampled and bit 2 as linked, and each bit newly set adds one to progress.
// Neighbours are sampled first because link_cell reads their heights. The first cell touched in a
// new promised tile, index 0, therefore costs four units: three samples and one link.
void TileStore::complete_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index) {
    std::vector<std::uint8_t>& state = tile.cell_state;
    if ((state[static_cast<std::size_t>(index)] & 2) != 0) return;
    auto sample = [&](std::int32_t i) {
        if ((state[static_cast<std::size_t>(i)] & 1) != 0) return;
        sample_cell(tile, tx, tz, i);
        state[static_cast<std::size_t>(i)] |= 1;
        ++tile.progress;
    };
    sample(index);
    if (index % kTileCells < kTileCells - 1) sample(index + 1);
    if (index < kCellsPerTile - kTileCells) sample(index + kTileCells);
    link_cell(tile, tx, tz, index);
    state[static_cast<std::size_t>(index)] |= 2;
    ++tile.progress;
}

void TileStore::finish_promise(Tile& tile, TileKey key) {
    // Emptying cell_state ends the promised state, so the callback sees an ordinary tile whose key
    // is no longer in promised.
    tile.cell_state.clear();
    tile.cell_state.shrink_to_fit();
    promised.erase(std::remove(promised.begin(), promised.end(), key), promised.end());
    if (tile_callback) tile_callback(key_tx(key), key_tz(key), tile);
}

// Walks the units from the saved cursor and skips those readers have already done, which costs no
// budget. Returns false only when the budget runs out with work left. True also covers a key whose
// tile is missing or not promised, and then the key is left in promised.
bool TileStore::finish_promised(TileKey key, std::int32_t& budget) {
    auto it = ready.find(key);
    if (it == ready.end() || it->second->cell_state.empty()) return true;
    Tile& tile = *it->second;
    const std::int32_t tx = key_tx(key);
    const std::int32_t tz = key_tz(key);
    for (std::int32_t i = tile.cursor; i < kTileUnits; ++i) {
        const std::int32_t pos = i % kCellsPerTile;
        const std::uint8_t s = tile.cell_state[static_cast<std::size_t>(pos)];
        const bool open = i < kCellsPerTile ? (s & 1) == 0 : (s & 2) == 0;
        if (open) {
            if (budget <= 0) {
                tile.cursor = i;
                return false;
            }
            if (i < kCellsPerTile) {
                sample_cell(tile, tx, tz, pos);
                tile.cell_state[static_cast<std::size_t>(pos)] |= 1;
                ++tile.progress;
            } else {
                // By this pass all cells of the tile are sampled, so complete_cell only links and
                // one budget unit pays for one link.
                complete_cell(tile, tx, tz, pos);
            }
            --budget;
        }
        tile.cursor = i + 1;
    }
    finish_promise(tile, key);
    return true;
}

// Advances one tile until it is whole or the budget is spent; true means it can leave the queue. A
// replacement grows in building while the old tile in ready goes on serving readers. A promised
// tile is handed to finish_promised, because readers may have completed its cells out of order.
bool TileStore::build_step(std::int32_t tx, std::int32_t tz, std::int32_t& budget) {
    const TileKey key = tile_key(tx, tz);
    auto rebuilding = building.find(key);
    const bool replacement = rebuilding != building.end();
    Tile* tile = replacement ? rebuilding->second.get() : find_tile(tx, tz, true);
    if (tile->progress >= kTileUnits) return true;
    if (!replacement && !tile->cell_state.empty()) return finish_promised(key, budget);
    while (tile->progress < kTileUnits) {
        if (budget < 1) return false;
        // progress doubles as the number of the next unit: 5 samples cell 5, and 4100 links cell
        // 4. All samples come before the first link, as link_cell requires.
        if (tile->progress < kCellsPerTile) {
            sample_cell(*tile, tx, tz, tile->progress);
        } else {
            link_cell(*tile, tx, tz, tile->progress - kCellsPerTile);
        }
        ++tile->progress;
        --budget;
    }
    if (replacement) {
        // The assignment below destroys the old tile, which the cache may still point to.
        forget_cached();
        ready[key] = std::move(rebuilding->second);
        building.erase(rebuilding);
        // The old tile may have been promised; its key would now name a finished tile.
        promised.erase(std::remove(promised.begin(), promised.end(), key), promised.end());
    }
    ++generation;
    return true;
}

void TileStore::reset(World* new_world) {
    // Promised tiles go to the callback in their present state, perhaps incomplete, before
    // ready.clear destroys them.
    if (tile_callback) {
        for (TileKey key : promised) {
            auto it = ready.find(key);
            if (it != ready.end()) tile_callback(key_tx(key), key_tz(key), *it->second);
        }
    }
    world = new_world;
    ++resets;
    forget_cached();
    ready.clear();
    building.clear();
    rebuilt_at.clear();
    promised.clear();
    build_queue.clear();
    marks.clear();
    last_obstacle_scan = -1e30f;
    // generation is raised and not zeroed, so a value remembered from before the reset no longer
    // matches.
    ++generation;
}

TileStore& tile_store() {
    static TileStore store;
    return store;
}

void nav_restart(TileStore& store, World& world) {
    store.reset(&world);
    collect_moving_objects();
}

void nav_restart() {
    nav_restart(tile_store(), scene_world());
}

void nav_update(TileStore& store, World& world, float now, std::int32_t build_budget,
                std::int32_t search_budget, std::int32_t promised_budget) {
    store.search_budget = search_budget;
    // Compares adapter addresses only. scene_world returns the same object each time, so a new
    // scene behind it does not show here and needs a call to nav_restart.
    if (store.world != &world) nav_restart(store, world);
    while (!store.promised.empty() && promised_budget > 0) {
        const TileKey key = store.promised.front();
        // A key left behind without its tile must not stall the upkeep.
        if (store.finish_promised(key, promised_budget) && !store.promised.empty() &&
            store.promised.front() == key) {
            store.promised.erase(store.promised.begin());
        }
    }
    check_moving_objects(store, now);
    const std::uint32_t changes = inout_change_count();
    if (changes != store.inout_seen) {
        store.inout_seen = changes;
        // Drops both bits together, so no layer in ready keeps an outside result from before the
        // change.
        for (auto& [key, tile] : store.ready) {
            for (Cell& cell : tile->cells) {
                for (Layer& l : cell.layers)
                    l.flags = static_cast<std::uint16_t>(l.flags & ~(kOutsideTested | kOutside));
            }
        }
        ++store.generation;
    }
    expire_marks(store, now);
    scan_obstacles(store, now);
    while (!store.build_queue.empty() && build_budget >= 1) {
        const auto [tx, tz] = store.build_queue.front();
        // A false result means the budget is used up, which ends the loop with the tile still at
        // the head; progress keeps its place for the next frame.
        if (store.build_step(tx, tz, build_budget)) store.build_queue.erase(store.build_queue.begin());
    }
}

void nav_update(float now, std::int32_t build_budget, std::int32_t search_budget,
                std::int32_t promised_budget) {
    nav_update(tile_store(), scene_world(), now, build_budget, search_budget, promised_budget);
}

}  // namespace korv3::ai::nav
