#pragma once
// What the launcher does when a button is pressed, a file is picked or
// dropped, a key or pad button is pressed, and a job ends. All run on the
// window thread; long work goes to the one job (make_work, start_work), whose
// end finish_work takes in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korv3/source/look_for_game.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"

struct SDL_DialogFileFilter;

namespace sdlfe {

// What a look at a copy found: the look job fills it, finish_work reads it
// and the install job takes the copy from it.
struct LookResult {
    std::int32_t found = 0;  // 1 a game folder
    std::string path;        // the path looked at
    bool install = false;    // the game folder is an install
    std::string plate_text;  // the found plate's text
    bool quiet = false;      // the look ended quietly (stopped)
    korv3::source::Found source;
};

// Fills the launcher's steps activate, picked, finish_work, look_at, redraw,
// key_command and search, and the look and install jobs of the action steps. Called
// once, before launcher_main runs.
void use_launcher_actions();

// --- the dispatcher ---

// Turns a button's action id into its effect (see the tables in dispatch.cpp).
void activate(Launcher& l, std::int32_t id);
// CHANGE on a game page: the find screen for game 0 or 1, the game's own
// setup for a game that serves one.
void change_files(Launcher& l, std::int32_t game);
// The game's files are ready and not merely found by its search.
bool kit_files_ready(const Launcher& l, std::int32_t game);

// A fresh job record.
std::unique_ptr<Work> make_work();
// Replaces the launcher's job with a fresh one of the kind running `job`,
// then the work screen.
void start_work(Launcher& l, WorkKind kind, const std::string& title, Work::Job job);

// "UNINSTALLING " and the name, every byte upper-cased.
std::string uninstall_title(const std::string& name);

// The pickers' filter tables.
struct FilterTable {
    const SDL_DialogFileFilter* filters = nullptr;
    std::int32_t count = 0;
};
FilterTable patch_filters();
FilterTable copy_filters();
FilterTable disc_filters();
FilterTable download_filters();

// The folder the launcher's update downloads into: this user's own under the
// system's temporary folder, private, never a link; empty with the reason
// when it cannot be had.
std::string update_download_folder(std::string& error);

// --- looks, disc adds and the update check ---

void look_at(Launcher& l, const std::string& path);
// FIND THE GAME: looks for the current game's copy again, asks its program or
// a disc drive, else says on the find screen that nothing was found.
void search(Launcher& l);
// FIND THE GAME's end when no program of the game answered: a disc drive
// looked at, else the sentence on the find screen with the picker or the
// original files' offer.
void search_without_program(Launcher& l);
void add_disc(Launcher& l, const std::string& path);
// The found copy on the confirm screen's plate: its name, "Click to pick other
// files", its words and the folder its files go into.
void show_found_plate(Launcher& l, const std::string& path, const std::string& text);
void kit_look(Launcher& l, const std::string& path);
void check_for_updates(Launcher& l);
void show_update(Launcher& l);

// --- a job's end ---

void finish_work(Launcher& l);
// Every "--write-dir" followed by another element gets that element replaced
// by `folder`; without one, "--write-dir" and `folder` are appended.
void replace_write_dir(std::vector<std::string>& args, const std::string& folder);

// --- picks ---

void picked(Launcher& l, std::int32_t purpose, const std::string& path);
// The yes of the question whether to ask a picked program which game it is
// (kLinkQuestion, action kAskProgram): asks it and links it when it is the
// game page's game.
void link_asked(Launcher& l);
// What a picked path stands for as a copy or a disc.
std::string pick_target(const std::string& path);
// Whether the path may be used here: always where narrow texts are UTF-8,
// else only when every byte is plain ASCII.
bool plain_letters_ok(const std::string& path, bool utf8);

// --- keys and the screen ---

// The button drawn highlighted: the keyboard's, else the pointer's, when it is
// on the list and enabled; -1 for none.
std::int32_t highlighted_button(const Launcher& l);
// Brings the view up to date with the highlight; `refresh` replaces the
// view's own refresh (tests).
void redraw(Launcher& l, const std::function<bool()>& refresh = {});
// 1 next, -1 previous, 2 press, 3 back.
void key_command(Launcher& l, int command);

}  // namespace sdlfe
