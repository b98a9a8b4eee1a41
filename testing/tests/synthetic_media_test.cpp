// The synthetic game's sounds and movies, read back the way the game and its
// tools read them: the sound configuration and the quality archives through
// the sound module over the game's mounts, the movie scripts through the
// movie module, the movies through kv3indeo's check (with its test codec and
// with its libavcodec back end) and through kv3import, whose results the
// game's imported-movie reader opens; and the disc's audio track through
// kv3import's music mode into the game's music player.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qfmv/host.h"
#include "draxel/qfmv/script.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_config.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/switches/switches.h"
#include "korv3/fmvimport/imported_movie.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/sound/menu_sounds.h"
#include "platform/record/recording_sound_output.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tools/kv3indeo/avi_file.h"

namespace {

namespace fs = std::filesystem;

// One whole game folder for every test of this program.
const fs::path& game() {
    static kv3test::TempDir dir;
    static const fs::path folder = [] {
        kv3test::write_game_folder(dir / "game");
        return dir / "game";
    }();
    return folder;
}

std::vector<std::string>& reports() {
    static std::vector<std::string> list;
    return list;
}

void note_report(std::uint32_t, const char* source, std::int32_t line, const char* message) {
    reports().push_back(std::string(source ? source : "") + ":" + std::to_string(line) + " " +
                        (message ? message : ""));
}

struct Ran {
    int code = -1;
    std::string out, err;
};

// A built program with its standard output and error kept apart.
Ran run_program(const std::string& program, const std::vector<std::string>& args) {
    kv3test::TempDir tmp;
    std::string command = "'" + program + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + (tmp / "out").string() + "' 2>'" + (tmp / "err").string() + "'";
    Ran r;
    r.code = kv3test::run(command);
    r.out = kv3test::read_file(tmp / "out");
    r.err = kv3test::read_file(tmp / "err");
    return r;
}

std::string movie_path(const char* name) {
    return (game() / "video" / name).string();
}

std::unique_ptr<indeo::AviStream> open_movie(const char* name, std::uint32_t type) {
    return indeo::AviStream::open(indeo::open_file_source(movie_path(name)), type);
}

// Frame `n` of the movie's video stream as the file holds it.
std::string frame_bytes(const char* name, std::int32_t n) {
    auto stream = open_movie(name, indeo::kStreamVideo);
    if (!stream) return {};
    std::int64_t size = 0;
    stream->read(n, 1, nullptr, 0, &size, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::int64_t got = 0;
    stream->read(n, 1, bytes.data(), size, &got, nullptr);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// The game's paths over the game folder, with `write` as the player's
// writable folder; put back as they were afterwards.
class GameMounts {
public:
    explicit GameMounts(const fs::path& write) : saved_(korv3::mount_list()) {
        korv3::Mounts m;
        m.write_folder = write.string();
        m.folders = {write.string(), game().string()};
        korv3::set_mount_list(m);
        korv3::install_game_paths();
    }
    ~GameMounts() {
        korv3::set_mount_list(saved_);
        qutl::set_game_file_opener(nullptr);
        qutl::set_game_file_finder(nullptr);
    }

private:
    korv3::Mounts saved_;
};

// ---- Sounds.

constexpr const char* kBanks[] = {"MENU", "MECHLAB", "FMV", "common", "mech"};

// The sound module started on a recording output (which refuses the formats
// the real output refuses) with the game's reader archive open, as the game
// starts it: archives on, the configuration "sounds.qrd" read with the extras.
class SyntheticSounds : public ::testing::Test {
protected:
    void SetUp() override {
        reset_module();
        korv3::switches() = korv3::Switches{};
        qerr::set_handler(&note_report);
        reports().clear();
        mounts_ = std::make_unique<GameMounts>(write_ / "write");
        qrdr::archives_end();
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", true));
        install_device();
    }

    void TearDown() override {
        (void)printed();
        stop();
        qsnd::music_setup(nullptr, nullptr, "");
        qrdr::archives_end();
        mounts_.reset();
        qerr::set_handler(nullptr);
        korv3::switches() = korv3::Switches{};
    }

    // The device record as the game's facade fills it: this output, the
    // settings, and the music player opened with the configuration's tracks.
    void install_device() {
        qsnd::sound_device().output = &out;
        qsnd::sound_device().setting = [this](const char* name) -> void* {
            const std::string n = name;
            if (n == "SoundLOD") return &quality;
            if (n == "MuteSound") return &mute;
            if (n == "SoundVolume") return &volume;
            return nullptr;
        };
        qsnd::sound_device().cd_tracks = [](const qrdr::Node* tracks) {
            (void)qsnd::music_open(qsnd::read_cd_tracks(tracks));
        };
    }

    // Ends the module as the game does at exit.
    void stop() {
        (void)qsnd::close(&qsnd::free_extra);
        (void)qsnd::shutdown();
        qsnd::music_close();
        reset_module();
    }

    static void reset_module() {
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device() = qsnd::SoundDevice{};
        qsnd::cd_state() = qsnd::CdState{};
        qsnd::set_substitute_hook(nullptr);
    }

    // Starts the module and reads the configuration; what was printed
    // (a broken sound is said on standard output) comes back from `printed`.
    void start() {
        testing::internal::CaptureStdout();
        capturing_ = true;
        ASSERT_EQ(qsnd::init(0), 1);
        qsnd::set_use_archives(1);
        ASSERT_EQ(qsnd::load_config(0, "sounds.qrd", &qsnd::read_extra, 0), 1);
    }
    std::string printed() {
        if (!capturing_) return {};
        capturing_ = false;
        return testing::internal::GetCapturedStdout();
    }

    kv3test::TempDir write_;
    std::unique_ptr<GameMounts> mounts_;
    platform::RecordingSoundOutput out;
    std::int32_t quality = 0;
    std::int32_t mute = 0;
    float volume = 1.0f;
    bool capturing_ = false;
};

TEST_F(SyntheticSounds, EveryBankLoadsWholeFromEachQualityArchive) {
    struct Case {
        std::int32_t quality;
        std::uint32_t rate;
        std::uint16_t bits, channels;
    } cases[] = {{0, 22050, 16, 2}, {1, 22050, 16, 1}, {2, 11025, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        quality = c.quality;
        start();
        const std::string level =
            std::to_string(c.rate) + "/" + std::to_string(c.bits) + "/" + std::to_string(c.channels);
        ASSERT_EQ(qsnd::bank_count(), static_cast<std::int32_t>(std::size(kBanks)));
        std::size_t sounds = 0;
        for (const char* name : kBanks) {
            SCOPED_TRACE(name);
            qsnd::Bank* bank = qsnd::find_bank(name);
            ASSERT_NE(bank, nullptr);
            ASSERT_FALSE(bank->sounds.empty());
            out.clear_calls();
            ASSERT_EQ(qsnd::load_bank(name), 1);
            // The level's playback format is applied to the primary buffer.
            const std::vector<std::string> formats = out.calls_of("format ");
            ASSERT_FALSE(formats.empty());
            EXPECT_EQ(formats.back().substr(formats.back().rfind(' ') + 1), level);
            for (const qsnd::Sound& sound : bank->sounds) {
                SCOPED_TRACE(sound.name ? sound.name : "(no name)");
                ++sounds;
                EXPECT_NE(sound.flags & qsnd::kLoaded, 0u);
                ASSERT_NE(sound.first.buffer, 0u);
                const auto id = static_cast<std::int32_t>(sound.first.buffer);
                platform::PcmFormat format{};
                ASSERT_EQ(out.get_format(id, format), 0);
                EXPECT_EQ(format.samples_per_sec, c.rate);
                EXPECT_EQ(format.bits_per_sample, c.bits);
                EXPECT_EQ(format.channels, c.channels);
                // The samples were copied in, and they are no silence.
                const std::vector<std::uint8_t> bytes = out.bytes_of(id);
                ASSERT_GT(bytes.size(), 100u);
                EXPECT_EQ(bytes.size() % (c.bits / 8 * c.channels), 0u);
                const std::uint8_t silence = c.bits == 8 ? 0x80 : 0;
                std::size_t loud = 0;
                for (const std::uint8_t b : bytes) loud += b != silence;
                EXPECT_GT(loud, bytes.size() / 2);
                EXPECT_EQ(qsnd::find_sound(sound.name), &sound);
            }
        }
        EXPECT_GT(sounds, 60u);
        EXPECT_EQ(printed(), "");
        EXPECT_EQ(reports(), std::vector<std::string>{});
        stop();
        install_device();
    }
}

TEST_F(SyntheticSounds, TheGameFindsEverySoundItAsksForByName) {
    start();
    for (const char* bank : kBanks) ASSERT_EQ(qsnd::load_bank(bank), 1) << bank;
    // The cockpit's thirty warnings, through the game's own table.
    korv3::mech_sounds_load();
    for (std::int32_t i = 0; i < korv3::kMechSoundCount; ++i)
        EXPECT_NE(korv3::mech_sound(i), nullptr) << korv3::mech_sound_name(i);
    // The names other parts of the game look up.
    for (const char* name : {"menu_rollover",
                             "menu_select",
                             "box_rollover",
                             "arrow_rollover",
                             "icon_select",
                             "mechlab_select",
                             "mechlab_move",
                             "mechlab_rollover",
                             "mechlab_error",
                             "fmv_splash",
                             "snd_ricochet1",
                             "wep_slaser_small_fire",
                             "wep_slaser_medium_fire",
                             "mech_part_damage",
                             "mech_part_destroy",
                             "com_success",
                             "com_failed",
                             "obj_primary",
                             "obj_secondary",
                             "mech_powerup",
                             "mech_engine",
                             "mech_footfall"})
        EXPECT_NE(qsnd::find_sound(name), nullptr) << name;
    // The menu sounds the data lacks have substitutes that it holds.
    for (const char* lacking : {"lab_select", "brief_rollover", "brief_select"}) {
        EXPECT_EQ(qsnd::find_sound(lacking), nullptr) << lacking;
        const char* instead = korv3::menu_sound_substitute(lacking);
        ASSERT_NE(instead, nullptr) << lacking;
        EXPECT_NE(qsnd::find_sound(instead), nullptr) << instead;
    }
    // The group picks among sounds of the banks.
    qsnd::Group* group = qsnd::find_group("ricochet");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->members.size(), 2u);
    for (const qsnd::GroupMember& m : group->members) {
        ASSERT_NE(m.sound_name, nullptr);
        EXPECT_NE(qsnd::find_sound(m.sound_name), nullptr) << m.sound_name;
    }
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(reports(), std::vector<std::string>{});
}

TEST_F(SyntheticSounds, TheConfigurationsKeysReachTheSounds) {
    start();
    ASSERT_EQ(qsnd::load_bank("mech"), 1);
    ASSERT_EQ(qsnd::load_bank("common"), 1);
    const auto sound = [](const char* name) {
        qsnd::Playable* p = qsnd::find_sound(name);
        EXPECT_NE(p, nullptr) << name;
        EXPECT_EQ(p ? p->kind : -1, qsnd::kKindSound) << name;
        return static_cast<qsnd::Sound*>(p);
    };
    // The engine loops and is heard by position within its range.
    const qsnd::Sound* engine = sound("mech_engine");
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->flags & qsnd::kLooped, 0u);
    EXPECT_NE(engine->flags & qsnd::k3D, 0u);
    EXPECT_GT(engine->range_min, 0.0f);
    EXPECT_GT(engine->range_max, engine->range_min);
    // A cockpit warning is a voice that waits before it repeats.
    const qsnd::Sound* warning = sound("mech_missilelock");
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(warning->flags & qsnd::kVoice, 0u);
    ASSERT_NE(warning->extra, nullptr);
    EXPECT_GT(warning->extra->min_delay, 0.0f);
    // The mission result's voice carries two cue points, and the end.
    const qsnd::Sound* success = sound("com_success");
    ASSERT_NE(success, nullptr);
    ASSERT_EQ(success->cue_entries, 3u);
    EXPECT_GT(success->cue_times[0], 0.0f);
    EXPECT_LT(success->cue_times[0], success->cue_times[1]);
    EXPECT_LT(success->cue_times[1], success->cue_times[2]);
    EXPECT_EQ(printed(), "");
    // The wave file with its cue points seeds the wave reader's fuzz target.
    qutl::Archive archive;
    archive.init();
    ASSERT_TRUE(archive.open("qbd\\soundsH.qbd"));
    const std::int32_t entry = archive.find_entry("com_success.wav");
    std::uint32_t size = 0;
    (void)archive.read_entry(entry, nullptr, &size);
    std::string wave(size, '\0');
    ASSERT_EQ(archive.read_entry(entry, wave.data(), &size), 0u);
    archive.destroy();
    kv3test::save_seed("fuzz_wav", "synthetic_com_success", wave);
    EXPECT_EQ(reports(), std::vector<std::string>{});
}

TEST_F(SyntheticSounds, TheMenuScreensHoldTheirBanks) {
    start();
    {
        korv3::ScreenSounds screen;
        screen.add("MENU");
        screen.add("MECHLAB");
        EXPECT_EQ(screen.banks(), (std::vector<std::string>{"MENU", "MECHLAB"}));
        EXPECT_EQ(korv3::screen_bank_count("MENU"), 1);
        EXPECT_NE(qsnd::find_sound("mechlab_error"), nullptr);
    }
    EXPECT_EQ(qsnd::find_bank("MENU")->loaded, 0);
    EXPECT_EQ(qsnd::find_sound("menu_select"), nullptr);
    EXPECT_EQ(printed(), "");
}

// ---- The movie scripts.

// A movie host that knows the game's files as the game's own host does.
class GameFilesHost : public qfmv::Host {
public:
    std::int32_t file_status(const char* path) override {
        std::string s = path ? path : "";
        for (char& c : s)
            if (c == '\\') c = '/';
        return korv3::find_game_file(s).empty() ? -1 : 0;
    }
};

TEST(SyntheticMovieScripts, EachScriptPlaysAMovieOfTheGameFolder) {
    kv3test::TempDir write;
    GameMounts mounts(write / "write");
    qrdr::archives_end();
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", true));
    GameFilesHost host;
    qfmv::set_host(&host);
    const struct {
        const char* section;
        const char* movie;
    } cases[] = {
        {"INTRO", "video\\INTRO.AVI"}, {"SPLASH", "video\\SPLASH.AVI"}, {"ATTRACT", "video\\INTRO.AVI"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        qfmv::Script script;
        ASSERT_GE(script.load("fmv.qrd", c.section), 1);
        EXPECT_EQ(script.movie_path, "video");
        const auto* avi = dynamic_cast<const qfmv::AviAction*>(script.first);
        ASSERT_NE(avi, nullptr);
        // The host found the movie: a path it could not find is emptied.
        EXPECT_EQ(avi->path, c.movie);
    }
    qfmv::Script splash;
    ASSERT_EQ(splash.load("fmv.qrd", "SPLASH"), 3);
    const auto* sound = dynamic_cast<const qfmv::SoundAction*>(splash.first->next);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name, "fmv_splash");
    const auto* wait = dynamic_cast<const qfmv::WaitAction*>(splash.first->next->next);
    ASSERT_NE(wait, nullptr);
    EXPECT_FLOAT_EQ(wait->duration, 0.5f);
    qfmv::set_host(nullptr);
    qrdr::archives_end();
}

// ---- The movies through the tools.

struct HelperCheck {
    Ran ran;
    std::string frame565;  // the picture the check wrote
};

// kv3indeo --check of a movie of the game folder with `codec`, frame `n`.
HelperCheck helper_check(const std::string& codec, const char* movie, int n) {
    kv3test::TempDir out;
    const std::string base = (out / "frame").string();
    HelperCheck c;
    c.ran = run_program(KV3INDEO_BINARY, {"--check", codec, movie_path(movie), std::to_string(n), base});
    std::error_code ec;
    if (fs::is_regular_file(base + ".565", ec)) c.frame565 = kv3test::read_file(base + ".565");
    return c;
}

// A codec file the system cannot load, which the helper serves with its
// libavcodec back end (as it does the player's 32-bit library).
std::string unloadable_codec(const kv3test::TempDir& dir) {
    const fs::path path = dir / "Ir50_32.dll";
    kv3test::write_file(path, "MZ this is no library of this system");
    return path.string();
}

TEST(SyntheticMovies, TheHelpersCheckDecodesEveryFrameOfEachMovie) {
    kv3test::TempDir dir;
    const struct {
        const char* movie;
        std::string codec;
        const char* handler;
    } cases[] = {{"SPLASH.AVI", KV3_FAKE_CODEC, "IV50"},
                 {"INTRO.AVI", unloadable_codec(dir), "MPNG"},
                 {"INTRO.AVI", "libavcodec", "MPNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " with " + c.codec);
        const auto stream = open_movie(c.movie, indeo::kStreamVideo);
        ASSERT_NE(stream, nullptr);
        const std::int32_t frames = stream->length();
        ASSERT_GE(frames, 4);
        const HelperCheck check = helper_check(c.codec, c.movie, 3);
        EXPECT_EQ(check.ran.code, 0) << check.ran.out << check.ran.err;
        const std::string shape =
            ": 64x48, " + std::to_string(frames) + " frames, handler " + c.handler + "\n";
        EXPECT_NE(check.ran.out.find(movie_path(c.movie) + shape), std::string::npos) << check.ran.out;
        EXPECT_NE(check.ran.out.find("decoded " + std::to_string(frames) + " frames in "), std::string::npos)
            << check.ran.out;
        EXPECT_NE(check.ran.out.find(", 0 failed\n"), std::string::npos) << check.ran.out;
        EXPECT_EQ(check.frame565.size(), 64u * 48u * 2u);
        const std::string bytes = kv3test::read_file(movie_path(c.movie));
        kv3test::save_seed("fuzz_indeo_avi", std::string("synthetic_") + c.movie, bytes);
        kv3test::save_seed("fuzz_avi_header", std::string("synthetic_") + c.movie, bytes);
    }
}

TEST(SyntheticMovies, BothMoviesShowTheSameTestCard) {
    kv3test::TempDir dir;
    const std::string codec = unloadable_codec(dir);
    for (int n : {0, 3}) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const HelperCheck raw = helper_check(KV3_FAKE_CODEC, "SPLASH.AVI", n);
        const HelperCheck png = helper_check(codec, "INTRO.AVI", n);
        // The test codec copies the splash's 5-6-5 pixels as they lie in the file.
        EXPECT_EQ(raw.frame565, frame_bytes("SPLASH.AVI", n));
        // libavcodec's picture of the intro's PNG frame is the same to the bit.
        EXPECT_EQ(png.frame565, raw.frame565);
    }
    // The box moves: frames differ.
    EXPECT_NE(frame_bytes("SPLASH.AVI", 0), frame_bytes("SPLASH.AVI", 3));
}

// The peak signal-to-noise ratio of two 5-6-5 pictures, in decibels.
double psnr565(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0;
    const std::size_t n = a.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const auto pa = static_cast<unsigned>(static_cast<std::uint8_t>(a[2 * i]) |
                                              static_cast<std::uint8_t>(a[2 * i + 1]) << 8);
        const auto pb = static_cast<unsigned>(static_cast<std::uint8_t>(b[2 * i]) |
                                              static_cast<std::uint8_t>(b[2 * i + 1]) << 8);
        const int d[3] = {static_cast<int>((pa >> 11) * 8) - static_cast<int>((pb >> 11) * 8),
                          static_cast<int>(((pa >> 5) & 63) * 4) - static_cast<int>(((pb >> 5) & 63) * 4),
                          static_cast<int>((pa & 31) * 8) - static_cast<int>((pb & 31) * 8)};
        for (int v : d) sum += static_cast<double>(v) * v;
    }
    const double mse = sum / (3.0 * static_cast<double>(n));
    return mse > 0 ? 10.0 * std::log10(65025.0 / mse) : 99.0;
}

TEST(SyntheticMovies, TheImporterConvertsBothAndTheGameOpensTheResults) {
    kv3test::TempDir dir;
    const fs::path write = dir / "write";
    const Ran ran =
        run_program(KV3IMPORT_BINARY, {"--install", game().string(), "--write-dir", write.string()});
    ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("progress 0 2\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("kv3import: 2 movies into " + (write / "video").string() + "\n"),
              std::string::npos)
        << ran.out;
    // The splash is the raw Indeo stand-in that only the tests' codec reads:
    // libavcodec's Indeo 5 decoder refuses each of its pictures, and the
    // importer says so in one line of its own, the decoder's first message
    // in it, instead of the decoder's two lines for each picture.
    const std::string told = "kv3import: splash: 6 of 6 pictures could not be decoded (indeo5: ";
    EXPECT_EQ(ran.err.rfind(told, 0), 0u) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    EXPECT_NE(ran.err.find("); the copy shows the picture before each, black before the first\n"), std::string::npos)
        << ran.err;

    GameMounts mounts(write);
    const HelperCheck reference = helper_check(KV3_FAKE_CODEC, "SPLASH.AVI", 3);
    ASSERT_EQ(reference.frame565.size(), 64u * 48u * 2u);
    const struct {
        const char* script_name;
        const char* file;
        const char* name;
        bool decodable;  // libavcodec reads its pictures (the raw Indeo stand-in it cannot)
    } cases[] = {{"video\\INTRO.AVI", "INTRO.AVI", "intro", true},
                 {"video\\SPLASH.AVI", "SPLASH.AVI", "splash", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto video = open_movie(c.file, indeo::kStreamVideo);
        const auto audio = open_movie(c.file, indeo::kStreamAudio);
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        std::size_t sound_bytes = 0;
        for (const indeo::AviChunk& chunk : audio->chunks()) sound_bytes += chunk.size;
        std::size_t keys = 0;
        for (const indeo::AviChunk& chunk : video->chunks()) keys += chunk.key;
        const std::string line = "kv3import: " + std::string(c.name) + ": " +
                                 std::to_string(video->length()) + " frames (" + std::to_string(keys) +
                                 " keys), " + std::to_string(sound_bytes) + " sound bytes\n";
        EXPECT_NE(ran.out.find(line), std::string::npos) << ran.out;

        // The game finds the imported movie by the name its script plays.
        const std::string base = korv3::imported_movie_base(c.script_name);
        EXPECT_EQ(base, (write / "video" / c.name).string());
        auto pictures = korv3::ImportedMovie::open(base, korv3::kImportedVideo);
        ASSERT_NE(pictures, nullptr);
        EXPECT_EQ(pictures->video_info.length, static_cast<std::uint32_t>(video->length()));
        EXPECT_EQ(pictures->key_frames, (std::vector<std::int32_t>{0, 4}));
        auto sound = korv3::ImportedMovie::open(base, korv3::kImportedAudio);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->sound.size(), sound_bytes);

        ASSERT_EQ(pictures->read(3, 1, nullptr, 0), 0);
        std::string pixels(64u * 48u * 2u, '\0');
        ASSERT_EQ(pictures->decode_frame(pixels.data(), 64, 48, 128, 0xF800, 0x07E0, 0x001F), 0);
        const double psnr = psnr565(pixels, reference.frame565);
        if (c.decodable) {
            // MPEG-1 keeps the test card: its bars, ramp and box are where the helper shows them.
            EXPECT_GT(psnr, 24.0);
        } else {
            EXPECT_LT(psnr, 24.0);
        }
    }
}

// ---- The disc's music.

// The platform's file question, answered through the game's mounts.
class MountedFiles : public platform::Files {
public:
    bool exists(const char* path) override { return korv3::mount_exists(path); }
};

TEST_F(SyntheticSounds, TheDiscsAudioTrackBecomesTheMenusMusic) {
    const std::string iso = kv3test::game_disc_image(game());
    const kv3test::CueDisc disc = kv3test::game_cue_disc(iso, "disc.bin");
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc.bin", disc.bin);
    kv3test::write_file(dir / "disc.cue", disc.cue);
    kv3test::save_seed("fuzz_cue_sheet", "synthetic_disc.cue", disc.cue);
    const fs::path write = write_ / "write";
    const Ran ran = run_program(KV3IMPORT_BINARY, {"--cue", (dir / "disc.cue").string(), "--music-only",
                                                   "--write-dir", write.string()});
    ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "kv3import: music track02.wav, 1.0 s\nkv3import: 1 music tracks into " +
                           (write / "music").string() + "\n");
    EXPECT_EQ(ran.err, "");
    // The track is the .bin's audio after the data track, behind a WAV header.
    const std::string wav = kv3test::read_file(write / "music" / "track02.wav");
    ASSERT_EQ(wav.size(), 44u + 75u * 2352u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(wav.substr(44), disc.bin.substr(iso.size() / 2048 * 2352));

    // The configuration's track table sends the main menu's music to it.
    MountedFiles files;
    qsnd::music_setup(&files, nullptr, "music");
    start();
    EXPECT_EQ(qsnd::music_track_for("menu"), 2);
    EXPECT_EQ(qsnd::music_track_for("mission"), 2);
    EXPECT_EQ(qsnd::cd_state().track_count, 2);
    EXPECT_EQ(korv3::find_game_file(qsnd::music_track_path(2)), (write / "music" / "track02.wav").string());
    EXPECT_EQ(printed(), "");
}

}  // namespace
