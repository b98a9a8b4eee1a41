#pragma once
// The target code: team words and the team masks of an entity header, the
// relations between entities, choosing and cycling targets among the sensors'
// candidates, the detection range, and the mission's scripted targets and traps
// with their damage stages, hit callbacks and HUD icons. Everything outside is
// reached through the current TargetHooks, which name objects by handles.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/target_record.h"
#include "korv3/engine/base/team_word.h"

namespace korv3 {

// Stores the word's masks and gives the hooks their teams-changed notice.
void set_team_masks(EntityHeader* entity, std::uint32_t team_word);
// The set bits of the mask but bit 0, lowest first, in successive 5-bit fields.
std::uint32_t team_word_from_mask(std::uint32_t mask);

enum Relation : std::int32_t { kFriend = 0, kEnemy = 1, kNeither = 2 };

// Through the hooks: the object's own team mask against the entity's masks.
bool is_friend(const EntityHeader* entity, std::uint32_t object);
// Any relation other than 0, 1 and 2 holds.
bool team_relation(const EntityHeader* entity, std::int32_t relation, std::uint32_t object);

// The vehicle record's set_target: with `plain` only the current target
// changes; a friend also becomes the friendly target, an enemy the enemy
// target; none clears the current target (and the remembered one it was).
bool set_target(EntityHeader* entity, ai::Candidate* candidate, bool plain);

ai::Candidate* first_candidate(EntityHeader* entity, std::int32_t relation);
void select_first(EntityHeader* entity, std::int32_t relation);
void select_first_not(EntityHeader* entity, std::int32_t relation);
void select_next(EntityHeader* entity, std::int32_t relation);
void select_next_not(EntityHeader* entity, std::int32_t relation);
void select_previous(EntityHeader* entity, std::int32_t relation);
void select_previous_not(EntityHeader* entity, std::int32_t relation);

inline constexpr float kRangeCap = 1000.0f;
inline constexpr float kPlayerRange = 50000.0f;

// The vehicle record's set_range: the player in game states 2 and 3 sees
// 50,000; everyone else at most 1,000.
void set_range(EntityHeader* entity, std::uint32_t handle, float range);
void set_range_direct(EntityHeader* entity, float range);

struct OffsetRecord {
    float offset[3] = {0, 0, 0};
    float length = -1.0f;  // negative: not yet computed
    float unit[3] = {0, 0, 0};
};
float lazy_length(OffsetRecord* record);

// The sensors' release of the two sensor records and the candidate list.
using ai::target_slots_release;

// Destroys and frees an attached draw object (the model module's seam).
using DrawObjectRelease = void (*)(qmod::DrawObject* object);
DrawObjectRelease& draw_object_release();
void release_attached_object(EntityHeader* entity);

// The three HUD target icons: ally, enemy, other.
void hud_target_icons_load();
void hud_target_icons_release();
std::uint32_t hud_target_icon(std::int32_t index);

}  // namespace korv3

namespace korv3::ai {

struct DamageStage {
    Valve* valve = nullptr;
    std::int32_t value = 0;
    float threshold = 0;
};

// What a target takes over from its record when it is made.
struct DamagePart {
    float max_health = 100.0f;
    float health = 100.0f;
    std::uint32_t animation = 0;
    std::vector<DamageStage> stages;  // highest threshold first
    std::string name;
    std::uint8_t flags = 0;
};

// Flag bits of a target.
inline constexpr std::uint8_t kShowDisplay = 0x1;
inline constexpr std::uint8_t kShowRadar = 0x2;
inline constexpr std::uint8_t kReticuleSelect = 0x4;
inline constexpr std::uint8_t kZoomSelect = 0x8;

class Target : public EntityHeader {
public:
    Target(std::uint32_t handle, std::uint32_t entity, DamagePart part, const TargetRecord* record,
           std::uint8_t kind);
    ~Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    void bind(const TargetRecord* record, std::uint32_t entity, std::uint32_t lookup,
              const char* centroid_name, const char* target_name);
    void teardown();
    // Whether the entity's callbacks are its animation's own (or absent);
    // a mismatch is reported unless quiet.
    bool check_callbacks(std::uint32_t* out_block, std::uint32_t* out_node, bool quiet);

    std::uint32_t handle = 0;
    std::uint8_t list_kind = 0;
    std::uint32_t entity = 0;
    std::uint8_t alive[2] = {1, 1};
    std::uint32_t target_node = 0;
    std::uint32_t centroid_node = 0;
    float max_health = 100.0f;
    float health = 100.0f;
    std::uint32_t animation = 0;
    std::vector<DamageStage> stages;
    std::size_t next_stage = 0;
    std::uint8_t flags = 0;
    std::string name;
    std::int32_t destroyed = 0;
};

namespace detail {
extern std::vector<Target*> g_target_list;
}
// Every live target, in creation order. Inline: the brain hooks walk it for
// every handle they resolve.
inline std::vector<Target*>& target_list() {
    return detail::g_target_list;
}

// Reads the targets (kind 0) or traps (kind 1) file through the hooks and
// makes one target for each scene node named after a record.
void targets_load(std::uint8_t kind);
std::int32_t target_apply_weapon_damage(Target* target, float damage);
float target_apply_collide_damage(Target* target, float damage);
void target_event(Target* target, std::int32_t code);
void targets_destroy_all();

}  // namespace korv3::ai
