/*
 * Runs the codec placement against small folder trees and checks the returned path, the message
 * and the copy on disk. The fixture registers the digest of an invented codec as the shipped one,
 * so file content decides whether a codec counts as shipped or as another. A shipped codec is
 * taken even from a shared folder, while another one needs the line in kv3.cfg and an install
 * outside the shared places. The digest is state of the whole process, so each test sets it first
 * and clears it at the end.
 */
#include "korv3/oldgame/indeo_codec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/oldgame/old_install.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

constexpr const char* kShipped = "an invented codec library";

class IndeoCodec : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_old_game_data({"", tolvek::sha256_text(kShipped, std::string_view(kShipped).size())});
        fs::create_directories(user);
    }
    void TearDown() override { korv3::set_old_game_data({}); }
    // The line stands second and ends in CR LF, so the setting has to be found past another line
    // and read without its CR.
    void allow_any() { write_file(user / "kv3.cfg", "install=x\r\nindeo_any_codec=1\r\n"); }

    kv3test::TempDir dir;
    fs::path user = dir / "user";
    // The copy has this one spelling whatever the install used: the first test starts from
    // IR50_32.DLL and still expects this path.
    fs::path copy = dir / "user" / "codec" / "Ir50_32.dll";
};

TEST_F(IndeoCodec, TheShippedCodecIsCopiedAndUsedEvenInASharedPlace) {
    const fs::path shared = dir / "Programs";
    write_file(shared / "Old" / "IR50_32.DLL", kShipped);
    // A stale text goes in so that the later check proves a success empties the message, not
    // merely leaves it alone.
    std::string message = "stale";
    EXPECT_EQ(korv3::place_indeo_codec((shared / "Old").string(), user.string(), {shared.string()}, &message),
              copy.string());
    EXPECT_EQ(message, "");
    EXPECT_EQ(read_file(copy), kShipped);
}

TEST_F(IndeoCodec, NoCodecAtTheTopOfTheInstallNoAnswerNoMessage) {
    // A codec one folder down does not count, since only the top of the install is looked at.
    write_file(dir / "install" / "sub" / "ir50_32.dll", kShipped);
    std::string message = "stale";
    EXPECT_EQ(korv3::place_indeo_codec((dir / "install").string(), user.string(), {}, &message), "");
    EXPECT_EQ(message, "");
    EXPECT_FALSE(fs::exists(copy));
    write_file(dir / "install" / "ir50_32.dll", kShipped);
    // The codec is now in the right place, but without a user folder there is nowhere to copy it,
    // and that is no error worth a message.
    EXPECT_EQ(korv3::place_indeo_codec((dir / "install").string(), "", {}, &message), "");
    EXPECT_EQ(message, "");
}

TEST_F(IndeoCodec, AnotherCodecOnlyWhenAllowedAndOutsideTheSharedPlaces) {
    const fs::path shared = dir / "Programs";
    const std::string mine = (dir / "mine").string();
    const std::string theirs = (shared / "Old").string();
    write_file(dir / "mine" / "ir50_32.dll", "another codec");
    write_file(shared / "Old" / "Ir50_32.dll", "another codec");
    // A copy from an earlier start must not outlive a refusal; the check after the message proves
    // that it was removed.
    write_file(copy, "left from an earlier start");
    std::string message;

    // Not allowed: refused wherever it is, and the copy is gone.
    EXPECT_EQ(korv3::place_indeo_codec(mine, user.string(), {shared.string()}, &message), "");
    EXPECT_EQ(message,
              "the Indeo codec in " + fs::path(mine).make_preferred().string() +
                  " is not the one Korvash 3 shipped: it is not loaded (a line indeo_any_codec=1 in kv3.cfg "
                  "allows it from your own install), so the movies play from their converted copies or "
                  "not at all");
    EXPECT_FALSE(fs::exists(copy));

    allow_any();
    // Allowed, in the player's own folder: used, the earlier copy replaced.
    EXPECT_EQ(korv3::place_indeo_codec(mine, user.string(), {"", shared.string()}, &message), copy.string());
    EXPECT_EQ(message, "");
    EXPECT_EQ(read_file(copy), "another codec");

    // Allowed, but in a place every user shares (the place itself, or inside it): refused.
    for (const std::string& install : {theirs, shared.string()}) {
        // The first round has its codec in Old; the second needs one directly in the shared folder
        // to test the place itself.
        if (install == shared.string()) write_file(shared / "ir50_32.dll", "another codec");
        EXPECT_EQ(korv3::place_indeo_codec(install, user.string(), {"", shared.string()}, &message), "")
            << install;
        EXPECT_EQ(message,
                  "the Indeo codec in " + fs::path(install).make_preferred().string() +
                      " is not the one Korvash 3 shipped, and that folder is shared by every user of this "
                      "computer: it is not loaded, so the movies play from their converted copies or not "
                      "at all");
        // In the first round the copy from the allowed call above is still there, so this shows
        // that a refusal deletes it.
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST_F(IndeoCodec, UnknownDigestEveryCodecIsAnotherSaidOnce) {
    // Without a digest even the bytes of the shipped codec are refused, because nothing can tell
    // them apart.
    korv3::set_old_game_data({});
    write_file(dir / "mine" / "ir50_32.dll", kShipped);
    testing::internal::CaptureStdout();
    std::string message;
    EXPECT_EQ(korv3::place_indeo_codec((dir / "mine").string(), user.string(), {}, &message), "");
    // The second call is there for the log: the exact comparison below fails if the sentence is
    // printed twice.
    korv3::place_indeo_codec((dir / "mine").string(), user.string(), {}, &message);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(message, "");
    EXPECT_EQ(
        out,
        "kv3: movies: the digest of the Indeo codec the old game shipped is not in this build: every codec "
        "counts as another\n");
}

TEST_F(IndeoCodec, ACodecFolderNameTakenByAFileFailsTheCopy) {
    write_file(dir / "mine" / "ir50_32.dll", kShipped);
    // A plain file holds the name the folder needs, so the folder cannot be made and the copy has
    // to fail.
    write_file(user / "codec", "a file");
    std::string message;
    EXPECT_EQ(korv3::place_indeo_codec((dir / "mine").string(), user.string(), {}, &message), "");
    const std::string start = "the Indeo codec could not be copied into " +
                              fs::path(user / "codec").make_preferred().string() + " (";
    // Searching backwards from position 0 can match only at the start. The system's reason in the
    // brackets varies, so the checks ask just for a closing bracket and at least one character
    // before it.
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    EXPECT_EQ(message.back(), ')');
    EXPECT_GT(message.size(), start.size() + 1);
}

TEST(SharedInstallPlaces, TheDefaultForEveryUserEvenWhenEmpty) {
    kv3test::ScopedEnv pf("ProgramFiles", nullptr);
    const std::vector<std::string> places = korv3::shared_install_places();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places[0], "");
}

}  // namespace
