#pragma once
// Portable mode: a "portable.txt" beside the program keeps the player's data in
// the "user-data" folder beside it. find_portable decides it once a process;
// copy_in_portable takes the usual folder's saves and settings over once, with
// a mark file, and takes back a copy-in that failed part-way; describe_portable
// words what start-up tells the player about it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/datafolder/user_folder.h"

namespace tolvek {

// What copy_in_portable looks for. An entry is a plain name or an extension
// pattern ("*.sav").
struct CopyInLists {
    std::vector<std::string> saves;     // copied whole, as files or folder trees
    std::vector<std::string> settings;  // plain files that must not name a folder of the other copy
};

struct CopyInResult {
    bool copied = false;          // a name was copied in this call and the mark written
    bool already_marked = false;  // the mark was there: nothing was looked at
    std::vector<std::string> copied_names;
    std::vector<std::string> skipped;  // "name (reason)"
    std::string problem;               // why nothing was copied, or the copy was taken back
};

inline constexpr std::string_view kPortableMark = "portable-copied.txt";

// Copies the usual folder's saves and settings into the portable folder once.
CopyInResult copy_in_portable(const std::string& usual, const std::string& portable,
                              const CopyInLists& lists);

// The names of one entry present in the folder: for a pattern, the regular
// files whose extension matches in any ASCII case, sorted; for a plain safe
// name, the name when something of that name is there.
std::vector<std::string> present_names(const std::filesystem::path& folder, std::string_view entry);

// Whether a settings file's bytes name an absolute folder: a drive path or a
// network path at the start, or after a byte that is no ASCII letter or digit.
bool names_absolute_folder(std::string_view bytes);

// The mark's one line, ended by a line feed; `date` is year-month-day.
std::string portable_mark_text(std::string_view usual, std::string_view date, std::string_view outcome);
// Writes the mark with today's local date; true when every write succeeded.
bool write_portable_mark(const std::filesystem::path& mark, std::string_view usual, std::string_view outcome);

// Decides portable mode for the program's folder (UTF-8, empty: unknown);
// makes "user-data" when "portable.txt" is there.
PortableState find_portable(std::string_view program_folder);

// Zero to four lines, joined by line feeds, about portable mode; empty when
// there is nothing to say.
std::string describe_portable(const PortableState& state, const CopyInResult& copy, std::string_view game,
                              std::string_view usual, std::string_view mods);

}  // namespace tolvek
