#pragma once
// A compact copy's list of its files ("kv3-compact.json" in its top folder):
// what the source recognition needs of it to title such a copy.
//
// Stand-in: only a list lying in a plain folder is found here, and only the
// fields the title needs are kept; reading lists inside archives and the
// per-file check come with the compact copies themselves.

#include <string>

namespace korv3 {

struct CompactList {
    std::string game;  // "kv3" or "vr"
    std::string version;
    std::string name;
    std::string by;
};

// True when a valid list lies at source (+ prefix) in a plain folder.
bool find_compact_list(const std::string& source, bool in_folder, const std::string& prefix, CompactList& list);

// The name (or the game's title), then " (compact", ", " + by when given, ")".
std::string compact_title(const CompactList& list);

}  // namespace korv3
