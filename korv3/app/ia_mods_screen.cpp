/*
 * Building the screen loads the layout, reads the saved ticks, fills the list from them and then
 * writes the first message. After that, on_command() receives the button presses: list commands
 * change the ticks and refresh the texts, while ACCEPT and ALL OFF end in accept(). There the
 * ticks are written first, and only then is it decided whether to close the screen, refuse with a
 * reason or call the restart hook. The ticks read at construction stay unchanged as the yardstick
 * for what counts as a change.
 */
#include "korv3/app/ia_mods_screen.h"

#include <cstdio>
#include <optional>

#include "draxel/qtwod/host.h"
#include "korv3/app/shell_state.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

constexpr char kNotSaved[] = "The mods could not be saved (the settings folder cannot be written).";
constexpr char kNoMods[] = "No mods yet. Get one on the main menu: MODS, then IMPORT.";
constexpr char kTickedLastTime[] = "Ticked last time. ACCEPT starts the game again with them.";
constexpr char kStartsAgain[] = "ACCEPT starts the game again with these.";
// Starts in lower case because it follows "Not started: "; the missing names are appended to it.
constexpr char kMissing[] = "these mods are not there any more (turn them off or import them again): ";

void place_text(qtwod::FontText& text, const char* font, std::int32_t x, std::int32_t y) {
    // Without a current host the font stays as it was and the text is only moved.
    if (qtwod::Host* host = qtwod::current_host()) text.select_font_forced(host->font_by_name(font));
    text.move_to(x, y);
}

void set_line(qtwod::FontText& text, const std::string& value) {
    // The text goes through "%s" so that a percent sign in a mod's name is not read as a format.
    text.printf("%s", value.c_str());
}

void pop_screen(GameEngine* engine) {
    if (engine != nullptr) engine->pop_state(0);
}

}  // namespace

bool started_in_entry(const std::string& key) {
    const StartEntry& e = start_entry();
    if (e.entry != key) return false;
    return e.mode == (key == "mp" ? 5 : 2);
}

std::string mods_summary_line(const std::string& write_folder, const std::string& key, std::int32_t count) {
    if (count < 0) {
        // For example, a count of -1 outside the entry gives 0 and so "MODS: off", even when its
        // mods.txt lists mods.
        count = started_in_entry(key)
                    ? static_cast<std::int32_t>(read_campaign_mods(write_folder, key).size())
                    : 0;
    }
    if (count == 0) return "MODS: off";
    return "MODS: " + std::to_string(count) + " on";
}

IaModsScreen::IaModsScreen(GameEngine* facade, std::int32_t screen_handle, bool multiplayer_form)
    : MenuScreen(facade, screen_handle),
      accept_button(facade, kAccept),
      back_button(facade, kBack),
      all_off_button(facade, kAllOff),
      mods_list(facade, ModsList::kList),
      multiplayer(multiplayer_form) {
    set_up_old_surfaces();
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    if (load("dialog.qrd", "IAMODSDIALOG", !fast)) {
        bound = true;
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines2_image, "LINES2");
        lines2_picture = mods_lines_picture(lines2_image.picture, false);
        if (lines2_picture != nullptr) {
            // The layout's own picture is let go before the copy takes its place; the copy belongs
            // to this screen and is freed in the destructor.
            lines2_image.drop_picture();
            lines2_image.use_picture(lines2_picture);
        }
        BindButton(&accept_button, "ACCEPT");
        BindButton(&back_button, "BACK");
        if (fast) {
            // The capture has to come before the removals, while the background and line pictures
            // are still in the dialog.
            capture_background();
            remove(&scroll);
            remove(&lines_image);
            remove(&lines2_image);
            accept_button.set_blank(true);
            back_button.set_blank(true);
        }
        BindButton(&mods_list, "MODLIST");
        BindButton(&mods_list.toggle_button, "TOGGLE");
        BindButton(&mods_list.up_button, "MOVEUP");
        BindButton(&mods_list.down_button, "MOVEDOWN");
        BindButton(&all_off_button, "ALLOFF");
        close_file();
    }
    // These four texts are placed by code, not by the layout, so they are added even when the
    // dialog could not be loaded.
    place_text(title, "main_red", 71, 21);
    place_text(summary, "main_green", 81, 38);
    place_text(message_line1, "ia_dark_grey", 384, 266);
    place_text(message_line2, "ia_dark_grey", 384, 279);
    add(&title);
    add(&summary);
    add(&message_line1);
    add(&message_line2);
    set_children_flags(0u);
    set_active(1);

    // This flag and saved_ticks must both be set before refresh(), which compares the list's ticks
    // with them.
    started_in_this_entry = started_in_entry(key());
    const std::string& write = mods_write_folder();
    saved_ticks = read_campaign_mods(write, key());
    mods_list.hide_campaign_only = true;
    mods_list_lines(mods_list, write, saved_ticks, {}, false);
    std::string listed;
    for (const ModListRow& row : mods_list.mod_rows) {
        if (!listed.empty()) listed += ", ";
        // A mod without a name is logged by its folder.
        listed += row.info.name.empty() ? row.info.folder : row.info.name;
    }
    std::printf("kv3: %s's MODS lists: %s\n", multiplayer ? "multiplayer" : "Instant Action",
                listed.empty() ? "nothing" : listed.c_str());
    std::fflush(stdout);
    set_line(title, multiplayer ? "M U L T I P L A Y E R" : "I N S T A N T   A C T I O N");
    built = true;
    refresh();
}

IaModsScreen::~IaModsScreen() {
    // The image must stop pointing at the copy before the host frees it.
    if (lines2_picture != nullptr) {
        lines2_image.use_picture(nullptr);
        if (qtwod::Host* host = qtwod::current_host()) host->free_surface(lines2_picture);
        lines2_picture = nullptr;
    }
    // Members are destroyed before the base class destructor runs, so each control leaves the
    // dialog here, while it still exists.
    qtwod::Object2D* const owned[] = {&message_line2,
                                      &message_line1,
                                      &summary,
                                      &title,
                                      &lines2_image,
                                      &lines_image,
                                      &all_off_button,
                                      &mods_list.down_button,
                                      &mods_list.up_button,
                                      &mods_list.toggle_button,
                                      &mods_list,
                                      &back_button,
                                      &accept_button};
    for (qtwod::Object2D* o : owned) remove(o);
}

void IaModsScreen::refresh() {
    set_line(summary, mods_summary_line(mods_write_folder(), key(),
                                        static_cast<std::int32_t>(mods_list.tick_list.size())));
    const std::string details = mods_list.details();
    const bool empty = mods_list.mod_rows.empty();
    // With no rows there is nothing to tick or move; nothing in refresh() shows these buttons
    // again.
    if (empty) {
        for (ShellButton* b :
             {&all_off_button, &mods_list.toggle_button, &mods_list.up_button, &mods_list.down_button})
            b->hide();
    }
    const std::vector<std::string> none;
    // The reference is what the running game has on: the saved ticks if it was started into this
    // entry, else nothing. Say a and b are saved but the game was started elsewhere: ticking a, b
    // gives the "last time" message, ticking nothing gives the invitation, and ticking only a
    // gives kStartsAgain. The comparison minds the order, so b, a also differs from a, b.
    const std::vector<std::string>& reference = started_in_this_entry ? saved_ticks : none;
    std::string message;
    // The list's own details come before all guidance.
    if (!details.empty()) {
        message = details;
    } else if (empty) {
        message = kNoMods;
    } else if (!started_in_this_entry && !mods_list.tick_list.empty() && mods_list.tick_list == saved_ticks) {
        message = kTickedLastTime;
    } else if (mods_list.tick_list == reference) {
        if (multiplayer) {
            message = started_in_this_entry ? "These mods are on now: every player needs the same."
                                            : "Tick the mods to host or join with, then ACCEPT. Every player "
                                              "needs the same.";
        } else {
            message = started_in_this_entry ? "These mods are on now."
                                            : "Tick the mods to play Instant Action with, then ACCEPT.";
        }
    } else {
        message = kStartsAgain;
    }
    tell(message);
}

void IaModsScreen::tell(const std::string& text) {
    // Measuring with the first line serves both, since the two lines are given the same font.
    const TwoLines lines = mods_text_two_lines(
        text, [this](std::string_view t) { return text_fits_width(t, &message_line1, 250, 58); });
    set_line(message_line1, lines.first);
    set_line(message_line2, lines.second);
    // Both forms speak in the same words.
    std::printf("kv3: Instant Action's MODS says: %s%s%s\n", lines.first.c_str(),
                lines.second.empty() ? "" : " ", lines.second.c_str());
    std::fflush(stdout);
}

void IaModsScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    if (!built || handling) return;
    handling = true;
    // Clears the flag on every way out, including the early return under ALL OFF; a flag left set
    // would make the screen ignore all later commands.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } const done{handling};
    // This range is tested first, so the screen's own commands 1 to 3 must lie outside it.
    if (command >= ModsList::kList && command <= ModsList::kDown) {
        mods_list.on_control(command, nullptr);
        refresh();
        // The note has to follow refresh(), which writes its own message into the same two lines.
        if (!mods_list.note.empty()) tell(mods_list.note);
    } else if (command == kAccept) {
        accept();
    } else if (command == kBack) {
        pop_screen(engine);
    } else if (command == kAllOff) {
        if (mods_list.mod_rows.empty()) return;
        // ALL OFF needs no separate ACCEPT: the emptied list is saved and acted on at once.
        mods_list.all_off();
        accept();
    }
    invalidate_all();
}

void IaModsScreen::accept() {
    const std::string& write = mods_write_folder();
    const std::vector<CampaignEntry> entries = list_campaigns(write);
    const std::optional<CampaignEntry> entry = find_campaign(entries, key());
    const std::vector<std::string> ticks = mods_list.tick_list;
    // Saving comes before every other decision, so the ticks are kept even if the start is refused
    // below. An unknown entry is reported like a failed write, and the test order keeps the empty
    // optional from being read.
    if (!entry || !write_campaign_mods(write, *entry, ticks)) {
        tell(kNotSaved);
        return;
    }
    std::string reason;
    if (ticks.empty()) {
        // Nothing is ticked and the game was not started into this entry, so there are no mods to
        // take off and the screen just closes. Otherwise the code goes on to a plain restart.
        if (!started_in_this_entry) {
            pop_screen(engine);
            return;
        }
    } else {
        // The same ticks in the same order are already running, so no restart is needed.
        if (ticks == saved_ticks && started_in_this_entry) {
            pop_screen(engine);
            return;
        }
        // The first name gets the sentence in front and later ones a comma: missing a and b end as
        // "...again): a, b".
        for (const std::string& name : campaign_missing_mods(write, *entry))
            reason += (reason.empty() ? kMissing : ", ") + name;
    }
    const ModsMenuRestart& hook = multiplayer ? mp_mods_restart() : ia_mods_restart();
    // Missing mods take precedence over a missing hook as the reason shown. Past the next check
    // the hook is known to be set.
    if (reason.empty() && !hook) reason = kNoRestartHere;
    if (!reason.empty()) {
        tell("Not started: " + reason);
        return;
    }
    std::string pilot_name;
    // The pilot is saved before the hook may end this run; with no current pilot the name passed
    // on is empty.
    if (PilotFile* pilot = current_pilot()) {
        (void)pilot->save();
        pilot_name = pilot->name();
    }
    // The first argument says whether to start with mods or plain. On a false answer the screen
    // stays open, and because saved_ticks was not updated, pressing ACCEPT again makes another
    // attempt.
    if (!hook(!ticks.empty(), pilot_name, reason)) tell("Not started: " + reason);
}

void register_ia_mods_screen(GameEngine& engine) {
    for (const char* factory : {"make_ia_mods_screen", "make_mp_mods_screen"}) {
        engine.screen_factories[factory] = [](GameEngine& e, const MenuRoutineRow& row, std::uint32_t,
                                              std::uint32_t address, qgame::UnportedArgs) -> qtwod::Dialog* {
            // Both factory names share this maker; the row's variant, not the name, picks the
            // multiplayer form. The caller receives a newly allocated screen.
            return new IaModsScreen(&e, static_cast<std::int32_t>(address), row.variant != 0);
        };
    }
}

}  // namespace korv3
