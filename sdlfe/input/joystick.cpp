/*
 * Finds, opens and reads one stick or gamepad through SDL and reports it as the old input API's
 * eight axes, hats and buttons. open() ranks the connected devices, opens one and has
 * decide_axis_map() fill map_, which later reads follow; a negative entry means an axis without a
 * source. set_axis_range() and set_dead_zone() fill setups_, which scales the values. When the
 * device is taken out, handle_device_event() closes it but keeps map_, setups_, guid_ and the last
 * state, so fill_state() can go on answering and the same device can slot back in without a new
 * search.
 */
#include "sdlfe/input/joystick.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sdlfe {

namespace {

// Axis offsets are byte offsets into eight 4-byte fields: 0 to 31, where offset / 4 is the axis,
// so 8 to 11 all mean the Z axis.
constexpr std::uint32_t kMaxOffset = 31;
constexpr std::uint32_t kRumbleCapability = 0x100;  // the old API's force-feedback bit
constexpr std::uint32_t kDeadZoneLimit = 10000;

// Gamepad inputs the engine binds as buttons, kept out of the hat and Z.
constexpr std::uint32_t kFlagDpadUp = 0x800;
constexpr std::uint32_t kFlagDpadRight = 0x1000;
constexpr std::uint32_t kFlagDpadDown = 0x2000;
constexpr std::uint32_t kFlagDpadLeft = 0x4000;
constexpr std::uint32_t kFlagLeftTrigger = 0x8000;
constexpr std::uint32_t kFlagRightTrigger = 0x10000;

constexpr const char* kAxisNames[kJoystickAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                   "Y Rotation", "Z Rotation", "Slider", "Slider"};

// Sticks whose HID descriptor may not be readable: the usages of their axes
// in SDL's order.
struct KnownStick {
    std::uint16_t vendor;
    std::uint16_t product;
    std::vector<std::uint16_t> usages;
};
const KnownStick kKnownSticks[] = {
    {0x044F, 0xB10A, {0x30, 0x31, 0x35, 0x36}},
};

constexpr std::size_t kMaxDescriptorBytes = 4096;

std::int32_t* axis_field(platform::JoystickState& state, int axis) {
    switch (axis) {
        case kAxisX:
            return &state.x;
        case kAxisY:
            return &state.y;
        case kAxisZ:
            return &state.z;
        case kAxisRx:
            return &state.rx;
        case kAxisRy:
            return &state.ry;
        case kAxisRz:
            return &state.rz;
        case kAxisS0:
            return &state.sliders[0];
        default:
            return &state.sliders[1];
    }
}

void clear_state(platform::JoystickState& state) {
    std::memset(&state, 0, sizeof state);
    // Zeroing leaves the hats at 0, so they are set to kHatCentred here; hats that are not written
    // later then read as centred.
    for (std::uint32_t& pov : state.pov) pov = kHatCentred;
}

bool contains_letters(std::string_view haystack, std::string_view needle) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != haystack.end();
}

// A std::array can be compared with !=, which the plain C struct SDL_GUID cannot;
// handle_device_event() relies on that.
std::array<std::uint8_t, 16> guid_bytes(const SDL_GUID& guid) {
    std::array<std::uint8_t, 16> bytes{};
    static_assert(sizeof guid.data == 16);
    std::memcpy(bytes.data(), guid.data, bytes.size());
    return bytes;
}

// The axis usages that the stick's HID report descriptor declares; empty
// when the stick has no USB ids, the HID layer is missing or no descriptor
// can be read.
std::vector<std::uint16_t> descriptor_axis_usages(SDL_Joystick* joystick) {
    const std::uint16_t vendor = SDL_GetJoystickVendor(joystick);
    const std::uint16_t product = SDL_GetJoystickProduct(joystick);
    if (vendor == 0) return {};
    if (SDL_hid_init() != 0) return {};
    std::vector<std::uint16_t> usages;
    SDL_hid_device_info* devices = SDL_hid_enumerate(vendor, product);
    std::vector<unsigned char> descriptor(kMaxDescriptorBytes);
    for (SDL_hid_device_info* info = devices; info && usages.empty(); info = info->next) {
        // One stick can show up as several HID interfaces with the same ids; those of other kinds
        // are passed over, and the search ends at the first descriptor that yields usages.
        if (info->usage_page != 1 || (info->usage != 4 && info->usage != 5 && info->usage != 8)) continue;
        if (!info->path) continue;
        SDL_hid_device* device = SDL_hid_open_path(info->path);
        if (!device) continue;
        const int got = SDL_hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
        SDL_hid_close(device);
        if (got >= 1) {
            const std::size_t size = std::min(static_cast<std::size_t>(got), descriptor.size());
            usages = hid_descriptor_axis_usages(std::span<const std::uint8_t>(descriptor.data(), size));
        }
    }
    SDL_hid_free_enumeration(devices);
    SDL_hid_exit();
    return usages;
}

}  // namespace

SdlJoystick::~SdlJoystick() {
    close_device();
}

bool SdlJoystick::open() {
    wanted_ = true;
    if (joystick_) return true;

    int count = 0;
    SDL_JoystickID* ids = SDL_GetJoysticks(&count);
    if (!ids) count = 0;
    int best = -1;
    int best_score = -1;
    int match = -1;
    for (int i = 0; i < count; ++i) {
        // A candidate has to be opened to count its axes, buttons and hats. It is closed again in
        // the same pass, and the winner is reopened by its id below.
        SDL_Joystick* candidate = SDL_OpenJoystick(ids[i]);
        if (!candidate) continue;
        const bool gamepad = SDL_IsGamepad(ids[i]);
        const int axes = SDL_GetNumJoystickAxes(candidate);
        const int buttons = SDL_GetNumJoystickButtons(candidate);
        const int hats = SDL_GetNumJoystickHats(candidate);
        char guid[33] = {};
        SDL_GUIDToString(SDL_GetJoystickGUID(candidate), guid, sizeof guid);
        const char* sdl_name = SDL_GetJoystickName(candidate);
        const std::string_view name = sdl_name ? sdl_name : "";
        std::printf("kv3: joystick %d: \"%.*s\" %04x:%04x guid %s, %s, %d axes, %d buttons, %d hats\n", i,
                    static_cast<int>(name.size()), name.data(), SDL_GetJoystickVendor(candidate),
                    SDL_GetJoystickProduct(candidate), guid, gamepad ? "a gamepad" : "not a gamepad", axes,
                    buttons, hats);

        const int score = gamepad ? 2 : (axes >= 2 && buttons >= 4 ? 1 : 0);
        // Strictly greater, so among equals the first listed wins: two gamepads at 0 and 2 with a
        // plain stick at 1 give 0. best_score starts at -1 so that even a score of 0 is taken when
        // nothing better is there.
        if (score > best_score) {
            best = i;
            best_score = score;
        }
        if (!joystick_setting.empty() && match < 0 && contains_letters(name, joystick_setting)) match = i;
        SDL_CloseJoystick(candidate);
    }
    if (!joystick_setting.empty() && match < 0 && count > 0) {
        std::printf("kv3: joystick=%s matches no device: the best one taken\n", joystick_setting.c_str());
    }

    const int chosen = match >= 0 ? match : best;
    if (chosen >= 0 && open_device(ids[chosen], SDL_IsGamepad(ids[chosen]))) {
        // Kept to recognise this device when it comes back, as its instance id will be new by
        // then.
        guid_ = guid_bytes(SDL_GetJoystickGUID(joystick_));
        // A device opened afresh replaces one that was taken out.
        unplugged_ = false;
        std::printf("kv3: joystick %d opened (%s)\n", chosen,
                    chosen == match ? "kv3.cfg's joystick="
                    : count < 2     ? "the only one"
                                    : "the best ranked");
        decide_axis_map();
    }
    SDL_free(ids);
    return joystick_ != nullptr;
}

bool SdlJoystick::open_device(std::uint32_t instance_id, bool as_gamepad) {
    if (as_gamepad) {
        gamepad_ = SDL_OpenGamepad(instance_id);
        if (gamepad_) {
            // SDL_GetGamepadJoystick() lends the gamepad's own joystick, so joystick_ is set in
            // both cases and the joystick calls work on gamepads too.
            joystick_ = SDL_GetGamepadJoystick(gamepad_);
            if (!joystick_) {
                SDL_CloseGamepad(gamepad_);
                gamepad_ = nullptr;
            }
        }
    }
    // Reached with joystick_ null for a plain stick and also when the gamepad could not be opened;
    // such a gamepad then runs as a plain stick, with gamepad_ null.
    if (!joystick_) joystick_ = SDL_OpenJoystick(instance_id);
    if (!joystick_) return false;
    instance_id_ = instance_id;
    return true;
}

void SdlJoystick::close_device() {
    // With a gamepad open, joystick_ belongs to it, so just the gamepad is closed; closing both
    // would release the joystick twice. map_, guid_, setups_ and last_state_ stay for a return of
    // the device.
    if (gamepad_) {
        SDL_CloseGamepad(gamepad_);
    } else if (joystick_) {
        SDL_CloseJoystick(joystick_);
    }
    gamepad_ = nullptr;
    joystick_ = nullptr;
}

bool SdlJoystick::is_open() const {
    return joystick_ != nullptr;
}

void SdlJoystick::close() {
    close_device();
    unplugged_ = false;
}

bool SdlJoystick::unplugged() const {
    return unplugged_;
}

// Tries the sources in order: the setting, the HID usages, the known sticks and last SDL's own
// order. A non-empty axis_source_ marks the map as decided, so each step runs just when those
// before it failed.
void SdlJoystick::decide_axis_map() {
    map_ = kNoAxes;
    axis_source_.clear();
    if (gamepad_) {
        // For gamepads the numbers serve just to mark the axis as present; gamepad_axis_value()
        // picks the input by axis. Rz and the sliders stay unmapped.
        map_[kAxisX] = 0;
        map_[kAxisY] = 1;
        map_[kAxisZ] = 2;
        map_[kAxisRx] = 3;
        map_[kAxisRy] = 4;
        axis_source_ = "gamepad";
        return;
    }

    const int n = std::max(0, SDL_GetNumJoystickAxes(joystick_));
    if (!joystick_axes_setting.empty()) {
        JoystickAxisMap parsed = kNoAxes;
        if (parse_joystick_axes(joystick_axes_setting, n, parsed)) {
            map_ = parsed;
            axis_source_ = "kv3.cfg's joystick_axes=";
        } else {
            std::printf(
                "kv3: joystick_axes=%s not understood (X, Y, Z, Rx, Ry, Rz, S0, S1 or -, each once)\n",
                joystick_axes_setting.c_str());
        }
    }

    bool no_usages = true;
    if (axis_source_.empty()) {
        const std::vector<std::uint16_t> usages =
            hid_axis_usages ? hid_axis_usages(joystick_) : descriptor_axis_usages(joystick_);
        no_usages = usages.empty();
        // The position of a usage is taken as SDL's axis number, so both lists must have the same
        // length. Five usages against four SDL axes are therefore refused.
        if (!usages.empty() && usages.size() == static_cast<std::size_t>(n)) {
            map_ = map_from_usages(usages);
            axis_source_ = "its HID descriptor";
        }
    }

    if (axis_source_.empty()) {
        const std::uint16_t vendor = SDL_GetJoystickVendor(joystick_);
        const std::uint16_t product = SDL_GetJoystickProduct(joystick_);
        for (const KnownStick& stick : kKnownSticks) {
            if (stick.vendor == vendor && stick.product == product &&
                stick.usages.size() == static_cast<std::size_t>(n)) {
                map_ = map_from_usages(stick.usages);
                axis_source_ = "the known sticks' table";
                break;
            }
        }
    }

    if (axis_source_.empty()) {
        // A stick with four axes gets X, Y, Z and Rx as 0 to 3, and the rest stay unmapped.
        for (int k = 0; k < kJoystickAxes && k < n; ++k) map_[k] = k;
        axis_source_ = no_usages ? "SDL's order (no descriptor read)"
                                 : "SDL's order (the descriptor's axes are not SDL's)";
    }
    std::printf("kv3: joystick axes from %s: joystick_axes=%s\n", axis_source_.c_str(),
                axis_map_text(map_, n).c_str());
}

void SdlJoystick::fill_state(platform::JoystickState& out) {
    // With neither a device nor an unplugged one, out is left as it came;
    // SdlInput::joystick_state() returns before the call in that case.
    if (joystick_) {
        read_device(out);
    } else if (unplugged_) {
        centred_state(out);
    }
}

double SdlJoystick::gamepad_axis_value(int axis) const {
    switch (axis) {
        case kAxisX:
            return joystick_axis_value(SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_LEFTX));
        case kAxisY:
            return joystick_axis_value(SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_LEFTY));
        case kAxisRx:
            return joystick_axis_value(SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_RIGHTX));
        case kAxisRy:
            return joystick_axis_value(SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_RIGHTY));
        case kAxisZ: {
            // Both triggers share Z, pulling it opposite ways.
            double z = 0.0;
            // A trigger bound as a button adds nothing here, so pressing it does not also move Z.
            // Left at full gives 1, right at full -1, both together 0.
            if (!(gamepad_flags_ & kFlagLeftTrigger)) {
                const Sint16 left = SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER);
                z = static_cast<double>(std::max<Sint16>(left, 0)) / 32767.0;
            }
            if (!(gamepad_flags_ & kFlagRightTrigger)) {
                const Sint16 right = SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
                z = z - static_cast<double>(std::max<Sint16>(right, 0)) / 32767.0;
            }
            return z;
        }
        default:
            return 0.0;
    }
}

void SdlJoystick::read_device(platform::JoystickState& out) {
    // SDL's joystick values change when they are updated; doing it here gives this read the
    // current ones without waiting for the event pump.
    SDL_UpdateJoysticks();
    platform::JoystickState state;
    clear_state(state);

    for (int k = 0; k < kJoystickAxes; ++k) {
        if (map_[k] < 0) continue;
        const double value =
            gamepad_ ? gamepad_axis_value(k) : joystick_axis_value(SDL_GetJoystickAxis(joystick_, map_[k]));
        *axis_field(state, k) = scale_axis(value, setups_[k]);
    }

    if (!gamepad_) {
        // The clamps keep the indexes within the state's 4 hats and 128 buttons; SDL's counts are
        // -1 on failure, which becomes 0.
        const int hats = std::clamp(SDL_GetNumJoystickHats(joystick_), 0, 4);
        for (int h = 0; h < hats; ++h) state.pov[h] = hat_direction(SDL_GetJoystickHat(joystick_, h));
        const int buttons = std::clamp(SDL_GetNumJoystickButtons(joystick_), 0, 128);
        for (int b = 0; b < buttons; ++b) state.buttons[b] = SDL_GetJoystickButton(joystick_, b) ? 0x80 : 0;
    } else {
        // The order decides the button numbers the game sees: 0 to 13 here, 14 and 15 for the
        // triggers, and from 16 on the joystick's raw buttons.
        static constexpr SDL_GamepadButton kButtons[14] = {
            SDL_GAMEPAD_BUTTON_SOUTH,         SDL_GAMEPAD_BUTTON_EAST,
            SDL_GAMEPAD_BUTTON_WEST,          SDL_GAMEPAD_BUTTON_NORTH,
            SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
            SDL_GAMEPAD_BUTTON_BACK,          SDL_GAMEPAD_BUTTON_START,
            SDL_GAMEPAD_BUTTON_LEFT_STICK,    SDL_GAMEPAD_BUTTON_RIGHT_STICK,
            SDL_GAMEPAD_BUTTON_DPAD_UP,       SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
            SDL_GAMEPAD_BUTTON_DPAD_DOWN,     SDL_GAMEPAD_BUTTON_DPAD_LEFT};
        for (int b = 0; b < 14; ++b)
            state.buttons[b] = SDL_GetGamepadButton(gamepad_, kButtons[b]) ? 0x80 : 0;
        const double left = SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) / 32767.0;
        const double right = SDL_GetGamepadAxis(gamepad_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) / 32767.0;
        // Half way counts as pressed: 16384 / 32767 is just over 0.5, 16383 just under. The
        // gamepad flags do not matter here, as they hold a trigger back from Z alone.
        state.buttons[14] = left >= 0.5 ? 0x80 : 0;
        state.buttons[15] = right >= 0.5 ? 0x80 : 0;

        // The four bits follow SDL's hat mask, so hat_direction() serves pads and plain hats
        // alike. Up and right held give 3; with up flagged as a button, 2 is left.
        unsigned dpad = 0;
        if (!(gamepad_flags_ & kFlagDpadUp) && SDL_GetGamepadButton(gamepad_, SDL_GAMEPAD_BUTTON_DPAD_UP))
            dpad |= 1;
        if (!(gamepad_flags_ & kFlagDpadRight) &&
            SDL_GetGamepadButton(gamepad_, SDL_GAMEPAD_BUTTON_DPAD_RIGHT)) {
            dpad |= 2;
        }
        if (!(gamepad_flags_ & kFlagDpadDown) &&
            SDL_GetGamepadButton(gamepad_, SDL_GAMEPAD_BUTTON_DPAD_DOWN)) {
            dpad |= 4;
        }
        if (!(gamepad_flags_ & kFlagDpadLeft) &&
            SDL_GetGamepadButton(gamepad_, SDL_GAMEPAD_BUTTON_DPAD_LEFT)) {
            dpad |= 8;
        }
        state.pov[0] = hat_direction(dpad);

        // The 16 slots above leave 112 of 128, so the last raw button lands at 127 at most. A
        // button such as south can show up twice, once by name and once raw.
        const int buttons = std::clamp(SDL_GetNumJoystickButtons(joystick_), 0, 112);
        for (int b = 0; b < buttons; ++b)
            state.buttons[16 + b] = SDL_GetJoystickButton(joystick_, b) ? 0x80 : 0;
    }

    out = state;
    // centred_state() takes the throttles from here once the device is gone.
    last_state_ = state;
}

void SdlJoystick::centred_state(platform::JoystickState& out) const {
    platform::JoystickState state;
    clear_state(state);
    for (int k = 0; k < kJoystickAxes; ++k) {
        if (map_[k] < 0) continue;
        if (k == kAxisZ || k == kAxisS0 || k == kAxisS1) {
            // A throttle stays where it was.
            platform::JoystickState last = last_state_;
            *axis_field(state, k) = *axis_field(last, k);
        } else {
            *axis_field(state, k) = axis_middle(setups_[k]);
        }
    }
    out = state;
}

std::int32_t SdlJoystick::caps(std::uint32_t& flags, std::uint32_t& axis_count) {
    flags = 0;
    axis_count = 0;
    if (!joystick_) return platform::kInputOk;
    const SDL_PropertiesID properties = SDL_GetJoystickProperties(joystick_);
    if (properties && SDL_GetBooleanProperty(properties, SDL_PROP_JOYSTICK_CAP_RUMBLE_BOOLEAN, false)) {
        flags = kRumbleCapability;
    }
    for (const int sdl_axis : map_) {
        if (sdl_axis >= 0) ++axis_count;
    }
    return platform::kInputOk;
}

bool SdlJoystick::is_gamepad() const {
    if (gamepad_) return true;
    return unplugged_ && was_gamepad_;
}

void SdlJoystick::set_gamepad_flags(std::uint32_t flags) {
    gamepad_flags_ = flags;
}

bool SdlJoystick::take_plugged_in() {
    const bool plugged = plugged_in_;
    plugged_in_ = false;
    return plugged;
}

std::int32_t SdlJoystick::axis_name(std::uint32_t offset, char* buffer, std::uint32_t size) {
    if (size != 0 && buffer) buffer[0] = '\0';
    if (offset > kMaxOffset || !joystick_ || map_[offset / 4] < 0) return platform::kInputObjectNotFound;
    if (size != 0 && buffer) {
        const std::string_view name = kAxisNames[offset / 4];
        // One byte is held back for the terminator: size 5 turns "X Axis" into "X Ax".
        const std::size_t length = std::min<std::size_t>(name.size(), size - 1);
        std::memcpy(buffer, name.data(), length);
        buffer[length] = '\0';
    }
    return platform::kInputOk;
}

std::int32_t SdlJoystick::set_axis_range(std::uint32_t offset, std::int32_t min, std::int32_t max) {
    if (offset > kMaxOffset) return platform::kInputObjectNotFound;
    // Works with no device open; the setups outlive a close and apply to whichever is opened next.
    setups_[offset / 4].min = min;
    setups_[offset / 4].max = max;
    return platform::kInputOk;
}

std::int32_t SdlJoystick::get_axis_range(std::uint32_t offset, std::int32_t& min, std::int32_t& max) {
    if (offset > kMaxOffset) return platform::kInputObjectNotFound;
    min = setups_[offset / 4].min;
    max = setups_[offset / 4].max;
    return platform::kInputOk;
}

std::int32_t SdlJoystick::set_dead_zone(std::uint32_t offset, std::uint32_t value) {
    if (offset > kMaxOffset) return platform::kInputObjectNotFound;
    setups_[offset / 4].dead_zone = std::min(value, kDeadZoneLimit);
    return platform::kInputOk;
}

void SdlJoystick::handle_device_event(const SDL_Event& event) {
    // Every gamepad also comes and goes as a joystick: its gamepad events are
    // left alone so that nothing happens twice.
    switch (event.type) {
        case SDL_EVENT_JOYSTICK_REMOVED:
            if (joystick_ && event.jdevice.which == instance_id_) {
                std::printf("kv3: joystick taken out: it reads centred until it is back\n");
                // Taken before close_device(), which nulls gamepad_.
                was_gamepad_ = gamepad_ != nullptr;
                close_device();
                unplugged_ = true;
            }
            break;
        case SDL_EVENT_JOYSTICK_ADDED:
            if (unplugged_) {
                // While one is awaited, just a device with the same GUID is accepted; any other is
                // ignored. map_ and setups_ are still those of the device, so neither is rebuilt.
                if (guid_bytes(SDL_GetJoystickGUIDForID(event.jdevice.which)) != guid_) break;
                const bool as_gamepad = was_gamepad_ && SDL_IsGamepad(event.jdevice.which);
                if (open_device(event.jdevice.which, as_gamepad)) {
                    unplugged_ = false;
                    std::printf("kv3: joystick back\n");
                }
            } else if (!joystick_ && wanted_) {
                std::printf("kv3: a joystick was plugged in\n");
                // Nothing is opened here: the flag waits for take_plugged_in(), and opening is
                // left to a later open().
                plugged_in_ = true;
            }
            break;
        default:
            break;
    }
}

SDL_Joystick* SdlJoystick::sdl_joystick() const {
    return joystick_;
}

}  // namespace sdlfe
