/*
 * Turns a KitAnswer into one line of JSON, finds such a line in a program's output and reads it
 * back. Writing and reading mirror each other: the writer leaves out optional members that are
 * empty or zero, and the reader gives an absent member the same empty or zero value. Because
 * json_escape turns line breaks inside a text into escapes, the answer has no raw newline, which
 * answer_line_of_output relies on when it searches line by line.
 */
#include "tolvek/updater/kit_answer.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "tolvek/updater/flat_json.h"

namespace tolvek {

namespace {

// A path that holds a single value instead of an array has no entry in lists, so it reads as an
// empty list too.
std::vector<std::string> list_at(const FlatJsonReader& reader, const std::string& path) {
    auto it = reader.lists.find(path);
    return it == reader.lists.end() ? std::vector<std::string>() : it->second;
}

// `json` must already be encoded; only the key is escaped here. An `out` longer than its opening
// brace already holds a member and needs the comma first.
void add_member(std::string& out, std::string_view key, const std::string& json) {
    if (out.size() > 1) out += ", ";
    out += json_escape(key);
    out += ": ";
    out += json;
}

}  // namespace

// A number other than 1 and 2 is written as "missing", and read_kit_answer likewise reads an
// unknown word as missing.
std::string files_state_name(std::int32_t state) {
    if (state == 1) return "ready";
    if (state == 2) return "incomplete";
    return "missing";
}

std::string json_escape(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // As a signed char, bytes of 128 and up would be negative and pass the < 32 test;
        // unsigned, UTF-8 text is copied as it is.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string json_string_list(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += json_escape(list[i]);
    }
    out += ']';
    return out;
}

std::string write_kit_answer(const KitAnswer& a) {
    std::string files = "{";
    add_member(files, "state", json_escape(files_state_name(static_cast<std::int32_t>(a.files_state))));
    if (!a.where.empty()) add_member(files, "where", json_escape(a.where));
    if (!a.data.empty()) add_member(files, "data", json_escape(a.data));
    if (!a.missing.empty()) add_member(files, "missing", json_string_list(a.missing));
    if (!a.lacks.empty()) add_member(files, "lacks", json_string_list(a.lacks));
    files += '}';

    std::string first_run = "{";
    add_member(first_run, "pending", json_string_list(a.pending));
    first_run += '}';

    std::string out = "{";
    add_member(out, "kit", std::to_string(kKitNumber));
    add_member(out, "game", json_escape(a.game));
    add_member(out, "version", json_escape(a.version));
    add_member(out, "files", files);
    add_member(out, "first_run", first_run);
    add_member(out, "needs", json_string_list(a.needs));
    if (!a.note.empty()) add_member(out, "note", json_escape(a.note));
    if (a.setup != 0) add_member(out, "setup", std::to_string(a.setup));
    if (!a.notes.empty()) add_member(out, "notes", json_string_list(a.notes));
    if (!a.user.empty()) add_member(out, "user", json_escape(a.user));
    if (a.play != 0) add_member(out, "play", std::to_string(a.play));
    if (a.notes_once > 0 && !a.notes.empty()) {
        // Never more than there are notes: 5 with 3 notes is written as 3. Compared in 64 bits so
        // that the list's size isn't cut to 32.
        const auto shown_once =
            std::min<std::int64_t>(a.notes_once, static_cast<std::int64_t>(a.notes.size()));
        add_member(out, "notes_once", std::to_string(shown_once));
    }
    if (a.update != 0) add_member(out, "update", std::to_string(a.update));
    if (!a.update_failed.empty()) add_member(out, "update_failed", json_escape(a.update_failed));
    out += '}';
    return out;
}

bool read_kit_answer(std::string_view text, KitAnswer& answer, std::string* reason) {
    FlatJsonReader reader(text);
    std::string why;
    auto fail = [&](std::string words) {
        if (reason) *reason = std::move(words);
        return false;
    };
    if (!read_flat_object(reader, why)) return fail(why);

    const std::string kit = reader.value("kit");
    if (kit.empty()) return fail("no \"kit\"");
    // A kit of 2 or more is refused before any other member is looked at, so a newer format is not
    // half understood.
    if (whole_number(kit) >= 2) return fail("a newer kit (" + kit + ")");

    KitAnswer read;
    read.game = reader.value("game");
    read.version = reader.value("version");
    read.note = reader.value("note");
    read.user = reader.value("user");
    read.update_failed = reader.value("update_failed");
    read.where = reader.value("files.where");
    read.data = reader.value("files.data");
    read.setup = whole_number(reader.value("setup"));
    read.play = whole_number(reader.value("play"));
    read.notes = list_at(reader, "notes");
    read.missing = list_at(reader, "files.missing");
    read.pending = list_at(reader, "first_run.pending");
    read.needs = list_at(reader, "needs");
    read.lacks = list_at(reader, "files.lacks");
    const std::string state = reader.value("files.state");
    read.files_state = state == "ready"        ? FilesState::ready
                       : state == "incomplete" ? FilesState::incomplete
                                               : FilesState::missing;
    // Brought into the range from 0 to the number of notes: with 3 notes, 5 becomes 3 and -1
    // becomes 0; an absent member gives 0.
    std::int64_t once = whole_number(reader.value("notes_once"));
    once = std::min<std::int64_t>(once, static_cast<std::int64_t>(read.notes.size()));
    read.notes_once = once < 1 ? 0 : static_cast<std::int32_t>(once);
    const std::int32_t update = whole_number(reader.value("update"));
    read.update = update < 1 ? 0 : update;

    // Set only after all checks, so on failure the caller's answer keeps what it had.
    answer = std::move(read);
    return true;
}

std::string answer_line_of_output(std::string_view output) {
    // Differs from the old game: the old lookup took everything from the first
    // "{" to the last "}", so a GUID or a braced path in a log line before the
    // answer spoiled it; the answer is the writer's last line, so look for that.
    std::string_view found;
    bool have = false;
    std::size_t start = 0;
    // Output that ends in a newline has one last empty line: substr accepts a start equal to the
    // size, and the break below ends the loop there.
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        std::size_t first = 0;
        while (first < line.size() && is_c_space(line[first])) ++first;
        if (first < line.size() && line[first] == '{') {
            found = line;
            have = true;
        }
        if (end == output.size()) break;
        start = end + 1;
    }
    if (!have) return std::string();
    // Lines are split at \n alone, so text with Windows line ends leaves a \r at the end.
    if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
    return std::string(found);
}

}  // namespace tolvek
