#include <gtest/gtest.h>

#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/staging/faults.h"
#include "tolvek/staging/staging.h"
#include "tree.h"

namespace {

namespace fs = std::filesystem;
using stagetest::build;
using stagetest::read;
using Rows = std::vector<std::string>;

std::string mark(const std::string& phase_line) {
    return std::string(".tolvek-filling.txt=") + tolvek::kFillingMarkFirstLine + "\n" + phase_line + "\n";
}

// Every state a swap can be cut off in, built on disk, and what the next
// stage request leaves behind.
TEST(Staging, RecoveryOfEveryState) {
    struct Case {
        const char* state;
        Rows on_disk;
        bool had_mark;
        Rows after;
    };
    const Case cases[] = {
        {"staging",
         {"a=old", "sub/b=old", ".tolvek-stage/a=new", ".tolvek-old/x=left"},
         false,
         {"a=old", "sub/b=old"}},
        {"clearing",
         {mark("phase=clear"), "a=old", ".tolvek-old/sub/b=old", ".tolvek-stage/a=new", ".tolvek-stage/c=new"},
         true,
         {"a=new", "c=new"}},
        {"moving up",
         {mark("phase=up"), ".tolvek-old/a=old", ".tolvek-old/sub/b=old", "a=new", ".tolvek-stage/c=new"},
         true,
         {"a=new", "c=new"}},
        {"cleaning up", {mark("phase=up"), "a=new", "c=new", ".tolvek-old/sub/b=old", ".tolvek-stage/"}, true,
         {"a=new", "c=new"}},
        {"done", {"a=new", "c=new"}, false, {"a=new", "c=new"}},
        {"up, no stage, nothing aside", {mark("phase=up"), "a=new", ".tolvek-old/"}, true, {"a=new"}},
        // The mended row: the old entries aside are all there is; they and the
        // mark stay, and the target reads as not whole.
        {"up, no stage, old entries aside",
         {mark("phase=up"), "a=new", ".tolvek-old/sub/b=old"},
         true,
         {mark("phase=up"), ".tolvek-old/sub/b=old", "a=new"}},
        {"clear, no stage", {mark("phase=clear"), "a=old", ".tolvek-old/sub/b=old"}, true,
         {"a=old", "sub/b=old"}},
        {"empty phase", {mark("phase="), ".tolvek-old/a=old"}, true, {"a=old"}},
        {"no phase line", {".tolvek-filling.txt=A new copy", ".tolvek-old/a=old"}, true, {"a=old"}},
        // The first line is never read for the phase: a mark of one "phase=up"
        // line is not one the swap wrote, and is undone like a cut-off mark.
        {"phase only on the first line", {".tolvek-filling.txt=phase=up\n", "a=new", ".tolvek-old/b=old"}, true,
         {"a=new", "b=old"}},
        {"phase only on the first line, stage whole",
         {".tolvek-filling.txt=phase=up\n", "a=old", ".tolvek-stage/c=new"},
         true,
         {"c=new"}},
        {"last phase line counts",
         {".tolvek-filling.txt=x\nphase=up\nphase=clear\n", "a=old", ".tolvek-stage/a=new"},
         true,
         {"a=new"}},
        {"up with a space and a carriage return",
         {".tolvek-filling.txt=x\nphase=up \r\n", ".tolvek-stage/a=new"},
         true,
         {"a=new"}},
        {"lock stays", {mark("phase=up"), ".tolvek-lock=l", ".tolvek-stage/a=new"}, true,
         {".tolvek-lock=l", "a=new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        kv3test::TempDir dir;
        const fs::path target = dir / "k3";
        build(target, c.on_disk);
        for (const std::string& row : c.on_disk)
            if (row.starts_with(".tolvek-filling.txt="))
                kv3test::save_seed("fuzz_staging_mark", c.state, row.substr(row.find('=') + 1));
        EXPECT_EQ(tolvek::recover_staging(target.string()), c.had_mark);
        build(target, {});
        const std::string stage = tolvek::stage_folder(target.string());
        EXPECT_EQ(stage, (target / ".tolvek-stage").string());
        EXPECT_EQ(read(target), c.after);
        const bool marked = std::any_of(c.after.begin(), c.after.end(), [](const std::string& row) {
            return row.starts_with(".tolvek-filling.txt");
        });
        EXPECT_EQ(tolvek::has_filling_mark(target.string()), marked);
    }
}

TEST(Staging, MarkOfAPhaseThatCannotBeWrittenLeavesTheLastOneWhole) {
    struct Case {
        const char* what;
        tolvek::StagingFaults faults;
        platform::FileFault file_fault;
    };
    const Case cases[] = {
        {"opening refused", stagetest::on_write([](const fs::path&) { return 1; }), nullptr},
        {"a write refused", stagetest::on_write([](const fs::path&) { return 2; }), nullptr},
        {"the system's write refused",
         {},
         [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::write; }},
        {"the rename refused",
         {},
         [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        ASSERT_TRUE(tolvek::write_filling_mark(dir.path(), "clear"));
        const std::string before = kv3test::read_file(dir / ".tolvek-filling.txt");
        tolvek::set_staging_faults(c.faults);
        platform::set_file_fault(c.file_fault);
        EXPECT_FALSE(tolvek::write_filling_mark(dir.path(), "up"));
        platform::set_file_fault(nullptr);
        tolvek::set_staging_faults({});
        EXPECT_EQ(kv3test::read_file(dir / ".tolvek-filling.txt"), before);
        EXPECT_EQ(tolvek::read_filling_phase(dir.path()), "clear");
        EXPECT_FALSE(fs::exists(dir / ".tolvek-filling.txt.part"));
    }
}

TEST(Staging, AFirstMarkCutOffWhileWrittenIsNoContent) {
    // The process ended while the first mark of a fresh target was written:
    // its temporary file is all the target holds, and the next swap goes on.
    kv3test::TempDir dir;
    const fs::path target = dir / "k3";
    build(target, {".tolvek-filling.txt.part=A new copy"});
    const std::string stage = tolvek::stage_folder(target.string());
    build(stage, {"a=new"});
    std::error_code error;
    EXPECT_TRUE(tolvek::swap_in_stage(stage, target.string(), "m", error)) << error.message();
    EXPECT_EQ(read(target), Rows{"a=new"});
}

TEST(Staging, PhaseIsRead) {
    kv3test::TempDir dir;
    // The mark is a text for the player to open: Windows' own line ends there.
#ifdef _WIN32
    const std::string line_end = "\r\n";
#else
    const std::string line_end = "\n";
#endif
    for (const char* phase : {"clear", "up"}) {
        ASSERT_TRUE(tolvek::write_filling_mark(dir.path(), phase));
        EXPECT_EQ(tolvek::read_filling_phase(dir.path()), phase);
        EXPECT_EQ(kv3test::read_file(dir / ".tolvek-filling.txt"),
                  std::string(tolvek::kFillingMarkFirstLine) + line_end + "phase=" + phase + line_end);
    }
    for (const char* text : {"phase=up\n", "phase=up", "phase=up\r\nphase=\n"}) {
        kv3test::write_file(dir / ".tolvek-filling.txt", text);
        EXPECT_EQ(tolvek::read_filling_phase(dir.path()), "") << text;
    }
    fs::remove(dir / ".tolvek-filling.txt");
    EXPECT_EQ(tolvek::read_filling_phase(dir.path()), "");
    fs::create_directory(dir / ".tolvek-filling.txt");
    EXPECT_FALSE(tolvek::has_filling_mark(dir.path().string()));
}

TEST(Staging, StageOfSomethingNotAFolder) {
    kv3test::TempDir dir;
    build(dir / "real", {"a=1"});
    kv3test::write_file(dir / "file", "x");
    std::vector<const char*> names = {"missing", "file"};
#ifndef _WIN32
    // Wine makes no link a program asks for.
    fs::create_directory_symlink(dir / "real", dir / "link");
    names.push_back("link");
#endif
    for (const char* name : names) {
        const std::string target = (dir / name).string();
        EXPECT_EQ(tolvek::stage_folder(target), target + ".new") << name;
    }
}

TEST(Staging, SwapInStage) {
    struct Case {
        const char* what;
        Rows target;
        bool ok;
        std::errc error;
        Rows after;
    };
    const Case cases[] = {
        {"marked", {"kv3-install.txt=", "a=old", "gone=old", ".tolvek-lock=l"}, true, {},
         {".tolvek-lock=l", "a=new", "kv3-install.txt=new"}},
        {"only staging names", {".tolvek-old/x=1"}, true, {}, {"a=new", "kv3-install.txt=new"}},
        {"foreign file", {"mine=keep"}, false, std::errc::directory_not_empty,
         {".tolvek-stage/a=new", ".tolvek-stage/kv3-install.txt=new", "mine=keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        const fs::path target = dir / "k3";
        build(target, c.target);
        const std::string stage = tolvek::stage_folder(target.string());
        build(stage, {"a=new", "kv3-install.txt=new", ".tolvek-lock=staged"});
        std::error_code error;
        EXPECT_EQ(tolvek::swap_in_stage(stage, target.string(), "kv3-install.txt", error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, std::make_error_condition(c.error));
        }
        Rows after = read(target);
        // The stage's own lock file is never moved: it goes with the stage.
        std::erase(after, ".tolvek-stage/.tolvek-lock=staged");
        EXPECT_EQ(after, c.after);
    }
}

TEST(Staging, SwapIntoAMissingTargetGoesBeside) {
    kv3test::TempDir dir;
    const fs::path target = dir / "deep" / "k3";
    const std::string stage = tolvek::stage_folder(target.string());
    build(stage, {"a=new"});
    std::error_code error;
    EXPECT_TRUE(tolvek::swap_in_stage(stage, target.string(), "kv3-install.txt", error));
    EXPECT_EQ(read(target), Rows{"a=new"});
    EXPECT_FALSE(fs::exists(stage));
}

TEST(Staging, TargetThatIsNoFolder) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "k3", "file");
    build(dir / "k3x", {});
    std::error_code error;
    EXPECT_FALSE(tolvek::swap_in_stage((dir / "k3" / ".tolvek-stage").string(), (dir / "k3").string(), "m", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(Staging, FailuresPutEverythingBack) {
    struct Case {
        const char* what;
        tolvek::StagingFaults faults;
        std::errc error;
        // A step of the program's one file writer made to fail (the mark
        // goes through it like every file that replaces another).
        platform::FileFault file_fault = nullptr;
    };
    int moves_up = 0;
    const Case cases[] = {
        {"mark cannot be written at clear",
         stagetest::on_write([](const fs::path&) { return 2; }),
         std::errc::permission_denied},
        {"mark cannot be written at up",
         stagetest::on_write(
              [n = 0](const fs::path&) mutable {
                  return ++n == 2 ? 1 : 0;
              }),
         std::errc::permission_denied},
        {"the mark's rename refused at clear",
         {},
         std::errc::permission_denied,
         [](platform::FileOp op, const fs::path& p) {
             return op == platform::FileOp::rename && p.filename() == ".tolvek-filling.txt";
         }},
        {"the mark's temporary file refused at up",
         {},
         std::errc::permission_denied,
         [n = 0](platform::FileOp op, const fs::path& p) mutable {
             return op == platform::FileOp::make_file && p.filename() == ".tolvek-filling.txt.part" &&
                    ++n == 2;
         }},
        {"moving aside fails",
         stagetest::on_move(
              [](const fs::path&, const fs::path& to) {
                  return to.filename() == "b" && to.parent_path().filename() == ".tolvek-old"
                             ? std::make_error_code(std::errc::io_error)
                             : std::error_code{};
              }),
         std::errc::io_error},
        {"moving up fails half-way",
         stagetest::on_move(
              [&](const fs::path& from, const fs::path&) {
                  if (from.parent_path().filename() != ".tolvek-stage") return std::error_code{};
                  return ++moves_up == 2 ? std::make_error_code(std::errc::io_error) : std::error_code{};
              }),
         std::errc::io_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moves_up = 0;
        kv3test::TempDir dir;
        const fs::path target = dir / "k3";
        build(target, {"m=", "a=old", "b=old"});
        const std::string stage = tolvek::stage_folder(target.string());
        build(stage, {"a=new", "c=new", "d=new"});
        tolvek::set_staging_faults(c.faults);
        platform::set_file_fault(c.file_fault);
        std::error_code error;
        EXPECT_FALSE(tolvek::swap_in_stage(stage, target.string(), "m", error));
        platform::set_file_fault(nullptr);
        tolvek::set_staging_faults({});
        EXPECT_EQ(error, std::make_error_condition(c.error));
        EXPECT_EQ(read(target), (Rows{".tolvek-stage/a=new", ".tolvek-stage/c=new", ".tolvek-stage/d=new",
                                      "a=old", "b=old", "m="}));
    }
}

TEST(Staging, UndoThatCannotMoveBackKeepsTheMark) {
    kv3test::TempDir dir;
    const fs::path target = dir / "k3";
    build(target, {"m=", "a=old"});
    const std::string stage = tolvek::stage_folder(target.string());
    build(stage, {"a=new"});
    tolvek::set_staging_faults(stagetest::on_move([](const fs::path& from, const fs::path&) {
        // Everything up fails, and so does the way back of the old entry.
        return from.parent_path().filename() == ".tolvek-stage" || from.parent_path().filename() == ".tolvek-old"
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code{};
    }));
    std::error_code error;
    EXPECT_FALSE(tolvek::swap_in_stage(stage, target.string(), "m", error));
    tolvek::set_staging_faults({});
    EXPECT_TRUE(tolvek::has_filling_mark(target.string()));
    EXPECT_EQ(tolvek::read_filling_phase(target), "up");
    // The next request finishes the swap from the stage that is still there.
    tolvek::stage_folder(target.string());
    EXPECT_EQ(read(target), Rows{"a=new"});
}

}  // namespace

namespace {

// Entries of the same name in the destination, file or folder, are replaced;
// the staging names stay where they are.
TEST(Staging, MoveEntriesReplacesAndLeavesStagingNames) {
    kv3test::TempDir dir;
    build(dir / "from", {"a=new", "sub/x=new", ".tolvek-lock=l", ".tolvek-old/k=1"});
    build(dir / "to", {"a/deep=old", "sub=old-file", "other=keep"});
    std::vector<std::string> moved;
    std::error_code error;
    ASSERT_TRUE(tolvek::move_entries(dir / "from", dir / "to", &moved, error));
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"a", "sub"}));
    EXPECT_EQ(read(dir / "to"), (Rows{"a=new", "other=keep", "sub/x=new"}));
    EXPECT_EQ(read(dir / "from"), (Rows{".tolvek-lock=l", ".tolvek-old/k=1"}));
    EXPECT_FALSE(tolvek::move_entries(dir / "missing", dir / "to", nullptr, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
