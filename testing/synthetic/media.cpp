// The synthetic game's sounds and movies.
//
// Sounds: the sound configuration "sounds.qrd" in the reader's archive names
// the banks the game loads (MENU, MECHLAB, FMV, common, mech), the quality
// levels' playback formats, the music track table and one sound group; the
// sounds themselves are short invented tones in the three quality archives
// qbd/soundsH.qbd, qbd/soundsM.qbd and qbd/soundsL.qbd, found through the
// configuration's SOUND_PATH "qbd".
//
// Movies: the movie scripts "fmv.qrd" in the reader's archive, and two small
// AVI files in video/: INTRO.AVI, whose frames are PNG pictures (handler
// MPNG, which libavcodec decodes, so both the helper's libavcodec back end and
// the importer show its pictures), and SPLASH.AVI, whose frames are raw 5-6-5
// pixels under the Indeo 5 handler (what the helper's test codec library
// decodes). Both show the same test card, so a frame decoded one way can be
// held against the same frame decoded the other.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

namespace {

using kv3test::put_u32;

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A RIFF chunk: its code, its size and its bytes, padded to an even length.
std::string chunk(std::string_view code, std::string_view data) {
    std::string out(code);
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    if (data.size() % 2 != 0) out.push_back('\0');
    return out;
}

std::string riff_list(std::string_view kind, std::string_view data) {
    return chunk("LIST", std::string(kind) + std::string(data));
}

// ---- Sounds.

struct Pcm {
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t channels;
};

// The three quality archives' formats, high to low; the configuration's
// PLAYBACK_FORMAT gives the same numbers for each level.
constexpr Pcm kQualities[3] = {{22050, 16, 2}, {22050, 16, 1}, {11025, 8, 1}};
constexpr const char* kQualityArchives[3] = {"qbd/soundsH.qbd", "qbd/soundsM.qbd", "qbd/soundsL.qbd"};

// The 16-byte PCM format record.
std::string wave_format(const Pcm& f) {
    const auto align = static_cast<std::uint16_t>(f.bits / 8 * f.channels);
    std::string out;
    put_u16(out, 1);
    put_u16(out, f.channels);
    put_u32(out, f.rate);
    put_u32(out, f.rate * align);
    put_u16(out, align);
    put_u16(out, f.bits);
    return out;
}

// A tone: a triangle or square wave whose period glides, under a falling
// envelope; everything in whole numbers, so every machine makes the same
// samples.
struct Tone {
    std::uint32_t period;  // in samples at 22050 Hz, times 256
    std::int32_t glide;    // added to the period every 64 samples
    bool square;
    std::uint32_t frames;  // at 22050 Hz
    std::int32_t pan;      // 0 centre, -32 left to 32 right
};

Tone make_tone(Rng& rng, bool large) {
    Tone t;
    t.period = (18 + rng.below(90)) * 256;
    t.glide = static_cast<std::int32_t>(rng.below(161)) - 80;
    t.square = rng.below(4) == 0;
    t.frames = large ? 5500 + rng.below(5500) : 600 + rng.below(700);
    t.pan = static_cast<std::int32_t>(rng.below(65)) - 32;
    return t;
}

// The tone's samples at 22050 Hz, as signed 16-bit values.
std::vector<std::int16_t> tone_samples(const Tone& t) {
    std::vector<std::int16_t> out(t.frames);
    std::uint32_t period = t.period;
    std::uint64_t phase = 0;  // times 256
    for (std::uint32_t i = 0; i < t.frames; ++i) {
        if (i % 64 == 63) {
            const std::int64_t next = static_cast<std::int64_t>(period) + t.glide;
            period = static_cast<std::uint32_t>(std::clamp<std::int64_t>(next, 8 * 256, 200 * 256));
        }
        phase = (phase + 256) % period;
        const std::int64_t at =
            static_cast<std::int64_t>(phase) * 4096 / period;  // 0..4095 across one period
        std::int64_t wave = t.square ? (at < 2048 ? 2047 : -2048)
                                     : (at < 2048 ? at * 2 - 2048 : 6143 - at * 2);  // -2048..2047
        const std::int64_t envelope = static_cast<std::int64_t>(t.frames - i) * 12 / t.frames + 2;  // 14..2
        wave = wave * envelope;  // within -28672..28658
        out[i] = static_cast<std::int16_t>(wave);
    }
    return out;
}

// The tone in one quality's format: stereo panned, or mono, or every other
// sample as unsigned 8-bit at 11025 Hz.
std::string tone_data(const Tone& t, const std::vector<std::int16_t>& samples, const Pcm& f) {
    std::string out;
    const std::uint32_t step = 22050 / f.rate;
    for (std::size_t i = 0; i < samples.size(); i += step) {
        const std::int32_t s = samples[i];
        if (f.bits == 8) {
            out.push_back(static_cast<char>(static_cast<std::uint8_t>((s >> 8) + 128)));
        } else if (f.channels == 2) {
            put_u16(out, static_cast<std::uint16_t>(s * (64 - t.pan) / 96));
            put_u16(out, static_cast<std::uint16_t>(s * (64 + t.pan) / 96));
        } else {
            put_u16(out, static_cast<std::uint16_t>(s));
        }
    }
    return out;
}

// A wave file: "fmt ", "data" and, when given, cue points at those sample
// frames (the sound module reads them into the sound's cue times).
std::string wave_file(const Pcm& f, const std::string& data, const std::vector<std::uint32_t>& cues) {
    std::string body = "WAVE";
    body += chunk("fmt ", wave_format(f));
    if (!cues.empty()) {
        std::string c;
        put_u32(c, static_cast<std::uint32_t>(cues.size()));
        for (std::size_t i = 0; i < cues.size(); ++i) {
            put_u32(c, static_cast<std::uint32_t>(i + 1));
            put_u32(c, cues[i]);
            c += "data";
            put_u32(c, 0);
            put_u32(c, 0);
            put_u32(c, cues[i]);
        }
        body += chunk("cue ", c);
    }
    body += chunk("data", data);
    std::string out = "RIFF";
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// What a sound's list in the configuration holds beside its name and file.
enum SoundKeys : unsigned {
    kPlain = 0,
    k3D = 1,         // positional
    kRange = 2,      // RANGE (min max), positional
    kLooped = 4,     // LOOPED
    kVoice = 8,      // VOICE
    kMinDelay = 16,  // MINDELAY (s): not repeated sooner
    kQuiet = 32,     // VOLUME below full
    kCues = 64,      // the wave file carries cue points
};

struct SoundRow {
    const char* bank;
    const char* name;
    unsigned keys;
};

// Every sound of the configuration, bank by bank in the order the
// configuration lists them. The names are those the game asks for: the menu
// screens' standard sounds and the salvage list's, the mech lab's, the movie
// scripts' bank, the weapons', mission results' and objectives' sounds, the
// console's click, the mech's movement sounds, its footfalls on each soil and
// its cockpit's thirty warnings. The menu sounds the old data lacks
// (lab_select, brief_rollover, brief_select) are left out on purpose: the
// menus play their substitutes.
constexpr SoundRow kSounds[] = {
    {"MENU", "menu_rollover", kPlain},
    {"MENU", "menu_select", kPlain},
    {"MENU", "box_rollover", kQuiet},
    {"MENU", "arrow_rollover", kQuiet},
    {"MENU", "icon_select", kPlain},
    {"MECHLAB", "mechlab_select", kPlain},
    {"MECHLAB", "mechlab_move", kPlain},
    {"MECHLAB", "mechlab_rollover", kQuiet},
    {"MECHLAB", "mechlab_error", kPlain},
    {"FMV", "fmv_splash", kPlain},
    {"common", "snd_ricochet1", k3D | kRange},
    {"common", "snd_ricochet2", k3D | kRange},
    {"common", "wep_slaser_small_fire", k3D | kRange},
    {"common", "wep_slaser_medium_fire", k3D | kRange},
    {"common", "mech_part_damage", kPlain},
    {"common", "mech_part_destroy", kPlain},
    {"common", "com_success", kVoice | kCues},
    {"common", "com_failed", kVoice | kCues},
    {"common", "obj_primary", kVoice},
    {"common", "obj_secondary", kVoice},
    {"mech", "mech_footfall", k3D | kRange},
    {"mech", "mech_engine", k3D | kRange | kLooped},
    {"mech", "mech_engine_water", k3D | kRange | kLooped},
    {"mech", "mech_limp", k3D | kRange},
    {"mech", "mech_jumpjet", k3D | kRange | kLooped},
    {"mech", "mech_servo", k3D | kRange},
    {"mech", "mech_heat_warning", kPlain},
    {"mech", "mech_heat_warning1", kPlain},
    {"mech", "mech_engine_up", k3D | kRange},
    {"mech", "mech_engine_down", k3D | kRange},
    {"mech", "mech_lockon_warning", kPlain},
    {"mech", "mech_eject", kPlain},
    {"mech", "mech_crouch", k3D | kRange},
    {"mech", "mech_landing", k3D | kRange},
    {"mech", "mech_collide", k3D | kRange},
    {"mech", "mech_jumpjet_start", k3D | kRange},
    {"mech", "mech_jumpjet_stop", k3D | kRange},
    {"mech", "radar_up", kPlain},
    {"mech", "radar_down", kPlain},
    {"mech", "mech_falling", k3D | kRange},
    {"mech", "mech_fall", k3D | kRange},
    {"mech", "mech_shutdown_warning", kPlain},
    {"mech", "mech_shutdown", kPlain},
    {"mech", "mech_shutdown_off", kPlain},
    {"mech", "mech_zoom", kQuiet},
    {"mech", "mech_powerup", kPlain},
    {"mech", "soil_concrete", k3D | kRange},
    {"mech", "soil_dirt", k3D | kRange},
    {"mech", "soil_grass", k3D | kRange},
    {"mech", "soil_in_water", k3D | kRange},
    {"mech", "soil_metal", k3D | kRange},
    {"mech", "soil_mud", k3D | kRange},
    {"mech", "soil_snow", k3D | kRange},
    {"mech", "soil_water", k3D | kRange},
    {"mech", "mech_missilelock", kVoice | kMinDelay},
    {"mech", "damaged", kVoice | kMinDelay},
    {"mech", "destroyed", kVoice},
    {"mech", "mech_chit_main", kVoice | kMinDelay},
    {"mech", "mech_chit_head", kVoice | kMinDelay},
    {"mech", "mech_chit_ltorso", kVoice | kMinDelay},
    {"mech", "mech_chit_torso", kVoice | kMinDelay},
    {"mech", "mech_chit_rtorso", kVoice | kMinDelay},
    {"mech", "mech_chit_larm", kVoice | kMinDelay},
    {"mech", "mech_chit_rarm", kVoice | kMinDelay},
    {"mech", "mech_chit_lleg", kVoice | kMinDelay},
    {"mech", "mech_chit_rleg", kVoice | kMinDelay},
    {"mech", "mech_acquirelock", kVoice | kMinDelay},
    {"mech", "mech_low_ammo", kVoice | kMinDelay},
    {"mech", "mech_no_ammo", kVoice | kMinDelay},
    {"mech", "ammo_explosion", kVoice},
    {"mech", "ammo_jettison", kVoice},
    {"mech", "mech_flush_coolant", kVoice},
    {"mech", "coolant_depleted", kVoice},
    {"mech", "ecm_engaged", kVoice},
    {"mech", "single_fire_engaged", kVoice},
    {"mech", "group_fire_engaged", kVoice},
    {"mech", "linked_fire_engaged", kVoice},
    {"mech", "mech_friendly_fire", kVoice | kMinDelay},
    {"mech", "snd_gyro_overload", kVoice | kMinDelay},
    {"mech", "snd_gyro_ok", kVoice},
    {"mech", "mech_heat_critical", kVoice | kMinDelay},
    {"mech", "masc_engaged", kVoice},
    {"mech", "tc_online", kVoice},
    {"mech", "mech_traitor", kVoice},
    // The fight's tank's engine, which the vehicle's engine sound holds.
    {"mech", "tank_engine", k3D | kRange | kLooped},
};

constexpr const char* kBanks[] = {"MENU", "MECHLAB", "FMV", "common", "mech"};

qrd::Item sound_item(const SoundRow& row, Rng& rng) {
    using namespace kv3test::qrd;
    std::vector<Item> items{text(row.name), text(std::string(row.name) + ".wav")};
    if (row.keys & kLooped) items.push_back(text("LOOPED"));
    if ((row.keys & k3D) && !(row.keys & kRange)) items.push_back(text("3D"));
    if (row.keys & kRange) {
        const float near = rng.between(5.0f, 20.0f);
        items.push_back(text("RANGE"));
        items.push_back(list({decimal(near), decimal(near * rng.between(10.0f, 40.0f))}));
    }
    if (row.keys & kVoice) items.push_back(text("VOICE"));
    if (row.keys & kQuiet) {
        items.push_back(text("VOLUME"));
        items.push_back(decimal(rng.between(0.5f, 0.9f)));
    }
    if (row.keys & kMinDelay) {
        items.push_back(text("MINDELAY"));
        items.push_back(list({decimal(rng.between(1.0f, 4.0f))}));
    }
    return list(std::move(items));
}

// "sounds.qrd" (reader archive qbd/reader.qbd), the sound configuration in
// its second layout: SYNTAX 2; SOUND_PATH "qbd", where the quality archives
// lie; the speed of sound; CD_TRACKS, the music's named track lists (the
// main menu's "menu" and the missions' "mission" both play the disc's one
// audio track, 2); PLAYBACK_FORMAT, the primary buffer's format for each
// quality level (the quality archives' formats); SETS, the banks and their
// sounds (name, file, flags, range, volume, minimum delay); SOUND_GROUPS, the
// group "ricochet" picking one of the two ricochets by weight.
std::string sound_configuration(Rng& rng) {
    using namespace kv3test::qrd;
    std::vector<Item> sets;
    for (const char* bank : kBanks) {
        std::vector<Item> sounds;
        for (const SoundRow& row : kSounds)
            if (std::string_view(row.bank) == bank) sounds.push_back(sound_item(row, rng));
        sets.push_back(text(bank));
        sets.push_back(list(std::move(sounds)));
    }
    std::vector<Item> levels;
    const char* level_names[3] = {"HIGH", "MEDIUM", "LOW"};
    for (int q = 0; q < 3; ++q) {
        levels.push_back(text(level_names[q]));
        levels.push_back(list({whole(static_cast<std::int32_t>(kQualities[q].rate)),
                               whole(kQualities[q].bits), whole(kQualities[q].channels)}));
    }
    const Item root = list({
        text("SYNTAX"),
        whole(2),
        text("SOUND_PATH"),
        text("qbd"),
        text("SPEED_OF_SOUND"),
        decimal(343.0f),
        text("CD_TRACKS"),
        list({list({text("menu"), whole(2)}), list({text("mission"), list({whole(2)})})}),
        text("PLAYBACK_FORMAT"),
        list(std::move(levels)),
        text("SETS"),
        list(std::move(sets)),
        text("SOUND_GROUPS"),
        list({list({text("ricochet"), list({text("snd_ricochet1"), text("WEIGHT"), decimal(60.0f)}),
                    list({text("snd_ricochet2"), text("WEIGHT"), decimal(40.0f)})})}),
    });
    return encode(root);
}

void write_sounds(GameBuild& game) {
    Rng rng(game.options.seed * 7919u + 17u);
    game.entry("qbd/reader.qbd", "sounds.qrd", sound_configuration(rng));
    // qbd/soundsH.qbd, qbd/soundsM.qbd, qbd/soundsL.qbd: the quality
    // archives, each holding every sound of the configuration as
    // "<name>.wav", the same tone in its level's format (22050 Hz 16-bit
    // stereo, 22050 Hz 16-bit mono, 11025 Hz 8-bit mono).
    std::array<std::vector<QbdRow>, 3> archives;
    for (const SoundRow& row : kSounds) {
        const Tone tone = make_tone(rng, game.large());
        const std::vector<std::int16_t> samples = tone_samples(tone);
        for (int q = 0; q < 3; ++q) {
            const Pcm& f = kQualities[q];
            std::vector<std::uint32_t> cues;
            if (row.keys & kCues) {
                const std::uint32_t frames = tone.frames / (22050 / f.rate);
                cues = {frames / 3, frames * 2 / 3};
            }
            archives[q].push_back(
                {std::string(row.name) + ".wav", wave_file(f, tone_data(tone, samples, f), cues)});
        }
    }
    for (int q = 0; q < 3; ++q) {
        std::sort(archives[q].begin(), archives[q].end(),
                  [](const QbdRow& a, const QbdRow& b) { return a.name < b.name; });
        game.tree.file(kQualityArchives[q], build_qbd(archives[q]));
    }
}

// ---- Movies.

struct Rgb {
    std::uint8_t r, g, b;
};

// The test card both movies show: eight upright bars of seeded colours, a
// grey ramp along the bottom and a white box that moves one step right each
// frame. Rows top first.
std::vector<Rgb> test_card(const std::array<Rgb, 8>& bars, int width, int height, int frame) {
    std::vector<Rgb> out(static_cast<std::size_t>(width * height));
    const int box_w = std::max(width / 8, 2);
    const int box_h = std::max(height / 4, 2);
    const int box_x = (frame * std::max(width / 16, 1)) % (width - box_w);
    const int box_y = height / 2 - box_h / 2;
    const int ramp_top = height - std::max(height / 8, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb& p = out[static_cast<std::size_t>(y * width + x)];
            if (x >= box_x && x < box_x + box_w && y >= box_y && y < box_y + box_h) {
                p = {255, 255, 255};
            } else if (y >= ramp_top) {
                const auto v = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
                p = {v, v, v};
            } else {
                p = bars[static_cast<std::size_t>(x * 8 / width)];
            }
        }
    }
    return out;
}

// A picture as 5-6-5 pixels, little-endian, rows top first: the frames of
// SPLASH.AVI, which the test codec copies as they are.
std::string raw565(const std::vector<Rgb>& pixels) {
    std::string out;
    out.reserve(pixels.size() * 2);
    for (const Rgb& p : pixels) put_u16(out, rgb565(p.r, p.g, p.b));
    return out;
}

std::string png_chunk(std::string_view type, std::string_view data) {
    std::string out;
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    put_be32(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
    return out;
}

// A picture as a PNG file (8-bit RGB, no interlace, every row unfiltered):
// the frames of INTRO.AVI.
std::string png(const std::vector<Rgb>& pixels, int width, int height) {
    std::string rows;
    rows.reserve(static_cast<std::size_t>(height * (1 + 3 * width)));
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
            rows.push_back(static_cast<char>(p.r));
            rows.push_back(static_cast<char>(p.g));
            rows.push_back(static_cast<char>(p.b));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress a movie picture");
    packed.resize(packed_size);
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", packed) +
           png_chunk("IEND", "");
}

struct Movie {
    const char* handler;  // the video stream's handler and compression
    std::uint16_t bits;   // the pictures' bit count
    int width, height;
    std::uint32_t rate;  // frames a second
    std::vector<std::string> frames;
    Pcm sound;  // its format; no sound stream when the rate is 0
    std::vector<std::string> sound_chunks;
    std::uint32_t key_every;
};

std::string bitmap_info(const Movie& m) {
    std::string out;
    put_u32(out, 40);
    put_u32(out, static_cast<std::uint32_t>(m.width));
    put_u32(out, static_cast<std::uint32_t>(m.height));
    put_u16(out, 1);
    put_u16(out, m.bits);
    out += std::string(m.handler, 4);
    put_u32(out, static_cast<std::uint32_t>(m.width * m.height * (m.bits / 8)));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    return out;
}

std::string stream_header(std::string_view type, std::string_view handler, std::uint32_t scale,
                          std::uint32_t rate, std::uint32_t length, std::uint32_t buffer,
                          std::uint32_t sample_size, std::int16_t right, std::int16_t bottom) {
    std::string h(type);
    h += handler;
    put_u32(h, 0);  // flags
    put_u16(h, 0);  // priority
    put_u16(h, 0);  // language
    put_u32(h, 0);  // initial frames
    put_u32(h, scale);
    put_u32(h, rate);
    put_u32(h, 0);  // start
    put_u32(h, length);
    put_u32(h, buffer);
    put_u32(h, 0xFFFFFFFFu);  // quality: the default
    put_u32(h, sample_size);
    put_u16(h, 0);
    put_u16(h, 0);
    put_u16(h, static_cast<std::uint16_t>(right));
    put_u16(h, static_cast<std::uint16_t>(bottom));
    return h;
}

// An AVI file: the main header, a video stream and (with sound) a PCM sound
// stream, the movie data with each frame followed by its sound chunk, and an
// index counted from the movie data's "movi" word, key frames flagged.
std::string avi(const Movie& m) {
    const bool sound = m.sound.rate != 0;
    std::size_t largest_frame = 0;
    for (const std::string& f : m.frames) largest_frame = std::max(largest_frame, f.size());
    std::size_t sound_bytes = 0, largest_sound = 0;
    for (const std::string& c : m.sound_chunks) {
        sound_bytes += c.size();
        largest_sound = std::max(largest_sound, c.size());
    }
    const auto frames = static_cast<std::uint32_t>(m.frames.size());
    const std::uint16_t align = sound ? static_cast<std::uint16_t>(m.sound.bits / 8 * m.sound.channels) : 1;

    std::string avih;
    put_u32(avih, 1000000u / m.rate);
    put_u32(avih, static_cast<std::uint32_t>((largest_frame + largest_sound + 16) * m.rate));
    put_u32(avih, 0);               // padding granularity
    put_u32(avih, 0x10u | 0x100u);  // has an index; interleaved
    put_u32(avih, frames);
    put_u32(avih, 0);  // initial frames
    put_u32(avih, sound ? 2u : 1u);
    put_u32(avih, static_cast<std::uint32_t>(largest_frame + largest_sound + 16));
    put_u32(avih, static_cast<std::uint32_t>(m.width));
    put_u32(avih, static_cast<std::uint32_t>(m.height));
    for (int i = 0; i < 4; ++i) put_u32(avih, 0);

    std::string hdrl = chunk("avih", avih);
    hdrl += riff_list("strl", chunk("strh", stream_header("vids", m.handler, 1, m.rate, frames,
                                                          static_cast<std::uint32_t>(largest_frame), 0,
                                                          static_cast<std::int16_t>(m.width),
                                                          static_cast<std::int16_t>(m.height))) +
                                  chunk("strf", bitmap_info(m)));
    if (sound) {
        std::string format = wave_format(m.sound);
        put_u16(format, 0);  // no extra bytes
        hdrl += riff_list(
            "strl", chunk("strh", stream_header("auds", std::string(4, '\0'), 1, m.sound.rate,
                                                static_cast<std::uint32_t>(sound_bytes / align),
                                                static_cast<std::uint32_t>(largest_sound), align, 0, 0)) +
                        chunk("strf", format));
    }

    std::string movi;
    std::string index;
    const auto add = [&](std::string_view code, const std::string& data, bool key) {
        index += code;
        put_u32(index, key ? 0x10u : 0u);
        put_u32(index, static_cast<std::uint32_t>(4 + movi.size()));
        put_u32(index, static_cast<std::uint32_t>(data.size()));
        movi += chunk(code, data);
    };
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
        add("00dc", m.frames[i], i % m.key_every == 0);
        if (i < m.sound_chunks.size()) add("01wb", m.sound_chunks[i], true);
    }

    std::string body = "AVI ";
    body += riff_list("hdrl", hdrl);
    body += riff_list("movi", movi);
    body += chunk("idx1", index);
    std::string out = "RIFF";
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// The movie's sound, one chunk a frame: a slow chord of two triangle waves.
std::vector<std::string> movie_sound(const Pcm& f, std::uint32_t frames, std::uint32_t fps, Rng& rng) {
    const std::uint32_t per_frame = f.rate / fps;
    const std::uint32_t p1 = 40 + rng.below(40), p2 = 60 + rng.below(60);
    std::vector<std::string> out;
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::string c;
        for (std::uint32_t k = 0; k < per_frame; ++k, ++n) {
            const auto tri = [](std::uint32_t t, std::uint32_t p) {
                const std::int32_t at =
                    static_cast<std::int32_t>(t % p) * 2000 / static_cast<std::int32_t>(p);
                return at < 1000 ? at * 2 - 1000 : 3000 - at * 2;  // -1000..1000
            };
            const std::int32_t s = (tri(n, p1) + tri(n, p2)) * 8;  // within -16000..16000
            if (f.bits == 8) {
                c.push_back(static_cast<char>(static_cast<std::uint8_t>((s >> 8) + 128)));
            } else {
                for (std::uint16_t ch = 0; ch < f.channels; ++ch) put_u16(c, static_cast<std::uint16_t>(s));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

void write_movies(GameBuild& game) {
    Rng rng(game.options.seed * 104729u + 3u);
    std::array<Rgb, 8> bars;
    for (Rgb& b : bars) {
        b = {static_cast<std::uint8_t>(rng.below(256)), static_cast<std::uint8_t>(rng.below(256)),
             static_cast<std::uint8_t>(rng.below(256))};
    }
    const int width = game.large() ? 160 : 64;
    const int height = game.large() ? 120 : 48;
    const std::uint32_t fps = 15;

    // video/INTRO.AVI: the intro, PNG pictures (handler and compression
    // "MPNG", 24 bits) of the test card, 15 frames a second, a key frame
    // every fourth, with 22050 Hz 16-bit mono sound.
    Movie intro{"MPNG", 24, width, height, fps, {}, {22050, 16, 1}, {}, 4};
    const std::uint32_t intro_frames = game.large() ? 60 : 8;
    for (std::uint32_t i = 0; i < intro_frames; ++i)
        intro.frames.push_back(png(test_card(bars, width, height, static_cast<int>(i)), width, height));
    intro.sound_chunks = movie_sound(intro.sound, intro_frames, fps, rng);
    game.tree.file("video/INTRO.AVI", avi(intro));

    // video/SPLASH.AVI: the splash after the intro, raw 5-6-5 pictures of
    // the same test card under the Indeo 5 handler and compression "IV50"
    // (16 bits), as the helper's test codec decodes them, with 11025 Hz
    // 8-bit mono sound.
    Movie splash{"IV50", 16, width, height, fps, {}, {11025, 8, 1}, {}, 4};
    const std::uint32_t splash_frames = game.large() ? 30 : 6;
    for (std::uint32_t i = 0; i < splash_frames; ++i)
        splash.frames.push_back(raw565(test_card(bars, width, height, static_cast<int>(i))));
    splash.sound_chunks = movie_sound(splash.sound, splash_frames, fps, rng);
    game.tree.file("video/SPLASH.AVI", avi(splash));

    // "fmv.qrd" (reader archive qbd/reader.qbd), the movie scripts: FMV_PATH
    // "video", the movies' folder; INTRO plays INTRO.AVI; SPLASH plays
    // SPLASH.AVI, then the FMV bank's "fmv_splash" and holds the last
    // picture half a second; ATTRACT (the main menu's idle movie) plays the
    // intro again.
    using namespace kv3test::qrd;
    game.entry("qbd/reader.qbd", "fmv.qrd",
               encode(list({text("FMV_PATH"), text("video"), text("INTRO"),
                            list({list({text("PLAYAVI"), text("INTRO.AVI")})}), text("SPLASH"),
                            list({list({text("PLAYAVI"), text("SPLASH.AVI")}),
                                  list({text("PLAYSOUND"), text("fmv_splash")}),
                                  list({text("WAIT"), decimal(0.5f)})}),
                            text("ATTRACT"), list({list({text("PLAYAVI"), text("INTRO.AVI")})})})));
}

}  // namespace

std::string wave_bytes(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                       const std::string& data) {
    return wave_file(Pcm{rate, bits, channels}, data, {});
}

void write_media(GameBuild& game) {
    write_sounds(game);
    write_movies(game);
}

}  // namespace kv3test::synthetic
