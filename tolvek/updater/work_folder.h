#pragma once
// The update work folder: the one folder of a game in which the updater
// downloads, keeps releases lists, writes its helper script and lets the
// helper leave its notes; found or made and claimed by its mark file.

#include <string>
#include <string_view>

#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

inline constexpr std::string_view kUpdateDownloadMark = "tolvek-update-download.txt";
inline constexpr std::string_view kUpdateDownloadMarkText =
    "tol-setup-vek: a game's update while it downloads and installs.\n";

// "tolvek-update-" + the game's key inside `base` (empty: the temp folder),
// made and marked; empty with the reason in `error` when it cannot be, or when
// it holds files of someone else.
std::string update_download_mark(const std::string& base, const UpdateSource& source, std::string& error);

}  // namespace tolvek::sdl
