/*
 * Runs the lobby's small screen for naming a new team or choosing a skin. open() copies the
 * lobby's settings into `name`, `join` and `skins`, and accept() hands the outcome back to the
 * lobby. Those fields hold the state and the widgets mirror it: a command reads the widgets into
 * the fields, acts on the fields, then writes them back. `showing_` bars that round while the
 * widgets are being written. Without a lobby from open(), neither OK nor Cancel leads back to the
 * owner screen.
 */
#include "korv3/app/team_screen.h"

#include <cstring>

#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"

namespace korv3 {
namespace {

constexpr std::int32_t kBoxKind = 48;
constexpr std::int32_t kTitleText = 484;

// Text of blanks alone gives an empty string, which accept() refuses as a name.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

TeamScreen::TeamScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      owner(owner_address),
      cancel_widget(facade, 1),
      ok_widget(facade, 0),
      name_widget(facade),
      skin_widget(facade, 2) {
    name_widget.editor.set_refused_chars(kTeamNameRefused);
    // One more than the longest name, for the terminating null.
    name_widget.editor.resize_buffer(static_cast<std::int32_t>(kTeamNameMost) + 1);
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    const qrdr::Node* tree = main_menu_screen != nullptr ? main_menu_screen->menu_record() : nullptr;
    // dialog.qrd is read only when the main menu has no record to share.
    if (engine != nullptr)
        bound = tree != nullptr ? load_section(tree, "MULTIPLAYER_NEW_TEAM_DIALOG", fast)
                                : load("dialog.qrd", "MULTIPLAYER_NEW_TEAM_DIALOG", fast);
    // The results of the binds are dropped, so a layout that lacks one of these widgets still
    // counts as bound.
    if (bound) {
        backdrop.move_to(0, 0);
        add(&backdrop);
        (void)BindButton(&cancel_widget, "CANCEL_BUTTON");
        (void)BindButton(&ok_widget, "OK_BUTTON");
        (void)BindButton(&name_widget, "NEW_TEAM_NAME_EDIT");
        (void)BindButton(&join_widget, "JOIN_TEAM_CHECKBOX");
        (void)BindButton(&skin_widget, "SKIN_LIST");
        (void)BindPrimitive(&skin_picture, "SKIN_TEXTURES");
    }
    set_children_flags(0u);
    set_active(1);
}

TeamScreen::~TeamScreen() {
    // These are members, destroyed before the MenuScreen base. They leave its list here so that it
    // is not left pointing at dead objects.
    qtwod::Object2D* const owned[] = {&cancel_widget, &ok_widget, &name_widget, &join_widget, &skin_widget,
                                      &skin_picture, &backdrop};
    for (qtwod::Object2D* o : owned) remove(o);
    release_backdrop();
}

void TeamScreen::release_backdrop() {
    qimg::Image* picture = backdrop.picture;
    if (picture == nullptr) return;
    // Taken off the backdrop first, so that it does not point at a picture the host has released.
    backdrop.use_picture(nullptr);
    if (qtwod::Host* host = qtwod::current_host()) (void)host->release_image(picture);
}

void TeamScreen::read_controls() {
    if (!bound || showing_) return;
    name = name_widget.editor.buffer != nullptr ? name_widget.editor.buffer : "";
    join.checked = join_widget.checked != 0;
    // An index outside the list keeps the skin chosen before.
    if (skin_widget.selection >= 0 && skin_widget.selection < static_cast<std::int32_t>(skins.items.size()))
        skins.selected = skin_widget.selection;
}

void TeamScreen::show_state() {
    if (!bound || showing_) return;
    showing_ = true;
    const std::string typed = name_widget.editor.buffer != nullptr ? name_widget.editor.buffer : "";
    // Written only when it differs, so a name just read from the edit bar is not set again.
    if (typed != name) name_widget.set_text(name.c_str());
    const bool hidden = (name_widget.flags & qtwod::kHidden) != 0;
    if (name_shown && hidden)
        name_widget.show(-1.0f);
    else if (!name_shown && !hidden)
        name_widget.hide();
    show_check(join_widget, join);
    show_cycle(skin_widget, skins);
    if (preview_picture != drawn_picture_) {
        // Noted before the load, so a picture that fails to load is not tried again at every call.
        drawn_picture_ = preview_picture;
        if (skin_picture.load_picture(preview_picture.c_str()) != nullptr) skin_picture.invalidate();
    }
    showing_ = false;
}

// Appends to `name` as if typed: refused characters are skipped, and the rest is cut off at
// kTeamNameMost. A caller that wants a fresh name clears it first.
void TeamScreen::type_name(const std::string& typed) {
    for (const char c : typed) {
        if (name.size() >= kTeamNameMost) return;
        if (c == '\0' || std::strchr(kTeamNameRefused, c) != nullptr) continue;
        name.push_back(c);
    }
}

std::string TeamScreen::preview() const {
    // Skin 3 gives "popup_box3".
    return "popup_box" + std::to_string(skins.value());
}

void TeamScreen::open(LobbyScreen* owner_lobby) {
    lobby = owner_lobby;
    refused = 0;
    release_backdrop();
    if (qtwod::Host* host = qtwod::current_host()) {
        if (qimg::Image* captured = host->capture_screen(2)) backdrop.use_picture(captured);
    }
    if (lobby == nullptr) return;
    name_shown = lobby->new_team_mode;
    skins.arrows = lobby->skin_list_enabled;
    join.shown = lobby->join_option_shown;
    skins.clear();
    std::int32_t first_free = -1;
    // A skin is taken when the first team of its colour has a nonzero id. Outside a session all
    // eight are offered.
    for (std::int32_t skin = 1; skin <= 8; ++skin) {
        bool used = false;
        if (mp_session_flag != 0 && lobby->game != nullptr) {
            for (const auto& t : lobby->game->board.teams) {
                if (t->colour != static_cast<std::uint32_t>(skin)) continue;
                used = t->id != 0;
                break;
            }
        }
        if (used) continue;
        skins.add(lobby->text(3542 + skin), skin);
        if (first_free < 0) first_free = skin - 1;
    }
    // The first entry is the lowest free skin, the same one that first_free counts from 0.
    // preview() reads this selection, so it has to come after.
    skins.select_index(0);
    const std::int32_t i = first_free < 0 ? 1000 : first_free;
    preview_picture = preview();
    name.clear();
    if (lobby->new_team_mode) {
        // With skins 1 and 2 taken, first_free is 2 and the letter is C. With none free, 1000
        // gives Z.
        const std::string letter(1, i < 25 ? static_cast<char>('A' + i) : 'Z');
        type_name(fill_game_text(lobby->text(3940).c_str(), {letter}));
    }
    if (lobby->join_option_shown) join.checked = true;
    show_state();
}

void TeamScreen::accept() {
    if (owner == 0 || lobby == nullptr) return;
    if (lobby->new_team_mode) {
        const std::string n = trim(name);
        // The name is looked up among the groups only when it is not empty. A refusal shows its
        // text and returns before the lobby or the owner screen is touched.
        refused = n.empty() ? 485 : net_group_exists(n.c_str()) ? 486 : 0;
        if (refused != 0) {
            net_message_box(engine, kBoxKind, kTitleText, refused);
            return;
        }
        lobby->create_team(n, skins.value(), join.checked);
    } else if (lobby->skin_list_enabled) {
        lobby->set_skin(skins.value());
    }
    if (engine != nullptr) engine->show_menu_screen(owner, 2, 0);
}

void TeamScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    // Writing the widgets in show_state() may itself raise a command. Acting on it would read back
    // widgets that are only half written.
    if (showing_) return;
    // The widgets are read first because run_command() works on the fields alone. show_state()
    // then shows what it changed, such as the new preview.
    read_controls();
    run_command(command);
    show_state();
}

void TeamScreen::run_command(std::int32_t command) {
    // The numbers are those given to the widgets in the constructor: 0 OK, 1 Cancel, 2 the skin
    // list.
    switch (command) {
        case 2:
            preview_picture = preview();
            return;
        case 0:
            accept();
            release_backdrop();
            return;
        case 1:
            if (owner != 0 && lobby != nullptr && engine != nullptr) engine->show_menu_screen(owner, 2, 0);
            release_backdrop();
            return;
        default:
            return;
    }
}

}  // namespace korv3
