/*
 * Checks the path of a signed catalog from its addresses to what the kit takes from it: the
 * sources of a game's files and its live settings. Each test signs its own text with keys made on
 * the spot, offers text and signature by loopback server or file address, and compares result,
 * error text and leftover files. A catalog counts only if one of the given keys verifies it, and
 * with a record file only if its revision is not older than the last one seen. The later tests
 * cover the marked download folder and the size texts.
 */
#include "tolvek/download/setup_catalog.h"

#include <gtest/gtest.h>
#include <sodium.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/loopback_http.h"
#include "testing/testing.h"
#include "tolvek/download/tests/curl_test_support.h"

namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::TempDir;

// Two digits a byte, so a 32-byte public key gives 64.
std::string to_hex(const unsigned char* bytes, std::size_t n) {
    // sodium_bin2hex also writes a closing zero and needs room for it; pop_back takes that byte
    // off again so that it does not become part of the string.
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// A key pair made for the test run.
struct KeyPair {
    KeyPair() {
        // sodium_init answers 0 the first time, 1 when it was already done and -1 on failure, so
        // every later KeyPair gets 1 and that is fine.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key.data(), secret_key.data());
    }
    std::string public_hex() const { return to_hex(public_key.data(), public_key.size()); }
    // Gives the content of a .sig file: the detached signature of the exact bytes of message, 64
    // bytes as 128 hex digits, and a line end.
    std::string sign(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key.data());
        return to_hex(sig.data(), sig.size()) + "\n";
    }
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
};

// Has the length of a SHA-256 in hex and nothing more; these tests compare it as text and never
// download the file it stands beside.
const std::string kSha(64, 'a');

// The smallest catalog with one source for the game kv3. A revision of 0 leaves the field out,
// which gives the tests a catalog without one.
std::string catalog_text(int revision) {
    std::string text = "{";
    if (revision > 0) text += "\"revision\": " + std::to_string(revision) + ", ";
    text += "\"games\": [{\"key\": \"kv3\", \"original\": [{\"url\": \"https://files.example/kv3.zip\", "
            "\"sha256\": \"" + kSha + "\", \"name\": \"kv3.zip\", \"note\": \"the example mirror\", \"size\": 1234}]}]}";
    return text;
}

// A loopback server with the real curl behind the local test door.
struct Served {
    Served() : root(), system_root("SystemRoot", root.root().c_str()), local("TOLVEK_LOCAL_HTTP", "1") {}
    // Members are built in this order, so the folder with curl exists before system_root takes its
    // path, and both variables are set before a test can fetch.
    kv3test::RealCurlRoot root;
    ScopedEnv system_root;
    ScopedEnv local;
    kv3test::LoopbackHttp server;
    TempDir dir;

    struct Result {
        bool ok;
        std::string catalog, error;
        bool canceled;
    };
    // Fetches once and checks that neither the catalog nor its signature stays in the folder,
    // however the fetch ended. An empty record turns the comparison of revisions off.
    Result fetch(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                 const std::string& record = {}) {
        Result r;
        // Starts as true so that a later false proves the fetch wrote it, even on a failure that
        // was no stop.
        r.canceled = true;
        r.ok = tolvek::sdl::fetch_setup_catalog(addresses, keys, dir.path().string(), false, {}, r.catalog, r.error,
                                                &r.canceled, record);
        EXPECT_FALSE(fs::exists(dir / "catalog.json"));
        EXPECT_FALSE(fs::exists(dir / "catalog.json.sig"));
        return r;
    }
};

TEST(SetupCatalog, ASignedCatalogVerifiesAndAChangedByteFails) {
    Served s;
    KeyPair key;
    const std::string text = catalog_text(0);
    std::string changed = text;
    // Turns the "[" after "games" into "Z", which also breaks the JSON. The error expected below
    // still speaks of the signature, so that is judged before the text is parsed.
    changed[10] ^= 1;
    s.server.serve("/good.json", {text, 0, 0, 0, 0});
    s.server.serve("/good.json.sig", {key.sign(text), 0, 0, 0, 0});
    s.server.serve("/changed.json", {changed, 0, 0, 0, 0});
    s.server.serve("/changed.json.sig", {key.sign(text), 0, 0, 0, 0});
    s.server.serve("/unsigned.json", {text, 0, 0, 0, 0});
    s.server.serve("/long.json", {text, 0, 0, 0, 0});
    // Begins with a valid signature but carries 4096 spaces after it; a signature file of that
    // length is refused and its front is not used.
    s.server.serve("/long.json.sig", {key.sign(text) + std::string(4096, ' '), 0, 0, 0, 0});
    kv3test::save_seed("fuzz_download_address", "catalog", text);

    // The first key belongs to no catalog here, so a pass shows that the second is tried as well
    // and that one matching key is enough.
    const std::vector<std::string> keys = {KeyPair().public_hex(), key.public_hex()};
    auto r = s.fetch({s.server.url("/good.json")}, keys);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.catalog, text);
    EXPECT_EQ(r.error, "");

    r = s.fetch({s.server.url("/changed.json")}, keys);
    EXPECT_FALSE(r.ok);
    // The text did arrive, but a caller must not get one that failed its check, so the result
    // stays empty.
    EXPECT_EQ(r.catalog, "");
    EXPECT_EQ(r.error, s.server.url("/changed.json") + ": its signature does not check against the game's keys");

    // Reasons of every address, in order; then the first verified one wins.
    r = s.fetch({s.server.url("/missing.json"), s.server.url("/unsigned.json"), s.server.url("/long.json"),
                 s.server.url("/good.json"), s.server.url("/changed.json")},
                keys);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");

    // The same failing addresses without the good one: now their reasons come out joined by "; ".
    // A missing signature gives its own download error in brackets, apart from a missing catalog.
    r = s.fetch({s.server.url("/missing.json"), s.server.url("/unsigned.json"), s.server.url("/long.json")}, keys);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.canceled);
    EXPECT_EQ(r.error, s.server.url("/missing.json") + ": The requested URL returned error: 404; " +
                           s.server.url("/unsigned.json") +
                           ": no signature (The requested URL returned error: 404); " + s.server.url("/long.json") +
                           ": its signature does not check against the game's keys");

    r = s.fetch({}, keys);
    EXPECT_EQ(r.error, "no catalog to ask");
}

TEST(SetupCatalog, AStopEndsTheLoop) {
    Served s;
    KeyPair key;
    const std::string text = catalog_text(0);
    s.server.serve("/good.json", {text, 0, 0, 0, 0});
    s.server.serve("/good.json.sig", {key.sign(text), 0, 0, 0, 0});
    std::string catalog, error;
    bool canceled = false;
    // Calls the kit directly because Served::fetch passes no progress callback. The good address
    // is listed twice and named once in the error, so the stop ended the list and did not just
    // skip an entry.
    EXPECT_FALSE(tolvek::sdl::fetch_setup_catalog({s.server.url("/good.json"), s.server.url("/good.json")},
                                                  {key.public_hex()}, s.dir.path().string(), false,
                                                  [](double) { return false; }, catalog, error, &canceled));
    EXPECT_TRUE(canceled);
    EXPECT_EQ(error, s.server.url("/good.json") + ": canceled");
    EXPECT_TRUE(fs::is_empty(s.dir.path()));
}

// The record keeps the revision last accepted: 3, then 5. The same 5 passes again, while 3 and a
// catalog with no revision, counted as 0, are refused although their signatures are good.
TEST(SetupCatalog, AnOlderSignedCatalogIsRefused) {
    Served s;
    KeyPair key;
    for (int revision : {3, 5, 0}) {
        const std::string text = catalog_text(revision);
        const std::string name = "/r" + std::to_string(revision) + ".json";
        s.server.serve(name, {text, 0, 0, 0, 0});
        s.server.serve(name + ".sig", {key.sign(text), 0, 0, 0, 0});
    }
    const std::string record = (s.dir / "seen.txt").string();
    const std::vector<std::string> keys = {key.public_hex()};
    EXPECT_TRUE(s.fetch({s.server.url("/r3.json")}, keys, record).ok);
    EXPECT_TRUE(s.fetch({s.server.url("/r5.json")}, keys, record).ok);
    EXPECT_TRUE(s.fetch({s.server.url("/r5.json")}, keys, record).ok);
    auto r = s.fetch({s.server.url("/r3.json")}, keys, record);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, s.server.url("/r3.json") + ": its revision 3 is older than the 5 seen before");
    r = s.fetch({s.server.url("/r0.json")}, keys, record);
    EXPECT_EQ(r.error, s.server.url("/r0.json") + ": its revision 0 is older than the 5 seen before");
    // An older one first, then a newer address: the newer one is taken.
    r = s.fetch({s.server.url("/r3.json"), s.server.url("/r5.json")}, keys, record);
    EXPECT_TRUE(r.ok) << r.error;
    // No half-made record may stay beside the finished one.
    EXPECT_FALSE(fs::exists(record + ".new"));
    // Without a record nothing is compared.
    EXPECT_TRUE(s.fetch({s.server.url("/r3.json")}, keys).ok);
}

// No revision counts as 0, and anything but a plain whole number from 0 up gives -1: a text, a
// fraction, a negative, or a catalog that is no object. The long number would fit in 64 bits but
// is refused too, so the limit lies below that.
TEST(SetupCatalog, CatalogRevision) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"{}", 0}, {"{\"revision\": 7}", 7}, {"{\"revision\": \"7\"}", -1}, {"{\"revision\": 1.5}", -1},
        {"{\"revision\": -2}", -1}, {"[1]", -1}, {"{\"revision\": 1234567890123456789}", -1},
    };
    for (const auto& [text, revision] : cases) EXPECT_EQ(tolvek::sdl::catalog_revision(text), revision) << text;
}

// TOL_VEK_TEST closes the network but leaves file addresses open, so a whole run can be tried with
// a catalog on disk.
TEST(SetupCatalog, TheGamesSourcesInATestRunFromFileAddresses) {
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv run("TOL_VEK_TEST", "1");
    TempDir dir;
    KeyPair key;
    const std::string text = catalog_text(0);
    kv3test::write_file(dir / "pub" / "c.json", text);
    kv3test::write_file(dir / "pub" / "c.json.sig", key.sign(text));
    const std::string address = kv3test::file_address(dir / "pub" / "c.json");
    std::vector<tolvek::OriginalSource> sources;
    std::string error;
    // The first address fails for want of a network and the second, a file, answers; success shows
    // that the refusal counts as one failed address and not as the end.
    EXPECT_TRUE(tolvek::sdl::fetch_original_sources({"https://host.example/c.json", address}, {key.public_hex()},
                                                    "kv3", dir.path().string(), true, {}, sources, error, "1.0"))
        << error;
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], (tolvek::OriginalSource{"https://files.example/kv3.zip", kSha, "kv3.zip",
                                                  "the example mirror", 1234}));
    EXPECT_FALSE(tolvek::sdl::fetch_original_sources({"https://host.example/c.json"}, {key.public_hex()}, "kv3",
                                                     dir.path().string(), true, {}, sources, error, "1.0"));
    EXPECT_EQ(error, "https://host.example/c.json: no network in a test run (TOL_VEK_TEST)");
    // The catalog is fetched and verified here; only the game's key is unknown, so the error names
    // the entry and no address.
    EXPECT_FALSE(tolvek::sdl::fetch_original_sources({address}, {key.public_hex()}, "vr", dir.path().string(), true,
                                                     {}, sources, error, "1.0"));
    EXPECT_EQ(error, "the catalog has no entry vr");
}

// One signed catalog serves both uses: first the game's list of sources, then the settings file
// written into the kit's folder.
TEST(SetupCatalog, ASignedCatalogGivesTheSourcesAndTheLiveValues) {
    kv3test::RealCurlRoot root;
    ScopedEnv system_root("SystemRoot", root.root().c_str());
    ScopedEnv run("TOL_VEK_TEST", "1");
    TempDir dir, tmp, kit;
    // Gives the test a temporary folder of its own, so that it can be checked for leftovers after
    // each fetch.
    ScopedEnv temp("TMPDIR", tmp.path().c_str());
#ifdef _WIN32
    // Windows names its temporary folder by TMP.
    ScopedEnv windows_temp("TMP", tmp.path());
#endif
    KeyPair key;
    // Holds settings at two levels, for all games and for kv3, and a compact source with a lowest
    // game version of 1.1.
    const std::string text =
        "{\"setup_kit\":{\"hint_starts\":2},\"games\":[{\"key\":\"kv3\",\"report\":\"https://bugs.example/kv3\","
        "\"original\":[{\"url\":\"https://files.example/kv3.zip\",\"sha256\":\"" + kSha +
        "\",\"name\":\"kv3.zip\",\"size\":1234}],\"compact\":[{\"url\":\"https://files.example/c.zip\","
        "\"sha256\":\"" + kSha + "\",\"name\":\"c.zip\",\"size\":99,\"game_min\":\"1.1\"}],"
        "\"setup_kit\":{\"check_listed\":9}}]}";
    kv3test::write_file(dir / "pub" / "c.json", text);
    kv3test::write_file(dir / "pub" / "c.json.sig", key.sign(text));
    kv3test::write_file(dir / "pub" / "bad.json", text);
    kv3test::write_file(dir / "pub" / "bad.json.sig", KeyPair().sign(text));
    const std::string address = kv3test::file_address(dir / "pub" / "c.json");

    std::vector<tolvek::OriginalSource> sources;
    std::string error;
    // The version v1.2 is not below that 1.1, so the compact source is offered too, after the
    // original one and with its last field true; the leading "v" does no harm.
    ASSERT_TRUE(tolvek::sdl::fetch_original_sources({address}, {key.public_hex()}, "kv3", dir.path().string(), true,
                                                    {}, sources, error, "v1.2"))
        << error;
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0], (tolvek::OriginalSource{"https://files.example/kv3.zip", kSha, "kv3.zip", "", 1234, false}));
    EXPECT_EQ(sources[1], (tolvek::OriginalSource{"https://files.example/c.zip", kSha, "c.zip", "", 99, true}));

    std::vector<std::string> logged;
    const auto log = [&logged](const std::string& line) { logged.push_back(line); };
    ASSERT_TRUE(tolvek::sdl::fetch_live_settings({address}, {key.public_hex()}, "kv3", kit.path().string(),
                                                 true, log, {}))
        << testing::PrintToString(logged);
    const std::string live = kv3test::read_file(kit / "setup-kit-live.json");
    // Only the start and the end are compared, leaving the value of "read" open. The layers come
    // in a fixed order: the settings for all games, the game's report address under the name
    // report_url, then the game's own settings.
    EXPECT_TRUE(live.starts_with("{\"read\":")) << live;
    EXPECT_TRUE(live.ends_with(",\"layers\":[{\"hint_starts\":2},{\"report_url\":\"https://bugs.example/kv3\"},"
                               "{\"check_listed\":9}]}\n"))
        << live;
    EXPECT_EQ(logged, std::vector<std::string>{"settings: the catalog's values kept in " +
                                               (kit / "setup-kit-live.json").string()});
    // The fetch went through this user's own folder, which is gone again.
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    // A catalog that does not check is said once and writes nothing; a stop writes nothing.
    fs::remove(kit / "setup-kit-live.json");
    logged.clear();
    const std::string bad = kv3test::file_address(dir / "pub" / "bad.json");
    EXPECT_FALSE(tolvek::sdl::fetch_live_settings({bad}, {key.public_hex()}, "kv3", kit.path().string(), true, log, {}));
    EXPECT_EQ(logged, std::vector<std::string>{"settings: the catalog's values were not fetched: " + bad +
                                               ": its signature does not check against the game's keys"});
    // The address is good, so only the callback's false can make this fail.
    EXPECT_FALSE(tolvek::sdl::fetch_live_settings({address}, {key.public_hex()}, "kv3", kit.path().string(), true, log,
                                                  [] { return false; }));
    EXPECT_FALSE(fs::exists(kit / "setup-kit-live.json"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The mark file tells the kit's own folder from another of the same name: with it the folder is
// accepted again and may be dropped, without it the folder and its files are left as they are.
TEST(DownloadFolder, MarkRefusalAndDrop) {
    TempDir base;
    std::string error;
    const std::string folder = tolvek::sdl::original_download_mark(base.path().string(), "kv3", error);
    ASSERT_EQ(folder, (base / "tolvek-original-kv3").string()) << error;
    EXPECT_EQ(kv3test::read_file(base / "tolvek-original-kv3" / "tolvek-original-download.txt"),
              "tol-setup-vek: a game's original files while they download; removed after.\n");
    // The mark and a half download: accepted again; dropping leaves both.
    kv3test::write_file(fs::path(folder) / "kv3.zip.part", "half");
    EXPECT_EQ(tolvek::sdl::original_download_mark(base.path().string(), "kv3", error), folder);
    // Keeps the folder because of the half download, which a later run can go on from; once that
    // file is gone, the same call below removes the mark and the folder.
    tolvek::sdl::drop_original_download_folder(folder);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "kv3.zip.part"));
    fs::remove(fs::path(folder) / "kv3.zip.part");
    tolvek::sdl::drop_original_download_folder(folder);
    EXPECT_FALSE(fs::exists(folder));

    // Other files without the mark: refused, nothing written.
    kv3test::write_file(base / "tolvek-original-vr" / "mine.txt", "x");
    EXPECT_EQ(tolvek::sdl::original_download_mark(base.path().string(), "vr", error), "");
    EXPECT_EQ(error, (base / "tolvek-original-vr").string() + " is not the kit's folder, so nothing was written to it");
    EXPECT_FALSE(fs::exists(base / "tolvek-original-vr" / "tolvek-original-download.txt"));
    // Dropping must look for the mark as well, or a folder that was just refused would lose its
    // files here.
    tolvek::sdl::drop_original_download_folder((base / "tolvek-original-vr").string());
    EXPECT_TRUE(fs::exists(base / "tolvek-original-vr" / "mine.txt"));
    // An empty file of that name is not refused, but cannot become the folder.
    kv3test::write_file(base / "tolvek-original-gls", "");
    // Differs from the refusal above in the error alone: the empty file passes the test for
    // foreign content, and then making the folder fails.
    EXPECT_EQ(tolvek::sdl::original_download_mark(base.path().string(), "gls", error), "");
    EXPECT_EQ(error, (base / "tolvek-original-gls").string() + " could not be made");
}

#ifndef _WIN32
// An empty base means the shared temporary folder, where others can create names too. The folder
// therefore carries the user's number, is closed to others, and whatever already stands under its
// name is examined first.
TEST(DownloadFolder, InTheSharedTempFolderItIsTheUsersOwnAndNeverALink) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string own = "tolvek-original-kv3-" + std::to_string(::getuid());
    std::string error;
    const std::string folder = tolvek::sdl::original_download_mark("", "kv3", error);
    ASSERT_EQ(folder, (tmp / own).string()) << error;
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and report the mode of its target.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    tolvek::sdl::drop_original_download_folder(folder);

    // A link planted under the name, or a folder others can enter, is refused.
    fs::create_directory(tmp / "elsewhere");
    // The link leads to a real, empty folder, so a check that followed it would find nothing
    // wrong; "elsewhere" staying empty shows that no mark was written through it.
    fs::create_directory_symlink(tmp / "elsewhere", tmp / own);
    EXPECT_EQ(tolvek::sdl::original_download_mark("", "kv3", error), "");
    EXPECT_EQ(error, (tmp / own).string() + " is not the kit's folder, so nothing was written to it");
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
    // Removes the link and not the folder behind it, which frees the name for the next case.
    fs::remove(tmp / own);
    fs::create_directory(tmp / own);
    // Set afterwards because create_directory is subject to the umask, which would usually take
    // away the write rights this case needs.
    fs::permissions(tmp / own, fs::perms::all);
    EXPECT_EQ(tolvek::sdl::original_download_mark("", "kv3", error), "");
}
#else
// Windows' temporary folder is the user's own (in the profile, closed to the
// others), so the folder there carries no user's number; what stands under its
// name and is not a folder is still refused.
TEST(DownloadFolder, InTheSharedTempFolderItIsTheUsersOwnAndNeverALink) {
    TempDir tmp;
    ScopedEnv env("TMP", tmp.path());
    ScopedEnv temp("TEMP", tmp.path());
    const std::string own = "tolvek-original-kv3";
    std::string error;
    const std::string folder = tolvek::sdl::original_download_mark("", "kv3", error);
    // Compared as paths, since on Windows the same path may be written with either separator.
    ASSERT_EQ(fs::path(folder), tmp / own) << error;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(tmp / own / "tolvek-original-download.txt"));
    tolvek::sdl::drop_original_download_folder(folder);
    EXPECT_FALSE(fs::exists(tmp / own));

    // Has content, unlike the empty file in the test before, and so gets the refusal and not the
    // error about making the folder.
    kv3test::write_file(tmp / own, "someone's file");
    EXPECT_EQ(tolvek::sdl::original_download_mark("", "kv3", error), "");
    EXPECT_EQ(error, (tmp / own).string() + " is not the kit's folder, so nothing was written to it");
    EXPECT_EQ(kv3test::read_file(tmp / own), "someone's file");
}
#endif

// Sizes count in thousands, not in 1024 as speeds do, and change form at 1000000 and 10000000.
// Rounding comes after the unit is chosen: 999999 is still in KB and gives "1000 KB", and 9949999
// is 9.949999 and gives "9.9 MB". From 10 MB on there is no decimal.
TEST(OriginalSources, SizeWords) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 KB"}, {1499, "1 KB"}, {999999, "1000 KB"}, {1000000, "1.0 MB"}, {9949999, "9.9 MB"},
        {10000000, "10 MB"}, {734003200, "734 MB"},
    };
    for (const auto& [bytes, words] : cases) EXPECT_EQ(tolvek::size_words(bytes), words) << bytes;
}

}  // namespace
