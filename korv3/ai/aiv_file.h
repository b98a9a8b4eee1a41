#pragma once
// The mission's vehicle file "aiv": one record per AI vehicle (mechs,
// vehicles, the player's lancemates, the player's own start), each a vehicle
// name followed by its value list: kind, position, yaw and team by place, then
// keys that fill the AI parameters and add valve orders. A record is parsed
// afresh for every look-up. The vehicle editor's changes are kept as edits
// that every later look-up answers instead of the file's record, until the
// per-mission reset clears them or the file is unloaded.
//
// The file holds plain distances and degrees; a record as read holds the
// working units (squared ranges, radians). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korv3/ai/ai_params.h"
#include "korv3/ai/rdr_file.h"

namespace qrdr {
struct Node;
}

namespace korv3::ai {

// One vehicle's record: its AI parameters and the record's korv3 key. While
// any record exists the vehicle file stays loaded.
class AivRecord : public AiParams {
public:
    AivRecord();
    AivRecord(const AivRecord& other);
    AivRecord& operator=(const AivRecord& other) = default;
    ~AivRecord() override;

    std::int32_t has_korv3 = 0;
    std::int32_t korv3_value = 0;
};

class AivFile : public RdrFile {
public:
    AivFile();
    ~AivFile() override;

    bool unedited(const char* name) override { return edited_record(name) == nullptr; }
    bool unload() override;

    // Keeps the editor's record under the name; false when nothing changed
    // (no name, or an equal edit already kept).
    bool store_edit(const char* name, const AivRecord& record);
    const AivRecord* edited_record(const char* name) const;
    void clear_edits();

private:
    std::unique_ptr<std::map<std::string, std::unique_ptr<AivRecord>>> edits_;
};

// The shared vehicle file, made on first use (loaded by the first record).
AivFile& aiv_file();

// The record of a named vehicle: its stored edit, else its entry parsed. None
// (the record left as it was) for no name, an unloaded file or no such entry.
AivRecord* aiv_record_load(AivRecord* record, const char* name);
// The start of a named vehicle: its start point (three floats) and heading
// from its record, written where given; 1 when the record was found, else 0
// with nothing written.
std::int32_t aiv_start(const char* name, float* point, float* heading);
// Entry `index` of the file with its name; none for an index outside the
// entries or a file not in entry form.
AivRecord* aiv_record_at(AivRecord* record, std::int32_t index, const char** name);
// Parses one record's value list; none when there is no value.
AivRecord* aiv_parse_record(AivRecord* record, const qrdr::Node* value, const char* name);

// The lancemates' voices: the record names their pilots go by, with the tag of
// each one's radio voice. These are the old game's data and not part of this
// source: the table is empty until one is installed, and the first record that
// would have used it says so in the log. A row marked `fixes_only` (another
// spelling of a lancemate's record name) counts only with the always-on fixes.
struct LancemateVoice {
    std::string record_name;
    std::string voice_tag;
    bool fixes_only = false;
};
void set_lancemate_voices(std::vector<LancemateVoice> rows);
const std::vector<LancemateVoice>& lancemate_voices();

}  // namespace korv3::ai
