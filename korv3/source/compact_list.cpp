/*
 * Reads the JSON list that describes a compact copy of the game, and checks a copy on disk against
 * it. The text comes from a folder or from the start of an archive, and goes through one parser
 * that refuses the whole list at the first bad entry. A copy is then checked file by file, first
 * by size and then by digest. Functions that can fail return false, and the list they were given
 * may by then be partly filled.
 */
#include "korv3/source/compact_list.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "draxel/qutl_json/qutl_json.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/safe_relative.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// A missing key and a value that is not a string both give an empty text, so callers need only one
// test.
std::string text_of(const qutl_json::Value& object, const char* key) {
    const qutl_json::Value* v = object.find(key);
    return v && v->kind == qutl_json::kString ? std::string(v->text()) : std::string();
}

// Upper case is refused because check_compact_copy compares digests as plain text, where "A" and
// "a" differ.
bool lower_hex64(const std::string& digest) {
    if (digest.size() != 64) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A file's bytes whole; false when it does not open.
bool read_bytes(const fs::path& path, std::string& out) {
    // Every outcome but ok becomes false, so callers cannot tell why the read failed.
    return platform::read_capped_file(platform::u8text(path), out, kCompactListFolderLimit,
                                      "a compact copy's list") == platform::ReadWhole::ok;
}

// The list as the first file entry of the archive; empty when it is not there.
std::string list_in_archive(const std::string& source, const std::string& prefix) {
    tolvek::ArchiveReader reader;
    if (!reader.open(source)) return {};
    tolvek::ArchiveReader::Entry entry;
    while (reader.next(entry)) {
        if (entry.is_folder) continue;
        // Only the first entry that is not a folder is considered. If it is another file or too
        // large, the search ends there, and a list further on is not found.
        if (entry.name != prefix + kCompactListName || entry.size > kCompactListLimit) return {};
        std::string text;
        char piece[65536];
        // The limit is tested between pieces, so the text can pass it by less than one piece of
        // 65536 bytes.
        while (text.size() < static_cast<std::size_t>(kCompactListLimit)) {
            const std::int64_t n = reader.read(piece, sizeof piece);
            if (n <= 0) break;
            text.append(piece, static_cast<std::size_t>(n));
        }
        return text;
    }
    return {};
}

}  // namespace

bool read_compact_list(const std::string& text, CompactList& list, std::string& error) {
    // Emptied first, so nothing from an earlier read is left when this one fails.
    list = CompactList{};
    qutl_json::Value root;
    std::string parse_error;
    if (!qutl_json::parse(text, root, &parse_error)) {
        error = parse_error;
        return false;
    }
    if (root.kind != qutl_json::kObject || text_of(root, "format") != "compact 1") {
        error = "not a \"compact 1\" manifest";
        return false;
    }
    list.game = text_of(root, "game");
    list.version = text_of(root, "version");
    list.name = text_of(root, "name");
    list.by = text_of(root, "by");
    if (list.game != "kv3" && list.game != "vr") {
        error = "its game is neither kv3 nor vr";
        return false;
    }
    const qutl_json::Value* files = root.find("files");
    if (!files || files->kind != qutl_json::kList || files->items().empty()) {
        error = "it lists no files";
        return false;
    }
    for (const qutl_json::Value& element : files->items()) {
        CompactFile file;
        file.path = text_of(element, "path");
        file.sha256 = text_of(element, "sha256");
        // The path must come back unchanged: one that would need rewriting is refused, not
        // corrected, because it is later joined to the copy's folder.
        if (file.path.empty() || tolvek::safe_relative(file.path) != file.path) {
            error = "a file's path is not safe: " + file.path;
            return false;
        }
        if (!lower_hex64(file.sha256)) {
            error = file.path + "'s sha256 is not 64 lower-case hex digits";
            return false;
        }
        const qutl_json::Value* size = element.find("size");
        const std::string_view digits = size && size->kind == qutl_json::kNumber ? size->text() : "";
        // Twelve digits at most, so the value stays below 10^12 and cannot overflow 64 bits. The
        // digit test below refuses a sign, a point or an exponent.
        bool whole = !digits.empty() && digits.size() <= 12;
        for (char c : digits) whole = whole && c >= '0' && c <= '9';
        if (!whole) {
            error = file.path + " has no size in bytes";
            return false;
        }
        // Built digit by digit: "507" gives 5, then 50, then 507.
        for (char c : digits) file.size = file.size * 10 + static_cast<std::uint64_t>(c - '0');
        list.files.push_back(std::move(file));
    }
    return true;
}

// The prefix is put straight before the list's name, so it must bring its own separator, as in
// "copy/". The parser's reason is dropped: false means either no list or a bad one.
bool find_compact_list(const std::string& source, bool in_folder, const std::string& prefix,
                       CompactList& list) {
    std::error_code ec;
    std::string text;
    // A source that turns out to be a folder is read as one even if the caller did not say so;
    // anything else is tried as an archive.
    if (!in_folder && !fs::is_directory(platform::u8path(source), ec)) {
        text = list_in_archive(source, prefix);
    } else if (!read_bytes(platform::u8path(source) / platform::u8path(prefix + kCompactListName), text)) {
        return false;
    }
    // An archive without a list gives an empty text, which ends here before the parser.
    if (text.empty()) return false;
    std::string error;
    return read_compact_list(text, list, error);
}

// Falls back to the game's title when the list has no name: game "vr" made by "someone" gives
// "Korvash 3: Varrow's Reach (compact, someone)".
std::string compact_title(const CompactList& list) {
    std::string title = !list.name.empty()  ? list.name
                        : list.game == "vr" ? "Korvash 3: Varrow's Reach"
                                            : "Korvash 3";
    title += " (compact";
    if (!list.by.empty()) title += ", " + list.by;
    return title + ")";
}

// Stops at the first file that fails and names it in the message, which is left alone on success.
// Files in the folder that the list does not mention are not looked at.
bool check_compact_copy(const std::string& folder, const std::string& game, CompactList& list,
                        std::string& message) {
    const fs::path root = platform::u8path(folder);
    std::string text;
    std::string error;
    if (!read_bytes(root / kCompactListName, text) || !read_compact_list(text, list, error)) {
        message =
            std::string("Its list of files (") + kCompactListName + ") could not be read: " + error + ".";
        return false;
    }
    // The parser lets through only kv3 and vr, so the message needs just two names.
    if (list.game != game) {
        message = std::string("This compact copy is ") +
                  (list.game == "vr" ? "Varrow's Reach" : "Korvash 3") + "'s, not this game's.";
        return false;
    }
    for (const CompactFile& file : list.files) {
        const fs::path place = root / platform::u8path(file.path);
        std::error_code ec;
        const std::uintmax_t size = fs::is_regular_file(place, ec) ? fs::file_size(place, ec) : 0;
        // Comes before the size is compared: a missing file has been given size 0, which would
        // otherwise match a listed size of 0.
        if (ec || !fs::is_regular_file(place, ec)) {
            message = "Its file " + file.path + " is missing.";
            return false;
        }
        // The size first: a file of the wrong size is turned down unread.
        if (size != file.size || tolvek::sha256_file(place) != file.sha256) {
            message = "Its file " + file.path + " is not as its list says (damaged or changed).";
            return false;
        }
    }
    return true;
}

}  // namespace korv3
