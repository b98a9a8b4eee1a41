// Replacing a file whole: the new bytes reach the path only by the final
// rename, a failed step is told and leaves the old file, and the temporary
// name is the caller's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using platform::FileOp;

const std::string kOld = std::string("old\0bytes\r\n", 11);
const std::string kNew = std::string("new\0longer bytes\n", 17);

// Installs a fault for one test and always takes it out again.
struct Fault {
    explicit Fault(platform::FileFault f) { platform::set_file_fault(std::move(f)); }
    ~Fault() { platform::set_file_fault({}); }
};

// The two forms every caller uses: the bytes at once, or a writer.
enum class Form { text, writer };

bool replace(Form form, const fs::path& path, const std::string& bytes, const char* suffix) {
    if (form == Form::text) return platform::replace_file(path, bytes, suffix);
    return platform::replace_file_with(path, suffix, [&bytes](std::FILE* f) {
        // In small pieces, as a stream would come.
        for (char c : bytes)
            if (std::fputc(static_cast<unsigned char>(c), f) == EOF) return false;
        return true;
    });
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacement, ReplacesOrMakesTheFileThroughTheCallersTemporaryName) {
    for (Form form : {Form::text, Form::writer}) {
        for (const char* suffix : {".tmp", ".new", ".part"}) {
            SCOPED_TRACE(std::string(suffix) + (form == Form::text ? " text" : " writer"));
            kv3test::TempDir dir;
            const fs::path path = dir / "file.txt";
            std::vector<std::pair<FileOp, std::string>> steps;
            Fault watch([&](FileOp op, const fs::path& p) {
                steps.emplace_back(op, p.filename().string());
                return false;
            });

            ASSERT_TRUE(replace(form, path, kOld, suffix));  // nothing there yet
            EXPECT_EQ(kv3test::read_file(path), kOld);
            ASSERT_TRUE(replace(form, path, kNew, suffix));
            EXPECT_EQ(kv3test::read_file(path), kNew);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"file.txt"});

            const std::string temp = std::string("file.txt") + suffix;
            const std::vector<std::pair<FileOp, std::string>> once = {
                {FileOp::make_file, temp}, {FileOp::write, temp}, {FileOp::rename, "file.txt"}};
            ASSERT_EQ(steps.size(), 6u);
            EXPECT_EQ(std::vector(steps.begin(), steps.begin() + 3), once);
            EXPECT_EQ(std::vector(steps.begin() + 3, steps.end()), once);
        }
    }
    kv3test::TempDir dir;
    ASSERT_TRUE(platform::replace_file(dir / "empty", "", ".tmp"));
    EXPECT_EQ(kv3test::read_file(dir / "empty"), "");
}

// Each step refused in turn: the answer is false, the old file is byte for
// byte as it was and the temporary file is gone; without the fault the next
// write goes through.
TEST(FileReplacement, AFailedStepLeavesTheOldFileWholeAndNoTemporaryFile) {
    for (Form form : {Form::text, Form::writer}) {
        for (FileOp failing : {FileOp::make_file, FileOp::write, FileOp::rename}) {
            SCOPED_TRACE(static_cast<int>(failing));
            kv3test::TempDir dir;
            const fs::path path = dir / "record";
            kv3test::write_file(path, kOld);
            {
                Fault fault([failing](FileOp op, const fs::path&) { return op == failing; });
                EXPECT_FALSE(replace(form, path, kNew, ".part"));
            }
            EXPECT_EQ(kv3test::read_file(path), kOld);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"record"});
            EXPECT_TRUE(replace(form, path, kNew, ".part"));
            EXPECT_EQ(kv3test::read_file(path), kNew);
        }
    }
}

// A fault names the path it fails: a test can fail one file among several.
TEST(FileReplacement, AFaultFailsOnlyThePathItNames) {
    kv3test::TempDir dir;
    Fault fault([](FileOp op, const fs::path& p) { return op == FileOp::rename && p.filename() == "b"; });
    EXPECT_TRUE(platform::replace_file(dir / "a", kNew, ".tmp"));
    EXPECT_FALSE(platform::replace_file(dir / "b", kNew, ".tmp"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a"});
}

TEST(FileReplacement, AWriterThatFailsPartWayLeavesTheOldFile) {
    kv3test::TempDir dir;
    const fs::path path = dir / "big";
    kv3test::write_file(path, kOld);
    EXPECT_FALSE(platform::replace_file_with(path, ".tmp", [](std::FILE* f) {
        std::fputs("half of it", f);
        return false;
    }));
    EXPECT_FALSE(platform::replace_file_with(path, ".tmp", nullptr));
    EXPECT_EQ(kv3test::read_file(path), kOld);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"big"});
}

// What already holds the temporary name and is no file of ours is never
// opened, written through or removed; the old file stays.
TEST(FileReplacement, SomethingElseHoldingTheTemporaryNameIsLeftAlone) {
    kv3test::TempDir dir;
    const fs::path path = dir / "kv3.cfg";
    const fs::path temp = dir / "kv3.cfg.tmp";
    const fs::path other = dir / "other";
    struct Case {
        const char* name;
        void (*make)(const fs::path& temp, const fs::path& other);
        void (*check)(const fs::path& temp, const fs::path& other);
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& t, const fs::path&) { kv3test::write_file(t / "inside", "x"); },
         [](const fs::path& t, const fs::path&) { EXPECT_EQ(kv3test::read_file(t / "inside"), "x"); }},
        {"a link to a file",
         [](const fs::path& t, const fs::path& o) {
             kv3test::write_file(o, "theirs");
             fs::create_symlink(o, t);
         },
         [](const fs::path& t, const fs::path& o) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_EQ(kv3test::read_file(o), "theirs");
         }},
        {"a link to nothing", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); },
         [](const fs::path& t, const fs::path& o) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_FALSE(fs::exists(o));
         }},
        {"a fifo", [](const fs::path& t, const fs::path&) { kv3test::make_fifo(t); },
         [](const fs::path& t, const fs::path&) { EXPECT_TRUE(fs::is_fifo(t)); }},
        {"a file with another name",
         [](const fs::path& t, const fs::path& o) {
             kv3test::write_file(o, "theirs");
             fs::create_hard_link(o, t);
         },
         [](const fs::path& t, const fs::path& o) {
             EXPECT_EQ(kv3test::read_file(t), "theirs");
             EXPECT_EQ(kv3test::read_file(o), "theirs");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(path, kOld);
        c.make(temp, other);
        EXPECT_FALSE(platform::replace_file(path, kNew, ".tmp"));
        platform::FileReplacement r;
        EXPECT_FALSE(r.open(path, ".tmp"));
        EXPECT_EQ(r.file(), nullptr);
        c.check(temp, other);
        EXPECT_EQ(kv3test::read_file(path), kOld);
        fs::remove_all(temp);
        fs::remove_all(other);
    }
}

// A temporary file of ours left by an earlier run that stopped part-way is
// emptied and used; none of its bytes reach the new file.
TEST(FileReplacement, AnEarlierRunsTemporaryFileIsReused) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "a", kOld);
    kv3test::write_file(dir / "a.new", "a much longer cut-off earlier write");
    EXPECT_TRUE(platform::replace_file(dir / "a", "short", ".new"));
    EXPECT_EQ(kv3test::read_file(dir / "a"), "short");
    EXPECT_FALSE(fs::exists(dir / "a.new"));
}

TEST(FileReplacement, ARenameTheSystemRefusesLeavesWhatWasThere) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "folder" / "inside", "x");  // no file can replace a folder
    EXPECT_FALSE(platform::replace_file(dir / "folder", kNew, ".tmp"));
    EXPECT_EQ(kv3test::read_file(dir / "folder" / "inside"), "x");
    EXPECT_FALSE(fs::exists(dir / "folder.tmp"));
    EXPECT_FALSE(platform::replace_file(dir / "no-folder" / "f", kNew, ".tmp"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
}

// The form that spans several calls: nothing reaches the path before commit,
// and a replacement dropped or abandoned takes its temporary file along.
TEST(FileReplacement, AReplacementUnderWayReachesThePathOnlyOnCommit) {
    kv3test::TempDir dir;
    const fs::path path = dir / "pilot.kv3";
    kv3test::write_file(path, kOld);
    {
        platform::FileReplacement r;
        ASSERT_TRUE(r.open(path, ".tmp"));
        EXPECT_FALSE(r.open(path, ".tmp"));  // one at a time
        std::fputs("abc", r.file());
        std::rewind(r.file());  // open for reading too
        char back[4] = {};
        EXPECT_EQ(std::fread(back, 1, 3, r.file()), 3u);
        EXPECT_EQ(std::string(back), "abc");
        EXPECT_EQ(kv3test::read_file(path), kOld);
        EXPECT_TRUE(fs::exists(dir / "pilot.kv3.tmp"));
    }  // dropped
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pilot.kv3"});
    EXPECT_EQ(kv3test::read_file(path), kOld);

    platform::FileReplacement r;
    EXPECT_FALSE(r.commit());        // nothing open
    EXPECT_FALSE(r.open(path, ""));  // the temporary name would be the file itself
    ASSERT_TRUE(r.open(path, ".tmp"));
    std::fputs("abc", r.file());
    r.abandon();
    EXPECT_EQ(r.file(), nullptr);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pilot.kv3"});

    ASSERT_TRUE(r.open(path, ".tmp"));
    std::fputs("abc", r.file());
    EXPECT_FALSE(r.commit(false));  // the caller's own writes went wrong
    EXPECT_EQ(kv3test::read_file(path), kOld);

    ASSERT_TRUE(r.open(path, ".tmp"));
    std::fputs("abc", r.file());
    EXPECT_TRUE(r.commit());
    EXPECT_EQ(kv3test::read_file(path), "abc");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pilot.kv3"});
}

}  // namespace

namespace {

// A file another program wrote whole under its temporary name (a download)
// replaces the old one in the one rename, or not at all.
TEST(FileReplacement, AFinishedTemporaryFileReplacesTheOldOneInOneRename) {
    kv3test::TempDir dir;
    const fs::path path = dir / "kv3.zip";
    kv3test::write_file(path, kOld);
    kv3test::write_file(dir / "kv3.zip.part", kNew);
    {
        Fault fault([&](FileOp op, const fs::path& p) { return op == FileOp::rename && p == path; });
        EXPECT_FALSE(platform::rename_into_place(dir / "kv3.zip.part", path));
    }
    EXPECT_EQ(kv3test::read_file(path), kOld);
    EXPECT_EQ(kv3test::read_file(dir / "kv3.zip.part"), kNew);  // the caller's to remove
    EXPECT_TRUE(platform::rename_into_place(dir / "kv3.zip.part", path));
    EXPECT_EQ(kv3test::read_file(path), kNew);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kv3.zip"});
    // Nothing to put in place: the old file stays.
    EXPECT_FALSE(platform::rename_into_place(dir / "missing.part", path));
    EXPECT_EQ(kv3test::read_file(path), kNew);
}

// Only a file is replaced by a file: a folder, a fifo, a socket and a link
// to one of them stay what they were, whichever form writes, and no temporary
// file is left beside them. (Never a real device node: a test that got this
// wrong as root would replace it.)
TEST(FileReplacement, WhatIsNoRegularFileIsNeverReplaced) {
    struct Target {
        const char* name;
        void (*make)(const fs::path& path, const fs::path& other);
        fs::file_type type;  // of the path itself, links not followed
        int error;
    };
    const Target targets[] = {
        {"a folder", [](const fs::path& p, const fs::path&) { fs::create_directories(p); },
         fs::file_type::directory, EISDIR},
        {"a fifo", [](const fs::path& p, const fs::path&) { kv3test::make_fifo(p); }, fs::file_type::fifo,
         EINVAL},
        {"a socket", [](const fs::path& p, const fs::path&) { kv3test::make_socket(p); },
         fs::file_type::socket, EINVAL},
        {"a link to a fifo",
         [](const fs::path& p, const fs::path& o) {
             kv3test::make_fifo(o);
             fs::create_symlink(o, p);
         },
         fs::file_type::symlink, EINVAL},
        {"a link to a folder",
         [](const fs::path& p, const fs::path& o) {
             fs::create_directories(o);
             fs::create_symlink(o, p);
         },
         fs::file_type::symlink, EISDIR},
    };
    enum class Writer { text, writer, replacement, rename };
    const Writer writers[] = {Writer::text, Writer::writer, Writer::replacement, Writer::rename};
    for (const Target& t : targets) {
        for (const Writer w : writers) {
            SCOPED_TRACE(std::string(t.name) + ", writer " + std::to_string(static_cast<int>(w)));
            kv3test::TempDir dir;
            const fs::path path = dir / "target";
            const fs::path other = dir / "other";
            t.make(path, other);
            errno = 0;
            bool done = false;
            switch (w) {
                case Writer::text:
                    done = replace(Form::text, path, kNew, ".part");
                    break;
                case Writer::writer:
                    done = replace(Form::writer, path, kNew, ".part");
                    break;
                case Writer::replacement: {
                    platform::FileReplacement r;
                    done = r.open(path, ".part") && std::fputs("x", r.file()) >= 0 && r.commit();
                    break;
                }
                case Writer::rename:
                    kv3test::write_file(dir / "target.part", kNew);
                    done = platform::rename_into_place(dir / "target.part", path);
                    fs::remove(dir / "target.part");
                    break;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(errno, t.error);
            EXPECT_EQ(fs::symlink_status(path).type(), t.type);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "target.part")));
            EXPECT_EQ(names_in(dir.path()).size(), fs::exists(other) ? 2u : 1u);
        }
    }
}

// The path that changes into something else while its replacement is written
// is still not replaced.
TEST(FileReplacement, APathThatBecameAFifoMeanwhileIsNotReplaced) {
    kv3test::TempDir dir;
    const fs::path path = dir / "shot.bmp";
    kv3test::write_file(path, kOld);
    platform::FileReplacement r;
    ASSERT_TRUE(r.open(path, ".part"));
    fs::remove(path);
    kv3test::make_fifo(path);
    EXPECT_FALSE(r.commit());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path)));
    EXPECT_FALSE(fs::exists(dir / "shot.bmp.part"));
}

}  // namespace
