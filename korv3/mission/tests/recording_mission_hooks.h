#pragma once
// A test-only MissionHooks made from the same table as the interface: every
// operation writes one line "name(arguments)" with the arguments the default
// body would report (constants included), and answers from a script: first
// the answer given for the exact line, then the one given for the name, else
// 0. Texts and records that the hand-written rows answer are set directly.
// unload_world and unload_mission do what the working hooks do (run the
// mission module's unloads) after their line.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"

namespace kv3test {

// One argument as a trace shows it: texts quoted, floats as %g, whole
// numbers in decimal below 65536 in size and in hex above (handles, old
// addresses).
inline std::string trace_value(const char* text) {
    return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}
inline std::string trace_value(char* text) {
    return trace_value(static_cast<const char*>(text));
}
inline std::string trace_value(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
template <class T>
requires std::is_integral_v<T> std::string trace_value(T v) {
    const auto wide = static_cast<long long>(v);
    char buf[32];
    if (wide >= 0x10000 || wide <= -0x10000) {
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(static_cast<std::uint32_t>(wide)));
    } else {
        std::snprintf(buf, sizeof buf, "%lld", wide);
    }
    return buf;
}

template <class T>
long long numeric(T v) {
    if constexpr (std::is_integral_v<T>) {
        return static_cast<long long>(v);
    } else {
        return 0;
    }
}

class RecordingMissionHooks : public korv3::MissionHooks {
public:
    std::vector<std::string> lines;
    // Answers by exact line, then by name.
    std::map<std::string, std::int64_t> answers;
    // The hand-written rows' answers.
    korv3::ScreenRecord screen{};
    std::int32_t texture_total = 0;
    std::int32_t texture_available = 0;
    std::string driver = "";
    std::string screen_mode = "";
    std::string version = "";
    std::string message = "";
    // Called after each line is written: lets a test act from inside a call
    // (an objective asking for a cue while its group is updated).
    std::function<void(const std::string& line)> on_call;

    std::string text() const {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    std::int64_t answer_for(const std::string& line, const char* name) const {
        if (auto it = answers.find(line); it != answers.end()) return it->second;
        if (auto it = answers.find(name); it != answers.end()) return it->second;
        return 0;
    }

    template <class R>
    struct Record {
        RecordingMissionHooks* self;
        const char* name;

        template <class... A>
        R operator()(A... args) const {
            std::string line = name;
            line += "(";
            bool first = true;
            ((line += (first ? "" : ", ") + trace_value(args), first = false), ...);
            line += ")";
            self->lines.push_back(line);
            if (self->on_call) self->on_call(line);
            const std::int64_t answer = self->answer_for(line, name);
            if constexpr (sizeof...(A) == 1) {
                // The working hooks run the mission unload for this slot.
                if (std::strcmp(name, "unload_mission") == 0) {
                    const long long full = (numeric(args), ...);
                    korv3::unload_mission(korv3::mission_state(), full != 0);
                }
            }
            return qgame::hook_result<R>(answer);
        }
    };

#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) \
    R NAME PARAMS override {                   \
        return Record<R>{this, #NAME} ARGS;    \
    }
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mission/mission_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

    korv3::ScreenRecord screen_rect() override {
        lines.push_back("screen_rect()");
        return screen;
    }
    std::int32_t texture_memory(std::int32_t value, std::int32_t* total, std::int32_t* available) override {
        const std::int32_t answer = Record<std::int32_t>{this, "texture_memory"}(value);
        *total = texture_total;
        *available = texture_available;
        return answer;
    }
    const char* driver_name() override {
        lines.push_back("driver_name()");
        return driver.c_str();
    }
    const char* screen_mode_text() override {
        lines.push_back("screen_mode_text()");
        return screen_mode.c_str();
    }
    const char* version_text() override {
        lines.push_back("version_text()");
        return version.c_str();
    }
    const char* message_text(std::int32_t number) override {
        lines.push_back("message_text(" + trace_value(number) + ")");
        return message.c_str();
    }
    std::int32_t unload_world() override {
        lines.push_back("unload_world()");
        return MissionHooks::unload_world();
    }
    void set_clock(float seconds) override {
        lines.push_back("set_clock(" + trace_value(seconds) + ")");
    }
    void fill_default_calls() override {
        lines.push_back("fill_default_calls()");
    }
};

}  // namespace kv3test
