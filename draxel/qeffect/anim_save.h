#pragma once
// The play log of effect animations and their three saved-game sections:
// "AnimActivation" (the log with the node states it left), "RunningAnim"
// (the running animations with their sequences, lights and sounds) and "Anim"
// (the node states of every definition); and the play records that network
// games send and replay.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draxel/qeffect/anim.h"

namespace qeff {

inline constexpr std::size_t kPlayRecordSize = 80;
inline constexpr std::size_t kNodeStateRecordSize = 68;
inline constexpr std::size_t kActivationHeadSize = 88;
inline constexpr std::size_t kRunningHeadSize = 104;
inline constexpr std::size_t kRunningLightSize = 56;
inline constexpr std::size_t kRunningSoundSize = 60;

enum : std::int32_t { kPlayAt = 1, kPlayDir = 2, kPlayFollow = 3, kPlayBetween = 4, kPlayReset = 5 };

// One play record: the bytes of the saved game and of the network message.
struct PlayRecord {
    std::uint8_t bytes[kPlayRecordSize] = {};

    std::int32_t kind() const;
    const char* name() const;  // terminated within its 32 bytes (checked)
    std::int32_t object() const;
};

using NetworkCallback = void (*)(const PlayRecord* record);

struct AnimSaveState {
    std::vector<PlayRecord> records;  // `capacity` of them, the first `count` in use
    std::int32_t capacity = 0;        // 1000 at the first record, doubled when full
    std::int32_t count = 0;
    std::uint32_t id_word = 0;
    std::int32_t save_default = 1;
    std::int32_t network_default = 1;
    NetworkCallback network = nullptr;
};

AnimSaveState& anim_save_state();
// Appends a play when the definition's save and network decisions ask for
// it; the record when it went to the network, else null. `values` are the
// kind's bytes from offset 44 (at most 36).
PlayRecord* anim_record_play(AnimEntry* entry, std::int32_t kind, qcls::Node* object, const void* values,
                             std::size_t size);
std::uint32_t anim_record_size(const PlayRecord* record);
int anim_record_mode(const PlayRecord* record);
bool anim_record_known(const PlayRecord* record);
AnimEntry* anim_record_replay(const PlayRecord* record);
void anim_set_network(NetworkCallback callback, std::uint32_t id);
std::int32_t anim_record_count();
PlayRecord* anim_record_at(std::int32_t index);
qcls::Node* anim_node_at(std::int32_t index);
void anim_log_clear();

// Checks a play record that came from outside (a peer or a saved game)
// before use: `length` bytes, at least its kind's size, kind 1 to 5, a
// terminated name, node indexes -1 or in the pool.
bool anim_record_valid(const void* bytes, std::size_t length);

// Registers the three sections with the save module (ids 50, 51, 52).
void anim_register_sections();

// The section writers build their entries through this sink (the save
// module's section in the game; a plain list in tests).
using EntrySink = void (*)(void* sink, const char* item, const void* data, std::uint32_t length);
void anim_write_activations(EntrySink sink, void* user);
void anim_write_running(EntrySink sink, void* user);
void anim_write_anims(EntrySink sink, void* user);
// The readers, one entry each.
void restore_activations(const char* item, const void* data, std::uint32_t length);
void restore_running_anims(const char* item, const void* data, std::uint32_t length);
void restore_anims(const char* item, const void* data, std::uint32_t length);

}  // namespace qeff
