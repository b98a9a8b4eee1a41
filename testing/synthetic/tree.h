#pragma once
// What the parts of the synthetic game share: the writer of files under a
// folder and the seeded number source.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/qbd_writer.h"
#include "testing/synthetic_game.h"

namespace kv3test {
struct LibraryTexture;
}

namespace kv3test::synthetic {

// Writes files under one folder, making their parent folders; throws
// std::runtime_error naming the file when one cannot be written.
class Tree {
public:
    explicit Tree(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(std::string_view rel) const { return root_ / rel; }
    void file(std::string_view rel, std::string_view bytes) const;
    // A file of several pieces written one after the other, so that large
    // files need not be joined in memory first.
    void file(std::string_view rel, const std::vector<std::string_view>& pieces) const;

private:
    std::filesystem::path root_;
};

// A small linear congruential source: the same seed, the same numbers on
// every machine.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : x_(seed * 2654435761u + 1u) {}
    std::uint32_t next() {
        x_ = x_ * 1664525u + 1013904223u;
        return x_;
    }
    // A number in [0, n).
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : (next() >> 8) % n; }
    // A number in [lo, hi).
    float between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f;
    }
    std::string bytes(std::size_t n) {
        std::string out(n, '\0');
        for (char& c : out) c = static_cast<char>(next() >> 24);
        return out;
    }

private:
    std::uint32_t x_;
};

// The game folder while its parts are made. Files that belong to one part
// alone are written at once through `tree`; what several parts fill (the
// message library's texts, the entries of a reader archive) is gathered here
// and written once at the end, in name order.
struct GameBuild {
    GameBuild(Tree folder, const GameFolderOptions& folder_options)
        : tree(std::move(folder)), options(folder_options) {}

    Tree tree;
    GameFolderOptions options;
    // The message library (Korv3Msg.dll): id -> text.
    std::map<std::uint32_t, std::string> texts;
    // Reader archives by their path under the game ("qbd/reader.qbd"): their
    // entries, each name once (a second add replaces the first).
    std::map<std::string, std::map<std::string, std::string>> archives;

    // The message library's ids by name, for the texts the game asks for by
    // their message name rather than their number.
    std::map<std::string, std::uint32_t> names;

    void text(std::uint32_t id, std::string value) { texts[id] = std::move(value); }
    void named_text(std::string name, std::uint32_t id, std::string value) {
        names[std::move(name)] = id;
        texts[id] = std::move(value);
    }
    void entry(const std::string& archive, const std::string& name, std::string bytes) {
        archives[archive][name] = std::move(bytes);
    }
    bool large() const { return options.size == SyntheticOptions::Size::large; }
};

// The parts, each in a file of its own.
void write_start_files(GameBuild& game);  // start_files.cpp: detail settings, the start's texts
void write_menu(GameBuild& game);         // start_files.cpp: the main menu's dialog, pictures, fonts
void write_menu_texts(GameBuild& game);   // texts.cpp: the texts the menus show
// hud.cpp: the cockpit display's pictures (added to `pictures`, the menu's library) and its layout
void write_hud(GameBuild& game, std::vector<LibraryTexture>& pictures);
void write_mechs(GameBuild& game);        // mechs.cpp: the mech library, definitions, motions, pilots
void write_mission(GameBuild& game);      // mission.cpp: campaign c1, missions c1m1 and c1m2 and their world
void write_media(GameBuild& game);        // media.cpp: sounds and movies
// A PCM wave file of `data` in that format (media.cpp).
std::string wave_bytes(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                       const std::string& data);
// Writes what `game` gathered: the reader archives and the message library.
void finish_game(GameBuild& game);  // start_files.cpp
// The message library's bytes: the texts by id, and the ids by name.
std::string message_library(const std::map<std::uint32_t, std::string>& texts,
                            const std::map<std::string, std::uint32_t>& names);  // start_files.cpp

// The player's mech's files as the recolour mod changes them (recolour.cpp): each
// file's path in a mod folder and its bytes.
std::vector<std::pair<std::string, std::string>> recoloured_mech_files(const SyntheticOptions& options);

// The mods under `mods` (mods.cpp), the patch under `patch` (disc.cpp).
void write_mods(const Tree& mods, const SyntheticOptions& options);
// The 1.2 patch of the game that `game` made: the files of the game's table
// of known files, as a patch that changes the game's own.
void write_patch(const Tree& patch, const GameBuild& game);

// The colour of the words drawn into button pictures (words.cpp): a light
// yellow that no ramp or frame uses, so that a shot's words can be told apart.
inline constexpr int kWordRed = 255, kWordGreen = 255, kWordBlue = 160;
// A button picture: a horizontal ramp of its colour in a light one-pixel frame,
// with `words` (capitals, digits, a few marks) drawn in its middle in the
// writer's own 5 x 7 letters, doubled when the picture is high and wide enough.
std::string button_picture(int width, int height, int r, int g, int b, std::string_view words = {});
// A picture as the pointer over it lights it: its outline, the three pixels
// next to its edges or to its colour key, in bright yellow (kLitRed ...);
// everything inside stays, so that the button is still its own colour.
std::string lit_picture(const std::string& image);
inline constexpr int kLitRed = 255, kLitGreen = 255, kLitBlue = 0;
// A chassis's icon: the button picture's ramp and frame with a mech's front
// view drawn in dark boxes and the chassis's name (in capitals) under it.
std::string chassis_picture(int width, int height, int r, int g, int b, std::string_view name);
// A screen's background: one colour, without a frame.
std::string plain_picture(int width, int height, int r, int g, int b);
// A round button: a disc of its colour, radius r about (cx, cy), with a light
// rim, on black, which the picture's colour key leaves out when it is drawn.
std::string round_picture(int width, int height, int cx, int cy, int r, int red, int green, int blue);
// The menus' pointer: an orange disc in a white ring and a dark rim, on
// black, which the colour key leaves out: it shows over dark screens and
// over the orange buttons alike.
std::string pointer_picture(int size, int red, int green, int blue);
// The pointer every dialog of the game draws (cursor_circle_orange): an
// 18-pixel pointer_picture in orange, placed by its centre.
std::string menu_pointer_picture();
// The scale the words are drawn at in a picture of that size (1 or 2).
int word_scale(int width, int height, std::string_view words);

// Makes the game folder and keeps what it gathered (for the patch).
GameBuild build_game(const std::filesystem::path& game, const GameFolderOptions& options);

}  // namespace kv3test::synthetic
