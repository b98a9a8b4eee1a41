// Release lists: the whole input as one list, then as the verdict's input: the
// first line is the installed version and every further line one home's answer
// (an empty line a failed request), judged for each platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/update/releases.h"
#include "upgrades/update/verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace upgrades::update;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<Release> releases;
    std::string error;
    if (read_releases(text, releases, error)) {
        for (const Release& r : releases) {
            (void)is_release_tag(r.tag);
            (void)strip_v(r.tag);
            (void)version_order(r.tag, "v1.11.0");
        }
    }

    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t lf = text.find('\n');
        lines.push_back(text.substr(0, lf));
        if (lf == std::string_view::npos || lines.size() > 8) break;
        text.remove_prefix(lf + 1);
    }
    const std::string installed(lines[0]);
    std::vector<Answer> answers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        answers.push_back(Answer{std::string(lines[i]), "no answer", i % 2 == 0});
    }
    for (std::int32_t platform = 0; platform < 3; ++platform) {
        const Verdict v = judge(installed, answers, platform);
        if (v.kind != Verdict::Kind::check_failed && v.release.tag.empty()) __builtin_trap();
    }
    return 0;
}
