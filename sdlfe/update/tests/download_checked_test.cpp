#include "sdlfe/update/download_checked.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdlfe/update/closing.h"
#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "sdlfe/update/update_download.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace fs = std::filesystem;
using updatetest::file_url;
using updatetest::put_asset;
using updatetest::sums_text;
using upgrades::update::Asset;
using upgrades::update::Release;

namespace {

// The version in the name goes with the tag v1.12.0 used for the releases below, which the update
// check has to find newer than v1.11.0.
const std::string kSetup = "KV3-Vevazur-Setup-v1.12.0.exe";
const std::string kBytes = "the new Setup's bytes";

// Digest of a text in the form the results and log lines use, so expected values are computed from
// the bytes and need not be written out.
std::string sha(const std::string& bytes) {
    return tolvek::sha256_text(bytes.data(), bytes.size());
}

// What one home publishes.
struct HomePlan {
    std::string file = kBytes;  // the Setup's bytes ("" : not listed)
    std::string sums;           // SHA256SUMS ("" : not listed)
    enum Sig { good, none, other_key, other_text } sig = good;
};

class Downloads : public ::testing::Test {
protected:
    Downloads() {
        sdlfe::launcher_closing = false;
        // Accepts key_ alone, so whatever other_ signs has a well-formed signature that must still
        // be refused.
        sdlfe::set_release_keys({key_.public_hex()});
        fs::create_directories(dir_ / "out");
    }
    // The accepted keys are process-wide; left in place, they would reach tests that expect the
    // built-in ones.
    ~Downloads() override { sdlfe::reset_release_keys(); }

    // The home's assets, its files laid out in the folder "home<n>".
    std::vector<Asset> home(int n, const HomePlan& plan) {
        const fs::path folder = dir_ / ("home" + std::to_string(n));
        fs::create_directories(folder);
        std::vector<Asset> assets;
        if (!plan.file.empty()) assets.push_back(put_asset(folder, kSetup, plan.file));
        // A home without sums gets no signature either, whatever its plan says, because there
        // would be no text to sign.
        if (!plan.sums.empty()) {
            assets.push_back(put_asset(folder, "SHA256SUMS", plan.sums));
            std::string sig;
            if (plan.sig == HomePlan::good) sig = key_.sign(plan.sums);
            if (plan.sig == HomePlan::other_key) sig = other_.sign(plan.sums);
            if (plan.sig == HomePlan::other_text) sig = key_.sign(plan.sums + "\n");
            // With the plan "none" the signature stays empty and the asset is not listed, so the
            // sums are published but unsigned.
            if (!sig.empty()) assets.push_back(put_asset(folder, "SHA256SUMS.sig", sig));
        }
        return assets;
    }
    // The first plan becomes the release's own assets and the others its mirrors, in the same
    // order. The position in the list is thus both the folder number and the order in which the
    // homes are tried.
    Release release(const std::vector<HomePlan>& plans) {
        Release r;
        r.tag = "v1.12.0";
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (i == 0)
                r.assets = home(0, plans[0]);
            else
                r.mirrors.push_back(home(static_cast<int>(i), plans[i]));
        }
        return r;
    }
    std::string target() const { return (dir_ / "out" / kSetup).string(); }

    updatetest::SigningKey key_, other_;
    updatetest::RealCurl curl_;
    kv3test::TempDir dir_;
};

// The Setup's line comes second, so the right digest is found by file name and not by taking the
// first line. This has to stay below kSetup and kBytes, since constants in one file are
// initialized from top to bottom.
const std::string kGoodSums =
    "0000000000000000000000000000000000000000000000000000000000000000  other.zip\n" +
    sums_text({{kSetup, kBytes}});

TEST_F(Downloads, OneHomeOutcomes) {
    // With a single home no mirror can help out, so each case gives the bare outcome of one fault.
    // The three bad signatures share one result, while sums that are missing and sums without a
    // line for the file are told apart.
    const struct {
        HomePlan plan;
        sdlfe::FetchResult::Kind kind;
    } cases[] = {
        {{kBytes, kGoodSums, HomePlan::good}, sdlfe::FetchResult::downloaded},
        {{kBytes, kGoodSums, HomePlan::none}, sdlfe::FetchResult::sums_unsigned},
        {{kBytes, kGoodSums, HomePlan::other_key}, sdlfe::FetchResult::sums_unsigned},
        {{kBytes, kGoodSums, HomePlan::other_text}, sdlfe::FetchResult::sums_unsigned},
        {{kBytes, "", HomePlan::good}, sdlfe::FetchResult::no_sums},
        {{kBytes, sums_text({{"else.exe", kBytes}}), HomePlan::good}, sdlfe::FetchResult::no_sums_line},
        {{"changed bytes", kGoodSums, HomePlan::good}, sdlfe::FetchResult::mismatch},
    };
    for (const auto& c : cases) {
        // Clears what the case before published, so that a SHA256SUMS.sig from a signed case does
        // not lie beside the sums of an unsigned one.
        fs::remove_all(dir_ / "home0");
        fs::create_directories(dir_ / "out");
        // An older file waits at the target. Unless the download succeeds it must be gone
        // afterwards, so a caller cannot mistake it for the file that was just checked.
        kv3test::write_file(target(), "older file");
        updatetest::Stdout out;
        const sdlfe::FetchResult r =
            sdlfe::download_checked(release({c.plan}), kSetup, target(), {}, true, "update download");
        const std::string log = out.take();
        EXPECT_EQ(r.kind, c.kind) << &c - cases;
        EXPECT_EQ(fs::exists(target()), c.kind == sdlfe::FetchResult::downloaded) << &c - cases;
        EXPECT_FALSE(fs::exists(target() + ".part"));
        if (c.kind == sdlfe::FetchResult::downloaded) {
            EXPECT_EQ(r.digest, sha(kBytes));
            EXPECT_EQ(kv3test::read_file(target()), kBytes);
            EXPECT_EQ(log, "");  // the own home: no line
        } else if (c.kind == sdlfe::FetchResult::mismatch) {
            // A mismatch reports both digests: expected comes from the signed sums, actual from
            // the bytes that arrived.
            EXPECT_EQ(r.expected, sha(kBytes));
            EXPECT_EQ(r.actual, sha("changed bytes"));
            EXPECT_EQ(log, "kv3: launcher: update download: " + kSetup + " from file: it is " +
                               sha("changed bytes") + ", SHA256SUMS says " + sha(kBytes) + "\n");
        } else {
            // The last home: no "; trying the next home".
            EXPECT_EQ(
                log, "kv3: launcher: update download: " + kSetup + " from file: no SHA256SUMS line for it\n");
        }
    }
}

// A home whose signed sums lack a line for the file can still be used if the signed sums of other
// homes name a digest for it and do not contradict each other.
TEST_F(Downloads, MirrorsVouchOnlyWhenTheyAgree) {
    const std::string no_line = sums_text({{"else.exe", "x"}});
    {
        // The own home has no line; the mirrors that have one agree (one without a line is no disagreement).
        const sdlfe::FetchResult r = sdlfe::download_checked(
            release({{kBytes, no_line}, {"", no_line}, {"", kGoodSums}, {"", kGoodSums}}), kSetup, target(),
            {}, true, "games download");
        // Only home 0 has the Setup; the mirrors list sums and nothing else. The success therefore
        // proves that home 0's file was taken on the word of homes 2 and 3.
        EXPECT_EQ(r.kind, sdlfe::FetchResult::downloaded);
    }
    {
        // They disagree: home 0 is skipped, the next home listing the file is tried with its own line.
        updatetest::Stdout out;
        // Home 1 gives the digest of kBytes and home 2 that of "other", so nobody can vouch for
        // home 0. Home 1 then needs no voucher, because its own signed sums have the line.
        const sdlfe::FetchResult r = sdlfe::download_checked(
            release({{kBytes, no_line}, {kBytes, kGoodSums}, {"", sums_text({{kSetup, "other"}})}}), kSetup,
            target(), {}, true, "games download");
        EXPECT_EQ(r.kind, sdlfe::FetchResult::downloaded);
        EXPECT_EQ(out.take(), "kv3: launcher: games download: " + kSetup +
                                  " from file: the other homes' SHA256SUMS disagree; trying the next home\n"
                                  "kv3: launcher: games download: " +
                                  kSetup + " downloaded from file\n");
    }
    {
        // An unsigned mirror never vouches.
        const sdlfe::FetchResult r = sdlfe::download_checked(
            release({{kBytes, no_line}, {"", kGoodSums, HomePlan::none}}), kSetup, target(), {}, true, "x");
        // The mirror's line is the right one, but without a signature it does not count. Home 0 is
        // left as if no other home had spoken.
        EXPECT_EQ(r.kind, sdlfe::FetchResult::no_sums_line);
        EXPECT_FALSE(fs::exists(target()));
    }
}

TEST_F(Downloads, TheFirstFailureIsKept) {
    // Home 0 mismatches, home 1 (vouched for by home 0) mismatches too, home 2 lists nothing.
    const sdlfe::FetchResult r = sdlfe::download_checked(
        release({{"bad", kGoodSums}, {"bad too", ""}, {"", ""}}), kSetup, target(), {}, true, "x");
    // Home 1 fails later with different bytes, yet the result still carries the digest of "bad".
    // The first failure is reported, not the last one.
    EXPECT_EQ(r.kind, sdlfe::FetchResult::mismatch);
    EXPECT_EQ(r.actual, sha("bad"));
    EXPECT_FALSE(fs::exists(target()));

    // No home lists the asset: download_failed with empty texts, an old file removed.
    fs::create_directories(dir_ / "out");
    kv3test::write_file(target(), "old");
    updatetest::Stdout out;
    // The home has good sums but does not list the Setup, so there is nothing to try. This gives
    // the same kind as a broken download; the empty error text tells them apart.
    const sdlfe::FetchResult none =
        sdlfe::download_checked(release({{"", kGoodSums}}), kSetup, target(), {}, true, "x");
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(none.kind, sdlfe::FetchResult::download_failed);
    EXPECT_EQ(none.error + none.expected + none.actual + none.digest, "");
    EXPECT_FALSE(fs::exists(target()));

    // A SHA256SUMS that cannot be fetched.
    Release gone = release({{kBytes, kGoodSums}});
    // Deleted after the release was built, so the asset is still listed but its address leads
    // nowhere. That makes the sums unreadable, which differs from a home that lists none.
    fs::remove(dir_ / "home0/SHA256SUMS");
    const sdlfe::FetchResult unreadable = sdlfe::download_checked(gone, kSetup, target(), {}, true, "x");
    EXPECT_EQ(unreadable.kind, sdlfe::FetchResult::sums_unreadable);
    EXPECT_FALSE(unreadable.error.empty());

    // A download that stops.
    Release stops = release({{kBytes, kGoodSums}});
    // The sums can be fetched and are signed, but the Setup itself is gone. Here download_failed
    // comes with an error text.
    fs::remove(dir_ / "home0" / kSetup);
    const sdlfe::FetchResult stopped = sdlfe::download_checked(stops, kSetup, target(), {}, true, "x");
    EXPECT_EQ(stopped.kind, sdlfe::FetchResult::download_failed);
    EXPECT_FALSE(stopped.error.empty());
}

TEST_F(Downloads, CancelEndsAtOnce) {
    fs::create_directories(dir_ / "out");
    kv3test::write_file(target(), "kept");
    updatetest::Stdout out;
    // The callback refuses at its first call. The second home is just as good and must still not
    // be tried, since cancelling is the user's decision and not a fault of the home.
    const sdlfe::FetchResult r = sdlfe::download_checked(
        release({{kBytes, kGoodSums}, {kBytes, kGoodSums}}), kSetup, target(), [](double) { return false; },
        true, "x");
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(r.kind, sdlfe::FetchResult::cancelled);
    // Cancelling keeps the older file, unlike the failures above, which remove it.
    EXPECT_EQ(kv3test::read_file(target()), "kept");
}

TEST_F(Downloads, WithoutReleaseKeysNothingIsBelieved) {
    // With no accepted key even a correct signature proves nothing, so both homes end as unsigned
    // and the file is not downloaded.
    sdlfe::set_release_keys({});
    updatetest::Stdout out;
    const sdlfe::FetchResult r = sdlfe::download_checked(release({{kBytes, kGoodSums}, {kBytes, kGoodSums}}),
                                                         kSetup, target(), {}, true, "x");
    const std::string log = out.take();
    EXPECT_EQ(r.kind, sdlfe::FetchResult::sums_unsigned);
    EXPECT_TRUE(
        log.starts_with("kv3: launcher: x: no release key is built into this program, so no SHA256SUMS is "
                        "believed\n"))
        << log;
    // The text "kv3: launcher: x: " is 18 characters long, so the first mention begins at 18.
    // Searching from 20 skips it, and a second mention, one for each home, would be found.
    EXPECT_EQ(log.find("no release key", 20), std::string::npos);  // said once
}

TEST(UrlHome, Table) {
    // The home is the part between "://" and the next "/", except that file addresses give "file".
    // Without "://" the whole text comes back, which is why "file:/" is unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///a/b", "file"},
        {"file://", "file"},
        {"file:/", "file:/"},
        {"https://h.example/x/y", "h.example"},
        {"https://h", "h"},
        {"no scheme", "no scheme"},
        {"a://", ""},
    };
    for (const auto& [address, home] : cases) EXPECT_EQ(sdlfe::url_home(address), home) << address;
}

// The update download over two file:// homes named by KV3_UPDATE_API.
class UpdateDownload : public Downloads {
protected:
    // Writes both homes' releases lists and gives the release the update check picks.
    Release checked_release(const HomePlan& a, const HomePlan& b) {
        // Numbered 1 and 2 to match the first and second address in KV3_UPDATE_API. Their place in
        // the release that comes back can differ, as the update check puts its preferred home
        // first.
        const std::vector<Asset> homes[2] = {home(1, a), home(2, b)};
        for (int i = 0; i < 2; ++i) {
            std::string list = R"([{"tag_name":"v1.12.0","assets":[)";
            for (const Asset& asset : homes[i]) {
                // Comparing addresses finds the first asset, the one that takes no comma before
                // it. This needs the loop to run over references; copies would have other
                // addresses.
                if (&asset != &homes[i][0]) list += ",";
                list += R"({"name":")" + asset.name + R"(","browser_download_url":")" + asset.url +
                        R"(","size":)" + std::to_string(asset.size) + "}";
            }
            // The closing brackets are added here, so a home with no assets still gives a valid
            // list.
            kv3test::write_file(dir_ / ("home" + std::to_string(i + 1)) / "releases.json", list + "]}]");
        }
        env_.reset();  // the old value is put back before the new one is set
        env_ = std::make_unique<kv3test::ScopedEnv>(
            "KV3_UPDATE_API",
            (file_url(dir_ / "home1/releases.json") + "|" + file_url(dir_ / "home2/releases.json")).c_str());
        // Catches what the update check prints, so that it does not mix with the log a test
        // captures later.
        updatetest::Stdout quiet;
        const upgrades::update::Verdict v = sdlfe::check_own_update("v1.11.0");
        EXPECT_EQ(v.kind, upgrades::update::Verdict::Kind::newer) << v.text;
        return v.release;
    }
    // Held by pointer because a test may call checked_release several times, and each call needs a
    // new setting in place of the old one. It lasts until the test ends, so the download still
    // sees the variable.
    std::unique_ptr<kv3test::ScopedEnv> env_;
};

TEST_F(UpdateDownload, OnlyASignedMatchingSetupIsKept) {
    // Pairs each fault with the full sentence the user reads. Both homes get the same plan, so the
    // second cannot make up for the first and the fault reaches the message.
    const struct {
        HomePlan plan;
        std::string message;
    } cases[] = {
        {{kBytes, kGoodSums, HomePlan::good}, "Downloaded and checked: " + kSetup + "."},
        {{kBytes, kGoodSums, HomePlan::none},
         "SHA256SUMS not signed by the game: nothing downloaded."},
        {{kBytes, kGoodSums, HomePlan::other_key},
         "SHA256SUMS not signed by the game: nothing downloaded."},
        {{kBytes, "", HomePlan::good},
         "This release has no SHA256SUMS to check the download against, so nothing was downloaded."},
        {{kBytes, sums_text({{"x", "y"}}), HomePlan::good},
         "The release's SHA256SUMS has no line for " + kSetup + ", so nothing was downloaded."},
        {{"wrong", kGoodSums, HomePlan::good},
         "The download did not match its checksum, so nothing was installed. Try again; if it happens again, "
         "download it from the release's page."},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "home1");
        fs::remove_all(dir_ / "home2");
        const Release r = checked_release(c.plan, c.plan);
        // Two levels deep and removed before each case, so a successful download shows that the
        // folder is created on the way.
        const std::string folder = (dir_ / "new/setup").string();
        fs::remove_all(folder);
        updatetest::Stdout quiet;
        const sdlfe::UpdateDownload d = sdlfe::download_launcher_update(r, folder, {});
        quiet.take();
        EXPECT_EQ(d.message, c.message);
        // The table has no column for success; it follows from how the message begins. Rewording
        // the success message means changing this test as well.
        const bool ok = c.message.starts_with("Downloaded");
        EXPECT_EQ(d.ok, ok);
        EXPECT_FALSE(d.cancelled);
        // The path is filled in only on success, so a caller cannot start a Setup that was
        // refused.
        EXPECT_EQ(d.file, ok ? folder + "/" + kSetup : "");
        EXPECT_EQ(fs::exists(fs::path(folder) / kSetup), ok) << c.message;
        if (ok) {
            EXPECT_EQ(kv3test::read_file(d.file), kBytes);
        }
    }
}

TEST_F(UpdateDownload, AMismatchedHomeIsLoggedAndTheOtherHomesFileKept) {
    // The preferred home (the second address) is home 0 of the release.
    const Release r = checked_release({kBytes, kGoodSums}, {"tampered", kGoodSums});
    // The log expected below depends on this order. If the first home were preferred instead, its
    // good file would be taken at once and the mismatch would never come up, so the test stops
    // here in that case.
    ASSERT_EQ(r.assets[0].url, file_url(dir_ / "home2" / kSetup));
    const std::string folder = (dir_ / "new").string();
    updatetest::Stdout out;
    const sdlfe::UpdateDownload d = sdlfe::download_launcher_update(r, folder, {});
    EXPECT_EQ(out.take(), "kv3: launcher: update download: " + kSetup + " from file: it is " +
                              sha("tampered") + ", SHA256SUMS says " + sha(kBytes) +
                              "; trying the next home\n" + "kv3: launcher: update download: " + kSetup +
                              " downloaded from file\n");
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.message, "Downloaded and checked: " + kSetup + ".");
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / kSetup), kBytes);
}

TEST_F(UpdateDownload, SentencesWithoutAUsableAsset) {
    Release r;
    r.tag = "v1.12.0";
    // Three assets that cannot serve: the right name without an address, a name with path parts
    // that would lead out of the folder, and a file that is no Setup. The refusal comes before the
    // target folder is created.
    r.assets = {{kSetup, "", 3},
                {"KV3-Vevazur-Setup-/../../x.exe", "https://h/x", 3},
                {"other.zip", "https://h/o", 3}};
    const sdlfe::UpdateDownload d = sdlfe::download_launcher_update(r, (dir_ / "new").string(), {});
    EXPECT_EQ(d.message, "This release has no the Windows Setup to download.");
    EXPECT_FALSE(fs::exists(dir_ / "new"));

    // Errors of curl come through unchanged.
    r = release({{kBytes, kGoodSums}});
    fs::remove(dir_ / "home0/SHA256SUMS");
    kv3test::ScopedEnv env("KV3_UPDATE_API", "file:///unused");
    updatetest::Stdout quiet;
    const sdlfe::UpdateDownload unreadable = sdlfe::download_launcher_update(r, (dir_ / "new").string(), {});
    // curl's own words vary, so only the fixed start and the closing full stop of the sentence are
    // checked.
    EXPECT_TRUE(unreadable.message.starts_with("Could not download the release's SHA256SUMS: "))
        << unreadable.message;
    EXPECT_TRUE(unreadable.message.ends_with(".")) << unreadable.message;
    // Building the release again writes back the SHA256SUMS deleted above; otherwise this call
    // would fail on the sums before it could be cancelled.
    r = release({{kBytes, kGoodSums}});
    const sdlfe::UpdateDownload cancelled =
        sdlfe::download_launcher_update(r, (dir_ / "new").string(), [](double) { return false; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.message, "The download was cancelled. Nothing was installed.");
    r = release({{kBytes, kGoodSums}});
    // Now the sums are in place and the Setup is missing, so the failure falls in the download
    // itself and gets another sentence than unreadable sums.
    fs::remove(dir_ / "home0" / kSetup);
    const sdlfe::UpdateDownload stopped = sdlfe::download_launcher_update(r, (dir_ / "new").string(), {});
    EXPECT_TRUE(stopped.message.starts_with("The download stopped: ")) << stopped.message;
    EXPECT_TRUE(stopped.message.ends_with(". Nothing was installed.")) << stopped.message;
}

}  // namespace

namespace {

// A test build's release-key door names the one key, until a test sets its own.
TEST(ReleaseKeyDoor, TheDoorNamesTheOneKey) {
    // Keys set by an earlier test would hide both the variable and the built-in keys, so they are
    // dropped first.
    sdlfe::reset_release_keys();
    // Reads the built-in keys with the variable unset. The lambda keeps that change to this one
    // call, so a value from the environment is back in force afterwards.
    const std::vector<std::string> built_in = [] {
        kv3test::ScopedEnv none("KV3_RELEASE_KEY", nullptr);
        return sdlfe::release_keys();
    }();
    {
        kv3test::ScopedEnv key("KV3_RELEASE_KEY", std::string(64, 'a').c_str());
        // The variable's key replaces the built-in list instead of being added to it, so the
        // result has exactly one entry.
        EXPECT_EQ(sdlfe::release_keys(), std::vector<std::string>{std::string(64, 'a')});
        // Keys set by a test come before the variable, which is still set here. The list is
        // returned as given: "k" is no real key and is not refused.
        sdlfe::set_release_keys({"k"});
        EXPECT_EQ(sdlfe::release_keys(), std::vector<std::string>{"k"});
        // Without this the set key would stay in force and the last check would compare against
        // "k".
        sdlfe::reset_release_keys();
    }
    kv3test::ScopedEnv empty("KV3_RELEASE_KEY", "");
    EXPECT_EQ(sdlfe::release_keys(), built_in);
}

}  // namespace
