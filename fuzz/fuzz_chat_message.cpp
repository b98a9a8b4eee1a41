// Hands any bytes to the multiplayer table's chat entry as a received chat
// record: the first byte picks a record length that may be shorter than the
// bytes given, the next bytes are the sender's name, the rest the record. The
// record is copied into an allocation of exactly its length, so a read past it
// is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/net/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t name_length = data[0] % 16U;
    const std::size_t wanted = data[1];
    data += 2;
    size -= 2;
    const std::size_t name_bytes = name_length < size ? name_length : size;
    korv3::net_players().players.clear();
    korv3::net_add_player(7, "p", "p");
    korv3::net_players().players.back()->name.assign(reinterpret_cast<const char*>(data), name_bytes);
    data += name_bytes;
    size -= name_bytes;
    const std::size_t length = wanted < size ? wanted : size;
    auto record = std::make_unique<std::uint8_t[]>(length);
    if (length != 0) std::memcpy(record.get(), data, length);
    korv3::net_callbacks().hud_print = [](float, const char* text, std::int32_t, std::int32_t) {
        (void)std::strlen(text);
    };
    korv3::chat_message(nullptr, 7, length != 0 ? record.get() : nullptr, static_cast<std::uint32_t>(length));
    (void)korv3::chat_line("x", record.get(), static_cast<std::uint32_t>(length), nullptr);
    return 0;
}
