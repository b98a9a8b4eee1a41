/*
 * Turns a downloaded update archive into a ready folder, then brings that folder's portable.txt in
 * line with this copy's. unpack_update takes entries from one ArchiveReader in the order it gives
 * them, streams each file to disk through write_entry with a shared buffer, and at the end lifts a
 * lone top folder. Once the target has been made, every failure leaves through one lambda that
 * deletes it again. carry_portable_mark writes into the new folder, so it belongs after the
 * unpack, which refuses a target that already exists.
 */
#include "tolvek/updater/unpack_update.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/files/safe_relative.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBuffer = 65536;
constexpr const char* kPortableName = "portable.txt";

// Writes the entry's data to `path`; 1 done, 0 a write failed, -1 the reader failed.
int write_entry(ArchiveReader& reader, const fs::path& path, std::vector<char>& buffer) {
    // A file that cannot be opened or written only clears `good`; the loop still reads the entry
    // to its end. A reader failure is therefore reported as -1 even after a failed write, and the
    // caller names the archive as the cause.
    std::FILE* file = platform::u8fopen(platform::u8text(path), "wb");
    bool good = file != nullptr;
    for (;;) {
        const std::int64_t got = reader.read(buffer.data(), buffer.size());
        if (got < 0) {
            if (file != nullptr) std::fclose(file);
            return -1;
        }
        if (got == 0) break;
        if (good && std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), file) !=
                        static_cast<std::size_t>(got))
            good = false;
    }
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
    if (file != nullptr && std::fclose(file) != 0) good = false;
    return good ? 1 : 0;
}

}  // namespace

bool unpack_update(const std::string& archive, const std::string& target, std::string& error) {
    error.clear();
    std::error_code ec;
    // symlink_status does not follow links, so even a link that points nowhere is in the way. This
    // return and the next come before `fail` exists, so they leave whatever stands at the target
    // alone.
    if (fs::exists(fs::symlink_status(target, ec))) {
        error = target + " is in the way";
        return false;
    }
    ArchiveReader reader;
    if (!reader.open(archive)) {
        error = "the download could not be opened (" + reader.error() + ")";
        return false;
    }
    fs::create_directories(target, ec);
    // Always gives false, so a caller can clean up, report and leave in one statement. The removal
    // has its own error code, and its failure does not replace the reason.
    const auto fail = [&](std::string why) {
        std::error_code remove_ec;
        fs::remove_all(target, remove_ec);
        error = std::move(why);
        return false;
    };

    std::vector<char> buffer(kCopyBuffer);
    std::size_t files = 0;
    ArchiveReader::Entry entry;
    for (;;) {
        if (!reader.next(entry)) {
            // next() gives false both at the end and on a failure; only the error text tells them
            // apart.
            if (!reader.error().empty())
                return fail("the download could not be read (" + reader.error() + ")");
            break;
        }
        if (entry.is_other) continue;
        const std::string relative = safe_relative(entry.name);
        if (relative.empty()) {
            // These names stand for the archive's root, which the target already is. Any other
            // name that safe_relative answers with nothing ends the whole unpack.
            if (entry.name.empty() || entry.name == "./" || entry.name == "/") continue;
            return fail("the download holds an unsafe path: " + entry.name);
        }
        const fs::path path = platform::u8path(target) / platform::u8path(relative);
        std::error_code dir_ec;
        if (entry.is_folder) {
            fs::create_directories(path, dir_ec);
            continue;
        }
        // An archive may list a file without listing its folders first.
        fs::create_directories(path.parent_path(), dir_ec);
        const int written = write_entry(reader, path, buffer);
        if (written < 0) return fail("the download could not be read (" + reader.error() + ")");
        if (written == 0) return fail("a file could not be written: " + relative);
#if !defined(_WIN32)
        // Differs from the old game: a file keeps the archive's execute bits
        // (never set-uid, set-gid or sticky), so an updated folder's program
        // can be started.
        const auto exec = static_cast<fs::perms>(entry.mode) &
                          (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        // Mode 04755 leaves 0111 here; added to a file created as 0644 it gives 0755.
        if (exec != fs::perms::none) {
            std::error_code mode_ec;
            fs::permissions(path, exec, fs::perm_options::add, mode_ec);
        }
#endif
        ++files;
    }
    // Folders and skipped entries are not counted, so an archive of nothing else is refused.
    if (files == 0) return fail("the download holds no files");

    // A release packed inside its own version folder: lift that folder's content.
    std::vector<fs::directory_entry> top;
    for (fs::directory_iterator it(target, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        top.push_back(*it);
    if (!ec && top.size() == 1) {
        std::error_code kind_ec;
        const fs::file_status status = top.front().symlink_status(kind_ec);
        if (!kind_ec && fs::is_directory(status)) {
            // With target "new" holding only "v2/app", v2 becomes "new.lift", the emptied "new" is
            // removed, and "new.lift" becomes "new", now holding "app". The detour is needed
            // because the folder cannot take its own parent's name while inside it. Only one level
            // is lifted.
            const fs::path lift = platform::u8path(target + ".lift");
            std::error_code move_ec;
            fs::remove_all(lift, move_ec);
            move_ec.clear();
            fs::rename(top.front().path(), lift, move_ec);
            if (!move_ec) {
                fs::remove(target, move_ec);
                // A failed removal is not reported by itself; the rename that follows decides.
                move_ec.clear();
                fs::rename(lift, target, move_ec);
            }
            if (move_ec) return fail("the download's folder could not be moved (" + move_ec.message() + ")");
        }
    }
    return true;
}

bool carry_portable_mark(const std::string& folder, const std::string& new_folder, std::string& error) {
    error.clear();
    const fs::path mark = platform::u8path(folder) / kPortableName;
    const fs::path new_mark = platform::u8path(new_folder) / kPortableName;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(mark, ec);
    // A missing mark, a link or a folder under that name all count as no mark, so one that came
    // with the archive is taken out.
    if (ec || !fs::is_regular_file(status)) {
        std::error_code new_ec;
        if (fs::exists(fs::symlink_status(new_mark, new_ec))) {
            fs::remove(new_mark, new_ec);
            if (new_ec) {
                error = std::string("the update's ") + kPortableName + " could not be taken out (" +
                        new_ec.message() + ")";
                return false;
            }
        }
        return true;
    }
    std::string bytes;
    if (platform::read_regular_file(mark.string(), bytes, std::size_t{1} << 20) != platform::ReadWhole::ok) {
        error = mark.string() + " could not be read";
        return false;
    }
    std::error_code remove_ec;
    fs::remove(new_mark, remove_ec);
    if (!platform::replace_file(new_mark, bytes, ".part")) {
        error = new_mark.string() + " could not be written";
        return false;
    }
    return true;
}

}  // namespace tolvek::sdl
