/*
 * Settles which folder the program writes to, then makes it. Control runs from settle_write_dir to
 * settings_folder, which asks usual_folder for the normal place and then takes the portable folder
 * or follows the data-folder pointer. Portable mode is decided once for the process, and that
 * record is shared: portable_copy_in reads it, so the decision has to come first. Folder names
 * travel as strings and become paths at the file system calls. What the player should read goes to
 * the streams and boxes of FolderServices, or into the portable note for a later step to show.
 */
#include "sdlfe/startup/settings_folder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "korv3/datafolder/data_folder.h"
#include "platform/os/known_folder.h"
#include "platform/os/process.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/code_page.h"
#include "sdlfe/startup/log_file.h"
#include "tolvek/datafolder/portable.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace sdlfe {
namespace {

constexpr std::string_view kSystemNamesNoFolder =
    "the system names no folder for the game's settings and saves";

// A variable that is set but empty comes back as an empty string, not nullopt; usual_folder gives
// the two different meanings. The text is copied because later environment calls may overwrite
// what getenv points at.
std::optional<std::string> real_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_get(const FolderServices& sys, const char* name) {
    return sys.env ? sys.env(name) : real_env(name);
}

std::string default_program_folder() {
    const std::string exe = platform::os::own_program_path();
    if (exe.empty()) return {};
    return platform::u8text(platform::u8path(exe).parent_path());
}

std::string program_folder_of(const FolderServices& sys) {
    return sys.program_folder ? sys.program_folder() : default_program_folder();
}

bool utf8_in_use(const FolderServices& sys) {
    if (sys.utf8_code_page_in_use) return sys.utf8_code_page_in_use();
    // The process's own code page (the one the program's manifest asks Windows
    // for, which an older Windows does not grant), and the player's switch that
    // makes the program behave as on such a Windows.
    return !env_get(sys, "KV3_OLD_WINDOWS").has_value() && utf8_code_page_in_use();
}

void say(std::FILE* f, std::string_view text) {
    if (!f) return;
    // The length goes in as the precision because a string_view need not end in a zero byte.
    std::fprintf(f, "kv3: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(f);
}

// status follows links, so a link to a regular file counts. A missing file or an error gives
// another type and so false, without throwing.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::status(p, ec).type() == fs::file_type::regular;
}

// The first line of a small file without its trailing blanks and carriage
// returns; nullopt when the file cannot be read.
std::optional<std::string> first_line_of(const fs::path& p) {
    std::string line;
    if (!tolvek::read_first_line(p, line)) return std::nullopt;
    // The carriage return has to go as well, or a line saved with Windows line ends would not
    // compare equal to the folder name in settings_folder.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string make_pref_path(const FolderServices& sys, std::string_view org, std::string_view app) {
    if (sys.pref_path) return sys.pref_path(org, app);
    EnvFn env = sys.env ? sys.env : EnvFn(real_env);
    std::string f = pref_folder_for_system(env, org, app);
    if (f.empty()) return {};
    // What counts is whether a directory stands there afterwards, so the result of the making is
    // not looked at: a folder that already existed passes.
    std::error_code ec;
    fs::create_directories(platform::u8path(f), ec);
    if (!fs::is_directory(fs::symlink_status(platform::u8path(f), ec))) return {};
    return f;
}

// Everything written to `stream` so far, from its start.
std::string text_of(std::FILE* stream) {
    std::string text;
    // Besides going back to the start, the rewind is required between writing to a stream and
    // reading from it.
    std::rewind(stream);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stream)) > 0;) text.append(buf, n);
    return text;
}

// The family folder is settled before the log opens: what the move says goes
// to the console at once and is held for the log.
std::string settle_family_for_log(const std::string& folder, const FolderServices& sys) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Without both temporary files the move still runs, writing straight to the caller's streams;
    // the one file that did open is closed first.
    if (out == nullptr || err == nullptr) {
        if (out != nullptr) std::fclose(out);
        if (err != nullptr) std::fclose(err);
        return korv3::data_folder::settle_family(folder, sys.out, sys.err);
    }
    std::string settled = korv3::data_folder::settle_family(folder, out, err);
    // Both texts are passed on after the move has ended, all of the output before all of the
    // errors, so their order relative to each other is not kept.
    print_before_log(sys.out, text_of(out));
    print_before_log(sys.err, text_of(err));
    std::fclose(out);
    std::fclose(err);
    return settled;
}

}  // namespace

// ---- Preference folders ----

std::string pref_folder_xdg(const std::optional<std::string>& xdg_data_home,
                            const std::optional<std::string>& home, std::string_view org,
                            std::string_view app) {
    // The same base as the kit's application data folder, so that the family
    // folder is the settings folder's parent.
    std::string base = tolvek::xdg_data_base(xdg_data_home, home);
    if (base.empty()) return {};
    // With the base "/home/a/.local/share", the organisation "Vornhold" and the application "T"
    // the answer is "/home/a/.local/share/Vornhold/T/"; a base that already ends in "/" gets no
    // second one.
    if (base.back() != '/') base += '/';
    return base + std::string(org) + "/" + std::string(app) + "/";
}

std::string pref_folder_windows(const std::optional<std::string>& appdata_env, std::string_view known_folder,
                                std::string_view org, std::string_view app) {
    // An APPDATA that is set but empty counts as not set.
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
    const std::optional<std::string> appdata = env("APPDATA");
    // The system is asked just when APPDATA gives nothing. pref_folder_windows makes the same
    // test, so the empty text passed otherwise is not used.
    const std::string known = appdata && !appdata->empty()
                                  ? std::string()
                                  : platform::os::known_folder(platform::os::KnownFolder::roaming_app_data);
    return pref_folder_windows(appdata, known, org, app);
#elif defined(__APPLE__)
    return pref_folder_macos(env("HOME"), org, app);
#else
    return pref_folder_xdg(env("XDG_DATA_HOME"), env("HOME"), org, app);
#endif
}

// ---- Portable mode ----

const tolvek::PortableState& decide_portable_once(const FolderServices& sys) {
    // The first caller's services decide for the whole process; services passed later have no say.
    // Should the search throw, the flag stays unset and the next call tries again.
    static std::once_flag decided;
    std::call_once(decided,
                   [&] { tolvek::set_portable_state(tolvek::find_portable(program_folder_of(sys))); });
    return tolvek::portable_state();
}

// ---- The chain ----

std::string usual_folder(std::string_view title, std::string& message, const FolderServices& sys) {
    // Three cases: a value is the answer as it stands, before portable mode or any move of data is
    // considered; set but empty skips the preference folder and goes on to tolvek::user_folder;
    // not set takes the preference folder first.
    std::optional<std::string> over = env_get(sys, "KV3_USUAL_FOLDER");
    if (over && !over->empty()) return *over;
    const tolvek::PortableState& portable = decide_portable_once(sys);
    if (portable.usable) return portable.folder;
    std::string found;
    if (!over) {
        found = make_pref_path(sys, kFamilyFolder, title);
        // The preference folder comes with a trailing separator, which is dropped before the name
        // is settled and compared below.
        found = tolvek::without_end_separators(found);
    }
    if (found.empty()) {
        found = tolvek::user_folder(title, &message);
        if (found.empty()) return {};
    }
    std::string settled = sys.settle_family ? sys.settle_family(found) : settle_family_for_log(found, sys);
    if (settled == found && title == "Varrow's Reach") {
        if (sys.join_family_folder)
            sys.join_family_folder(settled);
        else
            korv3::data_folder::join_family_folder(settled, sys.out);
    }
    return settled;
}

std::string portable_copy_in(const std::string& user_data, std::string_view title,
                             const FolderServices& sys) {
    std::string source;
    const std::string appdata = tolvek::appdata_folder();
    if (!appdata.empty()) source = tolvek::join_path(tolvek::join_path(appdata, kFamilyFolder), title);
    if (!source.empty()) {
        // A pointer in the usual folder changes the source just when the folder it names holds the
        // marker file; otherwise the copy is taken from the usual folder itself.
        const tolvek::DataFolderPointer p = korv3::data_folder::read_pointer(source);
        if (p.pointed && is_regular(platform::u8path(p.folder) / platform::u8path(tolvek::kMarkerFile)))
            source = p.folder;
    }
    const tolvek::CopyInResult copy =
        tolvek::copy_in_portable(source, user_data, {{"pilots", "configs", "keys"}, {"settings.reg"}});
    if (sys.out) {
        for (const std::string& item : copy.copied_names)
            std::fprintf(sys.out, "kv3: portable: %s copied in from %s\n", item.c_str(), source.c_str());
        for (const std::string& item : copy.skipped)
            std::fprintf(sys.out, "kv3: portable: %s not copied\n", item.c_str());
        if (!copy.problem.empty())
            std::fprintf(sys.out, "kv3: portable: the copy-in failed: %s\n", copy.problem.c_str());
        std::fflush(sys.out);
    }
    // The note is built from the process-wide record, so decide_portable_once must have run
    // before; settings_folder sees to that.
    return tolvek::describe_portable(tolvek::portable_state(), copy, title, source, "mods");
}

bool plain_letters_check(const std::string& folder, bool show_boxes, const FolderServices& sys) {
    // With a UTF-8 code page the narrow file calls can take any name, so neither folder is looked
    // at.
    if (utf8_in_use(sys)) return true;
    auto plain = [](std::string_view s) {
        // In UTF-8 a letter outside ASCII consists of bytes from 128 up: "é" is 0xC3 0xA9 and
        // fails at its first byte, while "C:\Games" passes.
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
        // The sentence cannot be empty here, so index 0 exists. The cast matters because toupper
        // is undefined for a negative char.
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        sentence += ". Make that folder one you can write to, or set HOME, and start again.";
        say(sys.err, sentence);
        if (show_boxes && sys.error_box) sys.error_box(kGameTitle, sentence);
        return false;
    }
    // A message together with a folder is a notice, not a failure, and the start goes on.
    if (!message.empty()) say(sys.err, message);

    const tolvek::PortableState& portable = decide_portable_once(sys);
    // Comparing the folders as well keeps KV3_USUAL_FOLDER in charge: with the override set to
    // another place, a usable portable folder is passed over.
    if (portable.usable && usual == portable.folder) {
        portable_note() = portable_copy_in(portable.folder, title, sys);
        write_dir = portable.folder;
        return plain_letters_check(write_dir, show_boxes, sys);
    }
    if (portable.on && !portable.usable) {
        const std::string sentence = tolvek::describe_portable(portable, {}, title, usual, "mods");
        if (sys.out) {
            std::fprintf(sys.out, "kv3: portable: %s\n", sentence.c_str());
            std::fflush(sys.out);
        }
        // Shown once for each place the program runs from.
        const fs::path said = platform::u8path(usual) / "portable-unwritable-said.txt";
        const std::string program = program_folder_of(sys);
        const std::optional<std::string> last = first_line_of(said);
        // The file remembers the program folder last told about. A first run from "/media/a" sets
        // the note and writes that name, a second run there stays quiet, and a run from "/media/b"
        // sets it again. The log line above comes at every such start.
        if (!last || *last != program) {
            portable_note() = sentence;
            tolvek::write_file_text(said, program + "\n");
        }
    }
    for (;;) {
        const tolvek::DataFolderPointer p = korv3::data_folder::read_pointer(usual);
        // Set on each pass, before it is known whether the folder works; the returns further up
        // leave it as the caller had it.
        if (followed) *followed = p.pointed;
        if (p.problem.empty()) {
            write_dir = p.folder;
            return plain_letters_check(write_dir, show_boxes, sys);
        }
        say(sys.err, p.problem);
        // The pointer is read afresh after "Try again", so a cause mended meanwhile is noticed.
        // Without boxes the first problem ends the search, which keeps an unattended run from
        // looping; write_dir is then left alone.
        if (!show_boxes || !sys.try_again_box || !sys.try_again_box(kGameTitle, p.problem)) return false;
    }
}

bool settle_write_dir(std::string& write_dir, bool show_boxes, std::string_view title,
                      const FolderServices& sys) {
    // A folder given by the caller skips the whole search, and with it portable mode, the pointer
    // and the letters check.
    if (write_dir.empty() && !settings_folder(write_dir, show_boxes, nullptr, title, sys)) return false;
    while (write_dir.size() > 1 && write_dir.back() == '/') write_dir.pop_back();
    if (write_dir.empty()) return true;
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(platform::u8path(write_dir), ec);
    if (ec && sys.err)
        std::fprintf(sys.err, "kv3: cannot make the write dir %s: %s\n", write_dir.c_str(),
                     ec.message().c_str());
    return true;
}

std::string& portable_note() {
    // Built at first use and handed out by reference, so writer and reader share one text. Nothing
    // locks it.
    static std::string note;
    return note;
}

}  // namespace sdlfe
