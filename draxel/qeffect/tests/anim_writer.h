#pragma once
// A test-only writer of animation files: definitions, their lists, reset
// sequence and sequences of events, from tables; the byte positions it wrote
// each definition and event at, so that tests can change single fields.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace anim_test {

using Bytes = std::vector<std::uint8_t>;

template <class T>
void put(Bytes& b, std::size_t offset, T v) {
    if (b.size() < offset + sizeof v) b.resize(offset + sizeof v);
    std::memcpy(b.data() + offset, &v, sizeof v);
}
void put_name(Bytes& b, std::size_t offset, const std::string& name, std::size_t size = 32);

// An event of `length` bytes (zeros after the header).
Bytes event(std::uint8_t kind, std::uint32_t length, std::uint8_t start_mode = 3, float start = 0.0f);

struct Sequence {
    std::string name;
    std::uint8_t initial_state = 0;
    std::vector<Bytes> events;
};

struct Prereq {
    std::int32_t required = 1;
    std::uint8_t kind = 1;
    std::int32_t active = 0;
    std::string name;
};

struct Definition {
    std::string name;
    std::string anim_name;       // the root node's name
    std::string anim_root_name;  // empty: the same as anim_name
    std::uint32_t flags = 0;
    std::uint8_t state = 1;
    std::uint8_t activation = 3;
    std::uint8_t priority = 0;
    float reset_time = 0;
    float health = 0;
    float threshold = 0;
    float range_min = 0, range_max = 0;
    std::uint8_t prereq_min = 0;
    // The lists' element names from element 1 (the writer adds element 0).
    std::vector<std::string> objects, nodes, lights, puffers, sounds, statics, effects;
    std::vector<Prereq> prereqs;
    std::vector<std::string> refs;
    std::vector<Bytes> reset_events;
    std::vector<Sequence> sequences;
};

struct File {
    std::uint32_t signature = 0x08170616;
    std::uint32_t version = 39;
    std::uint32_t anim_list_count = 1;
    // Index 0 is written as a blank definition before these.
    std::vector<Definition> definitions;
    std::vector<std::string> script_names;
    float gravity = -9.8f;
};

struct Written {
    Bytes bytes;
    std::size_t world_header_at = 0;
    std::vector<std::size_t> definition_at;  // by table index (0 the blank)
    // (table index, sequence index or -1 for the reset sequence, event index)
    std::map<std::tuple<int, int, int>, std::size_t> event_at;
    std::map<std::pair<int, int>, std::size_t> sequence_at;  // its header
    std::size_t script_names_at = 0;
};

Written write(const File& file);

// Writes the bytes to a temporary file and answers its path (removed by the
// test's own clean-up through `remove_written`).
std::string to_temp_file(const Bytes& bytes);
void remove_written();

}  // namespace anim_test
