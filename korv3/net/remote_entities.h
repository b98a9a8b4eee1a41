#pragma once
// The multiplayer registry of remote entities: the other players' vehicles
// and configurations, the refused players, the smoothing and decay rates of
// their steps and the timers of the state messages and entity reports. Its
// values are those below from program start; the multiplayer game fills and
// empties it.
//
// Main thread only.

#include <cstdint>
#include <list>
#include <vector>

namespace korv3 {

struct RemoteEntityRegistry {
    std::uint8_t handlers_installed = 0;
    std::list<void*> remote_entities;          // the vehicle records of other players' entities
    std::vector<void*> remote_configurations;  // mech configurations received from other players
    std::list<std::uint64_t> refused_players;  // player numbers whose configuration was refused
    // A remote entity's step uses each rate as e^(rate x step length).
    float position_smoothing_rate = -6.5f;
    float velocity_decay_rate = -3.5f;
    std::uint8_t last_second_reached = 0;
    float next_state_message = 0.0f;
    std::uint8_t one_minute_warning_given = 0;
    float next_entity_report = 0.0f;
    std::uint32_t state_messages_since_full = 0;
    std::uint8_t first_state_logged = 0;
    // 1 once the local mech is published (and placed at its spawn): its
    // states go out only from then on.
    std::uint8_t local_published = 0;
    std::int32_t state_interval_mode = 0;
    std::uint32_t report_sequence = 1;
    std::uint32_t last_reported_entity = 0;
    std::uint32_t last_acknowledgement = 0;
    // While 1 the local event hook does not send the event back.
    std::uint8_t applying_remote_event = 0;
};

RemoteEntityRegistry& remote_entity_registry();

// A network game runs: the multiplayer game's handlers are in place.
inline bool network_game_running() {
    return remote_entity_registry().handlers_installed != 0;
}

// The registry's first field: non-zero while a network game needs its frames
// to go on with the window inactive.
inline std::int32_t net_keep_running() {
    return remote_entity_registry().handlers_installed;
}

// The multiplayer game's message handlers put in place (the decay rate then
// is -0.3) or taken away.
void remote_handlers_installed(bool installed);

}  // namespace korv3
