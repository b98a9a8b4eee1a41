// Keeping the tiles true while the world changes: standing vehicles are
// stamped as short-lived obstacles, a stuck vehicle stamps the cells ahead of
// it, and watched scene objects that move get the tiles under their old and
// new places rebuilt while the old tiles serve.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korv3/ai/nav_tiles.h"

namespace korv3::ai::nav {

namespace {

// Longer than the one second between obstacle scans, so a vehicle that stays put is marked again
// before its old marks run out, provided scans come on time.
constexpr float kObstacleLife = 1.5f;
constexpr float kNearRadius = 26.0f;
constexpr float kRebuildInterval = 10.0f;

// Starts far in the past, so the first check passes its interval test whatever the clock says.
float& last_moving_check() {
    static float t = -1e30f;
    return t;
}

// The tests are negated so that not-a-number fails them as well. The limits keep the cell and tile
// loops of the callers to a bounded range.
bool absurd(float min_x, float min_z, float max_x, float max_z, float extent_limit) {
    for (float v : {min_x, min_z, max_x, max_z}) {
        if (!(std::fabs(v) < 1000000.0f)) return true;
    }
    return !(max_x - min_x < extent_limit) || !(max_z - min_z < extent_limit);
}

// Sets the bits on the layer nearest to y and records a mark so that they can be taken off again.
// A cell without such a layer, or in a tile that is not ready, is left alone and gets no mark.
// Stamping a cell twice leaves two marks, which expire_marks allows for.
void stamp(TileStore& store, std::int32_t cx, std::int32_t cz, float y, float expires, std::uint16_t bits) {
    const std::int32_t layer = store.nearest_layer(cx, cz, y);
    if (layer < 0) return;
    if (store.ready.find(tile_key(tile_of(cx), tile_of(cz))) == store.ready.end()) return;
    Layer* l = store.layer_at(cx, cz, layer);
    if (l == nullptr) return;
    l->flags = static_cast<std::uint16_t>(l->flags | bits);
    store.marks.push_back({cx, cz, layer, expires, bits});
}

// The layer a mark points at, without building anything.
Layer* marked_layer(TileStore& store, const Mark& m) {
    // Looks the tile up on each call instead of keeping a pointer in the mark, since the tile may
    // have been replaced or dropped since the stamp.
    auto it = store.ready.find(tile_key(tile_of(m.cx), tile_of(m.cz)));
    if (it == store.ready.end()) return nullptr;
    return &it->second->cells[static_cast<std::size_t>(cell_index(m.cx, m.cz))].layers[m.layer];
}

}  // namespace

std::vector<MovingObject>& moving_objects() {
    static std::vector<MovingObject> list;
    return list;
}

// The way in for callers that choose their own expiry and bits; the conditions of stamp apply, so
// the mark may silently not be made.
void mark_cell(TileStore& store, std::int32_t cx, std::int32_t cz, float height, float expires,
               std::uint16_t bits) {
    stamp(store, cx, cz, height, expires, bits);
}

void mark_obstacle(TileStore& store, const Obstacle& o, float now) {
    // Differs from the old game: a box with a not-a-number coordinate is
    // refused like an absurd one instead of walking an undefined range.
    if (absurd(o.min_x, o.min_z, o.max_x, o.max_z, 1000.0f)) return;
    const float expires = now + kObstacleLife;
    for (std::int32_t cz = cell_of(o.min_z); cz <= cell_of(o.max_z); ++cz) {
        for (std::int32_t cx = cell_of(o.min_x); cx <= cell_of(o.max_x); ++cx) {
            stamp(store, cx, cz, o.y, expires, kObstacle);
        }
    }
    const float mx = (o.min_x + o.max_x) * 0.5f;
    const float mz = (o.min_z + o.max_z) * 0.5f;
    // Walks the square around the box's middle, and the distance test cuts it to a disc. A cell
    // belongs when its centre is within the radius, so cells of the box itself usually carry both
    // flags.
    for (std::int32_t cz = cell_of(mz - kNearRadius); cz <= cell_of(mz + kNearRadius); ++cz) {
        for (std::int32_t cx = cell_of(mx - kNearRadius); cx <= cell_of(mx + kNearRadius); ++cx) {
            const float dx = cell_centre(cx) - mx;
            const float dz = cell_centre(cz) - mz;
            if (dx * dx + dz * dz > kNearRadius * kNearRadius) continue;
            stamp(store, cx, cz, o.y, expires, kNearObstacle);
        }
    }
}

// Works in two passes, because clearing a mark's bits also clears those of another mark on the
// same cell. If one mark ends at 5.0 and another at 6.0, a call at 5.2 clears the flag for the
// first and sets it again for the second. The second pass also puts live marks onto a tile that
// was swapped in since.
void expire_marks(TileStore& store, float now) {
    std::vector<Mark> kept;
    kept.reserve(store.marks.size());
    for (const Mark& m : store.marks) {
        if (m.expires <= now) {
            if (Layer* l = marked_layer(store, m)) l->flags = static_cast<std::uint16_t>(l->flags & ~m.bits);
        } else {
            kept.push_back(m);
        }
    }
    store.marks.swap(kept);
    // A cell under two marks keeps its flag while one of them lasts.
    for (const Mark& m : store.marks) {
        if (Layer* l = marked_layer(store, m)) l->flags = static_cast<std::uint16_t>(l->flags | m.bits);
    }
}

void virirod_area(TileStore& store, float min_x, float min_z, float max_x, float max_z, float now) {
    if (absurd(min_x, min_z, max_x, max_z, 100000.0f)) return;
    // The box is widened by 4 on each side, so a tile that the object only comes close to is
    // included too.
    const std::int32_t tx0 = tile_of(cell_of(min_x - 4.0f));
    const std::int32_t tx1 = tile_of(cell_of(max_x + 4.0f));
    const std::int32_t tz0 = tile_of(cell_of(min_z - 4.0f));
    const std::int32_t tz1 = tile_of(cell_of(max_z + 4.0f));
    for (std::int32_t tz = tz0; tz <= tz1; ++tz) {
        for (std::int32_t tx = tx0; tx <= tx1; ++tx) {
            const TileKey key = tile_key(tx, tz);
            // Only a tile already in use needs rebuilding, and one with a rebuild under way is not
            // started again.
            if (store.ready.find(key) == store.ready.end()) continue;
            if (store.building.find(key) != store.building.end()) continue;
            auto at = store.rebuilt_at.find(key);
            // Limits each tile to one rebuild per interval: after a start at 100 s, a request at
            // 104 s is passed over and one at 110 s goes ahead.
            if (at != store.rebuilt_at.end() && now - at->second < kRebuildInterval) continue;
            store.rebuilt_at[key] = now;
            // The new tile is a separate object; the one in ready is not touched and goes on
            // answering.
            store.building[key] = std::make_unique<Tile>();
            const auto entry = std::make_pair(tx, tz);
            // The tile may already be waiting in the queue, and a second entry would name the same
            // work twice.
            if (std::find(store.build_queue.begin(), store.build_queue.end(), entry) ==
                store.build_queue.end()) {
                store.build_queue.push_back(entry);
            }
        }
    }
}

void scan_obstacles(TileStore& store, float now) {
    if (store.world == nullptr || now - store.last_obstacle_scan < 1.0f) return;
    store.last_obstacle_scan = now;
    std::vector<Obstacle> found;
    store.world->obstacles(found);
    for (const Obstacle& o : found) mark_obstacle(store, o, now);
}

// Empties the list even when the scene offers no candidates, so no object of an earlier collection
// stays watched. Resetting the clock lets the next check run at once.
void collect_moving_objects() {
    std::vector<MovingObject>& list = moving_objects();
    list.clear();
    if (scene_seams().moving_candidates != nullptr) scene_seams().moving_candidates(list);
    last_moving_check() = -1e30f;
}

void check_moving_objects(TileStore& store, float now) {
    float& last = last_moving_check();
    // Runs at most once a second, except when the clock has gone backwards; without that case a
    // restarted clock would hold the check off until it caught up.
    if (!(now < last || now - last >= 1.0f)) return;
    last = now;
    std::vector<MovingObject>& list = moving_objects();
    const SceneSeams& seams = scene_seams();
    for (std::size_t i = 0; i < list.size();) {
        MovingObject& m = list[i];
        MovingObject current;
        bool bounds_valid = false;
        // An object also stops qualifying when its class data is no longer the one recorded, and
        // is then treated like one that is gone.
        const bool qualifies = seams.moving_state != nullptr &&
                               seams.moving_state(m.node, current, bounds_valid) &&
                               current.class_data == m.class_data;
        if (!qualifies) {
            virirod_area(store, m.min_x, m.min_z, m.max_x, m.max_z, now);
            // The last entry fills the gap, so i must not advance: the entry moved in has not been
            // looked at yet. The old bounds are used just before, as this overwrites them.
            m = list.back();
            list.pop_back();
            continue;
        }
        if (current.flags != m.flags ||
            std::memcmp(current.placement, m.placement, sizeof m.placement) != 0) {
            m.flags = current.flags;
            std::memcpy(m.placement, current.placement, sizeof m.placement);
            // The old place must be handled before the bounds are overwritten below. Tiles under
            // both places are started once, since the second call finds them already building.
            virirod_area(store, m.min_x, m.min_z, m.max_x, m.max_z, now);
            // Without valid bounds the old ones are kept, so a later move or removal still has an
            // area to rebuild.
            if (bounds_valid) {
                m.min_x = current.min_x;
                m.min_z = current.min_z;
                m.max_x = current.max_x;
                m.max_z = current.max_z;
                virirod_area(store, m.min_x, m.min_z, m.max_x, m.max_z, now);
            }
        }
        ++i;
    }
}

}  // namespace korv3::ai::nav
