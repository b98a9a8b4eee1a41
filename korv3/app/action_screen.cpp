/*
 * Runs the Instant Action set-up menu: the lists for map, scenario, wave, allies, enemies and
 * enemy configs, and the step that turns their state into an ActionGame and starts loading it. The
 * constructor binds the widgets and adds the maps and scenarios, and fill() adds the mechs and
 * puts the remembered choices back. Changing the scenario or wave rebuilds the six enemy lists,
 * and each enemy list rebuilds its own config list when it is selected. Choices live in twenty
 * shared words that hold row positions, while the game receives the values behind those rows, so
 * the two must not be mixed.
 */
#include "korv3/app/action_screen.h"

#include <algorithm>
#include <cstdio>

#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "draxel/qutil/cp1252.h"
#include "korv3/app/connect_screen.h"
#include "korv3/app/ia_mods_screen.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/pilot/pilot_hooks.h"
#include "korv3/player/player_create.h"

namespace korv3 {

namespace {

// Both an index into kActionScenarios and the value of a scenario_list row. It is not the row's
// position: the list starts with value 1, so this scenario sits at position 2.
constexpr std::int32_t kWavesRow = 3;
constexpr std::int32_t kLoadStateNumber = 6;
constexpr char kHoverText[] = "Play Instant Action with mods. The game starts again to load them.";

// Layout, as save_lineup() and accept() write it: 0-4 allies, 5-10 enemies, 11-16 their configs,
// 17 world, 18 scenario, 19 wave. Each is a selection, and the code that restores the lineup skips
// negative ally and enemy entries.
std::array<std::int32_t, 20>& words() {
    return action_screen_choices().words;
}

// Gives 0 when there is no host or no name.
std::int32_t font_named(const char* name) {
    qtwod::Host* host = qtwod::current_host();
    return host != nullptr && name != nullptr ? host->font_by_name(name) : 0;
}

void place_text(qtwod::FontText& t, const char* font, std::int32_t x, std::int32_t y) {
    t.select_font_forced(font_named(font));
    t.move_to(x, y);
}

ActionGame* the_action_game() {
    PilotFile* p = current_pilot();
    return p != nullptr ? p->action_game() : nullptr;
}

// An empty list has no item at its selection and so gives -1, the same value the "none" rows
// carry. Callers can therefore treat "nothing listed" and "none chosen" alike.
std::int32_t value_of(const CycleButton& c) {
    const std::int32_t v = c.value_at(c.selection);
    return c.item(c.selection) != nullptr ? v : -1;
}

// For world "abc" and mission 3 this gives "..\data\abc\qrdr\aipath\ia3". The leading "..\"
// matters, because accept() tells these paths from archive paths by it.
std::string ai_path(const std::string& world, std::int32_t mission) {
    return "..\\data\\" + world + "\\qrdr\\aipath\\ia" + std::to_string(mission);
}

// The screen asks for the archive in its old relative form.
std::string archive_path(const std::string& world, std::int32_t mission) {
    return ".\\" + action_mission_archive(world.c_str(), mission);
}

}  // namespace

// Steps down from the wanted row until its AI path or its archive is found. With nothing found for
// rows 5 and 4 but an archive for row 3, asking for 5 gives 3. Row 1 is returned even when nothing
// is found, so the loop always ends. The clamp protects only the table lookup, so a row outside 0
// to 5 can come back unchanged.
std::int32_t action_scenario_row(const std::string& world, std::int32_t row,
                                 const std::function<bool(const std::string&)>& found) {
    const auto mission = [](std::int32_t r) { return kActionScenarios[std::clamp(r, 0, 5)].mission; };
    if (found(ai_path(world, mission(row)))) return row;
    std::string archive = archive_path(world, mission(row));
    for (;;) {
        if (row <= 1 || found(archive)) return row;
        --row;
        // Differs from the old game: it looked for the lower rows' archives
        // without ".qbd", a name no archive has, so an archive alone never stopped the step-down.
        archive = archive_path(world, mission(row));
        if (found(ai_path(world, mission(row)))) return row;
    }
}

// Mod indexes are tested first, since one that also reaches kStockMechs would otherwise end as
// "notmech". A stock mech whose text is missing gives an empty string instead.
std::string action_mech_name(GameEngine* engine, std::int32_t index) {
    if (index >= kFirstModMech) {
        const char* title = mod_mech_title(index);
        return title != nullptr ? title : "notmech";
    }
    if (index >= kStockMechs) return "notmech";
    const std::int32_t id = mech_text_id(index);
    const char* t = engine != nullptr && id >= 0 ? engine->text_of_id(id) : nullptr;
    return t != nullptr ? t : "";
}

// Counts from 0 as the highest wave row to offer, so the cap of 19 means at most twenty rows.
// Without a pilot or game it is 0, which still offers the first wave.
std::int32_t action_wave_count() {
    const ActionGame* g = the_action_game();
    return g != nullptr ? std::min(g->waves_played, 19) : 0;
}

// ---- The lists.

bool ActionCycle::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = CycleButton::read_layout(entry, screen_dialog);
    const qrdr::Node* label = entry != nullptr ? qrdr::find_value(entry, "LABEL") : nullptr;
    if (label != nullptr) {
        // "font" sets both states and "inactive_font" then replaces only the inactive one, so this
        // order lets a layout name a single font for both.
        if (const char* f = qrdr::get_text(label, "font")) active_font = inactive_font = font_named(f);
        if (const char* f = qrdr::get_text(label, "inactive_font")) inactive_font = font_named(f);
    }
    return read;
}

void ActionCycle::use_font(bool active) {
    for (qtwod::Text* l : labels)
        if (l != nullptr) l->select_font_forced(active ? active_font : inactive_font);
}

// The arrows are switched along with the list, so a disabled list cannot be stepped through them,
// and the labels take the matching font.
void ActionCycle::set_enabled(bool on) {
    enabled = on ? 1 : 0;
    for (qtwod::Control* arrow : {left_arrow.get(), right_arrow.get()})
        if (arrow != nullptr) arrow->enabled = on ? 1 : 0;
    use_font(on);
}

// OFFSET is the distance between neighbouring lists that share one layout entry. The steps change
// only when both numbers can be read.
bool LineupCycle::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = ActionCycle::read_layout(entry, screen_dialog);
    if (const qrdr::Node* offset = entry != nullptr ? qrdr::find_in_list(entry, "OFFSET", 1) : nullptr) {
        std::int32_t step[2] = {0, 0};
        if (qrdr::node_int2(offset, step)) {
            step_x = step[0];
            step_y = step[1];
        }
    }
    return read;
}

// The "none" row is drawn in the inactive font, but the list stays enabled so that a mech can
// still be picked.
void AllyList::select(std::int32_t index) {
    CycleButton::select(index);
    use_font(value_of(*this) != -1);
}

// Also rebuilds the slot's config list for the newly chosen mech. The result depends on the
// screen's free_lineup, current_wave and slot_being_filled, so those must be set before this is
// called.
void EnemyList::select(std::int32_t index) {
    CycleButton::select(index);
    const std::int32_t mech = value_of(*this);
    use_font(mech != -1);
    if (config_list == nullptr) return;
    ConfigCycle& configs = *config_list;
    const MechDefinition* d = mech != -1 ? mech_definition(mech) : nullptr;
    const ChassisConfigs* all = d != nullptr ? d->configs.get() : nullptr;
    // No mech, or a mech without configs: the rows and the pointer vector are emptied together,
    // because a row's value is an index into that vector.
    if (all == nullptr || all->configs.empty()) {
        configs.clear();
        configs.configs.clear();
        configs.hide();
        return;
    }
    configs.show(-1.0f);
    configs.clear();
    configs.configs.clear();
    // The row value is the position among the offered configs, not among all of the mech's
    // configs. With A, a hidden B and C, C gets value 1. The pointers are borrowed from the mech
    // definition.
    const auto offer = [&](const MechConfig* c) {
        if (c == nullptr || c->hidden != 0) return;
        configs.add(c->name.c_str(), static_cast<std::int32_t>(configs.configs.size()));
        configs.configs.push_back(c);
    };
    // In a wave the enemy group decides the config, so at most that one is offered. An index
    // outside the mech's configs offers nothing.
    if (screen_ != nullptr && !screen_->free_lineup) {
        const IaEnemyGroup* group = ia_enemy_group(screen_->current_wave);
        const std::int32_t wanted =
            group != nullptr ? (*group)[std::clamp(screen_->slot_being_filled, 0, 5)].config : -1;
        if (wanted >= 0 && wanted < static_cast<std::int32_t>(all->configs.size()))
            offer(all->configs[static_cast<std::size_t>(wanted)].get());
    } else {
        for (const auto& c : all->configs) offer(c.get());
    }
    if (configs.count() == 0) return;
    configs.select(0);
    // With a single config there is nothing to step to, so the list is disabled.
    configs.set_enabled(configs.count() > 1);
}

// The lineup is saved before the step, because save_lineup() picks the words to write by the
// current scenario and the calls below clear the enemy lists. Scenarios with mode -1 or 2 are not
// saved here.
void ScenarioList::step(std::int32_t delta) {
    ActionScreen* s = screen_;
    const std::int32_t value = std::max(value_of(*this), 0);
    if (s != nullptr && value <= 5 && kActionScenarios[value].mode != -1 && kActionScenarios[value].mode != 2)
        s->save_lineup();
    CycleButton::step(delta);
    if (s == nullptr) return;
    // The description list holds the same rows in the same order as the scenario list, so an equal
    // step keeps title and description together.
    s->scenario_description.step(delta);
    for (auto& e : s->enemy_lists) {
        e->show(-1.0f);
        e->step(0);
    }
    if (value_of(*this) == kWavesRow) {
        // fill() sets current_wave, so it has to run before the lineup for that wave is shown.
        s->wave_list.fill(action_wave_count());
        s->show_wave_lineup(s->current_wave);
    } else {
        s->show_free_lineup();
    }
}

// Takes the highest wave counted from 0 and labels the rows from 1: fill(4) gives waves 1 to 5 and
// selects the last, whose value is 4. Anything above 19 is cut to 19, and current_wave receives
// the cut value.
void WaveList::fill(std::int32_t highest) {
    clear();
    const std::int32_t top = std::min(highest, 19);
    for (std::int32_t i = 0; i <= top; ++i) {
        const std::string number = std::to_string(i + 1);
        add(screen_ != nullptr ? screen_->text(3512, &number).c_str() : number.c_str(), i);
    }
    if (screen_ != nullptr) screen_->current_wave = top;
    select(top);
    set_enabled(count() > 1);
}

// Refills the enemy lists for the wave now selected, even when delta is 0; fill() uses that to
// refresh them. An empty list counts as wave 0.
void WaveList::step(std::int32_t delta) {
    CycleButton::step(delta);
    if (screen_ != nullptr) screen_->show_wave_lineup(std::max(value_of(*this), 0));
}

// ---- The screen.

ActionScreen::ActionScreen(GameEngine* facade, std::int32_t screen_handle)
    : MenuScreen(facade, screen_handle),
      world_list(facade, -1),
      scenario_list(facade, -1),
      scenario_description(facade, -1),
      ally_title(facade, -1),
      enemy_title(facade, -1),
      wave_list(facade, -1),
      cancel_button(facade, kCancel),
      accept_button(facade, kAccept) {
    for (auto& a : ally_lists) a = std::make_unique<AllyList>(facade, -1);
    for (std::size_t i = 0; i < 6; ++i) {
        config_lists[i] = std::make_unique<ConfigCycle>(facade, -1);
        enemy_lists[i] = std::make_unique<EnemyList>(facade, -1);
        // The enemy list only borrows its config list, which the screen owns at the same index.
        enemy_lists[i]->config_list = config_lists[i].get();
        enemy_lists[i]->screen_ = this;
    }
    scenario_list.screen_ = this;
    wave_list.screen_ = this;
    if (engine != nullptr) {
        // The old set-up of the drawing targets, not carried by this build.
        const qgame::UnportedArg none[] = {qgame::arg(0u)};
        const auto a =
            static_cast<std::uint32_t>(engine->unported("0x00576d90", qgame::UnportedArgs{none, none + 1}));
        const auto b =
            static_cast<std::uint32_t>(engine->unported("0x00576da0", qgame::UnportedArgs{none, none + 1}));
        const qgame::UnportedArg parts[] = {qgame::arg(65584u), qgame::arg(a), qgame::arg(b),
                                            qgame::arg(65552u)};
        (void)engine->unported("0x00558290", qgame::UnportedArgs{parts, parts + 4});
    }
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    const qrdr::Node* tree = main_menu_screen != nullptr ? main_menu_screen->menu_record() : nullptr;
    // The section is taken from the main menu's record when there is one, and loaded from
    // dialog.qrd otherwise.
    bound =
        tree != nullptr ? load_section(tree, "ACTIONDIALOG", fast) : load("dialog.qrd", "ACTIONDIALOG", fast);
    if (bound) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        static constexpr const char* kLines[4] = {"LINES", "LINES1", "LINES2", "LINES3"};
        for (std::size_t i = 0; i < 4; ++i) BindPrimitive(&line_images[i], kLines[i]);
        BindButton(&ally_title, "ALLY_TITLE");
        BindButton(&cancel_button, "CANCEL");
        BindButton(&accept_button, "ACCEPT");
        // The fixed pictures and buttons are bound before the background is captured and taken out
        // or blanked after it. The lists are bound later still, because their content changes.
        if (fast) {
            capture_background();
            remove(&scroll);
            for (qtwod::Image& l : line_images) remove(&l);
            cancel_button.set_blank(true);
            accept_button.set_blank(true);
        }
        BindButton(&world_list, "DATABASE_LIST");
        BindButton(&scenario_list, "SCENARIO_LIST");
        BindButton(&scenario_description, "SCENARIO_DESC");
        BindButton(&enemy_title, "ENEMY_TITLE");
        for (std::size_t i = 0; i < 5; ++i) {
            AllyList& a = *ally_lists[i];
            BindButton(&a, "ALLY_LIST");
            const auto n = static_cast<std::int32_t>(i);
            // All five lists are bound from the same entry and start at the same spot, so each is
            // moved by its index times the step. With a step_y of 20 the fourth list lands 60
            // lower than the first.
            a.move_to(a.x_ + n * a.step_x, a.y_ + n * a.step_y);
            a.set_enabled(true);
        }
        for (std::size_t i = 0; i < 6; ++i) {
            EnemyList& e = *enemy_lists[i];
            ConfigCycle& c = *config_lists[i];
            BindButton(&e, "ENEMY_LIST");
            BindButton(&c, "ENEMY_CONFIG_LIST");
            const auto n = static_cast<std::int32_t>(i);
            e.move_to(e.x_ + n * e.step_x, e.y_ + n * e.step_y);
            c.move_to(c.x_ + n * c.step_x, c.y_ + n * c.step_y);
            // Stays hidden until an enemy with configs is selected; EnemyList::select shows it
            // again.
            c.hide();
        }
        BindButton(&wave_list, "ENEMY_WAVE");
        if (ia_mods_enabled) {
            mods_entry = std::make_unique<ActionModsEntry>(facade, kMods);
            if (BindButton(mods_entry.get(), "IAMODS")) {
                place_text(mods_entry->line1, "ia_dark_grey", 504, 175);
                place_text(mods_entry->line2, "ia_dark_grey", 420, 203);
                place_text(mods_entry->line3, "ia_dark_grey", 420, 216);
                add(&mods_entry->line1);
                add(&mods_entry->line2);
                add(&mods_entry->line3);
                // The line is passed as an argument, not as the format, so a percent sign in it is
                // printed as it stands.
                mods_entry->line1.printf("%s", mods_summary_line(mods_write_folder(), "ia", -1).c_str());
            } else {
                // Without an IAMODS entry in the layout the pointer is dropped, and the other
                // methods take a null mods_entry to mean that there is nothing to update.
                mods_entry.reset();
            }
        }
    }
    // The first four worlds have values 0 to 3 and texts 3635 to 3638. Mod worlds follow with the
    // value world_index() gives them, which need not equal their position.
    for (std::int32_t w = 0; w < 4; ++w) world_list.add(text(3635 + w).c_str(), w);
    for (const auto& [world, shown] : ia_mod_worlds()) {
        // The mods write their titles in UTF-8, the menus show the game's code page.
        std::string title;
        if (!utf8_to_cp1252(shown, title)) title = world;
        world_list.add(title.c_str(), world_index(world.c_str()));
    }
    // Row 0 of the table is not offered, so positions here are one lower than values.
    for (std::int32_t row = 1; row <= 5; ++row) {
        scenario_list.add(text(kActionScenarios[row].title_text).c_str(), row);
        scenario_description.add(text(kActionScenarios[row].description_text).c_str(), row);
    }
    world_list.set_enabled(true);
    scenario_list.set_enabled(true);
    set_children_flags(0u);
    set_active(1);
}

// The children are members or are owned by unique_ptr members, so they are taken off the dialog
// before those members are destroyed.
ActionScreen::~ActionScreen() {
    if (mods_entry) {
        remove(&mods_entry->line1);
        remove(&mods_entry->line2);
        remove(&mods_entry->line3);
        remove(mods_entry.get());
    }
    for (auto& c : config_lists) remove(c.get());
    for (auto& e : enemy_lists) remove(e.get());
    for (auto& a : ally_lists) remove(a.get());
    qtwod::Object2D* const owned[] = {&world_list,     &scenario_list,  &scenario_description,
                                      &ally_title,     &enemy_title,    &wave_list,
                                      &cancel_button,  &accept_button,  &line_images[0],
                                      &line_images[1], &line_images[2], &line_images[3]};
    for (qtwod::Object2D* o : owned) remove(o);
}

// A missing text, or a screen without an engine, gives an empty string. The argument, if given, is
// filled into the text.
std::string ActionScreen::text(std::int32_t id, const std::string* argument) const {
    const char* t = engine != nullptr ? engine->text_of_id(id) : nullptr;
    const std::string format = t != nullptr ? t : "";
    return argument != nullptr ? fill_game_text(format.c_str(), {*argument}) : format;
}

// An empty list gives 0 instead of -1, so the result is never negative.
std::int32_t ActionScreen::scenario_value() const {
    return std::max(value_of(scenario_list), 0);
}

// Rebuilds the mech lists and then restores the remembered choices. The lists must be filled
// before any selection is applied, and the saved ally choices come last so that they override the
// defaults set on the way.
void ActionScreen::fill() {
    if (mods_entry) {
        const std::string line = mods_summary_line(mods_write_folder(), "ia", -1);
        mods_entry->line1.printf("%s", line.c_str());
        std::printf("kv3: Instant Action open, %s, %d maps\n", line.c_str(),
                    static_cast<int>(world_list.count()));
        std::fflush(stdout);
    }
    auto& w = words();
    // The list of worlds depends on the mods, so a remembered position may now lie past its end;
    // the first world is used then.
    world_list.select(w[17] < world_list.count() ? w[17] : 0);
    scenario_list.select(w[18]);
    scenario_description.select(w[18]);
    for (auto& a : ally_lists) a->clear();
    for (auto& e : enemy_lists) e->clear();
    const ActionGame* game = the_action_game();
    const std::int32_t own_mech = game != nullptr ? game->player.mech : -1;
    const std::int32_t mechs = mech_count();
    AllyList& own = *ally_lists[0];
    for (std::int32_t m = 0; m < mechs; ++m) {
        // Skipped mechs make positions differ from mech numbers: mech 8 sits at position 7 and
        // mech 20 at position 18. Read the mech through value_of(), never from the selection.
        if (m == 7 || m == 19) continue;
        const std::string name = action_mech_name(engine, m);
        own.add(text(395, &name).c_str(), m);
    }
    // A negative result means the player's mech is not in the list, and the first row is taken.
    if (own.select_value(own_mech) < 0) own.select(0);
    // This slot has just two rows, and accept() only asks whether the value is -1, to set
    // flag_byte; it adds no unit for it.
    ally_lists[1]->add(text(650).c_str(), -1);
    ally_lists[1]->add(text(651).c_str(), 10);
    ally_lists[1]->select(0);
    for (std::size_t i = 2; i < 5; ++i) {
        AllyList& a = *ally_lists[i];
        a.add(text(652).c_str(), -1);
        for (std::int32_t m = 0; m < mechs; ++m) {
            if (m == 7 || m == 19) continue;
            const std::string name = action_mech_name(engine, m);
            a.add(text(653, &name).c_str(), m);
        }
        a.select(0);
    }
    if (scenario_value() == kWavesRow) {
        // wave_list.fill() overwrites current_wave with the capped number, so with 25 waves played
        // the next call shows wave 19, counted from 0.
        current_wave = game != nullptr ? game->waves_played : 0;
        wave_list.fill(current_wave);
        show_wave_lineup(current_wave);
    } else {
        show_free_lineup();
    }
    for (std::size_t i = 0; i < 5; ++i)
        if (w[i] >= 0) ally_lists[i]->select(w[i]);
    if (scenario_value() == kWavesRow) {
        // The later of the wave reached and the remembered one wins: 3 played and 1 remembered
        // selects 3. The step by 0 then refills the enemies for it.
        wave_list.select(std::max(game != nullptr ? game->waves_played : 0, w[19]));
        wave_list.step(0);
    }
}

// Shows the fixed enemies of one wave, counted from 0. The mode and the wave are set first because
// EnemyList::select reads both.
void ActionScreen::show_wave_lineup(std::int32_t wave) {
    free_lineup = false;
    current_wave = wave;
    wave_list.show(-1.0f);
    for (auto& e : enemy_lists) e->clear();
    const IaEnemyGroup* group = ia_enemy_group(wave);
    for (std::size_t i = 0; i < 6; ++i) {
        // Tells EnemyList::select which member of the group to take the config from, so it must be
        // set before e.select() below.
        slot_being_filled = static_cast<std::int32_t>(i);
        EnemyList& e = *enemy_lists[i];
        const std::int32_t mech = group != nullptr ? (*group)[i].mech : -1;
        if (mech != -1) {
            const std::string name = action_mech_name(engine, mech);
            e.add(text(655, &name).c_str(), mech);
        } else {
            e.add(text(654).c_str(), -1);
        }
        e.select(0);
        // Each list holds one row fixed by the wave, so the player may not step it.
        e.set_enabled(false);
    }
}

// Lets the player choose each enemy. The lists are filled with defaults first, and then the
// remembered enemies and configs are applied over them.
void ActionScreen::show_free_lineup() {
    free_lineup = true;
    wave_list.hide();
    for (auto& e : enemy_lists) e->clear();
    const ActionGame* game = the_action_game();
    const std::int32_t own_mech = game != nullptr ? game->player.mech : -1;
    const std::int32_t mechs = mech_count();
    for (std::size_t i = 0; i < 6; ++i) {
        EnemyList& e = *enemy_lists[i];
        // The first slot has no "none" row, so a free lineup keeps at least one enemy. It also
        // shifts positions: mech 5 is at 5 in the first slot and at 6 in the others, so a saved
        // position fits only its own slot.
        if (i > 0) e.add(text(654).c_str(), -1);
        // Mech 7 is offered as an enemy, never as the player's or an ally.
        for (std::int32_t m = 0; m < mechs; ++m) {
            if (m == 19) continue;
            const std::string name = action_mech_name(engine, m);
            e.add(text(655, &name).c_str(), m);
        }
        // Only the first slot tries to match the player's own mech; the other slots start at
        // "none".
        if (i > 0 || e.select_value(own_mech) < 0) e.select(0);
        e.set_enabled(true);
    }
    const auto& w = words();
    for (std::size_t k = 0; k < 6; ++k) {
        if (w[5 + k] < 0) continue;
        // The enemy goes first: selecting it rebuilds the config list, which would discard a
        // config chosen earlier.
        enemy_lists[k]->select(w[5 + k]);
        config_lists[k]->select(w[11 + k]);
    }
}

// In the wave scenario only the wave is stored. The enemy lists then show the wave's fixed mechs,
// and storing those would overwrite the player's own free lineup.
void ActionScreen::save_lineup() {
    auto& w = words();
    for (std::size_t i = 0; i < 5; ++i) w[i] = ally_lists[i]->selection;
    if (scenario_value() != kWavesRow) {
        for (std::size_t i = 0; i < 6; ++i) {
            w[5 + i] = enemy_lists[i]->selection;
            w[11 + i] = config_lists[i]->selection;
        }
    } else {
        w[19] = wave_list.selection;
    }
}

// Builds the game from the lists, remembers the choices, saves the pilot and moves on to the load
// state. Without a pilot or game it returns with nothing changed.
void ActionScreen::accept() {
    PilotFile* pilot = current_pilot();
    ActionGame* game = pilot != nullptr ? pilot->action_game() : nullptr;
    if (game == nullptr) return;
    // Configs of the previous game are released and the count is set to 0, so add_unit() below
    // starts from an empty lineup.
    for (MechSlot& u : game->units) u.config.reset();
    game->unit_count = 0;
    const std::int32_t world = value_of(world_list);
    const char* world_text = world_name(world);
    // The AI paths all start with "..\", so here only archives can stop the step-down. The row may
    // end up lower than the one chosen, which is why the mode, the texts and the choice between
    // wave and enemies follow row and not scenario_value().
    const std::int32_t row =
        action_scenario_row(world_text != nullptr ? world_text : "", scenario_value(),
                            [](const std::string& p) {
                                // Differs from the old game: its loose-data folder beside the
                                // install ("..\data\...") is never asked about: it lies outside
                                // the game's folders, where nothing is looked up, and each ask
                                // was told in the log as a refusal.
                                return p.rfind("..\\", 0) != 0 && mount_exists(p.c_str());
                            });
    const ActionScenario& s = kActionScenarios[std::clamp(row, 0, 5)];
    game->mode = s.mode;
    game->set_text(0, world_list.shown());
    game->set_text(1, text(s.title_text).c_str());
    game->set_text(2, text(s.description_text).c_str());
    game->flag_byte = value_of(*ally_lists[1]) != -1 ? 1 : 0;
    game->player.mech = value_of(*ally_lists[0]);
    for (std::size_t i = 2; i < 5; ++i) {
        const std::int32_t m = value_of(*ally_lists[i]);
        // The second argument is 1 for allies here and 0 for the enemies below.
        if (m != -1) (void)game->add_unit(m, 1, nullptr, 0);
    }
    game->wave = s.mode == 2 ? words()[19] + 1 : 1;
    game->waves_played = 0;
    if (row == kWavesRow) {
        // The game counts waves from 1 and the list from 0, so value 4 becomes wave 5. No enemy
        // units are added in this case.
        game->wave = wave_list.item(wave_list.selection) != nullptr ? value_of(wave_list) + 1 : 1;
    } else {
        for (std::size_t i = 0; i < 6; ++i) {
            const std::int32_t m = value_of(*enemy_lists[i]);
            if (m == -1) continue;
            const ConfigCycle& c = *config_lists[i];
            const std::int32_t at = c.item(c.selection) != nullptr ? value_of(c) : -1;
            // A mech with no config row passes null.
            const MechConfig* config = at >= 0 && at < static_cast<std::int32_t>(c.configs.size())
                                           ? c.configs[static_cast<std::size_t>(at)]
                                           : nullptr;
            (void)game->add_unit(m, 0, config, 0);
        }
    }
    game->world_index = world;
    game->scenario_mission = s.mission;
    // Positions are remembered for fill(), whereas world_index above takes the value. The two can
    // differ for mod worlds.
    words()[17] = world_list.selection;
    words()[18] = scenario_list.selection;
    save_lineup();
    (void)pilot->save();
    if (qgame::App* a = qgame::App::instance()) a->pop_state(0);
    if (engine != nullptr) engine->switch_to_state(kLoadStateNumber);
}

void ActionScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    if (command == kCancel) {
        if (qgame::App* a = qgame::App::instance()) a->pop_state(1);
    } else if (command == kAccept) {
        accept();
    } else if (command == kMods && engine != nullptr) {
        // The id is held by reference, so the menu state is made on first use and reused
        // afterwards. If it is still 0, nothing is pushed.
        std::uint32_t& id = ia_mods_state_id();
        if (id == 0) {
            const qgame::UnportedArg parts[] = {qgame::arg(static_cast<std::uint32_t>(handle))};
            id = engine->run_menu_routine(0xf0000006u, qgame::UnportedArgs{parts, parts + 1});
        }
        if (id != 0) {
            // Stored before the other menu covers this one, so that fill() can bring the lineup
            // back.
            save_lineup();
            engine->push_menu_state(id, 0);
        }
    }
    invalidate_all();
}

void ActionScreen::update_screen(double dt) {
    MenuScreen::update_screen(dt);
    // The summed width of the visible pictures serves only to log a line when it changes. A swap
    // that leaves the sum equal is not logged.
    std::int32_t width = 0;
    for (qtwod::Object2D* child = first; child != nullptr; child = child->next) {
        const auto* image = dynamic_cast<const qtwod::Image*>(child);
        if (image != nullptr && (child->flags & qtwod::kHidden) == 0 && image->picture != nullptr)
            width += image->picture->width;
    }
    if (width != pictures_width) {
        pictures_width = width;
        std::printf("kv3: Instant Action's pictures: %d wide in all\n", static_cast<int>(width));
        std::fflush(stdout);
    }
    TwoLines lines;
    // Goes on only when the pointer has just entered or left the entry, so the redraw below does
    // not happen on each update.
    if (!mods_entry || !mods_entry->follow_pointer(mouse.x, mouse.y, kHoverText, 210, 50, lines)) return;
    if (mods_entry->hovered) {
        std::printf("kv3: Instant Action: hover: %s | %s\n", lines.first.c_str(), lines.second.c_str());
        std::fflush(stdout);
    }
    invalidate_all();
}

// Returns true only when the hover state changes. The right and bottom edges lie outside: with
// left 420 and right 630, x 629 is in and 630 is not. A hidden entry counts as left, which clears
// its text.
bool ActionModsEntry::follow_pointer(std::int32_t x, std::int32_t y, std::string_view text,
                                     std::int32_t width, std::int32_t height, TwoLines& shown) {
    const qtwod::Rect* r = rect();
    const bool inside = r != nullptr && (flags & qtwod::kHidden) == 0 && x >= r->left && x < r->right &&
                        y >= r->top && y < r->bottom;
    if (inside == hovered) return false;
    hovered = inside;
    shown = {};
    if (inside) {
        // The widths are measured with line2, so the split follows that line's font.
        shown = mods_text_two_lines(text, [this, width, height](std::string_view t) {
            return text_fits_width(t, &line2, width, height);
        });
    }
    // After the pointer leaves, both strings are empty and these calls wipe the hover text.
    line2.printf("%s", shown.first.c_str());
    line3.printf("%s", shown.second.c_str());
    return true;
}

// Registers the factory under the name the menu routines use. The address argument becomes the
// screen's handle, and the new screen is handed over as a raw pointer that nothing here deletes.
void register_action_screen(GameEngine& engine) {
    engine.screen_factories["make_action_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t,
                                                       std::uint32_t address,
                                                       qgame::UnportedArgs) -> qtwod::Dialog* {
        return new ActionScreen(&e, static_cast<std::int32_t>(address));
    };
}

}  // namespace korv3
