#include "korv3/editor_save/save_changes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/editor_save/editor_marker.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/files/windows_name.h"
#include "upgrades/editor/archive_image.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// The largest archive read back: the format's offsets are signed 32-bit.
constexpr std::size_t kLargestArchive = 0x7fffffff;

bool exists_following(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::status(p, ec);
    return !ec && fs::exists(s);
}

bool marker_in(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(folder / kEditorMarkerFile, ec)) && !ec;
}

// The folder directly under `mods` that holds `source`, compared component by
// component after both are made weakly canonical; empty when none does.
std::string source_mod_of(const fs::path& source, const fs::path& mods) {
    std::error_code ec;
    const fs::path s = fs::weakly_canonical(source, ec);
    if (ec) return std::string();
    const fs::path m = fs::weakly_canonical(mods, ec);
    if (ec) return std::string();
    auto si = s.begin();
    for (auto mi = m.begin(); mi != m.end(); ++mi, ++si) {
        // A trailing separator leaves an empty last component.
        if (mi->empty() && std::next(mi) == m.end()) break;
        if (si == s.end() || *si != *mi) return std::string();
    }
    if (si == s.end()) return std::string();
    return platform::u8text(*si);
}

// The base of the edits mod's folder name.
std::string edits_base(const std::string& name) {
    static constexpr std::string_view kDropped = "\\/:*?\"<>|";
    std::string out;
    for (const char c : name + " edits") {
        if (static_cast<unsigned char>(c) < 32 || kDropped.find(c) != std::string_view::npos) continue;
        out += c;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // Differs from the old game: a name Windows keeps for a device cannot be
    // a folder; it falls back like an empty one.
    if (out.empty() || !tolvek::check_windows_name(out, nullptr)) return "editor";
    return out;
}

std::string one_line(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 32) out += c;
    return out;
}

}  // namespace

std::string editor_make_edits_mod(std::string_view write_folder, std::string_view source_mod,
                                  std::string* reason) {
    const fs::path mods = platform::u8path(write_folder) / "mods";
    if (!source_mod.empty() && marker_in(mods / platform::u8path(source_mod))) return std::string(source_mod);

    std::string name = "editor";
    std::string for_value = "kv3 1.2";
    if (!source_mod.empty()) {
        ModInfo info;
        mod_parse(read_text_file(platform::u8text(mods / platform::u8path(source_mod) / "mod.txt")), info);
        name = info.name.empty() ? std::string(source_mod) : info.name;
        if (!info.for_game.empty()) for_value = info.for_game;
    }
    const std::string base = edits_base(name);
    for (int n = 1; n <= 999; ++n) {
        const std::string candidate = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        const fs::path folder = mods / platform::u8path(candidate);
        if (exists_following(folder)) {
            if (marker_in(folder)) return candidate;
            continue;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        const bool marker_ok =
            write_editor_file((folder / kEditorMarkerFile).string(), edits_mod_marker_text());
        const bool mod_ok = marker_ok && write_editor_file(platform::u8text(folder / "mod.txt"),
                                                           "name=" + one_line(name) +
                                                               " edits\nfor=" + one_line(for_value) + "\n");
        if (marker_ok && mod_ok) return candidate;
        break;
    }
    if (reason != nullptr) *reason = "no folder for the edits under " + platform::u8text(mods);
    return std::string();
}

SaveResult editor_save_changes(std::string_view archive_path, std::string_view entry_name,
                               const std::vector<std::uint8_t>& bytes, bool add) {
    SaveResult result;
    const auto refuse = [&](std::string reason) {
        result.ok = false;
        result.reason = std::move(reason);
        return result;
    };
    const std::string write_folder = mount_list().write_folder;
    if (write_folder.empty()) return refuse("no write folder");
    const std::string given(archive_path);
    // Differs from the old game: the archive path is joined under the save
    // folder only when it is a safe relative path (no absolute path, "..",
    // drive or device name), so a save never lands outside mods\<folder>.
    const std::string relative = tolvek::safe_relative(given);
    if (relative.empty())
        return refuse(given + " is not a path inside the game's folders, so nothing is written");
    const std::string source = find_game_file(given);
    if (source.empty()) return refuse(given + " is not found");

    const fs::path mods = platform::u8path(write_folder) / "mods";
    const std::string source_mod = source_mod_of(platform::u8path(source), mods);

    std::string save_folder;
    const std::string save_name = editor_save_name();
    if (!save_name.empty()) {
        // Differs from the old game: the save name must be one folder name,
        // so that the target cannot climb out of the mods folder.
        if (save_name.find_first_of("/\\") != std::string::npos || !tolvek::windows_name_part_ok(save_name) ||
            !made_by_editor(write_folder, save_name))
            return refuse(
                "mods\\" + save_name +
                " was not made by the editor, so it is never written: the save goes into a copy of the "
                "campaign");
        save_folder = save_name;
    } else {
        std::string why;
        save_folder = editor_make_edits_mod(write_folder, source_mod, &why);
        if (save_folder.empty()) return refuse(why);
    }
    result.folder = save_folder;

    const fs::path target = mods / platform::u8path(save_folder) / platform::u8path(relative);
    const std::string read_from = exists_following(target) ? platform::u8text(target) : source;
    std::string old_text;
    if (platform::read_regular_file(read_from, old_text, kLargestArchive) != platform::ReadWhole::ok)
        old_text.clear();
    const std::span<const std::uint8_t> old_image(reinterpret_cast<const std::uint8_t*>(old_text.data()),
                                                  old_text.size());
    const std::vector<std::uint8_t> image = archive_set_entry(old_image, entry_name, bytes, add);
    old_text = std::string();
    if (image.empty())
        return refuse(read_from + " does not hold " + std::string(entry_name) +
                      " as an archive the game reads");

    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Differs from the old game: the archive is written whole under ".saving"
    // before the old one moves to ".bak", and a failed rename puts the old one
    // back, so a failed save never leaves the mod without it.
    std::string failed;
    if (!replace_editor_file(platform::u8text(target),
                             std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                             &failed))
        return refuse(failed);
    result.path = platform::u8text(target);

    // The player reads the place in this system's separators, not the game's "\\".
    std::string place = "mods/" + save_folder + "/" + given;
    std::replace(place.begin(), place.end(), '\\', '/');
    const std::string saved = "Saved to " + platform::shown_path(place);
    if (!save_name.empty() && save_name == current_campaign()) {
        result.ok = true;
        result.message = saved + ": in your copy, played from MODS";
        return result;
    }

    std::vector<std::string> ticks = read_current_campaign_mods(write_folder);
    const auto holds = [&](const std::string& name) {
        return std::find(ticks.begin(), ticks.end(), name) != ticks.end();
    };
    if (!save_name.empty()) {
        if (!holds(save_folder)) ticks.push_back(save_folder);
    } else if (!(source_mod == save_folder && holds(save_folder))) {
        ticks.erase(std::remove(ticks.begin(), ticks.end(), save_folder), ticks.end());
        auto at = ticks.end();
        if (!source_mod.empty() && source_mod != save_folder)
            at = std::find(ticks.begin(), ticks.end(), source_mod);
        ticks.insert(at, save_folder);
    }
    if (!write_current_campaign_mods(write_folder, ticks)) {
        result.ok = false;
        result.reason = "saved, but its campaign's mods.txt could not be written to turn it on";
        return result;
    }
    result.ok = true;
    result.message =
        saved + (save_name.empty() ? ": " : ": in the mod, ") + on_for_current_campaign(write_folder);
    return result;
}

}  // namespace korv3
