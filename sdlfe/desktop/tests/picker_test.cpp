// The one way to a picker: unattended runs get an answer at once, as for a
// cancelled dialog; otherwise the request goes to the replaceable opener.

#include "sdlfe/desktop/picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tolvek::sdl::PickerAsk;

// The starting values are the opposite of a cancelled answer, which leaves paths_given false and
// filter -1, so a callback that never ran cannot pass for one.
struct Answers {
    int calls = 0;
    bool paths_given = true;
    int filter = 0;
};

// The user pointer carries the Answers to fill, so each request can be checked on its own.
void answer(void* user, const char* const* paths, int filter) {
    auto* a = static_cast<Answers*>(user);
    ++a->calls;
    a->paths_given = paths != nullptr;
    a->filter = filter;
}

class Pickers : public ::testing::Test {
protected:
    // Both hooks are shared by the whole process and handed out by reference, so a test's lambdas,
    // which may capture its locals, must be replaced before the next test.
    void SetUp() override {
        saved_opener_ = tolvek::sdl::picker_opener();
        saved_unattended_ = tolvek::sdl::unattended();
    }
    void TearDown() override {
        tolvek::sdl::picker_opener() = saved_opener_;
        tolvek::sdl::unattended() = saved_unattended_;
    }

private:
    std::function<void(const PickerAsk&)> saved_opener_;
    std::function<bool()> saved_unattended_;
};

TEST_F(Pickers, AnUnattendedRunAnswersAsCancelledWithoutTheOpener) {
    std::vector<int> opened;
    tolvek::sdl::picker_opener() = [&opened](const PickerAsk& ask) { opened.push_back(ask.kind); };
    tolvek::sdl::unattended() = [] { return true; };
    for (const int kind : {0, 1, 2}) {
        Answers a;
        PickerAsk ask;
        ask.kind = kind;
        ask.callback = &answer;
        ask.user = &a;
        // False means the request was not handed on; the callback has already run when the call
        // returns.
        EXPECT_FALSE(tolvek::sdl::open_picker(ask));
        EXPECT_EQ(a.calls, 1);
        EXPECT_FALSE(a.paths_given);
        EXPECT_EQ(a.filter, -1);
    }
    // A request without a callback is answered by nothing.
    EXPECT_FALSE(tolvek::sdl::open_picker(PickerAsk{}));
    // This covers the three kinds and the request without a callback.
    EXPECT_TRUE(opened.empty());
}

TEST_F(Pickers, AnAttendedRunHandsTheRequestToTheOpener) {
    std::vector<PickerAsk> opened;
    tolvek::sdl::picker_opener() = [&opened](const PickerAsk& ask) { opened.push_back(ask); };
    tolvek::sdl::unattended() = [] { return false; };
    Answers a;
    PickerAsk ask;
    ask.kind = 2;
    ask.callback = &answer;
    ask.user = &a;
    ask.folder = "start.zip";
    // True means handed to the opener, not that a dialog was answered.
    EXPECT_TRUE(tolvek::sdl::open_picker(ask));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, 2);
    EXPECT_EQ(opened[0].user, &a);
    EXPECT_STREQ(opened[0].folder, "start.zip");
    EXPECT_EQ(a.calls, 0);  // the opener answers later
}

TEST_F(Pickers, TheDefaultOpenerDoesNothingForAnotherKind) {
    // The opener is left as it was, so its own handling of unknown kinds is what runs.
    tolvek::sdl::unattended() = [] { return false; };
    for (const int kind : {3, -1, 100}) {
        Answers a;
        PickerAsk ask;
        ask.kind = kind;
        ask.callback = &answer;
        ask.user = &a;
        EXPECT_TRUE(tolvek::sdl::open_picker(ask));
        EXPECT_EQ(a.calls, 0) << kind;
    }
}

// An empty std::function throws when called. The first case fails though the opener is still set;
// the second needs an attended answer, since an unattended run never reaches the opener.
TEST_F(Pickers, EmptyHooksAreAProgrammingError) {
    tolvek::sdl::unattended() = nullptr;
    EXPECT_THROW(tolvek::sdl::open_picker(PickerAsk{}), std::bad_function_call);
    tolvek::sdl::unattended() = [] { return false; };
    tolvek::sdl::picker_opener() = nullptr;
    EXPECT_THROW(tolvek::sdl::open_picker(PickerAsk{}), std::bad_function_call);
}

}  // namespace
