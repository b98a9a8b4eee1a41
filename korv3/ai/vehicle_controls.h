#pragma once
// The vehicle controls the AI's controls build on live with the vehicles.
#include "korv3/veh_basic/vehicle_controls.h"
