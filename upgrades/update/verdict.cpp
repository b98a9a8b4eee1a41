/*
 * Turns the fetched release lists into one verdict for the launcher. judge pools the answers
 * through gather_answers, finds the highest version in the pool with an asset for the platform,
 * then has pick_release choose which copy of that tag to hand out. The pool keeps a pointer into
 * the caller's answers, so those must outlive it.
 */
#include "upgrades/update/verdict.h"

namespace upgrades::update {

namespace {

constexpr std::string_view kCouldNot = "Could not check for updates";

std::string failed_text(const Gathered& g) {
    std::string text(kCouldNot);
    // Reached with no failed answer only when the answer list itself was empty.
    if (!g.first_failed) return text + ".";
    if (!g.first_failed->text.empty()) return text + ": the releases list could not be read (" + g.error + ").";
    if (!g.first_failed->error.empty()) text += ": " + g.first_failed->error;
    return text + ". Is this computer online?";
}

}  // namespace

Gathered gather_answers(const std::vector<Answer>& answers) {
    Gathered g;
    for (const Answer& a : answers) {
        if (a.text.empty()) {
            // Only the first failure is kept, so g.error always belongs to first_failed and stays
            // empty when that answer had no text.
            if (!g.first_failed) g.first_failed = &a;
            continue;
        }
        std::vector<Release> read;
        std::string error;
        if (read_releases(a.text, read, error)) {
            ++g.answered;
            for (Release& r : read) {
                g.releases.push_back(std::move(r));
                g.marks.push_back(a.preferred);
            }
        } else if (!g.first_failed) {
            g.first_failed = &a;
            g.error = std::move(error);
        }
    }
    return g;
}

Release pick_release(const Gathered& g, const Release& chosen, const std::function<bool(const Release&)>& test) {
    std::vector<const Release*> candidates;
    // Two passes put preferred copies first while keeping pool order within each group: marks
    // false, true, true give candidates 1, 2, 0.
    for (bool preferred : {true, false}) {
        for (std::size_t i = 0; i < g.releases.size(); ++i) {
            const Release& r = g.releases[i];
            if (g.marks[i] == preferred && r.tag == chosen.tag && !r.draft && !r.prerelease) candidates.push_back(&r);
        }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!test(*candidates[i])) continue;
        Release result = *candidates[i];
        result.mirrors.clear();
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            // Copies that failed the test still serve as mirrors if they list assets.
            if (j != i && !candidates[j]->assets.empty()) result.mirrors.push_back(candidates[j]->assets);
        }
        return result;
    }
    return Release{};
}

Verdict judge(std::string_view installed, const std::vector<Answer>& answers, std::int32_t platform) {
    Verdict v;
    const Gathered g = gather_answers(answers);
    if (g.answered == 0) {
        v.text = failed_text(g);
        return v;
    }
    const Release* best = nullptr;
    for (const Release& r : g.releases) {
        if (r.draft || r.prerelease || !is_release_tag(r.tag) || !r.asset_for(platform)) continue;
        // On a tie the earlier release stays; which copy is used is settled by pick_release.
        if (!best || version_order(r.tag, best->tag) == 1) best = &r;
    }
    if (!best) {
        v.text = std::string(kCouldNot) + ": no release of Korvash 3 Vevazur was found.";
        return v;
    }
    // At least the copy behind best passes this test, so the result is never the empty Release.
    v.release = pick_release(g, *best, [platform](const Release& r) { return r.asset_for(platform).has_value(); });
    // An installed text without version numbers cannot be compared, so the found release is
    // reported as newer.
    if (!version_numbers(installed).empty() && version_order(best->tag, installed) <= 0) {
        v.kind = Verdict::Kind::newest;
        v.text = "This is the newest Korvash 3 Vevazur (" + strip_v(installed) + ").";
    } else {
        v.kind = Verdict::Kind::newer;
        v.text = "Korvash 3 Vevazur " + strip_v(best->tag) + " is out (this is " + strip_v(installed) + ").";
    }
    return v;
}

Verdict judge_windows(std::string_view installed, const std::vector<Answer>& answers) {
    return judge(installed, answers, windows);
}

}  // namespace upgrades::update
