#pragma once
// The vehicle AI editor's changes written into the mission's vehicle file
// "aiv.qrd". A record is patched, not regenerated: every item of the stored
// record whose values did not change is copied byte for byte (values pass
// through conversions on reading that do not give back the same bits), only
// the keys whose fields changed get a new encoding, keys the record lacks are
// appended and tags this code does not know are kept. The file is rebuilt
// from its bytes: only the records being edited are replaced or added.
//
// The file in its binary reader form: little-endian 32-bit words, a node being
// a type word (1 whole number, 2 decimal, 3 text, 4 list) and its body; a
// list's count counts the list's own length element. The file is one list
// whose first item is the records list, in which a record is a text (the
// vehicle's name) followed by a list (its value list). Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korv3/ai/aiv_file.h"

namespace korv3::ai {

// The result of an editor save: status 1 saved, 0 not; the third text is the
// line shown after a successful save, the fourth the reason when nothing was
// saved (the first two are the editor's save step's).
struct NetSave {
    std::uint8_t status = 0;
    std::string texts[4];
};

}  // namespace korv3::ai

namespace korv3 {

using AivBytes = std::vector<std::uint8_t>;

// ---- The editor's services that the saving uses. The editor installs them;
// until then the file reads as missing and nothing is saved.

// A save operation that the editor keeps to run once the user named the
// campaign copy.
using EditorSaveOperation = void (*)();

struct EditorServices {
    bool (*read_aiv)(std::string& path, AivBytes& bytes) = nullptr;
    bool (*save_ready)(EditorSaveOperation operation) = nullptr;
    ai::NetSave (*save_changes)(const std::string& archive, const std::string& entry, const AivBytes& bytes,
                                bool may_add) = nullptr;
    void (*keep_saved)(const std::string& archive, const AivBytes& bytes) = nullptr;
};
// Installs the editor's services; an empty record puts back the defaults.
void set_editor_services(const EditorServices& services);
// The services installed now, with the defaults where none is, so a caller
// can change some and leave the others.
EditorServices editor_services();

// The bytes of "aiv.qrd" from the first open archive that holds it (or those
// saved for that archive while the program runs), with the archive's path.
bool editor_read_aiv(std::string& path, AivBytes& bytes);
// True when the changes may be saved now; otherwise the editor asks for a
// campaign copy's name and runs `operation` once it is made.
bool editor_save_ready(EditorSaveOperation operation);
ai::NetSave editor_save_changes(const std::string& archive, const std::string& entry, const AivBytes& bytes,
                                bool may_add);
void editor_keep_saved(const std::string& archive, const AivBytes& bytes);

// ---- File operations. Nodes are walked with qrdr::skip_reader_node.

struct AivRecordPlace {
    std::string name;
    std::size_t start = 0;  // the value list's first byte
    std::size_t end = 0;    // just past it
};
// The records of the file in file order and where the records list ends.
bool aiv_index_records(const std::uint8_t* file, std::size_t length, std::vector<AivRecordPlace>& entries,
                       std::size_t& end);

// The new bytes of one value list: `stored` is the stored value list (null for
// a vehicle the file lacks); empty when the stored record does not read.
AivBytes aiv_patch_record(const std::uint8_t* stored, std::size_t length, const ai::AivRecord& edited,
                          std::int32_t has_korv3, std::int32_t korv3_value, const char* name);

using AivEdit = std::pair<std::string, AivBytes>;
// The file with each edit in the place of the first record of its name and
// the edits of vehicles new to the file appended; empty when it does not
// index.
AivBytes aiv_virirod_file(const std::uint8_t* file, std::size_t length, const std::vector<AivEdit>& edits);

// The value lists of single keys for a record in the file's units.
AivBytes aiv_encode_key(const char* key, const ai::AivRecord& record);
AivBytes aiv_encode_pilot(const ai::AivRecord& record);
AivBytes aiv_encode_sound_tag(const std::string& tag);
AivBytes aiv_encode_vlist(const ai::AivRecord& record);

// ---- The edit store (one per process).

void aiv_apply_edit(const char* name, const ai::AivRecord& record, std::int32_t has_korv3,
                    std::int32_t korv3_value);
void aiv_clear_edits();
ai::NetSave aiv_save_edits();

}  // namespace korv3
