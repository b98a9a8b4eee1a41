#pragma once
// The answer of an update check and the decision behind it: from what every
// release home gave, the newest usable release, where it can be had with
// signed checksums, the notes of everything newer than this copy, and one
// sentence for the player. Touches no file and no network.

#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/updater/releases.h"
#include "tolvek/updater/update_source.h"

namespace tolvek {

// One place to download the newest release from.
struct UpdateFile {
    // The key of the home that lists it.
    std::string home;
    sdl::UpdateAsset file;
    sdl::UpdateAsset sums;
    sdl::UpdateAsset sums_sig;

    // The release host rather than a mirror.
    bool from_github() const { return home == "github" || home == "gh"; }
};

struct UpdateNote {
    std::string tag;
    std::string notes;

    bool operator==(const UpdateNote&) const = default;
};

struct UpdateCheck {
    // 0 no answer, 1 no newer release, 2 a newer release exists.
    std::int32_t verdict = 0;
    std::string newest;
    std::string page;
    std::vector<UpdateFile> files;
    // Every usable release newer than this copy, newest first.
    std::vector<UpdateNote> notes;
    std::string message;
};

}  // namespace tolvek

namespace tolvek::sdl {

// What one home gave, in the order asked.
struct HomeAnswer {
    std::string home;
    // The releases list; empty when nothing came.
    std::string text;
    // The download's reason when it failed.
    std::string error;
};

// The sentence of a check that cannot start.
inline constexpr std::string_view kNoUpdateSource = "This game has no update source.";

// Decides from the answers (see the header's note).
UpdateCheck judge_update(const UpdateIdentity& identity, const std::vector<HomeAnswer>& answers);

// "No update could be checked for: " + reason + "." with verdict 0.
UpdateCheck no_check(const std::string& reason);

}  // namespace tolvek::sdl
