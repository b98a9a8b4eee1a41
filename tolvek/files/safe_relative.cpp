/*
 * Relative names are checked and rebuilt as plain text, while relative_inside resolves real paths
 * on disk before comparing them. has_room asks the query installed by set_space_query, or the file
 * system when none is set; that query and its mutex are the only state kept here.
 */
#include "tolvek/files/safe_relative.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_path.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

std::mutex& space_mutex() {
    static std::mutex m;
    return m;
}

// Built at the first call, like the mutex, so static initialisers elsewhere can use it. It is
// touched only with space_mutex held.
SpaceQuery& space_query() {
    static SpaceQuery q;
    return q;
}

bool system_space(const std::string& folder, std::uint64_t& available) {
    std::error_code ec;
    const fs::space_info info = fs::space(platform::u8path(folder), ec);
    // An unknown count arrives as the largest uintmax_t and must not be passed on as a size.
    if (ec || info.available == static_cast<std::uintmax_t>(-1)) return false;
    available = info.available;
    return true;
}

}  // namespace

std::string safe_relative(const std::string& text) {
    std::string copy = text;
    for (char& c : copy)
        if (c == '\\') c = '/';
    if (copy.empty() || copy[0] == '/') return {};
    for (char c : copy) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == ':' || b == 0x7F) return {};
    }
    std::string result;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed too: "a\.//b/" gives "a/b".
    for (std::size_t i = 0; i <= copy.size(); ++i) {
        if (i < copy.size() && copy[i] != '/') continue;
        const std::string_view part(copy.data() + start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        // Differs from the old game: parts Windows would trim or read as a
        // device ("a.", "a ", "...", "CON", "nul.txt") are refused as well, by
        // the same rule every other name check of the kit uses.
        if (!is_safe_path_part(part)) return {};
        if (!result.empty()) result += '/';
        result += part;
    }
    return result;
}

bool is_safe_relative(const std::string& text) {
    // True only for a text already in its final form: "a//b" fails because it comes back as "a/b".
    // Empty is excluded first, since a refusal is also empty and would compare equal.
    return !text.empty() && safe_relative(text) == text;
}

std::string temp_folder(std::string* error) {
    std::error_code ec;
    fs::path path = fs::temp_directory_path(ec);
    if (!ec && !path.empty() && !fs::is_directory(path, ec)) path.clear();
    if (ec || path.empty()) {
        if (error) *error = "this computer has no temp folder";
        return {};
    }
    std::string text;
    if (path_utf8(path, text)) return text;
    // POSIX file systems keep no short names to fall back on.
    if (error) *error = "the temp folder's name is outside this program's code page, and it has no short name";
    return {};
}

bool relative_inside(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(platform::u8path(folder), ec), ec);
    if (ec) return false;
    const fs::path inner = fs::weakly_canonical(fs::absolute(platform::u8path(path), ec), ec);
    if (ec) return false;
    // Compared by whole components: against "/data", "/data/a" gives "a", "/data" gives "." and
    // "/data2" gives "../data2". The result is empty when no relative form exists, as between two
    // drives.
    const fs::path rel = inner.lexically_relative(base);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

void set_space_query(SpaceQuery query) {
    std::lock_guard lock(space_mutex());
    space_query() = std::move(query);
}

bool has_room(const std::string& folder, std::uint64_t bytes, std::uint64_t* needed, std::uint64_t* available) {
    // Sizes this large are answered without asking the disk, so the sum with kRoomReserve is
    // formed only from smaller ones.
    if (bytes >= (std::uint64_t{1} << 63)) return true;
    std::uint64_t free_bytes = 0;
    bool known = false;
    {
        std::lock_guard lock(space_mutex());
        // The query runs with the lock held, so it must not call has_room or set_space_query
        // itself.
        known = space_query() ? space_query()(folder, free_bytes) : system_space(folder, free_bytes);
    }
    // Free space that cannot be learned does not block the caller.
    if (!known) return true;
    const std::uint64_t need = bytes + kRoomReserve;
    if (free_bytes >= need) return true;
    // Both outputs are written only on refusal, and the needed figure includes the reserve.
    if (needed) *needed = need;
    if (available) *available = free_bytes;
    return false;
}

}  // namespace tolvek
