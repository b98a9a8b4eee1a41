#pragma once
// Data changes the rebuild makes to the old game's reader data and message
// texts as they load: the dialog elements its own features need (pause-menu
// mission editing, mouse and rumble options, the upgrades and mods screens),
// the larger HUD display modes derived from the 1024 x 768 layout, and the
// message texts that the 1.2 message library added.

#include <cstdint>
#include <span>

#include "draxel/qreader/node.h"

namespace qloc {
struct TextTable;
}

namespace korv3 {

// Applies the added-element rows for the (normalised) archive path and the
// lower-cased entry name to `node`, each row on its own; true when at least
// one applied. Only list nodes are changed.
bool insert_new_elements(const char* archive, const char* entry, qrdr::Node* node);

// Adds "V1152x864", "V1280x1024" and "V1600x1200" layouts, derived from
// "V1024x768", to a HUD layout list that lacks "V1152x864"; true when it did.
bool add_hud_modes(qrdr::Node* node);

// One message text of the 1.2 message library.
struct MessageRow {
    std::int32_t id;
    const char* identifier;  // null when the text has none
    const char* text;
};

// The 1.2 texts of the mission targets and places (message ids 4039 to 4057)
// belong to the game's data, which the rebuild does not carry: they are set
// here by whoever has them. Empty by default; the rows must outlive their use.
void set_place_messages(std::span<const MessageRow> rows);

// Puts the 1.2 message texts into `table` (texts replaced or added by id,
// identifiers mapped to their ids), then drops id 4 and "MSG_GAME_NAME_VER".
// Logs one line when the place texts have not been set.
void add_1_2_messages(qloc::TextTable& table);

}  // namespace korv3
