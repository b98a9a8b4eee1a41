// The launcher's own update from file:// homes whose SHA256SUMS a key made at
// run time signs (the update-address door lets file addresses through): the
// signed Setup is downloaded, started (a stand-in Setup leaves a mark) and the
// launcher's loop ends; any other release starts nothing.

#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/launcher_jobs/tests/jobs_fixture.h"
#include "sdlfe/update/download_checked.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "upgrades/update/verdict.h"

namespace sdlfe::jobs_test {
namespace {

const std::string kSetup = "KV3-Vevazur-Setup-v1.12.0.exe";

class UpdateJob : public JobsTest {
protected:
    // Makes this fixture's own key the only accepted release key. key_ is a member and so is
    // already built when the constructor's body runs.
    UpdateJob() { set_release_keys({key_.public_hex()}); }
    // The keys are set outside this object and would outlast it, so they are put back for the
    // tests that follow.
    ~UpdateJob() override { reset_release_keys(); }

    // The Setup is there in each kind. unsigned_sums lacks the signature file, no_sums lacks both
    // the list and its signature, and no_line has a correctly signed list that names only another
    // file.
    enum Sums { signed_sums, unsigned_sums, no_sums, no_line };

    // A release in the home folder: its Setup a script that leaves the mark.
    upgrades::update::Release release(Sums sums, const std::string& program = std::string()) {
        const fs::path folder = dir / "home";
        // A test may build several releases in turn, so files from the one before, such as a
        // signature, must not remain.
        fs::remove_all(folder);
        const std::string setup =
            program.empty() ? "#!/bin/sh\necho started > '" + mark().string() + "'\n" : program;
        upgrades::update::Release r;
        r.tag = "v1.12.0";
        r.assets.push_back(updatetest::put_asset(folder, kSetup, setup));
        if (sums == no_sums) return r;
        const std::string text = sums == no_line ? updatetest::sums_text({{"other.zip", "x"}})
                                                 : updatetest::sums_text({{kSetup, setup}});
        r.assets.push_back(updatetest::put_asset(folder, "SHA256SUMS", text));
        // no_line is signed as well, so the missing line is the only reason for its refusal.
        if (sums != unsigned_sums)
            r.assets.push_back(updatetest::put_asset(folder, "SHA256SUMS.sig", key_.sign(text)));
        return r;
    }
    fs::path mark() const { return dir / "setup-ran.txt"; }

    updatetest::SigningKey key_;
    updatetest::RealCurl curl_;
    kv3test::ScopedEnv api_{"KV3_UPDATE_API", "file:///unused"};
};

TEST_F(UpdateJob, TheSignedSetupIsStartedAndTheLauncherEnds) {
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    l->verdict->release = release(signed_sums);
    Printed out;
    launcher_steps().activate(*l, 80);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "DOWNLOADING THE UPDATE");
    EXPECT_EQ(l->work->kind, WorkKind::update);
    finish();
    const std::string text = out.take();
    EXPECT_TRUE(has_line(text, "kv3: launcher: update: Downloaded and checked: " + kSetup + ".")) << text;
    EXPECT_EQ(
        l->message,
        "The new Setup is running: follow it, and the Vornhold launcher opens again at its end (its last "
        "page's Launch box).");
    EXPECT_TRUE(l->message_good);
    EXPECT_TRUE(l->quit);
    // The Setup runs as a program of its own and may write its mark after the job has ended, so
    // the test waits for the file instead of looking once.
    EXPECT_TRUE(kv3test::wait_until([this] { return fs::exists(mark()); }));
}

TEST_F(UpdateJob, AReleaseWithoutASignedLineForItsSetupStartsNothing) {
    const struct {
        Sums sums;
        std::string message;
    } cases[] = {
        {unsigned_sums,
         "SHA256SUMS not signed by the game: nothing downloaded."},
        {no_sums, "This release has no SHA256SUMS to check the download against, so nothing was downloaded."},
        {no_line, "The release's SHA256SUMS has no line for " + kSetup + ", so nothing was downloaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The launcher is shared by the cases, so quit is set back to false and a stray true can
        // only come from the case at hand.
        l->quit = false;
        l->verdict = std::make_shared<upgrades::update::Verdict>();
        l->verdict->release = release(c.sums);
        Printed out;
        launcher_steps().activate(*l, 80);
        finish();
        out.take();
        // Each kind has its own sentence, which shows that the refusal came from the intended
        // check and not from an earlier one.
        EXPECT_EQ(l->message, c.message);
        EXPECT_FALSE(l->message_good);
        EXPECT_FALSE(l->quit);
        EXPECT_EQ(l->screen, screen_update);
        EXPECT_FALSE(fs::exists(mark()));
    }
}

// The list and its signature are made from these same bytes, so the download passes its checks and
// only the start fails. The launcher must then stay open, and the message tells the player where
// the file is.
TEST_F(UpdateJob, ASetupThatCannotStartLeavesTheLauncherRunning) {
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    l->verdict->release = release(signed_sums, "MZ not a program of this system");
    Printed out;
    launcher_steps().activate(*l, 80);
    finish();
    out.take();
    EXPECT_TRUE(l->message.starts_with("The new Setup could not be started: run it yourself from "))
        << l->message;
    EXPECT_FALSE(l->message_good);
    EXPECT_FALSE(l->quit);
}

TEST_F(UpdateJob, ItsProgressStaysBelowTheSetupsStart) {
    std::vector<own::Progress> seen;
    // Begins with a text the job would not write, so the empty string expected at the end proves
    // that the job did set it.
    auto restart = std::make_shared<std::string>("not yet");
    Printed out;
    // Calls the job directly instead of through a button, so that each progress report can be kept
    // and looked at.
    const own::Result r =
        update_job(release(signed_sums), (dir / "download").string(), restart, [&](const own::Progress& p) {
            seen.push_back(p);
            return true;
        });
    out.take();
    EXPECT_TRUE(r.ok) << r.message;
    ASSERT_GE(seen.size(), 2u);
    // Leaves out the last report, which belongs to the start. The download's own share is scaled
    // by 0.9, so half a download reads 0.45 and a whole one 0.9, still below the 0.95 that
    // follows.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].stage, "Downloading Korvash 3 Vevazur 1.12.0");
        EXPECT_LE(seen[i].fraction, 0.9);
    }
    EXPECT_EQ(seen.back().stage, "Installing");
    EXPECT_DOUBLE_EQ(seen.back().fraction, 0.95);
    // The Setup names no program to start after it.
    EXPECT_EQ(*restart, "");
    EXPECT_TRUE(kv3test::wait_until([this] { return fs::exists(mark()); }));
}

// In "vnext" the letter after the v is no digit, so the tag is a word and stays whole.
TEST(UpdateStage, TheVersionLosesItsLeadingVOnlyBeforeADigit) {
    upgrades::update::Release r;
    r.tag = "v1.12.0";
    EXPECT_EQ(update_stage(r), "Downloading Korvash 3 Vevazur 1.12.0");
    r.tag = "vnext";
    EXPECT_EQ(update_stage(r), "Downloading Korvash 3 Vevazur vnext");
}

}  // namespace
}  // namespace sdlfe::jobs_test
