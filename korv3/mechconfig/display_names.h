#pragma once
// The names under which the lab, the store lists and the debriefing show
// configuration items: a stock item's name is a game text found by a fixed
// number; mechs and weapons that mods add carry titles of their own. List
// lines add the item's count. Every text is built in a 512-byte buffer, so
// longer results are cut.

#include <cstdint>
#include <functional>
#include <string>

namespace korv3 {

class ConfigItem;

// Turns a game text number into its text; null when there is none.
using TextSource = std::function<const char*(std::int32_t)>;

// Where the texts are cut.
inline constexpr std::size_t kDisplayTextBytes = 512;

// The game text of an engine's maker: 528 plus the makers' table entry of the
// rating index (clamped to 0..78).
std::int32_t engine_text_id(std::int32_t rating_index);
// "<maker> <rating><XL>": the rating is index x 5 + 10 with the index clamped to 0..78.
std::string engine_name(std::int32_t rating_index, bool xl, const TextSource& source);
// The item's name: its mod title or game text, with the second tech base's
// suffix for weapons and equipment.
std::string config_item_name(const ConfigItem& item, const TextSource& source);
// The item's line in a list: the name with its count (or amount) as its kind shows it.
std::string config_item_text(const ConfigItem& item, const TextSource& source, bool name_only = false);
// "%s (%d)".
std::string name_with_count(const std::string& name, std::int32_t n);

// Game texts of the store lists, formatted through the installed text table.
inline constexpr std::int32_t kStoreUnlimitedText = 451;
inline constexpr std::int32_t kStoreCountedText = 452;
inline constexpr std::int32_t kStoreTotalText = 665;

// A store list's line for an item shown under `category`: category 2 takes
// the item's name through text 451 (name) for an unlimited item, else 452
// (name, count); the other categories take `config_item_text`.
std::string store_row_text(const ConfigItem& item, std::int32_t category, const TextSource& source);
// The line under a store list: the tons printed "%.2f" through text 665.
std::string store_total_text(double tons);

}  // namespace korv3
