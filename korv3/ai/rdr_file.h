#pragma once
// The mission's AI reader files: one object a file, loaded through the reader
// when its first user takes a reference and unloaded when the last lets go,
// handing out its entries by index. A file's top node is a one-item list
// holding the entry list: header items, then (name, value) pairs.
//
// The AI net files add their header (version, name, position), the node
// entries parsed into node records, and the editor's overlay of edited nodes.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrdr {
struct Node;
}

namespace korv3::ai {

class Valve;

// What the AI data readers reach outside the reader: the sound module's and
// the text table's look-ups. Empty entries answer none (the key itself for
// translate).
struct AiDataCalls {
    void* (*find_sound)(const char* name) = nullptr;
    const char* (*translate)(const char* key) = nullptr;
};
AiDataCalls& ai_data_calls();

// A key translated through the game text table.
const char* translate_name(const char* key);

class RdrFile {
public:
    // The most references counted.
    static constexpr std::int32_t kMostReferences = 128;

    // `name` with or without the suffix ".qrd" (another suffix is reported and cut).
    explicit RdrFile(const char* name);
    virtual ~RdrFile();
    RdrFile(const RdrFile&) = delete;
    RdrFile& operator=(const RdrFile&) = delete;

    virtual bool unedited(const char* /*name*/) { return true; }
    virtual bool unload();
    virtual void after_load() {}

    // Takes a reference; true when this call loaded the file. A reference
    // past the most counted is refused: false, with one line in the log.
    bool acquire();
    void release();
    bool load();

    std::int32_t entry_count() const;
    // The value node of entry i and its name (null when the name is no text).
    const qrdr::Node* entry_node(std::int32_t i, const char** name) const;
    // The value of `key` anywhere in the file (depth-first key search).
    const qrdr::Node* find(const char* key) const;

    const std::string& name() const { return name_; }
    const qrdr::Node* root() const { return root_; }
    bool loaded() const { return root_ != nullptr; }
    std::int32_t references() const { return references_; }
    std::int32_t header_item_count() const { return header_items_; }

protected:
    // The entry list, or null when the file is not loaded or not in entry form.
    const qrdr::Node* entry_list() const;

    std::string name_;
    qrdr::Node* root_ = nullptr;
    std::int32_t references_ = 0;
    std::int32_t refused_ = 0;  // references refused past the most counted
    std::int32_t header_items_ = 0;
};

// Files that add nothing to the reader file (targets, traps).
class RecordFile : public RdrFile {
public:
    using RdrFile::RdrFile;
};

struct NetHeader {
    std::int32_t net_number = 0;
    std::int32_t version = 106;
    std::int32_t position_given = 0;
    float x = 0, y = 0, z = 0;
    std::int32_t header_items = 0;
    std::optional<std::string> name;

    bool operator==(const NetHeader& other) const;
};

// A valve named by a node, with a whole number.
struct ValvePair {
    Valve* valve = nullptr;
    std::int32_t value = 0;
    bool operator==(const ValvePair&) const = default;
};

struct NodeRecord {
    std::int32_t kind = 0;  // 0 placed node, 1 link node
    std::int32_t number = -1;
    float x = 0, y = 0, z = 0;
    std::int32_t speed_on = 0;
    float speed = 1.0f;
    std::int32_t wait_interval_on = 0;
    float wait_interval = 0;
    std::int32_t wait_time_on = 0;
    float wait_time = 0;
    std::int32_t valve_value = 0;
    Valve* valve = nullptr;
    bool valve_has_third = false;
    std::int32_t valve_third = 0;
    std::int32_t can_leave_on = 0;
    std::int32_t can_leave = 1;
    std::int32_t jump_on = 0;
    float jump = 10.0f;
    std::int32_t scan_aim[2] = {0, 0};
    std::int32_t scan_hit[2] = {0, 0};
    std::int32_t scan_time[2] = {0, 0};
    bool hidden_given = false, hidden = false;
    bool fixed_given = false, fixed = false;
    bool autonext_given = false, autonext = true;
    bool visible_given = false, visible = true;
    bool deploy_given = false;
    std::uint8_t deploy_item2 = 0;
    std::uint8_t deploy_item4 = 0;
    std::int16_t deploy_item5 = 0;
    Valve* deploy_first = nullptr;
    Valve* deploy_second = nullptr;
    bool arrange_given = false;
    float arrange = 0;
    bool mcbwait_given = false;
    std::uint8_t mcbwait_item2 = 0;
    float mcbwait_item3 = 0;
    Valve* mcbwait_valve = nullptr;
    void* sound = nullptr;
    bool backup = false;
    bool shunt = false;
    std::optional<std::string> display_name;
    std::optional<std::string> aux_name;
    std::vector<std::int32_t> links;
    std::optional<std::string> gate;
    std::optional<std::vector<ValvePair>> valve_union;
    std::optional<ValvePair> valve_assign;

    bool operator==(const NodeRecord& other) const;
};

// Resets the record, then parses one node entry into it.
void read_net_node(NodeRecord* record, const qrdr::Node* value, const char* entry_name);
void read_node_keys(NodeRecord* record, const qrdr::Node* value);

class NetFile : public RdrFile {
public:
    NetFile(std::int32_t number, const char* name);

    bool unload() override;
    void after_load() override;

    // Entry i's record: the edit stored under its name (null for a deleted
    // node), else the entry parsed into the scratch record, valid until the
    // next look-up on this file.
    const NodeRecord* net_at(std::int32_t i, const char** name);
    const NodeRecord* parsed_at(std::int32_t i, const char** name);
    const NodeRecord* node_named(const char* name);
    // Records an editor's change of one node; null deletes it.
    void store_edit(const char* name, const NodeRecord* record);
    bool needs_saving();

    const NetHeader& header() const { return header_; }
    // The editor's header, compared with the file's by needs_saving.
    void set_header(const NetHeader& header) { header_ = header; }
    // The entry list (header items and node entries), or null.
    const qrdr::Node* entries() const { return entry_list(); }
    const std::string& base_name();
    const std::map<std::string, std::unique_ptr<NodeRecord>>& edits() const { return edits_; }

private:
    NetHeader read_header(bool report);

    const qrdr::Node* last_entry_ = nullptr;
    const char* last_name_ = nullptr;
    NodeRecord scratch_;
    const NodeRecord* last_record_ = nullptr;
    // The file's own record of the entry store_edit compared with last: an
    // editor's change of one node (a node losing its links one by one) stores
    // it again and again, and the entry is parsed once for all of them.
    const qrdr::Node* stored_entry_ = nullptr;
    NodeRecord stored_record_;
    std::map<std::string, std::unique_ptr<NodeRecord>> edits_;
    NetHeader header_;
    std::string base_name_;
};

// "net_%02d" for net number n, in one shared 32-byte buffer.
const char* net_section_name(std::int32_t n);
// The name of node N's entry in a net file: "node_NN", two digits at least.
std::string net_node_name(std::int32_t number);
NetFile* open_net_file(std::int32_t number, const char* name);
void release_net_file(NetFile* file);
const std::map<std::string, std::unique_ptr<NetFile>>& net_files();
// Each of the mission's AI net files that the reader has ("net_01.qrd" to
// "net_99.qrd"), in number order: opened, given to `visit`, released. Stops
// after a visit that answers false.
void visit_net_files(const std::function<bool(std::int32_t number, NetFile& net)>& visit);

}  // namespace korv3::ai
