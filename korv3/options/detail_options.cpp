/*
 * Keeps the game's options in one global block, fills them from rules matched against the
 * machine's numbers, and passes changes on to the game through the hooks. read_detail_settings
 * comes first: it registers the storage, sets defaults from the rules and then loads the saved
 * settings over them. Loaded values do not go through the setters, so apply_options has to follow
 * for the game to take them up. Several settings have a software and a hardware half, and hw
 * chooses the one that the setters and getters use. reset_detail_defaults goes through the same
 * rules again without registering.
 */
#include "korv3/options/detail_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "korv3/settings/named_settings.h"

namespace korv3 {

namespace {

// The settings registry is given addresses inside this block, so it must stay where it is for the
// whole run.
Options g_options{};
// Borrowed from whoever calls set_player_control_record. While it is null, switching the joystick
// leaves the axes alone.
ControlRecord* g_control_record = nullptr;

// Number of elements (items + 1) of a list node; 0 for anything else.
std::int32_t list_count(const qrdr::Node* node) {
    // Element 0 holds the count and counts itself, so a list of three items gives 4 and its items
    // are at 1 to 3. Callers compare the count before they index, which is their only bounds
    // check.
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return 0;
    const qrdr::Node* head = node->value.list;
    if (head[0].type != qrdr::kWhole || head[0].value.i < 1) return 0;
    return head[0].value.i;
}

// Never returns null, so the result can go straight into strcmp; a node of the wrong type then
// simply matches no name.
const char* text_or_empty(const qrdr::Node* node) {
    if (node != nullptr && node->type == qrdr::kText && node->value.text != nullptr) return node->value.text;
    return "";
}

// An unknown name gives 0 and is not an error, so a rule that asks whether it is below 1 holds.
std::int32_t machine_value(const char* name) {
    const MachineInfo& m = g_options.machine;
    if (std::strcmp(name, "CPU_CLASS") == 0) return m.cpu_class;
    if (std::strcmp(name, "CPU_MHZ") == 0) return m.cpu_mhz;
    if (std::strcmp(name, "VIDEO_KB") == 0) return m.video_kb;
    if (std::strcmp(name, "RAM_KB") == 0) return m.ram_kb;
    // Bit 6 of the CPU flags answers this one; the 0x41 set in make_machine_info has it, which
    // gives 1.
    if (std::strcmp(name, "HW_ACCEL") == 0) return static_cast<std::int32_t>((m.cpu_flags >> 6) & 1u);
    return 0;
}

// Whether a rule's condition holds; false also for conditions of no known form.
bool condition_holds(const qrdr::Node* condition) {
    if (condition->type == qrdr::kText) {
        return condition->value.text != nullptr && std::strcmp(condition->value.text, "DEFAULT") == 0;
    }
    // Three items and the head: a machine name, an operator and a value, which may also be a word
    // from kValueWords.
    if (list_count(condition) != 4) return false;
    const qrdr::Node* items = condition->value.list;
    const std::int64_t t = machine_value(text_or_empty(&items[1]));
    const char* op = text_or_empty(&items[2]);
    const std::int64_t v = parse_detail_value(&items[3]);
    if (std::strcmp(op, "==") == 0) return t == v;
    if (std::strcmp(op, "!=") == 0) return t != v;
    if (std::strcmp(op, "<") == 0) return t < v;
    if (std::strcmp(op, "<=") == 0) return t <= v;
    if (std::strcmp(op, ">") == 0) return t > v;
    if (std::strcmp(op, ">=") == 0) return t >= v;
    if (std::strcmp(op, "~=") == 0) {
        // Within two percent of the machine's own number, the limit excluded: for 2000 the values
        // 1961 to 2039 hold and 1960 does not. When the machine's number is 0 this never holds,
        // not even for 0.
        return std::fabs(static_cast<double>(v) - static_cast<double>(t)) < 0.02 * static_cast<double>(t);
    }
    return false;
}

struct ValueWord {
    const char* word;
    std::int32_t value;
};

// Words are compared exactly, case included. HIGH is 0 and LOW is 2, so a smaller number means
// more detail, and a word missing here reads as 0, the same as HIGH or FALSE.
constexpr ValueWord kValueWords[] = {
    {"TRUE", 1},
    {"FALSE", 0},
    {"HIGH", 0},
    {"MEDIUM", 1},
    {"LOW", 2},
    {"CPU_CLASS_8086", 0},
    {"CPU_CLASS_80286", 2},
    {"CPU_CLASS_80386", 3},
    {"CPU_CLASS_80486", 4},
    {"CPU_CLASS_PENTIUM", 5},
    {"CPU_CLASS_PENTIUM_PRO", 6},
    {"CPU_CLASS_PENTIUM_NEWER", 7},
    {"TEXMEM_MAX", 0},
    {"TEXMEM_12MB", 1},
    {"TEXMEM_10MB", 2},
    {"TEXMEM_8MB", 3},
    {"TEXMEM_6MB", 4},
    {"TEXMEM_4MB", 5},
    {"TEXMEM_2MB", 6},
    {"QVID_320x200x16", 2},
    {"QVID_320x240x16", 3},
    {"QVID_640x400x16", 4},
    {"QVID_640x480x16", 5},
    {"QVID_800x600x16", 6},
    {"QVID_1024x768x16", 7},
    {"SOUND_API_DSOUND", 0},
    {"SOUND_API_A3D", 1},
    {"camAttach", 1},
    {"camTether", 0},
    {"camTetherZ", 2},
};

std::uint32_t with_bit(std::uint32_t word, std::uint32_t bit, bool on) {
    return on ? (word | bit) : (word & ~bit);
}

// The current half of a pair.
int half() {
    // Any non-zero hw means hardware, since set_hw_card_flag stores its value as given; the result
    // is therefore always a valid index into a pair.
    return g_options.hw != 0 ? 1 : 0;
}

void switch_sunlight(std::uint32_t flags) {
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle sun = hooks.find_node(6, "sunlight");
    // Without the node nothing is switched, but the flag stays in the block and apply_options
    // tries again.
    if (sun != 0) hooks.set_node_active(sun, (flags & kGfxGlobalLight) != 0);
}

// Levels other than 1 and 2 keep the full scale of 1. Level 2 takes the objects' scale to 0 but
// the camera's only to 0.4. The camera is skipped while it has no handle; the objects' scale is
// passed on regardless.
void pass_object_lod(std::int32_t level) {
    float camera_scale = 1.0f;
    float objects_scale = 1.0f;
    if (level == 2) {
        camera_scale = 0.4f;
        objects_scale = 0.0f;
    } else if (level == 1) {
        camera_scale = 0.75f;
        objects_scale = 0.75f;
    }
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle camera = camera_handle();
    if (camera != 0) hooks.set_camera_lod(camera, camera_scale);
    hooks.set_mech_lod(objects_scale);
}

void pass_effects_level(std::int32_t level) {
    // The hook counts the other way: level 0, the highest detail, becomes 2, and level 2 becomes
    // 0. A level outside the range is not passed on, although set_effects_level has already stored
    // it.
    if (level >= 0 && level <= 2) options_hooks()->set_effects_detail(2 - level);
}

void pass_shadow(std::int32_t level) {
    OptionsHooks& hooks = *options_hooks();
    if (!hooks.hardware_3d()) return;
    // Once the window mode is set, a missing capability 3 draws with 0 instead of the chosen
    // level. The stored level does not change, so the choice is kept.
    if (hooks.window_mode_set() && !hooks.has_capability(3)) {
        hooks.set_view_draw(0);
    } else {
        hooks.set_view_draw(level);
    }
}

void pass_camera_mode(std::int32_t mode) {
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle target = hooks.player_record();
    if (target != 0) hooks.set_camera_controller_mode(target, mode);
}

void pass_invincible(bool on) {
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle vehicle = hooks.player_mech();
    // With cheats blocked the vehicle is actively told to be vulnerable. pass_infinite_ammo
    // differs: it returns early and leaves the weapons as they are.
    if (vehicle != 0) hooks.set_invincible(vehicle, on && g_options.cheat_block == 0);
}

void pass_infinite_ammo(std::int32_t on) {
    if (g_options.cheat_block != 0) return;
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle vehicle = hooks.player_mech();
    if (vehicle == 0) return;
    const ObjectHandle weapons = hooks.mech_weapons(vehicle);
    if (weapons != 0) hooks.set_infinite_ammo(weapons, on == 1);
}

void pass_sound_volume() {
    options_hooks()->set_sound_volume(g_options.sound_volume);
}

void pass_cd_volume() {
    // Stretches 0 to 1 over 0 to 65535 and cuts off the fraction, so 0.5 becomes 32767.
    const auto level = static_cast<std::int32_t>(g_options.cd_volume * 65535.0f);
    options_hooks()->set_music_volume(level, level);
}

void set_slot(ControlSlot& slot, std::int32_t kind, float a, float b, float c) {
    slot.kind = kind;
    slot.values[0] = a;
    slot.values[1] = b;
    slot.values[2] = c;
}

// Rewrites the player's control record's axes for the joystick switch.
void set_control_axes(bool joystick) {
    ControlRecord* record = g_control_record;
    if (record == nullptr || record->change_flag == 0) return;
    // Zero while the slots are being rewritten and 1 again at the end. The check above refuses a
    // record whose flag is 0, so without the last line a second switch would do nothing.
    record->change_flag = 0;
    if (joystick) {
        set_slot(record->slots[0], 3, -0.5f, 0.5f, 0.05f);
        set_slot(record->slots[1], 6, -1.0f, 0.0f, 0.0f);
        // Slots 2 and 3 get only a kind and a first value here; their other values stay as they
        // were, and same_bindings compares those too.
        record->slots[2].kind = 2;
        record->slots[2].values[0] = 1.0f;
        record->slots[3].kind = 1;
        record->slots[3].values[0] = -1.0f;
    } else {
        record->slots[2].kind = 10;
        record->slots[2].values[0] = 1.0f;
        record->slots[2].values[2] = 0.0f;
        record->slots[1].kind = 9;
        record->slots[1].values[0] = 1.0f;
        record->slots[1].values[2] = 0.0f;
        record->slots[0] = ControlSlot{};
        record->slots[3] = ControlSlot{};
    }
    record->change_flag = 1;
}

// Returns the storage so that a caller can register a setting and give it its default in one
// statement, as MouseMode does.
std::int32_t* reg_int(const char* name, std::int32_t root, std::int32_t* storage) {
    register_setting(name, 0, 4, root, storage);
    return storage;
}

void reg_float(const char* name, float* storage, float value) {
    // The second argument is the kind of value: 0 is used here for whole numbers, 1 for floats, 3
    // for the text buffer and 7 for the blocks that hold handles.
    register_setting(name, 1, 4, 1, storage);
    *storage = value;
}

// Runs `fn` with `hw` set to `half_value`, then puts `hw` back.
template <typename Fn>
void with_half(std::int32_t half_value, Fn fn) {
    // The paired setters choose their half by hw, so filling both halves means pretending each
    // mode in turn. The old value has to come back, or the game would go on in the wrong mode.
    const std::int32_t saved = g_options.hw;
    g_options.hw = half_value;
    fn();
    g_options.hw = saved;
}

std::uint32_t compose_gfx_flags(const qrdr::Node* rules, bool hardware) {
    // Starts from nothing, so a flag that is not composed below ends up cleared.
    std::uint32_t flags = 0;
    flags = with_bit(flags, kGfxTransparency, detail_rule_value(rules, "Transparency", 1) != 0);
    flags = with_bit(flags, kGfxLighting, detail_rule_value(rules, "Lighting", 1) != 0);
    flags = with_bit(flags, kGfxPerspective, detail_rule_value(rules, "Perspective", 1) != 0);
    // Each mode has its own key, and without a matching rule the light is on in hardware and off
    // in software.
    const bool global_light = hardware ? detail_rule_value(rules, "GlobalLight_HW", 1) != 0
                                       : detail_rule_value(rules, "GlobalLight_SW", 0) != 0;
    flags = with_bit(flags, kGfxGlobalLight, global_light);
    flags = with_bit(flags, kGfxAllVideoBuffer, detail_rule_value(rules, "AllVideoBuffer", 0) != 0);
    // The one flag that no rule decides: it copies bit 0 of the machine's CPU flags.
    flags = with_bit(flags, kGfxCpuFlag0, (g_options.machine.cpu_flags & 1u) != 0);
    return flags;
}

// The detail halves, set from the rules exactly as the initialisation does;
// `do_register` registers each setting first.
void detail_halves(const qrdr::Node* rules, bool do_register) {
    // Index 0 is software and 1 is hardware, the same order half() uses. Each name serves both as
    // the registered setting and as the key in the rules.
    static const char* const kTexture[2] = {"TextureMemory_SW", "TextureMemory_HW"};
    static const char* const kGfx[2] = {"GfxFlags_SW", "GfxFlags_HW"};
    static const char* const kObject[2] = {"ObjectLOD_SW", "ObjectLOD_HW"};
    static const char* const kEffects[2] = {"EffectsLevel_SW", "EffectsLevel_HW"};
    static const char* const kShadowParts[2] = {"ShadowParts_SW", "ShadowParts_HW"};
    for (int h = 0; h < 2; ++h) {
        if (do_register) register_setting(kTexture[h], 0, 4, 1, &g_options.texture_memory[h]);
        g_options.texture_memory[h] = detail_rule_value(rules, kTexture[h], 0);
    }
    for (int h = 0; h < 2; ++h) {
        if (do_register) register_setting(kGfx[h], 0, 4, 1, &g_options.gfx_flags[h]);
        g_options.gfx_flags[h] = compose_gfx_flags(rules, h == 1);
        // Runs for both halves, so the hardware half has the last word on the node until
        // apply_options switches it by the half in use.
        switch_sunlight(g_options.gfx_flags[h]);
    }
    if (do_register) register_setting("SoundLOD", 0, 4, 1, &g_options.sound_lod);
    g_options.sound_lod = detail_rule_value(rules, "SoundLOD", 0);
    for (int h = 0; h < 2; ++h) {
        if (do_register) register_setting(kObject[h], 0, 4, 1, &g_options.object_lod[h]);
        const std::int32_t level = detail_rule_value(rules, kObject[h], 0);
        // The setter tells the game as well as storing the level, so after the loop the game has
        // the hardware level even in software mode. apply_options puts that right by passing the
        // current half.
        with_half(h, [&] { set_object_lod(level); });
    }
    for (int h = 0; h < 2; ++h) {
        if (do_register) register_setting(kEffects[h], 0, 4, 1, &g_options.effects_level[h]);
        // Without a rule, software gets the middle level 1 and hardware the highest, 0.
        const std::int32_t level = detail_rule_value(rules, kEffects[h], h == 0 ? 1 : 0);
        with_half(h, [&] { set_effects_level(level); });
    }
    for (int h = 0; h < 2; ++h) {
        if (do_register) register_setting(kShadowParts[h], 0, 4, 1, &g_options.shadow_parts[h]);
        const std::int32_t on = detail_rule_value(rules, kShadowParts[h], 0);
        with_half(h, [&] { set_shadow_parts(on); });
    }
    if (do_register) register_setting("Shadow", 0, 4, 1, &g_options.shadow);
    const std::int32_t shadow_level = detail_rule_value(rules, "Shadow", 1);
    // set_shadow drops its value while hw is 0, so the hardware half is forced; otherwise a start
    // in software mode would never store the rule's level.
    with_half(1, [&] { set_shadow(shadow_level); });
}

void options_word_from_rules(const qrdr::Node* rules) {
    // The setters below change only their own bits, so whatever else was in the word has to be
    // cleared first. They also set the cheat mark when a rule turns on a cheat or turns heat
    // management off.
    g_options.game_options = 0;
    set_camera_mode(detail_rule_value(rules, "CameraMode", 1));
    set_invincible(detail_rule_value(rules, "Invincible", 0));
    set_infinite_ammo(detail_rule_value(rules, "InfiniteAmmo", 0));
    set_heat_management(detail_rule_value(rules, "HeatMgmt", 1));
    set_torso_auto_return(detail_rule_value(rules, "TorsoAutoRtn", 0));
    set_throttle_constant(detail_rule_value(rules, "ThrottleConst", 0));
    set_use_joystick(detail_rule_value(rules, "UseJoystick", 1));
    set_kv2_jump_jets(detail_rule_value(rules, "KV2JJets", 0));
    set_fast_menu(detail_rule_value(rules, "FastMenu", 0));
}

// The in-game video mode from its rule; with the display modes, the desktop's
// size as mode 16 when the game knows it.
void in_game_mode_from_rules(const qrdr::Node* rules) {
    g_options.in_game_video_mode = detail_rule_value(rules, "InGameVMode", 5);
    if (!display_modes_switch()) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The default hook answers false, and then the rule's mode and the screen size already in the
    // block both stand.
    if (options_hooks()->desktop_size(&width, &height)) {
        g_options.in_game_video_mode = 16;
        g_options.screen_width = width;
        g_options.screen_height = height;
    }
}

// The text 4032, the default controls file name, cut to fit its buffer.
std::string default_controls_name() {
    const char* text = options_hooks()->message_text(4032);
    if (text == nullptr) return {};
    // At most one character less than the buffer, so that read_detail_settings can copy the name
    // over zeroes and keep an end mark.
    return std::string(text, strnlen(text, sizeof(g_options.active_controls) - 1));
}

// Numbers 0 and 1 become the two intensity scales and number 2 the factor; the flags become flags
// a and b.
struct IntensityRow {
    float numbers[3];
    std::int32_t flags[2];
};

// Low, medium and high, in the order of kIntensityKeys, because one index picks from both. The
// medium row is neutral: scales and factor are 1 and the flags are off.
constexpr IntensityRow kIntensityTable[3] = {
    {{0.5f, 1.2f, 0.7f}, {1, 1}},
    {{1.0f, 1.0f, 1.0f}, {0, 0}},
    {{1.2f, 0.6f, 1.3f}, {0, 0}},
};
constexpr const char* kIntensityKeys[3] = {"low", "medium", "high"};

// A number of the intensity file: a whole number or a decimal, or a
// one-element list of one.
bool intensity_number(const qrdr::Node* node, float* out) {
    // A count of 2 is the head and one item. Only one level is unwrapped, so a list inside that
    // list is refused.
    if (list_count(node) == 2) node = &node->value.list[1];
    if (node->type == qrdr::kWhole) {
        *out = static_cast<float>(node->value.i);
        return true;
    }
    if (node->type == qrdr::kDecimal) {
        *out = node->value.f;
        return true;
    }
    return false;
}

// The row's five numbers from the intensity file, all five or none.
void intensity_from_file(const qrdr::Node* tree, const char* key, IntensityRow* row) {
    const qrdr::Node* entry = qrdr::find_value(tree, key);
    // Five items and the head: three numbers at 1 to 3, then two flags at 4 and 5 that must be
    // whole numbers.
    if (list_count(entry) != 6) return;
    const qrdr::Node* items = entry->value.list;
    // Read into a copy first, so that a bad item halfway leaves the caller's built-in row whole
    // instead of mixing the two.
    IntensityRow read{};
    for (int i = 0; i < 3; ++i) {
        if (!intensity_number(&items[1 + i], &read.numbers[i])) return;
    }
    for (int i = 0; i < 2; ++i) {
        if (items[4 + i].type != qrdr::kWhole) return;
        read.flags[i] = items[4 + i].value.i;
    }
    *row = read;
}

}  // namespace

// ---- The default hooks.

namespace {

// The count of operations and the labels of the default bodies written below.
#define KV3_HOOK_TABLE "korv3/options/options_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Stops the build when an operation is added to the table or taken out while this number stays the
// same.
static_assert(kOperationCount == 35, "the options hooks have 35 operations, slots 2 to 36");

// Both are set up at compile time, so code that runs before main can already reach working hooks.
constinit OptionsHooks g_default_hooks;
constinit qgame::HookSlot<OptionsHooks> g_hooks{&g_default_hooks};

}  // namespace

// The default bodies that only report.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(OptionsHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/options/options_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

// The default bodies that do more than report.

// The camera's field of view: the callers divide by both answers, so they are
// 1 until the camera is carried out; only the camera was an argument of the
// old routine.
void OptionsHooks::camera_fov(ObjectHandle camera, float* horizontal, float* vertical) {
    qgame::Report<void>{this, kLabel_camera_fov}(camera);
    if (horizontal != nullptr) *horizontal = 1.0f;
    if (vertical != nullptr) *vertical = 1.0f;
}

// Without a window there is no desktop to measure; the caller keeps its own
// screen size. Nothing is reported: the old routine answered this itself.
bool OptionsHooks::desktop_size(std::int32_t*, std::int32_t*) {
    return false;
}

// Reader files need nothing of the game: the default reads them itself.
qrdr::Node* OptionsHooks::read_reader_file(const char* name) {
    if (name == nullptr) return nullptr;
    return qrdr::load_entry(name);
}

// The counterpart of read_reader_file: a table that replaces one with its own way of making nodes
// has to replace the other as well.
void OptionsHooks::free_reader_node(qrdr::Node* node) {
    qrdr::free_node(node);
}

// ---- The block and the hooks.

MachineInfo make_machine_info(std::int64_t ram_mb) {
    MachineInfo info{};
    // Copies the twelve letters without an end mark; the rest of the structure is already zero.
    std::memcpy(info.vendor, "GenuineIntel", 12);
    info.cpu_class = 6;
    info.cpu_mhz = 2000;
    info.cpu_flags = 0x41;
    constexpr std::int64_t kMaxRamKb = 4194303;
    const std::int64_t mb = ram_mb < 0 ? 0 : ram_mb;
    // The limit is checked before multiplying, so a huge size cannot overflow: 4095 MB gives
    // 4193280, 4096 MB and more give 4194303, and a negative size gives 0.
    info.ram_kb = static_cast<std::int32_t>(mb > kMaxRamKb / 1024 ? kMaxRamKb : mb * 1024);
    info.video_kb = 0;
    info.texture_kb = 262144;
    return info;
}

// Writing through this reference skips the setters, so the game hears of such a change only when
// apply_options runs.
Options& options_block() {
    return g_options;
}

OptionsHooks* options_hooks() {
    return g_hooks.get();
}

void options_hooks_install(OptionsHooks* hooks) {
    g_hooks.install(hooks);
}

void set_player_control_record(ControlRecord* record) {
    // Keeps the pointer, not a copy, so the record has to live until another one or null is set.
    g_control_record = record;
}

ControlRecord* player_control_record() {
    return g_control_record;
}

// Compares every value of every slot exactly, including those set_control_axes leaves from an
// earlier state, so two records with the same kinds can still differ.
bool same_bindings(const ControlRecord& a, const ControlRecord& b) {
    if (a.change_flag != b.change_flag || a.changed_flag != b.changed_flag) return false;
    for (int k = 0; k < 4; ++k) {
        if (a.slots[k].kind != b.slots[k].kind) return false;
        for (int v = 0; v < 3; ++v) {
            if (a.slots[k].values[v] != b.slots[k].values[v]) return false;
        }
    }
    return true;
}

// ---- The rules.

std::int32_t parse_detail_value(const qrdr::Node* node) {
    if (node == nullptr) return 0;
    if (node->type == qrdr::kWhole) return node->value.i;
    if (node->type == qrdr::kDecimal) {
        const double d = static_cast<double>(node->value.f);
        // Differs from the old game: a NaN or a magnitude past 64 bits gives 0
        // instead of an undefined conversion.
        if (!(std::fabs(d) < 9223372036854775808.0)) return 0;
        // Cuts towards zero, so 2.9 gives 2 and -1.5 gives -1. A number too large for 32 bits
        // keeps its low 32 bits: 4294967808 gives 512.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d)));
    }
    if (node->type != qrdr::kText || node->value.text == nullptr) return 0;
    for (const ValueWord& word : kValueWords) {
        if (std::strcmp(node->value.text, word.word) == 0) return word.value;
    }
    return 0;
}

// The first rule whose condition holds gives the value, so a DEFAULT rule belongs last. With
// "RAM_KB >= 32768" giving 0 and then DEFAULT giving 2, a machine with 65536 KB gets 0 and one
// with 16384 KB gets 2. Null rules, a missing key or no match give the fallback.
std::int32_t detail_rule_value(const qrdr::Node* rules, const char* key, std::int32_t fallback) {
    if (rules == nullptr || key == nullptr) return fallback;
    const qrdr::Node* list = qrdr::find_value(rules, key);
    const std::int32_t count = list_count(list);
    for (std::int32_t i = 1; i < count; ++i) {
        const qrdr::Node* rule = &list->value.list[i];
        // A rule needs a condition and a value. A shorter one is passed over and the search goes
        // on.
        if (list_count(rule) < 3) continue;
        if (condition_holds(&rule->value.list[1])) return parse_detail_value(&rule->value.list[2]);
    }
    return fallback;
}

// ---- Intensity.

void set_intensity(std::int32_t level) {
    g_options.intensity = level;
    // Only the row is limited to 0 to 2; the stored level stays as given. Level 7 uses the high
    // row, yet intensity() answers 7.
    const int row_index = level < 0 ? 0 : (level > 2 ? 2 : level);
    IntensityRow row = kIntensityTable[row_index];
    OptionsHooks& hooks = *options_hooks();
    // The file is read again on each call and replaces the built-in row only when its entry is
    // complete. The row holds copies, so the tree can be freed before they are used.
    if (qrdr::Node* tree = hooks.read_reader_file("intensity.qrd")) {
        intensity_from_file(tree, kIntensityKeys[row_index], &row);
        hooks.free_reader_node(tree);
    }
    g_options.intensity_scales[0] = row.numbers[0];
    g_options.intensity_scales[1] = row.numbers[1];
    g_options.intensity_factor = row.numbers[2];
    g_options.intensity_flag_a = row.flags[0] != 0 ? 1 : 0;
    g_options.intensity_flag_b = row.flags[1] != 0 ? 1 : 0;
}

std::int32_t intensity() {
    return g_options.intensity;
}

float* intensity_factor_ptr() {
    // Points into the global block, so it stays valid and shows later changes by set_intensity.
    return &g_options.intensity_factor;
}

std::uint8_t* intensity_flag_b_ptr() {
    return &g_options.intensity_flag_b;
}

// ---- Hardware card.

void set_hw_card_flag(std::int32_t value) {
    g_options.hw_card_flag = value;
    g_options.hw = value;
}

void set_hw_card_dev(std::int32_t value) {
    g_options.hw_card_dev = value;
    // A device number of 0 or more means that a card is there. This overwrites what
    // set_hw_card_flag stored, so the later of the two calls decides the mode.
    g_options.hw_card_flag = value >= 0 ? 1 : 0;
    g_options.hw = g_options.hw_card_flag;
}

std::int32_t hw_card_dev() {
    return g_options.hw_card_dev;
}

// ---- Setters and getters.

void set_options_word(std::uint32_t word) {
    // Replaces the whole word and tells the game nothing; apply_options passes the bits on.
    g_options.game_options = word;
}

void set_camera_mode(std::int32_t mode) {
    // At most one of the two camera bits stays set: 0 is neither, 1 is attach and 2 is the Z
    // tether, matching the camera words in kValueWords. Another mode leaves the bits alone but
    // still goes to the hook.
    std::uint32_t& word = g_options.game_options;
    if (mode == 0) {
        word &= ~(kOptCameraAttach | kOptCameraTetherZ);
    } else if (mode == 1) {
        word = (word | kOptCameraAttach) & ~kOptCameraTetherZ;
    } else if (mode == 2) {
        word = (word | kOptCameraTetherZ) & ~kOptCameraAttach;
    }
    pass_camera_mode(mode);
}

void set_fast_menu(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptFastMenu, on != 0);
}

std::int32_t fast_menu() {
    return (g_options.game_options & kOptFastMenu) != 0 ? 1 : 0;
}

void set_invincible(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptInvincible, on != 0);
    // The mark records that a cheat was on at some point, so turning the cheat off does not clear
    // it.
    if (on != 0) g_options.cheat_mark = 1;
    pass_invincible(on != 0);
}

void set_infinite_ammo(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptInfiniteAmmo, on != 0);
    if (on != 0) g_options.cheat_mark = 1;
    pass_infinite_ammo(on);
}

void set_heat_management(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptHeatManagement, on != 0);
    // The other way round from the cheats above: playing without heat management is what sets the
    // mark.
    if (on == 0) g_options.cheat_mark = 1;
}

std::int32_t heat_management() {
    return (g_options.game_options & kOptHeatManagement) != 0 ? 1 : 0;
}

void set_torso_auto_return(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptTorsoAutoReturn, on != 0);
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle vehicle = hooks.player_mech();
    if (vehicle != 0) hooks.set_torso_return(vehicle, on == 1);
}

std::int32_t torso_auto_return() {
    return (g_options.game_options & kOptTorsoAutoReturn) != 0 ? 1 : 0;
}

void set_throttle_constant(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptThrottleConstant, on != 0);
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle vehicle = hooks.player_mech();
    // The hook's value is the reverse of the option: a constant throttle passes 0, otherwise 1.
    if (vehicle != 0) hooks.set_throttle_hold(vehicle, on != 0 ? 0 : 1);
}

std::int32_t throttle_constant() {
    return (g_options.game_options & kOptThrottleConstant) != 0 ? 1 : 0;
}

void set_use_joystick(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptUseJoystick, on != 0);
    set_control_axes(on != 0);
    OptionsHooks& hooks = *options_hooks();
    const ObjectHandle vehicle = hooks.player_mech();
    // Without a vehicle the bit and the axes have still changed; apply_options calls this setter
    // again and so reaches a vehicle that came later.
    if (vehicle != 0) hooks.set_mech_flags(vehicle, on != 0 ? 6 : 3);
}

std::int32_t use_joystick() {
    return (g_options.game_options & kOptUseJoystick) != 0 ? 1 : 0;
}

void set_kv2_jump_jets(std::int32_t on) {
    g_options.game_options = with_bit(g_options.game_options, kOptKv2JumpJets, on != 0);
}

std::int32_t kv2_jump_jets() {
    return (g_options.game_options & kOptKv2JumpJets) != 0 ? 1 : 0;
}

void set_shadow_parts(std::int32_t on) {
    g_options.shadow_parts[half()] = on;
    options_hooks()->set_shadow_parts(on != 0);
}

std::int32_t shadow_parts() {
    return g_options.shadow_parts[half()];
}

void set_shadow(std::int32_t level) {
    // Shadows exist only in hardware mode; in software mode the level is
    // neither kept nor passed on.
    if (g_options.hw == 0) return;
    g_options.shadow = level;
    pass_shadow(level);
}

std::int32_t shadow() {
    // Software mode reports 0 but leaves the stored level alone, so it is back as soon as hw is
    // set again.
    return g_options.hw != 0 ? g_options.shadow : 0;
}

void set_effects_level(std::int32_t level) {
    g_options.effects_level[half()] = level;
    pass_effects_level(level);
}

std::int32_t effects_level() {
    return g_options.effects_level[half()];
}

void set_object_lod(std::int32_t level) {
    g_options.object_lod[half()] = level;
    pass_object_lod(level);
}

std::int32_t object_lod() {
    return g_options.object_lod[half()];
}

void set_sound_lod(std::int32_t level) {
    g_options.sound_lod = level;
}

std::int32_t sound_lod() {
    return g_options.sound_lod;
}

void set_texture_memory(std::int32_t value) {
    g_options.texture_memory[half()] = value;
}

void set_gfx_flags(std::uint32_t flags) {
    g_options.gfx_flags[half()] = flags;
    switch_sunlight(flags);
}

std::uint32_t gfx_flags() {
    return g_options.gfx_flags[half()];
}

void set_sound_volume(float volume) {
    g_options.sound_volume = volume;
    pass_sound_volume();
}

float sound_volume() {
    return g_options.sound_volume;
}

void set_cd_volume(float volume) {
    g_options.cd_volume = volume;
    pass_cd_volume();
}

float cd_volume() {
    return g_options.cd_volume;
}

ObjectHandle camera_handle() {
    // The third element of the registered camera block is the handle. It is 0 after
    // read_detail_settings, and pass_object_lod takes 0 as no camera.
    return static_cast<ObjectHandle>(g_options.camera[2]);
}

// ---- Initialising, applying, saving, resetting.

int read_detail_settings(const char* detail_file) {
    Options& o = g_options;
    o.machine = MachineInfo{};
    o.cmd_map = nullptr;
    o.hw = 0;
    OptionsHooks& hooks = *options_hooks();
    qrdr::Node* rules = nullptr;
    // No file name is allowed, and then the fallbacks apply. A named file that cannot be read ends
    // here with 0, before anything is registered and with the machine numbers still zero.
    if (detail_file != nullptr) {
        rules = hooks.read_reader_file(detail_file);
        if (rules == nullptr) return 0;
    }
    // Must come before the rules are used, since their conditions compare against these numbers.
    // The source has to hold at least a whole MachineInfo.
    std::memcpy(&o.machine, settings_defaults(), sizeof(o.machine));
    // The wide and desktop modes (11 to 20) are offered and set only with the display-modes switch.
    wide_modes = display_modes_switch();

    register_setting("HWCardFlag", 0, 4, 1, &o.hw_card_flag);
    const auto card = static_cast<std::int32_t>(settings_flags(255));
    set_hw_card_flag(card);
    register_setting("HWCardDev", 0, 4, 1, &o.hw_card_dev);
    // Sets the flag and hw once more from the device: a card gives 999 and 1, no card gives -1 and
    // 0.
    set_hw_card_dev(card != 0 ? 999 : -1);

    detail_halves(rules, true);

    register_setting("GameOptions", 0, 4, 1, &o.game_options);
    options_word_from_rules(rules);

    reg_float("MouseAccelX", &o.mouse_accel_x, 1.3f);
    reg_float("MouseAccelY", &o.mouse_accel_y, 1.3f);
    reg_float("JoyAccelX", &o.joy_accel_x, 1.3f);
    reg_float("JoyAccelY", &o.joy_accel_y, 1.3f);
    reg_int("GameIntensity", 1, &o.intensity);
    set_intensity(1);
    *reg_int("MouseMode", 1, &o.mouse_mode) = 2;
    reg_float("SoundVolume", &o.sound_volume, 0.5f);
    pass_sound_volume();
    reg_float("CDVolume", &o.cd_volume, 0.5f);
    pass_cd_volume();
    *reg_int("VStride", 2, &o.vstride) = 1;
    register_setting("Camera", 7, 12, 2, o.camera);
    register_setting("Render", 7, 40, 2, &o.render);
    register_setting("Display", 7, 40, 2, &o.display);
    register_setting("Window", 7, 40, 2, &o.window);
    if (display_modes_switch()) {
        *reg_int("ScreenWidth", 1, &o.screen_width) = 1920;
        *reg_int("ScreenHeight", 1, &o.screen_height) = 1080;
    }
    reg_int("VMode", 2, &o.video_mode);
    o.video_mode = detail_rule_value(rules, "VMode", 5);
    set_video_mode(o.video_mode);
    reg_int("InGameVMode", 1, &o.in_game_video_mode);
    // Follows the 1920 by 1080 default, because it may replace that size with the desktop's.
    in_game_mode_from_rules(rules);
    register_setting("ActiveCtlCfg", 3, sizeof(o.active_controls), 1, o.active_controls);
    const std::string controls = default_controls_name();
    std::memset(o.active_controls, 0, sizeof(o.active_controls));
    std::memcpy(o.active_controls, controls.data(), controls.size());

    hooks.controls_defaults();
    o.cmd_map = find_setting("DefaultCmdMap");

    // Comes after the registrations and rule defaults, so that saved values win over them. Only
    // the block changes here; the hooks have so far been given the defaults.
    settings_load();
    // A saved name may fill the whole buffer; the controls loader needs its end.
    o.active_controls[sizeof(o.active_controls) - 1] = '\0';
    hooks.read_controls(o.active_controls);

    // Cleared after the load, so that no stored handle survives it; the code that uses a handle
    // skips its work when it is 0.
    o.camera[2] = 0;
    o.render.handle = 0;
    o.display.handle = 0;
    o.window.handle = 0;
    if (rules != nullptr) hooks.free_reader_node(rules);
    return 1;
}

void apply_options() {
    Options& o = g_options;
    std::int32_t mode = 0;
    // If a loaded word has both camera bits, attach wins, and set_camera_mode then clears the
    // other bit.
    if ((o.game_options & kOptCameraAttach) != 0) {
        mode = 1;
    } else if ((o.game_options & kOptCameraTetherZ) != 0) {
        mode = 2;
    }
    set_camera_mode(mode);
    if ((o.game_options & kOptInvincible) != 0) o.cheat_mark = 1;
    pass_invincible((o.game_options & kOptInvincible) != 0);
    if ((o.game_options & kOptInfiniteAmmo) != 0) o.cheat_mark = 1;
    pass_infinite_ammo((o.game_options & kOptInfiniteAmmo) != 0 ? 1 : 0);
    // Writes the bit back unchanged; the call is made for the hook behind the setter, which needs
    // a vehicle to be there.
    set_torso_auto_return(torso_auto_return());
    set_throttle_constant(throttle_constant());
    const int h = half();
    options_hooks()->set_shadow_parts(o.shadow_parts[h] != 0);
    pass_effects_level(o.effects_level[h]);
    pass_object_lod(o.object_lod[h]);
    switch_sunlight(o.gfx_flags[h]);
    set_video_mode(o.video_mode);
    set_use_joystick(use_joystick());
    // Only the level needs to be right beforehand: this works out the scales, the factor and the
    // flags from it again.
    set_intensity(o.intensity);
    if (o.hw != 0) pass_shadow(o.shadow);
    pass_sound_volume();
    pass_cd_volume();
}

void save_options() {
    // A failed save is only printed, and the controls are cleared either way.
    if (!settings_save()) std::printf("kv3: the options could not be written to settings.reg\n");
    options_hooks()->controls_clear();
}

bool reset_detail_defaults(DetailResetFacade* facade, std::string* error) {
    Options& o = g_options;
    OptionsHooks& hooks = *options_hooks();
    // An unreadable file does not stop the reset: the rules are null and every setting takes its
    // fallback. The card, hw and the VMode setting are not reset.
    qrdr::Node* rules = hooks.read_reader_file("detail.qrd");
    detail_halves(rules, false);
    options_word_from_rules(rules);
    o.mouse_accel_x = o.mouse_accel_y = o.joy_accel_x = o.joy_accel_y = 1.3f;
    set_intensity(1);
    o.mouse_mode = 2;
    set_sound_volume(0.5f);
    set_cd_volume(0.5f);
    if (display_modes_switch()) {
        o.screen_width = 1920;
        o.screen_height = 1080;
    }
    // Has to come after the fixed screen size, which it overwrites when the desktop's size is
    // known.
    in_game_mode_from_rules(rules);
    if (rules != nullptr) hooks.free_reader_node(rules);
    // Without a facade only the block and the game are reset; nothing is saved, and that counts as
    // success.
    if (facade == nullptr) return true;
    facade->reset_controls("keys\\" + default_controls_name() + ".qrd");
    // The controls are reset before the save. If the save fails, the new values stay in force and
    // only the result and the error text tell of it.
    if (!facade->save_settings()) {
        if (error != nullptr) *error = "the settings could not be written to settings.reg";
        return false;
    }
    return true;
}

}  // namespace korv3
