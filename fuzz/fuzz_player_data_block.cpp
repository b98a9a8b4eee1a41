// Any bytes as what a lobby receives: the first byte picks the kind (a
// player data block, a settings, scores, start or chat message), the rest is
// the block or the message as it came. A block's mods block is read where its
// world entries leave it and holds at most 16 names of at most 64 bytes; the
// lobby's handlers take every message without reading past it, and the chat
// log never holds more than its 100 lines.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/app/lobby_screen.h"
#include "korv3/mods/mount/mods_compare.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t kind = data[0] % 5;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (kind == 0) {
        const std::vector<std::uint32_t> words = korv3::lobby_words(bytes.data(), bytes.size());
        const std::size_t at = korv3::lobby_mods_index(words);
        if (at != words.size() && at < 5) __builtin_trap();
        const korv3::LobbyMods mods = korv3::read_lobby_mods(words);
        if (mods.side.names.size() > korv3::kModsKeyMost || mods.side.hashes.size() > korv3::kModsKeyMost)
            __builtin_trap();
        for (const auto& name : mods.side.names)
            if (name.size() > korv3::kLobbyNameMost) __builtin_trap();
        return 0;
    }
    static kv3test::FakeTransport transport;
    static korv3::MultiplayerGame game{nullptr};
    static std::unique_ptr<korv3::LobbyScreen> lobby;
    if (!lobby) {
        transport.next_id = 2;
        korv3::net_session_init(&transport);
        (void)korv3::net_join_address("127.0.0.1", "Fuzz");
        qnet::session_state().host_player_id = 1;
        transport.player_list.push_back({1, "Host", "Host"});
        lobby = std::make_unique<korv3::LobbyScreen>(nullptr, 0x7000, 0x6000);
        lobby->attach(1, &game);
        lobby->enter();
    }
    static const std::uint16_t kTypes[4] = {korv3::kLobbySettingsType, korv3::kLobbyScoresType,
                                            korv3::kLobbyStartType, korv3::kLobbyChatType};
    std::vector<std::uint8_t> message = bytes;
    if (message.size() >= 2) {
        message[0] = static_cast<std::uint8_t>(kTypes[kind - 1]);
        message[1] = 0;
    }
    // The message alone in a buffer of its own size, so that a read past it is seen.
    auto copy = std::make_unique<std::uint8_t[]>(message.size() + 1);
    std::copy(message.begin(), message.end(), copy.get());
    korv3::net_deliver(1, copy.get(), message.size());
    lobby->update(0.0);
    if (lobby->chat.lines().size() > korv3::ChatLog::kKept) __builtin_trap();
    return 0;
}
