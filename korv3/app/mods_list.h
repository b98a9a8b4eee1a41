#pragma once
// The MODS screens' list of mods: one line a mod of the mods folder with its
// tick box, the ticked mods' order (the campaign's mod order), the mods a
// campaign turns on itself (always on, neither unticked nor moved), and the
// buttons TOGGLE, MOVE UP and MOVE DOWN that belong to the list. Every fill
// and every command reads the mods folder afresh. The left box of the MODS
// screen is the same class used as a plain file list.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv3/app/file_list.h"
#include "korv3/mods/lists/mods_rows.h"

namespace korv3 {

class ModsList : public FileList {
public:
    static constexpr std::int32_t kList = 0x7000;
    static constexpr std::int32_t kToggle = 0x7001;
    static constexpr std::int32_t kUp = 0x7002;
    static constexpr std::int32_t kDown = 0x7003;
    // Added to an always-on line's entry value.
    static constexpr std::int32_t kAlwaysOnValue = 0x40000000;

    ModsList(GameEngine* facade, std::int32_t command_id);

    bool is_always_on(const std::string& folder) const;
    std::string line_text(const ModListRow& row) const;
    std::string always_on_note(const ModListRow& row) const;
    const ModListRow* selected_row() const;
    std::string details() const;
    void all_off();
    // The font of the first row text, which the lines are fitted in; null without rows.
    const qtwod::FontText* rows_font() const { return rows.empty() ? nullptr : rows.front().get(); }
    // The list's own commands (kList to kDown): true; `changed`, when given,
    // says whether the ticks or their order changed.
    bool on_control(std::int32_t action, bool* changed);

    ShellButton toggle_button;
    ShellButton up_button;
    ShellButton down_button;
    std::string mods_root;
    std::vector<std::string> tick_list;
    std::vector<std::string> always_on;
    bool hide_campaign_mods = false;
    bool hide_campaign_only = false;
    std::vector<ModListRow> mod_rows;  // one a line, in line order
    std::string note;
};

// Fills the list for the write folder's mods with the ticks and the always-on
// names given (the list's own `always_on` may be passed).
void mods_list_lines(ModsList& list, const std::string& write_folder, const std::vector<std::string>& ticks,
                     const std::vector<std::string>& always_on, bool hide_campaign_mods);

// The reason on the row of a ticked mod that is no longer in the mods folder.
inline constexpr char kTickedModGone[] =
    "it is not in the mods folder any more: click its box to turn it off";

}  // namespace korv3
