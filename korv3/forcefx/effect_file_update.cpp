/*
 * Turns the 1.0 force feedback effect file, held as bytes, into one with corrected values and five
 * added effects. A cached check of the game's installed file comes first; after it the bytes are
 * parsed into records, corrected, extended and written back. The caller's bytes are replaced only
 * as the last step, so a false result leaves them as they were. The answer of the check lives in
 * one variable of this file until it is explicitly forgotten.
 */
#include "korv3/forcefx/effect_file_update.h"

#include <array>
#include <cstdio>
#include <optional>
#include <span>

#include "korv3/gamedata/data_version.h"

namespace korv3 {
namespace {

// Also the flags of the added spring effect, so a change here reaches more than the periodic ones.
constexpr std::array<std::uint8_t, 5> kPeriodicHeader = {0x00, 0x2E, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 5> kCompoundHeader = {0x00, 0x8D, 0x00, 0x00, 0x00};
constexpr const char* kEffectFile = "force_eff.ifr";

// The IDs of the five added effects, N = 1 to 5.
std::string added_id(int n) {
    // The last group of the ID has 12 digits, 11 zeros and n, so n must stay a single digit: 3
    // ends it in 000000000003.
    return "{6B563301-0012-4C4D-8001-00000000000" + std::to_string(n) + "}";
}

// Gives the first effect of exactly this name, case included, or null. The pointer goes into the
// vector and dies when the vector grows.
FfeEffect* find(std::vector<FfeEffect>& effects, const char* name) {
    for (FfeEffect& e : effects) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

void log_line(const char* text) {
    std::printf("kv3: %s\n", text);
}

// The answer of the known-files check for the game's effect file; asked once.
std::optional<bool> g_is_10;

bool game_file_is_10() {
    // An empty optional means not asked yet; a stored false is an answer too, so the line below is
    // printed once and not at each call.
    if (g_is_10) return *g_is_10;
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    bool fingerprint_known = false;
    for (int i = 0; i < count; ++i) {
        if (rows[i].name != nullptr && std::string(rows[i].name) == kEffectFile) {
            fingerprint_known = rows[i].size_10 != 0 && has_fingerprints(rows[i]);
        }
    }
    if (!fingerprint_known) {
        log_line(
            "force feedback: the 1.0 fingerprint of force_eff.ifr is not installed; the effect file is used "
            "as it is");
        g_is_10 = false;
    } else {
        g_is_10 = file_version(kEffectFile) == 10;
    }
    return *g_is_10;
}

}  // namespace

// The numbers are stored as decimal text. Attack and fade each come as level, then duration: the
// arguments 0, 706976, 77, 1637209 give AttackLevel "0", AttackDuration "706976", FadeLevel "77"
// and FadeDuration "1637209".
FfeEffect ffe_periodic(const std::string& name, const std::string& id, std::int32_t period,
                       std::int32_t magnitude, std::int32_t duration, std::int32_t direction,
                       std::int32_t attack_level, std::int32_t attack_duration, std::int32_t fade_level,
                       std::int32_t fade_duration) {
    FfeEffect e;
    e.name = name;
    e.category = "Periodic";
    e.flags = kPeriodicHeader;
    e.parameters = {{"ID", id},
                    {"Period", std::to_string(period)},
                    {"Magnitude", std::to_string(magnitude)},
                    {"Waveform", "0"},
                    {"Duration", std::to_string(duration)},
                    {"Phase", "0"},
                    {"FadeDuration", std::to_string(fade_duration)},
                    {"FadeLevel", std::to_string(fade_level)},
                    {"Direction", std::to_string(direction)},
                    {"AttackLevel", std::to_string(attack_level)},
                    {"InfiniteDuration", "0"},
                    {"AttackDuration", std::to_string(attack_duration)}};
    return e;
}

// Doubles as a test: a null effect, an absent key or another value gives false and changes
// nothing. Values are compared as text, and only the first entry with the key is looked at.
bool ffe_replace_value(FfeEffect* effect, const std::string& key, const std::string& expected,
                       const std::string& replacement) {
    if (effect == nullptr) return false;
    for (auto& [k, v] : effect->parameters) {
        if (k != key) continue;
        if (v != expected) return false;
        v = replacement;
        return true;
    }
    return false;
}

bool ffe_upgrade(std::vector<std::uint8_t>& bytes) {
    std::vector<FfeEffect> effects;
    if (!ifr_read_records(std::span<const std::uint8_t>(bytes), effects)) return false;
    // An upgraded file has this name, so a second run stops here and adds nothing twice.
    if (find(effects, "impact land") != nullptr) return false;

    FfeEffect* jets2 = find(effects, "jets2");
    FfeEffect* water = find(effects, "water");
    FfeEffect* fall = find(effects, "impact fall");
    // Every correction is made on this copy; the bytes change only when all hold.
    const bool values_are_10 = ffe_replace_value(jets2, "Phase", "9000", "0") &&
                               ffe_replace_value(water, "PosSaturation", "10000", "5000") &&
                               ffe_replace_value(water, "NegSaturation", "10000", "5000") &&
                               ffe_replace_value(water, "PosCoefficient", "9500", "10000") &&
                               ffe_replace_value(water, "NegCoefficient", "9500", "10000") &&
                               ffe_replace_value(water, "PosCoefficient2", "9500", "10000") &&
                               ffe_replace_value(water, "NegCoefficient2", "9500", "10000") &&
                               ffe_replace_value(fall, "Magnitude", "6124", "6124");
    if (!values_are_10) return false;

    // The old effect keeps its ID and values under the new name, which frees "impact fall" for the
    // effect added next. This must come before the first push_back, which may move the records and
    // leave the three pointers dangling.
    fall->name = "impact land";

    effects.push_back(
        ffe_periodic("impact fall", added_id(1), 850000, 10000, 2750000, 0, 1472, 1702325, 8294, 362790));

    FfeEffect spring;
    spring.name = "dead spring";
    spring.category = "Spring";
    spring.flags = kPeriodicHeader;
    spring.parameters = {{"ID", added_id(2)},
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
                         {"PosCoefficient", "-4000"}};
    effects.push_back(std::move(spring));

    FfeEffect dance;
    dance.name = "dead dance";
    dance.category = "Compound";
    dance.flags = kCompoundHeader;
    // The compound names its parts by ID: 4 and 5 must stay the IDs of "dead dance2" and "dead
    // dance1" below.
    dance.parameters = {{"ContainedObjects", added_id(4) + ";" + added_id(5)}, {"ID", added_id(3)}};
    effects.push_back(std::move(dance));

    effects.push_back(
        ffe_periodic("dead dance2", added_id(4), 310000, 10000, 4000000, 0, 0, 632558, 0, 1562790));
    effects.push_back(
        ffe_periodic("dead dance1", added_id(5), 250000, 8139, 4000000, 9000, 0, 706976, 77, 1637209));

    std::vector<std::uint8_t> written = ifr_write_records(effects);
    if (written.empty()) return false;
    bytes = std::move(written);
    return true;
}

bool ffe_upgrade_file(std::vector<std::uint8_t>& bytes) {
    if (!game_file_is_10()) return false;
    return ffe_upgrade(bytes);
}

// The next upgrade of the file asks the check again, and may print its line again.
void ffe_forget_file_version() {
    g_is_10.reset();
}

}  // namespace korv3
