#include "korv3/ai/valve.h"

#include "draxel/switches/switches.h"

namespace korv3::ai {

namespace {

std::vector<std::unique_ptr<Valve>>& valve_list() {
    static std::vector<std::unique_ptr<Valve>> list;
    return list;
}

struct TimedState {
    std::unique_ptr<Reaction> slot;
    bool polling = false;
    std::vector<std::unique_ptr<Reaction>> waiting;  // added while polling
};

TimedState& timed() {
    static TimedState state;
    return state;
}

}  // namespace

std::int32_t Condition::get() const {
    // Differs from the old game: a valve file can make conditions members of
    // one another; one met again while it is being read counts as closed
    // rather than overflowing the stack.
    if (reading_) return 0;
    struct Reading {
        bool& flag;
        explicit Reading(bool& f) : flag(f) { flag = true; }
        ~Reading() { flag = false; }
    } reading(reading_);
    bool some_non_zero = false;
    bool some_zero = false;
    for (const Valve* member : members_) {
        if (member->value() != 0) {
            some_non_zero = true;
        } else {
            some_zero = true;
        }
    }
    switch (kind_) {
        case ConditionKind::kAnyNonZero:
            return some_non_zero ? 1 : 0;
        case ConditionKind::kAnyZero:
            return some_zero ? 1 : 0;
        case ConditionKind::kAllNonZero:
            return some_zero ? 0 : 1;
        case ConditionKind::kAllZero:
            return some_non_zero ? 0 : 1;
    }
    return 0;
}

bool Composite::poll(float now) {
    std::vector<std::unique_ptr<Reaction>> kept;
    kept.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!members_[i]->poll(now)) kept.push_back(std::move(members_[i]));
    }
    members_ = std::move(kept);
    return members_.empty();
}

void Composite::react(Valve& valve) {
    // By index: a member's reaction may hang more reactions on this composite.
    for (std::size_t i = 0; i < members_.size(); ++i) members_[i]->react(valve);
}

bool DelayTimer::poll(float now) {
    if (!(now > due_)) return false;
    if (valve_ != nullptr) valve_->set(value_);
    return true;
}

std::int32_t Valve::set(std::int32_t v) {
    const std::int32_t old = holder_->get();
    if (v == holder_->get()) return old;
    holder_->set(v);
    notify();
    return old;
}

void Valve::notify() {
    if (!listener_ || busy_) return;
    busy_ = true;
    listener_->react(*this);
    busy_ = false;
}

Valve* valve_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& v : valve_list()) {
        if (v->name() == name) return v.get();
    }
    return nullptr;
}

Valve* valve_get(const char* name) {
    if (name == nullptr) return nullptr;
    if (Valve* v = valve_find(name)) return v;
    valve_list().push_back(std::make_unique<Valve>(name));
    return valve_list().back().get();
}

const std::vector<std::unique_ptr<Valve>>& valves() {
    return valve_list();
}

void add_reaction(std::unique_ptr<Reaction>& slot, std::unique_ptr<Reaction> reaction) {
    if (!reaction) return;
    if (!slot) {
        slot = std::move(reaction);
        return;
    }
    if (Composite* composite = slot->as_composite()) {
        composite->append(std::move(reaction));
        return;
    }
    auto composite = std::make_unique<Composite>();
    composite->append(std::move(slot));
    composite->append(std::move(reaction));
    slot = std::move(composite);
}

void add_timed_reaction(std::unique_ptr<Reaction> reaction) {
    TimedState& t = timed();
    // Differs from the old game: a reaction added while the timed reactions
    // are polled waits beside them instead of being spliced into the list
    // under the walk (which freed a finished reaction still listed).
    if (t.polling) {
        t.waiting.push_back(std::move(reaction));
        return;
    }
    add_reaction(t.slot, std::move(reaction));
}

void tick_timed_reactions(float now) {
    TimedState& t = timed();
    if (!t.slot || t.polling) return;
    const bool alone = t.slot->as_composite() == nullptr;
    t.polling = true;
    const bool finished = t.slot->poll(now);
    t.polling = false;
    std::vector<std::unique_ptr<Reaction>> waiting = std::move(t.waiting);
    t.waiting.clear();
    if (finished) {
        t.slot.reset();
        // Without the fixes, a delayed update started by one that fired
        // alone went with it (a composite kept what was appended to it).
        if (alone && !korv3::fixes_switch()) return;
    }
    for (auto& r : waiting) add_reaction(t.slot, std::move(r));
}

const std::unique_ptr<Reaction>& timed_reactions() {
    return timed().slot;
}

void valves_clear() {
    valve_list().clear();
}

void valves_reset() {
    timed().slot.reset();
    timed().waiting.clear();
    valves_clear();
}

std::string valve_anchor(const char* name) {
    std::string out = "v-";
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        } else {
            out += '-';
        }
    }
    return out;
}

}  // namespace korv3::ai
