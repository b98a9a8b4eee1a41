// The facade's menu routines and registries: old menu routines make screens
// and states through the shell's makers; old virtual calls reach them by old
// address.

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

namespace {

// The table is made by including the .def file with the macro defined to yield one initializer per
// row. The kind is written there as a bare enumerator name, since the macro puts MenuRoutineKind::
// in front of it.
constexpr MenuRoutineRow kRows[] = {
#define KV3_MENU_ROUTINE(routine, kind, factory, name, size, variant) \
    {routine, MenuRoutineKind::kind, factory, name, size, variant},
#include "korv3/engine/flow/menu_routines.def"
#undef KV3_MENU_ROUTINE
};

// Puts the current routine and the dialog origin back however the call ends.
class RoutineScope {
public:
    // Each scope saves the value it found, so when making one screen runs another routine, the
    // inner scope gives the outer routine and origin back as it ends.
    RoutineScope(std::uint32_t& current, std::uint32_t routine)
        : current_(current), saved_(current), origin_(qtwod::dialog_origin()) {
        current_ = routine;
        qtwod::set_dialog_origin(qtwod::Point{0, 0});
    }
    ~RoutineScope() {
        current_ = saved_;
        qtwod::set_dialog_origin(origin_);
    }
    // A copy would restore the saved values a second time, possibly after a newer scope had set
    // its own.
    RoutineScope(const RoutineScope&) = delete;
    RoutineScope& operator=(const RoutineScope&) = delete;

private:
    std::uint32_t& current_;
    std::uint32_t saved_;
    qtwod::Point origin_;
};

// An empty argument list reads as 0, so callers need not check the count first.
std::uint32_t first_value(qgame::UnportedArgs args) {
    return args.empty() ? 0u : args[0].value;
}

// The old calls pass floats as raw bits in a 32-bit argument: 0x3f800000 means 1.0 second. A plain
// numeric cast would give 1065353216.0 instead, so the bytes are copied.
float seconds_of(std::uint32_t bits) {
    float seconds = 0.0f;
    static_assert(sizeof seconds == sizeof bits);
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

}  // namespace

// This is a linear search in which the first matching row wins. The pointer leads into the static
// table and stays valid for the whole run; an unknown routine gives null.
const MenuRoutineRow* menu_routine_row(std::uint32_t routine) {
    for (const MenuRoutineRow& row : kRows) {
        if (row.routine == routine) return &row;
    }
    return nullptr;
}

const MenuRoutineRow* menu_routine_rows() {
    return kRows;
}

std::size_t menu_routine_count() {
    return std::size(kRows);
}

std::uint32_t GameEngine::run_menu_routine(std::uint32_t key, qgame::UnportedArgs args) {
    const auto own = menu_routines.find(key);
    // A routine registered at run time takes precedence over the table. It is called without a
    // RoutineScope and has to supply its own result; an empty function falls through to the table.
    if (own != menu_routines.end() && own->second) return own->second(args);
    const MenuRoutineRow* row = menu_routine_row(key);
    const ScreenFactory* screen_maker = nullptr;
    const StateFactory* state_maker = nullptr;
    // Screens and states have separate factory maps. Every kind other than kScreen is looked up
    // among the states, so at most one of the two makers is set.
    if (row != nullptr && row->kind == MenuRoutineKind::kScreen) {
        const auto found = screen_factories.find(row->factory);
        if (found != screen_factories.end() && found->second) screen_maker = &found->second;
    } else if (row != nullptr) {
        const auto found = state_factories.find(row->factory);
        if (found != state_factories.end() && found->second) state_maker = &found->second;
    }
    // An unknown routine and a known one without a factory end alike, reported under a label such
    // as "0x00486f40". Past this point row can't be null, because a maker is found only through a
    // row.
    if (screen_maker == nullptr && state_maker == nullptr) {
        char label[32];
        std::snprintf(label, sizeof label, "0x%08x", key);
        return static_cast<std::uint32_t>(unported(label, args));
    }
    // The scope must be open before the maker runs and stay open through widen_screen(), which
    // passes current_routine_ to its hook.
    RoutineScope scope(current_routine_, key);
    // The address is reserved before the object exists because the maker receives it as an
    // argument.
    const std::uint32_t address = old_address_alloc(row->old_size);
    if (state_maker != nullptr) {
        qgame::State* state = (*state_maker)(*this, *row, address, args);
        if (state == nullptr) return 0;
        menu_states_[address] = state;
        return address;
    }
    qtwod::Dialog* screen = (*screen_maker)(*this, *row, first_value(args), address, args);
    if (screen == nullptr) return 0;
    // The 0 marks a screen made here, which release_menus() must delete. The routine is kept so
    // that reset_credits() can recognise the credits screen later.
    menu_screens_[address] = MenuObjectEntry{screen, row->old_size, 0, key};
    if (key != kPauseScreenRoutine) widen_screen(screen);
    // The main menu's address is also stored in an old word, from which open_main_menu() finds it
    // again. Deleting that screen clears the word.
    if (key == kMainMenuRoutine) old_write32(kMainMenuPointer, address);
    return address;
}

std::uint32_t GameEngine::register_screen(qtwod::Dialog* dialog, std::uint32_t old_size) {
    const std::uint32_t address = old_address_alloc(old_size);
    // The 1 marks a screen made elsewhere: release_menus() forgets it but does not delete it. It
    // has no menu routine of its own, hence the 0.
    menu_screens_[address] = MenuObjectEntry{dialog, old_size, 1, 0};
    // The pilot screen and the controls screen's two popups are widened as
    // the routines that stand for them would be.
    static constexpr struct {
        std::uint32_t size;
        std::uint32_t routine;
    } kWidened[] = {{78212, 0x486f40}, {74132, 0x42e890}, {72916, 0x42da80}};
    // The old size is what identifies the screen here: one of 78212 bytes is widened as routine
    // 0x486f40 would be, and a size not in the table is left alone. The scope is needed because
    // widen_screen() reads the current routine.
    for (const auto& w : kWidened) {
        if (w.size != old_size) continue;
        RoutineScope scope(current_routine_, w.routine);
        widen_screen(dialog);
    }
    return address;
}

void GameEngine::widen_screen(qtwod::Dialog* screen) {
    if (widen_hook && screen != nullptr) widen_hook(screen, current_routine_);
}

const GameEngine::MenuObjectEntry* GameEngine::menu_entry(std::uint32_t address) const {
    // The search finds the first screen that starts above the address and steps back to the one
    // starting at or below it. For a screen at 0x1000 with size 0x200, 0x11ff belongs to it and
    // 0x1200 does not.
    auto it = menu_screens_.upper_bound(address);
    if (it == menu_screens_.begin()) return nullptr;
    --it;
    return address - it->first < it->second.old_size ? &it->second : nullptr;
}

// This accepts any address within a screen's old extent, while menu_screen() below accepts only
// its start.
qtwod::Dialog* GameEngine::menu_screen_at(std::uint32_t address) const {
    const MenuObjectEntry* e = menu_entry(address);
    return e != nullptr ? e->screen : nullptr;
}

qtwod::Dialog* GameEngine::menu_screen(std::uint32_t address) const {
    const auto it = menu_screens_.find(address);
    return it != menu_screens_.end() ? it->second.screen : nullptr;
}

qgame::State* GameEngine::menu_state(std::uint32_t address) const {
    const auto it = menu_states_.find(address);
    return it != menu_states_.end() ? it->second : nullptr;
}

MenuStateCalls* GameEngine::controls_popup_state(std::uint32_t address) {
    // This is the same range search as menu_entry(), but it keeps the iterator, since the offset
    // from the screen's start tells the screen which popup state is meant.
    const auto it = [&] {
        auto found = menu_screens_.upper_bound(address);
        return found == menu_screens_.begin() ? menu_screens_.end() : std::prev(found);
    }();
    if (it == menu_screens_.end() || address - it->first >= it->second.old_size) return nullptr;
    auto* calls = dynamic_cast<MenuScreenCalls*>(it->second.screen);
    return calls != nullptr ? calls->popup_state(address - it->first) : nullptr;
}

// A fixed shell state, a registered state or a controls popup state.
MenuStateCalls* GameEngine::menu_state_calls(std::uint32_t address) {
    if (fixed_shell_state) {
        if (MenuStateCalls* fixed = fixed_shell_state(address)) return fixed;
    }
    // A registered state settles the matter: if it lacks the MenuStateCalls interface the answer
    // is null, and the popups are not tried.
    if (qgame::State* s = menu_state(address)) return dynamic_cast<MenuStateCalls*>(s);
    return controls_popup_state(address);
}

std::uint32_t GameEngine::open_quit_box(const char* dialog_file, const char* section) {
    constexpr std::uint32_t kQuitBoxSize = 75400;
    const std::uint32_t address = old_address_alloc(kQuitBoxSize);
    // The former box goes before the new one is made, so at most one quit box exists at a time.
    drop_quit_box();
    if (quit_box_factory) quit_box_ = quit_box_factory(*this, dialog_file, section);
    // When no box was made the remembered address is 0, and later calls on the returned address
    // are not taken for quit box calls.
    quit_box_address_ = quit_box_ != nullptr ? address : 0;
    return address;
}

void GameEngine::toggle_quit_box(std::uint32_t address) {
    // Requests for a box that has since been replaced or dropped are ignored.
    if (quit_box_ == nullptr || address != quit_box_address_) return;
    if (auto* calls = dynamic_cast<QuitBoxCalls*>(quit_box_)) calls->toggle();
}

void GameEngine::drop_quit_box() {
    qtwod::Dialog* box = quit_box_;
    // The members are cleared before the delete, so code reached from the box's destructor already
    // finds no box.
    quit_box_ = nullptr;
    quit_box_address_ = 0;
    delete box;
}

bool GameEngine::call_menu_object(std::uint32_t address, std::uint32_t offset, qgame::UnportedArgs args,
                                  std::uint32_t& out) {
    const std::uint32_t value = first_value(args);
    // The box answers only these three calls; any other offset on its address goes on to the
    // lookups below.
    if (quit_box_ != nullptr && address == quit_box_address_ &&
        (offset == kCallUpdate || offset == kCallSetActive || offset == kCallDelete)) {
        out = 0;
        if (offset == kCallDelete) {
            drop_quit_box();
        } else if (offset == kCallSetActive) {
            quit_box_->set_active(static_cast<std::int32_t>(value));
        } else {
            if (auto* calls = dynamic_cast<QuitBoxCalls*>(quit_box_)) calls->handle_keys();
            // The box may have gone while it answered its keys.
            if (quit_box_ != nullptr) quit_box_->update(seconds_of(value));
        }
        return true;
    }
    MenuStateCalls* fixed = fixed_shell_state ? fixed_shell_state(address) : nullptr;
    if (fixed != nullptr) {
        // Fixed shell states answer only the back call. Returning false leaves any other offset to
        // the next handler in old_virtual_call().
        if (offset != kCallBack) return false;
        fixed->back();
        out = 0;
        return true;
    }
    qgame::State* registered = menu_state(address);
    MenuStateCalls* state =
        registered != nullptr ? dynamic_cast<MenuStateCalls*>(registered) : controls_popup_state(address);
    if (registered != nullptr || state != nullptr) {
        out = 0;
        if (offset == kCallBack) {
            if (state != nullptr) state->back();
        } else if (offset == 0) {
            // Popup states belong to their screen and are never in the registry.
            if (registered != nullptr) {
                // Offset 0 deletes the state. It leaves the registry first, so nothing can look it
                // up while its destructor runs.
                menu_states_.erase(address);
                delete registered;
            }
        } else {
            // An unknown offset is reported yet counts as handled, which keeps the later handlers
            // from trying an address that is known to be a menu state.
            char label[48];
            std::snprintf(label, sizeof label, "menu state vt+0x%x", offset);
            unported(label, args);
        }
        return true;
    }
    auto it = menu_screens_.upper_bound(address);
    if (it == menu_screens_.begin()) return false;
    --it;
    if (address - it->first >= it->second.old_size) return false;
    out = 0;
    qtwod::Dialog* screen = it->second.screen;
    auto* calls = dynamic_cast<MenuScreenCalls*>(screen);
    char label[64];
    if (address != it->first) {
        const std::uint32_t inner = address - it->first;
        // The main menu's seven buttons lie 680 bytes apart from offset 70124. An inner offset of
        // 71484 is 1360 past the first, so it presses button 2; offsets between two button starts
        // are reported instead. The lower bound is tested first because the unsigned subtraction
        // would otherwise wrap.
        if (calls != nullptr && calls->is_main_menu() && offset == kCallPress && inner >= 70124 &&
            (inner - 70124) % 680 == 0 && (inner - 70124) / 680 < 7) {
            calls->press_button(static_cast<std::int32_t>((inner - 70124) / 680));
            return true;
        }
        std::snprintf(label, sizeof label, "menu screen +0x%x vt+0x%x", inner, offset);
        unported(label, args);
        return true;
    }
    switch (offset) {
        case kCallUpdate:
            // Screens with the MenuScreenCalls interface get their own update; plain dialogs get
            // the ordinary one.
            if (calls != nullptr) {
                calls->update_screen(seconds_of(value));
            } else {
                screen->update(seconds_of(value));
            }
            break;
        case kCallSetActive:
            screen->set_active(static_cast<std::int32_t>(value));
            break;
        case kCallDelete:
            // The main menu's word is cleared and the entry erased before the delete, so neither
            // leads to a screen that is going away. The question must be asked first, while the
            // object still exists.
            if (calls != nullptr && calls->is_main_menu()) old_write32(kMainMenuPointer, 0);
            menu_screens_.erase(it);
            delete screen;
            break;
        case kCallExchange:
            if (calls != nullptr) calls->exchange(value != 0);
            break;
        case kCallSetDone:
            // A screen without the interface leaves out at the 0 set above.
            if (calls != nullptr) out = calls->set_done(static_cast<std::uint8_t>(value));
            break;
        case kCallDone:
            if (calls != nullptr) out = calls->done();
            break;
        default:
            std::snprintf(label, sizeof label, "menu screen +0x%x vt+0x%x", 0u, offset);
            unported(label, args);
            break;
    }
    return true;
}

std::uint32_t GameEngine::old_virtual_call(std::uint32_t handle, std::uint32_t offset,
                                           qgame::UnportedArgs args) {
    // The handlers are tried in order and the first to claim the call ends the search. Offset 80
    // is offered to the emulated objects ahead of the menus, other offsets after them, and what
    // nobody claims goes to the base engine.
    std::uint32_t out = 0;
    if (call_console(handle, offset)) return 0;
    if (offset == 80 && call_emulated_object(handle, offset, out)) return out;
    if (call_menu_object(handle, offset, args, out)) return out;
    if (call_emulated_object(handle, offset, out)) return out;
    if (call_camera_entity(handle, offset)) return 0;
    return Engine::old_virtual_call(handle, offset, args);
}

void GameEngine::release_menus() {
    drop_quit_box();
    // The first entry is taken afresh each round instead of iterating, so a destructor that
    // removes other states can't spoil an iterator.
    while (!menu_states_.empty()) {
        qgame::State* state = menu_states_.begin()->second;
        menu_states_.erase(menu_states_.begin());
        // States are deleted before the screens. Each is told to forget its screens first, as
        // those are deleted separately below.
        if (auto* calls = dynamic_cast<MenuStateCalls*>(state)) calls->forget_screens();
        delete state;
    }
    // The screens to delete are copied out and the registry is cleared before the first delete, so
    // no destructor can find a half-released entry. Screens made outside are dropped from the
    // registry only.
    std::vector<std::pair<std::uint32_t, qtwod::Dialog*>> owned;
    for (const auto& [address, entry] : menu_screens_) {
        if (entry.made_outside == 0) owned.emplace_back(address, entry.screen);
    }
    menu_screens_.clear();
    for (const auto& [address, screen] : owned) {
        auto* calls = dynamic_cast<MenuScreenCalls*>(screen);
        if (calls != nullptr && calls->is_main_menu()) old_write32(kMainMenuPointer, 0);
        delete screen;
    }
}

// ---- The menu operations by old address.

namespace {

void report_address(GameEngine& e, const char* routine, std::uint32_t address) {
    // The argument range points into this local array, so it is valid only for the length of the
    // call.
    const qgame::UnportedArg parts[] = {qgame::arg(address)};
    e.unported(routine, qgame::UnportedArgs{parts, parts + 1});
}

}  // namespace

void GameEngine::close_screen_file(std::uint32_t address) {
    if (qtwod::Dialog* d = menu_screen(address)) {
        d->close_file();
    } else {
        report_address(*this, "0x0059fa10", address);
    }
}

void GameEngine::invalidate_screen(std::uint32_t address) {
    if (qtwod::Dialog* d = menu_screen(address)) {
        d->invalidate_all();
    } else {
        report_address(*this, "0x0059fa60", address);
    }
}

void GameEngine::draw_screen_background(std::uint32_t address) {
    if (qtwod::Dialog* d = menu_screen(address)) {
        // A screen without a background is simply not drawn; only an address that names no screen
        // is reported.
        if (d->background != nullptr) qtwod::current_host()->draw_picture(d->background, 0, 0, 0, nullptr);
    } else {
        report_address(*this, "0x0059fa40", address);
    }
}

void GameEngine::close_state_screen(std::uint32_t address) {
    if (MenuStateCalls* s = menu_state_calls(address)) {
        s->release_screen();
        // The check for stale handles comes after the release, so it sees what the closed screen
        // left behind.
        report_stale_handles("a screen's close");
    } else {
        report_address(*this, "0x0048ee00", address);
    }
}

void GameEngine::push_menu_state(std::uint32_t address, std::int32_t value) {
    qgame::State* state = menu_state(address);
    // Popup states are not in the registry, so they are found through their screen and cast across
    // from the calls interface to the state that the application pushes.
    if (state == nullptr) state = dynamic_cast<qgame::State*>(controls_popup_state(address));
    qgame::App* app = qgame::App::instance();
    if (state == nullptr || app == nullptr) {
        char label[48];
        std::snprintf(label, sizeof label, "0x00590400 (menu state %#x)", address);
        const qgame::UnportedArg parts[] = {qgame::arg(address),
                                            qgame::arg(static_cast<std::uint32_t>(value))};
        unported(label, qgame::UnportedArgs{parts, parts + 2});
        return;
    }
    app->push_state(state, value);
}

std::uint32_t GameEngine::state_screen(std::uint32_t address) {
    if (MenuStateCalls* s = menu_state_calls(address)) return s->menu_screen_address();
    // An address that no menu state answers for is read as an old object, whose word at offset 12
    // holds its screen.
    return old_read32(address + 12);
}

qtwod::Dialog* GameEngine::reset_credits(std::uint32_t address) {
    const auto it = menu_screens_.find(address);
    const MenuObjectEntry* entry = it != menu_screens_.end() ? &it->second : nullptr;
    auto* calls = entry != nullptr ? dynamic_cast<MenuScreenCalls*>(entry->screen) : nullptr;
    // The credits screen is recognised by the routine that made it, not by its type. For anything
    // else the old object's word at offset 72412 is cleared and null is returned, so the caller
    // knows there is no dialog to use.
    if (calls != nullptr && entry->routine == kCreditsScreenRoutine) {
        calls->set_done(0);
        return entry->screen;
    }
    old_write32(address + 72412, 0);
    return nullptr;
}

namespace {

// The old word alone is not enough: its address must still start a registered screen, and that
// screen must say it is the main menu. Otherwise the answer is null.
MenuScreenCalls* open_main_menu(GameEngine& engine) {
    const std::uint32_t address = engine.old_read32(kMainMenuPointer);
    auto* calls = address != 0 ? dynamic_cast<MenuScreenCalls*>(engine.menu_screen(address)) : nullptr;
    return calls != nullptr && calls->is_main_menu() ? calls : nullptr;
}

}  // namespace

qrdr::Node* GameEngine::main_menu_record() {
    MenuScreenCalls* calls = open_main_menu(*this);
    return calls != nullptr ? calls->menu_record() : nullptr;
}

bool GameEngine::main_menu_selection(std::int32_t* a, std::int32_t* b) {
    MenuScreenCalls* calls = open_main_menu(*this);
    // Without an open main menu the result is false, and a and b are not touched.
    return calls != nullptr && calls->selection_values(a, b);
}

}  // namespace korv3
