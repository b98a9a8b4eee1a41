// The one-time repair of names written in the old code page, on folders made
// here with garbled, genuine and plain names.

#include "korv3/gamedata/old_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// "é" as its UTF-8 bytes read as Windows-1252 characters ("Ã©"), written in UTF-8.
const std::string kGarbledE = "\xC3\x83\xC2\xA9";
const std::string kE = "\xC3\xA9";

// Captures the log in memory.
class Log {
public:
    Log() : file_(open_memstream(&data_, &size_)) {}
    ~Log() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

class OldNames : public ::testing::Test {
protected:
    OldNames() {
        sys_.process_code_page = [] { return 65001u; };
        sys_.env = [](const char*) { return std::optional<std::string>(); };
        sys_.system_code_page_text = [this] { return acp_; };
        sys_.out = log_.file();
    }
    std::set<std::string> names(const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_ / folder)) out.insert(e.path().filename().string());
        return out;
    }
    bool marker() { return fs::exists(dir_ / "names-utf8.done"); }
    void run() { korv3::fix_old_names(dir_.path().string(), sys_); }

    kv3test::TempDir dir_;
    Log log_;
    std::optional<std::string> acp_ = std::string("1252");
    korv3::OldNamesServices sys_;
};

TEST_F(OldNames, GarbledPilotGetsItsName) {
    kv3test::write_file(dir_ / "pilots" / ("Ren" + kGarbledE + ".plt"), "pilot");
    run();
    EXPECT_EQ(names("pilots"), std::set<std::string>{"Ren" + kE + ".plt"});
    EXPECT_EQ(kv3test::read_file(dir_ / "pilots" / ("Ren" + kE + ".plt")), "pilot");
    EXPECT_EQ(log_.text(),
              "kv3: an old name put right: " + (dir_ / "pilots" / ("Ren" + kE + ".plt")).string() + "\n");
    EXPECT_TRUE(marker());
    EXPECT_EQ(kv3test::read_file(dir_ / "names-utf8.done"), "");
}

// Garbled forms through the whole code page: the bytes 0x80-0x9F have their
// own characters in Windows-1252, and the five it leaves undefined stand for
// the C1 controls of the same number.
TEST_F(OldNames, TableOfNames) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {kGarbledE, kE},
        {"\xC3\x83\xC2\xBC"
         "ber",
         "\xC3\xBC"
         "ber"},                                           // "Ã¼ber" -> "über"
        {"\xC3\xA2\xE2\x80\x9A\xC2\xAC", "\xE2\x82\xAC"},  // "â‚¬" -> "€"
        {"\xC3\x83\xC2\x81", "\xC3\x81"},                  // "Ã" U+0081 -> "Á"
        {"caf" + kE, "caf" + kE},                          // a genuine 1252 name: not UTF-8 once converted
        {"plain.cfg", "plain.cfg"},                        // plain ASCII
        {"\xCE\xA9mega", "\xCE\xA9mega"},                  // "Ω" has no 1252 byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // nor has an emoji
        {std::string("bad\xFF"), std::string("bad\xFF")},  // not a UTF-8 name at all
        {"\xC3\x83\xC6\x92", "\xC3\x83"},  // "Ãƒ" -> "Ã": any name whose bytes are UTF-8 is taken
    };
    int i = 0;
    for (const auto& c : cases) kv3test::write_file(dir_ / "configs" / (std::to_string(i++) + c.before), "x");
    run();
    std::set<std::string> want;
    i = 0;
    for (const auto& c : cases) want.insert(std::to_string(i++) + c.after);
    EXPECT_EQ(names("configs"), want);
}

TEST_F(OldNames, RightNameTakenLeavesBoth) {
    kv3test::write_file(dir_ / "keys" / kGarbledE, "old");
    kv3test::write_file(dir_ / "keys" / kE, "new");
    run();
    EXPECT_EQ(kv3test::read_file(dir_ / "keys" / kGarbledE), "old");
    EXPECT_EQ(kv3test::read_file(dir_ / "keys" / kE), "new");
    EXPECT_EQ(log_.text(), "kv3: an old name left alone, the right one is taken: " +
                               (dir_ / "keys" / kGarbledE).string() + "\n");
}

TEST_F(OldNames, FiveFoldersOneLevelFoldersToo) {
    for (const char* f : {"pilots", "configs", "keys", "export", "import", "saves"})
        kv3test::write_file(dir_ / f / ("a" + kGarbledE), "x");
    kv3test::write_file(dir_ / "export" / ("d" + kGarbledE) / ("inner" + kGarbledE), "x");
    kv3test::write_file(dir_ / ("top" + kGarbledE), "x");
    run();
    for (const char* f : {"pilots", "configs", "keys", "import"})
        EXPECT_EQ(names(f), std::set<std::string>{"a" + kE}) << f;
    EXPECT_EQ(names("export"), (std::set<std::string>{"a" + kE, "d" + kE}));
    EXPECT_EQ(names("export/d" + kE), std::set<std::string>{"inner" + kGarbledE});
    EXPECT_EQ(names("saves"), std::set<std::string>{"a" + kGarbledE});
    EXPECT_TRUE(fs::exists(dir_ / ("top" + kGarbledE)));
}

TEST_F(OldNames, OldWindowsSwitchTurnsItOff) {
    for (const char* value : {"1", ""}) {
        kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
        sys_.env = [value](const char* name) {
            return std::string(name) == "KV3_OLD_WINDOWS" ? std::optional<std::string>(value) : std::nullopt;
        };
        run();
        EXPECT_TRUE(fs::exists(dir_ / "pilots" / kGarbledE)) << value;
        EXPECT_FALSE(marker()) << value;
    }
    EXPECT_EQ(log_.text(), "");
}

TEST_F(OldNames, NothingUnlessTheProcessRunsInUtf8) {
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
    sys_.process_code_page = [] { return 1252u; };
    run();
    EXPECT_TRUE(fs::exists(dir_ / "pilots" / kGarbledE));
    EXPECT_FALSE(marker());
}

TEST_F(OldNames, SystemInUtf8DoesNothingAndLeavesNoMarker) {
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
    acp_ = "65001";
    run();
    EXPECT_TRUE(fs::exists(dir_ / "pilots" / kGarbledE));
    EXPECT_FALSE(marker());
}

// An unreadable value, 0 or no number at all mean Windows-1252.
TEST_F(OldNames, UnreadableCodePageMeans1252) {
    int i = 0;
    for (const std::optional<std::string>& acp :
         {std::optional<std::string>(), std::optional<std::string>("0"),
          std::optional<std::string>("none")}) {
        const fs::path folder = dir_ / std::to_string(i++);
        kv3test::write_file(folder / "pilots" / kGarbledE, "x");
        acp_ = acp;
        korv3::fix_old_names(folder.string(), sys_);
        EXPECT_TRUE(fs::exists(folder / "pilots" / kE)) << i;
        EXPECT_TRUE(fs::exists(folder / "names-utf8.done")) << i;
    }
}

// Another system code page goes through the C library's converter: "é" read
// as Windows-1251 characters is "Г©".
TEST_F(OldNames, OtherCodePage) {
    const std::string garbled = "\xD0\x93\xC2\xA9";
    kv3test::write_file(dir_ / "pilots" / garbled, "x");
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");  // not 1251's garble: Ã has no 1251 byte
    acp_ = "1251";
    run();
    EXPECT_EQ(names("pilots"), (std::set<std::string>{kE, kGarbledE}));
}

TEST_F(OldNames, MarkerOfAnyKindStopsIt) {
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
    fs::create_directories(dir_ / "names-utf8.done");
    run();
    EXPECT_TRUE(fs::exists(dir_ / "pilots" / kGarbledE));
    EXPECT_EQ(log_.text(), "");
}

// The second start changes nothing: the marker stops it, and without the
// marker the names put right are found plain or not UTF-8 once converted.
TEST_F(OldNames, SecondRunChangesNothing) {
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
    run();
    ASSERT_TRUE(marker());
    const std::string first = log_.text();
    kv3test::write_file(dir_ / "pilots" / ("b" + kGarbledE), "x");  // appeared after the marker
    run();
    EXPECT_EQ(names("pilots"), (std::set<std::string>{kE, "b" + kGarbledE}));
    EXPECT_EQ(log_.text(), first);

    fs::remove(dir_ / "pilots" / ("b" + kGarbledE));
    fs::remove(dir_ / "names-utf8.done");
    run();
    EXPECT_EQ(names("pilots"), std::set<std::string>{kE});
    EXPECT_EQ(log_.text(), first);
}

TEST_F(OldNames, FailedMoveIsLoggedAndTheMarkerStillMade) {
    kv3test::write_file(dir_ / "pilots" / kGarbledE, "x");
    std::vector<std::pair<std::string, std::string>> tried;
    sys_.move = [&](const std::string& from, const std::string& to) {
        tried.emplace_back(from, to);
        return false;  // as a read-only folder or a full disk would answer
    };
    run();
    EXPECT_EQ(tried, (std::vector<std::pair<std::string, std::string>>{
                         {(dir_ / "pilots" / kGarbledE).string(), (dir_ / "pilots" / kE).string()}}));
    EXPECT_TRUE(fs::exists(dir_ / "pilots" / kGarbledE));
    EXPECT_EQ(log_.text(),
              "kv3: an old name could not be put right: " + (dir_ / "pilots" / kGarbledE).string() + "\n");
    EXPECT_TRUE(marker());
}

// A move that fails whoever runs the tests: a converter that answers a name
// in a folder that does not exist.
TEST_F(OldNames, FailedMoveGoesOn) {
    kv3test::write_file(dir_ / "pilots" / ("1" + kGarbledE), "x");
    kv3test::write_file(dir_ / "pilots" / ("2" + kGarbledE), "x");
    sys_.to_code_page = [](std::string_view name, unsigned, std::string& out) {
        out = (name[0] == '1' ? "nowhere/" : "") + std::string(name.substr(0, 1)) + "\xC3\xA9";
        return true;
    };
    run();
    EXPECT_EQ(names("pilots"), (std::set<std::string>{"1" + kGarbledE, "2" + kE}));
    const std::string log = log_.text();
    EXPECT_NE(log.find("kv3: an old name could not be put right: " +
                       (dir_ / "pilots" / ("1" + kGarbledE)).string() + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("kv3: an old name put right: " + (dir_ / "pilots" / ("2" + kE)).string() + "\n"),
              std::string::npos);
    EXPECT_TRUE(marker());
}

TEST_F(OldNames, EmptyOrMissingFolders) {
    korv3::fix_old_names("", sys_);  // no folder: nothing at all
    run();                           // none of the five folders: only the marker
    EXPECT_TRUE(marker());
    EXPECT_EQ(log_.text(), "");
}

TEST(StrictUtf8, Table) {
    const struct {
        std::string bytes;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC0\xAF", false},          // over-long
        {"\xE0\x80\xAF", false},      // over-long
        {"\xED\xA0\x80", false},      // surrogate
        {"\xC3", false},              // cut off
        {"\xE2\x82", false},          // cut off
        {"\x80", false},              // stray continuation
        {"\xC3\x28", false},          // bad continuation
        {"\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::strict_utf8(c.bytes), c.ok) << c.bytes;
}

}  // namespace
