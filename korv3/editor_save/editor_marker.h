#pragma once
// The editor's marker file: a folder under mods that holds kv3-editor.txt was
// made by the editor, and it is the only kind of folder under mods the editor
// ever writes into. Only the file's presence counts.

#include <string>
#include <string_view>

namespace korv3 {

inline constexpr const char* kEditorMarkerFile = "kv3-editor.txt";

// The marker line of the edits mod, with its line feed.
std::string edits_mod_marker_text();
// The marker line of a campaign copy, with its line feed.
std::string campaign_copy_marker_text(std::string_view title, std::string_view key);

// Whether mods/<folder> of the write folder is the editor's own: both texts
// set, the folder itself no link, and its marker a regular file (a link to
// one counts). Anything that cannot be looked at answers false.
bool made_by_editor(std::string_view write_folder, std::string_view folder);

// Writes the bytes to a file opened for writing in binary form, replacing any
// file of that name; false when a step fails.
bool write_editor_file(const std::string& path, std::string_view bytes);
// Replaces the file at `path` with `bytes`: written whole under `path` +
// ".saving" first, then the file it replaces renamed to `path` + ".bak"
// (replacing an older one), then the new one renamed into place. When a step
// fails the old file is back at `path` (a ".bak" renamed a moment before
// goes back) and `reason`, when given, says "could not write " and the path.
bool replace_editor_file(const std::string& path, std::string_view bytes, std::string* reason = nullptr);

}  // namespace korv3
