#pragma once
// Preparing the game's movies before the session: the 32-bit codec helper
// (kv3indeo) that plays the old AVI movies, the notes on what is missing from
// the player's copy (game files, music), and the decision whether the movies
// are converted by the importer first.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {
struct GameDataVersion;
}

namespace platform {
class VideoForWindows;
}

namespace sdlfe {

struct Args;
class SdlVfwHelper;

// The texts of this system: the Windows forms name "kv3import.exe" and write
// folders with "\"; elsewhere the importer has no ".exe" and folders keep
// their native "/".
#ifdef _WIN32
inline constexpr bool kWindowsTexts = true;
#else
inline constexpr bool kWindowsTexts = false;
#endif

// The helper's back end on this system. Only Windows can load the old game's
// codec library (a 32-bit Windows DLL); everywhere else the helper decodes
// Indeo with its libavcodec back end, which needs no codec file at all.
#ifdef _WIN32
inline constexpr bool kHelperDecodesWithLibavcodec = false;
#else
inline constexpr bool kHelperDecodesWithLibavcodec = true;
#endif

// Whether this run plays movies at all: not with --hidden, --frames other
// than 0, --shot, --campaign-chain, --action-chain, --mission, --fly,
// --dialog or --movie, nor when the old game's switches hold "-nofmv".
bool movies_wanted(const Args& args);

// The helper program for the --vfw-helper text: none for "-", any other
// non-empty text unchanged (not checked), and for an empty text "kv3indeo"
// ("kv3indeo.exe" on Windows) in `program_folder` when something of that
// name exists there (links followed: a dangling link is absent).
std::string find_indeo_helper_in(const std::string& option, const std::string& program_folder);
// The same in the running program's folder.
std::string find_indeo_helper(const std::string& option);

// The codec argument the helper is started with: with `libavcodec` the name of
// the helper's own decoder, and no file is copied or checked; otherwise the
// install's codec library placed in the settings folder after its digest
// check (empty when there is none or it is refused, with `note` saying why).
std::string helper_codec(const std::string& install, const std::string& write_dir, bool libavcodec,
                         std::string& note);

// A new, not yet started helper client holding copies of both paths.
std::unique_ptr<SdlVfwHelper> make_vfw_helper(const std::string& helper_path, const std::string& codec_path);

// The first six names joined with ", ", then ", ..." when there are more.
std::string join_names(const std::vector<std::string>& names);

// The text on one line: a newline becomes a space, and a space is left out
// where the copy already ends in one.
std::string one_line(std::string_view text);

// The music folder as the notes name it: the media folder joined with
// "music" ("\" only in the Windows form); "music" for an empty media folder.
std::string music_folder_text(const std::string& media_folder, bool windows_texts = kWindowsTexts);

// The notes for the player, in order: what the game-data check says is
// missing or unknown (at most one), then the music note when no track 2 to
// 20 exists as a game path in any of ogg, flac, wav or mp3.
std::vector<std::string> check_missing_files(const korv3::GameDataVersion& data,
                                             const std::string& media_folder,
                                             bool windows_texts = kWindowsTexts);

// The media folder: the install's game folder when the install lies in a
// game folder made by the kit, else the settings folder.
std::string media_folder_for(const std::string& install, const std::string& write_dir);

// The start-up's steps between the install check and the network game: the
// helper (started, and logged with the back end that decodes), the notes (logged, and kept for the main
// menu of a game the launcher started in this process when movies are
// wanted), and the movie conversion when it is due. The helper client when
// it runs, else none.
std::unique_ptr<platform::VideoForWindows> prepare_movies(const Args& args,
                                                          const korv3::GameDataVersion& data);

}  // namespace sdlfe
