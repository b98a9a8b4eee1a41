/*
 * Works out where earlier installs may lie, turns those places into a search and words what the
 * search returns as log lines and one note. old_installs_at_start runs the chain:
 * find_old_installs gives the places, old_install_keys makes the search from them and the
 * installed table, and report_old_installs runs it. The table and the replaceable steps are held
 * in process-wide statics, so whoever sets them has to do so before the start-up search reads
 * them. A table that is refused ends the chain before any folder is looked at.
 */
#include "sdlfe/startup/game_folder/old_installs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/manifest/files_record.h"

namespace sdlfe {

namespace fs = std::filesystem;

namespace {

// Both the title handed to the report and the folder name looked for under each family place, so
// changing it moves the search as well as the wording.
constexpr const char* kTitle = "Korvash 3";

OldInstallData& data() {
    static OldInstallData d;
    return d;
}

OldInstallSeams& seams() {
    static OldInstallSeams s;
    return s;
}

// An unset variable and one set to nothing both come back as empty text, so callers need only one
// test. The null check matters: a std::string cannot be built from a null pointer.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The name has to be relative: the path operator lets an absolute name replace the folder instead
// of joining it.
std::string joined(const std::string& folder, const std::string& name) {
    return platform::u8text(platform::u8path(folder) / platform::u8path(name));
}

// The table's absence is said once a run.
void say_missing_once() {
    static bool said = false;
    if (said) return;
    said = true;
    std::printf(
        "kv3: old installs: an earlier Korvash 3 setup is looked for only in the usual game folders, and "
        "only "
        "one that kv3 set up itself is recognised\n");
}

}  // namespace

void set_old_install_data(OldInstallData d) {
    data() = std::move(d);
}

const OldInstallData& old_install_data() {
    return data();
}

void set_old_install_seams(OldInstallSeams s) {
    seams() = std::move(s);
}

void add_place(std::vector<std::string>& places, const std::string& folder) {
    if (folder.empty()) return;
    // A trailing separator, like a "." element, names the same folder.
    const auto normal = [](const std::string& text) {
        fs::path n = platform::u8path(text).lexically_normal();
        // Normalising "/a/./b/" gives "/a/b/", whose last element is empty; taking the parent
        // turns it into "/a/b", equal to the plain spelling. A bare root such as "/" has no
        // relative part and is left alone.
        if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
        return n;
    };
    const fs::path mine = normal(folder);
    for (const std::string& place : places)
        if (normal(place) == mine) return;
    places.push_back(folder);
}

OldInstallPlaces find_old_installs() {
    OldInstallPlaces places;
    // With this variable set the function returns before the system's folders are read, so a test
    // run never searches the real ones. Without a made-up root both lists stay empty.
    if (!env("TOL_VEK_TEST").empty()) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
        // Test builds only: the root of a made-up computer for a search that deletes.
        const std::string root = env("KV3_OLD_INSTALLS_ROOT");
        if (!root.empty()) {
            for (const char* sub : {"pf64", "pf32", "userpf"})
                add_place(places.program_places, joined(root, sub));
            add_place(places.family_places, joined(joined(root, "pf64"), "Vornhold"));
            add_place(places.family_places, joined(joined(root, "userpf"), "Vornhold"));
        }
#endif
        return places;
    }
    // A variable that is not set gives empty text, which add_place drops. In a 32-bit process on
    // 64-bit Windows this one and the next name the same folder, and add_place keeps it once.
    add_place(places.program_places, env("ProgramFiles"));
    add_place(places.program_places, env("ProgramFiles(x86)"));
    // The empty test cannot be left to add_place here: joining nothing with "Programs" gives the
    // relative path "Programs", which it would accept.
    if (const std::string local = env("LOCALAPPDATA"); !local.empty())
        add_place(places.program_places, joined(local, "Programs"));
    add_place(places.family_places, tolvek::default_install_folder(true));
    add_place(places.family_places, tolvek::default_install_folder(false));
    tolvek::FamilyRoot root;
    if (tolvek::read_family_root(root)) add_place(places.family_places, root.root);
    return places;
}

bool old_install_keys(const OldInstallPlaces& places, const std::string& settings_folder,
                      tolvek::OldInstallSearch& search, std::string& reason) {
    const OldInstallData& table = data();
    if (table.product_folder.empty() || table.uninstall_keys.empty() || table.known_files.empty())
        say_missing_once();
    tolvek::OldInstallSearch fresh;
    fresh.game = "kv3";
    // Differs from the old game: without the product folder's name the program
    // folders themselves are not candidates, since a search there deletes.
    if (!table.product_folder.empty())
        for (const std::string& place : places.program_places)
            fresh.places.push_back(joined(place, table.product_folder));
    for (const std::string& place : places.family_places) fresh.places.push_back(joined(place, kTitle));
    fresh.link_folder = settings_folder;
    fresh.setup_ids = table.uninstall_keys;
    fresh.player_folders = {"music", "video"};
    std::vector<std::pair<std::string, std::string>> known;
    if (!tolvek::read_files_record(table.known_files, known, reason)) return false;
    // The pairs are moved from, which is fine because the list is not read again. Each pair holds
    // the sum first and the name second.
    for (auto& [sum, name] : known) fresh.known_files.push_back({std::move(sum), std::move(name)});
    search = std::move(fresh);
    return true;
}

OldInstallReport report_old_installs(const tolvek::OldInstallSearch& search,
                                     const std::string& program_folder, const std::string& settings_folder) {
    const OldInstallSeams& s = seams();
    // The look is taken once, and both the lines and the note are worded from this one result. As
    // the search clears what it finds, a second look could see something else.
    const std::vector<tolvek::OldInstall> installs =
        s.look ? s.look(search, program_folder) : tolvek::look_at_old_install(search, program_folder);
    OldInstallReport report;
    for (const tolvek::OldInstall& install : installs)
        report.lines.push_back("old installs: " + (s.describe
                                                       ? s.describe(install, kTitle)
                                                       : tolvek::describe_old_install(install, kTitle)));
    report.note = s.list ? s.list(settings_folder, installs, kTitle)
                         : tolvek::old_installs_list(settings_folder, installs, kTitle);
    return report;
}

OldInstallsReport old_installs_at_start(const std::string& settings_folder) {
    OldInstallsReport out;
    tolvek::OldInstallSearch search;
    // The reason is written straight into the report; on a refusal the lines and the note stay
    // empty.
    if (!old_install_keys(find_old_installs(), settings_folder, search, out.reason)) {
        out.refused = true;
        return out;
    }
    OldInstallReport report = report_old_installs(search, tolvek::base_folder(), settings_folder);
    out.lines = std::move(report.lines);
    out.note = std::move(report.note);
    return out;
}

}  // namespace sdlfe
