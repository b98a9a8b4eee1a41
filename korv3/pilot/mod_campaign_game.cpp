/*
 * Switches the process between the main pilots and those of a mod's campaign, and answers a
 * campaign game's questions from the campaign file being played. Starting and leaving both close
 * the pilots, change the playing campaign and the pilots folder, and only then load pilots again,
 * because loading depends on all of these. The games hold just a position counted from 1 and look
 * up their mission through current() when asked. The playing campaign is shared by the whole
 * process.
 */
#include "korv3/pilot/mod_campaign_game.h"

#include <cstdio>
#include <filesystem>

#include "draxel/qpaths/mounts.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/pilot/pilot_copy.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/pilot/pilot_hooks.h"

namespace korv3 {

namespace {

// A static inside the function is built at the first call, so other files' static initialisers may
// ask for it in any order.
std::unique_ptr<CampaignFile>& playing() {
    static std::unique_ptr<CampaignFile> campaign;
    return campaign;
}

// set_campaign_factory is handed this object's address, so it has to live as long as the process.
const CampaignFactory kModFactory{new_campaign_game, read_mod_or_plain_campaign_game};

}  // namespace

const CampaignFile* playing_mod_campaign() {
    return playing().get();
}

std::function<void()>& forget_pilot_screens() {
    static std::function<void()> forget;
    return forget;
}

// The order matters: the current pilot and the screens hold plain pointers into the list, so both
// let go before clear() destroys the pilots.
void close_all_pilots() {
    current_pilot() = nullptr;
    if (forget_pilot_screens()) forget_pilot_screens()();
    // Each pilot saves itself when it was changed and closes its file.
    pilot_list().clear();
}

bool CampaignFile::start_playing(std::string& reason) const {
    CampaignEntry entry;
    entry.kind = CampaignKind::mod_campaign;
    entry.key = key();
    entry.title = name;
    entry.mod = mod;
    entry.campaign = key_name;
    std::string problem;
    // Making the folder is the one step here that can refuse, so it comes first: after a failure
    // the pilots and the playing campaign are as they were.
    if (!make_campaign_folder(mount_list().write_folder, entry, &problem)) {
        reason = problem;
        return false;
    }
    // When the same campaign is started again its current pilot is chosen again afterwards. The
    // name is copied because the pilot object is destroyed by close_all_pilots.
    std::string keep;
    const CampaignFile* now = playing_mod_campaign();
    if (now != nullptr && now->mod == mod && now->key_name == key_name && current_pilot() != nullptr)
        keep = current_pilot()->name();
    // Closing comes before the folder changes, since a pilot works out its path when it saves and
    // would otherwise land in the new campaign's folder.
    close_all_pilots();
    // The copy is made before the old one is freed, so this object may itself be the playing
    // campaign. After this line it may be gone, which is why only local values are used below.
    playing() = std::make_unique<CampaignFile>(*this);
    set_campaign_factory(&kModFactory);
    // The folder and the factory must both be set before pilots_load_all, which lists that folder
    // and reads the campaign games in it.
    set_pilots_folder(campaign_pilots_folder(entry.key));
    pilots_load_all();
    if (!keep.empty()) current_pilot() = pilot_find(keep.c_str());
    return true;
}

std::string play_mod_campaign_entry(std::string_view mod, std::string_view campaign) {
    for (const CampaignFile& c : mod_campaigns()) {
        if (c.mod == mod && c.key_name == campaign) {
            std::string reason;
            if (c.start_playing(reason)) return {};
            return reason;
        }
    }
    return kCampaignNotMounted;
}

// The mod factory may stay set: with no playing campaign its functions make plain campaign games.
// The reset therefore has to come before the pilots are loaded.
void leave_mod_campaign() {
    close_all_pilots();
    playing().reset();
    set_pilots_folder("pilots");
    pilots_load_all();
}

std::unique_ptr<CampaignGame> new_campaign_game(PilotFile* pilot, std::int32_t operation,
                                                std::int32_t mission) {
    const CampaignFile* campaign = playing_mod_campaign();
    if (campaign == nullptr) return std::make_unique<CampaignGame>(pilot, operation, mission);
    // Built as a plain campaign game at operation 1: mission 1 gives the
    // new-campaign stock, which is what "stock=default" asks for.
    auto game = std::make_unique<ModCampaignGame>(pilot, 1, mission);
    // A negative count means the file sets none, and the plain game's own number stays. Later
    // missions get their count from next_mission.
    if (mission == 1 && !campaign->missions.empty() && campaign->missions.front().bases >= 0) {
        game->field_bases = campaign->missions.front().bases;
        game->field_bases_at_start = campaign->missions.front().bases;
    }
    return game;
}

std::unique_ptr<CampaignGame> read_mod_or_plain_campaign_game(PilotFile* pilot, std::FILE* file, bool* ok) {
    if (playing_mod_campaign() == nullptr) return std::make_unique<CampaignGame>(pilot, file, ok);
    return std::make_unique<ModCampaignGame>(pilot, file, ok);
}

// ---- The game.

const CampaignMission* ModCampaignGame::current() const {
    const CampaignFile* campaign = playing_mod_campaign();
    // Positions run from 1: with 3 missions, 1 to 3 are answered, while 0 and 4 give null.
    if (campaign == nullptr || mission < 1 || static_cast<std::size_t>(mission) > campaign->missions.size())
        return nullptr;
    return &campaign->missions[static_cast<std::size_t>(mission - 1)];
}

bool ModCampaignGame::load_saved_game() {
    // An operation's first mission has no earlier state to resume, so its saved game is not even
    // looked for.
    if (fresh != 0 || starts_operation()) return false;
    const std::string path = save_path();
    if (!mount_exists(path)) return false;
    return default_pilot_hooks()->load_game(path.c_str(), 2);
}

std::optional<std::string> ModCampaignGame::text(std::int32_t type) {
    if (type == 12) return display_name();
    return std::nullopt;
}

std::string ModCampaignGame::display_name() {
    const CampaignMission* m = current();
    if (m == nullptr) {
        game_text = "Mission " + std::to_string(mission);
        return game_text;
    }
    const std::vector<CampaignMission>& all = playing_mod_campaign()->missions;
    std::int32_t n = 1;
    // Walks back while the heading stays the same. With headings A, A, B, B, B, position 5 counts
    // positions 4 and 3, stops at 2 and gives "B, Mission 3". A heading that returns after another
    // one starts again at 1.
    for (std::int32_t p = mission - 1; p >= 1 && all[static_cast<std::size_t>(p - 1)].heading == m->heading;
         --p)
        ++n;
    game_text =
        m->heading.empty() ? "Mission " + std::to_string(n) : m->heading + ", Mission " + std::to_string(n);
    return game_text;
}

std::int32_t ModCampaignGame::operation_number() const {
    const CampaignMission* m = current();
    if (m == nullptr) return 0;
    // The number comes from the mission's world and not from the stored operation, which is 1
    // throughout a mod campaign. Case is ignored, so "C2" also gives 2.
    const std::string world_name = ascii_lower(m->world);
    if (world_name == "c1") return 1;
    if (world_name == "c2") return 2;
    if (world_name == "c3") return 3;
    return 4;
}

std::int32_t ModCampaignGame::mission_number() const {
    const CampaignMission* m = current();
    return m == nullptr ? 0 : m->number;
}

std::int32_t ModCampaignGame::world() const {
    const CampaignMission* m = current();
    return m == nullptr ? -1 : world_index(m->world.c_str());
}

bool ModCampaignGame::next_mission(std::int32_t& o, std::int32_t& m, std::int32_t& b) {
    o = 1;
    m = mission + 1;
    const CampaignFile* campaign = playing_mod_campaign();
    // With 3 missions, position 2 leads to 3 and goes on, while position 3 leads to 4 and ends the
    // campaign. The operation and the position are written in either case.
    if (m < 2 || campaign == nullptr || campaign->missions.size() < static_cast<std::size_t>(m)) return true;
    const std::int32_t next_bases = campaign->missions[static_cast<std::size_t>(m - 1)].bases;
    // A mission that sets no count inherits the bases the player has now.
    b = next_bases >= 0 ? next_bases : field_bases;
    return false;
}

std::optional<std::string> ModCampaignGame::start_movie() const {
    const CampaignFile* campaign = playing_mod_campaign();
    if (mission == 1 && campaign != nullptr && !campaign->movie_start.empty()) return campaign->movie_start;
    return std::nullopt;
}

std::optional<std::string> ModCampaignGame::briefing_name() const {
    const CampaignMission* m = current();
    if (m == nullptr || m->briefing.empty()) return std::nullopt;
    return m->briefing;
}

std::optional<std::string> ModCampaignGame::movie_name() const {
    const CampaignMission* m = current();
    if (m == nullptr || m->movie.empty()) return std::nullopt;
    return m->movie;
}

bool ModCampaignGame::starts_operation() const {
    const CampaignMission* m = current();
    // A game without a mission counts as a start too, which keeps load_saved_game from loading
    // anything for it.
    if (m == nullptr || mission == 1) return true;
    // The position is at least 2 here, so the index of the mission before it is never negative.
    const CampaignMission& before = playing_mod_campaign()->missions[static_cast<std::size_t>(mission - 2)];
    return ascii_lower(m->world) != ascii_lower(before.world);
}

bool ModCampaignGame::is_last_mission() const {
    const CampaignFile* campaign = playing_mod_campaign();
    return campaign != nullptr && static_cast<std::size_t>(mission) == campaign->missions.size();
}

}  // namespace korv3
