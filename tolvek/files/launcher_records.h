#pragma once
// The launcher's two small record files. "virirod-game.txt" lies in the top
// folder of a game the launcher installed and marks that folder as the
// launcher's; "virirod-program.txt" lies in a game's data folder when the copy
// was installed without the launcher, so that the family's launcher can find
// the program. Both are kit record files: a "#" line saying who wrote them and
// why, then key=value lines, each ending "\n".

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvek {

inline constexpr const char* kInstallRecordName = "virirod-game.txt";
inline constexpr const char* kProgramLinkName = "virirod-program.txt";

// The first line of the program link.
inline constexpr std::string_view kProgramLinkComment =
    "# Where this game is, for the Vornhold launcher (it links a copy installed without it).";

// The value of the first line that begins with `key` and "=": the rest of the
// line, untrimmed (one "\r" at its end cut). Lines beginning "#" never match;
// keys compare exactly. Empty when no line matches.
std::string record_value(std::string_view text, std::string_view key);

// The nearest "virirod-game.txt" that is not a folder, looked for in the folder
// holding `path` and up to seven folders above it; an empty path when none.
std::filesystem::path find_launcher_install_record(std::string_view path);

// Whether find_launcher_install_record of `path` finds one.
bool launcher_installed(std::string_view path);

// The "tag" value of the nearest install record, or empty.
std::string launcher_install_tag(std::string_view path);

struct ProgramLink {
    std::string game;
    std::string program;
    std::string version;
};

// The whole text of the program link.
std::string program_link_text(std::string_view game, std::string_view program, std::string_view version);

// Writes the folder's "virirod-program.txt" for this program when its text
// would change; true when the link is in place afterwards. Writes nothing and
// answers false when the folder or game is empty, when the program's path is
// unknown, or when the program lies inside a launcher-installed game folder.
bool write_program_link(std::string_view folder, std::string_view game, std::string_view version);
// The same with the program's path given (program_path() above).
bool write_program_link_for(std::string_view folder, std::string_view game, std::string_view version,
                            std::string_view program);

// The folder's program link; three empty texts when the folder is empty or the
// file is missing.
ProgramLink read_program_link(std::string_view folder);

}  // namespace tolvek
