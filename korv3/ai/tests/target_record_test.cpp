/*
 * Feeds encoded lists to read_target_record and checks the fields, flag bits and reports that
 * result. TargetTest::read encodes an item, parses the bytes into a node tree and reads that tree
 * into one record shared by the whole test. Reports, valves and the translate call are global, so
 * SetUp installs or resets them and TearDown puts them back. The last test takes the longer way,
 * from an entry source through RecordFile to a record.
 */
#include "korv3/ai/target_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "korv3/ai/valve.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::qrd;

// Held in a function's static because the error handler is a lambda without captures and cannot
// reach the fixture.
std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
}

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        valves_reset();
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
            reports().push_back(std::to_string(kind) + " " + source + ":" + std::to_string(line) + " " + message);
        });
        ai_data_calls().translate = [](const char* key) -> const char* {
            // One key has a translation and any other comes back unchanged, so a translated name
            // can be told from a raw one.
            return std::strcmp(key, "k_tower") == 0 ? "Tower" : key;
        };
    }
    void TearDown() override {
        qrdr::free_node(tree_);
        qerr::set_handler(nullptr);
        ai_data_calls() = AiDataCalls{};
        valves_reset();
    }
    // Reads one record value (after the record's name).
    const TargetRecord& read(const Item& value) {
        // Releases the tree of the previous read; the current one stays alive until the next read
        // or TearDown.
        qrdr::free_node(tree_);
        const std::string bytes = encode(value);
        // Stores the encoded bytes under a running number, so these cases also serve as fuzzing
        // seeds.
        kv3test::save_seed("fuzz_ai_files", "target_" + std::to_string(seeds_++), bytes);
        tree_ = kv3test::parse_qrd(bytes);
        EXPECT_EQ(read_target_record(&record_, tree_, "tower_1"), &record_);
        return record_;
    }

    qrdr::Node* tree_ = nullptr;
    // Reused for each read, so read_target_record has to start from the defaults or one case's
    // flags would show up in the next. References returned by read all name this object: finish
    // checking one result before reading another.
    TargetRecord record_;
    int seeds_ = 0;
};

TEST_F(TargetTest, EmptyRecordKeepsTheDefaults) {
    const TargetRecord& r = read(list({}));
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.health, 100.0f);
    EXPECT_EQ(r.flags, kTargetReticle | kTargetZoom);
    EXPECT_EQ(r.name, nullptr);
    // A missing node gives null, while a value that is not a list, as below, gives a record with
    // the defaults.
    EXPECT_EQ(read_target_record(&record_, nullptr, "x"), nullptr);
    const TargetRecord& t = read(text("not a list"));
    EXPECT_EQ(t.kind, 2);
}

// Shows that a whole number given as health keeps its bits and is not turned into a float. The
// integer 250 read as float bits is about 3.5e-43, not 250.0, so health has to be written as a
// decimal.
TEST_F(TargetTest, HealthIsTakenUnconverted) {
    const TargetRecord& a = read(list({whole(0), text("health"), list({decimal(250.0f)})}));
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.health, 250.0f);
    EXPECT_EQ(a.flags & kTargetHealthGiven, kTargetHealthGiven);
    const TargetRecord& b = read(list({whole(5), text("health"), list({whole(250)})}));
    float expected;
    const std::int32_t w = 250;
    std::memcpy(&expected, &w, 4);
    EXPECT_EQ(b.kind, 5);
    EXPECT_EQ(b.health, expected);
}

// Starts from the default reticle and zoom bits and switches single flags. Words other than a
// recognised "on" count as off, such as "maybe", and case does not matter for "ON". The animation
// root flag is set by its name alone, although a 0 follows it.
TEST_F(TargetTest, FlagsReadAsTruthValues) {
    struct Case {
        Item value;
        std::uint8_t flags;
    } cases[] = {
        {list({text("radar"), list({text("off")})}), kTargetReticle | kTargetZoom},
        {list({text("radar"), list({whole(1)})}), kTargetRadar | kTargetReticle | kTargetZoom},
        {list({text("radar"), list({text("maybe")})}), kTargetReticle | kTargetZoom},
        {list({text("display"), list({text("ON")}), text("zoom_select"), list({whole(0)})}),
         kTargetDisplay | kTargetReticle},
        {list({text("reticule_select"), list({text("false")}), text("translate_to_anim_root"), whole(0)}),
         kTargetAnimRoot | kTargetZoom},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.value).flags, c.flags);
}

// Covers the optional parts of a node entry: "target" gives no offset and keeps zeros, "centroid"
// gives three numbers. Height, unlike health, does convert a whole number, and a destroy_anim that
// is not text is ignored.
TEST_F(TargetTest, NodesOffsetsNameAndHeight) {
    const TargetRecord& r = read(list({whole(1), text("target"), list({text("turret_base")}), text("centroid"),
                                       list({text("middle"), list({whole(0), decimal(2.0f), whole(0)})}), text("name"),
                                       list({text("k_tower")}), text("height"), list({whole(12)}), text("destroy_anim"),
                                       list({whole(3)})}));
    EXPECT_STREQ(r.target_node, "turret_base");
    EXPECT_EQ(r.target_offset[1], 0.0f);
    EXPECT_STREQ(r.centroid_node, "middle");
    EXPECT_EQ(r.centroid_offset[1], 2.0f);
    EXPECT_STREQ(r.name, "Tower");
    EXPECT_EQ(r.height, 12.0f);
    EXPECT_EQ(r.destroy_animation, nullptr);
}

// The list is read in threes: valve name, value, threshold. Naming a valve here also creates it,
// so valve_find returns the same one afterwards.
TEST_F(TargetTest, HealthBelowStepsAndTheNullValveReport) {
    const TargetRecord& r = read(list({whole(1), text("health_below"),
                                       list({text("door"), whole(1), decimal(50.0f), text("alarm"), whole(1),
                                             decimal(10.0f)})}));
    ASSERT_EQ(r.health_steps.size(), 2u);
    EXPECT_EQ(r.health_steps[0].valve, valve_find("door"));
    EXPECT_EQ(r.health_steps[0].threshold, 50.0f);
    EXPECT_EQ(r.health_steps[1].valve, valve_find("alarm"));
    EXPECT_TRUE(reports().empty());

    // Seven items make two full triples and a rest. The middle triple has a number where the name
    // belongs, so it is reported and adds no step; "late" lacks value and threshold and still
    // becomes a step.
    const TargetRecord& s = read(list({whole(1), text("health_below"),
                                       list({text("door"), whole(1), decimal(50.0f), whole(7), whole(1), decimal(10.0f),
                                             text("late")})}));
    ASSERT_EQ(s.health_steps.size(), 2u);  // the short last triple reads 0s
    EXPECT_EQ(s.health_steps[1].valve, valve_find("late"));
    EXPECT_EQ(s.health_steps[1].threshold, 0.0f);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "512 C:\\morvane\\Korv3\\QRdrAiv:1516 tower_1: health_below: could not find a valve named "
                            "\"(null)\"");
}

TEST_F(TargetTest, TargetsFileCountsAndReadsRecords) {
    kv3test::QrdEntrySource source;
    // The outer list holds a single list in which names and values alternate, so four items make
    // two entries.
    source.put("targets.qrd", encode(list({list({text("gate"), list({whole(1)}), text("tower"),
                                                 list({whole(2), text("health"), list({decimal(5.0f)})})})})));
    RecordFile& f = targets_file();
    EXPECT_EQ(f.name(), "targets.qrd");
    f.acquire();
    ASSERT_EQ(f.entry_count(), 2);
    const char* name = nullptr;
    const qrdr::Node* v = f.entry_node(1, &name);
    TargetRecord r;
    // The node belongs to the loaded file, so it is read before release.
    ASSERT_NE(read_target_record(&r, v, name), nullptr);
    EXPECT_EQ(r.health, 5.0f);
    f.release();
    // One release answers the one acquire, and the file is unloaded.
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(traps_file().name(), "traps.qrd");
}

}  // namespace
