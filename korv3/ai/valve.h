#pragma once
// Valves: the mission's named switches. A valve holds a whole number (0
// closed, anything else open) or a condition computed from other valves; the
// reactions hung on it run when its value changes. Delayed updates wait in the
// timed reactions, which the mission polls every frame. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korv3::ai {

class Valve;
class Composite;

// The plain value holder.
class ValveValue {
public:
    virtual ~ValveValue() = default;
    virtual std::int32_t get() const { return value; }
    virtual void set(std::int32_t v) { value = v; }
    virtual bool settable() const { return true; }

    std::int32_t value = 0;
};

enum class ConditionKind : std::int32_t { kAnyNonZero, kAnyZero, kAllNonZero, kAllZero };

// A value computed from member valves (owned by the valve list).
class Condition : public ValveValue {
public:
    Condition(ConditionKind kind, std::vector<Valve*> members) : kind_(kind), members_(std::move(members)) {}
    std::int32_t get() const override;
    void set(std::int32_t) override {}
    bool settable() const override { return false; }

    ConditionKind kind() const { return kind_; }
    const std::vector<Valve*>& members() const { return members_; }

private:
    ConditionKind kind_;
    std::vector<Valve*> members_;
    // Set while the members are read, so a condition that reaches itself
    // through its members ends instead of recursing without bound.
    mutable bool reading_ = false;
};

// What a valve or the mission clock runs. A reaction whose poll answers true
// has finished; its owner then destroys it.
class Reaction {
public:
    virtual ~Reaction() = default;
    virtual bool poll(float /*now*/) { return false; }
    virtual void react(Valve& /*valve*/) {}
    virtual Composite* as_composite() { return nullptr; }
};

class Composite : public Reaction {
public:
    bool poll(float now) override;
    void react(Valve& valve) override;
    Composite* as_composite() override { return this; }

    void append(std::unique_ptr<Reaction> reaction) { members_.push_back(std::move(reaction)); }
    std::size_t count() const { return members_.size(); }
    Reaction* at(std::size_t i) const { return members_[i].get(); }

private:
    std::vector<std::unique_ptr<Reaction>> members_;
};

// A delayed update: sets a valve once the due time has passed.
class DelayTimer : public Reaction {
public:
    DelayTimer(Valve* valve, float due, std::int32_t value) : valve_(valve), due_(due), value_(value) {}
    bool poll(float now) override;

private:
    Valve* valve_;
    float due_;
    std::int32_t value_;
};

class Valve {
public:
    explicit Valve(std::string name) : name_(std::move(name)), holder_(std::make_unique<ValveValue>()) {}

    const std::string& name() const { return name_; }
    std::int32_t value() const { return holder_->get(); }
    // Sets the value; runs the listener on a change unless it is running
    // already. Returns the value before.
    std::int32_t set(std::int32_t value);
    // Runs the listener as after a change, without changing the value.
    void notify();

    ValveValue& holder() { return *holder_; }
    void set_holder(std::unique_ptr<ValveValue> holder) { holder_ = std::move(holder); }
    std::unique_ptr<Reaction>& listener() { return listener_; }
    bool busy() const { return busy_; }

private:
    std::string name_;
    std::unique_ptr<ValveValue> holder_;
    std::unique_ptr<Reaction> listener_;
    bool busy_ = false;
};

// The valve of that name (exact comparison), or null.
Valve* valve_find(const char* name);
// The valve of that name, made when missing; null for a null name.
Valve* valve_get(const char* name);
// The valves in the order they were made.
const std::vector<std::unique_ptr<Valve>>& valves();

// Adds a reaction to a listener slot: an empty slot takes it, a composite
// appends it, a single reaction is joined with it in a new composite.
void add_reaction(std::unique_ptr<Reaction>& slot, std::unique_ptr<Reaction> reaction);
void add_timed_reaction(std::unique_ptr<Reaction> reaction);
void tick_timed_reactions(float now);
// The timed reactions' slot (for tests and the valve map).
const std::unique_ptr<Reaction>& timed_reactions();

void valves_clear();
void valves_reset();

// "v-" and the name with letters and digits lower-cased and every other
// character a "-".
std::string valve_anchor(const char* name);

}  // namespace korv3::ai
