/*
 * Makes, writes, reads and checks a folder's record, a text with one line for each file: 64 hex
 * digits, two spaces and a relative name with forward slashes. collect_record lists the folder,
 * sorts the names and takes the digests; write_manifest then writes the text at once, while
 * make_files_record returns it for a later write_files_record. In the other direction
 * read_manifest parses the text for check_files, which takes the digests of listed files again,
 * and for files_record_check, which looks for files on disk that the record does not list.
 */
#include "tolvek/manifest/files_record.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/files/windows_name.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordLimit = std::size_t{1} << 30;

// The record is written under its part name and renamed into place.
static_assert(std::string_view(kFilesRecordPartName).starts_with(kFilesRecordName));
// The assertion above makes this cut valid: what remains after the record's own name is the ending
// given to replace_file. The two names have to change together.
constexpr std::string_view kPartSuffix =
    std::string_view(kFilesRecordPartName).substr(std::string_view(kFilesRecordName).size());

// Used for messages only; reading and writing join the name through u8path. A folder that already
// ends in either kind of slash gets no second one.
std::string record_path(const std::string& folder) {
    const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return folder + (ends ? "" : "/") + kFilesRecordName;
}

// Splits at '/' alone, so collect_record and files_record_check turn backslashes into slashes
// before they call it.
std::string last_part(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Bytes count as unsigned, so UTF-8 names sort after ASCII whether or not char is signed: 'z'
// (0x7A) comes before a name that starts with 0xC3.
bool byte_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The file's digest, taken once when it succeeds; an empty answer is tried again.
std::function<std::string()> digest_of(const fs::path& path, std::shared_ptr<std::string> kept) {
    // Copies of the function share kept, so a digest that left_out asked for is not taken again by
    // the caller. A kept text that is filled beforehand means the file is not read at all.
    return [path, kept]() {
        if (kept->empty()) *kept = sha256_file(path);
        return *kept;
    };
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Fills in the stamp only. The digest is left to the caller, and still_written ignores an entry
// whose sha256 is empty.
bool stamp_written(const std::string& path, WrittenSum& sum) {
    return platform::stamp_at(path, sum.stamp);
}

// Returns the noted digest's entry while the file at path still has the stamp it was noted with,
// and null whenever the digest has to be taken again. The pointer leads into *sums, so it holds
// only as long as that entry does.
const WrittenSum* still_written(const WrittenSums* sums, const std::string& name, const std::string& path) {
    if (!sums) return nullptr;
    const auto found = sums->find(name);
    if (found == sums->end() || found->second.sha256.empty()) return nullptr;
    platform::FileStamp now;
    if (!platform::stamp_at(path, now)) return nullptr;
    const platform::FileStamp& then = found->second.stamp;
    // The status time is left out: a rename of the file or of a folder above
    // it (the stage swapped in) leaves the bytes as they were.
    if (now.device != then.device || now.inode != then.inode || now.size != then.size ||
        now.names_changed_ns != then.names_changed_ns)
        return nullptr;
    return &found->second;
}

namespace {

// The folder's record as write_manifest makes it, each file told to the
// progress function (may be empty) once its digest is taken.
bool collect_record(const std::string& folder, const std::vector<LeaveOut>& leave_out,
                    const FilesProgress& progress, std::string* error, bool* stopped,
                    const WrittenSums* written, FilesRecordText& out) {
    // error must point to a string, as it is cleared without a test; stopped and written may be
    // null.
    error->clear();
    if (stopped) *stopped = false;
    std::error_code ec;
    const fs::path root = platform::u8path(folder);
    const fs::path canonical_root = fs::weakly_canonical(root, ec);
    std::vector<std::string> names;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // increment(ec) reports a failure through ec instead of throwing. The loop then ends, and the
    // check after it turns a half-done listing into an error rather than a short record.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        // The entry's kind as the listing gave it: a plain file costs no
        // question to the system, a link is asked about.
        if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec)) continue;
        const fs::path& path = it->path();
        // The listing enters no link to a folder, so every folder between the
        // root and the entry is a real one: the entry's canonical path is the
        // root's followed by the names the listing went through, and made
        // relative to the root's it is those names. They are taken from the
        // path as listed, with no question to the system for each part.
        if (canonical_root.empty()) continue;
        fs::path relative;
        {
            std::vector<fs::path> parts;
            fs::path at = path;
            // Collects the names from the entry upwards, one for each level. For a/b/c.txt the
            // depth is 2, so three parts come out as c.txt, b, a, and the loop below joins them in
            // reverse.
            for (int depth = it.depth(); depth >= 0 && at.has_filename(); --depth) {
                parts.push_back(at.filename());
                at = at.parent_path();
            }
            if (parts.size() != static_cast<std::size_t>(it.depth()) + 1) continue;
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) relative /= *part;
        }
        if (relative.empty() || *relative.begin() == "..") continue;
        std::string name;
        if (!path_utf8(relative, name)) continue;
        std::replace(name.begin(), name.end(), '\\', '/');
        // The record cannot hold its own digest, so it and its part file are passed over. The
        // whole relative name is compared, so a file of the same name in a subfolder is still
        // recorded.
        if (name.empty() || name == kFilesRecordName || name == kFilesRecordPartName) continue;
        names.push_back(std::move(name));
    }
    if (ec) {
        *error = "Could not list " + folder + ": " + ec.message();
        return false;
    }
    // The system lists entries in no fixed order; sorting gives the same text for the same files
    // each time.
    std::sort(names.begin(), names.end(), byte_less);

    const std::int32_t total = static_cast<std::int32_t>(std::min<std::size_t>(names.size(), INT32_MAX));
    std::int32_t done = 0;
    std::string& text = out.text;
    text.clear();
    out.names.clear();
    for (const std::string& name : names) {
        const fs::path path = root / platform::u8path(name);
        auto kept = std::make_shared<std::string>();
        // A file unchanged since its digest was noted fills kept here and is not read again.
        // Otherwise kept stays empty and the first call of digest reads the file.
        if (const WrittenSum* sum = still_written(written, name, path.string())) *kept = sum->sha256;
        const auto digest = digest_of(path, kept);
        if (left_out(leave_out, last_part(name), digest)) continue;
        const std::string sum = digest();
        // An empty digest means the read failed. The whole record is given up, since a line left
        // out would make the file look unlisted to files_record_check.
        if (sum.empty()) {
            *error = "Could not read " + name;
            return false;
        }
        // The reader counts on these columns: the digest at 0 to 63, two separators at 64 and 65,
        // the name from 66.
        text += sum + "  " + name + "\n";
        out.names.push_back(name);
        if (progress && !progress(++done, total, name)) {
            // Both a cancel and a failure return false; only this flag lets the caller tell them
            // apart without reading the error text.
            if (stopped) *stopped = true;
            *error = "cancelled";
            return false;
        }
    }
    return true;
}

}  // namespace

bool make_files_record(const std::string& folder, const std::vector<LeaveOut>& leave_out, std::string* error,
                       const WrittenSums* written, FilesRecordText& out) {
    // With an empty progress function nothing can cancel the work, so no stopped flag is needed.
    return collect_record(folder, leave_out, {}, error, nullptr, written, out);
}

bool write_files_record(const std::string& folder, const FilesRecordText& record, std::string* error) {
    error->clear();
    if (!platform::replace_file(platform::u8path(folder) / kFilesRecordName, record.text, kPartSuffix)) {
        *error = "Could not write " + record_path(folder);
        return false;
    }
    return true;
}

bool write_manifest(const std::string& folder, const std::vector<LeaveOut>& leave_out,
                    const FilesProgress& progress, std::string* error, bool* stopped,
                    const WrittenSums* written) {
    FilesRecordText record;
    // Nothing is written until the whole record is made, so a cancel or an unreadable file leaves
    // an earlier record as it was.
    if (!collect_record(folder, leave_out, progress, error, stopped, written, record)) return false;
    return write_files_record(folder, record, error);
}

// All or nothing: one bad line empties out and returns false. An empty text is valid and gives no
// entries, and a line starting with '#' is refused here, unlike in read_files_record.
bool read_manifest(const std::string& text, std::vector<FileSum>& out) {
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // 67 is 64 digits, two separators and at least one character of name. The length is tested
        // first because the tests after it index into the line. '*' is the mark that sha256sum
        // puts before files read in binary mode.
        const bool ok = line.size() >= 67 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*') &&
                        std::all_of(line.begin(), line.begin() + 64, is_hex) &&
                        is_safe_relative(line.substr(66));
        if (!ok) {
            out.clear();
            return false;
        }
        FileSum sum;
        sum.sha256 = line.substr(0, 64);
        // check_files compares digests as plain text, so capital digits are lowered here: 'C' -
        // 'A' + 'a' gives 'c'.
        for (char& c : sum.sha256)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        sum.name = line.substr(66);
        out.push_back(std::move(sum));
    }
    return true;
}

bool read_files_record(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                       std::string& error) {
    out.clear();
    std::size_t at = 0;
    for (std::size_t number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // Kept apart from the name test so that the message can say which of the two failed.
        const bool shape = line.size() >= 67 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*') &&
                           std::all_of(line.begin(), line.begin() + 64, is_hex);
        if (!shape || !is_safe_relative(std::string(line.substr(66)))) {
            error =
                "line " + std::to_string(number) + ": " +
                (shape ? std::string("not a plain relative name") : std::string("not \"<sha256>  <name>\""));
            out.clear();
            return false;
        }
        std::string sum(line.substr(0, 64));
        for (char& c : sum)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        out.emplace_back(std::move(sum), std::string(line.substr(66)));
    }
    return true;
}

FilesCheck check_files(const std::string& folder, const std::vector<LeaveOut>& leave_out,
                       const FilesProgress& progress, const std::vector<LeaveOut>& not_checked) {
    FilesCheck check;
    const std::string record = record_path(folder);
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(folder) / kFilesRecordName, ec);
    // Without a record, or with a folder in its place, the answer goes back before has_record is
    // set. From the next line on, a failure is told through message instead.
    if (ec || !fs::exists(st) || fs::is_directory(st)) return check;
    check.has_record = true;
    std::string text;
    if (platform::read_regular_file((platform::u8path(folder) / kFilesRecordName).string(), text,
                                    kRecordLimit) != platform::ReadWhole::ok) {
        check.message = "Could not read " + record;
        return check;
    }
    std::vector<FileSum> sums;
    if (!read_manifest(text, sums)) {
        check.message = record + " is not a list of files and their sums";
        return check;
    }
    const std::int32_t total = static_cast<std::int32_t>(std::min<std::size_t>(sums.size(), INT32_MAX));
    std::int32_t done = 0;
    for (const FileSum& sum : sums) {
        const fs::path path = platform::u8path(folder) / platform::u8path(sum.name);
        const auto digest = digest_of(path, std::make_shared<std::string>());
        const std::string bare = last_part(sum.name);
        // A file matched by either list is not reported as missing or changed and not counted as
        // installed, but it still counts as a step of the progress below.
        if (!left_out(leave_out, bare, digest) && !left_out(not_checked, bare, digest)) {
            std::error_code file_ec;
            const fs::file_status file = fs::status(path, file_ec);
            // Asked before the digest, so an absent file is listed as missing. A file that is
            // there but cannot be read has an empty digest and ends up as changed.
            if (file_ec || !fs::exists(file) || fs::is_directory(file)) {
                check.missing.push_back(sum.name);
            } else if (digest() == sum.sha256) {
                ++check.as_installed;
            } else {
                check.changed.push_back(sum.name);
            }
        }
        if (progress && !progress(++done, total, sum.name)) {
            // The results gathered so far are returned along with the flag, so the lists may cover
            // only part of the record.
            check.cancelled = true;
            return check;
        }
    }
    return check;
}

bool is_kit_file_name(std::string_view name) {
    // "tolvek-" and ".txt" have 7 and 4 characters, so 11 is the shortest name that holds both,
    // with nothing between them.
    return name == ".DS_Store" || name == "virirod-game.txt" || name == "virirod-games.txt" ||
           name == "virirod-game-folder.txt" ||
           (name.size() >= 11 && name.starts_with("tolvek-") && name.ends_with(".txt"));
}

// Returns the names of files on disk that the record does not list, at most max_names of them. It
// compares names only and opens no file but the record, so a listed file with other contents goes
// unnoticed here; check_files covers that.
std::vector<std::string> files_record_check(const std::string& folder, const std::vector<std::string>& extra,
                                            std::size_t max_names, bool& no_record, bool& unreadable) {
    no_record = false;
    unreadable = false;
    std::vector<std::string> found;
    std::string text;
    std::vector<FileSum> sums;
    if (platform::read_regular_file((platform::u8path(folder) / kFilesRecordName).string(), text,
                                    kRecordLimit) != platform::ReadWhole::ok ||
        !read_manifest(text, sums) || sums.empty()) {
        // An unreadable, malformed or empty record counts as none. Otherwise every file in the
        // folder would be reported as unlisted.
        no_record = true;
        return found;
    }
    std::vector<std::string> listed;
    listed.reserve(sums.size());
    for (FileSum& sum : sums) listed.push_back(std::move(sum.name));
    // binary_search below needs this order, and both use the default comparison of strings;
    // changing one means changing the other.
    std::sort(listed.begin(), listed.end());

    const fs::path root = platform::u8path(folder);
    std::error_code ec;
    // Unlike in collect_record, a folder that may not be opened is not skipped: it ends the walk
    // with ec set, which becomes unreadable at the end.
    fs::recursive_directory_iterator it(root, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Matters only when max_names is 0; otherwise the check after push_back has already ended
        // the loop.
        if (found.size() >= max_names) break;
        std::string name;
        if (!path_utf8(it->path().lexically_relative(root), name)) {
            // Named in no text the record could hold: said through the flag, passed over.
            unreadable = true;
            it.disable_recursion_pending();
            continue;
        }
        std::replace(name.begin(), name.end(), '\\', '/');
        // The first part of the name, or the whole name when it has no slash. With "mods" in
        // extra, the folder is met first and is not entered, so nothing below it is looked at.
        const std::string top = name.substr(0, name.find('/'));
        if (std::find(extra.begin(), extra.end(), top) != extra.end()) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code kind_ec;
        // symlink_status looks at the link itself and not at its target. Links are passed over
        // below, just as collect_record leaves them out of the record.
        const fs::file_status own = it->symlink_status(kind_ec);
        if (kind_ec) {
            unreadable = true;
            it.disable_recursion_pending();
            continue;
        }
        if (fs::is_symlink(own) || fs::is_directory(own)) continue;
        if (last_part(name) == ".DS_Store") continue;
        // The lengths are equal only when the name has no slash. The kit's own files are excused
        // at the top alone, so portable.txt there is ignored but sub/portable.txt is reported
        // unless it is listed.
        const bool at_top = top.size() == name.size();
        if (at_top &&
            (name == kFilesRecordName || is_kit_file_name(name) || lowercase(name) == "portable.txt"))
            continue;
        if (std::binary_search(listed.begin(), listed.end(), name)) continue;
        found.push_back(std::move(name));
        if (found.size() >= max_names) break;
    }
    if (ec) unreadable = true;
    return found;
}

}  // namespace tolvek
