// Earlier installs of the rebuild: the places, the search record built from
// the old-game table (invented rows here), the table's refusal, and the report's
// lines and note through stand-in search steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdlfe/startup/game_folder/game_files.h"
#include "sdlfe/startup/game_folder/old_installs.h"
#include "testing/testing.h"
#include "tolvek/manifest/files_record.h"

namespace {

using Lines = std::vector<std::string>;

// Sixty-four hex digits have the form of a SHA-256 in text, so rows built with it parse; no real
// file has to match it.
const std::string kSum(64, 'a');

class OldInstalls : public ::testing::Test {
protected:
    void TearDown() override {
        sdlfe::set_old_install_data({});
        sdlfe::set_old_install_seams({});
    }
};

// Seven inputs leave two places. "/pf/.", "//pf" and "/pf/x/.." all name /pf, the empty string
// adds nothing, and "/pf86/" folds into "/pf86". The first spelling is the one kept, and "/pf86"
// stays although it begins with "/pf".
TEST_F(OldInstalls, AddPlaceFoldsSameFolders) {
    Lines places;
    for (const char* p : {"/pf", "", "/pf/.", "//pf", "/pf/x/..", "/pf86", "/pf86/"})
        sdlfe::add_place(places, p);
    EXPECT_EQ(places, (Lines{"/pf", "/pf86"}));
}

TEST_F(OldInstalls, PlacesFromTheSystem) {
    // Unset, because in a test run without a root the search looks nowhere and the variables below
    // would not count.
    kv3test::ScopedEnv test("TOL_VEK_TEST", nullptr);
    kv3test::ScopedEnv pf("ProgramFiles", "/pf");
    // Another spelling of the ProgramFiles folder, so one program place is expected, not two.
    kv3test::ScopedEnv pf86("ProgramFiles(x86)", "/pf/.");
    kv3test::ScopedEnv local("LOCALAPPDATA", nullptr);
    const sdlfe::OldInstallPlaces places = sdlfe::find_old_installs();
    EXPECT_EQ(places.program_places, Lines{"/pf"});
    // No LOCALAPPDATA: neither the user's Programs folder nor the per-user family place.
    ASSERT_FALSE(places.family_places.empty());
    EXPECT_EQ(places.family_places[0], "/pf/Vornhold");
    for (const std::string& f : places.family_places) EXPECT_EQ(f.find("Programs"), std::string::npos) << f;
}

TEST_F(OldInstalls, TestRunWithoutRootLooksNowhere) {
    kv3test::ScopedEnv test("TOL_VEK_TEST", "1");
    // ProgramFiles is set all the same, to show that its value does not get into a test run that
    // has no root.
    kv3test::ScopedEnv root("KV3_OLD_INSTALLS_ROOT", nullptr);
    kv3test::ScopedEnv pf("ProgramFiles", "/pf");
    const sdlfe::OldInstallPlaces places = sdlfe::find_old_installs();
    EXPECT_TRUE(places.program_places.empty());
    EXPECT_TRUE(places.family_places.empty());
}

TEST_F(OldInstalls, SearchRecordFromTheTable) {
    // The known-files text mixes both line ends: comment lines end in LF, the row in CR LF. The
    // name must come out as "bin/tool.dll" without the CR.
    sdlfe::set_old_install_data({"Invented Product",
                                 {"{11111111-2222-3333-4444-555555555555}", "{x}"},
                                 "# known files\n# second comment\n" + kSum + "  bin/tool.dll\r\n"});
    sdlfe::OldInstallPlaces places{{"/pf", "/pf86"}, {"/fam"}};
    tolvek::OldInstallSearch search;
    std::string reason;
    ASSERT_TRUE(sdlfe::old_install_keys(places, "/w", search, reason));
    EXPECT_EQ(search.game, "kv3");
    // Program places get the table's product name appended, family places get "Korvash 3". Two of
    // the first and one of the second make three candidates, program places first.
    EXPECT_EQ(search.places, (Lines{"/pf/Invented Product", "/pf86/Invented Product", "/fam/Korvash 3"}));
    EXPECT_EQ(search.link_folder, "/w");
    EXPECT_EQ(search.setup_ids.size(), 2u);
    ASSERT_EQ(search.known_files.size(), 1u);
    EXPECT_EQ(search.known_files[0].name, "bin/tool.dll");
    EXPECT_EQ(search.player_folders, (Lines{"music", "video"}));
    EXPECT_FALSE(search.uninstall_locations);
}

// Joined to /pf, an empty product name would give the program folder itself as a candidate. So /pf
// must yield nothing, and only the family place is left.
TEST_F(OldInstalls, EmptyTableNeverMakesAProgramFolderACandidate) {
    ::testing::internal::CaptureStdout();
    tolvek::OldInstallSearch search;
    std::string reason;
    ASSERT_TRUE(sdlfe::old_install_keys({{"/pf"}, {"/fam"}}, "/w", search, reason));
    // The second call fills the same record again. The single place expected below shows that a
    // repeat does not pile up entries.
    ASSERT_TRUE(sdlfe::old_install_keys({{"/pf"}, {"/fam"}}, "/w", search, reason));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(search.places, Lines{"/fam/Korvash 3"});
    EXPECT_TRUE(search.known_files.empty());
    // Said once a run, whatever the number of searches.
    const std::string said =
        "kv3: old installs: an earlier Korvash 3 setup is looked for only in the usual game folders";
    EXPECT_NE(out.find(said), std::string::npos) << out;
    // Searching from one past the first hit must find nothing, which proves a single occurrence.
    EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << out;
}

TEST_F(OldInstalls, RefusedTableLeavesTheSearchAlone) {
    struct Case {
        std::string table;
        const char* reason;
    } cases[] = {
        {"# c\n" + kSum + "  ok.txt\n" + kSum + " bad.txt\n", "line 3: not \"<sha256>  <name>\""},
        {kSum + "  ../up.txt\n", "line 1: not a plain relative name"},
        {kSum + "*  x\n", "line 1: not \"<sha256>  <name>\""},
    };
    for (const Case& c : cases) {
        sdlfe::set_old_install_data({"P", {}, c.table});
        tolvek::OldInstallSearch search;
        // A marker: it survives only if a refusal leaves the caller's record unwritten.
        search.game = "before";
        std::string reason;
        EXPECT_FALSE(sdlfe::old_install_keys({{"/pf"}, {}}, "/w", search, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(search.game, "before");
    }
    // The start-up's line for it.
    sdlfe::Args args;
    args.write_dir = "/w";
    sdlfe::GameFilesServices services;
    // The real start-up step runs here, with the last case's table still set by the loop. That is
    // why the expected line quotes the reason for the "*" row.
    services.old_installs = sdlfe::old_installs_at_start;
    std::string out;
    services.out = [&out](const std::string& line) { out += line; };
    sdlfe::report_old_installs_at_start(args, services);
    EXPECT_EQ(out,
              "kv3: old installs: the known-files table refused (line 1: not \"<sha256>  <name>\"): none "
              "looked for\n");
}

TEST_F(OldInstalls, ReportLinesAndNote) {
    sdlfe::OldInstallSeams seams;
    std::string program_seen;
    // Stands in for the search that would touch real folders, and keeps the program path so the
    // test can check that it is passed on unchanged.
    seams.look = [&](const tolvek::OldInstallSearch&, const std::string& program) {
        program_seen = program;
        tolvek::OldInstall a;
        a.folder = "/pf/P";
        a.removed = true;
        tolvek::OldInstall b;
        b.folder = "/fam/Korvash 3";
        // Three marks on one find: needs_admin chooses the sentence, while the other two each add
        // a bracketed remark to the log line.
        b.needs_admin = true;
        b.by_name_and_sum = true;
        b.skipped_lines = {"junk"};
        return std::vector<tolvek::OldInstall>{a, b};
    };
    sdlfe::set_old_install_seams(seams);
    const sdlfe::OldInstallReport report = sdlfe::report_old_installs({}, "/opt/kv3", "/w");
    EXPECT_EQ(program_seen, "/opt/kv3");
    EXPECT_EQ(report.lines,
              (Lines{"old installs: The earlier Korvash 3 folder /pf/P was removed.",
                     "old installs: The earlier Korvash 3 folder /fam/Korvash 3 can't be cleared without an "
                     "administrator; it will be tried again at the next start. (by name and sum: no record) "
                     "[line skipped: junk]"}));
    // Only the folder still waiting gets into the note. The removed one is left to the log lines,
    // and so are the bracketed remarks.
    EXPECT_EQ(
        report.note,
        "The earlier Korvash 3 folder /fam/Korvash 3 can't be cleared without an administrator; it will "
        "be tried again at the next start.");

    sdlfe::set_old_install_seams({});
    const sdlfe::OldInstallReport none = sdlfe::report_old_installs({}, "/opt/kv3", "/w");
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(none.note, "");
}

TEST_F(OldInstalls, NoteJoinsTheStartNotes) {
    sdlfe::Args args;
    args.write_dir = "/w";
    args.start_notes = "Left behind.";
    sdlfe::GameFilesServices services;
    // This type is OldInstallsReport, the start-up's answer, not the OldInstallReport that
    // report_old_installs returns above.
    services.old_installs = [](const std::string&) {
        return sdlfe::OldInstallsReport{false, "", {"old installs: x"}, "Old."};
    };
    std::string out;
    services.out = [&out](const std::string& line) { out += line; };
    sdlfe::report_old_installs_at_start(args, services);
    EXPECT_EQ(out, "kv3: old installs: x\n");
    // The new note follows the earlier one after a single space; the earlier text must not be
    // lost.
    EXPECT_EQ(args.start_notes, "Left behind. Old.");
    // The same service still has a line to give, so the silence comes from the hidden flag alone.
    args.hidden = true;
    out.clear();
    sdlfe::report_old_installs_at_start(args, services);
    EXPECT_EQ(out, "");
}

}  // namespace
