// The type word and name of a mission vehicle's record: with the fixes the
// whole name, without them the old buffers' results for short and long names,
// and the record's bytes as the old game would have overwritten them.

#include "korv3/mission/vehicle_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/testing.h"

namespace {

// A name of `length` characters "abc...": letters from 'a' on, cycling, with
// an '_' at the given 1-based position (0: none).
std::string long_name(std::size_t length, std::size_t underscore_at) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
    if (underscore_at > 0) s[underscore_at - 1] = '_';
    return s;
}

korv3::ai::AiParamBlock block_with_net(std::int32_t net) {
    korv3::ai::AiParamBlock b;
    b.net_number = net;
    b.team = 2;
    return b;
}

struct Case {
    std::size_t length;
    std::size_t underscore_at;
    // Without the fixes: the name from this 0-based character on, and whether
    // the record's net number is changed.
    std::size_t name_from;
    bool net_changed;
};

const Case kCases[] = {
    {7, 5, 0, false},                         // "abcd_fg": type "abcd", sub-type "fg"
    {19, 0, 0, false},                        // the longest name kept whole
    {19, 10, 0, false},                       // its '_' cuts the type word only
    {20, 0, 20, false},                       // from the 21st character on: nothing left
    {21, 21, 20, false},                      // the '_' is the 21st character: cuts the name as well
    {27, 0, 20, false},  {28, 3, 20, false},  // its zero is the copy's first byte: the net number stays
    {31, 0, 20, false},  {32, 0, 20, true},   // its zero lands on the net number
    {36, 25, 20, true},  {40, 0, 20, true},
};

TEST(VehicleNames, WithTheFixesTheWholeNameAndTheRecordUnchanged) {
    for (const Case& c : kCases) {
        const std::string name = long_name(c.length, c.underscore_at);
        korv3::VehicleRecordImage image = korv3::vehicle_record_image(block_with_net(7));
        const korv3::VehicleRecordImage before = image;
        const korv3::VehicleNames got = korv3::vehicle_names(name.c_str(), true, image);
        SCOPED_TRACE(name);
        EXPECT_EQ(got.name, name);
        const std::size_t cut = name.find('_');
        EXPECT_EQ(got.type, name.substr(0, cut));
        EXPECT_EQ(got.has_sub_type, cut != std::string::npos);
        EXPECT_EQ(got.sub_type, got.has_sub_type ? name.substr(cut + 1) : "");
        EXPECT_EQ(std::memcmp(image.bytes, before.bytes, sizeof image.bytes), 0);
    }
}

TEST(VehicleNames, WithoutTheFixesTheOldBuffersResults) {
    for (const Case& c : kCases) {
        const std::string name = long_name(c.length, c.underscore_at);
        SCOPED_TRACE(name);
        korv3::VehicleRecordImage image = korv3::vehicle_record_image(block_with_net(7));
        const korv3::VehicleRecordImage before = image;
        const korv3::VehicleNames got = korv3::vehicle_names(name.c_str(), false, image);
        const std::size_t cut = name.find('_');
        // The type word and sub-type are the name's, cut at the '_'.
        EXPECT_EQ(got.type, name.substr(0, cut));
        EXPECT_EQ(got.sub_type, cut != std::string::npos ? name.substr(cut + 1) : "");
        // The vehicle's name: whole, or from its 21st character, cut at an '_' there.
        std::string expected = name.substr(c.name_from);
        if (c.name_from > 0 && cut != std::string::npos && cut >= c.name_from)
            expected = name.substr(c.name_from, cut - c.name_from);
        EXPECT_EQ(got.name, expected);
        // The image as the old game wrote it back: the net number from byte 4 on.
        std::int32_t net = 0;
        std::memcpy(&net, image.bytes + korv3::kVehicleRecordLeadBytes, sizeof net);
        EXPECT_EQ(net != 7, c.net_changed) << net;
        if (c.length < 28) {
            EXPECT_EQ(std::memcmp(image.bytes, before.bytes, sizeof image.bytes), 0);
        }
        kv3test::save_seed("fuzz_vehicle_names", "name_" + std::to_string(c.length),
                           name + std::string(1, '\0') +
                               std::string(reinterpret_cast<const char*>(before.bytes), sizeof before.bytes));
    }
}

TEST(VehicleNames, ANameNeverRunsPastTheArea) {
    const std::string name = long_name(400, 0);
    korv3::VehicleRecordImage image = korv3::vehicle_record_image(block_with_net(7));
    const korv3::VehicleNames got = korv3::vehicle_names(name.c_str(), false, image);
    // 235 characters are written, moved 20 lower: the area's start holds 215 of them.
    EXPECT_EQ(got.type, name.substr(0, 235));
    EXPECT_EQ(got.name, name.substr(20, 215));
}

TEST(VehicleNames, NoNameGivesEmptyWords) {
    korv3::VehicleRecordImage image;
    for (bool fixes : {true, false}) {
        const korv3::VehicleNames got = korv3::vehicle_names(nullptr, fixes, image);
        EXPECT_EQ(got.type, "");
        EXPECT_EQ(got.name, "");
        EXPECT_FALSE(got.has_sub_type);
    }
}

}  // namespace
