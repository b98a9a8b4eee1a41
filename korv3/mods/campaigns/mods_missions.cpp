#include "korv3/mods/campaigns/mods_missions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/mod_campaign.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/safe_path.h"

namespace fs = std::filesystem;

namespace korv3 {

namespace {

constexpr std::size_t kMostDigits = 9;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The numbers of the folder's entries (files and folders alike), sorted; none
// for a folder that is missing or cannot be opened. A listing that fails
// midway is said once and gives none.
std::vector<std::int32_t> folder_numbers(const fs::path& folder, bool& failed) {
    std::vector<std::int32_t> numbers;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return numbers;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (const std::optional<std::int32_t> n =
                mission_archive_number(platform::u8text(it->path().filename())))
            numbers.push_back(*n);
    }
    // Differs from the old game: a listing that breaks off is told in the log
    // and leaves the whole list empty, instead of an error thrown at the screen.
    if (ec) {
        std::printf("kv3: MODS: %s could not be listed: %s\n", platform::u8text(folder).c_str(),
                    ec.message().c_str());
        failed = true;
        return {};
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Whether a world= value can name a folder of the mod at all.
bool plain_world_name(std::string_view world) {
    return !world.empty() && world.find_first_of("/\\. ") == std::string_view::npos;
}

}  // namespace

std::optional<std::int32_t> mission_archive_number(std::string_view name) {
    // Differs from the old game: read by hand instead of with "readerm%d%7s",
    // with at most nine digits, so a long number gives nothing and cannot overflow.
    constexpr std::string_view head = "readerm";
    if (name.substr(0, head.size()) != head) return std::nullopt;
    std::size_t at = head.size();
    while (at < name.size() && is_blank(name[at])) ++at;
    bool negative = false;
    if (at < name.size() && (name[at] == '+' || name[at] == '-')) negative = name[at++] == '-';
    const std::size_t digits_at = at;
    std::int32_t value = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
        if (at - digits_at >= kMostDigits) return std::nullopt;
        value = value * 10 + (name[at] - '0');
        ++at;
    }
    if (at == digits_at) return std::nullopt;
    while (at < name.size() && is_blank(name[at])) ++at;
    const std::size_t run_at = at;
    while (at < name.size() && !is_blank(name[at]) && name[at] != '\0' && at - run_at < 7) ++at;
    if (name.substr(run_at, at - run_at) != ".qbd") return std::nullopt;
    if (negative || value <= 0) return std::nullopt;
    return value;
}

std::vector<ModsMission> mod_missions(const ModInfo& mod) {
    std::vector<ModsMission> result;
    for (const CampaignFile& campaign : mod_campaigns()) {
        if (campaign.mod != mod.folder) continue;
        for (const CampaignMission& m : campaign.missions) {
            const bool held = std::any_of(result.begin(), result.end(), [&](const ModsMission& r) {
                return r.world == m.world && r.number == m.number;
            });
            if (!held) result.push_back({m.world, m.number});
        }
    }
    if (!result.empty()) return result;

    bool failed = false;
    for (const std::string& world : mod.worlds) {
        // Differs from the old game: a world= value holding "/", "\", "." or a
        // blank names no folder of the mod, and the folder is joined through the
        // path check, so no listing leaves the mod.
        fs::path folder;
        if (!plain_world_name(world) ||
            !tolvek::safe_join(platform::u8path(mod.path), "qbd/" + world, folder))
            continue;
        for (const std::int32_t n : folder_numbers(folder, failed)) result.push_back({world, n});
        if (failed) return {};
    }
    return result;
}

std::vector<ModsMission> mod_and_game_missions(const ModInfo& mod, const std::string& install) {
    std::vector<ModsMission> result = mod_missions(mod);
    if (install.empty()) return result;
    bool failed = false;
    for (int i = 0; i <= 8; ++i) {
        const std::string world = world_name(i);
        const std::string found = find_ignoring_case(install, "qbd/" + world);
        if (found.empty()) continue;
        for (const std::int32_t n : folder_numbers(platform::u8path(found), failed)) {
            const bool held = std::any_of(result.begin(), result.end(), [&](const ModsMission& r) {
                return r.number == n && compat::stricmp_ascii(r.world.c_str(), world.c_str()) == 0;
            });
            if (!held) result.push_back({world, n});
        }
        if (failed) return {};
    }
    return result;
}

}  // namespace korv3
