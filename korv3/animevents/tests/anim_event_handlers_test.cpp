#include "korv3/animevents/anim_event_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

// Builds one event record: the common head, then fields by offset.
class Record {
public:
    Record(std::uint8_t kind, std::uint32_t length) : bytes_(length, 0) {
        bytes_[0] = kind;
        bytes_[1] = 2;
        std::memcpy(bytes_.data() + 4, &length, 4);
    }
    template <class T>
    Record& put(std::size_t at, T v) {
        std::memcpy(bytes_.data() + at, &v, sizeof v);
        return *this;
    }
    Record& name(std::size_t at, const char* text) {
        std::memcpy(bytes_.data() + at, text, std::strlen(text));
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> sequence_of(std::initializer_list<Record> records) {
    std::vector<std::uint8_t> data;
    for (const auto& r : records) data.insert(data.end(), r.bytes().begin(), r.bytes().end());
    return data;
}

struct Played {
    std::uint64_t sound;
    float volume;
};
std::vector<Played>& played() {
    static std::vector<Played> p;
    return p;
}
std::vector<AnimSurface>& ground() {
    static std::vector<AnimSurface> g;
    return g;
}
std::string& detonated() {
    static std::string s;
    return s;
}

class AnimEvents : public scene_test::Scene {
protected:
    // The light and world classes' rows stay, so their nodes free their records.
    AnimEvents() : scene_test::Scene(true) {}
    void SetUp() override {
        scene_test::Scene::SetUp();
        qeff::anim_table() = qeff::AnimTable{};
        qeff::anim_event_callbacks() = qeff::AnimEventCallbacks{};
        qeff::anim_event_ops_reset();
        install_anim_event_handlers();
        played().clear();
        ground().clear();
        detonated().clear();
        auto& cb = qeff::anim_event_callbacks();
        cb.play_sound = [](std::uint64_t, std::uint64_t sound, float volume) {
            played().push_back({sound, volume});
        };
        cb.play_sound_at = [](std::uint64_t, std::uint64_t sound, const float*, float volume) {
            played().push_back({sound, volume});
        };
        cb.ground_query = [](std::uint64_t, qcls::Node*, float, float, float, void* out) {
            *static_cast<std::vector<AnimSurface>*>(out) = ground();
        };
        cb.detonate_weapon = [](std::uint64_t, const char* weapon, const float*) { detonated() = weapon; };
        world_ = qcls::object3d_create();  // the scene's top
        entry_.nodes.resize(3);
        for (int i = 1; i < 3; ++i) {
            qcls::Node* n = qcls::object3d_create();
            qcls::node_add_child(world_, n);
            entry_.nodes[static_cast<std::size_t>(i)].node = n;
        }
        entry_.static_sounds.resize(3);
        for (int i = 0; i < 3; ++i)
            entry_.static_sounds[static_cast<std::size_t>(i)].handle = 100u + static_cast<unsigned>(i);
        entry_.sequences.resize(2);
        std::strcpy(entry_.sequences[1].name, "bounce");
        entry_.sequences[1].state = qeff::kSeqDormant;
    }
    void TearDown() override {
        qeff::anim_event_ops_reset();
        qeff::anim_event_callbacks() = qeff::AnimEventCallbacks{};
        scene_test::Scene::TearDown();
    }

    // Runs the one record as the current event of a sequence; `first` as on
    // the event's first call.
    int run(std::vector<std::uint8_t>& data, float dt, bool first = true, float event_time = 0) {
        seq_.data = data;
        seq_.current = 0;
        seq_.state = first ? qeff::kSeqEntering : qeff::kSeqInside;
        seq_.event_time = event_time;
        qeff::anim_table().frame_time_left = dt;
        const int r = qeff::anim_event_ops().ops[data[0]](&entry_, &seq_, seq_.data.data());
        data = seq_.data;
        return r;
    }
    qcls::Node* node(int i) { return entry_.nodes[static_cast<std::size_t>(i)].node; }
    std::array<float, 3> translate(int i) {
        std::array<float, 3> t{};
        qcls::object3d_get_translate(node(i), &t[0], &t[1], &t[2]);
        return t;
    }

    qcls::Node* world_ = nullptr;
    qeff::AnimEntry entry_;
    qeff::AnimSequence seq_;
};

TEST_F(AnimEvents, MinimumSizesComeFromTheRunnersTable) {
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {10, 332}, {11, 144}, {4, 132}, {12, 36}, {41, 36}};
    for (const auto& [kind, size] : cases) EXPECT_EQ(qeff::anim_event_min_length(kind), size) << int(kind);
}

// Every installed kind runs on a zeroed full-size record over the fake scene,
// and refuses a record one byte short of its fields (read from an exact-size
// buffer, so a read past it is caught by the address checker).
TEST_F(AnimEvents, EveryKindRunsAndATruncatedRecordIsRefused) {
    for (int kind = 1; kind <= qeff::kEventKindCount; ++kind) {
        const qeff::AnimEventOp op = qeff::anim_event_ops().ops[kind];
        if (op == nullptr) continue;
        const std::uint32_t need = qeff::anim_event_min_length(static_cast<std::uint8_t>(kind));
        {
            Record r(static_cast<std::uint8_t>(kind), need);
            if (need >= 18) r.put<std::int16_t>(16, 1);
            auto data = r.bytes();
            const int result = run(data, 0.1f);
            EXPECT_GE(result, 0) << kind;
            EXPECT_LE(result, 2) << kind;
        }
        if (kind >= 36 || need <= qeff::kEventHeaderSize)
            continue;  // the runner's own kinds; head-only kinds
        Record short_record(static_cast<std::uint8_t>(kind), need - 1);
        auto bytes = short_record.bytes();
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        seq_.state = qeff::kSeqEntering;
        seq_.current = 0;
        EXPECT_EQ(op(&entry_, &seq_, exact.get()), 2) << kind;
    }
}

// Each kind's full-size record, as the load check accepts it, is a seed of
// the event handlers' fuzz target; so is one sequence of them all.
TEST_F(AnimEvents, FullSizeRecordsAreTheFuzzTargetsSeeds) {
    std::string all;
    for (int kind = 1; kind <= qeff::kEventKindCount; ++kind) {
        if (qeff::anim_event_ops().ops[kind] == nullptr) continue;
        Record r(static_cast<std::uint8_t>(kind), qeff::anim_event_min_length(static_cast<std::uint8_t>(kind)));
        if (r.bytes().size() >= 18) r.put<std::int16_t>(16, 1);
        const std::string bytes(r.bytes().begin(), r.bytes().end());
        const char* reason = nullptr;
        if (!qeff::anim_events_check(entry_, r.bytes(), 1, &reason)) continue;
        kv3test::save_seed("fuzz_anim_events", "kind-" + std::to_string(kind), bytes);
        all += bytes;
    }
    ASSERT_FALSE(all.empty());
    kv3test::save_seed("fuzz_anim_events", "every-kind", all);
}

TEST_F(AnimEvents, SoundOffDoesNothing) {
    auto data = Record(1, 28).put<std::int16_t>(12, 1).bytes();
    qeff::anim_table().sounds_enabled = 0;
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_TRUE(played().empty());
    qeff::anim_table().sounds_enabled = 1;
    EXPECT_EQ(run(data, 0.1f), 2);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].sound, 101u);
}

TEST_F(AnimEvents, IndexesPastTheirListsDoNothing) {
    auto sound = Record(1, 28).put<std::int16_t>(12, 7).bytes();
    EXPECT_EQ(run(sound, 0.1f), 2);
    EXPECT_TRUE(played().empty());
    auto active = Record(6, 18).put<std::uint32_t>(12, 0).put<std::int16_t>(16, 9).bytes();
    EXPECT_EQ(run(active, 0.1f), 2);
    auto call = Record(22, 48).put<std::int32_t>(44, 55).bytes();  // no sequence of that index or name
    EXPECT_EQ(run(call, 0.1f), 2);
}

TEST_F(AnimEvents, FromToShortensTheFrameAtItsEnd) {
    Record r(11, 144);
    r.put<std::uint32_t>(12, 1)
        .put<std::int32_t>(16, 1)
        .put<float>(56, 10.0f)
        .put<float>(44, 7.0f)
        .put<float>(140, 1.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f, true, 0.1f), 1);
    EXPECT_NEAR(translate(1)[0], 1.0f, 1e-5);
    EXPECT_NEAR(qeff::anim_table().frame_time_left, 0.0f, 1e-6);
    // The run time ends 0.05 s into this frame: the rest is left for the next event.
    EXPECT_EQ(run(data, 0.1f, false, 1.05f), 2);
    EXPECT_NEAR(qeff::anim_table().frame_time_left, 0.05f, 1e-6);
    EXPECT_FLOAT_EQ(translate(1)[0], 7.0f);
}

// The motion sets its "from" pose on its first call and its "to" pose at its
// end, each part only where the flags name it; with no steps between, the
// node holds exactly the pose of the record.
TEST_F(AnimEvents, FromToSetsBothPosesByItsFlags) {
    struct Pose {
        std::size_t scale, rotate, translate, opacity;
    };
    const Pose from{104, 68, 32, 20};
    const Pose to{116, 80, 44, 24};
    for (const std::uint32_t flags : {15u, 4u | 1u}) {
        Record r(11, 144);
        r.put<std::uint32_t>(12, flags).put<std::int32_t>(16, 1).put<float>(140, 1.0f);
        for (const bool end : {false, true}) {
            const Pose& p = end ? to : from;
            const float base = end ? 5.0f : 1.0f;
            for (std::size_t k = 0; k < 3; ++k) {
                r.put<float>(p.scale + 4 * k, base + static_cast<float>(k));
                r.put<float>(p.rotate + 4 * k, base + 0.1f * static_cast<float>(k));
                r.put<float>(p.translate + 4 * k, base * 10.0f + static_cast<float>(k));
            }
            r.put<float>(p.opacity, base / 10.0f);
        }
        auto data = r.bytes();
        qcls::Node* n = node(1);
        qcls::object3d_set_rotate(n, -1.0f, -1.0f, -1.0f);
        const float alpha_before = qcls::object3d_data(n)->alpha;
        for (const bool end : {false, true}) {
            SCOPED_TRACE(std::to_string(flags) + (end ? " to" : " from"));
            run(data, 0.1f, !end, end ? 1.05f : 0.1f);
            const float base = end ? 5.0f : 1.0f;
            float sc[3], ro[3];
            qcls::object3d_get_scale(n, &sc[0], &sc[1], &sc[2]);
            qcls::object3d_get_rotate(n, &ro[0], &ro[1], &ro[2]);
            EXPECT_FLOAT_EQ(sc[2], base + 2.0f);
            EXPECT_FLOAT_EQ(translate(1)[1], base * 10.0f + 1.0f);
            if (flags & 2) {
                EXPECT_FLOAT_EQ(ro[2], base + 0.2f);
            } else {
                EXPECT_FLOAT_EQ(ro[2], -1.0f);
            }
            if (flags & 8) {
                EXPECT_FLOAT_EQ(qcls::object3d_data(n)->alpha, base / 10.0f);
            } else {
                EXPECT_FLOAT_EQ(qcls::object3d_data(n)->alpha, alpha_before);
            }
        }
    }
}

TEST_F(AnimEvents, FromToScaleKeepsItsFloor) {
    Record r(11, 144);
    r.put<std::uint32_t>(12, 4)
        .put<std::int32_t>(16, 1)
        .put<float>(104, 1.0f)
        .put<float>(108, 1.0f)
        .put<float>(112, 1.0f);
    r.put<float>(128, -100.0f).put<float>(140, 10.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f, true, 0.1f), 1);
    float s[3];
    qcls::object3d_get_scale(node(1), &s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(s[0], 0.001f);
    EXPECT_FLOAT_EQ(s[1], 1.0f);
}

// If / Elseif / Else / Endif: where the sequence goes on.
TEST_F(AnimEvents, BranchesSkipToTheRightRecord) {
    // Condition 4: the detail level (0) is at least the value.
    auto if_rec = [](float value) { return Record(31, 24).put<std::uint32_t>(12, 4).put<float>(20, value); };
    auto elseif_rec = [](float value) {
        return Record(33, 24).put<std::uint32_t>(12, 4).put<float>(20, value);
    };
    const Record body(39, 12), els(32, 12), endif(34, 12);
    struct Case {
        std::vector<std::uint8_t> data;
        int result;
        std::int32_t current;  // -2: the sequence ends
    };
    const Case cases[] = {
        {sequence_of({if_rec(0), body, els, body, endif}), 2, 0},   // holds: the runner goes on
        {sequence_of({if_rec(5), body, els, body, endif}), 0, 48},  // after the Else
        {sequence_of({if_rec(5), body, elseif_rec(9), body, elseif_rec(0), body, endif}), 0, 96},
        {sequence_of({if_rec(5), body, body}), 2, -2},  // no Else nor Endif: the end
        // The value counts as the whole number it truncates to; values out of
        // an int's range are compared as they are, and not a number fails.
        {sequence_of({if_rec(0.9f), body, els, body, endif}), 2, 0},
        {sequence_of({if_rec(1e30f), body, els, body, endif}), 0, 48},
        {sequence_of({if_rec(-1e30f), body, els, body, endif}), 2, 0},
        {sequence_of({if_rec(std::numeric_limits<float>::quiet_NaN()), body, els, body, endif}), 0, 48},
    };
    for (const auto& c : cases) {
        auto data = c.data;
        EXPECT_EQ(run(data, 0.1f), c.result);
        if (c.current == -2) {
            EXPECT_EQ(seq_.current + 24, static_cast<std::int32_t>(data.size()));
        } else {
            EXPECT_EQ(seq_.current, c.current);
        }
    }
    // An Else reached at the end of a taken branch goes to the Endif.
    auto data = sequence_of({els, body, endif});
    EXPECT_EQ(run(data, 0.1f), 0);
    EXPECT_EQ(seq_.current, 24);
}

TEST_F(AnimEvents, LoopCountsAndForever) {
    struct Case {
        std::uint32_t flags;
        float run_time;
        std::int16_t count;
        int ends_after;  // 0: never within the calls made
    };
    const Case cases[] = {{1, 0, 3, 3}, {1, 0, -1, 0}, {2, 0.25f, 0, 3}, {2, -1.0f, 0, 0}};
    for (const auto& c : cases) {
        Record r(30, 20);
        r.put<std::uint32_t>(12, c.flags);
        if (c.flags & 2) {
            r.put<float>(16, c.run_time);
        } else {
            r.put<std::int16_t>(16, c.count);
        }
        seq_ = qeff::AnimSequence{};
        seq_.data = r.bytes();
        int ended = 0;
        for (int i = 1; i <= 10 && ended == 0; ++i) {
            seq_.current = 0;
            seq_.sequence_time = 0.1f;
            if (qeff::anim_event_ops().ops[30](&entry_, &seq_, seq_.data.data()) == 2) ended = i;
        }
        EXPECT_EQ(ended, c.ends_after) << c.flags << " " << c.count << " " << c.run_time;
    }
}

TEST_F(AnimEvents, DetonateReadsTheNameOnlyWithinItsField) {
    auto data = Record(41, 36).name(12, "ABCDEFGHIJ").put<std::int16_t>(22, 1).bytes();
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_EQ(detonated(), "ABCDEFGHIJ");
}

// ---- The thrown object.

Record motion(std::uint32_t flags, float vx, float vy, float gravity) {
    Record r(10, 332);
    r.put<std::uint32_t>(12, flags | 0x4 | 0x1).put<std::int16_t>(16, 1).put<float>(24, gravity);
    r.put<float>(64, vx).put<float>(68, vy);
    for (int i = 0; i < 3; ++i) r.put<std::int16_t>(208 + 40 * static_cast<std::size_t>(i) + 32, -1);
    return r;
}

TEST_F(AnimEvents, FallingWithoutHorizontalSpeedLandsExactly) {
    qcls::object3d_set_translate(node(1), 0, 1.0f, 0);
    ground() = {{0.5f, 0, 1}};
    auto data = motion(0, 0, -10.0f, 0).bytes();
    EXPECT_EQ(run(data, 0.1f), 1);  // still faster than its (zero) acceleration: not at rest
    EXPECT_FLOAT_EQ(translate(1)[1], 0.5f);
}

TEST_F(AnimEvents, BouncesKeepAFifthOfTheSpeed) {
    qcls::object3d_set_translate(node(1), 0, 1.0f, 0);
    ground() = {{0.5f, 0, 1}};
    auto data = motion(0, 5.0f, -10.0f, 0).bytes();
    EXPECT_EQ(run(data, 0.1f), 1);
    EXPECT_NEAR(qeff::ev_get<float>(data.data(), 88), 1.0f, 1e-5);
    EXPECT_NEAR(qeff::ev_get<float>(data.data(), 92), -2.0f, 1e-5);
    EXPECT_GT(translate(1)[1], 0.5f);  // bounced up above the surface
}

TEST_F(AnimEvents, FallWithoutGroundEndsAfterFifteenSeconds) {
    auto data = motion(0, 0, -1.0f, 0).bytes();
    int result = 1;
    int frames = 0;
    bool first = true;
    while (result == 1 && frames < 1000) {
        result = run(data, 0.5f, first);
        first = false;
        ++frames;
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(frames, 31);  // 15.5 s is the first total past 15
}

TEST_F(AnimEvents, NoAltitudeFallsThroughUntilTheRunTime) {
    qcls::object3d_set_translate(node(1), 0, 1.0f, 0);
    ground() = {{0.5f, 0, 1}};
    auto data = motion(0x4000 | 0x400, 0, -10.0f, 0).put<float>(328, 1.0f).bytes();
    EXPECT_EQ(run(data, 0.5f, true, 0.5f), 1);
    EXPECT_FLOAT_EQ(translate(1)[1], -4.0f);
    EXPECT_EQ(run(data, 0.5f, false, 1.0f), 2);
}

TEST_F(AnimEvents, BounceOnGroundKindFourUsesTheThirdEntry) {
    qcls::object3d_set_translate(node(1), 0, 1.0f, 0);
    ground() = {{0.5f, 4, 1}};
    Record r = motion(0x800 | 0x1000, 5.0f, -10.0f, -9.8f);
    r.name(208 + 80, "bounce").put<std::int16_t>(208 + 80 + 34, 2).put<float>(208 + 80 + 36, 100.0f);
    auto data = r.bytes();
    run(data, 0.1f);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].sound, 102u);
    EXPECT_EQ(entry_.sequences[1].state, qeff::kSeqEntering);
    EXPECT_EQ(qeff::ev_get<std::int16_t>(data.data(), 208 + 80 + 32),
              1);  // the name is looked up once and kept
}

TEST_F(AnimEvents, ScaleShrinkStopsAtItsFloor) {
    Record r(10, 332);
    r.put<std::uint32_t>(12, 0x100).put<std::int16_t>(16, 1).put<float>(172, -50.0f);
    auto data = r.bytes();
    run(data, 0.1f);
    float s[3];
    qcls::object3d_get_scale(node(1), &s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(s[0], 0.001f);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST_F(AnimEvents, LightAnimationKeepsItsRangesSane) {
    qcls::Node* light = qcls::light_create();
    entry_.lights.resize(1);
    std::strcpy(entry_.lights[0].name, "lamp");
    entry_.lights[0].node = light;
    qcls::light_set_ranges(light, 0.5f, 0.8f);
    Record r(5, 112);
    r.name(12, "lamp")
        .put<std::int32_t>(44, -1)
        .put<float>(48, -10.0f)
        .put<float>(52, -10.0f)
        .put<float>(108, 5.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f, true, 0.1f), 1);
    float near_range = 0, far_range = 0;
    qcls::light_get_ranges(light, &near_range, &far_range);
    EXPECT_FLOAT_EQ(near_range, 1.0f);                          // below 0 becomes 1
    EXPECT_GE(far_range, 2.0f);                                 // never below near + 1
    EXPECT_EQ(qeff::ev_get<std::int32_t>(data.data(), 44), 0);  // found once and kept
    entry_.lights.clear();
    qcls::light_delete(light);
}

TEST_F(AnimEvents, AddChildOnlyOnce) {
    auto data = Record(15, 16).put<std::int16_t>(12, 1).put<std::int16_t>(14, 2).bytes();
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_EQ(node(1)->child_count, 1);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST_F(AnimEvents, CallAnimationWaitsOnlyForARunningInstance) {
    qeff::AnimEntry other;
    entry_.refs.resize(1);
    // Not found by name: nothing starts, the slot is emptied and the event finishes.
    entry_.refs[0].instance = &other;
    auto data =
        Record(24, 80).name(12, "nosuchanim").put<std::int16_t>(46, 0x10).put<std::int16_t>(50, 0).bytes();
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_EQ(entry_.refs[0].instance, nullptr);
    // Later calls wait while the instance in the slot runs.
    entry_.refs[0].instance = &other;
    other.state = qeff::kStateRunning;
    EXPECT_EQ(run(data, 0.1f, false), 1);
    other.state = qeff::kStateEnded;
    EXPECT_EQ(run(data, 0.1f, false), 2);
    EXPECT_EQ(entry_.refs[0].instance, nullptr);
    // A save index past the slots is no slot at all.
    auto far = Record(24, 80).name(12, "nosuchanim").put<std::int16_t>(50, 9).bytes();
    EXPECT_EQ(run(far, 0.1f), 2);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST_F(AnimEvents, LightStateSetsWhatItsFlagsName) {
    qcls::Node* light = qcls::light_create();
    entry_.lights.resize(1);
    std::strcpy(entry_.lights[0].name, "lamp");
    entry_.lights[0].node = light;
    qcls::light_set_color(light, 0.1f, 0.1f, 0.1f);
    qcls::light_set_ranges(light, 1.0f, 2.0f);
    Record r(4, 132);
    r.name(12, "lamp").put<std::int32_t>(44, -1).put<std::uint32_t>(48, 0x10).put<std::int32_t>(52, 1);
    r.put<float>(104, 7.0f).put<float>(108, 9.0f).put<float>(112, 0.5f).put<float>(116, 0.6f).put<float>(
        120, 0.7f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f), 2);
    float c[3], range[2];
    qcls::light_get_color(light, &c[0], &c[1], &c[2]);
    qcls::light_get_ranges(light, &range[0], &range[1]);
    EXPECT_FLOAT_EQ(c[1], 0.6f);
    EXPECT_FLOAT_EQ(range[0], 1.0f);  // flag 8 not given: the ranges stay
    entry_.lights.clear();
    qcls::light_delete(light);
}

// An active sound or light node joins the animation world's list once; an
// inactive one (or a sound node while sound is off) leaves it.
TEST_F(AnimEvents, ActiveSoundAndLightNodesJoinTheWorldsListsOnce) {
    qcls::Node* world = qcls::world_create();
    qeff::anim_table().world = world;
    qcls::Node* sound = qcls::sound_create();
    qcls::Node* light = qcls::light_create();
    entry_.dynamic_sounds.resize(1);
    std::strcpy(entry_.dynamic_sounds[0].name, "hum");
    entry_.dynamic_sounds[0].node = sound;
    entry_.lights.resize(1);
    std::strcpy(entry_.lights[0].name, "lamp");
    entry_.lights[0].node = light;
    const qcls::WorldData* w = qcls::world_data(world);
    qeff::anim_table().sounds_enabled = 1;
    for (const std::int32_t state : {1, 1, 0, 0, 1}) {
        auto s = Record(2, 72).name(12, "hum").put<std::int32_t>(44, -1).put<std::int32_t>(52, state).bytes();
        auto l = Record(4, 132).name(12, "lamp").put<std::int32_t>(44, -1).put<std::int32_t>(52, state).bytes();
        EXPECT_EQ(run(s, 0.1f), 2);
        EXPECT_EQ(run(l, 0.1f), 2);
        EXPECT_EQ(w->sound_count, state) << "state " << state;
        EXPECT_EQ(w->light_count, state) << "state " << state;
    }
    EXPECT_EQ(w->sounds[0], sound);
    EXPECT_EQ(w->lights[0], light);
    qeff::anim_table().sounds_enabled = 0;
    auto off = Record(2, 72).name(12, "hum").put<std::int32_t>(44, -1).put<std::int32_t>(52, 1).bytes();
    EXPECT_EQ(run(off, 0.1f), 2);
    EXPECT_EQ(w->sound_count, 0) << "sound off takes the node off the list";
    qcls::world_remove_light(world, light);
    qeff::anim_table().world = nullptr;
    entry_.dynamic_sounds.clear();
    entry_.lights.clear();
    qcls::sound_delete(sound);
    qcls::light_delete(light);
    qcls::world_delete(world);
}

// With its reset flag the node's texture cycle restarts and shows the frame
// (modulo the cycle's length; below 1 the first); without it nothing changes.
TEST_F(AnimEvents, CycleTextureRestartsAtItsFrameOnlyWithReset) {
    // The slots are only told apart, never read.
    alignas(16) static char storage[3][16];
    qimg::TextureSlot* textures[3] = {reinterpret_cast<qimg::TextureSlot*>(storage[0]),
                                      reinterpret_cast<qimg::TextureSlot*>(storage[1]),
                                      reinterpret_cast<qimg::TextureSlot*>(storage[2])};
    qmod::TextureCycle cycle{};
    cycle.count = 3;
    cycle.textures = textures;
    qmod::Material material{};
    material.flags = qmod::kMatCycled;
    material.cycle = &cycle;
    qmod::Polygon polygons[2] = {};
    polygons[0].material = &material;
    polygons[1].material = &material;
    qmod::Model model{};
    model.polygon_count = 2;
    model.polygons = polygons;
    node(1)->model = &model;
    const struct {
        std::uint8_t flags;
        std::int16_t frame;
        float position;
    } cases[] = {{1, 2, 2.0f}, {1, 4, 1.0f}, {1, 3, 0.0f}, {1, 0, 0.0f}, {1, -5, 0.0f}, {0, 2, 1.5f}};
    for (const auto& c : cases) {
        cycle.position = 1.5f;
        material.texture = nullptr;
        auto data = Record(17, 20).put<std::uint8_t>(12, c.flags).put<std::int16_t>(16, 1).put<std::int16_t>(
            18, c.frame).bytes();
        EXPECT_EQ(run(data, 0.1f), 2);
        EXPECT_FLOAT_EQ(cycle.position, c.position) << c.frame;
        if (c.flags & 1)
            EXPECT_EQ(material.texture, textures[static_cast<int>(c.position)]) << c.frame;
        else
            EXPECT_EQ(material.texture, nullptr);
    }
    node(1)->model = nullptr;
}

TEST_F(AnimEvents, SoundNodeWithSoundOffForgetsItsState) {
    qcls::Node* sound = qcls::sound_create();
    entry_.dynamic_sounds.resize(1);
    std::strcpy(entry_.dynamic_sounds[0].name, "hum");
    entry_.dynamic_sounds[0].node = sound;
    auto data = Record(2, 72).name(12, "hum").put<std::int32_t>(44, -1).put<std::int32_t>(52, 1).bytes();
    qeff::anim_table().sounds_enabled = 0;
    EXPECT_EQ(run(data, 0.1f), 2);
    EXPECT_EQ(qeff::ev_get<std::int32_t>(data.data(), 52), 0);
    EXPECT_EQ(qeff::ev_get<std::int32_t>(data.data(), 44), 0);
    entry_.dynamic_sounds.clear();
    qcls::sound_delete(sound);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST_F(AnimEvents, ConnectorStretchesBetweenItsPointsAndWaitsForMaxLength) {
    // From (0, 0, 0) to (0, 0, -10); max_length 20 keeps it running.
    Record r(18, 88);
    r.put<std::uint32_t>(12, 0x8 | 0x100 | 0x8000).put<std::int16_t>(16, 1).put<float>(44, -10.0f);
    r.put<float>(80, 0.5f).put<float>(84, 20.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f, true, 0.1f), 1);
    float s[3];
    qcls::object3d_get_scale(node(1), &s[0], &s[1], &s[2]);
    EXPECT_NEAR(s[2], qmath::fast_sqrt(100.0f), 1e-5);  // the approximate square root of the distance squared
    EXPECT_EQ(run(data, 0.1f, false, 0.6f), 1);         // past its run time, still within max_length
    qeff::ev_put<float>(data.data(), 84, 5.0f);
    EXPECT_EQ(run(data, 0.1f, false, 0.7f), 2);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// Two linear translation segments: 0-1 s from x 0 at 10/s, then 1-2 s from x
// 10 at -5/s.
Record si_script() {
    Record r(12, 36 + 2 * (12 + 76));
    r.put<std::int32_t>(12, 1);
    std::size_t at = 36;
    const float seg[2][4] = {{0, 1, 0, 10}, {1, 2, 10, -5}};
    for (const auto& sg : seg) {
        r.put<std::uint32_t>(at, 1).put<float>(at + 4, sg[0]).put<float>(at + 8, sg[1]);
        r.put<float>(at + 12, sg[2]).put<float>(at + 12 + 16, sg[3]);
        at += 12 + 76;
    }
    return r;
}

TEST_F(AnimEvents, SiScriptRunsItsSegmentsInTurn) {
    auto data = si_script().bytes();
    EXPECT_EQ(run(data, 0.5f, true, 0.5f), 1);
    EXPECT_FLOAT_EQ(translate(1)[0], 5.0f);
    EXPECT_EQ(run(data, 0.5f, false, 1.5f), 1);  // into the second segment
    EXPECT_FLOAT_EQ(translate(1)[0], 7.5f);
    EXPECT_EQ(qeff::ev_get<std::int32_t>(data.data(), 32), 1);
    EXPECT_EQ(run(data, 0.5f, false, 2.25f), 2);
    EXPECT_FLOAT_EQ(translate(1)[0], 5.0f);
    EXPECT_NEAR(qeff::anim_table().frame_time_left, 0.25f, 1e-6);
}

TEST_F(AnimEvents, SiScriptSegmentPastTheRecordIsRefused) {
    auto data = si_script().bytes();
    // The first segment claims rotation and scale too: it no longer fits.
    qeff::ev_put<std::uint32_t>(data.data(), 36, 7u);
    EXPECT_EQ(run(data, 0.5f, true, 0.5f), 2);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST_F(AnimEvents, CameraTakesTheEndRotationAsAnObjectDoes) {
    qcls::Node* camera = qcls::camera_create();
    entry_.nodes.push_back({});
    entry_.nodes.back().node = camera;
    Record r(11, 144);
    r.put<std::uint32_t>(12, 2).put<std::int32_t>(16, 3).put<float>(84, 0.75f).put<float>(140, 1.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f, false, 1.2f), 2);
    EXPECT_FLOAT_EQ(qcls::camera_data(camera)->rotation[1], 0.75f);
}

// A thrown camera node moves and spins through the camera's own setters.
TEST_F(AnimEvents, AThrownCameraMovesAndSpins) {
    qcls::Node* camera = qcls::camera_create();
    entry_.nodes.push_back({});
    entry_.nodes.back().node = camera;
    Record r(10, 332);
    r.put<std::uint32_t>(12, 0x4 | 0x20).put<std::int16_t>(16, 3).put<float>(64, 10.0f).put<float>(140, 2.0f);
    auto data = r.bytes();
    EXPECT_EQ(run(data, 0.1f), 1);
    EXPECT_FLOAT_EQ(qcls::camera_data(camera)->translation[0], 1.0f);
    EXPECT_FLOAT_EQ(qcls::camera_data(camera)->rotation[1], 0.2f);
}

// Gravity given in world space turns with the node's own frame and is added
// once; plain gravity is added to the vertical acceleration as it stands.
TEST_F(AnimEvents, WorldSpaceGravityTurnsWithTheNode) {
    for (const bool world_space : {false, true}) {
        qcls::object3d_set_rotate(node(1), 0, 0, 1.5707963f);
        gwNodeUpdate(node(1));  // the frame's update rebuilds the node's matrix
        Record r(10, 332);
        r.put<std::uint32_t>(12, 0x1 | 0x4 | 0x4000 | (world_space ? 0x2000u : 0u)).put<std::int16_t>(16, 1);
        r.put<float>(24, -10.0f);
        auto data = r.bytes();
        EXPECT_EQ(run(data, 0.1f), 1);
        const float ax = qeff::ev_get<float>(data.data(), 100), ay = qeff::ev_get<float>(data.data(), 104);
        if (world_space) {
            EXPECT_NEAR(std::fabs(ax), 10.0f, 1e-4f);
            EXPECT_NEAR(ay, 0.0f, 1e-4f);
        } else {
            EXPECT_FLOAT_EQ(ax, 0.0f);
            EXPECT_FLOAT_EQ(ay, -10.0f);
        }
    }
}

// The message line shows its entry for 3 seconds; an entry that names a
// message number is exchanged for the game's text once; an index past the
// list shows nothing.
TEST_F(AnimEvents, TheMessageLineShowsItsEntryAndExchangesNumbersOnce) {
    static std::vector<std::string> shown;
    static int lookups = 0;
    shown.clear();
    lookups = 0;
    auto& hooks = anim_message_hooks();
    hooks.message = [](std::int32_t number) -> const char* {
        ++lookups;
        return number == 612 ? "objective met" : nullptr;
    };
    hooks.show_line = [](const char* text, float seconds) {
        shown.push_back(std::string(text) + "@" + std::to_string(static_cast<int>(seconds)));
    };
    anim_messages() = {{"plain", 0, false}, {"", 612, true}};
    ASSERT_EQ(qeff::anim_event_callbacks().show_text, &anim_show_message);
    for (const std::int32_t index : {0, 1, 1, 2, -1}) {
        auto data = Record(38, 16).put<std::int32_t>(12, index).bytes();
        EXPECT_EQ(qeff::anim_event_ops().ops[38](&entry_, &seq_, data.data()), 2);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"plain@3", "objective met@3", "objective met@3"}));
    EXPECT_EQ(lookups, 1);
    auto short_record = Record(38, 12).bytes();
    anim_show_message(0, short_record.data());
    EXPECT_EQ(shown.size(), 3u) << "a record without its index field shows nothing";
    anim_messages().clear();
    hooks = AnimMessageHooks{};
}

}  // namespace
}  // namespace korv3
