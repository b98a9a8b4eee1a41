// Any bytes as a mod's entries file of qbd/reader.qbd: the merge writes
// nothing outside its merged folder, and an archive it writes holds the bytes
// that laying the entries one at a time gives.
#include <dirent.h>
#include <sys/stat.h>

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
#include "korv3/mods/mod_merge.h"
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

// What a folder looked like when its entries were last listed: a folder's
// change time, link count and size move with every entry added, removed or
// renamed in it, so a folder that shows the same as when its listing was right
// holds the same entries, and is not listed again for every input.
struct FolderLook {
    struct stat seen {};
    std::vector<std::string> names;
    std::size_t count = 0;
    bool known = false;
};

bool same_look(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_nlink == b.st_nlink &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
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
    static const fs::path made[][2] = {{root, "game"},
                                       {root / "game", "qbd"},
                                       {root / "game" / "qbd", "reader.qbd"},
                                       {w / "mods", "a"},
                                       {w / "mods" / "a", "qbd"},
                                       {w / "mods" / "a" / "qbd", "reader.qbd.entries"}};
    static std::map<std::string, FolderLook>* const looks = new std::map<std::string, FolderLook>;
    const auto only = [](const fs::path& folder, const std::vector<std::string>& names) {
        FolderLook& look = (*looks)[folder.string()];
        struct stat now {};
        const bool seen = ::stat(folder.c_str(), &now) == 0;
        if (seen && look.known && look.names == names && same_look(look.seen, now)) return look.count;
        std::size_t n = 0;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (std::find(names.begin(), names.end(), name) == names.end()) __builtin_trap();
            ++n;
        }
        if (dir != nullptr) ::closedir(dir);
        // Looked at again after the listing: a folder that changed meanwhile is listed next time.
        struct stat after {};
        look.known = seen && dir != nullptr && ::stat(folder.c_str(), &after) == 0 && same_look(now, after);
        look.seen = now;
        look.names = names;
        look.count = n;
        return n;
    };
    for (const auto& [folder, name] : made)
        if (only(folder, folder == root ? std::vector<std::string>{"game", "w"} : std::vector<std::string>{name.string()}) == 0)
            __builtin_trap();
    only(w, {"mods", "mod-merged"});
    const std::size_t built = only(w / "mod-merged", {merged.empty() ? std::string() : fs::path(merged).filename().string()});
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
