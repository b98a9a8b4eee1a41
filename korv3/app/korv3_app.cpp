#include "korv3/app/korv3_app.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "draxel/qgame/hook_form.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/wide_menus.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/mechconfig/display_names.h"

namespace korv3 {

AppShared app_shared;

namespace {

// Old globals the start and the teardown read and write.
constexpr std::uint32_t kHardwareFlag = 0x72F348;
constexpr std::uint32_t kTeardownGuard = 0x608D5C;
// The value written at the instance value plus 192.
constexpr std::uint32_t kInstanceRecord = 0x608C88;
constexpr std::uint32_t kInstanceRecordOffset = 192;

// Texts of the game text table.
constexpr std::int32_t kTextTitle = 7;
constexpr std::int32_t kTextNoDetail = 333;
constexpr std::int32_t kTextErrorTitle = 491;
constexpr std::int32_t kTextNoVideo = 492;
constexpr std::int32_t kTextNoSoftware = 3905;
constexpr std::int32_t kTextLowMemory = 4031;

// Message box kinds.
constexpr std::int32_t kBoxStop = 16;
constexpr std::int32_t kBoxWarning = 48;

// The settings' publisher key: a fixed text of this system's own.
constexpr const char* kPublisherKey = "kv3";
// The player's default mech: a chassis of ten characters.
constexpr const char* kDefaultMech = "Ironwarden";
constexpr std::uint32_t kAllStartFlags = 0x7f;

// Callback markers handed to the sound module, the old routines' addresses.
constexpr std::uint32_t kCueCallback = 0x4E6B00;
constexpr std::uint32_t kCueRelease = 0x4E6BE0;

constexpr std::int32_t kTitleBufferSize = 256;

// Test hook: KV3_FAIL_MODULE=<name> forces one step of the start to fail, so
// that the failure paths can be driven from outside without a broken system.
// The names are the module lines' names ("qEffInit" ... "qWepInit": that
// module's line says "FAILED" and the start goes on), "detail" (the detail
// settings cannot be read), "video" (the video cannot be opened) and "HSE"
// (the surfaces cannot be set up); the last three end the start.
constexpr const char* kFailModuleVariable = "KV3_FAIL_MODULE";

}  // namespace

Korv3App::Korv3App(GameEngine& engine) : qgame::App(&engine), engine_(engine) {
    // One application per run: nothing of an earlier one carries over.
    app_shared = AppShared{};
    engine_.slot_113();
    // The game text table is read from the old game's message library.
    engine_.open_message_table("korv3Msg.dll");
    engine_.slot_115();
    app_shared.interpreter = engine_.new_interpreter();
    input_mode_ = kInputMode;
    engine_.joystick_set_aside = &joystick_set_aside_;
    // The fixed states made afresh for this run: the intro first, the main shell after it.
    GameStates::virirod();
    GameStates& states = GameStates::instance();
    set_first_state(&states.intro);
    after_intro_ = &states.main;
    register_menu_routines(engine_);
    install_wide_menus(engine_);
    engine_.fixed_state_by_id = [this](std::int32_t id) { return state_by_id(id); };
    engine_.push_fade = [](std::int32_t pop_value, std::int32_t direction, std::int32_t picture_kind,
                           float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        (void)korv3::push_fade(nullptr, pop_value, direction, picture_kind, duration, red, green, blue);
    };
    engine_.app_movies = [this] { return movies_; };
    engine_.app_links.game_states_byte = [] { return GameStates::instance().old_byte; };
    engine_.app_links.app_value = [this] { return old_value; };
    engine_.app_links.app_flag = [this] { return old_flag; };
    engine_.app_links.set_pending_training = [this](bool on) { set_pending_training(on); };
    engine_.app_links.menu_state_numbered = [](std::int32_t number) -> qgame::State* {
        GameStates& record = GameStates::instance();
        return number == record.menu_state_number ? record.menu_state : nullptr;
    };
    engine_.lab_state_for = [](std::uint32_t pilot, Store* store, bool stock_only) -> qgame::State* {
        LabState& lab = GameStates::instance().lab;
        lab.pilot = pilot;
        lab.store = store;
        lab.stock_only = stock_only;
        return &lab;
    };
    // The lab lists name configuration items by their handles.
    engine_.lab_items = [this](std::uint32_t id) { return engine_.item_by_id(id).item; };
    // ... and show them by their names (the game texts of their numbers, or a
    // mod's titles); a list line adds the count itself.
    engine_.lab_item_texts = [this](const ConfigItem& item, bool label) {
        const TextSource texts = [this](std::int32_t id) { return engine_.text_of_id(id); };
        return label ? config_item_text(item, texts, true) : config_item_name(item, texts);
    };
}

Korv3App::~Korv3App() {
    if (engine_.joystick_set_aside == &joystick_set_aside_) engine_.joystick_set_aside = nullptr;
    // The screens of a run that ended with them open, and the message panel
    // the modules' start made: their pictures go back to the 2D host, which
    // outlives the application.
    engine_.release_menus();
    engine_.free_message_panel(0, 0, 0);
    engine_.menu_routines.clear();
    engine_.screen_factories.clear();
    engine_.state_factories.clear();
    engine_.fixed_shell_state = nullptr;
    engine_.fade_to_fixed_state = nullptr;
    engine_.fixed_state_by_id = nullptr;
    engine_.push_fade = nullptr;
    engine_.widen_hook = nullptr;
    engine_.app_movies = nullptr;
    engine_.app_links = {};
    engine_.lab_state_for = nullptr;
    engine_.lab_items = nullptr;
    engine_.lab_item_texts = nullptr;
    engine_.quit_box_factory = nullptr;
}

bool Korv3App::forced_failure(const char* name) const {
    return !fail_module_.empty() && fail_module_ == name;
}

bool Korv3App::set_defaults() {
    const char* forced = std::getenv(kFailModuleVariable);
    fail_module_ = forced ? forced : "";

    slot89_answer_ = engine_.slot_89();
    if (slot89_answer_ == 0 && (engine_.slot_90() == 0 || engine_.slot_97() == 0)) return false;
    app_shared.modules_started = 1;

    engine_.settings_start(kPublisherKey, engine_.text_of_id(kTextTitle), engine_.version_text());
    engine_.new_command_map(167, "DefaultCmdMap");
    engine_.slot_135();
    // The reader's old data folder ("..\data\common\qrdr"): the reader goes to archive mode.
    engine_.archives_reset();

    bool detail = !forced_failure("detail") && engine_.read_detail_settings("detail.qrd", nullptr);
    if (!detail) {
        engine_.archive_open("qbd\\reader.qbd", true);
        detail = !forced_failure("detail") && engine_.read_detail_settings("detail.qrd", nullptr);
    }
    if (!detail) {
        engine_.slot_100();
        engine_.show_alert(static_cast<std::int32_t>(app_shared.box_owner), engine_.text_of_id(kTextNoDetail),
                           engine_.text_of_id(kTextTitle), kBoxStop);
        // Differs from the old game: a start that cannot go on ends with a failure, not 0.
        engine_.exit_process(1);
        return false;
    }

    default_mech_ = kDefaultMech;
    start_flags_ = kAllStartFlags;
    movies_ = true;
    display_chosen_ = true;
    // The game option record's core flag and factors join with the options record.

    engine_.save_registry_start();
    engine_.slot_139(1);
    engine_.set_anim_save_mode(0);
    engine_.set_anim_save_value(0);
    engine_.slot_142(false);
    engine_.set_decals_switch(0);
    engine_.slot_144(0);

    instance_ = open_window();
    engine_.old_write32(instance_ + kInstanceRecordOffset, kInstanceRecord);

    if (engine_.slot_116() == 0 && engine_.capabilities(255) != 0) {
        if (engine_.hw_card_flag() == 0 || engine_.hw_card_dev() < 0) engine_.set_hw_card_dev(kAnyDevice);
    }
    choose_display(engine_.hw_card_flag() != 0, false);

    if (!start(window())) return false;

    engine_.show_window(static_cast<std::int32_t>(window()), 0, 0);
    engine_.apply_game_options();
    return true;
}

std::uint32_t Korv3App::open_window() {
    const auto instance = static_cast<std::uint32_t>(engine_.slot_121());
    read_old_switches(engine_.command_line());
    engine_.swap_input_value(input_mode_);
    engine_.open_window();
    const std::uint32_t handle = engine_.window_number_again();
    engine_.slot_109();
    app_shared.box_owner = handle;
    // The engine's error report ("korv3.err") goes to the log.
    engine_.report_to_log();

    char title[kTitleBufferSize] = {};
    const qgame::UnportedArg parts[] = {qgame::arg(engine_.text_of_id(kTextTitle)),
                                        qgame::arg(engine_.patch_version_text())};
    engine_.format_text("%s %s", qgame::UnportedArgs{parts, parts + 2}, title, kTitleBufferSize);
    title[kTitleBufferSize - 1] = '\0';
    engine_.set_window_title(title);
    return instance;
}

void Korv3App::read_old_switches(const char* command_line) {
    if (command_line == nullptr) return;
    const char* p = command_line;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        const char* word = p;
        while (*p != '\0' && *p != ' ') ++p;
        const std::string_view w(word, static_cast<std::size_t>(p - word));
        if (w.empty()) continue;
        if (w.starts_with("-nofmv")) {
            movies_ = false;
        } else if (w.starts_with("-seasick")) {
            engine_.set_fast_menu(true);
        } else if (w.starts_with("-cd")) {
            // The digits that follow, 0 when none.
            // Differs from the old game: an over-long number stops growing instead of overflowing.
            std::int32_t n = 0;
            for (std::size_t i = 3; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) {
                if (n > (INT32_MAX - 9) / 10) break;
                n = n * 10 + (w[i] - '0');
            }
            cd_switch_ = n;
        }
    }
}

void Korv3App::choose_display(bool hardware_wanted, bool forced) {
    const std::int32_t software_only = engine_.slot_116();
    if ((software_only != 0 && !hardware_wanted) || engine_.capabilities(255) == 0) {
        engine_.set_hw_card_flag(0);
        return;
    }
    std::int32_t device = 0;
    if (forced) {
        device = engine_.slot_132();
    } else {
        device = engine_.hw_card_dev();
        if (device == kAnyDevice) device = engine_.slot_132();
    }
    if (software_only == 0 && (device < 1 || device == kAnyDevice)) device = 0;
    engine_.set_hw_card_flag(1);
    engine_.set_hw_card_dev(device);

    if (engine_.vmode() <= 4) engine_.set_vmode(5);
    // The menus' display mode is not known until the menus compute it (-1): the
    // current resolution stays then, as it does for mode 5.
    const std::int32_t menu_mode = engine_.menu_display_mode;
    if (menu_mode == 5 || menu_mode < 0) {
        engine_.set_vmode(engine_.vmode());
    } else {
        engine_.set_vmode(menu_mode);
    }
    display_chosen_ = true;
}

bool Korv3App::start_modules(qgame::WindowHandle window) {
    engine_.slot_108();
    engine_.mount_archive("qbd");

    struct Module {
        const char* name;
        const char* line;
        std::int32_t passed_answer;
    };
    static constexpr Module kModules[] = {
        {"qEffInit", "qEffInit:  %s\n", 0}, {"gClsInit", "gClsInit:  %s\n", 0},
        {"gModInit", "gModInit:  %s\n", 0}, {"qRndrInit", "qRndrInit: %s\n", 0},
        {"qSndInit", "qSndInit:  %s\n", 1}, {"qUtlInit", "qUtlInit:  %s\n", 0},
        {"qWepInit", "qWepInit:  %s\n", 0},
    };
    for (std::size_t i = 0; i < std::size(kModules); ++i) {
        std::int32_t answer = 0;
        switch (i) {
            case 0:
                answer = engine_.reset_effect_lists();
                break;
            case 1:
                answer = engine_.slot_147();
                break;
            case 2:
                answer = engine_.slot_148();
                break;
            case 3:
                answer = engine_.slot_149();
                break;
            case 4:
                answer = engine_.sound_start(static_cast<std::int32_t>(window), 0, 0);
                break;
            case 5:
                answer = engine_.slot_151();
                break;
            default:
                answer = engine_.slot_152();
                break;
        }
        const bool passed = answer == kModules[i].passed_answer && !forced_failure(kModules[i].name);
        // A failed module is only reported: the start goes on.
        engine_.print(kModules[i].line, passed ? "PASSED" : "FAILED");
    }

    engine_.slot_153(1);
    engine_.set_sound_value(1);

    if (!start_video(window)) {
        engine_.show_alert(static_cast<std::int32_t>(app_shared.box_owner), engine_.text_of_id(kTextNoVideo),
                           engine_.text_of_id(kTextErrorTitle), kBoxStop);
        return false;
    }

    const char* flags_name = engine_.old_read32(kHardwareFlag) == 1 ? "GfxFlags_HW" : "GfxFlags_SW";
    engine_.slot_155(flags_name, engine_.gfx_flags());
    engine_.slot_156(flags_name, engine_.gfx_flags());

    engine_.begin_3d_frame();
    // "fonts.qrd" joins the texture archives.
    engine_.add_image_archive(0, true);
    engine_.menu_sounds_start(window, "sounds.qrd", kCueCallback, 0);
    engine_.input_start(static_cast<std::int32_t>(window), 0, 0);

    if (engine_.joystick_in_use()) {
        engine_.renew_force_feedback();
    } else {
        // The joystick's bindings are set aside for a joystick plugged in later, and the
        // joystick option goes off (the keyboard's bindings then, while they are the defaults).
        JoystickSetAside& aside = joystick_set_aside_;
        aside.pending = switches().fixes;
        aside.joystick_option = use_joystick();
        ControlRecord* bindings = player_control_record();
        aside.has_bindings = bindings != nullptr;
        if (bindings != nullptr) {
            aside.saved = *bindings;
            if (bindings->changed_flag != 0) bindings->change_flag = 1;
        }
        engine_.set_use_joystick(false);
        if (bindings != nullptr) aside.after_start = *bindings;
    }

    engine_.make_message_panel(engine_.slot_28(), engine_.slot_29());
    engine_.read_mission_maps("maps.qrd");
    engine_.reset_game_clock(0, 0, 0);
    engine_.slot_169();

    if (engine_.old_read32(kHardwareFlag) != 1) return true;
    if (engine_.hw_card_flag() == 0 || engine_.slot_173() != 0) return true;
    std::int32_t memory = 0;
    engine_.texture_memory_size(0, &memory);
    const std::int64_t units = static_cast<std::int64_t>(static_cast<std::uint32_t>(memory)) / 0x100000 - 1;
    if (units > 2) return true;
    if (engine_.capabilities(1) != 0) return true;
    engine_.message_box_number(0, kTextErrorTitle, kTextLowMemory, 2);
    return false;
}

bool Korv3App::start_video(qgame::WindowHandle window) {
    const bool hardware = engine_.hw_card_flag() != 0;
    if (hardware) {
        engine_.set_window_value(engine_.hw_card_dev());
        engine_.set_effects_detail(2);
    } else if (engine_.capabilities(0xFF00) == 0) {
        engine_.show_alert(static_cast<std::int32_t>(engine_.window_number()),
                           engine_.text_of_id(kTextNoSoftware), engine_.text_of_id(kTextErrorTitle),
                           kBoxWarning);
        return false;
    }

    // The video is opened with the window, the hardware switch, the display-chosen flag and the
    // resolution index; the facade's open gives no answer, so only the test hook fails it.
    (void)window;
    engine_.set_render_mode(hardware ? 1 : 0, engine_.vmode());
    if (forced_failure("video")) {
        engine_.print("Error opening video... ABORTING RUN\n", nullptr);
        engine_.slot_112();
        return false;
    }

    if ((engine_.old_read32(kHardwareFlag) != 0 || engine_.slot_172(engine_.window_record_height()) == 0) &&
        !forced_failure("HSE")) {
        const std::int32_t primary = engine_.surface_primary();
        const std::int32_t back = engine_.surface_back();
        const std::int32_t canvas = engine_.surface_canvas();
        const std::int32_t work = engine_.surface_work();
        engine_.slot_233(work, canvas, back, primary);
        engine_.slot_235(engine_.slot_207());
        engine_.reset_spans();
        engine_.clear_canvas();
        engine_.present_frame(0, 0, 1);
        return true;
    }
    engine_.print("Error opening HSE... ABORTING RUN\n", nullptr);
    engine_.slot_112();
    return false;
}

void Korv3App::stop_modules() {
    if (engine_.old_read32(kOldMissionStartWord) != 0) {
        engine_.old_write32(kOldMissionStartWord, 0);
        // Dropping the current game and closing the pilot file join with the missions.
    }
    engine_.free_mech_library();
    engine_.release_mech_library();
    engine_.free_mission_maps();
    if (engine_.old_read32(kOldForceObject) != 0) engine_.force_stop();

    if (engine_.old_read32(kTeardownGuard) == 0) {
        engine_.free_message_panel(0, 0, 0);
        if (engine_.old_read32(kTeardownGuard) == 0) engine_.slot_180();
    }
    engine_.net_pump();
    engine_.release_decals();
    if (engine_.old_read32(kTeardownGuard) == 0) {
        engine_.slot_183();
        engine_.slot_184();
        engine_.unload_effects();
        engine_.free_node_pool();
        engine_.slot_187();
    }
    engine_.sound_shutdown(kCueRelease);
    engine_.slot_189();
    engine_.sound_stop();
    if (engine_.old_read32(kTeardownGuard) == 0) engine_.slot_191();
    engine_.input_stop(0);
    if (engine_.old_read32(kTeardownGuard) == 0) engine_.archives_close_all();
    engine_.clear_window_mode();
    engine_.slot_195();
}

int Korv3App::shutdown() {
    if (app_shared.modules_started == 0) return 0;
    engine_.slot_98();
    engine_.slot_120();
    shutdown_handle_ = 0;
    if (app_shared.interpreter != 0) {
        engine_.delete_interpreter(app_shared.interpreter);
        app_shared.interpreter = 0;
    }
    engine_.music_stop();
    engine_.slot_195();
    engine_.sound_stop();
    engine_.net_pump();
    engine_.input_stop(0);
    engine_.slot_196();
    engine_.slot_197();
    return 0;
}

void Korv3App::finish() {
    if (app_shared.interpreter != 0) {
        engine_.delete_interpreter(app_shared.interpreter);
        app_shared.interpreter = 0;
    }
    engine_.slot_198();
    engine_.controls_reset();
    engine_.slot_191();
    engine_.archives_close_all();
    engine_.slot_196();
    engine_.save_settings();
    engine_.settings_stop();
}

qgame::WindowHandle Korv3App::window() {
    return engine_.window_number_again();
}

qgame::State* Korv3App::state_by_id(std::int32_t id) const {
    if (id == 12) return after_intro_;
    if (id < 0 || id > 10) return nullptr;
    GameStates& s = GameStates::instance();
    qgame::State* const by_number[] = {&s.attract,  &s.intro,   &s.main, &s.pause, &s.exit, &s.core,
                                       &s.load,     &s.pre_lab, &s.salvage, &s.win, &s.key_list};
    return by_number[id];
}

}  // namespace korv3
