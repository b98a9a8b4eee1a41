// The game's interpreter commands: gravity with its refusals, the archive
// switch, the variable DamageScale and the current mech.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "korv3/mission/game_interp.h"

namespace {

// File-wide because capture is a plain function with no access to the fixture; SetUp empties it
// before each test.
std::vector<std::string> g_printed;

void capture(const char* format, va_list args) {
    char buf[256];
    // Text longer than 255 characters is cut to fit the buffer, so expected lines have to stay
    // shorter.
    std::vsnprintf(buf, sizeof buf, format, args);
    g_printed.emplace_back(buf);
}

// Sets the line's tokens: the command word and its arguments.
void tokens(qint::Interp& interp, std::vector<const char*> words) {
    // Entries past argc keep words from earlier calls. After the line with 32, a bare
    // WorldSetGravity still has the old argument in argv[1], so the command must go by argc.
    interp.argc = static_cast<std::uint32_t>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) interp.argv[i] = words[i];
}

class GameInterp : public testing::Test {
protected:
    void SetUp() override {
        // The physics record is shared by the whole program; without this reset, one test's
        // gravity or damage scale would reach the next.
        korv3::world_physics() = korv3::WorldPhysics{};
        korv3::create_game_interp(interp);
        g_printed.clear();
        // Set last, so the list holds only what is printed after the set-up.
        interp.print_callback = &capture;
    }
    qint::Interp interp;
};

TEST_F(GameInterp, CreationSetsTheArchiveTheTableAndDamageScale) {
    EXPECT_EQ(interp.archive_name, "interp.qbd");
    EXPECT_EQ(interp.search_path, ".;qbd");
    ASSERT_EQ(interp.hooks, &korv3::game_interp_hooks());
    EXPECT_EQ(interp.hooks->pre_command, &korv3::game_command);
    EXPECT_EQ(interp.hooks->post_command, qint::default_hooks().post_command);
    EXPECT_EQ(interp.hooks->on_error, &korv3::read_archive_command);
    EXPECT_EQ(interp.user, nullptr);
    const qint::Variable* v = qint::find_variable(interp, "DamageScale");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, qint::kVarFloat);
    // A script that sets the variable sets the damage scale.
    *static_cast<float*>(v->value) = 0.0052f;
    EXPECT_EQ(korv3::world_physics().damage_scale, 0.0052f);
}

TEST_F(GameInterp, GravityAndItsRefusals) {
    struct Case {
        std::vector<const char*> line;
        bool taken;
        float gravity;
        float reciprocal;
    };
    // The order matters: each refused row expects the gravity left by the row with 32, whose
    // reciprocal 0.03125 is exact. 1e300 is finite as a double but too large for a float, so it is
    // refused like inf.
    const Case cases[] = {
        {{"WorldSetGravity", "9.81"}, true, 9.81f, 1.0f / 9.81f},
        {{"WorldSetGravity", "-3"}, true, -3.0f, 1.0f / -3.0f},
        {{"WorldSetGravity", "32"}, true, 32.0f, 0.03125f},
        // Missing, zero, unreadable and endless values keep the gravity.
        {{"WorldSetGravity"}, false, 32.0f, 0.03125f},
        {{"WorldSetGravity", "0"}, false, 32.0f, 0.03125f},
        {{"WorldSetGravity", "abc"}, false, 32.0f, 0.03125f},
        {{"WorldSetGravity", "inf"}, false, 32.0f, 0.03125f},
        {{"WorldSetGravity", "nan"}, false, 32.0f, 0.03125f},
        {{"WorldSetGravity", "1e300"}, false, 32.0f, 0.03125f},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size() > 1 ? c.line[1] : "(none)");
        // Accepted rows start from a fresh record, so their values cannot come from the row
        // before; refused rows keep the record to show that it is untouched.
        if (c.taken) korv3::world_physics() = korv3::WorldPhysics{};
        tokens(interp, c.line);
        interp.misses = 0;
        // Handled either way: the base interpreter never sees it.
        EXPECT_FALSE(korv3::game_command(interp, "WorldSetGravity"));
        EXPECT_EQ(interp.misses, 0);
        const korv3::WorldPhysics& p = korv3::world_physics();
        EXPECT_EQ(p.gravity, c.gravity);
        EXPECT_EQ(p.gravity_reciprocal, c.reciprocal);
        EXPECT_TRUE(std::isfinite(p.gravity_reciprocal));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The refusal is told once.
    EXPECT_EQ(
        err.find("kv3: interp: WorldSetGravity needs a finite value other than 0 (given \"\"); the gravity "
                 "stays 32 (logged once)\n"),
        0u)
        << err;
    // Six rows are refused but one line is expected. It quotes an empty value because the first
    // refused row has no argument.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(GameInterp, OtherCommandsGoToTheBase) {
    struct Case {
        const char* command;
        bool console;
        int misses;
    };
    // WorldSetGravityX shows that the name is matched whole and not as a prefix. NodeSetActive
    // counts as a miss only with the console attached, though the answer is true in all four rows.
    const Case cases[] = {{"WorldSetFog", false, 1},
                          {"WorldSetGravityX", false, 1},
                          {"NodeSetActive", false, 0},
                          {"NodeSetActive", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        interp.misses = 0;
        interp.console_attached = c.console;
        tokens(interp, {c.command, "1"});
        EXPECT_TRUE(korv3::game_command(interp, c.command));
        EXPECT_EQ(interp.misses, c.misses);
    }
}

TEST_F(GameInterp, ReadingArchiveScriptsTurnsUseqbdOff) {
    qint::set_macro(interp, "USEQBD", "true");
    // The extra X makes this a different command, so it is passed on and the macro stays true. The
    // real command, with or without arguments, answers false as handled.
    EXPECT_TRUE(korv3::read_archive_command(interp, "DraxelReadQBDFileX"));
    EXPECT_STREQ(qint::find_macro(interp, "USEQBD"), "true");
    EXPECT_FALSE(korv3::read_archive_command(interp, "DraxelReadQBDFile interp.qbd now"));
    EXPECT_STREQ(qint::find_macro(interp, "USEQBD"), "false");
    // Made when it does not exist.
    qint::Interp other;
    korv3::create_game_interp(other);
    EXPECT_FALSE(korv3::read_archive_command(other, "DraxelReadQBDFile"));
    EXPECT_STREQ(qint::find_macro(other, "USEQBD"), "false");
}

// The mech's name finds its node, which the node commands then act on; a
// name without a node leaves no current node (never the text read as one).
TEST_F(GameInterp, CurrentMechMakesItsNodeCurrent) {
    qcls::Node* root = qcls::node_alloc();
    qcls::node_set_name(root, "Vulture");
    qcls::Node* cockpit = qcls::node_alloc();
    qcls::node_set_name(cockpit, "Cockpit");
    ASSERT_EQ(qcls::node_link_child(root, cockpit), 0);

    // A made-up address: the record may be stored and compared here but must not be read.
    auto* mech = reinterpret_cast<korv3::VehicleRecord*>(0x1000);
    EXPECT_TRUE(korv3::interp_set_current_mech(interp, mech, "Vulture"));
    EXPECT_EQ(interp.user, mech);
    EXPECT_EQ(interp.current_node, root);
    // The search starts from the current node, so finding Cockpit confirms that the mech's root
    // was really made current.
    qint::execute_line(interp, "FindSubNode Cockpit");
    EXPECT_EQ(interp.current_node, cockpit);

    // None: the current node stays and nothing is printed.
    EXPECT_FALSE(korv3::interp_set_current_mech(interp, nullptr, "Other"));
    EXPECT_EQ(interp.user, nullptr);
    EXPECT_EQ(interp.current_node, cockpit);
    EXPECT_EQ(g_printed, std::vector<std::string>{"current mech = Vulture"});

    // The cast gives all three entries the type const char*; a bare nullptr would keep the list's
    // type from being deduced.
    for (const char* name : {"Atlas", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? name : "null");
        g_printed.clear();
        // Put back in each round, so that the null expected below comes from this call and not
        // from the round before.
        interp.current_node = cockpit;
        EXPECT_TRUE(korv3::interp_set_current_mech(interp, mech, name));
        EXPECT_EQ(interp.current_node, nullptr);
        qint::execute_line(interp, "FindSubNode Cockpit");
        EXPECT_EQ(interp.current_node, nullptr);
        ASSERT_EQ(g_printed.size(), 2u);
        // Entry 0 is the line printed for the mech itself; the failed search comes second.
        EXPECT_EQ(g_printed[1], "FindSubNode Cockpit: FAILED");
    }
    // The nodes belong to the scene and not to the fixture, so they are cleared here before other
    // tests run.
    qcls::scene_reset();
}

TEST_F(GameInterp, ConsolePrintGoesToTheCurrentInterpreter) {
    // With no current interpreter the text is dropped, so only the second print may appear in the
    // list.
    korv3::current_interp() = nullptr;
    korv3::interp_console_print("dropped %d", 1);
    korv3::current_interp() = &interp;
    korv3::interp_console_print("value %d", 7);
    // The interpreter ends with the fixture; left in place, this pointer would dangle in later
    // tests.
    korv3::current_interp() = nullptr;
    EXPECT_EQ(g_printed, std::vector<std::string>{"value 7"});
}

}  // namespace
