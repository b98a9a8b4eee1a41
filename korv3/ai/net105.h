#pragma once
// Old path nets (net files of version 105): a named net with a type, a path
// width, the ranges that govern activation, attack, pursuit and return, and up
// to 99 nodes with a value, a position and up to three links. Every one joins
// a global chain, through which the basic vehicle controls find a net by its
// number and hang extra nodes on it. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/qreader/node.h"
#include "korv3/ai/net_object.h"

namespace korv3::ai {

class Net105Node : public qnet::Element {
public:
    using Segment = std::array<std::uint8_t, 60>;

    float position[3] = {0, 0, 0};
    std::int32_t link_numbers[3] = {-1, -1, -1};
    Net105Node* links[3] = {nullptr, nullptr, nullptr};
    // One zero-filled block per link with a number of 0 or more; the vehicle
    // controls fill them.
    std::unique_ptr<Segment> segments[3];
    std::int32_t value = 0;
    std::int32_t number = -1;
    Net105Node* next = nullptr;
};

// The one node that fills table places without a node.
Net105Node* net105_empty_node();

class Net105 : public AiNet {
public:
    static constexpr std::size_t kNameSize = 20;
    static constexpr std::int32_t kMostNodes = 99;

    // Reads a new net from the net file's entry list (keys among its items).
    static Net105* read(const qrdr::Node* root, const char* file_name, std::int32_t net_number);
    ~Net105() override;

    bool kind_flag() override { return false; }

    Net105Node* add_extra_node();

    std::int32_t net_number = 0;
    char net_name[kNameSize] = {};
    std::int32_t type = 0;
    float path_width = 10.0f;
    float activate_radius = 0;
    float attack_radius = 0;
    float attack_dwell = 0;
    float not_pursuit_dwell = 0;
    float pursuit_max = 0;
    float pursuit_min = 0;
    float return_range = 0;
    Net105Node* first_node = nullptr;
    Net105* next_net = nullptr;
    Net105* previous_net = nullptr;
    std::vector<std::unique_ptr<Net105Node>> extra_nodes;

private:
    Net105();
};

// The first net of the global chain (walk on through next_net).
Net105* net105_first();

}  // namespace korv3::ai
