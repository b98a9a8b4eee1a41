// Directives: conditional blocks, macros, nested scripts, folders, variables.

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "draxel/qinterp/tests/fixture.h"
#include "platform/os/run_limit.h"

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
    EXPECT_TRUE(interp.expansions.empty());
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
    EXPECT_TRUE(interp.expansions.empty());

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
    // Lines that hold no command: each is read all the same.
    std::string sources_of_empty;
    for (int i = 0; i < 128; ++i) sources_of_empty += "source empty.gs\n";
    std::string comments;
    for (int i = 0; i < 300000; ++i) comments += "# nothing\n";
    std::string long_lines;
    for (int i = 0; i < 400; ++i) long_lines += "#" + std::string(10238, 'x') + "\n";
    std::string sources_of_long;
    for (int i = 0; i < 5; ++i) sources_of_long += "source long.gs\n";
    const Case cases[] = {
        {"20,000 lines sourcing their own script",
         "source x.gs\n",
         {{"x.gs", self_lines}},
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at "},
        {"100 scripts of 1,000 lines sourcing the next", "source s0.gs\n", chain_files,
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at "},
        {"5 lines each sourcing 1,000 small scripts",
         fans,
         {{"fan.gs", leaves}, {"leaf.gs", "TextureAdd leaf\n"}},
         "kv3: interp: top.gs stopped: more than 4096 scripts run for one script (at leaf.gs)\n"},
        {"a 4 MiB script of empty lines sourced 128 times",
         sources_of_empty,
         {{"empty.gs", std::string(std::size_t{4} << 20, '\n')}},
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at empty.gs)\n"},
        {"300,000 comment lines",
         "source comments.gs\n",
         {{"comments.gs", comments}},
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at comments.gs)\n"},
        {"300,000 zero bytes",
         "source zeros.gs\n",
         {{"zeros.gs", std::string(300000, '\0')}},
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at zeros.gs)\n"},
        {"400 comment lines of 10 KiB sourced 5 times",
         sources_of_long,
         {{"long.gs", long_lines}},
         "kv3: interp: top.gs stopped: more than 16 MiB read for one script (at long.gs)\n"},
        {"CR LF line ends",
         "source crlf.gs\n",
         {{"crlf.gs",
           [] {
               std::string text;
               for (int i = 0; i < 260000; ++i) text += "\r\n";
               return text;
           }()}},
         "kv3: interp: top.gs stopped: more than 250000 lines read for one script (at crlf.gs)\n"},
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
        for (std::size_t at = 0; (at = out.find("stopped: more than", at)) != std::string::npos; ++at)
            ++stops;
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

// The run's wall-clock limit holds inside a script as well as between the
// program's passes: once it has passed, the outermost script stops at its next
// look with all it sourced, says so once and answers false.
TEST_F(InterpTest, TheRunsLimitStopsTheOutermostScript) {
    kv3test::write_file(data_ / "top.gs", "TextureAdd a\nsource inner.gs\nTextureAdd b\n");
    kv3test::write_file(data_ / "inner.gs", "TextureAdd in\n");
    struct Case {
        const char* name;
        std::uint64_t limit_ms;  // 0: none set
        bool ran;
        const char* calls;
        const char* said;
    };
    const Case cases[] = {
        {"no limit", 0, true, "texture_add(a)\ntexture_add(in)\ntexture_add(b)\n", ""},
        {"a limit far off", 3600 * 1000, true, "texture_add(a)\ntexture_add(in)\ntexture_add(b)\n", ""},
        {"a limit passed", 1, false, "",
         "kv3: interp: top.gs stopped: the run's limit of 0.001 s passed while it ran (at top.gs)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.limit_ms == 0)
            platform::os::clear_run_limit();
        else
            platform::os::set_run_limit(c.limit_ms);
        if (c.limit_ms == 1)
            while (!platform::os::run_limit_passed()) std::this_thread::yield();
        calls().clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(qint::run_script(interp, "top.gs"), c.ran);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(joined_calls(), c.calls);
        EXPECT_TRUE(interp.saved.empty());
        EXPECT_EQ(interp.depth, 0);
    }
    platform::os::clear_run_limit();
}

// A line that sources a script keeps its own words while the script runs, but
// nothing of each line of that script outlives the line: what a long sourced
// script holds stays that of one line.
TEST_F(InterpTest, ASourcedScriptsLinesLeaveNothingBehind) {
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "TextureAdd %M%_%M%\n";
    kv3test::write_file(data_ / "many.gs", lines);
    qint::set_macro(interp, "M", "m");
    static std::size_t most;
    static qint::Interp* seen;
    most = 0;
    seen = &interp;
    static const qint::InterpHooks hooks{[](qint::Interp& in, const char*) {
                                             if (&in == seen) most = std::max(most, in.expansions.size());
                                             return qint::hook_miss(in, "");
                                         },
                                         &qint::hook_miss, nullptr};
    interp.hooks = &hooks;
    qint::execute_line(interp, "source %SCRIPT%many.gs");
    EXPECT_EQ(calls().size(), 2000u);
    EXPECT_EQ(calls().back(), "texture_add(m_m)");
    // The outer line's expansion of the script's name and the current line's own.
    EXPECT_LE(most, 2u);
    EXPECT_TRUE(interp.expansions.empty());
}

// Within the bounds of lines and bytes a script may still set many macros and
// expand them in long words, or expand a long macro many times in one word:
// each lookup finds its macro at once and no expansion is built past the
// longest result (before, 60,000 macros and 500 such words held a load for
// minutes, and a 1 MiB macro 1,000 times in a word took a gigabyte).
TEST_F(InterpTest, ManyMacrosAndLongExpansionsCostOneLookupEach) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "set m" + std::to_string(i) + " v" + std::to_string(i) + "\n";
    std::string word;
    for (int i = 0; i < 1300; ++i) word += "%q%";
    for (int i = 0; i < 500; ++i) text += "TextureAdd " + word + "%m59999%\n";
    text += "set BIG " + std::string(std::size_t{1} << 20, 'b') + "\n";
    std::string bigs;
    for (int i = 0; i < 1000; ++i) bigs += "%BIG%";
    text += "TextureAdd " + bigs + "\n";
    kv3test::write_file(data_ / "macros.gs", text);
    EXPECT_TRUE(qint::run_script(interp, "macros.gs"));
    ASSERT_EQ(calls().size(), 501u);
    EXPECT_EQ(calls()[0], "texture_add(v59999)");
    EXPECT_EQ(calls().back(), "texture_add(" + std::string(qint::kMaxExpansion, 'b') + ")");
    EXPECT_STREQ(qint::find_macro(interp, "m12345"), "v12345");
    // Setting one again keeps its place in the listing.
    qint::set_macro(interp, "m0", "again");
    EXPECT_EQ(interp.macros.front().value, "again");
    EXPECT_EQ(interp.macros.size(), 60001u);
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
