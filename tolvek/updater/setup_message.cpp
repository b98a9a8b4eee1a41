/*
 * Turns setup messages into single lines of flat JSON and back, and prints them. Both directions
 * carry the fraction of work as whole millionths, so no decimal text has to be parsed. The writer
 * leaves out most empty or false members, and the reader's defaults fill them in again.
 */
#include "tolvek/updater/setup_message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tolvek/updater/flat_json.h"
#include "tolvek/updater/kit_answer.h"

namespace tolvek {

bool read_setup_message(std::string_view line, SetupMessage& message) {
    FlatJsonReader reader(line);
    std::string why;
    if (!read_flat_object(reader, why)) return false;
    if (reader.values.find("done") == reader.values.end()) return false;
    // Only the exact text "true" sets a flag; "1" or "True" reads as false.
    const auto flag = [&](const char* key) { return reader.value(key) == "true"; };
    SetupMessage m;
    m.done = flag("done");
    // Millionths as a whole number: "500000.9" is 500000, "abc" is 0.
    m.at = std::clamp(whole_number(reader.value("at")) / 1e6, 0.0, 1.0);
    m.stage = reader.value("stage");
    m.message = reader.value("message");
    m.ok = flag("ok");
    m.cancelled = flag("cancelled");
    m.path = reader.value("path");
    m.words = reader.value("words");
    m.into = reader.value("into");
    m.in_place = flag("in_place");
    m.where = reader.value("where");
    m.summary = reader.value("summary");
    m.title = reader.value("title");
    m.pick_words = reader.value("pick_words");
    m.find_sub = reader.value("find_sub");
    m.find_words = reader.value("find_words");
    m.copy = reader.value("copy");
    m.data = reader.value("data");
    m.in_use = flag("in_use");
    const auto it = reader.lists.find("missing");
    if (it != reader.lists.end()) m.missing = it->second;
    // The record is built aside and handed over at the end, so the early returns leave the
    // caller's message untouched.
    message = std::move(m);
    return true;
}

std::string setup_message_json(const SetupMessage& m) {
    std::string out = "{";
    // The opening brace alone is one character, so a longer text means a member came before and
    // needs a comma. `json` is inserted as it is and must already be encoded.
    const auto member = [&out](std::string_view key, const std::string& json) {
        if (out.size() > 1) out += ", ";
        out += json_escape(key);
        out += ": ";
        out += json;
    };
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    const auto text_if_set = [&](std::string_view key, const std::string& text) {
        if (!text.empty()) member(key, json_escape(text));
    };
    member("done", flag(m.done));
    // `done` is tested first: a closing message with `copy` set is still written as a closing
    // message, without the copy.
    if (m.done) {
        member("ok", flag(m.ok));
        if (m.cancelled) member("cancelled", "true");
        if (m.in_place) member("in_place", "true");
        text_if_set("path", m.path);
        text_if_set("words", m.words);
        text_if_set("into", m.into);
        text_if_set("where", m.where);
        text_if_set("summary", m.summary);
        text_if_set("title", m.title);
        text_if_set("pick_words", m.pick_words);
        text_if_set("find_sub", m.find_sub);
        text_if_set("find_words", m.find_words);
    } else if (!m.copy.empty()) {
        member("copy", json_escape(m.copy));
        text_if_set("data", m.data);
        if (m.in_use) member("in_use", "true");
        // Written even when the list is empty, unlike the optional members above it.
        member("missing", json_string_list(m.missing));
    } else {
        // Held to 0..1 before the cut, so an out-of-range fraction cannot overflow it.
        const double at = std::isnan(m.at) ? 0.0 : std::clamp(m.at, 0.0, 1.0);
        // A fraction read from a line (millionths / 1e6) comes back to its
        // whole millionths instead of the one below: only the binary fraction's
        // own error is taken off before the cut toward zero.
        double millionths = at * 1000000.0;
        // A product of 289999.99999999997 is taken as 290000, while 0.9999999 gives 999999.9,
        // which is too far from a whole number and is cut to 999999. Unfinished work is thus not
        // rounded up to done.
        if (const double whole = std::round(millionths); std::abs(millionths - whole) < 1e-6) millionths = whole;
        member("at", std::to_string(static_cast<int>(millionths)));
        member("stage", json_escape(m.stage));
        member("message", json_escape(m.message));
    }
    out += "}";
    return out;
}

}  // namespace tolvek

namespace tolvek::sdl {

void print_setup_message(const SetupMessage& message) {
    // The line feed is joined on before writing so that message and ending go out together.
    const std::string line = setup_message_json(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tolvek::sdl
