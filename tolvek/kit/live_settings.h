#pragma once
// The kit's live values: the setting layers of the signed setup catalog kept
// in "setup-kit-live.json" in the kit's folder with the time they were taken,
// laid over the settings by their load, and due again after live_every_hours.

#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/kit/settings.h"

namespace tolvek {

// Writes the catalog's layers (its "setup_kit", then the game's entry's
// "report" as "report_url" and its "setup_kit") to "setup-kit-live.json" in
// one line, through "setup-kit-live.json.part". When the store was loaded
// with this kit's folder the new values apply at once. True only when the
// file was put in place and holds at least one layer. `catalog` must be a
// text whose signature passed.
bool write_live_settings(std::string_view catalog, const std::string& game_key, const std::string& kit_folder,
                         const SettingsLog& log, SetupSettingsStore& store = setup_settings_store());

// Whether the live values are due at `now` (seconds since 1970): no kit's
// folder, no readable live file, no "read" number, a stamp in the future, or
// one at least live_every_hours old.
bool read_live_settings_time(const std::string& kit_folder, std::int64_t now,
                             const SetupSettingsStore& store = setup_settings_store());

}  // namespace tolvek
