// The words of the main screen's entries: an installed game's status lines, a
// game that is not installed or not out yet, the ready update, the note of the
// game files still needed, and a copy's description with its judgement.

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/game_check.h"

namespace sdlfe {

namespace {

// Turns the launcher's records about a catalog game into the words and button settings of its list
// entry. Small accessors read the per-game arrays and answer an out-of-range game number with a
// neutral value, so the entry builders can ask without checking first. Three builders fill a
// GameEntry that the caller owns, for an installed, a missing and a later game; the installed one
// lets update_ready_line add its line last. The launcher is passed as const, so results go only
// into the entry or the return value.
constexpr const char* kFoundNotSetUp = "found by the search, not set up yet";

bool in_slots(std::int32_t g) {
    return g >= 0 && g < kGameSlots;
}

// Check in_slots first: a g of -1, used for "no game", would become a huge index here.
std::size_t slot(std::int32_t g) {
    return static_cast<std::size_t>(g);
}

// The version part of a program text after its tag prefix: three numbers and
// two dots, no dot first or last.
bool official_program(const std::string& program, const std::string& prefix) {
    // The size test leaves at least one character after the prefix, which front() and back() below
    // need.
    if (program.compare(0, prefix.size(), prefix) != 0 || program.size() <= prefix.size()) return false;
    const std::string rest = program.substr(prefix.size());
    if (rest.find_first_not_of("0123456789.") != std::string::npos) return false;
    if (rest.front() == '.' || rest.back() == '.') return false;
    std::size_t dots = 0;
    for (const char c : rest) dots += c == '.';
    return dots == 2;
}

}  // namespace

// Goes by the pointer alone, so a job that has ended still counts until its Work object is
// released.
bool job_running(const Launcher& l) {
    return l.work != nullptr;
}

std::int32_t release_state(const Launcher& l, std::int32_t g) {
    return in_slots(g) ? l.update_state[slot(g)].state : 0;
}

// Returns a reference, so the out-of-range case needs a string that outlives the call; hence the
// static one.
const std::string& release_tag(const Launcher& l, std::int32_t g) {
    static const std::string none;
    return in_slots(g) ? l.update_state[slot(g)].release.tag : none;
}

bool beside_program(const Launcher& l, std::int32_t g) {
    return in_slots(g) && l.install_kind[slot(g)] == 1;
}

// The pointer leads into the launcher's own status array; a slot whose status_ok is false gives
// nullptr even if it holds older data.
const tolvek::KitAnswer* answer_of(const Launcher& l, std::int32_t g) {
    return in_slots(g) && l.status_ok[slot(g)] ? &l.status[slot(g)] : nullptr;
}

std::vector<std::int32_t> games_ready_to_update(const Launcher& l) {
    std::vector<std::int32_t> games;
    if (!l.lookups_on) return games;
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        if (!beside_program(l, g) && l.install_kind[slot(g)] != 0 && release_state(l, g) == 3)
            games.push_back(g);
    }
    return games;
}

// Marks of lines already there keep their values, new lines start at 0, and surplus marks are
// dropped. Call it after each change to the number of lines.
void fit_line_marks(GameEntry& e) {
    e.line_marks.resize(e.lines.size(), 0);
}

void update_ready_line(const Launcher& l, GameEntry& e, std::int32_t g) {
    if (!l.lookups_on || beside_program(l, g) || game_program(l, g).empty() || release_state(l, g) != 3)
        return;
    e.lines.push_back("Update " + upgrades::update::tag_version_text(release_tag(l, g)) + " is ready");
    fit_line_marks(e);
}

void status_words(const Launcher& l, std::int32_t g, GameEntry& e, const std::string& button_text) {
    const tolvek::KitAnswer* answer = answer_of(l, g);
    std::string version;
    // The launcher's own record wins over the version the program reports; without either, the
    // version stays empty.
    if (in_slots(g) && l.in_games_folder[slot(g)])
        version = upgrades::update::tag_version_text(l.game_record[slot(g)].tag);
    else if (answer)
        version = answer->version;
    // The separator belongs to the version, so an unknown one leaves plain "Installed" or "Ready"
    // with no dangling dot.
    const std::string dotted = version.empty() ? std::string() : kDot + version;

    if (!answer) {
        e.lines = {"Installed" + dotted, "PLAY sets it up"};
    } else if (answer->files_state == tolvek::FilesState::ready) {
        // Compares the whole text, so the constant must match the note letter for letter;
        // otherwise the game shows as "Ready" with the note as a third line.
        if (answer->note == kFoundNotSetUp) {
            e.lines = {"Game files found, not set up yet", "PLAY sets them up"};
        } else {
            e.lines = {"Ready" + dotted, answer->where};
            if (!answer->note.empty()) e.lines.push_back(answer->note);
        }
    } else if (answer->files_state == tolvek::FilesState::incomplete) {
        // A note takes precedence over the missing list, and of that list only the first item is
        // shown.
        if (!answer->note.empty())
            e.lines = {"Game files not ready", answer->note};
        else if (answer->missing.empty())
            e.lines = {"Game files not ready", "PLAY sets them up"};
        else
            e.lines = {"Game files not ready", "Missing: " + answer->missing.front()};
    } else {
        e.lines = {"Game files not found yet", "PLAY finds them"};
    }
    fit_line_marks(e);
    // Has to follow the assignments above, which replace the whole list and would discard the
    // update line.
    update_ready_line(l, e, g);
    // The action number carries the game: game 2 gives 152 here but 112 in not_installed_entry, so
    // the two ranges must stay apart.
    e.action = g + 150;
    e.name = button_text;
    e.on = !job_running(l);
    e.game = g;
}

void not_installed_entry(const Launcher& l, GameEntry& e, std::int32_t g, const std::string& button_text) {
    e.action = g + 110;
    e.name = button_text;
    // Stays -1 because this field names installed games only; the game can still be told from the
    // action, 110 + g.
    e.game = -1;
    const std::int32_t state = release_state(l, g);
    if (state == 2) {
        e.lines = {"Coming soon"};
        e.button = "COMING SOON";
        e.on = false;
        e.soon = true;
    } else {
        std::string message;
        if (state == 0) {
            message = "Checking for the newest version...";
        } else if (state == 1) {
            // The line break is a split mark for the code below: this message ends up as two entry
            // lines after "Not installed".
            message = "Can't reach the server:\nthe gear can install from a file";
        } else {
            message = "DOWNLOAD gets " + upgrades::update::tag_version_text(release_tag(l, g));
            if (in_slots(g)) {
                const auto asset = upgrades::update::find_game_asset(g, l.update_state[slot(g)].release,
                                                                     upgrades::update::windows);
                // A size of 0 counts as unknown and is left out, as is a release without a
                // matching asset.
                if (asset && asset->size != 0)
                    message += " (" + upgrades::update::size_text(asset->size) + ")";
            }
        }
        e.lines = {"Not installed"};
        const std::size_t br = message.find('\n');
        // Without a break br is npos, and substr then takes the whole message.
        e.lines.push_back(message.substr(0, br));
        if (br != std::string::npos) e.lines.push_back(message.substr(br + 1));
        e.button = "DOWNLOAD";
        // DOWNLOAD stays visible but off while the lookup is pending or has failed, and during a
        // job.
        e.on = state == 3 && !job_running(l);
    }
    fit_line_marks(e);
}

void coming_later_entry(GameEntry& e, std::int32_t action, const std::string& button_text) {
    e.lines = {"Coming later"};
    e.line_marks = {0};
    e.action = action;
    e.button = "COMING LATER";
    e.name = button_text;
    e.on = false;
    e.soon = true;
}

// Gives one to three parts with the folder last. "Ready: D:/games, " loses its tail and becomes
// "Ready", "D:/games" and the folder; the colon in "D:/" does not split because no space follows
// it.
std::vector<std::string> split_status(const std::string& status, const std::string& folder) {
    std::string text = status;
    while (!text.empty() && (text.back() == ',' || text.back() == ' ')) text.pop_back();
    if (text.size() < 2) return {text, folder};
    const std::size_t p = text.find(": ");
    if (p == std::string::npos) return {text, folder};
    return {text.substr(0, p), text.substr(p + 2), folder};
}

std::string needs_note(const Launcher& l) {
    const bool korv3 = l.korv3_install_known && !l.korv3_install_folder.empty();
    const bool expansion = !l.vr_folder.empty();
    // Empty means that both installs are known and no note is needed.
    if (korv3 && expansion) return {};
    const char* what = korv3       ? "Varrow's Reach: find it"
                       : expansion ? "Korvash 3: find it"
                                   : "Korvash 3 and Varrow's Reach: find them";
    return std::string("needs ") + what + " in GAME FILES";
}

// Each part brings its own trailing ", ", so more words can follow directly: "1.0" and "v1.2.3"
// give "data 1.0, program v1.2.3, ". Callers ending the text here must strip the tail.
std::string copy_description(const std::string& data, const std::string& program) {
    std::string out;
    if (data == "unknown")
        out = "data unknown (a mod?), ";
    else if (!data.empty())
        out = "data " + data + ", ";
    if (!program.empty()) out += "program " + program + ", ";
    return out;
}

std::string official_or_modified(const std::string& data, const std::string& program, bool expansion) {
    // Empty data passes, since nothing speaks against it, whereas an empty program fails the check
    // below.
    const bool data_ok =
        data.empty() ||
        (expansion ? data == "1.0" : (data == "1.0" || data == "1.2" || data == "1.0 with 1.2 files"));
    // The prefixes keep the two families apart: "vr-v1.0.0" tested with "v" leaves "r-v1.0.0",
    // whose letters fail it.
    const bool program_ok = official_program(program, expansion ? "vr-v" : "v");
    if (data_ok && program_ok) return "official";
    std::string failing;
    if (!data_ok) failing = "data";
    if (!program_ok) failing += failing.empty() ? "program" : ", program";
    return "modified (" + failing + ")";
}

std::string join_entry_lines(const std::vector<GameEntry>& entries, std::size_t index) {
    if (index >= entries.size()) return {};
    std::string out;
    // A flag rather than out.empty(), so an empty first line still counts and the next one gets
    // its separator.
    bool first = true;
    // A line that already ends in a colon gets only a space: "Not installed: Can't reach the
    // server: the gear can install from a file".
    for (const std::string& line : entries[index].lines) {
        if (first)
            out = line;
        else
            out += (!out.empty() && out.back() == ':') ? " " + line : ": " + line;
        first = false;
    }
    return out;
}

// Ends in ", " for the words that follow; an empty or "unknown" tag gives nothing, and
// first_capital then raises the next word instead.
std::string version_prefix(const std::string& tag) {
    if (tag.empty() || tag == "unknown") return {};
    return "Version " + upgrades::update::tag_version_text(tag) + ", ";
}

std::string first_capital(std::string text) {
    // The cast to unsigned char is required: toupper is undefined for negative values, which UTF-8
    // bytes can be where char is signed.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace sdlfe
