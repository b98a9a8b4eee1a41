// The lab's configurations and the stock tables read from the player's
// archive weigh a loadout by one rule: the same loadout text read both ways
// gives the same parts, the same whole mass and the same answer on whether
// its chassis carries it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mass_rule.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"

namespace {

qrdr::Node* parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// The invented tables with the game's equipment keys, which the stock
// tables read from an archive always have.
const korv3::StockTables& tables() {
    static const korv3::StockTables t = [] {
        korv3::StockTables made = kv3test::invented_stock_tables();
        for (int i = 0; i < 15; ++i) made.equipment[i] = korv3::kEquipmentKeys[i];
        return made;
    }();
    return t;
}

class MassRule : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&tables());
        // The armour blocks here place no points: their report is not what is tried.
        qerr::set_handler([](std::uint32_t, const char*, std::int32_t, const char*) {});
    }
    void TearDown() override {
        qerr::set_handler(nullptr);
        korv3::free_mech_definitions();
    }
};

TEST_F(MassRule, TheLabAndTheStockTablesWeighALoadoutAlike) {
    // The invented chassis i weighs 20 + 5 i tons. A 100-rated engine is 3
    // tons and a 1-ton gyro; with the cockpit's 3 tons and a tenth of the
    // chassis for its structure, 20 tons carry 9 tons and the armour.
    struct Case {
        const char* name;
        std::int32_t chassis;
        const char* block;
        float armour;  // the tons the armour counts
        double total;
        bool fits;
    };
    const Case cases[] = {
        {"standard armour fitted twice joins: 1 ton", 0,
         "engine (rating 100) equipment ((armor ltorso) (armor rtorso))", 1.0f, 10.0, true},
        {"a ferro entry between keeps the standard item's count", 0,
         "engine (rating 100) equipment ((armor ltorso) (armorff rtorso) (armor ltorso))", 1.0f, 10.0, true},
        {"the last entry's item counts: a lone ferro after two standard", 0,
         "engine (rating 100) equipment ((armor ltorso) (armor ltorso) (armorff rtorso))", 0.5f, 9.5, true},
        {"ferro of two techs are two items", 0,
         "engine (rating 100) equipment ((armorff ltorso clan) (armorff rtorso sphere) (armorff ltorso "
         "clan))",
         1.0f, 10.0, true},
        {"an armour block counts over the entries", 0,
         "engine (rating 100) equipment ((armor ltorso)) armor (mass 4.3)", 4.5f, 13.5, true},
        {"21 tons on 20 do not fit", 0, "engine (rating 100) armor (mass 12)", 12.0f, 21.0, false},
        {"0.24 tons over fit", 0, "engine (rating 100) armor (mass 11.2)", 11.0f, 20.0, true},
        {"chassis 8 does not carry 73 tons on 60", 8, "engine (rating 100) armor (mass 60)", 60.0f, 73.0,
         false},
        {"chassis 7 takes any loadout: 72.5 tons on 55", 7, "engine (rating 100) armor (mass 60)", 60.0f,
         72.5, true},
        {"chassis 9 weighs half a ton less: 65 tons on 65", 9, "engine (rating 100) armor (mass 52)", 52.0f,
         65.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("version 2\nconfigurations (LOADOUT_1 (") + c.block + "))\n";
        // The lab's reading.
        auto def = korv3::read_dfn_tree(c.chassis, parse(text));
        ASSERT_TRUE(def && def->configs && !def->configs->configs.empty());
        const korv3::MechConfig& lab = *def->configs->configs[0];
        // The stock tables' reading of the same block.
        qrdr::Node* tree = parse(text);
        // The configurations list: its name, then each loadout's name and block.
        const qrdr::Node* list = qrdr::find_value(tree, "configurations");
        ASSERT_TRUE(list && list->type == qrdr::kList && list->value.list[0].value.i >= 3);
        const qrdr::Node* block = &list->value.list[2];
        const korv3::LoadoutMass stock =
            korv3::stock_loadout_mass(block, nullptr, tables(), korv3::mech_tech(c.chassis));
        const korv3::LoadoutMass labs = lab.mass_parts();
        for (int p = 0; p < 8; ++p) EXPECT_DOUBLE_EQ(stock.part[p], labs.part[p]) << "part " << p;
        EXPECT_EQ(stock.engine_rating, labs.engine_rating);
        EXPECT_FLOAT_EQ(lab.armor_tons, c.armour);
        const float tons = korv3::mech_mass(c.chassis);
        EXPECT_NEAR(lab.mass(-1), c.total, 1e-4);
        EXPECT_NEAR(korv3::loadout_mass(stock, tons, c.chassis), c.total, 1e-4);
        EXPECT_EQ(lab.is_valid(false), c.fits);
        // The stock tables' reading judged by the same two rules the lab's validity applies.
        EXPECT_EQ(korv3::chassis_takes_any_loadout(c.chassis) ||
                      korv3::mass_within(korv3::loadout_mass(stock, tons, c.chassis), tons),
                  c.fits);
        qrdr::free_node(tree);
    }
}

}  // namespace
