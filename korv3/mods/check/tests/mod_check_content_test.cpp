// The check of a mod's build scripts and sounds: each script of interp.qbd
// read as the interpreter reads it and counted, whatever its state; each sound
// of a sounds archive tried on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/interp_archive_writer.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

using Lines = std::vector<std::string>;

// Keeps the place and the fault of each warning about a file under qbd/. "warning: " is 9
// characters long, so "warning: qbd/a.qbd: bad. The rebuild: ..." becomes "qbd/a.qbd: bad". If the
// closing phrase is absent, the length is huge and substr stops at the end of the line.
Lines warnings_of(const Lines& lines) {
    Lines w;
    for (const std::string& l : lines)
        if (l.starts_with("warning: qbd/")) w.push_back(l.substr(9, l.find(". The rebuild") - 9));
    return w;
}

TEST(ModCheckContent, ScriptsOfInterpQbdAreEachReadAndCounted) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // A record of length 0 ends a script.
    const std::string end(4, '\0');
    // Two of the five scripts are broken on purpose: far.gs has its place set to 0x7fffff00, and
    // the last record of cut.gs claims 0x40 = 64 bytes with none of them behind it. e.gs holds
    // nothing but the end mark and must pass without a warning.
    tree.mod_txt("m", {"name=M"})
        .interp("m", {{"a.gs", {{"set", "x", "1"}}, 0, std::nullopt, end},
                      {"b.gs", {{"echo", "b"}}, 0, std::nullopt, end},
                      {"far.gs", {{"echo"}}, 0, 0x7fffff00u, end},
                      {"cut.gs", {{"echo", "c"}}, 0, std::nullopt, std::string("\x40\x00\x00\x00", 4)},
                      {"e.gs", {}, 0, std::nullopt, end}});
    const korv3::Mounts before = korv3::mount_list();
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
    EXPECT_EQ(warnings_of(lines), (Lines{"qbd/interp.qbd: script far.gs: its place in the file is past the file's end",
                                        "qbd/interp.qbd: script cut.gs: a line of it runs past the script's end"}));
    // All five scripts count as entries, the two broken ones included; the two files are mod.txt
    // and interp.qbd.
    EXPECT_EQ(lines.back(), "2 files, 0 archives, 5 reader entries checked; 0 errors, 2 warnings");
    EXPECT_EQ(korv3::mount_list().folders, before.folders);
}

TEST(ModCheckContent, ASoundThatDoesNotReadIsPlacedAtItsEntry) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "qbd/soundsH.qbd", kv3test::build_qbd({{"boom", ""}, {"hiss", "x"}}));
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
    const Lines w = warnings_of(lines);
    // Stops the test here when there is no warning, since w[0] below needs one.
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0], "qbd/soundsH.qbd: sound boom: it cannot be read as a sound");
    EXPECT_NE(lines.back().find("1 archives, 2 reader entries checked"), std::string::npos) << lines.back();
}

TEST(ModCheckContent, AnAnimQbdThatCannotBeReadIsLeftOutAndTheTableIsBack) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "qbd/c1/anim.qbd", "not animations");
    // The animation table belongs to the whole process, so a marker name is put in it first;
    // finding the marker after the check shows that the table was put back.
    qeff::anim_table().file_name = "the process's";
    korv3::ModFindings f;
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, &f);
    EXPECT_EQ(warnings_of(lines), Lines{"qbd/c1/anim.qbd: its animations cannot be read"});
    EXPECT_EQ(f.left_out, Lines{"qbd/c1/anim.qbd"});
    EXPECT_EQ(qeff::anim_table().file_name, "the process's");
    // Takes the marker out again so that tests run later in this process do not meet it.
    qeff::anim_table().file_name.clear();
}

}  // namespace
