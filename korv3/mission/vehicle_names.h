#pragma once
// The type word and the name a mission vehicle is created under, taken from
// its record's name: the type word is the name cut at its first '_', the
// sub-type what follows that '_'. The old game built both in fixed buffers
// beside a copy of the record's bytes; with the fixes switch off that layout
// is reproduced on a byte image of the record, so that long names come out as
// they did in the old game.
//
// Main thread only (no state).

#include <cstddef>
#include <cstdint>
#include <string>

#include "korv3/ai_records/ai_param_block.h"

namespace korv3 {

// The record's bytes as the old game held them: a leading word, then the
// parameter block from its net number on.
inline constexpr std::size_t kVehicleRecordImageSize = 208;
inline constexpr std::size_t kVehicleRecordLeadBytes = 4;

struct VehicleRecordImage {
    std::uint8_t bytes[kVehicleRecordImageSize] = {};
};

// The image of a parameter block (leading word 0).
VehicleRecordImage vehicle_record_image(const ai::AiParamBlock& block);

struct VehicleNames {
    std::string type;
    std::string name;
    std::string sub_type;
    bool has_sub_type = false;
};

// With `fixes` both are whole copies of `record_name`. Without, the old
// buffers are emulated on `image`: the image comes back as the old game would
// have written it into the record (a name of 32 or more characters changes
// its net number and what follows).
VehicleNames vehicle_names(const char* record_name, bool fixes, VehicleRecordImage& image);

}  // namespace korv3
