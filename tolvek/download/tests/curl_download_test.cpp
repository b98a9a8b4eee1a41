#include "tolvek/download/curl_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/loopback_http.h"
#include "testing/testing.h"
#include "tolvek/download/tests/curl_test_support.h"

namespace {

namespace fs = std::filesystem;
using kv3test::FakeCurl;
using kv3test::FakeRun;
using kv3test::ScopedEnv;
using kv3test::TempDir;
using tolvek::sdl::curl_download;

struct Outcome {
    bool ok = false;
    std::string error;
    bool canceled = false;
};

Outcome fetch(const std::string& url, const fs::path& destination, std::uint64_t size = 0, int max_seconds = 0,
              bool allow_file = false, const tolvek::sdl::FractionProgress& progress = {}, bool no_cache = false) {
    Outcome o;
    o.canceled = true;
    o.ok = curl_download(url, destination.string(), size, max_seconds, allow_file, progress, o.error, o.canceled,
                         no_cache);
    return o;
}

TEST(CurlDownload, AddressChecksInOrder) {
    TempDir dir;
    FakeCurl curl({{0, 3, ""}});
    struct Case {
        const char* test_run;
        const char* local;
        const char* root;  // "fake", "none" (no curl there)
        std::string url;
        bool allow_file;
        std::string error;  // empty: passes the checks (the fake runs)
    };
    const std::string none = (dir / "nothing").string();
    const Case cases[] = {
        {"1", nullptr, "none", "https://host.example/x", false, "no network in a test run (TOL_VEK_TEST)"},
        {"1", nullptr, "fake", "file:///x", false, "not an https:// address"},
        {"1", nullptr, "none", "file:///x", true, "this computer has no curl to download with"},
        {nullptr, nullptr, "none", "https://host.example/x", false, "this computer has no curl to download with"},
        {nullptr, nullptr, "fake", "http://127.0.0.1:8080/x", false, "not an https:// address"},
        {nullptr, "1", "fake", "http://host.example:8080/x", false, "not an https:// address"},
        {nullptr, "1", "fake", "http://127.0.0.1:1@host.example/", false, "not an https:// address"},
        {nullptr, "1", "fake", "http://127.0.0.1:/x", false, "not an https:// address"},
        {nullptr, "1", "fake", "http://127.0.0.10:80/x", false, "not an https:// address"},
        {nullptr, nullptr, "fake", "HTTPS://host.example/x", false, "not an https:// address"},
        {nullptr, "1", "fake", "http://127.0.0.1:8080/x", false, ""},
        {nullptr, nullptr, "fake", "https://host.example/x", false, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv run("TOL_VEK_TEST", c.test_run);
        ScopedEnv local("TOLVEK_LOCAL_HTTP", c.local);
        const std::string root = std::string(c.root) == "fake" ? curl.root().string() : none;
        ScopedEnv system_root("SystemRoot", root.c_str());
        fs::remove(curl.root() / "count.txt");
        const Outcome o = fetch(c.url, dir / "out.bin", 0, 0, c.allow_file);
        EXPECT_EQ(o.error, c.error) << c.url;
        EXPECT_EQ(o.ok, c.error.empty()) << c.url;
        EXPECT_FALSE(o.canceled);
        fs::remove(dir / "out.bin");
    }
}

TEST(CurlDownload, LocalTestAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080", true},         {"http://127.0.0.1:8080/a?b#c", true},
        {"http://127.0.0.1:1@host.example/", false}, {"http://127.0.0.1:80x/", false},
        {"http://127.0.0.1:123456/", false},     {"http://127.0.0.1/", false},
        {"http://127.0.0.1.host.example:1/", false}, {"https://127.0.0.1:443/", false},
    };
    for (const auto& [url, local] : cases) {
        EXPECT_EQ(tolvek::sdl::is_local_test_address(url), local) << url;
        kv3test::save_seed("fuzz_download_address", std::string("url-") + std::to_string(std::hash<std::string>{}(url)),
                           url);
    }
    EXPECT_TRUE(tolvek::sdl::test_doors_built());
}

TEST(CurlDownload, TidiesCurlsMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"curl: (22) The requested URL returned error: 404\r\n", "The requested URL returned error: 404"},
        {"curl: (6) Could not resolve host: x\n\n", "Could not resolve host: x"},
        {"(7) no prefix", "no prefix"},
        {"(7)no blank", "(7)no blank"},
        {"curl: plain", "plain"},
        {"", ""},
        {"\r\n", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(tolvek::sdl::tidy_curl_message(in), out) << in;
        kv3test::save_seed("fuzz_download_address", std::string("msg-") + std::to_string(std::hash<std::string>{}(in)),
                           in);
    }
}

TEST(CurlDownload, ArgumentListOfOneTimedAttempt) {
    TempDir dir;
    FakeCurl curl({{0, 5, ""}});
    ScopedEnv root("SystemRoot", curl.root().c_str());
    ScopedEnv args("TOLVEK_CURL_ARGS_TO", curl.arguments_file().c_str());
    ScopedEnv local("TOLVEK_LOCAL_HTTP", "1");
    const Outcome o = fetch("http://127.0.0.1:9/c.json", dir / "c.json", 0, 20, false, {}, true);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(kv3test::read_file(dir / "c.json"), "xxxxx");
    EXPECT_FALSE(fs::exists(dir / "c.json.part"));
    const std::string part = (dir / "c.json.part").string();
    const std::vector<std::vector<std::string>> expected = {{
        kv3test::kit_curl_path(curl.root()), "--silent", "--show-error", "--fail", "--location",
        "--connect-timeout", "20", "--speed-limit", "1024", "--speed-time", "60", "--proto", "=http",
        "--proto-redir", "=https", "--user-agent", "tol-setup-vek", "--output", part, "--max-time", "20",
        "--header", "Cache-Control: no-cache", "--header", "Pragma: no-cache", "http://127.0.0.1:9/c.json",
    }};
    EXPECT_EQ(curl.attempts(), expected);
}

// Each row: the fake's runs, the call's size and time limit, then what comes out.
TEST(CurlDownload, RetriesResumesAndGivesUp) {
    struct Case {
        const char* name;
        std::vector<FakeRun> runs;
        std::uint64_t size;
        int max_seconds;
        bool ok;
        std::string error;
        std::vector<bool> resumes;  // per attempt: "--continue-at -" present
        int pauses;                 // retry pauses of 100 ms taken
        std::size_t final_size;
    };
    const std::string e404 = "curl: (22) The requested URL returned error: 404";
    const Case cases[] = {
        {"404 without a size: one attempt", {{22, -1, e404}}, 0, 0, false,
         "The requested URL returned error: 404", {false}, 0, 0},
        {"404 with a size: twice, the file did not grow", {{22, -1, e404}, {22, -1, e404}}, 10, 0, false,
         "The requested URL returned error: 404", {false, false}, 50, 0},
        {"cut short, resumed", {{18, 4, "curl: (18) partial"}, {0, 6, ""}}, 10, 0, true, "", {false, true}, 50, 10},
        {"416 on the resume restarts at once, once",
         {{18, 4, "curl: (18) partial"}, {22, -1, "curl: (22) error: 416"}, {0, 10, ""}}, 10, 0, true, "",
         {false, true, false}, 50, 10},
        {"33 on the resume restarts too", {{18, 4, "x"}, {33, -1, ""}, {0, 10, ""}}, 10, 0, true, "",
         {false, true, false}, 50, 10},
        {"a time limit: never retried", {{28, 2, "curl: (28) timed out"}}, 10, 20, false, "timed out", {false}, 0, 0},
        {"a code that gives up", {{60, -1, ""}}, 0, 0, false, "curl stopped (60)", {false}, 0, 0},
        {"a passing code without a size: again once, then the file did not grow",
         {{7, -1, "curl: (7) refused"}, {7, -1, "curl: (7) refused"}}, 0, 0, false, "refused", {false, false}, 50, 0},
        {"at most five attempts",
         {{18, 1, ""}, {18, 1, ""}, {18, 1, ""}, {18, 1, ""}, {18, 1, ""}, {0, 5, ""}}, 100, 0, false,
         "curl stopped (18)", {false, true, true, true, true}, 200, 0},
        {"six after a refused range on the fifth",
         {{18, 1, ""}, {18, 1, ""}, {18, 1, ""}, {18, 1, ""}, {33, -1, ""}, {0, 100, ""}}, 100, 0, true, "",
         {false, true, true, true, true, false}, 200, 100},
        {"nothing came", {{0, -1, ""}}, 0, 0, false, "nothing came", {false}, 0, 0},
        {"a short body ending well is tried again", {{0, 3, ""}, {0, 0, ""}}, 10, 0, true, "", {false, true}, 50, 3},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FakeCurl curl(c.runs);
        ScopedEnv root("SystemRoot", curl.root().c_str());
        ScopedEnv args("TOLVEK_CURL_ARGS_TO", curl.arguments_file().c_str());
        kv3test::CountedPauses pauses;
        // A work file of an earlier run is never resumed.
        kv3test::write_file(dir / "f.bin.part", "stale");
        const Outcome o = fetch("https://host.example/f.bin", dir / "f.bin", c.size, c.max_seconds);
        EXPECT_EQ(o.ok, c.ok) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        const auto attempts = curl.attempts();
        ASSERT_EQ(attempts.size(), c.resumes.size()) << c.name;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            const auto& a = attempts[i];
            const bool resumes = a.size() >= 3 && a[a.size() - 3] == "--continue-at" && a[a.size() - 2] == "-";
            EXPECT_EQ(resumes, c.resumes[i]) << c.name << " attempt " << i + 1;
            EXPECT_EQ(a.back(), "https://host.example/f.bin");
        }
        EXPECT_EQ(pauses.count, c.pauses) << c.name;
        EXPECT_FALSE(fs::exists(dir / "f.bin.part")) << c.name;
        if (c.ok) EXPECT_EQ(fs::file_size(dir / "f.bin"), c.final_size) << c.name;
        else EXPECT_FALSE(fs::exists(dir / "f.bin")) << c.name;
    }
}

TEST(CurlDownload, AStopEndsCurlOrTheWaitAndLeavesNoWorkFile) {
    // 0: the first progress call (curl is killed); 1 and 30: inside the retry wait.
    for (int stop_after_pauses : {0, 1, 30}) {
        TempDir dir;
        FakeCurl curl({{18, 4, ""}, {0, 6, ""}});
        ScopedEnv root("SystemRoot", curl.root().c_str());
        kv3test::CountedPauses pauses;
        const Outcome o = fetch("https://host.example/f.bin", dir / "f.bin", 10, 0, false,
                                [&](double) { return pauses.count < stop_after_pauses; });
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.canceled) << stop_after_pauses;
        EXPECT_EQ(o.error, "canceled");
        EXPECT_EQ(pauses.count, stop_after_pauses);
        EXPECT_FALSE(fs::exists(dir / "f.bin.part"));
        EXPECT_FALSE(fs::exists(dir / "f.bin"));
        EXPECT_LE(curl.runs(), 1) << stop_after_pauses;
    }
}

TEST(CurlDownload, AFileAddressWhenAllowedAlsoInATestRun) {
    TempDir dir;
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv run("TOL_VEK_TEST", "1");
    kv3test::write_file(dir / "source.bin", "the source");
    const Outcome o = fetch(kv3test::file_address(dir / "source.bin"), dir / "copy.bin", 0, 0, true);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(kv3test::read_file(dir / "copy.bin"), "the source");
}

// A finished download replaces the file there in one rename: when the rename
// fails the old file is still whole, and the work file is gone.
TEST(CurlDownload, AFinishedDownloadReplacesTheOldFileOnlyByItsRename) {
    TempDir dir;
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    kv3test::write_file(dir / "source.bin", "the new bytes");
    kv3test::write_file(dir / "copy.bin", "the old bytes");
    const fs::path destination = dir / "copy.bin";
    platform::set_file_fault(
        [&](platform::FileOp op, const fs::path& p) { return op == platform::FileOp::rename && p == destination; });
    const Outcome failed = fetch(kv3test::file_address(dir / "source.bin"), destination, 0, 0, true);
    platform::set_file_fault({});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error.rfind("the download could not be kept: ", 0), 0u) << failed.error;
    EXPECT_EQ(kv3test::read_file(destination), "the old bytes");
    EXPECT_FALSE(fs::exists(dir / "copy.bin.part"));

    const Outcome o = fetch(kv3test::file_address(dir / "source.bin"), destination, 0, 0, true);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(kv3test::read_file(destination), "the new bytes");
    EXPECT_FALSE(fs::exists(dir / "copy.bin.part"));
}

// Two downloads into one destination at once, as the start-up update check
// and CHECK NOW both fetch the catalog: the curl here (the fake's halves)
// writes its file in two pieces with a pause between. Sharing the work file,
// the second download's start removed the file the first one's curl was
// writing, and both curls appended to the second's. Now each download ends with the whole file and
// no work file is left; a second download stopped while it waits leaves the
// first one's work file alone.
TEST(CurlDownload, TwoDownloadsIntoOneDestinationAtOnceEachEndWithTheWholeFile) {
    for (const bool stop_the_second : {false, true}) {
        TempDir dir;
        kv3test::put_fake_curl(dir.path());
        kv3test::write_file(dir / "halves.txt", "");
        ScopedEnv root("SystemRoot", dir.path().c_str());
        const fs::path destination = dir / "catalog.json";
        Outcome first, second;
        std::thread other([&] { first = fetch("file:///catalog.json", destination, 0, 0, true); });
        // The second starts while the first one's curl is writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        second =
            fetch("file:///catalog.json", destination, 0, 0, true, [&](double) { return !stop_the_second; });
        other.join();
        EXPECT_TRUE(first.ok) << first.error;
        EXPECT_EQ(second.ok, !stop_the_second) << second.error;
        EXPECT_EQ(second.canceled, stop_the_second);
        EXPECT_EQ(kv3test::read_file(destination), "the first half, the second half") << stop_the_second;
        EXPECT_FALSE(fs::exists(dir / "catalog.json.part"));
    }
}

std::string body_of(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return body;
}

TEST(CurlDownload, RealCurlResumesACutTransferAndRestartsOnceAfter416) {
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv local("TOLVEK_LOCAL_HTTP", "1");
    kv3test::LoopbackHttp server;
    const std::string body = body_of(200000);
    server.serve("/cut.bin", {body, 70000, 1, 0, 0});
    server.serve("/refused.bin", {body, 70000, 1, 1, 0});
    kv3test::CountedPauses pauses;
    TempDir dir;

    Outcome o = fetch(server.url("/cut.bin"), dir / "cut.bin", body.size());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(kv3test::read_file(dir / "cut.bin"), body);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /cut.bin HTTP/1.1",
                                                           "GET /cut.bin HTTP/1.1 range=bytes=70000-"}));
    EXPECT_EQ(pauses.count, 50);

    // Cut, the resume refused with 416, then at once a fresh start from zero.
    o = fetch(server.url("/refused.bin"), dir / "refused.bin", body.size());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(kv3test::read_file(dir / "refused.bin"), body);
    const std::vector<std::string> seen = server.requests();
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 2, seen.end()),
              (std::vector<std::string>{"GET /refused.bin HTTP/1.1", "GET /refused.bin HTTP/1.1 range=bytes=70000-",
                                        "GET /refused.bin HTTP/1.1"}));
    EXPECT_EQ(pauses.count, 100);
    EXPECT_FALSE(fs::exists(dir / "refused.bin.part"));
}

TEST(CurlDownload, RealCurlA404AndAStall) {
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv local("TOLVEK_LOCAL_HTTP", "1");
    kv3test::LoopbackHttp server;
    server.serve("/stall.bin", {body_of(100000), 0, 0, 0, 40000});
    kv3test::CountedPauses pauses;
    TempDir dir;

    Outcome o = fetch(server.url("/missing"), dir / "m.bin");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "The requested URL returned error: 404");

    // The server stops sending; the player stops the download once bytes came.
    o = fetch(server.url("/stall.bin"), dir / "s.bin", 100000, 0, false, [&](double f) { return f == 0; });
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.canceled);
    EXPECT_FALSE(fs::exists(dir / "s.bin.part"));
}

}  // namespace
