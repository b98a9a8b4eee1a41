// The system's fonts on Windows (under Wine in CI): the game's face files are
// looked for in the fonts folder Windows names, also where WINDIR is not set
// or names another folder, and in any letter case; a face the folder does not
// hold is the program's own stand-in beside it.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/utf8_path.h"
#include "sdlfe/twod/text/font_files.h"
#include "sdlfe/twod/text/system_fonts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The fonts folder where Windows keeps it, found without the code under test.
fs::path windows_fonts() {
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_GT(n, 0u);
    return fs::path(std::wstring(windows, n)) / L"Fonts";
}

// A file that goes with the object, whatever the case's checks made of it.
struct FileGoes {
    fs::path path;
    ~FileGoes() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

TEST(WindowsSystemFonts, TheFontsFolderIsTheOneWindowsNamesWhateverWindirSays) {
    const std::string fonts = platform::u8text(windows_fonts());
    for (const char* windir : {static_cast<const char*>(nullptr), "C:\\Nowhere"}) {
        kv3test::ScopedEnv moved("WINDIR", windir);
        EXPECT_EQ(sdlfe::system_font_folders(), std::vector<std::string>{fonts})
            << (windir ? windir : "(unset)");
    }
}

TEST(WindowsSystemFonts, AFaceIsServedFromTheFontsFolderElseByTheProgramsStandIn) {
    // Face files of this run's own names, so that no other program's text changes while they are there.
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string held = "kv3-test-face-" + id + ".ttf";
    const fs::path in_fonts = windows_fonts() / platform::u8path(held);
    const FileGoes goes{in_fonts};
    kv3test::write_file(in_fonts, "a face");
    kv3test::TempDir program;
    kv3test::write_file(program / "assets/fonts/LiberationSans-Regular.ttf", "the stand-in");
    kv3test::ScopedEnv unset("WINDIR", nullptr);

    // The program's search: the game folder (none here), the system's fonts, the stand-in.
    sdlfe::reset_font_search();
    sdlfe::set_font_search({sdlfe::system_font_folders(), platform::u8text(program.path()) + "\\"});
    // Windows matches a name in any letter case, and so does the search of its folder.
    std::string upper = held;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_EQ(sdlfe::resolve_font_file(upper), platform::u8text(in_fonts));
    EXPECT_EQ(sdlfe::resolve_font_file("kv3-test-none-" + id + ".ttf"),
              platform::u8text(program.path()) + "\\assets/fonts/LiberationSans-Regular.ttf");
    sdlfe::reset_font_search();
}

}  // namespace
