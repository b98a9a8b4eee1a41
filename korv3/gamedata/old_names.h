#pragma once
// The one-time repair of file names that an earlier setup of the game wrote
// while the program's code page was the system's 8-bit one: their UTF-8 bytes
// were stored as characters of that code page, so the names look garbled now.
// Once per user folder the player's folders are looked through and each such
// file gets the name its bytes were meant to spell; the marker file
// "names-utf8.done" in the folder records that this has run.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korv3 {

// The system seams; an empty member takes the default noted beside it.
struct OldNamesServices {
    // The process's 8-bit code page. Default: the system's ANSI code page
    // (on Windows UTF-8 only where the program's manifest was honoured), the
    // plain ASCII of a POSIX "C" locale counting as UTF-8, which holds it.
    std::function<unsigned()> process_code_page;
    // An environment variable. Default: std::getenv.
    std::function<std::optional<std::string>(const char* name)> env;
    // The system's "ACP" registry text. Default: the registry reader, nothing
    // when the value is missing or does not fit 32 bytes.
    std::function<std::optional<std::string>()> system_code_page_text;
    // Converts a UTF-8 name to the code page; false when a character has no
    // byte of its own there (no best-fit mapping, no default character).
    // Default: Windows-1252 by the game's own table, others by the C library's
    // converter when it knows them.
    std::function<bool(std::string_view utf8_name, unsigned code_page, std::string& out)> to_code_page;
    // Moves a file to its right name; false when it did not move. Default: a
    // rename that never replaces a file already at the new name.
    std::function<bool(const std::string& from, const std::string& to)> move;
    std::FILE* out = stdout;  // where the "kv3: " lines go
};

// Runs the repair in `write_folder` unless it has run there (or is not needed
// on this system); everything it does is logged.
void fix_old_names(const std::string& write_folder, const OldNamesServices& sys = {});

// A strict UTF-8 test: shortest forms only, no surrogates, nothing above U+10FFFF.
bool strict_utf8(std::string_view bytes);

}  // namespace korv3
