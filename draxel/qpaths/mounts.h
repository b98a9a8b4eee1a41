#pragma once
// Game paths and mounts: the one place where a path of the old game (relative,
// backslashes, Windows-1252) becomes a UTF-8 file-system path of the install, a
// mod, the user's write folder or the game folder.
//
// The mount state is process-wide. Lookups run on worker threads too (the
// launcher's and the mod tools' jobs) while the main thread may change the
// folders, so the state sits behind a lock and is read as a snapshot.
//
// The names of each folder a lookup looks into are listed once and held while
// the folder itself stays where it was, brought up to date by the system's
// notices of each name made, removed or renamed there; the notices are taken
// at the start of every lookup, so a file written, renamed or removed by this program
// or another is seen by the next one, and a name no folder holds costs no call
// to the system. Not seen: a folder above a mounted one renamed or put in
// place of another while the game runs (what lies under it is answered from
// the lists taken before, until the game starts again). Where the system gives
// no notices, nothing is held and each lookup asks the disk.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qutil/cp1252.h"
#include "platform/files.h"
#include "platform/os/folder_cursor.h"

namespace korv3 {

// A path argument: any text, or a C string where null counts as empty. The text
// ends at its first NUL byte, as the C library would see it.
class PathArg {
public:
    PathArg(const char* text) : text_(text ? std::string_view(text) : std::string_view()) {}
    PathArg(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}
    PathArg(const std::string& text) : PathArg(std::string_view(text)) {}

    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }

private:
    std::string_view text_;
};

// The mount record.
struct Mounts {
    // The folders searched, first to last, for a game file (UTF-8 paths).
    std::vector<std::string> folders;
    // The user's writable folder; empty means there is none.
    std::string write_folder;
    // The mounted mods' folders, each also in `folders`; a mod's position here
    // is its index for mod_path_in.
    std::vector<std::string> mod_folders;
    // When true, paths that leave the game's folders are refused and logged.
    // This is the process-wide setting of the start-up; a tool lifts it for its
    // own thread only with UnconfinedScope.
    bool confined = false;
};

// A copy of the record as it is now (const so that a change to the copy cannot
// be mistaken for a change to the mounts).
const Mounts mount_list();
// The count of mounted mods and the n-th mod's folder (from 0; empty when
// there is none), without a copy of the whole record (it may hold hundreds of
// folders once a mission has mounted its own).
int mounted_mod_count();
std::string mounted_mod_folder(int n);
// Puts a whole record back, e.g. one saved earlier with mount_list().
void set_mount_list(const Mounts& mounts);

void add_mount(PathArg folder);        // appends to folders
void add_mount_front(PathArg folder);  // inserts at the front of folders
void add_mod_mount(PathArg folder);    // appends to folders and to mod_folders
void set_write_folder(PathArg folder);
void set_confined(bool confined);

// Lifts the confinement for the calling thread while the object lives (the mod
// check, the merging of mod archives, the mod campaigns must reach paths
// outside the game's folders). Other threads stay confined. Nests.
class UnconfinedScope {
public:
    UnconfinedScope();
    ~UnconfinedScope();
    UnconfinedScope(const UnconfinedScope&) = delete;
    UnconfinedScope& operator=(const UnconfinedScope&) = delete;

private:
    bool saved_;
};

// For a run of game file lookups made in one step, with nothing written to
// the game's folders meanwhile (a mission's hundred path nets, nearly all of
// them missing): while one lives on this thread, the names of the write
// folder, of each mount folder and of the current folder are listed once, the
// first time a lookup needs them, and a name none of those lists holds in any
// case is answered as not there without asking the disk. A name a list holds
// is looked up as without the scope, in the same order. A write path asked for
// meanwhile drops the lists (the file may be made there); the next scope lists
// again, so a file another program added since is found. Nests: an inner
// scope shares its outer one's lists.
class FolderListsScope {
public:
    FolderListsScope();
    ~FolderListsScope();
    FolderListsScope(const FolderListsScope&) = delete;
    FolderListsScope& operator=(const FolderListsScope&) = delete;

private:
    bool outer_;
};

// Whether paths are refused on this thread now: the record's `confined` and no
// UnconfinedScope alive on this thread.
bool confined_here();

// Backslashes become slashes; then, unless the path is empty or absolute ("/..."
// or a letter, ":" and "/"), it is re-encoded from Windows-1252 to UTF-8.
std::string normalize_game_path(PathArg path);

// False for the user's own files (pilots/, configs/, keys/, saves/, patch12/,
// mods/, campaigns/, kv3.cfg, settings.reg, movie-shapes.txt,
// kv3-mod-added.txt, *.log), which are never taken from a mod's folder.
bool is_game_side_path(PathArg path);

// True, when confined on this thread, for a normalised path that leaves the
// game's folders ("/" at the start, a ".." component, a ":" anywhere). The
// first refusal of each text is written to standard error.
bool refuses_escape(PathArg path);

// The joined path when it is a regular file, else the case-insensitive answer
// when that is a regular file, else empty.
std::string find_in_folder(PathArg folder, PathArg path);
// The path under the folder with each component as the disk spells it, or empty.
std::string find_ignoring_case(PathArg folder, PathArg path);
// The same answer asked of the disk alone, no folder's list held or watched:
// for a folder looked into a few times just before it is moved away (an
// install's stage), where the watches would cost more than they save, their
// removal at the end of the process above all.
std::string find_ignoring_case_unheld(PathArg folder, PathArg path);

// Where to read a game file; empty when it is nowhere or refused.
std::string find_game_file(PathArg path);
// For the log, when a game file does not open for reading: the first thing of
// that name across the mounts that cannot be read, by its path on disk, and
// why ("... is a folder, not a file", "... is no regular file (a fifo, a
// socket or a device)", "... cannot be read: " and the system's text); else
// the game path followed by " is in none of the game's folders".
std::string why_not_readable(PathArg path);
bool mount_exists(PathArg path);
// Every copy, in read order, each path once.
std::vector<std::string> find_all_game_files(PathArg path);
// Where a game file is to be written; empty when refused.
std::string write_path(PathArg path);
// Opens a game file with a C fopen mode (null: "rb"); "w" and "a" modes open the
// write path (its folders made first), the others the copy reading finds.
std::FILE* open_game_file(PathArg path, const char* mode);

// The sorted names (Windows-1252, no folders) of the plain files of one game
// folder across the mounts that match the wildcard of the pattern's last
// component; names that differ only in case appear once.
std::vector<std::string> mount_list_dir(PathArg pattern);
// "*" any run, "?" one character, others equal after toupper; whole name used.
bool wildcard_match(std::string_view mask, std::string_view name);

// A game-side file inside the n-th mod folder (from 0), or empty. The caller
// normalises the path first.
std::string mod_path_in(int n, PathArg path);
// True when the n-th mod folder certainly holds nothing at the normalised
// relative path, file or folder, in any spelling: the names the mod held when
// first listed for the run lack it. False when that is not known (a mod not
// listed whole, a position outside the list), so the caller asks the disk.
bool mod_lacks(int n, PathArg path);

// Whether the path under the folder, as spelled, is a regular file itself (a
// link is not), links followed on the way; told by the lists the lookups
// hold when they can, so that asking it of many names costs no call each.
bool plain_file_in(PathArg folder, PathArg path);

// The names of a folder (an absolute path, links followed on the way) from
// the lists the lookups hold, in byte order, each with what it is itself as
// its listing told it (a link, or what the listing did not tell, is
// `unknown`: the caller looks at that one). False when its names are not held
// (no notices here, no such folder, a folder that folds case): the caller
// lists the disk itself.
bool held_folder_entries(PathArg folder, std::vector<std::string>& names,
                         std::vector<platform::FolderCursor::Entry>& kinds);

// The folder lists held for the lookups are let go and their folders no
// longer watched, as a run's loop ends: the system ends those watches while
// the program tears down, where otherwise the close of the watch at the exit
// waits for it (some 20 ms on Linux). Lookups after it ask the disk, and hold
// no list (which would be watched again) until hold_folder_lists().
void let_go_of_folder_lists();
// Lists are held again, as a run begins (they are from the program's start).
void hold_folder_lists();

// Installs open_game_file as the archive module's game-file opener.
void install_game_paths();

// The platform's file question answered through the mounts.
class MountFiles : public platform::Files {
public:
    bool exists(const char* path) override;
};

}  // namespace korv3
