/*
 * Checks how the launcher runs curl: the exact arguments, the handling of its exit code and
 * complaint, and what happens to the files it writes. Most tests put a FakeCurl in curl's place,
 * script how it ends, and read back the arguments it was started with. A fetch goes through a
 * private temporary answer file into a string, while a download goes through a .part file that
 * replaces the target on success. Both watch the closing flag while curl runs, so the fixture
 * clears that global before and after each test. The tests at the end cover the runner that
 * collects a program's output.
 */
#include "sdlfe/update/curl.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/regular_file.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "testing/testing.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;
using updatetest::FakeCurl;
using updatetest::FakeRun;

namespace {

// Each case gets a temporary folder of its own for the answer files.
class CurlTest : public ::testing::Test {
protected:
    // TMPDIR is turned to a folder of this test's own, so answer files land where they can be
    // looked for and files of other programs cannot disturb the check.
    CurlTest() : tmp_env_("TMPDIR", tmp_.path().c_str()) { sdlfe::launcher_closing = false; }
    // Some tests end with the flag still set, and a failed assertion can leave a test early, so
    // clearing it here covers every way out.
    ~CurlTest() override { sdlfe::launcher_closing = false; }
    // No answer file is left (the other temporary folders of the case live there too).
    bool temp_folder_empty() const {
        // Matches by name instead of asking for an empty folder: dir_ is created after TMPDIR was
        // changed and so can lie in here as well.
        for (const auto& e : fs::directory_iterator(tmp_.path())) {
            if (e.path().filename().string().starts_with("kv3-update-")) return false;
        }
        return true;
    }

    // Must stay above tmp_env_, whose initializer takes this folder's path. Members are built in
    // the order of declaration and destroyed in reverse, so the variable is also let go before the
    // folder it names.
    kv3test::TempDir tmp_;
    kv3test::ScopedEnv tmp_env_;
    kv3test::TempDir dir_;
};

// Pins the whole lists, since other tests here pick arguments by position. In a fetch, 6 is the
// time limit, 8 the allowed protocol, 10 the protocol for redirects, 16 the answer file and 17 the
// address.
TEST(CurlArguments, TheFetchsEighteenAndTheDownloadsTwenty) {
    EXPECT_EQ(sdlfe::curl_fetch_arguments("C", 15, "=https", "A", "https://h/x"),
              (std::vector<std::string>{"C", "--silent", "--show-error", "--fail", "--location", "--max-time",
                                        "15", "--proto", "=https", "--proto-redir", "=https", "--header",
                                        "Accept: application/vnd.github+json", "--user-agent",
                                        "KV3-Vevazur-launcher", "--output", "A", "https://h/x"}));
    // A download has no limit on its whole time, because a large file on a slow line may take
    // long. It ends instead when it stays below 1024 bytes a second for 60 seconds, or finds no
    // connection within 20. The first protocol may be file, yet redirects stay with https.
    EXPECT_EQ(sdlfe::curl_download_arguments("C", "=file", "P", "file:///x"),
              (std::vector<std::string>{"C",
                                        "--silent",
                                        "--show-error",
                                        "--fail",
                                        "--location",
                                        "--connect-timeout",
                                        "20",
                                        "--speed-limit",
                                        "1024",
                                        "--speed-time",
                                        "60",
                                        "--proto",
                                        "=file",
                                        "--proto-redir",
                                        "=https",
                                        "--user-agent",
                                        "KV3-Vevazur-launcher",
                                        "--output",
                                        "P",
                                        "file:///x"}));
}

TEST(CurlComplaint, Table) {
    // The prefix "curl: " goes first, then one number in brackets, then the line ends. So "curl:
    // (1) (2) twice" keeps "(2) twice", and text that lacks the closing bracket or the space after
    // "curl:" is left as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"curl: (6) Could not resolve host: x\n", "Could not resolve host: x"},
        {"curl: (22) The requested URL returned error: 404\r\n", "The requested URL returned error: 404"},
        {"(7) Failed to connect\n", "Failed to connect"},
        {"(no closing", "(no closing"},
        {"curl: plain words\n\n", "plain words"},
        {"curl:", "curl:"},
        {"", ""},
        {"\r\n", ""},
        {"curl: (1) (2) twice", "(2) twice"},
    };
    for (const auto& [output, complaint] : cases) {
        EXPECT_EQ(sdlfe::curl_complaint(output), complaint) << output;
        kv3test::save_seed("fuzz_launcher_records", "complaint_" + std::to_string(&output - &cases[0].first),
                           output);
    }
}

TEST(CurlPath, SystemRootOrTheSystemsCurl) {
    kv3test::TempDir root;
    {
        kv3test::ScopedEnv env("SystemRoot", root.path().c_str());
        // While SystemRoot is set, the search stays in its System32 folder. A miss there gives an
        // empty path and does not fall back to /usr/bin/curl.
        EXPECT_EQ(sdlfe::curl_path(), "");
        fs::create_directories(root / "System32/curl.exe");  // a folder is no program
        EXPECT_EQ(sdlfe::curl_path(), "");
    }
    kv3test::ScopedEnv unset("SystemRoot", nullptr);
    // The expected value depends on the machine, so the test also passes where no curl is
    // installed.
    EXPECT_EQ(sdlfe::curl_path(), fs::exists("/usr/bin/curl") ? "/usr/bin/curl" : "");
}

TEST(FetchNumber, CountsUp) {
    const std::uint32_t a = sdlfe::next_fetch_number();
    // The counter belongs to the process and other tests may have used it already, so the test
    // relies on the step from one call to the next and not on a first value of 1.
    EXPECT_GE(a, 1u);
    EXPECT_EQ(sdlfe::next_fetch_number(), a + 1);
}

// Each case scripts one run of curl: exit code, complaint, body, and a flag for writing no file at
// all. The exit code alone decides success. The error text is curl's complaint if it made one,
// otherwise "curl stopped" with the code.
TEST_F(CurlTest, FetchOutcomes) {
    const struct {
        FakeRun run;
        bool ok;
        std::string answer;
        std::string error;
    } cases[] = {
        {{0, "", "[1,2]"}, true, "[1,2]", ""},
        {{0, "", "", true}, true, "", ""},  // ended well without writing: an empty answer
        {{22, "curl: (22) The requested URL returned error: 404\n", "half a body"},
         false,
         "",
         "The requested URL returned error: 404"},
        {{7, "", "", true}, false, "", "curl stopped (7)"},
        {{-1 & 255, "", ""}, false, "", "curl stopped (255)"},
    };
    for (const auto& c : cases) {
        FakeCurl fake({c.run});
        // The answer starts out as "old" to show that it is cleared on failure too. With exit code
        // 22 curl had already written "half a body", and none of that may reach the caller.
        std::string answer = "old", error;
        EXPECT_EQ(sdlfe::curl_fetch("https://h/list", 20, answer, error, false), c.ok) << c.error;
        EXPECT_EQ(answer, c.answer);
        // The error text is compared for failures alone; the test makes no promise about it after
        // a success.
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
        }
        ASSERT_EQ(fake.runs().size(), 1u);
        const std::vector<std::string> args = fake.runs()[0];
        ASSERT_EQ(args.size(), 18u);
        EXPECT_EQ(args[0], fake.path());
        EXPECT_EQ(args[8], "=https");
        EXPECT_EQ(args[6], "20");
        EXPECT_EQ(args[17], "https://h/list");
        const std::string answer_file = fs::path(args[16]).filename().string();
        // The name follows a fixed pattern, and temp_folder_empty() searches by the same prefix.
        // If the prefix changes, that check would pass without finding anything, so both have to
        // change together.
        EXPECT_TRUE(answer_file.starts_with("kv3-update-") && answer_file.ends_with(".json")) << answer_file;
        EXPECT_EQ(fs::path(args[16]).parent_path(), tmp_.path());
        // Made by the launcher alone, for this user alone, before curl ran.
        EXPECT_EQ(fake.output_modes(), std::vector<std::string>{"600"});
        EXPECT_TRUE(temp_folder_empty());
    }
}

TEST_F(CurlTest, FileAddressesOnlyWhenAllowed) {
    FakeCurl fake({{0, "", "x"}});
    std::string answer, error;
    EXPECT_FALSE(sdlfe::curl_fetch("file:///etc/hostname", 5, answer, error, false));
    EXPECT_EQ(error, "not an https address");
    // Starts as true so that the check below proves the download sets it to false itself. A caller
    // must be able to tell a refused address from a cancelled download.
    bool cancelled = true;
    EXPECT_FALSE(
        sdlfe::curl_download_file("file:///x", (dir_ / "f").string(), 0, {}, error, cancelled, false));
    EXPECT_EQ(error, "not an https address");
    EXPECT_FALSE(cancelled);
    // Both refusals come before curl is started, so no run has been recorded up to here.
    EXPECT_TRUE(fake.runs().empty());
    EXPECT_TRUE(sdlfe::curl_fetch("file:///etc/hostname", 5, answer, error, true));
    // Position 8 follows the address: "=file" for a file address, "=https" for anything else that
    // gets this far.
    EXPECT_EQ(fake.runs()[0][8], "=file");
    EXPECT_EQ(fake.runs()[0][10], "=https");  // redirects still only to https
    // A plain http address passes here; curl itself refuses it under "=https".
    EXPECT_FALSE(sdlfe::curl_fetch("http://h/x", 5, answer, error, true));
    EXPECT_EQ(fake.runs()[1][8], "=https");
}

TEST_F(CurlTest, NoCurlNoStart) {
    kv3test::TempDir empty_root;
    // With SystemRoot naming an empty folder, curl_path() finds nothing, even on a machine that
    // has curl elsewhere. Fetch and download each report this with a sentence of their own.
    kv3test::ScopedEnv env("SystemRoot", empty_root.path().c_str());
    std::string answer, error;
    bool cancelled = true;
    EXPECT_FALSE(sdlfe::curl_fetch("https://h/x", 5, answer, error, false));
    EXPECT_EQ(error, "this computer has no curl to ask for releases with");
    EXPECT_FALSE(
        sdlfe::curl_download_file("https://h/x", (dir_ / "f").string(), 0, {}, error, cancelled, false));
    EXPECT_EQ(error, "this computer has no curl to download with");
}

TEST_F(CurlTest, ClosingBeforeAskingAsksNothing) {
    FakeCurl fake({{0, "", "x"}});
    // Set before the call, the flag stops a fetch before curl starts, with "not asked". Set while
    // curl is running, it gives a different text, which the next test covers.
    sdlfe::launcher_closing = true;
    std::string answer, error;
    EXPECT_FALSE(sdlfe::curl_fetch("https://h/x", 5, answer, error, false));
    EXPECT_EQ(error, "not asked: the launcher is closing");
    EXPECT_TRUE(fake.runs().empty());
    // A download starts curl and cancels on its first pass.
    bool cancelled = false;
    kv3test::write_file(dir_ / "f", "old");
    EXPECT_FALSE(
        sdlfe::curl_download_file("https://h/x", (dir_ / "f").string(), 0, {}, error, cancelled, false));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(error, "cancelled");
    // Cancelling leaves the target as it was, because curl writes to the .part file and the target
    // is replaced only at the end.
    EXPECT_EQ(kv3test::read_file(dir_ / "f"), "old");
    EXPECT_FALSE(fs::exists(dir_ / "f.part"));
}

// curl is killed at seconds + 5; a negative limit brings that to one second.
TEST_F(CurlTest, KilledAtTheDeadlineOrWhenTheLauncherCloses) {
    {
        // The fake waits 30 seconds. With a limit of -4 the deadline is -4 + 5 = 1 second, so the
        // launcher has to kill it, and the late body must not show up in the answer.
        FakeCurl fake({{0, "", "late", false, 30}});
        std::string answer, error;
        EXPECT_FALSE(sdlfe::curl_fetch("https://h/x", -4, answer, error, false));
        EXPECT_EQ(error, "the server did not answer in time");
        EXPECT_EQ(answer, "");
        EXPECT_TRUE(temp_folder_empty());
    }
    {
        FakeCurl fake({{0, "", "late", false, 30}});
        // Waits until curl has really started before setting the flag. Set any sooner, the fetch
        // could refuse up front with "not asked" and the kill would go untested.
        std::thread closer([&] {
            while (!fake.started(1)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sdlfe::launcher_closing = true;
        });
        std::string answer, error;
        EXPECT_FALSE(sdlfe::curl_fetch("https://h/x", 20, answer, error, false));
        // The thread holds references to fake and to nothing that outlives this block, so it has
        // to end before the block does. Destroying a thread that is still joinable would also
        // terminate the program.
        closer.join();
        EXPECT_EQ(error, "stopped: the launcher is closing");
        EXPECT_TRUE(temp_folder_empty());
    }
}

TEST_F(CurlTest, DownloadReplacesOnlyOnSuccessAndLeavesNoPartFile) {
    const std::string file = (dir_ / "setup.exe").string();
    kv3test::write_file(file, "old");
    std::string error;
    bool cancelled = true;
    {
        // Exit code 56 comes after some bytes were written. The part file is deleted and the old
        // target stays complete, so a broken transfer costs the user nothing.
        FakeCurl fake({{56, "curl: (56) Recv failure: Connection reset by peer\n", "partial"}});
        EXPECT_FALSE(sdlfe::curl_download_file("https://h/setup.exe", file, 0, {}, error, cancelled, false));
        EXPECT_EQ(error, "Recv failure: Connection reset by peer");
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(kv3test::read_file(file), "old");
        EXPECT_FALSE(fs::exists(file + ".part"));
        const std::vector<std::string> args = fake.runs()[0];
        ASSERT_EQ(args.size(), 20u);
        EXPECT_EQ(args[18], file + ".part");
    }
    {
        // A leftover part file must be gone before curl starts. The mode "none" recorded below
        // shows that curl found no output file, unlike a fetch, where the launcher makes the file
        // first with mode 600.
        kv3test::write_file(file + ".part", "left by an earlier run");
        FakeCurl fake({{0, "", "new bytes"}});
        EXPECT_TRUE(sdlfe::curl_download_file("https://h/setup.exe", file, 9, {}, error, cancelled, false));
        EXPECT_EQ(kv3test::read_file(file), "new bytes");
        EXPECT_FALSE(fs::exists(file + ".part"));
        // Every download starts from byte 0.
        EXPECT_EQ(fake.output_modes(), std::vector<std::string>{"none"});
    }
    {
        FakeCurl fake({{0, "", "newer"}});
        // Makes each rename fail, so curl succeeds but the last step does not. The earlier "new
        // bytes" must survive and the part file must still be cleaned up.
        platform::set_file_fault(
            [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
        EXPECT_FALSE(sdlfe::curl_download_file("https://h/setup.exe", file, 0, {}, error, cancelled, false));
        // The fault hook is global. It is removed right after the call so that later file work in
        // this process does not fail as well.
        platform::set_file_fault({});
        EXPECT_TRUE(error.starts_with("the download could not be kept: ")) << error;
        EXPECT_EQ(kv3test::read_file(file), "new bytes");
        EXPECT_FALSE(fs::exists(file + ".part"));
    }
}

TEST_F(CurlTest, DownloadProgressAndCancel) {
    const std::string file = (dir_ / "a.bin").string();
    std::string error;
    bool cancelled = false;
    {
        // The fake takes a second, which gives the launcher time to call progress at least once
        // before curl ends.
        FakeCurl fake({{0, "", "0123456789", false, 1}});
        std::vector<double> seen;
        auto progress = [&](double f) {
            seen.push_back(f);
            return true;
        };
        EXPECT_TRUE(sdlfe::curl_download_file("https://h/a", file, 0, progress, error, cancelled, false));
        ASSERT_FALSE(seen.empty());
        // The total was passed as 0, meaning unknown. The fraction then stays at 0.0 instead of
        // being divided by zero.
        for (double f : seen) EXPECT_EQ(f, 0.0);
    }
    {
        // A part file larger than the total reports 1.
        FakeCurl fake({{0, "", "0123456789", false, 1}});
        kv3test::write_file(dir_ / "big.bin.part", "");
        double most = -1;
        auto progress = [&](double f) {
            most = std::max(most, f);
            // Writes the part file from inside the callback, and only once curl has started,
            // because anything placed there earlier is removed before the start. The marker file
            // limits this to a single time.
            if (fake.started(1) && !fs::exists(dir_ / "marker")) {
                kv3test::write_file(dir_ / "marker", "");
                kv3test::write_file(dir_ / "big.bin.part", "0123456789");
            }
            return true;
        };
        EXPECT_TRUE(sdlfe::curl_download_file("https://h/a", (dir_ / "big.bin").string(), 4, progress, error,
                                              cancelled, false));
        // Ten bytes against a total of 4 would be 2.5; the reported fraction is capped at 1.
        EXPECT_EQ(most, 1.0);
    }
    {
        FakeCurl fake({{0, "", "never", false, 30}});
        kv3test::write_file(file, "kept");
        int calls = 0;
        // Returns true twice and false on the third call. The count must stop at exactly 3, so
        // progress is not called again after it has asked to cancel.
        auto progress = [&](double) { return ++calls < 3; };
        EXPECT_FALSE(sdlfe::curl_download_file("https://h/a", file, 100, progress, error, cancelled, false));
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(error, "cancelled");
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(kv3test::read_file(file), "kept");
        EXPECT_FALSE(fs::exists(file + ".part"));
    }
}

TEST_F(CurlTest, RunForOutput) {
    const fs::path script = dir_ / "prog.sh";
    kv3test::write_file(script, "#!/bin/sh\necho \"status $1\"\necho err >&2\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    std::string output = "before|";
    EXPECT_EQ(sdlfe::run_for_output({script.string(), "--status"}, 10, output), 3);
    // Output is added after what the string already held, and standard error is collected together
    // with standard output. The result is the program's own exit code, here 3.
    EXPECT_EQ(output, "before|status --status\nerr\n");

    const fs::path slow = dir_ / "slow.sh";
    kv3test::write_file(slow, "#!/bin/sh\necho first\nsleep 30\necho never\n");
    fs::permissions(slow, fs::perms::owner_all);
    output.clear();
    // After one second the program is stopped and the result is -1, but "first", printed before
    // the limit, is kept. A caller that gets -1 may therefore still find text in the output.
    EXPECT_EQ(sdlfe::run_for_output({slow.string()}, 1, output), -1);
    EXPECT_EQ(output, "first\n");

    output = "kept";
    // A program that cannot be started also gives -1, so the code alone does not tell it from a
    // timeout. The string stays untouched.
    EXPECT_EQ(sdlfe::run_for_output({(dir_ / "missing").string()}, 1, output), -1);
    EXPECT_EQ(output, "kept");
}

}  // namespace
