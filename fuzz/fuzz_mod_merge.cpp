// Any bytes as a mod's entries file of qbd/reader.qbd: the merge writes
// nothing outside its merged folder, and an archive it writes holds the bytes
// that laying the entries one at a time gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/mount/mod_merge.h"
#include "platform/os/regular_file.h"
#include "upgrades/editor/archive_image.h"

namespace {

namespace fs = std::filesystem;

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The game's archive: two entries, "a" and "b".
std::string game_archive() {
    std::string out = "AAAAB";
    const char* names[] = {"a", "b"};
    const std::uint32_t offsets[] = {0, 4}, sizes[] = {4, 1};
    for (int i = 0; i < 2; ++i) {
        std::string record;
        put_u32(record, offsets[i]);
        put_u32(record, sizes[i]);
        std::string name = names[i];
        name.resize(64, '\0');
        record += name;
        record.resize(148, '\0');
        out += record;
    }
    put_u32(out, 1);
    put_u32(out, 2);
    return out;
}

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) {
    std::string bytes;
    (void)platform::read_regular_file(p.string(), bytes, std::size_t{64} << 20);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game's archive and the mod's folder are made once; each input only
    // writes the entries file. The merge's own cleaning removes the folder an
    // earlier input built (its key named another entries file), so a folder
    // left beside the new one is a fault the check below sees.
    static const fs::path root = [] {
        const fs::path r = fs::path(kv3fuzz::input_path("fuzz_mod_merge") + ".d");
        std::error_code ec;
        fs::remove_all(r, ec);
        write(r / "game" / "qbd" / "reader.qbd", game_archive());
        fs::create_directories(r / "w" / "mods" / "a" / "qbd", ec);
        static std::string removed_at_exit;
        removed_at_exit = r.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed_at_exit, ignored);
        });
        return r;
    }();
    const fs::path w = root / "w";
    const fs::path entries = w / "mods" / "a" / "qbd" / "reader.qbd.entries";
    if (!kv3fuzz::write_input(entries.string(), data, size)) return 0;

    korv3::merged_folders_cleaned() = false;
    const std::string merged = korv3::mod_merge_build(w.string(), {(w / "mods" / "a").string()},
                                                      {(root / "game").string()}, nullptr);

    // Every folder the harness made holds what it made, and the merged folder
    // (when one was built) is the one entry of "mod-merged".
    static const fs::path made[][2] = {
        {root, "game"},    {root / "game", "qbd"},    {root / "game" / "qbd", "reader.qbd"},
        {w / "mods", "a"}, {w / "mods" / "a", "qbd"}, {w / "mods" / "a" / "qbd", "reader.qbd.entries"}};
    for (const auto& [folder, name] : made)
        if (kv3fuzz::folder_holds_only(folder, folder == root ? std::vector<std::string>{"game", "w"}
                                                              : std::vector<std::string>{name.string()}) == 0)
            __builtin_trap();
    kv3fuzz::folder_holds_only(w, {"mods", "mod-merged"});
    const std::size_t built = kv3fuzz::folder_holds_only(
        w / "mod-merged", {merged.empty() ? std::string() : fs::path(merged).filename().string()});
    if (merged.empty() ? built != 0 : built != 1) __builtin_trap();
    if (!merged.empty()) {
        std::vector<korv3::ArchiveEntry> changes;
        std::vector<std::uint8_t> expected;
        static const std::string game = game_archive();
        expected.assign(game.begin(), game.end());
        // The entries file holds the input's bytes: read from them, as the file reads.
        if (korv3::archive_entries_of_bytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                            changes))
            for (const korv3::ArchiveEntry& e : changes)
                expected = korv3::archive_set_entry(expected, e.name, e.data, true);
        const std::string got = read(fs::path(merged) / "qbd" / "reader.qbd");
        if (got != std::string(expected.begin(), expected.end())) __builtin_trap();
    }
    // What the registry keeps lives until the next merge; cleared here, an
    // input leaves no allocations behind.
    korv3::merged_archives().clear();
    return 0;
}
