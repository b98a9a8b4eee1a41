/*
 * Builds three option dialogs (game, upgrades, graphics and sound) from dlgOptions.qrd and moves
 * settings between their controls and the engine. register_options_screens() hands the engine a
 * factory for each; a constructor binds the controls, exchange(false) loads stored values into
 * them and exchange(true) writes them back. Accept buttons lead to exchange(true), while the back
 * button leaves without it. Besides the engine, the screens share switches(), which holds the
 * on/off settings, and config_writer(), through which those reach the configuration. A cycle must
 * be filled before a value is shown in it, since showing a value means finding the row that
 * carries it.
 */
#include "korv3/app/options_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "draxel/qgame/app.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/wide_menus.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/rumble.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

// The slider runs from 0 to 1 over sensitivities 0.1 to 5.0, so the span has to stay equal to
// highest minus lowest: 5.0 - 0.1 = 4.9.
constexpr float kLowestSensitivity = 0.1f;
constexpr float kSensitivitySpan = 4.9f;
constexpr float kHighestSensitivity = 5.0f;
// The sensitivity a stored 0 stands for.
constexpr float kDefaultSensitivity = 1.3f;

// Without an engine the bit counts as clear, so the constructors then take the path that captures
// no background.
bool fast_menu_bit(GameEngine* engine) {
    return engine != nullptr && (engine->options_word() & 0x200) != 0;
}

void leave_state(GameEngine* engine, std::uint32_t state) {
    leave_menu_state(engine, state);
}

// The owner of the screen that holds the control, 0 without one.
template <class Screen>
std::uint32_t owner_of(const qtwod::Control& control) {
    const auto* s = dynamic_cast<const Screen*>(control.owner);
    return s != nullptr ? s->owner : 0u;
}

// Any nonzero value is stored as "1". Without a set_key function nothing is written, and a failed
// write is not reported, so the switch in memory may differ from the stored one.
void write_switch(std::string_view key, std::int32_t value) {
    const ConfigWriter& writer = config_writer();
    if (writer.set_key) (void)writer.set_key(key, value != 0 ? "1" : "0");
}

}  // namespace

// Leaving a screen is a kCallBack sent to the state's menu object with two zero arguments. The
// result and the out value are dropped, so callers do not learn whether the call was taken.
void leave_menu_state(GameEngine* engine, std::uint32_t state) {
    if (engine == nullptr) return;
    const qgame::UnportedArg parts[] = {qgame::arg(0u), qgame::arg(0u)};
    std::uint32_t out = 0;
    (void)engine->call_menu_object(state, kCallBack, qgame::UnportedArgs{parts, parts + 2}, out);
}

// ---- The cycles.

TextCycle::TextCycle(GameEngine* facade, std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows)
    : CycleButton(facade, -1), table(rows) {
    fill_items();
}

// Rebuilds the items from the table and fetches the texts anew by id. Without an engine the labels
// are empty but the rows stay, so indices and values still match the table. Items added directly
// with add(), as the resolution list does, are lost here because the table does not hold them.
void TextCycle::fill_items() {
    clear();
    for (const auto& [text_id, value] : table) add(engine != nullptr ? engine->text_of_id(text_id) : "", value);
}

// Selects by value, not by row: in the camera cycle the first row carries value 1 and the second
// value 0. With duplicate values the first row wins. A value that no row carries clears the
// selection.
void TextCycle::show_value(std::int32_t value) {
    for (std::int32_t i = 0; i < count(); ++i) {
        if (value_at(i) == value) {
            select(i);
            return;
        }
    }
    select(-1);
}

// With nothing selected this gives 0, the same as a selected row of value 0. Callers that need to
// tell the two apart must look at the selection first, as fill_resolutions() and chosen_device()
// do.
std::int32_t TextCycle::chosen() const {
    const Item* it = item(selection);
    return it != nullptr ? it->value : 0;
}

// The row whose index equals alert is drawn in red and any other in green, so a cycle can warn on
// either of its settings. The base call comes first; the colour is left alone when there is no
// host or no label.
void AlertCycle::select(std::int32_t index) {
    OnOffCycle::select(index);
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr || labels.empty() || labels.front() == nullptr) return;
    labels.front()->select_font_forced(host->font_by_name(index == alert ? "ia_small_red" : "ia_small_green"));
}

// The type of the screen holding the button decides which state is left; target counts only on
// screens of other types, and 0 there means do nothing. No exchange(true) is made, so edited
// cycles are dropped.
void StateBackButton::click() {
    SlideButton::click();
    MenuScreen* s = screen();
    if (auto* game = dynamic_cast<GameOptionsScreen*>(s)) {
        leave_state(engine, game->owner);
    } else if (auto* up = dynamic_cast<UpgradesScreen*>(s)) {
        leave_state(engine, up->owner);
    } else if (auto* gfx = dynamic_cast<GfxAudioScreen*>(s)) {
        leave_state(engine, gfx->owner);
    } else if (target != 0) {
        leave_state(engine, target);
    }
}

// ---- The game options screen.

float GameOptionsScreen::sensitivity_position(float s) {
    // Zero has to be caught before the general formula, which would clamp it to the far left end
    // instead of showing the default of 1.3, at about 0.245.
    if (s == 0.0f) return (kDefaultSensitivity - kLowestSensitivity) / kSensitivitySpan;
    // The sign is dropped because it only carries the inversion of an axis. Factors outside 0.1 to
    // 5.0 end up at the nearer end of the slider.
    return std::clamp((std::fabs(s) - kLowestSensitivity) / kSensitivitySpan, 0.0f, 1.0f);
}

// The inverse of sensitivity_position(), rounded to tenths: position 0.3 gives 0.3 * 4.9 + 0.1 =
// 1.57, stored as 1.6. Negative positions count as 0 and give 0.1, so the result is never the 0
// that stands for the default.
float GameOptionsScreen::position_sensitivity(float p) {
    if (p > 1.0f) return kHighestSensitivity;
    return std::round((std::max(p, 0.0f) * kSensitivitySpan + kLowestSensitivity) * 10.0f) / 10.0f;
}

void GameOptionsScreen::AcceptButton::click() {
    SlideButton::click();
    auto* s = dynamic_cast<GameOptionsScreen*>(screen());
    if (s == nullptr) return;
    // This must run before the settings file is saved: exchange(true) ends by taking the snapshot
    // of the mouse factors, and saving earlier would write the previous ones.
    s->exchange(true);
    // The settings file gets the saved copies of the bindings and the mouse
    // factors, never the live values a controls screen may be editing.
    (void)qin::bindings_save_snapshot();
    leave_state(engine, s->owner);
}

void GameOptionsScreen::PushButton::click() {
    SlideButton::click();
    // The state handle is read from the target slot at each click rather than kept from
    // construction. The new state is pushed on top and nothing is exchanged here, so edits on this
    // screen are not yet stored.
    if (engine != nullptr) engine->push_menu_state(engine->old_read32(target), 0);
}

void GameOptionsScreen::UpgradesButton::click() {
    SlideButton::click();
    if (engine != nullptr && upgrades_state_handle != 0) engine->push_menu_state(upgrades_state_handle, 0);
}

// The pairs given to the cycles are text id and stored value, listed in the order they are shown.
// In fast mode the still parts are captured into the background once, and the cycles are bound
// only afterwards because their look changes.
GameOptionsScreen::GameOptionsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      accept(facade),
      back(facade),
      difficulty(facade, {{64, 0}, {57, 1}, {56, 2}}),
      camera(facade, {{28, 1}, {27, 0}, {3516, 2}}),
      invincible(facade, 1),
      infinite_ammo(facade, 1),
      heat_mgmt(facade, 0),
      torso_return(facade),
      throttle_hold(facade),
      jump_jets(facade),
      invert_mouse(facade),
      to_gfx_audio(facade, kGfxAudioSlot),
      to_controls(facade, kControlsSlot),
      raw_mouse(facade),
      rumble(facade),
      to_upgrades(facade),
      owner(owner_address) {
    set_up_old_surfaces();
    const bool fast = fast_menu_bit(engine);
    if (load("dlgOptions.qrd", "GAME_OPTION_DIALOG", fast)) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines1_image, "LINES1");
        // These boxes frame the extra controls bound further down under the same condition, so the
        // two blocks have to be switched together.
        if (options_extras_enabled) {
            BindPrimitive(&raw_mouse_box, "RAW_MOUSE_BOX");
            BindPrimitive(&rumble_box, "RUMBLE_BOX");
        }
        BindButton(&accept, "ACCEPT");
        BindButton(&back, "BACK");
        BindButton(&to_gfx_audio, "GFX_AUDIO_OPTIONS");
        BindButton(&to_controls, "CONTROLS_CFG");
        if (upgrades_menu_enabled) upgrades_bound = BindButton(&to_upgrades, "UPGRADES");
        // Once the background is captured, the images are taken out and the buttons blanked, as
        // the captured picture already shows them. The order matters: removing or blanking first
        // would leave them out of the picture.
        if (fast) {
            capture_background();
            for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{&scroll, &lines_image, &lines1_image,
                                                                              &raw_mouse_box, &rumble_box}) {
                remove(o);
            }
            for (SlideButton* b : std::initializer_list<SlideButton*>{&accept, &back, &to_gfx_audio, &to_controls})
                b->set_blank(true);
            if (upgrades_bound) to_upgrades.set_blank(true);
        }
        BindButton(&difficulty, "DIFFICULTY");
        BindButton(&camera, "CAMERA");
        BindButton(&invincible, "INVINCIBLE");
        BindButton(&infinite_ammo, "INFINITE_AMMO");
        BindButton(&heat_mgmt, "HEAT_MGMT");
        BindButton(&torso_return, "TORSO_AUTO_RTN");
        BindButton(&throttle_hold, "THROTTLE_CONST");
        BindButton(&jump_jets, "KV2JJETS");
        BindButton(&invert_mouse, "CMD_INVERT_MOUSE_Y");
        // The results are kept because exchange() touches these three controls only when they were
        // bound. An unbound control would otherwise overwrite the stored setting with its own
        // empty state.
        if (options_extras_enabled) {
            sensitivity_bound = BindButton(&sensitivity, "MOUSE_SENSITIVITY");
            raw_mouse_bound = BindButton(&raw_mouse, "RAW_MOUSE");
            rumble_bound = BindButton(&rumble, "RUMBLE");
        }
        close_file();
    }
    set_children_flags(fast ? qtwod::kRetained : 0u);
    set_active(1);
}

// The controls are members and are destroyed before the base class destructor runs, so they are
// unhooked here while they still exist. Some may never have been added, or were already removed in
// fast mode; remove() is called on them all the same.
GameOptionsScreen::~GameOptionsScreen() {
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{
             &accept, &back, &difficulty, &camera, &invincible, &infinite_ammo, &heat_mgmt, &torso_return,
             &throttle_hold, &jump_jets, &invert_mouse, &to_gfx_audio, &to_controls, &lines_image, &lines1_image,
             &sensitivity, &raw_mouse, &raw_mouse_box, &rumble, &rumble_box, &to_upgrades}) {
        remove(o);
    }
}

// Loading refills the cycles and then selects rows by value; saving reads the chosen values back.
// The mouse inversion has no setting of its own: it is the sign of the vertical factor, while the
// horizontal factor gives the slider its position.
void GameOptionsScreen::exchange(bool save) {
    if (engine == nullptr) return;
    if (!save) {
        for (TextCycle* c : std::initializer_list<TextCycle*>{&difficulty, &camera, &invincible, &infinite_ammo,
                                                             &heat_mgmt, &torso_return, &throttle_hold, &jump_jets,
                                                             &invert_mouse, &raw_mouse, &rumble}) {
            // Must come before the show_value() calls below, which search the freshly filled rows.
            c->fill_items();
        }
        difficulty.show_value(engine->game_intensity());
        camera.show_value(engine->camera_mode());
        invincible.show_value(engine->invincible() != 0 ? 1 : 0);
        infinite_ammo.show_value(engine->infinite_ammo() != 0 ? 1 : 0);
        heat_mgmt.show_value(engine->heat_mgmt() != 0 ? 1 : 0);
        torso_return.show_value(engine->torso_return() != 0 ? 1 : 0);
        throttle_hold.show_value(engine->throttle_hold() != 0 ? 1 : 0);
        jump_jets.show_value(engine->jump_jets_mode() != 0 ? 1 : 0);
        invert_mouse.show_value(engine->mouse_accel_y() < 0.0f ? 1 : 0);
        if (sensitivity_bound) sensitivity.set_value(sensitivity_position(engine->mouse_accel_x()));
        if (raw_mouse_bound) raw_mouse.show_value(raw_mouse_switch() ? 1 : 0);
        // The namespace has to be spelled out, since the plain name means this screen's cycle.
        if (rumble_bound) rumble.show_value(korv3::rumble ? 1 : 0);
        return;
    }
    engine->set_game_intensity(difficulty.chosen());
    engine->set_camera_mode(camera.chosen());
    engine->set_invincible(invincible.chosen() != 0);
    engine->set_infinite_ammo(infinite_ammo.chosen() != 0);
    (void)engine->set_heat_mgmt(heat_mgmt.chosen() != 0);
    engine->set_torso_return(torso_return.chosen() != 0);
    engine->set_throttle_hold(throttle_hold.chosen() != 0);
    (void)engine->set_jump_jets_mode(jump_jets.chosen() != 0);
    if (raw_mouse_bound) {
        switches().raw_mouse = raw_mouse.chosen() != 0 ? 1 : 0;
        write_switch("rawmouse", switches().raw_mouse);
    }
    if (rumble_bound) {
        set_rumble(rumble.chosen() != 0);
        // The value written is the one read back after set_rumble(), not the one chosen in the
        // cycle.
        write_switch("rumble", korv3::rumble ? 1 : 0);
    }
    float s = 0.0f;
    if (sensitivity_bound) {
        s = position_sensitivity(sensitivity.value);
        engine->set_mouse_accel_x(s);
    } else {
        // Without a slider the strength of the vertical factor is kept and only its sign can
        // change. A 0 is replaced by 1.3, because a negated zero is not below zero and the
        // inversion would be lost on the next load.
        s = std::fabs(engine->mouse_accel_y());
        if (s == 0.0f) s = kDefaultSensitivity;
    }
    // With the slider at 1.6 and inversion on, the horizontal factor is 1.6 and the vertical one
    // -1.6. The snapshot follows both setters so that it holds the new pair.
    engine->set_mouse_accel_y(invert_mouse.chosen() != 0 ? -s : s);
    qin::mouse_accel_snapshot();
}

// ---- The upgrades screen.

void UpgradesScreen::AcceptButton::click() {
    SlideButton::click();
    auto* s = dynamic_cast<UpgradesScreen*>(screen());
    if (s == nullptr) return;
    // Has to precede the layout refresh below, which would otherwise work from the old wide menus
    // switch.
    s->exchange(true);
    leave_state(engine, s->owner);
    // Wide menus switched on or off: the menus are built again for the new layout.
    if (engine != nullptr) (void)refresh_menu_layout(*engine);
}

// Binds the controls in the same order as the game options screen, still parts before the capture
// and cycles after it, then fills the list of small fixes and the note. When the host's upgrades
// are in force, the five upgrade cycles are shown disabled.
UpgradesScreen::UpgradesScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      accept(facade),
      back(facade),
      wide_menus(facade),
      precise_mouse(facade),
      small_list(facade),
      owner(owner_address) {
    for (auto& c : upgrades) c = std::make_unique<OnOffCycle>(facade);
    set_up_old_surfaces();
    const bool fast = fast_menu_bit(engine);
    if (load("dlgOptions.qrd", "UPGRADES_DIALOG", fast)) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines1_image, "LINES1");
        for (int i = 0; i < 7; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "BOX%d", i + 1);
            BindPrimitive(&boxes[i], name);
        }
        BindButton(&accept, "ACCEPT");
        BindButton(&back, "BACK");
        if (fast) {
            capture_background();
            remove(&scroll);
            remove(&lines_image);
            remove(&lines1_image);
            for (auto& b : boxes) remove(&b);
            accept.set_blank(true);
            back.set_blank(true);
        }
        // The order must match the rows of upgrade_table(): exchange() pairs cycle i with row i by
        // index alone, so swapping two names here would make each cycle change the other's switch.
        static constexpr const char* kKeys[5] = {"WATER", "MFB_REGROUP", "IMPROVED_AI", "ARTEMIS", "SMALL_FIXES"};
        for (int i = 0; i < 5; ++i) BindButton(upgrades[i].get(), kKeys[i]);
        BindButton(&wide_menus, "WIDE_MENUS");
        BindButton(&precise_mouse, "PRECISE_MOUSE");
        BindButton(&small_list, "SMALL_LIST");
        close_file();
    }
    // A line wider than the list's rows goes on over the next rows, whole.
    const std::int32_t room = small_list.row_room();
    // The width is taken after the dialog is loaded and the list bound, and the rows are refreshed
    // once after the last line rather than per line.
    for (const char* line : small_fix_texts()) small_list.add_wrapped(line, 0, room);
    small_list.refresh_rows();
    if (qtwod::Host* host = qtwod::current_host()) note.select_font_forced(host->font_by_name("ia_dark_grey"));
    note.printf("%s", host_upgrades_in_force() ? kHostNote : kOwnNote);
    note.layout();
    note.move_to(64, 290);
    add(&note);
    set_children_flags(fast ? qtwod::kRetained : 0u);
    set_active(1);
    if (host_upgrades_in_force()) {
        for (auto& c : upgrades) {
            c->enabled = 0;
            c->invalidate();
        }
    }
}

// Unhooks the children before the members go, among them the upgrade cycles, which their
// unique_ptrs free right after this body.
UpgradesScreen::~UpgradesScreen() {
    remove(&note);
    for (auto& c : upgrades) remove(c.get());
    for (auto& b : boxes) remove(&b);
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{&accept, &back, &wide_menus, &precise_mouse,
                                                                      &small_list, &lines_image, &lines1_image}) {
        remove(o);
    }
}

void UpgradesScreen::exchange(bool save) {
    const auto& table = upgrade_table();
    if (!save) {
        for (int i = 0; i < 5; ++i) {
            upgrades[i]->fill_items();
            // The switch is used directly as a row index, unlike the two cycles below that search
            // by value. It relies on row 0 being off and row 1 on, because saving reads the row's
            // value.
            upgrades[i]->select(switches().*(table[static_cast<std::size_t>(i)].field));
        }
        wide_menus.fill_items();
        precise_mouse.fill_items();
        wide_menus.show_value(wide_menus_switch() ? 1 : 0);
        precise_mouse.show_value(precise_mouse_switch() ? 1 : 0);
        return;
    }
    const bool host = host_upgrades_in_force();
    // While the host's upgrades are in force the cycles show values that are not the player's own,
    // so neither the switches nor the stored upgrade keys are touched. Wide menus and precise
    // mouse are saved in either case.
    if (!host) {
        for (int i = 0; i < 5; ++i) {
            switches().*(table[static_cast<std::size_t>(i)].field) = upgrades[i]->chosen() != 0 ? 1 : 0;
        }
    }
    switches().wide_menus = wide_menus.chosen() != 0 ? 1 : 0;
    switches().precise_mouse = precise_mouse.chosen() != 0 ? 1 : 0;
    // Without a writer the new switches still hold for this run; only the storing is skipped.
    if (!config_writer().set_key) return;
    if (!host) {
        for (const Upgrade& u : table) write_switch(std::string("upgrade_") + u.key, switches().*(u.field));
    }
    write_switch("widemenus", switches().wide_menus);
    write_switch("precisemouse", switches().precise_mouse);
}

// ---- The graphics and sound options screen.

namespace {

// The level cycles hold the engine's levels reversed: 0 is the item of value 2.
std::int32_t reversed_level(std::int32_t level) {
    return level >= 0 && level <= 2 ? 2 - level : -1;
}

constexpr std::uint32_t kGameOptionsSlot = 0x609868;
constexpr std::int32_t kExitStateNumber = 4;

}  // namespace

// One list shared by the whole program and returned by reference, so a caller can fill it. An
// entry's position is its device number; an empty list makes exchange() offer the renderer's own
// device instead.
std::vector<std::string>& gfx_device_names() {
    static std::vector<std::string> names;
    return names;
}

// The volume follows the slider at once, not only on accept. The base click runs first, so that
// apply() sees the new position.
void VolumeSlider::click() {
    ShellSlider::click();
    apply();
}

void VolumeSlider::apply() {
    if (engine == nullptr) return;
    if (kind == kMusic) {
        engine->set_cd_volume(value);
    } else {
        engine->set_sound_volume(value);
    }
}

// Unlike the other accept buttons, this one pops the state first and then reaches exchange(true)
// through the owner's screen. A confirmed device change makes that exchange switch to the exit
// state, and the pop must not come after that switch. Without an App the settings are still
// written.
void GfxAudioScreen::AcceptButton::click() {
    SlideButton::click();
    auto* s = dynamic_cast<GfxAudioScreen*>(screen());
    if (s == nullptr || engine == nullptr) return;
    if (qgame::App* a = qgame::App::instance()) a->pop_state(1);
    screen_call(engine->state_screen(s->owner), kCallExchange, 1);
    (void)refresh_menu_layout(*engine);
}

void GfxAudioScreen::DeviceCycle::click() {
    // Moves the selection first; the lists below are then rebuilt for the device just chosen,
    // which is not yet stored.
    TextCycle::click();
    if (auto* s = dynamic_cast<GfxAudioScreen*>(screen())) s->device_update(s->chosen_device());
}

// The resolution, texture and sound quality cycles start without rows, because what they offer
// depends on the device and the engine's capabilities; device_update() and exchange(false) fill
// them.
GfxAudioScreen::GfxAudioScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      music(facade, VolumeSlider::kMusic),
      effects(facade, VolumeSlider::kEffects),
      shadows(facade),
      self_shadows(facade),
      lighting(facade),
      resolution(facade, {}),
      device(facade),
      textures(facade, {}),
      sound_quality(facade, {}),
      object_detail(facade, {{64, 0}, {57, 1}, {56, 2}}),
      special_effects(facade, {{64, 0}, {57, 1}, {56, 2}}),
      accept(facade),
      back(facade),
      owner(owner_address) {
    set_up_old_surfaces();
    const bool fast = fast_menu_bit(engine);
    if (load("dlgOptions.qrd", "GFX_AUDIO_OPTIONDIALOG", fast)) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES");
        BindPrimitive(&lines1_image, "LINES1");
        BindButton(&accept, "ACCEPT");
        BindButton(&back, "BACK");
        if (fast) {
            capture_background();
            remove(&scroll);
            remove(&lines_image);
            remove(&lines1_image);
            accept.set_blank(true);
            back.set_blank(true);
        }
        BindButton(&shadows, "SHADOWS");
        BindButton(&music, "MUSICSLIDER");
        BindButton(&effects, "SFXSLIDER");
        BindButton(&self_shadows, "SELF_SHADOWS");
        BindButton(&lighting, "LIGHTING");
        BindButton(&device, "VIDEO_DEVICE");
        BindButton(&resolution, "RESOLUTION");
        BindButton(&textures, "TEXTURES");
        BindButton(&sound_quality, "SOUND_QUALITY");
        BindButton(&object_detail, "OBJECT_DETAIL");
        BindButton(&special_effects, "SPECIAL_EFFECTS");
        close_file();
    }
    set_children_flags(fast ? qtwod::kRetained : 0u);
    set_active(1);
}

GfxAudioScreen::~GfxAudioScreen() {
    remove(&filtering_note);
    for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{
             &music, &effects, &shadows, &self_shadows, &lighting, &resolution, &device, &textures, &sound_quality,
             &object_detail, &special_effects, &accept, &back, &lines_image, &lines1_image}) {
        remove(o);
    }
}

// With no row selected, as when the device list is empty, this gives the device in use at load
// time, so saving sees no change and asks for no restart.
std::int32_t GfxAudioScreen::chosen_device() const {
    const CycleButton::Item* it = device.item(device.selection);
    return it != nullptr ? it->value : kept_device;
}

// Offers the modes within the range the engine gives for device d and keeps the previous choice
// where it can. A range of 3 to 6 lists modes 3, 5 and 6. Without an engine the range stays 0 to 0
// and the list is empty.
void GfxAudioScreen::fill_resolutions(std::int32_t d) {
    const std::int32_t previous = resolution.selection >= 0 ? resolution.chosen() : 0;
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    if (engine != nullptr) (void)engine->vmode_range(d, &lo, &hi);
    resolution.table.clear();
    static constexpr std::pair<std::int32_t, std::int32_t> kFixed[] = {{65, 3},   {66, 5},   {67, 6},  {68, 7},
                                                                       {4058, 8}, {4059, 9}, {4060, 10}};
    for (const auto& [text_id, value] : kFixed) {
        if (lo <= value && value <= hi) resolution.table.emplace_back(text_id, value);
    }
    resolution.fill_items();
    // The desktop's mode reads as its size, which may be one of the numbered
    // modes': that mode is then left out, so no size is offered twice.
    constexpr std::int32_t kDesktopMode = 16;
    std::int32_t desktop_width = 0;
    std::int32_t desktop_height = 0;
    const bool desktop = lo <= kDesktopMode && kDesktopMode <= hi &&
                         video_mode_size(kDesktopMode, desktop_width, desktop_height);
    // Zero means that no mode was left out; it must be reset for each device, or show_resolution()
    // would go by the previous device's list.
    same_as_desktop = 0;
    for (std::int32_t mode = 11; mode <= 20; ++mode) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (mode < lo || mode > hi || !video_mode_size(mode, width, height)) continue;
        // If the desktop is 1920x1080 and mode 13 has that size, 13 is skipped and remembered
        // here, and only mode 16 shows the size.
        if (desktop && mode != kDesktopMode && width == desktop_width && height == desktop_height) {
            same_as_desktop = mode;
            continue;
        }
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", static_cast<int>(width), static_cast<int>(height));
        resolution.add(size, mode);
    }
    // The previous mode is pulled into the new range: with nothing selected it is 0, and a range
    // of 3 to 20 turns that into 3. std::clamp needs lo to be no greater than hi.
    show_resolution(std::clamp(previous, lo, hi));
}

void GfxAudioScreen::show_resolution(std::int32_t n) {
    // A stored mode that was left out as a double is shown as the desktop's mode, and accepting
    // the screen then stores 16. The test for 0 keeps an unset mode from matching the "none left
    // out" mark.
    resolution.show_value(n != 0 && n == same_as_desktop ? 16 : n);
}

// Lists the texture levels the device can take. Software goes by capability bits alone; hardware
// also needs enough video memory, more than 1, 3 or 7 whole megabytes for the three rows.
void GfxAudioScreen::fill_textures(std::int32_t d) {
    if (engine == nullptr) return;
    textures.table.clear();
    const auto caps = [this](std::int32_t bit) { return engine->capabilities(bit) != 0; };
    if (d == kSoftwareDevice) {
        if (caps(0x100)) textures.table.emplace_back(24, 6);
        if (caps(0x200)) textures.table.emplace_back(23, 5);
        if (caps(0x400)) textures.table.emplace_back(20, 0);
    } else {
        const std::int32_t bytes = engine->video_memory();
        // The division rounds down, so a card reporting slightly under 4 MB counts as 3 and loses
        // the second row. An unknown size counts as 2 MB, which leaves the first row at most.
        const std::int32_t mb = bytes > 0 ? bytes / (1024 * 1024) : 2;
        if (caps(0x1) && mb > 1) textures.table.emplace_back(24, 6);
        if (caps(0x2) && mb > 3) textures.table.emplace_back(23, 5);
        if (caps(0x4) && mb > 7) textures.table.emplace_back(21, 3);
    }
    textures.fill_items();
    show_filtering();
    const std::int32_t level = engine->texture_memory();
    if (level != 0) {
        textures.show_value(level);
    } else {
        // A stored level of 0 takes the last row offered; with no rows the index is -1, meaning no
        // selection.
        textures.select(textures.count() - 1);
    }
}

// Adds a note beside the texture cycle when some level's filtering is lowered. It reads
// textures.table, so it must run after that is filled. The old note is removed first, since this
// runs again at each change of device.
void GfxAudioScreen::show_filtering() {
    remove(&filtering_note);
    if (engine == nullptr || !engine->texture_filtering) return;
    // The renderer takes the level an item asks for or, past what the device
    // affords, the most it affords: the same for every item it lowers.
    float most = -1.0f;
    for (const auto& item : textures.table) {
        const GameEngine::TextureFiltering f = engine->texture_filtering(item.second);
        // If one item asks for 8 and gets 4, most becomes 4 and the note says 4x. Items that get
        // all they ask for are passed over, so -1 at the end means that nothing is lowered and no
        // note is needed.
        if (f.taken < f.asked) most = std::max(most, f.taken);
    }
    if (most < 0.0f) return;
    if (qtwod::Host* host = qtwod::current_host())
        filtering_note.select_font_forced(host->font_by_name("ia_dark_grey"));
    filtering_note.printf("filtered %gx at most here", static_cast<double>(most));
    filtering_note.layout();
    // Right of the cycle's arrow, on its row.
    qtwod::Rect arrow{};
    if (textures.right_arrow) {
        textures.right_arrow->bounds(&arrow);
    } else {
        textures.bounds(&arrow);
    }
    filtering_note.move_to(arrow.right + 20, textures.y() + 2);
    add(&filtering_note);
}

void GfxAudioScreen::device_update(std::int32_t d) {
    fill_resolutions(d);
    fill_textures(d);
    // Negative device numbers stand for software, where these three cycles cannot be changed.
    const bool hardware = d >= 0;
    for (OnOffCycle* c : {&shadows, &lighting, &self_shadows}) {
        c->enabled = hardware ? 1 : 0;
        c->invalidate();
    }
    if (engine == nullptr) return;
    const std::int32_t previous = engine->hw_card_dev();
    // The engine is switched to device d only while the settings below are read, then set back.
    // The choice is not made final until exchange(true), so leaving with the back button keeps the
    // old device.
    engine->set_hw_card_dev(d);
    lighting.show_value(engine->gfx_flags() & 1);
    special_effects.show_value(reversed_level(engine->effects_level()));
    self_shadows.show_value(engine->shadow_parts() != 0 ? 1 : 0);
    shadows.show_value(engine->shadow() != 0 ? 1 : 0);
    engine->set_hw_card_dev(previous);
}

void GfxAudioScreen::exchange(bool save) {
    if (engine == nullptr) return;
    if (!save) {
        for (TextCycle* c : std::initializer_list<TextCycle*>{&shadows, &self_shadows, &lighting, &object_detail,
                                                             &special_effects}) {
            c->fill_items();
        }
        sound_quality.table.clear();
        if (engine->capabilities(0x40000) != 0) sound_quality.table.emplace_back(56, 0);
        if (engine->capabilities(0x10000) != 0) sound_quality.table.emplace_back(64, 2);
        sound_quality.fill_items();
        device.clear();
        // With no capability in these bits the device list stays empty, and saving later treats
        // the device as unchanged.
        if (engine->capabilities(0xFF) != 0) {
            std::vector<std::string> names = gfx_device_names();
            if (names.empty()) {
                // No list of 3D devices: the one the renderer runs on is device 0.
                const char* own = engine->renderer_name(0, 0, 0);
                names.emplace_back(own != nullptr ? own : "");
                static bool told = false;
                if (!told) {
                    std::printf("kv3: graphics options: the renderer lists no 3D devices; offering its own, %s\n",
                                names.back().c_str());
                    told = true;
                }
            }
            for (std::size_t i = 0; i < names.size(); ++i) {
                // Names are cut to 63 characters, and the row's value is the device number that
                // set_hw_card_dev() receives.
                device.add(names[i].substr(0, 63).c_str(), static_cast<std::int32_t>(i));
            }
        }
        music.set_value(engine->cd_volume());
        effects.set_value(engine->sound_volume());
        show_resolution(engine->ingame_vmode());
        kept_device = engine->hw_card_dev();
        device.show_value(kept_device);
        sound_quality.show_value(engine->sound_lod());
        object_detail.show_value(reversed_level(engine->object_lod()));
        // Filled for the device, then the stored resolution within its range.
        const std::int32_t stored = engine->ingame_vmode();
        device_update(kept_device);
        std::int32_t lo = 0;
        std::int32_t hi = 0;
        (void)engine->vmode_range(kept_device, &lo, &hi);
        // Needed although device_update() has already selected a mode: on first opening the list
        // was still empty when the stored mode was shown, so the rebuild starts from 0 and lands
        // on the lowest mode. With 7 stored and a range of 3 to 10, this puts the selection back
        // on 7.
        show_resolution(std::clamp(stored, lo, hi));
        return;
    }
    const std::int32_t chosen = chosen_device();
    bool restart = false;
    if (chosen != kept_device) {
        // Only an answer of 1 accepts the new device. It is set before the flags below are worked
        // out, because they ask the engine which device is current.
        if (engine->message_box(1, kDeviceTitle, engine->text_of_id(kDeviceText)) == 1) {
            engine->set_hw_card_dev(chosen);
            restart = true;
        } else {
            engine->set_hw_card_dev(kept_device);
        }
    }
    // Differs from the old game: it switched to the exit state (and had the
    // game options written) before this screen's other options were written,
    // so a confirmed device change lost every other change made here; now
    // they are written first and the restart follows.
    music.apply();
    engine->set_texture_memory(textures.chosen());
    effects.apply();
    engine->set_sound_lod(sound_quality.chosen());
    engine->set_object_lod(reversed_level(object_detail.chosen()));
    engine->set_effects_level(reversed_level(special_effects.chosen()));
    engine->set_ingame_vmode(resolution.chosen());
    // Bit 0 is the lighting and is cleared before being set anew; the other flags are kept. Flags
    // of 5 become 4, and 5 again with lighting on.
    const std::int32_t flags = engine->gfx_flags() & ~1;
    const bool hardware = engine->hw_card_dev() >= 0 && engine->capabilities(0xFF) != 0;
    if (hardware) {
        engine->set_gfx_flags(flags | (lighting.chosen() & 1));
        engine->set_shadow_parts(self_shadows.chosen());
        engine->set_shadow(shadows.chosen());
    } else {
        // Without hardware, lighting and both shadow settings are stored as off, whatever the
        // disabled cycles show.
        engine->set_gfx_flags(flags);
        engine->set_shadow_parts(0);
        engine->set_shadow(0);
    }
    if (!restart) return;
    engine->switch_to_state(kExitStateNumber);
    // The switch of state bypasses the accept button of the game options screen, so its
    // exchange(true) is called from here. A slot holding 0 means there is no such state to call.
    if (const std::uint32_t game_options = engine->old_read32(kGameOptionsSlot); game_options != 0) {
        screen_call(engine->state_screen(game_options), kCallExchange, 1);
    }
}

// Assigning by name replaces a factory already registered under it. Each factory returns a new
// screen that nothing here keeps or deletes, so ownership goes to the caller. The screens hold a
// plain pointer to the engine, which must outlive them.
void register_options_screens(GameEngine& engine) {
    engine.screen_factories["make_gfx_audio_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                          std::uint32_t address,
                                                          qgame::UnportedArgs) -> qtwod::Dialog* {
        return new GfxAudioScreen(&e, static_cast<std::int32_t>(address), owner);
    };
    engine.screen_factories["make_game_options_screen"] = [](GameEngine& e, const MenuRoutineRow&,
                                                             std::uint32_t owner, std::uint32_t address,
                                                             qgame::UnportedArgs) -> qtwod::Dialog* {
        return new GameOptionsScreen(&e, static_cast<std::int32_t>(address), owner);
    };
    engine.screen_factories["make_upgrades_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                         std::uint32_t address,
                                                         qgame::UnportedArgs) -> qtwod::Dialog* {
        return new UpgradesScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
