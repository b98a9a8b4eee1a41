/*
 * Keeps the list of known pilots and reads and writes their files. Saving runs open, write_header,
 * write_body and close: the first makes sure a pilot file is there, the next two fill a temporary
 * file, and close puts it in place. Loading goes through pilot_register, which checks the header,
 * reads the body and only then lists the pilot. The list owns the pilots while the current pilot
 * is a borrowed pointer into it. A pilot marked as changed saves itself when destroyed, so paths
 * that give up on a pilot clear the mark first.
 */
#include "korv3/pilot/pilot_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "draxel/switches/switches.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechtables/mod_numbers.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {

namespace {

std::string g_pilots_folder = "pilots";
std::vector<std::unique_ptr<PilotFile>> g_pilots;
PilotFile* g_current = nullptr;

// With the closing zero this makes 64 bytes, the span that same_name compares.
constexpr std::size_t kNameLimit = 63;

std::string cut_name(const char* name) {
    std::string n = name ? name : "";
    if (n.size() > kNameLimit) n.resize(kNameLimit);
    return n;
}

void say_not_written(const std::string& path) {
    std::fprintf(stderr, "kv3: pilot file %s could not be written; the old file is kept\n", path.c_str());
}

int fold(unsigned char c) {
    // With the switch on, A to Z and the accented Latin-1 capitals match their small letters, 32
    // higher: 0xC4 becomes 0xE4. 0xD7 lies among them but is the multiplication sign, so it is
    // left out. With the switch off, names must match byte for byte.
    if (fixes_switch() && ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))) return c + 32;
    return c;
}

bool same_name(const std::string& a, const char* b) {
    for (std::size_t i = 0; i < 64; ++i) {
        // The first name reads as zero past its end, so "Ann" and "Anna" part at index 3. Two
        // zeros together end the loop before the second name is read beyond its own end.
        const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (fold(ca) != fold(cb)) return false;
        if (ca == 0) return true;
    }
    return true;
}

bool regular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(platform::u8path(path), ec);
}

void make_parents(const std::string& path) {
    // A failure is not reported here; it shows when the file itself cannot be opened or made.
    std::error_code ec;
    const std::filesystem::path parent = platform::u8path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

// Starts from the beginning whatever was read before, and leaves the file at byte 12, where
// read_body has to begin.
bool read_header(std::FILE* file, std::int32_t words[3]) {
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return false;
    return read_i32(file, words[0]) && read_i32(file, words[1]) && read_i32(file, words[2]);
}

bool whole(std::FILE* file) {
    // The end mark is set only by a read that goes past the end, so a file whose last value ends
    // exactly at its last byte still counts as whole.
    return file && !std::feof(file) && !std::ferror(file);
}

}  // namespace

bool pilot_name_allowed(const std::string& name) {
    if (name.empty()) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    if (!tolvek::is_safe_relative_path(name) || name == "." || name.find("..") != std::string::npos) return false;
    // Differs from the old game: a device name (CON, NUL, COM1...) or a name
    // ending in a dot or a blank made a pilot file Windows cannot hold or
    // that opened a device; such names are refused on every system, so a
    // pilots folder moves between systems whole.
    std::string kept;
    // A name that the check would accept only in altered form is refused too, so the name shown
    // and the file's name stay the same.
    return tolvek::check_windows_name(name, &kept) && kept == name;
}

namespace {
// Differs from the old game: a pilot name that is not a plain file name never becomes part of a path.
bool refuse_unsafe(const std::string& name) {
    if (pilot_name_allowed(name)) return false;
    std::fprintf(stderr, "kv3: pilot name \"%s\" refused: a pilot's name must be a plain file name\n", name.c_str());
    return true;
}
}  // namespace

// Neither moves nor reloads pilots. Those still listed work out their paths from the new folder
// and would be saved there, so close them first.
void set_pilots_folder(const std::string& folder) {
    g_pilots_folder = folder.empty() ? "pilots" : folder;
}

const std::string& pilots_folder() {
    return g_pilots_folder;
}

std::vector<std::unique_ptr<PilotFile>>& pilot_list() {
    return g_pilots;
}

// Handed out by reference so that callers can set it. It owns nothing, so it has to be cleared or
// changed before its pilot leaves the list.
PilotFile*& current_pilot() {
    return g_current;
}

// ---- The record.

PilotFile::PilotFile(const char* name) : name_(cut_name(name)) {
    // This first game is the starting entry: it stays at index 0 and is not stored in the pilot's
    // file.
    campaign_games.push_back(make_campaign_game(this, 1, 1));
    current = campaign_games.front().get();
    lab = std::make_unique<LabGame>(this);
    action = std::make_unique<ActionGame>(this);
    multiplayer = std::make_unique<MultiplayerGame>(this);
    training = std::make_unique<TrainingGame>(this);
}

PilotFile::~PilotFile() {
    // Saving reads the games, so it has to come before they are released.
    if (changed) save();
    close();
    campaign_games.clear();
    lab.reset();
    action.reset();
    multiplayer.reset();
    training.reset();
}

std::string PilotFile::path() const {
    // This is a path in the game's own form, which write_path and find_game_file turn into one on
    // disk. It is built at each call and so follows a rename or a change of folder.
    return pilots_folder() + "\\" + name_ + ".kv3";
}

// Leaves file_ set when a pilot file is ready: an existing one is accepted by its header, and a
// missing one is made with the header alone. It also answers false when the file is already open,
// so save looks at file_ instead of the answer.
bool PilotFile::open() {
    if (file_) return false;
    if (!pilot_name_allowed(name_)) return false;
    const std::string p = path();
    if (std::FILE* f = open_for_update(p)) {
        std::int32_t words[3] = {};
        if (read_header(f, words) && words[0] == header[0] && words[1] == header[1]) {
            file_ = f;
            return true;
        }
        std::fclose(f);
        // Differs from the old game: a file that is not a pilot file is left alone, never written over.
        std::fprintf(stderr, "kv3: %s is not a pilot file; it is left as it is\n", p.c_str());
        return false;
    }
    // The file exists but could not be opened for writing. Going on would put an empty pilot in
    // its place.
    if (!find_game_file(p).empty()) return false;
    const std::string w = write_path(p);
    if (w.empty()) return false;
    make_parents(w);
    std::FILE* f = platform::u8fopen(w, "w+b");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_SET) == 0;
    for (std::int32_t word : header) ok = ok && write_i32(f, word) == 4;
    // The flush brings write errors out now. A file with a cut header is removed, because the next
    // open would take it for something other than a pilot file.
    if (!ok || std::fflush(f) != 0) {
        std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(platform::u8path(w), ec);
        return false;
    }
    file_ = f;
    return true;
}

bool PilotFile::write_header() {
    // An open file_ shows that open accepted the file at this path, so no foreign file gets
    // replaced.
    if (!file_) return false;
    if (!out_.file()) {
        // Differs from the old game: the file is written under a temporary name and put in place on close, so
        // a failed write never leaves a cut pilot file behind.
        const std::string w = write_path(path());
        if (w.empty()) return false;
        if (!out_.open(platform::u8path(w), ".tmp")) {
            say_not_written(path());
            return false;
        }
        write_failed_ = false;
    }
    std::FILE* out = out_.file();
    if (std::fseek(out, 0, SEEK_SET) != 0) return false;
    std::uint32_t n = 0;
    for (std::int32_t word : header) n += write_i32(out, word);
    // Three words of 4 bytes each make 12. The mark is kept until close, which then does not
    // commit the temporary file as good.
    if (n != 12) write_failed_ = true;
    return n == 12;
}

// The order of the records is the file's format: read_body loads them in the same order, so a
// change here needs the same change there.
bool PilotFile::write_body() {
    std::FILE* f = out_.file();
    if (!f) return false;
    mod_refs_begin();
    training->save(f);
    multiplayer->save(f);
    action->save(f);
    lab->save(f);
    // The starting entry at index 0 is left out of both the count and the loop: with 4 games in
    // the list, 3 is written and the games 1 to 3 follow.
    write_i32(f, static_cast<std::int32_t>(campaign_games.size()) - 1);
    for (std::size_t i = 1; i < campaign_games.size(); ++i) campaign_games[i]->save(f);
    changed = false;
    mod_refs_end(path());
    // A stream's error mark stays set once raised, so this one test covers all the writes above.
    if (std::ferror(f)) write_failed_ = true;
    return !write_failed_;
}

bool PilotFile::close() {
    // The file being replaced is closed before the commit, since Windows does not normally let a
    // file held open this way be replaced.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!out_.file()) return true;
    const bool ok = out_.commit(!write_failed_);
    if (!ok) say_not_written(path());
    return ok;
}

bool PilotFile::save() {
    open();
    if (!file_) return false;
    const bool header_written = write_header();
    const bool body_written = header_written && write_body();
    // Runs even when a step before it failed, so that neither the open file nor the temporary one
    // is left behind.
    const bool closed = close();
    return header_written && body_written && closed;
}

bool PilotFile::read_body() {
    std::FILE* f = file_;
    mod_numbers_begin(path());
    // The chain stops at the first record that fails, since what follows in the file could no
    // longer be told apart.
    bool ok = f && training->load(f) && multiplayer->load(f) && action->load(f) && lab->load(f);
    std::int32_t n = 0;
    ok = ok && read_i32(f, n);
    if (ok) {
        const std::uint32_t count = static_cast<std::uint32_t>(n);
        // A damaged count cannot ask for a huge block of memory: above 65535 nothing is reserved
        // and the list grows only by records that are really read. A negative count turns into a
        // very large one and ends the same way, at the first incomplete record.
        if (count <= 65535) campaign_games.reserve(campaign_games.size() + count + 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            bool whole_record = false;
            std::unique_ptr<CampaignGame> g = read_campaign_game(this, f, &whole_record);
            if (!g || !whole_record) {
                ok = false;
                break;
            }
            const std::string save = g->save_path();
            // Differs from the old game: an entry whose saved game is missing stays listed (said once here)
            // instead of being dropped, so a save on another drive or restored later is not lost.
            if (!mount_exists(save)) {
                std::fprintf(stderr, "kv3: pilot %s: the campaign's saved game %s is missing; the entry is kept\n",
                             name_.c_str(), save.c_str());
            }
            campaign_games.push_back(std::move(g));
        }
    }
    // Called whether or not the reading worked, so that mod_numbers_begin always gets its matching
    // end.
    const bool mods_ok = mod_numbers_end();
    // Differs from the old game: a file that ends early is refused instead of read in part.
    if (ok && !whole(f)) ok = false;
    // The pilots are read again by later screens: a damaged file is told once a run.
    static std::set<std::string> told;
    if (!ok && told.insert(path()).second)
        std::fprintf(stderr, "kv3: pilot file %s ends early; it is not loaded\n", path().c_str());
    return ok && mods_ok;
}

bool PilotFile::rename(const char* new_name) {
    const std::string wanted = cut_name(new_name);
    if (wanted == name_) return true;
    if (refuse_unsafe(wanted)) return false;
    // With the switch on, a change of case only, such as Ann to ANN, finds this same pilot and is
    // allowed. Another pilot's name is not.
    if (PilotFile* other = pilot_find(wanted.c_str()); other && other != this) return false;
    // Taken before name_ changes, because path() follows the name. The saved games are moved with
    // both names given outright.
    const std::string old_path = path();
    for (const auto& g : campaign_games) rename_game_file(g->save_path_for(name_), g->save_path_for(wanted));
    name_ = wanted;
    rename_game_file(old_path, path());
    move_number_file(old_path, path());
    save();
    return true;
}

bool PilotFile::remove_files() {
    for (const auto& g : campaign_games) remove_game_file(g->save_path_for(name_));
    // Without this the destructor would save the pilot and bring the deleted file back.
    changed = false;
    const std::string rows = number_file_path(path());
    std::error_code ec;
    if (regular(rows)) std::filesystem::remove(platform::u8path(rows), ec);
    return remove_game_file(path());
}

void PilotFile::select_game(std::int32_t kind) {
    switch (kind) {
    case 0: current = lab.get(); break;
    // The newest entry is at the back of the list. An unknown kind leaves the current game as it
    // is.
    case 1: current = campaign_games.empty() ? nullptr : campaign_games.back().get(); break;
    case 2: current = action.get(); break;
    case 3: current = multiplayer.get(); break;
    case 4: current = training.get(); break;
    default: break;
    }
}

bool PilotFile::select_campaign_game(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= campaign_games.size()) return false;
    current = campaign_games[static_cast<std::size_t>(index)].get();
    return true;
}

// Moves the campaign on after a mission. True is answered only when next_game offers no further
// game; false covers every other outcome, including a current game that is not a campaign. The
// pilot is saved on each path that has a campaign game.
bool PilotFile::keep_campaign_game(bool won) {
    if (!current || current->kind() != 1) return false;
    auto* game = static_cast<CampaignGame*>(current);
    CampaignGame::Next next = game->next_game(won, !fixes_switch());
    if (!next.game) {
        save();
        return true;
    }
    // Getting the same game back means the player stays at this mission, and there is no new game
    // to list.
    if (next.game == game) {
        save();
        return false;
    }
    std::unique_ptr<CampaignGame> made = std::move(next.made);
    // Looks for an entry at the same place in the campaign. When operation 1, mission 3 is reached
    // a second time, the player is asked before the earlier entry is replaced.
    auto found = std::find_if(campaign_games.begin(), campaign_games.end(), [&](const auto& g) {
        return g->kind() == 1 && g->operation == made->operation && g->mission == made->mission;
    });
    if (found == campaign_games.end()) {
        campaign_games.push_back(std::move(made));
        found = campaign_games.end() - 1;
    } else {
        const std::int32_t answer = default_pilot_hooks()->message_box(1, 7, 4019);
        if (answer != 1) {
            // Any answer but 1 keeps the earlier entry and makes it current. The game just made is
            // dropped on return.
            current = found->get();
            save();
            return false;
        }
        *found = std::move(made);
    }
    CampaignGame* kept = found->get();
    if (fixes_switch()) {
        const std::string p = kept->save_path();
        const bool saved = default_pilot_hooks()->save_game(p.c_str(), 2);
        // Differs from the old game: a saved game that could not be written is told, not passed over.
        if (!saved) std::fprintf(stderr, "kv3: the campaign's saved game %s could not be written\n", p.c_str());
    }
    current = kept;
    save();
    return false;
}

Store* PilotFile::current_store() const {
    return current ? &current->store : nullptr;
}

// This cast is not checked at run time, unlike the ones in GameQueries. It and the three below
// rely on each kind number belonging to one class.
CampaignGame* PilotFile::campaign_game() const {
    return current && current->kind() == 1 ? static_cast<CampaignGame*>(current) : nullptr;
}

ActionGame* PilotFile::action_game() const {
    return current && current->kind() == 2 ? static_cast<ActionGame*>(current) : nullptr;
}

MultiplayerGame* PilotFile::multiplayer_game() const {
    return current && current->kind() == 3 ? static_cast<MultiplayerGame*>(current) : nullptr;
}

TrainingGame* PilotFile::training_game() const {
    return current && current->kind() == 4 ? static_cast<TrainingGame*>(current) : nullptr;
}

// ---- The list.

PilotFile* pilot_find(const char* name) {
    if (!name) return nullptr;
    for (const auto& p : g_pilots) {
        if (same_name(p->name(), name)) return p.get();
    }
    return nullptr;
}

PilotFile* pilot_create(const char* name) {
    if (!name || !*name) return nullptr;
    // Asking twice for one name gives the same pilot, so the list gets no duplicate.
    if (PilotFile* found = pilot_find(name)) return found;
    if (refuse_unsafe(cut_name(name))) return nullptr;
    auto p = std::make_unique<PilotFile>(name);
    p->save();
    g_pilots.push_back(std::move(p));
    // The list holds pointers to the pilots, so this address stays good when the list grows or
    // shifts.
    return g_pilots.back().get();
}

PilotFile* pilot_register(const char* name) {
    if (PilotFile* found = pilot_find(name)) return found;
    if (!name || refuse_unsafe(cut_name(name))) return nullptr;
    auto p = std::make_unique<PilotFile>(name);
    const std::string found_file = find_game_file(p->path());
    // Has to be settled before open, which makes a missing file and would hide the difference.
    const bool existed = !found_file.empty();
    if (existed) {
        // The header is first looked at read-only. Opening for update may copy the file into the
        // write folder, and a file that is no pilot's should not get that far.
        std::FILE* f = platform::u8fopen(found_file, "rb");
        std::int32_t words[3] = {};
        const bool pilot = f && read_header(f, words) && words[0] == 1 && words[1] == 47;
        if (f) std::fclose(f);
        if (!pilot) {
            p->changed = false;
            return nullptr;
        }
    }
    p->open();
    if (!p->file()) {
        p->changed = false;
        return nullptr;
    }
    bool ok = true;
    // A file that open has just made holds only the header, so there is no body to read and the
    // pilot keeps its starting state.
    if (existed) {
        std::int32_t words[3] = {};
        ok = read_header(p->file(), words) && words[0] == 1 && words[1] == 47 && p->read_body();
    }
    p->close();
    if (!ok) {
        // Otherwise destroying this half-read pilot could save it over the file that failed to
        // load.
        p->changed = false;
        return nullptr;
    }
    g_pilots.push_back(std::move(p));
    return g_pilots.back().get();
}

bool pilot_delete(const char* name) {
    PilotFile* p = pilot_find(name);
    if (!p) return false;
    if (g_current == p) g_current = nullptr;
    std::unique_ptr<PilotFile> owned;
    for (auto it = g_pilots.begin(); it != g_pilots.end();) {
        if (it->get() == p) {
            // Ownership moves out before the entry is erased, so the pilot is still alive to
            // remove its files and is destroyed on return.
            if (!owned) owned = std::move(*it);
            it = g_pilots.erase(it);
        } else {
            ++it;
        }
    }
    // Differs from the old game: the answer tells whether the pilot's file was deleted.
    return owned->remove_files();
}

void pilots_load_all() {
    const std::string games = write_path(pilots_folder() + "\\games");
    std::error_code ec;
    // Making the games folder also makes the pilots folder above it when that is missing.
    if (!games.empty()) std::filesystem::create_directories(platform::u8path(games), ec);
    for (const std::string& listed : mount_list_dir(pilots_folder() + "\\*.kv3")) {
        std::string base = listed;
        // Reduces a listed path to the pilot's name: "pilots\Ann.kv3" gives "Ann". Only the last
        // dot counts, so "A.B.kv3" gives "A.B".
        const std::size_t slash = base.find_last_of("\\/:");
        if (slash != std::string::npos) base = base.substr(slash + 1);
        const std::size_t dot = base.find_last_of('.');
        if (dot != std::string::npos) base.resize(dot);
        // A longer name would be cut to 63 bytes and then stand for a different file.
        if (base.size() >= 64) continue;
        pilot_register(base.c_str());
    }
}

// Closes every pilot but the current one, or all of them when none is current. A changed pilot
// saves itself on the way out.
void pilots_release_others() {
    std::vector<std::unique_ptr<PilotFile>> others;
    for (auto& p : g_pilots) {
        if (p.get() != g_current) others.push_back(std::move(p));
    }
    // Moving the pilots out leaves null entries, and pilot_find would follow them. They are erased
    // before clear() runs the destructors, so code reached from those saves finds a sound list.
    std::erase_if(g_pilots, [](const std::unique_ptr<PilotFile>& p) { return !p; });
    others.clear();
}

// ---- Paths.

std::FILE* open_for_update(const std::string& path) {
    const std::string w = write_path(path);
    if (w.empty()) return nullptr;
    // The copy in the write folder comes first, since it holds the latest changes. This mode keeps
    // the contents and does not make a missing file.
    if (regular(w)) return platform::u8fopen(w, "r+b");
    // A file found only elsewhere among the game's folders is copied into the write folder and
    // changed there, so its source stays as it was. Null is answered when there is no such file at
    // all.
    const std::string found = find_game_file(path);
    if (!regular(found)) return nullptr;
    make_parents(w);
    std::error_code ec;
    std::filesystem::copy_file(platform::u8path(found), platform::u8path(w),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return nullptr;
    return platform::u8fopen(w, "r+b");
}

void rename_game_file(const std::string& from, const std::string& to) {
    const std::string f = write_path(from);
    const std::string t = write_path(to);
    if (!regular(f) || t.empty()) return;
    std::error_code ec;
    // A different file already at the new name is left alone and nothing is renamed. On a file
    // system that ignores case, Ann and ANN are the same file, and equivalent() lets that rename
    // through.
    if (std::filesystem::exists(platform::u8path(t), ec) &&
        !std::filesystem::equivalent(platform::u8path(f), platform::u8path(t), ec))
        return;
    std::filesystem::rename(platform::u8path(f), platform::u8path(t), ec);
}

bool remove_game_file(const std::string& path) {
    const std::string w = write_path(path);
    std::error_code ec;
    // Only the file in the write folder is deleted; one that find_game_file would find elsewhere
    // stays. False also means there was nothing to delete.
    return regular(w) && std::filesystem::remove(platform::u8path(w), ec);
}

bool next_mission(std::int32_t& operation, std::int32_t& mission) {
    return next_campaign_mission(operation, mission);
}

}  // namespace korv3
