#include "platform/os/piece_ahead.h"

namespace platform {

// Pieces are read when they are asked for here: the callers read them
// themselves when no piece was read ahead.
int piece_source_of(std::FILE*) {
    return -1;
}

std::size_t read_piece_at(int, long long, unsigned char*, std::size_t) {
    return 0;
}

void close_piece_source(int) {}

bool processors_to_spare(unsigned) {
    return true;
}

}  // namespace platform
