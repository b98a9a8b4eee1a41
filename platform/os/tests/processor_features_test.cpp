// What the program asks of the processor agrees with what the system says
// the processor has (Linux lists it in /proc/cpuinfo), and asking again gives
// the same answers.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/os/processor_features.h"

namespace {

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
std::set<std::string> listed_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string w; words >> w;) flags.insert(w);
        return flags;
    }
    return {};
}

TEST(ProcessorFeatures, TheAnswersAreTheFlagsTheSystemLists) {
    const std::set<std::string> flags = listed_flags();
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    const auto has = [&](const char* f) { return flags.count(f) != 0; };
    const struct {
        const char* what;
        bool (*asked)();
        bool listed;
    } cases[] = {
        // The system lists a vector extension only when it keeps its registers.
        {"avx2", platform::os::processor_has_avx2, has("avx2")},
        {"clmul", platform::os::processor_has_clmul, has("pclmulqdq") && has("ssse3")},
        {"sha", platform::os::processor_has_sha, has("sha_ni") && has("ssse3") && has("sse4_1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.asked(), c.listed);
        EXPECT_EQ(c.asked(), c.asked());
    }
}
#endif

}  // namespace
