/*
 * Rebuilds, once per mission step, what each entity senses. sensors_update turns live vehicles and
 * active targets into entries that remember last step's target and tracked vehicles by handle,
 * empties the old contact lists, tests the entries in pairs, merges lists over links, then sorts
 * each vehicle's list and re-points its target. Contact records pass between the AiTarget blocks
 * and a pool of spares, so a raw Contact pointer is good only until its record is freed. The
 * forget functions take a departed handle out of the same blocks.
 */
#include "korv3/ai/sensors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/targets.h"

namespace korv3::ai {

namespace {

// Squared so that it compares with dist_sq without a square root: a contact is near below 8 units,
// and one at exactly 8 is not.
constexpr float kNearDistanceSq = 64.0f;

// sensors_update and forget_entity walk a copy of this list, so a hook that changes it during the
// walk cannot invalidate their loops.
std::vector<EntityHandle> g_entities;

// The update's working record, alive only during sensors_update.
struct SensorFrame {
    std::vector<SensorEntry> vehicles;
    std::vector<SensorEntry> targets;
    // Indices into vehicles (the only entries with link flags).
    std::vector<std::size_t> receivers;
    std::vector<std::size_t> members;
    EntityHandle player = 0;
    EntityHandle merging = 0;
};

SensorFrame* g_frame = nullptr;
std::uint8_t g_event_flag = 0;

// Records freed by the default hook wait here for the next ones: every step
// frees last step's contacts and makes one for each pair in range, tens of
// thousands in a crowded mission, which the allocator would otherwise serve
// one by one.
std::vector<std::unique_ptr<Contact>>& spare_contacts() {
    static std::vector<std::unique_ptr<Contact>> spare;
    return spare;
}

Contact* new_contact() {
    std::vector<std::unique_ptr<Contact>>& spare = spare_contacts();
    if (spare.empty()) return new Contact;
    Contact* c = spare.back().release();
    spare.pop_back();
    *c = Contact{};
    return c;
}

std::uint32_t query(SensorHooks* h, EntityHandle handle, std::uint32_t offset) {
    return h->vehicle_query(handle, offset, QueryArgs{});
}

EntityHandle vehicle_of(SensorHooks* h, EntityHandle handle) {
    return handle != 0 ? query(h, handle, kQueryVehicleOf) : 0;
}

std::uint32_t side_bits(SensorHooks* h, EntityHandle handle) {
    return handle != 0 ? h->side_of(query(h, handle, kQuerySideEntity)) : 0;
}

// A distance key that orders like the distance and puts a NaN last, so that
// the sort's order is strict whatever positions the hooks give.
float distance_key(float d) {
    return std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
}

void position_delta(SensorHooks* h, EntityHandle from, EntityHandle to, float* d, float* s) {
    float a[3];
    float b[3];
    h->sensor_position(from, a);
    h->sensor_position(to, b);
    d[0] = b[0] - a[0];
    d[1] = b[1] - a[1];
    d[2] = b[2] - a[2];
    *s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

Contact* make_contact(SensorHooks* h, EntityHandle observer, EntityHandle entity, const float* d, float s,
                      bool visible) {
    Contact* c = new_contact();
    c->observer = observer;
    c->key = entity != 0 ? query(h, entity, kQueryContactKey) : 0;
    c->entity = entity;
    c->dist_sq = s;
    c->dx = d[0];
    c->dy = d[1];
    c->dz = d[2];
    c->w = -1.0f;
    c->flags = visible ? kContactVisible : 0;
    return c;
}

// Clears an entity's frame: its made-up records, target, tracked contacts,
// contact list, near contact and the two per-frame flags.
void clear_frame(SensorHooks* h, EntityHandle handle, bool release) {
    AiTarget* b = ai_target_of(handle);
    // The record slots are nulled at once because target_slots_release below frees them again; a
    // pointer left behind would hand the same record back twice.
    h->free_contact(b->player_record);
    b->player_record = nullptr;
    b->player_contact = nullptr;
    h->free_contact(b->squad_record);
    b->squad_record = nullptr;
    b->squad_contact = nullptr;
    // release is true for the reserved entity and for dead ones, which get no entry and so no
    // finish_entry to set their target again.
    if (release) h->set_target(handle, nullptr, false);
    b->target = nullptr;
    b->tracked1 = b->tracked2 = b->tracked3 = nullptr;
    target_slots_release(b);
    b->near_contact = nullptr;
    b->flags &= static_cast<std::uint8_t>(~(kTargetedFlag | kSpottedByHostileFlag));
}

// Reads the block's old target and tracked contacts, so it has to run before clear_frame frees
// those records.
SensorEntry build_entry(SensorHooks* h, EntityHandle handle, EntityHandle player, EntityHandle player_side) {
    SensorEntry e;
    e.handle = handle;
    e.block = ai_target_of(handle);
    // Reduces an old contact to its vehicle's handle, which still means something after the record
    // is freed; add_contact uses it to find the same vehicle among the new contacts.
    const auto key_vehicle = [h](const Contact* c) -> EntityHandle {
        return c != nullptr ? vehicle_of(h, c->key) : 0;
    };
    e.target_vehicle = key_vehicle(e.block->target);
    e.tracked1_vehicle = key_vehicle(e.block->tracked1);
    e.tracked2_vehicle = key_vehicle(e.block->tracked2);
    e.tracked3_vehicle = key_vehicle(e.block->tracked3);
    // The address of the slot is kept, not the contact: clear_frame leaves tracked4 and tracked5
    // as they are, and add_contact writes the new record straight into the slot when the vehicle
    // is sensed again.
    if (e.block->tracked4 != nullptr)
        e.pending.emplace_back(&e.block->tracked4, key_vehicle(e.block->tracked4));
    if (e.block->tracked5 != nullptr)
        e.pending.emplace_back(&e.block->tracked5, key_vehicle(e.block->tracked5));
    e.is_player = handle == player && player != 0 ? 1 : 0;
    if (e.block->flags & kMaskedFlag) e.flags |= kEntryMasked;
    if (query(h, handle, kQueryShutDownMode) == 1) e.flags |= kEntryShutDown;
    if (query(h, handle, kQueryMechOf) != 0) {
        if (h->equipment_count(handle, 4) >= 1) e.flags |= kEntryRadar;
        const bool link_in = h->equipment_count(handle, 6) >= 1;
        const bool link_out = h->equipment_count(handle, 7) >= 1;
        if (h->equipment_count(handle, 8) >= 1) e.flags |= kEntryRadarProof;
        if (e.is_player) {
            if (link_in) e.flags |= kEntryLinkIn;
            if (link_out) e.flags |= kEntryLinkOut;
        } else if ((link_in || link_out) && (e.block->friends & player_side) != 0) {
            // Another mech with a link only gives what it senses, and only to a friend.
            e.flags |= kEntryLinkOut;
        }
        if (e.block->flags & kSquadFlag) e.flags |= kEntrySquad;
    }
    e.side = side_bits(h, handle);
    e.key = query(h, handle, kQueryContactKey);
    h->sensor_position(handle, e.point);
    e.vehicle = vehicle_of(h, handle);
    e.hidden = query(h, e.vehicle, kQuerySensorHidden) != 0;
    return e;
}

// Begins an entity's frame: its entry joins the vehicle entries.
void begin_frame(SensorHooks* h, SensorFrame& f, EntityHandle handle, std::uint32_t player_side) {
    const EntityHandle vehicle = vehicle_of(h, handle);
    if (vehicle == 0) {
        h->set_active(handle, 0);
        return;
    }
    h->refresh_pose(vehicle);
    f.vehicles.push_back(build_entry(h, vehicle, f.player, player_side));
    const std::size_t index = f.vehicles.size() - 1;
    const std::uint8_t flags = f.vehicles.back().flags;
    if (flags & kEntryLinkIn) f.receivers.push_back(index);
    if (flags & (kEntryLinkIn | kEntryLinkOut)) f.members.push_back(index);
    h->set_active(handle, 1);
    clear_frame(h, vehicle, false);
    (void)query(h, vehicle, kQueryContactsCleared);
}

// Adds a contact of entry y to observer x; answers the record.
Contact* add_contact(SensorHooks* h, SensorEntry& x, const SensorEntry& y, const float* d, float s,
                     bool visible) {
    Contact* c = new_contact();
    c->observer = x.handle;
    c->key = y.key;
    c->entity = y.handle;
    c->dist_sq = s;
    c->dx = d[0];
    c->dy = d[1];
    c->dz = d[2];
    c->w = -1.0f;
    c->flags = visible ? kContactVisible : 0;
    x.block->contacts.push_back(c);
    // The marks go on the vehicle's block, which may differ from the entry's own. Being targeted
    // needs only range, while seen and spotted also need visibility.
    if (y.vehicle != 0) {
        AiTarget* yb = y.vehicle == y.handle ? y.block : ai_target_of(y.vehicle);
        if (visible && x.is_player) yb->flags |= kSeenByPlayerFlag;
        if (visible && (yb->hostiles & x.side) != 0) yb->flags |= kSpottedByHostileFlag;
        if (y.handle == x.target_vehicle) yb->flags |= kTargetedFlag;
    }
    // Ties last step's choice to this step's record. If x was aiming at vehicle 12 and 12 is in
    // range again, target_new becomes this contact; if 12 is out of range it stays null and
    // finish_entry looks for a substitute.
    if (y.handle == x.target_vehicle) x.target_new = c;
    if (y.handle == x.tracked1_vehicle) x.tracked1_new = c;
    if (y.handle == x.tracked2_vehicle) x.tracked2_new = c;
    if (y.handle == x.tracked3_vehicle) x.tracked3_new = c;
    if (!x.pending.empty()) {
        const EntityHandle key_vehicle = c->key != 0 ? vehicle_of(h, c->key) : 0;
        // A filled slot leaves the waiting list, so a later contact cannot overwrite it. A slot
        // that has become null in the meantime is not written.
        std::erase_if(x.pending, [&](const std::pair<Contact**, EntityHandle>& p) {
            if (*p.first == nullptr || p.second != key_vehicle) return false;
            *p.first = c;
            return true;
        });
    }
    return c;
}

// Chooses what b's block records about a beyond the contact list: nothing for plain, both
// player_contact and squad_contact for first, and for squad only squad_contact, when it is empty
// or a is nearer than the contact there.
enum class PairRule { plain, first, squad };

// A made-up record of a in b's slot: the contact b would have of a.
void fill_record(SensorHooks* h, Contact*& slot, const SensorEntry& b, const SensorEntry& a,
                 const float* back, float s) {
    // An existing record is overwritten in place, so the slot keeps owning one record however many
    // entries fill it in an update, and pointers to it stay good.
    if (slot == nullptr) slot = new_contact();
    Contact* made = make_contact(h, b.handle, a.handle, back, s, sensor_visible(b, a));
    *slot = *made;
    recycle_contact(made);
}

// One distance serves both directions, each checked against its own range. At 50 units s is 2500:
// with range_sq 3600 for a and 1600 for b, a gets a contact of b but b gets none of a.
void pair_test(SensorHooks* h, SensorEntry& a, SensorEntry& b, PairRule rule) {
    const float d[3] = {b.point[0] - a.point[0], b.point[1] - a.point[1], b.point[2] - a.point[2]};
    const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (s < a.block->range_sq) (void)add_contact(h, a, b, d, s, sensor_visible(a, b));
    const float back[3] = {-d[0], -d[1], -d[2]};
    Contact* made = nullptr;
    if (s < b.block->range_sq) made = add_contact(h, b, a, back, s, sensor_visible(b, a));
    AiTarget* bb = b.block;
    switch (rule) {
        case PairRule::plain:
            return;
        case PairRule::first:
            // Out of range, b still gets a record of a, kept outside its contact list.
            // player_contact and squad_contact only borrow: they point either at a list record or
            // at one owned by a record slot.
            if (made == nullptr) {
                fill_record(h, bb->player_record, b, a, back, s);
                made = bb->player_record;
            }
            bb->player_contact = made;
            bb->squad_contact = made;
            return;
        case PairRule::squad:
            if (const Contact* current = bb->squad_contact; current != nullptr) {
                if (made != nullptr) {
                    // Keeps the nearest: if squad_contact stands at 900, a member at 400 replaces
                    // it and a later one at 625 does not.
                    if (s < current->dist_sq) bb->squad_contact = made;
                    return;
                }
                // Negated so that a NaN distance also returns. The check comes before fill_record
                // because current may be the very record that it overwrites.
                if (!(s < current->dist_sq)) return;
            } else if (made != nullptr) {
                bb->squad_contact = made;
                return;
            }
            fill_record(h, bb->squad_record, b, a, back, s);
            bb->squad_contact = bb->squad_record;
            return;
    }
}

// Starting at i + 1 visits each pair of vehicles once. With 3 vehicles and 2 targets, the calls
// for i = 0, 1 and 2 make 4, 3 and 2 tests; two targets are not tested against each other.
void pair_run(SensorHooks* h, SensorFrame& f, std::size_t i, PairRule rule) {
    SensorEntry& a = f.vehicles[i];
    for (std::size_t j = i + 1; j < f.vehicles.size(); ++j) pair_test(h, a, f.vehicles[j], rule);
    for (SensorEntry& t : f.targets) pair_test(h, a, t, rule);
}

// Sorts at most once per entry and update; share needs both lists in this order for its merge.
void sort_by_key(SensorEntry& e) {
    if (e.key_sorted == 1) return;
    e.key_sorted = 1;
    std::stable_sort(e.block->contacts.begin(), e.block->contacts.end(),
                     [](const Contact* x, const Contact* y) { return x->key < y->key; });
}

// Merges what member m senses into receiver r's list.
void share(SensorHooks* h, SensorEntry& r, SensorEntry& m) {
    sort_by_key(r);
    sort_by_key(m);
    const EntityHandle o = r.handle;
    const std::vector<Contact*>& rl = r.block->contacts;
    const std::vector<Contact*>& ml = m.block->contacts;
    std::vector<Contact*> merged;
    std::vector<Contact*> made;
    merged.reserve(rl.size() + ml.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < rl.size() || j < ml.size()) {
        Contact* rc = i < rl.size() ? rl[i] : nullptr;
        Contact* mc = j < ml.size() ? ml[j] : nullptr;
        if (rc != nullptr && (mc == nullptr || rc->key < mc->key)) {
            ++i;
            if (vehicle_of(h, rc->entity) != o) merged.push_back(rc);
        } else if (rc == nullptr || mc->key < rc->key) {
            ++j;
            const EntityHandle entity = mc->key;
            if (vehicle_of(h, entity) == o) continue;
            float d[3];
            float s = 0.0f;
            position_delta(h, o, entity, d, &s);
            // Measured from the receiver, not the member, and marked visible whatever the member's
            // own flag says. These records bypass add_contact, so they set no target_new, but
            // retarget can still choose them.
            Contact* c = make_contact(h, o, entity, d, s, true);
            merged.push_back(c);
            made.push_back(c);
        } else {
            ++i;
            ++j;
            if (vehicle_of(h, rc->entity) != o) merged.push_back(rc);
        }
    }
    std::erase(merged, nullptr);
    if (merged.size() > rl.size()) {
        r.block->contacts = std::move(merged);
    } else {
        // Differs from the old game: the records made for a merge that is not
        // kept are freed rather than left without an owner.
        for (Contact* c : made) h->free_contact(c);
    }
}

// Nearest first; equal distances keep their list order. The distances are
// gathered beside their places first, so the sort does not reach into every
// record for each comparison.
void sort_by_distance(std::vector<Contact*>& list) {
    static std::vector<std::pair<float, std::uint32_t>> keyed;
    static std::vector<Contact*> sorted;
    keyed.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        keyed.emplace_back(distance_key(list[i]->dist_sq), static_cast<std::uint32_t>(i));
    }
    // The place in each pair breaks ties, so a plain sort keeps equal distances in order: 9, 4, 9
    // becomes (4,1), (9,0), (9,2).
    std::sort(keyed.begin(), keyed.end());
    sorted.clear();
    for (const auto& k : keyed) sorted.push_back(list[k.second]);
    list.swap(sorted);
}

void finish_entry(SensorHooks* h, SensorEntry& e) {
    AiTarget* b = e.block;
    if (!b->contacts.empty()) {
        // Sorting comes first because near_contact takes the front, and retarget_friend and
        // retarget_other take the first match as the nearest.
        sort_by_distance(b->contacts);
        if (b->contacts.front()->dist_sq < kNearDistanceSq) b->near_contact = b->contacts.front();
    }
    b->tracked1 = e.tracked1_new;
    b->tracked2 = e.tracked2_new;
    b->tracked3 = e.tracked3_new;
    for (auto& p : e.pending) *p.first = nullptr;
    if (e.target_new != nullptr) {
        h->set_target(e.handle, e.target_new, true);
    } else if (e.target_vehicle != 0) {
        // A lost target that was also tracked1's vehicle is replaced by a friend, any other by a
        // non-friend. With no earlier target nothing is picked.
        if (e.target_vehicle == e.tracked1_vehicle) {
            retarget_friend(e.handle, b);
        } else {
            retarget_other(e.handle, b);
        }
    }
    if (query(h, e.handle, kQueryAwake) == 0) h->set_active(e.handle, 0);
}

// Only the nearest ground vehicle that the view vehicle senses keeps its
// engine sound.
void engine_sound(SensorHooks* h, EntityHandle view) {
    if (view == 0) return;
    const AiTarget* b = ai_target_of(view);
    for (const Contact* c : b->contacts) {
        // Relies on the nearest-first order from finish_entry: the first contact beyond range ends
        // the search. share can add contacts beyond the vehicle's own range, so the check is
        // needed.
        if (c->dist_sq > b->range_sq) break;
        const EntityHandle mobile = query(h, vehicle_of(h, c->entity), kQueryMobileOf);
        if (mobile == 0) continue;
        const EntityHandle sound = query(h, mobile, kQueryEngineSoundOf);
        if (sound == 0) continue;
        float point[3];
        h->body_position(mobile, point);
        h->play_engine_sound(sound, point);
        break;
    }
}

// Takes the first visible contact of the wanted kind, where friend means that its side bits
// overlap the block's friends mask. If none fits, the target is left as it was.
void retarget(EntityHandle handle, AiTarget* block, bool want_friend) {
    SensorHooks* h = sensor_hooks();
    for (Contact* c : block->contacts) {
        if (c == nullptr || (c->flags & kContactVisible) == 0) continue;
        const bool is_friend = (block->friends & side_bits(h, c->entity)) != 0;
        if (is_friend == want_friend) {
            h->set_target(handle, c, true);
            return;
        }
    }
}

// Whether a contact describes the forgotten handle.
bool names(SensorHooks* h, const Contact* c, EntityHandle forgotten) {
    if (c == nullptr) return false;
    // A contact without a key matches only a forgotten handle of 0; otherwise the vehicle behind
    // the key is compared, not the contact's entity.
    if (c->key == 0) return forgotten == 0;
    return vehicle_of(h, c->key) == forgotten;
}

}  // namespace

std::uint8_t& sensor_event_flag() {
    return g_event_flag;
}

std::vector<EntityHandle>& sensor_entities() {
    return g_entities;
}

AiTarget* ai_target_of(EntityHandle handle) {
    // Built on first use and freed at program exit.
    static AiTarget shared;
    AiTarget* block = sensor_hooks()->ai_target(handle);
    return block != nullptr ? block : &shared;
}

bool sensor_visible(const SensorEntry& o, const SensorEntry& s) {
    if (s.hidden || (o.flags & kEntryShutDown) != 0) return false;
    // Radar is tested before the sensed entity's shut-down flag, so an unmasked radar sees a
    // shut-down entity that other observers miss. A masked observer loses this and falls through
    // to the tests below.
    if ((o.flags & kEntryRadar) != 0 && (o.flags & kEntryMasked) == 0 && (s.flags & kEntryRadarProof) == 0) {
        return true;
    }
    if ((s.flags & kEntryShutDown) != 0) return false;
    return !((o.flags & kEntryMasked) != 0 && (s.flags & kEntryMasked) != 0);
}

bool set_record_target(AiTarget* block, Contact* contact, bool current_only) {
    return korv3::set_target(block, contact, current_only);
}

void recycle_contact(Contact* contact) {
    // The pool takes ownership here, so a record may be handed in once only and must not be used
    // afterwards.
    if (contact != nullptr) spare_contacts().emplace_back(contact);
}

// Target, near_contact and tracked1 to tracked3 may point into the freed records and are not
// touched here, so the caller has to null them.
void target_slots_release(AiTarget* block) {
    if (block == nullptr) return;
    SensorHooks* h = sensor_hooks();
    h->free_contact(block->player_record);
    block->player_record = nullptr;
    block->player_contact = nullptr;
    h->free_contact(block->squad_record);
    block->squad_record = nullptr;
    block->squad_contact = nullptr;
    // The list is taken out before its records go (a hook that frees one may
    // look at the block), then handed back empty with its room, so next
    // frame's contacts fill it without growing it again.
    std::vector<Contact*> list;
    list.swap(block->contacts);
    for (Contact* c : list) h->free_contact(c);
    if (block->contacts.empty()) {
        list.clear();
        block->contacts.swap(list);
    }
}

void retarget_friend(EntityHandle handle, AiTarget* block) {
    retarget(handle, block, true);
}

void retarget_other(EntityHandle handle, AiTarget* block) {
    retarget(handle, block, false);
}

// The phases depend on their order: all entries begin before pairs are tested, links share only
// complete lists, and sorting by distance waits until share no longer needs the lists by key.
void sensors_update() {
    SensorHooks* h = sensor_hooks();
    SensorFrame f;
    g_frame = &f;
    const EntityHandle P = h->player_vehicle();
    const EntityHandle V = h->view_vehicle();
    const EntityHandle R = h->reserved_entity();
    f.player = P;
    const std::uint32_t player_side = side_bits(h, P);
    const std::vector<EntityHandle> walk = g_entities;
    f.vehicles.reserve(walk.size() + 2);
    f.targets.reserve(walk.size());

    // Begun first so that the player's entry lands at index 0, which the pair pass treats
    // specially. set_active then undoes the active mark that begin_frame gave it.
    if (P != 0) {
        begin_frame(h, f, P, player_side);
        h->set_active(P, 0);
    }
    if (R != 0) {
        const EntityHandle vehicle = vehicle_of(h, R);
        h->set_active(R, 0);
        if (vehicle != 0) {
            clear_frame(h, vehicle, true);
            (void)query(h, vehicle, kQueryContactsCleared);
        }
    }
    if (V != 0 && V != P && V != R) begin_frame(h, f, V, player_side);
    for (const EntityHandle handle : walk) {
        if (handle == 0 || handle == P || handle == V || handle == R) continue;
        const EntityHandle vehicle = vehicle_of(h, handle);
        if (vehicle != 0 && query(h, vehicle, kQueryAlive) != 0) {
            begin_frame(h, f, handle, player_side);
        } else {
            h->set_active(handle, 0);
            if (vehicle != 0) {
                clear_frame(h, vehicle, true);
                (void)query(h, vehicle, kQueryContactsCleared);
            }
        }
    }
    for (const EntityHandle t : h->target_handles()) {
        if (h->target_active(t) == 0) continue;
        h->refresh_pose(t);
        f.targets.push_back(build_entry(h, t, P, player_side));
        h->set_active(t, 1);
        clear_frame(h, t, false);
    }

    const std::size_t n = f.vehicles.size();
    if (n > 0) {
        pair_run(h, f, 0, PairRule::first);
        // The squad rule covers the unbroken run of squad entries after index 0. With squad,
        // squad, other, squad at 1 to 4, entries 1 and 2 run under squad, 3 and 4 under plain.
        std::size_t i = 1;
        for (; i < n && (f.vehicles[i].flags & kEntrySquad) != 0; ++i) pair_run(h, f, i, PairRule::squad);
        for (; i < n; ++i) pair_run(h, f, i, PairRule::plain);
    }

    for (const std::size_t ri : f.receivers) {
        for (const std::size_t mi : f.members) {
            SensorEntry& r = f.vehicles[ri];
            SensorEntry& m = f.vehicles[mi];
            if (m.handle == r.handle || (m.flags & (kEntryLinkIn | kEntryLinkOut)) == 0) continue;
            if ((m.block->friends & r.side) == 0) continue;
            f.merging = r.handle;
            share(h, r, m);
        }
    }

    for (SensorEntry& e : f.vehicles) finish_entry(h, e);
    engine_sound(h, V);
    g_frame = nullptr;
}

void forget_contact(EntityHandle observer, EntityHandle forgotten) {
    SensorHooks* h = sensor_hooks();
    AiTarget* b = ai_target_of(observer);
    if (forgotten == observer) {
        h->free_contact(b->player_record);
        h->free_contact(b->squad_record);
        b->near_contact = b->target = nullptr;
        b->tracked1 = b->tracked2 = b->tracked3 = nullptr;
        b->squad_record = b->squad_contact = nullptr;
        b->player_record = b->player_contact = nullptr;
        target_slots_release(b);
        return;
    }
    if (names(h, b->player_contact, forgotten)) {
        h->free_contact(b->player_record);
        b->player_record = b->player_contact = nullptr;
    }
    if (names(h, b->squad_contact, forgotten)) {
        h->free_contact(b->squad_record);
        b->squad_record = b->squad_contact = nullptr;
    }
    // Cleared through the hook while the record still exists, since the list pass below may free
    // it.
    if (names(h, b->target, forgotten)) {
        h->set_target(observer, nullptr, false);
        b->target = nullptr;
    }
    if (names(h, b->tracked1, forgotten)) b->tracked1 = nullptr;
    if (names(h, b->tracked2, forgotten)) b->tracked2 = nullptr;
    if (names(h, b->tracked3, forgotten)) b->tracked3 = nullptr;
    b->near_contact = nullptr;
    std::vector<Contact*>& list = b->contacts;
    const auto stop = std::find(list.begin(), list.end(), nullptr);
    std::vector<Contact*> gone;
    // Stable, so the remaining contacts keep their order. For vehicles 5, 9, 5 with 5 forgotten, 9
    // is kept and both others go.
    const auto kept =
        std::stable_partition(list.begin(), stop, [&](Contact* c) { return !names(h, c, forgotten); });
    gone.assign(kept, stop);
    list.erase(kept, stop);
    // Freed only after leaving the list, so a hook that looks at the block does not meet them
    // there.
    for (Contact* c : gone) h->free_contact(c);
}

void forget_entity(EntityHandle handle) {
    SensorHooks* h = sensor_hooks();
    h->forget_handle(handle);
    const std::vector<EntityHandle> walk = g_entities;
    for (const EntityHandle e : walk) {
        if (e == 0) continue;
        // The observer is the vehicle behind the entity, and the call goes through the hook rather
        // than straight to the function above.
        if (const EntityHandle vehicle = vehicle_of(h, e); vehicle != 0) h->forget_contact(vehicle, handle);
    }
}

}  // namespace korv3::ai

namespace korv3 {

void sensor_flag_clear() {
    ai::sensor_event_flag() = 0;
}

}  // namespace korv3
