// Reading and binding a world's animation file.

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/tests/anim_fixture.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "testing/testing.h"

namespace anim_test {
namespace {

using qeff::anim_table;

// Builds the smallest definition a test needs: name is the key that anim_by_name looks up, and
// root goes into anim_name, the name of the scene node the definition binds to. All other fields
// keep their defaults, so a test sets only what it is about.
Definition def(const std::string& name, const std::string& root) {
    Definition d;
    d.name = name;
    d.anim_name = root;
    return d;
}

// The whole stderr text expected for a broken file. It is compared for equality, so a second line
// or any other output fails the test too.
std::string broken_line(const std::string& path) {
    return "kv3: " + path + " is broken (a count, size or name it cannot hold), its animations not read\n";
}

class AnimLoad : public Anim {};

TEST_F(AnimLoad, RepeatedRootNamesBindToSuccessiveNodesAndTheThirdWraps) {
    object("door");
    object("door");
    File f;
    // Three definitions share a root name that only two nodes carry: a takes the first door, b the
    // second, and c, with no third to take, starts again at the first.
    f.definitions = {def("a", "door"), def("b", "door"), def("c", "door")};
    ASSERT_EQ(load(f), 0);
    // The scene's list order: the first and the next node named so.
    qcls::Node* first = nullptr;
    qcls::Node* second = nullptr;
    for (qcls::ListEntry* e = qcls::list_head(qcls::kListAll); e; e = e->next) {
        // The conditional chooses which variable is assigned: first while it is still null, second
        // from then on. A third door in the scene would overwrite second, so this relies on there
        // being exactly two.
        if (e->node && std::strcmp(e->node->name, "door") == 0) (first ? second : first) = e->node;
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qeff::anim_by_name("a")->root, first);
    EXPECT_EQ(qeff::anim_by_name("b")->root, second);
    EXPECT_EQ(qeff::anim_by_name("c")->root, first);
}

TEST_F(AnimLoad, ListsBindToTheirNodesAndTheScriptNamesAreRead) {
    qcls::Node* root = object("tower");
    object("hatch", root);
    File f;
    Definition d = def("blink", "tower");
    // After loading, element 0 of each list is a placeholder, so the names given here start at
    // index 1: hatch becomes objects[1] and tower, the second of nodes, becomes nodes[2].
    d.objects = {"hatch"};
    d.nodes = {"hatch", "tower"};
    d.lights = {"beacon"};
    d.sounds = {"siren"};
    f.definitions = {d};
    f.script_names = {"line_one", "line_two"};
    const Bytes bytes = write(f).bytes;
    // Saved before the load, so the bytes are handed over even if the assertion below ends the
    // test.
    kv3test::save_seed("fuzz_anim_qbd", "lists.qbd", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(load(f), 0);
    qeff::AnimEntry* e = qeff::anim_by_name("blink");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->objects.size(), 2u);
    EXPECT_STREQ(e->objects[1].node->name, "hatch");
    EXPECT_EQ(e->nodes[2].node, root);
    // This test makes no node called beacon or siren itself, yet both list entries must end up
    // with a node of the right class.
    ASSERT_NE(e->lights[1].node, nullptr);
    EXPECT_EQ(e->lights[1].node->class_type, qcls::kClassLight);
    EXPECT_EQ(e->dynamic_sounds[1].node->class_type, qcls::kClassSound);
    // A light is found by name too.
    EXPECT_EQ(qeff::anim_find_node(e, "beacon"), e->lights[1].node);
    ASSERT_EQ(anim_table().script_names.size(), 2u);
    EXPECT_STREQ(anim_table().script_names[1].name, "line_two");
}

TEST_F(AnimLoad, ADefinitionCountOfZeroLoadsAnEmptyTable) {
    Written w = write(File{});
    // The 16-bit definition count sits 10 bytes into the world header and is forced to 0 after
    // writing. Zero is a valid, empty table, while the negative count among the broken cases below
    // is refused.
    put<std::int16_t>(w.bytes, w.world_header_at + 10, 0);
    EXPECT_EQ(load_bytes(w.bytes), 0);
    EXPECT_EQ(anim_table().count(), 0);
    EXPECT_EQ(qeff::anim_by_name("anything"), nullptr);
}

// A file whose header is right but whose counts, sizes or names cannot be
// held: the "is broken" line, nothing kept, -1.
struct BrokenCase {
    // Shown in the trace when a case fails, and also part of the name its bytes are saved under,
    // so each case needs a text of its own.
    const char* what;
    // Changes the definitions before they are written, so the writer lays out a file that agrees
    // with the change. Null when the case has nothing to change there.
    std::function<void(File&)> table;
    // Patches the finished bytes at the positions recorded in Written, for counts and lengths that
    // should contradict the rest of the file. Null when the case needs no patch.
    std::function<void(Written&)> mutate;
};

TEST_F(AnimLoad, BrokenFilesAreRefusedWithTheLineAndNothingKept) {
    const BrokenCase cases[] = {
        {"an event length of 0", nullptr,
         [](Written& w) {
             // The key is definition, sequence, event. Definition 0 is the placeholder, so {1, 0,
             // 0} is the first event of the first sequence of swing; its length is 4 bytes in. A
             // walk that steps by a length of 0 would stay on the same event.
             put<std::uint32_t>(w.bytes, w.event_at.at({1, 0, 0}) + 4, 0);
         }},
        {"an event running past its sequence", nullptr,
         [](Written& w) {
             // A timed event takes 112 bytes and this one is the last of its sequence, so 113 ends
             // exactly one byte too far: 112 + 113 = 225 in a sequence of 224.
             put<std::uint32_t>(w.bytes, w.event_at.at({1, 0, 1}) + 4, 113);
         }},
        {"an event of the reset sequence running past it", nullptr,
         [](Written& w) {
             // Sequence number -1 in the key stands for the reset sequence, whose events must be
             // checked like those of the ordinary ones.
             put<std::uint32_t>(w.bytes, w.event_at.at({1, -1, 0}) + 4, 4096);
         }},
        {"an event shorter than its kind's fields",
         [](File& f) { f.definitions[0].sequences[0].events.push_back(event(qeff::kEvCallSequence, 40)); },
         nullptr},
        {"a puffer event shorter than its flags ask",
         [](File& f) {
             f.definitions[0].puffers = {"smoke"};
             // The length needed here follows from a flag inside the event, not from its kind
             // alone: 200 bytes are present, 416 are asked for.
             Bytes e = event(qeff::kEvPufferState, 200);
             put<std::uint32_t>(e, 48, 0x4000);  // the texture list needs 416 bytes
             f.definitions[0].sequences[0].events.push_back(e);
         },
         nullptr},
        {"a node index past the list",
         [](File& f) {
             Bytes e = event(qeff::kEvObjectActiveState, 20);
             put<std::int16_t>(e, 16, 2);  // the list holds the placeholder and one node
             f.definitions[0].sequences[0].events.push_back(e);
         },
         nullptr},
        {"a sequence index past the list",
         [](File& f) { f.definitions[0].sequences[0].events.push_back(call_sequence(3)); }, nullptr},
        {"a light index past the list",
         [](File& f) {
             Bytes e = event(qeff::kEvLightAnimation, 112);
             // The definition names no lights, so even 1, the index of a first real element, is
             // out of range.
             put<std::int32_t>(e, 44, 1);
             f.definitions[0].sequences[0].events.push_back(e);
         },
         nullptr},
        {"a list count of 255", nullptr, [](Written& w) { w.bytes[w.definition_at[1] + 267] = 255; }},
        {"a list running past the end", nullptr, [](Written& w) { w.bytes[w.definition_at[1] + 265] = 200; }},
        {"a definition count past the bytes", nullptr,
         [](Written& w) { put<std::int16_t>(w.bytes, w.world_header_at + 10, 30000); }},
        {"a negative definition count", nullptr,
         [](Written& w) { put<std::int16_t>(w.bytes, w.world_header_at + 10, -2); }},
        {"script names past the end", nullptr,
         [](Written& w) { put<std::int32_t>(w.bytes, w.world_header_at + 16, 1000); }},
        {"a sequence's data past the end", nullptr,
         [](Written& w) {
             // 1 << 30 is still a positive 32-bit number, so looking for negative sizes does not
             // catch it; the size has to be held against the bytes that are left.
             put<std::int32_t>(w.bytes, w.sequence_at.at({1, 0}) + 60, 1 << 30);
         }},
        {"an unterminated definition name", nullptr,
         [](Written& w) { std::memset(w.bytes.data() + w.definition_at[1], 'x', 32); }},
        {"anim_list records past the end", nullptr,
         [](Written& w) { put<std::uint32_t>(w.bytes, 8, 0x10000000); }},
    };
    // Each pass builds a sound file from scratch and spoils it in one way, so a refusal can only
    // come from the fault the case names.
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A definition whose root is not in the scene also makes the load answer -1, so the node
        // has to exist for the refusal to mean a broken file.
        object("gate");
        File f;
        Definition d = def("swing", "gate");
        d.nodes = {"gate"};
        d.reset_events = {timed_event(0.5f)};
        // Two events here and one in the reset sequence are the least the cases need: they address
        // events 0 and 1 of this sequence and event 0 of the reset one by position.
        d.sequences = {Sequence{"main", 0, {timed_event(0.25f), timed_event(0.25f)}}};
        f.definitions = {d};
        // The order matters: table works on the definitions and must come before the write, mutate
        // works on the bytes and the positions the write recorded.
        if (c.table) c.table(f);
        Written w = write(f);
        if (c.mutate) c.mutate(w);
        kv3test::save_seed("fuzz_anim_qbd", std::string("broken-") + c.what + ".qbd",
                           std::string(w.bytes.begin(), w.bytes.end()));
        const std::string path = to_temp_file(w.bytes);
        qeff::anim_enable(1);
        // The path is set by hand instead of through load_bytes, because the expected line has to
        // quote it.
        qeff::anim_set_file(path.c_str());
        testing::internal::CaptureStderr();
        const int r = qeff::anim_load();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, -1);
        EXPECT_EQ(err, broken_line(path));
        // A count of 0 means that not even the placeholder entry stays; a table read with one
        // definition would count 2.
        EXPECT_EQ(anim_table().count(), 0);
        EXPECT_EQ(qeff::anim_by_name("swing"), nullptr);
    }
}

// The archive is read whole, so its size is held against the cap first: a
// good archive with zeros after it up to the cap loads, one byte more is
// refused with the line naming it, nothing of it kept (sparse files).
TEST_F(AnimLoad, AnArchiveBeyondTheCapIsRefusedBeforeItIsRead) {
    object("gate");
    // The two sizes lie on either side of the limit, so a comparison that is off by one in either
    // direction fails one of the passes.
    for (const std::size_t size : {qeff::kMaxAnimArchiveBytes, qeff::kMaxAnimArchiveBytes + 1}) {
        SCOPED_TRACE(size);
        File f;
        Definition d = def("swing", "gate");
        d.nodes = {"gate"};
        f.definitions = {d};
        const std::string path = to_temp_file(write(f).bytes);
        // Growing a file this way fills the new part with zeros. The archive at the front stays
        // intact, so the first pass also shows that trailing bytes do no harm.
        std::filesystem::resize_file(path, size);
        qeff::anim_enable(1);
        qeff::anim_set_file(path.c_str());
        testing::internal::CaptureStderr();
        const int r = qeff::anim_load();
        const std::string err = testing::internal::GetCapturedStderr();
        if (size <= qeff::kMaxAnimArchiveBytes) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(err, "");
            EXPECT_NE(qeff::anim_by_name("swing"), nullptr);
        } else {
            EXPECT_EQ(r, -1);
            // The number is spelled out on purpose of the comparison: 67108864 is 64 * 1024 *
            // 1024, and a changed kMaxAnimArchiveBytes makes this text fail until both agree.
            EXPECT_EQ(err, "kv3: " + path +
                               " is larger than 67108864 bytes, the most an animation archive may "
                               "hold; it is not read\n");
            EXPECT_EQ(anim_table().count(), 0);
            EXPECT_EQ(qeff::anim_by_name("swing"), nullptr);
        }
    }
}

TEST_F(AnimLoad, ForeignOrShortHeadersAreRefusedWithoutALine) {
    // The first two cases each change one 32-bit word of the header, at offsets 0 and 4. The third
    // leaves 11 bytes, one too few for the word at offset 8. Unlike the broken files above, these
    // are refused silently.
    const std::function<void(Written&)> cases[] = {
        [](Written& w) { put<std::uint32_t>(w.bytes, 0, 0x08170617); },
        [](Written& w) { put<std::uint32_t>(w.bytes, 4, 38); },
        [](Written& w) { w.bytes.resize(11); },
    };
    for (const auto& mutate : cases) {
        Written w = write(File{});
        mutate(w);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_bytes(w.bytes), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    qeff::anim_set_file("/no/such/anim.qbd");
    EXPECT_EQ(qeff::anim_load(), -1);
    qeff::anim_enable(0);
    EXPECT_EQ(qeff::anim_load(), -1);
}

TEST_F(AnimLoad, AFileNameOf127IsTakenAnd128AreRefusedWithTheReport) {
    // The longest name that is taken; the 128 characters tried next are the shortest that are not.
    const std::string ok(127, 'a');
    qeff::anim_set_file(ok.c_str());
    EXPECT_EQ(anim_table().file_name, ok);
    const std::string too_long(128, 'b');
    qeff::anim_set_file(too_long.c_str());
    // A refused name leaves the earlier one in place, so a load after it would still go to the
    // earlier file.
    EXPECT_EQ(anim_table().file_name, ok);
    ASSERT_EQ(scene_test::reports().size(), 1u);
    EXPECT_EQ(scene_test::reports()[0].kind, 1024u);
    EXPECT_EQ(scene_test::reports()[0].line, 256);
    EXPECT_EQ(scene_test::reports()[0].message, "Animation QBD filename too long: " + too_long + "\n");
}

TEST_F(AnimLoad, AnAnimationPrerequisiteNamingTheLastDefinitionBindsOnlyWithTheSmallFixes) {
    for (int fixes : {0, 1}) {
        SCOPED_TRACE(fixes);
        // Set before the load, since prerequisites are bound to their nodes and animations while
        // the file is being loaded.
        korv3::switches().small_fixes = static_cast<std::uint8_t>(fixes);
        object("box");
        File f;
        Definition a = def("first", "box");
        // The definition first asks for one that stands after it and is also the last in the
        // table, the position at which the two settings differ.
        a.prereqs = {Prereq{1, qeff::kPrereqAnimation, 0, "last"}};
        f.definitions = {a, def("last", "box")};
        ASSERT_EQ(load(f), 0);
        qeff::AnimEntry* e = qeff::anim_by_name("first");
        ASSERT_EQ(e->prereqs.size(), 1u);
        // With the switch off the name stays unresolved but the load still succeeds, so found_anim
        // may be null in a loaded entry and has to be checked before use.
        EXPECT_EQ(e->prereqs[0].found_anim, fixes ? qeff::anim_by_name("last") : nullptr);
    }
}

TEST_F(AnimLoad, AMissingPrerequisiteNodeGoesAloneWithTheSmallFixesElseAllGo) {
    for (int fixes : {1, 0}) {
        SCOPED_TRACE(fixes);
        korv3::switches().small_fixes = static_cast<std::uint8_t>(fixes);
        // Both passes make the same report. Clearing the list makes sure that the entry checked at
        // the end belongs to this pass.
        scene_test::reports().clear();
        object("crate");
        File f;
        Definition a = def("open", "crate");
        // Three are asked for out of three entries. Once missing is dropped, crate is the only
        // required object left, and open is an optional animation that does not count, so the load
        // lowers 3 to 1.
        a.prereq_min = 3;
        a.prereqs = {Prereq{1, qeff::kPrereqObject, 1, "crate"}, Prereq{1, qeff::kPrereqObject, 1, "missing"},
                     Prereq{0, qeff::kPrereqAnimation, 0, "open"}};
        f.definitions = {a};
        ASSERT_EQ(load(f), 0);
        qeff::AnimEntry* e = qeff::anim_by_name("open");
        if (fixes) {
            ASSERT_EQ(e->prereqs.size(), 2u);
            EXPECT_STREQ(e->prereqs[0].name, "crate");
            EXPECT_STREQ(e->prereqs[1].name, "open");
            // Required and of kind 1 or 2: only the first remains.
            EXPECT_EQ(e->prereq_min, 1);
        } else {
            // One missing node empties the list here, and crate goes with it although its node
            // exists.
            EXPECT_TRUE(e->prereqs.empty());
        }
        ASSERT_FALSE(scene_test::reports().empty());
        EXPECT_EQ(scene_test::reports()[0].line, 13216);
        EXPECT_EQ(scene_test::reports()[0].message,
                  "ACTIVATION_PREREQUISITE error; couldn't find node.\n  Animation: open; node: missing\n");
    }
}

TEST_F(AnimLoad, TheTwoHundredFiftyFifthListElementOverflowsWithTheReport) {
    object("mast");
    File f;
    f.definitions = {def("lamps", "mast")};
    ASSERT_EQ(load(f), 0);
    qeff::AnimEntry* e = qeff::anim_by_name("lamps");
    for (int i = 1; i <= 254; ++i) {
        const std::string name = "lamp" + std::to_string(i);
        // Asking for a name the list does not hold appends it and answers its index, so the loop
        // fills the list by itself. The first answer is 1 because 0 is the placeholder; after 254
        // names the list holds 255 elements.
        ASSERT_EQ(qeff::anim_light_index(e, name.c_str()), i);
    }
    // A full list still answers for names it already holds: the search comes before the attempt to
    // add, and lamp7 gets its old index.
    EXPECT_EQ(qeff::anim_light_index(e, "lamp7"), 7);
    scene_test::reports().clear();
    EXPECT_EQ(qeff::anim_light_index(e, "one_more"), -1);
    ASSERT_EQ(scene_test::reports().size(), 1u);
    EXPECT_EQ(scene_test::reports()[0].line, 585);
    EXPECT_EQ(scene_test::reports()[0].message, "Light list overflow.\n  Animation: lamps\n");
    // Without a puffer maker, no puffer can be made.
    EXPECT_EQ(qeff::anim_puffer_index(e, "smoke"), -1);
}

std::string g_mod_bytes;
int g_mod_answer = 0;

// Stands in for the mod lookup. It fills all outputs whatever it returns, so the loader has to go
// by the result alone: 1 means the bytes replace the world's file, -1 that the mod failed and
// error tells why.
int fake_from_mod(const char*, std::string* bytes, std::string* mod, std::string* error) {
    *bytes = g_mod_bytes;
    *mod = g_mod_answer > 0 ? "lights_mod" : "bad_mod";
    *error = "no such key";
    return g_mod_answer;
}

TEST_F(AnimLoad, TheModLinesAreToldOncePerRun) {
    object("pole");
    File own;
    own.definitions = {def("own", "pole")};
    File modded;
    modded.definitions = {def("from_mod", "pole")};
    // The file is written twice, once for the address and once for the size, which works because
    // both writes of the same definitions have the same length. The temporaries live until the
    // assign has finished copying.
    g_mod_bytes.assign(reinterpret_cast<const char*>(write(modded).bytes.data()), write(modded).bytes.size());
    qeff::anim_game_calls().anim_from_mod = fake_from_mod;
    const std::string path = to_temp_file(write(own).bytes);
    qeff::anim_enable(1);
    qeff::anim_set_file(path.c_str());

    g_mod_answer = 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(qeff::anim_load(), 0);
    // The second load does the same work again but must add nothing to the captured text, which
    // holds the line once.
    ASSERT_EQ(qeff::anim_load(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: mod: lights_mod instead of " + path + "\n");
    EXPECT_NE(qeff::anim_by_name("from_mod"), nullptr);

    // The line already told for the successful mod must not silence this one: a different outcome
    // has a line of its own, again told once over two loads.
    g_mod_answer = -1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(qeff::anim_load(), 0);
    ASSERT_EQ(qeff::anim_load(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: mod: bad_mod: no such key; " + path + " read instead\n");
    EXPECT_NE(qeff::anim_by_name("own"), nullptr);
}

std::string g_merged;
bool g_merge_fails = false;

TEST_F(AnimLoad, ModDefinitionFilesAreCheckedAgainstTheWorldMergedAndToldOnce) {
    object("pole");
    File own;
    own.definitions = {def("own", "pole")};
    File merged;
    merged.definitions = {def("own", "pole"), def("added", "pole")};
    const Bytes m = write(merged).bytes;
    g_merged.assign(m.begin(), m.end());
    g_merge_fails = false;
    qeff::AnimGameCalls& g = qeff::anim_game_calls();
    g.mods_mounted = [] { return true; };
    // Gets the path of the world's file, and what it pushes is printed behind the usual mod
    // prefix.
    g.world_merge_messages = [](qcls::Node*, const char* file, std::vector<std::string>* out) {
        out->push_back("worldmod: world merged for " + std::string(file));
    };
    g.mod_def_files = [](const char*, const std::string&, std::vector<std::string>* out) {
        out->push_back("modA: 2 files");
        return std::vector<qeff::ModDefFile>{{"modA", "towers.json", "t"}, {"modB", "ghost.json", "g"}};
    };
    // Only ghost.json fails the check. The names it puts into missing appear in the line about the
    // file being left out, joined by commas.
    g.check_node_names = [](const qeff::ModDefFile& d, std::vector<std::string>* missing) {
        if (d.name != "ghost.json") return true;
        *missing = {"pylon_x", "pylon_y"};
        return false;
    };
    // Succeeds only when exactly one def file arrives. That proves ghost.json was taken out before
    // the merge; with both files still there the merge would fail and the definition added would
    // be absent.
    g.merge_defs = [](const std::string&, const std::vector<qeff::ModDefFile>& defs, std::string* reason) {
        if (g_merge_fails || defs.size() != 1) {
            *reason = "more than 32767 animations";
            return std::string();
        }
        return g_merged;
    };
    const std::string path = to_temp_file(write(own).bytes);
    qeff::anim_enable(1);
    qeff::anim_set_file(path.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(qeff::anim_load(), 0);
    ASSERT_EQ(qeff::anim_load(), 0);
    // The order is part of the expectation: the world merge, the mods' own messages, the files
    // left out, and last the number really merged, 1 of 2. The second load is silent.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: mod: worldmod: world merged for " + path + "\n"
              "kv3: mod: modA: 2 files\n"
              "kv3: mod: modB: ghost.json names pylon_x, pylon_y, which this world does not have; left out\n"
              "kv3: mod: 1 animation def files into " +
                  path + "\n");
    EXPECT_NE(qeff::anim_by_name("added"), nullptr);

    g_merge_fails = true;
    testing::internal::CaptureStderr();
    ASSERT_EQ(qeff::anim_load(), 0);
    ASSERT_EQ(qeff::anim_load(), 0);
    // Only the new failure line is expected. The messages of the earlier steps were told during
    // the first pair of loads and are not repeated.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: mod: the animation def files for " + path + " not merged: more than 32767 animations\n");
    EXPECT_EQ(qeff::anim_by_name("added"), nullptr);
    // A failed merge costs only the mods' additions; the world's own file is loaded as it is.
    EXPECT_NE(qeff::anim_by_name("own"), nullptr);
}

TEST_F(AnimLoad, ABindingFailureKeepsWhatWasReadAndTheOverridePathSkipsTheMods) {
    object("pole");
    File f;
    // The definition that cannot bind stands in the middle, so the ones before and after it show
    // where the binding stops.
    f.definitions = {def("bound", "pole"), def("orphan", "nowhere"), def("after", "pole")};
    EXPECT_EQ(load(f), -1);
    // Three definitions and the placeholder make 4. This differs from a broken file, after which
    // the table is empty although the answer is -1 in both cases.
    ASSERT_EQ(anim_table().count(), 4);
    EXPECT_NE(qeff::anim_by_name("bound")->root, nullptr);
    EXPECT_EQ(qeff::anim_by_name("orphan")->root, nullptr);
    EXPECT_EQ(qeff::anim_by_name("after")->root, nullptr);  // the binding stopped

    // With an override path the mods are not asked.
    qeff::anim_game_calls().anim_from_mod = [](const char*, std::string*, std::string*, std::string*) -> int {
        ADD_FAILURE() << "a mod was asked";
        return 0;
    };
    File other;
    other.definitions = {def("overridden", "pole")};
    anim_table().override_path = to_temp_file(write(other).bytes);
    // This test never creates anim.qbd. The load succeeds because the bytes come from the override
    // path instead.
    qeff::anim_set_file("anim.qbd");
    EXPECT_EQ(qeff::anim_load(), 0);
    EXPECT_NE(qeff::anim_by_name("overridden"), nullptr);
}

TEST_F(AnimLoad, TheRandomFloatsComeFromTheGamesSeedNotTheClock) {
    // The seed has to be set before the registration, because registering is what fills the
    // table's random floats.
    korv3::game_srand(11);
    qeff::register_save_sections();
    float first[qeff::kRandomCount];
    // Copied out, because the second registration writes over the same array.
    std::memcpy(first, anim_table().random, sizeof first);
    korv3::game_srand(11);
    qeff::register_save_sections();
    EXPECT_EQ(std::memcmp(first, anim_table().random, sizeof first), 0);
    for (float v : first) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

}  // namespace
}  // namespace anim_test
