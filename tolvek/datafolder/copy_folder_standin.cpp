// STAND-IN: see copy_folder_standin.h.
#include "tolvek/datafolder/copy_folder_standin.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace tolvek {

// Lists the whole source before copying anything, so `progress` knows the total from the start. A
// failure or a cancel leaves what was already copied in place.
CopyResult copy_folder(std::string_view from, std::string_view to, const CopyProgress& progress,
                       const std::vector<LeaveOut>& leave_outs) {
    CopyResult r;
    // The target is made before the listing, so a target inside the source would be listed as part
    // of it.
    if (path_within(to, from)) {
        r.message = "cannot copy a folder into itself";
        return r;
    }
    const fs::path src(from);
    const fs::path dst(to);
    std::error_code ec;
    fs::create_directories(dst, ec);
    if (!fs::is_directory(dst, ec)) {
        r.message = "cannot make " + std::string(to);
        return r;
    }
    struct Item {
        fs::path rel;
        bool folder;
    };
    std::vector<Item> items;
    fs::recursive_directory_iterator it(src, ec);
    if (ec) {
        r.message = "cannot read " + std::string(from);
        return r;
    }
    // A failed increment ends the loop with `ec` set, as the break does, and the test after the
    // loop reports both.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        const fs::path rel = it->path().lexically_relative(src);
        const std::string rel_text = rel.generic_string();
        const bool left_out = std::any_of(leave_outs.begin(), leave_outs.end(),
                                          [&](const LeaveOut& l) { return l.path == rel_text; });
        if (left_out || fs::is_symlink(st)) {
            // Without this the contents of a left-out folder would still be listed, as leave-outs
            // are compared by exact path.
            if (fs::is_directory(st)) it.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(st)) items.push_back({rel, true});
        else if (fs::is_regular_file(st)) items.push_back({rel, false});
    }
    if (ec) {
        r.message = "cannot read " + std::string(from);
        return r;
    }
    std::uint64_t done = 0;
    // The listing gives a folder before its contents, so a file's parent is already made when its
    // turn comes.
    for (const Item& item : items) {
        const fs::path target = dst / item.rel;
        // Called before each item, folders included: three items report 0, 1 and 2, never 3.
        if (progress && !progress(done, items.size(), item.rel.generic_string())) {
            r.message = "cancelled";
            return r;
        }
        if (item.folder) {
            fs::create_directories(target, ec);
            if (ec) {
                r.message = "cannot make " + target.string();
                return r;
            }
        } else if (file_fault(FileOp::make_file, target) ||
                   !fs::copy_file(src / item.rel, target, fs::copy_options::none, ec) || ec) {
            // An existing target file also ends here, because copy_options::none does not
            // overwrite.
            r.message = "cannot copy " + item.rel.generic_string() + " (is the disk full?)";
            return r;
        }
        ++done;
    }
    r.ok = true;
    return r;
}

bool is_safe_relative(std::string_view text) {
    if (text.empty() || text.front() == '/') return false;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is tested too: "a/b" tests "a" at 1 and "b"
    // at 3, and "a/" fails on its empty last part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            // Unsigned, so that UTF-8 bytes above 0x7F do not turn negative and count as control
            // characters.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == 0x7F || c == ':' || c == '\\') return false;
            if (c != '/') continue;
        }
        const std::string_view part = text.substr(start, i - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = i + 1;
    }
    return true;
}

}  // namespace tolvek
