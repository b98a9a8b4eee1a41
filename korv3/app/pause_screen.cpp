/*
 * Freezes a running mission behind the pause dialog and carries out the player's answer.
 * Construction takes the playing sounds into a snapshot, detaches the sound groups and puts a
 * capture of the screen behind the dialog. on_command then gives the sounds back on resume or
 * throws them away on quit. release_sounds and discard_sounds both empty the two holders, so the
 * first to run settles the matter and the destructor's own discard finds nothing left. OPTIONS
 * makes the option states before it pushes the first of them.
 */
#include "korv3/app/pause_screen.h"

#include <cstdio>

#include "draxel/qgame/app.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qtwod/host.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// The options screens' states the pause screen makes, and their old globals.
struct OptionsSlot {
    std::uint32_t routine;
    std::uint32_t slot;
};
// The first row is the state that on_command pushes. The other two are only made there, and
// GameOptionsScreen finds them through the same globals (kGfxAudioSlot and kControlsSlot), so the
// addresses must agree.
constexpr OptionsSlot kOptionsStates[] = {{0x438BE0, 0x609868}, {0x43A640, 0x60986C}, {0x42D9D0, 0x609870}};
// The upgrades state has no old global: its handle goes to upgrades_state_handle, which is why it
// stands outside the table.
constexpr std::uint32_t kUpgradesStateRoutine = 0xF0000002;
constexpr std::int32_t kMainStateNumber = 2;

void pop_with(std::int32_t value) {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(value);
}

}  // namespace

PauseScreen::PauseScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      resume_button(facade, kResume),
      quit_button(facade, kQuit),
      options_button(facade, kOptions),
      replay_button(facade, kReplay),
      pause_text(facade),
      edit_switch(facade, kEditSwitch),
      owner(owner_address) {
    // The mission's sounds hold still until the player resumes or quits.
    snapshot = qsnd::snapshot_playing();
    if (snapshot != nullptr) (void)qsnd::stop_snapshot(snapshot);
    held_groups = qsnd::detach_groups();
    qtwod::Host* host = qtwod::current_host();
    pause_still.move_to(0, 0);
    // The capture is taken before the dialog is loaded, so the still holds the mission without the
    // pause buttons.
    if (host != nullptr) pause_still.use_picture(host->capture_screen(1));
    add(&pause_still);
    sounds.add("MENU");
    if (load("dlgPause.qrd", "PAUSEDIALOG", true)) {
        BindPrimitive(&pause_text, "PAUSETEXT");
        BindButton(&quit_button, "QUIT");
        BindButton(&resume_button, "RESUME");
        BindButton(&options_button, "OPTIONS");
        const std::int32_t kind = engine != nullptr ? engine->current_game_kind() : -1;
        if (kind == 1 || kind == 2) replay_bound = BindButton(&replay_button, "REPLAY");
        // The key names what a press will do, not the present mode: with the editor off the button
        // offers EDITMISSION.
        const char* key = editor_is_off() ? "EDITMISSION" : "PLAYMISSION";
        if (mods_edit_allowed()) {
            edit_bound = BindButton(&edit_switch, key);
            if (edit_bound) {
                std::printf("kv3: pause: the switch is %s\n", key);
                std::fflush(stdout);
            }
        }
        close_file();
    }
    if (engine != nullptr && engine->old_read8(kNoOptionsByte) != 0) {
        options_button.hide();
        options_button.enabled = 0;
    }
    set_children_flags(0u);
    set_active(1);
}

PauseScreen::~PauseScreen() {
    // A screen that goes without an answer (the run ends) leaves the sounds as they were taken.
    discard_sounds();
    // The buttons and the text are members, so they are taken off the dialog before they are
    // destroyed.
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{
             &resume_button, &quit_button, &options_button, &replay_button, &pause_text, &edit_switch}) {
        remove(o);
    }
    remove(&pause_still);
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr && pause_still.picture != nullptr) {
        // The pointer is kept aside because the still must let go of the picture before the host
        // releases it.
        qimg::Image* picture = pause_still.picture;
        pause_still.use_picture(nullptr);
        (void)host->release_image(picture);
    }
}

// Can be called again without harm: both holders are empty after the first call. stop_sounds uses
// it too, so it may run before or after the player's resume.
void PauseScreen::release_sounds() {
    if (snapshot != nullptr) {
        qsnd::resume_snapshot(snapshot);
        qsnd::free_snapshot(snapshot);
        snapshot = nullptr;
    }
    if (held_groups) qsnd::attach_groups(std::move(held_groups));
    held_groups.reset();
}

// The counterpart of release_sounds for a mission that does not go on: nothing is resumed or
// attached again, and a call with empty holders does nothing.
void PauseScreen::discard_sounds() {
    if (snapshot != nullptr) {
        qsnd::free_snapshot(snapshot);
        snapshot = nullptr;
    }
    if (held_groups) qsnd::free_group_list(std::move(held_groups));
    held_groups.reset();
}

void PauseQuitButton::click() {
    constexpr std::int32_t kQuestionBox = 1;
    constexpr std::int32_t kQuitTitle = 3528;
    constexpr std::int32_t kQuitQuestion = 3553;
    if (enabled == 0) return;
    // Any answer but 1 keeps the pause. Without an engine nothing can be asked and the click goes
    // straight through.
    if (engine != nullptr && engine->message_box_number(kQuestionBox, kQuitTitle, kQuitQuestion, 0) != 1) return;
    SlideButton::click();
}

void PauseScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    const std::int32_t kind = engine != nullptr ? engine->current_game_kind() : -1;
    switch (command) {
        // release_sounds runs after the owner's call and touches members, so this screen must
        // still exist when the call returns.
        case kResume:
            // The owner's back closes the pause screen.
            screen_call(owner, kCallBack, 0);
            release_sounds();
            break;
        case kQuit: {
            discard_sounds();
            pop_with(0);
            // Kind 2 goes on through a fade to win2 and skips the switch to the main state and the
            // unloading below; the other kinds reach both.
            if (kind == 2) {
                start_fade(&GameStates::instance().win2, 0, 1, 2, 2.0f, 0, 0, 0);
                break;
            }
            if (kind == 4) {
                if (auto* a = dynamic_cast<Korv3App*>(qgame::App::instance())) a->set_return_flag(true);
            } else if (kind == 1) {
                // A campaign (kind 1) is committed before the mission is unloaded. The cast gives
                // null when the pilot's current game is not a campaign game, and then nothing is
                // committed.
                PilotFile* pilot = current_pilot();
                if (auto* game = pilot != nullptr ? dynamic_cast<CampaignGame*>(pilot->current) : nullptr) {
                    game->commit();
                    game->clear_lance(false);
                }
            }
            if (engine != nullptr) {
                engine->switch_to_state(kMainStateNumber);
                (void)engine->unload_mission(1);
            }
            break;
        }
        case kOptions: {
            if (engine == nullptr) break;
            // The states must exist and their handles be stored before the push, because the
            // options screen's buttons read those globals when clicked.
            for (const OptionsSlot& o : kOptionsStates) {
                const qgame::UnportedArg parts[] = {qgame::arg(owner)};
                engine->old_write32(o.slot, engine->run_menu_routine(o.routine, qgame::UnportedArgs{parts, parts + 1}));
            }
            if (upgrades_menu_enabled) {
                const qgame::UnportedArg parts[] = {qgame::arg(owner)};
                upgrades_state_handle = engine->run_menu_routine(kUpgradesStateRoutine, qgame::UnportedArgs{parts, parts + 1});
            }
            engine->push_menu_state(engine->old_read32(kOptionsStates[0].slot), 0);
            break;
        }
        // The sounds are neither resumed nor discarded here; if they are still held when the
        // screen goes, the destructor drops them.
        case kReplay:
            pop_with(0);
            (void)mission_replay();
            break;
        case kEditSwitch:
            // Resuming first closes the pause and gives the sounds back before the mode changes.
            on_command(kResume, 0, 0);
            mods_edit_toggle();
            break;
        default:
            break;
    }
}

void register_pause_screen(GameEngine& engine) {
    // The maker's address argument becomes the screen handle and comes first in the constructor,
    // the owner second: the reverse of their order here.
    engine.screen_factories["make_pause_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                      std::uint32_t address,
                                                      qgame::UnportedArgs) -> qtwod::Dialog* {
        return new PauseScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
