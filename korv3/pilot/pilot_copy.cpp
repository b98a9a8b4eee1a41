/*
 * Copies a pilot from the main folder into a campaign's folder in two stages. First the names are
 * checked and every source and destination is gathered in a plan, with nothing written, so a
 * refusal leaves no trace. Then the plan is carried out file by file while an undo record notes
 * each file and folder made. The first failure removes what is recorded, in reverse order. Names
 * are compared without regard to ASCII case, so that the result also suits file systems that
 * ignore case.
 */
#include "korv3/pilot/pilot_copy.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

PilotCopyProbe g_probe = nullptr;

// Only the ASCII letters change. Other bytes, such as those of UTF-8 characters, pass through
// whatever the locale.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Looks at the entry itself and not at what a link leads to, so a link with no target still counts
// as taking the name.
bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    // The first test follows links and the second does not, so a link to a regular file is
    // refused.
    return fs::is_regular_file(fs::status(path, ec)) && !fs::is_symlink(fs::symlink_status(path, ec));
}

// Differs from the old game: the destination is created exclusively, so a
// file that appears there between the test and the copy is never overwritten
// (nor removed by the undo, which only lists files this call created).
bool copy_new_file(const fs::path& source, const fs::path& destination, bool& created) {
    created = false;
    // The probe is asked before either file is opened, so its refusal leaves nothing to undo.
    if (g_probe != nullptr && !g_probe(destination)) return false;
    std::FILE* in = platform::open_regular_file(platform::u8text(source));
    if (in == nullptr) return false;
    std::FILE* out = platform::create_new_file(platform::u8text(destination));
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    // Set before the first byte is written, so that a copy which breaks off halfway is removed by
    // the caller.
    created = true;
    bool ok = true;
    char buffer[65536];
    for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    // A read of 0 bytes can mean the end or an error, and ferror tells them apart.
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// Without separators, colons and the dot names, the name stays a single part of a path and cannot
// lead out of the pilots folder.
bool is_pilot_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

void set_pilot_copy_probe(PilotCopyProbe probe) {
    g_probe = probe;
}

std::vector<std::string> list_plain_files(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An error while stepping ends the loop and the names read so far are returned. An entry whose
    // own status cannot be read is passed over.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (it->is_symlink(sec) || !fs::is_regular_file(it->status(sec))) continue;
        names.push_back(platform::u8text(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_pilots(const std::string& folder) {
    std::vector<std::string> pilots;
    // The length test leaves out a file called just ".kv3", which would be a pilot with an empty
    // name.
    for (const std::string& name : list_plain_files(platform::u8path(folder) / "pilots"))
        if (name.size() > 4 && lower(name.substr(name.size() - 4)) == ".kv3")
            pilots.push_back(name.substr(0, name.size() - 4));
    return pilots;
}

bool is_saved_game_of(const std::string& file_name, const std::string& pilot) {
    const std::string f = lower(file_name), p = lower(pilot);
    // The exact length keeps pilots with similar names apart: for Ann, "ann0103.kv3" has 3 + 8 =
    // 11 characters and fits, while Ann2's "Ann20103.kv3" has 12 and does not.
    if (f.size() != p.size() + 8 || f.compare(0, p.size(), p) != 0 || !f.ends_with(".kv3")) return false;
    for (std::size_t i = p.size(); i < p.size() + 4; ++i)
        if (f[i] < '0' || f[i] > '9') return false;
    return true;
}

void plan_copy_with_rows(CopyPlan& plan, const fs::path& source, const fs::path& destination) {
    plan.emplace_back(source, destination);
    const fs::path rows = platform::u8path(platform::u8text(source) + ".rows");
    if (is_plain_file(rows)) plan.emplace_back(rows, platform::u8text(destination) + ".rows");
}

bool make_folder_recorded(CopyUndo& undo, const fs::path& folder) {
    std::error_code ec;
    // A folder that was already there is not recorded, so the undo leaves it alone.
    if (fs::is_directory(fs::status(folder, ec))) return true;
    const fs::path parent = folder.parent_path();
    // Parents are made and recorded before their children, so going backwards through the record
    // meets the innermost folder first. The comparison with the folder itself ends the recursion
    // at a root.
    if (!parent.empty() && parent != folder && !make_folder_recorded(undo, parent)) return false;
    if (!fs::create_directory(folder, ec) || ec) return false;
    undo.folders.push_back(folder);
    return true;
}

PilotCopyResult copy_pilot_into_campaign(const std::string& write_folder, const std::string& pilot,
                                         const std::string& campaign_folder, const std::string& configs_folder,
                                         bool with_saved_games) {
    PilotCopyResult result;
    if (!is_pilot_name(pilot)) {
        result.message = "\"" + pilot + "\" is not a pilot's name";
        return result;
    }
    std::error_code ec;
    const fs::path campaign(platform::u8path(campaign_folder));
    if (write_folder.empty() || campaign_folder.empty() ||
        !fs::is_regular_file(fs::status(campaign / "kv3-campaign.txt", ec))) {
        result.message = slashes(campaign_folder) + " has no kv3-campaign.txt: not a campaign's folder of the game's";
        return result;
    }
    const fs::path main(platform::u8path(write_folder));
    std::string found;
    // The name as it stands on disk is used from here on, so asking for "ann" copies "Ann.kv3"
    // under its own spelling.
    for (const std::string& name : list_plain_files(main / "pilots"))
        if (lower(name) == lower(pilot + ".kv3")) found = name;
    if (found.empty()) {
        result.message = "there is no pilot " + pilot + " to copy";
        return result;
    }
    const std::string stem = found.substr(0, found.size() - 4);
    for (const std::string& name : list_plain_files(campaign / "pilots"))
        if (lower(name) == lower(found)) {
            result.message = "this campaign already has a pilot named " + stem;
            return result;
        }
    // Checked even when no saved games are to be copied: leftover saves with this name would pass
    // for the new pilot's own.
    for (const std::string& name : list_plain_files(campaign / "pilots" / "games"))
        if (is_saved_game_of(name, stem)) {
            result.message = "this campaign already has a saved game of a pilot named " + stem;
            return result;
        }

    CopyPlan plan;
    plan_copy_with_rows(plan, main / "pilots" / platform::u8path(found),
                        campaign / "pilots" / platform::u8path(found));
    if (with_saved_games)
        for (const std::string& name : list_plain_files(main / "pilots" / "games"))
            if (is_saved_game_of(name, stem))
                plan_copy_with_rows(plan, main / "pilots" / "games" / platform::u8path(name),
                                    campaign / "pilots" / "games" / platform::u8path(name));
    if (!configs_folder.empty()) {
        const fs::path configs(platform::u8path(configs_folder));
        std::vector<std::string> present;
        for (const std::string& name : list_plain_files(configs)) present.push_back(lower(name));
        // A configuration the campaign already has is skipped and does not stop the copy.
        for (const std::string& name : list_plain_files(main / "configs")) {
            if (name.size() < 5 || lower(name.substr(name.size() - 4)) != ".kv3") continue;
            if (std::find(present.begin(), present.end(), lower(name)) != present.end()) continue;
            // The list above holds only plain files. This also catches a folder or a link of that
            // name, and a rows file left without its configuration, so that a new configuration is
            // not paired with old rows.
            if (exists_no_follow(configs / platform::u8path(name)) ||
                exists_no_follow(configs / platform::u8path(name + ".rows")))
                continue;
            plan_copy_with_rows(plan, main / "configs" / platform::u8path(name),
                                configs / platform::u8path(name));
        }
    }

    CopyUndo undo;
    for (const auto& [source, destination] : plan) {
        bool created = false;
        // Each step runs only if the one before it succeeded: the folder must exist, then the name
        // must be free, then the bytes are copied.
        const bool copied = make_folder_recorded(undo, destination.parent_path()) &&
                            !exists_no_follow(destination) && copy_new_file(source, destination, created);
        // Recorded even when the copy failed, since the incomplete file has to go as well.
        if (created) undo.files.push_back(destination);
        if (copied) continue;
        // Files go before folders because fs::remove takes away only an empty folder. One that has
        // since received something else therefore stays.
        for (auto f = undo.files.rbegin(); f != undo.files.rend(); ++f) fs::remove(*f, ec);
        for (auto d = undo.folders.rbegin(); d != undo.folders.rend(); ++d) fs::remove(*d, ec);
        result.message = "could not copy " + platform::u8text(source.filename()) + " into " +
                         slashes(platform::u8text(destination.parent_path())) + "; nothing was copied";
        return result;
    }
    result.ok = true;
    for (const fs::path& f : undo.files) result.files.push_back(platform::u8text(f));
    return result;
}

}  // namespace korv3
