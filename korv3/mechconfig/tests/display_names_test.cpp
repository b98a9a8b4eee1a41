// The display names of configuration items over a fake text table that
// answers "t<number>": engine makers and ratings, clamped indexes, missing
// names, the second tech base's suffix, the list lines with counts and
// amounts, the 512-byte cut, and the store lists' lines through the
// installed text table, whose placeholders may not match their values.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "draxel/qloc/text_table.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"

namespace {

class FakeTexts {
public:
    // The returned function holds a pointer to this object, so the FakeTexts must outlive it.
    // Changing `missing` or the long text settings affects sources already handed out.
    korv3::TextSource source() {
        return [this](std::int32_t id) -> const char* {
            if (id == missing) return nullptr;
            // Only long_id gets the 600 characters; other texts stay short, so a cut can be traced
            // to one name.
            kept_.push_back(long_text && id == long_id ? std::string(600, 'x') : "t" + std::to_string(id));
            return kept_.back().c_str();
        };
    }
    std::int32_t missing = -100;
    bool long_text = false;
    std::int32_t long_id = 0;

private:
    // The caller keeps bare pointers into these strings. A deque does not move its elements when
    // it grows at the end, so earlier answers stay valid; a vector could move them and leave the
    // pointers dangling.
    std::deque<std::string> kept_;
};

// Count comes before variant here, and location and group keep what make_item gave them.
std::unique_ptr<korv3::ConfigItem> item(std::int32_t kind, std::int32_t type, std::int32_t count,
                                        std::int32_t variant) {
    auto made = korv3::make_item(kind);
    made->set_type(type);
    made->count = count;
    made->variant = variant;
    return made;
}

TEST(DisplayNames, EngineNamesByMakerAndRating) {
    FakeTexts texts;
    // The rating is (index + 2) x 5, so 48 gives 250 and 0 gives 10. Indexes are held to 0 through
    // 78 first: -3 is named like 0, and 120 like 78, which is rating 400.
    const struct {
        std::int32_t index;
        bool xl;
        std::int32_t text_id;
        const char* name;
    } engines[] = {
        {48, true, 537, "t537 250 XL"}, {0, false, 528, "t528 10"},     {-3, false, 528, "t528 10"},
        {120, false, 538, "t538 400"},  {78, true, 538, "t538 400 XL"},
    };
    for (const auto& e : engines) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(korv3::engine_text_id(e.index), e.text_id);
        EXPECT_EQ(korv3::engine_name(e.index, e.xl, texts.source()), e.name);
    }
    // A missing maker text prints as "(null)" and the rating still follows it.
    texts.missing = 537;
    EXPECT_EQ(korv3::engine_name(48, false, texts.source()), "(null) 250");
}

TEST(DisplayNames, ItemNamesAndListLines) {
    FakeTexts texts;
    // A count shows only above 1. Equipment type 1 shows tons instead, at half a ton each: 3 gives
    // 1.5, and name_only drops that amount. Chassis 19 has a fixed name that does not come from
    // the text table. Engine variant 1 adds XL.
    const struct {
        std::int32_t kind, type, count, variant;
        bool name_only;
        const char* name;
        const char* line;
    } rows[] = {
        {0, 2, 1, 0, false, "t3460", "t3460"},
        {0, 2, 3, 0, false, "t3460", "t3460 (3)"},
        {0, 19, 1, 0, false, "notmech", "notmech"},
        {1, 0, 2, 2, false, nullptr, nullptr},  // second tech base: the suffix in every form
        {3, 5, 2, 0, false, "t459", "t459 (2)"},
        {3, 5, 1, 0, false, "t459", "t459"},
        {3, 1, 3, 0, false, "t455", "t455 (1.5 t3896)"},
        {3, 1, 3, 0, true, "t455", "t455"},
        {3, 5, 2, 2, false, "t459 (ADVANCED)", "t459 (ADVANCED) (2)"},
        {4, 48, 1, 1, false, "t537 250 XL", "t537 250 XL"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.kind) + "/" + std::to_string(r.type));
        const auto it = item(r.kind, r.type, r.count, r.variant);
        // A null name marks the weapon row, where only the suffix and count are checked because
        // the full name is not spelled out in the table.
        if (r.name == nullptr) {
            const std::string name = korv3::config_item_name(*it, texts.source());
            EXPECT_NE(name.find(" (ADVANCED)"), std::string::npos);
            EXPECT_NE(korv3::config_item_text(*it, texts.source()).find(" (ADVANCED) (2)"),
                      std::string::npos);
            // Its ammunition names the weapon without the suffix.
            const auto ammo = item(2, r.type, 10, r.variant);
            const std::string ammo_line = korv3::config_item_text(*ammo, texts.source());
            EXPECT_EQ(ammo_line.find("ADVANCED"), std::string::npos);
            EXPECT_NE(ammo_line.find("(10 t4034)"), std::string::npos);
            continue;
        }
        EXPECT_EQ(korv3::config_item_name(*it, texts.source()), r.name);
        EXPECT_EQ(korv3::config_item_text(*it, texts.source(), r.name_only), r.line);
    }
}

TEST(DisplayNames, LongNamesAreCutAt512Bytes) {
    FakeTexts texts;
    texts.long_text = true;
    texts.long_id = 3460;
    // Chassis type 2 takes its name from text 3460, the long one. The count of 7 would add " (7)"
    // if there were room.
    const auto chassis = item(0, 2, 7, 0);
    // 511 is the 512-byte limit less the terminating zero.
    EXPECT_EQ(korv3::config_item_name(*chassis, texts.source()).size(), 511u);
    const std::string line = korv3::config_item_text(*chassis, texts.source());
    EXPECT_EQ(line.size(), 511u) << "the count falls off the end";
    EXPECT_EQ(line.find('('), std::string::npos);
}

// Installs a text table of store texts for one test and takes it away after.
class StoreTexts {
public:
    explicit StoreTexts(std::map<std::int32_t, std::string> texts) {
        table_.texts = std::move(texts);
        // The table is installed by address, and that address is a member of this object. A copy
        // or move would leave the installed pointer aimed at the wrong object, so copying is
        // deleted.
        qloc::install_table(&table_);
    }
    // The destructor body runs before table_ is destroyed, so the installed pointer is withdrawn
    // while it is still valid.
    ~StoreTexts() { qloc::install_table(nullptr); }
    StoreTexts(const StoreTexts&) = delete;
    StoreTexts& operator=(const StoreTexts&) = delete;

private:
    qloc::TextTable table_;
};

TEST(DisplayNames, StoreRowsOfAmmunitionGoThroughTheirTexts) {
    FakeTexts names;
    const auto counted = item(2, 0, 7, 1);
    // The count is 0 here, so the choice of text 451 over 452 has to come from the `unlimited`
    // flag.
    auto unlimited = item(2, 0, 0, 1);
    unlimited->unlimited = true;
    const std::string name = korv3::config_item_name(*counted, names.source());
    ASSERT_FALSE(name.empty());

    // Text 451 serves unlimited rows and 452 counted ones; %1 is the name and %2 the count. Each
    // placeholder is judged alone: one whose format does not fit its value stays as written while
    // the other is still filled. Without a text the row is the bare name, with no count.
    const struct {
        const char* case_name;
        std::map<std::int32_t, std::string> texts;
        const korv3::ConfigItem* row;
        std::string line;
    } cases[] = {
        {"counted", {{452, "%1!s! x%2!d!"}}, counted.get(), name + " x7"},
        {"unlimited", {{451, "%1 (ALL)"}}, unlimited.get(), name + " (ALL)"},
        {"an unlimited item never takes the counted text",
         {{451, "%1 (ALL)"}, {452, "%1 x%2"}},
         unlimited.get(),
         name + " (ALL)"},
        // A mod's text asks for a number where the name goes and a name where
        // the count goes: both stay as they stand.
        {"kinds swapped", {{452, "%1!d! x%2!s!"}}, counted.get(), "%1!d! x%2!s!"},
        {"a value never given", {{452, "%1 %3 x%2!d!"}}, counted.get(), name + " %3 x7"},
        {"a format outside the integer set", {{452, "%1 x%2!123d!"}}, counted.get(), name + " x%2!123d!"},
        {"no text", {}, counted.get(), name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // The object lives for one pass of the loop, so a case sees only its own texts.
        const StoreTexts texts(c.texts);
        EXPECT_EQ(korv3::store_row_text(*c.row, 2, names.source()), c.line);
    }
}

TEST(DisplayNames, StoreRowsOfOtherCategoriesAreListLines) {
    FakeTexts names;
    // Both row texts are installed, so a chassis line ending in " (3)" and not " x3" shows that
    // category 0 does not use them.
    const StoreTexts texts({{451, "%1 (ALL)"}, {452, "%1 x%2"}});
    const auto chassis = item(0, 2, 3, 0);
    EXPECT_EQ(korv3::store_row_text(*chassis, 0, names.source()), "t3460 (3)");
    // The row text follows the list's category, not the item's kind.
    const auto ammo = item(2, 0, 7, 1);
    EXPECT_EQ(korv3::store_row_text(*ammo, 1, names.source()),
              korv3::config_item_text(*ammo, names.source()));
}

TEST(DisplayNames, StoreTotals) {
    // The total is made into text with two decimals before it is placed, so %1!s! accepts it and
    // %1!d! is left standing even for 3.0. The cut case keeps 4 + 507 = 511 characters.
    const struct {
        const char* case_name;
        std::map<std::int32_t, std::string> texts;
        double tons;
        std::string line;
    } cases[] = {
        {"two places", {{665, "TOTAL: %1 TONS"}}, 12.5, "TOTAL: 12.50 TONS"},
        {"rounded", {{665, "TOTAL: %1!s!"}}, 0.004, "TOTAL: 0.00"},
        {"a number format for the text value", {{665, "TOTAL: %1!d!"}}, 3.0, "TOTAL: %1!d!"},
        {"no text", {}, 75.25, "75.25"},
        {"cut at 512 bytes", {{665, "%1" + std::string(600, 'y')}}, 1.0, "1.00" + std::string(507, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        const StoreTexts texts(c.texts);
        EXPECT_EQ(korv3::store_total_text(c.tons), c.line);
    }
}

}  // namespace
