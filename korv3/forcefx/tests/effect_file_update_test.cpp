// The in-memory update of the 1.0 effect file, over synthetic files whose
// values are made here: the corrections, the added effects with their exact
// parameters and order, the all-or-nothing rule, and the known-files gate.

#include "korv3/forcefx/effect_file_update.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/gamedata/data_version.h"
#include "testing/testing.h"

namespace {

using korv3::FfeEffect;
using Params = std::vector<std::pair<std::string, std::string>>;

// Gives each effect the same five header bytes, whatever its type, since the codec carries them
// without reading them.
FfeEffect effect(const std::string& name, const std::string& type, Params p) {
    return FfeEffect{name, type, {0x00, 0x2E, 0x00, 0x00, 0x00}, std::move(p)};
}

// A file with the 1.0 values the update looks for, between effects it leaves alone.
std::vector<FfeEffect> file_10() {
    // The order matters to the tests below: they reach "Recoil" as element 0 and the renamed
    // "impact fall" as element 3.
    return {
        effect("Recoil", "Periodic", {{"Magnitude", "7000"}}),
        effect("jets2", "Periodic", {{"Period", "100"}, {"Phase", "9000"}}),
        effect("water", "Spring",
               {{"PosSaturation", "10000"},
                {"NegSaturation", "10000"},
                {"PosCoefficient", "9500"},
                {"NegCoefficient", "9500"},
                {"PosCoefficient2", "9500"},
                {"NegCoefficient2", "9500"}}),
        effect("impact fall", "Periodic", {{"Magnitude", "6124"}, {"Period", "300"}}),
    };
}

std::vector<std::uint8_t> bytes_of(const std::vector<FfeEffect>& effects) {
    return korv3::ifr_write_records(effects);
}

// The reader's result can be ignored here: it empties `out` first, so unreadable bytes come back
// as no effects and fail the size check.
std::vector<FfeEffect> read(const std::vector<std::uint8_t>& bytes) {
    std::vector<FfeEffect> out;
    korv3::ifr_read_records(bytes, out);
    return out;
}

// Decodes the little-endian count at offset 4, so bytes 04 00 00 00 give 4. ifr_read_records never
// looks at this field, so a stale count would go unnoticed if only the effects were compared.
// Needs at least eight bytes.
std::uint32_t count_field(const std::vector<std::uint8_t>& b) {
    return b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::uint32_t>(b[7]) << 24);
}

// Takes a single digit: eleven zeros and the digit make the twelve of the last group, and 10 would
// make it thirteen.
std::string id(int n) {
    return "{6B563301-0012-4C4D-8001-00000000000" + std::to_string(n) + "}";
}

// The argument order is not that of ffe_periodic: here the fade duration comes before the fade
// level, and the direction before the attack values. The list order is part of the expectation,
// because effects compare their parameters as an ordered vector.
Params periodic(const std::string& n, const char* period, const char* magnitude, const char* duration,
                const char* fade_duration, const char* fade_level, const char* direction,
                const char* attack_level, const char* attack_duration) {
    return {{"ID", n},
            {"Period", period},
            {"Magnitude", magnitude},
            {"Waveform", "0"},
            {"Duration", duration},
            {"Phase", "0"},
            {"FadeDuration", fade_duration},
            {"FadeLevel", fade_level},
            {"Direction", direction},
            {"AttackLevel", attack_level},
            {"InfiniteDuration", "0"},
            {"AttackDuration", attack_duration}};
}

TEST(FfeUpgrade, The10FileGetsItsCorrectionsAndTheFiveEffectsInOrder) {
    std::vector<std::uint8_t> bytes = bytes_of(file_10());
    const std::uint32_t count_before = count_field(bytes);
    // Saved before the update, so the seed holds the file in its 1.0 form.
    kv3test::save_seed("fuzz_force_records", "file_10", kv3test::bytes(bytes));
    ASSERT_TRUE(korv3::ffe_upgrade(bytes));
    // Four effects become nine. The correction of "impact fall" renames an effect and does not add
    // to the count.
    EXPECT_EQ(count_field(bytes), count_before + 5);

    const std::vector<FfeEffect> got = read(bytes);
    const std::array<std::uint8_t, 5> periodic_header = {0x00, 0x2E, 0x00, 0x00, 0x00};
    // The old "impact fall" keeps its values under the name "impact land", and a new "impact fall"
    // follows it. "dead dance" refers to its two parts by id, 4 and then 5, which are "dead
    // dance2" and "dead dance1" in that order, so ids and positions have to change together.
    const std::vector<FfeEffect> want = {
        effect("Recoil", "Periodic", {{"Magnitude", "7000"}}),
        effect("jets2", "Periodic", {{"Period", "100"}, {"Phase", "0"}}),
        effect("water", "Spring",
               {{"PosSaturation", "5000"},
                {"NegSaturation", "5000"},
                {"PosCoefficient", "10000"},
                {"NegCoefficient", "10000"},
                {"PosCoefficient2", "10000"},
                {"NegCoefficient2", "10000"}}),
        effect("impact land", "Periodic", {{"Magnitude", "6124"}, {"Period", "300"}}),
        FfeEffect{"impact fall", "Periodic", periodic_header,
                  periodic(id(1), "850000", "10000", "2750000", "362790", "8294", "0", "1472", "1702325")},
        FfeEffect{"dead spring",
                  "Spring",
                  periodic_header,
                  {{"ID", id(2)},
                   {"Offset", "0"},
                   {"PosSaturation", "10000"},
                   {"Axes", "2"},
                   {"DeadBand2", "1000"},
                   {"NegCoefficient", "-4000"},
                   {"PosCoefficient2", "-4000"},
                   {"NegSaturation", "10000"},
                   {"BothAxes", "0"},
                   {"InfiniteDuration", "1"},
                   {"DeadBand", "1000"},
                   {"Axis", "0"},
                   {"Symmetry", "0"},
                   {"NegCoefficient2", "-4000"},
                   {"PosCoefficient", "-4000"}}},
        FfeEffect{"dead dance",
                  "Compound",
                  {0x00, 0x8D, 0x00, 0x00, 0x00},
                  {{"ContainedObjects", id(4) + ";" + id(5)}, {"ID", id(3)}}},
        FfeEffect{"dead dance2", "Periodic", periodic_header,
                  periodic(id(4), "310000", "10000", "4000000", "1562790", "0", "0", "0", "632558")},
        FfeEffect{"dead dance1", "Periodic", periodic_header,
                  periodic(id(5), "250000", "8139", "4000000", "1637209", "77", "9000", "0", "706976")},
    };
    // Has to be an ASSERT: with fewer effects than expected, the loop would read past the end of
    // `got`.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "effect " << i;

    // Updated once, the file is recognised by its "impact land" and left alone.
    const std::vector<std::uint8_t> updated = bytes;
    EXPECT_FALSE(korv3::ffe_upgrade(bytes));
    EXPECT_EQ(bytes, updated);
}

// Each case spoils one value the update checks: the bytes must stay as they were.
TEST(FfeUpgrade, AnyValueThatIsNotThe10ValueLeavesTheBytesWhole) {
    struct Case {
        const char* name;
        const char* effect;
        const char* key;
        const char* value;  // null: the effect is renamed away
    };
    // In the later rows the earlier values are still right: with "impact fall" gone, jets2 and
    // water would pass. Unchanged bytes there show that a failure at the last effect leaves no
    // earlier correction behind. "6125" is one off the expected 6124, so a near value is refused
    // too.
    const Case cases[] = {
        {"jets2 phase", "jets2", "Phase", "0"},
        {"no jets2", "jets2", nullptr, nullptr},
        {"water pos saturation", "water", "PosSaturation", "5000"},
        {"water neg saturation", "water", "NegSaturation", "9999"},
        {"water last coefficient", "water", "NegCoefficient2", "10000"},
        {"no water", "water", nullptr, nullptr},
        {"impact fall magnitude", "impact fall", "Magnitude", "6125"},
        {"no impact fall", "impact fall", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FfeEffect> effects = file_10();
        for (FfeEffect& e : effects) {
            if (e.name != c.effect) continue;
            if (c.key == nullptr) {
                // "jets2" becomes "jets2x": the file stays well formed with the same number of
                // effects, and only the search by name fails.
                e.name += "x";
                continue;
            }
            for (auto& [k, v] : e.parameters) {
                if (k == c.key) v = c.value;
            }
        }
        std::vector<std::uint8_t> bytes = bytes_of(effects);
        // ffe_upgrade works on the vector in place, so the comparison needs a copy taken
        // beforehand.
        const std::vector<std::uint8_t> before = bytes;
        EXPECT_FALSE(korv3::ffe_upgrade(bytes));
        EXPECT_EQ(bytes, before);
    }
}

TEST(FfeUpgrade, NothingToReadChangesNothing) {
    // Three ways to have no effects: no bytes, the right magic but fewer than the eight header
    // bytes, and a full header with a foreign magic. The last needs its explicit length, or the
    // string would end at its first zero byte.
    for (const std::string& file : {std::string(), std::string("ifpr"), std::string("xxxx\x01\0\0\0", 8)}) {
        std::vector<std::uint8_t> bytes(file.begin(), file.end());
        EXPECT_FALSE(korv3::ffe_upgrade(bytes));
        EXPECT_EQ(kv3test::bytes(bytes), file);
    }
}

TEST(FfeReplaceValue, FirstMatchExactValueOnly) {
    // A repeated key and an empty key, both of which the parameter list permits. The empty one
    // must be found like any other.
    FfeEffect e = effect("e", "Periodic", {{"A", "1"}, {"A", "2"}, {"", "empty"}});
    EXPECT_FALSE(korv3::ffe_replace_value(nullptr, "A", "1", "9"));
    EXPECT_FALSE(korv3::ffe_replace_value(&e, "A", "2", "9"));  // the first "A" holds 1
    EXPECT_FALSE(korv3::ffe_replace_value(&e, "B", "1", "9"));
    EXPECT_TRUE(korv3::ffe_replace_value(&e, "", "empty", "full"));
    EXPECT_TRUE(korv3::ffe_replace_value(&e, "A", "1", "9"));
    // Checks the whole list, so it also proves that the refused calls changed nothing: only the
    // first "A" went from 1 to 9, and the second still holds 2.
    EXPECT_EQ(e.parameters, (Params{{"A", "9"}, {"A", "2"}, {"", "full"}}));
}

// The gate: only when the game's own file is the 1.0 version, by an invented
// fingerprint installed as that file's known-files row.
class FfeUpgradeFile : public ::testing::Test {
protected:
    // The temporary directory becomes the only mount, so the check can find no other
    // "force_eff.ifr". The remembered answer must go as well, or a case would be judged by the
    // file of the one before.
    void SetUp() override {
        korv3::set_mount_list({});
        korv3::add_mount(dir_.path().string());
        korv3::ffe_forget_file_version();
    }
    // The rows, the mounts and the remembered answer outlast the fixture, so each is reset for the
    // tests that follow.
    void TearDown() override {
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_mount_list({});
        korv3::ffe_forget_file_version();
    }
    // Measures the fingerprint from the given bytes instead of spelling out numbers, so the
    // fixture's values can change freely. The bytes go to "probe", which leaves "force_eff.ifr"
    // for each test to write with the content it needs.
    void install_row(const std::vector<std::uint8_t>& file_10_bytes) {
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        kv3test::write_file(dir_ / "probe", kv3test::bytes(file_10_bytes));
        // A failed ASSERT leaves only this helper; the test body would go on without a row.
        ASSERT_TRUE(korv3::file_fingerprint("probe", &size, &crc));
        row_ = korv3::KnownFile{"force_eff.ifr", size, crc, 1, 1, "", nullptr};
        korv3::set_known_game_files(&row_, 1);
    }
    kv3test::TempDir dir_;
    // A member, not a local of install_row, so the address given to set_known_game_files stays
    // valid while the test runs.
    korv3::KnownFile row_{};
};

TEST_F(FfeUpgradeFile, TheGame10FileIsUpdatedInMemoryOnly) {
    const std::vector<std::uint8_t> original = bytes_of(file_10());
    install_row(original);
    kv3test::write_file(dir_ / "force_eff.ifr", kv3test::bytes(original));
    std::vector<std::uint8_t> bytes = original;
    EXPECT_TRUE(korv3::ffe_upgrade_file(bytes));
    // Element 3 was "impact fall" in the original, so its new name shows that the update ran.
    EXPECT_EQ(read(bytes)[3].name, "impact land");
    EXPECT_EQ(kv3test::read_file(dir_ / "force_eff.ifr"), kv3test::bytes(original));
}

// The gate judges the file found through the mounts, not the bytes passed in. These bytes are the
// 1.0 ones, which ffe_upgrade alone would accept, yet they are refused because the file on the
// mount has another fingerprint.
TEST_F(FfeUpgradeFile, AnotherGameFileLeavesEveryLoadedFileAlone) {
    const std::vector<std::uint8_t> original = bytes_of(file_10());
    install_row(original);
    std::vector<FfeEffect> other = file_10();
    // One changed name is enough to alter both the size and the content that the fingerprint
    // covers.
    other[0].name = "Recoil2";
    kv3test::write_file(dir_ / "force_eff.ifr", kv3test::bytes(bytes_of(other)));
    std::vector<std::uint8_t> bytes = original;
    EXPECT_FALSE(korv3::ffe_upgrade_file(bytes));
    EXPECT_EQ(bytes, original);
}

TEST_F(FfeUpgradeFile, WithoutTheFingerprintNothingIsUpdatedAndTheLogSaysSoOnce) {
    korv3::set_known_game_files(nullptr, 0);
    const std::vector<std::uint8_t> original = bytes_of(file_10());
    kv3test::write_file(dir_ / "force_eff.ifr", kv3test::bytes(original));
    testing::internal::CaptureStdout();
    // The second call must be refused just as quietly as the answer is remembered: same result, no
    // second line.
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> bytes = original;
        EXPECT_FALSE(korv3::ffe_upgrade_file(bytes));
        EXPECT_EQ(bytes, original);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string line =
        "kv3: force feedback: the 1.0 fingerprint of force_eff.ifr is not installed; the effect file is used "
        "as "
        "it is\n";
    // Comparing the whole output catches a missing line, a repeated one and anything else printed
    // during the two calls.
    EXPECT_EQ(log, line);
}

}  // namespace
