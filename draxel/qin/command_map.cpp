/*
 * Binds game commands to up to two keys, a joystick button and a mouse button, packed into one
 * 32-bit word per command. The words are the stored form. Tables from input to command are derived
 * from them, rebuilt whole by command_map_virirod or changed one field at a time by set_binding.
 * Key events arrive through key_command_trampoline, while the dispatch functions poll mouse and
 * joystick; all use the map that is current when they run. Maps stack: a push saves the current
 * map, and a pop restores it and rebuilds its tables and key handlers. Command 0 means no command.
 */
#include "draxel/qin/command_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draxel/qin/host.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/switches/switches.h"

namespace qin {
namespace {

// Layout of a command word: bits 0-10 first key, 11-21 second key, 22-25 low half of the joystick
// button, 26-27 mouse button, 28-31 high half of the joystick button. The button is split because
// the mouse field lies between its halves. In each field 0 means unbound.
constexpr std::uint32_t kKeyMask = 0x7FF;
constexpr int kKey2Shift = 11;
constexpr int kButtonLowShift = 22;
constexpr int kMouseShift = 26;
constexpr int kButtonHighShift = 28;
constexpr std::uint32_t kKey1Field = kKeyMask;
constexpr std::uint32_t kKey2Field = kKeyMask << kKey2Shift;
constexpr std::uint32_t kButtonField = (0xFu << kButtonLowShift) | (0xFu << kButtonHighShift);
constexpr std::uint32_t kMouseField = 3u << kMouseShift;
constexpr std::size_t kNameChars = 79;

// Asked on each use, so a change of the switch takes effect at once, also on words already stored.
bool fixes() {
    return korv3::fixes_switch();
}

// Command 0 passes this test although it stands for no command; callers that must exclude it test
// for 0 themselves.
bool in_map(const CmdMap& map, std::int32_t c) {
    return c >= 0 && c < map.count;
}

// Differs from the old game: a key code past the tables (a word from the settings file) reads as no key.
std::int32_t key_field(std::uint32_t word, int shift) {
    const auto k = static_cast<std::int32_t>((word >> shift) & kKeyMask);
    return k <= kMaxKeyCode ? k : 0;
}

// Button 37 is 0x25, stored as 5 in the low half and 2 in the high half, and reads back as 5 | 2
// << 4. With the switch off the high half is ignored and the same word reads as 5. Values past the
// last button read as unbound, which keeps button_slot inside its tables.
std::int32_t button_field(std::uint32_t word) {
    std::int32_t b = static_cast<std::int32_t>((word >> kButtonLowShift) & 0xF);
    if (fixes()) b |= static_cast<std::int32_t>((word >> kButtonHighShift) & 0xF) << 4;
    return b <= kJoystickButtons ? b : 0;
}

std::int32_t mouse_field(std::uint32_t word) {
    return static_cast<std::int32_t>((word >> kMouseShift) & 3);
}

// The table entry of joystick button b (0-128).
std::int32_t& button_slot(CmdMap& map, std::int32_t b) {
    // Buttons 0-15 use the first table and the rest the second, so 16 is entry 0 there and 128 is
    // entry 112.
    if (b < 16) return map.button_table[static_cast<std::size_t>(b)];
    return map.button_table_high[static_cast<std::size_t>(b - 16)];
}

// The result is always terminated: "Middle" into a buffer of 4 becomes "Mid". A null buffer or
// size 0 is left alone.
void copy_cut(const std::string& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::int32_t last_button() {
    return fixes() ? kJoystickButtons : 10;
}

// Every reference in the input state is removed before the delete, so neither the stack nor the
// current map keeps a pointer to freed memory. A null map does nothing.
void free_map(CmdMap* map) {
    InputState& s = input_state();
    if (map == nullptr) return;
    if (s.base_map == map) s.base_map = nullptr;
    if (s.current_map == map) s.current_map = nullptr;
    std::erase(s.map_stack, map);
    delete map;
}

// Frees the base map when the program ends.
struct BaseMapOwner {
    // Copies made by a push of null belong to this module, so they are popped, and thereby
    // deleted, before the base map. The loop stops at the first map that is not such a copy.
    ~BaseMapOwner() {
        InputState& s = input_state();
        while (s.current_map != nullptr && s.current_map->owned_copy != 0) command_map_pop();
        delete s.base_map;
        s.base_map = nullptr;
        s.current_map = nullptr;
    }
};

void own_base_map_at_exit() {
    static BaseMapOwner owner;
}

// One binding field of a command: its table and how the word holds it.
struct Field {
    // The mask covers the field's bits in the word, read and write convert between word and value,
    // and slot finds the table entry of a value. write does not limit its value, so one outside
    // the field's range would spill into a neighbouring field; the set_command functions check the
    // range first.
    std::uint32_t mask;
    std::int32_t (*read)(std::uint32_t word);
    std::uint32_t (*write)(std::int32_t value);
    std::int32_t* (*slot)(CmdMap& map, std::int32_t value);
};

// Gives the value to command c and keeps each value with one owner per field. If key 30 belongs to
// command 4 and command 7 takes it, command 4's field is cleared, the table entry of 30 becomes 7,
// the entry of 7's former key becomes 0, and 7's word gets 30. The result is c's other bindings, 0
// when it has none. Keyboard handlers are not touched; command_map_refresh brings them in line.
std::uint32_t set_binding(const Field& f, std::int32_t value, std::int32_t c) {
    CmdMap* map = command_map_current();
    if (map == nullptr || !in_map(*map, c)) return 0;
    if (value != 0) {
        // The previous owner loses the value first, or two words would hold it and the next
        // rebuild would give it to the higher command.
        const std::int32_t owner = *f.slot(*map, value);
        if (in_map(*map, owner)) set_command_word(*map, owner, command_word(*map, owner) & ~f.mask);
        *f.slot(*map, value) = c;
    }
    // Binding to command 0 only takes the value away from its owner.
    if (c == 0) return 0;
    // The word is read after the owner's field was cleared. When c already had this value its
    // field now reads 0, so the next line clears entry 0 and not the entry just set.
    const std::uint32_t word = command_word(*map, c);
    *f.slot(*map, f.read(word)) = 0;
    set_command_word(*map, c, (word & ~f.mask) | f.write(value));
    return command_word(*map, c) & ~f.mask;
}

const Field kKey1{kKey1Field, [](std::uint32_t w) { return key_field(w, 0); },
                  [](std::int32_t v) { return static_cast<std::uint32_t>(v); },
                  [](CmdMap& m, std::int32_t v) { return &m.key_table[static_cast<std::size_t>(v)]; }};
const Field kKey2{kKey2Field, [](std::uint32_t w) { return key_field(w, kKey2Shift); },
                  [](std::int32_t v) { return static_cast<std::uint32_t>(v) << kKey2Shift; },
                  [](CmdMap& m, std::int32_t v) { return &m.key2_table[static_cast<std::size_t>(v)]; }};
// For button 37 this writes 5 at bit 22 and 2 at bit 28.
const Field kButton{kButtonField, button_field,
                    [](std::int32_t v) {
                        return ((static_cast<std::uint32_t>(v) & 0xF) << kButtonLowShift) |
                               ((static_cast<std::uint32_t>(v) >> 4) << kButtonHighShift);
                    },
                    [](CmdMap& m, std::int32_t v) { return &button_slot(m, v); }};
const Field kMouse{kMouseField, mouse_field,
                   [](std::int32_t v) { return static_cast<std::uint32_t>(v) << kMouseShift; },
                   [](CmdMap& m, std::int32_t v) { return &m.mouse_table[static_cast<std::size_t>(v)]; }};

// A map returned from here has c within its count, so callers index its names and handlers without
// another check.
const CmdMap* current_in(std::int32_t c) {
    const CmdMap* map = input_state().current_map;
    return map != nullptr && in_map(*map, c) ? map : nullptr;
}

}  // namespace

std::uint32_t command_word(const CmdMap& map, std::int32_t c) {
    if (map.words == nullptr || !in_map(map, c)) return 0;
    std::uint32_t w = 0;
    // Copied bytewise because the words may lie in the settings' memory, where nothing here
    // guarantees 4-byte alignment.
    std::memcpy(&w, map.words + static_cast<std::size_t>(c) * 4, 4);
    return w;
}

void set_command_word(CmdMap& map, std::int32_t c, std::uint32_t word) {
    if (map.words == nullptr || !in_map(map, c)) return;
    std::memcpy(map.words + static_cast<std::size_t>(c) * 4, &word, 4);
}

// ---- Life of maps.

void command_map_create(std::int32_t count, const char* setting_name) {
    InputState& s = input_state();
    own_base_map_at_exit();
    auto* map = new CmdMap;
    map->enabled = 1;
    // The old base map is freed before the new one is installed; free_map also takes it out of the
    // stack and the current map.
    free_map(s.base_map);
    s.base_map = map;
    s.current_map = map;
    command_map_fill(*map, count, setting_name);

    build_key_names();
    const std::int32_t last = last_button();
    // Numbering starts at 1 because 0 means no button. With the fixes off only buttons 1 to 10 get
    // names.
    for (std::int32_t n = 1; n <= last; ++n) {
        char key[32];
        char fallback[32];
        std::snprintf(key, sizeof key, "MSG_JBTN_%d", n);
        std::snprintf(fallback, sizeof fallback, "Button %d", n);
        s.button_names[static_cast<std::size_t>(n)] = lookup_text(key, fallback);
        s.button_named[static_cast<std::size_t>(n)] = 1;
    }
    static constexpr const char* kMouseKeys[4][2] = {{nullptr, nullptr},
                                                     {"MSG_MBTN_LEFT", "Left"},
                                                     {"MSG_MBTN_RIGHT", "Right"},
                                                     {"MSG_MBTN_MIDDLE", "Middle"}};
    for (std::size_t n = 1; n < 4; ++n) {
        s.mouse_button_names[n] = lookup_text(kMouseKeys[n][0], kMouseKeys[n][1]);
        s.mouse_button_named[n] = 1;
    }
}

void command_map_fill(CmdMap& map, std::int32_t count, const char* setting_name) {
    map.count = count > 0 ? count : 0;
    const auto bytes = static_cast<std::uint32_t>(map.count) * 4u;
    const SettingBytes setting = current_host().setting_blob(
        setting_name != nullptr ? setting_name : "CmdMap", static_cast<std::int32_t>(bytes));
    // The settings file is the player's to edit, so the setting may be shorter than the map.
    // Differs from the old game: a setting shorter than the map is never written; own words are used.
    if (setting.bytes != nullptr && setting.length >= bytes && bytes > 0) {
        map.own_words.clear();
        map.words = static_cast<std::uint8_t*>(setting.bytes);
    } else {
        map.own_words.assign(static_cast<std::size_t>(map.count), 0);
        map.words = reinterpret_cast<std::uint8_t*>(map.own_words.data());
    }
    map.handlers.assign(static_cast<std::size_t>(map.count), nullptr);
    map.names.assign(static_cast<std::size_t>(map.count), std::string());
    // Both kinds of storage start at zero, so every command begins unbound and the bindings have
    // to be defined after this call.
    if (map.words != nullptr) std::memset(map.words, 0, bytes);
    // Must come last: the rebuild indexes handlers by command number and reads the words set up
    // above.
    command_map_virirod(map);
}

// Returns a separate map that the caller has to free or push. Bindings, names and handlers come
// along, and the copy is enabled even if the source was not.
CmdMap* command_map_copy(const CmdMap& map) {
    auto* copy = new CmdMap(map);
    copy->owned_copy = 0;
    copy->own_words.assign(static_cast<std::size_t>(map.count), 0);
    if (map.words != nullptr && map.count > 0)
        std::memcpy(copy->own_words.data(), map.words, static_cast<std::size_t>(map.count) * 4);
    // The member-wise copy still points at the source's words. Without this line a change of
    // binding in the copy would alter the original map, or its setting.
    copy->words = reinterpret_cast<std::uint8_t*>(copy->own_words.data());
    for (std::string& name : copy->names)
        if (name.size() > 80) name.resize(80);
    copy->enabled = 1;
    return copy;
}

// Pushing null makes a private copy of the current map, so bindings can be changed for a while and
// are gone after the pop. The mark set here tells command_map_pop to delete the copy; a map passed
// in stays the caller's.
void command_map_push(CmdMap* map) {
    InputState& s = input_state();
    if (map == nullptr) {
        if (s.current_map == nullptr) return;
        map = command_map_copy(*s.current_map);
        map->owned_copy = 1;
    }
    // This may save null when there was no current map; the matching pop then leaves none and
    // clears the key handlers.
    s.map_stack.push_back(s.current_map);
    s.current_map = map;
    command_map_virirod(*map);
}

void command_map_pop() {
    InputState& s = input_state();
    if (s.current_map != nullptr && s.current_map->owned_copy != 0) {
        CmdMap* copy = s.current_map;
        // Cleared before the delete so that the state never points at a freed map.
        s.current_map = nullptr;
        delete copy;
    }
    // A pop on an empty stack leaves no current map, and no key may keep a handler that would look
    // for one.
    if (s.map_stack.empty()) {
        s.current_map = nullptr;
        keyboard_clear_handlers();
        return;
    }
    s.current_map = s.map_stack.back();
    s.map_stack.pop_back();
    if (s.current_map != nullptr)
        command_map_virirod(*s.current_map);
    else
        keyboard_clear_handlers();
}

CmdMap* command_map_current() {
    return input_state().current_map;
}

// Needed after bindings were changed with the set_command functions, which update the tables but
// not the keyboard's handlers.
void command_map_refresh() {
    if (CmdMap* map = command_map_current()) command_map_virirod(*map);
}

void command_map_clear(bool handlers) {
    CmdMap* map = command_map_current();
    if (map == nullptr) return;
    // With handlers false the functions stay in the map and work again once their commands are
    // bound and the map is rebuilt.
    for (std::int32_t c = 0; c < map->count; ++c) set_command_word(*map, c, 0);
    if (handlers) std::fill(map->handlers.begin(), map->handlers.end(), nullptr);
    command_map_virirod(*map);
}

void command_map_release() {
    InputState& s = input_state();
    while (s.current_map != nullptr && s.current_map->owned_copy != 0) command_map_pop();
    for (std::string& n : s.key_names) n.clear();
    // A cleared mark makes the name functions answer false until command_map_create has filled the
    // names again.
    s.key_named.fill(0);
    for (std::string& n : s.button_names) n.clear();
    s.button_named.fill(0);
    for (std::string& n : s.mouse_button_names) n.clear();
    s.mouse_button_named.fill(0);
    // Differs from the old game: only the base map, the module's own, is freed; a pushed map is the caller's.
    if (s.current_map != nullptr && s.current_map == s.base_map) free_map(s.base_map);
    s.current_map = nullptr;
    keyboard_clear_handlers();
}

void command_map_virirod(CmdMap& map) {
    // Cleared whole at once: the map is rebuilt at every map change and twice
    // for every controls file read.
    std::memset(map.key_table.data(), 0, sizeof map.key_table);
    // Tables and key handlers are dropped before the loop, or inputs bound earlier would still
    // lead to their old commands.
    std::memset(map.key2_table.data(), 0, sizeof map.key2_table);
    std::memset(map.button_table.data(), 0, sizeof map.button_table);
    std::memset(map.mouse_table.data(), 0, sizeof map.mouse_table);
    std::memset(map.button_table_high.data(), 0, sizeof map.button_table_high);
    keyboard_clear_handlers();
    InputState& s = input_state();
    // Command 0 is left out, as a 0 in a table means no command. If two words hold the same input
    // the higher command wins. Unbound fields write into entry 0, which the command_of functions
    // never read.
    for (std::int32_t i = 1; i < map.count; ++i) {
        const std::uint32_t w = command_word(map, i);
        map.key_table[static_cast<std::size_t>(key_field(w, 0))] = i;
        map.key2_table[static_cast<std::size_t>(key_field(w, kKey2Shift))] = i;
        button_slot(map, button_field(w)) = i;
        map.mouse_table[static_cast<std::size_t>(mouse_field(w))] = i;
        const Handler h = map.handlers[static_cast<std::size_t>(i)];
        if (h != nullptr) {
            CmdMap* previous = s.current_map;
            // command_bind works on the current map, so this map takes that place for the call.
            // The previous one is put back, since the map being rebuilt need not be the current
            // one.
            s.current_map = &map;
            command_bind(i, h);
            s.current_map = previous;
        }
    }
}

// ---- Bindings.

void command_define(std::int32_t c, const char* name, std::int32_t key, std::int32_t key2,
                    std::int32_t button, std::int32_t mouse_button) {
    CmdMap* map = command_map_current();
    if (map == nullptr || !in_map(*map, c)) return;
    // A null or empty name keeps the name the command already has.
    if (name != nullptr && name[0] != '\0')
        map->names[static_cast<std::size_t>(c)] = std::string(name, strnlen(name, kNameChars));
    // Arguments out of range, such as -1, count as 0 and clear that binding. Each value given is
    // taken from the command that held it.
    set_command_key(key, c);
    set_command_key2(key2, c);
    set_command_button(button, c);
    set_command_mouse_button(mouse_button, c);
}

// Range-checked here because set_binding uses the value as a table index and shifts it into the
// word unmasked.
std::uint32_t set_command_key(std::int32_t key, std::int32_t c) {
    if (key < 0 || key > kMaxKeyCode) key = 0;
    return set_binding(kKey1, key, c);
}

std::uint32_t set_command_key2(std::int32_t key, std::int32_t c) {
    if (key < 0 || key > kMaxKeyCode) key = 0;
    return set_binding(kKey2, key, c);
}

std::uint32_t set_command_button(std::int32_t button, std::int32_t c) {
    // With the fixes off the high half of the button is not read back, so the largest button that
    // can be stored is 15.
    if (button < 0 || button > (fixes() ? kJoystickButtons : 15)) button = 0;
    return set_binding(kButton, button, c);
}

std::uint32_t set_command_mouse_button(std::int32_t button, std::int32_t c) {
    if (button < 0 || button > 3) button = 0;
    return set_binding(kMouse, button, c);
}

std::int32_t command_key(std::int32_t c) {
    const CmdMap* map = current_in(c);
    return map != nullptr ? key_field(command_word(*map, c), 0) : 0;
}

std::int32_t command_key2(std::int32_t c) {
    const CmdMap* map = current_in(c);
    return map != nullptr ? key_field(command_word(*map, c), kKey2Shift) : 0;
}

std::int32_t command_first_key(std::int32_t c) {
    // The second key counts only when the first is unbound.
    const std::int32_t k = command_key(c);
    return k != 0 ? k : command_key2(c);
}

std::int32_t command_button(std::int32_t c) {
    const CmdMap* map = current_in(c);
    return map != nullptr ? button_field(command_word(*map, c)) : 0;
}

std::int32_t command_mouse_button(std::int32_t c) {
    const CmdMap* map = current_in(c);
    return map != nullptr ? mouse_field(command_word(*map, c)) : 0;
}

std::int32_t command_of_key(std::int32_t key) {
    const CmdMap* map = command_map_current();
    // Entry 0 holds leftovers of unbound commands, so key 0 is refused and not looked up.
    if (map == nullptr || key < 1 || key > kMaxKeyCode) return 0;
    return map->key_table[static_cast<std::size_t>(key)];
}

std::int32_t command_of_key2(std::int32_t key) {
    const CmdMap* map = command_map_current();
    if (map == nullptr || key < 1 || key > kMaxKeyCode) return 0;
    return map->key2_table[static_cast<std::size_t>(key)];
}

std::int32_t command_of_any_key(std::int32_t key) {
    // The two key tables are separate, so one key can be the first key of one command and the
    // second key of another; the first-key owner wins.
    const std::int32_t c = command_of_key(key);
    return c != 0 ? c : command_of_key2(key);
}

std::int32_t command_of_button(std::int32_t button) {
    CmdMap* map = command_map_current();
    if (map == nullptr || button < 1 || button > kJoystickButtons) return 0;
    return button_slot(*map, button);
}

std::int32_t command_of_mouse_button(std::int32_t button) {
    const CmdMap* map = command_map_current();
    if (map == nullptr || button < 1 || button > 3) return 0;
    return map->mouse_table[static_cast<std::size_t>(button)];
}

// ---- Use.

std::uint32_t command_state(std::int32_t c) {
    const CmdMap* map = current_in(c);
    if (map == nullptr || map->enabled == 0) return 0;
    const std::uint32_t w = command_word(*map, c);
    std::uint32_t state = 0;
    if (const std::int32_t k = key_field(w, 0); k != 0) state |= key_state(k);
    if (const std::int32_t k = key_field(w, kKey2Shift); k != 0) state |= key_state(k);
    // Without the fixes, buttons 11 to 15 can be bound but are not polled here.
    if (const std::int32_t b = button_field(w); b >= 1 && b <= last_button())
        state |= static_cast<std::uint32_t>(joystick_button(b));
    if (const std::int32_t m = mouse_field(w); m != 0) state |= static_cast<std::uint32_t>(mouse_button(m));
    return state;
}

// Returns 1 only when the handler was attached to at least one key.
std::int32_t command_bind(std::int32_t c, Handler handler) {
    CmdMap* map = command_map_current();
    if (map == nullptr || !in_map(*map, c)) return 0;
    const std::int32_t k1 = command_key(c);
    const std::int32_t k2 = command_key2(c);
    if (k1 == 0 && k2 == 0) {
        // A command with no key can still be reached by mouse, joystick or command_fire, which
        // look in the handler list. Only with the fixes on is the handler kept for that.
        if (fixes() && c > 0) map->handlers[static_cast<std::size_t>(c)] = handler;
        return 0;
    }
    map->handlers[static_cast<std::size_t>(c)] = handler;
    // Keys get the shared trampoline and not the handler itself, so the command is looked up at
    // the moment of the key event.
    if (k1 != 0) key_bind_handler(k1, key_command_trampoline);
    if (k2 != 0) key_bind_handler(k2, key_command_trampoline);
    return 1;
}

// Runs the handler without an input event. The command number also stands in for the record
// argument; the last two are 0.
bool command_fire(std::int32_t c) {
    const CmdMap* map = current_in(c);
    if (map == nullptr) return false;
    const Handler h = map->handlers[static_cast<std::size_t>(c)];
    if (h == nullptr) return false;
    h(c, c, 0, 0);
    return true;
}

// Turns a key code into its command, first key before second, and hands the handler the command
// number in place of the key. The other arguments pass through, and the handler's result is
// returned.
std::int64_t key_command_trampoline(std::int32_t key, std::int64_t record, std::int64_t a, std::int64_t b) {
    const CmdMap* map = command_map_current();
    if (map == nullptr || key < 0 || key > kMaxKeyCode) return 0;
    std::int32_t c = map->key_table[static_cast<std::size_t>(key)];
    if (c == 0) c = map->key2_table[static_cast<std::size_t>(key)];
    if (!in_map(*map, c)) return 0;
    const Handler h = map->handlers[static_cast<std::size_t>(c)];
    return h != nullptr ? h(c, record, a, b) : 0;
}

void dispatch_mouse_buttons() {
    for (std::int32_t b = 1; b <= 3; ++b) {
        // Fetched again for every button because a handler may push, pop or release maps.
        const CmdMap* map = command_map_current();
        if (map == nullptr) return;
        // Only a button whose state is exactly kWentDown fires, so holding it does not repeat the
        // command.
        if (mouse_button(b) != static_cast<std::int32_t>(kWentDown)) continue;
        const std::int32_t c = map->mouse_table[static_cast<std::size_t>(b)];
        if (c == 0 || !in_map(*map, c)) continue;
        if (const Handler h = map->handlers[static_cast<std::size_t>(c)]) h(c, 0, 0, 0);
    }
}

void dispatch_joystick_buttons() {
    const std::int32_t last = last_button();
    for (std::int32_t n = 1; n <= last; ++n) {
        CmdMap* map = command_map_current();
        if (map == nullptr) return;
        if (joystick_button(n) != static_cast<std::int32_t>(kWentDown)) continue;
        // The range of last_button, 10 or all buttons, fits both button tables.
        const std::int32_t c = button_slot(*map, n);
        if (c == 0 || !in_map(*map, c)) continue;
        if (const Handler h = map->handlers[static_cast<std::size_t>(c)]) h(c, 0, 0, 0);
    }
}

// True means the command exists in the current map; its name may still be empty.
bool command_name(std::int32_t c, char* buffer, std::size_t size) {
    const CmdMap* map = current_in(c);
    if (map == nullptr) return false;
    copy_cut(map->names[static_cast<std::size_t>(c)], buffer, size);
    return true;
}

bool key_name(std::int32_t code, char* buffer, std::size_t size) {
    const InputState& s = input_state();
    // The low eight bits select the key's name and the modifier bits add prefixes in fixed order:
    // Ctrl, Alt, Shift. Control and shift with a key named "F1" give "Ctrl-Shift-F1" when the
    // texts fall back to their defaults.
    const std::size_t k = static_cast<std::uint32_t>(code) & 0xFF;
    if (k >= kScanCodes || s.key_named[k] == 0) return false;
    std::string text;
    if ((code & kCtrl) != 0) text += lookup_text("MSG_KEY_CTRL", "Ctrl-");
    if ((code & kAlt) != 0) text += lookup_text("MSG_KEY_ALT", "Alt-");
    if ((code & kShift) != 0) text += lookup_text("MSG_KEY_SHIFT", "Shift-");
    text += s.key_names[k];
    copy_cut(text, buffer, size);
    return true;
}

bool joystick_button_name(std::int32_t button, char* buffer, std::size_t size) {
    static constexpr const char* kPadNames[6] = {"D-pad Up",   "D-pad Right",  "D-pad Down",
                                                 "D-pad Left", "Left Trigger", "Right Trigger"};
    // With an active controller these names take precedence over "Button n": 11 is "D-pad Up" and
    // 16 is "Right Trigger".
    if (fixes() && button >= 11 && button <= 16 && controller_active()) {
        copy_cut(kPadNames[button - 11], buffer, size);
        return true;
    }
    const InputState& s = input_state();
    if (button < 0 || button > kJoystickButtons || s.button_named[static_cast<std::size_t>(button)] == 0)
        return false;
    copy_cut(s.button_names[static_cast<std::size_t>(button)], buffer, size);
    return true;
}

bool mouse_button_name(std::int32_t button, char* buffer, std::size_t size) {
    const InputState& s = input_state();
    // Button 0 gets no name in command_map_create, so it answers false.
    if (button < 0 || button > 3 || s.mouse_button_named[static_cast<std::size_t>(button)] == 0) return false;
    copy_cut(s.mouse_button_names[static_cast<std::size_t>(button)], buffer, size);
    return true;
}

std::string lookup_text(const char* key, const char* fallback) {
    const std::int32_t id = qloc::key_to_id(key);
    // The fallback serves only keys without an id. A known id whose text cannot be fetched gives
    // an empty string, not the fallback.
    if (id == 0) return fallback != nullptr ? fallback : "";
    const qloc::IdToTextFn text = qloc::callbacks().id_to_text;
    const char* t = text != nullptr ? text(id) : nullptr;
    return t != nullptr ? t : "";
}

}  // namespace qin
