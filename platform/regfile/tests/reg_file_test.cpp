/*
 * Drives the settings store over three routes and checks its results byte for byte. The in-memory
 * tests use an empty path, set the key with load, feed text to parse or values to set_value, and
 * look at format, merge or the value maps. The file tests work in a temporary folder, where
 * open_key reads and flush, save or the destructor writes. Failure tests also capture standard
 * error, since the store reports a bad file there while open_key still returns true. Many of the
 * input texts are handed to save_seed as well, under "fuzz_regfile".
 */
#include "platform/regfile/reg_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

using platform::RegFile;
using Bytes = std::vector<std::uint8_t>;

// Begins with SOFTWARE so that the Wow6432Node cases can put their extra component right after it,
// and mixes letter case so that differently spelled section lines can be tried against it.
constexpr const char* kKey = "SOFTWARE\\Korv\\Korvash 3\\1.0";
// What format() puts ahead of the first section, compared exactly, so a new wording in the writer
// must be repeated here. A text without a header that goes through merge gets just the first of
// these two lines.
const std::string kHead =
    "Windows Registry Editor Version 5.00\n"
    "; Korvash 3's settings (the rebuild keeps the registry here; docs/settings.md)\n";

// Gives 1, 8, 15 and so on, modulo 256. As 7 and 256 share no factor, no byte repeats within the
// first 256, so a lost, doubled or swapped byte shows up in a comparison.
Bytes seq(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// The ASSERT leaves this helper but not the test that called it, so a refused value still lets the
// test go on. For empty bytes data() may be null; the store has to accept that together with
// length 0.
void set(RegFile& f, bool user, const std::string& name, std::uint32_t type, const Bytes& b) {
    ASSERT_TRUE(f.set_value(user, name, type, b.data(), static_cast<std::uint32_t>(b.size())));
}

// The name must already be in lower case, because it is looked up as the map's key. The pointer
// leads into the store's own map, so it must not be used after the values are read again; null
// means there is no such value.
const platform::RegValue* find(const RegFile& f, bool user, const std::string& lname) {
    const auto& m = f.values(user);
    const auto it = m.find(lname);
    return it == m.end() ? nullptr : &it->second;
}

// The values a text gives for kKey, through parse (the key as set by load on a
// path without a file).
std::unique_ptr<RegFile> parsed(const std::string& text) {
    // Held by pointer because RegFile can be neither copied nor moved. A test that then sets a
    // value leaves the store dirty, so its destructor tries to save to the empty path, which fails
    // with a line on standard error and nothing more.
    auto f = std::make_unique<RegFile>("");
    f->load(kKey);
    f->parse(text, kKey);
    return f;
}

// Calls save rather than flush, so the result does not hang on the dirty flag. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
std::string saved_text(RegFile& f, const std::filesystem::path& path) {
    EXPECT_TRUE(f.save());
    return kv3test::read_file(path);
}

// --- writing ----------------------------------------------------------------

TEST(RegFileFormat, ValueLinesTable) {
    struct Case {
        const char* what;
        std::string name;
        std::uint32_t type;
        Bytes data;
        std::string line;
    };
    // The dword form needs both type 4 and exactly four bytes, taken low byte first: 78 56 34 F2
    // becomes f2345678. Anything else is written as plain hex, which drops the type number, so
    // type 7 and a three-byte type 4 look like binary in the file.
    const std::vector<Case> cases = {
        {"dword", "Volume", 4, {42, 0, 0, 0}, "\"Volume\"=dword:0000002a\n"},
        {"dword high bytes", "Big", 4, {0x78, 0x56, 0x34, 0xF2}, "\"Big\"=dword:f2345678\n"},
        {"dword of 3 bytes is hex", "Short", 4, {1, 2, 3}, "\"Short\"=hex:01,02,03\n"},
        {"binary", "Bin", 3, {0x00, 0xab, 0xFF}, "\"Bin\"=hex:00,ab,ff\n"},
        {"binary of 4 bytes stays hex", "Four", 3, {1, 0, 0, 0}, "\"Four\"=hex:01,00,00,00\n"},
        {"other type is hex", "Multi", 7, {0x41}, "\"Multi\"=hex:41\n"},
        {"no bytes", "Empty", 3, {}, "\"Empty\"=hex:\n"},
        {"quote and backslash escaped", "a\"b\\c", 4, {1, 0, 0, 0}, "\"a\\\"b\\\\c\"=dword:00000001\n"},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps earlier values out of the section. The expected text has
        // no machine section, because a root without values is left out by format().
        RegFile f("");
        f.load(kKey);
        set(f, true, c.name, c.type, c.data);
        EXPECT_EQ(f.format(), kHead + "\n[HKEY_CURRENT_USER\\" + kKey + "]\n" + c.line) << c.what;
    }
}

// The counts fit a break after the first byte whose comma reaches column 77. The name part takes
// 13 columns, so 21 bytes end at 13 + 63 = 76 and one more is added, giving 79; a continuation
// line reaches 2 + 25 * 3 = 77 with its 25th byte. The backslash comes on top of that.
TEST(RegFileFormat, LongValueWrapsAt77Columns) {
    RegFile f("");
    f.load(kKey);
    set(f, true, "Window", 3, seq(40));
    const std::string text = f.format();
    const std::size_t start = text.find("\"Window\"=hex:");
    ASSERT_NE(start, std::string::npos);
    std::vector<std::string> lines;
    // Window is the sole value, so the lines from here to the end of the text belong to it. The
    // loop relies on the text ending in a line break: without one, find would give npos and i
    // would wrap to 0.
    for (std::size_t i = start; i < text.size();) {
        const std::size_t j = text.find('\n', i);
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    ASSERT_EQ(lines.size(), 2u);
    // 22 bytes on the first line, which ends in ",\"; the rest after two spaces.
    EXPECT_EQ(lines[0].size(), std::string("\"Window\"=hex:").size() + 22 * 3 + 1);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ",\\");
    EXPECT_EQ(lines[1].substr(0, 2), "  ");
    // 40 - 22 = 18 bytes are left, with a comma between them but none after the last, hence the -
    // 1.
    EXPECT_EQ(lines[1].size(), 2 + 18 * 3 - 1);

    set(f, true, "Window", 3, seq(22 + 25 + 25 + 1));
    const std::string longer = f.format();
    // Steps past the first line, whose length depends on the name, to the first of the two full
    // continuation lines.
    std::size_t pos = longer.find('\n', longer.find("\"Window\"")) + 1;
    for (int full = 0; full < 2; ++full) {
        const std::size_t end = longer.find('\n', pos);
        EXPECT_EQ(end - pos, 2 + 25 * 3 + 1) << "full line " << full;  // 25 bytes, ",\"
        pos = end + 1;
    }
    // The 73rd byte of seq is 72 * 7 + 1 = 505, which is 249 or f9 in one byte. It stands alone on
    // the last line, without comma or backslash.
    EXPECT_EQ(longer.substr(pos), "  f9\n");
    EXPECT_EQ(parsed(longer)->values(true).at("window").data, seq(73));
}

// The order comes from the lower-cased keys, not from the names as written: "_" is 5F, which sorts
// before "a" (61) but would sort after "A" (41). The machine value is set first to show that the
// order of writing does not decide the order of the sections.
TEST(RegFileFormat, UserSectionFirstAndNamesInByteOrder) {
    RegFile f("");
    f.load(kKey);
    set(f, false, "Zeta", 4, {1, 0, 0, 0});
    set(f, true, "beta", 3, {2});
    set(f, true, "Alpha", 3, {1});
    set(f, true, "_x", 3, {3});
    EXPECT_EQ(f.format(), kHead + "\n[HKEY_CURRENT_USER\\" + kKey +
                              "]\n\"_x\"=hex:03\n\"Alpha\"=hex:01\n\"beta\"=hex:02\n"
                              "\n[HKEY_LOCAL_MACHINE\\" +
                              kKey + "]\n\"Zeta\"=dword:00000001\n");
}

TEST(RegFileFormat, RoundTripThroughTheFile) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    std::string text;
    {
        RegFile f(path.string());
        EXPECT_TRUE(f.open_key(kKey, true, true));
        set(f, true, "Volume", 4, {42, 0, 0, 0});
        set(f, true, "Odd\"Name\\", 3, {9, 8});
        set(f, true, "Window", 3, seq(40));
        set(f, true, "Nothing", 3, {});
        set(f, false, "Short", 4, {1, 2});
        set(f, false, "Other", 9, {5});
        EXPECT_TRUE(f.flush(true));
        EXPECT_FALSE(f.dirty());
        text = kv3test::read_file(path);
        // There was no file before, so merging had nothing to keep and the saved text equals
        // format().
        EXPECT_EQ(text, f.format());
        kv3test::save_seed("fuzz_regfile", "round_trip", text);
    }
    // The temporary file must be gone, having been renamed to the real name.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.reg.tmp"));

    RegFile g(path.string());
    g.open_key(kKey, true, false);
    ASSERT_EQ(g.values(true).size(), 4u);
    ASSERT_EQ(g.values(false).size(), 2u);
    const auto* v = find(g, true, "volume");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, 4u);
    EXPECT_EQ(v->data, (Bytes{42, 0, 0, 0}));
    v = find(g, true, "odd\"name\\");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, "Odd\"Name\\");
    EXPECT_EQ(v->data, (Bytes{9, 8}));
    EXPECT_EQ(find(g, true, "window")->data, seq(40));
    EXPECT_TRUE(find(g, true, "nothing")->data.empty());
    // Not a 4-byte number: comes back as bytes.
    EXPECT_EQ(find(g, false, "short")->type, 3u);
    EXPECT_EQ(find(g, false, "short")->data, (Bytes{1, 2}));
    // Type 9 is not recorded in the hex form, so the value comes back as type 3.
    EXPECT_EQ(find(g, false, "other")->type, 3u);

    // A file as written is written again unchanged.
    EXPECT_EQ(g.merge(text), text);
}

// The inner scopes matter: the destructor has to run before the file is looked for. Opening a key
// alone does not make the store dirty, so the first scope leaves no file behind, while the second
// saves without a call to flush.
TEST(RegFileFormat, DestructorSavesWhenDirtyOnly) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    {
        RegFile f(path.string());
        f.open_key(kKey, true, false);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        RegFile f(path.string());
        f.open_key(kKey, true, false);
        set(f, true, "A", 4, {7, 0, 0, 0});
    }
    EXPECT_EQ(kv3test::read_file(path),
              kHead + "\n[HKEY_CURRENT_USER\\" + kKey + "]\n\"A\"=dword:00000007\n");
}

// A value takes its place in the file by line, so a name with a line break in it could not be read
// back. The refusals must come before anything is changed, which the last two checks confirm.
TEST(RegFileFormat, NameWithLineFeedIsRefused) {
    RegFile f("");
    const std::uint8_t b = 1;
    EXPECT_FALSE(f.set_value(true, "a\nb", 3, &b, 1));
    // The length is given because a plain literal would end at the NUL and pass the harmless name
    // "a".
    EXPECT_FALSE(f.set_value(true, std::string("a\0b", 3), 3, &b, 1));
    EXPECT_FALSE(f.set_value(true, "a", 3, nullptr, 1));
    EXPECT_FALSE(f.dirty());
    EXPECT_TRUE(f.values(true).empty());
}

// --- reading ----------------------------------------------------------------

struct ParseCase {
    const char* what;
    std::string text;
    // The root the value must land in; the other root has to stay empty.
    bool user;
    std::string lname;  // empty: the text gives no value at all
    std::string name;
    std::uint32_t type;
    Bytes data;
};

std::string sect(const std::string& root, const std::string& body) {
    return "Windows Registry Editor Version 5.00\n\n[" + root + "\\" + kKey + "]\n" + body;
}

TEST(RegFileParse, ValueFormsTable) {
    const std::string cu = "HKEY_CURRENT_USER";
    // Some forms are read leniently. A dword of -1 wraps to ffffffff, and one with nine hex digits
    // is held at ffffffff. A hex byte ends after two digits, so 1,234 gives 01, 23, 04. In a name,
    // a backslash is dropped and the next character taken as it stands, so \n becomes the letter
    // n. Text values, hex(2), deletion with "-" and a blank before "=" give no value.
    const std::vector<ParseCase> cases = {
        {"dword", sect(cu, "\"V\"=dword:0000002a\n"), true, "v", "V", 4, {42, 0, 0, 0}},
        {"dword upper case", sect(cu, "\"V\"=DWORD:FFFFFFFF\n"), true, "v", "V", 4, {255, 255, 255, 255}},
        {"dword 0x and blanks", sect(cu, "\"V\"=dword:  0x10\n"), true, "v", "V", 4, {16, 0, 0, 0}},
        {"dword negative", sect(cu, "\"V\"=dword:-1\n"), true, "v", "V", 4, {255, 255, 255, 255}},
        {"dword too large", sect(cu, "\"V\"=dword:123456789\n"), true, "v", "V", 4, {255, 255, 255, 255}},
        {"dword short", sect(cu, "\"V\"=dword:7\n"), true, "v", "V", 4, {7, 0, 0, 0}},
        {"hex", sect(cu, "\"V\"=hex:01,ab,FF\n"), true, "v", "V", 3, {1, 0xab, 0xff}},
        {"hex single digits", sect(cu, "\"V\"=hex:1,2\n"), true, "v", "V", 3, {1, 2}},
        {"hex third digit", sect(cu, "\"V\"=hex:1,234\n"), true, "v", "V", 3, {1, 0x23, 4}},
        {"hex blanks", sect(cu, "\"V\"=HEX: 01 , 02\n"), true, "v", "V", 3, {1, 2}},
        {"hex empty", sect(cu, "\"V\"=hex:\n"), true, "v", "V", 3, {}},
        {"hex continued", sect(cu, "\"V\"=hex:01,02,\\\n  03,\\\r\n  04\n"), true, "v", "V", 3, {1, 2, 3, 4}},
        {"escaped name", sect(cu, "\"a\\\"b\\\\c\\n\"=hex:05\n"), true, "a\"b\\cn", "a\"b\\cn", 3, {5}},
        {"crlf", sect(cu, "\"V\"=hex:09\r\n"), true, "v", "V", 3, {9}},
        {"leading blanks", sect(cu, " \t\"V\"=hex:09\n"), true, "v", "V", 3, {9}},
        {"hkcu", "[HKCU\\" + std::string(kKey) + "]\n\"V\"=hex:01\n", true, "v", "V", 3, {1}},
        {"key case",
         "[hkey_current_user\\software\\KORV\\korvash 3\\1.0]\n\"V\"=hex:01\n",
         true,
         "v",
         "V",
         3,
         {1}},
        {"hklm", "[HKLM\\" + std::string(kKey) + "]\n\"V\"=hex:01\n", false, "v", "V", 3, {1}},
        {"wow6432node",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Korv\\Korvash 3\\1.0]\n\"V\"=hex:01\n",
         false,
         "v",
         "V",
         3,
         {1}},
        {"later line wins, its name kept",
         sect(cu, "\"Speed\"=hex:01\n\"SPEED\"=hex:02\n"),
         true,
         "speed",
         "SPEED",
         3,
         {2}},
        {"text value ignored", sect(cu, "\"V\"=\"text\"\n"), true, "", "", 0, {}},
        {"typed hex ignored", sect(cu, "\"V\"=hex(2):41,00\n"), true, "", "", 0, {}},
        {"delete ignored", sect(cu, "\"V\"=-\n"), true, "", "", 0, {}},
        {"blank before = ignored", sect(cu, "\"V\" =hex:01\n"), true, "", "", 0, {}},
        {"comment", sect(cu, ";\"V\"=hex:01\n"), true, "", "", 0, {}},
        {"before any section", "\"V\"=hex:01\n", true, "", "", 0, {}},
        {"other key", "[HKEY_CURRENT_USER\\SOFTWARE\\Korv\\Korvash 3]\n\"V\"=hex:01\n", true, "", "", 0, {}},
        {"other root", "[HKEY_USERS\\" + std::string(kKey) + "]\n\"V\"=hex:01\n", true, "", "", 0, {}},
        {"section without ]", "[HKCU\\" + std::string(kKey) + "\n\"V\"=hex:01\n", true, "", "", 0, {}},
        {"value after other section", sect(cu, "[HKCU\\Other]\n\"V\"=hex:01\n"), true, "", "", 0, {}},
    };
    int n = 0;
    for (const ParseCase& c : cases) {
        const auto fp = parsed(c.text);
        RegFile& f = *fp;
        // The seed name carries the position in the table, so a case put in the middle shifts the
        // names of those after it.
        kv3test::save_seed("fuzz_regfile", "parse_" + std::to_string(n++), c.text);
        if (c.lname.empty()) {
            EXPECT_TRUE(f.values(true).empty() && f.values(false).empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(f.values(!c.user).empty()) << c.what;
        ASSERT_EQ(f.values(c.user).size(), 1u) << c.what;
        const platform::RegValue* v = find(f, c.user, c.lname);
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(v->name, c.name) << c.what;
        EXPECT_EQ(v->type, c.type) << c.what;
        EXPECT_EQ(v->data, c.data) << c.what;
    }
}

// Right for ASCII alone: each character becomes its own byte followed by a zero high byte, after
// the byte-order mark FF FE.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The node name is in capitals here, unlike in the table above, and the hex value is continued
// over a CR LF, so decoding, section matching and line joining are tested together.
TEST(RegFileParse, Utf16ExportOfTheMachineRoot) {
    const std::string text = utf16le(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Korv\\Korvash 3\\1.0]\r\n"
        "\"Detail\"=dword:00000003\r\n"
        "\"Window\"=hex:01,02,\\\r\n  03\r\n");
    kv3test::save_seed("fuzz_regfile", "utf16", text);
    const auto fp = parsed(text);
    RegFile& f = *fp;
    EXPECT_TRUE(f.values(true).empty());
    ASSERT_EQ(f.values(false).size(), 2u);
    EXPECT_EQ(find(f, false, "detail")->data, (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(find(f, false, "window")->data, (Bytes{1, 2, 3}));

    // Byte-order mark alone, or with an odd byte: no text at all.
    EXPECT_TRUE(parsed("\xFF\xFE")->values(false).empty());
    EXPECT_TRUE(parsed("\xFF\xFE\x41")->values(false).empty());
}

TEST(RegFileParse, Utf16TextOfOtherKeysIsKeptWhole) {
    // U+010A and U+4E2D in another program's value: its low bytes would be a
    // line break and a "-"; the text must survive the next write.
    std::string text =
        utf16le("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n\"T\"=\"");
    // The four bytes are two UTF-16 units, low byte first: 0A 01 and 2D 4E. Splitting into lines
    // before decoding would cut the value at the 0A.
    text += std::string("\x0A\x01\x2D\x4E", 4);
    // Drops the second byte-order mark, which utf16le puts at the front of whatever it converts.
    text += utf16le("\"\r\n").substr(2);
    const auto fp = parsed(text);
    RegFile& f = *fp;
    set(f, true, "A", 3, {1});
    const std::string out = f.merge(text);
    // The merged file is UTF-8: U+010A becomes C4 8A and U+4E2D becomes E4 B8 AD, with the line's
    // own CR LF kept.
    EXPECT_NE(out.find("\"T\"=\"\xC4\x8A\xE4\xB8\xAD\"\r\n"), std::string::npos) << out;
}

// --- damaged files ----------------------------------------------------------

TEST(RegFileParse, DamagedLinesAreReportedAndKept) {
    const std::string cu = "[HKEY_CURRENT_USER\\" + std::string(kKey) + "]\n";
    struct Case {
        const char* what;
        std::string text;
        std::size_t line;    // the first damaged line
        // Empty for the damaged dword and hex cases, where find succeeds in any text: those lines
        // still give a value, so they are written anew from memory rather than kept.
        std::string kept;    // a line that must still be in the file after a save
        std::size_t values;  // user values read
    };
    const std::vector<Case> cases = {
        {"unclosed name", "REGEDIT4\n" + cu + "\"Good\"=hex:01\n\"Bad=hex:02\n", 4, "\"Bad=hex:02\n", 1},
        {"no = after name", "REGEDIT4\n" + cu + "\"Bad\":hex:02\n\"Good\"=hex:01\n", 3, "\"Bad\":hex:02\n",
         1},
        {"section without ]", "REGEDIT4\n\n[HKCU\\Broken\n\"X\"=hex:01\n", 3, "[HKCU\\Broken\n", 0},
        {"NUL bytes", std::string("REGEDIT4\n\x01\x00\x02\x00\n", 14), 2,
         std::string("\x01\x00\x02\x00\n", 5), 0},
        {"dword with junk", "REGEDIT4\n" + cu + "\n\"D\"=dword:12zz\n", 4, "", 1},
        {"dword without digits", "REGEDIT4\n" + cu + "\"D\"=dword:\n", 3, "", 1},
        {"hex with junk", "REGEDIT4\n" + cu + "\"H\"=hex:01,0g\n", 3, "", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        kv3test::save_seed("fuzz_regfile", "damaged_" + std::to_string(n++), c.text);
        kv3test::TempDir dir;
        const auto path = dir / "settings.reg";
        kv3test::write_file(path, c.text);
        RegFile f(path.string());
        // Capturing has to start before open_key, since the damage is reported while the file is
        // being read.
        testing::internal::CaptureStderr();
        f.open_key(kKey, true, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "kv3: the settings file " + path.string() + " is damaged at line " +
                           std::to_string(c.line) + "; the lines it cannot read are kept\n")
            << c.what;
        EXPECT_EQ(f.values(true).size(), c.values) << c.what;
        set(f, true, "New", 3, {0x5a});
        EXPECT_TRUE(f.flush(true)) << c.what;
        const std::string out = kv3test::read_file(path);
        EXPECT_NE(out.find(c.kept), std::string::npos) << c.what << "\n" << out;
        EXPECT_NE(out.find("\"New\"=hex:5a\n"), std::string::npos) << c.what;
        // Reads the saved text once more: the kept damaged line must not swallow the section or
        // the value written after it, so the count is exactly one higher.
        EXPECT_EQ(parsed(out)->values(true).size(), c.values + 1) << c.what;
    }
}

TEST(RegFileParse, UnreadableFileIsReportedAndNotReplaced) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    std::filesystem::create_directory(path);  // a folder where the file should be
    // Gives the folder some content, so that the last check can tell that the failed save left it
    // alone.
    kv3test::write_file(path / "inside", "x");
    RegFile f(path.string());
    testing::internal::CaptureStderr();
    f.open_key(kKey, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: cannot read the settings file " + path.string() + "\n");
    EXPECT_TRUE(f.values(true).empty());
    set(f, true, "A", 3, {1});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.flush(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: cannot write the settings file " + path.string() + "\n");
    EXPECT_EQ(kv3test::read_file(path / "inside"), "x");
}

// A fifo would block a plain read for good: it is a file that cannot be read,
// and it stays what it is.
TEST(RegFileParse, FifoIsRefusedAtOnceAndNotReplaced) {
    kv3test::TempDir dir;
#ifdef _WIN32
    // Windows has no fifo in its file system: a device, which its names reach in every folder, stands there.
    const auto path = dir / "NUL";
#else
    const auto path = dir / "settings.reg";
    kv3test::make_fifo(path);
#endif
    RegFile f(path.string());
    testing::internal::CaptureStderr();
    // The return value says nothing about the file: it is true for an unreadable one too, and the
    // message is the sign of trouble.
    EXPECT_TRUE(f.open_key(kKey, true, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: cannot read the settings file " + path.string() + "\n");
    set(f, true, "A", 3, {1});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.flush(true));
    // Ends the capture and drops the text; the wording is checked in the test before this one.
    testing::internal::GetCapturedStderr();
#ifdef _WIN32
    // Nothing may be left in the folder, neither a temporary file nor a real one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
#else
    EXPECT_TRUE(std::filesystem::is_fifo(path));
#endif
}

// A missing file is a normal start and gives no message, unlike a file that exists but cannot be
// read.
TEST(RegFileParse, NoFileGivesNoValuesSilently) {
    kv3test::TempDir dir;
    RegFile f((dir / "settings.reg").string());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.open_key(kKey, true, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // An arbitrary start value, which shows that a failed lookup leaves the caller's variable
    // untouched.
    std::uint32_t size = 99;
    EXPECT_FALSE(f.value_size(true, "a", &size));
    EXPECT_EQ(size, 99u);
}

// --- saving -----------------------------------------------------------------

TEST(RegFileSave, FailedWriteIsReportedOnceAndOldFileStaysWhole) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    const std::string old = sect("HKEY_CURRENT_USER", "\"A\"=hex:01\n");
    kv3test::write_file(path, old);
    // The temporary name is taken by a folder: the new file cannot be made.
    std::filesystem::create_directory(dir / "settings.reg.tmp");

    RegFile f(path.string());
    f.open_key(kKey, true, false);
    set(f, true, "A", 3, {2});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.flush(true));
    // The failed save clears the flag all the same, which keeps a later flush or the destructor
    // from trying and reporting again. The failure is remembered apart from it.
    EXPECT_FALSE(f.dirty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: cannot write the settings file " + path.string() + "\n");
    EXPECT_EQ(kv3test::read_file(path), old);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.reg.tmp"));

    // No write in between: no new attempt and no line, but still no success.
    testing::internal::CaptureStderr();
    // The other root is asked for on purpose: both share one file, so a failed save counts for
    // either.
    EXPECT_FALSE(f.flush(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The value is still in memory; once the way is clear, a write saves it.
    std::filesystem::remove(dir / "settings.reg.tmp");
    set(f, true, "B", 3, {3});
    EXPECT_TRUE(f.flush(true));
    // With nothing new to write, flush now repeats the success of the last save.
    EXPECT_TRUE(f.flush(true));
    RegFile g(path.string());
    g.open_key(kKey, true, false);
    // This value was set before the failed save, and no one set it again; the later save for B
    // carried it along.
    EXPECT_EQ(find(g, true, "a")->data, (Bytes{2}));
}

TEST(RegFileSave, FullDiskIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    const std::string old = sect("HKEY_CURRENT_USER", "\"A\"=hex:01\n");
    kv3test::write_file(path, old);
    // The device can be opened but refuses data for lack of space. With buffered output that may
    // show up as late as the flush or close, so save has to check for it before it renames the
    // file over the old one.
    std::filesystem::create_symlink("/dev/full", dir / "settings.reg.tmp");
    RegFile f(path.string());
    f.open_key(kKey, true, false);
    set(f, true, "A", 3, {2});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.save());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: cannot write the settings file " + path.string() + "\n");
    EXPECT_EQ(kv3test::read_file(path), old);
}

// Saving does not create the folder it needs.
TEST(RegFileSave, MissingFolderIsAFailure) {
    kv3test::TempDir dir;
    RegFile f((dir / "no" / "settings.reg").string());
    f.open_key(kKey, true, false);
    set(f, false, "A", 3, {2});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.flush(false));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // This store has neither a path nor a key. Setting a value still works in memory, and the
    // failure appears at the flush, with an empty name in the message.
    RegFile none("");
    set(none, true, "A", 3, {2});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(none.flush(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: cannot write the settings file \n");
}

// The key's section is taken from its place and written anew at the end, under the full root name.
// Lines in it that give no value, here a comment and a text value, go ahead of the values and keep
// their CR LF, while the lines made by the store end in LF. The section's own trailing empty line
// is not carried over. New comes before Old by name order.
TEST(RegFileSave, OtherKeysAndLinesAreKept) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    const std::string before =
        "Windows Registry Editor Version 5.00\r\n"
        "; my notes\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"Name\"=\"Text\"\r\n"
        "\"Long\"=hex:01,\\\r\n"
        "  02\r\n"
        "\r\n"
        "[HKCU\\" +
        std::string(kKey) +
        "]\r\n"
        "; about the settings\r\n"
        "\"Old\"=dword:00000001\r\n"
        "\"Text\"=\"kept\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Third]\r\n"
        "@=\"default\"\r\n";
    kv3test::write_file(path, before);
    kv3test::save_seed("fuzz_regfile", "other_keys", before);

    RegFile f(path.string());
    f.open_key(kKey, true, false);
    ASSERT_EQ(f.values(true).size(), 1u);
    set(f, true, "New", 4, {2, 0, 0, 0});
    const std::string after = saved_text(f, path);
    EXPECT_EQ(after,
              "Windows Registry Editor Version 5.00\r\n"
              "; my notes\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
              "\"Name\"=\"Text\"\r\n"
              "\"Long\"=hex:01,\\\r\n"
              "  02\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Third]\r\n"
              "@=\"default\"\r\n"
              "\n[HKEY_CURRENT_USER\\" +
                  std::string(kKey) +
                  "]\n"
                  "; about the settings\r\n"
                  "\"Text\"=\"kept\"\r\n"
                  "\"New\"=dword:00000002\n"
                  "\"Old\"=dword:00000001\n");
    // Saving again changes nothing.
    set(f, true, "New", 4, {2, 0, 0, 0});
    // The section now stands last already, so rewriting it must neither move it nor add another
    // empty line before it.
    EXPECT_EQ(saved_text(f, path), after);
}

// The last line ends in a backslash with no line break, so whatever followed would be read as its
// continuation. An empty line is added to end it, ahead of the usual empty line before a section.
TEST(RegFileSave, FileWithoutHeaderGetsOneAndContinuedLastLineIsClosed) {
    const auto fp = parsed("");
    RegFile& f = *fp;
    set(f, true, "A", 3, {1});
    const std::string out = f.merge("; hand-written\n[HKCU\\Else]\n\"X\"=hex:01,\\");
    EXPECT_EQ(out,
              "Windows Registry Editor Version 5.00\n; hand-written\n[HKCU\\Else]\n\"X\"=hex:01,\\\n\n"
              "\n[HKEY_CURRENT_USER\\" +
                  std::string(kKey) + "]\n\"A\"=hex:01\n");
    EXPECT_EQ(parsed(out)->values(true).size(), 1u);
    // Merging its own output adds no second header and no further closing line.
    EXPECT_EQ(f.merge(out), out);
}

// --- the store's operations --------------------------------------------------

TEST(RegFileStore, SecondKeyPathReadsItsOwnSection) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    kv3test::write_file(path,
                        "REGEDIT4\n\n[HKCU\\Key\\One]\n\"A\"=hex:01\n\n[HKCU\\Key\\Two]\n\"B\"=hex:02\n");
    RegFile f(path.string());
    f.open_key("Key\\One", true, false);
    EXPECT_TRUE(find(f, true, "a"));
    // Asks for the machine root, yet the user values are replaced too: a change of key makes the
    // store read both roots again.
    f.open_key("Key\\Two", false, false);
    EXPECT_EQ(f.key(), "Key\\Two");
    ASSERT_EQ(f.values(true).size(), 1u);
    EXPECT_TRUE(find(f, true, "b"));
    set(f, true, "C", 3, {3});
    const std::string out = saved_text(f, path);
    // The untouched section keeps its short root name HKCU, while the section of the open key is
    // rewritten with the long one. REGEDIT4 is accepted as a header, so no other is put before it.
    EXPECT_EQ(out,
              "REGEDIT4\n\n[HKCU\\Key\\One]\n\"A\"=hex:01\n\n[HKEY_CURRENT_USER\\Key\\Two]\n\"B\"=hex:02\n"
              "\"C\"=hex:03\n");
}

TEST(RegFileStore, OpenKeyReloadsAsTheOldGameDid) {
    kv3test::TempDir dir;
    const auto path = dir / "settings.reg";
    kv3test::write_file(path, sect("HKEY_CURRENT_USER", "\"A\"=hex:01\n"));
    RegFile f(path.string());
    EXPECT_TRUE(f.open_key(kKey, true, false));
    set(f, true, "A", 3, {9});
    // Machine root, same key, values held: nothing is read.
    EXPECT_TRUE(f.open_key(kKey, false, true));
    EXPECT_EQ(find(f, true, "a")->data, (Bytes{9}));
    // A differently spelled key is another key: read again.
    EXPECT_TRUE(f.open_key("software\\korv\\korvash 3\\1.0", false, false));
    // Section names match without regard to letter case, so the new spelling finds the same
    // section and brings back the 1 from the file in place of the unsaved 9.
    EXPECT_EQ(find(f, true, "a")->data, (Bytes{1}));
    set(f, true, "A", 3, {9});
    // The user root always reads again; the unsaved value is gone.
    EXPECT_TRUE(f.open_key("software\\korv\\korvash 3\\1.0", true, false));
    EXPECT_EQ(find(f, true, "a")->data, (Bytes{1}));
}

TEST(RegFileStore, SizeAndReadOfValues) {
    RegFile f("");
    f.load(kKey);
    set(f, true, "Blob", 3, {1, 2, 3});
    set(f, false, "Blob", 3, {4});
    std::uint32_t size = 0;
    EXPECT_TRUE(f.value_size(true, "BLOB", &size));
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(f.value_size(false, "blob", &size));
    EXPECT_EQ(size, 1u);

    std::uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // On entry the length is the room in the buffer, and on success it becomes the size of the
    // value. With too little room, 2 for a value of 3 bytes, neither length nor buffer changes, so
    // a caller learns the needed size from value_size.
    std::uint32_t len = 2;
    EXPECT_FALSE(f.get_binary(true, "blob", buf, &len));
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(buf[0], 0xEE);
    len = 4;
    EXPECT_TRUE(f.get_binary(true, "Blob", buf, &len));
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(buf[3], 0xEE);
    len = 4;
    EXPECT_FALSE(f.get_binary(true, "missing", buf, &len));
    EXPECT_EQ(len, 4u);

    // Replacing keeps one record, with the name as last written.
    set(f, true, "BLOB", 4, {1, 0, 0, 0});
    // The lower-cased key "blob" stays the same, so the new name, type and data take over the
    // existing entry.
    ASSERT_EQ(f.values(true).size(), 1u);
    EXPECT_EQ(find(f, true, "blob")->name, "BLOB");
    EXPECT_EQ(find(f, true, "blob")->type, 4u);
}

}  // namespace
