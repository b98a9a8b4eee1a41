// The scripted drivers that only test builds read: KV3_LAUNCHER_GO arms the
// follow-ups, KV3_LAUNCHER_UPDATE_GO goes on to UPDATE NOW, KV3_LAUNCHER_MOVE_OLD
// answers the old data copy's question and KV3_LAUNCHER_INSTALL_ANYWAY the
// unchecked download's. A player's build asks instead.
#include <string>
#include <vector>

#include "sdlfe/launcher_actions/tests/actions_fixture.h"

namespace sdlfe::actions_test {
namespace {

// Runs launcher steps with an environment variable standing in for a player's answer, and checks
// which follow-up starts. Jobs are replaced by stubs in action_steps() and launcher_steps().
// ScopedEnv holds a variable for the scope it is declared in, so the place of its declaration
// decides which calls see it. The outcome is read from the launcher's work, flags and message, or
// from the recorded calls.
class Doors : public ActionsTest {};

TEST_F(Doors, ShowUpdateGoesOnToUpdateNowWhenScripted) {
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    action_steps().update_job = [](const upgrades::update::Release&, const std::string&,
                                   std::shared_ptr<std::string>,
                                   const Work::Report&) { return result(false, "no"); };
    show_update(*l);
    EXPECT_EQ(l->screen, screen_update);
    EXPECT_FALSE(l->work);
    // The same call is made twice with this variable as the one difference: without it the update
    // screen just opens, with it an update job is running.
    kv3test::ScopedEnv go("KV3_LAUNCHER_UPDATE_GO", "1");
    show_update(*l);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::update);
    l->work->take_result();
}

TEST_F(Doors, TheScriptedGoArmsTheFollowUps) {
    launcher_steps().look_at = [](Launcher&, const std::string&) {};
    kv3test::ScopedEnv go("KV3_LAUNCHER_GO", "1");
    l->korv3_install_known = true;
    l->korv3_install_offer = true;
    activate(*l, 1);
    EXPECT_TRUE(l->go && l->go_now);
    // Both flags are cleared so that the second activation has to raise them itself and can't pass
    // on the first one's values.
    l->go = l->go_now = false;
    l->opts.game_program[1] = "/vr/vr";
    l->vr_offered = "/found/vr";
    activate(*l, 2);
    EXPECT_TRUE(l->go && l->go_now);
}

TEST_F(Doors, OnlyTheExactWordRemoveRemovesTheOldCopy) {
    action_steps().remove_old_job = [](const std::string&, const std::string&, const std::string&,
                                       const Lines&,
                                       const Work::Report&) { return result(true, "Removed."); };
    struct Case {
        const char* word;
        bool removes;
    };
    for (const Case c : {Case{"remove", true}, Case{"Remove", false}, Case{"keep", false}}) {
        kv3test::ScopedEnv answer("KV3_LAUNCHER_MOVE_OLD", c.word);
        l->move_from = "/old";
        l->move_to = "/new";
        // Drops any job the previous word left, so l->work afterwards tells only whether this
        // answer started a removal.
        l->work.reset();
        job_ends(WorkKind::move_data, result(true, "Moved."));
        if (c.removes) {
            ASSERT_TRUE(l->work) << c.word;
            EXPECT_EQ(l->work->kind, WorkKind::remove_old);
            finish();
        } else {
            EXPECT_FALSE(l->work) << c.word;
            EXPECT_EQ(l->message, "The old copy stays in /old.") << c.word;
        }
    }
}

TEST_F(Doors, TheScriptedYesInstallsAnUncheckedFile) {
    kv3test::ScopedEnv yes("KV3_LAUNCHER_INSTALL_ANYWAY", "1");
    // With no check record this end would otherwise raise question 6; the scripted yes goes
    // straight to install_file_go.
    job_ends(WorkKind::check_file, result(true, ""));
    EXPECT_EQ(calls, Lines{"install_file_go"});
}

}  // namespace
}  // namespace sdlfe::actions_test
