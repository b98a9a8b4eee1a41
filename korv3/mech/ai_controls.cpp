#include "korv3/mech/ai_controls.h"

#include "korv3/engine/call_tables.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

std::int32_t g_live = 0;

bool hit_within(const ai::HitRecord& hits) {
    const float now = mech_player_refs().clock;
    return hits.attacker != 0 && now - hits.last_hit <= ai::kRecentHitSeconds;
}

}  // namespace

AiControls::AiControls() {
    ++g_live;
}

AiControls::~AiControls() {
    --g_live;
}

std::int32_t ai_controls_live() {
    return g_live;
}

bool AiControls::recently_hit() {
    return hit_within(hits);
}

std::int32_t AiControls::step(float t) {
    if (brain != nullptr && brain_step != nullptr) return brain_step(brain, *this, t) & 0xFF;
    ControlsCallbacks& calls = controls_callbacks();
    if (calls.ai_step) return calls.ai_step(this, t) != 0 ? 1 : 0;
    return smooth(t);
}

bool PilotControls::recently_hit() {
    (void)player_;
    return hit_within(hits_);
}

}  // namespace korv3
