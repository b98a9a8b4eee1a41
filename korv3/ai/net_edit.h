#pragma once
// Editable AI nets: a net file read into a table of editor nodes, kept in
// step with the file's entries, and compiled into the live net the AI runs
// (by the header's version: 105 an old path net, 106 a behaviour net, 107 a
// waynet, 108 a region).
//
// Compile mode: a short-lived edit net reads a file, compiles it and is
// destroyed; the compiled net stays in the net registry. Edit mode: the AI
// net editor keeps one for the net being edited; every accepted change is
// written into the file's entries at once, and the editor's save writes the
// file out. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/rdr_file.h"

namespace korv3::ai {

class Region;

class CQAiNetEdit : public AiNet, public EditNetSource {
public:
    // Edits (compile false) or compiles (compile true) net `number`, read
    // from the file named `file_name` (none: the held net's name, else
    // "net_%02d" of the number).
    CQAiNetEdit(std::int32_t number, const char* file_name, bool compile);
    // Deletes the nodes and releases the file; the held net stays alive.
    ~CQAiNetEdit() override;

    AiNet* as_ai_net() override { return this; }
    CompiledNet* as_compiled_net() override;
    Region* as_region() override;
    const char* name() override;
    bool kind_flag() override { return false; }

    // EditNetSource (the behaviour net compiler reads the nodes through it).
    std::int32_t version() const override { return header.version; }
    std::int32_t net_number() const override { return header.net_number; }
    std::int32_t node_count() const override { return static_cast<std::int32_t>(table.size()); }
    const NodeRecord* node(std::int32_t i) const override;
    std::unique_ptr<CompiledNet>& compiled() override { return compile_slot_; }

    // The held net (the compiled net this edit net stands for), or none.
    AiNet* held() const { return held_; }
    void discard_compiled();

    // The node at `place` (the placeholder for a place outside the table).
    NetNode* node_by_index(std::int32_t place);
    // The first table place holding exactly `element`, or -1.
    std::int32_t place_of(const qnet::Element* element) const;
    NetNode* placeholder() const { return placeholder_; }

    NetNode* add_node(NetNode* node);
    bool remove_node(NetNode* node);
    bool unlink_nodes(NetNode* from, qnet::Element* to);
    void save_node(NetNode* node, bool remove);
    void save_changes();
    void renumber_links();

    CompiledNet* compile_behaviour_net();
    AiNet* compile_net105();
    AiNet* compile_waynet();
    Region* compile_region();

    struct RegionCheck {
        bool ok = false;
        std::int32_t ring_length = 0;
        std::int32_t start = -1;
    };
    RegionCheck check_region();
    void build_region_edges(Region& region, std::int32_t start);

    NetFile* file() const { return file_; }
    bool editable() const { return editable_ != 0; }
    bool dirty() const { return dirty_ != 0; }

    NetHeader header;

private:
    AiNet* held_ = nullptr;
    std::uint8_t editable_ = 0;
    std::uint8_t dirty_ = 0;
    NetFile* file_ = nullptr;
    NetNode* placeholder_ = nullptr;
    std::unique_ptr<CompiledNet> compile_slot_;
    std::int32_t requested_ = 0;
};

// Compiles the mission's nets 1 to 99 (the compiled nets stay in the registry).
void load_mission_nets();

// Reports through the engine's error report under the net editor's name.
void net_edit_report(std::uint32_t kind, std::int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace korv3::ai
