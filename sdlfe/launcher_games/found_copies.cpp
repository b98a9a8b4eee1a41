// Copies installed without the launcher: finding and judging them, and the
// launcher's record of each game's linked copy.

#include "sdlfe/launcher_games/found_copies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/games_folder.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_games/uninstall.h"
#include "sdlfe/launcher_installs/status.h"
#include "tolvek/files/launcher_records.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/releases.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with_nocase(const std::string& s, const std::string& tail) {
    const std::string l = lower(s);
    return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
}

bool regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string kit_game_name(std::int32_t game) {
    return kit_key(game);
}

std::string find_program_in(const std::string& picked, std::int32_t game) {
    if (picked.empty()) return {};
    const std::string name = program_file_name(game);
    const fs::path p(platform::u8path(picked));
    std::error_code ec;
    const fs::file_status s = fs::status(p, ec);
    if (fs::is_directory(s)) {
        if (lower(platform::u8text(p.extension())) == ".app") {
            const fs::path inside = p / "Contents" / "MacOS" / platform::u8path(name);
            return regular(inside) ? platform::u8text(inside) : std::string();
        }
        std::string found = program_folder_kind(picked, game);
        if (found.empty())
            found = program_folder_kind((p / upgrades::update::catalog_game(game).key).string(), game);
        return found;
    }
    if (fs::is_regular_file(s)) {
        const std::string file = platform::u8text(p.filename());
        if (lower(file) == lower(name) || ends_with_nocase(file, ".appimage")) return picked;
        return program_folder_kind(platform::u8text(p.parent_path()), game);
    }
    return {};
}

std::string program_version(const std::string& program, std::int32_t game, bool ask) {
    if (program.empty() || !regular(platform::u8path(program))) return {};
    const std::string v = read_version_line(program);
    if (!v.empty()) {
        const std::string prefix = upgrades::update::catalog_game(game).tag_prefix;
        if (v.size() > prefix.size() && v.compare(0, prefix.size(), prefix) == 0 && digit(v[prefix.size()]))
            return v;
        return {};
    }
    if (!ask) return {};
    tolvek::KitAnswer answer;
    if (!ask_status_of(program, answer, {})) return {};
    const std::string name = kit_game_name(game);
    if (name.empty() ? (answer.game == "korv3" || answer.game == "korv3-vr") : answer.game != name) return {};
    return answer.version.empty() ? std::string("unknown") : answer.version;
}

std::array<std::string, 5>& setup_uninstall_keys() {
    // The application identifiers the series' setups are built with.
    static std::array<std::string, 5> keys{
        "{6F3B1C2E-8A41-4D0B-9E57-2C1A7D4E9B01}_is1", "{6F3B1C2E-8A41-4D0B-9E57-2C1A7D4E9B02}_is1",
        "{6F3B1C2E-8A41-4D0B-9E57-2C1A7D4E9B03}_is1", "{6F3B1C2E-8A41-4D0B-9E57-2C1A7D4E9B04}_is1",
        "{6F3B1C2E-8A41-4D0B-9E57-2C1A7D4E9B05}_is1"};
    return keys;
}

bool is_running_program(const std::string& program) {
    if (program.empty()) return false;
    const std::string own = platform::os::own_program_path();
    if (own.empty()) return false;
    std::error_code ec;
    return fs::equivalent(platform::u8path(program), platform::u8path(own), ec) && !ec;
}

void add_found_copy(std::vector<FoundCopy>& list, std::int32_t game, const std::string& program,
                    const std::string& source, bool ask, const std::string& named) {
    for (const FoundCopy& c : list)
        if (c.program == program) return;
    if (tolvek::launcher_installed(program)) return;
    // Differs from the old game: this launcher is also the game's program, whose record names itself;
    // linked, the launcher would ask itself for its status and drive its own setup.
    if (is_running_program(program)) return;
    std::string version = program_version(program, game, ask);
    if (version.empty() && regular(platform::u8path(program)) && read_version_line(program).empty())
        version = named;
    const std::string prefix = upgrades::update::catalog_game(game).tag_prefix;
    if (version.empty() || (!upgrades::update::is_game_tag(game, version) &&
                            !upgrades::update::is_game_tag(game, prefix + version)))
        return;
    list.push_back({program, version, source});
}

// A setup's install folder is plain text that fits a path buffer of 2,048 bytes; an expandable
// text or a longer one is no folder the setup wrote.
const platform::RegistryTextRule kInstallLocationRule{true, 2048};

std::vector<FoundCopy> find_installed_copies(std::int32_t game, const std::string& data_folder,
                                             bool look_in_registry) {
    std::vector<FoundCopy> list;
    if (!data_folder.empty()) {
        // Differs from the old game: a CR of CR LF lines is dropped, so a record written on Windows is found.
        const tolvek::ProgramLink link = tolvek::read_program_link(data_folder);
        // Differs from the old game: an AppImage named by a record is not started to ask its version
        // (nothing found is run before the player chose it); the record's own version stands in until
        // the player's choice asks the program itself.
        if (link.game == upgrades::update::catalog_game(game).key && !link.program.empty())
            add_found_copy(list, game, link.program, "its record", false,
                           ends_with_nocase(link.program, ".appimage") ? link.version : std::string());
    }
    if (look_in_registry && game >= 0 && game <= 4 &&
        !setup_uninstall_keys()[static_cast<std::size_t>(game)].empty()) {
        const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                setup_uninstall_keys()[static_cast<std::size_t>(game)];
        // Each root, each of its views: the same install seen in several places is listed once.
        for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"}) {
            for (const std::string& where :
                 platform::registry_read_text_views(root + key, "InstallLocation", kInstallLocationRule)) {
                const std::string folder = platform::registry_path_to_local(where);
                if (folder.empty()) continue;
                add_found_copy(list, game, program_folder_kind(folder, game), "its Setup", false);
            }
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const FoundCopy& a, const FoundCopy& b) {
        return upgrades::update::version_order(upgrades::update::tag_version_text(a.version),
                                               upgrades::update::tag_version_text(b.version)) > 0;
    });
    return list;
}

namespace {

// Where the install search starts for game `g`: its data folder, where the
// game's own program leaves its link record. A shot run looks only where its
// test pointed the data folders.
std::string search_hint(Launcher& l, std::int32_t g) {
    const bool look = l.opts.shot_path.empty() || std::getenv("KV3_USUAL_FOLDER");
    if (g == 0) return l.opts.data_folder;
    if (g == 1) return look || std::getenv("KV3_VR_WRITE_DIR") ? expansion_data_folder(l) : std::string();
    if ((g == 2 || g == 3) && look) {
        const std::string usual = usual_data_folder("Korvash 3");
        if (usual.empty()) return {};
        return platform::u8text(platform::u8path(usual).parent_path() /
                                platform::u8path(g == 2 ? "Korvash 1 Remake" : "Korvash 1 Vevazur"));
    }
    return {};
}

// What the screens show of a game whose program changed: its status asked
// again, its version and the install and update state that follow from it.
void refresh_game(Launcher& l, std::int32_t g) {
    LauncherSteps& s = launcher_steps();
    const std::size_t i = static_cast<std::size_t>(g);
    s.start_status_lookup(l, g);
    const std::string& program = game_program(l, g);
    if (g == 2) {
        l.kv1_known = !program.empty();
        if (l.kv1_known) {
            l.kv1_program = program;
            std::printf("kv3: launcher: Korvash 1 at %s\n", l.kv1_program.c_str());
            s.ask_status(l, 2);
        }
        l.program_version[2] = l.kv1_known ? s.program_version(l.kv1_program) : std::string();
    } else if (g == 1) {
        l.program_version[1] = program.empty() ? std::string() : s.program_version(program);
        s.lookup_expansion(l);
        s.lookup_sound_quality(l);
    } else if (g == 0) {
        l.program_version[0] = program.empty() ? std::string() : s.program_version(program);
        s.lookup_installs(l);
    }
    UpdateState& u = l.update_state[i];
    if ((u.state == 3 || u.state == 4) && !u.release.tag.empty()) {
        const std::string v = s.installed_version(l, g);
        u.state = v.empty() || upgrades::update::compare_tags(u.release.tag, v) > 0 ? 3 : 4;
    }
}

}  // namespace

void confirm_found_link(Launcher& l, std::int32_t game) {
    if (game < 0 || game >= kGameSlots) return;
    const std::size_t i = static_cast<std::size_t>(game);
    if (!l.link_found[i] || l.linked_program[i].empty()) return;
    l.link_found[i] = false;
    const std::string key = upgrades::update::catalog_game(game).key;
    launcher_steps().start_status_lookup(l, game);
    // Asked at last, a program that answers for another game is not this game's.
    const std::string name = kit_game_name(game);
    if (l.status_ok[i] && !name.empty() && l.status[i].game != name) {
        std::printf("kv3: launcher: games: %s: the linked %s is gone or not this game's now\n", key.c_str(),
                    l.linked_program[i].c_str());
        l.linked_program[i].clear();
        l.linked_version[i].clear();
        l.status_ok[i] = false;
        // Differs from the old game: the player is told why PLAY does not start it, not only the log.
        // One short sentence, whole on the status line (which shortens a longer one in its middle).
        const std::string title = upgrades::update::catalog_game(game).name;
        l.message = "Not linked (another game's): pick " + title + "'s own.";
        l.message_good = false;
        if (l.install_kind[i] == 3) {
            l.install_kind[i] = 0;
            game_program_slot(l, game).clear();
        }
        return;
    }
    write_settings_key(l.opts.data_folder, "link_" + key, l.linked_program[i]);
    std::printf("kv3: launcher: games: %s: %s chosen, linked\n", key.c_str(), l.linked_program[i].c_str());
}

namespace {

// What the main thread reads for game `g` before its linked copies are looked for.
LinkedFind linked_ask(Launcher& l, std::int32_t g) {
    LinkedFind f;
    f.asked = true;
    f.link = read_settings_key(l.opts.data_folder, std::string("link_") + upgrades::update::catalog_game(g).key);
    f.link_running = !f.link.empty() && is_running_program(f.link);
    f.hint = search_hint(l, g);
    f.registry = l.opts.shot_path.empty();
    return f;
}

// The slow part, safe on a lookup thread: the link's version (which may ask
// its program) and, when nothing is linked, the install search.
void find_linked(std::int32_t g, LinkedFind& f) {
    // Differs from the old game: the running launcher is never its own linked copy, whatever kv3.cfg says.
    if (!f.link.empty() && !f.link_running)
        f.link_version = program_version(f.link, g, g >= 3 || ends_with_nocase(f.link, ".appimage"));
    if (!f.link_version.empty()) return;
    f.searched = true;
    for (const FoundCopy& c : find_installed_copies(g, f.hint, f.registry))
        f.copies.push_back({c.program, c.version, c.source});
}

// The launcher's own copy of game `g`, in the game's chosen folder or the games folder.
std::string read_own_copy(Launcher& l, std::int32_t g) {
    const std::size_t i = static_cast<std::size_t>(g);
    upgrades::update::InstallRecord record;
    std::string installed;
    const std::string root = l.game_folder[i].empty() ? l.games_folder : l.game_folder[i];
    l.in_games_folder[i] = read_game_record(root, g, &record, installed);
    if (l.in_games_folder[i])
        l.game_record[i] = GameRecord{record.game, record.tag, record.file, record.sha256, record.from};
    return installed;
}

// Game `g` settled from its finds on the window thread: the copy in use, its
// install kind and uninstall plan, with the lines that say so.
void settle_linked(Launcher& l, std::int32_t g, const LinkedFind& f) {
    const std::size_t i = static_cast<std::size_t>(g);
    const std::string key = upgrades::update::catalog_game(g).key;
    const std::string installed = read_own_copy(l, g);

    // The linked copy: the one kv3.cfg names while it is still this game's, else the newest found.
    l.linked_program[i].clear();
    l.linked_version[i].clear();
    if (!f.link.empty() && !f.link_running) {
        if (!f.link_version.empty()) {
            l.linked_program[i] = f.link;
            l.linked_version[i] = f.link_version;
        } else {
            std::printf("kv3: launcher: games: %s: the linked %s is gone or not this game's now\n", key.c_str(),
                        f.link.c_str());
        }
    }
    l.link_found[i] = false;
    if (l.linked_program[i].empty()) {
        const std::string skip = read_settings_key(l.opts.data_folder, "unlinked_" + key);
        for (const LinkedCopy& c : f.copies) {
            if (c.program.empty() || c.program == skip) continue;
            l.linked_program[i] = c.program;
            l.linked_version[i] = c.version;
            // Differs from the old game: a program found through a record or a setup's entry is
            // not run (nor asked for its status) before the player chose it, so its link line is
            // written when PLAY or a pick chooses it, not here.
            l.link_found[i] = true;
            std::printf("kv3: launcher: games: %s: found %s (%s), linked\n", key.c_str(), c.program.c_str(),
                        c.source.c_str());
            std::printf("kv3: launcher: games: %s: not asked for its status until it is chosen\n", key.c_str());
            break;
        }
    }
    const bool linked = !l.linked_program[i].empty();
    std::int32_t kind = linked ? 3 : 0;
    if (l.in_games_folder[i])
        kind = linked && upgrades::update::compare_tags(l.game_record[i].tag, l.linked_version[i]) < 0 ? 3 : 2;
    l.install_kind[i] = kind;
    game_program_slot(l, g) = kind == 2 ? installed : kind == 3 ? l.linked_program[i] : std::string();
    l.game_uninstaller[i] = uninstall_plan(l.linked_program[i], g);
    if (kind == 3)
        std::printf("kv3: launcher: games: %s: linked %s at %s\n", key.c_str(), l.linked_version[i].c_str(),
                    l.linked_program[i].c_str());
    else if (kind == 2)
        std::printf("kv3: launcher: games: %s: installed %s (%s) at %s\n", key.c_str(),
                    l.game_record[i].tag.c_str(), l.game_record[i].from.c_str(), installed.c_str());
    else
        std::printf("kv3: launcher: games: %s: not installed\n", key.c_str());
}

void linked_lookup_worker(LinkedLookup* lookup) {
    for (std::int32_t g = 0; g < kGameSlots; ++g) {
        LinkedFind& f = lookup->finds[static_cast<std::size_t>(g)];
        if (f.asked) find_linked(g, f);
    }
    lookup->done.store(true);
}

}  // namespace

void lookup_linked_games(Launcher& l, std::int32_t game, bool refresh) {
    const std::int32_t count = game_slots();
    const std::int32_t first = game < 0 ? 0 : game;
    const std::int32_t last = game < 0 ? count : std::min(game + 1, count);
    for (std::int32_t g = first; g < last; ++g) {
        LinkedFind f = linked_ask(l, g);
        find_linked(g, f);
        settle_linked(l, g, f);
    }
    if (!refresh) return;
    for (std::int32_t g = first; g < last; ++g) refresh_game(l, g);
    launcher_steps().build_screen(l);
}

void start_linked_lookup(Launcher& l) {
    l.linked_lookup.reset();
    auto lookup = std::make_unique<LinkedLookup>();
    bool any = false;
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        // A program the start was given for a game stays the one in use.
        if (!game_program(l, g).empty()) continue;
        // The launcher's own copy is quickly read: it is in use from the first screen on, its status
        // asked with the others', until the finds say whether a newer linked copy wins.
        const std::string installed = read_own_copy(l, g);
        if (l.in_games_folder[static_cast<std::size_t>(g)]) {
            l.install_kind[static_cast<std::size_t>(g)] = 2;
            game_program_slot(l, g) = installed;
        }
        lookup->finds[static_cast<std::size_t>(g)] = linked_ask(l, g);
        any = true;
    }
    if (!any) return;
    LinkedLookup* raw = lookup.get();
    try {
        raw->thread = std::thread(linked_lookup_worker, raw);
    } catch (const std::system_error& e) {
        std::printf("kv3: launcher: games: no thread for the linked copies (%s): looked up here\n", e.what());
        linked_lookup_worker(raw);
    }
    l.linked_lookup = std::move(lookup);
}

void take_linked_lookup(Launcher& l) {
    if (!l.linked_lookup) return;
    const std::unique_ptr<LinkedLookup> lookup = std::move(l.linked_lookup);
    if (lookup->thread.joinable()) lookup->thread.join();
    const bool background = l.status_in_background;
    // The statuses of the copies now in use are asked on their own threads; the window loop takes them in.
    l.status_in_background = true;
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        const LinkedFind& f = lookup->finds[static_cast<std::size_t>(g)];
        if (!f.asked) continue;
        const std::string before = game_program(l, g);
        settle_linked(l, g, f);
        if (game_program(l, g) != before) refresh_game(l, g);
    }
    l.status_in_background = background;
    launcher_steps().build_screen(l);
}

void link_running_copy(const std::string& data_folder, std::int32_t game, const std::string& tag) {
    if (data_folder.empty() || !upgrades::update::is_game_tag(game, tag)) return;
    tolvek::write_program_link(data_folder, upgrades::update::catalog_game(game).key, tag);
}

}  // namespace sdlfe::games
