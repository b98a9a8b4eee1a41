// The player's documents match the program: every option the command line
// takes is described in docs/program.md, settings.md describes the file whose
// header names it, and README.txt has the sections the program's messages
// point to.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "sdlfe/startup/args.h"
#include "testing/testing.h"

namespace {

const std::string kDocs = KV3_DOCS_DIR;

// Each is named in code form, alone or with its values: `--pos X Y Z`.
bool names_option(const std::string& doc, const std::string& option) {
    return doc.find("`" + option + "`") != std::string::npos ||
           doc.find("`" + option + " ") != std::string::npos ||
           doc.find("`" + option + ",") != std::string::npos;
}

TEST(Docs, ProgramMdDescribesEveryOptionOfTheUsageText) {
    const std::string usage = sdlfe::usage_text();
    const std::string doc = kv3test::read_file(kDocs + "/program.md");
    // Every word that starts with a dash after a blank, "[" or "|": "--pos", "-nofmv", "-cdN".
    std::set<std::string> options;
    for (std::size_t i = 0; i < usage.size(); ++i) {
        if (usage[i] != '-' || (i > 0 && std::string(" \n[|").find(usage[i - 1]) == std::string::npos))
            continue;
        std::size_t end = i;
        while (end < usage.size() &&
               (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            ++end;
        if (end > i + 1) options.insert(usage.substr(i, end - i));
        i = end;
    }
    ASSERT_GT(options.size(), 60u);  // the pattern found the options
    EXPECT_EQ(options.count("-cdN"), 1u);
    EXPECT_EQ(options.count("--tap"), 1u);
    for (const std::string& option : options)
        EXPECT_TRUE(names_option(doc, option)) << option << " is not in docs/program.md";
    EXPECT_NE(usage.find("See docs/program.md."), std::string::npos);
    EXPECT_NE(doc.find("`install-dir`"), std::string::npos);
    for (const char* section : {"## Environment variables", "## Folders", "kv3.log", "Linux", "Windows"}) {
        EXPECT_NE(doc.find(section), std::string::npos) << section;
    }
}

// The usage text leaves some out (the network options, --choose-files, most
// test drivers); the document lists every option the parser takes.
TEST(Docs, ProgramMdDescribesEveryOptionTheParserTakes) {
    const std::string doc = kv3test::read_file(kDocs + "/program.md");
    const std::vector<std::string> options = sdlfe::option_names();
    ASSERT_GT(options.size(), 120u);
    for (const std::string& option : options)
        EXPECT_TRUE(names_option(doc, option)) << option << " is not in docs/program.md";
}

// settings.reg names its document in its header.
TEST(Docs, SettingsMdDescribesSettingsReg) {
    const std::string doc = kv3test::read_file(kDocs + "/settings.md");
    for (const char* part : {"settings.reg", "Windows Registry Editor Version 5.00", "dword:", "hex:",
                             "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "settings.reg.tmp"}) {
        EXPECT_NE(doc.find(part), std::string::npos) << part;
    }
}

TEST(Docs, ReadmeHasWhatTheMessagesPointTo) {
    const std::string readme = kv3test::read_file(kDocs + "/README.txt");
    for (const char* part :
         {"The game files it runs from", "Installing", "\nMusic\n-----", "track02.ogg", "Korv3.exe", "qbd",
          "kv3.log", "Where things are", "\nMovies\n------",
          "kv3import --cue \"<the disc's .cue>\" --music-only", "video/import-failed", "kv3 --import"}) {
        EXPECT_NE(readme.find(part), std::string::npos) << part;
    }
}

}  // namespace

// What the crash paths and the movie conversion tell of themselves is in the
// program's document: the crash box's command line and its two variables.
TEST(Docs, ProgramMdDescribesTheCrashEntriesAndTheMarker) {
    const std::string doc = kv3test::read_file(kDocs + "/program.md");
    for (const char* part : {"`--crash-box TEXT`", "`KV3_CRASH_TEST`", "`KV3_LAUNCHER_WATCHES`",
                             "import-failed", "kv3: crashed: aborted", "exit code 70"}) {
        EXPECT_NE(doc.find(part), std::string::npos) << part;
    }
}
