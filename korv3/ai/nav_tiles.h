#pragma once
// The AI's picture of where a mech can stand and walk. The world is cut into
// tiles of 64 x 64 cells of 4 x 4 units; each cell holds up to three walkable
// surfaces stacked above one another (layers), highest first. Tiles are built
// on demand through a World: every cell is sampled (units 0-4095), then
// linked to its +x and +z neighbours (units 4096-8191), spread over frames by
// work budgets. A promised tile is readable at once: a reader completes the
// cell it touches. The same store carries short-lived obstacle marks and
// replacement tiles for places where scene objects moved. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korv3/ai/nav_world.h"

namespace korv3::ai::nav {

inline constexpr std::int32_t kTileCells = 64;
inline constexpr std::int32_t kCellsPerTile = kTileCells * kTileCells;
inline constexpr std::int32_t kTileUnits = 2 * kCellsPerTile;
inline constexpr float kCellSize = 4.0f;
inline constexpr std::int32_t kLayers = 3;

// Layer flags.
inline constexpr std::uint16_t kEmpty = 0x0001;
inline constexpr std::uint16_t kBlockedX = 0x0002;
inline constexpr std::uint16_t kBlockedZ = 0x0004;
inline constexpr std::uint16_t kObstacle = 0x0008;
inline constexpr std::uint16_t kNoHeadroom = 0x0010;
inline constexpr std::uint16_t kNearObstacle = 0x0020;
inline constexpr std::uint16_t kOutsideTested = 0x0040;
inline constexpr std::uint16_t kOutside = 0x0080;
inline constexpr std::uint16_t kRiseTested = 0x0100;
inline constexpr std::uint16_t kNearRise = 0x0200;

// The per-frame budgets of the navigation upkeep.
inline constexpr std::int32_t kBuildBudget = 768;
inline constexpr std::int32_t kSearchBudget = 3000;
inline constexpr std::int32_t kPromisedBudget = 256;

struct Layer {
    float height = 0;
    float depth = 0;
    std::uint16_t flags = kEmpty;
    std::int8_t link_x = -1;
    std::int8_t link_z = -1;
};

struct Cell {
    Layer layers[kLayers];
};

struct Tile {
    std::vector<Cell> cells = std::vector<Cell>(kCellsPerTile);
    std::int32_t progress = 0;
    // Promised tiles only: per cell, bit 0 sampled, bit 1 linked.
    std::vector<std::uint8_t> cell_state;
    std::int32_t cursor = 0;
};

// A temporary flag on one layer.
struct Mark {
    std::int32_t cx = 0;
    std::int32_t cz = 0;
    std::int32_t layer = 0;
    float expires = 0;
    std::uint16_t bits = 0;
};

using TileKey = std::uint64_t;

// tx in the high half, tz as an unsigned value in the low half.
constexpr TileKey tile_key(std::int32_t tx, std::int32_t tz) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(tx)) << 32) |
           static_cast<std::uint32_t>(tz);
}
constexpr std::int32_t key_tx(TileKey key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
}
constexpr std::int32_t key_tz(TileKey key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
}

// 64-bit FNV-1a over the key's eight bytes, lowest first.
struct TileKeyHash {
    std::size_t operator()(TileKey key) const noexcept;
};
std::uint64_t fnv1a_key(TileKey key);

// True floor division, also for negative values.
constexpr std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    const std::int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int32_t cell_of(float coordinate);
float cell_centre(std::int32_t c);
constexpr std::int32_t tile_of(std::int32_t c) {
    return floor_div(c, kTileCells);
}
constexpr std::int32_t cell_index(std::int32_t cx, std::int32_t cz) {
    return (cz - kTileCells * tile_of(cz)) * kTileCells + (cx - kTileCells * tile_of(cx));
}

using TileCallback = std::function<void(std::int32_t tx, std::int32_t tz, const Tile& tile)>;
using TileTable = std::unordered_map<TileKey, std::unique_ptr<Tile>, TileKeyHash>;

class TileStore {
public:
    TileStore() = default;
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    // The ready tile; when absent and `create` is set, a fresh one entered in ready.
    Tile* find_tile(std::int32_t tx, std::int32_t tz, bool create);
    // Null when the cell's tile is not ready, or is incomplete and not
    // promised; completes the cell first on a promised tile. A search asks
    // hundreds of times an expansion, nearly always of the tile it asked
    // last and a complete one: that answer is made here, the rest out of line.
    Layer* layer_at(std::int32_t cx, std::int32_t cz, std::int32_t layer) {
        if (layer < 0 || layer >= kLayers) return nullptr;
        if (Cell* cell = cached_complete_cell(cx, cz)) return &cell->layers[layer];
        return layer_at_slow(cx, cz, layer);
    }
    // The cell when its tile is the one asked last and complete (every cell
    // of a complete tile is whole, so its neighbours in the tile may be read
    // straight from it), else null.
    const Cell* complete_cell_at(std::int32_t cx, std::int32_t cz) const {
        return cached_complete_cell(cx, cz);
    }
    Cell* complete_cell_at(std::int32_t cx, std::int32_t cz) { return cached_complete_cell(cx, cz); }
    // The cell when its tile is ready and complete, else null; completes
    // nothing (the tile becomes the one asked last).
    Cell* complete_cell(std::int32_t cx, std::int32_t cz) {
        if (Cell* cell = cached_complete_cell(cx, cz)) return cell;
        Tile* tile = ready_tile(tile_key(tile_of(cx), tile_of(cz)));
        if (tile == nullptr || tile->progress < kTileUnits) return nullptr;
        return &tile->cells[static_cast<std::size_t>(cell_index(cx, cz))];
    }
    // The non-empty layer whose height is nearest y (the earlier on a tie), -1 none.
    std::int32_t nearest_layer(std::int32_t cx, std::int32_t cz, float y);
    void promise_tile(std::int32_t tx, std::int32_t tz);
    // Queues every tile overlapping the cell rectangle that is neither complete nor promised.
    void request_area(std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1);
    bool build_step(std::int32_t tx, std::int32_t tz, std::int32_t& budget);
    bool finish_promised(TileKey key, std::int32_t& budget);
    void reset(World* world);
    // True when the tile is in ready and complete or promised.
    bool tile_available(std::int32_t tx, std::int32_t tz) const;

    TileCallback tile_callback;
    std::int32_t generation = 0;
    std::int32_t resets = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> build_queue;
    float last_obstacle_scan = -1e30f;
    std::int32_t search_budget = 0;
    World* world = nullptr;
    // Changed only through the store (reset, builds): readers cache a tile.
    TileTable ready;
    TileTable building;
    std::unordered_map<TileKey, float, TileKeyHash> rebuilt_at;
    std::vector<Mark> marks;
    std::vector<TileKey> promised;
    // The inside/outside nets' change count seen by the last upkeep.
    std::uint32_t inout_seen = 0;

private:
    // The ready tile of a key, through a one-entry cache: searches read the
    // same tile many times in a row.
    Tile* ready_tile(TileKey key);
    void forget_cached() { cached_tile_ = nullptr; }
    Cell* cached_complete_cell(std::int32_t cx, std::int32_t cz) const {
        Tile* last = cached_tile_;
        if (last == nullptr || cached_key_ != tile_key(tile_of(cx), tile_of(cz)) ||
            last->progress < kTileUnits)
            return nullptr;
        return &last->cells[static_cast<std::size_t>(cell_index(cx, cz))];
    }
    Layer* layer_at_slow(std::int32_t cx, std::int32_t cz, std::int32_t layer);

    TileKey cached_key_ = 0;
    Tile* cached_tile_ = nullptr;

    void sample_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index);
    void link_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index);
    void complete_cell(Tile& tile, std::int32_t tx, std::int32_t tz, std::int32_t index);
    void finish_promise(Tile& tile, TileKey key);
    void enqueue(std::int32_t tx, std::int32_t tz);
};

// The process-wide store, made on first use.
TileStore& tile_store();

// Resets the store with `world` (the scene's by default) and collects the
// moving objects.
void nav_restart(TileStore& store, World& world);
void nav_restart();
// The per-frame upkeep. `world` is the adapter the store must use; the
// process-wide form uses the scene's.
void nav_update(TileStore& store, World& world, float now, std::int32_t build_budget,
                std::int32_t search_budget, std::int32_t promised_budget);
void nav_update(float now, std::int32_t build_budget, std::int32_t search_budget,
                std::int32_t promised_budget);

// ---- Obstacle marks and moving objects.
void mark_cell(TileStore& store, std::int32_t cx, std::int32_t cz, float height, float expires,
               std::uint16_t bits);
void mark_obstacle(TileStore& store, const Obstacle& obstacle, float now);
void expire_marks(TileStore& store, float now);
void virirod_area(TileStore& store, float min_x, float min_z, float max_x, float max_z, float now);
void scan_obstacles(TileStore& store, float now);
void collect_moving_objects();
void check_moving_objects(TileStore& store, float now);

std::vector<MovingObject>& moving_objects();

}  // namespace korv3::ai::nav
