#pragma once
// Where this user's files may go, and whether they can be written there: the
// process-wide portable-mode record that every folder question reads first, the
// per-user application data folder, the family folder that the maker's rebuilt
// games share ("Vornhold" in it) and a game's own user folder in that, and the
// write probes the data-folder code relies on before it puts anything in a
// folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

inline constexpr std::string_view kFamilyFolderName = "Vornhold";

// The portable-mode record (filled by find_portable).
struct PortableState {
    bool on = false;      // a "portable.txt" lies beside the program
    bool usable = false;  // its "user-data" folder exists, is a folder and can be written
    std::string folder;   // that folder; empty unless usable
    std::string problem;  // why it cannot be used; empty otherwise
};

// The process-wide record: all clear until set_portable_state; read-only after
// the start-up has set it, before other threads exist.
const PortableState& portable_state();
void set_portable_state(const PortableState& state);

// The base of the per-user data folders on XDG systems: XDG_DATA_HOME when it
// is an absolute path, else HOME + "/.local/share"; empty when neither names one.
std::string xdg_data_base(const std::optional<std::string>& xdg_data_home,
                          const std::optional<std::string>& home);

// The per-user application data folder: APPDATA when set and not empty, else
// the system's own (Windows' known folder for roaming application data; the
// XDG base elsewhere, so that the family folder is the parent of the start-up's
// settings folder); empty when there is none.
std::string appdata_folder();

// The portable folder in portable mode, else <appdata>/Vornhold; empty when
// there is no application data folder.
std::string family_folder();

// The portable folder in portable mode (the note left alone), else
// <appdata>/Vornhold/<game> made and probed; empty when it cannot be named,
// made or written. `note` (may be null) receives the sentence for the log.
std::string user_folder(std::string_view game, std::string* note);

// An existing folder into which a file can be made.
bool can_write_folder(const std::filesystem::path& folder);

// The folder could be made (when missing) and written: its nearest existing
// ancestor is a writable folder. Nothing is made.
bool can_write_path(std::string_view text);

// Makes the folder with its parents and probes it; on failure appends its text
// to `failed`.
bool make_and_probe(const std::filesystem::path& folder, std::vector<std::string>& failed);

// Makes a file of `size` bytes "x" under a name beginning with `stem` that no
// other file has, and removes it again: true when it could be made and
// written. A file of the player's that happens to carry the stem is never
// touched.
bool write_probe(const std::filesystem::path& folder, std::string_view stem, std::size_t size);

}  // namespace tolvek
