#pragma once
// A recording hook object for tests of an interface's reporting defaults: each
// report becomes one line, the label then each argument's word in hexadecimal
// (a text in quotes), so a table of expected lines can be compared whole.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qgame/unported.h"

namespace kv3test {

inline std::string unported_line(const char* name, qgame::UnportedArgs args) {
    std::string line = name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        line += i == 0 ? " " : ",";
        if (args[i].text != nullptr) {
            line += "\"" + std::string(args[i].text) + "\"";
        } else {
            char word[16];
            std::snprintf(word, sizeof word, "%x", args[i].value);
            line += word;
        }
    }
    return line;
}

// Hooks: the interface under test; its defaults report through `unported`.
template <class Hooks>
class TraceRecording : public Hooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        trace.push_back(unported_line(name, args));
        return answer;
    }
    std::vector<std::string> trace;
    std::int64_t answer = 0;
};

}  // namespace kv3test
