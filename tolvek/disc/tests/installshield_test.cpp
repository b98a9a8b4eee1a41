#include "tolvek/disc/installshield.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "cab_writer.h"
#include "disc_fixtures.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/disc/disc_image.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace {

using cabtest::Bytes;
using cabtest::Entry;

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        out += (rng() % 4 == 0) ? std::string(1 + rng() % 40, static_cast<char>(rng())) : "armour plate ";
    }
    out.resize(size);
    return out;
}

std::vector<Entry> game_files() {
    Entry big{"Data\\Movies", "intro.dat", noise(150000, 1)};
    big.chunk = 20000;
    Entry plain{"", "readme.txt", "read me", 0};
    Entry empty{"Data", "empty.bin", "", 0};
    Entry small{"Data", "Korv3.cfg", noise(3000, 2)};
    return {big, plain, empty, small};
}

// The files from `first` on, each with its size.
std::string joined(std::vector<tolvek::CabFile>::const_iterator first,
                   std::vector<tolvek::CabFile>::const_iterator last) {
    std::string out;
    for (; first != last; ++first) out += first->name + "=" + std::to_string(first->data.size()) + ";";
    return out;
}
std::string joined(const std::vector<tolvek::CabFile>& files) {
    return joined(files.begin(), files.end());
}

// A file's bytes as it was handed over: its data, or its stream read through
// (which then must have come whole, each run no longer than what was left).
std::vector<std::uint8_t> read_through(const tolvek::CabFile& file) {
    if (!file.stream) return file.data;
    std::vector<std::uint8_t> out;
    const std::uint8_t* data = nullptr;
    for (std::size_t n = 0; file.stream->next(data, n);) {
        EXPECT_GT(n, 0u);
        EXPECT_LE(out.size() + n, file.stream->size());
        out.insert(out.end(), data, data + n);
    }
    EXPECT_TRUE(file.stream->whole()) << file.name;
    return out;
}

// The CRC-32 and SHA-256 of a file handed over before they were summed, and
// what they must come to.
struct Later {
    std::shared_ptr<tolvek::LaterSums> sums;
    std::string sha256;
    std::uint32_t crc32;
};

// zlib's CRC-32 carried from `start`: the one the reader is asked to sum.
std::uint32_t zlib_crc(std::uint32_t start, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(start, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// The cabinet's reads, from the pair in memory.
std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)> reads_of(const cabtest::Pair& pair) {
    return [&pair](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
        std::memcpy(out, pair.cab.data() + offset, length);
        return true;
    };
}

void save_pair(const char* name, const cabtest::Pair& pair) {
    // The fuzz target reads a 4-byte header length, the header, then the cabinet.
    std::string seed(4, '\0');
    for (int i = 0; i < 4; ++i) seed[i] = static_cast<char>(pair.hdr.size() >> (8 * i));
    seed += kv3test::bytes(pair.hdr) + kv3test::bytes(pair.cab);
    kv3test::save_seed("fuzz_cabinet", name, seed);
}

// The pair taken out whole, from memory, from files on disk and from inside a
// disc image, every file checked against its MD5 on the way.
TEST(InstallShield, APairExtracts) {
    const std::vector<Entry> entries = game_files();
    const cabtest::Pair pair = cabtest::make_pair(entries);
    save_pair("game", pair);

    std::vector<tolvek::CabFile> files(1);
    files[0].name = "already here";
    std::string error;
    ASSERT_TRUE(tolvek::read_installshield(pair.hdr, pair.cab, &files, &error)) << error;
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].name, "already here");
    EXPECT_EQ(joined(files.begin() + 1, files.end()),
              "Data/Movies/intro.dat=150000;readme.txt=7;Data/empty.bin=0;Data/Korv3.cfg=3000;");
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(kv3test::bytes(files[i + 1].data), entries[i].data) << entries[i].name;

    std::vector<tolvek::CabListing> listing;
    ASSERT_TRUE(tolvek::list_installshield(pair.hdr, listing, &error));
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_EQ(listing[0].name, "Data/Movies/intro.dat");
    EXPECT_EQ(listing[0].size, 150000u);

    kv3test::TempDir dir;
    kv3test::write_file(dir / "DATA1.CAB", kv3test::bytes(pair.cab));
    std::FILE* cab = std::fopen((dir / "DATA1.CAB").string().c_str(), "rb");
    ASSERT_NE(cab, nullptr);
    int taken = 0;
    EXPECT_TRUE(tolvek::read_installshield_cab(
        pair.hdr, pair.cab.size(),
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            return std::fseek(cab, static_cast<long>(offset), SEEK_SET) == 0 &&
                   std::fread(out, 1, length, cab) == length;
        },
        [&](tolvek::CabFile&& file) {
            EXPECT_EQ(kv3test::bytes(file.data), entries[static_cast<std::size_t>(taken)].data);
            ++taken;
            return true;
        },
        &error));
    std::fclose(cab);
    EXPECT_EQ(taken, 4);

    kv3test::write_file(dir / "disc.iso", disctest::make_iso({{"DATA1.HDR;1", kv3test::bytes(pair.hdr)},
                                                               {"DATA1.CAB;1", kv3test::bytes(pair.cab)}}));
    tolvek::DiscImage disc;
    ASSERT_TRUE(disc.open((dir / "disc.iso").string(), &error));
    const tolvek::DiscFile* hdr_file = disc.find("data1.hdr");
    const tolvek::DiscFile* cab_file = disc.find("data1.cab");
    ASSERT_TRUE(hdr_file && cab_file);
    Bytes hdr(hdr_file->size);
    ASSERT_TRUE(disc.read_file(*hdr_file, 0, hdr.size(), hdr.data()));
    std::vector<std::string> names;
    EXPECT_TRUE(tolvek::read_installshield_cab(
        hdr, cab_file->size,
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            return disc.read_file(*cab_file, offset, length, out);
        },
        [&](tolvek::CabFile&& file) {
            names.push_back(file.name);
            return true;
        },
        &error))
        << error;
    EXPECT_EQ(names.size(), 4u);
}

TEST(InstallShield, PassedOverSilently) {
    auto patched = [](std::function<void(std::uint8_t*)> patch) {
        Entry e{"Dir", "skip.me", "data"};
        e.patch = std::move(patch);
        return e;
    };
    const std::vector<Entry> entries = {
        patched([](std::uint8_t* d) { d[8] |= 8; }),
        patched([](std::uint8_t* d) { d[0] = d[1] = d[2] = d[3] = 0; }),
        patched([](std::uint8_t* d) { d[38] = d[39] = d[40] = d[41] = 0; }),
        patched([](std::uint8_t* d) { d[4] = 1; }),  // the directory count: one past the last
        Entry{"Dir", "kept.txt", "kept"},
    };
    const cabtest::Pair pair = cabtest::make_pair(entries);
    std::vector<tolvek::CabFile> files;
    std::string error;
    EXPECT_TRUE(tolvek::read_installshield(pair.hdr, pair.cab, &files, &error)) << error;
    EXPECT_EQ(joined(files), "Dir/kept.txt=4;");
    std::vector<tolvek::CabListing> listing;
    EXPECT_TRUE(tolvek::list_installshield(pair.hdr, listing, &error));
    ASSERT_EQ(listing.size(), 1u);
}

TEST(InstallShield, Refusals) {
    const Entry first{"", "first.txt", "taken before"};
    auto with = [&](Entry e) { return cabtest::make_pair({first, std::move(e)}); };
    auto stored = [](Bytes bytes) {
        Entry e{"", "f.bin", std::string(100, 'q')};
        e.stored = std::move(bytes);
        return e;
    };
    Bytes one_chunk = cabtest::chunks(std::string(100, 'q'), 1000);
    Bytes two_chunks = cabtest::chunks(std::string(100, 'q'), 60);
    Bytes ninety_nine = cabtest::chunks(std::string(99, 'q'), 1000);
    Bytes cut = one_chunk;
    cut.push_back(5);  // one byte into a further chunk's length
    Bytes zero = one_chunk;
    zero.push_back(0);
    zero.push_back(0);
    Bytes past = one_chunk;
    past[0] = static_cast<std::uint8_t>(past[0] + 1);
    Bytes garbage = {3, 0, 0xFF, 0xFF, 0xFF};
    Bytes longer = cabtest::chunks(std::string(4096, 'q'), 5000);
    Bytes one_over = cabtest::chunks(std::string(101, 'q'), 1000);
    Bytes one_over_in_pieces = cabtest::chunks(std::string(101, 'q'), 60);
    Bytes over_after_full = cabtest::chunks(std::string(130, 'q'), 50);
    // Chunks of 64 KiB of zeros each, far past the file's 100 bytes: counting
    // stops once more than 1 MiB of them is past the file, in the 17th chunk.
    const std::string zeros(65535, '\0');
    Bytes bomb;
    for (int i = 0; i < 40; ++i) {
        const Bytes one = cabtest::chunks(zeros, zeros.size());
        bomb.insert(bomb.end(), one.begin(), one.end());
    }

    cabtest::Pair bad_version = with(first);
    bad_version.hdr[7] = 2;
    cabtest::Pair six = cabtest::make_pair({first}, 0x01006000);
    cabtest::Pair odd_bits = cabtest::make_pair({first}, 0x0100F5FF & 0xFFFF5FFF);
    cabtest::Pair short_header = with(first);
    short_header.hdr.resize(19);
    cabtest::Pair no_sig = with(first);
    no_sig.hdr[3] = '[';
    cabtest::Pair descriptor_out = with(first);
    cabtest::put32(descriptor_out.hdr, 12, static_cast<std::uint32_t>(descriptor_out.hdr.size() - 47));
    cabtest::Pair table_out = with(first);
    cabtest::put32(table_out.hdr, 512 + 40, 0x40000000);
    cabtest::Pair file_out = with(first);
    cabtest::put32(file_out.hdr, 512 + 48 + 2 * 4, 0xFFFFFFF0u);
    Entry split{"", "split.bin", "s", 4 | 1};
    Entry obfuscated{"", "secret.bin", "s", 4 | 2};
    Entry wrong_md5{"", "sum.bin", "sum"};
    wrong_md5.patch = [](std::uint8_t* d) { d[42] ^= 1; };
    Entry exact{"", "exact.bin", "exact", 0};
    Entry beyond{"", "beyond.bin", "beyond", 0};
    beyond.patch = [](std::uint8_t* d) { d[10] = static_cast<std::uint8_t>(d[10] + 1); };

    struct Case {
        const char* what;
        cabtest::Pair pair;
        std::string message;
        int taken;
    };
    const Case cases[] = {
        {"short header", short_header, "not an InstallShield header", 0},
        {"no signature", no_sig, "not an InstallShield header", 0},
        {"top byte 2", bad_version, "InstallShield version 0, not 5 (version word 33574912)", 0},
        {"version 6", six, "InstallShield version 6, not 5 (version word 16801792)", 0},
        {"other bits", odd_bits, "", 1},
        {"cab descriptor", descriptor_out, "cab descriptor out of the header", 0},
        {"file table", table_out, "file table out of the header", 0},
        {"file descriptor", file_out, "file descriptor out of the header", 1},
        {"split", with(split), "split.bin is split across volumes", 1},
        {"obfuscated", with(obfuscated), "secret.bin is obfuscated (not supported)", 1},
        {"exactly at the end", with(exact), "", 2},
        {"one byte past the end", with(beyond), "beyond.bin: data past the cabinet's end", 1},
        {"cut in a chunk's length", with(stored(cut)), "f.bin: bad chunk length", 1},
        {"chunk of length 0", with(stored(zero)), "f.bin: bad chunk length", 1},
        {"chunk past the stored data", with(stored(past)), "f.bin: bad chunk length", 1},
        {"not deflate", with(stored(garbage)), "f.bin: does not inflate", 1},
        {"99 bytes, not 100", with(stored(ninety_nine)), "f.bin: 99 bytes, not 100", 1},
        {"more than declared", with(stored(longer)), "f.bin: 4096 bytes, not 100", 1},
        {"101 bytes, not 100", with(stored(one_over)), "f.bin: 101 bytes, not 100", 1},
        {"one over in the second chunk", with(stored(one_over_in_pieces)), "f.bin: 101 bytes, not 100", 1},
        {"a whole chunk over", with(stored(over_after_full)), "f.bin: 130 bytes, not 100", 1},
        {"over past the counting", with(stored(bomb)), "f.bin: at least 1114095 bytes, not 100", 1},
        {"two chunks", with(stored(two_chunks)), "", 2},
        {"MD5", with(wrong_md5), "sum.bin: MD5 does not match (a damaged cabinet?)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        save_pair(c.what, c.pair);
        std::vector<tolvek::CabFile> files;
        std::string error;
        const bool ok = tolvek::read_installshield(c.pair.hdr, c.pair.cab, &files, &error);
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(ok ? "" : error, c.message);
        EXPECT_EQ(static_cast<int>(files.size()), c.taken);
    }

    std::vector<tolvek::CabListing> listing;
    std::string error;
    EXPECT_FALSE(tolvek::list_installshield(bad_version.hdr, listing, &error));
    EXPECT_EQ(error, "not InstallShield 5");
    EXPECT_TRUE(tolvek::list_installshield(with(split).hdr, listing, &error));
    EXPECT_EQ(listing.size(), 2u);
}

TEST(InstallShield, ReadAndTakeFailures) {
    const cabtest::Pair pair = cabtest::make_pair({{"", "a.txt", "aaa"}, {"", "b.txt", "bbb"}});
    std::string error;
    int reads = 0;
    EXPECT_FALSE(tolvek::read_installshield_cab(
        pair.hdr, pair.cab.size(),
        [&](std::uint64_t, std::uint64_t, std::uint8_t*) { return ++reads == 1 && false; },
        [](tolvek::CabFile&&) { return true; }, &error));
    EXPECT_EQ(error, "a.txt: cannot be read from the cabinet");
    int takes = 0;
    EXPECT_FALSE(tolvek::read_installshield_cab(
        pair.hdr, pair.cab.size(),
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            std::memcpy(out, pair.cab.data() + offset, length);
            return true;
        },
        [&](tolvek::CabFile&&) { return ++takes == 1; }, &error));
    EXPECT_EQ(error, "b.txt: not taken");
    EXPECT_EQ(takes, 2);
}

// More files than are ever read ahead, small and large, stored and deflated
// (inflated and summed on threads while the files before them are handed
// over): every file comes whole, in the header's order, with the CRC-32 and
// SHA-256 of its bytes when they are asked for.
// Files in and out of the summing lanes, stored and compressed, the largest
// (begun before the others) in the middle or beyond the files the lanes hold
// at once: each comes whole, in the header's order, with its sums.
TEST(InstallShield, ManyFilesComeInOrderWithTheirSums) {
    for (const auto& [count, largest_at] : {std::pair<unsigned, unsigned>{45, 20}, {300, 250}}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        std::vector<Entry> entries;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t size = i % 3 == 0 ? 1000 + i : 70000 + 5000 * (i % 45);
            std::string name = "f";
            name += std::to_string(i);
            name += ".bin";
            Entry e{"Data", name, noise(size, 100 + i), i % 7 == 3 ? std::uint8_t{0} : std::uint8_t{4}};
            if (i == largest_at) e.data = noise(3u << 20, 7);  // a room larger than any before it
            entries.push_back(std::move(e));
        }
        const cabtest::Pair pair = cabtest::make_pair(entries);
        const tolvek::CabSums sums{.crc32 = &zlib_crc, .before_md5 = false, .meanwhile = {}};
        for (const bool with_sums : {false, true}) {
            SCOPED_TRACE(with_sums ? "with sums" : "MD5 only");
            std::size_t taken = 0;
            std::string error;
            EXPECT_TRUE(tolvek::read_installshield_cab(
                pair.hdr, pair.cab.size(), reads_of(pair),
                [&](tolvek::CabFile&& file) {
                    const Entry& e = entries.at(taken++);
                    EXPECT_EQ(file.name, "Data/" + e.name);
                    EXPECT_EQ(kv3test::bytes(file.data), e.data) << e.name;
                    if (with_sums) {
                        EXPECT_EQ(file.crc32, zlib_crc(0, e.data.data(), e.data.size())) << e.name;
                        EXPECT_EQ(file.sha256, tolvek::sha256_text(e.data.data(), e.data.size())) << e.name;
                    } else {
                        EXPECT_EQ(file.sha256, "") << e.name;
                    }
                    return true;
                },
                &error, with_sums ? &sums : nullptr))
                << error;
            EXPECT_EQ(taken, entries.size());
        }
    }
}

// The threads of this process, as the system lists them.
#ifdef _WIN32
// Windows lists a process's threads in the system's thread snapshot.
bool threads_listed() {
    return true;
}

std::size_t threads_now() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
}
#else
bool threads_listed() {
    return std::filesystem::exists("/proc/self/task");
}

std::size_t threads_now() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}
#endif

// A small cabinet is inflated and summed on the calling thread alone (its
// threads would cost more than its files); a large one on threads beside it.
TEST(InstallShield, ThreadsAreStartedOnlyForALargeCabinet) {
    if (!threads_listed()) GTEST_SKIP() << "no list of a process's threads here";
    // Random bytes: stored as large as they are.
    std::vector<Entry> large;
    std::mt19937 rng(5);
    for (unsigned i = 0; i < 12; ++i) {
        Entry e{"", "f" + std::to_string(i), std::string(100000, '\0')};
        for (char& x : e.data) x = static_cast<char>(rng());
        large.push_back(std::move(e));
    }
    const struct {
        const char* name;
        std::vector<Entry> entries;
        bool threaded;
    } cases[] = {{"the game's few files", game_files(), false}, {"12 files of 100 KB", large, true}};
    const std::size_t before = threads_now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cabtest::Pair pair = cabtest::make_pair(c.entries);
        std::size_t most = 0;
        std::size_t taken = 0;
        std::string error;
        // Counted as each file is read: the threads are there from the first
        // file posted until the last one is, and may end before any file is
        // taken.
        const auto read = reads_of(pair);
        EXPECT_TRUE(tolvek::read_installshield_cab(
            pair.hdr, pair.cab.size(),
            [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
                most = std::max(most, threads_now());
                return read(offset, length, out);
            },
            [&](tolvek::CabFile&&) {
                ++taken;
                return true;
            },
            &error))
            << error;
        EXPECT_EQ(taken, c.entries.size());
        EXPECT_EQ(most > before, c.threaded)
            << most << " threads while the files were read, " << before << " before";
    }
}

// The two largest files are read and begun before the others, the largest
// first, yet a fault before them still stops the walk first, and a fault of
// their own comes in its place, once the files before it are taken.
TEST(InstallShield, TheLargestFileBegunFirstIsCheckedInItsPlace) {
    auto name = [](unsigned i) { return "f" + std::to_string(i) + ".bin"; };
    struct Case {
        const char* what;
        int bad_md5 = -1;         // the file whose MD5 is wrong
        bool big_unread = false;  // the largest file's bytes cannot be read
        std::string sentence;
        unsigned taken;
        bool big_stores_nothing = false;  // its header claims compressed bytes and the cabinet has none
        int later_bad_md5 = -1;           // a file after it whose MD5 is wrong too
    };
    const Case cases[] = {
        {"a fault before it", 3, false, "f3.bin: MD5 does not match (a damaged cabinet?)", 3},
        {"the second largest's MD5", 4, false, "f4.bin: MD5 does not match (a damaged cabinet?)", 4},
        {"its own MD5", 7, false, "f7.bin: MD5 does not match (a damaged cabinet?)", 7},
        {"its own MD5 and a later one's", 7, false, "f7.bin: MD5 does not match (a damaged cabinet?)", 7,
         false, 9},
        {"a later MD5", 9, false, "f9.bin: MD5 does not match (a damaged cabinet?)", 9},
        {"its read", -1, true, "f7.bin: cannot be read from the cabinet", 7},
        {"nothing stored", -1, false, "f7.bin: 0 bytes, not 2097152", 7, true},
        {"none", -1, false, "", 10},
    };
    // Asked to hand the largest file over before its MD5 is in, the call
    // gives it with its bytes to come and its sums, and a fault of its own MD5
    // comes after it, and perhaps some files after it (each checked), were
    // taken; every other answer is the same.
    const tolvek::CabSums early{.crc32 = &zlib_crc, .before_md5 = true, .meanwhile = {}};
    // The same, and the taker's next steps run while that MD5 is summed:
    // once, when every file is taken, and the answer comes after them.
    int meanwhile_calls = 0;
    std::size_t taken_by_meanwhile = 0;
    const std::vector<std::string>* now_taken = nullptr;
    tolvek::CabSums early_and_meanwhile = early;
    early_and_meanwhile.meanwhile = [&] {
        ++meanwhile_calls;
        taken_by_meanwhile = now_taken->size();
    };
    for (const Case& c : cases)
        for (const tolvek::CabSums* sums : {static_cast<const tolvek::CabSums*>(nullptr), &early,
                                            static_cast<const tolvek::CabSums*>(&early_and_meanwhile)}) {
            SCOPED_TRACE(std::string(c.what) + (sums ? ", handed over before its MD5" : "") +
                         (sums == &early_and_meanwhile ? ", the next steps meanwhile" : ""));
            meanwhile_calls = 0;
            std::vector<Entry> entries;
            for (unsigned i = 0; i < 10; ++i) {
                Entry e{"", name(i), noise(100000 + 1000 * i, 300 + i)};
                // The second largest: over a MiB, stored in fewer bytes than
                // the largest.
                if (i == 4) e.data = noise((5u << 18) + 4, 44);
                if (i == 7) {
                    // Random bytes: stored larger than any other file.
                    std::mt19937 rng(7);
                    e.data.assign(2u << 20, '\0');
                    for (char& x : e.data) x = static_cast<char>(rng());
                    if (c.big_stores_nothing) e.stored = Bytes();
                }
                if (static_cast<int>(i) == c.bad_md5 || static_cast<int>(i) == c.later_bad_md5)
                    e.patch = [](std::uint8_t* d) { d[42] ^= 1; };
                entries.push_back(std::move(e));
            }
            const cabtest::Pair pair = cabtest::make_pair(entries);
            std::vector<std::string> taken;
            now_taken = &taken;
            std::vector<Later> later;
            std::string error;
            std::vector<std::uint64_t> read_at;
            const bool ok = tolvek::read_installshield_cab(
                pair.hdr, pair.cab.size(),
                [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
                    read_at.push_back(offset);
                    // Only the largest file is stored in more than 200,000 bytes.
                    if (c.big_unread && length > 200000) return false;
                    EXPECT_NE(out, nullptr) << "a read of " << length << " bytes";
                    std::memcpy(out, pair.cab.data() + offset, length);
                    return true;
                },
                [&](tolvek::CabFile&& file) {
                    taken.push_back(file.name);
                    const Entry& e = entries[taken.size() - 1];
                    EXPECT_EQ(file.stream != nullptr, sums != nullptr && file.name == name(7)) << file.name;
                    EXPECT_TRUE(file.stream == nullptr || file.data.empty()) << file.name;
                    EXPECT_EQ(file.size(), e.data.size()) << file.name;
                    EXPECT_EQ(kv3test::bytes(read_through(file)), e.data) << file.name;
                    // Handed over early, its CRC-32 and SHA-256 come later,
                    // on any thread; they are in by the time the call answers.
                    EXPECT_EQ(file.later != nullptr, file.stream != nullptr) << file.name;
                    if (sums && !file.later) {
                        EXPECT_EQ(file.sha256, tolvek::sha256_text(e.data.data(), e.data.size()))
                            << file.name;
                        EXPECT_EQ(file.crc32, sums->crc32(0, e.data.data(), e.data.size())) << file.name;
                    }
                    if (sums && file.later) {
                        EXPECT_TRUE(file.sha256.empty()) << file.name;
                        later.push_back({file.later, tolvek::sha256_text(e.data.data(), e.data.size()),
                                         sums->crc32(0, e.data.data(), e.data.size())});
                    }
                    return true;
                },
                &error, sums);
            EXPECT_EQ(ok, c.sentence.empty());
            EXPECT_EQ(error, c.sentence);
            // Read first: the largest (when it stores any bytes), then the
            // second largest, then the files in their order.
            std::vector<std::uint64_t> order;
            if (!c.big_stores_nothing) order.push_back(pair.offsets[7]);
            order.push_back(pair.offsets[4]);
            for (unsigned i = 0; i < 4; ++i) order.push_back(pair.offsets[i]);
            ASSERT_GE(read_at.size(), order.size());
            EXPECT_EQ(std::vector<std::uint64_t>(read_at.begin(), read_at.begin() + order.size()), order);
            for (const Later& l : later) {
                EXPECT_TRUE(l.sums->in.load());
                EXPECT_EQ(l.sums->sha256, l.sha256);
                EXPECT_EQ(l.sums->crc32, l.crc32);
            }
            // Handed over early, the largest file is taken before its fault is
            // known, and the files after it up to a fault of their own may be.
            const bool early_fault = sums != nullptr && c.bad_md5 == 7;
            const unsigned least = c.taken + (early_fault ? 1 : 0);
            const unsigned most = early_fault ? (c.later_bad_md5 >= 0 ? c.later_bad_md5 : 10) : c.taken;
            EXPECT_GE(taken.size(), least);
            ASSERT_LE(taken.size(), most);
            for (unsigned i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], name(i));
            // Asked for, the next steps run when nothing but the largest file's
            // own MD5 may still fail, and only then.
            const bool all_taken = c.sentence.empty() || (early_fault && c.later_bad_md5 < 0);
            EXPECT_EQ(meanwhile_calls, sums == &early_and_meanwhile && all_taken ? 1 : 0);
            if (meanwhile_calls == 1) {
                EXPECT_EQ(taken_by_meanwhile, 10u);
            }
        }
}

// A fault among large files stops the walk there, as a walk file by file
// would: the files before it are taken, none after it, and its sentence wins
// over a later file's fault found while it was still being summed.
TEST(InstallShield, AFaultAmongLargeFilesStopsThere) {
    auto big = [](unsigned i) {
        std::string name = "big";
        name += std::to_string(i);
        name += ".bin";
        return name;
    };
    auto large = [&](unsigned i) { return Entry{"", big(i), noise(90000 + 1000 * i, 200 + i)}; };
    auto bad_md5 = [](Entry e) {
        e.patch = [](std::uint8_t* d) { d[42] ^= 1; };
        return e;
    };
    auto short_by_one = [](Entry e) {
        e.patch = [](std::uint8_t* d) { d[10] = static_cast<std::uint8_t>(d[10] + 1); };
        return e;
    };
    auto split = [](Entry e) {
        e.flags |= 1;
        return e;
    };
    struct Case {
        const char* what;
        std::function<Entry(Entry)> fault;
        std::string sentence;
        bool read_fails = false;
        bool take_refuses = false;
    };
    const Case cases[] = {
        {"MD5", bad_md5, "big5.bin: MD5 does not match (a damaged cabinet?)"},
        {"size", short_by_one, "big5.bin: 95000 bytes, not 95001"},
        {"split", split, "big5.bin is split across volumes"},
        {"read", nullptr, "big5.bin: cannot be read from the cabinet", true},
        {"take", nullptr, "big5.bin: not taken", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries;
        for (unsigned i = 0; i < 12; ++i) entries.push_back(large(i));
        if (c.fault) entries[5] = c.fault(entries[5]);
        // Later faults that a walk file by file never reaches.
        entries[6] = bad_md5(entries[6]);
        entries[8] = short_by_one(entries[8]);
        const cabtest::Pair pair = cabtest::make_pair(entries);
        std::vector<std::string> taken;
        std::string error;
        int reads = 0;
        EXPECT_FALSE(tolvek::read_installshield_cab(
            pair.hdr, pair.cab.size(),
            [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
                // The reads come in the header's order, one a file.
                if (c.read_fails && reads++ == 5) return false;
                std::memcpy(out, pair.cab.data() + offset, length);
                return true;
            },
            [&](tolvek::CabFile&& file) {
                taken.push_back(file.name);
                return !(c.take_refuses && file.name == "big5.bin");
            },
            &error));
        EXPECT_EQ(error, c.sentence);
        const std::size_t expected = c.take_refuses ? 6 : 5;
        ASSERT_EQ(taken.size(), expected);
        for (unsigned i = 0; i < expected; ++i) EXPECT_EQ(taken[i], big(i));
    }
}

}  // namespace

// The file handed over while it is inflated comes through a room smaller
// than itself: its bytes whole and in order however the taker reads them (at
// once, a little at a time on a thread of its own after the take, or not at
// all), its sums right, and a fault of its inflation or of its MD5 found past
// the room's first round said as a walk file by file says it.
TEST(InstallShield, TheLargestFileComesThroughARoomSmallerThanItself) {
    auto name = [](unsigned i) { return "f" + std::to_string(i) + ".bin"; };
    constexpr unsigned kBig = 6;
    const tolvek::CabSums sums{.crc32 = &zlib_crc, .before_md5 = true, .meanwhile = {}};
    enum class Reading { at_once, slowly_after, never };
    struct Case {
        const char* what;
        Reading reading;
        bool bad_md5 = false;
        bool damaged = false;  // a chunk some 6 MiB in does not inflate
        std::string sentence = {};
    };
    const Case cases[] = {
        {"read at once", Reading::at_once},
        {"read slowly after the take", Reading::slowly_after},
        {"never read", Reading::never},
        {"its MD5", Reading::at_once, true, false, "f6.bin: MD5 does not match (a damaged cabinet?)"},
        {"its inflation", Reading::at_once, false, true, "f6.bin: does not inflate"},
        {"its inflation, read slowly", Reading::slowly_after, false, true, "f6.bin: does not inflate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries;
        for (unsigned i = 0; i < 10; ++i)
            entries.push_back(Entry{"", name(i), noise(60000 + 1000 * i, 500 + i)});
        // Begun first beside it: the second largest.
        entries[3].data = noise((3u << 19) + 5, 53);
        // Over twice the room, in chunks whose bytes straddle its ends.
        Entry& big = entries[kBig];
        big.data = noise((9u << 20) + 777, 56);
        big.chunk = 30000;
        if (c.bad_md5) big.patch = [](std::uint8_t* d) { d[42] ^= 1; };
        if (c.damaged)
            big.stored = cabtest::chunks_damaged_at(big.data, big.chunk, 6 * (1u << 20) / big.chunk);
        const cabtest::Pair pair = cabtest::make_pair(entries);
        std::vector<std::string> taken;
        std::vector<Later> later;
        std::string got;
        bool came_whole = false;
        std::thread reader;
        std::string error;
        const bool ok = tolvek::read_installshield_cab(
            pair.hdr, pair.cab.size(), reads_of(pair),
            [&](tolvek::CabFile&& file) {
                taken.push_back(file.name);
                const Entry& e = entries[taken.size() - 1];
                EXPECT_EQ(file.stream != nullptr, taken.size() - 1 == kBig) << file.name;
                EXPECT_EQ(file.size(), e.data.size()) << file.name;
                if (!file.stream) {
                    EXPECT_EQ(kv3test::bytes(file.data), e.data) << file.name;
                    return true;
                }
                EXPECT_TRUE(file.data.empty());
                later.push_back({file.later, tolvek::sha256_text(e.data.data(), e.data.size()),
                                 sums.crc32(0, e.data.data(), e.data.size())});
                auto read = [&got, &came_whole, stream = std::move(file.stream)](bool slowly) {
                    const std::uint8_t* data = nullptr;
                    for (std::size_t n = 0; stream->next(data, n);) {
                        got.append(reinterpret_cast<const char*>(data), n);
                        if (slowly) std::this_thread::sleep_for(std::chrono::microseconds(300));
                    }
                    came_whole = stream->whole();
                };
                if (c.reading == Reading::at_once) read(false);
                if (c.reading == Reading::slowly_after) reader = std::thread(std::move(read), true);
                return true;
            },
            &error, &sums);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(ok, c.sentence.empty());
        EXPECT_EQ(error, c.sentence);
        const std::string& data = entries[kBig].data;
        if (c.reading != Reading::never) {
            EXPECT_EQ(came_whole, !c.damaged);
            if (c.damaged) {
                // What came before the damaged chunk, and nothing of it.
                EXPECT_LT(got.size(), 6u << 20);
                EXPECT_GT(got.size(), (6u << 20) - 60000);
                EXPECT_TRUE(got == data.substr(0, got.size()));
            } else {
                EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
            }
        }
        // Its sums come in by the answer, right unless its inflation failed.
        ASSERT_EQ(later.size(), 1u);
        EXPECT_TRUE(later[0].sums->in.load());
        if (!c.damaged) {
            EXPECT_EQ(later[0].sums->sha256, later[0].sha256);
            EXPECT_EQ(later[0].sums->crc32, later[0].crc32);
        }
        // Taken before its fault was known: it, and perhaps files after it.
        ASSERT_GE(taken.size(), c.sentence.empty() ? 10u : kBig + 1);
        for (unsigned i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], name(i));
    }
}
