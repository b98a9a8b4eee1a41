// The weapons.qrd entry taken from any archive bytes by EDIT WEAPONS: its
// index must lie inside the file whatever its count says, and the entry
// taken must lie wholly before the index.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korv3/editor_windows/editor_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> out;
    std::string reason;
    const bool found = korv3::weapons_qrd_from_archive(archive, "qbd\\reader.qbd", out, reason);
    if (found != reason.empty()) std::abort();
    if (found && out.size() > size) std::abort();
    return 0;
}
