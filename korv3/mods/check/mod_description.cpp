/*
 * Turns the findings of a mod check into English lines for a person to read. describe_mod writes
 * them in a set order: what the mod replaces and adds, what is ignored, what is refused, the
 * warnings, and last what the game left out at this start. Findings in the form "subject: rest"
 * are taken apart by split_finding and worded anew by subject_phrase. Warnings are sorted by kind
 * and then bunched, so that files with the same trouble share one explanation below their numbered
 * items. Nothing is kept between calls.
 */
#include "korv3/mods/check/mod_description.h"

#include <cctype>
#include <cstddef>

#include "korv3/setup/install_check.h"

namespace korv3 {

namespace {

struct GroupWords {
    const char* heading;
    const char* one;
    const char* many;
};

// Indexed by ModWarning::kind, so the order of the rows must follow the meaning of 0, 1 and 2
// there.
constexpr GroupWords kGroups[3] = {
    {"WHAT STOPS PART OF THE MOD WORKING", "stops part of the mod working", "stop part of the mod working"},
    {"WHAT WORKS HERE BUT MAY CRASH THE ORIGINAL GAME", "works here but may crash the original game",
     "work here but may crash the original game"},
    {"SLIPS THAT DO NO HARM", "is a slip that does no harm", "are slips that do no harm"},
};

// The blank that ends a prefix keeps a path such as "mechs/a.txt" from being taken for a mech.
constexpr const char* kSubjectWords[][2] = {
    {"mech ", "the mech "},
    {"weapon ", "the weapon "},
    {"world ", "the world "},
    {"ia_world ", "the Instant Action world "},
    {"campaign ", "the campaign file "},
    {"mod ", "the mod "},
};

constexpr char kEntryNote[] =
    "In them, an entry is one named part of a .qbd file (\"qbd/t1/readermp2.qbd: aiv.qrd\" is the entry "
    "aiv.qrd in that file), and \"bytes into the entry\" counts from the entry's first byte.";

// Warnings alike in these two texts form a run, and list_group writes the texts once below it.
// same_part does the same for the fault and its fix inside a run.
bool same_run(const ModWarning& a, const ModWarning& b) {
    return a.defect.handling == b.defect.handling && a.defect.old_game == b.defect.old_game;
}

bool same_part(const ModWarning& a, const ModWarning& b) {
    return a.defect.what == b.defect.what && a.defect.fix == b.defect.fix;
}

// `a` and `b` are item numbers counted from 1, both included: 2 and 4 give "For 2 to 4: ". A
// single item needs no range, and callers then start their label with a capital.
std::string range_prefix(std::size_t a, std::size_t b) {
    if (a == b) return {};
    return "For " + std::to_string(a) + " to " + std::to_string(b) + ": ";
}

// A group in its listing order: the bunches of non-plain warnings by their
// rebuild and old-game texts, then the plain ones.
std::vector<const ModWarning*> group_order(const std::vector<ModWarning>& warnings, std::int32_t group) {
    std::vector<const ModWarning*> rest;
    std::vector<const ModWarning*> plain;
    for (const ModWarning& w : warnings) {
        if (w.kind != group) continue;
        (w.text_only ? plain : rest).push_back(&w);
    }
    // list_group merges neighbours only, so the warnings of a run must be brought together first.
    // An unplaced warning pulls up the later ones like it: runs A, B, A come out as A, A, B. The
    // pointers lead into `warnings`, which must not change while they are in use.
    std::vector<const ModWarning*> ordered;
    std::vector<bool> placed(rest.size(), false);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (placed[i]) continue;
        for (std::size_t j = i; j < rest.size(); ++j) {
            if (placed[j] || !same_run(*rest[i], *rest[j])) continue;
            placed[j] = true;
            ordered.push_back(rest[j]);
        }
    }
    ordered.insert(ordered.end(), plain.begin(), plain.end());
    return ordered;
}

// Numbers run through the whole group. Take three warnings of one run, the first two alike in
// fault and fix: items 1 and 2 are followed by "For 1 to 2: wrong: ..." and the fix, item 3 by
// "Wrong: ..." and its fix, and the run ends with "For 1 to 3: the rebuild: ..." and "For 1 to 3:
// the original game: ...".
void list_group(std::vector<std::string>& lines, const std::vector<const ModWarning*>& ordered) {
    std::size_t i = 0;
    while (i < ordered.size()) {
        const ModWarning& first = *ordered[i];
        // A plain warning is told from `what` alone, in one line: "mod.txt: bad line" as third
        // item becomes "3. Its mod.txt: bad line."
        if (first.text_only) {
            std::string subject;
            std::string rest;
            split_finding(first.defect.what, subject, rest);
            lines.push_back(std::to_string(i + 1) + ". " +
                            sentence_form(subject.empty() ? rest : subject_phrase(subject) + ": " + rest));
            ++i;
            continue;
        }
        std::size_t run_end = i + 1;
        while (run_end < ordered.size() && !ordered[run_end]->text_only && same_run(first, *ordered[run_end]))
            ++run_end;
        std::size_t p = i;
        while (p < run_end) {
            std::size_t part_end = p + 1;
            while (part_end < run_end && same_part(*ordered[p], *ordered[part_end])) ++part_end;
            for (std::size_t k = p; k < part_end; ++k) {
                const ModWarning& w = *ordered[k];
                std::string item = std::to_string(k + 1) + ". " + w.file;
                if (!w.defect.note.empty()) item += " (" + w.defect.note + ")";
                lines.push_back(std::move(item));
            }
            const std::string prefix = range_prefix(p + 1, part_end);
            const ModWarning& head = *ordered[p];
            lines.push_back(
                sentence_form(prefix + (prefix.empty() ? "Wrong: " : "wrong: ") + head.defect.what));
            if (!head.defect.fix.empty())
                lines.push_back(sentence_form(prefix + (prefix.empty() ? "To fix it: " : "to fix it: ") +
                                              head.defect.fix));
            p = part_end;
        }
        // An empty handling is left out, while an empty old_game is written as "not known", so a
        // run does not end without a word on the original game.
        const std::string prefix = range_prefix(i + 1, run_end);
        if (!first.defect.handling.empty())
            add_sentence(lines, prefix, prefix.empty() ? "The rebuild" : "the rebuild",
                         first.defect.handling);
        add_sentence(lines, prefix, prefix.empty() ? "The original game" : "the original game",
                     first.defect.old_game.empty() ? "not known" : first.defect.old_game);
        i = run_end;
    }
}

void list_warnings(std::vector<std::string>& lines, const ModFindings& f) {
    std::int32_t counts[3] = {0, 0, 0};
    for (const ModWarning& w : f.warning_records)
        if (w.kind >= 0 && w.kind <= 2) ++counts[w.kind];
    std::vector<std::string> phrases;
    // A kind without warnings gets no phrase: counts of 1, 0 and 2 give "1 stops part of the mod
    // working" and "2 are slips that do no harm".
    for (int g = 0; g < 3; ++g)
        if (counts[g] > 0)
            phrases.push_back(std::to_string(counts[g]) + " " +
                              (counts[g] == 1 ? kGroups[g].one : kGroups[g].many));
    lines.push_back(sentence_form(
        count_phrase(static_cast<std::int32_t>(f.warning_records.size()), "warning", "warnings") +
        (f.errors.empty() ? ", none of which refuses the mod: " : ": ") + list_with_and(phrases)));
    // The note on entries is written once, ahead of the groups, when a fault or fix speaks of
    // bytes into an entry. Plain warnings do not call for it.
    for (const ModWarning& w : f.warning_records) {
        if (w.text_only) continue;
        if ((w.defect.what + w.defect.fix).find("bytes into the entry") != std::string::npos) {
            lines.push_back(kEntryNote);
            break;
        }
    }
    for (int g = 0; g < 3; ++g) {
        if (counts[g] == 0) continue;
        lines.emplace_back();
        lines.push_back(std::string(kGroups[g].heading) + " (" + std::to_string(counts[g]) + ")");
        list_group(lines, group_order(f.warning_records, g));
    }
}

}  // namespace

std::string sentence_form(std::string line) {
    if (line.empty()) return line;
    // The cast is needed because toupper is undefined for a negative char, which a byte of UTF-8
    // text can be.
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    const char last = line.back();
    if (last != '.' && last != '!' && last != '?') line += '.';
    return line;
}

// Zero takes the plural. The words may be part of a clause: 1 with "of its files is" gives "1 of
// its files is".
std::string count_phrase(std::int32_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The fixed subjects are tested first, then the prefixes. What fits neither is taken for a path:
// "mech x" gives "the mech x", "qbd/t1/a.qbd" gives "the file qbd/t1/a.qbd".
std::string subject_phrase(const std::string& subject) {
    if (subject.empty()) return {};
    if (subject == "mod.txt") return "its mod.txt";
    if (subject == "the mod") return "the whole mod";
    for (const auto& [prefix, words] : kSubjectWords) {
        const std::string p(prefix);
        if (subject.compare(0, p.size(), p) == 0) return words + subject.substr(p.size());
    }
    return "the file " + subject;
}

// c4 and c4b share one name, so describe_mod adds the folder in brackets. An empty result means
// there is no name for the folder, and the entry is then printed as it came.
std::string operation_name(const std::string& folder) {
    if (folder == "c1" || folder == "c2" || folder == "c3") return "Operation " + folder.substr(1);
    if (folder == "c4" || folder == "c4b") return "Operation 4";
    if (folder == "t1") return "Training";
    return {};
}

// Splits at the first colon followed by a blank: "a.qbd: b.qrd: bad" gives "a.qbd" and "b.qrd:
// bad". `subject` and `rest` must not be `text` itself, which is still read after `subject` is
// written.
void split_finding(const std::string& text, std::string& subject, std::string& rest) {
    const std::size_t at = text.find(": ");
    if (at == std::string::npos) {
        subject.clear();
        rest = text;
        return;
    }
    subject = text.substr(0, at);
    rest = text.substr(at + 2);
}

void add_list_phrase(std::vector<std::string>& phrases, const std::vector<std::string>& names,
                     const std::string& one, const std::string& many, bool quoted) {
    // No names, no phrase: describe_mod relies on this to leave out "It adds" when the lists are
    // empty.
    if (names.empty()) return;
    std::vector<std::string> formed;
    formed.reserve(names.size());
    for (const std::string& n : names) formed.push_back(quoted ? "\"" + n + "\"" : n);
    phrases.push_back((names.size() == 1 ? one : many) + " " + list_with_and(formed));
}

void add_sentence(std::vector<std::string>& lines, const std::string& prefix, const std::string& label,
                  const std::string& text) {
    lines.push_back(sentence_form(prefix + label + ": " + text));
}

std::vector<std::string> describe_mod(const ModFindings& f) {
    std::vector<std::string> lines;
    if (f.overlay) lines.push_back("It has no mod.txt, so it is read as files laid over the game's.");
    // The split into replacing and adding is told just when the old game's install is known;
    // otherwise the plain count of files is given.
    if (f.install_known && (f.replacing != 0 || f.added != 0)) {
        std::string s = "It ";
        if (f.replacing != 0)
            s += "replaces " + count_phrase(f.replacing, "of the game's files", "of the game's files");
        if (f.replacing != 0 && f.added != 0) s += " and ";
        if (f.added != 0) s += "adds " + count_phrase(f.added, "new file", "new files");
        lines.push_back(sentence_form(s));
    } else if (!f.install_known && f.files != 0) {
        lines.push_back(sentence_form("It holds " + count_phrase(f.files, "game file", "game files")));
    }
    if (!f.replaced_missions.empty() || !f.replaced_worlds.empty()) {
        std::vector<std::string> missions;
        for (const std::string& e : f.replaced_missions) {
            // "c1 3" gives "Operation 1 Mission 3 (c1 3)". Without a blank the folder is the whole
            // entry and the number is empty.
            const std::size_t blank = e.find(' ');
            const std::string folder = e.substr(0, blank);
            const std::string number = blank == std::string::npos ? std::string() : e.substr(blank + 1);
            const std::string op = operation_name(folder);
            missions.push_back(op.empty() ? e : op + " Mission " + number + " (" + e + ")");
        }
        std::vector<std::string> worlds;
        for (const std::string& e : f.replaced_worlds) {
            const std::string op = operation_name(e);
            worlds.push_back(op.empty() ? e : op + " (" + e + ")");
        }
        std::string s;
        if (!missions.empty()) s = "Of the game's own missions it replaces " + list_with_and(missions);
        if (!worlds.empty())
            s += (missions.empty() ? "It replaces the world's own files of "
                                   : "; and the world's own files of ") +
                 list_with_and(worlds) + ", which every mission there plays on";
        lines.push_back(sentence_form(s));
    }
    if (!f.changed_archives.empty()) {
        lines.push_back(sentence_form(
            "Of " +
            count_phrase(static_cast<std::int32_t>(f.changed_archives.size()), "of those files",
                         "of those files") +
            " it holds only the entries it changes (" + count_phrase(f.changed_entries, "entry", "entries") +
            "), so another mod that changes other entries of the same file applies too"));
        for (const std::string& e : f.changed_archives) lines.push_back(sentence_form("In " + e));
        lines.push_back(
            "The mod is kept in this form for the rebuild; EXPORT puts the whole files into its zip, which "
            "the "
            "original game takes too.");
    }
    std::vector<std::string> phrases;
    add_list_phrase(phrases, f.mechs, "the mech", "the mechs", false);
    add_list_phrase(phrases, f.weapons, "the weapon", "the weapons", false);
    add_list_phrase(phrases, f.worlds, "the world", "the worlds", false);
    add_list_phrase(phrases, f.ia_titles, "the Instant Action world", "the Instant Action worlds", true);
    add_list_phrase(phrases, f.campaigns, "the campaign", "the campaigns", true);
    if (!phrases.empty()) lines.push_back(sentence_form("It adds " + list_with_and(phrases)));
    for (const std::string& n : f.world_notes) lines.push_back(n);
    if (!f.salvage_text.empty()) lines.push_back(f.salvage_text);
    // Tested before the lines on ignored files, which change nothing in the game and would
    // otherwise keep this line out. An overlay already has its first line, so it does not get this
    // one.
    if (lines.empty() && f.errors.empty()) lines.push_back("It changes nothing in the game.");
    if (f.player_files != 0)
        lines.push_back(sentence_form(
            count_phrase(f.player_files, "of its files is", "of its files are") +
            " the player's own kind (settings, pilots, saved games), which a mod cannot replace: " +
            (f.player_files == 1 ? "it is" : "they are") + " ignored"));
    if (f.expansion_skipped != 0)
        lines.push_back(sentence_form(
            count_phrase(f.expansion_skipped, "of its animation files is", "of its animation files are") +
            " not read by Varrow's Reach, whose animations come from a world's anim.qbd only"));
    for (const std::string& e : f.errors) {
        std::string subject;
        std::string rest;
        split_finding(e, subject, rest);
        lines.push_back(sentence_form(subject.empty() ? "Refused: " + rest
                                                      : subject_phrase(subject) + " is refused: " + rest));
    }
    if (!f.warning_records.empty()) list_warnings(lines, f);
    bool left_added = false;
    for (const std::string& e : f.mount_notes) {
        std::string subject;
        std::string rest;
        split_finding(e, subject, rest);
        bool repeated = false;
        // A left-out file that already has a full warning is not told again; a plain warning does
        // not hold the note back.
        for (const ModWarning& w : f.warning_records)
            if (!w.text_only && w.file == subject) repeated = true;
        if (repeated) continue;
        if (!left_added && !f.warning_records.empty()) lines.emplace_back();
        left_added = true;
        lines.push_back(sentence_form("At this start the game left out " +
                                      (subject.empty() ? rest : subject_phrase(subject) + ": " + rest)));
    }
    // A note dropped as repeated leaves left_added false, but it implies a warning record, so this
    // line still stays out.
    if (f.errors.empty() && !left_added && f.warning_records.empty())
        lines.push_back("Nothing in it is refused.");
    return lines;
}

}  // namespace korv3
