#include "sdlfe/startup/settings_folder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/os/regular_file.h"
#include "tolvek/files/join_path.h"

namespace fs = std::filesystem;

namespace sdlfe {
namespace {

constexpr std::string_view kSystemNamesNoFolder =
    "the system names no folder for the game's settings and saves";
// A pointer or marker file holds one short line; anything longer is not ours.
constexpr std::size_t kMaxLineBytes = 4096;

std::optional<std::string> real_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_get(const FolderServices& sys, const char* name) {
    return sys.env ? sys.env(name) : real_env(name);
}

std::string default_program_folder() {
#if defined(__linux__)
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
#else
    // The front end names the folder on the other systems.
    return {};
#endif
}

std::string program_folder_of(const FolderServices& sys) {
    return sys.program_folder ? sys.program_folder() : default_program_folder();
}

PortableState portable_state_for(const std::string& program_folder);

PortableState portable_of(const FolderServices& sys) {
    if (sys.portable) return sys.portable();
    // The process-wide record is made from the program's folder as the front
    // end names it, the first time it is needed.
    return portable_state_for(program_folder_of(sys));
}

bool utf8_in_use(const FolderServices& sys) {
    if (sys.utf8_code_page_in_use) return sys.utf8_code_page_in_use();
    // Narrow strings are UTF-8 on the systems this file builds for; the variable
    // lets the refusal of the old Windows code pages be tried anywhere.
    return !env_get(sys, "KV3_OLD_WINDOWS").has_value();
}

void say(std::FILE* f, std::string_view text) {
    if (!f) return;
    std::fprintf(f, "kv3: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(f);
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool is_real_dir(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::status(p, ec).type() == fs::file_type::regular;
}

// The first line of a small text file, trailing blanks and carriage returns
// removed; nullopt when the file cannot be read.
std::optional<std::string> read_first_line(const fs::path& p) {
    std::FILE* in = platform::open_regular_file(p.string());  // a fifo would block for good
    if (!in) return std::nullopt;
    std::string line(kMaxLineBytes, '\0');
    line.resize(std::fread(line.data(), 1, line.size(), in));
    std::fclose(in);
    std::size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

// Whether a file can be made in the folder (the permission bits alone do not
// tell, e.g. for the superuser or on read-only mounts).
bool can_write_in(const fs::path& dir) {
    fs::path probe = dir / ".kv3-write-probe";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fclose(f) == 0;
    std::error_code ec;
    fs::remove(probe, ec);
    return ok;
}

bool make_and_write(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return is_real_dir(dir) && can_write_in(dir);
}

void strip_trailing_separators(std::string& s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
}

std::string appdata_folder(const FolderServices& sys) {
    auto v = env_get(sys, "APPDATA");
    if (v && !v->empty()) return *v;
    // No known folder for roaming application data outside Windows.
    return {};
}

// Names a user folder when the system named none: APPDATA/Vornhold/title, else
// the program folder's user-data, whichever can be made and written.
std::string user_folder(std::string_view title, std::string_view program_folder, std::string& sentence,
                        const FolderServices& sys) {
    std::vector<std::string> refused;
    std::string appdata = appdata_folder(sys);
    if (!appdata.empty()) {
        std::string f = tolvek::join_path(tolvek::join_path(appdata, kFamilyFolder), title);
        if (make_and_write(f)) {
            sentence = "the system named no folder for the game's settings and saves; using " + f;
            return f;
        }
        refused.push_back(f);
    }
    if (!program_folder.empty()) {
        std::string f = tolvek::join_path(program_folder, "user-data");
        if (make_and_write(f)) {
            sentence = "the system named no folder for the game's settings and saves; using " + f;
            return f;
        }
        refused.push_back(f);
    }
    sentence = std::string(kSystemNamesNoFolder) + ", and no other could be named";
    if (!refused.empty()) {
        sentence += " (cannot make or write ";
        for (std::size_t i = 0; i < refused.size(); ++i) sentence += (i ? ", " : "") + refused[i];
        sentence += ")";
    }
    return {};
}

std::string make_pref_path(const FolderServices& sys, std::string_view org, std::string_view app) {
    if (sys.pref_path) return sys.pref_path(org, app);
    EnvFn env = sys.env ? sys.env : EnvFn(real_env);
    std::string f = pref_folder_for_system(env, org, app);
    if (f.empty()) return {};
    std::error_code ec;
    fs::create_directories(fs::path(f), ec);
    if (!is_real_dir(fs::path(f))) return {};
    return f;
}

bool copy_one(const fs::path& from, const fs::path& to, bool folder, std::string& error) {
    // Copied under a temporary name and renamed, so that a copy cut short is
    // never taken for the player's data at the next start.
    fs::path tmp = to;
    tmp += ".copying";
    std::error_code ec;
    fs::remove_all(tmp, ec);
    ec.clear();
    if (folder)
        fs::copy(from, tmp, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
    else
        fs::copy_file(from, tmp, ec);
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(tmp, ignored);
        if (!error.empty()) error += "; ";
        error += from.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// ---- Preference folders ----

std::string pref_folder_xdg(const std::optional<std::string>& xdg_data_home,
                            const std::optional<std::string>& home, std::string_view org,
                            std::string_view app) {
    std::string base;
    if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
        base = *xdg_data_home;
    } else if (home && !home->empty()) {
        base = *home;
        if (base.back() != '/') base += '/';
        base += ".local/share";
    } else {
        return {};
    }
    if (base.back() != '/') base += '/';
    return base + std::string(org) + "/" + std::string(app) + "/";
}

std::string pref_folder_windows(const std::optional<std::string>& appdata_env, std::string_view known_folder,
                                std::string_view org, std::string_view app) {
    std::string base = appdata_env && !appdata_env->empty() ? *appdata_env : std::string(known_folder);
    if (base.empty()) return {};
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    return base + std::string(org) + "\\" + std::string(app) + "\\";
}

std::string pref_folder_macos(const std::optional<std::string>& home, std::string_view org,
                              std::string_view app) {
    if (!home || home->empty()) return {};
    std::string base = *home;
    if (base.back() != '/') base += '/';
    return base + "Library/Application Support/" + std::string(org) + "/" + std::string(app) + "/";
}

std::string pref_folder_for_system(const EnvFn& env, std::string_view org, std::string_view app) {
#if defined(_WIN32)
    // The known folder is asked by the Windows front end through pref_path.
    return pref_folder_windows(env("APPDATA"), {}, org, app);
#elif defined(__APPLE__)
    return pref_folder_macos(env("HOME"), org, app);
#else
    return pref_folder_xdg(env("XDG_DATA_HOME"), env("HOME"), org, app);
#endif
}

// ---- Portable mode ----

PortableState find_portable(std::string_view program_folder) {
    PortableState st;
    if (program_folder.empty()) return st;
    st.user_data = tolvek::join_path(program_folder, "user-data");
    st.asked = path_exists(fs::path(tolvek::join_path(program_folder, "portable.txt")));
    if (!st.asked) return st;
    fs::path ud(st.user_data);
    if (!path_exists(ud)) {
        std::error_code ec;
        fs::create_directory(ud, ec);
    }
    st.in_use = is_real_dir(ud) && can_write_in(ud);
    return st;
}

namespace {
struct PortableHolder {
    std::mutex lock;
    std::optional<PortableState> state;
};
PortableHolder& portable_holder() {
    static PortableHolder holder;
    return holder;
}
}  // namespace

namespace {
PortableState portable_state_for(const std::string& program_folder) {
    PortableHolder& h = portable_holder();
    std::lock_guard<std::mutex> g(h.lock);
    if (!h.state) h.state = find_portable(program_folder);
    return *h.state;
}
}  // namespace

PortableState portable_state() {
    return portable_state_for(default_program_folder());
}

void set_portable_state(const PortableState& state) {
    PortableHolder& h = portable_holder();
    std::lock_guard<std::mutex> g(h.lock);
    h.state = state;
}

CopyInResult copy_in_portable(std::string_view source, std::string_view portable,
                              const std::vector<std::string>& folders,
                              const std::vector<std::string>& files) {
    CopyInResult r;
    if (source.empty() || portable.empty()) return r;
    fs::path src(source);
    fs::path dst(portable);
    fs::path record = dst / "portable-copied.txt";
    if (path_exists(record) || !is_real_dir(src)) return r;
    auto one = [&](const std::string& item, bool folder) {
        fs::path from = src / item;
        std::error_code ec;
        fs::file_type t = fs::symlink_status(from, ec).type();
        if (t == fs::file_type::not_found) return;
        fs::path to = dst / item;
        bool right_kind = folder ? t == fs::file_type::directory : t == fs::file_type::regular;
        if (!right_kind || path_exists(to) || !copy_one(from, to, folder, r.error))
            r.not_copied.push_back(item);
        else
            r.copied.push_back(item);
    };
    for (const std::string& f : folders) one(f, true);
    for (const std::string& f : files) one(f, false);
    if (r.error.empty() && !write_text(record, std::string(source) + "\n"))
        r.error = "cannot write " + record.string();
    return r;
}

std::string describe_portable(const PortableState& state, const CopyInResult& copy, std::string_view title,
                              std::string_view mods_folder, std::string_view source) {
    if (!state.asked) return {};
    std::string t(title);
    std::string mods = "; this copy's mods go to " + std::string(mods_folder);
    if (!state.in_use)
        return "portable.txt is beside the program, but its folder " + state.user_data +
               " cannot be used (it is a link, or it cannot be made or written), so " + t +
               " uses the usual user folder instead" + mods;
    if (!copy.error.empty())
        return t + "'s saves and settings could not be copied in from " + std::string(source) + " yet (" +
               copy.error + "); this is tried again at the next start" + mods;
    if (!copy.copied.empty())
        return t + "'s saves and settings were copied in from " + std::string(source) +
               " (the originals stay where they were)" + mods;
    return t + " runs portable: its saves and settings are kept in " + state.user_data + mods;
}

DataFolderPointer read_data_folder_pointer(const std::string& usual) {
    DataFolderPointer r;
    r.folder = usual;
    fs::path pointer = fs::path(usual) / "data-folder.txt";
    if (!is_regular(pointer)) return r;
    std::optional<std::string> line = read_first_line(pointer);
    if (!line || line->empty()) return r;
    fs::path target(*line);
    if (target.is_absolute() && is_regular(target / "kv3-data-folder.txt")) {
        r.folder = *line;
        r.followed = true;
        return r;
    }
    r.error = "the game's data was moved to " + *line + " (named in " + pointer.string() +
              "), but that folder cannot be found or is not the game's data folder; attach its drive or "
              "put the data back";
    return r;
}

// ---- The chain ----

std::string usual_folder(std::string_view title, std::string& message, const FolderServices& sys) {
    std::optional<std::string> over = env_get(sys, "KV3_USUAL_FOLDER");
    if (over && !over->empty()) return *over;
    PortableState portable = portable_of(sys);
    if (portable.in_use) return portable.user_data;
    std::string found;
    if (!over) {
        found = make_pref_path(sys, kFamilyFolder, title);
        strip_trailing_separators(found);
    }
    if (found.empty()) {
        found = user_folder(title, program_folder_of(sys), message, sys);
        if (found.empty()) return {};
    }
    std::string settled = sys.settle_family ? sys.settle_family(found) : found;
    if (settled == found && title == "Varrow's Reach" && sys.join_family_folder)
        sys.join_family_folder(settled);
    return settled;
}

std::string portable_copy_in(const std::string& user_data, std::string_view title,
                             const FolderServices& sys) {
    std::string source;
    std::string appdata = appdata_folder(sys);
    if (!appdata.empty()) {
        source = tolvek::join_path(tolvek::join_path(appdata, kFamilyFolder), title);
    } else {
        // Outside Windows the usual per-user folder is the system's preference
        // folder, looked at here without making it.
        EnvFn env = sys.env ? sys.env : EnvFn(real_env);
        source = pref_folder_for_system(env, kFamilyFolder, title);
        strip_trailing_separators(source);
    }
    if (!source.empty()) {
        fs::path pointer = fs::path(source) / "data-folder.txt";
        if (is_regular(pointer)) {
            std::optional<std::string> line = read_first_line(pointer);
            if (line && !line->empty() && is_regular(fs::path(*line) / "kv3-data-folder.txt")) source = *line;
        }
    }
    CopyInResult copy = copy_in_portable(source, user_data, {"pilots", "configs", "keys"}, {"settings.reg"});
    for (const std::string& item : copy.copied)
        if (sys.out)
            std::fprintf(sys.out, "kv3: portable: %s copied in from %s\n", item.c_str(), source.c_str());
    for (const std::string& item : copy.not_copied)
        if (sys.out) std::fprintf(sys.out, "kv3: portable: %s not copied\n", item.c_str());
    if (!copy.error.empty() && sys.err)
        std::fprintf(sys.err, "kv3: portable: the copy-in failed: %s\n", copy.error.c_str());
    if (sys.out) std::fflush(sys.out);
    return describe_portable(portable_of(sys), copy, title, tolvek::join_path(user_data, "mods"), source);
}

bool plain_letters_check(const std::string& folder, bool show_boxes, const FolderServices& sys) {
    if (utf8_in_use(sys)) return true;
    auto plain = [](std::string_view s) {
        for (unsigned char c : s)
            if (c >= 128) return false;
        return true;
    };
    std::string program = program_folder_of(sys);
    if (plain(program) && plain(folder)) return true;
    std::string message =
        "This version of Windows cannot use a folder whose name has letters outside plain English (it needs "
        "Windows 10 version 1903 or later):\n\n" +
        (plain(program) ? folder : program);
    say(sys.err, message);
    if (show_boxes && sys.error_box) sys.error_box(kGameTitle, message);
    return false;
}

bool settings_folder(std::string& write_dir, bool show_boxes, bool* followed, std::string_view title,
                     const FolderServices& sys) {
    std::string message;
    std::string usual = usual_folder(title, message, sys);
    if (usual.empty()) {
        std::string sentence = message.empty() ? std::string(kSystemNamesNoFolder) : message;
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        sentence += ". Make that folder one you can write to, or set HOME, and start again.";
        say(sys.err, sentence);
        if (show_boxes && sys.error_box) sys.error_box(kGameTitle, sentence);
        return false;
    }
    if (!message.empty()) say(sys.err, message);

    PortableState portable = portable_of(sys);
    if (portable.in_use && usual == portable.user_data) {
        portable_note() = portable_copy_in(portable.user_data, title, sys);
        write_dir = portable.user_data;
        return plain_letters_check(write_dir, show_boxes, sys);
    }
    if (portable.asked && !portable.in_use) {
        std::string sentence = describe_portable(portable, {}, title, tolvek::join_path(usual, "mods"), {});
        if (sys.out) {
            std::fprintf(sys.out, "kv3: portable: %s\n", sentence.c_str());
            std::fflush(sys.out);
        }
        // Shown once for each place the program runs from.
        fs::path said = fs::path(usual) / "portable-unwritable-said.txt";
        std::string program = program_folder_of(sys);
        std::optional<std::string> last = read_first_line(said);
        if (!last || *last != program) {
            portable_note() = sentence;
            write_text(said, program + "\n");
        }
    }
    for (;;) {
        DataFolderPointer p = read_data_folder_pointer(usual);
        if (followed) *followed = p.followed;
        if (p.error.empty()) {
            write_dir = p.folder;
            return plain_letters_check(write_dir, show_boxes, sys);
        }
        say(sys.err, p.error);
        if (!show_boxes || !sys.try_again_box || !sys.try_again_box(kGameTitle, p.error)) return false;
    }
}

bool settle_write_dir(std::string& write_dir, bool show_boxes, std::string_view title,
                      const FolderServices& sys) {
    if (write_dir.empty() && !settings_folder(write_dir, show_boxes, nullptr, title, sys)) return false;
    while (write_dir.size() > 1 && write_dir.back() == '/') write_dir.pop_back();
    if (write_dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(fs::path(write_dir), ec);
    if (ec && sys.err)
        std::fprintf(sys.err, "kv3: cannot make the write dir %s: %s\n", write_dir.c_str(),
                     ec.message().c_str());
    return true;
}

std::string& portable_note() {
    static std::string note;
    return note;
}

}  // namespace sdlfe
