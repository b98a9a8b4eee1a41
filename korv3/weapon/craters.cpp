// Marks left in the ground by "CRATER" and "QUICKSAND" weapons.

#include "korv3/weapon/craters.h"

#include <cstring>

#include "draxel/qdeclient/declient.h"
#include "draxel/qutil/game_rand.h"

namespace korv3 {

namespace {

bool can_modify(const HitRecord* hit) {
    auto& p = projectile_callbacks();
    return hit != nullptr && p.node_flags != nullptr && (p.node_flags(hit->node) & kNodeCanModify) != 0;
}

float draw() {
    return static_cast<float>(game_rand()) / 32767.0f;
}

// The hit's point and surface, the shot's owner, and the weapon's shape: each
// value with a span takes a fresh draw, in the order points, radius, depth.
void shape(qdec::MarkRecord* r, const WeaponDefinition* def, const HitRecord* hit, const Shot* shot) {
    std::memcpy(r->centre, hit->point, sizeof r->centre);
    r->owner = shot != nullptr ? shot->owner : nullptr;
    if (def == nullptr) return;
    const CraterBlock& base = def->crater.base;
    const CraterBlock& span = def->crater.span;
    if (span.points != 0)
        r->points = base.points + static_cast<std::int32_t>(static_cast<float>(span.points) * draw());
    if (span.radius > 0) r->radius = base.radius + span.radius * draw();
    if (span.depth > 0) r->depth = base.depth + span.depth * draw();
}

}  // namespace

bool make_crater(WeaponDefinition* def, HitRecord* hit, std::int32_t, Shot* shot) {
    auto& p = projectile_callbacks();
    if (!can_modify(hit) || p.crater_begin == nullptr || p.crater_build == nullptr) return false;
    qdec::MarkRecord r;
    p.crater_begin(&r);
    r.material = hit->material;
    shape(&r, def, hit, shot);
    return p.crater_build(&r) == 0;
}

void make_quicksand(WeaponDefinition* def, HitRecord* hit, std::int32_t kind, Shot* shot) {
    auto& p = projectile_callbacks();
    if (kind != 0 || !can_modify(hit) || p.quicksand_begin == nullptr || p.quicksand_build == nullptr) return;
    qdec::MarkRecord r;
    p.quicksand_begin(&r);
    shape(&r, def, hit, shot);
    p.quicksand_build(&r, nullptr);
}

}  // namespace korv3
