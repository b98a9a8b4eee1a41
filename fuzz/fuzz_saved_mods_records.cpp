// Any bytes as a saved game's "Mods/identity" and "Mods/entry" texts: the
// readers never fail, and what they read writes back to a text that reads the
// same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv3/mods/mount/saved_mods.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const korv3::MountedMods mods = korv3::read_mods_record(text);
    if (mods.game_hash != 0 || !mods.game_names.empty() || !mods.game_hashes.empty()) __builtin_trap();
    for (const std::string& name : mods.names)
        if (name.empty() || name.find('\n') != std::string::npos) __builtin_trap();

    const korv3::CampaignIdentity id = korv3::read_campaign_record(text);
    for (const std::string* value : {&id.entry, &id.name})
        if (value->find('\n') != std::string::npos || value->find('\0') != std::string::npos)
            __builtin_trap();
    // Without line breaks or carriage returns at their ends, the values survive a write and a read.
    bool plain = id.entry.find('\r') == std::string::npos && id.name.find('\r') == std::string::npos;
    for (const auto* list : {&id.bases, &id.tick_names})
        for (const std::string& value : *list)
            if (value.empty() || value.find('\r') != std::string::npos) plain = false;
    if (plain && !id.entry.empty()) {
        const korv3::CampaignIdentity again = korv3::read_campaign_record(korv3::save_campaign_record(id));
        if (again.entry != id.entry || again.name != id.name || again.bases != id.bases ||
            again.ticks != id.ticks || again.tick_names != id.tick_names || again.mounted != id.mounted)
            __builtin_trap();
    }
    return 0;
}
