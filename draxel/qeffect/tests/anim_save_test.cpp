// The play log, the saved-game sections of effect animations and the play
// records of network games.

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qeffect/tests/anim_fixture.h"
#include "draxel/qsave/save_archive.h"
#include "testing/testing.h"

namespace anim_test {
namespace {

using qeff::AnimEntry;
using qeff::PlayRecord;

// The root node's name goes into anim_name. anim_root_name stays empty, and write() then uses
// anim_name for that field too.
Definition def(const std::string& name, const std::string& root) {
    Definition d;
    d.name = name;
    d.anim_name = root;
    return d;
}

class AnimSave : public Anim {};

TEST_F(AnimSave, RecordSizesByKind) {
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{1, 80}, {2, 56}, {3, 72}, {4, 76}, {5, 80}};
    for (auto [kind, size] : cases) {
        PlayRecord r;
        std::memcpy(r.bytes, &kind, 4);
        EXPECT_EQ(qeff::anim_record_size(&r), size) << kind;
    }
}

struct DecisionCase {
    const char* what;
    std::uint32_t flags;
    bool orphan;  // played on the node of pool index 0
    std::int32_t save_default;
    std::int32_t network_default;
    bool logged;
    bool sent;
};

// At namespace scope because the network callback gets only the record, with no user pointer to
// reach its results by. Cleared before each case.
std::vector<PlayRecord> g_sent;

// Saving and sending are decided apart, by the same rule. A Given bit lets the matching Value bit
// decide: kAnimSaveGiven alone means do not log, even with the save default at 1. Without the
// Given bit the default decides, except for a play on the world node or with kAnimRootInWorld set,
// which is then neither logged nor sent.
TEST_F(AnimSave, SaveAndNetworkDecisions) {
    using namespace qeff;
    const DecisionCase cases[] = {
        {"defaults", 0, false, 1, 1, true, true},
        {"save default off", 0, false, 0, 1, false, true},
        {"both defaults off", 0, false, 0, 0, false, false},
        {"save_log false", kAnimSaveGiven, false, 1, 1, false, true},
        {"save_log true, network_log false", kAnimSaveGiven | kAnimSaveValue | kAnimNetworkGiven, false, 0, 1,
         true, false},
        {"an orphan without logs", 0, true, 1, 1, false, false},
        {"an orphan with network_log", kAnimNetworkGiven | kAnimNetworkValue, true, 1, 1, false, true},
        {"an orphan with save_log", kAnimSaveGiven | kAnimSaveValue, true, 1, 1, true, false},
        {"in the world without logs", kAnimRootInWorld, false, 1, 1, false, false},
        {"in the world with save_log", kAnimRootInWorld | kAnimSaveGiven | kAnimSaveValue, false, 0, 0, true,
         false},
        {"in the world with network_log", kAnimRootInWorld | kAnimNetworkGiven | kAnimNetworkValue, false, 1,
         1, false, true},
    };
    qcls::Node* thing = object("thing");
    File f;
    f.definitions = {def("boom", "thing")};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("boom");
    qeff::anim_set_network([](const PlayRecord* r) { g_sent.push_back(*r); }, 3);
    EXPECT_EQ(qeff::anim_save_state().id_word, 3u << 24);
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.what);
        qeff::anim_log_clear();
        g_sent.clear();
        e->flags = c.flags;
        qeff::anim_save_state().save_default = c.save_default;
        qeff::anim_save_state().network_default = c.network_default;
        const float d[3] = {1, 2, 3};
        PlayRecord* r = qeff::anim_record_play(e, qeff::kPlayDir, c.orphan ? world_ : thing, d, sizeof d);
        EXPECT_EQ(qeff::anim_record_count(), c.logged ? 1 : 0);
        EXPECT_EQ(g_sent.size(), c.sent ? 1u : 0u);
        // The result stands for the sent record, not the logged one: with save_log true and
        // network_log false the play is logged and yet null comes back.
        EXPECT_EQ(r != nullptr, c.sent);
        if (c.sent) {
            EXPECT_EQ(g_sent[0].kind(), qeff::kPlayDir);
            EXPECT_STREQ(g_sent[0].name(), "boom");
            EXPECT_EQ(g_sent[0].object(), qcls::node_index_of(c.orphan ? world_ : thing));
            float got[3];
            // The payload starts at byte 44, right after the object index at 40. Checking the last
            // of the three floats shows that the copy reached the end of the 12 bytes.
            std::memcpy(got, g_sent[0].bytes + 44, 12);
            EXPECT_EQ(got[2], 3);
        }
    }
}

TEST_F(AnimSave, TheLogStartsAt1000AndDoublesWhenFull) {
    object("thing");
    File f;
    f.definitions = {def("tick", "thing")};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("tick");
    // After this first play the log has room for 1000 records. The loop adds 999 more and fills it
    // exactly, so the play after the loop is number 1001 and doubles the room to 2000.
    qeff::anim_record_play(e, qeff::kPlayReset, nullptr, nullptr, 0);
    EXPECT_EQ(qeff::anim_save_state().capacity, 1000);
    for (int i = 1; i < 1000; ++i) qeff::anim_record_play(e, qeff::kPlayReset, nullptr, nullptr, 0);
    EXPECT_EQ(qeff::anim_save_state().capacity, 1000);
    qeff::anim_record_play(e, qeff::kPlayReset, nullptr, nullptr, 0);
    EXPECT_EQ(qeff::anim_record_count(), 1001);
    // Slot 1500, read below, lies past the 1001 used records and inside the 2000 allocated, so it
    // shows how the growth leaves the new part.
    EXPECT_EQ(qeff::anim_save_state().capacity, 2000);
    // New records are zeroed with node index -1.
    EXPECT_EQ(qeff::anim_save_state().records[1500].object(), -1);
}

TEST_F(AnimSave, PeerRecordsAreCheckedBeforeUse) {
    object("thing");
    File f;
    f.definitions = {def("flash", "thing")};
    ASSERT_EQ(load(f), 0);
    // Builds a record by its byte layout: kind at 0, a 32-byte name at 8, object index at 40.
    // strncpy fills the rest of the name with zeros, so a short name such as flash stays
    // terminated. The index -1 names no node.
    auto record = [](std::int32_t kind, const char* name, std::int32_t object) {
        PlayRecord r;
        std::memcpy(r.bytes, &kind, 4);
        std::strncpy(reinterpret_cast<char*>(r.bytes + 8), name, 32);
        std::memcpy(r.bytes + 40, &object, 4);
        return r;
    };
    struct Case {
        const char* what;
        PlayRecord r;
        std::size_t length;
        bool valid;
    };
    PlayRecord unterminated = record(2, "flash", -1);
    std::memset(unterminated.bytes + 8, 'x', 32);
    // Kind 3 has a second node index, at byte 44, which needs the same range check as the one at
    // 40.
    PlayRecord bad_follow = record(3, "flash", -1);
    const std::int32_t far = 1 << 30;
    std::memcpy(bad_follow.bytes + 44, &far, 4);
    const Case cases[] = {
        {"a good one", record(2, "flash", -1), 56, true},
        {"short for its kind", record(3, "flash", -1), 56, false},
        {"kind 0", record(0, "flash", -1), 80, false},
        {"kind 6", record(6, "flash", -1), 80, false},
        {"an unterminated name", unterminated, 80, false},
        {"an object past the pool", record(2, "flash", far), 56, false},
        {"a followed node past the pool", bad_follow, 72, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qeff::anim_record_valid(c.r.bytes, c.length), c.valid);
        // What the record itself holds decides a replay (the length is the
        // receiver's to check).
        if (!c.valid && c.length >= qeff::anim_record_size(&c.r)) {
            // The case that is short for its kind never gets here: it has 56 bytes and kind 3
            // needs 72.
            EXPECT_EQ(qeff::anim_record_replay(&c.r), nullptr);
        }
    }
    const PlayRecord good = record(2, "flash", -1);
    EXPECT_EQ(qeff::anim_record_replay(&good), qeff::anim_by_name("flash"));
    EXPECT_EQ(qeff::anim_record_mode(&good), 3);
    EXPECT_TRUE(qeff::anim_record_known(&good));

    // A record naming a slot whose node was deleted plays without that node:
    // the free slot is never bound or filed into the world.
    qcls::Node* gone = qcls::node_alloc();
    // The index is read while the node is still held. After the release the slot is free but still
    // inside the pool's range.
    const std::int32_t slot = qcls::node_index_of(gone);
    ASSERT_EQ(qcls::node_release(gone), 0);
    const PlayRecord stale = record(2, "flash", slot);
    // The check passes because it covers the range of the index, not whether the slot is in use.
    // The replay has to find that out for itself.
    EXPECT_TRUE(qeff::anim_record_valid(stale.bytes, 56));
    qeff::anim_record_replay(&stale);
    EXPECT_FALSE(qcls::node_in_use(slot));
    EXPECT_EQ(qcls::node_by_index(slot)->parent_count, 0);
    EXPECT_EQ(qcls::node_by_index(slot)->parents, nullptr);
}

// The saved game's round trip through the save module: three sections, then
// a fresh table restored from them.
struct Snapshot {
    std::uint8_t state;
    float run_time;
    // For each sequence: state, current, sequence_time, event_time. The round-trip test reads
    // current with std::get<1>, so the order matters.
    std::vector<std::tuple<std::uint8_t, std::int32_t, float, float>> sequences;
    qcls::Node* root;
};

Snapshot snap(const AnimEntry* e) {
    Snapshot s{e->state, e->run_time, {}, e->root};
    for (const qeff::AnimSequence& q : e->sequences)
        s.sequences.emplace_back(q.state, q.current, q.sequence_time, q.event_time);
    return s;
}

void expect_same(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.state, b.state);
    EXPECT_FLOAT_EQ(a.run_time, b.run_time);
    // The times in the tuples must match exactly; only run_time above is allowed a float rounding
    // difference.
    EXPECT_EQ(a.sequences, b.sequences);
    EXPECT_EQ(a.root, b.root);
}

class AnimSaveGame : public AnimSave {
protected:
    void SetUp() override {
        AnimSave::SetUp();
        qsave::init();
        // The process id keeps test processes that run at the same time from writing to one file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("kv3-anim-save-" + std::to_string(::getpid()) + ".qbd"))
                    .string();
    }
    void TearDown() override {
        qsave::shutdown();
        std::remove(path_.c_str());
        AnimSave::TearDown();
    }
    // A fresh table: the module reset, with the sections registered, and the
    // file read again.
    void fresh(const File& f) {
        qeff::anim_table().loaded = 1;
        qeff::anim_unload();
        qeff::anim_table().save_sections = 1;
        qeff::register_save_sections();
        ASSERT_EQ(load(f), 0);
    }
    std::string path_;
};

// Three states go through one save: lift is running as definition and as copy, wave has ended,
// quiet was never played. The order is play, snapshot, save, fresh table, load, compare; one more
// frame then shows that the restored clocks go on.
TEST_F(AnimSaveGame, ASaveWritesThreeSectionsAndAFreshLoadRestoresThem) {
    qcls::Node* a = object("crane_a");
    qcls::Node* b = object("crane_b");
    object("flagpole");
    File f;
    Definition lift = def("lift", "crane_a");
    lift.reset_time = 5;
    lift.flags = qeff::kAnimAutoResetStates;
    lift.objects = {"crane_a"};
    // main needs 0.25 + 0.25 = 0.5 in all, so the frame of 0.3 below stops it part way, which
    // gives the save a position inside a sequence to keep.
    lift.sequences = {Sequence{"main", 0, {timed_event(0.25f), timed_event(0.25f)}},
                      Sequence{"idle", qeff::kSeqDormant, {timed_event(0.1f)}}};
    Definition wave = def("wave", "flagpole");
    wave.reset_time = -1;
    wave.sequences = {Sequence{"main", 0, {timed_event(0.1f)}}};
    Definition quiet = def("quiet", "flagpole");
    f.definitions = {lift, wave, quiet};
    fresh(f);

    AnimEntry* e = qeff::anim_by_name("lift");
    // crane_a is lift's own root, so the definition itself runs. crane_b is another node and gets
    // a copy, which is found behind the definition at e->next after the load.
    ASSERT_EQ(qeff::anim_play_dir(e, a, 0, 0, 0), e);
    AnimEntry* copy = qeff::anim_play_dir(e, b, 0, 0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(qeff::anim_play_dir(qeff::anim_by_name("wave"), nullptr, 0, 0, 0), nullptr);
    frames(1, 0.3f);
    qcls::object3d_set_translate(a, 5, 6, 7);
    const Snapshot saved_def = snap(e), saved_copy = snap(copy),
                   saved_wave = snap(qeff::anim_by_name("wave"));
    EXPECT_EQ(saved_def.state, qeff::kStateRunning);
    EXPECT_EQ(std::get<1>(saved_def.sequences[0]), 112);
    EXPECT_EQ(saved_wave.state, qeff::kStateEnded);
    scene_test::reports().clear();
    ASSERT_TRUE(qsave::save(path_.c_str(), 1));
    // The three sections wrote their entries, in their order.
    std::vector<std::string> traces;
    for (const auto& r : scene_test::reports())
        if (r.kind == 256) traces.push_back(r.message);
    // lift is logged twice, for its two plays, but has one running entry. wave has ended and so is
    // missing from the running section. quiet appears only in the last section, which lists
    // definitions whether they were played or not.
    EXPECT_EQ(traces, (std::vector<std::string>{
                          "_AnimActivationSaver: saving lift", "_AnimActivationSaver: saving lift",
                          "_AnimActivationSaver: saving wave", "_RunningAnimSaver: saving lift",
                          "_AnimSaver: saving lift", "_AnimSaver: saving wave", "_AnimSaver: saving quiet"}));

    // A fresh load of the same world.
    fresh(f);
    // Moves the crane away from 5, 6, 7, so that position can only come back from the saved file.
    qcls::object3d_set_translate(a, 0, 0, 0);
    ASSERT_TRUE(qsave::load(path_.c_str(), 1));
    // Looked up again, because the old e and copy belong to the table that fresh() replaced.
    e = qeff::anim_by_name("lift");
    ASSERT_NE(e->next, nullptr);
    {
        SCOPED_TRACE("the definition");
        expect_same(snap(e), saved_def);
    }
    {
        SCOPED_TRACE("its copy");
        expect_same(snap(e->next.get()), saved_copy);
    }
    // An ended animation keeps its state (its clocks start again when it is
    // next played).
    EXPECT_EQ(qeff::anim_by_name("wave")->state, saved_wave.state);
    EXPECT_EQ(qeff::anim_by_name("quiet")->state, qeff::kStateReady);
    float x, y, z;
    qcls::object3d_get_translate(a, &x, &y, &z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(z, 7);
    // The restored instances run on from where they were.
    frames(1, 0.3f);
    // The two frames add up to 0.6, past the 0.5 that main needs. A clock restarted at the load
    // would stand at 0.3, and main would still be running.
    EXPECT_EQ(e->sequences[0].state, qeff::kSeqDone);
    EXPECT_EQ(e->next->sequences[0].state, qeff::kSeqDone);
}

// The sections' entries as the writers make them.
struct Entry {
    std::string item;
    std::vector<std::uint8_t> data;
};
// The callback handed to the section writers; user is the vector to add to. The bytes are copied,
// so the entries stay readable after the writer returns, and further calls append to what the
// vector already holds.
void collect(void* user, const char* item, const void* data, std::uint32_t length) {
    auto* out = static_cast<std::vector<Entry>*>(user);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->push_back({item, std::vector<std::uint8_t>(p, p + length)});
}

// Three definitions differ in their save flags: kept has none and follows the save default,
// unsaved has save_log false, forced has save_log true. All three are played, so a definition
// absent from a section was left out by its save setting.
TEST_F(AnimSave, WhatEachSectionWritesFollowsSaveLogAndTheSaveDefault) {
    object("mast");
    File f;
    Definition kept = def("kept", "mast");
    kept.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    Definition unsaved = def("unsaved", "mast");
    unsaved.flags = qeff::kAnimSaveGiven;
    unsaved.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    Definition forced = def("forced", "mast");
    forced.flags = qeff::kAnimSaveGiven | qeff::kAnimSaveValue;
    forced.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    f.definitions = {kept, unsaved, forced};
    ASSERT_EQ(load(f), 0);
    for (const char* n : {"kept", "unsaved", "forced"})
        ASSERT_NE(qeff::anim_play_dir(qeff::anim_by_name(n), nullptr, 0, 0, 0), nullptr);
    std::vector<Entry> act, run, anims;
    qeff::anim_write_activations(collect, &act);
    qeff::anim_write_running(collect, &run);
    qeff::anim_write_anims(collect, &anims);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].item, "Activation0000");
    EXPECT_STREQ(reinterpret_cast<const char*>(act[1].data.data() + 8), "forced");
    EXPECT_EQ(act[0].data[84], qeff::kStateRunning);
    ASSERT_EQ(run.size(), 2u);
    // The number is the table index. write() puts a nameless definition at 0, so kept is 1,
    // unsaved 2 and forced 3, and the skipped unsaved leaves a gap.
    EXPECT_EQ(run[0].item, "Running001");
    EXPECT_EQ(run[1].item, "Running003");
    ASSERT_EQ(anims.size(), 2u);
    // kept has index 1 and the log holds 2 plays, so 1 + 2 = 3. Its definition lists no objects,
    // and the entry is the bare head.
    EXPECT_EQ(anims[0].item, "Anim0003");  // the index plus the log's count
    EXPECT_EQ(anims[0].data.size(), qeff::kActivationHeadSize);

    // With the save default off: no running or anim entries, but the plays
    // of save_log true are still logged.
    qeff::anim_save_state().save_default = 0;
    // Stopping everything and emptying the log removes the earlier plays, so the counts below come
    // from the two new ones.
    qeff::anim_stop_all(1);
    qeff::anim_log_clear();
    for (const char* n : {"kept", "forced"})
        ASSERT_NE(qeff::anim_play_dir(qeff::anim_by_name(n), nullptr, 0, 0, 0), nullptr);
    // collect() appends, so the old entries must go before the vectors are used again.
    run.clear();
    anims.clear();
    qeff::anim_write_running(collect, &run);
    qeff::anim_write_anims(collect, &anims);
    EXPECT_TRUE(run.empty());
    EXPECT_TRUE(anims.empty());
    ASSERT_EQ(qeff::anim_record_count(), 1);
    EXPECT_STREQ(qeff::anim_record_at(0)->name(), "forced");
}

// The entry carries both index 1 and the name one. After the reload index 1 is two, so restoring
// by index alone would start the wrong animation. The names are compared instead, the mismatch is
// reported on stderr and two stays ready.
TEST_F(AnimSave, ARunningEntryWhoseIndexNowNamesAnotherDefinitionIsNotPutBack) {
    object("mast");
    File f;
    Definition one = def("one", "mast");
    one.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    f.definitions = {one, def("two", "mast")};
    ASSERT_EQ(load(f), 0);
    ASSERT_NE(qeff::anim_play_dir(qeff::anim_by_name("one"), nullptr, 0, 0, 0), nullptr);
    std::vector<Entry> run;
    qeff::anim_write_running(collect, &run);
    ASSERT_EQ(run.size(), 1u);
    File reordered;
    reordered.definitions = {def("two", "mast"), one};
    ASSERT_EQ(load(reordered), 0);
    testing::internal::CaptureStderr();
    qeff::restore_running_anims(run[0].item.c_str(), run[0].data.data(),
                                static_cast<std::uint32_t>(run[0].data.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: save: running animation 1 was one, now two: not put back\n");
    EXPECT_EQ(qeff::anim_by_name("two")->state, qeff::kStateReady);
}

TEST_F(AnimSave, SavedEntriesAreCheckedBeforeUse) {
    object("mast");
    File f;
    Definition one = def("one", "mast");
    one.objects = {"mast"};
    one.sequences = {Sequence{"main", 0, {timed_event(1.0f), timed_event(1.0f)}}};
    f.definitions = {one};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("one");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    std::vector<Entry> run, act;
    qeff::anim_write_running(collect, &run);
    qeff::anim_write_activations(collect, &act);
    ASSERT_EQ(run.size(), 1u);
    ASSERT_EQ(act.size(), 1u);
    // Seeds for the section readers' fuzz target: the chooser byte, then the entry.
    auto seed = [](char chooser, const std::vector<std::uint8_t>& d) {
        // Adding a char to a std::string puts the byte in front even when it is 0, which a C
        // string could not carry.
        return chooser + std::string(d.begin(), d.end());
    };
    kv3test::save_seed("fuzz_anim_sections", "activation", seed(0, act[0].data));
    kv3test::save_seed("fuzz_anim_sections", "running", seed(1, run[0].data));
    std::vector<Entry> anims;
    qeff::anim_write_anims(collect, &anims);
    if (!anims.empty()) kv3test::save_seed("fuzz_anim_sections", "anim", seed(2, anims[0].data));
    // An activation entry begins with its play record. For a kPlayDir play that takes 56 bytes:
    // the 44 before the payload and three floats.
    kv3test::save_seed("fuzz_anim_sections", "peer-record",
                       seed(3, std::vector<std::uint8_t>(act[0].data.begin(), act[0].data.begin() + 56)));
    qeff::anim_stop_all(1);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
    };
    // Byte 100 is the sequence count and 101 the light count. The sequences follow the head, each
    // with a 64-byte header as in the animation file, so head + 60 is the first sequence's length
    // and head + 64 + 4 the length of its first event.
    const Case running_cases[] = {
        {"a sequence count past the data", [](auto& d) { d[100] = 200; }},
        {"a sequence length past the data",
         [](auto& d) { put<std::int32_t>(d, qeff::kRunningHeadSize + 60, 1 << 20); }},
        {"a light count past the data", [](auto& d) { d[101] = 50; }},
        {"an index past the table", [](auto& d) { put<std::int32_t>(d, 0, 9); }},
        {"an unterminated name", [](auto& d) { std::memset(d.data() + 8, 'y', 32); }},
        {"cut short", [](auto& d) { d.resize(qeff::kRunningHeadSize + 10); }},
        {"an event length of 0 inside",
         [](auto& d) { put<std::uint32_t>(d, qeff::kRunningHeadSize + 64 + 4, 0); }},
    };
    for (const Case& c : running_cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> d = run[0].data;
        c.mutate(d);
        qeff::restore_running_anims("Running001", d.data(), static_cast<std::uint32_t>(d.size()));
        // Chosen by its label, so the text here and in the table must stay the same. The case
        // stands last in the table and leaves the sequence's data empty, so no other running case
        // meets that.
        if (std::string(c.what) == "an event length of 0 inside") {
            // The entry is put back without the sequence it cannot hold.
            EXPECT_TRUE(e->sequences[0].data.empty());
            EXPECT_EQ(e->sequences[0].state, qeff::kSeqDone);
        } else {
            EXPECT_EQ(e->state, qeff::kStateReady);
        }
        qeff::anim_stop_all(1);
        // An entry that was put back may leave another state behind. The next case has to start
        // from ready for its check to mean that the entry was refused.
        e->state = qeff::kStateReady;
    }
    // The offsets are those of a play record, with kind at 0, name at 8 and object at 40; further
    // on come the state at 84 and the number of node states at 85.
    const Case activation_cases[] = {
        {"kind 9", [](auto& d) { d[0] = 9; }},
        {"an unterminated name", [](auto& d) { std::memset(d.data() + 8, 'z', 32); }},
        {"an object past the pool", [](auto& d) { put<std::int32_t>(d, 40, 1 << 30); }},
        {"more node states than the entry holds", [](auto& d) { d[85] = 250; }},
    };
    for (const Case& c : activation_cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> d = act[0].data;
        c.mutate(d);
        qeff::restore_activations("Activation0001", d.data(), static_cast<std::uint32_t>(d.size()));
    }
}

}  // namespace
}  // namespace anim_test
