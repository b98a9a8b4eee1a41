/*
 * Checks how the start-up finds the folder for settings and saves: an override variable, a
 * portable folder beside the program, the system's preference folder or a fallback, and then a
 * data-folder.txt that may point elsewhere. World supplies the FolderServices for this, backed by
 * a scratch folder, a table of variables and boxes that only record. Fill its table, its program
 * folder and portable.txt before calling services(), because that call copies variables into the
 * real environment and decides the portable state. That state belongs to the whole process, so
 * World clears it when it goes.
 */
#include "sdlfe/startup/settings_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include <unistd.h>

#include "sdlfe/startup/code_page.h"
#include "testing/testing.h"
#include "tolvek/datafolder/portable.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::TempDir;
using kv3test::write_file;

namespace {

// Everything a case sees of the system: a table of environment values (the
// user's folders among them also set in the process's environment, where the
// kit reads them), the program's folder, boxes that record what they were
// asked, captured output.
struct World {
    TempDir tmp;
    // Looked up at each call of the services' env function, so a later change here is seen at
    // once. The copies in the real environment do not follow it.
    std::map<std::string, std::string> env;
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> real_env;
    // Empty means that the program's folder is not known.
    std::string program;
    // Both streams go to nameless temporary files, which drain() reads back and empties.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::vector<std::string> boxes;
    int try_again_answers = 0;  // how many times "Try again" is pressed
    // Runs inside the box, before it answers, so a case can change the disk between one look for
    // the folder and the next.
    std::function<void()> on_try_again;

    // The variables are undone newest first, as a vector does not promise that order itself. When
    // a name was set twice, any other order could leave the middle value behind.
    ~World() {
        std::fclose(out);
        std::fclose(err);
        while (!real_env.empty()) real_env.pop_back();
        // Without this a later case would still see a portable folder inside a scratch folder that
        // is gone.
        tolvek::set_portable_state({});
    }

    std::string p(std::string_view rel) const { return (tmp / rel).string(); }

    // The process's portable record as the program's folder now makes it.
    void decide_portable() {
        // Uses up the one-time decision first, so that it cannot be made later and replace the
        // record set on the next line. The argument must be false: with true, services() would
        // call this method again without end.
        sdlfe::decide_portable_once(services(false));
        tolvek::set_portable_state(tolvek::find_portable(program));
    }

    // With decide false neither the real environment nor the portable record is touched.
    sdlfe::FolderServices services(bool decide = true) {
        if (decide) {
            for (const char* name : {"APPDATA", "HOME", "XDG_DATA_HOME"}) {
                auto it = env.find(name);
                // A name missing from the table is passed as null, which unsets it, so the real
                // HOME of whoever runs the tests does not leak into a case.
                real_env.push_back(
                    std::make_unique<kv3test::ScopedEnv>(name, it == env.end() ? nullptr : it->second.c_str()));
            }
            decide_portable();
        }
        // The functions below hold a pointer to this World, which must outlive the services it
        // returns. Members not set here keep their defaults until a case replaces them.
        sdlfe::FolderServices s;
        // Unset and empty are kept apart, because an empty KV3_USUAL_FOLDER has a meaning of its
        // own.
        s.env = [this](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        s.program_folder = [this] { return program; };
        s.error_box = [this](std::string_view title, std::string_view msg) {
            boxes.push_back(std::string(title) + "|" + std::string(msg));
        };
        // With try_again_answers at 2 the box answers true, true, false, so three boxes are
        // recorded in all.
        s.try_again_box = [this](std::string_view title, std::string_view msg) {
            boxes.push_back(std::string(title) + "|" + std::string(msg));
            if (try_again_answers == 0) return false;
            --try_again_answers;
            if (on_try_again) on_try_again();
            return true;
        };
        // Only lent: the streams stay owned by World, whose destructor closes them.
        s.out = out;
        s.err = err;
        return s;
    }

    static std::string drain(std::FILE* f) {
        std::fflush(f);
        std::string text;
        std::rewind(f);
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        // Moves the position back to the start before the file is cut. Otherwise the next write
        // would land at the old offset and leave a run of zero bytes before it.
        std::rewind(f);
        // Truncate so that the next read sees only what follows.
        if (ftruncate(fileno(f), 0) != 0) ADD_FAILURE() << "ftruncate";
        return text;
    }
    std::string out_text() { return drain(out); }
    std::string err_text() { return drain(err); }
};

// Looks at the entry itself and not through it, so a link to a folder does not count as a folder.
bool is_dir(const std::string& p) {
    return fs::is_directory(fs::symlink_status(p));
}

}  // namespace

// ---- The per-system preference folders, as pure functions ----

TEST(PrefFolder, XdgRules) {
    using O = std::optional<std::string>;
    struct Case {
        O xdg, home;
        std::string want;
    };
    // The result ends in one separator, whether or not the variable had one. A relative
    // XDG_DATA_HOME is treated like an empty one and HOME is used; with neither, the answer is an
    // empty string.
    const Case cases[] = {
        {O("/data"), O("/home/u"), "/data/Vornhold/Korvash 3/"},
        {O("/data/"), O("/home/u"), "/data/Vornhold/Korvash 3/"},
        {O(""), O("/home/u"), "/home/u/.local/share/Vornhold/Korvash 3/"},
        {O("relative/data"), O("/home/u"), "/home/u/.local/share/Vornhold/Korvash 3/"},  // must be absolute
        {std::nullopt, O("/home/u/"), "/home/u/.local/share/Vornhold/Korvash 3/"},
        {std::nullopt, O(""), ""},
        {std::nullopt, std::nullopt, ""},
        {O("/x"), std::nullopt, "/x/Vornhold/Korvash 3/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::pref_folder_xdg(c.xdg, c.home, "Vornhold", "Korvash 3"), c.want)
            << c.xdg.value_or("<unset>") << " " << c.home.value_or("<unset>");
}

// The path is put together as text with backslashes, so these rules can be checked on any system.
TEST(PrefFolder, WindowsRules) {
    using O = std::optional<std::string>;
    EXPECT_EQ(
        sdlfe::pref_folder_windows(O("C:\\Users\\a\\AppData\\Roaming"), "D:\\known", "Vornhold", "Korvash 3"),
        "C:\\Users\\a\\AppData\\Roaming\\Vornhold\\Korvash 3\\");
    // An empty variable counts as unset: the known folder is used.
    EXPECT_EQ(sdlfe::pref_folder_windows(O(""), "D:\\known\\", "Vornhold", "Korvash 3"),
              "D:\\known\\Vornhold\\Korvash 3\\");
    EXPECT_EQ(sdlfe::pref_folder_windows(std::nullopt, "D:\\known", "Vornhold", "Korvash 3"),
              "D:\\known\\Vornhold\\Korvash 3\\");
    // An empty known folder means that there is none, and no path is made up from the two names
    // alone.
    EXPECT_EQ(sdlfe::pref_folder_windows(std::nullopt, "", "Vornhold", "Korvash 3"), "");
}

TEST(PrefFolder, MacRules) {
    using O = std::optional<std::string>;
    EXPECT_EQ(sdlfe::pref_folder_macos(O("/Users/a"), "Vornhold", "Korvash 3"),
              "/Users/a/Library/Application Support/Vornhold/Korvash 3/");
    EXPECT_EQ(sdlfe::pref_folder_macos(O("/Users/a/"), "Vornhold", "Korvash 3"),
              "/Users/a/Library/Application Support/Vornhold/Korvash 3/");
    // An empty HOME counts as unset; joined as it is, it would give a Library folder at the root
    // of the disk.
    EXPECT_EQ(sdlfe::pref_folder_macos(O(""), "Vornhold", "Korvash 3"), "");
    EXPECT_EQ(sdlfe::pref_folder_macos(std::nullopt, "Vornhold", "Korvash 3"), "");
}

// ---- usual_folder ----

TEST(UsualFolder, TableOfCases) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;  // "$T" is replaced by the temp folder
        bool portable_txt;
        bool program_known;
        std::string want;  // "$T" as above; "" for none
        std::string message;
    };
    // A clause with no capital and no full stop, as usual_folder leaves it; settings_folder makes
    // a whole sentence with advice out of it.
    const std::string none_named =
        "the system names no folder for the game's settings and saves, and no other could "
        "be named";
    // The rows give the order of choice: an override with text in it, the portable folder, the
    // preference folder, then the user's folder with a message saying so. An empty override is not
    // the same as none, as it jumps over the preference folder and lands in the fallback.
    const Case cases[] = {
        {"override kept as given, portable ignored",
         {{"KV3_USUAL_FOLDER", "$T/over//"}, {"HOME", "$T/home"}},
         true,
         true,
         "$T/over//",
         ""},
        {"xdg data home",
         {{"XDG_DATA_HOME", "$T/xdg"}, {"HOME", "$T/home"}},
         false,
         true,
         "$T/xdg/Vornhold/Korvash 3",
         ""},
        {"home", {{"HOME", "$T/home"}}, false, true, "$T/home/.local/share/Vornhold/Korvash 3", ""},
        {"portable in use", {{"HOME", "$T/home"}}, true, true, "$T/prog/user-data", ""},
        {"empty override skips the preference folder",
         {{"KV3_USUAL_FOLDER", ""}, {"HOME", "$T/home"}},
         false,
         true,
         "$T/home/.local/share/Vornhold/Korvash 3",
         "the system named no folder for the game's settings and saves; using "
         "$T/home/.local/share/Vornhold/Korvash 3"},
        {"no home: appdata",
         {{"APPDATA", "$T/appdata"}},
         false,
         true,
         "$T/appdata/Vornhold/Korvash 3",
         "the system named no folder for the game's settings and saves; using $T/appdata/Vornhold/Korvash 3"},
        {"nothing at all", {}, false, false, "", none_named},
        {"nothing that can be made",
         {{"APPDATA", "$T/file/under"}},
         false,
         false,
         "",
         "the system names no folder for the game's settings and saves, and $T/file/under/Vornhold/Korvash 3 "
         "cannot be made or written"},
    };
    for (const Case& c : cases) {
        World w;
        // Puts the scratch folder in place of each "$T". The search starts from the beginning
        // every time, so the loop ends only because the scratch path has no "$T" in it.
        auto fill = [&](std::string s) {
            for (std::size_t at; (at = s.find("$T")) != std::string::npos;)
                s.replace(at, 2, w.tmp.path().string());
            return s;
        };
        for (const auto& [k, v] : c.env) w.env[k] = fill(v);
        // A plain file where a folder would be needed: nothing can be made under "$T/file", even
        // by a user whom permissions would not stop.
        write_file(w.tmp / "file", "x");
        fs::create_directories(w.tmp / "prog");
        if (c.program_known) w.program = w.p("prog");
        // Has to exist before services() is called, since that is when the portable state is
        // decided.
        if (c.portable_txt) write_file(w.tmp / "prog/portable.txt", "");
        int settled = 0;
        auto s = w.services();
        // Returns the folder it was given, which means that the family folder has not moved, and
        // counts the calls.
        s.settle_family = [&](const std::string& f) {
            ++settled;
            return f;
        };
        std::string message;
        std::string got = sdlfe::usual_folder("Korvash 3", message, s);
        EXPECT_EQ(got, fill(c.want)) << c.name;
        EXPECT_EQ(message, fill(c.message)) << c.name;
        // Rows that set the override, even to nothing, and portable rows are left out here. For
        // the others usual_folder must have made the folder it names.
        if (!got.empty() && c.env.count("KV3_USUAL_FOLDER") == 0 && !c.portable_txt) {
            EXPECT_TRUE(is_dir(got)) << c.name;
        }
        // The family folder is settled for the folders the system or the user
        // folder named, never for an override or the portable folder.
        bool expect_settled = !got.empty() && !c.portable_txt &&
                              !(c.env.count("KV3_USUAL_FOLDER") && !c.env.at("KV3_USUAL_FOLDER").empty());
        EXPECT_EQ(settled, expect_settled ? 1 : 0) << c.name;
    }
}

TEST(UsualFolder, EmptyOverrideNeverAsksThePreferenceFolder) {
    World w;
    w.env["KV3_USUAL_FOLDER"] = "";
    // Gives the fallback something to find, so the call succeeds without the preference folder.
    w.env["APPDATA"] = w.p("appdata");
    w.program = w.p("prog");
    auto s = w.services();
    bool asked = false;
    // Would give a usable folder if asked, so only the empty override can be the reason that it is
    // passed over.
    s.pref_path = [&](std::string_view, std::string_view) {
        asked = true;
        return w.p("pref/");
    };
    std::string message;
    EXPECT_EQ(sdlfe::usual_folder("Korvash 3", message, s), w.p("appdata/Vornhold/Korvash 3"));
    EXPECT_FALSE(asked);
}

TEST(UsualFolder, TrailingSeparatorsOfThePreferencePath) {
    // Separators of both kinds are cut from the end, but the first character always stays:
    // "/a/b//\" becomes "/a/b", while "//" becomes "/" and not an empty path.
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"}, {"/a/b/", "/a/b"}, {"/a/b//\\", "/a/b"}, {"C:\\x\\", "C:\\x"}, {"\\", "\\"}, {"//", "/"},
    };
    for (const auto& [pref, want] : cases) {
        World w;
        auto s = w.services();
        std::string asked_org, asked_app;
        // The copy "pref = pref" is needed because a lambda could not capture a structured binding
        // directly before C++20.
        s.pref_path = [&, pref = pref](std::string_view org, std::string_view app) {
            asked_org = org;
            asked_app = app;
            return pref;
        };
        std::string message;
        EXPECT_EQ(sdlfe::usual_folder("Korvash 3", message, s), want) << pref;
        EXPECT_EQ(asked_org, "Vornhold");
        EXPECT_EQ(asked_app, "Korvash 3");
        // A folder that the system names is the normal case and brings no message.
        EXPECT_EQ(message, "");
    }
}

TEST(UsualFolder, FamilyFolderSettledAndExpansionJoined) {
    for (std::string title : {"Korvash 3", "Varrow's Reach"}) {
        World w;
        auto s = w.services();
        s.pref_path = [&](std::string_view, std::string_view) { return w.p("pref/"); };
        std::vector<std::string> joined;
        // Only the expansion's title leads to this call; for "Korvash 3" the list must stay empty.
        s.join_family_folder = [&](const std::string& f) { joined.push_back(f); };
        std::string message;
        EXPECT_EQ(sdlfe::usual_folder(title, message, s), w.p("pref"));
        EXPECT_EQ(joined.size(), title == "Varrow's Reach" ? 1u : 0u) << title;
        // When the family folder moved elsewhere, nothing is joined.
        joined.clear();
        // Now the settled folder differs from the preference folder. It becomes the result for
        // both titles, and the expansion is no longer joined to anything.
        s.settle_family = [&](const std::string&) { return w.p("family"); };
        EXPECT_EQ(sdlfe::usual_folder(title, message, s), w.p("family"));
        EXPECT_TRUE(joined.empty());
    }
}

// ---- settings_folder ----

TEST(SettingsFolder, NoFolderAtAll) {
    for (bool boxes : {false, true}) {
        World w;
        auto s = w.services();
        // The system names nothing, and as the table and the program's folder are empty too, the
        // fallback has nothing to offer either.
        s.pref_path = [](std::string_view, std::string_view) { return std::string(); };
        // A marked value, to show that a failed search leaves the caller's folder alone.
        std::string dir = "unchanged";
        EXPECT_FALSE(sdlfe::settings_folder(dir, boxes, nullptr, "Korvash 3", s));
        EXPECT_EQ(dir, "unchanged");
        const std::string sentence =
            "The system names no folder for the game's settings and saves, and no other "
            "could be named. Make that folder one you can write to, or set HOME, and "
            "start again.";
        // The sentence goes to the error stream with or without boxes; a box only comes on top of
        // it.
        EXPECT_EQ(w.err_text(), "kv3: " + sentence + "\n");
        if (boxes) {
            ASSERT_EQ(w.boxes.size(), 1u);
            EXPECT_EQ(w.boxes[0], "Korvash 3|" + sentence);
        } else {
            EXPECT_TRUE(w.boxes.empty());
        }
    }
}

TEST(SettingsFolder, UserFolderMessageIsPrinted) {
    World w;
    w.program = w.p("prog");
    w.env["APPDATA"] = w.p("appdata");
    auto s = w.services();
    s.pref_path = [](std::string_view, std::string_view) { return std::string(); };
    std::string dir;
    ASSERT_TRUE(sdlfe::settings_folder(dir, false, nullptr, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("appdata/Vornhold/Korvash 3"));
    // The start succeeds, yet the message from usual_folder is still printed, so the user can see
    // where the files went.
    EXPECT_EQ(w.err_text(), "kv3: the system named no folder for the game's settings and saves; using " +
                                w.p("appdata/Vornhold/Korvash 3") + "\n");
}

TEST(SettingsFolder, PortableFolderInUseCopiesOnceAndIgnoresPointer) {
    World w;
    w.env["HOME"] = w.p("home");
    w.program = w.p("prog");
    write_file(w.tmp / "prog/portable.txt", "");
    // The folder that would be used without portable.txt, worked out from HOME; the copy is taken
    // from here.
    const fs::path src = w.tmp / "home/.local/share/Vornhold/Korvash 3";
    write_file(src / "pilots/ace.plt", "pilot");
    write_file(src / "settings.reg", "reg");
    write_file(src / "keys", "a file, copied as one");
    write_file(src / "configs/theirs.cfg", "theirs");
    // A pointer in the portable folder that would fail if it were read.
    write_file(w.tmp / "prog/user-data/data-folder.txt", w.p("gone") + "\n");

    auto s = w.services();
    // The note is kept for the whole process, so text from an earlier case has to be cleared
    // first.
    sdlfe::portable_note().clear();
    std::string dir;
    bool followed = true;
    ASSERT_TRUE(sdlfe::settings_folder(dir, true, &followed, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("prog/user-data"));
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_EQ(read_file(w.tmp / "prog/user-data/pilots/ace.plt"), "pilot");
    EXPECT_EQ(read_file(w.tmp / "prog/user-data/settings.reg"), "reg");
    EXPECT_EQ(read_file(w.tmp / "prog/user-data/keys"), "a file, copied as one");
    EXPECT_EQ(read_file(w.tmp / "prog/user-data/configs/theirs.cfg"), "theirs");
    const std::string from = " copied in from " + src.string() + "\n";
    // The names come out as pilots, configs, keys, settings.reg, which is not the order in which
    // they were written above. A change to that order changes both this output and the note.
    EXPECT_EQ(w.out_text(), "kv3: portable: pilots" + from + "kv3: portable: configs" + from + "kv3: portable: keys" +
                                from + "kv3: portable: settings.reg" + from);
    EXPECT_EQ(sdlfe::portable_note(), "Your Korvash 3 saves and settings were copied here from " + src.string() +
                                          " (pilots, configs, keys, settings.reg); the originals are where they "
                                          "were.\nMods for this copy go in " +
                                          w.p("prog/user-data/mods") + ".");

    // The next start copies nothing, even what has appeared since, and has nothing to say.
    write_file(src / "pilots2", "x");
    // Even a folder that was copied before and is now gone is not fetched again: the copy is made
    // once for the portable folder as a whole, not once for each name.
    fs::remove_all(w.tmp / "prog/user-data/pilots");
    ASSERT_TRUE(sdlfe::settings_folder(dir, true, nullptr, "Korvash 3", s));
    EXPECT_FALSE(fs::exists(w.tmp / "prog/user-data/pilots"));
    EXPECT_EQ(w.out_text(), "");
    // Nothing cleared the note between the two starts, so the second start itself has to leave it
    // empty.
    EXPECT_EQ(sdlfe::portable_note(), "");
}

TEST(SettingsFolder, PortableCopyFollowsTheSourcesDataFolderPointer) {
    World w;
    w.env["APPDATA"] = w.p("appdata");
    w.program = w.p("prog");
    write_file(w.tmp / "prog/portable.txt", "");
    // Only the first line counts, and the space and carriage return at its end are cut off;
    // otherwise the path would not match the folder "moved".
    write_file(w.tmp / "appdata/Vornhold/Korvash 3/data-folder.txt", w.p("moved") + " \r\nsecond line\n");
    write_file(w.tmp / "moved/kv3-data-folder.txt", "");
    write_file(w.tmp / "moved/pilots/a", "a");
    auto s = w.services();
    sdlfe::portable_note().clear();
    std::string dir;
    ASSERT_TRUE(sdlfe::settings_folder(dir, false, nullptr, "Korvash 3", s));
    EXPECT_EQ(read_file(w.tmp / "prog/user-data/pilots/a"), "a");
    // The folder named is the one pointed to and not the one under APPDATA, which holds the
    // pointer alone.
    EXPECT_EQ(w.out_text(), "kv3: portable: pilots copied in from " + w.p("moved") + "\n");
}

TEST(SettingsFolder, UnusablePortableFolderNoteShownOncePerProgramFolder) {
    // The two ways of being unusable get different words: a link is refused as a link, while a
    // file in the folder's place counts as a folder that can't be written.
    for (bool as_link : {false, true}) {
        World w;
        w.env["KV3_USUAL_FOLDER"] = w.p("usual");
        fs::create_directories(w.tmp / "usual");
        for (const char* prog : {"progA", "progB"}) {
            write_file(w.tmp / prog / "portable.txt", "");
            if (as_link) {
                fs::create_directories(w.tmp / "elsewhere");
                fs::create_directory_symlink(w.tmp / "elsewhere", w.tmp / prog / "user-data");
            } else {
                write_file(w.tmp / prog / "user-data", "a file, not a folder");
            }
        }
        auto s = w.services();
        // Plays one start of the program from the given folder. The portable record is
        // process-wide and has to be decided again after the program has "moved", and the note is
        // cleared so that only this start's text is returned.
        auto start = [&](const char* prog) {
            w.program = w.p(prog);
            w.decide_portable();
            sdlfe::portable_note().clear();
            std::string dir;
            EXPECT_TRUE(sdlfe::settings_folder(dir, true, nullptr, "Korvash 3", s));
            EXPECT_EQ(dir, w.p("usual"));
            const std::string problem =
                as_link ? w.p(prog) + "/user-data is a link, not a folder" : "this folder can't be written";
            const std::string sentence = "portable.txt is here, but " + problem + ": Korvash 3's files are kept in " +
                                         w.p("usual") + " instead.";
            EXPECT_EQ(w.out_text(), "kv3: portable: " + sentence + "\n");  // printed at every start
            return sdlfe::portable_note();
        };
        EXPECT_NE(start("progA"), "");
        // The file in the folder used instead remembers which program folder the note was shown
        // for. The second start from progA finds its own name there and stays quiet, while progB
        // does not match and gets the note again.
        EXPECT_EQ(read_file(w.tmp / "usual/portable-unwritable-said.txt"), w.p("progA") + "\n");
        EXPECT_EQ(start("progA"), "");
        EXPECT_NE(start("progB"), "");  // the program was moved
        EXPECT_EQ(start("progB"), "");
        // Nothing may have been copied through the link into the folder behind it.
        EXPECT_FALSE(fs::exists(w.tmp / "elsewhere/pilots"));
    }
}

TEST(SettingsFolder, DataFolderPointerFollowed) {
    World w;
    w.env["KV3_USUAL_FOLDER"] = w.p("usual");
    write_file(w.tmp / "usual/data-folder.txt", w.p("moved") + "\r\n");
    // The marker file in the folder pointed to; the cases that follow a pointer with success all
    // have it there.
    write_file(w.tmp / "moved/kv3-data-folder.txt", "");
    auto s = w.services();
    std::string dir;
    bool followed = false;
    ASSERT_TRUE(sdlfe::settings_folder(dir, true, &followed, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("moved"));
    EXPECT_TRUE(followed);

    // An empty pointer file leaves the data where it is.
    write_file(w.tmp / "usual/data-folder.txt", "\n");
    ASSERT_TRUE(sdlfe::settings_folder(dir, true, &followed, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("usual"));
    // The flag still held true from the first call, so settings_folder must set it to false when
    // no pointer was followed.
    EXPECT_FALSE(followed);
}

TEST(SettingsFolder, PointerToMissingDriveAsksUntilThereOrQuit) {
    struct Case {
        bool boxes;
        int presses;        // "Try again" presses before "Quit"
        int appears_after;  // the drive is attached at this press (0: never)
        bool want;
        std::size_t boxes_shown;
    };
    // In the last row the third press puts the folder in place, so the next look finds it and only
    // three boxes are shown although presses are left. In the second-last row two presses and one
    // "Quit" also make three boxes, but the start is given up.
    const Case cases[] = {
        {false, 5, 1, false, 0},  // without boxes: no asking
        {true, 0, 0, false, 1},   // Quit at once
        {true, 2, 0, false, 3},   // two tries, then Quit
        {true, 5, 3, true, 3},    // there after the third try
    };
    for (const Case& c : cases) {
        World w;
        w.env["KV3_USUAL_FOLDER"] = w.p("usual");
        std::string target = w.p("drive/kv3data");
        write_file(w.tmp / "usual/data-folder.txt", target + "\n");
        w.try_again_answers = c.presses;
        int pressed = 0;
        w.on_try_again = [&] {
            // Writing the marker also makes the missing folders above it, which plays the part of
            // the drive being connected.
            if (++pressed == c.appears_after) write_file(fs::path(target) / "kv3-data-folder.txt", "");
        };
        auto s = w.services();
        std::string dir;
        EXPECT_EQ(sdlfe::settings_folder(dir, c.boxes, nullptr, "Korvash 3", s), c.want);
        EXPECT_EQ(w.boxes.size(), c.boxes_shown);
        const std::string sentence = "Your Korvash 3 data folder is not there: " + target +
                                     "\n\nIf it is on another drive, connect that drive.";
        for (const std::string& b : w.boxes) EXPECT_EQ(b, "Korvash 3|" + sentence);
        if (c.want) {
            EXPECT_EQ(dir, target);
        }
        std::string err = w.err_text();
        // Only the beginning is compared, which leaves open whether more is printed after the
        // first sentence.
        EXPECT_EQ(err.rfind("kv3: " + sentence + "\n", 0), 0u) << err;
    }
}

TEST(SettingsFolder, LongPointerLineIsBounded) {
    World w;
    w.env["KV3_USUAL_FOLDER"] = w.p("usual");
    // One line of 100000 letters with no line end. The name must be cut while it is read or
    // reported, so that the error text stays below 10000 bytes.
    write_file(w.tmp / "usual/data-folder.txt", std::string(100000, 'a'));
    auto s = w.services();
    std::string dir;
    EXPECT_FALSE(sdlfe::settings_folder(dir, false, nullptr, "Korvash 3", s));
    EXPECT_LT(w.err_text().size(), 10000u);
}

// ---- plain_letters_check ----

TEST(PlainLetters, RefusedOnlyWithoutTheUtf8CodePage) {
    const std::string head =
        "This version of Windows cannot use a folder whose name has letters outside plain "
        "English (it needs Windows 10 version 1903 or later):\n\n";
    struct Case {
        bool utf8;
        std::string program, folder;
        bool want;
        std::string named;
    };
    // The accented letters are written as UTF-8 bytes, \xC3\xA9 for one of them. With the UTF-8
    // code page in use any name passes; without it both folders must be plain, and when neither
    // is, only the program's is named.
    const Case cases[] = {
        {true, "/pr\xC3\xA9", "/d\xC3\xA9j\xC3\xA0", true, ""},
        {false, "/prog", "/plain", true, ""},
        {false, "/prog", "/caf\xC3\xA9", false, "/caf\xC3\xA9"},  // accented folder, plain program
        {false, "/pr\xC3\xA9", "/plain", false, "/pr\xC3\xA9"},
        {false, "/pr\xC3\xA9", "/caf\xC3\xA9", false, "/pr\xC3\xA9"},  // the program's folder is named first
    };
    for (const Case& c : cases) {
        for (bool boxes : {false, true}) {
            World w;
            // The folder need not exist, as only the letters of its name matter here.
            w.program = c.program;
            auto s = w.services();
            // Replaces the question to the system, so that both answers can be tried wherever the
            // tests run.
            s.utf8_code_page_in_use = [&] { return c.utf8; };
            EXPECT_EQ(sdlfe::plain_letters_check(c.folder, boxes, s), c.want) << c.folder;
            if (c.want) {
                EXPECT_EQ(w.err_text(), "");
                EXPECT_TRUE(w.boxes.empty());
            } else {
                EXPECT_EQ(w.err_text(), "kv3: " + head + c.named + "\n");
                EXPECT_EQ(w.boxes.size(), boxes ? 1u : 0u);
                if (boxes) {
                    EXPECT_EQ(w.boxes[0], "Korvash 3|" + head + c.named);
                }
            }
        }
    }
}

TEST(PlainLetters, OldWindowsVariableAndSettingsFolder) {
    World w;
    // Makes the check behave as on a Windows without the UTF-8 code page, which is why the
    // accented folder is refused below.
    w.env["KV3_OLD_WINDOWS"] = "1";
    w.env["KV3_USUAL_FOLDER"] = w.p("caf\xC3\xA9");
    w.program = w.p("prog");
    auto s = w.services();
    std::string dir;
    EXPECT_FALSE(sdlfe::settings_folder(dir, false, nullptr, "Korvash 3", s));
    // The services read the table at each call, so the same s sees the change and the folder is
    // now accepted.
    w.env.erase("KV3_OLD_WINDOWS");
    EXPECT_TRUE(sdlfe::settings_folder(dir, false, nullptr, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("caf\xC3\xA9"));
}

// ---- The kit's portable copy-in as the start-up uses it ----

TEST(CopyInPortable, FailedCopyIsTriedAgain) {
    TempDir tmp;
    write_file(tmp / "src/pilots/a", "a");
    const std::string portable = (tmp / "portable-missing").string();
    const tolvek::CopyInLists lists{{"pilots"}, {}};
    // The target folder is missing, and the copy does not make it but reports it as the problem.
    tolvek::CopyInResult r = tolvek::copy_in_portable((tmp / "src").string(), portable, lists);
    EXPECT_FALSE(r.copied);
    EXPECT_EQ(r.problem, "no portable folder");
    const tolvek::PortableState st{true, true, portable, ""};
    EXPECT_EQ(tolvek::describe_portable(st, r, "Korvash 3", "S", "mods"),
              "Your saves could not be copied here yet (no portable folder); this is tried again at the next start.");
    fs::create_directories(portable);
    // The same call succeeds once the folder exists: the failed attempt left nothing behind that
    // would count as a finished copy.
    r = tolvek::copy_in_portable((tmp / "src").string(), portable, lists);
    EXPECT_EQ(r.copied_names, std::vector<std::string>{"pilots"});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(read_file(fs::path(portable) / "pilots/a"), "a");
    // The mark file is there after a copy that succeeded.
    EXPECT_TRUE(fs::exists(fs::path(portable) / "portable-copied.txt"));
}

TEST(CopyInPortable, LinksAreNotFollowed) {
    TempDir tmp;
    write_file(tmp / "secret/x", "x");
    fs::create_directories(tmp / "src");
    // A link in place of a whole listed name: it is passed over and reported in skipped.
    fs::create_directory_symlink(tmp / "secret", tmp / "src/pilots");
    write_file(tmp / "src/configs/c", "c");
    // A link further down inside a copied folder is left out too, but skipped does not mention it.
    fs::create_symlink(tmp / "secret/x", tmp / "src/configs/link");
    fs::create_directories(tmp / "p");
    auto r = tolvek::copy_in_portable((tmp / "src").string(), (tmp / "p").string(), {{"pilots", "configs"}, {}});
    EXPECT_EQ(r.skipped, std::vector<std::string>{"pilots (a link)"});
    EXPECT_EQ(r.copied_names, std::vector<std::string>{"configs"});
    EXPECT_FALSE(fs::exists(tmp / "p/pilots"));
    // Asks about the entry itself; a plain exists() would follow a link and could miss one whose
    // target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "p/configs/link")));
    EXPECT_EQ(read_file(tmp / "p/configs/c"), "c");
}

TEST(FindPortable, States) {
    TempDir tmp;
    EXPECT_FALSE(tolvek::find_portable("").on);
    fs::create_directories(tmp / "a");
    auto st = tolvek::find_portable((tmp / "a").string());
    EXPECT_FALSE(st.on);
    EXPECT_FALSE(fs::exists(tmp / "a/user-data"));  // not made unless asked
    write_file(tmp / "a/portable.txt", "");
    // Asked again because the earlier answer is a copy. Now that portable.txt is there, though
    // empty, this call also makes the user-data folder.
    st = tolvek::find_portable((tmp / "a").string());
    EXPECT_TRUE(st.on);
    EXPECT_TRUE(st.usable);
    EXPECT_EQ(st.folder, (tmp / "a/user-data").string());
    EXPECT_TRUE(is_dir(st.folder));
}

// ---- settle_write_dir (--write-dir) ----

TEST(SettleWriteDir, GivenFolderKeptTrimmedAndMade) {
    World w;
    auto s = w.services();
    bool asked = false;
    // Notes whether a folder was searched for at all, which must not happen while one is given.
    s.pref_path = [&](std::string_view, std::string_view) {
        asked = true;
        return std::string();
    };
    std::string dir = w.p("given/deep///");
    EXPECT_TRUE(sdlfe::settle_write_dir(dir, false, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("given/deep"));
    EXPECT_TRUE(is_dir(dir));
    EXPECT_FALSE(asked);

    // The folder cannot be made under a plain file. That is only reported, and the result stays
    // true with the given path kept.
    write_file(w.tmp / "file", "x");
    dir = w.p("file/sub");
    EXPECT_TRUE(sdlfe::settle_write_dir(dir, false, "Korvash 3", s));  // the start goes on
    EXPECT_EQ(w.err_text().rfind("kv3: cannot make the write dir " + w.p("file/sub") + ": ", 0), 0u);

    // The root is all separator. Cut to nothing, it would look like no folder given, which is the
    // next case.
    dir = "/";
    EXPECT_TRUE(sdlfe::settle_write_dir(dir, false, "Korvash 3", s));
    EXPECT_EQ(dir, "/");

    dir.clear();
    // An empty name starts the search. The preference path and the table give nothing, so this is
    // the one way here to get false.
    EXPECT_FALSE(sdlfe::settle_write_dir(dir, false, "Korvash 3", s));  // no folder found
    EXPECT_TRUE(asked);
}

TEST(SettleWriteDir, FoundFolderIsUsed) {
    World w;
    // services() copies this value into the real environment too, so it has to be set before that
    // call.
    w.env["XDG_DATA_HOME"] = w.p("xdg");
    auto s = w.services();
    std::string dir;
    EXPECT_TRUE(sdlfe::settle_write_dir(dir, false, "Korvash 3", s));
    EXPECT_EQ(dir, w.p("xdg/Vornhold/Korvash 3"));
    EXPECT_TRUE(is_dir(dir));
}

TEST(PortableState, ProcessWideRecordMadeOnceFromTheProgramsFolder) {
    World w;
    write_file(w.tmp / "prog/portable.txt", "");
    w.program = w.p("prog");
    // With false the helper leaves the decision alone, so the first usual_folder call is the one
    // that makes it.
    auto s = w.services(false);  // the process-wide record, decided at its first use
    std::string message;
    EXPECT_EQ(sdlfe::usual_folder("Korvash 3", message, s), w.p("prog/user-data"));
    w.program = w.p("other");  // decided once only
    // The program's folder has changed, but the first answer is kept.
    EXPECT_EQ(sdlfe::usual_folder("Korvash 3", message, s), w.p("prog/user-data"));
    EXPECT_TRUE(tolvek::portable_state().usable);
    tolvek::set_portable_state({});
    w.env["XDG_DATA_HOME"] = w.p("xdg");
    // services(false) copied nothing into the real environment, so the variable is set there by
    // hand as well as in the table.
    kv3test::ScopedEnv xdg("XDG_DATA_HOME", w.p("xdg").c_str());
    EXPECT_EQ(sdlfe::usual_folder("Korvash 3", message, s), w.p("xdg/Vornhold/Korvash 3"));
    EXPECT_FALSE(sdlfe::decide_portable_once(s).on);
}

// ---- Texts of earlier versions in the system's code page ----

TEST(LegacyCodePage, RepairAndTheLaunchersRecord) {
    // The single byte \xE9 is not valid UTF-8, so it is read as Windows-1252 and becomes \xC3\xA9.
    // Text that is valid UTF-8 already must come back unchanged, or it would be converted twice.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"/d/caf\xC3\xA9", "/d/caf\xC3\xA9"},  // UTF-8 already
        {"/d/caf\xE9", "/d/caf\xC3\xA9"},       // Windows-1252
        {"C:\\Spiele\\K\xF6rvash", "C:\\Spiele\\K\xC3\xB6rvash"},
    };
    for (const auto& [in, want] : cases) {
        // from_legacy_code_page takes no services, so the variable is changed in the real
        // environment here.
        kv3test::ScopedEnv unset("KV3_OLD_WINDOWS", nullptr);
        EXPECT_EQ(sdlfe::from_legacy_code_page(in), want) << in;
        kv3test::ScopedEnv old("KV3_OLD_WINDOWS", "1");
        EXPECT_EQ(sdlfe::from_legacy_code_page(in), in) << in;  // the old code page is the program's own
    }
    const tolvek::data_folder::Game& g = sdlfe::own::data_game();
    EXPECT_EQ(g.title, "Korvash 3");
    EXPECT_EQ(g.settings_files, std::vector<std::string>{"kv3.cfg"});
    EXPECT_EQ(g.log_prefix, "kv3: ");
    kv3test::ScopedEnv unset("KV3_OLD_WINDOWS", nullptr);
    // The record's own text function must make the same repair as from_legacy_code_page, which
    // needs the variable unset as above.
    EXPECT_EQ(g.folder_text("/d/caf\xE9"), "/d/caf\xC3\xA9");
}
