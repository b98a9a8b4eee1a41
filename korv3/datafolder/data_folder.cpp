/*
 * Ties the kit's data-folder code to this game and moves the expansion's data from its earlier
 * places into the usual folder. The short calls hand the kit one shared record, built on first
 * use. The join takes the places in order: for each it decides whose settings win, merges the
 * tree, logs a line and, if nothing failed, leaves a note that keeps later starts away. Once
 * something has moved, paths in the family's settings files are rewritten.
 */
#include "korv3/datafolder/data_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/code_page.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/kit_paths.h"

namespace korv3::data_folder {

namespace {

std::function<std::string(const std::string&)>& repair_slot() {
    static std::function<std::string(const std::string&)> repair;
    return repair;
}

}  // namespace

void set_folder_text(std::function<std::string(const std::string&)> repair) {
    repair_slot() = std::move(repair);
}

const tolvek::data_folder::Game& game() {
    static const tolvek::data_folder::Game record = [] {
        tolvek::data_folder::Game g;
        g.title = "Korvash 3";
        g.settings_files = {"kv3.cfg"};
        // A Windows that does not grant the program UTF-8 keeps it in its 8-bit code page, and the player's
        // KV3_OLD_WINDOWS makes it behave so.
        g.plain_names_only = !platform::program_texts_utf8(platform::ansi_code_page());
        // Looked up at each call, so that a repair handed in after first use still counts.
        g.folder_text = [](const std::string& text) {
            const auto& repair = repair_slot();
            return repair ? repair(text) : text;
        };
        g.log_prefix = "kv3: ";
        return g;
    }();
    return record;
}

tolvek::DataFolderPointer read_pointer(const std::string& folder) {
    return tolvek::read_data_folder_pointer(folder, game());
}

std::string settle_family(const std::string& folder, std::FILE* out, std::FILE* err) {
    return tolvek::settle_family_folder(folder, game(), out, err);
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kJoinNote = "moved-to-Vornhold.txt";

// One place's tally, shared by the whole recursion. A folder moved by a single rename adds one to
// moved, however many files it holds.
struct Merge {
    bool pilots_from_old = false;
    int moved = 0;
    int failed = 0;
};

// Looks at the entry itself and not through links, so a link whose target is gone still counts as
// there.
bool there(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

// A link to a folder gives false, so the merge does not walk into what it points to.
bool real_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec)) && !fs::is_symlink(fs::symlink_status(p, ec));
}

std::string text_of(const fs::path& p) {
    return tolvek::path_text_or(p, platform::u8text(p));
}

// Files in subfolders count, but an empty folder or one with only bookkeeping files does not. A
// missing folder sets ec, which skips the loop and gives false.
bool holds_pilots(const fs::path& folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder / "pilots", ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (fs::is_regular_file(it->status(sec)) &&
            !tolvek::is_bookkeeping_file(text_of(it->path().filename())))
            return true;
    }
    return false;
}

bool holds_things(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (!tolvek::is_bookkeeping_file(text_of(it->path().filename()))) return true;
    return false;
}

// Compares in blocks of 1 MiB. Two files of 1.5 MiB take two rounds: the second read comes back
// half full, which sets end of file and ends the loop. A file that cannot be opened counts as
// different.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), std::streamsize(p.size()));
        y.read(q.data(), std::streamsize(q.size()));
        if (x.gcount() != y.gcount()) return false;
        if (!std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
        if (x.gcount() == 0 || !x || !y) return !x && !y && x.eof() && y.eof();
    }
}

bool rename_over(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Another volume: copy, then remove the original.
    if (ec != std::errc::cross_device_link) return false;
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::remove_all(from, ec);
    return !ec;
}

// Moves what the target lacks and walks down into folders both sides hold. A file in both stays
// where it is, unless the old place supplies the pilots: then differing files trade places, so
// both versions survive.
void merge_folder(Merge& m, const fs::path& source, const fs::path& target, bool top, bool inside_mods) {
    // The names are collected before anything is renamed, since a directory iterator need not cope
    // with entries that come and go under it.
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(text_of(it->path().filename()));
    if (ec) ++m.failed;
    std::sort(names.begin(), names.end(), pilots_first);
    for (const std::string& name : names) {
        if (top && (tolvek::is_bookkeeping_file(name) || name == kJoinNote)) continue;
        const fs::path from = source / platform::u8path(name), to = target / platform::u8path(name);
        const bool from_folder = real_folder(from);
        const auto move = [&] {
            std::error_code rec;
            // Only an absent target or an empty folder gets this far, so the removal takes no
            // files; it clears the way where a rename will not replace a folder.
            if (there(to)) fs::remove(to, rec);
            if (rename_over(from, to)) {
                ++m.moved;
                return true;
            }
            ++m.failed;
            // A failed move of the pilots ends this level, so the settings and mods sorted after
            // them do not arrive without them. Any other failure is counted and the loop goes on.
            return name != "pilots";
        };
        if (!there(to)) {
            if (!move()) return;
            continue;
        }
        if (from_folder) {
            std::error_code sec;
            if (!fs::is_directory(fs::status(to, sec))) continue;
            if (fs::is_empty(to, sec) && !sec) {
                if (!move()) return;
                continue;
            }
            // A mod is kept as a unit: directly under mods, a folder held by both sides is left
            // alone, so the files of two copies do not mix. The two named folders are not walked
            // into either.
            if (!inside_mods && name != "install" && name != "mod-merged")
                merge_folder(m, from, to, false, name == "mods");
            tolvek::remove_empty_folders_up(text_of(from), 1);
            continue;
        }
        std::error_code sec;
        if (!m.pilots_from_old || !fs::is_regular_file(fs::status(to, sec)) || same_bytes(from, to)) continue;
        // Three renames trade the two files through a spare name. If the second fails, the first
        // is undone so that the target keeps its file.
        const fs::path swap = target / platform::u8path(name + ".swap");
        std::error_code rec;
        fs::rename(to, swap, rec);
        if (rec) {
            ++m.failed;
            continue;
        }
        fs::rename(from, to, rec);
        if (rec) {
            fs::rename(swap, to, rec);
            ++m.failed;
            continue;
        }
        fs::rename(swap, from, rec);
        if (rec)
            ++m.failed;
        else
            ++m.moved;
    }
}

}  // namespace

bool pilots_first(const std::string& a, const std::string& b) {
    if (a == "pilots" || b == "pilots") return a == "pilots" && b != "pilots";
    return platform::u8path(a) < platform::u8path(b);
}

int join_family_folder(const std::string& folder, std::FILE* out) {
    const fs::path D = platform::u8path(folder);
    const fs::path F = D.parent_path();
    // The parent's name must match exactly, case included. A pointer file in the target means the
    // data is kept elsewhere, so nothing is joined here.
    if (F.filename() != platform::u8path(tolvek::kFamilyFolderName) || there(D / "data-folder.txt")) return 0;
    const fs::path places[] = {
        F / "Korvash 3" / D.filename(),
        F.parent_path() / platform::u8path(tolvek::kOldPublisherFolder) / "Korvash 3" / D.filename()};
    tolvek::MovedPairs pairs;
    int total = 0;
    for (const fs::path& X : places) {
        if (!real_folder(X) || there(X / kJoinNote) || there(X / "data-folder.txt") || !holds_things(X))
            continue;
        Merge m;
        // Must be worked out before the merge, which brings the pilots in. It is decided for each
        // place: once the first has supplied pilots, the second finds them in D and its differing
        // files stay behind.
        m.pilots_from_old = holds_pilots(X) && !holds_pilots(D);
        std::error_code ec;
        fs::create_directories(D, ec);
        merge_folder(m, X, D, true, false);
        if (out)
            std::fprintf(out, "kv3: Varrow's Reach's folder: %d of its things moved from %s to %s%s\n",
                         m.moved, text_of(X).c_str(), folder.c_str(),
                         m.failed > 0 ? " (some could not be: tried again at the next start)" : "");
        pairs.emplace_back(text_of(X), folder);
        if (m.failed == 0) {
            tolvek::write_file_text(X / kJoinNote,
                                    "Varrow's Reach's pilots, mods and settings are now in " + folder +
                                        ".\nWhat is still here was in both places: the game does not "
                                        "use it.\n");
            tolvek::remove_empty_folders_up(text_of(X), 1);
        }
        total += m.moved;
    }
    if (total > 0) {
        // Differs from the old game: an entry whose kind cannot be read is
        // passed over instead of ending the start with an error.
        std::error_code ec;
        fs::directory_iterator it(F, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code sec;
            if (!fs::is_directory(it->status(sec)) || sec) continue;
            // A family member's data may be elsewhere, so its settings files are looked for in the
            // folder its pointer answers.
            const std::string in_use = read_pointer(text_of(it->path())).folder;
            for (const char* name : {"kv3.cfg", "kv3vr.cfg", "kv1.cfg"})
                tolvek::rewrite_moved_paths(text_of(platform::u8path(in_use) / platform::u8path(name)),
                                            pairs);
        }
    }
    return total;
}

}  // namespace korv3::data_folder
