#pragma once
// Which copies of the old game's files Korvash 3 and its expansion use, what
// each copy lacks, and the notes that tell the player so. All run on the
// window thread and rebuild their fields of the launcher record on each call.

#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"

namespace sdlfe {

// Fills the launcher's steps of statuses, installs and notes with the
// functions below. Called once, before launcher_main runs.
void use_launcher_installs();

// The Korvash 3 install record: from its program's status answer when that
// program serves its own setup, else the first candidate folder that holds the
// game's files and passes the setup's check; and whether to offer copying them
// into the game's folder.
void lookup_installs(Launcher& l);

// The expansion's copy in use (vr_folder), or one only offered (vr_offered);
// a copy of the launcher's own taken into use is written as kv3.cfg's
// vr_install.
void lookup_expansion(Launcher& l);

// Whether the expansion's copy in use lacks its music or its full-quality
// sounds, and the version words of its files.
void lookup_sound_quality(Launcher& l);

// Korvash 3's notes for the notes screen, its two lacking flags and its
// once-notes.
void game_statuses(Launcher& l);

// The expansion's notes into `notes` and, when `check` is given, the check of
// its copy.
void expansion_notes(Launcher& l, std::vector<std::string>& notes, own::Result* check);

// The advice for a missing Vulkan library or driver on the confirm screen.
void show_vulkan_problem(Launcher& l);

// The copy-in question gets the reassurance about the player's own files, and
// files_into the folder they go to.
void game_files_note(Launcher& l);

}  // namespace sdlfe
