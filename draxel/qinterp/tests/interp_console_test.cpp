// The interpreter's console: its title and prompt, a typed line handed to the
// interpreter without the prompt, and the interpreter's output shown in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/interp_console.h"
#include "draxel/qtwod/tests/text_host.h"

namespace {

class Host : public qtwod_test::TextHost {
public:
    void set_char_handler(qtwod::CharHandler h, std::uint64_t context) override {
        handler = h;
        handler_context = context;
    }
    qtwod::CharHandler handler = nullptr;
    std::uint64_t handler_context = 0;
};

std::vector<std::string> g_commands;

// Takes every command: the first word as the interpreter found it, and
// prints one line of output for it.
bool take_command(qint::Interp& interp, const char* command) {
    g_commands.push_back(command != nullptr ? command : "");
    qint::print(interp, "did %s\n", command != nullptr ? command : "");
    return false;
}

TEST(InterpConsole, RunsTheTypedLineWithoutItsPromptAndShowsTheOutput) {
    Host host;
    qtwod::set_current_host(&host);
    g_commands.clear();
    qint::Interp interp;
    static const qint::InterpHooks hooks{take_command, nullptr, nullptr};
    interp.hooks = &hooks;
    {
        qint::InterpConsole console(interp);
        EXPECT_EQ(qint::current_interp_console(), &console);
        EXPECT_TRUE(interp.console_attached);
        EXPECT_STREQ(console.lines[0]->text, "Draxel Interpreter");
        EXPECT_STREQ(console.lines[1]->text, "> ");
        for (const char c : std::string("Wobble 3\r"))
            host.handler(static_cast<unsigned char>(c), 0, host.handler_context);
        EXPECT_EQ(g_commands, std::vector<std::string>{"Wobble"});
        EXPECT_STREQ(console.lines[1]->text, "> Wobble 3");
        EXPECT_EQ(std::string(console.lines[2]->text).rfind("did Wobble", 0), 0u) << console.lines[2]->text;
        EXPECT_STREQ(console.lines[3]->text, "> ");
    }
    EXPECT_EQ(interp.print_callback, nullptr);
    EXPECT_FALSE(interp.console_attached);
    EXPECT_EQ(qint::current_interp_console(), nullptr);
    qtwod::set_current_host(nullptr);
}

}  // namespace
