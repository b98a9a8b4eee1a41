// The mission's objectives record and the operations on it: training sets,
// clearing between missions, the destroy-every-enemy list and the visibility
// of met lists.

#include <string>

#include "draxel/qreader/lookup.h"
#include "korv3/objectives/objectives.h"

namespace korv3 {

Objectives::~Objectives() {
    clear();
}

// Deletes the lists only when the record owns them, then returns to the owning state so that lists
// built next are freed in their turn. Nulling the pointers makes a second call, such as the
// destructor's, harmless.
void Objectives::clear() {
    if (owns_lists) {
        delete primary;
        delete secondary;
        delete final;
        delete fail;
    }
    primary = secondary = final = fail = nullptr;
    owns_lists = true;
    desc.reset();
}

// Counts direct children only: a nested group, such as the one from add_destroy_all, adds one
// however many objectives it holds.
std::size_t Objectives::objective_count() const {
    std::size_t n = 0;
    for (const ObjectiveGroup* g : {primary, secondary, final, fail}) {
        if (g) n += g->children.size();
    }
    return n;
}

namespace {

// Lends the set's lists to the record, so the set must stay alive while they are shown. clear()
// has to run before owns_lists turns false, or lists the record owned would not be freed.
void show_set(ObjectiveSets& sets, Objectives& record, std::size_t i) {
    record.clear();
    const Objectives& s = *sets.sets[i];
    record.owns_lists = false;
    record.desc = s.desc;
    record.primary = s.primary;
    record.secondary = s.secondary;
    record.final = s.final;
    record.fail = s.fail;
    sets.current = static_cast<std::int32_t>(i);
}

}  // namespace

// Tries three forms in turn: the block itself, then a list named block_set, then blocks numbered
// from 1. The first form fills the record directly; the others add to the sets and show the first
// new one. The reader tree is freed on each way out.
bool load_objective_sets(const char* file, const char* block, Objectives& record, ObjectiveHooks& hooks,
                         ObjectiveSets& sets) {
    qrdr::Node* root = hooks.load_reader(file);
    if (root == nullptr || block == nullptr) {
        if (root) hooks.free_reader(root);
        return false;
    }
    bool result = false;
    const std::size_t before = sets.sets.size();
    if (const qrdr::Node* b = qrdr::find_value(root, block);
        b && b->type == qrdr::kList && build_objectives_block(b, record, hooks)) {
        hooks.free_reader(root);
        return true;
    }
    // The block made nothing: whatever it made is dropped before the sets.
    std::optional<std::string> d = record.desc;
    // The description was copied out above because clear() drops it; the sets built from the list
    // start from it.
    record.clear();
    const std::string set_key = std::string(block) + "_set";
    if (const qrdr::Node* list = qrdr::find_value(root, set_key.c_str()); list && list->type == qrdr::kList) {
        // Element 0 holds the count, itself included: a count of 4 means items 1 to 3.
        for (std::int32_t i = 1; i < list->value.list[0].value.i; ++i) {
            const qrdr::Node* it = &list->value.list[i];
            if (it->type != qrdr::kList) continue;
            auto set = std::make_unique<Objectives>();
            set->desc = d;
            const bool any = build_objectives_block(it, *set, hooks);
            // The description passes from set to set, even through one that made no objectives and
            // is dropped.
            d = set->desc;
            if (any) sets.sets.push_back(std::move(set));
        }
    }
    if (sets.sets.size() == before) {
        // Stops at the first gap: with blocks 1, 2 and 4 present, two sets are made.
        for (int n = 1;; ++n) {
            const std::string name = std::string(block) + std::to_string(n);
            const qrdr::Node* b = qrdr::find_value(root, name.c_str());
            if (b == nullptr || b->type != qrdr::kList) break;
            auto set = std::make_unique<Objectives>();
            if (!build_objectives_block(b, *set, hooks)) break;
            sets.sets.push_back(std::move(set));
        }
    }
    // Remains in place only when no set was made; otherwise show_set replaces it with the set's
    // own.
    record.desc = d;
    if (sets.sets.size() > before) {
        // Sets left from before stay in front; the first new one is shown.
        show_set(sets, record, before);
        result = true;
    }
    hooks.free_reader(root);
    return result;
}

// Returns the new index, or -1 after the last set. With three sets the calls from set 0 give 1, 2,
// -1; with no current set the answer is -1 at once.
std::int32_t next_objective_set(ObjectiveSets& sets, Objectives& record) {
    const std::int32_t i = sets.current;
    if (i >= 0 && static_cast<std::size_t>(i) + 1 < sets.sets.size()) {
        show_set(sets, record, static_cast<std::size_t>(i) + 1);
        return i + 1;
    }
    record.clear();
    sets.current = -1;
    return -1;
}

void clear_objective_sets(ObjectiveSets& sets) {
    sets.sets.clear();
    sets.current = -1;
}

void clear_mission_objectives(Objectives& record, ObjectiveHooks& hooks) {
    const std::int32_t k = hooks.game_kind();
    // In training the sets own the groups the record shows, and the record
    // only forgets them; a training mission with plain objectives owns its own.
    // Differs from the old game: those plain lists were left undestroyed in
    // training; the record now frees whatever it owns, in every game kind.
    if (k == 4) hooks.clear_objective_sets();
    // A record that shows a set does not own the lists, so this drops the pointers without
    // following them, even if the sets are already freed.
    record.clear();
}

// Builds one group with a destroy objective per active enemy that is not a mission target, and
// hangs it in the list that the action mode selects. The mode also picks the text, with the wave
// number in modes 1 and 2.
void add_destroy_all(Objectives& record, ObjectiveHooks& hooks) {
    std::int32_t m = hooks.action_mode();
    std::string desc;
    if (m == 2) {
        desc = hooks.message_number(3505, true, hooks.action_wave());
    } else if (m == 1) {
        desc = hooks.message_number(609, true, hooks.action_wave());
    } else if (m == 4) {
        desc = hooks.message_number(3513, false, 0);
    } else {
        desc = hooks.message_number(610, false, 0);
    }
    auto g = std::make_unique<ObjectiveGroup>();
    g->desc = desc;
    for (std::uint32_t e : hooks.live_entities()) {
        if (!hooks.entity_active(e) || !hooks.is_player_enemy(e) || hooks.is_mission_target(e)) continue;
        auto d = std::make_unique<DestroyObjective>();
        d->entity = e;
        // The entity is already set, so this only fills in the description.
        d->find_entity(hooks);
        g->children.push_back(std::move(d));
    }
    // An empty group would count as met on its first update, so none is added.
    if (g->children.empty()) return;
    m = hooks.action_mode();
    ObjectiveGroup** target = nullptr;
    // Mode 3 goes to the secondary list and modes 0, 1, 2 and 4 to the primary; for any other mode
    // the new group is freed on return.
    if (m == 3) {
        target = &record.secondary;
    } else if (m == 0 || m == 1 || m == 2 || m == 4) {
        target = &record.primary;
    } else {
        return;
    }
    if (*target == nullptr) *target = new ObjectiveGroup();
    (*target)->children.push_back(std::move(g));
}

// False as soon as one of the given lists is both met and hidden; null and unmet lists do not
// matter.
bool met_lists_visible(const ObjectiveGroup* primary, const ObjectiveGroup* final,
                       const ObjectiveGroup* fail) {
    for (const ObjectiveGroup* g : {primary, final, fail}) {
        if (g && g->met && !g->visible) return false;
    }
    return true;
}

}  // namespace korv3
