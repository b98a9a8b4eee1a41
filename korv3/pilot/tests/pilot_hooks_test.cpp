// The pilot hooks: their table in slot order, what the shared bodies do, the
// default hooks' silence and the installation.

#include "korv3/pilot/pilot_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mods/mount/saved_mods.h"

namespace {

using korv3::MechConfig;
using korv3::PilotHooks;
using korv3::Store;

// One report as it arrived. The arguments are copied out of the caller's range, so they can be
// looked at after the call has returned.
struct Seen {
    std::string label;
    std::vector<qgame::UnportedArg> args;
};

// Keeps every body of the interface and records what reaches its slot 1.
class Recording : public PilotHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        seen.push_back({name ? name : "(null)", std::vector<qgame::UnportedArg>(args.begin, args.end)});
        return answer;
    }
    std::vector<Seen> seen;
    std::int64_t answer = 0;
};

// ---- The table: every slot once, in slot order, with what it reports.

struct Row {
    int slot;
    const char* name;
    const char* label;                    // null: reports nothing
    // Signed arguments appear as their 32-bit pattern, so a text id of -2 is listed as 0xfffffffe.
    std::vector<std::uint32_t> packed;    // the reported words
    std::function<void(PilotHooks&)> call;
};

// Each call carries its own expectation of the answer, so the same rows serve the recording hooks
// and the default hooks. The slot number is not used to find a method; it goes into the trace of a
// failure.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {2, "fill_store", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.fill_store(nullptr), 0); }},
        {3, "add_loadout", nullptr, {}, [](PilotHooks& h) { EXPECT_FALSE(h.add_loadout(nullptr, 1, "x")); }},
        {4, "read_config", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.read_config("x", nullptr), nullptr); }},
        {5, "write_config", nullptr, {}, [](PilotHooks& h) { h.write_config(nullptr, nullptr); }},
        {6, "text_by_id", nullptr, {}, [](PilotHooks& h) { EXPECT_STREQ(h.text_by_id(77), ""); }},
        {7, "text_with_args", nullptr, {},
         [](PilotHooks& h) {
             // The old content shows that the hook really overwrites the string when id 77 has no
             // text, and the address check shows that it answers the caller's own string.
             std::string out = "old";
             EXPECT_EQ(&h.text_with_args(out, 77, {}), &out);
             EXPECT_EQ(out, "");
         }},
        {8, "operation_missions", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.operation_missions(1), 4); }},
        {9, "copy_config", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.copy_config(nullptr), nullptr); }},
        {10, "recount_config", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.recount_config(nullptr), 0); }},
        {11, "salvage_store", nullptr, {}, [](PilotHooks& h) { EXPECT_EQ(h.salvage_store(), nullptr); }},
        {12, "save_game", nullptr, {}, [](PilotHooks& h) { EXPECT_FALSE(h.save_game(nullptr, 1)); }},
        {13, "load_game", nullptr, {}, [](PilotHooks& h) { EXPECT_FALSE(h.load_game(nullptr, 1)); }},
        {14, "message_box", "0x004ac150", {0x24u, 480u, 0xfffffffeu},
         [](PilotHooks& h) { EXPECT_EQ(h.message_box(0x24, 480, -2), 0); }},
    };
    return table;
}

TEST(PilotHooks, EverySlotReportsOnlyWhatItsRowSays) {
    // Slots 2 to 14 make 13 rows; a row lost or added without this number being changed stops the
    // test.
    ASSERT_EQ(rows().size(), 13u);
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::to_string(row.slot) + " " + row.name);
        Recording r;
        row.call(r);
        if (row.label == nullptr) {
            EXPECT_TRUE(r.seen.empty());
            continue;
        }
        // The fatal checks come before the indexing: with no report, or with fewer arguments than
        // the row lists, the reads below would run past the end.
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].label, row.label);
        ASSERT_EQ(r.seen[0].args.size(), row.packed.size());
        for (std::size_t i = 0; i < row.packed.size(); ++i) {
            EXPECT_EQ(r.seen[0].args[i].value, row.packed[i]);
            EXPECT_EQ(r.seen[0].args[i].text, nullptr);
        }
    }
}

TEST(PilotHooks, MessageBoxAnswersWhatTheReportAnswers) {
    Recording r;
    // The report answers 64 bits and the box 32: the high word 1 is dropped and the low word 6
    // remains.
    r.answer = 0x1'0000'0006LL;
    EXPECT_EQ(r.message_box(1, 2, 3), 6);
}

TEST(PilotHooks, DefaultHooksAreCurrentSilentAndAnswerZero) {
    PilotHooks* d = korv3::default_pilot_hooks();
    ASSERT_NE(d, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        row.call(*d);
    }
    EXPECT_EQ(d->unported("0x004ac150", {}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PilotHooks, InstallingNullPutsTheDefaultHooksBack) {
    PilotHooks* const fallback = korv3::default_pilot_hooks();
    Recording r;
    korv3::set_pilot_hooks(&r);
    // The second installation of the same object must not turn it into its own fallback; the null
    // below still has to bring back the object that stood there at first.
    korv3::set_pilot_hooks(&r);
    EXPECT_EQ(korv3::default_pilot_hooks(), &r);
    korv3::set_pilot_hooks(nullptr);
    EXPECT_EQ(korv3::default_pilot_hooks(), fallback);
    EXPECT_NE(typeid(*fallback), typeid(Recording));
}

TEST(PilotHooks, OperationMissions) {
    // Operations 1 and 2 have four missions, 3 and 4 have six; the numbers just outside that
    // range, a negative one and the largest positive one answer 0.
    const std::map<std::int32_t, std::int32_t> cases = {{-1, 0}, {0, 0}, {1, 4}, {2, 4},
                                                         {3, 6},  {4, 6}, {5, 0}, {0x7fffffff, 0}};
    for (const auto& [operation, count] : cases)
        EXPECT_EQ(korv3::default_pilot_hooks()->operation_missions(operation), count) << operation;
}

// ---- Texts.

std::map<std::int32_t, std::string> g_texts;

class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        g_texts = {{3872, "Primary"}, {10, "%1 of %2"}};
        qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
            auto it = g_texts.find(id);
            return it == g_texts.end() ? nullptr : it->second.c_str();
        };
    }
    void TearDown() override { qloc::callbacks() = {}; }
};

// Two ways of having no text are tried: an id the callback does not know, and no callback at all.
// Both must give an empty string, so callers can use the answer without a null check.
TEST_F(Texts, TextOfIdIsNeverNull) {
    EXPECT_STREQ(korv3::text_of_id(3872), "Primary");
    const char* unknown = korv3::text_of_id(9999);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown, "");
    qloc::callbacks().id_to_text = nullptr;
    ASSERT_NE(korv3::text_of_id(3872), nullptr);
    EXPECT_STREQ(korv3::default_pilot_hooks()->text_by_id(3872), "");
}

TEST_F(Texts, TextWithArgsFillsTheArgumentTexts) {
    const char* args[] = {"two", "five"};
    std::string out;
    EXPECT_EQ(korv3::default_pilot_hooks()->text_with_args(out, 10, args), "two of five");
}

// ---- Item stores and loadouts.

std::map<std::string, std::string> g_dfns;

qrdr::Node* parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// Builds on Texts so that id 3872 answers "Primary", the name two of the cases below ask for.
class Loadouts : public Texts {
protected:
    void SetUp() override {
        Texts::SetUp();
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        // Chassis 1 and 2 have definitions; 2 gets a configuration list.
        g_dfns = {{"dfn_badger.qrd", "version 2\n"}, {"dfn_cobra.qrd", "version 2\n"}};
        qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
            auto it = g_dfns.find(entry);
            return it == g_dfns.end() ? nullptr : parse(it->second);
        });
        // The tables and the missing-entry hook are installed first, since the definition is read
        // from the texts above. If it cannot be had, the fatal check ends SetUp and the test body
        // does not run.
        korv3::MechDefinition* def = korv3::mech_definition(2);
        ASSERT_NE(def, nullptr);
        def->configs = std::make_unique<korv3::ChassisConfigs>();
        // An unnamed configuration stands in front, so that the first named one is not also the
        // first of the list. Asking for "Primary" with the fixes on has to pass over it to
        // Striker.
        def->configs->configs.push_back(std::make_unique<MechConfig>(2, ""));
        auto first = std::make_unique<MechConfig>(2, "Striker");
        first->add_ammo(4, 30);
        first->add_equipment(6, 3, 2);
        def->configs->configs.push_back(std::move(first));
        auto second = std::make_unique<MechConfig>(2, "Hunter Mk2");
        second->add_ammo(5, 10);
        def->configs->configs.push_back(std::move(second));
    }
    void TearDown() override {
        // The definitions go first, while the hook and the tables they were made with are still
        // installed; the base class's part comes last, the reverse of SetUp.
        korv3::free_mech_definitions();
        qrdr::set_entry_missing_hook(nullptr);
        korv3::set_stock_tables(nullptr);
        korv3::reset_switches();
        Texts::TearDown();
    }
};

// kind:type:count for each item of the store, in order.
std::string contents(const Store& s) {
    std::string out;
    for (const auto& item : s.items) {
        if (!out.empty()) out += " ";
        out += std::to_string(item->kind()) + ":" + std::to_string(item->type()) + ":" +
               std::to_string(item->count);
    }
    return out;
}

// Each case gets a new store, and its content is compared as well as the answer, so a refusal that
// had already added the base item would show. For Striker, 0:2:1 is the base of chassis 2, 2:4:30
// the 30 of ammo type 4 and 3:6:2 the two of equipment type 6.
TEST_F(Loadouts, AddLoadoutCases) {
    struct Case {
        bool unlimited;
        bool fixes;
        std::int32_t chassis;
        const char* name;
        bool answer;
        const char* added;
    };
    const Case cases[] = {
        // An unlimited store takes nothing and answers 1, whatever the chassis.
        {true, true, 2, "Striker", true, ""},
        {true, true, 5, "Striker", true, ""},
        {true, false, -1, nullptr, true, ""},
        // No definition: -1, 19, a chassis whose file is missing.
        {false, true, -1, "Striker", false, ""},
        {false, true, 19, "Striker", false, ""},
        {false, true, 5, "Striker", false, ""},
        // Exact name: the base item, then the configuration's items with their counts.
        {false, false, 2, "Striker", true, "0:2:1 2:4:30 3:6:2"},
        {false, true, 2, "Hunter Mk2", true, "0:2:1 2:5:10"},
        // A definition without a configuration list.
        {false, true, 1, "Striker", false, ""},
        // No exact name with the fixes off.
        {false, false, 2, "Hunter", false, ""},
        {false, false, 2, "Primary", false, ""},
        // With them on: a prefix, or for the primary loadout's name the first named one.
        {false, true, 2, "Hunter", true, "0:2:1 2:5:10"},
        {false, true, 2, "Primary", true, "0:2:1 2:4:30 3:6:2"},
        {false, true, 2, "Scout", false, ""},
        {false, true, 2, nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chassis) + " " + (c.name ? c.name : "(null)") + " fixes " +
                     std::to_string(c.fixes));
        korv3::switches().fixes = c.fixes ? 1 : 0;
        Store store(c.unlimited ? 1 : 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(korv3::default_pilot_hooks()->add_loadout(&store, c.chassis, c.name), c.answer);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(contents(store), c.added);
        EXPECT_EQ(store.unlimited, c.unlimited);
    }
}

// Items of the same kind and type are merged: the second loadout doubles the counts, 1 to 2, 30 to
// 60 and 2 to 4, and adds no new entry.
TEST_F(Loadouts, AddLoadoutAddsToWhatTheStoreHolds) {
    Store store;
    PilotHooks* h = korv3::default_pilot_hooks();
    ASSERT_TRUE(h->add_loadout(&store, 2, "Striker"));
    ASSERT_TRUE(h->add_loadout(&store, 2, "Striker"));
    EXPECT_EQ(contents(store), "0:2:2 2:4:60 3:6:4");
}

TEST_F(Loadouts, FillStoreLeavesOutChassisSevenAndNineteen) {
    Store store;
    // Base 3 is in the store beforehand and must still appear once and in its place, so the
    // filling may neither double it nor leave it at the front.
    store.add_base(3);
    EXPECT_EQ(korv3::default_pilot_hooks()->fill_store(&store), 1);
    EXPECT_TRUE(store.unlimited);
    std::vector<std::int32_t> bases;
    for (const auto& item : store.items)
        if (item->kind() == 0) bases.push_back(item->type());
    std::vector<std::int32_t> expected;
    for (std::int32_t m = 0; m < korv3::mech_count(); ++m)
        if (m != 7 && m != 19) expected.push_back(m);
    EXPECT_EQ(bases, expected);
}

TEST_F(Loadouts, CopyAndRecountConfigurations) {
    MechConfig source(2, "Striker");
    source.add_ammo(4, 30);
    PilotHooks* h = korv3::default_pilot_hooks();
    std::unique_ptr<MechConfig> copy = h->copy_config(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Striker");
    EXPECT_EQ(copy->chassis, 2);
    ASSERT_EQ(copy->items.size(), 1u);
    EXPECT_EQ(copy->items[0]->count, 30);
    // The -5 is planted so that a recount which answers without writing the field would be
    // noticed.
    copy->free_total = -5;
    EXPECT_EQ(h->recount_config(copy.get()), copy->free_total);
    EXPECT_NE(copy->free_total, -5);
}

TEST_F(Loadouts, WriteAndReadNeedBothTheirInputs) {
    PilotHooks* h = korv3::default_pilot_hooks();
    MechConfig source(2, "Striker");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    h->write_config(nullptr, f);
    EXPECT_EQ(std::ftell(f), 0);
    h->write_config(&source, nullptr);
    h->write_config(&source, f);
    EXPECT_GT(std::ftell(f), 0);
    // Back at the start there is a written configuration to read, so the null below comes from the
    // missing name and not from the end of the file.
    std::rewind(f);
    EXPECT_EQ(h->read_config(nullptr, f), nullptr);
    EXPECT_EQ(h->read_config("Again", nullptr), nullptr);
    std::fclose(f);
}

TEST(PilotHooksSaves, LoadGameEmptiesTheSavedModsRecordFirst) {
    korv3::loaded_mods_record().hash = 7;
    korv3::loaded_mods_record().names = {"one", "two"};
    korv3::loaded_campaign_identity().entry = "m~c";
    korv3::save_mods_pending() = false;
    // The load fails here, yet the record is emptied and the pending mark set all the same, so
    // neither may depend on the load's success.
    EXPECT_FALSE(korv3::default_pilot_hooks()->load_game("games/none.sav", 2));
    EXPECT_EQ(korv3::loaded_mods_record().hash, 0u);
    EXPECT_TRUE(korv3::loaded_mods_record().names.empty());
    EXPECT_TRUE(korv3::loaded_campaign_identity().entry.empty());
    EXPECT_TRUE(korv3::save_mods_pending());
}

TEST(PilotHooksChoices, OneRecordForTheProcess) {
    korv3::action_screen_choices().words[3] = 7;
    // Two calls must give the same object, or a choice written through one would be lost to the
    // next.
    EXPECT_EQ(&korv3::action_screen_choices(), &korv3::action_screen_choices());
    EXPECT_EQ(korv3::action_screen_choices().words[3], 7);
}

}  // namespace
