/*
 * Gives the base report body, which ignores its arguments and answers 0.
 */
#include "draxel/qgame/unported.h"

namespace qgame {

std::int64_t Unported::unported(const char*, UnportedArgs) {
    return 0;
}

}  // namespace qgame
