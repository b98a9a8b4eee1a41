// The synthetic game's disc: the installer's header and cabinet holding the
// game folder's files, the movies beside them in VIDEO, as ISO 9660; the same
// as a raw .bin with a CD audio track and its .cue.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "korv3/forcefx/force_records.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/ascii_text.h"
#include "testing/interp_archive_writer.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"
#include "testing/testing.h"
#include "tolvek/disc/tests/cab_writer.h"
#include "tolvek/disc/tests/disc_fixtures.h"

namespace kv3test {

namespace fs = std::filesystem;

std::string game_disc_image(const fs::path& game, const std::vector<DiscMovie>& movies) {
    std::vector<fs::path> rels;
    for (const auto& e : fs::recursive_directory_iterator(game))
        if (e.is_regular_file()) rels.push_back(fs::relative(e.path(), game));
    std::sort(rels.begin(), rels.end());
    std::vector<cabtest::Entry> files;
    std::vector<disctest::IsoFile> iso;
    for (const fs::path& rel : rels) {
        // The movies lie on the disc beside the installer, as the old disc has them.
        if (korv3::ascii_lower(rel.begin()->string()) == "video" &&
            std::distance(rel.begin(), rel.end()) == 2) {
            std::string name = rel.filename().string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            iso.push_back({"VIDEO/" + name + ";1", read_file(game / rel)});
            continue;
        }
        files.push_back({rel.parent_path().generic_string(), rel.filename().string(), read_file(game / rel)});
    }
    const cabtest::Pair pair = cabtest::make_pair(files);
    iso.insert(iso.begin(), {{"DATA1.HDR;1", std::string(pair.hdr.begin(), pair.hdr.end())},
                             {"DATA1.CAB;1", std::string(pair.cab.begin(), pair.cab.end())}});
    for (const DiscMovie& m : movies) iso.push_back({"VIDEO/" + m.name + ";1", m.bytes});
    return disctest::make_iso(iso);
}

CueDisc game_cue_disc(const std::string& iso, const std::string& bin_name, int audio_sectors) {
    const int data = static_cast<int>(iso.size() / 2048);
    CueDisc out;
    out.bin = disctest::wrap_raw(iso, 1) + disctest::audio_sectors(2, audio_sectors);
    out.cue = "FILE \"" + bin_name +
              "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 " +
              disctest::cue_time(data) + "\n";
    return out;
}

namespace synthetic {

namespace {

// A mono 16-bit 11025 Hz WAV of a quiet tone, its pitch from the seed.
std::string patch_wav(Rng& rng) {
    const std::uint32_t frames = 2205;  // 0.2 s
    const std::uint32_t period = 20 + rng.below(40);
    std::string samples;
    samples.reserve(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        put_u16(samples, static_cast<std::uint16_t>((i % period) < period / 2 ? 800 : -800));
    return wave_bytes(11025, 16, 1, samples);
}

}  // namespace

void write_patch(const Tree& patch, const GameBuild& game) {
    using namespace kv3test::qrd;
    Rng rng(game.options.seed ^ 0x1200u);
    int count = 0;
    const korv3::KnownFile* rows = korv3::known_game_files(&count);
    for (int i = 0; i < count; ++i) {
        const std::string name = rows[i].name != nullptr ? rows[i].name : "";
        if (name.empty()) continue;
        const std::string lower = korv3::ascii_lower(name);
        if (lower == "qbd/interp.qbd") {
            // The script archive: the game has none, the patch brings an empty one.
            patch.file(name, build_interp_archive({}));
        } else if (lower.ends_with(".qbd")) {
            // The patch's archive replaces the game's whole: the game's entries
            // (none where the game has no such archive) and the patch's mark.
            std::vector<QbdRow> entries;
            if (const auto it = game.archives.find(name); it != game.archives.end())
                for (const auto& [entry, bytes] : it->second) entries.push_back({entry, bytes});
            entries.push_back({"patch12.qrd", encode(list({text("PATCH"), list({text("1.2")})}))});
            patch.file(name, build_qbd(entries));
        } else if (lower.ends_with(".wav")) {
            patch.file(name, patch_wav(rng));
        } else if (lower.ends_with(".dll")) {
            // The game's texts and one of the patch's own.
            std::map<std::uint32_t, std::string> texts = game.texts;
            texts[9999] = "1.2";
            patch.file(name, message_library(texts, game.names));
        } else if (lower.ends_with(".ifr")) {
            korv3::IfrEffect effect;
            effect.name = "patch12_rumble";
            effect.category = "periodic";
            const std::vector<std::uint8_t> bytes = korv3::ifr_write_records({effect});
            patch.file(name, std::string(bytes.begin(), bytes.end()));
        } else {
            patch.file(name, "1.2 " + name + "\n");
        }
    }
}

}  // namespace synthetic

}  // namespace kv3test
