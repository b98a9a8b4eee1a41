// kv3testgame: writes the synthetic Korvash 3 (an installed game, its disc
// image and cue sheet, a 1.2 patch and two mods) for trying kv3 without the
// old game. Every byte is invented; docs/synthetic-game.md says what is in it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "testing/synthetic_game.h"

namespace {

// Printed whole both for a help request and after a bad argument, so a new option has to be
// described here as well as parsed in main.
const char kUsage[] =
    "usage: kv3testgame [--only game|disc|mods] [--seed N] [--size small|large] OUT\n"
    "Writes a synthetic Korvash 3 into OUT: game/ (an installed game), disc.iso, disc.cue and disc.bin\n"
    "(its disc, with a music track), patch12/ (a 1.2 patch) and mods/ (a folder mod and its zip).\n"
    "The same seed gives the same bytes. None of it is the old game's content (docs/synthetic-game.md).\n";

// Gives back 2 so that a parsing branch can print and leave main in one return. A null problem
// means help was asked for: the text goes to stdout, and the caller drops the 2 and exits with 0.
int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "kv3testgame: %s\n", problem);
    std::fputs(kUsage, problem != nullptr ? stderr : stdout);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kv3test::SyntheticOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that ends the command line without its value matches none of the value
        // branches and falls through to the "unknown or incomplete" message.
        const bool has_value = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            usage(nullptr);
            return 0;
        } else if (a == "--only" && has_value) {
            // Stepping i here consumes the value, so the loop doesn't take it for the output
            // folder.
            const std::string v = argv[++i];
            if (v == "game")
                options.only = kv3test::SyntheticOptions::Part::game;
            else if (v == "disc")
                options.only = kv3test::SyntheticOptions::Part::disc;
            else if (v == "mods")
                options.only = kv3test::SyntheticOptions::Part::mods;
            else
                return usage(("--only takes game, disc or mods, not " + v).c_str());
        } else if (a == "--seed" && has_value) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(argv[++i], &end, 10);
            // The first test catches a value with no digits, the second trailing characters: "12x"
            // stops at the x and is refused.
            if (end == argv[i] || *end != '\0' || v > 0xFFFFFFFFul)
                return usage(
                    (std::string("--seed takes a whole number up to 4294967295, not ") + argv[i]).c_str());
            options.seed = static_cast<std::uint32_t>(v);
        } else if (a == "--size" && has_value) {
            const std::string v = argv[++i];
            if (v == "small")
                options.size = kv3test::SyntheticOptions::Size::small;
            else if (v == "large")
                options.size = kv3test::SyntheticOptions::Size::large;
            else
                return usage(("--size takes small or large, not " + v).c_str());
        } else if (!a.empty() && a[0] == '-') {
            // Has to follow the known options and precede the folder branch; a folder whose name
            // starts with a dash can be given as "./-name".
            return usage(("unknown or incomplete option " + a).c_str());
        } else if (out.empty()) {
            out = a;
        } else {
            return usage(("one output folder only, not also " + a).c_str());
        }
    }
    // Tested after the loop because the folder may stand before, between or after the options. An
    // empty argument also ends here.
    if (out.empty()) return usage("no output folder given");
    try {
        kv3test::write_synthetic_game(out, options);
    } catch (const std::exception& e) {
        // A failed write exits with 1, which scripts can tell from the 2 of a bad command line.
        std::fprintf(stderr, "kv3testgame: %s\n", e.what());
        return 1;
    }
    std::printf("kv3testgame: wrote %s\n", out.c_str());
    return 0;
}
