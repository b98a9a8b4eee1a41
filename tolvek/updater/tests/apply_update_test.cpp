// Applying a verified update to a folder copy: the steps and refusals in their
// order, the backup first, a stale ".new" removed only when it holds the
// program, a kept name in the update refused, no mark when the script cannot
// be written or started; and the whole road through the shell helper.
#include "tolvek/updater/apply_update.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/updater/tests/tar_writer.h"
#include "tolvek/updater/updated_mark.h"
#include "tolvek/updater/work_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;
using tolvek::Outcome;

const std::string kSum(64, 'a');

struct Copy {
    kv3test::TempDir dir;
    UpdateSource source;
    fs::path game;
    std::string kit;
    std::vector<std::vector<std::string>> started;
    std::string started_in;
    bool start_answer = true;

    Copy() {
        game = dir / "Korvash";
        kv3test::write_file(game / "kv3", "old program");
        kv3test::write_file(game / "data" / "a.qbd", "old");
        kv3test::write_file(game / "virirod-files.sha256", kSum + "  kv3\n" + kSum + "  data/a.qbd\n");
        kv3test::write_file(game / "mods" / "m.txt", "the player's mod");
        source.identity.game = "kv3";
        source.identity.version_tag = "v1.11.0";
        source.keep_names = {"mods"};
        source.work_base = (dir / "work").string();
        fs::create_directories(dir / "work");
        kit = (dir / "kit").string();
    }

    std::string download(const std::vector<kv3test::TarEntry>& entries) {
        const fs::path path = dir / "kv3-1.12.0.tar";
        kv3test::write_file(path, kv3test::tar_of(entries));
        return path.string();
    }

    std::string release(const std::string& marker) {
        return download(
            {{"kv3-1.12.0/kv3", '0', 0755,
              "#!/bin/sh\necho started >" + marker + ".part && mv " + marker + ".part " + marker + "\n"},
             {"kv3-1.12.0/data/a.qbd", '0', 0644, "new"},
             {"kv3-1.12.0/virirod-files.sha256", '0', 0644, kSum + "  kv3\n" + kSum + "  data/a.qbd\n"}});
    }

    Outcome apply(const std::string& file, std::int32_t kind = 4, std::uint32_t pid = 0) {
        ApplyHooks hooks;
        hooks.program = (game / "kv3").string();
        hooks.pid = pid;
        hooks.start = [this](const std::vector<std::string>& args, const std::string& folder) {
            started.push_back(args);
            started_in = folder;
            return start_answer;
        };
        return apply_update_with(source, kind, kit, file, true, "v1.12.0", "https://counts.example.org/c",
                                 hooks);
    }

    fs::path work() const {
        std::string error;
        return update_download_mark(source.work_base, source, error);
    }
    bool marked() const { return fs::exists(fs::path(kit) / "tolvek-updated.txt"); }
};

// The pid of a process that has ended and been reaped.
std::uint32_t ended_pid(const fs::path& dir) {
    const fs::path file = dir / "pid";
    EXPECT_EQ(kv3test::run("sh -c 'echo $$ >" + file.string() + "'"), 0);
    return static_cast<std::uint32_t>(std::stoul(kv3test::read_file(file)));
}

TEST(ApplyUpdate, AFolderCopyIsUnpackedMarkedAndItsHelperStarted) {
    Copy c;
    const fs::path marker = c.dir / "marker";
    const Outcome out = c.apply(c.release(marker.string()), 4, ended_pid(c.dir.path()));
    ASSERT_TRUE(out.ok) << out.text;
    EXPECT_EQ(out.text, "The game closes now, updates and starts again.");
    EXPECT_EQ(out.folder, "");
    EXPECT_EQ(kv3test::read_file(c.dir / "Korvash.new" / "data" / "a.qbd"), "new");
    EXPECT_FALSE(fs::exists(c.dir / "kv3-1.12.0.tar"));
    const fs::path script = c.work() / "tolvek-update.sh";
    ASSERT_TRUE(fs::exists(script));
    ASSERT_EQ(c.started.size(), 1u);
    EXPECT_EQ(c.started[0], (std::vector<std::string>{"/bin/sh", script.string()}));
    EXPECT_EQ(c.started_in, c.work().string());
    EXPECT_EQ(kv3test::read_file(fs::path(c.kit) / "tolvek-updated.txt"),
              updated_mark_text(UpdatedMark{"1.11.0", "1.12.0", "https://counts.example.org/c", true, ""}));

    // What the helper does once the game has ended: the new copy in place with
    // the player's mod carried over, the old one gone, the game started again.
    ASSERT_EQ(kv3test::run("/bin/sh " + script.string()), 0);
    EXPECT_EQ(kv3test::read_file(c.game / "data" / "a.qbd"), "new");
    EXPECT_EQ(kv3test::read_file(c.game / "mods" / "m.txt"), "the player's mod");
    EXPECT_FALSE(fs::exists(c.dir / "Korvash.new"));
    EXPECT_FALSE(fs::exists(c.dir / "Korvash.old"));
    EXPECT_FALSE(fs::exists(script));
    // The restarted program runs in the background and renames its marker into
    // place once written, so the marker that is there is whole.
    ASSERT_TRUE(kv3test::wait_until([&marker] {
        std::error_code ec;
        return fs::exists(marker, ec);
    }));
    EXPECT_EQ(kv3test::read_file(marker), "started\n");
}

TEST(ApplyUpdate, TheRefusalsInTheirOrder) {
    {  // A development copy is refused before anything is looked at.
        Copy c;
        const Outcome out = c.apply(c.release("/dev/null"), 1);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, "This copy can't update itself: get the new version from its release page.");
        EXPECT_TRUE(fs::exists(c.dir / "kv3-1.12.0.tar"));
    }
    {  // An ".old" that is not this game's.
        Copy c;
        kv3test::write_file(c.dir / "Korvash.old" / "other", "x");
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_EQ(out.text,
                  c.game.string() +
                      ".old is in the way and is not this game's: move it elsewhere, then the update can go "
                      "on.");
        EXPECT_TRUE(c.started.empty());
    }
    {  // Kinds 5 and 6 are refused after the backup is made.
        Copy c;
        kv3test::write_file(c.dir / "Korvash.AppImage", "x");
        c.source.player_paths = {(c.game / "mods" / "m.txt").string()};
        ApplyHooks hooks;
        hooks.program = (c.dir / "Korvash.AppImage").string();
        hooks.start = [](const std::vector<std::string>&, const std::string&) { return true; };
        const Outcome out =
            apply_update_with(c.source, 5, c.kit, c.release("/dev/null"), false, "1.12.0", "", hooks);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text,
                  "This copy can't update itself on this system: get the new version from its release page.");
        EXPECT_FALSE(out.folder.empty());
        EXPECT_TRUE(fs::exists(out.folder));
        EXPECT_FALSE(c.marked());
    }
    {  // A ".new" without the program is not this game's.
        Copy c;
        kv3test::write_file(c.dir / "Korvash.new" / "someone-else", "x");
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_EQ(out.text, (c.dir / "Korvash.new").string() + " is in the way and is not this game's.");
        EXPECT_TRUE(fs::exists(c.dir / "Korvash.new" / "someone-else"));
    }
    {  // A stale ".new" holding the program is removed and the update goes on.
        Copy c;
        kv3test::write_file(c.dir / "Korvash.new" / "kv3", "stale");
        kv3test::write_file(c.dir / "Korvash.new" / "stale-only", "x");
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_TRUE(out.ok) << out.text;
        EXPECT_FALSE(fs::exists(c.dir / "Korvash.new" / "stale-only"));
    }
    {  // The archive cannot be unpacked.
        Copy c;
        const Outcome out = c.apply(c.download({{"../escape", '0', 0644, "x"}}));
        EXPECT_EQ(out.text, "The update could not be unpacked: the download holds an unsafe path: ../escape");
        EXPECT_FALSE(fs::exists(c.dir / "Korvash.new"));
    }
    {  // The update ships a name that stays with the copy.
        Copy c;
        const Outcome out = c.apply(c.download({{"v/kv3", '0', 0755, "p"}, {"v/mods/x", '0', 0644, "x"}}));
        EXPECT_EQ(out.text,
                  "The update holds mods, which stays with this copy (no release ships it): nothing was "
                  "changed.");
        EXPECT_FALSE(fs::exists(c.dir / "Korvash.new"));
        EXPECT_FALSE(fs::exists(c.dir / "kv3-1.12.0.tar"));
        EXPECT_TRUE(c.started.empty());
        EXPECT_FALSE(c.marked());
    }
    {  // A path the script cannot carry: the unpacked copy stays for the next attempt.
        Copy c;
        c.source.keep_names = {"mods", "100%"};
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_EQ(out.text, "This copy's path has a character the updater can't carry (% or \").");
        EXPECT_TRUE(fs::exists(c.dir / "Korvash.new" / "kv3"));
        EXPECT_FALSE(c.marked());
    }
}

TEST(ApplyUpdate, NoMarkWhenTheHelperCannotStartOrItsScriptCannotBeWritten) {
    {
        Copy c;
        c.start_answer = false;
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, "The updater could not be started.");
        EXPECT_FALSE(c.marked());
        EXPECT_TRUE(fs::exists(c.work() / "tolvek-update.sh"));
    }
    {
        Copy c;
        c.source.player_paths = {(c.game / "mods" / "m.txt").string()};
        // A folder where the script goes: the rename into place fails.
        fs::create_directories(c.work() / "tolvek-update.sh" / "blocked");
        const Outcome out = c.apply(c.release("/dev/null"));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, "The updater's script could not be written, so nothing was changed.");
        EXPECT_FALSE(out.folder.empty());  // the backup is part of every later result
        EXPECT_TRUE(c.started.empty());
        EXPECT_FALSE(c.marked());
    }
    {
        Copy c;
        // A write of the script that fails part way.
        platform::set_file_fault([](platform::FileOp op, const std::filesystem::path& path) {
            return op == platform::FileOp::write && path.filename().string().starts_with("tolvek-update.sh");
        });
        const Outcome out = c.apply(c.release("/dev/null"));
        platform::set_file_fault({});
        EXPECT_EQ(out.text, "The updater's script could not be written, so nothing was changed.");
        EXPECT_TRUE(c.started.empty());
        EXPECT_FALSE(c.marked());
    }
}

}  // namespace
