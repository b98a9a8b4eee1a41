#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#endif

#include "testing/testing.h"
#include "tolvek/digest/md5.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The file's digest by the system's own cryptography (Windows has no sha256sum
// or md5sum): BCRYPT_SHA256_ALGORITHM or BCRYPT_MD5_ALGORITHM, in hex.
std::string system_digest(const fs::path& file, LPCWSTR algorithm) {
    const std::string data = kv3test::read_file(file);
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr, 0) != 0) return "no provider";
    DWORD length = 0;
    DWORD got = 0;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> out;
    if (BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0) ==
            0 &&
        BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        out.resize(length);
        std::vector<UCHAR> bytes(data.begin(), data.end());
        if (BCryptHashData(hash, bytes.data(), static_cast<ULONG>(bytes.size()), 0) != 0 ||
            BCryptFinishHash(hash, out.data(), length, 0) != 0)
            out.clear();
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (UCHAR b : out) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
#else
// What a shell command prints on its standard output.
std::string command_output(const std::string& command) {
    std::string text;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return text;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
    return text;
}

std::string system_digest(const fs::path& file, const char* tool) {
    const std::size_t length = std::string_view(tool) == "sha256sum" ? 64 : 32;
    return command_output(std::string(tool) + " '" + file.string() + "'").substr(0, length);
}
#endif

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string md5_hex(std::string_view data) {
    std::uint8_t out[16];
    tolvek::md5(data.data(), data.size(), out);
    return hex(out, 16);
}

// Bytes that are not periodic within a block, so a misplaced block shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return s;
}

struct Known {
    std::string input;
    const char* sha256;
    const char* md5;
};

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(Digest, KnownAnswers) {
    const Known cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "900150983cd24fb0d6963f7d28e17f72"},
        {k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "8215ef0796a20bcaaae116d3876c664a"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "03dd8807a93175fb062dfb55dc7d359c"},
        {"message digest", "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650",
         "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(tolvek::sha256_text(c.input.data(), c.input.size()), c.sha256);
        EXPECT_EQ(md5_hex(c.input), c.md5);
    }
}

TEST(Digest, Md5IsRawBytesLowByteFirst) {
    std::uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    tolvek::md5(nullptr, 0, out);
    const std::uint8_t expected[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                       0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);
}

// Every way of cutting a message into two or three pieces gives the one-call digest,
// whatever `fill` is when a piece arrives.
TEST(Digest, PiecesGiveTheSameDigest) {
    const std::string data = pattern(200);
    const std::string whole = tolvek::sha256_text(data.data(), data.size());
    std::uint8_t one_call[16];
    tolvek::md5(data.data(), data.size(), one_call);
    const std::string whole_md5(reinterpret_cast<const char*>(one_call), 16);
    for (std::size_t a = 0; a <= data.size(); ++a) {
        for (std::size_t b : {a, a + 1, a + 63, a + 64, a + 65, data.size()}) {
            if (b > data.size()) continue;
            tolvek::Sha256 s;
            s.update(data.data(), a);
            s.update(data.data() + a, b - a);
            s.update(data.data() + b, data.size() - b);
            EXPECT_EQ(s.total, data.size());
            EXPECT_EQ(s.fill, data.size() % 64);
            ASSERT_EQ(s.final_hex(), whole) << a << " " << b;

            tolvek::Md5 m;
            m.update(data.data(), a);
            m.update(data.data() + a, b - a);
            m.update(data.data() + b, data.size() - b);
            EXPECT_EQ(m.fill, data.size() % 64);
            std::uint8_t raw[16];
            m.final(raw);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(raw), 16), whole_md5) << a << " " << b;
        }
    }
}

// The compression on its own: the padded block of "abc" from the initial state
// leaves the digest's words in the state.
TEST(Digest, CompressOneBlock) {
    std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    tolvek::Sha256 fresh;
    std::uint32_t h[8];
    std::memcpy(h, fresh.h, sizeof h);
    tolvek::sha256_compress(h, block);
    const std::uint32_t expected[8] = {0xba7816bfu, 0x8f01cfeau, 0x414140deu, 0x5dae2223u,
                                       0xb00361a3u, 0x96177a9cu, 0xb410ff61u, 0xf20015adu};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], expected[i]) << i;
}

// The compression with the processor's SHA instructions (where this one has
// them) and the portable one give the same state, block by block and over runs
// of blocks, for random states and blocks; the known answers above hold for
// both through the digests.
TEST(Digest, ProcessorAndPortableCompressionAgree) {
    std::uint64_t x = 0x243F6A8885A308D3ull;
    const auto next = [&x] {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(x >> 32);
    };
    for (int n = 0; n < 2000; ++n) {
        std::uint32_t h[8];
        for (std::uint32_t& word : h) word = next();
        std::uint8_t block[64];
        for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(next());
        std::uint32_t portable[8];
        std::memcpy(portable, h, sizeof h);
        tolvek::sha256_compress_portable(portable, block);
        tolvek::sha256_compress(h, block);
        ASSERT_EQ(std::memcmp(h, portable, sizeof h), 0) << n;
    }
    // Runs of whole blocks in one update, against the portable compression of
    // each block with the padding written out here.
    for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u, 10007u}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(next());
        std::string padded = data + '\x80';
        while (padded.size() % 64 != 56) padded += '\0';
        for (int i = 7; i >= 0; --i) padded += static_cast<char>((std::uint64_t{size} * 8) >> (8 * i));
        tolvek::Sha256 reference;
        for (std::size_t at = 0; at < padded.size(); at += 64)
            tolvek::sha256_compress_portable(reference.h,
                                             reinterpret_cast<const std::uint8_t*>(padded.data() + at));
        std::string expected;
        for (std::uint32_t word : reference.h) {
            char part[9];
            std::snprintf(part, sizeof part, "%08x", word);
            expected += part;
        }
        EXPECT_EQ(tolvek::sha256_text(data.data(), data.size()), expected) << size;
    }
    std::printf("sha256: %s\n", tolvek::sha256_uses_processor_instructions()
                                    ? "the processor's SHA instructions"
                                    : "portable rounds");
}

// Sizes around the padding boundaries (55 bytes: one final block, 56: two, 64: a
// full block compressed before the final one) and around the file reader's 1 MiB
// piece, against the system's own tools.
TEST(Digest, FilesMatchSystemTools) {
    kv3test::TempDir dir;
    for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1048575u, 1048576u, 1048577u}) {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        const fs::path file = dir / ("f" + std::to_string(size));
        kv3test::write_file(file, data);

        const std::string digest = tolvek::sha256_file(file);
        EXPECT_EQ(digest, tolvek::sha256_text(data.data(), data.size()));
#ifdef _WIN32
        EXPECT_EQ(digest, system_digest(file, BCRYPT_SHA256_ALGORITHM));
        EXPECT_EQ(md5_hex(data), system_digest(file, BCRYPT_MD5_ALGORITHM));
#else
        EXPECT_EQ(digest, system_digest(file, "sha256sum"));
        EXPECT_EQ(md5_hex(data), system_digest(file, "md5sum"));
#endif
        EXPECT_EQ(tolvek::md5_file(file), md5_hex(data));
    }
}

TEST(Digest, FileWithUtf8NameGivenAsText) {
    kv3test::TempDir dir;
    const std::string name = (dir.path() /
                              "Pr\xc3\xbc"
                              "fung \xe2\x82\xac.bin")
                                 .string();
    kv3test::write_file(name, "abc");
    EXPECT_EQ(tolvek::sha256_file(name), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, UnreadableFileGivesEmptyText) {
    kv3test::TempDir dir;
    EXPECT_EQ(tolvek::sha256_file(dir / "missing"), "");
    EXPECT_EQ(tolvek::sha256_file(dir.path()), "");
    EXPECT_EQ(tolvek::sha256_file(""), "");
    EXPECT_EQ(tolvek::md5_file(dir / "missing"), "");
    EXPECT_EQ(tolvek::md5_file(dir.path()), "");
}

// A fifo or a device would never end (or never begin): no digest, at once.
TEST(Digest, WhatIsNoRegularFileGivesEmptyText) {
    kv3test::TempDir dir;
#ifdef _WIN32
    // Windows has no fifo in its file system: a device, which its names reach in every folder, stands there.
    const std::vector<fs::path> paths = {dir / "NUL", fs::path("NUL")};
#else
    kv3test::make_fifo(dir / "fifo");
    const std::vector<fs::path> paths = {dir / "fifo", fs::path("/dev/zero")};
#endif
    for (const fs::path& p : paths) {
        EXPECT_EQ(tolvek::sha256_file(p), "") << p;
        EXPECT_EQ(tolvek::md5_file(p), "") << p;
    }
}

}  // namespace
