/*
 * Runs check_signature over fixed Ed25519 test vectors, over signatures made on the spot with
 * fresh libsodium keys, and over a table of odd signature and key texts. A match is expected to
 * give back the text of the key that verified, spelled as it was listed, and a failure an empty
 * string. KeyPair makes the signatures, check turns a list of strings into the views that
 * check_signature takes, and most signature texts are also handed to save_seed under
 * "fuzz_signature".
 */
#include "tolvek/kit/signature.h"

#include <sodium.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::check_signature;

// sodium_bin2hex writes two digits for each byte and then a zero byte, so the buffer has 2n + 1
// places and pop_back drops the last. A 64-byte signature takes 129 places and returns 128 digits.
std::string to_hex(const unsigned char* bytes, std::size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

std::string upper(std::string s) {
    // The inner cast is needed because std::toupper is undefined for negative values other than
    // EOF, which a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A key pair made for the test run; only its public half is ever a text.
struct KeyPair {
    KeyPair() {
        // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on
        // failure. Later KeyPairs in the same run get 1, hence the test for at least 0.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key.data(), secret_key.data());
    }
    std::string public_hex() const { return to_hex(public_key.data(), public_key.size()); }
    std::string sign(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        // The length pointer may be null because an Ed25519 signature has a fixed size,
        // crypto_sign_BYTES.
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key.data());
        return to_hex(sig.data(), sig.size());
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
};

std::string check(std::string_view message, std::string_view sig, const std::vector<std::string>& keys) {
    // The views borrow from keys, so the caller's strings have to live until check_signature has
    // returned.
    std::vector<std::string_view> views(keys.begin(), keys.end());
    return check_signature(message, sig, views);
}

TEST(Signature, Rfc8032Vectors) {
    struct Vector {
        const char* name;
        const char* public_key;
        std::string message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"test1_empty", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f059"
         "5bbe24655141438e7a100b"},
        {"test2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4"
         "302aeeb00d291612bb0c00"},
        {"test3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "\xaf\x82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e971"
         "6ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        const std::string sig = std::string(v.signature) + "\n";
        EXPECT_EQ(check(v.message, sig, {v.public_key}), v.public_key) << v.name;
        // Adding a byte works for the empty message too, where there would be no byte to alter.
        std::string changed = v.message + "x";
        EXPECT_EQ(check(changed, sig, {v.public_key}), "") << v.name;
        kv3test::save_seed("fuzz_signature", v.name, sig);
    }
}

TEST(Signature, AGamesJsonAndItsSigMadeAtRunTime) {
    const KeyPair key;
    const std::string games = R"({"catalog":1,"revision":2,"families":[],"games":[]})";
    const std::string sig = "# games.json\n" + key.sign(games) + "\n";
    kv3test::save_seed("fuzz_signature", "games-json", sig);
    EXPECT_EQ(check(games, sig, {key.public_hex()}), key.public_hex());
    for (std::size_t i = 0; i < games.size(); i += 7) {
        std::string changed = games;
        // Flipping the lowest bit always gives a different byte, so no round can pass the
        // unchanged text by chance. '{' (0x7B), for example, becomes 'z' (0x7A).
        changed[i] = static_cast<char>(changed[i] ^ 1);
        EXPECT_EQ(check(changed, sig, {key.public_hex()}), "") << i;
    }
    // The message counts byte for byte: a line end added to the signed text must break the match,
    // although line ends around the signature itself are accepted.
    EXPECT_EQ(check(games + "\n", sig, {key.public_hex()}), "");
}

TEST(Signature, LinesAndKeys) {
    const KeyPair a;
    const KeyPair b;
    const std::string message = "SHA256SUMS text\n";
    const std::string by_a = a.sign(message);
    const std::string by_b = b.sign(message);
    struct Case {
        const char* name;
        std::string sig;
        std::vector<std::string> keys;
        // The key text expected back, in the letter case of the list, or empty when no line and
        // key fit together.
        std::string result;
    };
    // Each refused text is wrong in one way. "line_130" has two digits too many, while
    // "line_letter_g" keeps the length of 128 and spoils only the last digit. In
    // "lines_first_keys_second" both keys have signed, and the answer is b although a is listed
    // first, so the order of the lines decides before the order of the keys. In "comments_only" a
    // valid signature stands behind '#' and must not count.
    const std::vector<Case> cases = {
        {"plain", by_a, {a.public_hex()}, a.public_hex()},
        {"indented_crlf", " \t" + by_a + "\r\n", {a.public_hex()}, a.public_hex()},
        {"upper_signature", upper(by_a), {a.public_hex()}, a.public_hex()},
        {"upper_key", by_a, {upper(a.public_hex())}, upper(a.public_hex())},
        {"key_with_blank", by_a, {a.public_hex() + " "}, ""},
        {"key_short", by_a, {a.public_hex().substr(2)}, ""},
        {"key_not_hex", by_a, {"g" + a.public_hex().substr(1)}, ""},
        {"line_130", by_a + "00", {a.public_hex()}, ""},
        {"line_letter_g", by_a.substr(0, 127) + "g", {a.public_hex()}, ""},
        {"unlisted_then_listed", by_b + "\n" + by_a + "\n", {a.public_hex()}, a.public_hex()},
        {"lines_first_keys_second", by_b + "\n" + by_a, {a.public_hex(), b.public_hex()}, b.public_hex()},
        {"skip_bad_key", by_a, {"nope", b.public_hex(), a.public_hex()}, a.public_hex()},
        {"no_keys", by_a, {}, ""},
        {"empty_sig", "", {a.public_hex()}, ""},
        {"comments_only", "# signed by the release key\n\n#" + by_a + "\n", {a.public_hex()}, ""},
        {"comment_then_line", "# comment\n\n" + by_a, {a.public_hex()}, a.public_hex()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(message, c.sig, c.keys), c.result) << c.name;
        kv3test::save_seed("fuzz_signature", c.name, c.sig);
    }
}

TEST(Signature, TheSignatureTextIsBoundedAt4096Bytes) {
    const KeyPair key;
    const std::string message = "catalog";
    std::string sig = key.sign(message) + "\n";
    // The signature and its line end take 129 bytes, so 3967 '#' characters follow as one comment
    // line and bring the text to exactly 4096.
    sig += std::string(4096 - sig.size(), '#');
    ASSERT_EQ(sig.size(), 4096u);
    EXPECT_EQ(check(message, sig, {key.public_hex()}), key.public_hex());
    // The extra '#' only lengthens the comment, so the signature line is still good and the size
    // of 4097 alone must cause the refusal.
    EXPECT_EQ(check(message, sig + "#", {key.public_hex()}), "");
}

TEST(Signature, EmptyMessageSignedAtRunTime) {
    const KeyPair key;
    EXPECT_EQ(check("", key.sign(""), {key.public_hex()}), key.public_hex());
    // A message of one zero byte is not the empty message. It is built with a count because a view
    // made from the literal "\0" would have length 0.
    EXPECT_EQ(check(std::string(1, '\0'), key.sign(""), {key.public_hex()}), "");
}

TEST(Signature, TheProgramsKeyListHoldsOnlyPublicKeys) {
    for (std::string_view key : tolvek::kGameSignatureKeys) {
        // 64 hex digits are the 32 bytes of an Ed25519 public key. A libsodium secret key has 64
        // bytes, would take 128 digits and fail here.
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdefABCDEF"), std::string_view::npos);
    }
    EXPECT_EQ(check_signature("x", std::string(128, '0'), tolvek::kGameSignatureKeys), "");
}

}  // namespace
