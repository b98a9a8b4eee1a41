#include "korv3/mission/vehicle_names.h"

#include <cstring>

namespace korv3 {
namespace {

static_assert(sizeof(ai::AiParamBlock) == kVehicleRecordImageSize - kVehicleRecordLeadBytes,
              "the parameter block is the record's bytes from its net number on");

// The old buffers: the type word's 20 bytes, right below an area of 236
// bytes whose start held the name and whose last 208 bytes the record's copy.
constexpr std::size_t kTypeBytes = 20;
constexpr std::size_t kAreaBytes = 236;
constexpr std::size_t kCopyAt = kAreaBytes - kVehicleRecordImageSize;  // 28
constexpr std::size_t kLongestName = kAreaBytes - 1;

// The text at `at` up to its zero or the end of `limit`.
std::string text_at(const std::uint8_t* at, const std::uint8_t* limit) {
    const std::uint8_t* end = at;
    while (end < limit && *end != 0) ++end;
    return std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
}

void split(const std::string& whole, VehicleNames& out) {
    const std::size_t cut = whole.find('_');
    out.type = whole.substr(0, cut);
    out.has_sub_type = cut != std::string::npos;
    out.sub_type = out.has_sub_type ? whole.substr(cut + 1) : std::string();
}

}  // namespace

VehicleRecordImage vehicle_record_image(const ai::AiParamBlock& block) {
    VehicleRecordImage image;
    std::memcpy(image.bytes + kVehicleRecordLeadBytes, &block, sizeof block);
    return image;
}

VehicleNames vehicle_names(const char* record_name, bool fixes, VehicleRecordImage& image) {
    VehicleNames out;
    const std::string given = record_name != nullptr ? record_name : "";
    if (fixes) {
        split(given, out);
        out.name = given;
        return out;
    }
    // The whole stretch of the old buffers: the type word's bytes, then the area.
    std::uint8_t buffer[kTypeBytes + kAreaBytes] = {};
    std::uint8_t* const area = buffer + kTypeBytes;
    std::uint8_t* const end = buffer + sizeof buffer;
    std::memcpy(area + kCopyAt, image.bytes, kVehicleRecordImageSize);
    // The name at the area's start, running over the copy when long.
    const std::size_t length = given.size() < kLongestName ? given.size() : kLongestName;
    std::memcpy(area, given.data(), length);
    area[length] = 0;
    // Moved 20 bytes lower into the type word's buffer; cut at its first '_'.
    std::memmove(buffer, area, length + 1);
    std::uint8_t* const underscore = static_cast<std::uint8_t*>(std::memchr(buffer, '_', length));
    if (underscore != nullptr) *underscore = 0;
    out.type = text_at(buffer, end);
    out.has_sub_type = underscore != nullptr;
    if (out.has_sub_type) out.sub_type = text_at(underscore + 1, end);
    out.name = text_at(area, end);
    std::memcpy(image.bytes, area + kCopyAt, kVehicleRecordImageSize);
    return out;
}

}  // namespace korv3
