#pragma once
// The briefing screen's rules that do not depend on its widgets: which
// buttons a game kind offers before and after the mission has loaded, the
// keys that click LAUNCH and MECHLAB, the division of the items between the
// game's store (as far as the field bases carry them) and the campaign's
// salvage store, and where the briefing map's pictures are found.

#include <cstdint>
#include <filesystem>
#include <string>

#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"

namespace korv3 {

// The screen's commands.
enum BriefingCommand : std::int32_t {
    kBriefAbort = 0,
    kBriefLaunch = 1,
    kBriefMechLab = 2,
    kBriefReplay = 3,
    kBriefSalvage = 4,
    kBriefLoading = 5,
    kBriefReallocOk = 7,
};

enum class ButtonState : std::uint8_t { Off, On, Hidden };

struct BriefingButtons {
    ButtonState abort = ButtonState::Off;
    ButtonState launch = ButtonState::Off;
    ButtonState mechlab = ButtonState::Off;
    ButtonState replay = ButtonState::Off;
    ButtonState salvage = ButtonState::Off;
    bool launch_at_once = false;         // multiplayer, once loaded
    bool clear_salvage_visited = false;  // campaign, once loaded
};

// The buttons by game kind (-1 none, 0 lab, 1 campaign, 2 Instant Action, 3
// multiplayer, 4 training), `ready` once the mission has loaded, and the
// campaign's position (operation 1, mission 1 offers no mech lab or salvage).
BriefingButtons briefing_buttons(std::int32_t game_kind, bool ready, std::int32_t operation,
                                 std::int32_t mission);

// The command a frame's keys give, from the states of L (key code 38) and M
// (50): L clicks LAUNCH and M MECHLAB, only once the mission has loaded; -1 for none. A key counts as
// pressed when the low two bits of its state are set.
std::int32_t briefing_key_command(bool ready, std::uint32_t l_state, std::uint32_t m_state);

inline constexpr float kFieldBaseTons = 300.0f;
inline constexpr std::int32_t kFieldBaseMechs = 2;

// Divides the work store `s` (the game store's and the salvage store's items
// together) between the game store `g`, kept within 300 tons and two mechs a
// field base, and the salvage store `c`; what did not fit into `g` is also
// left in `overflow` for the reallocation list. `s` is emptied.
void reallocate(Store& s, Store& g, Store& c, std::int32_t field_bases, Store& overflow);

// What fitting a unit needs to know of a mech's definition: whether it has
// one, and its first stock configuration (null when it has none).
struct MechStock {
    bool has_definition = false;
    const MechConfig* first_stock = nullptr;
};
using MechStockFn = MechStock (*)(std::int32_t mech);
// The loaded definitions' answer.
MechStock definition_stock(std::int32_t mech);

// Fits a unit to the store once the mission has loaded: a unit whose mech the
// store no longer holds takes the next mech (by index, wrapping after the
// nineteenth) that it holds, or none; its configuration is cut to what the
// store holds and taken from it with one chassis. With `keeping` (the lance of
// the campaign's last mission) the unit keeps its mech and configuration.
void fit_unit(MechSlot& unit, Store& store, bool keeping, MechStockFn stock = definition_stock);

// The briefing file names its map pictures' folder in the old game's form
// ("..\data\common\images\maps"); it is the game's own images folder's
// "maps", never a path climbing out of it. Any other folder name is refused
// (empty path).
std::filesystem::path briefing_map_folder(const std::string& named,
                                          const std::filesystem::path& images_folder);

}  // namespace korv3
