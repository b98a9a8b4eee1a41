// Replacing a file whole: the order of the steps, the test faults, and the
// forms callers use. The system's own steps are in regular_file_posix.cpp and
// regular_file_windows.cpp.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/os/regular_file.h"
#include "platform/os/regular_file_steps.h"
#include "platform/os/utf8_path.h"

namespace platform {

namespace {

FileFault& fault_slot() {
    static FileFault fault;
    return fault;
}

// A file is only ever replaced by a file: something at the path (a link
// followed) that is a device, a fifo, a socket or a folder is refused, since
// the rename would put a plain file in its place (run as root, a device node
// of the system). EISDIR for a folder, EINVAL for the rest, as the opener.
bool replaceable_type(std::filesystem::file_type type) {
    namespace fs = std::filesystem;
    if (type == fs::file_type::not_found || type == fs::file_type::regular || type == fs::file_type::none)
        return true;
    errno = type == fs::file_type::directory ? EISDIR : EINVAL;
    return false;
}

// What is at the path now (a link followed): one look, for the checks that
// follow it at once.
std::filesystem::file_type type_at(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::status(path, ec).type();
}

bool replaceable(const std::filesystem::path& path) {
    return replaceable_type(type_at(path));
}

}  // namespace

std::string too_large_line(std::string_view path, std::size_t max_bytes, std::string_view kind) {
    return "kv3: " + std::string(path) + " is larger than " + std::to_string(max_bytes) +
           " bytes, the most " + std::string(kind) + " may hold; it is not read";
}

ReadWhole read_capped_file(const std::string& path, std::string& out, std::size_t max_bytes,
                           std::string_view kind) {
    const ReadWhole read = read_regular_file(path, out, max_bytes);
    if (read == ReadWhole::too_large) {
        static std::mutex told_lock;
        static std::set<std::string> told;
        const std::lock_guard<std::mutex> hold(told_lock);
        if (told.insert(path).second) {
            std::fflush(stdout);
            std::printf("%s\n", too_large_line(path, max_bytes, kind).c_str());
            std::fflush(stdout);
        }
    }
    return read;
}

void set_file_fault(FileFault fault) {
    fault_slot() = std::move(fault);
}

bool file_fault(FileOp op, const std::filesystem::path& path) {
    const FileFault& fault = fault_slot();
    return fault && fault(op, path);
}

std::FILE* open_temporary_file(const std::filesystem::path& temp) {
    if (file_fault(FileOp::make_file, temp)) {
        errno = EACCES;
        return nullptr;
    }
    return file_steps::open_temporary(temp);
}

bool FileReplacement::open(const std::filesystem::path& path, std::string_view suffix) {
    if (file_ || path.empty() || suffix.empty()) {
        errno = EINVAL;
        return false;
    }
    // A device, fifo or socket there is refused before its temporary file is
    // made beside it; a folder is left to the rename, as any file that cannot
    // be put in place.
    if (const std::filesystem::file_type type = type_at(path);
        type != std::filesystem::file_type::directory && !replaceable_type(type))
        return false;
    std::filesystem::path temp = path;
    temp += platform::u8path(suffix);
    if (file_fault(FileOp::make_file, temp)) {
        errno = EACCES;
        return false;
    }
    std::FILE* f = file_steps::open_temporary(temp);
    if (!f) return false;
    path_ = path;
    temp_ = std::move(temp);
    file_ = f;
    return true;
}

bool FileReplacement::commit(bool written) {
    if (!file_) return false;
    std::FILE* f = std::exchange(file_, nullptr);
    bool ok = written && std::ferror(f) == 0;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && file_fault(FileOp::write, temp_)) ok = false;
    if (ok && file_fault(FileOp::rename, path_)) ok = false;
    // Asked just before the rename, so that what is there then is what counts.
    if (ok) ok = replaceable(path_) && file_steps::rename_over(temp_, path_);
    if (!ok) {
        const int error = errno;
        file_steps::remove_file(temp_);
        errno = error;
    }
    path_.clear();
    temp_.clear();
    return ok;
}

void FileReplacement::abandon() {
    if (!file_) return;
    std::fclose(std::exchange(file_, nullptr));
    file_steps::remove_file(temp_);
    path_.clear();
    temp_.clear();
}

bool replace_file_with(const std::filesystem::path& path, std::string_view suffix, const FileWriter& write) {
    FileReplacement out;
    if (!out.open(path, suffix)) return false;
    const bool written = write && write(out.file());
    return out.commit(written);
}

bool rename_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
    if (temp.empty() || path.empty()) {
        errno = EINVAL;
        return false;
    }
    if (file_fault(FileOp::rename, path)) {
        errno = EACCES;
        return false;
    }
    return replaceable(path) && file_steps::rename_over(temp, path);
}

std::string replace_failure_reason(int error) {
    if (error == EINVAL) return "something that is no regular file is there";
    if (error == EISDIR) return "a folder is there";
    return std::strerror(error);
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, std::string_view suffix) {
    return replace_file_with(path, suffix, [bytes](std::FILE* f) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

}  // namespace platform
