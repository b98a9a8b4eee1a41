#pragma once
// The brain of one AI vehicle or AI mech: it runs the behaviours of its net as
// a stack of frames (the top frame runs), wakes when something comes within its
// activation range, switches to attacks and manoeuvres, takes lance orders,
// answers hits, and speaks over the radio on the player's side. It steers the
// vehicle only through its controls (BrainControls) and reaches the game only
// through the brain hooks. Owned by its controls; main thread only.

#include <cfloat>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "korv3/ai/ai_params.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai_records/brain_controls.h"
#include "korv3/ai/fire_control.h"
#include "korv3/ai/lane.h"
#include "korv3/ai/radio.h"
#include "korv3/ai/route.h"
#include "korv3/ai/states.h"

namespace qnet {
class Object;
}

namespace korv3::ai {

class AiNet;
class Brain;

// One element of the step stack, and the brain's side frame for avoidance.
struct Frame {
    Brain* brain = nullptr;
    // 1 only for the avoidance frame, which is never pushed or popped.
    std::uint8_t side = 0;
    std::unique_ptr<NetPart> part;
    std::unique_ptr<BehaviourState> state;

    // Destroys the state, then the part; the frame belongs to no brain.
    void clear();
    // The behaviour's state replaces the frame's state.
    bool hand_over(Behaviour* behaviour);
    // A finished state: the side frame drops its state and part; a stack
    // frame is popped and the new top resumed.
    void finish();
};

// Orders a brain takes (lance orders and the editor's lancemate commands).
inline constexpr std::int32_t kOrderCount = 13;

// Radio message indices (RadioSet).
enum RadioMessage : std::int32_t {
    kRadioCallHelp = 0,
    kRadioLastShot = 1,
    kRadioConfirmOrder = 2,
    kRadioConfirmRefit = 3,
    kRadioDisregardOrder = 4,
    kRadioDisengagesOrder = 5,
    kRadioEjecting = 6,
    kRadioFriendlyFire = 8,
    kRadioLowAmmo = 9,
    kRadioOutOfAmmo = 10,
    kRadioFollow = 12,
    kRadioStop = 13,
};

// How long a pause between hits may last and the streak go on, and how far
// (squared) the player must be for a call for help.
inline constexpr float kHitStreakGap = 3.0f;
inline constexpr float kCallHelpDistanceSquared = 500.0f;

class Brain {
public:
    // Runs `net` (null: the net numbered by the parameters, else the
    // built-in net) with a copy of `params`.
    Brain(qnet::Object* net, const AiParams& params);
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    // One frame: true when the vehicle was driven.
    bool update(BrainControls& driven, float dt);

    bool start_net(qnet::Object* net);
    bool push_net(qnet::Object* net);
    bool push_behaviour(qnet::Object* net, Behaviour* behaviour);
    bool push_behaviour_here(Behaviour* behaviour);
    void replace_top(qnet::Object* net);
    void pop_frame();
    void pop_to(Frame* frame);

    // Orders 0..12 with the order's target object (or null): accepted.
    bool take_order(std::int32_t code, void* target);
    bool attack_order(void* target);
    bool assist_order(void* target);
    bool leave_net(qnet::Object* net);
    bool start_attack(qnet::Object* net_running);
    bool route_to(qnet::Object* net, Behaviour* goal);
    // The repair order of the field bases (repair_state.cpp).
    bool repair_order(void* target);

    void on_hit(HitRecord& hit, EntityHandle self, EntityHandle attacker);
    void on_shot(EntityHandle self, EntityHandle other);
    bool may_fight(EntityHandle self);
    bool must_disengage(EntityHandle self);
    void manoeuvre_now();
    bool manoeuvre_check();
    bool is_awake(EntityHandle self);
    bool alive_check() const { return params.inert == 0; }
    void make_radio();
    // Plays radio message `index` when the brain has a radio.
    void play_radio(std::int32_t index);
    void push_home(const float* position, const float** previous_home);
    void remove_home(const float* position);
    // The avoidance frame's step (the hooks' avoid_update).
    void avoid_update(float dt);

    // The top frame, its state and its part's net; null on an empty stack.
    Frame* top();
    BehaviourState* top_state();
    AiNet* top_net();
    // The net is about to go: every frame from the lowest one that runs it
    // up is popped and the new top resumed, and the avoidance frame drops it.
    // True when the brain held it.
    bool let_go_of(const AiNet* net);

    BrainControls* controls = nullptr;
    AiParams params;
    float activation_time = FLT_MAX;
    const float* home = nullptr;
    std::vector<std::pair<const float*, const float**>> home_stack;
    float engage_until = FLT_MAX;
    float speed = 1.0f;
    std::int32_t manoeuvre_count = 0;
    float manoeuvre_time = FLT_MAX;
    std::uint8_t manoeuvre_flag = 0;
    float next_manoeuvre_check = 0.0f;
    float next_hit_manoeuvre = 0.0f;
    std::uint8_t state_changed = 0;
    FireControl fire_plan{this};
    std::deque<Frame> frames;
    // The stack storage's bookkeeping, announced to the hooks with it.
    void* frames_block[2] = {nullptr, nullptr};
    Frame avoid_frame;
    // 2 not yet computed this frame, 0 healthy, 1 low.
    std::uint8_t low_health = 2;
    float health_floor = 0.0f;
    RouteFinderPlace route;
    VehicleFacts vehicle_info;
    Lane lane;
    float lane_from[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t repairing = 0;
    std::unique_ptr<RadioSet> radio;

private:
    Frame& push_frame();
    void pop_all(bool resume);
    void drop_radio();
    bool swap_to(EntityHandle target);
    bool may_attack_target(void* target, bool ally);
    // The brain's own contact cache: the nearest hostile contact, shared by
    // the steps of one frame.
    ContactCache nearest_;
};

// Every live brain lets go of the net (Brain::let_go_of); called by a net
// that goes while brains may still run it.
void brains_let_go_of(const AiNet* net);

// Every live brain, the vehicles' and the mechs' alike (a copy: a brain that
// resumes may make or end brains).
std::vector<Brain*> brains_alive();

// The hit bookkeeping for controls without a brain (and the first step of a
// brain's on_hit): a new attacker or a pause over 3.0 s starts a new streak.
void record_hit(HitRecord& hit, EntityHandle attacker);

// The compiled form of a net: the net itself when compiled, an edited net's
// compiled net; null for anything else.
CompiledNet* compiled_form(qnet::Object* net);

}  // namespace korv3::ai
