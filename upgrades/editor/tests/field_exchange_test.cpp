/*
 * Checks the exchange between a form's text fields and the program's variables in both directions,
 * and the option list used for choices. When saving, a step parses the field's text, stores the
 * value and throws DdxFail on bad input, leaving the message and field id in the shared
 * ddx_failure record; when loading, the same step writes the variable into the field. run_exchange
 * wraps a whole routine of such steps and turns the throw into a false result. The tables pin down
 * exact messages, clamping and float text, which callers may show to the user.
 */
#include "upgrades/editor/field_exchange.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace korv3 {
namespace {

// Runs one saving exchange step on a map holding `text` under id 7 and gives
// the failure message ("" when it passed).
template <class Step>
std::string save_with(const std::string& text, Step step) {
    FieldMap fields;
    editor_field(fields, 7).text = text;
    DataExchange dx{&fields, true, 0, nullptr};
    // The failure record is shared, so it is cleared first; otherwise a message left by an earlier
    // case could be taken for this one's.
    ddx_failure() = {};
    try {
        step(dx);
    } catch (const DdxFail&) {
        // Range and length checks are given no field id, yet a failure in them must also report 7.
        // The exchange therefore has to remember the field it handled last.
        EXPECT_EQ(ddx_failure().field_id, 7);
        return ddx_failure().message;
    }
    return "";
}

TEST(FieldExchange, WholeNumbersReadByTheOldRules) {
    struct Case {
        const char* text;
        const char* message;
        std::int32_t value;
    };
    // A refused text leaves the variable at its starting 99. Blanks around the number and a plus
    // sign are accepted, and a number too large for 32 bits is clamped to 2147483647. A zero
    // passes as " 0 " but not as "-0". In the last two rows the x is the 32nd and then the 31st
    // character, so it is ignored in the first and refused in the second.
    const Case cases[] = {
        {"", "Please enter an integer.", 99},
        {" 0 ", "", 0},
        {"-0", "Please enter an integer.", 99},
        {"12abc", "Please enter an integer.", 99},
        {"+7", "", 7},
        {"\t-42\t ", "", -42},
        {"99999999999", "", 2147483647},
        {"abc", "Please enter an integer.", 99},
        // Judged by the first 31 characters only.
        {"1                              x", "", 1},
        {"1                             x", "Please enter an integer.", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 99;
        EXPECT_EQ(save_with(c.text, [&](DataExchange& dx) { dx.int_field(7, value); }), c.message);
        EXPECT_EQ(value, c.value);
    }
}

TEST(FieldExchange, PositiveWholeNumbers) {
    struct Case {
        const char* text;
        const char* message;
        std::uint32_t value;
    };
    // The clamp here is the unsigned maximum, 4294967295, and 0 counts as acceptable. A refused
    // text leaves the starting 9 in place.
    const Case cases[] = {
        {"-5", "Please enter a positive integer.", 9},
        {"99999999999", "", 4294967295u},
        {"", "Please enter a positive integer.", 9},
        {"0", "", 0},
        {"+12 ", "", 12},
        {"4294967295", "", 4294967295u},
        {"12x", "Please enter a positive integer.", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 9;
        EXPECT_EQ(save_with(c.text, [&](DataExchange& dx) { dx.positive_int_field(7, value); }), c.message);
        EXPECT_EQ(value, c.value);
    }
}

TEST(FieldExchange, Numbers) {
    struct Case {
        const char* text;
        const char* message;
        float value;
    };
    // The exponent may be written with d as well as e, so "2d1" is 2 * 10 = 20. Text after the
    // number is refused even when it is itself a number, as in "1.5 2".
    const Case cases[] = {
        {"", "Please enter a number.", 9.0f},
        {"1.5e3", "", 1500.0f},
        {"2d1", "", 20.0f},
        {"0.0", "", 0.0f},
        {"-0.5 ", "", -0.5f},
        {"x", "Please enter a number.", 9.0f},
        {"1.5 2", "Please enter a number.", 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 9.0f;
        EXPECT_EQ(save_with(c.text, [&](DataExchange& dx) { dx.float_field(7, value); }), c.message);
        EXPECT_EQ(value, c.value);
    }
}

TEST(FieldExchange, ChecksFailWithTheirMessagesAfterTheValueWasStored) {
    std::int32_t number = 0;
    EXPECT_EQ(save_with("5",
                        [&](DataExchange& dx) {
                            // The value is stored by int_field before int_range looks at it, so
                            // `number` is 5 even though the step fails. A caller must not take an
                            // unchanged variable as the sign of failure. Both limits are
                            // inclusive: 4 passes in 1 to 4.
                            dx.int_field(7, number);
                            dx.int_range(number, 1, 4);
                        }),
              "Please enter an integer between 1 and 4.");
    EXPECT_EQ(number, 5);
    EXPECT_EQ(save_with("4",
                        [&](DataExchange& dx) {
                            dx.int_field(7, number);
                            dx.int_range(number, 1, 4);
                        }),
              "");
    float angle = 0;
    EXPECT_EQ(save_with("400",
                        [&](DataExchange& dx) {
                            dx.float_field(7, angle);
                            dx.float_range(angle, 0.0f, 360.0f);
                        }),
              "Please enter a number between 0 and 360.");
    std::string name;
    EXPECT_EQ(save_with("123456789",
                        [&](DataExchange& dx) {
                            dx.text_field(7, name);
                            dx.max_chars(name, 8);
                        }),
              "Please enter no more than 8 characters.");
    EXPECT_EQ(name, "123456789");
}

TEST(FieldExchange, LoadingWritesTextsAndRecordsTheLengthLimit) {
    FieldMap fields;
    std::vector<std::int32_t> visited;
    DataExchange dx{&fields, false, 0, &visited};
    std::int32_t i = -12;
    // 4000000000 is above the signed 32-bit maximum, so the expected text shows that the value is
    // written as unsigned.
    std::uint32_t u = 4000000000u;
    float f = 1234567.0f;
    std::string t = "abc";
    dx.int_field(1, i);
    dx.positive_int_field(2, u);
    dx.float_field(3, f);
    dx.text_field(4, t);
    // max_chars is given the string and no id; the limit lands on field 4 because that field was
    // exchanged just before. It must therefore follow its own text_field call.
    dx.max_chars(t, 8);
    dx.int_range(99, 0, 1);  // loading: no check
    EXPECT_EQ(fields[1].text, "-12");
    EXPECT_EQ(fields[2].text, "4000000000");
    EXPECT_EQ(fields[3].text, "1.23457e+006");
    EXPECT_EQ(fields[4].text, "abc");
    EXPECT_EQ(fields[4].max_length, 8);
    EXPECT_EQ(visited, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(FieldExchange, ChecksAndChoices) {
    FieldMap fields;
    DataExchange load{&fields, false, 0, nullptr};
    // A state of 7 is not kept: loading resets the variable itself to 0 and shows 0. A state of 2
    // reaches the field as 1, because the field's check_limit holds it down.
    std::int32_t v = 7;
    load.check_field(1, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(fields[1].value, 0);
    v = 2;
    load.check_field(1, v);
    EXPECT_EQ(fields[1].value, 1);  // check_limit 1

    // With three choices the valid indices are 0 to 2. Index 3 becomes -1, no selection, both when
    // loading and when saving.
    fields[2].choice_count = 3;
    v = 3;
    load.choice_field(2, v);
    EXPECT_EQ(fields[2].value, -1);
    DataExchange save{&fields, true, 0, nullptr};
    fields[2].value = 3;
    save.choice_field(2, v);
    EXPECT_EQ(v, -1);
    fields[2].value = 2;
    save.choice_field(2, v);
    EXPECT_EQ(v, 2);
}

TEST(FieldExchange, FloatText) {
    struct Case {
        float value;
        const char* text;
    };
    // Six significant digits are kept, so 100000 stays plain while 1000000 turns to an exponent,
    // which has at least three digits. The NaNs are built from bits because their text depends on
    // them: bit 0x00400000 set gives QNAN and clear gives SNAN, while exactly 0xFFC00000 gives
    // IND.
    const Case cases[] = {
        {100000.0f, "100000"},
        {1234567.0f, "1.23457e+006"},
        {1000000.0f, "1e+006"},
        {0.00001f, "1e-005"},
        {0.5f, "0.5"},
        {-std::numeric_limits<float>::infinity(), "-1.#INF"},
        {std::numeric_limits<float>::infinity(), "1.#INF"},
        {std::bit_cast<float>(0xFFC00000u), "-1.#IND"},
        {std::bit_cast<float>(0x7FC00000u), "1.#QNAN"},
        {std::bit_cast<float>(0x7F800001u), "1.#SNAN"},
        {std::bit_cast<float>(0xFFC00001u), "-1.#QNAN"},
        {std::bit_cast<float>(0xFF800001u), "-1.#SNAN"},
        {1e30f, "1e+030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_text(c.value), c.text);
    }
}

TEST(FieldExchange, APassStopsAtTheFirstBadFieldAndKeepsWhatWasStoredBefore) {
    FieldMap fields;
    fields[1].text = "12";
    fields[2].text = "x";
    fields[3].text = "7";
    std::int32_t a = 0, b = 0, c = 0;
    std::vector<std::int32_t> visited;
    const auto routine = [&](DataExchange& dx) {
        dx.int_field(1, a);
        dx.int_field(2, b);
        dx.int_field(3, c);
    };
    // Field 2 fails, so `a` keeps its new 12, `b` is untouched and field 3 is never reached. The
    // failing field is still recorded in `visited`, and a pass is not undone as a whole.
    EXPECT_FALSE(run_exchange(fields, true, routine, &visited));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(ddx_failure().field_id, 2);
    EXPECT_EQ(ddx_failure().message, "Please enter an integer.");
    EXPECT_EQ(visited, (std::vector<std::int32_t>{1, 2}));

    fields[2].text = "3";
    EXPECT_TRUE(run_exchange(fields, true, routine));
    EXPECT_EQ(c, 7);
    // A pass that succeeds must also wipe the failure left by the one before it.
    EXPECT_EQ(ddx_failure().field_id, 0);
    EXPECT_EQ(ddx_failure().message, "");
}

TEST(OptionList, SortedInsertKeepsTheSelectionAndFindTakesAPrefix) {
    OptionList list;
    list.sorted = true;
    EXPECT_EQ(list.add("beta"), 0);
    EXPECT_EQ(list.add("Alpha"), 0);
    list.select(0);
    // Order ignores case, and an equal text goes after those already there, so "alpha" lands
    // behind "Alpha".
    EXPECT_EQ(list.add("alpha"), 1);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.add("al"), 0);  // a prefix sorts first
    // The selection is an index, so an insert at or before it has to move it up by one to stay on
    // the same entry.
    EXPECT_EQ(list.selected, 1);   // still "Alpha"
    list.selected = -1;
    // find ignores case, matches the start of an entry and selects what it finds. The list is now
    // al, Alpha, alpha, beta, so "BE" gives 3. A failed search returns -1 and leaves the selection
    // alone, and an empty text matches the first entry.
    EXPECT_EQ(list.find("AL"), 0);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.find("BE"), 3);
    EXPECT_EQ(list.find("gamma"), -1);
    EXPECT_EQ(list.selected, 3);
    EXPECT_EQ(list.find(""), 0);

    OptionList plain;
    EXPECT_EQ(plain.find(""), -1);
    EXPECT_EQ(plain.selected, -1);
    plain.add("z");
    plain.add("a");
    EXPECT_EQ(plain.texts(), (std::vector<std::string>{"z", "a"}));
    plain.set_value(1, 5);
    // Index 9 is past the two entries, so the call is ignored. Reading outside the list gives -1,
    // and so does selecting outside it.
    plain.set_value(9, 5);
    EXPECT_EQ(plain.value_at(1), 5);
    EXPECT_EQ(plain.value_at(2), -1);
    EXPECT_EQ(plain.value_at(-1), -1);
    plain.select(2);
    EXPECT_EQ(plain.selected, -1);
    plain.clear();
    EXPECT_TRUE(plain.entries.empty());
}

}  // namespace
}  // namespace korv3
