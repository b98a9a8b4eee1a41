// The display names of configuration items over a fake text table that
// answers "t<number>": engine makers and ratings, clamped indexes, missing
// names, the second tech base's suffix, the list lines with counts and
// amounts, and the 512-byte cut.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"

namespace {

class FakeTexts {
public:
    korv3::TextSource source() {
        return [this](std::int32_t id) -> const char* {
            if (id == missing) return nullptr;
            kept_.push_back(long_text && id == long_id ? std::string(600, 'x') : "t" + std::to_string(id));
            return kept_.back().c_str();
        };
    }
    std::int32_t missing = -100;
    bool long_text = false;
    std::int32_t long_id = 0;

private:
    std::deque<std::string> kept_;
};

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
    texts.missing = 537;
    EXPECT_EQ(korv3::engine_name(48, false, texts.source()), "(null) 250");
}

TEST(DisplayNames, ItemNamesAndListLines) {
    FakeTexts texts;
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
    const auto chassis = item(0, 2, 7, 0);
    EXPECT_EQ(korv3::config_item_name(*chassis, texts.source()).size(), 511u);
    const std::string line = korv3::config_item_text(*chassis, texts.source());
    EXPECT_EQ(line.size(), 511u) << "the count falls off the end";
    EXPECT_EQ(line.find('('), std::string::npos);
}

}  // namespace
