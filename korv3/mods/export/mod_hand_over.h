#pragma once
// Handing a staged mod over to the other game of the pair: it is copied into
// that game's "mods-incoming" folder beside a marker naming where it came
// from, and the other game takes it in at its next start.

#include <string>
#include <string_view>

#include "korv3/mods/campaigns/mod_game.h"

namespace korv3 {

// The marker file beside a handed-over mod's "files".
inline constexpr char kIncomingMarker[] = "kv3-mod-incoming.txt";

// Copies a staged mod's own folder (`folder`, the mod named `mod_name`) into
// <other write dir>/mods-incoming/<name>/files beside the marker, which names
// `source`, the picked path. `outcome` receives the new folder's path, or the
// reason it failed.
bool hand_over_mod(const std::string& folder, const std::string& mod_name, const std::string& source,
                   const OtherGameFolders& other, std::string& outcome);

// The source a hand-over marker names: the text after "source=" on its last
// such line; empty when none.
std::string incoming_source(std::string_view marker_text);

}  // namespace korv3
