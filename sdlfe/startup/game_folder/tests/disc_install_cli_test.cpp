// kv3 --install-from and --patch as the start-up runs them: the progress
// lines, the destination, the sentences on each stream, the box and kv3.cfg.
#include <gtest/gtest.h>

#include "sdlfe/startup/args.h"
#include "sdlfe/startup/game_folder/disc_install_cli.h"

namespace {

using korv3::setup::Progress;
using korv3::setup::Result;

// A line is due when the text changes or a new tenth is reached; the third field, which goes from
// "a" to "b" here, does not count.
TEST(ProgressLines, OncePerTenthOrTextChange) {
    sdlfe::ProgressLines lines;
    testing::internal::CaptureStdout();
    lines(Progress{"Copying the game files", 0.0, "a"});
    // One hundred steps fall into few lines: 0.01 to 0.09 share the tenth already printed for 0.0,
    // 0.10 prints 10%, and so on up to 100%, which makes eleven lines with the first call's.
    for (int i = 1; i <= 100; ++i) lines(Progress{"Copying the game files", i / 100.0, "b"});
    lines(Progress{"Checking the files", 1.0, ""});
    lines(Progress{"Checking the files", 1.0, ""});
    // 0.999 must be cut down to 99%, not rounded to 100%, so that a step does not look finished
    // before it is. It also goes back below the previous call's 1.0, and the new text still earns
    // it a line.
    lines(Progress{"Finishing", 0.999, ""});
    const std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    for (int tenth = 0; tenth <= 10; ++tenth)
        want += "kv3: Copying the game files (" + std::to_string(tenth * 10) + "%)\n";
    want += "kv3: Checking the files (100%)\nkv3: Finishing (99%)\n";
    EXPECT_EQ(out, want);
}

TEST(DiscInstallCli, TheDefaultDestination) {
    EXPECT_EQ(sdlfe::default_install_target("/opt/kv3/game", "/home/u/.kv3"), "/opt/kv3/game/install");
    // Differs from the old game: the folder on disk keeps this system's separators.
    EXPECT_EQ(sdlfe::default_install_target("", "/home/u/.kv3"), "/home/u/.kv3/install");
    // With neither folder known the answer is empty, not the relative path "install", which would
    // depend on the current directory.
    EXPECT_EQ(sdlfe::default_install_target("", ""), "");
}

// What the fake steps were given. The saved and box texts are built with a separator in them, so
// finding one empty proves that its step never ran.
struct Seen {
    std::string target, patch, music, saved, box;
    int installs = 0;
};

// The steps hold the record by reference, so it has to outlive the services; the answer is copied
// into the install step.
sdlfe::DiscInstallServices fake(Seen& seen, Result answer) {
    sdlfe::DiscInstallServices s;
    s.install = [&seen, answer](const std::string&, const std::string& target, const std::string& patch,
                                const std::string& music, const korv3::setup::ProgressFn& progress) {
        ++seen.installs;
        seen.target = target;
        seen.patch = patch;
        seen.music = music;
        // This call is what puts "Reading the disc (0%)" into the output expected below.
        EXPECT_TRUE(progress(Progress{"Reading the disc", 0.0, ""}));  // never asks to stop
        return answer;
    };
    s.save_install = [&seen](const std::string& settings, const std::string& install) {
        seen.saved = settings + " <- " + install;
        return true;
    };
    s.error_box = [&seen](const std::string& title, const std::string& message) {
        seen.box = title + ": " + message;
    };
    return s;
}

// The arguments are both input and output: success writes the target into the install and empties
// the patch, which the install step has already been given.
TEST(DiscInstallCli, ASuccessSetsTheInstallEmptiesThePatchAndSavesIt) {
    Seen seen;
    Result ok;
    ok.ok = true;
    ok.message = "Korvash 3 1.2 is installed in \\g (3 files and 0 movies, 0 MB).";
    ok.notes = {"a note"};
    ok.details = "the install's log\n";
    sdlfe::Args args;
    args.install_from = "disc.iso";
    args.install_to = "/g";
    args.write_dir = "/w";
    args.patch = "patch.zip";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(sdlfe::install_from_disc(args, fake(seen, ok)));
    const std::string out = testing::internal::GetCapturedStdout();
    // Compared whole, because the order counts: the opening line, progress, notes, the closing
    // sentence, and the saved line last.
    EXPECT_EQ(
        out,
        "kv3: installing Korvash 3 from disc.iso into /g\nkv3: Reading the disc (0%)\nkv3: a note\nkv3: " +
            ok.message + "\nkv3: install /g saved to kv3.cfg\n");
    EXPECT_EQ(seen.patch, "patch.zip");
    // The music folder comes from the settings folder "/w", not from the install target "/g".
    EXPECT_EQ(seen.music, "/w/music");
    EXPECT_EQ(seen.saved, "/w <- /g");
    EXPECT_EQ(args.install, "/g");
    EXPECT_TRUE(args.patch.empty());
    EXPECT_TRUE(seen.box.empty());

    // --verbose prints the install's own log first, unchanged.
    args.verbose = true;
    // Set again because the first run emptied it.
    args.patch = "p";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(sdlfe::install_from_disc(args, fake(seen, ok)));
    // The log text appears without the "kv3: " prefix and without an added line break, as it
    // brings its own.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "kv3: Reading the disc (0%)\nthe install's log\nkv3: a note\n"),
              std::string::npos);
}

// Both passes expect the same text on standard error; being hidden takes away only the box.
TEST(DiscInstallCli, FailuresGoToStandardErrorAndABoxUnlessHidden) {
    Result bad;
    bad.message = "The installation was cancelled. Nothing was changed.";
    bad.details = "the technical line\n";
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Seen seen;
        sdlfe::Args args;
        args.install_from = "disc.iso";
        args.write_dir = "/w";
        args.hidden = hidden;
        args.patch = "p";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sdlfe::install_from_disc(args, fake(seen, bad)));
        // The text is not compared, but the capture has to be ended: GoogleTest allows one capture
        // of a stream at a time, and the next pass starts another.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: " + bad.message + "\nthe technical line\n");
        // No --install-to was given, so the target is the default one under the settings folder.
        EXPECT_EQ(seen.target, "/w/install");
        EXPECT_EQ(seen.box, hidden ? "" : "Korvash 3: " + bad.message);
        EXPECT_TRUE(seen.saved.empty());
        // A failure leaves the arguments as they came: the patch is still there and no install is
        // set.
        EXPECT_EQ(args.patch, "p");
        EXPECT_TRUE(args.install.empty());
    }

    // No settings folder and no --install-to: nothing is tried.
    Seen seen;
    sdlfe::Args args;
    args.install_from = "disc.iso";
    args.hidden = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sdlfe::install_from_disc(args, fake(seen, bad)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: There is no settings folder: give --install-to DIR.\n");
    // The refusal has to come before the install step, not after a failed try.
    EXPECT_EQ(seen.installs, 0);
}

TEST(DiscInstallCli, ThePatchAtStart) {
    Result bad;
    bad.details = "p.zip: not a ZIP, a folder or a data1.hdr\n";
    bad.message =
        "That is not the official Korvash 3 1.2 patch (none of its files were found). Choose the patch's "
        ".zip, or the folder you unpacked it into.";
    sdlfe::DiscInstallServices s;
    std::string asked;
    // The step captures by reference, so the answer and the recorded text must live as long as the
    // services do.
    s.apply_patch = [&](const std::string& patch, const std::string& settings) {
        asked = patch + " into " + settings;
        return bad;
    };
    sdlfe::Args args;
    args.patch = "p.zip";
    args.write_dir = "/w";
    args.hidden = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sdlfe::apply_patch_at_start(args, s));
    // Unlike a failed disc install, which adds its details to standard error, a refused patch
    // shows only the sentence here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: " + bad.message + "\n");
    EXPECT_EQ(asked, "p.zip into /w");
    // --verbose prints its log text, unchanged, before the sentence.
    args.verbose = true;
    // The streams are captured apart to show that the details go to standard output while the
    // sentence stays on standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sdlfe::apply_patch_at_start(args, s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bad.details);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: " + bad.message + "\n");
}

}  // namespace
