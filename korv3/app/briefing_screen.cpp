/*
 * Builds the briefing dialog from its layout file, then runs it frame by frame against a briefing
 * controller that makes the decisions. Each update passes the load flag and the key states to the
 * controller, and its answer comes back as button states and the ready flag, which are copied onto
 * the widgets. Engine calls arrive the other way, setting the progress target, the debug text or
 * the reallocation list. The marker and the voice are reached through accessors outside the
 * screen, so the constructor resets both. The second half forwards the controller's questions to
 * the engine or the 2D host, with a neutral answer when there is no engine.
 */
#include "korv3/app/briefing_screen.h"

#include <algorithm>

#include "draxel/qin/keyboard.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/briefing/briefing_rules.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/game_queries.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

constexpr const char* kBriefingFile = "briefing.qrd";
constexpr const char* kMpInfoFile = "mpinfo.qrd";
constexpr const char* kButtonSection = "BRIEFINGDIALOG";
constexpr const char* kMapPath = "..\\data\\common\\images\\maps";
// The game's images folder as the mounts name it.
constexpr const char* kImagesFolder = "data/common/images";
// The order must match the command numbers: the index of a name here is also the index in buttons
// and the command its button is made with.
constexpr const char* kButtonNames[BriefingScreen::kButtons] = {"ABORT",  "LAUNCH",  "MECHLAB",
                                                                "REPLAY", "SALVAGE", "LOADING"};
constexpr std::int32_t kKeyL = 38;
constexpr std::int32_t kKeyM = 50;
constexpr std::int32_t kKeySpace = 57;
constexpr std::int32_t kKeyS = 31;
constexpr std::int32_t kVersionText = 7;
constexpr std::int32_t kSalvageTitle = 480;
constexpr std::int32_t kSalvageQuestion = 481;
// The slider's advance per frame: from 0 to 1 takes about 200 frames.
constexpr float kSliderStep = 0.005f;

// Only On makes a button clickable. A state that is neither On nor Hidden leaves it drawn but
// disabled.
void set_state(ShellButton& b, ButtonState s) {
    b.enabled = s == ButtonState::On ? 1 : 0;
    if (s == ButtonState::Hidden)
        b.hide();
    else
        b.show(-1.0f);
    b.invalidate();
}

}  // namespace

// ---- The screen.

BriefingScreen::BriefingScreen(GameEngine* facade, std::int32_t screen_handle, const char* briefing_name,
                               bool play_now)
    : MenuScreen(facade, screen_handle),
      name(briefing_name != nullptr ? briefing_name : "default"),
      realloc_list(facade, 0, 5),  // every category, with its heading
      realloc_ok(facade, kBriefReallocOk) {
    // The marker and the voice outlive a screen, so whatever an earlier briefing left is cleared
    // before the script can look at them.
    briefing_marker() = -1;
    stop_voice();
    for (std::int32_t i = 0; i < kButtons; ++i) buttons[i] = std::make_unique<ShellButton>(facade, i);
    qtwod::Host* host = qtwod::current_host();
    debug_box.select_font_forced(host->font_by_name("debug_font"));
    debug_box.move_to(300, 12);
    screen_sounds.add("MENU");
    const std::int32_t fast = engine != nullptr ? engine->fast_menu() : 0;

    briefing_tree = qrdr::load_entry(kBriefingFile);
    const std::int32_t mp_mission = engine != nullptr ? engine->multiplayer_mission() : 0;
    if (mp_mission > 2) mpinfo_tree = qrdr::load_entry(kMpInfoFile);
    // The section may be chosen with the help of both trees, so neither is freed until the layout,
    // the binds and the controller have used it at the end of the constructor.
    briefing_section = korv3::briefing_section(briefing_tree, name.c_str(), mpinfo_tree, mp_mission);

    setup_briefing_map();
    if (briefing_section != nullptr) read_layout(briefing_tree, briefing_section, false);
    add(&debug_box);

    const qrdr::Node* dialog_section =
        briefing_tree != nullptr ? qrdr::find_value(briefing_tree, kButtonSection) : nullptr;
    if (dialog_section != nullptr) {
        for (std::int32_t i = 0; i < kButtons; ++i) {
            bind_button_in(dialog_section, buttons[i].get(), kButtonNames[i]);
            // LOADING is only an indicator that apply_buttons() keeps disabled, so it gets no menu
            // sounds.
            if (i != kBriefLoading) set_menu_button_sounds(*buttons[i]);
        }
    }
    for (auto& b : buttons) b->enabled = 0;

    version_text.select_font_forced(host->font_by_name("debug_font"));
    version_text.printf("%s %s", engine != nullptr ? engine->text_of_id(kVersionText) : "", "1.2");
    version_text.layout();
    // Puts the text in the bottom right corner of the 640 by 480 screen, 5 from the right and 3
    // from the bottom. A text laid out 60 wide and 10 high goes to 575, 467. The sizes come from
    // layout(), which therefore has to run first.
    version_text.move_to(640 - (version_text.laid_width + 5), 480 - (version_text.laid_height + 3));
    add(&version_text);

    if (briefing_section != nullptr) slider_bound = bind_button_in(briefing_section, &transport_slider, "TRANSPORT_PROGRESS");
    // The controller receives this screen as its services, so the widgets it may drive are bound
    // before it is made. update_screen() and on_command() use it without a null check and must not
    // run earlier.
    controller = std::make_unique<BriefingController>(*this, briefing_section, this, background);
    // The debug box is shown only while the application's debug-text switch is on.
    if (engine != nullptr && engine->debug_text_on() != 0)
        debug_box.show(-1.0f);
    else
        debug_box.hide();

    if (dialog_section != nullptr) {
        bind_button_in(dialog_section, &realloc_list, "REALLOC_LIST");
        bind_button_in(dialog_section, &realloc_ok, "REALLOC_OK");
    }
    // This also enables all six buttons. The apply_buttons() call further down puts the
    // controller's choice back.
    show_reallocation(false);

    set_children_flags(0u);
    // The layout may change the FastMenu switch; it is put back as it was read.
    if (engine != nullptr && engine->fast_menu() != fast) engine->set_fast_menu(fast != 0);
    set_active(1);
    if (mpinfo_tree != nullptr) {
        qrdr::free_node(mpinfo_tree);
        mpinfo_tree = nullptr;
    }
    // The layout, the binds and the script have taken what they need of the file.
    section = nullptr;
    briefing_section = nullptr;
    if (briefing_tree != nullptr) qrdr::free_node(briefing_tree);
    briefing_tree = nullptr;
    // The controller's first state update gave the loading layout.
    apply_buttons();
    // The screen is published before start(), so engine calls made during the first frame already
    // find it.
    if (engine != nullptr) engine->briefing_screen = this;
    // Comes last because it runs a whole update. During construction virtual calls stop at this
    // class, so a derived mission_loaded() or key_state() is not used for this first frame.
    if (play_now) start();
}

BriefingScreen::~BriefingScreen() {
    stop_voice();
    // Cleared only while it still names this screen: if another briefing screen has registered
    // itself since, its pointer must stay.
    if (engine != nullptr && engine->briefing_screen == this) engine->briefing_screen = nullptr;
    // The reallocation list named the overflow store by a handle: it goes with the controller.
    if (engine != nullptr && controller) {
        engine->drop_handle(&controller->overflow_store);
        engine->drop_handle(&controller->work_store);
    }
    controller.reset();
    // The widgets are members, and members are destroyed before the base class destructor runs.
    // They are taken out of the dialog here so that it does not keep pointers to dead controls.
    remove(&debug_box);
    remove(&version_text);
    remove(&map_image);
    remove(&transport_slider);
    remove(&realloc_list);
    remove(&realloc_ok);
    for (auto& b : buttons) {
        if (b) remove(b.get());
    }
    screen_sounds.release();
    section = nullptr;
    if (briefing_tree != nullptr) qrdr::free_node(briefing_tree);
    briefing_tree = nullptr;
}

void BriefingScreen::setup_briefing_map() {
    // Differs from the old game: the file's map folder climbs out of the
    // working folder; it is mapped onto the game's own images folder instead.
    map_folder = platform::u8generic(briefing_map_folder(kMapPath, kImagesFolder));
    qtwod::Host* host = qtwod::current_host();
    // The folder has to be known to the 2D host before the picture is loaded by name below.
    if (!map_folder.empty()) host->add_image_path(map_folder.c_str());
    const char* map = briefing_section != nullptr ? qrdr::get_text(briefing_section, "MAP") : nullptr;
    if (map != nullptr && engine != nullptr) (void)engine->make_mission_map(map);
    // The result of making the map is ignored; whether the picture loads decides if the map is
    // placed and added. A section without MAP simply has no map.
    if (map != nullptr && map_image.load_picture(map) != nullptr) {
        map_image.move_to(origin.x, origin.y);
        add(&map_image);
    }
}

void BriefingScreen::stop_voice() {
    // Zero means no voice, so calling this again after the voice has stopped does nothing.
    if (briefing_voice() != 0) stop_sound(briefing_voice());
    briefing_voice() = 0;
}

void BriefingScreen::start() {
    if (engine == nullptr) return;
    engine->sound_frame(0, true);
    // Zero time still does the full update, so the controller and the slider are stepped once.
    update_screen(0.0);
}

void BriefingScreen::apply_buttons() {
    if (!controller) return;
    const BriefingButtons& b = controller->buttons;
    // Listed in button order so that states[i] belongs to buttons[i]. LOADING is left out: it
    // follows the ready flag instead of a state of its own.
    const ButtonState states[] = {b.abort, b.launch, b.mechlab, b.replay, b.salvage};
    for (std::int32_t i = 0; i < kBriefLoading; ++i) set_state(*buttons[i], states[i]);
    if (controller->ready)
        buttons[kBriefLoading]->hide();
    else
        buttons[kBriefLoading]->show(-1.0f);
    buttons[kBriefLoading]->enabled = 0;
    // The mouse cursor stays hidden until the controller is ready.
    if (cursor != nullptr) {
        if (controller->ready)
            cursor->show(-1.0f);
        else
            cursor->hide();
    }
    // Has to follow the loop above, which may just have enabled some buttons: while the
    // reallocation list is open only its own OK may be used.
    if (list_shown) {
        for (auto& button : buttons) button->enabled = 0;
    }
}

void BriefingScreen::update_screen(double dt) {
    const float step = static_cast<float>(dt);
    // Space and S mean the same here. The combined state is taken before the keyboard is flushed,
    // so the controller still sees the press.
    const std::uint32_t stop = key_state(kKeySpace) | key_state(kKeyS);
    if ((stop & 3u) != 0 && engine != nullptr) engine->flush_keyboard();
    // Remembered before the update, which can change it; the buttons are set again only in the
    // frame where it changes.
    const bool was_ready = controller->ready;
    controller->update(step, mission_loaded(), key_state(kKeyL), key_state(kKeyM), stop);
    if (controller->ready != was_ready) apply_buttons();
    float v = transport_slider.value;
    // The slider only moves forward, and a target that drops leaves it where it is. With the
    // switch on it gains 0.15 per second, which at 30 frames per second is the same 0.005 per
    // frame. It may pass the target by less than a step: 0.498 with a target of 0.5 becomes 0.503.
    if (progress_target > v) v += frame_time_switch() ? kSliderStep * 30.0f * step : kSliderStep;
    v = std::clamp(v, 0.0f, 1.0f);
    // Once ready, the bar jumps to full even if it was still catching up.
    transport_slider.set_value(controller->ready ? 1.0f : v);
    MenuScreen::update_screen(dt);
}

void BriefingScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    controller->on_command(command);
    if (command == kBriefReallocOk) show_reallocation(false);
    // Must come last: closing the list enables every button, including those the controller wants
    // disabled or hidden.
    apply_buttons();
}

void BriefingScreen::show_reallocation(bool show) {
    // A request to show the list with nothing in the overflow store counts as a request to hide
    // it.
    list_shown = show && controller && controller->overflow_store.count() > 0;
    if (list_shown) {
        // The list refers to the store by an engine handle, which the destructor drops before the
        // controller that owns the store goes.
        realloc_list.store = engine != nullptr ? engine->handle_for(&controller->overflow_store) : 0u;
        realloc_list.refill();
        realloc_list.show(-1.0f);
        realloc_ok.show(-1.0f);
        for (auto& b : buttons) b->enabled = 0;
    } else {
        realloc_list.hide();
        realloc_ok.hide();
        // Enables all six without asking the controller. The constructor and on_command() call
        // apply_buttons() afterwards for that reason.
        for (auto& b : buttons) b->enabled = 1;
    }
    set_children_flags(0u);
}

void BriefingScreen::rerun_reallocation() {
    if (controller) controller->rerun_reallocation();
}

bool BriefingScreen::restart_briefing() {
    // The lab has returned (its accept pops it with 4): what it left in the
    // work store goes back to the game's and the salvage's stores, and the
    // script starts again from its first item.
    if (!controller) return false;
    controller->lab_returned();
    controller->start_script();
    return true;
}

void BriefingScreen::briefing_line(const char* text) {
    // The line is passed as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    debug_box.print("%s", text != nullptr ? text : "");
}

void BriefingScreen::start_script() {
    if (controller) controller->start_script();
}

void BriefingScreen::set_progress(float fraction) {
    // Only the target is stored; update_screen() moves the slider towards it.
    progress_target = fraction;
}

bool BriefingScreen::mission_loaded() {
    return mission_state().load_complete != 0;
}

std::uint32_t BriefingScreen::key_state(std::int32_t code) {
    return qin::key_state(code);
}

// ---- The controller's questions.

std::uint32_t BriefingScreen::sound_by_name(const char* sound) {
    return engine != nullptr ? engine->find_sound(sound) : 0;
}
void BriefingScreen::stop_sound(std::uint32_t voice) {
    if (engine != nullptr) engine->stop_sound(voice);
}
std::uint32_t BriefingScreen::play_sound(std::uint32_t sound, float level) {
    return engine != nullptr ? engine->play_sound_instance(sound, level) : 0;
}
bool BriefingScreen::sound_playing(std::uint32_t voice) {
    return engine != nullptr && engine->sound_playing(voice);
}
void BriefingScreen::set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t)) {
    if (engine != nullptr) (void)engine->set_marker_callback(sound, callback);
}
std::string BriefingScreen::mission_info_text(std::int32_t type) {
    // The result is empty both when the pilot has no current game and when the game has no text of
    // this type.
    Game* game = GameQueries{current_pilot()}.game();
    if (game == nullptr) return {};
    return game->text(type).value_or(std::string());
}
std::uint32_t BriefingScreen::mission_waynet() {
    return engine != nullptr ? engine->mission_waynet() : 0;
}
std::uint32_t BriefingScreen::nav_by_label(std::uint32_t waynet, const char* label) {
    return engine != nullptr ? engine->nav_by_label(waynet, label) : 0;
}
std::uint32_t BriefingScreen::mission_map() {
    return engine != nullptr ? engine->mission_map_handle() : 0;
}
std::uint32_t BriefingScreen::map_nav(std::uint32_t, std::uint32_t nav) {
    // The map uses the nav's own handle, so there is nothing to look up; project_nav() passes it
    // on to the engine unchanged.
    return nav;
}
bool BriefingScreen::map_has_waypoints(std::uint32_t map) {
    return engine != nullptr && engine->map_has_waypoints(map);
}
bool BriefingScreen::project_nav(std::uint32_t map, std::uint32_t nav, std::int32_t* x, std::int32_t* y) {
    return engine != nullptr && engine->map_point(map, nav, x, y);
}
const char* BriefingScreen::translate(const char* key) {
    return key != nullptr ? qtwod::current_host()->reader_text(key) : nullptr;
}
std::uint32_t BriefingScreen::twod_sound(const char* sound) {
    // These ids come from the 2D host and belong with play_twod_sound(); play_sound() passes its
    // ids to the engine instead.
    return sound != nullptr ? qtwod::current_host()->load_sound(sound) : 0;
}
void BriefingScreen::play_twod_sound(std::uint32_t sound, float level) {
    if (sound != 0) (void)qtwod::current_host()->play_sound(sound, level);
}
bool BriefingScreen::frame_time_switch() {
    // Decides whether update_screen() advances the slider by elapsed time or by a fixed step per
    // frame.
    return switches().rate_fixes != 0;
}
std::int32_t BriefingScreen::current_game_kind() {
    return engine != nullptr ? engine->current_game_kind() : -1;
}
bool BriefingScreen::campaign_position(std::int32_t* operation, std::int32_t* mission) {
    return engine != nullptr && engine->campaign_position(operation, mission);
}
bool BriefingScreen::campaign_salvage_has_items() {
    return engine != nullptr && engine->campaign_salvage_has_items();
}
bool BriefingScreen::confirm_launch_without_salvage() {
    // Only the answer 1 confirms. Without an engine nothing is asked and the launch counts as not
    // confirmed.
    return engine != nullptr && engine->message_box_number(1, kSalvageTitle, kSalvageQuestion, 0) == 1;
}
bool BriefingScreen::launch() {
    return engine != nullptr && engine->launch_mission();
}
void BriefingScreen::launch_multiplayer() {
    if (engine != nullptr) engine->launch_multiplayer();
}
void BriefingScreen::mission_lost() {
    if (engine != nullptr) engine->mission_result(false);
}
void BriefingScreen::campaign_commit() {
    if (engine != nullptr) engine->campaign_commit();
}
void BriefingScreen::campaign_record_lance() {
    if (engine != nullptr) engine->campaign_record_lance();
}
void BriefingScreen::unload_mission() {
    if (engine != nullptr) engine->unload_mission(1);
}
void BriefingScreen::switch_state(std::int32_t state) {
    if (engine != nullptr) engine->switch_to_state(state);
}
void BriefingScreen::open_lab() {
    // The store handed on: the game's and the salvage's items together in a
    // campaign (the controller has filled the work store), else the game's
    // store itself.
    Store* store = game_store();
    // A salvage store that is not null is what marks a campaign here.
    if (controller && campaign_salvage_store() != nullptr) store = &controller->work_store;
    if (engine == nullptr) return;
    // The lab is given an item id, not a pointer; 0 stands for no store.
    const std::uint32_t id = store != nullptr ? engine->item_id_of(store) : 0;
    (void)engine->open_lab(id, false);
}
void BriefingScreen::push_salvage_state() {
    if (engine != nullptr) engine->push_salvage_state();
}
std::int32_t BriefingScreen::unit_count() {
    return engine != nullptr ? engine->unit_count() : 0;
}
MechSlot* BriefingScreen::unit_at(std::int32_t index) {
    return engine != nullptr ? engine->unit_at(index) : nullptr;
}
Store* BriefingScreen::game_store() {
    return engine != nullptr ? engine->game_store() : nullptr;
}
Store* BriefingScreen::campaign_salvage_store() {
    return engine != nullptr ? engine->campaign_salvage_store() : nullptr;
}
std::int32_t BriefingScreen::campaign_field_bases() {
    return engine != nullptr ? engine->campaign_field_bases() : 0;
}

void register_briefing_screen(GameEngine& engine) {
    engine.screen_factories["make_briefing_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t,
                                                         std::uint32_t address,
                                                         qgame::UnportedArgs args) -> qtwod::Dialog* {
        // The first argument is the briefing's name, and a missing one makes the constructor use
        // "default". The second, when not zero, starts the briefing at once. The new screen is
        // returned as a plain pointer, so the caller takes it over.
        const char* text = args.empty() ? nullptr : args[0].text;
        const bool play_now = args.size() > 1 && args[1].value != 0;
        return new BriefingScreen(&e, static_cast<std::int32_t>(address), text, play_now);
    };
}

}  // namespace korv3
