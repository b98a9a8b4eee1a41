/*
 * Runs the screen on which a player picks a campaign, ticks its mods, plays it, and imports,
 * exports, inspects or removes mods. Buttons and lists report to on_command, which acts at once or
 * opens a picker; update_screen collects the picked path and does the slow work a frame later. The
 * left box holds campaigns, missions or a report in turn, so its selection means nothing without
 * info_open, showing_missions and mission_list_mode. details_subject records whether a campaign or
 * a mod was chosen last, and show_details derives the text and the removal button from it.
 * Refilling a list overwrites the message lines, so results are told after it.
 */
#include "korv3/app/mods_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/host.h"
#include "draxel/qutil/compat.h"
#include "korv3/app/shell_state.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/add/import_folder.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/campaigns/mods_missions.h"
#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/export/mod_export.h"
#include "korv3/mods/lists/campaign_copy.h"
#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mod_add_done.h"
#include "korv3/mods/mods_screen_hooks.h"
#include "korv3/mods/mods_settings.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"

namespace korv3 {

namespace {

constexpr const char* kLeftBoxCampaigns = "CAMPAIGNS";
constexpr const char* kLeftBoxMissions = "MISSIONS";
constexpr const char* kOnlyPlayAndBack = "These are one campaign's missions: PLAY plays one, BACK leaves.";
constexpr const char* kNotSaved = "The mods could not be saved (the settings folder cannot be written).";

// Flushed after each line, so that the log is complete up to the last step when an import blocks
// or the process ends.
void log_line(const std::string& text) {
    std::printf("kv3: mods: %s\n", text.c_str());
    std::fflush(stdout);
}

// Puts a blank before every character but the first: "INFO" becomes "I N F O". It works byte by
// byte, so it suits the plain ASCII titles passed here and would split a multi-byte character.
std::string spaced(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

// Without a current host the font stays as it was, but the text is still moved to its place.
void place_text(qtwod::FontText& text, const char* font, std::int32_t x, std::int32_t y) {
    if (qtwod::Host* host = qtwod::current_host()) text.select_font_forced(host->font_by_name(font));
    text.move_to(x, y);
}

// The value goes in as an argument and not as the format: a mod's name or message may hold a
// percent sign, which printf would otherwise read as a conversion.
void set_line(qtwod::FontText& text, const std::string& value) {
    text.printf("%s", value.c_str());
}

// show() is called only on an object that is hidden now. show_buttons runs every frame, so without
// the test a visible button would be shown anew each time.
void show_object(qtwod::Object2D& o, bool shown) {
    if (shown) {
        if ((o.flags & qtwod::kHidden) != 0) o.show(-1.0f);
    } else {
        o.hide();
    }
}

// An empty list gives "none", so that the log line for a campaign without ticks still says
// something.
std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string mission_line(const ModsMission& m) {
    return m.world + " mission " + std::to_string(m.number);
}

}  // namespace

// Keeps a tab's words inside its picture. A label that already ends within the frame is left where
// it is; one that runs over is cut if it is wider than the room, then centred. For a tab at x 100
// with a picture 60 wide the room is 56 and labels may reach x 158: a label 50 wide at x 110 ends
// at 160, so it moves to 100 + 2 + (56 - 50) / 2 = 105.
void fit_tab_label(qtwod::Control& tab) {
    // The tabs' pictures have a frame: the words stay inside it.
    constexpr std::int32_t kFrame = 2;
    // Without a picture there is no width to fit to, and a picture of 4 or less leaves no room
    // inside the frame.
    if (tab.picture == nullptr || tab.picture->width <= 2 * kFrame) return;
    const std::int32_t left = tab.x_;
    const std::int32_t room = tab.picture->width - 2 * kFrame;
    // The label sets for the tab's different states are all fitted, or the words would jump or run
    // over when the state changes.
    for (std::vector<qtwod::Text*>* parts : {&tab.labels, &tab.rollover_parts, &tab.disabled_parts, &tab.activate_parts}) {
        for (qtwod::Text* t : *parts) {
            if (t == nullptr || t->align != 0 || t->text[0] == '\0') continue;
            // laid_width is read below, so a label whose layout is out of date has to be laid out
            // first.
            if (t->layout_dirty != 0) t->layout();
            if (t->laid_width <= 0 || t->x_ + t->laid_width <= left + kFrame + room) continue;
            // The cut text is built as a separate string before it is printed back into the same
            // label, and the label is laid out again because the centring below needs the new
            // width.
            if (t->laid_width > room) {
                const std::string cut = mods_text_fit(t->text, t, room, std::strlen(t->text));
                t->printf("%s", cut.c_str());
                t->layout();
            }
            t->move_to(left + kFrame + std::max(0, (room - t->laid_width) / 2), t->y_);
            t->invalidate();
        }
    }
}

// ---- The LINES2 copy.

qimg::Image* mods_lines_picture(const qimg::Image* source, bool move_panel) {
    // The smallest size follows from the panel move below: its source columns end at 378 + 241 =
    // 619 and its target rows at 113 + 210 = 323. A smaller picture would be read or written past
    // its end. Null means that no copy was made, and the constructor then keeps the dialog's own
    // picture.
    if (source == nullptr || source->pixels == nullptr || source->alpha == nullptr ||
        source->texture_options != 0 || source->width < 619 || source->height < 323)
        return nullptr;
    // The copy is a surface of the host. It belongs to the caller, and the screen's destructor
    // hands it back with free_surface.
    qtwod::Host* host = qtwod::current_host();
    qimg::Image* copy = host != nullptr ? host->new_surface(source->width, source->height) : nullptr;
    if (copy == nullptr) return nullptr;
    const std::size_t w = static_cast<std::size_t>(source->width);
    const std::size_t h = static_cast<std::size_t>(source->height);
    const std::size_t depth = static_cast<std::size_t>(source->depth());
    // Keeps the source's low five flag bits, clears the upper three and sets bits 5 and 6.
    copy->flags = static_cast<std::uint8_t>((source->flags & 0x1f) + 0x60);
    // The surface may come with or without pixels, so they are allocated only when absent. The
    // alpha plane is always allocated here, one byte a pixel.
    if (copy->pixels == nullptr) copy->pixels = static_cast<std::uint8_t*>(std::calloc(w * h, depth));
    copy->alpha = static_cast<std::uint8_t*>(std::calloc(w * h, 1));
    // When either plane is missing, the half-made copy is emptied and returned to the host, so the
    // failure leaves nothing behind.
    if (copy->pixels == nullptr || copy->alpha == nullptr) {
        copy->free_data();
        host->free_surface(copy);
        return nullptr;
    }
    // Copies n pixels of one row, colour and alpha together. Positions count in pixels: the colour
    // offset is scaled by the depth in bytes, the alpha offset is not.
    auto copy_run = [&](std::size_t from_x, std::size_t from_y, std::size_t to_x, std::size_t to_y,
                        std::size_t n) {
        std::memcpy(copy->pixels + (to_y * w + to_x) * depth, source->pixels + (from_y * w + from_x) * depth,
                    n * depth);
        std::memcpy(copy->alpha + to_y * w + to_x, source->alpha + from_y * w + from_x, n);
    };
    // Makes n pixels of one row zero in both planes, so that they have no colour and zero alpha.
    auto clear_run = [&](std::size_t x, std::size_t y, std::size_t n) {
        std::memset(copy->pixels + (y * w + x) * depth, 0, n * depth);
        std::memset(copy->alpha + y * w + x, 0, n);
    };
    // The top 113 rows are copied whole. Below them the first 265 columns are cleared, which makes
    // the space the panel is moved into, and the rest of the row is copied.
    for (std::size_t y = 0; y < h; ++y) {
        if (y < 113) {
            copy_run(0, y, 0, y, w);
        } else {
            clear_run(0, y, 265);
            copy_run(265, y, 265, y, w - 265);
        }
    }
    // Moves a panel of 241 by 210 pixels from (378, 33) to (24, 113). Its right edge lands on 24 +
    // 241 = 265, just where the cleared columns end. It is read from the source and not from the
    // copy, so the order of the rows does not matter; the panel also stays at its old place.
    if (move_panel) {
        for (std::size_t y = 0; y < 210; ++y) copy_run(378, 33 + y, 24, 113 + y, 241);
    } else {
        // Without the move, a strip of 20 columns from x 215 is cleared in rows 75 to 112, the
        // last rows that were copied whole.
        for (std::size_t y = 75; y <= 112; ++y) clear_run(215, y, 20);
    }
    return copy;
}

// ---- The PLAY and BACK buttons.

std::int32_t ModsSlideButton::hit_test(std::int32_t x, std::int32_t y) {
    // A button is hit on a sufficiently opaque pixel of its picture or anywhere in the box of one
    // of its labels. A button without a rectangle cannot be hit.
    const qtwod::Rect* r = rect();
    if (r == nullptr) return 0;
    // kept_picture stands in while the button has no picture of its own, so the shape that can be
    // clicked stays the same.
    const qimg::Image* pic = picture != nullptr ? picture : kept_picture;
    // The range test comes before the alpha lookup and keeps its index inside the plane. For a
    // picture 80 wide, a point 5 right of and 2 below its corner reads alpha 2 * 80 + 5 = 165.
    if (pic != nullptr && x >= r->left && y >= r->top && x < r->left + pic->width &&
        y < r->top + pic->height) {
        const std::size_t at = static_cast<std::size_t>(y - r->top) * static_cast<std::size_t>(pic->width) +
                               static_cast<std::size_t>(x - r->left);
        // A pixel with alpha 63 or less does not decide a miss: the labels are still tried, since
        // words can lie over a transparent part. A picture without alpha counts as solid.
        if (pic->alpha == nullptr || pic->alpha[at] > 63) return 1;
    }
    for (qtwod::Text* label : labels) {
        if (label == nullptr) continue;
        std::int32_t left = 0;
        std::int32_t right = 0;
        label_span(*label, &left, &right);
        if (x >= left && x <= right && y >= label->y_ && y <= label->y_ + label->laid_height) return 1;
    }
    return 0;
}

// ---- The screen.

ModsScreen::ModsScreen(GameEngine* facade, std::int32_t screen_handle)
    : MenuScreen(facade, screen_handle),
      play_button(facade, kPlay),
      back_button(facade, kBack),
      missions_button(facade, kMissions),
      add_button(facade, kAddMod),
      export_button(facade, kExportMod),
      folder_button(facade, kModsFolder),
      info_button(facade, kInfoMod),
      delete_mod_button(facade, kRemoval),
      delete_copy_button(facade, kRemoval),
      delete_rest_button(facade, kRemoval),
      reset_row_button(facade, kRemoval),
      campaign_list(facade, kCampaignList),
      mods_list(facade, ModsList::kList) {
    // The screen comes up in two stages: the dialog's pictures, buttons and lists are bound if the
    // dialog loads, then the text lines are placed and the left box is filled whether it loaded or
    // not. `bound` is set only on the first path.
    set_up_old_surfaces();
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    if (load("dialog.qrd", "MODSDIALOG", !fast)) {
        bound = true;
        // The main menu's background goes on under this screen.
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines2_image, "LINES2");
        // The copy is taken while lines2_image still holds the dialog's picture, and only then is
        // that picture dropped. In the other order there would be nothing left to copy. When no
        // copy could be made, the dialog's picture stays in use.
        lines2_picture = mods_lines_picture(lines2_image.picture, true);
        if (lines2_picture != nullptr) {
            // The dialog's own picture is copied: it goes back to the host now.
            lines2_image.drop_picture();
            lines2_image.use_picture(lines2_picture);
        }
        BindButton(&play_button, "ENTER");
        BindButton(&back_button, "BACK");
        // With the fast menu the background is captured first, and the images it was made of are
        // removed after that. PLAY and BACK are set blank as well.
        if (fast) {
            capture_background();
            remove(&scroll);
            remove(&lines_image);
            remove(&lines2_image);
            play_button.set_blank(true);
            back_button.set_blank(true);
        }
        BindButton(&campaign_list, "CAMPAIGNLIST");
        BindButton(&mods_list, "MODLIST");
        BindButton(&mods_list.up_button, "MOVEUP");
        BindButton(&mods_list.down_button, "MOVEDOWN");
        BindButton(&missions_button, "MISSIONS");
        BindButton(&add_button, "ADDMOD");
        BindButton(&info_button, "INFOMOD");
        BindButton(&export_button, "EXPORTMOD");
        BindButton(&folder_button, "MODSFOLDER");
        BindButton(&delete_mod_button, "DELETEMOD");
        BindButton(&delete_copy_button, "DELETECOPY");
        BindButton(&delete_rest_button, "DELETEREST");
        BindButton(&reset_row_button, "RESETROW");
        close_file();
        // The labels can be fitted only now, because fit_tab_label reads the picture and the words
        // that binding gave each tab.
        ShellButton* const tabs[] = {&mods_list.up_button, &mods_list.down_button, &missions_button,
                                     &add_button,          &info_button,           &export_button,
                                     &folder_button,       &delete_mod_button,     &delete_copy_button,
                                     &delete_rest_button,  &reset_row_button};
        for (ShellButton* tab : tabs) fit_tab_label(*tab);
    }
    // These lines are members of the screen and do not come from the dialog. They are placed and
    // added before the lists are filled below, since filling writes into them.
    place_text(details_title, "main_red", 71, 21);
    place_text(name_line, "main_green", 81, 38);
    place_text(info_line, "ia_dark_grey", 81, 54);
    place_text(message_line1, "ia_dark_grey", 384, 266);
    place_text(message_line2, "ia_dark_grey", 384, 279);
    set_line(details_title, "D E T A I L S");
    add(&details_title);
    add(&name_line);
    add(&info_line);
    add(&message_line1);
    add(&message_line2);
    set_children_flags(0u);
    set_active(1);

    // Starts on the first built-in campaign, so that list must not be empty. The entry the program
    // was started with replaces it when there is one; show_campaigns looks the key up and falls
    // back to the first row if no campaign has it.
    chosen_campaign = builtin_campaigns().front().key;
    if (!mods_entry_at_start().empty()) chosen_campaign = mods_entry_at_start();
    show_campaigns();
    // Comes after show_campaigns because show_missions takes the campaign's title from the rows
    // loaded there.
    if (start_entry().mode == 3) show_missions();
}

ModsScreen::~ModsScreen() {
    // The image lets go of the copied picture before the host frees it, so that it never holds a
    // pointer to a freed surface.
    if (lines2_picture != nullptr) {
        lines2_image.use_picture(nullptr);
        if (qtwod::Host* host = qtwod::current_host()) host->free_surface(lines2_picture);
        lines2_picture = nullptr;
    }
    // These objects are members, and C++ destroys members before the MenuScreen base. They have to
    // leave the screen's children here, or the base could still reach objects that no longer
    // exist. A new member that is added as a child belongs in this list too.
    qtwod::Object2D* const owned[] = {
        &details_title,         &name_line,       &info_line,         &message_line1,
        &message_line2,         &lines_image,     &lines2_image,      &play_button,
        &back_button,           &campaign_list,   &mods_list,         &mods_list.up_button,
        &mods_list.down_button, &missions_button, &add_button,        &info_button,
        &export_button,         &folder_button,   &delete_mod_button, &delete_copy_button,
        &delete_rest_button,    &reset_row_button};
    for (qtwod::Object2D* o : owned) remove(o);
}

// One frame: the base update comes first and may deliver commands, then the tick column is tested,
// the buttons and hover help are brought up to date, and at most one piece of waiting work or one
// picker answer is handled.
void ModsScreen::update_screen(double dt) {
    MenuScreen::update_screen(dt);
    // Differs from the old game: a click anywhere in the tick boxes' column
    // ticks the row beside it. The old test ran only on a click the list
    // reported, and the list's rows begin right of most of the column.
    if ((mouse.left & 4) != 0) tick_column_click();
    // Both flags last for one frame. tick_clicked keeps the list's command and the column test
    // from ticking twice for the same click; removal_asked keeps one press from asking twice.
    // Clearing them before the base update instead of after the column test would not hold the two
    // paths together.
    tick_clicked = false;
    removal_asked = false;
    // Comes before the hover help, which passes over hidden buttons and so needs this frame's
    // visibility.
    show_buttons();
    hover_help();
    // At most one import or export a frame, each a frame after its message
    // was put up, so that the message is drawn before the work blocks.
    if (!pending_add.empty()) {
        // The path is taken out and the member cleared before the work begins, so the next frame
        // does not import it again. The explicit clear is needed because a moved-from string has
        // no promised content.
        const std::string picked = std::move(pending_add);
        pending_add.clear();
        add_mod(picked);
        return;
    }
    if (!pending_export.empty()) {
        const std::string target = std::move(pending_export);
        pending_export.clear();
        start_export(target);
        return;
    }
    // A false return means that no answer has come yet, which is the usual case in a frame.
    std::string answer;
    bool failed = false;
    std::string why;
    if (!take_picked_path(answer, &failed, &why)) return;
    // Differs from the old game: a picker that could not open left the screen
    // as it was, the player waiting for a dialog that never came.
    if (failed) {
        log_line("no file picker could be opened" + (why.empty() ? std::string() : ": " + why));
        // One picker answer serves both imports and exports. A set export_subject marks it as an
        // export's target; an empty one marks it as a mod to add. It is cleared on failure so that
        // a later import is not taken for an export.
        if (!export_subject.empty()) {
            export_subject.clear();
            tell("Not exported: no file picker could be opened here.");
        } else {
            tell("No file picker could be opened here: copy the mod into the mods folder instead.");
        }
        return;
    }
    if (!export_subject.empty()) {
        // An empty answer means that the player chose nothing: the export is dropped together with
        // its subject.
        if (answer.empty()) {
            export_subject.clear();
            tell("Not exported.");
            return;
        }
        // The target gets its .zip before it is shown, so the name in the message is the name of
        // the file that is written.
        answer = mods_export_target(answer);
        tell("Exporting to " + platform::u8text(platform::u8path(answer).filename()) + "...");
        pending_export = std::move(answer);
        return;
    }
    // An import given up in the picker changes nothing, and the lines keep their text.
    if (answer.empty()) return;
    tell("Adding " + mods_adding_name(answer) + "...");
    pending_add = std::move(answer);
}

// Does nothing when there is no running app.
void ModsScreen::leave_screen() {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(1);
}

// Handles the commands of the buttons and of both lists. What a command does depends on what the
// left box holds, so the modes are tested before anything reads a selection.
void ModsScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    // In this mode the screen offers one campaign's missions and nothing else. Choosing a row in
    // either list is passed over in silence, as it asks for nothing; any other command is answered
    // with the sentence that says what is possible.
    if (mission_list_mode) {
        if (command == kPlay) {
            play_mission();
        } else if (command == kBack) {
            leave_screen();
        } else if (command != kCampaignList && command != 8 && command != ModsList::kList) {
            tell(kOnlyPlayAndBack);
        }
        return;
    }
    switch (command) {
        case kPlay:
            // With the report open the left box holds lines of text, so there is nothing chosen to
            // play.
            if (info_open) return;
            if (showing_missions)
                play_mission();
            else
                play_campaign();
            return;
        case kBack:
            // BACK closes one layer at a time: the report, then the missions, and only from the
            // campaigns does it leave the screen.
            if (info_open)
                info();
            else if (showing_missions)
                toggle_missions();
            else
                leave_screen();
            return;
        case 3:
        case 4:
        case 5:
            // Turns commands 3, 4 and 5 into the list's own toggle, up and down: 4 becomes 0x7001
            // + 1 = 0x7002, which is kUp.
            save_ticks(ModsList::kToggle + (command - 3));
            return;
        case ModsList::kToggle:
        case ModsList::kUp:
        case ModsList::kDown:
            save_ticks(command);
            return;
        case kMissions:
            // Closing the report puts the campaigns back into the left box. Without that
            // toggle_missions would find no campaign and refuse.
            if (info_open) info();
            toggle_missions();
            return;
        case kCampaignList:
            details_subject = kSubjectCampaign;
            // While the box shows a report or missions, its row numbers are not campaigns, so the
            // mods list must not be refilled from them.
            if (info_open || showing_missions)
                show_details();
            else
                show_campaign_mods();
            return;
        case 8:
        case ModsList::kList:
            details_subject = kSubjectMod;
            // A choice made with the pointer on the tick column also ticks the row. tick_clicked
            // is set before the save, so that the column test later in the same frame does not
            // tick it back.
            if (tick_box_hit()) {
                tick_clicked = true;
                save_ticks(ModsList::kToggle);
            } else {
                show_details();
            }
            return;
        case kAddMod: {
            const ModsScreenHooks& hooks = mods_screen_hooks();
            // Hooks are optional. Without this one the player is told how to add the mod by hand.
            if (!hooks.pick_mod) {
                tell("Adding a mod is not possible here: copy it into the mods folder.");
                return;
            }
            tell("Pick the mod's .zip, .7z, .rar or installer, or a file inside its folder.");
            // Forgets an export whose picker was never answered, or the mod picked now would be
            // taken as that export's target.
            export_subject.clear();
            hooks.pick_mod(false);
            return;
        }
        case kModsFolder: {
            std::string folder;
            std::string fallback;
            // With a saved report on screen the button opens the folder of the reports, otherwise
            // the mods folder.
            if (info_open && !info_report.empty()) {
                folder = mod_reports_folder(mods_write_folder());
                fallback = "The reports folder: " + folder;
            } else {
                folder = mods_write_folder() + "/mods";
                std::error_code ec;
                // Makes the mods folder if it does not exist yet, so there is something to open.
                // This overload reports through ec and does not throw; a failure is left to the
                // opening below.
                std::filesystem::create_directories(platform::u8path(folder), ec);
                fallback = "The mods folder: " + folder;
            }
            const ModsScreenHooks& hooks = mods_screen_hooks();
            // The path is told when there is no hook or the hook fails, so the player can still
            // find the folder.
            if (!hooks.open_folder || !hooks.open_folder(folder)) tell(fallback);
            return;
        }
        case kExportMod: {
            std::string subject;
            // The subject is the open report's mod, else the chosen mod, else the mod behind the
            // chosen campaign. A campaign of the game itself has no mod, so its subject is empty
            // and there is nothing to pack.
            if (info_open) {
                subject = info_subject;
            } else if (details_subject == kSubjectMod) {
                if (const ModListRow* row = mods_list.selected_row()) subject = row->info.folder;
            } else if (const CampaignRow* row = chosen_campaign_row()) {
                subject = row->mod;
            }
            if (subject.empty()) {
                tell(info_open ? "The game's own campaign has nothing to export."
                               : "Choose a mod or a campaign to export.");
                return;
            }
            const ModsScreenHooks& hooks = mods_screen_hooks();
            if (!hooks.pick_export_target) {
                tell("Exporting is not possible here: zip the mod's folder in the mods folder.");
                return;
            }
            // Reads the mods folder again for the mod's name and the proposed file name. A mod
            // without a name is called by its folder.
            const ModInfo mod = find_mod_info(scan_mods(mods_write_folder()), subject);
            tell("Choose where to save " + (mod.name.empty() ? subject : mod.name) + ".");
            // Set before the picker opens, since update_screen tells an export's answer from an
            // import's by it.
            export_subject = subject;
            hooks.pick_export_target(export_zip_name(mod));
            return;
        }
        case kInfoMod:
            // Missions and report share the left box, so the missions are closed first and the
            // campaigns are back when info() reads the selection.
            if (showing_missions) toggle_missions();
            info();
            return;
        case kRemoval:
            reset_or_delete();
            return;
        default:
            return;
    }
}

// Ticks the row beside a click in the column, also where the list itself reports nothing. It does
// nothing when the list's command has already handled the click, and the test of the spacing keeps
// the divisions below from dividing by zero.
void ModsScreen::tick_column_click() {
    if (tick_clicked || !tick_box_hit() || mods_list.spacing[1] <= 0) return;
    // Rows begin offset[1] below the list's corner; a click above the first row belongs to none.
    const std::int32_t top = mods_list.y_ + mods_list.offset[1];
    const std::int32_t y = cursor->y();
    if (y < top) return;
    // Row on screen plus the first row scrolled to: with top 3, a spacing of 12 and a click 30
    // below the first row, 30 / 12 = 2 gives entry 5.
    const std::int32_t entry = mods_list.top + (y - top) / mods_list.spacing[1];
    // The row must be one of those the box shows and must have an entry. A short list leaves empty
    // rows at the bottom.
    if ((y - top) / mods_list.spacing[1] >= mods_list.size || entry >= mods_list.count()) return;
    // Choosing the row reports the list, whose command ticks it (the pointer is on the column).
    if (entry != mods_list.selection) {
        mods_list.select(entry);
        // select() may have run the list's command on the spot, and that command has ticked the
        // row. Going on would turn it off again.
        if (tick_clicked) return;
    }
    details_subject = kSubjectMod;
    tick_clicked = true;
    save_ticks(ModsList::kToggle);
}

bool ModsScreen::tick_box_hit() const {
    // Also guards the callers: tick_column_click uses the cursor only after this test has passed.
    // Once a click has been used, the answer is no for the rest of the frame.
    if (cursor == nullptr || tick_clicked || info_open) return false;
    // Differs from the old game: the pointer's own place, not its picture's
    // corner, which moved the column with the size of the pointer's picture.
    const std::int32_t x = cursor->x();
    const std::int32_t y = cursor->y();
    const std::int32_t left = mods_list.x_;
    // The column runs from 26 left of the list to 30 right of its edge, and 8 further when there
    // are always-on mods. A list at x 100 takes 74 to 129, or 74 to 137 with them.
    const std::int32_t reach = 30 + (mods_list.always_on.empty() ? 0 : 8);
    const std::int32_t top = mods_list.y_;
    const std::int32_t bottom = mods_list.y_ + mods_list.size * mods_list.spacing[1];
    return x >= left - 26 && x < left + reach && y >= top && y <= bottom;
}

// ---- Lists, ticks and PLAY.

void ModsScreen::set_left_title(const std::string& word) {
    // The title is the list's first label; a list without labels has no place for it.
    if (campaign_list.labels.empty() || campaign_list.labels.front() == nullptr) return;
    campaign_list.labels.front()->printf("%s", spaced(word).c_str());
    // left_box_title only serves the log: refills with the same title do not write the line again.
    if (word != left_box_title) {
        left_box_title = word;
        log_line("the left box shows " + word);
    }
}

// The chosen campaign's row, or null when the left box holds missions or the selection is out of
// range. It does not test info_open, so a caller that can run with the report open has to do that
// itself. The pointer goes into campaign_rows and is good only until those rows are replaced.
const CampaignRow* ModsScreen::chosen_campaign_row() const {
    if (showing_missions || mission_list_mode) return nullptr;
    const std::int32_t i = campaign_list.selection;
    if (i < 0 || i >= static_cast<std::int32_t>(campaign_rows.size())) return nullptr;
    return &campaign_rows[static_cast<std::size_t>(i)];
}

// Rebuilds the box from campaign_rows. Each entry's value is its row's index, and a campaign that
// cannot be played gets " !" after its title.
void ModsScreen::refill_campaign_lines(std::int32_t select) {
    campaign_list.clear();
    for (std::size_t i = 0; i < campaign_rows.size(); ++i) {
        const CampaignRow& row = campaign_rows[i];
        std::string line = row.title;
        if (!row.state.empty()) line += " !";
        campaign_list.entries.push_back(FileList::Entry{line, static_cast<std::int32_t>(i)});
    }
    campaign_list.refresh_rows();
    // Selecting reports the choice, which can come back through on_command and refill the mods
    // list. Callers therefore set their own details and messages after this call.
    if (campaign_list.count() > 0) campaign_list.select(select);
}

// Puts the campaigns back into the left box from a fresh reading and selects the row whose key is
// chosen_campaign. If that campaign is gone, the first row is taken and becomes the chosen one.
void ModsScreen::show_campaigns() {
    set_left_title(kLeftBoxCampaigns);
    campaign_rows = campaign_state_line(mods_write_folder());
    std::int32_t chosen = 0;
    for (std::size_t i = 0; i < campaign_rows.size(); ++i)
        if (campaign_rows[i].key == chosen_campaign) chosen = static_cast<std::int32_t>(i);
    refill_campaign_lines(chosen);
    show_campaign_mods();
}

// Fills the mods list for the chosen campaign. The key is kept in chosen_campaign, because the row
// is out of reach once missions or a report take the box.
void ModsScreen::show_campaign_mods() {
    if (!info_open) {
        if (const CampaignRow* row = chosen_campaign_row()) chosen_campaign = row->key;
    }
    const std::string& write = mods_write_folder();
    const std::vector<CampaignEntry> list = list_campaigns(write);
    std::vector<std::string> always_on;
    std::vector<std::string> ticks;
    // For a campaign that is not found both lists stay empty, so the mods are shown without ticks.
    if (const std::optional<CampaignEntry> e = find_campaign(list, chosen_campaign)) {
        campaign_mount_list(write, *e, &always_on);
        ticks = read_campaign_mods(write, chosen_campaign);
    }
    mods_list_lines(mods_list, write, ticks, always_on, true);
    details_subject = kSubjectCampaign;
    show_details();
}

// Sets the screen up for the start mode that shows one campaign's missions. It is reached from the
// constructor only, and nothing here clears mission_list_mode again: BACK leaves the screen.
void ModsScreen::show_missions() {
    const StartEntry& entry = start_entry();
    chosen_campaign = entry.entry;
    // The key serves as the name until a row with the campaign's title is found.
    std::string name = entry.entry;
    for (const CampaignRow& row : campaign_rows)
        if (row.key == entry.entry) name = row.title;
    const std::vector<ModInfo> scanned = scan_mods(mods_write_folder());
    const ModInfo campaign_mod = find_mod_info(scanned, entry.mod);
    std::vector<ModsMission> gathered;
    // Missions of the mounted mods lead the list, and those of the campaign's mod and the game
    // follow. A mounted name that the mods folder no longer has is passed over.
    for (const std::string& mounted : mods_mounted_names()) {
        const ModInfo m = find_mod_info(scanned, mounted);
        if (!m.folder.empty()) append_missions(gathered, mod_missions(m));
    }
    append_missions(gathered, mod_and_game_missions(campaign_mod, mods_install_folder()));
    // Set before the box is refilled: the select below reports to on_command, which in this mode
    // leaves the lists and details alone.
    mission_list_mode = true;
    showing_missions = true;
    missions_campaign = entry.mod;
    missions = std::move(gathered);

    campaign_list.clear();
    std::int32_t chosen = 0;
    for (std::size_t i = 0; i < missions.size(); ++i) {
        const ModsMission& m = missions[i];
        campaign_list.entries.push_back(FileList::Entry{mission_line(m), static_cast<std::int32_t>(i)});
        // Selects the mission the program was started with, comparing the world's name without
        // regard to ASCII case. Without a match the first row is chosen.
        if (m.number == entry.mission && compat::stricmp_ascii(m.world.c_str(), entry.world.c_str()) == 0)
            chosen = static_cast<std::int32_t>(i);
    }
    campaign_list.refresh_rows();
    if (campaign_list.count() > 0) campaign_list.select(chosen);
    details_subject = kSubjectCampaign;
    set_left_title(kLeftBoxMissions);
    set_line(name_line, mods_text_fit(name, &name_line, 184, 23));
    const std::size_t on = mods_mounted_names().size();
    set_line(info_line, std::to_string(on) + (on == 1 ? " mod on" : " mods on"));
    std::string message;
    const MissionState& state = mission_state();
    // A mission that could not be started explains itself first, then one that failed to load; the
    // ordinary hint is shown only when neither happened.
    if (!entry.mission_error.empty()) {
        message = entry.mission_error;
    } else if (state.load_failed != 0) {
        message = "The mission could not be loaded: " +
                  (state.failure_reason.empty() ? std::string("its files are incomplete")
                                                : platform::shown_game_path(state.failure_reason)) +
                  ".";
    } else {
        message = "Choose a mission, then PLAY: it starts at once. BACK leaves " + name + "'s missions.";
    }
    tell(message);
    show_buttons();
}

// Starts the chosen campaign through the restart hook. If the hook succeeds there is nothing left
// to say here; every other way ends in one sentence with the reason.
void ModsScreen::play_campaign() {
    const CampaignRow* row = info_open ? nullptr : chosen_campaign_row();
    if (row == nullptr) {
        set_line(message_line1, "Choose a campaign to play.");
        return;
    }
    // The title is copied out because the row belongs to campaign_rows; the message below then
    // does not depend on those rows after the hook has run.
    const std::string title = row->title;
    std::string reason = row->state;
    // A campaign whose state already names an obstacle is not tried; that state is the reason
    // told.
    if (reason.empty()) {
        const ModsEntryRestart& hook = mods_restart_into_entry();
        if (!hook) {
            reason = kNoRestartHere;
        } else if (hook(row->key, reason)) {
            return;
        }
    }
    tell(title + " cannot be played: " + reason);
}

// Plays the mission chosen in the left box. The selection is checked against `missions` and not
// against the list's entries, since it is the vector that is indexed.
void ModsScreen::play_mission() {
    const std::int32_t i = campaign_list.selection;
    if (i < 0 || i >= static_cast<std::int32_t>(missions.size())) {
        set_line(message_line1, "Choose a mission to play.");
        return;
    }
    // A copy, so that the hook's arguments do not refer into `missions` while it runs.
    const ModsMission m = missions[static_cast<std::size_t>(i)];
    std::string reason;
    // In the missions-only mode the mission is started directly; from the campaigns' view the
    // restart hook is used. `reason` begins as the sentence for an absent hook, which a hook that
    // is called can replace.
    if (mission_list_mode) {
        reason = kNoMissionStartHere;
        const ModsMissionStart& start = mods_play_mission_start();
        if (start && start(chosen_campaign, m.world, m.number, reason)) return;
    } else {
        reason = kNoRestartHere;
        const ModsMissionRestart& restart = mods_restart_into_mission();
        if (restart && restart(chosen_campaign, m.world, m.number, reason)) return;
    }
    tell("Cannot play it: " + reason);
}

// Passes a toggle or a move to the list and saves the result for the chosen campaign when
// something changed. `saved` begins true, so a command that changed nothing is not told as a
// failure.
void ModsScreen::save_ticks(std::int32_t action) {
    bool changed = false;
    bool saved = true;
    mods_list.on_control(action, &changed);
    if (changed) {
        log_line("ticks for " + chosen_campaign + ": " + joined(mods_list.tick_list));
        const std::string& write = mods_write_folder();
        const std::vector<CampaignEntry> list = list_campaigns(write);
        const std::optional<CampaignEntry> e = find_campaign(list, chosen_campaign);
        // Counts as not saved when the campaign is no longer found, as well as when the write
        // fails.
        saved = e && write_campaign_mods(write, *e, mods_list.tick_list);
        // Read again after the write, because the ticks can change whether a campaign is playable
        // and so its " !" mark.
        std::vector<CampaignRow> fresh = campaign_state_line(write);
        // The refilled left box reports its choice, which fills the mods list
        // again from the saved ticks: after a failed save the ticks on screen stay.
        if (saved && !info_open && !showing_missions && fresh.size() == campaign_rows.size()) {
            campaign_rows = std::move(fresh);
            // The same number of rows keeps the old selection within the new list. Without a
            // selection the first row is taken.
            const std::int32_t selected = campaign_list.selection;
            refill_campaign_lines(selected >= 0 ? selected : 0);
        }
    }
    // The refill above may have made the campaign the subject. It is set back, so the details
    // describe the mod that was clicked.
    details_subject = kSubjectMod;
    show_details();
    // The list's note comes after the details, which write to the same two lines.
    if (!mods_list.note.empty()) tell(mods_list.note);
    // Differs from the old game: it told the failed save before the details,
    // which wrote over it at once, so the player never learnt that the ticks
    // were not kept; the failure is told last.
    if (!saved) tell(kNotSaved);
}

// ---- Details and messages.

void ModsScreen::tell(const std::string& text) {
    // Splits the text over the two message lines by the width of the first. Both are always
    // written, so a short message also clears what stood on the second.
    const TwoLines lines = mods_text_two_lines(
        text, [this](std::string_view t) { return text_fits_width(t, &message_line1, 250, 58); });
    set_line(message_line1, lines.first);
    set_line(message_line2, lines.second);
}

// Works out the name, the information, the message and the removal button for the last choice,
// campaign or mod.
void ModsScreen::show_details() {
    // An open report uses the same lines for its title and verdict, so they are left alone.
    if (info_open) return;
    std::string name;
    std::string info;
    std::string message;
    const std::string& write = mods_write_folder();
    const CampaignRow* chosen_row = chosen_campaign_row();
    if (details_subject == kSubjectMod) {
        if (const ModListRow* r = mods_list.selected_row()) {
            name = r->info.name.empty() ? r->info.folder : r->info.name;
            info = r->info.author.empty() ? "unknown author" : r->info.author;
            if (!r->info.version.empty()) info += ", version " + r->info.version;
            // The first text that applies wins: what the list has to say about the row, then the
            // note for a mod put in by hand, then the hint to click the box. An always-on mod gets
            // no hint, as its box cannot be turned off.
            message = mods_list.details();
            if (message.empty() && plan_mod_removal(write, r->info.folder).by_hand)
                message = "Put in the mods folder by hand: remove its folder yourself to delete it.";
            if (message.empty() && !mods_list.is_always_on(r->info.folder) && chosen_row != nullptr)
                message = std::string("Click the box to turn it ") + (r->on ? "off for " : "on for ") +
                          chosen_row->title + ".";
        }
    } else {
        // Differs from the old game: in the missions view the left box's row
        // number is a mission's, so the details name the chosen campaign
        // itself instead of whichever campaign had that row number.
        const CampaignRow* c = nullptr;
        if (showing_missions || mission_list_mode) {
            for (const CampaignRow& row : campaign_rows)
                if (row.key == chosen_campaign) c = &row;
        } else if (campaign_list.selection >= 0 &&
                   campaign_list.selection < static_cast<std::int32_t>(campaign_rows.size())) {
            c = &campaign_rows[static_cast<std::size_t>(campaign_list.selection)];
        }
        if (c != nullptr) {
            name = c->title;
            info = campaign_maker_line(*c);
            // An obstacle to playing comes before the note on removing by hand, and that before
            // the usual hint. For a copy the hint begins with the campaign it was made from.
            if (!c->state.empty()) {
                message = "Cannot be played: " + c->state;
            } else if (plan_campaign_removal(write, c->key, start_entry().entry).by_hand) {
                message =
                    "PLAY starts it. Put in the mods folder by hand: remove its folder yourself to delete "
                    "it.";
            } else {
                message = (c->base_title.empty() ? std::string() : "A copy of " + c->base_title + ". ") +
                          "PLAY starts it with the mods ticked here.";
            }
        }
    }
    set_line(name_line, name);
    set_line(info_line, info);
    // Turns the removal plan's kind into the number show_buttons tests: 1 (delete copy) gives 3, 2
    // and 3 (delete mod) give 1, 4 (delete the rest) stays 4 and 5 (reset) gives 2. Anything else
    // gives 0, which hides the four buttons. The two numberings differ, so a new kind needs a case
    // here and a button there.
    switch (plan_removal().kind) {
        case 1:
            removal_kind = 3;
            break;
        case 2:
        case 3:
            removal_kind = 1;
            break;
        case 4:
            removal_kind = 4;
            break;
        case 5:
            removal_kind = 2;
            break;
        default:
            removal_kind = 0;
            break;
    }
    show_buttons();
    // A campaign's message has both lines to itself. For a mod the second line, when the message
    // leaves it free, names the campaign the ticks belong to.
    if (details_subject == kSubjectCampaign) {
        tell(message);
        return;
    }
    const auto fits = [this](std::string_view t) { return text_fits_width(t, &message_line1, 250, 58); };
    const TwoLines lines = mods_text_two_lines(message, fits);
    set_line(message_line1, lines.first);
    if (!lines.second.empty())
        set_line(message_line2, lines.second);
    else if (chosen_row != nullptr)
        set_line(message_line2, mods_text_fit("Ticks for: " + chosen_row->title, &message_line1, 250, 58));
    else
        set_line(message_line2, "");
}

// ---- Missions.

void ModsScreen::toggle_missions() {
    // Switches the left box between the campaigns and the chosen campaign's missions. Each refusal
    // returns before any state is changed, so the campaigns then stay on screen as they were.
    if (mission_list_mode) return;
    // The flag is cleared before the campaigns are shown, since chosen_campaign_row gives null as
    // long as it is set.
    if (showing_missions) {
        showing_missions = false;
        missions.clear();
        missions_campaign.clear();
        show_campaigns();
        return;
    }
    const CampaignRow* row = info_open ? nullptr : chosen_campaign_row();
    if (row == nullptr) {
        set_line(message_line1, "Choose a campaign first.");
        return;
    }
    // Copied because the row is only borrowed from campaign_rows.
    const std::string mod = row->mod;
    const std::string title = row->title;
    if (!row->state.empty()) {
        tell(title + " cannot be played: " + row->state);
        return;
    }
    // If a mod was chosen last, its missions are wanted too, so it must be turned on for this
    // campaign. With a campaign as the subject no mod is considered.
    const ModListRow* chosen_mod = details_subject == kSubjectMod ? mods_list.selected_row() : nullptr;
    if (chosen_mod != nullptr && !chosen_mod->on) {
        const std::string mod_title =
            chosen_mod->info.name.empty() ? chosen_mod->info.folder : chosen_mod->info.name;
        tell("Click the box of " + mod_title + " to turn it on for " + title + " first.");
        return;
    }
    const std::vector<ModInfo> scanned = scan_mods(mods_write_folder());
    std::vector<ModsMission> gathered;
    // The chosen mod's missions come first, and so the first row, selected below, is one of them
    // when it has any.
    if (chosen_mod != nullptr) append_missions(gathered, mod_missions(chosen_mod->info));
    const ModInfo campaign_mod = find_mod_info(scanned, mod);
    // The campaign mod's own missions lead the game's in this list.
    append_missions(gathered, mod_and_game_missions(campaign_mod, mods_install_folder()));
    if (gathered.empty()) {
        tell(title + " has no missions (no campaign= lines, no world with a reader archive).");
        return;
    }
    // Set before the refill: select(0) can report to on_command, which must by then know that the
    // rows are missions. The title, count and hint follow the select, because its report runs
    // show_details over the same lines.
    showing_missions = true;
    missions_campaign = mod;
    missions = std::move(gathered);
    campaign_list.clear();
    for (std::size_t i = 0; i < missions.size(); ++i)
        campaign_list.entries.push_back(
            FileList::Entry{mission_line(missions[i]), static_cast<std::int32_t>(i)});
    campaign_list.refresh_rows();
    campaign_list.select(0);
    details_subject = kSubjectCampaign;
    set_left_title(kLeftBoxMissions);
    set_line(name_line, mods_text_fit(title, &name_line, 184, 23));
    set_line(info_line, std::to_string(missions.size()) + (missions.size() == 1 ? " mission" : " missions"));
    tell("Choose a mission, then PLAY. It starts at once; nothing of it is kept. Pause in it to edit it.");
    show_buttons();
}

// ---- Reset and delete.

RemovalPlan ModsScreen::plan_removal() const {
    // Says what may be removed for the present choice, without changing anything. show_details
    // uses it to pick the button and reset_or_delete to act, so both follow the same rules. A plan
    // of kind 0 carries its refusal as a sentence.
    RemovalPlan plan;
    if (showing_missions || info_open || mission_list_mode) {
        plan.refusal = "Close the list first.";
        return plan;
    }
    if (details_subject == kSubjectMod) {
        const ModListRow* row = mods_list.selected_row();
        if (row == nullptr) {
            plan.refusal = "Choose a mod or a campaign.";
        } else if (row->info.makes_campaign()) {
            plan.refusal = "It is a campaign's own: choose the campaign at the left to delete it.";
        } else {
            plan = plan_mod_removal(mods_write_folder(), row->info.folder);
        }
        return plan;
    }
    const std::int32_t i = campaign_list.selection;
    if (i >= 0 && i < static_cast<std::int32_t>(campaign_rows.size()))
        return plan_campaign_removal(mods_write_folder(), campaign_rows[static_cast<std::size_t>(i)].key,
                                     start_entry().entry);
    plan.refusal = "Choose a mod or a campaign.";
    return plan;
}

// Asks, carries out the plan and shows the result. The plan is made afresh here and not kept from
// show_details, so it fits the folders as they are at the press.
void ModsScreen::reset_or_delete() {
    if (removal_asked) return;
    removal_asked = true;
    const RemovalPlan plan = plan_removal();
    if (plan.kind == 0) {
        tell(plan.refusal);
        return;
    }
    const bool reset = plan.kind == 5;
    log_line("asks: " + plan.question);
    // Without an engine no question can be put; the answer 0 then counts as a no and nothing is
    // removed.
    const std::int32_t answer =
        engine != nullptr ? engine->message_box_titled(1, reset ? "Reset" : "Delete", plan.question.c_str())
                          : 0;
    // update_screen clears this flag every frame. It is set again in case frames ran while the box
    // was up, so that the same press does not ask a second time.
    removal_asked = true;
    if (answer != 1) {
        tell(reset ? "Not reset." : "Not deleted.");
        return;
    }
    std::string reason;
    const bool done = carry_out_removal(mods_write_folder(), plan, reason);
    // A finished removal of a mod and its campaign is logged as "delete mods/name campaigns/name:
    // done"; a failed one ends in the reason.
    log_line(std::string(reset ? "reset" : "delete") + " " +
             (plan.mod.empty() ? "" : "mods/" + plan.mod + " ") +
             (plan.campaign.empty() ? "" : "campaigns/") + plan.campaign + ": " + (done ? "done" : reason));
    // The campaign may be gone now, so the choice goes back to the first built-in one, also after
    // a failure. The lists are refilled before the result is told, because the refill writes its
    // own details.
    chosen_campaign = builtin_campaigns().front().key;
    details_subject = kSubjectCampaign;
    show_campaigns();
    if (done)
        tell(reset ? "Reset." : "Deleted.");
    else
        tell((reset ? "Not reset: " : "Not deleted: ") + reason);
}

// Sets every button's visibility from the screen's state alone. It can therefore be called at any
// time and as often as wanted; update_screen does so each frame.
void ModsScreen::show_buttons() {
    const bool list_open = showing_missions || info_open || mission_list_mode;
    // MISSIONS stays while the missions are shown: pressing it again turns the box back into the campaigns.
    show_object(missions_button, !list_open || (showing_missions && !info_open && !mission_list_mode));
    show_object(add_button, !list_open);
    show_object(info_button, !list_open);
    // The four removal buttons send the same command. removal_kind has one value, so at most one
    // of them is visible.
    show_object(delete_mod_button, !list_open && removal_kind == 1);
    show_object(reset_row_button, !list_open && removal_kind == 2);
    show_object(delete_copy_button, !list_open && removal_kind == 3);
    show_object(delete_rest_button, !list_open && removal_kind == 4);
    // These two belong to the report: packing needs a mod as its subject, and opening the folder
    // needs a report that was really saved.
    show_object(export_button, info_open && !info_subject.empty());
    show_object(folder_button, info_open && !info_report.empty());
    // MOVE UP and MOVE DOWN matter only between two ticked mods that change the same files.
    const bool partner =
        !list_open && details_subject == kSubjectMod && !mods_overlap_partner(mods_list).empty();
    show_object(mods_list.up_button, partner);
    show_object(mods_list.down_button, partner);
}

// ---- INFO.

std::vector<std::string> mods_info_opening(const CampaignRow& row, const ModsList& mods, std::int32_t pilots,
                                           std::int32_t games) {
    // The opening lines of a campaign's report: where it comes from, which mods the player turned
    // on and how much is kept for it. A row with a mod and a base title is a copy, one with a mod
    // alone is added by that mod, and one without a mod is the game's own.
    std::vector<std::string> lines;
    if (!row.mod.empty() && !row.base_title.empty())
        lines.push_back(row.title + " is your copy of " + row.base_title + ", kept in mods\\" + row.mod +
                        ".");
    else if (!row.mod.empty())
        lines.push_back(row.title + " is a campaign a mod adds (mods\\" + row.mod + ").");
    else
        lines.push_back(row.title + " is the game's own campaign.");
    std::string on;
    for (const ModListRow& r : mods.mod_rows) {
        // Always-on mods are left out: the campaign brings them itself and the player did not tick
        // them.
        if (!r.on || mods.is_always_on(r.info.folder)) continue;
        on += (on.empty() ? "" : ", ") + (r.info.name.empty() ? r.info.folder : r.info.name);
    }
    lines.push_back(on.empty() ? std::string("No mods are on for it.") : "Mods on for it: " + on + ".");
    // Counts are worded for one and for many, as in "1 pilot, 3 saved games".
    lines.push_back("It has its own pilots and saved games (" + std::to_string(pilots) +
                    (pilots == 1 ? " pilot, " : " pilots, ") + std::to_string(games) +
                    (games == 1 ? " saved game" : " saved games") + "), kept in campaigns\\" + row.key + ".");
    return lines;
}

void ModsScreen::info() {
    // The same command opens and closes the report. The flag is cleared before show_campaigns,
    // because with it set the campaign choice would not be taken over and show_details would
    // return at once.
    if (info_open) {
        info_open = false;
        info_subject.clear();
        show_campaigns();
        return;
    }
    const std::string& write = mods_write_folder();
    std::string name;
    std::string title;
    std::vector<std::string> lines;
    const ModListRow* mod_row = details_subject == kSubjectMod ? mods_list.selected_row() : nullptr;
    const std::int32_t chosen = campaign_list.selection;
    // A chosen mod is reported on alone. For a campaign the opening lines are added, and its mod,
    // if it has one, is checked as well.
    if (mod_row != nullptr) {
        name = mod_row->info.folder;
        title = mod_row->info.name.empty() ? mod_row->info.folder : mod_row->info.name;
    } else if (details_subject == kSubjectCampaign && chosen >= 0 &&
               chosen < static_cast<std::int32_t>(campaign_rows.size())) {
        const CampaignRow& row = campaign_rows[static_cast<std::size_t>(chosen)];
        name = row.mod;
        title = row.title;
        std::int32_t pilots = 0;
        std::int32_t games = 0;
        campaign_file_counts(write, row.key, &pilots, &games);
        lines = mods_info_opening(row, mods_list, pilots, games);
    }
    std::string mod_folder;
    // Finds the mod's folder in a fresh scan. A campaign of the game itself has an empty name and
    // must match nothing.
    for (const ModInfo& m : scan_mods(write))
        if (!name.empty() && m.folder == name) mod_folder = m.path;
    const bool found = !mod_folder.empty();
    // No folder and no opening lines means that nothing usable is chosen or that the mod has gone.
    // A campaign always has opening lines, so it gets its report even without a mod.
    if (!found && lines.empty()) {
        tell("Choose a mod or a campaign for its info.");
        return;
    }
    // A name without a folder is dropped, so that info_subject stays empty and EXPORT is not
    // offered.
    if (!found) name.clear();
    if (!name.empty())
        for (const ModListRow& r : mods_list.mod_rows)
            if (r.info.folder == name) lines.insert(lines.end(), r.needs_lines.begin(), r.needs_lines.end());
    std::int32_t errors = 0;
    std::int32_t warnings = 0;
    if (found) {
        const std::string& game = mods_install_folder();
        // Order of the report: the opening, what the mod needs, the description of the campaign,
        // then the findings of the check, which also counts errors and warnings.
        const std::vector<std::string> copy = describe_campaign(write, game, name);
        lines.insert(lines.end(), copy.begin(), copy.end());
        const std::vector<std::string> report = mod_report(mod_folder, game, name, &errors, &warnings);
        lines.insert(lines.end(), report.begin(), report.end());
    }
    // Cleared before writing: if the file cannot be saved, the path of an earlier report must not
    // keep OPEN FOLDER on screen.
    info_report.clear();
    if (found) {
        // The file has a heading the box does not need, as the title stands above it there. The
        // sentence about where it was saved is added to `lines` afterwards and so is on screen
        // only.
        std::vector<std::string> saved;
        saved.reserve(lines.size() + 1);
        saved.push_back("Report on " + title + ".");
        saved.insert(saved.end(), lines.begin(), lines.end());
        std::string path;
        std::string why;
        const bool written = write_mod_report(write, name, saved, &path, &why);
        if (written) info_report = path;
        lines.emplace_back();
        lines.push_back(written ? "This is saved as " + info_report + " (OPEN FOLDER opens its folder)."
                                : "This could not be saved as a file: " + why + ".");
    }
    campaign_list.clear();
    std::int32_t rows = 0;
    for (const std::string& line : lines) {
        // An empty line is added as a blank row of its own, which keeps the gap between parts of
        // the report. Other lines are wrapped to the box and may take several rows.
        if (line.empty()) {
            campaign_list.entries.push_back(FileList::Entry{std::string(), rows++});
            continue;
        }
        for (std::string& wrapped : mods_text_wrap(line, &name_line, 200, 25))
            campaign_list.entries.push_back(FileList::Entry{std::move(wrapped), rows++});
    }
    // From here on the box's rows are text and no longer campaigns. The flag and the subject have
    // to be set before show_buttons, which reads both.
    info_open = true;
    info_subject = name;
    campaign_list.refresh_rows();
    details_subject = kSubjectCampaign;
    set_left_title("INFO");
    set_line(name_line, mods_text_fit(title, &name_line, 184, 23));
    // Differs from the old game: it counted the warnings as the lines that
    // begin "Wrong: ", which a mod's own texts in the lines can begin with
    // and which a run of warnings of one kind shares; the count is the
    // check's own number of warnings.
    std::string verdict = "the game's own campaign";
    if (found) {
        // An error outweighs any number of warnings: the mod is refused, and the warnings are not
        // counted out.
        if (errors != 0)
            verdict = "the mod is refused";
        else if (warnings != 0)
            verdict =
                std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + ", nothing refused";
        else
            verdict = "nothing refused";
    }
    set_line(info_line, verdict);
    if (found && !info_report.empty())
        tell("BACK: the campaigns. EXPORT packs it into a .zip; OPEN FOLDER has this as a text file.");
    else if (found)
        tell("BACK: the campaigns. EXPORT packs it into a .zip.");
    else
        tell("BACK: the campaigns.");
    show_buttons();
    // The number logged counts rows after wrapping, so it can be larger than the number of report
    // lines.
    std::printf("kv3: mods: report on %s: %zu lines\n", name.c_str(), static_cast<std::size_t>(rows));
    std::fflush(stdout);
}

// ---- Adding and exporting.

std::string mods_export_target(const std::string& answer) {
    // "out/pack" becomes "out/pack.zip", while a name that already has an extension is kept as
    // given.
    if (platform::u8path(answer).extension().empty()) return answer + ".zip";
    return answer;
}

std::string mods_adding_name(const std::string& picked) {
    // A path that ends in a separator has an empty file name, so the loop climbs until there is
    // one: "mods/pack/" gives "pack". A root is its own parent; the test for that ends the loop
    // with an empty name.
    std::filesystem::path p(platform::u8path(picked));
    while (p.filename().empty() && !p.empty()) {
        const std::filesystem::path parent = p.parent_path();
        if (parent == p) return {};
        p = parent;
    }
    return platform::u8text(p.filename());
}

// Asks the player when a mod's files do not show its game. Returns 1 for the first game, 2 for the
// second and 0 for no choice, which is also the result without an engine.
std::int32_t ModsScreen::which_game(const std::string& mod_name) {
    const std::string text = "Which game is \"" + mod_name + "\" for? Its files do not say.\n\n" +
                             "YES: Korvash 3.   NO: Varrow's Reach.";
    const std::int32_t answer =
        engine != nullptr ? engine->message_box_titled(3, "Add a mod", text.c_str()) : 0;
    // 6 and 7 are the message box's numbers for Yes and No; anything else counts as cancelled.
    const char* said = answer == 6 ? "Korvash 3" : answer == 7 ? "Varrow's Reach" : "cancelled";
    log_line("which game for " + mod_name + ": " + said);
    return answer == 6 ? 1 : answer == 7 ? 2 : 0;
}

// Imports what was picked, then selects the new campaign or mod and tells the result. It blocks
// until the import is finished, which is why update_screen calls it a frame after its message.
void ModsScreen::add_mod(const std::string& picked) {
    const ModsScreenHooks& hooks = mods_screen_hooks();
    WhichGame which;
    // A hook can answer the question which game the mod is for; otherwise the player is asked in a
    // message box.
    if (hooks.choose_game)
        which = hooks.choose_game;
    else
        which = [this](const std::string& mod_name) { return which_game(mod_name); };
    std::string sentence;
    const ModAddDone done = import_folder_run(mods_write_folder(), folder_of_picked_file(picked),
                                              mods_install_folder(), which, nullptr, &sentence);
    // The import was about the other game, so this screen's lists have not changed and are not
    // refilled.
    if (done.to_other_game) {
        log_line(done.message);
        if (engine != nullptr) engine->message_box_titled(0, "Add a mod", done.message.c_str());
        tell(done.added ? "Added to the other game's mods." : "Not added.");
        return;
    }
    if (!done.added) {
        // Differs from the old game: a refused add is written to the log too,
        // not only shown on the screen's two lines.
        log_line(done.message);
        tell(done.message);
        return;
    }
    // Loads the campaigns and mods afresh, so that the new folder can be found among the rows
    // below.
    show_campaigns();
    bool campaign = false;
    // The loop stays within both the box's entries and the rows behind them. The count is raised
    // to at least 0 before the cast, as a negative number would become a huge unsigned one.
    const std::size_t campaigns =
        std::min(static_cast<std::size_t>(std::max(campaign_list.count(), 0)), campaign_rows.size());
    for (std::size_t i = 0; i < campaigns; ++i) {
        if (campaign_rows[i].mod != done.folder) continue;
        campaign_list.select(static_cast<std::int32_t>(i));
        // Called directly as well, so chosen_campaign and the mods list follow even if the
        // selection did not report a change.
        show_campaign_mods();
        campaign = true;
        break;
    }
    // Only a mod that brought no campaign is looked for in the mods list. It is selected there but
    // not ticked.
    if (!campaign) {
        const std::size_t mods =
            std::min(static_cast<std::size_t>(std::max(mods_list.count(), 0)), mods_list.mod_rows.size());
        for (std::size_t i = 0; i < mods; ++i) {
            if (mods_list.mod_rows[i].info.folder != done.folder) continue;
            mods_list.select(static_cast<std::int32_t>(i));
            details_subject = kSubjectMod;
            break;
        }
    }
    // The details come first and the result is then written over their message lines; the other
    // way round it would be lost.
    show_details();
    if (!sentence.empty()) log_line(done.message);
    const TwoLines lines = mods_add_words(
        done, sentence, [this](std::string_view t) { return text_fits_width(t, &message_line1, 250, 58); });
    set_line(message_line1, lines.first);
    set_line(message_line2, lines.second);
    // Logs the lines as laid out, which shows what the player can actually read.
    log_line("on the screen: " + std::string(message_line1.laid()) + " | " + message_line2.laid());
}

void ModsScreen::start_export(const std::string& target) {
    // The subject is taken out before the work, so the next picker answer is no longer treated as
    // an export's target.
    const std::string subject = std::move(export_subject);
    export_subject.clear();
    const std::filesystem::path folder =
        platform::u8path(mods_write_folder()) / "mods" / platform::u8path(subject);
    const ModExportResult result = mod_export(platform::u8text(folder), target, mods_install_folder(), true);
    tell(result.message);
}

// ---- Hover help.

namespace {

// Which state of the screen a help sentence is for; the rows of a command are
// tried from the top.
enum class HoverCase {
    always,
    info_shown,
    missions_shown,
    mission_list_mode,
    mod_chosen,
    // The two differ in what is chosen: the first is for a mod in the mods list, the second for a
    // campaign that a mod adds.
    delete_mod_chosen,
    delete_mod,
    delete_rest,
    reset_row,
};

struct HoverSentence {
    std::uint32_t command;
    HoverCase when;
    // {C} the campaign, {M} the chosen mod, {O} the mod it shares changes with.
    const char* text;
};

// The first row with the right command and a state that applies is used, so narrower cases must
// stand above wider ones and `always` last. With the report open, command 1 stops at its first
// row. For 13, delete_mod would also apply when a mod is chosen, so delete_mod_chosen stands
// before it; the last row is left for the copy.
constexpr HoverSentence kHoverSentences[] = {
    {1, HoverCase::info_shown, "BACK first: PLAY plays a campaign or a mission."},
    {1, HoverCase::missions_shown, "Play the chosen mission of {C} at once. Nothing of it is kept."},
    {1, HoverCase::always, "Play {C} with its ticked mods."},
    {2, HoverCase::info_shown, "Back to the campaigns."},
    {2, HoverCase::mission_list_mode, "Leave {C}'s missions."},
    {2, HoverCase::missions_shown, "Back to the campaigns."},
    {2, HoverCase::always, "Back to the main menu."},
    {4, HoverCase::always, "Move it up to make it win where it and {O} change the same thing."},
    {5, HoverCase::always, "Move it down to let the other win where it and {O} change the same thing."},
    {6, HoverCase::always, "Pick one mission of {C} to play or edit."},
    {9, HoverCase::always,
     "Pick a mod's .zip, its installer (.exe) or a file in its folder. Don't run the installer: IMPORT reads "
     "it."},
    {10, HoverCase::always, "Open the folder the report is saved in."},
    {11, HoverCase::always, "Pack it into a .zip to give to someone."},
    {12, HoverCase::mod_chosen, "What {M} changes, and its warnings."},
    {12, HoverCase::always, "What {C} is: its mods, and what it changes."},
    {13, HoverCase::delete_mod_chosen, "Delete {M} from your mods. It asks first."},
    {13, HoverCase::delete_mod,
     "Delete the mod that adds {C}. Its pilots and saved games are kept. It asks first."},
    {13, HoverCase::delete_rest, "Delete what is left of {C}: its pilots and saved games. It asks first."},
    {13, HoverCase::reset_row, "Put {C} back as new: ticks, pilots and saved games cleared. It asks first."},
    {13, HoverCase::always, "Delete your copy {C} with its pilots and saved games. It asks first."},
};

// Puts the names in place of {C}, {M} and {O}. Only the template is searched, so braces within a
// mod's name stay as they are, and a mark with any other letter is copied unchanged.
std::string fill_names(std::string_view text, const std::string& c, const std::string& m,
                       const std::string& o) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
            const char key = text[i + 1];
            if (key == 'C' || key == 'M' || key == 'O') {
                out += key == 'C' ? c : key == 'M' ? m : o;
                // Skips the letter and the closing brace; the loop's own step passes the opening
                // one.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string ModsScreen::hover_text(std::uint32_t command) const {
    // Picks the sentence for a command and fills in the names. The campaign is the selected row
    // while the box shows campaigns; otherwise it is found by chosen_campaign, with "the campaign"
    // as the last resort.
    std::string campaign;
    const std::int32_t chosen = campaign_list.selection;
    if (!info_open && !showing_missions && chosen >= 0 &&
        chosen < static_cast<std::int32_t>(campaign_rows.size())) {
        campaign = campaign_rows[static_cast<std::size_t>(chosen)].title;
    } else {
        for (const CampaignRow& row : campaign_rows)
            if (row.key == chosen_campaign) campaign = row.title;
        if (campaign.empty()) campaign = "the campaign";
    }
    std::string mod;
    const ModListRow* row = details_subject == kSubjectMod ? mods_list.selected_row() : nullptr;
    if (row != nullptr) mod = row->info.name.empty() ? row->info.folder : row->info.name;
    std::string other = mods_overlap_partner(mods_list);
    // Keeps the sentences for moving readable when no overlapping mod is known.
    if (other.empty()) other = "another mod";
    for (const HoverSentence& s : kHoverSentences) {
        if (s.command != command) continue;
        bool applies = true;
        switch (s.when) {
            case HoverCase::always:
                break;
            case HoverCase::info_shown:
                applies = info_open;
                break;
            case HoverCase::missions_shown:
                applies = showing_missions;
                break;
            case HoverCase::mission_list_mode:
                applies = mission_list_mode;
                break;
            case HoverCase::mod_chosen:
                applies = row != nullptr;
                break;
            case HoverCase::delete_mod_chosen:
                // removal_kind 1 is also set for a campaign that a mod adds, so a chosen mod row
                // is required as well.
                applies = removal_kind == 1 && row != nullptr;
                break;
            case HoverCase::delete_mod:
                applies = removal_kind == 1;
                break;
            case HoverCase::delete_rest:
                applies = removal_kind == 4;
                break;
            case HoverCase::reset_row:
                applies = removal_kind == 2;
                break;
        }
        if (applies) return fill_names(s.text, campaign, mod, other);
    }
    // Empty when the table has nothing for the command; hover_help then shows no help.
    return {};
}

// The command of the visible button under the pointer, or 0. MOVE UP and MOVE DOWN are given as 4
// and 5, the numbers the help table uses for them.
std::int32_t ModsScreen::command_under_pointer() {
    if (cursor == nullptr) return 0;
    const std::int32_t x = cursor->x();
    const std::int32_t y = cursor->y();
    const struct {
        qtwod::Object2D* button;
        std::int32_t command;
    } order[] = {
        {&play_button, kPlay},           {&back_button, kBack},           {&missions_button, kMissions},
        {&add_button, kAddMod},          {&info_button, kInfoMod},        {&delete_mod_button, kRemoval},
        {&delete_copy_button, kRemoval}, {&delete_rest_button, kRemoval}, {&reset_row_button, kRemoval},
        {&export_button, kExportMod},    {&folder_button, kModsFolder},   {&mods_list.up_button, 4},
        {&mods_list.down_button, 5},
    };
    std::int32_t found = 0;
    // The search goes on after a hit, so where visible buttons overlap the later one in the table
    // wins. Hidden buttons are passed over, or their help would appear on empty ground.
    for (const auto& b : order)
        if ((b.button->flags & qtwod::kHidden) == 0 && b.button->hit_test(x, y) != 0) found = b.command;
    return found;
}

// Shows help while the pointer is on a button and puts the former text back afterwards.
// hover_texts holds the two help lines as shown in 0 and 1, and the two lines they replaced in 2
// and 3.
void ModsScreen::hover_help() {
    const std::int32_t command = command_under_pointer();
    // The help counts as still shown only if both lines read as it left them. Once another message
    // has been told, that message must not be replaced by the older saved text.
    const bool still_shown = !hover_texts[0].empty() && hover_texts[0] == message_line1.laid() &&
                             hover_texts[1] == message_line2.laid();
    // Nothing to do on the same button with its help in place, or while the pointer stays off the
    // buttons. If a message has replaced the help, the code goes on: that message becomes the
    // saved text and the help is shown again.
    if (command == hover_command && (command == 0 || still_shown)) return;
    // Restored before the lines are saved again below. When the pointer goes straight from one
    // button to the next, the saved text is therefore the real message and not the first button's
    // help.
    if (still_shown && hover_command != 0) {
        set_line(message_line1, hover_texts[2]);
        set_line(message_line2, hover_texts[3]);
    }
    hover_command = command;
    hover_texts[0].clear();
    hover_texts[1].clear();
    if (command == 0) return;
    const std::string sentence = hover_text(static_cast<std::uint32_t>(command));
    if (sentence.empty()) {
        // Without a sentence nothing was put up, so there is nothing to restore later.
        hover_command = 0;
        return;
    }
    hover_texts[2] = message_line1.laid();
    hover_texts[3] = message_line2.laid();
    tell(sentence);
    // Read back from the lines, since tell() splits the sentence; a comparison with the whole
    // sentence would not match.
    hover_texts[0] = message_line1.laid();
    hover_texts[1] = message_line2.laid();
    log_line("hover: " + hover_texts[0] + " | " + hover_texts[1]);
}

// The title of a mod that changes the same things as the chosen one, or empty. The chosen mod must
// be ticked and not always on, since only then can its place in the order be moved.
std::string mods_overlap_partner(const ModsList& list) {
    const ModListRow* row = list.selected_row();
    if (row == nullptr || !row->on || list.is_always_on(row->info.folder)) return {};
    auto title = [](const ModListRow& r) { return r.info.name.empty() ? r.info.folder : r.info.name; };
    // The first mod it shares with is named. If that mod has no row in the list, its folder name
    // has to do.
    if (!row->shares_with.empty()) {
        const std::string& first = row->shares_with.front();
        for (const ModListRow& other : list.mod_rows)
            if (other.info.folder == first) return title(other);
        return first;
    }
    // The sharing may be noted on the other mod's row only, so the ticked rows are searched for
    // this folder too.
    for (const ModListRow& other : list.mod_rows) {
        if (!other.on) continue;
        for (const std::string& o : other.shares_with)
            if (o == row->info.folder) return title(other);
    }
    return {};
}

// Enters the screen under the name by which the engine looks it up. The factory returns a new
// object as a plain pointer, so whoever calls it takes it over; the address it is given becomes
// the screen's handle.
void register_mods_screen(GameEngine& engine) {
    engine.screen_factories["make_mods_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t,
                                                     std::uint32_t address,
                                                     qgame::UnportedArgs) -> qtwod::Dialog* {
        return new ModsScreen(&e, static_cast<std::int32_t>(address));
    };
}

}  // namespace korv3
