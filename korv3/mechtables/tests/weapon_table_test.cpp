// The weapons file as data to copy and edit: invented weapons tables written
// by the tests' reader writer.

#include "korv3/mechtables/weapon_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace kv3test::qrd;
using korv3::ReaderValue;
using korv3::WeaponStats;

// Builds small weapons files in binary and checks what the weapon table code does with them:
// reading values and stats, refusing malformed data, copying a weapon under a new key, and editing
// the text form. weapons_file wraps key and value items in the table's nesting, two_weapons
// supplies a ready pair, and mod_text_of turns the same table into text. The two forms are held
// together by inserting a copy into the text, converting that to binary and comparing it with the
// table built directly in binary. Stock tables are shared state, set and cleared within the one
// test that needs them.
std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// Copies the bytes because the offset need not be aligned for a 32-bit read, and takes them in the
// machine's own byte order. Four bytes must remain from at onwards.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A weapons file's text form as a mod writes it: a comment, then the root
// list's items, the table's list on one line.
std::string mod_text_of(const std::vector<std::uint8_t>& file) {
    // The text is one bracketed list, so dropping its first and last character leaves the root's
    // items bare. Reading it back puts them in a root list again, which the comparisons with
    // binary tables rely on.
    const std::string text = korv3::reader_binary_to_text(file.data(), file.size());
    return "; a mod's weapons.qrd\n" + text.substr(1, text.size() - 2) + "\n";
}

// A weapons file as the game's: a root list holding the table's list.
std::vector<std::uint8_t> weapons_file(std::vector<Item> ballistics, std::vector<Item> after = {}) {
    // The table is a list inside the root list, not the root itself; a flat root is refused by
    // weapon_table_parse. Items in after come behind BALLISTICS, which lets a test see whether an
    // edit disturbs what follows the list.
    std::vector<Item> table = {text("VERSION"), list({whole(2)}), text("BALLISTICS"),
                               list(std::move(ballistics))};
    for (Item& a : after) table.push_back(std::move(a));
    const std::string bytes = encode(list({list(std::move(table))}));
    // The name comes from a hash of the content, so the same table gives the same seed name again
    // within a run.
    kv3test::save_seed("fuzz_weapon_table", "binary-" + std::to_string(std::hash<std::string>{}(bytes)),
                       bytes);
    // The vector made by bytes_of lives until the end of the full statement, so its pointer is
    // good for this call but could not be kept for a later one.
    const std::string text = korv3::reader_binary_to_text(bytes_of(bytes).data(), bytes.size());
    kv3test::save_seed("fuzz_weapon_table", "text-" + std::to_string(std::hash<std::string>{}(text)),
                       mod_text_of(bytes_of(bytes)));
    return bytes_of(bytes);
}

// A beam weapon with effects, and a gun with whole-number DAMAGE and HEAT
// and only a clan MASS pair.
std::vector<Item> two_weapons() {
    // Between them the two weapons use both spellings of a value, bare and in a list: NAME and
    // DAMAGE differ that way, and so do ANIMATION and SOUND inside zapper's FIRE. Only zapper has
    // BEAM, and only thumper has ammo.
    return {
        text("zapper"),
        list({text("NAME"), text("zapper"), text("DAMAGE"), list({decimal(5.0f)}), text("HEAT"),
              list({decimal(11.5f), decimal(0.0f)}), text("RANGE"), list({decimal(450.0f)}), text("BEAM"),
              list({text("ENERGY"), decimal(1.0f)}), text("MASS"),
              list({text("clan"), list({whole(1), whole(1)}), text("sphere"), list({whole(2), whole(3)})}),
              text("FIRE"),
              list({text("ANIMATION"), list({text("muzzle_a")}), text("SOUND"), text("zap_snd")}),
              text("IMPACT"),
              list({text("water"), list({text("ANIMATION"), text("splash")}), text("default"),
                    list({text("ANIMATION"), text("burst"), text("SOUND"), text("boom")})})}),
        text("thumper"),
        list({text("NAME"), list({text("thumper")}), text("DAMAGE"), whole(10), text("HEAT"),
              list({whole(11)}), text("VELOCITY"), list({decimal(600.0f)}), text("FIRE_RATE"),
              list({decimal(0.5f)}), text("MASS"),
              list({text("clan"), list({whole(5), whole(3)}), text("ammo"), list({whole(20)})}), text("FIRE"),
              list({text("ANIMATION"), text("muzzle_b")})})};
}

TEST(ReaderValueText, EachTypeAsOneLine) {
    // A decimal keeps a point even when it is integral, so 3.0 cannot be read back as the whole
    // number 3. Nine significant digits, as in 0.300000012, are enough to get the same 32-bit
    // float again, and large values are written out without an exponent.
    struct Case {
        ReaderValue value;
        const char* text;
    } cases[] = {
        {ReaderValue::decimal(3.0f), "3.0"},
        {ReaderValue::decimal(0.25f), "0.25"},
        {ReaderValue::decimal(0.3f), "0.300000012"},
        {ReaderValue::decimal(1e10f), "10000000000.000000000"},
        {ReaderValue::whole(-5), "-5"},
        {ReaderValue::of_text("a b"), "\"a b\""},
        {ReaderValue::list(), "()"},
        {ReaderValue::list({ReaderValue::whole(1), ReaderValue::of_text("x"), ReaderValue::list()}),
         "(1 \"x\" ())"},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::reader_value_to_text(c.value), c.text);
}

TEST(ReaderValueBinary, ListCountsAndLimits) {
    // The stored count is the number of items plus one, so an empty list carries 1. That is why a
    // list of count 0 is refused below.
    std::vector<std::uint8_t> empty;
    korv3::reader_value_to_binary(ReaderValue::list(), empty);
    EXPECT_EQ(empty, bytes_of(encode(list({}))));

    // The depth limit counts lists below the root: nested(65) is the root and 64 more and still
    // reads, and one more list fails. INT32_MIN has the bits of 2^31, a count that ten bytes
    // cannot hold.
    struct Case {
        const char* what;
        std::string data;
        bool reads;
    } cases[] = {
        {"a list of count 0", encode(list_with_count(0)), false},
        {"a count of 2^31 in 10 bytes", encode(list_with_count(INT32_MIN)) + "ab", false},
        {"a text past the end", encode(text_with_length(9, "abc")), false},
        {"a type 5", encode(word(5)) + encode(word(0)), false},
        {"seven bytes", std::string(7, '\0'), false},
        {"64 lists below the root", encode(nested(65)), true},
        {"65 lists below the root", encode(nested(66)), false},
        {"bytes behind the root", encode(whole(3)) + "junk", true},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> b = bytes_of(c.data);
        ReaderValue v;
        // The read moves offset to the end of the value it took. Bytes behind the root are
        // therefore no error, and a caller that cares compares offset with the size, as the next
        // test does.
        std::size_t offset = 0;
        EXPECT_EQ(korv3::reader_value_from_binary(b.data(), b.size(), offset, v, 0), c.reads) << c.what;
    }
}

TEST(ReaderValueBinary, ReadAndWrittenBackByteForByte) {
    const std::vector<std::uint8_t> file = weapons_file(two_weapons());
    ReaderValue root;
    std::size_t offset = 0;
    ASSERT_TRUE(korv3::reader_value_from_binary(file.data(), file.size(), offset, root, 0));
    EXPECT_EQ(offset, file.size());
    std::vector<std::uint8_t> again;
    korv3::reader_value_to_binary(root, again);
    EXPECT_EQ(again, file);
}

TEST(ReaderValueNumbers, SetNumberKeepsTheTypeItReplaces) {
    // A whole number stays whole and rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes
    // -3. In a list only the first item changes, so (10 4) set to 12.5 is (13 4). A text gives way
    // to a bare number.
    struct Case {
        ReaderValue value;  // the key's value
        float x;
        const char* after;  // the weapon's text afterwards
    } cases[] = {
        {ReaderValue::whole(7), 2.5f, "(\"K\" 3)"},
        {ReaderValue::whole(7), -2.5f, "(\"K\" -3)"},
        {ReaderValue::decimal(7.0f), 2.5f, "(\"K\" 2.5)"},
        {ReaderValue::list({ReaderValue::whole(10), ReaderValue::whole(4)}), 12.5f, "(\"K\" (13 4))"},
        {ReaderValue::list({ReaderValue::decimal(15.0f)}), 18.0f, "(\"K\" (18.0))"},
        {ReaderValue::of_text("x"), 4.0f, "(\"K\" 4)"},
    };
    for (const Case& c : cases) {
        ReaderValue w = ReaderValue::list({ReaderValue::of_text("K"), c.value});
        // The key is found whatever its letter case, and its own spelling, K, is kept.
        w.set_number("k", c.x);
        EXPECT_EQ(korv3::reader_value_to_text(w), c.after);
    }
    // A new pair goes to the end with its number as a decimal in a list, while the empty list
    // under K stays as it was.
    ReaderValue w = ReaderValue::list({ReaderValue::of_text("K"), ReaderValue::list()});
    w.set_number("DAMAGE", 12.5f);  // an empty list counts as no value, so does a missing key
    EXPECT_EQ(korv3::reader_value_to_text(w), "(\"K\" () \"DAMAGE\" (12.5))");
    float read = 0;
    EXPECT_TRUE(w.number_of("damage", read));
    EXPECT_EQ(read, 12.5f);
    EXPECT_FALSE(w.number_of("K", read));
}

TEST(WeaponStatsRead, NumbersPairsAndAmmo) {
    const std::vector<std::uint8_t> file = weapons_file(two_weapons());
    WeaponStats s;
    // HEAT holds two numbers and the first is the heat. In a MASS pair the first number is tons
    // and the second slots, so sphere (2 3) gives 3 slots.
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "ZAPPER", s));
    EXPECT_TRUE(s.beam);
    EXPECT_EQ(s.damage, 5.0f);
    EXPECT_EQ(s.heat, 11.5f);
    EXPECT_EQ(s.range, 450.0f);
    EXPECT_EQ(s.velocity, 0.0f);
    EXPECT_EQ(s.clan_tons, 1);
    EXPECT_EQ(s.sphere_slots, 3);
    // s still holds zapper's values here, so a false beam also shows that a read replaces what was
    // there before.
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "thumper", s));
    EXPECT_FALSE(s.beam);
    EXPECT_EQ(s.damage, 10.0f);
    EXPECT_EQ(s.heat, 11.0f);
    EXPECT_EQ(s.fire_rate, 0.5f);
    // Only a clan pair: the sphere pair takes it.
    EXPECT_EQ(s.sphere_tons, 5);
    EXPECT_EQ(s.sphere_slots, 3);
    EXPECT_EQ(s.ammo_rounds, 20);

    // A key that is not found leaves the caller's stats as they were.
    WeaponStats untouched;
    untouched.damage = 99;
    EXPECT_FALSE(korv3::weapon_stats_read(file.data(), file.size(), "nothing", untouched));
    EXPECT_EQ(untouched.damage, 99.0f);

    // A sphere pair alone, and ammo as a bare number (not read).
    const std::vector<std::uint8_t> other =
        weapons_file({text("w"), list({text("MASS"), list({text("sphere"), list({decimal(40.7f), whole(2)}),
                                                           text("ammo"), whole(30)})})});
    // Tons are cut, not rounded: 40.7 gives 40. The missing clan pair is taken from the sphere
    // pair, the reverse of the case above. Ammo goes back to 0 from thumper's 20, as a bare number
    // is not read.
    ASSERT_TRUE(korv3::weapon_stats_read(other.data(), other.size(), "w", s));
    EXPECT_EQ(s.clan_tons, 40);
    EXPECT_EQ(s.clan_slots, 2);
    EXPECT_EQ(s.ammo_rounds, 0);
}

TEST(WeaponTableParse, RefusesWhatIsNoWeaponTable) {
    // The broken item's count of 3 stands for two items, the key and a value with the unknown type
    // 9. The table is refused although BALLISTICS itself was found.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"a flat list of pairs", encode(list({text("BALLISTICS"), list({})}))},
        {"no BALLISTICS", encode(list({list({text("VERSION"), list({whole(2)})})}))},
        {"BALLISTICS not a list", encode(list({list({text("BALLISTICS"), whole(2)})}))},
        {"a broken item", encode(list({list_with_count(3, {text("BALLISTICS"), word(9), word(0)})}))},
        {"short", "\x04\0\0\0"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> b = bytes_of(c.data);
        korv3::WeaponTable t;
        EXPECT_FALSE(korv3::weapon_table_parse(b.data(), b.size(), t)) << c.what;
        // The key list parses the data for itself, so it has to come back empty where the parse
        // fails.
        EXPECT_TRUE(korv3::weapon_table_keys(b.data(), b.size()).empty()) << c.what;
    }
}

TEST(WeaponTableAdd, TheCopyIsTheLastPairAndNothingElseMoves) {
    std::vector<Item> ballistics;
    for (int i = 0; i < 20; ++i) {
        ballistics.push_back(text("w" + std::to_string(i)));
        ballistics.push_back(
            list({text("NAME"), text("w" + std::to_string(i)), text("DAMAGE"), whole(10), text("HEAT"),
                  list({decimal(11.5f)}), text("MASS"), list({text("clan"), list({whole(1), whole(2)})})}));
    }
    const std::vector<std::uint8_t> file = weapons_file(ballistics, {text("AFTER"), list({whole(7)})});
    korv3::WeaponTable t;
    ASSERT_TRUE(korv3::weapon_table_parse(file.data(), file.size(), t));
    // The count word lies 4 bytes into the list, after its type. Twenty weapons are 40 items,
    // stored as 41; a copied pair adds two and makes it 43.
    EXPECT_EQ(u32(file, t.ballistics_at + 4), 41u);

    WeaponStats s;
    // The copy takes its numbers from s, so s starts as the source's own stats and only the two to
    // be changed are scaled.
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "w3", s));
    s.damage *= 1.25f;
    s.heat *= 1.2f;
    const std::vector<std::uint8_t> out =
        korv3::weapon_table_add_binary(file.data(), file.size(), "w3", "w3_B", s,
                                       korv3::kWeaponClanPair | korv3::kWeaponSpherePair, false, nullptr);
    ASSERT_FALSE(out.empty());
    // t describes the input, but its start offset holds for out as well, because nothing before
    // the list moves.
    EXPECT_EQ(u32(out, t.ballistics_at + 4), 43u);
    // Before the list and after it, byte for byte.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<long>(t.ballistics_at), out.begin()));
    // The part after the list has shifted by the size of the new pair, so it is compared from the
    // two ends backwards.
    const std::size_t tail = file.size() - t.ballistics_end;
    EXPECT_TRUE(
        std::equal(file.end() - static_cast<long>(tail), file.end(), out.end() - static_cast<long>(tail)));

    const std::vector<std::string> keys = korv3::weapon_table_keys(out.data(), out.size());
    ASSERT_EQ(keys.size(), 21u);
    EXPECT_EQ(keys.back(), "w3_B");
    korv3::WeaponTable again;
    ASSERT_TRUE(korv3::weapon_table_parse(out.data(), out.size(), again));
    // Lookup ignores letter case, while the key and NAME keep the spelling w3_B. The pointer leads
    // into again, which must outlive it.
    const ReaderValue* copy = korv3::weapon_table_ballistics(again)->find("w3_b");
    ASSERT_NE(copy, nullptr);
    // DAMAGE 10 -> 12.5 -> 13 (a whole number, halves away from zero); HEAT
    // 11.5 x 1.2 in 32 bits; a sphere pair made from the clan pair.
    EXPECT_EQ(
        korv3::reader_value_to_text(*copy),
        "(\"NAME\" \"w3_B\" \"DAMAGE\" 13 \"HEAT\" (13.8000002) \"MASS\" (\"clan\" (1 2) \"sphere\" (1 2)) "
        "\"RANGE\" (0.0) \"FIRE_RATE\" (0.0) \"VELOCITY\" (0.0))");
    // A source key the table does not have gives an empty result, not an unchanged table.
    EXPECT_TRUE(
        korv3::weapon_table_add_binary(file.data(), file.size(), "none", "x", s, 3, false, nullptr).empty());
}

// A hand-edited table may end its list with a key and no value: the game
// pairs the items from the front and passes it over. The copy must pair the
// same way in both forms, readable as a weapon, the lone key after it.
TEST(WeaponTableAdd, AKeyLeftAtTheListsEndStaysAfterTheCopy) {
    // Three items: zap, its list, and zap_B with nothing after it. Keys are reported for full
    // pairs only, so zap_B does not count as a weapon.
    const std::vector<std::uint8_t> file = weapons_file(
        {text("zap"), list({text("NAME"), text("zap"), text("DAMAGE"), whole(4)}), text("zap_B")},
        {text("AFTER"), list({whole(7)})});
    const std::vector<std::string> keys = korv3::weapon_table_keys(file.data(), file.size());
    ASSERT_EQ(keys, std::vector<std::string>{"zap"});
    WeaponStats s;
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "zap", s));
    s.damage = 6.0f;
    // Appending at the very end would pair zap_B with the text "zap_C" and leave the copy's list
    // without a key. The new pair has to go in before the lone key.
    const std::vector<std::uint8_t> out =
        korv3::weapon_table_add_binary(file.data(), file.size(), "zap", "zap_C", s, 3, false, nullptr);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(korv3::weapon_table_keys(out.data(), out.size()), (std::vector<std::string>{"zap", "zap_C"}));
    WeaponStats back;
    ASSERT_TRUE(korv3::weapon_stats_read(out.data(), out.size(), "zap_C", back));
    EXPECT_EQ(back.damage, 6.0f);
    korv3::WeaponTable t;
    ASSERT_TRUE(korv3::weapon_table_parse(out.data(), out.size(), t));
    const ReaderValue* ballistics = korv3::weapon_table_ballistics(t);
    // Two pairs and the lone key make five items, with zap_B last at index 4.
    ASSERT_EQ(ballistics->items.size(), 5u);
    EXPECT_EQ(ballistics->items[4].text, "zap_B");
    EXPECT_EQ(korv3::reader_value_to_text(*t.root.items[0].find("AFTER")), "(7)");

    // The text form puts the new line before the lone key, and reads as the
    // binary form's table.
    const std::string reader_file = mod_text_of(file);
    // weapon_edit_binary gives the edited weapon alone, not a table, so its text can be handed to
    // weapon_text_insert as the value for the new key.
    const std::vector<std::uint8_t> copy =
        korv3::weapon_edit_binary(file.data(), file.size(), "zap", "zap_C", s, 3, false, nullptr);
    std::string error;
    const std::string inserted = korv3::weapon_text_insert(
        reader_file, "zap_C", korv3::reader_binary_to_text(copy.data(), copy.size()), error);
    ASSERT_FALSE(inserted.empty()) << error;
    EXPECT_NE(inserted.find(")\n\"zap_B\")"), std::string::npos) << inserted;
    // Both ways of adding the weapon must give the same bytes, so a mod's text file and a binary
    // table cannot drift apart.
    EXPECT_EQ(korv3::reader_text_to_binary(inserted, error), out) << error;
}

TEST(WeaponTableEdit, EffectsMassAndAmmo) {
    const std::vector<std::uint8_t> file = weapons_file(two_weapons());
    korv3::WeaponEffects fx;
    // Indexes 0 and 1 are FIRE's animation and sound, 2 is FLYOUT's model, and 6 and 7 are the
    // animation and sound of IMPACT's default soil. An effect the weapon lacks reads as an empty
    // text.
    ASSERT_TRUE(korv3::weapon_effects_read(file.data(), file.size(), "zapper", fx));
    EXPECT_EQ(fx[0], "muzzle_a");
    EXPECT_EQ(fx[1], "zap_snd");
    EXPECT_EQ(fx[2], "");
    EXPECT_EQ(fx[6], "burst");  // the default soil, not the water's
    EXPECT_EQ(fx[7], "boom");
    // The choices for an index are gathered from the whole table, so zapper and thumper each add
    // their FIRE animation.
    EXPECT_EQ(korv3::weapon_effect_choices(file.data(), file.size(), 0),
              (std::vector<std::string>{"muzzle_a", "muzzle_b"}));

    korv3::WeaponTable t;
    ASSERT_TRUE(korv3::weapon_table_parse(file.data(), file.size(), t));
    WeaponStats s;
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "zapper", s));
    s.ammo_rounds = 15;
    s.sphere_tons = 4;
    // An entry left empty keeps what the weapon has, which is why burst at 6 and zap_snd at 1
    // survive the edit. Removal needs the explicit "(none)".
    korv3::WeaponEffects edit;
    edit[0] = "(none)";  // there: removed, the next pair moves up
    edit[5] = "(none)";  // not there: nothing
    edit[2] = "bolt";    // FLYOUT made for it
    edit[7] = "crash";   // the default soil's sound replaced
    ReaderValue copy;
    ASSERT_TRUE(
        korv3::weapon_apply_edit(t, "zapper", "zapper_B", s, korv3::kWeaponSpherePair, true, &edit, copy));
    EXPECT_EQ(korv3::reader_value_to_text(*copy.find("FIRE")), "(\"SOUND\" \"zap_snd\")");
    EXPECT_EQ(korv3::reader_value_to_text(*copy.find("FLYOUT")), "(\"MODEL\" (\"bolt\"))");
    EXPECT_EQ(copy.effect_text(7), "crash");
    EXPECT_EQ(copy.effect_text(6), "burst");
    // Only the sphere pair was asked for, so clan stays (1 1), and sphere takes 4 tons with its 3
    // slots unchanged. The ammo pair did not exist and is added at the end.
    EXPECT_EQ(korv3::reader_value_to_text(*copy.find("MASS")),
              "(\"clan\" (1 1) \"sphere\" (4 3) \"ammo\" (15))");
    // A beam weapon gets no VELOCITY.
    EXPECT_EQ(copy.find("VELOCITY"), nullptr);
    EXPECT_FALSE(
        korv3::weapon_edit_binary(file.data(), file.size(), "zapper", "z", s, 0, false, nullptr).empty());
}

TEST(WeaponNewKey, FirstFreeCandidateWithinThirtyOne) {
    // Keys of the stock tables count as known too, so they have to be set before a known key is
    // looked up.
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    // ZAP_B takes the candidate zap_B, as letter case is ignored, and the next letter is tried.
    EXPECT_EQ(korv3::weapon_new_key("zap", {"zap", "ZAP_B"}), "zap_C");
    // gun5_B is free; "gun5" is a stock key, but only the candidates count.
    EXPECT_EQ(korv3::weapon_new_key("gun5", {}), "gun5_B");
    // 30 characters and "_B" make 32, over the limit of 31, so not even the first candidate fits.
    EXPECT_EQ(korv3::weapon_new_key(std::string(30, 'k'), {}), "");
    std::vector<std::string> taken;
    const std::string k29(29, 'k');
    // 29 characters leave room for "_" and one letter. With B to Y taken, Z is the last candidate
    // that fits.
    for (char c = 'B'; c <= 'Y'; ++c) taken.push_back(k29 + "_" + c);
    EXPECT_EQ(korv3::weapon_new_key(k29, taken), k29 + "_Z");
    taken.push_back(k29 + "_Z");
    EXPECT_EQ(korv3::weapon_new_key(k29, taken), "");  // K_B2 has 32 characters
    EXPECT_EQ(korv3::weapon_new_key("k", {"k_B"}), "k_C");
    // The keys the running game knows: the stock table's, letter case ignored.
    const std::vector<std::uint8_t> file =
        weapons_file({text("zap"), list({}), text("GUN5"), list({}), text("gun99"), list({}), text("odd")});
    EXPECT_EQ(korv3::weapon_table_keys(file.data(), file.size()),
              (std::vector<std::string>{"zap", "GUN5", "gun99"}));
    EXPECT_EQ(korv3::weapon_table_known_keys(file.data(), file.size()), (std::vector<std::string>{"GUN5"}));
    // A plain TEST has no TearDown, so the shared tables are cleared by hand.
    korv3::set_stock_tables(nullptr);
}

TEST(WeaponTextInsert, TheNewLineClosesTheBallisticsList) {
    // Comments between BALLISTICS and its list are passed over, but any other word there means
    // there is no list. The new pair starts on a fresh line, so a comment such as "; b" cannot
    // swallow it.
    struct Case {
        const char* what;
        const char* file;
        const char* result;  // empty: refused
    } cases[] = {
        {"plain", "(\"VERSION\" (2) \"BALLISTICS\" (\"a\" (1)))",
         "(\"VERSION\" (2) \"BALLISTICS\" (\"a\" (1)\n  \"n\" (5)\n))"},
        {"a comment before the list", "; head\nBALLISTICS ; note\n(a (1))\n",
         "; head\nBALLISTICS ; note\n(a (1)\n  \"n\" (5)\n)\n"},
        {"a key left at the end: the new pair goes before it", "BALLISTICS (a (1 2 3) ; b\n\"b\")",
         "BALLISTICS (a (1 2 3) ; b\n\n  \"n\" (5)\n\"b\")"},
        {"a word between", "BALLISTICS x (a (1))", ""},
        {"never closed", "BALLISTICS (a (1)", ""},
        {"an open quote", "BALLISTICS (\"a", ""},
        {"none", "(VERSION (2))", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::string out = korv3::weapon_text_insert(c.file, "n", "(5)", error);
        EXPECT_EQ(out, c.result) << c.what;
        // An empty result string begins with its terminating zero, so *c.result is false exactly
        // for the refused cases. Those share one message, and success leaves the error empty.
        EXPECT_EQ(error, *c.result ? "" : "it has no BALLISTICS list") << c.what;
    }
}

TEST(WeaponTextInsert, ReadsBackAsTheBinaryCopy) {
    const std::vector<std::uint8_t> file = weapons_file(two_weapons());
    const std::string reader_file = mod_text_of(file);
    WeaponStats s;
    ASSERT_TRUE(korv3::weapon_stats_read(file.data(), file.size(), "thumper", s));
    // thumper is copied with its stats as read, so the comparison below is about where the text
    // and binary forms place the copy, not about changed numbers.
    const std::vector<std::uint8_t> copy =
        korv3::weapon_edit_binary(file.data(), file.size(), "thumper", "thumper_B", s, 3, false, nullptr);
    std::string error;
    const std::string inserted = korv3::weapon_text_insert(
        reader_file, "thumper_B", korv3::reader_binary_to_text(copy.data(), copy.size()), error);
    ASSERT_FALSE(inserted.empty()) << error;
    const std::vector<std::uint8_t> binary = korv3::reader_text_to_binary(inserted, error);
    ASSERT_FALSE(binary.empty()) << error;
    EXPECT_EQ(binary, korv3::weapon_table_add_binary(file.data(), file.size(), "thumper", "thumper_B", s, 3,
                                                     false, nullptr));
    // Unclosed brackets give empty bytes and a message. error was empty until now, so the text
    // checked next comes from this call.
    EXPECT_TRUE(korv3::reader_text_to_binary("(((", error).empty());
    EXPECT_EQ(error, "it does not read as a reader file");
}

TEST(ModTxtSetWeapon, FirstLineOfTheKeyReplaced) {
    // Only the first matching line is replaced, and it keeps its own line end, \r\n included. The
    // word and the key match in any letter case and a space after = is allowed, but a line that
    // begins with a space does not match, nor does the longer key z_Bc. Without a match the line
    // is added at the end, after a line break if the text lacks one.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "weapon=z_B ammo=no\n"},
        {"name=x", "name=x\nweapon=z_B ammo=no\n"},
        {"name=x\r\nweapon=Z_b title=old\r\nend\r\n", "name=x\r\nweapon=z_B ammo=no\r\nend\r\n"},
        {"weapon=z_B a\nweapon=z_B b\n", "weapon=z_B ammo=no\nweapon=z_B b\n"},
        {" weapon=z_B\nWEAPON= z_B x\n", " weapon=z_B\nweapon=z_B ammo=no\n"},
        {"weapon=z_Bc\n", "weapon=z_Bc\nweapon=z_B ammo=no\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv3::mod_txt_set_weapon(c.before, "z_B", "weapon=z_B ammo=no"), c.after);
}

}  // namespace
