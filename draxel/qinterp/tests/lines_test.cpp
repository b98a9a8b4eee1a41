// Lines, tokens, arguments and the reading of loose scripts.

#include <cstring>
#include <filesystem>
#include <string>

#include "draxel/qinterp/tests/fixture.h"
#include "platform/os/regular_file.h"

namespace qinterp_test {
namespace {

// Follows script text through the interpreter: a line is split into tokens, macros are expanded,
// typed readers take the arguments, and whole files are run line by line. tokenize() fills argv
// and argc and sets next_arg, and each reader then moves on from there, so the order of the reads
// matters. The fixture's recording table turns commands into text that joined_calls() returns,
// while console messages come from printed_text(). Both gather up over a test, which is why some
// tests clear them between steps. tokens_of() joins the tokens with bars for comparison.
std::string tokens_of(const qint::Interp& interp) {
    std::string out;
    // An empty token leaves two bars side by side, so "a,,b" reads back as "a||b".
    for (std::uint32_t i = 0; i < interp.argc; ++i) out += std::string(i ? "|" : "") + interp.argv[i];
    return out;
}

TEST_F(InterpTest, TokenizingSplitsAtCommasAndWhiteSpaceAndDropsRemarks) {
    struct Case {
        const char* text;
        const char* tokens;
        std::uint32_t argc;
    };
    // A run of blanks separates once, but a comma ends a token of its own: in "a , b" the blank
    // ends "a" and the comma then ends an empty token, which makes three. A carriage return is not
    // white space and stays in "arg\r". The row of 18 letters stops at "p", since a line holds at
    // most 16 tokens.
    const Case cases[] = {
        {"a b c", "a|b|c", 3},
        {"a,,b", "a||b", 3},
        {"a , b", "a||b", 3},
        {"Cmd x # a remark, with commas", "Cmd|x", 2},
        {"  \tCmd\targ\r\n", "Cmd|arg\r", 2},
        {"a\nb c", "a|b c", 2},
        {"", "", 0},
        {"# only a remark", "", 0},
        {"a b c d e f g h i j k l m n o p q r", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p", 16},
        {"trailing   ", "trailing", 1},
    };
    for (const Case& c : cases) {
        qint::tokenize(interp, c.text);
        EXPECT_EQ(tokens_of(interp), c.tokens) << c.text;
        EXPECT_EQ(interp.argc, c.argc) << c.text;
        // Reading starts after the command word, even when argc is 0. A reader must therefore
        // compare next_arg with argc before it touches argv.
        EXPECT_EQ(interp.next_arg, 1u);
    }
}

TEST_F(InterpTest, MacroNamesBetweenPercentSignsExpand) {
    qint::set_macro(interp, "A", "1");
    qint::set_macro(interp, "B", "2");
    // Percent signs pair up from the left. "%A%%" uses two for A and keeps the third, giving "1%".
    // An unknown name expands to nothing, and so does the empty name in "%%", which is not a way
    // to write a percent sign.
    const std::pair<const char*, std::string> cases[] = {
        {"%A%%B%", "12"}, {"50%", "50%"},     {"%NOPE%x", "x"}, {"a%A%b%B%c", "a1b2c"},
        {"%A%%", "1%"},   {"plain", "plain"}, {"%%", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(qint::expand_text(interp, text), expected) << text;
    // A text without a pair comes back as it is.
    const char* single = "x%y";
    // Both sides are const char*, so this compares addresses: no copy is made, and the result
    // lives only as long as the caller's own text.
    EXPECT_EQ(qint::expand_text(interp, single), single);
    // The result is cut to 4095 characters.
    qint::set_macro(interp, "L", std::string(5000, 'z').c_str());
    EXPECT_EQ(std::strlen(qint::expand_text(interp, "%L%")), 4095u);
}

TEST_F(InterpTest, ArgumentReadersTakeTokensInTurnWithDefaults) {
    qint::set_macro(interp, "N", "-12");
    qint::tokenize(interp, "Cmd ON True yes 1 %N%x 2.5 4294967297");
    EXPECT_TRUE(qint::next_bool(interp, false));
    EXPECT_TRUE(qint::next_bool(interp, false));
    // "yes" and "1" read as false even though the default is true. The default stands in for a
    // missing token, not for one that is not understood.
    EXPECT_FALSE(qint::next_bool(interp, true));
    EXPECT_FALSE(qint::next_bool(interp, true));
    // "%N%x" expands to "-12x", and the number ends at the first character that does not belong to
    // it.
    EXPECT_EQ(qint::next_int(interp, 7), -12);
    EXPECT_EQ(qint::next_float(interp, 0.0f), 2.5f);
    // 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(qint::next_int(interp, 0), 1);  // no overflow check: the low 32 bits
    // All seven arguments are used up, so from here on the text reader answers null and the others
    // answer their defaults.
    EXPECT_EQ(qint::next_text(interp), nullptr);
    EXPECT_EQ(qint::next_int(interp, 7), 7);
    EXPECT_EQ(qint::next_float(interp, 0.25f), 0.25f);
    EXPECT_TRUE(qint::next_bool(interp, true));
}

TEST_F(InterpTest, MacrosAndVariables) {
    EXPECT_FALSE(qint::set_macro(interp, nullptr, "v"));
    EXPECT_FALSE(qint::set_macro(interp, "M", nullptr));
    EXPECT_TRUE(qint::set_macro(interp, "M", "1"));
    EXPECT_TRUE(qint::set_macro(interp, "M", "2"));
    ASSERT_EQ(interp.macros.size(), 1u);
    EXPECT_EQ(interp.macros[0].value, "2");
    qint::define(interp, "D");
    EXPECT_TRUE(qint::is_true(interp, "D"));
    qint::undefine(interp, "D");
    EXPECT_FALSE(qint::is_true(interp, "D"));
    // is_true() minds the case of the value, unlike next_bool(), which took "ON" and "True" above.
    qint::set_macro(interp, "T", "TRUE");
    EXPECT_FALSE(qint::is_true(interp, "T"));
    EXPECT_FALSE(qint::is_true(interp, "never"));

    // The interpreter keeps the addresses of these variables and reads through them when it
    // prints, so they must outlive their use there.
    std::int32_t n = 3;
    float f = 0.5f;
    float other = 1.0f;
    const char* text = "hi";
    EXPECT_FALSE(qint::register_variable(interp, "X", qint::kVarInt, nullptr));
    EXPECT_TRUE(qint::register_variable(interp, "N", qint::kVarInt, &n));
    EXPECT_TRUE(qint::register_variable(interp, "F", qint::kVarFloat, &f));
    EXPECT_TRUE(qint::register_variable(interp, "S", qint::kVarText, &text));
    // Registering a known name again moves its storage and keeps its type.
    EXPECT_TRUE(qint::register_variable(interp, "F", qint::kVarInt, &other));
    ASSERT_EQ(interp.variables.size(), 3u);
    EXPECT_EQ(interp.variables[1].type, qint::kVarFloat);
    for (const qint::Variable& v : interp.variables) qint::print_variable(interp, v);
    // F prints 1.000000, the value of other, and not 0.5. The refused X has no entry.
    EXPECT_EQ(printed_text(), "N = (int) 3\nF = (float) 1.000000\nS = (char*)\"hi\"\n");
}

// Pre-command hooks for the bad-command count.
bool consume(qint::Interp&, const char*) {
    // False ends the line here: the later stages add no miss, and nothing is reported.
    return false;
}
bool knows(qint::Interp&, const char*) {
    // True lets the line go on, but this hook adds no miss of its own. The count ends at 2, one
    // short of a bad command.
    return true;
}
// Hooks are plain function pointers and cannot capture, so the count has to live outside the test.
int g_errors = 0;
bool on_error(qint::Interp&, const char*) {
    ++g_errors;
    return true;
}

TEST_F(InterpTest, ABadCommandIsReportedOnlyWhenAllThreeStagesMissIt) {
    // X is not set, so "ifdef X" starts a skipped block. Without the "endif", the last line would
    // be passed over and its report would be missing.
    run({"Nonsense 1,2", "Verbose on", "Iwhatever", "SEQwhatever", "ifdef X", "endif",
         "DirectedLightFluctuate on x"});
    EXPECT_EQ(printed_text(),
              "BadCommand (Nonsense): Nonsense 1,2\n"
              "BadCommand (DirectedLightFluctuate): DirectedLightFluctuate on x\n");
    printed().clear();
    // A hook that knows the command keeps the misses at two; one that consumes it ends the line.
    const qint::InterpHooks knowing{&knows, &qint::hook_miss, nullptr};
    // Only a pointer is kept, so the hooks object must stay alive while lines run.
    interp.hooks = &knowing;
    run({"Nonsense"});
    EXPECT_EQ(interp.misses, 2);
    const qint::InterpHooks consuming{&consume, &qint::hook_miss, nullptr};
    interp.hooks = &consuming;
    run({"Nonsense"});
    EXPECT_EQ(interp.misses, 0);
    EXPECT_EQ(printed_text(), "");
}

TEST_F(InterpTest, TheErrorHookRunsAfterALineThatPrintedAnError) {
    g_errors = 0;
    const qint::InterpHooks hooks{&qint::hook_miss, &qint::hook_miss, &on_error};
    interp.hooks = &hooks;
    // Makes the recorded file reader answer failure, which is what prints the error.
    read_qbd_answer() = 1;
    // The second line prints no error and must not run the hook again: the error counts for its
    // own line only.
    run({"DraxelReadQBDFile a.qbd", "Verbose"});
    EXPECT_EQ(g_errors, 1);
    EXPECT_EQ(printed_text(), "DraxelReadQBDFile a.qbd FAILED\n");
    EXPECT_FALSE(qint::execute_line(interp, nullptr));
}

TEST_F(InterpTest, LooseScriptsReadLikeACTextStream) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* calls;
    };
    // With no line feed, "a\rTextureAdd" is one token, because the tokenizer does not split at a
    // carriage return either. The two texts with a zero byte give their lengths, 26 and 14, since
    // a string built from the bare literal would end at that byte.
    const Case cases[] = {
        {"CR LF pairs", "TextureAdd a\r\nTextureAdd b\r\n", "texture_add(a)\ntexture_add(b)\n"},
        {"last line without end", "TextureAdd a\nTextureAdd b", "texture_add(a)\ntexture_add(b)\n"},
        {"0x1A ends the file", "TextureAdd a\nTextureAdd b\x1aTextureAdd c\n",
         "texture_add(a)\ntexture_add(b)\n"},
        {"CR alone stays inside", "TextureAdd a\rTextureAdd b\r", "texture_add(a\rTextureAdd)\n"},
        {"a zero byte ends a line", std::string("TextureAdd a\0TextureAdd b\n", 26),
         "texture_add(a)\ntexture_add(b)\n"},
        {"a zero byte first is an empty line", std::string("\0TextureAdd b\n", 14), "texture_add(b)\n"},
    };
    for (const Case& c : cases) {
        calls().clear();
        kv3test::write_file(data_ / "s.scr", c.bytes);
        EXPECT_TRUE(qint::run_script(interp, "s.scr")) << c.what;
        EXPECT_EQ(joined_calls(), c.calls) << c.what;
        EXPECT_EQ(interp.reader, nullptr);
    }
    kv3test::save_seed("fuzz_interp_line", "script", cases[0].bytes);
    const std::int32_t opened = interp.scripts_opened;
    EXPECT_FALSE(qint::run_script(interp, "missing.scr"));
    // The counter goes up by one although the file does not exist, so it counts attempts to open.
    EXPECT_EQ(interp.scripts_opened, opened + 1);
}

TEST_F(InterpTest, ALongLineIsReadWhole) {
    // Longer than the 4095 characters an expansion may hold, but without a percent pair the text
    // is not rebuilt and so is not cut.
    const std::string name(5000, 'n');
    kv3test::write_file(data_ / "long.scr", "TextureAdd " + name + "\n");
    EXPECT_TRUE(qint::run_script(interp, "long.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(" + name + ")\n");
}

// A loose script is a text a person writes: one up to the texts' cap runs,
// one byte more is refused before a line of it runs, with a line naming it
// (sparse files: the zeros after the command are empty lines, each read).
TEST_F(InterpTest, AScriptBeyondTheTextCapIsRefusedWithALine) {
    for (const std::size_t size : {platform::kMaxTextFileBytes, platform::kMaxTextFileBytes + 1}) {
        SCOPED_TRACE(size);
        calls().clear();
        const std::filesystem::path path = data_ / "big.gs";
        kv3test::write_file(path, "TextureAdd a\n");
        // The file grows with zero bytes after the 13 bytes of the command. At the cap that leaves
        // 4194291 empty lines, far beyond the 250000 allowed.
        std::filesystem::resize_file(path, size);
        testing::internal::CaptureStdout();
        const bool ran = qint::run_script(interp, "big.gs");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(interp.reader, nullptr);
        if (size <= platform::kMaxTextFileBytes) {
            // Read, but its millions of zero bytes are each a line read: it
            // stops at the bound of lines.
            EXPECT_FALSE(ran);
            EXPECT_EQ(joined_calls(), "texture_add(a)\n");
            EXPECT_EQ(out, "kv3: interp: big.gs stopped: more than 250000 lines read for one script (at big.gs)\n");
        } else {
            EXPECT_FALSE(ran);
            EXPECT_EQ(joined_calls(), "");
            // 4194304 is 4 * 1024 * 1024, the value of kMaxTextFileBytes written out, so this text
            // has to change along with the cap. The refusal names the full path, while the stop
            // above names the script as it was called.
            EXPECT_EQ(out, "kv3: " + path.string() +
                               " is larger than 4194304 bytes, the most a script may hold; it "
                               "is not read\n");
        }
    }
}

TEST_F(InterpTest, KeywordChecksAndEcho) {
    qcls::Node* cam = make_node("cam", qcls::kClassCamera);
    // One argument: the command word is not counted, as the "found (1) args" message below shows.
    qint::tokenize(interp, "Kw 1");
    EXPECT_FALSE(qint::check_keyword(interp, 0, qcls::kClassWindow, nullptr));
    EXPECT_FALSE(qint::check_keyword(interp, 0, qcls::kClassWindow, cam));
    // Class 0 asks for no node, so the null pointer passes and only the number of arguments fails.
    EXPECT_FALSE(qint::check_keyword(interp, 2, 0, nullptr));
    EXPECT_TRUE(qint::check_keyword(interp, 1, qcls::kClassCamera, cam));
    // The check just before succeeded, yet the flag from the earlier failures is still set.
    EXPECT_TRUE(interp.error);
    EXPECT_EQ(printed_text(),
              "Interp: keyword [Kw] has NULL node to work with\n"
              "Interp: keyword [Kw] has node [cam] of class=1, expected=3\n"
              "Interp: keyword [Kw] requires (2) args, found (1) args\n");
    EXPECT_TRUE(qint::is_command(interp, "Kw"));
    EXPECT_FALSE(qint::is_command(interp, "K"));
    // Echo prints its own name too, then each token with a blank after it and the line end as a
    // separate call. The comma is lost in the split, and "%X%" is printed unexpanded.
    run({"Echo one,two %X%"});
    EXPECT_EQ(joined_calls(), "print(Echo )\nprint(one )\nprint(two )\nprint(%X% )\nprint(\n)\n");
}

}  // namespace
}  // namespace qinterp_test
