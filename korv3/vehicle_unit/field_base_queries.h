#pragma once
// The field-base queries of the vehicle unit: what the brain, mission and
// waynet hooks ask about the mobile field bases (whether their waynet exists,
// how many are up, whether they were called or are docking, the current point
// of their waynet), the calls that start and end a guidance, and the station
// markers along the field base's waynet. Every query reads the field-base
// record (korv3::field_bases) and the field base's waynet, and answers its
// empty value (false, 0, null) when either is missing, without a message.
//
// The camera controller is reached through the seam below until it is built.
//
// Main thread only.

#include <cstdint>

#include "korv3/fieldbase/field_base.h"

namespace korv3 {

class CampaignGame;
class McbWaynet;
class Waynet;

// ---- Queries. korv3::field_bases_up and korv3::field_bases_called are the
// field-base module's own; korv3::field_base_refusal is in vehicle_unit.h.

// The field base's waynet, or null.
McbWaynet* mcb_waynet();
bool field_base_waynet_exists();
// False without the field base's waynet; else whether the bases take the
// entity's mech as the one to serve (at least one base up, a mech, the bases
// not busy and called).
bool field_base_take_mech(void* mech);
// The position of the current point of the field base's waynet; false, with
// `out` untouched, without a waynet, a current point or a position.
bool field_base_point_position(float* out);
// Set when a dock reaches contact; cleared when it closes or resets.
bool field_base_docking();
// One frame of the field bases' dock sequence.
void field_bases_step(float frame_time, std::int32_t a, std::int32_t b);
// With the field base's waynet: the field-base key (calls a base, or cancels
// a call under way). Nothing otherwise.
void field_base_call(void* entity);
// With the field base's waynet: ends the guidance and puts the player's
// waynet back. Nothing otherwise.
void field_base_call_done(std::int32_t a, std::int32_t b, std::int32_t c);
// Places a copy of the template "mfb_station01" at each point of the waynet
// that has a position, named "mfb_station_%02d" from 4 upward; a waypoint
// takes the marker's name as its own. The count of markers placed; 0 for a
// null waynet, no template or no points.
std::int32_t place_stations(Waynet* waynet);

// The current pilot's campaign game; null when there is none.
CampaignGame* current_campaign_game();


}  // namespace korv3
