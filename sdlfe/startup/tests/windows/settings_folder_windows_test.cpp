// The settings folder on Windows (under Wine in CI): where the environment
// names no application data folder, the one Windows names holds the settings,
// with the user's letters whatever the code page; and a folder named outside
// plain English is refused exactly where the process does not run in UTF-8
// (code_page_child, built beside this program without the manifest that asks
// Windows for UTF-8), or where the player's KV3_OLD_WINDOWS says to behave so;
// the data folders' records then ask for plain names likewise, and kv3.cfg's
// folders are taken in that code page.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "korv3/config/kv3cfg.h"
#include "korv3/datafolder/data_folder.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/code_page.h"
#include "sdlfe/startup/settings_folder.h"
#include "testing/testing.h"
#include "testing/windows_known_folder.h"
#include "testing/windows_sibling_run.h"

namespace {

namespace fs = std::filesystem;

// "Χρήστης": none of its letters is in the system's 8-bit code page.
const std::wstring kGreek = L"\u03a7\u03c1\u03ae\u03c3\u03c4\u03b7\u03c2";
const std::string kGreekUtf8 = "\xCE\xA7\xCF\x81\xCE\xAE\xCF\x83\xCF\x84\xCE\xB7\xCF\x82";

const std::string kRefusal =
    "kv3: This version of Windows cannot use a folder whose name has letters outside plain English (it needs "
    "Windows 10 version 1903 or later):\n\n";

// What a start sees: the environment's values from a table (none of the
// others), the program in `program`, the streams captured.
struct Start {
    std::map<std::string, std::string> env;
    std::string program;
    std::FILE* err = std::tmpfile();
    ~Start() { std::fclose(err); }

    sdlfe::FolderServices services() {
        sdlfe::FolderServices s;
        s.env = [this](const char* name) -> std::optional<std::string> {
            const auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        s.program_folder = [this] { return program; };
        s.out = nullptr;
        s.err = err;
        return s;
    }
    std::string err_text() const {
        std::string text;
        std::rewind(err);
        char buf[1024];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, err)) > 0;) text.append(buf, n);
        return text;
    }
};

TEST(WindowsSettingsFolder, WithoutAppDataTheFolderWindowsNamesHoldsTheSettings) {
    kv3test::TempDir tmp;
    const fs::path roaming = tmp.path() / kGreek / L"AppData" / L"Roaming";
    const std::string roaming_text = platform::u8text(roaming);
    kv3test::RoamingFolderMoved moved(roaming.wstring());
    kv3test::ScopedEnv unset("APPDATA", nullptr);

    // Windows names the folder itself where Linux reads XDG_DATA_HOME and HOME: each system's own rule.
    const std::pair<std::optional<std::string>, std::string> rules[] = {
        {std::nullopt, roaming_text + "\\Vornhold\\Korvash 3\\"},
        {"", roaming_text + "\\Vornhold\\Korvash 3\\"},  // an empty value names no folder
        {"C:\\Elsewhere\\Roaming", "C:\\Elsewhere\\Roaming\\Vornhold\\Korvash 3\\"},
    };
    for (const auto& [appdata, want] : rules) {
        const sdlfe::EnvFn env = [&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "APPDATA" ? appdata : std::nullopt;
        };
        EXPECT_EQ(sdlfe::pref_folder_for_system(env, "Vornhold", "Korvash 3"), want)
            << appdata.value_or("(unset)");
    }

    // The start itself: the settings folder is made there and used.
    Start start;
    start.program = platform::u8text(tmp.path() / L"program");
    std::string dir;
    ASSERT_TRUE(sdlfe::settings_folder(dir, false, nullptr, sdlfe::kGameTitle, start.services()))
        << start.err_text();
    EXPECT_EQ(dir, roaming_text + "\\Vornhold\\Korvash 3");
    EXPECT_TRUE(fs::is_directory(roaming / L"Vornhold" / L"Korvash 3"));
    EXPECT_EQ(start.err_text(), "");
}

kv3test::SiblingRun run_code_page_child(const std::string& base) {
    kv3test::SiblingRun run = kv3test::run_sibling_program("sdlfe_code_page_child.exe", {base});
    // Its streams are in text mode: the lines end as the program's own do here.
    std::erase(run.output, '\r');
    return run;
}

TEST(WindowsSettingsFolder, AFolderOutsidePlainEnglishIsRefusedWhereTheProcessDoesNotRunInUtf8) {
    kv3test::TempDir tmp;
    // Plain letters, so that the child's 8-bit command line carries it whole.
    const std::string base = platform::u8text(tmp.path());
    const std::string folder = base + "\\" + kGreekUtf8;

    // This program runs in UTF-8, as its manifest asks: the folder is used.
    Start start;
    start.env["KV3_USUAL_FOLDER"] = folder;
    start.program = base;
    std::string dir;
    EXPECT_TRUE(sdlfe::settings_folder(dir, false, nullptr, sdlfe::kGameTitle, start.services()))
        << start.err_text();
    EXPECT_EQ(dir, folder);
    EXPECT_EQ(start.err_text(), "");

    // The player's switch makes it behave as a Windows that keeps its 8-bit code page.
    Start old;
    old.env = start.env;
    old.env["KV3_OLD_WINDOWS"] = "1";
    old.program = base;
    EXPECT_FALSE(sdlfe::settings_folder(dir, false, nullptr, sdlfe::kGameTitle, old.services()));
    EXPECT_EQ(old.err_text(), kRefusal + folder + "\n");

    // A program that runs in the system's 8-bit code page refuses it, with no switch set (Linux has
    // no such code page: there the locale's character set decides, and UTF-8 or plain ASCII pass).
    kv3test::ScopedEnv no_switch("KV3_OLD_WINDOWS", nullptr);
    // So do the data folders' records, for a folder picked for the data; and the folders kv3.cfg holds are
    // taken as they are, in the code page they were written in.
    const kv3test::SiblingRun child = run_code_page_child(base);
    EXPECT_EQ(child.code, 1) << child.output;
    const std::size_t line_end = child.output.find('\n');
    ASSERT_NE(line_end, std::string::npos) << child.output;
    EXPECT_NE(child.output.substr(0, line_end), "code page 65001");  // what the case stands on
    EXPECT_EQ(child.output.substr(line_end + 1),
              "plain names only: launcher 1, game 1\nkv3.cfg's folder in Windows-1252: as it is\n" +
                  kRefusal + folder + "\n");
    EXPECT_FALSE(sdlfe::own::data_game().plain_names_only);
    EXPECT_FALSE(korv3::data_folder::game().plain_names_only);
    EXPECT_EQ(korv3::utf8_from_system_code_page("\xe4"), "\xc3\xa4");
}

}  // namespace
