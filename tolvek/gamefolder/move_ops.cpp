#include "tolvek/gamefolder/move_ops.h"

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/staging/faults.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tolvek {

namespace fs = std::filesystem;

namespace {

void clear_read_only(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || fs::is_symlink(st)) return;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

// `at` lies strictly inside the folder `top` (already lexically normal),
// compared by their components.
bool folder_strictly_within(const fs::path& top, const fs::path& at) {
    const fs::path rel = at.lexically_normal().lexically_relative(top);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

}  // namespace

bool is_link(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (!ec && fs::is_symlink(st)) return true;
#ifdef _WIN32
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    return false;
#endif
}

fs::path canonical_or_normal(const fs::path& path, std::error_code& ec) {
    fs::path made = fs::weakly_canonical(path, ec);
    if (!ec) return made;
    ec.clear();
    std::error_code abs_ec;
    made = fs::absolute(path, abs_ec);
    if (abs_ec) made = path;
    return made.lexically_normal().make_preferred();
}

bool folder_holds(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = canonical_or_normal(a, ec);
    const fs::path cb = canonical_or_normal(b, ec);
    auto ia = ca.begin();
    auto ib = cb.begin();
    for (;; ++ia, ++ib) {
        if (ia == ca.end()) return true;
        if (ia->empty() && std::next(ia) == ca.end()) return true;
        if (ib == cb.end() || ia->native() != ib->native()) return false;
    }
}

bool same_place(std::string_view u, const fs::path& p) {
    const fs::path up{std::string(u)};
    std::error_code ec_u;
    std::error_code ec_p;
    // Without the separators at their ends: on Windows the library's
    // equivalent() calls a folder named with one at its end and the same
    // folder without it two places.
    const fs::path bare_u = platform::u8path(without_end_separators(u));
    const fs::path bare_p = platform::u8path(without_end_separators(platform::u8text(p)));
    const fs::file_status su = fs::status(bare_u, ec_u);
    const fs::file_status sp = fs::status(bare_p, ec_p);
    if (!ec_u && !ec_p && fs::exists(su) && fs::exists(sp)) {
        std::error_code ec;
        return fs::equivalent(bare_u, bare_p, ec) && !ec;
    }
    const fs::path nu = up.lexically_normal();
    const fs::path np = p.lexically_normal();
    return nu == np || nu == (np / "").lexically_normal() || (nu / "").lexically_normal() == np;
}

bool list_files(const fs::path& folder, const fs::path& prefix, std::vector<ListedFile>& out,
                std::int32_t& links, std::error_code& ec) {
    if (std::error_code injected = injected_list_fault(folder)) {
        ec = injected;
        return false;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path rel = prefix.empty() ? it->path().filename() : prefix / it->path().filename();
        std::error_code kind_ec;
        const fs::file_status own = it->symlink_status(kind_ec);
        if (!kind_ec && is_link(it->path())) {
            ++links;
        } else if (!kind_ec && fs::is_directory(own)) {
            if (!list_files(it->path(), rel, out, links, ec)) return false;
        } else if (!kind_ec && fs::is_regular_file(own)) {
            std::error_code size_ec;
            const std::uintmax_t size = it->file_size(size_ec);
            if (size_ec) {
                ec = size_ec;
                return false;
            }
            out.push_back({rel, static_cast<std::uint64_t>(size)});
        }
    }
    return !ec;
}

void remove_listed(const fs::path& base, const std::vector<ListedFile>& files) {
    // Differs from the old game: a listed name is joined to the base only when
    // it stays inside it (no root, no "..") and passes through no link there,
    // so a listing can never reach a file behind a link or beside the base.
    std::vector<fs::path> joined(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!join_inside(base, files[i].path, joined[i])) continue;
        std::error_code ec;
        if (!is_link(joined[i]) && fs::is_regular_file(fs::status(joined[i], ec))) {
            clear_read_only(joined[i]);
            fs::remove(joined[i], ec);
        }
    }
    // Differs from the old game: the climb stops at the base by its path's
    // components, not by the length of its text.
    fs::path top = base.lexically_normal();
    if (!top.has_filename() && top.has_relative_path()) top = top.parent_path();  // a final separator
    for (const fs::path& path : joined) {
        if (path.empty()) continue;
        for (fs::path at = path.parent_path(); folder_strictly_within(top, at); at = at.parent_path()) {
            std::error_code ec;
            if (is_link(at)) break;
            const fs::file_status st = fs::symlink_status(at, ec);
            if (ec || !fs::is_directory(st)) break;
            const bool empty = fs::is_empty(at, ec);
            if (ec || !empty) break;
            if (!fs::remove(at, ec) || ec) break;
        }
    }
}

void remove_tree(const fs::path& folder, std::error_code& ec) {
    // Differs from the old game: a link given as the folder goes as a link;
    // listing it would have removed the files of the folder it leads to.
    if (is_link(folder)) {
        std::error_code rm_ec;
        fs::remove(folder, rm_ec);
        if (rm_ec) ec = rm_ec;
        return;
    }
    clear_read_only(folder);
    std::error_code list_ec;
    fs::directory_iterator it(folder, list_ec);
    if (list_ec) {
        ec = list_ec;
    } else {
        for (; it != fs::directory_iterator(); it.increment(list_ec)) {
            const fs::path entry = it->path();
            std::error_code st_ec;
            if (!is_link(entry) && fs::is_directory(fs::symlink_status(entry, st_ec)) && !st_ec) {
                remove_tree(entry, ec);
                continue;
            }
            clear_read_only(entry);
            std::error_code rm_ec;
            if (platform::file_fault(platform::FileOp::remove, entry)) {
                ec = std::make_error_code(std::errc::permission_denied);
                continue;
            }
            const bool gone = fs::remove(entry, rm_ec);
            if (rm_ec)
                ec = rm_ec;
            else if (!gone)
                ec = std::make_error_code(std::errc::io_error);
        }
        if (list_ec) ec = list_ec;
    }
    std::error_code rm_ec;
    fs::remove(folder, rm_ec);
    if (rm_ec) ec = rm_ec;
}

bool another_disk(const std::error_code& ec, const fs::path& from, const fs::path& to) {
    if (ec == std::errc::cross_device_link) return true;
#ifdef _WIN32
    if (ec.category() == std::system_category() && ec.value() == ERROR_NOT_SAME_DEVICE) return true;
    std::wstring a(32768, L'\0');
    std::wstring b(32768, L'\0');
    if (!GetVolumePathNameW(from.c_str(), a.data(), 32768) ||
        !GetVolumePathNameW(to.parent_path().c_str(), b.data(), 32768))
        return false;
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) != CSTR_EQUAL;
#else
    // Volumes are told apart by their device numbers; the nearest existing
    // folder above the target stands in for one that is not there yet.
    struct stat sa {};
    struct stat sb {};
    fs::path up = to.parent_path();
    while (!up.empty() && ::stat(up.c_str(), &sb) != 0) {
        const fs::path next = up.parent_path();
        if (next == up) return false;
        up = next;
    }
    if (up.empty() || ::stat(from.c_str(), &sa) != 0) return false;
    return sa.st_dev != sb.st_dev;
#endif
}

}  // namespace tolvek
