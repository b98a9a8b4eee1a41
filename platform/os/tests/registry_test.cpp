/*
 * Checks text lookups in registry exports at two levels. The first tests hand export text straight
 * to reg_export_find_text, with the root that relative sections belong to, a key and a value name.
 * The later ones write system.reg and user.reg into a temporary prefix folder and read through
 * functions that take the prefix or get it from WINEPREFIX. That variable belongs to the whole
 * process, so the test that sets it removes it at its end. Absence is an empty optional for one
 * value, an empty list for views and an empty string for local paths.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

using platform::reg_export_find_text;

// The root is written in full and the key without Wow6432Node, so lookups must also match HKLM
// sections, relative sections and those of the 32-bit view.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornhold\\Korvash 3\\1.0";

// The editor's export form, with CRLF line ends, comments and other sections.
const std::string kEditorExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
    "\"InstallPath\"=\"C:\\\\Wrong\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\r\n"
    "\"InstallPath\"=\"C:\\\\Games\\\\Korvash 3\"\r\n"
    "\"Quote \\\"name\\\"\"=\"say \\\"hi\\\" \\\\ back\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "@=\"the default\"\r\n"
    "\"Unclosed\"=\"abc\r\n"
    "  ;\"Commented\"=\"no\"\r\n";

TEST(RegExport, EditorFormTable) {
    struct Case {
        const char* key;
        const char* name;
        std::optional<std::string> want;
    };
    // Escapes belong to the file and not to the question: the name with quotes is stored with
    // backslashes and asked for without them. HKEY_LOCAL_MACHINE\SOFTWARE has no section of its
    // own here, so the sections below it must not answer for it. C:\Wrong would come back if a
    // match ignored the section.
    const Case cases[] = {
        {kKey, "InstallPath", "C:\\Games\\Korvash 3"},
        {kKey, "installpath", "C:\\Games\\Korvash 3"},  // names ignore letter case
        {"HKLM\\software\\VORNHOLD\\korvash 3\\1.0", "InstallPath", "C:\\Games\\Korvash 3"},
        {kKey, "Quote \"name\"", "say \"hi\" \\ back"},
        {kKey, "Count", std::nullopt},  // not text
        {kKey, "Blob", std::nullopt},   // bytes, wrapped over two lines
        {kKey, "", "the default"},
        {kKey, "@", "the default"},
        {kKey, "Unclosed", std::nullopt},
        {kKey, "Commented", std::nullopt},
        {kKey, "Missing", std::nullopt},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other", "InstallPath", "C:\\Wrong"},
        {"HKEY_CURRENT_USER\\SOFTWARE\\Other", "InstallPath", std::nullopt},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", "InstallPath", std::nullopt},
        {"SOFTWARE\\Other", "InstallPath", std::nullopt},  // no root in the question
        {"", "InstallPath", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.name);
        EXPECT_EQ(reg_export_find_text(kEditorExport, "", c.key, c.name), c.want);
    }
    kv3test::save_seed("fuzz_reg_export", "editor.reg", kEditorExport);
}

TEST(RegExport, PrefixFormRelativeSectionsAndEscapes) {
    // A prefix's machine file: sections relative to the machine's root, escaped
    // separators, a time after the bracket, "#" lines, typed text forms and
    // \x escapes for characters beyond ASCII.
    const std::string text =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\Machine\n"
        "#arch=win32\n"
        "\n"
        "[Software\\\\Wow6432Node\\\\Vornhold\\\\Korvash 3\\\\1.0] 1700000000\n"
        "#time=1d9a1b2c3d4e5f6\n"
        "\"InstallPath\"=\"C:\\\\Games\\\\Caf\\x00e9\"\n"
        "\"Expand\"=str(2):\"%ProgramFiles%\\\\K3\"\n"
        "\"Multi\"=str(7):\"a\\0b\\0\"\n"
        "\"Nul\"=\"abc\\0def\"\n"
        "\"Tabbed\"=\"a\\tb\\nc\"\n";
    // The file has this key only under Wow6432Node, so a lookup of the plain key must also reach
    // the 32-bit view. The escape \x00e9 comes back as UTF-8, the two bytes C3 A9.
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE", kKey, "InstallPath"),
              "C:\\Games\\Caf\xC3\xA9");
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE", kKey, "Expand"), "%ProgramFiles%\\K3");
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE", kKey, "Multi"), std::nullopt);
    // The file holds a backslash and a 0, not a NUL byte; once unescaped it ends the value, so def
    // is dropped.
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE", kKey, "Nul"), "abc");
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE", kKey, "Tabbed"), "a\tb\nc");
    // The same question asked of the 32-bit view finds the same value.
    EXPECT_EQ(reg_export_find_text(text, "HKEY_LOCAL_MACHINE",
                                   "HKLM\\SOFTWARE\\Wow6432Node\\Vornhold\\Korvash 3\\1.0", "InstallPath"),
              "C:\\Games\\Caf\xC3\xA9");
    // Relative sections belong to the file's root only.
    EXPECT_EQ(reg_export_find_text(text, "HKEY_CURRENT_USER", kKey, "InstallPath"), std::nullopt);
    EXPECT_EQ(reg_export_find_text(text, "", kKey, "InstallPath"), std::nullopt);
    kv3test::save_seed("fuzz_reg_export", "prefix.reg", text);
}

TEST(RegExport, LastValueWinsAndDeletes) {
    const std::string text =
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n"
        "\"A\"=\"one\"\n"
        "\"B\"=\"kept\"\n"
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n"
        "\"a\" = \"two\"\n"
        "\"B\"=-\n"
        "[-HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n"
        "\"A\"=\"in a deleted key\"\n";
    // A goes from one to two: the second section continues the key, a matches A, and the blanks
    // around the equals sign do not count. The section with the minus gives no value and leaves
    // the earlier two in place.
    EXPECT_EQ(reg_export_find_text(text, "", kKey, "A"), "two");
    EXPECT_EQ(reg_export_find_text(text, "", kKey, "B"), std::nullopt);
}

TEST(RegExport, Utf16LittleEndianExport) {
    const std::string utf8 =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\r\n"
        "\"InstallPath\"=\"D:\\\\K\xC3\xA9\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // Widens the text to two bytes a unit, low byte first: C becomes 43 00, and the pair C3 A9
    // becomes E9 00, the extra step of i passing over A9. Another character beyond ASCII in the
    // text would need its own branch.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) {  // the one non-ASCII character: U+00E9
            utf16 += '\xE9';
            utf16 += '\0';
            ++i;
            continue;
        }
        utf16 += static_cast<char>(c);
        utf16 += '\0';
    }
    utf16 += "\x3D\xD8";  // an unpaired high surrogate at the end, then an odd byte
    utf16 += "\x01";
    EXPECT_EQ(reg_export_find_text(utf16, "", kKey, "InstallPath"), "D:\\K\xC3\xA9");
    kv3test::save_seed("fuzz_reg_export", "utf16.reg", utf16);
}

TEST(RegExport, MalformedInputIsSafe) {
    // The texts break off at different points of the syntax: inside a bracket, a name, a value or
    // an escape, or right after the byte-order mark. Looking one character past a backslash or
    // quote therefore needs a check for the end. The last text's section is not kKey, so its
    // default value must not be returned.
    const char* texts[] = {
        "",
        "[",
        "]",
        "[]",
        "\"",
        "\"\\",
        "@",
        "@=",
        "@=\"",
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0",
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n\"A\\",
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n\"A\"",
        "[HKLM\\SOFTWARE\\Vornhold\\Korvash 3\\1.0]\n\"A\"=\"\\x",
        "\\\\\\\\\\",
        "\xFF\xFE",
        "\xFF\xFE[",
        "[Software\\\\Vornhold\\\\Korvash 3\\\\1.0\\",
        "[\\x]\n@=\"\\xdc00\"",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        // The texts that get as far as naming A never finish its value; a cut value must count as
        // no value, not as empty text.
        EXPECT_EQ(reg_export_find_text(t, "HKEY_LOCAL_MACHINE", kKey, "A"), std::nullopt);
        EXPECT_EQ(reg_export_find_text(t, "HKEY_LOCAL_MACHINE", kKey, ""), std::nullopt);
    }
}

TEST(RegistryStandIn, PrefixFilesAndLocalPaths) {
    kv3test::TempDir dir;
    const std::string prefix = dir.path().string();
    // No files: nothing.
    EXPECT_EQ(platform::registry_read_text_in(prefix, kKey, "InstallPath"), std::nullopt);
    EXPECT_EQ(platform::registry_read_text_in("", kKey, "InstallPath"), std::nullopt);

    // The stored path ends in an escaped backslash right before the closing quote. Backslashes
    // must be taken in pairs, or the last one would seem to escape the quote and leave the value
    // unclosed.
    kv3test::write_file(dir / "system.reg",
                        "WINE REGISTRY Version 2\n[Software\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n"
                        "\"InstallPath\"=\"C:\\\\Games\\\\K3\\\\\"\n");
    kv3test::write_file(dir / "user.reg",
                        "WINE REGISTRY Version 2\n[Software\\\\Vornhold] 1\n\"U\"=\"user\"\n");
    EXPECT_EQ(platform::registry_read_text_in(prefix, kKey, "InstallPath"), "C:\\Games\\K3\\");
    EXPECT_EQ(platform::registry_read_text_in(prefix, "HKCU\\Software\\Vornhold", "U"), "user");
    // U stands only in user.reg, so a machine key must not find it: the root decides which file
    // answers.
    EXPECT_EQ(platform::registry_read_text_in(prefix, "HKLM\\Software\\Vornhold", "U"), std::nullopt);
    EXPECT_EQ(platform::registry_read_text_in(prefix, "HKEY_USERS\\x", "U"), std::nullopt);

    // The environment names the prefix.
    ASSERT_EQ(setenv("WINEPREFIX", prefix.c_str(), 1), 0);
    EXPECT_EQ(platform::registry_read_text(kKey, "InstallPath"), "C:\\Games\\K3\\");

    // Drive paths: C: through drive_c until dosdevices names drives.
    std::filesystem::create_directories(dir / "drive_c" / "Games");
    // K3 was not created, so the answer does not depend on the whole path being there. The
    // trailing backslash is dropped.
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, "C:\\Games\\K3\\"), prefix + "/drive_c/Games/K3");
    EXPECT_EQ(platform::registry_path_to_local("c:\\Games"), prefix + "/drive_c/Games");
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, "D:\\Games"), "");
    std::filesystem::create_directories(dir / "dosdevices" / "d:");
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, "D:\\Games"), prefix + "/dosdevices/d:/Games");
    // Without a separator after the colon, a path is relative to the drive's current folder and so
    // has no fixed local place.
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, "C:Games"), "");
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, "\\\\server\\share"), "");
    EXPECT_EQ(platform::registry_path_to_local_in(prefix, ""), "");
    EXPECT_EQ(platform::registry_path_to_local_in("", "C:\\x"), "");

    // The prefix changes after calls that used the first one, so the variable must be read again:
    // a remembered prefix would still find the value.
    ASSERT_EQ(setenv("WINEPREFIX", (prefix + "/none").c_str(), 1), 0);
    EXPECT_EQ(platform::registry_read_text(kKey, "InstallPath"), std::nullopt);
    unsetenv("WINEPREFIX");
}

// Each view of a machine key on its own, the 64-bit one first; a user's key
// has its one view; a view without the value gives nothing.
TEST(RegistryStandIn, EachViewOfAKeyIsReadOnItsOwn) {
    kv3test::TempDir dir;
    const std::string prefix = dir.path().string();
    EXPECT_TRUE(platform::registry_read_text_views_in(prefix, kKey, "InstallPath").empty());
    const std::string plain = "[Software\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n\"InstallPath\"=\"C:\\\\A\"\n";
    const std::string wow =
        "[Software\\\\Wow6432Node\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n\"InstallPath\"=\"C:\\\\B\"\n";
    struct Case {
        std::string text;
        std::vector<std::string> views;
    };
    // The first two texts differ only in the order of their sections, so the result's order must
    // come from the views and not from the file. A view without the value leaves no gap: with the
    // 32-bit section alone, C:\B is the first and only entry.
    for (const Case& c : {Case{plain + wow, {"C:\\A", "C:\\B"}}, Case{wow + plain, {"C:\\A", "C:\\B"}},
                          Case{wow, {"C:\\B"}}, Case{plain, {"C:\\A"}}}) {
        kv3test::write_file(dir / "system.reg", "WINE REGISTRY Version 2\n" + c.text);
        EXPECT_EQ(platform::registry_read_text_views_in(prefix, kKey, "InstallPath"), c.views) << c.text;
        // Asked in either view's name, the machine key is the same key.
        EXPECT_EQ(platform::registry_read_text_views_in(
                      prefix, "HKLM\\SOFTWARE\\Wow6432Node\\Vornhold\\Korvash 3\\1.0", "InstallPath"),
                  c.views);
    }
    kv3test::write_file(dir / "user.reg", "WINE REGISTRY Version 2\n" + plain);
    EXPECT_EQ(platform::registry_read_text_views_in(prefix, "HKCU\\Software\\Vornhold\\Korvash 3\\1.0",
                                                    "InstallPath"),
              std::vector<std::string>{"C:\\A"});
    EXPECT_TRUE(platform::registry_read_text_views_in(prefix, "HKEY_USERS\\x", "InstallPath").empty());
}

// A read under a rule: plain text only, and at most so many bytes with the
// terminating zero. Each case is one value line in both views of a machine
// key; a refused value leaves its view out, as a value not there would.
TEST(RegistryStandIn, ARuleTakesPlainTextThatFitsItsBuffer) {
    kv3test::TempDir dir;
    const std::string prefix = dir.path().string();
    const platform::RegistryTextRule rule{true, 2048};
    const std::string folder = "C:\\Games\\K3";
    const std::string long_2047(2047, 'a');
    const std::string long_2048(2048, 'a');
    struct Case {
        const char* what;
        std::string value_line;  // what follows "InstallLocation"=
        bool taken;              // under the rule
        std::string text;        // the text read without a rule
    };
    // An empty text needs one byte for its zero and is returned as an entry, unlike a value that
    // is not there.
    const Case cases[] = {
        {"plain quoted text", "\"C:\\\\Games\\\\K3\"", true, folder},
        {"typed plain text", "str(1):\"C:\\\\Games\\\\K3\"", true, folder},
        {"expandable text", "str(2):\"%ProgramFiles%\\\\K3\"", false, "%ProgramFiles%\\K3"},
        {"2,047 bytes and its zero: 2,048", "\"" + long_2047 + "\"", true, long_2047},
        {"2,048 bytes and its zero: 2,049", "\"" + long_2048 + "\"", false, long_2048},
        {"an empty text", "\"\"", true, ""},
    };
    for (const Case& c : cases) {
        const std::string section = "[Software\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n";
        const std::string wow = "[Software\\\\Wow6432Node\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n";
        const std::string line = "\"InstallLocation\"=" + c.value_line + "\n";
        // Both views get the same line, so a value that is taken gives two entries and a refused
        // one none. The user's file holds it once, which gives one entry or none.
        kv3test::write_file(dir / "system.reg", "WINE REGISTRY Version 2\n" + section + line + wow + line);
        kv3test::write_file(dir / "user.reg", "WINE REGISTRY Version 2\n" + section + line);
        const std::vector<std::string> both{c.text, c.text};
        // Without a rule the expandable and the over-long text come back too, so the empty lists
        // below are the rule's doing and not a failed lookup.
        EXPECT_EQ(platform::registry_read_text_views_in(prefix, kKey, "InstallLocation"), both) << c.what;
        EXPECT_EQ(platform::registry_read_text_views_in(prefix, kKey, "InstallLocation", rule),
                  c.taken ? both : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(platform::registry_read_text_views_in(prefix, "HKCU\\Software\\Vornhold\\Korvash 3\\1.0",
                                                        "InstallLocation", rule),
                  c.taken ? std::vector<std::string>{c.text} : std::vector<std::string>{})
            << c.what;
    }
    // A number is no text under any rule.
    kv3test::write_file(dir / "system.reg",
                        "WINE REGISTRY Version 2\n[Software\\\\Vornhold\\\\Korvash 3\\\\1.0] 1\n"
                        "\"InstallLocation\"=dword:00000001\n");
    EXPECT_TRUE(platform::registry_read_text_views_in(prefix, kKey, "InstallLocation", rule).empty());
}

}  // namespace
