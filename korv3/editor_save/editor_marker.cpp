/*
 * Recognises mod folders the editor made itself and writes files so that a failed save can keep
 * the old one. made_by_editor looks only at file status and never opens the marker.
 * write_editor_file is the plain write, and replace_editor_file builds on it by writing a side
 * file first and then swapping names, so the real path is not touched until all the bytes are
 * written and closed.
 */
#include "korv3/editor_save/editor_marker.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

std::string edits_mod_marker_text() {
    return "Made by the game editor's Save Changes: it saves over its own files here (docs/editor.md).\n";
}

std::string campaign_copy_marker_text(std::string_view title, std::string_view key) {
    std::string text = "Made by the game editor's Save: a copy of the campaign \"";
    text += title;
    text += "\" (";
    text += key;
    text += "). The editor saves over its own files here (docs/editor.md).\n";
    return text;
}

bool made_by_editor(std::string_view write_folder, std::string_view folder) {
    if (write_folder.empty() || folder.empty()) return false;
    const fs::path dir = platform::u8path(write_folder) / "mods" / platform::u8path(folder);
    std::error_code ec;
    // The folder's own status is read without following a link, so a link to a marked folder
    // elsewhere is turned down before the marker is looked at.
    const fs::file_status own = fs::symlink_status(dir, ec);
    if (ec || !fs::exists(own) || fs::is_symlink(own)) return false;
    const fs::file_status marker = fs::status(dir / kEditorMarkerFile, ec);
    return !ec && fs::is_regular_file(marker);
}

bool write_editor_file(const std::string& path, std::string_view bytes) {
    if (platform::file_fault(platform::FileOp::make_file, platform::u8path(path))) return false;
    std::FILE* f = platform::u8fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = !platform::file_fault(platform::FileOp::write, platform::u8path(path));
    if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write. A false result can leave an empty or partial file behind, which the caller has to
    // remove.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool replace_editor_file(const std::string& path, std::string_view bytes, std::string* reason) {
    std::error_code ec;
    const std::string saving = path + ".saving";
    const auto refuse = [&](const std::string& what) {
        if (reason != nullptr) *reason = "could not write " + what;
        return false;
    };
    // A ".saving" left by a write cut off is removed first, so a link of that
    // name is never followed and written through.
    fs::remove(platform::u8path(saving), ec);
    if (!write_editor_file(saving, bytes)) {
        fs::remove(platform::u8path(saving), ec);
        return refuse(saving);
    }
    const std::string bak = path + ".bak";
    // Stays false when there was no old file or it could not be moved; only a true value means
    // there is something in ".bak" to put back.
    bool kept = false;
    if (fs::exists(platform::u8path(path), ec)) {
        fs::rename(platform::u8path(path), platform::u8path(bak), ec);
        kept = !ec;
    }
    if (!platform::rename_into_place(platform::u8path(saving), platform::u8path(path))) {
        fs::remove(platform::u8path(saving), ec);
        // The file just moved to ".bak" goes back in place, so a failed save
        // never leaves the folder without it.
        if (kept) fs::rename(platform::u8path(bak), platform::u8path(path), ec);
        return refuse(path);
    }
    return true;
}

}  // namespace korv3
