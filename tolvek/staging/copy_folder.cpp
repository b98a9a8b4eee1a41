/*
 * Lists the source tree into a flat list of files with their sizes, then makes the target and
 * fills it from that list. The listing writes nothing, so a bad source, an existing target or too
 * many files is refused with the disk untouched. Once the target stands, a failure or a cancel
 * goes through one clean-up that removes it. Only files are listed, so a folder that holds no
 * listed file does not appear in the copy.
 */
#include "tolvek/staging/copy_folder.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/faults.h"
#include "tolvek/staging/swap.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 1048576;

// `relative` is joined with "/" on every system; it names the file below the target as well as in
// progress calls and messages.
struct Item {
    fs::path source;
    std::string relative;
    std::uint64_t size = 0;
};

struct Walk {
    const std::vector<LeaveOut>* leave_out = nullptr;
    std::size_t max_files = kCopyMaxFiles;
    fs::path root;  // the source folder's resolved path
    std::vector<Item> items;
    std::uint64_t total = 0;
    bool too_many = false;
    bool root_unreadable = false;
    // Resolved paths of the folders open right now, from the source down to the current one; a
    // folder is taken off again when its listing ends.
    std::vector<fs::path> inside;

    void folder(const fs::path& path, const std::string& prefix, int depth) {
        std::error_code ec;
        const fs::path final_path = fs::canonical(path, ec);
        // The source is depth 0, so folders at depth 16 are still listed and those at 17 are
        // passed over without an error.
        if (ec || depth > kCopyMaxDepth) {
            if (depth == 0) root_unreadable = true;
            return;
        }
        // A link back to a folder still being listed would loop, so it ends here. Two sibling
        // links to one folder are no loop: the first is popped before the second is reached, and
        // both are copied.
        for (const fs::path& p : inside)
            if (p == final_path) return;
        inside.push_back(final_path);
        // A folder below the source that refuses its listing reads as empty;
        // the source folder itself is refused instead (not skipped as if it
        // were empty, which a permission refusal would otherwise be).
        ec = injected_list_fault(path);
        fs::directory_iterator it;
        if (!ec) it = fs::directory_iterator(path, ec);
        if (ec && depth == 0) root_unreadable = true;
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Set by a deeper folder, this stops the loops of all the folders above it as well.
            if (too_many) break;
            if (items.size() > max_files) {
                too_many = true;
                break;
            }
            entry(it->path(), prefix, depth);
        }
        inside.pop_back();
    }

    // Differs from the old game: a link that leads out of the source folder is
    // not followed, so a copy takes no files from outside the tree it was
    // asked to copy.
    bool leads_outside(const fs::path& path) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
        // Both sides are resolved, so the comparison is by names alone: with root /a/src, a target
        // /a/other gives "../other" and is outside, while /a/src/x gives "x" and is inside. An
        // empty result means no relative path exists, as between two Windows drives. A link that
        // cannot be resolved counts as outside.
        const fs::path target = fs::canonical(path, ec);
        if (ec) return true;
        if (target == root) return false;
        const fs::path rel = target.lexically_relative(root);
        return rel.empty() || *rel.begin() == "..";
    }

    void entry(const fs::path& path, const std::string& prefix, int depth) {
        std::string name;
        std::string whole;
        if (!path_utf8(path.filename(), name) || !path_utf8(path, whole)) return;
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        if (leads_outside(path)) return;
        std::error_code ec;
        // Follows links, so a link to a file inside the tree is copied as that file's content, not
        // as a link.
        const fs::file_status st = fs::status(path, ec);
        if (ec) return;
        if (fs::is_directory(st)) {
            folder(path, relative, depth + 1);
            return;
        }
        if (!fs::is_regular_file(st)) return;
        if (safe_relative(relative).empty()) return;
        // The digest is passed as a function because hashing reads the whole file; it runs only if
        // an entry of the same name carries a digest.
        if (left_out(*leave_out, name, [&] { return sha256_file(path); })) return;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) return;
        items.push_back({path, relative, size});
        total += size;
    }
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

CopyResult copy_folder(const std::string& from, const std::string& to,
                       const std::function<bool(std::size_t, std::size_t, const std::string&)>& progress,
                       const std::vector<LeaveOut>& leave_out) {
    CopyResult result;
    std::error_code ec;
    if (!fs::is_directory(fs::status(platform::u8path(from), ec))) {
        result.message = from + " is not a folder";
        return result;
    }
    const fs::file_status to_status = fs::status(platform::u8path(to), ec);
    if (fs::exists(to_status)) {
        result.message = to + " already exists";
        return result;
    }
    // A missing target may also report an error, so the codes that mean no such path are let
    // through.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
        ec != std::errc::filename_too_long) {
        // A target whose state cannot be read is neither taken as absent nor
        // copied over.
        result.message = "cannot read " + to + ": " + ec.message();
        return result;
    }
    if (relative_inside(from, to) || relative_inside(to, from)) {
        result.message = "cannot copy a folder into itself";
        return result;
    }

    Walk walk;
    walk.leave_out = &leave_out;
    walk.max_files = copy_file_limit(kCopyMaxFiles);
    // Must be set before the walk starts, since each link is judged against it.
    walk.root = fs::canonical(platform::u8path(from), ec);
    walk.folder(platform::u8path(from), "", 0);
    if (walk.too_many) {
        result.message = from + " has too many files";
        return result;
    }
    if (walk.root_unreadable) {
        // Differs from the old game: a source folder that cannot be listed is
        // said to be so, not copied as an empty folder.
        result.message = "cannot read " + from;
        return result;
    }

    const fs::path to_path = platform::u8path(to);
    // Made absolute first so that a bare name such as "copy" has a parent too. The parent is made
    // before the room check, which is asked about that folder, and it stays if the copy is then
    // refused.
    fs::path parent = fs::absolute(to_path, ec).parent_path();
    fs::create_directories(parent, ec);
    std::string parent_text;
    if (!path_utf8(parent, parent_text)) parent_text = to;
    if (!has_room(parent_text, walk.total, &result.needed, &result.available)) {
        result.no_space = true;
        result.message = "not enough free space";
        return result;
    }
    // The room check fills both figures even when there is enough; they are kept only for a
    // no_space result.
    result.needed = 0;
    result.available = 0;

    ec.clear();
    if (!fs::create_directories(to_path, ec) || ec) {
        // A folder that appeared meanwhile is someone else's: left alone.
        if (ec) remove_tree(to_path);
        result.message = "cannot make " + to;
        return result;
    }

    // Leaves the counts of files and bytes as they stood, so a failed result still tells how far
    // the copy came.
    auto fail = [&](std::string message) {
        result.message = std::move(message);
        remove_tree(to_path);
        return result;
    };

    std::vector<std::uint8_t> buffer(kPiece, 0);
    const std::size_t total = static_cast<std::size_t>(walk.total);
    for (const Item& item : walk.items) {
        const std::size_t done = static_cast<std::size_t>(result.bytes_copied);
        if (progress && !progress(done, total, item.relative)) {
            result.cancelled = true;
            return fail("cancelled");
        }
        const fs::path dest = to_path / platform::u8path(item.relative);
        fs::create_directories(dest.parent_path(), ec);
        std::unique_ptr<std::FILE, FileCloser> in(platform::open_regular_file(platform::u8text(item.source)));
        if (!in) return fail("cannot read " + platform::u8text(item.source));
        const int fault = injected_write_fault(dest);
        std::unique_ptr<std::FILE, FileCloser> out(
            fault == 1 ? nullptr : platform::u8fopen(platform::u8text(dest), "wb"));
        if (!out) return fail("cannot write " + platform::u8text(dest));
        std::uint64_t count = 0;
        bool written = true;
        for (;;) {
            // Zero means either the end of the file or a read error; ferror below tells them
            // apart.
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
            if (got == 0) break;
            const std::size_t put = fault == 2 ? 0 : std::fwrite(buffer.data(), 1, got, out.get());
            if (put != got) {
                written = false;
                break;
            }
            count += got;
            // True when this piece reached or passed a multiple of 8 MiB: after eight full pieces
            // the remainder is 0, below 1048576, so progress is called; after nine it is 1048576,
            // not below, so it is not.
            if (progress && count % kCopyProgressStep < got &&
                !progress(done + static_cast<std::size_t>(count), total, item.relative)) {
                result.cancelled = true;
                return fail("cancelled");
            }
        }
        const bool read_ok = std::ferror(in.get()) == 0;
        in.reset();
        // Closed by hand, not by the deleter, because buffered bytes may be written only now and a
        // full disk can first show in this result.
        const bool closed = std::fclose(out.release()) == 0;
        if (!read_ok || !written || !closed)
            return fail("cannot copy " + item.relative + " (is the disk full?)");
        // Counts the bytes really read and written, so a file that changed size since the listing
        // makes the sum differ from `total`.
        result.bytes_copied += count;
        ++result.files_copied;
    }
    if (progress) progress(static_cast<std::size_t>(result.bytes_copied), total, "");
    result.ok = true;
    return result;
}

}  // namespace tolvek
