// Compact copies' lists: the reader's errors, where a list is found, the
// title, and the check of a copied folder file by file.
#include <gtest/gtest.h>

#include "korv3/source/compact_list.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

using korv3::CompactList;

// Well formed but the digest of no test file: good enough for the reader, which checks only the
// form.
const std::string kHash(64, 'a');

std::string sha(const std::string& s) {
    return tolvek::sha256_text(s.data(), s.size());
}

// Puts the text into a list whose format and game are valid, so an error must come from the files.
// The text goes in unescaped and may hold several elements joined by commas, or something that is
// not an object at all.
std::string one_file(const std::string& file) {
    return R"({"format": "compact 1", "game": "kv3", "files": [)" + file + "]}";
}

// Sizes and digests are worked out from the given contents, so a folder written from the same
// pairs passes check_compact_copy. `extra` goes in as it is after the game and must start with its
// own comma, as in `, "name": "Found"`. Nothing is escaped, so paths must not hold quotes or
// backslashes.
std::string list_of(const std::string& game, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& extra = "") {
    std::string text = R"({"format": "compact 1", "game": ")" + game + "\"" + extra + R"(, "files": [)";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i) text += ",";
        text += R"({"path": ")" + files[i].first + R"(", "size": )" + std::to_string(files[i].second.size()) +
                R"(, "sha256": ")" + sha(files[i].second) + "\"}";
    }
    return text + "]}";
}

// The texts are compared exactly because they end up inside a sentence for the user.
TEST(ReadCompactList, ErrorsWordForWord) {
    const std::string ok_file = R"({"path": "qbd/reader.qbd", "size": 12, "sha256": ")" + kHash + "\"}";
    // Several cases have more than one defect and so fix the order of the checks: format, game,
    // files, then for each file its path, sha256 and size. {"path": "c"}, for one, lacks both
    // digest and size and must be reported for its digest.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"format": "compact 2", "game": "kv3", "files": [1]})", "not a \"compact 1\" manifest"},
        {R"([{"format": "compact 1"}])", "not a \"compact 1\" manifest"},
        {R"({"format": 1})", "not a \"compact 1\" manifest"},
        {R"({"format": "compact 1", "game": "KV3", "files": [1]})", "its game is neither kv3 nor vr"},
        {R"({"format": "compact 1", "game": "vr", "files": []})", "it lists no files"},
        {R"({"format": "compact 1", "game": "vr", "files": {}})", "it lists no files"},
        {one_file(R"({"path": "qbd\\reader.qbd", "size": 1, "sha256": ")" + kHash + "\"}"),
         "a file's path is not safe: qbd\\reader.qbd"},
        {one_file(R"({"path": "./reader.qbd"})"), "a file's path is not safe: ./reader.qbd"},
        {one_file(R"({"path": "qbd/"})"), "a file's path is not safe: qbd/"},
        {one_file(R"({"path": "qbd/../../x"})"), "a file's path is not safe: qbd/../../x"},
        {one_file(R"({"path": "/etc/x"})"), "a file's path is not safe: /etc/x"},
        {one_file(R"("qbd/reader.qbd")"), "a file's path is not safe: "},
        {one_file(R"({"path": "a", "size": 1, "sha256": ")" + std::string(64, 'A') + "\"}"),
         "a's sha256 is not 64 lower-case hex digits"},
        {one_file(R"({"path": "a", "size": 1, "sha256": ")" + std::string(63, 'a') + "\"}"),
         "a's sha256 is not 64 lower-case hex digits"},
        {one_file(R"({"path": "a", "size": 1234567890123, "sha256": ")" + kHash + "\"}"),
         "a has no size in bytes"},
        {one_file(R"({"path": "a", "size": "12", "sha256": ")" + kHash + "\"}"), "a has no size in bytes"},
        {one_file(R"({"path": "a", "size": -1, "sha256": ")" + kHash + "\"}"), "a has no size in bytes"},
        {one_file(R"({"path": "a", "size": 1.5, "sha256": ")" + kHash + "\"}"), "a has no size in bytes"},
        {one_file(R"({"path": "a", "sha256": ")" + kHash + "\"}"), "a has no size in bytes"},
        // The third element fails; what follows it is never looked at.
        {one_file(ok_file + "," + ok_file + R"(, {"path": "c"}, {"path": ".."})"),
         "c's sha256 is not 64 lower-case hex digits"},
    };
    int n = 0;
    for (const auto& c : cases) {
        CompactList list;
        std::string error;
        EXPECT_FALSE(korv3::read_compact_list(c.text, list, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // Each refused text is also saved as a seed, named by its place in the table: refused0,
        // refused1 and so on. A case put in the middle renumbers those after it.
        kv3test::save_seed("fuzz_compact_list", "refused" + std::to_string(n++), c.text);
    }
    CompactList list;
    std::string error;
    EXPECT_FALSE(korv3::read_compact_list("{\"format\": ", list, error));
    // Broken JSON is reported with its position; only the line is checked, not the rest of the
    // wording.
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

TEST(ReadCompactList, AValidList) {
    CompactList list;
    std::string error;
    const std::string text =
        R"({"format": "compact 1", "game": "vr", "version": "1.2", "name": "Small", "by": 7,
        "files": [{"path": "qbd/reader.qbd", "size": 999999999999, "sha256": ")" +
        kHash + R"("}, {"path": "empty.txt", "size": 0, "sha256": ")" + kHash + "\"}]}";
    ASSERT_TRUE(korv3::read_compact_list(text, list, error)) << error;
    kv3test::save_seed("fuzz_compact_list", "valid", text);
    kv3test::save_seed("fuzz_compact_list", "valid-kv3", list_of("kv3", {{"qbd/reader.qbd", "r"}, {"a/b.txt", ""}}));
    EXPECT_EQ(list.game, "vr");
    EXPECT_EQ(list.version, "1.2");
    EXPECT_EQ(list.name, "Small");
    // The list gives "by" as the number 7. An optional text of the wrong type reads as empty and
    // does not make the list invalid.
    EXPECT_EQ(list.by, "");
    ASSERT_EQ(list.files.size(), 2u);
    // Twelve digits are accepted, while the 13-digit 1234567890123 is refused in the test above,
    // so the limit lies between them.
    EXPECT_EQ(list.files[0].size, 999999999999u);
    EXPECT_EQ(list.files[1].path, "empty.txt");
    // Zero is a valid size, unlike a missing one, which is an error.
    EXPECT_EQ(list.files[1].size, 0u);
}

// One list is changed step by step: with no name the game's title is used, a maker is added inside
// the brackets, and a name then replaces the title but not the maker.
TEST(CompactTitle, NameGameAndMaker) {
    CompactList list;
    list.game = "kv3";
    EXPECT_EQ(korv3::compact_title(list), "Korvash 3 (compact)");
    list.game = "vr";
    list.by = "Ana";
    EXPECT_EQ(korv3::compact_title(list), "Korvash 3: Varrow's Reach (compact, Ana)");
    list.name = "Pocket";
    EXPECT_EQ(korv3::compact_title(list), "Pocket (compact, Ana)");
}

TEST(FindCompactList, OnlyAsAnArchivesFirstFile) {
    kv3test::TempDir dir;
    const std::string list = list_of("kv3", {{"qbd/reader.qbd", "r"}}, R"(, "name": "Found")");
    // Writes the items in the order given, since that order is what is being tested. The name
    // "Found" shows that the list's content really reached `out`.
    auto found = [&](const std::string& file, const std::vector<sourcetest::Item>& items,
                     const std::string& prefix) {
        kv3test::write_file(dir / file, sourcetest::archive_bytes(items));
        CompactList out;
        return korv3::find_compact_list((dir / file).string(), false, prefix, out) && out.name == "Found";
    };
    EXPECT_TRUE(found("a.zip", {{"kv3-compact.json", list}, {"qbd/reader.qbd", "r"}}, ""));
    EXPECT_FALSE(found("b.zip", {{"readme.txt", "x"}, {"kv3-compact.json", list}}, ""));
    // Folder entries are passed over, so the list is still the first file here.
    EXPECT_TRUE(found("c.zip", {{"Game/", ""}, {"Game/qbd/", ""}, {"Game/kv3-compact.json", list}}, "Game/"));
    // The prefix is matched with its case: "game/" is not "Game/".
    EXPECT_FALSE(found("d.zip", {{"game/kv3-compact.json", list}}, "Game/"));
    // A list in the right place that read_compact_list refuses counts as no list.
    EXPECT_FALSE(found("e.zip", {{"kv3-compact.json", "{}"}}, ""));

    // 9,000,000 bytes: too much inside an archive, read whole from a folder.
    const std::string big =
        list.substr(0, list.size() - 1) + ", \"pad\": \"" + std::string(9000000, 'p') + "\"}";
    // The text is over the archive limit of 8,388,608 bytes but well under the folder limit of
    // 67,108,864. It stays valid JSON, because the closing brace is cut off before "pad" is added,
    // so only its size can cause the refusal.
    EXPECT_FALSE(found("f.zip", {{"kv3-compact.json", big}}, ""));
    kv3test::write_file(dir / "folder/sub/kv3-compact.json", big);
    CompactList out;
    EXPECT_TRUE(korv3::find_compact_list((dir / "folder").string(), true, "sub/", out));
    EXPECT_EQ(out.name, "Found");
    // The source is a folder although in_folder is false, and the list is found all the same.
    EXPECT_TRUE(korv3::find_compact_list((dir / "folder/sub").string(), false, "", out));
    EXPECT_FALSE(korv3::find_compact_list((dir / "nothing").string(), true, "", out));
}

TEST(CheckCompactCopy, FileByFileTheFirstFailureNamed) {
    kv3test::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"qbd/reader.qbd", "reader bytes"}, {"qbd/interp.qbd", "interp"}, {"empty.txt", ""}};
    // Writes a complete, correct copy into a folder of its own, so that damage done to one copy
    // cannot affect another check.
    auto copy = [&](const std::string& name, const std::string& game) {
        for (const auto& [path, bytes] : files) kv3test::write_file(dir / name / path, bytes);
        kv3test::write_file(dir / name / "kv3-compact.json", list_of(game, files));
        return dir / name;
    };
    auto check = [&](const std::filesystem::path& folder, const std::string& game, std::string& message) {
        CompactList list;
        return korv3::check_compact_copy(folder.string(), game, list, message);
    };
    // A success must leave the message alone, which this starting text makes visible.
    std::string message = "untouched";
    EXPECT_TRUE(check(copy("good", "kv3"), "kv3", message));
    EXPECT_EQ(message, "untouched");

    // The files are all as listed, so only the game can make this check fail.
    EXPECT_FALSE(check(copy("vr", "vr"), "kv3", message));
    EXPECT_EQ(message, "This compact copy is Varrow's Reach's, not this game's.");
    EXPECT_FALSE(check(copy("kv", "kv3"), "vr", message));
    EXPECT_EQ(message, "This compact copy is Korvash 3's, not this game's.");

    const auto changed = copy("changed", "kv3");
    kv3test::write_file(changed / "qbd/interp.qbd", "interq");  // same size, other bytes
    EXPECT_FALSE(check(changed, "kv3", message));
    EXPECT_EQ(message, "Its file qbd/interp.qbd is not as its list says (damaged or changed).");
    // Two files are now wrong. The reader comes first in the list, so it is the one named. It
    // differs in size, the other only in digest, and both get the same sentence.
    kv3test::write_file(changed / "qbd/reader.qbd", "longer reader bytes");
    EXPECT_FALSE(check(changed, "kv3", message));
    EXPECT_EQ(message, "Its file qbd/reader.qbd is not as its list says (damaged or changed).");

    const auto gone = copy("gone", "kv3");
    // Of the two removed files, interp.qbd comes earlier in the list and is named.
    std::filesystem::remove(gone / "qbd/interp.qbd");
    std::filesystem::remove(gone / "empty.txt");
    EXPECT_FALSE(check(gone, "kv3", message));
    EXPECT_EQ(message, "Its file qbd/interp.qbd is missing.");
    // A folder lying where the file should be counts as missing, not as changed.
    std::filesystem::create_directories(gone / "qbd/interp.qbd");
    EXPECT_FALSE(check(gone, "kv3", message));
    EXPECT_EQ(message, "Its file qbd/interp.qbd is missing.");

    EXPECT_FALSE(check(dir / "none", "kv3", message));
    EXPECT_EQ(message, "Its list of files (kv3-compact.json) could not be read: .");
    kv3test::write_file(dir / "bad/kv3-compact.json",
                        R"({"format": "compact 1", "game": "kv3", "files": []})");
    // The reader's short error is set in after the colon, which is why those texts have no capital
    // or full stop of their own.
    EXPECT_FALSE(check(dir / "bad", "kv3", message));
    EXPECT_EQ(message, "Its list of files (kv3-compact.json) could not be read: it lists no files.");
}

}  // namespace
