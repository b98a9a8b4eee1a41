#pragma once
// A test-only BrainHooks made from the same table as the interface, over a
// small world of fake entities. Every reporting operation writes one line
// "name(arguments)" with the arguments its default would report and answers
// from a script (the answer given for the exact line, then for the name, else
// 0); the names in `quiet` write no line. The hand-written operations that a
// test world needs answer from the fake entities: positions, records (each
// entity's AiTarget), the clock, object handles; the AI's own bodies are
// kept.

#include <bit>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/brain_hooks.h"

namespace kv3test {

inline std::string brain_trace_value(const char* text) {
    return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}
inline std::string brain_trace_value(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
template <class T>
requires std::is_integral_v<T> std::string brain_trace_value(T v) {
    const auto wide = static_cast<long long>(v);
    char buf[32];
    if (wide >= 0x10000 || wide <= -0x10000) {
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(static_cast<std::uint32_t>(wide)));
    } else {
        std::snprintf(buf, sizeof buf, "%lld", wide);
    }
    return buf;
}

struct FakeEntity {
    korv3::ai::AiTarget record;
    float position[3] = {0.0f, 0.0f, 0.0f};
};

class RecordingBrainHooks : public korv3::ai::BrainHooks {
public:
    std::vector<std::string> lines;
    std::map<std::string, std::int64_t> answers;
    std::set<std::string> quiet = {"mission_time", "option_value_a"};
    std::map<korv3::ai::EntityHandle, FakeEntity> entities;
    std::map<void*, korv3::ai::EntityHandle> handles;
    float now = 0.0f;
    std::int32_t live_allocations = 0;
    std::vector<std::int32_t> voices;

    // The fake records' vehicle nets go before the hooks they announce to.
    ~RecordingBrainHooks() override {
        for (auto& [h, e] : entities) e.record.vehicle_net.reset();
    }

    FakeEntity& entity(korv3::ai::EntityHandle h) { return entities[h]; }

    void answer_float(const std::string& key, float v) { answers[key] = std::bit_cast<std::uint32_t>(v); }

    std::string text() const {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }

    std::int64_t answer_for(const std::string& line, const char* name) const {
        if (auto it = answers.find(line); it != answers.end()) return it->second;
        if (auto it = answers.find(name); it != answers.end()) return it->second;
        return 0;
    }

    template <class R>
    struct Record {
        RecordingBrainHooks* self;
        const char* name;

        template <class... A>
        R operator()(A... args) const {
            std::string line = name;
            line += "(";
            bool first = true;
            ((line += (first ? "" : ", ") + brain_trace_value(args), first = false), ...);
            line += ")";
            if (!self->quiet.contains(name)) self->lines.push_back(line);
            if constexpr (std::is_same_v<R, float>) {
                if (std::strcmp(name, "mission_time") == 0) return self->now;
            }
            return qgame::hook_result<R>(self->answer_for(line, name));
        }
    };

    KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) \
    R NAME PARAMS override {                   \
        return Record<R>{this, #NAME} ARGS;    \
    }
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/brain_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
    KV3_HOOK_DEFAULTS_END

    void object_created(std::int32_t size, void*) override {
        ++live_allocations;
        lines.push_back("object_created(" + brain_trace_value(size) + ")");
    }
    void object_freed(void*) override {
        --live_allocations;
        lines.push_back("object_freed()");
    }
    korv3::ai::EntityHandle handle_for(void* object) override {
        if (object == nullptr) return 0;
        auto it = handles.find(object);
        return it != handles.end() ? it->second : 0;
    }
    void position(korv3::ai::EntityHandle h, float* point) override {
        auto it = entities.find(h);
        for (int i = 0; i < 3; ++i) point[i] = it != entities.end() ? it->second.position[i] : 0.0f;
    }
    korv3::ai::AiTarget* target_of(korv3::ai::EntityHandle h) override {
        auto it = entities.find(h);
        return it != entities.end() ? &it->second.record : nullptr;
    }
    korv3::ai::RadioSet* play_voice(korv3::ai::Brain* brain, std::int32_t index) override {
        lines.push_back("play_voice(" + brain_trace_value(index) + ")");
        voices.push_back(index);
        return BrainHooks::play_voice(brain, index);
    }
};

}  // namespace kv3test
