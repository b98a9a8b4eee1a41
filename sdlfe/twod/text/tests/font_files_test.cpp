#include "sdlfe/twod/text/font_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "sdlfe/twod/text/system_fonts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLiberation = "/usr/share/fonts/truetype/liberation";

// A game folder mounted alone, a system fonts folder and a program folder, all
// empty until a test puts fonts in them.
class FontFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdlfe::reset_font_search();
        korv3::Mounts m;
        m.folders = {game().string()};
        korv3::set_mount_list(m);
        fs::create_directories(game());
        fs::create_directories(system());
        sdlfe::set_font_search({{system().string()}, program().string() + "/"});
    }
    void TearDown() override {
        sdlfe::reset_font_search();
        korv3::set_mount_list({});
    }

    fs::path game() const { return dir / "game"; }
    fs::path system() const { return dir / "sys"; }
    fs::path program() const { return dir / "prog"; }
    fs::path shipped(const std::string& name) const { return program() / "assets" / "fonts" / name; }

    // Copies a Liberation font to `to`, making its folders.
    static void place(const std::string& font, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(kLiberation / font, to, fs::copy_options::overwrite_existing);
    }

    std::string resolve(const std::string& file, std::string* out) {
        testing::internal::CaptureStdout();
        std::string path = sdlfe::resolve_font_file(file);
        *out = testing::internal::GetCapturedStdout();
        return path;
    }

    static std::string note(const std::string& file, const fs::path& path) {
        return "kv3: note: " + file + " isn't in the game folder; using " + path.string() +
               " (text may sit a little differently)\n";
    }

    kv3test::TempDir dir;
};

TEST(MapFontFace, FacesToFiles) {
    const struct {
        const char* face;
        const char* file;
    } cases[] = {
        {"Arial", "arial.ttf"},          {"Arial Bold", "arial.ttf"},
        {"Times", "arial.ttf"},          {"", "arial.ttf"},
        {"Courier New", "lucon.ttf"},    {"FixedSys", "lucon.ttf"},
        {"Lucida Console", "lucon.ttf"}, {"LUCIDA CONSOLE", "lucon.ttf"},
        {"Lucida Sans", "arial.ttf"},    {"IMPACT", "impact.ttf"},
        {"impact", "impact.ttf"},        {"Impact Courier", "impact.ttf"},
    };
    for (const auto& c : cases) EXPECT_EQ(sdlfe::map_font_face(c.face), c.file) << c.face;

    EXPECT_EQ(sdlfe::substitute_font_file("arial.ttf"), "LiberationSans-Regular.ttf");
    EXPECT_EQ(sdlfe::substitute_font_file("other.ttf"), "LiberationSans-Regular.ttf");
    EXPECT_EQ(sdlfe::substitute_font_file("lucon.ttf"), "LiberationMono-Regular.ttf");
    EXPECT_EQ(sdlfe::substitute_font_file("impact.ttf"), "LiberationSansNarrow-Bold.ttf");
}

TEST_F(FontFilesTest, GameFolderComesFirstWithoutANote) {
    place("LiberationSans-Regular.ttf", game() / "arial.ttf");
    place("LiberationSans-Regular.ttf", system() / "arial.ttf");
    place("LiberationSans-Regular.ttf", shipped("LiberationSans-Regular.ttf"));
    std::string out;
    EXPECT_EQ(resolve("arial.ttf", &out), (game() / "arial.ttf").string());
    EXPECT_EQ(out, "");
}

TEST_F(FontFilesTest, SystemFontsBeforeTheProgramsAndOneNotePerFile) {
    const fs::path in_system = system() / "truetype" / "core" / "Arial.TTF";
    place("LiberationSans-Regular.ttf", in_system);
    place("LiberationSans-Regular.ttf", shipped("LiberationSans-Regular.ttf"));
    place("LiberationMono-Regular.ttf", shipped("LiberationMono-Regular.ttf"));

    std::string out;
    EXPECT_EQ(resolve("arial.ttf", &out), in_system.string());
    EXPECT_EQ(out, note("arial.ttf", in_system));
    // However many fonts use it, the file is noted once.
    EXPECT_EQ(resolve("arial.ttf", &out), in_system.string());
    EXPECT_EQ(out, "");
    EXPECT_EQ(resolve("lucon.ttf", &out), shipped("LiberationMono-Regular.ttf").string());
    EXPECT_EQ(out, note("lucon.ttf", shipped("LiberationMono-Regular.ttf")));
    EXPECT_EQ(resolve("lucon.ttf", &out), shipped("LiberationMono-Regular.ttf").string());
    EXPECT_EQ(out, "");
}

// Nothing anywhere: no path, no note, and the program's own missing copy is
// said once for each of its files, however often a face asks for it.
TEST_F(FontFilesTest, NothingAnywhereIsEmptyAndTheMissingCopyIsToldOnce) {
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve("impact.ttf", &out), "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(resolve("impact.ttf", &out), "");
    EXPECT_EQ(resolve("arial.ttf", &out), "");
    EXPECT_EQ(resolve("other.ttf", &out), "");  // the same substitute as Arial's
    // A folder of the substitute's name is no font.
    fs::create_directories(shipped("LiberationSansNarrow-Bold.ttf"));
    EXPECT_EQ(resolve("impact.ttf", &out), "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: fonts: no " + shipped("LiberationSansNarrow-Bold.ttf").string() +
                  ": build or install kv3 again\n"
                  "kv3: fonts: no " +
                  shipped("LiberationSans-Regular.ttf").string() + ": build or install kv3 again\n");

    // Served from the system's fonts, the program's copy is not looked for.
    place("LiberationMono-Regular.ttf", system() / "lucon.ttf");
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve("lucon.ttf", &out), (system() / "lucon.ttf").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Each face file is served by its substitute when only the program has fonts.
TEST_F(FontFilesTest, TheProgramsSubstitutes) {
    for (const char* font :
         {"LiberationSans-Regular.ttf", "LiberationMono-Regular.ttf", "LiberationSansNarrow-Bold.ttf"})
        place(font, shipped(font));
    const struct {
        const char* file;
        const char* shipped;
    } cases[] = {
        {"arial.ttf", "LiberationSans-Regular.ttf"},
        {"lucon.ttf", "LiberationMono-Regular.ttf"},
        {"impact.ttf", "LiberationSansNarrow-Bold.ttf"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(resolve(c.file, &out), shipped(c.shipped).string()) << c.file;
        EXPECT_EQ(out, note(c.file, shipped(c.shipped))) << c.file;
    }
    // The narrow face is still sized as the old display face.
    sdlfe::FontMetrics want = sdlfe::builtin_font_metrics("impact.ttf");
    const sdlfe::FontMetrics m =
        sdlfe::font_file_metrics("impact.ttf", shipped("LiberationSansNarrow-Bold.ttf").string());
    EXPECT_EQ(m.units_per_em, want.units_per_em);
    EXPECT_EQ(m.win_ascent, want.win_ascent);
    EXPECT_EQ(m.win_descent, want.win_descent);
    EXPECT_EQ(m.vdmx, want.vdmx);
}

TEST_F(FontFilesTest, SystemFolderWalk) {
    const fs::path a = system();
    const fs::path b = dir / "sys2";
    kv3test::write_file(a / "x" / "deep" / "font.ttf", "1");
    kv3test::write_file(a / "FONT.TTF", "2");
    kv3test::write_file(b / "font.ttf", "3");
    // The folder's own file comes before its subfolders'.
    EXPECT_EQ(sdlfe::find_font_in_folders({a.string(), b.string()}, "font.ttf"), (a / "FONT.TTF").string());
    fs::remove(a / "FONT.TTF");
    EXPECT_EQ(sdlfe::find_font_in_folders({a.string(), b.string()}, "font.ttf"),
              (a / "x" / "deep" / "font.ttf").string());
    // Subfolders in name order.
    kv3test::write_file(a / "w" / "font.ttf", "4");
    EXPECT_EQ(sdlfe::find_font_in_folders({a.string(), b.string()}, "Font.ttf"),
              (a / "w" / "font.ttf").string());
    // Folders in their order; a missing folder is passed over.
    EXPECT_EQ(sdlfe::find_font_in_folders({(dir / "none").string(), b.string(), a.string()}, "font.ttf"),
              (b / "font.ttf").string());
    EXPECT_EQ(sdlfe::find_font_in_folders({a.string()}, ""), "");

    // Too deep, and behind a folder link (which could loop), it is not found.
    const fs::path c = dir / "sys3";
    kv3test::write_file(c / "1" / "2" / "3" / "4" / "5" / "6" / "deep.ttf", "5");
    EXPECT_EQ(sdlfe::find_font_in_folders({c.string()}, "deep.ttf"), "");
    kv3test::write_file(dir / "linked" / "link.ttf", "6");
    fs::create_directory_symlink(dir / "linked", c / "to");
    fs::create_directory_symlink(c, c / "loop");
    EXPECT_EQ(sdlfe::find_font_in_folders({c.string()}, "link.ttf"), "");
}

TEST(SystemFontFolders, PosixFolders) {
    const std::vector<std::string> folders = sdlfe::system_font_folders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[folders.size() - 2], "/usr/local/share/fonts");
    EXPECT_EQ(folders.back(), "/usr/share/fonts");
}

// The fonts opened from one file share its bytes while any of them lives;
// once none does, the file is read again (it may have changed).
TEST_F(FontFilesTest, FontBytesAreSharedWhileAFontHoldsThem) {
    place("LiberationSans-Regular.ttf", game() / "arial.ttf");
    const std::string path = (game() / "arial.ttf").string();
    auto first = sdlfe::font_file_bytes(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sdlfe::font_file_bytes(path), first);
    first.reset();
    place("LiberationMono-Regular.ttf", game() / "arial.ttf");
    const auto again = sdlfe::font_file_bytes(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, kv3test::read_file(kLiberation / "LiberationMono-Regular.ttf"));
}

// Differs from the old game: a font file is read through the opener that takes
// only a regular file, so a fifo or a device is refused at once, said once.
TEST_F(FontFilesTest, FontBytesOnlyFromARegularFile) {
    place("LiberationSans-Regular.ttf", game() / "arial.ttf");
    const auto bytes = sdlfe::font_file_bytes((game() / "arial.ttf").string());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, kv3test::read_file(kLiberation / "LiberationSans-Regular.ttf"));

    kv3test::make_fifo(game() / "pipe.ttf");
    const fs::path big = game() / "big.ttf";
    kv3test::write_file(big, "");
    fs::resize_file(big, sdlfe::kMaxFontFileBytes + 1);
    testing::internal::CaptureStderr();
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(sdlfe::font_file_bytes((game() / "pipe.ttf").string()), nullptr);
        EXPECT_EQ(sdlfe::font_file_bytes("/dev/zero"), nullptr);
        EXPECT_EQ(sdlfe::font_file_bytes(big.string()), nullptr);
        EXPECT_EQ(sdlfe::font_file_bytes((game() / "none.ttf").string()), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: font file " + (game() / "pipe.ttf").string() +
                  " is not a regular file: its text will be blank\n"
                  "kv3: font file /dev/zero is not a regular file: its text will be blank\n"
                  "kv3: font file " +
                  big.string() +
                  " is larger than 32 MiB: its text will be blank\n"
                  "kv3: font file " +
                  (game() / "none.ttf").string() + " cannot be read: its text will be blank\n");
}

TEST_F(FontFilesTest, SubstituteBorrowsTheOldFacesMetrics) {
    const fs::path sub = shipped("LiberationSans-Regular.ttf");
    place("LiberationSans-Regular.ttf", sub);
    const sdlfe::FontMetrics m = sdlfe::font_file_metrics("arial.ttf", sub.string());
    sdlfe::FontMetrics want = sdlfe::builtin_font_metrics("arial.ttf");
    want.ascender = 1854;  // the file's own hhea values stay
    want.descender = -434;
    EXPECT_EQ(m, want);

    // Under the face file's own name (any case) the file's metrics count.
    const fs::path own = game() / "ARIAL.TTF";
    place("LiberationSans-Regular.ttf", own);
    const sdlfe::FontMetrics file = sdlfe::font_file_metrics("arial.ttf", own.string());
    EXPECT_TRUE(file.vdmx.empty());
    EXPECT_EQ(file.win_ascent, 1854);
    EXPECT_EQ(file.win_descent, 434);

    // Read once per process for a face file and path.
    kv3test::write_file(own, "not a font");
    EXPECT_EQ(sdlfe::font_file_metrics("arial.ttf", own.string()), file);
    EXPECT_EQ(sdlfe::font_file_metrics("lucon.ttf", own.string()), sdlfe::builtin_font_metrics("lucon.ttf"));
}

}  // namespace
