// The data folder's move as the launcher does it: the question from the
// plan, a refusal on the data screen, the checked copy as a job, and the old
// copy's removal afterwards, over a scratch data folder of files and a link.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_jobs/tests/jobs_fixture.h"

namespace sdlfe::jobs_test {
namespace {

class DataMove : public JobsTest {
protected:
    // The data: settings, a pilot, two saves and a link to a music file kept elsewhere.
    void scratch_data() {
        const fs::path data = usual_folder();
        kv3test::write_file(data / "kv3.cfg", "install=\r\n");
        kv3test::write_file(data / "pilots" / "ace.plt", std::string(3000, 'p'));
        kv3test::write_file(data / "saves" / "one.sav", std::string(5000, 's'));
        kv3test::write_file(data / "saves" / "two.sav", std::string(7000, 't'));
        kv3test::write_file(dir / "elsewhere" / "track.ogg", "music");
        fs::create_directories(data / "music");
        fs::create_symlink(dir / "elsewhere" / "track.ogg", data / "music" / "track.ogg");
    }
    // The move asked for and confirmed, its job taken in.
    void move_to(const fs::path& target) {
        action_steps().offer_data_move(*l, target.string());
        ASSERT_EQ(l->question_kind, 2) << l->message;
        launcher_steps().activate(*l, 43);
        finish();
    }
};

TEST(MoveQuestion, NamesTheFilesTheSizeAndTheRoomThere) {
    EXPECT_EQ(
        move_question("/big/disk/Korvash 3", 1234, 350000000, 120400000000),
        "Move your data to /big/disk/Korvash 3?\n\n1234 files, 0.35 GB, 120.4 GB free there. The old copy "
        "stays until you choose.");
}

TEST_F(DataMove, ARefusedMoveSaysWhyOnTheDataScreenAndKeepsTheTarget) {
    scratch_data();
    const struct {
        fs::path target;
        std::string refusal;
    } cases[] = {
        {usual_folder(), "Your data is already in that folder."},
        {usual_folder() / "saves" / "inside", "That folder is inside your data folder. Pick one outside it."},
        {dir / "elsewhere" / "track.ogg",
         "That is a file, not a folder: " + (dir / "elsewhere" / "track.ogg").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        l->move_to = "the earlier target";
        l->screen = screen_main;
        l->question_kind = 0;
        action_steps().offer_data_move(*l, c.target.string());
        EXPECT_EQ(l->message, c.refusal);
        EXPECT_FALSE(l->message_good);
        EXPECT_EQ(l->screen, screen_data);
        EXPECT_EQ(l->question_kind, 0);
        EXPECT_EQ(l->move_to, "the earlier target");
    }
}

TEST_F(DataMove, TheDataMovesAsAJobThenTheOldCopyIsRemoved) {
    scratch_data();
    const fs::path target = dir / "big disk" / "Korvash 3 Data";
    action_steps().offer_data_move(*l, target.string());
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_EQ(l->move_to, target.string());
    // Five files of 15,015 bytes, the link's file counted as the file it names.
    const std::string lead = "Move your data to " + target.string() + "?\n\n";
    EXPECT_EQ(l->question.substr(0, lead.size()), lead) << l->question;
    EXPECT_NE(l->question.find("?\n\n5 files, 0.00 GB, "), std::string::npos) << l->question;
    EXPECT_TRUE(l->question.ends_with(" GB free there. The old copy stays until you choose.")) << l->question;

    Printed out;
    launcher_steps().activate(*l, 43);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "MOVING YOUR DATA");
    EXPECT_EQ(l->work->kind, WorkKind::move_data);
    EXPECT_EQ(l->screen, screen_work);
    finish();
    // The move is in use; the old copy is asked about.
    EXPECT_EQ(l->opts.data_folder, target.string());
    EXPECT_EQ(l->move_from, usual_folder().string());
    EXPECT_EQ(l->question_kind, 3);
    EXPECT_TRUE(
        l->question.starts_with("Your data is now in " + target.string() + ".\n\nThe old copy is still in "))
        << l->question;
    EXPECT_EQ(kv3test::read_file(target / "saves" / "two.sav"), std::string(7000, 't'));
    EXPECT_EQ(kv3test::read_file(target / "music" / "track.ogg"), "music");
    EXPECT_TRUE(fs::exists(usual_folder() / "saves" / "two.sav"));

    launcher_steps().activate(*l, 44);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "REMOVING THE OLD COPY");
    finish();
    const std::string text = out.take();
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: MOVING YOUR DATA")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: Your data is now in " + target.string() + ".")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: The old copy is removed.")) << text;
    EXPECT_EQ(l->message, "The old copy is removed.");
    EXPECT_TRUE(l->message_good);
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_FALSE(fs::exists(usual_folder() / "saves" / "two.sav"));
    EXPECT_FALSE(fs::exists(usual_folder() / "pilots" / "ace.plt"));
    // The removal never goes through a link: the link and the file it names stay.
    EXPECT_TRUE(fs::is_symlink(usual_folder() / "music" / "track.ogg"));
    EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "track.ogg"), "music");
    EXPECT_EQ(kv3test::read_file(target / "saves" / "two.sav"), std::string(7000, 't'));
}

TEST_F(DataMove, FilesTheOldCopyKeepsAreCountedInItsSentence) {
    scratch_data();
    const fs::path target = dir / "other" / "Korvash 3 Data";
    move_to(target);
    ASSERT_EQ(l->question_kind, 3) << l->message;
    // Three of the old copy's files cannot be removed.
    platform::set_file_fault([](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::remove &&
               (path.filename() == "one.sav" || path.filename() == "two.sav" || path.filename() == "ace.plt");
    });
    launcher_steps().activate(*l, 44);
    finish();
    platform::set_file_fault({});
    EXPECT_EQ(l->message,
              "3 files of the old copy could not be removed, in " + usual_folder().string() + ".");
    EXPECT_FALSE(l->message_good);
    EXPECT_TRUE(fs::exists(usual_folder() / "saves" / "one.sav"));
}

TEST_F(DataMove, AStoppedMoveChangesNothing) {
    scratch_data();
    const fs::path target = dir / "stopped" / "Korvash 3 Data";
    std::vector<own::Progress> seen;
    const own::Result r = move_job(usual_folder().string(), target.string(), usual_folder().string(),
                                   [&](const own::Progress& p) {
                                       seen.push_back(p);
                                       return false;
                                   });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "Stopped. Nothing was changed.");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().stage, "Copying and checking");
    EXPECT_FALSE(fs::exists(target / "saves" / "two.sav"));
    EXPECT_TRUE(fs::exists(usual_folder() / "saves" / "two.sav"));
}

// The old-copy job refuses when the data folder in use is not the move's new one.
TEST_F(DataMove, AnOldCopyIsKeptWhenTheDataFolderIsNotTheNewOne) {
    scratch_data();
    const own::Result r = remove_old_job(usual_folder().string(), (dir / "never moved").string(),
                                         usual_folder().string(), {"saves/one.sav"}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Your data folder is not the new one, so the old copy was kept.");
    EXPECT_TRUE(fs::exists(usual_folder() / "saves" / "one.sav"));
}

}  // namespace
}  // namespace sdlfe::jobs_test
