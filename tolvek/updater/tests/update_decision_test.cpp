/*
 * Feeds judge_update with release lists written as JSON text and checks the verdict, the message,
 * the newest tag, the files, the page and the notes it returns. copy_at gives the installed copy,
 * and list_of turns short Rel records into the text a home would answer with, so no network is
 * involved. Verdict 0 means that nothing could be judged, 1 that nothing newer was found, and 2
 * that a newer release is out, whether or not it can be installed.
 */
#include "tolvek/updater/update_decision.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tolvek::UpdateCheck;
using tolvek::UpdateNote;
using tolvek::sdl::HomeAnswer;
using tolvek::sdl::judge_update;
using tolvek::sdl::UpdateIdentity;

// The copy's own tag is the prefix "v" and the version, so "x" gives "vx", which holds no version.
// In the file name "{tag}" is replaced by the release's whole tag: v1.2.0 looks for
// Korv3-v1.2.0-win64.zip.
UpdateIdentity copy_at(const std::string& version) {
    return UpdateIdentity{"kv3", "korv3", "v", "v" + version, "Korv3-{tag}-win64.zip", 4};
}

// One release of a list; `files` says which of the archive, "SHA256SUMS" and
// "SHA256SUMS.sig" it carries (a, s, g).
struct Rel {
    // By default a release carries all three files and is installable; a case names only what
    // differs from that.
    Rel(std::string t, std::string f = "asg", std::string n = "", std::string e = "")
        : tag(std::move(t)), files(std::move(f)), notes(std::move(n)), extra(std::move(e)) {}
    std::string tag;
    std::string files;
    std::string notes;
    std::string extra;  // more members, written as they are
};

// The text is put together without escaping, so tags and notes given here must not hold quotes,
// backslashes or line ends. The host is a parameter so that the same release from two homes can be
// told apart by its addresses.
std::string list_of(const std::vector<Rel>& releases, const std::string& host = "h.example") {
    std::string text = "[";
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const Rel& r = releases[i];
        text += i ? ", {" : "{";
        // The extra members follow directly after html_url, which is why they have to start with a
        // comma, as in ", \"draft\": true".
        text += "\"tag_name\": \"" + r.tag + "\", \"body\": \"" + r.notes + "\", \"html_url\": \"https://" +
                host + "/releases/" + r.tag + "\"" + r.extra + ", \"assets\": [";
        std::string assets;
        // Adds one asset, with a comma before each but the first. The address holds the host and
        // the tag, so a test can see from which home and release a file was taken.
        const auto add = [&](const std::string& name) {
            if (!assets.empty()) assets += ", ";
            assets += "{\"name\": \"" + name + "\", \"browser_download_url\": \"https://" + host + "/" +
                      r.tag + "/" + name + "\", \"size\": 10}";
        };
        if (r.files.find('a') != std::string::npos) add("Korv3-" + r.tag + "-win64.zip");
        if (r.files.find('s') != std::string::npos) add("SHA256SUMS");
        if (r.files.find('g') != std::string::npos) add("SHA256SUMS.sig");
        text += assets + "]}";
    }
    return text + "]";
}

TEST(UpdateDecision, TheSevenSentences) {
    // When no home gives a usable list, the first home's trouble is the one told: with github
    // failing before a mirror that answers "{}", the message is github's, and with the order
    // turned round it is that of the bad list. An empty list is no failure but an answer, so it
    // gives verdict 1. A newer release without a signature still gives 2, with a sentence that
    // says why it cannot be installed.
    const struct {
        std::string name;
        UpdateIdentity identity;
        std::vector<HomeAnswer> answers;
        std::int32_t verdict;
        std::string message;
    } cases[] = {
        {"no prefix",
         UpdateIdentity{"kv3", "r", "v", "1.0.0", "x{tag}", 4},
         {},
         0,
         "This copy's version is unknown, so it cannot be checked for updates."},
        {"no version",
         copy_at("x"),
         {},
         0,
         "This copy's version is unknown, so it cannot be checked for updates."},
        {"nothing asked", copy_at("1.0.0"), {}, 0, "No update could be checked for: no home to ask."},
        {"every home failed",
         copy_at("1.0.0"),
         {{"github", "", "Could not resolve host"}, {"mirror", "{}", ""}, {"third", "", "second failure"}},
         0,
         "No update could be checked for: Could not resolve host."},
        {"a list that is no list",
         copy_at("1.0.0"),
         {{"mirror", "{}", ""}, {"github", "", "x"}},
         0,
         "No update could be checked for: the releases list is not a list."},
        {"no release", copy_at("1.0.0"), {{"github", "[]", ""}}, 1, "No release of this game was found."},
        {"up to date",
         copy_at("1.2.0"),
         {{"github", list_of({{"v1.2.0"}, {"v1.1.0"}}), ""}},
         1,
         "Up to date (1.2.0)."},
        {"newer, unsigned",
         copy_at("1.0.0"),
         {{"github", list_of({{"v1.2.0", "as"}}), ""}},
         2,
         "Version 1.2.0 is out, but it carries no signed checksums, so it cannot be installed from here."},
        {"newer",
         copy_at("1.0.0"),
         {{"github", list_of({{"v1.2.0"}}), ""}},
         2,
         "Version 1.2.0 is available (this copy is 1.0.0)."},
    };
    for (const auto& c : cases) {
        const UpdateCheck check = judge_update(c.identity, c.answers);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}

// A usable tag is the lower-case prefix and exactly three runs of digits with single dots between
// them. Leading zeros are allowed, so "v1.02.3" passes, while "v01.2.3x" fails for its last
// letter.
TEST(UpdateDecision, WhichTagsAreUsable) {
    const struct {
        std::string tag;
        bool usable;
    } cases[] = {{"v1.2", false},    {"v1.2.3.4", false}, {"v1.2.3-beta", false}, {"v01.2.3x", false},
                 {"1.2.3", false},   {"v", false},        {"v1..3", false},       {"v.1.2.3", false},
                 {"v1.2.3.", false}, {"V1.2.3", false},   {"v1.02.3", true},      {"v10.20.30", true}};
    for (const auto& c : cases) {
        // The list holds only this one release, so an unusable tag leaves nothing to find, and the
        // verdict is 1 with an empty newest rather than 0.
        const UpdateCheck check = judge_update(copy_at("1.0.0"), {{"github", list_of({{c.tag}}), ""}});
        EXPECT_EQ(check.newest, c.usable ? c.tag : "") << c.tag;
        EXPECT_EQ(check.verdict, c.usable ? 2 : 1) << c.tag;
    }
    // 1.02.3 equals 1.2.3: the first met stays newest.
    const UpdateCheck same =
        judge_update(copy_at("1.2.3"), {{"github", list_of({{"v1.02.3"}, {"v1.2.3"}}), ""}});
    // The comparison goes by number, not by text, and an equal release does not replace the one
    // already held.
    EXPECT_EQ(same.newest, "v1.02.3");
    EXPECT_EQ(same.message, "Up to date (1.2.3).");
    ASSERT_EQ(same.files.size(), 1u);  // only the release tagged exactly as the newest
    EXPECT_EQ(same.page, "https://h.example/releases/v1.02.3");
}

TEST(UpdateDecision, AnUnreadableVersionNeverWinsOverAReadableOne) {
    // "v1.2.3456789012" has the tag's shape but a number too long to read: met first it used to stay
    // newest, and the check said "Up to date" over a newer release.
    const std::string unreadable = "v1.2.3456789012";
    const struct {
        std::string name;
        std::vector<HomeAnswer> answers;
    } cases[] = {
        {"unreadable first", {{"github", list_of({{unreadable}, {"v1.3.0"}}), ""}}},
        {"unreadable last", {{"github", list_of({{"v1.3.0"}, {unreadable}}), ""}}},
        {"unreadable in the first home",
         {{"github", list_of({{unreadable}}), ""}, {"mirror", list_of({{"v1.3.0"}}), ""}}},
        {"unreadable in the second home",
         {{"github", list_of({{"v1.3.0"}}), ""}, {"mirror", list_of({{unreadable}}), ""}}},
        {"readable releases on both sides",
         {{"github", list_of({{"v1.1.0"}, {unreadable}, {"v1.3.0"}, {"v1.2.0"}}), ""}}},
    };
    // In each case 1.3.0 must win over the unreadable tag, wherever that tag stands and whichever
    // home lists it.
    for (const auto& c : cases) {
        const UpdateCheck check = judge_update(copy_at("1.0.0"), c.answers);
        EXPECT_EQ(check.newest, "v1.3.0") << c.name;
        EXPECT_EQ(check.verdict, 2) << c.name;
        EXPECT_EQ(check.message, "Version 1.3.0 is available (this copy is 1.0.0).") << c.name;
        // One home lists v1.3.0 in each case, so there is one set of files, and it belongs to that
        // release.
        ASSERT_EQ(check.files.size(), 1u) << c.name;
        EXPECT_EQ(check.files[0].file.name, "Korv3-v1.3.0-win64.zip") << c.name;
        ASSERT_FALSE(check.notes.empty()) << c.name;
        EXPECT_EQ(check.notes.front().tag, "v1.3.0") << c.name;
        // The unreadable release is also kept out of the notes; it could not be placed in their
        // order.
        for (const UpdateNote& n : check.notes) EXPECT_NE(n.tag, unreadable) << c.name;
    }
    // A copy already at the readable newest is up to date whatever order the unreadable one comes in.
    for (const auto& list : {list_of({{unreadable}, {"v1.3.0"}}), list_of({{"v1.3.0"}, {unreadable}})}) {
        const UpdateCheck check = judge_update(copy_at("1.3.0"), {{"github", list, ""}});
        EXPECT_EQ(check.newest, "v1.3.0");
        EXPECT_EQ(check.message, "Up to date (1.3.0).");
    }
}

TEST(UpdateDecision, DraftsPreReleasesAndReleasesWithoutTheFileAreNeverNewest) {
    const UpdateCheck pre = judge_update(
        copy_at("1.0.0"), {{"github", list_of({{"v2.0.0", "asg", "", ", \"prerelease\": true"}}), ""}});
    // The pre-release has the right tag and all its files, yet the result is the same as for an
    // empty list.
    EXPECT_EQ(pre.verdict, 1);
    EXPECT_EQ(pre.message, "No release of this game was found.");
    const UpdateCheck check =
        judge_update(copy_at("1.0.0"), {{"github",
                                         list_of({{"v3.0.0", "sg", "no file"},
                                                  {"v2.5.0", "asg", "draft", ", \"draft\": true"},
                                                  {"v2.0.0", "asg", "two"}}),
                                         ""}});
    // 3.0.0 lacks the archive for this copy and 2.5.0 is a draft, so 2.0.0 is the newest although
    // two higher numbers are listed.
    EXPECT_EQ(check.newest, "v2.0.0");
    // The skipped releases lose their notes as well, so the player does not read about something
    // that cannot be had.
    EXPECT_EQ(check.notes, (std::vector<UpdateNote>{{"v2.0.0", "two"}}));
}

TEST(UpdateDecision, FilesAndPagesInHomeOrder) {
    // Both homes list the newest with all three files: two entries in home order.
    UpdateCheck both = judge_update(copy_at("1.0.0"), {{"github", list_of({{"v1.2.0"}}, "g.example"), ""},
                                                       {"mirror", list_of({{"v1.2.0"}}, "m.example"), ""}});
    ASSERT_EQ(both.files.size(), 2u);
    EXPECT_EQ(both.files[0].home, "github");
    EXPECT_EQ(both.files[0].file.url, "https://g.example/v1.2.0/Korv3-v1.2.0-win64.zip");
    EXPECT_EQ(both.files[0].sums.url, "https://g.example/v1.2.0/SHA256SUMS");
    EXPECT_EQ(both.files[0].sums_sig.url, "https://g.example/v1.2.0/SHA256SUMS.sig");
    EXPECT_EQ(both.files[0].file.size, 10u);
    // The flag follows the home's name; the mirror's entry below has the same files and is not
    // counted as github's.
    EXPECT_TRUE(both.files[0].from_github());
    EXPECT_EQ(both.files[1].home, "mirror");
    EXPECT_FALSE(both.files[1].from_github());
    // Each home gives its own set of files, but there is one page, and the first home that has one
    // provides it.
    EXPECT_EQ(both.page, "https://g.example/releases/v1.2.0");

    // Only the second carries the checksum files: one entry, the second's.
    UpdateCheck second =
        judge_update(copy_at("1.0.0"), {{"github", list_of({{"v1.2.0", "a"}}, "g.example"), ""},
                                        {"mirror", list_of({{"v1.2.0"}}, "m.example"), ""}});
    ASSERT_EQ(second.files.size(), 1u);
    EXPECT_EQ(second.files[0].home, "mirror");
    // The page still comes from github, although the files can only be had from the mirror: page
    // and files are chosen separately.
    EXPECT_EQ(second.page, "https://g.example/releases/v1.2.0");

    // One home failing leaves no trace.
    UpdateCheck failed = judge_update(copy_at("1.0.0"), {{"github", "", "Could not resolve host"},
                                                         {"mirror", list_of({{"v1.2.0"}}, "m.example"), ""}});
    // One answer that can be read is enough; the error text shows up only when no home gave a
    // list.
    EXPECT_EQ(failed.verdict, 2);
    EXPECT_EQ(failed.message, "Version 1.2.0 is available (this copy is 1.0.0).");
    ASSERT_EQ(failed.files.size(), 1u);

    // Up to date still carries the newest, its page and its files.
    UpdateCheck same = judge_update(copy_at("1.2.0"), {{"github", list_of({{"v1.2.0"}}), ""}});
    // Equal versions give verdict 1, yet the result is filled as for a newer release.
    EXPECT_EQ(same.verdict, 1);
    EXPECT_EQ(same.newest, "v1.2.0");
    EXPECT_EQ(same.files.size(), 1u);
    EXPECT_FALSE(same.page.empty());
}

TEST(UpdateDecision, NotesNewestFirstAndFilledByALaterHome) {
    const UpdateCheck check =
        judge_update(copy_at("1.11.0"), {{"github",
                                          list_of({{"v1.12.0", "asg", ""},
                                                   {"v1.13.0", "asg", "thirteen"},
                                                   {"v1.11.0", "asg", "installed"},
                                                   {"v1.9.0", "asg", "older"}}),
                                          ""},
                                         {"mirror", list_of({{"v1.12.0", "asg", "twelve"}}), ""}});
    EXPECT_EQ(check.newest, "v1.13.0");
    // The notes are sorted by version, not in the order of the list, which has 1.12.0 first. Only
    // versions above the installed 1.11.0 are kept, so 1.11.0 and 1.9.0 drop out. The empty text
    // of 1.12.0 at github is filled from the mirror.
    EXPECT_EQ(check.notes, (std::vector<UpdateNote>{{"v1.13.0", "thirteen"}, {"v1.12.0", "twelve"}}));
}

// The notes and the page come from an unsigned list.
TEST(UpdateDecision, NotesStayPlainTextAndOnlyHttpsPagesAreKept) {
    // The raw strings use the delimiter j because the script address ends in a bracket and a
    // quote, which would close a plain raw string early.
    const UpdateCheck check = judge_update(
        copy_at("1.0.0"),
        {{"github", R"j([{"tag_name": "v1.2.0", "body": "fixed\r\nthe \u001b[31mred\u001b[0m\ttext\u0000!",
                        "html_url": "javascript:alert(1)", "assets": [
                          {"name": "Korv3-v1.2.0-win64.zip", "browser_download_url": "https://g.example/a"}]}])j",
          ""},
         {"mirror", R"j([{"tag_name": "v1.2.0", "html_url": "https://m.example/r/v1.2.0", "assets": [
                          {"name": "Korv3-v1.2.0-win64.zip", "browser_download_url": "https://m.example/a"}]}])j",
          ""}});
    ASSERT_EQ(check.notes.size(), 1u);
    // The line end \r\n becomes \n and the tab stays. The escape character and the NUL are
    // dropped, which leaves the colour codes as harmless visible text such as "[31m".
    EXPECT_EQ(check.notes[0].notes, "fixed\nthe [31mred[0m\ttext!");
    // The first home's address is not https, so it is passed over and the next home's page is
    // taken.
    EXPECT_EQ(check.page, "https://m.example/r/v1.2.0");
    const UpdateCheck none =
        judge_update(copy_at("1.0.0"),
                     {{"github", R"j([{"tag_name": "v1.2.0", "html_url": "http://g.example/r", "assets": [
                          {"name": "Korv3-v1.2.0-win64.zip", "browser_download_url": "https://g.example/a"}]}])j",
                       ""}});
    // With only an http page on offer the page stays empty, so a caller has to expect a result
    // without one.
    EXPECT_EQ(none.page, "");
}

}  // namespace
