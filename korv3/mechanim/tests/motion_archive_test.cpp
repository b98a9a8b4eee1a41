// Loading motions by name: which copy wins, what the log says, broken names.

#include "korv3/mechanim/motion_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "korv3/mechanim/tests/motion_writer.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::motion_bytes;
using kv3test::moving;

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes unchanged, and the unnamed stream closes at the end of the
    // statement, so the file is complete before anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A motion whose one object "hip" sits at z = marker in every key.
std::string marked(float marker) {
    // The constant z makes the marker readable from the first key and tells which copy of a motion
    // was loaded.
    return motion_bytes(1.0f, 2, {moving("hip", 2, 0, 0, marker, 0, 0, 0)});
}

// The test's JSON form: "bytes:" then the binary bytes; anything else fails.
bool fake_json(const std::string& json, std::string& bytes, std::string& error) {
    if (json.rfind("bytes:", 0) == 0) {
        // The prefix is six characters long; the rest is passed on untouched, so a test can also
        // hand over a cut-off motion that converts but does not read.
        bytes = json.substr(6);
        return true;
    }
    error = "0: a motion has at least one frame";
    return false;
}

float marker_of(const qsis::Script& s) {
    // -1 stands for no motion, so the markers in these tests are all positive.
    return s.objects.empty() || !s.objects[0] ? -1.0f : s.objects[0]->positions[0].z;
}

class MotionArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_mount_list({});
        korv3::set_write_folder(write_.path().string());
        korv3::add_mount(game_.path().string());
        korv3::install_game_paths();
        korv3::set_motion_from_json(fake_json);
        // This set lasts for the whole process. If it were not emptied, a line already told in one
        // test could be missing from the log in the next.
        korv3::reported_motion_sources().clear();
    }
    void TearDown() override {
        // The archive closes before the temporary folders are destroyed, and the JSON reader goes
        // back to the default so the fake does not reach other tests.
        korv3::motions_close();
        korv3::set_motion_from_json(nullptr);
        korv3::set_mount_list({});
    }
    // Loads `name` into a new script and answers its marker, with the log.
    float load(const char* name, std::string* log = nullptr, bool* ok = nullptr) {
        // A new script for each load keeps objects from an earlier load out of the result.
        // Standard output is captured because the loader writes its log there.
        qsis::Script s;
        ::testing::internal::CaptureStdout();
        const bool loaded = korv3::load_motion(s, name);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (log) *log = out;
        if (ok) *ok = loaded;
        return loaded ? marker_of(s) : -1.0f;
    }
    kv3test::TempDir write_;
    kv3test::TempDir game_;
};

TEST_F(MotionArchiveTest, WithoutAnArchiveTheTextScriptIsRead) {
    put(game_ / "walk.qan", "Frame 0 Object hip Translation 0 0 7 Rotation 0 0 0 Scaling 1 1 1\n");
    put(game_ / "other.txt", "Frame 0 Object hip Translation 0 0 8 Rotation 0 0 0 Scaling 1 1 1\n");
    EXPECT_FALSE(korv3::motions_open(nullptr));
    std::string log;
    // Found as walk.qan, from the script's base name.
    EXPECT_EQ(load("walk", &log), 7.0f);
    EXPECT_EQ(log, "");
    // The base name is "other" and there is no other.qan, so the second try, with the full name as
    // a path, finds the file.
    EXPECT_EQ(load("other.txt"), 8.0f) << "the name itself as a path";
    // Starts as true, so the check below proves that the load itself reported the failure.
    bool ok = true;
    load("nothing", nullptr, &ok);
    EXPECT_FALSE(ok);

    qsis::Script s;
    // Both kinds of slash and the extension are cut away before any source is tried.
    korv3::load_motion(s, "anim/sub\\walk.ext");
    EXPECT_EQ(s.name, "walk");
}

TEST_F(MotionArchiveTest, TheArchiveThenOtherCopiesThenText) {
    // The shortened entries end before their keys do and so count as broken. "run" has a whole
    // copy in the other archive, "fall" is cut in both, and "limp" is only in the other.
    ASSERT_TRUE(kv3test::write_archive((write_ / "qbd" / "motion.qbd").string(),
                                       {{"walk", marked(1)}, {"run", marked(2).substr(0, 40)},
                                        {"fall", marked(5).substr(0, 30)}}));
    ASSERT_TRUE(kv3test::write_archive((game_ / "qbd" / "motion.qbd").string(),
                                       {{"run", marked(3)}, {"limp", marked(4)}, {"fall", marked(6).substr(0, 30)}}));
    put(game_ / "stand.qan", "Frame 0 Object hip Translation 0 0 9 Rotation 0 0 0 Scaling 1 1 1\n");
    ASSERT_TRUE(korv3::motions_open("qbd\\motion.qbd"));
    const std::string resolved = korv3::find_game_file("qbd/motion.qbd");
    const std::string other = korv3::find_all_game_files("qbd/motion.qbd").back();
    // If both names led to one file, the cases about another copy would prove nothing.
    ASSERT_NE(resolved, other);

    struct Case {
        const char* name;
        float marker;
        std::string log;
    };
    const Case cases[] = {
        {"WALK", 1, ""},  // entries are found without regard to case
        {"run", 3, "kv3: " + resolved + ": its motion run is broken; " + other + "'s instead\n"},
        {"limp", 4, "kv3: " + resolved + ": its motion limp is missing; " + other + "'s instead\n"},
        {"fall", -1,
         "kv3: " + resolved + ": its motion fall is broken (a count or keys past its end), and no other copy has it\n"},
        {"stand", 9, ""},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(load(c.name, &log), c.marker) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
    EXPECT_TRUE(korv3::motion_is_broken("fall"));
    // "run" was damaged in the first archive, but another copy supplied it, so its name is not
    // kept.
    EXPECT_FALSE(korv3::motion_is_broken("run"));
    ASSERT_TRUE(korv3::motions_open("qbd/motion.qbd"));
    EXPECT_FALSE(korv3::motion_is_broken("fall")) << "opening again empties the broken names";
}

TEST_F(MotionArchiveTest, ModsJsonOverridesInMountOrder) {
    kv3test::TempDir mod1;
    kv3test::TempDir mod2;
    // The first mod holds JSON for "walk" and "bad" and an archive of its own; the second holds
    // JSON only. The first mod's archive decides what becomes of the second mod's files.
    ASSERT_TRUE(kv3test::write_archive((write_ / "qbd" / "motion.qbd").string(),
                                       {{"walk", marked(1)}, {"limp", marked(4)}, {"bad", marked(2).substr(0, 40)}}));
    korv3::add_mod_mount(mod1.path().string());
    korv3::add_mod_mount(mod2.path().string());
    put(mod1 / "qbd" / "motion" / "walk.json", "bytes:" + marked(10));
    put(mod2 / "qbd" / "motion" / "walk.json", "bytes:" + marked(11));
    put(mod2 / "qbd" / "motion" / "limp.json", "bytes:" + marked(12));
    put(mod1 / "qbd" / "motion" / "bad.json", "nonsense");
    // Cut short so that reading it would leave a line in the log. The empty log below shows that
    // it was not reached.
    put(mod2 / "qbd" / "motion" / "stand.json", "bytes:" + marked(14).substr(0, 40));
    ASSERT_TRUE(kv3test::write_archive((mod1 / "qbd" / "motion.qbd").string(), {{"bad", marked(13)}}));
    ASSERT_TRUE(korv3::motions_open("qbd/motion.qbd"));

    std::string log;
    EXPECT_EQ(load("walk", &log), 10.0f) << "the first mod in mount order";
    EXPECT_NE(log.find("walk.json instead of qbd/motion.qbd's motion\n"), std::string::npos) << log;
    // A result of 0 means the log begins with this text.
    EXPECT_EQ(log.rfind("kv3: mod: ", 0), 0u) << log;
    EXPECT_EQ(load("walk", &log), 10.0f);
    EXPECT_EQ(log, "") << "told once";

    // The first mod has no limp.json but has a motion.qbd, which ends the search before the second
    // mod's 12 is seen. The archive's own entry then gives 4.
    EXPECT_EQ(load("limp", &log), 4.0f) << "the first mod holds its own archive: the archives decide";
    EXPECT_EQ(log, "");

    // Three steps in one load: the first mod's JSON fails and is logged, the main archive's entry
    // is cut short, and the mod's archive supplies 13.
    EXPECT_EQ(load("bad", &log), 13.0f) << "the game's road, then the mod's own archive copy";
    EXPECT_NE(log.find("bad.json: 0: a motion has at least one frame; qbd/motion.qbd's motion read instead\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("its motion bad is broken; "), std::string::npos) << log;
    load("bad", &log);
    EXPECT_EQ(log.find("kv3: mod:"), std::string::npos) << "the mod's failure is told once: " << log;

    bool ok = true;
    load("stand", &log, &ok);
    EXPECT_FALSE(ok) << "the first mod's own archive stops the search for JSON";
    EXPECT_EQ(log, "");

    // The game-data JSON reader itself: a motion of three parts replaces the
    // archive's entry; the fake's text is no JSON to it.
    korv3::set_motion_from_json(nullptr);
    // The override by walk.json was told above, and its key does not depend on the file's content.
    // Without emptying the set, the line expected below would not be printed again.
    korv3::reported_motion_sources().clear();
    std::string parts;
    for (const char* part : {"hip", "lleg", "rleg"}) {
        parts += std::string(parts.empty() ? "" : ", ") + "{\"name\": \"" + part +
                 "\", \"frames\": [{\"translation\": {\"x\": 0, \"y\": 0, \"z\": 20}, \"rotation\": "
                 "{\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1}}, {\"translation\": {\"x\": 0, \"y\": 0, \"z\": 21}, "
                 "\"rotation\": {\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1}}]}";
    }
    // Two frames become three keys: z is 20, then 21, and the closing key returns to the first
    // frame's 20.
    put(mod1 / "qbd" / "motion" / "walk.json", "{\"loop_time\": 1, \"frame_count\": 2, \"parts\": [" + parts + "]}");
    qsis::Script walk;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(korv3::load_motion(walk, "walk"));
    log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(walk.object_count, 3u);
    EXPECT_EQ(walk.objects[2]->name, "rleg");
    EXPECT_EQ(walk.objects[0]->positions[1].z, 21.0f);
    EXPECT_EQ(walk.objects[0]->positions[2].z, 20.0f);
    EXPECT_NE(log.find("walk.json instead of qbd/motion.qbd's motion\n"), std::string::npos) << log;
    korv3::reported_motion_sources().clear();
    EXPECT_EQ(load("limp", &log), 4.0f);
    EXPECT_EQ(load("bad", &log), 13.0f);
    // The text "nonsense" now fails in the real parser, whose message gives the place of the
    // fault; the motion itself still comes from the mod's archive.
    EXPECT_NE(log.find("bad.json: line 1"), std::string::npos) << "the parser's sentence: " << log;
}

}  // namespace
