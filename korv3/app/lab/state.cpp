#include "korv3/app/lab/state.h"

// The mech lab's state: entering makes the lab screen and the 3D view,
// selecting a mech lends the store a chassis item of the mech's chassis while
// it is edited, and each frame draws the screen and the mech and answers the
// loadout keys.

#include <cstdio>
#include <string>

#include "draxel/qgame/app.h"
#include "draxel/qsnd/sound_banks.h"
#include "korv3/app/lab/screen.h"
#include "korv3/app/menu_screens.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/sound/menu_sounds.h"

namespace korv3 {

namespace {

constexpr const char* kLabBank = "MECHLAB";
constexpr const char* kLabSounds[4] = {"mechlab_select", "mechlab_move", "mechlab_rollover", "mechlab_error"};
// The text the message line shows when an import for another chassis is refused.
constexpr const char* kOtherChassisImport = "The imported loadout is for another chassis.";

}  // namespace

namespace {

LabState*& current_lab() {
    static LabState* lab = nullptr;
    return lab;
}

}  // namespace

LabState::LabState() : ShellState("Lab State", 0x6059F8) {
    current_lab() = this;
}

LabState::~LabState() {
    if (current_lab() == this) current_lab() = nullptr;
}

LabState* LabState::current() {
    return current_lab();
}

bool LabState::enter() {
    GameEngine* e = engine();
    if (pilot == 0 || e == nullptr) return false;
    for (std::uint32_t& s : sounds) s = 0;
    if (e->load_sound_bank(kLabBank) != 0)
        for (int i = 0; i < 4; ++i) sounds[i] = e->find_sound(kLabSounds[i]);
    mech_count = e->game_count();
    current_mech = -1;
    pending_chassis = kNoChassis;
    current_model = 0;
    exit_mark = 0;
    key_held = false;
    {
        const qgame::UnportedArg parts[] = {qgame::arg("..\\data\\common\\images\\lab;qbd")};
        (void)e->unported("0x00516f50", qgame::UnportedArgs{parts, parts + 1});
    }
    const bool entered = ShellState::enter();
    e->lab_open();
    e->lab_state_calls = this;
    const qgame::UnportedArg count[] = {qgame::arg(static_cast<std::uint32_t>(mech_count))};
    screen = e->run_menu_routine(kLabScreenRoutine, qgame::UnportedArgs{count, count + 1});
    std::printf("kv3: the mech lab is open with %d mechs\n", mech_count);
    std::fflush(stdout);
    (void)select_mech(0);
    e->lab_select_panel(screen, 0);
    return entered;
}

std::uint32_t LabState::current_mech_record() {
    GameEngine* e = engine();
    return e != nullptr && current_mech >= 0 ? e->game_mech(pilot, current_mech) : 0;
}

bool LabState::select_mech(std::int32_t index) {
    GameEngine* e = engine();
    if (e == nullptr) return false;
    const std::uint32_t old_record = current_mech >= 0 ? e->game_mech(pilot, current_mech) : 0;
    const std::uint32_t new_record = e->game_mech(pilot, index);
    if (new_record == 0 || new_record == old_record) return new_record != 0;
    const std::uint32_t store_id = store != nullptr ? e->item_id_of(store) : 0;
    if (old_record != 0) e->store_take_chassis(store_id, e->mech_chassis(old_record));
    current_mech = index;
    const std::int32_t chassis = e->mech_chassis(new_record);
    // A mech without a chassis yet (a new campaign's) lends none.
    if (store != nullptr) (void)store->add_base(chassis);
    (void)set_chassis(chassis);
    if (LabScreen* s = lab_screen_of(*e, screen)) {
        s->show_mech(index);
    } else {
        const qgame::UnportedArg parts[] = {qgame::arg(screen),
                                            qgame::arg(static_cast<std::uint32_t>(index))};
        (void)e->unported("0x0044ce90", qgame::UnportedArgs{parts, parts + 2});
    }
    return true;
}

bool LabState::set_chassis(std::int32_t chassis) {
    GameEngine* e = engine();
    const std::uint32_t record = current_mech_record();
    if (e != nullptr && record != 0 && e->mech_chassis(record) != chassis) {
        e->clear_mech_config(record, store != nullptr ? e->item_id_of(store) : 0);
        e->set_mech_chassis(record, chassis);
        if (LabScreen* s = lab_screen_of(*e, screen)) s->chassis_changed(chassis);
    }
    pending_chassis = chassis;
    return true;
}

bool LabState::frame() {
    GameEngine* e = engine();
    if (e == nullptr) return exit_mark != 0;
    if (pending_chassis != kNoChassis) {
        // The view turns the first model of the chassis, or shows none.
        current_model = e->lab_model_of(pending_chassis);
        e->lab_show_model(current_model);
        e->lab_refresh(screen);
        pending_chassis = kNoChassis;
    }
    // The screen's frame, the mech drawn over it, then the frame presented.
    (void)ShellState::frame();
    (void)e->lab_present();
    lab_keys();
    return exit_mark != 0;
}

void LabState::draw_over_screen() {
    if (GameEngine* e = engine()) e->lab_turn(0, e->frame_step());
}

void LabState::lab_keys() {
    GameEngine* e = engine();
    if (e == nullptr || stock_only) return;
    const std::uint32_t config = e->game_mech_config(pilot, current_mech);
    if (config == 0) return;
    const bool export_down = e->key_down(kExportKey) != 0;
    const bool import_down = !export_down && e->key_down(kImportKey) != 0;
    // Differs from the old game: a held key acts once, not once a frame while held.
    if (!export_down && !import_down) {
        key_held = false;
        return;
    }
    if (key_held) return;
    key_held = true;
    if (sounds[0] != 0) e->play_sound(sounds[0], 1.0f);
    if (export_down) {
        (void)e->config_export(config);
        return;
    }
    (void)take_import(e->config_import());
}

bool LabState::take_import(std::uint32_t imported) {
    GameEngine* e = engine();
    if (e == nullptr || imported == 0) return false;
    const std::uint32_t config = e->game_mech_config(pilot, current_mech);
    const std::int32_t chassis = e->config_chassis(config);
    const std::uint32_t list = e->chassis_config_list(e->chassis_record(chassis));
    if (list == 0) {
        e->config_delete(imported);
        return false;
    }
    if (e->config_chassis(imported) != chassis) {
        // Differs from the old game: a loadout of another chassis joined this list; it is refused.
        std::printf("kv3: lab: the imported loadout \"%s\" is for chassis %d, not %d; refused\n",
                    e->config_name(imported).c_str(), e->config_chassis(imported), chassis);
        e->lab_message(kOtherChassisImport);
        e->config_delete(imported);
        return false;
    }
    const std::string imported_name = e->config_name(imported);
    if (e->config_list_find(list, imported_name.c_str()) != 0) {
        char numbered[64];
        std::snprintf(numbered, sizeof numbered, "%s%d", imported_name.c_str(), e->random_number());
        e->set_config_name(imported, numbered);
    }
    e->config_list_add(list, imported);
    e->lab_refresh(screen);
    return true;
}

bool LabState::accept() {
    GameEngine* e = engine();
    if (e == nullptr) return false;
    for (std::int32_t i = 0; i < mech_count; ++i) (void)e->clear_mech_lab_flag(pilot, i);
    if (qgame::App* a = qgame::App::instance()) a->pop_state(4);
    return true;
}

void LabState::leave() {
    GameEngine* e = engine();
    // The lab's bank goes with the lab, unless a screen still holds it.
    if (screen_bank_count(kLabBank) == 0) (void)qsnd::unload_bank(kLabBank);
    for (std::uint32_t& s : sounds) s = 0;
    if (e != nullptr) {
        if (e->lab_state_calls == this) e->lab_state_calls = nullptr;
        (void)e->lab_close();
    }
    drop_screen();
    ShellState::leave();
    pilot = 0;
    store = nullptr;
    current_mech = -1;
    current_model = 0;
}

}  // namespace korv3
