/*
 * Checks how the answers of several release homes become one verdict with the sentence shown to
 * the user. Small helpers build the JSON of a release, a list and an answer; judge_windows and
 * judge then read the answers, choose the best release for the platform and compare it with the
 * installed version. The last case takes the two inner steps apart: gather_answers pools the
 * releases with a parallel list of preferred marks, and pick_release chooses one home's copy and
 * keeps others as mirrors.
 */
#include "upgrades/update/verdict.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using namespace upgrades::update;

// A release list entry with a Windows Setup asset (unless `setup` is false)
// published at `home`.
std::string release(const std::string& tag, const std::string& home, bool setup = true,
                    const std::string& flags = "") {
    // The notes file is always the first asset, so a release without a Setup still has one asset,
    // and with a Setup that one is at index 1. Later cases rely on both.
    std::string assets = R"({"name":"notes.txt","browser_download_url":"https://)" + home + R"(/notes"})";
    if (setup) {
        assets += R"(,{"name":"KV3-Vevazur-Setup-)" + tag + R"(.exe","browser_download_url":"https://)" + home +
                  "/" + tag + R"(.exe","size":5})";
    }
    // The flags go in raw right after the tag, so they must begin with a comma, as in
    // ,"draft":true.
    return R"({"tag_name":")" + tag + R"(")" + flags + R"(,"assets":[)" + assets + "]}";
}

std::string list(const std::vector<std::string>& items) {
    std::string s = "[";
    // The size exceeds 1 once an item follows the bracket, so commas stand only between items and
    // an empty input gives "[]".
    for (const std::string& i : items) s += (s.size() > 1 ? "," : "") + i;
    return s + "]";
}

Answer answered(const std::vector<std::string>& items, bool preferred = false) {
    return Answer{list(items), "", preferred};
}

TEST(Verdict, Sentences) {
    struct Case {
        const char* name;
        std::string installed;
        std::vector<Answer> answers;
        Verdict::Kind kind;
        std::string text;
    };
    // When no home answers, the first failure in the list decides the sentence, whatever fails
    // after it. The question about being online is added only when fetching failed, which includes
    // an answer with neither text nor error, and not when a text arrived but could not be read. An
    // empty list does count as an answer and gets a sentence of its own. Drafts, prereleases,
    // releases without a Setup and tags not of the v1.2.3 form are passed over, so a lower version
    // can win. "dev" has no numbers and therefore ranks below every release.
    const std::vector<Case> cases = {
        {"none", "v1.11.0", {}, Verdict::Kind::check_failed, "Could not check for updates."},
        {"fetch_error_then_unreadable", "v1.11.0",
         {Answer{"", "the host was not found", false}, Answer{"<html>", "", false}},
         Verdict::Kind::check_failed, "Could not check for updates: the host was not found. Is this computer online?"},
        {"no_text_no_error", "v1.11.0", {Answer{}}, Verdict::Kind::check_failed,
         "Could not check for updates. Is this computer online?"},
        {"unreadable_then_fetch_error", "v1.11.0",
         {Answer{"{}", "", false}, Answer{"", "timed out", false}}, Verdict::Kind::check_failed,
         "Could not check for updates: the releases list could not be read (not a list of releases)."},
        {"unreadable_offset", "v1.11.0", {Answer{"[1,", "", false}}, Verdict::Kind::check_failed,
         "Could not check for updates: the releases list could not be read (ends early at byte 3)."},
        {"empty_lists", "v1.11.0", {answered({}), answered({})}, Verdict::Kind::check_failed,
         "Could not check for updates: no release of Korvash 3 Vevazur was found."},
        {"newest", "v1.11.0", {answered({release("v1.11.0", "a")})}, Verdict::Kind::newest,
         "This is the newest Korvash 3 Vevazur (1.11.0)."},
        {"installed_newer", "v1.12.1", {answered({release("v1.12.0", "a")})}, Verdict::Kind::newest,
         "This is the newest Korvash 3 Vevazur (1.12.1)."},
        {"newer", "v1.11.0", {answered({release("v1.12.0", "a")})}, Verdict::Kind::newer,
         "Korvash 3 Vevazur 1.12.0 is out (this is 1.11.0)."},
        {"installed_without_digits", "dev", {answered({release("v1.0.0", "a")})}, Verdict::Kind::newer,
         "Korvash 3 Vevazur 1.0.0 is out (this is dev)."},
        {"draft_skipped", "v1.0.0",
         {answered({release("v1.12.0", "a", true, R"(,"draft":true)")}), answered({release("v1.11.5", "b")})},
         Verdict::Kind::newer, "Korvash 3 Vevazur 1.11.5 is out (this is 1.0.0)."},
        {"prerelease_skipped", "v1.0.0",
         {answered({release("v1.12.0", "a", true, R"(,"prerelease":true)"), release("v1.1.0", "a")})},
         Verdict::Kind::newer, "Korvash 3 Vevazur 1.1.0 is out (this is 1.0.0)."},
        {"no_setup_skipped", "v1.0.0", {answered({release("v1.13.0", "a", false), release("v1.12.0", "a")})},
         Verdict::Kind::newer, "Korvash 3 Vevazur 1.12.0 is out (this is 1.0.0)."},
        {"not_release_tags", "v1.0.0",
         {answered({release("v1.12", "a"), release("v9.0.0-rc", "a"), release("v1.0.1", "a")})},
         Verdict::Kind::newer, "Korvash 3 Vevazur 1.0.1 is out (this is 1.0.0)."},
        {"failure_after_an_answer_not_mentioned", "v1.0.0",
         {Answer{"", "refused", false}, answered({release("v1.0.0", "a")})}, Verdict::Kind::newest,
         "This is the newest Korvash 3 Vevazur (1.0.0)."},
    };
    for (const Case& c : cases) {
        const Verdict v = judge_windows(c.installed, c.answers);
        EXPECT_EQ(v.kind, c.kind) << c.name;
        EXPECT_EQ(v.text, c.text) << c.name;
        // A failed check must not hand over a release, so the empty tag is checked for each such
        // case.
        if (v.kind == Verdict::Kind::check_failed) {
            EXPECT_TRUE(v.release.tag.empty()) << c.name;
        }
        // The seed has the installed version on its first line and the answers' texts after it;
        // errors and preferred marks are not stored.
        std::string seed = c.installed + "\n";
        for (const Answer& a : c.answers) seed += a.text + "\n";
        kv3test::save_seed("fuzz_releases", std::string("verdict-") + c.name, seed);
    }
}

TEST(Verdict, ThePreferredHomesCopyWithTheOthersAsMirrors) {
    // Three homes offer the same version. The second is preferred and supplies the release
    // although it is not first. The first becomes a mirror, and the third, which has no assets,
    // does not, leaving one mirror.
    const std::vector<Answer> answers = {
        answered({release("v1.12.0", "first")}),
        answered({release("v1.12.0", "second")}, true),
        answered({R"({"tag_name":"v1.12.0","assets":[]})"}),
    };
    const Verdict v = judge_windows("v1.11.0", answers);
    ASSERT_EQ(v.kind, Verdict::Kind::newer);
    ASSERT_EQ(v.release.assets.size(), 2u);
    EXPECT_EQ(v.release.assets[1].url, "https://second/v1.12.0.exe");
    ASSERT_EQ(v.release.mirrors.size(), 1u);
    EXPECT_EQ(v.release.mirrors[0][1].url, "https://first/v1.12.0.exe");

    // Among equal versions the earliest in the pool is the best.
    const Verdict tie = judge(
        "v1", {answered({R"({"tag_name":"v2.0.0","assets":[{"name":"KV3-Vevazur-2-mac.dmg","browser_download_url":"u1"}]})",
                         R"({"tag_name":"v2.0.00","assets":[{"name":"KV3-Vevazur-2-mac.dmg","browser_download_url":"u2"}]})"})},
        mac);
    EXPECT_EQ(tie.release.tag, "v2.0.0");
}

TEST(Verdict, GatherAndPick) {
    const std::vector<Answer> answers = {
        Answer{"", "down", false},
        answered({release("v1.0.0", "a"), release("v1.0.0", "a", true, R"(,"draft":true)")}, true),
        Answer{"nope", "", false},
        answered({release("v1.0.0", "b", false)}),
    };
    const Gathered g = gather_answers(answers);
    // Only the second and fourth answers can be read. Their 2 + 1 releases are all pooled, the
    // draft included, since gathering does not filter drafts. Each release takes its answer's
    // preferred mark at the same index, hence true, true, false.
    EXPECT_EQ(g.answered, 2);
    // This points into the list passed in and not to a copy, so that list must outlive the result.
    EXPECT_EQ(g.first_failed, &answers[0]);
    // Stays empty because the first failure was a fetch error; the unreadable "nope" came later
    // and is not reported.
    EXPECT_EQ(g.error, "");
    ASSERT_EQ(g.releases.size(), 3u);
    EXPECT_EQ(g.marks, (std::vector<bool>{true, true, false}));

    Release chosen;
    chosen.tag = "v1.0.0";
    // A test that refuses every copy gives a release with an empty tag, which is how callers
    // recognise that nothing was picked.
    const Release none = pick_release(g, chosen, [](const Release&) { return false; });
    EXPECT_TRUE(none.tag.empty());
    // The test passes only the second home's copy; the preferred one is a mirror.
    const Release picked = pick_release(g, chosen, [](const Release& r) { return r.assets.size() == 1; });
    EXPECT_EQ(picked.assets[0].url, "https://b/notes");
    ASSERT_EQ(picked.mirrors.size(), 1u);
    EXPECT_EQ(picked.mirrors[0].size(), 2u);

    // With the order turned round, the unreadable text is the first failure and its reason is
    // kept. The answers are a temporary here, so first_failed must not be used after this
    // statement.
    const Gathered unread = gather_answers({Answer{"nope", "", false}, Answer{"", "down", false}});
    EXPECT_EQ(unread.error, "not JSON at byte 0");
}

}  // namespace
