/*
 * Fetches a signed catalog and hands its text on only after the signature, and where a record is
 * kept the revision, has been checked. Addresses are tried in turn through two work files in one
 * folder, which are deleted after each try. The callers then read either a game's sources or its
 * live settings from the accepted text. The rest manages the work folder: it is claimed with a
 * mark file before use, and given up only when nothing but that mark is left. The live settings
 * path runs through all of it: claim, fetch, drop, write.
 */
#include "tolvek/download/setup_catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/os/link_kind.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/json/json.h"
#include "tolvek/kit/live_settings.h"
#include "tolvek/kit/settings.h"
#include "tolvek/kit/signature.h"

namespace tolvek::sdl {
namespace {

namespace fs = std::filesystem;

// A file that is already gone or cannot be deleted is no reason to fail, so the error code is
// dropped.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The highest revision kept in the record; 0 when there is none.
std::int64_t recorded_revision(const std::string& record) {
    std::string text = read_file_text(record);
    // The search includes the line break, so the value is found only at the start of a line after
    // the first; the comment line that keep_revision writes on top provides that break. The 10
    // added below is the length of this search text.
    std::size_t at = text.find("\nrevision=");
    if (at == std::string::npos) return 0;
    at += 10;
    std::int64_t value = 0;
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, value);
    // Parsing stops at the line's end, so only the error code is tested. A damaged, negative or
    // overflowing value counts as 0, and then no revision is too old.
    return result.ec == std::errc() && value > 0 ? value : 0;
}

bool keep_revision(const std::string& record, std::int64_t revision) {
    return replace_file_text(record, "# tol-setup-vek: the highest setup catalog revision verified so far\n"
                                     "revision=" +
                                         std::to_string(revision) + "\n");
}

}  // namespace

std::int64_t catalog_revision(std::string_view catalog) {
    JsonParser parser(catalog);
    JsonValue top;
    if (!json_parse_value(parser, top, 0) || top.kind != kJsonObject) return -1;
    for (const JsonMember& m : top.members()) {
        if (m.name() != "revision") continue;
        const std::string_view t = m.value.text();
        // Eighteen digits stay below the largest 64-bit signed value, about 9.2 times 10 to the
        // 18th.
        if (m.value.kind != kJsonNumber || t.empty() || t.size() > 18) return -1;
        std::int64_t value = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        // The end pointer catches numbers that are not whole: for 1.5 the parse stops at the point
        // with a value of 1, short of the end, and the answer is -1.
        if (result.ec != std::errc() || result.ptr != t.data() + t.size() || value < 0) return -1;
        return value;
    }
    // A catalog without a revision ranks lowest: it is accepted while the record is at 0, and
    // refused once any positive revision was recorded.
    return 0;
}

bool fetch_setup_catalog(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                         const std::string& dir, bool allow_file, const FractionProgress& progress,
                         std::string& catalog, std::string& error, bool* canceled,
                         const std::string& revision_record) {
    catalog.clear();
    error.clear();
    if (canceled) *canceled = false;
    const std::int32_t seconds = setup_settings().catalog_seconds;
    const fs::path catalog_file = platform::u8path(dir) / "catalog.json";
    const fs::path signature_file = platform::u8path(dir) / "catalog.json.sig";
    // These views point into the caller's keys, which must stay unchanged during the call.
    std::vector<std::string_view> key_views(keys.begin(), keys.end());

    std::string reasons;
    for (const std::string& address : addresses) {
        std::string reason;
        bool stopped = false;
        bool ok = curl_download(address, catalog_file.string(), 0, seconds, allow_file, progress, reason, stopped,
                                true);
        if (ok) {
            // The signature is asked for only once the catalog has arrived, so a failed catalog
            // download costs no second request.
            std::string sig_reason;
            ok = curl_download(address + ".sig", signature_file.string(), 0, seconds, allow_file, progress,
                               sig_reason, stopped, true);
            if (!ok) reason = "no signature (" + sig_reason + ")";
        }
        if (ok) {
            // The text is read once, and this same string is verified and later returned, so what
            // the file holds afterwards no longer matters.
            std::string text = read_file_text(catalog_file);
            // A signature file larger than a signature may be is no signature, and is not read.
            std::string signature;
            platform::read_regular_file(signature_file.string(), signature, kMaxSignatureBytes);
            if (!check_signature(text, signature, key_views).empty()) {
                // Differs from the old game: a signed catalog older than one verified before is refused, so an
                // old catalog cannot be replayed.
                bool fresh = true;
                // The record is consulted and raised only behind the signature check; otherwise an
                // unsigned catalog with a huge revision could block every genuine one. With 7
                // recorded, 6 is refused, 7 is accepted without a write, and 8 is accepted and
                // recorded.
                if (!revision_record.empty()) {
                    const std::int64_t revision = catalog_revision(text);
                    const std::int64_t seen = recorded_revision(revision_record);
                    if (revision < 0) {
                        fresh = false;
                        reason = "its revision is not a whole number";
                    } else if (revision < seen) {
                        fresh = false;
                        reason = "its revision " + std::to_string(revision) + " is older than the " +
                                 std::to_string(seen) + " seen before";
                    } else if (revision > seen) {
                        keep_revision(revision_record, revision);
                    }
                }
                if (fresh) {
                    remove_quietly(catalog_file);
                    remove_quietly(signature_file);
                    catalog = std::move(text);
                    return true;
                }
            } else {
                reason = "its signature does not check against the game's keys";
            }
        }
        // Both files go before the next address is tried, so a catalog from one address cannot
        // meet a signature left over from another.
        remove_quietly(catalog_file);
        remove_quietly(signature_file);
        if (!reasons.empty()) reasons += "; ";
        reasons += address + ": " + reason;
        // A stop by the user ends the whole search instead of moving on to the next address; the
        // reasons so far still end up in error.
        if (stopped) {
            if (canceled) *canceled = true;
            break;
        }
    }
    error = reasons.empty() ? "no catalog to ask" : reasons;
    return false;
}

bool fetch_original_sources(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                            const std::string& game_key, const std::string& dir, bool allow_file,
                            const FractionProgress& progress, std::vector<OriginalSource>& sources,
                            std::string& error, const std::string& program_version,
                            const std::string& revision_record) {
    sources.clear();
    error.clear();
    std::string catalog;
    // No cancel flag is passed, so a caller sees a stopped fetch as an ordinary failure with its
    // message.
    if (!fetch_setup_catalog(addresses, keys, dir, allow_file, progress, catalog, error, nullptr, revision_record))
        return false;
    return read_setup_catalog(catalog, game_key, allow_file, sources, error, program_version);
}

bool fetch_live_settings(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                         const std::string& game_key, const std::string& kit_folder, bool allow_file,
                         const std::function<void(const std::string&)>& log, const std::function<bool()>& go_on,
                         const std::string& revision_record) {
    const auto say = [&log](const std::string& text) {
        if (log) log("settings: " + text);
    };
    std::string error;
    // Differs from the old game: the catalog is fetched into this user's own
    // private download folder, not a fixed name in the shared temporary folder.
    const std::string folder = original_download_mark({}, game_key, error);
    if (folder.empty()) {
        say("the catalog's values were not fetched: " + error);
        return false;
    }
    std::string catalog;
    bool canceled = false;
    // The fraction is ignored; the progress callback serves only to carry go_on's answer into the
    // running download.
    const FractionProgress progress = [&go_on](double) { return !go_on || go_on(); };
    const bool fetched =
        fetch_setup_catalog(addresses, keys, folder, allow_file, progress, catalog, error, &canceled, revision_record);
    // Dropped before the result is looked at, so a failed or stopped fetch also gives the folder
    // up.
    drop_original_download_folder(folder);
    if (!fetched) {
        if (!canceled) say("the catalog's values were not fetched: " + error);
        return false;
    }
    // Asked once more because a stop may come after the last progress call, and a stopped fetch
    // must write nothing.
    if (go_on && !go_on()) return false;
    return write_live_settings(catalog, game_key, kit_folder, log);
}

// The shared temporary folder's entry at `path` is this user's own private
// folder, reached through no link.
bool own_private_folder(const std::string& path) {
#ifdef _WIN32
    // Windows' temporary folder lies in the user's own profile, closed to the
    // other users; a folder there must still be no link or junction.
    std::error_code ec;
    // symlink_status looks at the entry itself rather than its target, and the second test adds
    // junctions.
    return fs::is_directory(fs::symlink_status(path, ec)) && !platform::is_link_or_junction(path);
#else
    struct stat st {};
    // lstat does not follow a link, so a link fails the directory test. The mask covers the rights
    // of group and others: mode 0700 passes, while 0755 leaves 055 and fails.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
#endif
}

std::string claim_kit_folder(const std::string& base_text, const std::string& name_text, std::string_view mark_name,
                             std::string_view mark_text, std::string& error) {
    std::string base = base_text;
    // Noted before base is filled in, because the stricter rules below depend on whether the
    // caller named a folder.
    const bool shared = base.empty();
    if (shared) {
        base = temp_folder(&error);
        if (base.empty()) return {};
    }
    std::string name = name_text;
    // Differs from the old game: in the shared temporary folder the folder is this user's own, private, and
    // never a link someone else put there.
#ifndef _WIN32
    if (shared) name += "-" + std::to_string(::getuid());
#endif
    const fs::path folder = platform::u8path(base) / platform::u8path(name);
    const std::string folder_text = folder.string();
    const fs::path mark = folder / mark_name;
    const std::string refused = folder_text + " is not the kit's folder, so nothing was written to it";

    std::error_code ec;
    // Checked before anything is read or written inside. As the link itself is examined, even one
    // that points nowhere counts as existing and is refused.
    if (shared && fs::symlink_status(folder, ec).type() != fs::file_type::not_found && !own_private_folder(folder_text)) {
        error = refused;
        return {};
    }
    if (fs::exists(folder, ec) && !fs::exists(mark, ec)) {
        const fs::file_status status = fs::status(folder, ec);
        // Stays false unless emptiness is proved, so a folder that cannot be listed is refused
        // like one with foreign files.
        bool empty = false;
        if (!ec) {
            if (fs::is_directory(status)) {
                fs::directory_iterator it(folder, ec);
                empty = !ec && it == fs::directory_iterator();
            } else {
                const std::uintmax_t size = fs::file_size(folder, ec);
                empty = !ec && size == 0;
            }
        }
        if (!empty) {
            error = refused;
            return {};
        }
    }
    // Outside Windows the shared folder is made with mode 0700, private from its first moment. The
    // result is not looked at, since an existing folder makes the call fail too; the check that
    // follows decides.
    if (shared) {
#ifdef _WIN32
        fs::create_directory(folder, ec);
#else
        ::mkdir(folder_text.c_str(), 0700);
#endif
    } else {
        fs::create_directories(folder, ec);
    }
    // Repeated because another user may have put an entry there after the first check, and making
    // the folder would not replace it.
    if (shared && !own_private_folder(folder_text)) {
        error = refused;
        return {};
    }
    write_file_text(mark, mark_text);
    // This one test covers both steps: without a folder there can be no mark in it.
    if (!fs::exists(mark, ec)) {
        error = folder_text + " could not be made";
        return {};
    }
    return folder_text;
}

std::string original_download_mark(const std::string& base, const std::string& key, std::string& error) {
    // For key "abc", an empty base and user number 1000, the folder outside Windows is named
    // "tolvek-original-abc-1000".
    return claim_kit_folder(base, "tolvek-original-" + key, kOriginalDownloadMark, kOriginalDownloadMarkText, error);
}

void drop_original_download_folder(const std::string& folder) {
    const fs::path mark = platform::u8path(folder) / kOriginalDownloadMark;
    std::error_code ec;
    // A folder without the mark was not claimed by the kit and is left alone.
    if (!fs::exists(mark, ec) || ec) return;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::string name;
        // One other entry, or a name that cannot be turned into UTF-8, keeps the folder and its
        // mark, so a later claim still recognises it.
        if (!path_utf8(it->path().filename(), name) || name != kOriginalDownloadMark) return;
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the
    // error must be tested again here; otherwise a half-read folder would pass as empty.
    if (ec) return;
    // The mark goes first because only an empty folder can be removed; if a new file has appeared
    // meanwhile, the second removal fails and that file stays.
    remove_quietly(mark);
    remove_quietly(folder);
}

}  // namespace tolvek::sdl
