// The user's folders where the environment names none (under Wine in CI): the
// roaming application data folder is the one Windows names, with the user's
// letters whatever the code page, and the game's user folder is made in it.

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "testing/windows_known_folder.h"
#include "tolvek/datafolder/user_folder.h"

namespace {

namespace fs = std::filesystem;

// A user whose profile folder is named in Greek letters, none of them in the
// system's 8-bit code page.
const std::wstring kGreekUser = L"\u03a7\u03c1\u03ae\u03c3\u03c4\u03b7\u03c2";

TEST(KitAppData, WithoutAppDataTheFolderWindowsNamesHoldsTheGamesUserFolder) {
    kv3test::TempDir tmp;
    const fs::path roaming = tmp.path() / kGreekUser / L"AppData" / L"Roaming";
    const std::string roaming_text = platform::u8text(roaming);
    kv3test::RoamingFolderMoved moved(roaming.wstring());
    kv3test::ScopedEnv unset("APPDATA", nullptr);

    // Windows names the folder itself where Linux takes the XDG base: each system's own rule.
    EXPECT_EQ(tolvek::appdata_folder(), roaming_text);
    // The kit joins its folders with "/", which Windows takes as it takes a backslash.
    EXPECT_EQ(tolvek::family_folder(), roaming_text + "/Vornhold");
    std::string note;
    const std::string folder = tolvek::user_folder("Korvash 3", &note);
    EXPECT_EQ(folder, roaming_text + "/Vornhold/Korvash 3");
    EXPECT_TRUE(fs::is_directory(roaming / L"Vornhold" / L"Korvash 3"));
    EXPECT_EQ(note, "the system named no folder for the game's settings and saves; using " + folder);
}

TEST(KitAppData, TheEnvironmentsFolderComesFirst) {
    kv3test::TempDir tmp;
    kv3test::RoamingFolderMoved moved((tmp.path() / L"roaming").wstring());
    kv3test::ScopedEnv appdata("APPDATA", "C:\\Elsewhere\\Roaming");
    EXPECT_EQ(tolvek::appdata_folder(), "C:\\Elsewhere\\Roaming");
}

}  // namespace
