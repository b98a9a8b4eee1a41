// Reads any bytes as a LAN search answer and as a query reaching a host.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdlfe/net/enet_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept between inputs, so accepted answers can pile up towards kMaxFound; is_host also stays
    // true after the first input.
    static sdlfe::NetState state;
    ENetAddress from{};
    from.host = 0x0100007F;
    from.port = 27930;
    qnet::FoundSession found;
    if (sdlfe::discovery_parse_answer(data, size, from, found)) {
        if (found.name.size() > 63 || found.max_players < 1 || found.max_players > 64) __builtin_trap();
        for (char c : found.name)
            if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
        sdlfe::discovery_take_answer(state, found);
        if (state.found.size() > sdlfe::kMaxFound) __builtin_trap();
    }
    state.is_host = true;
    std::uint32_t source = 0;
    // The query's source address comes from the input's first four bytes, lowest first: 01 02 00
    // 00 gives 0x201. Missing bytes count as zero, and the same bytes are still part of the query.
    for (std::size_t i = 0; i < size && i < 4; ++i) source |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    sdlfe::discovery_query_allowed(state, data, size, source);
    const std::vector<std::uint8_t> answer = sdlfe::discovery_build_answer(state.desc, 1, 27930);
    if (answer.size() > 128) __builtin_trap();
    return 0;
}
