#pragma once
// Texts that come with a release: its SHA256SUMS checksum list and its notes.

#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// The 64 lower-case hex digits of the first SHA256SUMS line that names `name`
// exactly ("<digest> <name>", "<digest>  <name>" or "<digest> *<name>");
// empty when no line does.
std::string sha256sums_lookup(std::string_view sums, std::string_view name);

// A release's markdown notes as plain lines for the update screen: headings lose
// their marks, list items get a bullet, links keep their text, emphasis marks
// go, runs of blank lines fold into one.
std::vector<std::string> release_notes_lines(std::string_view notes);

}  // namespace tolvek
