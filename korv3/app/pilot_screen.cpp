/*
 * Lets the player pick, create, rename or delete a pilot and shows the games of the picked one for
 * the current game kind. Nearly everything passes through the pilot list: fill_pilots rebuilds it
 * and selects a row, the selection comes back through pilot_selected, and make_current refreshes
 * the games. Because pilot_selected first finishes an open name edit, code that refills the list
 * must close or empty the edit bars beforehand. The list mixes this game's pilots with names
 * offered by the main game, which become real pilots only when brought over. Leaving goes through
 * leave_with, which sets the chosen pilot before the state is popped.
 */
#include "korv3/app/pilot_screen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qin/input_state.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/window.h"
#include "korv3/app/bring_pilot.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// The screens are not owned here: the constructor adds its own pointer and the destructor erases
// it, so an entry lives as long as its screen.
std::vector<PilotScreen*>& live_screens() {
    static std::vector<PilotScreen*> screens;
    return screens;
}

// The list's heading is its first label.
void set_heading(FileList& list, const char* text) {
    if (!list.labels.empty()) list.labels.front()->set_text(text != nullptr ? text : "");
}

void pop_with(std::int32_t value) {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(value);
}

}  // namespace

// ---- The edit bars.

PilotEditBar::PilotEditBar(GameEngine* facade, PilotScreen* holder) : ShellEditBar(facade), screen_(holder) {
    editor.resize_buffer(kBuffer);
    editor.set_refused_chars(kRefused);
}

// The flag and the focus change together; the screen's rules look at the flag, not at the focus.
void PilotEditBar::start_editing() {
    editing = 1;
    set_focus(true);
}

void PilotEditBar::stop_editing() {
    editing = 0;
    set_focus(false);
}

void NewPilotBar::click() {
    ShellEditBar::click();
    // One bar at a time takes a name: while a rename is open, a click here does not start a new
    // pilot.
    if (screen_ != nullptr && screen_->rename_bar.editing != 0) return;
    start_editing();
}

void NewPilotBar::on_enter() {
    if (screen_ != nullptr) screen_->finish_new_pilot(true);
}

void NewPilotBar::on_escape() {
    if (screen_ != nullptr) screen_->escape_new_pilot();
    qin::reset_all();
}

void RenameBar::click() {
    ShellEditBar::click();
    if (screen_ != nullptr && screen_->new_bar.editing == 0) start_editing();
}

void RenameBar::on_enter() {
    // An empty name is not accepted: Enter does nothing and the rename stays open.
    if (screen_ == nullptr || editing == 0 || screen_->new_bar.editing != 0 || text().empty()) return;
    screen_->finish_rename();
}

void RenameBar::on_escape() {
    if (screen_ != nullptr && editing != 0 && screen_->new_bar.editing == 0) screen_->cancel_rename();
    qin::reset_all();
}

// ---- The lists and the scenario cycle.

void PilotList::select(std::int32_t index) {
    if (screen_ != nullptr) {
        // pilot_selected does the base selection itself through a qualified call; an unqualified
        // one would come back here without end.
        screen_->pilot_selected(index);
    } else {
        FileList::select(index);
    }
}

void GameList::click() {
    // Instant Action's rows are a record, not choices.
    if (screen_ != nullptr && screen_->game_kind == PilotScreen::kInstantAction) return;
    FileList::click();
}

void GameList::select(std::int32_t index) {
    // Only campaign rows can be selected. Their value is the index into the pilot's campaign_games
    // that show_games stored, so it is the value and not the row number that goes to the pilot.
    if (screen_ == nullptr || screen_->game_kind != PilotScreen::kCampaign) return;
    FileList::select(index);
    if (screen_->current != nullptr && index >= 0 && index < count()) {
        (void)screen_->current->select_campaign_game(entries[static_cast<std::size_t>(index)].value);
    }
}

void ScenarioCycle::select(std::int32_t index) {
    CycleButton::select(index);
    // The base selection is made first; scenario_selected then brings the description and result
    // cycles to the same index and records the lesson.
    if (screen_ != nullptr) screen_->scenario_selected(index);
}

// ---- The screen.

PilotScreen::PilotScreen(GameEngine* facade, std::int32_t screen_handle)
    : MenuScreen(facade, screen_handle),
      cancel_button(facade, kCancel),
      accept_button(facade, kAccept),
      delete_button(facade, kDelete),
      rename_button(facade, kRename),
      rename_bar(facade, this),
      new_bar(facade, this),
      pilot_list(facade, this),
      game_list(facade, this),
      scenario_cycle(facade, this),
      description_cycle(facade, -1),
      result_cycle(facade, -1) {
    set_up_old_surfaces();
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    // The main menu's dialog file is read already; without it the file is read here.
    const qrdr::Node* tree = main_menu_screen != nullptr ? main_menu_screen->menu_record() : nullptr;
    // Only the dialog file opened by load is closed below; a tree borrowed from the main menu
    // stays with it.
    bound = tree != nullptr ? load_section(tree, "PILOTDIALOG", fast) : load("dialog.qrd", "PILOTDIALOG", fast);
    if (bound) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines2_image, "LINES2");
        BindButton(&cancel_button, "CANCEL");
        BindButton(&accept_button, "ACCEPT");
        if (fast) {
            // The capture must come after these parts are bound and before they are removed: from
            // here on the picture stands in for them, and the two buttons are blanked. The lists
            // and bars are bound later and so stay out of it.
            capture_background();
            remove(&scroll);
            remove(&lines_image);
            remove(&lines2_image);
            cancel_button.set_blank(true);
            accept_button.set_blank(true);
        }
        BindButton(&pilot_list, "PILOTLIST");
        BindButton(&game_list, "GAMELIST");
        BindButton(&new_bar, "EDITBAR");
        BindButton(&rename_bar, "RENAMEBAR");
        BindButton(&delete_button, "DELETE");
        BindButton(&rename_button, "RENAME");
        BindButton(&scenario_cycle, "SCENARIO_LIST");
        BindButton(&description_cycle, "SCENARIO_DESC");
        BindButton(&result_cycle, "SCENARIO_COMPLETE");
        if (tree == nullptr) close_file();
    }
    set_children_flags(fast ? qtwod::kRetained : 0u);
    // The rename bar is seen only during a rename; start_rename puts it over the selected row.
    rename_bar.hide();
    set_active(1);
    live_screens().push_back(this);
    // The mods code changes the pilots folder under the live pilot screens;
    // a listener already set (a test's) is left in place.
    if (!forget_pilot_screens()) forget_pilot_screens() = [] { PilotScreen::forget_current_pilot_everywhere(); };
    pilots_load_all();
    // Not asking keeps the new pilot bar closed even when there are no pilots yet.
    fill_pilots(false, nullptr);
}

PilotScreen::~PilotScreen() {
    // Leaving the list first keeps forget_current_pilot_everywhere from writing to a screen that
    // is being destroyed.
    std::erase(live_screens(), this);
    pilots_release_others();
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{
             &cancel_button, &accept_button, &delete_button, &rename_button, &rename_bar, &new_bar, &pilot_list,
             &lines_image, &lines2_image, &game_list, &scenario_cycle, &description_cycle, &result_cycle}) {
        remove(o);
    }
}

// Called when pilot objects may go away under the screens. Only the pointers are cleared; the rows
// stay until the next fill_pilots.
void PilotScreen::forget_current_pilot_everywhere() {
    for (PilotScreen* s : live_screens()) s->current = nullptr;
}

void PilotScreen::set_kind(std::int32_t kind) {
    game_kind = kind;
    if (kind == kTraining) {
        game_list.hide();
    } else {
        game_list.show(-1.0f);
    }
    // The three training cycles need a pilot to read from, so they stay hidden without one.
    const bool cycles = kind == kTraining && current != nullptr;
    for (CycleButton* c : {static_cast<CycleButton*>(&scenario_cycle), &description_cycle, &result_cycle}) {
        if (cycles) {
            c->show(-1.0f);
        } else {
            c->hide();
        }
    }
    show_games();
}

// Rebuilds the list and selects the given pilot, or the current one when it is null. With `ask`,
// an empty pilot list opens the new pilot bar.
void PilotScreen::fill_pilots(bool ask, PilotFile* pilot) {
    PilotFile* wanted = pilot != nullptr ? pilot : current;
    pilot_list.clear();
    std::int32_t select_at = 0;
    for (const auto& p : korv3::pilot_list()) {
        // The count before the add is the row the pilot is about to get: for the third pilot it is
        // 2. When the wanted pilot is not found, row 0 is selected.
        if (p.get() == wanted) select_at = pilot_list.count();
        pilot_list.add(p->name().c_str(), 0);
    }
    // The main game's names follow the real pilots and carry the value 1. They are kept in
    // `offered` so that selected_main_game_pilot can recognise such a row later.
    offered = pilots_to_bring();
    for (const std::string& name : offered) pilot_list.add(name.c_str(), 1);
    // Marks the selection as the program's own. If row 0 is a main game pilot, pilot_selected then
    // shows it without bringing it over.
    selecting = 1;
    pilot_list.select(pilot_list.count() > 0 ? select_at : -1);
    selecting = 0;
    if (current != nullptr && game_kind == kTraining) {
        game_list.hide();
        for (CycleButton* c : {static_cast<CycleButton*>(&scenario_cycle), &description_cycle, &result_cycle})
            c->show(-1.0f);
        show_games();
    }
    if (ask && korv3::pilot_list().empty()) new_bar.start_editing();
}

// Returns the selected row's name if it is one the main game offers and no pilot here has it; an
// empty string means no such row. Names are compared without regard to ASCII case, and the row's
// own spelling is returned.
std::string PilotScreen::selected_main_game_pilot() const {
    const std::int32_t i = pilot_list.selection;
    if (i < 0 || i >= pilot_list.count()) return {};
    const std::string& text = pilot_list.entries[static_cast<std::size_t>(i)].text;
    if (pilot_find(text.c_str()) != nullptr) return {};
    for (const std::string& name : offered) {
        if (ascii_lower(name) == ascii_lower(text)) return text;
    }
    return {};
}

void PilotScreen::pilot_selected(std::int32_t index) {
    (void)finish_pending_edit();
    pilot_list.FileList::select(index);
    const std::int32_t i = pilot_list.selection;
    PilotFile* known = nullptr;
    // The pilot is found by the row's text, since rows of main game pilots have no PilotFile
    // behind them.
    if (i >= 0 && i < pilot_list.count()) known = pilot_find(pilot_list.entries[static_cast<std::size_t>(i)].text.c_str());
    if (known != nullptr) {
        make_current(known);
        return;
    }
    const std::string main_pilot = selected_main_game_pilot();
    // Only a selection by the player brings a pilot over. On success fill_pilots has already
    // selected the pilot and made it current, so going on would undo that with the null below.
    if (selecting == 0 && !main_pilot.empty() && bring_from_main_game(main_pilot) != nullptr) return;
    make_current(nullptr);
}

// Sets the pilot whose games are shown; null is allowed. A main game pilot's row then gets one
// line of explanation in place of games. The new pilot bar is emptied in either case, so callers
// copy its text first.
void PilotScreen::make_current(PilotFile* pilot) {
    current = pilot;
    game_list.clear();
    if (pilot != nullptr) {
        pilot->select_game(game_kind);
        show_games();
    } else if (!selected_main_game_pilot().empty()) {
        game_list.show(-1.0f);
        game_list.add("From the main game", 0);
        game_list.refresh_rows();
    }
    new_bar.set_text("");
}

PilotFile* PilotScreen::bring_from_main_game(const std::string& name) {
    std::string reason;
    PilotFile* pilot = bring_pilot(name, &reason);
    if (pilot != nullptr) {
        // Refilling also makes the new pilot current and lists its games, which is why the count
        // printed next is already right.
        fill_pilots(false, pilot);
        std::printf("kv3: pilot %s picked on the pilot screen: %d games listed\n", pilot->name().c_str(),
                    game_list.count());
        std::fflush(stdout);
        return pilot;
    }
    std::printf("kv3: pilot %s could not be brought from the main game: %s\n", name.c_str(), reason.c_str());
    std::fflush(stdout);
    if (engine != nullptr) {
        const std::string text = name + " could not be brought from the main game: " + reason + ".";
        (void)engine->message_box_titled(0, "Pilots", text.c_str());
    }
    return nullptr;
}

// Rebuilds the game area for the current pilot and kind. The list is shown at the start, and the
// training case hides it again in favour of its three cycles.
void PilotScreen::show_games() {
    game_list.clear();
    game_list.show(-1.0f);
    if (current == nullptr || engine == nullptr) {
        game_list.refresh_rows();
        return;
    }
    std::string row;
    const auto text_row = [&](std::int32_t id, std::span<const qloc::TextArg> values) {
        engine->format_message_v(row, id, static_cast<std::int32_t>(values.size()), values);
        game_list.add(row.c_str(), 0);
    };
    switch (game_kind) {
        case kInstantAction: {
            set_heading(game_list, engine->text_of_id(633));
            const ActionGame* g = current->action.get();
            for (std::size_t r = 0; r < kActionRecordRows.size(); ++r) {
                // A text number of 0 stands for a spacer row.
                if (kActionRecordRows[r].text == 0) {
                    game_list.add(" ", 0);
                    continue;
                }
                // A pilot without a record of this kind gets zeros rather than missing rows.
                const qloc::TextArg value[] = {g != nullptr ? g->record_value(r) : 0};
                text_row(kActionRecordRows[r].text, value);
            }
            break;
        }
        case kMultiplayer: {
            set_heading(game_list, engine->text_of_id(637));
            const MultiplayerGame* g = current->multiplayer.get();
            const qloc::TextArg values[] = {g != nullptr ? g->word_a : 0, g != nullptr ? g->word_b : 0,
                                            g != nullptr ? g->word_c : 0};
            text_row(638, values);
            break;
        }
        case kTraining: {
            game_list.hide();
            for (CycleButton* c : {static_cast<CycleButton*>(&scenario_cycle), &description_cycle, &result_cycle})
                c->clear();
            const TrainingGame* g = current->training.get();
            if (g == nullptr) break;
            // The first lesson not completed, 0 while none is found. Lesson s sits at index s - 1:
            // with 1 and 2 completed first_open is 3 and index 2 is selected. With all four
            // completed the cycle starts again at index 0.
            std::int32_t first_open = 0;
            for (std::int32_t s = 1; s <= 4; ++s) {
                scenario_cycle.add(engine->text_of_id(training_name_id(s)), s);
                description_cycle.add(engine->text_of_id(training_text_id(s)), s);
                result_cycle.add(engine->text_of_id(g->completed(s) ? 641 : 640), s);
                if (first_open == 0 && !g->completed(s)) first_open = s;
            }
            scenario_cycle.select(first_open == 0 ? 0 : first_open - 1);
            return;
        }
        default: {
            set_heading(game_list, engine->text_of_id(636));
            for (std::size_t i = 0; i < current->campaign_games.size(); ++i) {
                game_list.add(current->campaign_games[i]->display_name().c_str(), static_cast<std::int32_t>(i));
            }
            // The qualified call highlights the last game without going through GameList::select,
            // so the pilot is not told to change its campaign game.
            if (game_list.count() > 0) game_list.FileList::select(game_list.count() - 1);
            break;
        }
    }
    game_list.refresh_rows();
}

// The three cycles are filled side by side in show_games, so one index fits them all. The lesson
// is taken from the item's value and kept within 1 to 4; an index without an item gives lesson 1.
void PilotScreen::scenario_selected(std::int32_t index) {
    description_cycle.select(index);
    result_cycle.select(index);
    TrainingGame* g = current != nullptr ? current->training.get() : nullptr;
    if (g == nullptr) return;
    const CycleButton::Item* item = scenario_cycle.item(index);
    g->lesson = item != nullptr ? std::clamp(item->value, 1, 4) : 1;
}

void PilotScreen::finish_new_pilot(bool by_enter) {
    (void)by_enter;
    const std::string name = new_bar.text();
    // Editing ends before the refill; otherwise the selection inside fill_pilots would find the
    // bar still open and finish the same name again. An empty name just closes the bar.
    new_bar.stop_editing();
    if (name.empty()) return;
    PilotFile* made = pilot_create(name.c_str());
    // If no pilot was made, the null lets fill_pilots fall back to the current one.
    fill_pilots(true, made);
}

void PilotScreen::escape_new_pilot() {
    // With pilots in the list or text in the bar, Escape only drops the text. With neither there
    // is nothing to go back to, and the screen is left as by CANCEL.
    if (!korv3::pilot_list().empty() || !new_bar.text().empty()) {
        // The text goes before the refill, because the selection there finishes an open edit and
        // would create a pilot from it. Editing is stopped last, since fill_pilots opens the bar
        // again when there are no pilots.
        new_bar.set_text("");
        fill_pilots(true, nullptr);
        new_bar.stop_editing();
        return;
    }
    new_bar.stop_editing();
    if (rename_bar.editing != 0) return;
    leave_with(nullptr, 3);
}

// The list is filled again from the pilots themselves, so it shows the name the pilot really has,
// whatever came of the rename.
void PilotScreen::finish_rename() {
    if (current != nullptr) (void)current->rename(rename_bar.text().c_str());
    rename_bar.hide();
    if (pilot_list.selected_row) pilot_list.selected_row->show(-1.0f);
    rename_bar.stop_editing();
    fill_pilots(true, nullptr);
}

void PilotScreen::cancel_rename() {
    rename_bar.hide();
    if (pilot_list.selected_row) pilot_list.selected_row->show(-1.0f);
    // Must come before fill_pilots: its selection runs finish_pending_edit, which would carry out
    // the rename being cancelled.
    rename_bar.stop_editing();
    fill_pilots(true, nullptr);
}

// Completes whichever one bar is open, as if Enter had been pressed, and returns whether an edit
// is still open. That can happen when no pilot could be made and fill_pilots opened the new pilot
// bar again.
bool PilotScreen::finish_pending_edit() {
    if (rename_bar.editing != 0 && new_bar.editing == 0) {
        finish_rename();
    } else if (new_bar.editing != 0 && rename_bar.editing == 0) {
        const std::string name = new_bar.text();
        new_bar.stop_editing();
        if (!name.empty()) fill_pilots(true, pilot_create(name.c_str()));
    }
    return editing();
}

void PilotScreen::start_rename() {
    // Without a current pilot there is nothing to rename; this also covers the rows of the main
    // game's pilots.
    if (new_bar.editing != 0 || rename_bar.editing != 0 || current == nullptr) return;
    const std::int32_t i = pilot_list.selection;
    if (i < 0 || i >= pilot_list.count()) return;
    if (pilot_list.selected_row) pilot_list.selected_row->hide();
    if (pilot_list.selected_row) rename_bar.move_to(pilot_list.selected_row->x_, pilot_list.selected_row->y_);
    rename_bar.set_text(pilot_list.entries[static_cast<std::size_t>(i)].text.c_str());
    rename_bar.show(-1.0f);
    rename_bar.start_editing();
}

void PilotScreen::delete_pilot() {
    if (engine == nullptr) return;
    // The question box is drawn over the screen: the cursor's image goes first.
    if (cursor != nullptr) cursor->draw_backdrop();
    if (current != nullptr) {
        std::string question;
        const qloc::TextArg name[] = {current->name()};
        engine->format_message_v(question, 3878, 1, name);
        if (engine->message_box(1, 480, question.c_str()) == 1) {
            // The name is copied and `current` cleared before the deletion, so that neither the
            // call nor the refill uses a pilot that is gone.
            const std::string gone = current->name();
            current = nullptr;
            (void)engine->delete_pilot(gone.c_str());
            fill_pilots(true, nullptr);
        }
        return;
    }
    const std::string main_pilot = selected_main_game_pilot();
    if (!main_pilot.empty()) {
        const std::string text =
            main_pilot + " is the main game's pilot. It can be deleted or renamed from the main menu.";
        (void)engine->message_box_titled(0, "Pilots", text.c_str());
    }
}

// The pilot is set in both places before the pop. Cancelling passes null and 3, accepting the
// pilot and 2.
void PilotScreen::leave_with(PilotFile* pilot, std::int32_t value) {
    korv3::current_pilot() = pilot;
    if (engine != nullptr) engine->set_old_pilot(pilot);
    pop_with(value);
}

void PilotScreen::update_screen(double dt) {
    MenuScreen::update_screen(dt);
    // While a name is typed the shortcuts are off, so Delete in an edit bar cannot ask to delete
    // the pilot.
    if (editing() || engine == nullptr) return;
    // The low two bits must be exactly 1: a key state of 1 acts, one of 3 does not.
    if ((engine->key_down(kKeyDelete) & 3) == 1) delete_pilot();
    if ((engine->key_down(kKeyCtrlR) & 3) == 1) start_rename();
}

void PilotScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    switch (command) {
        case kCancel:
            // A name still being typed is completed, not dropped: the pilot is created or renamed,
            // and then the screen is left unless an edit is open again.
            if (!finish_pending_edit()) leave_with(nullptr, 3);
            break;
        case kAccept: {
            (void)finish_pending_edit();
            if (current == nullptr) {
                const std::string main_pilot = selected_main_game_pilot();
                // A main game pilot can be the selected row without having been brought over, when
                // the program selected it; accepting brings it now. If that fails, `current` stays
                // null and the screen stays open.
                if (!main_pilot.empty()) (void)bring_from_main_game(main_pilot);
            }
            if (current != nullptr) leave_with(current, 2);
            break;
        }
        case kDelete:
            (void)finish_pending_edit();
            // A name just typed has become the current pilot by now, so the question is about that
            // one.
            delete_pilot();
            break;
        case kRename:
            if (editing()) break;
            if (current == nullptr && !selected_main_game_pilot().empty()) {
                const std::string text = selected_main_game_pilot() +
                                         " is the main game's pilot. It can be deleted or renamed from the main menu.";
                if (engine != nullptr) (void)engine->message_box_titled(0, "Pilots", text.c_str());
            } else {
                start_rename();
            }
            break;
        default:
            break;
    }
    invalidate_all();
}

}  // namespace korv3
