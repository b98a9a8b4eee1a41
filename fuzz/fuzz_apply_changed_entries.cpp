// Any bytes both as an archive image and as the entries file laid over it: a
// result that is not empty must read back as an archive holding at least the
// entries file's entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/archive_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_apply_changed_entries");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::vector<korv3::ArchiveEntry> changes;
    const bool changes_read = korv3::read_archive_entries(path, changes);
    std::int32_t laid = 0;
    std::string reason;
    const std::vector<std::uint8_t> out =
        korv3::apply_changed_entries(std::vector<std::uint8_t>(data, data + size), path, &laid, &reason);
    if (out.empty()) {
        if (reason.empty() && !(changes_read && changes.empty() && size == 0)) __builtin_trap();
        return 0;
    }
    if (!changes_read || laid != static_cast<std::int32_t>(changes.size())) __builtin_trap();
    const std::string result = path + ".out";
    if (!kv3fuzz::write_input(result, out.data(), out.size())) return 0;
    std::vector<korv3::ArchiveEntry> back;
    if (!korv3::read_archive_entries(result, back) || back.size() < changes.size()) __builtin_trap();
    std::remove(result.c_str());
    return 0;
}
