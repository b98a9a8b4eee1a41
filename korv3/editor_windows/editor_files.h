#pragma once
// The files and records that the editor's windows read and write, kept apart
// from the windows so that their readers can be fuzzed alone: the new
// records of aiv.qrd, the weapons.qrd entry of an archive's bytes, the place
// list and the text of location.qrd, and the mission_salvage= lines of a
// mod.txt. Nothing here keeps state or touches a file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrdr {
struct Node;
}

namespace korv3 {

struct TeleportPlace {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    std::string name;
    // "Current Location" and deleted places: never written to the file.
    bool not_saved = false;
};

// The longest name a place keeps.
inline constexpr std::size_t kPlaceNameBytes = 59;

// The place list from the player's position, the nav points (their yaw set
// to 0) and a location.qrd tree (null: no file).
std::vector<TeleportPlace> teleport_places_of(const float position[3], const std::vector<TeleportPlace>& navs,
                                              const qrdr::Node* tree);

// aiv.qrd's settings template for a type: the items from the fifth on of the
// first record named "<type>_..." (letter case ignored), and their count.
struct AivTemplate {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
};
AivTemplate aiv_settings_template(const std::vector<std::uint8_t>& aiv, const std::string& type);
// A new record's value list: home net, place, yaw, team, the template.
std::vector<std::uint8_t> aiv_new_record(std::int32_t home_net, const float at[3], float yaw,
                                         std::int32_t team, const AivTemplate& settings);
// The first of "<type>_01" to "<type>_999" that no record has (case ignored),
// else "<type>_new" when that is free; none when every name is taken.
std::optional<std::string> aiv_free_record_name(const std::vector<std::uint8_t>& aiv,
                                                const std::string& type);
// The file with the named record appended to its record list; empty when the
// bytes do not list.
std::vector<std::uint8_t> aiv_with_record(const std::vector<std::uint8_t>& aiv, const std::string& name,
                                          const std::vector<std::uint8_t>& record);

// The weapons.qrd entry of an archive's bytes; false with the reason, which
// names `path`.
bool weapons_qrd_from_archive(const std::string& archive, const std::string& path,
                              std::vector<std::uint8_t>& out, std::string& reason);

// One place's line of location.qrd; false (nothing made) when the name holds
// a double quote or the line would be longer than 255 bytes.
bool location_place_line(const TeleportPlace& place, std::string& line);
// The whole file text of the places that are saved; false with the name of
// the first place that cannot be written, and no text.
bool location_file_text(const std::vector<TeleportPlace>& places, std::string& text,
                        std::string* refused = nullptr);

// The text of mod.txt with the mission's line set (chance 0 to 100) or taken
// out (-1); every other line as it was.
std::string set_mission_salvage_line(std::string_view text, std::string_view world, std::int32_t mission,
                                     std::int32_t chance);
// -1: no mission_salvage line; 1: the line of this world and mission; 0: another.
int mission_salvage_line_kind(std::string_view line, std::string_view world, std::int32_t mission);
// The chance the text gives the mission; -1 when none.
std::int32_t mod_mission_salvage(std::string_view text, std::string_view world, std::int32_t mission);
// Without the spaces, tabs and carriage returns at both ends.
std::string trim_blanks(std::string_view text);

}  // namespace korv3
