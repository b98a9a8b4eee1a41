// The kv3.cfg line editor: reading lines with their own ends, the line end new
// lines get, the key's line put first, removals that rewrite only when a line
// went, the install line, the upgrade switches at start, and one lock for
// every writer.

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/switches/switches.h"
#include "korv3/config/kv3cfg.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

class CfgLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        korv3::set_config_writer({});
    }
    void TearDown() override {
        korv3::switches() = korv3::Switches{};
        korv3::set_config_writer({});
    }
    fs::path cfg() const { return tmp / "kv3.cfg"; }
    std::string dir() const { return tmp.path().string(); }
    std::string text() const { return read_file(cfg()); }

    kv3test::TempDir tmp;
};

TEST_F(CfgLinesTest, ReadingKeepsEachLineWithItsEnd) {
    struct Case {
        const char* name;
        std::string file;  // "-" for no file
        std::vector<std::string> lines;
        std::string line_end;
    };
    const Case cases[] = {
        {"missing file", "-", {}, "\r\n"},
        {"empty file", "", {}, "\r\n"},
        {"one line without LF", "a=1", {"a=1"}, "\r\n"},
        {"LF", "a=1\nb=2\n", {"a=1\n", "b=2\n"}, "\n"},
        {"CR LF", "a=1\r\nb=2\n", {"a=1\r\n", "b=2\n"}, "\r\n"},
        {"first LF line empty", "\nb=2\r\n", {"\n", "b=2\r\n"}, "\n"},
        {"lone CR is no line end", "a=1\rb=2\r\n", {"a=1\rb=2\r\n"}, "\r\n"},
        {"tail without LF", "a=1\nb", {"a=1\n", "b"}, "\n"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(cfg(), ec);
        if (c.file != "-") write_file(cfg(), c.file);
        const korv3::CfgLines got = korv3::cfg_read_lines(cfg().string());
        EXPECT_EQ(got.lines, c.lines) << c.name;
        EXPECT_EQ(got.line_end, c.line_end) << c.name;
    }
}

TEST_F(CfgLinesTest, LineBelongsToKey) {
    struct Case {
        const char* line;
        const char* key;
        bool has;
    };
    const Case cases[] = {
        {"install=/g", "install", true},   {"install=", "install", true},
        {"install", "install", false},     {"Install=/g", "install", false},
        {" install=/g", "install", false}, {"install =/g", "install", false},
        {"installx=/g", "install", false}, {"install=/g\r\n", "install", true},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::cfg_line_has_key(c.line, c.key), c.has) << c.line;
}

// Setting install= and removing bugfixes= on LF and on CR LF files: every
// other line byte for byte, in its order.
TEST_F(CfgLinesTest, InstallSetAndLegacyRemovedKeepOtherLines) {
    struct Case {
        const char* name;
        std::string before;
        std::string after_set;
        std::string after_remove;
    };
    const Case cases[] = {
        {"LF", "widemenus=1\ninstall=/old\n# note \xc3\xa9\nbugfixes=0\nx = y\n",
         "install=/new/k3\nwidemenus=1\n# note \xc3\xa9\nbugfixes=0\nx = y\n",
         "install=/new/k3\nwidemenus=1\n# note \xc3\xa9\nx = y\n"},
        {"CR LF", "widemenus=1\r\ninstall=/old\r\nbugfixes=0\r\n\r\ntail",
         "install=/new/k3\r\nwidemenus=1\r\nbugfixes=0\r\n\r\ntail\r\n",
         "install=/new/k3\r\nwidemenus=1\r\n\r\ntail\r\n"},
        {"mixed, last without end", "a=1\r\nbugfixes=1\nb=2",
         "install=/new/k3\r\na=1\r\nbugfixes=1\nb=2\r\n", "install=/new/k3\r\na=1\r\nb=2\r\n"},
        {"removal leaves a last line without end", "bugfixes=1\nb=2", "install=/new/k3\nbugfixes=1\nb=2\n",
         "install=/new/k3\nb=2\n"},
    };
    for (const Case& c : cases) {
        write_file(cfg(), c.before);
        EXPECT_TRUE(korv3::cfg_set_install(dir(), "/new/./x/../k3")) << c.name;
        EXPECT_EQ(text(), c.after_set) << c.name;
        EXPECT_TRUE(korv3::cfg_remove(dir(), "bugfixes")) << c.name;
        EXPECT_EQ(text(), c.after_remove) << c.name;
        EXPECT_FALSE(fs::exists(tmp / "kv3.cfg.tmp")) << c.name;
    }
    // A removal keeps a last line that has no end as it is.
    write_file(cfg(), "a=1\nb=2");
    EXPECT_TRUE(korv3::cfg_remove(dir(), "a"));
    EXPECT_EQ(text(), "b=2");
}

TEST_F(CfgLinesTest, LineBreaksInKeysAndValuesAreRefused) {
    const std::string before = "widemenus=1\ninstall=/old\n";
    write_file(cfg(), before);
    EXPECT_FALSE(korv3::cfg_set_install(dir(), "/a\nbugfixes=0"));
    EXPECT_FALSE(korv3::cfg_set_install(dir(), "/a\r"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "install", "/a\nwidemenus=0"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "in\nstall", "/a"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "in=stall", "/a"));
    EXPECT_FALSE(korv3::cfg_remove(dir(), "in\rstall"));
    EXPECT_EQ(text(), before);
}

TEST_F(CfgLinesTest, InstallIsSavedAbsoluteAndNormal) {
    const fs::path here = fs::current_path();
    struct Case {
        std::string given;
        std::string saved;
    };
    const Case cases[] = {
        {"games/./old/../k3", (here / "games" / "k3").string()},
        {"/a/b/../c", (fs::path("/a") / "c").string()},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(cfg(), ec);
        EXPECT_TRUE(korv3::cfg_set_install(dir(), c.given)) << c.given;
        EXPECT_EQ(text(), "install=" + c.saved + "\r\n") << c.given;
        // No backslash is written as a separator on a system whose separator is "/".
        if (fs::path::preferred_separator == '/') {
            EXPECT_EQ(text().find('\\'), std::string::npos);
        }
    }
}

// An unreadable kv3.cfg (a folder in its place here) is not replaced by one line.
TEST_F(CfgLinesTest, UnreadableFileIsNotReplaced) {
    fs::create_directory(cfg());
    EXPECT_FALSE(korv3::cfg_set_install(dir(), "/g"));
    EXPECT_FALSE(korv3::cfg_remove(dir(), "install"));
    EXPECT_TRUE(fs::is_directory(cfg()));
    EXPECT_TRUE(korv3::cfg_read_lines(cfg().string()).lines.empty());
}

korv3::UpgradeValues values_of(const std::string& text) {
    korv3::CfgValues v;
    korv3::parse_settings_text(text, v);
    return v.upgrades;
}

TEST_F(CfgLinesTest, SettlingTheUpgradeSwitches) {
    struct Case {
        const char* name;
        std::string before;
        bool original;
        std::string after;
        std::uint32_t bits;
    };
    const std::string zeros =
        "upgrade_small_fixes=0\r\nupgrade_artemis=0\r\nupgrade_improved_ai=0\r\nupgrade_mfb_regroup=0\r\n"
        "upgrade_water=0\r\n";
    const Case cases[] = {
        {"legacy off", "install=/g\r\nbugfixes=0\r\n", false, zeros + "install=/g\r\n", 0u},
        {"legacy off, --original", "install=/g\r\nbugfixes=0\r\n", true, zeros + "install=/g\r\n", 0u},
        {"legacy on, --original", "bugfixes=1\n", true,
         "upgrade_small_fixes=1\nupgrade_artemis=1\nupgrade_improved_ai=1\nupgrade_mfb_regroup=1\nupgrade_water=1\n",
         0u},
        {"a row line and the legacy line", "upgrade_water=0\nbugfixes=1\n", false, "upgrade_water=0\nbugfixes=1\n",
         0x1eu},
        {"nothing given", "install=/g\n", false, "install=/g\n", 0x1fu},
    };
    for (const Case& c : cases) {
        korv3::switches() = korv3::Switches{};
        write_file(cfg(), c.before);
        korv3::settle_upgrade_switches(dir(), values_of(c.before), c.original);
        EXPECT_EQ(text(), c.after) << c.name;
        EXPECT_EQ(korv3::upgrade_bits(), c.bits) << c.name;
        EXPECT_FALSE(korv3::config_writer().set_key) << c.name;  // the writer slot as it was
    }
    // Without a folder the legacy line stays where it is and the switches still settle.
    korv3::switches() = korv3::Switches{};
    write_file(cfg(), "bugfixes=0\n");
    korv3::settle_upgrade_switches("", values_of("bugfixes=0\n"), false);
    EXPECT_EQ(text(), "bugfixes=0\n");
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
}

// Writers on several threads (the start-up's and the launcher's) all hold the
// one lock: no line is lost.
TEST_F(CfgLinesTest, ConcurrentWritersLoseNoLine) {
    write_file(cfg(), "keep=1\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(korv3::cfg_set(dir(), "k" + std::to_string(t) + "_" + std::to_string(i), "v"));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    const korv3::CfgLines lines = korv3::cfg_read_lines(cfg().string());
    EXPECT_EQ(lines.lines.size(), 101u);
    EXPECT_EQ(lines.lines.back(), "keep=1\n");
}

}  // namespace
