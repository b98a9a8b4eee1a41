/*
 * Judges from the gathered release answers whether a game can be installed or updated, and reads
 * and writes the record kept of an installation. judge_game picks the highest release that has a
 * file for the platform, compares its tag with the installed one and returns a GameCheck with a
 * kind and a text to show. GameCheck::asset then finds the download for that result. Tags are
 * compared through tag_version_text, which removes the game's prefix.
 */
#include "upgrades/update/game_check.h"

namespace upgrades::update {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// One key=value pair per line, the form read_install_record takes back; that reader skips the
// leading '#' line.
std::string install_record_text(const InstallRecord& r) {
    std::string text =
        "# Installed by the Korvash 3 Vevazur launcher. This folder is the launcher's: UPDATE replaces it.\n";
    text += "game=" + r.game + "\n";
    text += "tag=" + r.tag + "\n";
    text += "file=" + r.file + "\n";
    text += "sha256=" + r.sha256 + "\n";
    text += "from=" + r.from + "\n";
    return text;
}

bool read_install_record(std::string_view text, InstallRecord& record) {
    record = InstallRecord{};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is still read: `end` becomes the text's size, `start`
        // moves past it and the loop ends.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts a record saved with CRLF line ends; otherwise the '\r' would become part of each
        // value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first '=', so a value may contain more of them: "from=a=b" gives "a=b".
        // Unknown keys are ignored, and a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        if (key == "game")
            record.game = value;
        else if (key == "tag")
            record.tag = value;
        else if (key == "file")
            record.file = value;
        else if (key == "sha256")
            record.sha256 = value;
        else if (key == "from")
            record.from = value;
    }
    // Only the game is required; the other fields may come back empty.
    return !record.game.empty();
}

std::string tag_version_text(std::string_view tag) {
    if (tag.size() < 2) return std::string(tag);
    if (tag[0] == 'v' && is_digit(tag[1])) return std::string(tag.substr(1));
    if (tag.size() == 2) return std::string(tag);
    // Finds "-v" plus a digit after a prefix of two or more characters: in "vr-v1.2" it matches at
    // i = 2 and returns "1.2". The loop bound keeps i + 2 inside the tag. A tag of no known form
    // is returned whole.
    for (std::size_t i = 2; i + 2 < tag.size(); ++i) {
        if (tag[i] == '-' && tag[i + 1] == 'v' && is_digit(tag[i + 2])) return std::string(tag.substr(i + 2));
    }
    return std::string(tag);
}

int compare_tags(std::string_view a, std::string_view b) {
    return version_order(tag_version_text(a), tag_version_text(b));
}

bool is_game_tag(std::int32_t game, std::string_view tag) {
    const std::string_view prefix = run_game(game).tag_prefix;
    if (!tag.starts_with(prefix)) return false;
    // Swaps the game's own prefix for "v" so that one rule serves all games: with prefix "vr-v",
    // the tag "vr-v1.2" is tested as "v1.2".
    return is_release_tag("v" + std::string(tag.substr(prefix.size())));
}

std::string game_asset_name(std::int32_t game, std::string_view tag, std::int32_t platform) {
    const CatalogGame& g = run_game(game);
    // Checked before the cast, since a negative platform would turn into a huge index.
    if (platform < 0 || platform > 2) return {};
    std::string name = g.assets[static_cast<std::size_t>(platform)];
    const std::size_t at = name.find("{tag}");
    if (at != std::string::npos) name.replace(at, 5, tag);
    return name;
}

std::optional<Asset> find_game_asset(std::int32_t game, const Release& release, std::int32_t platform) {
    const std::string name = game_asset_name(game, release.tag, platform);
    for (const Asset& a : release.assets) {
        // An asset without a download address counts as absent, so a release is not offered on its
        // name alone.
        if (a.name == name && !a.url.empty()) return a;
    }
    return std::nullopt;
}

std::optional<Asset> GameCheck::asset() const {
    // A check that found no release has an empty tag and therefore yields no asset.
    if (release.tag.empty() || !is_game_tag(game, release.tag)) return std::nullopt;
    return find_game_asset(game, release, platform);
}

GameCheck judge_game(std::int32_t game, std::string_view installed, const std::vector<Answer>& answers,
                     std::int32_t platform) {
    const std::string name = run_game(game).name;
    GameCheck check;
    check.platform = platform;
    check.game = game;
    const Gathered g = gather_answers(answers);
    if (g.answered == 0) {
        check.kind = GameCheck::check_failed;
        // Goes from the least to the most that is known: no failure recorded, a text that arrived
        // but could not be read, a request error with its reason, and a failure without one.
        if (!g.first_failed) {
            check.text = "Could not check for " + name + ".";
        } else if (!g.first_failed->text.empty()) {
            check.text = "The releases list for " + name + " could not be read (" + g.error + ").";
        } else if (!g.first_failed->error.empty()) {
            check.text = "Could not reach the releases of " + name + ": " + g.first_failed->error + ".";
        } else {
            check.text = "Could not reach the releases of " + name + ".";
        }
        return check;
    }
    const Release* best = nullptr;
    for (const Release& r : g.releases) {
        // Requiring the platform's file keeps a newer release made only for other systems from
        // hiding an older usable one: if 1.3 lacks the file and 1.2 has it, 1.2 is judged.
        if (r.draft || r.prerelease || !is_game_tag(game, r.tag) || !find_game_asset(game, r, platform))
            continue;
        // Strictly greater, so the first of two equal versions stays. `best` points into
        // g.releases, so `g` must stay alive and unchanged while it is used.
        if (!best || compare_tags(r.tag, best->tag) > 0) best = &r;
    }
    if (!best) {
        check.kind = GameCheck::no_release;
        check.text = "No release of " + name + " for this computer yet.";
        return check;
    }
    check.release = pick_release(g, *best, [game, platform](const Release& r) {
        return find_game_asset(game, r, platform).has_value();
    });
    const std::string best_version = tag_version_text(best->tag);
    // An empty tag means that nothing is installed, so there is no version to compare.
    if (installed.empty()) {
        check.kind = GameCheck::release_out;
        check.text = name + " " + best_version + " can be installed.";
    } else if (compare_tags(best->tag, installed) > 0) {
        check.kind = GameCheck::release_out;
        check.text = name + " " + best_version + " is out (installed: " + tag_version_text(installed) + ").";
    } else {
        // Also reached when the installed version is higher than any release found, which is why
        // the text names the installed one.
        check.kind = GameCheck::newest_installed;
        check.text = name + " " + tag_version_text(installed) + " is the newest.";
    }
    return check;
}

std::string size_text(std::uint64_t bytes) {
    // Rounds to the nearest MiB, halves up: 1572864 bytes are 1 whole and a remainder of 524288,
    // giving "2 MB". Testing the remainder, not adding half a MiB first, cannot overflow for huge
    // sizes.
    const std::uint64_t mib = bytes / 1048576u + ((bytes % 1048576u) >= 524288u ? 1u : 0u);
    if (mib == 0) return "under 1 MB";
    return std::to_string(mib) + " MB";
}

}  // namespace upgrades::update
