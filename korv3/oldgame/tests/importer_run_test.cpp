#include "korv3/oldgame/importer_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <tuple>

#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;

namespace {

TEST(ProgressLine, ReadAsTheScanPatternWould) {
    struct Case {
        const char* line;
        bool ok;
        int done, total;
        const char* name;
    };
    const Case cases[] = {
        {"progress 0 12", true, 0, 12, ""},
        {"progress 1 12 intro", true, 1, 12, "intro"},
        {"progress 1 12 intro\r", true, 1, 12, "intro\r"},  // the importer's CR stays on the name
        {"progress 0 12\r", true, 0, 12, ""},               // blanks, the CR among them, are skipped first
        {"progress3 -4 \t a b ", true, 3, -4, "a b "},
        {"progress +5 +6", true, 5, 6, ""},
        {"progress 5", false, 0, 0, ""},
        {"progress", false, 0, 0, ""},
        {" progress 1 2", false, 0, 0, ""},
        {"Progress 1 2", false, 0, 0, ""},
        {"progress - 2", false, 0, 0, ""},
        {"progress 1 99999999999", false, 0, 0, ""},
        {"progress -2147483648 2147483647", true, -2147483648, 2147483647, ""},
        {"kv3import: converting intro", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        int done = 0;
        int total = 0;
        std::string name;
        EXPECT_EQ(korv3::parse_progress_line(c.line, done, total, name), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(done, c.done) << c.line;
        EXPECT_EQ(total, c.total) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        kv3test::save_seed("fuzz_importer_lines", "line" + std::to_string(&c - cases), c.line);
    }
}

// A stand-in importer: a shell script that prints the importer's CR LF lines,
// converts the movies it was told of by writing their files, and, when asked,
// waits on its standard input (which the run never writes) until it is told to
// end.
class ImporterRun : public ::testing::Test {
protected:
    void SetUp() override {
        kv3test::write_file(install / "video" / "intro.avi", "x");
        kv3test::write_file(install / "video" / "end.avi", "x");
        fs::create_directories(data);
    }

    // `body` runs after the arguments are checked; $4 is the data folder.
    std::string importer(const std::string& body) {
        const fs::path script = dir / "fake-kv3import";
        kv3test::write_file(script,
                            "#!/bin/sh\n"
                            "[ \"$1 $3 $5\" = \"--install --write-dir --missing\" ] || exit 9\n"
                            "[ \"$#\" = 5 ] || exit 9\n" +
                                body);
        ::chmod(script.c_str(), 0755);
        return script.string();
    }

    int run(const std::string& program, const korv3::ImportProgress& progress) {
        ScopedEnv env("KV3_IMPORTER", program.c_str());
        return korv3::run_importer(install.string(), data.string(), progress);
    }

    kv3test::TempDir dir;
    fs::path install = dir / "install";
    fs::path data = dir / "data";
};

constexpr const char* kConvertBoth =
    "printf 'progress 0 2\\r\\n'\n"
    "printf 'kv3import: converting intro\\r\\n'\n"
    "mkdir -p \"$4/video\" && : > \"$4/video/intro.fmv\"\n"
    "printf 'progress 1 2 intro\\r\\n'\n"
    "printf '\\n'\n"
    ": > \"$4/video/end.fmv\"\n"
    "printf 'progress 2 2 end\\r\\nprogress 9 9 half'\n";

TEST_F(ImporterRun, ProgressReachesTheCallbackAndTheResultIsWhatIsLeft) {
    std::vector<std::tuple<int, int, std::string>> seen;
    testing::internal::CaptureStdout();
    const int result = run(importer(kConvertBoth), [&](int done, int total, const std::string& name) {
        seen.emplace_back(done, total, name);
        return true;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    // The half line at the end is neither passed on nor printed.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, std::string>>{
                        {0, 2, ""}, {1, 2, "intro\r"}, {2, 2, "end\r"}}));
    EXPECT_NE(out.find("kv3import: converting intro\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("half"), std::string::npos) << out;
}

TEST_F(ImporterRun, AStopEndsTheImporterWithResultOne) {
    int calls = 0;
    const std::string body =
        "mkdir -p \"$4/video\" && : > \"$4/video/intro.fmv\" && : > \"$4/video/end.fmv\"\n"
        "printf 'progress 0 2\\r\\nprogress 1 2 intro\\r\\nprogress 2 2 end\\r\\nprogress 3 2 more\\r\\n'\n"
        "read never\n";  // waits until it is told to end
    const int result = run(importer(body), [&](int, int, const std::string&) { return ++calls < 3; });
    EXPECT_EQ(result, 1);  // even though every movie got converted
    EXPECT_EQ(calls, 3);   // not called again after the stop
}

TEST_F(ImporterRun, TheExitCodeDoesNotDecide) {
    // Exits with 0 but converts only one movie: -1.
    EXPECT_EQ(run(importer("mkdir -p \"$4/video\" && : > \"$4/video/intro.fmv\"\nexit 0\n"), {}), -1);
    // Fails, yet nothing is left to convert: 0. No callback is needed.
    EXPECT_EQ(run(importer("mkdir -p \"$4/video\" && : > \"$4/video/end.fmv\"\nexit 3\n"), {}), 0);
}

TEST_F(ImporterRun, NoImporterOrAFailedStart) {
    bool called = false;
    const korv3::ImportProgress progress = [&](int, int, const std::string&) { return called = true; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("", progress), -1);
    EXPECT_EQ(run((dir / "no-such-program").string(), progress), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(called);
    // The environment's importer is said in the log when used.
    EXPECT_NE(out.find("kv3: movies: the importer KV3_IMPORTER names: " + (dir / "no-such-program").string()),
              std::string::npos)
        << out;
}

}  // namespace
