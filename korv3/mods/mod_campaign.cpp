/*
 * Reads a mod's campaign file, text lines of key=value, into a CampaignFile. load_mod_campaign
 * checks the name and path, reads the text and passes it to campaign_parse, which feeds the lines
 * one by one to a Reader. The Reader carries the heading and an op still waiting for its mission
 * from line to line, so the order of op and mission lines matters. The first problem ends the
 * reading and is left as a sentence in the record's `error`. mod_campaigns hands out one shared
 * list of such records.
 */
#include "korv3/mods/mod_campaign.h"

#include <filesystem>
#include <limits>

#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/key_observer.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/safe_path.h"

namespace korv3 {

namespace {

// Compares characters directly, so the result does not depend on the locale and bytes above 127,
// negative where char is signed, are simply no blanks.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // Blanks at the end of the text leave `start` at its end with no word to add.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string join_words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// One to four ASCII digits; -1 for anything else.
int small_number(std::string_view text) {
    // Four digits at most keep the value to 9999, so the sum below cannot overflow. A sign is no
    // digit, so "-1" is refused and -1 stays free to mean failure.
    if (text.empty() || text.size() > 4) return -1;
    int value = 0;
    for (char c : text) {
        if (!is_digit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A movie, briefing or world is one word naming a thing, not a path.
bool is_one_name(std::string_view word) {
    // The dot rules out file endings and ".." as well. An empty word passes, so callers must rule
    // that out first.
    return word.find_first_of("/\\. \t") == std::string_view::npos;
}

// Takes the first word beginning "bases=" (any case) out of `words` into
// `bases`; false with the problem when its count is not 0 to 3.
bool take_bases(std::vector<std::string>& words, std::int32_t& bases, std::string& problem) {
    // -1 stands for no bases given, which lets a mission tell that from bases=0.
    bases = -1;
    for (auto it = words.begin(); it != words.end(); ++it) {
        if (ascii_lower(*it).compare(0, 6, "bases=") != 0) continue;
        const int n = small_number(std::string_view(*it).substr(6));
        if (n < 0 || n > 3) {
            problem = *it + ": the field bases are 0 to 3";
            return false;
        }
        bases = n;
        // erase invalidates the iterator, so the loop must end here. A second bases= word
        // therefore stays in `words` and is treated as an ordinary word.
        words.erase(it);
        return true;
    }
    return true;
}

// Keys are compared with a lowered key, so they must be lower case here. A key added to this list
// also needs a branch in `take` or take_single: without one it would be stored as movie_end.
const char* const kKeys[] = {"name", "movie_start", "movie_end", "stock", "op", "mission"};

// The reading of one file: the operation still waiting for its first mission
// and the heading in force.
struct Reader {
    // The fields are initialised by position in campaign_parse, so a change of their order must be
    // made there too. The record is held by reference and must outlive the Reader.
    CampaignFile& campaign;
    std::string heading;
    bool op_waiting = false;
    std::int32_t op_line = 0;
    std::int32_t op_bases = -1;
    std::string file_error;  // an error that names no line's text

    // The problem of one key=value line; empty when the line is taken.
    std::string take(std::int32_t number, const std::string& line) {
        // The first = splits the line, so the value may hold more of them: "mission=c1 3 bases=2"
        // gives the value "c1 3 bases=2".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return "no key=value here";
        const std::string key = ascii_lower(trim_spaces(std::string_view(line).substr(0, eq)));
        const std::string value = trim_spaces(std::string_view(line).substr(eq + 1));
        const char* matched = nullptr;
        for (const char* k : kKeys) {
            // The observer is told each key that is tried, up to and including the match, so the
            // order of kKeys decides what it hears.
            qrdr::tell_key_observer(k, nullptr);
            if (key == k) {
                matched = k;
                break;
            }
        }
        if (matched == nullptr) return "no such key (name, stock, movie_start, movie_end, op, mission)";
        if (key == "op") return take_op(number, value);
        if (key == "mission") return take_mission(number, value);
        return take_single(key, value);
    }

    std::string take_single(const std::string& key, const std::string& value) {
        if (value.empty()) return "no value";
        if (key == "stock") {
            if (ascii_lower(value) != "default")
                return "only stock=default (the original's new-campaign stock) for now";
            campaign.stock = "default";
            return {};
        }
        std::string& field = key == "name"          ? campaign.name
                             : key == "movie_start" ? campaign.movie_start
                                                    : campaign.movie_end;
        // An empty field means not set yet; this holds because empty values were refused above.
        if (!field.empty()) return "a second " + key + "= line";
        if (key != "name" && !is_one_name(value)) return "a movie is fmv.qrd's name, one word";
        field = value;
        return {};
    }

    std::string take_op(std::int32_t number, const std::string& value) {
        std::vector<std::string> words = split_words(value);
        std::int32_t bases = -1;
        std::string problem;
        if (!take_bases(words, bases, problem)) return problem;
        // The heading is what remains without the bases= word, with runs of blanks made single:
        // "First   Strike bases=2" gives "First Strike".
        const std::string new_heading = join_words(words);
        if (new_heading.empty()) return "an operation needs its heading";
        // This error is about the earlier op, not the line at hand. It goes into file_error so
        // that campaign_parse does not put the current line's number and text before it.
        if (op_waiting) {
            file_error = waiting_error();
            return {};
        }
        heading = new_heading;
        op_waiting = true;
        op_line = number;
        op_bases = bases;
        return {};
    }

    std::string take_mission(std::int32_t number, const std::string& value) {
        std::vector<std::string> words = split_words(value);
        CampaignMission mission;
        std::string problem;
        if (!take_bases(words, mission.bases, problem)) return problem;
        if (words.size() < 2 || words.size() > 4)
            return "mission=<world> <number> [briefing] [movie] [bases=N]";
        if (!is_one_name(words[0])) return "the world is a folder's name, one word";
        const int n = small_number(words[1]);
        if (n < 1 || n > 99) return words[1] + ": the mission's number is 1 to 99 (its m<n> block)";
        for (std::size_t i = 2; i < words.size(); ++i)
            if (words[i] != "-" && !is_one_name(words[i]))
                return words[i] + ": a briefing or movie is one word, - for none";
        mission.world = words[0];
        mission.number = n;
        // A "-" keeps the place of a briefing that is not there, so that a movie can still follow:
        // "c1 3 - intro" leaves the briefing empty and sets the movie.
        if (words.size() > 2 && words[2] != "-") mission.briefing = words[2];
        if (words.size() > 3 && words[3] != "-") mission.movie = words[3];
        // The mission's own bases win. The op's go only to its first mission, as op_waiting is
        // cleared below: after "op=Landing bases=2", two plain missions get 2 and -1. The heading,
        // by contrast, stays in force until the next op.
        if (op_waiting && mission.bases < 0) mission.bases = op_bases;
        mission.heading = heading;
        mission.line = number;
        if (campaign.missions.size() >= 99) return "more than 99 missions";
        campaign.missions.push_back(std::move(mission));
        op_waiting = false;
        return {};
    }

    std::string waiting_error() const {
        return "line " + std::to_string(op_line) + ": an op= with no mission after it";
    }
};

}  // namespace

const CampaignMission* CampaignFile::find_failing_mission(
    const std::function<bool(const CampaignMission&)>& check) const {
    // The pointer refers into `missions` and holds only until that list changes; null means that
    // every mission passed, or that there are none.
    for (const CampaignMission& m : missions)
        if (!check(m)) return &m;
    return nullptr;
}

// Adds to the record without clearing it, so it needs a fresh one: old missions would stay, an old
// name would count as a second name= line, and an old error would make the result false.
bool campaign_parse(std::string_view text, CampaignFile& campaign) {
    Reader reader{campaign, {}, false, 0, -1, {}};
    std::int32_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so the number in an error is the line's place
        // in the file.
        ++number;
        // A UTF-8 byte order mark would otherwise become part of the first key, which would then
        // match nothing.
        if (number == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
        const std::string line = trim_spaces(raw);
        if (line.empty() || line[0] == '#') continue;
        const std::string problem = reader.take(number, line);
        // Must come before the test of `problem`, which is empty when file_error is set.
        if (!reader.file_error.empty()) {
            campaign.error = reader.file_error;
            return false;
        }
        if (!problem.empty()) {
            campaign.error = "line " + std::to_string(number) + ": " + line + ": " + problem;
            return false;
        }
    }
    // These can only be judged at the end of the text. The branches exclude each other, so a file
    // with neither name nor missions reports the missing name.
    if (reader.op_waiting)
        campaign.error = reader.waiting_error();
    else if (!campaign.name.empty() && campaign.missions.empty())
        campaign.error = "no mission= line";
    else if (campaign.name.empty())
        campaign.error = "no name= line";
    return campaign.error.empty();
}

bool load_mod_campaign(std::string_view folder, std::string_view mod_name, std::string_view value,
                       CampaignFile& campaign) {
    // Filled in before the checks, so a refused record still tells which mod and file it stands
    // for.
    campaign.mod = std::string(mod_name);
    campaign.file = std::string(value);
    const std::size_t slash = value.find_last_of("/\\");
    std::string key = std::string(slash == std::string_view::npos ? value : value.substr(slash + 1));
    // Needs at least one character before the ending: "maps/Tour.TXT" gives Tour, while ".txt"
    // stays whole and is refused below for its dot.
    if (key.size() >= 5 && ascii_lower(key.substr(key.size() - 4)) == ".txt") key.resize(key.size() - 4);
    campaign.key_name = key;

    const std::string prefix = "campaign=" + std::string(value);
    const bool drive = value.size() >= 2 && value[1] == ':' &&
                       ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
    // Any ".." is refused, even inside a name such as "a..b.txt".
    if (value.empty() || drive || value[0] == '/' || value[0] == '\\' ||
        value.find("..") != std::string_view::npos) {
        campaign.error = prefix + ": a file inside the mod";
        return false;
    }
    bool key_ok = !key.empty() && key.size() <= 32;
    for (char c : key)
        key_ok = key_ok &&
                 ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-');
    if (!key_ok) {
        campaign.error = prefix + ": its name (its pilots' folder) is letters, digits, _ and -, up to 32";
        return false;
    }
    std::filesystem::path path;
    std::string text;
    // A path that safe_join refuses is reported like a file that does not exist.
    const platform::ReadWhole read = tolvek::safe_join(platform::u8path(folder), value, path)
                                         ? read_mod_text(platform::u8text(path), text)
                                         : platform::ReadWhole::missing;
    if (read == platform::ReadWhole::too_large) {
        campaign.error = prefix + ": larger than " + std::to_string(platform::kMaxTextFileBytes) + " bytes";
        return false;
    }
    if (read != platform::ReadWhole::ok) {
        campaign.error = prefix + ": no such file in the mod";
        return false;
    }
    return campaign_parse(text, campaign);
}

std::string CampaignFile::key() const {
    // An accepted key_name holds no ~, so the last ~ always ends the mod's part, and two different
    // pairs cannot give the same key.
    return mod + "~" + key_name;
}

std::filesystem::path CampaignFile::folder() const {
    return platform::u8path(write_path("campaigns\\" + key()));
}

std::vector<CampaignFile>& mod_campaigns() {
    // Made on the first call and kept until the program ends. Callers get the list itself, so
    // adding to it can invalidate references to its records.
    static std::vector<CampaignFile> list;
    return list;
}

}  // namespace korv3
