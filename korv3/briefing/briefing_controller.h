#pragma once
// The briefing screen's behaviour without its widgets: it chooses the
// briefing section, plays the script, follows the mission's load, enables the
// buttons by game kind, turns the L, M, Space and S keys into commands and
// carries out the commands. The screen's dialog binds its buttons to these
// commands and draws what the controller decides.

#include <cstdint>

#include "korv3/briefing/briefing_rules.h"
#include "korv3/briefing/briefing_script.h"

namespace korv3 {

// What the commands ask of the engine; every default does nothing.
class BriefingScreenServices : public BriefingServices {
public:
    virtual std::int32_t current_game_kind();
    // False (outputs untouched) outside a campaign.
    virtual bool campaign_position(std::int32_t* operation, std::int32_t* mission);
    virtual bool campaign_salvage_has_items();
    // Asks whether to launch without visiting the salvage (true: launch).
    virtual bool confirm_launch_without_salvage();
    virtual bool launch();
    virtual void launch_multiplayer();
    virtual void mission_lost();
    virtual void campaign_commit();
    // A campaign's units as fitted are what its commit gives back (nothing
    // outside a campaign).
    virtual void campaign_record_lance();
    virtual void unload_mission();
    virtual void switch_state(std::int32_t state);
    virtual void open_lab();
    virtual void push_salvage_state();
    // The current game's units (0 the player's slot), stores and field bases.
    virtual std::int32_t unit_count();
    virtual MechSlot* unit_at(std::int32_t index);
    virtual Store* game_store();
    virtual Store* campaign_salvage_store();
    virtual std::int32_t campaign_field_bases();
};

// The briefing section: "mpinfo.qrd"'s "briefing" for network missions above
// 2, else the named section of "briefing.qrd", else its "default"; null when
// none is there.
const qrdr::Node* briefing_section(const qrdr::Node* briefing, const char* name, const qrdr::Node* mpinfo,
                                   std::int32_t multiplayer_mission);

class BriefingController {
public:
    BriefingController(BriefingScreenServices& services, const qrdr::Node* section,
                       qtwod::Layer* layer = nullptr, const qimg::Image* background = nullptr);

    // One frame: the script's step while it plays, the state update with the
    // load-complete flag, then the keys (L and M once loaded; Space or S stop
    // the script). Key states are pressed when their low two bits are set.
    void update(float dt, bool loaded, std::uint32_t key_l, std::uint32_t key_m, std::uint32_t key_stop);
    void on_command(std::int32_t command);
    // Starts the script from its first step (the engine's start of the briefing).
    void start_script();
    // Divides the items again by the field bases: the lab's work store as the
    // lab left it when the lab was opened on it, else the game's and the
    // salvage's items together.
    void rerun_reallocation();
    // The lab opened by MECHLAB has returned: what it left in the work store
    // goes back into the game's and the salvage's stores.
    void lab_returned();

    BriefingScript script;
    BriefingButtons buttons;
    bool ready = false;
    bool playing = false;
    bool salvage_visited = false;
    Store work_store{0};
    Store overflow_store{0};
    // What fitting the units knows of the mechs' definitions.
    MechStockFn stock = definition_stock;

private:
    void stop_script();
    void state_update(bool loaded);
    // Once loaded: the units are fitted and the items divided.
    void end_of_load();

    BriefingScreenServices& services_;
    // The lab edits the work store (the game's and the salvage's items
    // together) between MECHLAB and its return.
    bool lab_on_work_store_ = false;
};

// Game states the commands switch to.
inline constexpr std::int32_t kStateMainMenu = 2;
inline constexpr std::int32_t kStateMission = 5;

}  // namespace korv3
