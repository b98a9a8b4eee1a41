// The order pass over the sensor entity list and the squad.

#include <cstring>
#include <iterator>

#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"

namespace korv3::ai {

namespace {

constexpr std::uint32_t kSideBit31 = 0x80000000u;
constexpr std::size_t kInsertionLimit = 16;
// The text ids of the three squad names, in squad rank order.
constexpr std::int32_t kSquadNameIds[] = {3604, 3605, 3585};

// Indices into sensor_entities(), end exclusive, as the last sensors_order() left them. They are
// not adjusted when the list changes, so they fit only the order of that pass.
std::uint32_t g_squad_first = 0;
std::uint32_t g_squad_end = 0;

std::uint32_t query(SensorHooks* h, EntityHandle handle, std::uint32_t offset) {
    return h->vehicle_query(handle, offset, QueryArgs{});
}

EntityHandle vehicle_of(SensorHooks* h, EntityHandle handle) {
    return handle != 0 ? query(h, handle, kQueryVehicleOf) : 0;
}

// The side is read from the entity that kQuerySideEntity answers, not from the given one. The
// player must have a target block, as its friends mask is read directly.
bool friend_of_player(SensorHooks* h, EntityHandle player, EntityHandle entity) {
    const std::uint32_t side = h->side_of(query(h, entity, kQuerySideEntity));
    return (ai_target_of(player)->friends & side) != 0;
}

// Bit 0x02 of the brain flags takes precedence. Without it bit 0x01 alone decides, so 0x01 gives
// true; with it, as in 0x03, bit 0x01 is ignored and the vehicle's mech must be a friend other
// than the player.
bool squad_flag(SensorHooks* h, EntityHandle vehicle, EntityHandle player) {
    const EntityHandle mobile = query(h, vehicle, kQueryMobileOf);
    const EntityHandle brain = mobile != 0 ? brain_of(mobile) : 0;
    if (brain == 0) return false;
    const std::uint8_t flags = h->brain_flags(brain);
    if ((flags & 0x02) == 0) return (flags & 0x01) != 0;
    const EntityHandle mech = query(h, vehicle, kQueryMechOf);
    return mech != 0 && mech != player && friend_of_player(h, player, mech);
}

// Ranks 0 to 2 follow kSquadNameIds; a null or unmatched name gets 3 and so sorts behind the named
// squads.
int squad_rank(SensorHooks* h, const char* name) {
    if (name == nullptr) return 3;
    for (int i = 0; i < 3; ++i) {
        const char* text = h->game_text(kSquadNameIds[i]);
        if (text != nullptr && std::strcmp(text, name) == 0) return i;
    }
    return 3;
}

// The order is not a strict weak ordering (friends are ranked by vehicle,
// others by handle), so no library sort may be given it: these two loops stay
// within the range whatever the comparator answers.
template <class Less>
void insertion_sort(std::vector<EntityHandle>& v, std::size_t lo, std::size_t hi, Less& less) {
    for (std::size_t i = lo + 1; i < hi; ++i) {
        const EntityHandle x = v[i];
        std::size_t j = i;
        while (j > lo && less(x, v[j - 1])) {
            v[j] = v[j - 1];
            --j;
        }
        v[j] = x;
    }
}

// Sorts only roughly: ranges of 16 entries or fewer are left as they are, and the insertion sort
// over the whole list afterwards finishes the work.
template <class Less>
void quick_pass(std::vector<EntityHandle>& v, std::size_t lo, std::size_t hi, Less& less) {
    while (hi - lo > kInsertionLimit) {
        const EntityHandle pivot = v[lo + (hi - lo) / 2];
        std::size_t i = lo;
        std::size_t j = hi - 1;
        while (true) {
            while (i < hi - 1 && less(v[i], pivot)) ++i;
            while (j > lo && less(pivot, v[j])) --j;
            if (i >= j) break;
            std::swap(v[i], v[j]);
            ++i;
            --j;
        }
        // Both parts are smaller than the range: [lo, j + 1) and [j + 1, hi)
        // with lo <= j < hi - 1 (j stops at lo at the latest; i > lo when j is
        // pulled back to lo after a swap).
        std::size_t split = j + 1;
        if (split <= lo) split = lo + 1;
        if (split >= hi) split = hi - 1;
        // Recursing into the smaller part and looping on the larger keeps the depth logarithmic: a
        // range of 100 split at 30 recurses on 30 entries and goes on with 70.
        if (split - lo < hi - split) {
            quick_pass(v, lo, split, less);
            lo = split;
        } else {
            quick_pass(v, split, hi, less);
            hi = split;
        }
    }
}

}  // namespace

EntityHandle brain_of(EntityHandle mech) {
    SensorHooks* h = sensor_hooks();
    const EntityHandle controls = query(h, mech, kQueryControlsOf);
    if (controls == 0) return 0;
    return query(h, controls, kQueryBrainOfControls);
}

// Puts the player P first and the reserved entity R last. Between them come friends with the squad
// flag, other friends, other vehicles, zero handles, and last the handles that have no vehicle.
bool sensor_order_before(EntityHandle X, EntityHandle Y, EntityHandle P, EntityHandle R) {
    SensorHooks* h = sensor_hooks();
    if (X == Y || X == R) return false;
    if (Y == R) return true;
    if (X == P) return true;
    if (Y == P) return false;
    const EntityHandle x = vehicle_of(h, X);
    const EntityHandle y = vehicle_of(h, Y);
    // A zero handle has no vehicle either, but goes ahead of non-zero handles without one; hence X
    // = 0 comes first only when y is 0.
    if (X == 0) return y == 0;
    if (Y == 0) return x != 0;
    if (x == 0) return y == 0 && X < Y;
    if (y == 0) return true;
    const bool x_friend = friend_of_player(h, P, x);
    const bool y_friend = friend_of_player(h, P, y);
    if (!x_friend) return !y_friend && X < Y;
    if (!y_friend) return true;
    const bool x_squad = (ai_target_of(x)->flags & kSquadFlag) != 0;
    const bool y_squad = (ai_target_of(y)->flags & kSquadFlag) != 0;
    if (x_squad != y_squad) return x_squad;
    // Friends outside the squad compare by vehicle, while the other ties here are settled by
    // handle.
    if (!x_squad) return x < y;
    const EntityHandle xm = query(h, x, kQueryMechOf);
    const EntityHandle ym = query(h, y, kQueryMechOf);
    if (xm == 0) return ym == 0 && X < Y;
    if (ym == 0) return true;
    const EntityHandle bx = brain_of(xm);
    const EntityHandle by = brain_of(ym);
    // Within the squad, mechs without a brain come before those with one, and by handle among
    // themselves.
    if (bx == 0) return X < Y || by != 0;
    if (by == 0) return false;
    const int rx = squad_rank(h, h->brain_name(bx));
    const int ry = squad_rank(h, h->brain_name(by));
    if (rx != ry) return rx < ry;
    return X < Y;
}

void sensors_order() {
    SensorHooks* h = sensor_hooks();
    std::vector<EntityHandle>& list = sensor_entities();
    const EntityHandle P = h->player_vehicle();
    // The flags must be renewed before sorting, because sensor_order_before() reads them from the
    // target blocks.
    for (const EntityHandle handle : list) {
        if (handle == 0) continue;
        const EntityHandle vehicle = vehicle_of(h, handle);
        if (vehicle == 0) continue;
        AiTarget* b = ai_target_of(vehicle);
        if (squad_flag(h, vehicle, P)) {
            b->flags |= kSquadFlag;
        } else {
            b->flags &= static_cast<std::uint8_t>(~kSquadFlag);
        }
    }
    const std::size_t n = list.size();
    if (n > 1) {
        const EntityHandle R = h->reserved_entity();
        auto less = [P, R](EntityHandle a, EntityHandle b) { return sensor_order_before(a, b, P, R); };
        if (n > kInsertionLimit) quick_pass(list, 0, n, less);
        insertion_sort(list, 0, n, less);
        // Index 0 is passed over as the player's place. The range then runs to the first entry
        // without a vehicle, without a mech or not friendly, so with friendly mechs at 1 and 2
        // only, the end is 3. The squad flag is not asked for here.
        g_squad_first = 1;
        std::size_t end = 1;
        while (end < n) {
            const EntityHandle handle = list[end];
            const EntityHandle vehicle = vehicle_of(h, handle);
            if (vehicle == 0) break;
            const EntityHandle mech = query(h, vehicle, kQueryMechOf);
            if (mech == 0 || !friend_of_player(h, P, mech)) break;
            ++end;
        }
        g_squad_end = static_cast<std::uint32_t>(end);
    } else {
        // With no entry or just one, both bounds equal the size and the range is empty.
        g_squad_first = g_squad_end = static_cast<std::uint32_t>(n);
    }
    h->raise_contacts_event();
}

// Works on the range from the last sensors_order(), so that pass must have run for the squad to be
// reached. The player's own block changes even when the range is empty.
void squad_turn_on_player() {
    SensorHooks* h = sensor_hooks();
    AiTarget* player = ai_target_of(h->player_vehicle());
    const std::uint32_t side = player->side;
    player->hostiles &= ~kSideBit31;
    const std::vector<EntityHandle>& list = sensor_entities();
    // The size test keeps the index valid if the list has become shorter since it was ordered.
    for (std::size_t i = g_squad_first; i < g_squad_end && i < list.size(); ++i) {
        const EntityHandle vehicle = vehicle_of(h, list[i]);
        if (vehicle == 0) continue;
        AiTarget* b = ai_target_of(vehicle);
        // Swaps the player's side for bit 31 among the friends, and the reverse among the
        // hostiles. With side 0x2, friends 0x6 become 0x80000004 and hostiles 0 become 0x2; other
        // sides' bits stay.
        b->friends = (b->friends | kSideBit31) & ~side;
        b->hostiles = (b->hostiles | side) & ~kSideBit31;
    }
}

std::uint32_t squad_first() {
    return g_squad_first;
}

std::uint32_t squad_end() {
    return g_squad_end;
}

}  // namespace korv3::ai
