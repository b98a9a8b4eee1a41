/*
 * Checks how a game's original files are fetched from a list of sources, from the speed rules up
 * to whole downloads. The first tests call the judge, the text helpers and the rules directly; the
 * later ones go through fetch_original and look at its result, its progress reports and the folder
 * it leaves. A download starts the curl under SystemRoot, so these tests first point that variable
 * at a fake with a plan or at the real curl. Hooks replace the retry pauses and, in the last test,
 * the clock, so long waits pass quickly.
 */
#include "tolvek/download/original_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/loopback_http.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/download/tests/curl_test_support.h"

namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::TempDir;
using tolvek::sdl::judge_download_speed;
using tolvek::sdl::SpeedJudge;
using tolvek::sdl::SwitchRules;

// In order: switch_after_ms, window_ms, min_bytes_per_second and max_total_ms. 262144 is 256 KB/s
// and 1200000 is 20 min; a 0 in either of the last two turns that rule off.
const SwitchRules kDefaults{60000, 30000, 262144, 1200000};

// Each case feeds a new judge a row of samples and compares its answer and the reason text, which
// later reaches the user inside the download's details.
TEST(SpeedJudge, Rules) {
    struct Case {
        const char* name;
        SwitchRules rules;
        std::uint64_t expected;
        bool last;
        // Pairs of milliseconds and total bytes so far; the bytes are a running total, not the
        // amount since the sample before.
        std::vector<std::pair<std::int64_t, std::uint64_t>> samples;  // the judge answers at the last one
        bool switch_now;
        std::string reason;
    };
    // After 30000000 bytes at this speed a file of 100000000 has 70 s to go and stays, while one
    // of 2000000000 has 1970 s to go, about 33 min, and is given up. 1000000 / 1024 gives the 977
    // KB/s in that reason.
    const std::uint64_t fast = 1000000;  // bytes per second
    // The case about the window's start: at 61000 ms the window begins at 31000, where a sample of
    // 31000000 bytes stands, so the growth is 0. Measured from the sample at 29000 instead,
    // 2000000 bytes would have come and the reason would be another one. The pair 59999 and 60000
    // fixes the first moment at which a switch is possible.
    const Case cases[] = {
        {"nothing over a whole window after the first minute", kDefaults, 100000000, false,
         {{0, 0}, {30000, 0}, {60000, 0}}, true, "nothing came over the last 30 s"},
        {"no decision before switch-after", kDefaults, 100000000, false, {{0, 0}, {30000, 0}, {59999, 0}}, false,
         ""},
        {"less than a whole window of history", kDefaults, 100000000, false, {{40000, 0}, {60000, 0}}, false, ""},
        {"too slow", kDefaults, 100000000, false, {{0, 0}, {30000, 0}, {60000, 30 * 102400}}, true,
         "too slow (100 KB/s over the last 30 s, under 256 KB/s after 60 s)"},
        {"would take too long", kDefaults, 2000000000, false, {{0, 0}, {30000, 0}, {60000, 30 * fast}}, true,
         "would take about 33 min more (977 KB/s over the last 30 s; more than 20 min in all)"},
        {"fast enough", kDefaults, 100000000, false, {{0, 0}, {30000, 0}, {60000, 30 * fast}}, false, ""},
        {"the last source is never switched", kDefaults, 100000000, true, {{0, 0}, {30000, 0}, {60000, 0}}, false,
         ""},
        {"both rules off", {60000, 30000, 0, 0}, 100000000, false, {{0, 0}, {30000, 0}, {60000, 0}}, false, ""},
        {"nothing came holds with the speed rule off", {60000, 30000, 0, 1200000}, 100000000, false,
         {{0, 0}, {30000, 0}, {60000, 0}}, true, "nothing came over the last 30 s"},
        {"a window longer than switch-after is cut to it", {6000, 90000, 262144, 0}, 100000000, false,
         {{0, 0}, {6000, 0}}, true, "nothing came over the last 6 s"},
        {"a sample under 100 ms after the last is not kept", {1000, 1000, 262144, 0}, 100000000, false,
         {{0, 0}, {950, 900000}, {1000, 1000000}}, false, ""},
        {"speeds measured from the newest sample at the window's start", kDefaults, 100000000, false,
         {{0, 0}, {10000, 0}, {29000, 29 * fast}, {31000, 31 * fast}, {61000, 31 * fast}}, true,
         "nothing came over the last 30 s"},
        {"odd windows in ms", {1500, 1500, 262144, 90500}, 100000000, false, {{0, 0}, {1500, 0}}, true,
         "nothing came over the last 1500 ms"},
    };
    for (const Case& c : cases) {
        SpeedJudge judge(c.rules, c.expected, c.last);
        bool answer = false;
        // Keeping just the last answer is enough: a judge that has decided stays decided, so a
        // switch made too early would still show here.
        for (const auto& [ms, bytes] : c.samples) answer = judge_download_speed(judge, ms, bytes);
        EXPECT_EQ(answer, c.switch_now) << c.name;
        EXPECT_EQ(judge.reason, c.reason) << c.name;
        if (c.switch_now) {
            // Time and bytes jump back to 1, a sample far too early to cause a switch by itself,
            // so true can only come from the decision already made.
            EXPECT_TRUE(judge_download_speed(judge, 1, 1)) << c.name << ": stays decided";
        }
    }
}

// Units are used when they suit the value: 1500 ms is no whole second and 90000 ms no whole
// minute, so each falls back to the smaller unit. Speeds round to the nearest 1024 bytes: 1535 is
// 1.499 and gives 1, 1536 is 1.5 and gives 2.
TEST(SpeedJudge, Texts) {
    EXPECT_EQ(tolvek::sdl::duration_text(30000), "30 s");
    EXPECT_EQ(tolvek::sdl::duration_text(1500), "1500 ms");
    EXPECT_EQ(tolvek::sdl::speed_text(1535), "1 KB/s");
    EXPECT_EQ(tolvek::sdl::speed_text(1536), "2 KB/s");
    EXPECT_EQ(tolvek::sdl::minutes_text(1200000), "20 min");
    EXPECT_EQ(tolvek::sdl::minutes_text(90000), "90 s");
    // The host runs from "://" to the first ":", "/", "?" or "#"; a text without "://" comes back
    // whole.
    const std::pair<const char*, const char*> hosts[] = {
        {"https://files.example:8443/a/b?c=d#e", "files.example"}, {"https://files.example", "files.example"},
        {"https://", ""}, {"files.example/x", "files.example/x"}, {"http://h?x", "h"}, {"a://b#c", "b"},
    };
    for (const auto& [url, host] : hosts) {
        EXPECT_EQ(tolvek::sdl::url_host(url), host) << url;
        kv3test::save_seed("fuzz_download_address", std::string("host-") + host, url);
    }
}

TEST(SwitchRules, TheTestDivisor) {
    struct Case {
        const char* divide;
        const char* local;
        std::int64_t after, window, max;
    };
    // The divisor works only together with TOLVEK_LOCAL_HTTP: 60000, 30000 and 1200000 become
    // 6000, 3000 and 120000. The speed limit is a rate, not a time, and is not divided. A divisor
    // of 1, a word, an empty text or none leaves the defaults.
    const Case cases[] = {
        {"10", "1", 6000, 3000, 120000}, {"10", nullptr, 60000, 30000, 1200000}, {"1", "1", 60000, 30000, 1200000},
        {"x", "1", 60000, 30000, 1200000}, {"", "1", 60000, 30000, 1200000},   {nullptr, "1", 60000, 30000, 1200000},
    };
    for (const Case& c : cases) {
        ScopedEnv divide("TOLVEK_SWITCH_DIVIDE", c.divide);
        ScopedEnv local("TOLVEK_LOCAL_HTTP", c.local);
        const SwitchRules r = tolvek::sdl::switch_rules();
        EXPECT_EQ(r.switch_after_ms, c.after) << (c.divide ? c.divide : "unset");
        EXPECT_EQ(r.window_ms, c.window);
        EXPECT_EQ(r.min_bytes_per_second, 262144);
        EXPECT_EQ(r.max_total_ms, c.max);
    }
}

// Goes through a file because sha256_file takes a path; the folder is needed only until the digest
// is returned as text.
std::string sha_of(const std::string& bytes) {
    TempDir dir;
    kv3test::write_file(dir / "f", bytes);
    return tolvek::sha256_file(dir / "f");
}

struct Fetched {
    tolvek::sdl::InstallResult result;
    std::vector<tolvek::sdl::Progress> seen;
};

// Runs fetch_original and keeps a copy of every progress report. The callback answers false, which
// means stop, at report number stop_at, counted from 1; the default -1 never equals a count, so
// such a fetch runs to its end.
Fetched fetch(const std::vector<tolvek::OriginalSource>& sources, const fs::path& dir, int stop_at = -1) {
    Fetched f;
    f.result = tolvek::sdl::fetch_original(sources, dir.string(), false, [&](const tolvek::sdl::Progress& p) {
        f.seen.push_back(p);
        return static_cast<int>(f.seen.size()) != stop_at;
    });
    return f;
}

TEST(FetchOriginal, SourcesInOrderWithTheirChecks) {
    const std::string five = "xxxxx";
    const tolvek::OriginalSource a{"https://one.example/a.zip", sha_of(five), "a.zip", "", 5};
    const tolvek::OriginalSource b{"https://two.example:8443/b.zip?x", sha_of(five), "b.zip", "the second mirror", 5};
    // Has the right size but a digest that five "x" cannot have, so the download itself ends well
    // and only the check of the digest can fail.
    const tolvek::OriginalSource bad_sum{"https://one.example/a.zip", std::string(64, '0'), "a.zip", "", 5};
    const std::string e404 = "curl: (22) The requested URL returned error: 404";
    struct Case {
        const char* name;
        std::vector<tolvek::OriginalSource> sources;
        std::vector<kv3test::FakeRun> runs;
        bool ok;
        std::string message, details, file;
    };
    // The runs are what the fake does in turn, over all sources: with a size given, a failing
    // source uses two of them, so the 404 case spends two on a and the third delivers b. The short
    // file gets 3 bytes, then 0 more on the second try, and stays at 3 of 5. The bad name has no
    // runs planned because it is turned down by its name.
    const Case cases[] = {
        {"an empty list", {}, {}, false, "there is nothing to download", "", ""},
        {"the first answers 404, the second arrives", {a, b}, {{22, -1, e404}, {22, -1, e404}, {0, 5, ""}}, true,
         "b.zip", "The requested URL returned error: 404", "b.zip"},
        {"a wrong digest on the only source", {bad_sum}, {{0, 5, ""}}, false, "the file arrived damaged",
         "it does not match its SHA-256", ""},
        {"a short file", {a}, {{0, 3, ""}, {0, 0, ""}}, false, "the file arrived damaged", "it is 3 bytes, not 5",
         ""},
        {"nothing arrives anywhere (with a size, every failure is tried twice)", {a, b},
         {{60, -1, "curl: (60) bad certificate"}, {60, -1, "curl: (60) bad certificate"},
          {6, -1, "curl: (6) no host"}, {6, -1, "curl: (6) no host"}},
         false, "it could not be fetched (check the internet connection)", "bad certificate; no host", ""},
        {"a name that is no plain name", {{"https://one.example/a", sha_of(five), "../a.zip", "", 5}}, {}, false,
         "it could not be fetched (check the internet connection)", "../a.zip is not a plain file name", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A new fake for each case starts its count at zero, so the plan is followed from its
        // first line.
        kv3test::FakeCurl curl(c.runs);
        ScopedEnv root("SystemRoot", curl.root().c_str());
        kv3test::CountedPauses pauses;
        const Fetched f = fetch(c.sources, dir.path());
        EXPECT_EQ(f.result.ok, c.ok) << c.name;
        EXPECT_FALSE(f.result.stopped) << c.name;
        EXPECT_EQ(f.result.message, c.message) << c.name;
        EXPECT_EQ(f.result.detail, c.details) << c.name;
        EXPECT_EQ(f.result.path, c.file.empty() ? "" : (dir / c.file).string()) << c.name;
        // The folder must hold the finished file alone, or nothing after a failure: a leftover
        // part file would raise the count or differ in name.
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            ++files;
            EXPECT_EQ(entry.path().filename().string(), c.file) << c.name;
        }
        EXPECT_EQ(files, c.file.empty() ? 0u : 1u) << c.name;
    }
}

TEST(FetchOriginal, ProgressLabelsBandsAndAStopWhileChecking) {
    const std::string five = "xxxxx";
    // The size is only for the label here, 5000000 giving "5.0 MB"; both runs planned for this
    // source fail, so it is never compared with a file.
    const tolvek::OriginalSource a{"https://one.example/a.zip", sha_of(five), "a.zip", "", 5000000};
    const tolvek::OriginalSource b{"https://two.example/b.zip", sha_of(five), "b.zip", "the mirror", 5};
    TempDir dir;
    kv3test::FakeCurl curl({{22, -1, "x"}, {22, -1, "x"}, {0, 5, ""}});
    ScopedEnv root("SystemRoot", curl.root().c_str());
    kv3test::CountedPauses pauses;
    Fetched f = fetch({a, b}, dir.path());
    ASSERT_TRUE(f.result.ok) << f.result.detail;
    ASSERT_GE(f.seen.size(), 2u);
    EXPECT_EQ(f.seen.front().stage, "Getting the original game files");
    EXPECT_EQ(f.seen.front().detail, "a.zip");
    EXPECT_EQ(f.seen.front().note, "From the game's catalog  \u00b7  5.0 MB");
    EXPECT_EQ(f.seen.back().stage, "Checking the original game files");
    // Two sources split the bar in halves. The second begins at 0.5, and its check reports 0.95 of
    // its own half, so 0.5 + 0.475 = 0.975.
    EXPECT_DOUBLE_EQ(f.seen.back().fraction, 0.5 + 0.5 * 0.95);
    EXPECT_EQ(f.seen.back().note, "From the mirror  \u00b7  0 KB");
    for (const auto& p : f.seen) {
        // "G" picks the "Getting" stage, so this looks at the second source's download reports,
        // which must not fall back into the first half.
        if (p.detail == "b.zip" && p.stage[0] == 'G') {
            EXPECT_GE(p.fraction, 0.5);
        }
    }

    // Stopping at the check: the file goes, canceled, no details.
    TempDir dir2;
    kv3test::FakeCurl curl2({{0, 5, ""}});
    ScopedEnv root2("SystemRoot", curl2.root().c_str());
    Fetched g;
    // Answers true through the whole download and false once the stage changes to the check, so a
    // complete file is already there and has to be removed.
    g.result = tolvek::sdl::fetch_original({b}, dir2.path().string(), false, [&](const tolvek::sdl::Progress& p) {
        return p.stage != "Checking the original game files";
    });
    EXPECT_TRUE(g.result.stopped);
    EXPECT_EQ(g.result.message, "The download was canceled.");
    EXPECT_EQ(g.result.detail, "");
    EXPECT_TRUE(fs::is_empty(dir2.path()));

    // Stopping while it downloads: canceled, nothing left, the next source not tried.
    TempDir dir3;
    kv3test::FakeCurl curl3({{0, 5, ""}, {0, 5, ""}});
    ScopedEnv root3("SystemRoot", curl3.root().c_str());
    // The same good source twice, stopped at the first report: if the stop did not end the whole
    // list, the second entry would succeed and ok would be true.
    g = fetch({b, b}, dir3.path(), 1);
    EXPECT_TRUE(g.result.stopped);
    EXPECT_FALSE(g.result.ok);
    EXPECT_EQ(g.result.message, "The download was canceled.");
    EXPECT_TRUE(fs::is_empty(dir3.path()));
    // At most one, since the first report may stop the fetch before curl has started at all.
    EXPECT_LE(curl3.runs(), 1);
}

TEST(FetchOriginal, ASourceThatDeliversNothingIsLeftForTheNext) {
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv local("TOLVEK_LOCAL_HTTP", "1");
    // Two mirrors, as the catalog's sources are: a stalled connection that
    // outlives its ended curl (Wine was seen to keep one open for a minute)
    // holds up its own server only.
    kv3test::LoopbackHttp stalled, server;
    const std::string body(200000, 'k');
    stalled.serve("/stall.zip", {body, 0, 0, 0, 1});
    server.serve("/good.zip", {body, 0, 0, 0, 0});
    // Every look at the clock is five seconds later.
    std::int64_t now = 0;
    // With 5 s added at each look, the 60 s before a switch and the 30 s window are over after a
    // dozen looks or so, instead of a real minute.
    tolvek::sdl::set_download_clock([&] { return now += 5000; });
    TempDir dir;
    const std::string sum = sha_of(body);
    // The good server stands last on purpose: the last source is never switched away from, so the
    // racing clock cannot end its download too.
    const Fetched f = fetch({{stalled.url("/stall.zip"), sum, "one.zip", "", body.size()},
                             {server.url("/good.zip"), sum, "two.zip", "", body.size()}},
                            dir.path());
    // The clock holds a reference to now, so it is taken out before the test ends, and before the
    // first ASSERT, which would leave the function early on a failure.
    tolvek::sdl::set_download_clock({});
    ASSERT_TRUE(f.result.ok) << f.result.detail << "; the server saw "
                             << testing::PrintToString(server.requests());
    EXPECT_EQ(f.result.message, "two.zip");
    // The reason is the judge's own text, put between the source given up and the one tried next.
    EXPECT_EQ(f.result.detail,
              "one.zip from 127.0.0.1: nothing came over the last 30 s: trying two.zip from 127.0.0.1");
    EXPECT_EQ(kv3test::read_file(dir / "two.zip"), body);
    EXPECT_FALSE(fs::exists(dir / "one.zip.part"));
}

}  // namespace
