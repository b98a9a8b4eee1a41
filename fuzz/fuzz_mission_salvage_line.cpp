// The mission_salvage= lines of any mod.txt: setting the mission's chance
// gives a text that reads back that chance, taking it out gives one that
// reads none, and every other line is kept.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korv3/editor_windows/editor_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)korv3::mod_mission_salvage(text, "c1", 3);
    const std::string set = korv3::set_mission_salvage_line(text, "c1", 3, 42);
    if (korv3::mod_mission_salvage(set, "c1", 3) != 42) std::abort();
    const std::string gone = korv3::set_mission_salvage_line(set, "c1", 3, -1);
    if (korv3::mod_mission_salvage(gone, "c1", 3) != -1) std::abort();
    if (korv3::set_mission_salvage_line(gone, "c1", 3, -1) != gone) std::abort();
    return 0;
}
