#pragma once
// Numbered nets: every graph the AI walks (path nets, vehicle nets, waynets,
// regions, edit copies) is a `qnet::Object` in one process-wide registry that
// finds a net by its number. `korv3::ai::CompiledNet` is the net whose nodes
// are behaviour nodes, the one the brains run.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace korv3::ai {
class Behaviour;
class NetNode;
class CompiledNet;
class Region;
class NetPart;
struct Frame;
}  // namespace korv3::ai

namespace qnet {

// An element of a net's node table.
class Element {
public:
    // Tells the freed-net watch.
    virtual ~Element();
    // The element that stands for an index beyond the table.
    virtual Element* missing_element(std::int32_t /*index*/) { return nullptr; }
    virtual korv3::ai::NetNode* as_net_node() { return nullptr; }
    virtual korv3::ai::Behaviour* as_behaviour() { return nullptr; }
};

class Object {
public:
    explicit Object(std::int32_t number);
    // Leaves the registry; never deletes the elements (derived nets do).
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::int32_t number;
    std::int32_t construction_number;
    std::vector<Element*> table;
};

// Every live net in order of construction.
std::list<Object*>& net_list();
// True while clear_nets deletes the mission's nets.
bool clearing_nets();
// The oldest net with that number, or null.
Object* find_net(std::int32_t number);
// A number for a new net: the preferred one when it lies outside low..high-1
// and is free, else the first free one searched from the preferred one (or
// from low) up to high - 1 and on from low. A full range gives no number.
// Differs from the old game: a full range is a refusal the caller must check,
// not the number -1 passed on as a net's number.
[[nodiscard]] std::optional<std::int32_t> free_net_number(std::int32_t preferred, std::int32_t low,
                                                          std::int32_t high);
// Deletes the mission's nets (numbers 9999 and below); 10000 and up survive.
void clear_nets();

}  // namespace qnet

namespace korv3::ai {

class AiNet : public qnet::Object {
public:
    using qnet::Object::Object;
    virtual AiNet* as_ai_net() { return this; }
    virtual CompiledNet* as_compiled_net() { return nullptr; }
    virtual Region* as_region() { return nullptr; }
    // "net_%02d" of the number, in the shared net name buffer.
    virtual const char* name();
    virtual bool kind_flag() { return true; }
};

// The length of v (in double precision); v is divided by it when not 0.
float normalize(float v[3]);

class CompiledNet : public AiNet {
public:
    CompiledNet(std::int32_t number, std::int32_t capacity);
    // Deletes every node but the shared behaviours.
    ~CompiledNet() override;

    CompiledNet* as_compiled_net() override { return this; }
    // What a frame that runs this net keeps of it while it runs (states.cpp):
    // a plain link for compiled nets, waynets and the built-in net.
    virtual std::unique_ptr<NetPart> make_part(Frame& frame);

    qnet::Element* node_at(std::int32_t index);
    std::int32_t index_of(const qnet::Element* element) const;
    Behaviour* nearest_node(const float position[3]);
    // False when bit 0 already equals `on`; turning it on clears every node's mark.
    bool lock_search(bool on);

    std::uint8_t search_lock = 0;
};

}  // namespace korv3::ai
