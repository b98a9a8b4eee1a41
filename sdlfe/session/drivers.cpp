/*
 * Holds the program's one set of driver slots, made on first call.
 */
#include "sdlfe/session/drivers.h"

namespace sdlfe {

RunDrivers& run_drivers() {
    static RunDrivers drivers;
    return drivers;
}

}  // namespace sdlfe
