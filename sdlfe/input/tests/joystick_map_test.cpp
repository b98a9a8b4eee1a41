/*
 * Checks each step from a stick's description to the numbers the game reads. Descriptor bytes give
 * a list of axis usages, the list gives a map, and the map holds for each of eight slots the
 * number of the stick's axis that feeds it, or -1. The same map can come from a comma-separated
 * text and be printed back to one. Separate tables check how a raw reading is scaled into a slot's
 * range and how hat bits become an angle. The cases are data rows, so a new rule usually needs
 * only another row.
 */
#include "sdlfe/input/joystick_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

using sdlfe::JoystickAxisMap;
using sdlfe::kNoAxes;

// Order of the map: X, Y, Z, Rx, Ry, Rz, S0, S1.

// ---------------------------------------------------------------------------
// HID report descriptors

struct DescriptorCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Ascending and without duplicates, whatever order the descriptor uses: the first stick lists
    // 0x36 before 0x35 and still yields 0x35, 0x36.
    std::vector<std::uint16_t> usages;
};

// The low two bits of an item's first byte give its data length, where 3 means four bytes, lowest
// byte first. So 0x09 takes one byte, while 0x0B with 31 00 01 00 is 0x00010031: usage 0x31 on
// page 1, whatever page is current.
const std::vector<DescriptorCase>& descriptor_cases() {
    // An Input item is taken when its data has the variable bit (2) set and the constant bit (1)
    // clear: 0x02 and 0x06 count, while 0x00, 0x01 and 0x03 don't. Either way it clears the usages
    // gathered so far, as do outputs, features and both ends of a collection. In the 64-usage case
    // the range runs on to 0x10038, so the limit is what keeps 0x35 to 0x38 out. An item cut off
    // by the end stops the walk but keeps what was already found.
    static const std::vector<DescriptorCase> cases = {
        {"empty", {}, {}},
        {"stick_x_y_slider_rz",
         {0x05, 0x01,        // Usage Page (Generic Desktop)
          0x09, 0x04,        // Usage (Joystick)
          0xA1, 0x01,        // Collection (Application)
          0x09, 0x01,        //   Usage (Pointer)
          0xA1, 0x00,        //   Collection (Physical)
          0x09, 0x30,        //     Usage (X)
          0x09, 0x31,        //     Usage (Y)
          0x09, 0x36,        //     Usage (Slider)
          0x09, 0x35,        //     Usage (Rz)
          0x15, 0x00,        //     Logical Minimum (0)
          0x26, 0xFF, 0x03,  //     Logical Maximum (1023)
          0x75, 0x10,        //     Report Size (16)
          0x95, 0x04,        //     Report Count (4)
          0x81, 0x02,        //     Input (Data, Variable, Absolute)
          0xC0,              //   End Collection
          0x05, 0x09,        //   Usage Page (Button)
          0x19, 0x01,        //   Usage Minimum (1)
          0x29, 0x0C,        //   Usage Maximum (12)
          0x81, 0x02,        //   Input
          0xC0},
         {0x30, 0x31, 0x35, 0x36}},
        {"usage_range", {0x05, 0x01, 0x19, 0x30, 0x29, 0x32, 0x81, 0x02}, {0x30, 0x31, 0x32}},
        {"range_and_single_usages",
         {0x05, 0x01, 0x09, 0x37, 0x19, 0x33, 0x29, 0x34, 0x81, 0x02},
         {0x33, 0x34, 0x37}},
        {"constant_input_not_taken", {0x05, 0x01, 0x09, 0x30, 0x81, 0x03, 0x09, 0x31, 0x81, 0x01}, {}},
        {"array_input_not_taken", {0x05, 0x01, 0x09, 0x30, 0x81, 0x00}, {}},
        {"relative_variable_taken", {0x05, 0x01, 0x09, 0x30, 0x81, 0x06}, {0x30}},
        {"two_byte_input_data", {0x05, 0x01, 0x09, 0x32, 0x82, 0x02, 0x01}, {0x32}},
        {"button_page_not_taken", {0x05, 0x09, 0x09, 0x30, 0x81, 0x02}, {}},
        {"four_byte_usage_names_its_page", {0x05, 0x09, 0x0B, 0x31, 0x00, 0x01, 0x00, 0x81, 0x02}, {0x31}},
        {"four_byte_usage_other_page", {0x05, 0x01, 0x0B, 0x31, 0x00, 0x02, 0x00, 0x81, 0x02}, {}},
        {"four_byte_usage_page_low_bits", {0x07, 0x01, 0x00, 0x05, 0x00, 0x09, 0x35, 0x81, 0x02}, {0x35}},
        {"hat_and_pointer_not_axes", {0x05, 0x01, 0x09, 0x39, 0x09, 0x01, 0x09, 0x2F, 0x81, 0x02}, {}},
        {"slider_dial_wheel",
         {0x05, 0x01, 0x09, 0x38, 0x09, 0x37, 0x09, 0x36, 0x81, 0x02},
         {0x36, 0x37, 0x38}},
        {"duplicates_once", {0x05, 0x01, 0x09, 0x30, 0x81, 0x02, 0x09, 0x30, 0x09, 0x30, 0x81, 0x02}, {0x30}},
        {"collection_clears_usages", {0x05, 0x01, 0x09, 0x30, 0xA1, 0x00, 0x81, 0x02}, {}},
        {"end_collection_clears_usages", {0x05, 0x01, 0x09, 0x30, 0xC0, 0x81, 0x02}, {}},
        {"input_clears_usages", {0x05, 0x01, 0x09, 0x30, 0x81, 0x03, 0x81, 0x02}, {}},
        {"input_clears_range_mark", {0x05, 0x01, 0x19, 0x30, 0x29, 0x31, 0x81, 0x01, 0x81, 0x02}, {}},
        {"output_clears_usages", {0x05, 0x01, 0x09, 0x30, 0x91, 0x02, 0x81, 0x02}, {}},
        {"feature_clears_range_mark", {0x05, 0x01, 0x19, 0x30, 0x29, 0x31, 0xB1, 0x02, 0x81, 0x02}, {}},
        // The mark goes, the maximum stays for the next range.
        {"range_maximum_stays",
         {0x05, 0x01, 0x19, 0x30, 0x29, 0x35, 0xB1, 0x02, 0x19, 0x33, 0x81, 0x02},
         {0x33, 0x34, 0x35}},
        {"maximum_without_minimum", {0x05, 0x01, 0x29, 0x35, 0x81, 0x02}, {}},
        {"minimum_above_maximum", {0x05, 0x01, 0x19, 0x35, 0x29, 0x30, 0x81, 0x02}, {}},
        {"global_items_keep_usages", {0x05, 0x01, 0x09, 0x30, 0x85, 0x01, 0x75, 0x08, 0x81, 0x02}, {0x30}},
        // 64 usages from 0x0000FFF5: 11 on page 0, then 0x10000 to 0x10034.
        {"range_of_64_at_most",
         {0x1B, 0xF5, 0xFF, 0x00, 0x00, 0x2B, 0x38, 0x00, 0x01, 0x00, 0x81, 0x02},
         {0x30, 0x31, 0x32, 0x33, 0x34}},
        {"whole_32_bit_range", {0x1B, 0x00, 0x00, 0x00, 0x00, 0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}, {}},
        {"range_ending_at_top", {0x1B, 0xF0, 0xFF, 0xFF, 0xFF, 0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}, {}},
        {"long_item_skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x30, 0x81, 0x02}, {0x30}},
        {"long_item_size_byte_missing", {0x05, 0x01, 0x09, 0x30, 0xFE}, {}},
        {"long_item_beyond_end", {0x05, 0x01, 0x09, 0x30, 0x81, 0x02, 0xFE, 0xFF, 0x00, 0x09}, {0x30}},
        {"truncated_item_stops", {0x05, 0x01, 0x09, 0x30, 0x82, 0x02}, {}},
        {"truncated_four_byte_item", {0x05, 0x01, 0x09, 0x31, 0x81, 0x02, 0x0B, 0x30, 0x00}, {0x31}},
        {"zero_size_input", {0x05, 0x01, 0x09, 0x30, 0x80}, {}},
    };
    return cases;
}

// GoogleTest finds this by the type's namespace, so it must stay beside the struct. Without it a
// failure would print the raw bytes of the object instead of the case's name.
void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.name;
}

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, AxisUsages) {
    const DescriptorCase& c = GetParam();
    // The seed is handed over before the check, so a case that fails still contributes its bytes.
    kv3test::save_seed("fuzz_hid_descriptor", c.name, kv3test::bytes(c.bytes));
    EXPECT_EQ(sdlfe::hid_descriptor_axis_usages(c.bytes), c.usages);
}

// The generator turns each row's name into the test's name, so a single row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, DescriptorTest, ::testing::ValuesIn(descriptor_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A usage list may hold one usage per item: a long run of usages between
// two main items is cleared and costs nothing afterwards.
TEST(Descriptor, LongRunsOfUsages) {
    std::vector<std::uint8_t> bytes = {0x05, 0x01};
    // Usages cycle through 0x30 to 0x38, so 20000 items hold just nine different values, which the
    // one Input item below then takes.
    for (int i = 0; i < 20000; ++i) {
        bytes.push_back(0x09);
        bytes.push_back(static_cast<std::uint8_t>(0x30 + i % 9));
    }
    bytes.push_back(0x81);
    bytes.push_back(0x02);
    // Each of these ranges spans all 32-bit values. With 64 usages at most per range the whole
    // loop costs about 1.28 million steps; without that limit a single range would need over four
    // billion. The 64 values taken are 0 to 0x3F on page 0, so they add no axis.
    for (int i = 0; i < 20000; ++i) {
        bytes.push_back(0x1B);  // Usage Minimum 0, four bytes
        for (int k = 0; k < 4; ++k) bytes.push_back(0);
        bytes.push_back(0x2B);  // Usage Maximum 0xFFFFFFFF
        for (int k = 0; k < 4; ++k) bytes.push_back(0xFF);
        bytes.push_back(0x81);
        bytes.push_back(0x02);
    }
    EXPECT_EQ(sdlfe::hid_descriptor_axis_usages(bytes),
              (std::vector<std::uint16_t>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}));
}

// ---------------------------------------------------------------------------
// joystick_axes=

struct AxesCase {
    const char* text;
    // How many axes the stick has. Items past this number must still be valid but leave no entry
    // in the map.
    int sdl_axes;
    bool ok;
    // Compared only when `ok` is true; rejected rows carry a filler here.
    JoystickAxisMap map;
};

TEST(JoystickAxes, ParseTable) {
    // An item's position is the stick's axis number and its name picks the slot. In the first row,
    // position 0 feeds X, 1 feeds Y, 2 is skipped and 3 feeds Rz, hence 3 in the sixth place. Case
    // and surrounding spaces don't matter, but a tab is refused. Checking covers the entire list,
    // so a repeated name spoils it even beyond the last real axis.
    const AxesCase cases[] = {
        {"x ,  y,-, rz", 4, true, {0, 1, -1, -1, -1, 3, -1, -1}},
        {"X,Y,Z,Rx,Ry,Rz,S0,S1", 8, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"s1,S0,rZ,RY,rx,z,Y,x", 8, true, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"-,-,x", 3, true, {2, -1, -1, -1, -1, -1, -1, -1}},
        {"-", 4, true, kNoAxes},
        // Items beyond the stick's axes are checked but not applied.
        {"x,y,z", 2, true, {0, 1, -1, -1, -1, -1, -1, -1}},
        {"x,y,-,-,-,-,-,-,-,-,rz", 2, true, {0, 1, -1, -1, -1, -1, -1, -1}},
        {"x,y,zz", 2, false, kNoAxes},
        {"x,y,x", 2, false, kNoAxes},
        {"x,x", 4, false, kNoAxes},
        {"x,,y", 4, false, kNoAxes},
        {"x,y,", 4, false, kNoAxes},
        {",x", 4, false, kNoAxes},
        {"x,  ,y", 4, false, kNoAxes},
        {"", 4, false, kNoAxes},
        {"x y", 4, false, kNoAxes},
        {"x,\ty", 4, false, kNoAxes},
        {"x;y", 4, false, kNoAxes},
        {"slider", 4, false, kNoAxes},
        {"s2", 4, false, kNoAxes},
        {"--", 4, false, kNoAxes},
        {"x,y", 0, true, kNoAxes},
    };
    for (const AxesCase& c : cases) {
        SCOPED_TRACE(c.text);
        // 9 appears in no expected map, so a partly written result can't pass for an untouched
        // one.
        JoystickAxisMap map = {9, 9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(sdlfe::parse_joystick_axes(c.text, c.sdl_axes, map), c.ok);
        if (c.ok) {
            EXPECT_EQ(map, c.map);
        } else {
            EXPECT_EQ(map, (JoystickAxisMap{9, 9, 9, 9, 9, 9, 9, 9})) << "a rejected value changes nothing";
        }
    }
}

TEST(JoystickAxes, MapTextReadsBack) {
    // Printing runs the other way round from the map: for each axis number it looks for the slot
    // fed by it. An axis that feeds no slot becomes a dash, so the text has exactly `sdl_axes`
    // items.
    const struct {
        JoystickAxisMap map;
        int sdl_axes;
        const char* text;
    } cases[] = {
        {{0, 1, -1, -1, -1, 3, -1, -1}, 4, "X,Y,-,Rz"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 9, "X,Y,Z,Rx,Ry,Rz,S0,S1,-"},
        {{-1, -1, -1, -1, -1, -1, 0, 1}, 3, "S0,S1,-"},
        {kNoAxes, 2, "-,-"},
        {kNoAxes, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sdlfe::axis_map_text(c.map, c.sdl_axes), c.text);
        // A stick without axes has no items to print, so the way back is tried only from one axis
        // upwards.
        if (c.sdl_axes > 0) {
            JoystickAxisMap back = kNoAxes;
            ASSERT_TRUE(
                sdlfe::parse_joystick_axes(sdlfe::axis_map_text(c.map, c.sdl_axes), c.sdl_axes, back));
            EXPECT_EQ(back, c.map);
        }
    }
}

TEST(JoystickAxes, MapFromUsages) {
    // A usage's position in the list is its axis number, and 0x30 to 0x35 pick the slots X to Rz.
    // In the list 0x39, 0x01, 0x30 the first two feed nothing but still take positions 0 and 1, so
    // X gets 2. Dropping them before numbering would shift every later axis.
    const struct {
        std::vector<std::uint16_t> usages;
        JoystickAxisMap map;
    } cases[] = {
        {{0x30, 0x31, 0x35, 0x36}, {0, 1, -1, -1, -1, 2, 3, -1}},
        {{0x31, 0x30}, {1, 0, -1, -1, -1, -1, -1, -1}},
        {{0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, {0, 1, 2, 3, 4, 5, -1, -1}},
        // Slider, Dial and Wheel fill S0 then S1; a third is dropped.
        {{0x36, 0x37, 0x38}, {-1, -1, -1, -1, -1, -1, 0, 1}},
        {{0x38, 0x30, 0x37}, {1, -1, -1, -1, -1, -1, 0, 2}},
        // Usages that are no axis feed nothing.
        {{0x39, 0x01, 0x30}, {2, -1, -1, -1, -1, -1, -1, -1}},
        {{}, kNoAxes},
    };
    for (const auto& c : cases) EXPECT_EQ(sdlfe::map_from_usages(c.usages), c.map);
}

// ---------------------------------------------------------------------------
// Scaling

TEST(AxisScale, RawValues) {
    // These results fit (2 * raw + 1) / 65535, which reaches both ends exactly: -65535 / 65535 and
    // 65535 / 65535.
    EXPECT_DOUBLE_EQ(sdlfe::joystick_axis_value(-32768), -1.0);
    EXPECT_DOUBLE_EQ(sdlfe::joystick_axis_value(32767), 1.0);
    // The 65536 raw values have no exact middle, so 0 and -1 lie equally far to either side of it.
    EXPECT_NEAR(sdlfe::joystick_axis_value(0), 1.0 / 65535.0, 1e-15);
    EXPECT_NEAR(sdlfe::joystick_axis_value(-1), -1.0 / 65535.0, 1e-15);
}

TEST(AxisScale, Table) {
    // The full 32-bit range spans 4294967295, more than the type itself can hold, so the rows
    // using it fail if the span is computed in 32 bits.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The dead zone counts in ten-thousandths of the way from the middle to an end, and the rest
    // is stretched to the full range. With 1000, a value of 0.55 becomes (0.55 - 0.1) / 0.9 = 0.5
    // and lands on 500 in -1000 to 1000. At 10000 nothing is left to stretch, so even a full
    // deflection reads the middle. A minimum above the maximum reverses the axis.
    const struct {
        std::int32_t min, max;
        std::uint32_t dead_zone;
        double value;
        std::int32_t out;
    } cases[] = {
        {0, 65535, 0, -1.0, 0},
        {0, 65535, 0, 1.0, 65535},
        {0, 65535, 0, 0.0, 32768},  // 32767.5 rounds away from zero
        {0, 65535, 0, sdlfe::joystick_axis_value(0), 32768},
        {0, 65535, 0, sdlfe::joystick_axis_value(-1), 32767},
        {-1000, 1000, 1000, 0.0, 0},
        {-1000, 1000, 1000, 0.1, 0},  // the dead zone's edge still reads the middle
        {-1000, 1000, 1000, -0.1, 0},
        {-1000, 1000, 1000, 0.55, 500},
        {-1000, 1000, 1000, -0.55, -500},
        {-1000, 1000, 1000, 1.0, 1000},
        {-1000, 1000, 1000, -1.0, -1000},
        {-1000, 1000, 1000, 0.1009, 1},  // t = 0.50050
        {-1000, 1000, 10000, 1.0, 0},
        {-1000, 1000, 10000, -1.0, 0},
        {-1000, 1000, 25000, 1.0, 0},  // beyond the limit: as 10000
        {-1000, 1001, 0, 0.0, 1},      // 0.5 rounds away from zero
        {-1001, 1000, 0, 0.0, -1},     // -0.5 too
        {100, -100, 0, 1.0, -100},
        {100, -100, 0, -1.0, 100},
        {kMin, kMax, 0, -1.0, kMin},
        {kMin, kMax, 0, 1.0, kMax},
        {kMin, kMax, 0, 0.0, -1},  // -0.5 rounds away from zero
        {kMax, kMin, 0, 1.0, kMin},
        {5, 5, 0, 0.7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.min << ".." << c.max << " dz " << c.dead_zone << " v " << c.value);
        EXPECT_EQ(sdlfe::scale_axis(c.value, {c.min, c.max, c.dead_zone}), c.out);
    }
}

TEST(AxisScale, Middle) {
    // The middle must agree with what `scale_axis` gives for 0.0 over the same range, halves
    // included: 32767.5 becomes 32768 here and in the table above.
    EXPECT_EQ(sdlfe::axis_middle({0, 65535, 0}), 32768);
    EXPECT_EQ(sdlfe::axis_middle({-1000, 1000, 0}), 0);
    EXPECT_EQ(sdlfe::axis_middle({-1001, 1000, 0}), -1);
    EXPECT_EQ(sdlfe::axis_middle(
                  {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0}),
              -1);  // -0.5 rounds away from zero
    // Adding the two ends in 32 bits would overflow here, yet the middle of a range with equal
    // ends has to be that very value.
    EXPECT_EQ(sdlfe::axis_middle(
                  {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0}),
              std::numeric_limits<std::int32_t>::max());
}

TEST(Hat, EverySetOfDirections) {
    // up 1, right 2, down 4, left 8
    const std::uint32_t expected[16] = {
        sdlfe::kHatCentred,  // none
        0,                   // up
        9000,                // right
        4500,                // up right
        18000,               // down
        sdlfe::kHatCentred,  // up down
        13500,               // right down
        sdlfe::kHatCentred,  // up right down
        27000,               // left
        31500,               // up left
        sdlfe::kHatCentred,  // right left
        sdlfe::kHatCentred,  // up right left
        22500,               // down left
        sdlfe::kHatCentred,  // up down left
        sdlfe::kHatCentred,  // right down left
        sdlfe::kHatCentred,  // all four
    };
    // The loop index is itself the set of direction bits. Angles are hundredths of a degree,
    // clockwise from up: bits 3 are up and right, so 4500. Two opposite directions read centred
    // even when a third is pressed, as for 7.
    for (unsigned bits = 0; bits < 16; ++bits) EXPECT_EQ(sdlfe::hat_direction(bits), expected[bits]) << bits;
    // 16 lies outside the table and contains none of the four direction bits, so it reads centred
    // too.
    EXPECT_EQ(sdlfe::hat_direction(0x10), sdlfe::kHatCentred);
}

}  // namespace
