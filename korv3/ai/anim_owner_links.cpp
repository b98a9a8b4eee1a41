/*
 * Links animated entities to the entities that own them and passes on the event codes their
 * animations raise. Links come from anim_owner_link, for one named owner, or from anim_owner_scan,
 * which derives them from event codes; both look the entity up with find_record, change the
 * record, then hand it to store. anim_owner_event later reads the record to choose who hears a
 * code. The callback data is a pointer into the shared std::list, whose elements keep their
 * addresses as others are added.
 */
#include "korv3/ai/anim_owner_links.h"

#include <vector>

#include "korv3/ai/anim_owner_hooks.h"

namespace korv3 {
namespace {

// The callback states the hooks answer for an entity.
constexpr std::int32_t kNoCallback = 0;
constexpr std::int32_t kOwnCallback = 1;

bool in_list(const AnimOwnerLink* record) {
    // Compares addresses only and never reads through `record`, so a pointer that is null or not
    // from this list can be tested here.
    for (const AnimOwnerLink& r : anim_owner_links())
        if (&r == record) return true;
    return false;
}

// An entity's record as linking finds it: the list's own record, a fresh one,
// or none for an entity another callback owns.
struct Found {
    bool usable = false;
    AnimOwnerLink* listed = nullptr;
    AnimOwnerLink fresh;
    AnimOwnerLink& record() { return listed != nullptr ? *listed : fresh; }
};

Found find_record(ai::AnimOwnerHooks& h, std::uint32_t entity) {
    Found found;
    const std::int32_t kind = h.callback_kind(entity);
    // Another kind means a different callback holds the entity: usable stays false and both
    // callers leave the entity alone.
    if (kind != kNoCallback && kind != kOwnCallback) return found;
    found.usable = true;
    if (kind == kOwnCallback) {
        auto* data = static_cast<AnimOwnerLink*>(h.callback_data(entity));
        // Data that is not in the list leaves `listed` null, so the entity gets a fresh record.
        if (in_list(data)) found.listed = data;
    }
    return found;
}

// Stores a fresh record in the list and gives the entity the callback with it.
void store(ai::AnimOwnerHooks& h, std::uint32_t entity, Found& found) {
    AnimOwnerLink* record = found.listed;
    // The list takes a copy of `fresh`, so owner and secondary must be set before store is called;
    // a listed record has already been changed in place.
    if (record == nullptr) record = &anim_owner_links().emplace_back(found.fresh);
    h.take_callback(entity, record);
}

bool owner_fits(std::int32_t current, std::int32_t owner) {
    // A record owned by 5 accepts 5 again but refuses 7 until its owner is cleared to 0.
    return current == 0 || current == owner;
}

}  // namespace

std::list<AnimOwnerLink>& anim_owner_links() {
    static std::list<AnimOwnerLink> list;
    return list;
}

void anim_owner_links_clear_owners() {
    for (AnimOwnerLink& r : anim_owner_links()) r.owner = 0;
}

void anim_owner_links_free() {
    anim_owner_links().clear();
}

bool anim_owner_link(std::uint32_t owner, std::uint32_t entity) {
    if (entity == 0) return false;
    ai::AnimOwnerHooks& h = *ai::anim_owner_hooks();
    Found found = find_record(h, entity);
    if (!found.usable) return false;
    AnimOwnerLink& record = found.record();
    const auto own = static_cast<std::int32_t>(owner);
    if (!owner_fits(record.owner, own)) return false;
    record.owner = own;
    store(h, entity, found);
    return true;
}

void anim_owner_unlink(std::uint32_t owner) {
    const auto own = static_cast<std::int32_t>(owner);
    for (AnimOwnerLink& r : anim_owner_links())
        if (r.owner == own) r.owner = 0;
}

void anim_owner_scan() {
    ai::AnimOwnerHooks& h = *ai::anim_owner_hooks();
    std::vector<std::uint32_t> codes;
    for (std::uint32_t entity = h.animation_node_handle(0); entity != 0;
         entity = h.animation_node_handle(entity)) {
        codes.clear();
        h.visit_animation(entity, &codes);
        Found found = find_record(h, entity);
        if (!found.usable) continue;
        AnimOwnerLink& record = found.record();
        bool wanted = false;
        for (const std::uint32_t value : codes) {
            const auto code = static_cast<std::int32_t>(value);
            if (code > 60) continue;
            if (code >= 42 && code <= 49) {
                // Each pair of codes goes one part deeper: 42 and 43 take 0 steps, 44 and 45 take
                // 1, 48 and 49 take 3. If the chain ends early, `taken` falls short and the code
                // is skipped.
                const std::int32_t steps = (code - 42) / 2;
                std::uint32_t object = h.object_node_handle(entity);
                std::int32_t taken = 0;
                for (; taken < steps && object != 0; ++taken) {
                    const std::uint32_t next = h.first_part_handle(object);
                    if (next == 0) break;
                    object = next;
                }
                if (taken != steps) continue;
                const auto secondary = static_cast<std::int32_t>(h.node_owner_handle(object));
                if (!owner_fits(record.secondary, secondary)) continue;
                record.secondary = secondary;
                wanted = true;
            } else if (code >= 57 && code <= 60) {
                // These codes signal the entity itself, so it needs the callback even when it has
                // no owner.
                wanted = true;
            } else if (code == 0 || code == 56) {
                const auto owner =
                    static_cast<std::int32_t>(h.node_owner_handle(h.object_node_handle(entity)));
                if (!owner_fits(record.owner, owner)) continue;
                record.owner = owner;
                wanted = true;
            }
        }
        // Without a wanted code a fresh record is dropped with `found` and the list does not grow.
        if (wanted) store(h, entity, found);
    }
}

void anim_owner_event(std::uint32_t entity, AnimOwnerLink* record, std::int32_t code) {
    if (record == nullptr) return;
    ai::AnimOwnerHooks& h = *ai::anim_owner_hooks();
    if (record->owner != 0) h.entity_event(static_cast<std::uint32_t>(record->owner), entity, code);
    if (code >= 42 && code <= 49 && record->secondary != 0)
        h.set_valve(static_cast<std::uint32_t>(record->secondary), code & 1);
    if (code >= 57 && code <= 60) h.object_signal(entity, code);
    if (code == 17) {
        const std::uint32_t player = h.player_vehicle_handle();
        const std::uint32_t via = player != 0 ? h.node_by_name("viaNode") : 0;
        if (via == 0) return;
        const float* at = h.node_position(player);
        float point[3] = {0.0f, 0.0f, 0.0f};
        if (at != nullptr) point[0] = at[0], point[1] = at[1], point[2] = at[2];
        float dx = 0.0f, dy = 0.0f, dz = 0.0f;
        (void)h.node_translation(via, &dx, &dy, &dz);
        float rx = 0.0f, heading = 0.0f, rz = 0.0f;
        (void)h.node_rotation(via, &rx, &heading, &rz);
        // The vehicle moves relative to where it is: from (100, 0, 50), a node translation of (5,
        // 0, -10) places it at (105, 0, 40), with the node's second rotation value as its heading.
        const float to[3] = {point[0] + dx, point[1] + dy, point[2] + dz};
        h.place(player, to, heading);
    }
}

}  // namespace korv3
