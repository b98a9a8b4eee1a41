#pragma once
// The engine's movies/ folder: the facade's movie slots, the dialogs'
// background movie streams and the movie host. It includes base/ only.
//
// The game's movie host: the movie scripts, the AVI playback record and the
// 2D movie objects reach the engine's screen, images, sounds, keys and clock
// through it, and it serves the old AVI stream and codec calls itself, from
// the video service (the codec helper) or from the imported copy of a movie.

namespace korv3 {

class GameEngine;

// With an engine: makes the host for it and installs it as the current movie
// host (an earlier one is deleted). With null: puts the default host back and
// deletes the installed one.
void fmv_host_install(GameEngine* engine);
// Deletes the installed host, if any (at program exit).
void fmv_host_teardown();

}  // namespace korv3
