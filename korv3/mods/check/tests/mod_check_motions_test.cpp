// The check of a mod's motion archive: each motion loaded as a mech loads it;
// the archive is left out once however many of its motions fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mechanim/tests/motion_writer.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/testing.h"

namespace {

using Lines = std::vector<std::string>;

// Gives the subject and the wrong of the qbd/ warnings. The 9 is the length of "warning: ", which
// is dropped; the text then runs up to ". The rebuild". In a line without that marker the length
// wraps to a huge number and substr stops at the line's end.
Lines warnings_of(const Lines& lines) {
    Lines w;
    for (const std::string& l : lines)
        if (l.starts_with("warning: qbd/")) w.push_back(l.substr(9, l.find(". The rebuild") - 9));
    return w;
}

TEST(ModCheckContent, AMotionArchiveIsLeftOutOnceHoweverManyMotionsFail) {
    kv3test::TempDir dir;
    const std::filesystem::path mod = dir / "m";
    kv3test::write_file(mod / "mod.txt", "name=M\n");
    std::filesystem::create_directories(mod / "qbd");
    const std::string good = kv3test::motion_bytes(1.0f, 2, {kv3test::moving("hip", 2, 0, 0, 1, 0, 0, 0)});
    ASSERT_TRUE(kv3test::write_archive((mod / "qbd" / "motion.qbd").string(),
                                       {{"walk", good}, {"run", "broken"}, {"hop", "broken too"}}));
    korv3::ModFindings f;
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(mod.string(), "", &errors, &f);
    // The warnings come in the archive's own order, run before hop, and walk gives none.
    EXPECT_EQ(warnings_of(lines), (Lines{"qbd/motion.qbd: its motion run cannot be read",
                                        "qbd/motion.qbd: its motion hop cannot be read"}));
    // Two motions failed, yet the archive's name is in left_out one time.
    EXPECT_EQ(f.left_out, Lines{"qbd/motion.qbd"});
    // The three entries are walk, run and hop: a motion that fails to load is still counted as
    // checked.
    EXPECT_NE(lines.back().find("1 archives, 3 reader entries checked"), std::string::npos) << lines.back();
}

}  // namespace
