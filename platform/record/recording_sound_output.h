#pragma once
// A sound output for tests: it keeps buffers as the silent output does, checks
// buffer formats as the real output does (PCM, 8 or 16 bits, 1 or 2 channels,
// a nonzero rate), writes every call as one line of text, lets a test end a
// play as if the sound had played out, and answers chosen operations with a
// chosen failure code.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/silent/silent_sound_output.h"
#include "platform/sound_output.h"

namespace platform {

class RecordingSoundOutput final : public SoundOutput {
public:
    RecordingSoundOutput();
    ~RecordingSoundOutput() override;
    RecordingSoundOutput(const RecordingSoundOutput&) = delete;
    RecordingSoundOutput& operator=(const RecordingSoundOutput&) = delete;

    // One line a call: the operation's name, then its id and values, such as
    // "play 3 1", "volume 3 -1000", "create 0x80 100" or "duplicate 3 4".
    const std::vector<std::string>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    // The calls that begin with `prefix` (a name and a space, say).
    std::vector<std::string> calls_of(const std::string& prefix) const;

    // Every later call of the operation `name` (the first word of its line)
    // answers `code` and does nothing; code 0 removes the failure.
    void fail(const std::string& name, std::int32_t code);
    // The buffer has played out: its status no longer says playing.
    void end_play(std::int32_t id);
    // Ends every play.
    void end_all_plays();
    // The buffer's status word, volume and the bytes it holds (empty for an unknown id).
    std::int32_t status_of(std::int32_t id);
    std::int32_t volume_of(std::int32_t id);
    std::vector<std::uint8_t> bytes_of(std::int32_t id);
    // Buffers alive now (the primary buffer included).
    std::size_t buffer_count() const { return live_.size(); }

    std::int32_t open(const void* device, void* out_object, void* outer) override;
    void close() override;
    std::int32_t set_cooperative_level(void* window, std::int32_t level) override;
    std::int32_t speaker_config(std::int32_t& config) override;
    std::int32_t create_buffer(const SoundBufferDesc& desc, std::int32_t& id) override;
    std::int32_t duplicate_buffer(std::int32_t id, std::int32_t& new_id) override;
    void release_buffer(std::int32_t id) override;
    std::int32_t get_format(std::int32_t id, PcmFormat& format) override;
    std::int32_t set_format(std::int32_t id, const PcmFormat& format) override;
    std::int32_t get_status(std::int32_t id, std::int32_t& status) override;
    std::int32_t restore(std::int32_t id) override;
    std::int32_t lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes, void*& first,
                      std::uint32_t& first_length, void** second, std::uint32_t* second_length) override;
    std::int32_t unlock(std::int32_t id, void* first, std::uint32_t first_length, void* second,
                        std::uint32_t second_length) override;
    std::int32_t play(std::int32_t id, std::uint32_t flags) override;
    std::int32_t stop(std::int32_t id) override;
    std::int32_t set_position(std::int32_t id, std::uint32_t offset) override;
    std::int32_t get_position(std::int32_t id, std::int32_t* play, std::int32_t* write) override;
    std::int32_t get_volume(std::int32_t id, std::int32_t& volume) override;
    std::int32_t set_volume(std::int32_t id, std::int32_t volume) override;
    std::int32_t set_pan(std::int32_t id, std::int32_t pan) override;
    std::int32_t get_frequency(std::int32_t id, std::uint32_t& frequency) override;
    std::int32_t set_frequency(std::int32_t id, std::uint32_t frequency) override;

private:
    // Notes the call; the failure code chosen for its operation, else 0.
    std::int32_t note(const std::string& line);

    SilentSoundOutput inner_;
    std::vector<std::string> calls_;
    std::map<std::string, std::int32_t> failures_;
    std::map<std::int32_t, bool> live_;
};

}  // namespace platform
