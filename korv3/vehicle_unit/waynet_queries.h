#pragma once
// The waynet queries that the player, objective, HUD and mission hooks call
// on the current waynet (beside those of vehicle_unit.h: the known waynets,
// loading, unloading and the waypoint keys). Without the engine's current
// waynet every query answers false, null or nothing.
//
// Main thread only.

#include "korv3/ai/waynet.h"

namespace korv3 {

// Starts every waynet of the AI's net list: the marker found once and put in
// the world, point 0 selected.
void start_waynets();
// The current point of the current waynet when it is a waypoint with a
// position; else null.
WaynetPoint* current_waypoint();
// The first waypoint of the current waynet whose name flag is set and whose
// name equals `name`; null otherwise.
WaynetPoint* find_waypoint(const char* name);
// Removes every entry of the point from the current waynet's marked list and,
// with `on`, appends it once.
void mark_on_waynet(WaynetPoint* point, bool on);
// The navigation arrow towards the current point, on or off.
void show_waynet_arrow(bool on);
// With a current waynet: hides the shared HUD image unless it is hidden.
void hide_waynet_hud();
// True for the waypoint icon or the field-base waypoint icon that the waynet
// code made; false for null.
bool is_waypoint_icon(const void* object);
// The field-base waypoint icon for a field-base point, else the waypoint
// icon; null for null.
void* waypoint_icon(const WaynetPoint* waypoint);
// The waypoint's name when its name flag is set; else null.
const char* waypoint_name(const WaynetPoint* waypoint);

}  // namespace korv3
