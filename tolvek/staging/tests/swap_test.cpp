/*
 * Runs swap_in_folder on real folders in a temporary directory and compares the three places
 * involved: the new folder, the target and the target's ".old" neighbour. The table covers which
 * targets and leftovers may be replaced; the second test makes one move fail through the fault
 * hooks and expects the old target back. Trees are made with build and compared as the sorted rows
 * of read.
 */
#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/staging/faults.h"
#include "tolvek/staging/swap.h"
#include "tree.h"

namespace {

namespace fs = std::filesystem;
using stagetest::build;
using stagetest::read;
using Rows = std::vector<std::string>;

TEST(SwapInFolder, Table) {
    struct Case {
        const char* what;
        bool target_exists;
        Rows target;
        bool old_exists;
        Rows old;
        bool ok;
        std::errc error;
        Rows target_after;
        Rows old_after;
        Rows new_after;
    };
    // Kept in sorted order because read sorts its rows. m.txt is the marker named in the call; a
    // target with m.txt=x is replaced too, so its presence counts and not its content.
    const Rows fresh = {"m.txt=mark", "new.txt=n"};
    const Case cases[] = {
        {"no target", false, {}, false, {}, true, {}, fresh, {"(missing)"}, {"(missing)"}},
        {"marked target", true, {"m.txt=x", "old.txt=o"}, false, {}, true, {}, fresh, {"(missing)"}, {"(missing)"}},
        {"empty target", true, {}, false, {}, true, {}, fresh, {"(missing)"}, {"(missing)"}},
        {"foreign target", true, {"mine.txt=keep"}, false, {}, false, std::errc::directory_not_empty,
         {"mine.txt=keep"}, {"(missing)"}, fresh},
        {"marked leftover old", true, {"m.txt=x"}, true, {"m.txt=y", "z=1"}, true, {}, fresh, {"(missing)"},
         {"(missing)"}},
        {"foreign leftover old", true, {"m.txt=x"}, true, {"z=1"}, false, std::errc::file_exists, {"m.txt=x"},
         {"z=1"}, fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        const fs::path target = dir / "games" / "k3";
        build(dir / "new", fresh);
        // With no target and no leftover, even the parent folder games is absent, so the first row
        // also expects the swap to create it.
        if (c.target_exists) build(target, c.target);
        if (c.old_exists) build(dir / "games" / "k3.old", c.old);
        std::error_code error;
        EXPECT_EQ(tolvek::swap_in_folder((dir / "new").string(), target.string(), "m.txt", error), c.ok);
        if (!c.ok) {
            // Compared as a condition, so a platform's own code for the same failure matches too.
            EXPECT_EQ(error, std::make_error_condition(c.error));
        }
        if (c.ok) {
            EXPECT_FALSE(error);
        }
        EXPECT_EQ(read(target), c.target_after.empty() ? Rows{"(missing)"} : c.target_after);
        EXPECT_EQ(read(dir / "games" / "k3.old"), c.old_after);
        EXPECT_EQ(read(dir / "new"), c.new_after);
    }
}

TEST(SwapInFolder, FailedMoveInPutsTheOldBack) {
    kv3test::TempDir dir;
    const fs::path target = dir / "k3";
    build(dir / "new", {"a=new"});
    build(target, {"m.txt=", "a=old"});
    tolvek::set_staging_faults(stagetest::on_move([&](const fs::path& from, const fs::path&) {
        return from == dir / "new" ? std::make_error_code(std::errc::cross_device_link) : std::error_code{};
    }));
    std::error_code error;
    EXPECT_FALSE(tolvek::swap_in_folder((dir / "new").string(), target.string(), "m.txt", error));
    // Cleared before dir goes out of scope: the hook captures it by reference, and faults left set
    // would reach later tests.
    tolvek::set_staging_faults({});
    EXPECT_EQ(error, std::errc::cross_device_link);
    EXPECT_EQ(read(target), (Rows{"a=old", "m.txt="}));
    EXPECT_EQ(read(dir / "new"), Rows{"a=new"});
    EXPECT_FALSE(fs::exists(dir / "k3.old"));
}

}  // namespace
