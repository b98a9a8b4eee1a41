#pragma once
// The launch of the player's mech into a loaded mission: the mech is built
// from the vehicle record "player" and the player's unit, takes the player's
// controls (made once a run), the camera and its place, runs the cockpit's
// animation scripts and then what the game kind adds (the campaign lance, the
// Instant Action wave and objectives, a network game's spawn, the training's
// objectives). Every step reaches the engine through korv3::LaunchHooks; the
// program installs WiredLaunch over the engine link, and the default object
// reports each step's old routine.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/qgame/hook_form.h"
#include "korv3/calls/call_tables.h"

namespace qcls {
struct Node;
}
namespace korv3::ai {
class AiParams;
class AivRecord;
}  // namespace korv3::ai

namespace korv3 {

class Hud;
class MechControls;
class MechSlot;
struct VehicleRecord;

class LaunchHooks : public qgame::Unported {
public:
    constexpr LaunchHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/player/launch_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    LaunchHooks(const LaunchHooks&) = default;
    LaunchHooks& operator=(const LaunchHooks&) = default;
};

LaunchHooks& launch_hooks();
// Installs the implementation (not owned); null puts the default object back.
void set_launch_hooks(LaunchHooks* hooks);

// The old records the launch reads and writes by offset.
inline constexpr std::uint32_t kOldGameRecord = 0x006098D0;
inline constexpr std::uint32_t kGameVehicleField = 20;
inline constexpr std::uint32_t kGameFileSlot = 16;
inline constexpr std::uint32_t kGameShutDownByte = 89;
inline constexpr std::uint32_t kGameAiValueField = 128;
inline constexpr std::uint32_t kOptionsCameraField = 4;
inline constexpr std::uint32_t kOptionsVehicleField = 100;
inline constexpr std::uint32_t kGameRecordList = 192;

// The cockpit's animation cycle: node and script, in the order tried.
struct CockpitCycle {
    const char* node;
    const char* script;
};
inline constexpr CockpitCycle kCockpitCycles[3] = {
    {"cpit_ania", "support\\cpit_cycleA.gw"},
    {"cpit_anib", "support\\cpit_cycleB.gw"},
    {"cpit_anic", "support\\cpit_cycleC.gw"},
};

// Places the player's mech and settles it: one update of 1/30 s with bit 0
// of its run flags off, then it is started and not shut down. The game
// record's value at 128 goes to its AI state.
// (The launch itself is launch_player_mech, korv3/player/player_create.h.)
void place_player_mech(std::uint32_t game, const float* position, float heading);

// The campaign's lance at launch (kind 1): the mechs of lance slots 1 on at
// their records; an empty slot hands its record's duties to the player.
// True when the game is a campaign and both its game and record 0 exist.
bool create_campaign_lance();
// The duties of the record go to the player's controls (same team only);
// reports 390, 394 or 398 when the player, its controls or their AI
// parameters are missing. `name` may be null.
void assume_duties(const ai::AivRecord* record, const char* name);

// The AI parameters of the player's controls: the launch copies the record
// "player"'s into them; null before the first launch.
std::unique_ptr<ai::AiParams>& player_ai_params();

// The launch hooks over the engine: the link's entries (an unset entry is
// skipped with the result 0) and the landed modules.
class WiredLaunch : public LaunchHooks {
public:
    explicit WiredLaunch(const EngineLink& link) : link_(link) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::uint32_t game_record() override { return kOldGameRecord; }
    std::uint32_t current_game() override;
    std::uint32_t options_record() override;
    std::uint32_t read_field(std::uint32_t address, std::uint32_t offset) override;
    void write_field(std::uint32_t address, std::uint32_t offset, std::uint32_t value) override;
    void write_byte(std::uint32_t address, std::uint32_t offset, std::uint32_t value) override;
    void* object_of(std::uint32_t handle) override;
    void refresh_option_flag(std::uint32_t record) override;
    std::int32_t controls_kind() override { return 0; }
    std::int32_t camera_mode_option() override;
    void set_camera_mode_option(std::int32_t mode) override;
    const MechSlot* player_unit(std::uint32_t game) override;
    std::int32_t game_kind(std::uint32_t game) override;
    void camera_follow(VehicleRecord* mech) override;
    void camera_set_mode(std::uint32_t camera, std::int32_t mode) override;
    void camera_switch_on(std::uint32_t handle) override;
    void make_player_vehicle(std::uint32_t game, VehicleRecord* mech) override;
    void place_player(std::uint32_t game, const float* position, float heading) override;
    void set_current_mech(std::uint32_t value, VehicleRecord* mech) override;
    std::int32_t old_value_608e40() override;
    std::int32_t invincible() override;
    void mech_update(VehicleRecord* mech, float step) override;
    Hud* vehicle_hud(VehicleRecord* mech) override;
    void objectives_update(Hud* hud) override;
    void objectives_show(Hud* hud, float time) override;
    void copy_ai_params(MechControls* controls, const ai::AiParams* params) override;
    void set_current_node(std::uint32_t interp, qcls::Node* node) override;
    std::int32_t run_script(std::uint32_t interp, const char* name) override;
    void load_pending_textures() override;
    void squad_launch() override;
    void pilot_commit_game(std::uint32_t game) override;
    void instant_action_wave() override;
    void instant_action_objectives(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                   std::uint32_t d) override;
    void net_launch_config(std::uint32_t game) override;
    void pilot_open(std::uint32_t game) override;
    std::int32_t pilot_write_header(std::uint32_t game) override;
    void pilot_write_body(std::uint32_t game) override;
    void pilot_close(std::uint32_t game) override;
    void set_range(VehicleRecord* mech, std::uint32_t range) override;
    void hud_panel_reset(std::uint32_t game) override;
    void free_entry(std::uint32_t) override {}
    void clear_message_box() override;

private:
    std::uint32_t mech_handle(VehicleRecord* mech) const;
    EngineLink link_;
};

}  // namespace korv3
