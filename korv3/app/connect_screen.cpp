/*
 * Runs the multiplayer connection screen, where a player searches for sessions, hosts or joins
 * one, and copies the addresses others need. The screen's fields hold the state and the controls
 * mirror it: a command first reads the controls into the fields, then acts, then shows the fields
 * again, while a flag stops the controls' own reports from starting a second round. Updates count
 * down two timers, one for listing sessions and one for the address lines. Opening the connection
 * comes before searching and before hosting a new session, and closing it resets the search. Calls
 * to message boxes, the clipboard and port mapping go to replaceable services first and to the
 * engine otherwise.
 */
#include "korv3/app/connect_screen.h"

#include <cstdio>
#include <tuple>

#include "draxel/qtwod/host.h"
#include "korv3/app/ia_mods_screen.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"

namespace korv3 {
// Declared ahead of its definition because text() below already uses it.
ConnectScreenServices& connect_screen_services();

namespace {

// The listing result that closes the connection in update_screen; other non-zero results leave the
// rows as they were.
constexpr std::uint32_t kBadAddress = 0x887700AAU;
constexpr std::int32_t kBoxKind = 48;
constexpr std::int32_t kTitleText = 680;
// Compared with a session's user4: a session at this stage is listed but cannot be joined.
constexpr std::int32_t kStageLocked = 3;
constexpr std::int32_t kStageStarted = 2;

// Starts at -1 so that the first listing is logged even when it finds 0 sessions.
std::int32_t g_sessions_listed = -1;

// The top bit marks failure, so 0x887700AA fails while 0 and small positive codes count as
// success.
bool failed(std::uint32_t result) {
    return (result & 0x80000000U) != 0;
}

// When the game_text service is set the engine is not asked, even if the service gives null; null
// from either becomes an empty string.
std::string text(GameEngine* engine, std::int32_t id) {
    const auto& own = connect_screen_services().game_text;
    const char* t = own ? own(id) : engine != nullptr ? engine->text_of_id(id) : nullptr;
    return t != nullptr ? t : "";
}

// The row text up to its first "<" (the whole text without one).
std::string row_key(const std::string& row) {
    // Without a "<" find gives npos, which substr takes as the rest of the string.
    return row.substr(0, row.find('<'));
}

void log_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

// One set for the whole process, made on first use, so a replaced service holds for every screen.
ConnectScreenServices& connect_screen_services() {
    static ConnectScreenServices services;
    return services;
}

// Gives -1 until a listing has been taken in.
std::int32_t sessions_listed() {
    return g_sessions_listed;
}

// Strips spaces and tabs at both ends but keeps those inside; null or blank text gives an empty
// string.
std::string trim_blanks(const char* t) {
    if (t == nullptr) return {};
    std::string s(t);
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    // Both positions are inclusive, hence the + 1: "  ab " has first 2 and last 3, so 2 characters
    // are kept.
    return s.substr(first, last - first + 1);
}

// Puts the values into the %s, %d, %u and %i fields in order, whatever the letter. "%s (%d/%d)"
// with "Den", "2" and "8" gives "Den (2/8)"; with "Den" alone it gives "Den (/)". A null format
// gives an empty string.
std::string fill_game_text(const char* format, const std::vector<std::string>& values) {
    // Differs from the old game: the game text is not handed to printf with a peer's session name;
    // its fields are filled by position, so a text whose fields do not match cannot read past them.
    std::string out;
    std::size_t next = 0;
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        // A "%" at the very end sees the terminator in p[1] and is copied as text, as is a form
        // such as "%5d".
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'u' || p[1] == 'i')) {
            if (next < values.size()) out += values[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Turns the mapping state into the line on the screen. An unknown state gives an empty text, which
// CopyLine::set turns into a hidden line.
std::string address_status_text(const NetAddressRecord& r) {
    // A port of 0 means none is known yet, and the text then names 27930.
    const std::string port = std::to_string(r.port != 0 ? r.port : 27930);
    const std::string forward = "Internet: forward UDP " + port + " on your router to host";
    switch (r.mapping_state) {
        case 0:
            return "Internet: looking for your router...";
        case 1:
            return forward;
        case 2:
        case 3:
            // States 2 and 3 have an address to show; until it is filled in, the player gets the
            // forwarding advice instead.
            if (r.external.empty()) return forward;
            return "Internet: " + r.external + (r.mapping_state == 3 ? " (port open)" : "") + "  - click to copy";
        case 4:
            return "Could not open the port: forward UDP " + port + " on your router";
        case 5:
            return "Your internet provider blocks hosting: use a LAN, or a VPN such as Tailscale";
        case 6:
            return "Another router stands in front of yours: forward UDP " + port +
                   " on it, or use a VPN such as Tailscale";
        default:
            return {};
    }
}

// Gives text in just the two states whose line can show an address, so a click on advice or a
// status copies nothing.
std::string address_copy_text(const NetAddressRecord& r) {
    return r.mapping_state == 2 || r.mapping_state == 3 ? r.external : std::string{};
}

// Starts the line afresh: showing goes back to the plain text, which drops an earlier "(copied)",
// and an empty text hides the line.
void CopyLine::set(const std::string& shown_text, const std::string& copied_text) {
    shown = shown_text;
    copied = copied_text;
    showing = shown_text;
    visible = !shown_text.empty();
}

// With neither a service nor an engine the message is dropped silently, so callers need no check
// of their own.
void net_message_box(GameEngine* engine, std::int32_t kind, std::int32_t title, std::int32_t message) {
    ConnectScreenServices& s = connect_screen_services();
    if (s.message_box)
        s.message_box(kind, title, message);
    else if (engine != nullptr)
        (void)engine->message_box_number(kind, title, message, 0);
}

void net_text_box(GameEngine* engine, std::int32_t kind, std::int32_t title, const std::string& t) {
    ConnectScreenServices& s = connect_screen_services();
    if (s.text_box)
        s.text_box(kind, title, t);
    else if (engine != nullptr)
        (void)engine->message_box(kind, title, t.c_str());
}

// Returns false and leaves the record untouched when there is no source to ask.
bool net_address_record(GameEngine* engine, NetAddressRecord& record) {
    ConnectScreenServices& s = connect_screen_services();
    if (s.address) {
        record = s.address();
        return true;
    }
    if (engine == nullptr) return false;
    Engine::NetReach reach;
    engine->net_reach(&reach);
    record.mapping_state = reach.state;
    record.lan = reach.lan;
    record.external = reach.internet;
    record.port = reach.port;
    return true;
}

// A line with nothing to copy ignores the click and keeps its text.
void copy_line_click(GameEngine* engine, CopyLine& line) {
    if (line.copied.empty()) return;
    ConnectScreenServices& s = connect_screen_services();
    if (s.copy_to_clipboard)
        s.copy_to_clipboard(line.copied);
    else if (engine != nullptr)
        engine->set_clipboard(line.copied.c_str());
    // Changes showing but not shown: refresh_address_lines compares against shown, so the
    // "(copied)" note stays until the address or status really changes.
    line.showing = line.copied + " (copied)";
}

void CopyLineText::click() {
    if (line == nullptr) return;
    copy_line_click(engine, *line);
    sync();
}

// Brings the drawn text and the visibility in step with the line. It runs on every update through
// show_state, so it redraws and calls show or hide only on a difference.
void CopyLineText::sync() {
    if (line == nullptr) return;
    if (line->showing != drawn) {
        drawn = line->showing;
        printf("%s", drawn.c_str());
        invalidate();
    }
    const bool hidden = (flags & qtwod::kHidden) != 0;
    if (line->visible && hidden)
        show(-1.0f);
    else if (!line->visible && !hidden)
        hide();
}

// Reads the controls first so that text typed but not yet taken survives the toggle. The tick
// itself is set by show_state from connect_checked, so an opening that fails leaves the box
// unticked.
void ConnectBox::click() {
    if (enabled == 0 || screen == nullptr) return;
    screen->read_controls();
    (void)screen->set_connection(checked == 0);
    screen->show_state();
}

namespace {

// The bars' refused characters: those a session or player name may not hold.
constexpr const char* kRefusedNameChars = ":|\\<>/?\"*\t";

void place(qtwod::Text& t, const char* font, std::int32_t x, std::int32_t y) {
    qtwod::Host* host = qtwod::current_host();
    // A font that is not found, or no host at all, gives 0 and the text keeps the font it has.
    const std::int32_t f = host != nullptr ? host->font_by_name(font) : 0;
    if (f != 0) t.select_font_forced(f);
    t.move_to(x, y);
}

// The text goes through "%s" so that a percent sign in it is not taken for a field.
void set_labels(qtwod::Control& c, const std::string& t) {
    for (qtwod::Text* label : c.labels)
        if (label != nullptr) label->printf("%s", t.c_str());
    c.invalidate();
}

std::string bar_text(const qtwod::EditBar& bar) {
    return bar.editor.buffer != nullptr ? bar.editor.buffer : "";
}

// Writes the bar only on a difference, since show_state calls this on every update, also while the
// player types.
void show_bar_text(qtwod::EditBar& bar, const std::string& t) {
    if (bar_text(bar) != t) bar.set_text(t.c_str());
}

// Values 2 to 8 take positions 0 to 6, so selecting 6 gives 8 players, the same as the default in
// set_connection.
void fill_max_players(CycleButton& list) {
    list.clear();
    for (std::int32_t n = 2; n <= 8; ++n) list.add(std::to_string(n).c_str(), n);
    list.select(6);
}

}  // namespace

// Builds the screen in a fixed order: back pointers and text limits, the dialog section, the
// binding of controls by key, the address lines, then a closed connection shown once. If the
// section does not load, bound stays false and read_controls and show_state do nothing.
ConnectScreen::ConnectScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      owner(owner_address),
      cancel_button(facade, 1),
      join_button(facade, 2),
      host_button(facade, 3),
      answer_button(facade, 4),
      dial_button(facade, 5),
      find_button(facade, 6),
      info_text1(facade, -1),
      info_text2(facade, -1),
      session_list(facade, 7),
      connection_list(facade, -1),
      max_players_list(facade, -1),
      name_bar(facade, 1),
      session_bar(facade, 3),
      info_bar(facade, 2) {
    // The box and the bars do nothing while their screen pointer is null, so it is set before any
    // control is bound.
    connect_box.screen = this;
    for (ConnectBar* bar : {&name_bar, &session_bar, &info_bar}) bar->screen = this;
    // The address bar is left out of this set, since an address may need the ":" that names
    // refuse.
    for (ConnectBar* bar : {&name_bar, &session_bar}) bar->editor.set_refused_chars(kRefusedNameChars);
    name_bar.editor.resize_buffer(16);
    session_bar.editor.resize_buffer(25);
    info_bar.editor.resize_buffer(25);
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    // The main menu's record is used when that screen exists; otherwise the section is loaded from
    // dialog.qrd.
    const qrdr::Node* tree = main_menu_screen != nullptr ? main_menu_screen->menu_record() : nullptr;
    if (engine != nullptr)
        bound = tree != nullptr ? load_section(tree, "MULTIPLAYER_DIALOG", fast)
                                : load("dialog.qrd", "MULTIPLAYER_DIALOG", fast);
    if (bound) {
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&line_images[0], "LINES1");
        BindPrimitive(&line_images[1], "LINES2");
        BindButton(&cancel_button, "CANCEL_BUTTON");
        if (fast) {
            // The capture comes while the background and line images are still part of the screen;
            // they are removed after it.
            capture_background();
            remove(&scroll);
            for (qtwod::Image& l : line_images) remove(&l);
            cancel_button.set_blank(true);
        }
        struct Key {
            qtwod::Control* control;
            const char* key;
        };
        const Key keys[] = {{&session_list, "SESSION_LIST"},       {&join_button, "JOIN_BUTTON"},
                            {&host_button, "HOST_BUTTON"},         {&answer_button, "ANSWER_BUTTON"},
                            {&dial_button, "DIAL_BUTTON"},         {&find_button, "FIND_GAME_BUTTON"},
                            {&connect_box, "CONNECT_CHECKBOX"},    {&team_box, "TEAM_CHECKBOX"},
                            {&call_button, "CALL_BUTTON"},         {&connection_list, "CONNECTION_LIST"},
                            {&name_bar, "PLAYER_NAME"},            {&max_players_list, "MAX_PLAYERS_LIST"},
                            {&session_bar, "NEW_SESSION_NAME"},    {&info_bar, "CONNECT_INFO_EDIT"},
                            {&info_text1, "INFO_TEXT1"},           {&info_text2, "INFO_TEXT2"}};
        // A key that does not bind is passed over, so one absent control does not stop the others.
        for (const Key& k : keys) (void)BindButton(k.control, k.key);
        if (mp_mods_enabled) {
            mods_entry = std::make_unique<ActionModsEntry>(facade, 9);
            if (BindButton(mods_entry.get(), "MPMODS")) {
                place(mods_entry->line1, "ia_dark_grey", 534, 262);
                place(mods_entry->line2, "ia_dark_grey", 180, 370);
                place(mods_entry->line3, "ia_dark_grey", 180, 383);
                add(&mods_entry->line1);
                add(&mods_entry->line2);
                add(&mods_entry->line3);
                const std::string line = mods_summary_line(mods_write_folder(), "mp", -1);
                mods_entry->line1.printf("%s", line.c_str());
                log_line("kv3: multiplayer screen made, " + line);
            } else {
                // Dropping the entry when the section has no place for it lets later code test
                // mods_entry alone.
                mods_entry.reset();
            }
        }
    }
    // Both address lines start hidden and empty; sync shows each one once refresh_address_lines
    // has given it text.
    for (const auto& [view, line, y] : {std::tuple{&internet_text, &internet, 344}, std::tuple{&lan_text, &lan, 356}}) {
        view->engine = engine;
        view->line = line;
        place(*view, "ia_small_green", 180, y);
        add(view);
        view->hide();
    }
    set_children_flags(0u);
    (void)set_connection(false);
    set_active(1);
    // Set after the first set_connection(false), which therefore does not touch the bars' focus
    // during construction.
    built = true;
    answer_button.hide();
    dial_button.hide();
    call_button.hide();
    show_state();
}

// Derived members are destroyed before the base class, so they are taken off the screen here,
// while they still exist; otherwise the base would be left with pointers to dead children.
ConnectScreen::~ConnectScreen() {
    if (mods_entry) {
        remove(&mods_entry->line1);
        remove(&mods_entry->line2);
        remove(&mods_entry->line3);
        remove(mods_entry.get());
    }
    qtwod::Object2D* const owned[] = {&line_images[0], &line_images[1], &cancel_button, &join_button,
                                      &host_button,    &answer_button,  &dial_button,   &find_button,
                                      &info_text1,     &info_text2,     &session_list,  &connect_box,
                                      &team_box,       &call_button,    &connection_list, &max_players_list,
                                      &name_bar,       &session_bar,    &info_bar,      &internet_text,
                                      &lan_text};
    for (qtwod::Object2D* o : owned) remove(o);
}

// Copies the controls into the fields. It must run before a command changes the fields, or the
// next show_state would put old values over what the player entered. During show_state it does
// nothing, because the controls are then half updated.
void ConnectScreen::read_controls() {
    if (!bound || showing_) return;
    player_name = bar_text(name_bar);
    session_name = bar_text(session_bar);
    connect_info = bar_text(info_bar);
    team_checked = team_box.checked != 0;
    // With no selection the earlier player count is kept.
    if (max_players_list.selection >= 0) max_players = max_players_list.value_at(max_players_list.selection);
    selected = session_list.selection;
}

// Copies the fields into the controls, never the other way. It runs on every update, so the name
// bars, the tick, the rows and the selection are touched just where they differ.
void ConnectScreen::show_state() {
    if (!bound || showing_) return;
    // Selecting and filling the controls reports to the screen again; those reports are its own.
    showing_ = true;
    // JOIN also goes on with a session the program's start joined, which no row lists.
    const bool joined = net_session_up() && net_local_player_id() != 0 && !net_is_host();
    // The looks follow the states: a disabled button shows its disabled picture.
    set_control_enabled(join_button, join_enabled || joined);
    set_control_enabled(host_button, host_enabled);
    set_control_enabled(find_button, find_enabled);
    set_control_enabled(answer_button, false);
    set_control_enabled(dial_button, false);
    info_bar.enabled = info_enabled ? 1 : 0;
    // The connection kind cannot be changed while a connection is open, so the arrows are off
    // until it closes.
    for (qtwod::Control* arrow : {connection_list.left_arrow.get(), connection_list.right_arrow.get()})
        if (arrow != nullptr) arrow->enabled = connection_open ? 0 : 1;
    if ((connect_box.checked != 0) != connect_checked) (void)connect_box.set_checked(connect_checked ? 1 : 0);
    show_bar_text(name_bar, player_name);
    show_bar_text(session_bar, session_name);
    show_bar_text(info_bar, connect_info);
    // The list is filled on the first showing; its preset choice of 8 is then replaced by
    // max_players.
    if (max_players_list.count() == 0) fill_max_players(max_players_list);
    (void)max_players_list.select_value(max_players);
    set_labels(find_button, text(engine, find_text));
    set_labels(dial_button, text(engine, 679));
    set_labels(info_text1, text(engine, info_text[0]));
    set_labels(info_text2, text(engine, info_text[1]));
    // Rebuilds the list only when a row's text or the number of rows has changed. Each entry's
    // value is its index in rows.
    bool same = session_list.count() == static_cast<std::int32_t>(rows.size());
    for (std::size_t i = 0; same && i < rows.size(); ++i) same = session_list.entries[i].text == rows[i];
    if (!same) {
        session_list.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
            (void)session_list.add(rows[i].c_str(), static_cast<std::int32_t>(i));
    }
    // Comes after the rebuild, since the index must refer to the new rows; -1 stands for no
    // selection.
    if (session_list.selection != selected) session_list.select(selected);
    internet_text.sync();
    lan_text.sync();
    showing_ = false;
}

void ConnectScreen::drop_focus() {
    for (ConnectBar* bar : {&name_bar, &session_bar, &info_bar})
        if (bar->focused != 0) bar->set_focus(false);
}

// Kind 2 is the address bar, which refuses focus while it is locked. The other bars lose focus
// first so that one bar at a time takes the keys.
void ConnectBar::enter() {
    if (screen == nullptr || (kind == 2 && screen->info_locked)) return;
    screen->drop_focus();
    set_focus(true);
}

// Enter acts in the address bar alone; the controls are read first so that search() sees the
// address just typed.
void ConnectBar::on_enter() {
    if (screen == nullptr || kind != 2) return;
    screen->read_controls();
    screen->search();
    screen->show_state();
}

bool ConnectScreen::take_pilot(std::uint32_t pilot, const char* name, MultiplayerGame*) {
    attach_pilot(pilot, name);
    return true;
}

// Resets the screen for a pilot and starts a LAN search if the connection opens. A zero value or
// null name leaves the player and session names as they were.
void ConnectScreen::attach_pilot(std::uint32_t value, const char* name) {
    if (bound) {
        connection_list.clear();
        for (const ConnectionKind& kind : net_connection_kinds()) connection_list.add(kind.name.c_str(), kind.number);
        connection_list.select(0);
    }
    if (value != 0 && name != nullptr) {
        player_name = name;
        session_name = fill_game_text(text(engine, 667).c_str(), {name});
    }
    // Closing before opening clears the last search and its flags, so the search() below counts as
    // the first one.
    max_players = 8;
    (void)set_connection(false);
    // Opening can fail, and the tick must then stay off.
    connect_checked = set_connection(true);
    if (connection_open) search();
    // Differs from the old game: the LAN search the screen starts with locked
    // the address bar, so the address its help asks for ("Or type an
    // address.") could not be typed until the connection was closed and
    // opened again; the bar stays open for it, and Enter in it searches there.
    info_locked = false;
    show_state();
}

// A timer at 0 makes the next update list sessions at once if the connection is open.
void ConnectScreen::on_entered() {
    search_timer = 0.0F;
}

void ConnectScreen::set_info_texts(std::int32_t a, std::int32_t b) {
    info_text[0] = a;
    info_text[1] = b;
}

// Opens or closes the connection and returns whether it is open afterwards. Both ways empty the
// rows and the selection and make the next search a first one; closing also clears the address and
// the player limit. It changes fields only, so a show_state must follow.
bool ConnectScreen::set_connection(bool open) {
    if (open) {
        // The one connection kind: "LAN / Internet (UDP)".
        const std::vector<ConnectionKind>& kinds = net_connection_kinds();
        // Opening needs kind number 2 at the head of the list; without it nothing changes.
        if (kinds.empty() || kinds.front().number != 2) return false;
        // A second opening ends the running enumeration before starting over.
        if (connection_open) net_stop_enum();
        connection_open = true;
        connect_checked = true;
        rows.clear();
        selected = -1;
        host_enabled = true;
        info_enabled = true;
        set_info_texts(673, 674);
        find_enabled = true;
        first_search = true;
        return true;
    }
    if (built) drop_focus();
    rows.clear();
    selected = -1;
    connect_checked = false;
    host_enabled = join_enabled = find_enabled = false;
    set_info_texts(676, 677);
    info_enabled = false;
    info_locked = false;
    connect_info.clear();
    max_players = 8;
    find_text = 678;
    first_search = true;
    last_search.clear();
    // The check makes closing twice harmless: the enumeration is stopped just once.
    if (connection_open) net_stop_enum();
    connection_open = false;
    return false;
}

// Starts a search, or ends it when the same address is given twice. After opening, a first call
// with a blank address searches; a second blank call closes the connection, while a new address
// starts a new search instead.
void ConnectScreen::search() {
    if (!connection_open) return;
    const std::string t = trim_blanks(connect_info.c_str());
    // This test must come before the comparison: last_search is empty after opening, so a blank
    // first address would match it and close the connection.
    if (first_search) {
        info_locked = true;
        find_text = 683;
        first_search = false;
    } else if (t == last_search) {
        // The same address again: the search stops and the connection closes.
        search_timer = 10000.0F;
        net_stop_enum();
        (void)set_connection(false);
        return;
    }
    last_search = t;
    qnet::session_state().search_address = t;
    // The first listing follows after 0.5; update_screen then repeats it every 3.0, both in the
    // unit of dt.
    search_timer = 0.5F;
}

// The order matters: sessions and addresses are refreshed and typed text is taken into the fields
// before show_state writes the fields back, and the base class updates last.
void ConnectScreen::update_screen(double dt) {
    const auto step = static_cast<float>(dt);
    if (connection_open) {
        search_timer -= step;
        if (search_timer <= 0.0F) {
            std::uint32_t count = 0;
            const std::uint32_t r = net_enum_sessions(&count);
            // Set before the result is looked at, so a listing that fails is also tried again
            // after the same wait.
            search_timer = 3.0F;
            if (r == kBadAddress)
                (void)set_connection(false);
            else if (r == 0)
                refill(count);
        }
    }
    // The address lines have their own slower timer and are refreshed whether or not the
    // connection is open.
    address_timer -= step;
    if (address_timer <= 0.0F) {
        refresh_address_lines();
        address_timer = 0.5F;
    }
    // What the player types into a bar is its field: it is taken before the
    // fields are shown again, which put the old text back over every key.
    if (bound && !showing_) {
        const std::pair<const ConnectBar*, std::string*> typed[] = {
            {&name_bar, &player_name}, {&session_bar, &session_name}, {&info_bar, &connect_info}};
        // Only the focused bar is read; the others keep showing what the code put into their
        // fields.
        for (const auto& [bar, field] : typed)
            if (bar->focused != 0) *field = bar_text(*bar);
    }
    show_state();
    MenuScreen::update_screen(dt);
    hover_mods_entry();
}

// Redraws when follow_pointer reports a change and logs the hint only while the entry is hovered.
void ConnectScreen::hover_mods_entry() {
    TwoLines lines;
    if (!mods_entry ||
        !mods_entry->follow_pointer(
            mouse.x, mouse.y,
            "Play multiplayer with mods. The game starts again to load them. Everyone needs the same mods.",
            420, 90, lines))
        return;
    if (mods_entry->hovered) log_line("kv3: multiplayer: hover: " + lines.first + " | " + lines.second);
    invalidate_all();
}

// Rebuilds the rows and keeps the player's selection by the text before "<", not by index, as
// sessions can come and go between listings. A row "Den <2/8>" that becomes "Den <3/8>" has the
// key "Den " both times and stays selected.
void ConnectScreen::refill(std::uint32_t count) {
    // The upper bound matters because the selection may be older than the rows.
    const bool had = selected >= 0 && static_cast<std::size_t>(selected) < rows.size();
    const std::string kept = had ? row_key(rows[static_cast<std::size_t>(selected)]) : std::string{};
    rows.clear();
    std::int32_t reselect = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        SessionInfo info;
        if (!net_session_info(static_cast<std::int32_t>(i), info)) continue;
        std::string row;
        if (info.user4 == kStageLocked)
            row = fill_game_text(text(engine, 4026).c_str(), {info.name});
        else if (info.user4 == kStageStarted)
            row = fill_game_text(text(engine, 4025).c_str(), {info.name});
        else
            row = fill_game_text(text(engine, 666).c_str(), {info.name, std::to_string(info.current_players),
                                                              std::to_string(info.max_players)});
        if (had && row_key(row) == kept) {
            if (info.user4 != kStageLocked) join_enabled = true;
            // Taken before the push_back below, so the size is the index this row is about to get.
            reselect = static_cast<std::int32_t>(rows.size());
        }
        rows.push_back(row);
    }
    // A session that is no longer listed leaves no selection.
    selected = reselect;
    // Listings repeat every few moments, so the log gets a line only when the number changes.
    if (static_cast<std::int32_t>(rows.size()) != g_sessions_listed) {
        g_sessions_listed = static_cast<std::int32_t>(rows.size());
        std::printf("kv3: multiplayer: sessions listed %d\n", g_sessions_listed);
        std::fflush(stdout);
    }
}

// JOIN goes off first and comes on again only for a session that can be read and is not locked.
void ConnectScreen::on_session_selected() {
    join_enabled = false;
    if (selected < 0) return;
    SessionInfo info;
    if (net_session_info(selected, info) && info.user4 != kStageLocked) join_enabled = true;
}

// Moves on with a session that is already up, provided it has a local player and the role fits the
// button. False means nothing was done and the caller goes its usual way.
bool ConnectScreen::go_on_in_session(bool as_host) {
    if (!net_session_up() || net_local_player_id() == 0 || net_is_host() != as_host) return false;
    log_line(std::string("kv3: multiplayer: ") + (as_host ? "hosting" : "joined") + " the session the program started");
    if (as_host) mp_session_flag = team_checked ? 1 : 0;
    else mp_session_flag = 0;
    (void)set_connection(false);
    if (engine != nullptr) engine->show_menu_screen(owner, 2, 1);
    return true;
}

// Hosts a session from the fields: the name is checked, the session made, then the local player,
// then the port mapping is asked for, and the next screen is shown last. Each failure returns
// before the later steps.
void ConnectScreen::host() {
    drop_focus();
    // A session that the program's start hosted (kv3 --host) is the one HOST goes on with.
    if (go_on_in_session(true)) return;
    if (!connection_open) return;
    const std::string name = trim_blanks(session_name.c_str());
    ConnectScreenServices& s = connect_screen_services();
    // A name of blanks alone counts as empty, because it was trimmed first.
    if (name.empty()) {
        net_message_box(engine, kBoxKind, kTitleText, 682);
        return;
    }
    const bool team = team_checked;
    SessionInfo info;
    info.user1 = 1;
    // A joining game compares this number with its own in join() before it makes a player.
    info.user2 = kMultiplayerVersion;
    info.max_players = static_cast<std::uint32_t>(max_players);
    info.name = name;
    const std::string me = trim_blanks(player_name.c_str());
    // Differs from the old game: a host that fails is told on the screen and in the log, not left
    // without a word.
    if (!qnet::session_state().initialised || failed(net_host_from_info(info))) {
        log_line("kv3: multiplayer: hosting \"" + name + "\" failed");
        net_text_box(engine, kBoxKind, kTitleText, "The session could not be hosted.");
        return;
    }
    mp_session_flag = team ? 1 : 0;
    if (net_create_player(me.c_str()) == 0) return;
    // Asked for after the session and the player exist, so a failed attempt to host opens no port.
    if (s.request_port_mapping)
        s.request_port_mapping();
    else if (engine != nullptr)
        engine->net_port_mapping(true);
    (void)set_connection(false);
    if (engine != nullptr) engine->show_menu_screen(owner, 2, 1);
}

// Joins the selected session, then checks the version and the player's name before making the
// local player. The name check needs the session's player list, which is why it follows the
// joining and has to leave again on a clash.
void ConnectScreen::join() {
    drop_focus();
    // A session that the program's start joined (kv3 --join) is the one JOIN goes on with.
    if (go_on_in_session(false)) return;
    SessionInfo info;
    if (selected < 0 || !net_session_info(selected, info)) return;
    // The stage is read anew here, since the session may have locked after its row was selected.
    if (info.user4 == kStageLocked) return;
    const std::string me = trim_blanks(player_name.c_str());
    // Differs from the old game: a join that fails is told on the screen and in the log as well as
    // searching again at once.
    if (failed(net_join_found(info))) {
        search_timer = 0.0F;
        const std::string why = net_join_failure();
        log_line("kv3: multiplayer: joining \"" + info.name + "\" failed" + (why.empty() ? "" : ": " + why));
        net_text_box(engine, kBoxKind, kTitleText,
                     "The session could not be joined." + (why.empty() ? std::string() : " " + why));
        return;
    }
    if (info.user2 == kMultiplayerVersion) {
        (void)net_refresh_players();
        for (const auto& p : net_players().players) {
            // The comparison is exact and minds case, so "Ann" and "ann" may play together.
            if (p != nullptr && p->name == me) {
                net_leave();
                net_message_box(engine, kBoxKind, kTitleText, 681);
                return;
            }
        }
        if (net_create_player(me.c_str()) == 0) return;
        (void)set_connection(false);
        // The team choice is the host's, so a joining player's own tick is not used.
        mp_session_flag = 0;
        if (engine != nullptr) engine->show_menu_screen(owner, 2, 1);
        return;
    }
    char line[128];
    if (info.user2 == kExpansionVersion) {
        std::snprintf(line, sizeof line, "kv3: join refused: the host's game is %s", "Varrow's Reach");
        log_line(line);
        net_text_box(engine, kBoxKind, kTitleText, "This game is Varrow's Reach. It can't be joined from here.");
    } else {
        std::snprintf(line, sizeof line, "kv3: join refused: the host's version %#x, ours %#x", info.user2,
                      kMultiplayerVersion);
        log_line(line);
        // The version picks the message: 40 gives text 4062, while 39 gives 4061.
        net_message_box(engine, kBoxKind, kTitleText, info.user2 > 39 ? 4062 : 4061);
    }
    if (engine != nullptr) {
        engine->pop_state(1);
        (void)engine->set_multiplayer(false);
    }
}

// Compares with the plain text last set, not with what is showing, so a line that has not changed
// keeps its "(copied)" note.
void ConnectScreen::refresh_address_lines() {
    NetAddressRecord r;
    if (!net_address_record(engine, r)) return;
    const std::string status = address_status_text(r);
    if (status != internet.shown) internet.set(status, address_copy_text(r));
    if (!r.lan.empty()) {
        const std::string shown = "LAN: " + r.lan + "  - click to copy";
        if (shown != lan.shown) lan.set(shown, r.lan);
    } else if (lan.visible || !lan.shown.empty()) {
        // Clears the LAN line once when the address goes away; after that both conditions are
        // false and nothing is set.
        lan.set({}, {});
    }
}

void ConnectScreen::click_line(CopyLine& line) {
    copy_line_click(engine, line);
    internet_text.sync();
    lan_text.sync();
}

// The one way in for commands. Commands raised by show_state's own changes to the controls are
// dropped, which keeps it from calling itself again.
void ConnectScreen::on_command(std::int32_t command, std::uint32_t value, std::uint32_t argument) {
    if (showing_) return;
    read_controls();
    run_command(command, value, argument);
    show_state();
}

// The numbers are the ids given to the controls in the constructor, so the two must change
// together: 1 is cancel, 2 join, 3 host, 6 find, 7 the session list and 9 the mods entry.
void ConnectScreen::run_command(std::int32_t command, std::uint32_t, std::uint32_t argument) {
    switch (command) {
        case 1:
            (void)set_connection(false);
            if (engine != nullptr) {
                engine->pop_state(1);
                (void)engine->set_multiplayer(false);
            }
            return;
        case 2:
            join();
            return;
        case 3:
        // The answer and dial buttons share the work of host and find, though the constructor
        // hides both.
        case 4:
            host();
            return;
        case 5:
        case 6:
            search();
            return;
        case 7:
            on_session_selected();
            return;
        case 9:
            open_mods(argument);
            return;
        default:
            return;
    }
}

void ConnectScreen::open_mods(std::uint32_t argument) {
    if (engine == nullptr) return;
    // The multiplayer mods state is made once in the process and pushed again on later presses.
    std::uint32_t& id = mp_mods_state_id();
    if (id == 0) {
        const qgame::UnportedArg parts[] = {qgame::arg(0u), qgame::arg(0u), qgame::arg(argument)};
        id = engine->run_menu_routine(0xf000000au, qgame::UnportedArgs{parts, parts + 3});
    }
    // An id still 0 means no state was made, and nothing is pushed.
    if (id != 0) engine->push_menu_state(id, 0);
    invalidate_all();
}

// Registers the factory under the name the menu tables use. The new screen is handed out as a raw
// pointer, so whoever calls the factory takes it over.
void register_connect_screen(GameEngine& engine) {
    engine.screen_factories["make_connect_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                        std::uint32_t address,
                                                        qgame::UnportedArgs) -> qtwod::Dialog* {
        return new ConnectScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
