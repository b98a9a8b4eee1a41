// The engine call tables: which entries get reporting defaults, what those
// defaults report and answer, that filled entries are left alone, and what
// the unwiring clears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "korv3/calls/call_tables.h"

namespace {

// ---- Raw views of the tables: every entry is one pointer-sized slot.

struct TableView {
    // Holds the accessor's text with its namespace, as VIEW and ROW turn it into a string; lookups
    // and the expected lists match on this exact spelling.
    std::string name;
    // Points into the live static table and is no copy, so a view taken before a fill or a clear
    // shows the entries as they are afterwards.
    unsigned char* bytes;
    std::size_t slots;

    // Copies the entry's bytes out, because the entries are function pointers of many types and
    // reading them through an integer lvalue would break the aliasing rules. An empty entry reads
    // as 0.
    std::uintptr_t slot(std::size_t i) const {
        std::uintptr_t v = 0;
        std::memcpy(&v, bytes + i * sizeof(void*), sizeof v);
        return v;
    }
    // Const only for the view itself: the write goes through to the static table and stays there
    // until something zeroes it.
    void set(std::size_t i, std::uintptr_t v) const { std::memcpy(bytes + i * sizeof(void*), &v, sizeof v); }
    // The slot numbers come out in ascending order, so a list compared with them must be sorted
    // too.
    std::vector<std::size_t> filled() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < slots; ++i) {
            if (slot(i) != 0) out.push_back(i);
        }
        return out;
    }
    // Keeps the values, unlike the view, so a later comparison shows whether an entry changed and
    // not merely whether it is filled.
    std::vector<std::uintptr_t> snapshot() const {
        std::vector<std::uintptr_t> out;
        for (std::size_t i = 0; i < slots; ++i) out.push_back(slot(i));
        return out;
    }
};

template <class T>
TableView view(const char* name, T& table) {
    // Reading, marking and zeroing the records by bytes is only valid for trivially copyable
    // types. The null initialisers of the entries do not spoil that, but a member with its own
    // copy or destructor would.
    static_assert(std::is_trivially_copyable_v<T>);
    return {name, reinterpret_cast<unsigned char*>(&table), sizeof(T) / sizeof(void*)};
}

// The # operator takes the argument as it is spelled, so the view's name and the accessor called
// for it cannot drift apart.
#define VIEW(ACCESSOR) view(#ACCESSOR, ACCESSOR())

// Every table, with the number of entries each has.
std::vector<TableView> all_tables() {
    // Zeroing, marking and the per-table comparisons reach just the tables listed here. A table
    // added to the list also needs a row in TablesHaveTheirEntryCounts, which compares the two
    // sizes.
    return {
        VIEW(korv3::net_callbacks),         VIEW(korv3::weapon_callbacks),
        VIEW(korv3::part_node_calls),       VIEW(korv3::mech_part_callbacks),
        VIEW(korv3::part_tree_callbacks),   VIEW(korv3::mech_life_callbacks),
        VIEW(korv3::mech_model_callbacks),  VIEW(korv3::mech_hud_callbacks),
        VIEW(korv3::mech_hud_calls),        VIEW(korv3::ai_nav_callbacks),
        VIEW(korv3::mech_callback_table),   VIEW(korv3::vehicle_callbacks),
        VIEW(korv3::mech_sim_callbacks),    VIEW(korv3::vehicle_frame_callbacks),
        VIEW(korv3::pocket_callbacks),      VIEW(korv3::mech_motion_callbacks),
        VIEW(korv3::mech_anim_callbacks),   VIEW(korv3::node_matrix_callbacks),
        VIEW(korv3::projectile_callbacks),  VIEW(korv3::shot_callbacks),
        VIEW(korv3::mech_status_callbacks), VIEW(korv3::pocket_order_callbacks),
        VIEW(korv3::frame_calls),           VIEW(korv3::pocket_hud_callbacks),
        VIEW(qcls::camera_callbacks),       VIEW(qdec::hooks),
    };
}

// The answer refers into the vector passed in. With a temporary from all_tables() it is valid only
// to the end of that full expression, so such a call must use the view at once.
const TableView& table_named(const std::vector<TableView>& tables, const std::string& name) {
    for (const TableView& t : tables) {
        if (t.name == name) return t;
    }
    // ADD_FAILURE marks the test as failed without returning, which a function with a result
    // needs; the first table is then handed back so that the caller can go on.
    ADD_FAILURE() << "no table " << name;
    return tables.front();
}

void zero_everything() {
    // The tables are statics shared by the tests in this process, so whatever one test leaves
    // behind would be seen by the next.
    for (const TableView& t : all_tables()) std::memset(t.bytes, 0, t.slots * sizeof(void*));
    // The link copy is not among the views of all_tables(), so it needs a reset of its own.
    korv3::game_link() = korv3::EngineLink{};
}

// A value that no callback is: slots marked with it are never called.
constexpr std::uintptr_t kMark = 0x5a5a5a5a5a5a5a5aull;

// Marks pointer-sized values as well as functions, but not the link copy. After this no entry may
// be called until the tables are zeroed or the entry is set again.
void mark_every_slot() {
    for (const TableView& t : all_tables()) {
        for (std::size_t i = 0; i < t.slots; ++i) t.set(i, kMark);
    }
}

// ---- The engine side: a recording report root and the link's report entry.

struct Report {
    std::string label;
    // Both pointers are kept only to be compared with null; the argument list they came from may
    // be gone once the report returns, so they must not be read through.
    const qgame::UnportedArg* begin;
    const qgame::UnportedArg* end;
};

class Recorder : public qgame::Unported {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        seen.push_back({name, args.begin, args.end});
        // Narrowing does not hide it either: the low 32 bits are 0x87654321 and the low byte is
        // 0x21, so a default that passed on a cut-down report would still answer something other
        // than 0.
        return 0x1234567887654321;  // not 0: a default answers 0 whatever the report gives
    }
    std::vector<Report> seen;
};

// Shows which engine the caller handed to the link's report. It is reset before each use, since a
// pointer left from an earlier call would make a check pass wrongly.
qgame::Unported* engine_passed = nullptr;

// The link entry is a plain function pointer with the engine as its first argument, so this free
// function turns the call into the virtual one. It calls through the engine unchecked, so the
// engine must not be null.
std::int64_t forward_report(qgame::Unported* engine, const char* name, qgame::UnportedArgs args) {
    engine_passed = engine;
    return engine->unported(name, args);
}

// Fills entries 0 and 1 and leaves the other ten as they are. The link keeps a bare pointer to the
// recorder, so no default may be called once the recorder is gone; the fixture's TearDown clears
// the link.
void link_engine(Recorder& recorder) {
    korv3::EngineLink& link = korv3::game_link();
    link.engine = &recorder;
    link.unported = &forward_report;
}

// ---- Calling an entry without knowing its signature.

alignas(16) char scratch[64] = {};

// Arguments a caller might pass: zeros, or values that are not 0.
template <class T>
T busy_value() {
    if constexpr (std::is_pointer_v<T>) {
        // Every pointer argument gets the same 16-byte aligned scratch block, whatever type it
        // claims to be. That holds only for callees that ignore their arguments, as the defaults
        // do.
        return reinterpret_cast<T>(&scratch[0]);
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(1.5);
    } else {
        // 0x55 is 85, which fits even a signed 8-bit integer; as a bool it becomes true.
        return T(0x55);
    }
}

struct Outcome {
    // Tells an entry without a result from one that answered 0, since answered_zero is true for
    // both.
    bool has_result;
    bool answered_zero;
};

// The result and parameter types are deduced from the entry's own pointer type, so a changed
// signature in a .def file needs no change here.
template <class R, class... A>
Outcome invoke(R (*entry)(A...), bool busy) {
    if constexpr (std::is_void_v<R>) {
        // A{} gives 0, null or false for each parameter. The entry is called without a null check,
        // so it must be filled first.
        busy ? entry(busy_value<A>()...) : entry(A{}...);
        return {false, true};
    } else {
        // Exactly one of the two calls runs, which lets the tests expect exactly one report for
        // each invoke.
        const R answer = busy ? entry(busy_value<A>()...) : entry(A{}...);
        return {true, answer == R{}};
    }
}

// ---- The defaults as the tables' description lists them, in filling order.

struct Expected {
    std::string table;
    std::size_t slot;         // where the description puts it
    std::size_t declared_at;  // where the table's record puts the named entry
    std::string label;
    bool has_result;
    // Reads the entry from the table when it is called, not when the row is built, so it runs
    // whatever the slot holds at that moment.
    std::function<Outcome(bool busy)> call;
};

// SLOT is written by hand while declared_at is worked out from the record. With 8-byte pointers,
// spin at byte offset 232 gives 232 / 8 = 29, and DefaultEntriesSitAtTheirSlots compares the two.
#define ROW(ACCESSOR, TYPE, ENTRY, SLOT, LABEL, RESULT)                        \
    Expected {                                                                 \
#ACCESSOR, SLOT, offsetof(TYPE, ENTRY) / sizeof(void*), LABEL, RESULT, \
            [](bool busy) { return invoke(ACCESSOR().ENTRY, busy); }           \
    }

std::vector<Expected> expected_defaults() {
    // Thirty rows, eleven of them in the multiplayer table. A default added to or taken from the
    // fill must be matched here, and the count of 16 kept defaults in the last test may change
    // with it.
    return {
        ROW(korv3::vehicle_callbacks, korv3::VehicleCallbacks, spin, 29, "0x004335d0", false),
        ROW(korv3::mech_part_callbacks, korv3::MechPartCallbacks, hit, 13, "0x00433720", false),
        ROW(korv3::frame_calls, korv3::FrameCalls, net_entity, 16, "FrameCalls.net_entity", true),
        ROW(korv3::frame_calls, korv3::FrameCalls, net_place, 17, "FrameCalls.net_place", true),
        ROW(korv3::mech_life_callbacks, korv3::MechLifeCallbacks, close_chat, 16, "0x0041e580", false),
        ROW(korv3::mech_hud_callbacks, korv3::MechHudCallbacks, screen_shake, 4, "0x0043c1f0", false),
        ROW(korv3::mech_hud_callbacks, korv3::MechHudCallbacks, show_message, 11, "0x0040fe70", false),
        ROW(qdec::hooks, qdec::Hooks, register_restore, 5, "Hooks.register_restore", false),
        ROW(korv3::mech_hud_calls, korv3::MechHudCalls, zoom_camera, 1, "MechHudCalls.zoom_camera", false),
        ROW(korv3::mech_callback_table, korv3::MechCallbackTable, landing_shake, 11, "0x00433800", false),
        ROW(korv3::part_node_calls, korv3::PartNodeCalls, footfall, 13, "0x004337c0", false),
        ROW(korv3::pocket_callbacks, korv3::PocketCallbacks, net_point, 9, "0x00609980", true),
        ROW(korv3::projectile_callbacks, korv3::ProjectileCallbacks, after_detonation, 62, "0x0072fcb4",
            false),
        ROW(korv3::weapon_callbacks, korv3::WeaponCalls, weapon_fired, 27, "0x00433630", false),
        ROW(korv3::weapon_callbacks, korv3::WeaponCalls, target_projectile, 8,
            "WeaponCalls.target_projectile", true),
        ROW(qcls::camera_callbacks, qcls::CameraCallbacks, frame_step, 7, "0x005a67c0", false),
        ROW(qcls::camera_callbacks, qcls::CameraCallbacks, window_outline, 10, "0x00576ce0", false),
        ROW(korv3::pocket_hud_callbacks, korv3::PocketHudCallbacks, map_project, 3, "0x004586e0", false),
        ROW(korv3::pocket_callbacks, korv3::PocketCallbacks, game_notice, 1, "0x004b5290", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, on_type22, 6, "0x0058b380", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, chat_message, 11, "0x00470490", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, after_player_left, 25, "0x00495b10", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, add_self_kill, 70, "0x00435ac0", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, add_kill, 71, "0x004359b0", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, kills_of, 72, "0x00435a30", true),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, kills_of_2, 73, "0x00435a50", true),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, lobby_list, 74, "0x00470170 lobby list", true),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, set_kills, 75, "0x004359f0", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, set_self_kills, 76, "0x00435b00", false),
        ROW(korv3::net_callbacks, korv3::NetCallbacks, self_kills_of, 55, "0x00435b40", true),
    };
}

class CallTables : public ::testing::Test {
protected:
    void SetUp() override {
        zero_everything();
        engine_passed = nullptr;
    }
    // Runs even when an ASSERT ends the test body early, so neither marked slots nor a link to a
    // destroyed recorder reach the next test.
    void TearDown() override { zero_everything(); }
};

TEST_F(CallTables, TablesHaveTheirEntryCounts) {
    const std::vector<std::pair<std::string, std::size_t>> counts = {
        {"korv3::net_callbacks", 94},        {"korv3::weapon_callbacks", 76},
        {"korv3::part_node_calls", 24},      {"korv3::mech_part_callbacks", 52},
        {"korv3::part_tree_callbacks", 20},  {"korv3::mech_life_callbacks", 24},
        {"korv3::mech_model_callbacks", 12}, {"korv3::mech_hud_callbacks", 16},
        {"korv3::mech_hud_calls", 15},       {"korv3::ai_nav_callbacks", 13},
        {"korv3::mech_callback_table", 20},  {"korv3::vehicle_callbacks", 31},
        {"korv3::mech_sim_callbacks", 17},   {"korv3::vehicle_frame_callbacks", 28},
        {"korv3::pocket_callbacks", 18},     {"korv3::mech_motion_callbacks", 7},
        {"korv3::mech_anim_callbacks", 15},  {"korv3::node_matrix_callbacks", 2},
        {"korv3::projectile_callbacks", 63}, {"korv3::shot_callbacks", 15},
        {"korv3::mech_status_callbacks", 4}, {"korv3::pocket_order_callbacks", 10},
        {"korv3::frame_calls", 19},          {"korv3::pocket_hud_callbacks", 7},
        {"qcls::camera_callbacks", 15},      {"qdec::hooks", 6},
    };
    const std::vector<TableView> tables = all_tables();
    // Together with the lookup by name below, this catches a table present in only one of the two
    // lists.
    ASSERT_EQ(tables.size(), counts.size());
    for (const auto& [name, count] : counts) EXPECT_EQ(table_named(tables, name).slots, count) << name;
    EXPECT_EQ(sizeof(korv3::EngineLink), 12 * sizeof(void*));
}

// The mech part table's entries that the mech's hits and death and the HUD, camera and kill-credit
// wirings meet at: each at its slot.
TEST_F(CallTables, MechPartEntriesSitAtTheirSlots) {
// An entry inserted or removed earlier in the .def file moves the ones behind it. With 8-byte
// pointers, in_mode_3 at byte 112 is slot 112 / 8 = 14.
#define MECH_PART_SLOT(ENTRY, SLOT) \
    { #ENTRY, offsetof(korv3::MechPartCallbacks, ENTRY) / sizeof(void*), SLOT }
    const struct {
        const char* entry;
        std::size_t at;
        std::size_t slot;
    } slots[] = {
        MECH_PART_SLOT(projectile_node_owner, 0),
        MECH_PART_SLOT(game_text, 3),
        MECH_PART_SLOT(vehicle_died, 5),
        MECH_PART_SLOT(net_send, 6),
        MECH_PART_SLOT(credit_kill, 7),
        MECH_PART_SLOT(kill_counts, 8),
        MECH_PART_SLOT(in_mode_3, 14),
        MECH_PART_SLOT(camera_mode_id, 15),
        MECH_PART_SLOT(camera_set_mode, 16),
        MECH_PART_SLOT(mission_abort, 17),
        MECH_PART_SLOT(zoom_close, 18),
        MECH_PART_SLOT(hit_feedback, 22),
        MECH_PART_SLOT(effect_follow, 23),
        MECH_PART_SLOT(hud_refresh_weapons, 24),
        MECH_PART_SLOT(multiplayer, 27),
        MECH_PART_SLOT(groups_refresh, 30),
        MECH_PART_SLOT(shade_by_handle, 35),
        MECH_PART_SLOT(set_active, 36),
        MECH_PART_SLOT(wake_stop, 38),
        MECH_PART_SLOT(keep_part, 39),
        MECH_PART_SLOT(torso_destroyed, 44),
        MECH_PART_SLOT(set_full_volume, 47),
        MECH_PART_SLOT(body_position, 51),
    };
#undef MECH_PART_SLOT
    // EXPECT lets the loop go on, so one run names each entry that has moved.
    for (const auto& s : slots) EXPECT_EQ(s.at, s.slot) << s.entry;
}

TEST_F(CallTables, DefaultEntriesSitAtTheirSlots) {
    for (const Expected& e : expected_defaults()) {
        EXPECT_EQ(e.declared_at, e.slot) << e.table << " " << e.label;
    }
}

TEST_F(CallTables, FillPutsDefaultsIntoExactlyTheListedEntries) {
    // SetUp left the tables empty, so every entry found filled afterwards comes from this call. No
    // engine is linked, and filling does not need one.
    korv3::fill_default_calls();
    const std::vector<TableView> tables = all_tables();
    const std::vector<Expected> expected = expected_defaults();
    for (const TableView& t : tables) {
        // Stays empty for a table without a row, so the comparison also proves that the fill
        // leaves such a table untouched.
        std::vector<std::size_t> want;
        for (const Expected& e : expected) {
            if (e.table == t.name) want.push_back(e.slot);
        }
        // The rows stand in filling order, not slot order: the pocket table has slot 9 before slot
        // 1, for instance, while filled() answers 1, 9.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(t.filled(), want) << t.name;
    }
    // The camera pass's value is no entry: the fill leaves it 0.
    EXPECT_EQ(qcls::camera_callbacks().user, 0u);
}

TEST_F(CallTables, EachDefaultReportsItsLabelWithAnEmptyListAndAnswersZero) {
    Recorder recorder;
    link_engine(recorder);
    korv3::fill_default_calls();
    for (const Expected& e : expected_defaults()) {
        // Zeros alone would not show that arguments are ignored, so each default is also called
        // with values that are not 0.
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(e.table + " slot " + std::to_string(e.slot) + (busy ? " (busy arguments)" : ""));
            // Cleared for each call, so the size check below counts the reports of this call
            // alone.
            recorder.seen.clear();
            engine_passed = nullptr;
            const Outcome outcome = e.call(busy);
            EXPECT_EQ(outcome.has_result, e.has_result);
            EXPECT_TRUE(outcome.answered_zero);
            // Has to be an ASSERT: with no report, the reads of seen[0] below would be out of
            // range.
            ASSERT_EQ(recorder.seen.size(), 1u);
            EXPECT_EQ(recorder.seen[0].label, e.label);
            // The argument pair {0, 0}: whatever the caller passed is not reported.
            EXPECT_EQ(recorder.seen[0].begin, nullptr);
            EXPECT_EQ(recorder.seen[0].end, nullptr);
            EXPECT_EQ(engine_passed, &recorder);
        }
    }
}

TEST_F(CallTables, DefaultsReportNothingWithoutALinkedEngine) {
    Recorder recorder;
    // Filled once, before the link is changed for each case, so the defaults have to look at the
    // link when they are called and not when they are filled in.
    korv3::fill_default_calls();
    struct Case {
        const char* what;
        qgame::Unported* engine;
        bool report_entry;
    };
    // Each half of the link is missing in turn, so a default must check both. In the last case,
    // calling the report would send forward_report through a null engine.
    for (const Case c : {Case{"no link", nullptr, false}, Case{"engine without report", &recorder, false},
                         Case{"report without engine", nullptr, true}}) {
        SCOPED_TRACE(c.what);
        korv3::game_link().engine = c.engine;
        korv3::game_link().unported = c.report_entry ? &forward_report : nullptr;
        for (const Expected& e : expected_defaults()) {
            const Outcome outcome = e.call(true);
            EXPECT_TRUE(outcome.answered_zero) << e.label;
        }
        EXPECT_TRUE(recorder.seen.empty());
        EXPECT_EQ(engine_passed, nullptr);
    }
}

TEST_F(CallTables, FillLeavesFilledEntriesAlone) {
    // Marks unlisted entries too, so the comparison covers the whole of each table and not just
    // the entries that have a default.
    mark_every_slot();
    const std::vector<TableView> tables = all_tables();
    std::vector<std::vector<std::uintptr_t>> before;
    for (const TableView& t : tables) before.push_back(t.snapshot());
    korv3::fill_default_calls();
    for (std::size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i].snapshot(), before[i]) << tables[i].name;
}

int own_kills_calls = 0;
// Answers 7 so that its result cannot be taken for that of a default, which would be 0.
std::int32_t own_kills_of(std::uint32_t) {
    ++own_kills_calls;
    return 7;
}

TEST_F(CallTables, AnEntryTheWiringFilledKeepsItsCallback) {
    Recorder recorder;
    link_engine(recorder);
    own_kills_calls = 0;
    korv3::net_callbacks().kills_of = &own_kills_of;
    korv3::fill_default_calls();
    korv3::fill_default_calls();  // every mission step fills again
    EXPECT_EQ(korv3::net_callbacks().kills_of(3), 7);
    EXPECT_EQ(own_kills_calls, 1);
    EXPECT_TRUE(recorder.seen.empty());
    // Its neighbour was empty and got its default.
    EXPECT_EQ(korv3::net_callbacks().kills_of_2(3), 0);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].label, "0x00435a50");
}

TEST_F(CallTables, AnEntryClearedDuringAMissionGetsItsDefaultAtTheNextStep) {
    korv3::fill_default_calls();
    // Taken after the first fill, so the comparison below asks for the very same default functions
    // again, by address, and for no change in the other slots.
    const std::vector<TableView> tables = all_tables();
    std::vector<std::vector<std::uintptr_t>> first;
    for (const TableView& t : tables) first.push_back(t.snapshot());

    // One entry without a result and one with, from two different tables.
    korv3::mech_life_callbacks().close_chat = nullptr;
    korv3::weapon_callbacks().target_projectile = nullptr;
    korv3::fill_default_calls();
    for (std::size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i].snapshot(), first[i]) << tables[i].name;
}

// The multiplayer table's entries that outlive its reset and the unwiring.
const std::vector<std::size_t> kKeptNetSlots = {28, 30, 37, 47, 48, 49, 50, 51, 52, 57};

TEST_F(CallTables, NetResetKeepsOnlyTheSessionEntries) {
    mark_every_slot();
    korv3::clear_net_callbacks();
    const std::vector<TableView> tables = all_tables();
    for (const TableView& t : tables) {
        if (t.name == "korv3::net_callbacks") {
            // 94 entries less the ten kept means that 84 must have been cleared.
            EXPECT_EQ(t.filled(), kKeptNetSlots);
            // Being filled is not enough: the value must be the one from before the reset, not a
            // replacement.
            for (std::size_t slot : kKeptNetSlots) EXPECT_EQ(t.slot(slot), kMark) << slot;
        } else {
            EXPECT_EQ(t.filled().size(), t.slots) << t.name << " is not the reset's";
        }
    }
}

TEST_F(CallTables, UnwiringClearsTheLinkTheOwnedTablesAndTheNetTable) {
    Recorder recorder;
    link_engine(recorder);
    // Sets entry 10 as well, so a clearing that emptied only the engine and its report would be
    // caught.
    korv3::game_link().drop_handle = [](qgame::Unported*, void*) {};
    // Leaves the link copy alone, so its entries set above are still there when the unwiring runs.
    mark_every_slot();
    korv3::unwire_call_tables();

    const korv3::EngineLink& link = korv3::game_link();
    std::uintptr_t link_words[12];
    // The header fixes EngineLink at twelve pointer-sized entries, so the array covers the record
    // exactly and each word is one entry.
    std::memcpy(link_words, &link, sizeof link_words);
    for (std::uintptr_t w : link_words) EXPECT_EQ(w, 0u);

    // These six tables belong wholly to the wiring. A table moved into or out of
    // unwire_call_tables() must be moved here too.
    const std::vector<std::string> owned = {"korv3::mech_motion_callbacks", "korv3::vehicle_callbacks",
                                            "korv3::mech_sim_callbacks",    "korv3::part_node_calls",
                                            "korv3::mech_callback_table",   "korv3::node_matrix_callbacks"};
    for (const TableView& t : all_tables()) {
        if (std::find(owned.begin(), owned.end(), t.name) != owned.end()) {
            EXPECT_TRUE(t.filled().empty()) << t.name;
        } else if (t.name == "korv3::net_callbacks") {
            EXPECT_EQ(t.filled(), kKeptNetSlots);
        } else {
            EXPECT_EQ(t.filled().size(), t.slots) << t.name << " is left to the wiring steps";
        }
    }
}

TEST_F(CallTables, DefaultsInTablesClearedWholeGoWithThemAndTheOthersStay) {
    Recorder recorder;
    link_engine(recorder);
    korv3::fill_default_calls();
    korv3::unwire_call_tables();

    // Of the six tables cleared whole, just these three have an entry in the default list.
    EXPECT_EQ(korv3::vehicle_callbacks().spin, nullptr);
    EXPECT_EQ(korv3::part_node_calls().footfall, nullptr);
    EXPECT_EQ(korv3::mech_callback_table().landing_shake, nullptr);
    // Empty rather than partly filled, because none of the eleven multiplayer defaults (slots 6,
    // 11, 25, 55 and 70 to 76) sits in one of the ten kept slots.
    EXPECT_TRUE(table_named(all_tables(), "korv3::net_callbacks").filled().empty());

    // The others keep their defaults, which now report nothing: the link is gone.
    std::size_t kept = 0;
    for (const Expected& e : expected_defaults()) {
        if (e.table == "korv3::vehicle_callbacks" || e.table == "korv3::part_node_calls" ||
            e.table == "korv3::mech_callback_table" || e.table == "korv3::net_callbacks") {
            continue;
        }
        EXPECT_NE(table_named(all_tables(), e.table).slot(e.slot), 0u) << e.label;
        // Checks that a default left in place can still be called after the unwiring, when it
        // finds an empty link.
        EXPECT_TRUE(e.call(true).answered_zero);
        ++kept;
    }
    // Thirty defaults less the eleven multiplayer ones and the three in tables cleared whole
    // leaves 16. The count also keeps the loop from passing by skipping rows.
    EXPECT_EQ(kept, 16u);
    EXPECT_TRUE(recorder.seen.empty());

    // Wired again, the next mission step fills the cleared entries back in.
    link_engine(recorder);
    korv3::fill_default_calls();
    korv3::vehicle_callbacks().spin(0.5f);
    // The recorder was empty until here, so the one report can only come from the refilled entry.
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].label, "0x004335d0");
}

}  // namespace
