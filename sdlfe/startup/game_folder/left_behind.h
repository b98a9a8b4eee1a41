#pragma once
// Copies a move of the game's folder left behind: from such a folder only the
// files the moved copy also holds (same size, same SHA-256) are removed, then
// the folders this leaves empty, never through a link. What stays keeps the
// pair on its record, install-left-behind.txt in the settings folder, and is
// tried again at the next start; the player is told once about each folder
// (install-left-said.txt remembers whom we told).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdlfe {

inline constexpr const char* kLeftBehindFile = "install-left-behind.txt";
inline constexpr const char* kLeftSaidFile = "install-left-said.txt";

// The left-behind folder and the copy's folder.
using LeftBehindPair = std::pair<std::filesystem::path, std::filesystem::path>;

// Whether the pair lies within this game's places (left-behind folder, copy's folder).
using BelongsToGame = std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>;

// The record's lines as texts: each LF-ended line loses one CR, is split at
// its first TAB; empty lines, lines without a TAB and lines that begin with a
// TAB are left out.
std::vector<std::pair<std::string, std::string>> parse_left_behind(std::string_view text);

// The said file's lines: one CR dropped, empty lines skipped.
std::vector<std::string> parse_said(std::string_view text);

// One pass over this start's pairs and the record's; appends one message for
// each pair handled, rewrites the record (removes it when nothing is kept) and
// returns the left-behind folders that are gone now, in order.
std::vector<std::filesystem::path> clear_left_behind(const std::string& settings_folder,
                                                     const std::vector<LeftBehindPair>& pairs,
                                                     const BelongsToGame& belongs,
                                                     std::vector<std::string>& messages);

// The folders still waiting, as the record names them (the text before each
// line's first TAB).
std::vector<std::string> left_behind_waiting(const std::string& settings_folder);

// The sentence for the player about pending folders not told before; keeps
// the said file in step with `pending`.
std::string left_behind_note(const std::string& settings_folder, const std::vector<std::string>& pending);

}  // namespace sdlfe
