/*
 * Checks the settings registry on its own, against a recording store in memory, and against a real
 * settings file. The fixture initialises the registry before each test and drops the registrations
 * and the store after it. Tests with the recording store compare the exact sequence of opens,
 * writes and closes, which pins down the root order and the newest-first walk. The file tests
 * register the variables again before loading, so the values they see can only have come from the
 * file.
 */
#include "korv3/settings/named_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regfile/reg_file.h"
#include "platform/settings.h"
#include "testing/testing.h"

namespace {

using korv3::NamedSetting;

// The path that the fixture's three parts produce; the expected call lists are built from it.
const char kKey[] = "SOFTWARE\\Pub\\Title\\1.0";

// A store in memory that records every call and can be told to refuse.
class FakeStore : public platform::Settings {
public:
    // One stored value with its registry type number: in these tests 4 is a dword and 3 is binary.
    struct Value {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::map<std::string, Value> values[2];  // [0] machine, [1] user
    // Opens, writes and flushes are listed here in order. Size queries and reads are not, so a
    // load shows up as opens and closes alone.
    std::vector<std::string> calls;
    // Indexed like `values`: [0] refuses the machine root, [1] the user root.
    bool refuse_open[2] = {false, false};
    bool refuse_set = false;
    bool fail_flush = false;

    // The call is recorded before the answer is chosen, so a refused open appears in the list too.
    bool open_key(std::string_view key, bool user, bool for_writing) override {
        calls.push_back(std::string("open ") + (user ? "1 " : "0 ") + (for_writing ? "w " : "r ") +
                        std::string(key));
        return !refuse_open[user];
    }
    bool value_size(bool user, std::string_view name, std::uint32_t* size) override {
        auto it = values[user].find(std::string(name));
        if (it == values[user].end()) return false;
        *size = static_cast<std::uint32_t>(it->second.bytes.size());
        return true;
    }
    // `length` carries the buffer's capacity in and the value's size out. A value larger than the
    // capacity is refused and the buffer stays untouched.
    bool get_binary(bool user, std::string_view name, void* buffer, std::uint32_t* length) override {
        auto it = values[user].find(std::string(name));
        if (it == values[user].end() || it->second.bytes.size() > *length) return false;
        std::memcpy(buffer, it->second.bytes.data(), it->second.bytes.size());
        *length = static_cast<std::uint32_t>(it->second.bytes.size());
        return true;
    }
    bool set_value(bool user, std::string_view name, std::uint32_t type, const void* bytes,
                   std::uint32_t length) override {
        calls.push_back(std::string("set ") + (user ? "1 " : "0 ") + std::string(name) + " " +
                        std::to_string(type) + " " + std::to_string(length));
        if (refuse_set) return false;
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        // Copies the bytes, so a test can look at what was saved even if the variable changes
        // later.
        values[user][std::string(name)] = Value{type, std::vector<std::uint8_t>(p, p + length)};
        return true;
    }
    // Recorded as "close", because a flush is how the registry ends its use of a root. It is
    // recorded even when it is set to fail.
    bool flush(bool user) override {
        calls.push_back(std::string("close ") + (user ? "1" : "0"));
        return !fail_flush;
    }
};

// Starts each test with an empty, initialised registry. A store declared in a test body is already
// gone when TearDown runs; that works because shutdown drops the records without calling the
// store, and the pointer is then cleared for the next test.
class NamedSettings : public ::testing::Test {
protected:
    void SetUp() override { init(); }
    void TearDown() override {
        korv3::settings_shutdown();
        korv3::set_settings_store(nullptr);
    }
    static void init(std::uint32_t mask = 0) { korv3::settings_init("Pub", "Title", "1.0", nullptr, mask); }
};

// Reads the setting's first 4 bytes in the machine's own byte order; memcpy avoids any demand on
// the buffer's alignment.
std::uint32_t u32(const NamedSetting* s) {
    std::uint32_t v;
    std::memcpy(&v, s->storage, 4);
    return v;
}

TEST_F(NamedSettings, SizesFollowTheKindAndTheFirstRegistrationWins) {
    NamedSetting* s = korv3::register_setting("SoundVolume", 1, 0, 1, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 4u);
    // The second call asks for another kind, size and root, and gets the first record back with
    // none of them changed.
    EXPECT_EQ(korv3::register_setting("SoundVolume", 7, 40, 0, nullptr), s);
    EXPECT_EQ(s->size, 4u);
    EXPECT_EQ(s->kind, 1u);
    EXPECT_EQ(s->root, 1);
    EXPECT_EQ(korv3::find_setting("SoundVolume"), s);
    EXPECT_EQ(korv3::find_setting("soundvolume"), nullptr);  // letter case counts

    // `asked` is the size passed in and `size` the one expected: kinds 0 to 2 ignore the request
    // (kind 0 with 100 still gives 4), while blocks take it as it is.
    struct Case {
        std::uint32_t kind, asked, size;
    };
    const Case cases[] = {{0, 0, 4}, {0, 100, 4}, {1, 2, 4},   {2, 0, 8},
                          {2, 3, 8}, {3, 1, 1},   {5, 17, 17}, {7, 40, 40}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "S" + std::to_string(n++);
        NamedSetting* r = korv3::register_setting(name.c_str(), c.kind, c.asked, 0, nullptr);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->size, c.size) << name;
        // At least, not exactly: a 4-byte setting has an own buffer of 8 bytes.
        ASSERT_GE(r->own_buffer.size(), c.size) << name;
        EXPECT_EQ(r->storage, r->own_buffer.data()) << name;
        for (std::uint32_t i = 0; i < c.size; ++i) EXPECT_EQ(r->storage[i], 0) << name;
    }
}

// A refused registration must leave no trace, so the same name can be tried with kinds 3 to 7 in
// turn and is not found after any of them.
TEST_F(NamedSettings, RefusedRegistrations) {
    for (std::uint32_t kind = 3; kind <= 7; ++kind) {
        EXPECT_EQ(korv3::register_setting("Zero", kind, 0, 0, nullptr), nullptr) << kind;
        EXPECT_EQ(korv3::find_setting("Zero"), nullptr);
    }
    EXPECT_EQ(korv3::register_setting("Odd", 8, 4, 0, nullptr), nullptr);
    EXPECT_EQ(korv3::register_setting(nullptr, 0, 4, 0, nullptr), nullptr);
    EXPECT_EQ(korv3::find_setting(nullptr), nullptr);
}

// The two numbers are meant to survive as defaults, while the text buffer is filled with 'x' first
// so that the clearing can be seen over its whole 260 bytes.
TEST_F(NamedSettings, GivenStorageIsKeptForSmallKindsAndClearedForBlocks) {
    std::uint32_t dword = 0x11223344;
    std::uint64_t eight = 0x0102030405060708ull;
    std::array<char, 260> text;
    text.fill('x');
    NamedSetting* a = korv3::register_setting("A", 0, 0, 1, &dword);
    NamedSetting* b = korv3::register_setting("B", 2, 0, 1, &eight);
    NamedSetting* c = korv3::register_setting("Path", 3, 260, 1, text.data());
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->storage, reinterpret_cast<std::uint8_t*>(&dword));
    EXPECT_EQ(dword, 0x11223344u);
    EXPECT_EQ(eight, 0x0102030405060708ull);
    EXPECT_EQ(c->storage, reinterpret_cast<std::uint8_t*>(text.data()));
    EXPECT_EQ(c->size, 260u);
    for (char ch : text) ASSERT_EQ(ch, 0);
}

TEST_F(NamedSettings, KeyPathDescriptionAndMask) {
    EXPECT_EQ(korv3::settings_key_path(), kKey);
    std::array<std::uint8_t, korv3::kMachineDescriptionSize> desc;
    // Gives 1, 8, 15 and so on, so that neighbouring bytes differ and a shifted copy would be
    // noticed.
    for (std::size_t i = 0; i < desc.size(); ++i) desc[i] = static_cast<std::uint8_t>(i * 7 + 1);
    korv3::settings_init("A", "B C", "2.5", desc.data(), 0x0000f0f0u);
    desc.fill(0);  // the registry keeps its own copy
    EXPECT_EQ(korv3::settings_key_path(), "SOFTWARE\\A\\B C\\2.5");
    const std::uint8_t* kept = korv3::settings_defaults();
    for (std::size_t i = 0; i < desc.size(); ++i) EXPECT_EQ(kept[i], static_cast<std::uint8_t>(i * 7 + 1));
    EXPECT_EQ(korv3::settings_flags(0xffffffffu), 0x0000f0f0u);
    // 0x1234 AND 0xf0f0 is 0x1030: the digits 2 and 4 fall on zero digits of the mask.
    EXPECT_EQ(korv3::settings_flags(0x00001234u), 0x00001030u);
    // Shutdown keeps the description and the mask.
    korv3::settings_shutdown();
    EXPECT_EQ(korv3::settings_defaults()[1], 8);
    EXPECT_EQ(korv3::settings_flags(0xffffffffu), 0x0000f0f0u);
}

// Registrations are lost in both ways, by a second initialisation and by shutdown. The save after
// shutdown fails on the initialised mark before it reaches the store, which is why the store has
// seen no call at all.
TEST_F(NamedSettings, InitAndShutdownDropRegistrations) {
    FakeStore store;
    korv3::set_settings_store(&store);
    ASSERT_NE(korv3::register_setting("Keep", 0, 4, 1, nullptr), nullptr);
    init();
    EXPECT_EQ(korv3::find_setting("Keep"), nullptr);
    ASSERT_NE(korv3::register_setting("Keep", 0, 4, 1, nullptr), nullptr);
    korv3::settings_shutdown();
    EXPECT_EQ(korv3::find_setting("Keep"), nullptr);
    EXPECT_FALSE(korv3::settings_save());
    EXPECT_TRUE(store.calls.empty());
    korv3::settings_shutdown();  // a second shutdown does nothing
}

TEST_F(NamedSettings, NoStoreLoadsAndSavesNothing) {
    NamedSetting* s = korv3::register_setting("Gamma", 0, 4, 1, nullptr);
    ASSERT_NE(s, nullptr);
    // Changed by hand so that the last check can tell an untouched value from a zeroed one.
    s->storage[0] = 9;
    EXPECT_FALSE(korv3::settings_load());
    EXPECT_FALSE(korv3::settings_save());
    EXPECT_EQ(u32(s), 9u);
}

// Each stored value tests one reason to copy or to skip. "Good" fits and gives 0x2a = 42; "Short"
// and "Block" have the wrong size; "Wide" exists under both roots and must come from the machine
// root; "Mem" has a root that is not stored.
TEST_F(NamedSettings, LoadCopiesValuesOfTheExpectedSizeOnly) {
    FakeStore store;
    korv3::set_settings_store(&store);
    store.values[1]["Good"] = {4, {0x2a, 0, 0, 0}};
    store.values[1]["Short"] = {4, {1, 2}};
    store.values[0]["Wide"] = {3, {1, 2, 3, 4, 5, 6, 7, 8}};
    store.values[1]["Wide"] = {3, {9, 9, 9, 9, 9, 9, 9, 9}};  // wrong root: not read
    store.values[0]["Block"] = {3, {1, 2, 3}};                // 3 bytes for a 5-byte block
    store.values[1]["Mem"] = {4, {1, 0, 0, 0}};               // root 2 is never loaded
    NamedSetting* good = korv3::register_setting("Good", 0, 4, 1, nullptr);
    NamedSetting* shrt = korv3::register_setting("Short", 0, 4, 1, nullptr);
    NamedSetting* wide = korv3::register_setting("Wide", 2, 8, 0, nullptr);
    NamedSetting* block = korv3::register_setting("Block", 7, 5, 0, nullptr);
    NamedSetting* mem = korv3::register_setting("Mem", 0, 4, 2, nullptr);
    ASSERT_TRUE(good && shrt && wide && block && mem);
    // The skipped settings get values of their own, so a partial copy or a clearing would change
    // them.
    shrt->storage[0] = 77;
    block->storage[4] = 5;
    mem->storage[0] = 3;

    ASSERT_TRUE(korv3::settings_load());
    EXPECT_EQ(u32(good), 42u);
    EXPECT_EQ(u32(shrt), 77u);
    EXPECT_EQ(std::memcmp(wide->storage, "\1\2\3\4\5\6\7\x08", 8), 0);
    // The stored 1, 2, 3 must not appear: a block that is too short is left out whole and not
    // filled in part.
    EXPECT_EQ(std::memcmp(block->storage, "\0\0\0\0\5", 5), 0);
    EXPECT_EQ(u32(mem), 3u);
    const std::vector<std::string> want = {std::string("open 1 r ") + kKey, std::string("open 0 r ") + kKey,
                                           "close 1", "close 0"};
    EXPECT_EQ(store.calls, want);
}

// Load and save differ when the first open is refused: a load closes nothing, a save still flushes
// the user root. When the second open is refused, the load closes the user root alone and the save
// closes both.
TEST_F(NamedSettings, RefusedOpensCloseWhatWasOpened) {
    struct Case {
        bool load;
        bool refuse_user, refuse_machine;
        std::vector<std::string> calls;
    };
    const std::string r1 = std::string("open 1 r ") + kKey, r0 = std::string("open 0 r ") + kKey;
    const std::string w1 = std::string("open 1 w ") + kKey, w0 = std::string("open 0 w ") + kKey;
    const Case cases[] = {
        {true, true, false, {r1}},
        {true, false, true, {r1, r0, "close 1"}},
        {false, true, false, {w1, "close 1"}},
        {false, false, true, {w1, w0, "close 1", "close 0"}},
    };
    for (const Case& c : cases) {
        // Drops the "V" of the case before; otherwise the registration below would return the old
        // record.
        init();
        FakeStore store;
        store.refuse_open[1] = c.refuse_user;
        store.refuse_open[0] = c.refuse_machine;
        korv3::set_settings_store(&store);
        ASSERT_NE(korv3::register_setting("V", 0, 4, 1, nullptr), nullptr);
        EXPECT_FALSE(c.load ? korv3::settings_load() : korv3::settings_save());
        EXPECT_EQ(store.calls, c.calls) << c.load << c.refuse_user << c.refuse_machine;
        // The store ends with this pass of the loop, so the registry must not keep its address.
        korv3::set_settings_store(nullptr);
    }
}

// Covers the choice of type: kind 0 is written as a dword (4), the other kinds as binary (3), even
// "Bin", which is also 4 bytes long. "VStride" has root 2 and so does not appear.
TEST_F(NamedSettings, SaveWritesTypesNamesAndSizes) {
    FakeStore store;
    korv3::set_settings_store(&store);
    std::uint32_t vol = 7;
    ASSERT_TRUE(korv3::register_setting("Vol", 0, 4, 1, &vol));
    ASSERT_TRUE(korv3::register_setting("Bin", 1, 4, 0, nullptr));
    ASSERT_TRUE(korv3::register_setting("Big", 2, 8, 1, nullptr));
    ASSERT_TRUE(korv3::register_setting("VStride", 0, 4, 2, nullptr));
    ASSERT_TRUE(korv3::register_setting("Rec", 7, 12, 0, nullptr));
    ASSERT_TRUE(korv3::settings_save());
    // Newest first, as the lookup list runs; the in-memory root is skipped.
    const std::vector<std::string> want = {std::string("open 1 w ") + kKey,
                                           std::string("open 0 w ") + kKey,
                                           "set 0 Rec 3 12",
                                           "set 1 Big 3 8",
                                           "set 0 Bin 3 4",
                                           "set 1 Vol 4 4",
                                           "close 1",
                                           "close 0"};
    EXPECT_EQ(store.calls, want);
    // The number 7 is stored with its low byte first.
    EXPECT_EQ(store.values[1]["Vol"].bytes, (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

// "B" was registered last and is tried first. Its refusal stops the walk, so there is no write of
// "A" and no close in the list.
TEST_F(NamedSettings, RefusedWriteEndsTheSaveWithRootsOpen) {
    FakeStore store;
    store.refuse_set = true;
    korv3::set_settings_store(&store);
    ASSERT_TRUE(korv3::register_setting("A", 0, 4, 1, nullptr));
    ASSERT_TRUE(korv3::register_setting("B", 0, 4, 1, nullptr));
    EXPECT_FALSE(korv3::settings_save());
    const std::vector<std::string> want = {std::string("open 1 w ") + kKey, std::string("open 0 w ") + kKey,
                                           "set 1 B 4 4"};
    EXPECT_EQ(store.calls, want);
}

// The values themselves are accepted here and only the flushes fail, so the false answer has to
// come from their results.
TEST_F(NamedSettings, FailedStoreWriteFailsTheSave) {
    FakeStore store;
    store.fail_flush = true;
    korv3::set_settings_store(&store);
    ASSERT_TRUE(korv3::register_setting("A", 0, 4, 1, nullptr));
    EXPECT_FALSE(korv3::settings_save());
    EXPECT_EQ(store.calls.back(), "close 0");  // both roots are still closed
}

// The settings file itself: a save, a fresh registry with defaults, a load.
TEST_F(NamedSettings, RoundTripThroughTheSettingsFile) {
    kv3test::TempDir dir;
    const std::string path = (dir / "settings.reg").string();
    // A value that no module registers, placed in the same key to show that a save keeps what it
    // does not know.
    const std::string other = "[HKEY_CURRENT_USER\\SOFTWARE\\Pub\\Title\\1.0]\n\"Unknown\"=hex:0a,0b\n";
    kv3test::write_file(path, "Windows Registry Editor Version 5.00\n\n" + other);
    {
        // The inner block ends the first file object and its variables, so the load further down
        // has to read the file again through a new object.
        platform::RegFile file(path);
        korv3::set_settings_store(&file);
        std::uint32_t volume = 42;
        std::array<char, 16> pilot{};
        ASSERT_TRUE(korv3::register_setting("SoundVolume", 0, 4, 1, &volume));
        ASSERT_TRUE(korv3::register_setting("Pilot", 3, 16, 1, pilot.data()));
        // Copied after the registration, since registering a block clears its storage.
        std::memcpy(pilot.data(), "Ash \"K\\\" 2", 10);
        NamedSetting* win = korv3::register_setting("Window", 7, 40, 0, nullptr);
        NamedSetting* wide = korv3::register_setting("Wide", 2, 8, 0, nullptr);
        NamedSetting* stride = korv3::register_setting("VStride", 0, 4, 2, nullptr);
        ASSERT_TRUE(win && wide && stride);
        for (int i = 0; i < 40; ++i) win->storage[i] = static_cast<std::uint8_t>(i * 5);
        std::memcpy(wide->storage, "\x01\x02\x03\x04\xfd\xfe\xff\x00", 8);
        stride->storage[0] = 32;
        ASSERT_TRUE(korv3::settings_save());
        korv3::set_settings_store(nullptr);
    }
    const std::string text = kv3test::read_file(path);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Pub\\Title\\1.0]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pub\\Title\\1.0]\n"), std::string::npos) << text;
    // A kind 0 setting is written as a dword: 42 is 0x2a.
    EXPECT_NE(text.find("\"SoundVolume\"=dword:0000002a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Unknown\"=hex:0a,0b\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Wide\"=hex:01,02,03,04,fd,fe,ff,00\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("VStride"), std::string::npos) << text;

    // The first registrations still point at variables of the closed block; this drops them before
    // anything walks the list again.
    init();
    platform::RegFile file(path);
    korv3::set_settings_store(&file);
    std::uint32_t volume = 5;
    // Left without a value on purpose of the test's own order: the registration below clears it
    // before it is read.
    std::array<char, 16> pilot;
    NamedSetting* vol = korv3::register_setting("SoundVolume", 0, 4, 1, &volume);
    NamedSetting* pil = korv3::register_setting("Pilot", 3, 16, 1, pilot.data());
    NamedSetting* win = korv3::register_setting("Window", 7, 40, 0, nullptr);
    NamedSetting* wide = korv3::register_setting("Wide", 2, 8, 0, nullptr);
    NamedSetting* stride = korv3::register_setting("VStride", 0, 4, 2, nullptr);
    NamedSetting* fresh = korv3::register_setting("NotInFile", 1, 4, 1, nullptr);
    ASSERT_TRUE(vol && pil && win && wide && stride && fresh);
    // The file has no value of this name, so the 6 has to survive the load as the default.
    fresh->storage[0] = 6;
    ASSERT_TRUE(korv3::settings_load());
    EXPECT_EQ(volume, 42u);
    // Ten characters were saved, followed by the six zeros that the registration left, which makes
    // the full 16 bytes.
    EXPECT_EQ(std::memcmp(pilot.data(), "Ash \"K\\\" 2\0\0\0\0\0\0", 16), 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(win->storage[i], static_cast<std::uint8_t>(i * 5)) << i;
    EXPECT_EQ(std::memcmp(wide->storage, "\x01\x02\x03\x04\xfd\xfe\xff\x00", 8), 0);
    // The 32 set before the save was never written, so the new registration's zero remains.
    EXPECT_EQ(u32(stride), 0u);
    EXPECT_EQ(u32(fresh), 6u);
    korv3::set_settings_store(nullptr);
}

// "Detail" has 2 bytes in the file where the setting takes 4, so it stays 3. "Speed" next to it is
// a proper dword, 0x10 = 16, and shows that one skipped value does not stop the load.
TEST_F(NamedSettings, ValueOfAnotherSizeInTheFileLeavesTheDefault) {
    kv3test::TempDir dir;
    const std::string path = (dir / "settings.reg").string();
    kv3test::write_file(path,
                        "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_CURRENT_USER\\SOFTWARE\\Pub\\Title\\1.0]\n"
                        "\"Detail\"=hex:01,02\n"
                        "\"Speed\"=dword:00000010\n");
    platform::RegFile file(path);
    korv3::set_settings_store(&file);
    std::uint32_t detail = 3, speed = 1;
    ASSERT_TRUE(korv3::register_setting("Detail", 0, 4, 1, &detail));
    ASSERT_TRUE(korv3::register_setting("Speed", 0, 4, 1, &speed));
    ASSERT_TRUE(korv3::settings_load());
    EXPECT_EQ(detail, 3u);
    EXPECT_EQ(speed, 16u);
    korv3::set_settings_store(nullptr);
}

TEST_F(NamedSettings, UnwritableSettingsFileFailsTheSave) {
    kv3test::TempDir dir;
    // A folder that does not exist: the file can be neither read nor written.
    platform::RegFile file((dir / "missing" / "settings.reg").string());
    // The registry accepts this store like any other; the missing folder shows only when a save
    // flushes it.
    korv3::set_settings_store(&file);
    std::uint32_t volume = 42;
    ASSERT_TRUE(korv3::register_setting("SoundVolume", 0, 4, 1, &volume));
    EXPECT_TRUE(korv3::settings_load());  // no file: nothing loaded, not an error
    EXPECT_EQ(volume, 42u);
    // Holds back whatever is written to the error output during the failing save, so it does not
    // clutter the test log; the captured text is thrown away.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(korv3::settings_save());
    testing::internal::GetCapturedStderr();
    korv3::set_settings_store(nullptr);
    // The failed save must not have created the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
