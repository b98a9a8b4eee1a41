/*
 * Tries the lines of a signature text one by one as Ed25519 signatures over the whole message, and
 * tries each decodable line against the caller's keys in order. The first key that verifies is
 * returned as it was given. Hex text is decoded into fixed-size buffers before libsodium sees it,
 * and libsodium has to be initialised before the first verification. Failure of any kind ends in
 * an empty string.
 */
#include "tolvek/kit/signature.h"

#include <sodium.h>

#include <cstdint>

namespace tolvek {

namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes exactly 2 * N hex digits of either case.
template <std::size_t N>
bool decode_hex(std::string_view text, std::array<std::uint8_t, N>& out) {
    if (text.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        // out may already hold some decoded bytes here, so it is meaningful only after a true
        // result.
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_c_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_c_space(s.back())) s.remove_suffix(1);
    return s;
}

bool sodium_ready() {
    // The static makes the call happen once per process, even with several threads. sodium_init
    // returns 1 when the library was already set up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string check_signature(std::string_view message, std::string_view signature_text,
                            std::span<const std::string_view> keys) {
    if (signature_text.size() > kMaxSignatureBytes || !sodium_ready()) return {};
    while (true) {
        // Without a line feed lf is npos and substr takes the rest, so an unterminated last line
        // is still tried.
        const std::size_t lf = signature_text.find('\n');
        std::array<std::uint8_t, crypto_sign_BYTES> signature{};
        if (decode_hex(trimmed(signature_text.substr(0, lf)), signature)) {
            for (std::string_view key : keys) {
                std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
                if (!decode_hex(key, public_key)) continue;
                if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                                message.size(), public_key.data()) == 0) {
                    return std::string(key);
                }
            }
        }
        if (lf == std::string_view::npos) return {};
        signature_text.remove_prefix(lf + 1);
    }
}

}  // namespace tolvek
