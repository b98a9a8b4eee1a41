#pragma once
// tolvek-updates.txt in the kit's folder: whether to look for updates at start,
// when the start-up check last asked, and the newest version that ran.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvek::sdl {

struct UpdateChoices {
    // Look for an update at each start (when due) and ask the player.
    bool ask_at_start = true;
    // When the start-up check last asked, in seconds since 1970-01-01 UTC.
    std::int64_t last_check = 0;
    // The version (numbers with dots) of the newest copy that ran and recorded itself.
    std::string last_version;

    bool operator==(const UpdateChoices&) const = default;
};

// The file's values over the defaults; never fails (a missing or unreadable file
// gives the defaults).
UpdateChoices read_update_choices(const std::string& folder);

// The file's text read over the defaults: the reading rules without the file.
UpdateChoices parse_update_choices(std::string_view text);

// The file's text for `choices`, as write_update_choices writes it.
std::string update_choices_text(const UpdateChoices& choices);

// Writes the whole record through tolvek-updates.txt.part; true when the file now
// holds exactly these values. Makes the folder when missing.
bool write_update_choices(const std::string& folder, const UpdateChoices& choices);

// The way every writer changes its member: reads the file, lets `change` set the
// one member it owns, and writes the record back, all under the file's lock, so
// that two writers changing different members both keep their change. The answer
// is write_update_choices's.
bool change_update_choices(const std::string& folder, const std::function<void(UpdateChoices&)>& change);

}  // namespace tolvek::sdl
