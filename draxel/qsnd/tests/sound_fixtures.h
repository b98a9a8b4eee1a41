#pragma once
// Test fixtures of the sound module: wave files from tables of chunks, game
// files in a temporary folder reached through the game-file opener and
// finder, the engine modules' reports, and a started module on a recording
// output.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_config.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qsnd/sound_wave.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "platform/record/recording_sound_output.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace qsndtest {

// ---- Wave files.

struct Chunk {
    std::string id;
    std::string body;
    // Written instead of the body's length.
    std::optional<std::uint32_t> size = std::nullopt;
};

using kv3test::put_u16;

// "RIFF", the RIFF size (the true one unless given), "WAVE", then the chunks,
// each padded to an even length.
inline std::string wave(const std::vector<Chunk>& chunks,
                        std::optional<std::uint32_t> riff_size = std::nullopt,
                        const std::string& riff = "RIFF", const std::string& kind = "WAVE") {
    std::string body = kind;
    for (const Chunk& c : chunks) {
        body += c.id;
        kv3test::put_u32(body, c.size.value_or(static_cast<std::uint32_t>(c.body.size())));
        body += c.body;
        if (c.body.size() % 2 != 0) body.push_back('\0');
    }
    std::string out = riff;
    kv3test::put_u32(out, riff_size.value_or(static_cast<std::uint32_t>(body.size())));
    return out + body;
}

struct Format {
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 8;
    std::optional<std::uint32_t> bytes_per_second = std::nullopt;
    std::optional<std::uint16_t> block_align = std::nullopt;
};

inline Chunk fmt(const Format& f) {
    const auto align = static_cast<std::uint16_t>(f.block_align.value_or(f.bits / 8 * f.channels));
    std::string b;
    put_u16(b, 1);
    put_u16(b, f.channels);
    kv3test::put_u32(b, f.rate);
    kv3test::put_u32(b, f.bytes_per_second.value_or(f.rate * align));
    put_u16(b, align);
    put_u16(b, f.bits);
    return {"fmt ", b};
}

inline Chunk data(std::size_t bytes, char fill = 'x') {
    return {"data", std::string(bytes, fill)};
}

// Cue points at the given sample frames; `count` is written instead of their number.
inline Chunk cue(const std::vector<std::uint32_t>& frames,
                 std::optional<std::uint32_t> count = std::nullopt) {
    std::string b;
    kv3test::put_u32(b, count.value_or(static_cast<std::uint32_t>(frames.size())));
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
        kv3test::put_u32(b, i + 1);
        kv3test::put_u32(b, frames[i]);
        b += "data";
        kv3test::put_u32(b, 0);
        kv3test::put_u32(b, 0);
        kv3test::put_u32(b, frames[i]);
    }
    return {"cue ", b};
}

// A good small mono 8-bit sound of `bytes` samples.
inline std::string good_wave(std::size_t bytes = 100, char fill = 'x') {
    return wave({fmt({}), data(bytes, fill)});
}

// ---- Game files in a temporary folder.

inline std::filesystem::path& game_root() {
    static std::filesystem::path root;
    return root;
}

// Game paths use either separator; a path that climbs out is refused.
inline std::string game_path(const char* path) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (p.find("..") != std::string::npos) return {};
    return (game_root() / p).string();
}

inline std::FILE* open_in_root(const char* path, const char* mode) {
    const std::string full = game_path(path);
    return full.empty() ? nullptr : std::fopen(full.c_str(), mode);
}

inline std::string find_in_root(const char* path) {
    const std::string full = game_path(path);
    std::error_code ec;
    return !full.empty() && std::filesystem::is_regular_file(full, ec) ? full : std::string();
}

// ---- Reports of the engine modules.

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

inline std::vector<Report>& reports() {
    static std::vector<Report> list;
    return list;
}

inline void note_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    reports().push_back({kind, source ? source : "", line, message ? message : ""});
}

inline std::vector<std::string> report_texts() {
    std::vector<std::string> out;
    for (const Report& r : reports()) out.push_back(r.message);
    return out;
}

// ---- A started module on a recording output over a temporary game folder.

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_module();
        game_root() = dir.path();
        qutl::set_game_file_opener(&open_in_root);
        qutl::set_game_file_finder(&find_in_root);
        qrdr::archives_end();
        qerr::set_handler(&note_report);
        reports().clear();
        korv3::switches() = korv3::Switches{};
        korv3::random_state() = korv3::RandomState{};
        qsnd::sound_device().output = &out;
        qsnd::sound_device().setting = [this](const char* name) -> void* {
            const std::string n = name;
            if (n == "SoundLOD") return &quality;
            if (n == "MuteSound") return &mute;
            if (n == "SoundVolume") return &volume;
            return nullptr;
        };
        ASSERT_EQ(qsnd::init(0), 1);
    }

    void TearDown() override {
        (void)qsnd::shutdown();
        reset_module();
        qutl::set_game_file_opener(nullptr);
        qutl::set_game_file_finder(nullptr);
        qerr::set_handler(nullptr);
        korv3::switches() = korv3::Switches{};
    }

    static void reset_module() {
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device() = qsnd::SoundDevice{};
        qsnd::cd_state() = qsnd::CdState{};
        qsnd::set_substitute_hook(nullptr);
        qsnd::set_mission_time(nullptr);
    }

    void write(const std::string& name, const std::string& bytes) { kv3test::write_file(dir / name, bytes); }

    // A quality archive (or any .qbd) of (entry name, bytes) rows.
    void write_archive(const std::string& name, const std::vector<kv3test::QbdRow>& rows) {
        write(name, kv3test::build_qbd(rows));
    }

    // Writes sounds.qrd as text and reads it; the answer of load_config.
    // (The text form drops a token cut by the end of the file, so a line feed ends it.)
    std::int32_t configure(const std::string& text, qsnd::ExtrasReader reader = &qsnd::read_extra) {
        write("sounds.qrd", text + "\n");
        return qsnd::load_config(0, "sounds.qrd", reader, 0);
    }

    // The sound of the bank by index.
    static qsnd::Sound& sound_of(const char* bank, std::size_t index) {
        qsnd::Bank* b = qsnd::find_bank(bank);
        EXPECT_NE(b, nullptr) << bank;
        return b->sounds.at(index);
    }

    // Advances the engine's clocks by one frame of `step` seconds and runs the per-frame step.
    void frame(float step = 1.0f / 30.0f, std::int32_t run_clock = 1) {
        real_time += step;
        qsnd::set_frame_time(step, real_time);
        qsnd::update(0, run_clock);
    }

    kv3test::TempDir dir;
    platform::RecordingSoundOutput out;
    std::int32_t quality = 0;
    std::int32_t mute = 0;
    float volume = 1.0f;
    float real_time = 0.0f;
};

}  // namespace qsndtest
