#pragma once
// Behaviour nodes: the nodes of a compiled net. Each carries a kind tag (what
// the node does; the state factory picks the running state by it) and links to
// the nodes that follow. A net node becomes one node step; every link becomes
// a chain of steps, one for each step key the node has (speed, waits, valve,
// scans, jump, sound, gate, shunt, valve union, valve assignment), ending at
// the target node's step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/net_object.h"
#include "korv3/ai/rdr_file.h"

namespace korv3::ai {

class Valve;

// Kind tags.
inline constexpr std::uint32_t kNullKind = 0x5BC8D0;
inline constexpr std::uint32_t kDefaultKind = 0x5CB278;
inline constexpr std::uint32_t kSpeedKind = 0x5CB488;
inline constexpr std::uint32_t kWaitIntervalKind = 0x5CB560;
inline constexpr std::uint32_t kWaitTimeKind = 0x5CB638;
inline constexpr std::uint32_t kValveKind = 0x5CB710;
inline constexpr std::uint32_t kCanLeaveKind = 0x5CBCA8;
inline constexpr std::uint32_t kCanLeaveZeroKind = 0x5CBD60;
inline constexpr std::uint32_t kScanKind = 0x5CBBD0;
inline constexpr std::uint32_t kJumpKind = 0x5CBAF8;
inline constexpr std::uint32_t kSoundKind = 0x5CC008;
inline constexpr std::uint32_t kGateKind = 0x5CC0E0;
inline constexpr std::uint32_t kShuntKind = 0x5CC1B8;
inline constexpr std::uint32_t kUnionKind = 0x5CC368;
inline constexpr std::uint32_t kAssignKind = 0x5CC440;
inline constexpr std::uint32_t kNodeKind = 0x5CC6F0;
inline constexpr std::uint32_t kBackupNodeKind = 0x5CC7A8;
inline constexpr std::uint32_t kDeployNodeKind = 0x5CC898;
inline constexpr std::uint32_t kMcbWaitNodeKind = 0x5CBF30;

// Setting ids of scan steps (second value not 0 / 0).
inline constexpr std::int32_t kScanAimOn = 0x4D9C20, kScanAimOff = 0x4D9C30;
inline constexpr std::int32_t kScanHitOn = 0x4D9C40, kScanHitOff = 0x4D9C50;
inline constexpr std::int32_t kScanTimeOn = 0x4D9C60, kScanTimeOff = 0x4D9C70;
inline constexpr std::int32_t kCanLeaveOn = 0x4D9C80, kCanLeaveOff = 0x4D9CA0;

class CQAiNetEdit;

// One node of an editable net (net_edit.cpp): a copy of its file record, the
// net that owns it, and whether it is that net's placeholder node. Every
// accepted change is saved into the owner's file entries at once; the
// placeholder refuses every change.
class NetNode : public qnet::Element {
public:
    explicit NetNode(CQAiNetEdit* net = nullptr) : owner(net) {}
    NetNode(CQAiNetEdit* net, const NodeRecord& copy) : record(copy), owner(net) {}
    NetNode* as_net_node() override { return this; }

    NetNode* link_target(std::int32_t k);
    std::int32_t link_position(qnet::Element* element);
    bool add_link(qnet::Element* element);
    bool remove_link(qnet::Element* element);
    bool set_position(const float point[3]);
    void renumber_links();
    void arrange_links();

    NodeRecord record;
    CQAiNetEdit* owner = nullptr;
    bool placeholder = false;
};

// The vehicle's facts from the brain hooks (their `describe`): its name, the
// count that gates its command 12 (a jump step's capacity), and the world
// position kept with its scene node (null without one).
struct VehicleFacts {
    const char* name = nullptr;
    std::int32_t count = 0;
    const float* position = nullptr;
};

class BehaviourState;
class Brain;
struct Frame;

// The scratch record of one link choice: where the weighed link leads, seen
// from the node being left (`state` -1 before the first aim, 0 after).
struct AimRecord {
    float state = -1.0f;
    float distance = 0.0f;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};

    // Aims from `origin` at `target`; a target within about one unit takes
    // the fallback heading (x, z) instead and moves the origin behind it.
    void aim(const float target[3], const float fallback_heading[2]);
};

// The weight every node gives its links: anything positive passes.
inline constexpr float kNodeLinkWeight = 1048575.0f;

class Behaviour : public qnet::Element {
public:
    explicit Behaviour(std::uint32_t tag) : kind(tag) {}

    qnet::Element* missing_element(std::int32_t index) override;
    Behaviour* as_behaviour() override { return this; }

    virtual std::int32_t link_count() { return 0; }
    virtual Behaviour* link(std::int32_t i);
    virtual bool position(float out[3]) const;
    virtual void position_or_default(float out[3]) const;
    virtual std::int32_t index_of_link(qnet::Element* element);
    virtual const char* name() const { return nullptr; }
    virtual bool set_position(const float /*point*/[3]) { return false; }
    virtual bool add_link(qnet::Element* /*element*/) { return false; }
    virtual bool remove_link(qnet::Element* /*element*/) { return false; }
    virtual bool has_link(qnet::Element* element);
    virtual bool set_link(qnet::Element* /*element*/, std::int32_t /*i*/) { return false; }
    virtual bool clear_link(std::int32_t /*i*/) { return false; }
    virtual bool link_usable(std::int32_t /*i*/) { return true; }
    virtual void resolve(CompiledNet& /*net*/) {}
    // The running state of this behaviour in `frame`: the state factory
    // (states.cpp) picks its class by the kind tag.
    virtual std::unique_ptr<BehaviourState> make_state(Frame& frame);
    virtual bool condition(const VehicleFacts* /*facts*/, Behaviour* /*previous*/) { return true; }
    // How much a vehicle leaving `node` wants this link (0: not passable).
    // Nodes aim the record at themselves; steps pass their next's weight
    // when their test holds.
    virtual float link_weight(Brain& brain, Behaviour* node, AimRecord& aim);

    const std::uint32_t kind;
    std::uint8_t mark = 0;
    std::int32_t word = 0;
};

// The shared behaviours, made once on first use and never deleted.
Behaviour* null_behaviour();
Behaviour* default_behaviour();

// A behaviour with one successor.
class Step : public Behaviour {
public:
    explicit Step(std::uint32_t tag) : Behaviour(tag), next(null_behaviour()) {}

    std::int32_t link_count() override;
    Behaviour* link(std::int32_t i) override;
    void position_or_default(float out[3]) const override;
    std::int32_t index_of_link(qnet::Element* element) override;
    bool add_link(qnet::Element* element) override;
    bool remove_link(qnet::Element* element) override;
    bool has_link(qnet::Element* element) override;
    bool set_link(qnet::Element* element, std::int32_t i) override;
    bool clear_link(std::int32_t i) override;
    void resolve(CompiledNet& net) override;
    float link_weight(Brain& brain, Behaviour* node, AimRecord& aim) override;

    Behaviour* next;
    std::int32_t next_index = 0;
    std::uint8_t pending = 0;
    std::uint8_t dangling = 0;
};

class ValueStep : public Step {
public:
    ValueStep(std::uint32_t tag, float v) : Step(tag), value(v) {}
    bool condition(const VehicleFacts* facts, Behaviour* previous) override;
    float link_weight(Brain& brain, Behaviour* node, AimRecord& aim) override;
    float value;
};

class ValveStep : public Step {
public:
    ValveStep(Valve* v, std::int32_t wanted) : Step(kValveKind), valve(v), expected(wanted) {}
    bool condition(const VehicleFacts* facts, Behaviour* previous) override;
    float link_weight(Brain& brain, Behaviour* node, AimRecord& aim) override;
    Valve* valve;
    std::int32_t expected;
};

class ScanStep : public Step {
public:
    struct Entry {
        std::int32_t setting = 0;
        std::int32_t argument = 0;
    };
    ScanStep(std::uint32_t tag, std::vector<Entry> list) : Step(tag), entries(std::move(list)) {}
    std::vector<Entry> entries;
};

class SoundStep : public Step {
public:
    explicit SoundStep(void* handle) : Step(kSoundKind), sound(handle) {}
    void* sound;
};

class GateStep : public Step {
public:
    explicit GateStep(const char* gate);
    bool condition(const VehicleFacts* facts, Behaviour* previous) override;
    float link_weight(Brain& brain, Behaviour* node, AimRecord& aim) override;
    std::string gate;
    std::uint8_t has_name = 0;
};

class UnionStep : public Step {
public:
    explicit UnionStep(const std::vector<ValvePair>& list) : Step(kUnionKind), pairs(list) {}
    bool condition(const VehicleFacts* facts, Behaviour* previous) override;
    float link_weight(Brain& brain, Behaviour* node, AimRecord& aim) override;
    std::int32_t union_word = 0;
    std::vector<ValvePair> pairs;
};

class AssignStep : public Step {
public:
    AssignStep(Valve* v, std::int32_t assigned) : Step(kAssignKind), valve(v), value(assigned) {}
    Valve* valve;
    std::int32_t value;
};

// The step that stands for a net node.
class NodeStep : public Behaviour {
public:
    // Keeps targets up to the last one that is not -1.
    NodeStep(std::uint32_t tag, const float at[3], const std::int32_t* places, std::int32_t count);

    std::int32_t link_count() override;
    Behaviour* link(std::int32_t i) override;
    bool position(float out[3]) const override;
    std::int32_t index_of_link(qnet::Element* element) override;
    const char* name() const override { return has_name != 0 ? name_text.c_str() : nullptr; }
    bool set_position(const float point[3]) override;
    bool add_link(qnet::Element* element) override;
    bool remove_link(qnet::Element* element) override;
    bool has_link(qnet::Element* element) override;
    bool set_link(qnet::Element* element, std::int32_t i) override;
    bool clear_link(std::int32_t i) override;
    void resolve(CompiledNet& net) override;

    std::string name_text;
    std::uint8_t has_name = 0;
    float pos[3] = {0, 0, 0};
    std::vector<std::int32_t> targets;
    std::vector<Behaviour*> links;
    std::uint8_t resolved = 0;

private:
    std::int32_t link_position(qnet::Element* element);
};

class DeployNode : public NodeStep {
public:
    using NodeStep::NodeStep;
    void resolve(CompiledNet& net) override;

    Valve* first_valve = nullptr;
    std::uint8_t flag = 0;
    Valve* second_valve = nullptr;
    std::int32_t value = 0;
    std::int32_t deploy_target_place = -1;
    Behaviour* deploy_target = nullptr;
};

class McbWaitNode : public NodeStep {
public:
    using NodeStep::NodeStep;
    Valve* valve = nullptr;
    std::uint8_t flag = 0;
    float value = 0;
};

}  // namespace korv3::ai

#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS) R(*NAME) PARAMS = nullptr;

namespace korv3::ai {

struct EditNetHooks {
#include "korv3/ai/edit_net_hooks.def"
};
EditNetHooks& edit_net_hooks();

// What the compiler reads of an editable net (the editor's net provides it).
class EditNetSource {
public:
    virtual ~EditNetSource() = default;
    virtual std::int32_t version() const = 0;
    virtual std::int32_t net_number() const = 0;
    // The node table's size, and the record of entry i: null for an empty
    // entry or the placeholder node.
    virtual std::int32_t node_count() const = 0;
    virtual const NodeRecord* node(std::int32_t i) const = 0;
    // The compiled net the edit net holds (it owns it).
    virtual std::unique_ptr<CompiledNet>& compiled() = 0;
};

// The most table places one compiled net may have.
inline constexpr std::int64_t kMostNetPlaces = std::int64_t{1} << 22;

struct CompileRecord {
    EditNetSource* edit = nullptr;
    std::vector<std::int32_t> slot_map;
    std::int64_t slot_count = 0;
    std::int32_t largest_link_count = 0;
    CompiledNet* net = nullptr;
    std::int32_t next_free = 0;
    std::int32_t link_count = 0;
    std::int32_t link_index = 0;
    std::int32_t* tail = nullptr;
    std::int32_t spare = -1;
    std::int32_t current_target = 0;
    std::vector<std::unique_ptr<Behaviour>> overflow;
};

// The number of step keys a record has.
std::int32_t step_key_count(const NodeRecord& record);
// Appends the record's chain of steps for the current link.
void compile_node_steps(CompileRecord& record, const NodeRecord& node);
// Compiles a version-106 editable net; null for any other version (or a net
// too large, with one line in the log).
CompiledNet* compile_behaviour_net(EditNetSource& edit);

}  // namespace korv3::ai
