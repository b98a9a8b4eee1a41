/*
 * Feeds made-up addresses and JSON texts to the updater's source code and checks what is kept,
 * what is dropped and which error text comes back. home and catalog build the text,
 * read_update_catalog fills an UpdateCatalog and an error string from it, and keys_of turns the
 * kept homes into short strings whose order can be compared. The address tests call address_ok and
 * home_address directly.
 */
#include "tolvek/updater/update_source.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::sdl::address_ok;
using tolvek::sdl::home_address;
using tolvek::sdl::read_update_catalog;
using tolvek::sdl::UpdateCatalog;
using tolvek::sdl::UpdateHome;

// order goes in without quotes, so a raw token such as -5 can be passed; when empty the member is
// left out. Nothing is escaped, so key and releases must hold no quotes.
std::string home(const std::string& key, const std::string& releases, const std::string& order = "") {
    std::string text = "{\"key\": \"" + key + "\", \"releases\": \"" + releases + "\"";
    if (!order.empty()) text += ", \"order\": " + order;
    return text + "}";
}

// rest lands after the homes array, so it must start with its own comma. Entries are pasted as
// they are, which lets a bare 7 stand among the homes.
std::string catalog(const std::vector<std::string>& homes, const std::string& rest = "") {
    std::string text = "{\"games\": [], \"homes\": [";
    for (std::size_t i = 0; i < homes.size(); ++i) text += (i ? ", " : "") + homes[i];
    return text + "]" + rest + "}";
}

std::vector<std::string> keys_of(const UpdateCatalog& c) {
    std::vector<std::string> keys;
    for (const UpdateHome& h : c.homes) keys.push_back(h.key + ":" + std::to_string(h.order));
    return keys;
}

TEST(UpdateAddress, Rules) {
    const struct {
        const char* address;
        bool allow_file;
        bool ok;
    } cases[] = {
        {"https://a.b", false, true},
        {"https://api.host.example/repos/x/releases?per_page=10", false, true},
        {"https://localhost/x", false, false},          // no dot
        {"https://.host.example/x", false, false},      // leading dot
        {"https://-host.example/x", false, false},      // leading hyphen
        {"https://host.example./x", false, false},      // trailing dot
        {"https://host..example/x", false, false},      // two dots in the host
        {"https://host.example:8443/x", false, false},  // a port
        {"https://user@host.example/x", false, false},  // a user
        {"https://host example/x", false, false},
        {"https://host.example/a b", false, false},
        {"https://host.example/a\\b", false, false},
        {"https://host.example/a/../b", false, false},
        {"https://host.example/a\x7f", false, false},
        {"https://host.example/\xc3\xa9", false, false},
        {"https://", false, false},
        {"http://host.example/x", false, false},
        {"HTTPS://host.example/x", false, false},
        {"file:///srv/world/releases.json", false, false},
        {"file:///srv/world/releases.json", true, true},
        {"file:///", true, true},
        {"file:///srv/../etc", true, false},
        {"file:///srv/a b", true, false},
        {"file://host/srv", true, false},
        {"https://host.example/x", true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(address_ok(c.address, c.allow_file), c.ok) << c.address;
}

TEST(UpdateAddress, TemplatesAreFilledExactly) {
    const UpdateHome h{"github", "https://h.example/{repo}/{repo}?n={count}&{Repo}{x}", 0};
    EXPECT_EQ(home_address(h, "kv3", 20), "https://h.example/kv3/kv3?n=20&{Repo}{x}");
    // A repository name that holds "{count}" is filled first and so filled again.
    EXPECT_EQ(home_address(UpdateHome{"m", "{repo}", 0}, "{count}", 7), "7");
}

// The cut to four comes before the sort: e has order 0 and would sort second, yet it is dropped as
// the fifth in the list. b gives no order and counts as 0; c stays before d because ties keep list
// order.
TEST(UpdateCatalog, FiveGoodHomesGiveTheFirstFourSortedStably) {
    const std::string text =
        catalog({home("a", "https://a.example/{repo}", "3"), home("b", "https://b.example/{repo}"),
                 home("c", "https://c.example/{repo}", "1"), home("d", "https://d.example/{repo}", "1"),
                 home("e", "https://e.example/{repo}", "0")});
    UpdateCatalog c;
    std::string error = "old";
    ASSERT_TRUE(read_update_catalog(text, false, c, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"b:0", "c:1", "d:1", "a:3"}));
}

// A refused order counts as 0 and the home stays. Digits are read as an unsigned 32-bit number and
// stored signed, so 4294967295 becomes -1 and 2147483648 the lowest int32, written as -2147483647
// - 1 because 2147483648 does not fit an int.
TEST(UpdateCatalog, OrderIsTakenOnlyAsPlainDigits) {
    const struct {
        const char* order;
        std::int32_t value;
    } cases[] = {{"\"5\"", 0},
                 {"-5", 0},
                 {"5.0", 0},
                 {"5e1", 0},
                 {"+5", 0},
                 {"true", 0},
                 {"null", 0},
                 {"0042", 42},
                 {"4294967295", -1},
                 {"4294967296", 0},
                 {"2147483648", -2147483647 - 1}};
    for (const auto& c : cases) {
        UpdateCatalog cat;
        std::string error;
        ASSERT_TRUE(
            read_update_catalog(catalog({home("h", "https://h.example/{repo}", c.order)}), false, cat, error))
            << c.order;
        EXPECT_EQ(cat.homes[0].order, c.value) << c.order;
    }
}

// Only the last entry passes without the flag: its second key member is ignored, so the first one
// names the home.
TEST(UpdateCatalog, HomesThatDoNotFitAreDropped) {
    const std::string text = catalog(
        {home("", "https://a.example/{repo}"), home("short", "{repo}"), home("norepo", "https://a.example/x"),
         home("port", "https://a.example:81/{repo}"), home("file", "file:///srv/{repo}.json"), "7",
         "{\"key\": 5, \"releases\": \"https://a.example/{repo}\"}",
         "{\"key\": \"first\", \"key\": \"second\", \"releases\": \"https://a.example/{repo}/{count}\"}"});
    UpdateCatalog c;
    std::string error;
    ASSERT_TRUE(read_update_catalog(text, false, c, error)) << error;
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"first:0"}));
    // The same c is filled again: the old homes must be replaced, or first:0 would show twice.
    ASSERT_TRUE(read_update_catalog(text, true, c, error)) << error;
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"file:0", "first:0"}));
}

// The counts address is optional: a number or an http address leaves it empty and the read still
// succeeds. It is filled in even when the read fails for want of a usable home.
TEST(UpdateCatalog, FailuresAndTheCountsAddress) {
    const std::string good = home("github", "https://a.example/{repo}");
    const struct {
        std::string text;
        bool ok;
        const char* error;
        const char* counts;
    } cases[] = {
        {"", false, "not a catalog (not JSON)", ""},
        {"[]", false, "not a catalog (not JSON)", ""},
        {catalog({good}) + " x", false, "not a catalog (not JSON)", ""},
        {"{\"homes\": {}}", false, "the catalog lists no homes", ""},
        {"{\"games\": []}", false, "the catalog lists no homes", ""},
        {catalog({}, ", \"counts\": \"https://c.example/hit\""), false, "the catalog lists no usable home",
         "https://c.example/hit"},
        {catalog({good}, ", \"counts\": 5"), true, "", ""},
        {catalog({good}, ", \"counts\": \"http://c.example/hit\""), true, "", ""},
        {catalog({good}, ", \"counts\": \"https://c.example/hit\", \"counts\": \"https://d.example/\""), true,
         "", "https://c.example/hit"},
    };
    for (const auto& c : cases) {
        UpdateCatalog cat;
        // Stale values show that both outputs are overwritten in each row, the failing ones
        // included.
        cat.counts = "stale";
        std::string error = "stale";
        EXPECT_EQ(read_update_catalog(c.text, false, cat, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(cat.counts, c.counts) << c.text;
        kv3test::save_seed("fuzz_update_lists", "catalog-" + std::to_string(&c - cases), c.text);
    }
}

}  // namespace
