/*
 * Finds another game's install folder whose source record names a wanted SHA-256 and copies its
 * files into a new install folder. The search goes through the roots in turn and gathers matches
 * in one SharedSearch, so a folder reached twice is listed once. The copy tries the matches in
 * order: it fills a marked stage, checks sizes, sums and the caller's own test, and only then
 * swaps the stage into the target. A failed candidate gives way to the next, while a stop by the
 * callback ends the call. The source record comes last and lets later searches find the new
 * folder.
 */
#include "tolvek/setup/shared_original.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/gamefolder/move_ops.h"
#include "tolvek/gamefolder/old_installs.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/staging/staging.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

// The size of one read, 1,048,576 bytes. The callback is asked after each piece, so a file of two
// and a half pieces gives three chances to stop.
constexpr std::size_t kPiece = std::size_t(1) << 20;

// A folder of its own: not a link, junction or other reparse point.
bool real_folder(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(st) && !is_link(path);
}

// Compares what the paths lead to, not their spelling, so two routes to one folder count as the
// same; a path that cannot be looked up gives false.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Follows links, so a link whose target is gone counts as absent. That is why prepare_stage and
// copy_shared_files test for a link before they ask this.
bool exists_following(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec)) && !ec;
}

std::string stage_name(const fs::path& stage) {
    return path_text_or(stage.filename(), "the stage");
}

// Makes and marks the stage; the problem, empty when it is ready.
std::string prepare_stage(const fs::path& stage) {
    const std::string name = stage_name(stage);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(stage, ec))) return name + " is a link";
    if (exists_following(stage)) {
        if (!real_folder(stage)) return name + " is in the way";
        // Only a folder with the kit's mark or an empty one may be deleted; anything else may hold
        // the user's files, and the copy gives up rather than clear it.
        if (exists_following(stage / kSharedCopyMark) || fs::is_empty(stage, ec)) {
            remove_tree(stage);
            if (exists_following(stage)) return name + " could not be cleared";
        } else {
            return name + " holds files of someone else's";
        }
    }
    ec.clear();
    // create_directories gives false for a folder that already exists, so a stage that passes was
    // made by this call.
    if (!fs::create_directories(stage, ec) || ec) return name + " could not be made";
    // The mark goes in before any copied file, so a copy cut short leaves a stage that the next
    // call may clear.
    if (!write_file_text(stage / kSharedCopyMark,
                         "# The setup kit's copy of another game's original files, in progress "
                         "(tolvek/shared_original).\n")) {
        remove_tree(stage);
        return name + " could not be marked";
    }
    return {};
}

// Copies one listed file, checking its size and SHA-256 on the way; the
// problem, empty when the copy is whole. `cancelled` tells a stop.
std::string copy_one(const OriginalFile& file, const fs::path& from_folder, const fs::path& stage,
                     std::uint64_t total, std::uint64_t& done, const CopyingProgress& progress,
                     std::vector<char>& buffer, bool& cancelled) {
    // The name is joined to the source folder and to the stage; one that leads out of them would
    // read and write elsewhere, so it is refused before a path is built.
    if (!is_safe_relative(file.name)) return file.name + " leaves the folder";
    fs::path from = from_folder, to = stage;
    for (const fs::path& part : platform::u8path(file.name)) {
        from /= part;
        to /= part;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(from, ec);
    if (ec || !fs::exists(st)) return file.name + " is missing";
    if (fs::is_symlink(st) || fs::is_directory(st) || is_link(from))
        return file.name + " is not a plain file";
    std::ifstream in(from, std::ios::binary);
    if (!in) return file.name + " could not be read";
    fs::create_directories(to.parent_path(), ec);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return file.name + " could not be written";
    Sha256 sum;
    std::uint64_t count = 0;
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::size_t n = std::size_t(in.gcount());
        // The last read can set the stream's end state and still give bytes, so the number of
        // bytes decides and not the state.
        if (n == 0) break;
        count += n;
        // Ends an overlong file at the first piece that passes its listed size, before that piece
        // is written: with 10 bytes listed and 12 read, none of them reach the stage.
        if (count > file.size) return file.name + " is larger than listed";
        sum.update(buffer.data(), n);
        if (!out.write(buffer.data(), std::streamsize(n))) return file.name + " could not be written";
        // done runs on over all the files of one candidate: with 300 bytes listed in all and 150
        // copied so far, the callback gets 0.5.
        done += n;
        if (progress && !progress(total ? double(done) / double(total) : 1.0, file.name)) {
            cancelled = true;
            return "cancelled";
        }
    }
    if (in.bad()) return file.name + " could not be read";
    // Closing flushes what is still buffered, so a full disk may show only here; the stream is
    // tested after it.
    out.close();
    if (!out) return file.name + " could not be written";
    if (count != file.size)
        return file.name + " has " + std::to_string(count) + " bytes, not " + std::to_string(file.size);
    if (sum.final_hex() != file.sha256) return file.name + " does not match its SHA-256";
    return {};
}

}  // namespace

std::string read_source_digest(const std::string& folder) {
    const fs::path record = platform::u8path(folder) / kSharedSourceMark;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(record, ec))) return {};
    return source_digest_of(read_file_text(record));
}

std::string source_digest_of(std::string_view rest) {
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 7 || line.substr(0, 7) != "sha256=") continue;
        std::string value(line.substr(7));
        for (char& c : value)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // The first "sha256=" line decides: if its value is malformed the answer is empty, even
        // when a good line follows.
        if (value.size() != 64) return {};
        for (char c : value)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        return value;
    }
    return {};
}

void shared_originals_under(const std::string& root_text, bool filter, SharedSearch& search) {
    if (root_text.empty()) return;
    const fs::path root = platform::u8path(root_text);
    if (!real_folder(root)) return;
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (real_folder(it->path())) folders.push_back(it->path());
    if (ec) search.error = ec;
    // A directory lists its entries in no fixed order; sorting keeps the order of the candidates,
    // and so which one is tried first, the same from run to run.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        if (filter) {
            const std::string mark = read_file_text(folder / kGameFolderMark);
            const std::size_t at = mark.find("game=");
            // Only the first "game=" in the text is looked at, and it must begin a line. In "#
            // other writer\ngame=kv3\n" it stands at 15, right after a newline, and the value is
            // the 3 characters from 20 on: "kv3".
            if (at == std::string::npos || (at != 0 && mark[at - 1] != '\n')) continue;
            std::string value = mark.substr(at + 5, mark.find('\n', at) - (at + 5));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
            if (value.empty() || value == search.game) continue;
        }
        const fs::path install = folder / "install";
        if (!real_folder(install)) continue;
        bool skip = false;
        for (const std::string& excluded : search.excluded)
            skip =
                skip || (!excluded.empty() && exists_following(excluded) && same_folder(install, excluded));
        for (const std::string& found : search.result) skip = skip || same_folder(install, found);
        std::string text;
        if (skip || !path_utf8(install, text)) continue;
        const std::string digest = read_source_digest(text);
        if (!digest.empty() &&
            std::find(search.wanted.begin(), search.wanted.end(), digest) != search.wanted.end())
            search.result.push_back(text);
    }
}

std::vector<std::string> find_shared_originals(const std::string& game,
                                               const std::vector<std::string>& wanted,
                                               const std::vector<std::string>& excluded,
                                               const std::vector<std::string>& extra_roots) {
    SharedSearch search{game, wanted, excluded, {}, {}};
    std::vector<std::string> marked;
    FamilyRoot family;
    if (read_family_root(family) && !family.root.empty()) marked.push_back(family.root);
    marked.push_back(default_install_folder(false));
    marked.push_back(default_install_folder(true));
    std::vector<std::string> seen;
    for (const std::string& root : marked) {
        // Equal texts are searched once; the same root spelled another way is caught by the result
        // test in shared_originals_under.
        if (std::find(seen.begin(), seen.end(), root) != seen.end()) continue;
        seen.push_back(root);
        shared_originals_under(root, true, search);
    }
    // From here on the mark is not asked for, so folders without one count too; the excluded list
    // is what keeps the caller's own folder out.
    shared_originals_under(family_folder(), false, search);
    for (const std::string& root : extra_roots) shared_originals_under(root, false, search);
    return search.result;
}

sdl::InstallResult copy_shared_files(const std::vector<SourceFiles>& sources, const std::string& game,
                                     const std::string& target_text,
                                     const std::vector<std::string>& excluded_in, const CopiedCheck& check,
                                     const CopyingProgress& progress,
                                     const std::vector<std::string>& extra_roots) {
    sdl::InstallResult result;
    if (sources.empty() || target_text.empty()) return result;
    std::vector<std::string> wanted;
    for (const SourceFiles& source : sources) wanted.push_back(source.sha256);
    std::vector<std::string> excluded = excluded_in;
    // The target may already hold a record with a wanted digest and must not become its own
    // source.
    excluded.push_back(target_text);
    const std::vector<std::string> candidates = find_shared_originals(game, wanted, excluded, extra_roots);
    // Finding no candidate is not worded as a failure: the result goes back as it was made, with
    // no detail.
    if (candidates.empty()) return result;

    const fs::path target = platform::u8path(target_text);
    std::error_code ec;
    const bool target_real = real_folder(target);
    // Differs from the old game: a target left holding an unfinished shared
    // copy is not emptied before copying; the swap replaces it only once the
    // stage holds the whole checked copy, so a lost stage never costs it.
    const bool left_over = target_real && is_plain_file(target / kSharedCopyMark);
    const fs::path stage =
        target_real ? platform::u8path(stage_folder(target_text)) : platform::u8path(target_text + ".part");
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        result.detail = "the install folder already holds files";
        return result;
    }
    if (exists_following(target)) {
        bool holds = !target_real;
        if (!holds && !left_over) {
            fs::directory_iterator it(target, ec);
            // Entries with staging names do not count as content, so the leavings of an earlier
            // stage do not block the copy.
            for (; !ec && it != fs::directory_iterator(); it.increment(ec))
                if (!is_staging_name(path_text_or(it->path().filename(), ""))) holds = true;
            // A listing that failed counts as holding files: an unreadable folder is not taken for
            // an empty one.
            holds = holds || ec;
        }
        if (holds) {
            result.detail = "the install folder already holds files";
            return result;
        }
    }

    std::vector<std::string> problems;
    std::vector<char> buffer(kPiece);
    for (const std::string& candidate : candidates) {
        const std::string digest = read_source_digest(candidate);
        const SourceFiles* source = nullptr;
        for (const SourceFiles& s : sources)
            if (s.sha256 == digest) source = &s;
        if (!source) continue;
        const std::string staged = prepare_stage(stage);
        if (!staged.empty()) {
            problems.push_back(staged);
            // Each candidate would use this same stage, so what is in the way now would stop the
            // next one too.
            break;
        }
        std::uint64_t total = 0, done = 0;
        for (const OriginalFile& file : source->files) total += file.size;
        bool cancelled = false;
        std::string problem;
        for (const OriginalFile& file : source->files) {
            problem = copy_one(file, candidate, stage, total, done, progress, buffer, cancelled);
            if (!problem.empty()) break;
        }
        std::string stage_text = path_text_or(stage, target_text + ".part");
        if (problem.empty() && !real_folder(candidate)) problem = "the other game's files went away";
        if (problem.empty() && check) {
            std::string reason;
            if (!check(stage_text, reason)) problem = reason;
        }
        if (problem.empty()) {
            std::error_code swap_error;
            if (!swap_in_stage(stage_text, target_text, kSharedCopyMark, swap_error))
                problem = "the copied files could not be put in place";
        }
        if (!problem.empty()) {
            // Cleared after a failure and after a stop alike; only a failure goes on to the next
            // candidate.
            remove_tree(stage);
            if (cancelled) {
                result.stopped = true;
                result.detail = "cancelled";
                return result;
            }
            problems.push_back(candidate + ": " + problem);
            continue;
        }
        // A target that still holds the mark is taken for an unfinished copy by the next call and
        // may be replaced, so the mark goes as soon as the swap is done.
        fs::remove(target / kSharedCopyMark, ec);
        std::string error;
        write_manifest(target_text, {}, {}, &error);
        // Differs from the old game: a source record that cannot be written
        // fails the copy, so that the folder is never taken for a shared copy
        // that later searches cannot find.
        if (!write_shared_source_mark(target_text, digest, source->name, candidate, error)) {
            result.detail = error;
            return result;
        }
        result.ok = true;
        result.message = candidate;
        result.path = target_text;
        return result;
    }
    for (std::size_t i = 0; i < problems.size(); ++i) result.detail += (i ? "; " : "") + problems[i];
    return result;
}

}  // namespace tolvek
