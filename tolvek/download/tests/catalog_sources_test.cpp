// The setup catalog's sources for the running game: every field's check, the
// order of the lists and the one message when nothing is usable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/download/original_source.h"

namespace {

using tolvek::OriginalSource;

const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string source(const std::string& fields) {
    return "{\"url\":\"https://files.example/a.zip\",\"sha256\":\"" + kSha +
           "\",\"name\":\"a.zip\",\"size\":5" + (fields.empty() ? "" : "," + fields) + "}";
}

std::string catalog(const std::string& entry_members, const std::string& key = "kv3") {
    return "{\"games\":[{\"key\":\"other\",\"original\":[" + source("") + "]},{\"key\":\"" + key + "\"" +
           (entry_members.empty() ? "" : "," + entry_members) + "}]}";
}

struct Read {
    bool ok;
    std::vector<OriginalSource> sources;
    std::string error;
    std::vector<std::string> logged;
};

Read read(const std::string& text, const std::string& version = "1.0", bool allow_file = false) {
    Read r;
    r.sources.push_back({"stale", "", "", "", 1});
    r.error = "stale";
    r.ok = tolvek::read_setup_catalog(text, "kv3", allow_file, r.sources, r.error, version,
                                      [&r](const std::string& line) { r.logged.push_back(line); });
    return r;
}

TEST(CatalogSources, TheCatalogAndTheEntry) {
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "the catalog is not JSON"},
        {"[]", "the catalog is not JSON"},
        {"{} x", "the catalog is not JSON"},
        {"{}", "the catalog has no games list"},
        {"{\"games\":{}}", "the catalog has no games list"},
        {"{\"games\":[1,{\"key\":5},{\"name\":\"kv3\"}]}", "the catalog has no entry kv3"},
        {catalog(""), "the catalog lists no source of the game's files"},
        {catalog("\"original\":[]"), "its original is not a list of sources"},
        {catalog("\"compact\":{}"), "its compact is not a list of sources"},
    };
    for (const auto& [text, error] : cases) {
        const Read r = read(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.error, error) << text;
        EXPECT_TRUE(r.sources.empty()) << text;
    }
    kv3test::save_seed("fuzz_catalog_and_live", "catalog", catalog("\"original\":[" + source("") + "]"));
}

TEST(CatalogSources, EachFieldOfASource) {
    struct Case {
        std::string item;
        std::string error;  // empty: taken
    };
    const std::string no_source = "its original[0]: not a source (url, sha256, size, name)";
    const std::string no_size = "its original[0]: no size in bytes";
    const auto url = [](const std::string& u) {
        return "{\"url\":\"" + u + "\",\"sha256\":\"" + kSha + "\",\"name\":\"a.zip\",\"size\":5}";
    };
    const auto sized = [](const std::string& s) {
        return "{\"url\":\"https://files.example/a\",\"sha256\":\"" + kSha +
               "\",\"name\":\"a.zip\",\"size\":" + s + "}";
    };
    const auto named = [](const std::string& n) {
        return "{\"url\":\"https://files.example/a\",\"sha256\":\"" + kSha + "\",\"name\":\"" + n +
               "\",\"size\":5}";
    };
    const Case cases[] = {
        {source(""), ""},
        {source("\"note\":\"\""), ""},
        {"5", no_source},
        {source("\"note\":5"), no_source},
        {"{\"url\":\"\",\"sha256\":\"" + kSha + "\",\"name\":\"a.zip\",\"size\":5}", no_source},
        {"{\"url\":\"https://files.example/a\",\"sha256\":\"" + kSha + "\",\"name\":\"a.zip\"}", no_size},
        {sized("0"), no_size},
        {sized("-5"), no_size},
        {sized("1.5"), no_size},
        {sized("1e6"), no_size},
        {sized("\"5\""), no_size},
        {sized("1234567890123"), no_size},
        {sized("999999999999"), ""},
        {url("https://files.example:8443/a"),
         "its original[0]: https://files.example:8443/a is not an https:// address"},
        {url("https://mirror/a"), "its original[0]: https://mirror/a is not an https:// address"},
        {url("https://files.example./a"),
         "its original[0]: https://files.example./a is not an https:// address"},
        {url("https://user@files.example/a"),
         "its original[0]: https://user@files.example/a is not an https:// address"},
        {url("http://files.example/a"), "its original[0]: http://files.example/a is not an https:// address"},
        {url("https://files.example/a\\\\b"),
         "its original[0]: https://files.example/a\\b is not an https:// address"},
        {url("https://files.example/a b"),
         "its original[0]: https://files.example/a b is not an https:// address"},
        {url("https://files.example/../a"),
         "its original[0]: https://files.example/../a is not an https:// address"},
        {url("file:///srv/a.zip"), "its original[0]: file:///srv/a.zip is not an https:// address"},
        {"{\"url\":\"https://files.example/a\",\"sha256\":\"" + kSha.substr(1) +
             "\",\"name\":\"a.zip\",\"size\":5}",
         "its original[0]: its sha256 is not 64 hex digits"},
        {named("a/b.zip"), "its original[0]: its name a/b.zip is not a plain file name"},
        {named("a..zip"), "its original[0]: its name a..zip is not a plain file name"},
        {named(".a.zip"), "its original[0]: its name .a.zip is not a plain file name"},
        {named(std::string(121, 'a')),
         "its original[0]: its name " + std::string(121, 'a') + " is not a plain file name"},
        {named(std::string(120, 'a')), ""},
        {named("disk 1 (of 2).zip"), ""},
    };
    for (const Case& c : cases) {
        const Read r = read(catalog("\"original\":[" + c.item + "]"));
        EXPECT_EQ(r.ok, c.error.empty()) << c.item;
        EXPECT_EQ(r.error, c.error) << c.item;
    }
}

TEST(CatalogSources, AddressesAndNames) {
    const std::pair<const char*, bool> https[] = {
        {"https://files.example/a.zip", true},
        {"https://a-b.example", true},
        {"https://example", false},
        {"https://.example/a", false},
        {"https://-a.example/a", false},
        {"https://a..b/x", false},
        {"https://files.example/a?b=~", true},
        {"https://", false},
        {"file:///srv/a.zip", false},
        {"https://f\xc3\xa9.example/a", false},
    };
    for (const auto& [address, good] : https)
        EXPECT_EQ(tolvek::is_source_address(address, false), good) << address;
    EXPECT_TRUE(tolvek::is_source_address("file:///srv/a.zip", true));
    EXPECT_FALSE(tolvek::is_source_address("file:///srv/../a.zip", true));
    EXPECT_FALSE(tolvek::is_source_address("file:///srv/a b.zip", true));
    EXPECT_TRUE(tolvek::is_source_address("https://files.example/a", true));

    const Read local = read(catalog("\"original\":[{\"url\":\"file:///srv/a.zip\",\"sha256\":\"" + kSha +
                                    "\",\"name\":\"a.zip\",\"size\":5}]"),
                            "1.0", true);
    EXPECT_TRUE(local.ok) << local.error;

    const std::pair<const char*, bool> names[] = {
        {"a", true},    {"It's, (1).zip", true}, {"a_b-c.7z", true},   {"", false},    {" a", false},
        {"a:b", false}, {"a\\b", false},         {"a\xc3\xa9", false}, {"a;b", false},
    };
    for (const auto& [name, good] : names) EXPECT_EQ(tolvek::is_plain_file_name(name), good) << name;
}

TEST(CatalogSources, ListsAreTakenWholeAndInOrder) {
    const std::string upper =
        "{\"url\":\"https://files.example/b\",\"sha256\":\"" +
        std::string("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789") +
        "\",\"name\":\"b.zip\",\"size\":7,\"note\":\"the mirror\"}";
    const Read both = read(catalog("\"compact\":[" + upper + "],\"original\":[" + source("") + "]"));
    ASSERT_TRUE(both.ok) << both.error;
    ASSERT_EQ(both.sources.size(), 2u);
    EXPECT_EQ(both.sources[0], (OriginalSource{"https://files.example/a.zip", kSha, "a.zip", "", 5, false}));
    EXPECT_EQ(both.sources[1],
              (OriginalSource{"https://files.example/b",
                              "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", "b.zip",
                              "the mirror", 7, true}));

    // Five originals fail their list; the compact list still counts.
    std::string five;
    for (int i = 0; i < 5; ++i) five += (i ? "," : "") + source("");
    const Read over = read(catalog("\"original\":[" + five + "],\"compact\":[" + upper + "]"));
    ASSERT_TRUE(over.ok);
    ASSERT_EQ(over.sources.size(), 1u);
    EXPECT_TRUE(over.sources[0].compact);
    EXPECT_EQ(over.error, "");
    const Read only_over = read(catalog("\"original\":[" + five + "]"));
    EXPECT_EQ(only_over.error, "its original lists more than 4");

    // A bad second item takes the first good one with it.
    const Read half = read(catalog("\"original\":[" + source("") + ",5]"));
    EXPECT_FALSE(half.ok);
    EXPECT_TRUE(half.sources.empty());
    EXPECT_EQ(half.error, "its original[1]: not a source (url, sha256, size, name)");
    // The original list's failure is told before the compact list's.
    const Read two = read(catalog("\"original\":[5],\"compact\":[6]"));
    EXPECT_EQ(two.error, "its original[0]: not a source (url, sha256, size, name)");
    const Read second = read(catalog("\"compact\":[6]"));
    EXPECT_EQ(second.error, "its compact[0]: not a source (url, sha256, size, name)");
    // "game_min" is read in the compact list only.
    const Read original_min = read(catalog("\"original\":[" + source("\"game_min\":5") + "]"), "");
    EXPECT_TRUE(original_min.ok) << original_min.error;
}

TEST(CatalogSources, GameMinAgainstTheRunningVersion) {
    struct Case {
        std::string game_min;
        std::string version;
        bool used;
        std::string error;
    };
    const std::string none = "the catalog lists no source this version of the game reads";
    const Case cases[] = {
        {"1.11", "v1.11.0", true, ""},
        {"1.12", "v1.11.0", false, none},
        {"2", "2.0", true, ""},
        {"2.0", "2", true, ""},
        {"1.11", "", false, none},
        {"", "", true, ""},
        {"v2", "3", false, "its compact[0]: its game_min v2 is not a version"},
    };
    for (const Case& c : cases) {
        const std::string field = c.game_min.empty() ? "" : "\"game_min\":\"" + c.game_min + "\"";
        const Read r = read(catalog("\"compact\":[" + source(field) + "]"), c.version);
        EXPECT_EQ(r.ok, c.used) << c.game_min << " " << c.version;
        EXPECT_EQ(r.error, c.error) << c.game_min << " " << c.version;
    }
    // An empty version keeps what names no game_min.
    const Read mixed = read(
        catalog("\"compact\":[" + source("\"game_min\":\"1\"") + "," + source("\"note\":\"kept\"") + "]"),
        "");
    ASSERT_EQ(mixed.sources.size(), 1u);
    EXPECT_EQ(mixed.sources[0].note, "kept");
}

TEST(CatalogSources, TheLastEntryWithTheKeyIsUsedAndTheOthersSaidOnce) {
    const std::string text = "{\"games\":[{\"key\":\"kv3\",\"original\":[" + source("\"note\":\"first\"") +
                             "]},{\"key\":\"kv3\",\"original\":[" + source("\"note\":\"second\"") +
                             "]},{\"key\":\"kv3\",\"original\":[" + source("\"note\":\"third\"") + "]}]}";
    const Read r = read(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.sources.size(), 1u);
    EXPECT_EQ(r.sources[0].note, "third");
    EXPECT_EQ(
        r.logged,
        std::vector<std::string>{
            "the catalog has 3 entries for kv3: the last one is used, the earlier ones are passed over"});
    EXPECT_TRUE(read(catalog("\"original\":[" + source("") + "]")).logged.empty());
}

}  // namespace
