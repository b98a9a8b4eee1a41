#include "draxel/qmodel/flare.h"

namespace qmod {

void flare_add(const float*, const float*, std::uint16_t, const void*) {}

}  // namespace qmod
