#pragma once
// The synthetic Korvash 3: a whole game made of invented bytes, for trying
// kv3 without the old game and for every test and benchmark that needs a game
// folder, a disc or a mod. The program kv3testgame writes it; tests call the
// library. Every file is documented in docs/synthetic-game.md; none of it is
// the old game's content.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv3test {

struct SyntheticOptions {
    // Which parts of the tree to write (kv3testgame --only).
    enum class Part { all, game, disc, mods };
    Part only = Part::all;
    // Everything that is not fixed by the layout comes from this seed: the same
    // seed gives the same bytes.
    std::uint32_t seed = 1;
    // large: reader data and a world big enough for the benchmarks.
    enum class Size { small, large };
    Size size = Size::small;
};

// The game folder alone, in steps that tests can stop at.
struct GameFolderOptions {
    // least: only what a start needs (the detail settings in the reader's
    // archive and, with `texts`, the message library with the start's texts);
    // menu: that and the main menu's dialog, pictures and fonts;
    // whole: the installed game with its mechs, mission, sounds and movies.
    enum class Content { least, menu, whole };
    Content content = Content::whole;
    bool texts = true;
    std::uint32_t seed = 1;
    SyntheticOptions::Size size = SyntheticOptions::Size::small;
    // The key of a mech whose chassis model the mech library leaves out (its
    // other models stay), for the box a mech that cannot be built shows; empty:
    // every model is there.
    std::string missing_chassis_model;
};

// Writes `game` (made when missing). Throws std::runtime_error when a file
// cannot be written.
void write_game_folder(const std::filesystem::path& game, const GameFolderOptions& options = {});

// The disc image of a game folder as the old disc lays it out: the
// installer's header and cabinet holding the folder's files (the movies
// outside the cabinet, in VIDEO), ISO 9660. `movies` are extra files put under
// VIDEO/ by name (tests that have no movie of their own).
struct DiscMovie {
    std::string name;
    std::string bytes;
};
std::string game_disc_image(const std::filesystem::path& game, const std::vector<DiscMovie>& movies = {});

// The same image as a raw .bin with a CD audio track after the data track,
// and its .cue naming `bin_name`.
struct CueDisc {
    std::string bin;
    std::string cue;
};
CueDisc game_cue_disc(const std::string& iso, const std::string& bin_name, int audio_sectors = 75);

// Writes the whole tree under `out` (made when missing): game/, disc.iso,
// disc.cue and disc.bin, patch12/, mods/. Throws std::runtime_error when a
// file cannot be written.
void write_synthetic_game(const std::filesystem::path& out, const SyntheticOptions& options = {});

// The large game folder that the copy, move and backup benchmarks work on,
// written under `folder` unless a whole one is there already (a mark beside
// it, "<folder>.done", is written last). Returns the bytes of its files.
std::uintmax_t write_bench_game(const std::filesystem::path& folder);

// A font of the synthetic game's fonts.qrd (WINDOWS_FONTS): its name, its
// height and the colour its glyphs are drawn in. The picture checks look for
// a screen's texts by these colours.
struct SyntheticFont {
    const char* name;
    std::int32_t height;
    int red, green, blue;
    bool right = false;  // its lines are aligned on their right end
};
const std::vector<SyntheticFont>& synthetic_fonts();
// The font of that name, or null.
const SyntheticFont* synthetic_font(std::string_view name);

// The bytes of every file under `root`.
std::uintmax_t tree_bytes(const std::filesystem::path& root);

// A digest of every file under `root`: names and bytes in name order, so that
// two trees hash alike exactly when they are byte-identical.
std::string tree_digest(const std::filesystem::path& root);

}  // namespace kv3test
