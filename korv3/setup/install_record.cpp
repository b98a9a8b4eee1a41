/*
 * Builds the text of the install record, writes it into a folder and recognises it again later.
 * Both builders open with "Installed by kv3 " and holds_install_record tests for just that
 * opening, so the three have to change together.
 */
#include "korv3/setup/install_record.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

std::string disc_install_record(const std::string& source, const std::string& version, std::int32_t files,
                                std::int32_t movies, bool expansion) {
    std::string text = "Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\n";
    text += "source=" + source + "\n";
    text += "version=" + version + "\n";
    text += "files=" + std::to_string(files) + "\n";
    text += "movies=" + std::to_string(movies) + "\n";
    if (expansion) text += "game=Varrow's Reach\n";
    return text;
}

std::string source_install_record(const std::string& path, std::int32_t files, bool compact,
                                  const std::string& compact_name) {
    std::string text = "Installed by kv3 from " + path + " (docs/setup-sources.md).\n";
    text += "files=" + std::to_string(files) + "\n";
    // An empty name still gives the line "compact=", so the record tells a compact copy from a
    // plain one either way.
    if (compact) text += "compact=" + compact_name + "\n";
    return text;
}

bool write_install_record(const std::string& folder, const std::string& text, std::string* error) {
    const std::string path = folder + "/" + kInstallRecordName;
    std::error_code ec;
    // The error code is not looked at: when the folder could not be made, the write below fails
    // and reports it.
    fs::create_directories(platform::u8path(folder), ec);
    const bool ok = platform::replace_file(platform::u8path(path), text, ".part");
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

bool holds_install_record(const std::string& folder) {
    const fs::path path = platform::u8path(folder) / kInstallRecordName;
    // symlink_status describes the entry itself, where status would follow a link and report the
    // file behind it.
    std::error_code ec;
    // Differs from the old game: a folder, a link or any file that is not our
    // record no longer lets an install replace the whole folder.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    std::string head;
    std::FILE* f = platform::open_regular_file(platform::u8text(path));
    if (!f) return false;
    char buffer[64];
    // The opening is 17 characters long, so 64 bytes are plenty. A shorter or empty file gives a
    // small count and fails the comparison.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    head.assign(buffer, got);
    return head.starts_with("Installed by kv3 ");
}

}  // namespace korv3
