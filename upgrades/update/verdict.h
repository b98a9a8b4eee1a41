#pragma once
// The release homes' answers gathered into one pool, the pick of a release as
// the best home publishes it, and the verdict on whether a newer release of
// this program is out, with the sentence the launcher shows.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/update/releases.h"

namespace upgrades::update {

// One home's answer to a releases-list request.
struct Answer {
    // The body as fetched; empty when the request failed.
    std::string text;
    // Why the request failed, as the fetch worded it.
    std::string error;
    // The releases of preferred homes are picked first.
    bool preferred = false;
};

struct Gathered {
    // Every readable answer's releases, answer by answer.
    std::vector<Release> releases;
    // In step with `releases`: the preferred flag of the answer it came from.
    std::vector<bool> marks;
    // Answers whose text read as a releases list (an empty list counts).
    std::int32_t answered = 0;
    // The first answer without text or with an unreadable one; it points into
    // the caller's list.
    const Answer* first_failed = nullptr;
    // The read error of `first_failed` when its text was unreadable.
    std::string error;
};

struct Verdict {
    enum class Kind : std::int32_t {
        newer = 0,
        newest = 1,
        check_failed = 2,
    };
    Kind kind = Kind::check_failed;
    // The chosen release with its mirrors; empty when the check failed.
    Release release;
    // The sentence for the player.
    std::string text;
};

Gathered gather_answers(const std::vector<Answer>& answers);

// The chosen release's record from the best home whose copy passes `test`
// (preferred homes first), with the other homes' asset lists as mirrors; an
// empty Release when no copy passes.
Release pick_release(const Gathered& gathered, const Release& chosen, const std::function<bool(const Release&)>& test);

// Whether a newer release than `installed` (the running program's version text)
// is out for the platform.
Verdict judge(std::string_view installed, const std::vector<Answer>& answers, std::int32_t platform);
Verdict judge_windows(std::string_view installed, const std::vector<Answer>& answers);

}  // namespace upgrades::update
