#pragma once
// RESET and DELETE of the MODS screen: what removing a campaign or a mod
// would do (or why it cannot be done), the question put to the player, and
// carrying it out through the one removal of folders the game made, so only
// folders that carry the game's marker file ever go.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korv3 {

struct RemovalPlan {
    // 0 refused; 1 an editor's copy of a campaign (its mod and campaign
    // folders); 2 a mod of the mods list; 3 the mod that adds a campaign (its
    // campaign folder stays); 4 what is left of a campaign whose mod is gone;
    // 5 reset the game's own campaign.
    std::int32_t kind = 0;
    std::string verb;              // "DELETE" or "RESET"; empty when refused
    std::string question;          // put to the player
    std::string refusal;           // why nothing can be done (kind 0)
    bool by_hand = false;          // not the game's to delete: the player removes its folder
    std::string mod;               // the folder under mods/ to remove; empty for none
    const char* marker = nullptr;  // the marker that proves the game made that folder
    std::string campaign;          // the key whose folder under campaigns/ goes (1, 4) or is made again (5)
};

// A campaign chosen at the left; `playing` is the key of the campaign the
// program was started into (may be empty).
RemovalPlan plan_campaign_removal(std::string_view write_folder, std::string_view key,
                                  std::string_view playing);
// A mod chosen in the mods list, by folder name.
RemovalPlan plan_mod_removal(std::string_view write_folder, std::string_view mod);
// Removes what the plan names (and, for a reset, makes the folder again);
// false with a short reason in `reason`.
bool carry_out_removal(std::string_view write_folder, const RemovalPlan& plan, std::string& reason);

// "It has no pilots or saved games[ here]." or "Its N pilot(s) and M saved
// game(s)[ here] go with it."
std::string pilots_and_games_words(std::string_view write_folder, std::string_view key, bool here);
void campaign_file_counts(std::string_view write_folder, std::string_view key, std::int32_t* pilots,
                          std::int32_t* games);
// The plain files directly in `folder` whose name ends ".kv3" (any case) after
// at least one more byte; links are not counted.
std::int32_t count_kv3_files(const std::filesystem::path& folder);

}  // namespace korv3
