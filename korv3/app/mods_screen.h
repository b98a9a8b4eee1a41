#pragma once
// The main menu's MODS screen: the campaigns (or one campaign's missions) in
// the left box, the chosen campaign's mods with their ticks and order in the
// right box, a details block, two message lines, and the buttons that play a
// campaign or a mission, show the missions, reset or delete campaigns, copies
// and added mods. The screen changes nothing in the running game: ticks are
// saved at once, and PLAY asks the game session to start the program again
// into the campaign with its mods.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qtwod/text.h"
#include "korv3/app/mods_list.h"
#include "korv3/mods/lists/mods_removal.h"
#include "korv3/mods/lists/mods_rows.h"

namespace korv3 {

// The PLAY and BACK buttons: a hit lies on the button's picture where its
// mask is solid, or on one of its labels.
class ModsSlideButton : public SlideButton {
public:
    using SlideButton::SlideButton;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
};

// The LINES2 image, which gives the dialog's own picture back when the screen
// shows its copy instead.
class ModsLinesImage : public qtwod::Image {
public:
    using qtwod::Image::drop_picture;
};

class ModsScreen : public MenuScreen {
public:
    // The commands the screen's controls report.
    enum Command : std::int32_t {
        kPlay = 1,
        kBack = 2,
        kMissions = 6,
        kCampaignList = 7,
        kAddMod = 9,
        kModsFolder = 10,
        kExportMod = 11,
        kInfoMod = 12,
        kRemoval = 13,
    };
    static constexpr std::int32_t kSubjectCampaign = 7;
    static constexpr std::int32_t kSubjectMod = 8;

    ModsScreen(GameEngine* facade, std::int32_t screen_handle);
    ~ModsScreen() override;

    void update_screen(double dt) override;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;

    void set_left_title(const std::string& word);
    void show_campaigns();
    void show_campaign_mods();
    void show_missions();
    void play_campaign();
    void play_mission();
    void save_ticks(std::int32_t action);
    void show_details();
    void tell(const std::string& text);
    void toggle_missions();
    void reset_or_delete();
    RemovalPlan plan_removal() const;
    void show_buttons();
    // INFO: opens the view of the chosen mod or campaign (saving its report)
    // or closes it.
    void info();
    // Runs the import of a picked path, then shows and selects what it added.
    void add_mod(const std::string& picked);
    // Which game a mod whose files do not say is for: 1 this game, 2 the
    // expansion, 0 when the player cancels.
    std::int32_t which_game(const std::string& mod_name);
    // Exports `export_subject` to the zip path.
    void start_export(const std::string& target);
    // Once a frame: the help sentence of the button under the pointer.
    void hover_help();
    // The help sentence for a command; empty when it has none.
    std::string hover_text(std::uint32_t command) const;
    // The command of the last shown button under the pointer (4 and 5 for
    // MOVE UP and MOVE DOWN); 0 for none or without a pointer.
    std::int32_t command_under_pointer();
    // Whether the click that reported the mods list lies on the tick boxes' column.
    bool tick_box_hit() const;
    // A click on the tick boxes' column outside the list's rows: ticks the
    // mod on the clicked line (at most one tick a frame).
    void tick_column_click();

    std::string left_box_title;
    ModsSlideButton play_button;
    ModsSlideButton back_button;
    ShellButton missions_button;
    ShellButton add_button;
    ShellButton export_button;
    ShellButton folder_button;
    ShellButton info_button;
    ShellButton delete_mod_button;
    ShellButton delete_copy_button;
    ShellButton delete_rest_button;
    ShellButton reset_row_button;
    ModsList campaign_list;
    ModsList mods_list;
    qtwod::Image lines_image;
    ModsLinesImage lines2_image;
    // The screen's own copy of the LINES2 picture, shown on lines2_image; null when none was made.
    qimg::Image* lines2_picture = nullptr;
    qtwod::FontText details_title;
    qtwod::Text name_line;
    qtwod::Text info_line;
    qtwod::Text message_line1;
    qtwod::Text message_line2;
    std::vector<CampaignRow> campaign_rows;
    std::string chosen_campaign;
    std::int32_t details_subject = kSubjectCampaign;
    bool showing_missions = false;
    std::string missions_campaign;
    std::vector<ModsMission> missions;
    std::int32_t removal_kind = 0;
    bool tick_clicked = false;
    bool removal_asked = false;
    bool info_open = false;
    std::string info_report;
    std::string info_subject;
    // The mod or campaign chosen for EXPORT; empty: a picked path is a mod to add.
    std::string export_subject;
    // A picked path the next frame adds, and a zip path it exports to.
    std::string pending_add;
    std::string pending_export;
    // The command whose help the message lines show (0: none), and the texts
    // kept for it: the two help lines as shown, then the two lines from before.
    std::int32_t hover_command = 0;
    std::string hover_texts[4];
    bool mission_list_mode = false;
    // The dialog's layout was found and the controls are bound.
    bool bound = false;

private:
    // The row of `campaign_rows` that the left box's selection names in the
    // campaigns view; null otherwise.
    const CampaignRow* chosen_campaign_row() const;
    void refill_campaign_lines(std::int32_t select);
    void leave_screen();
};

// The title of the other ticked mod that the chosen mod of the list shares
// files with (the first it names, else the first ticked one naming it); empty
// when the chosen mod is not ticked, is always on, or shares nothing.
// A tab's words kept inside its picture's frame: words that would run over
// its right edge are centred in it, and cut with "..." when wider than it.
void fit_tab_label(qtwod::Control& tab);

std::string mods_overlap_partner(const ModsList& list);

// The answer of the export dialog as the zip to write: ".zip" appended when
// the final component has no extension (a leading dot alone is none).
std::string mods_export_target(const std::string& answer);
// The name "Adding " shows for a picked path: its last non-empty component
// (a trailing separator names the folder); empty for a root.
std::string mods_adding_name(const std::string& picked);
// The campaign line, the mods line and the pilots line INFO opens with for
// a campaign row.
std::vector<std::string> mods_info_opening(const CampaignRow& row, const ModsList& mods, std::int32_t pilots,
                                           std::int32_t games);

// The MODS screens' copy of the LINES2 picture: rows 0 to 112 as they are, the
// columns left of 265 cleared below them, and, with `move_panel`, the panel of
// 241 x 210 pixels at 378, 33 moved to 24, 113 (else a small mark at 215, 75
// cleared). Null unless the source is a 16-bit picture with its mask, at
// least 619 x 323, or when the 2D host gives no picture. The caller gives the
// copy back to the host.
qimg::Image* mods_lines_picture(const qimg::Image* source, bool move_panel);

// Registers the MODS screen's maker for its menu routine.
void register_mods_screen(GameEngine& engine);

}  // namespace korv3
