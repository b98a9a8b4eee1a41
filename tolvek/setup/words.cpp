/*
 * Builds the sentences that ask for a source and say what was found, from the game's name, program
 * and rules. Whether the rules include a disc rule decides if discs and images are mentioned. A
 * game's own words come first where they are set, and they replace a whole text except in
 * describe_source_kinds, where they fill only the middle.
 */
#include "tolvek/setup/words.h"

#include <cstdio>

namespace tolvek {
namespace {

// One disc rule anywhere in the list is enough; its path does not matter here.
bool has_disc_rule(const sdl::Game& game) {
    for (const SourceRule& rule : game.rules.rules)
        if (rule.kind == SourceRule::disc) return true;
    return false;
}

}  // namespace

std::string source_kinds_list(const sdl::Game& game) {
    if (!game.pick_words.empty()) return game.pick_words;
    std::string text = has_disc_rule(game) ? "a disc image, " : "";
    text += "a download, or ";
    text += game.program.empty() ? std::string("its program") : game.program;
    return text;
}

std::string describe_pick_hint(const sdl::Game& game) {
    if (!game.find_sub.empty()) return game.find_sub;
    const std::string program = game.program.empty() ? std::string("the game's program") : game.program;
    if (has_disc_rule(game))
        return "A disc image, a download (.zip .iso), or " + program + " in an installed copy";
    return "A download (.zip), or " + program + " in an installed copy";
}

std::string describe_source_kinds(const sdl::Game& game) {
    std::string kinds =
        has_disc_rule(game)
            ? "your disc, a disc image or download (.iso, .cue, .zip), or the folder where it is installed"
            : "a download (.zip, .7z) or the folder where it is installed";
    // Replaces only the list of kinds, so the words must fit between "Pick " and the full stop
    // that follows.
    if (!game.find_words.empty()) kinds = game.find_words;
    return game.name + " needs your own copy of the game. Pick " + kinds +
           ". What the game needs is copied into your user folder; your own copy is left untouched.";
}

std::string describe_disc_or_copy(const sdl::Game& game, const Found& found) {
    if (game.describe_found) return game.describe_found(found);
    // Kinds other than disc_files fall through to the sentence for an installed copy.
    if (found.kind == Found::disc_files) return "The " + game.name + " disc.";
    std::string text = "An installed copy of " + game.name;
    if (!found.version.empty()) text += ", version " + found.version;
    return text + ".";
}

// The unit is picked from the exact value and the rounding comes after: 1234567 bytes are
// 1.234567, below ten, and give "1.2 MB".
std::string size_words(std::uint64_t bytes) {
    const double x = static_cast<double>(bytes) / 1000000.0;
    // The longest text, for the largest 64-bit count, is 17 characters and fits with room to
    // spare.
    char text[32];
    if (x < 1)
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1000.0);
    else if (x < 10)
        std::snprintf(text, sizeof text, "%.1f MB", x);
    else
        std::snprintf(text, sizeof text, "%.0f MB", x);
    return text;
}

}  // namespace tolvek
