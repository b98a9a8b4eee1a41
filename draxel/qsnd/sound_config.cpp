/*
 * Brings up the sound output and turns a configuration entry into the banks, groups and formats
 * held in sound_state(). load_config opens the device, loads the entry as a node tree, reads the
 * values both layouts share and then hands the tree to one of two layout readers, picked by its
 * SYNTAX value. A value of the wrong shape is left out with a report instead of failing the load.
 * The banks get their buffers later, from load_bank_sounds, which calls apply_level to give the
 * primary buffer the format of the chosen level.
 */
#include "draxel/qsnd/sound_config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/config_items.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_wave.h"
#include "draxel/switches/switches.h"

namespace qsnd {

namespace {

using namespace items;

constexpr const char* kInitSource = "qsnd_init";
constexpr std::uint32_t kReadError = 512;

// The configuration entry being read, for the lines about what it leaves out.
std::string g_entry = "sounds.qrd";

// A value that should be a list but is not counts as absent, with a word.
const qrdr::Node* find_list(const qrdr::Node* node, const char* key) {
    const qrdr::Node* value = qrdr::find_value(node, key);
    if (value == nullptr) return nullptr;
    if (is_list(value)) return value;
    qerr::reportf(kReadError, kInitSource, 0, "%s: the %s value is not a list, left out", g_entry.c_str(),
                  key);
    return nullptr;
}

// The value's four bytes taken as a decimal, whatever its type.
float as_stored(const qrdr::Node* node) {
    // Nothing is converted: a whole number 2 would come out as about 2.8e-45, so queue lifetimes,
    // ranges and MINDELAY must be stored as decimals. VOLUME and SPEED_OF_SOUND go through
    // number_of instead.
    return node->value.f;
}

// Owns the extras, while sounds hold bare pointers to them. Growing the list moves just the
// unique_ptrs, so a record keeps its address until free_extra erases it.
std::vector<std::unique_ptr<SoundExtra>>& extras() {
    static std::vector<std::unique_ptr<SoundExtra>> list;
    return list;
}

// ---- Layout 2.

void read_sound_2(Sound& sound, const qrdr::Node* list, ExtrasReader reader) {
    // Name and file go by place, the rest by key. Both strings are kept as bare pointers, so their
    // text must outlive the sound.
    sound = Sound{};
    sound.kind = kKindSound;
    const std::int32_t n = item_count(list);
    if (n >= 1) sound.name = text_of(item(list, 1));
    if (n >= 2) sound.file = text_of(item(list, 2));
    struct FlagKey {
        const char* key;
        std::uint32_t flag;
    };
    static constexpr FlagKey kFlags[] = {{"3D", k3D},
                                         {"LOOPED", kLooped},
                                         {"FREQUENCY", kFrequency},
                                         {"HARDWARE", kHardware},
                                         {"PURGEABLE", kPurgeable},
                                         {"VOICE", kVoice}};
    // The presence of the key sets the flag; its value is not looked at.
    for (const FlagKey& f : kFlags) {
        if (qrdr::find_value(list, f.key) != nullptr) sound.flags |= f.flag;
    }
    if (const qrdr::Node* queue = find_list(list, "QUEUE")) {
        sound.flags |= kQueue;
        if (item_count(queue) >= 1) sound.queue_lifetime = as_stored(item(queue, 1));
    }
    float volume = 0.0f;
    // Held between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0. The negated test also turns NaN into
    // 0, which a plain test for below zero would let through.
    if (number_of(qrdr::find_value(list, "VOLUME"), volume)) {
        if (volume > 1.0f) volume = 1.0f;
        if (!(volume >= 0.0f)) volume = 0.0f;
        sound.volume = volume;
    }
    // A RANGE makes the sound positional even without the 3D key.
    if (const qrdr::Node* range = find_list(list, "RANGE")) {
        sound.flags |= k3D;
        if (item_count(range) >= 1) sound.range_min = as_stored(item(range, 1));
        if (item_count(range) >= 2) sound.range_max = as_stored(item(range, 2));
    }
    // Comes last so the reader sees the finished sound. The address it gets stays good because
    // read_bank_2 sizes the vector before reading into it.
    sound.extra = reader != nullptr ? reader(&sound, list) : nullptr;
}

bool in_names(const qrdr::Node* names, const char* name) {
    for (std::int32_t i = 1; i <= item_count(names); ++i) {
        if (name != nullptr && is_text(item(names, i), name)) return true;
    }
    return false;
}

void read_bank_2(const char* name, const qrdr::Node* list, ExtrasReader reader) {
    SoundState& s = sound_state();
    auto bank = std::make_unique<Bank>();
    bank->name = name;
    const std::int32_t n = item_count(list);
    const bool has_sub_set = qrdr::find_value(list, "SUB_SET") != nullptr;
    // SUB_SET and its value take two of the items: two sound lists plus that pair make n = 4 and
    // room for two sounds.
    bank->sounds.resize(static_cast<std::size_t>(std::max(has_sub_set ? n - 2 : n, 0)));
    if (const qrdr::Node* sub = find_list(list, "SUB_SET")) {
        for (std::int32_t i = 1; i <= item_count(sub); ++i) {
            const char* sub_name = text_of(item(sub, i));
            // An unknown name keeps its place as null, which loading, releasing and searching pass
            // over. This bank is not in the state yet, so a sub-set must be listed before the bank
            // that uses it.
            bank->sub_banks.push_back(sub_name != nullptr ? find_bank(sub_name) : nullptr);
        }
    }
    Bank* raw = bank.get();
    s.banks.push_back(std::move(bank));
    std::size_t k = 0;
    // A text item is a key and its value is skipped with it; otherwise the SUB_SET list would be
    // read as a sound. k counts the sound lists and is checked against the room made above.
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* it = item(list, i);
        if (it->type == qrdr::kList) {
            if (k < raw->sounds.size()) read_sound_2(raw->sounds[k], it, reader);
            ++k;
        } else if (it->type == qrdr::kText) {
            ++i;  // a key and its value
        }
    }
}

void read_levels(const qrdr::Node* formats) {
    SoundState& s = sound_state();
    // Same order as kQualityArchives, so one level number picks both the archive and the format.
    const char* keys[3] = {"HIGH", medium_key(), "LOW"};
    for (int level = 0; level < 3; ++level) {
        const qrdr::Node* format = find_list(formats, keys[level]);
        if (format == nullptr || item_count(format) < 3) continue;
        s.level_present[level] = 1;
        s.level_formats[level].rate = item(format, 1)->value.i;
        s.level_formats[level].bits = item(format, 2)->value.i;
        // The configured channel count is used only with the fixes switch on; otherwise the level
        // is mono whatever the entry says.
        s.level_formats[level].channels = korv3::fixes_switch() ? item(format, 3)->value.i : 1;
    }
}

void read_layout_2(const qrdr::Node* root, ExtrasReader reader, std::int32_t demo) {
    if (const qrdr::Node* formats = find_list(root, "PLAYBACK_FORMAT")) read_levels(formats);
    // The demo filter hangs on DEMO_SETS: without that list, or with demo at 0, no set is filtered
    // out and DEMO_GROUPS is not looked up.
    const qrdr::Node* demo_sets = demo != 0 ? find_list(root, "DEMO_SETS") : nullptr;
    const qrdr::Node* demo_groups = demo_sets != nullptr ? find_list(root, "DEMO_GROUPS") : nullptr;
    if (const qrdr::Node* sets = find_list(root, "SETS")) {
        // Items come in pairs, name then list; a last item without a partner is passed over
        // without a report.
        for (std::int32_t i = 1; i + 1 <= item_count(sets); i += 2) {
            const char* name = text_of(item(sets, i));
            const qrdr::Node* list = item(sets, i + 1);
            if (name == nullptr || !is_list(list)) {
                qerr::reportf(kReadError, kInitSource, 0,
                              "%s: SETS item %d is not a bank name and its list, left out", g_entry.c_str(),
                              static_cast<int>(i));
                continue;
            }
            if (demo_sets != nullptr && !in_names(demo_sets, name)) continue;
            read_bank_2(name, list, reader);
        }
    }
    if (const qrdr::Node* groups = find_list(root, "SOUND_GROUPS"))
        (void)read_groups(groups, demo_groups, reader);
}

// ---- Layout 1: positional sound lists.

void read_sound_1(Sound& sound, const qrdr::Node* list) {
    sound = Sound{};
    sound.queue_lifetime = 0.0f;
    const std::int32_t n = item_count(list);
    sound.name = text_of(item(list, 1));
    sound.file = text_of(item(list, 2));
    std::int32_t at = 3;
    if (n >= 3 && item(list, 3)->type == qrdr::kDecimal) {
        sound.volume = item(list, 3)->value.f;
        at = 4;
    }
    static constexpr std::uint32_t kOrder[3] = {kLooped, k3D, kPurgeable};
    // An optional decimal volume moves the flags on by one place: they are items 3 to 5 without it
    // and 4 to 6 with it. A missing item leaves its flag off.
    for (int f = 0; f < 3; ++f) {
        const std::int32_t i = at + f;
        if (i <= n && is_text(item(list, i), "TRUE")) sound.flags |= kOrder[f];
    }
    // The range counts only when both values are there and nothing follows: exactly 7 items
    // without a volume, 8 with one.
    if (n == at + 4) {
        sound.range_min = as_stored(item(list, at + 3));
        sound.range_max = as_stored(item(list, at + 4));
    }
}

void read_layout_1(const qrdr::Node* root) {
    SoundState& s = sound_state();
    if (const qrdr::Node* sets = find_list(root, "SETS")) {
        for (std::int32_t i = 1; i + 1 <= item_count(sets); i += 2) {
            const char* name = text_of(item(sets, i));
            const qrdr::Node* list = item(sets, i + 1);
            if (name == nullptr || !is_list(list)) {
                qerr::reportf(kReadError, kInitSource, 0,
                              "%s: SETS item %d is not a bank name and its list, left out", g_entry.c_str(),
                              static_cast<int>(i));
                continue;
            }
            auto bank = std::make_unique<Bank>();
            bank->name = name;
            bank->sounds.resize(static_cast<std::size_t>(item_count(list)));
            for (std::int32_t k = 1; k <= item_count(list); ++k) {
                const qrdr::Node* it = item(list, k);
                // A shorter item leaves a default Sound in its slot, so the others keep their
                // places.
                if (item_count(it) >= 2) read_sound_1(bank->sounds[static_cast<std::size_t>(k - 1)], it);
            }
            s.banks.push_back(std::move(bank));
        }
    }
    if (const qrdr::Node* groups = find_list(root, "SOUND_GROUPS"))
        (void)read_groups(groups, nullptr, nullptr);
}

// The values both layouts share, read before either layout's own.
void read_common(const qrdr::Node* root) {
    SoundState& s = sound_state();
    if (const qrdr::Node* tracks = find_list(root, "CD_TRACKS")) {
        if (sound_device().cd_tracks) sound_device().cd_tracks(tracks);
    }
    if (const char* path = text_of(qrdr::find_value(root, "SOUND_PATH"))) {
        // A new path goes behind those already set, and find_on_sound_path searches from the end,
        // so the newest folders win.
        if (s.sound_path_set != 0) s.sound_path += ";";
        s.sound_path += path;
        s.sound_path_set = 1;
    }
    float speed = 0.0f;
    if (number_of(qrdr::find_value(root, "SPEED_OF_SOUND"), speed)) set_speed_of_sound(speed);
}

}  // namespace

// The fixes switch decides which spelling is looked up, so it also decides whether a given
// configuration's middle level is found.
const char* medium_key() {
    return korv3::fixes_switch() ? "MEDIUM" : "MED";
}

std::int32_t open_device() {
    SoundState& s = sound_state();
    platform::SoundOutput* out = output();
    if (out == nullptr) return sound_error_name(platform::kSoundNoDriver, kInitSource, 992);
    if (!sound_error_name(out->open(nullptr, nullptr, nullptr), kInitSource, 992)) return 0;
    void* window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(s.window));
    if (!sound_error_name(out->set_cooperative_level(window, 1), kInitSource, 995)) return 0;
    std::int32_t caps = 0;
    if (!sound_error_name(out->speaker_config(caps), kInitSource, 999)) return 0;
    s.device_caps = static_cast<std::uint16_t>(caps);
    platform::SoundBufferDesc desc;
    desc.flags = platform::kSoundPrimaryBuffer | platform::kSoundCtrlPan | platform::kSoundCtrlVolume;
    std::int32_t id = 0;
    if (!sound_error_name(out->create_buffer(desc, id), kInitSource, 1027)) return 0;
    s.primary_buffer = static_cast<std::uint32_t>(id);
    s.primary_ready = 1;
    platform::PcmFormat format{};
    if (!sound_error_name(out->get_format(id, format), kInitSource, 1047)) return 0;
    s.primary_format = from_pcm(format);
    return 1;
}

std::int32_t load_config(std::uint32_t window, const char* name, ExtrasReader reader, std::int32_t demo) {
    SoundState& s = sound_state();
    if (s.configured != 0 || s.started == 0) return 0;
    if (window != 0) s.window = window;
    if (!open_device()) return 0;
    // Set as soon as the device is open, so an entry that cannot be loaded still counts as
    // configured and a second call answers 0.
    s.configured = 1;
    qrdr::free_node(s.configuration);
    s.configuration = name != nullptr ? qrdr::load_entry(name) : nullptr;
    g_entry = name != nullptr ? name : "(null)";
    if (s.configuration == nullptr) {
        qerr::reportf(kReadError, kInitSource, 1114, "Failed to find menu sounds (%s)",
                      name ? name : "(null)");
        return 0;
    }
    const qrdr::Node* root = s.configuration;
    // A missing SYNTAX, or one that is not a whole number, means layout 1. Another number reads
    // nothing from the tree but still answers 1.
    std::int32_t syntax = 1;
    const qrdr::Node* syntax_node = qrdr::find_value(root, "SYNTAX");
    if (syntax_node != nullptr && syntax_node->type == qrdr::kWhole) syntax = syntax_node->value.i;
    if (syntax != 1 && syntax != 2) return 1;
    read_common(root);
    if (syntax == 2) {
        read_layout_2(root, reader, demo);
    } else {
        read_layout_1(root);
    }
    return 1;
}

SoundExtra* read_extra(void*, const qrdr::Node* node) {
    if (node == nullptr) return nullptr;
    const qrdr::Node* delay = find_list(node, "MINDELAY");
    const qrdr::Node* subtitle = find_list(node, "SUBTITLE");
    if (delay == nullptr && subtitle == nullptr) return nullptr;
    auto extra = std::make_unique<SoundExtra>();
    if (delay != nullptr && item_count(delay) >= 1) extra->min_delay = as_stored(item(delay, 1));
    if (subtitle != nullptr && item_count(subtitle) >= 1) {
        if (const char* key = text_of(item(subtitle, 1))) {
            // A key without a translation leaves the record without a subtitle, but the record is
            // still made.
            if (const char* words = qloc::translate(key)) {
                extra->subtitle = words;
                extra->has_subtitle = true;
            }
        }
    }
    SoundExtra* raw = extra.get();
    extras().push_back(std::move(extra));
    return raw;
}

// The caller must drop its own pointer too, as free_banks does. A pointer that is not in the list
// changes nothing.
void free_extra(void*, SoundExtra* extra) {
    auto& list = extras();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == extra; }),
               list.end());
}

std::size_t extra_count() {
    return extras().size();
}

void apply_level(std::int32_t level) {
    SoundState& s = sound_state();
    if (level < 0) {
        const std::int32_t q = s.quality != nullptr ? *s.quality : 0;
        level = q == 1 || q == 2 ? q : 0;
    }
    if (s.primary_ready == 0) return;
    // A level the configuration gave no format for becomes -1, which selects the defaults below. A
    // level above 2 leaves the current one in place.
    if (level <= 2) s.current_level = s.level_present[level] != 0 ? level : -1;
    PrimaryFormat& f = s.primary_format;
    std::int32_t rate = 22050;
    std::int32_t bits = (s.device_caps & 0x8) != 0 ? 16 : 8;
    std::int32_t channels = 1;
    if (s.current_level >= 0) {
        const LevelFormat& lf = s.level_formats[s.current_level];
        rate = lf.rate;
        bits = lf.bits;
        channels = lf.channels;
    }
    f.format_tag = 1;
    f.channels = static_cast<std::uint16_t>(channels);
    f.bits = static_cast<std::uint16_t>(bits);
    f.samples_per_second = static_cast<std::uint32_t>(rate);
    // The configuration's numbers are taken as they are; the record's fields keep their low bits.
    f.block_align = static_cast<std::uint16_t>(static_cast<std::uint32_t>(bits / 8) *
                                               static_cast<std::uint32_t>(channels));
    // Uses the stored block size: 16 bits on 1 channel make 2 bytes a block, and at 22050 samples
    // a second that is 44100 bytes a second.
    f.bytes_per_second = static_cast<std::uint32_t>(rate) * f.block_align;
    platform::SoundOutput* out = output();
    if (out == nullptr) return;
    void* window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(s.window));
    // The format is set at cooperative level 3; once that has worked, the level returns to 1, the
    // one open_device chose.
    if (!sound_error_name(out->set_cooperative_level(window, 3), "qsnd_init", 240)) return;
    if (!sound_error_name(out->set_format(static_cast<std::int32_t>(s.primary_buffer), to_pcm(f)),
                          "qsnd_init", 243))
        return;
    (void)out->set_cooperative_level(window, 1);
}

}  // namespace qsnd
