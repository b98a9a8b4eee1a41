/*
 * Runs the update check and the download against a small world on disk: homes with releases, a
 * signed catalog and a work folder. A test lays out the homes, then writes the catalog;
 * check_update turns these into a verdict, a message and a list of copies, and download_update
 * goes through that list until a copy passes its signature, checksum and size. A signed file that
 * a test edits needs a new signature, unless a bad one is the point. What is left in the work
 * folder afterwards is part of most results.
 */
#include "tolvek/updater/update_fetch.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/updater/tests/update_world.h"

namespace {

namespace fs = std::filesystem;
using kv3test::UpdateWorld;
using kv3test::WorldRelease;
using tolvek::UpdateCheck;
using tolvek::sdl::check_update;
using tolvek::sdl::download_update;

// A directory iterator gives its entries in no fixed order, so the names are sorted before whole
// lists are compared. It throws when the folder is missing, so a test for a missing folder has to
// use fs::exists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// github and canceled start as true, so expecting one of them to be false holds only if
// download_update wrote to it.
struct Download {
    bool ok = false;
    std::string archive, error;
    bool github = true;
    bool canceled = true;
};

Download download(const UpdateWorld& world, const UpdateCheck& check,
                  const tolvek::sdl::ProgressFunction& progress = {}) {
    Download d;
    d.ok = download_update(world.source(), check, world.work().string(), progress, d.archive, d.github,
                           d.error, d.canceled);
    return d;
}

// Runs the check with no stop callback and drops the counts address; tests that look at counts
// call check_update themselves.
UpdateCheck checked(const UpdateWorld& world, const std::string& version = "1.0.0") {
    std::string counts;
    return check_update(world.source(version), counts, {});
}

// The one name left in the work folder once releases lists, checksum files and refused archives
// are gone. Comparing names_in with just this name shows that a call cleaned up after itself.
const std::string kOnlyMark = "tolvek-update-download.txt";

// The whole road: two homes, the newest newer than this copy; the first
// home's checksums signed by another key, so the second home's copy is taken.
TEST(UpdateFetch, TwoHomesNewerReleaseAndTheSecondCopyVerified) {
    UpdateWorld world;
    kv3test::SigningKey stranger;
    WorldRelease forged{"v1.2.0", "new things", "the archive", true, true, "", "", -1};
    world.home("github", {forged, {"v1.1.0", "older", "", true, true, "", "", -1}});
    // The first home's signature by a key the game does not know.
    const fs::path github_sums = world.root() / "github" / "v1.2.0" / "SHA256SUMS";
    // The signature is well formed and fits the bytes of SHA256SUMS, but its key is not in the
    // source's list. It has to be written after home(), which lays out the release folder.
    kv3test::write_file(github_sums.parent_path() / "SHA256SUMS.sig",
                        stranger.sign(kv3test::read_file(github_sums)) + "\n");
    world.home("mirror", {{"v1.2.0", "", "the archive", true, true, "", "", -1}});
    world.write_catalog();

    std::string counts = "old";
    const UpdateCheck check = check_update(world.source("1.0.0"), counts, {});
    EXPECT_EQ(check.verdict, 2);
    EXPECT_EQ(check.message, "Version 1.2.0 is available (this copy is 1.0.0).");
    EXPECT_EQ(check.newest, "v1.2.0");
    EXPECT_EQ(check.page, "https://github.example/releases/v1.2.0");
    EXPECT_EQ(counts, "https://counts.example/launcher/hit");
    // Copies of the newest release alone are listed, in the homes' order. The github copy is there
    // in spite of its signature: checksums are judged during the download, not here.
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].home, "github");
    EXPECT_EQ(check.files[1].home, "mirror");
    ASSERT_EQ(check.notes.size(), 2u);
    EXPECT_EQ(check.notes[0].tag, "v1.2.0");
    EXPECT_EQ(check.notes[0].notes, "new things");
    // The releases lists lived only while they were read.
    EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark});

    std::vector<std::string> details;
    const Download d = download(world, check, [&](const tolvek::sdl::Progress& p) {
        EXPECT_EQ(p.stage, "Downloading the update");
        EXPECT_EQ(p.note, "");
        details.push_back(p.detail);
        return true;
    });
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_FALSE(d.github);
    EXPECT_FALSE(d.canceled);
    // A copy that was refused on the way leaves no error once a later one passes.
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.archive, (world.work() / "Korv3-v1.2.0-win64.zip").string());
    EXPECT_EQ(kv3test::read_file(d.archive), "the archive");
    EXPECT_EQ(names_in(world.work()), (std::vector<std::string>{"Korv3-v1.2.0-win64.zip", kOnlyMark}));
    // all_of is true for an empty range, so without this line a progress function that was never
    // called would pass.
    EXPECT_FALSE(details.empty());
    EXPECT_TRUE(std::all_of(details.begin(), details.end(),
                            [](const std::string& s) { return s == "Korv3-v1.2.0-win64.zip"; }));
}

// A release tagged with a version too long to read, listed first by the
// first home, hides neither home's newer release: the check offers it and the
// download takes it.
TEST(UpdateFetch, AnUnreadableVersionFirstDoesNotHideANewerRelease) {
    UpdateWorld world;
    world.home("github", {{"v1.2.3456789012", "unreadable", "", true, true, "", "", -1},
                          {"v1.1.0", "older", "", true, true, "", "", -1}});
    world.home("mirror", {{"v1.3.0", "newest", "the archive", true, true, "", "", -1}});
    world.write_catalog();
    const UpdateCheck check = checked(world);
    EXPECT_EQ(check.verdict, 2);
    EXPECT_EQ(check.message, "Version 1.3.0 is available (this copy is 1.0.0).");
    EXPECT_EQ(check.newest, "v1.3.0");
    // Just the mirror has v1.3.0, so there is one copy to offer.
    ASSERT_EQ(check.files.size(), 1u);
    EXPECT_EQ(check.files[0].home, "mirror");
    const Download d = download(world, check);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(kv3test::read_file(d.archive), "the archive");
}

TEST(UpdateFetch, NoSourceAndStops) {
    UpdateWorld world;
    world.home("github", {{"v1.2.0", "", "", true, true, "", "", -1}});
    world.write_catalog();

    // A repository but no keys: nothing touched.
    tolvek::sdl::UpdateSource no_keys = world.source();
    no_keys.keys.clear();
    std::string counts = "old";
    UpdateCheck check = check_update(no_keys, counts, {});
    EXPECT_EQ(check.verdict, 0);
    EXPECT_EQ(check.message, "This game has no update source.");
    EXPECT_EQ(counts, "");
    // This holds only because no earlier call in the test has created the work folder, so the case
    // has to stay first.
    EXPECT_FALSE(fs::exists(world.work()));

    // Stopped from the start: the catalog's download is stopped.
    check = check_update(world.source(), counts, [] { return false; });
    EXPECT_EQ(check.verdict, 0);
    EXPECT_EQ(check.message, "No update could be checked for: " +
                                 UpdateWorld::address(world.root() / "catalog.json") + ": canceled.");
    EXPECT_EQ(counts, "");

    // Stopped once the catalog was read, before the first home.
    check = check_update(world.source(), counts, [&counts] { return counts.empty(); });
    // The callback watches the very string that check_update fills: it lets the check go on while
    // counts is empty and returns false once the catalog's address is in. If counts were set at
    // the end instead, the stop would come too late and the home would be asked.
    EXPECT_EQ(check.verdict, 0);
    EXPECT_EQ(check.message, "No update could be checked for: no home to ask.");
    EXPECT_EQ(counts, "https://counts.example/launcher/hit");

    // A catalog signed by another key.
    kv3test::SigningKey stranger;
    // The catalog's bytes stay as they were, so the failure comes from the key and not from the
    // content.
    kv3test::write_file(world.root() / "catalog.json.sig",
                        stranger.sign(kv3test::read_file(world.root() / "catalog.json")) + "\n");
    check = check_update(world.source(), counts, {});
    EXPECT_EQ(check.message,
              "No update could be checked for: " + UpdateWorld::address(world.root() / "catalog.json") +
                  ": its signature does not check against the game's keys.");
    EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark});
}

TEST(UpdateFetch, AHomeThatFailsLeavesNoTraceAndTheCatalogMayNameThePattern) {
    UpdateWorld world;
    world.home("github", {{"v1.3.0", "", "", true, true, "", "", -1}}, "1");
    world.write_catalog();
    // A home whose list is missing, asked first.
    std::string catalog = kv3test::read_file(world.root() / "catalog.json");
    const std::string missing = "{\"key\": \"gone\", \"releases\": \"" +
                                UpdateWorld::address(world.root() / "gone" / "{repo}.json") + "\"}, ";
    // The searched text is 10 characters long, so the new entry lands right after the bracket and
    // is asked first. The catalog's bytes change with it, and without the new signature below the
    // whole check would fail.
    catalog.insert(catalog.find("\"homes\": [") + 10, missing);
    kv3test::write_file(world.root() / "catalog.json", catalog);
    kv3test::write_file(world.root() / "catalog.json.sig", world.key().sign(catalog) + "\n");
    UpdateCheck check = checked(world);
    EXPECT_EQ(check.verdict, 2) << check.message;
    // The failed home adds no copy and does not lower the verdict: one home that answers is
    // enough.
    ASSERT_EQ(check.files.size(), 1u);
    EXPECT_EQ(check.files[0].home, "github");

    // The catalog's own pattern for this kind of install takes the place of the game's.
    catalog.replace(catalog.find("{\"key\": \"kv3\"}"), 14,
                    "{\"key\": \"kv3\", \"files\": {\"windows\": \"Other-{version}.zip\"}}");
    kv3test::write_file(world.root() / "catalog.json", catalog);
    kv3test::write_file(world.root() / "catalog.json.sig", world.key().sign(catalog) + "\n");
    check = checked(world);
    // The release's file does not fit a pattern that begins with "Other-", so v1.3.0 is not
    // offered. The verdict is 1 and not 0 because the home could be read; it just held nothing for
    // this install.
    EXPECT_EQ(check.verdict, 1);
    EXPECT_EQ(check.message, "No release of this game was found.");
}

// One copy, its SHA256SUMS and SHA256SUMS.sig as published: whether it passes.
TEST(UpdateFetch, ChecksumAndSignatureFormats) {
    const std::string archive = "the archive bytes";
    // sha256_file reads from a path, so the bytes go into a file first. The TempDir is static
    // because the file is opened after the lambda has returned, when a local one would already be
    // destroyed.
    const std::string digest = tolvek::sha256_file([&] {
        static kv3test::TempDir d;
        kv3test::write_file(d / "a", archive);
        return d / "a";
    }());
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    const std::string name = UpdateWorld::archive_name("v1.2.0");
    const std::string plain_sums = digest + "  " + name + "\n";
    // As long as a SHA-256 digest in hex, so the line can be read, but not the archive's digest.
    const std::string wrong = std::string(64, '0');

    // In the signature file, comments, blank lines and signatures by other keys are passed over
    // until one fits. In the sums, the first line that names the archive decides, so a right line
    // after a wrong one does not help. The name has to match in case; the hex digits need not.
    const struct {
        const char* what;
        std::string sums;
        // "$" is the world key's signature line over the sums; "%" a stranger's.
        std::string sig;
        std::string reason;  // empty: passes
    } cases[] = {
        {"plain", plain_sums, "$\n", ""},
        {"CR LF, blank lines, a comment, the signature third", plain_sums,
         "\r\n# signed by the maker\r\n$\r\n\r\n", ""},
        {"upper-case signature", plain_sums, "upper$", ""},
        {"127 digits", plain_sums, "cut$", "its checksums' signature does not check against the game's keys"},
        {"129 digits", plain_sums, "long$",
         "its checksums' signature does not check against the game's keys"},
        {"4097 bytes", plain_sums, "pad$", "its checksums' signature does not check against the game's keys"},
        {"4096 bytes", plain_sums, "fit$", ""},
        {"a stranger's key", plain_sums, "%\n",
         "its checksums' signature does not check against the game's keys"},
        {"a stranger's, then ours", plain_sums, "%\n$\n", ""},
        {"upper-case sums, CR LF, asterisk", "# sums\r\n" + upper + " *" + name + "\r\n", "$", ""},
        {"the name in another case", digest + "  " + "korv3-v1.2.0-win64.zip\n", "$",
         "its checksums do not list " + name},
        {"two lines, the first counts", wrong + "  " + name + "\n" + plain_sums, "$",
         "it does not match its checksum"},
        {"two lines, the first right", plain_sums + wrong + "  " + name + "\n", "$", ""},
    };
    for (const auto& c : cases) {
        UpdateWorld world;
        kv3test::SigningKey stranger;
        // The signature covers the sums exactly as the case gives them, CR LF included.
        const std::string line = world.key().sign(c.sums);
        std::string sig = c.sig;
        // A word at the start picks a way to build the file from the world key's signature; the
        // "$" behind it is then not replaced.
        if (sig.rfind("upper", 0) == 0) {
            std::string u = line;
            std::transform(u.begin(), u.end(), u.begin(),
                           [](char ch) { return static_cast<char>(std::toupper(ch)); });
            sig = u + "\n";
        } else if (sig.rfind("cut", 0) == 0) {
            // A whole signature is 128 hex digits, so this one is a digit short and the next a
            // digit too long.
            sig = line.substr(0, 127) + "\n";
        } else if (sig.rfind("long", 0) == 0) {
            sig = line + "0\n";
        } else if (sig.rfind("pad", 0) == 0 || sig.rfind("fit", 0) == 0) {
            // Both files begin with a good signature, so the size alone decides: 4096 bytes pass
            // and 4097 do not. The 3 taken off below is for two line ends and the "#": 128 + 2 +
            // 3965 + 1 = 4096.
            const std::size_t total = sig[0] == 'p' ? 4097 : 4096;
            sig = line + "\n#" + std::string(total - line.size() - 3, 'x') + "\n";
            EXPECT_EQ(sig.size(), total);
        } else {
            // Signatures are hex digits and bring in no new "$" or "%", so both loops end.
            std::size_t at;
            while ((at = sig.find('$')) != std::string::npos) sig.replace(at, 1, line);
            while ((at = sig.find('%')) != std::string::npos) sig.replace(at, 1, stranger.sign(c.sums));
        }
        world.home("github", {{"v1.2.0", "", archive, true, true, c.sums, sig, -1}});
        world.write_catalog();
        const UpdateCheck check = checked(world);
        // The failing cases expect a file here too, as the check does not look at checksums.
        // ASSERT leaves the whole test, so a failure skips the remaining cases.
        ASSERT_EQ(check.files.size(), 1u) << c.what << ": " << check.message;
        const Download d = download(world, check);
        EXPECT_EQ(d.ok, c.reason.empty()) << c.what << ": " << d.error;
        if (!c.reason.empty()) {
            EXPECT_EQ(d.error, "github: " + c.reason) << c.what;
            EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark}) << c.what;
        }
        // c has to be a reference into cases for the subtraction to give its index; the seeds are
        // named sums-0 to sums-12.
        kv3test::save_seed("fuzz_update_lists", std::string("sums-") + std::to_string(&c - cases), c.sums);
    }
}

// A key list whose first key is 63 digits long and whose second matches.
TEST(UpdateFetch, AShortFirstKeyIsPassedOver) {
    UpdateWorld world;
    world.home("github", {{"v1.2.0", "", "", true, true, "", "", -1}});
    world.write_catalog();
    const UpdateCheck check = checked(world);
    tolvek::sdl::UpdateSource source = world.source();
    // A key of the wrong length must not end the search, or the good key behind it would never be
    // tried.
    source.keys = {world.key().public_hex().substr(1), world.key().public_hex()};
    std::string archive, error;
    bool github = false;
    bool canceled = true;
    EXPECT_TRUE(download_update(source, check, world.work().string(), {}, archive, github, error, canceled))
        << error;
    EXPECT_TRUE(github);
    source.keys = {world.key().public_hex().substr(1)};
    EXPECT_FALSE(download_update(source, check, world.work().string(), {}, archive, github, error, canceled));
    EXPECT_EQ(error, "github: its checksums' signature does not check against the game's keys");
    // The variable still held the path from the successful call, so a failed download has to clear
    // it.
    EXPECT_EQ(archive, "");
}

TEST(UpdateFetch, SizesAndWhatBothCopiesSay) {
    const struct {
        // The size in the releases list, against an archive of 11 bytes. 0 counts as no size given
        // and lets the archive pass; other sizes have to be equal. 10 is refused in the same words
        // as 12, though there the archive is longer than listed.
        std::int64_t listed;
        std::string reason;
    } cases[] = {{0, ""}, {11, ""}, {10, "it came short"}, {12, "it came short"}};
    for (const auto& c : cases) {
        UpdateWorld world;
        world.home("github", {{"v1.2.0", "", "eleven byte", true, true, "", "", c.listed}});
        world.write_catalog();
        const Download d = download(world, checked(world));
        EXPECT_EQ(d.ok, c.reason.empty()) << c.listed << " " << d.error;
        if (!c.reason.empty()) {
            EXPECT_EQ(d.error, "github: " + c.reason);
        }
        // Two names are the mark and the archive, one is the mark alone.
        EXPECT_EQ(names_in(world.work()).size(), c.reason.empty() ? 2u : 1u) << c.listed;
    }

    // Both copies fail: named in the check's order.
    UpdateWorld world;
    world.home("github", {{"v1.2.0", "", "bytes", true, true, "", "", 4}});
    world.home("mirror", {{"v1.2.0", "", "", true, true, "", "", -1}});
    // The github copy fails on its size, 5 bytes against a listed 4. Without its SHA256SUMS the
    // mirror fails for another reason, so the message shows which home had which fault.
    fs::remove(world.root() / "mirror" / "v1.2.0" / "SHA256SUMS");
    world.write_catalog();
    const UpdateCheck check = checked(world);
    const Download d = download(world, check);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.canceled);
    // rfind at position 0 tests for a prefix. The words inside the brackets are left open; the
    // next line just looks for the closing one.
    EXPECT_EQ(d.error.rfind("github: it came short; mirror: no checksums (", 0), 0u) << d.error;
    EXPECT_EQ(d.error.back(), ')');
    EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark});

    // No signed copy at all.
    UpdateCheck empty = check;
    // The verdict still speaks of an update, but the download goes by the list of copies.
    empty.files.clear();
    EXPECT_EQ(download(world, empty).error, "no signed copy of the update to download");
}

TEST(UpdateFetch, ACancelDuringTheFirstArchiveEndsEverything) {
    UpdateWorld world;
    world.home("github", {{"v1.2.0", "", std::string(1 << 20, 'a'), true, true, "", "", -1}});
    world.home("mirror", {{"v1.2.0", "", std::string(1 << 20, 'a'), true, true, "", "", -1}});
    world.write_catalog();
    const UpdateCheck check = checked(world);
    ASSERT_EQ(check.files.size(), 2u);
    int after_cancel = 0;
    bool canceled_once = false;
    const Download d = download(world, check, [&](const tolvek::sdl::Progress&) {
        // Counts calls made after false was returned. It has to stay 0: one false ends the
        // transfer, and the mirror's copy is not begun.
        if (canceled_once) ++after_cancel;
        // The checksum files lie in the folder only while the archive comes.
        if (fs::exists(world.work() / "SHA256SUMS.sig")) canceled_once = true;
        return !canceled_once;
    });
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.canceled);
    EXPECT_EQ(d.error, "The download was canceled.");
    EXPECT_EQ(after_cancel, 0);
    EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark});
}

TEST(UpdateFetch, AnArchiveNameThatLeavesTheFolderIsRefused) {
    UpdateWorld world;
    world.home("github", {{"v1.2.0", "", "", true, true, "", "", -1}});
    world.write_catalog();
    UpdateCheck check = checked(world);
    ASSERT_EQ(check.files.size(), 1u);
    // These names leave the folder, reach into a subfolder, clash with the checksum file that lies
    // there during the download, or are empty. They go straight into the check's result, so
    // download_update has to refuse them itself.
    for (const char* name : {"../escaped.zip", "sub/x.zip", "SHA256SUMS", ""}) {
        check.files[0].file.name = name;
        const Download d = download(world, check);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, "github: its file name is not a plain file name") << name;
        EXPECT_EQ(names_in(world.work()), std::vector<std::string>{kOnlyMark});
        EXPECT_FALSE(fs::exists(world.root() / "temp" / "escaped.zip"));
    }
}

}  // namespace
