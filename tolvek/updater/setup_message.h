#pragma once
// One message of the setup protocol between a game's program and the launcher:
// the program runs with --setup and prints one JSON object a line (progress,
// one line for each copy it lists, and the outcome); the launcher keeps each
// line it reads as this record. A fresh record has every flag false, `at` 0 and
// every text and the list empty; it is a plain value, copied whole.

#include <string>
#include <vector>

namespace tolvek {

struct SetupMessage {
    bool done = false;                 // the request's last message
    double at = 0.0;                   // the fraction of the work done, 0 to 1
    std::string stage;                 // what the work is doing now
    std::string message;               // the progress's detail
    bool ok = false;                   // the request succeeded
    bool cancelled = false;            // the work was stopped on request
    std::string path;                  // the source that was found
    std::string words;                 // the found source in words
    std::string into;                  // the folder the game would be installed into
    bool in_place = false;             // the found copy can be used where it is
    std::string where;                 // the folder the request put the game in, or works on
    std::string summary;               // the sentence for the user
    std::string title;                 // the game's title
    std::string pick_words;            // what a source may be, in words
    std::string find_sub;              // the hint of what to pick
    std::string find_words;            // the words for what the game installs from
    std::string copy;                  // the folder of one copy of the game (copy lines)
    std::string data;                  // that copy's version text
    bool in_use = false;               // that copy holds the game files in use
    std::vector<std::string> missing;  // what that copy lacks

    bool operator==(const SetupMessage&) const = default;
};

}  // namespace tolvek

#include <string_view>

namespace tolvek {

// Reads one line of the protocol: true when `line` is one JSON object (white
// space, a carriage return among it, allowed around it), filling `message`
// whole from its keys; unknown keys are passed over. "at" comes as millionths
// and is held to 0..1. On false `message` is left as it was.
// A line without "done" (as a string or a bare value) is no message; "at" is
// read as a whole number the way atoi reads it.
bool read_setup_message(std::string_view line, SetupMessage& message);

// The message's line, without the line feed. `done` and `copy` decide its kind
// and only that kind's keys are written: a progress line has "done", "at" (in
// millionths, cut toward zero), "stage" and "message"; a copy line "done",
// "copy", "data" when set, "in_use" when true and "missing"; the last line
// "done", "ok", "cancelled" and "in_place" when true, then each text of the
// outcome that is not empty.
std::string setup_message_json(const SetupMessage& message);

}  // namespace tolvek

namespace tolvek::sdl {

// Writes the message's line and a line feed to standard output in one write
// and flushes it at once, so the reader sees each message as it is made.
void print_setup_message(const SetupMessage& message);

}  // namespace tolvek::sdl
