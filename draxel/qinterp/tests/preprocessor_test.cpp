// Directives: conditional blocks, macros, nested scripts, folders, variables.

#include <string>
#include <utility>
#include <vector>

#include "draxel/qinterp/tests/fixture.h"

namespace qinterp_test {
namespace {

TEST_F(InterpTest, ConditionalBlocks) {
    struct Case {
        std::vector<const char*> lines;
        const char* calls;
    };
    const Case cases[] = {
        {{"set A true", "ifdef A", "TextureAdd yes", "endif", "TextureAdd after"},
         "texture_add(yes)\ntexture_add(after)\n"},
        {{"ifdef", "TextureAdd no", "endif", "ifndef", "TextureAdd yes", "endif"}, "texture_add(yes)\n"},
        {{"set A false", "ifndef A", "TextureAdd yes", "endif"}, "texture_add(yes)\n"},
        // Inside a skipped block an inner ifdef is not counted: the inner endif ends the outer block.
        {{"ifdef NO", "ifdef NO2", "TextureAdd a", "endif", "TextureAdd b", "endif", "TextureAdd c"},
         "texture_add(b)\ntexture_add(c)\n"},
        // No precedence: (A or B) and C.
        {{"set A true", "ifdef A || B && C", "TextureAdd no", "endif", "ifdef B && C || A", "TextureAdd yes",
          "endif"},
         "texture_add(yes)\n"},
        // Evaluation stops at a token that is no operator.
        {{"set A true", "ifdef A B && C", "TextureAdd yes", "endif"}, "texture_add(yes)\n"},
        {{"endif", "endifs", "TextureAdd yes"}, "texture_add(yes)\n"},
        {{"settings S true", "ifdefined S", "TextureAdd yes", "endif"}, "texture_add(yes)\n"},
    };
    for (const Case& c : cases) {
        reset();
        install_recording_api();
        qint::interp_init(interp, "interp.qbd", ".;qbd");
        interp.print_callback = &capture_print;
        for (const char* line : c.lines) qint::execute_line(interp, line);
        EXPECT_EQ(joined_calls(), c.calls) << c.lines[1];
        EXPECT_EQ(printed_text(), "");
    }
}

TEST_F(InterpTest, SetKeepsBothExpandedValues) {
    run({"set NAME target", "set VALUE 42", "set %NAME% %VALUE%"});
    EXPECT_STREQ(qint::find_macro(interp, "target"), "42");
    run({"set lone"});
    EXPECT_EQ(qint::find_macro(interp, "lone"), nullptr);
}

TEST_F(InterpTest, QuitStopsOnlyTheScriptThatSaysIt) {
    kv3test::write_file(data_ / "outer.scr", "source inner.scr\nTextureAdd after\nQuit\nTextureAdd never\n");
    kv3test::write_file(data_ / "inner.scr", "TextureAdd in\nQuit\nTextureAdd not\n");
    EXPECT_TRUE(qint::run_script(interp, "outer.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(in)\ntexture_add(after)\n");
    EXPECT_EQ(interp.reader, nullptr);
    EXPECT_TRUE(interp.saved.empty());
}

TEST_F(InterpTest, AScriptSourcingItselfEndsAtTheNestingCap) {
    kv3test::write_file(data_ / "self.scr", "source self.scr\nTextureAdd once\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(qint::run_script(interp, "self.scr"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kv3: interp: source self.scr refused: scripts are nested 32 deep already\n");
    EXPECT_EQ(calls().size(), qint::kMaxSourceDepth);
    EXPECT_TRUE(interp.saved.empty());
    EXPECT_EQ(interp.depth, 0);
    EXPECT_TRUE(interp.retired.empty());
}

// Within the nesting cap a script that sources itself twice would run 2^32
// times: each outermost line may source so many scripts in all, and no more.
TEST_F(InterpTest, AScriptSourcingItselfTwiceEndsAtTheCountCap) {
    kv3test::write_file(data_ / "twice.scr", "source twice.scr\nsource twice.scr\nTextureAdd run\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(qint::run_script(interp, "twice.scr"));
    const std::string out = testing::internal::GetCapturedStdout();
    // The first run and, for each of its two outermost lines, the cap's worth of sourced runs.
    EXPECT_EQ(calls().size(), 1 + 2 * qint::kMaxSourcedScripts);
    // The first refusal is said, the others counted in one line at the end.
    const std::string nested = "kv3: interp: source twice.scr refused: scripts are nested 32 deep already\n";
    EXPECT_EQ(out.rfind(nested, 0), 0u) << out.substr(0, 400);
    const std::string count_line = "kv3: interp: twice.scr: ";
    ASSERT_NE(out.find(count_line), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find(" more sources refused as the first\n"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u) << out.substr(0, 400);
    EXPECT_TRUE(interp.saved.empty());
    EXPECT_EQ(interp.depth, 0);
    EXPECT_EQ(interp.sourced, 0u);
    EXPECT_TRUE(interp.retired.empty());

    // The count starts again with the next outermost line.
    kv3test::write_file(data_ / "once.scr", "TextureAdd once\n");
    calls().clear();
    qint::execute_line(interp, "source once.scr");
    EXPECT_EQ(joined_calls(), "texture_add(once)\n");
}

// Within the nesting and per-line caps a fan-out of sources still runs for
// ever: the outermost script with all it sources runs so many lines and opens
// so many scripts, then stops as a whole, says so once and answers false.
TEST_F(InterpTest, AFanOutOfSourcesStopsTheOutermostScriptOnce) {
    struct Case {
        const char* name;
        std::string top;
        std::vector<std::pair<std::string, std::string>> files;
        const char* said;
    };
    std::string self_lines;
    for (int i = 0; i < 20000; ++i) self_lines += "source x.gs\n";
    std::string chain_of_100;
    std::vector<std::pair<std::string, std::string>> chain_files;
    for (int f = 0; f < 100; ++f) {
        std::string text;
        for (int i = 0; i < 1000; ++i) text += "source s" + std::to_string((f + 1) % 100) + ".gs\n";
        chain_files.emplace_back("s" + std::to_string(f) + ".gs", text);
    }
    std::string leaves;
    for (int i = 0; i < 1000; ++i) leaves += "source leaf.gs\n";
    std::string fans;
    for (int i = 0; i < 5; ++i) fans += "source fan.gs\n";
    const Case cases[] = {
        {"20,000 lines sourcing their own script", "source x.gs\n", {{"x.gs", self_lines}},
         "kv3: interp: top.gs stopped: more than 250000 lines run for one script (at "},
        {"100 scripts of 1,000 lines sourcing the next", "source s0.gs\n", chain_files,
         "kv3: interp: top.gs stopped: more than 250000 lines run for one script (at "},
        {"5 lines each sourcing 1,000 small scripts", fans,
         {{"fan.gs", leaves}, {"leaf.gs", "TextureAdd leaf\n"}},
         "kv3: interp: top.gs stopped: more than 4096 scripts run for one script (at leaf.gs)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(data_ / "top.gs", c.top);
        for (const auto& [name, text] : c.files) kv3test::write_file(data_ / name, text);
        calls().clear();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(qint::run_script(interp, "top.gs"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.said), std::string::npos) << out.substr(0, 600);
        std::size_t stops = 0;
        for (std::size_t at = 0; (at = out.find("stopped: more than", at)) != std::string::npos; ++at) ++stops;
        EXPECT_EQ(stops, 1u) << out.substr(0, 600);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
        EXPECT_LE(lines, 3u) << out.substr(0, 600);
        EXPECT_LE(calls().size(), qint::kMaxScriptsPerRun);
        EXPECT_TRUE(interp.saved.empty());
        EXPECT_EQ(interp.reader, nullptr);
        EXPECT_EQ(interp.depth, 0);

        // The next outermost script has its whole bound again.
        kv3test::write_file(data_ / "small.gs", "TextureAdd after\n");
        calls().clear();
        EXPECT_TRUE(qint::run_script(interp, "small.gs"));
        EXPECT_EQ(joined_calls(), "texture_add(after)\n");
    }
}

TEST_F(InterpTest, VariablesAreReadAndSet) {
    std::int32_t n = 1;
    float f = 0.0f;
    const char* text = "t";
    qint::register_variable(interp, "N", qint::kVarInt, &n);
    qint::register_variable(interp, "F", qint::kVarFloat, &f);
    qint::register_variable(interp, "T", qint::kVarText, &text);
    run({"var N = 5"});
    EXPECT_EQ(n, 5);
    run({"var N =5"});
    EXPECT_EQ(n, 0);
    run({"variable N set 7", "var F = 2.5", "var N + 9", "var N", "var T = x", "var Z = 1", "var"});
    EXPECT_EQ(n, 7);
    EXPECT_EQ(f, 2.5f);
    EXPECT_STREQ(text, "t");
    EXPECT_EQ(printed_text(),
              "N = (int) 5\nN = (int) 0\nN = (int) 7\nF = (float) 2.500000\n"
              "Can't modify string variables (yet!)\nT = (char*)\"t\"\n"
              "Can't find variable ( Z )\nCan't find variable (  )\n");
    printed().clear();
    qint::set_macro(interp, "M", "v");
    run({"who"});
    EXPECT_EQ(printed_text(),
              "1 Macros\n           M: v\n3 Variables\nN = (int) 7\nF = (float) 2.500000\n"
              "T = (char*)\"t\"\n");
}

TEST_F(InterpTest, MkdirPrintsOnlyRealFailures) {
    run({"mkdir there", "mkdir xfail"});
    EXPECT_EQ(joined_calls(), "make_dir(there)\nmake_dir(xfail)\n");
    EXPECT_EQ(printed_text(), "mkdir xfail FAILED (errno == 2)\n");
    EXPECT_TRUE(interp.error);
    // Without a binding the call is counted and answers 0.
    qint::engine().make_dir = nullptr;
    run({"mkdir y"});
    EXPECT_EQ(qint::skipped_calls().at("engine().make_dir"), 1u);
}

}  // namespace
}  // namespace qinterp_test
