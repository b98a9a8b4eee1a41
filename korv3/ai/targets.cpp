// Team masks, target selection and detection range of the entity header, and
// the mission's scripted targets and traps.

#include "korv3/ai/targets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qmodel/view.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/target_hooks.h"

namespace korv3 {

namespace {

ai::TargetHooks* hooks() {
    return ai::target_hooks();
}

// Object 0 is passed on as a zero seen entity without asking the hooks for one. Any other object
// goes from its seen entity to the vehicle behind it, and the mask is that vehicle's own team.
std::uint32_t object_mask(std::uint32_t object) {
    ai::TargetHooks* h = hooks();
    const std::uint32_t seen = object != 0 ? h->seen_entity(object) : 0;
    const std::uint32_t vehicle = h->vehicle_entity(seen);
    return h->own_team_mask(vehicle, 0, 0);
}

bool holds(const EntityHeader* entity, std::int32_t relation, const ai::Candidate* c) {
    return team_relation(entity, relation, c->entity);
}

// Compares observer and key, not addresses, so two separate candidate objects can stand for the
// same contact. A null on either side is no match, even against another null.
bool same(const ai::Candidate* a, const ai::Candidate* b) {
    return a != nullptr && b != nullptr && a->observer == b->observer && a->key == b->key;
}

// The walk of select_next and select_previous (and their _not forms).
void select_step(EntityHeader* e, std::int32_t r, bool forward, bool negate) {
    // A remembered candidate goes before the walk. With negate the slots swap: "not friend" takes
    // the remembered enemy and "not enemy" the remembered friend. kNeither has no slot and goes
    // straight to the contact list.
    ai::Candidate* remembered = nullptr;
    if (r == kFriend) remembered = negate ? e->tracked2 : e->tracked1;
    if (r == kEnemy) remembered = negate ? e->tracked1 : e->tracked2;
    // Once the remembered candidate is the current target this test fails, so the next call cycles
    // through the contacts instead of choosing it again.
    if (remembered != nullptr && remembered != e->target) {
        hooks()->set_target(e, remembered, 0);
        return;
    }
    const auto n = static_cast<std::int64_t>(e->contacts.size());
    if (n == 0) return;
    // Stays -1 when there is no current target or it has dropped out of the contact list; the walk
    // then begins at an end of the list.
    std::int64_t at = -1;
    if (e->target != nullptr) {
        for (std::int64_t i = 0; i < n; ++i) {
            if (same(e->contacts[static_cast<std::size_t>(i)], e->target)) {
                at = i;
                break;
            }
        }
    }
    const std::int64_t step = forward ? 1 : -1;
    // Without a current position the walk starts at the first contact going forward or the last
    // going backward, and visits n entries. With one it starts beside it and visits n - 1, so the
    // current target is not chosen again.
    const std::int64_t start = at < 0 ? (forward ? 0 : n - 1) : at + step;
    const std::int64_t visits = at < 0 ? n : n - 1;
    for (std::int64_t k = 0; k < visits; ++k) {
        // The added n keeps the index in range when the walk runs below zero. With n = 4, at = 0
        // and a backward step, start is -1 and the visits give 3, 2, 1.
        ai::Candidate* c = e->contacts[static_cast<std::size_t>(((start + step * k) % n + n) % n)];
        if (c == nullptr || (c->flags & 1) == 0) continue;
        // The comparison works as an exclusive or: the plain forms take a contact for which the
        // relation holds, the _not forms one for which it fails. A relation outside 0 to 2 holds
        // for everything, so its _not form selects nothing here.
        if (holds(e, r, c) != negate) {
            hooks()->set_target(e, c, 0);
            return;
        }
    }
}

// Takes the first matching contact in list order and ignores both the current target and the
// remembered ones. If nothing matches, the target stays as it was.
void select_from_start(EntityHeader* e, std::int32_t r, bool negate) {
    for (ai::Candidate* c : e->contacts) {
        if (c == nullptr || (c->flags & 1) == 0) continue;
        if (holds(e, r, c) != negate) {
            hooks()->set_target(e, c, 0);
            return;
        }
    }
}

DrawObjectRelease g_draw_release = nullptr;
std::uint32_t g_icons[3] = {0, 0, 0};
constexpr const char* kIconNames[3] = {"hud_target_ally_sm", "hud_target_enemy_sm", "hud_target_other_sm"};

}  // namespace

// The three masks are stored before the hooks get their notice, so whatever the hooks read back
// from the entity is already the new team. A null entity changes nothing and gives no notice.
void set_team_masks(EntityHeader* entity, std::uint32_t word) {
    if (entity == nullptr) return;
    const TeamMasks m = team_masks(word);
    entity->side = m.own;
    entity->friends = m.friends;
    entity->hostiles = m.enemies;
    hooks()->teams_changed();
}

std::uint32_t team_word_from_mask(std::uint32_t mask) {
    std::uint32_t word = 0;
    int field = 0;
    // Bit 0 is left out because a zero field already means an unused slot. Mask 0x16 has bits 1, 2
    // and 4 set, which gives 1 | 2 << 5 | 4 << 10 = 0x1041.
    for (int bit = 1; bit < 32 && field < 7; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        word |= static_cast<std::uint32_t>(bit) << (field * 5);
        ++field;
    }
    return word;
}

bool team_relation(const EntityHeader* entity, std::int32_t relation, std::uint32_t object) {
    // Answered before the hooks are asked, so a caller can pass an out-of-range relation to mean
    // "no filter".
    if (relation < 0 || relation > 2) return true;
    const std::uint32_t m = object_mask(object);
    const bool friendly = (entity->friends & m) != 0;
    const bool enemy = (entity->hostiles & m) != 0;
    if (relation == kFriend) return friendly;
    if (relation == kEnemy) return enemy;
    // An object whose mask is zero, or shares no bit with either mask, lands here as neither. If
    // the two masks overlap, an object can be friend and enemy at once.
    return !friendly && !enemy;
}

bool is_friend(const EntityHeader* entity, std::uint32_t object) {
    return team_relation(entity, kFriend, object);
}

bool set_target(EntityHeader* e, ai::Candidate* candidate, bool plain) {
    if (e == nullptr) return false;
    // The plain form leaves the remembered friend and enemy alone, and it accepts null to clear
    // the current target without forgetting them.
    if (plain) {
        e->target = candidate;
        return true;
    }
    if (candidate == nullptr) {
        // The remembered slots are compared with the old target, so this has to come before the
        // target itself is cleared. A slot that holds some other candidate survives.
        if (e->tracked1 == e->target) e->tracked1 = nullptr;
        if (e->tracked2 == e->target) e->tracked2 = nullptr;
        e->target = nullptr;
        return true;
    }
    const std::uint32_t m = object_mask(candidate->entity);
    e->target = candidate;
    // Friend is tested first, so a candidate on both masks is remembered as a friend. One on
    // neither mask becomes the target without touching the remembered slots.
    if ((e->friends & m) != 0) {
        e->tracked1 = candidate;
    } else if ((e->hostiles & m) != 0) {
        e->tracked2 = candidate;
    }
    return true;
}

// Only looks a candidate up and leaves the target alone. Unlike the select functions it does not
// require bit 0 of the candidate's flags, so it can return one they would pass over.
ai::Candidate* first_candidate(EntityHeader* e, std::int32_t r) {
    for (ai::Candidate* c : e->contacts) {
        if (c != nullptr && holds(e, r, c)) return c;
    }
    return nullptr;
}

void select_first(EntityHeader* e, std::int32_t r) {
    select_from_start(e, r, false);
}
void select_first_not(EntityHeader* e, std::int32_t r) {
    select_from_start(e, r, true);
}
void select_next(EntityHeader* e, std::int32_t r) {
    select_step(e, r, true, false);
}
void select_next_not(EntityHeader* e, std::int32_t r) {
    select_step(e, r, true, true);
}
void select_previous(EntityHeader* e, std::int32_t r) {
    select_step(e, r, false, false);
}
void select_previous_not(EntityHeader* e, std::int32_t r) {
    select_step(e, r, false, true);
}

void set_range(EntityHeader* e, std::uint32_t handle, float range) {
    ai::TargetHooks* h = hooks();
    // The wish is kept uncapped beside the effective range, so the two can differ: asking for 1500
    // outside the player case stores 1500 here and 1000 in range.
    e->range_wanted = range;
    // The entity counts as the player when its handle is the player's or the
    // hooks' second player test passes for it.
    const std::uint32_t own = h->vehicle_entity(handle);
    // The test for zero stops an entity without a vehicle from matching a player handle that is
    // itself zero. The second test takes the handle as given, not the vehicle found from it.
    const bool player = (own != 0 && own == h->player_vehicle_handle()) || h->self_query(handle) != 0;
    const std::int32_t state = h->game_mode();
    // In the player case the requested range is not used at all, even when it is larger or smaller
    // than kPlayerRange.
    e->range = player && (state == 2 || state == 3) ? kPlayerRange : std::min(range, kRangeCap);
    // The square is a stored copy, so whoever writes range must write this too or the two
    // disagree.
    e->range_sq = e->range * e->range;
}

// Sets the range without the cap or the player test and leaves range_wanted as it was.
void set_range_direct(EntityHeader* e, float range) {
    e->range = range;
    e->range_sq = range * range;
}

// The first call fills in length and unit together and later calls return the stored value. Code
// that changes offset afterwards must set length negative again, or both stay stale. An offset of
// (3, 0, 4) gives length 5 and unit (0.6, 0, 0.8).
float lazy_length(OffsetRecord* r) {
    if (r->length < 0) {
        const double x = r->offset[0], y = r->offset[1], z = r->offset[2];
        r->length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
        // A zero offset is copied as it is, which makes unit zero and avoids a division by zero.
        for (int i = 0; i < 3; ++i) r->unit[i] = r->length != 0 ? r->offset[i] / r->length : r->offset[i];
    }
    return r->length;
}

bool line_of_sight_between(ai::EntityHandle a, ai::EntityHandle b, const float* point) {
    ai::BrainHooks* h = ai::brain_hooks();
    float to[3] = {0, 0, 0};
    // A given point replaces b's target node as the end of the segment. Entity b still matters
    // then, because its zones and its node are used below.
    if (point != nullptr) {
        std::memcpy(to, point, sizeof to);
    } else {
        h->node_position(h->target_node_handle(b), to);
    }
    // The two entities' zone lists (count, then up to three ids) must meet.
    std::int32_t words[2] = {0, 0};
    h->team_word(a, &words[0]);
    h->team_word(b, &words[1]);
    qmod::ZoneList zones[2];
    for (int i = 0; i < 2; ++i) {
        // The low byte is the count and the next three bytes are the ids: 0x00070502 means two
        // zones, 5 and 7. A word the hook leaves alone stays zero, which is an empty list.
        const auto w = static_cast<std::uint32_t>(words[i]);
        zones[i].count = static_cast<std::uint8_t>(w);
        for (int k = 0; k < 3; ++k) zones[i].ids[k] = static_cast<std::uint8_t>(w >> (8 * (k + 1)));
    }
    // This exit comes before the intersect flags are touched, so nothing needs restoring here.
    if (!qmod::zone_lists_overlap(&zones[0], &zones[1])) return false;
    const ai::EntityHandle nodes[2] = {h->node_handle(a), h->node_handle(b)};
    // Both states are read before either flag is cleared. If a and b share a node, the second read
    // would otherwise see the cleared flag and the restore would leave it off.
    const bool was[2] = {h->node_intersects(nodes[0]), h->node_intersects(nodes[1])};
    // The segment starts and may end inside the two entities, so their own nodes are taken out of
    // the test; otherwise they could block the view themselves.
    h->set_node_intersects(nodes[0], 0);
    h->set_node_intersects(nodes[1], 0);
    float from[3] = {0, 0, 0};
    h->node_position(h->target_node_handle(a), from);
    std::uint8_t hits = 0;
    const std::int32_t result = h->line_of_sight(from, to, 0x40000, &hits);
    h->set_node_intersects(nodes[0], was[0] ? 1 : 0);
    h->set_node_intersects(nodes[1], was[1] ? 1 : 0);
    // Hits starts at zero, so a query that reports none counts as clear even when its result is
    // zero.
    return result != 0 || hits == 0;
}

// Returns a reference, so the caller installs the release function by assigning to the result.
DrawObjectRelease& draw_object_release() {
    return g_draw_release;
}

void release_attached_object(EntityHeader* e) {
    if (e == nullptr || e->attached == nullptr) return;
    if (g_draw_release != nullptr) g_draw_release(e->attached);
    // Clearing the pointer makes a second call return at the top, so the object is not released
    // twice.
    e->attached = nullptr;
}

void hud_target_icons_load() {
    // The icons are stored in the order of the Relation values, so a relation can serve directly
    // as the index for hud_target_icon.
    for (int i = 0; i < 3; ++i) g_icons[i] = hooks()->load_image(kIconNames[i]);
    // Loading the icons also creates the mission's targets from the targets file. The traps need a
    // targets_load call of their own.
    ai::targets_load(0);
}

void hud_target_icons_release() {
    for (std::uint32_t& icon : g_icons) {
        hooks()->delete_object(icon);
        // A zeroed slot makes hud_target_icon return 0 after the release rather than a deleted
        // handle.
        icon = 0;
    }
}

std::uint32_t hud_target_icon(std::int32_t index) {
    return index >= 0 && index <= 2 ? g_icons[index] : 0;
}

}  // namespace korv3

namespace korv3::ai {

std::vector<Target*> detail::g_target_list;

namespace {

std::vector<Target*>& g_targets = detail::g_target_list;
// Set while targets_destroy_all runs, to tell teardown that the list has already been emptied and
// needs no search.
bool g_destroying_all = false;

TargetHooks* hooks() {
    return target_hooks();
}

// Relies on the stages being sorted by falling threshold. The next_stage cursor only moves forward
// here, so a stage fires once even if health rises again. With thresholds 75, 50 and 25, a drop
// from 100 to 40 fires the first two and leaves the cursor at 2; health of exactly 50 would not
// have fired the second.
void trigger_stages(Target* t) {
    while (t->next_stage < t->stages.size() &&
           (t->health <= 0 || t->health < t->stages[t->next_stage].threshold)) {
        const DamageStage& s = t->stages[t->next_stage];
        hooks()->set_valve(s.valve, s.value);
        ++t->next_stage;
    }
}

// The record and the target number their flags differently, so the bits are mapped one by one. A
// record's default 0x30 (reticle and zoom) becomes 0xC, and the bits for given health and
// animation root are not carried over.
std::uint8_t target_flags(std::uint8_t record_flags) {
    std::uint8_t f = 0;
    if ((record_flags & kTargetDisplay) != 0) f |= kShowDisplay;
    if ((record_flags & kTargetRadar) != 0) f |= kShowRadar;
    if ((record_flags & kTargetReticle) != 0) f |= kReticuleSelect;
    if ((record_flags & kTargetZoom) != 0) f |= kZoomSelect;
    return f;
}

// Destroys the target once its health is gone: the animation, the remaining
// stages, health and alive bytes to 0.
void destroy(Target* t) {
    if (t->animation != 0) hooks()->play_animation(t->animation);
    t->destroyed = 1;
    // The damage functions arrive here with health at or below zero and their stages already
    // fired, so this branch serves a call made while health is left.
    if (t->health > 0) {
        t->health = 0;
        trigger_stages(t);
    }
    // Damage can push health below zero; it is brought back to exactly zero here.
    t->health = 0;
    t->alive[0] = t->alive[1] = 0;
}

}  // namespace

Target::Target(std::uint32_t handle_, std::uint32_t entity_, DamagePart part, const TargetRecord* record,
               std::uint8_t kind)
    : handle(handle_), list_kind(kind) {
    TargetHooks* h = hooks();
    // Runs before the fields are copied from part and receives a pointer to it, so values the hook
    // changes there are the ones the target takes.
    h->target_created(handle, entity_, &part);
    side = 1;
    friends = 0;
    // Until the record's team is set further down, the target is hostile to every team bit except
    // bit 0, which is its own side.
    hostiles = 0xFFFFFFFEu;
    h->teams_changed();
    g_targets.push_back(this);
    max_health = part.max_health;
    health = part.health;
    // Has to be set before bind, which skips the hit callbacks for a target without an animation.
    animation = part.animation;
    stages = std::move(part.stages);
    name = std::move(part.name);
    flags = part.flags;
    if (entity_ != 0) {
        // The entity member is still 0 at this point, so bind skips its release of an old node and
        // only attaches the new one.
        bind(record, entity_, 0, record != nullptr ? record->centroid_node : nullptr,
             record != nullptr ? record->target_node : nullptr);
    }
    // Replaces the provisional masks from above. The record's kind is used as a team word, and
    // without a record the word is 0.
    set_team_masks(this, record != nullptr ? static_cast<std::uint32_t>(record->kind) : 0);
    if (record != nullptr && record->height > 0) {
        height = record->height;
    } else if (entity != 0) {
        float box[6] = {0, 0, 0, 0, 0, 0};
        // The extent is asked for when the record gives no positive height. Other results than 0
        // and 1 leave the height as it was; with box[1] = 2 and box[4] = 10 it becomes 8.
        const std::int32_t r = h->node_extent(entity, box);
        if (r == 0 || r == 1) height = box[4] - box[1];
    }
}

bool Target::check_callbacks(std::uint32_t* out_block, std::uint32_t* out_node, bool quiet) {
    TargetHooks* h = hooks();
    std::uint32_t node = h->animation_node2_handle(animation);
    if (node == 0) node = h->animation_node_handle(animation);
    const std::uint32_t block = h->hit_block_handle(node, 0, 0);
    // Both outputs are written before the checks, so the caller gets the block and node even when
    // the answer is false.
    if (out_block != nullptr) *out_block = block;
    if (out_node != nullptr) *out_node = node;
    // Without a hit block there is nothing that could disagree, so the callbacks count as
    // matching.
    if (block == 0) return true;
    std::int32_t line = 0;
    const char* message = nullptr;
    // The block holds two pairs: word 0 is the argument of the weapons callback in word 1, and
    // word 2 that of the collide callback in word 3. The first mismatch found is the one reported.
    const std::uint32_t weapons = h->hit_block_word(block, 1);
    const std::uint32_t collide = h->hit_block_word(block, 3);
    if (weapons != kAnimWeaponsCallback) {
        line = 189;
        message = "target %s: weapons callback is not qEffAnimApplyDestroyDamage";
    } else if (h->hit_block_word(block, 0) != animation) {
        line = 191;
        message = "target %s: weapons callback does not point to animation %s";
    } else if (collide != kAnimCollideCallback) {
        line = 193;
        message = "target %s: collide callback is not qEffAnimApplyCollideDamage";
    } else if (h->hit_block_word(block, 2) != animation) {
        line = 195;
        message = "target %s: collide callback does not point to animation %s";
    }
    if (message != nullptr) {
        if (!quiet) h->report(line, message, handle, animation);
        return false;
    }
    return h->has_own_hit_block(node, 0, 0);
}

void Target::bind(const TargetRecord* record, std::uint32_t new_entity, std::uint32_t lookup,
                  const char* centroid_name, const char* target_name) {
    TargetHooks* h = hooks();
    // Lets go of the old node first, while entity and handle still describe it. Teardown uses this
    // part alone by binding to entity 0.
    if (entity != 0) {
        h->target_rebinding(handle);
        if (animation != 0) {
            std::uint32_t node = h->animation_node2_handle(animation);
            if (node == 0) node = entity;
            const std::uint32_t block = h->hit_block_handle(node, 0, 0);
            // The block counts as this target's if either callback is a target callback carrying
            // this handle, so one that belongs to another owner is left in place.
            const bool ours = block != 0 && ((h->hit_block_word(block, 1) == kTargetWeaponsCallback &&
                                              h->hit_block_word(block, 0) == handle) ||
                                             (h->hit_block_word(block, 3) == kTargetCollideCallback &&
                                              h->hit_block_word(block, 2) == handle));
            if (ours) h->clear_hit_block(entity);
        }
        h->clear_node_owner(entity, handle);
    }
    entity = new_entity;
    // Zeroed before the lookup so that a marker it doesn't find shows up as 0 and falls back to
    // the entity itself.
    target_node = centroid_node = 0;
    h->marker_nodes(lookup, entity, 0, centroid_name, target_name, &target_node, &centroid_node);
    if (entity == 0) return;
    if (target_node == 0) target_node = entity;
    if (centroid_node == 0) centroid_node = entity;
    h->set_node_owner(entity, handle);
    if (record != nullptr) {
        h->translate_object(centroid_node, record->centroid_offset);
        h->translate_object(target_node, record->target_offset);
    }
    // The check has to run before the words are rewritten below, since it expects the animation's
    // own callbacks and would report the target's as a mismatch.
    if (animation == 0 || !check_callbacks(nullptr, nullptr, false)) return;
    h->via_link(handle, animation, 0);
    const std::uint32_t block = h->hit_block_handle(entity, 0, 0);
    if (block != 0) {
        // An existing block is redirected from the animation to this target, so hits reach the
        // target's health first. The collide pair is taken over only if the block had one.
        h->set_hit_block_word(block, 0, handle);
        h->set_hit_block_word(block, 1, kTargetWeaponsCallback);
        if (h->hit_block_word(block, 3) != 0) {
            h->set_hit_block_word(block, 2, handle);
            h->set_hit_block_word(block, 3, kTargetCollideCallback);
        }
    } else if (h->attach_hit_callback(handle, entity, kTargetWeaponsCallback) != 0) {
        h->attach_hit_callback_quiet(handle, entity, kTargetCollideCallback);
    }
}

// Detaches the target from the scene, the list and the hooks but does not free it; the owner
// deletes it afterwards. Bind comes first because it needs the handle and animation to find what
// to release.
void Target::teardown() {
    bind(nullptr, 0, 0, nullptr, nullptr);
    stages.clear();
    flags = 0;
    next_stage = 0;
    name.clear();
    if (!g_destroying_all) {
        auto it = std::find(g_targets.begin(), g_targets.end(), this);
        if (it != g_targets.end()) {
            *it = g_targets.back();
            g_targets.pop_back();
        }
    }
    target_slots_release(this);
    release_attached_object(this);
    hooks()->target_unregistered(handle);
}

void targets_load(std::uint8_t kind) {
    TargetHooks* h = hooks();
    const bool traps = kind != 0;
    h->open_records(traps);
    const std::int32_t count = h->record_count(traps);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* record_name = nullptr;
        const TargetRecord* record = h->read_record(traps, i, &record_name);
        if (record == nullptr || record_name == nullptr) continue;
        // One record can make several targets, as the search goes on until it returns 0 and each
        // node it yields is handled separately.
        h->start_node_search(record_name, false);
        for (std::uint32_t entity = h->next_search_node(false); entity != 0;
             entity = h->next_search_node(false)) {
            // A record without a destroy animation leaves this at its defaults: 100 health, no
            // name, no stages and no flags, whatever else the record says.
            DamagePart part;
            if (record->destroy_animation != nullptr) {
                const auto length = static_cast<std::int32_t>(std::strlen(record->destroy_animation));
                part.animation = h->find_animation(record->destroy_animation, length, entity);
                // Skips this node but not the record; the loop goes on with the next node of the
                // same name.
                if (part.animation == 0) continue;
                part.name = record->name != nullptr ? record->name : "";
                if ((record->flags & kTargetHealthGiven) != 0) {
                    // Health given in the record sets both values, so the target starts full.
                    // Otherwise they come from the animation, where current and full health may
                    // differ.
                    part.health = part.max_health = record->health;
                } else {
                    part.health = h->animation_health(part.animation);
                    part.max_health = h->animation_full_health(part.animation);
                }
                for (const HealthStep& s : record->health_steps)
                    part.stages.push_back({s.valve, s.value, s.threshold});
                // Trigger_stages stops at the first stage that isn't due, so the highest threshold
                // must come first. The stable sort keeps stages with equal thresholds in record
                // order.
                std::stable_sort(
                    part.stages.begin(), part.stages.end(),
                    [](const DamageStage& a, const DamageStage& b) { return a.threshold > b.threshold; });
                part.flags = target_flags(record->flags);
            }
            // Storage is taken before construction because the handle is made from the target's
            // address and the constructor already needs it. The constructor adds the target to the
            // list, which owns it until targets_destroy_all deletes it.
            auto* target = static_cast<Target*>(::operator new(sizeof(Target)));
            const std::uint32_t handle = h->handle_for(target);
            new (target) Target(handle, entity, std::move(part), record, kind);
        }
    }
    // The records' texts point into the loaded file, so it is closed after the last target has
    // copied its name.
    h->close_records(traps);
}

std::int32_t target_apply_weapon_damage(Target* t, float damage) {
    t->health -= damage;
    trigger_stages(t);
    if (t->health > 0) {
        // Passes on the fraction of health left: 100 health out of 100 hit for 60 reports 0.4.
        // This is skipped for a fatal hit, which goes to hit_handled instead.
        hooks()->set_hit_damage(t->health / t->max_health);
        return 0;
    }
    destroy(t);
    hooks()->hit_handled();
    return 0;
}

// Returns the health left, or 0 once destroyed, and gives the hooks no hit report, unlike the
// weapon path.
float target_apply_collide_damage(Target* t, float damage) {
    t->health -= damage;
    trigger_stages(t);
    if (t->health > 0) return t->health;
    destroy(t);
    return 0;
}

void target_event(Target* t, std::int32_t code) {
    // Ends in the same state as destroy, remaining stages included, but plays no animation.
    if (code == 56) {
        t->destroyed = 1;
        if (t->health > 0) {
            t->health = 0;
            trigger_stages(t);
        }
        t->health = 0;
        t->alive[0] = t->alive[1] = 0;
    } else if (code == 0) {
        // Only the destroyed mark is cleared; health, the alive bytes and the stage cursor keep
        // their values.
        t->destroyed = 0;
    }
}

void targets_destroy_all() {
    g_destroying_all = true;
    // The list is taken over whole before the loop, so teardown can't alter what is being walked,
    // and hooks that look at target_list() meanwhile find it empty. The clear makes sure of that,
    // as a moved-from vector has no promised content.
    std::vector<Target*> all = std::move(g_targets);
    g_targets.clear();
    for (Target* t : all) {
        t->teardown();
        delete t;
    }
    g_destroying_all = false;
}

}  // namespace korv3::ai
