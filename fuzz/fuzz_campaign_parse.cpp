// Any bytes as a mod's campaign file: a file read in full has a name and 1 to
// 99 missions within their limits; a refused one says why.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv3/mods/mod_campaign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korv3::CampaignFile campaign;
    const bool ok =
        korv3::campaign_parse(std::string_view(reinterpret_cast<const char*>(data), size), campaign);
    if (ok != campaign.error.empty()) __builtin_trap();
    if (campaign.missions.size() > 99) __builtin_trap();
    if (!ok) return 0;
    if (campaign.name.empty() || campaign.missions.empty() || campaign.stock != "default") __builtin_trap();
    for (const korv3::CampaignMission& m : campaign.missions)
        if (m.number < 1 || m.number > 99 || m.bases < -1 || m.bases > 3 || m.world.empty()) __builtin_trap();
    return 0;
}
