#pragma once
// The game's own words for what it can be set up from, how to pick it, and
// what a found source is, and a byte count in words for a download.

#include <cstdint>
#include <string>

#include "tolvek/setup/game.h"
#include "tolvek/sources/source_records.h"

namespace tolvek {

// What a source may be: "a disc image, a download, or X.exe".
std::string source_kinds_list(const sdl::Game& game);
// The short hint of what to pick (no full stop).
std::string describe_pick_hint(const sdl::Game& game);
// The paragraph that asks for the user's own copy.
std::string describe_source_kinds(const sdl::Game& game);
// What was found, in one sentence.
std::string describe_disc_or_copy(const sdl::Game& game, const Found& found);
// "%.0f KB" below a million bytes, "%.1f MB" below ten million, else "%.0f MB"
// (decimal units).
std::string size_words(std::uint64_t bytes);

}  // namespace tolvek
