#include "tolvek/updater/work_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::TempDir;
using tolvek::sdl::update_download_mark;

const char* const kMark = "tol-setup-vek: a game's update while it downloads and installs.\n";

tolvek::sdl::UpdateSource game(const std::string& key) {
    tolvek::sdl::UpdateSource s;
    s.identity.game = key;
    return s;
}

TEST(UpdateWorkFolder, ClaimedByItsMarkAndNeverSomeoneElses) {
    TempDir base;
    const fs::path folder = base / "tolvek-update-kv3";
    std::string error;
    ASSERT_EQ(update_download_mark(base.path().string(), game("kv3"), error), folder.string()) << error;
    EXPECT_EQ(kv3test::read_file(folder / "tolvek-update-download.txt"), kMark);

    // Left by an earlier update: claimed again, the mark rewritten, the rest kept.
    kv3test::write_file(folder / "tolvek-update-download.txt", "stale");
    kv3test::write_file(folder / "tolvek-update-retries.txt", "1");
    EXPECT_EQ(update_download_mark(base.path().string(), game("kv3"), error), folder.string());
    EXPECT_EQ(kv3test::read_file(folder / "tolvek-update-download.txt"), kMark);
    EXPECT_TRUE(fs::exists(folder / "tolvek-update-retries.txt"));

    // A foreign file and no mark: nothing written; emptied by hand, it is claimed.
    const fs::path other = base / "tolvek-update-vr";
    kv3test::write_file(other / "notes.txt", "mine");
    error.clear();
    EXPECT_EQ(update_download_mark(base.path().string(), game("vr"), error), "");
    EXPECT_EQ(error, other.string() + " is not the kit's folder, so nothing was written to it");
    EXPECT_EQ(kv3test::read_file(other / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(other / "tolvek-update-download.txt"));
    fs::remove(other / "notes.txt");
    EXPECT_EQ(update_download_mark(base.path().string(), game("vr"), error), other.string());

    // An empty file in its place is not refused but cannot become the folder.
    kv3test::write_file(base / "tolvek-update-gls", "");
    EXPECT_EQ(update_download_mark(base.path().string(), game("gls"), error), "");
    EXPECT_EQ(error, (base / "tolvek-update-gls").string() + " could not be made");
    // Missing parents are made.
    EXPECT_EQ(update_download_mark((base / "a" / "b").string(), game("kv3"), error),
              (base / "a" / "b" / "tolvek-update-kv3").string());
}

#ifndef _WIN32
// In the shared temp folder the predictable name is this user's own folder:
// private, never a link and never open to others.
TEST(UpdateWorkFolder, InTheSharedTempFolderALinkOrAnOpenFolderIsRefused) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const fs::path own = tmp / ("tolvek-update-kv3-" + std::to_string(::getuid()));
    std::string error;
    ASSERT_EQ(update_download_mark("", game("kv3"), error), own.string()) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(own);

    const std::string refused = own.string() + " is not the kit's folder, so nothing was written to it";
    fs::create_directory(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", own);
    EXPECT_EQ(update_download_mark("", game("kv3"), error), "");
    EXPECT_EQ(error, refused);
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
    fs::remove(own);

    // Open to others, even when it already carries the mark.
    fs::create_directory(own);
    kv3test::write_file(own / "tolvek-update-download.txt", kMark);
    fs::permissions(own, fs::perms::all);
    error.clear();
    EXPECT_EQ(update_download_mark("", game("kv3"), error), "");
    EXPECT_EQ(error, refused);
}
#else
// Windows' temporary folder is the user's own (in the profile, closed to the
// others), so the folder there carries no user's number; what stands under its
// name and is not a folder is still refused.
TEST(UpdateWorkFolder, InTheSharedTempFolderALinkOrAnOpenFolderIsRefused) {
    TempDir tmp;
    ScopedEnv env("TMP", tmp.path());
    ScopedEnv temp("TEMP", tmp.path());
    const fs::path own = tmp / "tolvek-update-kv3";
    std::string error;
    ASSERT_EQ(fs::path(update_download_mark("", game("kv3"), error)), own) << error;
    EXPECT_EQ(kv3test::read_file(own / "tolvek-update-download.txt"), kMark);
    fs::remove_all(own);

    kv3test::write_file(own, "someone's file");
    EXPECT_EQ(update_download_mark("", game("kv3"), error), "");
    EXPECT_EQ(error, own.string() + " is not the kit's folder, so nothing was written to it");
    EXPECT_EQ(kv3test::read_file(own), "someone's file");
}
#endif

}  // namespace
