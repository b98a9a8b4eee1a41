/*
 * Checks how a byte image of force effects becomes definitions, and how a device turns those
 * definitions into numbered effects and joystick rumble. The parsing tests hand bytes straight to
 * the parser, some written by the record writer and some put together by hand to be damaged. The
 * device tests write a file into a temporary mount, load it, create effects by name, then start
 * and stop them by the ids they got. Time is a number that the test moves on, so end times and
 * remaining lengths can be compared exactly. What a device asked for is read from last_rumble(),
 * and what reached SDL from a virtual joystick's notes.
 */
#include "sdlfe/force/force_device.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korv3/forcefx/force_records.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

using sdlfe::EffectDefinition;
using sdlfe::SdlForceDevice;
using Params = std::vector<std::pair<std::string, std::string>>;

// Parameters stay a list of pairs and not a map, so a test can give the same key twice and choose
// the order in which the keys are written.
korv3::IfrEffect effect(std::string name, std::string type, Params params) {
    korv3::IfrEffect e;
    e.name = std::move(name);
    e.category = std::move(type);
    // Five flag bytes sit between the type and the first key. The records built by hand further
    // down put five zero bytes in the same place.
    e.flags = {0x00, 0x2E, 0x00, 0x00, 0x00};
    e.parameters = std::move(params);
    return e;
}

// Goes through the real record writer, so tests using it check that writer and parser agree on the
// layout. Malformed input has to be built by hand.
std::string file_of(const std::vector<korv3::IfrEffect>& effects) {
    return kv3test::bytes(korv3::ifr_write_records(effects));
}

// The span borrows the string's bytes without a copy. Callers pass temporaries, so the definitions
// have to own their texts: the bytes are gone once the statement ends.
std::vector<EffectDefinition> parse(const std::string& bytes) {
    return sdlfe::parse_effect_file(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Lowest byte first, whatever the byte order of the machine: 100 is written as 64 00 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// ---- Parsing.

TEST(ParseEffectFile, ReadsRecordsIntoDefinitions) {
    const std::string file = file_of({
        effect("Gun Recoil", "Constant Force", {{"ID", "7"}, {"Magnitude", "-4000"}, {"Duration", "250000"}}),
        effect("Compound", "Custom", {{"ContainedObjects", "7;9"}, {"Magnitude", "1"}, {"Magnitude", "2"}}),
        effect("", "", {}),
    });
    kv3test::save_seed("fuzz_force_effects", "three_records", file);
    const auto defs = parse(file);
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0].name, "Gun Recoil");
    EXPECT_EQ(defs[0].type, "Constant Force");
    EXPECT_EQ(defs[0].identifier, "7");
    // Compared as a map, so the order of the keys in the file plays no part.
    EXPECT_EQ(defs[0].properties, (std::map<std::string, std::string>{
                                      {"Duration", "250000"}, {"ID", "7"}, {"Magnitude", "-4000"}}));
    EXPECT_TRUE(defs[0].contained_objects.empty());
    // A key given twice keeps its last value.
    EXPECT_EQ(defs[1].properties.at("Magnitude"), "2");
    // Without an "ID" key the identifier is the empty string.
    EXPECT_EQ(defs[1].identifier, "");
    EXPECT_EQ(defs[1].contained_objects, (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(defs[2].name, "");
    EXPECT_TRUE(defs[2].properties.empty());
}

// A semicolon ends a part, and text after the last one counts as a part if there is any. So
// "a;;b;" gives "a", "" and "b" with nothing after the last semicolon, while ";" gives one empty
// part. Spaces are kept as they are.
TEST(ParseEffectFile, SplitsContainedObjects) {
    struct Case {
        const char* list;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a", {"a"}}, {"a;b", {"a", "b"}}, {"a;;b;", {"a", "", "b"}}, {";", {""}}, {";;", {"", ""}},
        {"", {}},     {";a", {"", "a"}},   {"a b; c", {"a b", " c"}},
    };
    for (const Case& c : cases) {
        const auto defs = parse(file_of({effect("C", "Custom", {{"ContainedObjects", c.list}})}));
        ASSERT_EQ(defs.size(), 1u);
        EXPECT_EQ(defs[0].contained_objects, c.parts) << '"' << c.list << '"';
    }
    // A semicolon in the value of another key splits nothing.
    const auto none = parse(file_of({effect("C", "Custom", {{"Other", "a;b"}})}));
    EXPECT_TRUE(none[0].contained_objects.empty());
}

TEST(ParseEffectFile, StopsAtDamageAndKeepsWhatCameBefore) {
    const std::string one = file_of({effect("First", "Periodic", {{"Period", "1"}})});
    // Drops the four tag bytes and the four count bytes. What is left starts with the record's own
    // length, so it can be appended to another file as a further record.
    const std::string record = one.substr(8);
    auto with_tail = [&](const std::string& tail) {
        std::string f = one;
        f += tail;
        return f;
    };
    // A record's length counts its own four bytes, so 7 leaves three for the body. Eight letters
    // follow, so the parser stops because of the length itself and not for want of bytes.
    std::string len7;
    put_u32(len7, 7);
    len7 += "abcdefgh";
    // Claims 100 bytes where ten are left: four of length and the six of "Second".
    std::string too_long;
    put_u32(too_long, 100);
    too_long += "Second";
    // A length of 0, taken as it stands, would leave the reader on the same spot for ever.
    std::string zero;
    put_u32(zero, 0);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t count;
    };
    std::string header_only = "ifpr";
    put_u32(header_only, 5);
    // The header says 99 but two records follow, and two definitions are expected: the records are
    // read until the bytes end, whatever the count says.
    std::string wrong_count = "ifpr";
    put_u32(wrong_count, 99);
    wrong_count += record + record;
    // The sound record placed after length_7 and length_0 must not turn up, because the parser
    // does not look for a new start after damage. "IFPR" shows that the tag is compared with its
    // letter case.
    const Case cases[] = {
        {"empty", "", 0},
        {"short", "ifpr", 0},
        {"header_only", header_only, 0},
        {"foreign", "IFPR" + one.substr(4), 0},
        {"length_7", with_tail(len7) + record, 1},
        {"length_0", with_tail(zero) + record, 1},
        {"past_the_end", with_tail(too_long), 1},
        {"three_spare_bytes", with_tail(std::string("\x10\x00\x00", 3)), 1},
        {"count_ignored", wrong_count, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_force_effects", c.name, c.bytes);
        const auto defs = parse(c.bytes);
        ASSERT_EQ(defs.size(), c.count);
        // Each record that can survive is a copy of the same one, so another name here would mean
        // that damaged bytes were read as a record.
        for (const auto& d : defs) EXPECT_EQ(d.name, "First");
    }
}

TEST(ParseEffectFile, TextsEndAtTheRecordsEnd) {
    // A name without its zero byte takes the rest of the record.
    std::string f = "ifpr";
    put_u32(f, 1);
    // Four bytes for the length itself and six for "Rumble", with no room for a closing zero.
    put_u32(f, 4 + 6);
    f += "Rumble";
    auto defs = parse(f);
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].name, "Rumble");
    EXPECT_EQ(defs[0].type, "");
    EXPECT_TRUE(defs[0].properties.empty());

    // A value cut by the record's end is taken whole; a key cut there is dropped.
    std::string g = "ifpr";
    put_u32(g, 2);
    // The sizes are given because the literals hold zero bytes, at which a plain conversion from a
    // C string would stop. The body is 11 + 5 + 7 + 3 = 26 bytes, so the length written below is
    // 30.
    const std::string body1 =
        std::string("N\0Periodic\0", 11) + std::string(5, '\0') + std::string("Period\0", 7) + "500";
    put_u32(g, static_cast<std::uint32_t>(4 + body1.size()));
    g += body1;
    // The value "500" before this touches the next record's length field. A reader that looked for
    // a zero byte past the record's end would take some of that length into the value.
    const std::string body2 =
        std::string("M\0Periodic\0", 11) + std::string(5, '\0') + std::string("ID\0x\0", 5) + "Dangl";
    put_u32(g, static_cast<std::uint32_t>(4 + body2.size()));
    g += body2;
    kv3test::save_seed("fuzz_force_effects", "cut_texts", g);
    defs = parse(g);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].properties, (std::map<std::string, std::string>{{"Period", "500"}}));
    // "Dangl" has no value before the record ends, so it leaves no entry, not even an empty one.
    // The complete pair before it is kept.
    EXPECT_EQ(defs[1].properties, (std::map<std::string, std::string>{{"ID", "x"}}));
    EXPECT_EQ(defs[1].identifier, "x");
}

// ---- The device.

// An SDL virtual joystick that notes the rumble requests reaching it.
struct RumbleStick {
    // Pairs of low and high motor strength, in the order in which SDL passed them on.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> requests;
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;

    explicit RumbleStick(bool with_rumble = true) {
        SDL_VirtualJoystickDesc desc;
        // Clears the whole description and sets its version, so it has to come before the fields
        // are filled in. It also leaves Rumble null for a stick made without rumble.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = 4;
        desc.nbuttons = 8;
        desc.name = "kv3 test rumble stick";
        // SDL hands this pointer back to the callback, so the object has to stay at one address
        // while the stick is attached. That is why copying is deleted below.
        desc.userdata = this;
        if (with_rumble) {
            // A lambda without captures, since SDL takes a plain function pointer. Returning true
            // tells SDL that the rumble was accepted.
            desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
                static_cast<RumbleStick*>(self)->requests.emplace_back(low, high);
                return true;
            };
        }
        id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        joystick = SDL_OpenJoystick(id);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
    }
    ~RumbleStick() {
        // Closing comes before detaching. SDL may call Rumble once more while it closes a stick
        // that is still rumbling, which works because requests outlives the destructor's body.
        if (joystick != nullptr) SDL_CloseJoystick(joystick);
        if (id != 0) SDL_DetachVirtualJoystick(id);
    }
    RumbleStick(const RumbleStick&) = delete;
    RumbleStick& operator=(const RumbleStick&) = delete;
};

// Gives each test a joystick subsystem, an empty directory as the sole mount and a clock that
// stands still. Sticks and devices are locals of the test body, so they are gone before TearDown
// shuts SDL down.
class ForceDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mount list is shared by the whole process, so it is saved here and put back in
        // TearDown. Otherwise later tests would look for files in a deleted directory.
        saved_ = korv3::mount_list();
        korv3::set_mount_list(korv3::Mounts{});
        korv3::add_mount(dir_.path().string());
        ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK)) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        korv3::set_mount_list(saved_);
    }

    // The clock reads now_ through the fixture, so a later assignment to now_ is seen by a device
    // made earlier. The joystick pointer is copied and stays the same for that device.
    SdlForceDevice device(SDL_Joystick* joystick = nullptr) {
        return SdlForceDevice([joystick] { return joystick; }, [this] { return now_; });
    }

    // Writes the effects as a game file and loads it.
    bool load(SdlForceDevice& d, const std::vector<korv3::IfrEffect>& effects,
              const std::string& name = "f.ifr") {
        const std::string bytes = file_of(effects);
        kv3test::write_file(dir_ / name, bytes);
        // Named by a hash of the contents, so different files get different seed names without
        // each test having to choose one.
        kv3test::save_seed("fuzz_force_effects", "device_" + std::to_string(std::hash<std::string>{}(bytes)),
                           bytes);
        return d.load(name);
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    // Milliseconds. It starts above zero because an end time of 0 stands for an effect that is not
    // running.
    std::uint64_t now_ = 1000;
};

using Rumble = SdlForceDevice::Rumble;

// The result of load() and the fate of the old definitions are separate matters. A file that
// cannot be found returns false and keeps them; a file that was read but holds no effects also
// returns false, yet clears them.
TEST_F(ForceDeviceTest, LoadReplacesTheDefinitionsOnceTheBytesAreRead) {
    auto d = device();
    EXPECT_TRUE(load(d, {effect("A", "Periodic", {}), effect("B", "Constant Force", {})}));
    EXPECT_EQ(d.definitions().size(), 2u);
    // Nothing found, nothing readable: the earlier definitions stay.
    EXPECT_FALSE(d.load("no-such.ifr"));
    EXPECT_FALSE(d.load(""));
    EXPECT_EQ(d.definitions().size(), 2u);
    // An effect file of exactly "ifpr" and a count: read, and holding none.
    std::string eight = "ifpr";
    put_u32(eight, 3);
    kv3test::write_file(dir_ / "eight.ifr", eight);
    EXPECT_FALSE(d.load("eight.ifr"));
    EXPECT_TRUE(d.definitions().empty());
    // A foreign file likewise replaces them with none.
    EXPECT_TRUE(load(d, {effect("A", "Periodic", {})}));
    kv3test::write_file(dir_ / "sub" / "foreign.ifr", "not an effect file at all");
    // The backslash is taken as a directory separator, so this finds the file written into "sub".
    EXPECT_FALSE(d.load("sub\\foreign.ifr"));
    EXPECT_TRUE(d.definitions().empty());
    // A file larger than one read piece.
    std::vector<korv3::IfrEffect> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(effect("E" + std::to_string(i), "Periodic", {{"Period", "1"}}));
    EXPECT_TRUE(load(d, many, "many.ifr"));
    // Guards the test itself: with shorter records or fewer of them, the file might no longer need
    // several reads.
    EXPECT_GT(std::filesystem::file_size(dir_ / "many.ifr"), 3 * 4096u);
    ASSERT_EQ(d.definitions().size(), 400u);
    EXPECT_EQ(d.definitions().back().name, "E399");
}

TEST_F(ForceDeviceTest, OnlyTheGamesOwnEffectFileIsHandedToTheFix) {
    auto d = device();
    std::vector<std::string> fixed;
    // The hook gets the raw bytes before they are parsed and may replace them, also with a
    // different length. It keeps a copy of what it was given, then swaps in a file whose single
    // effect has another name.
    d.fix_effect_file = [&](std::vector<std::uint8_t>& bytes) {
        fixed.push_back(std::string(bytes.begin(), bytes.end()));
        const std::string amended = file_of({effect("Added", "Periodic", {})});
        bytes.assign(amended.begin(), amended.end());
    };
    const std::string original = file_of({effect("Own", "Periodic", {})});
    kv3test::write_file(dir_ / "data" / "force_eff.ifr", original);
    kv3test::write_file(dir_ / "other.ifr", original);
    // The second spelling differs in separator and letter case, and has to be found on disk and
    // recognised just the same.
    for (const char* path : {"data/force_eff.ifr", "data\\FORCE_EFF.IFR"}) {
        SCOPED_TRACE(path);
        fixed.clear();
        ASSERT_TRUE(d.load(path));
        // One entry means that the hook ran once for the load, and that it saw the file's bytes
        // unchanged.
        ASSERT_EQ(fixed, std::vector<std::string>{original});
        ASSERT_EQ(d.definitions().size(), 1u);
        EXPECT_EQ(d.definitions()[0].name, "Added");
    }
    fixed.clear();
    // The contents are the same as before, so it is the path that decides whether the hook is
    // called.
    ASSERT_TRUE(d.load("other.ifr"));
    EXPECT_TRUE(fixed.empty());
    EXPECT_EQ(d.definitions()[0].name, "Own");
}

TEST_F(ForceDeviceTest, CreateEffectsFindsTheNameWithUnderscoresForSpaces) {
    auto d = device();
    ASSERT_TRUE(load(d, {
                            effect("Big Hit", "Constant Force", {{"Magnitude", "100"}}),
                            effect("Big Hit", "Constant Force", {{"Magnitude", "200"}}),
                            effect("big_hit", "Constant Force", {{"Magnitude", "300"}}),
                            effect("", "Periodic", {{"Magnitude", "400"}}),
                        }));
    // The ids returned are positions in effects(). Asking again for the same name makes a second
    // effect and does not return the first one's id.
    EXPECT_EQ(d.create_effects("Big_Hit"), std::vector<std::int32_t>{0});
    EXPECT_EQ(d.create_effects("Big Hit"), std::vector<std::int32_t>{1});
    // The first match counts; letter case matters; "big_hit" is looked for as "big hit".
    EXPECT_EQ(d.effects()[0].magnitude, 100);
    EXPECT_EQ(d.effects()[1].magnitude, 100);
    // Underscores become spaces in the name asked for, not in the defined names. A definition
    // spelled with an underscore therefore cannot be reached by its own name.
    EXPECT_TRUE(d.create_effects("big_hit").empty());
    EXPECT_TRUE(d.create_effects("BIG HIT").empty());
    EXPECT_TRUE(d.create_effects("Big").empty());
    // Null reads as the empty name.
    EXPECT_EQ(d.create_effects(nullptr), std::vector<std::int32_t>{2});
    EXPECT_EQ(d.effects()[2].magnitude, 400);
    // The three failed lookups added nothing to the list.
    EXPECT_EQ(d.effects().size(), 3u);
}

TEST_F(ForceDeviceTest, CompoundEffectsMakeOneEffectPerMatchingPart) {
    auto d = device();
    ASSERT_TRUE(load(d, {
                            effect("Part A", "Periodic", {{"ID", "10"}, {"Magnitude", "1"}}),
                            effect("Part B", "Constant Force", {{"ID", "20"}, {"Magnitude", "2"}}),
                            effect("Two", "Custom", {{"ContainedObjects", "20;10"}}),
                            effect("Twice", "Custom", {{"ContainedObjects", "30;99;10;"}}),
                            effect("Part C1", "Periodic", {{"ID", "30"}, {"Magnitude", "3"}}),
                            effect("Part C2", "Periodic", {{"ID", "30"}, {"Magnitude", "4"}}),
                            effect("Nothing", "Custom", {{"ContainedObjects", "77"}}),
                        }));
    EXPECT_EQ(d.create_effects("Part_A"), std::vector<std::int32_t>{0});
    // The parts follow the order of the list, not of the file: "20;10" makes Part B first, then
    // Part A. The compound itself gets no effect of its own.
    EXPECT_EQ(d.create_effects("Two"), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(d.effects()[1].magnitude, 2);
    EXPECT_EQ(d.effects()[2].magnitude, 1);
    // An identifier defined twice gives both, in file order; one defined
    // nowhere gives nothing.
    EXPECT_EQ(d.create_effects("Twice"), (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_EQ(d.effects()[3].magnitude, 3);
    EXPECT_EQ(d.effects()[4].magnitude, 4);
    EXPECT_EQ(d.effects()[5].magnitude, 1);
    EXPECT_TRUE(d.create_effects("Nothing").empty());
    EXPECT_EQ(d.effects().size(), 6u);
}

// Each row gives a definition and the effect expected from it. Rows are named E0, E1 and so on and
// created in that order on one device, so a row's index is also its effect's id.
TEST_F(ForceDeviceTest, EffectsTakeTheirKindStrengthAndLengthFromTheDefinition) {
    struct Case {
        const char* type;
        Params params;
        // high is expected for "Periodic" with a Period from 1 to 100000; with a longer, zero,
        // negative or absent one the effect belongs to the low motor. known is false for "Spring"
        // and for "periodic" in small letters. infinite is true for "1" and false for "0" and "x".
        bool high, known, infinite;
        // The magnitude loses its sign, and the duration goes from microseconds to whole
        // milliseconds: 2500000 gives 2500, 999 gives 0, and a negative one gives 0 too.
        std::int32_t magnitude, duration;
    };
    // Numbers are read up to the first character that does not fit, so " +77x" is 77 and "abc" is
    // 0. Values too large stop at 2147483647, which as a duration becomes 2147483 after the
    // division by 1000. The magnitude -2147483648 has no positive counterpart in 32 bits and also
    // ends at 2147483647.
    const std::vector<Case> cases = {
        {"Periodic", {{"Period", "50000"}}, true, true, false, 0, 0},
        {"Periodic", {{"Period", "100000"}}, true, true, false, 0, 0},
        {"Periodic", {{"Period", "100001"}}, false, true, false, 0, 0},
        {"Periodic", {{"Period", "200000"}}, false, true, false, 0, 0},
        {"Periodic", {{"Period", "0"}}, false, true, false, 0, 0},
        {"Periodic", {{"Period", "1"}}, true, true, false, 0, 0},
        {"Periodic", {{"Period", "-5"}}, false, true, false, 0, 0},
        {"Periodic", {}, false, true, false, 0, 0},
        {"Constant Force", {{"Period", "50000"}}, false, true, false, 0, 0},
        {"Vector Force", {{"InfiniteDuration", "1"}}, false, true, true, 0, 0},
        {"Spring", {{"InfiniteDuration", "0"}, {"Magnitude", "9000"}}, false, false, false, 9000, 0},
        {"periodic", {{"Period", "50000"}}, false, false, false, 0, 0},
        {"Constant Force",
         {{"Magnitude", "-10000"}, {"Duration", "2500000"}},
         false,
         true,
         false,
         10000,
         2500},
        {"Constant Force", {{"Magnitude", " +77x"}, {"Duration", "999"}}, false, true, false, 77, 0},
        {"Constant Force", {{"Magnitude", "abc"}, {"Duration", "-5000000"}}, false, true, false, 0, 0},
        {"Constant Force", {{"Magnitude", "-2147483648"}}, false, true, false, 2147483647, 0},
        {"Constant Force",
         {{"Magnitude", "99999999999999"}, {"Duration", "99999999999999"}},
         false,
         true,
         false,
         2147483647,
         2147483},
        {"Constant Force", {{"InfiniteDuration", "x"}}, false, true, false, 0, 0},
    };
    std::vector<korv3::IfrEffect> effects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        effects.push_back(effect("E" + std::to_string(i), cases[i].type, cases[i].params));
    }
    auto d = device();
    ASSERT_TRUE(load(d, effects));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto ids = d.create_effects(("E" + std::to_string(i)).c_str());
        ASSERT_EQ(ids, std::vector<std::int32_t>{static_cast<std::int32_t>(i)});
        const sdlfe::RunningEffect& e = d.effects()[i];
        EXPECT_EQ(e.high, cases[i].high);
        EXPECT_EQ(e.known, cases[i].known);
        EXPECT_EQ(e.infinite, cases[i].infinite);
        EXPECT_EQ(e.magnitude, cases[i].magnitude);
        EXPECT_EQ(e.duration, cases[i].duration);
        // 10000 is full strength, the gain an effect has until set_gain() changes it.
        EXPECT_EQ(e.gain, 10000);
        EXPECT_EQ(e.end_time, 0u);
    }
}

// The level is magnitude x gain / 10000, held between 0 and 10000, then x 65535 / 10000, with the
// fraction dropped at each division. 5000 at gain 5000 gives 2500, then 16383.
TEST_F(ForceDeviceTest, LevelsScaleByGainInWholeNumbers) {
    struct Case {
        const char* magnitude;
        std::int32_t gain;
        std::uint16_t level;
    };
    // The largest pair multiplies to about 4.6e18, which needs 64 bits. The last row tells the two
    // divisions from a single one at the end, which would give 7280.
    const Case cases[] = {
        {"-10000", 10000, 65535},
        {"5000", 5000, 16383},
        {"10000", 0, 0},
        {"1", 10000, 6},
        {"20000", 10000, 65535},
        {"2147483647", 2147483647, 65535},
        {"-2147483648", 2147483647, 65535},
        {"10000", -10000, 0},
        {"2147483647", -2147483647, 0},
        {"3333", 3333, 7274},  // 3333 x 3333 / 10000 = 1110; x 65535 / 10000 = 7274
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magnitude) + " " + std::to_string(c.gain));
        // A new device for each row, so no effect still running from an earlier row can raise the
        // level.
        auto d = device();
        ASSERT_TRUE(
            load(d, {effect("E", "Constant Force", {{"Magnitude", c.magnitude}, {"Duration", "1000000"}})}));
        const auto ids = d.create_effects("E");
        d.set_gain(ids[0], c.gain);
        d.start(ids[0]);
        EXPECT_EQ(d.last_rumble().low, c.level);
        EXPECT_EQ(d.last_rumble().high, 0);
    }
}

// Strengths are not added up: each motor takes its strongest running effect, and the one duration
// sent covers the latest end among them.
TEST_F(ForceDeviceTest, MotorsTakeTheStrongestEffectAndTheLatestEnd) {
    auto d = device();
    ASSERT_TRUE(load(
        d,
        {
            effect("Short", "Constant Force", {{"Magnitude", "5000"}, {"Duration", "200000"}}),
            effect("Long", "Vector Force", {{"Magnitude", "2000"}, {"Duration", "500000"}}),
            effect("Buzz", "Periodic", {{"Magnitude", "10000"}, {"Period", "50000"}, {"Duration", "300000"}}),
            effect("Spring", "Spring", {{"Magnitude", "10000"}, {"Duration", "900000"}}),
            effect("Forever", "Periodic", {{"Magnitude", "1000"}, {"InfiniteDuration", "1"}}),
        }));
    for (const char* name : {"Short", "Long", "Buzz", "Spring", "Forever"}) d.create_effects(name);
    d.start(0);
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 0, 200}));
    EXPECT_EQ(d.effects()[0].end_time, 1200u);
    d.start(1);
    // Long is weaker than Short, so the level stays at 5000 x 65535 / 10000 = 32767. Adding the
    // two would have given 45874.
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 0, 500}));
    d.start(2);
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 65535, 500}));
    // Another kind never rumbles and does not lengthen the request.
    d.start(3);
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 65535, 500}));
    EXPECT_EQ(d.effects()[3].end_time, 1900u);

    // Ended effects are noticed at the next update.
    now_ = 1250;
    d.update_rumble();
    // Short ended at 1200, which leaves Long's 2000 on the low motor: 13107. Long ends at 1500,
    // 250 after the clock's 1250.
    EXPECT_EQ(d.last_rumble(), (Rumble{13107, 65535, 250}));
    EXPECT_EQ(d.effects()[0].end_time, 0u);
    now_ = 1300;
    d.update_rumble();
    // Buzz ends at exactly 1300, and an effect whose end equals the present time is already over.
    EXPECT_EQ(d.last_rumble(), (Rumble{13107, 0, 200}));
    now_ = 1500;
    d.update_rumble();
    EXPECT_EQ(d.last_rumble(), (Rumble{0, 0, 0}));
    EXPECT_EQ(d.effects()[1].end_time, 0u);
    // Spring keeps its own running time although it has no part in the rumble.
    EXPECT_EQ(d.effects()[3].end_time, 1900u);

    // An endless effect asks for the longest rumble.
    d.start(4);
    EXPECT_EQ(d.last_rumble(), (Rumble{6553, 0, 0xFFFFFFFFu}));
    EXPECT_EQ(d.effects()[4].end_time, ~std::uint64_t{0});
    now_ = 1000000000;
    d.start(0);
    // Short is the stronger of the two and sets the level, while the endless effect still sets the
    // duration.
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 0, 0xFFFFFFFFu}));
    d.stop(4);
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 0, 200}));
    d.stop(0);
    EXPECT_EQ(d.last_rumble(), (Rumble{0, 0, 0}));
}

TEST_F(ForceDeviceTest, TwoEffectsStartedTogetherSendTheLongerDuration) {
    auto d = device();
    ASSERT_TRUE(load(d, {effect("A", "Constant Force", {{"Magnitude", "100"}, {"Duration", "200000"}}),
                         effect("B", "Constant Force", {{"Magnitude", "100"}, {"Duration", "500000"}})}));
    d.create_effects("A");
    d.create_effects("B");
    d.start(0);
    d.start(1);
    EXPECT_EQ(d.last_rumble().duration, 500u);
    d.stop(1);
    EXPECT_EQ(d.last_rumble().duration, 200u);
    // A zero-length effect is over as soon as it is looked at.
    auto z = device();
    ASSERT_TRUE(load(z, {effect("Z", "Constant Force", {{"Magnitude", "100"}})}));
    z.create_effects("Z");
    z.start(0);
    // Without a "Duration" the end time equals the start time, so start() itself finds the effect
    // over and clears its end time.
    EXPECT_EQ(z.last_rumble(), (Rumble{0, 0, 0}));
    EXPECT_EQ(z.effects()[0].end_time, 0u);
}

TEST_F(ForceDeviceTest, WithTheOptionOffTheRequestIsSilentUntilItIsOnAgain) {
    RumbleStick stick;
    auto d = device(stick.joystick);
    bool option = false;
    d.rumble_option = [&] { return option; };
    ASSERT_TRUE(load(
        d, {effect("A", "Periodic", {{"Magnitude", "10000"}, {"Period", "1000"}, {"Duration", "800000"}})}));
    d.create_effects("A");
    d.start(0);
    // The effect runs on while the option is off. Turned on at 1100, the option therefore yields
    // the 700 that remain until 1800, not the full 800.
    EXPECT_EQ(d.effects()[0].end_time, 1800u);
    EXPECT_EQ(d.last_rumble(), (Rumble{0, 0, 0}));
    option = true;
    now_ = 1100;
    d.update_rumble();
    EXPECT_EQ(d.last_rumble(), (Rumble{0, 65535, 700}));
    ASSERT_FALSE(stick.requests.empty());
    EXPECT_EQ(stick.requests.back(), (std::pair<std::uint16_t, std::uint16_t>{0, 65535}));
    option = false;
    d.update_rumble();
    EXPECT_EQ(d.last_rumble(), (Rumble{0, 0, 0}));
    // Turning the option off sends zeros to the stick, which would otherwise go on rumbling until
    // the earlier request ran out.
    EXPECT_EQ(stick.requests.back(), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
}

TEST_F(ForceDeviceTest, IdsOutsideTheListDoNothing) {
    RumbleStick stick;
    auto d = device(stick.joystick);
    ASSERT_TRUE(
        load(d, {effect("A", "Constant Force", {{"Magnitude", "10000"}, {"InfiniteDuration", "1"}})}));
    d.create_effects("A");
    d.create_effects("A");
    const auto before = d.effects();
    // The list holds ids 0 and 1, so 2 is the first one past its end. The smallest 32-bit value is
    // written as a subtraction because 2147483648 alone does not fit an int.
    for (std::int32_t id : {-1, -2147483647 - 1, 2, 3, 2147483647}) {
        d.set_gain(id, 1);
        d.start(id);
        d.stop(id);
        d.set_direction(id, 9000);
    }
    EXPECT_TRUE(stick.requests.empty());
    EXPECT_EQ(d.last_rumble(), Rumble{});
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(d.effects()[i].gain, before[i].gain);
        EXPECT_EQ(d.effects()[i].end_time, before[i].end_time);
    }
    // set_gain waits for the next update.
    d.set_gain(1, 5000);
    EXPECT_TRUE(stick.requests.empty());
    d.start(1);
    // The gain set before the start is used now: 10000 x 5000 / 10000 = 5000, which is 32767.
    EXPECT_EQ(d.last_rumble(), (Rumble{32767, 0, 0xFFFFFFFFu}));
}

TEST_F(ForceDeviceTest, RequestsReachTheJoystick) {
    RumbleStick stick;
    auto d = device(stick.joystick);
    ASSERT_TRUE(load(d, {effect("Low", "Constant Force", {{"Magnitude", "5000"}, {"Duration", "100000"}}),
                         effect("High", "Periodic",
                                {{"Magnitude", "2500"}, {"Period", "20000"}, {"Duration", "100000"}})}));
    d.create_effects("Low");
    d.create_effects("High");
    using Pair = std::pair<std::uint16_t, std::uint16_t>;
    d.start(0);
    d.start(1);
    d.stop(0);
    d.stop(1);
    // Each request carries both motors, so starting High repeats Low's level and stopping Low
    // leaves High's 16383 in place.
    EXPECT_EQ(stick.requests, (std::vector<Pair>{{32767, 0}, {32767, 16383}, {0, 16383}, {0, 0}}));
}

TEST_F(ForceDeviceTest, NoJoystickOrOneWithoutRumbleIsQuietlyPassedOver) {
    RumbleStick plain(false);
    // The cast gives both list entries the same type, which a bare nullptr would not.
    for (SDL_Joystick* joystick : {static_cast<SDL_Joystick*>(nullptr), plain.joystick}) {
        auto d = device(joystick);
        ASSERT_TRUE(
            load(d, {effect("A", "Constant Force", {{"Magnitude", "10000"}, {"Duration", "100000"}})}));
        d.create_effects("A");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        d.start(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // last_rumble() tells what was asked for, whether or not a stick could take it.
        EXPECT_EQ(d.last_rumble(), (Rumble{65535, 0, 100}));
    }
    // An empty source is no joystick either.
    SdlForceDevice d(SdlForceDevice::JoystickSource{}, [this] { return now_; });
    ASSERT_TRUE(load(d, {effect("A", "Constant Force", {{"Magnitude", "10000"}, {"Duration", "100000"}})}));
    d.create_effects("A");
    d.start(0);
    EXPECT_EQ(d.last_rumble(), (Rumble{65535, 0, 100}));
}

TEST_F(ForceDeviceTest, TheJoystickIsAskedForAtEachRequest) {
    RumbleStick first;
    RumbleStick second;
    SDL_Joystick* current = first.joystick;
    // Captures the variable by reference, so changing current below changes what the device gets
    // at its next request.
    SdlForceDevice d([&] { return current; }, [this] { return now_; });
    ASSERT_TRUE(load(d, {effect("A", "Constant Force", {{"Magnitude", "10000"}, {"Duration", "100000"}})}));
    d.create_effects("A");
    d.start(0);
    current = second.joystick;
    d.stop(0);
    // The stop went to the second stick, so the first has nothing but the request from the start.
    EXPECT_EQ(first.requests.size(), 1u);
    EXPECT_EQ(second.requests.size(), 0u);  // 0, 0 to a stick that never rumbled changes nothing
    d.start(0);
    EXPECT_EQ(second.requests.size(), 1u);
}

TEST_F(ForceDeviceTest, TheDefaultClockIsSdls) {
    SdlForceDevice d([] { return static_cast<SDL_Joystick*>(nullptr); });
    ASSERT_TRUE(load(d, {effect("A", "Constant Force", {{"Magnitude", "1"}, {"Duration", "60000000"}})}));
    d.create_effects("A");
    const std::uint64_t before = SDL_GetTicks();
    d.start(0);
    const std::uint64_t after = SDL_GetTicks();
    // The real clock may tick during start(), so the end time is held between two readings.
    // 60000000 microseconds are 60000 milliseconds.
    EXPECT_GE(d.effects()[0].end_time, before + 60000);
    EXPECT_LE(d.effects()[0].end_time, after + 60000);
}

TEST_F(ForceDeviceTest, TheEffectListIsBounded) {
    // A compound effect of 300 parts, made again and again.
    std::string parts;
    // The closing semicolon adds no part, so the list names "p" exactly 300 times.
    for (int i = 0; i < 300; ++i) parts += "p;";
    auto d = device();
    ASSERT_TRUE(load(d, {effect("Part", "Periodic", {{"ID", "p"}, {"InfiniteDuration", "1"}}),
                         effect("Many", "Custom", {{"ContainedObjects", parts}})}));
    std::size_t made = 0;
    for (int i = 0; i < 300; ++i) made += d.create_effects("Many").size();
    // The loop asks for 300 x 300 = 90000 effects. The ids returned add up to the limit exactly,
    // so a compound is cut short where the list becomes full and no id is given without an effect
    // behind it.
    EXPECT_EQ(made, SdlForceDevice::kMaxEffects);
    EXPECT_EQ(d.effects().size(), SdlForceDevice::kMaxEffects);
    EXPECT_TRUE(d.create_effects("Part").empty());
    const auto last = static_cast<std::int32_t>(SdlForceDevice::kMaxEffects - 1);
    // The last id below the limit has to work like the others. The effect is endless, so its end
    // time cannot be 0 once it has started.
    d.start(last);
    EXPECT_NE(d.effects()[static_cast<std::size_t>(last)].end_time, 0u);
}

}  // namespace
