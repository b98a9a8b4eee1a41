#pragma once
// A brain's fire control: the state machine that decides when the AI vehicle
// looks for something to shoot, which contact it takes and with which
// weapons, how long it may take to bring its guns to bear, when the trigger is
// pulled and for how long. Around it stand the volley plan (the chosen target,
// the weapon choice, the aim with target lead) and the aim error that makes AI
// shots stray round the target. Everything it learns or changes of the world
// goes through the brain hooks, by handles. Main thread only.

#include <cfloat>
#include <cstdint>
#include <memory>

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class Brain;

// A plan to shoot one target.
class FirePlan {
public:
    virtual ~FirePlan() = default;
    // True when the vehicle's aim lies within the angle whose cosine is c.
    virtual bool aimed(float c) = 0;
    // Brings the aim up to date; true when it could be set.
    virtual bool aim(float c) = 0;
    // True when a shot is possible now; the answer is kept in the plan.
    virtual bool ready() = 0;
};

// Gives plans; setting `exhausted` tells the holder to drop the source.
class FireSource {
public:
    virtual ~FireSource() = default;
    virtual FirePlan* next_plan(bool& exhausted) = 0;
};

// Shot timing and volley modes of the weapon system's choice.
inline constexpr std::int32_t kVolleyNone = 0;
inline constexpr std::int32_t kVolleyAtOnce = 3;

class VolleyPlan final : public FirePlan, public FireSource {
public:
    bool aimed(float c) override;
    bool aim(float c) override;
    bool ready() override;
    FirePlan* next_plan(bool& exhausted) override;

    // The contact this plan shoots at, as it stands now: the vehicle record's
    // current target, or (without a record) the contact of `entity` in the
    // vehicle's list; null when it is gone.
    Contact* target() const;

    // Differs from the old game: without a vehicle record the plan kept a
    // pointer into the contact list, which the next contact update frees; the
    // plan holds the contact's entity handle and looks it up on each use.
    bool through_record = true;
    EntityHandle entity = 0;
    std::uint8_t can_aim = 0;
    std::uint8_t clear_shot = 0;
    std::int32_t mode = kVolleyNone;
    float score = 0.0f;
    EntityHandle vehicle = 0;
    float aim_direction[3] = {0.0f, 0.0f, 0.0f};
};

// The stray of AI shots round the target's aim point.
class AimError {
public:
    // Starts a shot's error: radius, angle and drift from three draws.
    void start(Brain* brain, const Contact* target, EntityHandle weapon);
    // The per-frame fire step: the offset drifts and turns back at its limit;
    // the weapon system aims at the target's aim point plus the offset.
    void step(Brain* brain, float dt, const Contact* target, EntityHandle weapon, EntityHandle weapons);

    float offset[3] = {0.0f, 0.0f, 0.0f};
    float drift[3] = {1.0f, 0.0f, 0.0f};
    std::uint8_t active = 0;
    float turn_time = 0.0f;
    float limit_sq = 1.0f;
};

class FireControl {
public:
    enum State : std::int32_t {
        kChoose = 1,
        kAim = 2,
        kAimed = 3,
        kFire = 4,
        kWait = 5,
        kWaitOver = 6,
        kHoldFire = 7,
        kStart = 8,
    };

    explicit FireControl(Brain* owner);
    ~FireControl();
    FireControl(const FireControl&) = delete;
    FireControl& operator=(const FireControl&) = delete;

    void update(float dt);
    // Gives up with the retry delay and waits; the brain's manoeuvre flag is
    // cleared with it.
    Brain* reset();
    void give_up(float delay);
    // Whether no contact nearer than the target stands in the line to it.
    bool line_clear(const Contact* target) const;
    // A friend was hit by this vehicle: the next choice avoids its line.
    void friend_hit(EntityHandle victim);

    std::int32_t state = kStart;
    float deadline = FLT_MAX;
    float aim_time_can_aim = 3.0f;
    float aim_time_other = 6.0f;
    float retry_delay = 1.0f;
    std::unique_ptr<FirePlan> plan;
    float fine_aim_cos = 0.9396926f;
    float coarse_aim_cos = 0.8660254f;
    float fire_cos = 0.7071068f;
    float search_range = 50.0f;
    EntityHandle friend_hit_handle = 0;
    Brain* brain = nullptr;
    // Nothing fills these two sources: every plan comes from choose_volley.
    std::unique_ptr<FireSource> kept_source;
    FireControl* self = this;
    float look_next = 0.0f;
    float look_direction[3] = {0.0f, 0.0f, -1.0f};
    std::int32_t look_step = 1;
    std::unique_ptr<FireSource> one_shot_source;
    std::unique_ptr<AimError> aim_error;

private:
    void choose_plan(float now);
    void wait_step(float now);
    void give_up_and_wait();
    void drop_plan();
    // The plan's contact; null without a volley plan.
    Contact* plan_target() const;
};

// Chooses a target and weapons for the brain's vehicle; null when none.
std::unique_ptr<VolleyPlan> choose_volley(Brain* brain);

// The point where `weapon` must aim to meet `target`'s motion, from
// `shooter`; `point` holds the target's aim point on return when no lead
// applies. False when no lead solution exists.
bool lead_point(EntityHandle shooter, const Contact* target, EntityHandle weapon, float* point);

}  // namespace korv3::ai
